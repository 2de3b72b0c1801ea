/*
 * Builds simple on/off pages for the options dialog from a table of settings keys, plus one page
 * that starts the toolbar customisation. CreateItems puts the pages into the dialog's page list,
 * and a boolean page carries its key, parent node, default and the store options it takes part in.
 * Loading copies the key into the page's enable switch and saving writes the switch back, so the
 * switch itself holds the current value. Text ids are kept beside the texts so that captions can
 * be fetched again later.
 */
#include "options/toptionsbooleanpages.h"

#include "controls/icons/tzelvoiconlibrary.h"
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "options/toptionspagesmain.h"

#include <QPushButton>

TOptionsPagesBooleanItem::TOptionsPagesBooleanItem(TOptionsPagesMain *owner)
    : TOptionsPagesItem(owner)
{}

// Builds a complete page in one call, since the constructor sets none of the page's data. Until
// this has run, the key name is empty and the set of store options is empty too, so loading and
// saving would do nothing.
TOptionsPagesBooleanItem *TOptionsPagesBooleanItem::CreateAs(TOptionsPagesMain *owner,
                                                             const QString &tab,
                                                             int captionTextIdx,
                                                             int infoTextIdx,
                                                             const QString &imageName,
                                                             const QString &nodeRoot,
                                                             const QString &nodeName,
                                                             bool defaultValue,
                                                             TOptionsPagesStoreOptions storeOptions,
                                                             int order,
                                                             bool applyAfterSet,
                                                             bool warning)
{
    auto *page = new TOptionsPagesBooleanItem(owner);
    // The object name comes from the key alone, without its parent node: "UseFastCopy" gives
    // "BooleanUseFastCopy". Two pages with the same key under different nodes would therefore
    // share a name.
    page->setObjectName(QStringLiteral("Boolean") + nodeName);
    page->SetTab(tab);
    // The ids are kept as well as the texts they yield now, because RefreshTexts looks the texts
    // up again.
    page->fCaptionTextIdx = captionTextIdx;
    page->fInfoTextIdx = infoTextIdx;
    page->SetCaptionText(GetLangText(captionTextIdx));
    page->SetInfoText(GetLangText(infoTextIdx));
    page->SetImageName(imageName);
    page->fNodeRoot = nodeRoot;
    page->fNodeName = nodeName;
    page->fDefaultValue = defaultValue;
    page->SetWarning(warning);
    page->fApplyAfterSet = applyAfterSet;
    page->SetOrder(order);
    page->fStoreOptions = storeOptions;
    return page;
}

// An empty root name means that the key sits directly in the tree passed in. Otherwise it sits one
// level down: "Panels" with "WindowsSelection" is the key WindowsSelection in the child node
// Panels. Callers use the result at once, so GetNodeByName has to yield a node.
TTreeFilerNode *TOptionsPagesBooleanItem::node(TTreeFilerNode &filer) const
{
    return fNodeRoot.isEmpty() ? &filer : filer.GetNodeByName(fNodeRoot);
}

void TOptionsPagesBooleanItem::LoadFromFiler(TTreeFilerNode &filer,
                                             TOptionsPagesStoreOption storeOption)
{
    // A store option outside the page's set leaves the switch as it is. A page stored under
    // soNormal alone thus keeps its value when a theme or a layout is loaded.
    if (!fStoreOptions.contains(storeOption))
        return;
    // A missing key falls back to the page's own default, so a tree without the key sets the
    // switch to that default rather than keeping its state.
    SetSettingEnabled(node(filer)->ReadBool(fNodeName, fDefaultValue));
}

void TOptionsPagesBooleanItem::SaveToFiler(TTreeFilerNode &filer,
                                           TOptionsPagesStoreOption storeOption)
{
    // The same test as in loading, so a theme or layout receives just the keys that it would also
    // read back.
    if (!fStoreOptions.contains(storeOption))
        return;
    node(filer)->WriteBool(fNodeName, SettingEnabled());
}

// The switch already holds the new value, so nothing is copied here; the page just reports the
// change. The button number is not looked at, because the enable switch is the page's one control.
void TOptionsPagesBooleanItem::ButtonClicked(int button)
{
    if (fApplyAfterSet)
        Changed();
    else
        ChangedOnClose();
}

void TOptionsPagesBooleanItem::RefreshTexts()
{
    // The base class refreshes its own texts first; the caption and description of this page are
    // then set from the stored ids.
    TOptionsPagesItem::RefreshTexts();
    SetCaptionText(GetLangText(fCaptionTextIdx));
    SetInfoText(GetLangText(fInfoTextIdx));
}

// ---- toolbar editor page

TOptionsPagesEditToolbarItem::TOptionsPagesEditToolbarItem(TOptionsPagesMain *owner)
    : TOptionsPagesItem(owner)
{
    setObjectName(QStringLiteral("EditToolbarPage"));
    SetTab(QStringLiteral("Visual|x"));
    SetCaptionText(GetLangText(40470));
    SetInfoText(GetLangText(41226));
    SetImageName(QStringLiteral("PanelLeft"));
}

void TOptionsPagesEditToolbarItem::CreateControls()
{
    TOptionsPagesItem::CreateControls();
    // Without the main window's bars there is nothing to customise.
    OptionsButton()->setEnabled(bool(OptionsHooks().CustomizeToolbar));
}

