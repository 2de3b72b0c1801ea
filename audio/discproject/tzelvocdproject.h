#pragma once

#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvostoragefile.h"
#include "operations/tzelvopersistentstorage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// One entry of a disc project: a path inside the project ("Music/a.mp3") and the file on the disk
// that goes there. Size, attributes and date are the source's when the project was read.
class TZelvoCDFile : public TZelvoStorageFile
{
    ZELVO_FILE_CLASS(TZelvoCDFile)

public:
    TZelvoCDFile() = default;

    QString GetFileSystemPath() const override { return fFileSystemPath; }
    bool IsFileSystem() const override { return !fFileSystemPath.isEmpty(); }
    // The entry's own answer and the source found by the bounded probe (a dead network mount
    // does not stall it).
    bool GetFileExists() const override;
    void Assign(const TZelvoFile &source) override;

    void SetFileSystemPath(const QString &path) { fFileSystemPath = path; }

private:
    QString fFileSystemPath;
};

// The list file of a project as an item: what a panel opens to show the project. The default
// list file answers the project path "CDProject:/".
class TZelvoCDProjectFile : public TZelvoDiskFile
{
    ZELVO_FILE_CLASS(TZelvoCDProjectFile)

public:
    TZelvoCDProjectFile() = default;
    TZelvoCDProjectFile(TDiskFindRecord &&record,
                        const QString &folder,
                        const QByteArray &rawFolder);

    static TZelvoDiskFile *
    CreateAs(TDiskFindRecord &&record, const QString &folder, const QByteArray &rawFolder);
    // The default list file's item for "CDProject:/"; the disk item of a ".zcd" file; null
    // otherwise.
    static TZelvoFile *CreateFromZelvoPath(const QString &zelvoPath, TPathExistsResult exists);

    qint64 GetSize() const override { return 0; }
    QString GetName() const override;
    TZelvoFileAttributes GetAttributes() const override { return {}; }
    bool HasParent() const override { return false; }
    std::unique_ptr<TZelvoFile> GetParent() const override { return nullptr; }
    QString GetZelvoPath() const override;
};

// A disc project: a virtual folder tree of files to go onto one disc, kept in a list file
// (UTF-16LE with a byte-order mark, CR LF after each line): "TotalDiskSize=<bytes>", then one
// "path in the project|source file" line per file. Folders exist only through the paths of their
// files. The default project is "CDProject:/" with the list file "Untitled.zcd" in the settings
// folder; any other ".zcd" file is a project addressed by its own path.
//
// Paths inside a project compare exactly, as in every persistent storage here.
class TZelvoCDProject : public TZelvoPersistentStorage
{
    ZELVO_STORAGE_CLASS(TZelvoCDProject)

public:
    static constexpr qint64 DefaultDiskSize = 4707319808LL;
    static const QString DefaultRoot; // "CDProject:/"

    TZelvoCDProject(const QString &path, bool locked);

    // The list file: the storage path, or the default list file for the default project.
    QString FileSystemPath() const;
    qint64 TotalDiskSize() const { return fTotalDiskSize.load(); }
    void SetTotalDiskSize(qint64 value) { fTotalDiskSize.store(value); }
    // The sum of the entries' sizes (folders left out).
    qint64 TotalSize();
    // The entry whose path inside the project equals item's; -1 when none.
    qsizetype Locate(const TZelvoFile *item);
    // Every file entry in project order, and the same as lines (path inside, source).
    std::vector<std::pair<QString, QString>> CurrentLines();
    std::vector<std::shared_ptr<const TZelvoCDFile>> Entries();
    // Whether the list file is being read or the entries changed right now.
    bool IsLocked() const { return fLocked.load(); }
    // Runs on the reading thread once a reading has begun (tests hold it there); empty: none.
    static void SetReadingHook(std::function<void()> hook);

    // Writes the project to fileName, replacing it whole (a crash leaves the old or the new
    // file); false with the reason in error. A file other than the default list file becomes the
    // project's path (the registry renames it, views follow).
    bool SaveToFile(const QString &fileName, QString *error = nullptr);
    // Replaces the entries with lines (path inside the project, source) and saves; used by the
    // operations, which keep the project's own order.
    bool WriteEntries(const std::vector<std::pair<QString, QString>> &lines, QString *error);
    // Empties the project for a new disc size and saves it.
    bool Reset(qint64 totalDiskSize, QString *error = nullptr);

    bool ListArchive() override;
    std::unique_ptr<TZelvoStorageOperation>
    CreateStorageOperation(TZelvoProgress *progress) override;
    TColor GetColor() const override;
    QString GetGroup() const override;
    bool GetFreeSpace(qint64 &totalFree, qint64 &totalSize) override;
    bool IsFileSystem() const override { return true; }
    bool IsLinkStorage() const override { return true; }

    static bool IsStorageFile(const QString &path, TPathExistsResult exists, bool byContent);
    static QString ExtractStorageRoot(const QString &path);
    static QString GetStorageName();
    static TZelvoStorageOperationCapabilities OperationCapabilities();
    static bool UpgradeStoragePath(QString &storagePath);
    static const TZelvoFileClass *StoragePathClass();

    // The list file's text as lines: UTF-16 either way round or UTF-8 with a mark; without one
    // UTF-8 when it is valid, else Windows-1252.
    static QStringList DecodeListFile(const QByteArray &bytes);
    // The list file's bytes for a disc size and lines (path inside the project, source).
    static QByteArray EncodeListFile(qint64 totalDiskSize,
                                     const std::vector<std::pair<QString, QString>> &lines);

protected:
    QString ListFilePath() const override { return FileSystemPath(); }

private:
    friend class TZelvoCDProjectOperation;

    std::atomic<bool> fChanging{false}; // an operation changes the entries
    std::atomic<qint64> fTotalDiskSize{DefaultDiskSize};
    std::atomic<bool> fLocked{false};
};

// An entry for a path inside the project at storagePath, its source looked at on the disk.
std::unique_ptr<TZelvoCDFile>
MakeCDFile(const QString &storagePath, const QString &path, const QString &source);
// The settings folder's "Untitled.zcd".
QString DefaultProjectFileName();
// The list file item of a project path; empty or "CDProject:/" gives the default list file.
std::unique_ptr<TZelvoFile> ProjectFileItem(const QString &path);
// The disc project storage among the others, and its list file's item class.
void RegisterDiscProjectStorage();
void UnregisterDiscProjectStorage();
