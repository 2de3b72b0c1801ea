/*
 * Mounts volumes for a test, or borrows a folder in shared memory, and clears them away again. The
 * object remembers one mount point and one temporary folder: the mounting methods record the
 * point, remountReadOnly and unmount act on it, and the destructor unmounts before the folder is
 * removed. Failures are reported as text built from errno.
 */
#include "tests/common/scratchvolume.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scratchvolume {

// Reads errno, so it must be called before another system call can change it.
QString errorText(const char *what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ")
           + QString::fromLocal8Bit(std::strerror(errno));
}

// Everything inside the folder dirFd, by the bytes of the names (QDir takes names as text, and
// would miss a name that is not UTF-8). Closes dirFd.
void removeContents(int dirFd)
{
    // On success the stream takes over dirFd, so closedir closes it at the end; on failure it is
    // still ours to close.
    DIR *folder = ::fdopendir(dirFd);
    if (!folder) {
        ::close(dirFd);
        return;
    }
    while (const dirent *entry = ::readdir(folder)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // Unlinking comes first and settles files and symbolic links. What remains is tried as a
        // folder, emptied by recursion and then removed; O_NOFOLLOW keeps the walk from leaving
        // through a link.
        if (::unlinkat(dirFd, name, 0) == 0)
            continue;
        const int inner = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner >= 0)
            removeContents(inner);
        ::unlinkat(dirFd, name, AT_REMOVEDIR);
    }
    ::closedir(folder);
}

} // namespace scratchvolume

ScratchVolume::~ScratchVolume()
{
    // The mount has to go first, because fFolder deletes its folder only after this body has run.
    // A mounted tmpfs takes its contents with it, whereas a folder in shared memory must be
    // emptied here.
    unmount();
    if (fFolder && fSharedMemoryFolder) {
        const int folder = ::open(QFile::encodeName(fFolder->path()).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder >= 0)
            scratchvolume::removeContents(folder);
    }
}

void ScratchVolume::PrepareNamespace()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // When this is refused, nothing is reported and later mounts land in the shared namespace.
    if (::unshare(CLONE_NEWNS) == 0) {
        // Without this the new mounts would still reach the parent namespace.
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    }
}

bool ScratchVolume::mount(const QString &mountPoint,
                          QString &why,
                          const char *options,
                          const char *type,
                          unsigned long flags)
{
    QDir().mkpath(mountPoint);
    const QByteArray point = QFile::encodeName(mountPoint);
    if (::mount("zelvotest", point.constData(), type, flags, options) != 0) {
        why = scratchvolume::errorText(
            QByteArray(QByteArrayLiteral("cannot mount a ") + type + " volume here").constData());
        return false;
    }
    // Only this latest point is remembered, so call unmount before mounting again with the same
    // object.
    fMountPoint = point;
    return true;
}

bool ScratchVolume::mountTemporary(QString &why, const char *options, const char *type)
{
    fFolder = std::make_unique<QTemporaryDir>();
    if (!fFolder->isValid()) {
        why = QStringLiteral("no temporary folder");
        return false;
    }
    return mount(fFolder->path(), why, options, type);
}

bool ScratchVolume::otherVolume(const QString &near, QString &why, const char *options)
{
    if (mountTemporary(why, options))
        return true;
    // Replaces the folder whose mount failed. why still holds the reason for that, and the text
    // below is added to it.
    fFolder = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/zelvo-XXXXXX"));
    // Two folders are on different volumes exactly when their device numbers differ, so equal
    // numbers, or a failed stat, rule the folder out.
    struct stat here = {};
    struct stat there = {};
    if (!fFolder->isValid() || ::stat(QFile::encodeName(near).constData(), &here) != 0
        || ::stat(QFile::encodeName(fFolder->path()).constData(), &there) != 0
        || here.st_dev == there.st_dev) {
        fFolder.reset();
        why += QStringLiteral("; and /dev/shm is no other volume");
        return false;
    }
    fSharedMemoryFolder = true;
    return true;
}

bool ScratchVolume::bind(const QString &source, const QString &mountPoint, QString &why)
{
    QDir().mkpath(mountPoint);
    const QByteArray point = QFile::encodeName(mountPoint);
    if (::mount(QFile::encodeName(source).constData(), point.constData(), nullptr, MS_BIND, nullptr)
        != 0) {
        why = scratchvolume::errorText("cannot bind-mount here");
        return false;
    }
    fMountPoint = point;
    return true;
}

bool ScratchVolume::remountReadOnly(QString &why)
{
    // Without a recorded mount the path is empty, the call fails and why is set.
    if (::mount(nullptr, fMountPoint.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        why = scratchvolume::errorText("cannot remount read-only");
        return false;
    }
    return true;
}

bool ScratchVolume::unmount()
{
    if (fMountPoint.isEmpty())
        return false;
    const bool gone = ::umount2(fMountPoint.constData(), MNT_DETACH) == 0;
    // Forgotten even if the call failed, so neither a second unmount nor the destructor tries
    // again.
    fMountPoint.clear();
    return gone;
}

QString ScratchVolume::path(const QString &relative) const
{
    // After mount or bind alone there is no folder of its own, so the result is empty although a
    // volume is mounted.
    if (!fFolder)
        return QString();
    return relative.isEmpty() ? fFolder->path() : fFolder->path() + u'/' + relative;
}
