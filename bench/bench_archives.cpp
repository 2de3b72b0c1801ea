// Reading archives through 7z.so against 7-Zip's own command line on the same archives, in one
// run: listing a 100,000-entry zip and a 100,000-entry 7z archive (ours: open and ListFiles, every
// entry's properties read into an item; the reference: "7z l", which opens, reads the same
// properties and prints them) and extracting a 1 GB 7z archive of four 200 MB files and 20,000
// small ones (ours: ExtractAll with its safe outputs, modes and times; the reference: "7z x").
// The sides take turns (ours first in even rounds); the figure is the median and the best of the
// per-round ratios ours/reference. The heap that the 100,000 listed items of the zip archive hold
// (mallinfo2: heap blocks and mmapped ones, the reader kept open) is the memory figure.
// An extraction is timed until its data is on the disk: most of a gigabyte written is still dirty
// in the page cache when the writer returns, and whichever side's write-back happened to land in
// the other's time decided the ratio. So before each side its own earlier output is removed, the
// disk synced and left to settle and the archive dropped from the page cache (both read it cold),
// and each side's time ends with a syncfs of the destination's file system.
// Writing, in the same way against 7-Zip's command line at the same level and thread count: a 7z
// archive at level 5 against "7z a -mx=5", a zip archive against "7z a -tzip -mx=5", and adding 10
// files to that 7z archive against "7z u". Each side's time ends when its archive is on the disk
// (ours syncs its file before putting it in place; 7z does not, so a syncfs follows both). The
// tree is four large files and 20,000 small ones; the large files are ZELVO_BENCH_ARC_LARGE_MB
// each (200 for the full gigabyte; 50 by default, where the disk is small). ZELVO_BENCH_ARC_PARTS
// picks parts: a list of "list", "extract", "write" (all when unset).
// The archives are made by 7z a in ZELVO_BENCH_DIR, else in the temporary folder. Both sides run
// with TZ set (bench/sametz.h).
#include "archives/library/jclarchivesettings.h"
#include "archives/library/sevenziplibrary.h"
#include "archives/library/tjclcompressionarchiveformats.h"
#include "archives/library/tjclsevenzipcompressarchive.h"
#include "archives/library/tjclsevenzipdecompressarchive.h"
#include "archives/library/tjclsevenzipupdatearchive.h"
#include "bench/alternate.h"
#include "bench/coldio.h"
#include "bench/sametz.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
// Compressing a few hundred megabytes at level 5 takes a minute a side: four rounds let each side
// go first twice.
constexpr int kWriteRounds = 4;
constexpr int kAddedFiles = 10;
constexpr qint64 kAddedFileSize = 1024 * 1024;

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

bool listsAll(const char *className, const QString &path, int expected)
{
    auto reader = openReader(className, path);
    reader->ListFiles();
    return reader->ItemCount() == expected;
}

