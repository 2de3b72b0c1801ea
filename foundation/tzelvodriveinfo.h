#pragma once

#include "foundation/zelvodrivetypes.h"

#include <QString>

class TZelvoDrives;

// One drive of the drive list: a mounted volume (root, /home, a memory stick, a network mount,
// ...), or an optical drive without a mounted disc. Made and owned by the list, which keeps a
// record for as long as it lives: a volume that goes away keeps its record in mode dmNoDrive, and
// a volume mounted again on the same folder gets the same record back, with its remembered folder.
// The no-drive record stands for "no drive": empty mount point, dmNoDrive, dtNoDrive, device 0.
//
// Readers on any thread: the getters take the list's lock (never hold it across a call that may
// wait).
class TZelvoDriveInfo
{
public:
    TZelvoDriveInfo(const TZelvoDriveInfo &) = delete;
    TZelvoDriveInfo &operator=(const TZelvoDriveInfo &) = delete;

    // In place of a drive letter: the folder the volume is mounted on; empty for the no-drive
    // record and for an optical drive without a mounted disc.
    QString MountPoint() const;
    // What is mounted: "/dev/sda2", "server:/export", "tmpfs"; for an optical drive without a
    // disc its device ("/dev/sr0").
    QString Device() const;
    // The file-system type ("ext4", "nfs4", "autofs").
    QString FileSystem() const;

    TZelvoDriveType DriveType() const;
    // The type as the mount table gives it: dtNoDrive for an automount point with nothing mounted,
    // else the same as DriveType.
    TZelvoDriveType BaseDriveType() const;
    // Equal for two volumes on one physical disk: 100 plus the disk's place among the system's
    // disks; a volume on no disk (network, memory) has a number of its own below 0.
    int DeviceNumber() const;
    TZelvoDriveInterface InterfaceType() const;
    // The network target of a network volume ("server:/export", "//server/share"); kept when the
    // volume goes away.
    QString RemotePath() const;

    // The stored mode, except for a network volume, whose mount is looked up again on every call
    // (mounted dmOnline, only the automount point dmGhosted, gone dmNoDisk) and stored.
    TZelvoDriveMode DriveMode() const;

    // The folder last shown on this drive, while it still exists (a quick probe), else the mount
    // point; empty in mode dmNoDrive. May wait up to the quick probe's bound on a network volume.
    QString CurrentDirectory() const;
    void SetCurrentDirectory(const QString &directory);
    // The folder last shown on this drive as it was stored, whether it still exists or not;
    // empty when none was stored.
    QString RememberedDirectory() const;

    // Slow to reach: an unknown, vanished, network or optical drive, or a memory stick.
    bool SlowDevice() const;

private:
    friend class TZelvoDrives;
    explicit TZelvoDriveInfo(TZelvoDrives *owner);

    TZelvoDrives *const fOwner;
    // All below guarded by the owner's lock.
    QString fCurrentDirectory;
    mutable QString fRemotePath; // DriveMode renews it
    QString fMountPoint;
    QString fDevice;
    QString fFileSystem;
    mutable TZelvoDriveMode fDriveMode = dmNoDrive; // DriveMode renews it
    TZelvoDriveType fDriveType = dtNoDrive;
    TZelvoDriveType fBaseDriveType = dtNoDrive;
    int fDeviceNumber = 0;
    int fOwnDeviceNumber = 0; // the number while the volume lies on no disk
    TZelvoDriveInterface fInterfaceType = diUnknown;
};
