/*
 * Option pages that each pair a page object with a frame widget holding the controls. The page
 * builds its frame in CreateControls and hands it to SetFrame, which puts it hidden into the
 * page's layout; button 1 shows or hides it and button 2 restores defaults. LoadFromFiler and
 * SaveToFiler carry values between the controls and a settings tree, and they use the frame
 * unchecked, so CreateControls must have run first. User edits reach ReportChange, which picks
 * immediate or on-close handling from a flag each page passes to the base constructor. Texts are
 * fetched by number, so RefreshTexts can set them again at run time.
 */
#include "options/toptioncheckboxpages.h"

#include "controls/icons/tzelvoiconlibrary.h"
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "options/toptionpagecontrols.h"
#include "options/toptionspagesmain.h"
#include "tools/tzelvofavoritesframe.h"
#include "tools/tzelvofavoritessettings.h"
#include "viewers/tzelvoviewers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using namespace OptionPageControls;

// Gate for the pages that also take part in soTheme: with another option their load and save
// return before touching a control or the tree. Pages without theme values test for soNormal
// directly.
bool normalOrTheme(TOptionsPagesStoreOption option)
{
    return option == soNormal || option == soTheme;
}

// A stored number outside the list selects the first entry instead of clearing the selection. With
// three entries, 2 is kept, while 3 and -1 both become 0.
void setIndex(QComboBox *list, int value)
{
    list->setCurrentIndex(value >= 0 && value < list->count() ? value : 0);
}

// Wires every box and list of the frame to the page's change report: user actions only.
void reportChanges(QWidget *frame, TOptionCheckBoxFramePage *page)
{
    // clicked is emitted for user actions but not by setChecked, so LoadFromFiler can fill the
    // boxes without reporting a change. findChildren sees just the children that exist now, so the
    // frame must be fully built before this runs.
    for (QCheckBox *box : frame->findChildren<QCheckBox *>())
        QObject::connect(box, &QCheckBox::clicked, page, [page] { page->ReportChange(); });
    // activated, unlike currentIndexChanged, stays silent when setCurrentIndex is called from
    // code. Passing the page as context ends the connection when the page is destroyed.
    for (QComboBox *list : frame->findChildren<QComboBox *>())
        QObject::connect(list, &QComboBox::activated, page, [page] { page->ReportChange(); });
}

} // namespace

// ---- base

TOptionCheckBoxFramePage::TOptionCheckBoxFramePage(TOptionsPagesMain *owner, bool applyOnChange)
    : TOptionsPagesItem(owner)
    , fApplyOnChange(applyOnChange)
{}

// Takes the finished frame into the page. The derived page must have stored its own frame pointer
// before this call, since TranslateFrame is dispatched to that page and does nothing while the
// pointer is null.
void TOptionCheckBoxFramePage::SetFrame(QWidget *frame)
{
    fFrameWidget = frame;
    // Hidden before it enters the layout, so the options stay folded until button 1 is clicked.
    frame->hide();
    ControlLayout()->addWidget(frame);
    TranslateFrame();
}

// Button 1 makes the frame's visibility follow OptionsState(); button 2 restores the defaults.
// Other numbers are ignored.
void TOptionCheckBoxFramePage::ButtonClicked(int button)
{
    if (button == 1) {
        fFrameWidget->setVisible(OptionsState());
    } else if (button == 2) {
        ResetDefaults();
        // The reset sets the controls from code, which emits neither clicked, activated nor
        // textEdited, so the change has to be reported by hand.
        ReportChange();
    }
}

// Common end point for edits on these pages. A report arriving while IsLoading() holds is dropped,
// so filling the controls from storage does not count as an edit. fApplyOnChange then chooses
// between Changed and ChangedOnClose.
void TOptionCheckBoxFramePage::ReportChange()
{
    if (IsLoading())
        return;
    if (fApplyOnChange)
        Changed();
    else
        ChangedOnClose();
}

// Loads from an empty tree, so each Read call falls back to the default given beside it. The
// defaults therefore live in LoadFromFiler alone, and a control that it skips is not reset.
// soNormal is passed because it covers the full set of values; soTheme would reach just a part of
// them.
void TOptionCheckBoxFramePage::ResetDefaults()
{
    TTreeFilerNode empty;
    LoadFromFiler(empty, soNormal);
}

// ---- folder field

