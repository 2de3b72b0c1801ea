#include "platform/lockfile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// The holder as QLockFile describes it: process id, program, host name, machine id, boot id.
QByteArray lockFileHolder()
{
    const QByteArray program
        = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName().toUtf8();
    return QByteArray::number(qint64(::getpid())) + '\n' + program + '\n'
           + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n'
           + QSysInfo::bootUniqueId() + '\n';
}

} // namespace

LockFile::LockFile(QByteArray path)
    : fPath(std::move(path))
{}

LockFile::~LockFile()
{
    unlock();
}

int LockFile::tryLock()
{
    if (fFd >= 0)
        return 0;
    const int fd = ::open(fPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK || error == EINTR ? EWOULDBLOCK : error;
    }
    // The holder before may have removed the file between this open and the flock: the lock is
    // then on a file nobody else finds any more.
    struct stat held
    {
    };
    struct stat named
    {
    };
    if (::fstat(fd, &held) != 0 || ::lstat(fPath.constData(), &named) != 0
        || held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
        ::close(fd);
        return EWOULDBLOCK;
    }
    // Only for whoever reads it (QLockFile asks whether its holder still runs); the lock itself
    // is the flock.
    const QByteArray holder = lockFileHolder();
    if (::ftruncate(fd, 0) != 0 || ::write(fd, holder.constData(), size_t(holder.size())) < 0)
        qWarning("Cannot describe the holder in %s", fPath.constData());
    fFd = fd;
    return 0;
}

void LockFile::unlock()
{
    if (fFd < 0)
        return;
    ::unlink(fPath.constData());
    ::close(fFd);
    fFd = -1;
}

SharedLockFile::SharedLockFile(QByteArray path)
    : fPath(std::move(path))
{}

SharedLockFile::~SharedLockFile()
{
    unlock();
}

int SharedLockFile::open()
{
    if (fFd >= 0)
        return 0;
    fFd = ::open(fPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    return fFd >= 0 ? 0 : errno;
}

namespace {

// A lock of type over the whole file through the descriptor's own open file description.
int lockWholeFile(int fd, int command, short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    while (::fcntl(fd, command, &lock) != 0) {
        if (errno != EINTR)
            return errno == EAGAIN || errno == EACCES ? EWOULDBLOCK : errno;
    }
    return 0;
}

} // namespace

int SharedLockFile::probe(bool &held)
{
    held = false;
    if (const int error = open())
        return error;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fFd, F_OFD_GETLK, &lock) != 0)
        return errno;
    held = lock.l_type != F_UNLCK;
    return 0;
}

int SharedLockFile::lockShared()
{
    if (const int error = open())
        return error;
    return lockWholeFile(fFd, F_OFD_SETLKW, F_RDLCK);
}

int SharedLockFile::tryExclusive()
{
    if (const int error = open())
        return error;
    return lockWholeFile(fFd, F_OFD_SETLK, F_WRLCK);
}

void SharedLockFile::unlock()
{
    if (fFd < 0)
        return;
    ::close(fFd);
    fFd = -1;
}

} // namespace Platform
