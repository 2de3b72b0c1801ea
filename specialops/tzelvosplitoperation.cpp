/*
 * Cuts each source file into numbered parts of fSplitSize bytes and writes a script that joins
 * them again. The size must come from ReadOptionsFrame or ReadOptionsFromFiler before Execute
 * runs, which refuses a size below 1. Execute creates real folders at the destination and passes
 * other items to splitFile. There the parts are written under temporary names and gathered in a
 * TPartSet, the script is written likewise, and only then do the parts and finally the script get
 * their names. A failure before that last step is complete leaves the set to remove its parts.
 */
#include "specialops/tzelvosplitoperation.h"

#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "operations/tfilecopyunit.h"
#include "operations/toperationgeneric.h"
#include "operations/tzelvobaseprocess.h"
#include "operations/tzelvofilecopyoperation.h"
#include "operations/tzelvooperationhandler.h"
#include "platform/entrypaths.h"
#include "platform/filewriter.h"
#include "platform/rawfiles.h"
#include "specialops/specialopsframehooks.h"
#include "specialops/splitparts.h"
#include "specialops/tzelvomergeoperation.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace splitoperation {

constexpr int kTextWriteFailed = 40378;
constexpr int kTextReadFailed = 40379;
constexpr int kTextOpenFailed = 40380;
constexpr int kTextCreateFailed = 40381;
constexpr int kTextChanged = 42630;

// The size is stored as the frame's text together with its unit number, not as a byte count;
// ReadOptionsFromFiler works the bytes out again.
const QString kSizeKey = QStringLiteral("SplitSize");
const QString kUnitKey = QStringLiteral("SplitUnit");

QString withError(int textId, const QString &argument, int error)
{
    return FormatLangArg(GetLangText(textId), argument) + u'\n' + Platform::ErrorText(error);
}

// Whether the file open as fd is still the one opened as opened.
bool unchanged(int fd, const struct stat &opened)
{
    // If the descriptor can no longer be examined, the file counts as changed. Size and both times
    // must agree down to the nanosecond.
    struct stat now = {};
    return ::fstat(fd, &now) == 0 && now.st_size == opened.st_size
           && now.st_mtim.tv_sec == opened.st_mtim.tv_sec
           && now.st_mtim.tv_nsec == opened.st_mtim.tv_nsec
           && now.st_ctim.tv_sec == opened.st_ctim.tv_sec
           && now.st_ctim.tv_nsec == opened.st_ctim.tv_nsec;
}

} // namespace splitoperation

TZelvoSplitOperation::TZelvoSplitOperation(TZelvoBaseProcess *process)
    : TZelvoFileOperation(process)
{}

TZelvoOperationCanHandleResult TZelvoSplitOperation::CanHandle(TZelvoOperationType operation,
                                                               bool,
                                                               TZelvoFolder *sourceFolder,
                                                               TZelvoFolder *destinationFolder,
                                                               const QString &) const
{
    if (operation != otSplit)
        return chrNo;
    // Once the operation type fits, the answer is that of the file copy, so both accept the same
    // kinds of folders.
    return TZelvoFileCopyOperation::CanHandleFileSystem(sourceFolder, destinationFolder);
}

TZelvoOperationOptions TZelvoSplitOperation::GetAvailableOperationOptions() const
{
    // No CRC check: nothing could compare it.
    return {ooIncludeSubfolders,
            ooUseFilters,
            ooClearAttributes,
            ooOnlyNewerFiles,
            ooLinked,
            ooNonStop};
}

TZelvoOperationExOptions TZelvoSplitOperation::GetOperationExOptions() const
{
    return {ooDestinationSpecification};
}

TZelvoOperationOptions TZelvoSplitOperation::GetDefaultOperationOptions() const
{
    return {ooIncludeSubfolders};
}

QStringList TZelvoSplitOperation::PresetTexts()
{
    // Five texts in the order of their numbers. ReadOptionsFromFiler passes the list to
    // SplitSizeFromText, so its wording and the stored size text belong together.
    QStringList texts;
    for (int id = 41061; id <= 41065; ++id)
        texts << GetLangText(id);
    return texts;
}

QStringList TZelvoSplitOperation::UnitTexts()
{
    QStringList texts;
    // Six texts, numbered directly after the presets.
    for (int id = 41066; id <= 41071; ++id)
        texts << GetLangText(id);
    return texts;
}

