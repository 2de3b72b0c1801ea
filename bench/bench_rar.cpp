// RAR archives through our binding over libarchive against bsdtar, libarchive's own command line
// over the same library, in one run, the sides taking turns (ours first in even rounds; the
// figure is the median and the best of the per-round ratios). The archives are stored RAR 5,
// written by the test fixtures' generator (no RAR writer is at hand, and stored data measures
// the reading around the copy loop rather than a decoder both share).
// - rar-list-100k: 100,000 entries (100 folders of 999 files) opened as a folder on a new storage
//   until its top items are handed out: the binding's own header walk, every header through
//   libarchive, the items and indexes built. Against "bsdtar -tvf", which reads every header and
//   prints each entry's mode, size, date and name. Both sides are timed as a whole process: ours
//   is this program started again to list the archive and end (its start, the modules a listing
//   needs, the listing and its end), as bsdtar starts, loads its library, lists and ends.
// - rar-extract-1g: three large files and 2,000 small ones got whole through the operations
//   engine (StartOperations, direct execution) against "bsdtar -xf" into another folder; the
//   archive is ZELVO_BENCH_RAR_MB megabytes (1024 by default; less where the disk is small, the
//   size printed). Ours checks every entry's CRC-32 and writes each through a temporary file;
//   bsdtar does neither. Each side starts with its earlier output removed, the disk synced and
//   the archive dropped from the page cache, and its time ends once every file it wrote is on
//   the disk.
// Everything is made in ZELVO_BENCH_DIR, else in the temporary folder, and removed at the end.
// ZELVO_BENCH_RAR_ONLY=list or =extract runs one of the two. Both sides run with TZ set
// (bench/sametz.h).
#include "archives/rar/tzelvorararchive.h"
#include "archives/rar/unrarbinding.h"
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
#include "tests/common/rarfixtures.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <limits>
#include <sys/resource.h>

