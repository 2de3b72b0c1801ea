// The batch rename. Preview: the analysis of 10,000 rows with a pattern and a row token, as each
// pause in typing runs it (median of five, in ms). Run: 10,000 files given the names "0001.txt"
// and on by their row, through the whole operation (analysis, ordering, the renames, undo steps
// and the undo script), against the rename tool with the same expression on the same files; the
// two alternate, each on a fresh folder.
#include "alternate.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoprocess.h"
#include "operations/tzelvoundo.h"
#include "operations/zelvooperationhooks.h"
#include "specialops/advancedrename.h"
#include "specialops/tsearchreplacepair.h"
#include "specialops/tzelvoadvancedrenameoperation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Sizes both the preview's rows and the run's files. renamedAll and the preview check in main
// spell out names that depend on it ("10000.txt", "Photo_10000_09999.jpg"), so a new value means
// changing those too.
constexpr int kRows = 10000;

// Padding to five digits makes name order equal number order: f_00000.txt comes first and
// f_09999.txt last. Both sides number the files by name order, so they give each file the same new
// name.
QString fileName(int i)
{
    return QStringLiteral("f_%1.txt").arg(i, 5, 10, QChar(u'0'));
}

bool makeFolder(const QString &folder)
{
    // Clears what the side before left, since both sides use the same path. Old "0001.txt" files
    // would get in the way of the new names and let renamedAll pass wrongly.
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder))
        return false;
    for (int i = 0; i < kRows; ++i) {
        QFile file(folder + u'/' + fileName(i));
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}

// Spot check on three names: the first and last targets exist and the first source is gone. Four
// digits are a minimum width, so row 10000 becomes "10000.txt".
bool renamedAll(const QString &folder)
{
    return QFileInfo::exists(folder + QStringLiteral("/0001.txt"))
           && QFileInfo::exists(folder + QStringLiteral("/10000.txt"))
           && !QFileInfo::exists(folder + u'/' + fileName(0));
}

// Milliseconds for our side, or -1 if the folder could not be made or the check fails afterwards.
// Making the files is left out of the time; listing, sorting, analysis, renaming and freeing the
// process are in it.
double ours(const QString &folder)
{
    if (!makeFolder(folder))
        return -1;
    QElapsedTimer timer;
    timer.start();
    auto *process = new TZelvoProcess(nullptr, nullptr);
    auto *operation = static_cast<TZelvoAdvancedRenameOperation *>(
        ZelvoOperationClass<TZelvoAdvancedRenameOperation>().Create(process));
    operation->SetOperationType(otMove);
    TZelvoFolder *source = DiskFolderFromPath(folder);
    source->OpenFolder({});
    // Must come before the pairs are built: the row token counts positions in the list, so
    // f_00000.txt has to be row 1 to become "0001.txt".
    source->SortItems(stNameAsc);
    std::vector<std::unique_ptr<TSearchReplacePair>> pairs;
    for (int i = 0; i < source->Count(); ++i)
        pairs.push_back(std::make_unique<TSearchReplacePair>(
            std::unique_ptr<TZelvoFile>(source->GetFiles(i)->Clone()), QString()));
    TAdvancedRenameOptions options;
    // The pattern stands for the name without its extension, so row 1 turns f_00000.txt into
    // "0001.txt" and not "0001".
    options.Search = QStringLiteral("*");
    options.Replace = QStringLiteral("[0000]");
    AnalyseRenamePairs(options, pairs);
    // The analysis has filled in the target names by now; the operation takes the pairs over and
    // the local list is not used again.
    operation->RenamePairs() = std::move(pairs);
    operation->SetSourceFolder(source);
    process->SetState(psRunning);
    process->Execute(false);
    delete process;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    return renamedAll(folder) ? ms : -1;
}

// Milliseconds for the rename tool, or -1 on failure, with the shell's start included. The shell
// expands f_*.txt in sorted order and the counter goes up once per file, so f_00000.txt gets 0001
// and f_09999.txt gets 10000. The lookahead keeps ".txt" out of the replaced part.
double reference(const QString &folder)
{
    if (!makeFolder(folder))
        return -1;
    QElapsedTimer timer;
    timer.start();
    QProcess rename;
    rename.setWorkingDirectory(folder);
    rename.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral("rename 's/^.*(?=\\.txt$)/sprintf(\"%04d\", ++$::n)/e' f_*.txt")});
    if (!rename.waitForFinished(600000) || rename.exitCode() != 0)
        return -1;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    return renamedAll(folder) ? ms : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // Set ahead of the module start-up below, so settings go to the temporary folder.
    qputenv("ZELVO_SETTINGS_DIR", dir.path().toUtf8() + '/');
    InitializeFileModel();
    InitializeDiskFiles();
    GlobalOperationHandler();
    GlobalContainers();
    TZelvoUndo history(dir.path() + QStringLiteral("/undo.xml"));
    SetZelvoUndoHistory(&history);

    // Preview.
    std::vector<std::unique_ptr<TSearchReplacePair>> rows;
    // The preview needs names only, so these rows have no file behind them. They run from
    // IMG_00000.jpg to IMG_09999.jpg.
    for (int i = 0; i < kRows; ++i) {
        auto pair = std::make_unique<TSearchReplacePair>();
        pair->Name = QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QChar(u'0'));
        rows.push_back(std::move(pair));
    }
    TAdvancedRenameOptions options;
    options.Search = QStringLiteral("IMG_(\\d+)");
    options.RegularExpression = true;
    options.Replace = QStringLiteral("Photo_[0000]_$1");
    std::vector<double> previews;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        AnalyseRenamePairs(options, rows);
        previews.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // Proves that the timed analysis did its work. The last row is number 10000 and its captured
    // digits are 09999; the extension lies outside the match and stays.
    if (rows.back()->TargetName != QStringLiteral("Photo_10000_09999.jpg")) {
        std::fprintf(stderr, "preview gave %s\n", qPrintable(rows.back()->TargetName));
        return 1;
    }
    std::printf("BENCH rename-preview-10k value=%.1f ms\n", figureOf(previews).median);

    // Run.
    const QString folder = dir.path() + QStringLiteral("/files");
    // Stays set once a side returns -1. The rounds still run to their end, but the ratio is then
    // not printed.
    bool failed = false;
    const TFigure run = alternate(
        4,
        [&] {
            const double ms = ours(folder);
            failed = failed || ms < 0;
            return ms;
        },
        [&] {
            const double ms = reference(folder);
            failed = failed || ms < 0;
            return ms;
        });
    if (failed) {
        std::fprintf(stderr, "a side did not rename every file\n");
        return 1;
    }
    std::printf("BENCH rename-run-10k ratio=%.2f\n", run.median);
    // The history is a local of main, so the global pointer is cleared before that object goes
    // away.
    SetZelvoUndoHistory(nullptr);
    FreeGlobalOperationHandler();
    FinalizeDiskFiles();
    FinalizeFileModel();
    return 0;
}
