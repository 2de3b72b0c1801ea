#pragma once

#include "filesystem/tzelvofilecollection.h"
#include "filesystem/tzelvoset.h"
#include "filesystem/zelvofiletypes.h"
#include "panel/teasyitems.h"
#include "panel/teasyquicksearch.h"
#include "panel/tzelvolistwatch.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class TEasyItem;
class TZelvoFile;
class TZelvoFilter;
class TZelvoFolder;
class TZelvoListItem;
class TZelvoListLoader;
class TZelvoListSorter;

// A unified path with its hash worked out once: the path index of a list then grows without
// reading every path again (a million of them would stall the list for a good part of a second).
struct TZelvoPathKey
{
    TZelvoPathKey() = default;
    explicit TZelvoPathKey(const QString &value)
        : path(value)
        , hash(qHash(value))
    {}
    bool operator==(const TZelvoPathKey &other) const
    {
        return hash == other.hash && path == other.path;
    }
    QString path;
    size_t hash = 0;
};
inline size_t qHash(const TZelvoPathKey &key, size_t seed = 0) noexcept
{
    return key.hash ^ seed;
}

// The items of a list by unified path (Item::ZelvoPath()), each entry only the item and its
// path's hash (the path is the item's own): a million entries then cost some sixteen megabytes,
// not fifty. The entries lie in many small open tables chosen by the hash, so that a table that
// grows moves only its own entries and a list of millions never moves them all in one step. An
// item leaves the index before it is freed: the look-ups read the paths of the items they meet.
template<class Item>
class TZelvoPathIndexOf
{
public:
    Item *value(const TZelvoPathKey &key) const
    {
        const Table &table = fShards[shardNumber(key.hash)];
        return table.empty() ? nullptr : table[find(table, key)].item;
    }
    // Adds item under key, which must not be taken yet.
    void insert(const TZelvoPathKey &key, Item *item);
    void remove(const TZelvoPathKey &key) { removeIf(key, nullptr); }
    // Removes the entry of key only when it names item (any item when null); whether it did.
    bool removeIf(const TZelvoPathKey &key, const Item *item);
    qsizetype size() const { return fCount; }
    // Empties the index; what it held is given to the caller to free (wherever it likes).
    std::shared_ptr<void> take();

private:
    struct Entry
    {
        size_t hash;
        Item *item; // null: a free place
    };
    // Grows at three quarters full; a power of two long, or empty.
    using Table = std::vector<Entry>;

    static constexpr int kShardBits = 8;
    static size_t shardNumber(size_t hash)
    {
        // The high bits: the tables place their entries by the low ones.
        return (hash >> (sizeof(size_t) * 8 - kShardBits)) & ((size_t(1) << kShardBits) - 1);
    }
    // The place of key's entry in table, or of the free place that ends its probe.
    static size_t find(const Table &table, const TZelvoPathKey &key)
    {
        const size_t mask = table.size() - 1;
        for (size_t place = key.hash & mask;; place = (place + 1) & mask) {
            const Entry &entry = table[place];
            if (!entry.item || (entry.hash == key.hash && entry.item->ZelvoPath() == key.path))
                return place;
        }
    }
    static void grow(Table &table);

    std::array<Table, size_t(1) << kShardBits> fShards;
    std::array<quint32, size_t(1) << kShardBits> fShardCounts{};
    qsizetype fCount = 0;
};

using TZelvoPathIndex = TZelvoPathIndexOf<TZelvoListItem>;

// What a file list is busy with: a listing or merge on the main thread, a background listing.
enum TZelvoListViewBusyFlag : quint8 { lvbUpdate, lvbUpdateThreaded };
using TZelvoListViewBusy = TZelvoSet<TZelvoListViewBusyFlag>;

// Where a listing's items stand on their way into the list. Named transitions only:
//   Idle -> Pending   HoldForItems: a report's items wait to join in steps; the sort is held
//   Pending -> Idle   ReleaseHold: every waiting item is in (or the list dropped them)
//   Idle -> Merging   BeginMerge: the rows that came are merged with the run sorted before
//   Merging -> Idle   EndMerge
enum class TZelvoListingState : quint8 { Idle, Pending, Merging };

