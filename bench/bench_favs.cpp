// The quick-locate index at 100,000 folders: a typed word searched at each keystroke, and loading
// "fav.dat" against reading its lines with QFile and QTextStream.
#include "panel/tzelvofavs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFolders = 100000;

const char *const kWords[] = {"projects",
                              "documents",
                              "music",
                              "photos",
                              "backup",
                              "src",
                              "build",
                              "release",
                              "notes",
                              "archive",
                              "clients",
                              "invoices",
                              "drafts",
                              "video",
                              "games",
                              "work",
                              "private",
                              "shared"};

// Folders as a user's would be: a few levels under a home, words reused with numbers.
QString folder(int i)
{
    const int n = int(std::size(kWords));
    return QStringLiteral("/home/ann/%1/%2 %3/%4_%5/%6")
        .arg(QLatin1String(kWords[i % n]))
        .arg(QLatin1String(kWords[(i / n) % n]))
        .arg(i % 97)
        .arg(QLatin1String(kWords[(i / 7) % n]))
        .arg(i / 13)
        .arg(QLatin1String(kWords[(i / 3) % n]) + QString::number(i));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main()
{
    TZelvoFavs favs(false);
    for (int i = 0; i < kFolders; ++i) {
        TZelvoFavItem *item = favs.Append(folder(i));
        if (i % 50 == 0)
            item->SetStarred(i % 6);
    }

    // A word typed key by key: each text of three characters and more runs the word search. The
    // first search also sorts the key index (recorded folders since the last search).
    QElapsedTimer timer;
    TZelvoFavItemList items;
    timer.start();
    favs.Find(QStringLiteral("pro"), items);
    const double first = timer.nsecsElapsed() / 1e6;
    std::vector<double> keystrokes;
    for (int round = 0; round < 5; ++round) {
        for (const char *word : {"projects", "invoices 4", "release", "mus", "shared dra"}) {
            const QString text = QString::fromLatin1(word);
            for (int length = 3; length <= text.size(); ++length) {
                timer.restart();
                favs.Find(text.left(length), items);
                keystrokes.push_back(timer.nsecsElapsed() / 1e6);
            }
        }
    }
    std::printf("quick-locate: first search with the key index sorted %.1f ms, %zu results for "
                "\"shared dra\"\n",
                first,
                items.size());
    std::printf("BENCH quicklocate-find-100k value=%.2f ms\n", median(keystrokes));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fav.dat"));
    if (!favs.SaveToFullPath(file))
        return 1;
    // Both sides read the same file, just written and so in the page cache for both; they take
    // turns at going first, so that neither always runs on the heap the other has just freed.
    const auto loadOurs = [&file, &timer]() -> double {
        timer.restart();
        TZelvoFavs loaded(false);
        loaded.LoadFromFullPath(file);
        const double ms = timer.nsecsElapsed() / 1e6;
        return loaded.Count() == kFolders ? ms : -1;
    };
    const auto readLines = [&file, &timer]() -> double {
        timer.restart();
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return -1;
        QTextStream stream(&in);
        QStringList lines;
        while (!stream.atEnd())
            lines << stream.readLine();
        const double ms = timer.nsecsElapsed() / 1e6;
        return lines.size() == kFolders ? ms : -1;
    };
    std::vector<double> ours;
    std::vector<double> reference;
    for (int round = 0; round < 10; ++round) {
        const bool oursFirst = round % 2 == 0;
        const double first = oursFirst ? loadOurs() : readLines();
        const double second = oursFirst ? readLines() : loadOurs();
        if (first < 0 || second < 0)
            return 1;
        ours.push_back(oursFirst ? first : second);
        reference.push_back(oursFirst ? second : first);
    }
    std::printf("fav.dat of %d lines: loaded %.1f ms, lines read %.1f ms\n",
                kFolders,
                median(ours),
                median(reference));
    std::printf("BENCH favdat-load-100k ratio=%.2f\n", median(ours) / median(reference));
    return 0;
}
