// The drive list over fixture mount tables and sysfs trees.
#include "foundation/tzelvodriveinfo.h"
#include "foundation/tzelvodrives.h"
#include "tests/common/mountlines.h"
#include "tests/common/scratchvolume.h"
#include "tests/common/temptree.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

// A folder built like sysfs: disks with their partitions and mapped devices, reachable through
// block/, class/block/ and dev/block/ links as on a running system.
class TSysTree
{
public:
    explicit TSysTree(TempTree &tree)
        : fTree(tree)
    {}

    QString root() const { return fTree.path(QStringLiteral("sys")); }

    // Writes the removable flag into the device folder and adds the links. The bus appears only in
    // devicePath, for example as usb2 or ata1 among its parts. Call this before partition() or
    // mapped() names the disk.
    void disk(const QString &name, const QString &devicePath, int major, int minor, bool removable)
    {
        const QString folder = QStringLiteral("sys/devices/%1/block/%2").arg(devicePath, name);
        fTree.file(folder + QStringLiteral("/removable"), removable ? "1\n" : "0\n");
        // The folder is remembered under the device name, because partition() and mapped() are
        // given names and not paths.
        fFolders.insert(name, folder);
        links(name, folder, major, minor, true);
    }

    // Puts the partition's folder inside that of its disk, so the parent folder of sda1 is sda.
    // The disk must be registered first: for an unknown name fFolders.value() gives an empty
    // string, and the partition would land outside the sys folder.
    void partition(const QString &diskName, const QString &name, int major, int minor)
    {
        const QString folder = fFolders.value(diskName) + u'/' + name;
        fTree.file(folder + QStringLiteral("/partition"), "1\n");
        fFolders.insert(name, folder);
        links(name, folder, major, minor, false);
    }

    // A device-mapper device (LVM, encryption) over the given devices.
    void mapped(const QString &name,
                const QString &mapperName,
                int major,
                int minor,
                const QStringList &slaves)
    {
        // A mapped device has no hardware path of its own. Its way to a real disk leads through
        // the slaves folder: dm-0 has slaves/sda2, which links to the partition folder inside sda.
        const QString folder = QStringLiteral("sys/devices/virtual/block/") + name;
        fTree.file(folder + QStringLiteral("/dm/name"), mapperName.toUtf8() + '\n');
        fTree.file(folder + QStringLiteral("/removable"), "0\n");
        for (const QString &slave : slaves)
            link(fTree.path(fFolders.value(slave)), folder + QStringLiteral("/slaves/") + slave);
        fFolders.insert(name, folder);
        links(name, folder, major, minor, true);
    }

private:
    // Gives one device folder the names it can be looked up by: its device name and its number
    // pair.
    void links(const QString &name, const QString &folder, int major, int minor, bool whole)
    {
        // As in a real sysfs, block/ holds whole devices and no partitions, so sda gets a link
        // here and sda1 does not.
        if (whole)
            link(fTree.path(folder), QStringLiteral("sys/block/") + name);
        link(fTree.path(folder), QStringLiteral("sys/class/block/") + name);
        // The link name has the same major:minor form as the numbers in the mount table, so 8:17
        // in a mount line leads to sdb1.
        link(fTree.path(folder), QStringLiteral("sys/dev/block/%1:%2").arg(major).arg(minor));
    }

    // QFile::link() creates no missing folders, so they are made first. It also fails if the link
    // exists, so registering the same name or number pair twice stops the run here rather than
    // leaving a half-built tree behind.
    void link(const QString &target, const QString &relativeLink)
    {
        const QString linkPath = fTree.path(relativeLink);
        QDir().mkpath(QFileInfo(linkPath).absolutePath());
        if (!QFile::link(target, linkPath))
            qFatal("cannot link %s", qPrintable(linkPath));
    }

    // Held by reference: the tree has to outlive this object.
    TempTree &fTree;
    // Device name to device folder, relative to the root of the temporary tree. Partitions and
    // mapped devices are entered too, so a mapped device can lie over any of them.
    QHash<QString, QString> fFolders;
};

// One line of a mount table. The tables below fill it by position, so the order of the fields must
// stay as it is.
struct TMount
{
    // The major:minor pair as text. A major of 0 is an anonymous number, which belongs to no block
    // device.
    QString numbers;
    QString mountPoint;
    QString fsType;
    // A device node, a remote path or just a label such as tmpfs, depending on the file system.
    QString source;
};

