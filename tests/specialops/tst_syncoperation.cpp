// The synchronisation carried out: each mode with the fast copy on and off gives the same trees;
// empty folders skipped or made; deletes deepest first, to the trash and back through undo; an
// abort between rows; fast copy failures in the result and the log; and what must never be
// deleted: what could not be listed, what lies behind a link, what changed since the comparison.

#include "archives/ftp/tzelvoftpconfig.h"
#include "archives/ftp/tzelvoftpfolder.h"
#include "archives/ftp/tzelvoftpsite.h"
#include "archives/storage/tzelvo7ziparchive.h"
#include "filesystem/tzelvofilter.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tzelvosettings.h"
#include "operations/izelvoundohistory.h"
#include "operations/tzelvoundo.h"
#include "specialops/sync/tzelvosyncoperation2.h"
#include "tests/common/archivefolders.h"
#include "tests/common/ftptestserver.h"
#include "tests/common/otheruser.h"
#include "tests/operations/copytestsupport.h"

#include <QDirIterator>
#include <QProcess>

using namespace copytest;

namespace {

// The base modification time for the tests. A file stamped kBase + 100 counts as newer than its
// partner at kBase, and two files at kBase count as equal, whenever the test happens to run.
constexpr time_t kBase = 1600000000;

// Sets access and modification time to the same whole second. AT_SYMLINK_NOFOLLOW stamps a link
// itself and not what it points to. The result is ignored, so a missing path passes without a
// word.
void setTime(const QString &path, time_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

// The state of a tree without the folders' times (a run changes those by adding to them).
QStringList contentState(const QString &root)
{
    // Copies between the sides change the folders' own times, which would make equal trees look
    // different. A value of the form "dir A B" is therefore cut after its second field to "dir A";
    // other values stay whole.
    QStringList lines;
    const TTreeState state = treeState(root);
    for (auto it = state.begin(); it != state.end(); ++it) {
        QString value = QString::fromUtf8(it.value());
        if (value.startsWith(QStringLiteral("dir ")))
            value = value.section(u' ', 0, 1);
        lines << QString::fromUtf8(it.key()) + u' ' + value;
    }
    return lines;
}

// Source and destination with every kind of row: equal, newer on either side, one-sided files,
// one-sided folders with contents and an empty folder inside, an empty one-sided folder.
void makeFixture(const TempTree &tree)
{
    // The tree comes in as const, yet the fixture writes into it. The cast is valid only because
    // the callers pass a TempTree that is not itself const; a truly const object must not be
    // passed.
    TempTree &t = const_cast<TempTree &>(tree);
    t.file("s/common/same.txt", "same");
    t.file("d/common/same.txt", "same");
    t.file("s/common/newS.txt", "newer in the source");
    t.file("d/common/newS.txt", "old");
    t.file("s/common/newD.txt", "old");
    t.file("d/common/newD.txt", "newer in the destination");
    t.file("s/onlyS.txt", "s");
    t.file("s/onlyS/deep/f.txt", "deep");
    t.folder("s/onlyS/empty");
    t.folder("s/emptyS");
    // Two pairs with a one-sided "y" each: empty in p, with a file in q.
    t.folder("s/p/y");
    t.folder("d/p");
    t.file("s/q/y/f.txt", "f");
    t.folder("d/q");
    t.file("d/onlyD.txt", "d");
    t.file("d/onlyD/x/y.txt", "y");
    t.file("d/onlyD/x/z.txt", "zz");
    ::chmod(QFile::encodeName(t.path("s/onlyS.txt")).constData(), 0600);
    // Stamping waits until everything exists, because adding an entry to a folder moves that
    // folder's time. The walk covers both sides, so every pair starts out equal in time.
    QDirIterator it(
        t.path(), QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        setTime(it.next(), kBase);
    // These two must follow the loop, which would otherwise reset them to kBase. Each is 100
    // seconds newer than its partner, one on either side, so the merge modes have a copy in each
    // direction.
    setTime(t.path("s/common/newS.txt"), kBase + 100);
    setTime(t.path("d/common/newD.txt"), kBase + 100);
}

struct TSyncRun
{
    // Starts as a failure, so a run counts as a success only when Prepare or Execute has said so.
    TZelvoOperationResult result = orFatal;
    QStringList log;
    QStringList messages;
    // Counts each confirmation question, whether or not the setup has its own handler for it.
    int asked = 0;
};

// What one run needs. The mode, the fast copy, the empty folder setting and the compared callback
// take effect only while direct is false, because runSync applies them next to the engine it
// builds itself.
struct TSyncSetup
{
    int mode = smMerge;
    bool fastCopy = false;
    bool skipEmpty = false;
    // Assigning a new set replaces this one, so a test that adds an option has to name
    // ooIncludeSubfolders again if it wants the subfolders.
    TZelvoOperationOptions options{ooIncludeSubfolders};
    // After the comparison, before the run.
    std::function<void(TZelvoSyncEngine &)> compared;
    // Each conflict question, with the process (answer: overwrite).
    std::function<void(TZelvoProcess *)> asked;
    // Compare inside the operation (a start without the dialog).
    bool direct = false;
    // The undo group the process records into, as a run through the handler makes it.
    IZelvoUndoHistory *undo = nullptr;
};

TZelvoFolderPtr folderOf(const QString &path)
{
    return TZelvoFolderPtr(DiskFolderFromPath(path));
}

// Carries out one synchronisation without a dialog: it installs the answering hooks, compares,
// hands engine and folders to the operation, runs it and collects result, log and messages. It
// takes over both folders, so a caller needs new ones for each run.
TSyncRun runSync(TZelvoFolderPtr source, TZelvoFolderPtr destination, const TSyncSetup &setup)
{
    TSyncRun run;
    auto *process = new TZelvoProcess(nullptr, nullptr);
    // The hooks hold references to locals of this function, so they have to be removed before it
    // returns. The setup's callback runs before the answer is given, which lets a test abort the
    // process while the question is still open.
    SetShowConfirmationHook([&](TConfirmationType,
                                TZelvoFile *,
                                TZelvoFile *,
                                bool *,
                                TZelvoOperationType,
                                TConfirmationResults) {
        ++run.asked;
        if (setup.asked)
            setup.asked(process);
        return crOneYes;
    });
    SetMessageDlgHook([&](const QString &msg, TMsgDlgType, TMsgDlgButtons, int) {
        run.messages << msg;
        return int(mrOk);
    });
    // Create returns a more general type. The downcast holds because the object comes from the
    // operation class of TZelvoSyncOperation2 itself.
    auto *operation = static_cast<TZelvoSyncOperation2 *>(
        ZelvoOperationClass<TZelvoSyncOperation2>().Create(process));
    if (!setup.direct) {
        auto engine = std::make_unique<TZelvoSyncEngine>();
        // The engine gets plain pointers while the unique pointers still own the folders. The
        // operation later receives the same two objects, so the rows and the operation speak of
        // the same folders.
        engine->SetSourceFolder(source.get());
        engine->SetDestinationFolder(destination.get());
        engine->Execute();
        // Execute does the comparison and takes no mode; the mode comes in here, to decide what
        // the rows offer. The compared callback follows, when the rows are settled but no file has
        // been touched yet.
        engine->Offer(setup.mode, false, setup.options.contains(ooIncludeSubfolders), nullptr);
        if (setup.compared)
            setup.compared(*engine);
        // After the move the local engine pointer is null, so anything that wants to look at the
        // rows must do so before this.
        operation->SetEngine(std::move(engine));
        operation->SetUseFastCopy(setup.fastCopy);
        operation->SetSkipEmptyFolders(setup.skipEmpty);
    }
    operation->SetOperationType(otSynchronize);
    operation->SetOperationOptions(setup.options);
    // Releasing hands the folders to the operation. It must stay behind the comparison, since
    // source.get() and destination.get() return null from here on.
    operation->SetSourceFolder(source.release());
    operation->SetDestinationFolder(destination.release());
    // The group is handed out locked and stays so for the whole run. Without a history the pointer
    // is null, and the process records into no group.
    IZelvoUndoGroup *group
        = setup.undo ? setup.undo->AddLockedGroup("%d", "%s", QString()) : nullptr;
    process->SetUndoGroup(group);
    process->SetState(psRunning);
    // Execute runs only after a successful Prepare; otherwise the answer of Prepare is the result
    // of the run.
    run.result = operation->Prepare();
    if (run.result == orSuccess)
        run.result = operation->Execute();
    // The log is copied while the process still exists. The group is then detached from the
    // process before it is unlocked, so nothing more can be recorded into it once a test takes the
    // lock.
    run.log = process->OperationLog();
    process->SetUndoGroup(nullptr);
    if (group)
        group->Unlock();
    // The process goes before the hooks do, so a question or message raised during its destruction
    // would still find the locals alive.
    delete process;
    ClearOperationHooks();
    return run;
}

// Builds new folder objects from the paths on each call, which suits the other overload taking
// them over.
TSyncRun runSync(const QString &source, const QString &destination, const TSyncSetup &setup)
{
    return runSync(folderOf(source), folderOf(destination), setup);
}

// An FTP site of the test server serving root, as "FTP:/<name>".
struct TFtpSite
{
    // Declared before the site lock and so destroyed after it: the lock is given up while the
    // server object still exists.
    std::unique_ptr<TFtpTestServer> server = std::make_unique<TFtpTestServer>();
    TZelvoStorageLock site;

    // Starts the server, writes a site configuration for it and locks the storage of that name.
    // The order matters: the configuration needs the server's port, and the lookup by name needs
    // the saved configuration. False comes back if the server, the saving or the lookup fails.
    bool Start(const QString &name, const QStringList &switches)
    {
        if (!server->Start(QStringList{QStringLiteral("--anonymous")} + switches))
            return false;
        auto config = TZelvoFTPConfig::CreateUnchecked(TZelvoFTPConfig::SiteFilePath(name));
        config->Host = QStringLiteral("127.0.0.1");
        config->Port = server->Port();
        // Binary transfer keeps the bytes as they are; a text transfer may change line ends, and
        // the content checks would then compare something else.
        config->TransferType = ttBinary;
        if (!config->SaveConfig())
            return false;
        site = TZelvoStorageLock(
            GlobalFolders().Storages().GetAndLockStorage(QStringLiteral("FTP:/") + name));
        return site != nullptr;
    }
    // The place on the local disk behind a remote name. Tests use it to prepare files before the
    // server starts and to check results without going through FTP.
    QString Remote(const QString &path) const { return server->Root() + u'/' + path; }
    // Needs a successful Start, as it uses the locked site without a check. Each call makes
    // another folder object, so one site can serve several runs although runSync takes its folders
    // over.
    TZelvoFolderPtr Root() const
    {
        auto *ftp = static_cast<TZelvoFTPSite *>(site.get());
        return TZelvoFolderPtr(
            GlobalFolders().CreateFolder(ftp->CreateRootFolderItem().release(), true, false));
    }
};

// The file is closed before its time is set, since a write still waiting in the buffer would move
// the time again when flushed.
void writeRemote(const QString &path, const QByteArray &content, time_t seconds)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    file.close();
    setTime(path, seconds);
}

} // namespace

// Drives the operation on real folders, an FTP test server and a 7z archive. The modules are
// registered once for all tests; the trees are built per test, and cleanup removes global hooks so
// that one test cannot disturb the next.
class tst_SyncOperation : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fSettings;
    // Stands in for the user's data folder. The undo test looks for the trash below it.
    QTemporaryDir fData;

private Q_SLOTS:
    void initTestCase()
    {
        SetLanguageFolder(QStringLiteral(ZELVO_LANGUAGE_DIR));
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
        // Set before the modules start and the program paths are reset, so that paths derived from
        // it lead to the temporary folder and not to the user's own data.
        qputenv("XDG_DATA_HOME", fData.path().toUtf8());
        initModules(fSettings);
        ResetProgramPaths();
        RegisterStorageFolderClasses();
        RegisterFTPSites();
        RegisterFTPSiteStorage();
        RegisterArchiveStorages();
        RegisterSyncOperation();
    }
    void cleanupTestCase()
    {
        // The storages go first, while the classes behind them are still registered. The
        // unregistering then runs in the reverse order of initTestCase.
        GlobalFolders().Storages().DeleteAllStorages();
        UnregisterArchiveStorages();
        UnregisterFTPSiteStorage();
        UnregisterFTPSites();
        UnregisterStorageFolderClasses();
        finalizeModules();
    }
    // Runs after each test, also after one that a failed check left early. The undo history
    // matters most: it is a local of its test, and the global pointer would outlive it.
    void cleanup()
    {
        SetFileCopyFaultHook({});
        TZelvoSyncEngine::SetPairHook({});
        SetZelvoUndoHistory(nullptr);
    }

