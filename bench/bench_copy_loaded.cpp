// Copying a tree of 20,000 small files while every processor runs a busy loop: Zelvo's copy (a
// start through the operation handler with direct execution, so the copy runs on the operation
// thread at the priority that thread gives itself) against "cp -a", which keeps modes and times as
// Zelvo's copy does, and "cp -r" beside them, all three under the same load.
//
// The busy loops (one process per processor, pinned, at the default priority) start before the
// first run and stop after the last, so every run of every side meets the same load. Each run
// starts cold and alike: a fresh empty destination, the page cache written out (sync) and the
// source's files dropped from it; the time runs until the copy returns, the write-back afterwards
// is counted for neither side. The sides take turns at going first (each run starts with the next
// side), five runs each; the line gives the median and the best of the runs' ratios. The tree lies
// in ZELVO_BENCH_DIR, else in the temporary folder.
#include "bench/copybench.h"
#include "platform/rawfiles.h"
#include "tests/common/busyload.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <array>
#include <cstdio>

using namespace copybench;

namespace {

constexpr int kRuns = 5;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Each run's line as it ends: the runs take a while.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QString location = qEnvironmentVariable("ZELVO_BENCH_DIR", QDir::tempPath());
    QTemporaryDir work(location + QStringLiteral("/zelvo-bench-copy-loaded-XXXXXX"));
    QTemporaryDir settings;
    if (!work.isValid() || !settings.isValid()) {
        std::printf("cannot make the work folder in %s\n", qPrintable(location));
        return 1;
    }
    initializeModules(settings.path());

    const QString base = work.path();
    const QString source = base + QStringLiteral("/small");
    const QByteArray sourceBytes = Platform::PathBytes(source);
    qint64 size = 0;
    if (!makeSmallTree(sourceBytes, size)) {
        std::printf("cannot make the tree in %s\n", qPrintable(base));
        return 1;
    }

    TSide zelvo{"zelvo", {}};
    TSide cpA{"cp -a", {}};
    TSide cpR{"cp -r", {}};
    const std::array<TSide *, 3> sides{&zelvo, &cpA, &cpR};
    const auto destinationOf = [&](const TSide *side) {
        return base + QStringLiteral("/to-") + QString::number(side - &zelvo);
    };
    bool failed = false;
    {
        const TBusyLoad load;
        std::printf(
            "copy under load in %s: %d files, %.0f MB, %d busy processes (cold source, sync "
            "and DONTNEED before each run; %d runs)\n",
            qPrintable(base),
            kSmallFiles,
            double(size) / 1048576.0,
            load.count(),
            kRuns);
        for (int run = 0; run < kRuns && !failed; ++run) {
            for (size_t turn = 0; turn < sides.size(); ++turn) {
                TSide *side = sides[(size_t(run) + turn) % sides.size()];
                const QString destination = destinationOf(side);
                prepareRun(sourceBytes, Platform::PathBytes(destination));
                const qint64 time = side == &zelvo ? zelvoCopy(source, destination)
                                    : side == &cpA
                                        ? cpCopy(QStringLiteral("-a"), source, destination)
                                        : cpCopy(QStringLiteral("-r"), source, destination);
                if (time < 0) {
                    std::printf("copy with %s failed\n", side->name);
                    failed = true;
                    break;
                }
                side->times << time;
            }
            if (!failed)
                printRun(run, zelvo, cpA, cpR);
        }
    }
    if (!failed && !sameTree(source, destinationOf(&zelvo) + QStringLiteral("/small"))) {
        std::printf("Zelvo's copy differs from the source\n");
        failed = true;
    }
    if (!failed) {
        printRatios("copy-small-loaded", zelvo, cpA, cpR);
    }
    for (const TSide *side : sides)
        Platform::RemoveTree(Platform::PathBytes(destinationOf(side)));
    Platform::RemoveTree(sourceBytes);
    finalizeModules();
    return failed ? 1 : 0;
}
