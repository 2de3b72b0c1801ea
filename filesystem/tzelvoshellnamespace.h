#pragma once

#include "filesystem/tzelvonamespace.h"
#include "platform/trash.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

// Paths of the places in the namespace. The namespace has the desktop at its top, holding Home,
// Computer (the volumes of the drive list), Trash (the entries of every trash folder) and Network
// (the network volumes), and after them what lies in the desktop folder. A place that is not on
// the disk is named by a path with the prefix "Shell:/"; everything on the disk by its absolute
// path. These paths are what an item-ID list was: they say where an object lies in the namespace.
namespace ZelvoShellPaths {
inline const QString &Prefix()
{
    static const QString prefix = QStringLiteral("Shell:/");
    return prefix;
}
inline QString Desktop()
{
    return Prefix();
}
inline QString Computer()
{
    return Prefix() + QStringLiteral("Computer");
}
inline QString Network()
{
    return Prefix() + QStringLiteral("Network");
}
inline QString Trash()
{
    return Prefix() + QStringLiteral("Trash");
}
// A trash entry: the trash path, "/", and the bytes of the entry's path in the trash, percent
// encoded (so that entries of two trash folders never meet, whatever their names).
QString TrashEntry(const QByteArray &filesPath);
} // namespace ZelvoShellPaths

// The shell object of one item of the namespace: a place (the desktop, Computer, Network, Trash),
// an entry of a trash folder, or an entry on the disk. It answers the questions the shell items
// and folders ask of it; what it reads from the disk (the entry's status) is kept until
// InvalidateCache. Made and used by one thread at a time.
class TZelvoShellNameSpace : public TZelvoNameSpace
{
public:
    enum TKind { skDesktop, skComputer, skNetwork, skTrash, skTrashEntry, skFileSystem };

    // The object of a namespace path (see ZelvoShellPaths): a disk path or a known place; null
    // for any other text. A trash entry is looked up by its name in its trash folder (its info
    // file alone is read); an entry no longer there, or in a trash folder that is not the user's
    // own, gives an object that is not valid.
    static std::unique_ptr<TZelvoShellNameSpace> CreateFromPIDL(const QString &pidl);
    // The object of a disk path, given as text or as bytes.
    static std::unique_ptr<TZelvoShellNameSpace> CreateFromFileName(const QString &path);
    static std::unique_ptr<TZelvoShellNameSpace> CreateFromRawPath(const QByteArray &path);
    static std::unique_ptr<TZelvoShellNameSpace> CreatePlace(TKind kind);
    static std::unique_ptr<TZelvoShellNameSpace>
    CreateFromTrashEntry(const Platform::TrashEntry &entry);

    TKind Kind() const { return fKind; }
    // The namespace path of the object.
    QString AbsolutePIDL() const;

    // TZelvoNameSpace
    std::unique_ptr<TZelvoNameSpace> Clone() const override;
    bool IsDesktop() const override { return fKind == skDesktop; }
    bool IsMyComputer() const override { return fKind == skComputer; }
    bool IsNetworkNeighborhood() const override { return fKind == skNetwork; }
    // Network volumes are listed directly under Network: there is no server level.
    bool IsNetworkServer() const override { return false; }
    bool IsRecycleBin() const override { return fKind == skTrash; }
    bool IsValid() const override;
    // Main thread: the named icon set.
    int GetIconIndex(bool openIcon, bool largeIcon) const override;
    int GetOverlayIndex() const override { return -1; }

    bool Valid() const { return IsValid(); }
    // On the disk: a disk entry, and the desktop while its folder exists.
    bool FileSystem() const;
    bool Folder() const;
    bool HasSubFolder() const;
    bool CanRename() const;
    bool CanDelete() const;
    bool ReadOnly() const;
    bool Hidden() const;
    bool SystemFile() const;
    bool Archive() const { return false; }
    bool IsTrashEntry() const { return fKind == skTrashEntry; }
    // A disk entry: its last write; a trash entry: when it was deleted; a place: no date.
    QDateTime LastWriteDateTime() const;
    qint64 SizeOfFileInt64() const;

    // The name shown: a place's name from the language table, a trash entry's original name, a
    // disk entry's name ("/" for the root).
    QString NameNormal() const;
    // The desktop: its folder; a trash entry: where it lies in the trash; a disk entry: its path;
    // other places: their namespace path.
    QString NameForParsing() const;
    // A disk entry: its path; anything else: its namespace path.
    QString NameParseAddress() const;
    QString NameParseAddressInFolder() const;
    // What the path bar shows: a disk entry's path, else the name.
    QString NameAddressbar() const;

    // The bytes of the disk path behind a disk entry or a trash entry (the desktop: its folder);
    // empty for the other places.
    QByteArray FileSystemBytes() const;
    // A trash entry's record; empty for anything else.
    const Platform::TrashEntry &TrashEntryRecord() const { return fTrashEntry; }

    // Renames a disk entry inside its folder, never over another entry; 0 or errno (EPERM for
    // anything but a disk entry).
    int SetNameOf(const QString &newName);
    // Forgets what was read from the disk.
    void InvalidateCache();

private:
    explicit TZelvoShellNameSpace(TKind kind);
    void readStatus() const;

    TKind fKind;
    QByteArray fPath; // disk entry: its path bytes
    // A trash entry: its record, and whether it was found in a sound trash folder (else it is
    // looked up again on the next status read).
    mutable Platform::TrashEntry fTrashEntry;
    mutable bool fTrashEntryFound = false;
    // What the disk said, read on first need (a trash entry: its item in the trash).
    mutable bool fStatusRead = false;
    mutable bool fExists = false;
    mutable bool fDirectory = false;
    mutable quint32 fMode = 0;
    mutable qint64 fSize = 0;
    mutable QDateTime fWriteTime;
};
