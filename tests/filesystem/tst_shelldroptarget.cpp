// A drop on a program item: the program's head is read, and the program started with the dropped
// files, on a thread of its own. On a volume that never answers (a FUSE volume whose server stays
// silent, as a dead network server does) the drop returns and the main thread's loop goes on while
// the volume is still silent; nothing starts once the volume has gone. Only a watchdog lets the
// volume go, after half a minute: a drop that does wait then ends (with ENOTCONN) and fails its
// check instead of a stuck test.
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvoshelldroptarget.h"
#include "filesystem/zelvodropeffects.h"
#include "tests/common/temptree.h"
#include "tests/platform/silentvolume.h"

#include <QFile>
#include <QMimeData>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A safety net only: a drop that waits for the volume is caught by the watchdog's mark.
constexpr int kWatchdogMs = 30000;

std::unique_ptr<QMimeData> uriListOf(const QString &path)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl::fromLocalFile(path)});
    return data;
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
        bool stopped = false; // guarded by lock
        bool letGo = false;   // guarded by lock: the watchdog let the volume go
        std::thread watchdog([&] {
            std::unique_lock guard(lock);
            if (!stop.wait_for(
                    guard, std::chrono::milliseconds(kWatchdogMs), [&] { return stopped; })) {
                letGo = true;
                volume.Release();
            }
        });
        const auto stillSilent = [&] {
            std::lock_guard guard(lock);
            return !letGo;
        };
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
        int effect = -1;
        QCOMPARE(target.Drop(data.get(), ZelvoKeyLeftButton, QPoint(), effect), 0);
        QVERIFY(stillSilent());
        QCOMPARE(effect, int(ZelvoDropEffectCopy));
        // The main thread's loop goes on: a call queued after the drop (after anything the drop
        // queued) and a timer both run while the look at the program still waits.
        bool queuedRan = false;
        bool timerRan = false;
        QMetaObject::invokeMethod(
            this, [&] { queuedRan = true; }, Qt::QueuedConnection);
        QTimer::singleShot(1, this, [&] { timerRan = true; });
        QTRY_VERIFY_WITH_TIMEOUT(queuedRan && timerRan, 60000);
        QVERIFY(stillSilent());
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
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), 60000);
        QCOMPARE(tree.read(QStringLiteral("run.log")),
                 (tree.path(QStringLiteral("bin")) + u'\n' + dropped + u'\n').toUtf8());
        QTRY_COMPARE(TZelvoShellDropTarget::PendingProgramStarts(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_ShellDropTarget)
#include "tst_shelldroptarget.moc"
