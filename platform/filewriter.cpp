#include "platform/filewriter.h"

#include "platform/leftovers.h"
#include "platform/rawfiles.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/auxv.h>
#include <unistd.h>

namespace Platform {

namespace {

// Tries of fresh random names before giving up: a clash is rare, a hundred in a row means
// something else fills the folder.
constexpr int kNameAttempts = 100;

// Whether a nameless file can be given a name: linkat reaches it through /proc.
bool namelessFilesUsable()
{
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}

// The errors of O_TMPFILE that a temporary name would meet as well; any other means the file
// system makes no nameless files.
bool isFinalCreateError(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EACCES || error == EPERM || error == EROFS
           || error == ENOENT || error == ENOTDIR;
}

// close, whose EINTR on Linux has closed the descriptor all the same.
int closeChecked(int fd)
{
    return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

// SplitMix64's finaliser: every bit of the result depends on every bit of value.
quint64 mixBits(quint64 value)
{
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

quint64 nameSeed()
{
    quint64 seed = 0;
    if (const auto *bytes = reinterpret_cast<const unsigned char *>(::getauxval(AT_RANDOM)))
        std::memcpy(&seed, bytes, sizeof seed);
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return mixBits(seed ^ quint64(now.tv_nsec) ^ (quint64(now.tv_sec) << 32));
}

} // namespace

quint64 RandomNameBits()
{
    static std::atomic<quint64> counter{nameSeed()};
    // The process id is mixed into each draw: a child forked after a draw does not repeat its
    // parent's next names.
    const quint64 step = counter.fetch_add(0x9e3779b97f4a7c15ULL, std::memory_order_relaxed);
    return mixBits(step + (quint64(::getpid()) << 40));
}

QByteArray RandomEntryName(const QByteArray &prefix, const QByteArray &suffix)
{
    return prefix + QByteArray::number(RandomNameBits(), 36) + suffix;
}

FileWriter::FileWriter()
    : fPrefix(".zelvo-")
    , fSuffix(".part")
{}

FileWriter::~FileWriter()
{
    Discard();
    if (fOwnsFolder && fDirFd >= 0)
        ::close(fDirFd);
}

int FileWriter::fail(Step step, int error)
{
    fFailedStep = step;
    return error;
}

int FileWriter::PinFolder(const QByteArray &folder)
{
    Discard();
    if (fOwnsFolder && fDirFd >= 0)
        ::close(fDirFd);
    fDirFd = -1;
    fOwnsFolder = false;
    int fd = -1;
    if (const int error = OpenFolderPath(folder, fd))
        return fail(Step::Pin, error);
    fDirFd = fd;
    fOwnsFolder = true;
    return 0;
}

void FileWriter::UseFolder(int dirFd)
{
    Discard();
    if (fOwnsFolder && fDirFd >= 0)
        ::close(fDirFd);
    fDirFd = dirFd;
    fOwnsFolder = false;
}

void FileWriter::SetTemporaryAffixes(const QByteArray &prefix, const QByteArray &suffix)
{
    fPrefix = prefix;
    fSuffix = suffix;
}

QByteArray FileWriter::freshName() const
{
    // The process's id after the prefix: what a killed writer left is told from what a running one
    // writes (platform/leftovers.h).
    return fNamer
               ? fNamer()
               : RandomEntryName(fPrefix + QByteArray::number(qint64(::getpid())) + '-', fSuffix);
}

int FileWriter::Create(unsigned mode, const CreateHook &hook)
{
    Discard();
    fFailedStep = Step::None;
    fSynced = false;
    if (fDirFd < 0)
        return fail(Step::Create, EBADF);
    int error = 0;
    bool nameless = fNamelessAllowed && namelessFilesUsable();
    if (nameless && hook) {
        error = hook(QByteArray());
        if (error == EOPNOTSUPP) {
            nameless = false;
            error = 0;
        }
    }
    int fd = -1;
    if (!error && nameless) {
        error = CreateNamelessFile(fDirFd, mode, fd);
        if (error && !isFinalCreateError(error))
            error = 0;
    }
    for (int attempt = 0; !error && fd < 0 && attempt < kNameAttempts; ++attempt) {
        const QByteArray name = freshName();
        error = hook ? hook(name) : 0;
        if (!error)
            error = CreateNewFile(fDirFd, name, mode, fd);
        if (fd >= 0)
            fTemporary = name;
        else if (error == EEXIST)
            error = 0;
    }
    if (!error && fd < 0)
        error = EEXIST;
    if (error)
        return fail(Step::Create, error);
    fFd = fd;
    return 0;
}

int FileWriter::Write(const char *data, std::size_t size)
{
    if (fFd < 0)
        return fail(Step::Write, EBADF);
    const int error = WriteAllBytes(fFd, data, size);
    return error ? fail(Step::Write, error) : 0;
}

int FileWriter::Write(const QByteArray &data)
{
    return Write(data.constData(), std::size_t(data.size()));
}

int FileWriter::finishData()
{
    // A full disk may show only here: the data of a write can be accepted and fail later.
    if (fDurable && !fSynced && fFd >= 0) {
        if (::fsync(fFd) != 0)
            return fail(Step::Sync, errno);
        fSynced = true;
    }
    return 0;
}

int FileWriter::syncFolder()
{
    // The rename is on the disk only once the folder is; a failure here cannot be undone and
    // leaves at worst the old file after a crash.
    if (!fDurable)
        return 0;
    const int fd = ::openat(fDirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return 0;
}

int FileWriter::CommitNoReplace(const QByteArray &name)
{
    if (fFd < 0 && fTemporary.isEmpty())
        return fail(Step::Name, EBADF);
    if (const int error = finishData())
        return error;
    if (IsNameless()) {
        if (const int error = LinkNamelessFile(fFd, fDirFd, name))
            return fail(Step::Name, error);
        // Network file systems report late write errors when the file closes.
        const int error = closeChecked(fFd);
        fFd = -1;
        if (error) {
            ::unlinkat(fDirFd, name.constData(), 0);
            return fail(Step::Close, error);
        }
    } else {
        if (fFd >= 0) {
            const int error = closeChecked(fFd);
            fFd = -1;
            if (error)
                return fail(Step::Close, error);
        }
        if (const int error = RenameNoReplaceAt(fDirFd, fTemporary, fDirFd, name))
            return fail(Step::Name, error);
        fTemporary.clear();
    }
    return syncFolder();
}

int FileWriter::CloseNamed()
{
    if (fFd < 0)
        return fTemporary.isEmpty() ? fail(Step::Close, EBADF) : 0;
    if (const int error = finishData())
        return error;
    if (IsNameless()) {
        int error = EEXIST;
        QByteArray name;
        for (int attempt = 0; error == EEXIST && attempt < kNameAttempts; ++attempt) {
            name = freshName();
            error = LinkNamelessFile(fFd, fDirFd, name);
        }
        if (error)
            return fail(Step::Name, error);
        fTemporary = name;
    }
    const int error = closeChecked(fFd);
    fFd = -1;
    return error ? fail(Step::Close, error) : 0;
}

int FileWriter::CommitReplacing(const QByteArray &name)
{
    if (const int error = CloseNamed())
        return error;
    if (::renameat(fDirFd, fTemporary.constData(), fDirFd, name.constData()) != 0)
        return fail(Step::Name, errno);
    fTemporary.clear();
    return syncFolder();
}

void FileWriter::Release()
{
    if (fFd >= 0)
        ::close(fFd);
    fFd = -1;
    fTemporary.clear();
}

void FileWriter::Discard()
{
    if (fFd >= 0)
        ::close(fFd);
    fFd = -1;
    if (!fTemporary.isEmpty() && fDirFd >= 0)
        ::unlinkat(fDirFd, fTemporary.constData(), 0);
    fTemporary.clear();
}

} // namespace Platform
