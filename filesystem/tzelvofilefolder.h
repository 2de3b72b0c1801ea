#pragma once

#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>

namespace Platform {
class RawDirectory;
}

// The folder class of the local and network file system, the first one the folder registry asks.
// It takes disk items that are folders (a link to a folder is one) and lists them with readdir and
// fstatat, one TZelvoDiskFile per entry ("." and "..", and the folder write-test file
// "zelvo.chk.tmp" are never listed). An entry that cannot be looked at (a folder that may be read
// but not searched) is listed by name and type all the same, and the listing ends marked failed
// (ListingFailed) with the system's text, as does one whose folder read fails half-way. It carries
// out the item operations on the disk:
//   - delete: a file or a link is unlinked, a folder removed with everything below it, a link
//     inside never followed;
//   - delete with undo: into the freedesktop trash (platform/trash.h); between OperationPrepare
//     and OperationFinalize of otDelete the paths are collected and trashed together;
//   - rename: never replaces an existing entry; a name without a folder renames inside the item's
//     own folder;
//   - new folder: every missing level is made, and each level made is one undo step;
//   - attributes: read-only as the write bits, hidden as the folder's ".hidden" list (a name
//     beginning with "." is hidden anyway); system and archive cannot be changed;
//   - date: the last-write time, exactly.
// Every call on the disk uses the bytes of the paths, so names that are not UTF-8 work too.
// The shell folders of the places derive from it.
//
// A listing runs on the thread that opens it (the main thread, or the listing thread).
class TZelvoFileFolder : public TZelvoFolder
{
    ZELVO_FOLDER_CLASS(TZelvoFileFolder)

public:
    explicit TZelvoFileFolder(std::unique_ptr<TZelvoFile> folderItem);

    // This class for a TZelvoDiskFile (exactly that class) that is a folder; otherwise the base's
    // answer.
    static const TZelvoFolderClass *GetFolderClass(const TZelvoFile *item, bool byContent);

    // A folder item: its file-system path; a file: empty. Raises EZelvoFileException "error" for
    // any other kind of item.
    virtual QString GetTargetFolder();

    bool InternalOpen() override;
    bool InternalClose() override;
    bool IterateItem(TZelvoFile *&zelvoFile) override;
    TDirectoryTestResult TestWritable() override;

    TZelvoFolderOperationCapabilities OperationCapabilities(const TZelvoFile *item) override;
    bool OperationPrepare(TZelvoOperationType operationType, bool allowUndo) override;
    bool OperationFinalize(TZelvoOperationType operationType, bool allowUndo) override;
    bool OperationDelete(const TZelvoFile *item) override;
    bool OperationDeleteWithUndo(const TZelvoFile *item) override;
    // newName: a name or a relative path (taken in the item's folder) or an absolute path.
    bool OperationRename(const TZelvoFile *item, const QString &newName) override;
    // The same as OperationRename: the undo history records renames itself.
    bool OperationRenameWithUndo(const TZelvoFile *item, const QString &newName) override;
    // name may hold "/" ("a/b/c"): every missing level is made and recorded as one undo step
    // (AddUndoCreate, outermost first). An existing folder gives its item, text 40818 and false.
    bool OperationCreateFolder(const QString &name,
                               TZelvoFile *&item,
                               TZelvoProgress *progress) override;
    // Changes only what differs from the item's present attributes; a change of system or archive
    // (or read-only on a link) is refused (false) before anything changes.
    bool OperationSetAttributes(const TZelvoFile *item, TZelvoFileAttributes attributes) override;
    bool OperationSetDate(const TZelvoFile *item, const QDateTime &date) override;

    // The folder actually listed (after InternalOpen).
    QString BaseFolder() const { return fBaseFolder; }

protected:
    ~TZelvoFileFolder() override;

    // Subclasses that list other item classes set theirs here (constructor).
    void SetItemClass(TZelvoDiskFileClass itemClass) { fItemClass = itemClass; }
    // The bytes of GetTargetFolder's answer (a disk folder item's own bytes when it names it).
    QByteArray TargetFolderBytes();

private:
    bool failWith(int error);
    // The item's path bytes, its folder's bytes.
    static QByteArray itemPathBytes(const TZelvoFile *item);
    // Removes an entry for good: unlink, rmdir, and a whole tree when rmdir finds content.
    int deleteForGood(const QByteArray &path);

    std::unique_ptr<Platform::RawDirectory> fDirectory; // open from InternalOpen to InternalClose
    QString fBaseFolder;
    QByteArray fItemsRawFolder;       // given to the items; empty when fBaseFolder gives the bytes
    QSet<QByteArray> fHiddenNames;    // the ".hidden" list of the listed folder
    QList<QByteArray> fLeftoverNames; // names of the listing that may be a killed run's
    bool fFatFolder = false;          // the listed folder is on a FAT volume
    TZelvoDiskFileClass fItemClass = &TZelvoDiskFile::CreateAs;
    QList<QByteArray> fDeleteList; // paths collected for one trash call while otDelete is prepared
};
