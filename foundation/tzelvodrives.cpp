/*
 * Builds the drive list from the system's mount table and block devices and answers which drive a
 * path lies on. Refresh reads both sources, updates one lasting record per mount point or empty
 * optical drive, and publishes the listed records in a new order list. The queries trigger a first
 * Refresh if none has happened, and after that work on what the last one left. One lock guards the
 * list and the fields of its records, and methods release it before calling others that take it.
 * Record pointers handed out stay valid until the list is destroyed.
 */
#include "foundation/tzelvodrives.h"

#include "foundation/tzelvodriveinfo.h"
#include "platform/blockdevices.h"
#include "platform/filesystemtypes.h"
#include "platform/mounttablepoll.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>

namespace tzelvodrives {

// Refreshes closer together than this read nothing.
constexpr quint32 RefreshInterval = 250;

// A file of /proc reports no size: read to its end.
QByteArray readWhole(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Compares whole path components: "/home2" starts with "/home", but the character after the prefix
// is "2", so it is not under it. The index is in range because a path that starts with the folder
// and differs from it is longer. The root needs its own case since its slash is already part of
// the prefix.
bool isUnderFolder(const QString &path, const QString &folder)
{
    if (folder == u"/")
        return path.startsWith(u'/');
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == u'/');
}

// Folders that hold the system's own mounts (boot and firmware partitions, runtime and container
// mounts, snaps, /tmp); removable media that udisks mounts under /run/media are the user's.
bool isSystemArea(const QString &mountPoint)
{
    static const QStringList systemAreas = {QStringLiteral("/boot"),
                                            QStringLiteral("/dev"),
                                            QStringLiteral("/efi"),
                                            QStringLiteral("/proc"),
                                            QStringLiteral("/run"),
                                            QStringLiteral("/snap"),
                                            QStringLiteral("/sys"),
                                            QStringLiteral("/tmp"),
                                            QStringLiteral("/usr"),
                                            QStringLiteral("/var")};
    // Must come before the loop, where "/run" would also match everything under "/run/media".
    if (isUnderFolder(mountPoint, QStringLiteral("/run/media")))
        return false;
    for (const QString &area : systemAreas) {
        if (isUnderFolder(mountPoint, area))
            return true;
    }
    return false;
}

bool isFuse(const QString &fsType)
{
    return fsType == u"fuse" || fsType == u"fuseblk" || fsType.startsWith(QStringLiteral("fuse."));
}

bool isListedVolume(const Platform::MountEntry &mount, bool onDisk)
{
    // The root is listed whatever its file system, so this test precedes the exclusions.
    if (mount.mountPoint == u"/")
        return true;
    if (Platform::IsPseudoFileSystem(mount.fsType) || isSystemArea(mount.mountPoint))
        return false;
    return Platform::IsAutomountFileSystem(mount.fsType)
           || Platform::IsNetworkFileSystem(mount.fsType) || Platform::IsRamFileSystem(mount.fsType)
           || isFuse(mount.fsType) || onDisk || mount.source.startsWith(QStringLiteral("/dev/"));
}

TZelvoDriveInterface interfaceOf(const Platform::BlockDisk *disk)
{
    if (!disk)
        return diUnknown;
    switch (disk->bus) {
    case Platform::BlockBus::USB:
        // A memory stick is a USB disk whose medium is removable; a disc drive is never one.
        return disk->removable && !disk->optical ? diUSBMEM : diUSB;
    case Platform::BlockBus::IDE:
        return diIDE;
    case Platform::BlockBus::SCSI:
        return diSCSI;
    case Platform::BlockBus::Firewire:
        return di1394;
    case Platform::BlockBus::Unknown:
        break;
    }
    return diUnknown;
}

// The disk numbers count from 100, so they never meet the numbers of records on no disk.
constexpr int DiskNumberBase = 100;

// Guards only the creation and release of the global list; the list's contents have their own
// lock.
std::mutex globalDriveListLock;
std::unique_ptr<TZelvoDrives> globalDriveList;

} // namespace tzelvodrives

EZelvoDrivesError::EZelvoDrivesError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

