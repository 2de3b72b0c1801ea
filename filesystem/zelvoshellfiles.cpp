/*
 * Makes file items from namespace paths, change notifications, namespace objects and special
 * folder numbers, choosing between a disk item and a shell item. It also holds the drive list
 * override and ties the shell classes into the folder registry. InitializeShellFiles gives the
 * disk source makers that call back into this code, and FinalizeShellFiles withdraws them.
 */
#include "filesystem/zelvoshellfiles.h"

#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvoshellfolder.h"
#include "filesystem/tzelvoshellitem.h"
#include "filesystem/tzelvoshellnamespace.h"
#include "foundation/tmirelthread.h"
#include "foundation/tzelvodrives.h"
#include "platform/rawfiles.h"

#include <QDir>

#include <atomic>

namespace zelvoshellfiles {

// Not owned: a list set here must outlive its use, or be replaced with null first. Atomic, so it
// can be read and swapped from different threads without a lock.
std::atomic<TZelvoDrives *> ShellDrives{nullptr};

std::unique_ptr<TZelvoShellItem> PlaceItem(TZelvoShellNameSpace::TKind kind)
{
    return std::make_unique<TZelvoShellItem>(TZelvoShellNameSpace::CreatePlace(kind));
}

} // namespace zelvoshellfiles

std::unique_ptr<TZelvoFile> FileFromPIDL(const QString &pidl)
{
    // The desktop is tested first, so it becomes a shell item whatever its path looks like. After
    // that a leading slash alone marks a disk path.
    if (pidl == ZelvoShellPaths::Desktop())
        return CreateDesktopItem();
    if (pidl.startsWith(u'/'))
        return DiskFileFromPath(pidl);
    return TZelvoShellItem::CreateAs(pidl);
}

std::unique_ptr<TZelvoFile>
FileFromNotifiedPath(const QString &path, const QByteArray &raw, bool folderHint)
{
    // The raw bytes win over path, since a name that is not valid text cannot be rebuilt from its
    // QString.
    if (!raw.isEmpty())
        return DiskFileFromRawPath(raw);
    if (!path.startsWith(u'/'))
        return FileFromPIDL(path);
    if (Platform::EntryExists(Platform::PathBytes(path)))
        return DiskFileFromPath(path);
    // The entry is gone and cannot be asked for its kind, so the caller's hint decides between
    // file and folder.
    return DiskFileFromPathUnchecked(path, folderHint);
}

std::unique_ptr<TZelvoFile> FileFromNamespace(const TZelvoShellNameSpace &nameSpace)
{
    // The desktop can count as a file system object as well, so it is excluded here to stay a
    // shell item.
    if (nameSpace.FileSystem() && !nameSpace.IsDesktop())
        return DiskFileFromRawPath(nameSpace.FileSystemBytes());
    std::unique_ptr<TZelvoNameSpace> copy = nameSpace.Clone();
    // Clone answers the base type, so ownership is released and taken up again as the derived
    // type. The cast relies on the clone having the same class as its source.
    return std::make_unique<TZelvoShellItem>(
        std::unique_ptr<TZelvoShellNameSpace>(static_cast<TZelvoShellNameSpace *>(copy.release())));
}

std::unique_ptr<TZelvoShellItem> CreateDesktopItem()
{
    return zelvoshellfiles::PlaceItem(TZelvoShellNameSpace::skDesktop);
}

std::unique_ptr<TZelvoShellItem> ShellItemFromCSIDL(int csidl)
{
    // Any exception while making the place is logged and becomes null, so callers need to test
    // only for null.
    try {
        switch (csidl) {
        case CSIDL_DESKTOP:
            return CreateDesktopItem();
        case CSIDL_DRIVES:
            return zelvoshellfiles::PlaceItem(TZelvoShellNameSpace::skComputer);
        case CSIDL_NETWORK:
            return zelvoshellfiles::PlaceItem(TZelvoShellNameSpace::skNetwork);
        case CSIDL_BITBUCKET:
            return zelvoshellfiles::PlaceItem(TZelvoShellNameSpace::skTrash);
        case CSIDL_PERSONAL: {
            const QString documents = GetSpecialFolder(CSIDL_PERSONAL);
            if (documents.isEmpty())
                return nullptr;
            return std::make_unique<TZelvoShellItem>(
                TZelvoShellNameSpace::CreateFromFileName(documents));
        }
        default:
            return nullptr;
        }
    } catch (...) {
        qWarning("No shell item for place %d: %s",
                 csidl,
                 qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
        return nullptr;
    }
}

std::unique_ptr<TZelvoShellItem> CreateMyComputerItem()
{
    return ShellItemFromCSIDL(CSIDL_DRIVES);
}

std::unique_ptr<TZelvoShellItem> CreateUserFolderItem()
{
    // Unlike the CSIDL_PERSONAL case above, this has no handler, so an exception reaches the
    // caller.
    return std::make_unique<TZelvoShellItem>(
        TZelvoShellNameSpace::CreateFromFileName(QDir::homePath()));
}

void SetShellDriveList(TZelvoDrives *drives)
{
    zelvoshellfiles::ShellDrives.store(drives);
}

TZelvoDrives &ShellDriveList()
{
    TZelvoDrives *drives = zelvoshellfiles::ShellDrives.load();
    // Null falls back to the global list, so SetShellDriveList(nullptr) undoes an override.
    return drives ? *drives : DriveList();
}

void InitializeShellFiles()
{
    GlobalFolders().Add(ZelvoFolderClass<TZelvoShellFolder>());
    GlobalFolders().AddFile(ZelvoFileClass<TZelvoShellItem>());
    SetDiskComputerItemMaker(
        []() -> std::unique_ptr<TZelvoFile> { return CreateMyComputerItem(); });
    SetDiskDesktopItemMaker([]() -> std::unique_ptr<TZelvoFile> { return CreateDesktopItem(); });
}

void FinalizeShellFiles()
{
    // The makers go first, so the disk source stops making shell items before their class leaves
    // the registry.
    SetDiskComputerItemMaker({});
    SetDiskDesktopItemMaker({});
    GlobalFolders().Remove(ZelvoFolderClass<TZelvoShellFolder>());
    GlobalFolders().RemoveFile(ZelvoFileClass<TZelvoShellItem>());
}
