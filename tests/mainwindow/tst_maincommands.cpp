// The main window's commands on two panels over real folders: every operation command with what
// it hands the source panel (type, source, destination, progress container, overrides) taken by a
// recording starter; the synchronise direction; the compare selection rules; the tool commands
// opening and closing stand-in tool classes; Alt+F's three states; Ctrl+W on the panel-set tabs;
// the bars and menus of a fresh layout; the user buttons' click; commands waiting for services;
// the rename editor keeping its keys; the new folder dialog naming its folder; printing through
// a print scheduler of the test's own.
#include "mainwindow/tzelvomaincommands.h"

#include "controls/taeropanel.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvooperationextraoptions.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/toperationtypesmodule.h"
#include "foundation/tzelvosettings.h"
#include "mainwindow/m3uplaylist.h"
#include "mainwindow/tzelvomainform.h"
#include "operations/tzelvofilemoveoperation.h"
#include "operations/tzelvofileoperation.h"
#include "operations/tzelvooperation.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoundo.h"
#include "operations/ui/toperationdialog.h"
#include "operations/ui/tprogressitems.h"
#include "operations/ui/zelvooperationdialogs.h"
#include "operations/zelvoitemoperations.h"
#include "panel/teasyeditmanager.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvopanels.h"
#include "panel/tzelvotab.h"
#include "panel/tzelvotabs.h"
#include "panel/tzelvotool.h"
#include "platform/printservice.h"
#include "tools/tzelvobarcontrol.h"
#include "tools/tzelvobarmanager.h"
#include "tools/tzelvobutton.h"
#include "tools/tzelvotoolbar.h"
#include "tools/zelvoshortcuts.h"

#include "tests/common/printscheduler.h"
#include "tests/common/temptree.h"
#include "tests/mainwindow/operationmodules.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

// Stand-ins for the tool classes of later modules, registered under their names.
namespace standin {

// One list for the whole run: OpenFrame() adds class names and Initialize() adds "select:<key>"
// entries. Nothing empties it by itself, so a test that reads it clears it first.
QStringList &toolLog()
{
    static QStringList log;
    return log;
}

class TestTool : public TZelvoTool
{
public:
    using TZelvoTool::TZelvoTool;
    bool OpenFrame() override
    {
        TZelvoTool::OpenFrame();
        toolLog() << ClassName();
        return true;
    }
};

// The C++ base is TestTool, but the class macro is given TZelvoTool as the parent, since TestTool
// carries no class macro of its own. The generated name is what FindToolClass() is later asked
// for, so it has to match the strings in toolCommands_data() letter for letter.
#define STANDIN_TOOL(Name)                                                                         \
    class Name : public TestTool                                                                   \
    {                                                                                              \
        ZELVO_TOOL_CLASS(Name, TZelvoTool)                                                         \
    public:                                                                                        \
        using TestTool::TestTool;                                                                  \
    };

STANDIN_TOOL(TFolderSizeTool)
STANDIN_TOOL(TZelvoDriveSelectTool)
STANDIN_TOOL(TZelvoQuickViewTool)
STANDIN_TOOL(TZelvoTreeTool)
STANDIN_TOOL(TZelvoSearchTool)
STANDIN_TOOL(TZelvoFavoritesTool)
STANDIN_TOOL(TZelvoDropStack)
STANDIN_TOOL(TZelvoConsole)
STANDIN_TOOL(TZelvoFavLocate)
STANDIN_TOOL(TZelvoPanelSearchTool)

class TZelvoSelectTool : public TestTool, public IZelvoSelectTool
{
    // Written out by hand and not through STANDIN_TOOL because it needs a second base, the
    // interface through which the select commands pass their key.
    ZELVO_TOOL_CLASS(TZelvoSelectTool, TZelvoTool)
public:
    using TestTool::TestTool;
    // Records the key it is handed, which is how selectGroup() tells the select command from the
    // deselect command: both open this same class.
    void Initialize(int keyCode) override { toolLog() << QStringLiteral("select:%1").arg(keyCode); }
};

QList<const TZelvoToolClass *> classes()
{
    return {&ZelvoToolClass<TFolderSizeTool>(),
            &ZelvoToolClass<TZelvoDriveSelectTool>(),
            &ZelvoToolClass<TZelvoQuickViewTool>(),
            &ZelvoToolClass<TZelvoTreeTool>(),
            &ZelvoToolClass<TZelvoSearchTool>(),
            &ZelvoToolClass<TZelvoFavoritesTool>(),
            &ZelvoToolClass<TZelvoDropStack>(),
            &ZelvoToolClass<TZelvoConsole>(),
            &ZelvoToolClass<TZelvoFavLocate>(),
            &ZelvoToolClass<TZelvoPanelSearchTool>(),
            &ZelvoToolClass<TZelvoSelectTool>()};
}

// Stand-ins for the operation classes of later modules, registered under their names (they take
// nothing: the commands' starts are recorded before any class is asked).
#define STANDIN_OPERATION(Name)                                                                    \
    class Name : public TZelvoOperation                                                            \
    {                                                                                              \
        ZELVO_OPERATION_CLASS(Name)                                                                \
    public:                                                                                        \
        explicit Name(TZelvoBaseProcess *process)                                                  \
            : TZelvoOperation(process)                                                             \
        {}                                                                                         \
        TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType,                              \
                                                 bool,                                             \
                                                 TZelvoFolder *,                                   \
                                                 TZelvoFolder *,                                   \
                                                 const QString &) const override                   \
        {                                                                                          \
            return chrNo;                                                                          \
        }                                                                                          \
    };

// These classes exist so that their commands become enabled. CanHandle() answers chrNo to whatever
// it is asked, so none of them would take on work even if a start got past the recorder.
STANDIN_OPERATION(TZelvoSplitOperation)
STANDIN_OPERATION(TZelvoMergeOperation)
STANDIN_OPERATION(TZelvoCreateSFXOperation)
STANDIN_OPERATION(TZelvoFileListOperation)
STANDIN_OPERATION(TZelvoSyncOperation2)
STANDIN_OPERATION(TZelvoConvertOperation)

// The commands that wait for the stand-in operation classes.
const char *const kOperationCommands[] = {
    "btnSplit", "btnMerge", "btnSelfExtractor", "btnCreateFileList", "btnSync", "btnConvertAudio"};

// Also read by operationCommandsWaitForTheirClasses(), which can check the disabled state only
// while this is still false.
bool gOperationsRegistered = false;

// Once: the handler has no way to take a class back.
void registerOperations()
{
    if (gOperationsRegistered)
        return;
    gOperationsRegistered = true;
    GlobalOperationHandler()->AddOperation({&ZelvoOperationClass<TZelvoSplitOperation>(),
                                            &ZelvoOperationClass<TZelvoMergeOperation>(),
                                            &ZelvoOperationClass<TZelvoCreateSFXOperation>(),
                                            &ZelvoOperationClass<TZelvoFileListOperation>(),
                                            &ZelvoOperationClass<TZelvoSyncOperation2>(),
                                            &ZelvoOperationClass<TZelvoConvertOperation>()});
}

// May be called again and again with the same value: each class is taken out before it is put in,
// so a repeated call with true leaves one entry and not two. Commands do not follow by themselves;
// the callers run UpdateCommandStates() afterwards.
void registerTools(bool on)
{
    for (const TZelvoToolClass *toolClass : classes()) {
        TZelvoPanels::UnregisterToolClass(*toolClass);
        if (on)
            TZelvoPanels::RegisterToolClass(*toolClass);
    }
}

} // namespace standin

namespace {

// One start as the recording starter saw it. Overrides are copied, then freed when handed over.
struct Start
{
    // The pointers are kept to be compared with the window's own panels and lists and own nothing.
    // The fields after hasOptions keep these defaults when the command passed no overrides, so
    // they say something about the command only when hasOptions is true.
    TZelvoOperationType type = otCopy;
    TZelvoPanel *source = nullptr;
    QString destination; // the destination folder's path; empty for none
    IZelvoFileContainer *progress = nullptr;
    bool hasOptions = false;
    bool exclusive = false;
    bool executeDirect = false;
    bool nonStop = false;
    TZelvoNonStopConflict conflict = nscSkip;
    TZelvoOperationOptions include;
    TZelvoOperationOptions exclude;
    TZelvoOperationSpecialOptions special;
};

// A missing item gives an empty string, the same value Start::destination uses for no destination,
// so the two can be compared without a special case.
QString pathOf(const TZelvoFile *item)
{
    return item ? item->GetFileSystemPath() : QString();
}

// Waits until the list has settled and not merely until the number fits: it must be activated,
// with no delayed update pending and no busy state, and then hold the given count, ".." included.
// Gives false after 20 seconds, so callers wrap it in QVERIFY.
bool listed(TZelvoListView *list, int items)
{
    return QTest::qWaitFor(
        [list, items] {
            return list->Activated() && !list->DelayUpdatePending() && list->Busy().isEmpty()
                   && list->ItemCount() == items;
        },
        20000);
}

// Compares names exactly, letter case included, and gives -1 when no item fits. The index is valid
// until the list is next refilled, so callers use it at once.
int indexOf(TZelvoListView *list, const QString &name)
{
    for (int i = 0; i < list->ItemCount(); ++i) {
        if (list->GetFiles(i)->GetName() == name)
            return i;
    }
    return -1;
}

// Replaces the selection instead of adding to it; an empty list of names therefore just clears it.
// A failed QVERIFY2 returns from this helper alone: the test is marked as failed, but the caller
// goes on with its next line.
void selectNames(TZelvoListView *list, const QStringList &names)
{
    list->ClearSelection();
    for (const QString &name : names) {
        const int i = indexOf(list, name);
        QVERIFY2(i >= 0, qPrintable(name));
        list->SetSelected(list->Item(i), true);
    }
}

// Sets the item that commands fall back on when nothing is selected. As in selectNames(), a name
// not found fails the test but does not stop the caller.
void focusName(TZelvoListView *list, const QString &name)
{
    const int i = indexOf(list, name);
    QVERIFY2(i >= 0, qPrintable(name));
    list->SetFocusedItem(list->Item(i));
}

} // namespace

