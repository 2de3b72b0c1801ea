// The disc burner on 2 GiB in 2,000 files: CreateISO against xorriso's mkisofs emulation writing
// the same image, and a burn onto a blank pseudo-drive (a file posing as a disc) against xorriso
// writing the same tree to the same kind of drive. Each side's time ends once its output is on
// the disk; with a cold source every source file is dropped from the page cache before the run,
// with a warm one read once before it. Rounds alternate which side goes first
// (ZELVO_BENCH_ROUNDS, 2 by default).
#include "alternate.h"
#include "audio/burner/burnerservice.h"
#include "audio/burner/tburner.h"
#include "audiobench.h"
#include "coldio.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// 2,000 files of 1 MiB are 2,000 MiB, a little under 2 GiB.
constexpr int kFiles = 2000;
constexpr int kFileSize = 1 << 20;

using audiobench::runTool;
using audiobench::syncFile;

QStringList filesBelow(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// Brings the source files to the same cache state before each side runs, outside the timed part.
// The sync comes first because pages not yet written back cannot be dropped from the cache, and
// because leftover writes of the previous side would otherwise slow the next one.
void prepareSource(const QStringList &files, bool cold)
{
    ::sync();
    for (const QString &file : files) {
        if (cold) {
            dropFromCache(file);
        } else {
            QFile f(file);
            // The data is thrown away, as reading it is enough to fill the cache. A 1 MiB file
            // takes one full read and then an empty one that ends the loop.
            if (f.open(QIODevice::ReadOnly))
                while (!f.read(1 << 20).isEmpty()) {
                }
        }
    }
}

// Returns nanoseconds. A failing side ends the whole program, since the time of an incomplete run
// would spoil the ratio.
double timed(const std::function<bool()> &work)
{
    QElapsedTimer timer;
    timer.start();
    if (!work()) {
        std::fprintf(stderr, "a side failed\n");
        std::exit(1);
    }
    return double(timer.nsecsElapsed());
}

// Stores each file under its path relative to the root, so tree/d12/f1234.bin becomes
// d12/f1234.bin. This matches the layout xorriso makes when it puts the tree at the root of the
// image.
void addTree(TBurner &burner, const QString &root, const QStringList &files)
{
    for (const QString &file : files)
        burner.AddFile(file, QDir(root).relativeFilePath(file));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // An unset or non-numeric variable reads as 0, so it falls back to 2 rounds, as a negative one
    // does.
    const int rounds = qEnvironmentVariableIntValue("ZELVO_BENCH_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("ZELVO_BENCH_ROUNDS")
                           : 2;
    // Made under the current directory, so the disk being measured is the one the program is
    // started on. A system temporary folder may be held in memory, where a cold source would mean
    // little.
    QTemporaryDir work(QDir::currentPath() + QStringLiteral("/bench-burner-XXXXXX"));
    const QString tree = work.filePath(QStringLiteral("tree"));
    QRandomGenerator generator(76);
    QByteArray block(kFileSize, Qt::Uninitialized);
    for (int i = 0; i < kFiles; ++i) {
        // A hundred files go into each folder: file 1234 lands in d12 as f1234.bin, and the last
        // folder is d19.
        const QString folder
            = QStringLiteral("%1/d%2").arg(tree).arg(i / 100, 2, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        // fillRange counts 32-bit words, not bytes, hence the division by 4. The generator runs on
        // from file to file, so the contents differ between files but repeat from run to run.
        generator.fillRange(reinterpret_cast<quint32 *>(block.data()), kFileSize / 4);
        QFile file(QStringLiteral("%1/f%2.bin").arg(folder).arg(i, 4, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(block) != block.size()) {
            std::fprintf(stderr, "cannot make the source tree\n");
            return 1;
        }
    }
    const QStringList files = filesBelow(tree);
    const QString image = work.filePath(QStringLiteral("out.iso"));
    const QString drive = work.filePath(QStringLiteral("drive.iso"));
    // The same address is selected for our burner and passed to xorriso below, so the three must
    // stay in step.
    qputenv("ZELVO_BURN_DRIVES", ("stdio:" + drive).toLocal8Bit());

    for (const bool cold : {true, false}) {
        const char *kind = cold ? "cold" : "warm";
        const TFigure create = alternate(
            rounds,
            [&] {
                // Removing the old image before the clock starts makes both sides create a new
                // file and keeps the deletion out of the times.
                QFile::remove(image);
                prepareSource(files, cold);
                // Making the burner and adding 2,000 files is inside the timed part, because
                // xorriso's time also includes scanning the tree.
                return timed([&] {
                    TBurner burner;
                    addTree(burner, tree, files);
                    return burner.CreateISO(image);
                });
            },
            [&] {
                QFile::remove(image);
                prepareSource(files, cold);
                return timed([&] {
                    // The tool may exit while its output is still in the page cache, so the sync
                    // belongs to the measured time. It is skipped if the tool failed.
                    return runTool("xorriso", {"-as", "mkisofs", "-quiet", "-J", "-o", image, tree})
                           && syncFile(image);
                });
            });
        // Our time is divided by xorriso's, so a ratio below 1 means that ours was faster.
        std::printf("BENCH iso-create-2g ratio=%.3f (%s source, best %.3f)\n",
                    create.median,
                    kind,
                    create.best);
        std::fflush(stdout);

        const TFigure burn = alternate(
            rounds,
            [&] {
                // Deleting the file makes the pseudo-drive blank again. Otherwise the second side
                // would meet the disc the first one had written.
                QFile::remove(drive);
                prepareSource(files, cold);
                return timed([&] {
                    TBurner burner;
                    if (!burner.SetSelectedDriveAddress("stdio:" + drive))
                        return false;
                    addTree(burner, tree, files);
                    return burner.Execute() && syncFile(drive);
                });
            },
            [&] {
                QFile::remove(drive);
                prepareSource(files, cold);
                return timed([&] {
                    // xorriso carries out these commands in order: the drive is acquired before
                    // the tree is mapped to the root, and nothing is written until the final
                    // commit.
                    return runTool("xorriso",
                                   {"-abort_on",
                                    "FAILURE",
                                    "-report_about",
                                    "SORRY",
                                    "-dev",
                                    "stdio:" + drive,
                                    "-joliet",
                                    "on",
                                    "-map",
                                    tree,
                                    "/",
                                    "-commit"})
                           && syncFile(drive);
                });
            });
        std::printf("BENCH burn-stdio-2g ratio=%.3f (%s source, best %.3f)\n",
                    burn.median,
                    kind,
                    burn.best);
        std::fflush(stdout);
    }
    // Each burner lived inside its timed lambda, so none is left at this point, while the
    // application object still exists.
    TBurnerService::Finish();
    return 0;
}
