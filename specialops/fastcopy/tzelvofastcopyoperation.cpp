/*
 * Copies files between file-system folders through the TFastCopy engine, falling back to the plain
 * copy when fast copy is switched off. Settings arrive from the dialog's frame or from a stored
 * node, and applyValues passes them to the engine before a run. Execute walks the expanded source
 * list in order: folders, links and special files are made at once, while regular files are only
 * queued. The queue is then run in one go, and the engine reports back through onProgress and
 * onConfirmation, which also carry an abort and the answers to conflicts. Undo steps, view updates
 * and error lines come last, from what the engine recorded for its files.
 */
#include "specialops/fastcopy/tzelvofastcopyoperation.h"

#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvodrives.h"
#include "foundation/tzelvosettings.h"
#include "operations/toperationgeneric.h"
#include "operations/tzelvobaseprocess.h"
#include "operations/tzelvooperationconfig.h"
#include "operations/tzelvooperationhandler.h"
#include "platform/entrypaths.h"
#include "platform/rawfiles.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>

#include <sys/stat.h>

namespace fastcopyoperation {

// Base of three consecutive text numbers: StatisticsLines adds the numeric transfer type, so type
// 2 takes text 40967. Reordering TFastCopyTransferType would make the log name the wrong mode.
constexpr int kTextModeAuto = 40965; // then different disks, same disk
constexpr qint64 kMegabyte = 1048576;
constexpr qint64 kDefaultBufferMegabytes = 8;
// The child node that holds these values inside a dialog's configuration. ReadOptionsFromFiler and
// WriteOptionsToFiler work on the node they are given and do not go through this child.
const QString kNode = QStringLiteral("FastCopy");

TFastCopyFrameHooks &hooks()
{
    // A function-local static is built on first use, so the hooks can be set during start-up
    // whatever the order in which other globals are initialised.
    static TFastCopyFrameHooks frameHooks;
    return frameHooks;
}

QString figure(double value)
{
    // QString::number ignores the user's locale: 3.14159 gives "3.14", with a dot everywhere.
    return QString::number(value, 'f', 2);
}

// A speed in the unit that shows it: small files copy at kilobytes a second, which "0.00 mb/s"
// hides.
QString speed(qint64 bytesPerSecond)
{
    // The limits are inclusive: 1572864 gives "1.50 mb/s", 1024 gives "1.00 kb/s" and 1023 gives
    // "1023 b/s". The unit is chosen before rounding, so 1048575 shows as "1024.00 kb/s".
    if (bytesPerSecond >= kMegabyte)
        return figure(double(bytesPerSecond) / double(kMegabyte)) + QStringLiteral(" mb/s");
    if (bytesPerSecond >= 1024)
        return figure(double(bytesPerSecond) / 1024.0) + QStringLiteral(" kb/s");
    return QString::number(bytesPerSecond) + QStringLiteral(" b/s");
}

// Whether two folder items lie on one physical disk.
bool sameDisk(TZelvoFolder *source, TZelvoFolder *destination)
{
    // A missing item or path counts as different disks, so for auto mode ReadOptionsFrame then
    // picks fcttDifferentHDD.
    if (!source || !destination || !source->Folder() || !destination->Folder())
        return false;
    return TFastCopy::SameDisk(DiskPathBytes(*source->Folder()),
                               DiskPathBytes(*destination->Folder()));
}

} // namespace fastcopyoperation

// Replaces both hooks together. Until this has been called, GetOptionsFrame returns null and the
// frame readers leave the engine's settings alone.
void SetFastCopyFrameHooks(TFastCopyFrameHooks frameHooks)
{
    fastcopyoperation::hooks() = std::move(frameHooks);
}

const TFastCopyFrameHooks &FastCopyFrameHooks()
{
    return fastcopyoperation::hooks();
}