QObject *TZelvoSplitOperation::GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                                               TTreeFilerNode *configuration) const
{
    using namespace splitoperation;
    const TSpecialOpsFrameHooks &hooks = SpecialOpsFrameHooks();
    if (!hooks.MakeSplitFrame)
        return nullptr;
    TSplitFrameValues values;
    // With a configuration but no stored entry the frame starts with an empty size text and unit
    // 0.
    if (configuration) {
        values.SizeText = configuration->ReadString(kSizeKey, QString());
        values.Unit = configuration->ReadInteger(kUnitKey, 0);
    }
    return hooks.MakeSplitFrame(values, config.DialogNotifyEvent);
}

void TZelvoSplitOperation::ReadOptionsFrame(QObject *frame, TTreeFilerNode *configuration)
{
    TZelvoFileOperation::ReadOptionsFrame(frame, configuration);
    TSplitFrameValues values;
    const TSpecialOpsFrameHooks &hooks = SpecialOpsFrameHooks();
    if (!frame || !hooks.ReadSplitFrame || !hooks.ReadSplitFrame(frame, values))
        return;
    // The operation itself keeps only the byte count. An unreadable frame has already returned
    // above, so an earlier size stays in force.
    fSplitSize = values.SplitSize;
    // Reads the frame a second time to store the text and unit that the byte count alone could not
    // give back.
    if (configuration)
        WriteOptionsToFiler(frame, *configuration);
}

void TZelvoSplitOperation::WriteOptionsToFiler(QObject *frame, TTreeFilerNode &filer) const
{
    using namespace splitoperation;
    TSplitFrameValues values;
    const TSpecialOpsFrameHooks &hooks = SpecialOpsFrameHooks();
    if (!frame || !hooks.ReadSplitFrame || !hooks.ReadSplitFrame(frame, values))
        return;
    filer.WriteString(kSizeKey, values.SizeText);
    filer.WriteInteger(kUnitKey, values.Unit);
}

void TZelvoSplitOperation::ReadOptionsFromFiler(TTreeFilerNode &filer)
{
    using namespace splitoperation;
    // Restores the size without a frame. Whatever number comes out is kept as it is; Execute is
    // the place that turns away anything below 1.
    fSplitSize = splitparts::SplitSizeFromText(
        filer.ReadString(kSizeKey, QString()), filer.ReadInteger(kUnitKey, 0), PresetTexts());
}

TZelvoOperationResult TZelvoSplitOperation::Prepare()
{
    ShowCheckingProgress();
    // Either the source is expanded or, when that is not wanted, only its totals are brought up to
    // date.
    if (fDoExpandFiles)
        return ExpandFiles(nullptr, true);
    UpdateFileTotals(nullptr);
    return orSuccess;
}

TZelvoOperationResult TZelvoSplitOperation::Execute()
{
    if (!fSourceFolder || !fDestinationFolder || !fDestinationFolder->Folder())
        return orFatal;
    // A size below one byte gives no part that ends: the frame never offers it.
    if (fSplitSize < 1)
        return orFatal;
    // splitFile never reads more than the buffer holds. An empty buffer would make it ask for 0
    // bytes, and the 0 it got back would look like the end of the file.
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
        const QByteArray base = DestinationPathOf(*fSourceFolder, i);
        const QByteArray sourcePath = DiskPathBytes(*item);
        UpdateProgressItem(item->GetName(),
                           Platform::PathText(Platform::FolderOfPathBytes(sourcePath)),
                           destinationText);
        TZelvoOperationResult itemResult;
        // Only a real folder is created at the destination. A link goes to splitFile, where
        // opening follows it: a link to a regular file is split by its contents, and a link to a
        // folder is refused.
        if (item->GetFileType() == ftFolder && !IsLinkItem(item)) {
            const int error = ForceDestinationFolder(base);
            itemResult = error ? Fail(splitoperation::withError(splitoperation::kTextCreateFailed,
                                                                Platform::PathText(base),
                                                                error),
                                      QStringLiteral("SPLIT_ERROR"))
                               : orSuccess;
        } else {
            itemResult = splitFile(item, base);
        }
        // The same rule as in the merge: an error is kept while the walk goes on, an abort or a
        // fatal result ends it.
        if (itemResult == orError)
            result = orError;
        else if (itemResult == orFatal || itemResult == orAborted) {
            result = itemResult;
            break;
        }
    }
    return result;
}

