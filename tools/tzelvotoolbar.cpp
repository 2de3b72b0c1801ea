/*
 * Connects the bar manager to settings, icons, colours and file drops. SetManager hands over the
 * image lists, and GetImages then fills them with deferred pictures. ReadFromFiler restores
 * shortcuts and user buttons before the bar layout, because the layout links to buttons by name,
 * and bar options after it; WriteToFiler saves the same data through FillTree. Drops come from the
 * bar controls through dropData to DropFiles, which either adds buttons or runs an operation on
 * the files. The manager is held by QPointer and not owned, so the methods check it for null
 * before using it.
 */
#include "tools/tzelvotoolbar.h"

#include "controls/aeropaint.h"
#include "controls/icons/thiresicon.h"
#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "filesystem/izelvofilecontainer.h"
#include "filesystem/tzelvodataobject.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/languages.h"
#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvocolors.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvopanels.h"
#include "tools/tzelvobarcontrol.h"
#include "tools/tzelvobutton.h"

#include <QAction>
#include <QDebug>
#include <QFile>
#include <QMenu>

namespace {

// Base names without extension: GetSettingsFile gets ".xml" with the first and ".ini" with the
// second.
const QString kToolbarFile = QStringLiteral("Toolbar");
const QString kLayoutFile = QStringLiteral("ZelvoTB");

// The result is opaque, since the three-argument QColor constructor sets alpha to 255.
QColor toQColor(TColor color)
{
    return QColor(ColorRed(color), ColorGreen(color), ColorBlue(color));
}

// The icon's index in list, its picture drawn when a shown bar or an opened menu first paints it:
// most commands sit in menus and hidden bars, and drawing every picture at both sizes at once
// took half of the start. -1 for a name without a picture.
int addIcon(TImageList &list, const QString &iconName, TZelvoIconSize size)
{
    // Checked before anything is added, because AddDeferred hands out an index at once and the
    // callback below could no longer turn it into -1.
    if (!GlobalIconLibrary()->FindImage(iconName, size))
        return -1;
    // Name and size are captured by value: the callback runs at some later paint, when the
    // caller's string may be gone.
    return list.AddDeferred([iconName, size] {
        // The global set lives until the program ends, past every bar.
        const THiResIcon *icon = GlobalIconLibrary()->GetIcon(iconName, size);
        // A null image stands in if the icon cannot be supplied when the paint comes.
        return icon ? icon->Handle() : QImage();
    });
}

} // namespace

