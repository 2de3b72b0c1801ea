// The main thread's event loop keeps its pace while a copy of many small files runs on the
// operation thread beside a busy loop on every processor: the copy, started from inside the
// running loop as a key press would start it, must not hold the loop up.

#include "copytestsupport.h"

#include "foundation/languages.h"
#include "tests/common/busyload.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

using namespace copytest;

namespace {

constexpr int kFiles = 4000;
constexpr int kTickMs = 10;
// The worst lateness allowed for one tick: a second, and at most half the copy's time. Beside the
// busy processes on a shared machine ticks came up to about 220 ms late, with or without a copy
// running; the copy took 2 to 30 s. A copy on the main thread holds the loop up for all of its
// time (measured: a tick as late as the whole copy, 1.6 to 10 s), so with half the copy as the
// bound it could not pass on any machine, however fast.
constexpr qint64 kWorstLatenessMs = 1000;

struct TCopyMeasure
{
    TStartOperationResult started = sorNotSupported;
    int busyProcesses = 0;
    qint64 copyTime = -1; // -1: the copy did not end
    qint64 worstLateness = 0;
};

// Copies the items of source into destination through StartOperations with direct execution,
// started from a running event loop whose 10 ms timer notes how late it comes, until the process
// has gone; the busy processes run meanwhile.
TCopyMeasure copyInRunningLoop(TZelvoFolderPtr source, TZelvoFolderPtr destination)
{
    TCopyMeasure measure;
    const TBusyLoad load;
    measure.busyProcesses = load.count();
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 copyStarted = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(kTickMs);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.elapsed();
        measure.worstLateness = std::max(measure.worstLateness, now - lastTick - kTickMs);
        lastTick = now;
        if (measure.started == sorOK && GlobalOperationHandler()->ProcessCount() == 0) {
            measure.copyTime = now - copyStarted;
            loop.quit();
        }
    });
    QTimer::singleShot(0, &loop, [&] {
        auto *extra = new TZelvoOperationExtraOptions;
        extra->SetTransferOwner(true);
        extra->SetExecuteDirect(true);
        extra->SetExcludeOperationOptions({ooAllowUndo});
        copyStarted = clock.elapsed();
        measure.started = GlobalOperationHandler()->StartOperations(
            otCopy, source.release(), destination.release(), QString(), nullptr, true, true, extra);
        if (measure.started != sorOK)
            loop.quit();
    });
    // A copy that never ends fails the test instead of hanging it; it is stopped before its
    // folders go.
    QTimer::singleShot(240000, &loop, &QEventLoop::quit);
    clock.start();
    tick.start();
    loop.exec();
    if (GlobalOperationHandler()->ProcessCount() > 0) {
        GlobalOperationHandler()->GetProcess(0)->SetState(psAborted);
        WaitInMainThread([] { return GlobalOperationHandler()->ProcessCount() == 0; }, 60000);
    }
    return measure;
}

} // namespace

class TestResponsiveness : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        initModules(fSettings);
        // A running program has its language and its icon names loaded: a first copy pays for
        // them here, outside the measure. Without the language files every text would cost a
        // failed load on the main thread.
        TempTree tree;
        tree.file("src/first.txt", "first");
        tree.folder("dst");
        QCOMPARE(runOperation(otCopy, tree.path("src"), tree.path("dst")).start, sorOK);
        QVERIFY(tree.exists("dst/first.txt"));
        QCOMPARE(GetLangRawText(40083), QStringLiteral("Copy"));
    }
    void cleanupTestCase() { finalizeModules(); }

    void eventLoopKeepsPaceDuringCopy()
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

        const TCopyMeasure measure = copyInRunningLoop(std::move(source), std::move(destination));
        QVERIFY(measure.busyProcesses > 0);
        QCOMPARE(measure.started, sorOK);
        QVERIFY2(measure.copyTime >= 0, "the copy did not end");
        QCOMPARE(treeState(tree.path("dst")), treeState(tree.path("src")));
        qInfo("copy of %d files beside %d busy processes: %lld ms; worst lateness of a %d ms tick: "
              "%lld ms",
              kFiles,
              measure.busyProcesses,
              qlonglong(measure.copyTime),
              kTickMs,
              qlonglong(measure.worstLateness));
        const qint64 bound = std::min(kWorstLatenessMs, measure.copyTime / 2);
        QVERIFY2(measure.worstLateness <= bound,
                 qPrintable(QStringLiteral("the loop stood still for %1 ms, more than %2 ms")
                                .arg(measure.worstLateness)
                                .arg(bound)));
    }

private:
    QTemporaryDir fSettings;
};

QTEST_GUILESS_MAIN(TestResponsiveness)
#include "tst_responsiveness.moc"
