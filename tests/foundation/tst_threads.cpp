// The thread base, the worker registry and the synchronous call into the main thread.
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/tmirelthread.h"
#include "foundation/tmirelworkerthread.h"
#include "foundation/tmirelworkerthreads.h"

#include "tests/common/testgate.h"

#include <QFile>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

class TTestThread : public TMirelThread
{
public:
    TTestThread(std::function<void(TTestThread *)> body,
                std::atomic<bool> *destroyed,
                const QString &name = QStringLiteral("test"))
        : TMirelThread(name)
        , fBody(std::move(body))
        , fDestroyed(destroyed)
    {}

    bool CallSynchronize(const std::function<void()> &call) { return Synchronize(call); }

    // Runs on the asking thread when the thread is asked to terminate, after the flag is set.
    std::function<void()> onTerminateRequest;
    void Terminate() override
    {
        TMirelThread::Terminate();
        if (onTerminateRequest)
            onTerminateRequest();
    }

protected:
    ~TTestThread() override
    {
        if (fDestroyed)
            fDestroyed->store(true);
    }
    void Execute() override { fBody(this); }

private:
    std::function<void(TTestThread *)> fBody;
    std::atomic<bool> *fDestroyed;
};

class TTestJob : public TMirelWorkerThread
{
public:
    TTestJob(void *owner, std::atomic<bool> *destroyed, std::function<void(TTestJob *)> body)
        : TMirelWorkerThread(owner)
        , fBody(std::move(body))
        , fDestroyed(destroyed)
    {}

    void CallSubWorkDone(const std::any &data) { SubWorkDone(data); }
    bool CallSyncMethod(const std::function<void()> &method) { return SyncMethod(method); }

protected:
    ~TTestJob() override { fDestroyed->store(true); }
    void Execute() override { fBody(this); }

private:
    std::function<void(TTestJob *)> fBody;
    std::atomic<bool> *fDestroyed;
};

// Tags an event with where it ran, so that a wrong thread shows in the comparison.
QString onMain(const QString &event)
{
    return TMirelWorkerThreads::MainThread() ? event
                                             : event + QStringLiteral(" (off the main thread)");
}

} // namespace

