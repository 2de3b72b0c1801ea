/*
 * Finds the class that handles a path and keeps one table of open storages, each entered under its
 * own root path. A request looks in the table first, then determines class and root, looks again,
 * and only then creates a storage and enters it. Storages are handed out with their lock count
 * raised under the table's lock, which keeps the flush methods from closing them until the caller
 * ends the hold. Each hand-out also renews the last-use mark that the idle flush compares with the
 * clock. The table's lock is re-entrant because its methods call one another while holding it.
 */
#include "filesystem/tzelvostorages.h"

#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostorage.h"

#include <algorithm>
#include <exception>

namespace zelvostorages {

// The replaceable clock has its own lock, apart from the table's, because the functions that use
// it are static and have no table at hand.
struct TStorageClock
{
    std::mutex fLock;
    TTickCountFunction fFunction; // guarded by fLock; empty: the system's clock
};

TStorageClock &storageClock()
{
    static TStorageClock clock;
    return clock;
}

} // namespace zelvostorages

TZelvoStorages::TZelvoStorages() = default;

TZelvoStorages::~TZelvoStorages()
{
    // Frees storages whatever their lock count, so holders must have finished by now.
    DeleteAllStorages();
}

void TZelvoStorages::RegisterStorageClass(const TZelvoStorageClass &storageClass)
{
    std::lock_guard lock(fLock);
    // Only the address is kept, so the class object must outlive its registration. The position
    // matters: searches ask the classes in this order and the first match wins.
    fStorageClasses.push_back(&storageClass);
}

void TZelvoStorages::UnregisterStorageClass(const TZelvoStorageClass &storageClass)
{
    std::lock_guard lock(fLock);
    const auto found = std::find(fStorageClasses.begin(), fStorageClasses.end(), &storageClass);
    // An unknown class is ignored. One entry is removed per call, so a class registered twice
    // needs two calls.
    if (found != fStorageClasses.end())
        fStorageClasses.erase(found);
}

const TZelvoStorageClass *
TZelvoStorages::FindStorageClass(const QString &path, QString &storagePath, bool byContent)
{
    // The probe is an argument, so it is finished before the other form takes fLock; a slow drive
    // does not hold up the table here.
    return FindStorageClass(path, storagePath, ProbePathQuick(path, eftBoth), byContent);
}

const TZelvoStorageClass *TZelvoStorages::FindStorageClass(const QString &path,
                                                           QString &storagePath,
                                                           TPathExistsResult exists,
                                                           bool byContent)
{
    std::lock_guard lock(fLock);
    // storagePath is working space for the passes below. When null is returned it may hold a
    // shortened or empty path, so it means something only together with a class.
    storagePath = path;
    for (const TZelvoStorageClass *storageClass : fStorageClasses) {
        if (storageClass->IsStorageFile(storagePath, exists, byContent))
            return storageClass;
    }
    if (exists == perExists || exists == perRootNotExists) {
        // The longest leading part of the path that is a file.
        QString text = path;
        // Goes up one folder at a time until a file is met. For C:\a\b.zip\c\d.txt, where b.zip is
        // a file, it drops d.txt and c and stops at C:\a\b.zip. At a root, where the parent equals
        // the text itself, the text becomes empty, which ends the loop.
        while (!text.isEmpty() && !FileExistsQuick(text)) {
            const QString parent = TZelvoFile::FolderPartOf(text);
            text = parent == text ? QString() : parent;
        }
        storagePath = text;
        for (const TZelvoStorageClass *storageClass : fStorageClasses) {
            if (storageClass->IsStorageFile(storagePath, exists, byContent))
                return storageClass;
        }
    }
    for (const TZelvoStorageClass *storageClass : fStorageClasses) {
        // Starts again from the full path, not from the shortened one, and without looking at
        // content. This pass runs for a path that does not exist too.
        const QString root = storageClass->ExtractStorageRoot(path);
        if (storageClass->IsStorageFile(root, exists, false)) {
            storagePath = root;
            return storageClass;
        }
    }
    return nullptr;
}

