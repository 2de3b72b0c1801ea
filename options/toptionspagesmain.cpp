/*
 * Runs the modal options dialog: tabs on the left, the pages of the chosen tab in a scrolling
 * column on the right, with a search box or wizard buttons around them. fActiveTab drives what is
 * shown: a name selects the pages that belong to that tab, an empty string means search results.
 * Pages are built late, the first time they are needed, and start from the values in
 * ZelvoSettings. Changes gather behind a one-second timer that leads to ApplyNow and the fOnApply
 * callback, and Execute applies what is still waiting once the modal loop has ended. fOnApply must
 * therefore be assigned before Execute is called.
 */
#include "options/toptionspagesmain.h"

#include "foundation/ui/windowhelpers.h"

#include "controls/icons/thiresicon.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taeropanel.h"
#include "controls/tindicator.h"
#include "controls/tsmootswitch.h"
#include "filesystem/tzelvodiskfile.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tzelvosettings.h"
#include "operations/zelvooperationhooks.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvopanels.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

int mainS(int pixels)
{
    return ScaleForDpi(pixels);
}

const QString kSavingText = QStringLiteral("Saving settings");
const QString kSavedText = QStringLiteral("Settings saved...");

} // namespace

// Built on the first call and shared from then on: what one caller sets in the returned object,
// the next caller sees.
TOptionsHooks &OptionsHooks()
{
    static TOptionsHooks hooks;
    return hooks;
}

// ---- TOptionsPagesTabItem

TOptionsPagesTabItem::TOptionsPagesTabItem(QWidget *parent)
    : QWidget(parent)
{
    resize(mainS(240), mainS(48));
    fPicture = new QLabel(this);
    fPicture->setGeometry(mainS(24) - 24, mainS(24) - 24, mainS(48), mainS(48));
    fPicture->setAlignment(Qt::AlignCenter);
    fCaption = new QLabel(this);
    fCaption->setGeometry(mainS(55), mainS(10), mainS(143), mainS(25));
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(mainS(18));
    fCaption->setFont(font);
    QPalette palette = fCaption->palette();
    palette.setColor(QPalette::WindowText, QColor(79, 79, 79));
    fCaption->setPalette(palette);
    setCursor(Qt::PointingHandCursor);
}

// The name is kept even when the library has no icon for it; the picture is then emptied rather
// than left showing the previous icon.
void TOptionsPagesTabItem::SetImageName(const QString &value)
{
    fImageName = value;
    if (THiResIcon *icon = GlobalIconLibrary()->GetIcon(value, ic32))
        fPicture->setPixmap(QPixmap::fromImage(icon->Handle()));
    else
        fPicture->clear();
}

void TOptionsPagesTabItem::SetTabCaptionIdx(int value)
{
    fCaptionIdx = value;
    fCaption->setText(GetLangText(value));
}

QString TOptionsPagesTabItem::Caption() const
{
    return fCaption->text();
}

// Without a positive index there is no language text to fetch again, so the label keeps what it
// shows.
void TOptionsPagesTabItem::RefreshTexts()
{
    if (fCaptionIdx > 0)
        fCaption->setText(GetLangText(fCaptionIdx));
}

// Acts on the press, not the release. The signal carries the tab itself, and tabClicked reads the
// name from it.
void TOptionsPagesTabItem::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT OnTabClick(this);
}

// ---- TOptionsPagesMain

