// A listing of 100,000 items in a file collection: sorting by name (natural order), size and date
// side by side with std::sort of the same names under a plain comparison, and the memory the items
// take in the collection.
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofilecollection.h"
#include "filesystem/tzelvofolders.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kItems = 100000;
constexpr int kRounds = 9;

// An item as a listing source makes it: name, size, date and attributes of one directory entry.
class TBenchFile : public TZelvoFile
{
    ZELVO_FILE_CLASS(TBenchFile)

public:
    TBenchFile() = default;
    TBenchFile(QString name, qint64 size, QDateTime date, TZelvoFileAttributes attributes)
        : fName(std::move(name))
        , fSize(size)
        , fDate(std::move(date))
        , fAttributes(attributes)
    {}

    QString GetName() const override { return fName; }
    qint64 GetSize() const override { return fSize; }
    QDateTime GetDate() const override { return fDate; }
    TZelvoFileAttributes GetAttributes() const override { return fAttributes; }
    TZelvoFileType GetFileType() const override
    {
        return fAttributes.contains(waFolder) ? ftFolder : ftFile;
    }
    bool IsFolder() const override { return fAttributes.contains(waFolder); }
    QString GetFileSystemPath() const override { return QStringLiteral("/bench/") + fName; }
    bool IsFileSystem() const override { return true; }

private:
    QString fName;
    qint64 fSize = 0;
    QDateTime fDate;
    TZelvoFileAttributes fAttributes;
};

// Names as real folders have them: words, numbers of varying width, a few extensions.
QStringList benchNames()
{
    static const char *const stems[]
        = {"IMG_", "report ", "Track", "data-", "scan", "photo (", "log_"};
    static const char *const extensions[] = {".jpg", ".txt", ".mp3", ".pdf", ".dat", ".png", ""};
    std::mt19937 random(42);
    QStringList names;
    names.reserve(kItems);
    for (int i = 0; i < kItems; ++i) {
        const int stem = int(random() % 7);
        names.append(QString::fromLatin1(stems[stem]) + QString::number(random() % 200000)
                     + (stem == 5 ? QStringLiteral(")") : QString())
                     + QString::fromLatin1(extensions[random() % 7]));
    }
    return names;
}

std::unique_ptr<TZelvoFileCollection> benchCollection(const QStringList &names)
{
    std::mt19937 random(7);
    const QDateTime base(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    auto collection = std::make_unique<TZelvoFileCollection>();
    for (int i = 0; i < names.size(); ++i) {
        const TZelvoFileAttributes attributes
            = (i % 20 == 0) ? TZelvoFileAttributes{waFolder} : TZelvoFileAttributes{waArchive};
        collection->AddFile(new TBenchFile(names[i],
                                           qint64(random() % 10000000),
                                           base.addSecs(qint64(random() % 100000000)),
                                           attributes));
    }
    return collection;
}

// One sort of a fresh collection in the original order, in nanoseconds.
double timeOurs(const QStringList &names, TZelvoFileSortType sortType)
{
    std::unique_ptr<TZelvoFileCollection> collection = benchCollection(names);
    QElapsedTimer timer;
    timer.start();
    collection->SortItems(sortType);
    return double(timer.nsecsElapsed());
}

double timeReference(const QStringList &names)
{
    QStringList copy = names;
    copy.detach();
    QElapsedTimer timer;
    timer.start();
    std::sort(copy.begin(), copy.end());
    return double(timer.nsecsElapsed());
}

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace

int main()
{
    SetNaturalSortOrder(true);
    const QStringList names = benchNames();
    const struct
    {
        const char *name;
        TZelvoFileSortType sortType;
    } sorts[] = {{"sort-100k-name", stNameAsc},
                 {"sort-100k-size", stSizeAsc},
                 {"sort-100k-date", stTimeAsc}};
    for (const auto &sort : sorts) {
        // Rounds alternate between the two, and each keeps its best, so that a busy moment of the
        // machine does not fall on one side only.
        double ours = 1e30;
        double reference = 1e30;
        for (int round = 0; round < kRounds; ++round) {
            reference = std::min(reference, timeReference(names));
            ours = std::min(ours, timeOurs(names, sort.sortType));
        }
        std::printf("BENCH %s ratio=%.2f (ours %.1f ms, std::sort of the names %.1f ms)\n",
                    sort.name,
                    ours / reference,
                    ours / 1e6,
                    reference / 1e6);
    }

    // Everything a listing of the names allocates counts: the items, their entries and each name's
    // storage beyond its characters.
    malloc_trim(0);
    const size_t before = heapInUse();
    qint64 nameCharacters = 0;
    auto collection = std::make_unique<TZelvoFileCollection>();
    {
        const QDateTime base(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
        for (int i = 0; i < kItems; ++i) {
            // An unshared copy, as a listing reads each name afresh.
            QString name(names[i].constData(), names[i].size());
            nameCharacters += name.size() * qint64(sizeof(QChar));
            collection->AddFile(new TBenchFile(std::move(name), i, base.addSecs(i), {waArchive}));
        }
    }
    const size_t after = heapInUse();
    const double perItem = (double(after) - double(before) - double(nameCharacters)) / kItems;
    std::printf(
        "BENCH collection-memory value=%.0f B (bytes per item beyond the name's characters)\n",
        perItem);
    return 0;
}
