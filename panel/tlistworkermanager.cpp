/*
 * Runs list requests on a small pool of workers and hands the results back one by one on the
 * manager's own thread. AddRequest puts a request into fQueue, takeNext moves it to fRunning, and
 * finished moves it to fDone and posts an event, from which deliver calls the owner's handler.
 * Outdated work is removed from the queue and the done list at once, while running requests are
 * only marked and are freed when their worker returns them. fLock guards these containers and the
 * owners' counts; HandleRequest and the handlers run without it, and methods ending in Locked
 * expect the caller to hold it.
 */
#include "panel/tlistworkermanager.h"

#include "foundation/tmirelthread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <algorithm>

// One worker of the pool: runs requests until the manager stops.
class TListWorkerThread final : public TMirelThread
{
public:
    TListWorkerThread(TListWorkerManager *manager, int number)
        : TMirelThread(QStringLiteral("List worker %1").arg(number))
        , fManager(manager)
    {}

protected:
    void Execute() override
    {
        while (TListThreadRequest *request = fManager->takeNext()) {
            // A cancelled request skips its work but still goes to finished, which must lower the
            // owner's running count.
            if (!request->Cancelled()) {
                try {
                    request->HandleRequest();
                } catch (...) {
                    // The exception stops here so that the worker goes on. The request still
                    // passes to finished and, unless dropped, reaches the handler like a completed
                    // one.
                    qWarning("A background request of a list failed: %s",
                             qUtf8Printable(ExceptionText(std::current_exception())));
                }
            }
            fManager->finished(request);
        }
    }
    // Nobody waits for an end event: the manager itself waits until its workers have ended, and
    // a worker must never wait for the main thread.
    void DoTerminate() override {}

private:
    TListWorkerManager *const fManager;
};

