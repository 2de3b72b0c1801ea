#pragma once

#include "filesystem/tzelvofolder.h"
#include "foundation/tmirelthread.h"

#include <QElapsedTimer>
#include <QEvent>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Lists one folder in the background and reports to the view on the main thread: afFolderOpen
// once the listing is open, batches of new items at most every 250 ms, or the shorter interval
// the view asked for, while listing (only for folders with fsUpdateDuringThread; the first one as
// soon as it holds the first-batch size when one was set), and afFinished at the end (with afError
// when the folder's listing missed entries); [afFinished, afError] when the listing cannot be
// opened or fails.
//
// The thread never waits for a report: it hands each one over and lists on. Items listed since
// the last report travel with it and join the folder on the main thread just before the view
// hears of them, so each report holds only new items, from the index it gives to the end of the
// folder, and every item reaches the view exactly once. Reports the main thread has not handled
// yet when the thread ends are handled by its termination handler, before the folder may go. No
// report reaches the view once the folder is aborted or released. The thread frees itself when it
// ends, after its termination handler has run on the main thread; a receiver that lets events
// through inside a report (a tool opening) holds that end, and the object, until it returns.
class TZelvoFolderEnumerationThread final : public TMirelThread
{
public:
    // Made not started; the folder starts it once it has registered it.
    TZelvoFolderEnumerationThread(
        TZelvoFolder *aFolder,
        const TZelvoListingParameters &aParameters,
        TFolderItemAvailableEvent onItemAvailable,
        std::function<void(TZelvoFolderEnumerationThread *)> onTerminateEvent);

    // The slot that ThreadedIterateItem fills (the item itself goes with the next report).
    TZelvoFile *NewZelvoItem = nullptr;
    const TZelvoEnumerationOption Options;
    TZelvoFolder *const Folder; // not owned
    // Items after which the first batch goes without waiting for the interval; 0: none.
    const int FirstBatchSize;
    TItemAvailableFlags Flags; // listing thread only
    // Handed to the event by reference (main thread only): the position of the first item the
    // view has not heard of, moved past the folder's last item after each report.
    int PreviousIndex = 0;

    // The least time between two batch reports, unless the listing was given another.
    static constexpr int BatchIntervalMs = TZelvoListingParameters::DefaultBatchIntervalMs;
    // This listing's least time between two batch reports.
    const int BatchInterval;
    // Items after which a batch goes once the interval has passed, when the main thread has
    // handed over every report before it; 0: none (see TZelvoListingParameters::batchLimit).
    const int BatchLimit;

    // Main thread: the event a listing thread posts to have its reports handed over, and its
    // handling.
    static QEvent::Type HandOverEventType();
    static void HandOverRequested(QEvent *event);

protected:
    void Execute() override;
    void DoTerminate() override;

private:
    struct TReport
    {
        TItemAvailableFlags flags;
        std::vector<std::unique_ptr<TZelvoFile>> items;
    };
    // Lets a handover that the main thread runs late find out that the thread is gone.
    struct TGate
    {
        std::atomic<TZelvoFolderEnumerationThread *> thread{nullptr}; // null once it has ended
    };
    class THandOverEvent;

    ~TZelvoFolderEnumerationThread() override;
    // Listing thread: queues a report with the items listed since the last one and asks the main
    // thread to handle it; never waits.
    void report();
    // Listing thread: whether the batch listed since the last report goes now, since that long
    // after it, with reported items sent before.
    bool batchDue(std::chrono::steady_clock::duration since, size_t batch, size_t reported);
    // Main thread: handles the queued reports; batches closer than BatchInterval to the last
    // one wait (joined with what follows) unless all is handed over now.
    void handOver(bool all);
    void handOverQueued(bool all);
    void deliver(TReport &report);
    // Main thread: the last handover, then the folder hears that the thread has ended.
    void end();
    void postHandOver(int delayMs);

    TFolderItemAvailableEvent fOnThreadItemAvailable;
    std::function<void(TZelvoFolderEnumerationThread *)> fOnTerminateEvent;
    const std::function<void()> fBeforeListing;
    std::atomic<bool> fTerminateHandled{false};

    std::mutex fLock;
    std::vector<TReport> fQueued; // guarded by fLock
    bool fPosted = false;         // guarded by fLock: a handover is on its way

    // Set once when made; the listing thread copies it into each handover it posts.
    const std::shared_ptr<TGate> fGate;
    // Set once when made (on the main thread): the object the handovers are posted to.
    QObject *fReceiver = nullptr;

    // Main thread only.
    std::vector<TReport> fWaiting; // taken from the queue, held back by the batch interval
    QElapsedTimer fSinceBatch;     // since the last batch reached the view
    bool fTimerPending = false;
    bool fHandingOver = false;   // a handover is under way (its receiver may run events)
    bool fHandOverAgain = false; // one was asked for meanwhile
    bool fEndPending = false;    // the thread ended meanwhile: the end follows the handover
};