TZelvoDrives::TZelvoDrives(TZelvoDriveSources sources)
    : fSources(std::move(sources))
    , fNoDriveInfo(new TZelvoDriveInfo(this))
{}

TZelvoDrives::~TZelvoDrives() = default;

quint32 TZelvoDrives::tick() const
{
    return fSources.tickCount ? fSources.tickCount() : ZelvoTickCount();
}

TZelvoDriveInfo *TZelvoDrives::recordFor(std::map<QString, std::unique_ptr<TZelvoDriveInfo>> &pool,
                                         const QString &key)
{
    // The caller holds the list's lock. A new record takes the next own number, counting down, and
    // keeps it for life, so a volume mounted again on the same folder gets the same number back.
    auto &slot = pool[key];
    if (!slot) {
        slot.reset(new TZelvoDriveInfo(this));
        slot->fOwnDeviceNumber = fNextOwnNumber--;
        slot->fDeviceNumber = slot->fOwnDeviceNumber;
    }
    return slot.get();
}

bool TZelvoDrives::Refresh()
{
    std::lock_guard lock(fLock);
    // The unsigned difference stays right when the tick counter wraps: from 4294967200 to 100 it
    // is 196, which is still below 250. The result false means that nothing was looked at, not
    // that nothing changed.
    if (fRefreshed && quint32(tick() - fLastRefresh) < tzelvodrives::RefreshInterval)
        return false;

    // The panels ask every half second: the table is rebuilt (sysfs read for every disk) only
    // when the mounts or the block devices changed.
    if (!fMountTablePoll)
        fMountTablePoll = std::make_unique<Platform::MountTablePoll>(fSources.mountInfoFile);
    if (fMountTablePoll->Changed())
        fMountTable = tzelvodrives::readWhole(fSources.mountInfoFile);
    // The zero byte separates the two parts, so text moving from one to the other cannot yield the
    // same signature.
    const QByteArray signature = fMountTable + '\0' + Platform::BlockDeviceNames(fSources.sysRoot);
    if (fRefreshed && signature == fSignature) {
        fLastRefresh = tick();
        return true;
    }
    fSignature = signature;

    const QList<Platform::MountEntry> mounts = Platform::ReadMountInfo(fSources.mountInfoFile);
    const QList<Platform::BlockDisk> disks = Platform::ReadBlockDisks(fSources.sysRoot);

    // The mount on top of each folder, in mount-point order.
    QMap<QString, Platform::MountEntry> topMounts;
    // Inserting replaces an earlier mount on the same folder, so the last one in the table
    // remains. With an automount entry followed by a network mount on one folder, the network
    // mount is kept.
    for (const Platform::MountEntry &mount : mounts)
        topMounts.insert(mount.mountPoint, mount);

    std::vector<TZelvoDriveInfo *> listed;
    QSet<int> disksWithVolume;
    for (const Platform::MountEntry &mount : std::as_const(topMounts)) {
        const int diskIndex = Platform::FindDiskOfVolume(
            disks, fSources.sysRoot, mount.major, mount.minor, mount.source);
        // Noted before unlisted mounts are skipped: a disc mounted in a system folder must not
        // make its drive appear as empty further down.
        if (diskIndex >= 0)
            disksWithVolume.insert(diskIndex);
        if (!tzelvodrives::isListedVolume(mount, diskIndex >= 0))
            continue;
        const Platform::BlockDisk *disk = diskIndex >= 0 ? &disks[diskIndex] : nullptr;

        TZelvoDriveInfo *drive = recordFor(fVolumeRecords, mount.mountPoint);
        drive->fMountPoint = mount.mountPoint;
        drive->fDevice = mount.source;
        drive->fFileSystem = mount.fsType;
        drive->fDriveMode = dmOnline;
        TZelvoDriveType type;
        if (Platform::IsAutomountFileSystem(mount.fsType)) {
            // Nothing is mounted on the automount point yet: the volume is known, not connected.
            type = dtRemote;
            drive->fDriveMode = dmGhosted;
        } else if (Platform::IsNetworkFileSystem(mount.fsType)) {
            type = dtRemote;
            // Not cleared in the other branches, so the target stays known while only the
            // automount point is left.
            drive->fRemotePath = mount.source;
        } else if (Platform::IsRamFileSystem(mount.fsType)) {
            type = dtRam;
        } else if ((disk && disk->optical) || mount.fsType == u"iso9660") {
            // Tested before the removable case, because an optical drive may be removable or on
            // USB as well and must still become dtCD.
            type = dtCD;
        } else if (disk && (disk->removable || disk->bus == Platform::BlockBus::USB)) {
            type = dtRemovable;
        } else {
            type = dtFixed;
        }
        drive->fDriveType = type;
        drive->fBaseDriveType = drive->fDriveMode == dmGhosted ? dtNoDrive : type;
        // Two partitions of the disk at place 1 both get 101, which is how EqualDriveID recognises
        // them as one disk.
        drive->fDeviceNumber
            = disk ? tzelvodrives::DiskNumberBase + diskIndex : drive->fOwnDeviceNumber;
        drive->fInterfaceType = tzelvodrives::interfaceOf(disk);
        listed.push_back(drive);
    }

    // Optical drives without a mounted disc still show, as drives without a medium.
    for (int i = 0; i < disks.size(); ++i) {
        if (!disks[i].optical || disksWithVolume.contains(i))
            continue;
        // Empty drives have a pool of their own, keyed by disk name. Once the disc is mounted, the
        // volume's record is listed instead and this one becomes no drive.
        TZelvoDriveInfo *drive = recordFor(fEmptyDriveRecords, disks[i].name);
        drive->fMountPoint.clear();
        drive->fDevice = QStringLiteral("/dev/") + disks[i].name;
        drive->fFileSystem.clear();
        drive->fDriveMode = dmNoDisk;
        drive->fDriveType = dtCD;
        drive->fBaseDriveType = dtCD;
        drive->fDeviceNumber = tzelvodrives::DiskNumberBase + i;
        drive->fInterfaceType = tzelvodrives::interfaceOf(&disks[i]);
        listed.push_back(drive);
    }

    // Volumes that went away keep their records (callers may hold them) as no drive.
    const QSet<TZelvoDriveInfo *> present(listed.cbegin(), listed.cend());
    for (auto *pool : {&fVolumeRecords, &fEmptyDriveRecords}) {
        for (auto &[key, drive] : *pool) {
            if (present.contains(drive.get()))
                continue;
            // Mount point, device, remote path and remembered folder are left alone, so a
            // returning volume finds its folder again.
            drive->fDriveMode = dmNoDrive;
            drive->fDriveType = dtNoDrive;
            drive->fBaseDriveType = dtNoDrive;
        }
    }

    fDrives = std::move(listed);
    fMounts = mounts;
    fLastRefresh = tick();
    fRefreshed = true;
    return true;
}