TZelvoFastCopyOperation::TZelvoFastCopyOperation(TZelvoBaseProcess *process)
    : TZelvoFileCopyOperation(process)
    , fFastCopy(std::make_unique<TFastCopy>())
{
    // A copy started without the dialog (a drop) follows the program's setting, which lives on
    // the main thread.
    if (process && QCoreApplication::instance()
        && QThread::currentThread() == QCoreApplication::instance()->thread())
        fUseFastCopy = ZelvoSettings().ReadBool(QStringLiteral("UseFastCopy"), false);
    // Both callbacks capture this, which holds because the operation owns the engine. They must be
    // in place before Execute: an abort of the process reaches a running job through OnProgress.
    fFastCopy->OnProgress = [this](TFastCopy *, int files, qint64 bytes, int index) {
        onProgress(files, bytes, index);
    };
    fFastCopy->OnConfirmation = [this](TFastCopy *,
                                       TFastCopyConfirmationType type,
                                       int index,
                                       QByteArray &info,
                                       TFastCopyConfirmationResult &result) {
        onConfirmation(type, index, info, result);
    };
}

TZelvoFastCopyOperation::~TZelvoFastCopyOperation() = default;

TZelvoOperationCanHandleResult TZelvoFastCopyOperation::CanHandle(TZelvoOperationType operation,
                                                                  bool quick,
                                                                  TZelvoFolder *sourceFolder,
                                                                  TZelvoFolder *destinationFolder,
                                                                  const QString &) const
{
    Q_UNUSED(quick);
    if (operation != otCopy || CanHandleFileSystem(sourceFolder, destinationFolder) == chrNo)
        return chrNo;
    // The answer does not depend on fUseFastCopy: with the box off this operation is still
    // offered, and Execute runs the plain copy instead.
    return chrFastest;
}

QThread::Priority TZelvoFastCopyOperation::QueryPriority() const
{
    // The priority chosen in the options goes to the engine through applyValues and has no effect
    // on this value.
    return QThread::NormalPriority;
}

TZelvoOperationOptions TZelvoFastCopyOperation::GetAvailableOperationOptions() const
{
    return {ooIncludeSubfolders,
            ooUseFilters,
            ooClearAttributes,
            ooOnlyNewerFiles,
            ooAllowUndo,
            ooLinked,
            ooNonStop};
}

TZelvoOperationOptions TZelvoFastCopyOperation::GetDefaultOperationOptions() const
{
    return {ooIncludeSubfolders};
}

bool TZelvoFastCopyOperation::AllowExpandedSource() const
{
    return true;
}

qint64 TZelvoFastCopyOperation::BufferSizeFromText(const QString &text)
{
    using namespace fastcopyoperation;
    // toLongLong clears the flag for text it cannot parse as a whole number and for one too large
    // for 64 bits. " 64 " gives 67108864 bytes, while "1.5" or "abc" gives the default of 8388608.
    bool number = false;
    const qint64 megabytes = text.trimmed().toLongLong(&number);
    return (number ? megabytes : kDefaultBufferMegabytes) * kMegabyte;
}

// Reads each value under the same key WriteValues uses; the two must change together. Numbers are
// clamped here because a stored node can hold anything: a TransferMode of 7 becomes 2 and a
// Priority of -1 becomes 0. BufferSize stays text and is turned into bytes only in applyValues.
TFastCopyFrameValues TZelvoFastCopyOperation::ReadValues(TTreeFilerNode &filer,
                                                         const TFastCopyFrameValues &defaults)
{
    TFastCopyFrameValues values;
    values.UseFastCopy = filer.ReadBool(QStringLiteral("UseFastCopy"), defaults.UseFastCopy);
    values.BufferSize = filer.ReadString(QStringLiteral("BufferSize"), defaults.BufferSize);
    values.TransferMode = std::clamp(
        filer.ReadInteger(QStringLiteral("TransferMode"), defaults.TransferMode), 0, 2);
    values.Priority
        = std::clamp(filer.ReadInteger(QStringLiteral("Priority"), defaults.Priority), 0, 5);
    values.DisableReadBuffer
        = filer.ReadBool(QStringLiteral("DisableWindowsReadBuffer"), defaults.DisableReadBuffer);
    values.DisableWriteBuffer
        = filer.ReadBool(QStringLiteral("DisableWindowsWriteBuffer"), defaults.DisableWriteBuffer);
    values.Throttle
        = std::clamp(filer.ReadInteger(QStringLiteral("Throttle"), defaults.Throttle), 0, 100);
    return values;
}

