/*
 * Drives a file search from a form docked at a panel, and offers a second strip for removing
 * stored searches. Find checks the fields, CreateSearchFolder copies them into a search result,
 * and the panel opens the folder made for it. The form shows one of three states, editable,
 * searching or finished, and UpdateFrame picks one from the result that the panel's folder or
 * focused item refers to. The tools hold no search state of their own: it lives in the shared
 * result, and the form's widgets are refilled from its settings. Each frame points back to its
 * tool, and its handlers test that pointer before use.
 */
#include "tools/search/tzelvosearchtool.h"

#include "controls/aeropaint.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "controls/tindicator.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvoshellitem.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/browserlauncher.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "operations/ui/tfilterframe.h"
#include "panel/tzelvobrowse.h"
#include "panel/tzelvopanel.h"
#include "tools/search/tzelvosearch.h"
#include "tools/search/tzelvosearchfolder.h"
#include "tools/search/tzelvosearchthread.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Both heights are in unscaled pixels; each use passes them through ScaleForDpi.
constexpr int kSearchSpacerHeight = 3;
constexpr int kSearchHeaderHeight = 22;

// Copies the three colour parts one by one; the QColor made this way is fully opaque.
QColor searchToolColor(TColor color)
{
    return QColor(ColorRed(color), ColorGreen(color), ColorBlue(color));
}

// The hook sits in a function's static, so it is built at first use and can be set at any time
// during startup. While it is empty, the info button goes to the browser.
TZelvoSearchToolFrame::TOpenURLHook &searchOpenURLHook()
{
    static TZelvoSearchToolFrame::TOpenURLHook hook;
    return hook;
}

TAeroButton *searchHeaderButton(QWidget *parent, const char *name)
{
    auto *button = new TAeroButton(parent);
    button->setObjectName(QLatin1String(name));
    button->SetUseParent(true);
    return button;
}

// An empty name selects the close picture. Without an icon library or its small image list the
// button keeps its caption alone, so callers need no test of their own.
void searchButtonIcon(TAeroButton *button, const QString &name)
{
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    if (!icons || !icons->SmallImageList())
        return;
    button->SetImages(icons->SmallImageList());
    button->SetImageIndex(name.isEmpty() ? icons->CloseWindowImageIndex()
                                         : icons->GetImageListIndex(name));
}

void searchHeaderIcon(TAeroPanel *header)
{
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    if (!icons || !icons->SmallImageList())
        return;
    header->SetImages(icons->SmallImageList());
    header->SetImageIndex(icons->GetImageListIndex(QStringLiteral("Search")));
    header->SetImageLeft(2);
}

// Works on a copy of the widget's palette and sets it back, so the roles not named here keep their
// colours. Both text roles are set because widgets differ in which one they draw with.
void searchFontColor(QWidget *widget, TColor color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, searchToolColor(color));
    palette.setColor(QPalette::Text, searchToolColor(color));
    widget->setPalette(palette);
}

// Plain child widgets do not paint their own background in Qt, so the palette alone would not
// show; filling has to be switched on as well.
void searchBackground(QWidget *widget, TColor color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, searchToolColor(color));
    palette.setColor(QPalette::Button, searchToolColor(color));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Gives null for a null item and for an item of another kind, so callers pass a panel's folder
// item or focused file straight in and test just the answer.
const TZelvoSearchFolderItem *searchItemOf(const TZelvoFile *item)
{
    return dynamic_cast<const TZelvoSearchFolderItem *>(item);
}

} // namespace

const QString TZelvoSearchToolFrame::HelpPage
    = QStringLiteral("https://zelvo.example.org/index.php/Zelvo_Search");

// ---- TZelvoSearchToolFrame

