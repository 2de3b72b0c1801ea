/*
 * Runs one file operation from preparation to finish line, on a worker thread or directly in the
 * caller, and feeds its progress bar, its questions and its log. RunProcess goes through the
 * steps, while the Safe calls first wait out a pause and carry dialogs to the main thread. Both
 * threads share the progress record and the log under fProgressLock, the pause flag under
 * fSuspendLock and the running operation under fCurrentOperationCS. SetState turns state changes
 * into starting, pausing or waking the worker. A threaded process deletes itself after its thread
 * ends, so a waiting caller holds the shared end marker and not the process.
 */
#include "operations/tzelvoprocess.h"

#include "filesystem/izelvofilecontainer.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofilecollection.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/tmirelthread.h"
#include "operations/izelvoprogressbar.h"
#include "operations/izelvoundohistory.h"
#include "operations/toperationthread.h"
#include "operations/tzelvooperation.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/zelvooperationhooks.h"
#include "operations/zelvooperationslog.h"

#include <QCoreApplication>
#include <QFile>

namespace zelvoprocess {

// The process whose run the calling thread executes as its worker.
thread_local TZelvoProcess *tlsWorkerProcess = nullptr;

// The check box of a keyed question.
const char *const kRememberAnswerCaption = "Remember this answer";
// "The mail was not prepared, and the archive made for it is removed. %s"
constexpr int kTextMailFailed = 44955;

// RunProcess builds its finish lines from this id. A value outside the four cases gives 0.
int resultTextId(TZelvoOperationResult result)
{
    switch (result) {
    case orSuccess:
        return 40206;
    case orError:
        return 41179;
    case orFatal:
        return 40533;
    case orAborted:
        return 40205;
    }
    return 0;
}

} // namespace zelvoprocess

// Makes the answer readable in the log lines of SafeMessageDlgMem. A result without a name here is
// written as its plain number.
QString TZelvoProcess::ModalResultName(int modalResult)
{
    switch (modalResult) {
    case mrNone:
        return QStringLiteral("None");
    case mrOk:
        return QStringLiteral("OK");
    case mrCancel:
        return QStringLiteral("Cancel");
    case mrAbort:
        return QStringLiteral("Abort");
    case mrRetry:
        return QStringLiteral("Retry");
    case mrIgnore:
        return QStringLiteral("Ignore");
    case mrYes:
        return QStringLiteral("Yes");
    case mrNo:
        return QStringLiteral("No");
    case mrAll:
        return QStringLiteral("All");
    case mrNoToAll:
        return QStringLiteral("NoToAll");
    case mrYesToAll:
        return QStringLiteral("YesToAll");
    case mrClose:
        return QStringLiteral("Close");
    }
    return QString::number(modalResult);
}

TZelvoProcess::TZelvoProcess(TZelvoOperationHandler *owner, IZelvoFileContainer *container)
    : fOwner(owner)
    , fThreadEnded(std::make_shared<TOperationThreadEnd>())
{
    // crOneYes is not one of the lasting answers that SafeGetConfirmation honours, so the first
    // question of every type is really asked.
    fContainer = container;
    ConfirmationResponse.fill(crOneYes);
}

TZelvoProcess::~TZelvoProcess()
{
    // Comes first because it reads the log that is still a member here. Execute and
    // ProcessThreadTerminated both reach it through their delete.
    WriteLogBlock();
    if (fThread) {
        // Only a thread that never started can still be here; a started one frees the process.
        fThread->Release();
        fThread = nullptr;
    }
    // The member is cleared before the call, so a ProgressBarGone that comes back during
    // ProcessDetached finds nothing to match. The finish items go over as bare pointers still
    // owned here, which is why they are reset only afterwards.
    if (fProgressItem) {
        IZelvoProgressBar *bar = fProgressItem;
        fProgressItem = nullptr;
        bar->ProcessDetached(ProgressInfo(),
                             fFinishInfoFile.get(),
                             fFinishInfoFolder.get(),
                             fContainer,
                             OperationLog());
    }
    fFinishInfoFile.reset();
    fFinishInfoFolder.reset();
    if (fOwner)
        fOwner->RemoveProcess(this);
}

// Compares a thread-local pointer with this process, so a thread that works for another process
// counts as a stranger here, just as the main thread does.
bool TZelvoProcess::OnWorker() const
{
    return zelvoprocess::tlsWorkerProcess == this;
}

// The point where a pause takes hold: the worker sleeps here until the flag is cleared or the run
// is aborted. Other threads return at once, because the main thread must stay free to press the
// resume button.
void TZelvoProcess::WaitWhileSuspended()
{
    if (!OnWorker())
        return;
    std::unique_lock lock(fSuspendLock);
    // The predicate is checked again after every wake-up, so a spurious one does not end the
    // pause. The abort flag is part of it, since an aborted worker has to get out even if the
    // pause was not lifted.
    fSuspendChanged.wait(lock, [this] { return !fSuspended || fAborted.load(); });
}

