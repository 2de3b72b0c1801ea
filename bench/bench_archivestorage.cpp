// Archives as folders against 7-Zip's own command line, in one run, the sides taking turns (ours
// first in even rounds; the figure is the median and the best of the per-round ratios):
// - arc-browse-100k: a 7z archive of 100,000 entries, 20,000 of them folders, opened as a folder
//   until its top items are handed out (a new storage each round: the archive read, every
//   entry's properties taken, the listing and its indexes built, the top folder's items made),
//   against "7z l", which opens, reads the same properties and prints every entry.
// - arc-browse-enter: once listed, entering one of its folders (199 folders and 4 files) until its
//   items are handed out; the median over many folders, in milliseconds.
// - arc-get-1g: the whole archive got through the operations engine (StartOperations, direct
//   execution) into a new folder, against "7z x" into another. The archive holds three large
//   files and 2,000 small ones; its size is ZELVO_BENCH_ARC_GET_MB megabytes (1024 by default; a
//   smaller size is named in the figure's name, "arc-get-<size>m"). Each side's time ends once the
//   data of every file it wrote is on the disk (written back file by file, all started before any
//   is waited for), after its own earlier output was removed, the disk synced and the archive
//   dropped from the page cache: both read it cold, and neither pays the other's write-back nor
//   that of other programs writing to the same file system, which a syncfs would wait for.
// Everything is made in ZELVO_BENCH_DIR, else in the temporary folder, and removed at the end.
// ZELVO_BENCH_ONLY=browse or =get runs only that part, for profiling one of them.
// Both sides run with TZ set (bench/sametz.h).
#include "archives/storage/tzelvo7ziparchive.h"
#include "bench/alternate.h"
#include "bench/coldio.h"
#include "bench/enginecopy.h"
#include "bench/sametz.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvooperationextraoptions.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "foundation/tmainthreadcallqueue.h"
#include "operations/tzelvofileoperation.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/zelvoitemoperations.h"
#include "operations/zelvooperationhooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBrowseRounds = 6;
constexpr int kGetRounds = 8;
constexpr int kTopFolders = 100;
constexpr int kSubFolders = 199;   // per top folder: 100 + 19,900 = 20,000 folders
constexpr int kFilesPerFolder = 4; // in every folder: 80,000 files, 100,000 entries
constexpr int kEnterSamples = 50;
constexpr int kSmallFiles = 2000;
// Time for the disk beneath to finish what the last sync handed it.
constexpr int kSettleSeconds = 2;

void fail(const char *what)
{
    std::printf("failed: %s\n", what);
    std::exit(1);
}

bool run7z(const QStringList &arguments, const QString &folder = QString())
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("7z"), arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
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

double seconds(const std::function<bool()> &work)
{
    QElapsedTimer timer;
    timer.start();
    if (!work())
        fail("a measured run");
    return timer.nsecsElapsed() / 1e9;
}

