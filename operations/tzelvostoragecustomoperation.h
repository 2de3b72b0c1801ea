#pragma once

#include "filesystem/zelvostoragetypes.h"
#include "operations/tzelvostoragebaseoperation.h"

// A storage operation that holds its storage locked from Prepare to Finalize. A subclass names
// what it does (GetStorageOperationType) and finds its storage (LockStorage); Prepare then makes
// the storage's operation object and expands the source as that object asks.
class TZelvoStorageCustomOperation : public TZelvoStorageBaseOperation
{
public:
    explicit TZelvoStorageCustomOperation(TZelvoBaseProcess *process);

    virtual TZelvoStorageOperationType GetStorageOperationType() const = 0;
    // The storage of the run, found and locked; the base raises EZelvoFileException
    // "error must have a storage!!!".
    virtual TZelvoStorage *LockStorage();

    // orFatal without a storage. The storage's lock ends here too when the run cannot go on to
    // Finalize (a failure while making the storage's operation object).
    TZelvoOperationResult Prepare() override;
    // Frees the storage's operation object and ends the lock, whatever happens; orFatal without a
    // locked storage.
    TZelvoOperationResult Finalize() override;

    // The locked storage; raises EZelvoFileException "Operation must be prepared" while none is.
    TZelvoStorage *Storage() const;

protected:
    TZelvoStorage *fLockedStorage = nullptr;
};
