#pragma once

#include "filesystem/tzelvofile.h"
#include "platform/rawfiles.h"

#include <QByteArray>
#include <QDateTime>
#include <QSharedData>
#include <QString>

#include <functional>
#include <memory>

class TTreeFilerNode;
class TZelvoDiskFile;
class TZelvoFolder;

// One entry as the disk describes it: what a folder listing or a look at one path finds. The
// attribute bits are the Windows bits as Linux maps them (foundation/contenthelpers.h: faReadOnly
// the owner may not write, faHidden a name beginning with "." or listed in the folder's ".hidden",
// faSysFile a device, socket or FIFO, faDirectory a folder (links followed), faSymLink a link).
struct TDiskFindRecord
{
    qint64 Size = 0; // a file's bytes (a link: of the file it leads to); 0 for folders and when
                     // not known
    qint64 WriteTime = 0;  // last write, nanoseconds since 1970 UTC; 0 when not known
    qint64 AccessTime = 0; // last access, the same scale
    quint32 Attr = 0;
    QString Name;       // as shown: an invalid UTF-8 sequence becomes U+FFFD; empty for the root
    QByteArray RawName; // the name's bytes when Name cannot give them back; empty otherwise
    // The entry's path as text when the record was filled with its folder: one block that Name
    // is the tail of, so that an item made from it keeps the path and the name in one. Empty
    // otherwise (the item then joins them itself).
    QString Path;
};

// Bits of TDiskFindRecord::Attr above the Windows ones, for an entry on a FAT volume: its driver
// keeps system and archive marks of its own. They stay apart from faSysFile, which keeps meaning
// "a device, socket or FIFO" for every file system.
constexpr quint32 faFatVolume = 0x10000;
constexpr quint32 faFatSystem = 0x20000;
constexpr quint32 faFatArchive = 0x40000;

// Adds the FAT marks of name, inside the open folder dirFd (AT_FDCWD: name is a path), to attr;
// the caller knows the folder is on a FAT volume. A link (none on FAT, but one may lead there)
// gets none.
void AddFatAttributes(quint32 &attr, int dirFd, const char *name);
// Whether item is a disk item on a FAT volume, whose system and archive marks can be set.
bool HasFatAttributes(const TZelvoFile &item);

// Reads the entry path itself into record (a link is described by what it leads to, when that
// exists, and carries faSymLink); false when there is no entry (the record is then left as it
// was). The name part of path becomes the record's name.
bool ReadDiskFindRecord(const QByteArray &path, TDiskFindRecord &record);
// Fills record from one entry of a folder listing; hiddenListed: the folder's ".hidden" names it.
// With the folder's text (the one its items are made with) the record carries the entry's path.
void FillDiskFindRecord(TDiskFindRecord &record,
                        const Platform::RawDirectory::Entry &entry,
                        bool hiddenListed,
                        const QString &folder = QString());

// What makes the items of a disk listing: TZelvoDiskFile::CreateAs or a subclass's own. The
// folder text and its bytes (empty when the text gives them back) are those of the folder.
using TZelvoDiskFileClass = TZelvoDiskFile *(*)(TDiskFindRecord &&record,
                                                const QString &folder,
                                                const QByteArray &rawFolder);

// The file item of the local and network file system: every file, folder and volume root that a
// disk folder lists, that a typed path names or that the settings remember. It answers from the
// find record taken from the disk and from the folder that holds it; its unified path is its
// absolute path. The root "/" has an empty name and the folder "/".
//
// Names that are not valid UTF-8 keep their bytes beside the readable name, so the item can be
// opened, renamed and deleted; RawFileSystemPath gives the bytes for every call on the disk,
// while names and paths as text show U+FFFD in place of the bytes that are not UTF-8.
//
// Not locked: made on a listing thread or the main thread, then used by one thread at a time.
class TZelvoDiskFile : public TZelvoFile
{
    ZELVO_FILE_CLASS(TZelvoDiskFile)

public:
    TZelvoDiskFile() = default;
    TZelvoDiskFile(TDiskFindRecord &&record, const QString &folder, const QByteArray &rawFolder);

