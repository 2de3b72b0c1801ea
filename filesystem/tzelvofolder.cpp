/*
 * Provides the listing that folder classes share, and default answers for the operations they do
 * not override. OpenFolder turns the options into states, calls InternalOpen and either reads the
 * items through IterateItem or leaves the folder open for ThreadedIterateItem; keepListedItem
 * filters both ways, and endListing clears the busy mark and closes. The registration of a listing
 * thread in fxThread, under one lock for all folders, decides who deletes a folder: Release at
 * once, or threadTerminated when the thread has ended. The items of large folders are freed on a
 * low-priority thread.
 */
#include "filesystem/tzelvofolder.h"

#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolderenumerationthread.h"
#include "filesystem/tzelvoupdiritem.h"
#include "foundation/languages.h"
#include "foundation/pathhelpers.h"
#include "foundation/tmirelthread.h"
#include "foundation/tpathprobe.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvodriveinfo.h"
#include "foundation/tzelvodrives.h"

#include "platform/memory.h"
#include "platform/threadpriority.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// The folder-thread lock: guards fxThread of every folder.
std::mutex &folderThreadLock()
{
    // Built at the first call, so it exists however early a folder needs it. The mutex is not
    // recursive: code that holds it must not call a method that takes it, the destructor of a
    // folder included.
    static std::mutex lock;
    return lock;
}

// Has to name every state that folderOptionStates can set. OpenFolder clears this set first, so a
// state left out here would carry over into later listings.
constexpr TZelvoFolderStates kFolderOptionStates
    = {fsFoldersOnly, fsSystemOnly, fsFilesOnly, fsVisibleOnly, fsIgnoreLinks, fsSilent};

// The states that copy the options of a listing.
TZelvoFolderStates folderOptionStates(TZelvoEnumerationOption options)
{
    TZelvoFolderStates states;
    states.set(fsFoldersOnly, options.contains(eoFoldersOnly));
    states.set(fsSystemOnly, options.contains(eoSystemOnly));
    states.set(fsFilesOnly, options.contains(eoFilesOnly));
    states.set(fsVisibleOnly, options.contains(eoVisibleOnly));
    states.set(fsIgnoreLinks, options.contains(eoIgnoreLinks));
    states.set(fsSilent, options.contains(eoSilent));
    return states;
}

// From this many items on, a folder's items are freed on a thread of their own: freeing a
// million items takes the better part of a second.
constexpr int kFolderManyItems = 10000;

// Frees the items of large folders and the sort values of large lists on a thread of its own,
// then gives the memory they took back to the system (the heap keeps it otherwise, and the
// process stays at its peak) once nothing more was freed for a while: the folder opened next
// reuses what the last one left, where memory given back at once cost it a page fault per page
// (a third of the processor time of opening 100,000 entries), and the one heap stays locked
// while it is trimmed.
// The thread starts with the first thing it gets and is ended, once it has freed everything,
// when the program ends.
class TFolderItemFreer
{
public:
    static TFolderItemFreer &Instance()
    {
        static TFolderItemFreer freer;
        return freer;
    }

    void Free(std::vector<std::unique_ptr<TZelvoFile>> &&items)
    {
        // A shared_ptr<void> remembers how to destroy what it was made from, so one queue can hold
        // items, sort values or anything else.
        Free(std::make_shared<std::vector<std::unique_ptr<TZelvoFile>>>(std::move(items)));
    }

    // The caller should hand over its last reference. If another copy lives on, the reset in run
    // merely lowers the count and the freeing happens wherever that copy goes.
    void Free(std::shared_ptr<void> doomed)
    {
        if (!doomed)
            return;
        std::lock_guard lock(fLock);
        fQueue.push_back(std::move(doomed));
        // Started under the lock, so two first callers cannot both start a thread. The new thread
        // waits for the lock in run until this call lets go of it.
        if (!fThread.joinable())
            fThread = std::thread([this] { run(); });
        fWake.notify_one();
    }

    ~TFolderItemFreer()
    {
        {
            // The flag is set under the lock so that the thread cannot test it, miss the wake-up
            // and then fall asleep.
            std::lock_guard lock(fLock);
            fStop = true;
            fWake.notify_one();
        }
        // Joined after the lock is released: the thread needs the lock to empty the queue and
        // leave, and would wait forever otherwise.
        if (fThread.joinable())
            fThread.join();
    }

private:
    TFolderItemFreer() = default;

