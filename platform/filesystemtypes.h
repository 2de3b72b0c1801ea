#pragma once

#include <QString>

// Families of file-system types as mountinfo names them ("ext4", "nfs4", "fuse.sshfs"). Pure
// functions of the name; safe on any thread.
namespace Platform {

// A file system served over the network: NFS, SMB, sshfs and the other network file systems,
// FUSE ones included.
bool IsNetworkFileSystem(const QString &fsType);
// tmpfs and ramfs: volumes that live in memory.
bool IsRamFileSystem(const QString &fsType);
// Kernel interfaces that are mounted but hold no user files (proc, sysfs, cgroup, ...).
bool IsPseudoFileSystem(const QString &fsType);
// The kernel automounter's placeholder: a folder that mounts something when it is entered.
bool IsAutomountFileSystem(const QString &fsType);
// A call on this file system may wait without limit for something outside the kernel: a network
// server, the automounter, or a FUSE daemon (fuseblk, a FUSE driver of a local disk, excepted).
bool MayBlockIndefinitely(const QString &fsType);

} // namespace Platform