TZelvoSearchToolFrame::TZelvoSearchToolFrame(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ZelvoSearchToolFrame"));
    setFont(QApplication::font());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The layout must not force a size on the frame, because FitHeight sets the height itself each
    // time parts of the form are shown or hidden.
    outer->setSizeConstraint(QLayout::SetNoConstraint);

    fSpacer = new QWidget(this);
    fSpacer->setFixedHeight(ScaleForDpi(kSearchSpacerHeight));
    outer->addWidget(fSpacer);

    fHeader = new TAeroPanel(this);
    fHeader->setObjectName(QStringLiteral("Header"));
    fHeader->SetAeroStyle(asGlass);
    fHeader->setFixedHeight(ScaleForDpi(kSearchHeaderHeight));
    searchHeaderIcon(fHeader);
    auto *headerRow = new QHBoxLayout(fHeader);
    // The wide left margin keeps the row's widgets clear of the picture that searchHeaderIcon puts
    // at the header's left edge.
    headerRow->setContentsMargins(ScaleForDpi(22), 0, ScaleForDpi(2), 0);
    headerRow->setSpacing(ScaleForDpi(4));
    fIndicator = new TIndicator(fHeader);
    fIndicator->setObjectName(QStringLiteral("Indicator1"));
    fIndicator->SetSpeed(10);
    fIndicator->setFixedSize(ScaleForDpi(16), ScaleForDpi(16));
    // Indicator and info text start hidden; ShowSearching reveals both, and ShowForm decides what
    // remains of them afterwards.
    fIndicator->hide();
    fInfo = new QLabel(fHeader);
    fInfo->setObjectName(QStringLiteral("Info"));
    fInfo->hide();
    fNewSearchButton = searchHeaderButton(fHeader, "NewSearchButton");
    fStopButton = searchHeaderButton(fHeader, "StopButton");
    searchButtonIcon(fStopButton, QStringLiteral("Stop"));
    fCloseButton = searchHeaderButton(fHeader, "CloseButton");
    searchButtonIcon(fCloseButton, QString());
    fCloseButton->setFixedSize(ScaleForDpi(20), ScaleForDpi(20));
    headerRow->addWidget(fIndicator);
    // The info text takes all the spare width, which keeps the buttons at the right edge.
    headerRow->addWidget(fInfo, 1);
    headerRow->addWidget(fNewSearchButton);
    headerRow->addWidget(fStopButton);
    headerRow->addWidget(fCloseButton);
    outer->addWidget(fHeader);

    fMainPanel = new QWidget(this);
    fMainPanel->setObjectName(QStringLiteral("MainPanel"));
    auto *main = new QVBoxLayout(fMainPanel);
    main->setContentsMargins(ScaleForDpi(6), ScaleForDpi(4), ScaleForDpi(10), ScaleForDpi(4));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(ScaleForDpi(10));
    grid->setVerticalSpacing(ScaleForDpi(4));
    fLabel1 = new QLabel(fMainPanel);
    fSearchEdit = new QComboBox(fMainPanel);
    fSearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    fSearchEdit->setEditable(true);
    // Enter in an editable combo box would otherwise add the text to the list by itself. The list
    // is filled from the search history instead, by OpenFrame and AddToHistory.
    fSearchEdit->setInsertPolicy(QComboBox::NoInsert);
    fSearchEdit->lineEdit()->setPlaceholderText(QStringLiteral("Enter search text here..."));
    fStartButton = new QPushButton(fMainPanel);
    fStartButton->setObjectName(QStringLiteral("StartButton"));
    fInfoButton = new QPushButton(QStringLiteral("?"), fMainPanel);
    fInfoButton->setObjectName(QStringLiteral("btnInfo"));
    fInfoButton->setFixedWidth(ScaleForDpi(24));
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(fSearchEdit, 1);
    searchRow->addWidget(fStartButton);
    searchRow->addWidget(fInfoButton);
    grid->addWidget(fLabel1, 0, 0);
    grid->addLayout(searchRow, 0, 1);
    fLabel2 = new QLabel(fMainPanel);
    fBrowse = new TZelvoBrowse(fMainPanel);
    fBrowse->setObjectName(QStringLiteral("fBrowse"));
    fBrowse->SetMode(TZelvoBrowseMode::bmBreadCrumbs);
    // Takes the height of the search field, so that the rows of the form line up.
    fBrowse->setFixedHeight(fSearchEdit->sizeHint().height());
    grid->addWidget(fLabel2, 1, 0);
    grid->addWidget(fBrowse, 1, 1);
    fLabel3 = new QLabel(fMainPanel);
    fContaining = new QLineEdit(fMainPanel);
    fContaining->setObjectName(QStringLiteral("edContainingText"));
    grid->addWidget(fLabel3, 2, 0);
    grid->addWidget(fContaining, 2, 1);
    fLabel4 = new QLabel(fMainPanel);
    fNotContaining = new QLineEdit(fMainPanel);
    fNotContaining->setObjectName(QStringLiteral("edNotContainingText"));
    grid->addWidget(fLabel4, 3, 0);
    grid->addWidget(fNotContaining, 3, 1);
    grid->setColumnStretch(1, 1);
    main->addLayout(grid);
    auto *checks = new QHBoxLayout;
    fIncludeFolders = new QCheckBox(fMainPanel);
    fIncludeFolders->setObjectName(QStringLiteral("cbIncludeFolders"));
    fIncludeArchives = new QCheckBox(fMainPanel);
    fIncludeArchives->setObjectName(QStringLiteral("cbIncludeArchives"));
    fUseFilters = new QCheckBox(fMainPanel);
    fUseFilters->setObjectName(QStringLiteral("cbUseFilters"));
    fMatchCase = new QCheckBox(fMainPanel);
    fMatchCase->setObjectName(QStringLiteral("cbMatchCase"));
    for (QCheckBox *box : {fIncludeFolders, fIncludeArchives, fUseFilters, fMatchCase})
        checks->addWidget(box);
    checks->addStretch(1);
    main->addLayout(checks);
    fPanel2 = new QWidget(fMainPanel);
    fPanel2->setObjectName(QStringLiteral("Panel2"));
    auto *filterBox = new QVBoxLayout(fPanel2);
    filterBox->setContentsMargins(0, 0, 0, 0);
    fFilterFrame = new TFilterFrame(fPanel2);
    fFilterFrame->setObjectName(QStringLiteral("FilterFrame1"));
    fFilterFrame->SetWide(true);
    // Asked for after SetWide, so that the height can follow the wide arrangement. It is fixed
    // here, and FitHeight then counts it whenever the filter panel is visible.
    fFilterFrame->setFixedHeight(fFilterFrame->ComputeHeight());
    filterBox->addWidget(fFilterFrame);
    // Hidden to match the unchecked filter box; cbUseFiltersClick brings the two in line again
    // after a change.
    fPanel2->hide();
    main->addWidget(fPanel2);
    outer->addWidget(fMainPanel);

    // The global search store must exist before a frame is made, as it is used here without a
    // test. Its defaults are just the first values: ShowSettings and SearchFor overwrite them.
    const TZelvoSearch *store = GlobalSearch();
    fIncludeFolders->setChecked(store->DefaultIncludeFolders());
    fIncludeArchives->setChecked(store->DefaultIncludeArchives());

    // Enter starts and Esc closes from every field of the form.
    for (QWidget *watched : std::initializer_list<QWidget *>{fSearchEdit,
                                                             fSearchEdit->lineEdit(),
                                                             fContaining,
                                                             fNotContaining,
                                                             fIncludeFolders,
                                                             fIncludeArchives,
                                                             fUseFilters,
                                                             fMatchCase})
        watched->installEventFilter(this);
    // The clicked signal comes from the user's clicks and not from setChecked. Code that sets the
    // filter box therefore has to call cbUseFiltersClick itself, as SearchFor and ShowForm do.
    connect(fUseFilters, &QCheckBox::clicked, this, [this] { cbUseFiltersClick(); });
    connect(fMatchCase, &QCheckBox::clicked, this, [this] { cbUseFiltersClick(); });
    connect(fNewSearchButton, &TAeroButton::OnClick, this, [this] { NewSearchButtonClick(); });
    connect(fInfoButton, &QPushButton::clicked, this, [this] { btnInfoButtonClick(); });
    // Focus given to the frame as a whole lands in the search field.
    setFocusProxy(fSearchEdit);
    // Texts come first, since they decide the size hints that FitHeight measures at the end. The
    // registration lets a later change of language run Translate again.
    Translate();
    RegisterTranslatable(this, true);
    FitHeight();
}

