// The panel's own commands on real folders: the numbered selection and navigation commands, the
// numeric-pad selection keys, the action buttons, new text files (never over a name that is
// taken) and text typed into the path bar (searches, web addresses, console lines never run).

#include "panel/tzelvopanel.h"

#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/ui/toperationdialog.h"
#include "operations/ui/tprogressitems.h"
#include "operations/zelvoitemoperations.h"
#include "panel/teasyeditmanager.h"
#include "panel/tzelvobrowse.h"
#include "panel/tzelvobrowsebuttons.h"
#include "panel/tzelvodrivetoolbar.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvotool.h"
#include "tests/common/temptree.h"
#include "tests/filesystem/teststorage.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// What the stand-in tools were told, in order: "<class>:<call>".
QStringList &toolLog()
{
    // Built on first use and shared by the tools and the tests. init() empties it before each test
    // row, so a row reads just its own calls.
    static QStringList log;
    return log;
}

// Common base of the test tools. OpenFrame() still runs the real one, so the panel counts and
// closes the frame like a normal tool, and the log entry is added on top.
class TestToolBase : public TZelvoTool
{
public:
    using TZelvoTool::TZelvoTool;
    bool OpenFrame() override
    {
        TZelvoTool::OpenFrame();
        // ClassName() gives the concrete class, so this one line yields "TZelvoSearchTool:open"
        // for one tool and "TZelvoConsole:open" for another.
        toolLog() << ClassName() + QStringLiteral(":open");
        return true;
    }
};

// The class name matters: the panel finds its tools by registered class name, so renaming this
// class would break the link as well as the expected log lines.
class TZelvoSelectTool : public TestToolBase, public IZelvoSelectTool
{
    ZELVO_TOOL_CLASS(TZelvoSelectTool, TZelvoTool)
public:
    using TestToolBase::TestToolBase;
    void Initialize(int keyCode) override
    {
        // Logged after the ":open" entry, so the expected lists also fix the order: the frame is
        // opened first and the key code handed over second.
        toolLog() << QStringLiteral("TZelvoSelectTool:%1").arg(keyCode);
    }
};

class TZelvoSearchTool : public TestToolBase, public IZelvoSearchTool
{
    ZELVO_TOOL_CLASS(TZelvoSearchTool, TZelvoTool)
public:
    using TestToolBase::TestToolBase;
    // The text is logged exactly as received. Trimming of blanks or of the leading "?" must
    // therefore have happened in the panel.
    void SearchFor(const QString &text) override { toolLog() << "TZelvoSearchTool:" + text; }
};

// Takes no data from the panel, so opening it is the one thing it can log.
class TZelvoPanelSearchTool : public TestToolBase
{
    ZELVO_TOOL_CLASS(TZelvoPanelSearchTool, TZelvoTool)
public:
    using TestToolBase::TestToolBase;
};

class TZelvoConsole : public TestToolBase, public IZelvoConsoleTool
{
    ZELVO_TOOL_CLASS(TZelvoConsole, TZelvoTool)
public:
    using TestToolBase::TestToolBase;
    // Keeps the command as text in the log and runs nothing, which lets typedText() pass command
    // lines without effect.
    void SetCommandText(const QString &text) override { toolLog() << "TZelvoConsole:" + text; }
};

// Logs the extra entries the panel handed it, by caption.
class TZelvoDriveSelectTool : public TestToolBase, public IZelvoDriveSelectTool
{
    ZELVO_TOOL_CLASS(TZelvoDriveSelectTool, TZelvoTool)
public:
    using TestToolBase::TestToolBase;
    void SetOnGetCustomDrive(TZelvoGetCustomDrive handler) override
    {
        // Kept until OpenFrame() uses it, so the panel has to set the handler before it opens the
        // frame for the entries to appear in the log.
        fHandler = std::move(handler);
    }
    bool OpenFrame() override
    {
        TestToolBase::OpenFrame();
        QStringList captions;
        // Asks for entry 0, 1, 2 and so on until the handler returns null. With two entries it is
        // called three times and the log shows "one,two". Without a handler the loop ends at once
        // and the caption list is empty.
        for (int idx = 0; fHandler; ++idx) {
            QString caption;
            int helpTag = 0;
            if (!fHandler(this, idx, caption, helpTag))
                break;
            captions << caption;
        }
        toolLog() << "TZelvoDriveSelectTool:" + captions.join(u',');
        return true;
    }

private:
    TZelvoGetCustomDrive fHandler;
};

// Registers or withdraws the four tools most tests rely on. TZelvoDriveSelectTool is left out on
// purpose of this list: its own test registers and withdraws it.
void registerTools(bool on)
{
    const TZelvoToolClass *classes[] = {&ZelvoToolClass<TZelvoSelectTool>(),
                                        &ZelvoToolClass<TZelvoSearchTool>(),
                                        &ZelvoToolClass<TZelvoPanelSearchTool>(),
                                        &ZelvoToolClass<TZelvoConsole>()};
    for (const TZelvoToolClass *toolClass : classes) {
        // Withdrawing first makes repeated calls harmless: registerTools(true) on registered
        // classes ends with one registration of each, so the scope guards can call it whatever
        // state a test stopped in.
        UnregisterToolClass(*toolClass);
        if (on)
            RegisterToolClass(*toolClass);
    }
}

// The window's side of the panels, reduced to a list. It does not own the panels; the test fixture
// does, and it destroys them before the host.
class TestHost : public IZelvoPanelHost
{
public:
    QList<TZelvoPanel *> panels;
    QList<TZelvoPanel *> Panels() const override { return panels; }
    TZelvoPanel *Neighbour(const TZelvoPanel *panel) const override
    {
        // The first panel that is not the asking one. With two panels that is the other one; with
        // a single panel, as in the storage test, the result is null.
        for (TZelvoPanel *each : panels) {
            if (each != panel)
                return each;
        }
        return nullptr;
    }
};

// True once the list has settled: activated, no delayed update pending, no work running and a
// folder shown. Tests wait for this before they read items. The ".." entry counts as an item, so a
// folder without files passes too.
bool listed(const TZelvoListView *list)
{
    return list->Activated() && !list->DelayUpdatePending() && list->Busy().isEmpty()
           && list->FolderItem() && list->ItemCount() > 0;
}

// Empty while the panel shows no folder, so it can be polled during a change of folder.
QString shownPath(const TZelvoPanel &panel)
{
    return panel.FolderItem() ? panel.FolderItem()->GetFileSystemPath() : QString();
}