// The table is built on the first call and shared afterwards. The item name is the key, while
// several items may share one icon, as btnCopyFiles and btnCopyDirect share "Copy".
const std::vector<TZelvoToolbar::IconRow> &TZelvoToolbar::IconTable()
{
    static const std::vector<IconRow> table{
        {"btnCopyFiles", "Copy"},
        {"btnCopyDirect", "Copy"},
        {"btnDeleteFiles", "Delete"},
        {"btnDeleteFinal", "Delete"},
        {"btnRefresh", "Refresh"},
        {"btnMoveFiles", "Move"},
        {"btnRenameFile", "Rename"},
        {"btnQuit", "Quit"},
        {"btnSearch", "Search"},
        {"btnViewFile", "ViewFile"},
        {"btnNewFolder", "NewFolder"},
        {"btnHelp", "Help"},
        {"btnAttr", "Properties"},
        {"btnCompress", "ZipCompress"},
        {"btnCompressHere", "ZipCompress"},
        {"btnDecompress", "ZipDecompress"},
        {"btnDecompressHere", "ZipDecompress"},
        {"btnSelfExtractor", "ZipSelfExtractor"},
        {"btnZipAndMail", "ZipAndMail"},
        {"btnEdit", "Edit"},
        {"btnTextEdit", "TextEdit"},
        {"btnOpenEditor", "TextEdit"},
        {"btnCompareTextFiles", "TextEdit"},
        {"btnNewTextFile", "TextNew"},
        {"btnExternalViewer", "ExternalView"},
        {"btnPrint", "Print"},
        {"btnSync", "Sync"},
        {"btnSplit", "Split"},
        {"btnMerge", "Merge"},
        {"btnEncrypt", "Lock"},
        {"btnDecrypt", "Unlock"},
        {"btnLink", "Link"},
        {"btnCalcSizes", "Stats"},
        {"btnAdvancedRename", "AdvancedRename"},
        {"btnCreateFileList", "CreateFileList"},
        {"btnConvertAudio", "Music"},
        {"btnPlayList", "Playlist"},
        {"btnCDProject", "Burn"},
        {"btnSlideShow", "SlideShow"},
        {"btnAddNetwork", "Connect"},
        {"btnNetConnect", "Connect"},
        {"btnRemoveNetwork", "Disconnect"},
        {"btnFTP", "FTP"},
        {"btnOptions", "Settings"},
        {"btnSelect", "Select"},
        {"btnSelectGroup", "SelectGroup"},
        {"btnDeselectGroup", "DeselectGroup"},
        {"btnSelectAll", "SelectAll"},
        {"btnDeselectAll", "SelectNone"},
        {"btnInvertSelection", "SelectInvert"},
        {"btnSelectSameExtension", "SelectSameExt"},
        {"btnSamePath", "SetSamePath"},
        {"btnSwitchPanels", "SwitchPanels"},
        {"btnPanelLeft", "PanelLeft"},
        {"btnPanelRight", "PanelRight"},
        {"btnDrivesLeft", "Drive"},
        {"btnDrivesRight", "Drive"},
        {"btnTreeView", "Tree"},
        {"btnQuickView", "Quickview"},
        {"btnCompareFolders", "CompareFolders"},
        {"btnCompareFiles", "CompareFiles"},
        {"btnQuickAccess", "QuickAccess"},
        {"btnFavorites", "favorite"},
        {"btnConsole", "Console"},
        {"btnQuickLocate", "QuickAccess"},
        {"btnClipBox", "ClipBoard"},
        {"btnVirtual", "VirtualFolder"},
        {"btnSearchResults", "FindText"},
        {"btnUndo", "Undo"},
        {"btnRedo", "Redo"},
        {"btnElevate", "Shield"},
        {"btnQuickHelp", "QuickHelp"},
        {"btnAbout", "Info"},
        {"btnUpdate", "Update"},
        {"btnForum", "Bug"},
        {"btnMail", "WriteMail"},
        {"btnAskQuestion", "AskQuestion"},
        {"btnFAQ", "FAQ"},
        {"btnMirel", "Mirel"},
    };
    return table;
}

// Both image lists start empty, with only their picture sizes set; GetImages adds entries once a
// manager is attached.
TZelvoToolbar::TZelvoToolbar()
{
    for (const IconRow &row : IconTable())
        fIconNames << QStringLiteral("%1=%2").arg(QLatin1String(row.Item), QLatin1String(row.Icon));
    const TZelvoIconLibrary *icons = GlobalIconLibrary();
    fLargeImageList
        = std::make_unique<TImageList>(icons->LargeImageSize(), icons->LargeImageSize());
    fSmallImageList
        = std::make_unique<TImageList>(icons->SmallImageSize(), icons->SmallImageSize());
    // The handler is shared by the bar controls, not set per bar, and captures this, so the
    // destructor has to remove it.
    TZelvoBarControl::SetDropHandler(
        [this](TZelvoBar *bar,
               const QPoint &point,
               const QMimeData *data,
               Qt::KeyboardModifiers modifiers) { return dropData(bar, point, data, modifiers); });
    SetColors();
}

// The drop handler goes first, as it holds a pointer to this object. The manager may live longer
// than the toolbar, so its image list pointers are cleared before the unique_ptr members free the
// lists.
TZelvoToolbar::~TZelvoToolbar()
{
    TZelvoBarControl::SetDropHandler(nullptr);
    if (fManager) {
        fManager->SetImages(nullptr);
        fManager->SetLargeImages(nullptr);
    }
}

// Compares the whole name, case included, and takes the first matching row. GetImages relies on
// the empty result to leave an item alone.
QString TZelvoToolbar::IconNameOf(const QString &itemName) const
{
    for (const IconRow &row : IconTable()) {
        if (itemName == QLatin1String(row.Item))
            return QLatin1String(row.Icon);
    }
    return {};
}

