/*
 * Browsing moves items between two stacks: the end of fHistoryBack is the current folder and the
 * end of fHistoryForward is the next one forward. ChangeFolder adds a clone at the back and drops
 * the forward list, while the four browse calls shift existing items with moveItem, under a lock
 * that is still set when contentChanged runs. Going back from C in [A, B, C] leaves [A, B] and
 * [C].
 */
#include "filesystem/tzelvohistory.h"

#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"

namespace zelvohistory {

// Holds the history locked for one browse operation, also when it leaves early.
class TLockHistoryGuard
{
public:
    explicit TLockHistoryGuard(bool &lock)
        : fLock(lock)
        , fWas(lock)
    {
        fLock = true;
    }
    // Restores the earlier value rather than false, so a guard nested inside another does not
    // unlock too soon.
    ~TLockHistoryGuard() { fLock = fWas; }

    TLockHistoryGuard(const TLockHistoryGuard &) = delete;
    TLockHistoryGuard &operator=(const TLockHistoryGuard &) = delete;

private:
    bool &fLock;
    bool fWas;
};

} // namespace zelvohistory

TZelvoHistory::TZelvoHistory() = default;

TZelvoHistory::~TZelvoHistory() = default;

void TZelvoHistory::contentChanged()
{
    if (fOnHistoryContentChanged)
        fOnHistoryContentChanged(this);
}

int TZelvoHistory::findItem(const TZelvoFileCollection &list, const TZelvoFile *item)
{
    if (!item)
        return -1;
    // The same path may be visited more than once: the very object picks its own visit.
    for (int i = 0; i < list.Count(); ++i) {
        if (list.GetFiles(i) == item)
            return i;
    }
    // A clone matches no address, so equality decides and the oldest match wins: a clone of A in
    // [A, B, A] gives 0.
    for (int i = 0; i < list.Count(); ++i) {
        if (item->EqualItemAbsolute(list.GetFiles(i), false))
            return i;
    }
    return -1;
}

void TZelvoHistory::moveItem(TZelvoFileCollection &from, int index, TZelvoFileCollection &to)
{
    TZelvoFile *item = from.ExtractFile(index);
    // After ExtractFile neither list owns the item, so one that AddFile refuses is freed here.
    if (!to.AddFile(item))
        delete item;
}

void TZelvoHistory::ChangeFolder(const TZelvoFile *folderItem)
{
    if (!folderItem)
        return;
    // Also keeps the forward list when the owner reports the folder that a browse call has just
    // made current.
    if (const TZelvoFile *current = CurrentFolder();
        current && current->EqualItemAbsolute(folderItem, false))
        return;
    // Cloned before the forward list is cleared, since folderItem may be an item of that list.
    std::unique_ptr<TZelvoFile> visit = folderItem->Clone();
    if (fHistoryBack.AddFile(visit.get()))
        visit.release();
    fHistoryForward.Clear();
    contentChanged();
}

TZelvoFile *TZelvoHistory::BrowseBack()
{
    if (fHistoryBack.Count() < 2)
        return nullptr;
    const zelvohistory::TLockHistoryGuard lock(fLockHistory);
    moveItem(fHistoryBack, fHistoryBack.Count() - 1, fHistoryForward);
    contentChanged();
    return CurrentFolder();
}

TZelvoFile *TZelvoHistory::BrowseForward()
{
    if (fHistoryForward.Count() == 0)
        return nullptr;
    const zelvohistory::TLockHistoryGuard lock(fLockHistory);
    moveItem(fHistoryForward, fHistoryForward.Count() - 1, fHistoryBack);
    contentChanged();
    return CurrentFolder();
}

bool TZelvoHistory::BrowseHistoryBack(const TZelvoFile *folderItem)
{
    const zelvohistory::TLockHistoryGuard lock(fLockHistory);
    const int index = findItem(fHistoryBack, folderItem);
    if (index < 0)
        return false;
    // Taking from the end keeps index valid and the order walkable: going to A in [A, B, C] leaves
    // [A] and forward [C, B], so B is next.
    for (int i = fHistoryBack.Count() - 1; i > index; --i)
        moveItem(fHistoryBack, i, fHistoryForward);
    contentChanged();
    return true;
}

bool TZelvoHistory::BrowseHistoryForward(const TZelvoFile *folderItem)
{
    const zelvohistory::TLockHistoryGuard lock(fLockHistory);
    const int index = findItem(fHistoryForward, folderItem);
    if (index < 0)
        return false;
    // The target moves too, because the current folder must end the back list: with forward [C, B]
    // and target C, B is appended, then C.
    for (int i = fHistoryForward.Count() - 1; i >= index; --i)
        moveItem(fHistoryForward, i, fHistoryBack);
    contentChanged();
    return true;
}

int TZelvoHistory::HistoryBackCount() const
{
    // An empty history has no current folder to leave out.
    return fHistoryBack.Count() > 0 ? fHistoryBack.Count() - 1 : 0;
}

int TZelvoHistory::HistoryForwardCount() const
{
    return fHistoryForward.Count();
}

TZelvoFile *TZelvoHistory::GetHistoryBackFile(int index) const
{
    return index >= 0 && index < fHistoryBack.Count() ? fHistoryBack.GetFiles(index) : nullptr;
}

TZelvoFile *TZelvoHistory::GetHistoryForwardFile(int index) const
{
    return index >= 0 && index < fHistoryForward.Count() ? fHistoryForward.GetFiles(index)
                                                         : nullptr;
}

std::unique_ptr<TZelvoFile> TZelvoHistory::GetLastFileSystemItem(bool createRootWhenNone) const
{
    // Starts with the current folder: [A, B, C] is asked as C, then B.
    for (int i = fHistoryBack.Count() - 1; i >= 1; --i) {
        const TZelvoFile *item = fHistoryBack.GetFiles(i);
        if (item->IsFileSystem() && item->IsFolder())
            return item->Clone();
    }
    if (createRootWhenNone)
        return SystemDriveRootItem();
    return nullptr;
}

TZelvoFile *TZelvoHistory::CurrentFolder() const
{
    return fHistoryBack.Count() > 0 ? fHistoryBack.GetFiles(fHistoryBack.Count() - 1) : nullptr;
}
