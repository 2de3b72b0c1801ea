/*
 * Implements the option pages for the panels' tabs, the tab and window style, the selection tools,
 * the path view and the icon pack. Two bases do the shared work: one stacks check boxes under a
 * switch, the other keeps a list and a button at the right end of the page header. CreateControls
 * has to run before settings are loaded or saved, because those steps use the controls without
 * testing them. LoadFromFiler fills the controls from a settings node, a user's action ends in
 * Changed, and SaveToFiler writes the controls back under the same keys. The store option decides
 * which keys take part, so each load and save pair has to test it alike.
 */
#include "options/toptionvisualpages.h"

#include "controls/aeropaint.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "foundation/browserlauncher.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"
#include "options/toptionpagecontrols.h"
#include "options/toptionspagesmain.h"
#include "panel/tzelvotabstyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using namespace OptionPageControls;

// Every mode but the ones not given.
bool storesIn(TOptionsPagesStoreOption option, TOptionsPagesStoreOptions options)
{
    return options.contains(option);
}

// For settings that belong to the look of the program: they travel with a theme as well as with
// the normal settings. Keys tested against soNormal alone stay out of a theme.
const TOptionsPagesStoreOptions kNormalTheme{soNormal, soTheme};

} // namespace

// ---- tab pages

TOptionPageCheckBoxes::TOptionPageCheckBoxes(TOptionsPagesMain *owner)
    : TOptionsPagesItem(owner)
{
    SetTab(QStringLiteral("Visual|x"));
    SetImageName(QStringLiteral("Tabs"));
}

// Expects ControlPanel and ControlLayout to be usable, which is why the CreateControls overrides
// call their base first. The box starts hidden and appears when ButtonClicked(1) finds
// OptionsState true.
QCheckBox *TOptionPageCheckBoxes::AddBox(const QString &name, const QString &text)
{
    auto *box = new QCheckBox(text, ControlPanel());
    box->setObjectName(name);
    box->setFixedSize(S(400), S(18));
    box->hide();
    ControlLayout()->addWidget(box);
    // Qt does not emit clicked for setChecked, so LoadFromFiler can fill the boxes without
    // reporting a change. A switch to toggled would lose that and leave the focus test as the sole
    // guard.
    connect(box, &QCheckBox::clicked, this, [this, box] {
        // Only the user's hand: boxes set by the program report nothing.
        if (box->hasFocus())
            Changed();
    });
    // ButtonClicked and GetSearchText work from this list, so a box made without AddBox would
    // neither fold with the others nor be found by its caption.
    fBoxes << box;
    return box;
}

// Button 0 reports a changed setting. Button 1 reports nothing, since it merely folds the boxes in
// or out to match OptionsState; other numbers are ignored.
void TOptionPageCheckBoxes::ButtonClicked(int button)
{
    if (button == 0) {
        Changed();
    } else if (button == 1) {
        for (QCheckBox *box : std::as_const(fBoxes))
            box->setVisible(OptionsState());
    }
}

// Adds the captions to the base text with nothing between them. Until CreateControls has filled
// fBoxes, the base text is the whole result.
QString TOptionPageCheckBoxes::GetSearchText()
{
    QString text = TOptionsPagesItem::GetSearchText();
    for (const QCheckBox *box : std::as_const(fBoxes))
        text += box->text();
    return text;
}

TOptionPageStateTabs::TOptionPageStateTabs(TOptionsPagesMain *owner)
    : TOptionPageCheckBoxes(owner)
{
    setObjectName(QStringLiteral("StateTabsPage"));
    SetOrder(160);
    SetCaptionText(GetLangText(43862));
    SetInfoText(GetLangText(40896));
}

void TOptionPageStateTabs::CreateControls()
{
    TOptionPageCheckBoxes::CreateControls();
    cbPinPanelStates = AddBox(QStringLiteral("cbPinPanelStates"), GetLangText(40897));
    // This caption is a fixed text without a language number, so RefreshTexts has nothing to renew
    // for it.
    cbKeepOriginalPath
        = AddBox(QStringLiteral("cbKeepOriginalPath"), QStringLiteral("Keep original paths"));
}

