/*
 * Settles the class, options and destination of an operation without asking anybody, then builds
 * the operation from them. Initialize takes over the folders, SetRequest stores the wishes,
 * Execute decides whether the start may go ahead, CreateOperation makes the operation and Finalize
 * drops what is left. The folders are owned here until CreateOperation hands them on, so it yields
 * an operation at most once per Initialize.
 */
#include "operations/tzelvodirectoperationdialog.h"

#include "filesystem/tzelvooperationextraoptions.h"
#include "foundation/pathhelpers.h"
#include "operations/tzelvobaseprocess.h"
#include "operations/tzelvooperation.h"
#include "operations/tzelvooperationconfig.h"
#include "operations/tzelvooperationhandler.h"

namespace {
// A guard against a folder that claims every name exists.
constexpr int kMaxNewFolderNames = 10000;
} // namespace

TZelvoDirectOperationDialog::TZelvoDirectOperationDialog() = default;

TZelvoDirectOperationDialog::~TZelvoDirectOperationDialog() = default;

void TZelvoDirectOperationDialog::Initialize(TZelvoFolderPtr &sourceFolder,
                                             TZelvoFolderPtr &destinationFolder)
{
    // Clears the choices of an earlier run so that the object can be used again. fOperationType
    // alone keeps its old value until SetRequest sets it.
    fExtraOptions.reset();
    fSource = std::move(sourceFolder);
    fDestination = std::move(destinationFolder);
    fOperationClass = nullptr;
    fOperationExOptions = {};
    fOperationOptions = {};
    fDestinationSpecification.clear();
}

void TZelvoDirectOperationDialog::SetRequest(
    TZelvoOperationType operationType,
    bool,
    const QString &destinationSpecification,
    std::unique_ptr<TZelvoOperationExtraOptions> extraOptions,
    bool)
{
    fOperationType = operationType;
    fDestinationSpecification = destinationSpecification;
    fExtraOptions = std::move(extraOptions);
}

bool TZelvoDirectOperationDialog::Execute()
{
    if (!fSource)
        return false;
    TZelvoOperationHandler *handler = GlobalOperationHandler();
    // A class named by the extra options goes before the handler's choice; the handler is then not
    // asked at all.
    fOperationClass
        = fExtraOptions && fExtraOptions->TargetOperation()
              ? fExtraOptions->TargetOperation()
              : handler->GetOperation(
                  fOperationType, fSource.get(), fDestination.get(), fDestinationSpecification);
    if (!fOperationClass)
        return false;

    TZelvoOperationConfig config;
    // The config only borrows the folders and the extra options; they stay owned here and must
    // outlive the calls that read it.
    config.Operation = fOperationType;
    config.SourceFolder = fSource.get();
    config.DestinationFolder = fDestination.get();
    config.DestinationText = fDestinationSpecification;
    config.ExtraOptions = fExtraOptions.get();
    const TZelvoOperationOptions available = fOperationClass->GetAvailableOperationOptions(config);
    fOperationExOptions = fOperationClass->GetOperationExOptions(config);
    // The requested text went into the config above, so the class can take it into account before
    // its answer replaces it here.
    fDestinationSpecification = fOperationClass->GetDefaultSpecification(config);
    TZelvoOperationOptions options = fOperationClass->GetDefaultOperationOptions(config);
    // Set before the extra options are combined, so that they work on this default and not the
    // other way round.
    if (available.contains(ooAllowUndo))
        options.set(ooAllowUndo, handler->DefaultDeleteToRecycleBin());
    options = TZelvoOperationExtraOptions::CombineOperationOptions(fExtraOptions.get(), options);
    // Only what the dialog would have offered as a box can be chosen.
    fOperationOptions = options * available;

    const bool direct = fOperationClass->GetOperationExOptions().contains(ooExecuteDirect)
                        || (fExtraOptions && fExtraOptions->ExecuteDirect());
    if (!direct)
        return false; // nobody could confirm it

    if (fOperationType == otNewFolder) {
        fDestinationSpecification = QStringLiteral("New Folder");
        bool exists = false;
        // Ends at the first name that is not there, when the folder cannot answer, or after 10000
        // tries. In the last two cases the name reached so far is used without being known to be
        // free.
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
    // Null unless Execute found a class and the source is still owned here.
    if (!fOperationClass || !fSource)
        return nullptr;
    TZelvoOperation *operation = fOperationClass->Create(process);
    operation->SetOperationType(fOperationType);
    operation->SetDestinationFolder(fDestination.release());
    operation->SetDestinationSpecification(fDestinationSpecification);
    TZelvoOperationOptions options = fOperationOptions;
    // Skipping is the starting policy for errors and conflicts; the extra options' own policies
    // replace it only when they ask for non-stop mode.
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
    // Folders already handed to an operation are null by now, so this frees only those that were
    // never used.
    fExtraOptions.reset();
    fSource.reset();
    fDestination.reset();
    fOperationClass = nullptr;
}
