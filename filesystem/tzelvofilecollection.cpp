#include "filesystem/tzelvofilecollection.h"

#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvocaptureditem.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofilter.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/zelvofilefiler.h"
#include "foundation/tmirelthread.h"
#include "foundation/ttreefilernode.h"
#include "platform/memory.h"
#include "platform/threadpriority.h"

#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>

namespace {

// T(x) of the sort orders: lower-cased texts, natural order when the setting and the flag ask.
int collectionCompareText(const QString &a, const QString &b, bool natural)
{
    if (natural && NaturalSortOrder())
        return NaturalCompare(a, b);
    return CompareTextLowered(a, b);
}

qint64 collectionDateKey(const TZelvoFile *file)
{
    const QDateTime date = file->GetDate();
    return date.isValid() ? date.toMSecsSinceEpoch() : LLONG_MIN;
}

int collectionCompareNumbers(qint64 a, qint64 b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

int collectionCompareOrdinal(const QString &a, const QString &b)
{
    const int r = QString::compare(a, b, Qt::CaseSensitive);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

} // namespace

TZelvoFileCollection::TZelvoFileCollection() = default;

TZelvoFileCollection::~TZelvoFileCollection()
{
    Clear(true);
}

TZelvoFile *TZelvoFileCollection::InsertItem(TZelvoFile *zelvoFile, const QString &relativeFolder)
{
    if (!zelvoFile)
        return nullptr;
    try {
        if (fIndex) {
            // The path is computed before the entry exists, so a failure leaves nothing behind.
            const QString path = zelvoFile->ZelvoPath();
            fFiles.push_back(Entry{relativeFolder, zelvoFile});
            fIndex->insert(path, int(fFiles.size()) - 1);
        } else {
            fFiles.push_back(Entry{relativeFolder, zelvoFile});
        }
        return zelvoFile;
    } catch (...) {
        qWarning("Item not added to the list: %s",
                 qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
        if (!fFiles.empty() && fFiles.back().fItem == zelvoFile)
            fFiles.pop_back();
        DropIndex();
        return nullptr;
    }
}

void TZelvoFileCollection::Assign(const TZelvoFileCollection &source, bool empty)
{
    if (&source == this) {
        if (empty)
            Clear(true);
        return;
    }
    Clear(true);
    if (empty)
        return;
    fFiles.reserve(source.fFiles.size());
    for (const Entry &entry : source.fFiles) {
        std::unique_ptr<TZelvoFile> copy = entry.fItem->Clone();
        if (InsertItem(copy.get(), QString()))
            copy.release();
    }
}

TZelvoFile *TZelvoFileCollection::AddFile(TZelvoFile *, bool)
{
    throw EZelvoFileException(QStringLiteral("Not implemented in FileCollection, use Folder"));
}

int TZelvoFileCollection::IndexOf(const TZelvoFile *item) const
{
    if (!item)
        return -1;
    Reindex();
    return fIndex->value(item->ZelvoPath(), -1);
}

void TZelvoFileCollection::ReadFromFiler(TTreeFilerNode &filer, bool useCached)
{
    const QString files = QStringLiteral("Files");
    const int last = filer.GetNodesMax(files);
    for (int i = 0; i <= last; ++i) {
        if (!filer.GetNodesExists(files, i))
            continue;
        TTreeFilerNode *node = filer.GetNodes(files, i);
        std::unique_ptr<TZelvoFile> item;
        if (!useCached) {
            item.reset(CreateFileFromFiler(*node, false, true));
        } else if (node->ReadString(QStringLiteral("ClassName"), QString())
                   == QLatin1String(TZelvoCapturedItem::StaticClassName)) {
            // A captured item saved before reads itself, so that it is not wrapped once more.
            item = std::make_unique<TZelvoCapturedItem>();
            item->ReadFromFiler(*node);
        } else {
            item = TZelvoCapturedItem::CreateAs(*node);
        }
        if (!item)
            continue;
        const QString relativeFolder = node->HasValue() ? node->AsString() : QString();
        if (InsertItem(item.get(), relativeFolder))
            item.release();
    }
}

void TZelvoFileCollection::WriteToFiler(TTreeFilerNode &filer) const
{
    const QString files = QStringLiteral("Files");
    for (size_t i = 0; i < fFiles.size(); ++i) {
        TTreeFilerNode *node = filer.GetNodes(files, int(i));
        fFiles[i].fItem->WriteToFiler(*node);
        node->SetAsString(fFiles[i].fRelativeFolder);
    }
}

int TZelvoFileCollection::CompareItems(const TZelvoFile *file1,
                                       const TZelvoFile *file2,
                                       TZelvoFileSortType sortType) const
{
    const TZelvoFileType type1 = file1->GetFileType();
    const TZelvoFileType type2 = file2->GetFileType();
    if (type1 != type2)
        return type1 < type2 ? -1 : 1;

    // Each tie-break is a full CompareItems call, so an override of a folder class takes part.
    const auto ties = [&](int result, TZelvoFileSortType first, TZelvoFileSortType second) {
        if (result == 0 && first != stNone)
            result = CompareItems(file1, file2, first);
        if (result == 0 && second != stNone)
            result = CompareItems(file1, file2, second);
        return result;
    };

    switch (sortType) {
    case stNameAsc:
        return ties(collectionCompareText(file1->GetSortName(), file2->GetSortName(), true),
                    stTimeAsc,
                    stPathAsc);
    case stNameDesc:
        return ties(collectionCompareText(file2->GetSortName(), file1->GetSortName(), true),
                    stTimeAsc,
                    stPathDesc);
    case stExtensionAsc:
        if (file1->IsFolder())
            return CompareItems(file1, file2, stNameAsc);
        return ties(collectionCompareText(file1->GetExtension() + file1->GetSortName(),
                                          file2->GetExtension() + file2->GetSortName(),
                                          true),
                    stTimeAsc,
                    stPathAsc);
    case StExtensionDesc:
        if (file1->IsFolder())
            return CompareItems(file1, file2, stNameDesc);
        return ties(collectionCompareText(file2->GetExtension() + file2->GetSortName(),
                                          file1->GetExtension() + file1->GetSortName(),
                                          true),
                    stTimeDesc,
                    stPathDesc);
    case stTimeAsc: {
        const int r = collectionCompareNumbers(collectionDateKey(file2), collectionDateKey(file1));
        return r != 0 ? r : collectionCompareText(file1->ZelvoPath(), file2->ZelvoPath(), false);
    }
    case stTimeDesc: {
        const int r = collectionCompareNumbers(collectionDateKey(file1), collectionDateKey(file2));
        return r != 0 ? r : collectionCompareText(file1->ZelvoPath(), file2->ZelvoPath(), false);
    }
    case stSizeAsc:
        return ties(
            collectionCompareNumbers(file2->SortSize(), file1->SortSize()), stNameAsc, stNone);
    case stSizeDesc:
        return ties(
            collectionCompareNumbers(file1->SortSize(), file2->SortSize()), stNameAsc, stNone);
    case stAttrAsc:
        return ties(collectionCompareOrdinal(AttributesText(file1->GetAttributes()),
                                             AttributesText(file2->GetAttributes())),
                    stNameAsc,
                    stNone);
    case stAttrDesc:
        return ties(collectionCompareOrdinal(AttributesText(file2->GetAttributes()),
                                             AttributesText(file1->GetAttributes())),
                    stNameAsc,
                    stNone);
    case stTypeAsc:
        return ties(
            CompareTextLowered(file1->Description(), file2->Description()), stNameAsc, stNone);
    case stTypeDesc:
        return ties(
            CompareTextLowered(file2->Description(), file1->Description()), stNameAsc, stNone);
    case stPathAsc:
        return CompareTextLowered(file1->ZelvoPath(), file2->ZelvoPath());
    case stPathDesc:
        return CompareTextLowered(file2->ZelvoPath(), file1->ZelvoPath());
    case stNone:
        break;
    }
    return 0;
}

TZelvoFile *TZelvoFileCollection::AddFile(TZelvoFile *zelvoFile)
{
    return AddFile(zelvoFile, QString());
}

TZelvoFile *TZelvoFileCollection::AddFile(TZelvoFile *zelvoFile, const QString &relativeFolder)
{
    try {
        return InsertItem(zelvoFile, relativeFolder);
    } catch (...) {
        qWarning("Item not added: %s",
                 qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
        return nullptr;
    }
}

void TZelvoFileCollection::Append(const TZelvoFileCollection &source)
{
    if (&source == this)
        return;
    fFiles.reserve(fFiles.size() + source.fFiles.size());
    for (const Entry &entry : source.fFiles)
        InsertItem(entry.fItem, QString());
}

std::unique_ptr<TZelvoFileCollection> TZelvoFileCollection::Clone(bool empty) const
{
    std::unique_ptr<TZelvoFileCollection> copy = CreateSameClass();
    copy->Assign(*this, empty);
    return copy;
}

void TZelvoFileCollection::Clear(bool freeFiles)
{
    DropIndex();
    while (!fFiles.empty()) {
        TZelvoFile *item = fFiles.back().fItem;
        fFiles.pop_back();
        if (freeFiles)
            delete item;
    }
}

void TZelvoFileCollection::DeleteFile(int index, bool freeFile)
{
    DropIndex();
    TZelvoFile *item = fFiles[size_t(index)].fItem;
    fFiles.erase(fFiles.begin() + index);
    if (freeFile)
        delete item;
}

void TZelvoFileCollection::RemoveFile(TZelvoFile *zelvoFile, bool freeFile)
{
    const auto found = std::find_if(fFiles.begin(), fFiles.end(), [zelvoFile](const Entry &entry) {
        return entry.fItem == zelvoFile;
    });
    if (found != fFiles.end())
        DeleteFile(int(found - fFiles.begin()), freeFile);
}

TZelvoFile *TZelvoFileCollection::ExtractFile(int index)
{
    TZelvoFile *item = fFiles[size_t(index)].fItem;
    DeleteFile(index, false);
    return item;
}

void TZelvoFileCollection::ReplaceFile(int index, TZelvoFile *zelvoFile)
{
    DropIndex();
    Entry &entry = fFiles[size_t(index)];
    if (entry.fItem != zelvoFile) {
        delete entry.fItem;
        entry.fItem = zelvoFile;
    }
}

void TZelvoFileCollection::RemoveFolders()
{
    DeleteFilesIf([](int, const TZelvoFile *item) { return item->IsFolder(); }, true);
}

int TZelvoFileCollection::DeleteFilesIf(
    const std::function<bool(int index, const TZelvoFile *item)> &test, bool freeFiles)
{
    size_t kept = 0;
    for (size_t i = 0; i < fFiles.size(); ++i) {
        if (test(int(i), fFiles[i].fItem)) {
            if (freeFiles)
                delete fFiles[i].fItem;
            continue;
        }
        if (kept != i)
            fFiles[kept] = std::move(fFiles[i]);
        ++kept;
    }
    const int removed = int(fFiles.size() - kept);
    if (removed > 0) {
        DropIndex();
        fFiles.resize(kept);
    }
    return removed;
}

std::vector<std::unique_ptr<TZelvoFile>> TZelvoFileCollection::TakeFiles()
{
    DropIndex();
    std::vector<std::unique_ptr<TZelvoFile>> items;
    items.reserve(fFiles.size());
    for (Entry &entry : fFiles)
        items.emplace_back(entry.fItem);
    fFiles.clear();
    return items;
}

QString TZelvoFileCollection::GetRelativePath(int index) const
{
    const Entry &entry = fFiles[size_t(index)];
    if (entry.fRelativeFolder.isEmpty())
        return entry.fItem->GetFileName();
    return entry.fRelativeFolder + u'/' + entry.fItem->GetFileName();
}

int TZelvoFileCollection::FindFileIndex(const TZelvoFile *item) const
{
    const int index = IndexOf(item);
    if (index != -1 || !item)
        return index;
    for (size_t i = 0; i < fFiles.size(); ++i) {
        if (item->EqualItemAbsolute(fFiles[i].fItem, false))
            return int(i);
    }
    return -1;
}

int TZelvoFileCollection::FindFileIndexByZelvoPath(const QString &zelvoPath) const
{
    Reindex();
    return fIndex->value(zelvoPath, -1);
}

int TZelvoFileCollection::FindFileIndexByVirtualPath(const QString &virtualPath) const
{
    for (size_t i = 0; i < fFiles.size(); ++i) {
        if (fFiles[i].fItem->GetVirtualPath().compare(virtualPath, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

TZelvoFile *TZelvoFileCollection::FindFileByVirtualPath(const QString &virtualPath) const
{
    const int index = FindFileIndexByVirtualPath(virtualPath);
    return index < 0 ? nullptr : GetFiles(index);
}

void TZelvoFileCollection::Reindex() const
{
    if (fIndex)
        return;
    auto index = std::make_unique<QHash<QString, int>>();
    index->reserve(qsizetype(fFiles.size()));
    for (size_t i = 0; i < fFiles.size(); ++i) {
        // The first of two entries with one path wins, as a search from the front would find it.
        const QString path = fFiles[i].fItem->ZelvoPath();
        if (!index->contains(path))
            index->insert(path, int(i));
    }
    fIndex = std::move(index);
}

bool TZelvoFileCollection::Expand(bool includeSubFolders,
                                  const TZelvoFilter *filter,
                                  const TZelvoExpandProgressEvent &progress)
{
    qint64 totalSize = -1;
    return Expand(totalSize, includeSubFolders, filter, progress);
}

bool TZelvoFileCollection::Expand(qint64 &totalSize,
                                  bool includeSubFolders,
                                  const TZelvoFilter *filter,
                                  const TZelvoExpandProgressEvent &progress)
{
    int totalFiles = 0;
    int totalFolders = 0;
    return Expand(
        totalSize, totalFiles, totalFolders, includeSubFolders, filter, nullptr, progress);
}

bool TZelvoFileCollection::Expand(qint64 &totalSize,
                                  int &totalFiles,
                                  int &totalFolders,
                                  bool includeSubFolders,
                                  const TZelvoFilter *filter,
                                  const std::atomic<bool> *abort,
                                  const TZelvoExpandProgressEvent &progress)
{
    totalFiles = 0;
    totalFolders = 0;
    const auto aborted = [abort] {
        return abort && abort->load();
    };
    // Refused entries stay where they are until the walk ends and then go in one pass: deleting
    // each at once would move the whole tail every time.
    std::vector<bool> refused;
    size_t refusedCount = 0;
    const auto compact = qScopeGuard([&] {
        if (!refused.empty())
            DeleteFilesIf(
                [&](int index, const TZelvoFile *) {
                    return size_t(index) < refused.size() && refused[size_t(index)];
                },
                true);
    });
    size_t position = 0;
    while (position < fFiles.size() && !aborted()) {
        TZelvoFile *item = fFiles[position].fItem;
        if ((filter && !filter->Match(*item)) || item->IsUpFolder()) {
            refused.resize(std::max(refused.size(), position + 1), false);
            refused[position] = true;
            ++refusedCount;
            ++position;
            continue;
        }
        if (!item->IsFolder()) {
            if (totalSize != -1)
                totalSize += item->GetSize();
            ++totalFiles;
            ++position;
            continue;
        }
        TZelvoFolderPtr folder;
        try {
            folder.reset(GlobalFolders().CreateFolder(item, false, false));
        } catch (...) {
            // A folder item that no source can open stays as it is.
            qWarning("Folder %s not expanded: %s",
                     qUtf8Printable(item->GetName()),
                     qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
        }
        if (folder && includeSubFolders) {
            ++totalFolders;
            bool progressAborted = false;
            takeOverFolder(
                position, refusedCount, *folder, filter, abort, progress, progressAborted);
            if (progressAborted)
                return false;
        }
        ++position;
    }
    return true;
}

void TZelvoFileCollection::takeOverFolder(size_t position,
                                          size_t refusedBefore,
                                          TZelvoFolder &folder,
                                          const TZelvoFilter *filter,
                                          const std::atomic<bool> *abort,
                                          const TZelvoExpandProgressEvent &progress,
                                          bool &progressAborted)
{
    const Entry &entry = fFiles[position];
    const QString relativePath = entry.fRelativeFolder.isEmpty()
                                     ? entry.fItem->GetName()
                                     : entry.fRelativeFolder + u'/' + entry.fItem->GetName();
    folder.OpenFolder({eoIgnoreLinks, eoSilent});
    TZelvoFileCollection &listed = folder;
    size_t taken = 0;
    // Entries before `taken` are either appended here or freed; the rest stay with the folder
    // and go with it when it is released.
    while (taken < listed.fFiles.size() && !(abort && abort->load())) {
        TZelvoFile *sub = listed.fFiles[taken].fItem;
        listed.fFiles[taken].fItem = nullptr;
        ++taken;
        if (filter && !filter->Match(*sub)) {
            delete sub;
            continue;
        }
        if (progress) {
            // Counted as if the refused entries before position were gone already.
            const size_t count = std::max<size_t>(fFiles.size() - refusedBefore, 1);
            const int estimate
                = int(std::nearbyint(double(position - refusedBefore) * 1000.0 / double(count)));
            progress(this, sub, estimate, progressAborted);
        }
        if (!InsertItem(sub, relativePath))
            delete sub;
    }
    listed.DropIndex();
    listed.fFiles.erase(listed.fFiles.begin(), listed.fFiles.begin() + qsizetype(taken));
}

namespace {

// From this many items on, a sort or a merge runs on several threads at once.
constexpr size_t kSortThreadedItems = 20000;
constexpr int kSortMaxThreads = 4;
// The same for a batch sorted on a thread of its own (see PrepareBatch).
constexpr size_t kSortBatchThreadedItems = 4000;

int sortThreadsFor(size_t count)
{
    if (count < kSortThreadedItems)
        return 1;
    return std::clamp(QThread::idealThreadCount(), 1, kSortMaxThreads);
}

// Runs task(0) .. task(count - 1), the first on the calling thread and the others on threads of
// their own, and returns when all have. A thread the system refuses runs its task here.
template<typename Task>
void sortRunTasks(int count, const Task &task)
{
    std::vector<std::thread> threads;
    std::vector<int> refused;
    threads.reserve(size_t(std::max(count - 1, 0)));
    for (int t = 1; t < count; ++t) {
        try {
            threads.emplace_back([&task, t] { task(t); });
        } catch (const std::system_error &e) {
            qWarning("A sorting thread could not start: %s", e.what());
            refused.push_back(t);
        }
    }
    task(0);
    for (const int t : refused)
        task(t);
    for (std::thread &thread : threads)
        thread.join();
}

// One piece of a merge: a[0..na) and b[0..nb) merged into out.
template<typename T>
struct TSortMergePiece
{
    const T *a;
    size_t na;
    const T *b;
    size_t nb;
    T *out;
};

// Cuts the merge of a and b into pieces that can be merged side by side: each cut falls where
// the merged output reaches an equal share, found by a binary search (a's entries come first on
// ties, as std::merge has it).
template<typename T, typename Less>
void sortSplitMerge(const T *a,
                    size_t na,
                    const T *b,
                    size_t nb,
                    T *out,
                    int pieces,
                    const Less &less,
                    std::vector<TSortMergePiece<T>> &into)
{
    size_t previousA = 0;
    size_t previousB = 0;
    for (int p = 1; p <= pieces; ++p) {
        size_t i = na;
        size_t j = nb;
        if (p < pieces) {
            const size_t diagonal = (na + nb) * size_t(p) / size_t(pieces);
            size_t low = diagonal > nb ? diagonal - nb : 0;
            size_t high = std::min(diagonal, na);
            while (low < high) {
                const size_t middle = low + (high - low) / 2;
                const size_t fromB = diagonal - middle;
                if (fromB > 0 && !less(b[fromB - 1], a[middle]))
                    low = middle + 1;
                else
                    high = middle;
            }
            i = low;
            j = diagonal - low;
        }
        into.push_back({a + previousA,
                        i - previousA,
                        b + previousB,
                        j - previousB,
                        out + previousA + previousB});
        previousA = i;
        previousB = j;
    }
}

template<typename T, typename Less>
void sortRunMerges(const std::vector<TSortMergePiece<T>> &pieces, const Less &less)
{
    sortRunTasks(int(pieces.size()), [&](int p) {
        const TSortMergePiece<T> &piece = pieces[size_t(p)];
        std::merge(piece.a, piece.a + piece.na, piece.b, piece.b + piece.nb, piece.out, less);
    });
}

// Merges the sorted a and b into out (which overlaps neither) on up to threads threads.
template<typename T, typename Less>
void sortMerge(const T *a, size_t na, const T *b, size_t nb, T *out, int threads, const Less &less)
{
    std::vector<TSortMergePiece<T>> pieces;
    sortSplitMerge(a, na, b, nb, out, std::max(threads, 1), less, pieces);
    sortRunMerges(pieces, less);
}

// Sorts data[0..count) by less, a strict total order: in chunks on up to threads threads, then
// merged pairwise, each merge cut into pieces for all threads. One thread: std::sort.
template<typename T, typename Less>
void sortInParallel(T *data, size_t count, int threads, const Less &less)
{
    if (threads < 2 || count < 2) {
        std::sort(data, data + count, less);
        return;
    }
    std::vector<size_t> bounds;
    for (int c = 0; c <= threads; ++c)
        bounds.push_back(count * size_t(c) / size_t(threads));
    sortRunTasks(threads, [&](int c) {
        std::sort(data + bounds[size_t(c)], data + bounds[size_t(c) + 1], less);
    });
    if (threads == 2) {
        // One merge: with a copy of the first half only, merged from the front, where nothing is
        // written before it was read. Half the room of a million keys, at the cost of a merge
        // on one thread, a small part of the sort.
        const size_t middle = bounds[1];
        const std::vector<T> first(data, data + middle);
        size_t a = 0;
        size_t b = middle;
        size_t out = 0;
        while (a < middle && b < count)
            data[out++] = less(data[b], first[a]) ? data[b++] : first[a++];
        while (a < middle)
            data[out++] = first[a++];
        return;
    }
    std::vector<T> buffer(count);
    T *from = data;
    T *to = buffer.data();
    while (bounds.size() > 2) {
        const size_t runs = bounds.size() - 1;
        const size_t pairs = runs / 2;
        const int perPair = std::max(1, threads / int(pairs));
        std::vector<TSortMergePiece<T>> pieces;
        std::vector<size_t> merged{0};
        for (size_t r = 0; r + 1 < runs; r += 2) {
            const size_t first = bounds[r];
            const size_t middle = bounds[r + 1];
            const size_t last = bounds[r + 2];
            sortSplitMerge(from + first,
                           middle - first,
                           from + middle,
                           last - middle,
                           to + first,
                           perPair,
                           less,
                           pieces);
            merged.push_back(last);
        }
        if (runs % 2 != 0) {
            // The odd run out is carried over as it is.
            const size_t first = bounds[runs - 1];
            pieces.push_back({from + first, count - first, from + count, 0, to + first});
            merged.push_back(count);
        }
        sortRunMerges(pieces, less);
        std::swap(from, to);
        bounds = std::move(merged);
    }
    if (from != data)
        std::copy(from, from + count, data);
}

} // namespace

// Named, not anonymous: a kept run (TZelvoSortRun::Data) holds one.
namespace collectionsort {

// An array of trivially copied values in a growable block (see Platform::ResizeGrowable): a
// run's keys grow batch by batch on the thread that shows them, and a vector's doubling would
// copy (and fault in) tens of megabytes there at once.
template<typename T>
class TPodArray
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    TPodArray() = default;
    TPodArray(const TPodArray &) = delete;
    TPodArray &operator=(const TPodArray &) = delete;
    TPodArray(TPodArray &&other) noexcept { swap(other); }
    TPodArray &operator=(TPodArray &&other) noexcept
    {
        TPodArray gone(std::move(*this));
        swap(other);
        return *this;
    }
    void swap(TPodArray &other) noexcept
    {
        std::swap(fData, other.fData);
        std::swap(fSize, other.fSize);
        std::swap(fCapacity, other.fCapacity);
    }
    ~TPodArray() { Platform::FreeGrowable(fData, fCapacity * sizeof(T)); }

    T *data() { return fData; }
    const T *data() const { return fData; }
    size_t size() const { return fSize; }
    size_t capacity() const { return fCapacity; }
    bool empty() const { return fSize == 0; }
    T *begin() { return fData; }
    T *end() { return fData + fSize; }
    const T *begin() const { return fData; }
    const T *end() const { return fData + fSize; }
    T &operator[](size_t i) { return fData[i]; }
    const T &operator[](size_t i) const { return fData[i]; }
    T &back() { return fData[fSize - 1]; }

    void reserve(size_t count)
    {
        if (count <= fCapacity)
            return;
        fData = static_cast<T *>(
            Platform::ResizeGrowable(fData, fCapacity * sizeof(T), count * sizeof(T)));
        fCapacity = count;
    }
    void push_back(const T &value)
    {
        if (fSize == fCapacity)
            reserve(std::max<size_t>(64, 2 * fCapacity));
        fData[fSize++] = value;
    }
    void clear() { fSize = 0; }
    // The values past the old size are left as they are: the caller writes them.
    void resize(size_t count)
    {
        reserve(count);
        fSize = count;
    }

private:
    T *fData = nullptr;
    size_t fSize = 0;
    size_t fCapacity = 0;
};

// Room for count entries; a run that grows batch by batch doubles its room, so that it is not
// grown at every batch.
template<typename T>
void sortReserve(TPodArray<T> &values, size_t count)
{
    if (values.capacity() < count)
        values.reserve(std::max(count, 2 * values.capacity()));
}

// Values by slot in blocks of doubling size: growing adds a block and never moves what is
// there, so a run of a million items takes in a batch without copying the million (on the
// thread that shows them). What it holds stays where it is, as do the texts' characters.
template<typename T>
class TSlotValues
{
public:
    TSlotValues() = default;
    TSlotValues(const TSlotValues &) = delete;
    TSlotValues &operator=(const TSlotValues &) = delete;
    ~TSlotValues()
    {
        resize(0);
        for (size_t block = 0; block < fBlocks.size(); ++block)
            ::operator delete(fBlocks[block], blockSize(block) * sizeof(T));
    }

    size_t size() const { return fSize; }
    bool empty() const { return fSize == 0; }
    T &operator[](size_t slot) { return fBlocks[blockOf(slot)][slot - blockStart(blockOf(slot))]; }
    const T &operator[](size_t slot) const
    {
        return fBlocks[blockOf(slot)][slot - blockStart(blockOf(slot))];
    }
    T &back() { return (*this)[fSize - 1]; }
    void push_back(T value)
    {
        room(fSize + 1);
        new (&(*this)[fSize]) T(std::move(value));
        ++fSize;
    }
    template<typename Iterator>
    void append(Iterator from, Iterator to)
    {
        for (; from != to; ++from)
            push_back(*from);
    }
    void resize(size_t count, const T &value = T())
    {
        while (fSize > count)
            (*this)[--fSize].~T();
        room(count);
        while (fSize < count) {
            new (&(*this)[fSize]) T(value);
            ++fSize;
        }
    }

private:
    static constexpr unsigned kFirstBits = 10; // the first two blocks: 1024 values each

    static size_t blockOf(size_t slot) { return size_t(std::bit_width(slot >> kFirstBits)); }
    static size_t blockStart(size_t block)
    {
        return block == 0 ? 0 : size_t(1) << (kFirstBits + block - 1);
    }
    static size_t blockSize(size_t block)
    {
        return size_t(1) << (kFirstBits + (block == 0 ? 0 : block - 1));
    }
    void room(size_t count)
    {
        while (fCapacity < count) {
            const size_t size = blockSize(fBlocks.size());
            fBlocks.push_back(static_cast<T *>(::operator new(size * sizeof(T))));
            fCapacity += size;
        }
    }

    std::vector<T *> fBlocks;
    size_t fSize = 0;
    size_t fCapacity = 0;
};

// Nothing to make room for: blocks are added as values come.
template<typename T>
void sortReserve(TSlotValues<T> &, size_t)
{}

// Puts text at slot of texts that hold the texts of some slots only (each slot at most once, in
// rising order): the slots after the last that holds one take no room.
void keepAt(TSlotValues<QString> &texts, size_t slot, QString text)
{
    if (texts.size() < slot)
        texts.resize(slot);
    texts.push_back(std::move(text));
}

// The values of items that one sort order compares, read once per item on the calling thread,
// and the comparison of CompareItems on them (see SortOrder). Values are kept by slot, the order
// in which their items were read; a key names its slot and its entry, the position that breaks
// ties. More items may be read in later (Append), which is how a kept run grows.
class TSortKeys
{
public:
    // Small and trivially copied, since the sort moves keys many times and a run keeps one per
    // item of a million; the texts stay in their own lists (the characters of a text never move
    // while it is kept, wherever its list goes).
    struct Key
    {
        union {
            const char16_t *fText; // the order's text: name, extension and name, type or path
            qint64 fNumber;        // the size orders' size, the attribute orders' packed text
        };
        union {
            // The text its first ties compare: the name (attribute and type orders, size orders
            // when eager) or the path (date orders); null for the other orders but the name's.
            const char16_t *fTie;
            // The name orders': the start of the name's place in the order (TextOrderPrefix),
            // compared first: a name read is most often a cache miss.
            quint64 fNamePrefix;
        };
        // The date orders' and extension orders' date; the other orders' when eager.
        qint64 fDate;
        quint32 fEntry;
        quint32 fSlot;
        // No name, path or type text runs to half a billion characters.
        quint32 fTextLength : 29;
        quint32 fType : 3; // the TZelvoFileType
        quint32 fTieLength : 31;
        quint32 fFolder : 1;
    };
    static_assert(sizeof(Key) == 40, "a million items keep a million keys, twice while sorted");
    static_assert(ftNone < 8, "the item kinds fit the key's three bits");

    // havePaths: Append is given each item's unified path (kept as a copy when keepPaths, so that
    // the keys outlive the caller's texts). eager: every value a tie may need is read with the
    // key, so that the comparison reads nothing from the items (they are not kept) and may run on
    // several threads at once (it then only reads what is here); otherwise the values that only
    // ties need are read when first compared.
    TSortKeys(TZelvoFileSortType sortType, bool havePaths, bool keepPaths, bool eager);

    // Reads the values of items, the k-th with entry firstEntry + k.
    // Room for count values in all, taken at once: a sort that knows how many it reads does not
    // copy what it read each time a list doubles.
    void Reserve(size_t count) { fKeys.reserve(count); }
    void Append(const std::vector<const TZelvoFile *> &items,
                const std::vector<QStringView> *paths,
                quint32 firstEntry);
    // Takes over the values of the keys of batch (same order and flags, eager) that test keeps,
    // in their order, each given the entry entryOf answers for its own; their texts move along
    // and are not read again.
    template<typename Test, typename EntryOf>
    void Absorb(TSortKeys &batch, const Test &test, const EntryOf &entryOf);

    using TKeys = TPodArray<Key>;
    TKeys &Keys() { return fKeys; }
    size_t Size() const { return fKeys.size(); }
    TZelvoFileSortType SortType() const { return fSortType; }
    bool Natural() const { return fNatural; }
    // Negative, 0 or positive as CompareItems; reads a missing tie value from its item.
    int Compare(const Key &a, const Key &b);
    // The order of CompareItems, equal entries by their positions: a strict total order that
    // the quicker unstable sort turns into what a stable one gives.
    bool Less(const Key &a, const Key &b)
    {
        const int r = Compare(a, b);
        return r != 0 ? r < 0 : a.fEntry < b.fEntry;
    }

private:
    enum : quint8 { NameRead = 1, PathRead = 2, DateRead = 4 };

    static QStringView textOf(const Key &key) { return QStringView(key.fText, key.fTextLength); }
    static QStringView tieOf(const Key &key) { return QStringView(key.fTie, key.fTieLength); }
    QStringView givenPath(size_t slot)
    {
        return fKeepPaths ? QStringView(fKeptPaths[slot]) : fPaths[slot];
    }
    static QStringView
    keep(TSlotValues<QString> &texts, size_t slot, QString text, const QString *keptPath);
    QStringView pathOf(const Key &key);
    QStringView nameOf(const Key &key);
    qint64 dateOf(const Key &key);
    int text(QStringView a, QStringView b) const
    {
        return fNatural ? NaturalCompare(a, b) : CompareTextLowered(a, b);
    }
    static int numbers(qint64 a, qint64 b) { return a < b ? -1 : (a > b ? 1 : 0); }
    // stTimeAsc (newer first) and stTimeDesc (older first) with their ties: the paths, ascending.
    int timeOrder(const Key &a, const Key &b, bool olderFirst);
    // stNameAsc or stNameDesc with their ties: stTimeAsc, then the path order, which can only
    // repeat the path comparison of stTimeAsc.
    int nameOrder(const Key &a, const Key &b, bool nameDescending);

    const TZelvoFileSortType fSortType;
    const bool fNatural;
    const bool fHavePaths;
    const bool fKeepPaths;
    const bool fEager;
    bool fByName = false;
    bool fByExtension = false;
    bool fBySize = false;
    bool fByAttributes = false;
    bool fByType = false;
    bool fByPath = false;
    bool fByDate = false;
    bool fDescending = false;
    bool fDateInKey = false;
    bool fNameInTie = false;
    bool fTiePathsRead = false;
    bool fTieNamesRead = false;
    bool fTieDatesRead = false;
    bool fTextsRead = false;
    size_t fSlots = 0;
    // By slot. The items are asked only for values not read yet (never when eager).
    TSlotValues<const TZelvoFile *> fItems;
    TSlotValues<QStringView> fPaths; // given and not kept
    TSlotValues<QString> fKeptPaths;
    // The values that break ties and have no room in the key: read with it when eager, else
    // on demand, each at most once.
    TSlotValues<QString> fTieNames;
    TSlotValues<QString> fTiePaths;
    TSlotValues<qint64> fTieDates;
    TSlotValues<quint8> fTieRead;
    // What the keys' texts and ties point to, where nothing else holds it (see keep).
    TSlotValues<QString> fTexts;
    TSlotValues<QString> fTieTexts;
    TKeys fKeys;
};

TSortKeys::TSortKeys(TZelvoFileSortType sortType, bool havePaths, bool keepPaths, bool eager)
    : fSortType(sortType)
    , fNatural(NaturalSortOrder())
    , fHavePaths(havePaths)
    , fKeepPaths(havePaths && keepPaths)
    , fEager(eager)
{
    fByName = sortType == stNameAsc || sortType == stNameDesc;
    fByExtension = sortType == stExtensionAsc || sortType == StExtensionDesc;
    fBySize = sortType == stSizeAsc || sortType == stSizeDesc;
    fByAttributes = sortType == stAttrAsc || sortType == stAttrDesc;
    fByType = sortType == stTypeAsc || sortType == stTypeDesc;
    fByPath = sortType == stPathAsc || sortType == stPathDesc;
    fDescending = sortType == stNameDesc || sortType == StExtensionDesc || sortType == stTimeDesc
                  || sortType == stSizeDesc || sortType == stAttrDesc || sortType == stTypeDesc
                  || sortType == stPathDesc;
    // The date orders compare dates first, the extension orders in their first ties; the other
    // orders read a date only where names tie.
    fByDate = sortType == stTimeAsc || sortType == stTimeDesc;
    const bool datesCompared = !(fByPath || sortType == stNone);
    fDateInKey = fByDate || fByExtension || (eager && datesCompared);
    fTieDatesRead = datesCompared && !fDateInKey;
    // Attribute and type texts tie all the time, sizes seldom: their names are read with the key
    // only when everything is.
    fNameInTie = fByAttributes || fByType || (fBySize && eager);
    fTieNamesRead = fBySize && !eager;
    fTiePathsRead = !(fByPath || fByDate || havePaths || sortType == stNone);
    fTextsRead = fByName || fByExtension || fByType || (fByPath && !havePaths);
}

// The view of text for a key; the text is kept in texts, by slot, unless something else holds
// its characters: static data, or the block of the slot's kept path (a disk file's name is a tail
// of its path), which a million names would otherwise hold once more.
QStringView
TSortKeys::keep(TSlotValues<QString> &texts, size_t slot, QString text, const QString *keptPath)
{
    const QStringView view(text);
    if (text.data_ptr().d_ptr() && !(keptPath && text.isSharedWith(*keptPath)))
        keepAt(texts, slot, std::move(text));
    return view;
}

void TSortKeys::Append(const std::vector<const TZelvoFile *> &items,
                       const std::vector<QStringView> *paths,
                       quint32 firstEntry)
{
    const size_t first = fSlots;
    const size_t count = first + items.size();
    fSlots = count;
    if (!fEager)
        fItems.append(items.begin(), items.end());
    if (fKeepPaths && !paths) {
        // The items' own paths, shared rather than copied.
        sortReserve(fKeptPaths, count);
        for (const TZelvoFile *item : items)
            fKeptPaths.push_back(item->ZelvoPath());
    } else if (fKeepPaths) {
        sortReserve(fKeptPaths, count);
        for (size_t k = 0; k < items.size(); ++k) {
            // The item's own path when it is the one given: shared, not copied (a million
            // copies would add a good part of the list's own memory).
            const QStringView path = (*paths)[k];
            QString own = items[k]->ZelvoPath();
            fKeptPaths.push_back(own.constData() == path.data() || own == path ? std::move(own)
                                                                               : path.toString());
        }
    } else if (fHavePaths) {
        fPaths.append(paths->begin(), paths->end());
    }
    fTieNames.resize(fTieNamesRead ? count : 0);
    fTiePaths.resize(fTiePathsRead ? count : 0);
    fTieDates.resize(fTieDatesRead ? count : 0);
    fTieRead.resize(fEager ? 0 : count, 0);
    sortReserve(fKeys, count);
    for (size_t slot = first; slot < count; ++slot) {
        const TZelvoFile *item = items[slot - first];
        QString *const keptPath = fKeepPaths ? &fKeptPaths[slot] : nullptr;
        Key key{};
        key.fEntry = firstEntry + quint32(slot - first);
        key.fSlot = quint32(slot);
        key.fType = item->GetFileType();
        if (fDateInKey)
            key.fDate = collectionDateKey(item);
        QString text;
        if (fByName) {
            text = item->GetSortName();
        } else if (fByExtension) {
            key.fFolder = item->IsFolder();
            text = key.fFolder ? item->GetSortName() : item->GetExtension() + item->GetSortName();
        } else if (fByType) {
            text = item->Description();
        } else if (fByPath && !fHavePaths) {
            text = item->ZelvoPathUncached();
        } else if (fBySize) {
            key.fNumber = item->SortSize();
        } else if (fByAttributes) {
            // Four characters of 16 bits, the first one highest: the numbers compare as the
            // texts do, code unit by code unit (ASCII letters leave the sign bit clear).
            const QString attributes = AttributesText(item->GetAttributes());
            quint64 packed = 0;
            for (qsizetype c = 0; c < 4; ++c)
                packed = (packed << 16) | (c < attributes.size() ? attributes.at(c).unicode() : 0);
            key.fNumber = qint64(packed);
        }
        QStringView keyText;
        if (fTextsRead)
            keyText = keep(fTexts, slot, std::move(text), keptPath);
        else if (fByPath)
            keyText = givenPath(slot);
        if (fTextsRead || fByPath) {
            key.fText = keyText.utf16();
            key.fTextLength = quint32(keyText.size());
        }
        // The text the first ties read, while the item is at hand and in the key itself: read
        // later, in the sort's order, each would be a trip to a cold item.
        QStringView tie;
        if (fByDate) {
            tie = fHavePaths ? givenPath(slot)
                             : keep(fTieTexts, slot, item->ZelvoPathUncached(), nullptr);
        } else if (fNameInTie) {
            tie = keep(fTieTexts, slot, item->GetSortName(), keptPath);
        }
        if (fByName) {
            key.fNamePrefix = TextOrderPrefix(keyText, fNatural);
        } else {
            key.fTie = tie.utf16();
            key.fTieLength = quint32(tie.size());
        }
        if (fEager && fTiePathsRead)
            fTiePaths[slot] = item->ZelvoPathUncached();
        fKeys.push_back(key);
    }
}

template<typename Test, typename EntryOf>
void TSortKeys::Absorb(TSortKeys &batch, const Test &test, const EntryOf &entryOf)
{
    Q_ASSERT(fEager && batch.fEager);
    const auto take = [](auto &into, auto &from, quint32 slot) {
        if (!from.empty())
            into.push_back(std::move(from[slot]));
    };
    const auto takeKept =
        [](TSlotValues<QString> &into, TSlotValues<QString> &from, quint32 fromSlot, size_t slot) {
            if (fromSlot < from.size() && !from[fromSlot].isNull())
                keepAt(into, slot, std::move(from[fromSlot]));
        };
    // Room for the whole batch, grown by doubling (a run takes many batches).
    const size_t most = fSlots + batch.fKeys.size();
    const auto reserve = [most](auto &values, const auto &from) {
        if (!from.empty())
            sortReserve(values, most);
    };
    sortReserve(fKeys, most);
    reserve(fKeptPaths, batch.fKeptPaths);
    reserve(fPaths, batch.fPaths);
    reserve(fTiePaths, batch.fTiePaths);
    for (const Key &batchKey : batch.fKeys) {
        if (!test(batchKey))
            continue;
        const quint32 from = batchKey.fSlot;
        const size_t slot = fSlots++;
        Key key = batchKey;
        key.fSlot = quint32(slot);
        key.fEntry = entryOf(batchKey);
        // A text keeps its characters where they are when it moves: the key's views stay valid.
        take(fKeptPaths, batch.fKeptPaths, from);
        take(fPaths, batch.fPaths, from);
        take(fTiePaths, batch.fTiePaths, from);
        takeKept(fTexts, batch.fTexts, from, slot);
        takeKept(fTieTexts, batch.fTieTexts, from, slot);
        fKeys.push_back(key);
    }
}

QStringView TSortKeys::pathOf(const Key &key)
{
    if (fByPath)
        return textOf(key);
    if (fByDate)
        return tieOf(key);
    if (fHavePaths)
        return givenPath(key.fSlot);
    if (!fTiePathsRead)
        return QStringView();
    if (!fEager && !(fTieRead[key.fSlot] & PathRead)) {
        fTiePaths[key.fSlot] = fItems[key.fSlot]->ZelvoPathUncached();
        fTieRead[key.fSlot] |= PathRead;
    }
    return fTiePaths[key.fSlot];
}

// The name orders' texts are the names, as are those of folders in the extension orders (the
// only ones that reach the name order there).
QStringView TSortKeys::nameOf(const Key &key)
{
    if (fByName || fByExtension)
        return textOf(key);
    if (fNameInTie)
        return tieOf(key);
    if (!fTieNamesRead)
        return QStringView();
    if (!(fTieRead[key.fSlot] & NameRead)) {
        fTieNames[key.fSlot] = fItems[key.fSlot]->GetSortName();
        fTieRead[key.fSlot] |= NameRead;
    }
    return fTieNames[key.fSlot];
}

qint64 TSortKeys::dateOf(const Key &key)
{
    if (fDateInKey)
        return key.fDate;
    if (!fTieDatesRead)
        return 0;
    if (!(fTieRead[key.fSlot] & DateRead)) {
        fTieDates[key.fSlot] = collectionDateKey(fItems[key.fSlot]);
        fTieRead[key.fSlot] |= DateRead;
    }
    return fTieDates[key.fSlot];
}

int TSortKeys::timeOrder(const Key &a, const Key &b, bool olderFirst)
{
    const qint64 dateA = dateOf(a);
    const qint64 dateB = dateOf(b);
    const int r = olderFirst ? numbers(dateA, dateB) : numbers(dateB, dateA);
    return r != 0 ? r : CompareTextLowered(pathOf(a), pathOf(b));
}

int TSortKeys::nameOrder(const Key &a, const Key &b, bool nameDescending)
{
    const Key &first = nameDescending ? b : a;
    const Key &second = nameDescending ? a : b;
    // The name orders' prefixes tell most names apart without reading them.
    if (fByName && first.fNamePrefix != second.fNamePrefix)
        return first.fNamePrefix < second.fNamePrefix ? -1 : 1;
    const int r = text(nameOf(first), nameOf(second));
    return r != 0 ? r : timeOrder(a, b, false);
}

int TSortKeys::Compare(const Key &a, const Key &b)
{
    if (a.fType != b.fType)
        return a.fType < b.fType ? -1 : 1;
    const Key &first = fDescending ? b : a;
    const Key &second = fDescending ? a : b;
    int r = 0;
    switch (fSortType) {
    case stNameAsc:
    case stNameDesc:
        return nameOrder(a, b, fDescending);
    case stExtensionAsc:
    case StExtensionDesc:
        // The folder test looks at the first item, as CompareItems does.
        if (a.fFolder)
            return nameOrder(a, b, fDescending);
        r = text(textOf(first), textOf(second));
        return r != 0 ? r : timeOrder(a, b, fDescending);
    case stTimeAsc:
    case stTimeDesc:
        return timeOrder(a, b, fDescending);
    case stSizeAsc:
    case stSizeDesc:
        // The larger first when ascending.
        r = numbers(second.fNumber, first.fNumber);
        return r != 0 ? r : nameOrder(a, b, false);
    case stAttrAsc:
    case stAttrDesc:
        r = numbers(first.fNumber, second.fNumber);
        return r != 0 ? r : nameOrder(a, b, false);
    case stTypeAsc:
    case stTypeDesc:
        r = CompareTextLowered(textOf(first), textOf(second));
        return r != 0 ? r : nameOrder(a, b, false);
    case stPathAsc:
    case stPathDesc:
        return CompareTextLowered(textOf(first), textOf(second));
    case stNone:
        break;
    }
    return 0;
}

// The size and date orders as integers: the item's kind, then its size or date turned so that
// the order wanted is the unsigned one, then its entry. Only items whose kind and value tie with
// another's go on to the rest of the chain, its texts read for them alone: sizes and dates
// seldom tie, and the sort of a hundred thousand keys then compares no text and calls nothing.
struct TFlatKey
{
    quint64 fValue;
    quint32 fKind;
    quint32 fEntry;
};

// A type, not a function: the sort then compares inline.
struct TFlatLess
{
    bool operator()(const TFlatKey &a, const TFlatKey &b) const
    {
        if (a.fKind != b.fKind)
            return a.fKind < b.fKind;
        if (a.fValue != b.fValue)
            return a.fValue < b.fValue;
        return a.fEntry < b.fEntry;
    }
};

bool flatSortable(TZelvoFileSortType sortType)
{
    return sortType == stSizeAsc || sortType == stSizeDesc || sortType == stTimeAsc
           || sortType == stTimeDesc;
}

// What a run of equal keys compares next: the size orders' name order (name, the newer first,
// path), the date orders' path.
struct TFlatTie
{
    QStringView fName;
    QStringView fPath;
    qint64 fDate;
    quint32 fEntry;
};

template<typename ItemOf>
void flatSortTies(TFlatKey *run,
                  size_t count,
                  bool bySize,
                  const ItemOf &itemOf,
                  const std::vector<QStringView> *paths)
{
    const bool natural = NaturalSortOrder();
    std::vector<QString> held; // what the views show (a text's characters stay where they are)
    held.reserve(bySize ? 2 * count : count);
    std::vector<TFlatTie> ties(count);
    for (size_t k = 0; k < count; ++k) {
        const quint32 entry = run[k].fEntry;
        const TZelvoFile *item = itemOf(entry);
        TFlatTie &tie = ties[k];
        tie.fEntry = entry;
        tie.fPath
            = paths ? (*paths)[entry] : QStringView(held.emplace_back(item->ZelvoPathUncached()));
        tie.fDate = bySize ? collectionDateKey(item) : 0;
        if (bySize)
            tie.fName = held.emplace_back(item->GetSortName());
    }
    const auto less = [natural, bySize](const TFlatTie &a, const TFlatTie &b) {
        int r = 0;
        if (bySize) {
            r = natural ? NaturalCompare(a.fName, b.fName) : CompareTextLowered(a.fName, b.fName);
            if (r == 0)
                r = collectionCompareNumbers(b.fDate, a.fDate);
        }
        if (r == 0)
            r = CompareTextLowered(a.fPath, b.fPath);
        return r != 0 ? r < 0 : a.fEntry < b.fEntry;
    };
    sortInParallel(ties.data(), count, sortThreadsFor(count), less);
    for (size_t k = 0; k < count; ++k)
        run[k].fEntry = ties[k].fEntry;
}

// The order of TSortKeys::Less for a size or date order of count items, from one integer key
// per item.
template<typename ItemOf>
std::vector<quint32> flatSortOrder(size_t count,
                                   const ItemOf &itemOf,
                                   TZelvoFileSortType sortType,
                                   const std::vector<QStringView> *paths)
{
    const bool bySize = sortType == stSizeAsc || sortType == stSizeDesc;
    // The ascending orders put the larger size and the newer date first.
    const bool largerFirst = sortType == stSizeAsc || sortType == stTimeAsc;
    constexpr quint64 kSign = quint64(1) << 63;
    std::vector<TFlatKey> keys;
    keys.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        const TZelvoFile *item = itemOf(k);
        const quint64 value = quint64(bySize ? item->SortSize() : collectionDateKey(item)) ^ kSign;
        keys.push_back({largerFirst ? ~value : value, quint32(item->GetFileType()), quint32(k)});
    }
    sortInParallel(keys.data(), count, sortThreadsFor(count), TFlatLess());
    size_t start = 0;
    for (size_t k = 1; k <= count; ++k) {
        if (k < count && keys[k].fKind == keys[start].fKind && keys[k].fValue == keys[start].fValue)
            continue;
        if (k - start > 1)
            flatSortTies(keys.data() + start, k - start, bySize, itemOf, paths);
        start = k;
    }
    std::vector<quint32> order(count);
    for (size_t k = 0; k < count; ++k)
        order[k] = keys[k].fEntry;
    return order;
}

template<typename Keys>
std::vector<quint32> entriesOf(const Keys &keys)
{
    std::vector<quint32> order(keys.size());
    for (size_t k = 0; k < keys.size(); ++k)
        order[k] = keys[k].fEntry;
    return order;
}

} // namespace collectionsort

using collectionsort::entriesOf;
using collectionsort::flatSortable;
using collectionsort::flatSortOrder;

void TZelvoFileCollection::SortItems(TZelvoFileSortType sortType)
{
    DropIndex();
    std::vector<quint32> order;
    if (!hasOwnItemOrder() && flatSortable(sortType)) {
        order = flatSortOrder(
            fFiles.size(), [this](size_t k) { return fFiles[k].fItem; }, sortType, nullptr);
    } else {
        std::vector<const TZelvoFile *> items;
        items.reserve(fFiles.size());
        for (const Entry &entry : fFiles)
            items.push_back(entry.fItem);
        order = SortOrder(items, sortType);
    }
    // Moved in place, cycle by cycle, each place done marking itself in order: a second list
    // would be fresh memory, mapped page by page at every sort.
    for (size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start)
            continue;
        Entry first = std::move(fFiles[start]);
        size_t to = start;
        for (size_t from = order[to]; from != start; from = order[to]) {
            fFiles[to] = std::move(fFiles[from]);
            order[to] = quint32(to);
            to = from;
        }
        fFiles[to] = std::move(first);
        order[to] = quint32(to);
    }
}

using collectionsort::TSortKeys;

struct TZelvoSortRun::Data
{
    explicit Data(TZelvoFileSortType sortType)
        : keys(sortType, true, true, true)
    {}
    // Every value read (eager), paths kept: the items are never asked again. The first sorted
    // keys in their order, then those appended since; each key's entry its position.
    TSortKeys keys;
    size_t sorted = 0;
    // Where each share appended since lies, each sorted in itself: a new share is merged with the
    // one before it only while it is at least as long, so that every key takes part in a few
    // merges however many batches come (merging each batch into all appended before it made a
    // large folder's listing quadratic).
    std::vector<size_t> shares;

    // Only noted: the thread that appends (the list's) never merges; MergeShares does, on the
    // thread that merges the run.
    void AddShare(size_t start) { shares.push_back(start); }
    // Ends early, half merged, once stop is set.
    void MergeShares(const std::atomic<bool> *stop);

    // The values of items that follow these, taken in at the next merge (see AppendRun);
    // values appended meanwhile go there.
    std::unique_ptr<Data> tail;
    Data &appendTarget() { return tail ? *tail : *this; }
    size_t Count() const { return keys.Size() + (tail ? tail->keys.Size() : 0); }
    void TakeTail();
};

void TZelvoSortRun::Data::TakeTail()
{
    if (!tail)
        return;
    const std::unique_ptr<Data> taken = std::move(tail);
    taken->TakeTail();
    const size_t base = keys.Keys().size();
    // The tail's sorted keys and each of its shares stay sorted in themselves: shares here.
    if (taken->sorted > 0 && !taken->keys.Keys().empty())
        AddShare(base);
    keys.Absorb(
        taken->keys,
        [](const TSortKeys::Key &) { return true; },
        [base](const TSortKeys::Key &key) { return quint32(base + key.fEntry); });
    for (const size_t start : taken->shares)
        AddShare(base + start);
}

void TZelvoSortRun::Data::MergeShares(const std::atomic<bool> *stop)
{
    TakeTail();
    TSortKeys::TKeys &allKeys = keys.Keys();
    const auto less = [this](const TSortKeys::Key &a, const TSortKeys::Key &b) {
        return keys.Less(a, b);
    };
    // Neighbours merged in pairs, pass after pass: every key takes part in a few merges however
    // many shares came (merging each share into all before it made a large folder quadratic).
    std::vector<TSortKeys::Key> merged;
    while (shares.size() >= 2) {
        if (stop && stop->load(std::memory_order_relaxed))
            return;
        std::vector<size_t> next;
        next.reserve(shares.size() / 2 + 1);
        for (size_t i = 0; i < shares.size(); i += 2) {
            const size_t begin = shares[i];
            next.push_back(begin);
            if (i + 1 == shares.size())
                break;
            const size_t middle = shares[i + 1];
            const size_t end = i + 2 < shares.size() ? shares[i + 2] : allKeys.size();
            merged.resize(end - begin);
            sortMerge(allKeys.data() + begin,
                      middle - begin,
                      allKeys.data() + middle,
                      end - middle,
                      merged.data(),
                      sortThreadsFor(merged.size()),
                      less);
            std::copy(merged.begin(), merged.end(), allKeys.begin() + qsizetype(begin));
        }
        shares.swap(next);
    }
}

TZelvoSortRun::TZelvoSortRun() = default;
TZelvoSortRun::~TZelvoSortRun() = default;

size_t TZelvoSortRun::Count() const
{
    return d ? d->Count() : 0;
}

size_t TZelvoSortRun::AppendedCount() const
{
    return d ? d->Count() - d->sorted : 0;
}

bool TZelvoSortRun::MergeAppended()
{
    if (!d || d->shares.size() + (d->tail ? 1 : 0) < 2)
        return false;
    d->MergeShares(nullptr);
    return true;
}

std::unique_ptr<TZelvoSortRun> TZelvoSortRun::EmptyLike() const
{
    if (!d)
        return nullptr;
    auto run = std::make_unique<TZelvoSortRun>();
    run->d = std::make_unique<Data>(d->keys.SortType());
    return run;
}

struct TZelvoSortJob::State
{
    explicit State(TZelvoFileSortType sortType)
        : sortType(sortType)
        , keys(std::make_unique<TSortKeys>(sortType, true, true, true))
    {}
    const TZelvoFileSortType sortType;
    // Read on the job's thread, then the sorting thread's alone, which lets them go once the
    // order is known.
    std::unique_ptr<TSortKeys> keys;
    std::vector<quint32> order; // written by the sorting thread before done
    std::function<void(const std::vector<quint32> &)> then; // set before the sorting thread
    std::atomic<bool> done{false};
};

TZelvoSortJob::TZelvoSortJob(std::shared_ptr<State> state)
    : d(std::move(state))
{}

TZelvoSortJob::~TZelvoSortJob()
{
    if (fThread.joinable()) {
        // A sort still running ends on its own and frees what it sorted; nobody waits for it.
        if (d->done.load(std::memory_order_acquire))
            fThread.join();
        else
            fThread.detach();
    }
    // The values of a million items take a while to free.
    FreeOffTheMainThread(std::move(d));
}

void TZelvoSortJob::Reserve(size_t count)
{
    d->keys->Reserve(count);
}

void TZelvoSortJob::Read(const std::vector<const TZelvoFile *> &items,
                         const std::vector<QStringView> &paths)
{
    d->keys->Append(items, &paths, quint32(d->keys->Keys().size()));
}

void TZelvoSortJob::ReadAt(const std::vector<const TZelvoFile *> &items,
                           const std::vector<QStringView> &paths,
                           quint32 firstEntry)
{
    d->keys->Append(items, &paths, firstEntry);
}

size_t TZelvoSortJob::Count() const
{
    return d->keys ? d->keys->Keys().size() : 0;
}

TZelvoFileSortType TZelvoSortJob::SortType() const
{
    return d->sortType;
}

void TZelvoSortJob::Start(std::function<void(const std::vector<quint32> &order)> then)
{
    d->then = std::move(then);
    const auto sort = [](State &state) {
        TSortKeys::TKeys &keys = state.keys->Keys();
        sortInParallel(keys.data(),
                       keys.size(),
                       sortThreadsFor(keys.size()),
                       [&state](const TSortKeys::Key &a, const TSortKeys::Key &b) {
                           return state.keys->Less(a, b);
                       });
        state.order = entriesOf(keys);
        // The values of a million items are some hundred megabytes: gone before what then
        // builds from the order, not at whatever time the job's owner frees it.
        state.keys.reset();
        if (state.then)
            state.then(state.order);
        state.done.store(true, std::memory_order_release);
    };
    try {
        fThread = std::thread([state = d, sort] {
            Platform::LowerCurrentThreadPriority();
            sort(*state);
        });
    } catch (const std::system_error &e) {
        qWarning("A sorting thread could not start: %s", e.what());
        sort(*d);
    }
}

bool TZelvoSortJob::Done() const
{
    return d->done.load(std::memory_order_acquire);
}

std::vector<quint32> TZelvoSortJob::TakeOrder()
{
    if (fThread.joinable())
        fThread.join();
    return std::move(d->order);
}

struct TZelvoSortBatch::State
{
    State(TZelvoFileSortType sortType, std::function<void()> whenDone)
        : keys(sortType, true, true, true)
        , done(std::move(whenDone))
    {}
    // The items and their values: the batch thread's alone until finished is set.
    std::vector<std::unique_ptr<TZelvoFile>> items;
    TSortKeys keys;
    std::mutex lock; // guards done, which the batch clears when it goes
    std::function<void()> done;
    std::atomic<bool> finished{false};
};

TZelvoSortBatch::TZelvoSortBatch(std::shared_ptr<State> state)
    : d(std::move(state))
{}

TZelvoSortBatch::~TZelvoSortBatch()
{
    {
        const std::lock_guard guard(d->lock);
        d->done = nullptr;
    }
    if (!fThread.joinable())
        return;
    // A batch still at work ends on its own and frees its items; nobody waits for it.
    if (d->finished.load(std::memory_order_acquire))
        fThread.join();
    else
        fThread.detach();
}

bool TZelvoSortBatch::Done() const
{
    return d->finished.load(std::memory_order_acquire);
}

void TZelvoSortBatch::Wait()
{
    if (fThread.joinable())
        fThread.join();
}

std::vector<std::unique_ptr<TZelvoFile>> TZelvoSortBatch::TakeItems()
{
    Wait();
    return std::move(d->items);
}

TZelvoFileSortType TZelvoSortBatch::SortType() const
{
    return d->keys.SortType();
}

std::unique_ptr<TZelvoSortBatch>
TZelvoFileCollection::PrepareBatch(std::vector<std::unique_ptr<TZelvoFile>> &items,
                                   TZelvoFileSortType sortType,
                                   std::function<void()> done) const
{
    if (hasOwnItemOrder())
        return nullptr;
    auto state = std::make_shared<TZelvoSortBatch::State>(sortType, std::move(done));
    state->items = std::move(items);
    const auto work = [](TZelvoSortBatch::State &batch) {
        std::vector<const TZelvoFile *> files;
        files.reserve(batch.items.size());
        for (const std::unique_ptr<TZelvoFile> &item : batch.items)
            files.push_back(item.get());
        TSortKeys &sortKeys = batch.keys;
        sortKeys.Append(files, nullptr, 0);
        TSortKeys::TKeys &keys = sortKeys.Keys();
        // The last batch of a listing is waited for: smaller batches use the threads too.
        const int threads = keys.size() >= kSortBatchThreadedItems
                                ? std::clamp(QThread::idealThreadCount(), 1, kSortMaxThreads)
                                : 1;
        sortInParallel(keys.data(),
                       keys.size(),
                       threads,
                       [&sortKeys](const TSortKeys::Key &a, const TSortKeys::Key &b) {
                           return sortKeys.Less(a, b);
                       });
        const std::lock_guard guard(batch.lock);
        batch.finished.store(true, std::memory_order_release);
        if (batch.done)
            batch.done();
    };
    std::unique_ptr<TZelvoSortBatch> batch(new TZelvoSortBatch(state));
    try {
        batch->fThread = std::thread([state, work] {
            Platform::LowerCurrentThreadPriority();
            work(*state);
        });
    } catch (const std::system_error &e) {
        qWarning("A sorting thread could not start: %s", e.what());
        work(*state);
    }
    return batch;
}

bool TZelvoFileCollection::CanAppendBatch(const TZelvoSortRun &run,
                                          const TZelvoSortBatch &batch) const
{
    const TSortKeys &keys = batch.d->keys;
    return batch.Done() && !hasOwnItemOrder() && keys.Natural() == NaturalSortOrder()
           && (!run.d || CanMergeInto(run, keys.SortType()));
}

void TZelvoFileCollection::AppendToRun(TZelvoSortRun &run,
                                       TZelvoSortBatch &batch,
                                       size_t from,
                                       const std::vector<bool> &added)
{
    if (!run.d)
        run.d = std::make_unique<TZelvoSortRun::Data>(batch.SortType());
    TZelvoSortRun::Data &target = run.d->appendTarget();
    TSortKeys &sortKeys = target.keys;
    TSortKeys::TKeys &keys = sortKeys.Keys();
    const size_t appended = keys.size();
    // The entries follow the run's, in the items' order, leaving out those that did not join.
    std::vector<quint32> entries(added.size());
    quint32 next = quint32(appended);
    for (size_t k = 0; k < added.size(); ++k)
        entries[k] = added[k] ? next++ : 0;
    const size_t to = from + added.size();
    sortKeys.Absorb(
        batch.d->keys,
        [&](const TSortKeys::Key &key) {
            return key.fEntry >= from && key.fEntry < to && added[key.fEntry - from];
        },
        [&](const TSortKeys::Key &key) { return entries[key.fEntry - from]; });
    // The batch's keys are sorted, and so is any share of them.
    if (keys.size() > appended)
        target.AddShare(appended);
}

std::unique_ptr<TZelvoSortJob> TZelvoFileCollection::PrepareSort(TZelvoFileSortType sortType) const
{
    if (hasOwnItemOrder())
        return nullptr;
    return std::unique_ptr<TZelvoSortJob>(
        new TZelvoSortJob(std::make_shared<TZelvoSortJob::State>(sortType)));
}

std::vector<quint32> TZelvoFileCollection::SortOrder(const std::vector<const TZelvoFile *> &items,
                                                     TZelvoFileSortType sortType,
                                                     const std::vector<QStringView> *paths,
                                                     TZelvoSortRun *keep)
{
    if (keep && paths && !hasOwnItemOrder()) {
        // A new run: every value read now and kept.
        keep->d = std::make_unique<TZelvoSortRun::Data>(sortType);
        TSortKeys &sortKeys = keep->d->keys;
        sortKeys.Append(items, paths, 0);
        TSortKeys::TKeys &keys = sortKeys.Keys();
        sortInParallel(keys.data(),
                       keys.size(),
                       sortThreadsFor(keys.size()),
                       [&sortKeys](const TSortKeys::Key &a, const TSortKeys::Key &b) {
                           return sortKeys.Less(a, b);
                       });
        std::vector<quint32> order = entriesOf(keys);
        for (size_t k = 0; k < keys.size(); ++k)
            keys[k].fEntry = quint32(k);
        keep->d->sorted = keys.size();
        return order;
    }
    if (keep)
        keep->d.reset();
    return MergeOrder(items, 0, sortType, paths);
}

bool TZelvoFileCollection::CanMergeInto(const TZelvoSortRun &run, TZelvoFileSortType sortType) const
{
    return run.d && run.d->keys.SortType() == sortType
           && run.d->keys.Natural() == NaturalSortOrder() && !hasOwnItemOrder();
}

void TZelvoFileCollection::AppendToRun(TZelvoSortRun &run,
                                       const std::vector<const TZelvoFile *> &items,
                                       const std::vector<QStringView> &paths)
{
    TZelvoSortRun::Data &target = run.d->appendTarget();
    TSortKeys &sortKeys = target.keys;
    TSortKeys::TKeys &keys = sortKeys.Keys();
    const size_t appended = keys.size();
    sortKeys.Append(items, &paths, quint32(appended));
    // The keys appended since the last merge are kept sorted among themselves, a share at a
    // time: the merge then only merges.
    const size_t count = keys.size();
    const auto less = [&sortKeys](const TSortKeys::Key &a, const TSortKeys::Key &b) {
        return sortKeys.Less(a, b);
    };
    sortInParallel(
        keys.data() + appended, count - appended, sortThreadsFor(count - appended), less);
    if (count > appended)
        target.AddShare(appended);
}

std::vector<quint32> TZelvoFileCollection::MergeOrder(TZelvoSortRun &run,
                                                      const std::vector<const TZelvoFile *> &items,
                                                      const std::vector<QStringView> &paths)
{
    if (!items.empty())
        AppendToRun(run, items, paths);
    return MergeRun(run);
}

std::vector<quint32> TZelvoFileCollection::MergeRun(TZelvoSortRun &run,
                                                    const std::atomic<bool> *stop)
{
    run.d->MergeShares(stop);
    if (stop && stop->load(std::memory_order_relaxed))
        return {};
    TSortKeys &sortKeys = run.d->keys;
    TSortKeys::TKeys &keys = sortKeys.Keys();
    const size_t sortedCount = run.d->sorted;
    const size_t count = keys.size();
    // In place, from the back, beside a copy of the appended keys only: a merged copy of every
    // key of a million rows (40 MB) lay beside them while a listing's last merge ran, and a sort
    // asked for meanwhile read its own values on top of both.
    const std::vector<TSortKeys::Key> appended(keys.begin() + sortedCount, keys.end());
    size_t fromRun = sortedCount;
    size_t fromAppended = appended.size();
    for (size_t to = count; fromAppended > 0;) {
        // Keys are never equal (their entries differ): the larger of the two goes last.
        if (fromRun > 0 && sortKeys.Less(appended[fromAppended - 1], keys[fromRun - 1]))
            keys[--to] = keys[--fromRun];
        else
            keys[--to] = appended[--fromAppended];
    }
    std::vector<quint32> order = entriesOf(keys);
    // The run goes on in the merged order.
    for (size_t k = 0; k < count; ++k)
        keys[k].fEntry = quint32(k);
    run.d->sorted = count;
    run.d->shares.clear();
    return order;
}

void TZelvoFileCollection::AppendRun(TZelvoSortRun &run, TZelvoSortRun &tail)
{
    if (!tail.d || tail.d->Count() == 0)
        return;
    // Moved at the next merge, on the thread that merges: a large tail takes a while.
    run.d->TakeTail();
    run.d->tail = std::move(tail.d);
}

std::vector<quint32> TZelvoFileCollection::MergeOrder(const std::vector<const TZelvoFile *> &items,
                                                      size_t sortedCount,
                                                      TZelvoFileSortType sortType,
                                                      const std::vector<QStringView> *paths)
{
    const size_t count = items.size();
    sortedCount = std::min(sortedCount, count);
    if (sortedCount == count) {
        std::vector<quint32> order(count);
        std::iota(order.begin(), order.end(), quint32(0));
        return order;
    }
    if (hasOwnItemOrder()) {
        std::vector<quint32> order(count);
        std::iota(order.begin(), order.end(), quint32(0));
        itemOrderStarting();
        const auto less = [&](quint32 a, quint32 b) {
            return CompareItems(items[a], items[b], sortType) < 0;
        };
        // Both stable: the sorted run keeps its ties before those of the rest.
        std::stable_sort(order.begin() + qsizetype(sortedCount), order.end(), less);
        std::inplace_merge(
            order.begin(), order.begin() + qsizetype(sortedCount), order.end(), less);
        return order;
    }
    // The same order as CompareItems, from values read once per item: the comparisons then stay
    // off the items, which lie all over the heap, and build no dates, texts or paths. Names,
    // paths and dates that only break ties are kept here, never in the items. Entries that compare
    // equal keep their order by their positions, so that the quicker unstable sort gives what a
    // stable one would, and a sorted run merged with the rest keeps its ties first.
    //
    // A large sort runs on several threads; they never touch the items, so every value is read
    // beforehand (here, on the calling thread).
    if (sortedCount == 0 && flatSortable(sortType)) {
        return flatSortOrder(
            count, [&items](size_t k) { return items[k]; }, sortType, paths);
    }
    const size_t rest = count - sortedCount;
    const int restThreads = sortThreadsFor(rest);
    const int mergeThreads = sortedCount > 0 ? sortThreadsFor(count) : 1;
    TSortKeys sortKeys(sortType, paths != nullptr, false, restThreads > 1 || mergeThreads > 1);
    sortKeys.Append(items, paths, 0);
    TSortKeys::TKeys &keys = sortKeys.Keys();
    const auto less = [&sortKeys](const TSortKeys::Key &a, const TSortKeys::Key &b) {
        return sortKeys.Less(a, b);
    };
    sortInParallel(keys.data() + sortedCount, rest, restThreads, less);
    if (sortedCount == 0)
        return entriesOf(keys);
    std::vector<TSortKeys::Key> merged(count);
    sortMerge(keys.data(),
              sortedCount,
              keys.data() + sortedCount,
              rest,
              merged.data(),
              mergeThreads,
              less);
    return entriesOf(merged);
}

int TZelvoFileCollection::FileCount() const
{
    return int(std::count_if(fFiles.begin(), fFiles.end(), [](const Entry &entry) {
        return entry.fItem->GetFileType() == ftFile;
    }));
}

int TZelvoFileCollection::FolderCount() const
{
    return int(std::count_if(fFiles.begin(), fFiles.end(), [](const Entry &entry) {
        const TZelvoFileType type = entry.fItem->GetFileType();
        return type == ftFolder || type == ftLink;
    }));
}

qint64 TZelvoFileCollection::TotalFileSize() const
{
    qint64 total = 0;
    for (const Entry &entry : fFiles)
        total += entry.fItem->GetSize();
    return total;
}

std::unique_ptr<TZelvoFileCollection> TZelvoFileCollection::CreateSameClass() const
{
    return std::make_unique<TZelvoFileCollection>();
}