void TOptionPageStateTabs::RefreshTexts()
{
    TOptionPageCheckBoxes::RefreshTexts();
    SetCaptionText(GetLangText(43862));
    SetInfoText(GetLangText(40896));
    // The texts can be refreshed before the controls exist; the caption and info text above do not
    // depend on them, the box does.
    if (cbPinPanelStates)
        cbPinPanelStates->setText(GetLangText(40897));
}

// The on/off state is read in every mode, the two boxes in soNormal alone; in another mode they
// keep what they showed. PanelState and PinPanelStates lie directly in the given node, while
// KeepOriginalPath lies in its panels node.
void TOptionPageStateTabs::LoadFromFiler(TTreeFilerNode &filer,
                                         TOptionsPagesStoreOption storeOption)
{
    SetSettingEnabled(filer.ReadBool(QStringLiteral("PanelState"), true));
    if (storeOption != soNormal)
        return;
    cbPinPanelStates->setChecked(filer.ReadBool(QStringLiteral("PinPanelStates"), true));
    cbKeepOriginalPath->setChecked(
        PanelsNode(filer)->ReadBool(QStringLiteral("KeepOriginalPath"), false));
}

// Mirrors LoadFromFiler key by key, including the node each key lies in. A key moved here but not
// there would be written and never read back.
void TOptionPageStateTabs::SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    filer.WriteBool(QStringLiteral("PanelState"), SettingEnabled());
    if (storeOption != soNormal)
        return;
    filer.WriteBool(QStringLiteral("PinPanelStates"), cbPinPanelStates->isChecked());
    PanelsNode(filer)->WriteBool(QStringLiteral("KeepOriginalPath"),
                                 cbKeepOriginalPath->isChecked());
}

TOptionPageFolderTabs::TOptionPageFolderTabs(TOptionsPagesMain *owner)
    : TOptionPageCheckBoxes(owner)
{
    setObjectName(QStringLiteral("FolderTabsPage"));
    SetCaptionText(GetLangText(41234));
    SetInfoText(GetLangText(40894));
}

void TOptionPageFolderTabs::CreateControls()
{
    TOptionPageCheckBoxes::CreateControls();
    cbLimitFolderTabs = AddBox(QStringLiteral("cbLimitFolderTabs"), GetLangText(40861));
    cbFolderTabPerGroup = AddBox(QStringLiteral("cbFolderTabPerGroup"), GetLangText(40935));
}

void TOptionPageFolderTabs::RefreshTexts()
{
    TOptionPageCheckBoxes::RefreshTexts();
    SetCaptionText(GetLangText(41234));
    SetInfoText(GetLangText(40894));
    // One test stands for both boxes because CreateControls makes them together. A box added
    // elsewhere would need a test of its own.
    if (cbLimitFolderTabs) {
        cbLimitFolderTabs->setText(GetLangText(40861));
        cbFolderTabPerGroup->setText(GetLangText(40935));
    }
}

// Unlike the state page, this one keeps its on/off value in the panels node too. It is read in
// every mode; the limit and group boxes follow in soNormal alone.
void TOptionPageFolderTabs::LoadFromFiler(TTreeFilerNode &filer,
                                          TOptionsPagesStoreOption storeOption)
{
    TTreeFilerNode *node = PanelsNode(filer);
    SetSettingEnabled(node->ReadBool(QStringLiteral("ShowFolderTabs"), false));
    if (storeOption != soNormal)
        return;
    cbLimitFolderTabs->setChecked(node->ReadBool(QStringLiteral("LimitFolderTabs"), false));
    cbFolderTabPerGroup->setChecked(node->ReadBool(QStringLiteral("FolderTabPerGroup"), false));
}

void TOptionPageFolderTabs::SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    TTreeFilerNode *node = PanelsNode(filer);
    node->WriteBool(QStringLiteral("ShowFolderTabs"), SettingEnabled());
    if (storeOption != soNormal)
        return;
    node->WriteBool(QStringLiteral("LimitFolderTabs"), cbLimitFolderTabs->isChecked());
    node->WriteBool(QStringLiteral("FolderTabPerGroup"), cbFolderTabPerGroup->isChecked());
}

TOptionPageProjectTabs::TOptionPageProjectTabs(TOptionsPagesMain *owner)
    : TOptionPageCheckBoxes(owner)
{
    setObjectName(QStringLiteral("ProjectTabsPage"));
    SetCaptionText(GetLangText(41235));
    SetInfoText(GetLangText(40893));
}