    // Asks the operation class directly, without running anything. It takes otSynchronize with two
    // folders and refuses a copy or a missing destination.
    void classAnswers()
    {
        TempTree tree;
        tree.folder("s");
        tree.folder("d");
        const TZelvoOperationClass &sync = ZelvoOperationClass<TZelvoSyncOperation2>();
        TZelvoFolderPtr s = folderOf(tree.path("s"));
        TZelvoFolderPtr d = folderOf(tree.path("d"));
        QCOMPARE(sync.CanHandle(otSynchronize, false, s.get(), d.get(), QString()), chrFastest);
        QCOMPARE(sync.CanHandle(otCopy, false, s.get(), d.get(), QString()), chrNo);
        QCOMPARE(sync.CanHandle(otSynchronize, false, s.get(), nullptr, QString()), chrNo);
        // Undo is among the available options but not among the defaults, which is why the undo
        // test has to ask for it itself.
        QCOMPARE(
            sync.GetAvailableOperationOptions(),
            (TZelvoOperationOptions{ooIncludeSubfolders, ooUseFilters, ooAllowUndo, ooLinked}));
        QCOMPARE(sync.GetDefaultOperationOptions(),
                 (TZelvoOperationOptions{ooIncludeSubfolders, ooLinked}));
        QVERIFY(sync.GetOperationExOptions().contains(ooNoSourceSelection));
        // Compares addresses: the handler must pick the very class object that was registered in
        // initTestCase, not just one that gives the same answers.
        QVERIFY(GlobalOperationHandler()->GetOperation(otSynchronize, s.get(), d.get(), QString())
                == &sync);
    }

