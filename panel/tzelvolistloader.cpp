#include "panel/tzelvolistloader.h"

#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/zelvochangenotify.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistmodel.h"
#include "platform/inotifywatcher.h"

#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <functional>

using namespace ZelvoListParts;

TZelvoListLoader::TZelvoListLoader(TZelvoListModel &model)
    : fModel(model)
{
    fMergeClock.start();
}

TZelvoListLoader::~TZelvoListLoader() = default;

void TZelvoListLoader::AbortAndRelease(TZelvoFolder *folder)
{
    if (!folder)
        return;
    if (folder->FolderStates().contains(fsEnumerating))
        folder->AbortEnumeration();
    folder->Release();
}

TZelvoOpenStep
TZelvoListLoader::BeginOpen(TZelvoFolder *folder, std::unique_ptr<TZelvoFile> &focus, bool defer)
{
    TZelvoFolder *&shown = fModel.FolderSlot();
    if (defer) {
        // Released while still the shown one: what its release reports is about it.
        if (folder != shown) {
            AbortAndRelease(shown);
            shown = folder;
        }
        fModel.DeferredFocusSlot() = std::move(focus);
        return TZelvoOpenStep::Deferred;
    }
    if (fModel.Busy().contains(lvbUpdate)
        || (folder->Folder() && !folder->Folder()->TryConnect())) {
        if (folder != shown)
            AbortAndRelease(folder);
        return TZelvoOpenStep::Refused;
    }
    Supersede(folder);
    return TZelvoOpenStep::Open;
}

void TZelvoListLoader::Supersede(const TZelvoFolder *next)
{
    StopRefresh();
    if (!fModel.Busy().contains(lvbUpdateThreaded))
        return;
    TZelvoFolder *&newFolder = fModel.NewFolderSlot();
    if (newFolder) {
        if (newFolder != next)
            AbortAndRelease(newFolder);
        newFolder = nullptr;
    } else if (fModel.Folder() && fModel.Folder()->FolderStates().contains(fsEnumerating)) {
        fModel.Folder()->AbortEnumeration();
    }
    fModel.SetBusy(lvbUpdateThreaded, false);
    fModel.ListingFocusSlot().reset();
}

