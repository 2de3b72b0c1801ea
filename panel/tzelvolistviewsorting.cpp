#include "panel/tzelvolistviewparts.h"

#include "controls/tindicator.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvohistory.h"
#include "filesystem/tzelvoupdiritem.h"
#include "filesystem/zelvochangenotify.h"
#include "foundation/languages.h"
#include "foundation/tmirelworkerthreads.h"
#include "foundation/ui/widemessagedlg.h"
#include "panel/teasyeditmanager.h"
#include "panel/tlistworkermanager.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistrequests.h"
#include "panel/tzelvolistviewcolors.h"
#include "panel/zelvoquicklocaterecord.h"
#include "platform/threadpriority.h"

#include <QApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <typeinfo>

// Sorting many items without holding up the window: the values read and the order worked out
// off the main thread, a listing's rows merged with the sorted run.

using namespace ZelvoListParts;

int &ZelvoListParts::BackgroundSortMinimum()
{
    static int minimum = TZelvoListView::BackgroundSortItems;
    return minimum;
}

void TZelvoListView::forgetSortedRun()
{
    // Called before values change: nothing may read them meanwhile.
    stopSortRead();
    ++fValuesGeneration;
    releaseSortRun(std::move(fModel.SortRun()));
}

void TZelvoListView::SetBackgroundSortMinimum(int items)
{
    BackgroundSortMinimum() = std::max(items, 2);
}

bool TZelvoListView::sortReadOffThread() const
{
    switch (fSortJob->SortType()) {
    case stNameAsc:
    case stNameDesc:
    case stExtensionAsc:
    case StExtensionDesc:
    case stTimeAsc:
    case stTimeDesc:
    case stSizeAsc:
    case stSizeDesc:
        return true;
    default:
        // Type texts come from background requests; attributes look into link files.
        return false;
    }
}

void TZelvoListView::startSortRead()
{
    auto read = std::make_shared<TSortRead>();
    read->items.swap(fSortJobItems);
    const TZelvoFileSortType sortType = fSortJob->SortType();
    const bool foldersApart = sortType == stSizeAsc || sortType == stSizeDesc;
    TZelvoSortJob *job = fSortJob.get();
    const auto work = [job, foldersApart](TSortRead &state) {
        std::vector<const TZelvoFile *> files;
        std::vector<QStringView> paths;
        files.reserve(kListSortReadChunk);
        paths.reserve(kListSortReadChunk);
        std::vector<size_t> leftovers;
        const size_t count = state.items.size();
        try {
            // The room for a million values, faulted in here rather than on the main thread.
            {
                const std::lock_guard guard(state.lock);
                if (state.stopped)
                    return;
                job->Reserve(count);
            }
            for (size_t from = 0; from < count; from += kListSortReadChunk) {
                const std::lock_guard guard(state.lock);
                if (state.stopped)
                    return;
                const size_t to = std::min(count, from + kListSortReadChunk);
                size_t first = from;
                const auto flush = [&](size_t next) {
                    if (!files.empty())
                        job->ReadAt(files, paths, quint32(first));
                    files.clear();
                    paths.clear();
                    first = next;
                };
                for (size_t i = from; i < to; ++i) {
                    const TZelvoListItem *item = asListItem(state.items[i]);
                    const TZelvoFile *file = item->File();
                    if (!file || typeid(*file) != typeid(TZelvoDiskFile)
                        || (foldersApart && file->IsFolder())) {
                        flush(i + 1);
                        leftovers.push_back(i);
                        continue;
                    }
                    files.push_back(file);
                    paths.push_back(item->ZelvoPath());
                }
                flush(to);
            }
        } catch (const std::exception &e) {
            qWarning("The values of a sort could not be read: %s", e.what());
            const std::lock_guard guard(state.lock);
            state.failed = true;
            state.done.store(true, std::memory_order_release);
            return;
        }
        const std::lock_guard guard(state.lock);
        state.leftovers = std::move(leftovers);
        state.done.store(true, std::memory_order_release);
    };
    fSortRead = read;
    try {
        std::thread([read, work] { work(*read); }).detach();
    } catch (const std::system_error &e) {
        qWarning("A thread to read a sort's values could not start: %s", e.what());
        work(*read);
    }
    if (!fSortJobTimer) {
        fSortJobTimer = new QTimer(this);
        fSortJobTimer->setInterval(kListSortPollMs);
        connect(fSortJobTimer, &QTimer::timeout, this, [this] { sortJobTick(); });
    }
    fSortJobTimer->start();
}

