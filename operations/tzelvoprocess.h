#pragma once

#include "operations/tzelvobaseprocess.h"
#include "operations/tzelvoprogressinfo.h"

#include <QHash>
#include <QStringList>
#include <QThread>

#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class IZelvoProgressBar;
class TOperationThread;
class TOperationThreadEnd;
class TZelvoOperationHandler;

// One started operation: it owns the operation object, runs its steps (on its own
// TOperationThread, or at once on the main thread), keeps the run's log, the remembered answers
// and the progress record, and is the TZelvoProgress its operation calls. Questions travel to the
// main thread through the call queue while the worker waits; progress, texts and log lines are
// stored under the process's lock and read by the main thread (a progress bar, the handler).
//
// Pausing is cooperative: a paused worker stops at its next call into the process (GetAborted,
// SafeProgress, SafeLog, a question, ...) and holds no lock meanwhile; resuming lets it go on from
// there. An abort releases a paused worker.
//
// Lifetime: made by the handler (AddProcess), which lists it. A threaded process frees itself when
// its thread has ended (on the main thread); one that runs on the main thread or never runs is
// freed by its starter. Destroying it appends its block to "Operations.log" and takes it off the
// handler's list.
//
// Threads: the constructor, the destructor, the state setters, the buttons and ExecuteThread on the
// main thread; the Safe... calls and the undo steps on the process's thread (or the main thread
// for a process without thread).
class TZelvoProcess : public TZelvoBaseProcess
{
public:
    using TZelvoProgress::SafeLog;

    // The answer names of the remembered-answer log lines, by TModalResult (mrNone: "None").
    static QString ModalResultName(int modalResult);

    TZelvoProcess(TZelvoOperationHandler *owner, IZelvoFileContainer *container);
    ~TZelvoProcess() override;

    // --- TZelvoProgress, as the process implements it ---
    bool GetAborted() override;
    void SafeProgress(const QString &progressFileName,
                      qint64 progressSize,
                      qint32 progressCount,
                      TZelvoProgressOptions options) override;
    void SafeShowMessage(const QString &msg, TMsgDlgType type) override;
    int SafeMessageDlg(const QString &msg,
                       TMsgDlgType type,
                       TMsgDlgButtons buttons,
                       int helpCtx,
                       bool showLogCheckbox) override;
    int SafeMessageDlgEx(const QString &msg,
                         TMsgDlgType type,
                         TMsgDlgButtons buttons,
                         int helpCtx,
                         const QString &checkCaption,
                         bool &checkState) override;
    // A keyed question: an answer remembered under checkKey is given (and logged) without asking;
    // otherwise the user is asked with a "remember" check box.
    int SafeMessageDlgMem(const QString &msg,
                          TMsgDlgType type,
                          TMsgDlgButtons buttons,
                          int helpCtx,
                          const QString &checkKey) override;
    // crAllYes, crAllNo and crAbort are remembered per confirmation type for the rest of this
    // process; crAbort also aborts it.
    TConfirmationResult SafeGetConfirmation(TConfirmationType confirmationType,
                                            TZelvoFile *destinationfile,
                                            TZelvoFile *sourcefile,
                                            TConfirmationResults confirmations) override;
    bool SafeInputQuery(const QString &caption,
                        const QString &prompt,
                        QString &value,
                        QChar passwordChar) override;
    bool SafeQueryFile(const QString &caption, const QString &filter, QString &fileName) override;
    void SafeUpdateProgressItem(const QString &action,
                                const QString &actionVerb,
                                const QString &fileName,
                                const QString &sourceFolder,
                                const QString &destinationFolder) override;
    void SafeUpdateProgressItemExtra(quint8 softwareBuffer, quint8 hardwareBuffer) override;
    void SafeLog(const QString &line) override;
    // Keeps clones: the finish folder, then the finish file.
    void SetFinishInfo(const TZelvoFile *folderItem, const TZelvoFile *focusItem) override;

    // --- State ---
    // psRunning resumes (or starts) the thread; psPaused and psLinkWaiting hold it (the latter also
    // lets the handler start waiting processes after this one); psAborted aborts for good and
    // releases a held thread. An aborted process leaves psAborted only for psFinished.
    void SetState(TZelvoProcessState value) override;
    void SetLinkState(TZelvoProgressLinkState value) override;

