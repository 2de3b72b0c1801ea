#pragma once

#include "foundation/tmirelthread.h"

#include <any>
#include <atomic>
#include <functional>

// A short background job run for an owner (a window or any object that registered with
// WorkerThreads()). Its results reach the main thread through OnWorkDone when the job ends,
// OnSubWorkDone for intermediate data and SyncMethod for any other call, each only while the owner
// is registered at the moment the call runs on the main thread; a job never reaches an owner that
// has unregistered, also when a new owner registers at the same address later.
//
// Made on the main thread; started only by WorkerThreads().Execute; frees itself when it ends
// (Release it only when Execute refused to start it). Events run on the main thread while the job
// waits, so the owner needs no lock for what it receives.
class TMirelWorkerThread : public TMirelThread
{
public:
    using TWorkDoneEvent = std::function<void(TMirelWorkerThread *sender)>;
    using TSubWorkDoneEvent = std::function<void(TMirelWorkerThread *sender, const std::any &data)>;

    // owner identifies the owner only; it is never dereferenced here.
    explicit TMirelWorkerThread(void *owner, TWorkDoneEvent onWorkDone = {});

    void *Owner() const { return fOwner; }

    // Always fails with "Use WorkerThreads object instead": a job starts through the registry.
    void Start() override;

    // Main thread only (set before the start; cleared by the registry on the main thread).
    TWorkDoneEvent OnWorkDone;
    TSubWorkDoneEvent OnSubWorkDone;

protected:
    // Hands data to DoSubWorkDone on the main thread and waits until it has run; nothing when the
    // owner is no longer registered. data is not owned by the call.
    void SubWorkDone(const std::any &data);
    // Runs method on the main thread and waits for it; nothing when the owner is no longer
    // registered. True when it ran.
    bool SyncMethod(const std::function<void()> &method);

    // On the main thread, owner registered. Subclasses may deliver their results here instead of
    // through the events.
    virtual void DoWorkDone();
    virtual void DoSubWorkDone(const std::any &data);

    // Work done (owner registered), leave the registry, then the base end processing.
    void DoTerminate() override;

private:
    friend class TMirelWorkerThreads;
    void StartWork();
    // Main thread, inside a synchronous call.
    bool OwnerReachable() const;

    void *const fOwner;
    // Set by the registry when the owner's last registration went: later registrations of the
    // same address are someone else.
    std::atomic<bool> fOwnerGone{false};
};
