#include "operations/tzelvopersistentstorage.h"

#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvostoragefile.h"
#include "foundation/languages.h"
#include "foundation/tmirelthread.h"
#include "operations/toperationgeneric.h"

#include <QDateTime>
#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <exception>

namespace persistentstorage {

// The length of the folder part of an entry path ("docs/img" of "docs/img/a.png"); 0 at the top.
qsizetype parentLength(QStringView path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? 0 : slash;
}

std::unique_ptr<TZelvoStorageFile> impliedFolder(const QString &storagePath, const QString &path)
{
    return TZelvoStorageFile::CreateAs(
        storagePath, path, 0, {waFolder}, QDateTime::currentDateTimeUtc(), QString(), ftNone);
}

} // namespace persistentstorage

bool NormalisedEntryPath(const QString &packedName, QString &path)
{
    // Most names are normal already ("docs/a.txt"): taken as they are, without splitting.
    bool plain = !packedName.isEmpty() && !packedName.startsWith(u'/') && !packedName.endsWith(u'/')
                 && !packedName.contains(QLatin1String("//"));
    for (qsizetype start = 0; plain && start <= packedName.size();) {
        qsizetype end = packedName.indexOf(u'/', start);
        if (end < 0)
            end = packedName.size();
        const QStringView part = QStringView(packedName).mid(start, end - start);
        plain = part != u"." && part != u"..";
        start = end + 1;
    }
    if (plain) {
        path = packedName;
        return true;
    }
    path.clear();
    const QStringList parts = packedName.split(u'/', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part == u"..")
            return false;
        if (part == u".")
            continue;
        if (!path.isEmpty())
            path += u'/';
        path += part;
    }
    return !path.isEmpty();
}

TZelvoFileStamp TZelvoFileStamp::Of(const QString &path)
{
    TZelvoFileStamp stamp;
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return stamp;
    stamp.Exists = true;
    stamp.ModifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.Size = info.st_size;
    stamp.Inode = info.st_ino;
    stamp.Device = info.st_dev;
    return stamp;
}

TZelvoPersistentStorage::TZelvoPersistentStorage(const QString &path, bool locked)
    : TZelvoStorage(path, locked)
    , fFiles(std::make_shared<TZelvoArchiveListing>())
{}

TZelvoPersistentStorage::~TZelvoPersistentStorage() = default;

bool TZelvoPersistentStorage::Listed() const
{
    std::lock_guard lock(fSnapshotLock);
    return fListed;
}

void TZelvoPersistentStorage::MarkUnlisted()
{
    std::lock_guard lock(fSnapshotLock);
    fListed = false;
}

std::shared_ptr<const TZelvoArchiveListing> TZelvoPersistentStorage::CurrentListing(bool *listed)
{
    const bool ok = ensureListed();
    if (listed)
        *listed = ok;
    std::lock_guard lock(fSnapshotLock);
    return fFiles;
}

bool TZelvoPersistentStorage::ensureListed()
{
    const TZelvoFileStamp stamp = TZelvoFileStamp::Of(ListFilePath());
    const auto current = [&] {
        std::lock_guard lock(fSnapshotLock);
        return fListed && fFiles->Stamp == stamp;
    };
    if (current())
        return true;
    std::lock_guard build(fBuildLock);
    // Another thread may have listed the same file while this one waited.
    if (current())
        return true;
    return relist(stamp);
}

bool TZelvoPersistentStorage::relist(const TZelvoFileStamp &stamp)
{
    fBuilding = std::make_unique<TZelvoArchiveListing>();
    fBuilding->Stamp = stamp;
    fLastFolder = {};
    fBuilder.store(std::this_thread::get_id());
    bool listed = false;
    try {
        listed = ListArchive();
    } catch (const std::exception &e) {
        SetErrorMessage(QString::fromUtf8(e.what()));
    }
    fBuilder.store(std::thread::id());
    std::shared_ptr<const TZelvoArchiveListing> built
        = listed && fBuilding ? std::move(fBuilding) : std::make_shared<TZelvoArchiveListing>();
    fBuilding.reset();
    std::lock_guard lock(fSnapshotLock);
    fFiles = std::move(built);
    fListed = listed;
    return listed;
}

const std::atomic<bool> *TZelvoPersistentStorage::ListingStopFlag()
{
    // A folder that is left or released terminates its listing thread.
    const TMirelThread *thread = TMirelThread::CurrentThread();
    return thread ? thread->TerminatedFlag() : nullptr;
}

