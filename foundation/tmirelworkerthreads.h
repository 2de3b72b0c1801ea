#pragma once

#include <mutex>
#include <vector>

class TMirelWorkerThread;

// The registry of worker jobs: the owners that may run jobs and the jobs running. It starts jobs
// only for registered owners and makes an owner that unregisters unreachable for its jobs, which
// are asked to terminate and not waited for.
//
// Owners register, unregister and start jobs on the main thread; ending jobs remove themselves
// from their own threads. The owner list and the thread list have a lock each, never held
// together.
class TMirelWorkerThreads
{
public:
    TMirelWorkerThreads() = default;
    TMirelWorkerThreads(const TMirelWorkerThreads &) = delete;
    TMirelWorkerThreads &operator=(const TMirelWorkerThreads &) = delete;

    // An owner registered twice stays registered until it unregisters twice.
    void RegisterThreadOwner(void *owner);
    // Terminates the owner's jobs (TerminateOwnerThreads), then removes one registration.
    void UnregisterThreadOwner(void *owner);
    bool OwnerExists(void *owner) const;

    // Lists and starts a made job. Fails with "Owner not registered" when its owner is not
    // registered; the job is then not started and stays the caller's (Release it).
    void Execute(TMirelWorkerThread *thread);
    // Main thread. Every running job of the owner loses its OnWorkDone and is asked to terminate;
    // nothing waits for them.
    void TerminateOwnerThreads(void *owner);
    // Called by an ending job.
    void RemoveThread(TMirelWorkerThread *thread);

    // The running jobs (for diagnostics and tests).
    int ThreadCount() const;

    // Whether the caller runs on the main thread.
    static bool MainThread();

private:
    std::vector<TMirelWorkerThread *> fThreads; // guarded by CSThreads
    std::vector<void *> fOwnerList;             // guarded by CSOwners
    mutable std::mutex CSThreads;
    mutable std::mutex CSOwners;
};

// The program's registry, made on first use (on the main thread). Never freed, so that jobs still
// ending at exit find it.
TMirelWorkerThreads &WorkerThreads();
