#pragma once

#include <memory>

class TZelvoFile;

// What a viewer asks of the view it was opened from: step to the next or previous item and focus
// the item it shows. The program hands the viewers one object that always answers for the active
// file panel; it is shared (std::shared_ptr) and lives as long as someone holds it. Main thread.
class IZelvoFileActiveContainer
{
public:
    virtual ~IZelvoFileActiveContainer() = default;

    // The view focuses item (matched by its unified path) and scrolls it into view; nothing when
    // it is not shown there. item stays the caller's.
    virtual void FocusItem(const TZelvoFile *item) = 0;
    // A clone of the item offset places after (before) the focused one; null without a focused
    // item or when that place lies outside the list. item is not used: the focus decides.
    virtual std::unique_ptr<TZelvoFile> GetNextItem(const TZelvoFile *item, int offset) = 0;
    virtual std::unique_ptr<TZelvoFile> GetPrevItem(const TZelvoFile *item, int offset) = 0;
};
