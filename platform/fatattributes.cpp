#include "platform/fatattributes.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace Platform {

namespace {

bool isFatMagic(const struct statfs &info)
{
    return info.f_type == MSDOS_SUPER_MAGIC;
}

// O_NONBLOCK: a FIFO on a folder mounted over the FAT volume's one must not stall the open.
int openEntry(int dirFd, const char *name)
{
    return ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

int readFrom(int fd, quint32 &bits)
{
    __u32 attributes = 0;
    if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) != 0)
        return errno;
    bits = attributes;
    return 0;
}

} // namespace

bool IsFatVolume(int fd)
{
    // FAT lives on a block device: the file systems of device 0:n (network, FUSE, tmpfs) are not
    // asked, as a statfs there may go to a server.
    struct stat st;
    if (::fstat(fd, &st) != 0 || major(st.st_dev) == 0)
        return false;
    struct statfs info;
    return ::fstatfs(fd, &info) == 0 && isFatMagic(info);
}

bool IsFatVolumePath(const QByteArray &path)
{
    struct statfs info;
    return ::statfs(path.constData(), &info) == 0 && isFatMagic(info);
}

int ReadFatAttributes(int dirFd, const char *name, quint32 &bits)
{
    const int fd = openEntry(dirFd, name);
    if (fd < 0)
        return errno;
    const int error = readFrom(fd, bits);
    ::close(fd);
    return error;
}

int ReadFatAttributes(const QByteArray &path, quint32 &bits)
{
    return ReadFatAttributes(AT_FDCWD, path.constData(), bits);
}

int WriteFatAttributes(const QByteArray &path, quint32 bits)
{
    const int fd = openEntry(AT_FDCWD, path.constData());
    if (fd < 0)
        return errno;
    quint32 present = 0;
    int error = readFrom(fd, present);
    if (error == 0) {
        constexpr quint32 settable = FatSystemBit | FatArchiveBit;
        __u32 wanted = (present & ~settable) | (bits & settable);
        if (wanted != present && ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &wanted) != 0)
            error = errno;
    }
    ::close(fd);
    return error;
}

} // namespace Platform