void TZelvoListView::stopSortRead()
{
    if (!fSortRead || fSortRead->stopped)
        return;
    const std::lock_guard guard(fSortRead->lock);
    fSortRead->stopped = true;
}

bool TZelvoListView::readSortLeftovers()
{
    // Many of them (a folder of another class, a size order of a folder of folders) are read in
    // steps, as a job of other files is, a run of neighbours at a time.
    QElapsedTimer step;
    step.start();
    std::vector<const TZelvoFile *> files;
    std::vector<QStringView> paths;
    while (fSortLeftoverNext < fSortLeftovers.size()
           && (files.empty() || step.elapsed() < kListStepBudgetMs)) {
        files.clear();
        paths.clear();
        const size_t first = fSortLeftovers[fSortLeftoverNext];
        while (fSortLeftoverNext < fSortLeftovers.size() && files.size() < kListSortReadChunk
               && fSortLeftovers[fSortLeftoverNext] == first + files.size()) {
            const TZelvoListItem *item = asListItem(fSortJobItems[first + files.size()]);
            if (!item->File())
                return false;
            files.push_back(item->File());
            paths.push_back(item->ZelvoPath());
            ++fSortLeftoverNext;
        }
        fSortJob->ReadAt(files, paths, quint32(first));
    }
    return true;
}

bool TZelvoListView::startSortJob()
{
    if (fSortJob && fSortJob->SortType() == fSortType)
        return true; // on its way (it starts over itself when the items changed)
    cancelSortJob();
    fSortJob = fFolder->PrepareSort(fSortType);
    if (!fSortJob)
        return false;
    // The items are read from the next step on: the control's sort that asked is over by then.
    postSortJobStep();
    return true;
}

void TZelvoListView::postSortJobStep()
{
    // One step on its way serves whichever job is current when it comes: a second one would
    // read that job's items twice and start it twice.
    if (fSortJobPosted)
        return;
    fSortJobPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            fSortJobPosted = false;
            continueSortJob();
        },
        Qt::QueuedConnection);
}

void TZelvoListView::cancelSortJob()
{
    // The thread reading the job's values is stopped before the job goes; a sort still running
    // on its thread is left to end on its own.
    stopSortRead();
    fSortRead.reset();
    fSortReadingLeftovers = false;
    fSortLeftovers.clear();
    fSortJob.reset();
    fSortJobItems.clear();
    fSortJobGathering = false;
    fSortJobArranged.reset();
    if (fSortJobTimer)
        fSortJobTimer->stop();
}

bool TZelvoListView::sortJobItemsChanged() const
{
    return ItemsGeneration() != fSortJobGeneration || fValuesGeneration != fSortJobValues;
}

void TZelvoListView::restartSortJob()
{
    const TZelvoFileSortType sortType = fSortJob->SortType();
    cancelSortJob();
    // Sorted meanwhile (a batch of a listing, a sort at once): nothing left to do.
    if (!fFolder || sortType != fSortType || fModel.InSortOrder())
        return;
    if (!startSortJob())
        sortAndRegroup();
}

