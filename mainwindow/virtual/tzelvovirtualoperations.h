#pragma once

#include "operations/tzelvooperation.h"

// Adds the items copied from a disk folder into the library shown in the destination: the
// library's list changes, nothing is copied on the disk. Runs at once, without dialog or
// progress. orSuccess when an entry was added; orError when every item was there already, or
// when the library could not be written (the system's reason goes to the log).
class TZelvoVirtualCopyOperation : public TZelvoOperation
{
    ZELVO_OPERATION_CLASS(TZelvoVirtualCopyOperation)

public:
    explicit TZelvoVirtualCopyOperation(TZelvoBaseProcess *process);

    TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType operation,
                                             bool quick,
                                             TZelvoFolder *sourceFolder,
                                             TZelvoFolder *destinationFolder,
                                             const QString &destinationText) const override;
    using TZelvoOperation::GetAvailableOperationOptions;
    using TZelvoOperation::GetDefaultOperationOptions;
    using TZelvoOperation::GetOperationExOptions;
    TZelvoOperationOptions GetAvailableOperationOptions() const override;
    TZelvoOperationExOptions GetOperationExOptions() const override;
    TZelvoOperationOptions GetDefaultOperationOptions() const override { return {}; }
    TZelvoOperationResult Prepare() override { return orSuccess; }
    TZelvoOperationResult Execute() override;
};

// Takes the selected items out of the library shown in the source (shown as a library: the
// entries of the folders that hold them); the items on the disk stay.
class TZelvoVirtualDeleteOperation : public TZelvoOperation
{
    ZELVO_OPERATION_CLASS(TZelvoVirtualDeleteOperation)

public:
    explicit TZelvoVirtualDeleteOperation(TZelvoBaseProcess *process);

    TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType operation,
                                             bool quick,
                                             TZelvoFolder *sourceFolder,
                                             TZelvoFolder *destinationFolder,
                                             const QString &destinationText) const override;
    using TZelvoOperation::GetAvailableOperationOptions;
    using TZelvoOperation::GetDefaultOperationOptions;
    using TZelvoOperation::GetOperationExOptions;
    TZelvoOperationOptions GetAvailableOperationOptions() const override { return {}; }
    TZelvoOperationExOptions GetOperationExOptions() const override;
    TZelvoOperationOptions GetDefaultOperationOptions() const override { return {}; }
    TZelvoOperationResult Execute() override;
};

// Copy, then delete, with the operation registry.
void RegisterVirtualOperations();
