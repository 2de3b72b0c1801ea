/*
 * Asks the kernel about a path through stat, lstat or readlink and turns the outcome into plain
 * values. Both stat functions hand their return code and buffer to one shared conversion. The
 * error number it keeps can then be passed to the two classifiers at the end.
 */
#include "platform/pathstat.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace pathstat {

PathStatus statusOf(int rc, const struct stat &st)
{
    PathStatus status;
    // On failure the buffer is ignored and the flags stay false; on success error stays 0.
    if (rc != 0) {
        status.error = errno;
        return status;
    }
    status.exists = true;
    status.directory = S_ISDIR(st.st_mode);
    status.symLink = S_ISLNK(st.st_mode);
    return status;
}

} // namespace pathstat

PathStatus StatPath(const QString &path)
{
    struct stat st = {};
    const int rc = ::stat(QFile::encodeName(path).constData(), &st);
    return pathstat::statusOf(rc, st);
}

PathStatus LStatPath(const QString &path)
{
    struct stat st = {};
    const int rc = ::lstat(QFile::encodeName(path).constData(), &st);
    return pathstat::statusOf(rc, st);
}

QString ReadSymLink(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(name.constData(), buffer.data(), size_t(buffer.size()));
    // readlink cuts a long text without saying so: a result that fills all 4096 bytes may be
    // incomplete and is refused, so 4095 bytes is the longest accepted.
    if (length <= 0 || length >= buffer.size())
        return QString();
    // readlink writes no terminating NUL; its return value alone marks the end.
    buffer.truncate(length);
    return QFile::decodeName(buffer);
}

bool IsNetworkFailure(int error)
{
    switch (error) {
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ETIMEDOUT:
    case ECONNREFUSED:
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
    case ESTALE:
    case EREMOTEIO:
    case ENOLINK:
    case ECOMM:
    case ENODEV:
    case ENXIO:
        return true;
    default:
        return false;
    }
}

bool IsAccessDenied(int error)
{
    return error == EACCES || error == EPERM;
}

} // namespace Platform