void TZelvoToolbar::SetManager(TZelvoBarManager *manager)
{
    // A manager being replaced must let go of the lists this object owns and of the bar callback.
    // Attaching the same manager again skips this and simply repeats the setup below.
    if (fManager && fManager != manager) {
        fManager->SetImages(nullptr);
        fManager->SetLargeImages(nullptr);
        fManager->OnBarAdd = nullptr;
    }
    fManager = manager;
    if (!manager)
        return;
    manager->SetLargeImages(fLargeImageList.get());
    manager->SetImages(fSmallImageList.get());
    manager->SetDockColor(toQColor(ZelvoColors()->GetColor(QStringLiteral("ToolbarColor1"))));
    manager->SetShowCloseButton(false);
    // Captures nothing, so the callback does not depend on this toolbar's lifetime.
    manager->OnBarAdd = [](TZelvoBar *bar) {
        bar->SetTag(BarOptionsToTag({}));
        bar->SetWholeRow(true);
    };
    // Rebuilt from nothing, so attaching again does not double the entries.
    fOriginalTitles.clear();
    for (const TZelvoBarItem *item : manager->Items()) {
        if (item->IsLargeButton())
            fOriginalTitles << item->Name() + QLatin1Char('=') + item->Caption();
    }
    // Tag 0 is taken to mean that no options were set yet; a bar with any other Tag keeps it.
    for (TZelvoBar *bar : manager->Bars()) {
        if (bar->Tag() == 0)
            bar->SetTag(BarOptionsToTag({}));
    }
    // The manager may be new and without a palette, so the current colours are pushed to it now.
    SetColors();
}

// Safe to repeat: items that already have both pictures are passed over, so the lists do not grow
// again for them. Begin and EndUpdate bracket the changes to the items.
void TZelvoToolbar::GetImages()
{
    if (!fManager)
        return;
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    fManager->BeginUpdate();
    if (TZelvoBar *tools = fManager->BarByName(QStringLiteral("BarTools")))
        tools->SetOptions({boSmallIcons, boStretch});
    const QList<TZelvoBarItem *> items = fManager->Items();
    for (TZelvoBarItem *item : items) {
        if (!item->IsLargeButton())
            continue;
        item->SetAutoGrayScale(false);
        item->SetGlyphLeft(true);
        item->SetSyncImageIndex(true);
        // An index counts as valid only if it falls inside this toolbar's own list; -1 or an index
        // at or past Count fails.
        const bool smallValid
            = item->ImageIndex() >= 0 && item->ImageIndex() < fSmallImageList->Count();
        const bool largeValid
            = item->LargeImageIndex() >= 0 && item->LargeImageIndex() < fLargeImageList->Count();
        // One invalid index is enough to assign both again. An item whose picture was missing has
        // -1 and is therefore tried again on the next call.
        if (smallValid && largeValid)
            continue;
        // An item without a row in the table keeps whatever indexes it has.
        const QString iconName = IconNameOf(item->Name());
        if (iconName.isEmpty())
            continue;
        item->SetLargeImageIndex(addIcon(*fLargeImageList, iconName, icons->LargeIconSize()));
        item->SetImageIndex(addIcon(*fSmallImageList, iconName, icons->SmallIconSize()));
    }
    fManager->EndUpdate();
}

// Both AddButton and ReadFromFiler make their buttons here, so that clicks on them reach
// buttonClicked. The caller must have checked fManager. Buttons are later deleted by
// freeUserButtons or ClearUnusedLinks.
TZelvoButton *TZelvoToolbar::newButton(const QString &name)
{
    auto *button = new TZelvoButton(fManager, name);
    connect(button, &TZelvoBarItem::clicked, this, &TZelvoToolbar::buttonClicked);
    return button;
}

// The cast holds because only newButton connects this slot, and it connects TZelvoButton objects.
// Without a handler set, the click is dropped.
void TZelvoToolbar::buttonClicked(TZelvoBarItem *item)
{
    if (OnZelvoButtonEvent)
        OnZelvoButtonEvent(this, static_cast<TZelvoButton *>(item));
}

// Walks its own copy of the item list, so deleting items cannot disturb the loop. fManager must be
// set; ReadFromFiler checks that before calling.
void TZelvoToolbar::freeUserButtons()
{
    const QList<TZelvoBarItem *> items = fManager->Items();
    for (TZelvoBarItem *item : items) {
        if (item->IsUserButton())
            delete item;
    }
}

