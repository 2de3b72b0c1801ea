/*
 * Keeps the content of a storage file as one in-memory listing and answers lookups, folder
 * enumeration and item creation from it. A request compares the file's stamp with that of the
 * listing held, and if they differ, one thread fills a new listing through ListArchive and swaps
 * it in whole. Additions run through addTo, which stores a record, indexes its path and links it
 * into its folder's chain, making the folders above where needed. Readers hold a shared pointer,
 * so a swap never changes what they are walking. The operation class at the end creates folders in
 * the listing and forwards destination checks to TOperationGeneric.
 */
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
#include <typeinfo>

namespace persistentstorage {

// The length of the folder part of an entry path ("docs/img" of "docs/img/a.png"); 0 at the top.
qsizetype parentLength(QStringView path)
{
    // A slash at position 0 also gives 0, so "/x" counts as an entry of the top, just like "x".
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? 0 : slash;
}

// A record describes the item exactly: the storage's own item class, no special attributes, the
// type the item's attributes give, a date in UTC (or none).
bool describedByRecord(const TZelvoStorageFile &item, const QString &storagePath)
{
    // The exact class is compared because ItemAt rebuilds records with
    // TZelvoStorageFile::CreateAs, which would lose whatever a subclass adds.
    if (typeid(item) != typeid(TZelvoStorageFile) || item.StoragePath() != storagePath)
        return false;
    const QDateTime date = item.GetDate();
    // The qualified call bypasses any override and gets the base class's answer. An item whose own
    // answer differs must be kept whole, since a record has no place for a type.
    return (!date.isValid() || date.timeSpec() == Qt::UTC) && item.GetSpecAttributes().isEmpty()
           && item.GetFileType() == item.TZelvoFile::GetFileType();
}

// An invalid date becomes kNoDate, not 0, because 0 is a real moment, the start of 1970.
// dateTimeOf turns it back into an invalid date.
qint64 dateOf(const QDateTime &date)
{
    return date.isValid() ? date.toMSecsSinceEpoch() : TZelvoArchiveListing::kNoDate;
}

// Dates come back in UTC, which is why describedByRecord sends items with any other time
// specification to be kept whole.
QDateTime dateTimeOf(qint64 date)
{
    return date == TZelvoArchiveListing::kNoDate ? QDateTime()
                                                 : QDateTime::fromMSecsSinceEpoch(date, Qt::UTC);
}

} // namespace persistentstorage

