// The mount table reader and the volume kinds.
#include "platform/blockdevices.h"
#include "platform/mountinfo.h"

#include "tests/common/temptree.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

// The readers take the file or the root folder to read as an argument, so most cases run on
// made-up trees with known answers. Only the end of blockDisks and thisSystem ask the machine
// itself, and there the checks hold on any system or are skipped.
class tst_MountInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseAndFind()
    {
        TempTree tree;
        // The nfs4 line carries two optional fields before the lone dash and the other entries
        // carry none, so the type and source have to be found from the dash and not from a fixed
        // column.
        const QString file
            = tree.file(QStringLiteral("mountinfo"),
                        "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                        "30 27 0:27 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
                        "40 27 0:50 / /mnt/my\\040disk rw shared:5 master:2 - nfs4 srv:/export rw\n"
                        "41 27 8:17 / /media/u/STICK rw - vfat /dev/sdb1 rw\n"
                        "42 41 0:60 / /media/u/STICK rw - fuse.sshfs u@host: rw\n"
                        "garbage line without the separator\n"
                        "\n");
        const QList<Platform::MountEntry> mounts = Platform::ReadMountInfo(file);
        // Seven lines go in; the one without a separator and the empty one are dropped without
        // ending the read, and the five others keep their file order, which the indexes below rely
        // on.
        QCOMPARE(mounts.size(), 5);
        QCOMPARE(mounts[2].mountPoint, QStringLiteral("/mnt/my disk")); // octal escape
        QCOMPARE(mounts[2].fsType, QStringLiteral("nfs4"));
        QCOMPARE(mounts[2].source, QStringLiteral("srv:/export"));
        QCOMPARE(mounts[3].major, 8);
        QCOMPARE(mounts[3].minor, 17);

        const auto mountPointOf = [&](const QString &path) {
            return Platform::FindMountOfPath(mounts, path).mountPoint;
        };
        // No deeper mount point holds this path, so it falls back to the root entry.
        QCOMPARE(mountPointOf(QStringLiteral("/home/u/a.txt")), QStringLiteral("/"));
        QCOMPARE(mountPointOf(QStringLiteral("/dev/shm")), QStringLiteral("/dev/shm"));
        QCOMPARE(mountPointOf(QStringLiteral("/dev/shmem/x")),
                 QStringLiteral("/")); // not a folder prefix
        QCOMPARE(mountPointOf(QStringLiteral("/mnt/my disk/f")), QStringLiteral("/mnt/my disk"));
        // Mounted on top of the stick: the later entry wins.
        QCOMPARE(Platform::FindMountOfPath(mounts, QStringLiteral("/media/u/STICK/a")).fsType,
                 QStringLiteral("fuse.sshfs"));
        // A path without a leading slash matches not even the root entry; an empty mount point is
        // how the lookup says that nothing was found.
        QVERIFY(Platform::FindMountOfPath(mounts, QStringLiteral("relative")).mountPoint.isEmpty());
        // A table that cannot be opened reads as an empty list.
        QVERIFY(Platform::ReadMountInfo(tree.path(QStringLiteral("missing"))).isEmpty());
    }

    void classify_data()
    {
        QTest::addColumn<QString>("fsType");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("kind");
        using K = Platform::VolumeKind;
        QTest::newRow("nfs") << "nfs4"
                             << "srv:/export" << int(K::Remote);
        QTest::newRow("cifs") << "cifs"
                              << "//srv/share" << int(K::Remote);
        QTest::newRow("sshfs") << "fuse.sshfs"
                               << "u@h:" << int(K::Remote);
        QTest::newRow("tmpfs") << "tmpfs"
                               << "tmpfs" << int(K::Ram);
        QTest::newRow("ramfs") << "ramfs"
                               << "none" << int(K::Ram);
        QTest::newRow("optical") << "udf"
                                 << "/dev/sr0" << int(K::CD);
        // A loop device is no optical drive, so here the file system type alone has to decide.
        QTest::newRow("iso image") << "iso9660"
                                   << "/dev/loop3" << int(K::CD);
        QTest::newRow("virtual ext4") << "ext4"
                                      << "/dev/vda" << int(K::Fixed);
        // The source is no device path, yet that alone does not make a volume remote.
        QTest::newRow("overlay") << "overlay"
                                 << "overlay" << int(K::Fixed);
    }
    void classify()
    {
        QFETCH(QString, fsType);
        QFETCH(QString, source);
        QFETCH(int, kind);
        Platform::MountEntry entry;
        // The mount point is the same in every row, so only the type and the source can tell the
        // rows apart.
        entry.mountPoint = QStringLiteral("/x");
        entry.fsType = fsType;
        entry.source = source;
        entry.major = 0; // no block device to ask sysfs about
        QCOMPARE(int(Platform::ClassifyMount(entry)), kind);
    }

    // The bus a disk hangs on, from its sysfs folder below the root; a name that only begins
    // like a bus part ("atapi", "hostname", "fw") is not one.
    void busOfDevicePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("bus");
        using B = Platform::BlockBus;
        const QString pci = QStringLiteral("/devices/pci0000:00/0000:00:1f.2/");
        // The path holds both ata3 and host2. A host part alone means SCSI, as the "scsi host" row
        // shows, so the more telling part has to win over it; the same goes for usb2 with host6
        // and fw1 with host7 below.
        QTest::newRow("sata") << pci + "ata3/host2/target2:0:0/2:0:0:0/block/sda" << int(B::IDE);
        QTest::newRow("usb over scsi")
            << pci + "usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb" << int(B::USB);
        QTest::newRow("firewire") << pci + "fw1/fw1.0/host7/block/sdc" << int(B::Firewire);
        QTest::newRow("firewire named") << pci + "firewire0/block/sdd" << int(B::Firewire);
        // Unlike the numbered parts, this name counts even in the middle of a folder name.
        QTest::newRow("ieee1394") << pci + "old-ieee1394-x/block/sde" << int(B::Firewire);
        QTest::newRow("nvme") << pci + "nvme/nvme0/nvme0n1" << int(B::SCSI);
        QTest::newRow("scsi host") << pci + "host0/target0:0:0/block/sdf" << int(B::SCSI);
        QTest::newRow("virtio scsi") << pci + "virtio1/scsi_host/block/sdg" << int(B::SCSI);
        // A virtio part by itself names no bus; the row above is SCSI only through its scsi_host
        // folder.
        QTest::newRow("virtio disk") << pci + "virtio2/block/vda" << int(B::Unknown);
        QTest::newRow("look-alikes") << pci + "atapi/hostname/fw/ata/block/x" << int(B::Unknown);
        // The digits must run to the end of the part: ata3 is a bus part, ata3x is not.
        QTest::newRow("number then letter") << pci + "ata3x/host1a/fw2b/block/y" << int(B::Unknown);
        QTest::newRow("empty") << QString() << int(B::Unknown);
    }
    void busOfDevicePath()
    {
        QFETCH(QString, path);
        QTEST(int(Platform::BusOfDevicePath(path)), "bus");
    }

    // The disks' folders as the kernel links them (relatively into the device tree) and as
    // other trees may (absolutely); an entry that leads to no folder is no disk.
    void blockDisks()
    {
        TempTree tree;
        const QString usb = QStringLiteral("sys/devices/pci0/usb1/1-1/host6/block/sdb");
        tree.file(usb + QStringLiteral("/removable"), "1\n");
        const QString cd = QStringLiteral("sys/devices/pci0/ata2/host1/block/sr0");
        tree.file(cd + QStringLiteral("/removable"), "1\n");
        const QString vda = QStringLiteral("sys/devices/pci0/virtio3/block/vda");
        // No line break ends this value, unlike the two above, so both forms have to be read.
        tree.file(vda + QStringLiteral("/removable"), "0");
        tree.file(vda + QStringLiteral("/device/type"), "5\n");
        // A plain file, so that one link below has a target that exists but is no folder.
        tree.file(QStringLiteral("sys/devices/pci0/afile"));
        tree.folder(QStringLiteral("sys/block"));
        // A failing QVERIFY returns from the lambda only: the case is marked as failed, but the
        // lines after the call still run.
        const auto link = [&tree](const QString &target, const char *name) {
            QVERIFY(QFile::link(target, tree.path(QStringLiteral("sys/block/")) + name));
        };
        // Relative targets resolve from the folder of the link, so from sys/block the two dots
        // lead to sys.
        link(QStringLiteral("../devices/pci0/usb1/1-1/host6/block/sdb"), "sdb");
        link(QStringLiteral("../devices/pci0/ata2/host1/block/sr0"), "sr0");
        link(tree.path(vda), "vda");
        link(QStringLiteral("../devices/pci0/gone"), "dangling");
        link(QStringLiteral("../devices/pci0/afile"), "file");

        const QList<Platform::BlockDisk> disks = Platform::ReadBlockDisks(tree.path("sys"));
        // Five links give three disks, in the order sdb, sr0, vda that the indexes below count on.
        QCOMPARE(disks.size(), 3);
        // The temporary folder may itself be reached through a link, so the expected paths are
        // resolved as well before comparing.
        const auto canonical = [&tree](const QString &relative) {
            return QFileInfo(tree.path(relative)).canonicalFilePath();
        };
        QCOMPARE(disks[0].name, QStringLiteral("sdb"));
        QCOMPARE(disks[0].sysPath, canonical(usb));
        QCOMPARE(int(disks[0].bus), int(Platform::BlockBus::USB));
        QVERIFY(disks[0].removable && !disks[0].optical);
        QCOMPARE(disks[1].name, QStringLiteral("sr0"));
        QCOMPARE(disks[1].sysPath, canonical(cd));
        QCOMPARE(int(disks[1].bus), int(Platform::BlockBus::IDE));
        QVERIFY(disks[1].removable && disks[1].optical);
        QCOMPARE(disks[2].name, QStringLiteral("vda"));
        QCOMPARE(disks[2].sysPath, canonical(vda));
        // The disks show two ways to be optical: sr0 has no device/type file and still counts,
        // while vda counts through that file despite its name. Neither depends on the removable
        // flag, which is 0 here.
        QVERIFY(!disks[2].removable && disks[2].optical);

        // This machine's disks: each folder is the one the whole link chain leads to.
        for (const Platform::BlockDisk &disk : Platform::ReadBlockDisks(QStringLiteral("/sys")))
            QCOMPARE(disk.sysPath,
                     QFileInfo(QStringLiteral("/sys/block/") + disk.name).canonicalFilePath());
    }

    void thisSystem()
    {
        QCOMPARE(Platform::MountOfPath(QStringLiteral("/")).mountPoint, QStringLiteral("/"));
        if (!QFileInfo(QStringLiteral("/dev/shm")).isDir())
            QSKIP("no /dev/shm");
        // The path need not exist; the lookup has to climb to the mount that would hold it.
        const Platform::MountEntry shm
            = Platform::MountOfPath(QStringLiteral("/dev/shm/not/there"));
        // Where /dev/shm is a plain folder of another volume, the lookup gives that volume's mount
        // point, and its kind would say nothing about this case.
        if (shm.mountPoint != u"/dev/shm")
            QSKIP("/dev/shm is not a volume of its own here");
        QCOMPARE(int(Platform::ClassifyMount(shm)), int(Platform::VolumeKind::Ram));
    }
};

QTEST_GUILESS_MAIN(tst_MountInfo)
#include "tst_mountinfo.moc"