// The item is tested with CanFiler first because the button has to be written to the settings
// later by FillTree. Null tells DropFiles not to count the item.
TZelvoButton *TZelvoToolbar::AddButton(TZelvoBar *bar, const TZelvoFile &item)
{
    if (!fManager || !bar || !item.CanFiler())
        return nullptr;
    // The layout file finds buttons by name, so two buttons must not share one.
    TZelvoButton *button = newButton(fManager->UniqueItemName(QStringLiteral("ZelvoButton")));
    button->SetZelvoItem(&item);
    button->SetPaintStyle(psCaptionGlyph);
    bar->ItemLinks().Add(button, false, psCaptionGlyph);
    return button;
}

void TZelvoToolbar::ClearUnusedLinks()
{
    if (!fManager)
        return;
    // A button may sit directly on a bar or only inside another item's sub-menu, so both places
    // are searched before it counts as unused.
    const auto linked = [this](const TZelvoBarItem *button) {
        for (const TZelvoBar *bar : fManager->Bars()) {
            if (bar->ItemLinks().IndexOf(button) >= 0)
                return true;
        }
        for (const TZelvoBarItem *item : fManager->Items()) {
            if (item->ItemLinks().IndexOf(button) >= 0)
                return true;
        }
        return false;
    };
    // Again a copy of the list, since the loop deletes from the manager's items.
    const QList<TZelvoBarItem *> items = fManager->Items();
    for (TZelvoBarItem *item : items) {
        if (item->IsUserButton() && !linked(item))
            delete item;
    }
}

// Picks a settings tree, then restores shortcuts, user buttons, layout and bar options in that
// order. Can be called again: the old user buttons are freed first and the recorded design
// shortcuts are kept.
void TZelvoToolbar::ReadFromFiler()
{
    if (!fManager)
        return;
    // Both trees are declared at function level because source points into one of them until the
    // bar options are read near the end.
    TTreeFilerNode toolbarTree;
    TTreeFilerNode stateTree;
    TTreeFilerNode *source = nullptr;
    const QString toolbarFile = GetSettingsFile(kToolbarFile, QStringLiteral(".xml"));
    const QString stateFile = GetSettingsFile(QStringLiteral("Zelvo"), QStringLiteral(".xml"));
    // The "Toolbar" node of the state file is used only when there is no toolbar file at all. A
    // toolbar file that exists but does not load leaves source null, and the state file is not
    // tried.
    if (QFile::exists(toolbarFile)) {
        if (LoadSettingsFile(toolbarTree, toolbarFile) == TSettingsFileLoad::sflLoaded)
            source = &toolbarTree;
    } else if (QFile::exists(stateFile)) {
        // Read quietly: the window loads this file too and tells the user about damage once.
        try {
            if (stateTree.LoadFromXML(stateFile)
                && stateTree.GetNodeExists(QStringLiteral("Toolbar")))
                source = stateTree.GetNodeByName(QStringLiteral("Toolbar"));
        } catch (const std::exception &error) {
            qWarning() << "Toolbar: the state file was not read:" << error.what();
        }
    }
    // With no source, an empty tree stands in, so the code below needs no null checks and finds no
    // stored values.
    TTreeFilerNode empty;
    TTreeFilerNode &tree = source ? *source : empty;

    fManager->BeginUpdate();
    // An exception is caught inside the update bracket, so EndUpdate still runs. Whatever was
    // restored before it stays, and the layout is loaded all the same.
    try {
        // Without this, a second load would add the stored buttons next to those from the first.
        // It also leaves only command items for the shortcut loop.
        freeUserButtons();
        const QList<TZelvoBarItem *> items = fManager->Items();
        for (TZelvoBarItem *item : items) {
            // The design value is the first one seen: a second load must not take the user's
            // shortcut for it, or the change would no longer be saved.
            if (!fDefaultShortCuts.contains(item->Name()))
                fDefaultShortCuts.insert(item->Name(), item->ShortCut());
            if (!tree.GetNodeExists(item->Name()))
                continue;
            // The current shortcut is the default, so a node without a "ShortCut" value changes
            // nothing.
            const int shortCut = tree.GetNodeByName(item->Name())
                                     ->ReadInteger(QStringLiteral("ShortCut"), item->ShortCut());
            if (shortCut != item->ShortCut())
                item->SetShortCut(shortCut);
        }
        // The bound is inclusive and numbers may be missing: with nodes 0 and 2 stored, 1 is
        // skipped and two buttons are made.
        const int last = tree.GetNodesMax(QStringLiteral("Button"));
        for (int i = 0; i <= last; ++i) {
            if (!tree.GetNodesExists(QStringLiteral("Button"), i))
                continue;
            TZelvoButton *button
                = newButton(fManager->UniqueItemName(QStringLiteral("ZelvoButton")));
            button->ReadFromFiler(*tree.GetNodes(QStringLiteral("Button"), i));
        }
    } catch (const std::exception &error) {
        qWarning() << "Toolbar: restoring shortcuts and buttons stopped:" << error.what();
    }
    fManager->EndUpdate();

    // The buttons exist by now, so the layout's links to them find them by name.
    const QString layoutFile = GetSettingsFile(kLayoutFile, QStringLiteral(".ini"));
    // Usage data is reset both when there is no layout file and when it cannot be loaded; after a
    // successful load it is left as it is.
    if (!QFile::exists(layoutFile)) {
        fManager->ResetUsageData();
    } else if (!fManager->LoadFromIniFile(layoutFile)) {
        // The design layout stands in; the user's file is kept before a save replaces it.
        KeepDamagedSettingsFile(layoutFile, QStringLiteral("not a bar layout of this program"));
        fManager->ResetUsageData();
    }

    // Options are stored by bar position, so they are read only once the layout is in place. A bar
    // without a stored node keeps its Tag.
    if (source) {
        for (int i = 0; i < fManager->BarCount(); ++i) {
            TZelvoBar *bar = fManager->Bar(i);
            if (tree.GetNodesExists(QStringLiteral("Toolbars"), i))
                bar->SetTag(tree.GetNodes(QStringLiteral("Toolbars"), i)
                                ->ReadInteger(QStringLiteral("Options"), bar->Tag()));
        }
    }
    // A layout may have hidden the main menu; it is shown again so that its commands stay
    // reachable.
    for (TZelvoBar *bar : fManager->Bars()) {
        if (bar->IsMainMenu() && !bar->Visible())
            bar->SetVisible(true);
    }
}

