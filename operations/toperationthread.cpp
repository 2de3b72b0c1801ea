#include "operations/toperationthread.h"

#include "filesystem/tzelvocontainers.h"
#include "foundation/tmainthreadcallqueue.h"
#include "operations/tzelvooperation.h"
#include "operations/tzelvoprocess.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace zelvoprocess {
extern thread_local TZelvoProcess *tlsWorkerProcess;
}

namespace {

// How far below the thread that starts it (the main thread) an operation thread runs. Measured
// with a copy of 20,000 small files beside a busy loop on every processor, against cp -a: nice 0
// about as fast as cp -a, 2 about 1.2 times its time, 4 about 1.6 times, 19 over a hundred times.
// The main thread's event loop kept its pace with any of them.
constexpr int kOperationNiceStep = 2;

QString operationThreadName(TZelvoProcess *owner)
{
    const TZelvoOperation *operation = owner ? owner->Operation() : nullptr;
    return operation ? operation->GetOperationText(ottTitle) : QStringLiteral("Operation");
}

} // namespace

void TOperationThreadEnd::Set()
{
    {
        std::lock_guard lock(fLock);
        fEnded = true;
    }
    fChanged.notify_all();
}

bool TOperationThreadEnd::IsSet() const
{
    std::lock_guard lock(fLock);
    return fEnded;
}

void TOperationThreadEnd::Wait()
{
    std::unique_lock lock(fLock);
    fChanged.wait(lock, [this] { return fEnded; });
}

TOperationThread::TOperationThread(TZelvoProcess *owner)
    : TMirelThread(operationThreadName(owner))
    , fOwner(owner)
    , fEnded(owner->fThreadEnded)
{}

bool TOperationThread::CarryToMainThread(const std::function<void()> &call)
{
    return Synchronize(call);
}

void TOperationThread::SafeUpdateItem(TZelvoFile *item,
                                      TZelvoUpdateType updateType,
                                      TZelvoHighLight highLight)
{
    Synchronize([&] { GlobalContainers()->Update(item, updateType, highLight, -1, false); });
}

void TOperationThread::Execute()
{
    // A mild step below the user interface, for this thread alone (Linux keeps nice values per
    // thread; a new thread starts with its creator's). Not the lowest: at nice 19 a copy beside one
    // busy program in the same scheduling group gets under 2% of a processor.
    const int thread = int(::gettid());
    errno = 0;
    const int inherited = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0)
        (void)::setpriority(PRIO_PROCESS, thread, std::min(inherited + kOperationNiceStep, 19));
    zelvoprocess::tlsWorkerProcess = fOwner;
    fOwner->RunProcess();
    zelvoprocess::tlsWorkerProcess = nullptr;
}

void TOperationThread::DoTerminate()
{
    // The process is freed on the main thread inside this; only the shared flag is touched after.
    const std::shared_ptr<TOperationThreadEnd> ended = fEnded;
    TMirelThread::DoTerminate();
    ended->Set();
    MainThreadCalls().Wake();
}
