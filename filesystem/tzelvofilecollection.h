#pragma once

#include "filesystem/zelvofiletypes.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class TTreeFilerNode;
class TZelvoFile;
class TZelvoFileCollection;
class TZelvoFilter;
class TZelvoFolder;

// Called by Expand for every item taken from a sub-folder: the collection, the item, the
// estimated progress in per mille, and a flag the callee sets to end the expansion.
using TZelvoExpandProgressEvent = std::function<void(
    TZelvoFileCollection *sender, TZelvoFile *zelvoFile, int estimatedProgress, bool &aborted)>;

// Frees what doomed holds on a thread of its own, when nothing else holds it any more: the items
// of a large folder or the sort values of a large list take a while to free.
void FreeOffTheMainThread(std::shared_ptr<void> doomed);

// The sort values of items sorted before, kept so that items added after them are merged in
// without reading theirs again (a list that grows in batches). Owns copies of what it compares:
// it outlives the items' texts. Not locked: one thread at a time.
class TZelvoSortRun
{
public:
    TZelvoSortRun();
    ~TZelvoSortRun();
    TZelvoSortRun(const TZelvoSortRun &) = delete;
    TZelvoSortRun &operator=(const TZelvoSortRun &) = delete;

    // How many sorted items it holds (0 when empty).
    size_t Count() const;
    // How many of them were appended since the last merge.
    size_t AppendedCount() const;
    // Merges the shares appended since the last merge among themselves, so that the merge that
    // follows only merges them with the items before; false when there was one share or none.
    bool MergeAppended();
    // An empty run of the same order, for items that are to follow this one's
    // (TZelvoFileCollection::AppendRun); null when this one is empty.
    std::unique_ptr<TZelvoSortRun> EmptyLike() const;

private:
    friend class TZelvoFileCollection;
    struct Data;
    std::unique_ptr<Data> d;
};

// A sort of many items that does not hold up the thread that wants it: the values are read on
// that thread (in as many steps as it likes), then sorted on a thread of its own that never
// touches the items. Made by TZelvoFileCollection::PrepareSort. Not locked: one thread at a time
// calls it.
class TZelvoSortJob
{
public:
    ~TZelvoSortJob();
    TZelvoSortJob(const TZelvoSortJob &) = delete;
    TZelvoSortJob &operator=(const TZelvoSortJob &) = delete;

    // Room for the values of count items in all.
    void Reserve(size_t count);
    // Reads the values of the next items (paths: their unified paths, copied).
    void Read(const std::vector<const TZelvoFile *> &items, const std::vector<QStringView> &paths);
    // As Read, for items that stand from position firstEntry on among all the job reads (a
    // caller may read some items apart, later or on another thread; only one thread at a time).
    void ReadAt(const std::vector<const TZelvoFile *> &items,
                const std::vector<QStringView> &paths,
                quint32 firstEntry);
    // How many items were read; 0 once the sort has let their values go (before then runs).
    size_t Count() const;
    TZelvoFileSortType SortType() const;
    // Sorts what was read, on a thread of its own (here when no thread can start); then, there
    // too, hands the order to then (a caller that puts its own large list in that order need not
    // do it on its thread), before Done.
    void Start(std::function<void(const std::vector<quint32> &order)> then = {});
    // Whether the order is ready.
    bool Done() const;
    // The order (as SortOrder answers it for the items read, in the order read); once Done.
    std::vector<quint32> TakeOrder();

private:
    friend class TZelvoFileCollection;
    struct State;
    explicit TZelvoSortJob(std::shared_ptr<State> state);
    // Shared with the sorting thread, which may outlive the job (then it frees the state).
    std::shared_ptr<State> d;
    std::thread fThread;
};

// The sort values of a batch of items, read and sorted among themselves on a thread of its own
// while the items wait, for a sorted run to take in (TZelvoFileCollection::AppendToRun): the
// thread that shows the items then only merges. The batch holds the items meanwhile and gives
// them back once Done; a batch dropped before that is freed with its items by its thread. Made
// by TZelvoFileCollection::PrepareBatch. Not locked: one thread at a time calls it.
class TZelvoSortBatch
{
public:
    ~TZelvoSortBatch();
    TZelvoSortBatch(const TZelvoSortBatch &) = delete;
    TZelvoSortBatch &operator=(const TZelvoSortBatch &) = delete;

