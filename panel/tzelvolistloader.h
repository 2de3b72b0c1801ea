#pragma once

#include "filesystem/zelvofiletypes.h"
#include "panel/tzelvolistsorter.h"

#include <QString>

#include <QElapsedTimer>
#include <QObject>

#include <memory>
#include <vector>

class IZelvoListModelObserver;
class QTimer;
class TZelvoFile;
class TZelvoFolder;
class TZelvoListItem;
class TZelvoListModel;

namespace ZelvoListParts {

// Up to this many items of a background listing join the list in one step (some 20 ms); the
// rest follow in steps of their own, so that the list keeps answering while a large folder fills.
constexpr size_t kListItemsPerStep = 25000;
// From this many items on, a cleared list frees its files through the folder it releases, which
// frees large folders off the main thread.
constexpr int kListManyItems = 10000;
// A listing's step adds items in the sorter's chunks, and no more chunks once the step took as
// long as the sorter's steps.
constexpr size_t kListSortReadChunk = TZelvoListSorter::ReadChunk;
constexpr qint64 kListStepBudgetMs = TZelvoListSorter::StepBudgetMs;
// A background listing's batches from this size on are sorted on a thread of their own before
// they join the list (smaller ones cost less than the thread).
constexpr size_t kListSortBatchMinimum = 2000;
// A disk folder listed in the background reports its items this often: the list takes each
// batch in while the listing goes on, rather than all of them once it is over...
constexpr int kListBatchIntervalMs = 5;
// ... in batches of about this many items while the list keeps up (some 10 ms of listing): each
// is sorted on a thread of its own as it comes, and the last one, which the end of the listing
// waits for, stays small.
constexpr int kListBatchLimit = 8192;
// From this many waiting rows on, they are merged among themselves in a step before the merge.
constexpr int kListMergeApartRows = 50000;

} // namespace ZelvoListParts

// How a folder given to a list to be shown goes on.
enum class TZelvoOpenStep : quint8 { Deferred, Refused, Open };

// What steps a background listing's items into its model's list: the reports' files wait in the
// model and join the list some thousands a step, each step posted to the event loop so that the
// list keeps answering; once all are in they are merged into their places (in a large list not
// before the merge is worth its cost), the item asked for is focused, and the listing ends. It
// decides and steps; the model's observer (the view) adds the items, sorts them and shows the
// outcome. It also lists a folder at once and refreshes the items in place, merging a new listing
// of the shown folder into them. Made and owned by the model; main thread only.
class TZelvoListLoader : public QObject
{
public:
    explicit TZelvoListLoader(TZelvoListModel &model);
    ~TZelvoListLoader() override;

    // Aborts a listing that may still run on its thread and releases its folder (never deleted).
    static void AbortAndRelease(TZelvoFolder *folder);
    // How folder, given to be shown with focus (a copy, taken when kept), goes on. While the list
    // waits for its activation (defer), it becomes the shown folder, listed once the list is
    // active, with focus (the folder recorded before is released). While a listing at once runs,
    // or when the folder's drive cannot be connected, it is refused and released (unless it is
    // the shown one). Otherwise the listings on their way stop for it and the caller opens it.
    TZelvoOpenStep BeginOpen(TZelvoFolder *folder, std::unique_ptr<TZelvoFile> &focus, bool defer);
    // A new listing of next begins: the refresh and the background listing on their way stop
    // (next itself is not released).
    void Supersede(const TZelvoFolder *next);
    // Lists folder on its listing thread, to replace the shown folder once it opens; focus (the
    // caller's, copied) is focused once it came, the first report brings up to firstBatch items.
    // False, with the reason in failure, when no thread could list it: the folder stays the
    // caller's and the list is not busy.
    bool ListInBackground(TZelvoFolder *folder,
                          const TZelvoFile *focus,
                          int firstBatch,
                          QString &failure);
    // A report of a background listing: the new folder's opening or failure, or the shown
    // folder's files, which join those waiting.
    void BatchAvailable(TZelvoFolder *folder, int &itemIndex, TItemAvailableFlags flags);
    // The user stops the listing: what came is kept. Answers the new folder that was being
    // listed (no longer the model's; the caller ends it as failed), or null.
    TZelvoFolder *Abort();

