#pragma once

#include "filesystem/tzelvoprogress.h"
#include "operations/zelvooperationtypes.h"

#include <atomic>
#include <memory>
#include <mutex>

class IZelvoFileContainer;
class IZelvoUndoGroup;
class TZelvoFile;
class TZelvoFileCollection;
class TZelvoOperation;

// The part of a process that its operation sees: the progress callback (TZelvoProgress), the
// process's state and link state, the view it reports to, its undo group and the operation it owns.
// TZelvoProcess implements the dialog and progress calls; here they keep the base's behaviour.
//
// An abort is sticky: once the state became psAborted, GetAborted answers true for the rest of the
// process, whatever the state becomes afterwards.
//
// Threads: the state is read on any thread; it is written on the main thread, and set to
// psAborted also by the worker (a crAbort answer). The undo steps come from the worker thread.
class TZelvoBaseProcess : public TZelvoProgress
{
public:
    using TZelvoProgress::SafeLog;

    TZelvoBaseProcess();
    // Frees the mail items and the operation.
    ~TZelvoBaseProcess() override;

    // True once the process was aborted.
    bool GetAborted() override;
    // The four steps of the open undo group (nothing when there is none).
    void AddUndoCopy(const QString &newPath) override;
    void AddUndoCreate(const QString &newPath, bool createFolder) override;
    void AddUndoDelete(const QString &path, const QString &tempPath) override;
    void AddUndoMove(const QString &newPath, const QString &restorePath) override;
    // The same with the paths' bytes, for names that text cannot hold.
    void AddUndoCopyBytes(const QByteArray &newPath);
    void AddUndoCreateBytes(const QByteArray &newPath, bool createFolder);
    void AddUndoDeleteBytes(const QByteArray &path, const QByteArray &trashPath);
    void AddUndoMoveBytes(const QByteArray &newPath, const QByteArray &restorePath);
    // Where the view goes when the finished bar is clicked; nothing here.
    virtual void SetFinishInfo(const TZelvoFile *folderItem, const TZelvoFile *focusItem);

    TZelvoProcessState State() const { return fState.load(); }
    // Stores the state; psAborted also marks the process aborted for good.
    virtual void SetState(TZelvoProcessState value);
    TZelvoProgressLinkState LinkState() const { return fLinksState.load(); }
    virtual void SetLinkState(TZelvoProgressLinkState value);
    bool CanLink() const { return fCanLink; }
    void SetCanLink(bool value) { fCanLink = value; }
    // The type set from outside, else the operation's type, else otCopy.
    TZelvoOperationType OperationType() const;
    void SetUserOperationType(TZelvoOperationType value);
    IZelvoFileContainer *Container() const { return fContainer; }
    void SetContainer(IZelvoFileContainer *value) { fContainer = value; }
    IZelvoUndoGroup *UndoGroup() const { return fUndoGroup; }
    void SetUndoGroup(IZelvoUndoGroup *value);
    bool ShowLogAfterCompletion() const { return fShowLogAfterCompletion.load(); }
    void SetShowLogAfterCompletion(bool value) { fShowLogAfterCompletion.store(value); }
    // Items an operation wants mailed at the end; made on first use. The process's thread.
    TZelvoFileCollection *MailItems();
    bool HasMailItems() const;
    TZelvoOperation *Operation() const { return fOperation.get(); }

protected:
    friend class TZelvoOperation;
    // The operation's constructor hands itself over; a different operation held before is freed.
    void AdoptOperation(TZelvoOperation *operation);
    // The operation's destructor: forget it without freeing it.
    void ForgetOperation(TZelvoOperation *operation);

    TZelvoOperationType fUserOperationType = otCopy;
    bool fIsUserOperationType = false;
    IZelvoFileContainer *fContainer = nullptr;
    std::atomic<TZelvoProgressLinkState> fLinksState{lsNone};
    std::atomic<TZelvoProcessState> fState{psNone};
    std::atomic<bool> fShowLogAfterCompletion{false};
    IZelvoUndoGroup *fUndoGroup = nullptr; // guarded by fUndoLock
    std::unique_ptr<TZelvoOperation> fOperation;
    std::atomic<bool> fAborted{false};
    bool fCanLink = false;
    std::unique_ptr<TZelvoFileCollection> fMailItems;

private:
    mutable std::mutex fUndoLock;
};