namespace {

constexpr int kListRounds = 10;
constexpr int kExtractRounds = 10;
constexpr int kListFolders = 100;
constexpr int kFilesPerFolder = 999; // 100 folders + 99,900 files: 100,000 entries
constexpr int kSmallFiles = 2000;

void fail(const char *what)
{
    std::printf("failed: %s\n", what);
    std::exit(1);
}

bool runBsdtar(const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("bsdtar"), arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

// User and system time of this process (RUSAGE_SELF) or of its waited-for children.
double cpuSeconds(int who)
{
    struct rusage usage = {};
    ::getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double seconds(const std::function<bool()> &work)
{
    QElapsedTimer timer;
    timer.start();
    if (!work())
        fail("a measured run");
    return timer.nsecsElapsed() / 1e9;
}

QByteArray randomBytes(qint64 size, quint32 seed)
{
    QByteArray data(size, '\0');
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32 *>(data.data()), size / 4);
    return data;
}

bool makeListArchive(const QString &archive)
{
    QList<RarFixtures::TEntry> entries;
    entries.reserve(kListFolders * (kFilesPerFolder + 1));
    for (int folder = 0; folder < kListFolders; ++folder) {
        const QByteArray name = "d" + QByteArray::number(folder).rightJustified(3, '0');
        entries.append(RarFixtures::TEntry{name, {}, true});
        for (int i = 0; i < kFilesPerFolder; ++i) {
            entries.append(RarFixtures::TEntry{name + "/f" + QByteArray::number(i) + ".txt",
                                               QByteArray::number(folder * 1000 + i)});
        }
    }
    RarFixtures::TOptions options;
    options.Format = RarFixtures::TFormat::Rar5;
    return RarFixtures::Write(archive, entries, options);
}

bool makeExtractArchive(const QString &archive, qint64 totalBytes)
{
    QList<RarFixtures::TEntry> entries;
    const qint64 smallBytes = std::min<qint64>(totalBytes / 10, qint64(kSmallFiles) * 16 * 1024);
    const qint64 large = (totalBytes - smallBytes) / 3;
    for (int i = 0; i < 3; ++i)
        entries.append({"large" + QByteArray::number(i) + ".bin", randomBytes(large, i + 1)});
    entries.append({"small", {}, true});
    const QByteArray pool = randomBytes(4 * 1024 * 1024, 99);
    const int smallSize = int(smallBytes / kSmallFiles);
    for (int i = 0; i < kSmallFiles; ++i) {
        entries.append({"small/s" + QByteArray::number(i) + ".dat",
                        pool.mid((i * 4099) % (pool.size() - smallSize), smallSize)});
    }
    RarFixtures::TOptions options;
    options.Format = RarFixtures::TFormat::Rar5;
    return RarFixtures::Write(archive, entries, options);
}

TZelvoFolderPtr archiveFolder(const QString &archive)
{
    std::unique_ptr<TZelvoFile> item = DiskFileFromPath(archive);
    if (!item)
        return nullptr;
    TZelvoFolder *folder = GlobalFolders().CreateFolder(item.get(), true, true);
    if (folder)
        item.release();
    return TZelvoFolderPtr(folder);
}

// The archive went to the RAR storage, not to another that claims ".rar".
bool isRarStorage(const QString &archive)
{
    TZelvoStorageLock storage(GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
    return storage && dynamic_cast<TZelvoRarArchive *>(storage.get());
}

// Opens the archive as a folder on a new storage until its top items are handed out.
bool listOurs(const QString &archive)
{
    TZelvoFolderPtr folder = archiveFolder(archive);
    return folder && folder->OpenFolder({}) && folder->Count() == kListFolders;
}

// The listing in a process of its own, timed from its start until it has ended.
double listOursProcess(const QString &archive)
{
    return seconds([&] {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--list-only"), archive});
        return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit
               && process.exitCode() == 0;
    });
}

// The binding alone, as the storage's listing drives it: every header read and skipped.
bool listBinding(const QString &archive)
{
    const QByteArray name = QFile::encodeName(archive);
    Unrar::RAROpenArchiveDataEx open;
    open.ArcName = name.constData();
    Unrar::HANDLE handle = Unrar::RAROpenArchiveEx(&open);
    if (!handle)
        return false;
    Unrar::RARHeaderDataEx header;
    int count = 0;
    int r = Unrar::ERAR_SUCCESS;
    while ((r = Unrar::RARReadHeaderEx(handle, &header)) == Unrar::ERAR_SUCCESS) {
        ++count;
        Unrar::RARProcessFileW(handle, Unrar::RAR_SKIP, nullptr, nullptr);
    }
    Unrar::RARCloseArchive(handle);
    return r == Unrar::ERAR_END_ARCHIVE && count == kListFolders * (kFilesPerFolder + 1);
}

bool extractOurs(const QString &archive, const QString &destination)
{
    TZelvoFolderPtr source = archiveFolder(archive);
    return copyThroughEngine(source.get(), destination);
}

// Listing.
void benchList(const QString &workPath)
{
    const QString list = workPath + QStringLiteral("/list.rar");
    std::printf("making the 100,000-entry archive\n");
    if (!makeListArchive(list))
        fail("making the archive to list");
    std::printf("  %lld bytes\n", qint64(QFileInfo(list).size()));
    if (!isRarStorage(list))
        fail("the RAR storage claiming the archive");
    std::vector<double> binding;
    std::vector<double> inProcess;
    std::vector<double> oursLists;
    std::vector<double> referenceLists;
    const TFigure listed = alternate(
        kListRounds,
        [&] {
            const double taken = listOursProcess(list);
            // A new storage each round; freeing the last one's listing is not listing.
            GlobalFolders().Storages().DeleteAllStorages();
            inProcess.push_back(seconds([&] { return listOurs(list); }));
            binding.push_back(seconds([&] { return listBinding(list); }));
            oursLists.push_back(taken);
            return taken;
        },
        [&] {
            const double taken = seconds([&] { return runBsdtar({QStringLiteral("-tvf"), list}); });
            referenceLists.push_back(taken);
            return taken;
        });
    std::printf("  per side: ours median %.3f s best %.3f s, bsdtar median %.3f s best %.3f s\n",
                figureOf(oursLists).median,
                figureOf(oursLists).best,
                figureOf(referenceLists).median,
                figureOf(referenceLists).best);
    std::printf("  within a running program: the listing %.3f s, the binding alone (headers read "
                "and skipped) %.3f s (medians)\n",
                figureOf(inProcess).median,
                figureOf(binding).median);
    std::printf("BENCH rar-list-100k ratio=%.3f best=%.3f\n", listed.median, listed.best);
    GlobalFolders().Storages().DeleteAllStorages();
    QFile::remove(list);
}

// Extracting.
void benchExtract(const QString &workPath)
{
    const qint64 megabytes = qEnvironmentVariableIntValue("ZELVO_BENCH_RAR_MB") > 0
                                 ? qEnvironmentVariableIntValue("ZELVO_BENCH_RAR_MB")
                                 : 1024;
    const QString archive = workPath + QStringLiteral("/extract.rar");
    std::printf("making the %lld MB archive to extract\n", megabytes);
    if (!makeExtractArchive(archive, megabytes * 1024 * 1024))
        fail("making the archive to extract");
    const QString ours = workPath + QStringLiteral("/ours");
    const QString reference = workPath + QStringLiteral("/bsdtar");
    std::vector<double> oursTimes;
    std::vector<double> referenceTimes;
    const TFigure extracted = alternate(
        kExtractRounds,
        [&] {
            prepareColdRun(archive, ours);
            GlobalFolders().Storages().DeleteAllStorages();
            // The processor time up to the flush, which bsdtar's does not include either.
            double cpu = cpuSeconds(RUSAGE_SELF);
            const double taken = seconds([&] {
                if (!extractOurs(archive, ours))
                    return false;
                cpu = cpuSeconds(RUSAGE_SELF) - cpu;
                return flushTree(ours);
            });
            std::printf("  ours   %.3f s (processor %.3f s)\n", taken, cpu);
            oursTimes.push_back(taken);
            return taken;
        },
        [&] {
            prepareColdRun(archive, reference);
            const double cpu = cpuSeconds(RUSAGE_CHILDREN);
            const double taken = seconds([&] {
                return QDir().mkpath(reference)
                       && runBsdtar(
                           {QStringLiteral("-xf"), archive, QStringLiteral("-C"), reference})
                       && flushTree(reference);
            });
            std::printf(
                "  bsdtar %.3f s (processor %.3f s)\n", taken, cpuSeconds(RUSAGE_CHILDREN) - cpu);
            referenceTimes.push_back(taken);
            return taken;
        });
    const TFigure oursFigure = figureOf(oursTimes);
    const TFigure referenceFigure = figureOf(referenceTimes);
    std::printf("  per side: ours median %.3f s best %.3f s, bsdtar median %.3f s best %.3f s\n",
                oursFigure.median,
                oursFigure.best,
                referenceFigure.median,
                referenceFigure.best);
    const qint64 oursBytes = treeBytes(ours);
    const qint64 referenceBytes = treeBytes(reference);
    std::printf("  extracted %lld bytes (bsdtar: %lld) from an archive of %lld bytes\n",
                oursBytes,
                referenceBytes,
                qint64(QFileInfo(archive).size()));
    if (oursBytes != referenceBytes || oursBytes == 0)
        fail("both sides extracting the same files");
    std::printf("BENCH rar-extract-1g ratio=%.3f best=%.3f size=%lldMB\n",
                extracted.median,
                extracted.best,
                megabytes);
}

} // namespace

int main(int argc, char **argv)
{
    SetSameTimeZone();
    QCoreApplication app(argc, argv);
    const QString base = qEnvironmentVariable("ZELVO_BENCH_DIR", QDir::tempPath());
    QTemporaryDir work(base + QStringLiteral("/zelvo-rar-XXXXXX"));
    QTemporaryDir settings;
    if (!work.isValid() || !settings.isValid())
        fail("making the work folders");
    startEngineCopies(settings.path());
    RegisterRarStorage();

    if (argc == 3 && qstrcmp(argv[1], "--list-only") == 0) {
        const bool listed = listOurs(QString::fromLocal8Bit(argv[2]));
        GlobalFolders().Storages().DeleteAllStorages();
        UnregisterRarStorage();
        stopEngineCopies();
        return listed ? 0 : 1;
    }

    const QByteArray only = qgetenv("ZELVO_BENCH_RAR_ONLY");
    if (only.isEmpty() || only == "list")
        benchList(work.path());
    if (only.isEmpty() || only == "extract")
        benchExtract(work.path());

    GlobalFolders().Storages().DeleteAllStorages();
    UnregisterRarStorage();
    stopEngineCopies();
    return 0;
}
