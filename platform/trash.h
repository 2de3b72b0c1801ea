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
// when given, receives the new trash entry. EXDEV when the volume has no usable trash.
int MoveToTrash(const QByteArray &path, TrashEntry *entry = nullptr);

// Whether the volume of path has a trash this user can use: 0 when MoveToTrash would find (or
// make) one for it, else the errno that tells why none can be made (EXDEV: no volume found). It
// makes the trash folders as MoveToTrash would; it says nothing about the entry itself.
int PrepareTrashFor(const QByteArray &path);

// The trash folders that exist: the home trash first, then those of the mounted volumes (volumes
// whose calls may block without limit, network and FUSE volumes, are not looked at).
QList<QByteArray> TrashDirs();
// Every entry of every trash folder, in the order of TrashDirs; an info file without its item
// is ignored, as the freedesktop trash rules ask.
QList<TrashEntry> ListTrash();
// The entries of one trash folder.
QList<TrashEntry> ListTrashDir(const QByteArray &trashDir);

// Moves the item back to its original path, creating missing folders above it, and removes the
// info file. Never replaces: EEXIST when something took the original place meanwhile.
int RestoreFromTrash(const TrashEntry &entry);
// Deletes the item for good, and its info file.
int RemoveFromTrash(const TrashEntry &entry);

} // namespace Platform