// Command items get a node under their own name, while user buttons are set aside and written as
// numbered "Button" nodes, the form ReadFromFiler looks for.
void TZelvoToolbar::FillTree(TTreeFilerNode &tree) const
{
    if (!fManager)
        return;
    QList<const TZelvoButton *> buttons;
    for (const TZelvoBarItem *item : fManager->Items()) {
        if (item->IsUserButton()) {
            buttons << static_cast<const TZelvoButton *>(item);
            continue;
        }
        TTreeFilerNode *node = tree.AddChild(item->Name());
        node->WriteInteger(QStringLiteral("SmallImageIdx"), item->ImageIndex());
        node->WriteInteger(QStringLiteral("LargeImageIdx"), item->LargeImageIndex());
        // A shortcut is written only if it differs from the design value that ReadFromFiler
        // recorded, so that load must come first. With 116 recorded and 0 now, 0 is written and
        // the removal survives; with 116 still set, nothing is written. An item without a record
        // is left out.
        const auto recorded = fDefaultShortCuts.constFind(item->Name());
        if (recorded != fDefaultShortCuts.constEnd() && recorded.value() != item->ShortCut())
            node->WriteInteger(QStringLiteral("ShortCut"), item->ShortCut());
    }
    // Numbers run from 0 without gaps, whatever gaps the loaded file had.
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->WriteToFiler(*tree.GetNodes(QStringLiteral("Button"), i));
    // The index must mean the same bar as in ReadFromFiler, which holds as long as the layout file
    // saved alongside restores the bars in this order.
    for (int i = 0; i < fManager->BarCount(); ++i)
        tree.GetNodes(QStringLiteral("Toolbars"), i)
            ->WriteInteger(QStringLiteral("Options"), fManager->Bar(i)->Tag());
}

// The two saves are independent: a failed layout save is only logged and the tree is still
// written, while a failed tree save is passed to ReportSettingsProblem.
void TZelvoToolbar::WriteToFiler()
{
    if (!fManager)
        return;
    const QString layoutFile = GetSettingsFile(kLayoutFile, QStringLiteral(".ini"));
    if (!fManager->SaveToIniFile(layoutFile))
        qWarning() << "Toolbar: the bar layout was not saved to" << layoutFile;
    TTreeFilerNode tree;
    FillTree(tree);
    const QString toolbarFile = GetSettingsFile(kToolbarFile, QStringLiteral(".xml"));
    if (!tree.SaveToXML(toolbarFile))
        ReportSettingsProblem(
            QStringLiteral("The toolbar settings could not be saved to %1.").arg(toolbarFile));
}

