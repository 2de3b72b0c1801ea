#pragma once

// What the parts of the file list's code (tzelvolistview*.cpp) share: the sizes of its steps and
// the helpers of its items.

#include "filesystem/tzelvofile.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistview.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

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

namespace ZelvoListParts {

// From this many rows on, a listing's merge goes off the main thread (the sorter's).
inline size_t AsyncMergeMinimum()
{
    return TZelvoListSorter::AsyncMergeMinimum();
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