bool TZelvoPersistentStorage::ListArchive()
{
    const TZelvoFileStamp stamp
        = fBuilding ? fBuilding->Stamp : TZelvoFileStamp::Of(ListFilePath());
    fBuilding = std::make_unique<TZelvoArchiveListing>();
    fBuilding->Stamp = stamp;
    fLastFolder = {};
    return true;
}

void TZelvoPersistentStorage::BuildDirectoryList(qsizetype expectedEntries)
{
    if (!fBuilding)
        return;
    const qsizetype more = std::max<qsizetype>(expectedEntries, 64);
    fBuilding->Files.reserve(fBuilding->Files.size() + size_t(more));
    fBuilding->Links.reserve(fBuilding->Links.size() + size_t(more));
    fBuilding->Index.reserve(fBuilding->Index.size() + more);
}

void TZelvoPersistentStorage::FreeDirectoryList()
{
    fLastFolder = {};
}

qsizetype TZelvoArchiveListing::Find(QStringView path) const
{
    return Index.find(path, [this](qsizetype at) { return QStringView(Links[size_t(at)].Path); });
}

qsizetype TZelvoArchiveListing::FirstChildOf(QStringView path) const
{
    if (path.isEmpty())
        return Top.FirstChild;
    const qsizetype folder = Find(path);
    return folder < 0 ? -1 : Links[size_t(folder)].FirstChild;
}

qsizetype TZelvoArchiveListing::Claim(QStringView path, qsizetype position)
{
    // Only a path already indexed is compared, and those all have their links.
    return Index.claim(
        path, position, [this](qsizetype at) { return QStringView(Links[size_t(at)].Path); });
}

void TZelvoPersistentStorage::addTo(TZelvoArchiveListing &listing,
                                    std::unique_ptr<TZelvoStorageFile> item,
                                    bool shared,
                                    const QString &storagePath,
                                    TLastFolder &lastFolder)
{
    const auto append = [&listing](std::unique_ptr<TZelvoStorageFile> entry, QString path) {
        if (!entry->IsFolder())
            listing.TotalFileSize += entry->GetSize();
        listing.Files.push_back(std::shared_ptr<TZelvoStorageFile>(std::move(entry)));
        listing.Links.push_back({std::move(path)});
        return qsizetype(listing.Files.size() - 1);
    };
    const auto link = [&listing](qsizetype position, qsizetype folder) {
        TZelvoArchiveListing::TLinks &chain
            = folder < 0 ? listing.Top : listing.Links[size_t(folder)];
        if (chain.LastChild < 0)
            chain.FirstChild = position;
        else
            listing.Links[size_t(chain.LastChild)].Next = position;
        chain.LastChild = position;
    };

    const QString path = item->GetVirtualPath();
    const qsizetype listed = listing.Claim(path, qsizetype(listing.Files.size()));
    if (listed >= 0 && item->IsFolder()) {
        // A second entry of one path still lists (lookups find the first), but a folder listed
        // after the files below it takes the place of its implied entry.
        std::shared_ptr<TZelvoStorageFile> &entry = listing.Files[size_t(listed)];
        if (shared) {
            // Older listings still hand the entry out: a changed copy replaces it here.
            entry = std::shared_ptr<TZelvoStorageFile>(
                static_cast<TZelvoStorageFile *>(entry->Clone().release()));
        }
        const qint64 before = entry->IsFolder() ? 0 : entry->GetSize();
        entry->Assign(*item);
        listing.TotalFileSize += (entry->IsFolder() ? 0 : entry->GetSize()) - before;
        return;
    }
    qsizetype child = append(std::move(item), path);
    QStringView folder = QStringView(path).left(persistentstorage::parentLength(path));
    if (!folder.isEmpty() && lastFolder.Position >= 0 && folder == QStringView(lastFolder.Path)) {
        link(child, lastFolder.Position);
        return;
    }
    // The folders above, up to the first one known: everything above that one is known too.
    for (bool parent = true; !folder.isEmpty(); parent = false) {
        qsizetype position = listing.Claim(folder, qsizetype(listing.Files.size()));
        const bool known = position >= 0;
        if (!known) {
            const QString folderPath = folder.toString();
            position
                = append(persistentstorage::impliedFolder(storagePath, folderPath), folderPath);
        }
        if (parent)
            lastFolder = {listing.Links[size_t(position)].Path, position};
        link(child, position);
        if (known)
            return;
        child = position;
        folder = folder.left(persistentstorage::parentLength(folder));
    }
    link(child, -1);
}

