/*
 * Writes a new archive through a 7-Zip format handler into temporary files beside the final names,
 * and renames them once the whole write has succeeded. Compress replaces the volume event for the
 * length of the run, so that a volume with a name but no stream gets such a temporary file; 7-Zip
 * writes into one split stream spread over the volumes and fetches item data through the update
 * callback. Then the temporary files are synced and moved, while a failure or a cancel removes
 * them. The lower part builds the table of writer formats at its first use, taking the zip masks
 * from the reader table.
 */
#include "archives/library/tjclsevenzipcompressarchive.h"

#include "archives/library/safeextraction.h"
#include "archives/library/sevenziplibrary.h"
#include "archives/library/tjcldynamicsplitoutstream.h"
#include "archives/library/tjclsevenzipdecompressarchive.h"
#include "archives/library/tjclsevenzipsettings.h"
#include "archives/library/tjclsevenzipstreams.h"
#include "archives/library/tjclsevenzipupdatecallback.h"
#include "platform/leftovers.h"
#include "platform/rawfiles.h"

#include <QHash>
#include <QScopeGuard>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace Archives {

using namespace Sevenzip;

// ---- durable files ----

namespace DurableFiles {

std::unique_ptr<TJclFileStream>
CreateBeside(const QString &target, mode_t mode, QString &tmpName, QString &error)
{
    // A target that already ends in ".tmp" loses that ending first, so "a.zip.tmp" and "a.zip"
    // lead to the same base "a.zip".
    const QByteArray base
        = Platform::PathBytes(target.endsWith(QStringLiteral(".tmp")) ? target.chopped(4) : target);
    // Only a name that is already taken moves on to the next counter. Any other error, such as a
    // folder without write permission, would come back for each name, so it ends the search at
    // once.
    for (int counter = 0; counter < 10000; ++counter) {
        tmpName = Platform::PathText(Platform::ArchiveUpdateName(base, counter));
        // O_EXCL makes the check for an existing file and its creation one step, so two processes
        // can never end up writing the same temporary file.
        const int fd = ::open(Platform::PathBytes(tmpName).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              mode);
        if (fd >= 0)
            return std::make_unique<TJclFileStream>(fd, tmpName);
        if (errno != EEXIST) {
            error = QStringLiteral("Cannot create \"%1\": %2")
                        .arg(tmpName, Platform::ErrorText(errno));
            return nullptr;
        }
    }
    error = QStringLiteral("No free temporary name beside \"%1\"").arg(target);
    return nullptr;
}

bool Sync(TJclStream *stream, QString &error)
{
    // The cast gives null for a stream of another class and for a null pointer; both count as
    // synced.
    auto *file = dynamic_cast<TJclFileStream *>(stream);
    if (file && ::fsync(file->Descriptor()) != 0) {
        error = QStringLiteral("Cannot write the archive to disk: %1")
                    .arg(Platform::ErrorText(errno));
        return false;
    }
    return true;
}

namespace {
QByteArray DurableFolderOf(const QByteArray &path)
{
    // "/a/b.zip" gives "/a", "/b.zip" gives "/" and a bare "b.zip" gives ".", the current folder.
    const int slash = path.lastIndexOf('/');
    return slash > 0 ? path.left(slash) : slash == 0 ? QByteArray("/") : QByteArray(".");
}
} // namespace

bool Move(const QString &tmp, const QString &target, bool noReplace, QString &error)
{
    const QByteArray from = Platform::PathBytes(tmp);
    const QByteArray to = Platform::PathBytes(target);
    // Both calls work only within one file system, which holds for a temporary file made beside
    // its target. RENAME_NOREPLACE lets the kernel refuse an existing target in the same step,
    // where a check made beforehand could be outdated by the time of the move.
    const int result
        = noReplace
              ? ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE)
              : ::rename(from.constData(), to.constData());
    if (result != 0) {
        error = QStringLiteral("Cannot put \"%1\" in place: %2")
                    .arg(target, Platform::ErrorText(errno));
        return false;
    }
    // The new name survives a power loss only once the folder itself is on disk. The file is
    // already in place here, so the outcome of this sync does not change the result.
    const int folder = ::open(DurableFolderOf(to).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

QString RealName(const QString &name)
{
    // With a null buffer realpath allocates the result with malloc, hence std::free below.
    char *real = ::realpath(Platform::PathBytes(name).constData(), nullptr);
    if (!real)
        return name;
    const QString result = Platform::PathText(real);
    std::free(real);
    return result;
}

} // namespace DurableFiles

std::unique_ptr<TJclStream>
OpenItemSource(TJclCompressionItem &item, TJclStreamAccess access, QString &error)
{
    if (item.Directory())
        return std::make_unique<TJclMemoryStream>(); // a folder has no data
    if (item.IsSymbolicLink()) {
        const QByteArray path = SevenzipNameBytes(item.FileName());
        QByteArray target(4096, '\0');
        // readlink adds no terminating zero; its count n alone says how many bytes of the buffer
        // belong to the target.
        const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (n < 0) {
            error = QStringLiteral("Cannot read the link \"%1\": %2")
                        .arg(item.FileName(), Platform::ErrorText(errno));
            return nullptr;
        }
        auto stream = std::make_unique<TJclMemoryStream>();
        stream->Write(target.constData(), n);
        // Writing left the position at the end; without going back the reader would find no data.
        stream->Seek(0, 0);
        return stream;
    }
    std::unique_ptr<TJclStream> stream = OpenArchiveFileStream(item.FileName(), access, error);
    // No stream and no reason is reported as a file that does not exist.
    if (!stream && error.isEmpty())
        error = QStringLiteral("Cannot open \"%1\": %2")
                    .arg(item.FileName(), Platform::ErrorText(ENOENT));
    return stream;
}

IOutArchive *CreateOutArchive(const GUID &classId, TSevenzipPtr<IOutArchive> &holder)
{
    // The holder doubles as a cache: a filled one is returned as it is, so one handler serves
    // repeated calls. The returned pointer is borrowed and lives as long as the holder keeps its
    // reference.
    if (!holder) {
        if (!LoadSevenzipLibrary())
            throw EJclCompressionError(QStringLiteral("Sevenzip: Failed to load 7z.dll"));
        const HRESULT result = SevenzipLibrary().CreateObject(
            &classId, &IID_IOutArchive, reinterpret_cast<void **>(holder.put()));
        // The holder is emptied before the throw, so that the next call tries again instead of
        // returning a half-made object.
        if (result != S_OK || !holder) {
            holder.reset();
            throw EJclCompressionError(
                QStringLiteral("Sevenzip: Failed to get out archive interface for class %1")
                    .arg(GuidText(classId)));
        }
    }
    return holder.get();
}

// ---- writer ----

TJclSevenzipCompressArchive::~TJclSevenzipCompressArchive()
{
    fOutArchive.reset();
}

IOutArchive *TJclSevenzipCompressArchive::OutArchive()
{
    return CreateOutArchive(ArchiveClass().ArchiveCLSID, fOutArchive);
}

std::unique_ptr<TJclStream> TJclSevenzipCompressArchive::OpenItemStream(TJclCompressionItem &item,
                                                                        QString &error)
{
    return OpenItemSource(item, ItemAccess(), error);
}

void TJclSevenzipCompressArchive::Compress()
{
    // Checked before any state changes, so a refused second call leaves the running write and its
    // volume event untouched.
    CheckNotCompressing();
    fCompressing = true;
    // Errors noted before this run stay in the list and must not fail it. With two old errors this
    // is 2, and the first new one, at index 2, is the one thrown below.
    const int errorsBefore = int(LastErrors().size());
    // Volume files this write made: volume index -> temporary name.
    std::map<int, QString> made;
    // Borrowed pointers: the volumes own these streams. They serve to sync the files and to
    // recognise our stream in a volume later.
    std::map<int, TJclStream *> madeStreams;
    TJclCompressionVolumeEvent callerOnVolume = OnVolume;
    OnVolume = [&](TJclCompressionArchive &archive,
                   int index,
                   QString &fileName,
                   TJclStream *&stream,
                   bool &ownsStream) {
        // The caller goes first and may supply a stream or just a name; a temporary file is made
        // only for a name without a stream, and once per index.
        if (callerOnVolume)
            callerOnVolume(archive, index, fileName, stream, ownsStream);
        if (stream || fileName.isEmpty() || made.count(index))
            return;
        QString tmp;
        QString error;
        std::unique_ptr<TJclFileStream> file
            = DurableFiles::CreateBeside(fileName, 0666, tmp, error);
        if (!file) {
            AddLastError(error);
            return;
        }
        made[index] = tmp;
        madeStreams[index] = file.get();
        stream = file.release();
        ownsStream = true;
    };
    // A volume that still holds our stream lets go of it before the file is unlinked. The
    // comparison spares a stream that came from the caller, and clearing the map makes a second
    // call harmless.
    auto discard = [&] {
        for (const auto &[index, tmp] : made) {
            if (index < VolumeCount() && Volumes(index)->Stream() == madeStreams[index])
                Volumes(index)->ReleaseStreams();
            ::unlink(Platform::PathBytes(tmp).constData());
        }
        made.clear();
    };
    // Runs on every way out. The replaced event refers to locals of this call, so it must not
    // outlive it.
    auto restore = qScopeGuard([&] {
        OnVolume = callerOnVolume;
        fCompressing = false;
        for (int i = 0; i < ItemCount(); ++i)
            Items(i)->ReleaseStream();
    });
    HRESULT result = S_OK;
    try {
        auto *split
            = new TJclDynamicSplitOutStream([this](int index) { return NeedVolumeStream(index); },
                                            [this](int index) { return NeedVolumeMaxSize(index); },
                                            false);
        split->OnError = [this](const QString &text) {
            AddLastError(text);
        };
        TSevenzipPtr<IOutStream> output(new TJclSevenzipOutStream(split, true, false));
        TSevenzipPtr<IArchiveUpdateCallback> callback(new TJclSevenzipUpdateCallback(this));
        IOutArchive *outArchive = OutArchive();
        // The handler is kept between runs, so the settings are applied anew each time, before
        // UpdateItems starts to write.
        ApplySevenzipArchiveProperties(this, outArchive);
        result = outArchive->UpdateItems(output.get(), std::uint32_t(ItemCount()), callback.get());
        output.reset();
        callback.reset();
        // An item that could not be read fails the write with its own text (7-Zip alone may
        // store it as empty and answer success).
        const QStringList errors = LastErrors();
        // E_ABORT skips both checks, since a cancel gets its own exception after this block.
        if (result != E_ABORT && errors.size() > errorsBefore)
            throw EJclCompressionError(errors.at(errorsBefore));
        if (result != E_ABORT)
            CheckSevenzipResult(result);
        CheckOperationSuccess();
    } catch (...) {
        discard();
        throw;
    }
    if (result == E_ABORT || CancelCurrentOperation()) {
        discard();
        throw EJclCompressionCancelled();
    }
    // Complete: each volume synced, then moved to its name without replacing a file that
    // appeared meanwhile.
    QString error;
    // All files are synced before the first one is moved, so a failed sync leaves no final name
    // behind.
    for (const auto &[index, tmp] : made) {
        if (!DurableFiles::Sync(madeStreams[index], error)) {
            discard();
            throw EJclCompressionError(error);
        }
    }
    // Volumes already under their final names. If volumes 0 and 1 are in place and 2 fails, both
    // are removed again and discard takes the temporary files that are left, so no partial set
    // remains.
    std::vector<QString> placed;
    for (const auto &[index, tmp] : made) {
        TJclCompressionVolume *volume = Volumes(index);
        const QString target = volume->FileName();
        if (volume->Stream() == madeStreams[index])
            volume->ReleaseStreams();
        if (!DurableFiles::Move(tmp, target, true, error)) {
            for (const QString &name : placed)
                ::unlink(Platform::PathBytes(name).constData());
            discard();
            throw EJclCompressionError(error);
        }
        placed.push_back(target);
    }
    made.clear();
}

// ---- the writer formats ----

namespace {

// Puts one public constructor, taking the class record, on top of whichever settings layer is
// chosen, so that the factories can create every format in the same way.
template<typename Settings>
class TJclSevenzipWriter : public Settings
{
public:
    explicit TJclSevenzipWriter(const TJclCompressionArchiveClass &archiveClass)
        : Settings(archiveClass)
    {}
};

using WriterBase = TJclSevenzipCompressArchive;

// The vector owns the records, while the array and the hash point into them. Each record has its
// own allocation, so its address stays the same when the vector grows.
struct WriterClasses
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
        c->Kind = TJclArchiveKind::Compress;
        c->ArchiveName = QString::fromLatin1(name);
        c->ArchiveExtensions = extensions;
        c->ArchiveSubExtensions = QString::fromLatin1(subExtensions);
        c->ArchiveCLSID = SevenzipFormatCLSID(format);
        c->MultipleItemContainer = true;
        SetArchiveClassFactories<TJclSevenzipWriter<T>>(*c);
        // The plain pointers are taken before the move, which leaves c empty.
        array.append(c.get());
        byName.insert(c->ClassName, c.get());
        classes.push_back(std::move(c));
    }