    // Whether the values are read and sorted; the items may then be taken.
    bool Done() const;
    // Until Done.
    void Wait();
    // Once Done: the items, in the order given (their unified paths worked out and cached).
    std::vector<std::unique_ptr<TZelvoFile>> TakeItems();
    TZelvoFileSortType SortType() const;

private:
    friend class TZelvoFileCollection;
    struct State;
    explicit TZelvoSortBatch(std::shared_ptr<State> state);
    // Shared with the batch's thread, which may outlive the batch (then it frees the state).
    std::shared_ptr<State> d;
    std::thread fThread;
};

// An owned list of file items, each with a relative folder (empty for items directly in the
// collection; "sub/deep" for an item of an expanded tree). Lookups by unified path go through a
// hash index built on the first lookup and kept up to date on insertion; anything that moves
// positions drops it. Compares two items for every sort order of the file lists, expands folders
// recursively through a filter and stores itself in a settings node.
//
// Ownership: the collection owns its items from AddFile/InsertItem until ExtractFile, a Clear,
// DeleteFile or RemoveFile without freeing, or its destruction. An item belongs to at most one
// collection. Not locked: one thread at a time.
class TZelvoFileCollection
{
public:
    TZelvoFileCollection();
    virtual ~TZelvoFileCollection();

    TZelvoFileCollection(const TZelvoFileCollection &) = delete;
    TZelvoFileCollection &operator=(const TZelvoFileCollection &) = delete;

    // Appends an entry and takes the item; null when anything failed (the item then stays with
    // the caller).
    virtual TZelvoFile *InsertItem(TZelvoFile *zelvoFile, const QString &relativeFolder);
    // Clears (freeing); unless empty, appends a clone of every item of source with an empty
    // relative folder.
    virtual void Assign(const TZelvoFileCollection &source, bool empty);
    // Raises EZelvoFileException "Not implemented in FileCollection, use Folder": only folders
    // know the folder that relative folders are counted from.
    virtual TZelvoFile *AddFile(TZelvoFile *zelvoFile, bool autoRelativeFolder);
    // The position of the item's unified path, -1 when absent (builds the index when missing).
    virtual int IndexOf(const TZelvoFile *item) const;
    // Appends the items stored under the "Files[i]" children of filer. With useCached each item
    // stays stored data until first use.
    virtual void ReadFromFiler(TTreeFilerNode &filer, bool useCached);
    virtual void WriteToFiler(TTreeFilerNode &filer) const;
    // Negative when file1 comes first in the sort order: the kind first (".." before folders
    // before links before files), then the order's rule and its tie-breaks.
    virtual int CompareItems(const TZelvoFile *file1,
                             const TZelvoFile *file2,
                             TZelvoFileSortType sortType) const;

    // InsertItem; an exception answers null.
    TZelvoFile *AddFile(TZelvoFile *zelvoFile);
    TZelvoFile *AddFile(TZelvoFile *zelvoFile, const QString &relativeFolder);
    TZelvoFile *AddFile(TZelvoFile *zelvoFile, const char *) = delete; // not the bool form
    // Appends the items of source themselves with empty relative folders; the caller then
    // empties source without freeing them.
    void Append(const TZelvoFileCollection &source);
    // A new collection of the same class (see CreateSameClass) holding clones of the items
    // unless empty.
    std::unique_ptr<TZelvoFileCollection> Clone(bool empty) const;
    // Drops the index and removes every entry from the last to the first.
    void Clear(bool freeFiles = true);
    void DeleteFile(int index, bool freeFile);
    // DeleteFile at the position holding this very object, when there is one.
    void RemoveFile(TZelvoFile *zelvoFile, bool freeFile);
    // Removes the entry without freeing its item; the caller owns the item.
    TZelvoFile *ExtractFile(int index);
    // Frees the item at index and puts zelvoFile (taken over) in its place.
    void ReplaceFile(int index, TZelvoFile *zelvoFile);
    // Deletes and frees every folder.
    void RemoveFolders();
    // Deletes the entries whose position and item test accepts, in one pass that keeps the order
    // of the rest (erasing one entry at a time would move the tail each time); frees their items
    // when freeFiles. Answers how many went.
    int DeleteFilesIf(const std::function<bool(int index, const TZelvoFile *item)> &test,
                      bool freeFiles);
    // Empties the collection at once and hands every item over, in order; the relative folders go.
    std::vector<std::unique_ptr<TZelvoFile>> TakeFiles();