    void run()
    {
        Platform::LowerCurrentThreadPriority();
        std::unique_lock lock(fLock);
        bool trimDue = false;
        for (;;) {
            const auto woken = [this] {
                return fStop || !fQueue.empty();
            };
            // With nothing freed since the last trim the wait has no end. After a free it lasts
            // kTrimDelay, and a wait that runs out means a quiet spell: frees at 0 s and 3 s lead
            // to one trim at about 8 s.
            if (!trimDue) {
                fWake.wait(lock, woken);
            } else if (!fWake.wait_for(lock, kTrimDelay, woken)) {
                trimDue = false;
                // Unlocked while trimming, so Free can still queue. The next round tests the queue
                // before it sleeps, so nothing added meanwhile is missed.
                lock.unlock();
                Platform::ReturnFreedMemory();
                lock.lock();
                continue;
            }
            // Woken with an empty queue can only mean fStop. With entries still queued the loop
            // goes on, so they are freed before the thread ends.
            if (fQueue.empty())
                return;
            std::shared_ptr<void> doomed = std::move(fQueue.front());
            fQueue.pop_front();
            lock.unlock();
            // The destructors run without the lock; otherwise a caller of Free would wait until a
            // whole large folder is freed.
            doomed.reset();
            trimDue = true;
            lock.lock();
        }
    }

    static constexpr std::chrono::seconds kTrimDelay{5};

    std::mutex fLock;
    std::condition_variable fWake;
    std::deque<std::shared_ptr<void>> fQueue; // guarded by fLock
    bool fStop = false;                       // guarded by fLock
    std::thread fThread;                      // guarded by fLock
};

constexpr qint64 kFolderOneMiB = 1048576;
constexpr qint64 kFolderFourGiB = 4294967296LL;
constexpr int kFolderNetworkGroupTextId = 40848;
constexpr int kFolderDriveGroupTextId = 40838;

} // namespace

// Has no size limit, unlike releaseItems: whatever comes in goes to the thread, so it is worth
// calling for large things.
void FreeOffTheMainThread(std::shared_ptr<void> doomed)
{
    TFolderItemFreer::Instance().Free(std::move(doomed));
}

// Goes through Release instead of delete, so a smart pointer may let go of a folder that is still
// being listed.
void TZelvoFolderReleaser::operator()(TZelvoFolder *folder) const
{
    if (folder)
        folder->Release();
}

TZelvoFolder::TZelvoFolder(std::unique_ptr<TZelvoFile> folderItem)
    : fFolder(std::move(folderItem))
{}

TZelvoFolder::~TZelvoFolder()
{
    {
        // Release and threadTerminated delete a folder only once no thread is registered. A delete
        // from elsewhere during a listing would leave the thread with a dead folder, so the
        // program is stopped here.
        std::lock_guard lock(folderThreadLock());
        if (fxThread)
            qFatal("Thread still running. Folder may not be destroyed!");
    }
    fFolder.reset();
    releaseItems();
}

void TZelvoFolder::releaseItems()
{
    // 9,999 items are freed right here, 10,000 go to the freeing thread, where the cost of handing
    // them over is small beside that of freeing them.
    if (Count() < kFolderManyItems) {
        Clear(true);
        return;
    }
    TFolderItemFreer::Instance().Free(TakeFiles());
}

const TZelvoFolderClass *TZelvoFolder::GetFolderClass(const TZelvoFile *, bool)
{
    return nullptr;
}

void TZelvoFolder::Assign(const TZelvoFileCollection &source, bool empty)
{
    TZelvoFileCollection::Assign(source, empty);
    const auto *sourceFolder = dynamic_cast<const TZelvoFolder *>(&source);
    // Each folder owns its folder item, so the item is cloned, not shared. A source folder without
    // one clears ours, while a source that is a plain collection leaves it as it is.
    if (sourceFolder && sourceFolder != this && sourceFolder->fFolder.get() != fFolder.get())
        fFolder = sourceFolder->fFolder ? sourceFolder->fFolder->Clone() : nullptr;
}

