#include "operations/tzelvofileoperation.h"

#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvoprogress.h"
#include "foundation/contenthelpers.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "operations/toperationgeneric.h"
#include "operations/tzelvobaseprocess.h"
#include "operations/tzelvofilecopyoperation.h"
#include "operations/tzelvofilemoveoperation.h"
#include "operations/tzelvooperationhandler.h"
#include "platform/rawfiles.h"
#include "platform/trash.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fileoperation {

// Text ids of the copy's messages.
constexpr int kTextWriteFailed = 40378;
constexpr int kTextReadFailed = 40379;
constexpr int kTextOpenSourceFailed = 40380;
constexpr int kTextCreateFailed = 40381;
constexpr int kTextCannotCopyItself = 40324;

// The block of one read, write or copy_file_range call.
constexpr qint64 kBlockSize = 1048576;
// Files above this size are preallocated: the space is reserved in one piece, and a full
// destination shows before any data is written.
constexpr qint64 kPreallocateAbove = kBlockSize;

std::mutex gFaultHookLock;
std::shared_ptr<const TFileCopyFaultHook> gFaultHook; // guarded by gFaultHookLock
std::atomic<bool> gFaultHookSet{false};

int injectedFault(TFileCopyStep step, const QByteArray &path, qint64 offset)
{
    if (!gFaultHookSet.load(std::memory_order_acquire))
        return 0;
    std::shared_ptr<const TFileCopyFaultHook> hook;
    {
        std::lock_guard lock(gFaultHookLock);
        hook = gFaultHook;
    }
    return hook && *hook ? (*hook)(step, path, offset) : 0;
}

// The per-thread block buffer of the read and write path, made on first use.
char *blockBuffer()
{
    thread_local std::unique_ptr<char[]> buffer;
    if (!buffer)
        buffer = std::make_unique<char[]>(size_t(kBlockSize));
    return buffer.get();
}

class ScopedFd
{
public:
    explicit ScopedFd(int fd = -1)
        : fFd(fd)
    {}
    ~ScopedFd() { reset(); }
    ScopedFd(const ScopedFd &) = delete;
    ScopedFd &operator=(const ScopedFd &) = delete;
    int get() const { return fFd; }
    void reset(int fd = -1)
    {
        if (fFd >= 0)
            ::close(fFd);
        fFd = fd;
    }
    // Closes now and answers the errno of close (0 when it went well).
    int close()
    {
        const int fd = fFd;
        fFd = -1;
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int fFd;
};

// The next numbered name that no entry holds ("report(2).txt" when "report(1).txt" exists); the
// number goes before the extension, and a leading "." (a hidden file) starts none.
QByteArray nextNumberedNameBytes(const QByteArray &path)
{
    QByteArray folder;
    QByteArray name;
    Platform::SplitPathBytes(path, folder, name);
    const qsizetype dot = name.lastIndexOf('.');
    const bool hasExtension = dot > 0;
    QByteArray base = hasExtension ? name.left(dot) : name;
    const QByteArray extension = hasExtension ? name.mid(dot) : QByteArray();
    qint64 number = 0;
    if (base.endsWith(')')) {
        const qsizetype open = base.lastIndexOf('(', base.size() - 2);
        if (open >= 0) {
            const QByteArray digits = base.mid(open + 1, base.size() - open - 2);
            bool ok = !digits.isEmpty();
            for (const char c : digits)
                ok = ok && c >= '0' && c <= '9';
            if (ok)
                number = digits.toLongLong(&ok);
            if (ok)
                base.truncate(open);
            else
                number = 0;
        }
    }
    return Platform::JoinPathBytes(folder,
                                   base + '(' + QByteArray::number(number + 1) + ')' + extension);
}

QByteArray nextFreeNameBytes(const QByteArray &path)
{
    QByteArray candidate = nextNumberedNameBytes(path);
    while (Platform::EntryExists(candidate))
        candidate = nextNumberedNameBytes(candidate);
    return candidate;
}

QByteArray folderOf(const QByteArray &path)
{
    QByteArray folder;
    QByteArray name;
    Platform::SplitPathBytes(path, folder, name);
    return folder;
}

QByteArray nameOf(const QByteArray &path)
{
    QByteArray folder;
    QByteArray name;
    Platform::SplitPathBytes(path, folder, name);
    return name;
}

// A fresh hidden name in folder for a file being written; never a name that exists.
QByteArray temporaryPathIn(const QByteArray &folder)
{
    const quint64 value = QRandomGenerator::global()->generate64();
    return Platform::JoinPathBytes(folder, ".zelvo-" + QByteArray::number(value, 36) + ".part");
}

QString messageWith(int textId, const QString &argument, int error)
{
    return FormatLangArg(GetLangText(textId), argument) + u'\n' + Platform::ErrorText(error);
}

bool isLinkItem(const TZelvoFile *item)
{
    if (const auto *disk = dynamic_cast<const TZelvoDiskFile *>(item))
        return disk->IsSymLink();
    return item->GetAttributes().contains(waLink);
}

// The process's umask as /proc tells it (read once; umask() itself would change it); all bits
// when it cannot be read, so that the mode is always set explicitly.
mode_t processUmask()
{
    static const mode_t mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly))
            while (!status.atEnd()) {
                const QByteArray line = status.readLine();
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                    if (ok)
                        return mode_t(value);
                }
            }
        return mode_t(07777);
    }();
    return mask;
}

