// The main thread's event loop goes on while a copy of many small files runs on the operation
// thread: the copy, started from inside the running loop as a key press would start it, is held in
// the middle of its files, and only a call that the loop serves meanwhile lets it go on. A copy
// run on the main thread, or a start or a loop that waited for the copy, would never be let go.

#include "copytestsupport.h"
#include "tests/common/operationrequest.h"

#include "foundation/languages.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace copytest;

namespace {

constexpr int kFiles = 400;

// What the run saw, on the main thread unless said otherwise.
struct TCopyRun
{
    TStartOperationResult started = sorNotSupported;
    bool startReturned = false;
    int held = 0;                  // times the copy was held
    bool heldOnMainThread = false; // the copy was on the main thread when it came to the hold
    bool servedWhileHeld = false;  // the loop served the call posted from the hold
    bool startReturnedBeforeServed = false;
    std::atomic<bool> gateTimedOut{false}; // set on the copy's thread
    bool ended = false;

    // The hold: the copy waits here until the loop opens it.
    std::mutex lock;
    std::condition_variable changed;
    bool open = false; // guarded by lock
};

// Copies the items of source into destination through StartOperations with direct execution,
// started from a running event loop, until the process has gone. The copy is held at the opening
// of its middle file until a call it posts to the loop has been served.
void copyInRunningLoop(TZelvoFolderPtr source, TZelvoFolderPtr destination, TCopyRun &run)
{
    QEventLoop loop;
    auto opened = std::make_shared<std::atomic<int>>(0);
    SetFileCopyFaultHook([&run, &loop, opened](TFileCopyStep step, const QByteArray &, qint64) {
        if (step != TFileCopyStep::OpenSource || ++*opened != kFiles / 2)
            return 0;
        if (TMainThreadCallQueue::IsMainThread()) {
            run.heldOnMainThread = true;
            return 0;
        }
        QMetaObject::invokeMethod(
            &loop,
            [&run] {
                ++run.held;
                run.servedWhileHeld = true;
                run.startReturnedBeforeServed = run.startReturned;
                std::lock_guard guard(run.lock);
                run.open = true;
                run.changed.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock guard(run.lock);
        // A loop that never serves the call fails the test instead of hanging it.
        if (!run.changed.wait_for(guard, std::chrono::seconds(60), [&run] { return run.open; }))
            run.gateTimedOut = true;
        return 0;
    });
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (run.started == sorOK && GlobalOperationHandler()->ProcessCount() == 0) {
            run.ended = true;
            loop.quit();
        }
    });
    QTimer::singleShot(0, &loop, [&] {
        auto extra = std::make_unique<TZelvoOperationExtraOptions>();
        extra->SetExecuteDirect(true);
        extra->SetExcludeOperationOptions({ooAllowUndo});
        run.started = GlobalOperationHandler()->StartOperations(MakeRequest(
            otCopy, std::move(source), std::move(destination), nullptr, std::move(extra)));
        run.startReturned = true;
        if (run.started != sorOK)
            loop.quit();
    });
    // A copy that never ends fails the test instead of hanging it; it is stopped before its
    // folders go.
    QTimer::singleShot(240000, &loop, &QEventLoop::quit);
    watch.start();
    loop.exec();
    if (GlobalOperationHandler()->ProcessCount() > 0) {
        GlobalOperationHandler()->GetProcess(0)->SetState(psAborted);
        WaitInMainThread([] { return GlobalOperationHandler()->ProcessCount() == 0; }, 60000);
    }
    SetFileCopyFaultHook({});
}

} // namespace

class TestResponsiveness : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        initModules(fSettings);
        // The copy shows texts: a first one proves the language files are found.
        TempTree tree;
        tree.file("src/first.txt", "first");
        tree.folder("dst");
        QCOMPARE(runOperation(otCopy, tree.path("src"), tree.path("dst")).start, sorOK);
        QVERIFY(tree.exists("dst/first.txt"));
        QCOMPARE(GetLangRawText(40083), QStringLiteral("Copy"));
    }
    void cleanupTestCase() { finalizeModules(); }

    void eventLoopGoesOnDuringCopy()
    {
        TempTree tree;
        const QByteArray many = Platform::PathBytes(tree.path("src/many"));
        for (int i = 0; i < kFiles; ++i)
            writeFile(many + "/f" + QByteArray::number(i) + ".txt",
                      QByteArray(512 + i % 4096, char('a' + i % 26)));
        tree.folder("dst");
        TZelvoFolderPtr source = sourceFolderOf(tree.path("src"), {QStringLiteral("many")});
        TZelvoFolderPtr destination(DiskFolderFromPath(tree.path("dst")));
        QVERIFY(source && destination);

        TCopyRun run;
        copyInRunningLoop(std::move(source), std::move(destination), run);
        QCOMPARE(run.started, sorOK);
        QVERIFY(!run.heldOnMainThread);
        QVERIFY(!run.gateTimedOut.load());
        QCOMPARE(run.held, 1);
        QVERIFY(run.servedWhileHeld);
        QVERIFY(run.startReturnedBeforeServed);
        QVERIFY2(run.ended, "the copy did not end");
        QCOMPARE(treeState(tree.path("dst")), treeState(tree.path("src")));
    }

private:
    QTemporaryDir fSettings;
};

QTEST_GUILESS_MAIN(TestResponsiveness)
#include "tst_responsiveness.moc"