TDirectoryEdit::TDirectoryEdit(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fEdit = new QLineEdit(this);
    fButton = new QPushButton(QStringLiteral("..."), this);
    // Derived from the button's height rather than its text, which keeps it narrow and nearly
    // square: a height of 24 gives a width of 32.
    fButton->setFixedWidth(fButton->sizeHint().height() + 8);
    layout->addWidget(fEdit);
    layout->addWidget(fButton);
    // textEdited fires for typing but not for setText, so SetText can load a stored folder without
    // emitting Changed.
    connect(fEdit, &QLineEdit::textEdited, this, &TDirectoryEdit::Changed);
    connect(fButton, &QPushButton::clicked, this, [this] {
        const QString folder
            = QFileDialog::getExistingDirectory(window(), QString(), fEdit->text());
        // An empty result means the dialog was cancelled; the folder already entered stays and
        // nothing is reported.
        if (folder.isEmpty())
            return;
        fEdit->setText(folder);
        // setText emits no textEdited, so a folder picked in the dialog must announce itself.
        Q_EMIT Changed();
    });
}

QString TDirectoryEdit::Text() const
{
    return fEdit->text();
}

void TDirectoryEdit::SetText(const QString &value)
{
    fEdit->setText(value);
}

// ---- panel behaviour

TOptionPanelFrame::TOptionPanelFrame(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OptionPanelFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Builds a check box without a caption; the layout order is the order of the calls. Captions
    // come from Translate, or are set right after the call where the text is fixed.
    const auto box = [this, layout](const char *name) {
        auto *check = new QCheckBox(this);
        check->setObjectName(QLatin1String(name));
        layout->addWidget(check);
        return check;
    };
    // Builds a row of label and list. The label is handed back through the reference parameter
    // because the return value is the list, so the caller can set its text later.
    const auto list = [this, layout](const char *name, QLabel *&label) {
        auto *row = new QHBoxLayout;
        label = new QLabel(this);
        auto *combo = new QComboBox(this);
        combo->setObjectName(QLatin1String(name));
        combo->setMinimumWidth(180);
        row->addWidget(label);
        row->addWidget(combo);
        row->addStretch();
        layout->addLayout(row);
        return combo;
    };
    Label2 = BoldLabel(this);
    layout->addWidget(Label2);
    cbShowHiddenFiles = box("cbShowHiddenFiles");
    cbSingleClickNavigation = box("cbSingleClickNavigation");
    cbFullRowSelect = box("cbFullRowSelect");
    cbShowHotTrackRect = box("cbShowHotTrackRect");
    Label5 = BoldLabel(this);
    layout->addWidget(Label5);
    cbAutoSizeFileName = list("cbAutoSizeFileName", Label1);
    cbAutoSizeAdditionalColumns = box("cbAutoSizeAdditionalColumns");
    cbAlwaysShowExtendedContextMenu = box("cbAlwaysShowExtendedContextMenu");
    cbSelectFilesOnDiskCompare = box("cbSelectFilesOnDiskCompare");
    cbLegacyCopyFilesAsText = box("cbLegacyCopyFilesAsText");
    cbToolbarIconSize = list("cbToolbarIconSize", Label3);
    Label3->setText(QStringLiteral("Drive toolbar icon size"));
    // The position of an entry is the number stored as "ToolbarIconSize": 0 Default, 1 Small, 2
    // Large. Reordering them would change the meaning of saved settings. These texts are fixed
    // here and Translate leaves them alone.
    cbToolbarIconSize->addItems(
        {QStringLiteral("Default"), QStringLiteral("Small"), QStringLiteral("Large")});
    cbCenterEllipsis = box("cbCenterEllipsis");
    cbCenterEllipsis->setText(QStringLiteral("Use center ellipsis for shorting file names"));
    // Must come after the last widget is created, since Translate uses the labels and boxes
    // without a null check.
    Translate();
}

