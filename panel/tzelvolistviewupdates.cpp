#include "panel/tzelvolistview.h"

#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "panel/teasyeditmanager.h"
#include "panel/tzelvolistitem.h"

#include <QScopeGuard>

#include <memory>

// The list kept in step with its folder: refreshing in place and the change hub's reports.

namespace {

// A shown folder deleted with its parents: how far up the list looks for one that still exists.
constexpr int kListMaxLevelsUp = 64;
// The tag of an item a change report removed, until the removal pass of the step takes it.
constexpr qintptr kListRemovedTag = -1;

} // namespace

// ---- the items against a new listing

void TZelvoListView::queueSort()
{
    if (!fModel.QueueSort())
        return;
    // The sort lock keeps every item added meanwhile from sorting the list again.
    LockSort();
    postTidy();
}

void TZelvoListView::queueRemoval(TZelvoListItem *item)
{
    // Out of the index now (a new item of the path may come in the same step); out of the list
    // with the others of the step, in one pass.
    fModel.Index().remove(TZelvoPathKey(item->ZelvoPath()));
    item->SetTag(kListRemovedTag);
    fModel.QueueRemoval();
    postTidy();
}

void TZelvoListView::postTidy()
{
    if (!fModel.PostTidy())
        return;
    // Runs before the list repaints: repaints are posted at a lower priority.
    QMetaObject::invokeMethod(
        this, [this] { tidyUp(); }, Qt::QueuedConnection);
}

void TZelvoListView::tidyUp()
{
    fModel.TidyRan();
    // Either may have been dropped meanwhile (the list emptied, the sort done at once).
    if (!fModel.RemovalQueued() && !fModel.SortQueued())
        return;
    BeginUpdate();
    if (fModel.TakeQueuedRemoval()) {
        forgetSortedRun();
        DeleteItemsIf([](const TEasyItem &item) { return item.Tag() == kListRemovedTag; });
    }
    if (fModel.TakeQueuedSort()) {
        UnlockSort();
        sortAndRegroup();
    }
    EndUpdate();
}

// ---- refreshing in place

void TZelvoListView::ModelItemChanged(TZelvoListItem &item)
{
    item.Invalidate();
}

void TZelvoListView::QuickUpdate(bool forceUpdate)
{
    if (!fFolder || !fActivated || DelayUpdatePending() || fModel.Busy().contains(lvbUpdate)
        || fFolder->FolderStates().contains(fsEnumerating) || !fFolder->CanQuickRefresh())
        return;
    // A folder on its way in replaces everything anyway.
    if (fNewFolder)
        return;
    if (!forceUpdate
        && (!fModel.Busy().isEmpty() || (FolderItem() && FolderItem()->IsSlowFolder())
            || fRefreshFolder || fWatch.ShownFolderUnchanged() || refreshedWhatChanged()))
        return;

    ++UpdateLockCount;
    const auto unlock = qScopeGuard([this] { --UpdateLockCount; });
    TZelvoEnumerationOption options = FEnumerationOptions;
    if (!forceUpdate)
        options.include(eoSilent);
    fModel.Loader().Refresh(options, fListFileSystemInBackground);
}

// ---- change reports

void TZelvoListView::UpdateItem(TZelvoFile *item,
                                TZelvoUpdateType updateType,
                                TZelvoHighLight highLight,
                                qint32)
{
    if (DelayUpdatePending() || !fActivated || !fFolder || !FolderItem() || UpdateLockCount > 0)
        return;
    if (fFolder->FolderStates().contains(fsEnumerating)) {
        // A refresh of another folder, or a highlight, changes nothing here.
        if (updateType != utNone
            && (updateType != utRefresh || !item || item->EqualItemAbsolute(FolderItem(), false)))
            fModel.SetReportsWhileListing(true);
        return;
    }
    switch (updateType) {
    case utAdded:
        if (item)
            itemAdded(item, highLight);
        break;
    case utDeleted:
        if (!item)
            break;
        if (item->EqualItemAbsolute(FolderItem(), false) || item->IsChild(FolderItem(), false))
            shownFolderDeleted(item);
        else if (TZelvoListItem *found = Find(item->ZelvoPath()))
            queueRemoval(found);
        break;
    case utRefresh:
        // A refresh of another folder is not this list's business.
        if (!item || item->EqualItemAbsolute(FolderItem(), false))
            QuickUpdate(true);
        break;
    case utNone:
        if (item && highLight == hlHighlight)
            focusItem(Find(item->ZelvoPath()), true);
        break;
    case utChanged:
    case utFolderSize:
        if (item)
            itemChanged(item, updateType, highLight);
        break;
    }
}

