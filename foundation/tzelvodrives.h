#pragma once

#include "foundation/zelvodrivetypes.h"
#include "platform/mountinfo.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

class TZelvoDriveInfo;
namespace Platform {
class MountTablePoll;
}

// Raised by the drive list for a call against its contract.
class EZelvoDrivesError : public std::runtime_error
{
public:
    explicit EZelvoDrivesError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Where the drive list reads the system; tests point it at fixture files.
struct TZelvoDriveSources
{
    QString mountInfoFile = QStringLiteral("/proc/self/mountinfo");
    QString sysRoot = QStringLiteral("/sys");
    TTickCountFunction tickCount; // empty: ZelvoTickCount
};

// The drive list: one record per mounted volume the user cares about, in mount-point order, then
// the optical drives that have no disc mounted. Listed are the root and every disk, network,
// memory or FUSE volume and automount point outside the system's own folders (/boot, /dev, /efi,
// /proc, /run, /snap, /sys, /tmp, /usr, /var; media under /run/media are listed). Of two mounts
// on one folder the later, which is on top, counts. Records are typed from the mount table and
// sysfs:
//   automount point with nothing on it  dtRemote, dmGhosted (entering it mounts it)
//   network file system                 dtRemote, RemotePath the mount's source
//   tmpfs, ramfs                        dtRam
//   disc drive, or an ISO 9660 image    dtCD
//   removable flag, or a disk on USB    dtRemovable
//   any other                           dtFixed
// Bus of the disk: USB (diUSBMEM when removable), ata IDE, nvme or SCSI host SCSI, firewire 1394.
//
// Sysfs is read inline during a refresh: it never waits for a device. The list is read on first
// use and then only by Refresh, at most every 250 ms: the path probe calls it, and so should
// whoever learns that the mount table changed (Refresh answers false when it was too early).
//
// Safe on any thread: one lock guards the list and its records; it is never held while a call may
// wait on the file system.
class TZelvoDrives
{
public:
    explicit TZelvoDrives(TZelvoDriveSources sources = {});
    ~TZelvoDrives();

    TZelvoDrives(const TZelvoDrives &) = delete;
    TZelvoDrives &operator=(const TZelvoDrives &) = delete;

    // Reads the mount table and sysfs again, unless the last refresh ended less than 250 ms ago.
    // True when it read.
    bool Refresh();
    // Called when media or network volumes arrive; the same as Refresh, since the bus information
    // is read with every refresh.
    void RefreshNewDrives();

    // The number of listed drives (read first when never read).
    int Count();
    // A listed drive; the no-drive record outside 0..Count-1.
    TZelvoDriveInfo *GetDrive(int index);
    // The drive of a path: the listed volume with the longest mount point that is a leading folder
    // of the path (compared as text, after "." and ".." are taken out; links are not followed).
    // The no-drive record for an empty or relative path and any path not on a disk ("FTP:/...").
    TZelvoDriveInfo *GetDriveByPath(const QString &path);
    TZelvoDriveInfo *NoDriveInfo() const { return fNoDriveInfo.get(); }

    // The drive of the path is in mode dmOnline (the stored mode). Raises EZelvoDrivesError
    // "Drive spec cannot be empty" for an empty path.
    bool DiskInDrive(const QString &path);
    // Both paths lie on one known drive, or on two drives of one physical disk. False when either
    // path is on no drive.
    bool EqualDriveID(const QString &source, const QString &destination);

    // Every mount of the last refresh, listed or not, in the mount table's order (read first when
    // never read): the path probe finds here the volume that really holds a path.
    QList<Platform::MountEntry> Mounts();

    const TZelvoDriveSources &Sources() const { return fSources; }

private:
    friend class TZelvoDriveInfo;

    quint32 tick() const;
    void ensureRefreshed();
    TZelvoDriveInfo *recordFor(std::map<QString, std::unique_ptr<TZelvoDriveInfo>> &pool,
                               const QString &key);
    TZelvoDriveInfo *driveByPathLocked(const QString &cleanPath) const;
    // The network-mode rule of DriveMode.
    TZelvoDriveMode remoteMode(const TZelvoDriveInfo *drive);

    const TZelvoDriveSources fSources;
    mutable std::mutex fLock;
    std::unique_ptr<TZelvoDriveInfo> fNoDriveInfo;
    // Guarded by fLock from here on.
    std::vector<TZelvoDriveInfo *> fDrives; // the listed records, in order
    // Every record ever made, by mount point, and optical drives without a disc by device name.
    std::map<QString, std::unique_ptr<TZelvoDriveInfo>> fVolumeRecords;
    std::map<QString, std::unique_ptr<TZelvoDriveInfo>> fEmptyDriveRecords;
    QList<Platform::MountEntry> fMounts;
    QByteArray fSignature; // the mount table and block device names last read
    // The mount table is read again only when the kernel tells of a mount or unmount since.
    std::unique_ptr<Platform::MountTablePoll> fMountTablePoll;
    QByteArray fMountTable;
    quint32 fLastRefresh = 0;
    bool fRefreshed = false;
    int fNextOwnNumber = -1; // device numbers of records on no disk
};

// The global drive list over the running system, made on first use.
TZelvoDrives &DriveList();
// Frees the global list (module clean-up).
void FreeDriveList();
