#include "operations/tzelvofileoperation.h"

#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvoprogress.h"
#include "foundation/contenthelpers.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "operations/tfilecopyunit.h"
#include "operations/toperationgeneric.h"
#include "operations/tzelvobaseprocess.h"
#include "operations/tzelvofilecopyoperation.h"
#include "operations/tzelvofilemoveoperation.h"
#include "operations/tzelvooperationhandler.h"
#include "platform/entrypaths.h"
#include "platform/filewriter.h"
#include "platform/leftovers.h"
#include "platform/rawfiles.h"
#include "platform/trash.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <memory>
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
constexpr int kTextModeNotKept = 40382;
constexpr int kTextAttributesNotKept = 42106;
constexpr int kTextChangedDuringMove = 42108;
// "Cannot <action> <path>", plain and with the reason: the rename into a free name, the rename in
// place of an existing item, the copy-and-delete move's check and removal of the source.
constexpr int kTextRenameFailed = 42100;
constexpr int kTextReplaceFailed = 42101;
constexpr int kTextCopyDiffers = 42102;
constexpr int kTextSourceNotRemoved = 42103;

// The block of one read, write or copy_file_range call.
constexpr qint64 kBlockSize = 1048576;

int injectedFault(TFileCopyStep step, const QByteArray &path, qint64 offset)
{
    return FileCopyFault(step, path, offset);
}

// The per-thread block buffer of the read and write path, made on first use.
char *blockBuffer()
{
    thread_local std::unique_ptr<char[]> buffer;
    if (!buffer)
        buffer = std::make_unique<char[]>(size_t(kBlockSize));
    return buffer.get();
}

// Unfinished copies carry these names; whatever a killed copy left under them goes at the next copy
// into the folder once it is a day old (a copy still running writes to its file all the time).
constexpr char kTemporaryPrefix[] = ".zelvo-";
constexpr char kTemporarySuffix[] = ".part";
constexpr int64_t kStaleTemporaryNs = 24 * 3600 * int64_t(1000000000);
// An old entry moved aside while its replacement takes its name: never removed as stale, since a
// crash at the wrong moment leaves the only copy of the old data under this name.
constexpr char kAsideSuffix[] = ".replaced";

// A fresh hidden name for an entry being made; the caller retries on EEXIST.
QByteArray temporaryName(const char *suffix = kTemporarySuffix)
{
    return Platform::TemporaryEntryName(suffix);
}

QString messageWith(int textId, const QString &argument, int error)
{
    return FormatLangArg(GetLangText(textId), argument) + u'\n' + Platform::ErrorText(error);
}

// Whether the entry is still the version that was opened: the same inode, size and times.
bool isSameVersion(const struct stat &now, const struct stat &opened)
{
    return now.st_dev == opened.st_dev && now.st_ino == opened.st_ino
           && (now.st_mode & S_IFMT) == (opened.st_mode & S_IFMT) && now.st_size == opened.st_size
           && now.st_mtim.tv_sec == opened.st_mtim.tv_sec
           && now.st_mtim.tv_nsec == opened.st_mtim.tv_nsec
           && now.st_ctim.tv_sec == opened.st_ctim.tv_sec
           && now.st_ctim.tv_nsec == opened.st_ctim.tv_nsec;
}

} // namespace fileoperation

TZelvoFileOperation::TZelvoFileOperation(TZelvoBaseProcess *process)
    : TZelvoItemOperation(process)
{
    // A replacement that fails (a full volume) must not read as done.
    fLogsOverwriteWhenWritten = true;
}

TZelvoFileOperation::~TZelvoFileOperation()
{
    if (fPinnedFolderFd >= 0)
        ::close(fPinnedFolderFd);
}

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
    if (item->GetFileType() == ftFolder && !IsLinkItem(item))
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
            fProcess->AddUndoCreateBytes(folder, true);
    return error;
}

