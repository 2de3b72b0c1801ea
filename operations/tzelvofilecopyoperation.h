#pragma once

#include "operations/tzelvofileoperation.h"

#include <QByteArray>
#include <QList>
#include <QPair>

// The plain copy between file-system folders (otCopy): Prepare refuses folders that would land in
// themselves, expands the selection and decides once for every item whose destination exists;
// Execute creates the folders and copies the files one by one. Below 100 items every new file is
// reported to the change hub; from 100 on one refresh of the source folder goes out at the end
// instead. Any item that failed, also in the check, makes the result orError.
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

    // Destination folders that took a new name during a run (the folder item was marked caRename):
    // the destinations of the items below them follow. Folders come before their items.
    class TRenamedFolders
    {
    public:
        void Add(const QByteArray &from, const QByteArray &to) { fRenamed.append({from, to}); }
        QByteArray Apply(QByteArray path) const;

    private:
        QList<QPair<QByteArray, QByteArray>> fRenamed;
    };

protected:
    // A failure found by the check in Prepare; the run goes on with the other items.
    TZelvoOperationResult fCheckFailure = orSuccess;
};