// Whether files made with O_TMPFILE can be given a name: linkat reaches them through /proc.
bool anonymousFilesUsable()
{
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}

// Gives the open nameless file fd the name path; 0 or the errno (EEXIST when path exists).
int linkAnonymousFile(int fd, const QByteArray &path)
{
    const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, procPath.constData(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW)
                   == 0
               ? 0
               : errno;
}

int setEntryTimes(const QByteArray &path, const struct stat &st)
{
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// Puts from in the place of to. An existing to goes to the trash first (allowUndo; entry receives
// it) or is replaced: a file at once by rename, a folder (or an entry of another kind) by moving it
// aside, renaming, then removing it. On failure to is as it was. The answer is 0 or the errno.
int replaceEntry(const QByteArray &from,
                 const QByteArray &to,
                 bool allowUndo,
                 Platform::TrashEntry *trashed)
{
    struct stat old = {};
    if (Platform::StatBytes(to, old, false) != 0)
        return Platform::RenameNoReplace(from, to);
    if (allowUndo) {
        Platform::TrashEntry entry;
        if (const int error = Platform::MoveToTrash(to, &entry))
            return error;
        if (const int error = Platform::RenameNoReplace(from, to)) {
            Platform::RestoreFromTrash(entry);
            return error;
        }
        if (trashed)
            *trashed = entry;
        return 0;
    }
    struct stat incoming = {};
    if (Platform::StatBytes(from, incoming, false) != 0)
        return errno ? errno : ENOENT;
    if (!S_ISDIR(old.st_mode) && !S_ISDIR(incoming.st_mode))
        return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    const QByteArray aside = temporaryPathIn(folderOf(to));
    if (const int error = Platform::RenameNoReplace(to, aside))
        return error;
    if (const int error = Platform::RenameNoReplace(from, to)) {
        Platform::RenameNoReplace(aside, to);
        return error;
    }
    Platform::RemoveTree(aside);
    return 0;
}

} // namespace fileoperation

void SetFileCopyFaultHook(TFileCopyFaultHook hook)
{
    std::lock_guard lock(fileoperation::gFaultHookLock);
    const bool set = bool(hook);
    fileoperation::gFaultHook
        = set ? std::make_shared<const TFileCopyFaultHook>(std::move(hook)) : nullptr;
    fileoperation::gFaultHookSet.store(set, std::memory_order_release);
}

TZelvoFileOperation::TZelvoFileOperation(TZelvoBaseProcess *process)
    : TZelvoItemOperation(process)
{}

TZelvoOperationOptions TZelvoFileOperation::GetDefaultOperationOptions() const
{
    return {ooIncludeSubfolders};
}

