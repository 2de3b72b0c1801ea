#pragma once

#include <QtGlobal>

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

// The pool of background workers a list's requests go to. A list knows it only to have the
// results still queued for it dropped when it is cleared or destroyed; queueing is done by the
// list's owner (its DoItemGetImageIndex and thumbnail painting), which knows its request types.
// Main thread only.
class IEasyWorkerManager
{
public:
    virtual ~IEasyWorkerManager() = default;

    // Drops every request and result queued for the list; results of requests still running
    // are dropped when they arrive (their tickets no longer match).
    virtual void DiscardResults(TEasyListview *list) = 0;
};
