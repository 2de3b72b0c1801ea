// The path bar's sub-folder list of a folder with 10,000 sub-folders: from the click until the
// list is painted (listed on its thread, sorted, rolled down, drawn), against a bare readdir +
// fstatat loop over the same folder. Medians of alternating runs.
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "panel/tzelvobrowsebuttons.h"
#include "panel/tzelvodropdownwnd.h"

#include "barelisting.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Nanoseconds from the request until the open list has painted.
double openList(TZelvoCustomBrowse &bar, TZelvoBrowseButton *button)
{
    QEventLoop loop;
    const auto connection
        = QObject::connect(&bar, &TZelvoCustomBrowse::SubFoldersShown, &loop, [&] { loop.quit(); });
    QElapsedTimer timer;
    timer.start();
    bar.ShowSubFolders(button);
    loop.exec();
    bar.ExistingDropDownWnd()->repaint();
    const double elapsed = double(timer.nsecsElapsed());
    QObject::disconnect(connection);
    bar.CloseDropDown();
    QCoreApplication::processEvents();
    return elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    // Like the other widget benchmarks: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeDiskFiles();
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/many");
    QDir().mkpath(folder);
    for (int i = 0; i < 10000; ++i)
        QDir(folder).mkdir(QStringLiteral("sub%1").arg(i));

    TZelvoCustomBrowse::SetListingBoundMs(60000);
    TZelvoCustomBrowse bar;
    bar.resize(400, 26);
    bar.show();
    auto button = std::make_unique<TZelvoBrowseButton>(&bar);
    button->TakeItem(
        std::unique_ptr<TZelvoFile>(TZelvoDiskFile::CreateFromZelvoPath(folder, perExists)));
    button->SetSubFolderArrow(TSubFolderArrowType::atRight);
    TZelvoBrowseButton *raw = bar.AddButton(std::move(button));
    raw->show();

    const QByteArray bare = QFile::encodeName(folder);
    std::vector<double> ours, reference;
    int count = 0;
    openList(bar, raw); // warm the caches alike
    bareListing(bare, count);
    for (int run = 0; run < 9; ++run) {
        if (run % 2 == 0) {
            ours.push_back(openList(bar, raw));
            reference.push_back(bareListing(bare, count));
        } else {
            reference.push_back(bareListing(bare, count));
            ours.push_back(openList(bar, raw));
        }
    }
    if (count != 10000) {
        std::fprintf(stderr, "the reference listed %d entries\n", count);
        return 1;
    }
    const double ratio = median(ours) / median(reference);
    std::printf("pathbar-subfolders-10k: ours %.2f ms, readdir %.2f ms\n",
                median(ours) / 1e6,
                median(reference) / 1e6);
    std::printf("BENCH pathbar-subfolders-10k ratio=%.2f\n", ratio);
    FinalizeDiskFiles();
    return 0;
}
