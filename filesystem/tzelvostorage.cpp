/*
 * Gives a storage its default answers, mostly no, none or unknown, and the shared machinery:
 * counting holds, the listing lock, and finding items by path. Three guards work side by side: the
 * atomic hold count tells the registry that the object is in use, the list lock lets one thread
 * list at a time, and the text lock covers path and error message. A listing runs from
 * InternalOpen to InternalClose, or to UnlockList after a failure, on one thread, because a
 * release by another is ignored.
 */
#include "filesystem/tzelvostorage.h"

#include "filesystem/tzelvoarchiveoptions.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorageoperation.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "foundation/pathhelpers.h"
#include "foundation/tmainthreadcallqueue.h"

#include <QtGlobal>

namespace zelvostorage {
constexpr TColor kDefaultColor = RGBColor(0, 0, 255);
} // namespace zelvostorage

// A storage made locked starts with one hold, so there is no moment between making and handing out
// when it looks unused; that hold is ended by EndLock without a BeginLock before it.
TZelvoStorage::TZelvoStorage(const QString &path, bool locked)
    : fPath(path)
    , fLastAccess(TZelvoStorages::TickCount())
    , fLockCount(locked ? 1 : 0)
{}

TZelvoStorage::~TZelvoStorage() = default;

QString TZelvoStorage::ClassName() const
{
    return StorageClass().ClassName();
}

bool TZelvoStorage::InternalOpen(const TZelvoFile *)
{
    LockList();
    return true;
}

bool TZelvoStorage::InternalClose()
{
    fListCS.unlock();
    return true;
}

bool TZelvoStorage::IterateItem(TZelvoFile *&)
{
    RaiseAbstractError("IterateItem");
}

bool TZelvoStorage::IsSlowStorage() const
{
    return false;
}

std::unique_ptr<TZelvoFile> TZelvoStorage::GetParent() const
{
    // Without the class of the storage's own file no item can be made: asking every class
    // instead would come back here through the storage item class.
    const TZelvoFileClass *pathClass = StorageClass().StoragePathClass();
    if (!pathClass)
        return nullptr;
    return std::unique_ptr<TZelvoFile>(
        GlobalFolders().CreateFileFromZelvoPath(Path(), pathClass, true));
}

bool TZelvoStorage::CanRelease() const
{
    return true;
}

qint64 TZelvoStorage::GetTotalFileSize() const
{
    return -1;
}

qint32 TZelvoStorage::GetTotalFileCount() const
{
    return -1;
}

TColor TZelvoStorage::GetColor() const
{
    return zelvostorage::kDefaultColor;
}

QString TZelvoStorage::GetGroup() const
{
    return QStringLiteral("vs");
}

QString TZelvoStorage::GetGroupDisplayName() const
{
    const QString name = StorageClass().GetStorageName();
    return name.isEmpty() ? GetGroup() : name;
}

std::unique_ptr<TZelvoStorageOperation> TZelvoStorage::CreateStorageOperation(TZelvoProgress *)
{
    Touch();
    return nullptr;
}

void TZelvoStorage::SetOptions(const TZelvoArchiveOptions &options)
{
    // Assigning the clone frees the options set before, so a pointer taken earlier from Options no
    // longer holds.
    fOptions = options.Clone();
}

std::unique_ptr<TZelvoFile> TZelvoStorage::FindFile(const QString &)
{
    return nullptr;
}

std::unique_ptr<TZelvoFile> TZelvoStorage::ResolveLink(const TZelvoFile &)
{
    return nullptr;
}

bool TZelvoStorage::FindFileExists(const QString &filePath)
{
    return FindFile(filePath) != nullptr;
}

bool TZelvoStorage::GetFreeSpace(qint64 &, qint64 &)
{
    return false;
}

quint8 TZelvoStorage::SupportsLargeFiles()
{
    return 0;
}

bool TZelvoStorage::IsFileSystem() const
{
    return false;
}

bool TZelvoStorage::IsLinkStorage() const
{
    return false;
}

TZelvoStorageFolder *TZelvoStorage::CreateRootFolder()
{
    std::unique_ptr<TZelvoFile> item = GetParent();
    if (!item)
        return nullptr;
    TZelvoFolder *folder = GlobalFolders().CreateFolder(item.get(), true, false);
    if (!folder)
        return nullptr;
    // Once made, the folder owns the item. Letting go only now means the item is freed here when
    // no folder was made, and not twice when one was.
    item.release();
    auto *storageFolder = dynamic_cast<TZelvoStorageFolder *>(folder);
    if (!storageFolder) {
        folder->Release();
        throw EZelvoFileException(QStringLiteral("Invalid class typecast"));
    }
    return storageFolder;
}

QString TZelvoStorage::ComposeZelvoPath(const QString &virtualPath) const
{
    return AddTrailingBackslash(Path()) + virtualPath;
}

bool TZelvoStorage::DialogExpandTree() const
{
    return true;
}

// This and the static functions below are not virtual: ZelvoStorageClass calls them through T, so
// a subclass replaces one by declaring the same name, and these serve where it declares none.
bool TZelvoStorage::IsStorageFile(const QString &, TPathExistsResult, bool)
{
    return false;
}

QString TZelvoStorage::ExtractStorageRoot(const QString &)
{
    return QString();
}

QString TZelvoStorage::GetStorageName()
{
    return QString();
}

