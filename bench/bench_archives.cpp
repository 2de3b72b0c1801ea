// Reading archives through 7z.so against 7-Zip's own command line on the same archives, in one
// run: listing a 100,000-entry zip and a 100,000-entry 7z archive (ours: open and ListFiles, every
// entry's properties read into an item; the reference: "7z l", which opens, reads the same
// properties and prints them) and extracting a 1 GB 7z archive of four 200 MB files and 20,000
// small ones (ours: ExtractAll with its safe outputs, modes and times; the reference: "7z x").
// The sides take turns (ours first in even rounds); the figure is the median and the best of the
// per-round ratios ours/reference. The heap that the 100,000 listed items of the zip archive hold
// (mallinfo2, the reader kept open) is the memory figure.
// An extraction is timed until its data is on the disk: most of a gigabyte written is still dirty
// in the page cache when the writer returns, and whichever side's write-back happened to land in
// the other's time decided the ratio. So before each side its own earlier output is removed, the
// disk synced and left to settle and the archive dropped from the page cache (both read it cold),
// and each side's time ends with a syncfs of the destination's file system.
// The archives are made by 7z a in ZELVO_BENCH_DIR, else in the temporary folder.
#include "archives/library/sevenziplibrary.h"
#include "archives/library/tjclsevenzipdecompressarchive.h"
#include "bench/alternate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Archives;

namespace {

constexpr int kListRounds = 5;
// A round writes and syncs a gigabyte per side and each takes a varying share of a shared disk, so
// the median wants many; an even count lets each side go first equally often.
constexpr int kExtractRounds = 12;
// Time for the disk beneath to finish what the last sync handed it (the other side's gigabyte and
// the removal's discards): without it, whichever side went second was a fifth to a half slower.
constexpr int kSettleSeconds = 2;
constexpr int kListEntries = 100000;
constexpr int kSmallFiles = 20000;
constexpr qint64 kLargeFileSize = 200ll * 1024 * 1024;

bool run7z(const QStringList &arguments, const QString &folder = QString())
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("7z"), arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        std::printf("7z %s failed\n", qPrintable(arguments.join(u' ')));
        return false;
    }
    return true;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray randomBytes(qint64 size, quint32 seed)
{
    QByteArray data(size, '\0');
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32 *>(data.data()), size / 4);
    return data;
}

std::unique_ptr<TJclSevenzipDecompressArchive> openReader(const char *className,
                                                          const QString &path)
{
    std::unique_ptr<TJclCompressionArchive> archive
        = SevenzipDecompressFormat(QLatin1String(className))->CreateFromFile(path, 0, false);
    return std::unique_ptr<TJclSevenzipDecompressArchive>(
        static_cast<TJclSevenzipDecompressArchive *>(archive.release()));
}

double elapsedSeconds(const std::function<bool()> &work)
{
    QElapsedTimer timer;
    timer.start();
    if (!work()) {
        std::printf("a measured run failed\n");
        std::exit(1);
    }
    return timer.nsecsElapsed() / 1e9;
}

double listOurs(const char *className, const QString &path, int expected)
{
    return elapsedSeconds([&] {
        auto reader = openReader(className, path);
        reader->ListFiles();
        return reader->ItemCount() == expected;
    });
}

double list7z(const QString &path)
{
    return elapsedSeconds([&] { return run7z({QStringLiteral("l"), path}); });
}

bool removeTree(const QString &path)
{
    return !QFileInfo::exists(path) || QDir(path).removeRecursively();
}

// Drops a (clean) file from the page cache; false when a page of it stayed resident. mmap alone
// reads nothing, so looking with mincore does not bring the pages back.
bool dropFromCache(const QString &path)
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

// Writes back everything dirty on the file system that holds path.
bool syncFileSystemOf(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}

// The same starting point for either side: its own output of the round before removed (the
// other side's stays, written back, so each side starts beside one), nothing dirty on the disk,
// the disk settled, and the archive out of the page cache.
void prepareExtraction(const QString &archive, const QString &output)
{
    removeTree(output);
    ::sync();
    ::sleep(kSettleSeconds);
    if (!dropFromCache(archive))
        std::printf("  (the archive stayed partly in the page cache)\n");
}

