#pragma once

#include "filesystem/tzelvofilefolder.h"

#include <memory>
#include <vector>

class TZelvoShellNameSpace;

// The folder class of the places (the shell items of tzelvoshellitem.h that browse):
//   - the desktop lists Home, Computer, Trash and Network, then the entries of the desktop
//     folder (listed as the disk folder lists them);
//   - Computer lists the volumes of the drive list, Network its network volumes, each as the disk
//     item of its mount point, shown by its mount point;
//   - Trash lists the entries of every trash folder as shell items that tell their original path
//     and deletion date, and restores them (OperationRestore).
// Entries on the disk come back as disk items, so that copying, renaming and deleting them take
// the disk road. Network lists on its listing thread, reporting while it lists; the others list
// at once. Sorted by name, the places keep their own order: Home, Computer, Trash, Network
// first, volumes by mount point, the rest by name.
class TZelvoShellFolder : public TZelvoFileFolder
{
    ZELVO_FOLDER_CLASS(TZelvoShellFolder)

public:
    explicit TZelvoShellFolder(std::unique_ptr<TZelvoFile> folderItem);

    // The disk folder's answer, except for shell items: this class for a place that holds
    // something (and Trash), the disk folder class for a shell item that is a disk folder.
    static const TZelvoFolderClass *GetFolderClass(const TZelvoFile *item, bool byContent);

    int CompareItems(const TZelvoFile *file1,
                     const TZelvoFile *file2,
                     TZelvoFileSortType sortType) const override;

    // The desktop: its folder; a disk entry: its path; the other places: none.
    QString GetTargetFolder() override;
    bool InternalOpen() override;
    bool InternalClose() override;
    bool IterateItem(TZelvoFile *&zelvoFile) override;

    // Delete (a trash entry: for good) and rename as the item allows; a new folder only where the
    // folder is on the disk.
    TZelvoFolderOperationCapabilities OperationCapabilities(const TZelvoFile *item) override;
    bool OperationCreateFolder(const QString &name,
                               TZelvoFile *&item,
                               TZelvoProgress *progress) override;
    // A disk item: the disk folder's delete; a trash entry: deleted for good. The item is
    // cleared on success.
    bool OperationDelete(const TZelvoFile *item) override;
    bool OperationDeleteWithUndo(const TZelvoFile *item) override;

    // Moves a trash entry back to its original path (missing folders above it are made), never
    // over an entry that took its place meanwhile; the change hub then gets the entry as deleted
    // and the restored item as added. False with ErrorMessage set on failure.
    bool OperationRestore(const TZelvoFile *item);

protected:
    ~TZelvoShellFolder() override;
    bool hasOwnItemOrder() const override { return true; }
    void itemOrderStarting() override { fOrderFailureLogged = false; }

private:
    TZelvoShellNameSpace *folderNameSpace() const;
    void listPlaces();
    void listVolumes(bool networkOnly);
    void listTrash();

    std::vector<std::unique_ptr<TZelvoFile>> fEnum; // the running listing's items
    size_t fNext = 0;
    bool fDiskListing = false; // the disk folder's listing runs after fEnum
    // A failing shell order is logged once per sort, not at each of its comparisons.
    mutable bool fOrderFailureLogged = false;
};
