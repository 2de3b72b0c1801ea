// The storage registry, the storage base and the storage operation: classes and open storages
// found by path and by the storage's root, shared locks, the idle flush on an injected clock, two
// threads opening one storage at once, and where a storage operation's questions go.
#include "filesystem/tzelvoarchiveoptions.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostorage.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorageoperation.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/tmainthreadcallqueue.h"
#include "tests/common/temptree.h"
#include "tests/common/testgate.h"
#include "tests/filesystem/testprogress.h"
#include "tests/filesystem/teststorage.h"

#include <QTest>

#include <latch>
#include <thread>

namespace {

// Nearly every test works on this one shared registry, which belongs to the global folders, so
// folders made through GlobalFolders() meet the same open storages; registryFreesItsStorages()
// builds its own instead.
TZelvoStorages &storages()
{
    return GlobalFolders().Storages();
}

// A clock the test steps by hand.
struct TStepClock
{
    // Atomic because the installed function may be called from whichever thread uses the registry,
    // while the test steps the value from the main thread. Being 32 bits wide, it wraps to zero,
    // which idleFlush() relies on.
    std::atomic<quint32> now{1000};
    // The installed function keeps a pointer to this object, so the clock must stay where it was
    // built and must be in place before the storages it is to time are opened.
    TStepClock()
    {
        TZelvoStorages::SetTickCountFunction([this] { return now.load(); });
    }
    // Takes out the function that points at this object before the object goes; a later tick query
    // would otherwise read a dead stack variable.
    ~TStepClock() { TZelvoStorages::SetTickCountFunction({}); }
};

// The dialogs a storage operation may show itself, scripted; records what was asked and whether
// every question came on the main thread.
struct TScriptedDialogs
{
    std::atomic<int> calls{0};
    // Starts true and is only ever lowered, so a single question from another thread is enough to
    // leave it false for the rest of the test.
    std::atomic<bool> allOnMainThread{true};
    QStringList asked; // main thread only

    // Installs all five dialogs at once. Each records its text through note() and then gives a
    // fixed answer, so a test can tell a scripted answer from the value its variable started with.
    TScriptedDialogs()
    {
        TZelvoStorageDialogs dialogs;
        dialogs.ShowMessage = [this](const QString &msg, TMsgDlgType) {
            note(msg);
        };
        dialogs.MessageDlg = [this](const QString &msg, TMsgDlgType, TMsgDlgButtons, int) {
            note(msg);
            return int(mrYes);
        };
        dialogs.GetConfirmation = [this](TConfirmationType,
                                         TZelvoFile *,
                                         TZelvoFile *,
                                         TZelvoOperationType,
                                         TConfirmationResults) {
            note(QStringLiteral("confirmation"));
            return crAllNo;
        };
        // Records the prompt, not the caption, and always answers "secret", the same password the
        // tests give to locked.ztst.
        dialogs.InputQuery = [this](const QString &, const QString &prompt, QString &value, QChar) {
            note(prompt);
            value = QStringLiteral("secret");
            return true;
        };
        dialogs.QueryFile = [this](const QString &caption, const QString &, QString &fileName) {
            note(caption);
            fileName = QStringLiteral("/picked");
            return true;
        };
        SetStorageDialogs(dialogs);
    }
    // The dialogs hold a pointer to this object, so they are replaced by an empty set before it
    // goes.
    ~TScriptedDialogs() { SetStorageDialogs({}); }

    // Counts the call first, whatever the thread, so that calls is zero only if nothing was asked
    // at all. A call off the main thread then stops before the list, which has no lock of its own.
    void note(const QString &text)
    {
        ++calls;
        if (!TMainThreadCallQueue::IsMainThread()) {
            allOnMainThread = false;
            return;
        }
        asked.append(text);
    }
};

// A progress object that behaves like the operations engine's process: the asking thread waits
// while the dialog (here the scripted answer of the test progress) runs on the main thread.
class TRoutingProgress : public TTestProgress
{
public:
    // Counts questions that reached the progress from another thread. Together with
    // answeredOnMainThread it shows that a question really changed threads: both counters must
    // rise by one for each question asked by a worker.
    std::atomic<int> askedOffMainThread{0};
    std::atomic<int> answeredOnMainThread{0};