TOptionsPagesMain::TOptionsPagesMain(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("OptionsPagesMain"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setModal(true);
    resize(mainS(965), mainS(662));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(mainS(11));
    setFont(font);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    fPnlBackground = new TAeroPanel(this);
    fPnlBackground->setObjectName(QStringLiteral("pnlBackground"));
    fPnlBackground->SetAeroStyle(asFadeToLight);
    fPnlBackground->SetColor(RGBColor(205, 217, 232));
    fPnlBackground->SetDrawEdges({});
    fPnlBackground->installEventFilter(this);
    outer->addWidget(fPnlBackground);

    fPnlClient = new TAeroPanel(fPnlBackground);
    fPnlClient->setObjectName(QStringLiteral("pnlClient"));
    fPnlClient->SetAeroStyle(asFadeToLight);
    fPnlClient->SetColor(kOptionsPageColor);
    fPnlClient->SetDrawEdges(TDrawEdges::All());
    auto *clientLayout = new QVBoxLayout(fPnlClient);
    clientLayout->setContentsMargins(1, 1, 1, 1);
    fSbClient = new QScrollArea(fPnlClient);
    fSbClient->setObjectName(QStringLiteral("sbClient"));
    fSbClient->setFrameShape(QFrame::NoFrame);
    fSbClient->setWidgetResizable(true);
    fSbClient->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fColumn = new QWidget;
    fColumn->setObjectName(QStringLiteral("PageColumn"));
    fColumn->setAutoFillBackground(true);
    QPalette column = fColumn->palette();
    column.setColor(QPalette::Window, QColor(240, 240, 255));
    fColumn->setPalette(column);
    fColumnLayout = new QVBoxLayout(fColumn);
    fColumnLayout->setContentsMargins(0, 0, 0, 0);
    fColumnLayout->setSpacing(0);
    // The stretch stays the last item of the column. SetActiveTab inserts pages before it, so a
    // few short pages sit at the top instead of spreading over the height.
    fColumnLayout->addStretch(1);
    fSbClient->setWidget(fColumn);
    clientLayout->addWidget(fSbClient);

    // This frame holds the active tab. It is created after fPnlClient and so stacks above it,
    // which lets it cover the client's left border where layoutParts makes the two overlap.
    fPnlTab = new TAeroPanel(fPnlBackground);
    fPnlTab->setObjectName(QStringLiteral("pnlTab"));
    fPnlTab->SetAeroStyle(asNone);
    fPnlTab->SetColor(kOptionsPageColor);
    fPnlTab->SetDrawEdges({deLeft, deTop, deBottom});
    fPnlTab->resize(mainS(245), mainS(52));
    fPnlTab->hide();

    fLabel1 = new QLabel(fPnlBackground);
    fLabel1->setObjectName(QStringLiteral("Label1"));
    fEdit1 = new QLineEdit(fPnlBackground);
    fEdit1->setObjectName(QStringLiteral("Edit1"));
    fEdit1->setClearButtonEnabled(true);
    fLabel2 = new QLabel(fPnlBackground);
    fLabel2->setObjectName(QStringLiteral("Label2"));
    QFont link(QStringLiteral("Segoe UI"));
    link.setPixelSize(mainS(11));
    link.setUnderline(true);
    fLabel2->setFont(link);
    QPalette linkPalette = fLabel2->palette();
    linkPalette.setColor(QPalette::WindowText, Qt::blue);
    fLabel2->setPalette(linkPalette);
    fLabel2->setCursor(Qt::PointingHandCursor);
    fLabel2->installEventFilter(this);

    fLbSaving = new QLabel(fPnlBackground);
    fLbSaving->setObjectName(QStringLiteral("lbSaving"));
    fLbSaving->hide();
    fIndicator1 = new TIndicator(fPnlBackground);
    fIndicator1->setObjectName(QStringLiteral("Indicator1"));
    fIndicator1->SetSpeed(10);
    fIndicator1->hide();

    fPnWizard = new QWidget(fPnlBackground);
    fPnWizard->setObjectName(QStringLiteral("pnWizard"));
    fPnWizard->resize(mainS(305), mainS(30));
    fBtnBack = new QPushButton(QStringLiteral("< &Back"), fPnWizard);
    fBtnBack->setObjectName(QStringLiteral("btnBack"));
    fBtnBack->setGeometry(mainS(77), mainS(2), mainS(75), mainS(25));
    fBtnNext = new QPushButton(QStringLiteral("&Next >"), fPnWizard);
    fBtnNext->setObjectName(QStringLiteral("btnNext"));
    fBtnNext->setGeometry(mainS(153), mainS(2), mainS(75), mainS(25));
    fBtnFinish = new QPushButton(QStringLiteral("Finish"), fPnWizard);
    fBtnFinish->setObjectName(QStringLiteral("btnFinish"));
    fBtnFinish->setGeometry(mainS(228), mainS(2), mainS(75), mainS(25));
    // Push buttons in a QDialog are auto-default unless told otherwise, so pressing Enter in the
    // search box could click a wizard button.
    for (QPushButton *button : {fBtnBack, fBtnNext, fBtnFinish})
        button->setAutoDefault(false);
    connect(fBtnBack, &QPushButton::clicked, this, [this] { WizardStep(-1); });
    connect(fBtnNext, &QPushButton::clicked, this, [this] { WizardStep(1); });
    connect(fBtnFinish, &QPushButton::clicked, this, [this] { WizardStep(0); });
    fPnWizard->hide();

    // Single shot: one run of the timer covers the changes made while it is running, and
    // StartApplyTimer does not restart it.
    fTmApply.setSingleShot(true);
    fTmApply.setInterval(1000);
    connect(&fTmApply, &QTimer::timeout, this, &TOptionsPagesMain::ApplyTimerTick);
    fTmSearch.setSingleShot(true);
    fTmSearch.setInterval(250);
    connect(&fTmSearch, &QTimer::timeout, this, &TOptionsPagesMain::searchTimerFired);
    // Repeats once a second; savedTimerTick counts its ticks in fSavedTag and stops it.
    fTmSaved.setInterval(1000);
    connect(&fTmSaved, &QTimer::timeout, this, &TOptionsPagesMain::savedTimerTick);
    // A running timer is not restarted, so a search starts 250 ms after the first keystroke, not
    // after the last. Typing on does not hold it back, and the text is read when the timer fires.
    connect(fEdit1, &QLineEdit::textChanged, this, [this] {
        if (!fTmSearch.isActive())
            fTmSearch.start();
    });

    // The order of these steps matters. Translate, createTabs (through ArrangeTabs) and
    // createPages use fPages, and SetActiveTab needs both the tabs and the registered pages. On
    // this first run Translate finds no tabs or pages yet; it sets the dialog's own texts.
    fPages = std::make_unique<TOptionsPagesItemList>(fColumn, this);
    Translate();
    createTabs();
    createPages();
    SetActiveTab(QStringLiteral("Visual"));
    layoutParts();
    // Installed last, so the filter does not see application events before the widgets it compares
    // against exist.
    qApp->installEventFilter(this);
}

TOptionsPagesMain::~TOptionsPagesMain()
{
    qApp->removeEventFilter(this);
    // The pages go before the column that holds them.
    fPages.reset();
}

// The rows give both the order of the tabs from top to bottom and the order of the wizard's steps.
// The names are keys: SetActiveTab compares them with GetActiveTab of the pages, so renaming one
// here leaves its pages without a tab. Normal mode shows Update to Tools, wizard mode Introduction
// to Panel, six tabs either way.
void TOptionsPagesMain::createTabs()
{
    const bool flat = GlobalIconLibrary()->Flat();
    const struct
    {
        const char *name;
        QString image;
        int caption;
        TOptionsTabMode mode;
    } table[] = {
        {"Introduction", QStringLiteral("MagicWand"), 41308, otmWizard},
        {"Update", QStringLiteral("Updater"), 41247, otmBoth},
        {"Themes", QStringLiteral("SelectColor"), 41248, otmBoth},
        {"Visual", QStringLiteral("Components"), 41249, otmBoth},
        {"Settings", QStringLiteral("Settings"), 41250, otmBoth},
        {"Panel", flat ? QStringLiteral("Application") : QStringLiteral("Dialog"), 41251, otmBoth},
        {"Tools", QStringLiteral("Gears"), 40005, otmNormal},
    };
    for (const auto &row : table) {
        auto *tab = new TOptionsPagesTabItem(fPnlBackground);
        tab->setObjectName(QStringLiteral("Tab") + QLatin1String(row.name));
        tab->SetImageName(row.image);
        tab->SetTabCaptionIdx(row.caption);
        tab->SetTabName(QLatin1String(row.name));
        tab->SetTabMode(row.mode);
        connect(tab, &TOptionsPagesTabItem::OnTabClick, this, &TOptionsPagesMain::tabClicked);
        fTabs.append(tab);
    }
    ArrangeTabs();
}

// An entry is either a page class, whose new page is added here, or a factory, which adds its
// pages itself. The try lies inside the loop, so an entry that throws costs its own pages and the
// remaining entries still run.
void TOptionsPagesMain::createPages()
{
    for (const TOptionsPages::TEntry &entry : GlobalOptionsPages().Classes()) {
        try {
            if (entry.Page)
                fPages->Add(entry.Page(this));
            else if (entry.Factory)
                entry.Factory(this);
        } catch (const std::exception &error) {
            qWarning() << "an options page could not be created:" << error.what();
        }
    }
    fPages->SortByOrder();
}

// Can run again after a language change: tabs and pages fetch their texts anew. The labels are
// resized to the new texts, and a page that throws is logged without stopping the others.
void TOptionsPagesMain::Translate()
{
    setWindowTitle(GetLangText(40454));
    fLabel1->setText(GetLangText(41242));
    fLabel1->adjustSize();
    fLabel2->setText(GetLangText(41243));
    fLabel2->adjustSize();
    fEdit1->setPlaceholderText(GetLangText(41284));
    for (TOptionsPagesTabItem *tab : std::as_const(fTabs))
        tab->RefreshTexts();
    for (TOptionsPagesCustomItem *page : fPages->Pages()) {
        try {
            page->RefreshTexts();
        } catch (const std::exception &error) {
            qWarning() << "options page texts:" << error.what();
        }
    }
}

// The names come in the order of fTabs, which WizardStep relies on to find the previous and the
// next step.
QStringList TOptionsPagesMain::ShownTabNames() const
{
    QStringList names;
    for (const TOptionsPagesTabItem *tab : fTabs) {
        const TOptionsTabMode mode = tab->TabMode();
        if (mode == otmBoth || (mode == otmNormal && !fWizardMode)
            || (mode == otmWizard && fWizardMode))
            names << tab->TabName();
    }
    return names;
}

TOptionsPagesTabItem *TOptionsPagesMain::TabButton(const QString &name) const
{
    for (TOptionsPagesTabItem *tab : fTabs) {
        if (tab->TabName() == name)
            return tab;
    }
    return nullptr;
}

// Stacks the visible tabs from y 32 in steps of 66 (before scaling), so Update, Themes and Visual
// lie at 32, 98 and 164 in normal mode. A tab of the other mode is hidden and takes no place, so
// it leaves no gap.
void TOptionsPagesMain::ArrangeTabs()
{
    fPages->SortByOrder();
    const QStringList shown = ShownTabNames();
    int top = mainS(32);
    bool active = false;
    for (TOptionsPagesTabItem *tab : std::as_const(fTabs)) {
        if (!shown.contains(tab->TabName())) {
            tab->hide();
            continue;
        }
        if (tab->TabName() == fActiveTab) {
            // The active tab moves into the frame at (1, 1), and the frame goes to x 18. An
            // inactive tab sits directly on the background at x 19 and top + 1. Both give the same
            // place in the dialog, so a tab does not jump when it is chosen.
            tab->setParent(fPnlTab);
            tab->setGeometry(1, 1, fPnlTab->width() - 5, mainS(48));
            fPnlTab->move(mainS(18), top);
            fPnlTab->show();
            active = true;
        } else {
            tab->setParent(fPnlBackground);
            tab->setGeometry(mainS(19), top + 1, fPnlTab->width() - 5, mainS(48));
        }
        // setParent hides a widget when its parent changes, so the tab has to be shown again here.
        tab->show();
        top += mainS(66);
    }
    // No visible tab is active during a search, when fActiveTab is empty; the frame would
    // otherwise stay behind around nothing.
    if (!active)
        fPnlTab->hide();
}

// In wizard mode the tabs merely show progress. Moving through WizardStep keeps the Back and Next
// buttons in line with the position.
void TOptionsPagesMain::tabClicked(TOptionsPagesTabItem *tab)
{
    if (fWizardMode)
        return;
    SetActiveTab(tab->TabName());
}

// A page is loaded from the settings directly after it is built, so its controls hold the current
// values before anybody shows or saves it. If building throws, the error is logged and the load is
// skipped.
void TOptionsPagesMain::EnsureBuilt(TOptionsPagesCustomItem *page)
{
    if (page->ControlsCreated())
        return;
    try {
        page->BuildControls();
    } catch (const std::exception &error) {
        qWarning() << "options page" << page->metaObject()->className()
                   << "was not built:" << error.what();
        return;
    }
    page->LoadPage(ZelvoSettings(), soNormal);
}

// Replaces the contents of the column. Choosing the current tab again does nothing, but an empty
// value runs through each time, because the search text may have changed since the last call.
void TOptionsPagesMain::SetActiveTab(const QString &value)
{
    if (value == fActiveTab && !value.isEmpty())
        return;
    fActiveTab = value;
    // Pages are taken out of the layout as well as hidden, so that the column afterwards holds
    // just the new selection, in the order in which it is inserted.
    for (TOptionsPagesCustomItem *page : fPages->Pages()) {
        page->hide();
        fColumnLayout->removeWidget(page);
    }
    const QString search = fEdit1->text().toLower();
    QList<TOptionsPagesCustomItem *> placed;
    if (!value.isEmpty()) {
        for (TOptionsPagesCustomItem *page : fPages->Pages()) {
            if (page->GetActiveTab(fWizardMode) == value) {
                EnsureBuilt(page);
                placed << page;
            }
        }
    } else {
        if (!search.isEmpty()) {
            // Both sides are lower-cased and compared as a substring. The match is made before the
            // page is built, so on a first search it sees the text an unbuilt page returns.
            for (TOptionsPagesCustomItem *page : fPages->Pages()) {
                if (page->SearchText().toLower().contains(search)) {
                    EnsureBuilt(page);
                    placed << page;
                }
            }
        }
        // A search looks at every page: later searches match against built pages.
        for (TOptionsPagesCustomItem *page : fPages->Pages())
            EnsureBuilt(page);
    }
    int index = 0;
    for (TOptionsPagesCustomItem *page : std::as_const(placed))
        fColumnLayout->insertWidget(index++, page);
    // Shown in a second pass, after the layout holds the complete selection.
    for (TOptionsPagesCustomItem *page : std::as_const(placed))
        page->show();
    fSbClient->verticalScrollBar()->setValue(0);
    ArrangeTabs();
    // Sent last, so a receiver that asks for ShownPages gets the finished result, even when
    // nothing matched.
    if (value.isEmpty()) {
        ++fSearchCount;
        Q_EMIT Searched();
    }
}

// Reads the layout rather than a separate list. The stretch item has no widget, so the cast gives
// null and it is skipped.
QList<TOptionsPagesCustomItem *> TOptionsPagesMain::ShownPages() const
{
    QList<TOptionsPagesCustomItem *> pages;
    for (int i = 0; i < fColumnLayout->count(); ++i) {
        if (auto *page
            = qobject_cast<TOptionsPagesCustomItem *>(fColumnLayout->itemAt(i)->widget()))
            pages << page;
    }
    return pages;
}

// Clearing the search text leads to Visual, not back to the tab that was active before the search.
void TOptionsPagesMain::searchTimerFired()
{
    fTmSearch.stop();
    if (!fEdit1->text().isEmpty())
        SetActiveTab(QString());
    else
        SetActiveTab(QStringLiteral("Visual"));
}

// fWizardMode is set first because GetActiveTab and ShownTabNames depend on it. Entering the
// wizard starts at its first step, with Back disabled. ArrangeTabs is called here as well, since
// SetActiveTab is not reached when the wizard is switched off and returns early when the tab is
// already active.
void TOptionsPagesMain::SetWizardMode(bool value)
{
    fWizardMode = value;
    fLabel1->setVisible(!value);
    fEdit1->setVisible(!value);
    fLabel2->setVisible(!value);
    fPnWizard->setVisible(value);
    fPnlTab->SetDrawEdges(value ? TDrawEdges::All() : TDrawEdges{deLeft, deTop, deBottom});
    if (value) {
        SetActiveTab(QStringLiteral("Introduction"));
        fBtnBack->setEnabled(false);
        fBtnNext->setEnabled(ShownTabNames().size() > 1);
    }
    ArrangeTabs();
    layoutParts();
}

// Step -1 goes back, 1 goes on, 0 finishes and closes the dialog.
void TOptionsPagesMain::WizardStep(int step)
{
    if (step == 0) {
        accept();
        return;
    }
    const QStringList names = ShownTabNames();
    if (names.isEmpty())
        return;
    // An active tab outside the list gives index -1, which the clamp turns into the first step in
    // either direction. With six names, Next on the last one gives 5 + 1 = 6, which is clamped to
    // 5, so the page stays and Next is disabled.
    int position = int(names.indexOf(fActiveTab)) + step;
    position = std::clamp(position, 0, int(names.size()) - 1);
    SetActiveTab(names.at(position));
    fBtnNext->setEnabled(position < names.size() - 1);
    fBtnBack->setEnabled(position > 0);
}

// ---- applying

void TOptionsPagesMain::SavePage(TOptionsPagesCustomItem *page)
{
    try {
        page->SaveToFiler(ZelvoSettings(), soNormal);
    } catch (const std::exception &error) {
        qWarning() << "options page" << page->metaObject()->className()
                   << "did not save:" << error.what();
    }
}

// Not restarted while it runs: a steady stream of changes is still applied a second after the
// first of them, not put off until the user pauses.
void TOptionsPagesMain::StartApplyTimer()
{
    if (!fTmApply.isActive())
        fTmApply.start();
}

// Shows the saving sign without applying anything. fSavedOk is false here, so unless an apply
// follows, the first tick of fTmSaved hides the sign again and no saved text appears.
void TOptionsPagesMain::ShowSaving()
{
    fLbSaving->setText(kSavingText);
    fLbSaving->adjustSize();
    // The label is aligned by its right edge, so it must have its new width before layoutParts
    // places it.
    layoutParts();
    fLbSaving->show();
    fIndicator1->show();
    fIndicator1->SetActive(true);
    fSavedOk = false;
    fSavedTag = 0;
    fTmSaved.start();
}

void TOptionsPagesMain::ApplyTimerTick()
{
    fTmApply.stop();
    // The apply that follows covers the changes that were waiting for the dialog to close, so
    // Execute need not apply them again.
    fApplyOnClose = false;
    fLbSaving->setText(kSavingText);
    fLbSaving->adjustSize();
    layoutParts();
    fLbSaving->show();
    fIndicator1->show();
    fIndicator1->SetActive(true);
    // The label paints before the main window re-reads everything.
    fApplyQueued = true;
    // The zero timer lets the event loop run first. The flag is tested again because Execute may
    // have applied meanwhile and cleared it; that keeps one change from being applied twice.
    QTimer::singleShot(0, this, [this] {
        if (fApplyQueued)
            ApplyNow();
    });
}

// Runs the callback and reports its result through Applied. Without a callback it counts as a
// success. On failure the sign disappears at once, with no saved text.
bool TOptionsPagesMain::ApplyNow()
{
    fApplyQueued = false;
    bool ok = true;
    if (fOnApply)
        ok = fOnApply();
    fSavedOk = ok;
    Q_EMIT Applied(ok);
    if (ok) {
        // Starts the count at 1, so the next tick shows the saved text and the one after it hides
        // the label.
        fSavedTag = 1;
        fTmSaved.start();
    } else {
        fTmSaved.stop();
        fIndicator1->SetActive(false);
        fIndicator1->hide();
        fLbSaving->hide();
    }
    return ok;
}

// After a successful ApplyNow the tag goes from 1 to 2, which swaps the indicator for the saved
// text, then to 3, which hides the text and stops the timer: the text stays about a second. After
// ShowSaving the tag starts at 0 and fSavedOk is false, so the first tick hides both parts and the
// third stops the timer.
void TOptionsPagesMain::savedTimerTick()
{
    ++fSavedTag;
    if (fSavedTag > 0) {
        fIndicator1->SetActive(false);
        fIndicator1->hide();
        if (fSavedOk) {
            fLbSaving->setText(kSavedText);
            fLbSaving->adjustSize();
            layoutParts();
        } else {
            fLbSaving->hide();
        }
    }
    if (fSavedTag > 2) {
        fLbSaving->hide();
        fTmSaved.stop();
    }
}

void TOptionsPagesMain::ApplyConfiguration()
{
    if (fOnApplyConfiguration)
        fOnApplyConfiguration();
}

// Carries the values of the pages to or from a node. Unbuilt pages are built first, which also
// loads them from the settings, so a page the user has not opened still saves its current values.
// When loading, the node's values come on top of those.
void TOptionsPagesMain::TransferPages(TTreeFilerNode &node,
                                      bool load,
                                      TOptionsPagesStoreOption storeOption)
{
    for (TOptionsPagesCustomItem *page : fPages->Pages()) {
        EnsureBuilt(page);
        if (load) {
            page->LoadPage(node, storeOption);
        } else {
            try {
                page->SaveToFiler(node, storeOption);
            } catch (const std::exception &error) {
                qWarning() << "options page" << page->metaObject()->className()
                           << "did not save:" << error.what();
            }
        }
    }
}

// Values set during a load do not report a change, so the pages are saved and the timer started
// explicitly. Saving is a second pass over the pages: while TransferPages builds and loads them,
// none has yet written the new values into the settings. SavePage uses soNormal, whatever option
// the node was read with.
void TOptionsPagesMain::LoadConfigurationNode(TTreeFilerNode &node,
                                              TOptionsPagesStoreOption storeOption)
{
    TransferPages(node, true, storeOption);
    for (TOptionsPagesCustomItem *page : fPages->Pages())
        SavePage(page);
    StartApplyTimer();
}

bool TOptionsPagesMain::LoadConfiguration(const QString &fileName,
                                          TOptionsPagesStoreOption storeOption)
{
    TTreeFilerNode tree;
    // A file that does not parse changes nothing; a missing one is an empty tree (defaults).
    if (QFileInfo::exists(fileName) && !tree.LoadFromXML(fileName))
        return false;
    LoadConfigurationNode(tree, storeOption);
    return true;
}

// The tree starts empty and holds what the pages write for this option. The result is that of
// writing the file; a page that failed to save is logged but does not make it false.
bool TOptionsPagesMain::SaveConfiguration(const QString &fileName,
                                          TOptionsPagesStoreOption storeOption)
{
    TTreeFilerNode tree;
    TransferPages(tree, false, storeOption);
    return tree.SaveToXML(fileName);
}

// ---- running

bool TOptionsPagesMain::Execute()
{
    fPages->SortByOrder();
    if (!fOnApply)
        throw std::logic_error("OnApply not assigned");
    QWidget *owner = parentWidget();
    QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // Centres the dialog on the usable area of the owner's screen, or the primary screen
        // without an owner. An area of 1920 x 1040 at the origin has its centre at (959, 519); for
        // a dialog of 965 x 662 that gives 959 - 482 = 477 and 519 - 331 = 188.
        SetGeometryOnScreen(this, QRect(area.center() - QPoint(width() / 2, height() / 2), size()));
    }
    exec();
    // The owner takes the keyboard back, whatever the window manager does.
    if (owner)
        owner->activateWindow();
    // A change still waiting for its apply is applied now, once.
    const bool pending = fTmApply.isActive() || fApplyQueued || fApplyOnClose;
    // The timer and the flags are cleared before applying, so a zero timer still queued by
    // ApplyTimerTick finds nothing to do.
    fTmApply.stop();
    fApplyQueued = false;
    fApplyOnClose = false;
    if (pending)
        ApplyNow();
    if (fAfterClose) {
        // Moved out and reset before it runs, so the action can register a new one without losing
        // it afterwards. It runs after the pending apply and outside the modal loop.
        const std::function<void()> action = std::move(fAfterClose);
        fAfterClose = nullptr;
        action();
    }
    return true;
}

