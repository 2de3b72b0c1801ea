/*
 * Opens an existing archive through 7-Zip, lists and extracts its entries, and writes the changed
 * archive as temporary volumes that then replace the old ones. One 7-Zip object serves reading and
 * writing: it is created on first use, opened by listing or extracting, and asked for its writing
 * interface when an update runs. Items refer to archive entries by packed index, so added and
 * deleted items need no renumbering before the write. A write wraps the caller's volume handlers
 * for its duration and moves each finished volume over its original. The end of the code registers
 * the updatable formats in a table built once.
 */
#include "archives/library/tjclsevenzipupdatearchive.h"

#include "archives/library/sevenziplibrary.h"
#include "archives/library/tjcldynamicsplitoutstream.h"
#include "archives/library/tjclsevenzipcompressarchive.h"
#include "archives/library/tjclsevenzipdecompressarchive.h"
#include "archives/library/tjclsevenzipsettings.h"
#include "archives/library/tjclsevenzipstreams.h"
#include "archives/library/tjclsevenzipupdatecallback.h"
#include "platform/rawfiles.h"

#include <QHash>
#include <QScopeGuard>

#include <cerrno>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace Archives {

using namespace Sevenzip;

namespace {
// Handed to Open as the furthest offset at which 7-Zip may look for the format's signature, so an
// archive behind leading data is still found if it starts by byte 4194304.
constexpr std::uint64_t kUpdaterMaxSignatureStart = 4194304; // 4 MiB
}

TJclSevenzipUpdateArchive::~TJclSevenzipUpdateArchive()
{
    // 7-Zip's objects go before the items and volumes whose streams they may still hold.
    fOutArchive.reset();
    // Close pairs with a successful Open; an object that was created but never opened is just
    // released.
    if (fInArchive && fOpened)
        fInArchive->Close();
    fInArchive.reset();
}

// Creates the 7-Zip object for this format on first use and keeps it. Nothing is opened here:
// reading entries needs openArchive as well.
IInArchive *TJclSevenzipUpdateArchive::InArchive()
{
    if (!fInArchive) {
        if (!LoadSevenzipLibrary())
            throw EJclCompressionError(QStringLiteral("Sevenzip: Failed to load 7z.dll"));
        const GUID classId = ArchiveClass().ArchiveCLSID;
        const HRESULT result = SevenzipLibrary().CreateObject(
            &classId, &IID_IInArchive, reinterpret_cast<void **>(fInArchive.put()));
        if (result != S_OK || !fInArchive) {
            // The member stays empty after a failure, so a later call tries again instead of
            // returning a half-made object.
            fInArchive.reset();
            throw EJclCompressionError(
                QStringLiteral("Sevenzip: Failed to get in archive interface for class %1")
                    .arg(GuidText(classId)));
        }
    }
    return fInArchive.get();
}

// Asks the reading object for its writing interface rather than creating a second object, so an
// update sees the entries that openArchive loaded. A format 7-Zip can't write fails here with an
// exception.
IOutArchive *TJclSevenzipUpdateArchive::OutArchive()
{
    if (!fOutArchive) {
        IInArchive *in = InArchive();
        if (in->QueryInterface(IID_IOutArchive, reinterpret_cast<void **>(fOutArchive.put()))
                != S_OK
            || !fOutArchive) {
            fOutArchive.reset();
            throw EJclCompressionError(
                QStringLiteral("Sevenzip: Failed to get out archive interface for class %1")
                    .arg(GuidText(ArchiveClass().ArchiveCLSID)));
        }
    }
    return fOutArchive.get();
}

std::unique_ptr<TJclStream> TJclSevenzipUpdateArchive::OpenItemStream(TJclCompressionItem &item,
                                                                      QString &error)
{
    // During extraction the inherited method supplies the stream; otherwise the item is being read
    // as a source for the write.
    if (Decompressing())
        return TJclUpdateArchive::OpenItemStream(item, error);
    return OpenItemSource(item, ItemAccess(), error);
}