TZelvoFile *TZelvoFolder::AddFile(TZelvoFile *zelvoFile, bool autoRelativeFolder)
{
    if (autoRelativeFolder && zelvoFile && fFolder) {
        const QString folderPath = fFolder->ZelvoPath();
        const QString itemFolder = zelvoFile->ZelvoFolder();
        // The closing "/" keeps "/a/bc" from counting as inside "/a/b". For the folder "/a/b" an
        // item in "/a/b/c/d" gets the relative folder "c/d"; one directly in the folder or outside
        // it gets an empty one.
        const QString prefix = folderPath.endsWith(u'/') ? folderPath : folderPath + u'/';
        if (itemFolder != folderPath && itemFolder.startsWith(prefix))
            return TZelvoFileCollection::AddFile(zelvoFile, itemFolder.mid(prefix.size()));
    }
    return TZelvoFileCollection::AddFile(zelvoFile, QString());
}

void TZelvoFolder::WriteToFiler(TTreeFilerNode &filer) const
{
    TZelvoFileCollection::WriteToFiler(filer);
    if (fFolder)
        fFolder->WriteToFiler(*filer.GetNodeByName(QStringLiteral("Folder")));
}

// Derived classes have to supply this and IterateItem, since OpenFolder calls both. InternalClose
// may be left alone when there is nothing to close.
bool TZelvoFolder::InternalOpen()
{
    RaiseAbstractError("InternalOpen");
}

bool TZelvoFolder::InternalClose()
{
    return true;
}

bool TZelvoFolder::IterateItem(TZelvoFile *&)
{
    RaiseAbstractError("IterateItem");
}

TColor TZelvoFolder::GetColor() const
{
    return -1;
}

QString TZelvoFolder::GetUpFolderName() const
{
    return QString();
}

void TZelvoFolder::UpdateStatusText() {}

QString TZelvoFolder::GetGroup() const
{
    // Asked before the file system, so a network path that is also mounted is grouped under "//"
    // and not under its mount point.
    if (IsNetworkPath() || IsNetworkServer())
        return QStringLiteral("//");
    if (IsFileSystem())
        return DriveList().GetDriveByPath(fFolder->GetFileSystemPath())->MountPoint();
    return QString();
}

QString TZelvoFolder::GetGroupDisplayName() const
{
    // The cases follow those of GetGroup and have to stay in the same order, or a group would
    // carry the name of another.
    if (IsNetworkPath() || IsNetworkServer())
        return GetLangText(kFolderNetworkGroupTextId);
    if (IsFileSystem())
        return FormatLangArg(
            GetLangText(kFolderDriveGroupTextId),
            DriveList().GetDriveByPath(fFolder->GetFileSystemPath())->MountPoint());
    return GetGroup();
}

QString TZelvoFolder::GetRootFolder() const
{
    return fFolder ? fFolder->ZelvoPath() : QString();
}

TZelvoPanelVisibleOptions TZelvoFolder::VisibleOptions() const
{
    return {};
}

bool TZelvoFolder::CanQuickRefresh() const
{
    return true;
}

bool TZelvoFolder::GetFreeSpace(qint64 &totalFree, qint64 &totalSize) const
{
    if (!fFolder || !fFolder->IsFileSystem())
        return false;
    const QString path = fFolder->GetFileSystemPath();
    // The drive has to be online before its space is asked for. On every false answer the two
    // totals are left as the caller set them.
    if (!IsFileSystemPath(path) || DriveList().GetDriveByPath(path)->DriveMode() != dmOnline)
        return false;
    // Through the probe: statvfs of a dead network or FUSE volume would not return.
    const TVolumeSpace space = VolumeSpace(path);
    if (!space.Known)
        return false;
    totalFree = space.Free;
    totalSize = space.Size;
    return true;
}

void TZelvoFolder::AbortEnumeration()
{
    // The state is atomic and needs no lock. The lock below keeps threadTerminated from clearing
    // fxThread between the test and the call.
    AddFolderStates({fsEnumerationAborted});
    std::lock_guard lock(folderThreadLock());
    if (fxThread)
        fxThread->Terminate();
}