void TOptionPanelFrame::Translate()
{
    Label2->setText(GetLangText(40412));
    Label5->setText(GetLangText(40812));
    cbShowHiddenFiles->setText(GetLangText(40808));
    cbSingleClickNavigation->setText(GetLangText(40993));
    cbFullRowSelect->setText(GetLangText(41300));
    cbShowHotTrackRect->setText(GetLangText(41074));
    Label1->setText(GetLangText(40413));
    // As with the icon sizes, the entry order is a storage format: the index 0 to 2 is what
    // "AutoSpring" holds, so a translation may change the words but not their order.
    SetEntries(cbAutoSizeFileName, {GetLangText(40416), GetLangText(40417), GetLangText(40418)});
    cbAutoSizeAdditionalColumns->setText(GetLangText(41351));
    cbAlwaysShowExtendedContextMenu->setText(GetLangText(40906));
    cbSelectFilesOnDiskCompare->setText(GetLangText(40934));
    cbLegacyCopyFilesAsText->setText(GetLangText(43866));
    // Emptied first because Translate runs again on a language change; otherwise the words of the
    // previous language would remain and still be found. GetSearchText hands this string out as it
    // is.
    SearchText.clear();
    for (int id :
         {40808, 40812, 40906, 40934, 40993, 43866, 40413, 40412, 40416, 40417, 40418, 41074})
        SearchText += GetLangText(id);
}

// Passing true makes edits on this page take the Changed path at once. The frame is not built here
// but in CreateControls, so fFrame can still be null when texts are requested.
TOptionPanelsPage::TOptionPanelsPage(TOptionsPagesMain *owner)
    : TOptionCheckBoxFramePage(owner, true)
{
    setObjectName(QStringLiteral("PanelsPage"));
    SetTab(QStringLiteral("Panel"));
    SetOrder(430);
    SetImageName(StyledIconName(QStringLiteral("Fortress"), QStringLiteral("List")));
    SetCaptionText(GetLangText(40452));
    SetInfoText(GetLangText(40452));
}

// The order matters: the frame first creates its controls, then they are connected, and SetFrame
// comes last because it translates through fFrame.
void TOptionPanelsPage::CreateControls()
{
    TOptionCheckBoxFramePage::CreateControls();
    fFrame = new TOptionPanelFrame(ControlPanel());
    reportChanges(fFrame, this);
    SetFrame(fFrame);
}

void TOptionPanelsPage::TranslateFrame()
{
    if (fFrame)
        fFrame->Translate();
}

// The caption and info text were fetched in the constructor, in the language of that time, so they
// are set again here along with the frame's texts.
void TOptionPanelsPage::RefreshTexts()
{
    TOptionCheckBoxFramePage::RefreshTexts();
    SetCaptionText(GetLangText(40452));
    SetInfoText(GetLangText(40452));
    TranslateFrame();
}

// Before the controls exist, the base text alone is searchable.
QString TOptionPanelsPage::GetSearchText()
{
    return TOptionCheckBoxFramePage::GetSearchText() + (fFrame ? fFrame->SearchText : QString());
}

// With soTheme the first four boxes are read and the rest keep their state; with soNormal the
// whole frame is read. SaveToFiler splits at the same point, and a value moved across the split
// must move in both methods.
void TOptionPanelsPage::LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    if (!normalOrTheme(storeOption))
        return;
    TTreeFilerNode *node = PanelsNode(filer);
    TOptionPanelFrame *f = fFrame;
    f->cbShowHiddenFiles->setChecked(node->ReadBool(QStringLiteral("ShowHiddenFiles"), false));
    // The key "HotTrack" belongs to the single click box. It is separate from "ShowHotTrackRect"
    // two lines below, and renaming it would lose the stored choice.
    f->cbSingleClickNavigation->setChecked(node->ReadBool(QStringLiteral("HotTrack"), false));
    f->cbFullRowSelect->setChecked(node->ReadBool(QStringLiteral("FullRowSelect"), false));
    f->cbShowHotTrackRect->setChecked(node->ReadBool(QStringLiteral("ShowHotTrackRect"), false));
    if (storeOption != soNormal)
        return;
    // Two fallbacks apply here: an absent key gives 1, the second entry, while a stored number
    // outside the list, such as 7, gives 0 through setIndex.
    setIndex(f->cbAutoSizeFileName, node->ReadInteger(QStringLiteral("AutoSpring"), 1));
    f->cbAutoSizeAdditionalColumns->setChecked(
        node->ReadBool(QStringLiteral("AutoSizeAdditionalColumns"), false));
    f->cbAlwaysShowExtendedContextMenu->setChecked(
        node->ReadBool(QStringLiteral("AlwaysShowExtendedContextMenu"), false));
    // Default is true, unlike the other boxes of this page, so a reset ticks it.
    f->cbSelectFilesOnDiskCompare->setChecked(
        node->ReadBool(QStringLiteral("SelectFilesOnDiskCompare"), true));
    f->cbLegacyCopyFilesAsText->setChecked(
        node->ReadBool(QStringLiteral("LegacyTextToClipboard"), false));
    setIndex(f->cbToolbarIconSize, node->ReadInteger(QStringLiteral("ToolbarIconSize"), 0));
    f->cbCenterEllipsis->setChecked(
        node->ReadBool(QStringLiteral("FirstColumnFileEllipsis"), false));
}

