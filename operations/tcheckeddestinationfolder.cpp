/*
 * Stores the free space of a checked destination folder, so that its volume is asked only once.
 * The first GetFreeSpace puts the answer into gKnown under the address of the folder item, later
 * calls and DestinationFreeSpace read it there, and the destructor removes it. The lock covers the
 * list only and is not held while the volume is asked, so a slow volume does not block other
 * readers.
 */
#include "operations/tcheckeddestinationfolder.h"

#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolders.h"
#include "operations/filecopyfaults.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace checkeddestination {

// The figures of one live checked folder, found by its folder item.
struct TKnownSpace
{
    // Serves as a key only: it is compared, not followed.
    const TZelvoFile *folderItem = nullptr;
    // A failed question is stored too, as false, and is not repeated.
    bool known = false;
    qint64 free = 0;
    qint64 size = 0;
};

std::mutex gKnownLock;
std::vector<TKnownSpace> gKnown; // guarded by gKnownLock; a few entries: one per running check

QByteArray folderPathBytes(const TZelvoFile &folderItem)
{
    return folderItem.IsFileSystem() ? DiskPathBytes(folderItem) : folderItem.ZelvoPath().toUtf8();
}

} // namespace checkeddestination

TCheckedDestinationFolder::TCheckedDestinationFolder(std::unique_ptr<TZelvoFile> folderItem)
    : TZelvoFileFolder(std::move(folderItem))
{}

TCheckedDestinationFolder::~TCheckedDestinationFolder()
{
    using namespace checkeddestination;
    std::lock_guard lock(gKnownLock);
    // The entry must go before the folder item does, or a new item at the same address would be
    // given these old figures.
    gKnown.erase(
        std::remove_if(gKnown.begin(),
                       gKnown.end(),
                       [this](const TKnownSpace &entry) { return entry.folderItem == Folder(); }),
        gKnown.end());
}

TZelvoFolderPtr TCheckedDestinationFolder::FromPath(const QString &path)
{
    std::unique_ptr<TZelvoDiskFile> item = DiskFileFromPath(path);
    const TZelvoFolderClass *folderClass = GlobalFolders().GetFolderClass(item.get(), false);
    if (!folderClass)
        return nullptr;
    // Compares the class object itself, so a folder class derived from the disk folder still goes
    // through the registry.
    if (folderClass == &ZelvoFolderClass<TZelvoFileFolder>())
        return TZelvoFolderPtr(new TCheckedDestinationFolder(std::move(item)));
    // CreateFolder frees the item itself when a constructor raises.
    TZelvoFile *folderItem = item.release();
    TZelvoFolder *folder = GlobalFolders().CreateFolder(folderItem, true, false);
    if (!folder)
        delete folderItem;
    return TZelvoFolderPtr(folder);
}

bool TCheckedDestinationFolder::GetFreeSpace(qint64 &totalFree, qint64 &totalSize) const
{
    using namespace checkeddestination;
    {
        std::lock_guard lock(gKnownLock);
        for (const TKnownSpace &entry : gKnown) {
            if (entry.folderItem == Folder()) {
                totalFree = entry.free;
                totalSize = entry.size;
                return entry.known;
            }
        }
    }
    TKnownSpace asked;
    asked.folderItem = Folder();
    // A fault from the hook leaves known false and both figures 0, and that answer is stored like
    // a real one.
    if (Folder() && FileCopyFault(TFileCopyStep::VolumeSpace, folderPathBytes(*Folder()), 0) == 0)
        asked.known = TZelvoFileFolder::GetFreeSpace(asked.free, asked.size);
    {
        // The list is not searched again after the unlocked question: one thread uses the folder,
        // so no entry for it can have appeared.
        std::lock_guard lock(gKnownLock);
        gKnown.push_back(asked);
    }
    totalFree = asked.free;
    totalSize = asked.size;
    return asked.known;
}

bool DestinationFreeSpace(TZelvoFile *folderItem, qint64 &totalFree, qint64 &totalSize)
{
    using namespace checkeddestination;
    if (!folderItem)
        return false;
    {
        std::lock_guard lock(gKnownLock);
        for (const TKnownSpace &entry : gKnown) {
            if (entry.folderItem == folderItem) {
                totalFree = entry.free;
                totalSize = entry.size;
                return entry.known;
            }
        }
    }
    if (FileCopyFault(TFileCopyStep::VolumeSpace, folderPathBytes(*folderItem), 0) != 0)
        return false;
    // This answer is not added to gKnown, so the next call for such an item asks again.
    const TZelvoFolderPtr folder(GlobalFolders().CreateFolder(folderItem, false, false));
    return folder && folder->GetFreeSpace(totalFree, totalSize);
}