// The action is stored before accept ends the loop; Execute runs it.
void TOptionsPagesMain::CloseThenRun(std::function<void()> action)
{
    fAfterClose = std::move(action);
    accept();
}

// Offers the theme whose file GetThemeFileName names, without opening the dialog. A file that does
// not exist must end it here, because LoadConfiguration takes a missing file as an empty tree and
// would load defaults into the pages.
void TOptionsPagesMain::ExecuteThemeUpdate()
{
    const QString fileName = GetThemeFileName();
    const QString themeName = QFileInfo(fileName).completeBaseName();
    QString current = ZelvoSettings().ReadString(QStringLiteral("Theme"), QString());
    if (current == themeName || !QFileInfo::exists(fileName))
        return;
    if (current.isEmpty())
        current = QStringLiteral("Unknown");
    const QString question
        = QStringLiteral("You are currently running the \"%1\" theme. We have redesigned Zelvo for "
                         "Windows 11 using a new theme. This theme is downwards compatible with "
                         "older Windows versions. Would you like to load the Windows 11 theme now? "
                         "(Your custom settings remain intact)")
              .arg(current);
    // A refusal is not recorded, so the theme is offered again on the next call.
    if (MessageDlgViaHook(question, TMsgDlgType::mtConfirmation, {mbYes, mbNo}, 0) != mrYes)
        return;
    if (!LoadConfiguration(fileName, soTheme))
        return;
    // Written after a successful load, so a theme file that does not parse leaves the old name in
    // place.
    ZelvoSettings().WriteString(QStringLiteral("Theme"), themeName);
    // LoadConfiguration started the timer; it is stopped because the theme is applied right away
    // and would otherwise be applied a second time.
    fTmApply.stop();
    ApplyNow();
}