// Derives every bar shade from ToolbarColor1 by lightness offsets; only the dock and text colours
// come from names of their own.
TZelvoBarPalette TZelvoToolbar::ComputePalette() const
{
    const TColor c = ZelvoColors()->GetColor(QStringLiteral("ToolbarColor1"));
    const TColor d = ZelvoColors()->GetColor(QStringLiteral("ToolbarDock"));
    const TColor t = ZelvoColors()->GetColor(QStringLiteral("ToolbarTextColor"));
    const auto l = [c](int delta) {
        return toQColor(AdjustLightness(c, delta));
    };
    const QColor base = toQColor(c);
    // Themes 0 and 1 shade the bars; 2, and any value a hand-edited file holds beyond, is flat.
    const bool shaded = fAeroTheme == 0 || fAeroTheme == 1;
    // In a flat theme all three shades collapse to the base colour, so the gradients built from
    // them have equal ends.
    const QColor s1 = shaded ? l(15) : base;
    const QColor s2 = shaded ? l(-15) : base;
    const QColor s3 = shaded ? l(50) : base;

    TZelvoBarPalette palette;
    palette.Dock = {toQColor(d), toQColor(d)};
    palette.Text.fill(toQColor(t));
    palette.Bar = {base, base};
    // The gradient switch and the theme are separate settings: with fGradient on and theme 2, s2
    // equals base and the bar is still flat.
    palette.BarGradientEnd = fGradient ? s2 : base;
    palette.Gradients3 = {{{s1, s2, s3}, {s1, s2, s3}, {s1, s2, s3}, {s3, s3, s3}}};
    palette.Gradient2 = {s1, s2};
    // Pairs, edges and brushes use the offsets directly, so they keep their shades in a flat theme
    // too.
    palette.Pairs = {{{l(35), l(5)}, {l(35), l(5)}}};
    palette.Edges = {l(-10), l(10)};
    palette.Brushes = {l(40), l(0), l(-10), l(10)};
    return palette;
}

// SetGradient and SetAeroTheme only store their values; the bars take them on when this or
// ApplyConfig runs.
void TZelvoToolbar::SetColors()
{
    if (fManager)
        fManager->SetPalette(ComputePalette());
}

void TZelvoToolbar::ApplyConfig()
{
    SetColors();
    if (!fManager)
        return;
    fManager->BeginUpdate();
    // Going through Standard makes the second call a real change of style even when Office2003 was
    // already set.
    fManager->SetStyle(TZelvoBarStyle::Standard);
    fManager->SetStyle(TZelvoBarStyle::Office2003);
    fManager->EndUpdate();
}

// Can be called again after a language change, since insert replaces the text under an existing
// key. The keys must match the untranslated forms passed to Translated.
void TZelvoToolbar::Translate()
{
    static const std::pair<const char *, int> texts[] = {
        {"&Customize...", 40885},
        {"&Add or Remove Buttons", 40886},
        {"More Buttons", 40887},
        {"&Reset Toolbar", 40888},
        // The question before the usage data is reset has no short text of its own.
        {"ResetUsageData", 40889},
        {"Are you sure you want to reset the changes made to the '%s' toolbar?", 40892},
        {"&Menu animations:", 40745},
        {"(None)", 40557},
        {"Random", 40746},
        {"Unfold", 40747},
        {"Slide", 40748},
        {"Fade", 40910},
    };
    for (const auto &[text, id] : texts) {
        // An id without a text falls back to the untranslated form, so no entry ends up blank.
        const QString translated = GetLangText(id);
        fTranslated.insert(QString::fromLatin1(text),
                           translated.isEmpty() ? QString::fromLatin1(text) : translated);
    }
}

void TZelvoToolbar::TranslateMergedMenu(TZelvoBarItem *, const QMenu &menu, const QString &suffix)
{
    if (!fManager)
        return;
    const QList<QAction *> actions = menu.actions();
    // Separators are skipped but still use up a number: for Open, a separator and Close with the
    // suffix "mi", the items are mi0 and mi2.
    for (int i = 0; i < actions.size(); ++i) {
        const QAction *action = actions[i];
        if (action->isSeparator() || action->text() == QLatin1String("-"))
            continue;
        if (TZelvoBarItem *item = fManager->ItemByName(suffix + QString::number(i)))
            item->SetCaption(action->text());
    }
}

