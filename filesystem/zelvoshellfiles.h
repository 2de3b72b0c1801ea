#pragma once

#include "foundation/settingsfolder.h"

#include <QByteArray>
#include <QString>

#include <memory>

class TZelvoDrives;
class TZelvoFile;
class TZelvoShellItem;
class TZelvoShellNameSpace;

// The places source: the desktop's namespace as items (see tzelvoshellnamespace.h for its paths).
// Every maker answers a new item that the caller owns.

// Special folders by their classic numbers (foundation/settingsfolder.h has the others).
constexpr int CSIDL_BITBUCKET = 10;

// The item of a namespace path: the desktop gives a shell item; a disk path the disk item;
// anything else a shell item (one that does not exist when the path names nothing).
std::unique_ptr<TZelvoFile> FileFromPIDL(const QString &pidl);
// The same for the paths of a change notification: a disk path given by its bytes (raw not
// empty) is made from them; a disk path that is gone gives an item made without touching the
// disk, a folder when folderHint.
std::unique_ptr<TZelvoFile>
FileFromNotifiedPath(const QString &path, const QByteArray &raw, bool folderHint);
// A disk entry other than the desktop gives its disk item; anything else a shell item over a copy
// of the object.
std::unique_ptr<TZelvoFile> FileFromNamespace(const TZelvoShellNameSpace &nameSpace);

std::unique_ptr<TZelvoShellItem> CreateDesktopItem();
// The special folder's item: the desktop, Computer, Network, Trash, or the home folder (for
// CSIDL_PERSONAL); null for any other number (there is no control panel).
std::unique_ptr<TZelvoShellItem> ShellItemFromCSIDL(int csidl);
std::unique_ptr<TZelvoShellItem> CreateMyComputerItem();
// The user's home folder.
std::unique_ptr<TZelvoShellItem> CreateUserFolderItem();

// The drive list that Computer and Network list (null: the global one). Tests give one read from
// fixture files.
void SetShellDriveList(TZelvoDrives *drives);
TZelvoDrives &ShellDriveList();

// Module start: registers the shell folder class and the shell item class with the folder
// registry (after the disk source, before the storages) and gives the disk source its makers of
// the Computer and desktop items. Module end: takes them out again.
void InitializeShellFiles();
void FinalizeShellFiles();
