/*
 * Keeps a list of owners and a list of the jobs running for them. A job enters through Execute,
 * which checks its owner, lists it and starts it, and leaves through RemoveThread. Unregistering
 * an owner cuts its jobs off, drops one registration and, once none is left, marks the jobs still
 * listed.
 */
#include "foundation/tmirelworkerthreads.h"

#include "foundation/tmainthreadcallqueue.h"
#include "foundation/tmirelworkerthread.h"

#include <algorithm>

void TMirelWorkerThreads::RegisterThreadOwner(void *owner)
{
    std::lock_guard lock(CSOwners);
    fOwnerList.push_back(owner);
}

void TMirelWorkerThreads::UnregisterThreadOwner(void *owner)
{
    TerminateOwnerThreads(owner);
    bool gone;
    {
        std::lock_guard lock(CSOwners);
        const auto it = std::find(fOwnerList.begin(), fOwnerList.end(), owner);
        if (it != fOwnerList.end())
            fOwnerList.erase(it);
        // An owner registered twice still has one entry after the first erase, so gone is false
        // and its jobs stay unmarked.
        gone = std::find(fOwnerList.begin(), fOwnerList.end(), owner) == fOwnerList.end();
    }
    if (!gone)
        return;
    // An object made later at the same address may register; these jobs must not reach it.
    std::lock_guard lock(CSThreads);
    for (TMirelWorkerThread *thread : fThreads) {
        if (thread->Owner() == owner)
            thread->fOwnerGone.store(true);
    }
}

bool TMirelWorkerThreads::OwnerExists(void *owner) const
{
    std::lock_guard lock(CSOwners);
    return std::find(fOwnerList.begin(), fOwnerList.end(), owner) != fOwnerList.end();
}

void TMirelWorkerThreads::Execute(TMirelWorkerThread *thread)
{
    if (!OwnerExists(thread->Owner()))
        throw EMirelThreadError(QStringLiteral("Owner not registered"));
    {
        std::lock_guard lock(CSThreads);
        // Listed before the start, because a short job may end and remove itself before StartWork
        // returns; listed afterwards, its pointer would stay behind.
        fThreads.push_back(thread);
    }
    try {
        thread->StartWork();
    } catch (...) {
        // The caller keeps a job that failed to start and may release it, so the list must not
        // hold its pointer.
        RemoveThread(thread);
        throw;
    }
}

void TMirelWorkerThreads::TerminateOwnerThreads(void *owner)
{
    std::lock_guard lock(CSThreads);
    for (TMirelWorkerThread *thread : fThreads) {
        if (thread->Owner() != owner)
            continue;
        thread->OnWorkDone = nullptr;
        thread->Terminate();
    }
}

void TMirelWorkerThreads::RemoveThread(TMirelWorkerThread *thread)
{
    std::lock_guard lock(CSThreads);
    const auto it = std::find(fThreads.begin(), fThreads.end(), thread);
    if (it != fThreads.end())
        fThreads.erase(it);
}

int TMirelWorkerThreads::ThreadCount() const
{
    std::lock_guard lock(CSThreads);
    return int(fThreads.size());
}

bool TMirelWorkerThreads::MainThread()
{
    return TMainThreadCallQueue::IsMainThread();
}

TMirelWorkerThreads &WorkerThreads()
{
    static TMirelWorkerThreads *const registry = new TMirelWorkerThreads;
    return *registry;
}
