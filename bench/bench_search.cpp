// File search against the tools a user would run instead, the two sides alternating, warm:
// - search-name-200k: a word over 200,000 files in 2,000 folders, from the start to the end of
//   the search, against find DIR -iname '*word*';
// - search-content-2k: a text, case ignored, in 2,000 files of 100 KB, against grep -rliF.
// Both sides must find the same number of items in every round, or the figure means nothing.
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/tmainthreadcallqueue.h"
#include "tools/search/tzelvosearch.h"
#include "tools/search/tzelvosearchfolder.h"

#include "alternate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Used for the name search and the content search alike; the warm-up calls come on top.
constexpr int kRounds = 5;

// A short write counts as a failure. Empty content is fine: zero bytes written equals a size of
// zero, and the file exists.
bool writeFile(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok
        = ::write(fd, content.constData(), size_t(content.size())) == ssize_t(content.size());
    ::close(fd);
    return ok;
}

// 2,000 folders of 100 files; one name in 50 holds the word.
bool makeNameTree(const QByteArray &root)
{
    // mkdir fails on a folder that already exists, so the root has to be new and its parent has to
    // be there.
    if (::mkdir(root.constData(), 0755) != 0)
        return false;
    for (int f = 0; f < 2000; ++f) {
        const QByteArray folder = root + "/folder" + QByteArray::number(f);
        if (::mkdir(folder.constData(), 0755) != 0)
            return false;
        for (int i = 0; i < 100; ++i) {
            // Matches i = 7 and i = 57, so two files per folder and 4,000 in all, the count main
            // expects. The capital R means that a search for "report" finds them only when it
            // ignores case.
            const QByteArray name = (i % 50 == 7) ? "Report_Quarter" : "document_file";
            if (!writeFile(folder + '/' + name + QByteArray::number(i) + ".dat", QByteArray()))
                return false;
        }
    }
    return true;
}

// 2,000 files of 100 KB in 20 folders; one in 20 holds the text, near its end.
bool makeContentTree(const QByteArray &root)
{
    if (::mkdir(root.constData(), 0755) != 0)
        return false;
    QByteArray filler;
    filler.reserve(100 * 1024);
    while (filler.size() < 100 * 1024)
        filler += "lorem ipsum dolor sit amet, consectetur adipiscing elit 0123456789\n";
    // Cuts the last repeated line so that each file is exactly 102,400 bytes.
    filler.truncate(100 * 1024);
    for (int d = 0; d < 20; ++d) {
        const QByteArray folder = root + "/part" + QByteArray::number(d);
        if (::mkdir(folder.constData(), 0755) != 0)
            return false;
        for (int i = 0; i < 100; ++i) {
            QByteArray content = filler;
            // Matches i = 3, 23, 43, 63 and 83: five files in each of 20 folders, the 100 that
            // main expects. The new text is 15 bytes long like the piece it replaces, so the size
            // stays the same. At 200 bytes from the end, nearly the whole file has to be read to
            // find it.
            if (i % 20 == 3)
                content.replace(content.size() - 200, 15, "The NeedleText!");
            if (!writeFile(folder + "/text" + QByteArray::number(i) + ".txt", content))
                return false;
        }
    }
    return true;
}

// Seconds from the start of a search to its end, and how many items it found.
double ourSearch(const QString &root, const QString &text, const QString &containing, int &found)
{
    // Looked up before the clock starts, so resolving the path is not part of the search time.
    const std::unique_ptr<TZelvoFile> item = DiskFileFromPath(root);
    QElapsedTimer clock;
    clock.start();
    const std::shared_ptr<TZelvoSearchResult> result = GlobalSearch()->AddResult(*item);
    result->Reset();
    // find tests folder names as well, so ours has to look at them too for a like comparison.
    result->Settings().SetIncludeFolders(true);
    result->Settings().SetSearchText(text);
    result->Settings().SetContaintsText(containing);
    result->StartSearch();
    // Waits without a time limit, both for the finished state and for the search thread to be
    // gone. The count is read after that, when no thread can still add to it.
    WaitInMainThread([&] { return result->State() == sfsSearched && !result->HasThread(); }, -1);
    const double seconds = clock.nsecsElapsed() / 1e9;
    found = result->FoundCount();
    // Takes the result out of the global list again, so that each round starts with a new one.
    GlobalSearch()->Remove(result->ZelvoPath());
    return seconds;
}

