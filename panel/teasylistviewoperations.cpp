/*
 * Ties background results to the items they were requested for, and gives the list's default
 * answers for drawing, sorting, grouping, editing and dragging. TicketFor records a serial for an
 * item in fTickets; DeliverResult accepts a result only while that serial still matches, then
 * passes it through DoThreadCallback to fWorkerManager and repaints the item. A header click runs
 * from headerColumnClicked to DoColumnClick, which sets fSortColumn and fSortDirection before
 * SortAll. By default a drag out of the list carries captions as text, while drops onto it are
 * refused.
 */
#include "panel/teasylistview.h"

#include "panel/teasydragselectmanager.h"
#include "panel/teasyeditmanager.h"
#include "panel/teasylistaccessible.h"

#include "controls/aeropaint.h"

#include "controls/icons/timagelist.h"
#include "foundation/ui/windowhelpers.h"

#include <QDrag>
#include <QMimeData>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <span>
#include <type_traits>
#include <utility>

// Background requests, and the operations owners override, as a plain list answers them.

// ---- background requests

TEasyTicket TEasyListview::TicketFor(TEasyItem *item)
{
    if (!item || item->ListView() != this)
        return {};
    // The stTicket flag says that fTickets has an entry for the item, so repeated requests share
    // one serial and the table is searched only when there is something to find.
    if (item->has(TEasyItem::stTicket))
        return {item, fTickets.value(item)};
    // Serials count upwards and are not tied to the address, so a new item at the address of a
    // deleted one gets a different serial.
    const quint64 serial = fNextSerial++;
    fTickets.insert(item, serial);
    item->put(TEasyItem::stTicket, true);
    return {item, serial};
}

// Takes ownership of the result, which is freed on return whether it was used or not. Returns true
// only if it was applied.
bool TEasyListview::DeliverResult(std::unique_ptr<TEasyWorkerResult> result)
{
    if (!result)
        return false;
    // The pointer is looked up, never followed, until the ticket matches.
    const auto it = fTickets.constFind(result->ticket.item);
    // With serial 7 in the result and 8 in the table for the same address, the result belongs to
    // an earlier ticket and is dropped.
    if (it == fTickets.constEnd() || it.value() != result->ticket.serial)
        return false;
    TEasyItem *item = result->ticket.item;
    DoThreadCallback(*item, *result);
    InvalidateItem(item);
    return true;
}

// ---- default operations

QString TEasyListview::DoItemGetCaption(const TEasyItem *, int) const
{
    return {};
}

int TEasyListview::DoItemGetImageIndex(const TEasyItem *item, int column, TEasyImageKind) const
{
    return column == 0 ? item->ImageIndex() : -1;
}

int TEasyListview::DoItemGetOverlayIndex(const TEasyItem *item, int column) const
{
    return column == 0 ? item->OverlayIndex() : -1;
}

const TImageList *
TEasyListview::DoItemGetImageList(const TEasyItem *, int, TEasyImageSize size) const
{
    return ImageList(size);
}

int TEasyListview::DoItemGetTileDetailCount(const TEasyItem *) const
{
    // A tile shows one detail line if there is a column besides the caption's.
    return fHeader->ColumnCount() > 1 ? 1 : 0;
}

int TEasyListview::DoItemGetTileDetail(const TEasyItem *, int line) const
{
    return line + 1;
}

bool TEasyListview::DoItemPaintImage(QPainter &canvas, const TEasyItem *item, const QRect &rect)
{
    return fWorkerManager && fWorkerManager->PaintItemImage(this, canvas, item, rect);
}

void TEasyListview::DoItemPaintPrepare(const TEasyItem *, TEasyItemPaint &) {}

QString TEasyListview::DoItemGetHint(const TEasyItem *, const TEasyHitInfo &)
{
    return {};
}

int TEasyListview::DoItemCompare(const TEasyItem *a, const TEasyItem *b, int column) const
{
    return QString::compare(a->Caption(column), b->Caption(column), Qt::CaseInsensitive);
}

bool TEasyListview::DoTakeItemOrder(std::vector<TEasyItem *> &, TEasySortDirection)
{
    return false;
}

bool TEasyListview::DoSortItems(std::vector<TEasyItem *> &, int, TEasySortDirection)
{
    return false;
}

int TEasyListview::DoGroupCompare(const TEasyGroup *a, const TEasyGroup *b) const
{
    return QString::compare(a->Caption(), b->Caption(), Qt::CaseInsensitive);
}

quint32 TEasyListview::DoItemGetGroupKey(const TEasyItem *item, int column) const
{
    // Groups by first letter regardless of case: "apple" and "Avocado" both give 65, the code of
    // A. An empty caption gives 0, which DoAutoGroupCreate turns into a group with an empty
    // caption.
    const QString caption = item->Caption(column);
    return caption.isEmpty() ? 0 : caption.at(0).toUpper().unicode();
}

std::unique_ptr<TEasyGroup> TEasyListview::DoAutoGroupCreate(const TEasyItem *, int, quint32 key)
{
    return std::make_unique<TEasyGroup>(key ? QString(QChar(char16_t(key))) : QString());
}

