#include "panel/teasydragselectmanager.h"

#include "panel/teasylistview.h"

#include <QScrollBar>

TEasyDragSelectManager::TEasyDragSelectManager(TEasyListview *listView)
    : QObject(listView)
    , fListView(listView)
{
    fTimer.setInterval(fAutoScrollTime);
    connect(&fTimer, &QTimer::timeout, this, &TEasyDragSelectManager::tick);
}

TEasyDragSelectManager::~TEasyDragSelectManager() = default;

void TEasyDragSelectManager::SetAutoScrollTime(int ms)
{
    fAutoScrollTime = std::max(1, ms);
    fTimer.setInterval(fAutoScrollTime);
}

bool TEasyDragSelectManager::ScrollDown(const QPoint &pointer) const
{
    const QScrollBar *bar = fListView->verticalScrollBar();
    return pointer.y() > fListView->viewport()->height() - fAutoScrollMargin
           && bar->value() < bar->maximum();
}

bool TEasyDragSelectManager::ScrollUp(const QPoint &pointer) const
{
    // The viewport starts below the header, so its y is already the header's height less.
    return pointer.y() < fAutoScrollMargin && fListView->verticalScrollBar()->value() > 0;
}

bool TEasyDragSelectManager::ScrollLeft(const QPoint &pointer) const
{
    return pointer.x() < fAutoScrollMargin && fListView->horizontalScrollBar()->value() > 0;
}

bool TEasyDragSelectManager::ScrollRight(const QPoint &pointer) const
{
    const QScrollBar *bar = fListView->horizontalScrollBar();
    return pointer.x() > fListView->viewport()->width() - fAutoScrollMargin
           && bar->value() < bar->maximum();
}

QPoint TEasyDragSelectManager::offset() const
{
    return QPoint(fListView->horizontalScrollBar()->value(),
                  fListView->verticalScrollBar()->value());
}

QRect TEasyDragSelectManager::SelectionRect() const
{
    if (!fDragging)
        return {};
    return QRect(fAnchor, fCurrent).normalized();
}

void TEasyDragSelectManager::Begin(const QPoint &contentPoint, Qt::KeyboardModifiers modifiers)
{
    if (fDragging)
        End();
    fDragging = true;
    fModifiers = modifiers & (Qt::ControlModifier | Qt::ShiftModifier);
    fAnchor = fCurrent = contentPoint;
    fPointer = contentPoint - offset();
    if (!fModifiers)
        fListView->ClearSelection();
}

void TEasyDragSelectManager::Update(const QPoint &viewportPoint)
{
    if (!fDragging)
        return;
    fPointer = viewportPoint;
    const QRect before = SelectionRect();
    fCurrent = viewportPoint + offset();
    const QRect after = SelectionRect();
    apply(before, after);
    fListView->viewport()->update();
    const bool scroll = fAutoScroll
                        && (ScrollDown(viewportPoint) || ScrollUp(viewportPoint)
                            || ScrollLeft(viewportPoint) || ScrollRight(viewportPoint));
    if (scroll && !fTimer.isActive())
        fTimer.start();
    else if (!scroll)
        fTimer.stop();
}

void TEasyDragSelectManager::apply(const QRect &oldRect, const QRect &newRect)
{
    const QRect reach = oldRect.isEmpty() ? newRect : oldRect | newRect;
    // Cells wholly inside both bands keep what the last step gave them.
    const QRect steady = oldRect & newRect;
    const bool toggle = fModifiers & Qt::ControlModifier;
    const bool add = fModifiers & Qt::ShiftModifier;
    fListView->forEachItemIn(reach, [&](TEasyItem *item, const QRect &cell) {
        if (steady.contains(cell))
            return;
        const QRect area = fListView->geometryIn(item, cell).clickSelect;
        const bool inBand = area.intersects(newRect);
        if (!item->has(TEasyItem::stBandTouched)) {
            if (!inBand)
                return;
            item->put(TEasyItem::stBandTouched, true);
            item->put(TEasyItem::stBandInitial, item->Selected());
            fTouched.push_back(item);
        }
        const bool initial = item->has(TEasyItem::stBandInitial);
        const bool selected = toggle ? initial != inBand : add ? initial || inBand : inBand;
        fListView->setSelectedInternal(item, selected);
    });
}

void TEasyDragSelectManager::tick()
{
    if (!fDragging) {
        fTimer.stop();
        return;
    }
    QScrollBar *vertical = fListView->verticalScrollBar();
    QScrollBar *horizontal = fListView->horizontalScrollBar();
    const int height = fListView->viewport()->height();
    const int width = fListView->viewport()->width();
    // The deeper the pointer sits in the margin (or beyond the edge), the faster.
    auto step = [this](int depth) {
        return std::max(1, depth) * fAutoScrollAccelerator;
    };
    if (ScrollDown(fPointer))
        vertical->setValue(vertical->value() + step(fPointer.y() - (height - fAutoScrollMargin)));
    else if (ScrollUp(fPointer))
        vertical->setValue(vertical->value() - step(fAutoScrollMargin - fPointer.y()));
    if (ScrollRight(fPointer))
        horizontal->setValue(horizontal->value()
                             + step(fPointer.x() - (width - fAutoScrollMargin)));
    else if (ScrollLeft(fPointer))
        horizontal->setValue(horizontal->value() - step(fAutoScrollMargin - fPointer.x()));
    Update(fPointer);
}

void TEasyDragSelectManager::End()
{
    fTimer.stop();
    for (TEasyItem *item : fTouched) {
        item->put(TEasyItem::stBandTouched, false);
        item->put(TEasyItem::stBandInitial, false);
    }
    fTouched.clear();
    if (fDragging) {
        fDragging = false;
        fListView->viewport()->update();
    }
}
