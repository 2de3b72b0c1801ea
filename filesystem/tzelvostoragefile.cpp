/*
 * Items inside a storage are addressed by two strings, the storage path kept here and the inner
 * path kept by the virtual base, which are joined on demand into one full path. Questions that
 * need the storage itself go through LockItemStorage, which looks it up by the stored path and
 * hands it over locked; the callers here wrap it in a TZelvoStorageLock, so the hold ends on
 * return. Code that changes the storage path must reset the cached full path afterwards, as Assign
 * and ReadFromFiler do.
 */
#include "filesystem/tzelvostoragefile.h"

#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostorage.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/pathhelpers.h"
#include "foundation/ttreefilernode.h"

std::unique_ptr<TZelvoStorageFile> TZelvoStorageFile::CreateAs(const TZelvoStorage &storage)
{
    auto item = std::make_unique<TZelvoStorageFile>();
    item->fStoragePath = storage.Path();
    return item;
}

std::unique_ptr<TZelvoStorageFile> TZelvoStorageFile::CreateAs(const TZelvoStorage &storage,
                                                               const QString &path,
                                                               qint64 size,
                                                               TZelvoFileAttributes attributes,
                                                               const QDateTime &date,
                                                               const QString &specAttributes,
                                                               TZelvoFileType fileType)
{
    return CreateAs(storage.Path(), path, size, attributes, date, specAttributes, fileType);
}

std::unique_ptr<TZelvoStorageFile> TZelvoStorageFile::CreateAs(const QString &storagePath,
                                                               const QString &path,
                                                               qint64 size,
                                                               TZelvoFileAttributes attributes,
                                                               const QDateTime &date,
                                                               const QString &specAttributes,
                                                               TZelvoFileType fileType)
{
    auto item = std::make_unique<TZelvoStorageFile>();
    item->fStoragePath = storagePath;
    item->setVirtualData(path, size, attributes, date, specAttributes, fileType);
    return item;
}

TZelvoFile *TZelvoStorageFile::CreateFromZelvoPath(const QString &zelvoPath,
                                                   TPathExistsResult exists)
{
    // The lock lasts until the function returns, so the storage stays held during the search. The
    // item found is released from its smart pointer, and the caller has to free it.
    const TZelvoStorageLock storage(
        GlobalFolders().Storages().GetAndLockStorage(zelvoPath, true, exists, false));
    if (!storage)
        return nullptr;
    return storage->FindFileByZelvoPath(zelvoPath).release();
}

QString TZelvoStorageFile::GetFileSystemPath() const
{
    return QString();
}

QString TZelvoStorageFile::GetZelvoPath() const
{
    return AddTrailingBackslash(fStoragePath) + GetVirtualPath();
}

bool TZelvoStorageFile::GetFileExists() const
{
    return !fStoragePath.isEmpty() && TZelvoVirtualFile::GetFileExists();
}

void TZelvoStorageFile::Assign(const TZelvoFile &source)
{
    if (&source == this)
        return;
    TZelvoVirtualFile::Assign(source);
    // A source of another class has no storage path to give, so the present one stays. The cache
    // is reset in either case, since the base assignment may have changed the inner path.
    if (const auto *storageItem = dynamic_cast<const TZelvoStorageFile *>(&source))
        fStoragePath = storageItem->fStoragePath;
    ResetZelvoPathCache();
}

void TZelvoStorageFile::WriteToFiler(TTreeFilerNode &filer) const
{
    TZelvoVirtualFile::WriteToFiler(filer);
    filer.WriteWideString(QStringLiteral("StoragePath"), fStoragePath);
}

bool TZelvoStorageFile::ReadFromFiler(TTreeFilerNode &filer)
{
    TZelvoVirtualFile::ReadFromFiler(filer);
    // Without the key the path becomes empty, and GetFileExists then reports false. The upgrade
    // may rewrite the string in place, so the cache reset has to follow it.
    fStoragePath = filer.ReadWideString(QStringLiteral("StoragePath"), QString());
    GlobalFolders().Storages().UpgradeStoragePath(fStoragePath);
    ResetZelvoPathCache();
    return true;
}

bool TZelvoStorageFile::CanFiler() const
{
    return true;
}

bool TZelvoStorageFile::HasParent() const
{
    return true;
}

std::unique_ptr<TZelvoFile> TZelvoStorageFile::GetParent() const
{
    const TZelvoStorageLock storage(LockItemStorage());
    if (!storage)
        return nullptr;
    // The parent comes from the text of the path alone: "d/e/f.txt" gives "d/e", while "f.txt" has
    // no slash and gives an empty path, which leads to the storage's own parent item. An inner
    // folder is not looked up in the storage, so it gets size 0 and the current time as its date.
    const QString virtualPath = GetVirtualPath();
    const qsizetype slash = virtualPath.lastIndexOf(u'/');
    const QString parentPath = slash < 0 ? QString() : virtualPath.left(slash);
    if (!parentPath.isEmpty() && !virtualPath.isEmpty() && virtualPath != QLatin1String("/"))
        return CreateAs(
            *storage, parentPath, 0, {waFolder}, QDateTime::currentDateTime(), QString(), ftNone);
    return storage->GetParent();
}

bool TZelvoStorageFile::IsFileSystem() const
{
    const TZelvoStorageLock storage(LockItemStorage());
    return storage && storage->IsFileSystem();
}

bool TZelvoStorageFile::IsSlowFolder() const
{
    const TZelvoStorageLock storage(LockItemStorage());
    return storage && storage->IsSlowStorage();
}

TZelvoStorage *TZelvoStorageFile::LockItemStorage() const
{
    return GlobalFolders().Storages().GetAndLockStorage(fStoragePath, true, StorageByContent());
}
