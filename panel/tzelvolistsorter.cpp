#include "panel/tzelvolistsorter.h"

#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistmodel.h"
#include "platform/threadpriority.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <typeinfo>

// Sorting many items without holding up the window: the values read and the order worked out
// off the main thread, a listing's rows merged with the sorted run.

namespace {

int &backgroundSortMinimum()
{
    static int minimum = TZelvoListSorter::BackgroundSortItems;
    return minimum;
}

const TZelvoListItem *sortedListItem(const TEasyItem *item)
{
    return static_cast<const TZelvoListItem *>(item);
}

} // namespace

// A job's values read on a thread of their own. The sorter stops it (StopRead) before any
// item's file changes or goes, and after that the thread touches no item: it reads a chunk at a
// time under the lock and looks whether it was stopped first. Only plain disk files are read
// there, whose values the sort reads are fields set when they were listed; the rest (".." and
// files of other classes, a size order's folders, whose size is cached as it is asked) are left
// to the main thread.
struct TZelvoListSorter::TSortRead
{
    std::mutex lock;
    bool stopped = false; // guarded by lock; written by the main thread only
    std::atomic<bool> done{false};
    // The thread's until done.
    std::vector<TEasyItem *> items;
    std::vector<size_t> leftovers; // positions of the items left to the main thread
    bool failed = false;
};

void TZelvoListSorter::TArrangedItems::Arrange(const std::vector<quint32> &order, size_t room)
{
    if (room > 0)
        ReserveTouched(ordered, order.size() + room);
    else
        ordered.reserve(order.size());
    for (const quint32 position : order)
        ordered.push_back(items[position]);
}

void TZelvoListSorter::TArrangedItems::ReserveTouched(std::vector<TEasyItem *> &items,
                                                      size_t capacity)
{
    if (items.capacity() >= capacity)
        return;
    std::vector<TEasyItem *> room(capacity);
    std::copy(items.begin(), items.end(), room.begin());
    room.resize(items.size());
    items.swap(room);
}

void TZelvoListSorter::TArrangedItems::Place()
{
    places.reserve(ordered.size());
    for (size_t i = 0; i < ordered.size(); ++i)
        places.emplace_back(ordered[i], quint32(i));
    std::sort(places.begin(), places.end(), [](const auto &a, const auto &b) {
        return std::less<>()(a.first, b.first);
    });
}

TZelvoListSorter::TZelvoListSorter(TZelvoListModel &model)
    : fModel(model)
{}

TZelvoListSorter::~TZelvoListSorter()
{
    // The thread reading a job's values must not read items freed after this.
    StopRead();
}

int TZelvoListSorter::BackgroundSortMinimum()
{
    return backgroundSortMinimum();
}

void TZelvoListSorter::SetBackgroundSortMinimum(int items)
{
    backgroundSortMinimum() = std::max(items, 2);
}

size_t TZelvoListSorter::AsyncMergeMinimum()
{
    return size_t(std::max(backgroundSortMinimum() / 4, 2));
}

void TZelvoListSorter::ForgetSortedRun()
{
    // Called before values change: nothing may read them meanwhile.
    StopRead();
    ++fValuesGeneration;
    releaseSortRun(std::move(fModel.SortRun()));
}

void TZelvoListSorter::releaseSortRun(std::unique_ptr<TZelvoSortRun> run)
{
    FreeOffTheMainThread(std::shared_ptr<TZelvoSortRun>(std::move(run)));
}

void TZelvoListSorter::sortNow()
{
    if (IZelvoListModelObserver *observer = fModel.Observer())
        observer->ModelSortNow();
}

void TZelvoListSorter::startPollTimer(QTimer *&timer, void (TZelvoListSorter::*tick)())
{
    if (!timer) {
        timer = new QTimer(this);
        timer->setInterval(PollMs);
        connect(timer, &QTimer::timeout, this, [this, tick] { (this->*tick)(); });
    }
    timer->start();
}

bool TZelvoListSorter::sortReadOffThread() const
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

