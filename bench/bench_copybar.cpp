// Copying a tree of 20,000 small files with a progress bar shown: Zelvo's copy started through the
// operation handler for a view whose parent widget shows the bar (offscreen), so that the bars'
// 250 ms timer reads, measures and paints while the copy runs, against "cp -a", which keeps modes
// and times as Zelvo's copy does, and "cp -r" beside them.
//
// Each run starts cold and alike (copybench's prepareRun); the time runs until the copy's process
// has gone. The sides alternate which goes first, five runs each; the line gives the ratio of the
// medians and of the fastest runs. The tree lies in ZELVO_BENCH_DIR, else in the temporary folder.
#include "bench/copybench.h"
#include "filesystem/izelvofilecontainer.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvooperationextraoptions.h"
#include "foundation/tmainthreadcallqueue.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/ui/tprogressitems.h"
#include "platform/rawfiles.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <array>
#include <cstdio>
#include <limits>

using namespace copybench;

namespace {

constexpr int kRuns = 5;

// The view the copy reports to: a widget with a list-sized child, as a panel holds its list.
class TBenchView : public IZelvoFileContainer
{
public:
    TBenchView()
    {
        host.resize(600, 400);
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QWidget(&host));
        host.show();
    }
    QObject *GetParentControl() override { return &host; }
    bool LocateItem(TZelvoFile *, TZelvoFile *) override { return true; }
    void UpdateItem(TZelvoFile *, TZelvoUpdateType, TZelvoHighLight, qint32) override {}
    void BaseFolderChanged(TZelvoFile *, TZelvoFile *) override {}
    TZelvoFile *GetFolderItem() override { return nullptr; }
    TZelvoFile *GetDestination() override { return nullptr; }
    QObject *GetControl() override { return &host; }
    bool IsActive() override { return true; }

    QWidget host;
};

// zelvoCopy with the view: the bar is made, fed and painted while the copy runs. -1 on failure or
// when no bar was shown.
qint64 zelvoCopyWithBar(TBenchView &view, const QString &source, const QString &destination)
{
    TZelvoFolderPtr sourceFolder(DiskFolderFromPath(QFileInfo(source).path()));
    TZelvoFolderPtr destinationFolder(DiskFolderFromPath(destination));
    if (!sourceFolder || !destinationFolder)
        return -1;
    sourceFolder->AddFile(DiskFileFromPath(source).release(), false);
    auto extra = std::make_unique<TZelvoOperationExtraOptions>();
    extra->SetExecuteDirect(true);
    extra->SetExcludeOperationOptions({ooAllowUndo});
    const int barsBefore = GlobalProgressItems()->Count();
    QElapsedTimer timer;
    timer.start();
    TOperationRequest request(otCopy, std::move(sourceFolder), std::move(destinationFolder));
    request.SetContainer(&view);
    request.options = std::move(extra);
    const TStartOperationResult started
        = GlobalOperationHandler()->StartOperations(std::move(request));
    if (started != sorOK)
        return -1;
    const bool barShown = GlobalProgressItems()->Count() > barsBefore;
    WaitInMainThread([] { return GlobalOperationHandler()->ProcessCount() == 0; },
                     std::numeric_limits<int>::max());
    const qint64 elapsed = timer.elapsed();
    // The finished bar goes before the next run.
    for (int i = 0; i < GlobalProgressItems()->Count(); ++i)
        GlobalProgressItems()->GetItem(i)->Close();
    GlobalProgressItems()->UpdateItems();
    return barShown ? elapsed : -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QString location = qEnvironmentVariable("ZELVO_BENCH_DIR", QDir::tempPath());
    QTemporaryDir work(location + QStringLiteral("/zelvo-bench-copybar-XXXXXX"));
    QTemporaryDir settings;
    if (!work.isValid() || !settings.isValid()) {
        std::printf("cannot make the work folder in %s\n", qPrintable(location));
        return 1;
    }
    initializeModules(settings.path());
    RegisterProgressBars();

    const QString base = work.path();
    const QString source = base + QStringLiteral("/small");
    const QByteArray sourceBytes = Platform::PathBytes(source);
    qint64 size = 0;
    if (!makeSmallTree(sourceBytes, size)) {
        std::printf("cannot make the tree in %s\n", qPrintable(base));
        return 1;
    }

    TBenchView view;
    TSide zelvo{"zelvo", {}};
    TSide cpA{"cp -a", {}};
    TSide cpR{"cp -r", {}};
    const auto destinationOf = [&](const TSide *side) {
        return base + QStringLiteral("/to-") + QString::number(side - &zelvo);
    };
    std::printf("copy with a bar in %s: %d files, %.0f MB (cold source, sync and DONTNEED before "
                "each run; %d runs)\n",
                qPrintable(base),
                kSmallFiles,
                double(size) / 1048576.0,
                kRuns);
    bool failed = false;
    for (int run = 0; run < kRuns && !failed; ++run) {
        // Ours first in even runs, the references first in odd ones.
        const std::array<TSide *, 3> order
            = run % 2 == 0 ? std::array{&zelvo, &cpA, &cpR} : std::array{&cpA, &cpR, &zelvo};
        for (TSide *side : order) {
            const QString destination = destinationOf(side);
            prepareRun(sourceBytes, Platform::PathBytes(destination));
            const qint64 time = side == &zelvo ? zelvoCopyWithBar(view, source, destination)
                                : side == &cpA ? cpCopy(QStringLiteral("-a"), source, destination)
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
    if (!failed && !sameTree(source, destinationOf(&zelvo) + QStringLiteral("/small"))) {
        std::printf("Zelvo's copy differs from the source\n");
        failed = true;
    }
    if (!failed) {
        printRatios("copy-small-with-bar", zelvo, cpA, cpR);
    }
    for (const TSide *side : {&zelvo, &cpA, &cpR})
        Platform::RemoveTree(Platform::PathBytes(destinationOf(side)));
    Platform::RemoveTree(sourceBytes);
    UnregisterProgressBars();
    finalizeModules();
    return failed ? 1 : 0;
}
