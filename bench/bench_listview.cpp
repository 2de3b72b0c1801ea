// The file list on real folders, in a 1000x700 list on the offscreen platform, each figure
// against what a program would do instead in the same run, the two sides alternating:
// - listview-open-100k: a folder of 100,000 entries opened until its listing (in the background)
//   has ended with every row in the list and the first screen is painted, against a bare
//   readdir + fstatat loop over the same folder;
// - listview-first-rows: for a folder that lists on a thread, the time until the first batch is
//   painted;
// - listview-resort-100k: the shown items sorted by size, date and name (each until painted),
//   against std::sort of the same items' values under the same tie chains;
// - listview-refresh-100k: a quick refresh of the unchanged shown folder until it has ended and
//   is painted, against opening it;
// - listview-1m-stall and listview-1m-memory: a folder of 1,000,000 files listed as the program
//   lists it, re-sorted (each sort until its order is shown) and scrolled through: the longest
//   time the main thread did not answer a 5 ms timer while listing and scrolling, and the peak
//   resident memory the shown folder adds (VmHWM, reset before; mmapped blocks count too) with
//   what it keeps;
// - listview-1m-sort-stall: the longest such stall while that million is sorted by date, by
//   size and back by name;
// - listview-1m-reactivate: the shown million listed again as an activation of the window does
//   after one of its files was written (QuickUpdate without force, the folder watched as the main
//   window has it, so that its watch can vouch for what did not change) until the re-list has
//   ended, with the longest stall and the resident memory it leaves behind; printed beside it
//   (not figures of their own) an activation with nothing changed, which the watch answers
//   without a look at the disk, and a re-list that reads every entry again.
// These are values, not ratios: no other program lists a million into a list of its own here.
// The process runs on two processors (ZELVO_BENCH_CORES), both sides alike; the open and the
// re-sort print the ratio of the CPU time the process spent beside the wall-time ratio ("-cpu"):
// the list works on several threads, the references on one.
// With --open-only it only opens the 100,000 entries twenty times, for a profiler; with
// --million-only it measures only the million. ZELVO_BENCH_ONLY=open measures only the opening
// of the 100,000 (its ratio and the first batch), =million only the million, =sort-stall lists,
// sorts and scrolls the million once (listview-1m-stall and listview-1m-sort-stall) and nothing
// else.
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofilefolder.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/zelvochangenotify.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistview.h"

#include "alternate.h"
#include "barelisting.h"
#include "millionfolder.h"
#include "sortreference.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <memory>
#include <numeric>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kEntries = 100000;
constexpr int kMillion = 1000000;
constexpr int kRounds = 5;
const QSize kListSize(1000, 700);

// While set, disk folders are made by the class below: the folder class of a source that lists
// in the background (a network share, an archive), asked before the disk folder's class.
std::atomic<bool> gThreadedFolders{false};

class TBenchThreadedFolder : public TZelvoFileFolder
{
    ZELVO_FOLDER_CLASS(TBenchThreadedFolder)

public:
    explicit TBenchThreadedFolder(std::unique_ptr<TZelvoFile> folderItem)
        : TZelvoFileFolder(std::move(folderItem))
    {
        AddFolderStates({fsThreadedEnumeration, fsUpdateDuringThread});
    }

    static const TZelvoFolderClass *GetFolderClass(const TZelvoFile *item, bool byContent)
    {
        if (!gThreadedFolders || !TZelvoFileFolder::GetFolderClass(item, byContent))
            return nullptr;
        return &ZelvoFolderClass<TBenchThreadedFolder>();
    }
};

