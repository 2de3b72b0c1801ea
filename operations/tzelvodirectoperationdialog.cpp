#include "operations/tzelvodirectoperationdialog.h"

#include "foundation/pathhelpers.h"
#include "operations/tzelvobaseprocess.h"
#include "operations/tzelvooperation.h"
#include "operations/tzelvooperationconfig.h"
#include "operations/tzelvooperationextraoptions.h"
#include "operations/tzelvooperationhandler.h"

namespace {
// A guard against a folder that claims every name exists.
constexpr int kMaxNewFolderNames = 10000;
} // namespace

TZelvoDirectOperationDialog::TZelvoDirectOperationDialog() = default;

TZelvoDirectOperationDialog::~TZelvoDirectOperationDialog()
{
    ReleaseExtraOptions();
}

void TZelvoDirectOperationDialog::ReleaseExtraOptions()
{
    if (fOwnsExtraOptions)
        delete fExtraOptions;
    fExtraOptions = nullptr;
    fOwnsExtraOptions = false;
}

void TZelvoDirectOperationDialog::Initialize(TZelvoFolderPtr &sourceFolder,
                                             TZelvoFolderPtr &destinationFolder)
{
    ReleaseExtraOptions();
    fSource = std::move(sourceFolder);
    fDestination = std::move(destinationFolder);
    fOperationClass = nullptr;
    fOperationExOptions = {};
    fOperationOptions = {};
    fDestinationSpecification.clear();
}

void TZelvoDirectOperationDialog::SetRequest(TZelvoOperationType operationType,
                                             bool,
                                             const QString &destinationSpecification,
                                             TZelvoOperationExtraOptions *extraOptions,
                                             bool)
{
    fOperationType = operationType;
    fDestinationSpecification = destinationSpecification;
    fExtraOptions = extraOptions;
    if (extraOptions && extraOptions->TransferOwner()) {
        fOwnsExtraOptions = true;
        extraOptions->SetTransferOwner(false);
    }
}

bool TZelvoDirectOperationDialog::Execute()
{
    if (!fSource)
        return false;
    TZelvoOperationHandler *handler = GlobalOperationHandler();
    fOperationClass
        = fExtraOptions && fExtraOptions->TargetOperation()
              ? fExtraOptions->TargetOperation()
              : handler->GetOperation(
                  fOperationType, fSource.get(), fDestination.get(), fDestinationSpecification);
    if (!fOperationClass)
        return false;

    TZelvoOperationConfig config;
    config.Operation = fOperationType;
    config.SourceFolder = fSource.get();
    config.DestinationFolder = fDestination.get();
    config.DestinationText = fDestinationSpecification;
    config.ExtraOptions = fExtraOptions;
    const TZelvoOperationOptions available = fOperationClass->GetAvailableOperationOptions(config);
    fOperationExOptions = fOperationClass->GetOperationExOptions(config);
    fDestinationSpecification = fOperationClass->GetDefaultSpecification(config);
    TZelvoOperationOptions options = fOperationClass->GetDefaultOperationOptions(config);
    if (available.contains(ooAllowUndo))
        options.set(ooAllowUndo, handler->DefaultDeleteToRecycleBin());
    options = TZelvoOperationExtraOptions::CombineOperationOptions(fExtraOptions, options);
    // Only what the dialog would have offered as a box can be chosen.
    fOperationOptions = options * available;

    const bool direct = fOperationClass->GetOperationExOptions().contains(ooExecuteDirect)
                        || (fExtraOptions && fExtraOptions->ExecuteDirect());
    if (!direct)
        return false; // nobody could confirm it

    if (fOperationType == otNewFolder) {
        fDestinationSpecification = QStringLiteral("New Folder");
        bool exists = false;
        for (int tries = 0;
             tries < kMaxNewFolderNames
             && fSource->OperationItemExists(fDestinationSpecification, exists) && exists;
             ++tries) {
            fDestinationSpecification = NextNumberedName(fDestinationSpecification);
        }
    }
    return true;
}

TZelvoOperation *TZelvoDirectOperationDialog::CreateOperation(TZelvoBaseProcess *process)
{
    if (!fOperationClass || !fSource)
        return nullptr;
    TZelvoOperation *operation = fOperationClass->Create(process);
    operation->SetOperationType(fOperationType);
    operation->SetDestinationFolder(fDestination.release());
    operation->SetDestinationSpecification(fDestinationSpecification);
    TZelvoOperationOptions options = fOperationOptions;
    operation->SetNonStopError(nseSkipOnError);
    operation->SetNonStopConflict(nscSkip);
    if (fExtraOptions) {
        if (fExtraOptions->NonStop()) {
            options.include(ooNonStop);
            operation->SetNonStopError(fExtraOptions->NonStopError());
            operation->SetNonStopConflict(fExtraOptions->NonStopConflict());
        }
        operation->SetSpecialOptions(fExtraOptions->SpecialOptions());
    }
    operation->SetOperationOptions(options);
    operation->SetFilter(nullptr);
    if (process)
        process->SetShowLogAfterCompletion(false);
    operation->SetSourceFolder(fSource.release());
    return operation;
}

QString TZelvoDirectOperationDialog::CreateOperationXML()
{
    return QString();
}

void TZelvoDirectOperationDialog::Finalize()
{
    ReleaseExtraOptions();
    fSource.reset();
    fDestination.reset();
    fOperationClass = nullptr;
}