bool TZelvoListLoader::ListInBackground(TZelvoFolder *folder,
                                        const TZelvoFile *focus,
                                        int firstBatch,
                                        QString &failure)
{
    fModel.ListingFocusSlot() = focus ? focus->Clone() : nullptr;
    fModel.SetBusy(lvbUpdateThreaded, true);
    fModel.NewFolderSlot() = folder;
    TZelvoListWatch &watch = fModel.Watch();
    watch.ListingBegins(
        folder->Folder() ? TZelvoChangeNotify::WatchPathOf(*folder->Folder()) : QByteArray(), true);
    // The kernel's first watch of a large folder takes long: the listing thread places it, before
    // it reads the folder.
    std::function<void()> placeWatch;
    if (watch.ListingPlacement())
        placeWatch = [placement = watch.ListingPlacement()] {
            placement->place();
        };
    QPointer<TZelvoListLoader> self(this);
    try {
        folder->OpenFolderThreaded(
            [self](TZelvoFolder *listed, int &index, TItemAvailableFlags flags) {
                if (self)
                    self->BatchAvailable(listed, index, flags);
            },
            {.options
             = fModel.EnumerationOptions() + TZelvoEnumerationOption{eoAllowThreadedEnumaration},
             .firstBatchSize = firstBatch,
             .batchIntervalMs = kListBatchIntervalMs,
             .batchLimit = kListBatchLimit,
             .beforeListing = placeWatch});
    } catch (const std::exception &e) {
        // No thread: the folder fails as one that cannot be opened.
        watch.ReleaseListingWatch();
        fModel.NewFolderSlot() = nullptr;
        fModel.SetBusy(lvbUpdateThreaded, false);
        fModel.ListingFocusSlot().reset();
        failure = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

void TZelvoListLoader::BatchAvailable(TZelvoFolder *folder,
                                      int &itemIndex,
                                      TItemAvailableFlags flags)
{
    IZelvoListModelObserver *view = fModel.Observer();
    if (!folder || !view || (folder != fModel.NewFolder() && folder != fModel.Folder()))
        return;
    if (folder == fModel.NewFolder() && flags.contains(afError)) {
        // The folder could not be opened at all: the shown folder and its items stay.
        view->ModelFolderFailed(*folder);
        return;
    }
    // The view shows the new folder once it opened, unless its handlers sent the list elsewhere.
    if (folder == fModel.NewFolder() && flags.contains(afFolderOpen)
        && !view->ModelFolderOpened(*folder))
        return;
    if (folder != fModel.Folder())
        return;
    // The files wait in the model and join the list in steps; the folder is empty again for the
    // next report.
    itemIndex = 0;
    std::vector<std::unique_ptr<TZelvoFile>> files = folder->TakeFiles();
    fModel.Watch().NoteFoldersAndLinks(files);
    Take(std::move(files), flags, view->ModelGroupsItems());
}

TZelvoFolder *TZelvoListLoader::Abort()
{
    // An aborted listing reports nothing more: the list ends its background state itself.
    if (TZelvoFolder *folder = std::exchange(fModel.NewFolderSlot(), nullptr)) {
        fModel.ListingFocusSlot().reset();
        fModel.SetBusy(lvbUpdateThreaded, false);
        return folder;
    }
    TZelvoFolder *shown = fModel.Folder();
    if (!shown || !shown->FolderStates().contains(fsEnumerating))
        return nullptr;
    shown->AbortEnumeration();
    if (fModel.Busy().contains(lvbUpdateThreaded) && !fModel.Refreshing()) {
        // What came is kept: the waiting items join the list now. The user stopped the
        // listing: no refresh starts it again.
        fModel.SetReportsWhileListing(false);
        fModel.ForgetWaitingFlags();
        Step(true);
        EndListing();
    }
    return nullptr;
}

bool TZelvoListLoader::refreshInBackground(TZelvoFolder *copy, TZelvoEnumerationOption options)
{
    TZelvoFolder *&refresh = fModel.RefreshFolderSlot();
    refresh = copy;
    QPointer<TZelvoListLoader> self(this);
    try {
        copy->OpenFolderThreaded(
            [self](TZelvoFolder *listed, int &index, TItemAvailableFlags flags) {
                if (self)
                    self->RefreshBatch(listed, index, flags);
            },
            {.options = options + TZelvoEnumerationOption{eoAllowThreadedEnumaration}});
    } catch (const std::exception &e) {
        qWarning("The shown folder could not be refreshed: %s", e.what());
        AbortAndRelease(std::exchange(refresh, nullptr));
        return false;
    }
    return true;
}

void TZelvoListLoader::StopRefresh()
{
    if (!fModel.Refreshing())
        return;
    AbortAndRelease(std::exchange(fModel.RefreshFolderSlot(), nullptr));
    fModel.SetBusy(lvbUpdateThreaded, false);
}

// ---- refreshing the items in place

void TZelvoListLoader::Refresh(TZelvoEnumerationOption options, bool inBackground)
{
    TZelvoFolder *shown = fModel.Folder();
    if (!shown)
        return;
    ++fModel.ListingCountSlot();
    StopRefresh();
    TZelvoListWatch &watch = fModel.Watch();
    watch.ListingBegins(watch.WatchedFolder(), false);
    markAll(false);

    TZelvoFolderPtr copy = shown->Clone(true);
    // A disk folder is refreshed on its listing thread as it is listed there.
    if (inBackground && copy->IsFileSystem())
        copy->ListInBackground();
    if (copy->FolderStates().contains(fsThreadedEnumeration)) {
        if (!refreshInBackground(copy.release(), options))
            markAll(true);
        return;
    }

    fModel.SetBusy(lvbUpdate, true);
    const auto notBusy = qScopeGuard([this] { fModel.SetBusy(lvbUpdate, false); });
    bool listed = false;
    try {
        listed = copy->OpenFolder(options);
    } catch (const std::exception &e) {
        qWarning("The shown folder could not be refreshed: %s", e.what());
    }
    IZelvoListModelObserver *view = fModel.Observer();
    if (!listed || !view)
        return;
    refreshListed(!copy->ListingFailed());
    mergeListing(*view, *copy, true);
}

void TZelvoListLoader::RefreshBatch(TZelvoFolder *copy, int &itemIndex, TItemAvailableFlags flags)
{
    IZelvoListModelObserver *view = fModel.Observer();
    if (!copy || copy != fModel.RefreshFolderSlot() || !view)
        return;
    const bool finished = flags.contains(afFinished);
    if (finished && flags.contains(afError) && copy->Count() == 0) {
        // Nothing came (or it could not be opened): nothing is removed.
        markAll(true);
        StopRefresh();
        return;
    }
    if (flags.contains(afFolderOpen))
        fModel.SetBusy(lvbUpdateThreaded, true);
    if (flags.contains(afFirstItem))
        view->ModelRefreshStarted();
    if (finished)
        refreshListed(!flags.contains(afError));
    mergeListing(*view, *copy, finished);
    itemIndex = 0;
    if (finished) {
        StopRefresh();
        view->ModelRefreshEnded();
    }
}

void TZelvoListLoader::markAll(bool exists)
{
    for (int i = 0, count = fModel.ItemCount(); i < count; ++i)
        static_cast<TZelvoListItem *>(fModel.Item(i))->SetItemExists(exists);
}

void TZelvoListLoader::refreshListed(bool whole)
{
    if (whole)
        fModel.Watch().ListingEndedWhole();
    else
        markAll(true);
}

void TZelvoListLoader::mergeListing(IZelvoListModelObserver &view,
                                    TZelvoFolder &listing,
                                    bool removeGone)
{
    view.ModelStepBegins();
    view.ModelSortHeld(true);
    const bool added = mergeFiles(view, listing);
    const int removed = removeGone ? removeUnmarked(view) : 0;
    view.ModelSortHeld(false);
    // Replaced files keep their places: only a changed set of items is sorted again.
    if (added || removed > 0)
        view.ModelSortJoined();
    view.ModelStepEnds();
}

bool TZelvoListLoader::mergeFiles(IZelvoListModelObserver &view, TZelvoFolder &folder)
{
    // Replaced files may sort elsewhere now.
    fModel.Sorter().ForgetSortedRun();
    bool added = false;
    std::vector<std::unique_ptr<TZelvoFile>> files = folder.TakeFiles();
    fModel.Watch().NoteFoldersAndLinks(files);
    for (std::unique_ptr<TZelvoFile> &file : files) {
        TZelvoListItem *item = fModel.Index().value(TZelvoPathKey(file->ZelvoPath()));
        if (!item) {
            added = view.ModelJoinItem(std::move(file)) != nullptr || added;
            continue;
        }
        // An entry as it was keeps its item whole (file, icon, texts, selection); the new
        // copy goes with the rest below.
        if (const TZelvoFile *old = item->File();
            old && old->FileExistsFlag() == file->FileExistsFlag() && old->SameEntry(*file)) {
            item->SetItemExists(true);
            continue;
        }
        item->ReplaceFile(std::move(file), 1, false);
        const bool ghosted = TZelvoListModel::Ghosted(*item->File());
        if (item->Ghosted() != ghosted) {
            item->SetGhosted(ghosted);
            view.ModelItemChanged(*item);
        }
    }
    // A re-list of a million unchanged entries would free as many copies here.
    FreeOffTheMainThread(
        std::make_shared<std::vector<std::unique_ptr<TZelvoFile>>>(std::move(files)));
    return added;
}

int TZelvoListLoader::removeUnmarked(IZelvoListModelObserver &view)
{
    fModel.Sorter().ForgetSortedRun();
    TZelvoPathIndex &index = fModel.Index();
    return view.ModelRemoveItemsIf([&index](const TEasyItem &candidate) {
        const auto &item = static_cast<const TZelvoListItem &>(candidate);
        if (item.ItemExists())
            return false;
        // An item a report removed has left the index already, maybe to a new item of its path.
        index.removeIf(TZelvoPathKey(item.ZelvoPath()), &item);
        return true;
    });
}

// ---- listing at once

bool TZelvoListLoader::OpenAtOnce(TZelvoFolder &folder, QString &failure)
{
    ++fModel.ListingCountSlot();
    try {
        return folder.OpenFolder(fModel.EnumerationOptions());
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        return false;
    }
}

TZelvoListItem *TZelvoListLoader::JoinAtOnce(TZelvoFolder &folder, const TZelvoFile *focus)
{
    IZelvoListModelObserver *view = fModel.Observer();
    if (!view)
        return nullptr;
    // One pass over the folder's files in their order: no taking from the front one by one.
    std::vector<std::unique_ptr<TZelvoFile>> files = folder.TakeFiles();
    TZelvoListItem *upFolder = nullptr;
    for (std::unique_ptr<TZelvoFile> &file : files) {
        const bool up = !upFolder && file->GetFileType() == ftUpFolder;
        TZelvoListItem *item = view->ModelJoinItem(std::move(file));
        if (up)
            upFolder = item;
    }
    if (!focus)
        return upFolder;
    if (TZelvoListItem *target = fModel.Index().value(TZelvoPathKey(focus->ZelvoPath())))
        return target;
    // An item that names itself otherwise (a shell item) is found by its own comparison.
    for (int i = 0, count = fModel.ItemCount(); i < count; ++i) {
        auto *item = static_cast<TZelvoListItem *>(fModel.Item(i));
        if (item->File()->EqualItemAbsolute(focus, false))
            return item;
    }
    return upFolder;
}

bool TZelvoListLoader::BatchSortWanted(size_t count, bool grouped) const
{
    // Disk items only: their values are read on the batch's thread, and theirs touch nothing
    // shared. A type order may still change (the type texts come later); groups keep no run.
    const TZelvoFileSortType sortType = fModel.SortType();
    return count >= kListSortBatchMinimum && fModel.Folder() && fModel.Folder()->IsFileSystem()
           && sortType != stNone && sortType != stTypeAsc && sortType != stTypeDesc && !grouped;
}

void TZelvoListLoader::Take(std::vector<std::unique_ptr<TZelvoFile>> files,
                            TItemAvailableFlags flags,
                            bool grouped)
{
    std::unique_ptr<TZelvoSortBatch> sort;
    if (BatchSortWanted(files.size(), grouped)) {
        // Called on the batch's thread; never once the batch is gone, which it is before the
        // model.
        sort = fModel.Folder()->PrepareBatch(files, fModel.SortType(), [this] {
            QMetaObject::invokeMethod(
                this, [this] { PostStep(); }, Qt::QueuedConnection);
        });
    }
    fModel.Queue(std::move(files), flags, std::move(sort));
    // A step on its way takes these along; reports that come meanwhile are handled as one.
    if (!fModel.StepPosted())
        Step(false);
}

void TZelvoListLoader::PostStep()
{
    if (!fModel.PostStep())
        return;
    // Queued, not called: the timers and input waiting meanwhile are served in between.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (fModel.StepPosted())
                Step(false);
        },
        Qt::QueuedConnection);
}