    // Each mode with and without the fast copy: the same trees, and the sides agree as the
    // mode says.
    void modes_data()
    {
        // One row per mode value from 0 up. A mode added later is run as well, but gets only the
        // checks outside the switch until it has a case of its own.
        QTest::addColumn<int>("mode");
        for (int mode = 0; mode < ZelvoSyncModeCount; ++mode)
            QTest::newRow(qPrintable(QString::number(mode))) << mode;
    }
    void modes()
    {
        QFETCH(int, mode);
        // Indexed by fast copy first and side second, with the bool used as 0 or 1: states[1][0]
        // is the source after the run with the fast copy.
        QStringList states[2][2];
        for (const bool fast : {false, true}) {
            TempTree tree;
            makeFixture(tree);
            const QStringList sourceBefore = contentState(tree.path("s"));
            const QStringList destinationBefore = contentState(tree.path("d"));
            TSyncSetup setup;
            setup.mode = mode;
            setup.fastCopy = fast;
            const TSyncRun run = runSync(tree.path("s"), tree.path("d"), setup);
            QVERIFY2(run.result == orSuccess, qPrintable(run.log.join(u'\n')));
            states[fast][0] = contentState(tree.path("s"));
            states[fast][1] = contentState(tree.path("d"));
            // The log holds this text exactly when the fast copy was asked for. Without this check
            // both passes could take the same path and the comparison of their trees would prove
            // nothing.
            QCOMPARE(run.log.join(u'\n').contains(QStringLiteral("Transfer Mode : ")), fast);
            QVERIFY(partialFiles(tree.path()).isEmpty());
            switch (mode) {
            case smMerge:
                QCOMPARE(states[fast][0], states[fast][1]);
                QVERIFY(tree.exists("s/onlyD/x/z.txt") && tree.exists("d/onlyS/empty"));
                QCOMPARE(tree.read("s/common/newD.txt"), QByteArray("newer in the destination"));
                QCOMPARE(tree.read("d/common/newS.txt"), QByteArray("newer in the source"));
                break;
            case smMergeToDestination:
                // The source must be left as it was. The destination keeps its own files, and its
                // newD.txt, stamped kBase + 100, is not replaced by the older source file at
                // kBase.
                QCOMPARE(states[fast][0], sourceBefore);
                QVERIFY(tree.exists("d/onlyS/deep/f.txt") && tree.exists("d/onlyD.txt"));
                QCOMPARE(tree.read("d/common/newD.txt"), QByteArray("newer in the destination"));
                break;
            case smMergeToSource:
                QCOMPARE(states[fast][1], destinationBefore);
                QVERIFY(tree.exists("s/onlyD/x/y.txt") && tree.exists("s/onlyS.txt"));
                break;
            case smForceToDestination:
                // Here the source wins even when it is older: newD.txt at kBase replaces the
                // destination's copy at kBase + 100, and what only the destination has is removed.
                QCOMPARE(states[fast][1], states[fast][0]);
                QCOMPARE(states[fast][0], sourceBefore);
                QVERIFY(!tree.exists("d/onlyD"));
                break;
            case smForceToSource:
                // The same rule the other way round: the destination stays untouched, and onlyS
                // and emptyS disappear from the source.
                QCOMPARE(states[fast][0], states[fast][1]);
                QCOMPARE(states[fast][1], destinationBefore);
                QVERIFY(!tree.exists("s/onlyS") && !tree.exists("s/emptyS"));
                break;
            }
        }
        // The two passes worked in different temporary trees. They can still be compared because
        // makeFixture gives the files fixed times and contentState leaves the folder times out.
        QCOMPARE(states[1][0], states[0][0]);
        QCOMPARE(states[1][1], states[0][1]);
    }