void TZelvoFastCopyOperation::WriteValues(const TFastCopyFrameValues &values, TTreeFilerNode &filer)
{
    filer.WriteBool(QStringLiteral("UseFastCopy"), values.UseFastCopy);
    filer.WriteString(QStringLiteral("BufferSize"), values.BufferSize);
    filer.WriteInteger(QStringLiteral("TransferMode"), values.TransferMode);
    filer.WriteInteger(QStringLiteral("Priority"), values.Priority);
    filer.WriteBool(QStringLiteral("DisableWindowsReadBuffer"), values.DisableReadBuffer);
    filer.WriteBool(QStringLiteral("DisableWindowsWriteBuffer"), values.DisableWriteBuffer);
    filer.WriteInteger(QStringLiteral("Throttle"), values.Throttle);
}

QObject *TZelvoFastCopyOperation::GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                                                  TTreeFilerNode *configuration) const
{
    using namespace fastcopyoperation;
    // The operation has no frame of its own, so without the ui library's hook the dialog gets
    // none.
    if (!hooks().MakeFrame)
        return nullptr;
    TFastCopyFrameValues values;
    // Without a configuration the frame starts from the defaults in TFastCopyFrameValues, which
    // differ from those ReadOptionsFromFiler uses for absent keys.
    if (configuration)
        values = ReadValues(*configuration->GetNodeByName(kNode), values);
    // The box always starts from the program's setting.
    values.UseFastCopy = ZelvoSettings().ReadBool(QStringLiteral("UseFastCopy"), false);
    return hooks().MakeFrame(values, sameDisk(config.SourceFolder, config.DestinationFolder));
}

// Carries one set of values into the engine and into fUseFastCopy. Both option readers end up
// here, so a new setting needs to be added only once for the two paths.
void TZelvoFastCopyOperation::applyValues(const TFastCopyFrameValues &values)
{
    // Clamped again before the cast to the enum, since values read from the frame have not passed
    // through ReadValues.
    fFastCopy->SetTransferType(TFastCopyTransferType(std::clamp(values.TransferMode, 0, 2)));
    fFastCopy->SetBufferSize(BufferSizeFromText(values.BufferSize));
    fFastCopy->SetPriority(TFastCopyPriority(std::clamp(values.Priority, 0, 5)));
    // The stored choices say "disable" while the engine's setters say "enable", hence the
    // negation.
    fFastCopy->SetWindowsReadBuffering(!values.DisableReadBuffer);
    fFastCopy->SetWindowsWriteBuffering(!values.DisableWriteBuffer);
    fFastCopy->SetSpeedPerc(unsigned(100 - std::clamp(values.Throttle, 0, 100)));
    fUseFastCopy = values.UseFastCopy;
}

void TZelvoFastCopyOperation::ReadOptionsFrame(QObject *frame, TTreeFilerNode *configuration)
{
    using namespace fastcopyoperation;
    TZelvoFileCopyOperation::ReadOptionsFrame(frame, configuration);
    TFastCopyFrameValues values;
    // With no frame, no hook or a failed read, the engine keeps its earlier settings and nothing
    // is stored; only the base class has read its part by then.
    if (!frame || !hooks().ReadFrame || !hooks().ReadFrame(frame, values))
        return;
    applyValues(values);
    // Auto is decided here, by the physical disks of the two folders.
    if (values.TransferMode == fcttAutoHDD)
        fFastCopy->SetTransferType(sameDisk(fSourceFolder, fDestinationFolder) ? fcttSameHDD
                                                                               : fcttDifferentHDD);
    // Stores the values as the frame gave them, so a choice of auto is saved as auto and is
    // decided afresh for the next pair of folders.
    if (configuration)
        WriteValues(values, *configuration->GetNodeByName(kNode));
}

// Writes straight into filer, the layout ReadOptionsFromFiler expects. Auto is written undecided,
// and nothing is written when the frame cannot be read.
void TZelvoFastCopyOperation::WriteOptionsToFiler(QObject *frame, TTreeFilerNode &filer) const
{
    using namespace fastcopyoperation;
    TFastCopyFrameValues values;
    if (frame && hooks().ReadFrame && hooks().ReadFrame(frame, values))
        WriteValues(values, filer);
}

