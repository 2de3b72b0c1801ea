#pragma once

#include <QList>
#include <QString>

// The mounted volumes as the kernel lists them for this process (/proc/self/mountinfo), and what
// kind of volume holds a path. Stateless; every call reads the files again. Safe on any thread.
namespace Platform {

struct MountEntry
{
    QString mountPoint; // absolute, without trailing "/" except for the root itself
    QString root;       // the folder of the volume shown at mountPoint ("/" unless a bind mount)
    QString fsType;     // "ext4", "nfs4", "fuse.sshfs", ...
    QString source;     // "/dev/sda1", "server:/export", "tmpfs", ...
    int major = 0;      // device numbers of the volume (0:N for virtual file systems)
    int minor = 0;
};

// What a volume is to the user; the same classes the drive list shows.
enum class VolumeKind { Fixed, Removable, Remote, CD, Ram };

// Parses a file in the mountinfo format; lines that do not parse are skipped. The order of the
// file is kept (a later mount over the same point comes later).
QList<MountEntry> ReadMountInfo(const QString &fileName = QStringLiteral("/proc/self/mountinfo"));

// The mount among mounts whose mount point is the longest leading folder path of path (a later
// entry wins a tie: it is mounted on top). The path is taken as given: callers pass an absolute,
// clean path (see MountOfPath). An empty entry when none matches.
MountEntry FindMountOfPath(const QList<MountEntry> &mounts, const QString &path);

// The volume that holds path on this system. Links in the existing part of the path are
// resolved first, so a link into another volume answers that volume.
MountEntry MountOfPath(const QString &path);

// Network file systems (NFS, SMB, sshfs and other FUSE network file systems), RAM file systems,
// optical drives (/dev/sr*), removable media (the disk's sysfs "removable" flag, or a disk on
// the USB bus); everything else is fixed.
VolumeKind ClassifyMount(const MountEntry &mount);

} // namespace Platform