class tst_Threads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        TMirelThread::SetExceptionHandler({});
        QCOMPARE(WorkerThreads().ThreadCount(), 0);
    }

    // The owner goes while the job runs: the job is told to terminate and nothing of it reaches
    // the owner, neither when the owner is simply gone nor when a new owner registers at the same
    // address before the job reports.
    void workerOwnerUnregisteredMidJob_data()
    {
        QTest::addColumn<bool>("addressReused");
        QTest::newRow("owner gone") << false;
        QTest::newRow("address reused") << true;
    }
    void workerOwnerUnregisteredMidJob()
    {
        QFETCH(bool, addressReused);
        auto owner = std::make_unique<int>(0);
        void *const address = owner.get();
        QStringList events;
        TGate started;
        TGate proceed;
        std::atomic<bool> sawTerminate{false};
        std::atomic<bool> syncRan{true};
        std::atomic<bool> destroyed{false};

        WorkerThreads().RegisterThreadOwner(address);
        auto *job = new TTestJob(address, &destroyed, [&](TTestJob *self) {
            started.Open();
            proceed.Wait();
            sawTerminate = self->Terminated();
            self->CallSubWorkDone(std::any(42));
            syncRan = self->CallSyncMethod([&] { events << QStringLiteral("sync"); });
        });
        job->OnWorkDone = [&](TMirelWorkerThread *) {
            events << QStringLiteral("done");
        };
        job->OnSubWorkDone = [&](TMirelWorkerThread *, const std::any &) {
            events << QStringLiteral("sub");
        };
        job->OnTerminate = [&](TMirelThread *) {
            events << QStringLiteral("terminate");
        };
        WorkerThreads().Execute(job);
        started.Wait();

        WorkerThreads().UnregisterThreadOwner(address);
        owner.reset();
        if (addressReused)
            WorkerThreads().RegisterThreadOwner(address);
        proceed.Open();
        QTRY_VERIFY(destroyed);

        QVERIFY(sawTerminate);
        QVERIFY(!syncRan);
        // OnTerminate is the thread's own event, not the owner's.
        QCOMPARE(events, QStringList{QStringLiteral("terminate")});
        if (addressReused) {
            QVERIFY(WorkerThreads().OwnerExists(address));
            WorkerThreads().UnregisterThreadOwner(address);
        }
        QVERIFY(!WorkerThreads().OwnerExists(address));
    }

    // Work done, then OnTerminate, then the exception report, all on the main thread; a job
    // terminated before it started skips its work but still ends normally.
    void workerEndEventOrder_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::addColumn<bool>("terminateFirst");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("returns") << false << false
                                 << QStringList{"sub 7", "sync", "done", "terminate"};
        QTest::newRow("throws") << true << false
                                << QStringList{
                                       "sub 7", "sync", "done", "terminate", "report: boom"};
        QTest::newRow("terminated before start")
            << false << true << QStringList{"done", "terminate"};
    }
    void workerEndEventOrder()
    {
        QFETCH(bool, throws);
        QFETCH(bool, terminateFirst);
        QFETCH(QStringList, expected);
        int owner = 0;
        QStringList events;
        std::atomic<bool> destroyed{false};
        TMirelThread::SetExceptionHandler([&](TMirelThread *thread, std::exception_ptr error) {
            QCOMPARE(thread->ThreadName(), QString());
            events << onMain(QStringLiteral("report: ") + TMirelThread::ExceptionText(error));
        });

        WorkerThreads().RegisterThreadOwner(&owner);
        auto *job = new TTestJob(&owner, &destroyed, [&](TTestJob *self) {
            self->CallSubWorkDone(std::any(7));
            self->CallSyncMethod([&] { events << onMain(QStringLiteral("sync")); });
            if (throws)
                throw std::runtime_error("boom");
        });
        job->OnWorkDone = [&](TMirelWorkerThread *sender) {
            QCOMPARE(sender, static_cast<TMirelWorkerThread *>(job));
            events << onMain(QStringLiteral("done"));
        };
        job->OnSubWorkDone = [&](TMirelWorkerThread *, const std::any &data) {
            events << onMain(QStringLiteral("sub %1").arg(std::any_cast<int>(data)));
        };
        job->OnTerminate = [&](TMirelThread *) {
            events << onMain(QStringLiteral("terminate"));
        };
        if (terminateFirst)
            job->Terminate();
        WorkerThreads().Execute(job);
        QTRY_VERIFY(destroyed);
        WorkerThreads().UnregisterThreadOwner(&owner);
        QCOMPARE(events, expected);
    }

    void workerStartRules()
    {
        int owner = 0;
        std::atomic<bool> destroyed{false};
        std::atomic<bool> ran{false};
        auto *job = new TTestJob(&owner, &destroyed, [&](TTestJob *) { ran = true; });
        try {
            WorkerThreads().Execute(job);
            QFAIL("a job of an unregistered owner started");
        } catch (const EMirelThreadError &e) {
            QCOMPARE(e.message(), QStringLiteral("Owner not registered"));
        }
        QCOMPARE(WorkerThreads().ThreadCount(), 0);
        QVERIFY(!job->Started());

        WorkerThreads().RegisterThreadOwner(&owner);
        try {
            job->Start();
            QFAIL("a job started around the registry");
        } catch (const EMirelThreadError &e) {
            QCOMPARE(e.message(), QStringLiteral("Use WorkerThreads object instead"));
        }
        QVERIFY(!job->Started());
        // Refused jobs stay the caller's.
        job->Release();
        QVERIFY(destroyed);
        QVERIFY(!ran);
        WorkerThreads().UnregisterThreadOwner(&owner);
    }

    // Registered twice, unregistered once: the owner stays, its running jobs are still asked to
    // terminate and lose their work-done event, but other events still reach it.
    void workerOwnerRegisteredTwice()
    {
        int owner = 0;
        QStringList events;
        TGate started;
        TGate proceed;
        std::atomic<bool> sawTerminate{false};
        std::atomic<bool> destroyed{false};
        WorkerThreads().RegisterThreadOwner(&owner);
        WorkerThreads().RegisterThreadOwner(&owner);
        auto *job = new TTestJob(&owner, &destroyed, [&](TTestJob *self) {
            started.Open();
            proceed.Wait();
            sawTerminate = self->Terminated();
            self->CallSubWorkDone(std::any());
        });
        job->OnWorkDone = [&](TMirelWorkerThread *) {
            events << QStringLiteral("done");
        };
        job->OnSubWorkDone = [&](TMirelWorkerThread *, const std::any &) {
            events << QStringLiteral("sub");
        };
        WorkerThreads().Execute(job);
        started.Wait();
        WorkerThreads().UnregisterThreadOwner(&owner);
        QVERIFY(WorkerThreads().OwnerExists(&owner));
        proceed.Open();
        QTRY_VERIFY(destroyed);
        QVERIFY(sawTerminate);
        QCOMPARE(events, QStringList{QStringLiteral("sub")});
        WorkerThreads().UnregisterThreadOwner(&owner);
        QVERIFY(!WorkerThreads().OwnerExists(&owner));
    }

    // The main thread blocks in WaitOrKill (no event loop) while the thread makes synchronous
    // calls and raises OnTerminate: the wait serves them. A blocking queued connection would
    // deadlock here.
    void waitOrKillServesSynchronousCalls()
    {
        int calls = 0;
        bool allOnMain = true;
        bool terminated = false;
        std::atomic<bool> destroyed{false};
        auto *thread = new TTestThread(
            [&](TTestThread *self) {
                for (int i = 0; i < 5; ++i)
                    self->CallSynchronize([&] {
                        ++calls;
                        allOnMain = allOnMain && TMirelWorkerThreads::MainThread();
                    });
            },
            &destroyed);
        thread->OnTerminate = [&](TMirelThread *) {
            terminated = true;
        };
        thread->Start();
        QVERIFY(thread->WaitOrKill(20000, false));
        QCOMPARE(calls, 5);
        QVERIFY(allOnMain);
        QVERIFY(terminated);
        QVERIFY(thread->Finished());
        thread->Release();
        QVERIFY(destroyed);
    }

    // Off the main thread WaitOrKill waits without limit; the thread's OnTerminate is served by
    // the main thread's event loop meanwhile.
    void waitOrKillOffMainThreadWaitsUnbounded()
    {
        TGate proceed;
        std::atomic<bool> destroyed{false};
        std::atomic<bool> waited{false};
        std::atomic<bool> waitResult{false};
        bool terminated = false;
        auto *thread = new TTestThread([&](TTestThread *) { proceed.Wait(); }, &destroyed);
        thread->OnTerminate = [&](TMirelThread *) {
            terminated = TMirelWorkerThreads::MainThread();
        };
        thread->Start();
        std::thread waiter([&] {
            waitResult = thread->WaitOrKill(1, true);
            waited = true;
        });
        QTest::qWait(100);
        QVERIFY(!waited);
        proceed.Open();
        QTRY_VERIFY(waited);
        waiter.join();
        QVERIFY(waitResult);
        QVERIFY(terminated);
        QVERIFY(!thread->Terminated());
        thread->Release();
        QVERIFY(destroyed);
    }

    // A thread that does not end in time: without kill the wait just fails; with kill the thread
    // is told to terminate and given a grace in which the main thread still serves its calls,
    // then abandoned and, once released, frees itself silently when it ends.
    void waitOrKillTimeout_data()
    {
        QTest::addColumn<bool>("kill");
        QTest::newRow("wait only") << false;
        QTest::newRow("kill") << true;
    }
    void waitOrKillTimeout()
    {
        QFETCH(bool, kill);
        TGate asked;
        TGate proceed;
        std::atomic<bool> destroyed{false};
        std::atomic<bool> graceResult{false};
        std::atomic<bool> syncResult{false};
        bool graceRan = false;
        bool syncRan = false;
        bool terminated = false;
        auto *thread = new TTestThread(
            [&](TTestThread *self) {
                if (kill) {
                    asked.Wait();
                    graceResult = self->CallSynchronize([&] { graceRan = true; });
                }
                proceed.Wait(); // deaf to Terminate, like a thread stuck in a system call
                syncResult = self->CallSynchronize([&] { syncRan = true; });
            },
            &destroyed);
        thread->OnTerminate = [&](TMirelThread *) {
            terminated = true;
        };
        // The request lets the thread make a call and returns once that call is queued: only a
        // main thread that goes on serving after the request runs it before giving up. No
        // events are processed here, or the event loop would serve the call instead.
        thread->onTerminateRequest = [&] {
            asked.Open();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (MainThreadCalls().PendingCount() == 0
                   && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        thread->Start();

        QVERIFY(!thread->WaitOrKill(50, kill));
        QCOMPARE(thread->Terminated(), kill);
        if (kill) {
            QVERIFY(graceRan);
            QVERIFY(graceResult);
            thread->Release();
            QVERIFY(!destroyed);
            proceed.Open();
            QTRY_VERIFY(destroyed);
            QVERIFY(!syncResult);
            QVERIFY(!syncRan);
            QVERIFY(!terminated);
        } else {
            proceed.Open();
            QVERIFY(thread->WaitOrKill(20000, false));
            QVERIFY(syncResult);
            QVERIFY(syncRan);
            QVERIFY(terminated);
            thread->Release();
            QVERIFY(destroyed);
        }
    }

    // An exception that ends Execute reaches the handler on the main thread, or the log.
    void exceptionReachesReport_data()
    {
        QTest::addColumn<bool>("handler");
        QTest::newRow("handler") << true;
        QTest::newRow("default log") << false;
    }
    void exceptionReachesReport()
    {
        QFETCH(bool, handler);
        std::atomic<bool> destroyed{false};
        std::atomic<bool> knewItself{false};
        QStringList reports;
        if (handler) {
            TMirelThread::SetExceptionHandler([&](TMirelThread *thread, std::exception_ptr error) {
                reports << onMain(thread->ThreadName() + QStringLiteral(": ")
                                  + TMirelThread::ExceptionText(error));
            });
        } else {
            QTest::ignoreMessage(QtCriticalMsg, "Thread \"crasher\" ended with an exception: boom");
        }
        auto *thread = new TTestThread(
            [&](TTestThread *self) {
                knewItself = TMirelThread::CurrentThread() == self;
                throw std::runtime_error("boom");
            },
            &destroyed,
            QStringLiteral("crasher"));
        thread->SetFreeOnTerminate(true);
        thread->Start();
        QTRY_VERIFY(destroyed);
        QVERIFY(knewItself);
        QVERIFY(!TMirelThread::CurrentThread());
        QCOMPARE(reports, handler ? QStringList{QStringLiteral("crasher: boom")} : QStringList());
    }

    // A started thread shows its name to the system: cut to the 15 bytes Linux keeps, never in the
    // middle of a character.
    void osThreadName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("short") << QStringLiteral("PathExists") << QByteArray("PathExists");
        QTest::newRow("cut") << QStringLiteral("Folder listing of /home")
                             << QByteArray("Folder listing ");
        QTest::newRow("cut before a character")
            << QStringLiteral("Ordnergrößen€") << QStringLiteral("Ordnergrößen").toUtf8();
    }
    void osThreadName()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, shown);
        TGate proceed;
        std::atomic<pid_t> tid{0};
        std::atomic<bool> destroyed{false};
        auto *thread = new TTestThread(
            [&](TTestThread *) {
                tid = gettid();
                proceed.Wait();
            },
            &destroyed,
            name);
        thread->Start();
        QTRY_VERIFY(proceed.Reached());
        const auto comm = [](const QString &taskDir) {
            QFile file(taskDir + QStringLiteral("/comm"));
            QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            if (text.endsWith('\n'))
                text.chop(1); // the name itself may end in a space
            return text;
        };
        // Read while the thread waits; compared once it has ended, so that a failure leaves no
        // thread behind.
        const QByteArray threadName = comm(QStringLiteral("/proc/self/task/%1").arg(tid.load()));
        const QByteArray mainName = comm(QStringLiteral("/proc/self/task/%1").arg(getpid()));
        proceed.Open();
        QVERIFY(thread->WaitOrKill(20000, false));
        thread->Release();
        QVERIFY(destroyed);
        QCOMPARE(threadName, shown);
        QVERIFY(mainName != shown); // the main thread keeps its own name
    }

    // The queue on its own: inline on the main thread, served by the event loop, exceptions carried
    // back to the caller.
    void callQueueRuns()
    {
        bool inlineRan = false;
        QVERIFY(RunInMainThread([&] { inlineRan = true; }));
        QVERIFY(inlineRan);

        bool ranOnMain = false;
        std::atomic<bool> workerDone{false};
        std::atomic<bool> result{false};
        QString error;
        std::thread worker([&] {
            result = RunInMainThread([&] { ranOnMain = TMirelWorkerThreads::MainThread(); });
            try {
                RunInMainThread([] { throw std::runtime_error("refused by main"); });
            } catch (const std::runtime_error &e) {
                error = QString::fromUtf8(e.what());
            }
            workerDone = true;
        });
        QTRY_VERIFY(workerDone); // only the event loop serves the calls here
        worker.join();
        QVERIFY(result);
        QVERIFY(ranOnMain);
        QCOMPARE(error, QStringLiteral("refused by main"));
    }

    // Shutting down cancels a waiting call and refuses later ones, on any thread.
    void callQueueShutdown()
    {
        TMainThreadCallQueue queue;
        std::atomic<int> ran{0};
        std::atomic<int> results{-1};
        std::thread worker([&] { results = queue.Run([&] { ++ran; }) ? 1 : 0; });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (queue.PendingCount() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QCOMPARE(queue.PendingCount(), 1);
        queue.Shutdown();
        worker.join();
        QCOMPARE(results.load(), 0);
        QVERIFY(queue.IsShutDown());
        QCOMPARE(queue.PendingCount(), 0);

        std::thread late([&] { results = queue.Run([&] { ++ran; }) ? 1 : 0; });
        late.join();
        QCOMPARE(results.load(), 0);
        QVERIFY(!queue.Run([&] { ++ran; }));
        QCOMPARE(queue.ProcessPending(), 0);
        QTest::qWait(10);
        QCOMPARE(ran.load(), 0);
    }

    // WaitFor gives up at its bound when nothing comes, and returns once what it waits for is
    // signalled meanwhile, within a bound or without one.
    void callQueueWaitFor_data()
    {
        QTest::addColumn<int>("bound");
        QTest::newRow("bounded") << 60000;
        QTest::newRow("no bound") << -1;
    }
    void callQueueWaitFor()
    {
        QFETCH(int, bound);
        std::atomic<bool> flag{false};
        QVERIFY(!WaitInMainThread([&] { return flag.load(); }, 30));

        // The setter signals only after the waiting main thread has served its call.
        std::thread setter([&] {
            RunInMainThread([] {});
            flag = true;
            MainThreadCalls().Wake();
        });
        QVERIFY(WaitInMainThread([&] { return flag.load(); }, bound));
        setter.join();
    }
};

QTEST_GUILESS_MAIN(tst_Threads)
#include "tst_threads.moc"