// The listing in a process of its own (see main), timed from its start until it has ended.
double listOurs(const char *className, const QString &path, int expected)
{
    return elapsedSeconds([&] {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--list-only"),
                       QLatin1String(className),
                       path,
                       QString::number(expected)});
        return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit
               && process.exitCode() == 0;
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

// One side's extraction, timed from its start until its output is on the disk.
double extractionSeconds(const QString &destination, const std::function<bool()> &extract)
{
    return elapsedSeconds([&] { return extract() && syncFileSystemOf(destination); });
}

bool wantPart(const char *part)
{
    const QString parts = qEnvironmentVariable("ZELVO_BENCH_ARC_PARTS");
    return parts.isEmpty() || parts.split(u',').contains(QLatin1String(part));
}

// Four large files of random data and 20,000 small ones cut from a pool (1 to 9 KB each).
bool makeTree(const QString &folder, qint64 largeSize)
{
    QDir().mkpath(folder + QStringLiteral("/small"));
    for (int i = 0; i < 4; ++i) {
        if (!writeFile(folder + QStringLiteral("/large%1.bin").arg(i), randomBytes(largeSize, i)))
            return false;
    }
    const QByteArray pool = randomBytes(8 * 1024 * 1024, 99);
    for (int i = 0; i < kSmallFiles; ++i) {
        const int size = 1024 + (i * 7919) % 8192;
        if (!writeFile(folder + QStringLiteral("/small/s%1.dat").arg(i),
                       pool.mid((i * 4099) % (pool.size() - size), size)))
            return false;
    }
    return true;
}

template<typename Interface>
Interface *settingOf(TJclCompressionArchive &archive)
{
    auto *setting = dynamic_cast<Interface *>(&archive);
    if (!setting) {
        std::printf("%s has no such setting\n", qPrintable(archive.ArchiveClass().ClassName));
        std::exit(1);
    }
    return setting;
}

void setLevelAndThreads(TJclCompressionArchive &archive, std::uint32_t threads)
{
    settingOf<IJclArchiveCompressionLevel>(archive)->SetCompressionLevel(5);
    settingOf<IJclArchiveNumberOfThreads>(archive)->SetNumberOfThreads(threads);
}

// Our writer over the tree's top entries (what "7z a out ." in the tree stores).
bool compressOurs(const char *className,
                  const QString &tree,
                  const QString &output,
                  std::uint32_t threads)
{
    std::unique_ptr<TJclCompressionArchive> archive
        = SevenzipCompressFormat(QLatin1String(className))->CreateFromFile(output, 0, false);
    auto *writer = static_cast<TJclSevenzipCompressArchive *>(archive.get());
    setLevelAndThreads(*writer, threads);
    for (int i = 0; i < 4; ++i)
        writer->AddFile(QStringLiteral("large%1.bin").arg(i),
                        tree + QStringLiteral("/large%1.bin").arg(i));
    writer->AddDirectory(QStringLiteral("small"), tree + QStringLiteral("/small"), true, true);
    writer->Compress();
    return writer->LastErrors().isEmpty();
}

bool addOurs(const QString &archivePath, const QString &extra, std::uint32_t threads)
{
    std::unique_ptr<TJclCompressionArchive> archive
        = GetArchiveFormats().FindUpdateFormat(archivePath)->CreateFromFile(archivePath, 0, false);
    auto *updater = static_cast<TJclSevenzipUpdateArchive *>(archive.get());
    updater->ListFiles();
    const int before = updater->ItemCount();
    setLevelAndThreads(*updater, threads);
    updater->AddDirectory(QStringLiteral("added"), extra + QStringLiteral("/added"), false, true);
    updater->Compress();
    return updater->LastErrors().isEmpty() && updater->ItemCount() == before + 1 + kAddedFiles;
}

bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

// Both sides of one write: its own earlier output removed, nothing dirty on the disk, then timed
// until the new archive is on the disk.
double writeSeconds(const QString &output, const std::function<bool()> &write)
{
    ::sync();
    ::sleep(1);
    return elapsedSeconds([&] { return write() && syncFileSystemOf(output); });
}

struct TSides
{
    std::vector<double> ours;
    std::vector<double> reference;
};

void reportWrite(const char *what,
                 const char *bench,
                 const TSides &sides,
                 const TFigure &figure,
                 const QString &sizeText)
{
    for (size_t i = 0; i < sides.ours.size(); ++i)
        std::printf("  %s round %zu (%s first): ours %.3f s, 7z %.3f s, ratio %.3f\n",
                    what,
                    i + 1,
                    i % 2 == 0 ? "ours" : "7z",
                    sides.ours[i],
                    sides.reference[i],
                    sides.ours[i] / sides.reference[i]);
    std::printf("  %s (%s): ours median %.3f s, 7z median %.3f s\n",
                what,
                qPrintable(sizeText),
                figureOf(sides.ours).median,
                figureOf(sides.reference).median);
    std::printf("BENCH %s ratio=%.3f best=%.3f\n", bench, figure.median, figure.best);
}

} // namespace

