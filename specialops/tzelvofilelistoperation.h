#pragma once

#include "operations/tzelvoitemoperation.h"

#include <QByteArray>

// Writes the paths of the selected items (with the contents of selected folders when subfolders
// are included), one a line, optionally with folders and with size and date, into a text file in
// the destination folder (UTF-8, LF; a disk path that is not UTF-8 keeps its own bytes) or onto
// the clipboard. An existing file is settled by the conflict rule; the change hub hears of the file
// only once it is saved.
class TZelvoFileListOperation : public TZelvoItemOperation
{
    ZELVO_OPERATION_CLASS(TZelvoFileListOperation)

public:
    explicit TZelvoFileListOperation(TZelvoBaseProcess *process);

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
    QString GetDefaultSpecification() const override;
    using TZelvoOperation::GetDefaultSpecification;
    QObject *GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                             TTreeFilerNode *configuration) const override;
    void ReadOptionsFrame(QObject *frame, TTreeFilerNode *configuration) override;

    TZelvoOperationResult Prepare() override;
    TZelvoOperationResult Execute() override;

    void SetChoices(bool fullPath, bool writeFolders, bool writeDetails, bool copyToClipboard);
    // The list of the (expanded) source as it is written.
    QByteArray ListText() const;

private:
    bool fFullPath = true;
    bool fWriteFolders = false;
    bool fWriteDetails = false;
    bool fCopyToClipboard = false;
};
