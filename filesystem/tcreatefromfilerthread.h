#pragma once

#include "foundation/tmirelthread.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

class TTreeFilerNode;
class TZelvoFile;

// Restores one item from a private copy of its settings node on a thread of its own, for item
// classes whose restoring may touch a slow source. The waiter takes the item once Done; a thread
// that its waiter gave up on is released and frees itself, and whatever it made, when it ends.
class TCreateFromFilerThread final : public TMirelThread
{
public:
    // Copies node; made not started.
    explicit TCreateFromFilerThread(const TTreeFilerNode &node);

    // The restoring has ended (with or without an item).
    bool Done() const;
    // Waits up to timeoutMs for Done (on the main thread serving queued calls meanwhile).
    bool WaitDone(int timeoutMs);
    // The restored item, handed over to the caller; null when none was made. Raises what
    // restoring raised (once).
    std::unique_ptr<TZelvoFile> TakeFile();

protected:
    void Execute() override;

private:
    ~TCreateFromFilerThread() override;

    std::unique_ptr<TTreeFilerNode> Filer;
    mutable std::mutex fLock;
    std::condition_variable fDoneChanged;
    std::unique_ptr<TZelvoFile> ZelvoFile; // guarded by fLock
    std::exception_ptr fError;             // guarded by fLock
    bool fDone = false;                    // guarded by fLock
};