// The change runs with fProgressLock held, so it should do no more than edit the record it is
// given. Readers such as ProgressInfo then see all of the change or none of it.
void TZelvoProcess::UpdateProgressRecord(const std::function<void(TZelvoProgressInfo &)> &change)
{
    std::lock_guard lock(fProgressLock);
    change(fProgress);
}

// --- TZelvoProgress ---

bool TZelvoProcess::GetAborted()
{
    // An operation that polls for an abort is also held here during a pause. The flag is read
    // after the wait, so an abort given while paused is seen at once.
    WaitWhileSuspended();
    return fAborted.load();
}

// The options are independent and are applied in the order written. With a size total of 500 and a
// progressSize of 100, poDeltaTotal gives 600; if poSetCount is given too, it comes later and
// leaves 100.
void TZelvoProcess::SafeProgress(const QString &progressFileName,
                                 qint64 progressSize,
                                 qint32 progressCount,
                                 TZelvoProgressOptions options)
{
    WaitWhileSuspended();
    std::lock_guard lock(fProgressLock);
    if (options.contains(poDeltaProgress)) {
        fProgress.SizePosition += progressSize;
        fProgress.CountPosition += progressCount;
    }
    if (options.contains(poDeltaTotal)) {
        fProgress.SizeTotal += progressSize;
        fProgress.CountTotal += progressCount;
    }
    if (options.contains(poSetCount)) {
        fProgress.SizeTotal = progressSize;
        fProgress.CountTotal = progressCount;
        fProgress.ProgressType = ptCount;
    }
    // An empty name keeps the file shown so far.
    if (options.contains(poStartFile2) && !progressFileName.isEmpty())
        fProgress.FileName = progressFileName;
}

// Shared by the message calls. The lambda writes to a local by reference, so the question has to
// be over before this method returns. Without a worker thread the dialog opens directly in the
// calling thread.
int TZelvoProcess::AskMessage(const QString &msg,
                              TMsgDlgType type,
                              TMsgDlgButtons buttons,
                              int helpCtx)
{
    int answer = mrCancel;
    const auto ask = [&] {
        answer = MessageDlgViaHook(msg, type, buttons, helpCtx);
    };
    if (OnWorker() && fThread) {
        // A question that could not be carried over counts as cancelled.
        if (!fThread->CarryToMainThread(ask))
            answer = mrCancel;
    } else {
        ask();
    }
    return answer;
}

int TZelvoProcess::AskMessageCheck(const QString &msg,
                                   TMsgDlgType type,
                                   TMsgDlgButtons buttons,
                                   int helpCtx,
                                   const QString &checkCaption,
                                   bool &checkState)
{
    int answer = mrCancel;
    // The check box works on a copy. If the question cannot be carried to the main thread, the
    // early return leaves the caller's checkState as it was.
    bool state = checkState;
    const auto ask = [&] {
        answer = MessageDlgCheckViaHook(msg, type, buttons, helpCtx, checkCaption, state);
    };
    if (OnWorker() && fThread) {
        if (!fThread->CarryToMainThread(ask))
            return mrCancel;
    } else {
        ask();
    }
    checkState = state;
    return answer;
}

void TZelvoProcess::SafeShowMessage(const QString &msg, TMsgDlgType type)
{
    WaitWhileSuspended();
    AskMessage(msg, type, {mbOK}, 0);
}

// The check box that asks for the log after completion is added just for a question from a worker
// thread. Elsewhere the flag is ignored and the plain message is shown.
int TZelvoProcess::SafeMessageDlg(
    const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx, bool showLogCheckbox)
{
    WaitWhileSuspended();
    if (showLogCheckbox && OnWorker() && fThread) {
        // The present setting goes in as the initial tick and the user's choice comes back the
        // same way, so unticking the box withdraws an earlier wish to see the log.
        bool showLog = ShowLogAfterCompletion();
        const int answer
            = AskMessageCheck(msg, type, buttons, helpCtx, GetLangText(40921), showLog);
        SetShowLogAfterCompletion(showLog);
        return answer;
    }
    return AskMessage(msg, type, buttons, helpCtx);
}

int TZelvoProcess::SafeMessageDlgEx(const QString &msg,
                                    TMsgDlgType type,
                                    TMsgDlgButtons buttons,
                                    int helpCtx,
                                    const QString &checkCaption,
                                    bool &checkState)
{
    WaitWhileSuspended();
    return AskMessageCheck(msg, type, buttons, helpCtx, checkCaption, checkState);
}

