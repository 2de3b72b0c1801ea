#include "filesystem/tzelvofolderenumerationthread.h"

#include <QtGlobal>

#include <chrono>
#include <thread>

TZelvoFolderEnumerationThread::TZelvoFolderEnumerationThread(
    TZelvoFolder *aFolder,
    TZelvoEnumerationOption aOptions,
    TFolderItemAvailableEvent onItemAvailable,
    std::function<void(TZelvoFolderEnumerationThread *)> onTerminateEvent)
    : TMirelThread(QStringLiteral("Folder listing"))
    , Options(aOptions)
    , Folder(aFolder)
    , fOnThreadItemAvailable(std::move(onItemAvailable))
    , fOnTerminateEvent(std::move(onTerminateEvent))
{
    SetFreeOnTerminate(true);
    OnTerminate = [this](TMirelThread *) {
        fTerminateHandled = true;
        if (fOnTerminateEvent)
            fOnTerminateEvent(this);
    };
}

void TZelvoFolderEnumerationThread::Execute()
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    bool opened = false;
    try {
        opened = Folder->OpenFolder(Options);
        if (!opened) {
            Flags = {afFinished, afError};
            report();
        } else {
            Flags = {afFolderOpen};
            report();
            Flags = {afFirstItem, afNewAvailable};
            // The listing may already be over when the folder listed everything at once.
            while (!Terminated() && Folder->FolderStates().contains(fsEnumerating)
                   && Folder->ThreadedIterateItem(NewZelvoItem)) {
                if (Folder->FolderStates().contains(fsUpdateDuringThread)
                    && Clock::now() - last > std::chrono::milliseconds(BatchIntervalMs)) {
                    report();
                    Flags.exclude(afFirstItem);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    last = Clock::now();
                }
            }
            NewZelvoItem = nullptr;
            Flags += {afFinished};
            // The view keeps what came and shows why the rest did not.
            if (Folder->ListingFailed())
                Flags += {afError};
            report();
            Folder->endListing();
        }
    } catch (...) {
        NewZelvoItem = nullptr;
        const std::exception_ptr error = std::current_exception();
        if (opened)
            Folder->endListing();
        // The view must learn that the listing is over, or it stays busy for good.
        if (Folder->fErrorMessage.isEmpty())
            Folder->fErrorMessage = ExceptionText(error);
        Flags = {afFinished, afError};
        report();
        if (Options.contains(eoDestroyAfterEnumeration))
            Folder->AddFolderStates({fsDestroying});
        std::rethrow_exception(error);
    }
    if (Options.contains(eoDestroyAfterEnumeration))
        Folder->AddFolderStates({fsDestroying});
}

void TZelvoFolderEnumerationThread::report()
{
    Synchronize([this] {
        const TZelvoFolderStates states = Folder->FolderStates();
        if (states.contains(fsDestroying) || states.contains(fsEnumerationAborted))
            return;
        // No exception of the receiver may end the listing half-way or cross into this thread.
        try {
            Folder->UpdateStatusText();
            if (fOnThreadItemAvailable)
                fOnThreadItemAvailable(Folder, PreviousIndex, Flags);
        } catch (const std::exception &e) {
            qWarning("A listing report failed: %s", e.what());
        } catch (...) {
            qWarning("A listing report failed");
        }
    });
}

void TZelvoFolderEnumerationThread::DoTerminate()
{
    TMirelThread::DoTerminate();
    // The main thread no longer takes calls (the program is ending): the folder must still forget
    // this thread before it frees itself.
    if (!fTerminateHandled)
        TZelvoFolder::threadEndedUnhandled(Folder, this);
}
