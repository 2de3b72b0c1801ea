/*
 * Ranks registered operation classes, turns a request into a process, and watches over the
 * processes until they end. StartOperations settles the folders, checks that a class can serve
 * them, lets the operation dialog confirm and build the operation, and passes both to
 * ExecuteOperation, which runs the process at once or on its own thread. Ownership follows the
 * process pointer: once ExecuteOperation has nulled it, the thread owns the process, otherwise
 * StartOperations deletes it. Starting, limiting, progress figures and shutdown share
 * fProcessList, which has no lock and belongs to the main thread; the ignore list has its own
 * lock.
 */
#include "operations/tzelvooperationhandler.h"

#include "filesystem/izelvofilecontainer.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvooperationextraoptions.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"
#include "operations/izelvooperationdialog.h"
#include "operations/tzelvodirectoperationdialog.h"
#include "operations/tzelvooperation.h"
#include "operations/tzelvoprocess.h"
#include "operations/zelvooperationhooks.h"

#include <QDir>

#include <algorithm>

bool ConfirmationYesToAllDefault = false;

namespace {

// "This needs administrator rights, and restarting as administrator is not available: ..."
constexpr int kTextElevationUnavailable = 44956;

// The handler that exists, if any; a second one may not be made.
TZelvoOperationHandler *liveOperationHandler = nullptr;

// The ignore-list key of a file name: its name part, lower-cased.
QString ignoredNameKey(const QString &fileName)
{
    // With no slash the whole string is the name. "C:/Data/Desktop.INI" gives "desktop.ini"; a
    // path ending in a slash gives an empty key, which IsIgnoredFile answers with false.
    const qsizetype slash = fileName.lastIndexOf(u'/');
    return (slash < 0 ? fileName : fileName.mid(slash + 1)).toLower();
}

} // namespace

// toStdString encodes as UTF-8, which is what message() decodes again, so text outside ASCII
// survives the trip through what().
EZelvoOperationError::EZelvoOperationError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

TZelvoOperationHandler::TZelvoOperationHandler()
{
    // Checked before any member or the hook is touched, so a refused second handler leaves the
    // first one and its start hook as they were.
    if (liveOperationHandler)
        throw EZelvoOperationError(QStringLiteral("Donot call TZelvoOperationHandler.Create"));
    liveOperationHandler = this;
    // IsIgnoredFile searches this list by bisection against lower-cased keys, so the initial entry
    // has to be lower case as well. LoadSettings may replace it.
    fIgnoreFiles = {QStringLiteral("desktop.ini")};
    fDirectDialog = std::make_unique<TZelvoDirectOperationDialog>();
    // The hook captures this, so it may not outlive the handler; the destructor clears it before
    // anything else.
    SetStartOperationsHook(
        [this](TOperationRequest request) { return StartOperations(std::move(request)); });
}

// Works on the processes in the body, before the members are destroyed, so the bar collection in
// fProgressItems is still there while they go.
TZelvoOperationHandler::~TZelvoOperationHandler()
{
    SetStartOperationsHook({});
    // A process whose thread runs frees itself when the thread has ended; the others go here.
    while (!fProcessList.empty()) {
        // Taken off the list before anything is done to it: the loop ends even if the abort does
        // not free the process, and a RemoveProcess call for it finds nothing to erase.
        TZelvoProcess *process = fProcessList.back();
        fProcessList.pop_back();
        process->DetachFromHandler();
        if (process->HasThread())
            process->Abort(true);
        else
            delete process;
    }
    if (liveOperationHandler == this)
        liveOperationHandler = nullptr;
}

// Only the pointers are kept, so the class objects must outlive their use by the handler. The
// order of registration settles ties in GetOperation.
void TZelvoOperationHandler::AddOperation(
    std::initializer_list<const TZelvoOperationClass *> classes)
{
    for (const TZelvoOperationClass *operationClass : classes)
        fList.push_back(operationClass);
}

