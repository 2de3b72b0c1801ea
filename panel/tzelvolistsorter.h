#pragma once

#include "filesystem/tzelvofilecollection.h"
#include "panel/teasyitems.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <vector>

class QTimer;
class TZelvoListModel;

// The orders of a list model's items worked out off the main thread: a new order of many items
// (a job whose values are read in steps, or on a thread of their own, and sorted on the job's
// thread), and a listing's merge of its sorted run with the rows that came. The items keep their
// order meanwhile; a ready order is handed to the model's observer, whose sort takes it
// (TakeOrder), and an order of items that changed meanwhile is worked out anew or dropped. The
// items' sort by values (SortItems) decides which way a sort goes.
//
// Main thread only; the threads it starts touch only what they were handed, and the thread that
// reads a job's values no item once stopped (StopRead).
class TZelvoListSorter : public QObject
{
public:
    // From this many items on, a sort by a new order is worked out off the main thread.
    static constexpr int BackgroundSortItems = 200000;
    // A job reads at most this many items' values a step (some 30 ms), in chunks, and no more
    // chunks once the step took StepBudgetMs.
    static constexpr size_t ReadPerStep = 50000;
    static constexpr size_t ReadChunk = 4096;
    // Items taken into a job's snapshot between looks at the step's time.
    static constexpr size_t GatherChunk = 65536;
    static constexpr qint64 StepBudgetMs = 15;
    // How often the sorter looks whether its thread is done.
    static constexpr int PollMs = 10;

    // Rows handed to a thread with their order (read by both sides, written by neither
    // meanwhile), which the thread also puts them in: a million pointers arranged there, not on
    // the window's thread.
    struct TArrangedItems
    {
        std::vector<TEasyItem *> items;
        std::vector<TEasyItem *> ordered;
        // Each item with its place in ordered, in the order the items lie in memory (see
        // TEasyItemCollection::IndexInPlaces); filled by Place.
        std::vector<std::pair<TEasyItem *, quint32>> places;

        // room: capacity beyond the order, faulted in here, for a list that grows into it later
        // (the buffer serves the window's next sort of the rows).
        void Arrange(const std::vector<quint32> &order, size_t room = 0);
        // Gives items a capacity of at least capacity, every page of it written once on this
        // thread: the thread that fills it later copies into memory at hand rather than faulting
        // it in.
        static void ReserveTouched(std::vector<TEasyItem *> &items, size_t capacity);
        void Place();
    };

    // A listing's merge of its sorted run with the rows that came, on a thread of its own.
    struct TAsyncMerge
    {
        std::unique_ptr<TZelvoSortRun> run;
        std::vector<quint32> order;
        TArrangedItems rows; // the rows merged, as they stood
        // How many rows, set before the thread starts: the thread regrows rows.items meanwhile.
        size_t count = 0;
        std::atomic<bool> done{false};
        // The list went on without it: the thread ends early and frees the run at once, before
        // what the list does next (a new order of a million) takes as much again.
        std::atomic<bool> cancelled{false};
    };

    explicit TZelvoListSorter(TZelvoListModel &model);
    ~TZelvoListSorter() override;

    // From this many items on, a sort by a new order goes off the main thread (tests lower it);
    // a listing's merge of a quarter as many rows costs about as much, and goes there too.
    static int BackgroundSortMinimum();
    static void SetBackgroundSortMinimum(int items);
    static size_t AsyncMergeMinimum();

    // Whether a new order, or a listing's merge, is on its way.
    bool Pending() const { return fSortJob != nullptr || fAsyncMerge != nullptr; }
    // Whether a new order's values are being read on a thread of their own (until the sorter
    // looks at the thread's result).
    bool Reading() const { return fSortRead != nullptr; }
    // The listing's merge on its way, null while none is: the rows up to its count are merged,
    // the model's run holds the values of the rows that came since.
    const std::shared_ptr<TAsyncMerge> &AsyncMerge() const { return fAsyncMerge; }

