#pragma once

#include "operations/tzelvooperation.h"

#include <memory>

class TZelvoArchiveOptions;
class TZelvoStorage;
class TZelvoStorageOperation;

// The base of operations that work inside a storage (an archive, a remote site): it makes the
// storage's own operation object for the run and hands it the operation's choices.
class TZelvoStorageBaseOperation : public TZelvoOperation
{
public:
    explicit TZelvoStorageBaseOperation(TZelvoBaseProcess *process);
    ~TZelvoStorageBaseOperation() override;

    // The storage's operation object for this process, with the archive options (when the
    // operation has any), newer-only, non-stop, allow-undo and the two policies. Raises
    // EZelvoFileException "Storage is nil, error!" without storage.
    virtual TZelvoOperationResult PrepareStorageOperation(TZelvoStorage *storage);
    // Frees that object.
    virtual TZelvoOperationResult ReleaseStorageOperation();

    TZelvoStorageOperation *StorageOperation() const { return fStorageOperation.get(); }
    TZelvoArchiveOptions *ArchiveOptions() const { return fArchiveOptions.get(); }
    void SetArchiveOptions(std::unique_ptr<TZelvoArchiveOptions> options);

protected:
    std::unique_ptr<TZelvoStorageOperation> fStorageOperation;
    std::unique_ptr<TZelvoArchiveOptions> fArchiveOptions;
};
