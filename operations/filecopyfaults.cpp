/*
 * Keeps one replaceable hook that copy steps ask for an error number to fail with.
 */
#include "operations/filecopyfaults.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace filecopyfaults {

std::mutex gFaultHookLock;
std::shared_ptr<const TFileCopyFaultHook> gFaultHook; // guarded by gFaultHookLock
// Lets every step skip the lock while no test set a hook.
std::atomic<bool> gFaultHookSet{false};

} // namespace filecopyfaults

void SetFileCopyFaultHook(TFileCopyFaultHook hook)
{
    using namespace filecopyfaults;
    std::lock_guard lock(gFaultHookLock);
    const bool set = bool(hook);
    gFaultHook = set ? std::make_shared<const TFileCopyFaultHook>(std::move(hook)) : nullptr;
    gFaultHookSet.store(set, std::memory_order_release);
}

int FileCopyFault(TFileCopyStep step, const QByteArray &path, qint64 offset)
{
    using namespace filecopyfaults;
    if (!gFaultHookSet.load(std::memory_order_acquire))
        return 0;
    std::shared_ptr<const TFileCopyFaultHook> hook;
    {
        std::lock_guard lock(gFaultHookLock);
        // The copied pointer keeps the hook alive if another thread replaces it meanwhile, and
        // lets it run outside the lock, so a hook may itself call SetFileCopyFaultHook without a
        // deadlock.
        hook = gFaultHook;
    }
    return hook && *hook ? (*hook)(step, path, offset) : 0;
}
