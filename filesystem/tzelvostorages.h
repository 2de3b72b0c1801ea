#pragma once

#include "filesystem/zelvostoragetypes.h"
#include "foundation/zelvodrivetypes.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TZelvoFile;
class TZelvoStorage;
class TZelvoStorageClass;

// The registry of storage classes and the table of open storages. Modules register their classes
// at start-up (FTP site, disc project, 7-Zip archive, RAR archive, in that order); from then on
// FindStorageClass tells which class handles a path, GetAndLockStorage hands out the open storage
// of a path locked for the caller (making it on first use) and Flush closes the storages that
// nobody holds and nobody has used for a minute. The folder registry owns the one instance
// (GlobalFolders().Storages()).
//
// Threads: any thread. One re-entrant lock guards the class list and the table. Flush,
// ObtainCount and StorageCount only try it, so the main thread's one-second timer never waits.
// GetAndLockStorage holds it for lookups only: a new storage is made outside it and entered after
// a second lookup under it, so two threads opening one storage at once end with one storage.
class TZelvoStorages
{
public:
    // A storage unused for longer than this (and not locked) is closed by Flush.
    static constexpr quint32 IdleCloseMs = 60000;

    TZelvoStorages();
    // Frees every open storage, last first.
    ~TZelvoStorages();

    TZelvoStorages(const TZelvoStorages &) = delete;
    TZelvoStorages &operator=(const TZelvoStorages &) = delete;

    void RegisterStorageClass(const TZelvoStorageClass &storageClass);
    // Takes a class out again (module clean-up and tests); open storages of it stay open.
    void UnregisterStorageClass(const TZelvoStorageClass &storageClass);

    // The class that handles path and, in storagePath, the path of the storage itself; null when
    // none. The first form probes path (file or folder) in quick mode. In order: the first class
    // whose IsStorageFile accepts path; for a path that exists (or whose root does not), the
    // longest leading part of it that exists as a file, asked of every class; then the first class
    // that accepts its own ExtractStorageRoot of path, which becomes storagePath.
    const TZelvoStorageClass *
    FindStorageClass(const QString &path, QString &storagePath, bool byContent);
    const TZelvoStorageClass *FindStorageClass(const QString &path,
                                               QString &storagePath,
                                               TPathExistsResult exists,
                                               bool byContent);
    // The first class whose storage name is exactly name.
    const TZelvoStorageClass *FindStorageClassByName(const QString &name);
    // Steps storageClass to the next class that can make archives (from the first when it is
    // null or not registered); false at the end.
    bool EnumerateArchiveStorages(const TZelvoStorageClass *&storageClass);

    // The open storage of path, locked once more for the caller (who ends it with EndLock); with
    // aquire, a storage is made when none is open and a class takes the path. Null otherwise.
    // Only a storage whose own path equals path is found; a path inside a storage opens (or finds)
    // the storage of its root. The short forms probe path (as a file; as file or folder) in
    // quick mode, only when a class has to be found.
    TZelvoStorage *GetAndLockStorage(const QString &path);
    TZelvoStorage *GetAndLockStorage(const QString &path, bool aquire, bool byContent);
    TZelvoStorage *
    GetAndLockStorage(const QString &path, bool aquire, TPathExistsResult exists, bool byContent);

    // Closes the storages that are not locked and unused for more than IdleCloseMs (unless
    // their CanRelease says no). Does nothing while another thread holds the lock.
    void Flush();
    // Closes that one storage when nobody holds it. False for null, while another thread holds
    // the lock, or when it is not open or locked; true when it was met unlocked, even if its
    // CanRelease kept it open.
    bool Flush(TZelvoStorage *storage);
    bool Flush(const TZelvoFile *item);
    bool Flush(const QString &zelvoPath);

    // The sum of the lock counts of the open storages; -1 while another thread holds the lock.
    int ObtainCount();
    // The number of open storages; 0 while another thread holds the lock.
    int StorageCount();
    TZelvoStorage *GetStorage(int index);
    // The open storage whose path is exactly zelvoPath; null when none (not locked for the
    // caller).
    TZelvoStorage *FindOpenStorage(const QString &zelvoPath);
    TZelvoStorage *FindOpenStorageOfItem(const TZelvoFile *item);

    // The storage gets a new path; the views learn of it when items exist for both paths. Main
    // thread.
    void Rename(TZelvoStorage *storage, const QString &newName);
    // Asks the classes in order to rewrite an old stored form; true when one did.
    bool UpgradeStoragePath(QString &storagePath);
    // Frees the storage at index; without force only when its CanRelease agrees.
    void DeleteStorage(int index, bool force);
    void DeleteAllStorages();

    // The clock of the last-use marks: milliseconds on a 32-bit counter that wraps. Tests replace
    // it; an empty function restores the system's. Process-wide.
    static quint32 TickCount();
    static void SetTickCountFunction(TTickCountFunction function);

private:
    struct TEntry
    {
        QString fPath;
        std::unique_ptr<TZelvoStorage> fStorage;
    };

    // Under fLock.
    int findOpenIndex(const QString &path) const;
    TZelvoStorage *getAndLock(const QString &path,
                              bool aquire,
                              const std::function<TPathExistsResult()> &exists,
                              bool byContent);
    bool flushTarget(const std::function<const TZelvoStorage *()> &target);

    mutable std::recursive_mutex fLock;
    std::vector<const TZelvoStorageClass *> fStorageClasses; // guarded by fLock
    std::vector<TEntry> fStorages;                           // guarded by fLock
};