// Relies on GetFiles(i) and Item(i) meaning the same row. Compares names exactly, case included,
// and gives null when the name is not listed, which also serves as the test for "not there yet".
TEasyItem *itemNamed(TZelvoListView *list, const QString &name)
{
    for (int i = 0; i < list->ItemCount(); ++i) {
        if (list->GetFiles(i)->GetName() == name)
            return list->Item(i);
    }
    return nullptr;
}

// An empty string means that no item has the focus.
QString focusedName(const TZelvoListView *list)
{
    const auto *focused = static_cast<const TZelvoListItem *>(list->FocusedItem());
    return focused ? focused->File()->GetName() : QString();
}

// Reads the selection from the items and sorts it, so results do not depend on the list's own sort
// order. Expected lists must be sorted the same way: by character code, with "README" before
// "a.txt".
QStringList selectedNames(TZelvoListView *list)
{
    QStringList names;
    for (int i = 0; i < list->ItemCount(); ++i) {
        if (list->Item(i)->Selected())
            names << list->GetFiles(i)->GetName();
    }
    names.sort();
    return names;
}

// Replaces the selection instead of adding to it. The names must be in the listing, since the
// result of itemNamed() is passed on unchecked.
void selectOnly(TZelvoListView *list, const QStringList &names)
{
    list->ClearSelection();
    for (const QString &name : names)
        list->SetSelected(itemNamed(list, name), true);
}

// The folder of the selection tests: files with and without extensions, names that would be
// masks, and folders with and without a dot.
const QStringList kFiles
    = {"a.txt", "b.txt", "c.TXT", "a.md", "README", "Makefile", "*.txt", "x;y.md"};
// "d2.txt" shows whether a command goes by extension or by kind: selecting "*.txt" by extension
// includes it, selecting files does not.
const QStringList kFolders = {"d1", "d2.txt"};

// Ten names, eight files and two folders. The ".." entry is missing because select all is expected
// to leave it unselected.
QStringList allNames()
{
    QStringList names = kFiles + kFolders;
    names.sort();
    return names;
}

// Works on its own copy and keeps the order, so a sorted list stays sorted.
QStringList without(QStringList names, const QStringList &gone)
{
    for (const QString &name : gone)
        names.removeAll(name);
    return names;
}

// The test storage's operation that also makes new empty files, as archives and sites do.
class TNewFileStorageOperation : public TTestStorageOperation
{
public:
    using TTestStorageOperation::TTestStorageOperation;
    // Reads the archive from disk, appends one entry without data and writes it back. A failure to
    // load or save, or a name already taken, is reported as orError, and a taken name leaves the
    // archive untouched.
    TZelvoOperationResult OperationNewFile(TZelvoFolder *sourceFolder,
                                           const QString &newName) override
    {
        TTestArchive archive;
        if (!archive.Load(Storage()->Path()))
            return orError;
        const QString folder = sourceFolder->Folder()->GetVirtualPath();
        TTestArchiveEntry entry;
        // Entry paths are relative to the archive: in folder "d" the name "New File.txt" becomes
        // "d/New File.txt", while in the archive's root it stays as it is, without a leading
        // slash.
        entry.path = folder.isEmpty() ? newName : folder + u'/' + newName;
        if (archive.IndexOf(entry.path) >= 0)
            return orError;
        entry.attributes = 0x20;
        entry.msecs = QDateTime::currentMSecsSinceEpoch();
        archive.entries.append(entry);
        return archive.Save(Storage()->Path()) ? orSuccess : orError;
    }
};

// Test archives named "*.ntst" whose operation makes new files.
class TNewFileTestStorage : public TTestStorage
{
    ZELVO_STORAGE_CLASS(TNewFileTestStorage)

public:
    using TTestStorage::TTestStorage;
    static bool IsStorageFile(const QString &path, TPathExistsResult, bool)
    {
        // Goes by the ending alone and ignores the other two arguments, so these archives are told
        // apart from other test archives purely by ".ntst".
        return path.endsWith(QLatin1String(".ntst"));
    }
    static QString ExtractStorageRoot(const QString &path)
    {
        // The slash is part of the search, so only a path leading into an archive has a root.
        // "/x/a.ntst/d" finds it at 4 and keeps 4 + 5 characters, "/x/a.ntst"; plain "/x/a.ntst"
        // gives an empty string.
        const qsizetype at = path.indexOf(QLatin1String(".ntst/"));
        return at < 0 ? QString() : path.left(at + 5);
    }
    // Hands out the operation that can make new files. It gets this storage, through which it
    // finds the archive's path.
    std::unique_ptr<TZelvoStorageOperation>
    CreateStorageOperation(TZelvoProgress *progress) override
    {
        Touch();
        return std::make_unique<TNewFileStorageOperation>(this, progress);
    }
};

// "path=data" per entry of a test archive, in archive order.
QStringList archiveContent(const QString &archive)
{
    TTestArchive content;
    // A single entry without "=" cannot equal the content of a readable archive, so a failed load
    // shows up as a difference in the comparison.
    if (!content.Load(archive))
        return {QStringLiteral("unreadable")};
    QStringList entries;
    for (const TTestArchiveEntry &entry : std::as_const(content.entries))
        entries << entry.path + u'=' + QString::fromUtf8(entry.data);
    return entries;
}

} // namespace

// Runs the commands against real panels on temporary folders. The folder "sel" is made once and
// shared by many tests, some of which count its items, so a test that adds to it must remove the
// addition. Tests that create files through the panel use a tree of their own.
class TestPanelCommands : public QObject
{
    Q_OBJECT

private:
    TempTree fTree;
    // Declared before the panels that point to it, so that it is also destroyed after them.
    std::unique_ptr<TestHost> fHost;
    std::unique_ptr<TZelvoPanel> fPanel;
    std::unique_ptr<TZelvoPanel> fOther;
    // Filled by the hooks set in initTestCase() and emptied by init(). Tests check them also for
    // being empty, so that an unexpected message or address fails the test.
    QStringList fMessages;
    QStringList fUrls;

