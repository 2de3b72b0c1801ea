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

#include <QScopeGuard>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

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

void TZelvoFileCollection::SortItems(TZelvoFileSortType sortType)
{
    DropIndex();
    std::vector<const TZelvoFile *> items;
    items.reserve(fFiles.size());
    for (const Entry &entry : fFiles)
        items.push_back(entry.fItem);
    const std::vector<quint32> order = SortOrder(items, sortType);
    std::vector<Entry> sorted;
    sorted.reserve(fFiles.size());
    for (const quint32 position : order)
        sorted.push_back(std::move(fFiles[position]));
    fFiles = std::move(sorted);
}

std::vector<quint32> TZelvoFileCollection::SortOrder(const std::vector<const TZelvoFile *> &items,
                                                     TZelvoFileSortType sortType,
                                                     const std::vector<QStringView> *paths)
{
    const size_t count = items.size();
    std::vector<quint32> order(count);
    if (hasOwnItemOrder()) {
        std::iota(order.begin(), order.end(), quint32(0));
        itemOrderStarting();
        std::stable_sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
            return CompareItems(items[a], items[b], sortType) < 0;
        });
        return order;
    }
    // The same order as CompareItems, from values read once per item: the comparisons then stay
    // off the items, which lie all over the heap, and build no dates, texts or paths. Names,
    // paths and dates that only break ties are kept here, never in the items. Entries that compare
    // equal keep their order by their positions, so that the quicker unstable sort gives what a
    // stable one would.
    //
    // Small and trivially copied, since the sort moves keys many times; the texts stay in their
    // own list.
    struct SortKey
    {
        const char16_t *fText; // the order's text: name, extension and name, type or path
        // The text its first ties compare: the name (attribute and type orders) or the path
        // (date orders); null for the other orders.
        const char16_t *fTie;
        qint64 fNumber; // size, or the attribute text packed into one number
        qint64 fDate;   // read here for the date and extension orders only
        qint32 fTextLength;
        qint32 fTieLength;
        quint32 fEntry;
        TZelvoFileType fType;
        bool fFolder;
    };
    const bool byName = sortType == stNameAsc || sortType == stNameDesc;
    const bool byExtension = sortType == stExtensionAsc || sortType == StExtensionDesc;
    const bool bySize = sortType == stSizeAsc || sortType == stSizeDesc;
    const bool byAttributes = sortType == stAttrAsc || sortType == stAttrDesc;
    const bool byType = sortType == stTypeAsc || sortType == stTypeDesc;
    const bool byPath = sortType == stPathAsc || sortType == stPathDesc;
    const bool descending = sortType == stNameDesc || sortType == StExtensionDesc
                            || sortType == stTimeDesc || sortType == stSizeDesc
                            || sortType == stAttrDesc || sortType == stTypeDesc
                            || sortType == stPathDesc;
    // The date orders compare dates first, the extension orders in their first ties; the other
    // orders read a date only where names tie.
    const bool byDate = sortType == stTimeAsc || sortType == stTimeDesc;
    const bool eagerDate = byDate || byExtension;

    // The values that break ties, kept by position: the text the first ties compare is read
    // with the key, the others on demand, each at most once.
    // Only the orders that end in the name order's ties read names or dates here.
    const bool nameTies = bySize || byAttributes || byType;
    std::vector<QString> tieNames(nameTies ? count : 0);
    std::vector<QString> tiePaths(byPath || paths || sortType == stNone ? 0 : count);
    std::vector<qint64> tieDates(eagerDate || byPath || sortType == stNone ? 0 : count);
    std::vector<quint8> tieRead(count, 0);
    enum : quint8 { NameRead = 1, PathRead = 2, DateRead = 4 };
    std::vector<QString> texts(byName || byExtension || byType || (byPath && !paths) ? count : 0);
    std::vector<SortKey> keys;
    keys.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const TZelvoFile *item = items[i];
        SortKey key{};
        key.fEntry = quint32(i);
        key.fType = item->GetFileType();
        if (eagerDate)
            key.fDate = collectionDateKey(item);
        if (byName) {
            texts[i] = item->GetSortName();
        } else if (byExtension) {
            key.fFolder = item->IsFolder();
            texts[i]
                = key.fFolder ? item->GetSortName() : item->GetExtension() + item->GetSortName();
        } else if (byType) {
            texts[i] = item->Description();
        } else if (byPath && !paths) {
            texts[i] = item->ZelvoPathUncached();
        } else if (bySize) {
            key.fNumber = item->SortSize();
        } else if (byAttributes) {
            // Four characters of 16 bits, the first one highest: the numbers compare as the
            // texts do, code unit by code unit (ASCII letters leave the sign bit clear).
            const QString attributes = AttributesText(item->GetAttributes());
            quint64 packed = 0;
            for (qsizetype c = 0; c < 4; ++c)
                packed = (packed << 16) | (c < attributes.size() ? attributes.at(c).unicode() : 0);
            key.fNumber = qint64(packed);
        }
        if (!texts.empty()) {
            key.fText = reinterpret_cast<const char16_t *>(texts[i].constData());
            key.fTextLength = qint32(texts[i].size());
        } else if (byPath) {
            key.fText = (*paths)[i].utf16();
            key.fTextLength = qint32((*paths)[i].size());
        }
        // The text the first ties read, while the item is at hand and in the key itself: read
        // later, in the sort's order, each would be a trip to a cold item.
        // Sizes seldom tie; attribute and type texts tie all the time.
        QStringView tie;
        if (byDate) {
            if (paths) {
                tie = (*paths)[i];
            } else {
                tiePaths[i] = item->ZelvoPathUncached();
                tieRead[i] |= PathRead;
                tie = tiePaths[i];
            }
        } else if (byAttributes || byType) {
            tieNames[i] = item->GetSortName();
            tieRead[i] |= NameRead;
            tie = tieNames[i];
        }
        key.fTie = tie.utf16();
        key.fTieLength = qint32(tie.size());
        keys.push_back(key);
    }

    const auto pathOf = [&](const SortKey &key) -> QStringView {
        if (byPath)
            return QStringView(key.fText, key.fTextLength);
        if (byDate)
            return QStringView(key.fTie, key.fTieLength);
        if (paths)
            return (*paths)[key.fEntry];
        if (!(tieRead[key.fEntry] & PathRead)) {
            tiePaths[key.fEntry] = items[key.fEntry]->ZelvoPathUncached();
            tieRead[key.fEntry] |= PathRead;
        }
        return tiePaths[key.fEntry];
    };
    // The name orders' texts are the names, as are those of folders in the extension orders
    // (the only ones that reach the name order there).
    const auto nameOf = [&](const SortKey &key) -> QStringView {
        if (byName || byExtension)
            return QStringView(key.fText, key.fTextLength);
        if (byAttributes || byType)
            return QStringView(key.fTie, key.fTieLength);
        if (!(tieRead[key.fEntry] & NameRead)) {
            tieNames[key.fEntry] = items[key.fEntry]->GetSortName();
            tieRead[key.fEntry] |= NameRead;
        }
        return tieNames[key.fEntry];
    };
    const auto dateOf = [&](const SortKey &key) -> qint64 {
        if (eagerDate)
            return key.fDate;
        if (!(tieRead[key.fEntry] & DateRead)) {
            tieDates[key.fEntry] = collectionDateKey(items[key.fEntry]);
            tieRead[key.fEntry] |= DateRead;
        }
        return tieDates[key.fEntry];
    };
    const bool natural = NaturalSortOrder();
    const auto text = [natural](QStringView a, QStringView b) {
        return natural ? NaturalCompare(a, b) : CompareTextLowered(a, b);
    };
    const auto numbers = [](qint64 a, qint64 b) {
        return a < b ? -1 : (a > b ? 1 : 0);
    };
    // stTimeAsc (newer first) and stTimeDesc (older first) with their ties: the paths, ascending.
    const auto timeOrder = [&](const SortKey &a, const SortKey &b, bool olderFirst) {
        const qint64 dateA = dateOf(a);
        const qint64 dateB = dateOf(b);
        const int r = olderFirst ? numbers(dateA, dateB) : numbers(dateB, dateA);
        return r != 0 ? r : CompareTextLowered(pathOf(a), pathOf(b));
    };
    // stNameAsc or stNameDesc with their ties: stTimeAsc, then the path order, which can only
    // repeat the path comparison of stTimeAsc.
    const auto nameOrder = [&](const SortKey &a, const SortKey &b, bool nameDescending) {
        const int r = nameDescending ? text(nameOf(b), nameOf(a)) : text(nameOf(a), nameOf(b));
        return r != 0 ? r : timeOrder(a, b, false);
    };
    const auto compare = [&](const SortKey &a, const SortKey &b) {
        if (a.fType != b.fType)
            return a.fType < b.fType ? -1 : 1;
        const SortKey &first = descending ? b : a;
        const SortKey &second = descending ? a : b;
        const QStringView firstText(first.fText, first.fTextLength);
        const QStringView secondText(second.fText, second.fTextLength);
        int r = 0;
        switch (sortType) {
        case stNameAsc:
        case stNameDesc:
            return nameOrder(a, b, descending);
        case stExtensionAsc:
        case StExtensionDesc:
            // The folder test looks at the first item, as CompareItems does.
            if (a.fFolder)
                return nameOrder(a, b, descending);
            r = text(firstText, secondText);
            return r != 0 ? r : timeOrder(a, b, descending);
        case stTimeAsc:
        case stTimeDesc:
            return timeOrder(a, b, descending);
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
            r = CompareTextLowered(firstText, secondText);
            return r != 0 ? r : nameOrder(a, b, false);
        case stPathAsc:
        case stPathDesc:
            return CompareTextLowered(firstText, secondText);
        case stNone:
            break;
        }
        return 0;
    };
    std::sort(keys.begin(), keys.end(), [&](const SortKey &a, const SortKey &b) {
        const int r = compare(a, b);
        return r != 0 ? r < 0 : a.fEntry < b.fEntry;
    });
    for (size_t k = 0; k < count; ++k)
        order[k] = keys[k].fEntry;
    return order;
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