// Counterpart of LoadFromFiler: keys and the soNormal split must match it, or a value would be
// written and never read back. A soTheme save writes just the four display boxes and leaves the
// other keys in the tree as they are.
void TOptionPanelsPage::SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    if (!normalOrTheme(storeOption))
        return;
    TTreeFilerNode *node = PanelsNode(filer);
    const TOptionPanelFrame *f = fFrame;
    node->WriteBool(QStringLiteral("ShowHiddenFiles"), f->cbShowHiddenFiles->isChecked());
    node->WriteBool(QStringLiteral("HotTrack"), f->cbSingleClickNavigation->isChecked());
    node->WriteBool(QStringLiteral("FullRowSelect"), f->cbFullRowSelect->isChecked());
    node->WriteBool(QStringLiteral("ShowHotTrackRect"), f->cbShowHotTrackRect->isChecked());
    if (storeOption != soNormal)
        return;
    node->WriteInteger(QStringLiteral("AutoSpring"), f->cbAutoSizeFileName->currentIndex());
    node->WriteBool(QStringLiteral("AutoSizeAdditionalColumns"),
                    f->cbAutoSizeAdditionalColumns->isChecked());
    node->WriteBool(QStringLiteral("AlwaysShowExtendedContextMenu"),
                    f->cbAlwaysShowExtendedContextMenu->isChecked());
    node->WriteBool(QStringLiteral("SelectFilesOnDiskCompare"),
                    f->cbSelectFilesOnDiskCompare->isChecked());
    node->WriteBool(QStringLiteral("LegacyTextToClipboard"),
                    f->cbLegacyCopyFilesAsText->isChecked());
    node->WriteInteger(QStringLiteral("ToolbarIconSize"), f->cbToolbarIconSize->currentIndex());
    node->WriteBool(QStringLiteral("FirstColumnFileEllipsis"), f->cbCenterEllipsis->isChecked());
}

// ---- search

TOptionSearchFrame::TOptionSearchFrame(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OptionSearchFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Loops over the addresses of the member pointers, so each member receives its new box. The
    // order of the list is the order on the page.
    for (QCheckBox **box :
         {&cbShowPathInSeachResults, &cbDefaultIncludeFolders, &cbDefaultIncludeArchives}) {
        *box = new QCheckBox(this);
        layout->addWidget(*box);
    }
    cbShowPathInSeachResults->setObjectName(QStringLiteral("cbShowPathInSeachResults"));
    cbDefaultIncludeFolders->setObjectName(QStringLiteral("cbDefaultIncludeFolders"));
    cbDefaultIncludeArchives->setObjectName(QStringLiteral("cbDefaultIncludeArchives"));
    Translate();
}

void TOptionSearchFrame::Translate()
{
    cbShowPathInSeachResults->setText(GetLangText(41299));
    cbDefaultIncludeFolders->setText(GetLangText(40908));
    cbDefaultIncludeArchives->setText(GetLangText(40909));
}

TOptionSearchPage::TOptionSearchPage(TOptionsPagesMain *owner)
    : TOptionCheckBoxFramePage(owner, true)
{
    setObjectName(QStringLiteral("SearchPage"));
    SetTab(QStringLiteral("Settings|x"));
    SetOrder(260);
    SetImageName(QStringLiteral("FolderFind"));
    SetCaptionText(GetLangText(40907));
    SetInfoText(GetLangText(41259));
}

// The frame must be complete before reportChanges looks for its boxes, and fFrame must be set
// before SetFrame translates.
void TOptionSearchPage::CreateControls()
{
    TOptionCheckBoxFramePage::CreateControls();
    fFrame = new TOptionSearchFrame(ControlPanel());
    reportChanges(fFrame, this);
    SetFrame(fFrame);
}

void TOptionSearchPage::TranslateFrame()
{
    if (fFrame)
        fFrame->Translate();
}