    // Skipped empty folders are not made; a file below a skipped-looking folder still arrives.
    void skipEmptyFolders()
    {
        // Four runs, each on a new fixture, so that skipping has to work the same with and without
        // the fast copy.
        for (const bool fast : {false, true}) {
            for (const bool skip : {false, true}) {
                TempTree tree;
                makeFixture(tree);
                TSyncSetup setup;
                setup.mode = smMergeToDestination;
                setup.fastCopy = fast;
                setup.skipEmpty = skip;
                const TSyncRun run = runSync(tree.path("s"), tree.path("d"), setup);
                QCOMPARE(run.result, orSuccess);
                QCOMPARE(tree.exists("d/emptyS"), !skip);
                QCOMPARE(tree.exists("d/onlyS/empty"), !skip);
                QCOMPARE(tree.read("d/onlyS/deep/f.txt"), QByteArray("deep"));
                // Both pairs have a folder named y, but only the one in q holds a file. With
                // skipping on, p/y must be missing while q/y arrives, so the decision has to be
                // made per folder and not by its name.
                QCOMPARE(tree.exists("d/p/y"), !skip);
                QCOMPARE(tree.read("d/q/y/f.txt"), QByteArray("f"));
            }
        }
    }

    // Force to destination with undo: deleted files go to the trash and undo brings them back.
    void deletesToTrashAndUndo()
    {
        TempTree tree;
        makeFixture(tree);
        TZelvoUndo history{QString()};
        SetZelvoUndoHistory(&history);
        TSyncSetup setup;
        setup.mode = smForceToDestination;
        // This replaces the default set, so the subfolders are named again beside undo.
        setup.options = {ooIncludeSubfolders, ooAllowUndo};
        setup.undo = &history;
        const TSyncRun run = runSync(tree.path("s"), tree.path("d"), setup);
        QVERIFY2(run.result == orSuccess, qPrintable(run.log.join(u'\n')));
        QVERIFY(!tree.exists("d/onlyD.txt") && !tree.exists("d/onlyD"));
        QDirIterator trash(fData.path() + QStringLiteral("/Trash/files"),
                           QDir::AllEntries | QDir::NoDotAndDotDot);
        QVERIFY(trash.hasNext());
        QVERIFY(history.Count() > 0);
        // The run's group is the newest and so the last in the history. Locking it works only
        // because runSync has unlocked it.
        const TZelvoUndoGroupPtr group = history.GetGroup(history.Count() - 1);
        history.UpdateRecycleBinList();
        QVERIFY(group->TryLock());
        // At least three files have to go: onlyD.txt, and y.txt and z.txt below onlyD/x. It is a
        // lower bound because the run also records other work.
        QVERIFY(group->Count() >= 3);
        // Undo goes backwards through the group. Deletes run deepest first, so the folders,
        // removed last, are back before the files that belong in them.
        for (int i = group->Count() - 1; i >= 0; --i)
            QVERIFY2(
                group->GetItem(i)->ExecuteUndo(),
                qPrintable(group->GetItem(i)->ClassName() + u' ' + group->GetItem(i)->FileName()));
        group->Unlock();
        QCOMPARE(tree.read("d/onlyD.txt"), QByteArray("d"));
        QCOMPARE(tree.read("d/onlyD/x/z.txt"), QByteArray("zz"));
    }

