// Copying a tree of 1 GB in large files and a tree of 20,000 small files with Zelvo's copy (a start
// through the operation handler with direct execution: expansion, destination checks and the copy
// on the process's thread) side by side with "cp -a" of the same tree (which keeps modes, times
// and extended attributes, as ours does), on the same disk, in one run.
//
// Both sides start from the same state: before every timed run the page cache is written out
// (sync) and the source files are dropped from it (posix_fadvise DONTNEED), so each copy reads
// its source from the disk; the time runs until the copy returns (what the user waits for), the
// write-back afterwards is not counted for either side. The two alternate, five runs each; the
// fastest run of each side counts. The trees lie in ZELVO_BENCH_DIR, else in the temporary folder.
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/tmainthreadcallqueue.h"
#include "operations/tzelvofileoperation.h"
#include "operations/tzelvooperationextraoptions.h"
#include "operations/tzelvooperationhandler.h"
#include "platform/rawfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {

constexpr int kRuns = 5;
constexpr qint64 kLargeFileSize = 128 * 1024 * 1024;
constexpr int kLargeFiles = 8; // 1 GiB
constexpr int kSmallFiles = 20000;
constexpr int kSmallFilesPerFolder = 500;

bool writeData(const QByteArray &path, const QByteArray &block, qint64 size)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    qint64 written = 0;
    while (written < size) {
        const qint64 n = std::min<qint64>(block.size(), size - written);
        if (::write(fd, block.constData(), size_t(n)) != n) {
            ::close(fd);
            return false;
        }
        written += n;
    }
    ::close(fd);
    return true;
}

QByteArray randomBlock(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(data.data()), size / 4);
    return data;
}

bool makeLargeTree(const QByteArray &root)
{
    if (Platform::MakeFolders(root) != 0)
        return false;
    const QByteArray block = randomBlock(4 * 1024 * 1024);
    for (int i = 0; i < kLargeFiles; ++i)
        if (!writeData(root + "/large" + QByteArray::number(i) + ".bin", block, kLargeFileSize))
            return false;
    return true;
}

bool makeSmallTree(const QByteArray &root, qint64 &totalSize)
{
    const QByteArray block = randomBlock(16 * 1024);
    for (int i = 0; i < kSmallFiles; ++i) {
        const QByteArray folder = root + "/d" + QByteArray::number(i / kSmallFilesPerFolder);
        if (i % kSmallFilesPerFolder == 0 && Platform::MakeFolders(folder) != 0)
            return false;
        // 512 bytes to 16 KiB, as source trees and documents have them.
        const qint64 size = 512 + (qint64(i) * 7919) % (16 * 1024 - 512);
        totalSize += size;
        if (!writeData(folder + "/f" + QByteArray::number(i) + ".txt", block, size))
            return false;
    }
    return true;
}

// Drops the tree's files from the page cache after everything dirty went to the disk.
void dropFromCache(const QByteArray &root)
{
    ::sync();
    Platform::RawDirectory directory;
    if (directory.Open(root) != 0)
        return;
    Platform::RawDirectory::Entry entry;
    QList<QByteArray> folders;
    while (directory.Next(entry)) {
        const QByteArray path = root + '/' + QByteArray(entry.name, qsizetype(entry.nameLength));
        if (S_ISDIR(entry.entry.st_mode)) {
            folders << path;
        } else if (S_ISREG(entry.entry.st_mode)) {
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
                ::close(fd);
            }
        }
    }
    directory.Close();
    for (const QByteArray &folder : std::as_const(folders))
        dropFromCache(folder);
}

void prepareRun(const QByteArray &source, const QByteArray &destination)
{
    Platform::RemoveTree(destination);
    Platform::MakeFolders(destination);
    dropFromCache(source);
}

// Zelvo's copy of the folder source into destination; the milliseconds, -1 on failure.
qint64 zelvoCopy(const QString &source, const QString &destination)
{
    const QString parent = QFileInfo(source).path();
    TZelvoFolderPtr sourceFolder(DiskFolderFromPath(parent));
    TZelvoFolderPtr destinationFolder(DiskFolderFromPath(destination));
    if (!sourceFolder || !destinationFolder)
        return -1;
    sourceFolder->AddFile(DiskFileFromPath(source).release(), false);
    auto *extra = new TZelvoOperationExtraOptions;
    extra->SetTransferOwner(true);
    extra->SetExecuteDirect(true);
    extra->SetExcludeOperationOptions({ooAllowUndo});
    QElapsedTimer timer;
    timer.start();
    const TStartOperationResult started = GlobalOperationHandler()->StartOperations(
        otCopy, sourceFolder.get(), destinationFolder.get(), QString(), nullptr, true, true, extra);
    sourceFolder.release();
    destinationFolder.release();
    if (started != sorOK)
        return -1;
    WaitInMainThread([] { return GlobalOperationHandler()->ProcessCount() == 0; },
                     std::numeric_limits<int>::max());
    return timer.elapsed();
}