// What a file list's model tells the view that shows it. The view repaints and lays out on these
// reports, so that whoever changes the model's data need not poke the view as well.
class IZelvoListModelObserver
{
public:
    virtual ~IZelvoListModelObserver() = default;
    // Whether the list lets items be selected now (the model deselects either way).
    virtual bool ModelSelectionEnabled() const = 0;
    // The selection of changed items changed, first among them.
    virtual void ModelSelectionChanged(TEasyItem *first, int changed) = 0;
    // The quick search's text, marks or filter changed; shownChanged: items were hidden or shown.
    virtual void ModelSearchChanged(bool shownChanged) = 0;
    // The items' texts are to be made anew (the settings they follow changed).
    virtual void ModelTextsChanged() = 0;
    // Hidden files are shown or left out now: the shown folder is to be listed anew.
    virtual void ModelFilterChanged() = 0;
    // The items are to be sorted anew (the settings their order follows changed).
    virtual void ModelOrderChanged() = 0;

    // ---- A background listing, as the model's loader takes it (TZelvoListLoader).
    // The folder being listed to replace the shown one could not be opened: the view ends its
    // listing (the shown folder and its items stay).
    virtual void ModelFolderFailed(TZelvoFolder & /*folder*/) {}
    // It opened: the view shows it, empty; false when the list went elsewhere meanwhile.
    virtual bool ModelFolderOpened(TZelvoFolder & /*folder*/) { return true; }
    // Whether the items are grouped (a grouped list's batches are not sorted apart).
    virtual bool ModelGroupsItems() const { return false; }
    // A step holds the layout from its begin to its end; the sort is held while items wait.
    virtual void ModelStepBegins() {}
    virtual void ModelStepEnds() {}
    virtual void ModelSortHeld(bool /*held*/) {}
    // A waiting file joins the list at its end: its item, or null (the file freed) when its
    // path is shown already.
    virtual TZelvoListItem *ModelJoinItem(std::unique_ptr<TZelvoFile> /*file*/) { return nullptr; }
    // Every waiting item is in (or a refresh added or removed items): they are sorted into their
    // places among those before.
    virtual void ModelSortJoined() {}
    // How many rows at the front merge off the main thread now, and whether a list of rows rows
    // would merge there whole.
    virtual size_t ModelRowsMergingApart() const { return 0; }
    virtual bool ModelMergesApart(size_t /*rows*/) const { return false; }
    // The items of the reports with flags joined and were sorted in. The path of the item to
    // focus (the one asked for once it came, or the first of a listing that asked for none), and
    // of the listing's ".." for while the one asked for has not come; empty for none. False when
    // the list left folder meanwhile.
    virtual bool ModelItemsJoined(TZelvoFolder & /*folder*/,
                                  TItemAvailableFlags /*flags*/,
                                  const QString & /*focusPath*/,
                                  const QString & /*upPath*/)
    {
        return true;
    }
    // The listing ended early: the user learns why the rest is missing.
    virtual void ModelListingFailed(TZelvoFolder & /*folder*/) {}
    // The background listing ends (while still busy), and ended.
    virtual void ModelListingEnds() {}
    virtual void ModelListingEnded() {}
    // A change came while the shown folder was listed: its items are refreshed now.
    virtual void ModelRefreshWanted() {}