// A folder as downloads and photo folders are: names of a few kinds with numbers of varying
// width, sizes from empty to 10 MB (sparse, so nothing is written), dates over three years in
// whole seconds (ties happen), every twentieth entry a folder.
bool makeMixedFolder(const QByteArray &folder, int count)
{
    static const char *const stems[]
        = {"IMG_", "report ", "Track", "data-", "scan", "photo (", "log_"};
    static const char *const extensions[] = {".jpg", ".txt", ".mp3", ".pdf", ".dat", ".png", ""};
    if (::mkdir(folder.constData(), 0755) != 0)
        return false;
    std::vector<int> numbers(static_cast<size_t>(count));
    std::iota(numbers.begin(), numbers.end(), 0);
    std::mt19937 random(42);
    std::shuffle(numbers.begin(), numbers.end(), random);
    const time_t base = 1577836800; // 2020-01-01
    for (int i = 0; i < count; ++i) {
        const int stem = int(random() % 7);
        char name[512];
        std::snprintf(name,
                      sizeof name,
                      "%s/%s%d%s%s",
                      folder.constData(),
                      stems[stem],
                      numbers[size_t(i)],
                      stem == 5 ? ")" : "",
                      extensions[random() % 7]);
        const struct timespec when[2]
            = {{base + time_t(random() % 94000000), 0}, {base + time_t(random() % 94000000), 0}};
        if (i % 20 == 0) {
            if (::mkdir(name, 0755) != 0 || ::utimensat(AT_FDCWD, name, when, 0) != 0)
                return false;
            continue;
        }
        const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const off_t size = i % 7 == 0 ? 0 : off_t(random() % 10000000);
        const bool made = ::ftruncate(fd, size) == 0 && ::futimens(fd, when) == 0;
        ::close(fd);
        if (!made)
            return false;
    }
    return true;
}

// Lets queued work (icon results, deferred deletions) end outside the clocks, so that neither
// side pays for the other.
void settle(int ms = 50)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Until the list is idle: no deferred listing, no listing running.
bool waitIdle(TZelvoListView &list, int timeoutMs = 600000)
{
    QElapsedTimer timer;
    timer.start();
    while (list.DelayUpdatePending() || !list.Busy().isEmpty() || list.NewFolder()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The rows of the list, ".." left out.
int rowsOf(const TZelvoListView &list)
{
    int rows = list.ItemCount();
    for (int i = 0; i < list.ItemCount(); ++i) {
        if (static_cast<TZelvoListItem *>(list.Item(i))->File()->GetFileType() == ftUpFolder) {
            --rows;
            break;
        }
    }
    return rows;
}

void paint(TZelvoListView &list)
{
    const QPixmap picture = list.viewport()->grab();
    if (picture.isNull())
        std::printf("nothing painted\n");
}

qint64 residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * (::sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// The peak resident memory since the last reset (VmHWM); -1 when unknown.
qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The peak starts again from the memory resident now.
void resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The resident memory once it stops shrinking: the items of a folder shown before are freed on
// a thread of their own, which may still be at it.
qint64 settledResidentKiB()
{
    qint64 previous = LLONG_MAX;
    for (int round = 0; round < 100; ++round) {
        malloc_trim(0);
        settle(200);
        const qint64 now = residentKiB();
        if (now >= previous - 1024)
            return now;
        previous = now;
    }
    return previous;
}

std::vector<TPlainItem> plainItemsOf(const TZelvoListView &list)
{
    std::vector<TPlainItem> items;
    items.reserve(size_t(list.ItemCount()));
    for (int i = 0; i < list.ItemCount(); ++i) {
        const TZelvoFile *file = static_cast<TZelvoListItem *>(list.Item(i))->File();
        if (file->GetFileType() == ftUpFolder)
            continue;
        const QDateTime date = file->GetDate();
        items.push_back({file->GetFileType(),
                         file->SortSize(),
                         date.isValid() ? date.toMSecsSinceEpoch() : LLONG_MIN,
                         file->GetSortName(),
                         file->ZelvoPath()});
    }
    return items;
}

// How many rows of the list are not where the reference order puts them.
int misplaced(const TZelvoListView &list, const std::vector<TPlainItem> &reference)
{
    const std::vector<TPlainItem> shown = plainItemsOf(list);
    if (shown.size() != reference.size())
        return int(std::max(shown.size(), reference.size()));
    int wrong = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        wrong += shown[i].path != reference[i].path ? 1 : 0;
    return wrong;
}

void printRatio(const char *name, TFigure figure, const char *what)
{
    std::printf("BENCH %s ratio=%.2f best=%.2f (%s)\n", name, figure.median, figure.best, what);
    std::fflush(stdout);
}

// Runs steps one after another from the event loop while a 5 ms timer ticks; answers the
// longest gap between ticks beyond the 5 ms, per step. A step answers false to be asked again
// (it waits for something), true when done.
std::vector<double> stallsOf(const std::vector<std::function<bool()>> &steps)
{
    std::vector<double> stalls(steps.size(), 0);
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    size_t current = 0;
    size_t running = 0; // the step run last: a gap ending now is its doing
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        stalls[running] = std::max(stalls[running], double(now - lastTick) / 1e6 - 5);
        lastTick = now;
    });
    QEventLoop loop;
    QTimer runner;
    runner.setInterval(0);
    QObject::connect(&runner, &QTimer::timeout, [&] {
        if (current >= steps.size()) {
            loop.quit();
            return;
        }
        running = current;
        if (steps[current]())
            ++current;
    });
    lastTick = clock.nsecsElapsed();
    ticker.start();
    runner.start();
    loop.exec();
    return stalls;
}

} // namespace

