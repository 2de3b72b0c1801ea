#pragma once

#include "controls/icons/tcolor.h"
#include "filesystem/tzelvoarchiveoptions.h"
#include "filesystem/zelvofiletypes.h"
#include "filesystem/zelvostoragetypes.h"
#include "foundation/zelvodrivetypes.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class TZelvoFile;
class TZelvoFileClass;
class TZelvoProgress;
class TZelvoStorage;
class TZelvoStorageFolder;
class TZelvoStorageOperation;

// A kind of storage as the storage registry knows it: its class name, its virtual constructor and
// its class operations. One object per class, made by ZelvoStorageClass<T>().
class TZelvoStorageClass
{
public:
    virtual ~TZelvoStorageClass() = default;
    virtual QString ClassName() const = 0;
    // A new storage for path; the registry enters it in its table.
    virtual TZelvoStorage *Create(const QString &path, bool locked) const = 0;
    // Whether path is one of the class's containers: by name, or by content when byContent
    // (exists: the path probe's answer for path).
    virtual bool
    IsStorageFile(const QString &path, TPathExistsResult exists, bool byContent) const = 0;
    // The leading part of path that is one of the class's containers; empty for none.
    virtual QString ExtractStorageRoot(const QString &path) const = 0;
    virtual QString GetStorageName() const = 0;
    virtual TZelvoStorageOperationCapabilities OperationCapabilities() const = 0;
    // Rewrites an old stored form of a storage path; false, path unchanged, when it has none.
    virtual bool UpgradeStoragePath(QString &storagePath) const = 0;
    // The options of the class's idx-th creatable format, owned by the caller; null past the last.
    virtual std::unique_ptr<TZelvoArchiveOptions> GetArchiveOptions(int idx) const = 0;
    // The verb shown for an operation of the class ("Deleting"); empty for the others.
    virtual QString GetActionName(TZelvoStorageOperationCapability operation) const = 0;
    // The file class of the item that holds a storage (its archive file); null when none is
    // registered.
    virtual const TZelvoFileClass *StoragePathClass() const = 0;
};

// The class object of T. T names itself in StaticClassName, has a constructor
// (const QString &path, bool locked) and may hide the static class operations of TZelvoStorage.
template<typename T>
const TZelvoStorageClass &ZelvoStorageClass()
{
    struct Class final : TZelvoStorageClass
    {
        QString ClassName() const override { return QString::fromLatin1(T::StaticClassName); }
        TZelvoStorage *Create(const QString &path, bool locked) const override
        {
            return new T(path, locked);
        }
        bool
        IsStorageFile(const QString &path, TPathExistsResult exists, bool byContent) const override
        {
            return T::IsStorageFile(path, exists, byContent);
        }
        QString ExtractStorageRoot(const QString &path) const override
        {
            return T::ExtractStorageRoot(path);
        }
        QString GetStorageName() const override { return T::GetStorageName(); }
        TZelvoStorageOperationCapabilities OperationCapabilities() const override
        {
            return T::OperationCapabilities();
        }
        bool UpgradeStoragePath(QString &storagePath) const override
        {
            return T::UpgradeStoragePath(storagePath);
        }
        std::unique_ptr<TZelvoArchiveOptions> GetArchiveOptions(int idx) const override
        {
            return T::GetArchiveOptions(idx);
        }
        QString GetActionName(TZelvoStorageOperationCapability operation) const override
        {
            return T::GetActionName(operation);
        }
        const TZelvoFileClass *StoragePathClass() const override { return T::StoragePathClass(); }
    };
    static const Class instance;
    return instance;
}

// Inside a storage subclass: names it and answers its class object.
#define ZELVO_STORAGE_CLASS(Class)                                                                 \
public:                                                                                            \
    static constexpr const char *StaticClassName = #Class;                                         \
    const TZelvoStorageClass &StorageClass() const override                                        \
    {                                                                                              \
        return ZelvoStorageClass<Class>();                                                         \
    }                                                                                              \
                                                                                                   \
