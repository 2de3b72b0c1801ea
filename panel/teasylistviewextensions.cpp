// The file list's additions to the list: quick-search marks and hiding, remembered scroll
// positions, and the colours a file list's colour set keeps in the list.
#include "panel/teasylistview.h"

#include <QScrollBar>

// ---- quick search

namespace {

// Where needle first lies in text: the first character found by the vectorised character scan,
// the rest compared at once. Names are short and mostly lack the first character, so this
// beats a general substring search, which the type-ahead runs on every name per keystroke.
qsizetype easyIndexOf(QStringView text, QStringView needle)
{
    const qsizetype length = needle.size();
    if (length == 0)
        return 0;
    const QChar first = needle.front();
    for (qsizetype at = text.indexOf(first); at >= 0 && at + length <= text.size();
         at = text.indexOf(first, at + 1)) {
        if (text.sliced(at, length) == needle)
            return at;
    }
    return -1;
}

} // namespace

bool TEasyListview::QuickSearch(const QString &text, TEasyItemMatch mode, bool showMatchingOnly)
{
    auto show = [this](TEasyItem *item, bool visible) {
        SetSearchHidden(item, !visible);
    };
    BeginUpdate();
    bool found = false;
    if (text.isEmpty()) {
        fQuickSearchText.clear();
        fQuickSearchTextMode = mode;
        for (auto &item : items()) {
            item->setMatch(qmNone);
            show(item.get(), true);
        }
        found = true;
    } else {
        const QString folded = EasySearchFold(text);
        QString scratch;
        for (auto &item : items()) {
            const qsizetype at = easyIndexOf(searchKey(item.get(), scratch), folded);
            const TEasyItemMatch match = at < 0 ? qmNone : at == 0 ? qmFirst : qmFree;
            found = found || match != qmNone;
            item->setMatch(match);
            show(item.get(), !showMatchingOnly || match != qmNone);
        }
        if (found) {
            fQuickSearchText = folded;
            fQuickSearchTextMode = mode;
        }
    }
    // The end of the update repaints what is shown, marks that changed among it.
    EndUpdate();
    return found;
}

void TEasyListview::SetSearchHidden(TEasyItem *item, bool hidden)
{
    // Items the search hid come back; an item hidden by its owner stays hidden.
    if (!hidden) {
        if (item->has(TEasyItem::stSearchHidden)) {
            item->put(TEasyItem::stSearchHidden, false);
            item->SetVisible(true);
        }
    } else if (item->Visible()) {
        item->put(TEasyItem::stSearchHidden, true);
        item->SetVisible(false);
    }
}

bool TEasyListview::QuickSearchCheck(const QString &text, TEasyItemMatch mode) const
{
    if (mode != qmFirst && mode != qmFree)
        return false;
    const QString folded = EasySearchFold(text);
    QString scratch;
    for (const auto &item : items()) {
        const QString &caption = searchKey(item.get(), scratch);
        if (mode == qmFirst ? caption.startsWith(folded) : easyIndexOf(caption, folded) >= 0)
            return true;
    }
    return false;
}

QString TEasyListview::DoItemGetSearchCaption(const TEasyItem *item) const
{
    return item->Caption(0);
}

const QString &TEasyListview::searchKey(const TEasyItem *item, QString &scratch) const
{
    if (!SearchKeysTracked()) {
        scratch = EasySearchFold(DoItemGetSearchCaption(item));
        return scratch;
    }
    const auto found = fSearchKeys.constFind(item);
    if (found != fSearchKeys.cend())
        return *found;
    return *fSearchKeys.insert(item, EasySearchFold(DoItemGetSearchCaption(item)));
}

bool TEasyListview::IsMatching(const TEasyItem *item) const
{
    if (!item)
        return false;
    switch (fQuickSearchTextMode) {
    case qmFirst:
        return item->QuickSearchMatch() == qmFirst;
    case qmFree:
        return item->QuickSearchMatch() != qmNone;
    case qmNone:
        break;
    }
    return false;
}

void TEasyListview::SetQuickSearchText(const QString &value)
{
    QuickSearch(value, fQuickSearchTextMode, false);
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
    const QString key = fFocused->GetHash();
    if (!key.isEmpty())
        fPosList.AddPosition(key, scrollOffset());
}

void TEasyListview::makeRemembered(TEasyItem *item, const QRect &cell)
{
    const QRect visible(scrollOffset(), viewport()->size());
    // A cell larger than the view along an axis (a report row wider than the list) counts as
    // inside along it while it overlaps, or every call would jump.
    auto inside = [](int start, int end, int viewStart, int viewEnd) {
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
    const QPoint remembered = key.isEmpty() ? QPoint(-1, -1) : fPosList.GetPosition(key);
    QScrollBar *horizontal = horizontalScrollBar();
    QScrollBar *vertical = verticalScrollBar();
    if (remembered != QPoint(-1, -1)) {
        horizontal->setValue(remembered.x());
        vertical->setValue(remembered.y());
        return;
    }
    if (!verticalInside) {
        if (cell.bottom() > visible.bottom())
            vertical->setValue(cell.bottom() + 1 - visible.height());
        else
            vertical->setValue(cell.top());
    }
    if (!horizontalInside)
        horizontal->setValue(cell.left());
}
