#include "panel/tzelvolistviewparts.h"

#include "controls/tindicator.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvohistory.h"
#include "filesystem/tzelvoupdiritem.h"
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
#include <QScopeGuard>

#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <typeinfo>

// Listing a folder: at once or on its listing thread, its batches joining the list in steps.

using namespace ZelvoListParts;

// ---- opening folders

bool TZelvoListView::OpenFolder(TZelvoFolder *aFolder, const TZelvoFile *focusFolder)
{
    if (!aFolder)
        return false;
    // focusFolder may belong to the folder that goes below.
    std::unique_ptr<TZelvoFile> focusCopy = listCloneOf(focusFolder);

    switch (fModel.Loader().BeginOpen(aFolder, focusCopy, DelayUpdatePending() || !fActivated)) {
    case TZelvoOpenStep::Deferred:
        if (fActivated)
            fDelayUpdateTimer->start();
        return true;
    case TZelvoOpenStep::Refused:
        return false;
    case TZelvoOpenStep::Open:
        break;
    }

    // A listing of the shown folder again keeps the focused item.
    std::unique_ptr<TZelvoFile> focus;
    TZelvoFile *shown = FolderItem();
    if (!focusCopy && shown && FocusedItem() && aFolder->Folder()
        && aFolder->Folder()->EqualItemAbsolute(shown, false))
        focus = listCloneOf(asListItem(FocusedItem())->File());
    else
        focus = std::move(focusCopy);

    if (listsInBackground(*aFolder))
        aFolder->ListInBackground();
    const bool background = aFolder->FolderStates().contains(fsThreadedEnumeration);
    // The hourglass only while the list waits for the listing: asking whether the folder is slow
    // looks at its volume, which a background listing leaves to its thread.
    const bool slow = !background && aFolder->Folder() && aFolder->Folder()->IsSlowFolder();
    if (slow)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restoreCursor = qScopeGuard([slow] {
        if (slow)
            QApplication::restoreOverrideCursor();
    });

    if (fIndicator)
        fIndicator->SetActive(true);
    if (OnFolderStartChange)
        OnFolderStartChange(this, aFolder, lcsStart);

    if (background) {
        listInBackground(aFolder, focus.get());
        return true;
    }
    const bool listed = listAtOnce(aFolder, focus.get());
    if (listed) {
        if (OnFolderChanged)
            OnFolderChanged(this);
        if (OnFolderStartChange)
            OnFolderStartChange(this, aFolder, lcsFinish);
    } else {
        // The folder shown stays; a background listing of it that was cut short is sorted.
        flushSort();
        if (OnFolderStartChange)
            OnFolderStartChange(this, aFolder, lcsFailed);
        // Released only now, so that the handler still saw a whole folder.
        if (aFolder != fFolder)
            abortAndRelease(aFolder);
    }
    if (fIndicator)
        fIndicator->SetActive(false);
    return listed;
}

bool TZelvoListView::listAtOnce(TZelvoFolder *aFolder, const TZelvoFile *focusItem)
{
    BeginUpdate();
    const auto endUpdate = qScopeGuard([this] { EndUpdate(); });
    if (FocusedItem()) {
        const TZelvoFile *file = asListItem(FocusedItem())->File();
        if (file && file->GetFileType() == ftFolder)
            StoreFocusPosition();
    }

    QString failure;
    if (!fModel.Loader().OpenAtOnce(*aFolder, failure)) {
        showListingError(*aFolder, failure);
        return false;
    }

    showFolder(aFolder);
    fModel.SetBusy(lvbUpdate, true);
    privateMessage(1);
    LockSort();
    if (TZelvoListItem *target = fModel.Loader().JoinAtOnce(*aFolder, focusItem)) {
        SetFocusedItem(target);
        SetAnchorItem(target);
    }
    UnlockSort();
    sortAndRegroup();
    fModel.SetBusy(lvbUpdate, false);
    privateMessage(2);
    // The folder is shown with what was read; the user learns why the rest is missing.
    if (aFolder->ListingFailed())
        showListingError(*aFolder);
    return true;
}

