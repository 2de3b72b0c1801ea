/*
 * Lists, sorts and changes the contents of places that are more than a plain disk directory.
 * Opening a listing fills a queue with ready-made items and may also start the disk folder's own
 * listing; iteration empties the queue first and then passes on to the disk listing, and closing
 * ends what was started. The kind of the folder item's namespace object decides which list is
 * built. The operations are split in a similar way: items on the disk go to the base class, and
 * trash entries are handled here through the platform's trash functions.
 */
#include "filesystem/tzelvoshellfolder.h"

#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvoshellitem.h"
#include "filesystem/tzelvoshellnamespace.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "foundation/pathhelpers.h"
#include "foundation/tmirelthread.h"
#include "foundation/tzelvodriveinfo.h"
#include "foundation/tzelvodrives.h"
#include "platform/rawfiles.h"
#include "platform/trash.h"

#include <QDir>

namespace zelvoshellfolder {

constexpr int HomeTextId = 41902;

// Gives null for a null item as well as for a plain disk item, because dynamic_cast passes null
// through. OperationRestore and folderNameSpace rely on this instead of testing the pointer
// themselves.
const TZelvoShellItem *AsShellItem(const TZelvoFile *item)
{
    return dynamic_cast<const TZelvoShellItem *>(item);
}

// The places' own order in the desktop: Home, Computer, Trash, Network, then the rest.
int PlaceRank(const TZelvoFile *item)
{
    if (const TZelvoShellItem *shellItem = AsShellItem(item)) {
        if (shellItem->IsMyComputer())
            return 1;
        if (shellItem->IsRecycleBin())
            return 2;
        if (shellItem->IsNetworkNeighborhood())
            return 3;
        if (shellItem->IsDesktop())
            return 4;
    }
    // Home is listed as a disk item and not as a shell item, so only its path tells it apart.
    if (item->IsFileSystem() && item->GetFileSystemPath() == QDir::homePath())
        return 0;
    // Any value above 4 would do: it keeps ordinary entries behind the places and leaves their
    // order among themselves to ShellOrder.
    return 10;
}

// Each step decides only when the one before it finds the items equal: rank, then mount point for
// two volumes, then the shown name, then the path. Trash (2) against a file (10) gives -1 whatever
// their names are.
int ShellOrder(const TZelvoFile *file1, const TZelvoFile *file2)
{
    const int rank1 = PlaceRank(file1);
    const int rank2 = PlaceRank(file2);
    if (rank1 != rank2)
        return rank1 < rank2 ? -1 : 1;
    // Volumes in mount-point order, as the drive list has them.
    if (file1->IsDrive() && file2->IsDrive()) {
        const int r = file1->GetFileSystemPath().compare(file2->GetFileSystemPath());
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    const int r = NaturalCompare(file1->GetDisplayName(), file2->GetDisplayName());
    if (r != 0)
        return r;
    // Two entries can show the same name, for example two deleted files called a.txt. The path
    // then settles the order, so that it does not depend on which was listed first.
    const int exact = file1->ZelvoPath().compare(file2->ZelvoPath());
    return exact < 0 ? -1 : (exact > 0 ? 1 : 0);
}

} // namespace zelvoshellfolder

TZelvoShellFolder::TZelvoShellFolder(std::unique_ptr<TZelvoFile> folderItem)
    : TZelvoFileFolder(std::move(folderItem))
{
    // The parameter has been moved from by now, so the item can be reached only through Folder().
    if (Folder() && Folder()->IsNetworkNeighborhood())
        AddFolderStates({fsThreadedEnumeration, fsUpdateDuringThread});
}

TZelvoShellFolder::~TZelvoShellFolder() = default;

// Starts from the disk folder's answer and replaces it only for a shell item that exists. A null
// or plain disk item keeps the base answer.
const TZelvoFolderClass *TZelvoShellFolder::GetFolderClass(const TZelvoFile *item, bool byContent)
{
    const TZelvoFolderClass *result = TZelvoFileFolder::GetFolderClass(item, byContent);
    const TZelvoShellItem *shellItem = zelvoshellfolder::AsShellItem(item);
    if (!shellItem || !shellItem->ShellNameSpace() || !shellItem->GetFileExists())
        return result;
    const TZelvoShellNameSpace *nameSpace = shellItem->ShellNameSpace();
    if (nameSpace->HasSubFolder() || nameSpace->IsRecycleBin())
        result = &ZelvoFolderClass<TZelvoShellFolder>();
    // This test has to come last: a shell item for a directory with subfolders also passes the one
    // above and would otherwise keep this class. The desktop is left out because the disk folder
    // class would list its directory without the places.
    if (shellItem->IsFileSystem() && !nameSpace->IsDesktop()
        && shellItem->GetFileType() == ftFolder)
        result = &ZelvoFolderClass<TZelvoFileFolder>();
    return result;
}

int TZelvoShellFolder::CompareItems(const TZelvoFile *file1,
                                    const TZelvoFile *file2,
                                    TZelvoFileSortType sortType) const
{
    if (sortType != stNameAsc && sortType != stNameDesc)
        return TZelvoFileFolder::CompareItems(file1, file2, sortType);
    // With stNone the base class compares without a name order. Only items it finds equal go on to
    // the shell order, and an up-folder entry never does.
    const int kind = TZelvoFileFolder::CompareItems(file1, file2, stNone);
    if (kind != 0 || file1->IsUpFolder() || file2->IsUpFolder())
        return kind;
    try {
        const int order = zelvoshellfolder::ShellOrder(file1, file2);
        // Descending order turns the ranks round along with the names: Trash against a file is -1
        // from ShellOrder and 1 here, so the places then follow the files.
        return sortType == stNameDesc ? -order : order;
    } catch (...) {
        if (!fOrderFailureLogged) {
            fOrderFailureLogged = true;
            qWarning("Shell order failed, sorting by name: %s",
                     qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
        }
        // An exception must not escape into the sort that called this comparison. The base class
        // gets the unchanged sort type and so applies the direction itself.
        return TZelvoFileFolder::CompareItems(file1, file2, sortType);
    }
}

// Null when there is no folder item, when it is not a shell item or when it holds no namespace
// object; callers test for this. The object still belongs to the folder item and must not be
// deleted.
TZelvoShellNameSpace *TZelvoShellFolder::folderNameSpace() const
{
    const TZelvoShellItem *shellItem = zelvoshellfolder::AsShellItem(Folder());
    return shellItem ? shellItem->ShellNameSpace() : nullptr;
}

QString TZelvoShellFolder::GetTargetFolder()
{
    const TZelvoShellNameSpace *nameSpace = folderNameSpace();
    if (!nameSpace)
        return TZelvoFileFolder::GetTargetFolder();
    switch (nameSpace->Kind()) {
    case TZelvoShellNameSpace::skDesktop:
        return GetDesktopFolderPath();
    case TZelvoShellNameSpace::skFileSystem:
        return Platform::PathText(nameSpace->FileSystemBytes());
    default:
        return QString();
    }
}

// Returns whether there is a listing to iterate, which may well be empty: Computer, Network and
// Trash answer true even if they queue nothing.
bool TZelvoShellFolder::InternalOpen()
{
    // Dropped before anything can fail, so that a refused open leaves no items of an earlier
    // listing for IterateItem to hand out.
    fEnum.clear();
    fNext = 0;
    fDiskListing = false;
    const TZelvoShellNameSpace *nameSpace = folderNameSpace();
    if (!nameSpace || !Folder()->GetFileExists())
        return false;
    switch (nameSpace->Kind()) {
    case TZelvoShellNameSpace::skDesktop:
        listPlaces();
        // The desktop folder may be missing (no desktop on this system): the places remain.
        fDiskListing = TZelvoFileFolder::InternalOpen();
        return true;
    case TZelvoShellNameSpace::skComputer:
        listVolumes(false);
        return true;
    case TZelvoShellNameSpace::skNetwork:
        listVolumes(true);
        return true;
    case TZelvoShellNameSpace::skTrash:
        listTrash();
        return true;
    case TZelvoShellNameSpace::skFileSystem:
        // The flag is both the answer and a note for later: IterateItem and InternalClose turn to
        // the base class only when it is set.
        fDiskListing = TZelvoFileFolder::InternalOpen();
        return fDiskListing;
    case TZelvoShellNameSpace::skTrashEntry:
        break;
    }
    return false;
}

bool TZelvoShellFolder::InternalClose()
{
    // The base listing is closed only if it was opened. Clearing the queue below destroys the
    // items that nobody fetched.
    if (fDiskListing)
        TZelvoFileFolder::InternalClose();
    fDiskListing = false;
    fEnum.clear();
    fNext = 0;
    return true;
}

// The caller takes ownership of the item. On the desktop the first four calls give the places, and
// the fifth goes on to the disk listing if that was opened.
bool TZelvoShellFolder::IterateItem(TZelvoFile *&zelvoFile)
{
    zelvoFile = nullptr;
    if (fNext < fEnum.size()) {
        // release() leaves a null pointer in the vector, so the later clear() cannot delete an
        // item the caller already owns.
        zelvoFile = fEnum[fNext++].release();
        return true;
    }
    if (fDiskListing)
        return TZelvoFileFolder::IterateItem(zelvoFile);
    return false;
}

void TZelvoShellFolder::listPlaces()
{
    // A disk item, so that operations on Home take the disk road; only its shown name is replaced
    // by the language text.
    std::unique_ptr<TZelvoFile> home = DiskFileFromPath(QDir::homePath());
    home->SetDisplayNameFormat(GetLangText(zelvoshellfolder::HomeTextId));
    fEnum.push_back(std::move(home));
    fEnum.push_back(CreateMyComputerItem());
    fEnum.push_back(ShellItemFromCSIDL(CSIDL_BITBUCKET));
    fEnum.push_back(ShellItemFromCSIDL(CSIDL_NETWORK));
}

void TZelvoShellFolder::listVolumes(bool networkOnly)
{
    TZelvoDrives &drives = ShellDriveList();
    for (int i = 0; i < drives.Count(); ++i) {
        const TZelvoDriveInfo *drive = drives.GetDrive(i);
        const QString mountPoint = drive->MountPoint();
        // Without a mount point there is no path to build a disk item from.
        if (mountPoint.isEmpty() || drive->DriveMode() == dmNoDrive)
            continue;
        if (networkOnly && drive->DriveType() != dtRemote)
            continue;
        // The display name is set as a format, so a percent sign in a mount point such as
        // /mnt/50%off has to be escaped to be shown as it is.
        std::unique_ptr<TZelvoFile> volume = DiskFileFromPath(mountPoint);
        // A volume is known by where it is mounted; the root's own name is empty.
        volume->SetDisplayNameFormat(EscapePercentSigns(mountPoint));
        fEnum.push_back(std::move(volume));
    }
}

void TZelvoShellFolder::listTrash()
{
    // Each record goes into a namespace object of its own, from which OperationDelete and
    // OperationRestore fetch it again to name the entry to the platform.
    for (const Platform::TrashEntry &entry : Platform::ListTrash())
        fEnum.push_back(
            std::make_unique<TZelvoShellItem>(TZelvoShellNameSpace::CreateFromTrashEntry(entry)));
}

TZelvoFolderOperationCapabilities TZelvoShellFolder::OperationCapabilities(const TZelvoFile *item)
{
    TZelvoFolderOperationCapabilities result;
    // A null item asks about the folder in general, so deleting and renaming are offered without
    // looking at an entry.
    if (!item) {
        result += {ocCanDelete, ocCanRename};
    } else if (item->GetFileExists()) {
        const TZelvoShellItem *shellItem = zelvoshellfolder::AsShellItem(item);
        const TZelvoShellNameSpace *nameSpace = shellItem ? shellItem->ShellNameSpace() : nullptr;
        // A shell item's namespace object decides for itself, while an item without one can be
        // deleted if it is on the disk. An item that no longer exists gets neither delete nor
        // rename.
        if (nameSpace ? nameSpace->CanDelete() : item->IsFileSystem())
            result.include(ocCanDelete);
        if (item->CanSetName())
            result.include(ocCanRename);
    }
    if (Folder() && Folder()->IsFileSystem())
        result.include(ocCanCreateFolder);
    return result;
}

bool TZelvoShellFolder::OperationCreateFolder(const QString &name,
                                              TZelvoFile *&item,
                                              TZelvoProgress *progress)
{
    // Set first, so that the caller finds null and not an old pointer when the folder is not on
    // the disk.
    item = nullptr;
    if (!Folder() || !Folder()->IsFileSystem())
        return false;
    return TZelvoFileFolder::OperationCreateFolder(name, item, progress);
}

// A refused item gives false without an error message; the message is set here only when the
// platform fails to remove a trash entry.
bool TZelvoShellFolder::OperationDelete(const TZelvoFile *item)
{
    if (!item)
        return false;
    if (item->IsFileSystem())
        return TZelvoFileFolder::OperationDelete(item);
    const TZelvoShellItem *shellItem = zelvoshellfolder::AsShellItem(item);
    if (!shellItem || !shellItem->IsTrashEntry() || !shellItem->ShellNameSpace()->CanDelete())
        return false;
    const int error = Platform::RemoveFromTrash(shellItem->ShellNameSpace()->TrashEntryRecord());
    if (error != 0) {
        SetErrorMessage(Platform::ErrorText(error));
        return false;
    }
    // The item stands for nothing any more.
    const_cast<TZelvoFile *>(item)->Clear();
    return true;
}

bool TZelvoShellFolder::OperationDeleteWithUndo(const TZelvoFile *item)
{
    if (item && item->IsFileSystem())
        return TZelvoFileFolder::OperationDeleteWithUndo(item);
    // A trash entry has no undo left, so this road deletes it for good too.
    return OperationDelete(item);
}

bool TZelvoShellFolder::OperationRestore(const TZelvoFile *item)
{
    const TZelvoShellItem *shellItem = zelvoshellfolder::AsShellItem(item);
    if (!shellItem || !shellItem->IsTrashEntry())
        return false;
    // A copy, because the original path is still needed for the second notice and must not depend
    // on what becomes of the item meanwhile.
    const Platform::TrashEntry entry = shellItem->ShellNameSpace()->TrashEntryRecord();
    const int error = Platform::RestoreFromTrash(entry);
    if (error != 0) {
        SetErrorMessage(Platform::ErrorText(error));
        return false;
    }
    // Both notices go out before the item is cleared, since the hub needs an item that still says
    // which entry has gone. The caller's item is passed with false at the end, the newly made one
    // below, which is released to the hub, with true.
    GlobalContainers()->Update(const_cast<TZelvoFile *>(item), utDeleted, hlNone, -1, false);
    GlobalContainers()->Update(
        DiskFileFromRawPath(entry.originalPath).release(), utAdded, hlNone, -1, true);
    const_cast<TZelvoFile *>(item)->Clear();
    return true;
}