// Stops at the first class that does not answer chrNo. GetOperation asks with quick false, so a
// true answer to a quick query does not promise that GetOperation will find a class.
bool TZelvoOperationHandler::CanHandle(TZelvoOperationType operationType,
                                       bool quick,
                                       TZelvoFolder *sourceFolder,
                                       TZelvoFolder *destinationFolder,
                                       const QString &destinationSpecification) const
{
    if (!sourceFolder)
        return false;
    return std::any_of(fList.begin(), fList.end(), [&](const TZelvoOperationClass *operationClass) {
        return operationClass->CanHandle(
                   operationType, quick, sourceFolder, destinationFolder, destinationSpecification)
               != chrNo;
    });
}

// Asks the classes in registration order and sorts their answers by rank; a lower rank value is
// the better one. With A chrFast, B chrSlow and C chrFast, C replaces A in its slot and is
// returned. If a later class D answers chrFastest, D is returned instead.
const TZelvoOperationClass *
TZelvoOperationHandler::GetOperation(TZelvoOperationType operationType,
                                     TZelvoFolder *sourceFolder,
                                     TZelvoFolder *destinationFolder,
                                     const QString &destinationSpecification) const
{
    if (!sourceFolder)
        return nullptr;
    // Per rank the last class that answered it.
    const TZelvoOperationClass *byRank[chrNo] = {};
    for (const TZelvoOperationClass *operationClass : fList) {
        const TZelvoOperationCanHandleResult rank = operationClass->CanHandle(
            operationType, false, sourceFolder, destinationFolder, destinationSpecification);
        // The one rank where the first registered class wins, because the search ends here; in the
        // other ranks a later class overwrites an earlier one.
        if (rank == chrFastest)
            return operationClass;
        // chrNo is also the size of byRank, so this test both drops refusals and keeps the index
        // inside the array.
        if (rank < chrNo)
            byRank[rank] = operationClass;
    }
    for (const TZelvoOperationClass *operationClass : byRank) {
        if (operationClass)
            return operationClass;
    }
    return nullptr;
}

// An index outside the list, negative ones included, gives null; the cast to size_t happens only
// after the range check. GetProcess works the same way.
const TZelvoOperationClass *TZelvoOperationHandler::GetOperationClass(int index) const
{
    return index >= 0 && index < OperationCount() ? fList[size_t(index)] : nullptr;
}

TZelvoProcess *TZelvoOperationHandler::GetProcess(int index) const
{
    return index >= 0 && index < ProcessCount() ? fProcessList[size_t(index)] : nullptr;
}

TZelvoOperation *TZelvoOperationHandler::CreateOperator(TZelvoBaseProcess *process,
                                                        TZelvoOperationType operationType,
                                                        TZelvoFolder *sourceFolder,
                                                        TZelvoFolder *destinationFolder,
                                                        const QString &destinationSpecification)
{
    if (!sourceFolder)
        return nullptr;
    const TZelvoOperationClass *operationClass
        = GetOperation(operationType, sourceFolder, destinationFolder, destinationSpecification);
    if (!operationClass)
        return nullptr;
    // Both null returns lie before this point, so the folders are handed over only once there is
    // an operation to take them.
    TZelvoOperation *operation = operationClass->Create(process);
    operation->SetOperationType(operationType);
    operation->SetSourceFolder(sourceFolder);
    operation->SetDestinationFolder(destinationFolder);
    operation->SetDestinationSpecification(destinationSpecification);
    return operation;
}

