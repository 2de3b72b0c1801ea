/*
 * Gives threads access to one drive record whose fields the owning list rewrites while it
 * refreshes. The getters copy a field under the list's lock, so two successive calls may show
 * states from before and after a refresh. DriveMode and CurrentDirectory may have to ask the
 * system and release the lock before they do. A record reaches its list through a plain pointer
 * and must not be used once the list is gone.
 */
#include "foundation/tzelvodriveinfo.h"

#include "foundation/tpathprobe.h"
#include "foundation/tzelvodrives.h"

TZelvoDriveInfo::TZelvoDriveInfo(TZelvoDrives *owner)
    : fOwner(owner)
{}

QString TZelvoDriveInfo::MountPoint() const
{
    std::lock_guard lock(fOwner->fLock);
    return fMountPoint;
}

QString TZelvoDriveInfo::Device() const
{
    std::lock_guard lock(fOwner->fLock);
    return fDevice;
}

QString TZelvoDriveInfo::FileSystem() const
{
    std::lock_guard lock(fOwner->fLock);
    return fFileSystem;
}

TZelvoDriveType TZelvoDriveInfo::DriveType() const
{
    std::lock_guard lock(fOwner->fLock);
    return fDriveType;
}

TZelvoDriveType TZelvoDriveInfo::BaseDriveType() const
{
    std::lock_guard lock(fOwner->fLock);
    return fBaseDriveType;
}

int TZelvoDriveInfo::DeviceNumber() const
{
    std::lock_guard lock(fOwner->fLock);
    return fDeviceNumber;
}

TZelvoDriveInterface TZelvoDriveInfo::InterfaceType() const
{
    std::lock_guard lock(fOwner->fLock);
    return fInterfaceType;
}

QString TZelvoDriveInfo::RemotePath() const
{
    std::lock_guard lock(fOwner->fLock);
    return fRemotePath;
}

TZelvoDriveMode TZelvoDriveInfo::DriveMode() const
{
    {
        std::lock_guard lock(fOwner->fLock);
        // A network volume that went away has type dtNoDrive after a refresh, so its stored mode
        // is returned here too. The block ends before remoteMode, which takes the lock itself.
        if (fDriveType != dtRemote || this == fOwner->fNoDriveInfo.get())
            return fDriveMode;
    }
    return fOwner->remoteMode(this);
}

QString TZelvoDriveInfo::CurrentDirectory() const
{
    QString directory;
    QString mountPoint;
    {
        std::lock_guard lock(fOwner->fLock);
        if (fDriveMode == dmNoDrive)
            return QString();
        directory = fCurrentDirectory;
        mountPoint = fMountPoint;
    }
    // Probed without the lock: on a network volume the probe may wait.
    if (!directory.isEmpty() && PathExists(directory, eftFolder, true) == perExists)
        return directory;
    return mountPoint;
}

void TZelvoDriveInfo::SetCurrentDirectory(const QString &directory)
{
    std::lock_guard lock(fOwner->fLock);
    fCurrentDirectory = directory;
}

QString TZelvoDriveInfo::RememberedDirectory() const
{
    std::lock_guard lock(fOwner->fLock);
    return fCurrentDirectory;
}

bool TZelvoDriveInfo::SlowDevice() const
{
    std::lock_guard lock(fOwner->fLock);
    switch (fDriveType) {
    case dtUnknown:
    case dtNoDrive:
    case dtRemote:
    case dtCD:
        return true;
    default:
        // A USB hard disk that is not marked removable has diUSB and does not count as slow; a
        // stick has diUSBMEM and does.
        return fInterfaceType == diUSBMEM;
    }
}