TZelvoOperationResult TZelvoSplitOperation::splitFile(TZelvoFile *source, const QByteArray &base)
{
    using namespace splitoperation;
    const QByteArray sourcePath = DiskPathBytes(*source);
    const QString sourceName = source->GetName();
    const QString checkKey = QStringLiteral("SPLIT_ERROR");
    const QByteArray folder = Platform::FolderOfPathBytes(base);

    // From here to the error return each step runs only if the ones before it succeeded, so error
    // holds the first failure.
    int error = FileCopyFault(TFileCopyStep::OpenSource, sourcePath, 0);
    const int sourceFd = error ? -1 : ::open(sourcePath.constData(), O_RDONLY | O_CLOEXEC);
    if (!error && sourceFd < 0)
        error = errno;
    struct stat sourceStat = {};
    if (!error && ::fstat(sourceFd, &sourceStat) != 0)
        error = errno;
    // Folders behind links and other special files end here, as only a regular file has contents
    // of a fixed size to cut.
    if (!error && !S_ISREG(sourceStat.st_mode))
        error = EINVAL;
    // Stands before the error return, so a file that opened but was refused is closed as well.
    const auto closeSource = qScopeGuard([sourceFd] {
        if (sourceFd >= 0)
            ::close(sourceFd);
    });
    if (error)
        return Fail(withError(kTextOpenFailed, sourceName, error), checkKey);
    ::posix_fadvise(sourceFd, 0, 0, POSIX_FADV_SEQUENTIAL);

    TZelvoOperationResult result = orSuccess;
    // Checked with the largest single file that will arise, not with the sum: at a split size of
    // 100, a source of 250 bytes asks for 100 and one of 60 bytes asks for 60.
    if (!CheckSupport(fSourceFolder,
                      fDestinationFolder,
                      source,
                      0,
                      result,
                      std::min<qint64>(fSplitSize, sourceStat.st_size)))
        return result;

    int dirFd = -1;
    error = ForceDestinationFolder(folder);
    if (!error)
        error = Platform::OpenFolderPath(folder, dirFd);
    const auto closeFolder = qScopeGuard([&dirFd] {
        if (dirFd >= 0)
            ::close(dirFd);
    });
    if (error)
        return Fail(withError(kTextCreateFailed, sourceName, error), checkKey);

    // Declared after closeFolder and so destroyed before it: when the set takes its parts away on
    // an early return, dirFd is still open. Keep this order.
    splitparts::TPartSet parts(dirFd);
    qint64 offset = 0;
    // Runs until a read finds the end. At a split size of 100, a file of 250 bytes gives parts of
    // 100, 100 and 50, one of 200 bytes gives 100, 100 and 0, and an empty file gives a single
    // empty part.
    for (qint64 n = 0;; ++n) {
        QByteArray partPath = splitparts::PartPath(base, n);
        // Decided anew for each part, since one part's name may be taken while the next is free.
        bool replace = false;
        if (const std::unique_ptr<TZelvoDiskFile> existing
            = TOperationGeneric::LookUpDestination(partPath)) {
            bool mustRename = false;
            // Each existing part goes through the conflict rule with the source file as its
            // counterpart. A refusal ends the whole split, as a run with one part left out could
            // not be joined.
            if (!CheckDestination(
                    fSourceFolder, fDestinationFolder, source, existing.get(), result, mustRename)
                && !TOperationGeneric::DecideByMark(source, result, NonStop(), mustRename))
                return result;
            // The name chosen here is the one recorded in the set, so the script built from the
            // set's names refers to it.
            if (mustRename)
                partPath = Platform::NextFreeNameBytes(partPath);
            else
                replace = source->Confirmation() == caOverwrite;
        }

        Platform::FileWriter writer;
        writer.UseFolder(dirFd);
        writer.SetTemporaryAffixes(TFileCopyUnit::kTemporaryPrefix,
                                   TFileCopyUnit::kTemporarySuffix);
        writer.SetDurable(false);
        // The mask passes on the permission bits only; set-user-ID, set-group-ID and sticky bits
        // are dropped. The callback receives an empty name when no file name is involved, and the
        // folder is then used instead.
        error = writer.Create(sourceStat.st_mode & 0777, [&folder](const QByteArray &name) {
            return FileCopyFault(TFileCopyStep::CreateDestination,
                                 name.isEmpty() ? folder : Platform::JoinPathBytes(folder, name),
                                 0);
        });
        if (error)
            return Fail(withError(kTextCreateFailed, sourceName, error), checkKey);

        qint64 remaining = fSplitSize;
        bool atEnd = false;
        while (remaining > 0) {
            if (fProcess && fProcess->GetAborted())
                return orAborted;
            // Capped by what the part still lacks, so no part grows beyond the split size. If 100
            // bytes are wanted and a read brings 60, the next one asks for 40.
            const qint64 piece = std::min<qint64>(remaining, fBuffer.size());
            error = FileCopyFault(TFileCopyStep::Read, sourcePath, offset);
            ssize_t got = -1;
            if (!error) {
                do
                    got = ::read(sourceFd, fBuffer.data(), size_t(piece));
                while (got < 0 && errno == EINTR);
                if (got < 0)
                    error = errno;
            }
            if (error)
                return Fail(withError(kTextReadFailed, Platform::PathText(sourcePath), error),
                            checkKey);
            // Only a read of zero bytes means the end; a short read just goes round again.
            if (got == 0) {
                atEnd = true;
                break;
            }
            error = FileCopyFault(TFileCopyStep::Write, partPath, offset);
            if (!error)
                error = writer.Write(fBuffer.constData(), size_t(got));
            if (error)
                return Fail(withError(kTextWriteFailed, Platform::PathText(base), error), checkKey);
            // offset counts through the whole source and is not reset between parts, while
            // remaining belongs to the current part.
            offset += got;
            remaining -= got;
            if (fProcess)
                fProcess->SafeProgress(sourceName, got, 0, {poDeltaProgress});
        }
        if (fProcess && fProcess->GetAborted())
            return orAborted;
        // Comes after the last write to the part, because later writes would give it a new
        // modification time again.
        const QStringList notKept = TFileCopyUnit::KeepAttributes(sourceFd,
                                                                  writer.Descriptor(),
                                                                  QByteArray(),
                                                                  sourceStat,
                                                                  false,
                                                                  Platform::PathText(partPath));
        if (fProcess)
            for (const QString &line : notKept)
                fProcess->SafeLog(line);
        // Some write errors only show when the file is closed, so a failure here is reported with
        // the text for writing.
        error = writer.CloseNamed();
        if (error)
            return Fail(withError(kTextWriteFailed, Platform::PathText(base), error), checkKey);
        // Notes the temporary name, the final name and whether an existing file may be replaced;
        // the renaming waits for Commit. The set takes the part on before the writer lets go of it
        // below, so the hidden file is not left without an owner.
        parts.Add(writer.TemporaryName(), Platform::NameOfPathBytes(partPath), replace);
        writer.Release();
        // A part that filled up is followed by one more: the file may end right there, and the
        // empty last part then tells the merge so.
        if (atEnd)
            break;
    }

    // Tested after the last read and before anything is named, so parts cut from a file that
    // changed meanwhile never appear under their final names.
    if (!unchanged(sourceFd, sourceStat))
        return Fail(FormatLangArg(GetLangText(kTextChanged), Platform::PathText(sourcePath)),
                    checkKey);

    // The script first, under a hidden name too: the parts are named only when it can be.
    Platform::FileWriter script;
    script.UseFolder(dirFd);
    script.SetTemporaryAffixes(TFileCopyUnit::kTemporaryPrefix, TFileCopyUnit::kTemporarySuffix);
    script.SetDurable(false);
    const QByteArray scriptName
        = splitparts::MergeScriptName(Platform::NameOfPathBytes(sourcePath));
    // Asks for execute permission, since the result is a script to be run.
    error = script.Create(0777);
    if (!error)
        error
            = script.Write(splitparts::MergeScript(Platform::NameOfPathBytes(base), parts.Names()));
    if (error)
        return Fail(withError(kTextCreateFailed, Platform::PathText(scriptName), error), checkKey);

    // Tells the two failures apart in the message below: if it is still empty, the script could
    // not be named; otherwise it holds the part that failed.
    QByteArray failedName;
    error = parts.Commit(failedName);
    // The script is named last, so once it appears the parts it lists are in place.
    if (!error)
        error = script.CommitReplacing(scriptName);
    // Parts without their script are of no use: the set takes them away again.
    if (error)
        return Fail(withError(kTextCreateFailed,
                              Platform::PathText(failedName.isEmpty() ? scriptName : failedName),
                              error),
                    checkKey);
    // Only now do the parts stay when the set is destroyed. Moving this above the error test would
    // leave them behind when the script fails.
    parts.Keep();

    // Uses the set's final names, so renamed parts are announced under the names they have on
    // disk.
    for (const QByteArray &name : parts.Names())
        GlobalContainers()->UpdateEx(
            DiskFileFromRawPath(Platform::JoinPathBytes(folder, name)).release(), utAdded, true);
    GlobalContainers()->UpdateEx(
        DiskFileFromRawPath(Platform::JoinPathBytes(folder, scriptName)).release(), utAdded, true);
    // Counts the one finished source file; its bytes were reported as they were read.
    if (fProcess)
        fProcess->SafeProgress(sourceName, 0, 1, {poDeltaProgress});
    return orSuccess;
}

void RegisterSplitOperations()
{
    // Registers the merge along with the split, so this one call makes both known to the handler.
    // It passes the class objects, not instances of the operations.
    GlobalOperationHandler()->AddOperation({&ZelvoOperationClass<TZelvoSplitOperation>(),
                                            &ZelvoOperationClass<TZelvoMergeOperation>()});
}
