// The undo history of a copy of 20,000 small files: recording its steps, then saving the history
// file and reading it back in a fresh history, as a start after that copy does. A copy's steps are
// not brought back after a restart, so the file leaves them out; a move of half of the files, whose
// steps are kept (the whole would pass the file's 5,000,000-byte limit), is the figure
// ("undo-save-10k-moves"); the copy's is only printed, its file holding no steps. The median of
// five rounds of save and read together.
#include "operations/tzelvoundo.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    constexpr int kFiles = 20000;
    // The copy's destination: the steps take each file's size and write time when recorded.
    QDir(dir.path()).mkpath(QStringLiteral("copy/sub"));
    QList<QByteArray> paths;
    paths.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i) {
        const QString path
            = dir.path() + QStringLiteral("/copy/sub/file-%1.txt").arg(i, 5, 10, QChar(u'0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(QByteArray::number(i));
        paths.append(QFile::encodeName(path));
    }
    const QString historyFile = dir.path() + QStringLiteral("/ZelvoUndo.xml");
    TZelvoUndo history(historyFile);
    TZelvoUndoGroup *group = history.Add(true);
    group->AddCreate(QFile::encodeName(dir.path() + QStringLiteral("/copy")), true);
    group->AddCreate(QFile::encodeName(dir.path() + QStringLiteral("/copy/sub")), true);
    for (const QByteArray &path : std::as_const(paths))
        group->AddCopy(path);
    group->Unlock();

    // Median milliseconds of saving the history and reading it back; size: the file's bytes.
    const auto measure = [&historyFile](const TZelvoUndo &saved, int expectedGroups, qint64 &size) {
        std::vector<double> totals;
        for (int round = 0; round < 5; ++round) {
            QElapsedTimer timer;
            timer.start();
            if (!saved.Save())
                return -1.0;
            TZelvoUndo reread(historyFile);
            reread.Read();
            totals.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (reread.Count() != expectedGroups)
                return -1.0;
            size = QFileInfo(historyFile).size();
        }
        std::sort(totals.begin(), totals.end());
        return totals[totals.size() / 2];
    };
    qint64 size = 0;
    const double copied = measure(history, 0, size);
    if (copied < 0)
        return 1;
    // Not a figure: the file holds none of the copy's steps, so this times a file of a few bytes.
    std::printf("undo history of %d copied files: %lld bytes, saved and read in %.1f ms\n",
                kFiles,
                static_cast<long long>(size),
                copied);

    TZelvoUndo moves(historyFile);
    TZelvoUndoGroup *moved = moves.Add(true);
    const int movedFiles = kFiles / 2;
    for (int i = 0; i < movedFiles; ++i)
        moved->AddMove(paths[i], paths[i] + ".old");
    moved->Unlock();
    const double kept = measure(moves, 1, size);
    if (kept < 0)
        return 1;
    std::printf(
        "undo history of %d moved files: %lld bytes\n", movedFiles, static_cast<long long>(size));
    std::printf("BENCH undo-save-10k-moves value=%.1f ms\n", kept);
    return 0;
}