// One entry being copied: the source as opened, the pinned destination folder and the unfinished
// copy in it.
struct TZelvoFileOperation::TCopyJob
{
    TCopyJob(TZelvoFile *item,
             const QByteArray &from,
             const QByteArray &to,
             bool replaceTo,
             bool isMove,
             struct stat &opened)
        : source(item)
        , sourcePath(from)
        , destPath(to)
        , destName(Platform::NameOfPathBytes(to))
        , sourceName(item->GetName())
        , destText(Platform::PathText(to))
        , replace(replaceTo)
        , moving(isMove)
        , sourceStat(opened)
    {}

    TZelvoFile *source = nullptr;
    QByteArray sourcePath;
    QByteArray destPath;
    QByteArray destName; // destPath's name in folder
    QString sourceName;  // shown in messages
    QString destText;
    bool replace = false;
    bool moving = false;
    struct stat &sourceStat;  // as opened
    Platform::ScopedFd input; // a regular source
    int folder = -1;          // the destination folder (O_PATH), pinned by the operation
    TFileCopyUnit output;     // the regular copy until it has its name
    QByteArray temporary;     // an unfinished entry copy's name in folder (links, devices)
    qint64 written = 0;       // bytes in output
};

TZelvoOperationResult TZelvoFileOperation::CopyEntry(TZelvoFolder *sourceFolder,
                                                     TZelvoFile *source,
                                                     const QByteArray &sourcePath,
                                                     QByteArray &destPath,
                                                     bool replace,
                                                     bool moving,
                                                     struct stat &sourceStat,
                                                     bool &named)
{
    named = false;
    // Decided when it comes to it: the check of the run found nothing at the destination.
    const bool mayBeTaken = !replace && source->Confirmation() == caNoAction;
    TCopyJob job(source, sourcePath, destPath, replace, moving, sourceStat);
    TZelvoOperationResult result = openSource(job);
    if (result == orSuccess)
        result = pinDestinationFolder(job);
    if (result != orSuccess)
        return result;
    // Whatever is made from here on goes again unless the copy gets its name; a nameless file goes
    // with its descriptor.
    auto unfinished = qScopeGuard([&job] {
        job.output.Discard();
        if (!job.temporary.isEmpty())
            ::unlinkat(job.folder, job.temporary.constData(), 0);
    });
    result = job.input.get() >= 0 ? writeFileCopy(job) : makeEntryCopy(job);
    if (result != orSuccess)
        return result;
    // A program in front of the data: runnable by whoever may read it.
    struct stat keptStat = sourceStat;
    if (!SFXBuffer.isEmpty())
        keptStat.st_mode |= (keptStat.st_mode & 0444) >> 2;
    keepAttributes(job.input.get(),
                   job.output.Descriptor() >= 0 ? job.output.Descriptor() : job.folder,
                   job.output.Descriptor() >= 0 ? QByteArray() : job.temporary,
                   job.input.get() >= 0 ? keptStat : sourceStat,
                   moving,
                   job.destText);
    if (moving && (result = checkSourceUnchanged(job)) != orSuccess)
        return result;
    bool taken = false;
    if ((result = giveName(job, mayBeTaken, taken)) != orSuccess)
        return result;
    if (taken) {
        // Another program, or an earlier item of this run (two names a mask made one), took the
        // name since it was looked at: decided now, once.
        bool replaceNow = false;
        if (!decideDestination(sourceFolder, source, job.destPath, false, replaceNow, result))
            return result;
        job.replace = replaceNow;
        job.destName = Platform::NameOfPathBytes(job.destPath);
        job.destText = Platform::PathText(job.destPath);
        destPath = job.destPath;
        if ((result = giveName(job, false, taken)) != orSuccess)
            return result;
    }
    unfinished.dismiss();
    named = true;
    return orSuccess;
}