void TZelvoListView::continueSortJob()
{
    if (!fSortJob || fSortJobPosted || fSortRead || fSortReadingLeftovers)
        return;
    if (fSortJobItems.empty() || fSortJobGathering) {
        if (fSortJobItems.empty()) {
            // The items as they are now; one group holds them all, or the order is not the job's.
            if (!fFolder || GroupCount() > 1 || ItemCount() < 2) {
                cancelSortJob();
                sortAndRegroup();
                return;
            }
            fSortJobItems.reserve(size_t(ItemCount()));
            fSortJobGeneration = ItemsGeneration();
            fSortJobValues = fValuesGeneration;
            fSortJobGathering = true;
        } else if (sortJobItemsChanged()) {
            restartSortJob();
            return;
        }
        // Taken in steps: the first sort of a million fills a new buffer, and its page faults
        // alone held the window for a tenth of a second.
        QElapsedTimer step;
        step.start();
        const size_t count = size_t(ItemCount());
        while (fSortJobItems.size() < count
               && (fSortJobItems.empty() || step.elapsed() < kListStepBudgetMs)) {
            const size_t to = std::min(count, fSortJobItems.size() + kListSortGatherChunk);
            for (size_t i = fSortJobItems.size(); i < to; ++i)
                fSortJobItems.push_back(Item(int(i)));
        }
        if (fSortJobItems.size() < count) {
            postSortJobStep();
            return;
        }
        fSortJobGathering = false;
        if (sortReadOffThread()) {
            startSortRead();
            return;
        }
        fSortJob->Reserve(fSortJobItems.size());
        postSortJobStep();
        return;
    }
    if (sortJobItemsChanged()) {
        restartSortJob();
        return;
    }
    // Chunks until the step's time is used up: a loaded or slow machine reads fewer items a
    // step, not a longer step.
    QElapsedTimer step;
    step.start();
    const size_t limit = std::min(fSortJobItems.size(), fSortJob->Count() + kListSortReadPerStep);
    std::vector<const TZelvoFile *> files;
    std::vector<QStringView> paths;
    files.reserve(kListSortReadChunk);
    paths.reserve(kListSortReadChunk);
    const size_t start = fSortJob->Count();
    size_t to = start;
    while (to < limit && (to == start || step.elapsed() < kListStepBudgetMs)) {
        const size_t from = to;
        to = std::min(limit, from + kListSortReadChunk);
        files.clear();
        paths.clear();
        for (size_t i = from; i < to; ++i) {
            const TZelvoListItem *item = asListItem(fSortJobItems[i]);
            if (!item->File()) {
                cancelSortJob();
                return;
            }
            files.push_back(item->File());
            paths.push_back(item->ZelvoPath());
        }
        fSortJob->Read(files, paths);
    }
    if (to < fSortJobItems.size()) {
        postSortJobStep();
        return;
    }
    startJobSort();
}

void TZelvoListView::startJobSort()
{
    auto arranged = std::make_shared<TArrangedItems>();
    arranged->items.swap(fSortJobItems);
    fSortJobArranged = arranged;
    fSortJob->Start([arranged](const std::vector<quint32> &order) {
        arranged->Arrange(order);
        arranged->Place();
    });
    if (!fSortJobTimer) {
        fSortJobTimer = new QTimer(this);
        fSortJobTimer->setInterval(kListSortPollMs);
        connect(fSortJobTimer, &QTimer::timeout, this, [this] { sortJobTick(); });
    }
    fSortJobTimer->start();
}

void TZelvoListView::sortJobTick()
{
    if (!fSortJob) {
        fSortJobTimer->stop();
        return;
    }
    if (fSortRead) {
        // An item changed while its values were read: read again.
        if (fSortRead->stopped) {
            restartSortJob();
            return;
        }
        if (!fSortRead->done.load(std::memory_order_acquire))
            return;
        const std::shared_ptr<TSortRead> read = std::move(fSortRead);
        if (read->failed) {
            cancelSortJob();
            sortAndRegroup();
            return;
        }
        fSortJobItems.swap(read->items);
        fSortLeftovers.swap(read->leftovers);
        fSortLeftoverNext = 0;
        fSortReadingLeftovers = true;
    }
    if (fSortReadingLeftovers) {
        if (sortJobItemsChanged()) {
            restartSortJob();
            return;
        }
        if (!readSortLeftovers()) {
            cancelSortJob();
            sortAndRegroup();
            return;
        }
        if (fSortLeftoverNext < fSortLeftovers.size())
            return;
        fSortReadingLeftovers = false;
        fSortLeftovers.clear();
        startJobSort();
        return;
    }
    if (!fSortJob->Done())
        return;
    fSortJobTimer->stop();
    if (sortJobItemsChanged()) {
        restartSortJob();
        return;
    }
    // The order and the list's old order buffer are large: freed off the main thread.
    FreeOffTheMainThread(std::make_shared<std::vector<quint32>>(fSortJob->TakeOrder()));
    std::shared_ptr<TArrangedItems> arranged = std::move(fSortJobArranged);
    fJobOrder.swap(arranged->ordered);
    cancelSortJob();
    // The items' buffer serves the next job.
    arranged->items.clear();
    fSortJobItems.swap(arranged->items);
    const auto freeArranged
        = qScopeGuard([&arranged] { FreeOffTheMainThread(std::move(arranged)); });
    BeginUpdate();
    {
        fApplyJobOrder = true;
        const auto applied = qScopeGuard([this] {
            fApplyJobOrder = false;
            fJobOrder.clear();
        });
        sortAndRegroup();
        // Taken: the items stand as arranged, whose places the sorting thread worked out.
        if (fJobOrder.empty())
            fModel.Items().IndexInPlaces(arranged->places);
    }
    EndUpdate();
}