// Asks once per checkKey if the user ticks the box: the answer is kept in fCheckStates and later
// calls with that key return it without a dialog. An empty key finds nothing and stores nothing,
// so such a question is asked each time.
int TZelvoProcess::SafeMessageDlgMem(const QString &msg,
                                     TMsgDlgType type,
                                     TMsgDlgButtons buttons,
                                     int helpCtx,
                                     const QString &checkKey)
{
    WaitWhileSuspended();
    const int remembered = checkKey.isEmpty() ? 0 : fCheckStates.value(checkKey, 0);
    if (remembered != 0) {
        // A reply given from memory leaves a trace: the message "Continue?" with a remembered
        // mrYes is logged as "Continue? Reply:Yes".
        SafeLog(msg + QStringLiteral(" Reply:") + ModalResultName(remembered));
        return remembered;
    }
    bool remember = false;
    const int answer = AskMessageCheck(msg,
                                       type,
                                       buttons,
                                       helpCtx,
                                       QString::fromLatin1(zelvoprocess::kRememberAnswerCaption),
                                       remember);
    // mrNone is no answer and is not kept. Once an answer is kept, the log is set to be shown at
    // the end, where the user can see what was replied on his behalf.
    if (remember && !checkKey.isEmpty() && answer != mrNone) {
        fCheckStates.insert(checkKey, answer);
        SafeLog(msg + QStringLiteral(" Reply:") + ModalResultName(answer));
        SetShowLogAfterCompletion(true);
    }
    return answer;
}

// Answers a question of the given type from memory or by a dialog. The memory is kept per
// confirmation type, so an all-yes given for one type does not speak for another.
TConfirmationResult TZelvoProcess::SafeGetConfirmation(TConfirmationType confirmationType,
                                                       TZelvoFile *destinationfile,
                                                       TZelvoFile *sourcefile,
                                                       TConfirmationResults confirmations)
{
    WaitWhileSuspended();
    // A remembered answer stands only for questions that offer it; a question that does not (a
    // file meeting a folder offers no yes) is asked and leaves the memory as it was.
    const TConfirmationResult remembered = ConfirmationResponse[confirmationType];
    const bool isRemembered
        = remembered == crAllYes || remembered == crAllNo || remembered == crAbort;
    if (isRemembered && confirmations.contains(remembered))
        return remembered;

    // The dialog can change this through the pointer it gets, and the value is stored back after
    // the answer. OperationType is read here, before the question moves to the main thread.
    bool showLog = ShowLogAfterCompletion();
    TConfirmationResult answer = crAbort;
    const TZelvoOperationType operationType = OperationType();
    const auto ask = [&] {
        answer = ShowConfirmationViaHook(
            confirmationType, destinationfile, sourcefile, &showLog, operationType, confirmations);
    };
    if (OnWorker() && fThread) {
        // Nobody can answer while the program ends: stop rather than guess.
        if (!fThread->CarryToMainThread(ask))
            answer = crAbort;
    } else {
        ask();
    }
    SetShowLogAfterCompletion(showLog);
    // Without a lasting answer in memory, the new one is stored whatever it is. With crAllYes in
    // memory and a question that does not offer it, a single no leaves crAllYes in place, while
    // crAllNo replaces it.
    if (!isRemembered || answer == crAllYes || answer == crAllNo || answer == crAbort)
        ConfirmationResponse[confirmationType] = answer;
    // Choosing abort in the dialog ends the whole process, not just the file in question.
    if (answer == crAbort)
        SetState(psAborted);
    return answer;
}

// The user types into a copy. The caller's value changes only when the input is accepted; a
// cancelled or undeliverable question returns false and leaves it alone.
bool TZelvoProcess::SafeInputQuery(const QString &caption,
                                   const QString &prompt,
                                   QString &value,
                                   QChar passwordChar)
{
    WaitWhileSuspended();
    bool accepted = false;
    QString text = value;
    const auto ask = [&] {
        accepted = InputQueryViaHook(caption, prompt, text, passwordChar);
    };
    if (OnWorker() && fThread) {
        if (!fThread->CarryToMainThread(ask))
            return false;
    } else {
        ask();
    }
    if (accepted)
        value = text;
    return accepted;
}

// Follows the pattern of SafeInputQuery: fileName is overwritten only after the user has accepted
// a file.
bool TZelvoProcess::SafeQueryFile(const QString &caption, const QString &filter, QString &fileName)
{
    WaitWhileSuspended();
    bool accepted = false;
    QString name = fileName;
    const auto ask = [&] {
        accepted = QueryFileViaHook(caption, filter, name);
    };
    if (OnWorker() && fThread) {
        if (!fThread->CarryToMainThread(ask))
            return false;
    } else {
        ask();
    }
    if (accepted)
        fileName = name;
    return accepted;
}

void TZelvoProcess::SafeUpdateProgressItem(const QString &action,
                                           const QString &actionVerb,
                                           const QString &fileName,
                                           const QString &sourceFolder,
                                           const QString &destinationFolder)
{
    WaitWhileSuspended();
    // The five texts change under one lock, so the bar cannot show the new file name beside the
    // old folders.
    std::lock_guard lock(fProgressLock);
    fProgress.Action = action;
    fProgress.ActionVerb = actionVerb;
    fProgress.FileName = fileName;
    fProgress.SourceFolder = sourceFolder;
    fProgress.DestinationFolder = destinationFolder;
}

