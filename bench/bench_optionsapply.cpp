// An apply of the options dialog while both panels of the main window show 100,000 files and no
// key of the lists changed: from the dialog's apply (the main window reading every setting and
// writing its settings files) until the events it posted have been handled. Offscreen; the median
// of several runs. Nothing is compared: an apply that leaves the lists alone should cost the same
// whatever they hold.
#include "millionfolder.h"
#include "waitfor.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "foundation/languages.h"
#include "foundation/tmainthreadcallqueue.h"
#include "mainwindow/tzelvomainform.h"
#include "options/optionsmodule.h"
#include "options/toptionspagesmain.h"
#include "panel/tzelvolistview.h"
#include "platform/rawfiles.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kFiles = 100000;
constexpr int kRuns = 15;

bool settled(TZelvoListView *list)
{
    return list->Activated() && !list->DelayUpdatePending() && list->Busy().isEmpty()
           && list->ItemCount() == kFiles + 1; // and ".."
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QString location = qEnvironmentVariable("ZELVO_BENCH_DIR", QDir::tempPath());
    QTemporaryDir work(location + QStringLiteral("/zelvo-bench-optionsapply-XXXXXX"));
    QTemporaryDir settings;
    if (!work.isValid() || !settings.isValid()) {
        std::printf("cannot make the work folder in %s\n", qPrintable(location));
        return 1;
    }
    qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(settings.path()));
    SetLanguageFolder(QStringLiteral(ZELVO_LANGUAGE_DIR));
    LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
    InitializeFileModel();
    InitializeDiskFiles();
    MainThreadCalls();
    RegisterOptionsPages();

    const QByteArray left = Platform::PathBytes(work.path() + QStringLiteral("/left"));
    const QByteArray right = Platform::PathBytes(work.path() + QStringLiteral("/right"));
    if (!makeEmptyFiles(left, kFiles) || !makeEmptyFiles(right, kFiles)) {
        std::printf("cannot make the files in %s\n", qPrintable(work.path()));
        return 1;
    }

    TZelvoStartFolders start;
    start.Left = left;
    start.Right = right;
    TZelvoMainForm form(start);
    form.setWindowState(Qt::WindowNoState);
    form.resize(1200, 800);
    form.show();
    if (!waitFor([&] { return settled(form.List(0)) && settled(form.List(1)); })) {
        std::printf("the panels did not list their folders (%d and %d items)\n",
                    form.List(0)->ItemCount(),
                    form.List(1)->ItemCount());
        return 1;
    }

    TOptionsPagesMain dialog(&form);
    dialog.SetOnApply([&form] { return form.ApplyOptions(); });
    // The window's refresh after it became active (its next one-second tick re-reads both
    // folders) may fall into a run: such a run is not counted and is made again. An apply that
    // re-lists by itself disturbs every run and ends the benchmark.
    std::vector<double> runs;
    int disturbed = 0;
    while (int(runs.size()) < kRuns) {
        if (!waitFor([&] { return settled(form.List(0)) && settled(form.List(1)); })) {
            std::printf("the lists did not settle\n");
            return 1;
        }
        QElapsedTimer clock;
        clock.start();
        if (!dialog.ApplyNow()) {
            std::printf("the apply failed\n");
            return 1;
        }
        QApplication::processEvents();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (settled(form.List(0)) && settled(form.List(1))) {
            runs.push_back(ms);
        } else if (++disturbed > kRuns) {
            std::printf("the apply re-lists the panels\n");
            return 1;
        }
    }
    std::sort(runs.begin(), runs.end());
    std::printf("BENCH options-apply-100k value=%.1f ms\n", runs[runs.size() / 2]);
    return 0;
}
