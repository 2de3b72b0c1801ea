#pragma once

#include "foundation/tmirelworkerthread.h"

#include <functional>
#include <memory>
#include <vector>

class TTreeFilerNode;
class TZelvoReadFile;

// A worker job that rebuilds file items from their stored settings nodes in the background and
// hands each one, in the order added, to OnReadFile on the main thread, where the receiver takes
// the item with ExtractFile (items not taken are freed with the job). An entry that cannot be
// rebuilt (unknown class, malformed text, an exception) is skipped without a delivery.
// Started through WorkerThreads().Execute; frees itself when it ends.
class TZelvoReadFilesThread : public TMirelWorkerThread
{
public:
    using TZelvoReadFileEvent
        = std::function<void(TZelvoReadFilesThread *sender, TZelvoReadFile *item)>;

    explicit TZelvoReadFilesThread(void *owner);

    // Before the start: queues the node (written as XML now) for owner.
    void Add(void *owner, const TTreeFilerNode &xml);

    // Main thread; set before the start.
    TZelvoReadFileEvent OnReadFile;

protected:
    ~TZelvoReadFilesThread() override;
    void Execute() override;
    void DoSubWorkDone(const std::any &data) override;

private:
    std::vector<std::unique_ptr<TZelvoReadFile>> fList;
    TZelvoReadFile *fSyncItem = nullptr; // the entry being handed over
};