    TZelvoFile *GetFiles(int index) const { return fFiles[size_t(index)].fItem; }
    QString GetRelativeFolder(int index) const { return fFiles[size_t(index)].fRelativeFolder; }
    // The relative folder, a "/" when it is not empty, and the item's file name.
    QString GetRelativePath(int index) const;
    // IndexOf, else the first item that item finds equal by EqualItemAbsolute; -1 otherwise.
    int FindFileIndex(const TZelvoFile *item) const;
    int FindFileIndexByZelvoPath(const QString &zelvoPath) const;
    // Linear search, ignoring case.
    int FindFileIndexByVirtualPath(const QString &virtualPath) const;
    TZelvoFile *FindFileByVirtualPath(const QString &virtualPath) const;
    // Builds the index when there is none.
    void Reindex() const;
    bool HasIndex() const { return fIndex != nullptr; }

    // Expands the folders among the items (see the general form) without summing sizes.
    bool Expand(bool includeSubFolders,
                const TZelvoFilter *filter,
                const TZelvoExpandProgressEvent &progress);
    bool Expand(qint64 &totalSize,
                bool includeSubFolders,
                const TZelvoFilter *filter,
                const TZelvoExpandProgressEvent &progress);
    // Walks the items breadth first: items the filter refuses and ".." are deleted; files are
    // counted (their sizes summed unless totalSize is -1); with includeSubFolders each folder is
    // listed and its items that the filter accepts are appended with their relative folder (and
    // visited in turn). Folder items stay. Ends early when *abort becomes true (the answer stays
    // true) or when progress sets its flag (the answer is false).
    bool Expand(qint64 &totalSize,
                int &totalFiles,
                int &totalFolders,
                bool includeSubFolders,
                const TZelvoFilter *filter,
                const std::atomic<bool> *abort,
                const TZelvoExpandProgressEvent &progress);