private:

// A container reached through a path that the disk layer cannot list: an archive, an FTP site, a
// disc project. One object stands for one container and is shared by every folder, item and
// operation that uses it; the storage registry (TZelvoStorages) makes it on first use, hands it
// out locked (BeginLock/EndLock count the holders) and frees it once it has been idle and unlocked
// for a minute. Subclasses list a folder of the container (InternalOpen, IterateItem,
// InternalClose), find single items by their path inside it (FindFile) and make the operation
// object that changes it (CreateStorageOperation).
//
// Threads: holders on any thread lock and unlock it (atomic count). The listing lock, taken by
// InternalOpen and released by InternalClose, makes two folders of one storage list one after the
// other; on the main thread the wait for it keeps serving the main-thread call queue, so a
// listing thread that reports to the main thread while holding it cannot deadlock the program.
class TZelvoStorage
{
public:
    static constexpr const char *StaticClassName = "TZelvoStorage";

    // The storage of path, locked once when locked. Made by the registry only.
    TZelvoStorage(const QString &path, bool locked);
    virtual ~TZelvoStorage();

    TZelvoStorage(const TZelvoStorage &) = delete;
    TZelvoStorage &operator=(const TZelvoStorage &) = delete;

    virtual const TZelvoStorageClass &StorageClass() const
    {
        return ZelvoStorageClass<TZelvoStorage>();
    }
    QString ClassName() const;

    // Listing: opens the folder given by folderItem (the storage's own item or a folder inside
    // it), then hands out one new item at a time (the caller takes it) until false. The base
    // InternalOpen takes the listing lock, InternalClose releases it; subclasses call them first.
    virtual bool InternalOpen(const TZelvoFile *folderItem);
    virtual bool InternalClose();
    // Raises "IterateItem not implemented" here.
    virtual bool IterateItem(TZelvoFile *&zelvoFile);
    virtual bool IsSlowStorage() const;
    // The item of the storage's own file (made by StoragePathClass); null when it cannot be made.
    virtual std::unique_ptr<TZelvoFile> GetParent() const;
    // False keeps the storage open when the registry flushes it without force.
    virtual bool CanRelease() const;
    // -1 when the storage cannot tell.
    virtual qint64 GetTotalFileSize() const;
    virtual qint32 GetTotalFileCount() const;
    virtual TColor GetColor() const;
    virtual QString GetGroup() const;
    // The class's storage name, or the group when that is empty.
    virtual QString GetGroupDisplayName() const;
    // The object that changes the storage, bound to progress (may be null); null here. Marks the
    // storage used.
    virtual std::unique_ptr<TZelvoStorageOperation>
    CreateStorageOperation(TZelvoProgress *progress);
    // Keeps a copy of the options.
    virtual void SetOptions(const TZelvoArchiveOptions &options);
    // A new item for a path inside the storage ("d/f.txt"), owned by the caller; null here.
    virtual std::unique_ptr<TZelvoFile> FindFile(const QString &filePath);
    virtual bool FindFileExists(const QString &filePath);
    // What a link inside the storage whose target's kind its listing did not tell leads to, asked
    // when it is opened: an item of the link's path as a folder when the target is one; null
    // otherwise (opened as a file), and here.
    virtual std::unique_ptr<TZelvoFile> ResolveLink(const TZelvoFile &link);
    virtual bool GetFreeSpace(qint64 &totalFree, qint64 &totalSize);
    // Whether files above 4 GiB fit: 0 no, 1 yes, anything else unknown.
    virtual quint8 SupportsLargeFiles();
    virtual bool IsFileSystem() const;
    virtual bool IsLinkStorage() const;
    // The folder of the storage's own item, made by the folder registry; null when no class
    // takes it. Raises EZelvoFileException when the class that takes it is not a storage folder.
    // The caller releases it (Release).
    virtual TZelvoStorageFolder *CreateRootFolder();
    // The unified path of a path inside the storage: Path, "/", virtualPath.
    virtual QString ComposeZelvoPath(const QString &virtualPath) const;
    virtual bool DialogExpandTree() const;