TZelvoSearchToolFrame::~TZelvoSearchToolFrame()
{
    // The registration holds this frame's address, so it has to end with the frame, or a change of
    // language would call into a destroyed object.
    UnregisterTranslatable(this);
}

// Replaces the way the help page is opened, for all frames at once. An empty hook restores the
// browser.
void TZelvoSearchToolFrame::SetOpenURLHook(TOpenURLHook hook)
{
    searchOpenURLHook() = std::move(hook);
}

// Showing or hiding a child makes the cached size hints stale, so the frame's own layout is
// recomputed first, the height taken from it and the width kept. The parent's layout is then
// recomputed the same way, because it places its neighbours by this frame's new height. Call it
// after every change of visibility in the form.
void TZelvoSearchToolFrame::FitHeight()
{
    if (QLayout *own = layout()) {
        own->invalidate();
        own->activate();
        resize(width(), own->sizeHint().height());
    }
    if (QWidget *dock = parentWidget(); dock && dock->layout()) {
        dock->layout()->invalidate();
        dock->layout()->activate();
    }
}

// Derives the panel's visibility from the box instead of toggling it, so calling it repeatedly or
// from code does no harm.
void TZelvoSearchToolFrame::cbUseFiltersClick()
{
    fPanel2->setVisible(fUseFilters->isChecked());
    FitHeight();
}

void TZelvoSearchToolFrame::NewSearchButtonClick()
{
    // UpdateFrame answers false while a search runs, and the form is then hidden, so the focus
    // stays where it is. For a finished search it shows the form again, filled with that search's
    // settings.
    if (Tool && Tool->UpdateFrame(true) && fSearchEdit->isVisible())
        fSearchEdit->setFocus(Qt::OtherFocusReason);
}

void TZelvoSearchToolFrame::btnInfoButtonClick()
{
    if (const TOpenURLHook &hook = searchOpenURLHook())
        hook(HelpPage);
    else
        OpenURL(HelpPage, true);
}

