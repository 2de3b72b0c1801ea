#pragma once

#include "filesystem/tzelvofile.h"

#include <QDateTime>
#include <QString>

#include <memory>

class TTreeFilerNode;
class TZelvoShellNameSpace;

// An item of the desktop's namespace that the disk items do not carry: the desktop, Computer,
// Network, Trash and the entries of the trash (see tzelvoshellnamespace.h), and a disk entry
// restored from settings as a shell item. It answers from its shell object (the item's own
// namespace, owned by it); an item without one, or whose object is no longer valid, does not
// exist and answers empty values. Entries that are plain files and folders are made as disk items
// wherever possible (zelvoshellfiles.h), so that copying, renaming and deleting them take the
// disk road.
//
// A trash entry is named by its original name, dated by its deletion and tells its original path
// (OriginalPath, and as its information text).
//
// Settings: after the class name, "Path" (a disk entry other than the desktop), "SHFolderType"
// (1 desktop, 3 Computer, 4 Network), or "Size" with the child "PIDL" holding the bytes of the
// namespace path (Trash, trash entries; "Size" 0 for an item that does not exist).
//
// Not locked: one thread at a time; icons are fetched on the main thread.
class TZelvoShellItem : public TZelvoFile
{
    ZELVO_FILE_CLASS(TZelvoShellItem)

public:
    TZelvoShellItem();
    // Takes the shell object.
    explicit TZelvoShellItem(std::unique_ptr<TZelvoShellNameSpace> nameSpace);
    ~TZelvoShellItem() override;

    // The item of a namespace path; an item that does not exist for a path that names nothing.
    static std::unique_ptr<TZelvoShellItem> CreateAs(const QString &absolutePIDL);
    // Null unless the path names something that exists in the namespace ("Shell:/Trash", or a
    // disk path; the disk class, asked first, makes disk items for disk paths).
    static TZelvoFile *CreateFromZelvoPath(const QString &zelvoPath, TPathExistsResult exists);

    qint64 GetSize() const override;
    QString GetName() const override;
    QString GetFileName() const override;
    QDateTime GetDate() const override;
    TZelvoFileType GetFileType() const override;
    QString GetFileSystemPath() const override;
    TZelvoFileAttributes GetAttributes() const override;
    QString GetSortName() const override;
    QString GetZelvoPath() const override;
    bool GetFileExists() const override;
    // A trash entry: its original path.
    QString GetInformationText() const override;
    QString GetNiceFolderName() const override;
    void WriteToFiler(TTreeFilerNode &filer) const override;
    bool ReadFromFiler(TTreeFilerNode &filer) override;
    bool CanFiler() const override { return true; }
    bool HasParent() const override;
    std::unique_ptr<TZelvoFile> GetParent() const override;
    bool IsBrowsable(bool quick) const override;
    bool IsFileSystem() const override;
    bool IsSlowFolder() const override;
    bool HasSubFolders() const override;
    // Renames a disk entry inside its folder (never over another entry); on success the change
    // hub gets the item as added.
    bool SetName(const QString &newName) override;
    bool CanSetName() const override;
    bool EqualItemAbsolute(const TZelvoFile *item, bool classStrict) const override;
    // In this namespace: the desktop holds the places and the entries of its folder, Computer
    // the volumes of the drive list, Network the network volumes, Trash its entries; below them
    // lies everything on the disk.
    bool IsChild(const TZelvoFile *childItem, bool directChild) const override;
    bool Update() override;

    TZelvoShellNameSpace *ShellNameSpace() const;
    bool IsTrashEntry() const;
    // A trash entry's original path and deletion date; empty otherwise.
    QString OriginalPath() const;
    QDateTime DeletionDate() const;

private:
    bool exists() const;
};
