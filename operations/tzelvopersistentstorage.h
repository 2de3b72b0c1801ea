#pragma once

#include "filesystem/tzelvostorage.h"
#include "filesystem/tzelvostorageoperation.h"
#include "operations/tzelvoentrypathindex.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QDateTime;
class TZelvoFileClass;
class TZelvoStorageFile;

// What tells that a storage file changed since it was listed: a quick rewrite keeps the second of
// its time but not its size or inode, so all of them are compared.
struct TZelvoFileStamp
{
    bool Exists = false;
    qint64 ModifiedNs = 0;
    qint64 Size = 0;
    quint64 Inode = 0;
    quint64 Device = 0;

    static TZelvoFileStamp Of(const QString &path);
    bool operator==(const TZelvoFileStamp &) const = default;
};

// One complete listing of a storage file: every entry with its path inside the file ("docs/a.txt",
// "/" between the parts, no leading or trailing "/"), the folders implied by those paths, an
// exact-path index, and each folder's entries as a chain through the listing, so that lookups and
// folder listings never scan and a folder costs no allocation of its own. Built by one thread,
// then shared read-only.
//
// A listing of 100,000 entries must not cost 100,000 objects: an entry is a record in one vector,
// its name a piece of one shared buffer and its path the names up its folder chain. Items are
// made when they are handed out. Only an entry that came as an item the records cannot describe
// (a subclass, special attributes, a type, a date that is not UTC, another storage path) keeps
// that item.
struct TZelvoArchiveListing
{
    static constexpr qint64 kNoDate = std::numeric_limits<qint64>::min();
    static constexpr qint32 kUnlinked = -2; // the Parent of an entry not in a chain yet

    struct TEntry
    {
        qint64 Size = 0;
        qint64 Date = kNoDate; // milliseconds since 1970 UTC
        quint32 NameStart = 0; // in Names: the last part of the path
        quint32 NameLength = 0;
        qint32 Parent = -1; // the folder's entry; -1 at the top, kUnlinked while being added
        // The chain of the entries inside it, and the entry after it in its own folder.
        qint32 FirstChild = -1;
        qint32 LastChild = -1;
        qint32 Next = -1;
        qint32 Item = -1; // in Files, for an entry that keeps its own item
        quint32 Attributes = 0;
    };

    std::vector<TEntry> Entries; // in the order added
    QString Names;
    // The items kept whole, in the order added; shared by the copies of a listing.
    std::vector<std::shared_ptr<TZelvoStorageFile>> Files;
    qint32 TopFirst = -1; // the top folder's chain
    qint32 TopLast = -1;
    TZelvoEntryPathIndex Index; // the first entry of each path
    QString StoragePath;        // of the items made from records
    qint64 TotalFileSize = 0;   // of the entries that are not folders
    TZelvoFileStamp Stamp;      // of the file when it was listed
    // Entries left out because their names climb above the top ("../x"), as stored: an
    // extraction of the whole file names them as not written.
    QStringList Refused;

    qsizetype Count() const { return qsizetype(Entries.size()); }
    QStringView NameOf(qsizetype position) const;
    QString PathOf(qsizetype position) const;
    bool IsFolder(qsizetype position) const;
    // A new item of the entry at position.
    std::unique_ptr<TZelvoStorageFile> ItemAt(qsizetype position) const;
    // The first entry with exactly this path; -1 when there is none.
    qsizetype Find(QStringView path) const;
    // The first entry of the folder at path ("" the top) in the order added; -1 when it has none.
    qsizetype FirstChildOf(QStringView path) const;
    // Indexes path for position unless it is indexed; answers the position it had then, else -1.
    qsizetype Claim(QStringView path, qsizetype position);
    // Whether the entry at position has exactly this path, compared up its folder chain.
    bool HasPath(qsizetype position, QStringView path) const;
};

