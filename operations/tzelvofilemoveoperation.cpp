/*
 * Moves files, links and folders between file-system folders, by rename where possible and
 * otherwise by copy and delete. Prepare leaves all work to Execute, which picks one of two routes.
 * Without filters, whole items are renamed first and only what is left over is expanded and
 * checked; with filters, the tree is expanded at once and thinned out. Both routes then run
 * copyPhase and deleteEmptiedFolders in that order, sharing the list in fSourceFolder: copyPhase
 * strikes out finished files and leaves the created folders, which deleteEmptiedFolders needs to
 * find.
 */
#include "operations/tzelvofilemoveoperation.h"

#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofilter.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/languages.h"
#include "operations/toperationgeneric.h"
#include "operations/tzelvobaseprocess.h"
#include "operations/tzelvofilecopyoperation.h"
#include "platform/entrypaths.h"
#include "platform/rawfiles.h"

#include <QScopeGuard>

#include <vector>

TZelvoFileMoveOperation::TZelvoFileMoveOperation(TZelvoBaseProcess *process)
    : TZelvoFileOperation(process)
{}

TZelvoOperationCanHandleResult
TZelvoFileMoveOperation::CanHandle(TZelvoOperationType operation,
                                   bool quick,
                                   TZelvoFolder *sourceFolder,
                                   TZelvoFolder *destinationFolder,
                                   const QString &destinationText) const
{
    Q_UNUSED(quick);
    Q_UNUSED(destinationText);
    return operation == otMove
               ? TZelvoFileCopyOperation::CanHandleFileSystem(sourceFolder, destinationFolder)
               : chrNo;
}

TZelvoOperationOptions TZelvoFileMoveOperation::GetAvailableOperationOptions() const
{
    return TZelvoFileCopyOperation::FileOperationOptions();
}

TZelvoOperationExOptions TZelvoFileMoveOperation::GetOperationExOptions() const
{
    return {ooDestinationSpecification};
}

// Checks and questions wait for Execute, because an unfiltered move expands and asks only about
// the items its first renames could not settle.
TZelvoOperationResult TZelvoFileMoveOperation::Prepare()
{
    return orSuccess;
}

TZelvoOperationResult TZelvoFileMoveOperation::Execute()
{
    // Both routes return here on failure and abort too, so the refreshes below go out after a
    // partial move as well.
    const TZelvoOperationResult result
        = fOperationOptions.contains(ooUseFilters) ? MoveFiltered() : MoveUnfiltered();
    if (fSourceFolder->Folder())
        GlobalContainers()->UpdateEx(fSourceFolder->Folder()->Clone().release(), utRefresh, true);
    if (fDestinationFolder && fDestinationFolder->Folder())
        GlobalContainers()->UpdateEx(
            fDestinationFolder->Folder()->Clone().release(), utRefresh, true);
    return result;
}

