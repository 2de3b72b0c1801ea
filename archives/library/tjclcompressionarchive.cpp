/*
 * Implements the part of reading, writing and updating archives that does not depend on the
 * format: items, volumes and the archive classes that own both. For writing, AddFile and
 * AddDirectory fill items and AppendItem settles duplicate names. For extraction, Begin opens the
 * destination, Prepare picks an entry's place, the item's Stream opens its output on first use,
 * FinishItemOutput puts it in place, and End sets folder attributes and drops what is unfinished.
 * Volume streams are opened when their index is asked for. An out-of-place update writes temporary
 * volumes and then puts them over the old ones.
 */
#include "archives/library/tjclcompressionarchive.h"

#include "archives/library/safeextraction.h"
#include "archives/library/tjclcompressionarchiveformats.h"
#include "platform/leftovers.h"
#include "platform/rawfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace Archives {

namespace {

// The extension of a name, "." included: from its last ".", when no "/" or ";" follows it.
QString ExtensionOf(const QString &name)
{
    const int dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return QString();
    const int separator = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u';'));
    // "a.tar.gz" gives ".gz". In "dir.d/file" the "/" at 5 comes after the dot at 3, so the dot
    // belongs to the folder and the answer is empty.
    return separator > dot ? QString() : name.mid(dot);
}

QString FileNamePart(const QString &path)
{
    // Without a separator both searches give -1, and mid(0) returns the whole path.
    const int separator = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u';'));
    return path.mid(separator + 1);
}

// The entries of a folder by path, read as bytes so that a name that is not UTF-8 keeps its
// bytes (see SevenzipNameText): its folders, or else its files and links. A link is never
// followed; fifos, sockets and devices are left out (reading one would block or never end).
QStringList FolderEntries(const QString &folder, bool folders)
{
    // A folder that cannot be opened gives an empty list, the same as an empty folder, and no
    // error.
    QStringList result;
    const QByteArray path = SevenzipNameBytes(folder);
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return result;
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // The type comes from fstatat and not from d_type, which some file systems leave unknown.
        // An entry that vanished since readdir is passed over.
        struct stat st;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (folders ? S_ISDIR(st.st_mode) : (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
            names.append(name);
    }
    ::closedir(dir);
    // readdir gives no particular order; sorting by bytes makes the order of the entries
    // repeatable.
    std::sort(names.begin(), names.end());
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    for (const QByteArray &name : names)
        result.append(prefix + SevenzipNameText(name));
    return result;
}

} // namespace

std::uint64_t CurrentFileTime()
{
    // Milliseconds times 1,000,000 are the nanoseconds UnixNsToFileTime expects.
    return UnixNsToFileTime(QDateTime::currentMSecsSinceEpoch() * 1000000);
}

// Opens a file as a stream in the given mode. Null with an empty error means that a file to be
// read does not exist; null with a text means that opening failed. Callers pass the text to
// AddLastError, which ignores an empty one, so a missing volume leaves no message.
std::unique_ptr<TJclStream>
OpenArchiveFileStream(const QString &fileName, TJclStreamAccess access, QString &error)
{
    error.clear();
    const QByteArray path = SevenzipNameBytes(fileName);
    struct stat st;
    // stat follows links, so a link to nowhere counts as missing, and so does a folder.
    const bool exists
        = !path.isEmpty() && ::stat(path.constData(), &st) == 0 && !S_ISDIR(st.st_mode);
    int flags = O_CLOEXEC;
    switch (access) {
    case TJclStreamAccess::saCreate:
        // saCreate is the mode that empties an existing file; saWriteOnly and saReadWrite keep its
        // contents and create it when missing.
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case TJclStreamAccess::saReadOnly:
    case TJclStreamAccess::saReadOnlyDenyNone:
        if (!exists)
            return nullptr;
        flags |= O_RDONLY;
        break;
    case TJclStreamAccess::saWriteOnly:
        flags |= O_WRONLY | O_CREAT;
        break;
    case TJclStreamAccess::saReadWrite:
        flags |= O_RDWR | O_CREAT;
        break;
    }
    // Reached with the writing modes alone: for reading, an empty name has already been answered
    // as a file that does not exist.
    if (path.isEmpty()) {
        error = QStringLiteral("Cannot open a file without a name");
        return nullptr;
    }
    const int fd = ::open(path.constData(), flags, 0666);
    if (fd < 0) {
        error = QStringLiteral("Cannot open \"%1\": %2").arg(fileName, Platform::ErrorText(errno));
        return nullptr;
    }
    return std::make_unique<TJclFileStream>(fd, fileName);
}

// ---- items ----

struct TJclCompressionItem::PendingOutput
{
    // Stays null after Prepare until TJclCompressionItem::Stream first asks for it, so an entry
    // whose stream is not requested makes no temporary file.
    std::unique_ptr<TSafeOutput> output;
    QList<QByteArray> components; // below the destination; empty for a name given by OnExtract
    QString derivedFileName;      // the name PrepareExtraction made from the packed name
};

TJclCompressionItem::TJclCompressionItem(TJclCompressionArchive *archive)
    : fArchive(archive)
{}

TJclCompressionItem::~TJclCompressionItem()
{
    ReleaseStream();
}

// Meant for an OnExtract handler: Prepare clears name and flag before it calls the handler and
// reads them afterwards. The flag is separate so that an empty name still counts as given, and is
// then refused for having no components.
void TJclCompressionItem::SetExtractName(const QString &relativeName)
{
    fExtractName = relativeName;
    fExtractNameSet = true;
}

// Valid says that the field holds a value, modified that it was set through a setter.
void TJclCompressionItem::markWritten(TJclCompressionItemProperty property)
{
    fValidProperties |= PropertyBit(property);
    fModifiedProperties |= PropertyBit(property);
}

// Generates a getter and a setter around one field. The setter asks CheckPropertyWrite before it
// touches the field, so when that throws, the item keeps its old value and flags.
#define ZELVO_ITEM_PROPERTY(Type, Name, field, property)                                           \
    Type TJclCompressionItem::Name() const                                                         \
    {                                                                                              \
        CheckPropertyRead(property);                                                               \
        return field;                                                                              \
    }                                                                                              \
    void TJclCompressionItem::Set##Name(Type value)                                                \
    {                                                                                              \
        CheckPropertyWrite(property);                                                              \
        field = value;                                                                             \
        markWritten(property);                                                                     \
    }
// The same pair for texts, differing in that the setter takes a const reference.
#define ZELVO_ITEM_TEXT_PROPERTY(Name, field, property)                                            \
    QString TJclCompressionItem::Name() const                                                      \
    {                                                                                              \
        CheckPropertyRead(property);                                                               \
        return field;                                                                              \
    }                                                                                              \
    void TJclCompressionItem::Set##Name(const QString &value)                                      \
    {                                                                                              \
        CheckPropertyWrite(property);                                                              \
        field = value;                                                                             \
        markWritten(property);                                                                     \
    }

ZELVO_ITEM_PROPERTY(std::int64_t, PackedSize, fPackedSize, ipPackedSize)
ZELVO_ITEM_PROPERTY(std::int64_t, FileSize, fFileSize, ipFileSize)
ZELVO_ITEM_PROPERTY(std::uint32_t, Attributes, fAttributes, ipAttributes)
ZELVO_ITEM_PROPERTY(std::uint64_t, CreationTime, fCreationTime, ipCreationTime)
ZELVO_ITEM_PROPERTY(std::uint64_t, LastAccessTime, fLastAccessTime, ipLastAccessTime)
ZELVO_ITEM_PROPERTY(std::uint64_t, LastWriteTime, fLastWriteTime, ipLastWriteTime)
ZELVO_ITEM_PROPERTY(std::uint32_t, CRC, fCRC, ipCRC)
ZELVO_ITEM_PROPERTY(bool, Encrypted, fEncrypted, ipEncrypted)
ZELVO_ITEM_PROPERTY(std::uint32_t, PosixAttrib, fPosixAttrib, ipPosixAttrib)
ZELVO_ITEM_TEXT_PROPERTY(Comment, fComment, ipComment)
ZELVO_ITEM_TEXT_PROPERTY(HostOS, fHostOS, ipHostOS)
ZELVO_ITEM_TEXT_PROPERTY(HostFS, fHostFS, ipHostFS)
ZELVO_ITEM_TEXT_PROPERTY(User, fUser, ipUser)
ZELVO_ITEM_TEXT_PROPERTY(Group, fGroup, ipGroup)
ZELVO_ITEM_TEXT_PROPERTY(Method, fMethod, ipMethod)
ZELVO_ITEM_TEXT_PROPERTY(Link, fLink, ipLink)

QString TJclCompressionItem::PackedName() const
{
    CheckPropertyRead(ipPackedName);
    return fPackedName;
}

