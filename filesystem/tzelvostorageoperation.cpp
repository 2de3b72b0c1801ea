/*
 * Supplies the shared base behaviour of a storage operation: the hold on its storage, default
 * answers for operations a subclass does not override, and the routing of questions to the user.
 * The hold spans the object's life, from constructor to destructor. A question goes first to the
 * progress object; without one it goes to the process-wide dialog set, provided the caller is on
 * the main thread and the matching member is filled. Otherwise a fixed answer that refuses or
 * cancels comes back, so an operation on a worker thread does not block on a dialog nobody can
 * show.
 */
#include "filesystem/tzelvostorageoperation.h"

#include "filesystem/tzelvoarchiveoptions.h"
#include "filesystem/tzelvostorage.h"
#include "foundation/tmainthreadcallqueue.h"

namespace zelvostorageoperation {

// One set serves the whole process. Being a function-local static, it is built on the first call,
// so code that registers dialogs does not depend on the initialisation order of other statics.
TZelvoStorageDialogs &storageDialogs()
{
    static TZelvoStorageDialogs dialogs;
    return dialogs;
}

// A question without a progress object is asked only on the main thread.
bool canAskDirectly()
{
    return TMainThreadCallQueue::IsMainThread();
}

} // namespace zelvostorageoperation

void SetStorageDialogs(TZelvoStorageDialogs dialogs)
{
    // Replaces the whole set rather than merging it: a member left empty in the new set loses its
    // earlier dialog, and its question gets the fixed answer from then on.
    zelvostorageoperation::storageDialogs() = std::move(dialogs);
}

const TZelvoStorageDialogs &StorageDialogs()
{
    return zelvostorageoperation::storageDialogs();
}

TZelvoStorageOperation::TZelvoStorageOperation(TZelvoStorage *storage, TZelvoProgress *progress)
    : fStorage(storage)
    , fProgress(progress)
    , fArchiveOptions(std::make_unique<TZelvoArchiveOptions>())
{
    // Taken here so that the storage is held before a subclass constructor body runs. The
    // destructor hands the same pointer to the unlocker, so fStorage must not change in between.
    if (fStorage)
        fStorage->BeginLock();
}

TZelvoStorageOperation::~TZelvoStorageOperation()
{
    // Runs after a subclass destructor has finished, so subclass clean-up can still rely on the
    // hold.
    TZelvoStorageUnlocker()(fStorage);
}

TZelvoOperationResult
TZelvoStorageOperation::OperationGet(TZelvoFolder *, const QString &, const QString &)
{
    return orError;
}

TZelvoOperationResult
TZelvoStorageOperation::OperationPut(TZelvoFolder *, const QString &, const QString &, bool)
{
    return orError;
}

TZelvoOperationResult TZelvoStorageOperation::OperationRename(TZelvoFolder *, const QString &)
{
    return orError;
}

TZelvoOperationResult TZelvoStorageOperation::OperationDelete(TZelvoFolder *)
{
    return orError;
}

TZelvoOperationResult
TZelvoStorageOperation::OperationCreateFolder(TZelvoFolder *, const QString &, TZelvoFile *&item)
{
    // Cleared even though the call fails, so that the caller does not read or free an
    // uninitialised pointer.
    item = nullptr;
    return orError;
}

TZelvoOperationResult TZelvoStorageOperation::OperationNewFile(TZelvoFolder *, const QString &)
{
    return orError;
}

TZelvoOperationResult TZelvoStorageOperation::OperationSetAttr(TZelvoFolder *, TZelvoFileAttributes)
{
    return orError;
}

TZelvoOperationResult TZelvoStorageOperation::OperationSetSpecAttr(TZelvoFolder *, const QString &)
{
    return orError;
}

bool TZelvoStorageOperation::DoExpandSourceFiles(TZelvoStorageOperationType,
                                                 bool &doRemoveFileFolders)
{
    doRemoveFileFolders = false;
    return true;
}

void TZelvoStorageOperation::DoProgress(const QString &progressFileName,
                                        qint64 progressSize,
                                        qint32 progressCount,
                                        TZelvoProgressOptions options)
{
    // Progress has no dialog to fall back on: without a progress object the report is dropped.
    if (fProgress)
        fProgress->SafeProgress(progressFileName, progressSize, progressCount, options);
}

void TZelvoStorageOperation::DoShowMessage(const QString &msg, TMsgDlgType type)
{
    if (fProgress) {
        fProgress->SafeShowMessage(msg, type);
        return;
    }
    const TZelvoStorageDialogs &dialogs = StorageDialogs();
    // The thread is checked before the member, so the function objects are only looked at on the
    // main thread, the one that also sets them. The same order is kept in the question methods
    // below.
    if (zelvostorageoperation::canAskDirectly() && dialogs.ShowMessage)
        dialogs.ShowMessage(msg, type);
}

int TZelvoStorageOperation::DoMessageDlg(const QString &msg,
                                         TMsgDlgType type,
                                         TMsgDlgButtons buttons,
                                         int helpCtx)
{
    if (fProgress)
        return fProgress->SafeMessageDlg(msg, type, buttons, helpCtx, false);
    const TZelvoStorageDialogs &dialogs = StorageDialogs();
    if (zelvostorageoperation::canAskDirectly() && dialogs.MessageDlg)
        return dialogs.MessageDlg(msg, type, buttons, helpCtx);
    // Cancel rather than a default button, so that a caller cannot take an unasked question for
    // consent.
    return mrCancel;
}

TConfirmationResult TZelvoStorageOperation::DoGetConfirmation(TConfirmationType confirmationType,
                                                              TZelvoFile *destinationFile,
                                                              TZelvoFile *sourceFile,
                                                              TZelvoOperationType operationType,
                                                              TConfirmationResults confirmations)
{
    // The progress route does not receive operationType; only the dialog set is given it.
    if (fProgress)
        return fProgress->SafeGetConfirmation(
            confirmationType, destinationFile, sourceFile, confirmations);
    const TZelvoStorageDialogs &dialogs = StorageDialogs();
    if (zelvostorageoperation::canAskDirectly() && dialogs.GetConfirmation)
        return dialogs.GetConfirmation(
            confirmationType, destinationFile, sourceFile, operationType, confirmations);
    return crAbort;
}

bool TZelvoStorageOperation::DoInputQuery(const QString &caption,
                                          const QString &prompt,
                                          QString &value,
                                          QChar passwordChar)
{
    if (fProgress)
        return fProgress->SafeInputQuery(caption, prompt, value, passwordChar);
    const TZelvoStorageDialogs &dialogs = StorageDialogs();
    if (zelvostorageoperation::canAskDirectly() && dialogs.InputQuery)
        return dialogs.InputQuery(caption, prompt, value, passwordChar);
    // value keeps what the caller put in, so the result has to be checked before value is used as
    // an answer.
    return false;
}

bool TZelvoStorageOperation::DoQueryFile(const QString &caption,
                                         const QString &filter,
                                         QString &fileName)
{
    if (fProgress)
        return fProgress->SafeQueryFile(caption, filter, fileName);
    const TZelvoStorageDialogs &dialogs = StorageDialogs();
    if (zelvostorageoperation::canAskDirectly() && dialogs.QueryFile)
        return dialogs.QueryFile(caption, filter, fileName);
    return false;
}

bool TZelvoStorageOperation::Aborted() const
{
    // Without a progress object there is nothing to cancel through, so a loop polling this runs to
    // its own end.
    return fProgress && fProgress->GetAborted();
}
