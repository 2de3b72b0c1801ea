/*
 * Lists real directories through the folder model and counts the live items. GetFolderClass claims
 * a folder only when its item is a TDiskTestItem; InternalOpen then reads the whole directory into
 * a snapshot, and IterateItem hands out one new item per call from it. An item reads its size,
 * date and flags from the disk when it is given a path, and afterwards answers from its fields.
 * The live counter and the hook run before opening are globals shared by all listings.
 */
#pragma once

// A small stand-in for the disk source (which comes later): items and a folder class that list a
// real temporary tree through QDir, registered with the folder registry for the life of a
// TTestFolderClasses object.
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/ttreefilernode.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <functional>

namespace hubtest {

// Both constructors raise it and the destructor lowers it, so a count back at its starting value
// shows that no item leaked. It is atomic because items can be made on a listing thread while a
// test reads it.
inline std::atomic<int> gItemsAlive{0};
// Called on the listing thread before a folder opens (tests hold a listing here).
inline std::function<void(const QString &path)> gBeforeOpen;

class TDiskTestItem : public TZelvoFile
{
    ZELVO_FILE_CLASS(TDiskTestItem)

public:
    TDiskTestItem() { ++gItemsAlive; }
    explicit TDiskTestItem(const QString &path)
    {
        ++gItemsAlive;
        Load(path);
    }
    ~TDiskTestItem() override { --gItemsAlive; }

    static bool PossibleSlowFiler() { return false; }

    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole path; "/tmp/a.txt" gives
    // "a.txt".
    QString GetName() const override { return fPath.mid(fPath.lastIndexOf(QLatin1Char('/')) + 1); }
    QString GetFileSystemPath() const override { return fPath; }
    qint64 GetSize() const override { return fSize; }
    QDateTime GetDate() const override { return fDate; }
    TZelvoFileAttributes GetAttributes() const override
    {
        TZelvoFileAttributes attributes;
        attributes.set(waFolder, fFolder);
        attributes.set(waLink, fLink);
        return attributes;
    }
    bool IsFileSystem() const override { return true; }
    void Assign(const TZelvoFile &source) override
    {
        TZelvoFile::Assign(source);
        if (auto *item = dynamic_cast<const TDiskTestItem *>(&source)) {
            fPath = item->fPath;
            fFolder = item->fFolder;
            fSize = item->fSize;
            fDate = item->fDate;
            fLink = item->fLink;
        }
    }
    void WriteToFiler(TTreeFilerNode &filer) const override
    {
        TZelvoFile::WriteToFiler(filer);
        // Only the path is stored. ReadFromFiler loads the rest from the disk again, so a restored
        // item shows the state at reading time.
        filer.WriteWideString(QStringLiteral("Path"), fPath);
    }
    bool ReadFromFiler(TTreeFilerNode &filer) override
    {
        TZelvoFile::ReadFromFiler(filer);
        Load(filer.ReadWideString(QStringLiteral("Path"), QString()));
        // A node without "Path" gives the empty default and so reports failure.
        return !fPath.isEmpty();
    }

private:
    void Load(const QString &path)
    {
        fPath = path;
        const QFileInfo info(path);
        fFolder = info.isDir();
        fSize = fFolder ? 0 : info.size();
        fDate = info.lastModified();
        // isDir follows links, so a link to a directory sets both fFolder and fLink.
        fLink = info.isSymLink();
    }

    QString fPath;
    bool fFolder = false;
    qint64 fSize = 0;
    QDateTime fDate;
    bool fLink = false;
};

// Lists a folder of the real disk; skips linked folders when the listing ignores links.
class TDiskTestFolder : public TZelvoFolder
{
    ZELVO_FOLDER_CLASS(TDiskTestFolder)

public:
    explicit TDiskTestFolder(std::unique_ptr<TZelvoFile> folderItem)
        : TZelvoFolder(std::move(folderItem))
    {}

    static const TZelvoFolderClass *GetFolderClass(const TZelvoFile *folder, bool)
    {
        // The cast gives null for a null folder, so IsFolder is not reached then.
        if (dynamic_cast<const TDiskTestItem *>(folder) && folder->IsFolder())
            return &ZelvoFolderClass<TDiskTestFolder>();
        return nullptr;
    }

    bool InternalOpen() override
    {
        const QString path = Folder()->GetFileSystemPath();
        // Runs before the directory is looked at, so a hook that waits or changes the tree does so
        // ahead of the snapshot.
        if (gBeforeOpen)
            gBeforeOpen(path);
        QDir dir(path);
        if (!dir.exists())
            return false;
        fEntries = dir.entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        fPosition = 0;
        return true;
    }
    bool IterateItem(TZelvoFile *&zelvoFile) override
    {
        zelvoFile = nullptr;
        while (fPosition < fEntries.size()) {
            const QFileInfo &info = fEntries.at(fPosition++);
            // Only links to folders are skipped; links to files stay listed. The position has
            // already moved on, so continue goes to the next entry.
            if (info.isSymLink() && info.isDir() && FolderStates().contains(fsIgnoreLinks))
                continue;
            zelvoFile = new TDiskTestItem(info.filePath());
            return true;
        }
        return false;
    }

protected:
    ~TDiskTestFolder() override = default;

private:
    QFileInfoList fEntries;
    qsizetype fPosition = 0;
};

// Registers the two classes for its lifetime.
class TTestFolderClasses
{
public:
    TTestFolderClasses()
    {
        GlobalFolders().Add(ZelvoFolderClass<TDiskTestFolder>());
        GlobalFolders().AddFile(ZelvoFileClass<TDiskTestItem>());
    }
    ~TTestFolderClasses()
    {
        GlobalFolders().Remove(ZelvoFolderClass<TDiskTestFolder>());
        GlobalFolders().RemoveFile(ZelvoFileClass<TDiskTestItem>());
    }
};

} // namespace hubtest
