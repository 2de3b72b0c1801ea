#pragma once

#include "operations/tzelvofileoperation.h"

#include <QByteArray>

// Joins the parts of each selected first part ("x.000", "x.001", ... while they follow one
// another) into "x". The file is written under a hidden name and takes its name only when whole;
// a part that changed while it was read, or a run of parts that lacks one before a higher part
// that exists, is an error that leaves nothing. Other selected items are passed over.
class TZelvoMergeOperation : public TZelvoFileOperation
{
    ZELVO_OPERATION_CLASS(TZelvoMergeOperation)

public:
    explicit TZelvoMergeOperation(TZelvoBaseProcess *process);

    TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType operation,
                                             bool quick,
                                             TZelvoFolder *sourceFolder,
                                             TZelvoFolder *destinationFolder,
                                             const QString &destinationText) const override;
    TZelvoOperationOptions GetAvailableOperationOptions() const override;
    using TZelvoOperation::GetAvailableOperationOptions;
    TZelvoOperationExOptions GetOperationExOptions() const override;
    using TZelvoOperation::GetOperationExOptions;
    TZelvoOperationOptions GetDefaultOperationOptions() const override;
    using TZelvoOperation::GetDefaultOperationOptions;

    TZelvoOperationResult Prepare() override;
    TZelvoOperationResult Execute() override;

    // The parts of the first part's path that follow one another from ".000".
    static QList<QByteArray> PartsOf(const QByteArray &firstPart);

private:
    TZelvoOperationResult mergeFile(TZelvoFile *firstPart, const QByteArray &destination);

    QByteArray fBuffer;
};
