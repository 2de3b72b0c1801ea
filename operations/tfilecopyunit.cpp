#include "operations/tfilecopyunit.h"

#include "foundation/languages.h"
#include "operations/filecopyfaults.h"
#include "platform/entrypaths.h"
#include "platform/leftovers.h"
#include "platform/rawfiles.h"
#include "platform/trash.h"

#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace filecopyunit {

// Text ids of what could not be kept.
constexpr int kTextModeNotKept = 40382;
constexpr int kTextTimesNotKept = 42104;
constexpr int kTextOwnerNotKept = 42105;
constexpr int kTextAttributesNotKept = 42106;
constexpr int kTextAclNotKept = 42107;

// Files above this size are preallocated.
constexpr qint64 kPreallocateAbove = 1048576;

QString messageWith(int textId, const QString &argument, int error)
{
    return FormatLangArg(GetLangText(textId), argument) + u'\n' + Platform::ErrorText(error);
}

} // namespace filecopyunit

QByteArray TFileCopyUnit::TemporaryName(const char *suffix)
{
    return Platform::TemporaryEntryName(suffix);
}

int TFileCopyUnit::Create(int dirFd, const QByteArray &destPath, unsigned mode)
{
    fDirFd = dirFd;
    fDestPath = destPath;
    fDestName = Platform::NameOfPathBytes(destPath);
    const QByteArray folder = Platform::FolderOfPathBytes(destPath);
    fWriter.UseFolder(dirFd);
    fWriter.SetTemporaryAffixes(kTemporaryPrefix, kTemporarySuffix);
    // A move syncs the data before the source goes; a copy leaves the timing to the system.
    fWriter.SetDurable(false);
    // A test may make a step fail, or pretend the file system knows no nameless files.
    return fWriter.Create(mode & 0777, [&folder](const QByteArray &name) {
        return FileCopyFault(TFileCopyStep::CreateDestination,
                             name.isEmpty() ? folder : Platform::JoinPathBytes(folder, name),
                             0);
    });
}

int TFileCopyUnit::Preallocate(qint64 size)
{
    using namespace filecopyunit;
    if (size <= kPreallocateAbove || Descriptor() < 0)
        return 0;
    if (::fallocate(Descriptor(), FALLOC_FL_KEEP_SIZE, 0, off_t(size)) == 0)
        return 0;
    const int error = errno;
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? error : 0;
}

int TFileCopyUnit::Finish(int sourceFd,
                          const struct stat &sourceStat,
                          qint64 length,
                          QStringList &notKept)
{
    const int fd = Descriptor();
    if (fd < 0)
        return EBADF;
    struct stat now = {};
    if (::fstat(fd, &now) != 0)
        return errno;
    // Space reserved past the end, or the padding of uncached writing, goes.
    if (qint64(now.st_size) != length && ::ftruncate(fd, off_t(length)) != 0)
        return errno;
    notKept = KeepAttributes(
        sourceFd, fd, QByteArray(), sourceStat, false, Platform::PathText(fDestPath));
    return 0;
}

int TFileCopyUnit::Name(const QByteArray &destPath,
                        bool replace,
                        bool toTrash,
                        Platform::TrashEntry *trashed)
{
    fDestPath = destPath;
    fDestName = Platform::NameOfPathBytes(destPath);
    if (const int error = FileCopyFault(TFileCopyStep::Rename, fDestPath, 0))
        return error;
    if (!replace)
        return fWriter.CommitNoReplace(fDestName);
    // A file never takes the place of a folder.
    struct stat there = {};
    if (::fstatat(fDirFd, fDestName.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISDIR(there.st_mode))
        return EISDIR;
    if (const int error = fWriter.CloseNamed())
        return error;
    const QByteArray temporary
        = Platform::JoinPathBytes(Platform::FolderOfPathBytes(fDestPath), fWriter.TemporaryName());
    const int error = Platform::ReplaceEntry(
        temporary, fDestPath, TemporaryName(".replaced"), toTrash, trashed);
    if (error)
        return error;
    fWriter.Release();
    return 0;
}

void TFileCopyUnit::Discard()
{
    fWriter.Discard();
}

bool TFileCopyUnit::FailedAtClose() const
{
    return fWriter.FailedStep() == Platform::FileWriter::Step::Close;
}

QStringList TFileCopyUnit::KeepAttributes(int sourceFd,
                                          int dirFd,
                                          const QByteArray &name,
                                          const struct stat &sourceStat,
                                          bool moving,
                                          const QString &shown)
{
    using namespace filecopyunit;
    QStringList lines;
    const auto report = [&lines, &shown](int textId, int error) {
        lines << messageWith(textId, shown, error);
    };
    const auto statCopy = [&](struct stat &st) {
        return name.isEmpty() ? ::fstat(dirFd, &st)
                              : ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW);
    };
    struct stat copy = {};
    if (statCopy(copy) != 0) {
        report(kTextModeNotKept, errno);
        return lines;
    }
    const bool link = S_ISLNK(sourceStat.st_mode);
    // The owner is kept by a move only; the copy of another user's file belongs to whoever copies.
    bool changed = false;
    if (moving && (copy.st_uid != sourceStat.st_uid || copy.st_gid != sourceStat.st_gid)) {
        if (const int error
            = Platform::KeepOwnerAt(dirFd, name, copy, sourceStat.st_uid, sourceStat.st_gid))
            report(kTextOwnerNotKept, error);
        changed = true;
        statCopy(copy);
    }
    if (sourceFd >= 0 && !link) {
        const Platform::KeptAttributes kept = Platform::CopyExtendedAttributes(sourceFd, dirFd);
        if (kept.userError)
            report(kTextAttributesNotKept, kept.userError);
        if (kept.aclError)
            report(kTextAclNotKept, kept.aclError);
        changed = changed || kept.aclWritten;
    }
    if (!link) {
        // Set-user and set-group bits only where owner and group are the source's: root's copy of
        // another user's program must not run as root.
        mode_t mode = sourceStat.st_mode & 07777;
        if (copy.st_uid != sourceStat.st_uid)
            mode &= ~mode_t(S_ISUID);
        if (copy.st_gid != sourceStat.st_gid)
            mode &= ~mode_t(S_ISGID);
        if (changed || (copy.st_mode & 07777) != mode) {
            const int rc = name.isEmpty() ? ::fchmod(dirFd, mode)
                                          : ::fchmodat(dirFd, name.constData(), mode, 0);
            if (rc != 0)
                report(kTextModeNotKept, errno);
        }
    }
    // The times come last: nothing after them may change the entry.
    const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    const int rc = name.isEmpty()
                       ? ::futimens(dirFd, times)
                       : ::utimensat(dirFd, name.constData(), times, AT_SYMLINK_NOFOLLOW);
    if (rc != 0)
        report(kTextTimesNotKept, errno);
    return lines;
}
