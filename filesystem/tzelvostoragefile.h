#pragma once

#include "filesystem/tzelvovirtualfile.h"

class TZelvoStorage;

// An item inside a storage: a virtual item that also keeps the path of its storage, so that its
// unified path is the storage path, "/" and the path inside it ("/home/u/a.zip/d/f.txt"). It holds
// no reference to the storage object: whatever needs the storage looks it up again through the
// storage registry (which keeps it open and marks it used).
class TZelvoStorageFile : public TZelvoVirtualFile
{
    ZELVO_FILE_CLASS(TZelvoStorageFile)

public:
    TZelvoStorageFile() = default;
    // An empty item of the storage.
    static std::unique_ptr<TZelvoStorageFile> CreateAs(const TZelvoStorage &storage);
    static std::unique_ptr<TZelvoStorageFile> CreateAs(const TZelvoStorage &storage,
                                                       const QString &path,
                                                       qint64 size,
                                                       TZelvoFileAttributes attributes,
                                                       const QDateTime &date,
                                                       const QString &specAttributes,
                                                       TZelvoFileType fileType);
    static std::unique_ptr<TZelvoStorageFile> CreateAs(const QString &storagePath,
                                                       const QString &path,
                                                       qint64 size,
                                                       TZelvoFileAttributes attributes,
                                                       const QDateTime &date,
                                                       const QString &specAttributes,
                                                       TZelvoFileType fileType);
    // The item the storage of the path finds for it; null when no storage takes the path.
    static TZelvoFile *CreateFromZelvoPath(const QString &zelvoPath, TPathExistsResult exists);

    // Empty: an item in a storage has no file-system path.
    QString GetFileSystemPath() const override;
    QString GetZelvoPath() const override;
    // False without a storage path.
    bool GetFileExists() const override;
    void Assign(const TZelvoFile &source) override;
    // The virtual item's keys and "StoragePath"; reading lets the storage classes upgrade an old
    // form of the path.
    void WriteToFiler(TTreeFilerNode &filer) const override;
    bool ReadFromFiler(TTreeFilerNode &filer) override;
    bool CanFiler() const override;
    bool HasParent() const override;
    // The folder item above inside the same storage, or the storage's own item at the top; null
    // when the storage cannot be opened.
    std::unique_ptr<TZelvoFile> GetParent() const override;
    // The storage's answers; false when it cannot be opened.
    bool IsFileSystem() const override;
    bool IsSlowFolder() const override;

    QString StoragePath() const { return fStoragePath; }
    // The storage of the item, locked for the caller (who ends the hold); null when none.
    TZelvoStorage *LockItemStorage() const;

private:
    QString fStoragePath;
};
