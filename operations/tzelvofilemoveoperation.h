#pragma once

#include "operations/tzelvofileoperation.h"

// The plain move between file-system folders (otMove). Folders that would land in themselves are
// refused first. Whole items move first with the system's rename; what must cross volumes (or
// merge into an existing folder) is then expanded, checked, copied file by file and each source
// deleted after its copy was checked; emptied source folders go last, the deepest first. An aborted
// or failed move leaves every source that was not copied whole where it was. With the filter option
// only matching files move, each by rename or by copy and delete. Any item that failed, in any
// step, makes the result orError.
class TZelvoFileMoveOperation : public TZelvoFileOperation
{
    ZELVO_OPERATION_CLASS(TZelvoFileMoveOperation)

public:
    explicit TZelvoFileMoveOperation(TZelvoBaseProcess *process);

    TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType operation,
                                             bool quick,
                                             TZelvoFolder *sourceFolder,
                                             TZelvoFolder *destinationFolder,
                                             const QString &destinationText) const override;
    TZelvoOperationOptions GetAvailableOperationOptions() const override;
    using TZelvoOperation::GetAvailableOperationOptions;
    TZelvoOperationExOptions GetOperationExOptions() const override;
    using TZelvoOperation::GetOperationExOptions;

    // The checks run in Execute.
    TZelvoOperationResult Prepare() override;
    TZelvoOperationResult Execute() override;

protected:
    TZelvoOperationResult MoveUnfiltered();
    TZelvoOperationResult MoveFiltered();

private:
    // Copies and deletes the items of the source list one by one (folders are made and stay in the
    // list; the files that moved leave it at the end); small: fewer than 100 items, so each change
    // is reported. orError when any item failed; orFatal and orAborted stop it.
    TZelvoOperationResult copyPhase(bool small);
    // Deletes, from the last item to the first, every folder item that is empty now.
    TZelvoOperationResult deleteEmptiedFolders();
};
