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
#include "platform/rawfiles.h"

#include <QScopeGuard>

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

TZelvoOperationResult TZelvoFileMoveOperation::Prepare()
{
    return orSuccess;
}

TZelvoOperationResult TZelvoFileMoveOperation::Execute()
{
    const TZelvoOperationResult result
        = fOperationOptions.contains(ooUseFilters) ? MoveFiltered() : MoveUnfiltered();
    if (fSourceFolder->Folder())
        GlobalContainers()->UpdateEx(fSourceFolder->Folder()->Clone().release(), utRefresh, true);
    if (fDestinationFolder && fDestinationFolder->Folder())
        GlobalContainers()->UpdateEx(
            fDestinationFolder->Folder()->Clone().release(), utRefresh, true);
    return result;
}

TZelvoOperationResult
TZelvoFileMoveOperation::copyPhase(bool small, TZelvoOperationResult &lastResult, bool tryRename)
{
    // The folders made get their sources' attributes once their contents are in, however it ends.
    const auto finishFolders = qScopeGuard([this] { FinishFolders(); });
    bool anyError = false;
    int i = 0;
    while (i < fSourceFolder->Count()) {
        if (fProcess && fProcess->GetAborted())
            return orAborted;
        TZelvoFile *item = fSourceFolder->GetFiles(i);
        const QByteArray destPath = DestinationPathOf(*fSourceFolder, i);
        UpdateProgressItem(item->GetName(),
                           item->ZelvoFolder(),
                           TZelvoFile::FolderPartOf(Platform::PathText(destPath)));
        TZelvoOperationResult itemResult = orError;
        if (IsLinkItem(item) || item->GetFileType() == ftFile) {
            bool needCopy = true;
            if (tryRename)
                itemResult = MoveFileItem(fSourceFolder, item, destPath, false, needCopy);
            if (needCopy)
                itemResult
                    = MoveOrCopyItem(fSourceFolder, item, destPath, fOperationOptions, small);
            if (itemResult == orSuccess) {
                fSourceFolder->DeleteFile(i, true);
                lastResult = itemResult;
                continue;
            }
        } else if (item->GetFileType() == ftFolder) {
            const int error = CopyFolderItem(item, destPath, true);
            if (error) {
                if (fProcess)
                    fProcess->SafeLog(Platform::PathText(destPath) + QStringLiteral(": ")
                                      + Platform::ErrorText(error));
                fSourceFolder->DeleteFile(i, true);
                lastResult = orError;
                anyError = true;
                continue;
            }
            itemResult = orSuccess;
        }
        lastResult = itemResult;
        if (itemResult == orFatal || itemResult == orAborted)
            return itemResult;
        if (itemResult == orError)
            anyError = true;
        ++i;
    }
    return anyError ? orError : orSuccess;
}

TZelvoOperationResult TZelvoFileMoveOperation::deleteEmptiedFolders()
{
    TZelvoOperationResult result = orSuccess;
    for (int i = fSourceFolder->Count() - 1; i >= 0; --i) {
        TZelvoFile *item = fSourceFolder->GetFiles(i);
        if (item->GetFileType() != ftFolder || IsLinkItem(item) || item->GetFilesContent() != wfcEmpty)
            continue;
        const TZelvoOperationResult deleted
            = DeleteFile(fSourceFolder, item, true, fOperationOptions.contains(ooAllowUndo), false);
        if (deleted != orSuccess)
            result = deleted;
    }
    return result;
}

TZelvoOperationResult TZelvoFileMoveOperation::MoveUnfiltered()
{
    TZelvoOperationResult result = orSuccess;
    bool moved = false;
    // 1. Whole items, each with one rename.
    int i = 0;
    while (i < fSourceFolder->Count()) {
        if (fProcess && fProcess->GetAborted())
            return orAborted;
        TZelvoFile *item = fSourceFolder->GetFiles(i);
        if (item->GetFileType() == ftFolder && !IsLinkItem(item)) {
            const TZelvoOperationResult check = TOperationGeneric::CheckMoveDestination(
                fProcess, fSourceFolder, fDestinationFolder, item);
            if (check == orFatal) {
                fSourceFolder->DeleteFile(i, true);
                continue;
            }
            if (check == orAborted)
                return orAborted;
        }
        const QByteArray destPath = DestinationPathOf(*fSourceFolder, i);
        UpdateProgressItem(item->GetName(),
                           item->ZelvoFolder(),
                           TZelvoFile::FolderPartOf(Platform::PathText(destPath)));
        bool needCopy = false;
        result = MoveFileItem(fSourceFolder, item, destPath, false, needCopy);
        if (result == orSuccess) {
            fSourceFolder->DeleteFile(i, true);
            moved = true;
        } else if (result == orError && needCopy) {
            ++i;
        } else if (result == orError) {
            fSourceFolder->DeleteFile(i, true);
        } else {
            return result;
        }
    }
    // 2. Everything moved (or was dropped).
    if (fSourceFolder->Count() == 0)
        return result;

    // 3. The rest crosses volumes (or merges): expand, decide, copy and delete.
    if (moved) {
        GlobalContainers()->UpdateEx(fSourceFolder->Folder()->Clone().release(), utRefresh, true);
        GlobalContainers()->UpdateEx(
            fDestinationFolder->Folder()->Clone().release(), utRefresh, true);
    }
    if (DoExpandFiles())
        ExpandFiles(nullptr, true);
    else
        UpdateFileTotals(nullptr);
    if (fProcess && fProcess->GetAborted())
        return orAborted;
    const TZelvoOperationResult checked = CheckAndQueryDestinations(true);
    if (checked == orAborted)
        return checked;
    ShowCheckingProgress();

    // 4. Item by item.
    const bool small = fSourceFolder->Count() < kReportEachFileBelow;
    TZelvoOperationResult last = checked;
    const TZelvoOperationResult copied = copyPhase(small, last, true);
    if (copied == orFatal || copied == orAborted)
        return copied;

    // 5. The emptied folders, the deepest first.
    if (fSourceFolder->Count() == 0)
        return last;
    const TZelvoOperationResult deleted = deleteEmptiedFolders();
    if (deleted != orSuccess)
        return deleted;
    // A file that could not move is a failure of the move, whatever the check answered.
    return copied == orError ? orError : checked;
}

TZelvoOperationResult TZelvoFileMoveOperation::MoveFiltered()
{
    // 1. The whole tree, without what the filter refuses.
    if (DoExpandFiles())
        ExpandFiles(nullptr, true);
    else
        UpdateFileTotals(nullptr);
    if (fProcess && fProcess->GetAborted())
        return orAborted;
    if (Filter())
        for (int i = fSourceFolder->Count() - 1; i >= 0; --i)
            if (!Filter()->Match(*fSourceFolder->GetFiles(i)))
                fSourceFolder->DeleteFile(i, true);

    // 2. Decide once for every item.
    const TZelvoOperationResult checked = CheckAndQueryDestinations(true);
    if (checked == orAborted)
        return checked;
    ShowCheckingProgress();

    // 3. Each file by rename, or by copy and delete across volumes.
    const bool small = fSourceFolder->Count() < kReportEachFileBelow;
    TZelvoOperationResult last = checked;
    const TZelvoOperationResult copied = copyPhase(small, last, true);
    if (copied == orFatal || copied == orAborted)
        return copied;

    // 4. The emptied folders; they do not change the result.
    deleteEmptiedFolders();
    return copied == orError ? orError : last;
}
