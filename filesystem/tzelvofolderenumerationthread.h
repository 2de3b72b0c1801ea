#pragma once

#include "filesystem/tzelvofolder.h"
#include "foundation/tmirelthread.h"

#include <atomic>
#include <functional>

// Lists one folder in the background and reports to the view on the main thread (each report is a
// synchronous call the thread waits for): afFolderOpen once the listing is open, batches of new
// items at most every 250 ms while listing (only for folders with fsUpdateDuringThread), and
// afFinished at the end (with afError when the folder's listing missed entries); [afFinished,
// afError] when the listing cannot be opened or fails. No report reaches the view once the folder
// is aborted or released. The thread frees itself when it ends, after its termination handler has
// run on the main thread.
class TZelvoFolderEnumerationThread final : public TMirelThread
{
public:
    // Made not started; the folder starts it once it has registered it.
    TZelvoFolderEnumerationThread(
        TZelvoFolder *aFolder,
        TZelvoEnumerationOption aOptions,
        TFolderItemAvailableEvent onItemAvailable,
        std::function<void(TZelvoFolderEnumerationThread *)> onTerminateEvent);

    // The slot that ThreadedIterateItem fills (the item itself belongs to the folder).
    TZelvoFile *NewZelvoItem = nullptr;
    const TZelvoEnumerationOption Options;
    TZelvoFolder *const Folder; // not owned
    TItemAvailableFlags Flags;
    // Handed to the event by reference: the receiver's bookmark in the folder.
    int PreviousIndex = 0;

    // The least time between two batch reports.
    static constexpr int BatchIntervalMs = 250;

protected:
    void Execute() override;
    void DoTerminate() override;

private:
    ~TZelvoFolderEnumerationThread() override = default;
    void report();

    TFolderItemAvailableEvent fOnThreadItemAvailable;
    std::function<void(TZelvoFolderEnumerationThread *)> fOnTerminateEvent;
    std::atomic<bool> fTerminateHandled{false};
};
