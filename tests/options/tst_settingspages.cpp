// The settings pages offscreen, loading and saving only: each page's keys with the defaults an
// empty tree gives, what a theme and a layout carry, the stored encodings the pages translate,
// "Startup.xml" beside the settings tree, Reset, the hot key's Set and the editor's program.
#include "controls/aeropaint.h"
#include "controls/tsmootswitch.h"
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvosettings.h"
#include "operations/zelvooperationhooks.h"
#include "options/optionsmodule.h"
#include "options/toptioncheckboxpages.h"
#include "options/toptionsettingpages.h"
#include "options/toptionspagesmain.h"
#include "options/toptionvisualpages.h"
#include "panel/tzelvotabstyle.h"
#include "viewers/tzelvoviewers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Selects the typed accessor that writeValue and readValue use. The rows hold each value as text
// whatever its kind, so one table serves all three.
enum TKind { kBool, kInt, kText };

// One key a page loads and saves: its page, path ("Node/Key" or "Key"), kind, the default an
// empty tree gives, a value off the default, and whether a theme and a layout carry it.
struct TKeyRow
{
    // Matched against the page's objectName by findPage, and against pageNames() when all pages
    // are saved. A row naming a page outside that list would read back as "?".
    QString page;
    QString path;
    TKind kind;
    // Spelled the way readValue returns it: "0" or "1" for a kBool, plain decimal for a kInt, the
    // text itself for a kText. Another spelling such as "true" would fail the comparison.
    QString def;
    // Has to differ from def. Otherwise a page that ignored its input and saved the default would
    // still pass the round trip and the Reset test.
    QString other;
    bool theme;
    bool layout;
};

// Splits at the first slash, so the table can address one level of nesting: "Panels/HotTrack" sets
// key to "HotTrack" and returns the "Panels" node, while "TrayIcon" stays whole and returns the
// root. The key comes back through the last parameter. The tests write through GetNodeByName on
// empty trees, so callers that merely look should test for the node first, as readValue does.
TTreeFilerNode *nodeOf(TTreeFilerNode &tree, const QString &path, QString &key)
{
    const qsizetype slash = path.indexOf(u'/');
    key = slash < 0 ? path : path.mid(slash + 1);
    return slash < 0 ? &tree : tree.GetNodeByName(path.left(slash));
}

void writeValue(TTreeFilerNode &tree, const TKeyRow &row, const QString &value)
{
    QString key;
    TTreeFilerNode *node = nodeOf(tree, row.path, key);
    // There is no default branch, so a compiler can warn when a new TKind is not handled here.
    switch (row.kind) {
    case kBool:
        // Any text other than "1" is written as false.
        node->WriteBool(key, value == u"1");
        break;
    case kInt:
        // Text that is no number becomes 0, since toInt gives 0 on failure.
        node->WriteInteger(key, value.toInt());
        break;
    case kText:
        node->WriteString(key, value);
        break;
    }
}

// The value as the row spells it; "?" when missing.
QString readValue(TTreeFilerNode &tree, const TKeyRow &row)
{
    QString key;
    const qsizetype slash = row.path.indexOf(u'/');
    // The parent is tested before nodeOf asks for it by name, so a page that saved nothing under
    // "Panels" reads as "?" instead of going on to a node that was not there.
    if (slash >= 0 && !tree.GetNodeExists(row.path.left(slash)))
        return QStringLiteral("?");
    TTreeFilerNode *node = nodeOf(tree, row.path, key);
    // Without this test a key that was never saved would read as the fallback below, and for a
    // kBool that is the same "0" as a saved false.
    if (!node->GetNodeExists(key))
        return QStringLiteral("?");
    switch (row.kind) {
    case kBool:
        return node->ReadBool(key, false) ? QStringLiteral("1") : QStringLiteral("0");
    case kInt:
        // The fallback lies outside every value in the table, so an integer that cannot be read
        // does not pass for an expected one.
        return QString::number(node->ReadInteger(key, -99999));
    case kText:
        return node->ReadString(key, QString());
    }
    // Reached only if kind holds none of the enumerators. It gives every path through the function
    // a return value.
    return {};
}

// Every key with a value in the tree, as "Node/Key".
QStringList keysOf(TTreeFilerNode &tree, const QString &prefix = {})
{
    // Collected depth first, a node before its children. A node that has both a value and children
    // adds its own path and theirs.
    QStringList keys;
    for (int i = 0; i < tree.NodeCount(); ++i) {
        TTreeFilerNode *child = tree.GetNodeByIndex(i);
        const QString path = prefix.isEmpty() ? child->Name() : prefix + u'/' + child->Name();
        if (child->HasValue())
            keys << path;
        // The path so far becomes the prefix of the next level, so HotTrack below Panels comes out
        // as "Panels/HotTrack", the spelling TKeyRow::path uses.
        keys << keysOf(*child, path);
    }
    return keys;
}

// The pages defaults() and storeOptions() load and save, in this order. GradientIconPackPage is
// checked by registered() but has no row in keyRows() and is left out here. A page with new keys
// needs its name here as well as its rows in the table.
QStringList pageNames()
{
    return {"StartupPage",
            "OperationPage",
            "QuickLocatePage",
            "SyncPage",
            "PanelSearchPage",
            "StateTabsPage",
            "ProjectTabsPage",
            "FolderTabsPage",
            "TabStylePage",
            "SelectionToolsPage",
            "GradientThemePage",
            "PathViewPage",
            "PanelsPage",
            "SearchPage",
            "StartupExPage",
            "EditorPage",
            "FavoritesPage"};
}

