#include "panel/tzelvolistview.h"

#include "controls/tindicator.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvohistory.h"
#include "filesystem/tzelvoupdiritem.h"
#include "filesystem/zelvochangenotify.h"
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
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <typeinfo>

namespace {

// "The folder cannot be opened: " before the folder's own error.
constexpr int kListCannotOpenTextId = 40487;
// Up to this many items of a background listing join the list in one step (some 20 ms); the
// rest follow in steps of their own, so that the list keeps answering while a large folder fills.
constexpr size_t kListItemsPerStep = 25000;
// From this many items on, a cleared list frees its files through the folder it releases, which
// frees large folders off the main thread.
constexpr int kListManyItems = 10000;
// A sort off the main thread reads at most this many items' values a step (some 30 ms), in
// chunks, and no more chunks once the step took kListStepBudgetMs.
constexpr size_t kListSortReadPerStep = 50000;
constexpr size_t kListSortReadChunk = 4096;
constexpr qint64 kListStepBudgetMs = 15;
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
// How often a list looks whether its sort off the main thread is done.
constexpr int kListSortPollMs = 10;
// From this many waiting rows on, they are merged among themselves in a step before the merge.
constexpr int kListMergeApartRows = 50000;

} // namespace

// Rows handed to a thread with their order (read by both sides, written by neither
// meanwhile), which the thread also puts them in: a million pointers arranged there, not on the
// window's thread.
struct TZelvoListView::TArrangedItems
{
    std::vector<TEasyItem *> items;
    std::vector<TEasyItem *> ordered;

