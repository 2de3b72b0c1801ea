// A collection of 100,000 disk items: sorting by name (natural order), size and date, each
// against what a program would use instead for the same work in the same run: QCollator in
// numeric mode and a plain std::sort of the names for the name order, std::sort of the items'
// values under the same tie chain for size and date. Only the sorts are timed (each side's copy
// made and freed outside). Both sides run on the same two processors (ZELVO_BENCH_CORES); each
// sort also prints the ratio of the CPU time the process spent ("-cpu"), as ours may sort on
// several threads and the references sort on one. And the scaling of the removals that once
// erased one entry at a time: the time at 4n over 4 times the time at n (1 is linear).
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofilecollection.h"
#include "filesystem/tzelvofilter.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/contenthelpers.h"

#include "alternate.h"
#include "sortreference.h"

#include <QCollator>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kItems = 100000;
constexpr int kRounds = 5;
const QString kFolder = QStringLiteral("/bench/folder");

// Names as real folders have them: words, numbers of varying width, a few extensions.
QStringList benchNames(int count)
{
    static const char *const stems[]
        = {"IMG_", "report ", "Track", "data-", "scan", "photo (", "log_"};
    static const char *const extensions[] = {".jpg", ".txt", ".mp3", ".pdf", ".dat", ".png", ""};
    std::mt19937 random(42);
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int stem = int(random() % 7);
        names.append(QString::fromLatin1(stems[stem]) + QString::number(random() % 200000)
                     + (stem == 5 ? QStringLiteral(")") : QString())
                     + QString::fromLatin1(extensions[random() % 7]));
    }
    return names;
}

// One entry as a listing reads it; every twentieth a folder.
struct TBenchEntry
{
    QString name;
    qint64 size;
    qint64 writeTimeNs;
    bool folder;
};

std::vector<TBenchEntry> benchEntries(const QStringList &names)
{
    std::mt19937 random(7);
    const qint64 base = 1577836800LL * 1000000000LL; // 2020-01-01
    std::vector<TBenchEntry> entries;
    entries.reserve(size_t(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        const bool folder = i % 20 == 0;
        // Dates in whole seconds, as many file systems keep them: ties happen.
        entries.push_back({names[i],
                           folder ? 0 : qint64(random() % 10000000),
                           base + qint64(random() % 100000000) * 1000000000LL,
                           folder});
    }
    return entries;
}

std::unique_ptr<TZelvoFileCollection> diskCollection(const std::vector<TBenchEntry> &entries)
{
    auto collection = std::make_unique<TZelvoFileCollection>();
    for (const TBenchEntry &entry : entries) {
        TDiskFindRecord record;
        record.Name = entry.name;
        record.Size = entry.size;
        record.WriteTime = entry.writeTimeNs;
        record.Attr = entry.folder ? faDirectory : faArchive;
        collection->AddFile(new TZelvoDiskFile(std::move(record), kFolder, QByteArray()));
    }
    return collection;
}

std::vector<TPlainItem> plainItems(const std::vector<TBenchEntry> &entries)
{
    std::vector<TPlainItem> items;
    items.reserve(entries.size());
    for (const TBenchEntry &entry : entries)
        items.push_back({entry.folder ? ftFolder : ftFile,
                         entry.size,
                         entry.writeTimeNs / 1000000,
                         entry.name,
                         kFolder + u'/' + entry.name});
    return items;
}

// The wall time of work; its CPU span is marked for alternateCpu (set-up and freeing outside).
double nsOf(const std::function<void()> &work)
{
    markSideStart();
    QElapsedTimer timer;
    timer.start();
    work();
    const double ns = double(timer.nsecsElapsed());
    markSideEnd();
    return ns;
}

void print(const char *name, TFigure figure, const char *what)
{
    std::printf("BENCH %s ratio=%.2f best=%.2f (%s)\n", name, figure.median, figure.best, what);
    std::fflush(stdout);
}

// A sort against its reference: the wall-time ratio and, as "<name>-cpu", the ratio of the CPU
// time the process spent (our sort of a large collection works on several threads).
void printSort(const char *name,
               const std::function<double()> &ours,
               const std::function<double()> &reference,
               const char *what)
{
    TFigure cpu{};
    print(name, alternateCpu(kRounds, ours, reference, cpu), what);
    std::printf("BENCH %s-cpu ratio=%.2f best=%.2f (the process's CPU time of the same)\n",
                name,
                cpu.median,
                cpu.best);
    std::fflush(stdout);
}

// Ours: a fresh collection of disk items in listing order, sorted; only the sort is timed.
double timeOurSort(const std::vector<TBenchEntry> &entries, TZelvoFileSortType sortType)
{
    std::unique_ptr<TZelvoFileCollection> collection = diskCollection(entries);
    return nsOf([&] { collection->SortItems(sortType); });
}

// The time at 4n over four times the time at n, the sizes alternating.
TFigure scaling(int n, const std::function<double(int)> &run)
{
    return alternate(
        kRounds, [&] { return run(4 * n); }, [&] { return 4.0 * run(n); });
}

} // namespace

