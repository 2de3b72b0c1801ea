#include "panel/tzelvolistviewparts.h"

#include <QScopeGuard>

// The sorts off the main thread are the model's sorter's; the view sorts by its orders and shows
// them.

bool TZelvoListView::sortItemsByValues(std::vector<TEasyItem *> &items,
                                       TEasySortDirection direction)
{
    return fModel.Sorter().SortItems(items, direction == esdDescending);
}

bool TZelvoListView::DoTakeItemOrder(std::vector<TEasyItem *> &order, TEasySortDirection direction)
{
    return fModel.Sorter().TakeOrder(order, direction == esdDescending);
}

void TZelvoListView::forgetSortedRun()
{
    fModel.Sorter().ForgetSortedRun();
}

void TZelvoListView::cancelSortJob()
{
    fModel.Sorter().CancelJob();
}

void TZelvoListView::cancelAsyncMerge()
{
    fModel.Sorter().CancelAsyncMerge();
}

void TZelvoListView::stopSortRead()
{
    fModel.Sorter().StopRead();
}

void TZelvoListView::ModelOrderReady(const std::function<void()> &apply)
{
    // One layout for the new order, the focused item kept in view by EndUpdate.
    BeginUpdate();
    const auto laidOut = qScopeGuard([this] { EndUpdate(); });
    apply();
}
