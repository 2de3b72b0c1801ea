#include "platform/meminfo.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Platform {

namespace {

// The number after "name:" in kB; -1 when the line is not there or not a number.
qint64 field(QByteArrayView text, QByteArrayView name)
{
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = text.indexOf('\n', pos);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(pos, end - pos);
        if (line.size() > name.size() && line.startsWith(name) && line[name.size()] == ':') {
            const QByteArrayView rest = line.sliced(name.size() + 1).trimmed();
            qsizetype digits = 0;
            while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
                ++digits;
            bool ok = false;
            const qint64 value = rest.first(digits).toLongLong(&ok);
            return ok ? value : -1;
        }
        pos = end + 1;
    }
    return -1;
}

} // namespace

double ParseMemoryLoad(QByteArrayView meminfoText)
{
    const qint64 total = field(meminfoText, "MemTotal");
    const qint64 available = field(meminfoText, "MemAvailable");
    if (total <= 0 || available < 0 || available > total)
        return -1;
    return double(total - available) * 100.0 / double(total);
}

double ReadMemoryLoad()
{
    // Read once a second by the status bar: plain system calls, no allocation. The file is some
    // 1.5 kB; the two lines wanted are among the first three.
    const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char buffer[4096];
    qsizetype size = 0;
    while (size < qsizetype(sizeof buffer)) {
        const ssize_t got = ::read(fd, buffer + size, sizeof buffer - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        size += got;
    }
    ::close(fd);
    return ParseMemoryLoad(QByteArrayView(buffer, size));
}

} // namespace Platform