bool TZelvoListView::startAsyncMerge(std::unique_ptr<TZelvoSortRun> &run,
                                     const std::vector<TEasyItem *> &items)
{
    auto merge = std::make_shared<TAsyncMerge>();
    // The rows that come meanwhile have their values taken in here, to follow the merged ones:
    // read or taken over from their batches as they come, not all at once after the merge.
    std::unique_ptr<TZelvoSortRun> tail = run->EmptyLike();
    merge->run = std::move(run);
    merge->rows.items.swap(fMergeItemsSpare);
    merge->rows.items.assign(items.begin(), items.end());
    merge->count = items.size();
    try {
        // The thread owns the merge with the list: a list gone or on to other rows leaves it to
        // end and free the run there.
        std::thread([merge] {
            Platform::LowerCurrentThreadPriority();
            merge->order = TZelvoFileCollection::MergeRun(*merge->run, &merge->cancelled);
            if (merge->cancelled.load(std::memory_order_relaxed)) {
                merge->run.reset();
                return;
            }
            // The list grows on while it lists: its next merge and sort find buffers with room,
            // faulted in here rather than on the window's thread.
            const size_t room = merge->rows.items.size() / 2;
            merge->rows.Arrange(merge->order, room);
            TArrangedItems::ReserveTouched(merge->rows.items, merge->rows.items.size() + room);
            // The window then writes the merged rows' indexes in memory order.
            merge->rows.Place();
            merge->done.store(true, std::memory_order_release);
        }).detach();
    } catch (const std::system_error &) {
        run = std::move(merge->run);
        merge->rows.items.swap(fMergeItemsSpare);
        return false;
    }
    fAsyncMerge = std::move(merge);
    releaseSortRun(std::exchange(fModel.SortRun(), std::move(tail)));
    fAsyncMergeValues = fValuesGeneration;
    if (!fAsyncMergeTimer) {
        fAsyncMergeTimer = new QTimer(this);
        fAsyncMergeTimer->setInterval(kListSortPollMs);
        connect(fAsyncMergeTimer, &QTimer::timeout, this, [this] { asyncMergeTick(); });
    }
    fAsyncMergeTimer->start();
    return true;
}

void TZelvoListView::cancelAsyncMerge()
{
    // The run of the rows that came meanwhile is of no use without the merge.
    if (fAsyncMerge) {
        fAsyncMerge->cancelled.store(true, std::memory_order_relaxed);
        releaseSortRun(std::move(fModel.SortRun()));
    }
    fAsyncMerge.reset();
    if (fAsyncMergeTimer)
        fAsyncMergeTimer->stop();
}

void TZelvoListView::asyncMergeTick()
{
    if (!fAsyncMerge) {
        fAsyncMergeTimer->stop();
        return;
    }
    if (!fAsyncMerge->done.load(std::memory_order_acquire))
        return;
    fAsyncMergeTimer->stop();
    std::shared_ptr<TAsyncMerge> merge = std::move(fAsyncMerge);
    // The thread's order is large: freed on the freeing thread.
    const auto freeMerge = qScopeGuard([&merge] { FreeOffTheMainThread(std::move(merge)); });
    std::unique_ptr<TZelvoSortRun> tail = std::move(fModel.SortRun());
    const std::vector<TEasyItem *> &merged = merge->rows.items;
    const size_t count = merged.size();
    bool same = fFolder && fValuesGeneration == fAsyncMergeValues && GroupCount() <= 1
                && size_t(ItemCount()) >= count && merge->rows.ordered.size() == count;
    for (size_t i = 0; same && i < count; ++i)
        same = Item(int(i)) == merged[i];
    // Its buffer serves the next merge, which the rows that came meanwhile start below: a new
    // one of a million rows costs the page faults of 8 MB.
    if (fMergeItemsSpare.capacity() < merge->rows.items.capacity()) {
        merge->rows.items.clear();
        fMergeItemsSpare.swap(merge->rows.items);
    }
    BeginUpdate();
    if (!same) {
        // Rows went or changed meanwhile: sorted anew (off the main thread when many).
        releaseSortRun(std::move(merge->run));
        releaseSortRun(std::move(tail));
        fModel.ForgetShownOrder();
        sortAndRegroup();
        EndUpdate();
        return;
    }
    // The list's old order buffer goes with the merge, off the main thread.
    fJobOrder.swap(merge->rows.ordered);
    for (int i = int(count); i < ItemCount(); ++i)
        fJobOrder.push_back(Item(i));
    {
        fApplyJobOrder = true;
        const auto applied = qScopeGuard([this] {
            fApplyJobOrder = false;
            fJobOrder.clear();
        });
        sortAndRegroup();
        // Taken: the merged rows stand as arranged, the rows that came meanwhile after them.
        if (fJobOrder.empty())
            fModel.Items().IndexInPlaces(merge->rows.places);
    }
    // The run holds the merged rows' values in their order; rows that came meanwhile are merged
    // with it next.
    fModel.SortRun() = std::move(merge->run);
    if (tail && tail->Count() == size_t(ItemCount()) - count
        && fFolder->CanMergeInto(*tail, fSortType))
        TZelvoFileCollection::AppendRun(*fModel.SortRun(), *tail);
    releaseSortRun(std::move(tail));
    if (size_t(ItemCount()) > count && !fModel.SortHeld()) {
        fModel.BeginMerge();
        const auto noMerge = qScopeGuard([this] { fModel.EndMerge(); });
        sortAndRegroup();
    }
    EndUpdate();
}