void TOptionSearchPage::RefreshTexts()
{
    TOptionCheckBoxFramePage::RefreshTexts();
    SetCaptionText(GetLangText(40907));
    SetInfoText(GetLangText(41259));
    TranslateFrame();
}

// Looks the captions up on each call, so the result follows the current language without a stored
// copy. The frame is tested because its captions count as searchable once it exists.
QString TOptionSearchPage::GetSearchText()
{
    QString text = TOptionCheckBoxFramePage::GetSearchText();
    if (fFrame)
        text += GetLangText(40908) + GetLangText(40909);
    return text;
}

// The values come from two places: the path box from the panels node, also for soTheme, and the
// two include defaults from the node "Search", for soNormal alone.
void TOptionSearchPage::LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    if (!normalOrTheme(storeOption))
        return;
    fFrame->cbShowPathInSeachResults->setChecked(
        PanelsNode(filer)->ReadBool(QStringLiteral("FullPathSearchResults"), false));
    if (storeOption != soNormal)
        return;
    TTreeFilerNode *search = filer.GetNodeByName(QStringLiteral("Search"));
    fFrame->cbDefaultIncludeFolders->setChecked(
        search->ReadBool(QStringLiteral("DefaultIncludeFolders"), true));
    fFrame->cbDefaultIncludeArchives->setChecked(
        search->ReadBool(QStringLiteral("DefaultIncludeArchives"), false));
}

// Writes to the same two nodes that LoadFromFiler reads. With soTheme the method ends before the
// node "Search" is requested.
void TOptionSearchPage::SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    if (!normalOrTheme(storeOption))
        return;
    PanelsNode(filer)->WriteBool(QStringLiteral("FullPathSearchResults"),
                                 fFrame->cbShowPathInSeachResults->isChecked());
    if (storeOption != soNormal)
        return;
    TTreeFilerNode *search = filer.GetNodeByName(QStringLiteral("Search"));
    search->WriteBool(QStringLiteral("DefaultIncludeFolders"),
                      fFrame->cbDefaultIncludeFolders->isChecked());
    search->WriteBool(QStringLiteral("DefaultIncludeArchives"),
                      fFrame->cbDefaultIncludeArchives->isChecked());
}

// ---- start folders

TOptionStartupExFrame::TOptionStartupExFrame(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OptionStartupExFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    cbFixStartupLeft = new QCheckBox(this);
    cbFixStartupLeft->setObjectName(QStringLiteral("cbFixStartupLeft"));
    deLeftPanelFolder = new TDirectoryEdit(this);
    deLeftPanelFolder->setObjectName(QStringLiteral("deLeftPanelFolder"));
    cbFixStartupRight = new QCheckBox(this);
    cbFixStartupRight->setObjectName(QStringLiteral("cbFixStartupRight"));
    deRightPanelFolder = new TDirectoryEdit(this);
    deRightPanelFolder->setObjectName(QStringLiteral("deRightPanelFolder"));
    // The casts are needed because a braced list in a range-based for must have one element type,
    // and these are check boxes and folder fields. The order puts each folder field directly below
    // its box.
    for (QWidget *widget : {static_cast<QWidget *>(cbFixStartupLeft),
                            static_cast<QWidget *>(deLeftPanelFolder),
                            static_cast<QWidget *>(cbFixStartupRight),
                            static_cast<QWidget *>(deRightPanelFolder)})
        layout->addWidget(widget);
    Translate();
}

void TOptionStartupExFrame::Translate()
{
    cbFixStartupLeft->setText(GetLangText(41205));
    cbFixStartupRight->setText(GetLangText(41206));
}

// Passing false sends edits on this page to ChangedOnClose instead of Changed, so typing a path
// does not trigger a Changed call per keystroke.
TOptionStartupExPage::TOptionStartupExPage(TOptionsPagesMain *owner)
    : TOptionCheckBoxFramePage(owner, false)
{
    setObjectName(QStringLiteral("StartupExPage"));
    SetTab(QStringLiteral("Panel"));
    SetOrder(500);
    SetImageName(QStringLiteral("Folder"));
    SetCaptionText(GetLangText(41204));
    SetInfoText(GetLangText(41204));
}

