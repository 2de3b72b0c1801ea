#pragma once

#include "filesystem/zelvofiletypes.h"
#include "foundation/tmirelthread.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class TZelvoFile;
class TZelvoProcess;

// Set once, when an operation thread has ended; shared between the process, its thread and the
// waiters, so that a waiter outlives the process. Any thread.
class TOperationThreadEnd
{
public:
    void Set();
    bool IsSet() const;
    // Blocks until Set; never on a thread that the ending thread waits for (the main thread).
    void Wait();

private:
    mutable std::mutex fLock;
    std::condition_variable fChanged;
    bool fEnded = false; // guarded by fLock
};

// The worker thread of one process: runs the process's steps and carries its calls that need the
// main thread there, waiting for them (a synchronous call through the call queue). Made not
// started; frees itself when it has ended, after its process's end handling ran on the main thread.
class TOperationThread : public TMirelThread
{
public:
    explicit TOperationThread(TZelvoProcess *owner);

    TZelvoProcess *Owner() const { return fOwner; }

    // Runs call on the main thread and waits for it; false when it could not run (the program is
    // ending): then nothing was asked.
    bool CarryToMainThread(const std::function<void()> &call);
    // Reports an item to the change hub from the main thread.
    void SafeUpdateItem(TZelvoFile *item, TZelvoUpdateType updateType, TZelvoHighLight highLight);

protected:
    // A mild step below the priority of the thread that started it; the process's run.
    void Execute() override;
    // After the end handling (which frees the process): marks the thread ended for waiters.
    void DoTerminate() override;

private:
    TZelvoProcess *fOwner;
    std::shared_ptr<TOperationThreadEnd> fEnded;
};