// Opens the volumes as one continuous input, once: later calls return at the flag. The flag is set
// at the very end, so a failed attempt can be repeated with fresh streams.
void TJclSevenzipUpdateArchive::openArchive()
{
    if (fOpened)
        return;
    auto *split
        = new TJclDynamicSplitStream([this](int index) { return NeedVolumeStream(index); },
                                     [this](int index) { return NeedVolumeMaxSize(index); });
    // The adapter owns the split stream from here on; the raw pointer stays usable below because
    // input lives until the function returns.
    TSevenzipPtr<IInStream> input(new TJclSevenzipInStream(split, true));
    // Asking for the size makes the split stream look for its first volume. Size 0 with no stream
    // on volume 0 means that the file could not be opened, which deserves its name in the message
    // rather than a format error.
    if (split->Size() == 0 && VolumeCount() > 0 && !Volumes(0)->Stream()) {
        const QString name = Volumes(0)->FileName();
        throw EJclCompressionError(QStringLiteral("Cannot open the archive \"%1\"").arg(name));
    }
    TSevenzipPtr<IArchiveOpenCallback> callback(new TJclSevenzipOpenCallback(this));
    QStringList names;
    QList<std::uint32_t> values;
    FormatProperties(names, values);
    // Sent before Open because settings such as the zip code page decide how names are read while
    // the entry table is parsed.
    ApplySevenzipArchiveProperties(this, InArchive(), names, values);
    const HRESULT result
        = InArchive()->Open(input.get(), &kUpdaterMaxSignatureStart, callback.get());
    // Must come before the check below, which lets E_ABORT pass as if nothing were wrong.
    if (result == E_ABORT)
        throw EJclCompressionCancelled();
    CheckSevenzipResult(result);
    if (result != S_OK)
        throw EJclCompressionError(QStringLiteral("Cannot open the archive"));
    fOpened = true;
}

// Rebuilds the item list from the archive, dropping the items held before, including additions and
// changes not yet written. Items are created in entry order.
void TJclSevenzipUpdateArchive::ListFiles()
{
    CheckNotDecompressing();
    CheckNotCompressing();
    fExtraction.Listing = true;
    // The flag is cleared on exceptions too, so a failed listing does not leave the object in
    // listing state.
    auto done = qScopeGuard([this] { fExtraction.Listing = false; });
    ClearItems();
    openArchive();
    std::uint32_t count = 0;
    CheckSevenzipResult(InArchive()->GetNumberOfItems(&count));
    fItems.reserve(count);
    for (std::uint32_t index = 0; index < count; ++index) {
        std::unique_ptr<TJclCompressionItem> item = CreateItem();
        LoadSevenzipItemProperties(InArchive(), int(index), *item);
        AppendItemToList(std::move(item));
    }
}

// Shared end of both extract methods, which must have called BeginExtraction first. EndExtraction
// runs on success and on failure alike, and cancellation is raised after it.
void TJclSevenzipUpdateArchive::extract(const std::vector<std::uint32_t> &indices)
{
    HRESULT result = S_OK;
    try {
        openArchive();
        // Added items have no entry and deleted entries no item: entries map to items by their
        // packed index.
        std::uint32_t entries = 0;
        CheckSevenzipResult(InArchive()->GetNumberOfItems(&entries));
        // Example: five entries with the item of entry 2 deleted leave packed indices 0, 1, 3, 4,
        // giving the map 0, 1, -1, 2, 3. An added item has packed index 4294967295, which fails
        // the range test below.
        std::vector<int> itemOfEntry(entries, -1);
        for (int i = 0; i < ItemCount(); ++i) {
            const std::uint32_t entry = Items(i)->PackedIndex();
            if (entry < entries)
                itemOfEntry[entry] = i;
        }
        TSevenzipPtr<IArchiveExtractCallback> callback(
            new TJclSevenzipExtractCallback(this, std::move(itemOfEntry)));
        // The 0 turns 7-Zip's test mode off, so data is really delivered to the callback.
        result = InArchive()->Extract(
            indices.data(), std::uint32_t(indices.size()), 0, callback.get());
        CheckSevenzipResult(result);
    } catch (...) {
        EndExtraction();
        throw;
    }
    EndExtraction();
    if (result == E_ABORT)
        throw EJclCompressionCancelled();
    CheckOperationSuccess();
}

