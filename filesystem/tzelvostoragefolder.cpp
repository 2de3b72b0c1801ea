/*
 * Presents the inside of a storage as a folder that can be listed and changed. A listing locks the
 * storage in InternalOpen, keeps it in fLockedStorage while IterateItem runs, and gives it back in
 * InternalClose or, failing that, in the destructor. Other queries take a lock of their own
 * through GetAndLockStorage and drop it on return. Most changes to items pass through
 * runStorageOperation, which puts the item into a source folder and hands that to an operation
 * object made by the storage.
 */
#include "filesystem/tzelvostoragefolder.h"

#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostorage.h"
#include "filesystem/tzelvostoragefile.h"
#include "filesystem/tzelvostorageoperation.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/pathhelpers.h"

#include <exception>

namespace zelvostoragefolder {

// Files up to and including this size are accepted by OperationSupportsFile without opening the
// storage or asking for free space.
constexpr qint64 kOneMiB = 1048576;
constexpr qint64 kFourGiB = 4294967296LL;

struct TCapabilityMapping
{
    TZelvoStorageOperationCapability storage;
    TZelvoFolderOperationCapability folder;
};

// A storage capability without a row here is not reported by the folder, so a new one needs its
// pair added.
constexpr TCapabilityMapping kCapabilityMappings[] = {
    {socCanGet, ocCanGet},
    {socCanPut, ocCanPut},
    {socCanDelete, ocCanDelete},
    {socCanCreateFolder, ocCanCreateFolder},
    {socCanRename, ocCanRename},
    {socCanSetAttr, ocCanSetAttributes},
    {socCanSetSpecAttr, ocCanSetSpecAttributes},
};

// Rethrows the stored exception to learn its type. The pointer must not be null; InternalOpen
// meets this by taking it inside its catch block.
QString exceptionText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace zelvostoragefolder

TZelvoStorageFolder::TZelvoStorageFolder(std::unique_ptr<TZelvoFile> folderItem)
    : TZelvoFolder(std::move(folderItem))
{
    AddFolderStates({fsThreadedEnumeration});
}

TZelvoStorageFolder::~TZelvoStorageFolder()
{
    // Covers a listing that was opened but not closed. InternalClose clears the field, so the same
    // hold is not ended twice.
    TZelvoStorageUnlocker()(fLockedStorage);
    fLockedStorage = nullptr;
}

const TZelvoFolderClass *TZelvoStorageFolder::GetFolderClass(const TZelvoFile *folder,
                                                             bool byContent)
{
    if (!folder)
        return nullptr;
    // Inside a storage only folder items open this way; a file item gets null at once, without
    // asking whether it could be a storage itself.
    if (dynamic_cast<const TZelvoStorageFile *>(folder))
        return folder->IsFolder() ? &ZelvoFolderClass<TZelvoStorageFolder>() : nullptr;
    QString storagePath;
    // The test needs only the yes or no; the storage path it fills in is dropped, and the storage
    // is locked later, when the folder is used.
    if (GlobalFolders().Storages().FindStorageClass(folder->ZelvoPath(), storagePath, byContent))
        return &ZelvoFolderClass<TZelvoStorageFolder>();
    return nullptr;
}

// On true the storage is locked and the caller must end the hold; on false the pointer is null and
// there is nothing to end. An item from inside a storage knows its storage path, while for other
// items the registry has to work out the storage from the full path.
bool TZelvoStorageFolder::GetAndLockStorage(TZelvoStorage *&storage) const
{
    storage = nullptr;
    const TZelvoFile *item = Folder();
    if (!item)
        return false;
    if (const auto *storageItem = dynamic_cast<const TZelvoStorageFile *>(item))
        storage = storageItem->LockItemStorage();
    else
        storage = GlobalFolders().Storages().GetAndLockStorage(
            item->ZelvoPath(), true, item->StorageByContent());
    if (!storage)
        return false;
    storage->Touch();
    return true;
}

bool TZelvoStorageFolder::GetAndLockStorage(const TZelvoStorageClass &storageClass,
                                            TZelvoStorage *&storage) const
{
    if (!GetAndLockStorage(storage))
        return false;
    // Classes are compared by address, so each is expected to be represented by one object. On a
    // mismatch the hold ends here, because a caller that gets false will not unlock.
    if (&storage->StorageClass() != &storageClass) {
        TZelvoStorageUnlocker()(storage);
        storage = nullptr;
        return false;
    }
    return true;
}

bool TZelvoStorageFolder::IsStorage(const TZelvoStorageClass &storageClass) const
{
    TZelvoStorage *storage = nullptr;
    if (!GetAndLockStorage(storage))
        return false;
    // Takes over the hold obtained above rather than locking again, and ends it after the
    // comparison has been made.
    const TZelvoStorageLock hold(storage);
    return &storage->StorageClass() == &storageClass;
}

bool TZelvoStorageFolder::InternalOpen()
{
    // A second open is refused while a listing is active; overwriting the field would lose the
    // hold of the first.
    if (fLockedStorage)
        return false;
    TZelvoStorage *storage = nullptr;
    if (!GetAndLockStorage(storage))
        return false;
    // After a successful open the hold stays in this field, which is what IterateItem and
    // InternalClose work on.
    fLockedStorage = storage;
    bool opened = false;
    QString failure;
    try {
        opened = storage->InternalOpen(Folder());
    } catch (...) {
        // The listing fails with the storage's error text, or the exception's when it has none.
        failure = zelvostoragefolder::exceptionText(std::current_exception());
    }
    if (opened)
        return true;
    // The error text must be fetched before the unlock, since the storage may not be touched once
    // the hold has ended. The field is cleared first so that neither InternalClose nor the
    // destructor unlocks it again.
    storage->UnlockList();
    const QString message = storage->ErrorMessage();
    SetErrorMessage(message.isEmpty() ? failure : message);
    fLockedStorage = nullptr;
    TZelvoStorageUnlocker()(storage);
    return false;
}

bool TZelvoStorageFolder::InternalClose()
{
    if (!fLockedStorage)
        return false;
    // The hold moves from the field to a local lock, so the folder counts as closed even if the
    // storage reports failure. The lock lasts until the error text has been copied.
    TZelvoStorageLock storage(fLockedStorage);
    fLockedStorage = nullptr;
    const bool result = storage->InternalClose();
    if (!result)
        SetErrorMessage(storage->ErrorMessage());
    return result;
}

bool TZelvoStorageFolder::IterateItem(TZelvoFile *&zelvoFile)
{
    zelvoFile = nullptr;
    if (!fLockedStorage)
        return false;
    const bool result = fLockedStorage->IterateItem(zelvoFile);
    // Whatever made the storage return false, its current message replaces the folder's.
    if (!result)
        SetErrorMessage(fLockedStorage->ErrorMessage());
    return result;
}

TColor TZelvoStorageFolder::GetColor() const
{
    TZelvoStorage *storage = nullptr;
    // Without a storage the base class answers; the two group methods follow the same pattern.
    if (!GetAndLockStorage(storage))
        return TZelvoFolder::GetColor();
    const TZelvoStorageLock hold(storage);
    return storage->GetColor();
}

QString TZelvoStorageFolder::GetGroup() const
{
    TZelvoStorage *storage = nullptr;
    if (!GetAndLockStorage(storage))
        return TZelvoFolder::GetGroup();
    const TZelvoStorageLock hold(storage);
    return storage->GetGroup();
}

QString TZelvoStorageFolder::GetGroupDisplayName() const
{
    TZelvoStorage *storage = nullptr;
    if (!GetAndLockStorage(storage))
        return TZelvoFolder::GetGroupDisplayName();
    const TZelvoStorageLock hold(storage);
    return storage->GetGroupDisplayName();
}

bool TZelvoStorageFolder::GetFreeSpace(qint64 &totalFree, qint64 &totalSize) const
{
    TZelvoStorage *storage = nullptr;
    if (!GetAndLockStorage(storage))
        return false;
    const TZelvoStorageLock hold(storage);
    return storage->GetFreeSpace(totalFree, totalSize);
}

bool TZelvoStorageFolder::IsFileSystem() const
{
    // Fixed, unlike the item's own IsFileSystem, which asks the storage.
    return false;
}

TZelvoFolderOperationCapabilities TZelvoStorageFolder::OperationCapabilities(const TZelvoFile *item)
{
    TZelvoStorage *storage = nullptr;
    if (!GetAndLockStorage(storage))
        return TZelvoFolder::OperationCapabilities(item);
    const TZelvoStorageLock hold(storage);
    // The capabilities belong to the storage class as a whole, so the item has no influence here;
    // it matters only in the base class fallback above.
    const TZelvoStorageOperationCapabilities capabilities
        = storage->StorageClass().OperationCapabilities();
    TZelvoFolderOperationCapabilities result;
    for (const zelvostoragefolder::TCapabilityMapping &mapping :
         zelvostoragefolder::kCapabilityMappings) {
        if (capabilities.contains(mapping.storage))
            result.include(mapping.folder);
    }
    return result;
}

bool TZelvoStorageFolder::OperationSetDate(const TZelvoFile *, const QDateTime &)
{
    // Dates are not changed through this folder, and the storage is not asked.
    return false;
}

TZelvoSupportFileResult TZelvoStorageFolder::OperationSupportsFile(qint64 fileSize,
                                                                   qint64 expectedExtraSize)
{
    if (fileSize <= zelvostoragefolder::kOneMiB)
        return frOk;
    TZelvoSupportFileResult result = frOk;
    // Formats without large-file support hold files up to 4 GiB less one byte.
    if (fileSize >= zelvostoragefolder::kFourGiB) {
        // If no storage can be locked, the result stays frOk and the free space check below still
        // runs.
        TZelvoStorage *storage = nullptr;
        if (GetAndLockStorage(storage)) {
            const TZelvoStorageLock hold(storage);
            switch (storage->SupportsLargeFiles()) {
            case 0:
                result = frFileSizeNotSupported;
                break;
            case 1:
                result = frOk;
                break;
            default:
                result = frUnknown;
                break;
            }
        }
    }
    qint64 totalFree = 0;
    qint64 totalSize = 0;
    // Lack of space overrides the earlier result, even frFileSizeNotSupported. A file of 3145728
    // bytes with 1048576 extra needs 4194304: exactly that much free space is enough, one byte
    // less gives frNotEnoughSpace. When the free space is unknown, the earlier result stands.
    if (GetFreeSpace(totalFree, totalSize) && fileSize + expectedExtraSize > totalFree)
        result = frNotEnoughSpace;
    return result;
}

// The return value says whether the question could be answered, and the answer itself is in
// exists, which is left untouched when no storage can be locked.
bool TZelvoStorageFolder::OperationItemExists(const QString &name, bool &exists)
{
    TZelvoStorage *storage = nullptr;
    if (!GetAndLockStorage(storage))
        return false;
    const TZelvoStorageLock hold(storage);
    const QString folderPath = Folder() ? Folder()->GetVirtualPath() : QString();
    exists = storage->FindFileExists(AddTrailingBackslash(folderPath) + name);
    return true;
}

// Locks the storage, builds a source folder that contains the item, creates the operation and runs
// the call, with the lock held to the end. The source kind decides whether the source is the
// item's own parent folder or a clone of this one, and whether the item is lent or cloned.
// Failures before the call return false without setting a message here.
bool TZelvoStorageFolder::runStorageOperation(
    const TZelvoFile *item,
    TSourceKind sourceKind,
    TZelvoProgress *progress,
    const std::function<TZelvoOperationResult(TZelvoStorageOperation &, TZelvoFolder *)> &call)
{
    if (!item)
        return false;
    TZelvoStorage *locked = nullptr;
    if (!GetAndLockStorage(locked))
        return false;
    const TZelvoStorageLock storage(locked);

    TZelvoFolderPtr source;
    if (sourceKind == TSourceKind::ParentOfItem) {
        std::unique_ptr<TZelvoFile> parent = item->GetParent();
        if (!parent)
            return false;
        source.reset(GlobalFolders().CreateFolder(parent.get(), true, false));
        if (!source)
            return false;
        // The new folder now owns the parent item. Until this point the smart pointer frees it if
        // the folder cannot be created.
        parent.release();
    } else {
        source = Clone(true);
    }
    // The source folder holds the caller's item only for the call: it leaves again unfreed.
    std::unique_ptr<TZelvoFile> itemClone;
    TZelvoFile *held = const_cast<TZelvoFile *>(item);
    // Rename and delete work on a copy, which the source folder owns and frees, so the caller's
    // item does not enter the folder at all.
    if (sourceKind == TSourceKind::CloneOfThisWithItemClone) {
        itemClone = item->Clone();
        held = itemClone.get();
    }
    if (!source->AddFile(held, false))
        return false;
    // Ownership passes on only after AddFile has succeeded; if it fails, the smart pointer still
    // frees the clone.
    if (itemClone)
        itemClone.release();
    const bool borrowed = sourceKind != TSourceKind::CloneOfThisWithItemClone;
    // Declared after the source folder and therefore destroyed before it, on every way out below.
    // A lent item is thus out of the folder before the folder frees its contents. The item is
    // searched by pointer, so if the operation has already removed it, nothing is extracted.
    struct TTakeBack
    {
        TZelvoFolder *folder;
        TZelvoFile *item;
        bool active;
        ~TTakeBack()
        {
            if (!active)
                return;
            for (int i = folder->Count() - 1; i >= 0; --i) {
                if (folder->GetFiles(i) == item) {
                    folder->ExtractFile(i);
                    break;
                }
            }
        }
    } takeBack{source.get(), held, borrowed};

    std::unique_ptr<TZelvoStorageOperation> operation = storage->CreateStorageOperation(progress);
    if (!operation)
        return false;
    // The storage keeps its last failure: one of an earlier call must not explain this one.
    storage->SetErrorMessage(QString());
    // Any result other than orSuccess counts as failure, and the storage's message is copied while
    // the lock is still held.
    if (call(*operation, source.get()) == orSuccess)
        return true;
    SetErrorMessage(storage->ErrorMessage());
    return false;
}

bool TZelvoStorageFolder::OperationGet(const TZelvoFile *item,
                                       const QString &localFolder,
                                       const QString &localSpecification,
                                       TZelvoProgress *progress)
{
    // The item is taken to lie in this folder, so a clone of the folder serves as the source, with
    // the caller's item lent to it.
    return runStorageOperation(item,
                               TSourceKind::CloneOfThis,
                               progress,
                               [&](TZelvoStorageOperation &operation, TZelvoFolder *source) {
                                   return operation.OperationGet(
                                       source, localFolder, localSpecification);
                               });
}

bool TZelvoStorageFolder::OperationPut(const TZelvoFile *item,
                                       const QString &destinationFolder,
                                       const QString &destinationSpecification,
                                       TZelvoProgress *progress,
                                       bool newerOnly,
                                       bool silent)
{
    const QString folderPath = Folder() ? Folder()->GetVirtualPath() : QString();
    // This folder is the target, so its inner path is put in front: in folder "d" the destination
    // "e" becomes "d/e". The source is the parent of the item, which may lie outside this storage.
    const QString destination = AddTrailingBackslash(folderPath) + destinationFolder;
    return runStorageOperation(item,
                               TSourceKind::ParentOfItem,
                               progress,
                               [&](TZelvoStorageOperation &operation, TZelvoFolder *source) {
                                   // Has to be set before the call that does the work.
                                   operation.SetNewerOnly(newerOnly);
                                   return operation.OperationPut(
                                       source, destination, destinationSpecification, silent);
                               });
}

bool TZelvoStorageFolder::OperationRename(const TZelvoFile *item, const QString &newName)
{
    return runStorageOperation(item,
                               TSourceKind::CloneOfThisWithItemClone,
                               nullptr,
                               [&](TZelvoStorageOperation &operation, TZelvoFolder *source) {
                                   return operation.OperationRename(source, newName);
                               });
}

bool TZelvoStorageFolder::OperationDelete(const TZelvoFile *item)
{
    // A storage class without the delete capability is turned away before a source folder or an
    // operation is created. The check uses its own lock, which has ended by the time the operation
    // takes another.
    if (!OperationCapabilities(item).contains(ocCanDelete))
        return false;
    return runStorageOperation(item,
                               TSourceKind::CloneOfThisWithItemClone,
                               nullptr,
                               [](TZelvoStorageOperation &operation, TZelvoFolder *source) {
                                   return operation.OperationDelete(source);
                               });
}

bool TZelvoStorageFolder::OperationCreateFolder(const QString &name,
                                                TZelvoFile *&item,
                                                TZelvoProgress *)
{
    item = nullptr;
    TZelvoStorage *locked = nullptr;
    if (!GetAndLockStorage(locked))
        return false;
    const TZelvoStorageLock storage(locked);
    std::unique_ptr<TZelvoStorageOperation> operation = storage->CreateStorageOperation(nullptr);
    if (!operation)
        return false;
    // The operation gets this folder itself, as there is no existing item to wrap in a source
    // folder. On success the new item is handed to the caller.
    const bool result = operation->OperationCreateFolder(this, name, item) == orSuccess;
    if (!result) {
        // Frees anything the operation left behind on failure, so the caller sees null whenever
        // the result is false.
        delete item;
        item = nullptr;
    }
    return result;
}

bool TZelvoStorageFolder::OperationSetAttributes(const TZelvoFile *item,
                                                 TZelvoFileAttributes attributes)
{
    // The source is built from the item's own parent, so the item need not lie directly in this
    // folder. Special attributes are set the same way below.
    return runStorageOperation(item,
                               TSourceKind::ParentOfItem,
                               nullptr,
                               [&](TZelvoStorageOperation &operation, TZelvoFolder *source) {
                                   return operation.OperationSetAttr(source, attributes);
                               });
}

bool TZelvoStorageFolder::OperationSetSpecAttributes(const TZelvoFile *item,
                                                     const QString &attributes)
{
    return runStorageOperation(item,
                               TSourceKind::ParentOfItem,
                               nullptr,
                               [&](TZelvoStorageOperation &operation, TZelvoFolder *source) {
                                   return operation.OperationSetSpecAttr(source, attributes);
                               });
}

void RegisterStorageFolderClasses()
{
    // The folder class and its item class are registered as a pair, since GetFolderClass
    // recognises inner folders by the item class. The counterpart below must remove whatever is
    // added here.
    GlobalFolders().Add(ZelvoFolderClass<TZelvoStorageFolder>());
    GlobalFolders().AddFile(ZelvoFileClass<TZelvoStorageFile>());
}

void UnregisterStorageFolderClasses()
{
    GlobalFolders().Remove(ZelvoFolderClass<TZelvoStorageFolder>());
    GlobalFolders().RemoveFile(ZelvoFileClass<TZelvoStorageFile>());
}