void TZelvoFastCopyOperation::ReadOptionsFromFiler(TTreeFilerNode &filer)
{
    TZelvoFileCopyOperation::ReadOptionsFromFiler(filer);
    // Defaults for keys the node lacks. UseFastCopy and Priority keep what the operation already
    // has, and buffering by the system stays on for reading and writing, unlike the frame's own
    // defaults, which disable both.
    TFastCopyFrameValues defaults;
    defaults.UseFastCopy = fUseFastCopy;
    defaults.BufferSize = QString();
    defaults.TransferMode = 0;
    defaults.Priority = fFastCopy->Priority();
    defaults.DisableReadBuffer = false;
    defaults.DisableWriteBuffer = false;
    // A node without the key copies at full speed.
    defaults.Throttle = 100;
    // Auto stays auto: the engine decides it by the disks of its files.
    applyValues(ReadValues(filer, defaults));
}

TZelvoOperationResult TZelvoFastCopyOperation::Prepare()
{
    // The plain copy's check: folders that would land in themselves, the expansion with its totals
    // and one decision for every existing destination.
    return TZelvoFileCopyOperation::Prepare();
}

TZelvoOperationResult TZelvoFastCopyOperation::Execute()
{
    using namespace fastcopyoperation;
    if (!fUseFastCopy)
        return TZelvoFileCopyOperation::Execute();
    // File indexes start over with each job. Left at the last run's value, it would make
    // onProgress ignore the new files up to that index.
    fLastIndex = -1;
    TFastCopy &job = *fFastCopy;
    job.Clear();
    // An abort seen by onProgress is kept in the engine, and the check after the run would turn a
    // leftover one into orAborted.
    job.SetAborted(false);
    // The worst result of the run stays: a later folder does not clear an earlier failure.
    TZelvoOperationResult result = fCheckFailure;
    // Kept aside because the steps for one item work on fOperationOptions, while each item has to
    // start from the user's choice.
    const TZelvoOperationOptions chosen = fOperationOptions;
    // Decides how views learn of the copies: below the limit each written file is reported singly,
    // otherwise only the refresh of the source folder at the end tells them.
    const bool small = fSourceFolder->Count() < kReportEachFileBelow;
    // Remembers folders given a new name, so that later items meant for such a folder are
    // redirected into it. This relies on a folder standing before its contents in the list.
    TRenamedFolders renamed;
    QByteArray verifiedFolder;
    for (int i = 0; i < fSourceFolder->Count(); ++i) {
        // Leaving here also keeps the files queued so far from being copied, as the job does not
        // run after orAborted. Folders are still finished and statistics still logged.
        if (fProcess && fProcess->GetAborted()) {
            result = orAborted;
            break;
        }
        // Runs at the end of every pass, including those left by continue or break, so options
        // changed for one item do not carry over to the next.
        const auto restoreOptions = qScopeGuard([this, chosen] { fOperationOptions = chosen; });
        TZelvoFile *item = fSourceFolder->GetFiles(i);
        QByteArray destPath = renamed.Apply(DestinationPathOf(*fSourceFolder, i));
        TZelvoOperationResult itemResult = orSuccess;
        const QByteArray sourcePath = DiskPathBytes(*item);
        struct stat sourceStat = {};
        // The list's own type is not enough: the disk is asked as well, since a FIFO or device may
        // be listed as ftFile. The tests run left to right, so links and folders cost no stat. A
        // file whose stat fails is not regular either and goes to CopyFileItem.
        const bool regular = !IsLinkItem(item) && item->GetFileType() == ftFile
                             && Platform::StatBytes(sourcePath, sourceStat, false) == 0
                             && S_ISREG(sourceStat.st_mode);
        if (item->GetFileType() == ftFolder && !IsLinkItem(item)) {
            if (item->Confirmation() == caRename) {
                // The new name must be recorded before the folder's contents come up in the loop,
                // or they would go to the folder that already exists.
                const QByteArray newPath = Platform::NextFreeNameBytes(destPath);
                renamed.Add(destPath, newPath);
                destPath = newPath;
                if (fProcess)
                    fProcess->SafeLog(Platform::PathText(destPath), pltRename);
            }
            const int error = CopyFolderItem(item, destPath, false);
            // A folder that cannot be made is logged and the loop goes on; its files are still
            // tried, each through the folder check further down.
            if (error) {
                itemResult = orError;
                if (fProcess)
                    fProcess->SafeLog(Platform::PathText(destPath) + QStringLiteral(": ")
                                      + Platform::ErrorText(error));
            }
        } else if (!regular) {
            // Links, FIFOs, sockets and devices are made here, as the plain copy makes them.
            UpdateProgressItem(item->GetName(),
                               item->ZelvoFolder(),
                               TZelvoFile::FolderPartOf(Platform::PathText(destPath)));
            // An overwrite needs consent first; any answer other than orSuccess leaves the
            // existing item in place and skips the copy.
            itemResult = item->Confirmation() == caOverwrite ? AllowReplaceWithoutTrash(destPath)
                                                             : orSuccess;
            if (itemResult == orSuccess)
                itemResult = CopyFileItem(fSourceFolder, item, destPath, chosen, small);
        } else {
            // Stays fccrUnknown when no decision was made beforehand; a conflict met during the
            // run can then be answered through onConfirmation.
            TFastCopyConfirmationAction action = fccrUnknown;
            switch (item->Confirmation()) {
            case caSkip:
                if (fProcess)
                    fProcess->SafeLog(Platform::PathText(destPath), pltSkipped);
                // Continues the for loop, not the switch: the file never enters the job, and the
                // result of the run is unchanged.
                continue;
            case caOverwrite:
                action = fccrOverwrite;
                // If this refuses, the file is left out of the job, and nothing is logged as
                // overwritten.
                itemResult = AllowReplaceWithoutTrash(destPath);
                if (itemResult == orSuccess && fProcess)
                    fProcess->SafeLog(Platform::PathText(destPath), pltOverwrite);
                break;
            case caRename:
                // Unlike a renamed folder, the file keeps destPath here; only the wish to rename
                // is passed on to the engine.
                action = fccrRename;
                break;
            default:
                break;
            }
            const QByteArray folder = Platform::FolderOfPathBytes(destPath);
            // Only the last good folder is remembered, which is enough as files of one folder tend
            // to follow each other: 500 in a row cost one check. A folder that could not be made
            // is not remembered, so it is tried again, and its error logged again, for the next
            // file.
            if (itemResult == orSuccess && folder != verifiedFolder) {
                if (!Platform::IsFolderBytes(folder)) {
                    if (const int error = ForceDestinationFolder(folder)) {
                        itemResult = orError;
                        if (fProcess)
                            fProcess->SafeLog(Platform::PathText(folder) + QStringLiteral(": ")
                                              + Platform::ErrorText(error));
                    }
                }
                if (itemResult == orSuccess)
                    verifiedFolder = folder;
            }
            if (itemResult == orSuccess) {
                job.Add(sourcePath, destPath, qint64(sourceStat.st_size), action);
                // Must directly follow Add, since back() is the file just queued. It reads the
                // current options rather than chosen, so a change made for this item while
                // checking the overwrite counts.
                job.Files().back()->ReplaceToTrash = fOperationOptions.contains(ooAllowUndo);
            }
        }
        // An error is noted and the loop goes on; a fatal result or an abort replaces it and ends
        // the loop. Other results leave the run's result as it was.
        if (itemResult == orError)
            result = orError;
        else if (itemResult == orFatal || itemResult == orAborted) {
            result = itemResult;
            break;
        }
    }
    // An earlier orError does not stop the job, so the files that could be queued are still
    // copied. After an abort or a fatal result none of them is.
    if (result != orAborted && result != orFatal && !job.Files().empty()) {
        try {
            if (!job.Execute(true))
                result = orAborted; // a conflict was answered with abort
        } catch (const EFastCopyError &error) {
            if (fProcess)
                fProcess->SafeLog(QString::fromUtf8(error.what()));
            result = orError;
        }
        // Tested after the catch too, so an abort outranks an error thrown by the same run.
        if (job.Aborted() || (fProcess && fProcess->GetAborted()))
            result = orAborted;
    }
    FinishFolders();
    // Only a clean result is lowered, so an abort or a fatal result is not hidden behind orError.
    if (result == orSuccess && !UnreadFolders().isEmpty())
        result = orError;
    writeStatistics();
    for (const QString &line : job.NotKept())
        if (fProcess)
            fProcess->SafeLog(line);
    // The undo steps and the views' reports of what was written.
    for (const auto &file : job.Files()) {
        // Undo steps and reports are limited to files the engine finished. This also holds after
        // an abort, so what was copied until then can be undone.
        if (!file->Written)
            continue;
        if (fProcess) {
            // A replaced file that went to the trash gets its own undo step, ahead of the one for
            // the copy that took its place.
            if (!file->Trashed.name.isEmpty())
                fProcess->AddUndoDeleteBytes(file->Destination, file->Trashed.FilesPath());
            fProcess->AddUndoCopyBytes(file->Destination);
        }
        if (small)
            GlobalContainers()->UpdateEx(
                DiskFileFromRawPath(file->Destination).release(), utAdded, true);
    }
    if (fSourceFolder->Folder())
        GlobalContainers()->UpdateEx(fSourceFolder->Folder()->Clone().release(), utRefresh, true);
    // Failures of single files do not throw, so they are collected here. The lines are logged
    // whatever the result, but only orSuccess is changed to orError.
    if (job.ErrorCount() > 0) {
        if (result == orSuccess)
            result = orError;
        for (int i = 0; i < job.ErrorCount(); ++i) {
            if (fProcess)
                fProcess->SafeLog(job.GetErrorLine(i));
        }
    }
    return result;
}

