/*
 * Joins numbered parts into one file for each first part in the source. Prepare narrows the
 * collection to first parts and adds the size of each whole run to the progress total; Execute
 * then walks the collection and hands each first part to mergeFile. That method looks up the run
 * with PartsOf, settles the destination, copies the parts in order into a TFileCopyUnit and gives
 * the result its name last. An error in one file lets the next ones go on, while an abort or a
 * fatal result ends the walk. mergeFile depends on fBuffer, which Execute sizes beforehand and
 * frees afterwards.
 */
#include "specialops/tzelvomergeoperation.h"

#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofilter.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/languages.h"
#include "operations/tfilecopyunit.h"
#include "operations/toperationgeneric.h"
#include "operations/tzelvobaseprocess.h"
#include "operations/tzelvofilecopyoperation.h"
#include "platform/entrypaths.h"
#include "platform/filewriter.h"
#include "platform/rawfiles.h"
#include "specialops/splitparts.h"

#include <QScopeGuard>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace mergeoperation {

constexpr int kTextWriteFailed = 40378;
constexpr int kTextReadFailed = 40379;
constexpr int kTextOpenFailed = 40380;
constexpr int kTextCreateFailed = 40381;
constexpr int kTextChanged = 42630;
constexpr int kTextPartMissing = 42631;

const QString kFirstPartMask = QStringLiteral("*.000");

// Two lines: the language text with its argument, then the system's text for error, an errno
// value.
QString withError(int textId, const QString &argument, int error)
{
    return FormatLangArg(GetLangText(textId), argument) + u'\n' + Platform::ErrorText(error);
}

bool isFirstPart(const TZelvoFile *item)
{
    // A folder that happens to be called "x.000" is no first part.
    return item->GetFileType() != ftFolder && item->GetName().endsWith(QLatin1String(".000"));
}

QByteArray stemOf(const QByteArray &firstPart)
{
    // Cuts the four bytes of ".000": "/d/x.000" has 8 bytes and gives the 4 bytes "/d/x". The
    // ending is not tested here, so the caller must pass a path that has it.
    return firstPart.left(firstPart.size() - 4);
}

qint64 sizeOf(const QByteArray &path)
{
    struct stat st = {};
    // A path that cannot be examined counts as 0 bytes, so a sum over parts goes on without it.
    return Platform::StatBytes(path, st, true) == 0 ? qint64(st.st_size) : 0;
}

qint64 partsSize(const QList<QByteArray> &parts)
{
    qint64 size = 0;
    for (const QByteArray &part : parts)
        size += sizeOf(part);
    return size;
}

// The split's last part is always shorter than the first (empty when the size divides evenly), so
// a run whose last part is as long as the first has lost its end.
bool endMissing(const QList<QByteArray> &parts)
{
    // A single part is first and last at once and would be as long as itself, so it cannot be
    // judged this way.
    if (parts.size() < 2)
        return false;
    // With parts of 100 bytes, 100, 100, 50 and 100, 100, 0 are whole, but 100, 100 has lost its
    // end. The test for more than 0 keeps a run of empty parts from being reported, since 0 >= 0
    // would hold.
    const qint64 first = sizeOf(parts.first());
    return first > 0 && sizeOf(parts.last()) >= first;
}

} // namespace mergeoperation

TZelvoMergeOperation::TZelvoMergeOperation(TZelvoBaseProcess *process)
    : TZelvoFileOperation(process)
{}

TZelvoOperationCanHandleResult TZelvoMergeOperation::CanHandle(TZelvoOperationType operation,
                                                               bool quick,
                                                               TZelvoFolder *sourceFolder,
                                                               TZelvoFolder *destinationFolder,
                                                               const QString &) const
{
    if (operation != otMerge
        || TZelvoFileCopyOperation::CanHandleFileSystem(sourceFolder, destinationFolder) == chrNo)
        return chrNo;
    // The quick answer skips the look through the items, so a quick yes can still become a no in
    // the full check.
    if (quick)
        return chrFast;
    for (int i = 0; i < sourceFolder->Count(); ++i)
        if (mergeoperation::isFirstPart(sourceFolder->GetFiles(i)))
            return chrFast;
    return chrNo;
}

