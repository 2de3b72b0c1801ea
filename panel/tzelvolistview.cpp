#include "panel/tzelvolistview.h"
#include "panel/tzelvolistviewparts.h"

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

} // namespace

using namespace ZelvoListParts;

// ---- creation and destruction

TZelvoListView::TZelvoListView(QWidget *parent)
    : TZelvoListView(std::make_unique<TZelvoListModel>(), parent)
{}

TZelvoListView::TZelvoListView(std::unique_ptr<TZelvoListModel> model, QWidget *parent)
    : TEasyListview(model->Items(), model->Search(), parent)
    , fModelOwner(std::move(model))
    , fModel(*fModelOwner)
    , fRefreshFolder(fModel.RefreshFolderSlot())
    , fAsyncMerge(fModel.Sorter().AsyncMerge())
    , fThreadItemToFocus(fModel.ListingFocusSlot())
    , fSortType(fModel.SortTypeSlot())
    , FEnumerationOptions(fModel.EnumerationOptions())
    , fListingCount(fModel.ListingCountSlot())
    , fNewFolder(fModel.NewFolderSlot())
    , fDelayFolderFocus(fModel.DeferredFocusSlot())
    , fFolder(fModel.FolderSlot())
    , fWatch(fModel.Watch())
{
    // Nothing is laid out or painted before activation.
    BeginUpdate();
    fModel.SetObserver(this);
    fColors = std::make_unique<TZelvoListViewColors>(this);
    // The items' sizes and which may be selected are in the model: select all and invert over a
    // million rows read neither the items nor their files.
    SetItemHooksInPasses(false);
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
    fWatch.Unwatch();
    // The model goes before the list control, which must find no items of it any more.
    fModel.SetObserver(nullptr);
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
    UpdateSelectionSize(item);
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
    fModel.Loader().StopRefresh();
    cancelSortJob();
    // New items are sorted as they come, never off the main thread.
    fModel.SortedInOrder();
    TZelvoFolder *folder = std::exchange(fFolder, nullptr);
    fModel.Loader().DropWaiting(folder);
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
        fModel.Loader().StopRefresh();
        cancelSortJob();
        fModel.SortedInOrder();
        fModel.Loader().DropWaiting(nullptr);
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
    fWatch.ForgetListed();
    fWatch.WatchShown(FolderItem());
    // The shown folder's own watch goes on where the listing's began.
    fWatch.ReleaseListingWatch();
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

void TZelvoListView::endFailedListing(TZelvoFolder *folder)
{
    if (fIndicator)
        fIndicator->SetActive(false);
    if (OnFolderStartChange)
        OnFolderStartChange(this, folder, lcsFailed);
    abortAndRelease(folder);
}

void TZelvoListView::abortAndRelease(TZelvoFolder *folder)
{
    if (!folder)
        return;
    TZelvoListLoader::AbortAndRelease(folder);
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
    if (TZelvoFolder *folder = fModel.Loader().Abort())
        endFailedListing(folder);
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
    if (fNewFolder || fModel.Busy().contains(lvbUpdate)
        || fModel.Busy().contains(lvbUpdateThreaded)) {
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
