// The bounded path probe: direct tests, mount points, network volumes on a thread, the bound, the
// one-second cache of network roots, and probe threads given up on.
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/tpathexiststhread.h"
#include "foundation/tpathprobe.h"
#include "foundation/tservershares.h"
#include "foundation/tzelvodrives.h"
#include "tests/common/mountlines.h"
#include "tests/common/temptree.h"

#include "tests/common/testgate.h"

#include <QFile>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// What the probe threads were asked.
struct TProbeLog
{
    std::mutex lock;
    QStringList roots;
    QStringList paths;
    std::atomic<int> calls{0};

    void record(const QString &root, const QString &path)
    {
        std::lock_guard guard(lock);
        roots << root;
        paths << path;
        ++calls;
    }
};

// A probe that answers at once.
TPathProbeFunction answeringProbe(std::shared_ptr<TProbeLog> log, bool rootExists, bool pathExists)
{
    return [log, rootExists, pathExists](
               const QString &root, const QString &path, TPathExistsFileType) {
        log->record(root, path);
        TPathExistsOutcome outcome;
        outcome.RootExists = rootExists;
        outcome.PathExists = pathExists;
        return outcome;
    };
}

// A probe stuck until the gate opens, then finding everything.
TPathProbeFunction blockingProbe(std::shared_ptr<TProbeLog> log, std::shared_ptr<TGate> gate)
{
    return [log, gate](const QString &root, const QString &path, TPathExistsFileType) {
        log->record(root, path);
        gate->Wait();
        TPathExistsOutcome outcome;
        outcome.RootExists = true;
        outcome.PathExists = true;
        return outcome;
    };
}

} // namespace

class TstPathProbe : public QObject
{
    Q_OBJECT

private:
    TempTree fTree;
    std::shared_ptr<std::atomic<quint32>> fNow = std::make_shared<std::atomic<quint32>>(10000);
    std::unique_ptr<TZelvoDrives> fDrives;
    QList<std::shared_ptr<TGate>> fGates;

    TTickCountFunction clock() const
    {
        return [now = fNow] {
            return now->load();
        };
    }

    std::shared_ptr<TGate> newGate()
    {
        fGates << std::make_shared<TGate>();
        return fGates.last();
    }

    QString netRoot() const { return fTree.path(QStringLiteral("net")); }
    QString deadRoot() const { return fTree.path(QStringLiteral("dead")); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        fTree.file("net/file.txt", "x");
        fTree.folder("net/dir");
        fTree.folder("dead");
        fTree.folder("vault");
        fTree.file("local/file.txt", "x");
        fTree.folder("local/dir");
        QVERIFY(QFile::link(fTree.path("local/missing-target"), fTree.path("local/dangling")));
        QVERIFY(QFile::link(fTree.path("dead/sub"), fTree.path("local/link")));
        QVERIFY(QFile::link(QStringLiteral("../dead"), fTree.path("local/relative")));
        fTree.folder("sys");

        QByteArray table = MountLine(1, "/", "ext4", "/dev/vda");
        table += MountLine(2, netRoot(), "nfs4", "server:/export");
        table += MountLine(3, deadRoot(), "cifs", "//dead/share");
        table += MountLine(4, fTree.path("vault"), "fuse.gocryptfs", "/home/u/.vault");
        table += MountLine(5, "/mnt/data", "ext4", "/dev/vdb1");
        table += MountLine(6, "/mnt/nfs", "nfs4", "filer:/vol");
        table += MountLine(7, "/mnt/auto", "autofs", "systemd-1");
        fTree.file("mountinfo", table);

        TZelvoDriveSources sources;
        sources.mountInfoFile = fTree.path("mountinfo");
        sources.sysRoot = fTree.path("sys");
        sources.tickCount = clock();
        fDrives = std::make_unique<TZelvoDrives>(sources);
    }

    // Every stuck probe is let go and has ended before the next test.
    void cleanup()
    {
        for (const auto &gate : std::as_const(fGates))
            gate->Open();
        fGates.clear();
        QTRY_COMPARE(TPathExistsThread::LiveCount(), 0);
    }