// Leaves the dialog before the customisation starts. Without the hook, or while the page belongs
// to no dialog, a click has no effect.
void TOptionsPagesEditToolbarItem::ButtonClicked(int button)
{
    const auto customize = OptionsHooks().CustomizeToolbar;
    if (!customize || !Options())
        return;
    // The customisation works on the main window's bars, which the modal dialog blocks.
    QWidget *owner = Options()->parentWidget();
    // The lambda runs after the dialog has closed. It holds copies of the hook and of the parent
    // window pointer and not this page, so it does not depend on the page or the dialog still
    // being there. The parent has to be read before the close for the same reason.
    Options()->CloseThenRun([customize, owner] { customize(owner); });
}

void TOptionsPagesEditToolbarItem::RefreshTexts()
{
    TOptionsPagesItem::RefreshTexts();
    SetCaptionText(GetLangText(40470));
    SetInfoText(GetLangText(41226));
}

// ---- factory

bool TOptionsExtraPagesFactory::CreateItems(TOptionsPagesMain *options)
{
    // Three growing sets of store options. N limits a key to the normal settings, NT also puts it
    // into themes, and NTL into themes and layouts too. LoadFromFiler and SaveToFiler test against
    // the set given here.
    const TOptionsPagesStoreOptions N{soNormal};
    const TOptionsPagesStoreOptions NT{soNormal, soTheme};
    const TOptionsPagesStoreOptions NTL{soNormal, soTheme, soLayout};
    // Left empty on purpose: node() then takes the key from the top of the tree instead of a child
    // node.
    const QString root;
    auto add = [options](TOptionsPagesCustomItem *page) {
        options->Pages().Add(page);
    };
    // One call makes one page. Arguments follow the order of CreateAs; the warning flag is not a
    // parameter and is false for the whole table.
    auto row = [&](const char *tab,
                   int caption,
                   int info,
                   const QString &image,
                   const QString &nodeRoot,
                   const char *key,
                   bool def,
                   TOptionsPagesStoreOptions store,
                   int order,
                   bool atOnce) {
        add(TOptionsPagesBooleanItem::CreateAs(options,
                                               QLatin1String(tab),
                                               caption,
                                               info,
                                               image,
                                               nodeRoot,
                                               QLatin1String(key),
                                               def,
                                               store,
                                               order,
                                               atOnce,
                                               false));
    };
    const auto styled = [](const char *name, const char *flat) {
        return StyledIconName(QLatin1String(name), QLatin1String(flat));
    };
    row("Panel",
        41222,
        40414,
        QStringLiteral("Gears"),
        QStringLiteral("Panels"),
        "WindowsSelection",
        false,
        N,
        100,
        false);
    // Stored in normal settings, themes and layouts, and reported at once through Changed, as is
    // ShowStatusBar below. The other rows wait for the close.
    row("Panel|x",
        41223,
        40415,
        QStringLiteral("SplitIcons"),
        root,
        "SplitDragIcons",
        true,
        NTL,
        90,
        true);
    row("Visual",
        40149,
        40913,
        styled("Gauge", "Ruler2"),
        root,
        "ShowStatusBar",
        true,
        NT,
        110,
        true);
    add(new TOptionsPagesEditToolbarItem(options));
    // Where caption and description have the same id, as here, the page shows the same text in
    // both places.
    row("Settings",
        40426,
        40426,
        styled("Trash-full", "Trash"),
        root,
        "DeleteToRecycleBin",
        true,
        N,
        80,
        false);
    row("Settings|x",
        40954,
        40954,
        styled("Gears_preferences", "Ok"),
        root,
        "ConfirmationYesToAllDefault",
        false,
        N,
        130,
        false);
    // This on/off key lies at the top of the tree. The synchronise page has a key of the same name
    // under the node "Synchronize" with three states, and the two are stored independently.
    row("Settings|x",
        40980,
        40980,
        styled("FastCopy", "Copy"),
        root,
        "UseFastCopy",
        false,
        N,
        140,
        false);
    row("Settings|x",
        41203,
        41203,
        QStringLiteral("ZipSelfExtractor"),
        root,
        "GenerateWebCompatibleArchiveName",
        false,
        N,
        150,
        false);
    // Shares the node "Synchronize" with the synchronise page, which writes its own keys there;
    // the key names must stay different.
    row("Settings|x",
        41224,
        41225,
        styled("Synchronize", "Sync"),
        QStringLiteral("Synchronize"),
        "ActivePanelSource",
        false,
        N,
        160,
        false);
    row("Panel|x",
        41339,
        41340,
        styled("History", "Alarm"),
        root,
        "LongTimeFormat",
        false,
        N,
        170,
        false);
    row("Panel|x",
        41347,
        41348,
        styled("Die", "Piece"),
        root,
        "DisplaySizeInBytes",
        false,
        N,
        180,
        false);
    row("Panel|x",
        41362,
        41363,
        QStringLiteral("History"),
        root,
        "StrictTimeCompare",
        false,
        N,
        185,
        false);
    row("Panel|x",
        41380,
        41381,
        QStringLiteral("Stats"),
        root,
        "NaturalSortOrder",
        false,
        N,
        186,
        false);
    return true;
}