void TZelvoListLoader::Step(bool all)
{
    fModel.StepRan();
    TZelvoFolder *folder = fModel.Folder();
    IZelvoListModelObserver *view = fModel.Observer();
    if (!folder || !view)
        return;
    // A batch still sorting on its thread posts a step once it is done.
    fModel.TakeSortedBatches(all);
    if (fModel.NothingWaits())
        return;
    view->ModelStepBegins();
    // The sort waits until every waiting item is in.
    if (fModel.HoldForItems())
        view->ModelSortHeld(true);
    const TZelvoFileSortType sortType = fModel.SortType();
    std::unique_ptr<TZelvoSortRun> &sortRun = fModel.SortRun();
    const size_t start = fModel.NextWaiting();
    const size_t waitingEnd = fModel.WaitingEnd();
    const size_t end = all ? waitingEnd : std::min(waitingEnd, start + kListItemsPerStep);
    const std::unique_ptr<TZelvoFile> &focus = fModel.ListingFocusSlot();
    const QString wanted = focus ? focus->ZelvoPath() : QString();
    // The sort values of the new items go into the sorted run now, read while the items are at
    // hand or sorted on their batch's thread already (the merge at the end of the batch then
    // reads none). The first sorted batch of an empty list starts the run.
    // While the rows in place merge off the main thread, the run here holds the values of
    // the rows that came since.
    bool readValues
        = sortRun && view->ModelRowsMergingApart() + sortRun->Count() == size_t(fModel.ItemCount())
          && folder->CanMergeInto(*sortRun, sortType);
    if (!sortRun && fModel.ItemCount() == 0 && start < end) {
        for (const TZelvoListModel::TReadyBatch &ready : fModel.ReadyBatches()) {
            if (ready.begin <= start && start < ready.end) {
                if (ready.sort->SortType() == sortType
                    && folder->CanAppendBatch(TZelvoSortRun(), *ready.sort)) {
                    sortRun = std::make_unique<TZelvoSortRun>();
                    readValues = true;
                }
                break;
            }
        }
    }
    std::vector<bool> added;
    std::vector<TZelvoListItem *> stepItems;
    if (readValues) {
        added.reserve(end - start);
        stepItems.reserve(end - start);
    }
    QElapsedTimer step;
    step.start();
    bool cutShort = false;
    for (size_t next = start; next < end; ++next) {
        // A loaded machine adds fewer items a step rather than stalling longer.
        if (!all && next > start && (next - start) % kListSortReadChunk == 0
            && step.elapsed() >= kListStepBudgetMs) {
            cutShort = true;
            break;
        }
        TZelvoListItem *item = view->ModelJoinItem(fModel.TakeNextWaiting());
        if (readValues) {
            added.push_back(item != nullptr);
            stepItems.push_back(item);
        }
        if (!item)
            continue;
        if (focus) {
            if (item->ZelvoPath() == wanted)
                fModel.SetFocusPath(wanted);
            else if (item->File()->GetFileType() == ftUpFolder)
                fModel.SetUpPath(item->ZelvoPath());
        } else if (fModel.ItemCount() == 1) {
            fModel.SetFocusPath(item->ZelvoPath());
        }
    }
    if (readValues)
        fModel.AppendStepValues(*folder, sortType, start, added, stepItems);
    // A step that added many leaves the sort to a step of its own.
    const size_t next = fModel.NextWaiting();
    const bool manyAdded = cutShort || next - start >= kListItemsPerStep / 2;
    if (next < fModel.WaitingEnd() || (manyAdded && !all)) {
        view->ModelStepEnds();
        PostStep();
        return;
    }
    fModel.WaitingDone();
    if (!all && fModel.MergeMayWait(fModel.ItemCount(), fMergeClock.nsecsElapsed())) {
        view->ModelStepEnds();
        scheduleMerge();
        return;
    }
    // Many waiting rows are merged among themselves in a step of their own, before the merge
    // with the rows in place: each half keeps the list answering.
    // (A list large enough to merge off the main thread merges there whole.)
    if (!all && sortRun && !view->ModelMergesApart(size_t(fModel.ItemCount()))
        && sortRun->AppendedCount() >= size_t(kListMergeApartRows) && sortRun->MergeAppended()) {
        view->ModelStepEnds();
        PostStep();
        return;
    }
    mergeJoined();
}