    void Arrange(const std::vector<quint32> &order)
    {
        ordered.reserve(order.size());
        for (const quint32 position : order)
            ordered.push_back(items[position]);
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
    std::atomic<bool> done{false};
    // The list went on without it: the thread ends early and frees the run at once, before
    // what the list does next (a new order of a million) takes as much again.
    std::atomic<bool> cancelled{false};
};

namespace {

int &backgroundSortMinimum()
{
    static int minimum = TZelvoListView::BackgroundSortItems;
    return minimum;
}

// A listing's merge of sorted rows costs the main thread about as much at a quarter of the size
// as a new order does at the whole: it goes off the main thread from there.
size_t asyncMergeMinimum()
{
    return size_t(std::max(backgroundSortMinimum() / 4, 2));
}

TZelvoListView::TMessageHook &listMessageHook()
{
    static TZelvoListView::TMessageHook hook;
    return hook;
}

QPointer<TListWorkerManager> &listWorkers()
{
    static QPointer<TListWorkerManager> workers;
    return workers;
}

TZelvoListItem *asListItem(TEasyItem *item)
{
    return static_cast<TZelvoListItem *>(item);
}

std::unique_ptr<TZelvoFile> listCloneOf(const TZelvoFile *file)
{
    return file ? file->Clone() : nullptr;
}

} // namespace

// ---- creation and destruction

TZelvoListView::TZelvoListView(QWidget *parent)
    : TZelvoListView(std::make_unique<TZelvoListModel>(), parent)
{}

TZelvoListView::TZelvoListView(std::unique_ptr<TZelvoListModel> model, QWidget *parent)
    : TEasyListview(model->Items(), parent)
    , fModelOwner(std::move(model))
    , fModel(*fModelOwner)
    , FEnumerationOptions(fModel.EnumerationOptions())
    , fShowMatchingOnly(fModel.ShowMatchingOnly())
{
    // Nothing is laid out or painted before activation.
    BeginUpdate();
    fColors = std::make_unique<TZelvoListViewColors>(this);
    fMergeClock.start();
    fDelayUpdateTimer = new QTimer(this);
    fDelayUpdateTimer->setSingleShot(true);
    fDelayUpdateTimer->setInterval(DelayUpdateInterval);
    connect(fDelayUpdateTimer, &QTimer::timeout, this, [this] { delayUpdateTick(); });
    fRequests = new TZelvoListRequests(this, ZelvoListWorkers());
    initLook();
    RegisterTranslatable(this, true);
    WorkerThreads().RegisterThreadOwner(this);
    GlobalContainers()->RegisterContainer(this);
    try {
        fFolder = SystemDriveRootFolder();
    } catch (const std::exception &e) {
        qWarning("No folder of the system's root for a new list: %s", e.what());
    }
}

TZelvoListView::~TZelvoListView()
{
    fDestroying = true;
    stopSortRead();
    UnregisterTranslatable(this);
    fDelayUpdateTimer->stop();
    if (GlobalContainersAssigned())
        GlobalContainers()->UnRegisterContainer(this);
    WorkerThreads().UnregisterThreadOwner(this);
    // No report may reach the list any more: the listings still running are aborted and their
    // folders released (they go when their threads end).
    if (fNewFolder) {
        abortAndRelease(fNewFolder);
        fNewFolder = nullptr;
    }
    clearList();
    unwatchShownFolder();
    // The model goes before the list control, which must find no items of it any more.
    DetachItems();
}

TListWorkerManager *ZelvoListWorkers()
{
    QPointer<TListWorkerManager> &workers = listWorkers();
    // A child of the application, so that it goes with it when the module's clean-up did not run.
    if (!workers)
        workers = new TListWorkerManager(0, QCoreApplication::instance());
    return workers;
}

void FreeZelvoListWorkers()
{
    delete listWorkers().data();
}

void TZelvoListView::SetMessageHook(TMessageHook hook)
{
    listMessageHook() = std::move(hook);
}

// ---- items and the index

TZelvoListItem *TZelvoListView::addItem(TZelvoFile *file, bool transferOwner, int index)
{
    std::unique_ptr<TZelvoFile> owned(transferOwner ? file : nullptr);
    if (!file)
        return nullptr;
    const QString path = file->ZelvoPath();
    const TZelvoPathKey key(path);
    if (fModel.Index().value(key))
        return nullptr; // a taken-over file goes with owned
    if (!owned)
        owned = file->Clone();
    // Owned here until the list takes it: an index that cannot grow leaves nothing behind.
    auto made = std::make_unique<TZelvoListItem>(std::move(owned));
    TZelvoListItem *item = made.get();
    fModel.Index().insert(key, item);
    item->SetItemExists(true);
    if (index < 0) {
        AddItem(std::move(made));
    } else {
        forgetSortedRun();
        InsertItem(index, std::move(made));
    }
    return item;
}

TZelvoListItem *TZelvoListView::addSingle(TZelvoFile *file, bool transferOwner, bool sortNow)
{
    BeginUpdate();
    if (sortNow)
        LockSort();
    else
        queueSort(); // holds the sort lock until the queued sort
    TZelvoListItem *added = addItem(file, transferOwner);
    if (sortNow) {
        UnlockSort();
        if (added)
            sortAndRegroup();
    }
    EndUpdate();
    return added;
}

void TZelvoListView::removeItem(TZelvoListItem *item)
{
    if (!item)
        return;
    if (!fModel.Index().removeIf(TZelvoPathKey(item->ZelvoPath()), item))
        throw EZelvoFileException(QStringLiteral("File not in index...") + item->ZelvoPath());
    forgetSortedRun();
    DeleteItem(item);
}

void TZelvoListView::clearList()
{
    stopRefresh();
    cancelSortJob();
    // New items are sorted as they come, never off the main thread.
    fShownSortType = fSortType;
    TZelvoFolder *folder = std::exchange(fFolder, nullptr);
    dropPendingItems(folder);
    // The index goes first: its look-ups read the items.
    dropIndex();
    // A large listing's files go back to the folder being released, which frees many items on a
    // thread of its own; only the list's own small items are freed here.
    if (folder && ItemCount() >= kListManyItems && !folder->ThreadRunning()) {
        for (int i = 0; i < ItemCount(); ++i) {
            TEasyItem *item = Item(i);
            if (auto *file = static_cast<TZelvoFile *>(item->Data())) {
                if (folder->TZelvoFileCollection::AddFile(file, QString()))
                    item->SetData(nullptr);
            }
        }
    }
    Clear();
    dropSortLocks();
    abortAndRelease(folder);
}

void TZelvoListView::dropIndex()
{
    const bool many = ItemIndexCount() >= kListManyItems;
    std::shared_ptr<void> index = fModel.Index().take();
    // A million entries take a while to free.
    if (many)
        FreeOffTheMainThread(std::move(index));
}

void TZelvoListView::showFolder(TZelvoFolder *folder)
{
    if (folder == fFolder) {
        // The shown folder object listed anew: its items go, the folder stays.
        stopRefresh();
        cancelSortJob();
        fShownSortType = fSortType;
        dropPendingItems(nullptr);
        dropIndex();
        Clear();
        dropSortLocks();
    } else {
        clearList();
        fFolder = folder;
    }
    fModel.SetReportsWhileListing(false);
    // The merges of the folder shown before tell nothing of this one's.
    fModel.ForgetMerges();
    fListedMark = 0;
    watchShownFolder();
    // The shown folder's own watch goes on where the listing's began.
    releaseListingWatch();
    UpdateColumnVisibility();
}

void TZelvoListView::focusItem(TZelvoListItem *item, bool makeVisible)
{
    if (!item || item->ListView() != this)
        return;
    SetFocusedItem(item);
    SetAnchorItem(item);
    if (makeVisible)
        MakeVisible(item, emvAuto);
}

void TZelvoListView::sortAndRegroup()
{
    applyGrouping();
    SortAll();
}

// ---- properties

TZelvoFile *TZelvoListView::FolderItem() const
{
    return fFolder ? fFolder->Folder() : nullptr;
}

int TZelvoListView::ItemIndex() const
{
    return FocusedItem() ? FocusedItem()->Index() : -1;
}

bool TZelvoListView::DelayUpdatePending() const
{
    return fDelayUpdateTimer && fDelayUpdateTimer->isActive();
}

void TZelvoListView::SetActivated(bool value)
{
    if (!value)
        throw EZelvoFileException(QStringLiteral("Invalid use of activated"));
    if (fActivated)
        return;
    fActivated = true;
    // The lock taken at creation.
    EndUpdate();
    fDelayUpdateTimer->start();
}

TIndicator *TZelvoListView::Indicator() const
{
    return fIndicator;
}

void TZelvoListView::SetIndicator(TIndicator *value)
{
    fIndicator = value;
}

void TZelvoListView::SetActive(bool value)
{
    fActive = value;
    UpdateColors();
}

TZelvoListItem *TZelvoListView::Find(const TZelvoFile *item) const
{
    return item ? Find(item->ZelvoPath()) : nullptr;
}

TZelvoListItem *TZelvoListView::Find(const QString &zelvoPath) const
{
    return fModel.Index().value(TZelvoPathKey(zelvoPath));
}

TZelvoFile *TZelvoListView::GetFiles(int idx)
{
    TEasyItem *item = Item(idx);
    return item ? asListItem(item)->ZelvoItem() : nullptr;
}

void TZelvoListView::SetFiles(int idx, TZelvoFile *value)
{
    std::unique_ptr<TZelvoFile> file(value);
    if (TEasyItem *item = Item(idx)) {
        forgetSortedRun();
        asListItem(item)->ReplaceFile(std::move(file), 2, false);
    }
}

bool TZelvoListView::AddFile(TZelvoFile *item, bool focus, bool rename)
{
    // The new item's place must be known before it is made visible.
    TZelvoListItem *added = addSingle(item, true, focus || rename);
    if (!added)
        return false;
    if (focus || rename)
        focusItem(added, true);
    if (rename)
        EditManager()->BeginEdit(added, 0);
    return true;
}

// ---- opening folders

bool TZelvoListView::OpenFolder(TZelvoFolder *aFolder, const TZelvoFile *focusFolder)
{
    if (!aFolder)
        return false;
    // focusFolder may belong to the folder that goes below.
    std::unique_ptr<TZelvoFile> focusCopy = listCloneOf(focusFolder);

    if (DelayUpdatePending() || !fActivated) {
        if (aFolder != fFolder) {
            abortAndRelease(fFolder);
            fFolder = aFolder;
        }
        fDelayFolderFocus = std::move(focusCopy);
        if (fActivated)
            fDelayUpdateTimer->start();
        return true;
    }
    const auto refuse = [&] {
        if (aFolder != fFolder)
            abortAndRelease(aFolder);
        return false;
    };
    if (fModel.Busy().contains(lvbUpdate))
        return refuse();
    if (aFolder->Folder() && !aFolder->Folder()->TryConnect())
        return refuse();
    stopRefresh();
    if (fModel.Busy().contains(lvbUpdateThreaded)) {
        if (fNewFolder) {
            if (fNewFolder != aFolder)
                abortAndRelease(fNewFolder);
            fNewFolder = nullptr;
        } else if (fFolder && fFolder->FolderStates().contains(fsEnumerating)) {
            fFolder->AbortEnumeration();
        }
        fModel.SetBusy(lvbUpdateThreaded, false);
        fThreadItemToFocus.reset();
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

    bool opened = false;
    QString failure;
    ++fListingCount;
    try {
        opened = aFolder->OpenFolder(FEnumerationOptions);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!opened) {
        showListingError(*aFolder, failure);
        return false;
    }

    showFolder(aFolder);
    fModel.SetBusy(lvbUpdate, true);
    privateMessage(1);
    LockSort();

    // One pass over the folder's files in their order: no taking from the front one by one.
    std::vector<std::unique_ptr<TZelvoFile>> files = aFolder->TakeFiles();
    TZelvoListItem *upFolder = nullptr;
    for (std::unique_ptr<TZelvoFile> &file : files) {
        const bool up = !upFolder && file->GetFileType() == ftUpFolder;
        TZelvoListItem *item = addItem(file.release(), true);
        if (up)
            upFolder = item;
    }

    TZelvoListItem *target = nullptr;
    if (focusItem) {
        target = Find(focusItem->ZelvoPath());
        // An item that names itself otherwise (a shell item) is found by its own comparison.
        for (int i = 0; !target && i < ItemCount(); ++i) {
            TZelvoListItem *item = asListItem(Item(i));
            if (item->File()->EqualItemAbsolute(focusItem, false))
                target = item;
        }
    }
    if (!target)
        target = upFolder;
    if (target) {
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
    fThreadItemToFocus = listCloneOf(focusItem);
    fModel.SetBusy(lvbUpdateThreaded, true);
    fNewFolder = aFolder;
    QPointer<TZelvoListView> self(this);
    listingBegins(aFolder->Folder() ? TZelvoChangeNotify::WatchPathOf(*aFolder->Folder())
                                    : QByteArray(),
                  true);
    try {
        aFolder->OpenFolderThreaded(
            [self](TZelvoFolder *folder, int &index, TItemAvailableFlags flags) {
                if (self)
                    self->batchAvailable(folder, index, flags);
            },
            {.options = FEnumerationOptions + TZelvoEnumerationOption{eoAllowThreadedEnumaration},
             .firstBatchSize = screenfulOfItems(),
             .batchIntervalMs = kListBatchIntervalMs,
             .batchLimit = kListBatchLimit});
    } catch (const std::exception &e) {
        // No thread: the folder fails as one that cannot be opened.
        releaseListingWatch();
        fNewFolder = nullptr;
        fModel.SetBusy(lvbUpdateThreaded, false);
        fThreadItemToFocus.reset();
        flushSort();
        showListingError(*aFolder, QString::fromUtf8(e.what()));
        if (fIndicator)
            fIndicator->SetActive(false);
        if (OnFolderStartChange)
            OnFolderStartChange(this, aFolder, lcsFailed);
        abortAndRelease(aFolder);
    }
}

void TZelvoListView::endBackgroundListing()
{
    fThreadItemToFocus.reset();
    forgetSortedRun();
    flushSort();
    fModel.SetBusy(lvbUpdateThreaded, false);
    // The whole folder is shown at once, not at the next paced relayout.
    FlushRelayout();
    privateMessage(2);
    if (fIndicator)
        fIndicator->SetActive(false);
    if (fModel.TakeReportsWhileListing())
        refreshAfterListing(0);
}

void TZelvoListView::refreshAfterListing(int delayMs)
{
    // Queued: the listing thread marks its folder listed just after its last report.
    QTimer::singleShot(delayMs, this, [this, folder = fFolder] {
        if (fFolder != folder || !fFolder)
            return;
        if (fFolder->FolderStates().contains(fsEnumerating))
            refreshAfterListing(10);
        else
            QuickUpdate(true);
    });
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

void TZelvoListView::batchAvailable(TZelvoFolder *folder,
                                    int &zelvoItemIndex,
                                    TItemAvailableFlags flags)
{
    if (!folder || (folder != fNewFolder && folder != fFolder))
        return;
    if (folder == fNewFolder && flags.contains(afError)) {
        // The folder could not be opened at all: the shown folder and its items stay.
        fNewFolder = nullptr;
        fThreadItemToFocus.reset();
        flushSort();
        fModel.SetBusy(lvbUpdateThreaded, false);
        showListingError(*folder);
        if (fIndicator)
            fIndicator->SetActive(false);
        if (OnFolderStartChange)
            OnFolderStartChange(this, folder, lcsFailed);
        abortAndRelease(folder);
        return;
    }
    if (folder == fNewFolder && flags.contains(afFolderOpen)) {
        if (OnFolderStartChange)
            OnFolderStartChange(this, folder, lcsFinish);
        // The handler may have sent the list elsewhere.
        if (folder != fNewFolder)
            return;
        fNewFolder = nullptr;
        showFolder(folder);
        privateMessage(1);
    }
    if (folder != fFolder)
        return;
    // The files wait in the list and join it in steps (addPendingItems); the folder is empty
    // again for the next report.
    zelvoItemIndex = 0;
    std::vector<std::unique_ptr<TZelvoFile>> files = folder->TakeFiles();
    noteFoldersAndLinks(files);
    queuePendingFiles(std::move(files), flags);
    // A step on its way takes these along; reports that come meanwhile are handled as one.
    if (!fModel.StepPosted())
        addPendingItems(false);
}

bool TZelvoListView::batchSortWanted(size_t count) const
{
    // Disk items only: their values are read on the batch's thread, and theirs touch nothing
    // shared. A type order may still change (the type texts come later); groups keep no run.
    return count >= kListSortBatchMinimum && fFolder && fFolder->IsFileSystem()
           && fSortType != stNone && fSortType != stTypeAsc && fSortType != stTypeDesc
           && !GroupingWanted();
}

void TZelvoListView::queuePendingFiles(std::vector<std::unique_ptr<TZelvoFile>> files,
                                       TItemAvailableFlags flags)
{
    std::unique_ptr<TZelvoSortBatch> sort;
    if (batchSortWanted(files.size())) {
        // Called on the batch's thread; never once the batch is gone, which it is before the list.
        sort = fFolder->PrepareBatch(files, fSortType, [this] {
            QMetaObject::invokeMethod(
                this, [this] { postPendingItems(); }, Qt::QueuedConnection);
        });
    }
    fModel.Queue(std::move(files), flags, std::move(sort));
}

void TZelvoListView::postPendingItems()
{
    if (!fModel.PostStep())
        return;
    // Queued, not called: the timers and input waiting meanwhile are served in between.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (fModel.StepPosted())
                addPendingItems(false);
        },
        Qt::QueuedConnection);
}

void TZelvoListView::addPendingItems(bool all)
{
    fModel.StepRan();
    TZelvoFolder *folder = fFolder;
    if (!folder)
        return;
    // A batch still sorting on its thread posts a step once it is done.
    fModel.TakeSortedBatches(all);
    if (fModel.NothingWaits())
        return;
    BeginUpdate();
    // The sort waits until every waiting item is in.
    if (fModel.HoldForItems())
        LockSort();
    std::unique_ptr<TZelvoSortRun> &sortRun = fModel.SortRun();
    const size_t start = fModel.NextWaiting();
    const size_t waitingEnd = fModel.WaitingEnd();
    const size_t end = all ? waitingEnd : std::min(waitingEnd, start + kListItemsPerStep);
    const QString wanted = fThreadItemToFocus ? fThreadItemToFocus->ZelvoPath() : QString();
    // The sort values of the new items go into the sorted run now, read while the items are at
    // hand or sorted on their batch's thread already (the merge at the end of the batch then
    // reads none). The first sorted batch of an empty list starts the run.
    // While the rows in place merge off the main thread, the run here holds the values of
    // the rows that came since (see startAsyncMerge).
    const size_t merging = fAsyncMerge ? fAsyncMerge->rows.items.size() : 0;
    bool readValues = sortRun && merging + sortRun->Count() == size_t(ItemCount())
                      && fFolder->CanMergeInto(*sortRun, fSortType);
    if (!sortRun && ItemCount() == 0 && start < end) {
        for (const TZelvoListModel::TReadyBatch &ready : fModel.ReadyBatches()) {
            if (ready.begin <= start && start < ready.end) {
                if (ready.sort->SortType() == fSortType
                    && fFolder->CanAppendBatch(TZelvoSortRun(), *ready.sort)) {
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
        TZelvoListItem *item = addItem(fModel.TakeNextWaiting().release(), true);
        if (readValues) {
            added.push_back(item != nullptr);
            stepItems.push_back(item);
        }
        if (!item)
            continue;
        if (fThreadItemToFocus) {
            if (item->ZelvoPath() == wanted)
                fModel.SetFocusPath(wanted);
            else if (item->File()->GetFileType() == ftUpFolder)
                fModel.SetUpPath(item->ZelvoPath());
        } else if (ItemCount() == 1) {
            fModel.SetFocusPath(item->ZelvoPath());
        }
    }
    if (readValues)
        fModel.AppendStepValues(*fFolder, fSortType, start, added, stepItems);
    // A step that added many leaves the sort to a step of its own.
    const size_t next = fModel.NextWaiting();
    const bool manyAdded = cutShort || next - start >= kListItemsPerStep / 2;
    if (next < fModel.WaitingEnd() || (manyAdded && !all)) {
        EndUpdate();
        postPendingItems();
        return;
    }
    fModel.WaitingDone();
    if (!all && fModel.MergeMayWait(ItemCount(), fMergeClock.nsecsElapsed())) {
        EndUpdate();
        scheduleMerge();
        return;
    }
    // Many waiting rows are merged among themselves in a step of their own, before the merge
    // with the rows in place: each half keeps the list answering.
    // (A list large enough to merge off the main thread merges there whole.)
    if (!all && sortRun && size_t(ItemCount()) < asyncMergeMinimum()
        && sortRun->AppendedCount() >= size_t(kListMergeApartRows) && sortRun->MergeAppended()) {
        EndUpdate();
        postPendingItems();
        return;
    }
    const TItemAvailableFlags flags = fModel.TakeWaitingFlags();
    const QString focusPath = fModel.TakeFocusPath();
    const QString upPath = fModel.TakeUpPath();
    // One sort for all that came, the new items merged with those sorted before.
    fModel.ReleaseHold();
    UnlockSort();
    {
        fModel.BeginMerge();
        const auto noMerge = qScopeGuard([this] { fModel.EndMerge(); });
        const qint64 mergeStart = fMergeClock.nsecsElapsed();
        sortAndRegroup();
        fModel.MergeDone(mergeStart, fMergeClock.nsecsElapsed(), ItemCount());
    }
    EndUpdate();

    if (flags.contains(afFirstItem) && OnFolderChanged) {
        OnFolderChanged(this);
        if (folder != fFolder)
            return;
    }
    // As a listing at once has it: ".." until the item asked for comes.
    TZelvoListItem *target = focusPath.isEmpty() ? nullptr : Find(focusPath);
    if (!target && !upPath.isEmpty() && !FocusedItem())
        target = Find(upPath);
    focusItem(target, true);
    if (OnEnumerationItemAvailable) {
        int index = 0;
        OnEnumerationItemAvailable(folder, index, flags);
        if (folder != fFolder)
            return;
    }
    // A listing that opened and ended early: its items are shown, and why the rest is missing
    // (listing it again for a change report would only fail again).
    if (flags.contains(afError)) {
        fModel.SetReportsWhileListing(false);
        showListingError(*folder);
    }
    if (flags.contains(afFinished)) {
        if (!flags.contains(afError))
            listingEndedWhole();
        endBackgroundListing();
    }
}

void TZelvoListView::scheduleMerge()
{
    if (!fMergeTimer) {
        fMergeTimer = new QTimer(this);
        fMergeTimer->setSingleShot(true);
        // A step on its way, or one that came meanwhile, merges when it is time.
        connect(fMergeTimer, &QTimer::timeout, this, [this] {
            if (!fModel.StepPosted() && fModel.SortHeld())
                addPendingItems(false);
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

void TZelvoListView::dropPendingItems(TZelvoFolder *folder)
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

void TZelvoListView::forgetSortedRun()
{
    // Called before values change: nothing may read them meanwhile.
    stopSortRead();
    ++fValuesGeneration;
    releaseSortRun(std::move(fModel.SortRun()));
}

void TZelvoListView::SetBackgroundSortMinimum(int items)
{
    backgroundSortMinimum() = std::max(items, 2);
}

bool TZelvoListView::sortReadOffThread() const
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

void TZelvoListView::startSortRead()
{
    auto read = std::make_shared<TSortRead>();
    read->items.swap(fSortJobItems);
    const TZelvoFileSortType sortType = fSortJob->SortType();
    const bool foldersApart = sortType == stSizeAsc || sortType == stSizeDesc;
    TZelvoSortJob *job = fSortJob.get();
    const auto work = [job, foldersApart](TSortRead &state) {
        std::vector<const TZelvoFile *> files;
        std::vector<QStringView> paths;
        files.reserve(kListSortReadChunk);
        paths.reserve(kListSortReadChunk);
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
            for (size_t from = 0; from < count; from += kListSortReadChunk) {
                const std::lock_guard guard(state.lock);
                if (state.stopped)
                    return;
                const size_t to = std::min(count, from + kListSortReadChunk);
                size_t first = from;
                const auto flush = [&](size_t next) {
                    if (!files.empty())
                        job->ReadAt(files, paths, quint32(first));
                    files.clear();
                    paths.clear();
                    first = next;
                };
                for (size_t i = from; i < to; ++i) {
                    const TZelvoListItem *item = asListItem(state.items[i]);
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
    if (!fSortJobTimer) {
        fSortJobTimer = new QTimer(this);
        fSortJobTimer->setInterval(kListSortPollMs);
        connect(fSortJobTimer, &QTimer::timeout, this, [this] { sortJobTick(); });
    }
    fSortJobTimer->start();
}

void TZelvoListView::stopSortRead()
{
    if (!fSortRead || fSortRead->stopped)
        return;
    const std::lock_guard guard(fSortRead->lock);
    fSortRead->stopped = true;
}

bool TZelvoListView::readSortLeftovers()
{
    // Many of them (a folder of another class, a size order of a folder of folders) are read in
    // steps, as a job of other files is, a run of neighbours at a time.
    QElapsedTimer step;
    step.start();
    std::vector<const TZelvoFile *> files;
    std::vector<QStringView> paths;
    while (fSortLeftoverNext < fSortLeftovers.size()
           && (files.empty() || step.elapsed() < kListStepBudgetMs)) {
        files.clear();
        paths.clear();
        const size_t first = fSortLeftovers[fSortLeftoverNext];
        while (fSortLeftoverNext < fSortLeftovers.size() && files.size() < kListSortReadChunk
               && fSortLeftovers[fSortLeftoverNext] == first + files.size()) {
            const TZelvoListItem *item = asListItem(fSortJobItems[first + files.size()]);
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

bool TZelvoListView::startSortJob()
{
    if (fSortJob && fSortJob->SortType() == fSortType)
        return true; // on its way (it starts over itself when the items changed)
    cancelSortJob();
    fSortJob = fFolder->PrepareSort(fSortType);
    if (!fSortJob)
        return false;
    // The items are read from the next step on: the control's sort that asked is over by then.
    postSortJobStep();
    return true;
}

void TZelvoListView::postSortJobStep()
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

void TZelvoListView::cancelSortJob()
{
    // The thread reading the job's values is stopped before the job goes; a sort still running
    // on its thread is left to end on its own.
    stopSortRead();
    fSortRead.reset();
    fSortReadingLeftovers = false;
    fSortLeftovers.clear();
    fSortJob.reset();
    fSortJobItems.clear();
    fSortJobArranged.reset();
    if (fSortJobTimer)
        fSortJobTimer->stop();
}

bool TZelvoListView::sortJobItemsChanged() const
{
    return ItemsGeneration() != fSortJobGeneration || fValuesGeneration != fSortJobValues;
}

void TZelvoListView::restartSortJob()
{
    const TZelvoFileSortType sortType = fSortJob->SortType();
    cancelSortJob();
    // Sorted meanwhile (a batch of a listing, a sort at once): nothing left to do.
    if (!fFolder || sortType != fSortType || fShownSortType == fSortType)
        return;
    if (!startSortJob())
        sortAndRegroup();
}

void TZelvoListView::continueSortJob()
{
    if (!fSortJob || fSortJobPosted || fSortRead || fSortReadingLeftovers)
        return;
    if (fSortJobItems.empty()) {
        // The items as they are now; one group holds them all, or the order is not the job's.
        if (!fFolder || GroupCount() > 1 || ItemCount() < 2) {
            cancelSortJob();
            sortAndRegroup();
            return;
        }
        fSortJobItems.reserve(size_t(ItemCount()));
        for (int i = 0; i < ItemCount(); ++i)
            fSortJobItems.push_back(Item(i));
        fSortJobGeneration = ItemsGeneration();
        fSortJobValues = fValuesGeneration;
        if (sortReadOffThread()) {
            startSortRead();
            return;
        }
        fSortJob->Reserve(fSortJobItems.size());
    } else if (sortJobItemsChanged()) {
        restartSortJob();
        return;
    }
    // Chunks until the step's time is used up: a loaded or slow machine reads fewer items a
    // step, not a longer step.
    QElapsedTimer step;
    step.start();
    const size_t limit = std::min(fSortJobItems.size(), fSortJob->Count() + kListSortReadPerStep);
    std::vector<const TZelvoFile *> files;
    std::vector<QStringView> paths;
    files.reserve(kListSortReadChunk);
    paths.reserve(kListSortReadChunk);
    const size_t start = fSortJob->Count();
    size_t to = start;
    while (to < limit && (to == start || step.elapsed() < kListStepBudgetMs)) {
        const size_t from = to;
        to = std::min(limit, from + kListSortReadChunk);
        files.clear();
        paths.clear();
        for (size_t i = from; i < to; ++i) {
            const TZelvoListItem *item = asListItem(fSortJobItems[i]);
            if (!item->File()) {
                cancelSortJob();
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

void TZelvoListView::startJobSort()
{
    auto arranged = std::make_shared<TArrangedItems>();
    arranged->items.swap(fSortJobItems);
    fSortJobArranged = arranged;
    fSortJob->Start([arranged](const std::vector<quint32> &order) { arranged->Arrange(order); });
    if (!fSortJobTimer) {
        fSortJobTimer = new QTimer(this);
        fSortJobTimer->setInterval(kListSortPollMs);
        connect(fSortJobTimer, &QTimer::timeout, this, [this] { sortJobTick(); });
    }
    fSortJobTimer->start();
}

void TZelvoListView::sortJobTick()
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
            cancelSortJob();
            sortAndRegroup();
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
            cancelSortJob();
            sortAndRegroup();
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
    // The order and the list's old order buffer are large: freed off the main thread.
    FreeOffTheMainThread(std::make_shared<std::vector<quint32>>(fSortJob->TakeOrder()));
    std::shared_ptr<TArrangedItems> arranged = std::move(fSortJobArranged);
    fJobOrder.swap(arranged->ordered);
    cancelSortJob();
    // The items' buffer serves the next job.
    arranged->items.clear();
    fSortJobItems.swap(arranged->items);
    FreeOffTheMainThread(std::move(arranged));
    BeginUpdate();
    {
        fApplyJobOrder = true;
        const auto applied = qScopeGuard([this] {
            fApplyJobOrder = false;
            fJobOrder.clear();
        });
        sortAndRegroup();
    }
    EndUpdate();
}

bool TZelvoListView::startAsyncMerge(std::unique_ptr<TZelvoSortRun> &run,
                                     const std::vector<TEasyItem *> &items)
{
    auto merge = std::make_shared<TAsyncMerge>();
    // The rows that come meanwhile have their values taken in here, to follow the merged ones:
    // read or taken over from their batches as they come, not all at once after the merge.
    std::unique_ptr<TZelvoSortRun> tail = run->EmptyLike();
    merge->run = std::move(run);
    merge->rows.items.swap(fMergeItemsSpare);
    merge->rows.items.assign(items.begin(), items.end());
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
            merge->rows.Arrange(merge->order);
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
    if (!fAsyncMergeTimer) {
        fAsyncMergeTimer = new QTimer(this);
        fAsyncMergeTimer->setInterval(kListSortPollMs);
        connect(fAsyncMergeTimer, &QTimer::timeout, this, [this] { asyncMergeTick(); });
    }
    fAsyncMergeTimer->start();
    return true;
}

void TZelvoListView::cancelAsyncMerge()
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

void TZelvoListView::asyncMergeTick()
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
    // Its buffer serves the next merge: a new one of a million rows costs the page faults of
    // 8 MB.
    const auto keepBuffer = qScopeGuard([&] {
        if (fMergeItemsSpare.capacity() < merge->rows.items.capacity()) {
            merge->rows.items.clear();
            fMergeItemsSpare.swap(merge->rows.items);
        }
    });
    const size_t count = merged.size();
    bool same = fFolder && fValuesGeneration == fAsyncMergeValues && GroupCount() <= 1
                && size_t(ItemCount()) >= count && merge->rows.ordered.size() == count;
    for (size_t i = 0; same && i < count; ++i)
        same = Item(int(i)) == merged[i];
    BeginUpdate();
    if (!same) {
        // Rows went or changed meanwhile: sorted anew (off the main thread when many).
        releaseSortRun(std::move(merge->run));
        releaseSortRun(std::move(tail));
        fShownSortType = stNone;
        sortAndRegroup();
        EndUpdate();
        return;
    }
    // The list's old order buffer goes with the merge, off the main thread.
    fJobOrder.swap(merge->rows.ordered);
    for (int i = int(count); i < ItemCount(); ++i)
        fJobOrder.push_back(Item(i));
    {
        fApplyJobOrder = true;
        const auto applied = qScopeGuard([this] {
            fApplyJobOrder = false;
            fJobOrder.clear();
        });
        sortAndRegroup();
    }
    // The run holds the merged rows' values in their order; rows that came meanwhile are merged
    // with it next.
    fModel.SortRun() = std::move(merge->run);
    if (tail && tail->Count() == size_t(ItemCount()) - count
        && fFolder->CanMergeInto(*tail, fSortType))
        TZelvoFileCollection::AppendRun(*fModel.SortRun(), *tail);
    releaseSortRun(std::move(tail));
    if (size_t(ItemCount()) > count && !fModel.SortHeld()) {
        fModel.BeginMerge();
        const auto noMerge = qScopeGuard([this] { fModel.EndMerge(); });
        sortAndRegroup();
    }
    EndUpdate();
}

void TZelvoListView::releaseSortRun(std::unique_ptr<TZelvoSortRun> run)
{
    FreeOffTheMainThread(std::shared_ptr<TZelvoSortRun>(std::move(run)));
}

bool TZelvoListView::sortItemsByValues(std::vector<TEasyItem *> &items,
                                       TEasySortDirection direction)
{
    if (fAsyncMerge && !fApplyJobOrder) {
        // A listing's rows that come while the rows in place are merged wait at the end.
        if (fModel.Merging())
            return true;
        cancelAsyncMerge();
    }
    // Whatever sorts here, the sorted run is known anew below, or not at all.
    std::unique_ptr<TZelvoSortRun> run = std::move(fModel.SortRun());
    // A descending sort of the control would turn the ties around: left to the control.
    if (!fFolder || direction == esdDescending) {
        releaseSortRun(std::move(run));
        return false;
    }
    const bool whole = items.size() == size_t(ItemCount());
    // A new order for many items: worked out off the main thread, the items keep their order
    // meanwhile.
    if (!fModel.Merging() && whole && items.size() >= size_t(backgroundSortMinimum())
        && fShownSortType != fSortType && startSortJob()) {
        releaseSortRun(std::move(run));
        return true;
    }
    // The run is at the front of the control's items only while one group holds them all; type
    // texts may still come from the background requests and change the order of a run.
    const bool keep
        = fModel.Merging() && whole && fSortType != stTypeAsc && fSortType != stTypeDesc;
    const bool merge = keep && run && run->Count() > 0 && run->Count() <= items.size()
                       && fFolder->CanMergeInto(*run, fSortType);
    const size_t from = merge ? run->Count() : 0;
    std::vector<const TZelvoFile *> files;
    std::vector<QStringView> paths;
    if (!TZelvoListModel::ReadSortValues(items, from, files, paths)) {
        releaseSortRun(std::move(run));
        return false;
    }
    std::vector<quint32> order;
    if (merge && items.size() >= asyncMergeMinimum()) {
        // The new rows' values are read here; the merge itself, over every row, runs off the
        // main thread.
        if (!files.empty())
            fFolder->AppendToRun(*run, files, paths);
        if (startAsyncMerge(run, items))
            return true;
        order = TZelvoFileCollection::MergeRun(*run);
    } else if (merge) {
        order = fFolder->MergeOrder(*run, files, paths);
    } else {
        if (keep && !run)
            run = std::make_unique<TZelvoSortRun>();
        order = fFolder->SortOrder(files, fSortType, &paths, keep ? run.get() : nullptr);
    }
    std::vector<TEasyItem *> sorted;
    sorted.reserve(items.size());
    for (const quint32 position : order)
        sorted.push_back(items[position]);
    items.swap(sorted);
    if (whole)
        fShownSortType = fSortType;
    if (keep && run && run->Count() == items.size())
        fModel.SortRun() = std::move(run);
    else
        releaseSortRun(std::move(run));
    return true;
}

void TZelvoListView::delayUpdateTick()
{
    fDelayUpdateTimer->stop();
    std::unique_ptr<TZelvoFile> focus = std::move(fDelayFolderFocus);
    if (fFolder) {
        TZelvoFolder *copy = nullptr;
        try {
            copy = fFolder->Clone(true).release();
        } catch (const std::exception &e) {
            qWarning("The recorded folder could not be copied for listing: %s", e.what());
        }
        if (copy)
            OpenFolder(copy, focus.get());
    }
    if (OnDelayUpdate)
        OnDelayUpdate(this);
}

void TZelvoListView::showListingError(const TZelvoFolder &folder, const QString &fallback)
{
    const QString error = folder.ErrorMessage().isEmpty() ? fallback : folder.ErrorMessage();
    fMessage = GetLangText(kListCannotOpenTextId) + error;
    privateMessage(3);
}

void TZelvoListView::privateMessage(int code)
{
    switch (code) {
    case 1:
        if (OnEnumerationStart)
            OnEnumerationStart(this);
        break;
    case 2:
        if (fModel.TakeRenameAfterListing())
            shownFolderRenamed();
        if (OnEnumerationFinished)
            OnEnumerationFinished(this);
        break;
    case 3: {
        const QString text = fMessage;
        if (listMessageHook()) {
            listMessageHook()(text);
            break;
        }
        // Never a modal loop inside a listing step: the dialog comes once the step has returned.
        QTimer::singleShot(0, this, [text] { WideMessageDlgOK(text, TMsgDlgType::mtCustom); });
        break;
    }
    default:
        break;
    }
}

void TZelvoListView::abortAndRelease(TZelvoFolder *folder)
{
    if (!folder)
        return;
    if (folder->FolderStates().contains(fsEnumerating))
        folder->AbortEnumeration();
    folder->Release();
}

// ---- navigation

bool TZelvoListView::OpenFolderItem(const TZelvoFile *folderFile, const TZelvoFile *focusItem)
{
    TZelvoFolder *folder = nullptr;
    try {
        folder = GlobalFolders().CreateFolder(const_cast<TZelvoFile *>(folderFile), false, false);
    } catch (const std::exception &e) {
        qWarning("No folder for %s: %s",
                 qUtf8Printable(folderFile ? folderFile->ZelvoPath() : QString()),
                 e.what());
        return false;
    }
    if (!folder)
        return false;
    // OpenFolder takes the folder whatever it answers.
    return OpenFolder(folder, focusItem);
}

void TZelvoListView::SetFolder(TZelvoFolder *value)
{
    if (fCanBrowse)
        OpenFolder(value, nullptr);
}

void TZelvoListView::SetFolderItem(const TZelvoFile *value)
{
    if (fCanBrowse && value)
        OpenFolderItem(value, nullptr);
}

bool TZelvoListView::UpFolder()
{
    TZelvoFile *shown = FolderItem();
    if (!fCanBrowse || !shown)
        return false;
    std::unique_ptr<TZelvoFile> target = shown->GetParent();
    if (!target && fHistory)
        target = fHistory->GetLastFileSystemItem(true);
    if (!target)
        return false;
    TZelvoFile *raw = target.release();
    TZelvoFolder *folder = nullptr;
    try {
        // Raising, the registry has freed the item.
        folder = GlobalFolders().CreateFolder(raw, true, false);
    } catch (const std::exception &e) {
        qWarning("No folder above %s: %s", qUtf8Printable(shown->ZelvoPath()), e.what());
        return false;
    }
    if (!folder) {
        delete raw;
        return false;
    }
    // The folder left is focused.
    return OpenFolder(folder, shown);
}

const TZelvoFile *TZelvoListView::focusAfterEntering(const TZelvoFile *aFile) const
{
    TZelvoFile *shown = FolderItem();
    return shown && aFile->IsChild(shown, true) ? shown : nullptr;
}

bool TZelvoListView::browseInto(const TZelvoFile *aFile, bool byContent, bool &made)
{
    made = false;
    TZelvoFolder *folder = nullptr;
    try {
        folder = GlobalFolders().CreateFolder(const_cast<TZelvoFile *>(aFile), false, byContent);
    } catch (const std::exception &e) {
        qWarning("No folder for %s: %s", qUtf8Printable(aFile->ZelvoPath()), e.what());
        return false;
    }
    if (!folder)
        return false;
    made = true;
    return OpenFolder(folder, focusAfterEntering(aFile));
}

bool TZelvoListView::OpenExecute(TZelvoFile *aFile)
{
    if (!aFile)
        return false;
    switch (aFile->GetFileType()) {
    case ftUpFolder:
        return UpFolder();
    case ftFolder:
    case ftLink:
    case ftFile:
        break;
    case ftNone:
        return false;
    }
    if (fCanBrowse && aFile->IsBrowsable(false)) {
        // The list may be cleared below: aFile may be one of its files.
        const std::unique_ptr<TZelvoFile> file = aFile->Clone();
        bool made = false;
        const bool opened = browseInto(file.get(), false, made);
        return made ? opened : DoShellExecute(file.get());
    }
    const bool opened = DoShellExecute(aFile);
    if (opened)
        recordQuickLocate();
    return opened;
}

bool TZelvoListView::TryBrowseArchive(TZelvoFile *aFile)
{
    if (!aFile || aFile->GetFileType() != ftFile)
        return false;
    const std::unique_ptr<TZelvoFile> file = aFile->Clone();
    bool made = false;
    return browseInto(file.get(), true, made);
}

bool TZelvoListView::DoShellExecute(TZelvoFile *item)
{
    if (!item)
        return false;
    const std::unique_ptr<TZelvoFile> file = item->Clone();
    const QString path = file->ZelvoPath();
    GlobalContainers()->SetBusy(path, true);
    const auto notBusy = qScopeGuard([&path] { GlobalContainers()->SetBusy(path, false); });
    // The desktop's part of opening runs off the main thread (Execute hands it over).
    return file->Execute(nullptr, this, otCopy);
}

void TZelvoListView::Refresh()
{
    if (TZelvoFile *shown = FolderItem()) {
        const std::unique_ptr<TZelvoFile> item = shown->Clone();
        SetFolderItem(item.get());
    }
}

bool TZelvoListView::BrowseBack()
{
    if (!fCanBrowse || !fHistory || fHistory->HistoryBackCount() <= 0)
        return false;
    return OpenExecute(fHistory->BrowseBack());
}

bool TZelvoListView::BrowseForward()
{
    if (!fCanBrowse || !fHistory || fHistory->HistoryForwardCount() <= 0)
        return false;
    return OpenExecute(fHistory->BrowseForward());
}

void TZelvoListView::AbortEnumeration()
{
    // An aborted listing reports nothing more: the list ends its background state itself.
    if (fNewFolder) {
        TZelvoFolder *folder = std::exchange(fNewFolder, nullptr);
        fThreadItemToFocus.reset();
        fModel.SetBusy(lvbUpdateThreaded, false);
        if (fIndicator)
            fIndicator->SetActive(false);
        if (OnFolderStartChange)
            OnFolderStartChange(this, folder, lcsFailed);
        abortAndRelease(folder);
        return;
    }
    if (fFolder && fFolder->FolderStates().contains(fsEnumerating)) {
        fFolder->AbortEnumeration();
        if (fModel.Busy().contains(lvbUpdateThreaded) && !fRefreshFolder) {
            // What came is kept: the waiting items join the list now. The user stopped the
            // listing: no refresh starts it again.
            fModel.SetReportsWhileListing(false);
            fModel.ForgetWaitingFlags();
            addPendingItems(true);
            endBackgroundListing();
        }
    }
}

void TZelvoListView::recordQuickLocate()
{
    RecordQuickLocate(FolderItem());
}

// ---- IZelvoFileContainer

QObject *TZelvoListView::GetParentControl()
{
    return parent();
}

bool TZelvoListView::LocateItem(TZelvoFile *folder, TZelvoFile *item)
{
    return fCanBrowse && OpenFolderItem(folder, item);
}

void TZelvoListView::BaseFolderChanged(TZelvoFile *oldFolder, TZelvoFile *newFolder)
{
    TZelvoFile *shown = FolderItem();
    if (!shown || !oldFolder || !newFolder || !shown->EqualItemAbsolute(oldFolder, false))
        return;
    if (oldFolder->ZelvoPath() == newFolder->ZelvoPath())
        shownFolderRenamed();
    else
        SetFolderItem(newFolder);
}

void TZelvoListView::shownFolderRenamed()
{
    // Listing again would drop the user's selection: only what shows the name is made anew.
    // A listing on its way makes its items with the old name: they are renamed when it ends.
    if (fNewFolder || fModel.Busy().contains(lvbUpdate) || fModel.Busy().contains(lvbUpdateThreaded)) {
        fModel.SetRenameAfterListing(true);
        return;
    }
    if (!fFolder || !fFolder->Folder())
        return;
    const QString upName = fFolder->GetUpFolderName();
    const QString upPath = TZelvoFile::FolderPartOf(fFolder->Folder()->ZelvoPath());
    // ".." gets a new file.
    stopSortRead();
    for (int i = 0; i < ItemCount(); ++i) {
        auto *item = asListItem(Item(i));
        if (!item->File() || !item->File()->IsUpFolder())
            continue;
        if (item->ReplaceFile(TZelvoUpdirItem::CreateAs(upName, upPath), 1, false)) {
            item->ResetText();
            item->Invalidate();
        }
    }
    for (int i = 0; i < GroupCount(); ++i) {
        if (Group(i)->Tag() == FirstGroupTag)
            Group(i)->SetCaption(fFolder->Folder()->GetDisplayName());
    }
    viewport()->update();
    if (OnFolderRenamed)
        OnFolderRenamed(this);
}

TZelvoFile *TZelvoListView::GetDestination()
{
    TZelvoFile *destination = FolderItem();
    if (OnGetDestinationEvent)
        OnGetDestinationEvent(destination);
    return destination;
}

// ---- input

void TZelvoListView::DoItemDblClick(TEasyItem *item, Qt::MouseButton button, const TEasyHitInfo &)
{
    if (button != Qt::LeftButton || !item)
        return;
    // Opening may clear the list, and the item with it.
    const std::unique_ptr<TZelvoFile> file = listCloneOf(asListItem(item)->File());
    OpenExecute(file.get());
}