TStartOperationResult TZelvoOperationHandler::StartOperations(TOperationRequest request)
{
    const TZelvoOperationType operationType = request.operationType;
    // The folders and options move into locals, so they are released on each return and on an
    // exception, up to the point where the dialog is given them.
    TZelvoFolderPtr source = std::move(request.source);
    TZelvoFolderPtr destination = std::move(request.destination);
    std::unique_ptr<TZelvoOperationExtraOptions> options = std::move(request.options);
    if (!source)
        return sorNotSupported;

    try {
        // Without a destination the operation works in the source folder or a temporary one.
        if (!destination) {
            if (options && options->SpecialOptions().contains(soTemporaryDestination)) {
                const QString temporary = GetProgramTempFolder();
                QDir().mkpath(temporary);
                destination = TZelvoFolderPtr(DiskFolderFromPath(temporary));
            }
            // Also reached when a temporary folder was asked for but DiskFolderFromPath gave none;
            // the operation then falls back to a clone of the source.
            if (!destination)
                destination = source->Clone(true);
        }
        // The default name of what the operation makes.
        QString specification;
        // Other operation types keep an empty specification, both in the support check and in the
        // dialog.
        if (operationType == otNewFolder)
            specification = GetLangText(40085);
        else if (operationType == otArchive)
            specification = GetLangText(40393);
        // ".." stands for the parent folder and is never worked on.
        for (int i = source->Count() - 1; i >= 0; --i) {
            if (source->GetFiles(i)->GetFileType() == ftUpFolder)
                source->DeleteFile(i, true);
        }
        // A target operation chosen by the caller decides alone.
        bool supported;
        // The registry is not consulted in this case: a refusal by the target operation ends the
        // request even if a registered class could serve it.
        if (options && options->TargetOperation()) {
            supported = options->TargetOperation()->CanHandle(
                            operationType, false, source.get(), destination.get(), specification)
                        != chrNo;
        } else {
            supported
                = CanHandle(operationType, false, source.get(), destination.get(), specification);
        }
        if (!supported)
            return sorNotSupported;
        // One operation dialog at a time.
        IZelvoOperationDialog *dialog = OperationDialog();
        // Returns without Finalize, since the open dialog still belongs to the earlier request.
        if (dialog->IsActive())
            return sorCancelled;
        dialog->Initialize(source, destination);
        // The options are moved away here, so later steps must ask the dialog, as
        // ExecuteOperation's last argument does. The parallel flag is true for 0 as well, although
        // RunningLimit treats 0 like 1; only negative limits make it false.
        dialog->SetRequest(
            operationType, fMaximumParallelProcesses > -1, specification, std::move(options), true);
        TStartOperationResult result = sorCancelled;
        TZelvoProcess *process = nullptr;
        try {
            if (dialog->Execute()) {
                // Stays the result when the dialog was confirmed but CreateOperation returns no
                // operation.
                result = sorOKWithError;
                // Read now: the view may have gone while the dialog was open.
                process = AddProcess(request.Container());
                // A program outside may take the operation over as XML.
                bool takenOver = false;
                if (OnOperationExtern) {
                    bool status = false;
                    OnOperationExtern(QString(), status);
                    if (status) {
                        // The XML is built only after the first call has shown interest. Resetting
                        // status makes the second call answer afresh; otherwise the earlier yes
                        // would count as taking over.
                        const QString xml = dialog->CreateOperationXML();
                        status = false;
                        OnOperationExtern(xml, status);
                        takenOver = status;
                    }
                }
                if (takenOver) {
                    result = sorOK;
                } else if (TZelvoOperation *operation = dialog->CreateOperation(process)) {
                    // May set process to null. If it does not, because the start was refused or
                    // the work already ran on the main thread, the delete below frees the process.
                    result = ExecuteOperation(process, operation, dialog->OperationExOptions());
                }
                // A process not handed to a thread is done with.
                delete process;
                // Keeps the catch block from deleting the same process a second time.
                process = nullptr;
            }
        } catch (...) {
            // Covers an exception before the thread took over; after that process is null and the
            // delete does nothing. Finalize runs here too, so the dialog is closed off for the
            // next request.
            delete process;
            dialog->Finalize();
            throw;
        }
        dialog->Finalize();
        return result;
    } catch (const std::exception &error) {
        // Nothing of a failed start may reach the command or the slot that asked.
        qWarning("Starting the operation failed: %s", error.what());
        return sorNotSupported;
    }
}