void TOptionPageProjectTabs::CreateControls()
{
    TOptionPageCheckBoxes::CreateControls();
    cbShowProjectPanel = AddBox(QStringLiteral("cbShowProjectPanel"), GetLangText(40811));
    cbTabChangePageColor = AddBox(QStringLiteral("cbTabChangePageColor"), GetLangText(40459));
    cbActivatePanelOnTab = AddBox(QStringLiteral("cbActivatePanelOnTab"), GetLangText(41182));
}

void TOptionPageProjectTabs::RefreshTexts()
{
    TOptionPageCheckBoxes::RefreshTexts();
    SetCaptionText(GetLangText(41235));
    SetInfoText(GetLangText(40893));
    if (cbShowProjectPanel) {
        cbShowProjectPanel->setText(GetLangText(40811));
        cbTabChangePageColor->setText(GetLangText(40459));
        cbActivatePanelOnTab->setText(GetLangText(41182));
    }
}

// The keys fall into three tiers: ShowProjectTabs and ShowProjectPanel in every mode,
// TabChangePageColor in normal and theme, ActivatePanelOnTab in normal alone. With soTheme the
// first three are read and cbActivatePanelOnTab keeps its state. Since cbShowProjectPanel is used
// in every mode, the controls must be built even for a load that is not soNormal.
void TOptionPageProjectTabs::LoadFromFiler(TTreeFilerNode &filer,
                                           TOptionsPagesStoreOption storeOption)
{
    TTreeFilerNode *node = PanelsNode(filer);
    SetSettingEnabled(node->ReadBool(QStringLiteral("ShowProjectTabs"), true));
    cbShowProjectPanel->setChecked(node->ReadBool(QStringLiteral("ShowProjectPanel"), true));
    if (storesIn(storeOption, kNormalTheme))
        cbTabChangePageColor->setChecked(
            node->ReadBool(QStringLiteral("TabChangePageColor"), true));
    if (storeOption == soNormal)
        cbActivatePanelOnTab->setChecked(
            node->ReadBool(QStringLiteral("ActivatePanelOnTab"), false));
}

// Uses the same three tiers as LoadFromFiler, so a theme receives the page colour choice but not
// ActivatePanelOnTab.
void TOptionPageProjectTabs::SaveToFiler(TTreeFilerNode &filer,
                                         TOptionsPagesStoreOption storeOption)
{
    TTreeFilerNode *node = PanelsNode(filer);
    node->WriteBool(QStringLiteral("ShowProjectTabs"), SettingEnabled());
    node->WriteBool(QStringLiteral("ShowProjectPanel"), cbShowProjectPanel->isChecked());
    if (storesIn(storeOption, kNormalTheme))
        node->WriteBool(QStringLiteral("TabChangePageColor"), cbTabChangePageColor->isChecked());
    if (storeOption == soNormal)
        node->WriteBool(QStringLiteral("ActivatePanelOnTab"), cbActivatePanelOnTab->isChecked());
}

// ---- single-choice pages

TOptionPagesHeaderChoice::TOptionPagesHeaderChoice(TOptionsPagesMain *owner)
    : TOptionsPagesImageItem(owner)
{}

// The x of 0 is provisional: placeControls moves the list to its place at once. The object name is
// a default that a page may replace, as the selection tools page does.
QComboBox *TOptionPagesHeaderChoice::AddList()
{
    fList = new QComboBox(HeaderPanel());
    fList->setObjectName(QStringLiteral("cbStyle"));
    fList->setGeometry(0, S(35), S(180), S(21));
    placeControls();
    return fList;
}

// When a list was added before, the placeControls call here shifts it left to make room for the
// button.
QPushButton *TOptionPagesHeaderChoice::AddButton(const QString &name, const QString &text)
{
    fButton = new QPushButton(text, HeaderPanel());
    fButton->setObjectName(name);
    fButton->setGeometry(0, S(35), S(85), S(22));
    placeControls();
    return fButton;
}

