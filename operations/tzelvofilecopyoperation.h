#pragma once

#include "operations/tzelvofileoperation.h"

// The plain copy between file-system folders (otCopy): Prepare expands the selection and decides
// once for every item whose destination exists; Execute creates the folders and copies the files
// one by one. Below 100 items every new file is reported to the change hub; from 100 on one
// refresh of the source folder goes out at the end instead.
class TZelvoFileCopyOperation : public TZelvoFileOperation
{
    ZELVO_OPERATION_CLASS(TZelvoFileCopyOperation)

public:
    explicit TZelvoFileCopyOperation(TZelvoBaseProcess *process);

    // chrFast for a copy into a file-system folder from a file-system folder, or of file-system
    // items only; chrNo otherwise.
    TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType operation,
                                             bool quick,
                                             TZelvoFolder *sourceFolder,
                                             TZelvoFolder *destinationFolder,
                                             const QString &destinationText) const override;
    TZelvoOperationOptions GetAvailableOperationOptions() const override;
    using TZelvoOperation::GetAvailableOperationOptions;
    TZelvoOperationExOptions GetOperationExOptions() const override;
    using TZelvoOperation::GetOperationExOptions;

    TZelvoOperationResult Prepare() override;
    TZelvoOperationResult Execute() override;

    // The answer of CanHandle for copy and move alike.
    static TZelvoOperationCanHandleResult CanHandleFileSystem(TZelvoFolder *sourceFolder,
                                                              TZelvoFolder *destinationFolder);
    // The offered options of copy and move.
    static TZelvoOperationOptions FileOperationOptions();
};
