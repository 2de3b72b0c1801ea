// F5 in the main window on a tree of 20,000 small files: the copy command of the window with the
// folder focused in the left panel, the operation dialog confirmed as soon as it can be, the
// progress bar shown under the right panel's list and the right panel showing the target folder
// (a new one for each run, opened before the clock starts; it takes the change reports and lists
// the new folder), until the copy's process has gone and the right panel lists the copy. Against
// "cp -a" of the same tree, and "cp -r" beside it.
//
// Each run starts cold (copybench's prepareRun drops the source from the page cache); the sides
// alternate which goes first, five runs each; the line gives the ratio of the medians and of the
// fastest runs. The tree lies in ZELVO_BENCH_DIR, else in the temporary folder. Offscreen.
#include "bench/copybench.h"
#include "bench/waitfor.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "foundation/languages.h"
#include "foundation/tmainthreadcallqueue.h"
#include "mainwindow/tzelvomaincommands.h"
#include "mainwindow/tzelvomainform.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoundo.h"
#include "operations/ui/toperationdialog.h"
#include "operations/ui/tprogressitems.h"
#include "operations/ui/zelvooperationdialogs.h"
#include "operations/zelvoitemoperations.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "platform/rawfiles.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <array>
#include <cstdio>
#include <limits>

using namespace copybench;