int main(int argc, char *argv[])
{
    const int cores = pinToSameCores();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("both sides on %d processors\n", cores);
    // Asked before the disk folder's class; it takes folders only while gThreadedFolders is set.
    GlobalFolders().Add(ZelvoFolderClass<TBenchThreadedFolder>());
    InitializeFileModel();
    InitializeDiskFiles();
    SetNaturalSortOrder(true);

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QByteArray folder = QFile::encodeName(dir.path()) + "/many";
    const QByteArray empty = QFile::encodeName(dir.path()) + "/empty";
    if (!makeMixedFolder(folder, kEntries) || ::mkdir(empty.constData(), 0755) != 0) {
        std::fprintf(stderr, "cannot make the files in %s\n", qPrintable(dir.path()));
        return 1;
    }
    const QByteArray million = QByteArrayLiteral(ZELVO_BENCH_DATA_DIR) + "/listview-1m";
    if (!ensureMillionFolder(million)) {
        std::fprintf(stderr, "cannot make the files in %s\n", million.constData());
        return 1;
    }
    // Shown folders are watched, as the main window has them, and reports reach the lists.
    const quint32 notifyId = RegisterShellChangeNotify(
        [](const TZelvoShellNotification &n) { GlobalContainers()->ShellNotify(n); });
    const auto unregister = qScopeGuard([notifyId] { UnregisterShellChangeNotify(notifyId); });
    const std::unique_ptr<TZelvoDiskFile> folderItem = DiskFileFromRawPath(folder);
    const std::unique_ptr<TZelvoDiskFile> emptyItem = DiskFileFromRawPath(empty);
    const std::unique_ptr<TZelvoDiskFile> millionItem = DiskFileFromRawPath(million);

    bool sound = true;
    const auto check = [&sound](const char *what, int got, int expected) {
        if (got != expected) {
            std::fprintf(stderr, "%s: %d items of %d\n", what, got, expected);
            sound = false;
        }
    };

    auto list = std::make_unique<TZelvoListView>();
    list->resize(kListSize);
    list->show();
    list->SetActivated(true);
    if (!waitIdle(*list)) {
        std::fprintf(stderr, "the list did not start\n");
        return 1;
    }
    // The previous folder's items go outside the clock: each open starts from an empty list.
    const auto openEmpty = [&] {
        list->OpenFolderItem(emptyItem.get(), nullptr);
        waitIdle(*list);
        // The items of the previous folder are freed on a thread of their own: done by now.
        settle(300);
    };
    // Until the list reports the end of a listing or refresh it starts now (a disk folder lists
    // on its thread, the list adding its items as they come).
    bool listingEnded = false;
    list->OnEnumerationFinished = [&listingEnded](QObject *) {
        listingEnded = true;
    };
    const auto untilListed = [&](const std::function<bool()> &start) {
        listingEnded = false;
        const bool started = start();
        QElapsedTimer waited;
        waited.start();
        while (started && !listingEnded && waited.elapsed() < 600000)
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return started && listingEnded;
    };
    std::vector<double> paintNs; // of each open, the paint
    const auto openMany = [&] {
        QElapsedTimer timer;
        timer.start();
        const bool opened
            = untilListed([&] { return list->OpenFolderItem(folderItem.get(), nullptr); });
        const double listedNs = double(timer.nsecsElapsed());
        paint(*list);
        const double ns = double(timer.nsecsElapsed());
        paintNs.push_back(ns - listedNs);
        check("opened folder", opened ? rowsOf(*list) : -1, kEntries);
        return ns;
    };

    // With --million-only only the million is measured, for a profiler.
    const QString only = qEnvironmentVariable("ZELVO_BENCH_ONLY");
    const bool sortStallOnly = only == QLatin1String("sort-stall");
    const bool millionOnly = sortStallOnly || (argc > 1 && qstrcmp(argv[1], "--million-only") == 0)
                             || only == QLatin1String("million");
    const bool openOnly = only == QLatin1String("open");
    if (!millionOnly) {
        // One warm-up of each, so both sides see the same caches.
        int count = 0;
        bareListing(folder, count);
        openEmpty();
        openMany();
        openEmpty();
        // For a profiler: only the opening, many times.
        if (argc > 1 && qstrcmp(argv[1], "--open-only") == 0) {
            for (int round = 0; round < 20; ++round) {
                openEmpty();
                const double cpuBefore = processCpuNs();
                const double wall = openMany();
                std::printf(
                    "open: %.1f ms, %.1f ms CPU\n", wall / 1e6, (processCpuNs() - cpuBefore) / 1e6);
            }
            return 0;
        }
        std::vector<double> ourNs;
        std::vector<double> readdirNs;
        std::vector<double> folderNs;
        TFigure cpu{};
        printRatio("listview-open-100k",
                   alternateCpu(
                       kRounds,
                       [&] {
                           openEmpty();
                           markSideStart();
                           ourNs.push_back(openMany());
                           return ourNs.back();
                       },
                       [&] {
                           settle();
                           markSideStart();
                           readdirNs.push_back(bareListing(folder, count));
                           check("readdir", count, kEntries);
                           return readdirNs.back();
                       },
                       cpu),
                   "opened in the list until listed and painted, against readdir + fstatat");
        printRatio("listview-open-100k-cpu", cpu, "the process's CPU time of the same");
        // Where the time goes: the disk folder's own listing, without a list.
        for (int round = 0; round < kRounds; ++round) {
            settle();
            TZelvoFolderPtr listed(DiskFolderFromPath(QFile::decodeName(folder)));
            QElapsedTimer timer;
            timer.start();
            listed->OpenFolder({eoAddUpFolder});
            folderNs.push_back(double(timer.nsecsElapsed()));
            check("disk folder", listed->Count() - 1, kEntries);
        }
        std::printf(
            "open-100k medians: %.1f ms in the list (%.1f ms of it the first paint), %.1f ms "
            "the disk folder's listing alone, %.1f ms readdir + fstatat\n",
            figureOf(ourNs).median / 1e6,
            figureOf(paintNs).median / 1e6,
            figureOf(folderNs).median / 1e6,
            figureOf(readdirNs).median / 1e6);
        std::fflush(stdout);

        // The first batch of a folder listed on a thread, from the call until it is painted.
        {
            std::vector<double> firstRows;
            gThreadedFolders = true;
            for (int round = 0; round < kRounds; ++round) {
                openEmpty();
                QElapsedTimer timer;
                timer.start();
                list->OpenFolderItem(folderItem.get(), nullptr);
                while (rowsOf(*list) == 0 && timer.elapsed() < 60000)
                    QApplication::processEvents(QEventLoop::AllEvents, 1);
                paint(*list);
                firstRows.push_back(double(timer.nsecsElapsed()) / 1e6);
                const int firstBatch = rowsOf(*list);
                if (!waitIdle(*list))
                    std::fprintf(stderr, "the threaded listing did not end\n");
                check("threaded listing", rowsOf(*list), kEntries);
                if (round == 0)
                    std::printf("first batch: %d rows\n", firstBatch);
            }
            gThreadedFolders = false;
            const TFigure figure = figureOf(firstRows);
            std::printf(
                "BENCH listview-first-rows value=%.1f ms (a folder of %d entries listed on a "
                "thread, until its first batch is painted; best %.1f ms)\n",
                figure.median,
                kEntries,
                figure.best);
            std::fflush(stdout);
        }

        if (openOnly) {
            list.reset();
            FreeZelvoListWorkers();
            FinalizeDiskFiles();
            FinalizeFileModel();
            return sound ? 0 : 1;
        }

        // Re-sorting the shown folder: size, date, name, each until painted; the reference sorts
        // the values of the same items, taken out beforehand, in the same sequence.
        openEmpty();
        openMany();
        settle();
        {
            const std::vector<TPlainItem> byName = plainItemsOf(*list);
            std::vector<TPlainItem> bySize = byName;
            std::sort(bySize.begin(), bySize.end(), plainBySize);
            std::vector<TPlainItem> byDate = bySize;
            std::sort(byDate.begin(), byDate.end(), plainByDate);
            std::vector<TPlainItem> nameAgain = byDate;
            std::sort(nameAgain.begin(), nameAgain.end(), plainByName);
            // The orders must be the same, or the comparison says nothing.
            list->SetSortType(stSizeAsc);
            const int wrongSize = misplaced(*list, bySize);
            list->SetSortType(stTimeAsc);
            const int wrongDate = misplaced(*list, byDate);
            list->SetSortType(stNameAsc);
            const int wrongName = list->GroupingWanted() ? 0 : misplaced(*list, nameAgain);
            if (wrongSize || wrongDate || wrongName) {
                std::fprintf(stderr,
                             "the list's order differs from the reference: %d by size, %d by date, "
                             "%d by name\n",
                             wrongSize,
                             wrongDate,
                             wrongName);
                sound = false;
            }
            settle();
            const TZelvoFileSortType sortTypes[3] = {stSizeAsc, stTimeAsc, stNameAsc};
            std::vector<double> ourSortNs[3];
            TFigure sortCpu{};
            printRatio("listview-resort-100k",
                       alternateCpu(
                           kRounds,
                           [&] {
                               settle();
                               markSideStart();
                               QElapsedTimer timer;
                               timer.start();
                               qint64 before = 0;
                               for (int which = 0; which < 3; ++which) {
                                   list->SetSortType(sortTypes[which]);
                                   paint(*list);
                                   ourSortNs[which].push_back(
                                       double(timer.nsecsElapsed() - before));
                                   before = timer.nsecsElapsed();
                               }
                               return double(timer.nsecsElapsed());
                           },
                           [&] {
                               settle();
                               std::vector<TPlainItem> items = byName;
                               markSideStart();
                               QElapsedTimer timer;
                               timer.start();
                               std::sort(items.begin(), items.end(), plainBySize);
                               std::sort(items.begin(), items.end(), plainByDate);
                               std::sort(items.begin(), items.end(), plainByName);
                               const double ns = double(timer.nsecsElapsed());
                               // Freeing the copy is not the sort's work.
                               markSideEnd();
                               return ns;
                           },
                           sortCpu),
                       "SetSortType by size, date and name, each painted, against std::sort of the "
                       "items' values under the same tie chains");
            printRatio("listview-resort-100k-cpu", sortCpu, "the process's CPU time of the same");
            std::printf("resort-100k medians: %.1f ms by size, %.1f ms by date, %.1f ms by name\n",
                        figureOf(ourSortNs[0]).median / 1e6,
                        figureOf(ourSortNs[1]).median / 1e6,
                        figureOf(ourSortNs[2]).median / 1e6);
        }

        // A quick refresh of the unchanged folder until painted, against opening it.
        printRatio(
            "listview-refresh-100k",
            alternate(
                kRounds,
                [&] {
                    settle();
                    QElapsedTimer timer;
                    timer.start();
                    if (!untilListed([&] {
                            list->QuickUpdate(true);
                            return true;
                        }))
                        std::fprintf(stderr, "the refresh did not end\n");
                    paint(*list);
                    const double ns = double(timer.nsecsElapsed());
                    waitIdle(*list);
                    check("refreshed folder", rowsOf(*list), kEntries);
                    return ns;
                },
                [&] {
                    openEmpty();
                    return openMany();
                }),
            "QuickUpdate(true) of the shown folder until done and painted, against opening it");
    }

    // A million files: listed as the program lists them, re-sorted by date and back, and
    // scrolled through the scroll bar in 400 steps with a paint each.
    {
        double keptMB = 0;
        // By date, by size, by name.
        std::vector<double> sortStalls;
        const auto stallRun = [&](bool threaded,
                                  double &listing,
                                  double &sorting,
                                  double &scrolling,
                                  double &memoryMB) {
            openEmpty();
            const qint64 before = settledResidentKiB();
            resetPeakResident();
            gThreadedFolders = threaded;
            int step = 0;
            constexpr int scrollSteps = 400;
            QElapsedTimer waited;
            // Each sort until its order is shown (a large one is worked out off the main thread).
            const auto sortShown = [&](TZelvoFileSortType sortType) {
                if (list->SortType() != sortType)
                    list->SetSortType(sortType);
                if (list->SortPending())
                    return false;
                paint(*list);
                return true;
            };
            const std::vector<std::function<bool()>> steps = {
                [&] {
                    list->OpenFolderItem(millionItem.get(), nullptr);
                    waited.start();
                    return true;
                },
                [&] {
                    if (waited.elapsed() > 600000) {
                        std::fprintf(stderr, "the listing did not end in 10 minutes\n");
                        return true;
                    }
                    return !list->DelayUpdatePending() && list->Busy().isEmpty()
                           && !list->NewFolder();
                },
                [&] { return sortShown(stTimeAsc); },
                [&] { return sortShown(stSizeDesc); },
                [&] { return sortShown(stNameAsc); },
                [&] {
                    QScrollBar *bar = list->verticalScrollBar();
                    bar->setValue(int(qint64(bar->maximum()) * step / scrollSteps));
                    paint(*list);
                    return ++step > scrollSteps;
                },
            };
            const std::vector<double> stalls = stallsOf(steps);
            gThreadedFolders = false;
            check("listed million", rowsOf(*list), kMillion);
            listing = std::max(stalls[0], stalls[1]);
            sortStalls.assign(stalls.begin() + 2, stalls.begin() + 5);
            sorting = *std::max_element(sortStalls.begin(), sortStalls.end());
            scrolling = stalls[5];
            memoryMB = double(std::max(peakResidentKiB(), residentKiB()) - before) / 1024;
            keptMB = double(residentKiB() - before) / 1024;
        };
        double listing = 0;
        double sorting = 0;
        double scrolling = 0;
        double memoryMB = 0;
        stallRun(false, listing, sorting, scrolling, memoryMB);
        std::printf("BENCH listview-1m-stall value=%.0f ms (longest main-thread stall of a folder "
                    "of 1,000,000 files: %.0f ms listing, %.0f ms scrolling; goal under 100 "
                    "ms)\n",
                    std::max(listing, scrolling),
                    listing,
                    scrolling);
        std::printf("BENCH listview-1m-sort-stall value=%.0f ms (longest main-thread stall while "
                    "the million is sorted by date, by size and back by name, each until shown: "
                    "%.0f, %.0f and %.0f ms; goal under 50 ms)\n",
                    sorting,
                    sortStalls[0],
                    sortStalls[1],
                    sortStalls[2]);
        std::printf("BENCH listview-1m-memory value=%.0f MB (peak resident memory the shown "
                    "folder of 1,000,000 files adds while listed, sorted and scrolled; %.0f MB "
                    "kept; goal under 600 MB)\n",
                    memoryMB,
                    keptMB);
        std::fflush(stdout);
        if (sortStallOnly) {
            list.reset();
            FreeZelvoListWorkers();
            FinalizeDiskFiles();
            FinalizeFileModel();
            return sound ? 0 : 1;
        }

        // Activating the window lists the shown folder again. With nothing changed on the disk
        // its watch answers for every entry, so that is no figure; the figure is an activation
        // after one file was written (its entry alone is looked at again). Besides, a re-list
        // asked for (F5-like: every entry).
        {
            const auto relist = [&](bool force, double &took, double &stall) {
                QElapsedTimer timer;
                const std::vector<std::function<bool()>> steps = {
                    [&] {
                        timer.start();
                        list->QuickUpdate(force);
                        return true;
                    },
                    [&] {
                        if (list->Refreshing() || !list->Busy().isEmpty())
                            return timer.elapsed() > 600000;
                        took = double(timer.nsecsElapsed()) / 1e6;
                        return true;
                    },
                };
                const std::vector<double> stalls = stallsOf(steps);
                stall = std::max(stalls[0], stalls[1]);
                check("re-listed million", rowsOf(*list), kMillion);
            };
            double took = 0;
            double stall = 0;
            relist(false, took, stall);
            std::printf("nothing changed: the activation took %.1f ms, longest stall %.0f ms\n",
                        took,
                        stall);
            std::fflush(stdout);

            const qint64 before = settledResidentKiB();
            // One byte appended; taken off again after the measure, so that the folder made
            // once stays as it was for the next run.
            const QByteArray written = million + "/file0000000.txt";
            const quint64 markBefore = GlobalChangeNotify().FolderMark(million);
            const auto resize = [&](bool grow) {
                const int fd = ::open(written.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
                const bool done
                    = fd >= 0 && (grow ? ::write(fd, "x", 1) == 1 : ::ftruncate(fd, 0) == 0);
                if (fd >= 0)
                    ::close(fd);
                if (!done) {
                    std::fprintf(stderr, "cannot write %s\n", written.constData());
                    sound = false;
                }
            };
            resize(true);
            // Its events are read before the activation, as while another window was in front.
            QElapsedTimer waited;
            waited.start();
            while (GlobalChangeNotify().FolderMark(million) == markBefore
                   && waited.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            if (GlobalChangeNotify().FolderMark(million) == markBefore) {
                std::fprintf(stderr, "the write was not seen by the folder's watch\n");
                sound = false;
            }
            const auto shownSize = [&] {
                for (int i = 0; i < list->ItemCount(); ++i) {
                    const TZelvoFile *file = static_cast<TZelvoListItem *>(list->Item(i))->File();
                    if (file->GetFileName() == QLatin1String("file0000000.txt"))
                        return file->GetSize();
                }
                return qint64(-1);
            };
            // The activation must be what takes the written file in, or it measured nothing.
            const qint64 sizeBefore = shownSize();
            relist(false, took, stall);
            const double addedMB = double(settledResidentKiB() - before) / 1024;
            const qint64 sizeAfter = shownSize();
            if (sizeBefore != 0 || sizeAfter != 1) {
                std::fprintf(stderr,
                             "the written file was shown %lld bytes before the activation and "
                             "%lld after (0 and 1 expected)\n",
                             sizeBefore,
                             sizeAfter);
                sound = false;
            }
            resize(false);
            std::printf("BENCH listview-1m-reactivate value=%.1f ms (the shown 1,000,000 files "
                        "listed again as an activation does after one of them was written, until "
                        "done; longest stall %.0f ms, %.0f MB resident memory added once settled; "
                        "goal under 1000 ms and 50 MB)\n",
                        took,
                        stall,
                        addedMB);
            std::fflush(stdout);
            relist(true, took, stall);
            std::printf("a re-list asked for: %.0f ms, longest stall %.0f ms\n", took, stall);
            std::fflush(stdout);
        }
        // The same folder listed by a folder class that lists on a thread, for comparison.
        stallRun(true, listing, sorting, scrolling, memoryMB);
        // Its memory is left out: the heap the first run freed and kept is used again here.
        std::printf("listed on a thread: stalls %.0f ms listing, %.0f ms sorting, %.0f ms "
                    "scrolling\n",
                    listing,
                    sorting,
                    scrolling);
    }

    list.reset();
    FreeZelvoListWorkers();
    FinalizeDiskFiles();
    FinalizeFileModel();
    return sound ? 0 : 1;
}