void TZelvoSearchToolFrame::Translate()
{
    fLabel1->setText(GetLangText(40519));
    fStartButton->setText(GetLangText(40520));
    fLabel3->setText(GetLangText(40521));
    fLabel4->setText(GetLangText(40522));
    fIncludeArchives->setText(GetLangText(40523));
    fIncludeFolders->setText(GetLangText(40524));
    fUseFilters->setText(GetLangText(40384));
    fStopButton->SetCaption(GetLangText(40525));
    fNewSearchButton->SetCaption(GetLangText(40526));
    fLabel2->setText(GetLangText(40665));
    fMatchCase->setText(GetLangText(41255));
    fSearchEdit->setToolTip(GetLangText(40529));
    // The widths follow the captions and must be set after them. At 100% scaling a caption 60
    // pixels wide gives a button of 92, the extra 32 being room for the icon and the edges.
    for (TAeroButton *button : {fStopButton, fNewSearchButton})
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->Caption())
                              + ScaleForDpi(32));
}

// The text colour is computed from the background, so labels and check boxes stay readable on
// light and dark colours alike.
void TZelvoSearchToolFrame::ApplyColor(TColor value)
{
    const TColor contrast = ContrastTextColor(value);
    searchBackground(fMainPanel, value);
    fHeader->SetColor(value);
    fFilterFrame->SetColor(searchToolColor(value));
    for (QWidget *widget : std::initializer_list<QWidget *>{fLabel1,
                                                            fLabel2,
                                                            fLabel3,
                                                            fLabel4,
                                                            fIncludeFolders,
                                                            fIncludeArchives,
                                                            fUseFilters,
                                                            fMatchCase,
                                                            fInfo})
        searchFontColor(widget, contrast);
}

// Returning true swallows the key, so Enter and Esc do not also reach the field or its parents.
// That holds without a tool too, when the key simply has no effect. Other keys and events go on to
// the field.
bool TZelvoSearchToolFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            if (Tool)
                Tool->CloseFrame(true);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (Tool)
                Tool->Find();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TZelvoSearchToolFrame::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    // The event's position and the header's geometry are both in the frame's coordinates. A frame
    // whose top is 0 sits at the top of its parent and moves to the bottom; at any other position
    // it moves to the top.
    if (Tool && fHeader->geometry().contains(event->position().toPoint()))
        Tool->ReDock(geometry().top() == 0 ? tfpBottom : tfpTop);
}

// ---- TZelvoSearchTool

TZelvoSearchTool::TZelvoSearchTool(TZelvoToolHost *host)
    : TZelvoTool(host)
{
    // The frame is made without a parent and handed over through SetFrame at the end. Its pointer
    // back to the tool is set first, because the frame's handlers do nothing useful without it.
    fFrame = new TZelvoSearchToolFrame;
    fFrame->Tool = this;
    fFrame->SearchEdit()->setEditText(QStringLiteral("*.*"));
    connect(fFrame->StartButton(), &QPushButton::clicked, this, [this] { Find(); });
    connect(fFrame->StopButton(), &TAeroButton::OnClick, this, [this] { Stop(false); });
    // The close button also stops the active search, whereas Esc in the form asks for closing
    // alone.
    connect(fFrame->CloseButton(), &TAeroButton::OnClick, this, [this] {
        Stop(false);
        CloseFrame(true);
    });
    SetFrame(fFrame);
}

TZelvoSearchTool::~TZelvoSearchTool() = default;

TZelvoToolOptions TZelvoSearchTool::GetZelvoToolOptions()
{
    TZelvoToolOptions options = TZelvoTool::GetZelvoToolOptions();
    // Added to the base class's options, which stay in force.
    options += {wtoCanOpenAtStartup, wtoFocusToolOnActivate, wtoCloseOnEscape};
    return options;
}

// Accepts the folder of one search as well as the folder listing the stored searches;
// TZelvoSearchHelperTool accepts just the latter.
bool TZelvoSearchTool::IsFolderFrame(TZelvoFolder *folder)
{
    return dynamic_cast<TZelvoSearchFolder *>(folder)
           || dynamic_cast<TZelvoSearchResultsFolder *>(folder);
}

QWidget *TZelvoSearchTool::GetFrame() const
{
    return fFrame.data();
}

bool TZelvoSearchTool::OpenFrame()
{
    TZelvoTool::OpenFrame();
    QComboBox *edit = fFrame->SearchEdit();
    // Clearing an editable combo box also empties its edit field, so the typed text is saved
    // before the list is rebuilt from the history and put back after it.
    const QString text = edit->currentText();
    edit->clear();
    edit->addItems(GlobalSearch()->History());
    edit->setEditText(text);
    // False means that no new search was asked for: if the panel shows a finished one, its summary
    // appears and the form stays folded.
    UpdateFrame(false);
    return true;
}

bool TZelvoSearchTool::showsSearchFolder() const
{
    return Panel() && dynamic_cast<TZelvoSearchFolder *>(Panel()->Folder());
}

bool TZelvoSearchTool::showsStoredSearches() const
{
    return Panel() && dynamic_cast<TZelvoSearchResultsFolder *>(Panel()->Folder());
}

bool TZelvoSearchTool::QueryCloseFrame(bool closeWhenShown, bool cancel)
{
    // Over a search folder the answer is always false. A request with closeWhenShown is turned
    // into a click on the new search button, so the form unfolds for another search instead.
    if (showsSearchFolder()) {
        if (closeWhenShown)
            fFrame->NewSearchButtonClick();
        return false;
    }
    return TZelvoTool::QueryCloseFrame(closeWhenShown, cancel);
}