void TJclSevenzipUpdateArchive::ExtractSelected(const QString &destinationDir,
                                                bool autoCreateSubDir)
{
    CheckNotCompressing();
    BeginExtraction(destinationDir, autoCreateSubDir, false);
    std::vector<std::uint32_t> indices;
    for (int i = 0; i < ItemCount(); ++i) {
        // Items added since the listing have no entry to extract and are passed over even when
        // selected.
        if (Items(i)->Selected() && Items(i)->PackedIndex() != std::uint32_t(-1))
            indices.push_back(Items(i)->PackedIndex());
    }
    extract(indices);
}

void TJclSevenzipUpdateArchive::ExtractAll(const QString &destinationDir, bool autoCreateSubDir)
{
    CheckNotCompressing();
    BeginExtraction(destinationDir, autoCreateSubDir, true);
    std::vector<std::uint32_t> indices;
    for (int i = 0; i < ItemCount(); ++i) {
        // The caller's earlier selection is overwritten and not restored afterwards.
        Items(i)->SetSelected(true);
        if (Items(i)->PackedIndex() != std::uint32_t(-1))
            indices.push_back(Items(i)->PackedIndex());
    }
    extract(indices);
}

// Removes the items whose packed name starts with prefix. The prefix must end in a slash: "docs/"
// takes "docs/a.txt" but leaves "docs2/a.txt".
void TJclSevenzipUpdateArchive::deleteBelow(const QString &prefix)
{
    // Runs backwards so that an erase does not shift the items still to be visited.
    for (int i = ItemCount() - 1; i >= 0; --i) {
        const QString name = Items(i)->PackedName();
        if (name.startsWith(prefix)) {
            // Needs the live item, so it comes before the erase.
            ForgetPackedName(name, Items(i));
            fItems.erase(fItems.begin() + i);
        }
    }
}

void TJclSevenzipUpdateArchive::DeleteItem(int index)
{
    CheckNotCompressing();
    // Attributes and name are read before the erase, which takes the item away. Either the
    // directory flag or the directory attribute makes it a folder whose contents go too.
    const std::uint32_t attributes = Items(index)->Attributes();
    const bool folder = Items(index)->Directory() || (attributes & kDirectoryAttribute);
    const QString prefix = Items(index)->PackedName() + u'/';
    fItems.erase(fItems.begin() + index);
    if (folder)
        deleteBelow(prefix);
}

// Removes the first item with exactly this packed name, and its contents if it is a folder. An
// unknown name changes nothing.
void TJclSevenzipUpdateArchive::RemoveItem(const QString &packedName)
{
    CheckNotCompressing();
    for (int i = 0; i < ItemCount(); ++i) {
        TJclCompressionItem *item = Items(i);
        if (item->PackedName() != packedName)
            continue;
        const bool folder = item->Directory();
        ForgetPackedName(packedName, item);
        fItems.erase(fItems.begin() + i);
        if (folder)
            deleteBelow(packedName + u'/');
        // Stops here because item no longer exists and the list has shrunk under the loop index.
        return;
    }
}

