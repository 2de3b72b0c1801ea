// The file model in front of a volume that never answers (a FUSE volume whose server stays
// silent, as a dead network server does): the free space of a folder on it is unknown, and
// opening an item on it fails, each answered while the volume is still silent; the main thread
// never hangs in a look at that volume. Only a watchdog lets the volume go, after half a minute:
// a call that does hang then ends (with ENOTCONN) and fails its check instead of a stuck test.
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/tpathexiststhread.h"
#include "foundation/tzelvodrives.h"
#include "tests/common/temptree.h"
#include "tests/platform/silentvolume.h"

#include <QFile>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A safety net only: a call that waits for the volume is caught by the watchdog's mark.
constexpr int kWatchdogMs = 30000;

} // namespace

class tst_SilentVolume : public QObject
{
    Q_OBJECT

private:
    TempTree fTree;
    std::unique_ptr<SilentVolume> fVolume;
    int fVolumes = 0;
    std::thread fWatchdog;
    std::mutex fLock;
    std::condition_variable fStop;
    bool fStopped = false; // guarded by fLock
    bool fLetGo = false;   // guarded by fLock: the watchdog let the volume go
    bool fInitialized = false;

    // This test's volume, and a local link to the folder "docs" on it.
    QString volume() const { return fTree.path(QStringLiteral("silent%1").arg(fVolumes)); }
    QString link() const { return fTree.path(QStringLiteral("link%1").arg(fVolumes)); }

    // Whether the volume is still silent: nothing let it go yet.
    bool stillSilent()
    {
        std::lock_guard lock(fLock);
        return !fLetGo;
    }

    // The path a row names: "volume/..." on the volume, "link/..." through the local link.
    QString rowPath(const QString &row) const
    {
        const qsizetype slash = row.indexOf(u'/');
        const QString head = slash < 0 ? row : row.left(slash);
        const QString rest = slash < 0 ? QString() : row.mid(slash);
        return (head == u"link" ? link() : volume()) + rest;
    }

private Q_SLOTS:
    void initTestCase()
    {
        ScratchVolume::PrepareNamespace();
        QVERIFY(fTree.isValid());
        InitializeDiskFiles();
        fInitialized = true;
    }

    void cleanupTestCase()
    {
        if (fInitialized)
            FinalizeDiskFiles();
    }

    // A fresh volume for every test and row, so each meets one that has never answered.
    void init()
    {
        ++fVolumes;
        fVolume = std::make_unique<SilentVolume>();
        QString why;
        if (!fVolume->mount(volume(), why))
            QSKIP(qPrintable(why));
        QVERIFY(QFile::link(volume() + QStringLiteral("/docs"), link()));
        // The drive list reads the mount table at most every 250 ms: a refresh that is not
        // refused comes after the mount and sees the new volume.
        bool refreshed = false;
        QTRY_VERIFY_WITH_TIMEOUT(refreshed || (refreshed = DriveList().Refresh()), 60000);
        fStopped = false;
        fLetGo = false;
        fWatchdog = std::thread([this, volume = fVolume.get()] {
            std::unique_lock lock(fLock);
            if (!fStop.wait_for(
                    lock, std::chrono::milliseconds(kWatchdogMs), [this] { return fStopped; })) {
                fLetGo = true;
                volume->Release();
            }
        });
    }

    void cleanup()
    {
        {
            std::lock_guard lock(fLock);
            fStopped = true;
            fStop.notify_all();
        }
        if (fWatchdog.joinable())
            fWatchdog.join();
        // The probe threads still waiting on the volume end with it.
        fVolume.reset();
        QTRY_COMPARE(TPathExistsThread::LiveCount(), 0);
    }

    void freeSpaceIsUnknownWhileTheVolumeIsSilent_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("folder on the volume") << "volume/docs";
        QTest::newRow("the volume's root") << "volume";
        QTest::newRow("local link into the volume") << "link";
    }

    void freeSpaceIsUnknownWhileTheVolumeIsSilent()
    {
        QFETCH(QString, folder);
        const TZelvoFolderPtr zelvoFolder(GlobalFolders().CreateFolder(
            DiskFileFromPathUnchecked(rowPath(folder), true).release(), true, false));
        QVERIFY(zelvoFolder);
        qint64 totalFree = -1;
        qint64 totalSize = -1;
        const bool known = zelvoFolder->GetFreeSpace(totalFree, totalSize);
        QVERIFY(stillSilent());
        QVERIFY(!known);
        QCOMPARE(totalFree, qint64(-1));
        QCOMPARE(totalSize, qint64(-1));
    }

    void openingAnItemFailsWhileTheVolumeIsSilent_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("file on the volume") << "volume/docs/report.txt";
        QTest::newRow("through a local link") << "link/report.txt";
    }

    void openingAnItemFailsWhileTheVolumeIsSilent()
    {
        QFETCH(QString, path);
        const std::unique_ptr<TZelvoDiskFile> item
            = DiskFileFromPathUnchecked(rowPath(path), false);
        const bool opened = item->Execute(nullptr, nullptr, otCopy);
        QVERIFY(stillSilent());
        QVERIFY(!opened);
    }
};

QTEST_GUILESS_MAIN(tst_SilentVolume)
#include "tst_silentvolume.moc"