    // A folder that has not been expanded yet is expanded by the operation.
    void unexpandedFolderCopied()
    {
        TempTree tree;
        tree.file("s/big/a/b/c.txt", "c");
        tree.folder("d");
        TSyncSetup setup;
        setup.mode = smMergeToDestination;
        // The one-sided folder is a single row, with nothing known yet of a/b/c.txt below it. A
        // failed check in here leaves only the callback; the failure is recorded, but the run goes
        // on.
        setup.compared = [](TZelvoSyncEngine &engine) {
            QCOMPARE(engine.Count(), 1);
            QVERIFY(!engine.GetItem(0)->Expanded());
        };
        QCOMPARE(runSync(tree.path("s"), tree.path("d"), setup).result, orSuccess);
        QCOMPARE(tree.read("d/big/a/b/c.txt"), QByteArray("c"));
    }

    // An abort during the second row stops the run before the third.
    void abortBetweenRows()
    {
        TempTree tree;
        // Both pairs are newer in the source and overwrite an existing file, so each raises a
        // question. c.txt has no partner and raises none.
        for (const char *name : {"a.txt", "b.txt"}) {
            setTime(tree.file(QStringLiteral("s/") + name, "new"), kBase + 100);
            setTime(tree.file(QStringLiteral("d/") + name, "old"), kBase);
        }
        tree.file("s/c.txt", "c");
        TSyncSetup setup;
        setup.mode = smMergeToDestination;
        int questions = 0;
        setup.asked = [&](TZelvoProcess *process) {
            // The first question belongs to a.txt, the second to b.txt. Aborting at the second
            // leaves a.txt copied and c.txt never started; the state of b.txt is left unchecked.
            if (++questions == 2)
                process->Abort(false);
        };
        const TSyncRun run = runSync(tree.path("s"), tree.path("d"), setup);
        QCOMPARE(run.result, orAborted);
        QCOMPARE(questions, 2);
        QCOMPARE(tree.read("d/a.txt"), QByteArray("new"));
        QVERIFY(!tree.exists("d/c.txt"));
    }

