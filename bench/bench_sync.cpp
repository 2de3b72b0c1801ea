// Synchronisation. The comparison of two trees of 100,000 files in 100 folders with 1 % of the
// files differing by date, up to the rows the frame lists, against rsync -ani --delete of the same
// trees (a dry run that itemizes what it would do); both read warm listings. The merge to the
// destination of 20,000 small files into an empty folder with the fast copy, comparison included,
// against rsync -a; each side onto a fresh folder. The two sides alternate.
#include "alternate.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/languages.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoprocess.h"
#include "platform/rawfiles.h"
#include "specialops/sync/tzelvosyncoperation2.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The modification time, in seconds since 1970, of each file that is not shifted. A shifted one
// gets 100 seconds more, which makes it the newer of the pair.
constexpr time_t kBase = 1600000000;

// Milliseconds that work took. When work returns false the result is -1 and a message is printed,
// but the program goes on.
double timed(const std::function<bool()> &work)
{
    QElapsedTimer timer;
    timer.start();
    if (!work()) {
        std::fprintf(stderr, "a side failed\n");
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

bool runTool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess tool;
    tool.start(program, arguments);
    // A wait of -1 has no time limit, and QProcess collects the output meanwhile, so a long
    // listing cannot block the tool on a full pipe. A program that cannot start fails the wait;
    // the exit code means something only after a normal exit, hence the check before it.
    if (!tool.waitForFinished(-1) || tool.exitStatus() != QProcess::NormalExit
        || tool.exitCode() != 0)
        return false;
    if (output)
        *output = tool.readAllStandardOutput();
    return true;
}

// folders x files small files; every hundredth file written with another time when shifted.
void makeTree(const QString &root, int folders, int files, bool shifted)
{
    for (int f = 0; f < folders; ++f) {
        const QByteArray folder
            = Platform::PathBytes(root + QStringLiteral("/folder%1").arg(f, 3, 10, QChar(u'0')));
        Platform::MakeFolders(folder);
        for (int i = 0; i < files; ++i) {
            const QByteArray path = folder + "/file" + QByteArray::number(i) + ".txt";
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // The text holds the file's own path, so the size depends on the length of the root's
            // name. "src" and "dst" are equally long, which leaves the date as the only difference
            // that size and time show; with names of different lengths every file would differ in
            // size too.
            const QByteArray content = "content of " + path;
            if (fd < 0 || ::write(fd, content.constData(), size_t(content.size())) < 0) {
                std::fprintf(stderr, "cannot write %s\n", path.constData());
                if (fd >= 0)
                    ::close(fd);
                continue;
            }
            // The files are counted through all folders: with 1,000 files in each, i = 0, 100, ...
            // 900 are shifted, 10 in a folder and 1,000 in 100 folders. The times are set after
            // the write, which would otherwise replace them with the present.
            const time_t when = shifted && (f * files + i) % 100 == 0 ? kBase + 100 : kBase;
            const struct timespec times[2] = {{when, 0}, {when, 0}};
            ::futimens(fd, times);
            ::close(fd);
        }
    }
}

// The comparison up to the offered rows; the count of rows with an action.
int compareRows(const QString &source, const QString &destination, int mode)
{
    TZelvoSyncEngine engine;
    TZelvoFolderPtr s(DiskFolderFromPath(source));
    TZelvoFolderPtr d(DiskFolderFromPath(destination));
    // The engine gets plain pointers; s and d go on owning the folders and must live as long as
    // the engine uses them.
    engine.SetSourceFolder(s.get());
    engine.SetDestinationFolder(d.get());
    engine.Execute();
    // Each row whose selected operation is not soNone adds one, so rows without an action are
    // offered but not counted.
    int rows = 0;
    for (const TZelvoSyncItem *row : engine.Offer(mode, false, true, nullptr))
        rows += row->SelectedOperation() != soNone;
    engine.UpdateSize();
    return rows;
}

bool runSync(const QString &source, const QString &destination)
{
    // The engine lives on the heap because the operation takes it over below, after Execute and
    // Offer have filled it here. The comparison is thus part of the time of the run.
    auto engine = std::make_unique<TZelvoSyncEngine>();
    TZelvoFolderPtr s(DiskFolderFromPath(source));
    TZelvoFolderPtr d(DiskFolderFromPath(destination));
    engine->SetSourceFolder(s.get());
    engine->SetDestinationFolder(d.get());
    engine->Execute();
    engine->Offer(smMergeToDestination, false, true, nullptr);
    auto *process = new TZelvoProcess(nullptr, nullptr);
    auto *operation = static_cast<TZelvoSyncOperation2 *>(
        ZelvoOperationClass<TZelvoSyncOperation2>().Create(process));
    operation->SetOperationType(otSynchronize);
    operation->SetOperationOptions({ooIncludeSubfolders});
    // From here engine is empty; whatever needs the comparison has to come before this line.
    operation->SetEngine(std::move(engine));
    operation->SetUseFastCopy(true);
    // release() ends the ownership of s and d, so that they do not delete the folders on return
    // while the operation works with them.
    operation->SetSourceFolder(s.release());
    operation->SetDestinationFolder(d.release());
    process->SetState(psRunning);
    // Execute runs only after a successful Prepare; otherwise the result of Prepare decides what
    // is returned.
    TZelvoOperationResult result = operation->Prepare();
    if (result == orSuccess)
        result = operation->Execute();
    delete process;
    // The views' reports are not what is measured.
    while (GlobalContainers()->QueuedCount() > 0)
        GlobalContainers()->DeliveryTick();
    return result == orSuccess;
}

// Called before the clock starts, so that removing the copy of the round before is not timed. It
// deletes everything below folder.
void fresh(const QString &folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SetLanguageFolder(qEnvironmentVariable("ZELVO_LANGUAGE_DIR"));
    LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
    QTemporaryDir settings;
    // Set before the modules start, so that whatever reads it from then on finds the temporary
    // folder and not the user's settings.
    qputenv("ZELVO_SETTINGS_DIR", settings.path().toUtf8() + '/');
    InitializeFileModel();
    InitializeDiskFiles();
    GlobalOperationHandler();
    GlobalContainers();
    // Checked before the trees are written, so that a missing rsync ends the program before
    // 200,000 files are made.
    if (QStandardPaths::findExecutable(QStringLiteral("rsync")).isEmpty()) {
        std::fprintf(stderr, "rsync is not installed\n");
        return 1;
    }

    // The work folder is made in the current directory, not in the system's folder for temporary
    // files, so the figures belong to the disk the program is started on. Source and destinations
    // share that file system, and the folder goes with its object.
    QTemporaryDir work(QDir::currentPath() + QStringLiteral("/bench-sync-XXXXXX"));
    const QString source = work.filePath(QStringLiteral("src"));
    const QString destination = work.filePath(QStringLiteral("dst"));
    makeTree(source, 100, 1000, true);
    makeTree(destination, 100, 1000, false);
    // Both sides find the same work: 1,000 newer files.
    QByteArray itemized;
    runTool(QStringLiteral("rsync"),
            {QStringLiteral("-ani"), QStringLiteral("--delete"), source + u'/', destination + u'/'},
            &itemized);
    // An itemized line of a file to be transferred starts with ">f". The line break in the pattern
    // ties it to the start of a line, so a path that contains these characters does not count.
    const int rsyncRows = int(itemized.count("\n>f"));
    const int ourRows = compareRows(source, destination, smMerge);
    // Another count is reported but does not stop the program. These two untimed comparisons also
    // warm the listings for the timed ones.
    if (ourRows != 1000 || rsyncRows != 1000)
        std::fprintf(stderr, "rows: ours %d, rsync %d (1000 expected)\n", ourRows, rsyncRows);
    // Neither side changes the trees, as one only compares and the other is a dry run, so each
    // round finds the same 1,000 files. A round of ours with another count fails in timed.
    const TFigure compare = alternate(
        5,
        [&] { return timed([&] { return compareRows(source, destination, smMerge) == 1000; }); },
        [&] {
            return timed([&] {
                return runTool(QStringLiteral("rsync"),
                               {QStringLiteral("-ani"),
                                QStringLiteral("--delete"),
                                source + u'/',
                                destination + u'/'});
            });
        });
    std::printf("BENCH sync-compare-100k ratio=%.3f (best %.3f)\n", compare.median, compare.best);
    std::fflush(stdout);
    QDir(source).removeRecursively();
    QDir(destination).removeRecursively();

    const QString small = work.filePath(QStringLiteral("small"));
    makeTree(small, 20, 1000, false);
    const QString ours = work.filePath(QStringLiteral("ours"));
    const QString theirs = work.filePath(QStringLiteral("theirs"));
    const TFigure run = alternate(
        4,
        [&] {
            fresh(ours);
            return timed([&] { return runSync(small, ours); });
        },
        [&] {
            fresh(theirs);
            return timed([&] {
                // The slash after the source makes rsync copy what is in small and not small
                // itself, so theirs gets folder000 to folder019 directly below it, the same layout
                // as ours.
                return runTool(QStringLiteral("rsync"),
                               {QStringLiteral("-a"), small + u'/', theirs + u'/'});
            });
        });
    std::printf("BENCH sync-run-20k ratio=%.3f (best %.3f)\n", run.median, run.best);
    std::fflush(stdout);
    // Counts what the last round left in ours, since each round starts by emptying it: 20 folders
    // with 1,000 files each.
    int arrived = 0;
    for (int f = 0; f < 20; ++f)
        arrived += int(QDir(ours + QStringLiteral("/folder%1").arg(f, 3, 10, QChar(u'0')))
                           .entryList(QDir::Files)
                           .size());
    if (arrived != 20000)
        std::fprintf(stderr, "the synchronised copy holds %d of 20000 files\n", arrived);
    return 0;
}