void TZelvoProcess::SafeUpdateProgressItemExtra(quint8 softwareBuffer, quint8 hardwareBuffer)
{
    WaitWhileSuspended();
    std::lock_guard lock(fProgressLock);
    fProgress.SoftwareBuffer = softwareBuffer;
    fProgress.HardwareBuffer = hardwareBuffer;
}

// For the operation's own lines, which hold during a pause. RunProcess writes its closing lines
// through AppendLogLine, which does not wait.
void TZelvoProcess::SafeLog(const QString &line)
{
    WaitWhileSuspended();
    AppendLogLine(line);
}

void TZelvoProcess::AppendLogLine(const QString &line)
{
    std::lock_guard lock(fProgressLock);
    fProgress.Action = line;
    // Drops a line only when it equals the one just before it: A, A, B, A is kept as A, B, A. The
    // action text in the record is set either way.
    if (fOperationLog.isEmpty() || fOperationLog.constLast() != line)
        fOperationLog.append(line);
}

// The folder is set first. If folderItem is null, SetFinishInfoFile then finds no folder and takes
// the parent of the focus item; in the other order that parent would be cleared again.
void TZelvoProcess::SetFinishInfo(const TZelvoFile *folderItem, const TZelvoFile *focusItem)
{
    SetFinishInfoFolder(folderItem);
    SetFinishInfoFile(focusItem);
}

void TZelvoProcess::SetFinishInfoFile(const TZelvoFile *value)
{
    // Keeps a clone, so the caller's item may go away before the run ends. A folder that is
    // already set is not replaced by the parent, and a null value clears the file but not the
    // folder.
    fFinishInfoFile = value ? value->Clone() : nullptr;
    if (value && !fFinishInfoFolder)
        fFinishInfoFolder = value->GetParent();
}

void TZelvoProcess::SetFinishInfoFolder(const TZelvoFile *value)
{
    fFinishInfoFolder = value ? value->Clone() : nullptr;
}

// --- State ---

void TZelvoProcess::SetState(TZelvoProcessState value)
{
    // An abort is final: only the end of the run moves the process on.
    if (fAborted.load() && value != psAborted && value != psFinished)
        return;
    // The base class records the state for any caller. What follows concerns the thread, so it is
    // skipped for a process run without one and for calls from unrelated threads.
    TZelvoBaseProcess::SetState(value);

    const bool threaded = OnWorker() || (TMainThreadCallQueue::IsMainThread() && fThread);
    if (!threaded)
        return;
    // While the application object is being torn down, any state change turns into an abort, and
    // the worker is released so that it can leave its wait.
    if (QCoreApplication::closingDown()) {
        fAborted.store(true);
        SuspendProcessThread(false);
        return;
    }
    switch (value) {
    // Also the way a waiting process gets its first start, since SuspendProcessThread starts a
    // thread that has not run yet. Running ends any link, so the link state goes back to lsNone.
    case psRunning:
        SuspendProcessThread(false);
        UpdateProgressRecord([](TZelvoProgressInfo &info) { info.PauseButton = pptPauseButton; });
        SetLinkState(lsNone);
        break;
    case psAborted:
        // A paused worker has to wake to notice the abort. A thread that was never started is
        // started here, so that it ends and is cleaned up in the usual way.
        SuspendProcessThread(false);
        UpdateProgressRecord([](TZelvoProgressInfo &info) { info.PauseButton = pptInfoButton; });
        break;
    case psPaused:
        SuspendProcessThread(true);
        UpdateProgressRecord([](TZelvoProgressInfo &info) { info.PauseButton = pptResumeButton; });
        break;
    // Held like a pause, but the owner is told, so that it can start waiting processes. The worker
    // itself skips that call.
    case psLinkWaiting:
        SuspendProcessThread(true);
        if (fOwner && !OnWorker())
            fOwner->StartWaitingProcesses(this);
        UpdateProgressRecord([](TZelvoProgressInfo &info) { info.PauseButton = pptResumeButton; });
        break;
    default:
        break;
    }
}

// Keeps the copy in the progress record in step with the base class, because the bar reads its
// link state from the record.
void TZelvoProcess::SetLinkState(TZelvoProgressLinkState value)
{
    TZelvoBaseProcess::SetLinkState(value);
    UpdateProgressRecord([value](TZelvoProgressInfo &info) { info.LinkState = value; });
}