// The test functions share one main window, built in initTestCase() over two small folders, left
// on side 0 and right on side 1. What a command would start, say or open goes into hooks that
// record it, and init() empties those records before a test function or data row. Folders,
// settings, hooks and open tools are not reset there beyond the synchronise setting, so a test
// that changes them puts them back itself, mostly through a scope guard or by reopening the
// folder.
class tst_MainCommands : public QObject
{
    Q_OBJECT

    TempTree fTree;
    // Owns the window. fCommands is fetched from it and must not be used once this is reset in
    // cleanupTestCase().
    std::unique_ptr<TZelvoMainForm> fForm;
    TZelvoMainCommands *fCommands = nullptr;
    // One entry per start the recorder saw, in order; a command that tries twice leaves two.
    QList<Start> fStarts;
    // Bar buttons without a parent right after the window was made, before any event loop ran:
    // the buttons of a build that a second build replaced, waiting for deletion.
    int fButtonsOffTheirBars = -1;
    QList<TStartOperationResult> fAnswers; // answered in turn; sorOK when empty
    // Shown messages and opened addresses share this list, the latter with "url:" in front, so a
    // check that it is empty covers both.
    QStringList fMessages;
    int fElevations = 0;

    // Sides are 0 for left and 1 for right throughout, which lets the tests write 1 - side for the
    // other one.
    TZelvoPanel *panel(int side) const { return fForm->Panel(side); }
    TZelvoListView *list(int side) const { return fForm->List(side); }
    // The registration lasts for the rest of the run, so calling this changes what later tests
    // find. The update has to follow it, since a command's enabled state is worked out there and
    // not at the moment the class is added.
    void withOperationClasses()
    {
        standin::registerOperations();
        fCommands->UpdateCommandStates();
    }
    // Switches one panel on and the other off, then checks that the window agrees, because the
    // commands choose their source by the active panel. Most tests call this first and do not rely
    // on what an earlier one left.
    void activate(int side)
    {
        panel(side)->SetActive(true);
        panel(1 - side)->SetActive(false);
        QCOMPARE(fForm->ActivePanel(), panel(side));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The operation modules have to run before the window is made and are stopped after it is
        // gone. Their settings folder lies in the test's temporary tree.
        StartOperationModules(fTree.folder(QStringLiteral("settings")));

        // Each file on the left holds its own name as content, which the copy and print tests
        // compare with later. same.txt stands on both sides with different bytes: "same.txt" here,
        // "other" on the right.
        for (const char *name : {"a.txt", "b.txt", "same.txt", "song.mp3"})
            fTree.file(QStringLiteral("left/") + QLatin1String(name), name);
        fTree.folder(QStringLiteral("left/sub"));
        fTree.file(QStringLiteral("right/same.txt"), "other");
        fTree.file(QStringLiteral("right/r.txt"), "r");

        TZelvoStartFolders start;
        // The start folders are handed over as encoded bytes, not as QString, hence encodeName().
        start.Left = QFile::encodeName(fTree.path(QStringLiteral("left")));
        start.Right = QFile::encodeName(fTree.path(QStringLiteral("right")));
        fForm = std::make_unique<TZelvoMainForm>(start);
        const QWidgetList made = QApplication::allWidgets();
        fButtonsOffTheirBars = int(std::count_if(made.cbegin(), made.cend(), [](QWidget *w) {
            return qobject_cast<TZelvoButtonControl *>(w) && !w->parentWidget();
        }));
        // A window that came up maximised or full screen would not take the size set next, so the
        // state is cleared first.
        fForm->setWindowState(Qt::WindowNoState);
        fForm->resize(1000, 700);
        fForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(fForm.get()));
        // The left has four files, one folder and "..", which makes 6; the right has two files and
        // "..", which makes 3. Later tests wait for the same two numbers to know that the original
        // folders are back.
        QVERIFY(listed(list(0), 6) && listed(list(1), 3)); // with ".."
        fCommands = fForm->Commands();
        QVERIFY(fCommands);