const TZelvoStorageClass *TZelvoStorages::FindStorageClassByName(const QString &name)
{
    std::lock_guard lock(fLock);
    for (const TZelvoStorageClass *storageClass : fStorageClasses) {
        if (storageClass->GetStorageName() == name)
            return storageClass;
    }
    return nullptr;
}

bool TZelvoStorages::EnumerateArchiveStorages(const TZelvoStorageClass *&storageClass)
{
    std::lock_guard lock(fLock);
    // An unregistered or null class leaves the start at 0. With classes A, B and C of which A and
    // C can archive, null gives A, A gives C, and C gives false with storageClass still C.
    size_t start = 0;
    if (storageClass) {
        const auto found = std::find(fStorageClasses.begin(), fStorageClasses.end(), storageClass);
        if (found != fStorageClasses.end())
            start = size_t(found - fStorageClasses.begin()) + 1;
    }
    for (size_t i = start; i < fStorageClasses.size(); ++i) {
        if (fStorageClasses[i]->OperationCapabilities().contains(socCanArchive)) {
            storageClass = fStorageClasses[i];
            return true;
        }
    }
    return false;
}

TZelvoStorage *TZelvoStorages::GetAndLockStorage(const QString &path)
{
    // The probe is passed as a function so that it runs only after the table lookup has missed; a
    // request for an open storage costs no disk access.
    return getAndLock(
        path, true, [&path] { return ProbePathQuick(path, eftFile); }, false);
}

TZelvoStorage *TZelvoStorages::GetAndLockStorage(const QString &path, bool aquire, bool byContent)
{
    return getAndLock(
        path, aquire, [&path] { return ProbePathQuick(path, eftBoth); }, byContent);
}

TZelvoStorage *TZelvoStorages::GetAndLockStorage(const QString &path,
                                                 bool aquire,
                                                 TPathExistsResult exists,
                                                 bool byContent)
{
    return getAndLock(
        path, aquire, [exists] { return exists; }, byContent);
}

TZelvoStorage *TZelvoStorages::getAndLock(const QString &path,
                                          bool aquire,
                                          const std::function<TPathExistsResult()> &exists,
                                          bool byContent)
{
    // Call only with fLock held: the hold must be in place before a flush on another thread can
    // look at the entry. Touch restarts the idle time.
    const auto lockOpen = [this](int index) {
        TZelvoStorage *storage = fStorages[size_t(index)].fStorage.get();
        storage->BeginLock();
        storage->Touch();
        return storage;
    };
    {
        std::lock_guard lock(fLock);
        const int index = findOpenIndex(path);
        if (index >= 0)
            return lockOpen(index);
    }
    if (!aquire)
        return nullptr;
    QString storagePath;
    // fLock is free while the path is probed, and FindStorageClass takes it for its own search.
    // The table may therefore change before the next lookup.
    const TZelvoStorageClass *storageClass
        = FindStorageClass(path, storagePath, exists(), byContent);
    if (!storageClass)
        return nullptr;
    {
        // A path inside a storage finds the storage of its root once that is open.
        std::lock_guard lock(fLock);
        const int index = findOpenIndex(storagePath);
        if (index >= 0)
            return lockOpen(index);
    }
    std::unique_ptr<TZelvoStorage> made;
    // A standard exception and a null result both end as null for the caller, with nothing entered
    // in the table.
    try {
        made.reset(storageClass->Create(storagePath, false));
    } catch (const std::exception &e) {
        qWarning("Storage %s could not be opened: %s", qPrintable(storagePath), e.what());
        return nullptr;
    }
    if (!made)
        return nullptr;
    // Declared before the guard and so destroyed after it: the surplus storage is closed once
    // fLock has been released.
    std::unique_ptr<TZelvoStorage> duplicate;
    std::lock_guard lock(fLock);
    // Another thread may have opened the same storage meanwhile: the first one entered stays.
    const int index = findOpenIndex(storagePath);
    if (index >= 0) {
        duplicate = std::move(made);
        return lockOpen(index);
    }
    TZelvoStorage *storage = made.get();
    // Locked and touched before it enters the table, so that a flush does not find it there unheld
    // and with no recent use.
    storage->BeginLock();
    storage->Touch();
    fStorages.push_back(TEntry{storagePath, std::move(made)});
    return storage;
}