// Settles the finish folder and the question of rights first, then chooses between running at
// once, waiting and running on a thread. Each return before the thread start leaves process set,
// and so with the caller.
TStartOperationResult
TZelvoOperationHandler::ExecuteOperation(TZelvoProcess *&process,
                                         TZelvoOperation *operation,
                                         TZelvoOperationExOptions operationExOptions)
{
    if (!process || !operation)
        return sorNotSupported;
    // The folder shown when the process finishes.
    if (TZelvoFolder *destination = operation->DestinationFolder();
        destination && destination->Folder())
        process->SetFinishInfoFolder(destination->Folder());
    else if (TZelvoFolder *source = operation->SourceFolder(); source && source->Folder())
        process->SetFinishInfoFolder(source->Folder());
    // Without administrator rights and without a way to restart, any answer but Ignore cancels.
    // Where a restart is possible, the next branch asks instead: Yes returns sorElevationRequired
    // and starts nothing here, while Ignore goes on with the present rights.
    if (!IsUserAdmin() && operation->RequireElevation() && !CanRestartElevated()) {
        // A restart that cannot happen is not offered: the user hears why, and may still try.
        if (MessageDlgViaHook(GetLangText(kTextElevationUnavailable),
                              TMsgDlgType::mtWarning,
                              {mbCancel, mbIgnore},
                              0)
            != mrIgnore)
            return sorCancelled;
    } else if (!IsUserAdmin() && operation->RequireElevation()) {
        const int answer = MessageDlgViaHook(
            GetLangText(41282), TMsgDlgType::mtConfirmation, {mbYes, mbCancel, mbIgnore}, 0);
        if (answer == mrCancel)
            return sorCancelled;
        if (answer == mrYes)
            return sorElevationRequired;
    }
    process->SetLinkState(lsNone);
    // Execute returns only when it is done, and process stays set, so StartOperations frees it
    // straight afterwards.
    if (operationExOptions.contains(ooExecuteInMainThread)) {
        process->SetState(psRunning);
        process->Execute(false);
        return sorOK;
    }
    // A linked operation waits while the running limit is reached.
    const bool offersLink = operation->GetAvailableOperationOptions().contains(ooLinked);
    if (offersLink)
        process->SetCanLink(true);
    // Only linked operations wait; others start whatever the count, yet still count as running for
    // later ones. With a limit of 1 and one process running, 1 >= 1 makes a linked newcomer wait.
    if (offersLink && operation->OperationOptions().contains(ooLinked)
        && GetProcessesRunning() >= RunningLimit()) {
        process->SetState(psLinkWaiting);
        process->SetLinkState(lsLinked);
    } else {
        process->SetState(psRunning);
    }
    // The pointer is cleared before the thread starts, because a process with a running thread
    // frees itself and the caller must not delete it too. process is a reference to the caller's
    // variable, hence the local copy for the last call.
    TZelvoProcess *started = process;
    process = nullptr;
    // Called for a waiting process as well. StartWaitingProcesses later changes only the state and
    // starts no thread, so the thread has to exist by then.
    started->ExecuteThread(false);
    return sorOK;
}

// The process stays listed until its destructor calls RemoveProcess, so the plain delete in
// StartOperations also takes it off the list.
TZelvoProcess *TZelvoOperationHandler::AddProcess(IZelvoFileContainer *container)
{
    auto *process = new TZelvoProcess(this, container);
    fProcessList.push_back(process);
    return process;
}

// A process that is no longer listed is ignored, which the destructor and Clear rely on when they
// take one off before it is freed.
void TZelvoOperationHandler::RemoveProcess(TZelvoProcess *process)
{
    const auto found = std::find(fProcessList.begin(), fProcessList.end(), process);
    if (found != fProcessList.end())
        fProcessList.erase(found);
}

// -1 and 0 give 1, 3 gives 3. The result is at least 1, so linked processes can get their turn
// once nothing else runs.
int TZelvoOperationHandler::RunningLimit() const
{
    return fMaximumParallelProcesses > 0 ? fMaximumParallelProcesses : 1;
}