void TOptionStartupExPage::CreateControls()
{
    TOptionCheckBoxFramePage::CreateControls();
    fFrame = new TOptionStartupExFrame(ControlPanel());
    reportChanges(fFrame, this);
    // reportChanges finds check boxes and lists, not folder fields, so these two are connected by
    // hand. Without this, editing a folder would go unreported.
    for (TDirectoryEdit *edit : {fFrame->deLeftPanelFolder, fFrame->deRightPanelFolder})
        connect(edit, &TDirectoryEdit::Changed, this, [this] { ReportChange(); });
    SetFrame(fFrame);
}

void TOptionStartupExPage::TranslateFrame()
{
    if (fFrame)
        fFrame->Translate();
}

void TOptionStartupExPage::RefreshTexts()
{
    TOptionCheckBoxFramePage::RefreshTexts();
    SetCaptionText(GetLangText(41204));
    SetInfoText(GetLangText(41204));
    TranslateFrame();
}

QString TOptionStartupExPage::GetSearchText()
{
    QString text = TOptionCheckBoxFramePage::GetSearchText();
    if (fFrame)
        text += GetLangText(41205) + GetLangText(41206);
    return text;
}

// These values exist for soNormal alone. An absent folder key yields "/", so after a reset both
// fields show the root and both boxes are off.
void TOptionStartupExPage::LoadFromFiler(TTreeFilerNode &filer,
                                         TOptionsPagesStoreOption storeOption)
{
    if (storeOption != soNormal)
        return;
    TTreeFilerNode *node = PanelsNode(filer);
    const QString root = QStringLiteral("/");
    fFrame->cbFixStartupRight->setChecked(node->ReadBool(QStringLiteral("FixStartupRight"), false));
    fFrame->deRightPanelFolder->SetText(node->ReadString(QStringLiteral("RightPanelFolder"), root));
    fFrame->cbFixStartupLeft->setChecked(node->ReadBool(QStringLiteral("FixStartupLeft"), false));
    fFrame->deLeftPanelFolder->SetText(node->ReadString(QStringLiteral("LeftPanelFolder"), root));
}

// The folders are written whether or not their boxes are ticked, so a path survives being switched
// off and on again.
void TOptionStartupExPage::SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    if (storeOption != soNormal)
        return;
    TTreeFilerNode *node = PanelsNode(filer);
    node->WriteBool(QStringLiteral("FixStartupRight"), fFrame->cbFixStartupRight->isChecked());
    node->WriteString(QStringLiteral("RightPanelFolder"), fFrame->deRightPanelFolder->Text());
    node->WriteBool(QStringLiteral("FixStartupLeft"), fFrame->cbFixStartupLeft->isChecked());
    node->WriteString(QStringLiteral("LeftPanelFolder"), fFrame->deLeftPanelFolder->Text());
}

// ---- editor

TOptionPagesEditorFrame::TOptionPagesEditorFrame(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OptionPagesEditorFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Label3 = BoldLabel(this);
    cbEscapeMinimize = new QCheckBox(this);
    cbEscapeMinimize->setObjectName(QStringLiteral("cbEscapeMinimize"));
    cbUseExternalEditor = new QCheckBox(this);
    cbUseExternalEditor->setObjectName(QStringLiteral("cbUseExternalEditor"));
    auto *row = new QHBoxLayout;
    edExternalEditor = new QLineEdit(this);
    edExternalEditor->setObjectName(QStringLiteral("edExternalEditor"));
    btnBrowseExternalEditor = new QPushButton(QStringLiteral("..."), this);
    btnBrowseExternalEditor->setObjectName(QStringLiteral("btnBrowseExternalEditor"));
    btnBrowseExternalEditor->setFixedWidth(btnBrowseExternalEditor->sizeHint().height() + 8);
    row->addWidget(edExternalEditor);
    row->addWidget(btnBrowseExternalEditor);
    cbRenderHTML = new QCheckBox(QStringLiteral("Render HTML files"), this);
    cbRenderHTML->setObjectName(QStringLiteral("cbRenderHTML"));
    // Same value as the default in LoadFromFiler; loading replaces it.
    cbRenderHTML->setChecked(true);
    layout->addWidget(Label3);
    layout->addWidget(cbEscapeMinimize);
    layout->addWidget(cbUseExternalEditor);
    layout->addLayout(row);
    layout->addWidget(cbRenderHTML);
    // Also when the user ticks the box: the path must be typable at once.
    connect(cbUseExternalEditor, &QCheckBox::toggled, this, [this] { cbUseExternalEditorClick(); });
    // Page is null until CreateControls sets it after this constructor returns, hence the test at
    // the time of the edit.
    connect(edExternalEditor, &QLineEdit::textEdited, this, [this] {
        if (Page)
            Page->ReportChange();
    });
    connect(btnBrowseExternalEditor, &QPushButton::clicked, this, [this] {
        btnBrowseExternalEditorClick();
    });
    Translate();
    // toggled has not fired yet, as the box starts unticked, so the path field and its button are
    // disabled by this direct call.
    cbUseExternalEditorClick();
}