// A storage whose whole content lives in one file (an archive, a disc project): a subclass lists
// the file in one pass (ListArchive, adding each entry with AddListItem or AddListEntry), and every
// folder of it is then shown by picking its entries from that listing. Folders that have no entry
// of their own but appear in the paths of others are added as implied folder entries. The listing
// is kept while the file's time (with nanoseconds), size and inode stay the same.
//
// Paths inside the file compare exactly: "docs" and "DOCS" are two folders.
//
// Threads: a listing is built under fBuildLock by whichever thread needs it first (the folder's
// listing thread, or an operation's thread looking an entry up) and swapped in whole under
// fSnapshotLock; readers take the current listing (a shared pointer) and never see one half
// built. The enumeration state belongs to the thread holding the storage's listing lock.
class TZelvoPersistentStorage : public TZelvoStorage
{
    ZELVO_STORAGE_CLASS(TZelvoPersistentStorage)

public:
    TZelvoPersistentStorage(const QString &path, bool locked);
    ~TZelvoPersistentStorage() override;

    // Lists the file when it changed; then hands out the entries of folderItem's folder (the
    // top for the storage's own item). False when the file cannot be listed (the listing lock
    // stays taken for the caller's InternalClose).
    bool InternalOpen(const TZelvoFile *folderItem) override;
    bool InternalClose() override;
    bool IterateItem(TZelvoFile *&zelvoFile) override;
    // The sum of the sizes of the files; -1 when the file cannot be listed.
    qint64 GetTotalFileSize() const override;
    std::unique_ptr<TZelvoStorageOperation>
    CreateStorageOperation(TZelvoProgress *progress) override;
    // A copy of the entry at filePath; null when there is none.
    std::unique_ptr<TZelvoFile> FindFile(const QString &filePath) override;
    bool FindFileExists(const QString &filePath) override;

    // Texts 40253 (get) and 40101 (put), else the storage's texts.
    static QString GetActionName(TZelvoStorageOperationCapability operation);
    // The item class of the entries.
    static const TZelvoFileClass &GetFileClass();

    // Reads the file into the listing being built. Subclasses call this first (it starts the
    // listing, empty), then add every entry with AddListItem between BuildDirectoryList and
    // FreeDirectoryList; false when the file could not be read. Called only through ensureListed.
    virtual bool ListArchive();

    // The entry at virtualPath (exact) in the current listing, listing first when needed; never
    // changed once handed out.
    std::shared_ptr<const TZelvoStorageFile> FindFileByPath(const QString &virtualPath);
    // Takes item. Inside ListArchive it goes into the listing being built; otherwise (a folder
    // made in the listing only) into a new copy of the current listing that replaces it. A folder
    // whose path is listed already updates that entry; the folders above it that are missing are
    // added as implied folders.
    void AddListItem(std::unique_ptr<TZelvoStorageFile> item);
    // Inside ListArchive: an entry of the storage's own item class with no special attributes
    // or type, as AddListItem(TZelvoStorageFile::CreateAs(...)) would add it without making the
    // item. Its date is handed out in UTC.
    void AddListEntry(const QString &path,
                      qint64 size,
                      TZelvoFileAttributes attributes,
                      const QDateTime &date);
    // Inside ListArchive: an entry left out of the listing because its name climbs above the top.
    void AddRefusedEntry(const QString &name);
    // Bracket the additions of one ListArchive; the exact-path index lives with the listing, so
    // they only mark where the entries of the file begin and end (and make room for as many
    // entries as the file says it holds).
    void BuildDirectoryList(qsizetype expectedEntries = 0);
    void FreeDirectoryList();

    // The current listing after making sure it matches the file; empty (never null) when the
    // file cannot be listed, and listed false then.
    std::shared_ptr<const TZelvoArchiveListing> CurrentListing(bool *listed = nullptr);
    // The next use lists the file again (after an operation changed it).
    void MarkUnlisted();
    bool Listed() const;