void TZelvoPersistentStorage::AddRefusedEntry(const QString &name)
{
    if (fBuilder.load() == std::this_thread::get_id() && fBuilding)
        fBuilding->Refused.append(name);
}

void TZelvoPersistentStorage::AddListItem(std::unique_ptr<TZelvoStorageFile> item)
{
    if (!item)
        return;
    if (fBuilder.load() == std::this_thread::get_id() && fBuilding) {
        addTo(*fBuilding, std::move(item), false, Path(), fLastFolder);
        return;
    }
    // A change outside a listing: the current listing is copied (its entries are shared), changed
    // and swapped in, so that readers keep the one they hold.
    ensureListed();
    std::lock_guard build(fBuildLock);
    std::shared_ptr<const TZelvoArchiveListing> current;
    bool listed = false;
    {
        std::lock_guard lock(fSnapshotLock);
        current = fFiles;
        listed = fListed;
    }
    auto changed = std::make_shared<TZelvoArchiveListing>(*current);
    TLastFolder none;
    addTo(*changed, std::move(item), true, Path(), none);
    std::lock_guard lock(fSnapshotLock);
    fFiles = std::move(changed);
    fListed = listed;
}

std::shared_ptr<const TZelvoStorageFile>
TZelvoPersistentStorage::FindFileByPath(const QString &virtualPath)
{
    const std::shared_ptr<const TZelvoArchiveListing> listing = CurrentListing();
    const qsizetype found = listing->Find(virtualPath);
    if (found < 0)
        return nullptr;
    // The entry lives as long as any listing that holds it.
    return std::shared_ptr<const TZelvoStorageFile>(listing, listing->Files[size_t(found)].get());
}

std::unique_ptr<TZelvoFile> TZelvoPersistentStorage::FindFile(const QString &filePath)
{
    const std::shared_ptr<const TZelvoStorageFile> entry = FindFileByPath(filePath);
    return entry ? entry->Clone() : nullptr;
}

bool TZelvoPersistentStorage::FindFileExists(const QString &filePath)
{
    return FindFileByPath(filePath) != nullptr;
}

bool TZelvoPersistentStorage::InternalOpen(const TZelvoFile *folderItem)
{
    if (!TZelvoStorage::InternalOpen(folderItem))
        return false;
    fEnumListing.reset();
    fEnumIdx = -1;
    bool listed = false;
    std::shared_ptr<const TZelvoArchiveListing> listing = CurrentListing(&listed);
    if (!listed)
        return false;
    const QString inside = TZelvoPersistentStorageOperation::InsidePath(folderItem);
    fArchiveFolder = inside.isEmpty() ? QStringLiteral("/") : inside + u'/';
    fEnumIdx = listing->FirstChildOf(inside);
    fEnumListing = std::move(listing);
    return true;
}

bool TZelvoPersistentStorage::InternalClose()
{
    fArchiveFolder.clear();
    fEnumIdx = -1;
    fEnumListing.reset();
    return TZelvoStorage::InternalClose();
}

bool TZelvoPersistentStorage::IterateItem(TZelvoFile *&zelvoFile)
{
    zelvoFile = nullptr;
    if (!fEnumListing || fEnumIdx < 0)
        return false;
    const qsizetype position = fEnumIdx;
    fEnumIdx = fEnumListing->Links[size_t(position)].Next;
    zelvoFile = fEnumListing->Files[size_t(position)]->Clone().release();
    return true;
}

qint64 TZelvoPersistentStorage::GetTotalFileSize() const
{
    bool listed = false;
    const std::shared_ptr<const TZelvoArchiveListing> listing
        = const_cast<TZelvoPersistentStorage *>(this)->CurrentListing(&listed);
    return listed ? listing->TotalFileSize : TZelvoStorage::GetTotalFileSize();
}

std::unique_ptr<TZelvoStorageOperation>
TZelvoPersistentStorage::CreateStorageOperation(TZelvoProgress *progress)
{
    Touch();
    return std::make_unique<TZelvoPersistentStorageOperation>(this, progress);
}