bool TZelvoFolder::ThreadedIterateItem(TZelvoFile *&zelvoFile)
{
    zelvoFile = nullptr;
    TZelvoFile *item = nullptr;
    const bool result = IterateItem(item);
    // Owned from here on, so an item that is filtered out, or that came with the end of the
    // listing, is freed on every way out.
    std::unique_ptr<TZelvoFile> owned(item);
    if (!result) {
        if (owned)
            throw EZelvoFileException(QStringLiteral("error"));
        return false;
    }
    // A refused item still gives true with a null zelvoFile, so the caller must not take null for
    // the end. A kept one belongs to fThreadBatch, and the pointer handed out is just a view of
    // it.
    if (owned && keepListedItem(*owned)) {
        zelvoFile = owned.get();
        fThreadBatch.push_back(std::move(owned));
    }
    return true;
}

void TZelvoFolder::appendListed(std::vector<std::unique_ptr<TZelvoFile>> &&items)
{
    for (std::unique_ptr<TZelvoFile> &item : items) {
        // Ownership passes only when the collection has taken the item; one it refuses stays in
        // the vector and is freed by the clear below.
        if (TZelvoFileCollection::AddFile(item.get(), QString()))
            item.release();
    }
    items.clear();
}

TZelvoNameSpace *TZelvoFolder::NameSpace() const
{
    return IsNameSpace() ? fFolder->GetNameSpace() : nullptr;
}

bool TZelvoFolder::IsNameSpace() const
{
    return fFolder && fFolder->IsFolder() && fFolder->IsNameSpace();
}

bool TZelvoFolder::IsFileSystem() const
{
    return fFolder && fFolder->IsFileSystem() && fFolder->IsFolder();
}

bool TZelvoFolder::IsDesktop() const
{
    return fFolder && fFolder->IsFolder() && fFolder->IsNameSpace() && fFolder->IsDesktop();
}

bool TZelvoFolder::IsNetworkPath() const
{
    return fFolder && fFolder->IsNetworkPath();
}

bool TZelvoFolder::IsRecycleBin() const
{
    return fFolder && fFolder->IsRecycleBin();
}

bool TZelvoFolder::IsNetworkServer() const
{
    return fFolder && fFolder->IsNetworkServer();
}

bool TZelvoFolder::ContainsFileSystem() const
{
    // Looks at the first 51 items at most, which bounds the cost in large folders: in a folder of
    // 60 the last nine do not count. An empty folder answers true.
    const int count = std::min(Count(), 51);
    for (int i = 0; i < count; ++i) {
        if (!GetFiles(i)->IsFileSystem())
            return false;
    }
    return true;
}

bool TZelvoFolder::HasDisplayGroupInfo() const
{
    return false;
}

QString TZelvoFolder::GetDisplayGroupInfo(const TZelvoFile *, int &) const
{
    return QString();
}

TZelvoFile *TZelvoFolder::CreateZelvoFile(const QString &zelvoPath)
{
    if (!PathExistsQuick(zelvoPath, eftBoth))
        return nullptr;
    return DiskFileFromPath(zelvoPath, false, true);
}

TDirectoryTestResult TZelvoFolder::TestWritable()
{
    return TDirectoryTestResult::dtsNoError;
}

TZelvoFolderOperationCapabilities TZelvoFolder::OperationCapabilities(const TZelvoFile *)
{
    return {};
}

// True although nothing is done, so a class without work to do around a batch need not override
// it; the same goes for OperationFinalize.
bool TZelvoFolder::OperationPrepare(TZelvoOperationType, bool)
{
    return true;
}

bool TZelvoFolder::OperationFinalize(TZelvoOperationType, bool)
{
    return true;
}

bool TZelvoFolder::OperationDelete(const TZelvoFile *)
{
    return false;
}

bool TZelvoFolder::OperationDeleteWithUndo(const TZelvoFile *)
{
    return false;
}

bool TZelvoFolder::OperationDeleteItem(const TZelvoFile *)
{
    return false;
}

bool TZelvoFolder::OperationRename(const TZelvoFile *, const QString &)
{
    return false;
}

bool TZelvoFolder::OperationRenameWithUndo(const TZelvoFile *, const QString &)
{
    return false;
}

bool TZelvoFolder::OperationCreateFolder(const QString &, TZelvoFile *&item, TZelvoProgress *)
{
    // Set even on refusal, so callers such as OperationForceFolder can delete the item without
    // asking how the call went.
    item = nullptr;
    return false;
}

