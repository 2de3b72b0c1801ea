/*
 * Holds what an operation and its process share while the work runs: the state, the sticky abort
 * flag, the undo steps and the operation itself. The text forms of the undo calls turn paths into
 * bytes and pass them to the byte forms, which record into the current undo group under one lock.
 * State and abort flag are atomics, so a worker can poll them without that lock. An operation
 * attaches and detaches itself through AdoptOperation and ForgetOperation.
 */
#include "operations/tzelvobaseprocess.h"

#include "filesystem/tzelvofilecollection.h"
#include "operations/izelvoundohistory.h"
#include "operations/tzelvooperation.h"
#include "platform/rawfiles.h"

TZelvoBaseProcess::TZelvoBaseProcess() = default;

TZelvoBaseProcess::~TZelvoBaseProcess()
{
    fMailItems.reset();
    // reset() clears the pointer before the operation's destructor asks for it.
    fOperation.reset();
}

bool TZelvoBaseProcess::GetAborted()
{
    return fAborted.load();
}

void TZelvoBaseProcess::AddUndoCopy(const QString &newPath)
{
    AddUndoCopyBytes(Platform::PathBytes(newPath));
}

void TZelvoBaseProcess::AddUndoCreate(const QString &newPath, bool createFolder)
{
    AddUndoCreateBytes(Platform::PathBytes(newPath), createFolder);
}

void TZelvoBaseProcess::AddUndoDelete(const QString &path, const QString &tempPath)
{
    AddUndoDeleteBytes(Platform::PathBytes(path), Platform::PathBytes(tempPath));
}

void TZelvoBaseProcess::AddUndoMove(const QString &newPath, const QString &restorePath)
{
    AddUndoMoveBytes(Platform::PathBytes(newPath), Platform::PathBytes(restorePath));
}

void TZelvoBaseProcess::AddUndoCopyBytes(const QByteArray &newPath)
{
    // The lock spans the test and the call, so SetUndoGroup cannot swap or clear the group between
    // them. Without a group the step is dropped.
    std::lock_guard lock(fUndoLock);
    if (fUndoGroup)
        fUndoGroup->AddCopy(newPath);
}

void TZelvoBaseProcess::AddUndoCreateBytes(const QByteArray &newPath, bool createFolder)
{
    std::lock_guard lock(fUndoLock);
    if (fUndoGroup)
        fUndoGroup->AddCreate(newPath, createFolder);
}

void TZelvoBaseProcess::AddUndoDeleteBytes(const QByteArray &path, const QByteArray &trashPath)
{
    std::lock_guard lock(fUndoLock);
    if (fUndoGroup)
        fUndoGroup->AddDelete(path, trashPath);
}

void TZelvoBaseProcess::AddUndoMoveBytes(const QByteArray &newPath, const QByteArray &restorePath)
{
    std::lock_guard lock(fUndoLock);
    if (fUndoGroup)
        fUndoGroup->AddMove(newPath, restorePath);
}

void TZelvoBaseProcess::SetFinishInfo(const TZelvoFile *, const TZelvoFile *) {}

void TZelvoBaseProcess::SetState(TZelvoProcessState value)
{
    // The abort flag last: once a worker sees it the process may end and be freed, and an abort
    // from a thread other than the main thread must not touch it after that.
    fState.store(value);
    if (value == psAborted)
        fAborted.store(true);
}

void TZelvoBaseProcess::SetLinkState(TZelvoProgressLinkState value)
{
    fLinksState.store(value);
}

TZelvoOperationType TZelvoBaseProcess::OperationType() const
{
    // The separate flag is needed because otCopy is also the initial value: a user type of otCopy
    // must still win over the operation's own type.
    if (fIsUserOperationType)
        return fUserOperationType;
    if (fOperation)
        return fOperation->OperationType();
    return otCopy;
}

void TZelvoBaseProcess::SetUserOperationType(TZelvoOperationType value)
{
    fUserOperationType = value;
    fIsUserOperationType = true;
}

void TZelvoBaseProcess::SetUndoGroup(IZelvoUndoGroup *value)
{
    std::lock_guard lock(fUndoLock);
    fUndoGroup = value;
}

TZelvoFileCollection *TZelvoBaseProcess::MailItems()
{
    if (!fMailItems)
        fMailItems = std::make_unique<TZelvoFileCollection>();
    return fMailItems.get();
}

bool TZelvoBaseProcess::HasMailItems() const
{
    return fMailItems && fMailItems->Count() > 0;
}

void TZelvoBaseProcess::AdoptOperation(TZelvoOperation *operation)
{
    // Adopting the operation already held must do nothing: reset() with the same pointer would
    // free it and keep a dangling one.
    if (fOperation.get() == operation)
        return;
    fOperation.reset(operation);
}

void TZelvoBaseProcess::ForgetOperation(TZelvoOperation *operation)
{
    // An operation being replaced finds its successor here, and one freed by the destructor finds
    // null, so neither releases anything. Only an operation destroyed from elsewhere is let go,
    // which prevents a second delete.
    if (fOperation.get() == operation)
        (void)fOperation.release();
}