    // Both panels on their folders (the other on "elsewhere"), listed.
    bool openPanels(const QString &folder)
    {
        fHost = std::make_unique<TestHost>();
        fPanel = std::make_unique<TZelvoPanel>();
        fOther = std::make_unique<TZelvoPanel>();
        fHost->panels = {fPanel.get(), fOther.get()};
        fPanel->SetHost(fHost.get());
        fOther->SetHost(fHost.get());
        const auto start = DiskFileFromPath(folder);
        const auto elsewhere = DiskFileFromPath(fTree.path(QStringLiteral("elsewhere")));
        // A folder that cannot be opened ends the setup here. Callers wrap the call in QVERIFY, so
        // the test stops before it touches a list that is not there.
        if (!fPanel->ListView()->OpenFolderItem(start.get(), nullptr)
            || !fOther->ListView()->OpenFolderItem(elsewhere.get(), nullptr))
            return false;
        // listed() requires an activated list, so without this the wait below would run into its
        // timeout.
        fPanel->ListView()->SetActivated(true);
        fOther->ListView()->SetActivated(true);
        // Waits for the first panel alone. A test that looks at the other panel's items has to
        // wait for that one itself, as showInNeighbour() does.
        return QTest::qWaitFor([this] { return listed(fPanel->ListView()); });
    }

    // An empty name takes the focus away. A name that is not listed ends in the same call with
    // null, so a misspelt row would silently run without focus.
    void focus(const QString &name)
    {
        TZelvoListView *list = fPanel->ListView();
        if (name.isEmpty())
            list->SetFocusedItem(nullptr);
        else
            list->SetFocusedItem(itemNamed(list, name));
    }

private slots:
    void initTestCase()
    {
        // Set before the program paths are reset, so that the paths worked out from then on lead
        // to the temporary settings folder.
        qputenv("ZELVO_SETTINGS_DIR", fTree.folder(QStringLiteral("settings")).toUtf8());
        ResetProgramPaths();
        // English is fixed because some expectations are written out, such as "New File.txt" and
        // "No such folder: ".
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
        InitializeShellFiles();
        QVERIFY(fTree.isValid());
        for (const QString &name : kFiles)
            fTree.file(QStringLiteral("sel/") + name, "x");
        for (const QString &name : kFolders)
            fTree.folder(QStringLiteral("sel/") + name);
        fTree.folder(QStringLiteral("elsewhere"));
        registerTools(true);
        // Both hooks capture this object and stay set for the whole run, so cleanupTestCase() has
        // to remove them before the object goes away.
        TZelvoPanel::SetMessageHook([this](const QString &message) { fMessages << message; });
        // Records the address in place of opening it, so typed addresses start no browser during
        // the tests.
        TZelvoPanel::SetOpenURLHook([this](const QString &url) {
            fUrls << url;
            return true;
        });
    }
    void cleanupTestCase()
    {
        // The panels are already gone here, since cleanup() ran after the last test. What they
        // worked with is then taken down: tools, operations and list workers first, and the file
        // modules last, in the reverse order of their setup.
        TZelvoPanel::SetMessageHook(nullptr);
        TZelvoPanel::SetOpenURLHook(nullptr);
        registerTools(false);
        FreeGlobalOperationHandler();
        FreeZelvoListWorkers();
        FinalizeShellFiles();
        FinalizeDiskFiles();
    }
    void init()
    {
        // Qt Test calls init() before each data row, not just before each test function, so rows
        // cannot see one another's entries.
        toolLog().clear();
        fMessages.clear();
        fUrls.clear();
    }
    void cleanup()
    {
        // The panels hold a pointer to the host, so the host goes last. This also runs when a
        // check has failed and left the test early.
        fPanel.reset();
        fOther.reset();
        fHost.reset();
    }

    // The numbered commands: selections, the tools they open (by registered class name), and
    // numbers that name no command.
    void selectAction_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("focused");
        QTest::addColumn<QStringList>("before");
        // Compared with selectedNames() without further sorting, so the names in this column must
        // be written in sorted order.
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("tools");