void TZelvoListLoader::mergeJoined()
{
    TZelvoFolder *folder = fModel.Folder();
    IZelvoListModelObserver *view = fModel.Observer();
    const TItemAvailableFlags flags = fModel.TakeWaitingFlags();
    const QString focusPath = fModel.TakeFocusPath();
    const QString upPath = fModel.TakeUpPath();
    // One sort for all that came, the new items merged with those sorted before.
    fModel.ReleaseHold();
    view->ModelSortHeld(false);
    {
        fModel.BeginMerge();
        const auto noMerge = qScopeGuard([this] { fModel.EndMerge(); });
        const qint64 mergeStart = fMergeClock.nsecsElapsed();
        view->ModelSortJoined();
        fModel.MergeDone(mergeStart, fMergeClock.nsecsElapsed(), fModel.ItemCount());
    }
    view->ModelStepEnds();

    // As a listing at once has it: ".." until the item asked for comes.
    if (!view->ModelItemsJoined(*folder, flags, focusPath, upPath))
        return;
    // A listing that opened and ended early: its items are shown, and why the rest is missing
    // (listing it again for a change report would only fail again).
    if (flags.contains(afError)) {
        fModel.SetReportsWhileListing(false);
        view->ModelListingFailed(*folder);
    }
    if (flags.contains(afFinished)) {
        if (!flags.contains(afError))
            fModel.Watch().ListingEndedWhole();
        EndListing();
    }
}

