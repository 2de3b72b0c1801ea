/*
 * Carries the storage lock of a run. Prepare gets a locked storage from LockStorage, makes the
 * operation object and expands or counts the source; Finalize frees the object and then unlocks.
 * Both share fLockedStorage, which is null while no lock is held and which Storage() checks before
 * handing it out.
 */
#include "operations/tzelvostoragecustomoperation.h"

#include "filesystem/tzelvostorage.h"
#include "filesystem/tzelvostorageoperation.h"
#include "foundation/languages.h"
#include "operations/tzelvobaseprocess.h"

TZelvoStorageCustomOperation::TZelvoStorageCustomOperation(TZelvoBaseProcess *process)
    : TZelvoStorageBaseOperation(process)
{}

TZelvoStorage *TZelvoStorageCustomOperation::LockStorage()
{
    throw EZelvoFileException(QStringLiteral("error must have a storage!!!"));
}

TZelvoStorage *TZelvoStorageCustomOperation::Storage() const
{
    if (!fLockedStorage)
        throw EZelvoFileException(QStringLiteral("Operation must be prepared"));
    return fLockedStorage;
}

TZelvoOperationResult TZelvoStorageCustomOperation::Prepare()
{
    fLockedStorage = LockStorage();
    if (!fLockedStorage)
        return orFatal;
    TZelvoOperationResult result;
    try {
        result = PrepareStorageOperation(fLockedStorage);
    } catch (...) {
        // The run ends without Finalize: the lock must not outlive it.
        fLockedStorage->EndLock();
        fLockedStorage = nullptr;
        throw;
    }
    // The object goes first, then the lock it worked under. With fLockedStorage null, a later
    // Finalize returns orFatal and does not call EndLock a second time.
    if (result == orFatal || result == orAborted) {
        ReleaseStorageOperation();
        fLockedStorage->EndLock();
        fLockedStorage = nullptr;
        return result;
    }
    if (result != orSuccess)
        return result;

    bool removeFolders = false;
    const bool expand
        = fStorageOperation->DoExpandSourceFiles(GetStorageOperationType(), removeFolders);
    if (fProcess) {
        const QString verb = GetLangText(40258);
        fProcess->SafeUpdateProgressItem(
            verb + QStringLiteral("..."), verb, QString(), QString(), QString());
    }
    if (fDoExpandFiles && expand) {
        ExpandFiles(nullptr, true);
        if (removeFolders)
            RemoveFileFolders(nullptr, true);
    } else {
        // Without expansion the totals are updated here, after the folders are removed, so that
        // they describe the list as it then stands.
        if (removeFolders)
            RemoveFileFolders(nullptr, true);
        UpdateFileTotals(nullptr);
    }
    return result;
}

TZelvoOperationResult TZelvoStorageCustomOperation::Finalize()
{
    if (!fLockedStorage)
        return orFatal;
    // Cleared before the release, so that a second Finalize cannot end the lock twice.
    TZelvoStorage *storage = fLockedStorage;
    fLockedStorage = nullptr;
    TZelvoOperationResult result = orSuccess;
    try {
        result = ReleaseStorageOperation();
    } catch (...) {
        storage->EndLock();
        throw;
    }
    storage->EndLock();
    return result;
}
