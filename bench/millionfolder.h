#pragma once

// A folder of a million empty files, made once beside the benchmarks (making them takes a
// while) and shared by those that list it.
#include <QByteArray>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

constexpr int kMillionFiles = 1000000;

// The entries of a folder but "." and "..".
inline int countEntries(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (!(entry->d_name[0] == '.'
              && (entry->d_name[1] == 0 || (entry->d_name[1] == '.' && entry->d_name[2] == 0))))
            ++count;
    }
    ::closedir(dir);
    return count;
}

// count empty files "file0000000.txt" ... in folder, made if missing.
inline bool makeEmptyFiles(const QByteArray &folder, int count)
{
    if (::mkdir(folder.constData(), 0755) != 0 && errno != EEXIST)
        return false;
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    bool made = true;
    for (int i = 0; i < count && made; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "file%07d.txt", i);
        const int fd = ::openat(dirFd, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        made = fd >= 0;
        if (made)
            ::close(fd);
    }
    ::close(dirFd);
    return made && countEntries(folder) == count;
}

inline bool ensureMillionFolder(const QByteArray &folder)
{
    if (countEntries(folder) == kMillionFiles)
        return true;
    std::fprintf(stderr, "making %d files in %s (once)\n", kMillionFiles, folder.constData());
    return makeEmptyFiles(folder, kMillionFiles);
}
