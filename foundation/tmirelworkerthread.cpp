/*
 * Delivers a job's results to its owner through blocking calls on the main thread, with the
 * owner's registration tested inside each call. DoTerminate hands over the final result, takes the
 * job out of the registry and then runs the base end processing.
 */
#include "foundation/tmirelworkerthread.h"

#include "foundation/tmirelworkerthreads.h"

TMirelWorkerThread::TMirelWorkerThread(void *owner, TWorkDoneEvent onWorkDone)
    : OnWorkDone(std::move(onWorkDone))
    , fOwner(owner)
{
    SetFreeOnTerminate(true);
}

void TMirelWorkerThread::Start()
{
    throw EMirelThreadError(QStringLiteral("Use WorkerThreads object instead"));
}

void TMirelWorkerThread::StartWork()
{
    // Qualified, because the override throws.
    TMirelThread::Start();
}

bool TMirelWorkerThread::OwnerReachable() const
{
    return !fOwnerGone.load() && WorkerThreads().OwnerExists(fOwner);
}

void TMirelWorkerThread::SubWorkDone(const std::any &data)
{
    // The registration is checked when the call runs on the main thread, not when it is queued:
    // the owner may unregister while the call waits.
    Synchronize([this, &data] {
        if (OwnerReachable())
            DoSubWorkDone(data);
    });
}

bool TMirelWorkerThread::SyncMethod(const std::function<void()> &method)
{
    // Synchronize also returns true when the lambda ran but found the owner gone, so the answer
    // needs a flag of its own.
    bool ran = false;
    Synchronize([this, &method, &ran] {
        if (!OwnerReachable())
            return;
        ran = true;
        method();
    });
    return ran;
}

void TMirelWorkerThread::DoWorkDone()
{
    if (OnWorkDone)
        OnWorkDone(this);
}

void TMirelWorkerThread::DoSubWorkDone(const std::any &data)
{
    if (OnSubWorkDone)
        OnSubWorkDone(this, data);
}

void TMirelWorkerThread::DoTerminate()
{
    // Held until the end so that a throwing DoWorkDone neither keeps the job in the registry nor
    // skips OnTerminate.
    std::exception_ptr workDoneError;
    try {
        Synchronize([this] {
            if (OwnerReachable())
                DoWorkDone();
        });
    } catch (...) {
        workDoneError = std::current_exception();
    }
    WorkerThreads().RemoveThread(this);
    TMirelThread::DoTerminate();
    if (workDoneError)
        ReportException(workDoneError);
}
