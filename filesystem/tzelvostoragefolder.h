#pragma once

#include "filesystem/tzelvofolder.h"

class TZelvoStorage;
class TZelvoStorageClass;
class TZelvoStorageOperation;

// The folder of a storage, or of a folder inside one: lists through the storage (always on a
// listing thread) and turns the folder operations into calls of a storage operation. Its folder
// item is the storage's own item (the archive file) or a TZelvoStorageFile folder inside it.
//
// The storage is held (locked) only from InternalOpen to InternalClose and during each single
// operation; the storage's listing lock makes two folders of one storage list one after the
// other. Operations run on operation threads; each locks the storage for its duration.
class TZelvoStorageFolder : public TZelvoFolder
{
    ZELVO_FOLDER_CLASS(TZelvoStorageFolder)

public:
    explicit TZelvoStorageFolder(std::unique_ptr<TZelvoFile> folderItem);

    // Storage items that are folders; any other item whose unified path a storage class takes.
    static const TZelvoFolderClass *GetFolderClass(const TZelvoFile *folder, bool byContent);

    // The storage of the folder, locked for the caller (who ends the hold) and marked used; false,
    // storage null, when it cannot be found or opened, or (with a class) is of another class.
    bool GetAndLockStorage(TZelvoStorage *&storage) const;
    bool GetAndLockStorage(const TZelvoStorageClass &storageClass, TZelvoStorage *&storage) const;
    bool IsStorage(const TZelvoStorageClass &storageClass) const;

    bool InternalOpen() override;
    bool InternalClose() override;
    bool IterateItem(TZelvoFile *&zelvoFile) override;

    TColor GetColor() const override;
    QString GetGroup() const override;
    QString GetGroupDisplayName() const override;
    bool GetFreeSpace(qint64 &totalFree, qint64 &totalSize) const override;
    bool IsFileSystem() const override;

    // The storage class's capabilities as folder capabilities.
    TZelvoFolderOperationCapabilities OperationCapabilities(const TZelvoFile *item) override;
    // Dates are not set in storages.
    bool OperationSetDate(const TZelvoFile *item, const QDateTime &date) override;
    // Files up to 1 MiB always fit; from 4 GiB on the storage tells whether it takes large
    // files; a file larger than the free space the storage reports does not fit.
    TZelvoSupportFileResult OperationSupportsFile(qint64 fileSize,
                                                  qint64 expectedExtraSize) override;
    bool OperationItemExists(const QString &name, bool &exists) override;
    bool OperationGet(const TZelvoFile *item,
                      const QString &localFolder,
                      const QString &localSpecification,
                      TZelvoProgress *progress) override;
    bool OperationPut(const TZelvoFile *item,
                      const QString &destinationFolder,
                      const QString &destinationSpecification,
                      TZelvoProgress *progress,
                      bool newerOnly,
                      bool silent) override;
    bool OperationRename(const TZelvoFile *item, const QString &newName) override;
    bool OperationDelete(const TZelvoFile *item) override;
    bool OperationCreateFolder(const QString &name,
                               TZelvoFile *&item,
                               TZelvoProgress *progress) override;
    bool OperationSetAttributes(const TZelvoFile *item, TZelvoFileAttributes attributes) override;
    bool OperationSetSpecAttributes(const TZelvoFile *item, const QString &attributes) override;

protected:
    // Ends a hold left by a listing that never closed.
    ~TZelvoStorageFolder() override;

private:
    // Runs call with a storage operation of the locked storage and a source folder holding item;
    // the folder is emptied without freeing item and released afterwards, also on an exception.
    enum class TSourceKind { CloneOfThis, CloneOfThisWithItemClone, ParentOfItem };
    bool runStorageOperation(
        const TZelvoFile *item,
        TSourceKind sourceKind,
        TZelvoProgress *progress,
        const std::function<TZelvoOperationResult(TZelvoStorageOperation &, TZelvoFolder *)> &call);

    TZelvoStorage *fLockedStorage = nullptr; // the listing's hold; listing thread
};

// Registers the storage folder and storage item classes with the folder registry. The program
// calls it after the disk and shell sources have registered (the order decides which class takes
// an item first).
void RegisterStorageFolderClasses();
void UnregisterStorageFolderClasses();