namespace {

constexpr int kRuns = 5;

bool settled(TZelvoListView *list, int items)
{
    return list->Activated() && !list->DelayUpdatePending() && list->Busy().isEmpty()
           && list->ItemCount() == items;
}

// F5 with "small" focused in the left panel; the milliseconds until the copy's process has gone
// and the right panel lists the copy, -1 on failure or when no bar was shown.
qint64 uiCopy(TZelvoMainForm &form)
{
    TZelvoListView *left = form.List(0);
    TZelvoListView *right = form.List(1);
    left->ClearSelection();
    for (int i = 0; i < left->ItemCount(); ++i) {
        if (left->GetFiles(i)->GetName() == QLatin1String("small"))
            left->SetFocusedItem(left->Item(i));
    }
    form.Panel(0)->SetActive(true);
    form.Panel(1)->SetActive(false);

    // The bar of the last run has gone (it closes a while after its copy).
    if (!waitFor([] {
            GlobalProgressItems()->UpdateItems();
            return GlobalProgressItems()->Count() == 0;
        })) {
        std::printf("the last bar stayed\n");
        return -1;
    }
    // The dialog is answered as a user at the keyboard would, the moment OK can be pressed.
    int barsShown = 0;
    const int barsBefore = 0;
    QTimer answer;
    answer.setInterval(1);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        TOperationDialog *dialog = GlobalOperationDialog();
        if (dialog->isVisible() && dialog->OkButton()->isEnabled())
            dialog->OkButton()->click();
        barsShown = std::max(barsShown, GlobalProgressItems()->Count() - barsBefore);
    });
    answer.start();
    QElapsedTimer timer;
    timer.start();
    TStartOperationResult started = sorNotSupported;
    TZelvoMainCommands *commands = form.Commands();
    const TZelvoMainCommands::TStartOperation start = commands->StartOperation;
    commands->StartOperation = [&](TZelvoPanel *source,
                                   TZelvoOperationType type,
                                   const TZelvoFolder *destination,
                                   IZelvoFileContainer *progress,
                                   std::unique_ptr<TZelvoOperationExtraOptions> options) {
        started = start(source, type, destination, progress, std::move(options));
        return started;
    };
    const bool executed = commands->Execute(QStringLiteral("btnCopyFiles"));
    commands->StartOperation = start;
    if (!executed || started != sorOK) {
        std::printf("F5 did not start the copy (%d)\n", int(started));
        return -1;
    }
    const bool done = waitFor([&] {
        barsShown = std::max(barsShown, GlobalProgressItems()->Count() - barsBefore);
        return GlobalOperationHandler()->ProcessCount() == 0 && settled(right, 2);
    });
    const qint64 elapsed = timer.elapsed();
    answer.stop();
    // The finished bar goes before the next run.
    for (int i = 0; i < GlobalProgressItems()->Count(); ++i)
        GlobalProgressItems()->GetItem(i)->Close();
    GlobalProgressItems()->UpdateItems();
    if (!done || barsShown == 0)
        std::printf("%s (processes %d, right list %d items)\n",
                    done ? "no bar was shown" : "the copy did not end",
                    GlobalOperationHandler()->ProcessCount(),
                    right->ItemCount());
    if (!done && GlobalOperationHandler()->ProcessCount() == 0) {
        // Whether the list lost the copy's reports or cannot list the folder at all.
        form.Panel(1)->Refresh(false);
        std::printf("after a refresh the right list %s the copy\n",
                    waitFor([&] { return settled(right, 2); }) ? "shows" : "still lacks");
    }
    return done && barsShown > 0 ? elapsed : -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QString location = qEnvironmentVariable("ZELVO_BENCH_DIR", QDir::tempPath());
    QTemporaryDir work(location + QStringLiteral("/zelvo-bench-uicopy-XXXXXX"));
    QTemporaryDir settings;
    if (!work.isValid() || !settings.isValid()) {
        std::printf("cannot make the work folder in %s\n", qPrintable(location));
        return 1;
    }
    initializeModules(settings.path());
    LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
    MainThreadCalls();
    RegisterUndoHistory();
    RegisterItemOperations();
    RegisterOperationDialogs();
    RegisterProgressBars();
    RegisterOperationDialog();

    const QString base = work.path();
    const QString sourceParent = base + QStringLiteral("/from");
    const QString source = sourceParent + QStringLiteral("/small");
    const QString target = base + QStringLiteral("/to");
    const QByteArray sourceBytes = Platform::PathBytes(source);
    qint64 size = 0;
    if (!makeSmallTree(sourceBytes, size)
        || Platform::MakeFolders(Platform::PathBytes(target)) != 0) {
        std::printf("cannot make the tree in %s\n", qPrintable(base));
        return 1;
    }

    bool failed = false;
    {
        TZelvoStartFolders start;
        start.Left = Platform::PathBytes(sourceParent);
        start.Right = Platform::PathBytes(target);
        TZelvoMainForm form(start);
        form.setWindowState(Qt::WindowNoState);
        form.resize(1200, 800);
        form.show();
        if (!waitFor([&] { return settled(form.List(0), 2) && settled(form.List(1), 1); })) {
            std::printf("the panels did not list their folders\n");
            return 1;
        }

        TSide zelvo{"zelvo", {}};
        TSide cpA{"cp -a", {}};
        TSide cpR{"cp -r", {}};
        const auto referenceOf = [&](const TSide *side) {
            return base + QStringLiteral("/cp-") + QString::number(side - &zelvo);
        };
        std::printf("F5 in the window: %d files, %.0f MB (cold source, sync and DONTNEED before "
                    "each run; %d runs)\n",
                    kSmallFiles,
                    double(size) / 1048576.0,
                    kRuns);
        QString runFolder;
        for (int run = 0; run < kRuns && !failed; ++run) {
            const std::array<TSide *, 3> order
                = run % 2 == 0 ? std::array{&zelvo, &cpA, &cpR} : std::array{&cpA, &cpR, &zelvo};
            for (TSide *side : order) {
                qint64 time = -1;
                if (side == &zelvo) {
                    // Each run into a new folder that the right panel opens first, as a user
                    // would; the last run's folder goes once the panel has left it.
                    const QString previous = runFolder;
                    runFolder = target + QStringLiteral("/run") + QString::number(run);
                    Platform::MakeFolders(Platform::PathBytes(runFolder));
                    prepareRun(sourceBytes, Platform::PathBytes(base + QStringLiteral("/scratch")));
                    const std::unique_ptr<TZelvoDiskFile> folder
                        = DiskFileFromRawPath(Platform::PathBytes(runFolder));
                    form.List(1)->OpenFolderItem(folder.get(), nullptr);
                    if (waitFor([&] {
                            return settled(form.List(1), 1)
                                   && form.List(1)->FolderItem()->GetFileSystemPath() == runFolder;
                        })) {
                        if (!previous.isEmpty())
                            Platform::RemoveTree(Platform::PathBytes(previous));
                        time = uiCopy(form);
                    } else {
                        std::printf("the target panel did not open its folder\n");
                    }
                } else {
                    const QString destination = referenceOf(side);
                    prepareRun(sourceBytes, Platform::PathBytes(destination));
                    time = cpCopy(side == &cpA ? QStringLiteral("-a") : QStringLiteral("-r"),
                                  source,
                                  destination);
                }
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
        if (!failed && !sameTree(source, runFolder + QStringLiteral("/small"))) {
            std::printf("Zelvo's copy differs from the source\n");
            failed = true;
        }
        if (!failed)
            printRatios("ui-copy-small", zelvo, cpA, cpR);
        for (const TSide *side : {&cpA, &cpR})
            Platform::RemoveTree(Platform::PathBytes(referenceOf(side)));
        form.close();
    }
    Platform::RemoveTree(Platform::PathBytes(base));
    FreeGlobalOperationDialog();
    UnregisterProgressBars();
    UnregisterOperationDialogs();
    FreeUndoHistory();
    FreeZelvoListWorkers();
    finalizeModules();
    return failed ? 1 : 0;
}