bool TZelvoFolder::OperationForceFolder(const QString &name,
                                        TZelvoFile *&item,
                                        TZelvoProgress *progress)
{
    item = nullptr;
    if (OperationCreateFolder(name, item, progress))
        return true;
    // A failed call may still have handed out an item, for example that of a folder that exists
    // already, so it is freed before the next try.
    delete item;
    item = nullptr;
    // Note every missing level from the bottom up until one above them can be made.
    QStringList missing;
    QString path = name;
    for (;;) {
        // With "a/b/c" and nothing made yet, "a/b/c" and "a/b" are noted, then "a" can be made and
        // the loop ends.
        missing.append(path);
        const QString parent = TZelvoFile::FolderPartOf(path);
        // At the top there is no further parent; without this test the loop would try the same
        // path forever.
        if (parent.isEmpty() || parent == path)
            return false;
        TZelvoFile *made = nullptr;
        const bool created = OperationCreateFolder(parent, made, progress);
        delete made;
        if (created)
            break;
        path = parent;
    }
    bool result = false;
    // Runs backwards because the outermost level was noted last: "a/b" is made before "a/b/c". The
    // name asked for is at index 0, so its item and its result are the ones that remain.
    for (qsizetype i = missing.size() - 1; i >= 0; --i) {
        delete item;
        item = nullptr;
        result = OperationCreateFolder(missing.at(i), item, progress);
    }
    if (!result) {
        delete item;
        item = nullptr;
    }
    return result;
}

bool TZelvoFolder::OperationSetAttributes(const TZelvoFile *, TZelvoFileAttributes)
{
    return false;
}

bool TZelvoFolder::OperationSetSpecAttributes(const TZelvoFile *, const QString &)
{
    return false;
}

bool TZelvoFolder::OperationSetDate(const TZelvoFile *, const QDateTime &)
{
    return false;
}

TZelvoSupportFileResult TZelvoFolder::OperationSupportsFile(qint64 fileSize,
                                                            qint64 expectedExtraSize)
{
    // Small files are accepted without asking the volume anything, which spares a query for each
    // of them.
    if (fileSize < kFolderOneMiB)
        return frOk;
    // FAT holds files up to 4 GiB less one byte.
    TZelvoSupportFileResult result = frOk;
    if (fileSize >= kFolderFourGiB) {
        // Stays frUnknown when the folder is not in the file system or the volume gives an answer
        // not listed below. A file of 4294967295 bytes skips this block, one byte more enters it.
        result = frUnknown;
        if (IsFileSystem()) {
            switch (GetVolumeFileSystem(fFolder->GetFileSystemPath())) {
            case 0:
                result = frFileSizeNotSupported;
                break;
            case 1:
                result = frOk;
                break;
            default:
                break;
            }
        }
    }
    qint64 totalFree = 0;
    qint64 totalSize = 0;
    // Tested last, so a lack of space overrides the verdict above: 4 GiB plus 2 GiB expected extra
    // do not fit into 5 GiB free. If the free space cannot be had, the earlier result stands.
    if (GetFreeSpace(totalFree, totalSize) && fileSize + expectedExtraSize > totalFree)
        result = frNotEnoughSpace;
    return result;
}

bool TZelvoFolder::OperationItemExists(const QString &name, bool &exists)
{
    if (!IsFileSystem())
        return false;
    // False above means the question cannot be answered and exists is untouched; the caller has to
    // look at the result before it reads exists.
    exists = PathExistsQuick(AddTrailingBackslash(fFolder->GetFileSystemPath()) + name, eftBoth);
    return true;
}

bool TZelvoFolder::OperationGet(const TZelvoFile *,
                                const QString &,
                                const QString &,
                                TZelvoProgress *)
{
    return false;
}

bool TZelvoFolder::OperationPut(
    const TZelvoFile *, const QString &, const QString &, TZelvoProgress *, bool, bool)
{
    return false;
}

bool TZelvoFolder::CanSearch() const
{
    return true;
}