void TZelvoSearchTool::ItemFocused(TZelvoFile *item)
{
    TZelvoTool::ItemFocused(item);
    const TZelvoSearchFolderItem *searchItem = searchItemOf(item);
    if (!searchItem)
        return;
    // The local pointer keeps the result alive while its settings are read. UpdateFrame then looks
    // for a result itself and prefers the one of the open search folder to the focused item's.
    if (const std::shared_ptr<TZelvoSearchResult> result = searchItem->GetSearchResult()) {
        ShowSettings(&result->Settings());
        UpdateFrame(true);
    } else if (const TZelvoFile *searched = searchItem->GetCapturedItem()) {
        // An item without a result just sets the place to search; the other fields keep what was
        // typed.
        fFrame->Browse()->SetFolderItem(searched);
    }
}

void TZelvoSearchTool::EnumerationFinished()
{
    TZelvoTool::EnumerationFinished();
    // The listing of a search folder ends with its search, so this is where the form leaves the
    // searching state for the finished one. Listings of other folders, the stored searches
    // included, change nothing here.
    if (showsSearchFolder())
        ShowForm(true);
}

void TZelvoSearchTool::FolderChanged(TZelvoFolder *folder)
{
    TZelvoTool::FolderChanged(folder);
    // The frame belongs to the two search folders; moving on to another folder asks for it to
    // close.
    if (!dynamic_cast<TZelvoSearchFolder *>(folder)
        && !dynamic_cast<TZelvoSearchResultsFolder *>(folder))
        CloseFrame(true);
}

void TZelvoSearchTool::SetColor(TColor value)
{
    TZelvoTool::SetColor(value);
    fFrame->ApplyColor(value);
}

// Finds the result that Stop acts on. The folder's own item comes first, and if it is a search
// item its answer is final, even when null. In the list of stored searches the focused entry
// counts instead. Without a panel or a search item the answer is null.
std::shared_ptr<TZelvoSearchResult> TZelvoSearchTool::ActiveSearchResult() const
{
    if (!Panel())
        return nullptr;
    if (const TZelvoSearchFolderItem *item = searchItemOf(Panel()->FolderItem()))
        return item->GetSearchResult();
    if (showsStoredSearches()) {
        if (const TZelvoSearchFolderItem *item = searchItemOf(Panel()->FocusedFile()))
            return item->GetSearchResult();
    }
    return nullptr;
}

void TZelvoSearchTool::Stop(bool reset)
{
    // A request, not a wait: the search thread ends at its next check, so the result may still
    // count as searching when this returns.
    if (const std::shared_ptr<TZelvoSearchResult> result = ActiveSearchResult())
        result->Stop();
    if (reset)
        ShowForm(false);
}

// Starts a search by name from code. Every other option is set to a known value, so nothing left
// from an earlier search narrows this one; the place to search stays as the form has it.
void TZelvoSearchTool::SearchFor(const QString &text)
{
    fFrame->SearchEdit()->setEditText(text);
    fFrame->IncludeArchives()->setChecked(false);
    fFrame->IncludeFolders()->setChecked(true);
    fFrame->ContainingEdit()->clear();
    fFrame->NotContainingEdit()->clear();
    fFrame->MatchCase()->setChecked(false);
    fFrame->UseFilters()->setChecked(false);
    // setChecked does not emit clicked, so the filter panel has to be folded by hand.
    fFrame->cbUseFiltersClick();
    Find();
}

bool TZelvoSearchTool::Find()
{
    // The content test's tables end at 1,000 bytes: a longer text would never be found.
    for (const QLineEdit *edit : {fFrame->ContainingEdit(), fFrame->NotContainingEdit()}) {
        // Lengths count UTF-16 units: 500 pass and 501 are refused. 500 units make 1,000 bytes in
        // UTF-16. The test comes before a result is created, so a refused text leaves no trace.
        if (edit->text().size() > TZelvoSearchThread::MaxContentTextLength) {
            TZelvoPanel::ShowErrorMessage(FormatLangArg(
                GetLangText(40672), QString::number(TZelvoSearchThread::MaxContentTextLength)));
            return false;
        }
    }
    TZelvoPanel *panel = Panel();
    if (!panel)
        return false;
    TZelvoFolder *folder = CreateSearchFolder();
    if (!folder)
        return false;
    // Read before the folder opens, since opening can run ItemFocused and UpdateFrame, which
    // refill this field from a result's settings.
    const QString text = fFrame->SearchEdit()->currentText();
    // The list takes the folder in every case.
    panel->OpenFolder(folder);
    panel->SetActive(true);
    // Set after the folder is open, so that this state is not replaced by what the change of
    // folder did to the form.
    ShowSearching();
    AddToHistory(text);
    return true;
}

