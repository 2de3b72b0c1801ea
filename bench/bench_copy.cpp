// Copying with Zelvo's copy (a start through the operation handler with direct execution:
// expansion, destination checks and the copy on the process's thread) against "cp -a" of the same
// tree (which keeps modes and times, as ours does), and "cp -r" beside them, on the same disk, in
// one run: a tree of 1 GB in large files, a tree of 20,000 small files, and one folder of 100,000
// empty files (what each file costs beyond its data; against cp -a only).
//
// Every side starts from the same state: before every timed run the page cache is written out
// (sync) and the source files are dropped from it (posix_fadvise DONTNEED), then mincore checks
// that no page of them stayed; where one did (tmpfs, a kernel that keeps them), the line says
// "warm". Folder and inode caches are not dropped (that needs the whole machine's caches dropped),
// for either side. The time runs until the copy returns and its data is on the disk (a syncfs of
// the destination after each side's copy, counted for both), so that neither side's write-back
// falls into the other's time. The sides take turns, each run starting with the next side, five
// runs each; the line gives the median and the best of the runs' ratios (the sides of one run
// paired). The trees lie in ZELVO_BENCH_DIR, else in the temporary folder.
#include "bench/copybench.h"
#include "platform/rawfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace copybench;

namespace {

constexpr int kRuns = 5;

enum class TReference { cpA, cpAAndR };

bool compare(const char *name,
             const QString &source,
             const QString &base,
             double megabytes,
             int files,
             TReference references)
{
    const QByteArray sourceBytes = Platform::PathBytes(source);
    TSide zelvo{"zelvo", {}};
    TSide cpA{"cp -a", {}};
    TSide cpR{"cp -r", {}};
    std::vector<TSide *> sides{&zelvo, &cpA};
    if (references == TReference::cpAAndR)
        sides.push_back(&cpR);
    const auto destinationOf = [&](const TSide *side) {
        return base + QStringLiteral("/to-") + QLatin1String(name) + u'-'
               + QString::number(side - &zelvo);
    };
    bool cold = true;
    for (int run = 0; run < kRuns; ++run) {
        std::printf("  %s run %d:", name, run + 1);
        for (size_t turn = 0; turn < sides.size(); ++turn) {
            TSide *side = sides[(size_t(run) + turn) % sides.size()];
            const QString destination = destinationOf(side);
            cold = prepareRun(sourceBytes, Platform::PathBytes(destination)) && cold;
            qint64 time = side == &zelvo ? zelvoCopy(source, destination)
                          : side == &cpA ? cpCopy(QStringLiteral("-a"), source, destination)
                                         : cpCopy(QStringLiteral("-r"), source, destination);
            if (time >= 0)
                time += syncMs(destination);
            if (time < 0) {
                std::printf("\ncopy %s with %s failed\n", name, side->name);
                return false;
            }
            side->times << time;
            std::printf(" %s %lld ms", side->name, qlonglong(time));
        }
        std::printf("\n");
    }
    const QString folderName = QFileInfo(source).fileName();
    if (!sameTree(source, destinationOf(&zelvo) + u'/' + folderName)) {
        std::printf("copy %s: Zelvo's copy differs from the source\n", name);
        return false;
    }
    for (const TSide *side : sides) {
        std::printf("  %s: %d files, %.0f MB; %s median %lld ms (%.0f files/s, %.0f MB/s), "
                    "best %lld ms\n",
                    name,
                    files,
                    megabytes,
                    side->name,
                    qlonglong(side->median()),
                    files * 1000.0 / double(std::max<qint64>(side->median(), 1)),
                    megabytes * 1000.0 / double(std::max<qint64>(side->median(), 1)),
                    qlonglong(side->best()));
    }
    const char *state = cold ? "" : " warm: source pages stayed in the page cache after the drop";
    double median = 0;
    double best = 0;
    pairedRatios(zelvo, cpA, median, best);
    std::printf("BENCH copy-%s ratio=%.3f best=%.3f%s\n", name, median, best, state);
    if (references == TReference::cpAAndR) {
        pairedRatios(zelvo, cpR, median, best);
        std::printf("BENCH copy-%s-vs-cp-r ratio=%.3f best=%.3f%s\n", name, median, best, state);
    }
    for (const TSide *side : sides)
        Platform::RemoveTree(Platform::PathBytes(destinationOf(side)));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Each run's line as it ends: the runs take a while.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QString location = qEnvironmentVariable("ZELVO_BENCH_DIR", QDir::tempPath());
    QTemporaryDir work(location + QStringLiteral("/zelvo-bench-copy-XXXXXX"));
    QTemporaryDir settings;
    if (!work.isValid() || !settings.isValid()) {
        std::printf("cannot make the work folder in %s\n", qPrintable(location));
        return 1;
    }
    initializeModules(settings.path());
    // One measure by name ("large", "small", "flat-100k"), for profiling one of them.
    const QString only = qEnvironmentVariable("ZELVO_BENCH_ONLY");
    const auto wanted = [&](const char *name) {
        return only.isEmpty() || only == QLatin1String(name);
    };

    const QString base = work.path();
    int failures = 0;
    std::printf("copy benchmark in %s (sync, DONTNEED and a mincore check before each run; "
                "%d runs per side, taking turns)\n",
                qPrintable(base),
                kRuns);
    if (wanted("large")) {
        const QString large = base + QStringLiteral("/large");
        if (!makeLargeTree(Platform::PathBytes(large))
            || !compare("large",
                        large,
                        base,
                        double(kLargeFiles) * double(kLargeFileSize) / 1048576.0,
                        kLargeFiles,
                        TReference::cpAAndR))
            ++failures;
        Platform::RemoveTree(Platform::PathBytes(large));
    }
    if (wanted("small")) {
        const QString small = base + QStringLiteral("/small");
        qint64 smallSize = 0;
        if (!makeSmallTree(Platform::PathBytes(small), smallSize)
            || !compare("small",
                        small,
                        base,
                        double(smallSize) / 1048576.0,
                        kSmallFiles,
                        TReference::cpAAndR))
            ++failures;
        Platform::RemoveTree(Platform::PathBytes(small));
    }
    if (wanted("flat-100k")) {
        const QString flat = base + QStringLiteral("/flat");
        if (!makeFlatTree(Platform::PathBytes(flat))
            || !compare("flat-100k", flat, base, 0.0, kFlatFiles, TReference::cpA))
            ++failures;
        Platform::RemoveTree(Platform::PathBytes(flat));
    }

    finalizeModules();
    return failures == 0 ? 0 : 1;
}
