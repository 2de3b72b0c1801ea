/*
 * Tests whether a path exists on a thread of its own, so that the caller can stop waiting for a
 * file system that hangs. Execute runs the probe, records the root's answer in the shared cache
 * and publishes the outcome in the slot, where WaitFor picks it up. ProbeRootAndPath is the
 * default probe and uses CheckPathExists for the path below the root.
 */
#include "foundation/tpathexiststhread.h"

#include "foundation/pathhelpers.h"
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/tservershares.h"
#include "platform/pathstat.h"

#include <chrono>

namespace tpathexiststhread {

bool matchesFileType(TPathExistsFileType fileType, bool directory)
{
    switch (fileType) {
    case eftFile:
        return !directory;
    case eftFolder:
        return directory;
    case eftBoth:
        break;
    }
    return true;
}

} // namespace tpathexiststhread

bool CheckPathExists(const QString &path, TPathExistsFileType fileType, bool &accessDenied)
{
    accessDenied = false;
    const QString longPath = AddLongPathPrefix(path);
    const Platform::PathStatus status = Platform::StatPath(longPath);
    if (status.exists)
        return tpathexiststhread::matchesFileType(fileType, status.directory);
    // Taken from the first look, which follows links, and kept even when the entry itself is found
    // below.
    accessDenied = Platform::IsAccessDenied(status.error);
    // The entry itself: a link whose target is missing still takes the name.
    const Platform::PathStatus entry = Platform::LStatPath(longPath);
    if (!entry.exists)
        return false;
    // Passing false for directory makes the dangling link a file: eftFile and eftBoth accept it,
    // eftFolder does not.
    return tpathexiststhread::matchesFileType(fileType, false);
}

TPathExistsOutcome
ProbeRootAndPath(const QString &root, const QString &path, TPathExistsFileType fileType)
{
    TPathExistsOutcome outcome;
    outcome.RootExists = true;
    const Platform::PathStatus rootStatus = Platform::StatPath(AddLongPathPrefix(root));
    if (!rootStatus.exists) {
        // A root that fails for a reason other than the network still counts as existing, so the
        // path below it is tested as well.
        outcome.RootExists = !Platform::IsNetworkFailure(rootStatus.error);
        outcome.RootAccessDenied = Platform::IsAccessDenied(rootStatus.error);
    }
    // Compared with a trailing separator on both, so "/mnt/a" and "/mnt/a/" are the same. The
    // root's answer then serves for the path, and fileType plays no part.
    if (AddTrailingBackslash(root) == AddTrailingBackslash(path)) {
        outcome.PathExists = outcome.RootExists;
        outcome.PathAccessDenied = outcome.RootAccessDenied;
    } else if (outcome.RootExists) {
        outcome.PathExists = CheckPathExists(path, fileType, outcome.PathAccessDenied);
    }
    return outcome;
}

void TPathExistsSlot::Publish(const TPathExistsOutcome &outcome)
{
    {
        std::lock_guard lock(fLock);
        fOutcome = outcome;
        fDone = true;
        fPublished.notify_all();
    }
    // A main thread in WaitFor does not wait on fPublished, so it is woken through its call queue.
    // The lock is released by then, as its condition takes fLock.
    MainThreadCalls().Wake();
}

bool TPathExistsSlot::WaitFor(int timeoutMs, TPathExistsOutcome &outcome)
{
    bool done;
    if (TMainThreadCallQueue::IsMainThread()) {
        done = WaitInMainThread(
            [this] {
                std::lock_guard lock(fLock);
                return fDone;
            },
            timeoutMs);
    } else {
        // The condition is checked before sleeping, so an outcome published before the wait began
        // is not missed.
        std::unique_lock lock(fLock);
        done = fPublished.wait_for(
            lock, std::chrono::milliseconds(timeoutMs), [this] { return fDone; });
    }
    if (!done)
        return false;
    // Both branches above have released the lock, or still hold it only through the first wait's
    // block, so copying the outcome takes it anew.
    std::lock_guard lock(fLock);
    outcome = fOutcome;
    return true;
}

std::atomic<int> TPathExistsThread::fLiveCount{0};

TPathExistsThread::TPathExistsThread(const QString &root,
                                     const QString &path,
                                     TPathExistsFileType fileType,
                                     TPathProbeFunction probe,
                                     std::shared_ptr<TServerShares> shares,
                                     TTickCountFunction tickCount,
                                     std::shared_ptr<TPathExistsSlot> slot)
    : TMirelThread(QStringLiteral("PathExists"))
    , Root(root)
    , Path(path)
    , FileType(fileType)
    , fProbe(std::move(probe))
    , fShares(std::move(shares))
    , fTickCount(std::move(tickCount))
    , fSlot(std::move(slot))
{
    // Counts from construction to destruction, not from the start of the thread.
    ++fLiveCount;
}

TPathExistsThread::~TPathExistsThread()
{
    --fLiveCount;
}

int TPathExistsThread::LiveCount()
{
    return fLiveCount.load();
}

void TPathExistsThread::Execute()
{
    TPathExistsOutcome outcome;
    try {
        outcome = fProbe ? fProbe(Root, Path, FileType) : ProbeRootAndPath(Root, Path, FileType);
    } catch (...) {
        // No exception leaves the thread: a probe that failed found nothing.
        qWarning("Path probe of \"%s\" failed: %s",
                 qUtf8Printable(Path),
                 qUtf8Printable(ExceptionText(std::current_exception())));
        // All fields are false again, so the root too is recorded as missing.
        outcome = TPathExistsOutcome();
    }
    // Recorded even when nobody waits any more: the next quick probe of this root learns from it.
    fShares->Add(Root, outcome.RootExists, fTickCount ? fTickCount() : ZelvoTickCount());
    // Published after the cache entry is made, so a waiter that has the outcome finds the cache
    // already updated.
    fSlot->Publish(outcome);
}