    // A file the fast copy cannot read makes the result an error, with its log line.
    void fastCopyFailure()
    {
        TempTree tree;
        tree.file("s/good.txt", "good");
        tree.file("s/bad.txt", "bad");
        tree.folder("d");
        // The hook returns an error number for a step, or 0 to let it go on. Unlike a changed file
        // mode, this also works when the tests run as root, whom modes do not keep from reading.
        SetFileCopyFaultHook([](TFileCopyStep step, const QByteArray &path, qint64) {
            return step == TFileCopyStep::OpenSource && path.endsWith("bad.txt") ? EACCES : 0;
        });
        TSyncSetup setup;
        setup.mode = smMergeToDestination;
        setup.fastCopy = true;
        const TSyncRun run = runSync(tree.path("s"), tree.path("d"), setup);
        // One failed file turns the whole result into an error, yet it does not stop the run:
        // good.txt still arrives.
        QCOMPARE(run.result, orError);
        const QString expected = QStringLiteral("Cannot open %1: %2")
                                     .arg(tree.path("s/bad.txt"), Platform::ErrorText(EACCES));
        QVERIFY2(run.log.join(u'\n').contains(expected), qPrintable(run.log.join(u'\n')));
        QCOMPARE(tree.read("d/good.txt"), QByteArray("good"));
    }

    // A file changed after the comparison is kept, and the log says so.
    void changedFileKept()
    {
        TempTree tree;
        tree.folder("s");
        tree.file("d/changes.txt", "before");
        tree.file("d/goes.txt", "goes");
        TSyncSetup setup;
        setup.mode = smForceToDestination;
        // Appending makes the file grow from 6 to 16 bytes after the rows were made. The QFile
        // closes at the end of the callback, so the new content is on disk before the run begins.
        setup.compared = [&](TZelvoSyncEngine &) {
            QFile file(tree.path("d/changes.txt"));
            QVERIFY(file.open(QIODevice::Append));
            file.write(" and after");
        };
        const TSyncRun run = runSync(tree.path("s"), tree.path("d"), setup);
        // Keeping a changed file is no error. goes.txt shows that the other delete was still
        // carried out.
        QCOMPARE(run.result, orSuccess);
        QVERIFY(tree.exists("d/changes.txt"));
        QVERIFY(!tree.exists("d/goes.txt"));
        QVERIFY2(run.log.join(u'\n').contains(
                     FormatLangArg(GetLangText(42875), tree.path("d/changes.txt"))),
                 qPrintable(run.log.join(u'\n')));
    }

    // A link to a folder matched by a real folder: nothing below either is deleted.
    void linkMatchedByFolder()
    {
        // Both directions matter. Towards the destination keep.txt could pass for a
        // destination-only file; towards the source t.txt could be reached through the link and
        // deleted in its real place.
        for (const int mode : {int(smForceToDestination), int(smForceToSource)}) {
            TempTree tree;
            tree.file("target/t.txt", "t");
            tree.file("d/linked/keep.txt", "keep");
            tree.file("s/other.txt", "o");
            QCOMPARE(::symlink(QFile::encodeName(tree.path("target")).constData(),
                               QFile::encodeName(tree.path("s/linked")).constData()),
                     0);
            TSyncSetup setup;
            setup.mode = mode;
            QCOMPARE(runSync(tree.path("s"), tree.path("d"), setup).result, orSuccess);
            QCOMPARE(tree.read("d/linked/keep.txt"), QByteArray("keep"));
            QCOMPARE(tree.read("target/t.txt"), QByteArray("t"));
            QVERIFY(QFileInfo(tree.path("s/linked")).isSymLink());
        }
    }