    // ---- A refresh of the shown folder's items in place, as the model's loader merges it.
    // The items pick marks leave the list in one pass (the index no longer holds them); how many
    // went.
    virtual int ModelRemoveItemsIf(const std::function<bool(const TEasyItem &)> & /*pick*/)
    {
        return 0;
    }
    // An item's file was replaced and its look changed (dimmed or no longer).
    virtual void ModelItemChanged(TZelvoListItem & /*item*/) {}
    // The background refresh's first item came, and the refresh ended.
    virtual void ModelRefreshStarted() {}
    virtual void ModelRefreshEnded() {}
    // The sorter's: the items are to be sorted now, by the view's sort (which asks the sorter).
    virtual void ModelSortNow() = 0;
    // The sorter's: an order worked out off the main thread is ready. The view runs apply, which
    // sorts the items by it through ModelSortNow, within one update, then lays the items out
    // once, keeping the focus and the scroll place, and repaints.
    virtual void ModelOrderReady(const std::function<void()> &apply) = 0;
};

// The part of a file list that holds no widget: its items and groups, the index of the items by
// path, the sort values of its rows in their order (the sorted run a growing listing merges
// with), the listing's state, and the queue of listed items that wait to join the list in steps,
// with the batches that still sort on their threads (its loader lists folders in the background
// and steps their items in), the items' selection and the quick search.
// The view shows the items, keeps their focus, paints them and takes input; it hears of the
// model's changes as its observer. Main thread only (a sorting batch's own thread
// touches only its batch).
class TZelvoListModel
{
public:
    // A report's batch whose items' values are read and sorted on a thread of its own while the
    // items wait (they keep their listed order).
    struct TSortingBatch
    {
        std::unique_ptr<TZelvoSortBatch> sort;
        std::vector<std::unique_ptr<TZelvoFile>> files;
        TItemAvailableFlags flags; // of its report, joining the waiting flags with its files
    };
    // The waiting items from begin to end had their values sorted by sort: the values join the
    // sorted run as the items join the list.
    struct TReadyBatch
    {
        size_t begin;
        size_t end;
        std::unique_ptr<TZelvoSortBatch> sort;
    };

    TZelvoListModel();
    ~TZelvoListModel();
    TZelvoListModel(const TZelvoListModel &) = delete;
    TZelvoListModel &operator=(const TZelvoListModel &) = delete;

    // The list's items and groups in display order.
    TEasyItemCollection &Items() { return fItems; }
    const TEasyItemCollection &Items() const { return fItems; }
    TZelvoPathIndex &Index() { return fIndex; }
    const TZelvoPathIndex &Index() const { return fIndex; }
    // The sort values of the rows at the front of the list, in their order; null while unknown.
    // Anything that changes the rows otherwise than a listing's merge forgets it.
    std::unique_ptr<TZelvoSortRun> &SortRun() { return fSortRun; }
    // Works out new orders of the items off the main thread.
    TZelvoListSorter &Sorter() { return *fSorter; }
    const TZelvoListSorter &Sorter() const { return *fSorter; }