// Writes the mounts in list order. The order carries meaning: of two lines with the same mount
// point, the later one lies on top, as nfs4 does over autofs at /mnt/auto2.
QByteArray mountTable(const QList<TMount> &mounts)
{
    QByteArray table;
    // Counted up so that the lines of one table have different ids; the 28 laptop mounts get 20 to
    // 47.
    int id = 20;
    for (const TMount &m : mounts)
        table += MountLine(id++, m.numbers, m.mountPoint, m.fsType, m.source);
    return table;
}

// A laptop with an NVMe system disk, a second SATA disk (partly under LVM), a USB stick, a USB
// hard disk, two disc drives (one with a disc), a FireWire disk, an ISO image and network, memory,
// FUSE and automount volumes, plus the system's own mounts that no user wants to see.
const QList<TMount> &laptopMounts()
{
    // Built once and shared by reference; a test that wants other mounts changes a copy.
    static const QList<TMount> mounts = {
        {"259:2", "/", "ext4", "/dev/nvme0n1p2"},
        {"259:3", "/home", "ext4", "/dev/nvme0n1p3"},
        {"259:1", "/boot/efi", "vfat", "/dev/nvme0n1p1"},
        {"0:5", "/proc", "proc", "proc"},
        {"0:6", "/sys", "sysfs", "sysfs"},
        {"0:7", "/tmp", "tmpfs", "tmpfs"},
        {"0:8", "/run", "tmpfs", "tmpfs"},
        {"0:9", "/run/user/1000", "tmpfs", "tmpfs"},
        {"0:10", "/run/user/1000/gvfs", "fuse.gvfsd-fuse", "gvfsd-fuse"},
        {"0:11", "/dev/shm", "tmpfs", "tmpfs"},
        {"8:17", "/media/u/MY STICK", "vfat", "/dev/sdb1"},
        {"8:33", "/run/media/u/USBHDD", "ext4", "/dev/sdc1"},
        {"11:0", "/media/u/DISC", "iso9660", "/dev/sr0"},
        {"7:0", "/media/u/IMAGE", "iso9660", "/dev/loop0"},
        {"8:1", "/mnt/data", "ext4", "/dev/sda1"},
        // btrfs reports anonymous device numbers: the source names the device.
        {"0:47", "/mnt/media", "btrfs", "/dev/sda3"},
        {"0:46", "/srv", "btrfs", "/dev/mapper/vg-srv"},
        {"8:49", "/mnt/firewire", "ext4", "/dev/sdd1"},
        {"0:50", "/mnt/ram", "tmpfs", "ramdisk"},
        {"0:51", "/mnt/nfs", "nfs4", "server:/export"},
        {"0:52", "/mnt/smb", "cifs", "//nas/share"},
        {"0:53", "/home/u/remote", "fuse.sshfs", "u@host:/srv"},
        {"0:54", "/mnt/auto", "autofs", "systemd-1"},
        {"0:55", "/mnt/auto2", "autofs", "systemd-1"},
        {"0:56", "/mnt/auto2", "nfs4", "filer:/vol"},
        {"0:57", "/proc/sys/fs/binfmt_misc", "autofs", "systemd-1"},
        {"0:58", "/var/lib/docker/overlay2/x/merged", "overlay", "overlay"},
        {"0:59", "/home/u/vault", "fuse.gocryptfs", "/home/u/.vault"},
    };
    return mounts;
}

// Builds the devices behind laptopMounts(). Number pairs, device names and the mapper name must
// agree with that table, or a volume would lose its disk. Disks come before their partitions, and
// sda2 before the mapped device over it.
void buildLaptopSys(TSysTree &sys)
{
    sys.disk("nvme0n1", "pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0", 259, 0, false);
    sys.partition("nvme0n1", "nvme0n1p1", 259, 1);
    sys.partition("nvme0n1", "nvme0n1p2", 259, 2);
    sys.partition("nvme0n1", "nvme0n1p3", 259, 3);
    sys.disk("sda", "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0", 8, 0, false);
    sys.partition("sda", "sda1", 8, 1);
    sys.partition("sda", "sda2", 8, 2);
    sys.partition("sda", "sda3", 8, 3);
    // /srv is mounted from /dev/mapper/vg-srv under the anonymous number 0:46, not 254:0. The
    // mapper name written here is therefore the link between that mount and dm-0.
    sys.mapped("dm-0", "vg-srv", 254, 0, {"sda2"});
    // sdb and sdc both hang on USB and differ in the removable flag: sdb stands for the stick, sdc
    // for the hard disk.
    sys.disk(
        "sdb", "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host4/target4:0:0/4:0:0:0", 8, 16, true);
    sys.partition("sdb", "sdb1", 8, 17);
    sys.disk(
        "sdc", "pci0000:00/0000:00:14.0/usb2/2-2/2-2:1.0/host5/target5:0:0/5:0:0:0", 8, 32, false);
    sys.partition("sdc", "sdc1", 8, 33);
    sys.disk("sdd",
             "pci0000:00/0000:00:1e.0/0000:05:00.0/fw1/fw1.0/host7/target7:0:0/7:0:0:0",
             8,
             48,
             false);
    sys.partition("sdd", "sdd1", 8, 49);
    sys.disk("sr0", "pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0", 11, 0, true);
    // No mount line names sr1, which makes it the disc drive without a disc.
    sys.disk(
        "sr1", "pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/host6/target6:0:0/6:0:0:0", 11, 1, true);
    // The virtual folder holds no bus part, which is why the ISO image is expected with an unknown
    // bus.
    sys.disk("loop0", "virtual", 7, 0, false);
}