qint64 cpCopy(const QString &source, const QString &destination)
{
    QElapsedTimer timer;
    timer.start();
    const int code = QProcess::execute(QStringLiteral("cp"),
                                       {QStringLiteral("-a"), source, destination + u'/'});
    return code == 0 ? timer.elapsed() : -1;
}

bool sameTree(const QString &a, const QString &b)
{
    return QProcess::execute(QStringLiteral("diff"), {QStringLiteral("-rq"), a, b}) == 0;
}

bool compare(
    const char *name, const QString &source, const QString &base, double megabytes, int files)
{
    const QByteArray sourceBytes = Platform::PathBytes(source);
    const QString zelvoDestination = base + QStringLiteral("/zelvo-") + QLatin1String(name);
    const QString cpDestination = base + QStringLiteral("/cp-") + QLatin1String(name);
    qint64 bestZelvo = std::numeric_limits<qint64>::max();
    qint64 bestCp = std::numeric_limits<qint64>::max();
    for (int run = 0; run < kRuns; ++run) {
        prepareRun(sourceBytes, Platform::PathBytes(zelvoDestination));
        const qint64 zelvo = zelvoCopy(source, zelvoDestination);
        prepareRun(sourceBytes, Platform::PathBytes(cpDestination));
        const qint64 cp = cpCopy(source, cpDestination);
        if (zelvo < 0 || cp < 0) {
            std::printf("copy %s failed (zelvo %lld ms, cp %lld ms)\n",
                        name,
                        qlonglong(zelvo),
                        qlonglong(cp));
            return false;
        }
        std::printf("  %s run %d: zelvo %lld ms, cp -a %lld ms\n",
                    name,
                    run + 1,
                    qlonglong(zelvo),
                    qlonglong(cp));
        bestZelvo = std::min(bestZelvo, zelvo);
        bestCp = std::min(bestCp, cp);
    }
    const QString folderName = QFileInfo(source).fileName();
    if (!sameTree(source, zelvoDestination + u'/' + folderName)) {
        std::printf("copy %s: Zelvo's copy differs from the source\n", name);
        return false;
    }
    std::printf("  %s: %d files, %.0f MB; best zelvo %lld ms (%.0f MB/s), best cp -a %lld ms "
                "(%.0f MB/s)\n",
                name,
                files,
                megabytes,
                qlonglong(bestZelvo),
                megabytes * 1000.0 / double(std::max<qint64>(bestZelvo, 1)),
                qlonglong(bestCp),
                megabytes * 1000.0 / double(std::max<qint64>(bestCp, 1)));
    std::printf("BENCH copy-%s ratio=%.3f\n",
                name,
                double(bestZelvo) / double(std::max<qint64>(bestCp, 1)));
    Platform::RemoveTree(Platform::PathBytes(zelvoDestination));
    Platform::RemoveTree(Platform::PathBytes(cpDestination));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString location = qEnvironmentVariable("ZELVO_BENCH_DIR", QDir::tempPath());
    QTemporaryDir work(location + QStringLiteral("/zelvo-bench-copy-XXXXXX"));
    QTemporaryDir settings;
    if (!work.isValid() || !settings.isValid()) {
        std::printf("cannot make the work folder in %s\n", qPrintable(location));
        return 1;
    }
    qputenv("ZELVO_SETTINGS_DIR", settings.path().toUtf8());
    InitializeFileModel();
    InitializeDiskFiles();
    GlobalOperationHandler();
    RegisterFileOperations();
    GlobalContainers();

    const QString base = work.path();
    int failures = 0;
    std::printf("copy benchmark in %s (cold source, sync and DONTNEED before each run; "
                "best of %d)\n",
                qPrintable(base),
                kRuns);
    if (!makeLargeTree(Platform::PathBytes(base + QStringLiteral("/large")))
        || !compare("large",
                    base + QStringLiteral("/large"),
                    base,
                    double(kLargeFiles) * double(kLargeFileSize) / 1048576.0,
                    kLargeFiles))
        ++failures;
    Platform::RemoveTree(Platform::PathBytes(base + QStringLiteral("/large")));
    qint64 smallSize = 0;
    if (!makeSmallTree(Platform::PathBytes(base + QStringLiteral("/small")), smallSize)
        || !compare("small",
                    base + QStringLiteral("/small"),
                    base,
                    double(smallSize) / 1048576.0,
                    kSmallFiles))
        ++failures;
    Platform::RemoveTree(Platform::PathBytes(base + QStringLiteral("/small")));

    FreeGlobalOperationHandler();
    FinalizeDiskFiles();
    FinalizeFileModel();
    return failures == 0 ? 0 : 1;
}