// Handles an expanded and checked list. On return, what remains in fSourceFolder are the folders
// that were made at the destination, the files that failed and, after an early return, the items
// not reached.
TZelvoOperationResult TZelvoFileMoveOperation::copyPhase(bool small)
{
    // The folders made get their sources' attributes once their contents are in, however it ends.
    const auto finishFolders = qScopeGuard([this] { FinishFolders(); });
    bool anyError = false;
    const TZelvoOperationOptions chosen = fOperationOptions;
    TZelvoFileCopyOperation::TRenamedFolders renamed;
    // Items done (or dropped) leave the list in one pass at the end.
    std::vector<bool> done(size_t(fSourceFolder->Count()), false);
    // Guards run in reverse order of declaration, so the list is thinned before FinishFolders
    // runs, also on an early return. The lambda holds done by reference, which is valid because
    // done is declared earlier and thus outlives the guard. Since done is indexed by position,
    // nothing may leave the list during the loop.
    const auto removeDone = qScopeGuard([this, &done] {
        TOperationGeneric::RemoveFiles(*fSourceFolder, [&done](int i) { return done[size_t(i)]; });
    });
    for (int i = 0; i < fSourceFolder->Count(); ++i) {
        if (fProcess && fProcess->GetAborted())
            return orAborted;
        // An item may replace without the trash; the next one starts with the options chosen.
        const auto restoreOptions = qScopeGuard([this, chosen] { fOperationOptions = chosen; });
        TZelvoFile *item = fSourceFolder->GetFiles(i);
        QByteArray destPath = renamed.Apply(DestinationPathOf(*fSourceFolder, i));
        UpdateProgressItem(item->GetName(),
                           item->ZelvoFolder(),
                           TZelvoFile::FolderPartOf(Platform::PathText(destPath)));
        TZelvoOperationResult itemResult = orError;
        if (IsLinkItem(item) || item->GetFileType() == ftFile) {
            bool needCopy = true;
            // The rename is tried first and reports through needCopy whether a copy has to take
            // over. If needCopy comes back false, its result is final, success or not.
            itemResult = MoveFileItem(fSourceFolder, item, destPath, false, needCopy);
            // Across volumes the copy replaces the destination: the trash of its volume decides.
            if (needCopy && item->Confirmation() == caOverwrite)
                itemResult = AllowReplaceWithoutTrash(destPath);
            // The result of the rename must not block the copy that replaces it, so itemResult
            // counts only for caOverwrite, where it now holds the answer about the trash. If that
            // answer is not orSuccess, nothing is copied and the item keeps that result.
            if (needCopy && (item->Confirmation() != caOverwrite || itemResult == orSuccess))
                itemResult = MoveOrCopyItem(fSourceFolder, item, destPath, chosen, small);
            // A file that failed stays in the list, since its source is still to be accounted for.
            done[size_t(i)] = itemResult == orSuccess;
        } else if (item->GetFileType() == ftFolder) {
            if (item->Confirmation() == caRename) {
                const QByteArray newPath = Platform::NextFreeNameBytes(destPath);
                // Items below this folder come later in the list and get the new name through
                // Apply, so the pair must be recorded before the loop goes on.
                renamed.Add(destPath, newPath);
                destPath = newPath;
            }
            const int error = CopyFolderItem(item, destPath, true);
            if (error) {
                if (fProcess)
                    fProcess->SafeLog(Platform::PathText(destPath) + QStringLiteral(": ")
                                      + Platform::ErrorText(error));
                // A folder that could not be made leaves the list, so deleteEmptiedFolders does
                // not consider its source. One that was made stays listed, as its source can go
                // only after its contents.
                done[size_t(i)] = true;
            }
            itemResult = error ? orError : orSuccess;
        }
        // Only these two results stop the run; orError is remembered in anyError and the next item
        // follows.
        if (itemResult == orFatal || itemResult == orAborted)
            return itemResult;
        if (itemResult == orError)
            anyError = true;
    }
    return anyError ? orError : orSuccess;
}

TZelvoOperationResult TZelvoFileMoveOperation::deleteEmptiedFolders()
{
    TZelvoOperationResult result = orSuccess;
    // Folders precede their contents in the list, so walking backwards reaches a subfolder before
    // its parent: with "a" and "a/b" listed, "a/b" is deleted first and "a" can then be empty.
    for (int i = fSourceFolder->Count() - 1; i >= 0; --i) {
        TZelvoFile *item = fSourceFolder->GetFiles(i);
        // Files, links and folders that still hold something are passed over without touching the
        // result; whatever made them stay has to be reported elsewhere.
        if (item->GetFileType() != ftFolder || IsLinkItem(item)
            || item->GetFilesContent() != wfcEmpty)
            continue;
        const TZelvoOperationResult deleted
            = DeleteFile(fSourceFolder, item, true, fOperationOptions.contains(ooAllowUndo), false);
        if (deleted == orAborted)
            return deleted;
        // The last failure is kept and the walk continues, so one folder that resists does not
        // keep the others from being deleted.
        if (deleted != orSuccess)
            result = deleted;
    }
    return result;
}