    int SafeMessageDlg(const QString &msg,
                       TMsgDlgType type,
                       TMsgDlgButtons buttons,
                       int helpCtx,
                       bool showLog) override
    {
        // Stays mrNone if the dialog is never run, so a lost call can't pass for a real answer.
        // The lambda writes to this local by reference, which is sound only because route()
        // returns after the dialog has ended.
        int answer = mrNone;
        route(
            [&] { answer = TTestProgress::SafeMessageDlg(msg, type, buttons, helpCtx, showLog); });
        return answer;
    }
    TConfirmationResult SafeGetConfirmation(TConfirmationType type,
                                            TZelvoFile *destination,
                                            TZelvoFile *source,
                                            TConfirmationResults offered) override
    {
        TConfirmationResult answer = crAbort;
        route([&] {
            answer = TTestProgress::SafeGetConfirmation(type, destination, source, offered);
        });
        return answer;
    }
    bool SafeInputQuery(const QString &caption,
                        const QString &prompt,
                        QString &value,
                        QChar passwordChar) override
    {
        bool answer = false;
        route(
            [&] { answer = TTestProgress::SafeInputQuery(caption, prompt, value, passwordChar); });
        return answer;
    }

private:
    // The first check runs on the asking thread, the second inside the call handed to the main
    // thread. The dialog runs there too, so the scripted answers of the base class are used up on
    // the main thread when a worker asks.
    void route(const std::function<void()> &dialog)
    {
        if (!TMainThreadCallQueue::IsMainThread())
            ++askedOffMainThread;
        RunInMainThread([&] {
            if (TMainThreadCallQueue::IsMainThread())
                ++answeredOnMainThread;
            dialog();
        });
    }
};

// Runs work on a thread of its own while the main thread serves the call queue; true when it
// ended in time.
bool runOnWorker(const std::function<void()> &work)
{
    // The flag is set before Wake(), so the main thread finds it true when it wakes and looks at
    // the condition again. In the other order it could look too early and go back to waiting.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
        MainThreadCalls().Wake();
    });
    // Serving the queue while waiting is essential: a worker that asks through RunInMainThread()
    // blocks until this thread runs its call, so a plain join here would leave both threads
    // waiting for each other.
    const bool ended = WaitInMainThread([&] { return done.load(); }, 10000);
    // Joined even when the time ran out, because the work refers to locals of the calling test and
    // destroying a std::thread that was not joined ends the program.
    worker.join();
    return ended;
}

// Writes the standard archive: a file at the top, a folder entry with no data, and a file inside
// that folder. Tests depend on the exact content; "inner file" is 10 bytes long, the size
// findFileByUnifiedPath() expects.
QString archiveContent(const QString &path)
{
    return TTestArchive::Write(path,
                               {{QStringLiteral("a.txt"), "alpha"},
                                {QStringLiteral("d/"), QByteArray()},
                                {QStringLiteral("d/f.txt"), "inner file"}});
}

} // namespace