void TZelvoDrives::RefreshNewDrives()
{
    Refresh();
}

void TZelvoDrives::ensureRefreshed()
{
    {
        // The lock is released before Refresh, which takes it itself. If two threads get this far,
        // the second Refresh finds the work done.
        std::lock_guard lock(fLock);
        if (fRefreshed)
            return;
    }
    Refresh();
}

int TZelvoDrives::Count()
{
    ensureRefreshed();
    std::lock_guard lock(fLock);
    return int(fDrives.size());
}

TZelvoDriveInfo *TZelvoDrives::GetDrive(int index)
{
    ensureRefreshed();
    std::lock_guard lock(fLock);
    // Another thread may shorten the list between Count and this call; a stale index then yields
    // the no-drive record instead of null.
    if (index < 0 || index >= int(fDrives.size()))
        return fNoDriveInfo.get();
    return fDrives[size_t(index)];
}

// The longest matching mount point wins: for "/home/a" both "/" and "/home" match, and "/home" is
// taken. The caller holds the lock and passes a cleaned absolute path.
TZelvoDriveInfo *TZelvoDrives::driveByPathLocked(const QString &cleanPath) const
{
    TZelvoDriveInfo *best = fNoDriveInfo.get();
    qsizetype bestLength = -1;
    for (TZelvoDriveInfo *drive : fDrives) {
        const QString &mountPoint = drive->fMountPoint;
        // An empty mount point has to be skipped, as isUnderFolder would accept it for every
        // absolute path.
        if (!mountPoint.isEmpty() && mountPoint.size() > bestLength
            && tzelvodrives::isUnderFolder(cleanPath, mountPoint)) {
            best = drive;
            bestLength = mountPoint.size();
        }
    }
    return best;
}

