// A folder of 100,000 files listed into a disk folder's collection, side by side in one run with a
// bare readdir + fstatat loop over the same folder (the least any listing must do), and the same
// folder listed on a listing thread: how long until the first batch of items reaches the main
// thread.
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvofilefolder.h"
#include "filesystem/tzelvofolders.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFiles = 100000;
constexpr int kRounds = 7;

// The disk folder as a folder class that lists in the background makes itself.
class TBenchThreadedFolder : public TZelvoFileFolder
{
public:
    TBenchThreadedFolder(TZelvoFile *folderItem, bool transferOwner)
        : TZelvoFileFolder(folderItem, transferOwner)
    {
        AddFolderStates({fsThreadedEnumeration, fsUpdateDuringThread});
    }
};

bool makeFiles(const QByteArray &folder)
{
    for (int i = 0; i < kFiles; ++i) {
        // Names as cameras and downloads give them, of a few lengths.
        char name[64];
        std::snprintf(name,
                      sizeof name,
                      "%s/IMG_%06d%s",
                      folder.constData(),
                      i,
                      i % 3 == 0 ? ".jpg" : (i % 3 == 1 ? " (copy).png" : ".tar.gz"));
        const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        if (i % 7 == 0 && ::write(fd, "x", 1) != 1) {
            ::close(fd);
            return false;
        }
        ::close(fd);
    }
    return true;
}

// readdir with one fstatat per entry, keeping nothing.
qint64 bareListing(const QByteArray &folder, int &count)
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
    const qint64 elapsed = timer.nsecsElapsed();
    if (bytes < 0)
        std::printf("impossible\n");
    return elapsed;
}

// The disk folder's listing into its collection; the folder is made and freed outside the clock.
qint64 folderListing(const QString &folder, int &count)
{
    TZelvoFolderPtr listed(DiskFolderFromPath(folder));
    if (!listed)
        return -1;
    QElapsedTimer timer;
    timer.start();
    const bool opened = listed->OpenFolder({});
    const qint64 elapsed = timer.nsecsElapsed();
    count = opened ? listed->Count() : -1;
    return elapsed;
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    InitializeDiskFiles();
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString folder = dir.path() + QStringLiteral("/many");
    const QByteArray folderBytes = QFile::encodeName(folder);
    if (::mkdir(folderBytes.constData(), 0755) != 0 || !makeFiles(folderBytes)) {
        std::fprintf(stderr, "cannot make %d files in %s\n", kFiles, folderBytes.constData());
        return 1;
    }

    // Alternating rounds after one warm-up each, so both see the same caches.
    int bareCount = 0;
    int ourCount = 0;
    bareListing(folderBytes, bareCount);
    folderListing(folder, ourCount);
    std::vector<qint64> bare;
    std::vector<qint64> ours;
    for (int round = 0; round < kRounds; ++round) {
        bare.push_back(bareListing(folderBytes, bareCount));
        ours.push_back(folderListing(folder, ourCount));
    }
    if (bareCount != kFiles || ourCount != kFiles) {
        std::fprintf(stderr, "listed %d and %d of %d files\n", bareCount, ourCount, kFiles);
        return 1;
    }
    const double bareMs = double(median(bare)) / 1e6;
    const double ourMs = double(median(ours)) / 1e6;
    std::printf("list-100k: disk folder %.1f ms, readdir + fstatat %.1f ms\n", ourMs, bareMs);
    std::printf("BENCH list-100k ratio=%.2f\n", ourMs / bareMs);

    // On a listing thread: the first batch that reaches the main thread, from the call.
    std::vector<qint64> firstBatch;
    for (int round = 0; round < 3; ++round) {
        auto *threaded = new TBenchThreadedFolder(DiskFileFromPath(folder).release(), true);
        TZelvoFolderPtr owner(threaded);
        QElapsedTimer timer;
        qint64 firstMs = -1;
        bool finished = false;
        int firstCount = 0;
        timer.start();
        threaded->OpenFolderThreaded(
            [&](TZelvoFolder *listed, int &, TItemAvailableFlags flags) {
                if (flags.contains(afNewAvailable) && firstMs < 0) {
                    firstMs = timer.elapsed();
                    firstCount = listed->Count();
                }
                finished = finished || flags.contains(afFinished);
            },
            {eoAllowThreadedEnumaration});
        while (!finished || threaded->ThreadRunning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        if (firstMs < 0 || threaded->Count() != kFiles) {
            std::fprintf(stderr, "the threaded listing gave %d items\n", int(threaded->Count()));
            return 1;
        }
        std::printf(
            "list-100k threaded: first batch of %d items after %lld ms, all after %lld ms\n",
            firstCount,
            static_cast<long long>(firstMs),
            static_cast<long long>(timer.elapsed()));
        firstBatch.push_back(firstMs);
    }
    std::printf("BENCH list-100k-first-batch value=%lld ms\n",
                static_cast<long long>(median(firstBatch)));
    FinalizeDiskFiles();
    return 0;
}