    // Class operations; reach the ones of an object's own class through StorageClass().
    static bool IsStorageFile(const QString &path, TPathExistsResult exists, bool byContent);
    static QString ExtractStorageRoot(const QString &path);
    static QString GetStorageName();
    static TZelvoStorageOperationCapabilities OperationCapabilities();
    static bool UpgradeStoragePath(QString &storagePath);
    static std::unique_ptr<TZelvoArchiveOptions> GetArchiveOptions(int idx);
    // Texts 40296 get, 40297 put, 40098 delete, 40298 rename, 40100 create folder, 40299 pack,
    // 40300 unpack; empty for the others.
    static QString GetActionName(TZelvoStorageOperationCapability operation);
    // The registered disk item class ("TZelvoDiskFile"); null while none is registered.
    static const TZelvoFileClass *StoragePathClass();

    bool Locked() const { return fLockCount.load() > 0; }
    // Adds a holder; true for the first.
    bool BeginLock();
    // Ends a hold and marks the storage used; true when it was the last. Without a hold the count
    // stays 0 and EZelvoFileException "Invalid Lock release in Storages" is raised.
    bool EndLock();
    int LockCount() const { return fLockCount.load(); }
    // GetParent.
    std::unique_ptr<TZelvoFile> CreateRootFolderItem() const;
    // The inverse of ComposeZelvoPath: the storage's own item for its path, else FindFile of the
    // rest.
    std::unique_ptr<TZelvoFile> FindFileByZelvoPath(const QString &filePath);
    // A new path for the storage, through the registry (views learn of it).
    void Rename(const QString &newName);
    // Releases the listing lock (a listing that failed to open).
    void UnlockList();

    QString Path() const;
    QString ErrorMessage() const;
    void SetErrorMessage(const QString &value);
    qint64 TotalFileSize() const { return GetTotalFileSize(); }
    qint32 TotalFileCount() const { return GetTotalFileCount(); }
    TColor Color() const { return GetColor(); }
    QString Group() const { return GetGroup(); }
    QString GroupDisplayName() const { return GetGroupDisplayName(); }
    const TZelvoArchiveOptions *Options() const { return fOptions.get(); }
    // The registry's tick count of the last use; Touch makes it now.
    quint32 LastAccess() const { return fLastAccess.load(); }
    void Touch();

protected:
    // The listing lock; InternalOpen and InternalClose take and release it.
    void LockList();

private:
    friend class TZelvoStorages;
    void setPath(const QString &path);

    // A lock that the thread holding it may take again (and releases as often); a main thread
    // waiting for it serves the main-thread call queue.
    class TListLock
    {
    public:
        void lock();
        void unlock();

    private:
        bool tryTake();

        std::mutex fMutex;
        std::condition_variable fReleased;
        std::thread::id fOwner; // guarded by fMutex; no owner when default
        int fDepth = 0;         // guarded by fMutex
    };

    mutable std::mutex fTextLock;
    QString fPath;         // guarded by fTextLock
    QString fErrorMessage; // guarded by fTextLock
    std::atomic<quint32> fLastAccess{0};
    std::atomic<qint32> fLockCount{0};
    std::unique_ptr<TZelvoArchiveOptions> fOptions;
    TListLock fListCS;
};

// Ends one hold of a storage (a storage pointer that owns a lock: TZelvoStorageLock).
struct TZelvoStorageUnlocker
{
    void operator()(TZelvoStorage *storage) const;
};
using TZelvoStorageLock = std::unique_ptr<TZelvoStorage, TZelvoStorageUnlocker>;