void TJclCompressionItem::SetPackedName(const QString &value)
{
    // More than a shortcut: for an indexed item RenamePackedName would find the unchanged name
    // taken, by this very item, and throw.
    if (value == fPackedName && IsValid(ipPackedName))
        return;
    CheckPropertyWrite(ipPackedName);
    // The index of names is changed before the field, so a name that is already taken throws while
    // the item still has its old one. For an archive that only reads, the cast gives null and
    // there is no index to keep.
    if (auto *writer = dynamic_cast<TJclCompressArchive *>(fArchive))
        writer->RenamePackedName(this, fPackedName, value);
    fPackedName = value;
    markWritten(ipPackedName);
}

QString TJclCompressionItem::PackedExtension() const
{
    CheckPropertyRead(ipPackedExtension);
    // A packed name takes precedence; the stored extension serves entries without one.
    return fPackedName.isEmpty() ? fPackedExtension : ExtensionOf(fPackedName);
}

void TJclCompressionItem::SetPackedExtension(const QString &value)
{
    CheckPropertyWrite(ipPackedExtension);
    // Stored with its dot, so "gz" and ".gz" both end as ".gz"; an empty value stays empty.
    fPackedExtension = !value.isEmpty() && !value.startsWith(u'.') ? u'.' + value : value;
    markWritten(ipPackedExtension);
}

QString TJclCompressionItem::FileName() const
{
    CheckPropertyRead(ipFileName);
    return fFileName;
}

