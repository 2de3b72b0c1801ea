#pragma once

#include "operations/izelvooperationdialog.h"

class TZelvoOperationClass;

// The operation dialog's path without a window: what the dialog does when it is skipped. The
// handler uses it while no dialog is registered, so only direct starts run (the caller's extra
// options say ExecuteDirect, or the chosen class declares ooExecuteDirect); any other start is
// cancelled, since nobody could confirm it. The operation gets the class's default
// specification (for otNewFolder a free "New Folder" name) and options, adjusted by the extra
// options, ooAllowUndo following the handler's DefaultDeleteToRecycleBin, and the non-stop policies
// of the extra options when they force non-stop mode.
class TZelvoDirectOperationDialog : public IZelvoOperationDialog
{
public:
    TZelvoDirectOperationDialog();
    ~TZelvoDirectOperationDialog() override;

    bool IsActive() const override { return false; }
    void Initialize(TZelvoFolderPtr &sourceFolder, TZelvoFolderPtr &destinationFolder) override;
    void SetRequest(TZelvoOperationType operationType,
                    bool canLink,
                    const QString &destinationSpecification,
                    std::unique_ptr<TZelvoOperationExtraOptions> extraOptions,
                    bool pauseActive) override;
    bool Execute() override;
    TZelvoOperation *CreateOperation(TZelvoBaseProcess *process) override;
    // Not offered without the dialog: empty.
    QString CreateOperationXML() override;
    TZelvoOperationExOptions OperationExOptions() const override { return fOperationExOptions; }
    void Finalize() override;

    const TZelvoOperationClass *OperationClass() const { return fOperationClass; }
    TZelvoOperationOptions OperationOptions() const { return fOperationOptions; }

private:
    TZelvoFolderPtr fSource;
    TZelvoFolderPtr fDestination;
    TZelvoOperationType fOperationType = otCopy;
    QString fDestinationSpecification;
    std::unique_ptr<TZelvoOperationExtraOptions> fExtraOptions;
    const TZelvoOperationClass *fOperationClass = nullptr;
    TZelvoOperationExOptions fOperationExOptions;
    TZelvoOperationOptions fOperationOptions;
};