void TZelvoListLoader::scheduleMerge()
{
    if (!fMergeTimer) {
        fMergeTimer = new QTimer(this);
        fMergeTimer->setSingleShot(true);
        // A step on its way, or one that came meanwhile, merges when it is time.
        connect(fMergeTimer, &QTimer::timeout, this, [this] {
            if (!fModel.StepPosted() && fModel.SortHeld())
                Step(false);
        });
    }
    // A batch still sorting brings its own step when it is done.
    if (fModel.BatchesSorting()) {
        fMergeTimer->stop();
        return;
    }
    const qint64 waitMs = (fModel.MergeDueNs() - fMergeClock.nsecsElapsed()) / 1000000 + 1;
    fMergeTimer->start(int(std::clamp<qint64>(waitMs, 1, 1000)));
}

void TZelvoListLoader::DropWaiting(TZelvoFolder *folder)
{
    fModel.StepRan();
    std::vector<std::unique_ptr<TZelvoFile>> left = fModel.DropWaiting();
    // As the items of a cleared list: many go back to the folder, which frees them off the main
    // thread.
    if (folder && left.size() >= size_t(kListManyItems) && !folder->ThreadRunning()) {
        for (std::unique_ptr<TZelvoFile> &file : left) {
            if (folder->TZelvoFileCollection::AddFile(file.get(), QString()))
                (void)file.release();
        }
    }
}

void TZelvoListLoader::EndListing()
{
    fModel.ListingFocusSlot().reset();
    if (IZelvoListModelObserver *view = fModel.Observer())
        view->ModelListingEnds();
    fModel.SetBusy(lvbUpdateThreaded, false);
    if (IZelvoListModelObserver *view = fModel.Observer())
        view->ModelListingEnded();
    if (fModel.TakeReportsWhileListing())
        RefreshAfterListing(0);
}

void TZelvoListLoader::RefreshAfterListing(int delayMs)
{
    // Queued: the listing thread marks its folder listed just after its last report.
    QTimer::singleShot(delayMs, this, [this, folder = fModel.Folder()] {
        if (fModel.Folder() != folder || !folder)
            return;
        if (folder->FolderStates().contains(fsEnumerating))
            RefreshAfterListing(10);
        else if (IZelvoListModelObserver *view = fModel.Observer())
            view->ModelRefreshWanted();
    });
}