bool TZelvoFileOperation::RequireElevation() const
{
    if ((fOperationType == otDelete || fOperationType == otMove || fOperationType == otNewFolder)
        && fSourceFolder
        && fSourceFolder->TestWritable() == TDirectoryTestResult::dtsRequiresElevation)
        return true;
    return fOperationType != otDelete && fOperationType != otFileList
           && fOperationType != otNewTextFile && fDestinationFolder
           && fDestinationFolder->TestWritable() == TDirectoryTestResult::dtsRequiresElevation;
}

bool TZelvoFileOperation::NonStop() const
{
    return fOperationOptions.contains(ooNonStop);
}

TZelvoOperationResult TZelvoFileOperation::Fail(const QString &message, const QString &checkKey)
{
    // In non-stop mode ReportError writes the message to the log itself.
    if (fProcess && !NonStop())
        fProcess->SafeLog(message);
    return ReportError(message, checkKey);
}

QByteArray TZelvoFileOperation::DestinationPathOf(const TZelvoFileCollection &files,
                                                  int index) const
{
    const QByteArray relative = TOperationGeneric::RelativeSourcePathBytes(files, index);
    const QByteArray destination = DiskPathBytes(*fDestinationFolder->Folder());
    if (fDestinationSpecification.isEmpty() || fDestinationSpecification == u"*.*")
        return Platform::JoinPathBytes(destination, relative);
    QByteArray specification = fDestinationSpecification.toUtf8();
    // The name mask is for files: a folder keeps its name (its files go into it under the mask),
    // and takes only the mask's folder part.
    const TZelvoFile *item = files.GetFiles(index);
    if (item->GetFileType() == ftFolder && !fileoperation::isLinkItem(item))
        specification.truncate(specification.lastIndexOf('/') + 1);
    if (specification.isEmpty())
        return Platform::JoinPathBytes(destination, relative);
    return Platform::JoinPathBytes(
        destination,
        TOperationGeneric::CombineRelativeFileSpecificationsBytes(specification, relative));
}

int TZelvoFileOperation::ForceDestinationFolder(const QByteArray &path)
{
    QList<QByteArray> created;
    const int error = Platform::MakeFolders(path, &created);
    // Only folders this call made are undo steps: undoing must never take a folder that was there.
    if (fProcess)
        for (const QByteArray &folder : std::as_const(created))
            fProcess->AddUndoCreate(Platform::PathText(folder), true);
    return error;
}

TZelvoOperationResult TZelvoFileOperation::CopyEntry(TZelvoFolder *sourceFolder,
                                                     TZelvoFile *source,
                                                     const QByteArray &sourcePath,
                                                     const QByteArray &destPath,
                                                     bool replace,
                                                     bool syncData,
                                                     struct stat &sourceStat)
{
    using namespace fileoperation;
    Q_UNUSED(sourceFolder);
    const QString sourceName = source->GetName();
    const QString destText = Platform::PathText(destPath);
    const QString copyKey = QStringLiteral("COPY_ERROR");
    const QByteArray folder = folderOf(destPath);

