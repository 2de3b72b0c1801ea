// The folder tree and the quick view.
// tree-expand-10k: a node over a folder of 10,000 subfolders and 50,000 files expanded until its
// children are painted, against `find DIR -mindepth 1 -maxdepth 1 -type d` reading the same
// folder, warm, alternating.
// quickview-step: the median time from a Down key in a list of small text files until the quick
// view shows the next file.
#include "alternate.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/zelvoshellfiles.h"
#include "mainwindow/tools/tzelvoquickviewtool.h"
#include "mainwindow/tools/tzelvotreemodel.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "viewers/tzelvosyneditviewer.h"
#include "viewers/tzelvoviewer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFolders = 10000;
constexpr int kFiles = 50000;
constexpr int kTextFiles = 60;

// An unset and an empty variable both fall back to the system's temporary folder. Set, it decides
// which disk is measured.
QString benchBase()
{
    const QString base = qEnvironmentVariable("ZELVO_BENCH_DIR");
    return base.isEmpty() ? QDir::tempPath() : base;
}

// Milliseconds for one expansion, with building the model and the view inside the time. Both are
// new on each call, so no children fetched by an earlier round are reused.
double expandOurs(const QString &folder)
{
    QElapsedTimer timer;
    timer.start();
    TZelvoTreeModel model(DiskFileFromPath(folder));
    QTreeView view;
    // Lets the view take one row's height for the others instead of measuring 10,000 rows.
    view.setUniformRowHeights(true);
    view.setHeaderHidden(true);
    view.resize(300, 600);
    view.setModel(&model);
    view.show();
    const QModelIndex root = model.index(0, 0);
    view.expand(root);
    // Expanding may have fetched the children already; asking first avoids a second fetch and
    // still makes sure they are there before the paint.
    if (model.canFetchMore(root))
        model.fetchMore(root);
    // repaint() paints before it returns, where update() would only queue the work and leave it
    // out of the time.
    view.viewport()->repaint();
    const double ms = timer.nsecsElapsed() / 1e6;
    // The files must not appear as children: 10,000 are expected, not 60,000. A wrong count is
    // reported but the time is still returned.
    if (model.rowCount(root) != kFolders)
        std::fprintf(stderr, "tree: %d children instead of %d\n", model.rowCount(root), kFolders);
    return ms;
}

double expandReference(const QString &folder)
{
    QElapsedTimer timer;
    timer.start();
    QProcess find;
    find.start(QStringLiteral("find"),
               {folder,
                QStringLiteral("-mindepth"),
                QStringLiteral("1"),
                QStringLiteral("-maxdepth"),
                QStringLiteral("1"),
                QStringLiteral("-type"),
                QStringLiteral("d")});
    // No time limit; the process's output is collected while waiting, so find cannot stall on a
    // full pipe.
    find.waitForFinished(-1);
    const QByteArray out = find.readAllStandardOutput();
    const double ms = timer.nsecsElapsed() / 1e6;
    // One line per subfolder. With -mindepth 1 the folder itself is not listed, which would make
    // it 10,001.
    if (out.count('\n') != kFolders)
        std::fprintf(stderr, "find: %d lines\n", int(out.count('\n')));
    return ms;
}

void treeExpand(const QString &base)
{
    const QString folder = base + QStringLiteral("/tree");
    QDir().mkpath(folder);
    for (int i = 0; i < kFolders; ++i)
        QDir().mkdir(folder + QStringLiteral("/folder%1").arg(i));
    // Opening for writing is enough to create an empty file, and it closes at the end of each
    // pass, so only one is open at a time.
    for (int i = 0; i < kFiles; ++i) {
        QFile file(folder + QStringLiteral("/file%1.txt").arg(i));
        file.open(QIODevice::WriteOnly);
    }
    // Warm: both sides once before the rounds.
    expandOurs(folder);
    expandReference(folder);
    // The folder is made once and shared by both sides; only the reading alternates.
    const TFigure figure = alternate(
        7, [&] { return expandOurs(folder); }, [&] { return expandReference(folder); });
    std::printf("BENCH tree-expand-10k ratio=%.3f\n", figure.median);
}

void quickViewStep(const QString &base)
{
    const QString folder = base + QStringLiteral("/texts");
    QDir().mkpath(folder);
    for (int i = 0; i < kTextFiles; ++i) {
        // Padded to three digits, so that order by name is order by number: note000 to note059.
        // Each holds 20 lines of 13 bytes, 260 bytes in all.
        QFile file(folder + QStringLiteral("/note%1.txt").arg(i, 3, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray("a small note\n").repeated(20));
    }
    // The viewer and the tool are registered before the panel that opens them exists.
    RegisterTextViewer();
    RegisterQuickViewTool();
    TZelvoPanel panel;
    panel.resize(800, 700);
    panel.Initialize(true, false);
    panel.show();
    TZelvoListView *list = panel.ListView();
    list->SetActivated(true);
    const std::unique_ptr<TZelvoFile> item = DiskFileFromPath(folder);
    panel.SetFolderItem(item.get());
    QElapsedTimer wait;
    wait.start();
    // Listing goes on while events are processed, so the loop pumps them until a folder is set,
    // the list is no longer busy and the 60 files are in, or a minute has passed.
    while (!(list->Folder() && list->Busy().isEmpty() && list->ItemCount() >= kTextFiles)
           && wait.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    const std::unique_ptr<TZelvoFile> first
        = DiskFileFromPath(folder + QStringLiteral("/note000.txt"));
    // The steps start from the first file, so that a Down key lands on the next text file.
    list->SetFocusedFile(first.get());
    auto *tool = panel.Tools().OpenToolFrame<TZelvoQuickViewTool>(false);
    list->setFocus();
    // The path in the viewer tells when a step is done; empty while there is no viewer.
    const auto shown = [&] {
        const TZelvoViewer *viewer = tool->Frame()->Viewer();
        return viewer ? viewer->ItemZelvoPath() : QString();
    };
    std::vector<double> steps;
    // 58 steps from note000 end on note058, so a Down key never runs past the last file.
    for (int i = 0; i < kTextFiles - 2; ++i) {
        // Taken before the key, which is handled within keyClick and may change the view before it
        // returns.
        const QString before = shown();
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(list, Qt::Key_Down);
        // A view that does not change ends the step after 10 seconds, and that time is counted.
        while (shown() == before && timer.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        tool->Frame()->repaint();
        steps.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(steps.begin(), steps.end());
    // Of 58 sorted times this is index 29, the upper of the two middle ones.
    std::printf("BENCH quickview-step value=%.2f ms\n", steps[steps.size() / 2]);
    UnregisterQuickViewTool();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The X's are replaced by random characters, and the folder is removed with its contents when
    // base is destroyed.
    QTemporaryDir base(benchBase() + QStringLiteral("/zelvo-tree-XXXXXX"));
    qputenv("ZELVO_SETTINGS_DIR", (base.path() + QStringLiteral("/settings")).toUtf8());
    InitializeDiskFiles();
    InitializeShellFiles();
    treeExpand(base.path());
    quickViewStep(base.path());
    // Shut down in the reverse order of the start, after both benchmarks have destroyed their
    // models and the panel.
    FinalizeShellFiles();
    FinalizeDiskFiles();
    return 0;
}