// Tries the cheap way first: a folder renamed as a whole takes its contents along and never needs
// expanding. Only the leftovers go through the check, copyPhase and the deletion of emptied
// folders.
TZelvoOperationResult TZelvoFileMoveOperation::MoveUnfiltered()
{
    // Any item that failed fails the move, whatever the items after it do.
    TZelvoOperationResult failure = orSuccess;
    // A later orSuccess never clears a recorded failure, though a later failure replaces an
    // earlier one.
    const auto keep = [&failure](TZelvoOperationResult result) {
        if (result != orSuccess)
            failure = result;
    };
    if (CheckMoveDestinations() == orAborted)
        return orAborted;

    // 1. Whole items, each with one rename.
    bool moved = false;
    {
        const TZelvoOperationOptions chosen = fOperationOptions;
        std::vector<bool> done(size_t(fSourceFolder->Count()), false);
        for (int i = 0; i < fSourceFolder->Count(); ++i) {
            if (fProcess && fProcess->GetAborted())
                return orAborted;
            const auto restoreOptions = qScopeGuard([this, chosen] { fOperationOptions = chosen; });
            TZelvoFile *item = fSourceFolder->GetFiles(i);
            const QByteArray destPath = DestinationPathOf(*fSourceFolder, i);
            UpdateProgressItem(item->GetName(),
                               item->ZelvoFolder(),
                               TZelvoFile::FolderPartOf(Platform::PathText(destPath)));
            bool needCopy = false;
            const TZelvoOperationResult result
                = MoveFileItem(fSourceFolder, item, destPath, false, needCopy);
            if (result == orFatal || result == orAborted)
                return result;
            // Moved, or failed for good (it stays where it is); the rest goes to the copy.
            done[size_t(i)] = result == orSuccess || !needCopy;
            moved = moved || result == orSuccess;
            if (!needCopy)
                keep(result);
        }
        // The settled items must be gone before ExpandSources, which would otherwise go on to
        // expand sources that have already moved away.
        TOperationGeneric::RemoveFiles(*fSourceFolder, [&done](int i) { return done[size_t(i)]; });
    }
    // 2. Everything moved (or failed).
    if (fSourceFolder->Count() == 0)
        return failure;

    // 3. The rest crosses volumes (or merges): expand, decide, copy and delete.
    if (moved) {
        GlobalContainers()->UpdateEx(fSourceFolder->Folder()->Clone().release(), utRefresh, true);
        GlobalContainers()->UpdateEx(
            fDestinationFolder->Folder()->Clone().release(), utRefresh, true);
    }
    if (ExpandSources() == orAborted)
        return orAborted;
    const TZelvoOperationResult checked = CheckAndQueryDestinations(true);
    if (checked == orAborted || checked == orFatal)
        return checked;
    // An orError from the check does not end the move: it is recorded, and the items still listed
    // go on to copyPhase.
    keep(checked);
    ShowCheckingProgress();

    // 4. Item by item.
    const bool small = fSourceFolder->Count() < kReportEachFileBelow;
    // The threshold is measured after the expansion, so a single selected folder with 100 files in
    // it counts as a large run.
    const TZelvoOperationResult copied = copyPhase(small);
    if (copied == orFatal || copied == orAborted)
        return copied;
    keep(copied);

    // 5. The emptied folders, the deepest first.
    if (fSourceFolder->Count() > 0) {
        // Runs only after copyPhase, when the moved files have left their source folders.
        const TZelvoOperationResult deleted = deleteEmptiedFolders();
        if (deleted == orAborted)
            return deleted;
        keep(deleted);
    }
    // A folder that could not be read is a failure of the move, whatever else went well.
    if (!UnreadFolders().isEmpty())
        keep(orError);
    return failure;
}

// Makes no attempt to rename whole folders first, because such a rename would also carry along the
// items that the filter refuses.
TZelvoOperationResult TZelvoFileMoveOperation::MoveFiltered()
{
    if (CheckMoveDestinations() == orAborted)
        return orAborted;
    // 1. The whole tree, without what the filter refuses.
    if (ExpandSources() == orAborted)
        return orAborted;
    // Without a filter object nothing is struck out and the full tree goes on. The filter is
    // applied before the check, so nobody is asked about items that will not move.
    if (const TZelvoFilter *filter = Filter())
        TOperationGeneric::RemoveFiles(*fSourceFolder, [this, filter](int i) {
            return !filter->Match(*fSourceFolder->GetFiles(i));
        });

    // 2. Decide once for every item.
    const TZelvoOperationResult checked = CheckAndQueryDestinations(true);
    if (checked == orAborted || checked == orFatal)
        return checked;
    ShowCheckingProgress();

    // 3. Each file by rename, or by copy and delete across volumes.
    const bool small = fSourceFolder->Count() < kReportEachFileBelow;
    // Refused items are no longer in the list, so they stay at the source, and the folders holding
    // them are not empty for deleteEmptiedFolders.
    const TZelvoOperationResult copied = copyPhase(small);
    if (copied == orFatal || copied == orAborted)
        return copied;

    // 4. The emptied folders; they do not change the result.
    deleteEmptiedFolders();
    // With copying and reading in order, the result of the check decides, so an item refused there
    // still turns the move into orError.
    return copied == orError || !UnreadFolders().isEmpty() ? orError : checked;
}