    // What the listing saw decides the first try: a plain file is opened at once (never through
    // a link), anything else is looked at first.
    int error = injectedFault(TFileCopyStep::OpenSource, sourcePath, 0);
    if (error)
        return Fail(messageWith(kTextOpenSourceFailed, sourceName, error), copyKey);
    ScopedFd input;
    bool regular = false;
    if (const auto *disk = dynamic_cast<const TZelvoDiskFile *>(source);
        !disk || !(disk->FindRecord().Attr & (faSymLink | faSysFile | faDirectory))) {
        input.reset(::open(sourcePath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (input.get() < 0 && errno != ELOOP)
            return Fail(messageWith(kTextOpenSourceFailed, sourceName, errno), copyKey);
        if (input.get() >= 0) {
            if (::fstat(input.get(), &sourceStat) != 0)
                return Fail(messageWith(kTextOpenSourceFailed, sourceName, errno), copyKey);
            regular = S_ISREG(sourceStat.st_mode);
            if (!regular)
                input.reset();
        }
    }
    if (!regular && input.get() < 0) {
        if (Platform::StatBytes(sourcePath, sourceStat, false) != 0)
            return Fail(messageWith(kTextOpenSourceFailed, sourceName, errno ? errno : ENOENT),
                        copyKey);
        if (S_ISREG(sourceStat.st_mode)) {
            input.reset(
                ::open(sourcePath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (input.get() < 0 || ::fstat(input.get(), &sourceStat) != 0)
                return Fail(messageWith(kTextOpenSourceFailed, sourceName, errno), copyKey);
            regular = S_ISREG(sourceStat.st_mode);
            if (!regular)
                return Fail(messageWith(kTextOpenSourceFailed, sourceName, EINVAL), copyKey);
        }
    }

    QByteArray temporary;
    ScopedFd output;
    if (!regular) {
        // A link is copied as a link; a FIFO, socket or device is made anew.
        QByteArray target;
        if (S_ISLNK(sourceStat.st_mode)) {
            target.resize(qsizetype(sourceStat.st_size) + 1);
            const ssize_t length
                = ::readlink(sourcePath.constData(), target.data(), size_t(target.size()));
            if (length < 0)
                return Fail(messageWith(kTextOpenSourceFailed, sourceName, errno), copyKey);
            target.truncate(qsizetype(length));
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            temporary = temporaryPathIn(folder);
            error = injectedFault(TFileCopyStep::CreateDestination, temporary, 0);
            if (!error) {
                const int made = S_ISLNK(sourceStat.st_mode)
                                     ? ::symlink(target.constData(), temporary.constData())
                                     : ::mknod(temporary.constData(),
                                               sourceStat.st_mode & (S_IFMT | 07777),
                                               sourceStat.st_rdev);
                error = made == 0 ? 0 : errno;
            }
            if (error != EEXIST)
                break;
        }
        if (error)
            return Fail(messageWith(kTextCreateFailed, sourceName, error), copyKey);
        setEntryTimes(temporary, sourceStat);
    } else {
        const qint64 expectedSize = qint64(sourceStat.st_size);
        if (expectedSize >= kBlockSize)
            ::posix_fadvise(input.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

        // A file that takes more than one block, or replaces another, has no name until it is
        // complete (O_TMPFILE; a hidden temporary name where the file system cannot do that), so
        // that not even a crash leaves part of it under its name. A smaller one is written under
        // its name at once (O_EXCL: nothing is replaced) and removed again if anything fails.
        const mode_t mode = sourceStat.st_mode & 07777;
        const bool direct = !replace && expectedSize <= kBlockSize;
        QByteArray written; // the name of the unfinished file; empty while it has none
        error = injectedFault(TFileCopyStep::CreateDestination, direct ? destPath : folder, 0);
        if (direct) {
            if (!error) {
                output.reset(
                    ::open(destPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
                error = output.get() < 0 ? errno : 0;
            }
            written = destPath;
        } else {
            bool anonymous = anonymousFilesUsable();
            // A test may pretend the file system knows no nameless files.
            if (error == EOPNOTSUPP) {
                anonymous = false;
                error = 0;
            }
            if (!error && anonymous) {
                output.reset(::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
                if (output.get() < 0
                    && (errno == ENOSPC || errno == EDQUOT || errno == EACCES || errno == EROFS
                        || errno == ENOENT || errno == ENOTDIR))
                    error = errno;
            }
            for (int attempt = 0; !error && output.get() < 0 && attempt < 100; ++attempt) {
                temporary = temporaryPathIn(folder);
                error = injectedFault(TFileCopyStep::CreateDestination, temporary, 0);
                if (error)
                    break;
                output.reset(
                    ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
                error = output.get() < 0 && errno != EEXIST ? errno : 0;
            }
            if (!error && output.get() < 0)
                error = EEXIST;
            written = temporary;
        }
        if (error)
            return Fail(messageWith(kTextCreateFailed, sourceName, error), copyKey);

        // From here on a failure removes the unfinished file (a nameless one goes by itself).
        const auto failWith
            = [&](int textId, const QString &argument, int failure, const QString &key) {
                  output.reset();
                  if (!written.isEmpty())
                      ::unlink(written.constData());
                  return Fail(messageWith(textId, argument, failure), key);
              };
        const QString writeKey = QStringLiteral("WRITE_ERROR");
        const QString readKey = QStringLiteral("READ_ERROR");
        if (expectedSize > kPreallocateAbove
            && ::fallocate(output.get(), FALLOC_FL_KEEP_SIZE, 0, off_t(expectedSize)) != 0
            && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
            return failWith(kTextWriteFailed, destText, errno, writeKey);
        if (!SFXBuffer.isEmpty()) {
            error = injectedFault(TFileCopyStep::Write, destPath, 0);
            qsizetype written = 0;
            while (!error && written < SFXBuffer.size()) {
                const ssize_t n = ::write(output.get(),
                                          SFXBuffer.constData() + written,
                                          size_t(SFXBuffer.size() - written));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    error = n < 0 ? errno : EIO;
                else
                    written += n;
            }
            if (error)
                return failWith(kTextWriteFailed, destText, error, writeKey);
        }

        // copy_file_range lets the kernel move the data (a clone where the file system can);
        // read and write take over where it is refused. Files that report no size (proc and sys
        // files) are read to their end: the kernel copies nothing from them. Otherwise the copy
        // takes the size the file had when it was opened.
        bool kernelCopy = expectedSize > 0;
        qint64 copied = 0;
        while (expectedSize == 0 || copied < expectedSize) {
            error = injectedFault(TFileCopyStep::Read, sourcePath, copied);
            if (error)
                return failWith(kTextReadFailed, Platform::PathText(sourcePath), error, readKey);
            error = injectedFault(TFileCopyStep::Write, destPath, copied);
            if (error)
                return failWith(kTextWriteFailed, destText, error, writeKey);
            if (fProcess && fProcess->GetAborted()) {
                output.reset();
                if (!written.isEmpty())
                    ::unlink(written.constData());
                return orAborted;
            }
            const qint64 block
                = expectedSize > 0 ? std::min(kBlockSize, expectedSize - copied) : kBlockSize;
            ssize_t n = 0;
            if (kernelCopy) {
                n = ::copy_file_range(
                    input.get(), nullptr, output.get(), nullptr, size_t(block), 0);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
                    return failWith(kTextWriteFailed, destText, errno, writeKey);
                // Any other refusal: read and write find out which side fails, if any.
                if (n <= 0) {
                    kernelCopy = false;
                    continue;
                }
            } else {
                char *buffer = blockBuffer();
                n = ::read(input.get(), buffer, size_t(block));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    return failWith(
                        kTextReadFailed, Platform::PathText(sourcePath), errno, readKey);
                ssize_t written = 0;
                while (written < n) {
                    const ssize_t w = ::write(output.get(), buffer + written, size_t(n - written));
                    if (w < 0 && errno == EINTR)
                        continue;
                    if (w <= 0)
                        return failWith(
                            kTextWriteFailed, destText, w < 0 ? errno : ENOSPC, writeKey);
                    written += w;
                }
            }
            if (n == 0)
                break;
            copied += n;
            if (fProcess)
                fProcess->SafeProgress(QString(), n, 0, {poDeltaProgress});
        }
        // A source that shrank while it was read gave a file that never existed as a whole.
        if (copied < expectedSize)
            return failWith(kTextReadFailed, Platform::PathText(sourcePath), ENODATA, readKey);
        // The mode given at creation lost what the umask takes; the times come last: an
        // unfinished file never carries the source's time.
        if (mode & processUmask())
            ::fchmod(output.get(), mode);
        const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
        if (::futimens(output.get(), times) != 0)
            return failWith(kTextWriteFailed, destText, errno, writeKey);
        if (syncData && ::fdatasync(output.get()) != 0)
            return failWith(kTextWriteFailed, destText, errno, writeKey);
        if (direct) {
            if ((error = output.close()) != 0) {
                ::unlink(destPath.constData());
                return Fail(messageWith(kTextWriteFailed, destText, error), writeKey);
            }
            return orSuccess;
        }
        if (temporary.isEmpty()) {
            // The nameless file gets its name while it is open: directly, or first a temporary
            // one that then replaces the old file.
            error = injectedFault(TFileCopyStep::Rename, destPath, 0);
            const QByteArray name = replace ? temporaryPathIn(folder) : destPath;
            if (!error)
                error = linkAnonymousFile(output.get(), name);
            if (error) {
                output.reset();
                return Fail(messageWith(kTextCreateFailed, sourceName, error), copyKey);
            }
            if (!replace) {
                output.reset();
                return orSuccess;
            }
            temporary = name;
        }
        // Network file systems report late write errors when the file closes.
        if ((error = output.close()) != 0) {
            ::unlink(temporary.constData());
            return Fail(messageWith(kTextWriteFailed, destText, error), writeKey);
        }
    }

    // The finished file takes its name; only now does an existing destination go.
    error = injectedFault(TFileCopyStep::Rename, destPath, 0);
    Platform::TrashEntry trashed;
    if (!error)
        error = replace ? replaceEntry(
                    temporary, destPath, fOperationOptions.contains(ooAllowUndo), &trashed)
                        : Platform::RenameNoReplace(temporary, destPath);
    if (error) {
        Platform::RemoveEntry(temporary);
        return Fail(messageWith(kTextCreateFailed, sourceName, error), copyKey);
    }
    if (fProcess && !trashed.name.isEmpty())
        fProcess->AddUndoDelete(destText, Platform::PathText(trashed.FilesPath()));
    return orSuccess;
}

TZelvoOperationResult TZelvoFileOperation::CopyFileItem(TZelvoFolder *sourceFolder,
                                                        TZelvoFile *source,
                                                        QByteArray destPath,
                                                        TZelvoOperationOptions options,
                                                        bool panelUpdate)
{
    Q_UNUSED(options);
    struct stat sourceStat = {};
    bool copied = false;
    return copyDecided(sourceFolder, source, destPath, panelUpdate, false, sourceStat, copied);
}

TZelvoOperationResult TZelvoFileOperation::copyDecided(TZelvoFolder *sourceFolder,
                                                       TZelvoFile *source,
                                                       QByteArray &destPath,
                                                       bool panelUpdate,
                                                       bool syncData,
                                                       struct stat &sourceStat,
                                                       bool &copied)
{
    using namespace fileoperation;
    copied = false;
    bool replace = false;
    switch (source->Confirmation()) {
    case caSkip:
        if (fProcess)
            fProcess->SafeLog(Platform::PathText(destPath), pltSkipped);
        return orSuccess;
    case caOverwrite:
        if (fProcess)
            fProcess->SafeLog(Platform::PathText(destPath), pltOverwrite);
        replace = true;
        break;
    case caRename:
        destPath = nextFreeNameBytes(destPath);
        if (fProcess)
            fProcess->SafeLog(Platform::PathText(destPath), pltRename);
        break;
    default: {
        TZelvoOperationResult result = orSuccess;
        if (!CheckSupport(sourceFolder, fDestinationFolder, source, 0, result))
            return result;
        if (Platform::EntryExists(destPath)) {
            std::unique_ptr<TZelvoDiskFile> destination = DiskFileFromRawPath(destPath);
            if (!resolveConflict(sourceFolder, source, destination.get(), destPath, replace, result))
                return result;
        }
        break;
    }
    }

    // Items of one folder follow each other: the folder is looked at once for all of them.
    const QByteArray folder = folderOf(destPath);
    if (folder != fVerifiedFolder) {
        if (!Platform::IsFolderBytes(folder)) {
            if (const int error = ForceDestinationFolder(folder))
                return Fail(messageWith(kTextCreateFailed, source->GetName(), error),
                            QStringLiteral("COPY_ERROR"));
        }
        fVerifiedFolder = folder;
    }
    const TZelvoOperationResult result = CopyEntry(
        sourceFolder, source, DiskPathBytes(*source), destPath, replace, syncData, sourceStat);
    if (fProcess)
        fProcess->SafeProgress(QString(), 0, 1, {poDeltaProgress});
    if (result != orSuccess)
        return result;
    copied = true;
    // Hidden as the source: names beginning with "." are hidden anyway.
    const QByteArray destName = nameOf(destPath);
    if (!destName.startsWith('.')) {
        const bool hidden = source->GetAttributes().contains(waHidden);
        if (hidden || replace)
            Platform::SetHiddenListed(folder, destName, hidden);
    }
    if (panelUpdate)
        GlobalContainers()->UpdateEx(DiskFileFromRawPath(destPath).release(), utAdded, true);
    if (fProcess)
        fProcess->AddUndoCopy(Platform::PathText(destPath));
    return orSuccess;
}

TZelvoOperationResult TZelvoFileOperation::MoveFileItem(TZelvoFolder *sourceFolder,
                                                        TZelvoFile *source,
                                                        QByteArray destPath,
                                                        bool panelUpdate,
                                                        bool &needCopy)
{
    using namespace fileoperation;
    needCopy = false;
    bool replace = false;
    switch (source->Confirmation()) {
    case caSkip:
        return orSuccess;
    case caOverwrite:
        replace = true;
        break;
    case caRename:
        destPath = nextFreeNameBytes(destPath);
        break;
    default: {
        std::unique_ptr<TZelvoDiskFile> destination;
        if (Platform::EntryExists(destPath))
            destination = DiskFileFromRawPath(destPath);
        if (DiskPathBytes(*source) == destPath
            || (destination && TOperationGeneric::IsSameItem(source, destination.get()))) {
            const int answer = fProcess ? fProcess->SafeMessageDlgMem(
                                   FormatLangArg(GetLangText(kTextCannotCopyItself),
                                                 GetOperationText(ottAction)),
                                   TMsgDlgType::mtWarning,
                                   {mbOK, mbAbort},
                                   0,
                                   QStringLiteral("CANNOT_COPY_ITSELF"))
                                        : int(mrOk);
            return answer == mrAbort ? orAborted : orError;
        }
        if (destination) {
            TZelvoOperationResult result = orSuccess;
            if (!resolveConflict(sourceFolder, source, destination.get(), destPath, replace, result))
                return result;
        }
        break;
    }
    }

    const QByteArray sourcePath = DiskPathBytes(*source);
    struct stat sourceStat = {};
    struct stat destinationStat = {};
    // A folder that meets a folder of its name merges into it, file by file.
    if (replace && Platform::StatBytes(sourcePath, sourceStat, false) == 0
        && S_ISDIR(sourceStat.st_mode) && Platform::StatBytes(destPath, destinationStat, false) == 0
        && S_ISDIR(destinationStat.st_mode)) {
        needCopy = true;
        return orError;
    }
    // Across volumes nothing is renamed: an overwritten destination would only go to the trash
    // and come back.
    struct stat folderStat = {};
    if (replace && Platform::StatBytes(sourcePath, sourceStat, false) == 0
        && Platform::StatBytes(folderOf(destPath), folderStat, true) == 0
        && sourceStat.st_dev != folderStat.st_dev) {
        needCopy = true;
        return orError;
    }
    if (replace) {
        const TZelvoOperationResult allowed = AllowReplaceWithoutTrash(destPath);
        if (allowed != orSuccess)
            return allowed;
    }
    std::unique_ptr<TZelvoFile> reported = panelUpdate ? source->Clone() : nullptr;
    int error = injectedFault(TFileCopyStep::Rename, sourcePath, 0);
    Platform::TrashEntry trashed;
    if (!error)
        error = replace ? replaceEntry(
                    sourcePath, destPath, fOperationOptions.contains(ooAllowUndo), &trashed)
                        : Platform::RenameNoReplace(sourcePath, destPath);
    if (error == EXDEV) {
        needCopy = true;
        return orError;
    }
    const QString destText = Platform::PathText(destPath);
    if (error)
        return Fail(QStringLiteral("Cannot %1 %2").arg(GetOperationText(ottAction), destText)
                        + u'\n' + Platform::ErrorText(error),
                    QStringLiteral("ERROR_NOT_SAME_DEVICE"));
    if (fProcess) {
        if (!trashed.name.isEmpty())
            fProcess->AddUndoDelete(destText, Platform::PathText(trashed.FilesPath()));
        fProcess->AddUndoMove(destText, source->GetFileSystemPath());
        fProcess->SafeProgress(QString(), source->GetSize(), 1, {poDeltaProgress});
    }
    if (reported) {
        GlobalContainers()->UpdateEx(reported.release(), utDeleted, true);
        GlobalContainers()->UpdateEx(DiskFileFromRawPath(destPath).release(), utAdded, true);
    }
    return orSuccess;
}

TZelvoOperationResult TZelvoFileOperation::MoveOrCopyItem(TZelvoFolder *sourceFolder,
                                                          TZelvoFile *source,
                                                          const QByteArray &destPath,
                                                          TZelvoOperationOptions options,
                                                          bool panelUpdate)
{
    using namespace fileoperation;
    // The copy of CopyFileItem, with the data on the disk before the source may go.
    QByteArray target = destPath;
    struct stat sourceStat = {};
    bool copied = false;
    TZelvoOperationResult result
        = copyDecided(sourceFolder, source, target, panelUpdate, true, sourceStat, copied);
    if (result != orSuccess || !copied)
        return result;

    // The copy must match what was read: same kind, and the same size for a file. Only then may
    // the source go.
    const QString targetText = Platform::PathText(target);
    struct stat copyStat = {};
    bool matches = Platform::StatBytes(target, copyStat, false) == 0
                   && (copyStat.st_mode & S_IFMT) == (sourceStat.st_mode & S_IFMT);
    if (matches && S_ISREG(sourceStat.st_mode))
        matches = copyStat.st_size == sourceStat.st_size;
    if (!matches)
        return Fail(QStringLiteral("Cannot %1 %2").arg(GetOperationText(ottAction), targetText)
                        + QStringLiteral("\r\n") + Platform::ErrorText(EIO),
                    QStringLiteral("MOVE_ERROR"));
    const QByteArray sourcePath = DiskPathBytes(*source);
    // A source that someone else removed while it was copied is gone already.
    if (!Platform::EntryExists(sourcePath))
        return orSuccess;
    if (const int error = injectedFault(TFileCopyStep::DeleteSource, sourcePath, 0))
        return Fail(QStringLiteral("Cannot %1 %2").arg(GetOperationText(ottAction), targetText)
                        + QStringLiteral("\r\n") + Platform::ErrorText(error),
                    QStringLiteral("MOVE_ERROR"));
    // options are the run's own: a destination replaced without the trash leaves the source's way
    // to it untouched.
    result = DeleteFile(sourceFolder, source, true, options.contains(ooAllowUndo), panelUpdate);
    return result == orAborted ? orAborted : result == orSuccess ? orSuccess : orError;
}

void RegisterFileOperations()
{
    GlobalOperationHandler()->AddOperation({&ZelvoOperationClass<TZelvoFileCopyOperation>(),
                                            &ZelvoOperationClass<TZelvoFileMoveOperation>()});
}

bool TZelvoFileOperation::IsLinkItem(const TZelvoFile *item)
{
    if (const auto *disk = dynamic_cast<const TZelvoDiskFile *>(item))
        return disk->IsSymLink();
    return item->GetAttributes().contains(waLink);
}

bool TZelvoFileOperation::resolveConflict(TZelvoFolder *sourceFolder,
                                          TZelvoFile *source,
                                          TZelvoFile *destination,
                                          QByteArray &destPath,
                                          bool &replace,
                                          TZelvoOperationResult &result)
{
    bool mustRename = false;
    if (!CheckDestination(
            sourceFolder, fDestinationFolder, source, destination, result, mustRename)) {
        // Non-stop decides by the mark alone.
        if (result != orSuccess || !NonStop())
            return false;
        if (source->Confirmation() == caRename)
            mustRename = true;
        else if (source->Confirmation() != caOverwrite)
            return false;
    }
    if (mustRename) {
        destPath = fileoperation::nextFreeNameBytes(destPath);
        return true;
    }
    replace = source->Confirmation() == caOverwrite;
    // A folder that meets a folder merges into it: nothing is replaced.
    if (replace && (source->GetFileType() != ftFolder || IsLinkItem(source)))
        result = AllowReplaceWithoutTrash(destPath);
    return result == orSuccess;
}

QByteArray TZelvoFileOperation::NextFreeName(const QByteArray &path)
{
    return fileoperation::nextFreeNameBytes(path);
}

void TZelvoFileOperation::ShowCheckingProgress()
{
    if (fProcess)
        fProcess->SafeUpdateProgressItem(GetLangText(kTextChecking) + QStringLiteral("..."),
                                         GetLangText(kTextChecking),
                                         QString(),
                                         QString(),
                                         QString());
}