// Seconds for the whole process, its start included. The tools print one path per line and no path
// here holds a line break, so the number of line breaks is the number of items found.
double tool(const QString &program, const QStringList &arguments, int &lines)
{
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(-1);
    const double seconds = clock.nsecsElapsed() / 1e9;
    lines = int(process.readAllStandardOutput().count('\n'));
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    // Set before the modules below start, which keeps the settings inside the temporary folder.
    qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(temp.path() + QStringLiteral("/settings")));
    InitializeDiskFiles();
    RegisterSearchFolders();
    const QString names = temp.path() + QStringLiteral("/names");
    const QString contents = temp.path() + QStringLiteral("/contents");
    if (!makeNameTree(QFile::encodeName(names)) || !makeContentTree(QFile::encodeName(contents))) {
        std::fprintf(stderr, "could not make the trees\n");
        return 1;
    }

    int ours = 0;
    int theirs = 0;
    bool differed = false;
    // Compares the latest counts of both sides, whichever has just run. In the first round the
    // other side's count is still that of the warm-up, so without a warm-up it would be 0 and the
    // run would be marked as differing. The mark is never taken back.
    const auto same = [&](int expected) {
        if (ours != theirs || ours != expected)
            differed = true;
    };
    // Warm: each side once before the measured rounds.
    ourSearch(names, QStringLiteral("report"), QString(), ours);
    // No shell is involved, so the stars reach find as they are and need no quoting.
    tool(QStringLiteral("find"), {names, "-iname", "*report*"}, theirs);
    const TFigure name = alternate(
        kRounds,
        [&] {
            const double seconds = ourSearch(names, QStringLiteral("report"), QString(), ours);
            same(4000);
            return seconds;
        },
        [&] {
            const double seconds
                = tool(QStringLiteral("find"), {names, "-iname", "*report*"}, theirs);
            same(4000);
            return seconds;
        });
    std::printf("BENCH search-name-200k ratio=%.2f best=%.2f (found %d, find %d)\n",
                name.median,
                name.best,
                ours,
                theirs);

    // Besides warming the cache, these two calls replace the counts of 4,000 left by the name
    // search. Otherwise the first check against 100 would fail on the other side's old count.
    ourSearch(contents, QStringLiteral("*"), QStringLiteral("needletext"), ours);
    // With -l grep prints each matching file once, however many matches it holds, so the lines
    // count files as our side does.
    tool(QStringLiteral("grep"), {"-rliF", "needletext", contents}, theirs);
    const TFigure content = alternate(
        kRounds,
        [&] {
            const double seconds
                = ourSearch(contents, QStringLiteral("*"), QStringLiteral("needletext"), ours);
            same(100);
            return seconds;
        },
        [&] {
            const double seconds
                = tool(QStringLiteral("grep"), {"-rliF", "needletext", contents}, theirs);
            same(100);
            return seconds;
        });
    std::printf("BENCH search-content-2k ratio=%.2f best=%.2f (found %d, grep %d)\n",
                content.median,
                content.best,
                ours,
                theirs);
    // Gets the figures out before the modules are taken down and before a message goes to stderr.
    std::fflush(stdout);
    UnregisterSearchFolders();
    FinalizeDiskFiles();
    // The figures are already printed by now; the exit code of 1 is what tells the caller that
    // they do not count.
    if (differed) {
        std::fprintf(stderr, "the two sides found different counts\n");
        return 1;
    }
    return 0;
}
