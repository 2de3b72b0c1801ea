/*
 * Fills a row of the batch rename from its item, so that it starts out with its name and folder
 * unchanged.
 */
#include "specialops/tsearchreplacepair.h"

#include "filesystem/tzelvofile.h"
#include "specialops/tzelvofiledata.h"

TSearchReplacePair::TSearchReplacePair() = default;

TSearchReplacePair::~TSearchReplacePair() = default;

TSearchReplacePair::TSearchReplacePair(std::unique_ptr<TZelvoFile> item, const QString &oldFolder)
    : FileItem(std::move(item))
    , OldFolder(oldFolder)
    , TargetFolder(oldFolder)
{
    if (!FileItem)
        return;
    Name = FileItem->GetName();
    TargetName = Name;
    IsFolder = FileItem->IsFolder();
    Date = FileItem->GetDate();
    if (FileItem->IsFileSystem())
        Path = FileItem->GetFileSystemPath();
    // Borrowed from FileItem, so it is valid only while the pair keeps that item.
    ContextItem = FileItem.get();
}
