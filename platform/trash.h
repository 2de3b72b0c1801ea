#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// The trash of the freedesktop Trash specification (1.0), shared with every other desktop program:
//   - the home trash "$XDG_DATA_HOME/Trash" (default "~/.local/share/Trash"), created with its
//     "files" and "info" folders when missing, takes what lies on the volume of the home trash;
//   - an item on any other volume goes to "$topdir/.Trash/$uid" when "$topdir/.Trash" is a folder
//     (not a link) with the sticky bit, else to "$topdir/.Trash-$uid" (created, mode 0700); $topdir
//     is the mount point of the item's volume. Nothing is ever copied between volumes.
// A volume's top folder is writable by others on a shared volume, so a trash folder is trusted
// only as the user's own: "$uid" and ".Trash-$uid" real folders (never links) owned by the user
// with mode 0700, "files" and "info" real folders owned by the user (the home trash: a folder of
// the user's, which the user may have made a link). Anything else is not used,
// not listed and never written or erased through (logged once per folder); trashing then falls
// back to ".Trash-$uid" or fails with EPERM. Every call opens the trash folder once, checks it,
// and works relative to those descriptors, so no link put into a path later redirects it.
// Moving in: the info file "info/<name>.trashinfo" is created exclusively (O_EXCL reserves
// <name>), then the item is renamed to "files/<name>" without replacing anything. The info file
// holds the original path (absolute in the home trash, relative to $topdir elsewhere, percent
// encoded) and the local deletion time. Paths are bytes throughout; there is no length limit
// beyond the system's own, and a name too long to take ".trashinfo" is shortened in the trash.
//
// Every call answers 0 or an errno; none raises. Safe on any thread; the trash folders are shared
// with other programs, so nothing is cached between calls.
namespace Platform {

struct TrashEntry
{
    QByteArray trashDir;     // the trash folder that holds "files" and "info"
    QByteArray name;         // the entry's name in "files" (its info file adds ".trashinfo")
    QByteArray originalPath; // the absolute path the item had
    QDateTime deletionDate;  // local time as the info file says; invalid when it says nothing

    QByteArray FilesPath() const;     // trashDir + "/files/" + name: where the item lies now
    QByteArray InfoPath() const;      // trashDir + "/info/" + name + ".trashinfo"
    QString OriginalPathText() const; // originalPath for display (invalid UTF-8 as U+FFFD)
};

// The home trash folder for the current environment ($XDG_DATA_HOME read on every call); not
// created.
QByteArray HomeTrashDir();

// Moves path (the entry itself, a link is never followed) into the trash of its volume; entry,
// when given, receives the new trash entry. EXDEV when the volume has no trash (no mount point
// known), EPERM when its trash folders are refused.
int MoveToTrash(const QByteArray &path, TrashEntry *entry = nullptr);

// Whether the volume of path has a trash this user can use: 0 when MoveToTrash would find (or
// make) one for it, else the errno that tells why none can be made (EXDEV: no volume found). It
// makes the trash folders as MoveToTrash would; it says nothing about the entry itself.
int PrepareTrashFor(const QByteArray &path);

// The trash folders that exist and are sound: the home trash first, then those of the mounted
// volumes (volumes whose calls may block without limit, network and FUSE volumes, are not looked
// at).
QList<QByteArray> TrashDirs();
// Every entry of every trash folder, in the order of TrashDirs; an info file without its item
// is ignored, as the freedesktop trash rules ask.
QList<TrashEntry> ListTrash();
// The entries of one trash folder; none when it is not a sound trash folder of the user.
QList<TrashEntry> ListTrashDir(const QByteArray &trashDir);
// The entry name of one trash folder, read from its own info file alone (no listing). ENOENT when
// the entry or its info file is missing or unreadable, EPERM when the trash folder is refused,
// EINVAL when trashDir is no trash folder's place or name no entry name.
int FindTrashEntry(const QByteArray &trashDir, const QByteArray &name, TrashEntry &entry);

// Moves the item back to its original path, creating missing folders above it, and removes the
// info file. Never replaces: EEXIST when something took the original place meanwhile; EPERM when
// the trash folder is refused.
int RestoreFromTrash(const TrashEntry &entry);
// Deletes the item for good, and its info file; nothing outside the trash folder is touched
// (EPERM when the trash folder is refused).
int RemoveFromTrash(const TrashEntry &entry);

} // namespace Platform
