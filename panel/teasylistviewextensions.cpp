// The file list's additions to the list: quick-search marks and hiding, remembered scroll
// positions, and the colours a file list's colour set keeps in the list.
#include "panel/teasylistview.h"

#include <QScrollBar>

#include <algorithm>

// ---- quick search

bool TEasyListview::QuickSearch(const QString &text, TEasyItemMatch mode, bool showMatchingOnly)
{
    // The list is held in an update while the search runs, so hiding many items and moving the
    // rest ends in one repaint.
    BeginUpdate();
    bool shownChanged = false;
    // The search reports two separate things: the result says whether something was found, while
    // shownChanged says whether the set of shown items differs, and only the latter calls for
    // itemsMoved.
    const bool found = fSearch->Search(text, mode, showMatchingOnly, shownChanged);
    if (shownChanged)
        itemsMoved();
    // The end of the update repaints what is shown, marks that changed among it.
    EndUpdate();
    return found;
}

void TEasyListview::SetSearchHidden(TEasyItem *item, bool hidden)
{
    // itemsChanged runs only when SetHidden returns true, so asking for the state an item already
    // has costs nothing.
    if (TEasyQuickSearch::SetHidden(item, hidden))
        itemsChanged();
}

bool TEasyListview::QuickSearchCheck(const QString &text, TEasyItemMatch mode) const
{
    return fSearch->Check(text, mode);
}

QString TEasyListview::DoItemGetSearchCaption(const TEasyItem *item) const
{
    return item->Caption(0);
}

bool TEasyListview::IsMatching(const TEasyItem *item) const
{
    return fSearch->IsMatching(item);
}

void TEasyListview::SetQuickSearchText(const QString &value)
{
    // The current match mode is kept, but showMatchingOnly is passed as false, and whether
    // anything was found is dropped.
    QuickSearch(value, fSearch->Mode(), false);
}

// ---- looks

void TEasyListview::SetFirstColumnFileEllipsis(bool value)
{
    fFirstColumnFileEllipsis = value;
    viewport()->update();
}

void TEasyListview::SetShowHotTrackRect(bool value)
{
    fShowHotTrackRect = value;
    viewport()->update();
}

bool TEasyListview::hotTrackColumn(int column) const
{
    // The range test must stay ahead of the header calls, since HitTest can hand over a column of
    // -1.
    return IsReportView(fView) && column >= 0 && column < fHeader->ColumnCount()
           && !fHeader->isSectionHidden(column) && fHeader->Column(column).hotTrackItem;
}

QString TEasyListview::shortened(const QFontMetrics &metrics,
                                 const QString &text,
                                 int width,
                                 bool first) const
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // The file ellipsis wins over the path rule below when both apply, and neither touches columns
    // other than the first.
    if (first && fFirstColumnFileEllipsis)
        return EasyMiddleEllipsis(metrics, text, width);
    // A path keeps its last part.
    if (first && text.contains(QLatin1Char('/')))
        return metrics.elidedText(text, Qt::ElideMiddle, width);
    return metrics.elidedText(text, Qt::ElideRight, width);
}

void TEasyListview::SetSelectionTextColor(TColor color)
{
    fLook.selectionTextColor = color;
    viewport()->update();
}

void TEasyListview::SetSelectionInactiveTextColor(TColor color)
{
    fLook.inactiveTextColor = color;
    viewport()->update();
}

TColor TEasyListview::HeaderColor() const
{
    return fHeader->HeaderColor();
}

void TEasyListview::SetHeaderColor(TColor color)
{
    fHeader->SetHeaderColor(color);
}

void TEasyListview::SetZebraColor(TColor color)
{
    fZebraColor = color;
    viewport()->update();
}

void TEasyListview::SetFocusColor(TColor color)
{
    fLook.focusColor = color;
    // Only the focused item shows this colour, so its rectangle is enough; the call does nothing
    // when no item has the focus.
    InvalidateItem(fFocused);
}

void TEasyListview::SetFocusTextColor(TColor color)
{
    fLook.focusTextColor = color;
    InvalidateItem(fFocused);
}

// ---- remembered positions

void TEasyListview::StoreFocusPosition()
{
    if (!fFocused)
        return;
    // The position is filed under the item's hash, so makeRemembered can look it up later from an
    // item with the same hash; an empty hash stores nothing.
    const QString key = fFocused->GetHash();
    if (!key.isEmpty())
        fPosList.AddPosition(key, scrollOffset());
}

void TEasyListview::makeRemembered(TEasyItem *item, const QRect &cell)
{
    // The view is expressed in content coordinates, the same as the cell, so the edges compare
    // directly.
    const QRect visible(scrollOffset(), viewport()->size());
    // A cell larger than the view along an axis (a report row wider than the list) counts as
    // inside along it while it overlaps, or every call would jump.
    auto inside = [](int start, int end, int viewStart, int viewEnd) {
        // A row spanning 0 to 999 in a view spanning 300 to 699 is wider than the view but
        // overlaps it, so it counts as inside.
        if (end - start > viewEnd - viewStart)
            return start <= viewEnd && end >= viewStart;
        return start >= viewStart && end <= viewEnd;
    };
    const bool horizontalInside
        = inside(cell.left(), cell.right(), visible.left(), visible.right());
    const bool verticalInside = inside(cell.top(), cell.bottom(), visible.top(), visible.bottom());
    if (horizontalInside && verticalInside)
        return;
    const QString key = item->GetHash();
    // The point (-1, -1) stands for "nothing remembered", and an item without a hash gets it
    // without a lookup.
    const QPoint remembered = key.isEmpty() ? QPoint(-1, -1) : fPosList.GetPosition(key);
    QScrollBar *horizontal = horizontalScrollBar();
    QScrollBar *vertical = verticalScrollBar();
    if (remembered != QPoint(-1, -1)) {
        // Both bars are restored even if the cell was outside along one axis only; each bar clamps
        // the value to its present range.
        horizontal->setValue(remembered.x());
        vertical->setValue(remembered.y());
        return;
    }
    if (!verticalInside) {
        // QRect::bottom is the last row inside, hence the + 1: a cell ending at 499 in a view 300
        // high scrolls to 200, which shows rows 200 to 499.
        if (cell.bottom() > visible.bottom())
            vertical->setValue(cell.bottom() + 1 - visible.height());
        else
            vertical->setValue(cell.top());
    }
    if (!horizontalInside)
        horizontal->setValue(cell.left());
}
