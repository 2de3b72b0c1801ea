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
#include "bench/copybench.h"
#include "platform/rawfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>

using namespace copybench;

namespace {

constexpr int kRuns = 5;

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
        const qint64 cp = cpCopy(QStringLiteral("-a"), source, cpDestination);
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
    initializeModules(settings.path());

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

    finalizeModules();
    return failures == 0 ? 0 : 1;
}