TFastCopyConfirmationResult TZelvoFastCopyOperation::ExistsAnswer(const TZelvoFile &source,
                                                                  TZelvoOperationResult checked,
                                                                  bool mustRename)
{
    // The order matters: an abort wins over everything, and a forced rename wins over the answer
    // stored in the file, even over skip or overwrite.
    if (checked == orAborted)
        return fccrAbort;
    if (mustRename)
        return fccrRename;
    switch (source.Confirmation()) {
    case caSkip:
        return fccrSkip;
    case caOverwrite:
        return fccrOverwrite;
    case caRename:
        return fccrRename;
    default:
        // With no decision stored in the file the engine is told to carry on, without an explicit
        // overwrite or rename.
        return fccrContinue;
    }
}

// Works from the job alone, without a process or a log. Times are divided by 1000 to show seconds,
// so 2500 gives "2.50 s", and a size of 3145728 gives "3.00 mb". The blank entry separates the
// totals from the read and write figures.
QStringList TZelvoFastCopyOperation::StatisticsLines(const TFastCopy &job)
{
    using namespace fastcopyoperation;
    const double mb = double(kMegabyte);
    const QString mode = GetLangText(kTextModeAuto + int(job.TransferType()));
    return {QStringLiteral("Transfer Mode : %1").arg(mode),
            QStringLiteral("buffer size %1 MB").arg(figure(double(job.BufferSize()) / mb)),
            QStringLiteral("Total time: %1 s").arg(figure(double(job.TotalTime()) / 1000.0)),
            QStringLiteral("Average speed: %1 (%2 files/s)")
                .arg(speed(job.CopySpeedSize()))
                .arg(job.CopySpeedCount()),
            QStringLiteral("Size: %1 mb").arg(figure(double(job.TotalSize()) / mb)),
            QString(),
            QStringLiteral("Read time: %1 s").arg(figure(double(job.TotalReadTime()) / 1000.0)),
            QStringLiteral("Write time: %1 s").arg(figure(double(job.TotalWriteTime()) / 1000.0)),
            QStringLiteral("Read speed: %1 (%2 files/s)")
                .arg(speed(job.CopyReadSpeedSize()))
                .arg(job.CopyReadSpeedCount()),
            QStringLiteral("Write speed: %1 (%2 files/s)")
                .arg(speed(job.CopyWriteSpeedSize()))
                .arg(job.CopyWriteSpeedCount())};
}