        // Takes the place of the real start, so the operation commands run up to this point and no
        // further: no dialog opens and no file is touched. The options arrive by unique_ptr and
        // are freed when the lambda returns, which is why their values are copied out one by one.
        fCommands->StartOperation = [this](TZelvoPanel *source,
                                           TZelvoOperationType type,
                                           const TZelvoFolder *destination,
                                           IZelvoFileContainer *progress,
                                           std::unique_ptr<TZelvoOperationExtraOptions> options) {
            Start start;
            start.type = type;
            start.source = source;
            // Kept as a path and not as a pointer, since the destination folder object belongs to
            // the caller and need not outlive the call.
            start.destination = destination ? pathOf(destination->Folder()) : QString();
            start.progress = progress;
            if (options) {
                start.hasOptions = true;
                start.exclusive = options->ExclusiveOperationType();
                start.executeDirect = options->ExecuteDirect();
                start.nonStop = options->NonStop();
                start.conflict = options->NonStopConflict();
                start.include = options->IncludeOperationOptions();
                start.exclude = options->ExcludeOperationOptions();
                start.special = options->SpecialOptions();
            }
            fStarts << start;
            // Answers are used up from the front. With two sorNotSupported queued, a first and
            // second start are refused, and a third would be told sorOK.
            return fAnswers.isEmpty() ? sorOK : fAnswers.takeFirst();
        };
        fCommands->ShowMessage = [this](const QString &text) {
            fMessages << text;
        };
        fCommands->RestartElevated = [this] {
            ++fElevations;
        };
        // Answers true, as if the address had been opened, so the help commands can be checked
        // without a browser.
        fCommands->OpenAddress = [this](const QString &url) {
            fMessages << QStringLiteral("url:") + url;
            return true;
        };
    }

    void cleanupTestCase()
    {
        // The order mirrors the start: the window is closed and destroyed while the modules still
        // run, then the global toolbar goes, and the modules stop last. The tool classes and
        // services are taken out before that, so none of the test's hooks is left behind in the
        // global tables.
        standin::registerTools(false);
        CommandServices() = {};
        fForm->close();
        fForm.reset();
        FreeGlobalToolbar();
        StopOperationModules();
    }

    // Qt runs this before each test function and again before each data row, so a row starts with
    // empty records and no selected items.
    void init()
    {
        fStarts.clear();
        fAnswers.clear();
        fMessages.clear();
        fElevations = 0;
        list(0)->ClearSelection();
        list(1)->ClearSelection();
        // synchronizeFromTheActivePanel() turns this setting on and does not turn it off itself.
        // Without the reset here, the later btnSync rows in answers() would run with the other
        // direction.
        ZelvoSettings()
            .GetNodeByName(QStringLiteral("Synchronize"))
            ->WriteBool(QStringLiteral("ActivePanelSource"), false);
    }

    // ---- the operation commands

    // Commands whose operation class is not registered stay disabled; encryption never comes.
    void operationCommandsWaitForTheirClasses()
    {
        // The first half needs a handler that has not yet been given the classes. When another
        // test has already registered them, which cannot be undone, this part is skipped and just
        // the enabled state is checked.
        if (!standin::gOperationsRegistered) {
            fCommands->UpdateCommandStates();
            for (const char *name : standin::kOperationCommands) {
                QVERIFY2(!fCommands->Item(QLatin1String(name))->Enabled(), name);
                // Execute() must refuse a disabled command by answering false; that nothing was
                // started is checked after the loop.
                QVERIFY(!fCommands->Execute(QLatin1String(name)));
            }
            QVERIFY(fStarts.isEmpty());
        }
        withOperationClasses();
        for (const char *name : standin::kOperationCommands)
            QVERIFY2(fCommands->Item(QLatin1String(name))->Enabled(), name);
        for (const char *name : {"btnEncrypt", "btnDecrypt"}) {
            QVERIFY2(!fCommands->Item(QLatin1String(name))->Enabled(), name);
            QVERIFY(!fCommands->Execute(QLatin1String(name)));
        }
    }

    // A row gives a command and the active side, then what the recorder should have seen. Source
    // and destination are sides and not folders, so the expected path is looked up at run time
    // from the panel on that side.
    void operations_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("source");      // side
        QTest::addColumn<int>("destination"); // side whose folder; -1 none
        // "list:<side>", "panel:<side>" or "none"
        QTest::addColumn<QString>("progress");
        // "none", "direct", "mail", "noUndo"
        QTest::addColumn<QString>("overrides");

        // The side goes into the row's name because several commands appear once per side:
        // "btnCopyFiles/1" and "btnCopyFiles/0" stay apart and can be run singly.
        const auto row = [](const char *command,
                            int active,
                            TZelvoOperationType type,
                            int source,
                            int destination,
                            const char *progress,
                            const char *overrides) {
            QTest::addRow("%s/%d", command, active)
                << QString::fromLatin1(command) << active << int(type) << source << destination
                << QString::fromLatin1(progress) << QString::fromLatin1(overrides);
        };
        // From the right panel into the left panel's folder, the bar in the left panel.
        row("btnCopyFiles", 1, otCopy, 1, 0, "list:0", "none");
        row("btnCopyFiles", 0, otCopy, 0, 1, "list:1", "none");
        row("btnMoveFiles", 0, otMove, 0, 1, "list:1", "none");
        // Works in the source panel's own folder, so it gets neither a destination nor a progress
        // container. The two delete commands below follow the same pattern.
        row("btnNewFolder", 0, otNewFolder, 0, -1, "none", "none");
        row("btnDeleteFiles", 1, otDelete, 1, -1, "none", "none");
        // Differs from btnDeleteFiles just in the overrides: the operation type is the same, and
        // undo is taken out of the allowed options.
        row("btnDeleteFinal", 0, otDelete, 0, -1, "none", "noUndo");
        row("btnAttr", 0, otAttributes, 0, 1, "list:1", "none");
        row("btnCompress", 0, otArchive, 0, 1, "list:1", "none");
        // The "here" commands pass no destination and report in the active panel's own list,
        // whereas btnCompress hands over the other panel's folder and reports in its list.
        row("btnCompressHere", 0, otArchive, 0, -1, "list:0", "direct");
        row("btnDecompress", 0, otUnarchive, 0, 1, "list:1", "none");
        row("btnDecompressHere", 1, otUnarchive, 1, -1, "list:1", "direct");
        row("btnCopyDirect", 0, otCopy, 0, 1, "list:1", "direct");
        // Same type as btnCompress, but the overrides ask for a temporary destination and for
        // attaching the result to a mail, so no destination folder and no progress container are
        // passed.
        row("btnZipAndMail", 0, otArchive, 0, -1, "none", "mail");
        row("btnLink", 0, otLink, 0, 1, "list:1", "none");
        // Split reports in the active panel, unlike the other two-panel operations.
        row("btnSplit", 0, otSplit, 0, 1, "list:0", "none");
        row("btnMerge", 0, otMerge, 0, 1, "list:1", "none");
        // The self extractor builds into the active panel's own folder.
        row("btnSelfExtractor", 1, otCreateSFX, 1, 1, "panel:1", "none");
        row("btnCreateFileList", 0, otFileList, 0, 1, "list:1", "none");
        row("btnConvertAudio", 0, otConvert, 0, 1, "list:1", "none");
        // "ActivePanelSource" false: always left to right, reported in the active list.
        row("btnSync", 1, otSynchronize, 0, 1, "list:1", "none");
        row("btnSync", 0, otSynchronize, 0, 1, "list:0", "none");
    }

    // Runs one row. For "btnCopyFiles/1" the right panel is made active, so the recorder should
    // hold otCopy, panel(1) as source, the left folder's path as destination and list(0) as
    // progress container, with no overrides.
    void operations()
    {
        QFETCH(QString, command);
        QFETCH(int, active);
        QFETCH(int, type);
        QFETCH(int, source);
        QFETCH(int, destination);
        QFETCH(QString, progress);
        QFETCH(QString, overrides);

        withOperationClasses();
        activate(active);
        QVERIFY(fCommands->Execute(command));
        // Exactly one start: the recorder answered sorOK, so no second try may follow.
        QCOMPARE(fStarts.size(), 1);
        const Start &start = fStarts.first();
        QCOMPARE(int(start.type), type);
        QCOMPARE(start.source, panel(source));
        // Reading the panel's folder after the command is sound because the recorder started
        // nothing that could have changed it.
        QCOMPARE(start.destination,
                 destination < 0 ? QString() : pathOf(panel(destination)->FolderItem()));
        // Held as the interface type so that the comparison is between like pointers: a list or
        // panel converted to its interface may have another address than the object itself. The
        // last character gives the side, so "list:0" means list(0); "none" leaves the null
        // pointer.
        IZelvoFileContainer *expected = nullptr;
        if (progress.startsWith(QLatin1String("list:")))
            expected = list(progress.back().digitValue());
        else if (progress.startsWith(QLatin1String("panel:")))
            expected = panel(progress.back().digitValue());
        QCOMPARE(start.progress, expected);

        // "none" means that no options object was passed at all, not that one with default values
        // came along.
        QCOMPARE(start.hasOptions, overrides != QLatin1String("none"));
        // "mail" is "direct" with two special options on top. Both run without a dialog and rename
        // on a conflict, and for "direct" the mail options have to be absent.
        if (overrides == QLatin1String("direct") || overrides == QLatin1String("mail")) {
            QVERIFY(start.executeDirect);
            QVERIFY(start.nonStop);
            QCOMPARE(start.conflict, nscRename);
            QVERIFY(!start.exclusive);
            QCOMPARE(start.special.contains(soAttachToMail), overrides == QLatin1String("mail"));
            QCOMPARE(start.special.contains(soTemporaryDestination),
                     overrides == QLatin1String("mail"));
        } else if (overrides == QLatin1String("noUndo")) {
            // Not exclusive, with nothing included and undo excluded: the override takes one
            // option away and leaves the rest as they are.
            QVERIFY(!start.exclusive);
            QVERIFY(!start.executeDirect);
            QVERIFY(start.include.isEmpty());
            QVERIFY(start.exclude.contains(ooAllowUndo));
        }
        QVERIFY(fMessages.isEmpty());
    }

    void synchronizeFromTheActivePanel()
    {
        ZelvoSettings()
            .GetNodeByName(QStringLiteral("Synchronize"))
            ->WriteBool(QStringLiteral("ActivePanelSource"), true);
        withOperationClasses();
        // With the right side active, the setting turns the direction round: source right,
        // destination left. The btnSync rows in operations() have the setting off and go from left
        // to right for either active side.
        activate(1);
        QVERIFY(fCommands->Execute(QStringLiteral("btnSync")));
        QCOMPARE(fStarts.size(), 1);
        QCOMPARE(fStarts[0].source, panel(1));
        QCOMPARE(fStarts[0].destination, pathOf(panel(0)->FolderItem()));
        QCOMPARE(fStarts[0].progress, list(1));
    }

    // What follows an answer: a restart, a second try, a message.
    void answers_data()
    {
        // The types column holds the starts in order, so it shows whether the command tried again
        // after the refusal. An empty message means that nothing may be said.
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QList<int>>("types");
        QTest::addColumn<QString>("message"); // empty for none
        QTest::addColumn<int>("elevations");

        // What a refused start says: the operation is not supported for those items.
        const auto refused = [](TZelvoOperationType type) {
            // The title is the text of a menu entry or button, where "&" marks the access key; it
            // is removed before the title goes into the sentence.
            return FormatLangText(GetLangText(42170),
                                  {OperationTypeText(type, ottTitle).remove(u'&')});
        };
        QTest::newRow("copy elevates")
            << QStringLiteral("btnCopyFiles") << int(sorElevationRequired) << QList<int>{otCopy}
            << QString() << 1;
        // The user chose the restart for a move as much as for a copy.
        QTest::newRow("move elevates too")
            << QStringLiteral("btnMoveFiles") << int(sorElevationRequired) << QList<int>{otMove}
            << QString() << 1;
        // The refused unpacking is tried a second time as a conversion. When that is refused too,
        // the message names the unpacking the user asked for and not the conversion.
        QTest::newRow("decompress converts, then says so")
            << QStringLiteral("btnDecompress") << int(sorNotSupported)
            << QList<int>{otUnarchive, otConvert} << refused(otUnarchive) << 0;
        QTest::newRow("convert refused")
            << QStringLiteral("btnConvertAudio") << int(sorNotSupported) << QList<int>{otConvert}
            << GetLangText(40956) << 0;
        QTest::newRow("sync refused") << QStringLiteral("btnSync") << int(sorNotSupported)
                                      << QList<int>{otSynchronize} << GetLangText(40919) << 0;
        // A cancelled start is no refusal, so the same command that has a message in the row above
        // stays silent here.
        QTest::newRow("cancel is the panel's") << QStringLiteral("btnSync") << int(sorCancelled)
                                               << QList<int>{otSynchronize} << QString() << 0;
        QTest::newRow("link refused") << QStringLiteral("btnLink") << int(sorNotSupported)
                                      << QList<int>{otLink} << refused(otLink) << 0;
        QTest::newRow("delete refused") << QStringLiteral("btnDeleteFiles") << int(sorNotSupported)
                                        << QList<int>{otDelete} << refused(otDelete) << 0;
        QTest::newRow("split refused") << QStringLiteral("btnSplit") << int(sorNotSupported)
                                       << QList<int>{otSplit} << GetLangText(42632) << 0;
        QTest::newRow("merge refused") << QStringLiteral("btnMerge") << int(sorNotSupported)
                                       << QList<int>{otMerge} << GetLangText(42633) << 0;
        QTest::newRow("file list refused")
            << QStringLiteral("btnCreateFileList") << int(sorNotSupported) << QList<int>{otFileList}
            << GetLangText(42634) << 0;
        QTest::newRow("self-extractor refused")
            << QStringLiteral("btnSelfExtractor") << int(sorNotSupported) << QList<int>{otCreateSFX}
            << GetLangText(42770) << 0;
        // The counterpart of the first row: the same command is restarted with more rights just
        // when the answer asks for it, not on any failure.
        QTest::newRow("a refused copy does not elevate")
            << QStringLiteral("btnCopyFiles") << int(sorNotSupported) << QList<int>{otCopy}
            << refused(otCopy) << 0;
    }

    void answers()
    {
        QFETCH(QString, command);
        QFETCH(int, answer);
        QFETCH(QList<int>, types);
        QFETCH(QString, message);
        QFETCH(int, elevations);

        withOperationClasses();
        activate(0);
        // Two equal answers are queued since one command starts twice. btnDecompress uses both;
        // the others use one, and init() throws the spare one away.
        fAnswers = {TStartOperationResult(answer), TStartOperationResult(answer)};
        QVERIFY(fCommands->Execute(command));
        QList<int> started;
        for (const Start &start : std::as_const(fStarts))
            started << int(start.type);
        // Comparing the whole list also catches a start too many, not just a missing one.
        QCOMPARE(started, types);
        QCOMPARE(fMessages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(fElevations, elevations);
    }

    // Overrides handed over to a panel without a folder are freed, not lost (the leak checker
    // tells).
    void overridesOfAPanelWithoutFolder()
    {
        TZelvoPanel bare;
        QCOMPARE(
            bare.StartOperation(
                otDelete, nullptr, nullptr, TZelvoOperationExtraOptions::Create(false, {}, {})),
            sorNotSupported);
    }

    // A real copy (Shift+F5: no dialog) into a folder the right panel opened after the start shows
    // up in that panel.
    void copyShowsInAFolderOpenedLater()
    {
        const TZelvoMainCommands::TStartOperation recorder = fCommands->StartOperation;
        // Hands the arguments on to the panel unchanged, so this test performs the copy that the
        // recorder otherwise holds back.
        fCommands->StartOperation = [](TZelvoPanel *source,
                                       TZelvoOperationType type,
                                       const TZelvoFolder *destination,
                                       IZelvoFileContainer *progress,
                                       std::unique_ptr<TZelvoOperationExtraOptions> options) {
            return source->StartOperation(type, destination, progress, std::move(options));
        };
        // A guard and not a last line, because a failing QVERIFY returns early and would leave the
        // tests after it with a starter that really copies, moves and deletes.
        const auto restore = qScopeGuard([&] { fCommands->StartOperation = recorder; });
        const QString later = fTree.folder(QStringLiteral("later"));
        const std::unique_ptr<TZelvoDiskFile> folder
            = DiskFileFromRawPath(QFile::encodeName(later));
        QVERIFY(list(1)->OpenFolderItem(folder.get(), nullptr));
        // A new empty folder lists ".." and nothing else, hence 1. After the file it is 2, and
        // after the folder 3.
        QVERIFY(listed(list(1), 1));
        activate(0);
        selectNames(list(0), {QStringLiteral("a.txt")});
        QVERIFY(fCommands->Execute(QStringLiteral("btnCopyDirect")));
        // The content is waited for first, then the end of the process, and the list last. The
        // file may be complete while its operation is still winding up, so the list is asked after
        // no process runs any more.
        QTRY_COMPARE_WITH_TIMEOUT(
            fTree.read(QStringLiteral("later/a.txt")), QByteArray("a.txt"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(GlobalOperationHandler()->GetProcessesRunning(), 0, 60000);
        QVERIFY(listed(list(1), 2));
        // And a second one.
        selectNames(list(0), {QStringLiteral("sub")});
        QVERIFY(fCommands->Execute(QStringLiteral("btnCopyDirect")));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(fTree.path(QStringLiteral("later/sub"))).isDir(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(GlobalOperationHandler()->GetProcessesRunning(), 0, 60000);
        QVERIFY(listed(list(1), 3));
        // Puts the right panel back on its original folder, which later tests take for granted.
        const std::unique_ptr<TZelvoDiskFile> back
            = DiskFileFromRawPath(QFile::encodeName(fTree.path(QStringLiteral("right"))));
        QVERIFY(list(1)->OpenFolderItem(back.get(), nullptr));
        QVERIFY(listed(list(1), 3));
    }

    // ---- compare

    void compareSelection_data()
    {
        // The order in the compared column counts: the selected or focused file comes first and
        // its namesake from the other side second. With one file selected on each side, the left
        // one leads even though the right panel is active.
        QTest::addColumn<QStringList>("leftSelected");
        QTest::addColumn<QStringList>("rightSelected");
        QTest::addColumn<int>("active");
        QTest::addColumn<QString>("focused");      // in the active panel
        QTest::addColumn<QStringList>("compared"); // "side/name"; empty: text 40075

        QTest::newRow("two in the left")
            << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")} << QStringList() << 0
            << QString() << QStringList{QStringLiteral("left/a.txt"), QStringLiteral("left/b.txt")};
        QTest::newRow("one each") << QStringList{QStringLiteral("b.txt")}
                                  << QStringList{QStringLiteral("r.txt")} << 1 << QString()
                                  << QStringList{QStringLiteral("left/b.txt"),
                                                 QStringLiteral("right/r.txt")};
        QTest::newRow("one and its namesake")
            << QStringList{QStringLiteral("same.txt")} << QStringList() << 1 << QString()
            << QStringList{QStringLiteral("left/same.txt"), QStringLiteral("right/same.txt")};
        QTest::newRow("one without namesake") << QStringList{QStringLiteral("a.txt")}
                                              << QStringList() << 0 << QString() << QStringList();
        // The folder drops out before the files are counted. One file is left, so the rule for a
        // single selection applies and its namesake on the right is the partner.
        QTest::newRow("folders do not count")
            << QStringList{QStringLiteral("sub"), QStringLiteral("same.txt")} << QStringList() << 0
            << QString()
            << QStringList{QStringLiteral("left/same.txt"), QStringLiteral("right/same.txt")};
        QTest::newRow("focused and its namesake")
            << QStringList() << QStringList() << 1 << QStringLiteral("same.txt")
            << QStringList{QStringLiteral("right/same.txt"), QStringLiteral("left/same.txt")};
        // r.txt exists on the right alone, so there is nothing to compare it with and the message
        // has to appear.
        QTest::newRow("focused alone")
            << QStringList() << QStringList() << 1 << QStringLiteral("r.txt") << QStringList();
    }

    void compareSelection()
    {
        QFETCH(QStringList, leftSelected);
        QFETCH(QStringList, rightSelected);
        QFETCH(int, active);
        QFETCH(QString, focused);
        QFETCH(QStringList, compared);

        QStringList seen;
        // Notes the parent folder's name with the file's, because two namesakes could not be told
        // apart otherwise: "left/same.txt" and "right/same.txt".
        CommandServices().CompareTextFiles = [&](QWidget *, TZelvoFile *one, TZelvoFile *two) {
            for (TZelvoFile *file : {one, two})
                seen << QFileInfo(file->GetFileSystemPath()).dir().dirName() + u'/'
                            + file->GetName();
        };
        // The hook refers to this function's local list, so it has to be gone before the function
        // returns, also when a check fails.
        const auto unset = qScopeGuard([] { CommandServices().CompareTextFiles = {}; });
        // The command depends on the service just set, and its enabled state is not worked out
        // again until this call.
        fCommands->UpdateCommandStates();
        activate(active);
        selectNames(list(0), leftSelected);
        selectNames(list(1), rightSelected);
        if (!focused.isEmpty())
            focusName(list(active), focused);
        QVERIFY(fCommands->Execute(QStringLiteral("btnCompareTextFiles")));
        QCOMPARE(seen, compared);
        // Either the service was called or the message was shown: an empty expectation asks for
        // exactly one message, any other for none.
        QCOMPARE(fMessages, compared.isEmpty() ? QStringList{GetLangText(40075)} : QStringList());
    }

    // The byte compare shares the handler and tells its answer.
    void compareBytes()
    {
        activate(0);
        // A selection on the left alone is enough; the partner is found by name on the right, as
        // in compareSelection().
        selectNames(list(0), {QStringLiteral("same.txt")});
        QVERIFY(fCommands->Execute(QStringLiteral("btnCompareFiles")));
        QCOMPARE(fMessages.size(), 1);
        TZelvoFile *left = list(0)->GetFiles(indexOf(list(0), QStringLiteral("same.txt")));
        TZelvoFile *right = list(1)->GetFiles(indexOf(list(1), QStringLiteral("same.txt")));
        // The expected sentence comes from the same function the command uses, so this pins which
        // two files were compared and in which order, not the wording.
        QCOMPARE(fMessages.first(), CompareFileItemsText(*left, *right));
    }

    void compareFolders()
    {
        int asked = 0;
        // An answer of -1 cancels. The first question gets it, and one question asked in total
        // shows that the command stopped there instead of going on to the next.
        fCommands->AskYesNoCancel = [&](const QString &question) {
            ++asked;
            return question == GetLangText(40920) ? -1 : 1;
        };
        QVERIFY(fCommands->Execute(QStringLiteral("btnCompareFolders")));
        QCOMPARE(asked, 1);
        QVERIFY(fMessages.isEmpty()); // cancelled
        // The two folders differ: no "no differences" message.
        fCommands->AskYesNoCancel = [](const QString &) {
            return 0;
        };
        QVERIFY(fCommands->Execute(QStringLiteral("btnCompareFolders")));
        QVERIFY(fMessages.isEmpty());
        // The two folders share one name with different content and have further files on one
        // side, so the compare has something to mark.
        QVERIFY(list(0)->SelectedCount() > 0); // the compare marked the left panel's own files
    }

    // The play list command tells of a selection without music and of a list it could not write,
    // never of a save the user cancelled.
    void playlistMessages()
    {
        const QString noMusic = QStringLiteral("No music files selected, cannot make playlist.");
        const QString notWritten = QStringLiteral("The playlist cannot be written.\n");
        QString chosen;
        // Stands in for the save dialog and gives back whatever the current row chose. An empty
        // path means that the user cancelled.
        SetPlaylistSaveDialog(
            [&](const QString &, const QString &, const QString &) { return chosen; });
        const auto reset = qScopeGuard([] { SetPlaylistSaveDialog({}); });
        activate(0);
        // Three outcomes: no music in the selection, a cancelled save, and a path that cannot be
        // written because a folder of that name is there.
        const struct
        {
            QString selected, chosen, message;
        } rows[] = {
            {QStringLiteral("a.txt"), fTree.path(QStringLiteral("left/x.m3u")), noMusic},
            {QStringLiteral("song.mp3"), QString(), QString()},
            // A folder stands where the list would go.
            {QStringLiteral("song.mp3"), fTree.path(QStringLiteral("left/sub")), notWritten},
        };
        for (const auto &row : rows) {
            fMessages.clear();
            list(0)->ClearSelection();
            selectNames(list(0), {row.selected});
            chosen = row.chosen;
            // The warning in the log is expected for this row alone. Qt fails the test if an
            // announced message does not come, so announcing it for the other rows would break
            // them.
            if (row.message == notWritten)
                QTest::ignoreMessage(QtWarningMsg,
                                     QRegularExpression("Cannot write the play list"));
            QVERIFY(fCommands->Execute(QStringLiteral("btnPlayList")));
            if (row.message.isEmpty()) {
                QVERIFY2(fMessages.isEmpty(), qPrintable(fMessages.join(u'|')));
            } else {
                QCOMPARE(fMessages.size(), 1);
                QVERIFY2(fMessages.first().startsWith(row.message), qPrintable(fMessages.first()));
                // The message for a failed write ends in a line break and must be followed by a
                // reason, so it has to be longer than the fixed text. The one about missing music
                // is complete as it stands.
                QVERIFY(fMessages.first().size() > row.message.size() || row.message == noMusic);
            }
        }
        // The first row had a valid path, so this shows that a list without music is not written
        // at all.
        QVERIFY(!QFileInfo::exists(fTree.path(QStringLiteral("left/x.m3u"))));
    }

    // ---- the tool commands

    void toolsWaitForTheirClasses()
    {
        // Earlier tests may have left the classes registered, so they are taken out first; unlike
        // operation classes, tool classes can be removed again.
        standin::registerTools(false);
        fCommands->UpdateCommandStates();
        for (const char *name : {"btnConsole",
                                 "btnCalcSizes",
                                 "dxBarLargeButton2",
                                 "btnDrivesLeft",
                                 "btnSelectGroup"}) {
            QVERIFY2(!fCommands->Item(QLatin1String(name))->Enabled(), name);
            QVERIFY(!fCommands->Execute(QLatin1String(name)));
        }
        // Shows the way back: with the classes in place and the states updated, the command
        // becomes available without a new window.
        standin::registerTools(true);
        fCommands->UpdateCommandStates();
        QVERIFY(fCommands->Item(QStringLiteral("btnConsole"))->Enabled());
    }

    // Most tools open in the active panel. The two drive commands have a fixed side, and their
    // rows make the opposite panel active to show that this has no influence.
    void toolCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("toolClass");
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("side"); // where the tool opens

        QTest::newRow("F9") << "btnCalcSizes"
                            << "TFolderSizeTool" << 1 << 1;
        QTest::newRow("Alt+F1 on the left") << "btnDrivesLeft"
                                            << "TZelvoDriveSelectTool" << 1 << 0;
        QTest::newRow("Alt+F2 on the right") << "btnDrivesRight"
                                             << "TZelvoDriveSelectTool" << 0 << 1;
        QTest::newRow("Alt+F3") << "btnQuickView"
                                << "TZelvoQuickViewTool" << 0 << 0;
        QTest::newRow("Ctrl+Shift+W") << "btnTreeView"
                                      << "TZelvoTreeTool" << 1 << 1;
        QTest::newRow("Ctrl+F") << "btnSearch"
                                << "TZelvoSearchTool" << 0 << 0;
        QTest::newRow("Ctrl+I") << "btnFavorites"
                                << "TZelvoFavoritesTool" << 0 << 0;
        QTest::newRow("Ctrl+B") << "btnClipBox"
                                << "TZelvoDropStack" << 1 << 1;
        QTest::newRow("Ctrl+E") << "btnConsole"
                                << "TZelvoConsole" << 0 << 0;
        QTest::newRow("Ctrl+Shift+L") << "btnQuickLocate"
                                      << "TZelvoFavLocate" << 1 << 1;
    }

    // Opens and closes one tool with the same command. For "Alt+F1 on the left" the right panel is
    // active, the first run must put the tool into panel 0 and not into panel 1, and the second
    // run must remove it.
    void toolCommands()
    {
        QFETCH(QString, command);
        QFETCH(QString, toolClass);
        QFETCH(int, active);
        QFETCH(int, side);

        standin::registerTools(true);
        fCommands->UpdateCommandStates();
        activate(active);
        // Looked up by name after the registration, as the class is not known to the panels before
        // that.
        const TZelvoToolClass *cls = TZelvoPanels::FindToolClass(toolClass);
        QVERIFY(cls);
        // The test needs to start without this tool; otherwise the first run would close it
        // instead of opening it.
        QVERIFY(!panel(side)->Tools().LocateToolFrame(*cls));
        QVERIFY(fCommands->Execute(command));
        QVERIFY(panel(side)->Tools().LocateToolFrame(*cls));
        QVERIFY(!panel(1 - side)->Tools().LocateToolFrame(*cls));
        // A second use closes what the first opened.
        QVERIFY(fCommands->Execute(command));
        QVERIFY(!panel(side)->Tools().LocateToolFrame(*cls));
        QTest::qWait(1); // closed tools go one turn later
    }

    void selectGroup()
    {
        standin::registerTools(true);
        fCommands->UpdateCommandStates();
        activate(0);
        standin::toolLog().clear();
        QVERIFY(fCommands->Execute(QStringLiteral("btnSelectGroup")));
        QVERIFY(
            standin::toolLog().contains(QStringLiteral("select:%1").arg(TZelvoPanel::KeySelect)));
        // The second command must meet the same state as the first, with no select tool open, and
        // the log is emptied so that the first key cannot satisfy the second check.
        panel(0)->Tools().FreeAllTools();
        standin::toolLog().clear();
        QVERIFY(fCommands->Execute(QStringLiteral("btnDeselectGroup")));
        QVERIFY(
            standin::toolLog().contains(QStringLiteral("select:%1").arg(TZelvoPanel::KeyDeselect)));
        panel(0)->Tools().FreeAllTools();
    }

    // Alt+F, typed: opens the type-ahead search showing matches only, then switches that off,
    // then on again; the tool stays open throughout.
    void typeAheadCycle()
    {
        standin::registerTools(true);
        fCommands->UpdateCommandStates();
        fForm->activateWindow();
        // The key is typed and not run through Execute(), and keyboard shortcuts reach the
        // window's actions while the window is active.
        QVERIFY(QTest::qWaitForWindowActive(fForm.get()));
        activate(1);
        TZelvoListView *shown = list(1);
        // Set to something other than qmFree on purpose, so that the check in the loop proves the
        // command changed the mode.
        shown->SetQuickSearchTextMode(qmFirst);
        const TZelvoToolClass *cls
            = TZelvoPanels::FindToolClass(QStringLiteral("TZelvoPanelSearchTool"));
        // The expected filter after the first, second and third key press. The first press opens
        // the tool with the filter on; the next two switch the filter and must not add a second
        // tool or close the first.
        const QList<bool> states{true, false, true};
        for (bool matchingOnly : states) {
            QTest::keyClick(shown, Qt::Key_F, Qt::AltModifier);
            QVERIFY(panel(1)->Tools().LocateToolFrame(*cls));
            QCOMPARE(shown->Model().ShowMatchingOnly(), matchingOnly);
            QCOMPARE(shown->QuickSearchTextMode(), qmFree);
            QCOMPARE(panel(1)->Tools().ActiveFrameCount(), 1);
        }
        QVERIFY(!panel(0)->Tools().LocateToolFrame(*cls));
        // The filter belongs to the list and would go on hiding items from the tests after this
        // one.
        shown->SetShowMatchingOnly(false);
        panel(1)->Tools().FreeAllTools();
    }

    // ---- panel sets

    void closePanelSet()
    {
        fForm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fForm.get()));
        TZelvoTabs *tabs = fForm->StateTabs();
        QCOMPARE(tabs->Count(), 1);
        // The first tab never goes by Ctrl+W.
        QTest::keyClick(list(0), Qt::Key_W, Qt::ControlModifier);
        // Ctrl+W with a single tab has to be ignored, or the window would be left without a panel
        // set.
        QCOMPARE(tabs->Count(), 1);
        tabs->AddTabClick();
        QCOMPARE(tabs->Count(), 2);
        // Copied before the key is sent, as the tab it comes from is gone afterwards.
        const QString set = tabs->GetZelvoTab(1)->Group();
        QCOMPARE(fForm->Panels()->ActivePanelSet(), set);
        // The new set brings its own lists, and the key should go to one that has finished
        // opening.
        QTRY_VERIFY(fForm->ActiveList()->Activated());
        QTest::keyClick(fForm->ActiveList(), Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(tabs->Count(), 1);
        QCOMPARE(fForm->Panels()->ActivePanelSet(), TZelvoMainForm::DefaultPanelSet);
        // Closing the tab has to remove the set and its panels as well: the default set is active
        // again, the name is no longer known and two panels remain.
        QVERIFY(!fForm->Panels()->PanelSets().contains(set));
        QCOMPARE(fForm->Panels()->Count(), 2);
    }

    // ---- keys, bars, menus, texts

    // Every default shortcut reaches its action in the key form the table means.
    void shortcuts()
    {
        // The full set of default keys, checked in both directions: these commands must have these
        // keys, and the loop further down makes sure that the others have none. A shortcut added
        // to the command table therefore has to be added here too.
        const QList<std::pair<const char *, const char *>> keys
            = {{"btnCopyFiles", "F5"},
               {"btnMoveFiles", "F6"},
               {"btnNewFolder", "F7"},
               {"btnDeleteFiles", "F8"},
               {"btnDeleteFinal", "Shift+F8"},
               {"btnAttr", "F11"},
               {"btnCompress", "F12"},
               {"btnCompressHere", "Shift+F12"},
               {"btnDecompress", "Alt+Return"},
               {"btnDecompressHere", "Ctrl+F12"},
               {"btnCopyDirect", "Shift+F5"},
               {"btnAdvancedRename", "Shift+F6"},
               {"btnLink", "Shift+F9"},
               {"btnCreateFileList", "Ctrl+L"},
               {"btnSync", "Ctrl+Y"},
               {"btnRenameFile", "F2"},
               {"btnViewFile", "F3"},
               {"btnEdit", "F4"},
               {"btnExternalViewer", "Shift+F3"},
               {"btnOpenEditor", "Ctrl+F4"},
               {"btnTextEdit", "Shift+F4"},
               {"btnCalcSizes", "F9"},
               {"btnQuit", "F10"},
               {"btnRefresh", "Ctrl+R"},
               {"btnSamePath", "Shift+Return"},
               {"btnSwitchPanels", "Ctrl+Shift+S"},
               {"dxBarLargeButton3", "Alt+H"},
               {"dxBarLargeButton1", "Ctrl+W"},
               {"btnNewTextFile", "Shift+F2"},
               {"btnSlideShow", "Ctrl+S"},
               {"btnUndo", "Ctrl+Z"},
               {"btnRedo", "Ctrl+Shift+Z"},
               {"btnDrivesLeft", "Alt+F1"},
               {"btnDrivesRight", "Alt+F2"},
               {"btnQuickView", "Alt+F3"},
               {"btnTreeView", "Ctrl+Shift+W"},
               {"btnSearch", "Ctrl+F"},
               {"btnFavorites", "Ctrl+I"},
               {"btnClipBox", "Ctrl+B"},
               {"btnConsole", "Ctrl+E"},
               {"btnQuickLocate", "Ctrl+Shift+L"},
               {"dxBarLargeButton2", "Alt+F"},
               {"btnNetConnect", "Ctrl+N"},
               {"btnHelp", "F1"}};
        QStringList withKey;
        for (const auto &[name, key] : keys) {
            // Found by object name among the window's children, so this tests the action that Qt
            // will trigger and not the stored table value.
            QAction *action = fForm->findChild<QAction *>(QLatin1String(name));
            QVERIFY2(action, name);
            QCOMPARE(action->shortcut(), QKeySequence::fromString(QLatin1String(key)));
            withKey << QLatin1String(name);
        }
        // Every other command has none, and no two commands share a key.
        QSet<QKeySequence> seen;
        for (const TZelvoMainCommands::TCommand &command : TZelvoMainCommands::CommandTable()) {
            const int word = fCommands->Item(QLatin1String(command.Name))->ShortCut();
            // Zero stands for no shortcut. The two sides of the comparison are true together or
            // false together, so both an unlisted key and a missing one fail.
            QCOMPARE(word != 0, withKey.contains(QLatin1String(command.Name)));
            if (word) {
                // Qt runs neither action when two active ones share a key in the same window, so a
                // duplicate would silence both commands.
                QVERIFY2(!seen.contains(ShortCutToKeySequence(word)), command.Name);
                seen << ShortCutToKeySequence(word);
            }
        }
        // Pins the stored integer form as well, apart from its conversion into a key sequence.
        QCOMPARE(fCommands->Item(QStringLiteral("btnSearch"))->ShortCut(), 16454);
    }

    void barsAndMenus()
    {
        TZelvoBarManager *manager = fCommands->Manager();
        const QStringList bars{QStringLiteral("BarMenu"),
                               QStringLiteral("BarStandard"),
                               QStringLiteral("barHelpSupport"),
                               QStringLiteral("barMedia"),
                               QStringLiteral("barFileOperations"),
                               QStringLiteral("barExtra"),
                               QStringLiteral("BarTools")};
        // The order is part of the check: the loop compares by position, so a bar moved in the
        // layout fails here just like a missing one.
        QCOMPARE(manager->BarCount(), bars.size());
        for (int i = 0; i < bars.size(); ++i)
            QCOMPARE(manager->Bar(i)->Name(), bars[i]);
        TZelvoBar *menu = manager->BarByName(QStringLiteral("BarMenu"));
        QVERIFY(menu->IsMainMenu());
        QCOMPARE(fForm->menuBar(), menu->MenuBar());
        QCOMPARE(menu->ItemLinks().Count(), 6);
        TZelvoBar *tools = manager->BarByName(QStringLiteral("BarTools"));
        QCOMPARE(tools->DockArea(), Qt::BottomToolBarArea);
        QCOMPARE(fForm->toolBarArea(tools->Control()), Qt::BottomToolBarArea);
        QCOMPARE(tools->ItemLinks().Count(), 11);
        QVERIFY(tools->ItemLinks().At(3).BeginGroup); // before btnCopyFiles
        QVERIFY(tools->Control()->isVisible());
        for (const char *hidden : {"barMedia", "barFileOperations", "barExtra"})
            QVERIFY2(!manager->BarByName(QLatin1String(hidden))->Visible(), hidden);
        QCOMPARE(manager->BarByName(QStringLiteral("BarStandard"))->ItemLinks().Count(), 18);

        // Menus: links and groups as laid out; the same items as the bars.
        const auto links = [this](const char *name) {
            // Counts links and not lines on the screen: a separator in a menu is a flag on the
            // link after it, BeginGroup, and adds nothing to the count.
            return fCommands->Item(QLatin1String(name))->ItemLinks().Count();
        };
        QCOMPARE(links("btnFilesMenu"), 27);
        QCOMPARE(links("btnSelect"), 6);
        QCOMPARE(links("btnPanelMenu"), 29);
        QCOMPARE(links("btnOptionsMenu"), 4);
        QCOMPARE(links("btnHelpMenu2"), 8);
        const TZelvoItemLinks &help = fCommands->Item(QStringLiteral("btnHelpMenu2"))->ItemLinks();
        QCOMPARE(help.At(2).Item->Name(), QStringLiteral("btnMirel"));
        QVERIFY(help.At(2).BeginGroup && help.At(7).BeginGroup);
        // Compares pointers: a menu holds the command's own item and not a copy, so a change of
        // caption or enabled state shows in both places.
        QCOMPARE(fCommands->Item(QStringLiteral("btnFilesMenu"))->ItemLinks().At(0).Item,
                 fCommands->Item(QStringLiteral("btnRenameFile")));
        // The panel menus mirror the panels' context menus.
        const int leftEntries = int(std::count_if(list(0)->PanelMenu()->actions().cbegin(),
                                                  list(0)->PanelMenu()->actions().cend(),
                                                  [](QAction *a) { return !a->isSeparator(); }));
        QCOMPARE(links("btnPanelLeft"), 1 + leftEntries);
        QCOMPARE(links("btnPanelRight"), leftEntries);
    }

    // Each bar is built once at start, with its final images, layout and options, and every
    // button link has its button on the bar.
    void barsBuiltOnce()
    {
        // Counted in initTestCase() right after construction, since the parentless buttons of a
        // replaced build would have been deleted by the time this runs.
        QCOMPARE(fButtonsOffTheirBars, 0);
        for (TZelvoBar *bar : fCommands->Manager()->Bars()) {
            // The main menu sits in a menu bar, where entries are not button widgets, so there is
            // nothing to look for.
            if (bar->IsMainMenu())
                continue;
            for (int i = 0; i < bar->ItemLinks().Count(); ++i) {
                const TZelvoBarItem *item = bar->ItemLinks().At(i).Item;
                if (item->Kind() == TZelvoBarItemKind::Separator)
                    continue;
                QWidget *widget = bar->LinkWidget(i);
                QVERIFY2(widget, qPrintable(bar->Name() + QLatin1Char(' ') + item->Name()));
                // A widget that exists but hangs elsewhere would not show on the bar, so the
                // parent is checked too.
                QCOMPARE(widget->parentWidget(), bar->Control());
            }
        }
    }

    void texts()
    {
        // Applied when the window was made, and again on a language change.
        QCOMPARE(fCommands->Item(QStringLiteral("btnMoveFiles"))->Caption(), GetLangText(40036));
        // Runs on texts that are already set and has to give the same result again: the checks
        // that follow would show a caption that was added to instead of replaced.
        fCommands->Translate();
        TZelvoBarManager *manager = fCommands->Manager();
        QCOMPARE(fCommands->Item(QStringLiteral("btnCopyFiles"))->Caption(), GetLangText(40019));
        QCOMPARE(fCommands->Item(QStringLiteral("btnAddNetwork"))->Hint(), GetLangText(40010));
        // This caption is compared with a literal and not with an entry of the text table.
        QCOMPARE(fCommands->Item(QStringLiteral("dxBarLargeButton3"))->Caption(),
                 QStringLiteral("Toggle hidden files"));
        QCOMPARE(fCommands->Item(QStringLiteral("btnFilesMenu"))->Caption(), GetLangText(30185));
        QCOMPARE(manager->BarByName(QStringLiteral("BarTools"))->Caption(), GetLangText(40005));
        QCOMPARE(manager->Categories(), (QStringList{GetLangText(40225), GetLangText(30185)}));
        // Every command with a text id has one in the English table.
        for (const TZelvoMainCommands::TCommand &command : TZelvoMainCommands::CommandTable()) {
            // A zero id marks a command without a text of its own, which is skipped. The raw text
            // is asked for so that an id without an entry shows up as empty.
            if (command.CaptionId)
                QVERIFY2(!GetLangRawText(command.CaptionId).isEmpty(), command.Name);
        }
        const QList<QAction *> entries = list(0)->PanelMenu()->actions();
        // Item names use the position in the context menu with separators counted. If a separator
        // stands at 3, the entry after it is PanelLeftItem4 and no PanelLeftItem3 is looked up.
        for (int i = 0; i < entries.size(); ++i) {
            if (!entries[i]->isSeparator())
                QCOMPARE(fCommands->Item(QStringLiteral("PanelLeftItem%1").arg(i))->Caption(),
                         entries[i]->text());
        }
    }

    // ---- services, edits, buttons, help

    void commandsWaitForServices()
    {
        // Starts with no service set at all, whatever earlier tests left, so each command in the
        // list below has to be disabled.
        CommandServices() = {};
        fCommands->UpdateCommandStates();
        for (const char *name : {"btnViewFile",
                                 "btnOptions",
                                 "btnUpdate",
                                 "btnHelp",
                                 "btnFTP",
                                 "btnVirtual",
                                 "btnSearchResults",
                                 "btnSlideShow",
                                 "btnAddNetwork",
                                 "btnAdvancedRename",
                                 "btnCDProject"})
            QVERIFY2(!fCommands->Item(QLatin1String(name))->Enabled(), name);
        // The other side of the check: a command that needs no service must not be caught by the
        // missing ones.
        QVERIFY(fCommands->Item(QStringLiteral("btnCopyFiles"))->Enabled());

        QStringList viewed;
        CommandServices().OpenViewer
            = [&](TZelvoFolder *, TZelvoFile *item, IZelvoFileContainer *to) {
                  viewed << item->GetName();
                  // The viewer is told which list it was opened from; the cast makes both sides
                  // the same interface type for the comparison.
                  QCOMPARE(to, static_cast<IZelvoFileContainer *>(list(0)));
              };
        const auto unset = qScopeGuard([] { CommandServices() = {}; });
        fCommands->UpdateCommandStates();
        activate(0);
        // Without a focused item the command still runs and answers true, but must not call the
        // viewer with nothing to show.
        list(0)->SetFocusedItem(nullptr);
        QVERIFY(fCommands->Execute(QStringLiteral("btnViewFile")));
        QVERIFY(viewed.isEmpty()); // nothing focused
        focusName(list(0), QStringLiteral("b.txt"));
        QVERIFY(fCommands->Execute(QStringLiteral("btnViewFile")));
        QCOMPARE(viewed, QStringList{QStringLiteral("b.txt")});
        // Shift+F6 comes with the batch rename's class.
        CommandServices().AdvancedRenameOperation = &ZelvoOperationClass<TZelvoFileMoveOperation>();
        fCommands->UpdateCommandStates();
        QVERIFY(fCommands->Item(QStringLiteral("btnAdvancedRename"))->Enabled());
    }

    // F4 with an external editor: the local copy as one argument, blanks and all.
    void externalEditor()
    {
        // The blank in the program's path and the blanks and quotes in the file's name would break
        // a command line put together as one string. Nothing runs the script, since StartProgram
        // is replaced below.
        const QString editor = fTree.file(QStringLiteral("bin/my editor"), "#!/bin/sh\n");
        const QString spaced = fTree.file(QStringLiteral("left/with blank \"q\".txt"), "x");
        TTreeFilerNode *node = ZelvoSettings().GetNodeByName(QStringLiteral("Editor"));
        node->WriteBool(QStringLiteral("UseExternal"), true);
        node->WriteString(QStringLiteral("EditorPath"), editor);
        const auto reset
            = qScopeGuard([node] { node->WriteBool(QStringLiteral("UseExternal"), false); });
        QList<QStringList> started;
        // Program and arguments are stored as one list, the program first, so a file name split at
        // its blanks would show as extra entries.
        fCommands->StartProgram = [&](const QString &program, const QStringList &arguments) {
            started << (QStringList{program} + arguments);
            return true;
        };
        fCommands->UpdateCommandStates();
        activate(0);
        panel(0)->Refresh(false);
        // The added file brings the left list from 6 to 7 items; it has to be listed before it can
        // be given the focus.
        QVERIFY(listed(list(0), 7));
        focusName(list(0), QFileInfo(spaced).fileName());
        QVERIFY(fCommands->Execute(QStringLiteral("btnEdit")));
        QVERIFY(fCommands->Execute(QStringLiteral("btnOpenEditor")));
        // btnEdit passes the focused file as a single argument, while btnOpenEditor starts the
        // same program with none, even though the file still has the focus.
        QCOMPARE(started, (QList<QStringList>{{editor, spaced}, {editor}}));
        // The file is removed and the list awaited at 6 again, the number that other tests wait
        // for.
        QFile::remove(spaced);
        panel(0)->Refresh(false);
        QVERIFY(listed(list(0), 6));
    }

    // The rename editor keeps its keys from the window's commands: F2 switches between the name
    // and the whole name in the same edit (not the rename command starting it again), Ctrl+A
    // selects the text and not the list's items, and Backspace edits.
    void renameEditorKeepsItsKeys()
    {
        activate(0);
        focusName(list(0), QStringLiteral("a.txt"));
        const int selected = list(0)->SelectedCount();
        list(0)->Rename();
        QTRY_VERIFY(list(0)->EditManager()->Editing());
        // A QPointer turns null when its widget is deleted, so the later comparisons notice an
        // editor that was closed and opened anew instead of reading a dead pointer.
        const QPointer<QLineEdit> edit
            = qobject_cast<QLineEdit *>(list(0)->EditManager()->Editor()->Widget());
        QVERIFY(edit);
        QTRY_COMPARE(QApplication::focusWidget(), edit.data());
        // The edit begins with the name selected and the extension left out, so that typing
        // replaces just "a".
        QCOMPARE(edit->selectedText(), QStringLiteral("a"));
        QTest::keyClick(edit, Qt::Key_F2);
        // The same widget must still be there: had F2 reached the window's rename command, the
        // edit would have been started again.
        QCOMPARE(list(0)->EditManager()->Editor()->Widget(), edit.data());
        QCOMPARE(edit->selectedText(), QStringLiteral("a.txt"));
        QTest::keyClick(edit, Qt::Key_F2);
        QCOMPARE(edit->selectedText(), QStringLiteral("a"));

        // End drops the selection first, so the full selection afterwards can have come from
        // Ctrl+A alone.
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(edit->selectedText(), QStringLiteral("a.txt"));
        // Had the key gone to the window's command, the list's items would have been selected and
        // this count would differ.
        QCOMPARE(list(0)->SelectedCount(), selected);
        // With the cursor at the end and nothing selected, Backspace removes one character:
        // "a.txt" becomes "a.tx". Had the text still been selected, the field would be empty.
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QStringLiteral("a.tx"));
        QCOMPARE(list(0)->EditManager()->Editor()->Widget(), edit.data());
        // Escape drops the edit, so the file must keep its old name although the text had been
        // changed.
        QTest::keyClick(edit, Qt::Key_Escape);
        QVERIFY(!list(0)->EditManager()->Editing());
        QVERIFY(QFileInfo::exists(fTree.path(QStringLiteral("left/a.txt"))));
    }

    // The new folder's dialog names the folder it makes the folder in, whether ".." or a file has
    // the focus.
    void newFolderHeadlineNamesTheFolder()
    {
        activate(0);
        const TZelvoMainCommands::TStartOperation recorder = fCommands->StartOperation;
        const auto restore = qScopeGuard([&] { fCommands->StartOperation = recorder; });
        // The real start is needed here because the dialog under test is opened by the panel's
        // start and not by the command.
        fCommands->StartOperation = [](TZelvoPanel *source,
                                       TZelvoOperationType type,
                                       const TZelvoFolder *destination,
                                       IZelvoFileContainer *progress,
                                       std::unique_ptr<TZelvoOperationExtraOptions> options) {
            return source->StartOperation(type, destination, progress, std::move(options));
        };
        for (const QString &focused : {QStringLiteral(".."), QStringLiteral("a.txt")}) {
            list(0)->ClearSelection();
            focusName(list(0), focused);
            QStringList captions;
            QTimer poll;
            poll.setInterval(5);
            // Execute() does not return while the modal dialog is open, so the dialog is read and
            // closed from a timer that is started beforehand. Ticks before it appears do nothing.
            connect(&poll, &QTimer::timeout, this, [&] {
                auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                if (!dialog)
                    return;
                // Stopped before the dialog is touched, so it is read and rejected once.
                poll.stop();
                for (const TAeroPanel *panel : dialog->findChildren<TAeroPanel *>())
                    captions << panel->Caption();
                dialog->reject();
            });
            poll.start();
            QVERIFY(fCommands->Execute(QStringLiteral("btnNewFolder")));
            // The folder is called "left", and the headline has to name it for both kinds of
            // focus: not the parent when ".." has the focus, and not the file.
            QVERIFY2(captions.contains(QStringLiteral("Create a new folder in left")),
                     qPrintable(focused + u':' + captions.join(u'|')));
        }
        // Both dialogs were rejected, so no folder with the default name may have been made.
        QVERIFY(!QFileInfo::exists(fTree.path(QStringLiteral("left/New Folder"))));
    }

    // Any click first ends a rename being typed in a list.
    void clickEndsRename()
    {
        activate(0);
        focusName(list(0), QStringLiteral("a.txt"));
        list(0)->Rename();
        QTRY_VERIFY(list(0)->EditManager()->Editing());
        // Select all stands for any command here: what ends the edit happens on the click, before
        // the command's own work.
        QVERIFY(fCommands->Execute(QStringLiteral("btnSelectAll")));
        QVERIFY(!list(0)->EditManager()->Editing());
        // Four files and one folder make 5. The check leaves room for ".." and therefore asks for
        // at least that many.
        QVERIFY(list(0)->SelectedCount() >= 5);
        QVERIFY(fCommands->Execute(QStringLiteral("btnDeselectAll")));
        QCOMPARE(list(0)->SelectedCount(), 0);
    }

    void userButtons()
    {
        activate(1);
        // A button without an item has nothing to open, so the click must end in a message and not
        // in a change of folder.
        TZelvoButton empty(fCommands->Manager(), QStringLiteral("ZelvoButtonTest1"));
        fCommands->OnZelvoButtonClick(GlobalToolbar(), &empty);
        QCOMPARE(fMessages, QStringList{GetLangText(40082)});

        const std::unique_ptr<TZelvoDiskFile> sub
            = DiskFileFromRawPath(QFile::encodeName(fTree.path(QStringLiteral("left/sub"))));
        TZelvoButton folder(fCommands->Manager(), QStringLiteral("ZelvoButtonTest2"));
        folder.SetZelvoItem(sub.get());
        fCommands->OnZelvoButtonClick(GlobalToolbar(), &folder);
        // The right panel was made active, so the left side's subfolder opens there. Opening takes
        // some turns of the event loop, hence the repeated comparison.
        QTRY_COMPARE(pathOf(panel(1)->FolderItem()), fTree.path(QStringLiteral("left/sub")));
        const std::unique_ptr<TZelvoDiskFile> back
            = DiskFileFromRawPath(QFile::encodeName(fTree.path(QStringLiteral("right"))));
        // Returns the right panel to its own folder with its 3 items.
        QVERIFY(list(1)->OpenFolderItem(back.get(), nullptr));
        QVERIFY(listed(list(1), 3));
    }

    // ---- printing

    // Without the print service's clients the command says so and asks nothing.
    void printWithoutPrintService()
    {
        QTemporaryDir noClients;
        // An empty folder takes the place of the one where the print clients are looked for, so
        // the result does not depend on what the machine has installed. The guard sets it back.
        Platform::SetPrintClientFolder(noClients.path());
        const auto restore = qScopeGuard([] { Platform::SetPrintClientFolder({}); });
        int asked = 0;
        fCommands->ChoosePrinter = [&](const QString &, const QStringList &, const QString &) {
            ++asked;
            return QStringLiteral("desk");
        };
        fCommands->UpdateCommandStates();
        // The command stays enabled without a printing system, unlike commands that wait for a
        // service, because the reason is told when it is used.
        QVERIFY(fCommands->Item(QStringLiteral("btnPrint"))->Enabled());
        activate(0);
        focusName(list(0), QStringLiteral("a.txt"));
        QVERIFY(fCommands->Execute(QStringLiteral("btnPrint")));
        QCOMPARE(fMessages, QStringList{QStringLiteral("No printing system is installed")});
        // The message has to come before the choice of a printer: there is no point in asking when
        // nothing could print.
        QCOMPARE(asked, 0);
    }

    // The focused file goes to the printer chosen from the scheduler's list, byte for byte;
    // a scheduler without printers, a cancelled choice, a folder and a refusing printer print
    // nothing, and the refusal is told with the scheduler's reason.
    void printThroughTheService()
    {
        // A scheduler of the test's own, so that no printer of the machine is touched. start()
        // gives back the reason for a failure, and an empty text on success.
        TPrivateScheduler scheduler;
        const QString why = scheduler.start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QString chosen;
        QList<QStringList> asked; // document, default, printers...
        // Plays the user: it writes down what was offered and answers with the printer set in
        // chosen, where an empty name means cancelled.
        fCommands->ChoosePrinter = [&](const QString &document,
                                       const QStringList &printers,
                                       const QString &defaultPrinter) {
            asked << (QStringList{document, defaultPrinter} + printers);
            return chosen;
        };
        activate(0);
        focusName(list(0), QStringLiteral("a.txt"));

        // The scheduler runs but has no printers yet, so the command reports that and does not
        // open the choice.
        QVERIFY(fCommands->Execute(QStringLiteral("btnPrint")));
        QCOMPARE(fMessages, QStringList{QStringLiteral("No printer is set up")});
        QVERIFY(asked.isEmpty());

        QVERIFY2(scheduler.addPrinter(QStringLiteral("desk")), scheduler.fLastOutput);
        QVERIFY2(scheduler.addPrinter(QStringLiteral("hall")), scheduler.fLastOutput);
        // "hall" is made the default, yet "desk" is chosen below, so the job's arrival at desk
        // proves that the choice counts and not the default.
        QVERIFY(scheduler.run(QStringLiteral("lpadmin"),
                              {QStringLiteral("-d"), QStringLiteral("hall")}));
        fMessages.clear();
        chosen = QStringLiteral("desk");
        QVERIFY(fCommands->Execute(QStringLiteral("btnPrint")));
        // Document, default printer, then the printers in the order offered: "hall" appears twice
        // because it is both the default and one of the two.
        const QStringList offered{QStringLiteral("a.txt"),
                                  QStringLiteral("hall"),
                                  QStringLiteral("desk"),
                                  QStringLiteral("hall")};
        QCOMPARE(asked, QList<QStringList>{offered});
        // The file's content is its own name, so these are the bytes that must arrive. The
        // scheduler works in processes of its own, so the result is waited for.
        QTRY_COMPARE(scheduler.printed(QStringLiteral("desk")), QList<QByteArray>{"a.txt"});
        QVERIFY2(fMessages.isEmpty(), qPrintable(fMessages.join(u'|')));

        // Cancelled, and a folder: the scheduler is given nothing more.
        chosen.clear();
        QVERIFY(fCommands->Execute(QStringLiteral("btnPrint")));
        focusName(list(0), QStringLiteral("sub"));
        QVERIFY(fCommands->Execute(QStringLiteral("btnPrint")));
        // The cancelled choice raised the count from 1 to 2, and the folder added nothing: it is
        // turned down before any question. The job count stays at the one file printed earlier.
        QCOMPARE(asked.size(), 2);
        QCOMPARE(scheduler.jobCount(), 1);
        QVERIFY2(fMessages.isEmpty(), qPrintable(fMessages.join(u'|')));

        // The printer stays in the list but takes no new jobs, so the failure comes after the
        // choice, at the moment of handing over.
        QVERIFY(scheduler.run(QStringLiteral("cupsreject"), {QStringLiteral("desk")}));
        focusName(list(0), QStringLiteral("b.txt"));
        chosen = QStringLiteral("desk");
        QVERIFY(fCommands->Execute(QStringLiteral("btnPrint")));
        QCOMPARE(fMessages.size(), 1);
        // The message starts with the file's name and carries the scheduler's own reason; just a
        // part of that reason is compared, as the rest of its wording belongs to the scheduler.
        QVERIFY2(fMessages.first().startsWith(QStringLiteral("b.txt was not printed: "))
                     && fMessages.first().contains(QStringLiteral("not accepting jobs")),
                 qPrintable(fMessages.first()));
        QCOMPARE(scheduler.jobCount(), 1);
    }

    void helpAddresses()
    {
        // The five commands run in this order, and the recorded addresses are compared as a list,
        // so two swapped addresses would fail.
        for (const char *name : {"btnMirel", "btnAskQuestion", "btnForum", "btnFAQ", "btnMail"})
            QVERIFY(fCommands->Execute(QLatin1String(name)));
        QCOMPARE(fMessages,
                 (QStringList{QStringLiteral("url:") + TZelvoMainCommands::HomePage,
                              QStringLiteral("url:") + TZelvoMainCommands::QuestionsPage,
                              QStringLiteral("url:") + TZelvoMainCommands::FaultsPage,
                              QStringLiteral("url:") + TZelvoMainCommands::FAQPage,
                              QStringLiteral("url:mailto:")
                                  + QLatin1String(TZelvoMainCommands::SupportMail)}));
    }

    void switchPanels()
    {
        activate(0);
        // Both paths are taken down before the switch, because afterwards the panels answer with
        // the new ones.
        const QString left = pathOf(panel(0)->FolderItem());
        const QString right = pathOf(panel(1)->FolderItem());
        QVERIFY(fCommands->Execute(QStringLiteral("btnSwitchPanels")));
        QTRY_COMPARE(pathOf(panel(0)->FolderItem()), right);
        QTRY_COMPARE(pathOf(panel(1)->FolderItem()), left);
        // Switching a second time has to restore the first state, which also leaves the window as
        // the other tests expect it. The final wait lets both lists finish filling.
        QVERIFY(fCommands->Execute(QStringLiteral("btnSwitchPanels")));
        QTRY_COMPARE(pathOf(panel(0)->FolderItem()), left);
        QVERIFY(listed(list(0), 6) && listed(list(1), 3));
    }
};

// Supplies main() with a QApplication, which the widgets need. The generated moc source is
// included after it because the test class with its Q_OBJECT is declared in this source file and
// not in a header.
QTEST_MAIN(tst_MainCommands)
#include "tst_maincommands.moc"