// One side's extraction, timed from its start until its output is on the disk.
double extractionSeconds(const QString &destination, const std::function<bool()> &extract)
{
    return elapsedSeconds([&] { return extract() && syncFileSystemOf(destination); });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!LoadSevenzipLibrary()) {
        std::printf("7z.so: %s\n", qPrintable(SevenzipLibraryError()));
        return 1;
    }
    const QString base = qEnvironmentVariableIsEmpty("ZELVO_BENCH_DIR")
                             ? QDir::tempPath()
                             : qEnvironmentVariable("ZELVO_BENCH_DIR");
    QTemporaryDir work(base + QStringLiteral("/bench_archives-XXXXXX"));
    if (!work.isValid())
        return 1;
    const QString root = work.path();

    // 100,000 small entries in 100 folders.
    const QString many = root + QStringLiteral("/many");
    for (int folder = 0; folder < 100; ++folder) {
        const QString dir = many + QStringLiteral("/d%1").arg(folder, 3, 10, QLatin1Char('0'));
        QDir().mkpath(dir);
        for (int i = 0; i < kListEntries / 100 - 1; ++i) {
            if (!writeFile(dir + QStringLiteral("/f%1.txt").arg(i, 4, 10, QLatin1Char('0')),
                           QByteArray::number(folder * 1000 + i)))
                return 1;
        }
    }
    const QString zip = root + QStringLiteral("/many.zip");
    const QString sevenz = root + QStringLiteral("/many.7z");
    std::printf("making the 100,000-entry archives\n");
    if (!run7z({QStringLiteral("a"),
                QStringLiteral("-bd"),
                QStringLiteral("-mx=1"),
                zip,
                QStringLiteral(".")},
               many)
        || !run7z({QStringLiteral("a"),
                   QStringLiteral("-bd"),
                   QStringLiteral("-mx=1"),
                   sevenz,
                   QStringLiteral(".")},
                  many))
        return 1;
    removeTree(many);
    const int listed = kListEntries; // 100 folders and 99,900 files

    std::vector<double> oursZip, oursSevenz, refZip, refSevenz;
    const TFigure list = alternate(
        kListRounds,
        [&] {
            oursZip.push_back(listOurs("TJclZipDecompressArchive", zip, listed));
            oursSevenz.push_back(listOurs("TJcl7zDecompressArchive", sevenz, listed));
            return oursZip.back() + oursSevenz.back();
        },
        [&] {
            refZip.push_back(list7z(zip));
            refSevenz.push_back(list7z(sevenz));
            return refZip.back() + refSevenz.back();
        });
    std::vector<double> zipRatios, sevenzRatios;
    for (size_t i = 0; i < oursZip.size(); ++i) {
        zipRatios.push_back(oursZip[i] / refZip[i]);
        sevenzRatios.push_back(oursSevenz[i] / refSevenz[i]);
    }
    std::printf("  list zip: median %.3f s against 7z l %.3f s (ratio %.3f); 7z: median %.3f s "
                "against %.3f s (ratio %.3f)\n",
                figureOf(oursZip).median,
                figureOf(refZip).median,
                figureOf(zipRatios).median,
                figureOf(oursSevenz).median,
                figureOf(refSevenz).median,
                figureOf(sevenzRatios).median);
    std::printf("BENCH arc-list-100k ratio=%.3f best=%.3f\n", list.median, list.best);

    {
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        auto reader = openReader("TJclZipDecompressArchive", zip);
        reader->ListFiles();
        const size_t after = mallinfo2().uordblks;
        std::printf("BENCH arc-list-100k-memory value=%.1f MB\n",
                    double(after - before) / (1024 * 1024));
    }

    // 1 GB: four files of 200 MB and 20,000 small ones.
    const QString big = root + QStringLiteral("/big");
    QDir().mkpath(big + QStringLiteral("/small"));
    std::printf("making the 1 GB archive\n");
    for (int i = 0; i < 4; ++i) {
        if (!writeFile(big + QStringLiteral("/large%1.bin").arg(i), randomBytes(kLargeFileSize, i)))
            return 1;
    }
    const QByteArray pool = randomBytes(8 * 1024 * 1024, 99);
    for (int i = 0; i < kSmallFiles; ++i) {
        const int size = 1024 + (i * 7919) % 8192;
        if (!writeFile(big + QStringLiteral("/small/s%1.dat").arg(i),
                       pool.mid((i * 4099) % (pool.size() - size), size)))
            return 1;
    }
    const QString archive = root + QStringLiteral("/big.7z");
    if (!run7z({QStringLiteral("a"),
                QStringLiteral("-bd"),
                QStringLiteral("-mx=1"),
                archive,
                QStringLiteral(".")},
               big))
        return 1;
    removeTree(big);

    const QString oursOut = root + QStringLiteral("/out-ours");
    const QString refOut = root + QStringLiteral("/out-7z");
    std::vector<double> oursTimes, refTimes;
    const TFigure extract = alternate(
        kExtractRounds,
        [&] {
            prepareExtraction(archive, oursOut);
            oursTimes.push_back(extractionSeconds(oursOut, [&] {
                auto reader = openReader("TJcl7zDecompressArchive", archive);
                reader->ListFiles();
                reader->ExtractAll(oursOut);
                const QStringList errors = reader->LastErrors();
                if (!errors.isEmpty())
                    std::printf("  ours: %s\n", qPrintable(errors.join(u'\n')));
                return errors.isEmpty();
            }));
            return oursTimes.back();
        },
        [&] {
            prepareExtraction(archive, refOut);
            refTimes.push_back(extractionSeconds(refOut, [&] {
                return run7z({QStringLiteral("x"),
                              QStringLiteral("-y"),
                              QStringLiteral("-bd"),
                              QStringLiteral("-o") + refOut,
                              archive});
            }));
            return refTimes.back();
        });
    for (size_t i = 0; i < oursTimes.size(); ++i)
        std::printf("  extract round %zu (%s first): ours %.3f s, 7z x %.3f s, ratio %.3f\n",
                    i + 1,
                    i % 2 == 0 ? "ours" : "7z x",
                    oursTimes[i],
                    refTimes[i],
                    oursTimes[i] / refTimes[i]);
    std::printf("  extract: ours median %.3f s best %.3f s; 7z x median %.3f s best %.3f s\n",
                figureOf(oursTimes).median,
                figureOf(oursTimes).best,
                figureOf(refTimes).median,
                figureOf(refTimes).best);
    // The last round's outputs are both still there: the same files with the same contents.
    if (QProcess::execute(QStringLiteral("diff"), {QStringLiteral("-rq"), oursOut, refOut}) != 0) {
        std::printf("the two extractions differ\n");
        return 1;
    }
    std::printf("BENCH arc-extract-1g ratio=%.3f best=%.3f\n", extract.median, extract.best);
    return 0;
}
