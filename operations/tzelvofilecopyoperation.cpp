/*
 * Copies files, links and folders into a file-system folder, item by item, with helpers inherited
 * from TZelvoFileOperation. Prepare expands the selection and has the conflicts decided; Execute
 * then walks the resulting list once, so it relies on Prepare having run. The two share
 * fCheckFailure, which carries an error from the check into the final result. The tests for
 * suitable folders, the offered options and the bookkeeping of renamed folders also serve
 * TZelvoFileMoveOperation.
 */
#include "operations/tzelvofilecopyoperation.h"

#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/languages.h"
#include "operations/tzelvobaseprocess.h"
#include "platform/entrypaths.h"
#include "platform/rawfiles.h"

#include <QElapsedTimer>
#include <QScopeGuard>

TZelvoFileCopyOperation::TZelvoFileCopyOperation(TZelvoBaseProcess *process)
    : TZelvoFileOperation(process)
{}

TZelvoOperationCanHandleResult
TZelvoFileCopyOperation::CanHandleFileSystem(TZelvoFolder *sourceFolder,
                                             TZelvoFolder *destinationFolder)
{
    // A missing folder or an empty source is refused here, so the item loop below runs at least
    // once and its chrFast rests on real items.
    if (!sourceFolder || sourceFolder->Count() == 0 || !destinationFolder)
        return chrNo;
    if (!destinationFolder->IsFileSystem())
        return chrNo;
    // A source folder in the file system settles the answer without looking at its items; only
    // other sources pay for the scan, which ends at the first unsuitable item.
    if (sourceFolder->IsFileSystem())
        return chrFast;
    for (int i = 0; i < sourceFolder->Count(); ++i)
        if (!sourceFolder->GetFiles(i)->IsFileSystem())
            return chrNo;
    return chrFast;
}

TZelvoOperationOptions TZelvoFileCopyOperation::FileOperationOptions()
{
    return {ooIncludeSubfolders,
            ooUseFilters,
            ooCRCCheck,
            ooClearAttributes,
            ooOnlyNewerFiles,
            ooAllowUndo,
            ooLinked,
            ooNonStop};
}

TZelvoOperationCanHandleResult
TZelvoFileCopyOperation::CanHandle(TZelvoOperationType operation,
                                   bool quick,
                                   TZelvoFolder *sourceFolder,
                                   TZelvoFolder *destinationFolder,
                                   const QString &destinationText) const
{
    Q_UNUSED(quick);
    Q_UNUSED(destinationText);
    return operation == otCopy ? CanHandleFileSystem(sourceFolder, destinationFolder) : chrNo;
}

TZelvoOperationOptions TZelvoFileCopyOperation::GetAvailableOperationOptions() const
{
    return FileOperationOptions();
}

TZelvoOperationExOptions TZelvoFileCopyOperation::GetOperationExOptions() const
{
    return {ooDestinationSpecification};
}

// Rewrites only paths strictly below a renamed folder. With "/d/a" renamed to "/d/b", "/d/a/x"
// becomes "/d/b/x", while "/d/ab/x" stays because the byte after the prefix is not a slash. If
// "/d/b/s" then became "/d/b/t", "/d/a/s/x" passes through "/d/b/s/x" to "/d/b/t/x", which works
// only in the order of the renames.
QByteArray TZelvoFileCopyOperation::TRenamedFolders::Apply(QByteArray path) const
{
    // In the order the renames happened: a folder renamed inside a renamed one follows it.
    for (const auto &[from, to] : fRenamed)
        if (path.size() > from.size() && path.startsWith(from) && path.at(from.size()) == '/')
            path = to + path.mid(from.size());
    return path;
}

