#include "audio/tid3v2.h"

#include "platform/rawfiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool TID3v2::ReadFromFile(const QString &fileName)
{
    FExists = false;
    FVersionID = 0;
    FSize = 0;
    // Non-blocking: a pipe named like a music file must not hang the caller.
    const int fd
        = ::open(Platform::PathBytes(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    Platform::ScopedFd guard(fd);
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    unsigned char header[10];
    ssize_t got = 0;
    do {
        got = ::pread(fd, header, sizeof header, 0);
    } while (got < 0 && errno == EINTR);
    if (got != ssize_t(sizeof header))
        return false;
    if (std::memcmp(header, "ID3", 3) == 0) {
        FExists = true;
        FVersionID = header[3];
        // Four 7-bit groups, most significant first; the footer repeats the 10-byte header.
        int64_t size = (int64_t(header[6] & 0x7F) << 21) | (int64_t(header[7] & 0x7F) << 14)
                       | (int64_t(header[8] & 0x7F) << 7) | int64_t(header[9] & 0x7F);
        size += (header[5] & 0x10) ? 20 : 10;
        FSize = size > int64_t(st.st_size) ? 0 : size;
    }
    return true;
}