// A clock the test steps by hand.
struct TFakeClock
{
    // Shared, so that a step made through the clock is seen by the functions already handed out.
    std::shared_ptr<std::atomic<quint32>> now = std::make_shared<std::atomic<quint32>>(1000);
    TTickCountFunction function() const
    {
        // Captures a copy of the pointer and not this. The function reads the current tick at each
        // call and stays valid even if the clock object is gone.
        return [now = now] {
            return now->load();
        };
    }
};

// The listed mount points, without the disc drives that have no disc.
QStringList mountedVolumes(TZelvoDrives &drives)
{
    QStringList listed;
    for (int i = 0; i < drives.Count(); ++i) {
        // The shared sysfs tree has two disc drives, sr0 and sr1. A test whose table mounts
        // neither would otherwise find two empty names in its list.
        if (!drives.GetDrive(i)->MountPoint().isEmpty())
            listed << drives.GetDrive(i)->MountPoint();
    }
    return listed;
}

// The result is used without a null check, because a path on no drive is expected to give the
// NoDriveInfo() record.
QString mountPointOf(TZelvoDrives &drives, const QString &path)
{
    return drives.GetDriveByPath(path)->MountPoint();
}

} // namespace

// Tests the drive list in two ways. Tests that only ask questions share fLaptop, built once from
// the laptop table and tree. Tests that change mounts or devices create their own list over their
// own table file, and most of them step a fake clock to get past the refresh interval. The last
// two read the running system instead of fixtures.
class TstDrives : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed from the last to the first, so the tree goes after fSys, which refers
    // to it, and after the list that reads its files.
    TempTree fTree;
    std::unique_ptr<TSysTree> fSys;
    std::unique_ptr<TZelvoDrives> fLaptop;

    // Joins a test's own mount table with the shared device tree, so initTestCase() must have set
    // fSys. The tick source keeps its default; tests about time replace it afterwards.
    TZelvoDriveSources sources(const QString &mountInfo) const
    {
        TZelvoDriveSources s;
        s.mountInfoFile = mountInfo;
        s.sysRoot = fSys->root();
        return s;
    }

    // Searches the list itself rather than asking GetDriveByPath(), so an empty mount point can be
    // looked up too: it finds sr1. Gives nullptr if nothing matches.
    TZelvoDriveInfo *laptopDrive(const QString &mountPoint)
    {
        for (int i = 0; i < fLaptop->Count(); ++i) {
            if (fLaptop->GetDrive(i)->MountPoint() == mountPoint)
                return fLaptop->GetDrive(i);
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        ScratchVolume::PrepareNamespace();
        QVERIFY(fTree.isValid());
        fSys = std::make_unique<TSysTree>(fTree);
        // The device tree and the table file must exist before the list that reads them is used.
        buildLaptopSys(*fSys);
        fTree.file("laptop.mountinfo", mountTable(laptopMounts()));
        fLaptop = std::make_unique<TZelvoDrives>(sources(fTree.path("laptop.mountinfo")));
    }

    void listsTheUsersVolumesInMountPointOrder()
    {
        QStringList listed;
        for (int i = 0; i < fLaptop->Count(); ++i)
            listed << fLaptop->GetDrive(i)->MountPoint();
        // System mounts (/boot, /proc, /run, /tmp, /var, /dev), the automount point that has a
        // volume on top of it and pseudo file systems are left out; the disc drive without a
        // disc comes last.
        const QStringList expected = {"/",
                                      "/home",
                                      "/home/u/remote",
                                      "/home/u/vault",
                                      "/media/u/DISC",
                                      "/media/u/IMAGE",
                                      "/media/u/MY STICK",
                                      "/mnt/auto",
                                      "/mnt/auto2",
                                      "/mnt/data",
                                      "/mnt/firewire",
                                      "/mnt/media",
                                      "/mnt/nfs",
                                      "/mnt/ram",
                                      "/mnt/smb",
                                      "/run/media/u/USBHDD",
                                      "/srv",
                                      ""};
        QCOMPARE(listed, expected);
        // An index just outside either end gives the NoDriveInfo() record, not a null pointer.
        QCOMPARE(fLaptop->GetDrive(-1), fLaptop->NoDriveInfo());
        QCOMPARE(fLaptop->GetDrive(fLaptop->Count()), fLaptop->NoDriveInfo());
        // The empty mount point at the end is sr1; sr0 has a disc and is listed under
        // /media/u/DISC.
        QCOMPARE(fLaptop->GetDrive(listed.size() - 1)->Device(), QStringLiteral("/dev/sr1"));
    }

    void classifiesEachVolume_data()
    {
        QTest::addColumn<QString>("mountPoint");
        // Enum values are cast to int here and again in the test, because a data column takes only
        // values of its declared type.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("baseType");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("bus");
        QTest::addColumn<QString>("remotePath");
        QTest::addColumn<bool>("slow");

        QTest::newRow("root on NVMe")
            << "/" << int(dtFixed) << int(dtFixed) << int(dmOnline) << int(diSCSI) << "" << false;
        QTest::newRow("separate /home") << "/home" << int(dtFixed) << int(dtFixed) << int(dmOnline)
                                        << int(diSCSI) << "" << false;
        // Compare with the next row: both disks are removable drives on USB, but the one with the
        // removable flag counts as memory and as slow.
        QTest::newRow("USB stick") << "/media/u/MY STICK" << int(dtRemovable) << int(dtRemovable)
                                   << int(dmOnline) << int(diUSBMEM) << "" << true;
        QTest::newRow("USB hard disk")
            << "/run/media/u/USBHDD" << int(dtRemovable) << int(dtRemovable) << int(dmOnline)
            << int(diUSB) << "" << false;
        QTest::newRow("CD") << "/media/u/DISC" << int(dtCD) << int(dtCD) << int(dmOnline)
                            << int(diIDE) << "" << true;
        QTest::newRow("ISO image") << "/media/u/IMAGE" << int(dtCD) << int(dtCD) << int(dmOnline)
                                   << int(diUnknown) << "" << true;
        // The empty mount point makes laptopDrive() find sr1, whose bus comes from the usb1 part
        // of its path.
        QTest::newRow("disc drive without disc")
            << "" << int(dtCD) << int(dtCD) << int(dmNoDisk) << int(diUSB) << "" << true;
        QTest::newRow("SATA disk") << "/mnt/data" << int(dtFixed) << int(dtFixed) << int(dmOnline)
                                   << int(diIDE) << "" << false;
        // 0:47 has no entry in the device tree, so the SATA bus can be reached only by way of the
        // source, /dev/sda3.
        QTest::newRow("btrfs by source") << "/mnt/media" << int(dtFixed) << int(dtFixed)
                                         << int(dmOnline) << int(diIDE) << "" << false;
        // The way to the bus is vg-srv, dm-0, its slave sda2 and then sda, which sits on ata1.
        QTest::newRow("LVM") << "/srv" << int(dtFixed) << int(dtFixed) << int(dmOnline)
                             << int(diIDE) << "" << false;
        QTest::newRow("FireWire") << "/mnt/firewire" << int(dtFixed) << int(dtFixed)
                                  << int(dmOnline) << int(di1394) << "" << false;
        QTest::newRow("tmpfs") << "/mnt/ram" << int(dtRam) << int(dtRam) << int(dmOnline)
                               << int(diUnknown) << "" << false;
        QTest::newRow("NFS") << "/mnt/nfs" << int(dtRemote) << int(dtRemote) << int(dmOnline)
                             << int(diUnknown) << "server:/export" << true;
        QTest::newRow("CIFS") << "/mnt/smb" << int(dtRemote) << int(dtRemote) << int(dmOnline)
                              << int(diUnknown) << "//nas/share" << true;
        QTest::newRow("sshfs") << "/home/u/remote" << int(dtRemote) << int(dtRemote)
                               << int(dmOnline) << int(diUnknown) << "u@host:/srv" << true;
        QTest::newRow("local FUSE") << "/home/u/vault" << int(dtFixed) << int(dtFixed)
                                    << int(dmOnline) << int(diUnknown) << "" << false;
        // The type already says remote while the base type says no drive: the automount point
        // waits and nothing is mounted on it.
        QTest::newRow("autofs, not mounted") << "/mnt/auto" << int(dtRemote) << int(dtNoDrive)
                                             << int(dmGhosted) << int(diUnknown) << "" << true;
        // The table has two lines for /mnt/auto2. The nfs4 line on top decides the mode and the
        // remote path.
        QTest::newRow("autofs, mounted") << "/mnt/auto2" << int(dtRemote) << int(dtRemote)
                                         << int(dmOnline) << int(diUnknown) << "filer:/vol" << true;
    }

    void classifiesEachVolume()
    {
        QFETCH(QString, mountPoint);
        QFETCH(int, type);
        QFETCH(int, baseType);
        QFETCH(int, mode);
        QFETCH(int, bus);
        QFETCH(QString, remotePath);
        QFETCH(bool, slow);

        TZelvoDriveInfo *drive = laptopDrive(mountPoint);
        // Leaves the test when laptopDrive() found nothing, before the pointer is used.
        QVERIFY(drive);
        QCOMPARE(int(drive->DriveType()), type);
        QCOMPARE(int(drive->BaseDriveType()), baseType);
        QCOMPARE(int(drive->DriveMode()), mode);
        QCOMPARE(int(drive->InterfaceType()), bus);
        QCOMPARE(drive->RemotePath(), remotePath);
        QCOMPARE(drive->SlowDevice(), slow);
    }

    void findsTheDriveOfAPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mountPoint");
        QTest::newRow("below /home") << "/home/u/docs/a.txt"
                                     << "/home";
        // A plain comparison of beginnings would pick /home; the match has to end at a folder
        // boundary.
        QTest::newRow("name that only begins like /home") << "/homework"
                                                          << "/";
        QTest::newRow("deepest mount wins") << "/home/u/remote/x/y"
                                            << "/home/u/remote";
        QTest::newRow("mount point itself") << "/mnt/ram"
                                            << "/mnt/ram";
        QTest::newRow("trailing slash") << "/mnt/ram/"
                                        << "/mnt/ram";
        // Cleaned up, the path is /mnt/nfs/x. Compared as written, it would match neither /mnt/ram
        // nor /mnt/nfs.
        QTest::newRow("dots taken out") << "/mnt/./ram/../nfs/x"
                                        << "/mnt/nfs";
        QTest::newRow("blank in mount point") << "/media/u/MY STICK/a"
                                              << "/media/u/MY STICK";
        // The gvfs mount and those at /run and /run/user/1000 are not listed, so the nearest
        // listed volume above the path is the root.
        QTest::newRow("unlisted mount: its parent volume") << "/run/user/1000/gvfs/x"
                                                           << "/";
        // A relative path belongs to no drive; it is not completed with the current folder of the
        // process.
        QTest::newRow("relative") << "docs/a.txt"
                                  << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("not a disk path") << "FTP:/site/x"
                                         << "";
    }

    void findsTheDriveOfAPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, mountPoint);
        TZelvoDriveInfo *drive = fLaptop->GetDriveByPath(path);
        QCOMPARE(drive->MountPoint(), mountPoint);
        // An empty mount point alone proves little, since the disc drive without a disc has one
        // too. The record itself must be NoDriveInfo().
        if (mountPoint.isEmpty())
            QCOMPARE(drive, fLaptop->NoDriveInfo());
    }

    void comparesPhysicalDisks_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("equal");
        // / is nvme0n1p2 and /home is nvme0n1p3, so both lead to nvme0n1.
        QTest::newRow("two partitions of one disk") << "/"
                                                    << "/home/u/docs" << true;
        QTest::newRow("partition and LVM volume on it") << "/mnt/data/a"
                                                        << "/srv/b" << true;
        QTest::newRow("partition and btrfs on it") << "/mnt/data"
                                                   << "/mnt/media" << true;
        QTest::newRow("two disks") << "/"
                                   << "/mnt/data" << false;
        QTest::newRow("two USB disks") << "/media/u/MY STICK"
                                       << "/run/media/u/USBHDD" << false;
        QTest::newRow("one network volume") << "/mnt/nfs/a"
                                            << "/mnt/nfs/b" << true;
        QTest::newRow("two network volumes") << "/mnt/nfs"
                                             << "/mnt/smb" << false;
        QTest::newRow("memory and network") << "/mnt/ram"
                                            << "/mnt/nfs" << false;
        // /tmp is not listed, so /tmp/x counts as lying on the root volume and the comparison is
        // between memory and the NVMe disk.
        QTest::newRow("memory and unlisted memory") << "/mnt/ram/x"
                                                    << "/tmp/x" << false;
        QTest::newRow("no drive") << ""
                                  << "/" << false;
        // Even the same path twice is not equal here: having no drive does not count as sharing
        // one.
        QTest::newRow("two paths on no drive") << "FTP:/a"
                                               << "FTP:/a" << false;
    }

    void comparesPhysicalDisks()
    {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(bool, equal);
        QCOMPARE(fLaptop->EqualDriveID(source, destination), equal);
        // Asked both ways round, because the answer must not depend on which path is the source.
        QCOMPARE(fLaptop->EqualDriveID(destination, source), equal);
    }

    void tellsWhetherADiskIsInTheDrive()
    {
        QVERIFY(fLaptop->DiskInDrive(QStringLiteral("/home/u")));
        QVERIFY(fLaptop->DiskInDrive(QStringLiteral("/mnt/nfs/x")));
        // The automount point is listed but has nothing mounted on it, so it counts as having no
        // disk.
        QVERIFY(!fLaptop->DiskInDrive(QStringLiteral("/mnt/auto/x")));
        QVERIFY(!fLaptop->DiskInDrive(QStringLiteral("FTP:/site")));
        // An empty path is an error of the caller and throws, unlike the path on no drive above,
        // which just gives false.
        try {
            fLaptop->DiskInDrive(QString());
            QFAIL("an empty path was accepted");
        } catch (const EZelvoDrivesError &e) {
            QCOMPARE(e.message(), QStringLiteral("Drive spec cannot be empty"));
        }
    }

    // The mode of a network drive follows the mount table at every call, without a refresh and
    // without touching the volume.
    void asksTheMountTableForANetworkDrivesMode()
    {
        // A table file of its own, so rewriting it does not disturb the list shared by the other
        // tests.
        const QString file = fTree.file("changing.mountinfo", mountTable(laptopMounts()));
        TZelvoDrives drives(sources(file));
        TZelvoDriveInfo *nfs = drives.GetDriveByPath(QStringLiteral("/mnt/nfs"));
        TZelvoDriveInfo *stick = drives.GetDriveByPath(QStringLiteral("/media/u/MY STICK"));
        QCOMPARE(nfs->DriveMode(), dmOnline);

        QList<TMount> mounts = laptopMounts();
        // Both volumes vanish from the table in one step, so the different answers below come from
        // the kind of drive alone.
        mounts.removeIf([](const TMount &m) {
            return m.mountPoint == u"/mnt/nfs" || m.mountPoint == u"/media/u/MY STICK";
        });
        fTree.file("changing.mountinfo", mountTable(mounts));
        QCOMPARE(nfs->DriveMode(), dmNoDisk);
        // With no line left to read it from, the remote path keeps its last known value.
        QCOMPARE(nfs->RemotePath(), QStringLiteral("server:/export"));
        // Other drives keep the mode of the last refresh.
        QCOMPARE(stick->DriveMode(), dmOnline);

        // An automount line alone at the mount point means that the volume is waiting to be
        // mounted.
        mounts.append({"0:60", "/mnt/nfs", "autofs", "systemd-1"});
        fTree.file("changing.mountinfo", mountTable(mounts));
        QCOMPARE(nfs->DriveMode(), dmGhosted);

        // Appended after the autofs line and so on top of it: the drive is online again, and its
        // remote path follows the new source.
        mounts.append({"0:61", "/mnt/nfs", "nfs4", "other:/export"});
        fTree.file("changing.mountinfo", mountTable(mounts));
        QCOMPARE(nfs->DriveMode(), dmOnline);
        QCOMPARE(nfs->RemotePath(), QStringLiteral("other:/export"));
    }

    void refreshesAtMostEvery250Ms_data()
    {
        QTest::addColumn<quint32>("start");
        QTest::newRow("plain") << quint32(1000);
        // Starts 128 ticks before the 32-bit counter overflows: start + 249 is 121 and start + 250
        // is 122. The unsigned difference is still 249 and 250, whereas comparing the tick values
        // directly would go wrong.
        QTest::newRow("tick count wraps") << quint32(0xFFFFFF80);
    }

    void refreshesAtMostEvery250Ms()
    {
        QFETCH(quint32, start);
        const QString file = fTree.file("throttle.mountinfo",
                                        mountTable({{"259:2", "/", "ext4", "/dev/nvme0n1p2"}}));
        TFakeClock clock;
        *clock.now = start;
        TZelvoDriveSources s = sources(file);
        s.tickCount = clock.function();
        TZelvoDrives drives(s);
        QCOMPARE(mountedVolumes(drives), QStringList{"/"}); // the first use reads

        // The file changes now, but the list must go on showing the old state until the interval
        // is over.
        fTree.file("throttle.mountinfo",
                   mountTable({{"259:2", "/", "ext4", "/dev/nvme0n1p2"},
                               {"8:17", "/media/u/STICK", "vfat", "/dev/sdb1"}}));
        *clock.now = start + 249;
        // One tick short of the interval: Refresh() returns false and the stick's path still
        // belongs to the root volume.
        QVERIFY(!drives.Refresh());
        QCOMPARE(mountedVolumes(drives), QStringList{"/"});
        QCOMPARE(mountPointOf(drives, "/media/u/STICK/a"), QStringLiteral("/"));

        *clock.now = start + 250;
        QVERIFY(drives.Refresh());
        QCOMPARE(mountedVolumes(drives), (QStringList{"/", "/media/u/STICK"}));
        QCOMPARE(mountPointOf(drives, "/media/u/STICK/a"), QStringLiteral("/media/u/STICK"));
        QVERIFY(!drives.Refresh()); // the interval counts from the end of the last refresh

        *clock.now = start + 500;
        // RefreshNewDrives() has to restart the interval. Had it done nothing, 250 ticks would
        // have passed since the refresh at start + 250 and the next Refresh() would return true.
        drives.RefreshNewDrives();
        QVERIFY(!drives.Refresh());
    }

    // A record handed out stays valid: a volume that goes away leaves it as no drive, and the
    // same mount point brings the same record back with its remembered folder.
    // Only a changed mount table or set of block devices rebuilds the list: a disc drive plugged
    // in, with the mounts as they were, shows at the next refresh; the records stay the same.
    void rebuildsWhenTheBlockDevicesChange()
    {
        // A separate tree, because this test plugs in a device that the other tests must not see.
        TempTree tree;
        TSysTree sys(tree);
        sys.disk("sda", "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0", 8, 0, false);
        sys.partition("sda", "sda1", 8, 1);
        TFakeClock clock;
        TZelvoDriveSources s;
        s.mountInfoFile
            = tree.file("plug.mountinfo", mountTable({{"8:1", "/", "ext4", "/dev/sda1"}}));
        s.sysRoot = sys.root();
        s.tickCount = clock.function();
        TZelvoDrives drives(s);
        QCOMPARE(drives.Count(), 1);
        TZelvoDriveInfo *root = drives.GetDrive(0);

        *clock.now += 250;
        // True although nothing changed: the result says that the interval was over and the
        // sources were looked at, not that the list is different.
        QVERIFY(drives.Refresh());
        QCOMPARE(drives.Count(), 1);
        QCOMPARE(drives.GetDrive(0), root);

        // Only the device tree grows here; the mount table stays as it was, so the new drive can
        // be noticed only through the block devices.
        sys.disk("sr0",
                 "pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/host6/target6:0:0/6:0:0:0",
                 11,
                 0,
                 true);
        *clock.now += 250;
        QVERIFY(drives.Refresh());
        QCOMPARE(drives.Count(), 2);
        // The drive without a disc is sorted to the end, so the root volume keeps both its index
        // and its record.
        QCOMPARE(drives.GetDrive(0), root);
        QCOMPARE(drives.GetDrive(1)->DriveType(), dtCD);
        QCOMPARE(drives.GetDrive(1)->DriveMode(), dmNoDisk);

        // The disc's mount: the table changed.
        tree.file("plug.mountinfo",
                  mountTable({{"8:1", "/", "ext4", "/dev/sda1"},
                              {"11:0", "/media/u/DISC", "iso9660", "/dev/sr0"}}));
        *clock.now += 250;
        QVERIFY(drives.Refresh());
        // The disc drive now appears under its mount point instead of with an empty one.
        QCOMPARE(mountedVolumes(drives), (QStringList{"/", "/media/u/DISC"}));
    }

    void keepsRecordsOfVolumesThatGoAway()
    {
        // A real folder, because CurrentDirectory() gives a remembered folder only while it
        // exists.
        const QString folder = fTree.folder("remembered");
        const QList<TMount> withStick = {{"259:2", "/", "ext4", "/dev/nvme0n1p2"},
                                         {"8:17", "/media/u/STICK", "vfat", "/dev/sdb1"}};
        const QString file = fTree.file("stick.mountinfo", mountTable(withStick));
        TFakeClock clock;
        TZelvoDriveSources s = sources(file);
        s.tickCount = clock.function();
        TZelvoDrives drives(s);

        TZelvoDriveInfo *stick = drives.GetDriveByPath(QStringLiteral("/media/u/STICK"));
        QCOMPARE(stick->DriveType(), dtRemovable);
        stick->SetCurrentDirectory(folder);
        QCOMPARE(stick->CurrentDirectory(), folder);
        // Kept to check that the volume gets the same number when it comes back.
        const int number = stick->DeviceNumber();

        fTree.file("stick.mountinfo", mountTable({withStick.first()}));
        *clock.now += 1000;
        QVERIFY(drives.Refresh());
        QCOMPARE(mountedVolumes(drives), QStringList{"/"});
        // The pointer taken before the refresh is used on purpose: the record must still exist and
        // describe no drive.
        QCOMPARE(stick->DriveMode(), dmNoDrive);
        QCOMPARE(stick->DriveType(), dtNoDrive);
        // The folder is hidden while the volume is away but not forgotten; it is back once the
        // volume returns.
        QCOMPARE(stick->CurrentDirectory(), QString());
        QCOMPARE(mountPointOf(drives, "/media/u/STICK"), QStringLiteral("/"));

        fTree.file("stick.mountinfo", mountTable(withStick));
        *clock.now += 1000;
        QVERIFY(drives.Refresh());
        // Compares the pointers: the returning mount point must reuse the old record, not get a
        // new one with equal contents.
        QCOMPARE(drives.GetDriveByPath(QStringLiteral("/media/u/STICK/x")), stick);
        QCOMPARE(stick->DriveMode(), dmOnline);
        QCOMPARE(stick->DeviceNumber(), number);
        QCOMPARE(stick->CurrentDirectory(), folder);

        // A remembered folder that was deleted gives the mount point.
        QVERIFY(QDir(folder).removeRecursively());
        QCOMPARE(stick->CurrentDirectory(), QStringLiteral("/media/u/STICK"));
    }

    void readsTheRunningSystem()
    {
        // Without given sources the list reads the real system, so the checks keep to what a
        // running system has, such as an online root volume.
        TZelvoDrives drives;
        QVERIFY(drives.Count() >= 1);
        TZelvoDriveInfo *root = drives.GetDriveByPath(QDir::rootPath());
        QCOMPARE(root->MountPoint(), QStringLiteral("/"));
        QCOMPARE(root->DriveMode(), dmOnline);
        QVERIFY(drives.EqualDriveID(QStringLiteral("/"), QStringLiteral("/")));
        QVERIFY(!drives.Mounts().isEmpty());
    }

    // The running system's mount table is read again only when the kernel tells of a change: a
    // mount and an unmount after the first read still show at the next refresh.
    void followsMountsOfTheRunningSystem()
    {
        TFakeClock clock;
        // Just the clock is replaced; mount table and devices are those of the running system.
        TZelvoDriveSources s;
        s.tickCount = clock.function();
        TZelvoDrives drives(s);
        ScratchVolume volume;
        // Type, source label and path must all match, so another tmpfs of the system cannot be
        // taken for the test's volume.
        const auto mounted = [&] {
            for (const Platform::MountEntry &mount : drives.Mounts()) {
                if (mount.fsType == u"tmpfs" && mount.source == u"zelvotest"
                    && mount.mountPoint == volume.path())
                    return true;
            }
            return false;
        };
        // Also makes the list read the table before the mount, so that the later steps depend on
        // the change being noticed.
        QVERIFY(!mounted());
        QString why;
        // Not every environment lets a test mount something; the test is then skipped with the
        // reason given.
        if (!volume.mountTemporary(why))
            QSKIP(qPrintable(why));
        *clock.now += 250;
        QVERIFY(drives.Refresh());
        QVERIFY(mounted());

        *clock.now += 250;
        // A refresh with no change in between must keep the entries already read.
        QVERIFY(drives.Refresh());
        QVERIFY(mounted());
        const QString mountPoint = volume.path();
        QVERIFY(volume.unmount());
        *clock.now += 250;
        QVERIFY(drives.Refresh());
        // Looks at the mount point alone, so an entry of whatever type left there fails the test.
        for (const Platform::MountEntry &mount : drives.Mounts())
            QVERIFY(mount.mountPoint != mountPoint);
    }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TstDrives)
#include "tst_drives.moc"