TZelvoOperationResult TZelvoFileOperation::openSource(TCopyJob &job)
{
    using namespace fileoperation;
    const QString copyKey = QStringLiteral("COPY_ERROR");
    const auto failed = [&](int error) {
        return Fail(messageWith(kTextOpenSourceFailed, job.sourceName, error), copyKey);
    };
    if (const int error = injectedFault(TFileCopyStep::OpenSource, job.sourcePath, 0))
        return failed(error);
    const auto openRegular = [&job] {
        job.input.reset(
            ::open(job.sourcePath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        return job.input.get() >= 0 && ::fstat(job.input.get(), &job.sourceStat) == 0 ? 0 : errno;
    };
    // What the listing saw decides the first try: a plain file is opened at once (never through a
    // link), anything else is looked at first.
    const auto *disk = dynamic_cast<const TZelvoDiskFile *>(job.source);
    if (!disk || !(disk->FindRecord().Attr & (faSymLink | faSysFile | faDirectory))) {
        const int error = openRegular();
        if (error && error != ELOOP)
            return failed(error);
        if (!error && S_ISREG(job.sourceStat.st_mode))
            return orSuccess;
        job.input.reset();
    }
    if (const int error = Platform::StatBytes(job.sourcePath, job.sourceStat, false))
        return failed(error);
    if (!S_ISREG(job.sourceStat.st_mode))
        return orSuccess;
    if (const int error = openRegular())
        return failed(error);
    return S_ISREG(job.sourceStat.st_mode) ? orSuccess : failed(EINVAL);
}

TZelvoOperationResult TZelvoFileOperation::pinDestinationFolder(TCopyJob &job)
{
    using namespace fileoperation;
    const QByteArray folder = Platform::FolderOfPathBytes(job.destPath);
    // Items of one folder follow each other: the folder is opened once for all of them.
    if (folder != fPinnedFolder || fPinnedFolderFd < 0) {
        if (fPinnedFolderFd >= 0)
            ::close(fPinnedFolderFd);
        fPinnedFolder.clear();
        if (const int error = Platform::OpenFolderPath(folder, fPinnedFolderFd))
            return Fail(messageWith(kTextCreateFailed, job.sourceName, error),
                        QStringLiteral("COPY_ERROR"));
        fPinnedFolder = folder;
    }
    job.folder = fPinnedFolderFd;
    if (!fCleanedFolders.contains(folder)) {
        fCleanedFolders.insert(folder);
        const int64_t now = QDateTime::currentMSecsSinceEpoch() * 1000000;
        Platform::RemoveStaleEntries(
            job.folder, kTemporaryPrefix, kTemporarySuffix, now - kStaleTemporaryNs);
    }
    return orSuccess;
}

TZelvoOperationResult TZelvoFileOperation::createOutput(TCopyJob &job)
{
    using namespace fileoperation;
    // The final mode's permission bits from the start, so that in most cases no chmod follows; the
    // set-id bits come with the attributes, once the data is written.
    unsigned mode = job.sourceStat.st_mode & 0777;
    if (!SFXBuffer.isEmpty())
        mode |= (mode & 0444) >> 2;
    const int error = job.output.Create(job.folder, job.destPath, mode);
    return error ? Fail(messageWith(kTextCreateFailed, job.sourceName, error),
                        QStringLiteral("COPY_ERROR"))
                 : orSuccess;
}

TZelvoOperationResult TZelvoFileOperation::writeFileCopy(TCopyJob &job)
{
    using namespace fileoperation;
    const qint64 expectedSize = qint64(job.sourceStat.st_size);
    const QString sourceText = Platform::PathText(job.sourcePath);
    const QString writeKey = QStringLiteral("WRITE_ERROR");
    const QString readKey = QStringLiteral("READ_ERROR");
    const auto writeFailed = [&](int error) {
        return Fail(messageWith(kTextWriteFailed, job.destText, error), writeKey);
    };
    const auto readFailed = [&](int error) {
        return Fail(messageWith(kTextReadFailed, sourceText, error), readKey);
    };
    if (expectedSize >= kBlockSize)
        ::posix_fadvise(job.input.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    if (const TZelvoOperationResult created = createOutput(job); created != orSuccess)
        return created;
    const int output = job.output.Descriptor();
    if (const int error = job.output.Preallocate(expectedSize + SFXBuffer.size())) {
        // The check of the whole run measured the space once; what went since (another program
        // wrote there) shows here, before any data is written. Non-stop mode skips the file for
        // it, as the check would have.
        if (!NonStop())
            return writeFailed(error);
        TZelvoOperationResult result = orError;
        TOperationGeneric::SkipForLackOfRoom(fProcess,
                                             job.source,
                                             error == EFBIG ? ctSizeNotSupported : ctNotEnoughSpace,
                                             fNonStopError,
                                             result);
        return result;
    }

    if (!SFXBuffer.isEmpty()) {
        if (const int error = injectedFault(TFileCopyStep::Write, job.destPath, 0))
            return writeFailed(error);
        if (const int error = Platform::WriteAllBytes(output, SFXBuffer))
            return writeFailed(error);
        job.written += SFXBuffer.size();
    }

    // copy_file_range lets the kernel move the data (a clone where the file system can); read and
    // write take over where it is refused. Files that report no size (proc and sys files) are read
    // to their end: the kernel copies nothing from them. Otherwise the copy takes the size the
    // file had when it was opened.
    bool kernelCopy = expectedSize > 0;
    qint64 copied = 0;
    while (expectedSize == 0 || copied < expectedSize) {
        if (const int error = injectedFault(TFileCopyStep::Read, job.sourcePath, copied))
            return readFailed(error);
        if (const int error = injectedFault(TFileCopyStep::Write, job.destPath, copied))
            return writeFailed(error);
        if (fProcess && fProcess->GetAborted())
            return orAborted;
        const qint64 block
            = expectedSize > 0 ? std::min(kBlockSize, expectedSize - copied) : kBlockSize;
        ssize_t n = 0;
        if (kernelCopy) {
            n = ::copy_file_range(job.input.get(), nullptr, output, nullptr, size_t(block), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
                return writeFailed(errno);
            // Any other refusal: read and write find out which side fails, if any.
            if (n <= 0) {
                kernelCopy = false;
                continue;
            }
        } else {
            char *buffer = blockBuffer();
            n = ::read(job.input.get(), buffer, size_t(block));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return readFailed(errno);
            if (const int error = Platform::WriteAllBytes(output, buffer, size_t(n)))
                return writeFailed(error);
        }
        if (n == 0)
            break;
        copied += n;
        if (fProcess)
            fProcess->SafeProgress(QString(), n, 0, {poDeltaProgress});
    }
    job.written += copied;
    // A source that shrank while it was read gave a file that never existed as a whole.
    if (copied < expectedSize)
        return readFailed(ENODATA);
    // A move deletes the source next: the data must be on the disk first.
    if (job.moving && ::fdatasync(output) != 0)
        return writeFailed(errno);
    return orSuccess;
}

TZelvoOperationResult TZelvoFileOperation::makeEntryCopy(TCopyJob &job)
{
    using namespace fileoperation;
    const QString copyKey = QStringLiteral("COPY_ERROR");
    const struct stat &st = job.sourceStat;
    // A link is copied as a link; a FIFO, socket or device is made anew.
    QByteArray target;
    if (S_ISLNK(st.st_mode)) {
        // The size lstat gives is 0 for the links of /proc and /sys, and a link may be remade
        // longer meanwhile: a filled buffer may have cut the target, so read again with more room.
        qsizetype room = std::max<qsizetype>(qsizetype(st.st_size) + 1, 256);
        for (;;) {
            target.resize(room);
            const ssize_t length
                = ::readlink(job.sourcePath.constData(), target.data(), size_t(target.size()));
            if (length < 0)
                return Fail(messageWith(kTextOpenSourceFailed, job.sourceName, errno), copyKey);
            if (qsizetype(length) < room) {
                target.truncate(qsizetype(length));
                break;
            }
            if (room >= (qsizetype(1) << 20))
                return Fail(messageWith(kTextOpenSourceFailed, job.sourceName, ENAMETOOLONG),
                            copyKey);
            room *= 2;
        }
    }
    const QByteArray folder = Platform::FolderOfPathBytes(job.destPath);
    int error = EEXIST;
    for (int attempt = 0; error == EEXIST && attempt < 100; ++attempt) {
        const QByteArray name = temporaryName();
        error = injectedFault(
            TFileCopyStep::CreateDestination, Platform::JoinPathBytes(folder, name), 0);
        if (error)
            break;
        const int made
            = S_ISLNK(st.st_mode)
                  ? ::symlinkat(target.constData(), job.folder, name.constData())
                  : ::mknodat(
                      job.folder, name.constData(), st.st_mode & (S_IFMT | 0777), st.st_rdev);
        error = made == 0 ? 0 : errno;
        if (!error)
            job.temporary = name;
    }
    return error ? Fail(messageWith(kTextCreateFailed, job.sourceName, error), copyKey) : orSuccess;
}

void TZelvoFileOperation::keepAttributes(int sourceFd,
                                         int dirFd,
                                         const QByteArray &name,
                                         const struct stat &sourceStat,
                                         bool moving,
                                         const QString &shown)
{
    const QStringList notKept
        = TFileCopyUnit::KeepAttributes(sourceFd, dirFd, name, sourceStat, moving, shown);
    if (fProcess)
        for (const QString &line : notKept)
            fProcess->SafeLog(line);
}

TZelvoOperationResult TZelvoFileOperation::checkSourceUnchanged(TCopyJob &job)
{
    using namespace fileoperation;
    // Another program may have saved a new version over the source (write and rename), appended to
    // it or written into it while it was read: the copy holds the old data then, and the source
    // must stay. A source no longer found keeps its copy; the move reports it was not removed.
    struct stat now = {};
    bool unchanged = Platform::StatBytes(job.sourcePath, now, false) == ENOENT
                     || isSameVersion(now, job.sourceStat);
    struct stat copy = {};
    if (unchanged && job.output.Descriptor() >= 0)
        unchanged
            = ::fstat(job.output.Descriptor(), &copy) == 0 && qint64(copy.st_size) == job.written;
    if (unchanged)
        return orSuccess;
    return Fail(
        FormatLangArg(GetLangText(kTextChangedDuringMove), Platform::PathText(job.sourcePath)),
        QStringLiteral("MOVE_ERROR"));
}

TZelvoOperationResult TZelvoFileOperation::giveName(TCopyJob &job, bool mayBeTaken, bool &taken)
{
    using namespace fileoperation;
    taken = false;
    const int folder = job.folder;
    const auto failed = [&](int error) {
        return Fail(messageWith(kTextCreateFailed, job.sourceName, error),
                    QStringLiteral("COPY_ERROR"));
    };
    // Network file systems report late write errors when the file closes.
    const auto closeFailed = [&](int error) {
        return Fail(messageWith(kTextWriteFailed, job.destText, error),
                    QStringLiteral("WRITE_ERROR"));
    };
    int error = 0;
    // A regular file passes the naming seam in the unit.
    if (job.temporary.isEmpty()) {
        // Its own name, never in place of an entry that came meanwhile; a replaced entry goes
        // only now.
        Platform::TrashEntry trashed;
        error = job.output.Name(
            job.destPath, job.replace, fOperationOptions.contains(ooAllowUndo), &trashed);
        if (error == EEXIST && !job.replace && mayBeTaken
            && job.output.Writer().FailedStep() == Platform::FileWriter::Step::Name) {
            taken = true;
            return orSuccess;
        }
        if (error)
            return job.output.FailedAtClose() ? closeFailed(error) : failed(error);
        if (fProcess && !trashed.name.isEmpty())
            fProcess->AddUndoDeleteBytes(job.destPath, trashed.FilesPath());
        return orSuccess;
    }
    if ((error = injectedFault(TFileCopyStep::Rename, job.destPath, 0)) != 0)
        return failed(error);
    const QByteArray temporary = job.temporary;

    // The finished copy takes its name; only now does an existing destination go.
    Platform::TrashEntry trashed;
    error = job.replace ? Platform::ReplaceEntry(
                Platform::JoinPathBytes(Platform::FolderOfPathBytes(job.destPath), temporary),
                job.destPath,
                temporaryName(kAsideSuffix),
                fOperationOptions.contains(ooAllowUndo),
                &trashed)
                        : Platform::RenameNoReplaceAt(folder, temporary, folder, job.destName);
    if (error == EEXIST && !job.replace && mayBeTaken) {
        taken = true;
        return orSuccess;
    }
    if (error)
        return failed(error);
    job.temporary.clear();
    if (fProcess && !trashed.name.isEmpty())
        fProcess->AddUndoDeleteBytes(job.destPath, trashed.FilesPath());
    return orSuccess;
}

int TZelvoFileOperation::CopyFolderItem(TZelvoFile *source, const QByteArray &destPath, bool moving)
{
    using namespace fileoperation;
    if (const int error = ForceDestinationFolder(Platform::FolderOfPathBytes(destPath)))
        return error;
    // What the source was before anything was taken out of it (a move empties it).
    struct stat sourceStat = {};
    const QByteArray sourcePath = DiskPathBytes(*source);
    const bool known
        = Platform::StatBytes(sourcePath, sourceStat, false) == 0 && S_ISDIR(sourceStat.st_mode);
    // Private while it is filled; the source's mode comes when its contents are in.
    QList<QByteArray> created;
    if (const int error = Platform::MakeFolders(destPath, &created, known ? 0700 : 0777))
        return error;
    // A folder that was there keeps its own mode and times.
    if (created.isEmpty())
        return 0;
    if (fProcess)
        fProcess->AddUndoCreateBytes(destPath, true);
    if (known)
        fPendingFolders.append({destPath, sourcePath, sourceStat, moving});
    return 0;
}

void TZelvoFileOperation::FinishFolders()
{
    using namespace fileoperation;
    // The deepest first, though the order matters little: a folder's own attributes are its own.
    for (auto it = fPendingFolders.crbegin(); it != fPendingFolders.crend(); ++it) {
        const QString shown = Platform::PathText(it->path);
        Platform::ScopedFd folder(
            ::open(it->path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.get() < 0) {
            if (fProcess)
                fProcess->SafeLog(messageWith(kTextModeNotKept, shown, errno));
            continue;
        }
        Platform::ScopedFd source(
            ::open(it->sourcePath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (source.get() < 0 && fProcess)
            fProcess->SafeLog(messageWith(kTextAttributesNotKept, shown, errno));
        keepAttributes(source.get(), folder.get(), QByteArray(), it->sourceStat, it->moving, shown);
    }
    fPendingFolders.clear();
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
                                                       bool moving,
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
        replace = true;
        break;
    case caRename:
        destPath = Platform::NextFreeNameBytes(destPath);
        if (fProcess)
            fProcess->SafeLog(Platform::PathText(destPath), pltRename);
        break;
    default: {
        // After the check of the whole run the space was measured and the destination looked at
        // already; the copy never replaces what came since, and decides then.
        if (DestinationsChecked())
            break;
        TZelvoOperationResult result = orSuccess;
        if (!CheckSupport(sourceFolder, fDestinationFolder, source, 0, result)) {
            // Skipped by the non-stop rule for errors: a failure of the item, not a choice.
            if (result == orSuccess && NonStop() && source->Confirmation() == caSkip)
                return orError;
            return result;
        }
        if (!decideDestination(sourceFolder, source, destPath, false, replace, result))
            return result;
        break;
    }
    }

    // Items of one folder follow each other: the folder is looked at once for all of them.
    const QByteArray folder = Platform::FolderOfPathBytes(destPath);
    if (folder != fVerifiedFolder) {
        if (!Platform::IsFolderBytes(folder)) {
            if (const int error = ForceDestinationFolder(folder))
                return Fail(messageWith(kTextCreateFailed, source->GetName(), error),
                            QStringLiteral("COPY_ERROR"));
        }
        fVerifiedFolder = folder;
    }
    bool named = false;
    const TZelvoOperationResult result = CopyEntry(
        sourceFolder, source, DiskPathBytes(*source), destPath, replace, moving, sourceStat, named);
    if (fProcess)
        fProcess->SafeProgress(QString(), 0, 1, {poDeltaProgress});
    if (result != orSuccess || !named)
        return result;
    replace = replace || source->Confirmation() == caOverwrite;
    copied = true;
    if (replace && fProcess)
        fProcess->SafeLog(Platform::PathText(destPath), pltOverwrite);
    // Hidden as the source: names beginning with "." are hidden anyway.
    const QByteArray destName = Platform::NameOfPathBytes(destPath);
    if (!destName.startsWith('.')) {
        const bool hidden = source->GetAttributes().contains(waHidden);
        if (hidden || replace)
            Platform::SetHiddenListed(folder, destName, hidden);
    }
    if (panelUpdate)
        GlobalContainers()->UpdateEx(DiskFileFromRawPath(destPath).release(), utAdded, true);
    if (fProcess)
        fProcess->AddUndoCopyBytes(destPath);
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
    const QByteArray sourcePath = DiskPathBytes(*source);
    // An undecided item is renamed without replacing anything; what it meets then is decided then.
    bool mayBeTaken = false;
    switch (source->Confirmation()) {
    case caSkip:
        return orSuccess;
    case caOverwrite:
        replace = true;
        break;
    case caRename:
        destPath = Platform::NextFreeNameBytes(destPath);
        break;
    default: {
        // Another volume: the copy looks at the destination, once.
        if (onOtherDevice(sourcePath, destPath)) {
            needCopy = true;
            return orError;
        }
        // After the check of the whole run the destination was looked at already.
        mayBeTaken = DestinationsChecked();
        TZelvoOperationResult result = orSuccess;
        if (!mayBeTaken
            && !decideDestination(sourceFolder, source, destPath, true, replace, result))
            return result;
        break;
    }
    }

    int error = 0;
    Platform::TrashEntry trashed;
    std::unique_ptr<TZelvoFile> reported;
    for (;;) {
        struct stat sourceStat = {};
        struct stat destinationStat = {};
        // A folder that meets a folder of its name merges into it, file by file.
        if (replace && Platform::StatBytes(sourcePath, sourceStat, false) == 0
            && S_ISDIR(sourceStat.st_mode)
            && Platform::StatBytes(destPath, destinationStat, false) == 0
            && S_ISDIR(destinationStat.st_mode)) {
            needCopy = true;
            return orError;
        }
        // Across volumes nothing is renamed: an overwritten destination would only go to the
        // trash and come back.
        struct stat folderStat = {};
        if (replace && Platform::StatBytes(sourcePath, sourceStat, false) == 0
            && Platform::StatBytes(Platform::FolderOfPathBytes(destPath), folderStat, true) == 0
            && sourceStat.st_dev != folderStat.st_dev) {
            needCopy = true;
            return orError;
        }
        if (replace) {
            const TZelvoOperationResult allowed = AllowReplaceWithoutTrash(destPath);
            if (allowed != orSuccess)
                return allowed;
        }
        reported = panelUpdate ? source->Clone() : nullptr;
        error = injectedFault(TFileCopyStep::Rename, sourcePath, 0);
        if (!error)
            error = replace ? Platform::ReplaceEntry(sourcePath,
                                                     destPath,
                                                     temporaryName(kAsideSuffix),
                                                     fOperationOptions.contains(ooAllowUndo),
                                                     &trashed)
                            : Platform::RenameNoReplace(sourcePath, destPath);
        if (error != EEXIST || replace || !mayBeTaken)
            break;
        // Taken since the check looked: decided now, once.
        mayBeTaken = false;
        TZelvoOperationResult result = orSuccess;
        if (!decideDestination(sourceFolder, source, destPath, true, replace, result))
            return result;
    }
    if (error == EXDEV) {
        needCopy = true;
        return orError;
    }
    const QString destText = Platform::PathText(destPath);
    // A remembered answer to one failure must not answer the other.
    if (error)
        return Fail(FormatLangText(GetLangText(replace ? kTextReplaceFailed : kTextRenameFailed),
                                   {GetOperationText(ottAction), destText})
                        + u'\n' + Platform::ErrorText(error),
                    replace ? QStringLiteral("REPLACE_ERROR") : QStringLiteral("RENAME_ERROR"));
    if (fProcess) {
        if (replace)
            fProcess->SafeLog(destText, pltOverwrite);
        if (!trashed.name.isEmpty())
            fProcess->AddUndoDeleteBytes(destPath, trashed.FilesPath());
        fProcess->AddUndoMoveBytes(destPath, sourcePath);
        fProcess->SafeProgress(QString(), source->GetSize(), 1, {poDeltaProgress});
    }
    if (reported) {
        GlobalContainers()->UpdateEx(reported.release(), utDeleted, true);
        GlobalContainers()->UpdateEx(DiskFileFromRawPath(destPath).release(), utAdded, true);
    }
    return orSuccess;
}

bool TZelvoFileOperation::decideDestination(TZelvoFolder *sourceFolder,
                                            TZelvoFile *source,
                                            QByteArray &destPath,
                                            bool renaming,
                                            bool &replace,
                                            TZelvoOperationResult &result)
{
    using namespace fileoperation;
    result = orSuccess;
    const std::unique_ptr<TZelvoDiskFile> destination
        = TOperationGeneric::LookUpDestination(destPath);
    if (renaming
        && (DiskPathBytes(*source) == destPath
            || (destination && TOperationGeneric::IsSameItem(source, destination.get())))) {
        const int answer
            = fProcess ? fProcess->SafeMessageDlgMem(
                  FormatLangArg(GetLangText(kTextCannotCopyItself), GetOperationText(ottAction)),
                  TMsgDlgType::mtWarning,
                  {mbOK, mbAbort},
                  0,
                  QStringLiteral("CANNOT_COPY_ITSELF"))
                       : int(mrOk);
        result = answer == mrAbort ? orAborted : orError;
        return false;
    }
    return !destination
           || resolveConflict(sourceFolder, source, destination.get(), destPath, replace, result);
}

bool TZelvoFileOperation::onOtherDevice(const QByteArray &sourcePath, const QByteArray &destPath)
{
    const QByteArray folder = Platform::FolderOfPathBytes(destPath);
    if (folder != fDeviceFolder) {
        struct stat folderStat = {};
        if (Platform::StatBytes(folder, folderStat, true) != 0)
            return false; // made later: the rename tells
        fDeviceFolder = folder;
        fDevice = folderStat.st_dev;
    }
    struct stat sourceStat = {};
    return Platform::StatBytes(sourcePath, sourceStat, false) == 0 && sourceStat.st_dev != fDevice;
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
        return Fail(
            FormatLangText(GetLangText(kTextCopyDiffers), {GetOperationText(ottAction), targetText})
                + QStringLiteral("\r\n") + Platform::ErrorText(EIO),
            QStringLiteral("MOVE_ERROR"));
    const QByteArray sourcePath = DiskPathBytes(*source);
    // The copy checked the source before it took its name; this is the last look before the
    // source goes. A source no longer found may be on a volume that went away and come back with
    // it: the move did not remove it, and says so.
    struct stat now = {};
    const int error = Platform::StatBytes(sourcePath, now, false);
    if (error == ENOENT)
        return Fail(FormatLangText(GetLangText(kTextSourceNotRemoved),
                                   {GetOperationText(ottAction), targetText})
                        + QStringLiteral("\r\n") + Platform::ErrorText(error),
                    QStringLiteral("MOVE_ERROR"));
    if (error || !isSameVersion(now, sourceStat))
        return Fail(
            FormatLangArg(GetLangText(kTextChangedDuringMove), Platform::PathText(sourcePath)),
            QStringLiteral("MOVE_ERROR"));
    if (const int fault = injectedFault(TFileCopyStep::DeleteSource, sourcePath, 0))
        return Fail(FormatLangText(GetLangText(kTextSourceNotRemoved),
                                   {GetOperationText(ottAction), targetText})
                        + QStringLiteral("\r\n") + Platform::ErrorText(fault),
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
    if (!CheckDestination(sourceFolder, fDestinationFolder, source, destination, result, mustRename)
        && !TOperationGeneric::DecideByMark(source, result, NonStop(), mustRename))
        return false;
    if (mustRename) {
        destPath = Platform::NextFreeNameBytes(destPath);
        return true;
    }
    replace = source->Confirmation() == caOverwrite;
    // A folder that meets a folder merges into it: nothing is replaced.
    if (replace && (source->GetFileType() != ftFolder || IsLinkItem(source)))
        result = AllowReplaceWithoutTrash(destPath);
    return result == orSuccess;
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