    // ---- The shown folder and its files, for whoever asks (tools, commands, viewers).
    // The folder the list shows; null before one. The view lists it and releases it, never
    // deletes it; the slot is the view's to set.
    TZelvoFolder *Folder() const { return fFolder; }
    TZelvoFolder *&FolderSlot() { return fFolder; }
    // The shown folder's own file; null without one.
    TZelvoFile *FolderItem() const;
    // The folder being listed in the background to replace the shown one, and the copy of the
    // shown one listed in the background to refresh the items; null while none is. The view
    // lists them and aborts and releases them, never deletes them; the slots are its to set.
    TZelvoFolder *NewFolder() const { return fNewFolder; }
    TZelvoFolder *&NewFolderSlot() { return fNewFolder; }
    bool Refreshing() const { return fRefreshFolder != nullptr; }
    TZelvoFolder *&RefreshFolderSlot() { return fRefreshFolder; }
    // The item a background listing focuses once it came, and the one the deferred listing (of
    // a list not activated yet) focuses: copies, null for none.
    std::unique_ptr<TZelvoFile> &ListingFocusSlot() { return fListingFocus; }
    std::unique_ptr<TZelvoFile> &DeferredFocusSlot() { return fDeferredFocus; }
    // How often the folder was read (opened or listed anew); the view counts.
    int ListingCount() const { return fListingCount; }
    int &ListingCountSlot() { return fListingCount; }
    // The order the items are to be in, and the one they are in by the last sort of them all
    // (stNone while that is not known: a new order of many items then sorts off the main thread
    // only once). The view sorts; it tells the model when the items are in order or not known
    // to be.
    TZelvoFileSortType SortType() const { return fSortType; }
    const TZelvoFileSortType &SortTypeSlot() const { return fSortType; }
    void SetSortType(TZelvoFileSortType value) { fSortType = value; }
    bool InSortOrder() const { return fShownSortType == fSortType; }
    void SortedInOrder() { fShownSortType = fSortType; }
    void ForgetShownOrder() { fShownSortType = stNone; }
    // What vouches for the shown folder and decides whether an activation lists it again.
    TZelvoListWatch &Watch() { return fWatch; }
    int ItemCount() const { return fItems.Count(); }
    // The item at index in display order; null out of range.
    TEasyItem *Item(int index) const { return fItems.Item(index); }
    // The file of the item at index, its ghosted mark brought up to date; null out of range.
    TZelvoFile *GetFiles(int index) const;
    // Whether file is drawn dimmed: hidden or gone (a file that cannot tell its attributes is
    // not hidden).
    static bool Ghosted(const TZelvoFile &file);
    // Drops the texts every item keeps, to be made anew as they are drawn.
    void ResetTexts();
    // The settings the items' order follows changed: the items are sorted anew.
    void Resort();
    // A new empty copy of the shown folder holding clones of its files and folders (no "..", no
    // links) in display order from the item at start on, then the items before it; null without
    // a shown folder. The caller releases it.
    TZelvoFolder *GetFolderFiles(int start) const;
    // The same with clones of the selected files in display order, or without a selection of
    // focused's file (none for null).
    TZelvoFolder *GetSelectionFolder(const TEasyItem *focused) const;

    // ---- Which files show.
    // How the folders are listed: eoVisibleOnly leaves hidden files out.
    TZelvoEnumerationOption &EnumerationOptions() { return fEnumerationOptions; }
    bool HiddenFilesShown() const { return !fEnumerationOptions.contains(eoVisibleOnly); }
    // Shows or leaves out hidden files from the next listing on; a change is reported. False
    // when they were shown or left out already.
    bool SetHiddenFilesShown(bool shown);
    void ToggleHiddenFiles() { SetHiddenFilesShown(!HiddenFilesShown()); }
    // Whether a file reported outside a listing stays out: a hidden one the listing would have
    // left out.
    bool LeavesOut(const TZelvoFile &file) const;
    // While a quick search text is kept, only the items it marks show (and a leading "..").
    bool ShowMatchingOnly() const { return fShowMatchingOnly; }
    void SetShowMatchingOnly(bool value);

    // ---- The view that shows the model, told of its changes; null for none.
    void SetObserver(IZelvoListModelObserver *observer) { fObserver = observer; }
    IZelvoListModelObserver *Observer() const { return fObserver; }

    // ---- The selection. Items that may not be selected (a "..", disabled ones) stay out; each
    // change that did something is reported once, however many items it touched.
    int SelectedCount() const { return fItems.SelectedCount(); }
    // False when refused (the item may not be selected, or is none of the model's).
    bool SetSelected(TEasyItem *item, bool selected);
    // Selects, deselects or toggles every item (hidden ones too) that matches (all of them
    // without a test) in one pass; how many matched.
    int ChangeSelection(TEasySelectChange change,
                        const std::function<bool(const TEasyItem *)> &matches = {});
    // The same by the items' files (an item without a file never matches).
    int ChangeFileSelection(TEasySelectChange change,
                            const std::function<bool(const TZelvoFile &)> &matches);
    // Deselects (0), selects (1) or toggles (2) the files filter matches; how many matched (0 for
    // another state).
    int SelectFiles(const TZelvoFilter &filter, quint8 selectState);
    void ClearSelection();
    // Selects the shown items.
    void SelectAll();