// Turns the form into a stored result and a folder for it. Gives null when there is no place to
// search, in which case no result has been added.
TZelvoFolder *TZelvoSearchTool::CreateSearchFolder()
{
    const TZelvoFile *chosen = fFrame->Browse()->Folder();
    std::unique_ptr<TZelvoFile> searched;
    // If the chosen place is itself a search, the folder that search looked into is taken, not the
    // list of its matches. Both branches clone, because the browse field keeps its own item.
    if (const TZelvoSearchFolderItem *item = searchItemOf(chosen)) {
        if (const TZelvoFile *inner = item->GetCapturedItem())
            searched = inner->Clone();
    } else if (chosen) {
        searched = chosen->Clone();
    }
    if (!searched)
        return nullptr;
    const std::shared_ptr<TZelvoSearchResult> result = GlobalSearch()->AddResult(*searched);
    result->Reset();
    // A reference into the result, not a copy: the writes below change the stored settings
    // directly. They have to be complete before the folder is made and opened.
    TZelvoSearchSettings &settings = result->Settings();
    settings.SetSearchText(fFrame->SearchEdit()->currentText());
    settings.SetIncludeFolders(fFrame->IncludeFolders()->isChecked());
    settings.SetIncludeArchives(fFrame->IncludeArchives()->isChecked());
    settings.SetUseFilter(fFrame->UseFilters()->isChecked());
    // The filter is stored even with the box unchecked, so ShowSettings can bring it back later.
    settings.SearchFilter().Assign(fFrame->FilterFrame()->Filter());
    settings.SetContaintsText(fFrame->ContainingEdit()->text());
    settings.SetNotContainsText(fFrame->NotContainingEdit()->text());
    settings.SetMatchCase(fFrame->MatchCase()->isChecked());
    // The cloned item is freed when this method returns; the folder registry just gets its address
    // for the call.
    std::unique_ptr<TZelvoSearchFolderItem> item = result->CloneFolder();
    return GlobalFolders().CreateFolder(item.get(), false, false);
}

// Brings the form in line with the panel and answers whether it can be edited, which is false just
// for a running search. The open search folder's result comes first, then the focused item's. With
// newSearch false, a finished search shows its summary; with true, the form opens with that
// search's settings as a starting point.
bool TZelvoSearchTool::UpdateFrame(bool newSearch)
{
    TZelvoPanel *panel = Panel();
    std::shared_ptr<TZelvoSearchResult> result;
    const TZelvoSearchFolderItem *item = nullptr;
    if (panel && showsSearchFolder()) {
        item = searchItemOf(panel->FolderItem());
        result = item ? item->GetSearchResult() : nullptr;
    }
    if (!result && panel) {
        item = searchItemOf(panel->FocusedFile());
        result = item ? item->GetSearchResult() : nullptr;
    }
    if (result && item) {
        // Has to come before the state is chosen: ShowForm and ShowSearching build their info text
        // from the search field, and the filter panel follows the box set here.
        ShowSettings(&result->Settings());
        bool editable = true;
        if (result->State() == sfsSearching) {
            ShowSearching();
            editable = false;
        } else {
            ShowForm(!newSearch);
        }
        if (const TZelvoFile *searched = item->GetCapturedItem())
            fFrame->Browse()->SetFolderItem(searched);
        return editable;
    }
    ShowForm(false);
    TZelvoFolder *folder = panel ? panel->Folder() : nullptr;
    // Without a result the place to search defaults to the panel's current folder, provided it can
    // be searched, and otherwise to the computer item.
    if (folder && folder->CanSearch() && panel->FolderItem()) {
        fFrame->Browse()->SetFolderItem(panel->FolderItem());
    } else {
        std::unique_ptr<TZelvoShellItem> computer = CreateMyComputerItem();
        // release gives up ownership of the new item to the browse field, unlike SetFolderItem
        // above, which is passed an item that the panel owns.
        fFrame->Browse()->SetFolder(computer.release(), QString(), true, true);
    }
    return true;
}

// Fills the fields from a result and leaves them alone for null. The place to search is not part
// of it, and the filter panel folds or unfolds at the next cbUseFiltersClick.
void TZelvoSearchTool::ShowSettings(const TZelvoSearchSettings *settings)
{
    if (!settings)
        return;
    fFrame->SearchEdit()->setEditText(settings->SearchText());
    fFrame->IncludeFolders()->setChecked(settings->IncludeFolders());
    fFrame->IncludeArchives()->setChecked(settings->IncludeArchives());
    fFrame->UseFilters()->setChecked(settings->UseFilter());
    fFrame->MatchCase()->setChecked(settings->MatchCase());
    fFrame->FilterFrame()->SetFilter(settings->SearchFilter());
    fFrame->ContainingEdit()->setText(settings->ContaintsText());
    fFrame->NotContainingEdit()->setText(settings->NotContainsText());
}