void TZelvoFastCopyOperation::writeStatistics()
{
    if (!fProcess)
        return;
    for (const QString &line : StatisticsLines(*fFastCopy))
        fProcess->SafeLog(line);
}

void TZelvoFastCopyOperation::onProgress(int filesWritten, qint64 bytesWritten, int fileIndex)
{
    TFastCopy &job = *fFastCopy;
    // An index of -1 means that no file is named. Only a higher index than the last one shown
    // updates the display, so repeated calls for one file cost nothing and the name never steps
    // back.
    if (fileIndex != -1 && fileIndex > fLastIndex && size_t(fileIndex) < job.Files().size()) {
        const TFastCopyFile &file = *job.Files()[size_t(fileIndex)];
        const QString source = Platform::PathText(file.Source);
        UpdateProgressItem(QString(Platform::PathText(Platform::NameOfPathBytes(file.Source))),
                           TZelvoFile::FolderPartOf(source),
                           TZelvoFile::FolderPartOf(Platform::PathText(file.Destination)));
        fLastIndex = fileIndex;
    }
    // The counts are what was added since the previous call, not totals, as poDeltaProgress tells
    // the process.
    if (fProcess && (bytesWritten > 0 || filesWritten > 0))
        fProcess->SafeProgress(QString(), bytesWritten, filesWritten, {poDeltaProgress});
    // Checked on every call, even one that brings no new bytes or files, so an abort is noticed
    // while nothing is being finished.
    if (fProcess && fProcess->GetAborted())
        job.SetAborted(true);
}