    // ---- The quick search: its text (in EasySearchFold's form) and mode, the items' marks.
    TEasyQuickSearch &Search() { return fSearch; }
    const QString &QuickSearchText() const { return fSearch.Text(); }
    TEasyItemMatch QuickSearchTextMode() const { return fSearch.Mode(); }
    void SetQuickSearchTextMode(TEasyItemMatch value) { fSearch.SetMode(value); }
    // Whether some name begins with (qmFirst) or holds (qmFree) text; changes nothing.
    bool QuickSearchCheck(const QString &text, TEasyItemMatch mode) const
    {
        return fSearch.Check(text, mode);
    }
    bool IsMatching(const TEasyItem *item) const { return fSearch.IsMatching(item); }
    // Marks the items whose names hold text in mode; with showMatchingOnly only they show (and a
    // leading ".."). False, the text kept as it was, when none matches; true for an empty text,
    // which ends the search.
    bool SearchPanel(const QString &text, TEasyItemMatch mode, bool showMatchingOnly);
    // How many items match the kept search, and how many of them lie up to the item at
    // focusedIndex (-1: none).
    void GetMatchingCount(int focusedIndex, int &matchIndex, int &matchCount) const;

    // ---- The sort values.
    // The files and paths of items from from on, for a sort by values; false when an item has no
    // file any more.
    static bool ReadSortValues(const std::vector<TEasyItem *> &items,
                               size_t from,
                               std::vector<const TZelvoFile *> &files,
                               std::vector<QStringView> &paths);
    // The values of the waiting items from start on, added[k] telling whether item start + k
    // joined the list (stepItems[k] its item), go into the sorted run: a ready batch's that the
    // run can take as they are, the others' read from their items by folder.
    void AppendStepValues(TZelvoFileCollection &folder,
                          TZelvoFileSortType sortType,
                          size_t start,
                          const std::vector<bool> &added,
                          const std::vector<TZelvoListItem *> &stepItems);

    // ---- The listing's state.
    TZelvoListingState State() const { return fState; }
    bool SortHeld() const { return fState == TZelvoListingState::Pending; }
    bool Merging() const { return fState == TZelvoListingState::Merging; }
    // False when the sort was held already (the caller locks its sort once).
    bool HoldForItems();
    // False when nothing was held.
    bool ReleaseHold();
    void BeginMerge();
    void EndMerge();

    // ---- What the listing is busy with, and what waits for the current step to return.
    TZelvoListViewBusy Busy() const { return fBusy; }
    void SetBusy(TZelvoListViewBusyFlag flag, bool busy)
    {
        busy ? fBusy.include(flag) : fBusy.exclude(flag);
    }
    // The next step of the waiting items is posted to the event loop; false when it was already.
    bool PostStep() { return !std::exchange(fStepPosted, true); }
    bool StepPosted() const { return fStepPosted; }
    // The posted step ran, or the list took the items by other means.
    void StepRan() { fStepPosted = false; }
    // One sort, and one pass of removals, after the current step (a burst of change reports
    // costs one of each); false when the sort was queued already.
    bool QueueSort() { return !std::exchange(fSortQueued, true); }
    bool SortQueued() const { return fSortQueued; }
    bool TakeQueuedSort() { return std::exchange(fSortQueued, false); }
    void QueueRemoval() { fRemovalQueued = true; }
    bool RemovalQueued() const { return fRemovalQueued; }
    bool TakeQueuedRemoval() { return std::exchange(fRemovalQueued, false); }
    // Their tidy-up is posted; false when it was already.
    bool PostTidy() { return !std::exchange(fTidyPosted, true); }
    void TidyRan() { fTidyPosted = false; }
    // A change report came while the shown folder was being listed: the listing may have read
    // past what changed, so the folder is looked at again once it is listed.
    void SetReportsWhileListing(bool value) { fReportsWhileListing = value; }
    bool TakeReportsWhileListing() { return std::exchange(fReportsWhileListing, false); }
    // A rename asked for while the folder was listed waits for the listing's end.
    void SetRenameAfterListing(bool value) { fRenameAfterListing = value; }
    bool TakeRenameAfterListing() { return std::exchange(fRenameAfterListing, false); }