// Qt Test calls init() and cleanup() around every test function and every data row. The tests
// compare the counts of constructed and destroyed storages with absolute numbers, so those counts
// have to start from zero each time.
class tst_Storages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        fSetup = std::make_unique<TTestStorageSetup>();
        fTree = std::make_unique<TempTree>();
        fArchive = archiveContent(fTree->path(QStringLiteral("a.ztst")));
    }
    void cleanup()
    {
        // The set-up goes before the tree, so it is taken down while the archives in the temporary
        // folder still exist.
        fSetup.reset();
        fTree.reset();
    }

    // Each row gives a path relative to the temporary tree. An exists value of -1 selects the
    // overload that finds out for itself whether the path exists; another value is passed on as a
    // known TPathExistsResult.
    void findStorageClass_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("exists"); // -1: probed
        QTest::addColumn<bool>("byContent");
        QTest::addColumn<QString>("storagePath"); // empty: no class takes the path

        // A matching name is enough here: the class takes the path although looking at the content
        // was not allowed.
        QTest::newRow("archive by name") << "a.ztst" << -1 << false << "a.ztst";
        QTest::newRow("inside an archive: its root") << "a.ztst/d/f.txt" << -1 << false << "a.ztst";
        QTest::newRow("plain file") << "x.txt" << -1 << true << "";
        QTest::newRow("folder") << "dir" << -1 << true << "";
        QTest::newRow("content not asked for") << "hidden.bin" << -1 << false << "";
        QTest::newRow("by content") << "hidden.bin" << -1 << true << "hidden.bin";
        // An existing path is cut back to the longest part that is a file.
        QTest::newRow("existing path inside a content archive")
            << "hidden.bin/d/f.txt" << int(perExists) << true << "hidden.bin";
        // The same path as in the row above, but probed. On disk hidden.bin is a file, so nothing
        // exists below it; the path counts as missing and is not cut back to the archive.
        QTest::newRow("missing path inside a content archive")
            << "hidden.bin/d/f.txt" << -1 << true << "";
    }
    void findStorageClass()
    {
        QFETCH(QString, path);
        QFETCH(int, exists);
        QFETCH(bool, byContent);
        QFETCH(QString, storagePath);
        fTree->file(QStringLiteral("x.txt"), "plain");
        fTree->folder(QStringLiteral("dir"));
        // A real archive under a name the test class does not know, so only a look at its content
        // can identify it.
        archiveContent(fTree->path(QStringLiteral("hidden.bin")));

        const QString full = fTree->path(path);
        // A value no row expects, so a lookup that returns a class but forgets to set the path
        // fails the comparison below.
        QString found = QStringLiteral("unchanged");
        const TZelvoStorageClass *storageClass
            = exists < 0
                  ? storages().FindStorageClass(full, found, byContent)
                  : storages().FindStorageClass(full, found, TPathExistsResult(exists), byContent);
        if (storagePath.isEmpty()) {
            QVERIFY(!storageClass);
        } else {
            // Compares addresses: a storage class is identified by the one object
            // ZelvoStorageClass gives for the type, not by an equal copy.
            QCOMPARE(storageClass, &ZelvoStorageClass<TTestStorage>());
            QCOMPARE(found, fTree->path(storagePath));
        }
        QCOMPARE(TestStorageControl().constructed.load(), 0); // finding opens nothing
    }

    void openStoragesByPathAndRoot()
    {
        const QString inner = fArchive + QStringLiteral("/d/f.txt");
        // With the second argument false the registry only looks for an open storage. None is open
        // yet, so the result is null and the count stays at zero.
        QVERIFY(!storages().GetAndLockStorage(fArchive, false, false));
        QCOMPARE(storages().StorageCount(), 0);

        TZelvoStorage *storage = storages().GetAndLockStorage(fArchive);
        QVERIFY(storage);
        QCOMPARE(storage->Path(), fArchive);
        QCOMPARE(storage->ClassName(), QStringLiteral("TTestStorage"));
        // A path inside the storage reaches the open storage of its root: nothing new is made.
        QCOMPARE(storages().GetAndLockStorage(inner, true, false), storage);
        QCOMPARE(storages().GetAndLockStorage(fArchive, false, false), storage);
        // The opening call and the two later lookups each took a lock, which gives 3.
        // ObtainCount() reports the same 3 because this is the only storage in the registry.
        QCOMPARE(storage->LockCount(), 3);
        QCOMPARE(storages().ObtainCount(), 3);
        QCOMPARE(TestStorageControl().constructed.load(), 1);
        QCOMPARE(storages().StorageCount(), 1);
        QCOMPARE(storages().GetStorage(0), storage);
        QVERIFY(!storages().GetStorage(1));

        // Open storages are found by their own path, exactly.
        QCOMPARE(storages().FindOpenStorage(fArchive), storage);
        QVERIFY(!storages().FindOpenStorage(inner));
        // Differs from the open path only in the case of one letter, which is enough for it not to
        // be found.
        QVERIFY(!storages().FindOpenStorage(fTree->path(QStringLiteral("A.ztst"))));
        const auto host = TTestHostFile::FromPath(fArchive);
        QCOMPARE(storages().FindOpenStorageOfItem(host.get()), storage);
        // Held storages are not flushed.
        QVERIFY(!storages().Flush(host.get()));
        QCOMPARE(storages().StorageCount(), 1);

        // Only the release that brings the count from 1 to 0 returns true, so the three calls give
        // false, false, true. Each successful GetAndLockStorage() needs one matching EndLock().
        QVERIFY(!storage->EndLock());
        QVERIFY(!storage->EndLock());
        QVERIFY(storage->EndLock());
        QCOMPARE(storages().ObtainCount(), 0);
        // Once nobody holds the storage, flushing it by its item closes it at once; no idle time
        // has to pass.
        QVERIFY(storages().Flush(host.get()));
        QCOMPARE(storages().StorageCount(), 0);
        QCOMPARE(TestStorageControl().destroyed.load(), 1);
        // The casts pick the overload, since a bare nullptr would fit more than one. Both accept
        // null and report that nothing was flushed.
        QVERIFY(!storages().Flush(static_cast<const TZelvoFile *>(nullptr)));
        QVERIFY(!storages().Flush(static_cast<TZelvoStorage *>(nullptr)));
    }

    void classLookups()
    {
        const TZelvoStorageClass &test = ZelvoStorageClass<TTestStorage>();
        const TZelvoStorageClass &plain = ZelvoStorageClass<TPlainTestStorage>();
        // A second registered class that makes no archives. It gives the enumeration below
        // something to skip.
        storages().RegisterStorageClass(plain);
        QCOMPARE(storages().FindStorageClassByName(QStringLiteral("Test archive")), &test);
        // The name must match in case as well.
        QVERIFY(!storages().FindStorageClassByName(QStringLiteral("test archive")));

        // Only the test class makes archives; an unregistered start begins at the first class.
        const TZelvoStorageClass *step = nullptr;
        // The variable is both the starting point and the result: null starts at the first class,
        // and each call moves it to the next class that makes archives. The second call starts
        // after the test class, finds only the plain one and returns false.
        QVERIFY(storages().EnumerateArchiveStorages(step));
        QCOMPARE(step, &test);
        QVERIFY(!storages().EnumerateArchiveStorages(step));
        // TZelvoStorage itself is not registered, so the search starts over and finds the test
        // class again.
        step = &ZelvoStorageClass<TZelvoStorage>();
        QVERIFY(storages().EnumerateArchiveStorages(step));
        QCOMPARE(step, &test);

        // The first class that rewrites an old path form ends the round.
        QString path = QStringLiteral("OLD:/x/a.ztst");
        QVERIFY(storages().UpgradeStoragePath(path));
        QCOMPARE(path, QStringLiteral("/x/a.ztst"));
        path = QStringLiteral("/x/a.ztst");
        // A path already in the new form gives false and is left as it was, so upgrading twice
        // does no harm.
        QVERIFY(!storages().UpgradeStoragePath(path));
        QCOMPARE(path, QStringLiteral("/x/a.ztst"));
        storages().UnregisterStorageClass(plain);
    }

    void lockSharing()
    {
        // Built directly, outside the registry. The second argument false means it starts without
        // a lock; the temporary further down passes true and starts with a count of 1.
        TTestStorage storage(fArchive, false);
        QVERIFY(!storage.Locked());
        // BeginLock() returns true only for the step from 0 to 1, and EndLock() only for the step
        // back to 0. The four calls take the count through 1, 2, 1, 0 and so return true, false,
        // false, true.
        QVERIFY(storage.BeginLock());
        QVERIFY(!storage.BeginLock());
        QVERIFY(!storage.EndLock());
        QVERIFY(storage.EndLock());
        try {
            // The count is already 0, so this release has no lock to give back. It must raise and
            // still leave the count at 0, not at -1, or the next BeginLock() would not see itself
            // as the first.
            storage.EndLock();
            QFAIL("an unbalanced release must raise");
        } catch (const EZelvoFileException &e) {
            QCOMPARE(e.message(), QStringLiteral("Invalid Lock release in Storages"));
        }
        QCOMPARE(storage.LockCount(), 0);
        QVERIFY(storage.BeginLock()); // the count stayed usable
        QVERIFY(storage.EndLock());

        QCOMPARE(TTestStorage(fArchive, true).LockCount(), 1);
        {
            // A storage operation holds its storage for its whole life.
            TZelvoStorageOperation operation(&storage, nullptr);
            QVERIFY(storage.Locked());
        }
        QVERIFY(!storage.Locked());

        // Holders on many threads at once leave the count balanced and one storage open.
        std::vector<std::thread> threads;
        // Eight threads do 300 rounds each, 2400 pairs of lock and release on the same path. With
        // the first rounds racing to open the storage, a lost or doubled count would show up in
        // ObtainCount() below.
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([this] {
                for (int i = 0; i < 300; ++i) {
                    TZelvoStorage *held = storages().GetAndLockStorage(fArchive, true, false);
                    if (held)
                        held->EndLock();
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(storages().StorageCount(), 1);
        QCOMPARE(storages().ObtainCount(), 0);
        // Openers racing may each make one, but only one stays: the one in the registry and the
        // local one are all that is left.
        QCOMPARE(TestStorageControl().constructed - TestStorageControl().destroyed, 2);
    }

    void idleFlush()
    {
        TStepClock clock;
        // Leaves an unlocked storage in the registry whose last use is the clock's current value.
        // The QVERIFY inside only leaves the lambda, not the test.
        const auto openAndRelease = [this] {
            TZelvoStorage *storage = storages().GetAndLockStorage(fArchive);
            QVERIFY(storage);
            storage->EndLock();
        };
        openAndRelease();
        // The idle time now equals the limit exactly, and the storage must stay. One millisecond
        // more closes it, so the comparison is a strict "greater than".
        clock.now += TZelvoStorages::IdleCloseMs;
        storages().Flush();
        QCOMPARE(storages().StorageCount(), 1); // exactly a minute: still open
        clock.now += 1;
        storages().Flush();
        QCOMPARE(storages().StorageCount(), 0);
        QCOMPARE(TestStorageControl().destroyed.load(), 1);

        // A held storage stays however long it idles; the minute counts from its release.
        TZelvoStorage *held = storages().GetAndLockStorage(fArchive);
        clock.now += 10 * TZelvoStorages::IdleCloseMs;
        storages().Flush();
        QCOMPARE(storages().StorageCount(), 1);
        // The release stamps the last use anew. Although the storage has been open for ten times
        // the limit, the full idle time has to pass again from here before a flush may close it.
        held->EndLock();
        clock.now += TZelvoStorages::IdleCloseMs;
        storages().Flush();
        QCOMPARE(storages().StorageCount(), 1);
        clock.now += 1;
        storages().Flush();
        QCOMPARE(storages().StorageCount(), 0);

        // The tick count wraps around without closing a fresh storage.
        clock.now = 0xFFFFFF00u;
        openAndRelease();
        // The clock now reads less than the last use. Subtracted as unsigned values, 0x100 -
        // 0xFFFFFF00 gives 0x200, only 512 ms idle; a plain comparison or a wider subtraction
        // would get this wrong.
        clock.now = 0x100u;
        storages().Flush();
        QCOMPARE(storages().StorageCount(), 1);
        // The sum wraps past zero, so the clock shows a small number, yet the unsigned difference
        // from the last use is exactly IdleCloseMs + 1 and the storage must close.
        clock.now = 0xFFFFFF00u + TZelvoStorages::IdleCloseMs + 1;
        storages().Flush();
        QCOMPARE(storages().StorageCount(), 0);

        // A storage that refuses to go stays, even when flushed by name; force frees it.
        TestStorageControl().canRelease = false;
        openAndRelease();
        clock.now += 2 * TZelvoStorages::IdleCloseMs;
        storages().Flush();
        QCOMPARE(storages().StorageCount(), 1);
        // The path overload returns true here although the storage refused and is still open, so
        // its result must not be read as "closed". A path inside the archive matches nothing and
        // gives false.
        QVERIFY(storages().Flush(fArchive));
        QCOMPARE(storages().StorageCount(), 1);
        QVERIFY(!storages().Flush(fArchive + QStringLiteral("/d")));
        // The second argument forces the removal, overriding canRelease, so the refusing storage
        // does not outlive the test.
        storages().DeleteStorage(0, true);
        QCOMPARE(storages().StorageCount(), 0);
    }

    void flushNeverWaits()
    {
        TStepClock clock;
        TZelvoStorage *storage = storages().GetAndLockStorage(fArchive);
        storage->EndLock();
        // The storage is released and well past the limit, so a flush that gets the registry lock
        // would certainly close it. If it survives, only the busy lock can be the reason.
        clock.now += 2 * TZelvoStorages::IdleCloseMs;

        // Another thread holds the registry lock while a class looks at a path.
        TGate gate;
        const QString blocking = fTree->path(QStringLiteral("block.ztst"));
        // The hook stops only the lookup for the blocking path; other lookups pass straight
        // through. It runs while the registry lock is held, which is what keeps that lock busy.
        TestStorageControl().onIsStorageFile = [&](const QString &path) {
            if (path == blocking)
                gate.Wait();
        };
        std::thread finder([&] {
            QString storagePath;
            // Passing perPathNotExist tells the registry what it needs to know about the path, so
            // block.ztst need not be created.
            storages().FindStorageClass(blocking, storagePath, perPathNotExist, false);
        });
        // Waits until the finder is known to be inside the hook and so holds the lock; flushing
        // earlier could find the lock free and close the storage.
        QTRY_VERIFY(gate.Reached());
        // The calls from here to gate.Open() run while the lock is taken by the other thread. If
        // one of them waited for it the test would hang, as only this thread opens the gate.
        storages().Flush();
        QVERIFY(!storages().Flush(storage));
        // With the lock busy the count can't be read, and -1 says so, while StorageCount() answers
        // 0 even though one storage is open. Code that reads a count must not take that 0 as proof
        // of an empty registry.
        QCOMPARE(storages().ObtainCount(), -1);
        QCOMPARE(storages().StorageCount(), 0);
        // The gate has to open before the join, because the finder can't end until it is let
        // through.
        gate.Open();
        finder.join();
        // The hook refers to the gate and the path on this stack, so it is removed before they go.
        TestStorageControl().onIsStorageFile = nullptr;

        QCOMPARE(storages().StorageCount(), 1); // nothing was closed meanwhile
        storages().Flush();
        QCOMPARE(storages().StorageCount(), 0);
    }

    void twoThreadsOpenOneStorage()
    {
        // Both openers are inside the constructor before either enters its storage.
        std::latch bothConstructing(2);
        TestStorageControl().onConstruct = [&](const QString &) {
            bothConstructing.arrive_and_wait();
        };
        TZelvoStorage *first = nullptr;
        TZelvoStorage *second = nullptr;
        std::thread a([&] { first = storages().GetAndLockStorage(fArchive, true, false); });
        std::thread b([&] {
            // Opens by a path inside the archive, so the two openers can agree only if the
            // registry compares the storage's root and not the path it was given.
            second = storages().GetAndLockStorage(fArchive + QStringLiteral("/d"), true, false);
        });
        // After the joins both pointers can be read without further locking.
        a.join();
        b.join();
        TestStorageControl().onConstruct = nullptr;

        QVERIFY(first);
        QCOMPARE(second, first);
        // Both threads built a storage, but the second to enter finds the other already
        // registered, drops its own and takes a lock on the one that stayed. That leaves one
        // destroyed and a lock count of 2 on the survivor.
        QCOMPARE(TestStorageControl().constructed.load(), 2);
        QCOMPARE(TestStorageControl().destroyed.load(), 1); // the later one went
        QCOMPARE(storages().StorageCount(), 1);
        QCOMPARE(first->LockCount(), 2);
        first->EndLock();
        first->EndLock();
    }

    void questionsOffTheMainThreadWithoutProgress()
    {
        TScriptedDialogs dialogs;
        TTestStorage storage(fArchive, false);
        // Each starting value differs from the expected result, so a call that never stored an
        // answer would be noticed. The two strings work the other way round: a refused question
        // must leave them untouched.
        int messageAnswer = -1;
        TConfirmationResult confirmation = crOneYes;
        bool input = true;
        bool query = true;
        QString value = QStringLiteral("kept");
        QString fileName = QStringLiteral("kept");
        // A worker thread with no progress has nobody to ask. Each question must return a refusal
        // at once, without using the registered dialogs or waiting for the main thread.
        QVERIFY(runOnWorker([&] {
            TZelvoStorageOperation operation(&storage, nullptr);
            operation.DoShowMessage(QStringLiteral("hello"), TMsgDlgType::mtInformation);
            messageAnswer = operation.DoMessageDlg(
                QStringLiteral("q"), TMsgDlgType::mtConfirmation, {mbYes, mbNo}, 0);
            confirmation = operation.DoGetConfirmation(
                ctOverwrite, nullptr, nullptr, otCopy, {crOneYes, crOneNo});
            input = operation.DoInputQuery(QStringLiteral("c"), QStringLiteral("p"), value, u'*');
            query = operation.DoQueryFile(QStringLiteral("c"), QStringLiteral("*"), fileName);
            // Without a progress object this report has nowhere to go and must simply do nothing.
            operation.DoProgress(QStringLiteral("f"), 1, 1, {poDeltaProgress});
        }));
        QCOMPARE(messageAnswer, 2);
        QCOMPARE(confirmation, crAbort);
        QVERIFY(!input);
        QVERIFY(!query);
        QCOMPARE(value, QStringLiteral("kept"));
        QCOMPARE(fileName, QStringLiteral("kept"));
        QCOMPARE(dialogs.calls.load(), 0); // nothing was shown

        // A real operation that needs a password gives up without asking.
        TTestArchive::Write(fTree->path(QStringLiteral("locked.ztst")),
                            {{QStringLiteral("s.txt"), "secret data"}},
                            QStringLiteral("secret"));
        // Built on the main thread before the worker starts. The dialog count is still zero
        // afterwards, which shows that listing a locked archive needs no password; only extracting
        // does.
        const TZelvoFolderPtr folder = lockedArchiveFolder();
        QCOMPARE(folder->Count(), 1);
        bool got = true;
        QVERIFY(runOnWorker([&] {
            got = folder->OperationGet(folder->GetFiles(0), fTree->path(), QString(), nullptr);
        }));
        QVERIFY(!got);
        // The failed extraction must leave no file behind, not even an empty one.
        QVERIFY(!fTree->exists(QStringLiteral("s.txt")));
        QCOMPARE(dialogs.calls.load(), 0);
    }

    void questionsOnTheMainThreadWithoutProgress()
    {
        TScriptedDialogs dialogs;
        TTestStorage storage(fArchive, false);
        // The same operation without a progress, but made on the main thread, where it may use the
        // registered dialogs directly.
        TZelvoStorageOperation operation(&storage, nullptr);
        QString value;
        QString fileName;
        operation.DoShowMessage(QStringLiteral("hello"), TMsgDlgType::mtInformation);
        QCOMPARE(operation.DoMessageDlg(
                     QStringLiteral("q"), TMsgDlgType::mtConfirmation, {mbYes, mbNo}, 0),
                 int(mrYes));
        QCOMPARE(operation.DoGetConfirmation(ctOverwrite, nullptr, nullptr, otCopy, {crAllNo}),
                 crAllNo);
        QVERIFY(operation.DoInputQuery(QStringLiteral("c"), QStringLiteral("prompt"), value, u'*'));
        QCOMPARE(value, QStringLiteral("secret"));
        QVERIFY(operation.DoQueryFile(QStringLiteral("pick"), QStringLiteral("*"), fileName));
        QCOMPARE(fileName, QStringLiteral("/picked"));
        // Checks the order as well as the texts: one entry for each call above, with the prompt
        // recorded for the input query and the caption for the file query.
        QCOMPARE(dialogs.asked, (QStringList{"hello", "q", "confirmation", "prompt", "pick"}));
        QVERIFY(dialogs.allOnMainThread);

        // Without any dialogs registered nothing can be asked.
        SetStorageDialogs({});
        QCOMPARE(
            operation.DoMessageDlg(QStringLiteral("q"), TMsgDlgType::mtConfirmation, {mbYes}, 0),
            int(mrCancel));
        QVERIFY(!operation.DoInputQuery(QStringLiteral("c"), QStringLiteral("p"), value, u'*'));

        // The password of a real operation comes from the main thread's dialog.
        TScriptedDialogs again;
        TTestArchive::Write(fTree->path(QStringLiteral("locked.ztst")),
                            {{QStringLiteral("s.txt"), "secret data"}},
                            QStringLiteral("secret"));
        const TZelvoFolderPtr folder = lockedArchiveFolder();
        QVERIFY(folder->OperationGet(folder->GetFiles(0), fTree->path(), QString(), nullptr));
        QCOMPARE(fTree->read(QStringLiteral("s.txt")), QByteArray("secret data"));
        QCOMPARE(again.asked.size(), 1);
    }

    void questionsWithProgressGoThroughIt()
    {
        TScriptedDialogs dialogs;
        TTestStorage storage(fArchive, false);
        TRoutingProgress progress;
        // The scripted answers are refusals, unlike the mrYes of TScriptedDialogs, so the results
        // also show which of the two gave the answer.
        progress.dialogAnswers = {int(mrNo)};
        progress.confirmationAnswers = {crOneNo};
        int messageAnswer = -1;
        TConfirmationResult confirmation = crAbort;
        QVERIFY(runOnWorker([&] {
            TZelvoStorageOperation operation(&storage, &progress);
            messageAnswer = operation.DoMessageDlg(
                QStringLiteral("q"), TMsgDlgType::mtConfirmation, {mbYes, mbNo}, 0);
            confirmation = operation.DoGetConfirmation(
                ctOverwrite, nullptr, nullptr, otCopy, {crOneYes, crOneNo});
            operation.DoProgress(QStringLiteral("f"), 5, 1, {poDeltaProgress});
        }));
        QCOMPARE(messageAnswer, int(mrNo));
        QCOMPARE(confirmation, crOneNo);
        // The message and the confirmation make two. DoProgress() asks nothing and so is not
        // counted; it only adds its 5 to doneSize.
        QCOMPARE(progress.askedOffMainThread.load(), 2);
        QCOMPARE(progress.answeredOnMainThread.load(), 2);
        QCOMPARE(progress.doneSize, 5);
        QCOMPARE(dialogs.calls.load(), 0); // the storage's own dialogs stay unused

        // A real operation on an operation thread: the password goes through the progress.
        TTestArchive::Write(fTree->path(QStringLiteral("locked.ztst")),
                            {{QStringLiteral("s.txt"), "secret data"}},
                            QStringLiteral("secret"));
        progress.inputAnswers = {QStringLiteral("secret")};
        const TZelvoFolderPtr folder = lockedArchiveFolder();
        QCOMPARE(folder->Count(), 1);
        bool got = false;
        QVERIFY(runOnWorker([&] {
            got = folder->OperationGet(folder->GetFiles(0), fTree->path(), QString(), &progress);
        }));
        QVERIFY(got);
        QCOMPARE(fTree->read(QStringLiteral("s.txt")), QByteArray("secret data"));
        // The counters run on from the first half: two earlier questions plus one for the
        // password. A password asked for twice would make it 4.
        QCOMPARE(progress.askedOffMainThread.load(), 3);
        QCOMPARE(progress.answeredOnMainThread.load(), 3);
        QCOMPARE(dialogs.calls.load(), 0);
    }

    void baseBehaviour()
    {
        TStepClock clock;
        const QString path = fTree->path(QStringLiteral("p.plain"));
        // A class that adds little of its own, so the checks below see the defaults of the storage
        // base.
        TPlainTestStorage plain(path, false);
        QCOMPARE(plain.GroupDisplayName(), QStringLiteral("vs"));
        QCOMPARE(TTestStorage(fArchive, false).GroupDisplayName(), QStringLiteral("Test archive"));
        QCOMPARE(plain.Color(), RGBColor(0, 0, 255));
        // Here -1 stands for a total the base can't know, as distinct from 0 for an empty storage.
        QCOMPARE(plain.TotalFileSize(), -1);
        QCOMPARE(plain.TotalFileCount(), -1);
        QCOMPARE(plain.SupportsLargeFiles(), quint8(0));
        QVERIFY(plain.GetActionName(socCanSetDate).isEmpty());
        // The path is an existing archive and looking at the content is allowed, yet the base
        // still refuses it: a class has to recognise its own files.
        QVERIFY(!plain.StorageClass().IsStorageFile(fArchive, perExists, true));
        // Without the disk item class registered the storage's own item cannot be made.
        QVERIFY(!plain.StorageClass().StoragePathClass());
        QVERIFY(!plain.GetParent());
        QVERIFY(!plain.CreateRootFolder());
        QCOMPARE(plain.ComposeZelvoPath(QStringLiteral("d/f.txt")),
                 path + QStringLiteral("/d/f.txt"));
        // Making an operation marks the storage used even when the class makes none.
        clock.now += 5000;
        QVERIFY(!plain.CreateStorageOperation(nullptr));
        QCOMPARE(plain.LastAccess(), clock.now.load());
        try {
            TZelvoFile *item = nullptr;
            // A class that can list its content has to override this; the base raises instead of
            // acting like an empty storage.
            plain.IterateItem(item);
            QFAIL("the base has no listing");
        } catch (const EZelvoFileException &e) {
            QCOMPARE(e.message(), QStringLiteral("IterateItem not implemented"));
        }

        // The base operation does nothing.
        TZelvoStorageOperation operation(&plain, nullptr);
        TZelvoFile *made = nullptr;
        // All eight operations report orError even for null arguments, so a class that leaves one
        // out fails visibly and does not seem to succeed.
        QCOMPARE(operation.OperationGet(nullptr, QString(), QString()), orError);
        QCOMPARE(operation.OperationPut(nullptr, QString(), QString(), false), orError);
        QCOMPARE(operation.OperationRename(nullptr, QString()), orError);
        QCOMPARE(operation.OperationDelete(nullptr), orError);
        QCOMPARE(operation.OperationCreateFolder(nullptr, QString(), made), orError);
        QCOMPARE(operation.OperationNewFile(nullptr, QString()), orError);
        QCOMPARE(operation.OperationSetAttr(nullptr, {}), orError);
        QCOMPARE(operation.OperationSetSpecAttr(nullptr, QString()), orError);
        // Starts true so that the check below proves the base sets it to false: it expands
        // nothing, so there are no folders to remove afterwards.
        bool removeFolders = true;
        QVERIFY(operation.DoExpandSourceFiles(sotGet, removeFolders));
        QVERIFY(!removeFolders);

        // Archive options: a clone keeps the choices but not the format's capabilities.
        TZelvoArchiveOptions options;
        options.SetStorageClass(&ZelvoStorageClass<TTestStorage>());
        options.SetArchiveName(QStringLiteral("Test"));
        options.SetArchiveExt(QStringLiteral(".ztst"));
        options.SetPassword(QStringLiteral("pw"));
        options.SetCompressionLevel(clBestSpeed);
        options.SetMoveToArchive(true);
        options.SetArchiveCapabilities({acPassword, acCompressionLevel});
        plain.SetOptions(options);
        const TZelvoArchiveOptions *kept = plain.Options();
        // The storage keeps a copy, so the caller's options may change or go out of scope without
        // affecting it.
        QVERIFY(kept && kept != &options);
        QCOMPARE(kept->StorageClass(), &ZelvoStorageClass<TTestStorage>());
        QCOMPARE(kept->ArchiveName(), QStringLiteral("Test"));
        QCOMPARE(kept->ArchiveExt(), QStringLiteral(".ztst"));
        QCOMPARE(kept->Password(), QStringLiteral("pw"));
        QCOMPARE(kept->CompressionLevel(), clBestSpeed);
        QVERIFY(kept->MoveToArchive());
        // The capabilities were set above but come back empty, so they must not be expected to
        // survive SetOptions().
        QVERIFY(kept->ArchiveCapabilities().isEmpty());
    }

    void findFileByUnifiedPath()
    {
        TTestStorage storage(fArchive, false);
        // The caller owns the item it gets, and the storage has to stay alive for the checks on
        // it, which is why both are locals of the test.
        const std::unique_ptr<TZelvoFile> inner
            = storage.FindFileByZelvoPath(fArchive + QStringLiteral("/d/f.txt"));
        QVERIFY(inner);
        QCOMPARE(inner->GetVirtualPath(), QStringLiteral("d/f.txt"));
        QCOMPARE(inner->ZelvoPath(), fArchive + QStringLiteral("/d/f.txt"));
        QCOMPARE(inner->GetSize(), 10);
        // The storage's own path gives its own item.
        const std::unique_ptr<TZelvoFile> own = storage.FindFileByZelvoPath(fArchive);
        QVERIFY(own);
        QCOMPARE(own->ClassName(), QStringLiteral("TTestHostFile"));
        QCOMPARE(own->ZelvoPath(), fArchive);
        QVERIFY(storage.FindFileExists(QStringLiteral("a.txt")));
        QVERIFY(!storage.FindFileExists(QStringLiteral("nope.txt")));

        // Its root folder is a storage folder.
        TZelvoStorageFolder *root = storage.CreateRootFolder();
        QVERIFY(root);
        QCOMPARE(root->ClassName(), QStringLiteral("TZelvoStorageFolder"));
        QCOMPARE(root->Folder()->ZelvoPath(), fArchive);
        // The folder is counted by reference; the one that CreateRootFolder() gave to the caller
        // is returned here, while the storage still exists.
        root->Release();
    }

    void renameStorage()
    {
        TZelvoStorage *storage = storages().GetAndLockStorage(fArchive);
        QVERIFY(storage);
        const QString renamed = fTree->path(QStringLiteral("b.ztst"));
        // The file is renamed on disk first. Rename() then tells the open storage its new path,
        // and the registry finds it there while the old path no longer leads to it.
        QVERIFY(QFile::rename(fArchive, renamed));
        storage->Rename(renamed);
        QCOMPARE(storage->Path(), renamed);
        QCOMPARE(storages().FindOpenStorage(renamed), storage);
        QCOMPARE(storages().GetAndLockStorage(renamed, false, false), storage);
        QVERIFY(!storages().GetAndLockStorage(fArchive, false, false));
        // Two releases, one for the opening call and one for the lookup by the new path.
        storage->EndLock();
        storage->EndLock();
    }

    void registryFreesItsStorages()
    {
        {
            TZelvoStorages registry;
            // A new registry starts without this class, so it is registered here before anything
            // can be opened.
            registry.RegisterStorageClass(ZelvoStorageClass<TTestStorage>());
            TZelvoStorage *storage = registry.GetAndLockStorage(fArchive);
            QVERIFY(storage);
            // No file c.ztst was written; its name alone makes the test class accept it. Both
            // locks are left unreleased on purpose, so the pointers must not be used after this
            // block.
            QVERIFY(registry.GetAndLockStorage(fTree->path(QStringLiteral("c.ztst"))));
            QCOMPARE(registry.StorageCount(), 2);
        }
        // Held or not, every storage goes with the registry.
        QCOMPARE(TestStorageControl().destroyed.load(), 2);
    }

private:
    // The folder of the password archive holding its one file.
    TZelvoFolderPtr lockedArchiveFolder()
    {
        // The host item is given up with release(), so from here on the folder is responsible for
        // it; the same holds for the file added below.
        TZelvoFolderPtr folder(GlobalFolders().CreateFolder(
            TTestHostFile::FromPath(fTree->path(QStringLiteral("locked.ztst"))).release(),
            true,
            false));
        if (folder) {
            TZelvoStorageLock storage(
                storages().GetAndLockStorage(folder->Folder()->ZelvoPath(), true, false));
            if (storage)
                folder->AddFile(storage->FindFile(QStringLiteral("s.txt")).release(), false);
        }
        return folder;
    }

    // Rebuilt by init() and dropped by cleanup(), so no test sees the registry set-up or the files
    // of the one before it.
    std::unique_ptr<TTestStorageSetup> fSetup;
    std::unique_ptr<TempTree> fTree;
    QString fArchive;
};

// Runs the tests under an application object without a GUI, so every question has to be answered
// by the scripted dialogs or the test progress.
QTEST_GUILESS_MAIN(tst_Storages)
#include "tst_storages.moc"
