// A drop on a program item: the program's head is read, and the program started with the dropped
// files, on a thread of its own. On a volume that never answers (a FUSE volume whose server stays
// silent, as a dead network server does) the drop returns at once and the main thread's loop keeps
// its pace; nothing starts once the volume has gone. A watchdog lets the volume go after a few
// seconds, so a drop that does wait ends (with ENOTCONN) and shows as a wait far beyond the bound
// instead of a stuck test.
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvoshelldroptarget.h"
#include "filesystem/zelvodropeffects.h"
#include "tests/common/temptree.h"
#include "tests/platform/silentvolume.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMimeData>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Far above a drop that only hands its work on, far below the watchdog.
constexpr qint64 kBoundMs = 1000;
constexpr int kWatchdogMs = 6000;
constexpr int kTickMs = 10;

std::unique_ptr<QMimeData> uriListOf(const QString &path)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl::fromLocalFile(path)});
    return data;
}

// How a drop went, as the main thread's running loop saw it.
struct TDropMeasure
{
    int effect = -1;
    qint64 dropTime = -1;      // ms inside Drop
    qint64 worstLateness = -1; // ms a 10 ms tick came late, from the drop to 300 ms after it
};

// Drops data on target from inside a running event loop with a 10 ms timer.
TDropMeasure dropInRunningLoop(TZelvoShellDropTarget &target, const QMimeData &data)
{
    TDropMeasure measure;
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(kTickMs);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.elapsed();
        measure.worstLateness = std::max(measure.worstLateness, now - lastTick - kTickMs);
        lastTick = now;
    });
    QTimer::singleShot(0, &loop, [&] {
        QElapsedTimer inside;
        inside.start();
        target.Drop(&data, ZelvoKeyLeftButton, QPoint(), measure.effect);
        measure.dropTime = inside.elapsed();
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
    });
    clock.start();
    tick.start();
    loop.exec();
    return measure;
}

} // namespace

class tst_ShellDropTarget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A mount namespace of its own needs a process of one thread: first thing.
        ScratchVolume::PrepareNamespace();
        InitializeFileModel();
        InitializeDiskFiles();
    }
    void cleanupTestCase()
    {
        FinalizeDiskFiles();
        FinalizeFileModel();
    }

    void programOnAVolumeThatNeverAnswers()
    {
        TempTree tree;
        SilentVolume volume;
        QString why;
        if (!volume.mount(tree.path(QStringLiteral("silent")), why))
            QSKIP(qPrintable(why));
        std::mutex lock;
        std::condition_variable stop;
        bool stopped = false;
        std::thread watchdog([&] {
            std::unique_lock guard(lock);
            if (!stop.wait_for(
                    guard, std::chrono::milliseconds(kWatchdogMs), [&] { return stopped; }))
                volume.Release();
        });
        const auto endWatchdog = qScopeGuard([&] {
            {
                std::lock_guard guard(lock);
                stopped = true;
            }
            stop.notify_all();
            watchdog.join();
        });

        // Made from the path alone: a look would wait as well.
        const QString program = tree.path(QStringLiteral("silent/tool"));
        TZelvoShellDropTarget target(DiskFileFromPathUnchecked(program, false));
        const std::unique_ptr<QMimeData> data
            = uriListOf(tree.file(QStringLiteral("doc.txt"), "doc"));
        const TDropMeasure measure = dropInRunningLoop(target, *data);
        QVERIFY2(measure.dropTime < kBoundMs, qPrintable(QString::number(measure.dropTime)));
        QVERIFY2(measure.worstLateness < kBoundMs,
                 qPrintable(QString::number(measure.worstLateness)));
        QCOMPARE(measure.effect, int(ZelvoDropEffectCopy));
        // The look at the program still waits, on its own thread.
        QCOMPARE(TZelvoShellDropTarget::PendingProgramStarts(), 1);

        // The volume goes: the look fails, and nothing is started.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("Not started, no program: ") + program));
        volume.Release();
        QTRY_COMPARE(TZelvoShellDropTarget::PendingProgramStarts(), 0);
    }

    // On a volume that answers, the program starts with the dropped files, in its own folder.
    void programStartsWithTheDroppedFiles()
    {
        TempTree tree;
        const QString log = tree.path(QStringLiteral("run.log"));
        const QString program = tree.path(QStringLiteral("bin/record.sh"));
        tree.file(QStringLiteral("bin/record.sh"),
                  "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > \"" + log.toUtf8()
                      + ".tmp\" && mv \"" + log.toUtf8() + ".tmp\" \"" + log.toUtf8() + "\"\n");
        QVERIFY(
            QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner));
        const QString dropped = tree.file(QStringLiteral("a b.txt"), "a");
        TZelvoShellDropTarget target(DiskFileFromPath(program));
        const std::unique_ptr<QMimeData> data = uriListOf(dropped);
        int effect = -1;
        QCOMPARE(target.Drop(data.get(), ZelvoKeyLeftButton, QPoint(), effect), 0);
        QCOMPARE(effect, int(ZelvoDropEffectCopy));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), 10000);
        QCOMPARE(tree.read(QStringLiteral("run.log")),
                 (tree.path(QStringLiteral("bin")) + u'\n' + dropped + u'\n').toUtf8());
        QTRY_COMPARE(TZelvoShellDropTarget::PendingProgramStarts(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_ShellDropTarget)
#include "tst_shelldroptarget.moc"