// Works from the right edge inwards, and either control may be absent. At scale 1 and a width of
// 600 the edge is 584, the 85 wide button goes to x 499, the edge becomes 483 and the 180 wide
// list goes to x 303. Without a button the list would go to x 404. The info label is laid out
// last, once both controls have their final positions.
void TOptionPagesHeaderChoice::placeControls()
{
    int right = width() - S(16);
    if (fButton) {
        fButton->move(right - fButton->width(), fButton->y());
        right = fButton->x() - S(16);
    }
    if (fList)
        fList->move(right - fList->width(), fList->y());
    LayoutInfoLabel();
}

// The positions are counted from the right edge, so they have to be worked out again whenever the
// width changes. This may happen before any control exists, which the tests in placeControls allow
// for.
void TOptionPagesHeaderChoice::resizeEvent(QResizeEvent *event)
{
    placeControls();
    TOptionsPagesImageItem::resizeEvent(event);
}

TOptionPagesTabStyle::TOptionPagesTabStyle(TOptionsPagesMain *owner)
    : TOptionPagesHeaderChoice(owner)
{
    setObjectName(QStringLiteral("TabStylePage"));
    SetTab(QStringLiteral("Visual"));
    SetOrder(170);
    SetImageName(QStringLiteral("tabPaint"));
    SetCaptionText(GetLangText(43863));
    SetInfoText(GetLangText(43864));
}

void TOptionPagesTabStyle::CreateControls()
{
    TOptionPagesHeaderChoice::CreateControls();
    AddList();
    AddButton(QStringLiteral("btnApply"), GetLangText(43865));
    TZelvoTabStyleList *styles = GlobalTabStyleList();
    fList->addItems(styles->Names());
    // findText answers -1 for a name that is not in the list, and the list then shows no
    // selection.
    fList->setCurrentIndex(fList->findText(styles->ActiveStyle(), Qt::MatchExactly));
    // Picking an entry has no effect by itself; the button makes the style active and then reports
    // the change, so the new style is in force when Changed runs.
    connect(fButton, &QPushButton::clicked, this, [this] {
        if (IsLoading())
            return;
        GlobalTabStyleList()->SetActiveStyle(fList->currentText());
        Changed();
    });
}

void TOptionPagesTabStyle::RefreshTexts()
{
    TOptionPagesHeaderChoice::RefreshTexts();
    SetCaptionText(GetLangText(43863));
    SetInfoText(GetLangText(43864));
    if (fButton)
        fButton->setText(GetLangText(43865));
}

// Selects the entry but does not make the style active; that is left to the button. Without a
// stored name the active style is the default, and in modes other than normal and theme the list
// stays as it is.
void TOptionPagesTabStyle::LoadFromFiler(TTreeFilerNode &filer,
                                         TOptionsPagesStoreOption storeOption)
{
    if (!storesIn(storeOption, kNormalTheme))
        return;
    const QString name
        = filer.ReadString(QStringLiteral("TabStyle"), GlobalTabStyleList()->ActiveStyle());
    fList->setCurrentIndex(fList->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TOptionPagesTabStyle::SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    if (storesIn(storeOption, kNormalTheme))
        filer.WriteString(QStringLiteral("TabStyle"), fList->currentText());
}

TOptionPagesSelectionTools::TOptionPagesSelectionTools(TOptionsPagesMain *owner)
    : TOptionPagesHeaderChoice(owner)
{
    setObjectName(QStringLiteral("SelectionToolsPage"));
    SetTab(QStringLiteral("Panel"));
    SetOrder(310);
    SetImageName(QStringLiteral("Gears"));
    SetCaptionText(GetLangText(41260));
    SetInfoText(GetLangText(40619));
}

// The position in this list is the number stored as ShowPanelTools. Reordering the entries would
// change the meaning of settings already saved; a new entry belongs at the end.
QStringList TOptionPagesSelectionTools::texts() const
{
    return {GetLangText(40981), GetLangText(40982), GetLangText(40983)};
}

void TOptionPagesSelectionTools::CreateControls()
{
    TOptionPagesHeaderChoice::CreateControls();
    AddList();
    AddButton(QStringLiteral("btnApply"), GetLangText(43865));
    fList->setObjectName(QStringLiteral("cbPanelTools"));
    fList->addItems(texts());
    // No style has to be switched here, so the button just reports the change and SaveToFiler
    // picks up the index.
    connect(fButton, &QPushButton::clicked, this, [this] {
        if (!IsLoading())
            Changed();
    });
}

void TOptionPagesSelectionTools::RefreshTexts()
{
    TOptionPagesHeaderChoice::RefreshTexts();
    SetCaptionText(GetLangText(41260));
    SetInfoText(GetLangText(40619));
    if (fButton)
        fButton->setText(GetLangText(43865));
    // Three entries are added when the page is built, so a count above 2 means the list has been
    // filled and its texts can be exchanged.
    if (fList && fList->count() > 2)
        SetEntries(fList, texts());
}

// Takes the entries from texts() rather than from the list, so they are in the language
// GetLangText answers in now. They join the search once the list exists.
QString TOptionPagesSelectionTools::GetSearchText()
{
    QString text = TOptionPagesHeaderChoice::GetSearchText();
    if (fList)
        text += texts().join(QString());
    return text;
}

// The store option is left unnamed because ShowPanelTools is read in every mode.
void TOptionPagesSelectionTools::LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption)
{
    const int value = PanelsNode(filer)->ReadInteger(QStringLiteral("ShowPanelTools"), 1);
    // With three entries 0 to 2 are accepted; a stored 3 or -2 becomes -1, which selects nothing.
    // The bound follows the list's count, so it needs no change when an entry is added.
    fList->setCurrentIndex(value >= 0 && value < fList->count() ? value : -1);
}

