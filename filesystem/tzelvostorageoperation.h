#pragma once

#include "filesystem/tzelvoprogress.h"
#include "filesystem/zelvofiletypes.h"
#include "filesystem/zelvostoragetypes.h"
#include "foundation/tmsgdlgtype.h"

#include <QString>

#include <functional>
#include <memory>

class TZelvoArchiveOptions;
class TZelvoFile;
class TZelvoFolder;
class TZelvoStorage;

// The dialogs a storage operation shows itself: only on the main thread and only when it has no
// progress object. The user-interface modules fill them when the program registers its modules
// (the message dialogs, the input query, the open-file dialog and the operations engine's
// confirmation); tests fill them with scripted answerers. An empty member answers as a question
// that cannot be asked: nothing shown, mrCancel, crAbort, false.
struct TZelvoStorageDialogs
{
    std::function<void(const QString &msg, TMsgDlgType type)> ShowMessage;
    std::function<int(const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx)>
        MessageDlg;
    std::function<TConfirmationResult(TConfirmationType confirmationType,
                                      TZelvoFile *destinationFile,
                                      TZelvoFile *sourceFile,
                                      TZelvoOperationType operationType,
                                      TConfirmationResults confirmations)>
        GetConfirmation;
    std::function<bool(
        const QString &caption, const QString &prompt, QString &value, QChar passwordChar)>
        InputQuery;
    std::function<bool(const QString &caption, const QString &filter, QString &fileName)> QueryFile;
};

// Main thread: set at registration, read when a question is asked on the main thread.
void SetStorageDialogs(TZelvoStorageDialogs dialogs);
const TZelvoStorageDialogs &StorageDialogs();

// Carries out the item operations inside one storage: get, put, rename, delete, create folder,
// new file and attributes, each on the items of a source folder. A storage class supplies a
// subclass (made by its CreateStorageOperation); the base answers orError to all of them.
//
// Questions go through the Do... calls, whichever thread the operation runs on: with a progress
// object to its Safe... calls (which show dialogs on the main thread while the operation's thread
// waits); without one, on the main thread to the dialogs of TZelvoStorageDialogs; without one on
// any other thread nothing is asked and a fixed answer is given (2 = cancel, crAbort, false).
//
// Lifetime: one call or one operation; the storage stays locked meanwhile. Used by one thread.
class TZelvoStorageOperation
{
public:
    // Locks storage (not owned; must outlive the operation); progress may be null.
    TZelvoStorageOperation(TZelvoStorage *storage, TZelvoProgress *progress);
    // Ends the hold of the storage.
    virtual ~TZelvoStorageOperation();

    TZelvoStorageOperation(const TZelvoStorageOperation &) = delete;
    TZelvoStorageOperation &operator=(const TZelvoStorageOperation &) = delete;

    // Copies the items of sourceFolder out of the storage into the local folder destination,
    // named by the mask specification.
    virtual TZelvoOperationResult OperationGet(TZelvoFolder *sourceFolder,
                                               const QString &destination,
                                               const QString &specification);
    // Copies local items into the folder destination inside the storage.
    virtual TZelvoOperationResult OperationPut(TZelvoFolder *sourceFolder,
                                               const QString &destination,
                                               const QString &specification,
                                               bool silent);
    virtual TZelvoOperationResult OperationRename(TZelvoFolder *sourceFolder,
                                                  const QString &newName);
    virtual TZelvoOperationResult OperationDelete(TZelvoFolder *sourceFolder);
    // item: the new folder's item, owned by the caller (null when none was made).
    virtual TZelvoOperationResult OperationCreateFolder(TZelvoFolder *sourceFolder,
                                                        const QString &newFolderName,
                                                        TZelvoFile *&item);
    virtual TZelvoOperationResult OperationNewFile(TZelvoFolder *sourceFolder,
                                                   const QString &newName);
    virtual TZelvoOperationResult OperationSetAttr(TZelvoFolder *sourceFolder,
                                                   TZelvoFileAttributes attributes);
    virtual TZelvoOperationResult OperationSetSpecAttr(TZelvoFolder *sourceFolder,
                                                       const QString &attributes);
    // Whether the operation's source may be expanded into every item below it first, and in
    // doRemoveFileFolders whether the folder items then leave the source. True and false here.
    virtual bool DoExpandSourceFiles(TZelvoStorageOperationType operation,
                                     bool &doRemoveFileFolders);

    // Question routing (see the class comment).
    void DoProgress(const QString &progressFileName,
                    qint64 progressSize,
                    qint32 progressCount,
                    TZelvoProgressOptions options);
    void DoShowMessage(const QString &msg, TMsgDlgType type);
    int DoMessageDlg(const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx);
    TConfirmationResult DoGetConfirmation(TConfirmationType confirmationType,
                                          TZelvoFile *destinationFile,
                                          TZelvoFile *sourceFile,
                                          TZelvoOperationType operationType,
                                          TConfirmationResults confirmations);
    bool
    DoInputQuery(const QString &caption, const QString &prompt, QString &value, QChar passwordChar);
    bool DoQueryFile(const QString &caption, const QString &filter, QString &fileName);

    TZelvoStorage *Storage() const { return fStorage; }
    TZelvoProgress *Progress() const { return fProgress; }
    bool NewerOnly() const { return fNewerOnly; }
    void SetNewerOnly(bool value) { fNewerOnly = value; }
    TZelvoNonStopConflict NonStopConflict() const { return fNonStopConflict; }
    void SetNonStopConflict(TZelvoNonStopConflict value) { fNonStopConflict = value; }
    TZelvoNonStopError NonStopError() const { return fNonStopError; }
    void SetNonStopError(TZelvoNonStopError value) { fNonStopError = value; }
    bool NonStop() const { return fNonStop; }
    void SetNonStop(bool value) { fNonStop = value; }
    bool AllowUndo() const { return fAllowUndo; }
    void SetAllowUndo(bool value) { fAllowUndo = value; }
    TZelvoArchiveOptions &ArchiveOptions() const { return *fArchiveOptions; }
    // The progress's abort state; false without a progress.
    bool Aborted() const;

private:
    TZelvoStorage *fStorage;
    bool fNewerOnly = false;
    TZelvoProgress *fProgress;
    TZelvoNonStopConflict fNonStopConflict = nscSkip;
    TZelvoNonStopError fNonStopError = nseSkipOnError;
    bool fNonStop = false;
    bool fAllowUndo = false;
    std::unique_ptr<TZelvoArchiveOptions> fArchiveOptions;
};
