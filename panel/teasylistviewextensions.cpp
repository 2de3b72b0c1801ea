// The file list's additions to the list: quick-search marks and hiding, remembered scroll
// positions, and the colours a file list's colour set keeps in the list.
#include "panel/teasylistview.h"

#include <QScrollBar>

#include <algorithm>

// ---- quick search

namespace {

// Where needle first lies in text. Most names are short: a plain loop over them beats the call
// of a vectorised scan per candidate, which pays off on long texts only. The type-ahead runs
// this on every name per keystroke.
qsizetype easyIndexOf(QStringView text, QStringView needle)
{
    const qsizetype length = needle.size();
    if (length == 0)
        return 0;
    const char16_t *want = needle.utf16();
    const char16_t first = want[0];
    if (text.size() > 64) {
        for (qsizetype at = text.indexOf(QChar(first)); at >= 0 && at + length <= text.size();
             at = text.indexOf(QChar(first), at + 1)) {
            if (text.sliced(at, length) == needle)
                return at;
        }
        return -1;
    }
    const char16_t *data = text.utf16();
    const qsizetype last = text.size() - length;
    for (qsizetype at = 0; at <= last; ++at) {
        if (data[at] == first && std::equal(want + 1, want + length, data + at + 1))
            return at;
    }
    return -1;
}

// Calls visit(item, key) for every item of the list, until it answers false. Once a search has
// folded every item's key, the table holds the list's items and no others (an item drops its
// key when it goes): walking the table then spares a lookup per item, a quarter of a keystroke
// over a long list. The order of the visits is the table's.
template<typename KeyOf, typename Visit>
void visitSearchKeys(const std::vector<std::unique_ptr<TEasyItem>> &items,
                     const QHash<const TEasyItem *, QString> &keys,
                     bool tracked,
                     KeyOf keyOf,
                     Visit visit)
{
    if (tracked && keys.size() == qsizetype(items.size())) {
        for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
            // The list owns its items; the table only names them.
            if (!visit(const_cast<TEasyItem *>(it.key()), it.value()))
                return;
        }
        return;
    }
    QString scratch;
    for (const auto &item : items) {
        if (!visit(item.get(), keyOf(item.get(), scratch)))
            return;
    }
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
        const auto keyOf = [this](const TEasyItem *item, QString &scratch) -> const QString & {
            return searchKey(item, scratch);
        };
        visitSearchKeys(
            items(),
            fSearchKeys,
            SearchKeysTracked(),
            keyOf,
            [&](TEasyItem *item, const QString &key) {
                const qsizetype at = easyIndexOf(key, folded);
                const TEasyItemMatch match = at < 0 ? qmNone : at == 0 ? qmFirst : qmFree;
                found = found || match != qmNone;
                item->setMatch(match);
                show(item, !showMatchingOnly || match != qmNone);
                return true;
            });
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
    bool found = false;
    const auto keyOf = [this](const TEasyItem *item, QString &scratch) -> const QString & {
        return searchKey(item, scratch);
    };
    visitSearchKeys(
        items(), fSearchKeys, SearchKeysTracked(), keyOf, [&](TEasyItem *, const QString &key) {
            found = mode == qmFirst ? key.startsWith(folded) : easyIndexOf(key, folded) >= 0;
            return !found;
        });
    return found;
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