void TOptionPagesSelectionTools::SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption)
{
    PanelsNode(filer)->WriteInteger(QStringLiteral("ShowPanelTools"), fList->currentIndex());
}

TOptionPagesGradientTheme::TOptionPagesGradientTheme(TOptionsPagesMain *owner)
    : TOptionPagesHeaderChoice(owner)
{
    setObjectName(QStringLiteral("GradientThemePage"));
    SetTab(QStringLiteral("Visual"));
    SetOrder(180);
    SetImageName(StyledIconName(QStringLiteral("Clean"), QStringLiteral("Colorpick")));
    SetCaptionText(GetLangText(41227));
    SetInfoText(GetLangText(41228));
}

// The result is an index into the list filled in CreateControls. Version 4 gives 1, version 5 and
// above give 2, and anything below 4 gives 0.
int TOptionPagesGradientTheme::DefaultStyle()
{
    const int version = GetWindowsVersion();
    return version == 4 ? 1 : version >= 5 ? 2 : 0;
}

void TOptionPagesGradientTheme::CreateControls()
{
    TOptionPagesHeaderChoice::CreateControls();
    AddList();
    AddButton(QStringLiteral("btnApply"), GetLangText(43865));
    fList->addItems({QStringLiteral("Vista"),
                     QStringLiteral("Windows 7"),
                     QStringLiteral("Windows 8 ModernUI")});
    const int current = AeroTheme();
    fList->setCurrentIndex(current >= 0 && current <= 2 ? current : DefaultStyle());
    // Both places that set the index keep it within 0 to 2, so the style passed on is in the range
    // the hook expects. An unset hook tests as false, and SetAeroTheme then sets the style
    // directly. Either way the style is switched before Changed reports it.
    connect(fButton, &QPushButton::clicked, this, [this] {
        if (IsLoading())
            return;
        const int style = fList->currentIndex();
        if (const auto &set = OptionsHooks().SetWindowStyle)
            set(style);
        else
            SetAeroTheme(style);
        Changed();
    });
}

void TOptionPagesGradientTheme::RefreshTexts()
{
    TOptionPagesHeaderChoice::RefreshTexts();
    SetCaptionText(GetLangText(41227));
    SetInfoText(GetLangText(41228));
    if (fButton)
        fButton->setText(GetLangText(43865));
}

void TOptionPagesGradientTheme::LoadFromFiler(TTreeFilerNode &filer,
                                              TOptionsPagesStoreOption storeOption)
{
    if (!storesIn(storeOption, kNormalTheme))
        return;
    // A value no entry has shows the default and is saved as such: the main window would take a
    // stored -1 for a style of its own.
    const int value = filer.ReadInteger(QStringLiteral("AeroTheme"), AeroTheme());
    // For example, a stored 7 with version 4 selects entry 1, and the next save writes 1 in place
    // of the 7.
    fList->setCurrentIndex(value >= 0 && value <= 2 ? value : DefaultStyle());
}