// Works on a copy of the list in walking order, so changes to fProcessList during SetState cannot
// upset the loop. For A, B, C, D and a given B the order is C, D, A; B itself is left out. Null or
// an unlisted process means the whole list from the front.
void TZelvoOperationHandler::StartWaitingProcesses(TZelvoProcess *process)
{
    std::vector<TZelvoProcess *> walk;
    const auto found = process ? std::find(fProcessList.begin(), fProcessList.end(), process)
                               : fProcessList.end();
    if (found == fProcessList.end()) {
        walk = fProcessList;
    } else {
        walk.assign(found + 1, fProcessList.end());
        walk.insert(walk.end(), fProcessList.begin(), found);
    }
    int running = GetProcessesRunning();
    const int limit = RunningLimit();
    for (TZelvoProcess *candidate : walk) {
        if (running >= limit)
            break;
        // Listed still: starting one process may not end another, but stay on the safe side.
        if (std::find(fProcessList.begin(), fProcessList.end(), candidate) == fProcessList.end())
            continue;
        if (candidate->State() == psLinkWaiting) {
            // The count is kept by hand from here on: with a limit of 3 and one running, two
            // waiting processes are released and the loop stops.
            candidate->SetState(psRunning);
            ++running;
        }
    }
}

// The key is made before the lock is taken, so readers hold it only for the search. The search
// depends on SetIgnoreFiles keeping the list sorted and lower-cased.
bool TZelvoOperationHandler::IsIgnoredFile(const QString &fileName) const
{
    const QString key = ignoredNameKey(fileName);
    if (key.isEmpty())
        return false;
    std::shared_lock lock(fIgnoreLock);
    return std::binary_search(fIgnoreFiles.cbegin(), fIgnoreFiles.cend(), key);
}

QString TZelvoOperationHandler::IgnoreFiles() const
{
    std::shared_lock lock(fIgnoreLock);
    return fIgnoreFiles.join(u';');
}

// "Thumbs.db;;desktop.ini;THUMBS.DB" becomes "desktop.ini", "thumbs.db". Parts are not trimmed, so
// a space beside a semicolon belongs to the name.
void TZelvoOperationHandler::SetIgnoreFiles(const QString &value)
{
    QStringList names;
    for (const QString &part : value.split(u';')) {
        // An empty part would make every nameless path "ignored": it ignores nothing.
        if (!part.isEmpty())
            names.append(part.toLower());
    }
    // Sorting comes before std::unique, which removes only neighbouring duplicates, and it also
    // gives IsIgnoredFile the order its binary search needs.
    names.sort();
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // Locked only to store the finished list, so other threads see either the old list or the new
    // one, never a half-built one.
    std::unique_lock lock(fIgnoreLock);
    fIgnoreFiles = names;
}

// The two numbers and the ignore list pass their current value as the fallback; the switches pass
// fixed defaults, so loading without their keys resets them.
bool TZelvoOperationHandler::LoadSettings(TTreeFilerNode &settings)
{
    fMaximumParallelProcesses = settings.ReadInteger(QStringLiteral("MaximumParallelProcesses"),
                                                     fMaximumParallelProcesses);
    fOperationPinTime = settings.ReadInteger(QStringLiteral("OperationPinTime"), fOperationPinTime);
    fDefaultDeleteToRecycleBin = settings.ReadBool(QStringLiteral("DeleteToRecycleBin"), true);
    // IgnoreFiles releases its shared lock on return, before SetIgnoreFiles asks for the exclusive
    // one; holding both on one thread would deadlock.
    SetIgnoreFiles(settings.ReadString(QStringLiteral("IgnoreFiles"), IgnoreFiles()));
    // Only 1 means maximized. As 1 is also the fallback, loading without this key turns the switch
    // on, although the field starts as false.
    fProgressDefaultMaximized
        = settings.ReadInteger(QStringLiteral("OperationBarDefaultState"), 1) == 1;
    ConfirmationYesToAllDefault
        = settings.ReadBool(QStringLiteral("ConfirmationYesToAllDefault"), false);
    fGenerateWebCompatibleArchiveName
        = settings.ReadBool(QStringLiteral("GenerateWebCompatibleArchiveName"), false);
    fNotifyCompletion = settings.ReadBool(QStringLiteral("OperationNotifyCompletion"), true);
    return true;
}