void TEasyListview::headerColumnClicked(int column, Qt::MouseButton button, const QPoint &point)
{
    DoColumnClick(column, button, point);
}

void TEasyListview::DoColumnClick(int column, Qt::MouseButton button, const QPoint &)
{
    if (button != Qt::LeftButton || column < 0 || column >= fHeader->ColumnCount())
        return;
    const TEasyColumn clicked = fHeader->Column(column);
    TEasySortDirection direction = esdAscending;
    // With autoToggleSortGlyph the column's own glyph decides: ascending turns descending,
    // anything else ascending, and the other columns lose theirs. Without it, a second click on
    // the sorted column reverses the order and a new column starts ascending.
    if (clicked.autoToggleSortGlyph) {
        direction = clicked.sortDirection == esdAscending ? esdDescending : esdAscending;
        for (int other = 0; other < fHeader->ColumnCount(); ++other)
            fHeader->SetSortDirection(other, other == column ? direction : esdNone);
    } else if (fSortColumn == column) {
        direction = fSortDirection == esdAscending ? esdDescending : esdAscending;
    }
    if (clicked.autoSortOnClick) {
        // Both fields must be set before SortAll, which is given no arguments.
        fSortColumn = column;
        fSortDirection = direction;
        SortAll();
    }
}

void TEasyListview::DoColumnDropDown(int, const QPoint &) {}

bool TEasyListview::DoItemSelectionChanging(TEasyItem *, bool)
{
    return true;
}

void TEasyListview::DoItemFocusChanged(TEasyItem *) {}

void TEasyListview::DoItemClick(TEasyItem *, Qt::MouseButton, const TEasyHitInfo &) {}

void TEasyListview::DoItemDblClick(TEasyItem *, Qt::MouseButton, const TEasyHitInfo &) {}

void TEasyListview::DoItemContextMenu(const TEasyHitInfo &, const QPoint &, bool &) {}

void TEasyListview::DoContextMenu(const QPoint &, bool &) {}

void TEasyListview::DoKeyAction(int &, Qt::KeyboardModifiers, bool &) {}

void TEasyListview::DoViewChange() {}

void TEasyListview::DoUpdateEnded() {}

bool TEasyListview::DoItemEditBegin(TEasyItem *, int)
{
    return true;
}

QString TEasyListview::DoItemGetEditCaption(TEasyItem *item, int column)
{
    return item->Caption(column);
}

std::unique_ptr<TEasyEditor> TEasyListview::DoItemCreateEditor(TEasyItem *, int)
{
    // Views whose captions wrap under the image edit in several lines.
    if (fView == elsIcon || fView == elsThumbnail || fView == elsTile || fView == elsReportDetail)
        return std::make_unique<TEasyMemoEditor>();
    return std::make_unique<TEasyStringEditor>();
}

void TEasyListview::DoItemSetCaption(TEasyItem *item, int column, const QString &text)
{
    // Only a TEasyItemStored can take the new text here. For other kinds of item the edit has no
    // effect unless an override stores it.
    if (auto *stored = dynamic_cast<TEasyItemStored *>(item))
        stored->SetCaption(column, text);
}

bool TEasyListview::DoDragStart(Qt::DropActions &)
{
    return true;
}

// The caller owns the returned object. Two selected items "a" and "b" give the text "a", a line
// break and "b". With nothing selected the focused item stands in, and null means there is nothing
// to drag.
QMimeData *TEasyListview::DoGetDragDataObject()
{
    QStringList captions;
    for (TEasyItem *item : SelectedItems())
        captions.append(item->Caption(0));
    if (captions.isEmpty() && fFocused)
        captions.append(fFocused->Caption(0));
    if (captions.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setText(captions.join(QLatin1Char('\n')));
    return data;
}

Qt::DropAction TEasyListview::DoDragLoop(QDrag &drag, Qt::DropActions allowed)
{
    return drag.exec(allowed);
}

void TEasyListview::DoDragEnter(const QMimeData *,
                                Qt::KeyboardModifiers,
                                const QPoint &,
                                Qt::DropAction &effect)
{
    // Refusing is the default, so a list accepts drops only where an override sets another action.
    effect = Qt::IgnoreAction;
}

void TEasyListview::DoDragOver(
    TEasyItem *, const QMimeData *, Qt::KeyboardModifiers, const QPoint &, Qt::DropAction &effect)
{
    effect = Qt::IgnoreAction;
}

void TEasyListview::DoDragLeave() {}

void TEasyListview::DoDragDrop(
    TEasyItem *, const QMimeData *, Qt::KeyboardModifiers, const QPoint &, Qt::DropAction &effect)
{
    effect = Qt::IgnoreAction;
}

void TEasyListview::DoThreadCallback(TEasyItem &item, TEasyWorkerResult &result)
{
    // Without a worker manager the result is dropped, though DeliverResult still returns true.
    if (fWorkerManager)
        fWorkerManager->ApplyResult(this, item, result);
}