TZelvoOperationOptions TZelvoMergeOperation::GetAvailableOperationOptions() const
{
    return {ooIncludeSubfolders,
            ooUseFilters,
            ooClearAttributes,
            ooOnlyNewerFiles,
            ooLinked,
            ooNonStop};
}

TZelvoOperationExOptions TZelvoMergeOperation::GetOperationExOptions() const
{
    return {ooDestinationSpecification};
}

TZelvoOperationOptions TZelvoMergeOperation::GetDefaultOperationOptions() const
{
    return {ooIncludeSubfolders};
}

QList<QByteArray> TZelvoMergeOperation::PartsOf(const QByteArray &firstPart)
{
    // Asks the disk for one number after the other and stops at the first that is missing or no
    // regular file. The index in the list is therefore the part's number, and the list's size is
    // the first number not found: with .000, .001 and .003 present it returns two parts, and 2 is
    // the gap. An unusable first part gives an empty list.
    const QByteArray stem = mergeoperation::stemOf(firstPart);
    QList<QByteArray> parts;
    for (qint64 n = 0;; ++n) {
        const QByteArray part = splitparts::PartPath(stem, n);
        struct stat st = {};
        if (Platform::StatBytes(part, st, true) != 0 || !S_ISREG(st.st_mode))
            break;
        parts << part;
    }
    return parts;
}

TZelvoOperationResult TZelvoMergeOperation::Prepare()
{
    using namespace mergeoperation;
    ShowCheckingProgress();
    if (!fSourceFolder)
        return orFatal;
    TZelvoFilter firstParts;
    firstParts.SetIncludeFiles(kFirstPartMask);
    const bool subfolders = fOperationOptions.contains(ooIncludeSubfolders);
    // Not used afterwards: the collection holds first parts only, and the loop below counts the
    // whole runs.
    qint64 ignored = 0;
    TZelvoOperationResult result = orSuccess;
    // The user's filter goes first and the ".000" mask is applied to what it left, so an item has
    // to pass both. The mask is skipped if the first pass did not succeed.
    if (fOperationOptions.contains(ooUseFilters) && fFilter)
        result = ExpandFiles(*fSourceFolder, ignored, fFilter.get(), nullptr, subfolders);
    if (result == orSuccess)
        result = ExpandFiles(*fSourceFolder,
                             ignored,
                             &firstParts,
                             nullptr,
                             fOperationOptions.contains(ooUseFilters) || subfolders);
    if (result != orSuccess)
        return result;
    for (int i = 0; i < fSourceFolder->Count(); ++i) {
        TZelvoFile *item = fSourceFolder->GetFiles(i);
        if (item->GetFileType() == ftFolder)
            continue;
        // Adds the bytes of the whole run and one file to the total. Parts of 100, 100 and 50
        // bytes add 250, which mergeFile later reports piece by piece, followed by the one file.
        if (fProcess)
            fProcess->SafeProgress(
                QString(), partsSize(PartsOf(DiskPathBytes(*item))), 1, {poDeltaTotal});
    }
    return orSuccess;
}

TZelvoOperationResult TZelvoMergeOperation::Execute()
{
    if (!fSourceFolder || !fDestinationFolder || !fDestinationFolder->Folder())
        return orFatal;
    // mergeFile uses the buffer's size as the length of each piece. With an empty buffer it would
    // ask for 0 bytes, get 0 and take that for the end of the part.
    fBuffer.resize(splitparts::kBufferSize);
    const auto freeBuffer = qScopeGuard([this] { fBuffer = QByteArray(); });
    const QString destinationText
        = Platform::PathText(DiskPathBytes(*fDestinationFolder->Folder()));
    TZelvoOperationResult result = orSuccess;
    for (int i = 0; i < fSourceFolder->Count(); ++i) {
        if (fProcess && fProcess->GetAborted()) {
            result = orAborted;
            break;
        }
        TZelvoFile *item = fSourceFolder->GetFiles(i);
        if (item->GetFileType() == ftFolder || !item->IsExtension(QStringLiteral(".000")))
            continue;
        const QByteArray sourcePath = DiskPathBytes(*item);
        UpdateProgressItem(item->GetName(),
                           Platform::PathText(Platform::FolderOfPathBytes(sourcePath)),
                           destinationText);
        // The destination path still carries the first part's ending, so "/d/x.000" becomes the
        // target "/d/x".
        const TZelvoOperationResult itemResult
            = mergeFile(item, mergeoperation::stemOf(DestinationPathOf(*fSourceFolder, i)));
        // An error is remembered and the walk goes on; a later success does not clear it, so the
        // caller learns that something failed.
        if (itemResult == orError)
            result = orError;
        else if (itemResult == orFatal || itemResult == orAborted) {
            result = itemResult;
            break;
        }
    }
    return result;
}