// Built afresh on each call because the rows for the tab style and the window style depend on what
// is active at that moment. The table has to be complete: storeOptions() compares the saved keys
// with it exactly, so a page that saves a key without a row fails that test, apart from those
// under "Favorites/".
std::vector<TKeyRow> keyRows()
{
    const QString activeStyle = GlobalTabStyleList()->ActiveStyle();
    QString otherStyle;
    // Ends with the last name that is not the active one. With a single style registered
    // otherStyle would stay empty.
    for (const QString &name : GlobalTabStyleList()->Names()) {
        if (name != activeStyle)
            otherStyle = name;
    }
    const QString aero = QString::number(AeroTheme());
    // Steps to the next of the styles 0 to 2 and wraps round, so 2 gives 0 and 0 gives 1. The
    // result is a style the page has an entry for and differs from the active one.
    const QString otherAero = QString::number((AeroTheme() + 1) % 3);
    return {
        {"StartupPage", "TrayIcon", kBool, "0", "1", false, false},
        {"OperationPage", "MaximumParallelProcesses", kInt, "1", "5", false, false},
        {"OperationPage", "OperationPinTime", kInt, "20", "0", false, false},
        {"OperationPage", "IgnoreFiles", kText, "Desktop.ini", "skip.me", false, false},
        {"OperationPage", "OperationBarDefaultState", kInt, "1", "0", false, false},
        {"OperationPage", "OperationNotifyCompletion", kBool, "1", "0", false, false},
        {"QuickLocatePage",
         "QuickLocateHotKey",
         kText,
         "Ctrl+Alt+Space",
         "Ctrl+Alt+K",
         false,
         false},
        {"SyncPage", "Synchronize/DefaultOption", kInt, "-1", "3", false, false},
        {"SyncPage", "Synchronize/Matching", kInt, "2", "0", false, false},
        {"SyncPage", "Synchronize/SkipEmptyFolders", kInt, "2", "1", false, false},
        {"SyncPage", "Synchronize/UseFastCopy", kInt, "2", "0", false, false},
        {"PanelSearchPage", "PanelSearch/RequireEnter", kBool, "1", "0", false, false},
        {"PanelSearchPage", "PanelSearch/DefaultMode", kInt, "0", "1", false, false},
        {"StateTabsPage", "PanelState", kBool, "1", "0", true, true},
        {"StateTabsPage", "PinPanelStates", kBool, "1", "0", false, false},
        {"StateTabsPage", "Panels/KeepOriginalPath", kBool, "0", "1", false, false},
        {"ProjectTabsPage", "Panels/ShowProjectTabs", kBool, "1", "0", true, true},
        {"ProjectTabsPage", "Panels/ShowProjectPanel", kBool, "1", "0", true, true},
        {"ProjectTabsPage", "Panels/TabChangePageColor", kBool, "1", "0", true, false},
        {"ProjectTabsPage", "Panels/ActivatePanelOnTab", kBool, "0", "1", false, false},
        {"FolderTabsPage", "Panels/ShowFolderTabs", kBool, "0", "1", true, true},
        {"FolderTabsPage", "Panels/LimitFolderTabs", kBool, "0", "1", false, false},
        {"FolderTabsPage", "Panels/FolderTabPerGroup", kBool, "0", "1", false, false},
        {"TabStylePage", "TabStyle", kText, activeStyle, otherStyle, true, false},
        {"SelectionToolsPage", "Panels/ShowPanelTools", kInt, "1", "2", true, true},
        {"GradientThemePage", "AeroTheme", kInt, aero, otherAero, true, false},
        {"PathViewPage", "Panels/PathView", kInt, "0", "2", true, false},
        {"PanelsPage", "Panels/ShowHiddenFiles", kBool, "0", "1", true, false},
        {"PanelsPage", "Panels/HotTrack", kBool, "0", "1", true, false},
        {"PanelsPage", "Panels/FullRowSelect", kBool, "0", "1", true, false},
        {"PanelsPage", "Panels/ShowHotTrackRect", kBool, "0", "1", true, false},
        {"PanelsPage", "Panels/AutoSpring", kInt, "1", "2", false, false},
        {"PanelsPage", "Panels/AutoSizeAdditionalColumns", kBool, "0", "1", false, false},
        {"PanelsPage", "Panels/AlwaysShowExtendedContextMenu", kBool, "0", "1", false, false},
        {"PanelsPage", "Panels/SelectFilesOnDiskCompare", kBool, "1", "0", false, false},
        {"PanelsPage", "Panels/LegacyTextToClipboard", kBool, "0", "1", false, false},
        {"PanelsPage", "Panels/ToolbarIconSize", kInt, "0", "2", false, false},
        {"PanelsPage", "Panels/FirstColumnFileEllipsis", kBool, "0", "1", false, false},
        {"SearchPage", "Panels/FullPathSearchResults", kBool, "0", "1", true, false},
        {"SearchPage", "Search/DefaultIncludeFolders", kBool, "1", "0", false, false},
        {"SearchPage", "Search/DefaultIncludeArchives", kBool, "0", "1", false, false},
        {"StartupExPage", "Panels/FixStartupRight", kBool, "0", "1", false, false},
        {"StartupExPage", "Panels/RightPanelFolder", kText, "/", "/tmp", false, false},
        {"StartupExPage", "Panels/FixStartupLeft", kBool, "0", "1", false, false},
        {"StartupExPage", "Panels/LeftPanelFolder", kText, "/", "/usr", false, false},
        {"EditorPage", "Editor/EscapeMinimize", kBool, "1", "0", false, false},
        {"EditorPage", "Editor/UseExternal", kBool, "0", "1", false, false},
        {"EditorPage", "Editor/EditorPath", kText, "", "/bin/true", false, false},
        {"EditorPage", "Editor/RenderHTML", kBool, "1", "0", false, false},
        {"FavoritesPage", "FavoriteFullDropDown", kBool, "0", "1", false, false},
    };
}

