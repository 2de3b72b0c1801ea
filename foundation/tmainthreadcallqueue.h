#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

class QObject;

// The synchronous call into the main thread. A thread queues a call and waits until the main
// thread has run it; the main thread runs queued calls from its event loop and whenever it waits
// for another thread through WaitFor. Every main-thread wait for a thread must be such a WaitFor
// (never a plain join or blocking wait), so a main thread that waits for a thread which waits for
// the main thread keeps serving it instead of deadlocking.
//
// Rules:
// - The main thread is the process's initial thread (the one that runs main() and owns the
//   application object).
// - Without an application object, or while the main thread neither returns to its event loop
//   nor waits through WaitFor, queued calls wait.
// - After Shutdown every new call is refused and every queued call that has not started is
//   cancelled: the waiting caller returns false at once. Calls never hang past shutdown. The
//   global queue shuts down when the application object is destroyed.
// - An exception thrown by a call is caught on the main thread and rethrown in the caller.
//
// Safe on any thread except where a method says "main thread".
class TMainThreadCallQueue
{
public:
    // A queue made on the main thread while the application object exists is served by the event
    // loop; any other is served only by ProcessPending and WaitFor.
    TMainThreadCallQueue();
    // Shuts down; main thread.
    ~TMainThreadCallQueue();

    TMainThreadCallQueue(const TMainThreadCallQueue &) = delete;
    TMainThreadCallQueue &operator=(const TMainThreadCallQueue &) = delete;

    // Runs call on the main thread and blocks the caller until it has run; on the main thread it
    // runs at once. True when the call ran; false when it was refused or cancelled by Shutdown
    // (then it did not run). Rethrows what the call threw.
    bool Run(const std::function<void()> &call);

    // Main thread: runs every queued call, the ones queued meanwhile included; returns how many.
    int ProcessPending();

    // Main thread: runs queued calls until done() holds or timeoutMs has passed (negative: no
    // limit); returns done(). done() is checked after each wake-up, so whatever makes it true
    // must call Wake afterwards.
    bool WaitFor(const std::function<bool()> &done, int timeoutMs);

    // Makes a WaitFor in progress check its condition again.
    void Wake();

    void Shutdown();
    bool IsShutDown() const;
    // Calls queued and not yet started.
    int PendingCount() const;

    // Serves the queue from the event loop from now on; main thread, with an application object.
    // Nothing when it is already served or shut down.
    void AttachToEventLoop();

    static bool IsMainThread();

private:
    struct TCall
    {
        const std::function<void()> *fCall = nullptr;
        std::exception_ptr fError; // written by the main thread before fState becomes csDone
        enum { csQueued, csRunning, csDone, csCancelled } fState = csQueued;
    };

    void PostWakeLocked();
    friend class TMainThreadCallPump;

    mutable std::mutex fLock;
    std::condition_variable fCallDone;   // callers waiting for their call
    std::condition_variable fMainWakeUp; // WaitFor on the main thread
    std::deque<TCall *> fQueue;          // guarded by fLock
    uint64_t fGeneration = 0;            // guarded by fLock; counts wake-ups
    bool fShutDown = false;              // guarded by fLock
    bool fWakePosted = false;            // guarded by fLock; a wake-up event is on its way
    QObject *fPump = nullptr;            // guarded by fLock; lives on the main thread
};

// The program's queue. Made on first use; never freed, so that threads still running at exit
// find it (shut down).
TMainThreadCallQueue &MainThreadCalls();

// MainThreadCalls().Run(call).
bool RunInMainThread(const std::function<void()> &call);
// MainThreadCalls().WaitFor(done, timeoutMs); main thread.
bool WaitInMainThread(const std::function<bool()> &done, int timeoutMs);
