#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// A one-way gate between a test and a thread: the thread waits until the test opens it (a slow
// listing, a dead server, a job held mid-walk).
class TGate
{
public:
    void Open()
    {
        std::lock_guard lock(fLock);
        fOpen = true;
        fChanged.notify_all();
    }
    void Wait()
    {
        std::unique_lock lock(fLock);
        fReached = true;
        fChanged.notify_all();
        fChanged.wait(lock, [this] { return fOpen; });
    }
    // Wait with a safety net, for a thread the test must not hang on when it is never opened;
    // whether it was opened.
    bool WaitAtMost(std::chrono::seconds safety)
    {
        std::unique_lock lock(fLock);
        fReached = true;
        fChanged.notify_all();
        return fChanged.wait_for(lock, safety, [this] { return fOpen; });
    }
    // Whether a thread has come to the gate.
    bool Reached()
    {
        std::lock_guard lock(fLock);
        return fReached;
    }

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    bool fOpen = false;
    bool fReached = false;
};
