/*
 * Asks the kernel about single paths through open, realpath and lstat, with names converted by
 * QFile::encodeName. The functions share no state and can be called in any order.
 */
#include "platform/fileprobe.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

int CreateAndRemoveNewFile(const QString &fileName)
{
    const QByteArray name = QFile::encodeName(fileName);
    // O_EXCL also refuses a symbolic link at the name, so nothing outside the folder is touched.
    const int fd
        = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlink(name.constData());
    return 0;
}

QString RealPath(const QString &path)
{
    if (path.isEmpty())
        return QString();
    // The null buffer makes realpath allocate the result itself, so it must be freed, and only
    // after decodeName has made its own copy.
    char *resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved)
        return QString();
    const QString result = QFile::decodeName(resolved);
    std::free(resolved);
    return result;
}

QDateTime EntryModificationTime(const QString &path)
{
    struct stat info
    {
    };
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QDateTime();
    // Whole seconds and the nanosecond rest are joined as milliseconds: 5 s and 250000000 ns give
    // 5250.
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000
                                          + info.st_mtim.tv_nsec / 1000000);
}

} // namespace Platform
