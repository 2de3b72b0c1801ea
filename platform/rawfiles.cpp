#include "platform/rawfiles.h"

#include "platform/filewriter.h"
#include "platform/leftovers.h"

#include <QUtf8StringView>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Platform {

namespace rawfiles {

// Retries a call that a signal interrupted.
template<typename F>
int retryOnInterrupt(F call)
{
    int rc;
    do {
        rc = call();
    } while (rc == -1 && errno == EINTR);
    return rc;
}

bool isAclAttribute(const char *name)
{
    return std::strcmp(name, "system.posix_acl_access") == 0
           || std::strcmp(name, "system.posix_acl_default") == 0;
}

bool isDotName(const char *name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// The file type bits of a readdir type; 0 when readdir did not tell (DT_UNKNOWN).
mode_t modeOfType(unsigned char type)
{
    switch (type) {
    case DT_DIR:
        return S_IFDIR;
    case DT_REG:
        return S_IFREG;
    case DT_LNK:
        return S_IFLNK;
    case DT_FIFO:
        return S_IFIFO;
    case DT_SOCK:
        return S_IFSOCK;
    case DT_CHR:
        return S_IFCHR;
    case DT_BLK:
        return S_IFBLK;
    default:
        return 0;
    }
}

// Whether the folder name inside parentFd is the root of a mount (a bind mount of the same volume
// too, which the device number cannot tell).
bool isMountRoot(int parentFd, const char *name)
{
    struct statx stx = {};
    if (::statx(parentFd, name, AT_SYMLINK_NOFOLLOW, 0, &stx) != 0)
        return false;
    return (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
           && (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

// Removes the entry name inside the open folder parentFd, descending into folders of the volume
// device. Answers the first failure; goes on after one.
int removeAt(int parentFd, const char *name, dev_t device)
{
    struct stat st;
    if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(parentFd, name, 0) == 0 || errno == ENOENT ? 0 : errno;
    if (st.st_dev != device || isMountRoot(parentFd, name))
        return EXDEV; // another volume mounted inside the tree stays untouched
    if (::unlinkat(parentFd, name, AT_REMOVEDIR) == 0)
        return 0;
    if (errno != ENOTEMPTY && errno != EEXIST)
        return errno;
    // O_NOFOLLOW: should the folder have been swapped for a link since the fstatat, the open fails
    // instead of leading out of the tree.
    const int fd = retryOnInterrupt(
        [&] { return ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0)
        return errno;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    int firstError = 0;
    while (true) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0 && firstError == 0)
                firstError = errno;
            break;
        }
        if (isDotName(entry->d_name))
            continue;
        const int error = removeAt(fd, entry->d_name, device);
        if (error != 0 && firstError == 0)
            firstError = error;
    }
    ::closedir(dir);
    if (::unlinkat(parentFd, name, AT_REMOVEDIR) != 0 && firstError == 0)
        firstError = errno;
    return firstError;
}

// A ".hidden" list above this size is not read.
constexpr qint64 kMaxListSize = 4 * 1024 * 1024;

// RenameNoReplaceFallback relative to two open folders.
int renameNoReplaceFallbackAt(int fromDirFd,
                              const QByteArray &from,
                              int toDirFd,
                              const QByteArray &to)
{
    const char *fromName = from.constData();
    const char *toName = to.constData();
    struct stat st;
    if (::fstatat(fromDirFd, fromName, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode)) {
        // link() is exclusive: it fails when the name exists.
        if (::linkat(fromDirFd, fromName, toDirFd, toName, 0) == 0) {
            if (::unlinkat(fromDirFd, fromName, 0) != 0) {
                const int error = errno;
                ::unlinkat(toDirFd, toName, 0);
                return error;
            }
            return 0;
        }
        if (errno == EEXIST)
            return EEXIST;
        // No hard links here (FAT, some FUSE): test then rename; the gap is as small as it gets.
        if (::fstatat(toDirFd, toName, &st, AT_SYMLINK_NOFOLLOW) == 0)
            return EEXIST;
        return ::renameat(fromDirFd, fromName, toDirFd, toName) == 0 ? 0 : errno;
    }
    // A folder: an exclusively made empty folder holds the name; rename may replace an empty one.
    if (::mkdirat(toDirFd, toName, 0700) != 0)
        return errno;
    if (::renameat(fromDirFd, fromName, toDirFd, toName) != 0) {
        const int error = errno;
        ::unlinkat(toDirFd, toName, AT_REMOVEDIR);
        return error;
    }
    return 0;
}

// The extended attributes a copy keeps.
bool isKeptAttribute(const char *name)
{
    return std::strncmp(name, "user.", 5) == 0 || isAclAttribute(name);
}

} // namespace rawfiles

int WriteAllBytes(int fd, const QByteArray &data)
{
    return WriteAllBytes(fd, data.constData(), std::size_t(data.size()));
}

int WriteAllBytes(int fd, const char *data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A regular file takes nothing only when its volume is full.
        if (n == 0)
            return ENOSPC;
        done += std::size_t(n);
    }
    return 0;
}

int OpenFolderPath(const QByteArray &folder, int &fd)
{
    fd = rawfiles::retryOnInterrupt(
        [&] { return ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
    return fd >= 0 ? 0 : errno;
}

int CreateNamelessFile(int dirFd, unsigned mode, int &fd)
{
    fd = rawfiles::retryOnInterrupt(
        [&] { return ::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode_t(mode)); });
    return fd >= 0 ? 0 : errno;
}

int LinkNamelessFile(int fd, int dirFd, const QByteArray &name)
{
    // AT_EMPTY_PATH would need CAP_DAC_READ_SEARCH; the descriptor's /proc entry needs nothing.
    char procPath[40];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, procPath, dirFd, name.constData(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                         : errno;
}

int CreateNewFile(int dirFd, const QByteArray &name, unsigned mode, int &fd)
{
    fd = rawfiles::retryOnInterrupt([&] {
        return ::openat(dirFd,
                        name.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        mode_t(mode));
    });
    return fd >= 0 ? 0 : errno;
}

int RemoveStaleEntries(int dirFd,
                       const QByteArray &prefix,
                       const QByteArray &suffix,
                       int64_t modifiedBeforeNs)
{
    // fdopendir takes the descriptor it is given; an O_PATH one cannot be read.
    const int fd = rawfiles::retryOnInterrupt(
        [&] { return ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return 0;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (!name.startsWith(prefix) || !name.endsWith(suffix)
            || name.size() < prefix.size() + suffix.size())
            continue;
        struct stat st;
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
            continue;
        const int64_t modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        if (modified < modifiedBeforeNs && ::unlinkat(fd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

KeptAttributes CopyExtendedAttributes(int fromFd, int toFd)
{
    KeptAttributes kept;
    QByteArray names;
    for (;;) {
        const ssize_t size = ::flistxattr(fromFd, nullptr, 0);
        if (size <= 0)
            return kept; // none, or a file system without them
        names.resize(size);
        const ssize_t got = ::flistxattr(fromFd, names.data(), std::size_t(size));
        if (got >= 0) {
            names.truncate(got);
            break;
        }
        if (errno != ERANGE) // ERANGE: one was added meanwhile
            return kept;
    }
    QByteArray value;
    for (qsizetype at = 0; at < names.size();) {
        const char *name = names.constData() + at;
        at += qsizetype(std::strlen(name)) + 1;
        if (!rawfiles::isKeptAttribute(name))
            continue;
        const bool acl = rawfiles::isAclAttribute(name);
        int &error = acl ? kept.aclError : kept.userError;
        ssize_t length = -1;
        for (int attempt = 0; attempt < 3; ++attempt) {
            length = ::fgetxattr(fromFd, name, nullptr, 0);
            if (length < 0)
                break;
            value.resize(length);
            length = ::fgetxattr(fromFd, name, value.data(), std::size_t(length));
            if (length >= 0 || errno != ERANGE)
                break;
        }
        if (length < 0) {
            // Removed since the list was read: nothing lost.
            if (errno != ENODATA && error == 0)
                error = errno;
            continue;
        }
        if (::fsetxattr(toFd, name, value.constData(), std::size_t(length), 0) != 0) {
            if (error == 0)
                error = errno;
            continue;
        }
        kept.aclWritten = kept.aclWritten || acl;
    }
    return kept;
}

int KeepOwnerAt(int dirFd, const QByteArray &name, const struct stat &current, uid_t uid, gid_t gid)
{
    if (current.st_uid == uid && current.st_gid == gid)
        return 0;
    const int flags = AT_SYMLINK_NOFOLLOW | (name.isEmpty() ? AT_EMPTY_PATH : 0);
    if (::fchownat(dirFd, name.constData(), uid, gid, flags) == 0)
        return 0;
    const int error = errno;
    // A user may still give a group of their own.
    if (current.st_gid != gid)
        ::fchownat(dirFd, name.constData(), uid_t(-1), gid, flags);
    return error;
}

QByteArray PathBytes(const QString &path)
{
    return path.toUtf8();
}

QString PathText(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes);
}

bool IsTextRoundTrip(QByteArrayView bytes)
{
    // Valid UTF-8 that QString can carry: a NUL cannot occur in a path, so validity is enough.
    return QUtf8StringView(bytes.data(), bytes.size()).isValidUtf8();
}

namespace rawfiles {

// The length of the valid UTF-8 sequence at bytes[at], 0 when the byte there begins none (as
// QString::fromUtf8 decides, which then gives one U+FFFD for that byte and goes on with the next).
qsizetype utf8SequenceAt(QByteArrayView bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) {
        return i < bytes.size() ? uchar(bytes[i]) : 0;
    };
    const uchar lead = byte(at);
    qsizetype length = 0;
    uchar low = 0x80;
    uchar high = 0xbf;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4;
    else
        return 0;
    // No overlong forms, no surrogates, nothing above U+10FFFF.
    if (lead == 0xe0)
        low = 0xa0;
    else if (lead == 0xed)
        high = 0x9f;
    else if (lead == 0xf0)
        low = 0x90;
    else if (lead == 0xf4)
        high = 0x8f;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf)
            return 0;
    }
    return length;
}

// A name's middle no longer than this many characters on both sides of an edit is aligned
// character by character: names are at most 255 bytes.
constexpr qsizetype kMostAlignedCells = 1 << 17;

} // namespace rawfiles

QByteArray EditedNameBytes(QByteArrayView oldBytes, const QString &newText)
{
    if (IsTextRoundTrip(oldBytes))
        return PathBytes(newText);
    // The old name as shown, each U+FFFD of a byte that does not decode with that byte.
    QString oldText;
    std::vector<int> rawByte; // per unit of oldText; -1: the unit gives its own bytes back
    for (qsizetype at = 0; at < oldBytes.size();) {
        const qsizetype length = rawfiles::utf8SequenceAt(oldBytes, at);
        if (length == 0) {
            oldText += QChar::ReplacementCharacter;
            rawByte.push_back(uchar(oldBytes[at]));
            ++at;
            continue;
        }
        const QString unit = QString::fromUtf8(oldBytes.sliced(at, length));
        oldText += unit;
        rawByte.insert(rawByte.end(), size_t(unit.size()), -1);
        at += length;
    }
    // Another decoder than the shown name's: nothing to align with.
    if (oldText != PathText(oldBytes))
        return PathBytes(newText);

    // For each unit of newText, the unit of oldText it was kept from, or -1: the ends they share,
    // and between them the longest common subsequence.
    const qsizetype n = oldText.size();
    const qsizetype m = newText.size();
    std::vector<qsizetype> keptFrom(size_t(m), -1);
    qsizetype prefix = 0;
    while (prefix < n && prefix < m && oldText[prefix] == newText[prefix]) {
        keptFrom[size_t(prefix)] = prefix;
        ++prefix;
    }
    qsizetype suffix = 0;
    while (suffix < n - prefix && suffix < m - prefix
           && oldText[n - 1 - suffix] == newText[m - 1 - suffix]) {
        keptFrom[size_t(m - 1 - suffix)] = n - 1 - suffix;
        ++suffix;
    }
    const qsizetype a = n - prefix - suffix;
    const qsizetype b = m - prefix - suffix;
    if (a > 0 && b > 0 && (a + 1) * (b + 1) <= rawfiles::kMostAlignedCells) {
        // common[i * (b + 1) + j]: the longest common subsequence of the old middle from i and
        // the new one from j.
        std::vector<quint16> common(size_t((a + 1) * (b + 1)), 0);
        const auto at = [&](qsizetype i, qsizetype j) -> quint16 & {
            return common[size_t(i * (b + 1) + j)];
        };
        for (qsizetype i = a - 1; i >= 0; --i) {
            for (qsizetype j = b - 1; j >= 0; --j) {
                at(i, j) = oldText[prefix + i] == newText[prefix + j]
                               ? quint16(at(i + 1, j + 1) + 1)
                               : std::max(at(i + 1, j), at(i, j + 1));
            }
        }
        for (qsizetype i = 0, j = 0; i < a && j < b;) {
            if (oldText[prefix + i] == newText[prefix + j]) {
                keptFrom[size_t(prefix + j)] = prefix + i;
                ++i;
                ++j;
            } else if (at(i + 1, j) >= at(i, j + 1)) {
                ++i;
            } else {
                ++j;
            }
        }
    }

    QByteArray bytes;
    QString run; // typed or valid characters, UTF-8 as a whole (a surrogate pair stays one)
    for (qsizetype j = 0; j < m; ++j) {
        const qsizetype from = keptFrom[size_t(j)];
        if (from >= 0 && rawByte[size_t(from)] >= 0) {
            bytes += PathBytes(run);
            run.clear();
            bytes += char(rawByte[size_t(from)]);
        } else {
            run += newText[j];
        }
    }
    bytes += PathBytes(run);
    return bytes;
}

QString ErrorText(int error)
{
    return qt_error_string(error);
}

int RawDirectory::Open(const QByteArray &path)
{
    Close();
    fError = 0;
    const int fd = rawfiles::retryOnInterrupt(
        [&] { return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) {
        fError = errno;
        return fError;
    }
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        fError = errno;
        ::close(fd);
        return fError;
    }
    fDir = dir;
    return 0;
}

namespace rawfiles {

// Looks at one entry the folder fd listed; false when it vanished since readdir saw it (listing
// it would show a ghost).
bool statEntry(int fd, const char *name, unsigned char type, RawDirectory::Entry &entry)
{
    entry.statError = 0;
    if (::fstatat(fd, name, &entry.entry, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return false;
        // Any other failure (no search permission on the folder, an I/O error) leaves the name
        // known: dropping it, or stopping there, would make the folder look emptier than it is.
        entry.statError = errno;
        entry.entry = {};
        entry.entry.st_mode = modeOfType(type);
        entry.target = entry.entry;
        entry.targetFound = !S_ISLNK(entry.entry.st_mode);
        return true;
    }
    if (S_ISLNK(entry.entry.st_mode)) {
        entry.targetFound = ::fstatat(fd, name, &entry.target, 0) == 0;
        if (!entry.targetFound)
            entry.target = entry.entry;
    } else {
        entry.targetFound = true;
        entry.target = entry.entry;
    }
    return true;
}

// Entries given one by one before a folder counts as large: a small folder never wakes a thread.
constexpr std::size_t kSingleEntries = 256;
// Names read ahead per chunk, and handed to a thread at a time.
constexpr std::size_t kChunkEntries = 1024;
constexpr std::size_t kPieceEntries = 64;

// Threads parked for the chunks of one listing; Run shares a piece of work among them and the
// caller and returns once all of it is done, so nothing outlives the call.
class TStatHelpers
{
public:
    explicit TStatHelpers(int count)
    {
        for (int i = 0; i < count; ++i) {
            try {
                fThreads.emplace_back([this] { loop(); });
            } catch (const std::system_error &) {
                break; // fewer helpers; the caller does the rest
            }
        }
    }

    ~TStatHelpers()
    {
        {
            const std::lock_guard lock(fLock);
            fStop = true;
        }
        fWake.notify_all();
        for (std::thread &thread : fThreads)
            thread.join();
    }

    void Run(std::size_t total, const std::function<void(std::size_t, std::size_t)> &work)
    {
        {
            const std::lock_guard lock(fLock);
            fWork = &work;
            fTotal = total;
            fNext.store(0, std::memory_order_relaxed);
            fBusy = int(fThreads.size());
            ++fGeneration;
        }
        fWake.notify_all();
        pieces(work, total);
        std::unique_lock lock(fLock);
        fDone.wait(lock, [this] { return fBusy == 0; });
        fWork = nullptr;
    }

private:
    void pieces(const std::function<void(std::size_t, std::size_t)> &work, std::size_t total)
    {
        while (true) {
            const std::size_t begin = fNext.fetch_add(kPieceEntries, std::memory_order_relaxed);
            if (begin >= total)
                return;
            work(begin, std::min(total, begin + kPieceEntries));
        }
    }

    void loop()
    {
        pthread_setname_np(pthread_self(), "Folder stat");
        unsigned seen = 0;
        std::unique_lock lock(fLock);
        while (true) {
            fWake.wait(lock, [&] { return fStop || fGeneration != seen; });
            if (fStop)
                return;
            seen = fGeneration;
            const auto *work = fWork;
            const std::size_t total = fTotal;
            lock.unlock();
            pieces(*work, total);
            lock.lock();
            if (--fBusy == 0)
                fDone.notify_all();
        }
    }

    std::mutex fLock;
    std::condition_variable fWake;
    std::condition_variable fDone;
    std::vector<std::thread> fThreads;
    const std::function<void(std::size_t, std::size_t)> *fWork = nullptr;
    std::size_t fTotal = 0;
    std::atomic<std::size_t> fNext{0};
    int fBusy = 0;
    unsigned fGeneration = 0;
    bool fStop = false;
};

// The processors this process may run on, not those the machine has: helpers beyond them only
// take turns with the thread that waits for them and with the main thread.
int defaultStatHelpers()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    int processors = 0;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        processors = CPU_COUNT(&allowed);
    if (processors <= 0)
        processors = int(std::thread::hardware_concurrency());
    return std::clamp(processors - 1, 0, 3);
}

} // namespace rawfiles

struct RawDirectory::Chunk
{
    struct Slot
    {
        std::size_t nameOffset = 0;
        unsigned char type = DT_UNKNOWN;
        bool found = false; // false: vanished before its fstatat
        Entry entry;
    };
    std::vector<char> names; // each name NUL-terminated
    // Slots are reused from chunk to chunk: only the first count hold this chunk's entries.
    std::vector<Slot> entries;
    std::size_t count = 0;
    std::size_t next = 0;
    std::unique_ptr<rawfiles::TStatHelpers> helpers;

    // The chunk of the last listing closed on this thread, kept for the next one: a tree walk
    // lists folder after folder, and a third of a megabyte of slots allocated, faulted in and
    // zeroed afresh for each cost more than the reads.
    static std::unique_ptr<Chunk> &spare()
    {
        thread_local std::unique_ptr<Chunk> kept;
        return kept;
    }
};

RawDirectory::RawDirectory() = default;

RawDirectory::~RawDirectory()
{
    Close();
}

bool RawDirectory::Next(Entry &entry)
{
    if (!fDir)
        return false;
    while (true) {
        if (fChunk && fChunk->next < fChunk->count) {
            Chunk::Slot &slot = fChunk->entries[fChunk->next++];
            if (!slot.found)
                continue;
            entry = slot.entry;
            ++fGiven;
            return true;
        }
        if (fReadEnded)
            return false;
        if (fGiven < rawfiles::kSingleEntries)
            return nextSingle(entry);
        if (!fillChunk())
            return false;
    }
}

bool RawDirectory::nextSingle(Entry &entry)
{
    DIR *dir = static_cast<DIR *>(fDir);
    const int fd = ::dirfd(dir);
    while (true) {
        errno = 0;
        const dirent *found = ::readdir(dir);
        if (!found) {
            if (errno != 0 && fError == 0)
                fError = errno;
            fReadEnded = true;
            return false;
        }
        if (rawfiles::isDotName(found->d_name))
            continue;
        if (!rawfiles::statEntry(fd, found->d_name, found->d_type, entry))
            continue;
        if (entry.statError != 0 && fError == 0)
            fError = entry.statError;
        entry.name = found->d_name;
        entry.nameLength = std::strlen(found->d_name);
        ++fGiven;
        return true;
    }
}

bool RawDirectory::fillChunk()
{
    if (!fChunk) {
        fChunk = std::move(Chunk::spare());
        if (!fChunk)
            fChunk = std::make_unique<Chunk>();
    }
    Chunk &chunk = *fChunk;
    chunk.names.clear();
    chunk.count = 0;
    chunk.next = 0;
    DIR *dir = static_cast<DIR *>(fDir);
    const int fd = ::dirfd(dir);
    int readError = 0;
    while (chunk.count < rawfiles::kChunkEntries) {
        errno = 0;
        const dirent *found = ::readdir(dir);
        if (!found) {
            // The names read before a failure are still given, then the listing ends.
            readError = errno;
            fReadEnded = true;
            break;
        }
        if (rawfiles::isDotName(found->d_name))
            continue;
        if (chunk.count == chunk.entries.size())
            chunk.entries.emplace_back();
        Chunk::Slot &slot = chunk.entries[chunk.count++];
        slot.nameOffset = chunk.names.size();
        slot.type = found->d_type;
        slot.found = false;
        slot.entry.nameLength = std::strlen(found->d_name);
        chunk.names.insert(
            chunk.names.end(), found->d_name, found->d_name + slot.entry.nameLength + 1);
    }
    if (chunk.count == 0) {
        if (readError != 0 && fError == 0)
            fError = readError;
        return false;
    }
    for (std::size_t i = 0; i < chunk.count; ++i)
        chunk.entries[i].entry.name = chunk.names.data() + chunk.entries[i].nameOffset;
    const std::function<void(std::size_t, std::size_t)> work
        = [&chunk, fd](std::size_t begin, std::size_t end) {
              for (std::size_t i = begin; i < end; ++i) {
                  Chunk::Slot &slot = chunk.entries[i];
                  slot.found = rawfiles::statEntry(fd, slot.entry.name, slot.type, slot.entry);
              }
          };
    // Helpers start only for a folder that fills a whole chunk: the threads cost more than they
    // save on the rest of a folder of a few hundred entries, which a tree walk lists by the
    // thousand.
    if (!chunk.helpers && chunk.count == rawfiles::kChunkEntries) {
        const int helpers = fStatHelpers < 0 ? rawfiles::defaultStatHelpers() : fStatHelpers;
        if (helpers > 0)
            chunk.helpers = std::make_unique<rawfiles::TStatHelpers>(helpers);
    }
    if (chunk.helpers)
        chunk.helpers->Run(chunk.count, work);
    else
        work(0, chunk.count);
    // The first failure in the folder's order, as a listing one by one finds it.
    for (std::size_t i = 0; i < chunk.count; ++i) {
        const Chunk::Slot &slot = chunk.entries[i];
        if (slot.found && slot.entry.statError != 0 && fError == 0)
            fError = slot.entry.statError;
    }
    if (readError != 0 && fError == 0)
        fError = readError;
    return true;
}

void RawDirectory::SetStatHelpers(int helpers)
{
    fStatHelpers = std::max(helpers, 0);
    if (fChunk)
        fChunk->helpers.reset();
}

void RawDirectory::Close()
{
    if (fDir) {
        ::closedir(static_cast<DIR *>(fDir));
        fDir = nullptr;
    }
    // The helpers are idle between calls: joined now rather than parked for a folder kept open.
    if (fChunk) {
        fChunk->helpers.reset();
        fChunk->count = 0;
        fChunk->next = 0;
        std::unique_ptr<Chunk> &spare = Chunk::spare();
        if (!spare)
            spare = std::move(fChunk);
        fChunk.reset();
    }
    fGiven = 0;
    fReadEnded = false;
}

int RawDirectory::Descriptor() const
{
    return fDir ? ::dirfd(static_cast<DIR *>(fDir)) : -1;
}

int StatBytes(const QByteArray &path, struct stat &st, bool followLinks)
{
    const int rc = followLinks ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st);
    return rc == 0 ? 0 : errno;
}

bool EntryExists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

bool IsFolderBytes(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FolderHasEntriesBytes(const QByteArray &path)
{
    bool found = false;
    return ProbeFolderEntries(path, found) == 0 && found;
}

int ProbeFolderEntries(const QByteArray &path, bool &hasEntries)
{
    hasEntries = false;
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return errno;
    int error = 0;
    while (true) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        if (!rawfiles::isDotName(entry->d_name)) {
            hasEntries = true;
            break;
        }
    }
    ::closedir(dir);
    return error;
}

QByteArray ReadUpTo(int fd, qsizetype limit)
{
    QByteArray data(limit, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < data.size()) {
        const ssize_t got = ::read(fd, data.data() + filled, size_t(data.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += got;
    }
    data.truncate(filled);
    return data;
}

int RenameNoReplace(const QByteArray &from, const QByteArray &to)
{
    return RenameNoReplaceAt(AT_FDCWD, from, AT_FDCWD, to);
}

int RenameNoReplaceAt(int fromDirFd, const QByteArray &from, int toDirFd, const QByteArray &to)
{
    if (::renameat2(fromDirFd, from.constData(), toDirFd, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL: the file system does not know the flag (some network and FUSE file systems).
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    return rawfiles::renameNoReplaceFallbackAt(fromDirFd, from, toDirFd, to);
}

int RenameNoReplaceFallback(const QByteArray &from, const QByteArray &to)
{
    return rawfiles::renameNoReplaceFallbackAt(AT_FDCWD, from, AT_FDCWD, to);
}

int RemoveEntry(const QByteArray &path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return errno;
    const int rc = S_ISDIR(st.st_mode) ? ::rmdir(path.constData()) : ::unlink(path.constData());
    return rc == 0 ? 0 : errno;
}

int RemoveTree(const QByteArray &path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return errno;
    QByteArray trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    QByteArray folder;
    QByteArray name;
    SplitPathBytes(trimmed, folder, name);
    if (name.isEmpty())
        return EBUSY; // the root
    if (folder.isEmpty())
        folder = ".";
    const int parentFd = rawfiles::retryOnInterrupt(
        [&] { return ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (parentFd < 0)
        return errno;
    const int result = RemoveTreeAt(parentFd, name);
    ::close(parentFd);
    return result;
}

int RemoveTreeAt(int parentFd, const QByteArray &name)
{
    if (name.isEmpty() || name.contains('/') || rawfiles::isDotName(name.constData()))
        return EINVAL;
    struct stat parent;
    if (::fstat(parentFd, &parent) != 0)
        return errno;
    // The device of the parent: a mount point given as the tree is refused like one inside it.
    return rawfiles::removeAt(parentFd, name.constData(), parent.st_dev);
}

int MakeFolders(const QByteArray &path, QList<QByteArray> *created, unsigned mode)
{
    if (path.isEmpty())
        return ENOENT;
    // Walk down from the first "/" and make what is missing, so created comes outermost first.
    qsizetype position = path.startsWith('/') ? 1 : 0;
    while (position <= path.size()) {
        qsizetype slash = path.indexOf('/', position);
        if (slash < 0)
            slash = path.size();
        if (slash > position) {
            const QByteArray level = path.left(slash);
            if (::mkdir(level.constData(), mode_t(mode)) == 0) {
                if (created)
                    created->append(level);
            } else if (errno == EEXIST) {
                if (!IsFolderBytes(level))
                    return ENOTDIR;
            } else {
                return errno;
            }
        }
        position = slash + 1;
    }
    return 0;
}

int SetTimesBytes(const QByteArray &path, int64_t accessNs, int64_t writeNs, bool followLinks)
{
    const auto toSpec = [](int64_t ns) {
        timespec spec = {};
        if (ns == KeepTime) {
            spec.tv_nsec = UTIME_OMIT;
            return spec;
        }
        spec.tv_sec = time_t(ns / 1000000000);
        spec.tv_nsec = long(ns % 1000000000);
        if (spec.tv_nsec < 0) {
            spec.tv_nsec += 1000000000;
            spec.tv_sec -= 1;
        }
        return spec;
    };
    const timespec times[2] = {toSpec(accessNs), toSpec(writeNs)};
    const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    return ::utimensat(AT_FDCWD, path.constData(), times, flags) == 0 ? 0 : errno;
}

int SetWritableBytes(const QByteArray &path, bool writable)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return errno;
    if (S_ISLNK(st.st_mode))
        return ENOTSUP;
    mode_t mode = st.st_mode & 07777;
    if (writable)
        mode |= S_IWUSR;
    else
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    if (mode == (st.st_mode & 07777))
        return 0;
    return ::chmod(path.constData(), mode) == 0 ? 0 : errno;
}

bool CanChangeFolder(const QByteArray &folder)
{
    return ::access(folder.constData(), W_OK | X_OK) == 0;
}

QSet<QByteArray> ReadHiddenList(const QByteArray &folder, int dirFd)
{
    QSet<QByteArray> names;
    QByteArray content;
    if (dirFd >= 0)
        ReadSmallFileAt(dirFd, ".hidden", rawfiles::kMaxListSize, content);
    else
        ReadSmallFileAt(
            AT_FDCWD, JoinPathBytes(folder, ".hidden"), rawfiles::kMaxListSize, content);
    for (const QByteArray &line : content.split('\n')) {
        if (!line.isEmpty())
            names.insert(line);
    }
    return names;
}

int SetHiddenListed(const QByteArray &folder, const QByteArray &name, bool hidden)
{
    const QByteArray listPath = JoinPathBytes(folder, ".hidden");
    QList<QByteArray> lines;
    bool listed = false;
    {
        QByteArray content;
        const int readError = ReadSmallFileAt(AT_FDCWD, listPath, rawfiles::kMaxListSize, content);
        if (readError != 0 && readError != ENOENT)
            return readError;
        for (const QByteArray &line : content.split('\n')) {
            if (line.isEmpty())
                continue;
            if (line == name)
                listed = true;
            else
                lines.append(line);
        }
    }
    if (listed == hidden)
        return 0;
    if (hidden)
        lines.append(name);
    if (lines.isEmpty())
        return ::unlink(listPath.constData()) == 0 || errno == ENOENT ? 0 : errno;

    QByteArray content = lines.join('\n');
    content.append('\n');
    FileWriter writer;
    int error = writer.PinFolder(folder);
    if (error == 0)
        error = writer.Create(0644);
    if (error == 0)
        error = writer.Write(content);
    if (error == 0)
        error = writer.CommitReplacing(".hidden");
    return error;
}

int ReadSmallFileAt(int dirFd, const QByteArray &name, qint64 maxSize, QByteArray &content)
{
    content.clear();
    // O_NONBLOCK: a FIFO put in the file's place must not hang the caller.
    ScopedFd fd(::openat(dirFd, name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0)
        return errno;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode) || st.st_size > maxSize)
        return EINVAL;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            content.clear();
            return error;
        }
        if (n == 0)
            return 0;
        // The file may have grown since fstat.
        if (content.size() + n > maxSize) {
            content.clear();
            return EINVAL;
        }
        content.append(buffer, n);
    }
}

void ScopedFd::reset(int fd)
{
    if (fFd >= 0)
        ::close(fFd);
    fFd = fd;
}

int ScopedFd::close()
{
    const int fd = fFd;
    fFd = -1;
    return fd >= 0 && ::close(fd) != 0 ? errno : 0;
}

void SplitPathBytes(const QByteArray &path, QByteArray &folder, QByteArray &name)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) {
        folder.clear();
        name = path;
        return;
    }
    folder = slash == 0 ? QByteArray("/") : path.left(slash);
    name = path.mid(slash + 1);
}

int FollowLinksBytes(const QByteArray &path, QByteArray &target, QList<uid_t> *linkOwners)
{
    // The kernel's own limit on the links of one lookup.
    constexpr int kMaxLinks = 40;
    target = path;
    if (linkOwners)
        linkOwners->clear();
    QByteArray text;
    for (int followed = 0;; ++followed) {
        struct stat st;
        if (::lstat(target.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return 0;
        if (followed == kMaxLinks)
            return ELOOP;
        // A link's size is its text's length, except on file systems that report 0.
        text.resize(std::max<qsizetype>(st.st_size, PATH_MAX) + 1);
        const ssize_t length = ::readlink(target.constData(), text.data(), size_t(text.size()));
        if (length < 0)
            return errno;
        if (length >= text.size())
            return ENAMETOOLONG;
        text.truncate(length);
        if (linkOwners)
            linkOwners->append(st.st_uid);
        if (text.startsWith('/')) {
            target = text;
        } else {
            QByteArray folder, name;
            SplitPathBytes(target, folder, name);
            target = JoinPathBytes(folder, text);
        }
    }
}

QByteArray JoinPathBytes(const QByteArray &folder, const QByteArray &name)
{
    if (folder.isEmpty())
        return name;
    if (name.isEmpty())
        return folder;
    if (folder.endsWith('/'))
        return folder + name;
    QByteArray result;
    result.reserve(folder.size() + 1 + name.size());
    result.append(folder).append('/').append(name);
    return result;
}

int CreateScratchFile(int dirFd, int &fd)
{
    fd = rawfiles::retryOnInterrupt(
        [&] { return ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode_t(0600)); });
    if (fd >= 0)
        return 0;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return errno;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = TemporaryEntryName(QByteArrayLiteral(".tmp"));
        fd = rawfiles::retryOnInterrupt([&] {
            return ::openat(dirFd,
                            name.constData(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            mode_t(0600));
        });
        if (fd >= 0) {
            ::unlinkat(dirFd, name.constData(), 0);
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

} // namespace Platform
