#pragma once

#include <QByteArray>
#include <QtGlobal>

// The DOS attribute bits that the vfat driver keeps beside the Linux mode, read and written
// through its FAT_IOCTL_GET_ATTRIBUTES / FAT_IOCTL_SET_ATTRIBUTES calls. Other file systems have
// no such bits. Blocking; any thread.
namespace Platform {

// The bits as the driver numbers them (linux/msdos_fs.h).
constexpr quint32 FatSystemBit = 0x04;
constexpr quint32 FatArchiveBit = 0x20;

// Whether the file system of the open descriptor, or of the path, is FAT (vfat or msdos). The
// descriptor's is asked only when it is on a block device.
bool IsFatVolume(int fd);
bool IsFatVolumePath(const QByteArray &path);

// Reads the bits of name inside the open folder dirFd (AT_FDCWD: name is a path); 0 or errno.
// Links are not followed: a FAT volume has none.
int ReadFatAttributes(int dirFd, const char *name, quint32 &bits);
int ReadFatAttributes(const QByteArray &path, quint32 &bits);
// Sets the system and archive bits of path to those of bits, the driver's other bits kept.
int WriteFatAttributes(const QByteArray &path, quint32 bits);

} // namespace Platform