void TOptionPagesGradientTheme::SaveToFiler(TTreeFilerNode &filer,
                                            TOptionsPagesStoreOption storeOption)
{
    if (storesIn(storeOption, kNormalTheme))
        filer.WriteInteger(QStringLiteral("AeroTheme"), fList->currentIndex());
}

TOptionPagesPathView::TOptionPagesPathView(TOptionsPagesMain *owner)
    : TOptionPagesHeaderChoice(owner)
{
    setObjectName(QStringLiteral("PathViewPage"));
    SetTab(QStringLiteral("Panel"));
    SetOrder(540);
    SetImageName(QStringLiteral("Search"));
    // These fixed texts stand until RefreshTexts replaces them with the ones of the current
    // language.
    SetCaptionText(QStringLiteral("Search results path view"));
    SetInfoText(QStringLiteral("Defines how the path of the search results are visualized."));
}

// As with the selection tools, the position is the stored number, here PathView; the order must
// stay as it is.
QStringList TOptionPagesPathView::texts() const
{
    return {GetLangText(41356), GetLangText(41357), GetLangText(41358), GetLangText(41359)};
}

void TOptionPagesPathView::CreateControls()
{
    TOptionPagesHeaderChoice::CreateControls();
    AddList();
    fList->addItems(texts());
    fList->setCurrentIndex(0);
    // This page has no button, so choosing an entry reports the change at once. Qt emits activated
    // for a user's choice and not for setCurrentIndex, so neither the build nor a load sets it
    // off.
    connect(fList, &QComboBox::activated, this, [this] {
        if (!IsLoading())
            Changed();
    });
}

void TOptionPagesPathView::RefreshTexts()
{
    TOptionPagesHeaderChoice::RefreshTexts();
    SetCaptionText(GetLangText(41360));
    SetInfoText(GetLangText(41361));
    if (fList)
        SetEntries(fList, texts());
}

void TOptionPagesPathView::LoadFromFiler(TTreeFilerNode &filer,
                                         TOptionsPagesStoreOption storeOption)
{
    if (!storesIn(storeOption, kNormalTheme))
        return;
    const int value = PanelsNode(filer)->ReadInteger(QStringLiteral("PathView"), 0);
    // The upper bound 3 is the last of the four entries and has to grow with texts(). A stored 4
    // or -1 falls back to entry 0, so a selection remains.
    fList->setCurrentIndex(value >= 0 && value <= 3 ? value : 0);
}

void TOptionPagesPathView::SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    if (storesIn(storeOption, kNormalTheme))
        PanelsNode(filer)->WriteInteger(QStringLiteral("PathView"), fList->currentIndex());
}

TOptionPagesGradientIconPack::TOptionPagesGradientIconPack(TOptionsPagesMain *owner)
    : TOptionPagesHeaderChoice(owner)
{
    setObjectName(QStringLiteral("GradientIconPackPage"));
    SetTab(QStringLiteral("Visual"));
    SetOrder(180);
    SetImageName(StyledIconName(QStringLiteral("icecube"), QStringLiteral("Footsteps")));
    SetCaptionText(GetLangText(41275));
    SetInfoText(GetLangText(41276));
}

QString TOptionPagesGradientIconPack::DownloadAddress()
{
    return QStringLiteral("https://zelvo.example.org/iconpack");
}

// This page has a button but no list, so placeControls puts the button at the right edge. It holds
// no setting: the click opens a page in the browser and does not call Changed.
void TOptionPagesGradientIconPack::CreateControls()
{
    TOptionPagesHeaderChoice::CreateControls();
    AddButton(QStringLiteral("btnDownload"), GetLangText(41277));
    connect(fButton, &QPushButton::clicked, this, [] {
        // A failed start of the browser goes to the log alone; the dialog carries on without a
        // message.
        if (!OpenURL(DownloadAddress(), true))
            qWarning("No browser took %s", qPrintable(DownloadAddress()));
    });
}

void TOptionPagesGradientIconPack::RefreshTexts()
{
    TOptionPagesHeaderChoice::RefreshTexts();
    SetCaptionText(GetLangText(41275));
    SetInfoText(GetLangText(41276));
    if (fButton)
        fButton->setText(GetLangText(41277));
}
