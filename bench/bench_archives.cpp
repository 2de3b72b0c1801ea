// Reading archives through 7z.so against 7-Zip's own command line on the same archives, in one
// run: listing a 100,000-entry zip and a 100,000-entry 7z archive (ours: open and ListFiles, every
// entry's properties read into an item; the reference: "7z l", which opens, reads the same
// properties and prints them) and extracting a 1 GB 7z archive of four 200 MB files and 20,000
// small ones (ours: ExtractAll with its safe outputs, modes and times; the reference: "7z x"),
// each side timed until it returns. The sides take turns (ours first in even rounds); the figure
// is the median and the best of the per-round ratios ours/reference. The heap that the 100,000
// listed items of the zip archive hold (mallinfo2, the reader kept open) is the memory figure.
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

#include <cstdio>
#include <functional>
#include <malloc.h>
#include <unistd.h>

using namespace Archives;

namespace {

constexpr int kListRounds = 5;
constexpr int kExtractRounds = 3;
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
    const TFigure extract = alternate(
        kExtractRounds,
        [&] {
            removeTree(oursOut);
            ::sync();
            return elapsedSeconds([&] {
                auto reader = openReader("TJcl7zDecompressArchive", archive);
                reader->ListFiles();
                reader->ExtractAll(oursOut);
                return true;
            });
        },
        [&] {
            removeTree(refOut);
            ::sync();
            return elapsedSeconds([&] {
                return run7z({QStringLiteral("x"),
                              QStringLiteral("-y"),
                              QStringLiteral("-bd"),
                              QStringLiteral("-o") + refOut,
                              archive});
            });
        });
    std::printf("BENCH arc-extract-1g ratio=%.3f best=%.3f\n", extract.median, extract.best);
    return 0;
}