// The keypad flag is masked out because it says where a key sits, not that a modifier is held.
// Ctrl with Shift is no longer Ctrl alone and gives a copy.
TCommonDropEffect TZelvoToolbar::DropEffectFor(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & ~Qt::KeypadModifier) == Qt::ControlModifier ? cdeMove : cdeCopy;
}

// A callback that is set has the last word: if it returns null, the active panel is not asked, and
// DropFiles has to cope with null.
IZelvoFileContainer *TZelvoToolbar::activeContainer() const
{
    if (OnGetActiveContainer)
        return OnGetActiveContainer();
    return GlobalPanels()->ActivePanel();
}

// Turns the mime data into a folder of files and the drop point into a link index. The bar's
// control is needed for that hit test, so a bar without one refuses the drop.
bool TZelvoToolbar::dropData(TZelvoBar *bar,
                             const QPoint &point,
                             const QMimeData *data,
                             Qt::KeyboardModifiers modifiers)
{
    TZelvoFolderPtr files(FilesFromDataObject(data));
    if (!files || files->Count() == 0 || !bar->Control())
        return false;
    return DropFiles(bar, bar->Control()->LinkAt(point), files.get(), DropEffectFor(modifiers));
}

bool TZelvoToolbar::DropFiles(TZelvoBar *bar,
                              int linkIndex,
                              TZelvoFolder *files,
                              TCommonDropEffect effect)
{
    if (!fManager || !bar || !files || files->Count() == 0)
        return false;
    // Covers both a negative index and one past the last link: on a bar with 3 links, -1 and 3
    // both add buttons.
    if (linkIndex < 0 || linkIndex >= bar->ItemLinks().Count()) {
        int added = 0;
        fManager->BeginUpdate();
        for (int i = 0; i < files->Count(); ++i) {
            // Items that AddButton refuses are not counted, so a drop made up only of such items
            // returns false and raises no event.
            if (AddButton(bar, *files->GetFiles(i)))
                ++added;
        }
        fManager->EndUpdate();
        // Raised once per drop, not per button, and after EndUpdate. The bar itself is the sender
        // when it has no control.
        if (added > 0 && OnFileButtonAdded)
            OnFileButtonAdded(bar->Control() ? static_cast<QObject *>(bar->Control()) : bar);
        return added > 0;
    }
    TZelvoBarItem *target = bar->ItemLinks().At(linkIndex).Item;
    IZelvoFileContainer *container = activeContainer();
    // IsUserButton is what makes the cast to TZelvoButton valid. A button without an item, or a
    // disabled one, refuses the drop.
    if (target->IsUserButton()) {
        TZelvoFile *item = static_cast<TZelvoButton *>(target)->ZelvoItem();
        if (!item || !target->Enabled())
            return false;
        return item->Execute(files, container, effect == cdeMove ? otMove : otCopy);
    }
    // For these two commands the operation follows from the item's name, and the copy or move
    // effect is ignored.
    TZelvoOperationType operation;
    if (target->Name() == QLatin1String("btnDeleteFiles"))
        operation = otDelete;
    else if (target->Name() == QLatin1String("btnCompress"))
        operation = otArchive;
    else
        return false;
    // The active container may be null or have no folder item; either way there is nothing to
    // carry out the operation.
    TZelvoFile *folderItem = container ? container->GetFolderItem() : nullptr;
    if (!folderItem)
        return false;
    return folderItem->Execute(files, container, operation);
}

namespace {
// Held in a function so that it is set up on first use and not during static initialisation.
std::unique_ptr<TZelvoToolbar> &globalToolbar()
{
    static std::unique_ptr<TZelvoToolbar> toolbar;
    return toolbar;
}
} // namespace

// A call after FreeGlobalToolbar makes a new toolbar, which installs its drop handler again.
TZelvoToolbar *GlobalToolbar()
{
    if (!globalToolbar())
        globalToolbar() = std::make_unique<TZelvoToolbar>();
    return globalToolbar().get();
}

// Runs the destructor, which detaches the manager; pointers obtained from GlobalToolbar are
// invalid afterwards. Does nothing if no toolbar was made.
void FreeGlobalToolbar()
{
    globalToolbar().reset();
}