    WriterClasses()
    {
        // This call builds the reader table if it does not exist yet. Taking its masks keeps the
        // zip writer and reader on one list of extensions; "*.zip" alone is the fallback.
        const TJclCompressionArchiveClass *zipReader
            = SevenzipDecompressFormat(QStringLiteral("TJclZipDecompressArchive"));
        const QString zipMasks = zipReader ? zipReader->ArchiveExtensions : QStringLiteral("*.zip");
        add<TJclZipSettings<WriterBase>>(
            "TJclZipCompressArchive", "Zip archive", zipMasks, "", 0x01);
        add<TJclBZ2Settings<WriterBase>>("TJclBZ2CompressArchive",
                                         "BZip2 archive",
                                         QStringLiteral("*.bz2;*.bzip2;*.tbz2;*.tbz"),
                                         ".tbz2=.tar;.tbz=.tar",
                                         0x02);
        add<TJcl7zSolidSettings<WriterBase>>(
            "TJcl7zCompressArchive", "7z archive", QStringLiteral("*.7z"), "", 0x07);
        // Tar, Swf and Wim use the writer base directly, without a settings layer of their own.
        add<WriterBase>("TJclTarCompressArchive", "Tar archive", QStringLiteral("*.tar"), "", 0xEE);
        add<TJclGZipSettings<WriterBase>>("TJclGZipCompressArchive",
                                          "GZip archive",
                                          QStringLiteral("*.gz;*.gzip;*.tgz;*.tpz"),
                                          ".tgz=.tar;.tpz=.tar",
                                          0xEF);
        add<TJclXzSettings<WriterBase>>(
            "TJclXzCompressArchive", "Xz archive", QStringLiteral("*.xz;*.txz"), ".txz=.tar", 0x0C);
        add<WriterBase>(
            "TJclSwfcCompressArchive", "Swf archive", QStringLiteral("*.swf"), "", 0xD8);
        add<WriterBase>(
            "TJclWimCompressArchive", "Wim archive", QStringLiteral("*.wim;*.swm"), "", 0xE6);
    }
};

// The table lives until the program ends, so references and pointers given out from it stay valid.
const WriterClasses &Writers()
{
    static const WriterClasses writers; // thread-safe initialisation
    return writers;
}

} // namespace

const TJclCompressionArchiveClassArray &SevenzipCompressFormats()
{
    return Writers().array;
}

const TJclCompressionArchiveClass *SevenzipCompressFormat(const QString &className)
{
    return Writers().byName.value(className);
}

} // namespace Archives
