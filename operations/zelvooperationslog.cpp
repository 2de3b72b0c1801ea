#include "operations/zelvooperationslog.h"

#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"

#include <QFile>
#include <QLocale>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::mutex &operationLogLock()
{
    static std::mutex lock;
    return lock;
}

bool writeWholeBlock(int fd, const QByteArray &data)
{
    const char *at = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

} // namespace

QString OperationsLogFileName()
{
    return GetSettingsFile(QStringLiteral("Operations"), QStringLiteral(".log"));
}

QString OperationsLogDateLine(const QDateTime &when)
{
    return QLocale::system().toString(when, QStringLiteral("dd-MMM-yyyy hh:mm"));
}

bool AppendOperationsLogBlock(const QString &fileName,
                              const QStringList &lines,
                              const QDateTime &when)
{
    QByteArray block = OperationsLogDateLine(when).toUtf8() + "\r\n";
    for (const QString &line : lines)
        block += line.toUtf8() + "\r\n";
    block += "\r\n";

    std::lock_guard lock(operationLogLock());
    const QByteArray path = QFile::encodeName(fileName);
    // The names of the user's files are the user's alone; a link put in the log's place is not
    // followed, and another user's settings folder is not written.
    if (IsInForeignSettingsFolder(fileName))
        return false;
    const int fd
        = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // Another copy of the program may append at the same moment.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return false;
        }
    }
    const bool written = writeWholeBlock(fd, block);
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return written;
}
