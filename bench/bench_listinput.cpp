// The file list's quick search and selection on a real folder of 100,000 files:
// - typing one letter of a quick search until the list is repainted (value, ms);
// - select all and the selection as a folder, against cloning the same files into a folder
//   (ratio ours/reference, alternating).
#include "alternate.h"
#include "benchfolder.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kEntries = 100000;
constexpr int kRounds = 9;

// Names of a few kinds with numbers, so that each first letter matches a share of them.
bool makeFolder(const QByteArray &folder)
{
    static const char *const stems[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"};
    return makeEmptyFiles(folder, kEntries, [](int i) {
        return QByteArray(stems[i % 6]) + ' ' + QByteArray::number(i).rightJustified(6, '0')
               + ".txt";
    });
}

bool waitIdle(TZelvoListView &list)
{
    return pumpUntil([&] { return listIdle(list); });
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeFileModel();
    InitializeDiskFiles();

    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + "/many";
    if (!dir.isValid() || !makeFolder(folder)) {
        std::fprintf(stderr, "cannot make the files\n");
        return 1;
    }
    TZelvoListView list;
    list.resize(800, 600);
    list.show();
    list.SetActivated(true);
    list.OpenFolder(DiskFolderFromPath(QFile::decodeName(folder)), nullptr);
    if (!waitIdle(list) || list.ItemCount() != kEntries + 1) {
        std::fprintf(stderr, "the folder did not list: %d items\n", list.ItemCount());
        return 1;
    }

    // One letter typed: the marks of every item, the focus moved to the first match, and the
    // repaint of what is shown.
    const QString letters = QStringLiteral("abcdef");
    std::vector<double> typed;
    bool sound = true;
    for (int round = 0; round < kRounds * 2; ++round) {
        const QString letter = letters.mid(round % letters.size(), 1);
        QElapsedTimer timer;
        timer.start();
        const bool found = list.SearchPanel(letter, true, qmFirst, false);
        const QPixmap picture = list.viewport()->grab();
        typed.push_back(double(timer.nsecsElapsed()) / 1e6);
        int index = 0;
        int count = 0;
        list.GetMatchingCount(index, count);
        sound = sound && found && !picture.isNull() && index == 1 && count > kEntries / 7;
        list.SearchPanel(QString(), false, qmFirst, false);
    }
    std::printf("BENCH quicksearch-100k value=%.1f ms (one letter of a quick search in a list of "
                "%d files, marks, focus and repaint; goal under 30 ms)\n",
                figureOf(typed).median,
                kEntries);

    // The same files as the list holds, for the reference.
    std::vector<const TZelvoFile *> files;
    for (int i = 0; i < list.ItemCount(); ++i) {
        const TZelvoFile *file = static_cast<TZelvoListItem *>(list.Item(i))->File();
        if (!file->IsUpFolder())
            files.push_back(file);
    }
    const auto ours = [&] {
        list.ClearSelection();
        QElapsedTimer timer;
        timer.start();
        list.SelectAll();
        TZelvoFolder *selection = list.GetSelectionFolder();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        sound = sound && selection->Count() == kEntries;
        selection->Release();
        return ms;
    };
    const auto reference = [&] {
        QElapsedTimer timer;
        timer.start();
        TZelvoFolderPtr copy = list.Folder()->Clone(true);
        for (const TZelvoFile *file : files)
            copy->AddFile(file->Clone().release(), false);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        sound = sound && copy->Count() == kEntries;
        return ms;
    };
    const TFigure figure = alternate(kRounds, ours, reference);
    std::printf("BENCH selection-folder-100k ratio=%.2f best=%.2f (select all and the selection "
                "as a folder of %d files against cloning them into a folder; goal within 1.5)\n",
                figure.median,
                figure.best,
                kEntries);
    if (!sound) {
        std::fprintf(stderr, "a measured step did not do its work\n");
        return 1;
    }
    return 0;
}