TZelvoStorageOperationCapabilities TZelvoStorage::OperationCapabilities()
{
    return {};
}

bool TZelvoStorage::UpgradeStoragePath(QString &)
{
    return false;
}

std::unique_ptr<TZelvoArchiveOptions> TZelvoStorage::GetArchiveOptions(int)
{
    return nullptr;
}

QString TZelvoStorage::GetActionName(TZelvoStorageOperationCapability operation)
{
    switch (operation) {
    case socCanGet:
        return GetLangText(40296);
    case socCanPut:
        return GetLangText(40297);
    case socCanDelete:
        return GetLangText(40098);
    case socCanRename:
        return GetLangText(40298);
    case socCanCreateFolder:
        return GetLangText(40100);
    case socCanArchive:
        return GetLangText(40299);
    case socCanUnarchive:
        return GetLangText(40300);
    default:
        return QString();
    }
}

const TZelvoFileClass *TZelvoStorage::StoragePathClass()
{
    return GlobalFolders().GetFileClassByName(QStringLiteral("TZelvoDiskFile"));
}

bool TZelvoStorage::BeginLock()
{
    return fLockCount.fetch_add(1) == 0;
}

bool TZelvoStorage::EndLock()
{
    qint32 count = fLockCount.load();
    // A plain decrement could take the count below 0, so the loop checks first and then swaps. If
    // the count changed in between, the swap fails, count gets the new value and the check runs
    // again.
    for (;;) {
        if (count <= 0) {
            fLockCount.store(0);
            throw EZelvoFileException(QStringLiteral("Invalid Lock release in Storages"));
        }
        // The idle minute counts from the end of the last use. Marked before the release: once
        // the count is 0 the registry may free the storage at any moment.
        Touch();
        // Answers from the local count, since the object may be gone after the swap: 2 to 1 gives
        // false, 1 to 0 gives true.
        if (fLockCount.compare_exchange_weak(count, count - 1))
            return count == 1;
    }
}

std::unique_ptr<TZelvoFile> TZelvoStorage::CreateRootFolderItem() const
{
    return GetParent();
}

std::unique_ptr<TZelvoFile> TZelvoStorage::FindFileByZelvoPath(const QString &filePath)
{
    // The prefix is cut off by length and not compared, so filePath must lie in this storage. For
    // Path "/a/x.zip" the prefix has 9 characters: "/a/x.zip/d/f.txt" leaves "d/f.txt", and
    // "/a/x.zip", shorter than the prefix, leaves nothing.
    const QString prefix = AddTrailingBackslash(Path());
    const QString rest = filePath.mid(prefix.size());
    if (rest.isEmpty())
        return GetParent();
    return FindFile(rest);
}

void TZelvoStorage::Rename(const QString &newName)
{
    GlobalFolders().Storages().Rename(this, newName);
}

void TZelvoStorage::UnlockList()
{
    fListCS.unlock();
}

QString TZelvoStorage::Path() const
{
    std::lock_guard lock(fTextLock);
    return fPath;
}

QString TZelvoStorage::ErrorMessage() const
{
    std::lock_guard lock(fTextLock);
    return fErrorMessage;
}

void TZelvoStorage::SetErrorMessage(const QString &value)
{
    std::lock_guard lock(fTextLock);
    fErrorMessage = value;
}

void TZelvoStorage::Touch()
{
    fLastAccess.store(TZelvoStorages::TickCount());
}

void TZelvoStorage::LockList()
{
    fListCS.lock();
}

void TZelvoStorage::setPath(const QString &path)
{
    std::lock_guard lock(fTextLock);
    fPath = path;
}

// Does not wait for the holder, so the main thread can try repeatedly while it serves its queue;
// true means the lock is already taken, one level deeper if the caller held it.
bool TZelvoStorage::TListLock::tryTake()
{
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard lock(fMutex);
    if (fDepth > 0 && fOwner != self)
        return false;
    fOwner = self;
    ++fDepth;
    return true;
}

void TZelvoStorage::TListLock::lock()
{
    if (TMainThreadCallQueue::IsMainThread()) {
        // The holder may be a listing thread waiting for a report call into this thread.
        WaitInMainThread([this] { return tryTake(); }, -1);
        return;
    }
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock lock(fMutex);
    // The holder passes at once and adds a level; others wait for depth 0. The test is made under
    // fMutex, so no two threads can both find the lock free.
    fReleased.wait(lock, [&] { return fDepth == 0 || fOwner == self; });
    fOwner = self;
    ++fDepth;
}

void TZelvoStorage::TListLock::unlock()
{
    {
        std::lock_guard lock(fMutex);
        // Only the holder releases: a stray release must not end another thread's listing.
        if (fDepth == 0 || fOwner != std::this_thread::get_id())
            return;
        if (--fDepth > 0)
            return;
        fOwner = std::thread::id();
    }
    fReleased.notify_all();
    // The main thread does not wait on fReleased, so the notification cannot reach it; waking its
    // call queue makes it try again.
    MainThreadCalls().Wake();
}

void TZelvoStorageUnlocker::operator()(TZelvoStorage *storage) const
{
    if (!storage)
        return;
    // As the deleter of TZelvoStorageLock this runs in a destructor, where an escaping exception
    // would end the program, so a wrong release is only logged.
    try {
        storage->EndLock();
    } catch (const EZelvoFileException &e) {
        qWarning("%s", e.what());
    }
}