    // ---- The items that wait to join the list, and what steps them in.
    TZelvoListLoader &Loader() { return *fLoader; }
    // Queues a report's items behind those waiting; sort, when given, sorts them meanwhile and
    // holds them until it is done (the batches behind it wait for it, so the order stays).
    void Queue(std::vector<std::unique_ptr<TZelvoFile>> files,
               TItemAvailableFlags flags,
               std::unique_ptr<TZelvoSortBatch> sort);
    // Moves the batches that are sorted, up to the first that is not (all of them when wait,
    // waiting for each), behind the waiting items.
    void TakeSortedBatches(bool wait);
    bool BatchesSorting() const { return !fSortingBatches.empty(); }
    // The waiting items [NextWaiting(), WaitingEnd()) in their order.
    size_t NextWaiting() const { return fNext; }
    size_t WaitingEnd() const { return fWaiting.size(); }
    bool NothingWaits() const { return fWaiting.empty() && fFlags.isEmpty(); }
    // The next waiting item, taken over by the caller; null when it was null.
    std::unique_ptr<TZelvoFile> TakeNextWaiting() { return std::move(fWaiting[fNext++]); }
    std::vector<TReadyBatch> &ReadyBatches() { return fReadyBatches; }
    // Once every waiting item is in: the queue starts afresh.
    void WaitingDone();
    // Drops what waits: the items not yet taken are handed to the caller (the files of batches
    // still sorting go with their threads); the flags and focus paths are forgotten.
    std::vector<std::unique_ptr<TZelvoFile>> DropWaiting();

    // The flags of the reports whose items wait.
    TItemAvailableFlags WaitingFlags() const { return fFlags; }
    TItemAvailableFlags TakeWaitingFlags() { return std::exchange(fFlags, {}); }
    // Forgets the flags of every report that waits (a listing stopped by the user ends quietly).
    void ForgetWaitingFlags();

    // The waiting reports' item to focus once all are in (its path, once it came), and the ".."
    // item's, focused while the one asked for has not come.
    void SetFocusPath(const QString &path) { fFocusPath = path; }
    void SetUpPath(const QString &path) { fUpPath = path; }
    QString TakeFocusPath() { return std::exchange(fFocusPath, QString()); }
    QString TakeUpPath() { return std::exchange(fUpPath, QString()); }

    // ---- When the rows that came are merged into their places (times on the caller's clock).
    // A merge of rows that came ended at endNs after it began at startNs, rows rows in all.
    void MergeDone(qint64 startNs, qint64 endNs, int rows);
    // Another folder: the merges of the one before tell nothing of its own.
    void ForgetMerges();
    // Whether the rows that came may wait at the end of a list of rows rows at nowNs, rather than
    // be merged now: in a large list, while merging them would cost more than a share of the
    // time since the last merge. Reports other than new items never wait.
    bool MergeMayWait(int rows, qint64 nowNs) const;
    // When a merge that waits is due.
    qint64 MergeDueNs() const;

private:
    void selectionChanged(const TEasyItemCollection::TSelectionPass &pass);
    void searchChanged(bool shownChanged);
    // While only matches show, a leading ".." stays; whether it was hidden.
    bool keepUpFolderShown();