// Returns the first page of type T, or with a name the first that has that objectName too. The
// name narrows the search where several pages share a class, as the tab pages do through
// TOptionPageCheckBoxes. The result is nullptr when nothing matches.
template<class T>
T *findPage(TOptionsPagesMain &dialog, const QString &name = {})
{
    for (TOptionsPagesCustomItem *page : dialog.Pages().Pages()) {
        if (auto *typed = qobject_cast<T *>(page))
            if (name.isEmpty() || page->objectName() == name)
                return typed;
    }
    return nullptr;
}

// Finds a page by name and builds its controls, which the tests do before loading it or reaching
// into its frame. An unknown name gives nullptr, and most callers cast the result without a check.
// tabPageBoxes() calls this several times for one page, so a repeated BuildControls has to leave
// the page's state alone.
TOptionsPagesCustomItem *builtPage(TOptionsPagesMain &dialog, const QString &name)
{
    TOptionsPagesCustomItem *page = findPage<TOptionsPagesCustomItem>(dialog, name);
    if (page)
        page->BuildControls();
    return page;
}

// What the message hook answers and what it was shown. The hook holds a reference to it, so the
// object has to outlive the hook.
struct TAsked
{
    int answer = mrYes;
    QStringList texts;
};

} // namespace

// The settings directory lives as long as the test object and is deleted with it. The tests share
// the global settings tree, the startup file, the hooks and the tab style list. init() empties the
// first two, and a test that changes the others puts them back itself.
class tst_SettingsPages : public QObject
{
    Q_OBJECT

    QTemporaryDir fSettings;

    // A dialog without a parent, owned by the caller. The apply callback reports success without
    // applying anything, so a test can ask whether a page has reported a change without needing a
    // main window.
    std::unique_ptr<TOptionsPagesMain> newDialog()
    {
        auto dialog = std::make_unique<TOptionsPagesMain>(nullptr);
        dialog->SetOnApply([] { return true; });
        return dialog;
    }

