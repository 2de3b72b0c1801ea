/*
 * Restores an item on a worker thread and hands the item, or the exception, to the waiter through
 * fields under one lock. Execute publishes both together with the done flag; the waiter calls
 * WaitDone and, once that returns true, TakeFile.
 */
#include "filesystem/tcreatefromfilerthread.h"

#include "filesystem/tzelvofile.h"
#include "filesystem/zelvofilefiler.h"
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/ttreefilernode.h"

#include <chrono>

TCreateFromFilerThread::TCreateFromFilerThread(const TTreeFilerNode &node)
    : TMirelThread(QStringLiteral("Item restore"))
    , Filer(std::make_unique<TTreeFilerNode>())
{
    node.AssignTo(*Filer);
}

TCreateFromFilerThread::~TCreateFromFilerThread() = default;

bool TCreateFromFilerThread::Done() const
{
    std::lock_guard lock(fLock);
    return fDone;
}

bool TCreateFromFilerThread::WaitDone(int timeoutMs)
{
    // Blocking the main thread on the condition variable would stop it from serving queued calls.
    // The Wake at the end of Execute lets this wait look at Done again.
    if (TMainThreadCallQueue::IsMainThread())
        return WaitInMainThread([this] { return Done(); }, timeoutMs);
    std::unique_lock lock(fLock);
    return fDoneChanged.wait_for(
        lock, std::chrono::milliseconds(timeoutMs), [this] { return fDone; });
}

std::unique_ptr<TZelvoFile> TCreateFromFilerThread::TakeFile()
{
    std::lock_guard lock(fLock);
    if (fError) {
        const std::exception_ptr error = fError;
        // Cleared before raising, so a second call returns null instead of raising again.
        fError = nullptr;
        std::rethrow_exception(error);
    }
    return std::move(ZelvoFile);
}

void TCreateFromFilerThread::Execute()
{
    std::unique_ptr<TZelvoFile> item;
    std::exception_ptr error;
    try {
        item.reset(RestoreFileFromNode(*Filer));
    } catch (...) {
        // Handed to the waiter, as restoring without a thread would raise it there.
        error = std::current_exception();
    }
    {
        std::lock_guard lock(fLock);
        ZelvoFile = std::move(item);
        fError = error;
        fDone = true;
    }
    fDoneChanged.notify_all();
    MainThreadCalls().Wake();
}