void TOptionPagesEditorFrame::Translate()
{
    Label3->setText(GetLangText(40281));
    cbEscapeMinimize->setText(GetLangText(40860));
    cbUseExternalEditor->setText(GetLangText(40618));
}

// Makes the path field and browse button usable exactly while the box is ticked. It just reads the
// state and reports nothing, so it can also be called during loading.
void TOptionPagesEditorFrame::cbUseExternalEditorClick()
{
    const bool external = cbUseExternalEditor->isChecked();
    edExternalEditor->setEnabled(external);
    btnBrowseExternalEditor->setEnabled(external);
}

void TOptionPagesEditorFrame::btnBrowseExternalEditorClick()
{
    const QString current = edExternalEditor->text();
    // Starts browsing where the current program lies: "/opt/ed/run" gives "/opt/ed/". An empty
    // field starts in "/usr/bin/". The slash is added because absolutePath returns the folder
    // without one.
    const QString folder = current.isEmpty() ? QStringLiteral("/usr/bin/")
                                             : QFileInfo(current).absolutePath() + u'/';
    // A file the user may not run is refused: F4 could not start it.
    const QString program
        = GlobalViewers().ChooseProgram(window(), GetLangText(40863), GetLangText(40864), folder);
    // No program was chosen, so the present path stays and no change is reported.
    if (program.isEmpty())
        return;
    // setText does not emit textEdited, so the report below is what makes the chosen program count
    // as an edit.
    edExternalEditor->setText(program);
    if (Page)
        Page->ReportChange();
}

TOptionPagesEditor::TOptionPagesEditor(TOptionsPagesMain *owner)
    : TOptionCheckBoxFramePage(owner, false)
{
    setObjectName(QStringLiteral("EditorPage"));
    SetTab(QStringLiteral("Tools"));
    SetOrder(41);
    SetImageName(QStringLiteral("Edit"));
    SetCaptionText(GetLangText(41220));
    SetInfoText(GetLangText(41221));
}

void TOptionPagesEditor::CreateControls()
{
    TOptionCheckBoxFramePage::CreateControls();
    fFrame = new TOptionPagesEditorFrame(ControlPanel());
    // The frame reports path edits through this pointer. Its boxes do not need it, as
    // reportChanges connects them to the page directly.
    fFrame->Page = this;
    reportChanges(fFrame, this);
    SetFrame(fFrame);
}

void TOptionPagesEditor::TranslateFrame()
{
    if (fFrame)
        fFrame->Translate();
}

void TOptionPagesEditor::RefreshTexts()
{
    TOptionCheckBoxFramePage::RefreshTexts();
    SetCaptionText(GetLangText(41220));
    SetInfoText(GetLangText(41221));
    TranslateFrame();
}

void TOptionPagesEditor::LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    if (storeOption != soNormal)
        return;
    TTreeFilerNode *node = filer.GetNodeByName(QStringLiteral("Editor"));
    fFrame->cbEscapeMinimize->setChecked(node->ReadBool(QStringLiteral("EscapeMinimize"), true));
    fFrame->cbUseExternalEditor->setChecked(node->ReadBool(QStringLiteral("UseExternal"), false));
    fFrame->edExternalEditor->setText(node->ReadString(QStringLiteral("EditorPath"), QString()));
    fFrame->cbRenderHTML->setChecked(node->ReadBool(QStringLiteral("RenderHTML"), true));
    // toggled fires just when the state really changes. The direct call brings the path field and
    // button in line with the box whatever it was before.
    fFrame->cbUseExternalEditorClick();
}