TZelvoDriveInfo *TZelvoDrives::GetDriveByPath(const QString &path)
{
    if (!path.startsWith(u'/'))
        return fNoDriveInfo.get();
    ensureRefreshed();
    // Works on the text alone, so "/home/../mnt/x" is looked up as "/mnt/x" and symbolic links are
    // not followed.
    const QString cleanPath = QDir::cleanPath(path);
    std::lock_guard lock(fLock);
    return driveByPathLocked(cleanPath);
}

bool TZelvoDrives::DiskInDrive(const QString &path)
{
    if (path.isEmpty())
        throw EZelvoDrivesError(QStringLiteral("Drive spec cannot be empty"));
    TZelvoDriveInfo *drive = GetDriveByPath(path);
    std::lock_guard lock(fLock);
    // Uses the mode stored by the last refresh or DriveMode call, without a new look at the mount
    // table. Ghosted volumes and paths on no drive answer false.
    return drive->fDriveMode == dmOnline;
}

bool TZelvoDrives::EqualDriveID(const QString &source, const QString &destination)
{
    TZelvoDriveInfo *first = GetDriveByPath(source);
    TZelvoDriveInfo *second = GetDriveByPath(destination);
    // Two paths on no drive share one record and would otherwise count as equal.
    if (first == fNoDriveInfo.get() || second == fNoDriveInfo.get())
        return false;
    if (first == second)
        return true;
    std::lock_guard lock(fLock);
    return first->fDeviceNumber == second->fDeviceNumber;
}

QList<Platform::MountEntry> TZelvoDrives::Mounts()
{
    ensureRefreshed();
    std::lock_guard lock(fLock);
    return fMounts;
}

// Called without the lock, which is held only to copy the mount point and to store the result, not
// while the table is read.
TZelvoDriveMode TZelvoDrives::remoteMode(const TZelvoDriveInfo *drive)
{
    QString mountPoint;
    {
        std::lock_guard lock(fLock);
        mountPoint = drive->fMountPoint;
    }
    // Only the mount table is asked: touching the volume itself could wait for a dead server.
    const QList<Platform::MountEntry> mounts = Platform::ReadMountInfo(fSources.mountInfoFile);
    const Platform::MountEntry *top = nullptr;
    // No early exit: the last match is the mount on top of the folder.
    for (const Platform::MountEntry &mount : mounts) {
        if (mount.mountPoint == mountPoint)
            top = &mount;
    }
    TZelvoDriveMode mode = dmNoDisk;
    if (!mountPoint.isEmpty() && top)
        mode = Platform::IsAutomountFileSystem(top->fsType) ? dmGhosted : dmOnline;

    std::lock_guard lock(fLock);
    drive->fDriveMode = mode;
    // In mode dmOnline top is not null. An automount entry leaves the stored network target as it
    // was.
    if (mode == dmOnline && Platform::IsNetworkFileSystem(top->fsType))
        drive->fRemotePath = top->source;
    return mode;
}

TZelvoDrives &DriveList()
{
    std::lock_guard lock(tzelvodrives::globalDriveListLock);
    if (!tzelvodrives::globalDriveList)
        tzelvodrives::globalDriveList = std::make_unique<TZelvoDrives>();
    return *tzelvodrives::globalDriveList;
}

// Destroys the records too, so pointers taken from the list become invalid. A later DriveList call
// starts with a new, unread list.
void FreeDriveList()
{
    std::lock_guard lock(tzelvodrives::globalDriveListLock);
    tzelvodrives::globalDriveList.reset();
}
