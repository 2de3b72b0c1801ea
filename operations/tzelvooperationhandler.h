#pragma once

#include "operations/izelvoprogressbar.h"
#include "operations/zelvooperationtypes.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <shared_mutex>
#include <stdexcept>
#include <vector>

class IZelvoFileContainer;
class IZelvoOperationDialog;
class TTreeFilerNode;
class TZelvoBaseProcess;
class TZelvoFile;
class TZelvoFolder;
class TZelvoOperation;
class TZelvoOperationClass;
class TZelvoOperationExtraOptions;
class TZelvoProcess;

// Raised for a handler used against its contract ("Donot call TZelvoOperationHandler.Create").
class EZelvoOperationError : public std::runtime_error
{
public:
    explicit EZelvoOperationError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Lets an outside party take over a confirmed operation: called with an empty XML first; when it
// sets status, again with the operation's XML; setting status again takes the operation over.
using TZelvoOperationExternEvent = std::function<void(const QString &xml, bool &status)>;

// Set by LoadSettings ("ConfirmationYesToAllDefault"); read by the confirmation dialog. Main
// thread.
extern bool ConfirmationYesToAllDefault;

// The one registry and launcher of operation classes. Modules register their classes while they
// initialise (AddOperation; the order matters: within one rank of CanHandle the class registered
// last wins). Every request to run an operation goes through StartOperations: a class must serve
// it, the operation dialog confirms it, and the process runs on its own thread (or at once on the
// main thread for ooExecuteInMainThread classes). The handler lists the processes, limits the
// linked ones that run at the same time, and keeps the engine's settings and the ignore list.
//
// Made on first use of GlobalOperationHandler; while it exists it fills the file model's start hook
// (filesystem/operationstarter.h).
//
// Threads: everything on the main thread, except IsIgnoredFile (any thread).
class TZelvoOperationHandler
{
public:
    // Raises EZelvoOperationError "Donot call TZelvoOperationHandler.Create" when a handler exists.
    TZelvoOperationHandler();
    // Detaches and frees the remaining processes.
    ~TZelvoOperationHandler();

    TZelvoOperationHandler(const TZelvoOperationHandler &) = delete;
    TZelvoOperationHandler &operator=(const TZelvoOperationHandler &) = delete;

    // Appends the classes in their order; duplicates are not checked.
    void AddOperation(std::initializer_list<const TZelvoOperationClass *> classes);
    // False without source folder; else whether any registered class answers other than chrNo.
    bool CanHandle(TZelvoOperationType operationType,
                   bool quick,
                   TZelvoFolder *sourceFolder,
                   TZelvoFolder *destinationFolder,
                   const QString &destinationSpecification) const;
    // The class that serves the request best: the first chrFastest at once, else the last
    // registered chrFast, else chrSlow, else chrSlowest; null for none or without source folder.
    const TZelvoOperationClass *GetOperation(TZelvoOperationType operationType,
                                             TZelvoFolder *sourceFolder,
                                             TZelvoFolder *destinationFolder,
                                             const QString &destinationSpecification) const;
    const TZelvoOperationClass *GetOperationClass(int index) const;
    TZelvoProcess *GetProcess(int index) const;
    int OperationCount() const { return int(fList.size()); }
    int ProcessCount() const { return int(fProcessList.size()); }
    // A new operation of GetOperation's class for process with type, folders (taken over) and
    // specification; null without source folder or class (the folders are then the caller's).
    TZelvoOperation *CreateOperator(TZelvoBaseProcess *process,
                                    TZelvoOperationType operationType,
                                    TZelvoFolder *sourceFolder,
                                    TZelvoFolder *destinationFolder,
                                    const QString &destinationSpecification);

    // Starts the operation on the items of the request's source folder; the handler frees what
    // the request holds on every way out. Returns when the process was started (or refused).
    TStartOperationResult StartOperations(TOperationRequest request);
    // Starts a created process with its operation. Sets process to null when the process now
    // belongs to its thread; otherwise it stays the caller's to free.
    TStartOperationResult ExecuteOperation(TZelvoProcess *&process,
                                           TZelvoOperation *operation,
                                           TZelvoOperationExOptions operationExOptions);
    // A new process listed by the handler, reporting to container.
    TZelvoProcess *AddProcess(IZelvoFileContainer *container);
    // Called by the process's destructor.
    void RemoveProcess(TZelvoProcess *process);

    // Sets psRunning on processes in psLinkWaiting while fewer than the running limit run: from the
    // first process, or, given one, from the one after it round to the one before it.
    void StartWaitingProcesses(TZelvoProcess *process = nullptr);
    // The limit of linked processes running at once: MaximumParallelProcesses, or 1 for 0 or less.
    int RunningLimit() const;