// Runs the inherited out-of-place update with both volume events wrapped. The first wrapper
// creates a temporary file beside each real volume; the second moves it into place with the old
// mode. Handlers set by the caller are asked first and win when they supply a stream or report the
// replacement done.
void TJclSevenzipUpdateArchive::Compress()
{
    CheckNotCompressing();
    CheckNotDecompressing();
    // Temporary volumes this write made: index -> (name, stream), so that a failure removes them.
    std::map<int, std::pair<QString, TJclFileStream *>> made;
    std::map<int, struct stat> originals;
    TJclCompressionVolumeEvent callerOnTmpVolume = OnTmpVolume;
    TJclCompressionReplaceEvent callerOnReplace = OnReplace;
    OnTmpVolume = [&](TJclCompressionArchive &archive,
                      int index,
                      QString &fileName,
                      TJclStream *&stream,
                      bool &ownsStream) {
        if (callerOnTmpVolume)
            callerOnTmpVolume(archive, index, fileName, stream, ownsStream);
        if (stream || index >= VolumeCount() || Volumes(index)->FileName().isEmpty())
            return;
        // Beside the real file: a volume reached through a link stays a link.
        const QString real = DurableFiles::RealName(Volumes(index)->FileName());
        struct stat st;
        // A volume that does not exist yet gets no record here; the replacement step then falls
        // back to volume 0.
        if (::stat(Platform::PathBytes(real).constData(), &st) == 0)
            originals[index] = st;
        QString tmp;
        QString error;
        // Mode 0600 keeps the unfinished copy private to its owner; the final mode is set just
        // before the move. Being in the same directory lets the move be a rename.
        std::unique_ptr<TJclFileStream> file = DurableFiles::CreateBeside(real, 0600, tmp, error);
        if (!file) {
            // Returning without a stream is not silent: CompressToTmpVolumes raises error texts
            // that were added while it ran.
            AddLastError(error);
            return;
        }
        // Keeps a plain pointer for later comparison; ownership passes out through stream and
        // ownsStream.
        made[index] = {tmp, file.get()};
        fileName = tmp;
        stream = file.release();
        ownsStream = true;
    };
    int replacing = 0;
    OnReplace = [&](TJclCompressionArchive &archive,
                    const QString &srcFileName,
                    const QString &destFileName,
                    TJclStream *&srcStream,
                    TJclStream *&destStream,
                    bool &ownsSrcStream,
                    bool &ownsDestStream) {
        // The counter serves as the volume index, so this relies on one call per volume, in order
        // from 0. It advances even when the caller's handler does the work.
        const int index = replacing++;
        if (callerOnReplace
            && callerOnReplace(archive,
                               srcFileName,
                               destFileName,
                               srcStream,
                               destStream,
                               ownsSrcStream,
                               ownsDestStream))
            return true;
        // Example: five old volumes and three new ones. Calls 0 to 2 find their entry and are
        // moved into place; calls 3 and 4 find none, have no source, and delete the old files.
        const auto entry = made.find(index);
        if (entry == made.end() && !srcStream && srcFileName.isEmpty() && !destFileName.isEmpty()
            && (!destStream || ownsDestStream)) {
            // An old volume past the new archive's end (it needs fewer now): it goes, after
            // the new volumes before it were put in place.
            if (ownsDestStream)
                delete destStream;
            destStream = nullptr;
            const QByteArray real = Platform::PathBytes(DurableFiles::RealName(destFileName));
            const QByteArray name = Platform::PathBytes(destFileName);
            // A file that is already gone counts as removed.
            if (::unlink(real.constData()) != 0 && errno != ENOENT) {
                AddLastError(QStringLiteral("Cannot remove \"%1\": %2")
                                 .arg(destFileName, Platform::ErrorText(errno)));
                return false;
            }
            if (name != real)
                ::unlink(name.constData()); // the link that led to it
            return true;
        }
        // Declines whatever is not our own temporary file with streams we may close, before
        // anything is touched.
        if (entry == made.end() || srcStream != entry->second.second || !ownsSrcStream
            || destFileName.isEmpty() || (destStream && !ownsDestStream))
            return false;
        QString error;
        // The data must reach the disk before the rename; otherwise a crash could leave the real
        // name on incomplete contents.
        bool ok = DurableFiles::Sync(srcStream, error);
        const QByteArray tmp = Platform::PathBytes(srcFileName);
        // A volume the old archive did not have takes the first volume's mode and owner.
        const auto original = originals.count(index) ? originals.find(index) : originals.find(0);
        if (ok && original != originals.end()) {
            const struct stat &st = original->second;
            // Ownership first, since chown may clear the set-user-ID and set-group-ID bits that
            // chmod then restores. Without root, giving a file to another owner is normally
            // refused, so it is not tried.
            if (::geteuid() == 0)
                (void)::chown(tmp.constData(), st.st_uid, st.st_gid);
            ::chmod(tmp.constData(), st.st_mode & 07777);
        }
        // Both files are closed before the move, and the references are cleared so that the
        // calling code does not use or free them again.
        delete srcStream;
        srcStream = nullptr;
        ownsSrcStream = false;
        if (ownsDestStream)
            delete destStream;
        destStream = nullptr;
        // A failed sync skips the move, so the old volume stays and the temporary file is removed
        // below.
        ok = ok
             && DurableFiles::Move(srcFileName, DurableFiles::RealName(destFileName), false, error);
        if (!ok) {
            ::unlink(tmp.constData());
            AddLastError(error);
        }
        // Moved or deleted, the temporary file is settled, and the cleanup in the catch block must
        // not handle it again.
        made.erase(index);
        return ok;
    };
    // The wrappers refer to local variables, so they must not outlive this call. Declared after
    // those variables, the guard runs before they are destroyed.
    auto restore = qScopeGuard([&] {
        OnTmpVolume = callerOnTmpVolume;
        OnReplace = callerOnReplace;
    });
    try {
        TJclOutOfPlaceUpdateArchive::Compress();
    } catch (...) {
        // Nothing replaced: the temporary volumes go, the old ones stay as they were.
        for (const auto &[index, entry] : made) {
            // The stream may already have been freed, so its address is compared with the volume's
            // current one before it is used.
            if (index < VolumeCount() && Volumes(index)->TmpStream() == entry.second)
                entry.second->Close();
            ::unlink(Platform::PathBytes(entry.first).constData());
        }
        throw;
    }
}

