#include "foundation/tmainthreadcallqueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <chrono>
#include <thread>

namespace {
// Taken during static initialisation, which runs on the process's initial thread.
const std::thread::id kMainThreadCallQueueMainThread = std::this_thread::get_id();
const QEvent::Type kMainThreadCallWakeEvent = QEvent::Type(QEvent::User + 0x3A1);
} // namespace

// Receives the wake-up events on the main thread. It reads nothing of the event: the queue's own
// lock orders everything the posting thread did before the main thread runs the calls.
class TMainThreadCallPump : public QObject
{
public:
    explicit TMainThreadCallPump(TMainThreadCallQueue *queue)
        : fQueue(queue)
    {}

protected:
    void customEvent(QEvent *) override { fQueue->ProcessPending(); }

private:
    TMainThreadCallQueue *fQueue;
};

TMainThreadCallQueue::TMainThreadCallQueue()
{
    AttachToEventLoop();
}

TMainThreadCallQueue::~TMainThreadCallQueue()
{
    Shutdown();
    delete fPump;
}

bool TMainThreadCallQueue::IsMainThread()
{
    return std::this_thread::get_id() == kMainThreadCallQueueMainThread;
}

void TMainThreadCallQueue::AttachToEventLoop()
{
    if (!IsMainThread() || !QCoreApplication::instance())
        return;
    std::lock_guard lock(fLock);
    if (fPump || fShutDown)
        return;
    fPump = new TMainThreadCallPump(this);
    // Calls queued before there was a pump still need their wake-up.
    if (!fQueue.empty())
        PostWakeLocked();
}

void TMainThreadCallQueue::PostWakeLocked()
{
    if (!fPump || fWakePosted || fShutDown)
        return;
    fWakePosted = true;
    // Posted under fLock so that the pump, which takes fLock first, sees the event's allocation
    // as happened-before its deletion.
    QCoreApplication::postEvent(fPump, new QEvent(kMainThreadCallWakeEvent));
}

bool TMainThreadCallQueue::Run(const std::function<void()> &call)
{
    if (IsMainThread()) {
        if (IsShutDown())
            return false;
        call();
        return true;
    }
    TCall entry;
    entry.fCall = &call;
    std::unique_lock lock(fLock);
    if (fShutDown)
        return false;
    fQueue.push_back(&entry);
    ++fGeneration;
    fMainWakeUp.notify_all();
    PostWakeLocked();
    fCallDone.wait(lock, [&entry] {
        return entry.fState == TCall::csDone || entry.fState == TCall::csCancelled;
    });
    if (entry.fState == TCall::csCancelled)
        return false;
    lock.unlock();
    if (entry.fError)
        std::rethrow_exception(entry.fError);
    return true;
}

int TMainThreadCallQueue::ProcessPending()
{
    if (!IsMainThread())
        return 0;
    int count = 0;
    for (;;) {
        TCall *entry = nullptr;
        {
            std::lock_guard lock(fLock);
            fWakePosted = false;
            if (fQueue.empty())
                break;
            entry = fQueue.front();
            fQueue.pop_front();
            entry->fState = TCall::csRunning;
        }
        try {
            (*entry->fCall)();
        } catch (...) {
            entry->fError = std::current_exception();
        }
        {
            std::lock_guard lock(fLock);
            entry->fState = TCall::csDone;
        }
        // Every caller waits on the one condition and checks its own entry.
        fCallDone.notify_all();
        ++count;
    }
    return count;
}

bool TMainThreadCallQueue::WaitFor(const std::function<bool()> &done, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const bool limited = timeoutMs >= 0;
    const Clock::time_point deadline
        = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    const bool serve = IsMainThread();
    for (;;) {
        uint64_t generation;
        {
            std::lock_guard lock(fLock);
            generation = fGeneration;
        }
        if (serve)
            ProcessPending();
        if (done())
            return true;
        std::unique_lock lock(fLock);
        const auto woken = [&] {
            return fGeneration != generation || (serve && !fQueue.empty());
        };
        if (limited) {
            if (!fMainWakeUp.wait_until(lock, deadline, woken)) {
                lock.unlock();
                return done();
            }
        } else {
            fMainWakeUp.wait(lock, woken);
        }
    }
}

void TMainThreadCallQueue::Wake()
{
    {
        std::lock_guard lock(fLock);
        ++fGeneration;
    }
    fMainWakeUp.notify_all();
}

// The pump stays: a queued call may shut the queue down from inside the pump's event, and no
// wake-up is posted once the queue is shut down.
void TMainThreadCallQueue::Shutdown()
{
    {
        std::lock_guard lock(fLock);
        fShutDown = true;
        for (TCall *entry : fQueue)
            entry->fState = TCall::csCancelled;
        fQueue.clear();
        ++fGeneration;
    }
    fCallDone.notify_all();
    fMainWakeUp.notify_all();
}

bool TMainThreadCallQueue::IsShutDown() const
{
    std::lock_guard lock(fLock);
    return fShutDown;
}

int TMainThreadCallQueue::PendingCount() const
{
    std::lock_guard lock(fLock);
    return int(fQueue.size());
}

TMainThreadCallQueue &MainThreadCalls()
{
    static TMainThreadCallQueue *const queue = new TMainThreadCallQueue;
    return *queue;
}

bool RunInMainThread(const std::function<void()> &call)
{
    return MainThreadCalls().Run(call);
}

bool WaitInMainThread(const std::function<bool()> &done, int timeoutMs)
{
    return MainThreadCalls().WaitFor(done, timeoutMs);
}

namespace {
void shutDownMainThreadCallsAtExit()
{
    MainThreadCalls().Shutdown();
}

// The application object comes and goes on the main thread: the queue is served by its event
// loop while it lives and refuses calls once it is gone.
void attachMainThreadCallsToApplication()
{
    MainThreadCalls().AttachToEventLoop();
    qAddPostRoutine(shutDownMainThreadCallsAtExit);
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(attachMainThreadCallsToApplication)