    // ---- Refreshing the items in place.
    // Lists a copy of the shown folder with options and merges it into the items: an entry as it
    // was keeps its item whole, a changed one has its file replaced, a new one joins, and the
    // items not listed again go, unless the listing ended early. At once, or on the copy's
    // listing thread when inBackground and it is a disk folder (or one that lists itself there).
    void Refresh(TZelvoEnumerationOption options, bool inBackground);
    // A report of the background refresh's copy: its files merge into the items, the last one
    // removes the items not listed again (none when the listing failed) and ends the refresh.
    void RefreshBatch(TZelvoFolder *copy, int &itemIndex, TItemAvailableFlags flags);
    // Stops the background refresh of the shown folder, whose reports would merge into whatever
    // the list shows next.
    void StopRefresh();

    // ---- Listing at once (on the main thread).
    // Opens folder, counted as a listing; false, with the reason when one came in failure, when
    // it could not be opened.
    bool OpenAtOnce(TZelvoFolder &folder, QString &failure);
    // The opened folder's files join the list in one pass. Answers the item to focus: focus's
    // item by its path, or by the items' own comparison (a shell item named otherwise), else
    // the first ".."; null for none.
    TZelvoListItem *JoinAtOnce(TZelvoFolder &folder, const TZelvoFile *focus);

    // Whether a report's batch of count files of the shown folder has its values read and sorted
    // on a thread of its own while it waits (disk folders, a sort by values, no groups).
    bool BatchSortWanted(size_t count, bool grouped) const;
    // A report's files of the shown folder join those waiting; a step follows unless one is on
    // its way (which takes them along).
    void
    Take(std::vector<std::unique_ptr<TZelvoFile>> files, TItemAvailableFlags flags, bool grouped);
    // Steps the waiting items in: a step's share, or all of them at once when all (a listing
    // stopped or cut short). Once all are in, merges, focuses and ends the listing as its
    // reports' flags say.
    void Step(bool all);
    // Posts the next step to the event loop, unless one is posted.
    void PostStep();
    // Drops what waits: the files go back to folder (which frees many off the main thread) or
    // are freed.
    void DropWaiting(TZelvoFolder *folder);
    // The background listing ended: its state goes, and a change reported meanwhile lists the
    // folder again.
    void EndListing();
    // Once the shown folder is no longer listed, its items are refreshed (after delayMs), unless
    // the list moved on.
    void RefreshAfterListing(int delayMs);

private:
    // Lists copy (taken over) on its listing thread to refresh the items; false, the copy
    // released, when no thread could list it.
    bool refreshInBackground(TZelvoFolder *copy, TZelvoEnumerationOption options);
    // Marks every item as listed again (exists) or not yet.
    void markAll(bool exists);
    // A refresh's listing ended: whole, it vouches for the folder; cut short, the items it did
    // not reach stay.
    void refreshListed(bool whole);
    // Merges listing's files into the items in one update; with removeGone the items not marked
    // as listed again go.
    void mergeListing(IZelvoListModelObserver &view, TZelvoFolder &listing, bool removeGone);
    // Takes every file out of folder into the items (see Refresh); whether an item was added.
    bool mergeFiles(IZelvoListModelObserver &view, TZelvoFolder &folder);
    // Removes the items not marked as listed again, in one pass; how many went.
    int removeUnmarked(IZelvoListModelObserver &view);
    // Merges the rows that came when it is time (a batch still sorting brings its own step).
    void scheduleMerge();
    // Once every waiting item is in: one sort for all that came, then the focus and the events.
    void mergeJoined();

    TZelvoListModel &fModel;
    // The clock of the model's merge times; a merge put off for its cost runs from fMergeTimer
    // when nothing else brings it.
    QElapsedTimer fMergeClock;
    QTimer *fMergeTimer = nullptr;
};
