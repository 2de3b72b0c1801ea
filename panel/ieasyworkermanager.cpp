/*
 * Empty defaults for the notifications, so a derived manager overrides just the hooks it needs;
 * DiscardResults is pure virtual and must be supplied by every concrete manager.
 */
#include "panel/ieasyworkermanager.h"

void IEasyWorkerManager::ItemsShown(TEasyListview *, const std::vector<TEasyItem *> &) {}

bool IEasyWorkerManager::PaintItemImage(TEasyListview *,
                                        QPainter &,
                                        const TEasyItem *,
                                        const QRect &)
{
    return false;
}

void IEasyWorkerManager::ApplyResult(TEasyListview *, TEasyItem &, TEasyWorkerResult &) {}

void IEasyWorkerManager::ItemDeleted(TEasyListview *, TEasyItem *) {}

void IEasyWorkerManager::ListDestroyed(TEasyListview *) {}
