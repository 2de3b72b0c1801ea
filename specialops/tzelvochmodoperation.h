#pragma once

#include "operations/tzelvoitemoperation.h"

#include <QString>

// The permission change of items on an FTP site (it takes over otAttributes there): every selected
// item whose permissions differ from the code gets "SITE CHMOD" through the site; folders only with
// IncludeFolders. An item the server refuses keeps its permissions, is logged, and makes the result
// an error; the next item follows.
class TZelvoCHMODOperation : public TZelvoItemOperation
{
    ZELVO_OPERATION_CLASS(TZelvoCHMODOperation)

public:
    explicit TZelvoCHMODOperation(TZelvoBaseProcess *process);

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
    QObject *GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                             TTreeFilerNode *configuration) const override;
    void ReadOptionsFrame(QObject *frame, TTreeFilerNode *configuration) override;

    TZelvoOperationResult Prepare() override;
    TZelvoOperationResult Execute() override;

    QString Attributes() const { return fAttributes; }
    void SetAttributes(const QString &value) { fAttributes = value; }
    bool IncludeFolders() const { return fIncludeFolders; }
    void SetIncludeFolders(bool value) { fIncludeFolders = value; }

    // The code (four octal digits written as a decimal number, 4755) of a listing's mode text
    // ("-rwsr-xr-x", its type character first); -1 for a text that is no such mode (too short, or
    // other letters).
    static int ModeTextToCode(const QString &modeText);

private:
    QString fAttributes;
    bool fIncludeFolders = false;
};

// Registers the permission change and the file list with the operation handler.
void RegisterCHModAndFileListOperations();
