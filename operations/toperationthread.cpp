#include "operations/toperationthread.h"

#include "filesystem/tzelvocontainers.h"
#include "foundation/tmainthreadcallqueue.h"
#include "operations/tzelvooperation.h"
#include "operations/tzelvoprocess.h"

#include <sys/resource.h>
#include <unistd.h>

namespace zelvoprocess {
extern thread_local TZelvoProcess *tlsWorkerProcess;
}

namespace {

constexpr int kOperationNice = 0;

QString operationThreadName(TZelvoProcess *owner)
{
    const TZelvoOperation *operation = owner ? owner->Operation() : nullptr;
    return operation ? operation->GetOperationText(ottTitle) : QStringLiteral("Operation");
}

} // namespace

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
    // thread). Not the lowest: at nice 19 a copy beside one busy program in the same scheduling
    // group gets under 2% of a processor and takes many times as long as cp.
    (void)::setpriority(PRIO_PROCESS, int(::gettid()), kOperationNice);
    zelvoprocess::tlsWorkerProcess = fOwner;
    fOwner->RunProcess();
    zelvoprocess::tlsWorkerProcess = nullptr;
}

void TOperationThread::DoTerminate()
{
    // The process is freed on the main thread inside this; only the shared flag is touched after.
    const std::shared_ptr<std::atomic<bool>> ended = fEnded;
    TMirelThread::DoTerminate();
    ended->store(true);
    MainThreadCalls().Wake();
}
