#pragma once

// What the parts of the file list's code (tzelvolistview*.cpp) share: the sizes of its steps (the
// loader's) and the helpers of its items.

#include "filesystem/tzelvofile.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistloader.h"
#include "panel/tzelvolistview.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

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