TZelvoOperationResult TZelvoMergeOperation::mergeFile(TZelvoFile *firstPart,
                                                      const QByteArray &destination)
{
    using namespace mergeoperation;
    const QString checkKey = QStringLiteral("MERGE_ERROR");
    const QString firstName = firstPart->GetName();
    const QByteArray firstPath = DiskPathBytes(*firstPart);
    const QList<QByteArray> parts = PartsOf(firstPath);
    // No system call has left an error code for an empty run, so ENOENT stands in for it.
    if (parts.isEmpty())
        return Fail(withError(kTextOpenFailed, firstName, ENOENT), checkKey);
    // A gap in the run: what follows it belongs to the file as much as what comes before.
    if (splitparts::HighestPartNumber(stemOf(firstPath)) >= parts.size() || endMissing(parts))
        return Fail(FormatLangArg(
                        GetLangText(kTextPartMissing),
                        Platform::PathText(splitparts::PartPath(stemOf(firstPath), parts.size()))),
                    checkKey);

    TZelvoOperationResult result = orSuccess;
    // Checked with the size of all parts together, because that is what the target will hold, not
    // with the size of the first part.
    if (!CheckSupport(fSourceFolder, fDestinationFolder, firstPart, 0, result, partsSize(parts)))
        return result;
    QByteArray target = destination;
    const QByteArray folder = Platform::FolderOfPathBytes(target);
    int dirFd = -1;
    int error = ForceDestinationFolder(folder);
    if (!error)
        error = Platform::OpenFolderPath(folder, dirFd);
    // Made before the error test below, so the folder is closed on each way out; -1 marks one that
    // was never opened.
    const auto closeFolder = qScopeGuard([&dirFd] {
        if (dirFd >= 0)
            ::close(dirFd);
    });
    if (error)
        return Fail(withError(kTextCreateFailed, firstName, error), checkKey);

    // Becomes true only when something exists at the target and the first part is marked for
    // overwriting. It stays false for a free place and for a renamed target.
    bool replace = false;
    if (const std::unique_ptr<TZelvoDiskFile> existing
        = TOperationGeneric::LookUpDestination(target)) {
        bool mustRename = false;
        // The first part stands for the whole run here: it is compared with the existing file, and
        // its confirmation mark carries the decision.
        if (!CheckDestination(
                fSourceFolder, fDestinationFolder, firstPart, existing.get(), result, mustRename)
            && !TOperationGeneric::DecideByMark(firstPart, result, NonStop(), mustRename))
            return result;
        if (mustRename)
            target = Platform::NextFreeNameBytes(target);
        else
            replace = firstPart->Confirmation() == caOverwrite;
    }

    TFileCopyUnit unit;
    struct stat firstStat = {};
    // The mode is only needed to create the file, so a failure here is bridged with ordinary
    // permissions; if the part really cannot be opened, the loop below reports it.
    if (Platform::StatBytes(firstPath, firstStat, true) != 0)
        firstStat.st_mode = S_IFREG | 0644;
    error = unit.Create(dirFd, target, firstStat.st_mode);
    if (error)
        return Fail(withError(kTextCreateFailed, firstName, error), checkKey);

    // Counts through the whole target, not per part: after a first part of 100 bytes the second
    // begins at 100.
    qint64 offset = 0;
    // Lives outside the loop over the parts, so after one refusal the kernel copy is not tried
    // again for the rest of the run.
    bool kernelCopy = true;
    for (const QByteArray &part : parts) {
        error = FileCopyFault(TFileCopyStep::OpenSource, part, 0);
        const int fd = error ? -1 : ::open(part.constData(), O_RDONLY | O_CLOEXEC);
        if (!error && fd < 0)
            error = errno;
        // Belongs to one pass of the loop, so each part is closed before the next is opened and a
        // long run does not use up descriptors.
        const auto closePart = qScopeGuard([fd] {
            if (fd >= 0)
                ::close(fd);
        });
        struct stat opened = {};
        if (!error && ::fstat(fd, &opened) != 0)
            error = errno;
        if (error)
            return Fail(withError(kTextOpenFailed, Platform::PathText(part), error), checkKey);
        // Taken from the open descriptor, these values replace the earlier ones looked up by path
        // and are what Finish receives.
        if (part == parts.first())
            firstStat = opened;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        for (;;) {
            // Tested before each piece. Leaving here means the unit was never named, so an
            // existing target is untouched.
            if (fProcess && fProcess->GetAborted())
                return orAborted;
            if (const int fault = FileCopyFault(TFileCopyStep::Read, part, offset))
                return Fail(withError(kTextReadFailed, Platform::PathText(part), fault), checkKey);
            if (const int fault = FileCopyFault(TFileCopyStep::Write, target, offset))
                return Fail(withError(kTextWriteFailed, Platform::PathText(target), fault),
                            checkKey);
            ssize_t got = -1;
            // The kernel copies the piece where it can, as cat does; where it cannot, the plain
            // read and write tell why.
            if (kernelCopy) {
                // The null offsets make the call use and advance the positions of both
                // descriptors. If it fails after some pieces, the read below therefore continues
                // where it stopped and no byte is copied twice.
                do
                    got = ::copy_file_range(
                        fd, nullptr, unit.Descriptor(), nullptr, size_t(fBuffer.size()), 0);
                while (got < 0 && errno == EINTR);
                kernelCopy = got >= 0;
            }
            if (got < 0) {
                do
                    got = ::read(fd, fBuffer.data(), size_t(fBuffer.size()));
                while (got < 0 && errno == EINTR);
                if (got < 0)
                    return Fail(withError(kTextReadFailed, Platform::PathText(part), errno),
                                checkKey);
                if (got > 0)
                    if (const int failed = unit.Writer().Write(fBuffer.constData(), size_t(got)))
                        return Fail(withError(kTextWriteFailed, Platform::PathText(target), failed),
                                    checkKey);
            }
            // Zero from either way of copying is the end of this part; a short piece is not.
            if (got == 0)
                break;
            offset += got;
            if (fProcess)
                fProcess->SafeProgress(firstName, got, 0, {poDeltaProgress});
        }
        struct stat now = {};
        // Compared with the values taken at opening, because a part written to during the copy
        // would leave a mixture of old and new bytes. The status change time also shows a write
        // whose modification time was set back.
        if (::fstat(fd, &now) != 0 || now.st_size != opened.st_size
            || now.st_mtim.tv_sec != opened.st_mtim.tv_sec
            || now.st_mtim.tv_nsec != opened.st_mtim.tv_nsec
            || now.st_ctim.tv_sec != opened.st_ctim.tv_sec
            || now.st_ctim.tv_nsec != opened.st_ctim.tv_nsec)
            return Fail(FormatLangArg(GetLangText(kTextChanged), Platform::PathText(part)),
                        checkKey);
    }
    // Last chance to stop before the target gets its name.
    if (fProcess && fProcess->GetAborted())
        return orAborted;

    QStringList notKept;
    error = unit.Finish(-1, firstStat, offset, notKept);
    // Named only after Finish succeeded; until then a failure leaves the target name as it was.
    if (!error)
        error = unit.Name(target, replace, false, nullptr);
    if (error)
        return Fail(withError(unit.FailedAtClose() ? kTextWriteFailed : kTextCreateFailed,
                              Platform::PathText(target),
                              error),
                    checkKey);
    if (fProcess)
        for (const QString &line : std::as_const(notKept))
            fProcess->SafeLog(line);
    GlobalContainers()->UpdateEx(DiskFileFromRawPath(target).release(), utAdded, true);
    // The bytes were reported during the copy, so only the finished file is added here.
    if (fProcess)
        fProcess->SafeProgress(firstName, 0, 1, {poDeltaProgress});
    return orSuccess;
}