// ---- input and layout

void TOptionsPagesMain::ScrollIntoView(QWidget *page)
{
    fSbClient->ensureWidgetVisible(page, 0, 0);
}

void TOptionsPagesMain::showSettingsFolder()
{
    TZelvoPanel *panel = GlobalPanels()->ActivePanel();
    if (!panel)
        return;
    const std::unique_ptr<TZelvoDiskFile> folder = DiskFileFromPath(GetSettingsFolder());
    panel->SetFolderItem(folder.get());
}

void TOptionsPagesMain::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    fLbSaving->hide();
    fIndicator1->hide();
    layoutParts();
}

void TOptionsPagesMain::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layoutParts();
}

// Places the parts by hand. For a background of 965 x 662 without scaling, the client starts at x
// 18 + 245 - 1 = 262 and y 32, and measures 683 x 610. The one pixel of overlap lets the tab
// frame, which has no right edge in normal mode, run into the page area. Wizard mode leaves a gap
// of 10 and a taller strip at the bottom for its buttons.
void TOptionsPagesMain::layoutParts()
{
    const int w = fPnlBackground->width() > 0 ? fPnlBackground->width() : width();
    const int h = fPnlBackground->height() > 0 ? fPnlBackground->height() : height();
    const int left = fPnlTab->x() + fPnlTab->width() - 1 + (fWizardMode ? mainS(10) : 0);
    // The frame gets its x from ArrangeTabs; the maximum keeps the client clear of the tabs while
    // the frame has not been moved yet.
    const int clientLeft = std::max(left, mainS(18) + fPnlTab->width() - 1);
    const int bottom = h - (fWizardMode ? mainS(40) : mainS(20));
    // A very small window would give negative sizes; they are held at 0.
    fPnlClient->setGeometry(clientLeft,
                            mainS(32),
                            std::max(0, w - mainS(20) - clientLeft),
                            std::max(0, bottom - mainS(32)));
    fPnWizard->move(w - mainS(15) - fPnWizard->width(), h - mainS(5) - fPnWizard->height());
    fLabel1->move(mainS(7), h - mainS(61));
    fEdit1->setGeometry(mainS(7), h - mainS(46), mainS(193), fEdit1->sizeHint().height());
    fLabel2->move(mainS(7), h - mainS(22));
    const int clientRight = fPnlClient->geometry().right() + 1;
    fLbSaving->move(clientRight - mainS(10) - fLbSaving->width(), mainS(8));
    fIndicator1->move(fLbSaving->x() - mainS(24), mainS(8));
}