    // Whether the name part of fileName, lower-cased, is in the ignore list. Any thread.
    bool IsIgnoredFile(const QString &fileName) const;
    // The engine's root keys of "Settings.xml"; a missing key keeps the current value. True.
    bool LoadSettings(TTreeFilerNode &settings);
    // Aborts every process, from the last to the first, waiting for each; then empties the list.
    void Clear();

    int GetProcessesRunning() const;
    int ProcessesRunning() const { return GetProcessesRunning(); }
    double TotalTransferSpeed() const;
    // The mean progress fraction of the processes not finished; 0 when there is none.
    double AverageProgress() const;

    int MaximumParallelProcesses() const { return fMaximumParallelProcesses; }
    void SetMaximumParallelProcesses(int value) { fMaximumParallelProcesses = value; }
    int OperationPinTime() const { return fOperationPinTime; }
    void SetOperationPinTime(int value) { fOperationPinTime = value; }
    // The ignore list joined with ";"; setting it takes every ";" part lower-cased (empty parts
    // ignore nothing).
    QString IgnoreFiles() const;
    void SetIgnoreFiles(const QString &value);
    bool ProgressDefaultMaximized() const { return fProgressDefaultMaximized; }
    void SetProgressDefaultMaximized(bool value) { fProgressDefaultMaximized = value; }
    bool DefaultDeleteToRecycleBin() const { return fDefaultDeleteToRecycleBin; }
    void SetDefaultDeleteToRecycleBin(bool value) { fDefaultDeleteToRecycleBin = value; }
    bool GenerateWebCompatibleArchiveName() const { return fGenerateWebCompatibleArchiveName; }
    bool NotifyCompletion() const { return fNotifyCompletion; }
    void SetNotifyCompletion(bool value) { fNotifyCompletion = value; }
    TZelvoOperationExternEvent OnOperationExtern;

    // Seams for the user interface. The operation dialog (not owned; null: direct starts only).
    void SetOperationDialog(IZelvoOperationDialog *dialog) { fOperationDialog = dialog; }
    IZelvoOperationDialog *OperationDialog() const;
    // The bars' factory; empty: processes keep their progress to themselves.
    void SetProgressBarFactory(TZelvoProgressBarFactory factory)
    {
        fProgressBarFactory = std::move(factory);
    }
    const TZelvoProgressBarFactory &ProgressBarFactory() const { return fProgressBarFactory; }
    // The collection of all bars (the user interface's kind; owned). It goes after the processes,
    // which hand their bars their final state as they go. Setting another frees the old one.
    void SetProgressItems(std::unique_ptr<QObject> items);
    QObject *ProgressItems() const { return fProgressItems.get(); }
    // A click on a bar whose process has ended: pbtPause locates the finish item in its view;
    // pbtDetail shows the log (texts 40994, 40995). pbtLink (the undo dialog) is the undo
    // history's: it installs OnUndoButtonClick.
    void ProgressPostButtonClick(TZelvoProgressButtonType button,
                                 const TZelvoFile *finishInfoFile,
                                 const TZelvoFile *finishInfoFolder,
                                 IZelvoFileContainer *finishInfoContainer,
                                 const QStringList &log,
                                 TZelvoProgressLinkState linkState,
                                 int undoGroupID);
    std::function<void(int undoGroupID)> OnUndoButtonClick;

private:
    std::vector<const TZelvoOperationClass *> fList;
    std::vector<TZelvoProcess *> fProcessList; // owned
    int fMaximumParallelProcesses = 1;
    int fOperationPinTime = 20;
    bool fDefaultDeleteToRecycleBin = true;
    bool fProgressDefaultMaximized = false;
    bool fGenerateWebCompatibleArchiveName = false;
    QStringList fIgnoreFiles; // sorted, no duplicates; guarded by fIgnoreLock
    mutable std::shared_mutex fIgnoreLock;
    bool fNotifyCompletion = true;
    IZelvoOperationDialog *fOperationDialog = nullptr;
    std::unique_ptr<IZelvoOperationDialog> fDirectDialog;
    TZelvoProgressBarFactory fProgressBarFactory;
    // Declared last: destroyed after every other member.
    std::unique_ptr<QObject> fProgressItems;
};

// The handler, made on first use. Main thread.
TZelvoOperationHandler *GlobalOperationHandler();
bool GlobalOperationHandlerAssigned();
// Frees the handler (program end; tests). Nothing when there is none.
void FreeGlobalOperationHandler();