// Pauses, resumes or first starts the worker. A pause is a flag that the worker meets at its next
// WaitWhileSuspended, so it may go on working for a while. Repeating a pause, or resuming a
// started thread that is not paused, does nothing.
void TZelvoProcess::SuspendProcessThread(bool suspend)
{
    // Held throughout, so RunAsCurrent cannot clear the operation while it is being told to
    // suspend or resume. fSuspendLock is taken inside this lock; code that takes both must keep
    // that order, or two threads could block each other.
    std::lock_guard current(fCurrentOperationCS);
    if (suspend) {
        {
            std::lock_guard lock(fSuspendLock);
            if (fSuspended)
                return;
        }
        if (fCurrentOperation)
            fCurrentOperation->OperationSuspend();
        std::lock_guard lock(fSuspendLock);
        fSuspended = true;
        return;
    }
    {
        std::lock_guard lock(fSuspendLock);
        // A thread not yet started must get past this check although it is not suspended, because
        // the start lies further down.
        if (!fSuspended && (fThreadStarted || OnWorker()))
            return;
        fSuspended = false;
    }
    fSuspendChanged.notify_all();
    // The flag is set before the start and makes it happen once. On another thread than the main
    // one the start is left out.
    if (!fThreadStarted && fThread && TMainThreadCallQueue::IsMainThread()) {
        fThreadStarted = true;
        fThread->Start();
    }
    if (fCurrentOperation)
        fCurrentOperation->OperationResume();
}

bool TZelvoProcess::ThreadSuspended() const
{
    std::lock_guard lock(fSuspendLock);
    return fSuspended;
}

void TZelvoProcess::SetCurrentOperation(TZelvoOperation *operation)
{
    std::lock_guard lock(fCurrentOperationCS);
    fCurrentOperation = operation;
}

TZelvoOperation *TZelvoProcess::CurrentOperation() const
{
    std::lock_guard lock(fCurrentOperationCS);
    return fCurrentOperation;
}

// Makes the operation reachable for suspend and resume just while a step runs. The return type is
// deduced, so this definition has to stand above the first call in RunProcess.
template<typename Step>
auto TZelvoProcess::RunAsCurrent(Step step)
{
    struct Clear
    {
        TZelvoProcess *process;
        // As a destructor this also runs when the step throws, so a failed step leaves no
        // operation registered and is no longer sent suspend or resume calls.
        ~Clear() { process->SetCurrentOperation(nullptr); }
    };
    SetCurrentOperation(Operation());
    const Clear clear{this};
    return step();
}

// --- Running ---