    // The item class's maker (see TZelvoDiskFileClass).
    static TZelvoDiskFile *
    CreateAs(TDiskFindRecord &&record, const QString &folder, const QByteArray &rawFolder);
    // A disk item for a disk path ("/..."), whatever the probe answered for it, unless the probe
    // found no path at all or its volume did not answer; null for any other source's path.
    static TZelvoFile *CreateFromZelvoPath(const QString &zelvoPath, TPathExistsResult exists);
    // Restoring probes the path with the bounded quick probe only.
    static bool PossibleSlowFiler() { return false; }

    qint64 GetSize() const override;
    QString GetName() const override;
    QDateTime GetDate() const override;
    TZelvoFileType GetFileType() const override;
    QString GetFileSystemPath() const override;
    // The find record's bits as a set; a symbolic link and a link file also carry waLink.
    TZelvoFileAttributes GetAttributes() const override;
    // The folder bit alone: unlike the attributes, it looks at no link file (a sort reads it
    // off the main thread).
    bool IsFolder() const override;
    QString GetSortName() const override;
    void Assign(const TZelvoFile &source) override;
    // Writes "Path" (the file-system path) and "Browsable" (IsBrowsable in quick mode).
    void WriteToFiler(TTreeFilerNode &filer) const override;
    // Becomes the item of the stored "Path": read from the disk when the quick probe finds it,
    // else made without touching the disk from "Path" and "Browsable"; always true.
    bool ReadFromFiler(TTreeFilerNode &filer) override;
    bool CanFiler() const override { return true; }
    // Folders: wfcFiles or wfcEmpty by whether they hold an entry, wfcUnknown when the folder
    // cannot be read; other items wfcUnknown.
    TZelvoFilesContent GetFilesContent() const override;
    bool HasParent() const override { return true; }
    // The item of the folder part; for the root "/" the Computer item of the places source (null
    // until that source registered its maker).
    std::unique_ptr<TZelvoFile> GetParent() const override;
    // A mounted volume's root that is online, a folder (listable when not quick), else the answer
    // of the base (a registered folder class takes the item, as for archives).
    bool IsBrowsable(bool quick) const override;
    bool IsFileSystem() const override { return true; }
    // The base's list of extensions, else (for files) whether the content is text.
    bool IsTextFile() const override;
    // A folder on a network volume that answers.
    bool IsSlowFolder() const override;
    // Renames the entry inside its folder, never replacing another entry; on success the change
    // hub gets the old item as deleted and the new one as added and highlighted. newName is the
    // shown name edited: the characters it kept of a name that is not UTF-8 keep their bytes
    // (Platform::EditedNameBytes).
    bool SetName(const QString &newName) override;
    // Sets the last-write time exactly (to the millisecond) where the file system keeps it; the
    // record's time follows. A link's target is changed, as opening it would.
    bool SetDate(const QDateTime &date) override;
    // Whether the user may rename entries in the item's folder; false for the root.
    bool CanSetName() const override;
    // Reads the find record again (not for the root); true when the entry was found, and then the
    // item counts as existing.
    bool Update() override;
    bool SameEntry(const TZelvoFile &other) const override;

    // The bytes of the file-system path, the name, and the folder, for calls on the disk.
    // A name that text cannot give back is looked up by its bytes.
    bool GetFileExists() const override;
    QByteArray RawFileSystemPath() const;
    QByteArray RawName() const;
    QByteArray RawFolder() const;
    // The text of the folder that holds the item (the root itself for "/").
    QString FolderText() const { return fFolder ? fFolder->fText : QString(); }
    // The find record as the item keeps it.
    TDiskFindRecord FindRecord() const;
    // The item of "/" (empty name).
    bool IsRoot() const;
    // Whether the entry itself is a symbolic link.
    bool IsSymLink() const;
    // Whether the entry is a freedesktop link file to a local place
    // (filesystem/desktoplinkfiles.h); the file is read on the first question and the answer kept
    // with the record.
    bool IsDesktopLink() const;
    // Whether the entry is a Windows shortcut file (filesystem/windowsshortcuts.h), read and kept
    // as a link file is; reachable target or not.
    bool IsWindowsShortcut() const;