TZelvoOperationResult TZelvoFileCopyOperation::Prepare()
{
    ShowCheckingProgress();
    // Cleared first, so that a failure from an earlier Prepare does not colour this run.
    fCheckFailure = orSuccess;
    if (CheckMoveDestinations() == orAborted)
        return orAborted;
    // Expansion has to come before the check, which then covers the contents of the selected
    // folders as well.
    if (ExpandSources() == orAborted)
        return orAborted;
    const TZelvoOperationResult checked = CheckAndQueryDestinations(true);
    // The items that failed the check have left the list; the others are still copied.
    if (checked == orError) {
        // Returning orError would say that the preparation failed; the field remembers the failure
        // while orSuccess lets Execute copy the rest.
        fCheckFailure = orError;
        return orSuccess;
    }
    return checked;
}

TZelvoOperationResult TZelvoFileCopyOperation::Execute()
{
    QElapsedTimer timer;
    timer.start();
    const int itemCount = fSourceFolder->Count();
    // Decided once from the count at the start, so one run reports in one manner: 99 items are
    // reported singly, 100 by a refresh at the end.
    const bool small = itemCount < kReportEachFileBelow;
    // Starting from the check's result makes a run with refused items end in orError even if each
    // remaining copy succeeds.
    TZelvoOperationResult result = fCheckFailure;
    const TZelvoOperationOptions chosen = fOperationOptions;
    TRenamedFolders renamed;
    for (int i = 0; i < fSourceFolder->Count(); ++i) {
        if (fProcess && fProcess->GetAborted()) {
            // Leaving by break rather than return keeps the steps after the loop, FinishFolders
            // among them, in force for an aborted run.
            result = orAborted;
            break;
        }
        // An item may replace without the trash; the next one starts with the options chosen.
        const auto restoreOptions = qScopeGuard([this, chosen] { fOperationOptions = chosen; });
        TZelvoFile *item = fSourceFolder->GetFiles(i);
        QByteArray destPath = renamed.Apply(DestinationPathOf(*fSourceFolder, i));
        UpdateProgressItem(item->GetName(),
                           item->ZelvoFolder(),
                           TZelvoFile::FolderPartOf(Platform::PathText(destPath)));
        // An item that is neither link, file nor folder matches no branch below and so counts as
        // failed.
        TZelvoOperationResult itemResult = orError;
        // Links are tested first, so a link whose type is ftFolder is handled like a file and
        // never reaches the folder branch.
        if (IsLinkItem(item) || item->GetFileType() == ftFile) {
            itemResult = item->Confirmation() == caOverwrite ? AllowReplaceWithoutTrash(destPath)
                                                             : orSuccess;
            if (itemResult == orSuccess)
                itemResult = CopyFileItem(fSourceFolder, item, destPath, chosen, small);
        } else if (item->GetFileType() == ftFolder) {
            if (item->Confirmation() == caRename) {
                const QByteArray newPath = Platform::NextFreeNameBytes(destPath);
                // The pair is recorded after Apply has already adjusted destPath, so its first
                // half is the path that later items have once the earlier renames are applied.
                renamed.Add(destPath, newPath);
                destPath = newPath;
                if (fProcess)
                    fProcess->SafeLog(Platform::PathText(destPath), pltRename);
            }
            const int error = CopyFolderItem(item, destPath, false);
            itemResult = error == 0 ? orSuccess : orError;
            if (error && fProcess)
                fProcess->SafeLog(Platform::PathText(destPath) + QStringLiteral(": ")
                                  + Platform::ErrorText(error));
        }
        if (itemResult == orError)
            result = orError;
        else if (itemResult == orFatal || itemResult == orAborted) {
            // A fatal error or an abort replaces an earlier orError and ends the loop, whereas
            // orError alone lets the next item run.
            result = itemResult;
            break;
        }
    }
    FinishFolders();
    // A folder that could not be listed was not copied whole, whatever else went well.
    if (result == orSuccess && !UnreadFolders().isEmpty())
        result = orError;
    if (fProcess)
        fProcess->SafeLog(
            QStringLiteral("Total operation time [ms]: %1").arg(qint64(timer.elapsed())));
    // release() gives up ownership of the clone, so this function must not use or delete it
    // afterwards.
    if (!small && fSourceFolder->Folder())
        GlobalContainers()->UpdateEx(fSourceFolder->Folder()->Clone().release(), utRefresh, true);
    return result;
}