void TZelvoStorages::Flush()
{
    std::unique_lock lock(fLock, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    const quint32 now = TickCount();
    // Runs from the end because DeleteStorage erases the entry, which shifts only the entries
    // already visited.
    for (int i = int(fStorages.size()) - 1; i >= 0; --i) {
        const TZelvoStorage *storage = fStorages[size_t(i)].fStorage.get();
        // The unsigned difference stays right when the counter wraps: last use at 4294967000 and
        // now at 60000 gives 60296, more than 60000, so the storage is due. At exactly 60000 it
        // stays open.
        if (!storage->Locked() && quint32(now - storage->LastAccess()) > IdleCloseMs)
            DeleteStorage(i, false);
    }
}

bool TZelvoStorages::Flush(TZelvoStorage *storage)
{
    if (!storage)
        return false;
    return flushTarget([storage] { return storage; });
}

bool TZelvoStorages::Flush(const TZelvoFile *item)
{
    if (!item)
        return false;
    return flushTarget([this, item] { return FindOpenStorageOfItem(item); });
}

bool TZelvoStorages::Flush(const QString &zelvoPath)
{
    return flushTarget([this, &zelvoPath] { return FindOpenStorage(zelvoPath); });
}

bool TZelvoStorages::flushTarget(const std::function<const TZelvoStorage *()> &target)
{
    std::unique_lock lock(fLock, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    // Looked up only once fLock is held, so that the search and the deletion see the same table.
    // The path and item forms lock again inside, which the re-entrant lock allows.
    const TZelvoStorage *storage = target();
    if (!storage)
        return false;
    bool met = false;
    for (int i = int(fStorages.size()) - 1; i >= 0; --i) {
        const TZelvoStorage *entry = fStorages[size_t(i)].fStorage.get();
        // The target pointer is only compared; Locked is asked of the table's own entry. A pointer
        // that is not in the table therefore just yields false.
        if (entry == storage && !entry->Locked()) {
            met = true;
            DeleteStorage(i, false);
        }
    }
    return met;
}

int TZelvoStorages::ObtainCount()
{
    std::unique_lock lock(fLock, std::try_to_lock);
    // The -1 keeps a busy table apart from a real sum of 0, which means that no open storage is
    // held.
    if (!lock.owns_lock())
        return -1;
    int count = 0;
    for (const TEntry &entry : fStorages)
        count += entry.fStorage->LockCount();
    return count;
}

int TZelvoStorages::StorageCount()
{
    std::unique_lock lock(fLock, std::try_to_lock);
    if (!lock.owns_lock())
        return 0;
    return int(fStorages.size());
}

TZelvoStorage *TZelvoStorages::GetStorage(int index)
{
    std::lock_guard lock(fLock);
    if (index < 0 || size_t(index) >= fStorages.size())
        return nullptr;
    // The result carries no hold, so a flush may close it later. Indexes also move down when an
    // earlier entry is erased.
    return fStorages[size_t(index)].fStorage.get();
}

TZelvoStorage *TZelvoStorages::FindOpenStorage(const QString &zelvoPath)
{
    std::lock_guard lock(fLock);
    for (const TEntry &entry : fStorages) {
        // Compares the storage's own path, while findOpenIndex compares the entry's copy. Rename
        // has to change both, or the two lookups would disagree.
        if (entry.fStorage->Path() == zelvoPath)
            return entry.fStorage.get();
    }
    return nullptr;
}

TZelvoStorage *TZelvoStorages::FindOpenStorageOfItem(const TZelvoFile *item)
{
    return item ? FindOpenStorage(item->ZelvoPath()) : nullptr;
}

void TZelvoStorages::Rename(TZelvoStorage *storage, const QString &newName)
{
    if (!storage)
        return;
    // Copied first, because setPath below replaces the path, while both the notification and the
    // table search need the old one.
    const QString oldPath = storage->Path();
    {
        // The views are told before this method takes fLock and while the table still lists the
        // old path. The inner block frees both items before the lock is taken.
        const std::unique_ptr<TZelvoFile> oldItem(
            GlobalFolders().CreateFileFromZelvoPath(oldPath, nullptr, true));
        const std::unique_ptr<TZelvoFile> newItem(
            GlobalFolders().CreateFileFromZelvoPath(newName, nullptr, true));
        if (oldItem && newItem)
            GlobalContainers()->BaseFolderChanged(oldItem.get(), newItem.get());
    }
    std::lock_guard lock(fLock);
    for (TEntry &entry : fStorages) {
        if (entry.fStorage.get() == storage && entry.fPath == oldPath) {
            entry.fPath = newName;
            break;
        }
    }
    // Also reached when no entry matched. For a listed storage it happens under the same lock as
    // the entry's change, so other threads' lookups do not see only half of the rename.
    storage->setPath(newName);
}

bool TZelvoStorages::UpgradeStoragePath(QString &storagePath)
{
    std::lock_guard lock(fLock);
    for (const TZelvoStorageClass *storageClass : fStorageClasses) {
        // The first class that rewrites the path ends the search, so registration order decides
        // here too.
        if (storageClass->UpgradeStoragePath(storagePath))
            return true;
    }
    return false;
}

void TZelvoStorages::DeleteStorage(int index, bool force)
{
    std::lock_guard lock(fLock);
    if (index < 0 || size_t(index) >= fStorages.size())
        return;
    // Only CanRelease is asked here, not the lock count; the flush methods check Locked themselves
    // before calling.
    if (!force && !fStorages[size_t(index)].fStorage->CanRelease())
        return;
    // The entry leaves the table before the storage is destroyed, so a destructor that calls back
    // into this object finds a consistent table without the dying storage.
    std::unique_ptr<TZelvoStorage> storage = std::move(fStorages[size_t(index)].fStorage);
    fStorages.erase(fStorages.begin() + index);
    storage.reset();
}

void TZelvoStorages::DeleteAllStorages()
{
    std::lock_guard lock(fLock);
    // Looks at the table afresh on each round instead of keeping an index, so it still ends
    // correctly if destroying one storage removes others.
    while (!fStorages.empty()) {
        std::unique_ptr<TZelvoStorage> storage = std::move(fStorages.back().fStorage);
        fStorages.pop_back();
        storage.reset();
    }
}

quint32 TZelvoStorages::TickCount()
{
    // Copied under the clock's lock and called after its release. That lock is not re-entrant, so
    // a clock function that itself used the clock would otherwise deadlock.
    TTickCountFunction function;
    {
        zelvostorages::TStorageClock &clock = zelvostorages::storageClock();
        std::lock_guard lock(clock.fLock);
        function = clock.fFunction;
    }
    return function ? function() : ZelvoTickCount();
}

void TZelvoStorages::SetTickCountFunction(TTickCountFunction function)
{
    zelvostorages::TStorageClock &clock = zelvostorages::storageClock();
    std::lock_guard lock(clock.fLock);
    clock.fFunction = std::move(function);
}

// The caller must hold fLock, and the index is valid only as long as it does. Paths must match
// exactly, letter case included; -1 means not open.
int TZelvoStorages::findOpenIndex(const QString &path) const
{
    for (size_t i = 0; i < fStorages.size(); ++i) {
        if (fStorages[i].fPath == path)
            return int(i);
    }
    return -1;
}