int main()
{
    const int cores = pinToSameCores();
    std::printf("both sides on %d processors\n", cores);
    SetNaturalSortOrder(true);
    const QStringList names = benchNames(kItems);
    const std::vector<TBenchEntry> entries = benchEntries(names);

    printSort(
        "sort-100k-name",
        [&] { return timeOurSort(entries, stNameAsc); },
        [&] {
            // The C locale (no LANG) would turn the numeric mode off and compare
            // plainly: a user's locale keeps it.
            QCollator collator(QLocale(QLocale::English, QLocale::UnitedStates));
            collator.setNumericMode(true);
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            QStringList copy = names;
            copy.detach();
            return nsOf([&] {
                std::sort(
                    copy.begin(), copy.end(), [&collator](const QString &a, const QString &b) {
                        return collator.compare(a, b) < 0;
                    });
            });
        },
        "our name order of the items against QCollator, en_US, numeric mode, over the names");
    printSort(
        "sort-100k-name-plain",
        [&] { return timeOurSort(entries, stNameAsc); },
        [&] {
            QStringList copy = names;
            copy.detach();
            return nsOf([&] { std::sort(copy.begin(), copy.end()); });
        },
        "our name order of the items against std::sort of the names, plain comparison");
    printSort(
        "sort-100k-size",
        [&] { return timeOurSort(entries, stSizeAsc); },
        [&] {
            std::vector<TPlainItem> items = plainItems(entries);
            return nsOf([&] { std::sort(items.begin(), items.end(), plainBySize); });
        },
        "against std::sort of the items' values: kind, size, name, date, path");
    printSort(
        "sort-100k-date",
        [&] { return timeOurSort(entries, stTimeAsc); },
        [&] {
            std::vector<TPlainItem> items = plainItems(entries);
            return nsOf([&] { std::sort(items.begin(), items.end(), plainByDate); });
        },
        "against std::sort of the items' values: kind, date, path");

    // Removing every other item, as RemoveFolders does with folders and an expansion with the
    // items its filter refuses.
    const QStringList many = benchNames(80000);
    const auto halfFolders = [&many](int n) {
        std::vector<TBenchEntry> items = benchEntries(many.mid(0, n));
        for (size_t i = 0; i < items.size(); ++i)
            items[i].folder = i % 2 == 0;
        return items;
    };
    print("remove-folders-scaling",
          scaling(20000,
                  [&](int n) {
                      std::unique_ptr<TZelvoFileCollection> collection
                          = diskCollection(halfFolders(n));
                      return nsOf([&] { collection->RemoveFolders(); });
                  }),
          "RemoveFolders of n/2 folders among n items, n = 20,000 and 80,000");
    print("collection-expand-scaling",
          scaling(20000,
                  [&](int n) {
                      std::vector<TBenchEntry> items = benchEntries(many.mid(0, n));
                      for (size_t i = 0; i < items.size(); ++i) {
                          items[i].folder = false;
                          items[i].name += i % 2 == 0 ? QStringLiteral(".tmp") : QString();
                      }
                      std::unique_ptr<TZelvoFileCollection> collection = diskCollection(items);
                      TZelvoFilter noTmp;
                      noTmp.SetExcludeFiles(QStringLiteral("*.tmp"));
                      return nsOf([&] { collection->Expand(false, &noTmp, {}); });
                  }),
          "Expand whose filter refuses n/2 of n items, n = 20,000 and 80,000");
    return 0;
}