void TZelvoSearchTool::ShowForm(bool finished)
{
    TZelvoSearchToolFrame *frame = fFrame.data();
    // The finished state folds the form away and leaves the header with the search text and the
    // new search button.
    if (finished) {
        frame->Indicator()->SetActive(false);
        frame->StopButton()->hide();
        frame->NewSearchButton()->show();
        frame->Info()->setText(
            FormatLangArg(GetLangText(40527), frame->SearchEdit()->currentText()));
        frame->Info()->show();
        frame->Header()->SetCaption(QString());
        frame->MainPanel()->hide();
    } else {
        // The editable state has to undo everything ShowSearching hid or disabled. A control added
        // to one of the two methods needs its counterpart in the other.
        frame->MainPanel()->show();
        frame->StartButton()->setEnabled(true);
        frame->StartButton()->show();
        frame->StopButton()->hide();
        frame->SearchEdit()->setEnabled(true);
        frame->SearchEdit()->show();
        frame->Indicator()->SetActive(false);
        frame->Indicator()->hide();
        frame->NewSearchButton()->hide();
        frame->IncludeFolders()->setEnabled(true);
        // Archives can be chosen when the place is not a virtual folder. With no place set, the
        // box keeps its current state.
        if (const TZelvoFile *folder = frame->Browse()->Folder())
            frame->IncludeArchives()->setEnabled(!folder->IsVirtual());
        frame->Info()->clear();
        frame->Info()->hide();
        // Shows the filter panel as its box says, which matters after ShowSettings or SearchFor
        // changed the box from code.
        frame->cbUseFiltersClick();
        frame->Header()->SetCaption(GetLangText(40528));
    }
    frame->Header()->update();
    // Last, because the height depends on which parts the chosen state left visible.
    frame->FitHeight();
}

// The searching state: a strip with the moving indicator, the search text and the stop button. The
// search field is hidden but still holds its text, and the info line is built from it.
void TZelvoSearchTool::ShowSearching()
{
    TZelvoSearchToolFrame *frame = fFrame.data();
    frame->SearchEdit()->hide();
    frame->StartButton()->hide();
    frame->StopButton()->show();
    frame->NewSearchButton()->hide();
    frame->IncludeFolders()->setEnabled(false);
    frame->IncludeArchives()->setEnabled(false);
    frame->Header()->SetCaption(QString());
    frame->Info()->setText(FormatLangArg(GetLangText(40530), frame->SearchEdit()->currentText()));
    frame->Info()->show();
    frame->Indicator()->show();
    frame->Indicator()->SetActive(true);
    frame->MainPanel()->hide();
    frame->Header()->update();
    frame->FitHeight();
}

// Moves the text to the front of the stored history, so the newest search comes first and a
// repeated one is not listed twice. With a.txt, *.CPP and b stored, adding *.cpp leaves *.cpp,
// a.txt and b: case is ignored, and the latest spelling wins.
void TZelvoSearchTool::AddToHistory(const QString &text)
{
    QStringList &history = GlobalSearch()->History();
    // Runs from the end, so removing an entry does not shift the ones still to be compared.
    for (qsizetype i = history.size() - 1; i >= 0; --i) {
        if (history[i].compare(text, Qt::CaseInsensitive) == 0)
            history.removeAt(i);
    }
    history.prepend(text);
    QComboBox *edit = fFrame->SearchEdit();
    // Rebuilding the list would empty the edit field, so its text is kept across it, as in
    // OpenFrame.
    const QString current = edit->currentText();
    edit->clear();
    edit->addItems(history);
    edit->setEditText(current);
}

// ---- TZelvoSearchHelperToolFrame

TZelvoSearchHelperToolFrame::TZelvoSearchHelperToolFrame(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ZelvoSearchHelperToolFrame"));
    setFont(QApplication::font());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, ScaleForDpi(kSearchSpacerHeight), 0, 0);
    outer->setSpacing(0);
    fHeader = new TAeroPanel(this);
    fHeader->setObjectName(QStringLiteral("Header"));
    fHeader->SetAeroStyle(asGlass);
    fHeader->setFixedHeight(ScaleForDpi(kSearchHeaderHeight));
    searchHeaderIcon(fHeader);
    auto *row = new QHBoxLayout(fHeader);
    row->setContentsMargins(ScaleForDpi(22), 0, ScaleForDpi(2), 0);
    fInfo = new QLabel(fHeader);
    fInfo->setObjectName(QStringLiteral("Info"));
    fRemove = searchHeaderButton(fHeader, "btnRemove");
    searchButtonIcon(fRemove, QStringLiteral("Remove"));
    fClearAll = searchHeaderButton(fHeader, "btnClearAll");
    searchButtonIcon(fClearAll, QStringLiteral("Clean"));
    fCloseButton = searchHeaderButton(fHeader, "CloseButton");
    searchButtonIcon(fCloseButton, QString());
    fCloseButton->setFixedSize(ScaleForDpi(20), ScaleForDpi(20));
    row->addWidget(fInfo, 1);
    row->addWidget(fRemove);
    row->addWidget(fClearAll);
    row->addWidget(fCloseButton);
    outer->addWidget(fHeader);
    // The strip has no foldable part and so no FitHeight; its height is 3 + 22 = 25 unscaled
    // pixels, spacer and header together.
    resize(ScaleForDpi(400), ScaleForDpi(kSearchSpacerHeight + kSearchHeaderHeight));
    connect(fRemove, &TAeroButton::OnClick, this, [this] { btnRemoveClick(); });
    connect(fClearAll, &TAeroButton::OnClick, this, [this] { btnClearAllClick(); });
    connect(fCloseButton, &TAeroButton::OnClick, this, [this] {
        if (Tool)
            Tool->CloseFrame(true);
    });
    // Sets the captions and the button widths that depend on them, then registers for later
    // changes of language.
    Translate();
    RegisterTranslatable(this, true);
}