        const QStringList some = {"a.txt", "d1"};
        QTest::newRow("1 select all") << 1 << "a.txt" << some << allNames() << QStringList();
        QTest::newRow("2 deselect all") << 2 << "a.txt" << some << QStringList() << QStringList();
        // Two of the ten names are selected before, so the other eight are afterwards.
        QTest::newRow("3 invert") << 3 << "a.txt" << some << without(allNames(), some)
                                  << QStringList();
        // The selection is the same before and after: the command just opens the tool. The number
        // is the key code passed to Initialize(), the same one numericPadKeys() expects for plus
        // (107) and minus (109).
        QTest::newRow("4 select group")
            << 4 << "a.txt" << some << some
            << QStringList{"TZelvoSelectTool:open", "TZelvoSelectTool:107"};
        QTest::newRow("5 deselect group")
            << 5 << "a.txt" << some << some
            << QStringList{"TZelvoSelectTool:open", "TZelvoSelectTool:109"};
        QTest::newRow("6 search") << 6 << "a.txt" << some << some
                                  << QStringList{"TZelvoSearchTool:open"};
        QTest::newRow("9 type-ahead search")
            << 9 << "a.txt" << some << some << QStringList{"TZelvoPanelSearchTool:open"};
        // The command adds to the selection: "d1" has no extension and is kept from before.
        // "c.TXT" shows that case is ignored, and "d2.txt" that folders are matched by extension
        // too.
        QTest::newRow("100 on a file: its extension, folders too")
            << 100 << "a.txt" << QStringList{"d1"}
            << QStringList{"*.txt", "a.txt", "b.txt", "c.TXT", "d1", "d2.txt"} << QStringList();
        // With a folder focused the extension plays no part: "d1" brings in "d2.txt" as well, and
        // "README" stays selected.
        QTest::newRow("100 on a folder: all folders")
            << 100 << "d1" << QStringList{"README"} << QStringList{"README", "d1", "d2.txt"}
            << QStringList();
        QTest::newRow("100 without focus: nothing") << 100 << "" << some << some << QStringList();
        // Values just outside the known commands: below 1, just above 9, and on both sides of 100.
        for (const int none : {0, 10, 99, 101, -1})
            QTest::addRow("%d: nothing", none) << none << "a.txt" << some << some << QStringList();
    }
    void selectAction()
    {
        QFETCH(int, action);
        QFETCH(QString, focused);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QStringList, tools);
        QVERIFY(openPanels(fTree.path(QStringLiteral("sel"))));
        TZelvoListView *list = fPanel->ListView();
        QCOMPARE(list->ItemCount(), allNames().size() + 1); // and ".."
        selectOnly(list, before);
        // Focus comes after the selection, so the command starts from the focus the row names,
        // whatever selecting did to it.
        focus(focused);
        fPanel->SelectAction(action);
        QCOMPARE(selectedNames(list), after);
        QCOMPARE(toolLog(), tools);
        // The log shows just that the tool was opened; that command 9 also leaves the list's quick
        // search in this mode has to be asked of the list.
        if (action == 9)
            QCOMPARE(list->QuickSearchTextMode(), qmFree);
    }

    // 6 and 9 toggle their tool; without a registered class the commands that open tools do
    // nothing.
    void toolCommandsToggleAndNeedTheirClass()
    {
        QVERIFY(openPanels(fTree.path(QStringLiteral("sel"))));
        fPanel->SelectAction(6);
        // One active frame after the first call and none after the second: the same command opens
        // and closes.
        QCOMPARE(fPanel->Tools().ActiveFrameCount(), 1);
        fPanel->SelectAction(6);
        QCOMPARE(fPanel->Tools().ActiveFrameCount(), 0);

        registerTools(false);
        // A failed QCOMPARE returns from the function at once. The guard still restores the
        // classes then, as later tests expect them to be registered.
        const auto restore = qScopeGuard([] { registerTools(true); });
        for (const int action : {4, 5, 6, 9})
            fPanel->SelectAction(action);
        QCOMPARE(fPanel->Tools().ActiveFrameCount(), 0);
        QCOMPARE(toolLog(), QStringList{"TZelvoSearchTool:open"}); // the first open above
    }

    // Buttons 4, 5, 6 and 9 and the path bar's search button are there for use only while the
    // class of their tool is registered, whenever that is registered or withdrawn.
    void toolButtonsFollowRegistration()
    {
        QVERIFY(openPanels(fTree.path(QStringLiteral("sel"))));
        const auto restore = qScopeGuard([] { registerTools(true); });
        // Turns button indexes into command numbers, which are one higher: a disabled button at
        // index 3 is reported as 4.
        const auto disabled = [this] {
            QList<int> tags;
            for (int i = 0; i < TZelvoPanel::ActionButtonCount; ++i) {
                if (!fPanel->ActionButton(i)->isEnabled())
                    tags << i + 1;
            }
            return tags;
        };
        TZelvoBrowse *bar = fPanel->Browse();
        QCOMPARE(disabled(), QList<int>());
        // The bar's own setting and the actual widget are both checked, since one could change
        // without the other.
        QVERIFY(bar->ShowSearchButton() && !bar->SearchButton()->isHidden());

        // Nothing is called on the panel between this line and the check: the change of
        // registration alone has to reach the buttons. Just command 6 uses this class, so the
        // others stay enabled.
        UnregisterToolClass(ZelvoToolClass<TZelvoSearchTool>());
        QCOMPARE(disabled(), QList<int>{6});
        QVERIFY(!bar->ShowSearchButton() && bar->SearchButton()->isHidden());
        registerTools(false);
        // Commands 4 and 5 share one tool class, so withdrawing four classes, the console among
        // them, disables these four buttons.
        QCOMPARE(disabled(), (QList<int>{4, 5, 6, 9}));
        // Index 3 is command 4. The second panel has to follow the registration just like the
        // first.
        QCOMPARE(fOther->ActionButton(3)->isEnabled(), false);
        registerTools(true);
        QCOMPARE(disabled(), QList<int>());
        QVERIFY(!bar->SearchButton()->isHidden());

        // The search button toggles the search tool.
        toolLog().clear();
        bar->SearchButton()->Click();
        QCOMPARE(fPanel->Tools().ActiveFrameCount(), 1);
        bar->SearchButton()->Click();
        QCOMPARE(fPanel->Tools().ActiveFrameCount(), 0);
        // Two clicks but one ":open" entry: the second click closed the frame and did not open
        // another.
        QCOMPARE(toolLog(), QStringList{"TZelvoSearchTool:open"});
    }

    // The list menu's "Drives" toggles the drive chooser, which gets the owner's extra entries
    // as the drive toolbar does.
    void drivesItemTogglesTheChooser()
    {
        QVERIFY(openPanels(fTree.path(QStringLiteral("sel"))));
        // This class is not among those of registerTools(), so it is registered for this test and
        // withdrawn by the guard.
        RegisterToolClass(ZelvoToolClass<TZelvoDriveSelectTool>());
        const auto withdraw
            = qScopeGuard([] { UnregisterToolClass(ZelvoToolClass<TZelvoDriveSelectTool>()); });
        // Collects who asked for entries, to prove that the tool and the toolbar both go through
        // the same handler and name themselves as sender.
        QList<QObject *> askedBy;
        fPanel->SetOnGetCustomDrive(
            [&](QObject *sender, int idx, QString &caption, int &) -> std::unique_ptr<TZelvoFile> {
                askedBy << sender;
                // Null ends the enumeration. Entries 0 and 1 exist, so the request for entry 2 is
                // the one that stops the caller.
                if (idx > 1)
                    return nullptr;
                caption = idx == 0 ? QStringLiteral("one") : QStringLiteral("two");
                return DiskFileFromPath(fTree.path(QStringLiteral("elsewhere")));
            });
        toolLog().clear();
        fPanel->ListView()->DrivesMenuItem()->trigger();
        QCOMPARE(fPanel->Tools().ActiveFrameCount(), 1);
        QCOMPARE(toolLog(),
                 (QStringList{"TZelvoDriveSelectTool:open", "TZelvoDriveSelectTool:one,two"}));
        // The first one to ask is the frame just opened: the tool passes itself as sender, not the
        // panel.
        QCOMPARE(askedBy.first(), fPanel->Tools().GetActiveFrame(0));
        fPanel->ListView()->DrivesMenuItem()->trigger();
        QCOMPARE(fPanel->Tools().ActiveFrameCount(), 0);

        TZelvoDriveToolbar *toolbar = fPanel->DriveToolbar();
        toolbar->Initialize();
        toolbar->Translate();
        QStringList captions;
        for (const TZelvoBrowseButton *button : toolbar->CustomItems())
            captions << button->Caption();
        // Asks just whether both captions are among the custom items, and leaves their order and
        // other entries open.
        QVERIFY(captions.contains(QStringLiteral("one"))
                && captions.contains(QStringLiteral("two")));
        QVERIFY(askedBy.contains(toolbar));
    }

    // 7 lists the folder again: a file made since shows.
    void refreshShowsNewFiles()
    {
        QVERIFY(openPanels(fTree.path(QStringLiteral("sel"))));
        // Written after openPanels() has waited for the listing, so the file cannot have been part
        // of the first one.
        fTree.file(QStringLiteral("sel/late.txt"), "l");
        // "sel" is shared: a leftover file would make the item count in selectAction() wrong.
        const auto remove = qScopeGuard([this] { QFile::remove(fTree.path("sel/late.txt")); });
        fPanel->SelectAction(7);
        QTRY_VERIFY(itemNamed(fPanel->ListView(), QStringLiteral("late.txt")));
    }

    // 8 shows the focused item in the neighbour: a file or folder in its folder, focused; ".."
    // this panel's own folder.
    void showInNeighbour_data()
    {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("focusedThere");
        QTest::newRow("file") << "b.txt"
                              << "sel"
                              << "b.txt";
        QTest::newRow("folder") << "d1"
                                << "sel"
                                << "d1";
        QTest::newRow("up folder") << ".."
                                   << "sel"
                                   << "..";
    }
    void showInNeighbour()
    {
        QFETCH(QString, focused);
        QFETCH(QString, opened);
        QFETCH(QString, focusedThere);
        QVERIFY(openPanels(fTree.path(QStringLiteral("sel"))));
        // openPanels() does not wait for this panel. Its first listing has to be finished here, so
        // that the waits below see the effect of the command and not the end of the setup.
        QTRY_VERIFY(listed(fOther->ListView()));
        focus(focused);
        fPanel->SelectAction(8);
        // The path is awaited first and the listing after it. Waiting for the listing alone could
        // succeed at once on the old folder "elsewhere".
        QTRY_COMPARE(shownPath(*fOther), fTree.path(opened));
        QTRY_VERIFY(listed(fOther->ListView()));
        QCOMPARE(focusedName(fOther->ListView()), focusedThere);
        // The command changes the neighbour; the panel it was given to stays where it was.
        QCOMPARE(shownPath(*fPanel), fTree.path(QStringLiteral("sel")));
    }

    // The numeric-pad keys as the list receives them: Shift compared as a whole, the main
    // keyboard's signs and other modifiers left to the selection tool or ignored.
    void numericPadKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("focused");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("tools");

        // The keypad flag is what tells these keys from the same signs on the main keyboard. The
        // last row leaves it out and expects no effect.
        const int pad = Qt::KeypadModifier;
        const int ctrl = Qt::ControlModifier | pad;
        const int shift = Qt::ShiftModifier | pad;
        // The names that count as the same extension as "a.txt": case is ignored, the folder
        // "d2.txt" belongs to them, and so does the file literally called "*.txt".
        const QStringList txt = {"*.txt", "a.txt", "b.txt", "c.TXT", "d2.txt"};
        const QStringList files = without(allNames(), kFolders);
        QTest::newRow("* inverts")
            << int(Qt::Key_Asterisk) << pad << "a.txt" << QStringList{"a.txt"}
            << without(allNames(), {"a.txt"}) << QStringList();
        // Just the files are flipped: "a.txt" goes off and the other seven files come on. "d1" is
        // a folder, so it stays selected, which makes eight names in all.
        QTest::newRow("ctrl * on a file toggles the files")
            << int(Qt::Key_Asterisk) << ctrl << "a.txt" << QStringList{"a.txt", "d1"}
            << without(files, {"a.txt"}) + QStringList{"d1"} << QStringList();
        // The mirror of the row above: "d1" goes off and "d2.txt" comes on, while the file "a.txt"
        // keeps its state.
        QTest::newRow("ctrl * on a folder toggles the folders")
            << int(Qt::Key_Asterisk) << ctrl << "d1" << QStringList{"a.txt", "d1"}
            << QStringList{"a.txt", "d2.txt"} << QStringList();
        QTest::newRow("shift * does nothing")
            << int(Qt::Key_Asterisk) << shift << "a.txt" << QStringList{"a.txt"}
            << QStringList{"a.txt"} << QStringList();
        QTest::newRow("ctrl + same extension, folders too")
            << int(Qt::Key_Plus) << ctrl << "b.txt" << QStringList() << txt << QStringList();
        // Having no extension is treated as a group of its own, and the folder "d1" falls into it
        // by its name.
        QTest::newRow("ctrl + on a name without a dot: names without one")
            << int(Qt::Key_Plus) << ctrl << "README" << QStringList()
            << QStringList{"Makefile", "README", "d1"} << QStringList();
        // "d2.txt" has the same extension as several files, yet none of them is selected: being a
        // folder decides before the extension does.
        QTest::newRow("ctrl + on a folder: all folders")
            << int(Qt::Key_Plus) << ctrl << "d2.txt" << QStringList() << kFolders << QStringList();
        // Five of the ten names carry the extension, so five stay selected, among them "a.md" and
        // "d1".
        QTest::newRow("ctrl - deselects the extension")
            << int(Qt::Key_Minus) << ctrl << "a.txt" << allNames() << without(allNames(), txt)
            << QStringList();
        // The name is compared without its extension: "a" matches "a.md" and "a.txt" but not
        // "b.txt".
        QTest::newRow("shift + same name") << int(Qt::Key_Plus) << shift << "a.txt" << QStringList()
                                           << QStringList{"a.md", "a.txt"} << QStringList();
        // The name without its extension is "*". Used as a mask it would match the whole folder,
        // so the result shows that it is compared literally.
        QTest::newRow("shift + on a mask-like name selects only that name")
            << int(Qt::Key_Plus) << shift << "*.txt" << QStringList() << QStringList{"*.txt"}
            << QStringList();
        QTest::newRow("ctrl + on a name holding a list separator")
            << int(Qt::Key_Plus) << shift << "x;y.md" << QStringList() << QStringList{"x;y.md"}
            << QStringList();
        // Works from the focused "a.md", but "a.txt" is deselected with it because the part before
        // the extension is the same.
        QTest::newRow("shift - deselects the name")
            << int(Qt::Key_Minus) << shift << "a.md" << allNames()
            << without(allNames(), {"a.md", "a.txt"}) << QStringList();
        QTest::newRow("ctrl + without focus does nothing")
            << int(Qt::Key_Plus) << ctrl << "" << QStringList() << QStringList() << QStringList();
        QTest::newRow("+ alone opens the selection tool to select")
            << int(Qt::Key_Plus) << pad << "a.txt" << QStringList() << QStringList()
            << QStringList{"TZelvoSelectTool:open", "TZelvoSelectTool:107"};
        // Alt has no meaning of its own here: the key acts as the plain minus does and opens the
        // tool with 109.
        QTest::newRow("alt - opens it to deselect")
            << int(Qt::Key_Minus) << int(Qt::AltModifier | pad) << "a.txt" << QStringList()
            << QStringList() << QStringList{"TZelvoSelectTool:open", "TZelvoSelectTool:109"};
        QTest::newRow("ctrl + of the main keyboard is no pad key")
            << int(Qt::Key_Plus) << int(Qt::ControlModifier) << "a.txt" << QStringList()
            << QStringList() << QStringList();
    }
    void numericPadKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, focused);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QStringList, tools);
        QVERIFY(openPanels(fTree.path(QStringLiteral("sel"))));
        TZelvoListView *list = fPanel->ListView();
        selectOnly(list, before);
        focus(focused);
        // Sent straight to the list widget, so the test covers the list's key handling together
        // with what the panel does in answer.
        QTest::keyClick(list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Some rows join lists, as in the files plus "d1", and are out of order; selectedNames()
        // returns a sorted list.
        after.sort();
        QCOMPARE(selectedNames(list), after);
        QCOMPARE(toolLog(), tools);
    }

    // Nine buttons with their texts as captions and hints (none in mode 2); a click runs the
    // button's command.
    void actionButtons()
    {
        QVERIFY(openPanels(fTree.path(QStringLiteral("sel"))));
        // One text id per button, in the order of the commands. The loop below indexes this array
        // up to ActionButtonCount, so a further button needs a further id here.
        const int textIds[] = {40494, 40495, 40496, 40497, 40498, 40048, 30007, 40047, 40996};
        // Left to right from (1, 1); a button that does not fit starts the next row (the real
        // window's test sees them inside their panel).
        QPoint next(1, 1);
        for (int i = 0; i < TZelvoPanel::ActionButtonCount; ++i) {
            TAeroButton *button = fPanel->ActionButton(i);
            // Without this, a missing text and an empty caption would be equal and the next check
            // would pass for nothing.
            QVERIFY(!GetLangText(textIds[i]).isEmpty());
            QCOMPARE(button->Caption(), GetLangText(textIds[i]));
            QCOMPARE(button->toolTip(), GetLangText(textIds[i]));
            QVERIFY(button->ImageIndex() >= 0);
            const QRect at = button->geometry();
            // A button is either exactly where the previous one ended or at the start of a lower
            // row.
            if (at.topLeft() != next) {
                QCOMPARE(at.left(), 1);
                QVERIFY(at.top() > next.y());
            }
            // QRect::right() is the last column inside the button, so the next one starts one
            // further: left 1 and width 30 give right 30 and a next position of 31.
            next = QPoint(at.right() + 1, at.top());
        }
        fPanel->SetActionButtonMode(2);
        QVERIFY(fPanel->ActionButton(0)->Caption().isEmpty());
        // Mode 2 takes away the caption only; the hint stays, so the button can still be
        // identified.
        QCOMPARE(fPanel->ActionButton(0)->toolTip(), GetLangText(40494));
        fPanel->SetActionButtonMode(0);
        QVERIFY(fPanel->ActionPanel()->isHidden());

        // The handler is called directly, so it runs although the button panel is hidden. Index 0
        // is command 1, select all, and index 1 is command 2, deselect all.
        fPanel->ActButtonClick(fPanel->ActionButton(0));
        QCOMPARE(selectedNames(fPanel->ListView()), allNames());
        fPanel->ActButtonClick(fPanel->ActionButton(1));
        QVERIFY(selectedNames(fPanel->ListView()).isEmpty());
    }

    // A new text file takes the base name, else the first free number; a name taken by a file
    // or by a link (even one that points nowhere) is never replaced or followed. The new item is
    // focused with its name open for editing.
    void newTextFile_data()
    {
        QTest::addColumn<QStringList>("present"); // suffixes after the base name
        QTest::addColumn<QString>("created");
        QTest::newRow("empty folder") << QStringList() << ".txt";
        QTest::newRow("base and 1 taken") << QStringList{".txt", " (1).txt"} << " (2).txt";
        QTest::newRow("a gap is filled") << QStringList{".txt", " (2).txt"} << " (1).txt";
        // The prefix "link:" asks newTextFile() for a symbolic link in place of a file; what
        // follows it is the usual suffix.
        QTest::newRow("dangling link") << QStringList{"link:.txt"} << " (1).txt";
    }
    void newTextFile()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, created);
        // A tree of its own for each row, so files made by one row cannot take names in the next.
        TempTree tree;
        const QString folder = tree.folder(QStringLiteral("f"));
        const QString base = GetLangText(40499);
        QVERIFY(!base.isEmpty());
        for (const QString &entry : present) {
            if (entry.startsWith(QStringLiteral("link:"))) {
                // mid(5) drops the five characters of "link:", so "link:.txt" becomes the base
                // name plus ".txt".
                const QString link = folder + u'/' + base + entry.mid(5);
                // "target.txt" is not created, so the link dangles. A plain check for existence
                // follows links and would call this name free.
                QVERIFY(QFile::link(tree.path(QStringLiteral("target.txt")), link));
            } else {
                tree.file(QStringLiteral("f/") + base + entry, "keep");
            }
        }
        QVERIFY(openPanels(folder));
        fPanel->NewTextFile();
        const QString name = base + created;
        // Checked without waiting: in a disk folder the file, the focus and the open editor are
        // expected as soon as NewTextFile() returns.
        QVERIFY2(QFileInfo::exists(folder + u'/' + name), qPrintable(name));
        QCOMPARE(QFileInfo(folder + u'/' + name).size(), 0);
        QCOMPARE(focusedName(fPanel->ListView()), name);
        QVERIFY(fPanel->ListView()->EditManager()->Editing());
        // What was there before must be unchanged: links are still links and files still hold
        // "keep". An overwritten file would be empty.
        for (const QString &entry : present) {
            if (entry.startsWith(QStringLiteral("link:")))
                QVERIFY(QFileInfo(folder + u'/' + base + entry.mid(5)).isSymLink());
            else
                QCOMPARE(tree.read(QStringLiteral("f/") + base + entry), QByteArray("keep"));
        }
        // Creating the file through the dangling link would have made its target, so the target
        // must still be missing.
        QVERIFY(!tree.exists(QStringLiteral("target.txt")));
        QVERIFY(fMessages.isEmpty());
    }

    // Two in a row: the second is numbered, each opens for editing.
    void newTextFileTwice()
    {
        TempTree tree;
        const QString folder = tree.folder(QStringLiteral("f"));
        tree.file(QStringLiteral("f/other"), "o");
        QVERIFY(openPanels(folder));
        const QString base = GetLangText(40499);
        fPanel->NewTextFile();
        QCOMPARE(focusedName(fPanel->ListView()), base + QStringLiteral(".txt"));
        // Closes the editor of the first file, so that Editing() at the end can be true only
        // because of the second one.
        fPanel->ListView()->EditManager()->EndEdit(false);
        fPanel->NewTextFile();
        QCOMPARE(focusedName(fPanel->ListView()), base + QStringLiteral(" (1).txt"));
        QVERIFY(fPanel->ListView()->EditManager()->Editing());
    }

    // A folder gone since it was listed: the error and the system's reason, nothing made.
    void newTextFileFailureIsShown()
    {
        TempTree tree;
        const QString folder = tree.folder(QStringLiteral("gone"));
        tree.file(QStringLiteral("gone/x"), "x");
        QVERIFY(openPanels(folder));
        // Removed behind the panel's back after the listing is complete, so the panel still shows
        // the folder when the command is given.
        QVERIFY(QDir(folder).removeRecursively());
        fPanel->NewTextFile();
        QCOMPARE(fMessages.size(), 1);
        // The system's text depends on the locale, so it is worked out here from ENOENT and not
        // written out. The two parts stand on separate lines of one message.
        QCOMPARE(fMessages.first(),
                 GetLangText(40824) + u'\n' + QString::fromLocal8Bit(std::strerror(ENOENT)));
        // The command must not bring the folder back just to have a place for the file.
        QVERIFY(!QFileInfo::exists(folder));
    }

    // In a folder of a storage the storage makes the file: the operation runs straight away with
    // its progress bar in the panel and no operation dialog, the archive gains one empty entry
    // and keeps the others, the panel lists it, and nothing is made on the disk.
    void newTextFileInAStorage()
    {
        // Declared before the guard below, so it is destroyed after the guard has run and the test
        // storages are still set up during that cleanup.
        const TTestStorageSetup storages;
        GlobalFolders().Storages().RegisterStorageClass(ZelvoStorageClass<TNewFileTestStorage>());
        RegisterItemOperations();
        RegisterOperationDialog();
        RegisterProgressBars();
        // Running operations use the storages, the dialog and the progress bars, so the guard
        // first waits for them, up to 60 seconds, and then takes these away. The storages are
        // deleted before their class is withdrawn.
        const auto end = qScopeGuard([] {
            QTRY_COMPARE_WITH_TIMEOUT(GlobalOperationHandler()->GetProcessesRunning(), 0, 60000);
            UnregisterProgressBars();
            FreeGlobalOperationDialog();
            GlobalOperationHandler()->Clear();
            GlobalFolders().Storages().DeleteAllStorages();
            GlobalFolders().Storages().UnregisterStorageClass(
                ZelvoStorageClass<TNewFileTestStorage>());
        });

        TempTree tree;
        const QString archive = TTestArchive::Write(
            tree.path(QStringLiteral("a.ntst")),
            {{QStringLiteral("d/"), QByteArray()}, {QStringLiteral("d/old.txt"), "old"}});
        // Holds "d/=" and "d/old.txt=old", the entries the operation has to leave alone.
        const QStringList before = archiveContent(archive);
        const std::unique_ptr<TZelvoFile> inside = storageItem(archive, QStringLiteral("d"));
        // Makes sure the panel is really given a folder inside the archive; with a disk folder the
        // test would exercise the other way of making files.
        QVERIFY(inside && !inside->IsFileSystem());
        // Set up by hand because openPanels() opens disk folders. The host has one panel here, so
        // Neighbour() returns null.
        fHost = std::make_unique<TestHost>();
        fPanel = std::make_unique<TZelvoPanel>();
        fHost->panels = {fPanel.get()};
        fPanel->SetHost(fHost.get());
        TZelvoListView *list = fPanel->ListView();
        QVERIFY(list->OpenFolderItem(inside.get(), nullptr));
        list->SetActivated(true);
        QVERIFY(QTest::qWaitFor([list] { return listed(list) && itemNamed(list, "old.txt"); }));

        // QPointer becomes null when the widget is deleted, so the later check also tells that the
        // bar still exists after the operation has ended.
        QList<QPointer<QWidget>> bars;
        const TZelvoProgressBarFactory factory = GlobalOperationHandler()->ProgressBarFactory();
        // Wraps the registered factory: the real bar is made as usual and merely noted on the way.
        GlobalOperationHandler()->SetProgressBarFactory(
            [&bars, factory](TZelvoProcess *process, QObject *parent) {
                IZelvoProgressBar *bar = factory(process, parent);
                // The progress bar interface is not a widget type itself, so the widget behind it
                // has to be asked for at run time.
                if (auto *widget = dynamic_cast<QWidget *>(bar))
                    bars << widget;
                return bar;
            });
        // A dialog would wait for an answer: it is counted and closed.
        int dialogs = 0;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&dialogs] {
            // The global dialog can exist without being shown, so it counts only when visible.
            if (TOperationDialog *dialog = GlobalOperationDialog(); dialog->isVisible()) {
                ++dialogs;
                dialog->reject();
            }
        });
        poll.start();

        fPanel->NewTextFile();
        // The operation may still be running when NewTextFile() returns. Waiting here keeps events
        // going, which also gives the poll timer its turn.
        QTRY_COMPARE_WITH_TIMEOUT(GlobalOperationHandler()->GetProcessesRunning(), 0, 60000);
        poll.stop();
        // The wrapper refers to the local list of bars, so it must be replaced before this
        // function ends.
        GlobalOperationHandler()->SetProgressBarFactory(factory);
        QCOMPARE(dialogs, 0);
        QVERIFY(fMessages.isEmpty());
        QCOMPARE(bars.size(), 1);
        QVERIFY(bars.first());
        QVERIFY(fPanel->isAncestorOf(bars.first()));
        // The new entry comes last because the operation appends it, and it ends in "=" because it
        // has no data.
        QCOMPARE(archiveContent(archive), before + QStringList{QStringLiteral("d/New File.txt=")});
        // The archive is already changed at this point, but the panel's listing follows on its
        // own, so this is awaited.
        QTRY_VERIFY(itemNamed(list, QStringLiteral("New File.txt")));
        QCOMPARE(QDir(tree.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("a.ntst")});
    }

    // Typed text through the path bar's editor and Enter: what reaches the search tool, the
    // browser, the console's line, or the panel as a path.
    void typedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modifiers");
        // Empty means that the tools are registered and none is open.
        QTest::addColumn<QString>("setup"); // "unregistered", "search open"
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("tools");
        QTest::addColumn<QString>("shown"); // the panel's folder afterwards (relative)
        QTest::addColumn<QString>("message");

        const int none = Qt::NoModifier;
        // The question mark and the blanks around the word are gone by the time the tool gets it:
        // "? word " arrives as "word".
        QTest::newRow("?word to the search")
            << "? word " << none << ""
            << "" << QStringList{"TZelvoSearchTool:open", "TZelvoSearchTool:word"} << "sel"
            << "";
        QTest::newRow("?word without a search tool stays") << "?word" << none << "unregistered"
                                                           << "" << QStringList() << "sel"
                                                           << "";
        // The search command toggles, so with the tool already open it closes it. The text then
        // goes on to the console whole, with its question mark.
        QTest::newRow("?word with the search open closes it, then the console")
            << "?word" << none << "search open"
            << "" << QStringList{"TZelvoConsole:open", "TZelvoConsole:?word"} << "sel"
            << "";
        QTest::newRow("www.") << "www.example.org" << none << ""
                              << "www.example.org" << QStringList() << "sel"
                              << "";
        QTest::newRow(".org") << "example.org" << none << ""
                              << "example.org" << QStringList() << "sel"
                              << "";
        // The ending counts only at the end of the text. The slash does not make it a path either,
        // as "sel" has no folder "example.com", so the console gets it.
        QTest::newRow(".com with a path is no address")
            << "example.com/x" << none << ""
            << "" << QStringList{"TZelvoConsole:open", "TZelvoConsole:example.com/x"} << "sel"
            << "";
        QTest::newRow("//host") << "//host" << none << ""
                                << "//host" << QStringList() << "sel"
                                << "";
        // A two-letter ending is taken as an address when the shown folder has no such file. The
        // next row is the opposite case: "a.md" exists in "sel" and goes to the console.
        QTest::newRow("two letters, no such file") << "example.de" << none << ""
                                                   << "example.de" << QStringList() << "sel"
                                                   << "";
        QTest::newRow("two letters, a file of the folder")
            << "a.md" << none << ""
            << "" << QStringList{"TZelvoConsole:open", "TZelvoConsole:a.md"} << "sel"
            << "";
        QTest::newRow("a blank is no address")
            << "my notes.org" << none << ""
            << "" << QStringList{"TZelvoConsole:open", "TZelvoConsole:my notes.org"} << "sel"
            << "";
        QTest::newRow("ctrl: always the browser") << "anything" << int(Qt::ControlModifier) << ""
                                                  << "anything" << QStringList() << "sel"
                                                  << "";
        QTest::newRow("an existing path opens") << "<tree>/elsewhere" << none << ""
                                                << "" << QStringList() << "elsewhere"
                                                << "";

        // Text shaped like a path that names nothing is said to be missing, never run nor opened
        // as an address; a path from the shown or the home folder opens like an absolute one.
        const QStringList nothing;
        QTest::newRow("a missing path") << "/nonexistent/zelvo-missing" << none << ""
                                        << "" << nothing << "sel"
                                        << "No such folder: /nonexistent/zelvo-missing";
        QTest::newRow("a missing path with an address's extension")
            << "/nonexistent/notes.md" << none << ""
            << "" << nothing << "sel"
            << "No such folder: /nonexistent/notes.md";
        // The message names the full path: "~" has been replaced by the home folder before the
        // path is looked up and reported.
        QTest::newRow("a missing path below the home folder")
            << "~/zelvo-missing" << none << ""
            << "" << nothing << "sel"
            << "No such folder: <home>/zelvo-missing";
        QTest::newRow("a missing path below the shown folder")
            << "./zelvo-missing" << none << ""
            << "" << nothing << "sel"
            << "No such folder: <tree>/sel/zelvo-missing";
        // "d1" is a folder of "sel", so the text is taken as a path as a whole. The part after the
        // semicolon stays in the name and is reported with it, not sent to the console.
        QTest::newRow("a missing name in a folder of the shown one")
            << "d1/zelvo-missing; touch /tmp/x" << none << ""
            << "" << nothing << "sel"
            << "No such folder: <tree>/sel/d1/zelvo-missing; touch /tmp/x";
        QTest::newRow("a path from the shown folder opens") << "../elsewhere" << none << ""
                                                            << "" << nothing << "elsewhere"
                                                            << "";
        QTest::newRow("a folder of the shown one opens") << "d1/" << none << ""
                                                         << "" << nothing << "sel/d1"
                                                         << "";
        // The part before the slash is "cat d1", which is no folder of "sel", unlike the "d1" of
        // the row above.
        QTest::newRow("a command naming a folder stays a command")
            << "cat d1/notes" << none << ""
            << "" << QStringList{"TZelvoConsole:open", "TZelvoConsole:cat d1/notes"} << "sel"
            << "";
    }
    void typedText()
    {
        QFETCH(QString, text);
        QFETCH(int, modifiers);
        QFETCH(QString, setup);
        QFETCH(QString, url);
        QFETCH(QStringList, tools);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        text.replace(QStringLiteral("<tree>"), fTree.path());
        // The expected messages hold full paths, which differ from run to run, so the marks in
        // them are filled in here.
        message.replace(QStringLiteral("<tree>"), fTree.path());
        message.replace(QStringLiteral("<home>"), QDir::homePath());
        QVERIFY(openPanels(fTree.path(QStringLiteral("sel"))));
        // Withdrawn after the panel has been opened, so the panel has to notice it by itself.
        if (setup == QStringLiteral("unregistered"))
            registerTools(false);
        const auto restore = qScopeGuard([] { registerTools(true); });
        if (setup == QStringLiteral("search open")) {
            fPanel->SelectAction(6);
            // Drops the entry made by opening the search, so the log holds just what Enter causes.
            toolLog().clear();
        }
        TZelvoBrowse *bar = fPanel->Browse();
        bar->FocusAndEdit(text);
        TAutoCompleteEdit *editor = nullptr;
        // The bar can have more than one such editor among its children; the one now holding the
        // typed text is the one to send Enter to.
        for (TAutoCompleteEdit *each : bar->findChildren<TAutoCompleteEdit *>()) {
            if (each->text() == text)
                editor = each;
        }
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(fUrls, url.isEmpty() ? QStringList() : QStringList{url});
        QCOMPARE(toolLog(), tools);
        QCOMPARE(fMessages, message.isEmpty() ? QStringList() : QStringList{message});
        // Opening another folder can take a moment, so this is awaited, while the address, the log
        // and the message are expected at once.
        QTRY_COMPARE(shownPath(*fPanel), fTree.path(shown));
        // When nothing could be done with the text it stays in the editor, so the user can correct
        // it and need not type it again.
        if (setup == QStringLiteral("unregistered") || !message.isEmpty())
            QCOMPARE(editor->text(), text);
    }
};

// Supplies main() with the application object and runs the private slots. The include after it is
// needed because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(TestPanelCommands)
#include "tst_panelcommands.moc"
