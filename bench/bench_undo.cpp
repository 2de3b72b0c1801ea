// The undo history file: saving it and reading it back in a fresh history, as the end of a run and
// the next start do. The figure ("undo-save-20k") is a history holding the 20,000 steps of a move
// of 20,000 files, each read back; the median of five rounds of save and read together. Nothing
// is compared: no other program keeps this file. A copy of 20,000 files is only printed beside
// it: a copy's steps are not brought back after a restart, so its file holds none of them.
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
    const auto measure = [&historyFile](const TZelvoUndo &saved,
                                        int expectedGroups,
                                        qint64 &size,
                                        int expectedSteps = 0) {
        std::vector<double> totals;
        for (int round = 0; round < 5; ++round) {
            QElapsedTimer timer;
            timer.start();
            if (!saved.Save())
                return -1.0;
            TZelvoUndo reread(historyFile);
            reread.Read();
            totals.push_back(double(timer.nsecsElapsed()) / 1e6);
            const int steps = reread.Count() > 0 ? reread.GetGroup(0)->Count() : 0;
            if (reread.Count() != expectedGroups || (expectedSteps > 0 && steps != expectedSteps)) {
                std::fprintf(stderr,
                             "read back %d groups (%d steps) from %lld bytes\n",
                             reread.Count(),
                             steps,
                             static_cast<long long>(QFileInfo(historyFile).size()));
                return -1.0;
            }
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

    // The figure: a move of 20,000 files, whose steps the file keeps, saved and read back whole.
    // The moved files lie in short folders ("m" to "n") so that all 20,000 steps fit the file's
    // limit; the read-back history must hold every one of them, or nothing is printed (a longer
    // temporary folder makes the file too large, and the bench says so).
    QList<QByteArray> moved;
    moved.reserve(kFiles);
    // A step takes some 200 bytes beside its two paths: a folder of a short name keeps 20,000
    // of them under the limit.
    QTemporaryDir shortDir(QDir::tempPath() + QStringLiteral("/u-XXXXXX"));
    if (!shortDir.isValid())
        return 1;
    const int kMoved = kFiles;
    for (int i = 0; i < kMoved; ++i)
        moved.append(QFile::encodeName(shortDir.path()
                                       + QStringLiteral("/m/%1").arg(i, 5, 10, QChar(u'0'))));
    // A step is kept while its file lies where the move put it.
    QDir(shortDir.path()).mkpath(QStringLiteral("n"));
    TZelvoUndo moves(historyFile);
    TZelvoUndoGroup *move = moves.Add(true);
    for (const QByteArray &path : std::as_const(moved)) {
        QByteArray target = path;
        target[target.lastIndexOf('/') - 1] = 'n';
        QFile placed(QFile::decodeName(target));
        if (!placed.open(QIODevice::WriteOnly))
            return 1;
        move->AddMove(target, path);
    }
    move->Unlock();
    const double kept = measure(moves, 1, size, kMoved);
    if (kept < 0) {
        std::fprintf(stderr, "the history of %d moved files was not read back whole\n", kFiles);
        return 1;
    }
    std::printf("undo history of %d moved files: %lld bytes (the file's limit %lld)\n",
                kFiles,
                static_cast<long long>(size),
                static_cast<long long>(TZelvoUndo::MaxFileSize));
    std::printf("BENCH undo-save-20k value=%.1f ms (saving and reading back %d kept steps)\n",
                kept,
                kFiles);
    return 0;
}