bool TZelvoListView::listsInBackground(const TZelvoFolder &aFolder) const
{
    // The shown folder object itself is listed anew at once: a background listing replaces the
    // shown folder by another.
    return fListFileSystemInBackground && &aFolder != fFolder && aFolder.IsFileSystem()
           && !aFolder.FolderStates().contains(fsThreadedEnumeration);
}

int TZelvoListView::screenfulOfItems() const
{
    const QSize cell = CellSize(View());
    const QSize area = viewport()->size();
    const int rows = std::max(1, area.height() / std::max(1, cell.height()));
    const int columns
        = IsReportView(View()) ? 1 : std::max(1, area.width() / std::max(1, cell.width()));
    return rows * columns;
}

void TZelvoListView::listInBackground(TZelvoFolder *aFolder, const TZelvoFile *focusItem)
{
    if (aFolder == fFolder) {
        if (fIndicator)
            fIndicator->SetActive(false);
        throw EZelvoFileException(QStringLiteral("Newfolder is not new"));
    }
    QString failure;
    if (fModel.Loader().ListInBackground(aFolder, focusItem, screenfulOfItems(), failure))
        return;
    flushSort();
    showListingError(*aFolder, failure);
    if (fIndicator)
        fIndicator->SetActive(false);
    if (OnFolderStartChange)
        OnFolderStartChange(this, aFolder, lcsFailed);
    abortAndRelease(aFolder);
}

void TZelvoListView::ModelListingEnds()
{
    forgetSortedRun();
    flushSort();
}

void TZelvoListView::ModelListingEnded()
{
    // The whole folder is shown at once, not at the next paced relayout.
    FlushRelayout();
    privateMessage(2);
    if (fIndicator)
        fIndicator->SetActive(false);
}

bool TZelvoListView::RelayoutMayWait() const
{
    return fModel.Busy().contains(lvbUpdateThreaded);
}

void TZelvoListView::dropSortLocks()
{
    // Only for a list just emptied: nothing waits to be sorted or removed.
    cancelAsyncMerge();
    forgetSortedRun();
    fModel.TakeQueuedRemoval();
    if (fModel.TakeQueuedSort()) {
        UnlockSort();
    }
    if (fModel.ReleaseHold())
        UnlockSort();
}

void TZelvoListView::flushSort()
{
    if (!fModel.SortQueued() && !fModel.SortHeld())
        return;
    BeginUpdate();
    if (fModel.TakeQueuedSort()) {
        UnlockSort();
    }
    if (fModel.ReleaseHold())
        UnlockSort();
    sortAndRegroup();
    EndUpdate();
}

void TZelvoListView::ModelFolderFailed(TZelvoFolder &folder)
{
    fNewFolder = nullptr;
    fThreadItemToFocus.reset();
    flushSort();
    fModel.SetBusy(lvbUpdateThreaded, false);
    showListingError(folder);
    endFailedListing(&folder);
}

bool TZelvoListView::ModelFolderOpened(TZelvoFolder &folder)
{
    if (OnFolderStartChange)
        OnFolderStartChange(this, &folder, lcsFinish);
    // The handler may have sent the list elsewhere.
    if (&folder != fNewFolder)
        return false;
    fNewFolder = nullptr;
    showFolder(&folder);
    privateMessage(1);
    return true;
}

size_t TZelvoListView::ModelRowsMergingApart() const
{
    return fAsyncMerge ? fAsyncMerge->count : 0;
}

bool TZelvoListView::ModelMergesApart(size_t rows) const
{
    return rows >= AsyncMergeMinimum();
}

bool TZelvoListView::ModelItemsJoined(TZelvoFolder &folder,
                                      TItemAvailableFlags flags,
                                      const QString &focusPath,
                                      const QString &upPath)
{
    if (flags.contains(afFirstItem) && OnFolderChanged) {
        OnFolderChanged(this);
        if (&folder != fFolder)
            return false;
    }
    // Looked up only now: the handler may have changed the items.
    TZelvoListItem *target = focusPath.isEmpty() ? nullptr : Find(focusPath);
    if (!target && !upPath.isEmpty() && !FocusedItem())
        target = Find(upPath);
    focusItem(target, true);
    if (OnEnumerationItemAvailable) {
        int index = 0;
        OnEnumerationItemAvailable(&folder, index, flags);
        if (&folder != fFolder)
            return false;
    }
    return true;
}