    // Run as a user who cannot read a subfolder: a notice, and every file opposite it stays.
    void unreadableSubfolder()
    {
        // Only root can hand the tree to another user and act as that user. Root itself could read
        // the closed folder, and the case would not arise.
        if (::geteuid() != 0)
            QSKIP("needs root to act as another user");
        for (const int mode : {int(smForceToDestination), int(smForceToSource)}) {
            TempTree tree;
            tree.file("s/sub/closed/x.txt", "x");
            tree.file("d/sub/closed/y.txt", "y");
            tree.file("d/sub/closed/deeper/z.txt", "z");
            tree.file("s/sub/open.txt", "o");
            QVERIFY(otheruser::GiveTree(QFile::encodeName(tree.path())));
            ::chmod(QFile::encodeName(tree.path()).constData(), 0755);
            // Closes the folder on the side that the mode treats as the model. Its contents cannot
            // be listed, so everything opposite looks one-sided and would be up for deletion.
            QCOMPARE(
                ::chmod(QFile::encodeName(tree.path(mode == smForceToDestination ? "s/sub/closed"
                                                                                 : "d/sub/closed"))
                            .constData(),
                        0),
                0);
            bool ran = false;
            // The work happens as the other user and comes back as text: the run's result, a
            // space, and the number of rows with a notice. "0 1" thus asks for a single notice.
            const QByteArray answer = otheruser::Run(
                [&] {
                    TSyncSetup setup;
                    setup.mode = mode;
                    int notices = 0;
                    setup.compared = [&](TZelvoSyncEngine &engine) {
                        for (const auto &row : engine.Items())
                            notices += !row->Notice().isEmpty();
                    };
                    const TSyncRun run = runSync(tree.path("s"), tree.path("d"), setup);
                    return QByteArray::number(int(run.result)) + ' ' + QByteArray::number(notices);
                },
                ran);
            QVERIFY(ran);
            QCOMPARE(answer, QByteArray("0 1"));
            ::chmod(QFile::encodeName(tree.path("s/sub/closed")).constData(), 0755);
            ::chmod(QFile::encodeName(tree.path("d/sub/closed")).constData(), 0755);
            QVERIFY(tree.exists("s/sub/closed/x.txt"));
            QVERIFY(tree.exists("d/sub/closed/y.txt") && tree.exists("d/sub/closed/deeper/z.txt"));
        }
    }

    // An FTP site as either side: files fetched from it, files put to it.
    void ftpSite()
    {
        if (!TFtpTestServer::Available())
            QSKIP("python3-pyftpdlib is not installed");
        TFtpSite ftp;
        // The remote a.txt is 100 seconds newer than the local one and must win. b.txt exists only
        // on the site and c.txt only locally, so files travel in both directions.
        writeRemote(ftp.Remote("a.txt"), "remote a", kBase + 100);
        writeRemote(ftp.Remote("sub/b.txt"), "remote b", kBase);
        QVERIFY(ftp.Start(QStringLiteral("sync"), {}));
        TempTree tree;
        setTime(tree.file("local/a.txt", "local a"), kBase);
        setTime(tree.file("local/c.txt", "local c"), kBase);
        // The tree is not rebuilt between the passes, so the second one, with the fast copy,
        // starts from what the first one left.
        for (const bool fast : {false, true}) {
            TSyncSetup setup;
            setup.mode = smMerge;
            setup.fastCopy = fast;
            const TSyncRun run = runSync(ftp.Root(), folderOf(tree.path("local")), setup);
            QVERIFY2(run.result == orSuccess, qPrintable(run.log.join(u'\n')));
        }
        QCOMPARE(tree.read("local/a.txt"), QByteArray("remote a"));
        QCOMPARE(tree.read("local/sub/b.txt"), QByteArray("remote b"));
        QFile put(ftp.Remote("c.txt"));
        QVERIFY(put.open(QIODevice::ReadOnly));
        QCOMPARE(put.readAll(), QByteArray("local c"));
    }

    // A site whose listing is refused, or names an entry twice: notices, nothing deleted.
    void ftpListingHazards()
    {
        if (!TFtpTestServer::Available())
            QSKIP("python3-pyftpdlib is not installed");
        TempTree fixtures;
        // Both listing commands get the doubled entry, so the case arises whichever of the two the
        // client uses. The size of 3 matches the "abc" written to the server.
        const QString list = fixtures.file("list",
                                           "-rw-r--r-- 1 owner group 3 Jan 01 2020 dup.txt\r\n"
                                           "-rw-r--r-- 1 owner group 3 Jan 01 2020 dup.txt\r\n");
        const QString mlsd = fixtures.file("mlsd",
                                           "type=file;size=3;modify=20200101000000; dup.txt\r\n"
                                           "type=file;size=3;modify=20200101000000; dup.txt\r\n");
        const QList<QStringList> servers
            = {{QStringLiteral("--refuse"),
                QStringLiteral("LIST"),
                QStringLiteral("--refuse"),
                QStringLiteral("MLSD")},
               {QStringLiteral("--list-fixture"), list, QStringLiteral("--mlsd-fixture"), mlsd}};
        // Two servers times two modes make four runs, each with its own server and local tree.
        for (const QStringList &switches : servers) {
            for (const int mode : {int(smForceToDestination), int(smForceToSource)}) {
                TFtpSite ftp;
                writeRemote(ftp.Remote("dup.txt"), "abc", kBase);
                QVERIFY(ftp.Start(QStringLiteral("hazard"), switches));
                TempTree tree;
                tree.file("local/dup.txt", "local");
                tree.file("local/other.txt", "other");
                TSyncSetup setup;
                setup.mode = mode;
                QStringList notices;
                setup.compared = [&](TZelvoSyncEngine &engine) {
                    for (const auto &row : engine.Items())
                        if (!row->Notice().isEmpty())
                            notices << row->Notice();
                };
                const TSyncRun run = runSync(ftp.Root(), folderOf(tree.path("local")), setup);
                QVERIFY2(notices.size() == 1, qPrintable(notices.join(u'\n')));
                // Holds for each of the four runs: the local dup.txt is neither deleted nor
                // overwritten with the remote "abc".
                QCOMPARE(tree.read("local/dup.txt"), QByteArray("local"));
                // A site that lists nothing cannot have the local files deleted.
                if (switches.first() == QLatin1String("--refuse"))
                    QCOMPARE(tree.read("local/other.txt"), QByteArray("other"));
                else
                    QCOMPARE(notices.first(), FormatLangArg(GetLangText(42873), "dup.txt"));
                QVERIFY(QFile::exists(ftp.Remote("dup.txt")));
                // The lock is given up before the storages are deleted. The next round uses the
                // same site name for another server, so nothing of this one may stay behind.
                ftp.site = TZelvoStorageLock();
                GlobalFolders().Storages().DeleteAllStorages();
            }
        }
    }