TZelvoSearchHelperToolFrame::~TZelvoSearchHelperToolFrame()
{
    UnregisterTranslatable(this);
}

void TZelvoSearchHelperToolFrame::btnRemoveClick()
{
    TZelvoPanel *panel = Tool ? Tool->Panel() : nullptr;
    // The button's state is the guard here: ItemFocused enables it just for a focused search that
    // is not running, so a running search is not removed this way.
    if (!panel || !fRemove->isEnabled())
        return;
    if (const TZelvoSearchFolderItem *item = searchItemOf(panel->FocusedFile())) {
        // The store knows the entry by its path. The panel still lists it afterwards, so its
        // folder is refreshed next.
        GlobalSearch()->Remove(item->ZelvoPath());
        if (panel->FolderItem())
            GlobalContainers()->UpdateEx(panel->FolderItem(), utRefresh, false);
    }
}

void TZelvoSearchHelperToolFrame::btnClearAllClick()
{
    TZelvoPanel *panel = Tool ? Tool->Panel() : nullptr;
    // The store is cleared even without a panel; just the refresh of the listing needs one.
    GlobalSearch()->ClearNonSearching();
    if (panel && panel->FolderItem())
        GlobalContainers()->UpdateEx(panel->FolderItem(), utRefresh, false);
}

void TZelvoSearchHelperToolFrame::Translate()
{
    fRemove->SetCaption(GetLangText(41018));
    fClearAll->SetCaption(GetLangText(41019));
    // Widths follow the captions just set, by the same sum as in the search form.
    for (TAeroButton *button : {fRemove, fClearAll})
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->Caption())
                              + ScaleForDpi(32));
}

// ---- TZelvoSearchHelperTool

TZelvoSearchHelperTool::TZelvoSearchHelperTool(TZelvoToolHost *host)
    : TZelvoTool(host)
{
    fFrame = new TZelvoSearchHelperToolFrame;
    fFrame->Tool = this;
    SetFrame(fFrame);
}

TZelvoSearchHelperTool::~TZelvoSearchHelperTool() = default;

// Limited to the list of stored searches; the folder of a single search has no entries that this
// strip could remove.
bool TZelvoSearchHelperTool::IsFolderFrame(TZelvoFolder *folder)
{
    return dynamic_cast<TZelvoSearchResultsFolder *>(folder) != nullptr;
}

QWidget *TZelvoSearchHelperTool::GetFrame() const
{
    return fFrame.data();
}

bool TZelvoSearchHelperTool::OpenFrame()
{
    TZelvoTool::OpenFrame();
    // Nothing is known to be focused yet, so removal stays off until ItemFocused sees a search
    // that may go.
    fFrame->RemoveButton()->setEnabled(false);
    return true;
}

void TZelvoSearchHelperTool::FolderChanged(TZelvoFolder *folder)
{
    TZelvoTool::FolderChanged(folder);
    // Opening one of the stored searches also counts as leaving the list, and the strip is asked
    // to close.
    if (!dynamic_cast<TZelvoSearchResultsFolder *>(folder))
        CloseFrame(true);
}

void TZelvoSearchHelperTool::ItemFocused(TZelvoFile *item)
{
    TZelvoTool::ItemFocused(item);
    if (const TZelvoSearchFolderItem *searchItem = searchItemOf(item)) {
        const std::shared_ptr<TZelvoSearchResult> result = searchItem->GetSearchResult();
        // An entry without a result cannot be removed, nor can one still searching. The state is
        // read when the item gets the focus, so the button changes at the next focus and not when
        // the search ends.
        fFrame->RemoveButton()->setEnabled(result && result->State() != sfsSearching);
        fFrame->Info()->setText(searchItem->GetName());
    } else {
        fFrame->Info()->clear();
        fFrame->RemoveButton()->setEnabled(false);
    }
}

void TZelvoSearchHelperTool::SetColor(TColor value)
{
    TZelvoTool::SetColor(value);
    fFrame->Header()->SetColor(value);
}