namespace {

QEvent::Type deliveryEventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace

TListThreadRequest::~TListThreadRequest() = default;

void TListThreadRequest::Assign(const TListThreadRequest &source)
{
    // Owner, generation, key and cancel state are left out, because AddRequest sets them anew.
    fItem = source.fItem;
    fPriority = source.fPriority;
    fRequestType = source.fRequestType;
    fVisible = source.fVisible;
}

TListWorkerManager::TListWorkerManager(int threadCount, QObject *parent)
    : QObject(parent)
{
    deliveryEventType(); // registered here, before any worker posts one
    // An ideal count of 8 gives 4 workers and 6 gives 3; with 2, the half is 1 and is raised to 2.
    if (threadCount <= 0)
        threadCount = std::clamp(QThread::idealThreadCount() / 2, 2, 4);
    for (int i = 0; i < threadCount; ++i) {
        auto *thread = new TListWorkerThread(this, i + 1);
        fThreads.push_back(thread);
        thread->Start();
    }
}

TListWorkerManager::~TListWorkerManager()
{
    // Queued and done requests are collected here and destroyed after the lock is released.
    // Running ones are only marked; their workers free them in finished, which no longer finds an
    // owner because fOwners is empty.
    std::vector<std::unique_ptr<TListThreadRequest>> freed;
    {
        std::lock_guard lock(fLock);
        fStopping = true;
        for (TListThreadRequest *request : fRunning) {
            request->fDropped = true;
            request->fCancelled.store(true, std::memory_order_release);
        }
        for (auto &entry : fQueue)
            freed.push_back(std::move(entry.second));
        fQueue.clear();
        for (auto &request : fDone)
            freed.push_back(std::move(request));
        fDone.clear();
        fOwners.clear();
    }
    // All sleeping workers must wake to see fStopping. The members may go only after the last
    // worker has ended, since finished still uses the lock and the lists.
    fWake.notify_all();
    for (TListWorkerThread *thread : fThreads) {
        thread->WaitOrKill(-1, false);
        thread->Release();
    }
}

int TListWorkerManager::RegisterOwner(TResultHandler handler)
{
    const int id = fNextOwner++;
    std::lock_guard lock(fLock);
    fOwners[id].handler = std::move(handler);
    return id;
}

void TListWorkerManager::UnregisterOwner(int owner)
{
    // Declared before the lock and so destroyed after its release: the destructors of the requests
    // run unlocked. NewGeneration and CancelItem depend on the same order.
    std::vector<std::unique_ptr<TListThreadRequest>> freed;
    std::lock_guard lock(fLock);
    const auto found = fOwners.find(owner);
    if (found == fOwners.end())
        return;
    dropOwnerWorkLocked(found->second, owner, freed);
    fOwners.erase(found);
}

quint64 TListWorkerManager::Generation(int owner) const
{
    std::lock_guard lock(fLock);
    const auto found = fOwners.find(owner);
    return found == fOwners.end() ? 0 : found->second.generation;
}

quint64 TListWorkerManager::NewGeneration(int owner)
{
    std::vector<std::unique_ptr<TListThreadRequest>> freed;
    std::lock_guard lock(fLock);
    const auto found = fOwners.find(owner);
    if (found == fOwners.end())
        return 0;
    // Requests still running keep the old number, so finished and deliver can tell them from those
    // added after the increment.
    dropOwnerWorkLocked(found->second, owner, freed);
    return ++found->second.generation;
}

void TListWorkerManager::AddRequest(int owner, std::unique_ptr<TListThreadRequest> request)
{
    if (!request)
        return;
    {
        std::lock_guard lock(fLock);
        const auto found = fOwners.find(owner);
        if (found == fOwners.end() || fStopping)
            return; // the request is freed on leaving
        TOwner &data = found->second;
        TListThreadRequest *raw = request.get();
        raw->fOwner = owner;
        raw->fGeneration = data.generation;
        raw->fDropped = false;
        raw->fCancelled.store(false, std::memory_order_relaxed);
        if (raw->fVisible)
            data.visible.insert(raw->fItem);
        // The rising sequence number makes each key distinct, so a later extract by key finds
        // exactly this request.
        raw->fKey = {!data.visible.contains(raw->fItem), raw->fPriority, ++fSequence};
        fQueue.emplace(raw->fKey, std::move(request));
        data.queued[raw->fItem].append(raw);
        ++data.queuedCount;
    }
    fWake.notify_one();
}

void TListWorkerManager::CancelItem(int owner, const void *item)
{
    std::vector<std::unique_ptr<TListThreadRequest>> freed;
    std::lock_guard lock(fLock);
    const auto found = fOwners.find(owner);
    if (found == fOwners.end())
        return;
    TOwner &data = found->second;
    // This must be a copy, because unqueueLocked removes the request from the owner's list while
    // the loop runs.
    const QList<TListThreadRequest *> queued = data.queued.value(item);
    for (TListThreadRequest *request : queued)
        freed.push_back(unqueueLocked(request));
    data.visible.remove(item);
    for (TListThreadRequest *request : fRunning) {
        if (request->fOwner == owner && request->fItem == item) {
            // A running request cannot be taken from its worker: fDropped makes finished free it
            // instead of delivering it, and fCancelled can be read by the worker without the lock.
            request->fDropped = true;
            request->fCancelled.store(true, std::memory_order_release);
        }
    }
    for (auto it = fDone.begin(); it != fDone.end();) {
        if ((*it)->fOwner == owner && (*it)->fItem == item) {
            freed.push_back(std::move(*it));
            it = fDone.erase(it);
            --data.done;
        } else {
            ++it;
        }
    }
}

void TListWorkerManager::SetVisibleItems(int owner, const QList<const void *> &items)
{
    std::lock_guard lock(fLock);
    const auto found = fOwners.find(owner);
    if (found == fOwners.end())
        return;
    TOwner &data = found->second;
    const QSet<const void *> now(items.cbegin(), items.cend());
    // Only items that enter or leave the view have their queued requests moved; requests already
    // running go on unchanged.
    for (const void *item : std::as_const(data.visible)) {
        if (!now.contains(item)) {
            for (TListThreadRequest *request : data.queued.value(item))
                rekeyLocked(request, true);
        }
    }
    for (const void *item : now) {
        if (!data.visible.contains(item)) {
            for (TListThreadRequest *request : data.queued.value(item))
                rekeyLocked(request, false);
        }
    }
    data.visible = now;
}

bool TListWorkerManager::Enabled() const
{
    std::lock_guard lock(fLock);
    return fEnabled;
}

void TListWorkerManager::SetEnabled(bool value)
{
    {
        std::lock_guard lock(fLock);
        fEnabled = value;
    }
    // Several workers may be asleep over a filled queue, so all are woken. Disabling needs no
    // wake-up: running requests finish and are delivered, but no further one is taken.
    if (value)
        fWake.notify_all();
}

int TListWorkerManager::PendingCount(int owner) const
{
    std::lock_guard lock(fLock);
    const auto found = fOwners.find(owner);
    if (found == fOwners.end())
        return 0;
    // A dropped request counts as running until its worker returns it, so the result can still be
    // above 0 right after NewGeneration.
    return found->second.queuedCount + found->second.running + found->second.done;
}

TListThreadRequest *TListWorkerManager::takeNext()
{
    std::unique_lock lock(fLock);
    // fStopping is tested first, so the workers end even while the pool is disabled or requests
    // are left.
    fWake.wait(lock, [this] { return fStopping || (fEnabled && !fQueue.empty()); });
    if (fStopping)
        return nullptr;
    // Ownership leaves the queue as a raw pointer that finished takes back; fRunning only lists
    // it. Both counts change under one lock, so PendingCount does not miss a request on its way.
    TListThreadRequest *request = unqueueLocked(fQueue.begin()->second.get()).release();
    ++fOwners.at(request->fOwner).running;
    fRunning.push_back(request);
    return request;
}

void TListWorkerManager::finished(TListThreadRequest *request)
{
    std::unique_ptr<TListThreadRequest> owned(request);
    {
        std::lock_guard lock(fLock);
        fRunning.erase(std::find(fRunning.begin(), fRunning.end(), request));
        const auto found = fOwners.find(request->fOwner);
        if (found != fOwners.end()) {
            TOwner &data = found->second;
            --data.running;
            if (!request->fDropped && request->fGeneration == data.generation) {
                ++data.done;
                fDone.push_back(std::move(owned));
                // The manager lives until its workers have ended, so it is still there to post
                // to. Posted under fLock, which the delivery takes first, so that the event's
                // allocation is seen to happen before its use.
                if (!fDeliveryPosted) {
                    fDeliveryPosted = true;
                    QCoreApplication::postEvent(this, new QEvent(deliveryEventType()));
                }
            }
        }
    }
    // A dropped request is freed here, outside the lock.
}

void TListWorkerManager::customEvent(QEvent *)
{
    // Only the workers post to the manager. The event is not looked at: it was made on a worker,
    // and only fLock, which deliver takes first, orders that before this thread.
    deliver();
}

void TListWorkerManager::deliver()
{
    {
        std::lock_guard lock(fLock);
        // Cleared before the loop, so a result finished from here on posts a new event. If the
        // loop has already taken that result, the extra event just finds fDone empty.
        fDeliveryPosted = false;
    }
    // One at a time, so that a handler's CancelItem or NewGeneration still reaches the rest.
    for (;;) {
        std::unique_ptr<TListThreadRequest> request;
        TResultHandler handler;
        {
            std::lock_guard lock(fLock);
            if (fDone.empty())
                return;
            request = std::move(fDone.front());
            fDone.pop_front();
            const auto found = fOwners.find(request->fOwner);
            if (found == fOwners.end())
                continue;
            --found->second.done;
            if (request->fDropped || request->fGeneration != found->second.generation)
                continue;
            // The handler is copied so that it can run unlocked; it may then call methods that
            // take fLock, and the copy survives if it unregisters its own owner.
            handler = found->second.handler;
        }
        if (handler)
            handler(std::move(request));
    }
}

std::unique_ptr<TListThreadRequest> TListWorkerManager::unqueueLocked(TListThreadRequest *request)
{
    // The request must be in the queue, under a key equal to its fKey. The returned pointer is its
    // only owner, so the caller decides where it is destroyed.
    auto node = fQueue.extract(request->fKey);
    TOwner &data = fOwners.at(request->fOwner);
    const auto list = data.queued.find(request->fItem);
    if (list != data.queued.end()) {
        list->removeOne(request);
        if (list->isEmpty())
            data.queued.erase(list);
    }
    --data.queuedCount;
    return std::move(node.mapped());
}

void TListWorkerManager::rekeyLocked(TListThreadRequest *request, bool hidden)
{
    if (request->fKey.hidden == hidden)
        return;
    // A key inside the map cannot be changed in place, so the node is taken out, changed and put
    // back. The request itself stays where it is and keeps its priority and sequence. fKey and the
    // node's key must change together, or unqueueLocked would no longer find the request.
    auto node = fQueue.extract(request->fKey);
    request->fKey.hidden = hidden;
    node.key() = request->fKey;
    fQueue.insert(std::move(node));
}

void TListWorkerManager::dropOwnerWorkLocked(
    TOwner &owner, int ownerId, std::vector<std::unique_ptr<TListThreadRequest>> &freed)
{
    // The loop walks a copy because unqueueLocked erases entries from owner.queued.
    const auto queued = owner.queued;
    for (const QList<TListThreadRequest *> &requests : queued) {
        for (TListThreadRequest *request : requests)
            freed.push_back(unqueueLocked(request));
    }
    owner.visible.clear();
    for (TListThreadRequest *request : fRunning) {
        if (request->fOwner == ownerId) {
            request->fDropped = true;
            request->fCancelled.store(true, std::memory_order_release);
        }
    }
    // Lowering done with each removed result keeps PendingCount right, as deliver will not see
    // these requests.
    for (auto it = fDone.begin(); it != fDone.end();) {
        if ((*it)->fOwner == ownerId) {
            freed.push_back(std::move(*it));
            it = fDone.erase(it);
            --owner.done;
        } else {
            ++it;
        }
    }
}
