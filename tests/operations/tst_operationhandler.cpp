// The operation handler: the choice of class by CanHandle ranks, StartOperations and its results,
// linked processes under MaximumParallelProcesses, the ignore list and the settings; and the
// class-level texts, option sets and expansion of the operation base class.
#include "filesystem/operationstarter.h"
#include "filesystem/tzelvofilter.h"
#include "filesystem/tzelvooperationextraoptions.h"
#include "filesystem/tzelvostorage.h"
#include "filesystem/tzelvostorageoperation.h"
#include "filesystem/tzelvoupdiritem.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/ttreefilernode.h"
#include "operations/izelvooperationdialog.h"
#include "operations/tzelvooperationconfig.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoprocess.h"
#include "operations/tzelvostoragecustomoperation.h"
#include "operations/zelvooperationhooks.h"
#include "platform/registrystore.h"
#include "tests/common/operationrequest.h"
#include "tests/common/temptree.h"
#include "tests/filesystem/testprogress.h"
#include "tests/operations/enginefakes.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QTest>
#include <QThread>

#include <array>
#include <memory>

namespace {

// Classes of one kind whose ranks a table sets; each counts how often it was asked.
std::array<TZelvoOperationCanHandleResult, 4> gRanks{};
// Counted in a global because CanHandle is const and the handler deals with class objects, so the
// test has no instance to look into. The index is the template argument N, the same as in gRanks.
std::array<int, 4> gAsked{};

// Each N makes a type of its own, with its own class object. That is what lets rankChoice register
// up to four candidates and tell by address which one the handler picked.
template<int N>
class TRankOperation : public TZelvoOperation
{
    ZELVO_OPERATION_CLASS(TRankOperation)

public:
    explicit TRankOperation(TZelvoBaseProcess *process)
        : TZelvoOperation(process)
    {}
    TZelvoOperationCanHandleResult CanHandle(
        TZelvoOperationType, bool, TZelvoFolder *, TZelvoFolder *, const QString &) const override
    {
        // Counted before the rank is returned, so a class that answers chrNo also shows up as
        // asked. The counts show where the search stopped, which the chosen class alone would not
        // reveal.
        ++gAsked[N];
        return gRanks[N];
    }
};

// Turns a run-time index into a compile-time template argument. The default branch serves 3 and
// would also swallow larger values, so keep index within 0..3, the size of gRanks and gAsked; a
// longer table row needs a new case and larger arrays.
const TZelvoOperationClass *rankClass(int index)
{
    switch (index) {
    case 0:
        return &ZelvoOperationClass<TRankOperation<0>>();
    case 1:
        return &ZelvoOperationClass<TRankOperation<1>>();
    case 2:
        return &ZelvoOperationClass<TRankOperation<2>>();
    default:
        return &ZelvoOperationClass<TRankOperation<3>>();
    }
}

// Jobs that run until the test lets them go (by source folder name), or until aborted.
std::mutex gGateLock;
// Guarded by gGateLock, since the test thread inserts while job threads look names up. A name
// stays in the set once released, so a job that reaches the gate after its release passes on its
// first look; init empties the set between tests.
QSet<QString> gReleased;

// Takes effect when the job next polls, about 2 ms later, not before this returns. Callers
// therefore follow it with pumpUntil on the process count instead of checking at once.
void releaseJob(const QString &name)
{
    std::lock_guard lock(gGateLock);
    gReleased.insert(name);
}

TZelvoOperationResult gatedExecute(TZelvoOperation &operation)
{
    const QString name = operation.SourceFolder()->Folder()->GetName();
    for (;;) {
        {
            // The lock covers just the lookup and is given back before the sleep. Held across the
            // sleep, it would keep releaseJob and the other gated jobs waiting.
            std::lock_guard lock(gGateLock);
            if (gReleased.contains(name))
                return orSuccess;
        }
        // In limitAtLeastOne no name is released before Clear, so a job that has entered this loop
        // there can leave it only through this branch.
        if (operation.Process()->GetAborted())
            return orAborted;
        // Polling keeps the gate simple: release and abort are two separate signals, and one loop
        // with a short pause notices both without tying a condition variable to the process.
        QThread::msleep(2);
    }
}

// A dialog that is open: the handler must leave it alone.
class TBusyDialog : public IZelvoOperationDialog
{
public:
    // Answering true is the whole point of this class: it is the state in which a new start has to
    // be cancelled rather than reuse the dialog.
    bool IsActive() const override { return true; }
    void Initialize(TZelvoFolderPtr &, TZelvoFolderPtr &) override { ++touched; }
    void SetRequest(TZelvoOperationType,
                    bool,
                    const QString &,
                    std::unique_ptr<TZelvoOperationExtraOptions>,
                    bool) override
    {
        ++touched;
    }
    bool Execute() override
    {
        ++touched;
        return false;
    }
    // This method and the next two only hand back fixed values and do not count as a touch; the
    // counter covers the calls that would change or run the dialog.
    TZelvoOperation *CreateOperation(TZelvoBaseProcess *) override { return nullptr; }
    QString CreateOperationXML() override { return QStringLiteral("<xml/>"); }
    TZelvoOperationExOptions OperationExOptions() const override { return {}; }
    void Finalize() override { ++touched; }
    // Raised by Initialize, SetRequest, Execute and Finalize. startResults expects it to be 0
    // after a cancelled start, so a single one of these calls makes the test fail.
    int touched = 0;
};

// Extra options for a start without dialog.
std::unique_ptr<TZelvoOperationExtraOptions> directOptions(TZelvoOperationOptions exclude = {})
{
    // The direct flag lets a start run without a dialog even if the operation class itself does
    // not ask for ooExecuteDirect. What is passed as exclude is taken out of the options the
    // operation would otherwise get: directOptions({ooLinked}) gives a start that does not queue.
    auto options = TZelvoOperationExtraOptions::Create(false, {}, exclude);
    options->SetExecuteDirect(true);
    return options;
}

// A storage whose operation objects are the base's (they answer orError to everything).
class TPlainStorage : public TZelvoStorage
{
public:
    using TZelvoStorage::TZelvoStorage;
    // Enough for storageOperationLock: the fake operation below answers Execute by itself, so the
    // storage operation made here only has to exist, carry the flags and expand the file list.
    std::unique_ptr<TZelvoStorageOperation>
    CreateStorageOperation(TZelvoProgress *progress) override
    {
        return std::make_unique<TZelvoStorageOperation>(this, progress);
    }
};

// A storage operation over gStorage (none: it cannot be locked).
TZelvoStorage *gStorage = nullptr;
// Filled in by TFakeStorageOperation::Execute, so that the test can look at the flags after the
// run, when the storage operation that held them is no longer at hand.
bool gNewerOnlySeen = false;
bool gNonStopSeen = false;

class TFakeStorageOperation : public TZelvoStorageCustomOperation
{
    ZELVO_OPERATION_CLASS(TFakeStorageOperation)

public:
    explicit TFakeStorageOperation(TZelvoBaseProcess *process)
        : TZelvoStorageCustomOperation(process)
    {}
    TZelvoOperationCanHandleResult CanHandle(
        TZelvoOperationType, bool, TZelvoFolder *, TZelvoFolder *, const QString &) const override
    {
        // Keeps this class out of the handler's choice. The test creates the operation directly
        // through its class object instead, so no ranks are involved.
        return chrNo;
    }
    TZelvoStorageOperationType GetStorageOperationType() const override { return sotGet; }
    // Takes one lock and returns the storage that now holds it; there is no matching unlock here,
    // as giving the lock back is the base class's part. The test checks this through LockCount,
    // which must be 0 after the run. With gStorage null it locks nothing and returns null, which
    // makes Prepare answer orFatal.
    TZelvoStorage *LockStorage() override
    {
        if (gStorage)
            gStorage->BeginLock();
        return gStorage;
    }
    TZelvoOperationResult Execute() override
    {
        // Read during Execute because the storage operation belongs to the prepared state. Both
        // values must come from the operation options: with {ooOnlyNewerFiles} set, NewerOnly is
        // true and NonStop false.
        gNewerOnlySeen = StorageOperation()->NewerOnly();
        gNonStopSeen = StorageOperation()->NonStop();
        // Shows that the base class kept the very pointer LockStorage returned. A different one
        // turns into orError, and the finish line checked by the test would then not be the
        // expected one.
        return Storage() == gStorage ? orSuccess : orError;
    }
};

} // namespace

