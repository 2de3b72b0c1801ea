// The undo history of a copy of 20,000 small files: recording its steps, then saving the history
// file and reading it back in a fresh history, as a start after that copy does. The median of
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

    std::vector<double> totals;
    qint64 size = 0;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        if (!history.Save())
            return 1;
        TZelvoUndo reread(historyFile);
        // Copy steps are not restored, but the whole file is parsed to learn that.
        if (!reread.Read())
            return 1;
        totals.push_back(double(timer.nsecsElapsed()) / 1e6);
        size = QFileInfo(historyFile).size();
    }
    std::sort(totals.begin(), totals.end());
    std::printf(
        "undo history of %d copied files: %lld bytes\n", kFiles, static_cast<long long>(size));
    std::printf("BENCH undo-save-20k value=%.1f ms\n", totals[totals.size() / 2]);
    return 0;
}