    // --- Running ---
    // Runs the process on the calling thread; frees it afterwards when asked. Its questions run
    // nested event loops, in which nothing may free the process.
    void Execute(bool freeAfterTerminate);
    // Gets the progress bar (when the process has a view and its class shows progress) and the
    // thread, which starts now when the state is psRunning, else when it becomes psRunning. With
    // waitForThread, waits (serving the main thread's calls) until the thread has ended; the
    // process is gone then.
    void ExecuteThread(bool waitForThread);
    // State psAborted; with wait, waits until the thread has ended (the process may be gone then).
    void Abort(bool wait);
    // Hands the mail items to the mail hook: subject text 41105 and the names, the file paths.
    // The reason when that failed; the temporary attachments are then removed.
    QString SendMailItems();
    QThread::Priority QueryPriority() const;
    bool RequireElevation() const;
    // The bar's amounts (the process's own record).
    void AddProgress(qint64 deltaSize, qint32 deltaCount);
    void AddProgressTotal(qint64 deltaSize, qint32 deltaCount);

    // A click on a button of the process's bar; main thread.
    void ProcessButtonClick(TZelvoProgressButtonType button);

    // --- Read by the handler, the bar and tests (any thread) ---
    TZelvoOperationHandler *Handler() const { return fOwner; }
    void DetachFromHandler() { fOwner = nullptr; }
    TZelvoProgressInfo ProgressInfo() const;
    // The bar measures the speed; main thread.
    void SetTransferSpeed(double bytesPerSecond);
    double TransferSpeed() const;
    // Fractions for the handler's average: false when neither total is positive.
    bool ProgressFraction(double &fraction) const;
    QStringList OperationLog() const;
    // The finish line and whether the run failed (after the run).
    QString FinishLine() const;
    bool ErrorOccurred() const;
    // Whether the worker is held (paused or waiting), or not yet started.
    bool ThreadSuspended() const;
    bool HasThread() const { return fThread != nullptr; }
    bool HasProgressBar() const { return fHasProgressBar; }
    // The bar is going before the process (its view was closed): the process no longer reports
    // to it. Main thread.
    void ProgressBarGone(const IZelvoProgressBar *bar);
    TZelvoFile *FinishInfoFile() const { return fFinishInfoFile.get(); }
    void SetFinishInfoFile(const TZelvoFile *value);
    TZelvoFile *FinishInfoFolder() const { return fFinishInfoFolder.get(); }
    void SetFinishInfoFolder(const TZelvoFile *value);
    TZelvoOperation *CurrentOperation() const;

private:
    friend class TOperationThread;

    // The body of a run, on the thread or the calling thread.
    void RunProcess();
    // One step of the operation as the current operation.
    template<typename Step>
    auto RunAsCurrent(Step step);
    void SetCurrentOperation(TZelvoOperation *operation);
    // Holds or releases the worker under the current-operation lock.
    void SuspendProcessThread(bool suspend);
    // On the worker: waits while the process is held. Nothing on other threads.
    void WaitWhileSuspended();
    bool OnWorker() const;
    // The end of a run on the main thread: mail, psFinished.
    void OperationFinalized();
    // The thread ended (main thread): start waiting processes, show the log, free the process.
    void ProcessThreadTerminated();
    // The main-thread part of the questions (direct without thread, else carried by it).
    int AskMessage(const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx);
    int AskMessageCheck(const QString &msg,
                        TMsgDlgType type,
                        TMsgDlgButtons buttons,
                        int helpCtx,
                        const QString &checkCaption,
                        bool &checkState);
    void AppendLogLine(const QString &line);
    void WriteLogBlock();
    void UpdateProgressRecord(const std::function<void(TZelvoProgressInfo &)> &change);

    TOperationThread *fThread = nullptr; // main thread only
    TZelvoOperationHandler *fOwner = nullptr;
    // The remembered answer per confirmation type; crOneYes: none. The worker only.
    std::array<TConfirmationResult, ctMoveSourceIsDestination + 1> ConfirmationResponse;
    IZelvoProgressBar *fProgressItem = nullptr; // main thread only; not owned
    bool fHasProgressBar = false;
    std::unique_ptr<TZelvoFile> fFinishInfoFolder;
    std::unique_ptr<TZelvoFile> fFinishInfoFile;
    TZelvoOperation *fCurrentOperation = nullptr; // guarded by fCurrentOperationCS
    mutable std::mutex fCurrentOperationCS;
    QHash<QString, int> fCheckStates; // the worker only

    mutable std::mutex fProgressLock;
    TZelvoProgressInfo fProgress;    // guarded by fProgressLock
    QStringList fOperationLog;       // guarded by fProgressLock
    QString fSyncErrorMsg;           // guarded by fProgressLock
    bool fSyncErrorOccurred = false; // guarded by fProgressLock

    mutable std::mutex fSuspendLock;
    std::condition_variable fSuspendChanged;
    bool fSuspended = true;      // guarded by fSuspendLock; a thread starts held until psRunning
    bool fThreadStarted = false; // main thread only

    QString fUndoIconName; // taken on the main thread before the thread starts

    // Set when the thread has ended; shared so that a waiter outlives the process.
    std::shared_ptr<TOperationThreadEnd> fThreadEnded;
};