// Writes the new archive into temporary volumes and replaces nothing. 7-Zip is told the number of
// items and asks the callback about each, so a deleted entry is left out simply by having no item.
void TJclSevenzipUpdateArchive::CompressToTmpVolumes()
{
    fCompressing = true;
    // Runs on exceptions as well: source streams opened for the items are let go however the write
    // ends.
    auto done = qScopeGuard([this] {
        fCompressing = false;
        for (int i = 0; i < ItemCount(); ++i)
            Items(i)->ReleaseStream();
    });
    // Errors from earlier operations stay in the list; with two already there, the first new one
    // is at index 2 and is the one raised.
    const int errorsBefore = int(LastErrors().size());
    auto *split
        = new TJclDynamicSplitOutStream([this](int index) { return NeedTmpVolumeStream(index); },
                                        [this](int index) { return NeedVolumeMaxSize(index); },
                                        true);
    split->OnError = [this](const QString &text) {
        AddLastError(text);
    };
    TSevenzipPtr<IOutStream> output(new TJclSevenzipOutStream(split, true, true));
    TSevenzipPtr<IArchiveUpdateCallback> callback(new TJclSevenzipUpdateCallback(this));
    IOutArchive *outArchive = OutArchive();
    QStringList names;
    QList<std::uint32_t> values;
    FormatProperties(names, values);
    ApplySevenzipArchiveProperties(this, outArchive, names, values);
    const HRESULT result
        = outArchive->UpdateItems(output.get(), std::uint32_t(ItemCount()), callback.get());
    output.reset(); // cuts the temporary volumes at the highest point written
    callback.reset();
    // Cancellation is tested first, so errors it caused along the way are not reported in its
    // place.
    if (result == E_ABORT || CancelCurrentOperation())
        throw EJclCompressionCancelled();
    // An item that could not be read fails the write with its own text (7-Zip alone may store
    // it as empty and answer success).
    const QStringList errors = LastErrors();
    if (errors.size() > errorsBefore)
        throw EJclCompressionError(errors.at(errorsBefore));
    CheckSevenzipResult(result);
    CheckOperationSuccess();
}

// ---- the updater formats ----