void TZelvoFastCopyOperation::onConfirmation(TFastCopyConfirmationType type,
                                             int fileIndex,
                                             QByteArray &info,
                                             TFastCopyConfirmationResult &result)
{
    TFastCopy &job = *fFastCopy;
    // For an index outside the job, result keeps the value the engine passed in.
    if (fileIndex < 0 || size_t(fileIndex) >= job.Files().size())
        return;
    const TFastCopyFile &file = *job.Files()[size_t(fileIndex)];
    if (type == fcctFileExists) {
        // The job holds only paths, while CheckDestination works on file items, so both are built
        // anew from the raw bytes.
        std::unique_ptr<TZelvoDiskFile> source = DiskFileFromRawPath(file.Source);
        std::unique_ptr<TZelvoDiskFile> destination = DiskFileFromRawPath(file.Destination);
        TZelvoOperationResult checked = orSuccess;
        bool mustRename = false;
        CheckDestination(fSourceFolder,
                         fDestinationFolder,
                         source.get(),
                         destination.get(),
                         checked,
                         mustRename);
        // Read after CheckDestination, because the decision is taken from the source item that was
        // handed to it.
        result = TZelvoFastCopyOperation::ExistsAnswer(*source, checked, mustRename);
        return;
    }
    // Indexed by the numeric confirmation type, so the texts must stay in the order of
    // TFastCopyConfirmationType. The first entry is a placeholder, and fcctFileExists has already
    // returned above.
    static const char *const kFormats[]
        = {"", "Cannot open %1", "Cannot create %1", "Cannot delete %1"};
    if (fProcess)
        fProcess->SafeMessageDlg(QString::fromLatin1(kFormats[type]).arg(Platform::PathText(info)),
                                 TMsgDlgType::mtError,
                                 {mbOK},
                                 0,
                                 false);
    // The message offers only OK, so the answer is fixed: the file is skipped and the rest of the
    // job can go on.
    result = fccrSkip;
}

void TZelvoFastCopyOperation::OperationSuspend()
{
    TZelvoFileCopyOperation::OperationSuspend();
    // The engine has a pause state of its own, so suspending the base operation alone would not
    // reach it.
    fFastCopy->SetPaused(true);
}

void TZelvoFastCopyOperation::OperationResume()
{
    TZelvoFileCopyOperation::OperationResume();
    // Undoes the pause set by OperationSuspend; the two must stay paired, or the engine would
    // remain paused after the operation resumed.
    fFastCopy->SetPaused(false);
}

void RegisterFastCopyOperation()
{
    // Registers the class rather than an operation object.
    GlobalOperationHandler()->AddOperation({&ZelvoOperationClass<TZelvoFastCopyOperation>()});
}
