#pragma once

// What the parts of the file list's code (tzelvolistview*.cpp) share: the sizes of its steps (the
// loader's), the helpers of its items, and the state its threads share with it.

#include "filesystem/tzelvofile.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistloader.h"
#include "panel/tzelvolistview.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Rows handed to a thread with their order (read by both sides, written by neither
// meanwhile), which the thread also puts them in: a million pointers arranged there, not on the
// window's thread.
struct TZelvoListView::TArrangedItems
{
    std::vector<TEasyItem *> items;
    std::vector<TEasyItem *> ordered;

    // Each item with its place in ordered, in the order the items lie in memory (see
    // TEasyItemCollection::IndexInPlaces); filled by Place.
    std::vector<std::pair<TEasyItem *, quint32>> places;

    // room: capacity beyond the order, faulted in here, for a list that grows into it later
    // (the buffer serves the window's next sort of the rows).
    void Arrange(const std::vector<quint32> &order, size_t room = 0)
    {
        if (room > 0)
            ReserveTouched(ordered, order.size() + room);
        else
            ordered.reserve(order.size());
        for (const quint32 position : order)
            ordered.push_back(items[position]);
    }

    // Gives items a capacity of at least capacity, every page of it written once on this thread:
    // the thread that fills it later copies into memory at hand rather than faulting it in.
    static void ReserveTouched(std::vector<TEasyItem *> &items, size_t capacity)
    {
        if (items.capacity() >= capacity)
            return;
        std::vector<TEasyItem *> room(capacity);
        std::copy(items.begin(), items.end(), room.begin());
        room.resize(items.size());
        items.swap(room);
    }

    void Place()
    {
        places.reserve(ordered.size());
        for (size_t i = 0; i < ordered.size(); ++i)
            places.emplace_back(ordered[i], quint32(i));
        std::sort(places.begin(), places.end(), [](const auto &a, const auto &b) {
            return std::less<>()(a.first, b.first);
        });
    }
};

// A job's values read on a thread of their own. The list stops it (stopSortRead) before any
// item's file changes or goes, and after that the thread touches no item: it reads a chunk at a
// time under the lock and looks whether it was stopped first. Only plain disk files are read
// there, whose values the sort reads are fields set when they were listed; the rest (".." and
// files of other classes, a size order's folders, whose size is cached as it is asked) are left
// to the main thread.
struct TZelvoListView::TSortRead
{
    std::mutex lock;
    bool stopped = false; // guarded by lock; written by the main thread only
    std::atomic<bool> done{false};
    // The thread's until done.
    std::vector<TEasyItem *> items;
    std::vector<size_t> leftovers; // positions of the items left to the main thread
    bool failed = false;
};

struct TZelvoListView::TAsyncMerge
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

namespace ZelvoListParts {

// From this many items on, a sort by a new order goes off the main thread (see
// TZelvoListView::BackgroundSortItems; tests lower it).
int &BackgroundSortMinimum();

// A listing's merge of sorted rows costs the main thread about as much at a quarter of the size
// as a new order does at the whole: it goes off the main thread from there.
inline size_t AsyncMergeMinimum()
{
    return size_t(std::max(BackgroundSortMinimum() / 4, 2));
}

inline TZelvoListItem *asListItem(TEasyItem *item)
{
    return static_cast<TZelvoListItem *>(item);
}

inline std::unique_ptr<TZelvoFile> listCloneOf(const TZelvoFile *file)
{
    return file ? file->Clone() : nullptr;
}

} // namespace ZelvoListParts
