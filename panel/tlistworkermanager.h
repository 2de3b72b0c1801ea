#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class TListWorkerManager;
class TListWorkerThread;

// One piece of background work for an item of a list: made and queued on the main thread, run
// once on a worker thread (HandleRequest), then handed back to its list on the main thread. The
// request owns whatever it works on (copies, never the list's own objects) and its result, until
// the list takes it over; a request that is dropped is freed with everything it holds.
class TListThreadRequest
{
public:
    TListThreadRequest() = default;
    virtual ~TListThreadRequest();

    TListThreadRequest(const TListThreadRequest &) = delete;
    TListThreadRequest &operator=(const TListThreadRequest &) = delete;

    // Copies what the requester set: item, priority, kind and visibility.
    virtual void Assign(const TListThreadRequest &source);
    // Worker thread: does the work and keeps the result in the request. Touches nothing but the
    // request's own data; a long job polls Cancelled. What it throws is logged and the request
    // is delivered as it stands.
    virtual bool HandleRequest() = 0;

    // Main thread, before queuing. The item is the list's key for the result; the manager never
    // dereferences it.
    const void *Item() const { return fItem; }
    void SetItem(const void *item) { fItem = item; }
    // Lower numbers run first among requests of equal visibility.
    int Priority() const { return fPriority; }
    void SetPriority(int value) { fPriority = value; }
    // What kind of request this is, for the list's callback.
    int RequestType() const { return fRequestType; }
    void SetRequestType(int value) { fRequestType = value; }
    // The item is on screen when queued (see TListWorkerManager::SetVisibleItems).
    bool Visible() const { return fVisible; }
    void SetVisible(bool value) { fVisible = value; }

    // The generation of the list the request was queued in.
    quint64 Generation() const { return fGeneration; }
    // Nobody will take the result: the list was cleared or relisted, the item went away, or the
    // manager stops. Any thread.
    bool Cancelled() const { return fCancelled.load(std::memory_order_acquire); }
    const std::atomic<bool> *CancelledFlag() const { return &fCancelled; }

private:
    friend class TListWorkerManager;

    // The queue order: visible items first, then by priority, then first come first served.
    struct TQueueKey
    {
        bool hidden = false;
        int priority = 0;
        quint64 sequence = 0;
        bool operator<(const TQueueKey &other) const
        {
            if (hidden != other.hidden)
                return !hidden;
            if (priority != other.priority)
                return priority < other.priority;
            return sequence < other.sequence;
        }
    };

    // Set by the requester before queuing.
    const void *fItem = nullptr;
    int fPriority = 0;
    int fRequestType = 0;
    bool fVisible = false;
    // Set when queued, guarded by the manager's lock.
    int fOwner = 0;
    quint64 fGeneration = 0;
    TQueueKey fKey;
    bool fDropped = false;
    std::atomic<bool> fCancelled{false};
};

// A pool of worker threads that runs the background requests of lists: icons, descriptions and
// thumbnails. One manager may serve many lists; each registers as an owner with the callback
// that takes its finished requests on the main thread.
//
// Requests of items on screen run first, then by priority (lower first), then in the order they
// came. Each owner has a generation: clearing or relisting starts a new one, which frees the
// queued requests, cancels the running ones and drops every result of the old generation that
// has not been delivered, so a result reaches the list only for an item it still shows. A list
// that frees a single item calls CancelItem first.
//
// Every method is for the main thread. Workers never wait for the main thread: they post their
// results, so the main thread may stop the pool at any time.
class TListWorkerManager : public QObject
{
    Q_OBJECT

public:
    // Takes over a finished request of the owner's current generation; main thread.
    using TResultHandler = std::function<void(std::unique_ptr<TListThreadRequest> request)>;

    // threadCount 0 chooses from the processors (2 to 4).
    explicit TListWorkerManager(int threadCount = 0, QObject *parent = nullptr);
    // Frees the queued requests, cancels the running ones and waits until the workers ended.
    ~TListWorkerManager() override;

    // The owner number that the other calls take; the handler must stay valid until
    // UnregisterOwner. It may call back into the manager, but not destroy it.
    int RegisterOwner(TResultHandler handler);
    // Drops everything of the owner; its handler is not called again.
    void UnregisterOwner(int owner);

    quint64 Generation(int owner) const;
    // For clearing or relisting the list: see the class comment. Answers the new generation.
    quint64 NewGeneration(int owner);
    // Queues a request of the owner's current generation; an unknown owner frees it.
    void AddRequest(int owner, std::unique_ptr<TListThreadRequest> request);
    // Drops every request of the item: queued, running or finished but not delivered.
    void CancelItem(int owner, const void *item);
    // The owner's items now on screen: their queued requests move before those of other items,
    // and items no longer named move back.
    void SetVisibleItems(int owner, const QList<const void *> &items);

    // A disabled manager keeps its queue but starts nothing new (running requests finish).
    bool Enabled() const;
    void SetEnabled(bool value);

    // Requests of the owner queued, running or finished and not yet delivered.
    int PendingCount(int owner) const;
    int ThreadCount() const { return int(fThreads.size()); }

protected:
    void customEvent(QEvent *event) override;

private:
    friend class TListWorkerThread;

    struct TOwner
    {
        TResultHandler handler;
        quint64 generation = 1;
        // Queued requests by item, and the items whose requests are keyed as visible.
        QHash<const void *, QList<TListThreadRequest *>> queued;
        QSet<const void *> visible;
        int queuedCount = 0;
        int running = 0;
        int done = 0;
    };
    using TQueue = std::map<TListThreadRequest::TQueueKey, std::unique_ptr<TListThreadRequest>>;

    // Worker side: the next request to run (null when stopping), and the end of one.
    TListThreadRequest *takeNext();
    void finished(TListThreadRequest *request);
    // Main thread: hands the finished requests to their owners.
    void deliver();

    // Guarded by fLock.
    std::unique_ptr<TListThreadRequest> unqueueLocked(TListThreadRequest *request);
    void rekeyLocked(TListThreadRequest *request, bool hidden);
    void dropOwnerWorkLocked(TOwner &owner,
                             int ownerId,
                             std::vector<std::unique_ptr<TListThreadRequest>> &freed);

    mutable std::mutex fLock;
    std::condition_variable fWake;
    TQueue fQueue;                                         // guarded by fLock
    std::map<int, TOwner> fOwners;                         // guarded by fLock
    std::vector<TListThreadRequest *> fRunning;            // guarded by fLock
    std::deque<std::unique_ptr<TListThreadRequest>> fDone; // guarded by fLock
    bool fDeliveryPosted = false;                          // guarded by fLock
    bool fEnabled = true;                                  // guarded by fLock
    bool fStopping = false;                                // guarded by fLock
    quint64 fSequence = 0;                                 // guarded by fLock
    int fNextOwner = 1;                                    // main thread only
    std::vector<TListWorkerThread *> fThreads;             // main thread only
};
