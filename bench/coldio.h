#pragma once

// Extraction measures that neither side's page cache nor write-back helps or burdens: the
// archive dropped from the page cache before a run, and the run's time ending once every file it
// wrote is on the disk.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Drops a clean file from the page cache; false when a page of it stayed resident.
inline bool dropFromCache(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    bool cold = ::fstat(fd, &status) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    if (cold && status.st_size > 0) {
        const size_t length = size_t(status.st_size);
        void *map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
        const size_t page = size_t(::sysconf(_SC_PAGESIZE));
        std::vector<unsigned char> resident((length + page - 1) / page);
        cold = map != MAP_FAILED && ::mincore(map, length, resident.data()) == 0
               && std::none_of(
                   resident.begin(), resident.end(), [](unsigned char p) { return (p & 1) != 0; });
        if (map != MAP_FAILED)
            ::munmap(map, length);
    }
    ::close(fd);
    return cold;
}

// Writes back the data of every file below root and waits for it: the writes of all files are
// started first, so the disk sees them together as a syncfs would hand them over, without
// waiting for other programs' writes to the same file system.
inline bool flushTree(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    if (files.isEmpty())
        return false;
    for (const unsigned flags : {unsigned(SYNC_FILE_RANGE_WRITE),
                                 unsigned(SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE
                                          | SYNC_FILE_RANGE_WAIT_AFTER)}) {
        for (const QString &file : std::as_const(files)) {
            const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return false;
            const bool ok = ::sync_file_range(fd, 0, 0, flags) == 0;
            ::close(fd);
            if (!ok)
                return false;
        }
    }
    return true;
}

// Before a side's run: its earlier output removed, the disk synced and given settleSeconds to
// finish, the archive read cold.
inline void prepareColdRun(const QString &archive, const QString &output, int settleSeconds = 2)
{
    QDir(output).removeRecursively();
    ::sync();
    ::sleep(unsigned(settleSeconds));
    if (!dropFromCache(archive))
        std::printf("  (the archive stayed partly in the page cache)\n");
}