bool TZelvoFolder::OpenFolder(TZelvoEnumerationOption options)
{
    // The option states describe this listing only: a silent listing must not make a later one
    // silent (its busy mark would never go, its errors would vanish).
    RemoveFolderStates(kFolderOptionStates);
    AddFolderStates(folderOptionStates(options) + TZelvoFolderStates{fsEnumerating});
    bool opened = false;
    try {
        releaseItems();
        fErrorMessage.clear();
        fListingFailed = false;
        if (!options.contains(eoSilent) && fFolder) {
            // The path is kept because endListing has to take the mark off the same path that was
            // marked here.
            fBusyPath = fFolder->ZelvoPath();
            GlobalContainers()->SetBusy(fBusyPath, true);
        }
        if (!InternalOpen()) {
            // Removed before endListing, which then clears the busy mark but does not call
            // InternalClose on a folder that did not open.
            RemoveFolderStates({fsEnumerating, fsEnumerationAborted});
            endListing();
            return false;
        }
        opened = true;
        // Without the caller's consent a wish for a background listing is dropped, and all items
        // are read before this method returns.
        if (!options.contains(eoAllowThreadedEnumaration))
            RemoveFolderStates({fsThreadedEnumeration});
        if (options.contains(eoAddUpFolder) && fFolder && fFolder->HasParent()) {
            std::unique_ptr<TZelvoUpdirItem> upFolder = TZelvoUpdirItem::CreateAs(
                GetUpFolderName(), TZelvoFile::FolderPartOf(fFolder->ZelvoPath()));
            // Added before the first item is read and without keepListedItem, so it stands first
            // and fsFilesOnly or the other filters cannot remove it.
            if (TZelvoFileCollection::AddFile(upFolder.get(), QString()))
                upFolder.release();
        }
        // The folder stays open, with fsEnumerating and the busy mark still set; endListing is due
        // once the remaining items have been read.
        if (FolderStates().contains(fsThreadedEnumeration))
            return true;
        TZelvoFile *next = nullptr;
        while (IterateItem(next)) {
            std::unique_ptr<TZelvoFile> item(next);
            // Cleared each round, so after the loop next is set only if IterateItem handed out an
            // item together with false.
            next = nullptr;
            // True with a null item means an entry to skip, not the end.
            if (!item || !keepListedItem(*item))
                continue;
            if (TZelvoFileCollection::AddFile(item.get(), QString()))
                item.release();
            // One item that passed the filters answers the question whether there is anything to
            // list.
            if (options.contains(eoCheckAvailable))
                break;
        }
        if (next) {
            delete next;
            throw EZelvoFileException(
                QStringLiteral("error, not expecting a ZelvoFile after iteration"));
        }
        shrinkItems();
        endListing();
        return true;
    } catch (...) {
        // A failure inside InternalOpen leaves nothing to close, so endListing must not see
        // fsEnumerating. After a successful open the state stays, and endListing closes the
        // folder.
        if (!opened)
            RemoveFolderStates({fsEnumerating});
        endListing();
        if (FolderStates().contains(fsSilent)) {
            qWarning("Silent listing failed: %s",
                     qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
            // A silent listing reports success all the same, with the items taken up to the
            // failure.
            return true;
        }
        throw;
    }
}

void TZelvoFolder::OpenFolderThreaded(const TFolderItemAvailableEvent &itemAddedEvent,
                                      const TZelvoListingParameters &parameters)
{
    TZelvoFolderEnumerationThread *thread = nullptr;
    {
        // Test and registration share one lock, so two callers cannot both start a listing of this
        // folder.
        std::lock_guard lock(folderThreadLock());
        if (fxThread)
            throw EZelvoFileException(QStringLiteral("The folder is already being listed"));
        thread = new TZelvoFolderEnumerationThread(
            this, parameters, itemAddedEvent, [this](TZelvoFolderEnumerationThread *ended) {
                threadTerminated(this, ended);
            });
        fxThread = thread;
    }
    // Started after the registration, so that even a thread that ends at once finds itself in
    // fxThread, and outside the lock, which threadTerminated takes.
    thread->Start();
}

void TZelvoFolder::ListInBackground()
{
    // Starts nothing by itself: the states wait for the next OpenFolder, which honours them if its
    // options hold eoAllowThreadedEnumaration.
    AddFolderStates({fsThreadedEnumeration, fsUpdateDuringThread});
}

void TZelvoFolder::Release()
{
    try {
        bool freeNow = true;
        {
            std::lock_guard lock(folderThreadLock());
            if (fxThread) {
                // Set while the lock proves the thread is still registered. threadTerminated
                // clears fxThread under the same lock and reads fsDestroying afterwards, so
                // exactly one of the two sides deletes the folder.
                AddFolderStates({fsEnumerationAborted, fsDestroying});
                fxThread->Terminate();
                freeNow = false;
            }
        }
        // Outside the lock, because the destructor takes it again.
        if (freeNow)
            delete this; // last: nothing of the folder is touched after
    } catch (...) {
        // Releasing never fails for the caller.
        qWarning("Releasing a folder failed: %s",
                 qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
    }
}

TZelvoFolderPtr TZelvoFolder::Clone(bool empty) const
{
    TZelvoFolderPtr copy(FolderClass().Create(fFolder ? fFolder->Clone() : nullptr));
    copy->Assign(*this, empty);
    return copy;
}

void TZelvoFolder::SetOperationPrepared(TZelvoOperationType operationType, bool include)
{
    fOperationPrepared.set(operationType, include);
}

TZelvoFolderStates TZelvoFolder::FolderStates() const
{
    // A snapshot: a decision that rests on several states should test one copy, as keepListedItem
    // does.
    return TZelvoFolderStates::FromBits(fFolderStates.load());
}

bool TZelvoFolder::ThreadRunning() const
{
    std::lock_guard lock(folderThreadLock());
    // The answer can be out of date once the lock is released, so code that acts on the thread has
    // to hold the lock itself, as AbortEnumeration does.
    return fxThread != nullptr;
}

std::unique_ptr<TZelvoFileCollection> TZelvoFolder::CreateSameClass() const
{
    return std::unique_ptr<TZelvoFileCollection>(
        FolderClass().Create(fFolder ? fFolder->Clone() : nullptr));
}

void TZelvoFolder::SetListingFailed(const QString &message)
{
    // For a listing that ends early without an exception: the items read so far stay, and the next
    // OpenFolder clears both fields.
    fErrorMessage = message;
    fListingFailed = true;
}

void TZelvoFolder::AddFolderStates(TZelvoFolderStates states)
{
    // One atomic step, so a state added on the listing thread and another on the main thread at
    // the same moment both survive; a separate read and write could lose one.
    fFolderStates.fetch_or(states.bits());
}

void TZelvoFolder::RemoveFolderStates(TZelvoFolderStates states)
{
    fFolderStates.fetch_and(~states.bits());
}

bool TZelvoFolder::keepListedItem(const TZelvoFile &item) const
{
    const TZelvoFolderStates states = FolderStates();
    if (states.contains(fsFoldersOnly) && !item.IsBrowsable(true))
        return false;
    if (states.contains(fsFilesOnly) && item.IsFolder())
        return false;
    if (states.contains(fsVisibleOnly) && !item.IsVisible())
        return false;
    // One rule for the listing at once and the listing thread.
    if (states.contains(fsSystemOnly)) {
        const TZelvoFileAttributes attributes = item.GetAttributes();
        // Read-only counts as well: an item with just waReadOnly passes, one that is merely hidden
        // does not.
        if (!attributes.contains(waSystem) && !attributes.contains(waReadOnly))
            return false;
    }
    return true;
}

void TZelvoFolder::endListing()
{
    // May be called twice, as happens when closing fails inside OpenFolder: the path is empty and
    // the state gone by then, so the second call does nothing.
    if (!fBusyPath.isEmpty()) {
        // The containers may be gone already when the program ends, so they are asked for first.
        if (GlobalContainersAssigned())
            GlobalContainers()->SetBusy(fBusyPath, false);
        fBusyPath.clear();
    }
    if (FolderStates().contains(fsEnumerating)) {
        // Dropped before InternalClose, so that an exception from closing does not lead to a
        // second close.
        RemoveFolderStates({fsEnumerating, fsEnumerationAborted});
        InternalClose();
    }
}

void TZelvoFolder::threadTerminated(TZelvoFolder *folder, TZelvoFolderEnumerationThread *thread)
{
    {
        std::lock_guard lock(folderThreadLock());
        // Compared first, so an ended thread cannot remove the registration of another one.
        if (folder->fxThread == thread)
            folder->fxThread = nullptr;
    }
    // Done after the lock is released, since the destructor takes it. The folder may be gone after
    // this call, so the caller must not touch it again.
    if (folder->FolderStates().contains(fsDestroying))
        delete folder;
}

void TZelvoFolder::threadEndedUnhandled(TZelvoFolder *folder, TZelvoFolderEnumerationThread *thread)
{
    // The program is ending and the main thread takes no calls: only the registration is dropped
    // here; a released folder goes too, since nobody else holds it.
    threadTerminated(folder, thread);
}