bool TOptionsPagesMain::popupOpen() const
{
    return QApplication::activePopupWidget() != nullptr;
}

// Lets the user start a search by typing while a button or switch has the focus. The character is
// added to the search box, whose textChanged starts the search. It returns false on each path, so
// the key still reaches its receiver.
bool TOptionsPagesMain::handleTypedKey(QObject *watched, QKeyEvent *event)
{
    if (fWizardMode || !isActiveWindow())
        return false;
    QWidget *focus = QApplication::focusWidget();
    // The application filter sees the same key again when it passes from a widget to its parents.
    // Accepting it just at the focus widget, or at the dialog when nothing has the focus, adds the
    // character once.
    if (focus ? watched != focus : watched != this)
        return false;
    if (focus && (focus == fEdit1 || focus->window() != this))
        return false;
    // Other controls, such as combo boxes and spin boxes, may use typed characters themselves and
    // keep them.
    if (focus && !qobject_cast<QAbstractButton *>(focus) && !qobject_cast<TSmootSwitch *>(focus))
        return false;
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Shift is allowed, so capitals work. Space is left out because it presses the focused button
    // or switch.
    const QString text = event->text();
    if (text.isEmpty() || !text.at(0).isPrint() || text.at(0).isSpace())
        return false;
    fEdit1->setFocus(Qt::OtherFocusReason);
    fEdit1->setText(fEdit1->text() + text);
    fEdit1->setCursorPosition(int(fEdit1->text().size()));
    return false;
}