void TZelvoListSorter::startSortRead()
{
    auto read = std::make_shared<TSortRead>();
    read->items.swap(fSortJobItems);
    const TZelvoFileSortType sortType = fSortJob->SortType();
    const bool foldersApart = sortType == stSizeAsc || sortType == stSizeDesc;
    TZelvoSortJob *job = fSortJob.get();
    const auto work = [job, foldersApart](TSortRead &state) {
        std::vector<const TZelvoFile *> files;
        std::vector<QStringView> paths;
        files.reserve(ReadChunk);
        paths.reserve(ReadChunk);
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
            for (size_t from = 0; from < count; from += ReadChunk) {
                const std::lock_guard guard(state.lock);
                if (state.stopped)
                    return;
                const size_t to = std::min(count, from + ReadChunk);
                size_t first = from;
                const auto flush = [&](size_t next) {
                    if (!files.empty())
                        job->ReadAt(files, paths, quint32(first));
                    files.clear();
                    paths.clear();
                    first = next;
                };
                for (size_t i = from; i < to; ++i) {
                    const TZelvoListItem *item = sortedListItem(state.items[i]);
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
    startPollTimer(fSortJobTimer, &TZelvoListSorter::sortJobTick);
}

void TZelvoListSorter::StopRead()
{
    if (!fSortRead || fSortRead->stopped)
        return;
    const std::lock_guard guard(fSortRead->lock);
    fSortRead->stopped = true;
}

bool TZelvoListSorter::readSortLeftovers()
{
    // Many of them (a folder of another class, a size order of a folder of folders) are read in
    // steps, as a job of other files is, a run of neighbours at a time.
    QElapsedTimer step;
    step.start();
    std::vector<const TZelvoFile *> files;
    std::vector<QStringView> paths;
    while (fSortLeftoverNext < fSortLeftovers.size()
           && (files.empty() || step.elapsed() < StepBudgetMs)) {
        files.clear();
        paths.clear();
        const size_t first = fSortLeftovers[fSortLeftoverNext];
        while (fSortLeftoverNext < fSortLeftovers.size() && files.size() < ReadChunk
               && fSortLeftovers[fSortLeftoverNext] == first + files.size()) {
            const TZelvoListItem *item = sortedListItem(fSortJobItems[first + files.size()]);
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

bool TZelvoListSorter::startSortJob()
{
    if (fSortJob && fSortJob->SortType() == fModel.SortType())
        return true; // on its way (it starts over itself when the items changed)
    CancelJob();
    fSortJob = fModel.Folder()->PrepareSort(fModel.SortType());
    if (!fSortJob)
        return false;
    // The items are read from the next step on: the control's sort that asked is over by then.
    postSortJobStep();
    return true;
}

void TZelvoListSorter::postSortJobStep()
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

void TZelvoListSorter::CancelJob()
{
    // The thread reading the job's values is stopped before the job goes; a sort still running
    // on its thread is left to end on its own.
    StopRead();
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

bool TZelvoListSorter::sortJobItemsChanged() const
{
    return fModel.Items().Generation() != fSortJobGeneration || fValuesGeneration != fSortJobValues;
}

void TZelvoListSorter::restartSortJob()
{
    const TZelvoFileSortType sortType = fSortJob->SortType();
    CancelJob();
    // Sorted meanwhile (a batch of a listing, a sort at once): nothing left to do.
    if (!fModel.Folder() || sortType != fModel.SortType() || fModel.InSortOrder())
        return;
    if (!startSortJob())
        sortNow();
}

void TZelvoListSorter::continueSortJob()
{
    if (!fSortJob || fSortJobPosted || fSortRead || fSortReadingLeftovers)
        return;
    if (fSortJobItems.empty() || fSortJobGathering) {
        if (!gatherJobItems())
            return;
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
    readJobValues();
}

bool TZelvoListSorter::gatherJobItems()
{
    const TEasyItemCollection &items = fModel.Items();
    if (fSortJobItems.empty()) {
        // The items as they are now; one group holds them all, or the order is not the job's.
        if (!fModel.Folder() || items.GroupCount() > 1 || items.Count() < 2) {
            CancelJob();
            sortNow();
            return false;
        }
        fSortJobItems.reserve(size_t(items.Count()));
        fSortJobGeneration = items.Generation();
        fSortJobValues = fValuesGeneration;
        fSortJobGathering = true;
    } else if (sortJobItemsChanged()) {
        restartSortJob();
        return false;
    }
    // Taken in steps: the first sort of a million fills a new buffer, and its page faults
    // alone held the window for a tenth of a second.
    QElapsedTimer step;
    step.start();
    const size_t count = size_t(items.Count());
    while (fSortJobItems.size() < count
           && (fSortJobItems.empty() || step.elapsed() < StepBudgetMs)) {
        const size_t to = std::min(count, fSortJobItems.size() + GatherChunk);
        for (size_t i = fSortJobItems.size(); i < to; ++i)
            fSortJobItems.push_back(items.Item(int(i)));
    }
    if (fSortJobItems.size() < count) {
        postSortJobStep();
        return false;
    }
    fSortJobGathering = false;
    return true;
}

void TZelvoListSorter::readJobValues()
{
    // Chunks until the step's time is used up: a loaded or slow machine reads fewer items a
    // step, not a longer step.
    QElapsedTimer step;
    step.start();
    const size_t limit = std::min(fSortJobItems.size(), fSortJob->Count() + ReadPerStep);
    std::vector<const TZelvoFile *> files;
    std::vector<QStringView> paths;
    files.reserve(ReadChunk);
    paths.reserve(ReadChunk);
    const size_t start = fSortJob->Count();
    size_t to = start;
    while (to < limit && (to == start || step.elapsed() < StepBudgetMs)) {
        const size_t from = to;
        to = std::min(limit, from + ReadChunk);
        files.clear();
        paths.clear();
        for (size_t i = from; i < to; ++i) {
            const TZelvoListItem *item = sortedListItem(fSortJobItems[i]);
            if (!item->File()) {
                CancelJob();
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

void TZelvoListSorter::startJobSort()
{
    auto arranged = std::make_shared<TArrangedItems>();
    arranged->items.swap(fSortJobItems);
    fSortJobArranged = arranged;
    fSortJob->Start([arranged](const std::vector<quint32> &order) {
        arranged->Arrange(order);
        arranged->Place();
    });
    startPollTimer(fSortJobTimer, &TZelvoListSorter::sortJobTick);
}

void TZelvoListSorter::sortJobTick()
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
            CancelJob();
            sortNow();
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
            CancelJob();
            sortNow();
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
    applyJobOrder();
}

void TZelvoListSorter::applyJobOrder()
{
    // The order and the list's old order buffer are large: freed off the main thread.
    FreeOffTheMainThread(std::make_shared<std::vector<quint32>>(fSortJob->TakeOrder()));
    std::shared_ptr<TArrangedItems> arranged = std::move(fSortJobArranged);
    fJobOrder.swap(arranged->ordered);
    CancelJob();
    // The items' buffer serves the next job.
    arranged->items.clear();
    fSortJobItems.swap(arranged->items);
    const auto freeArranged
        = qScopeGuard([&arranged] { FreeOffTheMainThread(std::move(arranged)); });
    const auto forget = qScopeGuard([this] { fJobOrder.clear(); });
    IZelvoListModelObserver *observer = fModel.Observer();
    if (!observer)
        return;
    observer->ModelOrderReady([this, observer, &arranged] {
        fApplyJobOrder = true;
        const auto applied = qScopeGuard([this] {
            fApplyJobOrder = false;
            fJobOrder.clear();
        });
        observer->ModelSortNow();
        // Taken: the items stand as arranged, whose places the sorting thread worked out.
        if (fJobOrder.empty())
            fModel.Items().IndexInPlaces(arranged->places);
    });
}

bool TZelvoListSorter::TakeOrder(std::vector<TEasyItem *> &order, bool descending)
{
    // The order worked out off the main thread for these very items, as SortItems would take
    // it (a descending sort is the control's).
    if (!fApplyJobOrder || !fModel.Folder() || descending
        || fJobOrder.size() != size_t(fModel.ItemCount()))
        return false;
    order.swap(fJobOrder);
    fModel.SortedInOrder();
    releaseSortRun(std::move(fModel.SortRun()));
    return true;
}

bool TZelvoListSorter::startAsyncMerge(std::unique_ptr<TZelvoSortRun> &run,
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
    startPollTimer(fAsyncMergeTimer, &TZelvoListSorter::asyncMergeTick);
    return true;
}

void TZelvoListSorter::CancelAsyncMerge()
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

void TZelvoListSorter::asyncMergeTick()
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
    const TEasyItemCollection &items = fModel.Items();
    bool same = fModel.Folder() && fValuesGeneration == fAsyncMergeValues && items.GroupCount() <= 1
                && size_t(items.Count()) >= count && merge->rows.ordered.size() == count;
    for (size_t i = 0; same && i < count; ++i)
        same = items.Item(int(i)) == merged[i];
    // Its buffer serves the next merge, which the rows that came meanwhile start below: a new
    // one of a million rows costs the page faults of 8 MB.
    if (fMergeItemsSpare.capacity() < merge->rows.items.capacity()) {
        merge->rows.items.clear();
        fMergeItemsSpare.swap(merge->rows.items);
    }
    IZelvoListModelObserver *observer = fModel.Observer();
    if (!same || !observer) {
        // Rows went or changed meanwhile: sorted anew (off the main thread when many).
        releaseSortRun(std::move(merge->run));
        releaseSortRun(std::move(tail));
        fModel.ForgetShownOrder();
        if (observer)
            observer->ModelOrderReady([observer] { observer->ModelSortNow(); });
        return;
    }
    observer->ModelOrderReady(
        [this, &merge, count, &tail] { applyMerge(*merge, count, std::move(tail)); });
}

void TZelvoListSorter::applyMerge(TAsyncMerge &merge,
                                  size_t count,
                                  std::unique_ptr<TZelvoSortRun> tail)
{
    const TEasyItemCollection &items = fModel.Items();
    // The list's old order buffer goes with the merge, off the main thread.
    fJobOrder.swap(merge.rows.ordered);
    for (int i = int(count); i < items.Count(); ++i)
        fJobOrder.push_back(items.Item(i));
    {
        fApplyJobOrder = true;
        const auto applied = qScopeGuard([this] {
            fApplyJobOrder = false;
            fJobOrder.clear();
        });
        sortNow();
        // Taken: the merged rows stand as arranged, the rows that came meanwhile after them.
        if (fJobOrder.empty())
            fModel.Items().IndexInPlaces(merge.rows.places);
    }
    // The run holds the merged rows' values in their order; rows that came meanwhile are merged
    // with it next.
    fModel.SortRun() = std::move(merge.run);
    if (tail && tail->Count() == size_t(items.Count()) - count
        && fModel.Folder()->CanMergeInto(*tail, fModel.SortType()))
        TZelvoFileCollection::AppendRun(*fModel.SortRun(), *tail);
    releaseSortRun(std::move(tail));
    if (size_t(items.Count()) > count && !fModel.SortHeld()) {
        fModel.BeginMerge();
        const auto noMerge = qScopeGuard([this] { fModel.EndMerge(); });
        sortNow();
    }
}

bool TZelvoListSorter::SortItems(std::vector<TEasyItem *> &items, bool descending)
{
    if (fAsyncMerge && !fApplyJobOrder) {
        // A listing's rows that come while the rows in place are merged wait at the end.
        if (fModel.Merging())
            return true;
        CancelAsyncMerge();
    }
    // Whatever sorts here, the sorted run is known anew below, or not at all.
    std::unique_ptr<TZelvoSortRun> run = std::move(fModel.SortRun());
    // A descending sort of the control would turn the ties around: left to the control.
    TZelvoFolder *folder = fModel.Folder();
    if (!folder || descending) {
        releaseSortRun(std::move(run));
        return false;
    }
    const TZelvoFileSortType sortType = fModel.SortType();
    const bool whole = items.size() == size_t(fModel.ItemCount());
    // A new order for many items: worked out off the main thread, the items keep their order
    // meanwhile.
    if (!fModel.Merging() && whole && items.size() >= size_t(BackgroundSortMinimum())
        && !fModel.InSortOrder() && startSortJob()) {
        releaseSortRun(std::move(run));
        return true;
    }
    // The run is at the front of the control's items only while one group holds them all; type
    // texts may still come from the background requests and change the order of a run.
    const bool keep = fModel.Merging() && whole && sortType != stTypeAsc && sortType != stTypeDesc;
    const bool merge = keep && run && run->Count() > 0 && run->Count() <= items.size()
                       && folder->CanMergeInto(*run, sortType);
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
            folder->AppendToRun(*run, files, paths);
        if (startAsyncMerge(run, items))
            return true;
        order = TZelvoFileCollection::MergeRun(*run);
    } else if (merge) {
        order = folder->MergeOrder(*run, files, paths);
    } else {
        if (keep && !run)
            run = std::make_unique<TZelvoSortRun>();
        order = folder->SortOrder(files, sortType, &paths, keep ? run.get() : nullptr);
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
