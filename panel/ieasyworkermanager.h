#pragma once

#include <QtGlobal>

#include <vector>

class QPainter;
class QRect;
class TEasyItem;
class TEasyListview;

// Names one item of one list for a background request (TEasyListview::TicketFor). A result made
// for it is applied only while that very item is still shown by that list and the list was not
// cleared since: the serial is never reused, and the item pointer is compared, never followed.
struct TEasyTicket
{
    TEasyItem *item = nullptr;
    quint64 serial = 0;
};

// The outcome of one background request (an icon, a thumbnail). It is made on a worker thread,
// carried to the main thread and handed there to TEasyListview::DeliverResult, which gives it to
// the list's DoThreadCallback when its ticket is still good and drops it otherwise. Workers never
// touch the list or its items: what they need travels in the request, what they found in the
// result.
class TEasyWorkerResult
{
public:
    virtual ~TEasyWorkerResult() = default;

    TEasyTicket ticket;
    // The requester's own numbering of its kinds of requests.
    int kind = 0;
};

// The pool of background workers a list's requests go to, as a list sees it: told what is on
// screen after every paint (so that it queues what those items lack, them first), asked to draw
// an item's picture (a thumbnail), handed the results whose tickets are good, and told when items
// go. A manager that knows nothing of a list's items does nothing for them. Main thread only.
class IEasyWorkerManager
{
public:
    virtual ~IEasyWorkerManager() = default;

    // Drops every request and result queued for the list; results of requests still running
    // are dropped when they arrive (their tickets no longer match).
    virtual void DiscardResults(TEasyListview *list) = 0;

    // The items on screen after a paint, in display order.
    virtual void ItemsShown(TEasyListview *list, const std::vector<TEasyItem *> &items);
    // Draws the item's picture into rect; false leaves it to the list.
    virtual bool
    PaintItemImage(TEasyListview *list, QPainter &canvas, const TEasyItem *item, const QRect &rect);
    // A result whose item the list still shows (TEasyListview::DoThreadCallback).
    virtual void ApplyResult(TEasyListview *list, TEasyItem &item, TEasyWorkerResult &result);
    // The list is about to free an item that has a ticket: nothing more may come for it.
    virtual void ItemDeleted(TEasyListview *list, TEasyItem *item);
    // The list is being destroyed, after its results were discarded: it may not be touched again.
    virtual void ListDestroyed(TEasyListview *list);
};