    void noPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty") << "";
        QTest::newRow("backslash") << "\\";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
    }

    void noPath()
    {
        QFETCH(QString, path);
        TPathProbe probe(*fDrives, std::make_shared<TServerShares>(), clock());
        QCOMPARE(probe.PathExists(path, eftBoth, true), perNoPath);
    }

    void testsLocalPathsDirectly_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("fileType");
        QTest::addColumn<int>("expected");
        QTest::newRow("file as file") << "local/file.txt" << int(eftFile) << int(perExists);
        QTest::newRow("file as folder")
            << "local/file.txt" << int(eftFolder) << int(perPathNotExist);
        QTest::newRow("file as either") << "local/file.txt" << int(eftBoth) << int(perExists);
        QTest::newRow("folder as folder") << "local/dir" << int(eftFolder) << int(perExists);
        QTest::newRow("folder as file") << "local/dir" << int(eftFile) << int(perPathNotExist);
        QTest::newRow("missing") << "local/none" << int(eftBoth) << int(perPathNotExist);
        QTest::newRow("below a file") << "local/file.txt/x" << int(eftBoth) << int(perPathNotExist);
        QTest::newRow("dangling link takes its name")
            << "local/dangling" << int(eftBoth) << int(perExists);
        QTest::newRow("dangling link is no folder")
            << "local/dangling" << int(eftFolder) << int(perPathNotExist);
        QTest::newRow("dots") << "local/dir/../file.txt" << int(eftFile) << int(perExists);
    }

    void testsLocalPathsDirectly()
    {
        QFETCH(QString, path);
        QFETCH(int, fileType);
        QFETCH(int, expected);
        auto log = std::make_shared<TProbeLog>();
        TPathProbe probe(*fDrives,
                         std::make_shared<TServerShares>(),
                         clock(),
                         answeringProbe(log, false, false));
        QCOMPARE(int(probe.PathExists(fTree.path(path), TPathExistsFileType(fileType), false)),
                 expected);
        QCOMPARE(int(probe.PathExists(fTree.path(path), TPathExistsFileType(fileType), true)),
                 expected);
        QCOMPARE(log->calls.load(), 0);
    }

    // A drive's mount point is answered from the mount table; a quick probe of a network drive
    // and an automount point (which mounts when entered) go to the thread.
    void answersMountPointsFromTheMountTable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("quick");
        QTest::addColumn<int>("threadCalls");
        QTest::newRow("root") << "/" << true << 0;
        QTest::newRow("local drive") << "/mnt/data" << false << 0;
        QTest::newRow("local drive, quick") << "/mnt/data/" << true << 0;
        QTest::newRow("network drive") << "/mnt/nfs" << false << 0;
        QTest::newRow("network drive, quick") << "/mnt/nfs" << true << 1;
        QTest::newRow("automount point") << "/mnt/auto" << false << 1;
    }

    void answersMountPointsFromTheMountTable()
    {
        QFETCH(QString, path);
        QFETCH(bool, quick);
        QFETCH(int, threadCalls);
        auto log = std::make_shared<TProbeLog>();
        TPathProbe probe(
            *fDrives, std::make_shared<TServerShares>(), clock(), answeringProbe(log, true, true));
        QCOMPARE(probe.PathExists(path, eftFolder, quick), perExists);
        QCOMPARE(log->calls.load(), threadCalls);
        if (threadCalls)
            QCOMPARE(log->roots.first(), QDir::cleanPath(path));
    }

    // A probe that hangs is given up on at the bound of the mode, while it still hangs.
    void waitsNoLongerThanTheBound()
    {
        auto log = std::make_shared<TProbeLog>();
        TPathProbe probe(
            *fDrives, std::make_shared<TServerShares>(), clock(), blockingProbe(log, newGate()));
        QCOMPARE(probe.WaitLimit(true), 250);
        QCOMPARE(probe.WaitLimit(false), 3000);
        QCOMPARE(probe.PathExists(deadRoot() + "/a", eftBoth, true), perRootNotExists);

        // The normal bound, shortened so that the test does not wait three seconds.
        probe.SetWaitLimits(40, 150);
        QCOMPARE(probe.PathExists(deadRoot() + "/b", eftBoth, false), perRootNotExists);
        QTRY_COMPARE(log->calls.load(), 2);
    }

    // Within the bound of its mode the caller waits for the probe: an answer that comes while it
    // waits is taken. Only the mode's own bound leaves room for it; the other is none.
    void waitsForALateAnswerWithinTheBound_data()
    {
        QTest::addColumn<bool>("quick");
        QTest::newRow("quick") << true;
        QTest::newRow("normal") << false;
    }

    void waitsForALateAnswerWithinTheBound()
    {
        QFETCH(bool, quick);
        // The probe answers only after the waiting main thread has served a call from it, so
        // the answer comes while the caller waits, however slow the machine.
        auto served = std::make_shared<std::atomic<bool>>(false);
        const TPathProbeFunction late
            = [served](const QString &, const QString &, TPathExistsFileType) {
                  *served = RunInMainThread([] {});
                  TPathExistsOutcome outcome;
                  outcome.RootExists = true;
                  outcome.PathExists = true;
                  return outcome;
              };
        TPathProbe probe(*fDrives, std::make_shared<TServerShares>(), clock(), late);
        probe.SetWaitLimits(quick ? 60000 : 0, quick ? 0 : 60000);
        QCOMPARE(probe.PathExists(deadRoot() + "/a", eftBoth, quick), perExists);
        QVERIFY(served->load());
    }

    // Off the main thread the caller waits on the probe's slot: a probe that hangs is given up
    // on while it hangs, and an answer that comes while the caller waits is taken.
    void boundsCallersOffTheMainThread()
    {
        auto log = std::make_shared<TProbeLog>();
        auto gate = newGate();
        TPathProbe probe(
            *fDrives, std::make_shared<TServerShares>(), clock(), blockingProbe(log, gate));
        probe.SetWaitLimits(60000, 0);
        TPathExistsResult given = perExists;
        std::thread([&] { given = probe.PathExists(deadRoot() + "/a", eftBoth, false); }).join();
        QCOMPARE(given, perRootNotExists); // the gate is still shut

        auto lateGate = newGate();
        TPathProbe waiting(
            *fDrives, std::make_shared<TServerShares>(), clock(), blockingProbe(log, lateGate));
        waiting.SetWaitLimits(60000, 0);
        std::atomic<bool> returned{false};
        TPathExistsResult taken = perRootNotExists;
        std::thread caller([&] {
            taken = waiting.PathExists(deadRoot() + "/b", eftBoth, true);
            returned = true;
        });
        const auto join = qScopeGuard([&] {
            lateGate->Open();
            if (caller.joinable())
                caller.join();
        });
        QTRY_VERIFY(lateGate->Reached());
        QVERIFY(!returned);
        lateGate->Open();
        caller.join();
        QCOMPARE(taken, perExists);
    }

    // A root that failed answers quick probes at once for a second, renewed by each of them;
    // normal probes always ask again.
    void cachesAFailedRootForOneSecond_data()
    {
        QTest::addColumn<quint32>("start");
        QTest::newRow("plain") << quint32(10000);
        QTest::newRow("tick count wraps") << quint32(0xFFFFFD00);
    }

    void cachesAFailedRootForOneSecond()
    {
        QFETCH(quint32, start);
        *fNow = start;
        auto log = std::make_shared<TProbeLog>();
        auto shares = std::make_shared<TServerShares>();
        TPathProbe probe(*fDrives, shares, clock(), answeringProbe(log, false, false));
        const QString path = deadRoot() + "/a";

        QCOMPARE(probe.PathExists(path, eftBoth, true), perRootNotExists);
        QCOMPARE(log->calls.load(), 1);
        QCOMPARE(shares->GetItem(deadRoot())->LastCheck, start);
        QCOMPARE(shares->GetItem(deadRoot())->LastExists, false);

        *fNow = start + 600;
        QCOMPARE(probe.PathExists(path, eftBoth, true), perRootNotExists);
        QCOMPARE(log->calls.load(), 1);
        QCOMPARE(shares->GetItem(deadRoot())->LastCheck, start + 600);

        *fNow = start + 1500; // 900 ms after the renewal
        QCOMPARE(probe.PathExists(path, eftBoth, true), perRootNotExists);
        QCOMPARE(log->calls.load(), 1);

        QCOMPARE(probe.PathExists(path, eftBoth, false), perRootNotExists);
        QCOMPARE(log->calls.load(), 2);
        QCOMPARE(shares->GetItem(deadRoot())->LastCheck, start + 1500);

        *fNow = start + 2500; // 1000 ms after the last check: too old, asked again
        QCOMPARE(probe.PathExists(path, eftBoth, true), perRootNotExists);
        QCOMPARE(log->calls.load(), 3);
        *fNow = 10000;
    }

    // A root that did not answer within the bound counts as failed at once, so quick probes do
    // not wait (and start stuck threads) again and again; the late answer is still recorded.
    void remembersARootThatDidNotAnswer()
    {
        auto log = std::make_shared<TProbeLog>();
        auto shares = std::make_shared<TServerShares>();
        auto gate = newGate();
        TPathProbe probe(*fDrives, shares, clock(), blockingProbe(log, gate));
        probe.SetWaitLimits(50, 50);

        QCOMPARE(probe.PathExists(deadRoot() + "/a", eftBoth, true), perRootNotExists);
        QCOMPARE(shares->GetItem(deadRoot())->LastExists, false);
        // Answered from the cache while the first probe still hangs: no second thread.
        QCOMPARE(probe.PathExists(deadRoot() + "/b", eftBoth, true), perRootNotExists);
        QTRY_COMPARE(log->calls.load(), 1);

        gate->Open();
        QTRY_VERIFY(shares->GetItem(deadRoot())->LastExists);
    }

    // On Linux a network root that answered a moment ago can still hang the next look, so even
    // then the path is tested within the bound.
    void boundsARootThatAnsweredBefore()
    {
        auto log = std::make_shared<TProbeLog>();
        auto shares = std::make_shared<TServerShares>();
        shares->Add(deadRoot(), true, *fNow);
        TPathProbe probe(*fDrives, shares, clock(), blockingProbe(log, newGate()));
        probe.SetWaitLimits(50, 50);
        QCOMPARE(probe.PathExists(deadRoot() + "/a", eftBoth, true), perRootNotExists);
        QTRY_COMPARE(log->calls.load(), 1);
    }

    // The probe thread's own test over a real folder standing for a network volume.
    void probesNetworkPathsOnAThread_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("fileType");
        QTest::addColumn<bool>("quick");
        QTest::addColumn<int>("expected");
        QTest::newRow("file") << "net/file.txt" << int(eftBoth) << true << int(perExists);
        QTest::newRow("file, normal") << "net/file.txt" << int(eftFile) << false << int(perExists);
        QTest::newRow("a file is no folder")
            << "net/file.txt" << int(eftFolder) << false << int(perPathNotExist);
        QTest::newRow("folder") << "net/dir" << int(eftFolder) << true << int(perExists);
        QTest::newRow("missing") << "net/none" << int(eftBoth) << true << int(perPathNotExist);
        QTest::newRow("the root") << "net" << int(eftFolder) << true << int(perExists);
    }

    void probesNetworkPathsOnAThread()
    {
        QFETCH(QString, path);
        QFETCH(int, fileType);
        QFETCH(bool, quick);
        QFETCH(int, expected);
        auto shares = std::make_shared<TServerShares>();
        TPathProbe probe(*fDrives, shares, clock());
        QCOMPARE(int(probe.PathExists(fTree.path(path), TPathExistsFileType(fileType), quick)),
                 expected);
        QVERIFY(shares->GetItem(netRoot()).has_value());
        QVERIFY(shares->GetItem(netRoot())->LastExists);
    }

    // Links are followed before the volume is chosen: a local link into a network volume, or a
    // path on a FUSE volume, is bounded too.
    void followsLinksIntoVolumesThatMayHang_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("probed");
        QTest::newRow("absolute link") << "local/link/x"
                                       << "dead"
                                       << "dead/sub/x";
        QTest::newRow("relative link") << "local/relative/y"
                                       << "dead"
                                       << "dead/y";
        QTest::newRow("FUSE volume") << "vault/z"
                                     << "vault"
                                     << "vault/z";
        QTest::newRow("dots after a link") << "local/link/../q"
                                           << "dead"
                                           << "dead/sub/../q";
    }

    void followsLinksIntoVolumesThatMayHang()
    {
        QFETCH(QString, path);
        QFETCH(QString, root);
        QFETCH(QString, probed);
        auto log = std::make_shared<TProbeLog>();
        TPathProbe probe(
            *fDrives, std::make_shared<TServerShares>(), clock(), blockingProbe(log, newGate()));
        probe.SetWaitLimits(30, 30);
        QCOMPARE(probe.PathExists(fTree.path(path), eftBoth, true), perRootNotExists);
        // The caller may give up before the probe's thread has even started.
        QTRY_COMPARE(log->calls.load(), 1);
        QCOMPARE(log->roots.first(), fTree.path(root));
        QCOMPARE(log->paths.first(), fTree.path(probed));
    }

    // A caller that gave up frees everything it made; the stuck thread owns what it uses, and
    // when it finally returns it still records its answer in the cache.
    void aProbeGivenUpOnOutlivesItsCaller()
    {
        auto log = std::make_shared<TProbeLog>();
        auto shares = std::make_shared<TServerShares>();
        auto gate = newGate();
        {
            TZelvoDriveSources sources = fDrives->Sources();
            auto drives = std::make_unique<TZelvoDrives>(sources);
            auto probe
                = std::make_unique<TPathProbe>(*drives, shares, clock(), blockingProbe(log, gate));
            probe->SetWaitLimits(30, 30);
            QCOMPARE(probe->PathExists(deadRoot() + "/a", eftBoth, false), perRootNotExists);
        }
        QCOMPARE(TPathExistsThread::LiveCount(), 1);
        gate->Open();
        QTRY_COMPARE(TPathExistsThread::LiveCount(), 0);
        QVERIFY(shares->GetItem(deadRoot())->LastExists);
    }

    // The space of a volume: read at once on a local volume, on a probe thread on one that may
    // block (the real look, through a folder standing for a network volume), and unknown for a
    // path of another source.
    void readsVolumeSpace()
    {
        auto shares = std::make_shared<TServerShares>();
        TPathProbe probe(*fDrives, shares, clock());
        const QStorageInfo expected(fTree.path());
        QVERIFY(expected.isValid());

        const TVolumeSpace local = probe.VolumeSpace(fTree.path("local/file.txt"));
        QVERIFY(local.Known);
        QCOMPARE(local.Size, expected.bytesTotal());
        QVERIFY(local.Free >= 0 && local.Free <= local.Size);
        QVERIFY(!shares->GetItem(netRoot()).has_value());

        const TVolumeSpace network = probe.VolumeSpace(fTree.path("net/dir"));
        QVERIFY(network.Known);
        QCOMPARE(network.Size, expected.bytesTotal());
        QVERIFY(shares->GetItem(netRoot()).has_value());
        QVERIFY(shares->GetItem(netRoot())->LastExists);

        QVERIFY(!probe.VolumeSpace(QStringLiteral("FTP:/site/x")).Known);
        QVERIFY(!probe.VolumeSpace(QString()).Known);
    }

    // A volume that does not answer leaves the space unknown within the quick bound, and its
    // silence is remembered for the path probes as well.
    void volumeSpaceWaitsNoLongerThanTheBound()
    {
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto gate = newGate();
        const TVolumeSpaceFunction stuck = [calls, gate](const QString &) {
            ++*calls;
            gate->Wait();
            return TVolumeSpace{true, 1, 2};
        };
        const TVolumeSpaceFunction answering = [calls](const QString &) {
            ++*calls;
            return TVolumeSpace{true, 7, 9};
        };
        auto log = std::make_shared<TProbeLog>();
        auto shares = std::make_shared<TServerShares>();
        TPathProbe probe(*fDrives, shares, clock(), answeringProbe(log, true, true), stuck);

        QVERIFY(!probe.VolumeSpace(deadRoot() + "/a").Known);
        QCOMPARE(calls->load(), 1);

        // Both answered from the cache while the first look still hangs.
        QVERIFY(!probe.VolumeSpace(deadRoot()).Known);
        QCOMPARE(probe.PathExists(deadRoot() + "/b", eftBoth, true), perRootNotExists);
        QCOMPARE(calls->load(), 1);
        QCOMPARE(log->calls.load(), 0);

        // Another root answers through the same function, its values as they came.
        TPathProbe other(*fDrives, shares, clock(), {}, answering);
        const TVolumeSpace network = other.VolumeSpace(netRoot());
        QVERIFY(network.Known);
        QCOMPARE(network.Free, qint64(7));
        QCOMPARE(network.Size, qint64(9));
        QCOMPARE(calls->load(), 2);

        // Within the quick bound a late answer is read: the look answers only after the waiting
        // main thread has served a call from it.
        const TVolumeSpaceFunction late = [](const QString &) {
            RunInMainThread([] {});
            return TVolumeSpace{true, 3, 4};
        };
        TPathProbe waiting(*fDrives, std::make_shared<TServerShares>(), clock(), {}, late);
        waiting.SetWaitLimits(60000, 0);
        const TVolumeSpace read = waiting.VolumeSpace(deadRoot());
        QVERIFY(read.Known);
        QCOMPARE(read.Free, qint64(3));
    }

    void theProgramsProbe()
    {
        QCOMPARE(PathExists(fTree.path("local/file.txt"), eftFile, true), perExists);
        QCOMPARE(PathExists(fTree.path("local/none"), eftBoth, false), perPathNotExist);
        QCOMPARE(PathExists(QStringLiteral("/"), eftFolder, true), perExists);
    }
};

QTEST_GUILESS_MAIN(TstPathProbe)
#include "tst_pathprobe.moc"
