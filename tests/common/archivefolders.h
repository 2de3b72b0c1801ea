#pragma once

// Folders of an archive's items as a panel opens them, for the tests of the archive storages.

#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefile.h"
#include "filesystem/tzelvostorages.h"

#include <QString>
#include <QStringList>

#include <memory>

// A folder of the storage's items: the archive's top, or a folder inside it.
inline TZelvoFolderPtr archiveFolder(const QString &archive, const QString &inside = QString())
{
    std::unique_ptr<TZelvoFile> item = DiskFileFromPath(archive);
    if (!inside.isEmpty()) {
        TZelvoStorageLock storage(
            GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
        item = storage ? storage->FindFile(inside) : nullptr;
    }
    if (!item)
        return nullptr;
    TZelvoFolder *folder = GlobalFolders().CreateFolder(item.get(), true, true);
    if (folder)
        item.release();
    return TZelvoFolderPtr(folder);
}

// The folder inside the archive holding just the entries at paths (as a selection in a panel).
inline TZelvoFolderPtr
chosen(const QString &archive, const QString &inside, const QStringList &paths)
{
    TZelvoFolderPtr folder = archiveFolder(archive, inside);
    if (!folder)
        return folder;
    TZelvoStorageLock storage(GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
    for (const QString &path : paths) {
        std::unique_ptr<TZelvoFile> entry = storage->FindFile(path);
        if (!entry)
            qWarning("no entry %s", qPrintable(path));
        else
            folder->AddFile(entry.release(), false);
    }
    return folder;
}