void TZelvoListView::releaseSortRun(std::unique_ptr<TZelvoSortRun> run)
{
    FreeOffTheMainThread(std::shared_ptr<TZelvoSortRun>(std::move(run)));
}

bool TZelvoListView::sortItemsByValues(std::vector<TEasyItem *> &items,
                                       TEasySortDirection direction)
{
    if (fAsyncMerge && !fApplyJobOrder) {
        // A listing's rows that come while the rows in place are merged wait at the end.
        if (fModel.Merging())
            return true;
        cancelAsyncMerge();
    }
    // Whatever sorts here, the sorted run is known anew below, or not at all.
    std::unique_ptr<TZelvoSortRun> run = std::move(fModel.SortRun());
    // A descending sort of the control would turn the ties around: left to the control.
    if (!fFolder || direction == esdDescending) {
        releaseSortRun(std::move(run));
        return false;
    }
    const bool whole = items.size() == size_t(ItemCount());
    // A new order for many items: worked out off the main thread, the items keep their order
    // meanwhile.
    if (!fModel.Merging() && whole && items.size() >= size_t(BackgroundSortMinimum())
        && !fModel.InSortOrder() && startSortJob()) {
        releaseSortRun(std::move(run));
        return true;
    }
    // The run is at the front of the control's items only while one group holds them all; type
    // texts may still come from the background requests and change the order of a run.
    const bool keep
        = fModel.Merging() && whole && fSortType != stTypeAsc && fSortType != stTypeDesc;
    const bool merge = keep && run && run->Count() > 0 && run->Count() <= items.size()
                       && fFolder->CanMergeInto(*run, fSortType);
    const size_t from = merge ? run->Count() : 0;
    std::vector<const TZelvoFile *> files;
    std::vector<QStringView> paths;
    if (!TZelvoListModel::ReadSortValues(items, from, files, paths)) {
        releaseSortRun(std::move(run));
        return false;
    }
    std::vector<quint32> order;
    if (merge && items.size() >= AsyncMergeMinimum()) {
        // The new rows' values are read here; the merge itself, over every row, runs off the
        // main thread.
        if (!files.empty())
            fFolder->AppendToRun(*run, files, paths);
        if (startAsyncMerge(run, items))
            return true;
        order = TZelvoFileCollection::MergeRun(*run);
    } else if (merge) {
        order = fFolder->MergeOrder(*run, files, paths);
    } else {
        if (keep && !run)
            run = std::make_unique<TZelvoSortRun>();
        order = fFolder->SortOrder(files, fSortType, &paths, keep ? run.get() : nullptr);
    }
    std::vector<TEasyItem *> sorted;
    sorted.reserve(items.size());
    for (const quint32 position : order)
        sorted.push_back(items[position]);
    items.swap(sorted);
    if (whole)
        fModel.SortedInOrder();
    if (keep && run && run->Count() == items.size())
        fModel.SortRun() = std::move(run);
    else
        releaseSortRun(std::move(run));
    return true;
}