bool listBench(const QString &root)
{
    // 100,000 small entries in 100 folders.
    const QString many = root + QStringLiteral("/many");
    for (int folder = 0; folder < 100; ++folder) {
        const QString dir = many + QStringLiteral("/d%1").arg(folder, 3, 10, QLatin1Char('0'));
        QDir().mkpath(dir);
        for (int i = 0; i < kListEntries / 100 - 1; ++i) {
            if (!writeFile(dir + QStringLiteral("/f%1.txt").arg(i, 4, 10, QLatin1Char('0')),
                           QByteArray::number(folder * 1000 + i)))
                return false;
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
        return false;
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
        const size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
        auto reader = openReader("TJclZipDecompressArchive", zip);
        reader->ListFiles();
        const size_t after = mallinfo2().uordblks + mallinfo2().hblkhd;
        std::printf("BENCH arc-list-100k-memory value=%.1f MB\n",
                    double(after - before) / (1024 * 1024));
    }
    QFile::remove(zip);
    QFile::remove(sevenz);
    return true;
}

bool extractBench(const QString &root)
{
    // 1 GB: four files of 200 MB and 20,000 small ones.
    const QString big = root + QStringLiteral("/big");
    std::printf("making the 1 GB archive\n");
    if (!makeTree(big, kLargeFileSize))
        return false;
    const QString archive = root + QStringLiteral("/big.7z");
    if (!run7z({QStringLiteral("a"),
                QStringLiteral("-bd"),
                QStringLiteral("-mx=1"),
                archive,
                QStringLiteral(".")},
               big))
        return false;
    removeTree(big);

    const QString oursOut = root + QStringLiteral("/out-ours");
    const QString refOut = root + QStringLiteral("/out-7z");
    std::vector<double> oursTimes, refTimes;
    const TFigure extract = alternate(
        kExtractRounds,
        [&] {
            prepareColdRun(archive, oursOut, kSettleSeconds);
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
            prepareColdRun(archive, refOut, kSettleSeconds);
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
        return false;
    }
    std::printf("BENCH arc-extract-1g ratio=%.3f best=%.3f\n", extract.median, extract.best);
    removeTree(oursOut);
    removeTree(refOut);
    QFile::remove(archive);
    return true;
}

bool writeBench(const QString &root)
{
    const qint64 largeMb = qEnvironmentVariableIsEmpty("ZELVO_BENCH_ARC_LARGE_MB")
                               ? 50
                               : qEnvironmentVariableIntValue("ZELVO_BENCH_ARC_LARGE_MB");
    const QString sizeText
        = QStringLiteral("4 x %1 MB + %2 small files").arg(largeMb).arg(kSmallFiles);
    const std::uint32_t threads = std::uint32_t(std::max(1, QThread::idealThreadCount()));
    const QString mt = QStringLiteral("-mmt=%1").arg(threads);
    const QString tree = root + QStringLiteral("/tree");
    std::printf("making the tree (%s)\n", qPrintable(sizeText));
    if (!makeTree(tree, largeMb * 1024 * 1024))
        return false;
    const QString extra = root + QStringLiteral("/extra");
    QDir().mkpath(extra + QStringLiteral("/added"));
    for (int i = 0; i < kAddedFiles; ++i) {
        if (!writeFile(extra + QStringLiteral("/added/n%1.dat").arg(i),
                       randomBytes(kAddedFileSize, 1000 + i)))
            return false;
    }

    struct TWriteCase
    {
        const char *what;
        const char *bench;
        const char *className;
        const char *extension;
        const char *type;
    };
    const TWriteCase cases[] = {
        {"compress 7z", "arc-compress-7z", "TJcl7zCompressArchive", "7z", "-t7z"},
        {"compress zip", "arc-compress-zip", "TJclZipCompressArchive", "zip", "-tzip"},
    };
    const QString base = root + QStringLiteral("/base.7z");
    for (const TWriteCase &c : cases) {
        const QString oursFile = root + QStringLiteral("/ours.") + QLatin1String(c.extension);
        const QString refFile = root + QStringLiteral("/ref.") + QLatin1String(c.extension);
        TSides sides;
        const TFigure figure = alternate(
            kWriteRounds,
            [&] {
                QFile::remove(oursFile);
                sides.ours.push_back(writeSeconds(
                    oursFile, [&] { return compressOurs(c.className, tree, oursFile, threads); }));
                return sides.ours.back();
            },
            [&] {
                QFile::remove(refFile);
                sides.reference.push_back(writeSeconds(refFile, [&] {
                    return run7z({QStringLiteral("a"),
                                  QStringLiteral("-bd"),
                                  QLatin1String(c.type),
                                  QStringLiteral("-mx=5"),
                                  mt,
                                  refFile,
                                  QStringLiteral(".")},
                                 tree);
                }));
                return sides.reference.back();
            });
        std::printf("  sizes: ours %lld bytes, 7z %lld bytes\n",
                    QFileInfo(oursFile).size(),
                    QFileInfo(refFile).size());
        // Ours must hold what 7z's does.
        if (!run7z({QStringLiteral("t"), QStringLiteral("-bd"), oursFile}))
            return false;
        reportWrite(c.what, c.bench, sides, figure, sizeText);
        if (QLatin1String(c.extension) == QLatin1String("7z"))
            QFile::rename(refFile, base);
        QFile::remove(oursFile);
        QFile::remove(refFile);
    }

    // Adding 10 files of 1 MB in a folder to the 7z archive that 7z a made; each side updates
    // its own copy, made before its turn and not timed.
    const QString oursCopy = root + QStringLiteral("/ours-add.7z");
    const QString refCopy = root + QStringLiteral("/ref-add.7z");
    TSides sides;
    const TFigure add = alternate(
        kWriteRounds,
        [&] {
            if (!copyFile(base, oursCopy))
                std::exit(1);
            sides.ours.push_back(
                writeSeconds(oursCopy, [&] { return addOurs(oursCopy, extra, threads); }));
            return sides.ours.back();
        },
        [&] {
            if (!copyFile(base, refCopy))
                std::exit(1);
            sides.reference.push_back(writeSeconds(refCopy, [&] {
                return run7z({QStringLiteral("u"),
                              QStringLiteral("-bd"),
                              QStringLiteral("-mx=5"),
                              mt,
                              refCopy,
                              QStringLiteral("added")},
                             extra);
            }));
            return sides.reference.back();
        });
    std::printf("  sizes: ours %lld bytes, 7z %lld bytes\n",
                QFileInfo(oursCopy).size(),
                QFileInfo(refCopy).size());
    if (!run7z({QStringLiteral("t"), QStringLiteral("-bd"), oursCopy}))
        return false;
    reportWrite("add 10 files",
                "arc-update-add",
                sides,
                add,
                sizeText + QStringLiteral(", 10 x 1 MB added"));
    removeTree(tree);
    removeTree(extra);
    for (const QString &file : {base, oursCopy, refCopy})
        QFile::remove(file);
    return true;
}

int main(int argc, char **argv)
{
    SetSameTimeZone();
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!LoadSevenzipLibrary()) {
        std::printf("7z.so: %s\n", qPrintable(SevenzipLibraryError()));
        return 1;
    }
    if (argc == 5 && qstrcmp(argv[1], "--list-only") == 0)
        return listsAll(argv[2], QString::fromLocal8Bit(argv[3]), std::atoi(argv[4])) ? 0 : 1;
    const QString base = qEnvironmentVariableIsEmpty("ZELVO_BENCH_DIR")
                             ? QDir::tempPath()
                             : qEnvironmentVariable("ZELVO_BENCH_DIR");
    QTemporaryDir work(base + QStringLiteral("/bench_archives-XXXXXX"));
    if (!work.isValid())
        return 1;
    const QString root = work.path();

    if (wantPart("list") && !listBench(root))
        return 1;
    if (wantPart("extract") && !extractBench(root))
        return 1;
    if (wantPart("write") && !writeBench(root))
        return 1;
    return 0;
}