// The folder of the archive's top, or of a folder inside it.
TZelvoFolderPtr archiveFolder(const QString &archive, const QString &inside = QString())
{
    std::unique_ptr<TZelvoFile> item = DiskFileFromPath(archive);
    if (!inside.isEmpty()) {
        TZelvoStorageLock storage(
            GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
        item = storage ? storage->FindFile(inside) : nullptr;
    }
    if (!item)
        return nullptr;
    TZelvoFolder *folder = GlobalFolders().CreateFolder(item.get(), true, true);
    if (folder)
        item.release();
    return TZelvoFolderPtr(folder);
}

QString topName(int folder)
{
    return QStringLiteral("t%1").arg(folder, 3, 10, QLatin1Char('0'));
}

bool makeBrowseArchive(const QString &root, const QString &archive)
{
    const QString tree = root + QStringLiteral("/browse");
    for (int top = 0; top < kTopFolders; ++top) {
        const QString topFolder = tree + u'/' + topName(top);
        for (int sub = -1; sub < kSubFolders; ++sub) {
            const QString folder
                = sub < 0 ? topFolder : topFolder + QStringLiteral("/s%1").arg(sub);
            if (!QDir().mkpath(folder))
                return false;
            for (int i = 0; i < kFilesPerFolder; ++i) {
                if (!writeFile(folder + QStringLiteral("/f%1.txt").arg(i),
                               QByteArray::number(top * 1000 + sub * 10 + i)))
                    return false;
            }
        }
    }
    const bool made = run7z({QStringLiteral("a"),
                             QStringLiteral("-bd"),
                             QStringLiteral("-mx=1"),
                             archive,
                             QStringLiteral(".")},
                            tree);
    QDir(tree).removeRecursively();
    return made;
}

bool makeGetArchive(const QString &root, const QString &archive, qint64 totalBytes)
{
    const QString tree = root + QStringLiteral("/get");
    QDir().mkpath(tree + QStringLiteral("/small"));
    const qint64 smallBytes = std::min<qint64>(totalBytes / 10, qint64(kSmallFiles) * 16 * 1024);
    const qint64 large = (totalBytes - smallBytes) / 3;
    for (int i = 0; i < 3; ++i) {
        if (!writeFile(tree + QStringLiteral("/large%1.bin").arg(i), randomBytes(large, i + 1)))
            return false;
    }
    const QByteArray pool = randomBytes(4 * 1024 * 1024, 99);
    const int smallSize = int(smallBytes / kSmallFiles);
    for (int i = 0; i < kSmallFiles; ++i) {
        if (!writeFile(tree + QStringLiteral("/small/s%1.dat").arg(i),
                       pool.mid((i * 4099) % (pool.size() - smallSize), smallSize)))
            return false;
    }
    // Stored: both sides then measure the reading and writing around the same copy loop.
    const bool made = run7z({QStringLiteral("a"),
                             QStringLiteral("-bd"),
                             QStringLiteral("-mx=0"),
                             archive,
                             QStringLiteral(".")},
                            tree);
    QDir(tree).removeRecursively();
    return made;
}

// Opens the archive as a folder on a new storage until its top items are handed out.
bool browseOurs(const QString &archive)
{
    TZelvoFolderPtr folder = archiveFolder(archive);
    return folder && folder->OpenFolder({}) && folder->Count() == kTopFolders;
}

double enterMs(const QString &archive, int top)
{
    QElapsedTimer timer;
    timer.start();
    TZelvoFolderPtr folder = archiveFolder(archive, topName(top));
    if (!folder || !folder->OpenFolder({}) || folder->Count() != kSubFolders + kFilesPerFolder)
        fail("entering a folder");
    return timer.nsecsElapsed() / 1e6;
}

bool getOurs(const QString &archive, const QString &destination)
{
    TZelvoFolderPtr source = archiveFolder(archive);
    return copyThroughEngine(source.get(), destination);
}

void prepareExtraction(const QString &archive, const QString &output)
{
    prepareColdRun(archive, output, kSettleSeconds);
}

void benchBrowse(const QString &root)
{
    const QString browse = root + QStringLiteral("/browse.7z");
    std::printf("making the 100,000-entry archive\n");
    if (!makeBrowseArchive(root, browse))
        fail("making the archive to browse");
    const TFigure opened = alternate(
        kBrowseRounds,
        [&] {
            // A new storage each round; freeing the last one's listing is not opening.
            GlobalFolders().Storages().DeleteAllStorages();
            return seconds([&] { return browseOurs(browse); });
        },
        [&] { return seconds([&] {
                  return run7z({QStringLiteral("l"), browse});
              }); });
    std::printf("BENCH arc-browse-100k ratio=%.3f best=%.3f\n", opened.median, opened.best);

    std::vector<double> entered;
    for (int i = 0; i < kEnterSamples; ++i)
        entered.push_back(enterMs(browse, (i * 37) % kTopFolders));
    const TFigure enter = figureOf(entered);
    std::printf("  entering a folder: median %.3f ms, best %.3f ms\n", enter.median, enter.best);
    std::printf("BENCH arc-browse-enter value=%.3f ms\n", enter.median);
    GlobalFolders().Storages().DeleteAllStorages();
    QFile::remove(browse);
}

void benchGet(const QString &root)
{
    const qint64 megabytes = qEnvironmentVariableIntValue("ZELVO_BENCH_ARC_GET_MB") > 0
                                 ? qEnvironmentVariableIntValue("ZELVO_BENCH_ARC_GET_MB")
                                 : 1024;
    const QString archive = root + QStringLiteral("/get.7z");
    std::printf("making the %lld MB archive to get\n", megabytes);
    if (!makeGetArchive(root, archive, megabytes * 1024 * 1024))
        fail("making the archive to get");
    const QString ours = root + QStringLiteral("/ours");
    const QString reference = root + QStringLiteral("/7z");
    std::vector<double> oursTimes;
    std::vector<double> referenceTimes;
    const TFigure got = alternate(
        kGetRounds,
        [&] {
            prepareExtraction(archive, ours);
            GlobalFolders().Storages().DeleteAllStorages();
            const double taken = seconds([&] { return getOurs(archive, ours) && flushTree(ours); });
            std::printf("  ours %.3f s\n", taken);
            oursTimes.push_back(taken);
            return taken;
        },
        [&] {
            prepareExtraction(archive, reference);
            const double taken = seconds([&] {
                return run7z({QStringLiteral("x"),
                              QStringLiteral("-y"),
                              QStringLiteral("-bd"),
                              QStringLiteral("-o") + reference,
                              archive})
                       && flushTree(reference);
            });
            std::printf("  7z   %.3f s\n", taken);
            referenceTimes.push_back(taken);
            return taken;
        });
    // Where other programs share the disk, single runs swing both ways; each side's own median
    // and best show whether a ratio came from one side or from a disturbed round.
    const TFigure oursFigure = figureOf(oursTimes);
    const TFigure referenceFigure = figureOf(referenceTimes);
    std::printf("  per side: ours median %.3f s best %.3f s, 7z median %.3f s best %.3f s\n",
                oursFigure.median,
                oursFigure.best,
                referenceFigure.median,
                referenceFigure.best);
    const qint64 oursBytes = treeBytes(ours);
    const qint64 referenceBytes = treeBytes(reference);
    std::printf("  got %lld bytes (7z: %lld) from an archive of %lld bytes\n",
                oursBytes,
                referenceBytes,
                qint64(QFileInfo(archive).size()));
    if (oursBytes != referenceBytes)
        fail("both sides getting the same files");
    const QByteArray getName = megabytes == 1024 ? QByteArrayLiteral("arc-get-1g")
                                                 : "arc-get-" + QByteArray::number(megabytes) + "m";
    std::printf("BENCH %s ratio=%.3f best=%.3f size=%lldMB\n",
                getName.constData(),
                got.median,
                got.best,
                megabytes);
}

} // namespace

int main(int argc, char **argv)
{
    SetSameTimeZone();
    QCoreApplication app(argc, argv);
    const QString base = qEnvironmentVariable("ZELVO_BENCH_DIR", QDir::tempPath());
    QTemporaryDir work(base + QStringLiteral("/zelvo-arcstorage-XXXXXX"));
    QTemporaryDir settings;
    if (!work.isValid() || !settings.isValid())
        fail("making the work folders");
    startEngineCopies(settings.path());
    RegisterArchiveStorages();

    const QString only = qEnvironmentVariable("ZELVO_BENCH_ONLY");
    const auto wanted = [&](const char *name) {
        return only.isEmpty() || only == QLatin1String(name);
    };
    if (wanted("browse"))
        benchBrowse(work.path());
    if (wanted("get"))
        benchGet(work.path());

    GlobalFolders().Storages().DeleteAllStorages();
    UnregisterArchiveStorages();
    stopEngineCopies();
    return 0;
}