    // The entry's attribute bits as listed (faDirectory, faSymLink...).
    quint32 RecordAttr() const { return fAttr; }
    // Set by the disk folder after it changed the entry on the disk.
    void SetRecordAttr(quint32 attr) { fAttr = attr; }
    void SetRecordWriteTime(qint64 writeTimeNs) { fWriteTime = writeTimeNs; }

protected:
    const QString *StoredZelvoPath() const override;

private:
    // The folder of the items of one listing, shared by all of them: a folder of 100,000 items
    // keeps its text once, and each item a pointer to it.
    struct TFolderText : QSharedData
    {
        QString fText;
        QByteArray fRaw; // empty when fText gives the bytes back
    };

    // The record and its name; the folder must be set first.
    void setRecord(TDiskFindRecord &&record);
    void setFolder(const QString &folder, const QByteArray &rawFolder);
    // The name as the record gave it (empty for the root), a view of fPath.
    QStringView nameView() const;
    // The same as a string sharing fPath's block.
    QString storedName() const;

    // The find record, field by field: its bytes of a name are rare and kept apart. The name is
    // not kept on its own: it is the tail of the path, which every item of a listing needs
    // anyway (its unified path), so that one block holds both.
    // The two small fields first: they fill the end of the base's fields, so that an item of
    // a million takes 104 bytes (112 from the allocator), not 112 (128).
    mutable quint8 fDesktopLink = 0;     // 0 not asked yet, 1 no, 2 yes
    mutable quint8 fWindowsShortcut = 0; // the same
    quint32 fAttr = 0;
    QExplicitlySharedDataPointer<TFolderText> fFolder; // null for an item not made yet
    qint64 fSize = 0;
    qint64 fWriteTime = 0;
    qint64 fAccessTime = 0;
    QString fPath;                        // the folder text joined with the name
    std::unique_ptr<QByteArray> fRawName; // null when the name's text gives the bytes back
};

// Item makers. A null item class means TZelvoDiskFile. Paths as text name the disk by UTF-8.
// The item of path read from the disk; a path not found gives an item with that name and
// FileExistsFlag false. A trailing "/" is dropped; "/" gives the root item. Always an item.
std::unique_ptr<TZelvoDiskFile> DiskFileFromPath(const QString &path,
                                                 TZelvoDiskFileClass itemClass = nullptr);
std::unique_ptr<TZelvoDiskFile> DiskFileFromPathEx(const QString &path,
                                                   TZelvoDiskFileClass itemClass = nullptr);
// The same from the bytes of a path (for names that are not UTF-8).
std::unique_ptr<TZelvoDiskFile> DiskFileFromRawPath(const QByteArray &path,
                                                    TZelvoDiskFileClass itemClass = nullptr);
// An item made without touching the disk: the name part of path, a folder when asFolder,
// FileExistsFlag false. For remembered paths that cannot be reached now.
std::unique_ptr<TZelvoDiskFile> DiskFileFromPathUnchecked(const QString &path,
                                                          bool asFolder,
                                                          TZelvoDiskFileClass itemClass = nullptr);
// The folder registry's folder for the item of path; null when no folder class takes it.
TZelvoFolder *DiskFolderFromPath(const QString &path);
// The item of the system's root "/", and its folder: the default folder of a new panel.
std::unique_ptr<TZelvoDiskFile> SystemDriveRootItem();
TZelvoFolder *SystemDriveRootFolder();
// What a symbolic link leads to: the desktop item when it is the desktop folder (once the places
// source registered its maker), else the disk item of the existing target; null for anything
// else (not a link, a dangling link, an item off the disk). A link file leads to the disk item of
// its existing target.
std::unique_ptr<TZelvoFile> ResolveLinkItem(const TZelvoFile *item);
// The user's desktop folder, read once.
QString GetDesktopFolderPath();
// Forgets the desktop folder (module end, tests).
void ClearDesktopFolderPath();

// The bytes of an item's file-system path: a disk item's own, else the UTF-8 of its text.
QByteArray DiskPathBytes(const TZelvoFile &item);

// Makers the places source supplies at registration: the Computer item (parent of "/") and the
// desktop item. Empty functions until then.
using TDiskShellItemMaker = std::function<std::unique_ptr<TZelvoFile>()>;
void SetDiskComputerItemMaker(TDiskShellItemMaker maker);
void SetDiskDesktopItemMaker(TDiskShellItemMaker maker);
