#pragma once

#include "foundation/tmirelthread.h"
#include "foundation/zelvodrivetypes.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class TServerShares;

// What a probe of a network root and a path under it found.
struct TPathExistsOutcome
{
    bool RootExists = false;
    bool PathExists = false;
    bool RootAccessDenied = false;
    bool PathAccessDenied = false;
};

// The test a probe thread runs (ProbeRootAndPath unless a test supplies another). It runs on the
// probe thread and may outlive whoever made it: it must own whatever it uses.
using TPathProbeFunction = std::function<TPathExistsOutcome(
    const QString &root, const QString &path, TPathExistsFileType fileType)>;

// The direct existence test of a path (links followed). A folder answers eftFolder and eftBoth, a
// file eftFile and eftBoth; a link that leads nowhere (or into a loop) still takes its name and
// answers as a file. accessDenied tells whether a failure was a refusal. May wait as long as the
// file system does.
bool CheckPathExists(const QString &path, TPathExistsFileType fileType, bool &accessDenied);

// The probe thread's own test: the root is looked at first, and counts as missing only when the
// failure is the network's (server unreachable, timed out, stale handle, transport gone); then the
// path, when it is not the root itself and the root exists.
TPathExistsOutcome
ProbeRootAndPath(const QString &root, const QString &path, TPathExistsFileType fileType);

// Where a probe thread leaves its outcome. Shared by the thread and the one waiting for it, so
// that either may go first.
class TPathExistsSlot
{
public:
    void Publish(const TPathExistsOutcome &outcome);
    // Waits up to timeoutMs for the outcome; true and outcome filled when it came. On the main
    // thread the wait serves the main-thread call queue.
    bool WaitFor(int timeoutMs, TPathExistsOutcome &outcome);

private:
    std::mutex fLock;
    std::condition_variable fPublished;
    bool fDone = false;          // guarded by fLock
    TPathExistsOutcome fOutcome; // guarded by fLock
};

// One network probe: runs the probe function for Root and Path, records the root's answer in the
// cache of network roots and publishes the outcome in its slot. It frees itself when done
// (FreeOnTerminate); its maker only waits on the slot, for a bounded time, and never touches the
// thread again, so a thread stuck on a dead server may be given up on safely: it holds copies of
// its inputs and shared pointers to the cache and the slot, and its end makes no call into the
// main thread.
class TPathExistsThread : public TMirelThread
{
public:
    TPathExistsThread(const QString &root,
                      const QString &path,
                      TPathExistsFileType fileType,
                      TPathProbeFunction probe,
                      std::shared_ptr<TServerShares> shares,
                      TTickCountFunction tickCount,
                      std::shared_ptr<TPathExistsSlot> slot);

    // Probe threads that exist now, stuck ones included.
    static int LiveCount();

protected:
    ~TPathExistsThread() override;
    void Execute() override;
    // Nothing goes to the main thread: a probe that ends late has nobody to tell but the cache.
    void DoTerminate() override {}

private:
    const QString Root;
    const QString Path;
    const TPathExistsFileType FileType;
    const TPathProbeFunction fProbe;
    const std::shared_ptr<TServerShares> fShares;
    const TTickCountFunction fTickCount;
    const std::shared_ptr<TPathExistsSlot> fSlot;

    static std::atomic<int> fLiveCount;
};