    // A 7z archive made by the test as the destination: new and newer files go into it.
    void sevenZipArchive()
    {
        TempTree tree;
        tree.file("pack/old.txt", "old");
        tree.file("pack/keep.txt", "keep");
        setTime(tree.path("pack/old.txt"), kBase);
        setTime(tree.path("pack/keep.txt"), kBase);
        const QString archive = tree.path("a.7z");
        QProcess sevenZip;
        // Packing from inside the folder stores the entries as bare names, so they match the names
        // directly below s.
        sevenZip.setWorkingDirectory(tree.path("pack"));
        sevenZip.start(QStringLiteral("7z"),
                       {QStringLiteral("a"),
                        QStringLiteral("-bd"),
                        archive,
                        QStringLiteral("old.txt"),
                        QStringLiteral("keep.txt")});
        QVERIFY(sevenZip.waitForFinished(60000));
        QCOMPARE(sevenZip.exitCode(), 0);
        // old.txt is 100 seconds newer than its packed copy and must replace it, keep.txt is equal
        // in time and content, and new.txt is not in the archive yet.
        setTime(tree.file("s/old.txt", "newer"), kBase + 100);
        setTime(tree.file("s/keep.txt", "keep"), kBase);
        setTime(tree.file("s/new.txt", "new"), kBase);
        TSyncSetup setup;
        setup.mode = smMergeToDestination;
        setup.fastCopy = true;
        const TSyncRun run = runSync(folderOf(tree.path("s")), archiveFolder(archive), setup);
        QVERIFY2(run.result == orSuccess, qPrintable(run.log.join(u'\n')));
        // The program's storages are dropped before a separate 7z process reads the archive, so
        // the check rests on the file on disk and not on anything held in memory.
        GlobalFolders().Storages().DeleteAllStorages();
        QProcess extract;
        extract.start(QStringLiteral("7z"),
                      {QStringLiteral("x"),
                       QStringLiteral("-bd"),
                       QStringLiteral("-y"),
                       QStringLiteral("-o") + tree.path("out"),
                       archive});
        QVERIFY(extract.waitForFinished(60000));
        QCOMPARE(extract.exitCode(), 0);
        QCOMPARE(tree.read("out/old.txt"), QByteArray("newer"));
        QCOMPARE(tree.read("out/new.txt"), QByteArray("new"));
        QCOMPARE(tree.read("out/keep.txt"), QByteArray("keep"));
    }

    // Started without the dialog, the operation compares by itself under the settings' mode.
    void startedDirectly()
    {
        TempTree tree;
        makeFixture(tree);
        TTreeFilerNode *node = ZelvoSettings().GetNodeByName(QStringLiteral("Synchronize"));
        node->WriteInteger(QStringLiteral("DefaultOption"), smForceToDestination);
        const TRun run = runOperation(otSynchronize, tree.path("s"), tree.path("d"));
        // Put back right after the run and before the checks, because a failed check returns at
        // once and would leave the forced mode to later tests.
        node->WriteInteger(QStringLiteral("DefaultOption"), -1);
        QCOMPARE(run.start, sorOK);
        // Equal trees show that the mode came from the settings: a merge to the destination would
        // have left onlyD.txt there.
        QCOMPARE(contentState(tree.path("d")), contentState(tree.path("s")));
    }
};

QTEST_MAIN(tst_SyncOperation)
#include "tst_syncoperation.moc"