// The path is written even while the external editor is switched off, so it is there again when
// the box is ticked later.
void TOptionPagesEditor::SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    if (storeOption != soNormal)
        return;
    TTreeFilerNode *node = filer.GetNodeByName(QStringLiteral("Editor"));
    node->WriteBool(QStringLiteral("EscapeMinimize"), fFrame->cbEscapeMinimize->isChecked());
    node->WriteBool(QStringLiteral("UseExternal"), fFrame->cbUseExternalEditor->isChecked());
    node->WriteString(QStringLiteral("EditorPath"), fFrame->edExternalEditor->text());
    node->WriteBool(QStringLiteral("RenderHTML"), fFrame->cbRenderHTML->isChecked());
}

// ---- favourites

TOptionPagesFavoritesFrame::TOptionPagesFavoritesFrame(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OptionPagesFavoritesFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel(this);
    Label1->setWordWrap(true);
    Panel1 = new QWidget(this);
    auto *panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    Tree = new TZelvoFavoritesFrame(Panel1);
    Tree->SetIsConfigTree(true);
    panelLayout->addWidget(Tree);
    Panel1->setMinimumHeight(260);
    cbFavoriteFullButton = new QCheckBox(this);
    cbFavoriteFullButton->setObjectName(QStringLiteral("cbFavoriteFullButton"));
    // The box is never shown by this frame's code but is still loaded and saved, which carries the
    // stored "FavoriteFullDropDown" value through a save unchanged.
    cbFavoriteFullButton->hide();
    layout->addWidget(Label1);
    layout->addWidget(Panel1);
    layout->addWidget(cbFavoriteFullButton);
    Translate();
}

TOptionPagesFavoritesFrame::~TOptionPagesFavoritesFrame() = default;

void TOptionPagesFavoritesFrame::Translate()
{
    Label1->setText(GetLangText(41352));
    cbFavoriteFullButton->setText(GetLangText(41353));
}

TOptionPagesFavorites::TOptionPagesFavorites(TOptionsPagesMain *owner)
    : TOptionCheckBoxFramePage(owner, true)
{
    setObjectName(QStringLiteral("FavoritesPage"));
    SetTab(QStringLiteral("Tools"));
    SetOrder(40);
    SetImageName(QStringLiteral("Favorite"));
    SetCaptionText(GetLangText(41354));
    SetInfoText(GetLangText(41355));
}

void TOptionPagesFavorites::CreateControls()
{
    TOptionCheckBoxFramePage::CreateControls();
    fFrame = new TOptionPagesFavoritesFrame(ControlPanel());
    // The tree reports through its own signal, so reportChanges is not used here; the hidden box
    // cannot be clicked and needs no connection.
    connect(fFrame->Tree, &TZelvoFavoritesFrame::CheckedChanged, this, [this] { ReportChange(); });
    SetFrame(fFrame);
}

void TOptionPagesFavorites::TranslateFrame()
{
    if (fFrame)
        fFrame->Translate();
}

void TOptionPagesFavorites::RefreshTexts()
{
    TOptionCheckBoxFramePage::RefreshTexts();
    SetCaptionText(GetLangText(41354));
    SetInfoText(GetLangText(41355));
    TranslateFrame();
}

// Unlike the other pages, loading fills the shared GlobalFavoritesSettings() object and not just
// controls. A reset takes the same path with an empty tree, so it reaches that shared object too.
void TOptionPagesFavorites::LoadFromFiler(TTreeFilerNode &filer,
                                          TOptionsPagesStoreOption storeOption)
{
    if (storeOption != soNormal)
        return;
    GlobalFavoritesSettings().ReadSettingsFromFiler(
        *filer.GetNodeByName(QStringLiteral("Favorites")));
    // Must follow the read above, so that the tree is refreshed after the shared settings have
    // taken their new values.
    fFrame->Tree->RefreshTree();
    // This key lies directly in the given tree, not inside the node "Favorites"; SaveToFiler
    // writes it to the same place.
    fFrame->cbFavoriteFullButton->setChecked(
        filer.ReadBool(QStringLiteral("FavoriteFullDropDown"), false));
}

// The favourites are written from the shared settings object, not from the tree widget. An edit in
// the tree must therefore have reached that object before this runs in order to be saved.
void TOptionPagesFavorites::SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    if (storeOption != soNormal)
        return;
    GlobalFavoritesSettings().WriteSettingsToFiler(
        *filer.GetNodeByName(QStringLiteral("Favorites")));
    filer.WriteBool(QStringLiteral("FavoriteFullDropDown"),
                    fFrame->cbFavoriteFullButton->isChecked());
}
