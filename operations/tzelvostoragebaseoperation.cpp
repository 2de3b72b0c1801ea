/*
 * Makes the storage's own operation object for one run, copies the operation's choices into it and
 * frees it again. The object is held in fStorageOperation between PrepareStorageOperation and
 * ReleaseStorageOperation.
 */
#include "operations/tzelvostoragebaseoperation.h"

#include "filesystem/tzelvoarchiveoptions.h"
#include "filesystem/tzelvostorage.h"
#include "filesystem/tzelvostorageoperation.h"
#include "operations/tzelvobaseprocess.h"

TZelvoStorageBaseOperation::TZelvoStorageBaseOperation(TZelvoBaseProcess *process)
    : TZelvoOperation(process)
{}

TZelvoStorageBaseOperation::~TZelvoStorageBaseOperation() = default;

TZelvoOperationResult TZelvoStorageBaseOperation::PrepareStorageOperation(TZelvoStorage *storage)
{
    if (!storage)
        throw EZelvoFileException(QStringLiteral("Storage is nil, error!"));
    fStorageOperation = storage->CreateStorageOperation(fProcess);
    if (!fStorageOperation)
        return orFatal;
    // An operation without archive options of its own leaves those of the new object as they are.
    if (fArchiveOptions)
        fStorageOperation->ArchiveOptions().Assign(fArchiveOptions.get());
    fStorageOperation->SetNewerOnly(fOperationOptions.contains(ooOnlyNewerFiles));
    fStorageOperation->SetNonStop(fOperationOptions.contains(ooNonStop));
    fStorageOperation->SetAllowUndo(fOperationOptions.contains(ooAllowUndo));
    fStorageOperation->SetNonStopError(fNonStopError);
    fStorageOperation->SetNonStopConflict(fNonStopConflict);
    return orSuccess;
}

TZelvoOperationResult TZelvoStorageBaseOperation::ReleaseStorageOperation()
{
    fStorageOperation.reset();
    return orSuccess;
}

// Takes ownership. The options are copied in PrepareStorageOperation, so options set after it do
// not reach the object already made.
void TZelvoStorageBaseOperation::SetArchiveOptions(std::unique_ptr<TZelvoArchiveOptions> options)
{
    fArchiveOptions = std::move(options);
}