namespace {

// Makes a concrete updater out of a settings layer. Formats with nothing to set pass
// TJclSevenzipUpdateArchive itself as the base.
template<typename Settings>
class TJclSevenzipUpdater : public Settings
{
public:
    explicit TJclSevenzipUpdater(const TJclCompressionArchiveClass &archiveClass)
        : Settings(archiveClass)
    {}
};

// Names without the UTF-8 flag are read as UTF-8 too (7-Zip escapes bytes that are not), so
// they are written back with their own bytes instead of through Latin-1.
class TJclZipUpdater : public TJclSevenzipUpdater<TJclZipSettings<TJclSevenzipUpdateArchive>>
{
public:
    using TJclSevenzipUpdater::TJclSevenzipUpdater;

protected:
    // Used both when opening and when writing, so names are decoded and encoded with the same code
    // page. The two lists pair up by position and must grow together.
    void FormatProperties(QStringList &names, QList<std::uint32_t> &values) const override
    {
        names << QStringLiteral("cp");
        values << 65001;
    }
};

using UpdaterBase = TJclSevenzipUpdateArchive;

// Owns the format descriptions and offers them as an ordered list and by class name. Each is
// allocated separately, so the plain pointers in array and byName stay valid while the vector
// grows.
struct UpdaterClasses
{
    std::vector<std::unique_ptr<TJclCompressionArchiveClass>> classes;
    TJclCompressionArchiveClassArray array;
    QHash<QString, const TJclCompressionArchiveClass *> byName;

    template<typename T>
    void add(const char *className,
             const char *name,
             const QString &extensions,
             const char *subExtensions,
             std::uint8_t format)
    {
        auto c = std::make_unique<TJclCompressionArchiveClass>();
        c->ClassName = QString::fromLatin1(className);
        c->Kind = TJclArchiveKind::Update;
        c->ArchiveName = QString::fromLatin1(name);
        c->ArchiveExtensions = extensions;
        c->ArchiveSubExtensions = QString::fromLatin1(subExtensions);
        c->ArchiveCLSID = SevenzipFormatCLSID(format);
        c->MultipleItemContainer = true;
        // Ties the description to the C++ type T, so that the matching updater can be created from
        // the description alone.
        SetArchiveClassFactories<T>(*c);
        array.append(c.get());
        byName.insert(c->ClassName, c.get());
        classes.push_back(std::move(c));
    }

    UpdaterClasses()
    {
        // Takes the zip reader's masks so that reading and updating accept the same file names;
        // "*.zip" is the fallback when no such reader is registered.
        const TJclCompressionArchiveClass *zipReader
            = SevenzipDecompressFormat(QStringLiteral("TJclZipDecompressArchive"));
        const QString zipMasks = zipReader ? zipReader->ArchiveExtensions : QStringLiteral("*.zip");
        add<TJclZipUpdater>("TJclZipUpdateArchive", "Zip archive", zipMasks, "", 0x01);
        // The sub-extension text maps a short name to what it contains: a .tbz2 file unpacks to a
        // .tar.
        add<TJclSevenzipUpdater<TJclBZ2Settings<UpdaterBase>>>(
            "TJclBZ2UpdateArchive",
            "BZip2 archive",
            QStringLiteral("*.bz2;*.bzip2;*.tbz2;*.tbz"),
            ".tbz2=.tar;.tbz=.tar",
            0x02);
        add<TJclSevenzipUpdater<TJcl7zSettings<UpdaterBase>>>(
            "TJcl7zUpdateArchive", "7z archive", QStringLiteral("*.7z"), "", 0x07);
        add<TJclSevenzipUpdater<UpdaterBase>>(
            "TJclTarUpdateArchive", "Tar archive", QStringLiteral("*.tar"), "", 0xEE);
        add<TJclSevenzipUpdater<TJclGZipSettings<UpdaterBase>>>(
            "TJclGZipUpdateArchive",
            "GZip archive",
            QStringLiteral("*.gz;*.gzip;*.tgz;*.tpz"),
            ".tgz=.tar;.tpz=.tar",
            0xEF);
        add<TJclSevenzipUpdater<UpdaterBase>>(
            "TJclSwfcUpdateArchive", "Swf archive", QStringLiteral("*.swf"), "", 0xD8);
    }
};

// Built at the first request and kept until the program ends, so callers may hold the returned
// pointers but must not delete them.
const UpdaterClasses &Updaters()
{
    static const UpdaterClasses updaters; // thread-safe initialisation
    return updaters;
}

} // namespace

const TJclCompressionArchiveClassArray &SevenzipUpdateFormats()
{
    return Updaters().array;
}

// Returns null for a class name that is not registered; the match is exact, including case.
const TJclCompressionArchiveClass *SevenzipUpdateFormat(const QString &className)
{
    return Updaters().byName.value(className);
}

} // namespace Archives