// Reads the last entry anew on each pass, because an aborted process may already have taken itself
// off the list.
void TZelvoOperationHandler::Clear()
{
    while (!fProcessList.empty()) {
        TZelvoProcess *process = fProcessList.back();
        if (process->HasThread()) {
            // After this call the process may be gone, so the pointer is only compared with the
            // list entries and is used again only if it is still listed.
            process->Abort(true);
            // Its thread's end freed it and took it off the list; one whose end could not run
            // (the program is ending) leaves the list here.
            const auto still = std::find(fProcessList.begin(), fProcessList.end(), process);
            if (still != fProcessList.end()) {
                fProcessList.erase(still);
                process->DetachFromHandler();
            }
        } else {
            fProcessList.pop_back();
            process->DetachFromHandler();
            process->SetState(psAborted);
            delete process;
        }
    }
}

// Counts psRunning alone; a process in psLinkWaiting takes up no place under the limit although it
// is listed.
int TZelvoOperationHandler::GetProcessesRunning() const
{
    return int(
        std::count_if(fProcessList.begin(), fProcessList.end(), [](const TZelvoProcess *process) {
            return process->State() == psRunning;
        }));
}

double TZelvoOperationHandler::TotalTransferSpeed() const
{
    double total = 0;
    for (const TZelvoProcess *process : fProcessList)
        total += process->TransferSpeed();
    return total;
}

// Processes that report no fraction are left out of the divisor instead of counting as 0:
// fractions 0.5 and 0.9 beside one without a value give 0.7.
double TZelvoOperationHandler::AverageProgress() const
{
    double sum = 0;
    int counted = 0;
    for (const TZelvoProcess *process : fProcessList) {
        if (process->State() == psFinished)
            continue;
        double fraction = 0;
        if (process->ProgressFraction(fraction)) {
            sum += fraction;
            ++counted;
        }
    }
    return counted > 0 ? sum / counted : 0;
}

void TZelvoOperationHandler::SetProgressItems(std::unique_ptr<QObject> items)
{
    fProgressItems = std::move(items);
}

// Falls back to the direct dialog made in the constructor, so the result is not null and
// StartOperations can use it unchecked.
IZelvoOperationDialog *TZelvoOperationHandler::OperationDialog() const
{
    return fOperationDialog ? fOperationDialog : fDirectDialog.get();
}

void TZelvoOperationHandler::ProgressPostButtonClick(TZelvoProgressButtonType button,
                                                     const TZelvoFile *finishInfoFile,
                                                     const TZelvoFile *finishInfoFolder,
                                                     IZelvoFileContainer *finishInfoContainer,
                                                     const QStringList &log,
                                                     TZelvoProgressLinkState linkState,
                                                     int undoGroupID)
{
    switch (button) {
    case pbtPause:
        // A container and a folder are required, but the file may be null and is passed on as it
        // is. The casts only fit LocateItem's non-const parameters.
        if (finishInfoContainer && finishInfoFolder) {
            finishInfoContainer->LocateItem(const_cast<TZelvoFile *>(finishInfoFolder),
                                            const_cast<TZelvoFile *>(finishInfoFile));
        }
        break;
    case pbtDetail:
        ShowLogViaHook(GetLangText(40994), GetLangText(40995), log);
        break;
    case pbtLink:
        // Acts only for a bar in the undo state and only when a handler is installed, since
        // calling an empty std::function would throw.
        if (linkState == lsUndo && OnUndoButtonClick)
            OnUndoButtonClick(undoGroupID);
        break;
    case pbtClose:
        break;
    }
}

// The new object is not stored here because its constructor sets liveOperationHandler. Nothing
// guards against two threads making it at once, so the first call belongs on the main thread.
TZelvoOperationHandler *GlobalOperationHandler()
{
    if (!liveOperationHandler)
        new TZelvoOperationHandler; // registers itself
    return liveOperationHandler;
}

bool GlobalOperationHandlerAssigned()
{
    return liveOperationHandler != nullptr;
}

// The destructor sets the pointer back to null, so a second call does nothing, and a later
// GlobalOperationHandler makes a new handler without the registered classes or settings of the old
// one.
void FreeGlobalOperationHandler()
{
    delete liveOperationHandler;
}