    // The control's sort of a group's items (in their present order) by values read once per
    // item: a new order of many items starts a job (they keep their order, true); in a
    // listing's merge the rows that came merge with the sorted run (off the main thread for
    // many). False (left to the control) for a descending sort or without a folder.
    bool SortItems(std::vector<TEasyItem *> &items, bool descending);
    // The ready order for the control's sort while the observer applies it; false otherwise, or
    // for a descending sort (the control's).
    bool TakeOrder(std::vector<TEasyItem *> &order, bool descending);

    // The items changed other than by adding at the end: no sorted run is known, and values
    // read may be out of date.
    void ForgetSortedRun();
    // Drops a job (a sort still running on its thread ends on its own).
    void CancelJob();
    void CancelAsyncMerge();
    // Stops the thread reading a job's values before an item's file changes or goes: it touches
    // no item afterwards (waits for the chunk it reads, a millisecond or so).
    void StopRead();

private:
    struct TSortRead;

    // Frees a sorted run in a step of its own.
    static void releaseSortRun(std::unique_ptr<TZelvoSortRun> run);
    // False when the folder's class cannot sort that way (the sort is then done at once).
    bool startSortJob();
    void postSortJobStep();
    // Takes the items in steps, then reads their values (on a thread of their own, or here in
    // steps); once all are read, starts the job's sort.
    void continueSortJob();
    bool gatherJobItems();
    void readJobValues();
    void startJobSort();
    // While the job reads or sorts: applies its order once it is ready, if the items are still
    // those it read (otherwise it starts over).
    void sortJobTick();
    void applyJobOrder();
    bool sortReadOffThread() const;
    void startSortRead();
    // The values the read thread left to the main thread, in steps. False when an item has no
    // file any more.
    bool readSortLeftovers();
    void restartSortJob();
    bool sortJobItemsChanged() const;
    void startPollTimer(QTimer *&timer, void (TZelvoListSorter::*tick)());
    bool startAsyncMerge(std::unique_ptr<TZelvoSortRun> &run,
                         const std::vector<TEasyItem *> &items);
    void asyncMergeTick();
    // The order of the count rows merged, the rows that came meanwhile after them, applied;
    // those rows merge next.
    void applyMerge(TAsyncMerge &merge, size_t count, std::unique_ptr<TZelvoSortRun> tail);
    // The observer sorts the items now (none: nothing to show them).
    void sortNow();

    TZelvoListModel &fModel;
    // Counts replaced files: values a sort read may be out of date.
    quint64 fValuesGeneration = 0;
    // A new order worked out in steps and on its own thread: the items it reads (in their order
    // when it began), the generations they had, its poll timer, and its order once ready (given
    // to the control's sort while fApplyJobOrder is set).
    std::unique_ptr<TZelvoSortJob> fSortJob;
    std::vector<TEasyItem *> fSortJobItems;
    // While the job's values are read on a thread of their own (a new order of a large disk
    // folder); the items are the thread's until it is done or stopped.
    std::shared_ptr<TSortRead> fSortRead;
    // Then the positions of the items it left to the main thread, read from the next one on.
    std::vector<size_t> fSortLeftovers;
    size_t fSortLeftoverNext = 0;
    bool fSortReadingLeftovers = false;
    std::shared_ptr<TArrangedItems> fSortJobArranged; // the started job's items
    bool fSortJobPosted = false;
    bool fSortJobGathering = false; // fSortJobItems still being taken, in steps
    quint64 fSortJobGeneration = 0;
    quint64 fSortJobValues = 0;
    QTimer *fSortJobTimer = nullptr;
    std::vector<TEasyItem *> fJobOrder;
    bool fApplyJobOrder = false;
    // A listing's merge off the main thread: the rows keep their places until it is done (those
    // that come meanwhile wait at the end); then its order is swapped in if the rows merged are
    // still the first ones and their values unchanged, else they are sorted anew.
    std::shared_ptr<TAsyncMerge> fAsyncMerge;
    std::vector<TEasyItem *> fMergeItemsSpare; // the last merge's buffer, for the next
    quint64 fAsyncMergeValues = 0;
    QTimer *fAsyncMergeTimer = nullptr;
};