    // The path comes from the page's own class, so the test reads and removes the very file the
    // page uses.
    static QString startupFile() { return TOptionPageStartup::StartupFileName(); }

private Q_SLOTS:
    void initTestCase()
    {
        // Set before the language, the pages or the settings are touched, so that a path looked up
        // later leads to the temporary directory and not to the user's settings. encodeName gives
        // the bytes of a file name in the form the system expects.
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fSettings.path()));
        // hotKeySet() compares message texts literally, so the language has to be fixed to
        // English.
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        // Fills the global list the dialogs take their pages from, so it comes before the first
        // newDialog(). cleanupTestCase() frees the list.
        RegisterOptionsPages();
    }

    void cleanupTestCase()
    {
        // A failed check returns from a test at once, so hotKeySet() may not reach its own lines
        // that clear the hooks. They are cleared here before the pages are freed.
        SetMessageDlgHook({});
        OptionsHooks().RegisterQuickLocateKey = {};
        FreeGlobalOptionsPages();
    }

    // Qt Test runs this before every test function and again before every data row, so one row's
    // saved values do not reach the next.
    void init()
    {
        ZelvoSettings().RemoveChilds();
        // The result is ignored: remove returns false when there is no file, which is the usual
        // case.
        QFile::remove(startupFile());
    }

    // Each page is registered once, on the tab its table gives.
    void registered()
    {
        const auto dialog = newDialog();
        // Expected tab text by page name. The text is compared whole, so the "|x" endings count.
        const QHash<QString, QString> tabs = {{"StartupPage", "Settings"},
                                              {"OperationPage", "Settings|x"},
                                              {"QuickLocatePage", "Settings"},
                                              {"SyncPage", "Settings"},
                                              {"PanelSearchPage", "Settings"},
                                              {"StateTabsPage", "Visual|x"},
                                              {"ProjectTabsPage", "Visual|x"},
                                              {"FolderTabsPage", "Visual|x"},
                                              {"TabStylePage", "Visual"},
                                              {"SelectionToolsPage", "Panel"},
                                              {"GradientThemePage", "Visual"},
                                              {"PathViewPage", "Panel"},
                                              {"GradientIconPackPage", "Visual"},
                                              {"PanelsPage", "Panel"},
                                              {"SearchPage", "Settings|x"},
                                              {"StartupExPage", "Panel"},
                                              {"EditorPage", "Tools"},
                                              {"FavoritesPage", "Tools"}};
        for (auto it = tabs.cbegin(); it != tabs.cend(); ++it) {
            // Counted rather than searched for, so both a page that is absent (0) and one
            // registered twice (2) fail the check below.
            int found = 0;
            for (TOptionsPagesCustomItem *page : dialog->Pages().Pages()) {
                if (page->objectName() == it.key()) {
                    ++found;
                    QCOMPARE(page->Tab(), it.value());
                }
            }
            QVERIFY2(found == 1, qPrintable(it.key()));
        }
    }

    // An empty tree: every key takes its default, and saving writes it.
    void defaults()
    {
        const auto dialog = newDialog();
        // Stays empty throughout, so whatever a page shows after loading comes from its own
        // defaults. All pages save into one tree, which works because no two pages in the table
        // share a path.
        TTreeFilerNode empty;
        TTreeFilerNode saved;
        for (const QString &name : pageNames()) {
            TOptionsPagesCustomItem *page = builtPage(*dialog, name);
            QVERIFY2(page, qPrintable(name));
            page->LoadPage(empty, soNormal);
            page->SaveToFiler(saved, soNormal);
        }
        // The message carries the path and the value found, so a key that was not saved shows up
        // as, say, "Panels/HotTrack ?".
        for (const TKeyRow &row : keyRows())
            QVERIFY2(readValue(saved, row) == row.def,
                     qPrintable(row.path + u' ' + readValue(saved, row)));
        // The panel behaviour page ticks one box only.
        auto *panels = findPage<TOptionPanelsPage>(*dialog);
        // Looks at the controls rather than the saved tree, and names the boxes found, so a
        // failure says which one is ticked by mistake.
        QStringList ticked;
        for (QCheckBox *box : panels->Frame()->findChildren<QCheckBox *>()) {
            if (box->isChecked())
                ticked << box->objectName();
        }
        QCOMPARE(ticked, QStringList{"cbSelectFilesOnDiskCompare"});
    }

    // Every key off its default survives a load and a save; a theme and a layout carry exactly
    // their keys and leave the rest of the pages' keys out.
    void storeOptions_data()
    {
        // The option travels as an int, which Qt Test's data columns take without registering the
        // enum, and storeOptions() casts it back.
        QTest::addColumn<int>("option");
        QTest::newRow("normal") << int(soNormal);
        QTest::newRow("theme") << int(soTheme);
        QTest::newRow("layout") << int(soLayout);
    }
    void storeOptions()
    {
        QFETCH(int, option);
        const auto store = TOptionsPagesStoreOption(option);
        TTreeFilerNode full;
        const std::vector<TKeyRow> rows = keyRows();
        // The tree holds every row whichever store is tested. A theme that let a foreign key
        // through would therefore have a value to save, and the key comparison would show it.
        for (const TKeyRow &row : rows)
            writeValue(full, row, row.other);
        const auto dialog = newDialog();
        TTreeFilerNode saved;
        for (const QString &name : pageNames()) {
            TOptionsPagesCustomItem *page = builtPage(*dialog, name);
            // Loading and saving use the same store option, so a key has to be carried in both
            // directions to arrive with its changed value.
            page->LoadPage(full, store);
            page->SaveToFiler(saved, store);
        }
        QStringList expected;
        for (const TKeyRow &row : rows) {
            // The normal store takes every row, the other two go by their column. For a layout
            // this leaves five paths: PanelState, and ShowProjectTabs, ShowProjectPanel,
            // ShowFolderTabs and ShowPanelTools under Panels.
            const bool carried = store == soNormal || (store == soTheme && row.theme)
                                 || (store == soLayout && row.layout);
            if (carried) {
                expected << row.path;
                QVERIFY2(readValue(saved, row) == row.other, qPrintable(row.path));
            }
        }
        // The values were checked above; this list catches keys that were saved but should not
        // have been.
        QStringList keys = keysOf(saved);
        // The favourites' own settings come with the normal store.
        keys.removeIf([](const QString &key) { return key.startsWith(u"Favorites/"); });
        // Both lists are sorted because the tree follows the order of saving and the table its
        // own.
        keys.sort();
        expected.sort();
        QCOMPARE(keys, expected);
    }

    // The encodings the pages translate between the stored value and the controls.
    void operationsEncoding_data()
    {
        // The box stands for "not -1": a stored -1 clears it, while 0 leaves it ticked and is kept
        // as 0. The 0 row catches a page that treats zero as off.
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<int>("saved");
        QTest::newRow("-1 clear") << -1 << false << -1;
        QTest::newRow("0 ticked") << 0 << true << 0;
        QTest::newRow("5") << 5 << true << 5;
    }
    void operationsEncoding()
    {
        QFETCH(int, stored);
        QFETCH(bool, ticked);
        QFETCH(int, saved);
        const auto dialog = newDialog();
        auto *page = static_cast<TOptionPagesOperation *>(builtPage(*dialog, "OperationPage"));
        TTreeFilerNode tree;
        // Both keys get the same stored number, so each data row tests the two box and number
        // pairs together.
        tree.WriteInteger(QStringLiteral("MaximumParallelProcesses"), stored);
        tree.WriteInteger(QStringLiteral("OperationPinTime"), stored);
        // A state of -1 is shown as entry 1 and saved as 1, so it does not survive a round trip.
        tree.WriteInteger(QStringLiteral("OperationBarDefaultState"), -1);
        page->LoadPage(tree, soNormal);
        TOptionPageOperationFrame *frame = page->Frame();
        QCOMPARE(frame->cbMaximumParallelProcesses->isChecked(), ticked);
        QCOMPARE(frame->udMaximumParallelProcesses->isEnabled(), ticked);
        QCOMPARE(frame->cbOperationPinTime->isChecked(), ticked);
        QCOMPARE(frame->udOperationPinTime->isEnabled(), ticked);
        QCOMPARE(frame->cbDefaultStateOperationBar->currentIndex(), 1);
        TTreeFilerNode out;
        page->SaveToFiler(out, soNormal);
        // The fallback 99 is not the saved value in any data row, so a key that was not written
        // fails here.
        QCOMPARE(out.ReadInteger(QStringLiteral("MaximumParallelProcesses"), 99), saved);
        QCOMPARE(out.ReadInteger(QStringLiteral("OperationPinTime"), 99), saved);
        QCOMPARE(out.ReadInteger(QStringLiteral("OperationBarDefaultState"), 99), 1);
        // Loading reports nothing; a user's click reports to the close.
        QVERIFY(!dialog->ApplyOnClose());
        // A click flips the box, so the number field ends up enabled exactly when the box was
        // clear before.
        frame->cbMaximumParallelProcesses->click();
        QVERIFY(dialog->ApplyOnClose());
        QCOMPARE(frame->udMaximumParallelProcesses->isEnabled(), !ticked);
    }

    void syncEncoding()
    {
        const auto dialog = newDialog();
        auto *page = static_cast<TOptionPageSync *>(builtPage(*dialog, "SyncPage"));
        TTreeFilerNode tree;
        TTreeFilerNode *sync = tree.GetNodeByName(QStringLiteral("Synchronize"));
        // The list position is the stored value plus one: -1 is shown as entry 0, and entry 3
        // chosen below is saved as 2.
        sync->WriteInteger(QStringLiteral("DefaultOption"), -1);
        sync->WriteInteger(QStringLiteral("Matching"), 2);
        sync->WriteInteger(QStringLiteral("SkipEmptyFolders"), 1);
        sync->WriteInteger(QStringLiteral("UseFastCopy"), 0);
        page->LoadPage(tree, soNormal);
        TFrameSync *frame = page->Frame();
        QCOMPARE(frame->cbSyncMode->currentIndex(), 0);
        // The stored numbers do not follow Qt::CheckState. Here 0 is clear, 1 is ticked and 2 is
        // the middle state, while Qt counts the middle state as 1 and ticked as 2. A plain cast in
        // either direction would swap the last two.
        QCOMPARE(frame->cbMatching->checkState(), Qt::PartiallyChecked);
        QCOMPARE(frame->cbSkipEmptyFolders->checkState(), Qt::Checked);
        QCOMPARE(frame->cbUseFastCopy->checkState(), Qt::Unchecked);
        frame->cbSyncMode->setCurrentIndex(3);
        // A translation keeps the user's entry.
        page->RefreshTexts();
        QCOMPARE(frame->cbSyncMode->currentIndex(), 3);
        // Refreshing the texts must not append a second set of entries either; six entries
        // correspond to the stored values -1 to 4.
        QCOMPARE(frame->cbSyncMode->count(), 6);
        TTreeFilerNode out;
        page->SaveToFiler(out, soNormal);
        TTreeFilerNode *saved = out.GetNodeByName(QStringLiteral("Synchronize"));
        QCOMPARE(saved->ReadInteger(QStringLiteral("DefaultOption"), 99), 2);
        QCOMPARE(saved->ReadInteger(QStringLiteral("Matching"), 99), 2);
        QCOMPARE(saved->ReadInteger(QStringLiteral("SkipEmptyFolders"), 99), 1);
        QCOMPARE(saved->ReadInteger(QStringLiteral("UseFastCopy"), 99), 0);
    }

    // A window style no entry has shows the default and saves it; an unknown tab style selects
    // nothing.
    void singleChoiceEncoding()
    {
        const auto dialog = newDialog();
        auto *theme
            = static_cast<TOptionPagesGradientTheme *>(builtPage(*dialog, "GradientThemePage"));
        auto *tabs = static_cast<TOptionPagesTabStyle *>(builtPage(*dialog, "TabStylePage"));
        TTreeFilerNode tree;
        tree.WriteInteger(QStringLiteral("AeroTheme"), 5);
        tree.WriteString(QStringLiteral("TabStyle"), QStringLiteral("No such style"));
        // The theme store is enough for both pages, since the table marks AeroTheme and TabStyle
        // as carried by a theme.
        theme->LoadPage(tree, soTheme);
        tabs->LoadPage(tree, soTheme);
        QCOMPARE(theme->cbStyle()->currentIndex(), TOptionPagesGradientTheme::DefaultStyle());
        QCOMPARE(TOptionPagesGradientTheme::DefaultStyle(), 2);
        // An index of -1 is how a QComboBox says that no entry is selected.
        QCOMPARE(tabs->cbStyle()->currentIndex(), -1);
        TTreeFilerNode out;
        theme->SaveToFiler(out, soTheme);
        // The unknown 5 is not handed back: what is saved is the default the page showed.
        QCOMPARE(out.ReadInteger(QStringLiteral("AeroTheme"), 99), 2);
    }

    // Apply of the tab style makes it the active one at once and reports the change; of the
    // window style calls the main window's hook.
    void applyButtons()
    {
        const auto dialog = newDialog();
        auto *tabs = static_cast<TOptionPagesTabStyle *>(builtPage(*dialog, "TabStylePage"));
        const QString before = GlobalTabStyleList()->ActiveStyle();
        // The tab style list is global, so the old style is put back on every way out, a failed
        // check included. The name is captured by value.
        const auto restore
            = qScopeGuard([before] { GlobalTabStyleList()->SetActiveStyle(before); });
        // Picks an entry that is not the active one: 1 if the active style stands first in the
        // list, otherwise 0.
        const int other = tabs->cbStyle()->findText(before) == 0 ? 1 : 0;
        tabs->cbStyle()->setCurrentIndex(other);
        // Selecting an entry alone changes nothing; the style switches with the button.
        QCOMPARE(GlobalTabStyleList()->ActiveStyle(), before);
        tabs->btnApply()->click();
        QCOMPARE(GlobalTabStyleList()->ActiveStyle(), tabs->cbStyle()->itemText(other));
        // This change is reported through the dialog's apply timer, not through ApplyOnClose as on
        // the operation page.
        QVERIFY(dialog->ApplyTimer().isActive());

        auto *theme
            = static_cast<TOptionPagesGradientTheme *>(builtPage(*dialog, "GradientThemePage"));
        // Starts at a value that no entry has, so a hook that was never called cannot pass as
        // style 1.
        int styled = -1;
        OptionsHooks().SetWindowStyle = [&styled](int style) {
            styled = style;
        };
        // Declared after styled, so it is destroyed first and the hook is gone before the variable
        // it refers to.
        const auto unhook = qScopeGuard([] { OptionsHooks().SetWindowStyle = {}; });
        theme->cbStyle()->setCurrentIndex(1);
        theme->btnApply()->click();
        QCOMPARE(styled, 1);
    }

    // "StartingInstances": only 123 turns the splash off; saving writes 32 or 123.
    void startingInstances_data()
    {
        // The rows 0 and 7 tell "is not 123" apart from "is 32": both count as on, and a save
        // turns them into 32.
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("on");
        QTest::newRow("32") << 32 << true;
        QTest::newRow("0") << 0 << true;
        QTest::newRow("7") << 7 << true;
        QTest::newRow("123") << 123 << false;
    }
    void startingInstances()
    {
        QFETCH(int, stored);
        QFETCH(bool, on);
        TTreeFilerNode file;
        file.WriteInteger(QStringLiteral("StartingInstances"), stored);
        // Carried along to show that the two keys are independent. It is neither the first entry
        // nor the 0 used as fallback below.
        file.WriteInteger(QStringLiteral("MultipleInstances"), 2);
        // The file has to be there before LoadPage, which takes both values from it. The tree
        // passed to LoadPage is empty and contributes nothing to them.
        QVERIFY(file.SaveToXML(startupFile()));
        const auto dialog = newDialog();
        auto *page = static_cast<TOptionPageStartup *>(builtPage(*dialog, "StartupPage"));
        TTreeFilerNode tree;
        page->LoadPage(tree, soNormal);
        QCOMPARE(page->SettingEnabled(), on);
        QCOMPARE(page->MultipleInstances(), 2);
        page->SaveToFiler(tree, soNormal);
        TTreeFilerNode written;
        QVERIFY(written.LoadFromXML(startupFile()));
        QCOMPARE(written.ReadInteger(QStringLiteral("StartingInstances"), 0), on ? 32 : 123);
        QCOMPARE(written.ReadInteger(QStringLiteral("MultipleInstances"), 0), 2);
    }

    // Without the file: the first entry and the splash on. A save keeps what else the file holds
    // (a starting copy's mark, a key of its own) and never touches it for a theme or a layout.
    void startupXml()
    {
        const auto dialog = newDialog();
        auto *page = static_cast<TOptionPageStartup *>(builtPage(*dialog, "StartupPage"));
        TTreeFilerNode tree;
        // init() has removed the file, so this load finds neither a file nor a key in the tree.
        page->LoadPage(tree, soNormal);
        QCOMPARE(page->MultipleInstances(), 0);
        QVERIFY(page->SettingEnabled());
        QVERIFY(!page->TrayIcon());
        // The panel's colour follows the tray switch: the disabled colour while it is off, the
        // page colour after the click below.
        QCOMPARE(page->Frame()->AeroPanel1->Color(), kOptionsDisabledColor);
        page->SaveToFiler(tree, soTheme);
        page->SaveToFiler(tree, soLayout);
        // No earlier step of this test writes the file, so its existence would mean one of the two
        // saves above did.
        QVERIFY(!QFile::exists(startupFile()));

        TTreeFilerNode file;
        file.WriteInteger(QStringLiteral("Starting"), 1);
        file.WriteString(QStringLiteral("Unknown"), QStringLiteral("kept"));
        QVERIFY(file.SaveToXML(startupFile()));
        page->LoadPage(tree, soNormal);
        TSmootSwitch *tray = page->Frame()->btnEnableTray;
        // A real mouse event at the centre of the switch, so the control's own handling runs
        // rather than a setter.
        QTest::mouseClick(tray, Qt::LeftButton, {}, tray->rect().center());
        // Polls while events are processed, because the new state need not be there when the click
        // returns. It goes on as soon as the state changes; the timeout is just the upper limit.
        QTRY_VERIFY_WITH_TIMEOUT(page->TrayIcon(), 20000);
        QCOMPARE(page->Frame()->AeroPanel1->Color(), kOptionsPageColor);
        page->Frame()->cbMultipleInstances->setCurrentIndex(1);
        page->SetSettingEnabled(false);
        page->SaveToFiler(tree, soNormal);
        // The tray setting goes to the settings tree, while the two instance keys checked below go
        // to the file.
        QVERIFY(tree.ReadBool(QStringLiteral("TrayIcon"), false));
        TTreeFilerNode written;
        QVERIFY(written.LoadFromXML(startupFile()));
        // Both keys are unknown to the page's controls, so they survive only if a save updates the
        // file's content instead of writing a new one from the controls.
        QCOMPARE(written.ReadInteger(QStringLiteral("Starting"), 0), 1);
        QCOMPARE(written.ReadString(QStringLiteral("Unknown"), QString()), QStringLiteral("kept"));
        QCOMPARE(written.ReadInteger(QStringLiteral("MultipleInstances"), 0), 1);
        QCOMPARE(written.ReadInteger(QStringLiteral("StartingInstances"), 0), 123);
    }

    // Reset brings the table's defaults back and reports the page's change.
    void reset_data()
    {
        QTest::addColumn<QString>("name");
        // Pages that save the keys of keyRows() and have a Reset button to click. FavoritesPage is
        // left out because it has none, as noResetOnFavourites() checks.
        for (const char *name : {"QuickLocatePage",
                                 "SyncPage",
                                 "PanelSearchPage",
                                 "PanelsPage",
                                 "SearchPage",
                                 "StartupExPage",
                                 "EditorPage"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void reset()
    {
        QFETCH(QString, name);
        TTreeFilerNode full;
        std::vector<TKeyRow> rows = keyRows();
        // Keeps the rows of this page alone. remove_if moves them to the front and erase drops the
        // rest.
        rows.erase(std::remove_if(rows.begin(),
                                  rows.end(),
                                  [&name](const TKeyRow &row) { return row.page != name; }),
                   rows.end());
        for (const TKeyRow &row : rows)
            writeValue(full, row, row.other);
        const auto dialog = newDialog();
        auto *page = static_cast<TOptionsPagesItem *>(builtPage(*dialog, name));
        page->LoadPage(full, soNormal);
        QVERIFY(page->ResetButton());
        // Loading must stay silent in both ways of reporting. Otherwise the check after the click
        // would pass without Reset having reported anything.
        QVERIFY(!dialog->ApplyOnClose() && !dialog->ApplyTimer().isActive());
        page->ResetButton()->click();
        // Pages differ in how they report a change, some at the close and some through the timer,
        // so either is accepted.
        QVERIFY(dialog->ApplyOnClose() || dialog->ApplyTimer().isActive());
        TTreeFilerNode saved;
        page->SaveToFiler(saved, soNormal);
        // Every key was loaded with its other value, so finding the default here shows that Reset
        // changed the control and that the save took it from there.
        for (const TKeyRow &row : rows)
            QVERIFY2(readValue(saved, row) == row.def, qPrintable(row.path));
    }

    void noResetOnFavourites()
    {
        const auto dialog = newDialog();
        auto *page = static_cast<TOptionsPagesItem *>(builtPage(*dialog, "FavoritesPage"));
        QVERIFY(!page->ResetButton());
        // isHidden is asked instead of isVisible because the dialog is not shown, and isVisible
        // would be false for any child of it.
        QVERIFY(!page->OptionsButton()->isHidden());
    }

    // Options shows every box of a tab page, below the page's header (the column makes room for
    // all three open at once), and hides every one again.
    void tabPageBoxes()
    {
        const auto dialog = newDialog();
        // The checks on positions and heights need a dialog that is shown with this tab active, so
        // that its layouts are applied.
        dialog->show();
        dialog->SetActiveTab(QStringLiteral("Visual"));
        const QList<const char *> names = {"StateTabsPage", "ProjectTabsPage", "FolderTabsPage"};
        for (const char *name : names) {
            auto *page = static_cast<TOptionPageCheckBoxes *>(builtPage(*dialog, name));
            // Guards the loops over Boxes(): with an empty list they would pass without checking
            // anything.
            QVERIFY(page->Boxes().size() >= 2);
            page->OptionsButton()->click();
            for (QCheckBox *box : page->Boxes())
                QVERIFY2(!box->isHidden(), name);
        }
        // A second loop, so that the positions are measured once all three pages are open and
        // compete for the column's height.
        for (const char *name : names) {
            auto *page = static_cast<TOptionPageCheckBoxes *>(builtPage(*dialog, name));
            QPushButton *button = page->OptionsButton();
            // A lambda, because the check is repeated until the layout has settled. It answers
            // false instead of failing, which leaves the verdict to the macro.
            const auto below = [page, button] {
                // The lower edge of the button in the page's coordinates, taken as the end of the
                // header. With the button at 4 and 24 high it is 28, so a box starting at 30
                // passes and one at 20 does not.
                const int headerBottom = button->mapTo(page, QPoint(0, button->height())).y();
                for (QCheckBox *box : page->Boxes()) {
                    if (box->mapTo(page, QPoint(0, 0)).y() < headerBottom)
                        return false;
                }
                // The page must also have its minimum height; boxes in the right order could still
                // be squeezed or cut off.
                return page->height() >= page->minimumSizeHint().height();
            };
            QTRY_VERIFY2(below(), name);
        }
        for (const char *name : names) {
            auto *page = static_cast<TOptionPageCheckBoxes *>(builtPage(*dialog, name));
            // The same button toggles, so this second click closes what the first loop opened.
            page->OptionsButton()->click();
            for (QCheckBox *box : page->Boxes())
                QVERIFY2(box->isHidden(), name);
        }
    }

    // Set registers through the main window's hook: a failure keeps the key the page saves;
    // success saves the new one. Typing alone saves nothing new.
    void hotKeySet()
    {
        // This and the two variables below are captured by reference in the hooks, which is why
        // the hooks are cleared at the end of the test.
        TAsked asked;
        SetMessageDlgHook([&asked](const QString &text, TMsgDlgType, TMsgDlgButtons, int) {
            asked.texts << text;
            return asked.answer;
        });
        QStringList registered;
        // Switches the hook between refusing and accepting, so one dialog goes through both
        // outcomes.
        bool accept = false;
        OptionsHooks().RegisterQuickLocateKey = [&](const QString &key) {
            registered << key;
            return accept;
        };
        const auto dialog = newDialog();
        auto *page = static_cast<TOptionPageQuickLocate *>(builtPage(*dialog, "QuickLocatePage"));
        TTreeFilerNode tree;
        tree.WriteString(QStringLiteral("QuickLocateHotKey"), QStringLiteral("Ctrl+Alt+K"));
        page->LoadPage(tree, soNormal);
        QCOMPARE(page->Frame()->edShortCut->text(), QStringLiteral("Ctrl+Alt+K"));
        page->Frame()->edShortCut->setText(QStringLiteral("Ctrl+Alt+J"));
        page->Frame()->btnSet->click();
        QCOMPARE(registered, QStringList{"Ctrl+Alt+J"});
        QCOMPARE(asked.texts, QStringList{"Registration of hot key failed"});
        // A refused key counts as no change, so nothing is pending at the close although the field
        // shows new text.
        QVERIFY(!dialog->ApplyOnClose());
        TTreeFilerNode out;
        page->SaveToFiler(out, soNormal);
        // The field still reads Ctrl+Alt+J here. What is saved is the last accepted key, not the
        // text of the field.
        QCOMPARE(out.ReadString(QStringLiteral("QuickLocateHotKey"), {}),
                 QStringLiteral("Ctrl+Alt+K"));
        accept = true;
        // The field was not touched since the refusal, so the same Ctrl+Alt+J is offered again and
        // now accepted.
        page->Frame()->btnSet->click();
        QCOMPARE(asked.texts.last(), QStringLiteral("Registration of hot key is successful"));
        QVERIFY(dialog->ApplyOnClose());
        page->SaveToFiler(out, soNormal);
        QCOMPARE(out.ReadString(QStringLiteral("QuickLocateHotKey"), {}),
                 QStringLiteral("Ctrl+Alt+J"));
        // The field takes a typed combination as its text.
        page->Frame()->edShortCut->setFocus();
        // The key press has to replace the text with the name of the combination. In an ordinary
        // line edit it would leave the old text standing.
        QTest::keyClick(
            page->Frame()->edShortCut, Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(page->Frame()->edShortCut->text(), QStringLiteral("Ctrl+Alt+F5"));
        // The hooks refer to local variables of this function and must not outlive it.
        SetMessageDlgHook({});
        OptionsHooks().RegisterQuickLocateKey = {};
    }

    // The path field follows the box at once; a chosen file the user may not run is refused.
    void editorProgram()
    {
        QTemporaryDir folder;
        const QString plain = folder.filePath(QStringLiteral("notes.txt"));
        const QString program = folder.filePath(QStringLiteral("editor.sh"));
        // Both files get the same content, so the permission set below is the one thing that can
        // make the page treat them differently.
        for (const QString &name : {plain, program}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
        }
        // Gives the owner the right to run the script. notes.txt keeps the permissions it was
        // created with, which do not include that right.
        QVERIFY(
            QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QString answer;
        // Takes the place of the program chooser, which would wait for a user. It returns whatever
        // answer holds at the time of the click, so the test can change the choice between clicks.
        GlobalViewers().SetChooseProgram(
            [&answer](QWidget *, const QString &, const QString &, const QString &) {
                return answer;
            });
        // Declared after answer and therefore run before it is destroyed, also when a check fails.
        const auto restore = qScopeGuard([] { GlobalViewers().SetChooseProgram({}); });
        const auto dialog = newDialog();
        auto *page = static_cast<TOptionPagesEditor *>(builtPage(*dialog, "EditorPage"));
        TTreeFilerNode tree;
        page->LoadPage(tree, soNormal);
        TOptionPagesEditorFrame *frame = page->Frame();
        // The empty tree gives UseExternal its default of off, so the field and its button start
        // disabled.
        QVERIFY(!frame->edExternalEditor->isEnabled());
        QVERIFY(!frame->btnBrowseExternalEditor->isEnabled());
        frame->cbUseExternalEditor->click();
        QVERIFY(frame->edExternalEditor->isEnabled());
        QVERIFY(frame->btnBrowseExternalEditor->isEnabled());
        QVERIFY(dialog->ApplyOnClose());
        answer = plain;
        frame->btnBrowseExternalEditor->click();
        // The refusal leaves the field as it was, which is empty here, rather than showing the
        // rejected path.
        QCOMPARE(frame->edExternalEditor->text(), QString());
        answer = program;
        frame->btnBrowseExternalEditor->click();
        QCOMPARE(frame->edExternalEditor->text(), program);
    }
};

// Creates the application object the widgets need and runs the private slots as tests. The moc
// file is included below because a class with Q_OBJECT that is defined in a .cpp file needs its
// generated code in the same unit.
QTEST_MAIN(tst_SettingsPages)
#include "tst_settingspages.moc"
