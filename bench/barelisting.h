#pragma once

// The reference of the listing benchmarks: readdir with one fstatat per entry, keeping nothing,
// the least any listing must do.

#include <QByteArray>
#include <QElapsedTimer>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

// Nanoseconds for listing folder, -1 when it cannot be opened; count receives the entries found.
inline double bareListing(const QByteArray &folder, int &count)
{
    QElapsedTimer timer;
    timer.start();
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return -1;
    const int fd = ::dirfd(dir);
    count = 0;
    qint64 bytes = 0;
    struct stat st;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.'
            && (entry->d_name[1] == 0 || (entry->d_name[1] == '.' && entry->d_name[2] == 0)))
            continue;
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            bytes += st.st_size;
            ++count;
        }
    }
    ::closedir(dir);
    const double elapsed = double(timer.nsecsElapsed());
    // Keeps the sizes from being optimised away.
    if (bytes < 0)
        std::printf("impossible\n");
    return elapsed;
}