    TZelvoFolder *fFolder = nullptr;
    TZelvoFolder *fNewFolder = nullptr;
    TZelvoFolder *fRefreshFolder = nullptr;
    std::unique_ptr<TZelvoFile> fListingFocus;
    std::unique_ptr<TZelvoFile> fDeferredFocus;
    int fListingCount = 0;
    TZelvoFileSortType fSortType = stNone;
    TZelvoFileSortType fShownSortType = stNone;
    TZelvoPathIndex fIndex;
    // After the index, which tells it the files the list shows.
    TZelvoListWatch fWatch;
    TEasyItemCollection fItems;
    TZelvoEnumerationOption fEnumerationOptions{eoAddUpFolder};
    bool fShowMatchingOnly = false;
    TEasyQuickSearch fSearch{fItems};
    IZelvoListModelObserver *fObserver = nullptr;
    std::unique_ptr<TZelvoSortRun> fSortRun;
    TZelvoListingState fState = TZelvoListingState::Idle;
    TZelvoListViewBusy fBusy;
    bool fStepPosted = false;
    bool fSortQueued = false;
    bool fRemovalQueued = false;
    bool fTidyPosted = false;
    bool fReportsWhileListing = false;
    bool fRenameAfterListing = false;

    // Before the queue: a batch sorting on its thread posts its step to it until the batch goes.
    std::unique_ptr<TZelvoListLoader> fLoader;
    std::vector<std::unique_ptr<TZelvoFile>> fWaiting;
    size_t fNext = 0; // the first of fWaiting not yet taken
    // The batches that came while earlier ones were being sorted on their threads, in order: the
    // items of a batch without a sort wait in files, behind the others.
    std::deque<TSortingBatch> fSortingBatches;
    // The sorted batches whose items are in fWaiting, from begin to end, in order.
    std::vector<TReadyBatch> fReadyBatches;
    TItemAvailableFlags fFlags;
    QString fFocusPath;
    QString fUpPath;

    // The last merge of rows that came: when it ended, how long it took, the rows after it.
    qint64 fLastMergeEndNs = 0;
    qint64 fLastMergeNs = 0;
    int fRowsAtLastMerge = 0;

    // Last: it goes first, while the items and the run it works on are still there.
    std::unique_ptr<TZelvoListSorter> fSorter;
};

template<class Item>
void TZelvoPathIndexOf<Item>::grow(Table &table)
{
    Table larger(std::max<size_t>(16, table.size() * 2), Entry{0, nullptr});
    const size_t mask = larger.size() - 1;
    for (const Entry &entry : table) {
        if (!entry.item)
            continue;
        size_t place = entry.hash & mask;
        while (larger[place].item)
            place = (place + 1) & mask;
        larger[place] = entry;
    }
    table.swap(larger);
}

template<class Item>
void TZelvoPathIndexOf<Item>::insert(const TZelvoPathKey &key, Item *item)
{
    const size_t shard = shardNumber(key.hash);
    Table &table = fShards[shard];
    if ((size_t(fShardCounts[shard]) + 1) * 4 > table.size() * 3)
        grow(table);
    Entry &entry = table[find(table, key)];
    Q_ASSERT(!entry.item);
    entry = Entry{key.hash, item};
    ++fShardCounts[shard];
    ++fCount;
}

template<class Item>
bool TZelvoPathIndexOf<Item>::removeIf(const TZelvoPathKey &key, const Item *item)
{
    const size_t shard = shardNumber(key.hash);
    Table &table = fShards[shard];
    if (table.empty())
        return false;
    size_t place = find(table, key);
    if (!table[place].item || (item && table[place].item != item))
        return false;
    // The entries after it in its probe move up, so that no look-up stops early at the hole.
    const size_t mask = table.size() - 1;
    for (size_t next = (place + 1) & mask; table[next].item; next = (next + 1) & mask) {
        const size_t home = table[next].hash & mask;
        // An entry moves into the hole only when the hole lies on its way from its home.
        if (((next - home) & mask) >= ((next - place) & mask)) {
            table[place] = table[next];
            place = next;
        }
    }
    table[place] = Entry{0, nullptr};
    --fShardCounts[shard];
    --fCount;
    return true;
}

template<class Item>
std::shared_ptr<void> TZelvoPathIndexOf<Item>::take()
{
    auto taken = std::make_shared<decltype(fShards)>();
    taken->swap(fShards);
    fShardCounts.fill(0);
    fCount = 0;
    return taken;
}