void TZelvoProcess::RunProcess()
{
    bool failed = false;
    UpdateProgressRecord([](TZelvoProgressInfo &info) { info.Locked = true; });
    TZelvoOperation *operation = Operation();

    // A process aborted before its run began (a waiting one at the program's end) runs no step.
    if (fAborted.load())
        operation = nullptr;

    // The undo group: titled by the two sentences, with the type's icon.
    if (operation) {
        if (IZelvoUndoHistory *history = ZelvoUndoHistory()) {
            try {
                const QString single = operation->GetOperationInfo(ioSingle);
                const QString multiple = operation->GetOperationInfo(ioMultiple);
                // ExecuteThread has fetched the icon on the main thread beforehand. It is null
                // when the process runs through Execute, and is then asked for here.
                const QString icon = fUndoIconName.isNull()
                                         ? operation->GetOperationText(ottIconName)
                                         : fUndoIconName;
                SetUndoGroup(history->AddLockedGroup(multiple, single, icon));
            } catch (const std::exception &error) {
                qWarning("No undo group for the operation: %s", error.what());
            }
        }
    }

    QString finishLine;
    bool prepared = false;
    bool abortedResult = false;
    // Starts as orFatal, so a Prepare that throws gets the fatal text in its finish line.
    TZelvoOperationResult prepareResult = orFatal;
    if (operation) {
        try {
            const TZelvoOperationResult result = RunAsCurrent([operation] {
                operation->PrepareInfo();
                return operation->Prepare();
            });
            prepareResult = result;
            switch (result) {
            case orSuccess:
                prepared = true;
                break;
            // An error from Prepare skips Execute but still reaches Finalize, as prepared is set.
            // After orFatal, orAborted or an exception neither of them runs.
            case orError:
                prepared = true;
                failed = true;
                break;
            case orFatal:
                // The operation could not start: shown as an error, not as a quiet end.
                failed = true;
                break;
            case orAborted:
                // Not marked as failed, so an abort during Prepare ends without a finish line.
                abortedResult = true;
                break;
            }
        } catch (const std::exception &error) {
            failed = true;
            AppendLogLine(QString::fromUtf8(error.what()));
        } catch (...) {
            qWarning("Preparing the operation failed: %s",
                     qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
            failed = true;
        }
    }

    if (prepared) {
        if (!failed) {
            TZelvoOperationResult result;
            try {
                result = RunAsCurrent([operation] { return operation->Execute(); });
            } catch (const std::exception &error) {
                AppendLogLine(QString::fromUtf8(error.what()));
                result = orFatal;
            } catch (...) {
                qWarning("The operation failed: %s",
                         qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
                result = orFatal;
            }
            // An abort is sticky: steps that went on and succeeded do not undo it.
            if (fAborted.load() && (result == orSuccess || result == orError))
                result = orAborted;
            // The mail is the last step of the user's command: without it the run did not do
            // what was asked.
            if (result == orSuccess) {
                const QString mailFailure = SendMailItems();
                if (!mailFailure.isEmpty()) {
                    const QString told
                        = FormatLangArg(GetLangText(zelvoprocess::kTextMailFailed), mailFailure);
                    AppendLogLine(told);
                    SafeShowMessage(told, TMsgDlgType::mtError);
                    result = orError;
                }
            }
            // Composed after the mail step, because that can change the result: when the work
            // succeeded but the mail failed, the result is orError and the line ends with text
            // 41179 instead of 40206.
            finishLine = operation->Information() + QStringLiteral(" - ")
                         + GetLangText(zelvoprocess::resultTextId(result));
            GlobalContainers()->SystemMessage(finishLine);
            AppendLogLine(finishLine);
            if (result != orSuccess)
                failed = true;
            if (result == orAborted)
                abortedResult = true;
            // Fills the bar to the end even if the steps counted less than the announced total.
            // With 80 of 100 counted, the position becomes 100. Aborted and fatal runs keep the
            // point they reached.
            if (result == orSuccess || result == orError) {
                UpdateProgressRecord([](TZelvoProgressInfo &info) {
                    info.SizePosition = info.SizeTotal;
                    info.CountPosition = info.CountTotal;
                });
            }
        }
        try {
            RunAsCurrent([operation] { (void)operation->Finalize(); });
        } catch (...) {
            // A failing Finalize changes nothing of the result.
            qWarning("Finalizing the operation failed: %s",
                     qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
        }
    }

    // A run that Prepare failed ends with its own finish line too: without one the bar would show
    // the running lines as if the operation went on, and the log would not say how it ended.
    if (operation && failed && finishLine.isEmpty()) {
        finishLine = operation->Information() + QStringLiteral(" - ")
                     + GetLangText(zelvoprocess::resultTextId(prepareResult));
        GlobalContainers()->SystemMessage(finishLine);
        AppendLogLine(finishLine);
    }

    // The group is closed also when Prepare ended the run, so that it never stays locked.
    int undoGroupId = 0;
    if (IZelvoUndoGroup *group = UndoGroup()) {
        // An empty group offers nothing to undo, so its id stays 0 and no undo link appears. The
        // id is read while the group is still held, and the process lets go of it before
        // unlocking.
        if (group->StepCount() > 0)
            undoGroupId = group->GroupID();
        SetUndoGroup(nullptr);
        group->Unlock();
    }

    const bool aborted = abortedResult || fAborted.load();
    // The outcome is written under one lock, so FinishLine, ErrorOccurred and ProgressInfo cannot
    // report a mixture of old and new values.
    UpdateProgressRecord([&](TZelvoProgressInfo &info) {
        fSyncErrorMsg = finishLine;
        fSyncErrorOccurred = failed;
        info.FinishText = finishLine;
        info.Error = failed;
        info.Aborted = aborted;
        info.PauseButton = pptInfoButton;
        info.UndoGroupID = undoGroupId;
        if (undoGroupId > 0)
            info.LinkState = lsUndo;
    });
    // Goes to the base class directly, because the record already received lsUndo in the block
    // above.
    if (undoGroupId > 0)
        TZelvoBaseProcess::SetLinkState(lsUndo);

    // The final state change is made on the main thread when a worker runs the process. It comes
    // after the outcome is in the record, so whoever reacts to psFinished finds it complete.
    if (OnWorker() && fThread) {
        fThread->CarryToMainThread([this] { OperationFinalized(); });
    } else {
        OperationFinalized();
    }
    UpdateProgressRecord([](TZelvoProgressInfo &info) { info.Locked = false; });
}

// psFinished is let through by SetState even after an abort.
void TZelvoProcess::OperationFinalized()
{
    SetState(psFinished);
}

// Runs the process in the calling thread. With freeAfterTerminate the process must have been
// created with new, and the caller must not use its pointer afterwards.
void TZelvoProcess::Execute(bool freeAfterTerminate)
{
    RunProcess();
    // Last: nothing of the process is touched after it is freed.
    if (freeAfterTerminate)
        delete this;
}

// Fills the progress record, creates the bar and the thread, and starts the thread if the state is
// psRunning. In another state the thread is created but stays unstarted until SetState lets it go.
void TZelvoProcess::ExecuteThread(bool waitForThread)
{
    TZelvoOperation *operation = Operation();
    const TZelvoOperationHandler *handler = fOwner;
    const bool maximized = handler && handler->ProgressDefaultMaximized();
    const TZelvoProcessState state = State();
    {
        std::lock_guard lock(fProgressLock);
        fProgress.OperationType = OperationType();
        fProgress.OperationPinTime = handler ? handler->OperationPinTime() : 20;
        fProgress.LinkState = LinkState();
        fProgress.DefaultDetailMode = maximized ? dmDetail : dmSmall;
        fProgress.DetailMode = fProgress.DefaultDetailMode;
        // The click mode is the opposite of the default: a bar that starts in dmDetail switches to
        // dmSmall, and the other way round.
        fProgress.ClickDetailMode = maximized ? dmSmall : dmDetail;
        fProgress.FinishedDetailMode = dmSmall;
        fProgress.PauseButton
            = state == psPaused || state == psLinkWaiting ? pptResumeButton : pptPauseButton;
    }
    // No bar without a container to place it in, without an operation, or when the operation asks
    // for none with ooNoProgress. The handler must also supply a factory before one is created.
    fHasProgressBar
        = fContainer && operation && !operation->GetOperationExOptions().contains(ooNoProgress);
    // Before the thread exists: the record is the main thread's alone.
    if (operation) {
        operation->InitialiseProgress(fProgress);
        // The icon set belongs to the main thread.
        fUndoIconName = operation->GetOperationText(ottIconName);
    }
    if (fHasProgressBar && handler && handler->ProgressBarFactory())
        fProgressItem = handler->ProgressBarFactory()(this, fContainer->GetParentControl());

    auto *thread = new TOperationThread(this);
    // The thread frees itself at its end, so ProcessThreadTerminated just forgets the pointer.
    // OnTerminate has to be set before the start, or a short run could end without it.
    thread->SetFreeOnTerminate(true);
    thread->OnTerminate = [this](TMirelThread *) {
        ProcessThreadTerminated();
    };
    fThread = thread;
    // Copied before the start, because the process may already be deleted when the wait ends. The
    // lambda therefore captures the marker and not this.
    const std::shared_ptr<TOperationThreadEnd> ended = fThreadEnded;
    if (state == psRunning)
        SuspendProcessThread(false);
    if (waitForThread)
        WaitInMainThread([ended] { return ended->IsSet(); }, -1);
}

void TZelvoProcess::ProcessThreadTerminated()
{
    // Cleared before the delete below; otherwise the destructor would release a thread that frees
    // itself.
    fThread = nullptr;
    if (fOwner)
        fOwner->StartWaitingProcesses();
    // Both log and wish are copied out, since they are needed after the process is gone.
    const QStringList log = OperationLog();
    const bool showLog = !log.isEmpty() && ShowLogAfterCompletion();
    // Freed before the log dialog: its event loop could otherwise free the process a second time
    // (the handler's Clear) or see it half gone. Nothing of it is touched below.
    delete this;
    if (showLog)
        ShowLogViaHook(GetLangText(40994), GetLangText(40995), log);
}

// Requests the end and, with wait, stays until the thread has ended. Without a thread there is
// nothing to wait for.
void TZelvoProcess::Abort(bool wait)
{
    // The marker and the thread check are taken before SetState, since members may no longer be
    // read after it.
    const std::shared_ptr<TOperationThreadEnd> ended = fThreadEnded;
    const bool threaded = fThread != nullptr;
    SetState(psAborted);
    // From here the process may be gone.
    if (!wait || !threaded)
        return;
    // The main thread goes on serving the worker's calls; another thread just sleeps until the
    // end is set.
    if (TMainThreadCallQueue::IsMainThread())
        WaitInMainThread([ended] { return ended->IsSet(); }, -1);
    else
        ended->Wait();
}

// Mails the items that exist as real files and returns the failure text. An empty string means
// success or that there was nothing to send.
QString TZelvoProcess::SendMailItems()
{
    if (!HasMailItems())
        return QString();
    QStringList names;
    QStringList attachments;
    TZelvoFileCollection *items = MailItems();
    for (int i = 0; i < items->Count(); ++i) {
        // Items without a file system path cannot be attached and are left out of the subject
        // names as well.
        const TZelvoFile *item = items->GetFiles(i);
        if (!item->IsFileSystem())
            continue;
        names << item->GetName();
        attachments << item->GetFileSystemPath();
    }
    if (attachments.isEmpty())
        return QString();
    const QString failure
        = SendMailViaHook(GetLangText(41105) + names.join(QStringLiteral("; ")), attachments);
    if (failure.isEmpty())
        return failure;
    // What was made only to be mailed is of no use to anyone now.
    const QString temporary = GetProgramTempFolder() + u'/';
    for (const QString &path : std::as_const(attachments)) {
        if (path.startsWith(temporary))
            QFile::remove(path);
    }
    return failure;
}

// Without an operation the lowest priority is reported.
QThread::Priority TZelvoProcess::QueryPriority() const
{
    return Operation() ? Operation()->QueryPriority() : QThread::LowestPriority;
}

bool TZelvoProcess::RequireElevation() const
{
    return Operation() && Operation()->RequireElevation();
}

// Unlike SafeProgress this does not wait out a pause, so it can be called where blocking is
// unwanted.
void TZelvoProcess::AddProgress(qint64 deltaSize, qint32 deltaCount)
{
    std::lock_guard lock(fProgressLock);
    fProgress.SizePosition += deltaSize;
    fProgress.CountPosition += deltaCount;
}

void TZelvoProcess::AddProgressTotal(qint64 deltaSize, qint32 deltaCount)
{
    std::lock_guard lock(fProgressLock);
    fProgress.SizeTotal += deltaSize;
    fProgress.CountTotal += deltaCount;
}

void TZelvoProcess::ProcessButtonClick(TZelvoProgressButtonType button)
{
    // Read once, so one click performs one step: a close on a running process aborts it, and only
    // a later click closes the bar.
    const TZelvoProcessState state = State();
    switch (button) {
    case pbtPause:
        if (state == psRunning) {
            SetState(psPaused);
        } else if (state == psPaused || state == psLinkWaiting) {
            // Resuming a process that waits in a link also takes it out of the link, because
            // SetState resets the link state for psRunning.
            SetState(psRunning);
        } else if (state == psAborted || state == psFinished || state == psError) {
            // After the run the button leads to the result: the finish item is located in the
            // container, if both are known, and then the log is shown.
            if (fContainer && fFinishInfoFolder)
                fContainer->LocateItem(fFinishInfoFolder.get(), fFinishInfoFile.get());
            ShowLogViaHook(GetLangText(40994), GetLangText(40995), OperationLog());
        }
        break;
    case pbtDetail:
        // Switches between the two modes; a bar in another mode keeps it.
        UpdateProgressRecord([](TZelvoProgressInfo &info) {
            if (info.DetailMode == dmSmall)
                info.DetailMode = dmDetail;
            else if (info.DetailMode == dmDetail)
                info.DetailMode = dmSmall;
        });
        break;
    case pbtLink:
        // Leaving the link turns the wait into a plain pause, and a second click puts the paused
        // process back in line. With lsNone or lsUndo the button does nothing here.
        if (LinkState() == lsLinked) {
            SetLinkState(lsUnlinked);
            SetState(psPaused);
        } else if (LinkState() == lsUnlinked && state == psPaused) {
            SetLinkState(lsLinked);
            SetState(psLinkWaiting);
        }
        break;
    case pbtClose:
        if (state == psRunning || state == psPaused || state == psLinkWaiting) {
            SetState(psAborted);
        } else if ((state == psAborted || state == psFinished) && fProgressItem) {
            fProgressItem->CloseBar();
        }
        break;
    }
}

// Called when a bar goes away, so that the process does not use it again. A bar other than the
// present one is ignored.
void TZelvoProcess::ProgressBarGone(const IZelvoProgressBar *bar)
{
    if (fProgressItem == bar)
        fProgressItem = nullptr;
}

// Hands out a copy, which the bar can read without holding the lock.
TZelvoProgressInfo TZelvoProcess::ProgressInfo() const
{
    std::lock_guard lock(fProgressLock);
    return fProgress;
}

void TZelvoProcess::SetTransferSpeed(double bytesPerSecond)
{
    std::lock_guard lock(fProgressLock);
    fProgress.TransferSpeed = bytesPerSecond;
}

double TZelvoProcess::TransferSpeed() const
{
    std::lock_guard lock(fProgressLock);
    return fProgress.TransferSpeed;
}

// Goes by size when a size total is known, otherwise by count: 50 of 200 bytes gives 0.25 whatever
// the counts say. With neither total it returns false and leaves fraction unset, which also avoids
// a division by zero.
bool TZelvoProcess::ProgressFraction(double &fraction) const
{
    std::lock_guard lock(fProgressLock);
    if (fProgress.SizeTotal > 0) {
        fraction = double(fProgress.SizePosition) / double(fProgress.SizeTotal);
        return true;
    }
    if (fProgress.CountTotal > 0) {
        fraction = double(fProgress.CountPosition) / double(fProgress.CountTotal);
        return true;
    }
    return false;
}

QStringList TZelvoProcess::OperationLog() const
{
    std::lock_guard lock(fProgressLock);
    return fOperationLog;
}

QString TZelvoProcess::FinishLine() const
{
    std::lock_guard lock(fProgressLock);
    return fSyncErrorMsg;
}

bool TZelvoProcess::ErrorOccurred() const
{
    std::lock_guard lock(fProgressLock);
    return fSyncErrorOccurred;
}

// Called from the destructor, which must not throw, so standard exceptions from writing the file
// stop here.
void TZelvoProcess::WriteLogBlock()
{
    // A process that never ran (the user went for a restart instead) has nothing to record.
    const QStringList lines = OperationLog();
    if (lines.isEmpty())
        return;
    try {
        AppendOperationsLogBlock(OperationsLogFileName(), lines);
    } catch (const std::exception &error) {
        // The log is a record, not a part of the operation: a failure changes nothing.
        qWarning("Operations.log not written: %s", error.what());
    }
}
