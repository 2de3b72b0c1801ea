#include "archives/rar/unrarbinding.h"

#include "archives/library/safeextraction.h"
#include "archives/rar/rarheaderwalk.h"
#include "foundation/languages.h"
#include "platform/leftovers.h"
#include "platform/rawfiles.h"

#include <QRandomGenerator>

#include <archive.h>
#include <archive_entry.h>
#include <libdeflate.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace Archives;

namespace Unrar {

namespace {

constexpr int kDllVersion = 9;
// Nodes offered to libarchive for a volume set: one per volume, opened only when reached. More
// volumes than this are not followed.
constexpr int kMaxVolumes = 4096;
constexpr int kReadBlock = 1 << 20;
constexpr int kDecryptionText = 40593;
// The step in which libarchive's RAR 5 reader looks for a volume's signature.
constexpr qint64 kSignatureWindow = 512;

// libarchive converts names through the thread's locale: UTF-8 keeps RAR 4's UTF-16 names whole
// whatever the program's locale is, and leaves RAR 4's 8-bit names as their bytes.
class TUtf8Locale
{
public:
    TUtf8Locale()
    {
        static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        if (utf8)
            fPrevious = ::uselocale(utf8);
    }
    ~TUtf8Locale()
    {
        if (fPrevious)
            ::uselocale(fPrevious);
    }
    TUtf8Locale(const TUtf8Locale &) = delete;
    TUtf8Locale &operator=(const TUtf8Locale &) = delete;

private:
    locale_t fPrevious = locale_t(nullptr);
};

QByteArray utf16Bytes(const char16_t *text)
{
    if (!text)
        return QByteArray();
    return SevenzipNameBytes(QString::fromUtf16(text));
}

// Local time through localtime_r: QDateTime's local conversions call tzset() each time, and
// glibc then stats /etc/localtime, twice per entry of a listing.
unsigned dosTime(time_t seconds)
{
    struct tm t = {};
    if (!::localtime_r(&seconds, &t) || t.tm_year < 80 || t.tm_year > 207)
        return 0;
    return unsigned(((t.tm_year - 80) << 25) | ((t.tm_mon + 1) << 21) | (t.tm_mday << 16)
                    | (t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}

// 100 ns units since 1601 as a FILETIME's halves; 0 before 1601.
void fileTime(la_int64_t seconds, long nanoseconds, unsigned &low, unsigned &high)
{
    constexpr la_int64_t kEpochDifference = 11644473600; // 1601 to 1970 in seconds
    if (seconds < -kEpochDifference
        || seconds > (std::numeric_limits<la_int64_t>::max() / 10000000) - kEpochDifference) {
        low = high = 0;
        return;
    }
    const quint64 units
        = quint64(seconds + kEpochDifference) * 10000000u + quint64(nanoseconds / 100);
    low = unsigned(units & 0xFFFFFFFFu);
    high = unsigned(units >> 32);
}

unsigned windowsAttributes(mode_t mode)
{
    unsigned bits = 0;
    if (S_ISDIR(mode))
        bits |= 0x10;
    if (!(mode & 0222))
        bits |= 0x01;
    if (!S_ISDIR(mode))
        bits |= 0x20;
    return bits;
}

} // namespace

// One open archive: libarchive's reader over volume nodes, the headers walked by ourselves, and
// the entry being read.
struct TRarHandle
{
    struct TNode
    {
        TRarHandle *Owner = nullptr;
        int Index = 0;
    };

    archive *Archive = nullptr;
    archive_entry *Entry = nullptr; // libarchive's, valid until the next header
    std::vector<TNode> Nodes;
    int OpenMode = RAR_OM_LIST;
    UNRARCALLBACK Callback = nullptr;
    std::intptr_t UserData = 0;
    QByteArray Password;

    int Fd = -1;
    qint64 FileRemaining = 0; // bytes of the open volume after the read position
    qint64 Padding = 0;       // zero bytes served after the open volume's end
    QByteArray VolumePath;    // the volume in use
    QByteArray VolumeName;    // the name it has in the set (another file may stand in for it)
    bool NewNumbering = false;
    TRarWalk Walk; // the entries of every volume read so far
    bool VolumeFailed = false;
    bool Stopped = false; // the callback answered -1
    int EntryIndex = -1;
    bool HeaderPending = false; // read, neither skipped nor extracted yet
    QString LastError;
    bool LastErrorEncryption = false;
    std::vector<char> Buffer = std::vector<char>(kReadBlock);

    ~TRarHandle()
    {
        if (Archive)
            archive_read_free(Archive);
        closeVolume();
    }

    void closeVolume()
    {
        if (Fd >= 0)
            ::close(Fd);
        Fd = -1;
    }

    bool openVolume(const QByteArray &path)
    {
        closeVolume();
        Fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (Fd < 0) {
            LastError = QStringLiteral("Cannot open \"%1\": %2")
                            .arg(Platform::PathText(path), Platform::ErrorText(errno));
            return false;
        }
        struct stat info = {};
        ::fstat(Fd, &info);
        FileRemaining = info.st_size;
        VolumePath = path;
        if (VolumeName.isEmpty())
            VolumeName = path;
        Walk.WalkVolume(Fd);
        // At a volume's end block libarchive's RAR 5 reader looks for the next volume's
        // signature 512 bytes at a time, and reads the next header wherever a look-ahead it
        // cannot fill leaves it. After the last volume zeros fill the look-ahead, so it finds
        // the last volume's signature however short that volume is and ends exactly at the end.
        Padding = 0;
        if (Walk.IsVolume() && !Walk.MoreVolumes() && Walk.EndTail() >= 0)
            Padding = kSignatureWindow - Walk.EndTail() % kSignatureWindow;
        return true;
    }

    // Opens the volume after the one just finished, asking through the callback for a missing
    // one. Only when that volume said in its end block that more follow.
    bool nextVolume()
    {
        if (!Walk.MoreVolumes() || VolumeFailed || Stopped)
            return false;
        // Named after the set; a volume that stood in for one under another name may still
        // be followed by its own next one.
        QByteArray name = NextVolumeName(VolumeName, NewNumbering);
        bool exists = ::access(name.constData(), F_OK) == 0;
        if (!exists && VolumePath != VolumeName) {
            const QByteArray own = NextVolumeName(VolumePath, NewNumbering);
            if (::access(own.constData(), F_OK) == 0) {
                name = own;
                exists = true;
            }
        }
        const QByteArray expected = name;
        if (Callback) {
            std::vector<char> buffer(kVolumeNameSize, '\0');
            std::memcpy(buffer.data(),
                        name.constData(),
                        size_t(std::min<qsizetype>(name.size(), kVolumeNameSize - 1)));
            const int answer = Callback(UCM_CHANGEVOLUME,
                                        UserData,
                                        std::intptr_t(buffer.data()),
                                        exists ? RAR_VOL_NOTIFY : RAR_VOL_ASK);
            if (answer == -1) {
                Stopped = !exists;
                VolumeFailed = true;
                LastError
                    = QStringLiteral("The volume \"%1\" is missing").arg(Platform::PathText(name));
                return false;
            }
            if (!exists) {
                name = QByteArray(buffer.data());
                exists = ::access(name.constData(), F_OK) == 0;
            }
        }
        if (!exists) {
            VolumeFailed = true;
            LastError
                = QStringLiteral("The volume \"%1\" is missing").arg(Platform::PathText(name));
            return false;
        }
        if (!openVolume(name)) {
            VolumeFailed = true;
            return false;
        }
        VolumeName = expected;
        return true;
    }

    static la_ssize_t read(archive *, void *data, const void **buffer)
    {
        TNode *node = static_cast<TNode *>(data);
        TRarHandle *self = node->Owner;
        if (self->Fd < 0)
            return 0;
        const ssize_t n = ::read(self->Fd, self->Buffer.data(), self->Buffer.size());
        if (n < 0) {
            archive_set_error(self->Archive, errno, "Cannot read the archive");
            return -1;
        }
        if (n == 0 && self->Padding > 0) {
            std::memset(self->Buffer.data(), 0, size_t(self->Padding));
            *buffer = self->Buffer.data();
            return std::exchange(self->Padding, 0);
        }
        self->FileRemaining -= n;
        *buffer = self->Buffer.data();
        return n;
    }

    static la_int64_t skip(archive *, void *data, la_int64_t request)
    {
        TRarHandle *self = static_cast<TNode *>(data)->Owner;
        if (self->Fd < 0)
            return 0;
        // Never past this volume's end: the rest comes from the next node.
        const la_int64_t step = std::min<la_int64_t>(request, self->FileRemaining);
        if (step <= 0 || ::lseek(self->Fd, step, SEEK_CUR) < 0)
            return 0;
        self->FileRemaining -= step;
        return step;
    }

    static int switchNode(archive *, void *, void *next)
    {
        TRarHandle *self = static_cast<TNode *>(next)->Owner;
        // Failing the switch ends the data. Between entries the reader is let end there (see
        // nextReader): the RAR 5 reader looks 512 bytes ahead for the next volume's signature,
        // and a shorter last volume after it would then be read from a wrong offset.
        if (!self->Walk.EndsInsideEntry())
            return ARCHIVE_FATAL;
        self->closeVolume();
        return self->nextVolume() ? ARCHIVE_OK : ARCHIVE_FATAL;
    }

    static int closeNode(archive *, void *data)
    {
        static_cast<TNode *>(data)->Owner->closeVolume();
        return ARCHIVE_OK;
    }

    // Where an archive error came from: a volume that could not be had, or bad data.
    int failure(const char *fallback)
    {
        if (VolumeFailed)
            return ERAR_EOPEN;
        const char *text = Archive ? archive_error_string(Archive) : nullptr;
        LastError = QString::fromUtf8(text ? text : fallback);
        return ERAR_BAD_DATA;
    }

    // A libarchive reader over the volume open now and the ones after it.
    bool openReader()
    {
        archive *a = archive_read_new();
        Archive = a;
        archive_read_support_format_rar(a);
        archive_read_support_format_rar5(a);
        const int nodes = Walk.IsVolume() ? kMaxVolumes : 1;
        Nodes.resize(size_t(nodes));
        for (int i = 0; i < nodes; ++i) {
            Nodes[size_t(i)] = {this, i};
            archive_read_append_callback_data(a, &Nodes[size_t(i)]);
        }
        archive_read_set_read_callback(a, &TRarHandle::read);
        archive_read_set_skip_callback(a, &TRarHandle::skip);
        archive_read_set_switch_callback(a, &TRarHandle::switchNode);
        archive_read_set_close_callback(a, &TRarHandle::closeNode);
        return archive_read_open1(a) == ARCHIVE_OK;
    }

    // libarchive crosses into the next volume only inside an entry: at a volume's end between
    // two entries its RAR 4 reader reports the archive's end. When the end block says more
    // follow, a new reader goes on from the next volume.
    bool nextReader()
    {
        if (!Walk.MoreVolumes() || VolumeFailed || Stopped)
            return false;
        archive_read_free(Archive); // closes the volume just finished
        Archive = nullptr;
        if (!nextVolume())
            return false;
        if (!openReader()) {
            LastError = QStringLiteral("The volume \"%1\" is damaged")
                            .arg(Platform::PathText(VolumePath));
            VolumeFailed = true;
            return false;
        }
        return true;
    }

    int extract(const QByteArray &root, const QByteArray &relative);
    // Checked against the walked entry once its last part was read (walking a volume may
    // move the walked entries).
    int writeData(TSafeOutput &output);
};

bool RarLibraryAvailable()
{
    static const bool available = [] {
        archive *a = archive_read_new();
        if (!a)
            return false;
        const bool ok = archive_read_support_format_rar(a) == ARCHIVE_OK
                        && archive_read_support_format_rar5(a) == ARCHIVE_OK;
        archive_read_free(a);
        return ok;
    }();
    return available;
}

int RARGetDllVersion()
{
    return kDllVersion;
}

QString DecryptionUnsupportedText()
{
    return GetLangText(kDecryptionText);
}

QByteArray NextVolumeName(const QByteArray &path, bool newNumbering)
{
    const qsizetype slash = path.lastIndexOf('/');
    const qsizetype dot = path.lastIndexOf('.');
    const bool hasExtension = dot > slash;
    const QByteArray extension = hasExtension ? path.mid(dot + 1).toLower() : QByteArray();
    // The digit run to count up: the one before ".rar" with the new naming, else the extension's.
    qsizetype end = -1;
    if (newNumbering && extension == "rar") {
        end = dot;
    } else if (hasExtension && extension != "rar") {
        end = path.size();
    } else {
        return (hasExtension ? path.left(dot) : path) + ".r00";
    }
    qsizetype start = end;
    while (start > slash + 1 && std::isdigit(static_cast<unsigned char>(path.at(start - 1))))
        --start;
    if (start == end) {
        if (newNumbering && extension == "rar")
            return NextVolumeName(path, false);
        return path + ".001";
    }
    QByteArray digits = path.mid(start, end - start);
    int i = int(digits.size()) - 1;
    for (; i >= 0; --i) {
        if (digits[i] != '9') {
            ++digits[i];
            break;
        }
        digits[i] = '0';
    }
    if (i < 0) {
        // ".r99" goes on as ".s00"; a run of nines otherwise grows by a digit.
        const char letter = start > 0 ? path.at(start - 1) : '\0';
        if (!newNumbering && start == dot + 2 && std::isalpha(static_cast<unsigned char>(letter)))
            return path.left(start - 1) + char(letter + 1) + digits + path.mid(end);
        digits.prepend('1');
    }
    return path.left(start) + digits + path.mid(end);
}

HANDLE RAROpenArchive(RAROpenArchiveData *data)
{
    RAROpenArchiveDataEx ex;
    ex.ArcName = data->ArcName;
    ex.OpenMode = unsigned(data->OpenMode);
    HANDLE handle = RAROpenArchiveEx(&ex);
    data->OpenResult = int(ex.OpenResult);
    return handle;
}

HANDLE RAROpenArchiveEx(RAROpenArchiveDataEx *data)
{
    TUtf8Locale locale;
    data->CmtSize = 0;
    data->CmtState = 0;
    data->Flags = 0;
    auto handle = std::make_unique<TRarHandle>();
    handle->OpenMode = int(data->OpenMode);
    handle->Callback = data->Callback;
    handle->UserData = data->UserData;
    const QByteArray path = data->ArcName ? QByteArray(data->ArcName) : utf16Bytes(data->ArcNameW);
    if (!RarLibraryAvailable() || path.isEmpty()) {
        data->OpenResult = ERAR_UNKNOWN_FORMAT;
        return nullptr;
    }
    if (!handle->openVolume(path)) {
        data->OpenResult = ERAR_EOPEN;
        return nullptr;
    }
    const TRarWalk &walk = handle->Walk;
    if (walk.HeadersEncrypted()) {
        data->OpenResult = ERAR_MISSING_PASSWORD;
        return nullptr;
    }
    if (!walk.IsRar()) {
        data->OpenResult = ERAR_BAD_ARCHIVE;
        return nullptr;
    }
    handle->NewNumbering = walk.NewNumbering();
    data->Flags = (walk.IsVolume() ? 0x0001 : 0) | (walk.FirstVolume() ? 0x0100 : 0);

    if (!handle->openReader()) {
        data->OpenResult = ERAR_BAD_ARCHIVE;
        return nullptr;
    }
    data->OpenResult = ERAR_SUCCESS;
    return handle.release();
}

int RARCloseArchive(HANDLE handle)
{
    TUtf8Locale locale;
    delete handle;
    return ERAR_SUCCESS;
}

void RARSetCallback(HANDLE handle, UNRARCALLBACK callback, std::intptr_t userData)
{
    handle->Callback = callback;
    handle->UserData = userData;
}

void RARSetPassword(HANDLE handle, const char *password)
{
    handle->Password = password ? QByteArray(password) : QByteArray();
}

QString RARGetLastError(HANDLE handle)
{
    return handle ? handle->LastError : QString();
}

bool RARLastErrorIsEncryption(HANDLE handle)
{
    return handle && handle->LastErrorEncryption;
}

int RARReadHeaderEx(HANDLE handle, RARHeaderDataEx *header)
{
    TUtf8Locale locale;
    handle->LastError.clear();
    handle->LastErrorEncryption = false;
    if (handle->Stopped)
        return ERAR_UNKNOWN;
    if (!handle->Archive)
        return handle->VolumeFailed ? ERAR_EOPEN : ERAR_END_ARCHIVE;
    archive_entry *entry = nullptr;
    int r = archive_read_next_header(handle->Archive, &entry);
    while (r == ARCHIVE_EOF && handle->nextReader())
        r = archive_read_next_header(handle->Archive, &entry);
    if (r == ARCHIVE_EOF || !handle->Archive)
        return handle->VolumeFailed ? ERAR_EOPEN : ERAR_END_ARCHIVE;
    if (r < ARCHIVE_WARN || !entry)
        return handle->failure("Cannot read the next header");
    ++handle->EntryIndex;
    handle->Entry = entry;
    handle->HeaderPending = true;
    const char *name = archive_entry_pathname(entry);
    if (!name)
        name = archive_entry_pathname_utf8(entry);
    header->FileName = QByteArray(name ? name : "");
    header->FileName.replace('\\', '/');
    header->FileNameW = SevenzipNameText(header->FileName);
    const char *link = archive_entry_symlink(entry);
    header->LinkTarget = link ? QByteArray(link) : QByteArray();
    const char *hardLink = archive_entry_hardlink(entry);
    header->HardLink = hardLink ? QByteArray(hardLink) : QByteArray();
    header->HardLink.replace('\\', '/');
    const mode_t mode = archive_entry_mode(entry);
    const la_int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
    header->UnpSize = unsigned(quint64(size) & 0xFFFFFFFFu);
    header->UnpSizeHigh = unsigned(quint64(size) >> 32);
    header->FileTime = 0;
    header->MtimeLow = header->MtimeHigh = 0;
    if (archive_entry_mtime_is_set(entry)) {
        header->FileTime = dosTime(archive_entry_mtime(entry));
        fileTime(archive_entry_mtime(entry),
                 archive_entry_mtime_nsec(entry),
                 header->MtimeLow,
                 header->MtimeHigh);
    }
    header->FileAttr = windowsAttributes(mode);
    header->HostOS = 3;
    header->Flags = S_ISDIR(mode) ? unsigned(RHDF_DIRECTORY) : 0u;
    header->FileCRC = 0;
    header->Method = 0;
    if (const TRarWalk::TEntry *walked = handle->Walk.Entry(handle->EntryIndex)) {
        header->FileCRC = walked->HasCrc ? walked->Crc : 0;
        header->Method = walked->Method;
        if (walked->Encrypted)
            header->Flags |= RHDF_ENCRYPTED;
    }
    return ERAR_SUCCESS;
}

int RARReadHeader(HANDLE handle, RARHeaderData *header)
{
    RARHeaderDataEx ex;
    const int r = RARReadHeaderEx(handle, &ex);
    if (r == ERAR_SUCCESS) {
        header->FileName = ex.FileName;
        header->Flags = ex.Flags;
        header->UnpSize = ex.UnpSize;
        header->FileCRC = ex.FileCRC;
        header->FileTime = ex.FileTime;
        header->FileAttr = ex.FileAttr;
    }
    return r;
}

int TRarHandle::writeData(TSafeOutput &output)
{
    std::uint32_t crc = 0;
    for (;;) {
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(Archive, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN)
            return failure("Cannot read the entry's data");
        if (size == 0)
            continue;
        // While the block is still in the cache. zlib's table-driven CRC ran at about 3 GB/s
        // here (0.3 s of extracting 1 GB stored); libdeflate's, folding with carry-less
        // multiplies, at over 20 GB/s.
        crc = libdeflate_crc32(crc, block, size);
        try {
            output.Stream()->Write(block, qint64(size));
        } catch (const std::exception &e) {
            LastError = QString::fromUtf8(e.what());
            return ERAR_EWRITE;
        }
        if (Callback && Callback(UCM_PROCESSDATA, UserData, 0, std::intptr_t(size)) == -1) {
            Stopped = true;
            LastError = QStringLiteral("Stopped");
            return ERAR_UNKNOWN;
        }
    }
    const TRarWalk::TEntry *walked = Walk.Entry(EntryIndex);
    if (walked && walked->Complete && walked->HasCrc && crc != walked->Crc) {
        LastError = QStringLiteral("The checksum of \"%1\" does not match: the archive is damaged")
                        .arg(SevenzipDisplayName(SevenzipNameText(QByteArray(
                            archive_entry_pathname(Entry) ? archive_entry_pathname(Entry) : ""))));
        return ERAR_BAD_DATA;
    }
    return ERAR_SUCCESS;
}

int TRarHandle::extract(const QByteArray &root, const QByteArray &relative)
{
    const TRarWalk::TEntry *walked = Walk.Entry(EntryIndex);
    if (walked && walked->Encrypted) {
        LastError = DecryptionUnsupportedText();
        LastErrorEncryption = true;
        return ERAR_MISSING_PASSWORD;
    }
    QList<QByteArray> components;
    if (!SafeEntryComponents(SevenzipNameText(relative), components, LastError))
        return ERAR_ECREATE;
    const int rootFd
        = ::open(root.isEmpty() ? "." : root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        LastError = QStringLiteral("Cannot open the folder \"%1\": %2")
                        .arg(Platform::PathText(root), Platform::ErrorText(errno));
        return ERAR_ECREATE;
    }
    const mode_t mode = archive_entry_mode(Entry);
    const QString shown = Platform::PathText(root + '/' + components.join('/'));
    int result = ERAR_SUCCESS;
    if (S_ISDIR(mode)) {
        const int fd = OpenFolderBelow(rootFd, components, int(components.size()), true, LastError);
        if (fd < 0)
            result = ERAR_ECREATE;
        else
            ::close(fd);
        ::close(rootFd);
        return result;
    }
    const int folderFd
        = OpenFolderBelow(rootFd, components, int(components.size()) - 1, true, LastError);
    ::close(rootFd);
    if (folderFd < 0)
        return ERAR_ECREATE;
    const bool isLink = S_ISLNK(mode) || archive_entry_symlink(Entry);
    std::unique_ptr<TSafeOutput> output
        = TSafeOutput::Create(folderFd, components.last(), shown, isLink, LastError);
    if (!output)
        return ERAR_ECREATE;
    if (isLink) {
        const char *target = archive_entry_symlink(Entry);
        QByteArray bytes = target ? QByteArray(target) : QByteArray();
        // RAR 5 keeps the target in the header; RAR 4 as the entry's data.
        if (bytes.isEmpty()) {
            result = writeData(*output);
            if (result != ERAR_SUCCESS)
                return result;
        } else {
            output->Stream()->Write(bytes.constData(), bytes.size());
        }
        bytes = static_cast<TJclMemoryStream *>(output->Stream())->Data();
        if (!output->Commit(
                -1, kNoFileTime, kNoFileTime, IsLinkTargetInside(components, bytes), LastError))
            return ERAR_ECREATE;
        return ERAR_SUCCESS;
    }
    result = writeData(*output);
    if (result != ERAR_SUCCESS)
        return result; // the output goes with its temporary file; the old file stays
    const std::int64_t mtime = archive_entry_mtime_is_set(Entry)
                                   ? std::int64_t(archive_entry_mtime(Entry)) * 1000000000
                                         + archive_entry_mtime_nsec(Entry)
                                   : kNoFileTime;
    if (!output->Commit(int(mode & 0777), kNoFileTime, mtime, false, LastError))
        return ERAR_EWRITE;
    return ERAR_SUCCESS;
}

bool RARMakeHardLink(const QByteArray &destPath,
                     const QString &targetName,
                     const QString &linkName,
                     QString &error)
{
    QList<QByteArray> target;
    QList<QByteArray> link;
    if (!SafeEntryComponents(targetName, target, error)
        || !SafeEntryComponents(linkName, link, error))
        return false;
    const int rootFd = ::open(destPath.isEmpty() ? "." : destPath.constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        error = QStringLiteral("Cannot open the folder \"%1\": %2")
                    .arg(Platform::PathText(destPath), Platform::ErrorText(errno));
        return false;
    }
    const int targetFd = OpenFolderBelow(rootFd, target, int(target.size()) - 1, false, error);
    const int linkFd
        = targetFd < 0 ? -1 : OpenFolderBelow(rootFd, link, int(link.size()) - 1, true, error);
    ::close(rootFd);
    bool made = false;
    if (targetFd >= 0 && linkFd >= 0) {
        // Under a name of its own first, then over the entry's name with one rename.
        const QByteArray temp = Platform::TemporaryEntryName({}, "link");
        ::unlinkat(linkFd, temp.constData(), 0);
        made = ::linkat(targetFd, target.last().constData(), linkFd, temp.constData(), 0) == 0
               && ::renameat(linkFd, temp.constData(), linkFd, link.last().constData()) == 0;
        if (!made) {
            error = QStringLiteral("Cannot make the hard link \"%1\" to \"%2\": %3")
                        .arg(linkName, targetName, Platform::ErrorText(errno));
            ::unlinkat(linkFd, temp.constData(), 0);
        }
    }
    if (targetFd >= 0)
        ::close(targetFd);
    if (linkFd >= 0)
        ::close(linkFd);
    return made;
}

int RARProcessFile(HANDLE handle, int operation, const char *destPath, const char *destName)
{
    TUtf8Locale locale;
    handle->LastError.clear();
    handle->LastErrorEncryption = false;
    if (!handle->HeaderPending)
        return ERAR_BAD_ARCHIVE;
    handle->HeaderPending = false;
    if (operation == RAR_SKIP) {
        // The data is passed over when the next header is read.
        return ERAR_SUCCESS;
    }
    if (operation == RAR_TEST) {
        std::uint32_t crc = 0;
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int r;
        while ((r = archive_read_data_block(handle->Archive, &block, &size, &offset)) == ARCHIVE_OK)
            crc = libdeflate_crc32(crc, block, size);
        if (r != ARCHIVE_EOF)
            return handle->failure("Cannot read the entry's data");
        const TRarWalk::TEntry *walked = handle->Walk.Entry(handle->EntryIndex);
        if (walked && walked->Complete && walked->HasCrc && crc != walked->Crc)
            return ERAR_BAD_DATA;
        return ERAR_SUCCESS;
    }
    const QByteArray root = destPath ? QByteArray(destPath) : QByteArray();
    QByteArray relative = destName ? QByteArray(destName) : QByteArray();
    if (relative.isEmpty()) {
        const char *name = archive_entry_pathname(handle->Entry);
        if (!name)
            name = archive_entry_pathname_utf8(handle->Entry);
        relative = QByteArray(name ? name : "");
        relative.replace('\\', '/');
    }
    return handle->extract(root, relative);
}

int RARProcessFileW(HANDLE handle,
                    int operation,
                    const char16_t *destPath,
                    const char16_t *destName)
{
    const QByteArray path = utf16Bytes(destPath);
    const QByteArray name = utf16Bytes(destName);
    return RARProcessFile(handle,
                          operation,
                          destPath ? path.constData() : nullptr,
                          destName ? name.constData() : nullptr);
}

} // namespace Unrar