// Makes the wheel scroll the page column from anywhere in the dialog. Returns true when it has
// used the event. An open popup, such as a combo box list, keeps the wheel for itself.
bool TOptionsPagesMain::handleWheel(QObject *watched, QWheelEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this || popupOpen())
        return false;
    bool valueControl = false;
    // The event may arrive at an inner part, such as the line edit of a spin box, so the parents
    // are searched too. Over such a control the wheel must scroll the page instead of changing the
    // value unnoticed.
    for (QWidget *w = widget; w && w != this; w = w->parentWidget()) {
        if (qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w)) {
            valueControl = true;
            break;
        }
    }
    const bool inColumn = fSbClient->isAncestorOf(widget);
    // Over the rest of the column the scroll area handles the wheel by itself.
    if (!valueControl && inColumn)
        return false;
    QScrollBar *bar = fSbClient->verticalScrollBar();
    // A positive delta turns away from the user and scrolls up: at 300, a delta of 120 gives 180,
    // and -120 gives 420 if the range reaches that far.
    bar->setValue(std::clamp(bar->value() - event->angleDelta().y(), 0, bar->maximum()));
    return true;
}

// Being installed on the application, it also sees events of other windows, so each case checks
// its receiver. Returning true keeps the event from the widget; the result for keys is ignored on
// purpose, so they travel on.
bool TOptionsPagesMain::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        handleTypedKey(watched, static_cast<QKeyEvent *>(event));
        break;
    case QEvent::Wheel:
        if (handleWheel(watched, static_cast<QWheelEvent *>(event)))
            return true;
        break;
    case QEvent::MouseButtonPress:
        // The empty background serves as a handle for moving the window. The move needs the native
        // window, so a press before that exists is passed on.
        if (watched == fPnlBackground
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && windowHandle()) {
            windowHandle()->startSystemMove();
            return true;
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (watched == fPnlBackground) {
            // The exclusive or flips the maximised bit alone: a double click maximises, the next
            // one restores, and other state bits stay.
            setWindowState(windowState() ^ Qt::WindowMaximized);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (watched == fLabel2 && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            showSettingsFolder();
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}