// Qt Test runs init before and cleanup after each test function, and for a data-driven one around
// each row. As cleanup frees the global handler, each row starts without one, and the first
// GlobalOperationHandler call makes a fresh handler with no classes registered and default
// settings. Tests that need an operation class therefore register it themselves.
class tst_OperationHandler : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempTree> fTree;

private Q_SLOTS:
    void initTestCase()
    {
        MainThreadCalls(); // made here, on the main thread, so the event loop serves it
        fTree = std::make_unique<TempTree>();
        // The variable is set before the program paths are reset, so that paths worked out
        // afterwards lead into the temporary tree. With the registry file placed there too, the
        // tests stay away from the settings of the user who runs them.
        qputenv("ZELVO_SETTINGS_DIR", fTree->path(QStringLiteral("settings")).toUtf8());
        ResetProgramPaths();
        Platform::SetRegistryFile(fTree->path(QStringLiteral("registry.ini")));
        // A small language file with the texts the assertions compare. The sentences end before
        // the destination, which is appended: 40114 with item i0 and folder docs gives "Copy 'i0'
        // from docs to", then " out". The delete sentences have no "to", as a delete has no
        // destination. Changing a text here means changing the expected strings in
        // operationInfo_data and objectDefaults.
        fTree->file(QStringLiteral("lang/lang_en.ini"),
                    "\xef\xbb\xbf"
                    "Language=English\r\n"
                    "40083=Copy\r\n40097=Copying\r\n"
                    "40114=Copy '%s' from %s to\r\n40131=Copy %d items from %s to\r\n"
                    "30175=Delete\r\n40115=Delete '%s' from %s\r\n40132=Delete %d items from %s\r\n"
                    "40391=(unnamed)\r\n40085=New folder\r\n40630=Synchronize %s with\r\n");
        // Has to come before LoadLanguage, which looks for the EN file in this folder. If loading
        // fails, the QVERIFY stops the whole run here, since the sentences compared later would
        // all be wrong.
        SetLanguageFolder(fTree->path(QStringLiteral("lang")));
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
    }

    void cleanupTestCase()
    {
        // The texts go first, then the folder setting is emptied, as it points into the temporary
        // tree that disappears together with the test object.
        FinalizeLanguages();
        SetLanguageFolder(QString());
    }

    // The script's counters are compared with absolute numbers, such as executed == 1, so they
    // must start afresh. The gate must be emptied too: cleanup has just released a to d, and
    // without the clear the next gated job with one of these names would run straight through.
    void init()
    {
        ResetFakeScript();
        ClearOperationHooks();
        std::lock_guard lock(gGateLock);
        gReleased.clear();
    }

    // Also runs after a failed check has left a test early, with jobs still held at the gate.
    // Releasing all four names first lets those jobs end, so that freeing the handler does not
    // meet a job still stuck there. A test that gates a job under another name must add it to this
    // list.
    void cleanup()
    {
        {
            // The inner block gives the mutex back before the handler is freed. Jobs need that
            // mutex to see their release, so holding it during the free would keep them at the
            // gate.
            std::lock_guard lock(gGateLock);
            for (const char *name : {"a", "b", "c", "d"})
                gReleased.insert(QString::fromLatin1(name));
        }
        FreeGlobalOperationHandler();
        QVERIFY(!GlobalOperationHandlerAssigned());
    }

    // The rows spell out the rule: the first chrFastest ends the search at once; otherwise all
    // classes are asked, the best rank wins, and among equal ranks the one registered last. For
    // Slow, No, Slow, Slowest that gives index 2: the second Slow replaces the first, and Slowest
    // is too low to replace it. With nothing but chrNo, no class is chosen.
    void rankChoice_data()
    {
        QTest::addColumn<QList<int>>("ranks");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("lastAsked"); // the last class asked; -1: all
        QTest::newRow("two fast: the later") << QList<int>{chrFast, chrFast} << 1 << -1;
        QTest::newRow("fastest first beats later fast")
            << QList<int>{chrFastest, chrFast, chrFast} << 0 << 0;
        // Class 0 answers Slow, class 1 answers Fastest and ends the search, so the counts must
        // read 1, 1, 0, 0. The second Fastest shows that the "later one wins" rule does not apply
        // to this rank.
        QTest::newRow("first fastest wins, the rest unasked")
            << QList<int>{chrSlow, chrFastest, chrFastest, chrFast} << 1 << 1;
        QTest::newRow("fast beats slow and slowest registered later")
            << QList<int>{chrFast, chrSlow, chrSlowest} << 0 << -1;
        QTest::newRow("slow beats slowest")
            << QList<int>{chrSlowest, chrSlow, chrSlowest} << 1 << -1;
        QTest::newRow("the last slow")
            << QList<int>{chrSlow, chrNo, chrSlow, chrSlowest} << 2 << -1;
        QTest::newRow("none") << QList<int>{chrNo, chrNo} << -1 << -1;
    }

    void rankChoice()
    {
        QFETCH(QList<int>, ranks);
        QFETCH(int, chosen);
        QFETCH(int, lastAsked);
        TZelvoOperationHandler *handler = GlobalOperationHandler();
        // The counters are global and outlive a row, so they are reset here. Ranks left over from
        // a longer row do no harm: a class beyond the row's size is not registered and so is not
        // asked.
        gAsked.fill(0);
        for (int i = 0; i < ranks.size(); ++i) {
            gRanks[size_t(i)] = TZelvoOperationCanHandleResult(ranks[i]);
            // The registration order equals the index, which is what chosen and lastAsked refer
            // to.
            handler->AddOperation({rankClass(i)});
        }
        QCOMPARE(handler->OperationCount(), int(ranks.size()));
        TZelvoFolderPtr source = MakeMemFolder(QStringLiteral("src"), {QStringLiteral("x")});

        const TZelvoOperationClass *result
            = handler->GetOperation(otCopy, source.get(), nullptr, QString());
        QCOMPARE(result, chosen < 0 ? nullptr : rankClass(chosen));
        for (int i = 0; i < ranks.size(); ++i)
            QCOMPARE(gAsked[size_t(i)], lastAsked < 0 || i <= lastAsked ? 1 : 0);
        // Asked only after the counts have been compared, since this is a second query and could
        // raise them again. It must agree with GetOperation: true exactly when a class was chosen.
        QCOMPARE(handler->CanHandle(otCopy, false, source.get(), nullptr, QString()), chosen >= 0);
        // Without source nothing is chosen, and nothing is asked.
        gAsked.fill(0);
        QVERIFY(!handler->GetOperation(otCopy, nullptr, nullptr, QString()));
        QVERIFY(!handler->CanHandle(otCopy, false, nullptr, nullptr, QString()));
        // Looking at class 0 is enough: it is registered first, and each row above with a source
        // asks it, so a search that had begun would have counted here.
        QCOMPARE(gAsked[0], 0);
    }

    // There can be one handler at a time. The constructor throws while the global one exists, and
    // the failed attempt must leave that one in place, which the last comparison checks by
    // address.
    void oneHandlerOnly()
    {
        TZelvoOperationHandler *handler = GlobalOperationHandler();
        QCOMPARE(GlobalOperationHandler(), handler);
        try {
            TZelvoOperationHandler second;
            QFAIL("a second handler was made");
        } catch (const EZelvoOperationError &error) {
            QCOMPARE(error.message(), QStringLiteral("Donot call TZelvoOperationHandler.Create"));
        }
        QCOMPARE(GlobalOperationHandler(), handler);
    }

    // A null setting means "keep the default list"; a non-null one replaces it as a whole, which
    // is why desktop.ini is no longer ignored once Thumbs.DB;.DS_Store is set. Matching disregards
    // case and looks only at the part after the last slash.
    void ignoreList_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("ignored");
        QTest::newRow("default, any case, any folder")
            << QString() << QStringLiteral("/home/u/Desktop.INI") << true;
        QTest::newRow("default, other name")
            << QString() << QStringLiteral("/x/desktop.ini.bak") << false;
        QTest::newRow("mixed case list")
            << QStringLiteral("Thumbs.DB;.DS_Store") << QStringLiteral("/a/THUMBS.db") << true;
        QTest::newRow("second name")
            << QStringLiteral("Thumbs.DB;.DS_Store") << QStringLiteral(".ds_store") << true;
        QTest::newRow("list replaced")
            << QStringLiteral("Thumbs.DB;.DS_Store") << QStringLiteral("/a/desktop.ini") << false;
        QTest::newRow("folder part ignored")
            << QStringLiteral("thumbs.db") << QStringLiteral("/thumbs.db/x") << false;
        // "/some/folder/" has nothing after its last slash, so its name part is empty. The list
        // has empty entries too, from ";;" and the closing ";". The two must not be taken for a
        // match, or folder paths would be skipped.
        QTest::newRow("empty entries ignore nothing")
            << QStringLiteral("a.txt;;b.txt;") << QStringLiteral("/some/folder/") << false;
        QTest::newRow("empty name") << QStringLiteral(";") << QString() << false;
    }

    void ignoreList()
    {
        QFETCH(QString, setting);
        QFETCH(QString, fileName);
        QFETCH(bool, ignored);
        TZelvoOperationHandler *handler = GlobalOperationHandler();
        QCOMPARE(handler->IgnoreFiles(), QStringLiteral("desktop.ini"));
        // Tests for null and not for empty, so that a row could also set an empty list and still
        // be told apart from one that leaves the default.
        if (!setting.isNull())
            handler->SetIgnoreFiles(setting);
        QCOMPARE(handler->IsIgnoredFile(fileName), ignored);
    }

    // Loads twice: first from an empty node, which must succeed and leave the defaults, then from
    // a full one with values that differ from those defaults. A key that was not read would thus
    // show up as an unchanged value.
    void loadSettings()
    {
        TZelvoOperationHandler *handler = GlobalOperationHandler();
        QCOMPARE(handler->MaximumParallelProcesses(), 1);
        QCOMPARE(handler->OperationPinTime(), 20);
        TTreeFilerNode settings;
        // Missing keys keep what is there (or take the documented defaults).
        QVERIFY(handler->LoadSettings(settings));
        QCOMPARE(handler->MaximumParallelProcesses(), 1);
        QCOMPARE(handler->OperationPinTime(), 20);
        QCOMPARE(handler->IgnoreFiles(), QStringLiteral("desktop.ini"));
        QVERIFY(handler->ProgressDefaultMaximized());
        QVERIFY(handler->DefaultDeleteToRecycleBin());
        QVERIFY(handler->NotifyCompletion());
        QVERIFY(!ConfirmationYesToAllDefault);

        settings.WriteInteger(QStringLiteral("MaximumParallelProcesses"), 3);
        settings.WriteInteger(QStringLiteral("OperationPinTime"), 5);
        settings.WriteBool(QStringLiteral("DeleteToRecycleBin"), false);
        // Given in mixed case and out of order on purpose: the handler keeps the list in lower
        // case and sorted, so "B.db;a.INI" reads back as "a.ini;b.db".
        settings.WriteString(QStringLiteral("IgnoreFiles"), QStringLiteral("B.db;a.INI"));
        // Here 0 stands for a progress display that does not start maximized; without the key
        // ProgressDefaultMaximized was true above.
        settings.WriteInteger(QStringLiteral("OperationBarDefaultState"), 0);
        settings.WriteBool(QStringLiteral("ConfirmationYesToAllDefault"), true);
        settings.WriteBool(QStringLiteral("GenerateWebCompatibleArchiveName"), true);
        settings.WriteBool(QStringLiteral("OperationNotifyCompletion"), false);
        QVERIFY(handler->LoadSettings(settings));
        QCOMPARE(handler->MaximumParallelProcesses(), 3);
        QCOMPARE(handler->OperationPinTime(), 5);
        QVERIFY(!handler->DefaultDeleteToRecycleBin());
        QCOMPARE(handler->IgnoreFiles(), QStringLiteral("a.ini;b.db"));
        QVERIFY(!handler->ProgressDefaultMaximized());
        QVERIFY(ConfirmationYesToAllDefault);
        QVERIFY(handler->GenerateWebCompatibleArchiveName());
        QVERIFY(!handler->NotifyCompletion());
        // This flag is a global and not part of the handler, so freeing the handler in cleanup
        // does not bring it back. Left at true, it would carry over into the tests that follow.
        ConfirmationYesToAllDefault = false;
    }

    // The selection's ".." never reaches the operation; folders not handed over stay the
    // caller's, untouched.
    void upFolderDropped()
    {
        // The first option lets the start go ahead without a dialog. The second makes
        // StartOperations run the operation to its end before it returns, so the counters can be
        // read right after it without pumping events.
        FakeScript().exOptions = {ooExecuteDirect, ooExecuteInMainThread};
        TZelvoOperationHandler *handler = GlobalOperationHandler();
        handler->AddOperation({&ZelvoOperationClass<TFakeOperation>()});
        TZelvoFolderPtr source = MakeMemFolder(QStringLiteral("src"));
        // release hands the raw pointer over, and from then on the folder owns the item. The up
        // item goes in first, so the folder holds three entries, of which only a and b may reach
        // the operation.
        source->AddFile(TZelvoUpdirItem::CreateAs(QString(), QStringLiteral("MEM:/")).release());
        source->AddFile(
            TTestFile::Make(QStringLiteral("MEM:/src/a"), 1, QDateTime(), {}, false).release());
        source->AddFile(
            TTestFile::Make(QStringLiteral("MEM:/src/b"), 1, QDateTime(), {}, false).release());
        TZelvoFolderPtr destination = MakeMemFolder(QStringLiteral("dst"));

        QCOMPARE(handler->StartOperations(MakeRequest(
                     otCopy, CloneOf(source.get(), false), CloneOf(destination.get(), true))),
                 sorOK);
        QCOMPARE(FakeScript().executed.load(), 1);
        // Three entries went in by way of the clone and two names come out: the up item was
        // dropped from the clone, while the caller's folder still counts three below.
        QCOMPARE(FakeScript().sourceNames, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(source->Count(), 3);         // the caller's folder is not touched
        QCOMPARE(handler->ProcessCount(), 0); // the main-thread process was freed
    }

    // Goes through the results one after the other on a single handler, so the order matters: the
    // counters are running totals, and executed must still be 0 before the last start, which alone
    // raises it to 1.
    void startResults()
    {
        TZelvoOperationHandler *handler = GlobalOperationHandler();
        handler->AddOperation({&ZelvoOperationClass<TFakeOperation>()});

        // No class serves otDelete: not supported; handed-over options and folders are freed
        // (the leak check of the sanitizer build would find them otherwise).
        QCOMPARE(handler->StartOperations(
                     MakeRequest(otDelete,
                                 MakeMemFolder(QStringLiteral("a"), {QStringLiteral("x")}),
                                 MakeMemFolder(QStringLiteral("b")),
                                 nullptr,
                                 directOptions())),
                 sorNotSupported);
        // Without a dialog only a direct start runs: nobody could confirm another.
        FakeScript().exOptions = {};
        // Kept for the whole test. Each start takes ownership of the folder it gets, so it is
        // given a clone and this one can be used again.
        TZelvoFolderPtr source = MakeMemFolder(QStringLiteral("a"), {QStringLiteral("x")});
        QCOMPARE(
            handler->StartOperations(MakeRequest(otCopy, CloneOf(source.get(), false), nullptr)),
            sorCancelled);
        QCOMPARE(FakeScript().executed.load(), 0);

        // A dialog that is open is left alone, and the start is cancelled.
        TBusyDialog busy;
        // The direct options would let this start run without any dialog, so the cancelled result
        // can only come from the busy one.
        handler->SetOperationDialog(&busy);
        QCOMPARE(handler->StartOperations(MakeRequest(
                     otCopy, CloneOf(source.get(), false), nullptr, nullptr, directOptions())),
                 sorCancelled);
        QCOMPARE(busy.touched, 0);
        // The dialog lives on this function's stack while the handler lives on until cleanup, so
        // the pointer has to be taken back before the function ends.
        handler->SetOperationDialog(nullptr);

        // An outside party takes a confirmed operation over: nothing runs here.
        FakeScript().exOptions = {ooExecuteDirect};
        QStringList seen;
        // Setting status to true means that the outside party has taken the operation over.
        // StartOperations then answers sorOK although no process is made here. The lambda refers
        // to the local list, and is replaced further down by one that does not.
        handler->OnOperationExtern = [&seen](const QString &xml, bool &status) {
            seen << xml;
            status = true;
        };
        QCOMPARE(
            handler->StartOperations(MakeRequest(otCopy, CloneOf(source.get(), false), nullptr)),
            sorOK);
        // Two entries after a single start: the callback is asked twice along the way. Code
        // connected to it must therefore cope with being called more than once for one operation.
        QCOMPARE(seen, (QStringList{QString(), QString()}));
        // The takeover comes before Prepare, so the local operation has done no work that would
        // need undoing.
        QCOMPARE(FakeScript().prepared.load(), 0);
        QCOMPARE(handler->ProcessCount(), 0);
        // One that declines (the main window's handler always does) lets it run.
        handler->OnOperationExtern = [](const QString &, bool &status) {
            status = false;
        };
        FakeScript().exOptions = {ooExecuteDirect, ooExecuteInMainThread};
        QCOMPARE(
            handler->StartOperations(MakeRequest(otCopy, CloneOf(source.get(), false), nullptr)),
            sorOK);
        QCOMPARE(FakeScript().executed.load(), 1);
    }

    // Without pkexec no restart is offered: the question becomes the reason, and the user may
    // still try as who they are.
    void elevation_data()
    {
        // Enum values travel as int, because a data column needs a type known to Qt's meta type
        // system. There is no row for mrYes without pkexec, since the Yes button is not offered
        // then.
        QTest::addColumn<bool>("pkexec");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("executed");
        QTest::newRow("cancel") << true << int(mrCancel) << int(sorCancelled) << 0;
        QTest::newRow("restart elevated") << true << int(mrYes) << int(sorElevationRequired) << 0;
        QTest::newRow("ignore: runs anyway") << true << int(mrIgnore) << int(sorOK) << 1;
        QTest::newRow("no pkexec: cancel") << false << int(mrCancel) << int(sorCancelled) << 0;
        QTest::newRow("no pkexec: ignore") << false << int(mrIgnore) << int(sorOK) << 1;
    }

    void elevation()
    {
        if (IsUserAdmin())
            QSKIP("runs as root: no elevation is ever asked for");
        QFETCH(bool, pkexec);
        QFETCH(int, answer);
        QFETCH(int, result);
        QFETCH(int, executed);
        // This directory becomes the entire PATH, so pkexec is found exactly when the row puts it
        // there, whatever is installed on the machine.
        TempTree bin;
        if (pkexec) {
            bin.file(QStringLiteral("pkexec"), "#!/bin/sh\nexit 0\n");
            // The search is for a program that can be run, so the script needs the execute bit as
            // well as the read bit.
            QVERIFY(QFile::setPermissions(bin.path(QStringLiteral("pkexec")),
                                          QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()));
        // Restored by a guard because a failing QCOMPARE returns from the function early; the
        // shortened PATH would otherwise stay in force for the rest of the run.
        const auto restore = qScopeGuard([path] { qputenv("PATH", path); });
        FakeScript().exOptions = {ooExecuteDirect, ooExecuteInMainThread};
        FakeScript().requireElevation = true;
        int asked = 0;
        SetMessageDlgHook([&](const QString &text, TMsgDlgType, TMsgDlgButtons buttons, int) {
            ++asked;
            const TMsgDlgButtons offered = pkexec ? TMsgDlgButtons{mbYes, mbCancel, mbIgnore}
                                                  : TMsgDlgButtons{mbCancel, mbIgnore};
            // The text must mention pkexec exactly when it is missing. With pkexec present,
            // contains must be false: false == true is false, so the row's answer is given.
            // Without it, contains must be true, and true == false lets the answer through as
            // well. Any mismatch, in text or buttons, gets mrNone instead.
            if (buttons != offered || text.contains(QLatin1String("pkexec")) == pkexec)
                return int(mrNone);
            return answer;
        });
        TZelvoOperationHandler *handler = GlobalOperationHandler();
        handler->AddOperation({&ZelvoOperationClass<TFakeOperation>()});
        TZelvoFolderPtr source = MakeMemFolder(QStringLiteral("a"), {QStringLiteral("x")});
        QCOMPARE(int(handler->StartOperations(
                     MakeRequest(otCopy, CloneOf(source.get(), false), nullptr))),
                 result);
        // The user is asked once per start, also when the answer is to go on regardless.
        QCOMPARE(asked, 1);
        QCOMPARE(FakeScript().executed.load(), executed);
    }

    // With the limit at 2 a third linked process waits and starts when a running one ends; an
    // unlinked one starts whatever runs.
    void linkedProcessesWait()
    {
        FakeScript().execute = gatedExecute;
        TZelvoOperationHandler *handler = GlobalOperationHandler();
        handler->AddOperation({&ZelvoOperationClass<TFakeOperation>()});
        handler->SetMaximumParallelProcesses(2);
        // The limit counts running processes, and only linked ones wait for it. The steps below
        // take the list from a, b, c to b, c and then c, with d passing by outside the queue.
        QCOMPARE(handler->RunningLimit(), 2);
        for (const char *name : {"a", "b", "c"}) {
            QCOMPARE(handler->StartOperations(MakeRequest(
                         otCopy,
                         MakeMemFolder(QString::fromLatin1(name), {QStringLiteral("x")}),
                         nullptr)),
                     sorOK);
        }
        QCOMPARE(handler->ProcessCount(), 3);
        // These pointers are valid only while the handler lists the process. a is gone once its
        // job has been released and the list has shrunk, so it is not used after that; c stays
        // until the last release.
        TZelvoProcess *a = handler->GetProcess(0);
        TZelvoProcess *c = handler->GetProcess(2);
        QCOMPARE(a->State(), psRunning);
        QCOMPARE(handler->GetProcess(1)->State(), psRunning);
        QCOMPARE(c->State(), psLinkWaiting);
        QCOMPARE(c->LinkState(), lsLinked);
        QVERIFY(c->CanLink());
        // It does not run any step while it waits.
        QVERIFY(pumpUntil([] { return FakeScript().prepared.load() == 2; }));
        // That something does not happen cannot be pumped for, so the test gives c 100 ms in which
        // a wrong start would show up as a third Prepare.
        QTest::qWait(100);
        QCOMPARE(FakeScript().prepared.load(), 2);

        // Not linked: starts at once.
        QCOMPARE(handler->StartOperations(
                     MakeRequest(otCopy,
                                 MakeMemFolder(QStringLiteral("d"), {QStringLiteral("x")}),
                                 nullptr,
                                 nullptr,
                                 directOptions({ooLinked}))),
                 sorOK);
        // d is the fourth entry and runs although a and b already fill the limit of 2, so three
        // processes run at once. Excluding ooLinked is what takes it out of the queue.
        QCOMPARE(handler->GetProcess(3)->State(), psRunning);
        QCOMPARE(handler->ProcessesRunning(), 3);

        // a ends; b and d still fill both slots (every running process counts), so c waits on.
        releaseJob(QStringLiteral("a"));
        QVERIFY(pumpUntil([&] { return handler->ProcessCount() == 3; }));
        // With a removed the list is b, c, d, so c has moved from index 2 to 1. Running are b and
        // d, two against a limit of 2, which leaves no slot.
        QCOMPARE(handler->GetProcess(1), c);
        QCOMPARE(c->State(), psLinkWaiting);
        // d ends: c takes the free slot.
        releaseJob(QStringLiteral("d"));
        QVERIFY(pumpUntil([&] { return handler->ProcessCount() == 2; }));
        // A separate wait, as the list may get shorter before c has been started. With only b
        // running, one of the two slots is free.
        QVERIFY(pumpUntil([&] { return c->State() == psRunning; }));
        // The link state is dropped once the process starts; it describes waiting in the queue,
        // not how the process was created.
        QCOMPARE(c->LinkState(), lsNone);
        // Four preparations in total: a and b at the start, then d, and now c.
        QVERIFY(pumpUntil([] { return FakeScript().prepared.load() == 4; }));

        for (const char *name : {"b", "c"})
            releaseJob(QString::fromLatin1(name));
        QVERIFY(pumpUntil([&] { return handler->ProcessCount() == 0; }));
        QCOMPARE(FakeScript().executed.load(), 4);
    }

    // With MaximumParallelProcesses 0 (or less) one linked process runs at a time.
    void limitAtLeastOne()
    {
        FakeScript().execute = gatedExecute;
        TZelvoOperationHandler *handler = GlobalOperationHandler();
        handler->AddOperation({&ZelvoOperationClass<TFakeOperation>()});
        // The setting may hold 0, but RunningLimit does not go below 1. With a limit of 0 no
        // linked process could start, and the queue would stand still.
        handler->SetMaximumParallelProcesses(0);
        QCOMPARE(handler->RunningLimit(), 1);
        for (const char *name : {"a", "b"}) {
            handler->StartOperations(MakeRequest(
                otCopy, MakeMemFolder(QString::fromLatin1(name), {QStringLiteral("x")}), nullptr));
        }
        QCOMPARE(handler->GetProcess(0)->State(), psRunning);
        QCOMPARE(handler->GetProcess(1)->State(), psLinkWaiting);
        // Parking the running one by its link button lets the waiting one go.
        TZelvoProcess *first = handler->GetProcess(0);
        // A process that runs has no link state, so it is given one here to make the button act on
        // a linked process.
        first->SetLinkState(lsLinked);
        first->ProcessButtonClick(pbtLink); // lsLinked -> lsUnlinked, paused
        // Pausing takes the process out of the running ones and so frees the only slot for b.
        QCOMPARE(first->State(), psPaused);
        QCOMPARE(first->LinkState(), lsUnlinked);
        first->ProcessButtonClick(pbtLink); // lsUnlinked while paused -> waits again, linked
        // It has to wait although it was the first to run: b holds the slot by now. The states are
        // compared without pumping, so the button click must bring the changes about before it
        // returns.
        QCOMPARE(first->State(), psLinkWaiting);
        QCOMPARE(handler->GetProcess(1)->State(), psRunning);

        // Clear aborts and ends everything.
        handler->Clear();
        // Neither job was released, so they end by the abort. The count is compared at once: Clear
        // returns only when the list is empty.
        QCOMPARE(handler->ProcessCount(), 0);
    }

    // The file model's start hook reaches the handler while it exists.
    void startHook()
    {
        // The operation runs within the call, so the count further down can be compared right
        // after it.
        FakeScript().exOptions = {ooExecuteDirect, ooExecuteInMainThread};
        // Holds because cleanup of the test before has freed its handler, and no handler has been
        // made in this one yet.
        QVERIFY(!StartOperationsHookAssigned());
        // Without the engine: not supported, and the folders handed over are released.
        QCOMPARE(
            StartOperations(MakeRequest(otCopy,
                                        MakeMemFolder(QStringLiteral("a"), {QStringLiteral("x")}),
                                        MakeMemFolder(QStringLiteral("b")))),
            sorNotSupported);
        // Making the global handler installs the hook, and freeing it below takes the hook away
        // again. The free function StartOperations thus works for callers that know nothing of the
        // handler.
        GlobalOperationHandler()->AddOperation({&ZelvoOperationClass<TFakeOperation>()});
        QVERIFY(StartOperationsHookAssigned());
        QCOMPARE(
            StartOperations(MakeRequest(otMove,
                                        MakeMemFolder(QStringLiteral("a"), {QStringLiteral("x")}),
                                        MakeMemFolder(QStringLiteral("b")))),
            sorOK);
        QCOMPARE(FakeScript().executed.load(), 1);
        FreeGlobalOperationHandler();
        QVERIFY(!StartOperationsHookAssigned());
    }

    // The direct start: the operation gets the class's defaults adjusted by the extra options.
    void directStartOptions()
    {
        // ooExecuteDirect is left out on purpose: that no dialog is needed comes from the extra
        // options here and not from the class.
        FakeScript().exOptions = {ooExecuteInMainThread};
        FakeScript().available = {ooLinked, ooAllowUndo, ooOnlyNewerFiles, ooNonStop};
        // The result follows from these sets: the defaults Linked and OnlyNewerFiles lose
        // OnlyNewerFiles by the exclusion, NonStop comes from SetNonStop, and AllowUndo from the
        // handler's recycle bin setting, which is on by default. CRCCheck is asked for but is not
        // among the available ones, so it falls away. That leaves Linked, AllowUndo and NonStop.
        FakeScript().defaults = {ooLinked, ooOnlyNewerFiles};
        TZelvoOperationOptions seen;
        // Starts with a value other than the one requested, so nscRename at the end can only have
        // come from the operation.
        TZelvoNonStopConflict conflict = nscSkip;
        // Refers to locals of this function. That works because the operation runs on this thread
        // and ends before StartOperations returns.
        FakeScript().execute = [&](TZelvoOperation &operation) {
            seen = operation.OperationOptions();
            conflict = operation.NonStopConflict();
            return orSuccess;
        };
        TZelvoOperationHandler *handler = GlobalOperationHandler();
        handler->AddOperation({&ZelvoOperationClass<TFakeOperation>()});
        auto options = TZelvoOperationExtraOptions::Create(false, {ooCRCCheck}, {ooOnlyNewerFiles});
        options->SetExecuteDirect(true);
        options->SetNonStop(true);
        options->SetNonStopConflict(nscRename);
        TZelvoFolderPtr source = MakeMemFolder(QStringLiteral("a"), {QStringLiteral("x")});
        QCOMPARE(handler->StartOperations(MakeRequest(
                     otCopy, CloneOf(source.get(), false), nullptr, nullptr, std::move(options))),
                 sorOK);
        // ooCRCCheck is not offered by the class; ooAllowUndo follows DeleteToRecycleBin.
        QCOMPARE(seen, (TZelvoOperationOptions{ooLinked, ooAllowUndo, ooNonStop}));
        QCOMPARE(conflict, nscRename);
    }

    // A storage operation holds its storage locked from Prepare to Finalize, and never longer.
    void storageOperationLock()
    {
        TPlainStorage storage(QStringLiteral("/tmp/x.zip"), false);
        gStorage = &storage;
        // No handler is involved: the process is made, put into psRunning and executed by hand on
        // this thread. It is on the heap so that it can be deleted before the second half sets
        // gStorage to null.
        auto *process = new TZelvoProcess(nullptr, nullptr);
        TZelvoOperation *operation = ZelvoOperationClass<TFakeStorageOperation>().Create(process);
        operation->SetSourceFolder(
            MakeMemFolder(QStringLiteral("src"), {QStringLiteral("a"), QStringLiteral("b")})
                .release());
        operation->SetOperationOptions({ooOnlyNewerFiles});
        process->SetState(psRunning);
        process->Execute(false);
        QCOMPARE(process->FinishLine().endsWith(GetLangText(40206)), true);
        QVERIFY(gNewerOnlySeen);
        QVERIFY(!gNonStopSeen);
        // The one BeginLock in LockStorage has been matched by the time Execute returns. A count
        // above 0 would mean that the storage stays locked after the operation.
        QCOMPARE(storage.LockCount(), 0);
        // The source's totals reached the process (the base storage operation expands).
        QCOMPARE(process->ProgressInfo().SizeTotal, qint64(20));
        QCOMPARE(process->ProgressInfo().CountTotal, 2);
        delete process;

        // Without a storage: Prepare fails, nothing stays locked, Finalize answers orFatal.
        gStorage = nullptr;
        TZelvoProcess second(nullptr, nullptr);
        auto *orphan = static_cast<TFakeStorageOperation *>(
            ZelvoOperationClass<TFakeStorageOperation>().Create(&second));
        QCOMPARE(orphan->Prepare(), orFatal);
        // Finalize after a failed Prepare must not unlock anything, as no lock was taken. It
        // reports orFatal and does not throw.
        QCOMPARE(orphan->Finalize(), orFatal);
        // True only if the call throws an EZelvoFileException with exactly this text. A call that
        // returns normally gives false, and an exception of another type is not caught here.
        const auto raises = [](const std::function<void()> &call, const QString &text) {
            try {
                call();
            } catch (const EZelvoFileException &error) {
                return error.message() == text;
            }
            return false;
        };
        // Storage may be used only between a successful Prepare and Finalize. The Prepare above
        // failed, so asking for it throws instead of returning null.
        QVERIFY(raises([&] { orphan->Storage(); }, QStringLiteral("Operation must be prepared")));
        QVERIFY(raises([&] { orphan->PrepareStorageOperation(nullptr); },
                       QStringLiteral("Storage is nil, error!")));
        // The qualified name bypasses the override in the fake class and reaches the base version,
        // which throws: a derived class has to supply its own LockStorage.
        QVERIFY(raises([&] { orphan->TZelvoStorageCustomOperation::LockStorage(); },
                       QStringLiteral("error must have a storage!!!")));
    }

    // The rule is to add include to the options and then take exclude away, so exclude wins.
    // Worked through: {Linked, CRCCheck} with Linked excluded leaves {CRCCheck}; NonStop both
    // included and excluded leaves {Linked} as it was.
    void combineOptions_data()
    {
        QTest::addColumn<bool>("withExtra");
        QTest::addColumn<quint32>("include");
        QTest::addColumn<quint32>("exclude");
        QTest::addColumn<quint32>("options");
        QTest::addColumn<quint32>("expected");
        // The sets travel as plain bit masks, a type the data table can store without
        // registration, and are built again with FromBits in the test.
        const auto bits = [](TZelvoOperationOptions set) {
            return set.bits();
        };
        QTest::newRow("no extra") << false << 0u << 0u << bits({ooLinked}) << bits({ooLinked});
        QTest::newRow("include") << true << bits({ooNonStop}) << 0u << bits({ooLinked})
                                 << bits({ooLinked, ooNonStop});
        QTest::newRow("exclude") << true << 0u << bits({ooLinked}) << bits({ooLinked, ooCRCCheck})
                                 << bits({ooCRCCheck});
        QTest::newRow("both: left out") << true << bits({ooNonStop}) << bits({ooNonStop})
                                        << bits({ooLinked}) << bits({ooLinked});
    }

    void combineOptions()
    {
        QFETCH(bool, withExtra);
        QFETCH(quint32, include);
        QFETCH(quint32, exclude);
        QFETCH(quint32, options);
        QFETCH(quint32, expected);
        // Made in each row, also where it is not passed on, so that the exclusive flag given as
        // the first argument can be checked each time. Passing nullptr instead means no extra
        // options: the set must come back unchanged.
        std::unique_ptr<TZelvoOperationExtraOptions> extra(
            TZelvoOperationExtraOptions::Create(true,
                                                TZelvoOperationOptions::FromBits(include),
                                                TZelvoOperationOptions::FromBits(exclude)));
        QVERIFY(extra->ExclusiveOperationType());
        QCOMPARE(TZelvoOperationExtraOptions::CombineOperationOptions(
                     withExtra ? extra.get() : nullptr, TZelvoOperationOptions::FromBits(options))
                     .bits(),
                 expected);
    }

    // With ioAutomatic the number of items picks the sentence: one is named, several are counted.
    // ioSingle and ioMultiple fix the form whatever the number, and leave the item's placeholder
    // in place for a later formatting step.
    void operationInfo_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("sourceName");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one item named")
            << int(otCopy) << "docs" << 1 << int(ioAutomatic) << "Copy 'i0' from docs to out";
        QTest::newRow("several counted")
            << int(otCopy) << "docs" << 3 << int(ioAutomatic) << "Copy 3 items from docs to out";
        // A synchronisation names the two folders instead of counting: three items would otherwise
        // give a sentence about items, though the operation concerns the folders as a whole.
        QTest::newRow("synchronisation of several rows: the folders")
            << int(otSynchronize) << "A" << 3 << int(ioAutomatic) << "Synchronize A with out";
        QTest::newRow("delete: no destination")
            << int(otDelete) << "docs" << 1 << int(ioAutomatic) << "Delete 'i0' from docs";
        QTest::newRow("unnamed source")
            << int(otCopy) << "" << 2 << int(ioAutomatic) << "Copy 2 items from (unnamed) to out";
        QTest::newRow("percent shows once")
            << int(otCopy) << "50%" << 1 << int(ioAutomatic) << "Copy 'i0' from 50% to out";
        // This result is itself a format string. The folder name "50%" must have its percent sign
        // doubled, or the later formatting would take it for the start of a placeholder. In the
        // automatic form above nothing is left to format, so the sign stays single there.
        QTest::newRow("single form keeps its item placeholder")
            << int(otCopy) << "50%" << 3 << int(ioSingle) << "Copy '%s' from 50%% to out";
        QTest::newRow("multiple form keeps its count placeholder")
            << int(otCopy) << "docs" << 1 << int(ioMultiple) << "Copy %d items from docs to out";
    }

    void operationInfo()
    {
        QFETCH(int, type);
        QFETCH(QString, sourceName);
        QFETCH(int, items);
        QFETCH(int, option);
        QFETCH(QString, expected);
        QStringList names;
        for (int i = 0; i < items; ++i)
            names << QStringLiteral("i%1").arg(i);
        TZelvoFolderPtr source = MakeMemFolder(sourceName, names);
        TZelvoFolderPtr destination = MakeMemFolder(QStringLiteral("out"));
        TZelvoOperationConfig config;
        config.Operation = TZelvoOperationType(type);
        // The config only borrows the folders as raw pointers; source and destination, declared
        // above, outlive it.
        config.SourceFolder = source.get();
        config.DestinationFolder = destination.get();
        // The sentence comes from the class object, without creating an operation or a process. A
        // text can thus be shown before anything is started.
        const TZelvoOperationClass &fake = ZelvoOperationClass<TFakeOperation>();
        QCOMPARE(fake.GetOperationInfo(config, TZelvoInformationOption(option)), expected);
        // The later formatting of a kept placeholder shows a "%" once.
        if (option == ioSingle)
            QCOMPARE(QString::asprintf(expected.toUtf8().constData(), "x"),
                     QStringLiteral("Copy 'x' from 50% to out"));
        // Without destination folder the typed destination is named.
        if (type == otCopy && option == ioAutomatic) {
            // The typed text counts only once the folder is null; with both present the folder's
            // name is used.
            config.DestinationFolder = nullptr;
            config.DestinationText = QStringLiteral("typed");
            QVERIFY(
                fake.GetOperationInfo(config, ioAutomatic).endsWith(QStringLiteral(" to typed")));
        }
    }

    // An object's own texts, sentence and PrepareInfo; the creation defaults.
    void objectDefaults()
    {
        // Declared before the operation and outliving it: the delete at the end relies on the
        // process still being there to let go of its operation.
        TZelvoProcess process(nullptr, nullptr);
        TZelvoOperation *operation = ZelvoOperationClass<TFakeOperation>().Create(&process);
        QCOMPARE(process.Operation(), operation);
        QCOMPARE(operation->Process(), &process);
        QCOMPARE(operation->DestinationSpecification(), QStringLiteral("*.*"));
        QVERIFY(operation->DoExpandFiles());
        // ooLinked is on from creation, which is why starts without further options queue up in
        // linkedProcessesWait.
        QCOMPARE(operation->OperationOptions(), (TZelvoOperationOptions{ooLinked}));
        QCOMPARE(operation->GetOperationText(ottTitle), QStringLiteral("Copy"));
        QCOMPARE(operation->GetOperationText(ottName), QStringLiteral("Copy"));
        operation->SetSourceFolder(
            MakeMemFolder(QStringLiteral("docs"), {QStringLiteral("a")}).release());
        // As with the source, ownership passes to the operation by release; the test must not free
        // or use the folder afterwards.
        operation->SetDestinationFolder(MakeMemFolder(QStringLiteral("out")).release());
        operation->PrepareInfo();
        QCOMPARE(operation->Information(), QStringLiteral("Copy 'a' from docs to out"));
        // A new source replaces (and releases) the one held before.
        operation->SetSourceFolder(
            MakeMemFolder(QStringLiteral("other"), {QStringLiteral("b")}).release());
        QCOMPARE(operation->SourceFolder()->Folder()->GetName(), QStringLiteral("other"));
        TZelvoFilter filter;
        filter.SetIncludeFiles(QStringLiteral("*.txt"));
        operation->SetFilter(&filter);
        // The operation keeps a copy: another address with the same contents. The caller's filter
        // may therefore change or go away without affecting it, and null removes the copy.
        QVERIFY(operation->Filter() != &filter);
        QCOMPARE(operation->Filter()->IncludeFiles(), QStringLiteral("*.txt"));
        operation->SetFilter(nullptr);
        QVERIFY(!operation->Filter());
        // Deleting the operation must also clear the pointer in the process. Otherwise the
        // process, which is destroyed at the end of this function, would be left with a dangling
        // one.
        delete operation; // also leaves the process
        QVERIFY(!process.Operation());
    }

    void expandFiles_data()
    {
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QString>("include");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<qint64>("size");
        // The total is 5 + 3 = 8 bytes: sub is listed but not opened, and a folder adds nothing to
        // the size.
        QTest::newRow("top level only")
            << false << QString() << QStringList{"a.txt", "sub", "z.log"} << qint64(5 + 3);
        // The order is part of the check: entries found are appended at the end, level by level,
        // so the contents of sub follow z.log, and those of deep come last. sub/loop is listed as
        // an entry but not entered. The size is 5 + 3 + 7 + 11 = 26.
        QTest::newRow("recursive, links not followed") << true << QString()
                                                       << QStringList{"a.txt",
                                                                      "sub",
                                                                      "z.log",
                                                                      "sub/b.txt",
                                                                      "sub/deep",
                                                                      "sub/loop",
                                                                      "sub/deep/c.log"}
                                                       << qint64(5 + 3 + 7 + 11);
        // The filter removes z.log from the given top level as well as c.log further down. Folders
        // stay although their names do not match, as they may hold files that do. What remains is
        // 5 + 7 = 12 bytes.
        QTest::newRow("recursive with filter, top level too")
            << true << QStringLiteral("*.txt")
            << QStringList{"a.txt", "sub", "sub/b.txt", "sub/deep", "sub/loop"} << qint64(5 + 7);
    }

    void expandFiles()
    {
        QFETCH(bool, recursive);
        QFETCH(QString, include);
        QFETCH(QStringList, paths);
        QFETCH(qint64, size);
        TempTree tree;
        // The contents matter only for their length: 5, 3, 7 and 11 bytes. All four differ, so a
        // file missing from the total or counted twice is easy to identify.
        tree.file(QStringLiteral("a.txt"), "12345");
        tree.file(QStringLiteral("z.log"), "123");
        tree.file(QStringLiteral("sub/b.txt"), "1234567");
        tree.file(QStringLiteral("sub/deep/c.log"), "12345678901");
        // A link back up: following it would never end.
        QVERIFY(
            QFile::link(tree.path(QStringLiteral("sub")), tree.path(QStringLiteral("sub/loop"))));
        TRegisteredClasses classes;
        classes.folder(ZelvoFolderClass<TTestDiskFolder>());
        // Holds just the three top-level entries to begin with. ExpandFiles works on this same
        // folder, adding what it finds and removing what the filter rejects, so the result is read
        // back from source.
        TZelvoFolderPtr source(new TTestDiskFolder(TTestFile::FromDisk(tree.path())));
        for (const char *name : {"a.txt", "sub", "z.log"})
            source->AddFile(TTestFile::FromDisk(tree.path(QString::fromLatin1(name))).release());

        TZelvoFilter filter;
        filter.SetIncludeFiles(include);
        TTestProgress progress;
        qint64 total = 0;
        QCOMPARE(TZelvoOperation::ExpandFiles(
                     *source, total, include.isEmpty() ? nullptr : &filter, &progress, recursive),
                 orSuccess);
        QStringList found;
        for (int i = 0; i < source->Count(); ++i)
            found << source->GetRelativePath(i);
        // Compares lists, not sets, so a change in the order of the walk fails here too.
        QCOMPARE(found, paths);
        QCOMPARE(total, size);
        // The totals reached the process: the bytes and the number of files.
        QCOMPARE(progress.totalSize, size);
        // Counted from the list itself, so that one check serves all rows; folders are in the list
        // but are left out of the count reported to the process.
        int files = 0;
        for (int i = 0; i < source->Count(); ++i)
            files += source->GetFiles(i)->IsFolder() ? 0 : 1;
        QCOMPARE(progress.totalCount, qint64(files));

        // An aborted process makes the walk answer orError (it still runs to the end).
        progress.aborted = true;
        qint64 again = 0;
        // Runs over the folder as the first call left it, without descending again and without a
        // filter. The nested entries are already listed and the rejected ones are gone, so a flat
        // pass adds up to the same size, even though the answer is orError.
        QCOMPARE(TZelvoOperation::ExpandFiles(*source, again, nullptr, &progress, false), orError);
        QCOMPARE(again, size);
    }
};

// Gives the tests a QCoreApplication without a GUI. The event loop it brings is needed by
// pumpUntil and qWait, through which the worker threads' calls to the main thread are served.
QTEST_GUILESS_MAIN(tst_OperationHandler)
#include "tst_operationhandler.moc"