    // The folder being listed ("/" for the top, else "docs/"); listing thread.
    QString ArchiveFolder() const { return fArchiveFolder; }

protected:
    // The file whose stamp decides whether the listing is current: the storage's path here; a
    // storage reached through a name of its own (a default project) answers its real file.
    virtual QString ListFilePath() const { return Path(); }
    // Lists when the file changed or no listing is held; false when listing failed.
    bool ensureListed();
    // Set once the thread that lists (a folder's listing thread) is told to stop: the user left
    // the folder. Null on threads that cannot be told (the main thread). A ListArchive polls it
    // and gives up, so no unwanted listing keeps the storage's listing lock.
    static const std::atomic<bool> *ListingStopFlag();

private:
    // What addTo adds: the data of a record, and the item when the entry keeps one.
    struct TNewEntry
    {
        QString Path;
        qint64 Size = 0;
        TZelvoFileAttributes Attributes;
        qint64 Date = TZelvoArchiveListing::kNoDate;
        std::unique_ptr<TZelvoStorageFile> Item;
    };

    bool relist(const TZelvoFileStamp &stamp);
    void startListing(const TZelvoFileStamp &stamp);
    // lastFolder is the folder that took the last entry: archives list a folder's entries
    // together, so most entries find their folder there without a lookup.
    static void
    addTo(TZelvoArchiveListing &listing, TNewEntry entry, bool shared, qsizetype &lastFolder);

    // Listing thread (under the storage's listing lock).
    QString fArchiveFolder;
    qsizetype fEnumIdx = -1; // the next entry handed out
    std::shared_ptr<const TZelvoArchiveListing> fEnumListing;

    std::mutex fBuildLock;                              // one listing or change at a time
    std::unique_ptr<TZelvoArchiveListing> fBuilding;    // guarded by fBuildLock
    qsizetype fLastFolder = -1;                         // guarded by fBuildLock
    std::atomic<std::thread::id> fBuilder{};            // the thread inside ListArchive
    mutable std::mutex fSnapshotLock;                   // guards the two below
    std::shared_ptr<const TZelvoArchiveListing> fFiles; // never null
    bool fListed = false;
};

// The operations of a persistent storage: a folder made in the listing only (it reaches the file
// once something is put into it), and the destination checks its subclasses ask before writing.
class TZelvoPersistentStorageOperation : public TZelvoStorageOperation
{
public:
    TZelvoPersistentStorageOperation(TZelvoPersistentStorage *storage, TZelvoProgress *progress);

    TZelvoPersistentStorage *PersistentStorage() const;

    // orError without an item for a name that is empty, ".", "..", or holds "/" or NUL; orError
    // with a copy of the entry when the path is taken.
    TZelvoOperationResult OperationCreateFolder(TZelvoFolder *sourceFolder,
                                                const QString &newFolderName,
                                                TZelvoFile *&item) override;

    TConfirmationAction PreCheckDestination(TZelvoFolder *sourceFolder,
                                            TZelvoFolder *destinationFolder,
                                            TZelvoFile *sourceItem,
                                            TZelvoFile *destinationItem,
                                            TZelvoOperationType operationType,
                                            bool onlyNewer,
                                            bool nonStop,
                                            TZelvoNonStopError nonStopError,
                                            TZelvoNonStopConflict nonStopConflict,
                                            TZelvoOperationResult &operationResult);
    bool CheckDestination(TZelvoFolder *sourceFolder,
                          TZelvoFolder *destinationFolder,
                          TZelvoFile *sourceItem,
                          TZelvoFile *destinationItem,
                          TZelvoOperationResult &operationResult,
                          bool &mustRename);
    bool CheckSupport(TZelvoFolder *sourceFolder,
                      TZelvoFolder *destinationFolder,
                      TZelvoFile *item,
                      qint64 expectedExtraSize,
                      TZelvoOperationResult &operationResult);

    // The virtual path of a folder's item inside the storage; empty for the storage's own item.
    static QString InsidePath(const TZelvoFile *folderItem);
};

// The path of an entry as listings keep it: "/" between parts, a leading "/" dropped, empty and
// "." parts gone. False for a path with a ".." part or nothing left.
bool NormalisedEntryPath(const QString &packedName, QString &path);