void TZelvoListView::itemAdded(const TZelvoFile *item, TZelvoHighLight highLight)
{
    TZelvoFile *shown = FolderItem();
    if (!shown->IsChild(item, false))
        return;
    if (!shown->IsChild(item, true)) {
        // Something deeper down: the child of the shown folder on its path is what changed.
        if (const std::unique_ptr<TZelvoFile> parent = item->GetParent())
            itemAdded(parent.get(), highLight);
        return;
    }
    TZelvoListItem *found = Find(item->ZelvoPath());
    // A hidden file that the listing would have left out stays out.
    if (!found && fModel.LeavesOut(*item))
        return;
    if (found) {
        forgetSortedRun();
        found->File()->Update();
        // A file written over keeps its item: a selected one brings its new size to the sums.
        UpdateSelectionSize(found);
        found->SetHandled(false);
        found->ResetText();
        found->Invalidate();
    } else {
        // A burst of new files (a copy into the shown folder) is sorted once; an item to focus
        // needs its place now.
        found = addSingle(const_cast<TZelvoFile *>(item), false, highLight != hlNone);
        if (!found)
            return;
    }
    if (!hasFocus() || highLight == hlNone)
        return;
    focusItem(found, true);
    if (highLight == hlRename)
        EditManager()->BeginEdit(found, 0);
}

void TZelvoListView::itemChanged(const TZelvoFile *item,
                                 TZelvoUpdateType updateType,
                                 TZelvoHighLight highLight)
{
    TZelvoListItem *found = Find(item->ZelvoPath());
    // ".." carries the path of the folder above: a report about that folder is not about it.
    if (!found || found->File()->IsUpFolder())
        return;
    // The report's size is the news; the item would otherwise keep the one it had.
    const qint64 folderSize = updateType == utFolderSize ? item->GetFolderSize() : -1;
    // The icon is fetched anew by a background request, not here on the main thread.
    forgetSortedRun();
    if (!found->ReplaceFile(item->Clone(), 1, false))
        return;
    TZelvoFile *file = found->File();
    file->Update();
    found->SetHandled(false);
    if (updateType == utFolderSize)
        file->SetFolderSize(folderSize);
    // The sizes as read from the disk now, not as the report's copy had them.
    UpdateSelectionSize(found);
    found->SetGhosted(TZelvoListModel::Ghosted(*file));
    found->Invalidate();
    if (updateType == utFolderSize && (fSortType == stSizeAsc || fSortType == stSizeDesc))
        queueSort();
    if (highLight == hlHighlight && (hasFocus() || fActive))
        focusItem(found, true);
}

bool TZelvoListView::refreshedWhatChanged()
{
    return fWatch.RefreshWhatChanged([this](const TZelvoDiskFile &entry) {
        if (entry.FileExistsFlag())
            itemAdded(&entry, hlNone);
        else if (TZelvoListItem *found = Find(entry.ZelvoPath()))
            queueRemoval(found);
    });
}

void TZelvoListView::shownFolderDeleted(const TZelvoFile *item)
{
    std::unique_ptr<TZelvoFile> target = item->GetParent();
    // A whole tree removed: the nearest folder above that is still there.
    for (int level = 0;
         target && target->IsFileSystem() && !target->GetFileExists() && level < kListMaxLevelsUp;
         ++level)
        target = target->GetParent();
    if (!target)
        target = SystemDriveRootItem();
    SetFolderItem(target.get());
}