    // Puts the entries in the order of sortType by CompareItems (stable); drops the index. Unless
    // the class has its own item order, each item's kind, texts, date and size are read once
    // instead of at every comparison.
    void SortItems(TZelvoFileSortType sortType);
    // The order a stable sort of items by this collection's CompareItems gives for sortType, as
    // positions into items (the items need not belong to the collection): result[k] is the item
    // that comes k-th. Reads the values once per item as SortItems does, and asks CompareItems
    // about every pair when the class has its own item order. paths, when given, holds each
    // item's unified path (a caller that keeps them saves reading them from the items); it must
    // outlive the call. A large sort runs on a few threads of its own (values read beforehand on
    // the calling thread; the threads never touch the items). With keep (and paths), keep holds
    // the values of the sorted items afterwards, for MergeOrder(run, ...); otherwise it is
    // emptied.
    std::vector<quint32> SortOrder(const std::vector<const TZelvoFile *> &items,
                                   TZelvoFileSortType sortType,
                                   const std::vector<QStringView> *paths = nullptr,
                                   TZelvoSortRun *keep = nullptr);
    // A sort of items by sortType to be read and run step by step (see TZelvoSortJob); null for a
    // class with its own item order, whose comparison needs the items themselves.
    std::unique_ptr<TZelvoSortJob> PrepareSort(TZelvoFileSortType sortType) const;
    // Whether run holds sorted items of sortType (under the natural order setting of now) that
    // MergeOrder can merge more items with.
    bool CanMergeInto(const TZelvoSortRun &run, TZelvoFileSortType sortType) const;
    // Reads and sorts the values of items by sortType on a thread of its own (see
    // TZelvoSortBatch), which calls done once they are (on that thread; never after the batch is
    // gone). Null, the items left with the caller, for a class with its own item order. The
    // items' value getters must not touch anything shared unlocked (disk files).
    std::unique_ptr<TZelvoSortBatch> PrepareBatch(std::vector<std::unique_ptr<TZelvoFile>> &items,
                                                  TZelvoFileSortType sortType,
                                                  std::function<void()> done) const;
    // Whether run (empty or not) can take in the values of batch, which is Done.
    bool CanAppendBatch(const TZelvoSortRun &run, const TZelvoSortBatch &batch) const;
    // Takes in the values of the batch's items from position from on, added[k] telling whether
    // item from + k joined the items after the run's (in that order; the others are left out).
    // Each value is taken once: later calls start after these. CanAppendBatch must hold.
    void AppendToRun(TZelvoSortRun &run,
                     TZelvoSortBatch &batch,
                     size_t from,
                     const std::vector<bool> &added);
    // Reads the values of items that follow the run's (unsorted yet, for the next MergeOrder).
    // CanMergeInto must hold.
    void AppendToRun(TZelvoSortRun &run,
                     const std::vector<const TZelvoFile *> &items,
                     const std::vector<QStringView> &paths);
    // The order of the run's items followed by items (positions: the run's sorted ones first, in
    // their order, then those appended, then items), as SortOrder of them all would give, reading
    // only the values of items; the run then holds them all, in that order. CanMergeInto must
    // hold.
    std::vector<quint32> MergeOrder(TZelvoSortRun &run,
                                    const std::vector<const TZelvoFile *> &items,
                                    const std::vector<QStringView> &paths);
    // The same for a run whose values are all read: it touches nothing but the run, so any
    // thread may run it while the run is its own. stop, when given, is looked at between the
    // merge's passes: once set, the merge ends there with no order, and the run, left half
    // merged, is of no further use.
    static std::vector<quint32> MergeRun(TZelvoSortRun &run,
                                         const std::atomic<bool> *stop = nullptr);
    // Takes in the values of tail (made by run.EmptyLike()), whose items follow the run's, as if
    // they had been appended to run; tail is left empty. The values move at the next merge.
    static void AppendRun(TZelvoSortRun &run, TZelvoSortRun &tail);
    // SortOrder for items whose first sortedCount are in that order already (as SortOrder left
    // them): only the rest is sorted, then merged with them in one linear pass. The answer is
    // exactly SortOrder's for the same items: ties of the sorted run stay before the rest's.
    std::vector<quint32> MergeOrder(const std::vector<const TZelvoFile *> &items,
                                    size_t sortedCount,
                                    TZelvoFileSortType sortType,
                                    const std::vector<QStringView> *paths = nullptr);

    int Count() const { return int(fFiles.size()); }
    // Items whose FileType is ftFile.
    int FileCount() const;
    // Items whose FileType is ftFolder or ftLink.
    int FolderCount() const;
    // The sizes of all items, folders included.
    qint64 TotalFileSize() const;

protected:
    // The virtual constructor behind Clone: a new, empty collection of the same class.
    virtual std::unique_ptr<TZelvoFileCollection> CreateSameClass() const;
    // Drops the index (positions are about to move).
    void DropIndex() const { fIndex.reset(); }
    // Gives back the room the list of entries keeps for growing (once a listing is complete).
    void shrinkItems() { fFiles.shrink_to_fit(); }
    // A class that overrides CompareItems (for its own rule or only for its ties) answers true,
    // so that SortOrder asks CompareItems about every pair; otherwise SortOrder orders by values
    // read once per item, exactly as this class's CompareItems would.
    virtual bool hasOwnItemOrder() const { return false; }
    // Called before SortOrder asks CompareItems about its pairs.
    virtual void itemOrderStarting() {}

private:
    struct Entry
    {
        QString fRelativeFolder;
        TZelvoFile *fItem;
    };

    // Lists the folder of the entry at position and appends its items that the filter accepts
    // (refusedBefore: entries before position that the walk will delete).
    void takeOverFolder(size_t position,
                        size_t refusedBefore,
                        TZelvoFolder &folder,
                        const TZelvoFilter *filter,
                        const std::atomic<bool> *abort,
                        const TZelvoExpandProgressEvent &progress,
                        bool &progressAborted);

    std::vector<Entry> fFiles;
    mutable std::unique_ptr<QHash<QString, int>> fIndex; // unified path -> position
};