// Besides storing the name, reads size, attributes and times of that file from the disk into the
// item. When lstat fails, only the name is stored and the other properties stay as they were.
void TJclCompressionItem::SetFileName(const QString &value)
{
    CheckPropertyWrite(ipFileName);
    fFileName = value;
    if (value.isEmpty()) {
        // An empty name means "no file", so the property stops being valid instead of holding an
        // empty text.
        fValidProperties &= ~PropertyBit(ipFileName);
        fModifiedProperties &= ~PropertyBit(ipFileName);
        return;
    }
    markWritten(ipFileName);
    struct stat st;
    // lstat: a link is stored as a link (its target as its data), never followed.
    if (fArchive && ::lstat(SevenzipNameBytes(value).constData(), &st) == 0) {
        SetFileSize(S_ISDIR(st.st_mode) ? 0 : st.st_size);
        // The POSIX mode goes into the upper 16 bits, where PosixMode finds it again: a regular
        // file with 0644 has the mode 0x81A4 and so contributes 0x81A40000.
        std::uint32_t attributes = kUnixExtensionAttribute | (std::uint32_t(st.st_mode) << 16);
        if (S_ISDIR(st.st_mode))
            attributes |= kDirectoryAttribute;
        SetAttributes(attributes);
        const std::uint64_t written
            = UnixNsToFileTime(std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
        // stat reports no creation time, so the write time stands in for it.
        SetCreationTime(written);
        SetLastAccessTime(
            UnixNsToFileTime(std::int64_t(st.st_atim.tv_sec) * 1000000000 + st.st_atim.tv_nsec));
        SetLastWriteTime(written);
        SetHostOS(QStringLiteral("Unix"));
    }
}

// Gives the item's stream and opens it on first use. In an extraction OpenItemStream returns null
// on purpose and leaves a TSafeOutput in fPending, whose stream is then the answer; outside one it
// returns a stream that the item keeps.
TJclStream *TJclCompressionItem::Stream()
{
    CheckPropertyRead(ipStream);
    // An output that is already open must not be created a second time when the stream is asked
    // for again.
    const bool pendingOpen = fPending && fPending->output;
    if (!fStream && !pendingOpen && !fFileName.isEmpty() && fArchive) {
        QString error;
        std::unique_ptr<TJclStream> opened = fArchive->OpenItemStream(*this, error);
        if (opened)
            fStream = opened.release(); // freed by ReleaseStream: the item opened it
        else if (!(fPending && fPending->output))
            fArchive->AddLastError(error);
    }
    if (!fStream && fPending && fPending->output)
        return fPending->output->Stream();
    return fStream;
}

void TJclCompressionItem::SetStream(TJclStream *value)
{
    CheckPropertyWrite(ipStream);
    // Before the new value is stored, as this decides from the present owner flag and file name
    // whether the old stream is deleted.
    ReleaseStream();
    fStream = value;
    if (value) {
        markWritten(ipStream);
    } else {
        fValidProperties &= ~PropertyBit(ipStream);
        fModifiedProperties &= ~PropertyBit(ipStream);
    }
}

bool TJclCompressionItem::Directory() const
{
    return Attributes() & kDirectoryAttribute;
}

void TJclCompressionItem::SetDirectory(bool value)
{
    // Works on the field, not on Attributes(), so it also does for an item whose attributes were
    // not set yet, and it keeps the other bits.
    SetAttributes(value ? fAttributes | kDirectoryAttribute : fAttributes & ~kDirectoryAttribute);
}

TJclCompressionItemKind TJclCompressionItem::Kind() const
{
    return Directory() ? TJclCompressionItemKind::ikDirectory : TJclCompressionItemKind::ikFile;
}

// The mode stored as a property of its own wins over the one in the upper half of the attributes.
// 0 means that neither is known; callers then use the default permissions.
std::uint32_t TJclCompressionItem::PosixMode() const
{
    if (IsValid(ipPosixAttrib))
        return fPosixAttrib;
    if (IsValid(ipAttributes) && (fAttributes & kUnixExtensionAttribute))
        return fAttributes >> 16;
    return 0;
}

bool TJclCompressionItem::IsSymbolicLink() const
{
    return S_ISLNK(PosixMode());
}

void TJclCompressionItem::ReleaseStream()
{
    // A stream is deleted when the item owns it or when it has a file name, since a stream beside
    // a file name was opened by the item itself. A handler's stream must therefore not be kept
    // together with a file name.
    if (fStream && (fOwnsStream || !fFileName.isEmpty()))
        delete fStream;
    fStream = nullptr;
}

// True when something was given up or removed. While an output is pending, the file under the
// final name is not this item's yet, so it is left alone.
bool TJclCompressionItem::RemoveOutputFile()
{
    if (fPending) {
        fPending.reset(); // the temporary file goes, the user's file stays
        return true;
    }
    const QByteArray path = SevenzipNameBytes(fFileName);
    struct stat st;
    if (fFileName.isEmpty() || ::lstat(path.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(path.constData()) == 0;
}

bool TJclCompressionItem::ApplyFileTimes()
{
    // The stream is closed first, so that a late write cannot change the times set below.
    ReleaseStream();
    if (fFileName.isEmpty())
        return false;
    // Falls back from write time to creation time to access time. With none valid, 0 becomes
    // kNoFileTime through FileTimeToUnixNs and the write time is left as it is.
    const std::uint64_t write = IsValid(ipLastWriteTime)    ? fLastWriteTime
                                : IsValid(ipCreationTime)   ? fCreationTime
                                : IsValid(ipLastAccessTime) ? fLastAccessTime
                                                            : 0;
    // futimens takes the access time first and the write time second.
    const timespec times[2] = {
        UnixNsTimeSpec(IsValid(ipLastAccessTime) ? FileTimeToUnixNs(fLastAccessTime) : kNoFileTime),
        UnixNsTimeSpec(FileTimeToUnixNs(write)),
    };
    const int fd
        = ::open(SevenzipNameBytes(fFileName).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const bool ok = ::futimens(fd, times) == 0;
    ::close(fd);
    return ok;
}

bool TJclCompressionItem::PrepareExtraction(int)
{
    // A plain item has no extraction; the reader's and the updater's items override this.
    return false;
}

// Names the archive inside a single-file archive. Without a packed name it works from the first
// volume: "backup.tar.gz.001" loses ".001", then ".gz", and ".tar" is left as the inner extension,
// giving "backup.tar".
QString TJclCompressionItem::GetNestedArchiveName() const
{
    if (IsValid(ipPackedName))
        return fPackedName;
    QString name;
    if (fArchive && fArchive->VolumeCount() > 0)
        name = FileNamePart(fArchive->Volumes(0)->FileName());
    if (name.endsWith(QStringLiteral(".001"), Qt::CaseInsensitive))
        name.chop(4);
    const QString outer = ExtensionOf(name);
    name.chop(outer.size());
    QString inner = ExtensionOf(name);
    name.chop(inner.size());
    // A joined extension such as "backup.tgz" leaves no inner one. Then the packed extension is
    // used, or else the format's list of pairs: one like ".tgz=.tar" would give "backup.tar".
    if (inner.isEmpty()) {
        if (IsValid(ipPackedExtension)) {
            inner = fPackedExtension;
        } else if (!name.isEmpty() && fArchive) {
            for (const QString &pair :
                 fArchive->ArchiveSubExtensions().split(u';', Qt::SkipEmptyParts)) {
                const int equals = pair.indexOf(u'=');
                // equals > 0 passes over an element without "=" or with nothing before it.
                if (equals > 0 && pair.left(equals).compare(outer, Qt::CaseInsensitive) == 0) {
                    inner = pair.mid(equals + 1);
                    break;
                }
            }
        }
    }
    if (name.isEmpty() && inner.isEmpty())
        throw EJclCompressionError(QStringLiteral("Property is not available"));
    return name + inner;
}

std::unique_ptr<TJclStream> TJclCompressionItem::GetNestedArchiveStream()
{
    throw EJclCompressionError(QStringLiteral("Nested archive is not supported"));
}

void TJclCompressItem::CheckPropertyWrite(TJclCompressionItemProperty property) const
{
    // The method is refused for items being written, whatever state the archive is in; the other
    // properties are refused only while it is compressing.
    if (property == ipMethod)
        throw EJclCompressionError(QStringLiteral("write is not an supported operation."));
    auto *writer = dynamic_cast<TJclCompressArchive *>(Archive());
    if (!writer)
        throw std::bad_cast();
    writer->CheckNotCompressing();
}

// For an archive known only by its base class. When it is no reader, fReader stays null, and
// writing a property or preparing an extraction throws std::bad_cast.
TJclDecompressItem::TJclDecompressItem(TJclCompressionArchive *archive)
    : TJclCompressionItem(archive)
    , fReader(dynamic_cast<TJclDecompressArchive *>(archive))
{}

TJclDecompressItem::TJclDecompressItem(TJclDecompressArchive *reader)
    : TJclCompressionItem(reader)
    , fReader(reader)
{}

void TJclDecompressItem::CheckPropertyWrite(TJclCompressionItemProperty) const
{
    if (!fReader)
        throw std::bad_cast();
    // Entries must not change while their extraction runs. Prepare and FinishItemOutput therefore
    // set the item's fields directly instead of going through the setters.
    fReader->CheckNotDecompressing();
}

bool TJclDecompressItem::PrepareExtraction(int index)
{
    if (!fReader)
        throw std::bad_cast();
    // The archive works on a copy of the pointer, and the result is stored without SetStream: that
    // one would throw during an extraction and would release the previous stream.
    TJclStream *stream = fStream;
    const bool answer = fReader->PrepareExtraction(index, fFileName, stream, fOwnsStream);
    fStream = stream;
    return answer;
}

void TJclUpdateItem::CheckPropertyWrite(TJclCompressionItemProperty) const
{
    auto *writer = dynamic_cast<TJclCompressArchive *>(Archive());
    if (!writer)
        throw std::bad_cast();
    writer->CheckNotCompressing();
}

bool TJclUpdateItem::PrepareExtraction(int index)
{
    // The same steps as for TJclDecompressItem, but the archive is looked up with each call and
    // has to be an updater.
    auto *updater = dynamic_cast<TJclUpdateArchive *>(Archive());
    if (!updater)
        throw std::bad_cast();
    TJclStream *stream = fStream;
    const bool answer = updater->PrepareExtraction(index, fFileName, stream, fOwnsStream);
    fStream = stream;
    return answer;
}

// ---- volumes ----

TJclCompressionVolume::TJclCompressionVolume(TJclStream *stream,
                                             TJclStream *tmpStream,
                                             bool ownsStream,
                                             bool ownsTmpStream,
                                             const QString &fileName,
                                             const QString &tmpFileName,
                                             std::int64_t volumeMaxSize)
    : fFileName(fileName)
    , fTmpFileName(tmpFileName)
    , fStream(stream)
    , fTmpStream(tmpStream)
    , fOwnsStream(ownsStream)
    , fOwnsTmpStream(ownsTmpStream)
    , fVolumeMaxSize(volumeMaxSize)
{}

TJclCompressionVolume::~TJclCompressionVolume()
{
    ReleaseStreams();
}

// Each of the two streams is deleted only under its own flag. Both pointers end as null, so
// calling it again does nothing.
void TJclCompressionVolume::ReleaseStreams()
{
    if (fOwnsStream)
        delete fStream;
    fStream = nullptr;
    if (fOwnsTmpStream)
        delete fTmpStream;
    fTmpStream = nullptr;
}

// ---- archive base ----

TJclCompressionArchive::TJclCompressionArchive(const TJclCompressionArchiveClass &archiveClass)
    : fClass(&archiveClass)
{}

TJclCompressionArchive::~TJclCompressionArchive() = default;

void TJclCompressionArchive::Construct(TJclStream *volume0,
                                       std::int64_t volumeMaxSize,
                                       bool ownVolume)
{
    fVolumeMaxSize = volumeMaxSize;
    if (volume0)
        AddVolume(volume0, volumeMaxSize, ownVolume);
    // Called from here and not from the constructor, since derived classes override it and a
    // constructor would not reach their versions.
    InitializeSettings();
}

void TJclCompressionArchive::Construct(const QString &volumeFileName,
                                       std::int64_t volumeMaxSize,
                                       bool volumeMask)
{
    // With a mask no volume is added yet: the mask is stored, and NeedVolumeStream forms the names
    // as indices are asked for.
    fVolumeMaxSize = volumeMaxSize;
    if (volumeMask)
        fVolumeFileNameMask = volumeFileName;
    else
        AddVolume(volumeFileName, volumeMaxSize);
    InitializeSettings();
}

QString TJclCompressionArchive::ArchiveName() const
{
    return fClass->ArchiveName;
}
QString TJclCompressionArchive::ArchiveExtensions() const
{
    return fClass->ArchiveExtensions;
}
QString TJclCompressionArchive::ArchiveSubExtensions() const
{
    return fClass->ArchiveSubExtensions;
}
QByteArray TJclCompressionArchive::ArchiveSignature() const
{
    return fClass->ArchiveSignature();
}
bool TJclCompressionArchive::MultipleItemContainer() const
{
    return fClass->MultipleItemContainer;
}

int TJclCompressionArchive::AddVolume(const QString &volumeFileName, std::int64_t volumeMaxSize)
{
    return AddVolume(volumeFileName, QString(), volumeMaxSize);
}

int TJclCompressionArchive::AddVolume(const QString &volumeFileName,
                                      const QString &tmpVolumeFileName,
                                      std::int64_t volumeMaxSize)
{
    // The streams are null until the volume is needed. Both owner flags are true, because streams
    // opened later for these names belong to the volume.
    fVolumes.push_back(std::make_unique<TJclCompressionVolume>(
        nullptr, nullptr, true, true, volumeFileName, tmpVolumeFileName, volumeMaxSize));
    return int(fVolumes.size()) - 1;
}

int TJclCompressionArchive::AddVolume(TJclStream *volumeStream,
                                      std::int64_t volumeMaxSize,
                                      bool ownsStream)
{
    // The null temporary stream is marked as owned, so one opened later for this volume is freed
    // with it.
    return AddVolume(volumeStream, nullptr, volumeMaxSize, ownsStream, true);
}

int TJclCompressionArchive::AddVolume(TJclStream *volumeStream,
                                      TJclStream *tmpVolumeStream,
                                      std::int64_t volumeMaxSize,
                                      bool ownsStream,
                                      bool ownsTmpStream)
{
    fVolumes.push_back(std::make_unique<TJclCompressionVolume>(volumeStream,
                                                               tmpVolumeStream,
                                                               ownsStream,
                                                               ownsTmpStream,
                                                               QString(),
                                                               QString(),
                                                               volumeMaxSize));
    return int(fVolumes.size()) - 1;
}

void TJclCompressionArchive::ClearItems()
{
    fItems.clear();
}

void TJclCompressionArchive::ClearVolumes()
{
    fVolumes.clear();
    // Otherwise a new volume with the old index would pass for the current one, and
    // NeedVolumeStream would return its stream without opening it.
    fVolumeIndex = -1;
}

void TJclCompressionArchive::SelectAll()
{
    for (auto &item : fItems)
        item->SetSelected(true);
}

void TJclCompressionArchive::UnselectAll()
{
    for (auto &item : fItems)
        item->SetSelected(false);
}

void TJclCompressionArchive::ClearOperationSuccess()
{
    // osNoOperation marks an entry that was not handled; CheckOperationSuccess passes over it just
    // as over osOK.
    for (auto &item : fItems)
        item->SetOperationSuccess(osNoOperation);
}

// Turns the results of a finished run into one exception with a line for each failed entry;
// returns quietly when there is none.
void TJclCompressionArchive::CheckOperationSuccess() const
{
    // One line per entry not written, naming it.
    QStringList lines;
    // Stays true while each failure found is osUnknownError, and goes to the exception, so that
    // its catcher can tell entries that were merely not written from damaged ones.
    bool refusals = true;
    for (const auto &item : fItems) {
        const TJclCompressionOperationSuccess success = item->OperationSuccess();
        if (success == osNoOperation || success == osOK)
            continue;
        // An entry without a name is reported by its index.
        const QString name = item->IsValid(ipPackedName) ? SevenzipDisplayName(item->PackedName())
                                                         : QString::number(IndexOfItem(item.get()));
        // 7-Zip reports a wrong password as damaged data of the encrypted entry.
        const bool encrypted = item->IsValid(ipEncrypted) && item->Encrypted();
        const QString suspect = encrypted ? QStringLiteral(" (wrong password?)") : QString();
        refusals = refusals && success == osUnknownError;
        switch (success) {
        case osUnsupportedMethod:
            lines << QStringLiteral("Unsupported method in \"%1\"").arg(name);
            break;
        case osDataError:
            lines << QStringLiteral("Data error in \"%1\"%2").arg(name, suspect);
            break;
        case osCRCError:
            lines << QStringLiteral("CRC error in \"%1\"%2").arg(name, suspect);
            break;
        case osWrongPassword:
            lines << QStringLiteral("Wrong password for \"%1\"").arg(name);
            break;
        default:
            // Refused or not writable: the reason stands in LastErrors.
            lines << QStringLiteral("\"%1\" was not written").arg(name);
            break;
        }
    }
    if (!lines.isEmpty())
        throw EJclEntriesNotWritten(lines.join(u'\n'), refusals);
}

QStringList TJclCompressionArchive::LastErrors() const
{
    // The list is copied under the lock, so the caller can walk its copy while another thread adds
    // to the original.
    QMutexLocker locker(&fErrorsLock);
    return fLastErrors;
}

void TJclCompressionArchive::AddLastError(const QString &text)
{
    // Lets callers pass on an error text without testing it first; an empty one means that there
    // was no error.
    if (text.isEmpty())
        return;
    QMutexLocker locker(&fErrorsLock);
    fLastErrors.append(text);
}

bool TJclCompressionArchive::QueryPassword()
{
    // Without a handler the answer is yes, and the password stays whatever was set before.
    if (!OnOpenPassword)
        return true;
    return OnOpenPassword(*this, fPassword);
}

// The return value tells the caller whether to go on: false once a cancel was requested, which the
// handler itself may do during this call.
bool TJclCompressionArchive::ReportProgress(std::int64_t value, std::int64_t maxValue)
{
    if (OnProgress)
        OnProgress(*this, value, maxValue);
    return !fCancelCurrentOperation;
}

bool TJclCompressionArchive::ReportRatio(std::int64_t inSize, std::int64_t outSize)
{
    if (OnRatio)
        OnRatio(*this, inSize, outSize);
    return !fCancelCurrentOperation;
}

TJclStream *TJclCompressionArchive::OpenVolumeFile(const QString &fileName)
{
    QString error;
    std::unique_ptr<TJclStream> stream = OpenArchiveFileStream(fileName, VolumeAccess(), error);
    AddLastError(error);
    return stream.release();
}

// Gives the stream of the volume at index, opening it when needed, and makes that volume the
// current one. Asking for the current index again rewinds its stream and does not call OnVolume.
// Null means that there is no such volume, or that it could not be opened.
TJclStream *TJclCompressionArchive::NeedVolumeStream(int index)
{
    if (index == fVolumeIndex) {
        if (index < 0 || index >= VolumeCount())
            return nullptr;
        TJclStream *stream = fVolumes[size_t(index)]->fStream;
        if (stream)
            stream->Seek(0, 0);
        return stream;
    }
    // Starting values for a volume not in the list yet: under a mask its name is formed from the
    // index, and its stream will be owned, as it is opened here.
    bool ownsStream = !fVolumeFileNameMask.isEmpty();
    QString fileName = fVolumeFileNameMask.isEmpty()
                           ? QString()
                           : FormatVolumeName(fVolumeFileNameMask, index + fVolumeIndexOffset);
    TJclStream *stream = nullptr;
    const bool existing = index >= 0 && index < VolumeCount();
    if (existing) {
        TJclCompressionVolume &volume = *fVolumes[size_t(index)];
        stream = volume.fStream;
        ownsStream = volume.fOwnsStream;
        fileName = volume.fFileName;
    }
    // The handler sees name, stream and owner flag by reference and may replace them; a stream it
    // sets keeps the file from being opened below.
    if (OnVolume)
        OnVolume(*this, index, fileName, stream, ownsStream);
    if (existing) {
        TJclCompressionVolume &volume = *fVolumes[size_t(index)];
        if (!stream)
            stream = OpenVolumeFile(fileName);
        // Compared first, as the handler may return the same stream. The old owner flag decides
        // here, so it must not be overwritten before this.
        if (volume.fStream != stream && volume.fOwnsStream)
            delete volume.fStream;
        volume.fFileName = fileName;
        volume.fStream = stream;
        volume.fOwnsStream = ownsStream;
    } else {
        while (VolumeCount() < index)
            AddVolume(FormatVolumeName(fVolumeFileNameMask, index + fVolumeIndexOffset),
                      fVolumeMaxSize);
        if (!stream && !fileName.isEmpty())
            stream = OpenVolumeFile(fileName);
        // A volume is added only when it has a stream. Asking for the one after the last therefore
        // returns null and does not lengthen the list.
        if (stream) {
            fVolumes.push_back(std::make_unique<TJclCompressionVolume>(
                stream, nullptr, ownsStream, true, fileName, QString(), fVolumeMaxSize));
        }
    }
    fVolumeIndex = index;
    return stream;
}

// The handler is asked while index is not the current volume. Its answer is stored in the volume,
// so that once the volume has become current the stored size is returned without another question.
std::int64_t TJclCompressionArchive::NeedVolumeMaxSize(int index)
{
    const bool existing = index >= 0 && index < VolumeCount();
    if (index != fVolumeIndex) {
        std::int64_t size = existing ? fVolumes[size_t(index)]->fVolumeMaxSize : fVolumeMaxSize;
        if (OnVolumeMaxSize)
            OnVolumeMaxSize(*this, index, size);
        if (existing) {
            fVolumes[size_t(index)]->fVolumeMaxSize = size;
        } else {
            while (VolumeCount() < index)
                AddVolume(FormatVolumeName(fVolumeFileNameMask, index + fVolumeIndexOffset),
                          fVolumeMaxSize);
            AddVolume(FormatVolumeName(fVolumeFileNameMask, index + fVolumeIndexOffset), size);
        }
    }
    return index >= 0 && index < VolumeCount() ? fVolumes[size_t(index)]->fVolumeMaxSize
                                               : fVolumeMaxSize;
}

std::unique_ptr<TJclStream> TJclCompressionArchive::OpenItemStream(TJclCompressionItem &item,
                                                                   QString &error)
{
    // Default for an item backed by a file; the reader and the updater divert this while an
    // entry's output is pending.
    return OpenArchiveFileStream(item.FileName(), ItemAccess(), error);
}

void TJclCompressionArchive::FinishItemOutput(TJclCompressionItem &item, bool)
{
    // The result does not matter here: the file that was read is closed either way, so that a long
    // run does not pile up open files.
    item.ReleaseStream();
}

void TJclCompressionArchive::AppendItemToList(std::unique_ptr<TJclCompressionItem> item)
{
    fItems.push_back(std::move(item));
}

int TJclCompressionArchive::IndexOfItem(const TJclCompressionItem *item) const
{
    for (size_t i = 0; i < fItems.size(); ++i) {
        if (fItems[i].get() == item)
            return int(i);
    }
    return -1;
}

// Hands the item over instead of destroying it. index must be valid, and the items after it move
// down by one. The writer's index of names is not touched; ForgetPackedName does that.
std::unique_ptr<TJclCompressionItem> TJclCompressionArchive::TakeItem(int index)
{
    std::unique_ptr<TJclCompressionItem> item = std::move(fItems[size_t(index)]);
    fItems.erase(fItems.begin() + index);
    return item;
}

// ---- writer ----

std::unique_ptr<TJclCompressionItem> TJclCompressArchive::CreateItem()
{
    return std::make_unique<TJclCompressItem>(this);
}

void TJclCompressArchive::CheckNotCompressing() const
{
    // Changing the list or an item during compression would pull entries from under the running
    // operation, so it is refused with an exception.
    if (fCompressing)
        throw EJclCompressionError(QStringLiteral("Operation is not supported while compressing"));
}

int TJclCompressArchive::AddFile(const QString &packedName, const QString &fileName)
{
    CheckNotCompressing();
    std::unique_ptr<TJclCompressionItem> item = CreateItem();
    item->SetPackedName(packedName);
    item->SetFileName(fileName);
    return AppendItem(std::move(item));
}

// Adds an entry whose data comes from a stream. When duplicate handling turns the entry down, the
// item is destroyed, and a stream given with ownsStream goes with it.
int TJclCompressArchive::AddFile(const QString &packedName, TJclStream *stream, bool ownsStream)
{
    CheckNotCompressing();
    std::unique_ptr<TJclCompressionItem> item = CreateItem();
    item->SetPackedName(packedName);
    item->SetStream(stream);
    item->SetOwnsStream(ownsStream);
    // The data starts at the current position: a stream of 300 bytes standing at 100 counts as
    // 200. A null stream gives an empty entry.
    item->SetFileSize(stream ? stream->Size() - stream->Position() : 0);
    item->SetAttributes(0);
    const std::uint64_t now = CurrentFileTime();
    item->SetCreationTime(now);
    item->SetLastAccessTime(now);
    item->SetLastWriteTime(now);
    item->SetHostOS(QStringLiteral("Unix"));
    return AppendItem(std::move(item));
}

// Places a file below fBaseRelName as it lies below fBaseDirName: with "docs" and "/home/u/docs",
// the file "/home/u/docs/a/b" becomes "docs/a/b".
QString TJclCompressArchive::MakePackedName(const QString &fileName) const
{
    QString relative = QDir(fBaseDirName).relativeFilePath(fileName);
    QString joined = fBaseRelName.isEmpty() ? u'/' + relative : fBaseRelName + u'/' + relative;
    joined = QDir::cleanPath(joined);
    // The "/" put in front for an empty base is taken off again after cleaning, since packed names
    // are relative.
    if (fBaseRelName.isEmpty() && joined.startsWith(u'/'))
        joined.remove(0, 1);
    return joined;
}

// Adds a folder entry and, on request, its files and the tree below it. Returns the folder's
// index, or -1 when a duplicate was skipped; with recursion it returns the item count from before
// the call.
int TJclCompressArchive::AddDirectory(const QString &packedName,
                                      const QString &dirName,
                                      bool recurseIntoDir,
                                      bool addFilesInDir)
{
    CheckNotCompressing();
    if (!dirName.isEmpty()) {
        fBaseRelName = packedName;
        // One trailing "/" is removed, except from the root folder, which consists of nothing
        // else.
        fBaseDirName = dirName.endsWith(u'/') && dirName.size() > 1 ? dirName.chopped(1) : dirName;
        fAddFilesInDir = addFilesInDir;
    }
    if (recurseIntoDir) {
        const int before = ItemCount();
        // The folder itself and its own files first, by the branch without recursion; the walk
        // then handles the folders below.
        AddDirectory(packedName, dirName, false, addFilesInDir);
        // Depth first, each folder before what it holds.
        std::function<void(const QString &)> walk = [&](const QString &parent) {
            for (const QString &folder : FolderEntries(parent, true)) {
                // The call below makes the subfolder the new base. Restoring both values keeps the
                // names in the walk relative to the folder it began with.
                const QString base = fBaseRelName;
                const QString baseDir = fBaseDirName;
                AddDirectory(MakePackedName(folder), folder, false, addFilesInDir);
                fBaseRelName = base;
                fBaseDirName = baseDir;
                walk(folder);
            }
        };
        walk(fBaseDirName);
        return before;
    }
    std::unique_ptr<TJclCompressionItem> item = CreateItem();
    // Set by hand because an entry without a dirName has no file from which SetFileName could
    // learn that it is a folder.
    item->SetDirectory(true);
    item->SetPackedName(packedName);
    if (!dirName.isEmpty())
        item->SetFileName(dirName);
    const int index = AppendItem(std::move(item));
    if (!dirName.isEmpty() && addFilesInDir) {
        for (const QString &file : FolderEntries(dirName, false)) {
            // FolderEntries gives whole paths; the part after the last "/" is the name within this
            // folder.
            const QString name = file.mid(file.lastIndexOf(u'/') + 1);
            AddFile(packedName.isEmpty() ? name : packedName + u'/' + name, file);
        }
    }
    return index;
}

// Builds the index from name to item when it is first needed; an archive without duplicate checks
// does not pay for it. Of several items with one name the first is kept.
void TJclCompressArchive::buildPackedNames()
{
    if (fPackedNames)
        return;
    fPackedNames = std::make_unique<std::map<QString, TJclCompressionItem *>>();
    for (const auto &item : fItems)
        fPackedNames->emplace(item->PackedName(), item.get()); // duplicates ignored
}

// Adds the item under the duplicate rules and returns its index, or -1 when it was skipped. dcNone
// checks nothing. dcAll compares with all indexed names and records new ones. dcExisting compares
// only and records nothing, so two entries added after the index was built may share a name.
int TJclCompressArchive::AppendItem(std::unique_ptr<TJclCompressionItem> item)
{
    if (fDuplicateCheck == TJclCompressionDuplicateCheck::dcNone) {
        AppendItemToList(std::move(item));
        return ItemCount() - 1;
    }
    buildPackedNames();
    const QString name = item->PackedName();
    int index = -1;
    if (fDuplicateCheck == TJclCompressionDuplicateCheck::dcAll) {
        // emplace tests and records in one step. When the name is taken it changes nothing, and
        // item is still ours for the duplicate action below.
        if (fPackedNames->emplace(name, item.get()).second) {
            AppendItemToList(std::move(item));
            index = ItemCount() - 1;
        }
    } else if (fPackedNames->find(name) == fPackedNames->end()) {
        AppendItemToList(std::move(item));
        index = ItemCount() - 1;
    }
    if (index >= 0)
        return index;
    switch (fDuplicateAction) {
    case TJclCompressionDuplicateAction::daError:
        throw EJclCompressionError(
            QStringLiteral("The file %1 already exists in the archive").arg(name));
    // The new item is destroyed on return and the old one stays.
    case TJclCompressionDuplicateAction::daSkip:
        return -1;
    case TJclCompressionDuplicateAction::daOverwrite:
        break;
    }
    const auto entry = fPackedNames->find(name);
    const int old = IndexOfItem(entry->second);
    // Destroys the old item, so the pointer in the index is invalid until the lines below replace
    // or remove it. The new item goes to the end of the list, not to the old one's place.
    if (old >= 0)
        fItems.erase(fItems.begin() + old);
    if (fDuplicateCheck == TJclCompressionDuplicateCheck::dcAll)
        entry->second = item.get();
    else
        fPackedNames->erase(entry);
    AppendItemToList(std::move(item));
    return ItemCount() - 1;
}

void TJclCompressArchive::RenamePackedName(TJclCompressionItem *item,
                                           const QString &oldName,
                                           const QString &newName)
{
    if (!fPackedNames)
        return;
    const auto entry = fPackedNames->find(oldName);
    // Names may occur twice while the index holds one item for each; a rename of the other item
    // must not move this entry.
    if (entry == fPackedNames->end() || entry->second != item)
        return;
    // Tested before anything is erased, so the exception leaves the index as it was.
    if (fPackedNames->count(newName))
        throw EJclCompressionError(
            QStringLiteral("The file %1 already exists in the archive").arg(newName));
    fPackedNames->erase(entry);
    fPackedNames->emplace(newName, item);
}

void TJclCompressArchive::ForgetPackedName(const QString &name, const TJclCompressionItem *item)
{
    if (!fPackedNames)
        return;
    const auto entry = fPackedNames->find(name);
    // Removes the entry only when it stands for this very item, not for another of the same name.
    if (entry != fPackedNames->end() && entry->second == item)
        fPackedNames->erase(entry);
}

// ---- extraction ----

TJclArchiveExtraction::~TJclArchiveExtraction()
{
    if (DestinationFd >= 0)
        ::close(DestinationFd);
}

void TJclArchiveExtraction::CheckNotDecompressing() const
{
    if (Decompressing)
        throw EJclCompressionError(
            QStringLiteral("Operation is not supported while decompressing"));
}

// Decides where the entry at index goes, before its data arrives. It derives a name below the
// destination, lets OnExtract change it or supply a stream, makes the folders and leaves a
// PendingOutput in the item. False means that the entry is not to be extracted; fExtractionRefused
// then tells a refused name or folder from the handler's no.
bool TJclArchiveExtraction::Prepare(int index,
                                    QString &fileName,
                                    TJclStream *&stream,
                                    bool &ownsStream)
{
    // -1 means that this is no run over the whole archive, so the marker must stay as it is.
    if (ExtractingAllIndex != -1)
        ExtractingAllIndex = index;
    TJclCompressionItem &item = *fArchive.Items(index);
    // Drops what an earlier attempt at the same entry left, including its temporary file.
    item.fPending.reset();
    item.fExtractionRefused = false;
    auto pending = std::make_unique<TJclCompressionItem::PendingOutput>();
    // A file name or a stream set beforehand is the caller's choice and is not derived from the
    // archive.
    if (fileName.isEmpty() && !stream) {
        const QString packedName = item.IsValid(ipPackedName) ? item.fPackedName : QString();
        QString name = packedName;
        if (name.isEmpty() && fArchive.VolumeCount() > 0) {
            const QString volume = FileNamePart(fArchive.Volumes(0)->FileName());
            // An entry without a name is called after the archive: volume "data.gz" with the
            // packed extension ".tar" gives "data.tar".
            name = volume.left(volume.size() - ExtensionOf(volume).size()) + item.PackedExtension();
        }
        QString error;
        if (!SafeEntryComponents(name, pending->components, error)) {
            fArchive.AddLastError(error);
            item.fExtractionRefused = true;
            return false;
        }
        // As text, bytes that are not UTF-8 show as U+FFFD; the bytes written stay in components.
        fileName = DestinationDir + Platform::PathText(pending->components.join('/'));
        // Remembered to find out below whether the handler changed the name.
        pending->derivedFileName = fileName;
    }
    bool answer = true;
    TJclStream *const given = stream;
    item.fExtractName.clear();
    item.fExtractNameSet = false;
    if (OnExtract)
        answer = OnExtract(fArchive, index, fileName, stream, ownsStream);
    if (stream && stream != given)
        fileName.clear(); // the handler's stream: never freed for a file name it does not have
    // With a stream the data goes there, so no folder is made and no output is left pending.
    if (!answer || stream)
        return answer;
    if (item.fExtractNameSet) {
        // Another name below the destination: held to the same guard as the entry's own.
        QString error;
        if (!SafeEntryComponents(item.fExtractName, pending->components, error)) {
            fArchive.AddLastError(error);
            item.fExtractionRefused = true;
            return false;
        }
        // The displayed name follows the new components, which are what the output is opened by.
        fileName = DestinationDir + Platform::PathText(pending->components.join('/'));
    } else if (fileName != pending->derivedFileName) {
        // Without components the output is opened by fFileName. The entry also cannot take part in
        // hard links, since those work below the destination.
        pending->components.clear(); // the handler chose the file itself
    }
    if (AutoCreateSubDir && !pending->components.isEmpty() && DestinationFd >= 0) {
        const bool folder = item.Directory();
        // For a folder all components are made, for a file all but the last: "a/b/c.txt" makes "a"
        // and "a/b".
        const int count = int(pending->components.size()) - (folder ? 0 : 1);
        QString error;
        const int fd = OpenFolderBelow(DestinationFd, pending->components, count, true, error);
        if (fd < 0) {
            fArchive.AddLastError(error);
            item.fExtractionRefused = true;
            return false;
        }
        ::close(fd);
    } else if (AutoCreateSubDir && !fileName.isEmpty()) {
        QDir().mkpath(item.Directory() ? fileName : QFileInfo(fileName).path());
    }
    // Set last, so an entry refused above or given a stream by the handler has no pending output,
    // and OwnsOutput says no to it.
    item.fPending = std::move(pending);
    return true;
}

bool TJclArchiveExtraction::OwnsOutput(const TJclCompressionItem &item) const
{
    // Both are needed: outside an extraction, the same item's file name stands for a file to be
    // read.
    return Decompressing && item.fPending;
}

// Opens the target's folder and has TSafeOutput make the output in it. Needs a pending output, so
// OwnsOutput is to be asked first.
std::unique_ptr<TJclStream> TJclArchiveExtraction::OpenItemStream(TJclCompressionItem &item,
                                                                  QString &error)
{
    TJclCompressionItem::PendingOutput &pending = *item.fPending;
    int folderFd = -1;
    QByteArray name;
    if (!pending.components.isEmpty() && DestinationFd >= 0) {
        // Nothing is created at this point; missing folders were made by Prepare when that was
        // wanted, and otherwise this fails with an error.
        folderFd = OpenFolderBelow(
            DestinationFd, pending.components, int(pending.components.size()) - 1, false, error);
        name = pending.components.last();
    } else {
        const QByteArray path = SevenzipNameBytes(item.fFileName);
        const int slash = path.lastIndexOf('/');
        // "/a/b.txt" has its folder in "/a". In "/b.txt" the slash is at 0 and the folder is the
        // root; "b.txt" has no slash and lies in the current folder.
        const QByteArray folder = slash > 0    ? path.left(slash)
                                  : slash == 0 ? QByteArray("/")
                                               : QByteArray(".");
        name = path.mid(slash + 1);
        folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0)
            error = QStringLiteral("Cannot open the folder of \"%1\": %2")
                        .arg(item.fFileName, Platform::ErrorText(errno));
    }
    if (folderFd < 0)
        return nullptr;
    // Create takes over folderFd, so it is not closed here. On failure output stays null and error
    // holds the reason.
    pending.output
        = TSafeOutput::Create(folderFd, name, item.fFileName, item.IsSymbolicLink(), error);
    return nullptr; // the item reaches the output's stream through its pending output
}

// Ends an entry after its data. On success a file or symbolic link is put in place, a folder waits
// for End, and a hard link is made or set aside until its target exists. A failure found here is
// recorded in LastErrors and as the entry's osUnknownError.
void TJclArchiveExtraction::FinishItemOutput(TJclCompressionItem &item, bool succeeded)
{
    item.ReleaseStream();
    if (!item.fPending)
        return;
    // Taken out of the item, so that each return below discards the output unless it is put back
    // explicitly.
    std::unique_ptr<TJclCompressionItem::PendingOutput> pending = std::move(item.fPending);
    if (!succeeded)
        return; // the temporary file goes with it
    // 0 from PosixMode means "not known" and becomes -1, the default permissions. & 0777 drops the
    // file type and the set-id and sticky bits.
    const int mode = item.PosixMode() ? int(item.PosixMode() & 0777) : -1;
    const std::int64_t write
        = item.IsValid(ipLastWriteTime) ? FileTimeToUnixNs(item.fLastWriteTime) : kNoFileTime;
    const std::int64_t access
        = item.IsValid(ipLastAccessTime) ? FileTimeToUnixNs(item.fLastAccessTime) : kNoFileTime;
    if (item.Directory()) {
        // A folder without components was named by the handler; its attributes are not set at the
        // end.
        if (!pending->components.isEmpty())
            fPendingFolderTimes.push_back(&item);
        item.fPending = std::move(pending); // kept for the folder's attributes at the end
        return;
    }
    if (!pending->output)
        return; // nothing was opened: its error is already in LastErrors
    QString error;
    bool linkInside = true;
    if (pending->output->IsLink()) {
        // For a link entry the output collects the target text in memory, which is what makes this
        // cast valid.
        auto *data = static_cast<TJclMemoryStream *>(pending->output->Stream());
        // Some formats (ISO Rock Ridge) give the target as a property, not as the entry's data.
        if (data->Data().isEmpty() && item.IsValid(ipLink) && !item.fLink.isEmpty()) {
            const QByteArray target = SevenzipNameBytes(item.fLink);
            data->Write(target.constData(), target.size());
        }
        // Without components there is no known place below the destination to measure the target
        // against, so the link counts as leading outside.
        linkInside = !pending->components.isEmpty()
                     && IsLinkTargetInside(pending->components, data->Data());
    }
    QList<QByteArray> linked;
    // An entry already waiting for its linked data is not treated as a link again: now it has the
    // data and is committed as a file.
    const bool hardLink = !item.fHardLink.isEmpty() && !item.fAwaitingLinkedData
                          && !pending->output->IsLink() && !pending->components.isEmpty();
    if (hardLink) {
        QString refused;
        if (!SafeEntryComponents(item.fHardLink, linked, refused)) {
            fArchive.AddLastError(refused);
            item.SetOperationSuccess(osUnknownError);
            return;
        }
        // fWritten maps the name in the archive to the place on disk, so a target that the handler
        // renamed is still found.
        const auto written = fWritten.constFind(linked.join('/'));
        if (written == fWritten.cend()) {
            // The linked entry is not written in this run: this entry gets a copy of its data.
            item.fAwaitingLinkedData = true;
            // Put back so that the output stays open for the copied data. The index goes to the
            // list that TakeAwaitingLinks hands out.
            item.fPending = std::move(pending);
            for (int i = 0; i < fArchive.ItemCount(); ++i) {
                if (fArchive.Items(i) == &item)
                    fAwaitingLinks.append(i);
            }
            return;
        }
        linked = *written;
    }
    // Saved before the flag is cleared, because the registration below depends on it.
    const bool copied = item.fAwaitingLinkedData;
    item.fAwaitingLinkedData = false;
    // A hard link takes the place of the (empty) output: its data and times are its file's.
    if (hardLink)
        pending->output->Discard();
    // The discarded output left no file behind, so makeHardLink can put the link under the final
    // name.
    if (hardLink ? !makeHardLink(item, linked, pending->components, error)
                 : !pending->output->Commit(mode, access, write, linkInside, error)) {
        fArchive.AddLastError(error);
        item.SetOperationSuccess(osUnknownError);
        return;
    }
    if (!pending->components.isEmpty() && !pending->output->IsLink()) {
        QString refused;
        QList<QByteArray> own;
        // Registered after the commit, so later hard links find files that really exist. Symbolic
        // links are left out.
        if (item.IsValid(ipPackedName) && SafeEntryComponents(item.fPackedName, own, refused))
            fWritten.insert(own.join('/'), pending->components);
        // A copy of an entry not written: the other links to that entry link to the copy.
        if (copied && SafeEntryComponents(item.fHardLink, own, refused))
            fWritten.insert(own.join('/'), pending->components);
    }
}

// Tries a waiting entry again as a link, which works once another copy of its target has been
// registered in fWritten. Clearing the flag is what makes FinishItemOutput look there again; if
// the target is still missing, the entry goes back to waiting.
void TJclArchiveExtraction::RetryAwaitingLink(int index)
{
    TJclCompressionItem &item = *fArchive.Items(index);
    if (!item.fAwaitingLinkedData || !item.fPending)
        return;
    item.fAwaitingLinkedData = false;
    FinishItemOutput(item, true);
}

// Links the file at target to the name link, both given as components below the destination. Both
// folders are opened without following links and without creating anything.
bool TJclArchiveExtraction::makeHardLink(TJclCompressionItem &item,
                                         const QList<QByteArray> &target,
                                         const QList<QByteArray> &link,
                                         QString &error)
{
    // Made beside the entry's own output under a free name, then put over it with one rename.
    const int targetFd
        = OpenFolderBelow(DestinationFd, target, int(target.size()) - 1, false, error);
    if (targetFd < 0)
        return false;
    const int linkFd = OpenFolderBelow(DestinationFd, link, int(link.size()) - 1, false, error);
    if (linkFd < 0) {
        ::close(targetFd);
        return false;
    }
    const QByteArray temp = Platform::TemporaryEntryName({}, "link");
    ::unlinkat(linkFd, temp.constData(), 0);
    // linkat fails when the new name exists, so the link is made under a temporary name and
    // renameat then replaces a file already there in one step.
    const bool made
        = ::linkat(targetFd, target.last().constData(), linkFd, temp.constData(), 0) == 0
          && ::renameat(linkFd, temp.constData(), linkFd, link.last().constData()) == 0;
    if (!made) {
        error = QStringLiteral("Cannot make the hard link \"%1\" to \"%2\": %3")
                    .arg(Platform::PathText(link.join('/')),
                         Platform::PathText(target.join('/')),
                         Platform::ErrorText(errno));
        ::unlinkat(linkFd, temp.constData(), 0);
    }
    ::close(targetFd);
    ::close(linkFd);
    Q_UNUSED(item);
    return made;
}

// Pairs each waiting link with the entry that holds its data: first the index of that entry, or -1
// when the archive has none, then the index of the link. The list is emptied, so a second call
// gives only links added since.
QList<QPair<int, int>> TJclArchiveExtraction::TakeAwaitingLinks()
{
    QList<QPair<int, int>> result;
    for (const int index : std::as_const(fAwaitingLinks)) {
        TJclCompressionItem &link = *fArchive.Items(index);
        QList<QByteArray> wanted;
        QString error;
        SafeEntryComponents(link.fHardLink, wanted, error);
        int found = -1;
        for (int i = 0; i < fArchive.ItemCount() && found < 0; ++i) {
            TJclCompressionItem &candidate = *fArchive.Items(i);
            QList<QByteArray> own;
            // Compared by components and not by text, so "./a//b" and "a/b" are the same entry.
            // The link itself is ruled out, as are folders.
            if (i != index && candidate.IsValid(ipPackedName) && !candidate.Directory()
                && SafeEntryComponents(candidate.fPackedName, own, error) && own == wanted)
                found = i;
        }
        result.append({found, index});
    }
    fAwaitingLinks.clear();
    return result;
}

// Prepares a run: resets what the last one left in the items, makes the destination if wanted and
// holds it open until End. Throws when an extraction is already running. When the destination
// cannot be opened, the error is recorded and the run is not stopped here.
void TJclArchiveExtraction::Begin(const QString &destinationDir, bool autoCreateSubDir, bool all)
{
    CheckNotDecompressing();
    DestinationDir = destinationDir;
    // Ends in "/" so that Prepare can append a name directly. An empty destination stays empty, as
    // a "/" would make it the root folder.
    if (!destinationDir.isEmpty() && !destinationDir.endsWith(u'/'))
        DestinationDir += u'/';
    AutoCreateSubDir = autoCreateSubDir;
    Decompressing = true;
    if (all)
        ExtractingAllIndex = 0;
    fPendingFolderTimes.clear();
    fWritten.clear();
    fAwaitingLinks.clear();
    for (int i = 0; i < fArchive.ItemCount(); ++i) {
        TJclCompressionItem &item = *fArchive.Items(i);
        item.fPending.reset();
        item.fExtractionRefused = false;
        item.fAwaitingLinkedData = false;
        // Entries not selected keep the result of an earlier run.
        if (all || item.Selected())
            item.SetOperationSuccess(osNoOperation);
    }
    if (!destinationDir.isEmpty()) {
        if (autoCreateSubDir)
            QDir().mkpath(destinationDir);
        // The descriptor pins the folder: entries are opened relative to it, so renaming the
        // folder during the run does not send them elsewhere.
        DestinationFd = ::open(Platform::PathBytes(destinationDir).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (DestinationFd < 0)
            fArchive.AddLastError(QStringLiteral("Cannot open the folder \"%1\": %2")
                                      .arg(destinationDir, Platform::ErrorText(errno)));
    }
}

// Closes a run, whether it finished or was broken off. The order matters: folder attributes need
// the pending outputs and the open destination, so both are given up only afterwards.
void TJclArchiveExtraction::End()
{
    // Folder times last, deepest first, so that writing their entries did not change them.
    for (auto it = fPendingFolderTimes.rbegin(); it != fPendingFolderTimes.rend(); ++it) {
        TJclCompressionItem &item = **it;
        if (!item.fPending || DestinationFd < 0)
            continue;
        const int mode = item.PosixMode() ? int(item.PosixMode() & 0777) : -1;
        const std::int64_t write
            = item.IsValid(ipLastWriteTime) ? FileTimeToUnixNs(item.fLastWriteTime) : kNoFileTime;
        const std::int64_t access
            = item.IsValid(ipLastAccessTime) ? FileTimeToUnixNs(item.fLastAccessTime) : kNoFileTime;
        QString error;
        if (!ApplyFolderAttributes(
                DestinationFd, item.fPending->components, mode, access, write, error))
            fArchive.AddLastError(error);
    }
    fPendingFolderTimes.clear();
    fWritten.clear();
    fAwaitingLinks.clear();
    for (int i = 0; i < fArchive.ItemCount(); ++i) {
        TJclCompressionItem &item = *fArchive.Items(i);
        // osOK alone would count such an entry as done, although its data was only awaited; it is
        // turned into a failure with a message.
        if (item.fAwaitingLinkedData && item.fPending && item.OperationSuccess() == osOK) {
            // Its linked entry's data never came: nothing of it is written.
            fArchive.AddLastError(
                QStringLiteral("The hard link \"%1\" was not made: its entry \"%2\" was not "
                               "found")
                    .arg(SevenzipDisplayName(item.fPackedName),
                         SevenzipDisplayName(item.fHardLink)));
            item.SetOperationSuccess(osUnknownError);
        }
        item.fAwaitingLinkedData = false;
        item.fPending.reset(); // an unfinished entry (cancelled, failed) leaves nothing behind
        item.ReleaseStream();
    }
    if (DestinationFd >= 0)
        ::close(DestinationFd);
    DestinationFd = -1;
    DestinationDir.clear();
    // From here on item properties can be written again, and files are opened in the ordinary way.
    Decompressing = false;
    ExtractingAllIndex = -1;
    fArchive.SetCurrentItemIndex(-1);
}

// ---- reader ----

std::unique_ptr<TJclCompressionItem> TJclDecompressArchive::CreateItem()
{
    return std::make_unique<TJclDecompressItem>(this);
}

void TJclDecompressArchive::CheckNotDecompressing() const
{
    fExtraction.CheckNotDecompressing();
}

// Does nothing by default; a format that can extract overrides this and the next.
void TJclDecompressArchive::ExtractSelected(const QString &, bool) {}
void TJclDecompressArchive::ExtractAll(const QString &, bool) {}

bool TJclDecompressArchive::PrepareExtraction(int index,
                                              QString &fileName,
                                              TJclStream *&stream,
                                              bool &ownsStream)
{
    return fExtraction.Prepare(index, fileName, stream, ownsStream);
}

std::unique_ptr<TJclStream> TJclDecompressArchive::OpenItemStream(TJclCompressionItem &item,
                                                                  QString &error)
{
    // Both meanings of an item's file name meet here: a target while its output is pending, and
    // otherwise a file to open.
    if (fExtraction.OwnsOutput(item))
        return fExtraction.OpenItemStream(item, error);
    return TJclCompressionArchive::OpenItemStream(item, error);
}

void TJclDecompressArchive::FinishItemOutput(TJclCompressionItem &item, bool succeeded)
{
    fExtraction.FinishItemOutput(item, succeeded);
}

void TJclDecompressArchive::BeginExtraction(const QString &destinationDir,
                                            bool autoCreateSubDir,
                                            bool all)
{
    fExtraction.Begin(destinationDir, autoCreateSubDir, all);
}

void TJclDecompressArchive::EndExtraction()
{
    fExtraction.End();
}

// ---- updater ----

std::unique_ptr<TJclCompressionItem> TJclUpdateArchive::CreateItem()
{
    return std::make_unique<TJclUpdateItem>(this);
}

void TJclUpdateArchive::InitializeSettings()
{
    TJclCompressArchive::InitializeSettings();
    // Set after the base class, so that this value stands: new entries are compared with those the
    // archive already has.
    SetDuplicateCheck(TJclCompressionDuplicateCheck::dcExisting);
}

void TJclUpdateArchive::CheckNotDecompressing() const
{
    // The updater derives from the writer and has the extraction as a member, so it has to pass on
    // both guards separately.
    fExtraction.CheckNotDecompressing();
}

bool TJclUpdateArchive::PrepareExtraction(int index,
                                          QString &fileName,
                                          TJclStream *&stream,
                                          bool &ownsStream)
{
    return fExtraction.Prepare(index, fileName, stream, ownsStream);
}

std::unique_ptr<TJclStream> TJclUpdateArchive::OpenItemStream(TJclCompressionItem &item,
                                                              QString &error)
{
    // The same choice as in the reader; entries to be added are read from their files through the
    // second way.
    if (fExtraction.OwnsOutput(item))
        return fExtraction.OpenItemStream(item, error);
    return TJclCompressionArchive::OpenItemStream(item, error);
}

void TJclUpdateArchive::FinishItemOutput(TJclCompressionItem &item, bool succeeded)
{
    fExtraction.FinishItemOutput(item, succeeded);
}

void TJclUpdateArchive::BeginExtraction(const QString &destinationDir,
                                        bool autoCreateSubDir,
                                        bool all)
{
    fExtraction.Begin(destinationDir, autoCreateSubDir, all);
}

void TJclUpdateArchive::EndExtraction()
{
    fExtraction.End();
}

// ---- out-of-place updater ----

void TJclOutOfPlaceUpdateArchive::InitializeSettings()
{
    TJclUpdateArchive::InitializeSettings();
    fReplaceVolumes = true;
    // No temporary volume is current yet, so the first request for index 0 opens one.
    fTmpVolumeIndex = -1;
}

TJclStream *TJclOutOfPlaceUpdateArchive::OpenTmpVolumeFile(const QString &fileName)
{
    QString error;
    std::unique_ptr<TJclStream> stream = OpenArchiveFileStream(fileName, TmpVolumeAccess(), error);
    // Empty when the stream was opened, and then nothing is added.
    AddLastError(error);
    return stream.release();
}

namespace {

// A temporary name that no file has yet, with the process's id (platform/leftovers.h):
// x.7z.zelvo-<pid>.tmp, then x.7z.zelvo-<pid>-1.tmp, ...
QString FreeTmpName(const QString &name)
{
    // An empty name means a volume without a file and must not turn into a temporary file.
    if (name.isEmpty())
        return name;
    const QByteArray bytes = Platform::PathBytes(name);
    Platform::Leftover made;
    // The caller appends ".tmp" to the volume's name; taken off here, "x.7z.tmp" leads back to
    // "x.7z".
    QByteArray base = bytes.endsWith(".tmp") ? bytes.chopped(4) : bytes;
    // A name that already has the temporary form is reduced to its original, so the suffixes do
    // not pile up when one is passed in again.
    if (Platform::ParseLeftover(bytes, made)
        && made.kind == Platform::Leftover::Kind::ArchiveUpdate)
        base = made.original;
    QByteArray candidate = Platform::ArchiveUpdateName(base, 0);
    for (int counter = 1; Platform::EntryExists(candidate); ++counter)
        candidate = Platform::ArchiveUpdateName(base, counter);
    return Platform::PathText(candidate);
}

} // namespace

// The counterpart of NeedVolumeStream for the new archive's volumes: returns the temporary stream
// for index and makes it current. Asking for the current one again rewinds it without calling
// OnTmpVolume.
TJclStream *TJclOutOfPlaceUpdateArchive::NeedTmpVolumeStream(int index)
{
    if (index == fTmpVolumeIndex) {
        if (index < 0 || index >= VolumeCount())
            return nullptr;
        TJclStream *stream = fVolumes[size_t(index)]->fTmpStream;
        if (stream)
            stream->Seek(0, 0);
        return stream;
    }
    bool ownsStream = !VolumeFileNameMask().isEmpty();
    QString fileName = VolumeFileNameMask().isEmpty()
                           ? QString()
                           : FormatVolumeName(VolumeFileNameMask(), index + VolumeIndexOffset())
                                 + QStringLiteral(".tmp");
    TJclStream *stream = nullptr;
    // A volume the old archive did not have: under a mask it gets its final name now, so that
    // it is put in place with the others.
    if (index >= VolumeCount() && !VolumeFileNameMask().isEmpty()) {
        // With two volumes and index 3, volumes 2 and 3 are added, each named by its own number.
        while (VolumeCount() <= index)
            AddVolume(FormatVolumeName(VolumeFileNameMask(), VolumeCount() + VolumeIndexOffset()),
                      VolumeMaxSize());
    }
    const bool existing = index >= 0 && index < VolumeCount();
    if (existing) {
        TJclCompressionVolume &volume = *fVolumes[size_t(index)];
        // A stream opened earlier is taken up again, together with its name and owner flag, so
        // switching between volumes loses nothing.
        stream = volume.fTmpStream;
        ownsStream = volume.fOwnsTmpStream;
        fileName = volume.fTmpFileName.isEmpty() ? volume.fFileName + QStringLiteral(".tmp")
                                                 : volume.fTmpFileName;
    }
    // Only a volume not opened yet gets a free name: coming back to one (7z rewrites its start
    // header at the end) must find its own file, which by then exists.
    if (!stream)
        fileName = FreeTmpName(fileName);
    // As with OnVolume, the handler may change name, stream and owner flag; a stream from it keeps
    // a temporary file from being opened.
    if (OnTmpVolume)
        OnTmpVolume(*this, index, fileName, stream, ownsStream);
    if (existing) {
        TJclCompressionVolume &volume = *fVolumes[size_t(index)];
        if (!stream)
            stream = OpenTmpVolumeFile(fileName);
        volume.fTmpFileName = fileName;
        volume.fTmpStream = stream;
        volume.fOwnsTmpStream = ownsStream;
    } else {
        while (VolumeCount() < index)
            AddVolume(FormatVolumeName(VolumeFileNameMask(), index + VolumeIndexOffset()),
                      VolumeMaxSize());
        if (!stream && !fileName.isEmpty())
            stream = OpenTmpVolumeFile(fileName);
        if (stream)
            fVolumes.push_back(std::make_unique<TJclCompressionVolume>(
                nullptr, stream, true, ownsStream, QString(), fileName, VolumeMaxSize()));
    }
    fTmpVolumeIndex = index;
    return stream;
}

// Writes the new archive to temporary volumes and then replaces the old ones, one after the other.
// With fReplaceVolumes off it stops after writing. A volume that cannot be replaced does not stop
// the others; the exception comes after the last one.
void TJclOutOfPlaceUpdateArchive::Compress()
{
    CompressToTmpVolumes();
    if (!fReplaceVolumes)
        return;
    bool allReplaced = true;
    for (auto &volume : fVolumes) {
        // Copied to locals because OnReplace gets them by reference and may change them; they are
        // stored back below in each case.
        QString tmpName = volume->fTmpFileName;
        QString name = volume->fFileName;
        TJclStream *tmpStream = volume->fTmpStream;
        TJclStream *stream = volume->fStream;
        bool ownsTmp = volume->fOwnsTmpStream;
        bool owns = volume->fOwnsStream;
        bool replaced = false;
        // A handler that answers true has done the replacing itself; false or no handler leads to
        // the ways below.
        if (OnReplace && OnReplace(*this, tmpName, name, tmpStream, stream, ownsTmp, owns)) {
            replaced = true;
        } else if (!tmpName.isEmpty() && !name.isEmpty() && (!tmpStream || ownsTmp)
                   && (!stream || owns)) {
            if (ownsTmp)
                delete tmpStream;
            if (owns)
                delete stream;
            tmpStream = nullptr;
            stream = nullptr;
            replaced = ::rename(Platform::PathBytes(tmpName).constData(),
                                Platform::PathBytes(name).constData())
                       == 0;
        } else if (tmpName.isEmpty() && name.isEmpty() && tmpStream && stream) {
            tmpStream->Seek(0, 0);
            stream->Seek(0, 0);
            char buffer[4096];
            std::int64_t copied = 0;
            for (;;) {
                const std::int64_t n = tmpStream->Read(buffer, sizeof buffer);
                if (n <= 0)
                    break;
                stream->Write(buffer, n);
                copied += n;
            }
            // Cuts off the rest of a longer old archive: 700 bytes copied over 1000 would leave
            // 300 old ones behind.
            stream->SetSize(copied);
            replaced = true;
        }
        volume->fTmpFileName = tmpName;
        volume->fFileName = name;
        volume->fTmpStream = tmpStream;
        volume->fStream = stream;
        volume->fOwnsTmpStream = ownsTmp;
        volume->fOwnsStream = owns;
        // A volume for which none of the ways applied counts as not replaced.
        allReplaced = allReplaced && replaced;
    }
    if (!allReplaced)
        throw EJclCompressionError(QStringLiteral("At least one compression volume could not be "
                                                  "replaced after an archive out-of-place update"));
}

} // namespace Archives
