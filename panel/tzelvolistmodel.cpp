/*
 * Keeps the rows of a file list with their selection and quick search, and brings listed files
 * towards those rows through a queue. Queue puts unsorted files straight into the waiting list, or
 * into a deque while sorts run, which TakeSortedBatches empties from the front so that the listed
 * order holds. The caller takes waiting files one by one, passes their sort values to the run with
 * AppendStepValues, and calls WaitingDone last, since that drops the sorted batches too.
 * MergeMayWait judges by the times MergeDone stored. Methods that change the rows' look finish
 * their change before they tell the observer, which may be null.
 */
#include "panel/tzelvolistmodel.h"

#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofilter.h"
#include "filesystem/tzelvofolder.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistloader.h"
#include "panel/tzelvolistsorter.h"

#include <exception>
#include <iterator>

namespace {

// From this many rows on, a background listing's new rows wait at the end of the list while
// merging them into their places now would take more than a tenth of the time since the last
// merge: each merge reorders every row, so merging each batch of a large folder made the list
// the slowest part of its listing.
constexpr int kMergeWaitMinimum = 20000;
// A merge that took 50 ms lets new rows wait until 500 ms after its end.
constexpr qint64 kMergeCostShare = 10;
// Nor are they merged while later batches are already sorting, which their step takes along,
// unless the last merge is older than this.
constexpr qint64 kMergeMaxWaitNs = 300000000;
// At most this many rows wait: the merges of waiting shares among themselves, and the last one
// into the rows in place, stay short in a folder of millions.
constexpr int kMergeWaitMaxRows = 100000;

// Puts files behind those in to, keeping their order. An empty target takes over the whole vector,
// which saves moving each pointer.
void appendFiles(std::vector<std::unique_ptr<TZelvoFile>> &to,
                 std::vector<std::unique_ptr<TZelvoFile>> files)
{
    if (to.empty()) {
        to = std::move(files);
        return;
    }
    to.insert(
        to.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
}

} // namespace

// The watch looks files up in the index at each call, so it gets null for a path the list does not
// show. The loader and the sorter keep to this one model, which can be neither copied nor
// assigned.
TZelvoListModel::TZelvoListModel()
    : fWatch([this](const QString &path) -> const TZelvoFile * {
        const TZelvoListItem *item = fIndex.value(TZelvoPathKey(path));
        return item ? item->File() : nullptr;
    })
    , fLoader(std::make_unique<TZelvoListLoader>(*this))
    , fSorter(std::make_unique<TZelvoListSorter>(*this))
{}

// Defined here because the loader and the sorter are only forward declared in the header, and a
// unique_ptr needs the complete type to delete its object.
TZelvoListModel::~TZelvoListModel() = default;

TZelvoFile *TZelvoListModel::FolderItem() const
{
    return fFolder ? fFolder->Folder() : nullptr;
}

TZelvoFile *TZelvoListModel::GetFiles(int index) const
{
    TEasyItem *item = fItems.Item(index);
    return item ? static_cast<TZelvoListItem *>(item)->ZelvoItem() : nullptr;
}

bool TZelvoListModel::Ghosted(const TZelvoFile &file)
{
    try {
        return file.GetAttributes().contains(waHidden) || !file.FileExistsFlag();
    } catch (const std::exception &e) {
        qWarning(
            "The attributes of %s could not be read: %s", qUtf8Printable(file.GetName()), e.what());
        // Only the hidden test is lost when the attributes cannot be read: a file that is gone
        // still counts as ghosted.
        return !file.FileExistsFlag();
    }
}

void TZelvoListModel::ResetTexts()
{
    for (int i = 0, count = fItems.Count(); i < count; ++i)
        static_cast<TZelvoListItem *>(fItems.Item(i))->ResetText();
    if (fObserver)
        fObserver->ModelTextsChanged();
}

void TZelvoListModel::Resort()
{
    if (fObserver)
        fObserver->ModelOrderChanged();
}

bool TZelvoListModel::SetHiddenFilesShown(bool shown)
{
    if (shown == HiddenFilesShown())
        return false;
    // The up folder entry is asked for in both cases; only eoVisibleOnly comes and goes, and
    // HiddenFilesShown reads its answer from that.
    fEnumerationOptions = shown ? TZelvoEnumerationOption{eoAddUpFolder}
                                : TZelvoEnumerationOption{eoAddUpFolder, eoVisibleOnly};
    if (fObserver)
        fObserver->ModelFilterChanged();
    return true;
}

TZelvoFolder *TZelvoListModel::GetFolderFiles(int start) const
{
    if (!fFolder)
        return nullptr;
    TZelvoFolderPtr result = fFolder->Clone(true);
    const int count = fItems.Count();
    // An empty list needs its own case: clamping between 0 and -1 would be undefined.
    start = count > 0 ? std::clamp(start, 0, count - 1) : 0;
    for (int k = 0; k < count; ++k) {
        // The remainder wraps the walk round the end: with five items and start 3 the order is 3,
        // 4, 0, 1, 2.
        const TZelvoFile *file
            = static_cast<TZelvoListItem *>(fItems.Item((start + k) % count))->File();
        const TZelvoFileType type = file->GetFileType();
        // The clone's ownership passes to the folder copy, so the result stays valid when the
        // list's own items go.
        if (type == ftFolder || type == ftFile)
            result->AddFile(file->Clone().release(), false);
    }
    return result.release();
}

TZelvoFolder *TZelvoListModel::GetSelectionFolder(const TEasyItem *focused) const
{
    if (!fFolder)
        return nullptr;
    TZelvoFolderPtr result = fFolder->Clone(true);
    const auto add = [&result](const TEasyItem *item) {
        result->AddFile(static_cast<const TZelvoListItem *>(item)->File()->Clone().release(),
                        false);
    };
    // The count ends the walk at the last selected item, not at the end of a million.
    const int selected = fItems.SelectedCount();
    for (int i = 0, found = 0, count = fItems.Count(); i < count && found < selected; ++i) {
        if (const TEasyItem *item = fItems.Item(i); item->Selected()) {
            add(item);
            ++found;
        }
    }
    // The focused item stands in only when nothing is selected; it is never added to a selection.
    if (selected == 0 && focused)
        add(focused);
    return result.release();
}

bool TZelvoListModel::HoldForItems()
{
    if (fState == TZelvoListingState::Pending)
        return false;
    // A hold may start only from Idle: rows must not begin to wait while a merge is reordering the
    // list.
    Q_ASSERT(fState == TZelvoListingState::Idle);
    fState = TZelvoListingState::Pending;
    return true;
}

bool TZelvoListModel::ReleaseHold()
{
    if (fState != TZelvoListingState::Pending)
        return false;
    fState = TZelvoListingState::Idle;
    return true;
}

void TZelvoListModel::BeginMerge()
{
    Q_ASSERT(fState == TZelvoListingState::Idle);
    fState = TZelvoListingState::Merging;
}

void TZelvoListModel::EndMerge()
{
    Q_ASSERT(fState == TZelvoListingState::Merging);
    fState = TZelvoListingState::Idle;
}

void TZelvoListModel::Queue(std::vector<std::unique_ptr<TZelvoFile>> files,
                            TItemAvailableFlags flags,
                            std::unique_ptr<TZelvoSortBatch> sort)
{
    // A batch without a sort may skip the deque only when nothing is sorting. Otherwise its files
    // would overtake those of earlier batches.
    if (!sort && fSortingBatches.empty()) {
        fFlags += flags;
        // An empty list starts a new round, so the read position must not be left over from the
        // one before.
        if (fWaiting.empty())
            fNext = 0;
        appendFiles(fWaiting, std::move(files));
        return;
    }
    fSortingBatches.push_back({std::move(sort), std::move(files), flags});
}

void TZelvoListModel::TakeSortedBatches(bool wait)
{
    while (!fSortingBatches.empty()) {
        TSortingBatch &batch = fSortingBatches.front();
        // Stops at the first unfinished batch even if later ones are done, since taking those
        // first would break the listed order.
        if (batch.sort && !wait && !batch.sort->Done())
            return;
        std::vector<std::unique_ptr<TZelvoFile>> files
            = batch.sort ? batch.sort->TakeItems() : std::move(batch.files);
        // Taken items stay in fWaiting as nulls until the round ends, so these positions stay true
        // while fNext moves on. With 300 entries there, a batch of 200 gets the range 300 to 500.
        const size_t begin = fWaiting.size();
        fWaiting.insert(fWaiting.end(),
                        std::make_move_iterator(files.begin()),
                        std::make_move_iterator(files.end()));
        if (batch.sort)
            fReadyBatches.push_back({begin, fWaiting.size(), std::move(batch.sort)});
        // The flags join only now, together with their files: a finished flag must not be seen
        // while rows reported before it are still sorting.
        fFlags += batch.flags;
        fSortingBatches.pop_front();
    }
}

void TZelvoListModel::WaitingDone()
{
    fWaiting.clear();
    fNext = 0;
    fReadyBatches.clear();
}

std::vector<std::unique_ptr<TZelvoFile>> TZelvoListModel::DropWaiting()
{
    fFlags = {};
    fFocusPath.clear();
    fUpPath.clear();
    fReadyBatches.clear();
    for (TSortingBatch &batch : fSortingBatches) {
        // An unfinished batch is passed over rather than waited for; its files are not among those
        // returned.
        if (batch.sort && !batch.sort->Done())
            continue;
        appendFiles(fWaiting, batch.sort ? batch.sort->TakeItems() : std::move(batch.files));
    }
    fSortingBatches.clear();
    // Appending went behind the nulls, so fNext still counts exactly the taken entries at the
    // front.
    std::vector<std::unique_ptr<TZelvoFile>> left = std::move(fWaiting);
    // The items taken already left nulls behind.
    left.erase(left.begin(), left.begin() + qsizetype(std::min(fNext, left.size())));
    fWaiting.clear();
    fNext = 0;
    return left;
}

void TZelvoListModel::ForgetWaitingFlags()
{
    // Both places must be cleared, or a batch still sorting would bring its flags back when
    // TakeSortedBatches moves it.
    fFlags = {};
    for (TSortingBatch &batch : fSortingBatches)
        batch.flags = {};
}

void TZelvoListModel::MergeDone(qint64 startNs, qint64 endNs, int rows)
{
    fLastMergeEndNs = endNs;
    fLastMergeNs = endNs - startNs;
    fRowsAtLastMerge = rows;
}

void TZelvoListModel::ForgetMerges()
{
    // A duration of zero makes MergeMayWait refuse, so the first rows of the next folder are
    // merged without delay.
    fLastMergeNs = 0;
    fRowsAtLastMerge = 0;
}

bool TZelvoListModel::MergeMayWait(int rows, qint64 nowNs) const
{
    for (const TItemAvailableFlag flag : {afFolderOpen, afFirstItem, afFinished, afError}) {
        if (fFlags.contains(flag))
            return false;
    }
    // No wait in a short list, before any merge has been timed, or once 100000 rows have gathered.
    // With 150000 rows at the last merge, 250000 rows end the wait.
    if (rows < kMergeWaitMinimum || fLastMergeNs <= 0
        || rows - fRowsAtLastMerge >= kMergeWaitMaxRows)
        return false;
    const qint64 since = nowNs - fLastMergeEndNs;
    // After a merge of 20 ms rows wait for 200 ms, or for up to 300 ms while batches still sort.
    // After one of 50 ms the share alone gives 500 ms.
    return since < kMergeCostShare * fLastMergeNs || (BatchesSorting() && since < kMergeMaxWaitNs);
}

qint64 TZelvoListModel::MergeDueNs() const
{
    // This is the end of the cost share alone: a merge of 40 ms that ended at 2000 ms is due at
    // 2400 ms. Batches still sorting can make MergeMayWait hold on longer.
    return fLastMergeEndNs + kMergeCostShare * fLastMergeNs;
}

bool TZelvoListModel::LeavesOut(const TZelvoFile &file) const
{
    return !HiddenFilesShown() && !file.IsVisible();
}

// Fills two lists that match entry by entry. The start must not lie beyond the end of items, as
// the unsigned difference would wrap. On false both lists may be partly filled and are not to be
// used. The paths are views, so the items must outlive them.
bool TZelvoListModel::ReadSortValues(const std::vector<TEasyItem *> &items,
                                     size_t from,
                                     std::vector<const TZelvoFile *> &files,
                                     std::vector<QStringView> &paths)
{
    files.reserve(items.size() - from);
    // The items keep their paths: the sort need not ask the files.
    paths.reserve(items.size() - from);
    for (size_t i = from; i < items.size(); ++i) {
        const auto *item = static_cast<const TZelvoListItem *>(items[i]);
        if (!item->File())
            return false;
        files.push_back(item->File());
        paths.push_back(item->ZelvoPath());
    }
    return true;
}

// Walks the step once from front to back, position marking what is already in the run, which must
// exist. Say the batches cover 0 to 100 and 150 to 250, and a step of 120 items starts at 80. Then
// 80 to 100 comes from the first batch at offset 80, 100 to 150 is read from the items, and 150 to
// 200 comes from the second batch at offset 0.
void TZelvoListModel::AppendStepValues(TZelvoFileCollection &folder,
                                       TZelvoFileSortType sortType,
                                       size_t start,
                                       const std::vector<bool> &added,
                                       const std::vector<TZelvoListItem *> &stepItems)
{
    const size_t end = start + added.size();
    size_t position = start;
    const std::unique_ptr<TZelvoSortRun> &sortRun = fSortRun;
    std::vector<const TZelvoFile *> files;
    std::vector<QStringView> paths;
    // Items of no usable sorted batch: their values are read from them here.
    const auto readUpTo = [&](size_t to) {
        files.clear();
        paths.clear();
        for (; position < to; ++position) {
            // A null marks an item that did not join; it gives no values but still uses up its
            // position.
            if (const TZelvoListItem *item = stepItems[position - start]) {
                files.push_back(item->File());
                paths.push_back(item->ZelvoPath());
            }
        }
        if (!files.empty())
            folder.AppendToRun(*sortRun, files, paths);
    };
    for (TReadyBatch &ready : fReadyBatches) {
        // A batch without a sort is passed over here, and its range is read from the items by the
        // next readUpTo.
        if (ready.end <= position || !ready.sort)
            continue;
        // The batches lie in ascending order, so none after this one can reach into the step.
        if (ready.begin >= end)
            break;
        readUpTo(std::max(position, ready.begin));
        const size_t to = std::min(ready.end, end);
        // Values sorted for another order, or in a form the run cannot take, are of no use here;
        // the items of that range are read instead.
        if (ready.sort->SortType() == sortType && folder.CanAppendBatch(*sortRun, *ready.sort)) {
            folder.AppendToRun(*sortRun,
                               *ready.sort,
                               position - ready.begin,
                               std::vector<bool>(added.begin() + qsizetype(position - start),
                                                 added.begin() + qsizetype(to - start)));
            position = to;
        } else {
            readUpTo(to);
        }
    }
    readUpTo(end);
}

// ---- selection

void TZelvoListModel::selectionChanged(const TEasyItemCollection::TSelectionPass &pass)
{
    // A pass can match items that were already in the wanted state; then nothing is reported.
    if (pass.changed > 0 && fObserver)
        fObserver->ModelSelectionChanged(pass.firstChanged, pass.changed);
}

bool TZelvoListModel::SetSelected(TEasyItem *item, bool selected)
{
    if (!item)
        return false;
    // The stored index must be current before it is used to prove that the item belongs to this
    // list.
    fItems.EnsureIndexes();
    if (fItems.Item(item->Index()) != item)
        return false;
    if (item->Selected() == selected)
        return true;
    // Only selecting can be refused. Deselecting stays possible when selection is switched off, so
    // no item gets stuck selected.
    if (selected && (!item->Selectable() || (fObserver && !fObserver->ModelSelectionEnabled())))
        return false;
    fItems.SetSelected(item, selected);
    selectionChanged({1, 1, item});
    return true;
}

int TZelvoListModel::ChangeSelection(TEasySelectChange change,
                                     const std::function<bool(const TEasyItem *)> &matches)
{
    const TEasyItemCollection::TSelectionPass pass = fItems.ChangeSelection(
        change, false, !fObserver || fObserver->ModelSelectionEnabled(), matches);
    selectionChanged(pass);
    return pass.matched;
}

int TZelvoListModel::ChangeFileSelection(TEasySelectChange change,
                                         const std::function<bool(const TZelvoFile &)> &matches)
{
    return ChangeSelection(change, [&matches](const TEasyItem *item) {
        const TZelvoFile *file = static_cast<const TZelvoListItem *>(item)->File();
        return file && matches(*file);
    });
}

int TZelvoListModel::SelectFiles(const TZelvoFilter &filter, quint8 selectState)
{
    // An unknown state is turned away here, since the choice below would take it for Deselect.
    if (selectState > 2)
        return 0;
    const TEasySelectChange change = selectState == 2   ? TEasySelectChange::Toggle
                                     : selectState == 1 ? TEasySelectChange::Select
                                                        : TEasySelectChange::Deselect;
    return ChangeFileSelection(change,
                               [&filter](const TZelvoFile &file) { return filter.Match(file); });
}

void TZelvoListModel::ClearSelection()
{
    if (fItems.SelectedCount() > 0)
        selectionChanged(fItems.ChangeSelection(TEasySelectChange::Deselect, false, false, {}));
}

void TZelvoListModel::SelectAll()
{
    if (fObserver && !fObserver->ModelSelectionEnabled())
        return;
    selectionChanged(fItems.ChangeSelection(TEasySelectChange::Select, true, true, {}));
}

// ---- quick search

void TZelvoListModel::searchChanged(bool shownChanged)
{
    if (fObserver)
        fObserver->ModelSearchChanged(shownChanged);
}

bool TZelvoListModel::keepUpFolderShown()
{
    if (fSearch.Text().isEmpty() || fItems.Count() == 0)
        return false;
    TEasyItem *first = fItems.Item(0);
    const TZelvoFile *file = static_cast<TZelvoListItem *>(first)->File();
    // The tests run from left to right, so SetHidden touches the first item only when it is the up
    // folder entry. A false from it means the item was showing already.
    if (!file || file->GetFileType() != ftUpFolder || !TEasyQuickSearch::SetHidden(first, false))
        return false;
    fItems.Changed();
    return true;
}

bool TZelvoListModel::SearchPanel(const QString &text, TEasyItemMatch mode, bool showMatchingOnly)
{
    // ".." reads the search text in its caption while only matches show: it must not match it.
    fShowMatchingOnly = false;
    bool shownChanged = false;
    const bool found = fSearch.Search(text, mode, showMatchingOnly, shownChanged);
    fShowMatchingOnly = showMatchingOnly;
    // Runs even when nothing was found. The call stands left of the || so that it is made whatever
    // the search reported.
    if (showMatchingOnly)
        shownChanged = keepUpFolderShown() || shownChanged;
    searchChanged(shownChanged);
    return found;
}

void TZelvoListModel::SetShowMatchingOnly(bool value)
{
    if (value == fShowMatchingOnly)
        return;
    fShowMatchingOnly = value;
    // An empty text filters nothing, so the loop then shows every item again.
    const bool filter = value && !fSearch.Text().isEmpty();
    bool shownChanged = false;
    for (int i = 0, count = fItems.Count(); i < count; ++i) {
        TEasyItem *item = fItems.Item(i);
        // SetHidden stands before the ||, or the loop would stop updating items after the first
        // change.
        shownChanged
            = TEasyQuickSearch::SetHidden(item, filter && item->QuickSearchMatch() == qmNone)
              || shownChanged;
    }
    if (shownChanged)
        fItems.Changed();
    // The loop may have hidden the up folder entry like any other item without a match, so it is
    // brought back afterwards.
    if (filter)
        shownChanged = keepUpFolderShown() || shownChanged;
    searchChanged(shownChanged);
}

void TZelvoListModel::GetMatchingCount(int focusedIndex, int &matchIndex, int &matchCount) const
{
    matchIndex = 0;
    matchCount = 0;
    for (int i = 0, count = fItems.Count(); i < count; ++i) {
        if (!fSearch.IsMatching(fItems.Item(i)))
            continue;
        ++matchCount;
        // With matches at rows 2, 5 and 9 and the focus on row 5, the result is match 2 of 3. A
        // focus of -1 gives 0 of 3.
        if (i <= focusedIndex)
            ++matchIndex;
    }
}