QString TZelvoPersistentStorage::GetActionName(TZelvoStorageOperationCapability operation)
{
    if (operation == socCanGet)
        return GetLangText(40253);
    if (operation == socCanPut)
        return GetLangText(40101);
    return TZelvoStorage::GetActionName(operation);
}

const TZelvoFileClass &TZelvoPersistentStorage::GetFileClass()
{
    return ZelvoFileClass<TZelvoStorageFile>();
}

// --- TZelvoPersistentStorageOperation ---

TZelvoPersistentStorageOperation::TZelvoPersistentStorageOperation(TZelvoPersistentStorage *storage,
                                                                   TZelvoProgress *progress)
    : TZelvoStorageOperation(storage, progress)
{}

TZelvoPersistentStorage *TZelvoPersistentStorageOperation::PersistentStorage() const
{
    return static_cast<TZelvoPersistentStorage *>(Storage());
}

QString TZelvoPersistentStorageOperation::InsidePath(const TZelvoFile *folderItem)
{
    const auto *inside = dynamic_cast<const TZelvoStorageFile *>(folderItem);
    return inside ? inside->GetVirtualPath() : QString();
}

TZelvoOperationResult TZelvoPersistentStorageOperation::OperationCreateFolder(
    TZelvoFolder *sourceFolder, const QString &newFolderName, TZelvoFile *&item)
{
    item = nullptr;
    if (newFolderName.isEmpty() || newFolderName == u"." || newFolderName == u".."
        || newFolderName.contains(u'/') || newFolderName.contains(QChar(0)))
        return orError;
    const QString folder = InsidePath(sourceFolder ? sourceFolder->Folder() : nullptr);
    const QString path = folder.isEmpty() ? newFolderName : folder + u'/' + newFolderName;
    TZelvoPersistentStorage *storage = PersistentStorage();
    if (std::unique_ptr<TZelvoFile> existing = storage->FindFile(path)) {
        item = existing.release();
        return orError;
    }
    auto entry = TZelvoStorageFile::CreateAs(
        *storage, path, 0, {waFolder}, QDateTime::currentDateTimeUtc(), QString(), ftNone);
    std::unique_ptr<TZelvoFile> copy = entry->Clone();
    storage->AddListItem(std::move(entry));
    item = copy.release();
    return orSuccess;
}

TConfirmationAction
TZelvoPersistentStorageOperation::PreCheckDestination(TZelvoFolder *sourceFolder,
                                                      TZelvoFolder *destinationFolder,
                                                      TZelvoFile *sourceItem,
                                                      TZelvoFile *destinationItem,
                                                      TZelvoOperationType operationType,
                                                      bool onlyNewer,
                                                      bool nonStop,
                                                      TZelvoNonStopError nonStopError,
                                                      TZelvoNonStopConflict nonStopConflict,
                                                      TZelvoOperationResult &operationResult)
{
    return TOperationGeneric::PreCheckDestination(Progress(),
                                                  sourceFolder,
                                                  destinationFolder,
                                                  sourceItem,
                                                  destinationItem,
                                                  operationType,
                                                  onlyNewer,
                                                  nonStop,
                                                  nonStopError,
                                                  nonStopConflict,
                                                  operationResult);
}

bool TZelvoPersistentStorageOperation::CheckDestination(TZelvoFolder *sourceFolder,
                                                        TZelvoFolder *destinationFolder,
                                                        TZelvoFile *sourceItem,
                                                        TZelvoFile *destinationItem,
                                                        TZelvoOperationResult &operationResult,
                                                        bool &mustRename)
{
    return TOperationGeneric::CheckDestination(Progress(),
                                               sourceFolder,
                                               destinationFolder,
                                               sourceItem,
                                               destinationItem,
                                               otCopy,
                                               NewerOnly(),
                                               AllowUndo(),
                                               NonStop(),
                                               NonStopError(),
                                               NonStopConflict(),
                                               operationResult,
                                               mustRename);
}

bool TZelvoPersistentStorageOperation::CheckSupport(TZelvoFolder *sourceFolder,
                                                    TZelvoFolder *destinationFolder,
                                                    TZelvoFile *item,
                                                    qint64 expectedExtraSize,
                                                    TZelvoOperationResult &operationResult)
{
    return TOperationGeneric::CheckSupport(Progress(),
                                           sourceFolder,
                                           destinationFolder,
                                           item,
                                           expectedExtraSize,
                                           false,
                                           nseSkipOnError,
                                           operationResult,
                                           -1);
}