// Turns "./docs//a.txt/" into "docs/a.txt". Any ".." part is refused, even one that would stay
// inside, as in "a/../b". After a false answer path may hold the parts read so far ("a" here) and
// must not be used. The two arguments must be different strings, because path is cleared before
// packedName is split.
bool NormalisedEntryPath(const QString &packedName, QString &path)
{
    // Most names are normal already ("docs/a.txt"): taken as they are, without splitting.
    bool plain = !packedName.isEmpty() && !packedName.startsWith(u'/') && !packedName.endsWith(u'/')
                 && !packedName.contains(QLatin1String("//"));
    // The last part ends at the string's size, so start then becomes size + 1 and ends the loop:
    // for "a/b" it goes 0, 2, 4.
    for (qsizetype start = 0; plain && start <= packedName.size();) {
        qsizetype end = packedName.indexOf(u'/', start);
        if (end < 0)
            end = packedName.size();
        const QStringView part = QStringView(packedName).mid(start, end - start);
        // Only a whole part counts, so names such as "..a" or "a..b" remain plain.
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

// A missing path and one that is not a regular file both give the default stamp. Two such stamps
// compare equal, so a listing made while the file was absent stays current until the file appears.
TZelvoFileStamp TZelvoFileStamp::Of(const QString &path)
{
    TZelvoFileStamp stamp;
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return stamp;
    stamp.Exists = true;
    // Seconds and nanoseconds are joined into one number, so 2 s and 5 ns become 2000000005 and
    // two writes within one second can still differ.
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

// Tells how the last listing ended or whether it was dropped since; it does not look at the file,
// so a changed file still answers true here.
bool TZelvoPersistentStorage::Listed() const
{
    std::lock_guard lock(fSnapshotLock);
    return fListed;
}

// Only the flag is cleared. The old listing stays in fFiles for readers, while ensureListed fails
// its check even if the stamp is unchanged.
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

// The usual case costs one stat and a short lock. The stamp is taken before the file is read, so a
// file that changes during the listing no longer matches it, and the next call lists again.
bool TZelvoPersistentStorage::ensureListed()
{
    const TZelvoFileStamp stamp = TZelvoFileStamp::Of(ListFilePath());
    const auto current = [&] {
        std::lock_guard lock(fSnapshotLock);
        return fListed && fFiles->Stamp == stamp;
    };
    if (current())
        return true;
    // This mutex is not recursive and is held all through ListArchive, so a ListArchive must not
    // look entries up through CurrentListing or FindFile.
    std::lock_guard build(fBuildLock);
    // Another thread may have listed the same file while this one waited.
    if (current())
        return true;
    return relist(stamp);
}

void TZelvoPersistentStorage::startListing(const TZelvoFileStamp &stamp)
{
    fBuilding = std::make_unique<TZelvoArchiveListing>();
    fBuilding->Stamp = stamp;
    fBuilding->StoragePath = Path();
    // Positions belong to one listing, so a folder remembered from the previous one must not carry
    // over.
    fLastFolder = -1;
}

// The caller holds fBuildLock. While fBuilder names this thread, the Add methods write into
// fBuilding; the result is published only at the end, so readers keep the old listing until then.
bool TZelvoPersistentStorage::relist(const TZelvoFileStamp &stamp)
{
    startListing(stamp);
    fBuilder.store(std::this_thread::get_id());
    bool listed = false;
    try {
        // An exception counts as a failed listing: listed is still false, and the entries gathered
        // so far are dropped below.
        listed = ListArchive();
    } catch (const std::exception &e) {
        SetErrorMessage(QString::fromUtf8(e.what()));
    }
    fBuilder.store(std::thread::id());
    // A failed listing is replaced by an empty one instead of being shown in part. As fListed
    // becomes false with it, the next use tries again.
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
    // Hands out the flag itself, not its value, so that a long ListArchive can keep polling it.
    return thread ? thread->TerminatedFlag() : nullptr;
}

bool TZelvoPersistentStorage::ListArchive()
{
    // One arm of the conditional is a temporary, so its result is a copy of the stamp. That
    // matters because startListing frees the old fBuilding, where the stamp lies, before it reads
    // its argument.
    startListing(fBuilding ? fBuilding->Stamp : TZelvoFileStamp::Of(ListFilePath()));
    return true;
}

// Reserves room only; it adds nothing, and a wrong count changes only how often the buffers grow.
// With no count it makes room for 64 entries, and 1000 entries reserve 12000 characters of names.
void TZelvoPersistentStorage::BuildDirectoryList(qsizetype expectedEntries)
{
    if (!fBuilding)
        return;
    // Folders only implied by paths come on top; a few growths of the vector are cheap
    // next to an allocation per entry.
    const qsizetype more = std::max<qsizetype>(expectedEntries, 64);
    fBuilding->Entries.reserve(fBuilding->Entries.size() + size_t(more));
    fBuilding->Index.reserve(fBuilding->Index.size() + more);
    // Most names are short; pages reserved and never touched cost nothing.
    fBuilding->Names.reserve(fBuilding->Names.size() + more * 12);
}

void TZelvoPersistentStorage::FreeDirectoryList()
{
    // The next entry added then finds its folder through the index and not through the shortcut in
    // addTo.
    fLastFolder = -1;
}

// The view points into Names, so it is good only until another name is appended to this listing.
QStringView TZelvoArchiveListing::NameOf(qsizetype position) const
{
    const TEntry &entry = Entries[size_t(position)];
    return QStringView(Names).mid(entry.NameStart, entry.NameLength);
}

// Walks the folder chain twice: once to measure, once to write the names from the end backwards,
// so the string is allocated once at its exact size.
QString TZelvoArchiveListing::PathOf(qsizetype position) const
{
    // Starts at -1 because each name adds one for a slash, but the topmost has none before it:
    // "docs/a.txt" gives -1 + 6 + 5 = 10.
    qsizetype length = -1;
    for (qint32 at = qint32(position); at >= 0; at = Entries[size_t(at)].Parent)
        length += Entries[size_t(at)].NameLength + 1;
    QString path(std::max<qsizetype>(length, 0), Qt::Uninitialized);
    QChar *end = path.data() + path.size();
    for (qint32 at = qint32(position); at >= 0; at = Entries[size_t(at)].Parent) {
        const QStringView name = NameOf(at);
        end -= name.size();
        std::copy(name.begin(), name.end(), end);
        if (end != path.data())
            *--end = u'/';
    }
    return path;
}

// Compares from the last part upwards without building a string. For "docs/a.txt", "a.txt" matches
// the last five characters, the slash before it is skipped, and "docs" must then use up the rest.
bool TZelvoArchiveListing::HasPath(qsizetype position, QStringView path) const
{
    qsizetype end = path.size();
    for (qint32 at = qint32(position);;) {
        const QStringView name = NameOf(at);
        if (end < name.size() || path.mid(end - name.size(), name.size()) != name)
            return false;
        end -= name.size();
        at = Entries[size_t(at)].Parent;
        if (at == kUnlinked)
            return false; // being added: no path of an earlier claim
        // At the top the whole path must be used up: a top entry "docs" matches the end of
        // "x/docs" but leaves two characters, so it is refused.
        if (at < 0)
            return end == 0;
        if (end == 0 || path[end - 1] != u'/')
            return false;
        --end;
    }
}

bool TZelvoArchiveListing::IsFolder(qsizetype position) const
{
    return TZelvoFileAttributes::FromBits(Entries[size_t(position)].Attributes).contains(waFolder);
}

std::unique_ptr<TZelvoStorageFile> TZelvoArchiveListing::ItemAt(qsizetype position) const
{
    const TEntry &entry = Entries[size_t(position)];
    // A kept item is cloned because the listing and its copies share it; the caller may change
    // what it gets. The cast relies on Clone answering an item of the same class.
    if (entry.Item >= 0)
        return std::unique_ptr<TZelvoStorageFile>(
            static_cast<TZelvoStorageFile *>(Files[size_t(entry.Item)]->Clone().release()));
    return TZelvoStorageFile::CreateAs(StoragePath,
                                       PathOf(position),
                                       entry.Size,
                                       TZelvoFileAttributes::FromBits(entry.Attributes),
                                       persistentstorage::dateTimeOf(entry.Date),
                                       QString(),
                                       ftNone);
}

qsizetype TZelvoArchiveListing::Find(QStringView path) const
{
    // The index works with positions, so HasPath decides whether a candidate really has the wanted
    // path.
    return Index.find(path,
                      [this](qsizetype at, QStringView wanted) { return HasPath(at, wanted); });
}

// Answers -1 alike for an unknown path and for an entry with nothing inside; use Find to tell them
// apart.
qsizetype TZelvoArchiveListing::FirstChildOf(QStringView path) const
{
    if (path.isEmpty())
        return TopFirst;
    const qsizetype folder = Find(path);
    return folder < 0 ? -1 : Entries[size_t(folder)].FirstChild;
}

// After an answer of -1, the caller must append the entry at exactly this position before it
// claims another path, or the index would refer to an entry that is not there.
qsizetype TZelvoArchiveListing::Claim(QStringView path, qsizetype position)
{
    // Only a path already indexed is compared, and those all have their entries.
    return Index.claim(
        path, position, [this](qsizetype at, QStringView wanted) { return HasPath(at, wanted); });
}

// Appends the entry first, then finds or makes its folders from the inside out. In an empty
// listing "docs/img/a.png" becomes entry 0 "a.png", entry 1 "img" and entry 2 "docs", linked 0
// into 1, 1 into 2, and 2 into the top. Entries therefore may come before their folders, and only
// the links tell the structure.
void TZelvoPersistentStorage::addTo(TZelvoArchiveListing &listing,
                                    TNewEntry added,
                                    bool shared,
                                    qsizetype &lastFolder)
{
    using TEntry = TZelvoArchiveListing::TEntry;
    const auto append = [&listing](QStringView path, const TNewEntry *data) {
        // The part after its folder's: a path that only starts with "/" is all name.
        const qsizetype folder = persistentstorage::parentLength(path);
        const QStringView name = folder == 0 ? path : path.mid(folder + 1);
        TEntry entry;
        // The entry is in no chain until link runs; the mark makes HasPath refuse it meanwhile,
        // where -1 would pass it off as an entry of the top.
        entry.Parent = TZelvoArchiveListing::kUnlinked;
        entry.NameStart = quint32(listing.Names.size());
        entry.NameLength = quint32(name.size());
        listing.Names.append(name);
        if (data) {
            entry.Size = data->Size;
            entry.Date = data->Date;
            entry.Attributes = data->Attributes.bits();
            // Sizes given for folders are stored but stay out of the total.
            if (!data->Attributes.contains(waFolder))
                listing.TotalFileSize += data->Size;
        } else {
            // A folder only implied by the paths of others.
            entry.Date = QDateTime::currentMSecsSinceEpoch();
            entry.Attributes = TZelvoFileAttributes{waFolder}.bits();
        }
        listing.Entries.push_back(entry);
        return qsizetype(listing.Entries.size() - 1);
    };
    // Adds at the tail, which keeps a folder's entries in the order added. The references point
    // into Entries, so nothing may be appended to that vector while they are in use.
    const auto link = [&listing](qsizetype position, qsizetype folder) {
        qint32 &first = folder < 0 ? listing.TopFirst : listing.Entries[size_t(folder)].FirstChild;
        qint32 &last = folder < 0 ? listing.TopLast : listing.Entries[size_t(folder)].LastChild;
        if (last < 0)
            first = qint32(position);
        else
            listing.Entries[size_t(last)].Next = qint32(position);
        last = qint32(position);
        listing.Entries[size_t(position)].Parent = qint32(folder);
    };

    const QString &path = added.Path;
    // A new path is indexed for the position that the append below fills. A repeated path of a
    // file also goes on to that append, but its second entry is reached only through its folder's
    // chain.
    const qsizetype listed = listing.Claim(path, listing.Count());
    if (listed >= 0 && added.Attributes.contains(waFolder)) {
        // A second entry of one path still lists (lookups find the first), but a folder listed
        // after the files below it takes the place of its implied entry.
        TEntry &entry = listing.Entries[size_t(listed)];
        // An item is needed if either side has one. When only the old entry keeps an item, one is
        // made from the new data so that Assign can bring the kept item up to date.
        if (entry.Item >= 0 || added.Item) {
            std::unique_ptr<TZelvoStorageFile> item
                = added.Item
                      ? std::move(added.Item)
                      : TZelvoStorageFile::CreateAs(listing.StoragePath,
                                                    path,
                                                    added.Size,
                                                    added.Attributes,
                                                    persistentstorage::dateTimeOf(added.Date),
                                                    QString(),
                                                    ftNone);
            if (entry.Item >= 0) {
                std::shared_ptr<TZelvoStorageFile> &kept = listing.Files[size_t(entry.Item)];
                if (shared) {
                    // Older listings still hand the entry out: a changed copy replaces it here.
                    kept = std::shared_ptr<TZelvoStorageFile>(
                        static_cast<TZelvoStorageFile *>(kept->Clone().release()));
                }
                kept->Assign(*item);
            } else {
                entry.Item = qint32(listing.Files.size());
                listing.Files.push_back(std::move(item));
            }
        }
        // This must run before the attributes are overwritten. If the listed entry was a file of
        // 300 bytes and a folder now takes its place, those 300 leave the total.
        if (!listing.IsFolder(listed))
            listing.TotalFileSize -= entry.Size;
        // Only the data changes. Parent, Next and the chain of children stay, so the entries
        // already linked below the folder remain there.
        entry.Size = added.Size;
        entry.Date = added.Date;
        entry.Attributes = added.Attributes.bits();
        if (!added.Attributes.contains(waFolder))
            listing.TotalFileSize += entry.Size;
        return;
    }
    qsizetype child = append(path, &added);
    if (added.Item) {
        listing.Entries[size_t(child)].Item = qint32(listing.Files.size());
        listing.Files.push_back(std::move(added.Item));
    }
    QStringView folder = QStringView(path).left(persistentstorage::parentLength(path));
    if (folder.isEmpty()) {
        link(child, -1);
        return;
    }
    // lastFolder is only a guess, so its path is checked first. A hit saves the index lookup and
    // needs no further links, as that folder already has its place.
    if (lastFolder >= 0 && listing.HasPath(lastFolder, folder)) {
        link(child, lastFolder);
        return;
    }
    // The folders above, up to the first one known: everything above that one is known too.
    for (bool parent = true; !folder.isEmpty(); parent = false) {
        qsizetype position = listing.Claim(folder, listing.Count());
        const bool known = position >= 0;
        if (!known)
            position = append(folder, nullptr);
        // Only the entry's direct folder is remembered, not the ones above it, since the next
        // entry most likely shares the direct one.
        if (parent)
            lastFolder = position;
        link(child, position);
        if (known)
            return;
        child = position;
        folder = folder.left(persistentstorage::parentLength(folder));
    }
    // Reached when no folder of the path was known: child is now the topmost implied folder and
    // joins the top chain.
    link(child, -1);
}

void TZelvoPersistentStorage::AddRefusedEntry(const QString &name)
{
    // The thread is checked before fBuilding is touched, because other threads must not read that
    // pointer during a listing. Calls from outside a listing do nothing.
    if (fBuilder.load() == std::this_thread::get_id() && fBuilding)
        fBuilding->Refused.append(name);
}

void TZelvoPersistentStorage::AddListEntry(const QString &path,
                                           qint64 size,
                                           TZelvoFileAttributes attributes,
                                           const QDateTime &date)
{
    // Unlike AddListItem, this has no effect outside a listing; there is no copy-and-swap path
    // here.
    if (fBuilder.load() == std::this_thread::get_id() && fBuilding)
        addTo(*fBuilding,
              {path, size, attributes, persistentstorage::dateOf(date), nullptr},
              false,
              fLastFolder);
}

void TZelvoPersistentStorage::AddListItem(std::unique_ptr<TZelvoStorageFile> item)
{
    if (!item)
        return;
    // Reads the data before it may move the item away, so it can be used only once for each item.
    const auto entryFor = [&item](const TZelvoArchiveListing &listing) {
        TNewEntry entry{item->GetVirtualPath(),
                        item->GetSize(),
                        item->GetAttributes(),
                        persistentstorage::dateOf(item->GetDate()),
                        nullptr};
        if (!persistentstorage::describedByRecord(*item, listing.StoragePath))
            entry.Item = std::move(item);
        return entry;
    };
    if (fBuilder.load() == std::this_thread::get_id() && fBuilding) {
        addTo(*fBuilding, entryFor(*fBuilding), false, fLastFolder);
        return;
    }
    // A change outside a listing: the current listing is copied (its kept items are shared),
    // changed and swapped in, so that readers keep the one they hold.
    ensureListed();
    // Locked only after ensureListed has returned, because that call takes the same lock itself.
    std::lock_guard build(fBuildLock);
    std::shared_ptr<const TZelvoArchiveListing> current;
    bool listed = false;
    {
        std::lock_guard lock(fSnapshotLock);
        current = fFiles;
        listed = fListed;
    }
    // The copy keeps the stamp, so ensureListed still takes it as current. An entry added this way
    // lasts until the file is listed again, which builds the listing from the file alone.
    auto changed = std::make_shared<TZelvoArchiveListing>(*current);
    // fLastFolder refers to positions in a listing being built, so this change starts with a guess
    // of its own.
    qsizetype none = -1;
    addTo(*changed, entryFor(*changed), true, none);
    std::lock_guard lock(fSnapshotLock);
    fFiles = std::move(changed);
    // The flag is carried over, not set to true: if listing failed, adding an entry must not make
    // the listing look complete.
    fListed = listed;
}

std::shared_ptr<const TZelvoStorageFile>
TZelvoPersistentStorage::FindFileByPath(const QString &virtualPath)
{
    const std::shared_ptr<const TZelvoArchiveListing> listing = CurrentListing();
    const qsizetype found = listing->Find(virtualPath);
    if (found < 0)
        return nullptr;
    return listing->ItemAt(found);
}

std::unique_ptr<TZelvoFile> TZelvoPersistentStorage::FindFile(const QString &filePath)
{
    const std::shared_ptr<const TZelvoStorageFile> entry = FindFileByPath(filePath);
    // The clone gives the caller an item of its own to change, as the one found is const.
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
    // The enumeration is cleared before listing, so after a failed open IterateItem has nothing to
    // hand out.
    fEnumListing.reset();
    fEnumIdx = -1;
    bool listed = false;
    std::shared_ptr<const TZelvoArchiveListing> listing = CurrentListing(&listed);
    if (!listed)
        return false;
    const QString inside = TZelvoPersistentStorageOperation::InsidePath(folderItem);
    fArchiveFolder = inside.isEmpty() ? QStringLiteral("/") : inside + u'/';
    fEnumIdx = listing->FirstChildOf(inside);
    // Holding this listing keeps fEnumIdx meaningful: if another thread swaps in a new one during
    // the enumeration, the chain being walked stays the same.
    fEnumListing = std::move(listing);
    return true;
}

bool TZelvoPersistentStorage::InternalClose()
{
    fArchiveFolder.clear();
    fEnumIdx = -1;
    // Lets go of the listing, which is freed here if it has been replaced and no other reader
    // holds it.
    fEnumListing.reset();
    return TZelvoStorage::InternalClose();
}

// Hands out one new item per call, owned by the caller. At the end of the chain the index is -1,
// so further calls keep answering false with a null item.
bool TZelvoPersistentStorage::IterateItem(TZelvoFile *&zelvoFile)
{
    zelvoFile = nullptr;
    if (!fEnumListing || fEnumIdx < 0)
        return false;
    const qsizetype position = fEnumIdx;
    fEnumIdx = fEnumListing->Entries[size_t(position)].Next;
    zelvoFile = fEnumListing->ItemAt(position).release();
    return true;
}

qint64 TZelvoPersistentStorage::GetTotalFileSize() const
{
    bool listed = false;
    // The cast is needed because a question about size may have to list the file first. The total
    // itself is kept up to date by addTo, so nothing is summed here.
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
    // The constructor accepts only a TZelvoPersistentStorage, so the cast needs no check.
    return static_cast<TZelvoPersistentStorage *>(Storage());
}

QString TZelvoPersistentStorageOperation::InsidePath(const TZelvoFile *folderItem)
{
    // A null item or one of another class gives an empty path, which the callers take as the top
    // of the storage.
    const auto *inside = dynamic_cast<const TZelvoStorageFile *>(folderItem);
    return inside ? inside->GetVirtualPath() : QString();
}

TZelvoOperationResult TZelvoPersistentStorageOperation::OperationCreateFolder(
    TZelvoFolder *sourceFolder, const QString &newFolderName, TZelvoFile *&item)
{
    // Cleared first, so that after orError a null item means a refused name and a set one means
    // the path is taken.
    item = nullptr;
    // The name must be a single part: with "a/b" the listing would gain a folder "a" that was not
    // asked for.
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
    // The date is made in UTC because a local one would force the listing to keep a whole item
    // where a record can do.
    auto entry = TZelvoStorageFile::CreateAs(
        *storage, path, 0, {waFolder}, QDateTime::currentDateTimeUtc(), QString(), ftNone);
    // Copied before AddListItem takes the entry over; the caller owns the copy through item.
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
    // The operation type is fixed to otCopy here, while PreCheckDestination leaves it to its
    // caller; the other settings come from this operation.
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
    // Passes a fixed nseSkipOnError, so the operation's own NonStopError() setting plays no part
    // in this check.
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
