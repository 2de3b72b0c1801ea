/*
 * Presents a list widget to screen readers as a table with cells made on demand, and tells them of
 * focus and selection changes. A static map leads from a list to its table: the table enters
 * itself on construction, and the notification functions look there, making a table only while
 * accessibility is active. Readers reach cells through one flat child index, which ChildIndex and
 * child translate to and from row and position. A cell stores only its place and looks the item up
 * at each call. Selection changes are counted first and told from a queued call.
 */
#include "panel/teasylistaccessible.h"

#include "panel/teasyheader.h"
#include "panel/teasyitems.h"
#include "panel/teasylistview.h"

#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <climits>

namespace {

// The table of each list that has one, so that a change tells only lists a reader looked at.
QHash<const TEasyListview *, TEasyListAccessible *> &listViews()
{
    static QHash<const TEasyListview *, TEasyListAccessible *> map;
    return map;
}

qint64 cellKey(int row, int position)
{
    // The header's row -1 becomes 0 in the upper half, so no negative number is shifted: row 2,
    // position 3 gives (3 << 32) | 3.
    return (qint64(row + 1) << 32) | quint32(position);
}

// More cells than this are not listed one by one as selected.
constexpr int kMaxListedCells = 10000;

TEasyListAccessible *viewFor(TEasyListview *list)
{
    // A table made here enters itself in the map from its constructor, so the next call finds it
    // without asking Qt.
    auto *view = listViews().value(list);
    if (!view && QAccessible::isActive())
        view = dynamic_cast<TEasyListAccessible *>(QAccessible::queryAccessibleInterface(list));
    return view;
}

} // namespace

std::vector<int> EasyListAccessibleColumns(const TEasyListview *list)
{
    std::vector<int> columns;
    // Column 0 stands in for a list without columns, so such a list still has one cell per row.
    if (list->Header()->ColumnCount() > 0)
        columns = list->Header()->ColumnsInOrder();
    else
        columns.push_back(0);
    return columns;
}

// --- The table ---

TEasyListAccessible::TEasyListAccessible(TEasyListview *list)
    : QAccessibleWidget(list, QAccessible::Table)
{
    listViews().insert(list, this);
}

TEasyListAccessible::~TEasyListAccessible()
{
    // Found by value, not by list: this needs no live widget and leaves the entry alone if a newer
    // table of the same list has replaced it.
    for (auto it = listViews().begin(); it != listViews().end(); ++it) {
        if (it.value() == this) {
            listViews().erase(it);
            break;
        }
    }
    // The cells have no QObject whose end would make Qt drop them, so the table deletes them by
    // the ids it kept.
    for (QAccessible::Id id : std::as_const(fCells))
        QAccessible::deleteAccessibleInterface(id);
}

TEasyListview *TEasyListAccessible::List() const
{
    // The cast holds because the constructor takes nothing but a TEasyListview. The result is null
    // once the widget is gone.
    return static_cast<TEasyListview *>(widget());
}

bool TEasyListAccessible::hasHeaderRow() const
{
    return List()->Header()->ColumnCount() > 0;
}

int TEasyListAccessible::ChildIndex(int row, int position) const
{
    // The header's cells come first, then row after row. With a header and 3 columns, row 2 at
    // position 1 is (2 + 1) * 3 + 1 = 10. The product is taken in 64 bits, and an index too large
    // for int becomes -1.
    const qint64 index = qint64(row + (hasHeaderRow() ? 1 : 0)) * columnCount() + position;
    return index < 0 || index > INT_MAX ? -1 : int(index);
}

QAccessibleInterface *TEasyListAccessible::Cell(int row, int position)
{
    TEasyListview *list = List();
    // Row -1 is accepted only while the header has columns.
    if (!list || position < 0 || position >= columnCount() || row >= rowCount()
        || row < (hasHeaderRow() ? -1 : 0))
        return nullptr;
    const qint64 key = cellKey(row, position);
    // Only the id is cached. If Qt has deleted the interface meanwhile, the lookup gives null and
    // a new cell takes over the entry.
    if (auto it = fCells.constFind(key); it != fCells.constEnd()) {
        if (QAccessibleInterface *cell = QAccessible::accessibleInterface(*it))
            return cell;
    }
    auto *cell = new TEasyListAccessibleCell(list, row, position);
    fCells.insert(key, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

void TEasyListAccessible::NoteSelectionChange(TEasyItem *item, int count)
{
    // Only the call that finds nothing pending notes the row and queues the flush. Calls with
    // counts 1 and 5 in a row give a total of 6 and one queued call.
    const int before = std::exchange(fPendingSelections, fPendingSelections + count);
    if (before > 0)
        return;
    // Row and generation are kept instead of the item's pointer, since the item may be deleted
    // before the flush runs.
    fPendingRow = item->ShownIndex();
    fPendingGeneration = List()->ItemsGeneration();
    // The list is the context: a list deleted meanwhile drops the call.
    QMetaObject::invokeMethod(
        List(),
        [list = List()] {
            // Looked up again, because the table can be gone while its list still lives.
            if (auto *view = listViews().value(list))
                view->FlushSelection();
        },
        Qt::QueuedConnection);
}

void TEasyListAccessible::FlushSelection()
{
    TEasyListview *list = List();
    // Reset before any event goes out, so that a change made in answer to one is gathered anew and
    // queues its own flush.
    const int changes = std::exchange(fPendingSelections, 0);
    if (changes == 0 || !list)
        return;
    // The noted row is trusted only for a single change and an unchanged generation; otherwise it
    // may now show another item.
    TEasyItem *item = changes == 1 && fPendingGeneration == list->ItemsGeneration()
                          ? list->ShownItem(fPendingRow)
                          : nullptr;
    int row = fPendingRow;
    if (!item) {
        QAccessibleEvent within(list, QAccessible::SelectionWithin);
        QAccessible::updateAccessibility(&within);
        // The desktop's bridge passes on no change of a whole table: the reader hears the row
        // it stands on.
        item = list->FocusedItem();
        row = item ? item->ShownIndex() : -1;
        if (row < 0)
            return;
    }
    // The cell at position 0 stands for the whole row in both events.
    const int index = ChildIndex(row, 0);
    QAccessibleEvent selection(
        list, item->Selected() ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
    selection.setChild(index);
    QAccessible::updateAccessibility(&selection);
    QAccessible::State changed;
    changed.checked = true;
    // The event names only the state that flipped. The new value is what the cell's state()
    // reports, where checked follows the selection.
    QAccessibleStateChangeEvent checked(list, changed);
    checked.setChild(index);
    QAccessible::updateAccessibility(&checked);
}

void *TEasyListAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The table interface is a second base class with an address of its own inside the object, so
    // the void pointer has to come from a cast to that base.
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

int TEasyListAccessible::childCount() const
{
    const qint64 count = qint64(rowCount() + (hasHeaderRow() ? 1 : 0)) * columnCount();
    return int(std::min<qint64>(count, INT_MAX));
}

QAccessibleInterface *TEasyListAccessible::child(int index) const
{
    const int columns = columnCount();
    // The column count is 0 when the header has columns but none is visible; the division below
    // must not be reached then.
    if (index < 0 || columns == 0)
        return nullptr;
    // The reverse of ChildIndex: with a header and 3 columns, index 10 is row 10 / 3 - 1 = 2 at
    // position 10 % 3 = 1. An index past the end is refused by Cell.
    const int row = index / columns - (hasHeaderRow() ? 1 : 0);
    return const_cast<TEasyListAccessible *>(this)->Cell(row, index % columns);
}

int TEasyListAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    const auto *cell = dynamic_cast<const TEasyListAccessibleCell *>(child);
    // A cell whose row or column has gone has no index any more, even though its object still
    // exists.
    if (!cell || cell->List() != List() || !cell->isValid())
        return -1;
    return ChildIndex(cell->Row(), cell->Position());
}

QAccessibleInterface *TEasyListAccessible::childAt(int x, int y) const
{
    TEasyListview *list = List();
    auto *self = const_cast<TEasyListAccessible *>(this);
    const std::vector<int> columns = EasyListAccessibleColumns(list);
    const TEasyHeader *header = list->Header();
    // The header is tried first, in its own coordinates. A point on it that meets no visible
    // column gives null and does not fall through to the items.
    if (header->isVisible() && header->rect().contains(header->mapFromGlobal(QPoint(x, y)))) {
        const int column = header->logicalIndexAt(header->mapFromGlobal(QPoint(x, y)));
        const auto it = std::find(columns.begin(), columns.end(), column);
        return it == columns.end() ? nullptr : self->Cell(-1, int(it - columns.begin()));
    }
    const TEasyHitInfo hit = list->HitTest(list->viewport()->mapFromGlobal(QPoint(x, y)));
    if (!hit.item)
        return nullptr;
    const int row = hit.item->ShownIndex();
    // A hit on an item outside its columns, or on a column not in the table, counts as the cell at
    // position 0.
    const auto it = std::find(columns.begin(), columns.end(), std::max(hit.column, 0));
    return self->Cell(row, it == columns.end() ? 0 : int(it - columns.begin()));
}

QAccessibleInterface *TEasyListAccessible::focusChild() const
{
    TEasyListview *list = List();
    TEasyItem *focused = list->FocusedItem();
    // Without the keyboard focus on the list no cell is reported, even if an item is the focused
    // one.
    if (!list->hasFocus() || !focused || focused->ShownIndex() < 0)
        return nullptr;
    return const_cast<TEasyListAccessible *>(this)->Cell(focused->ShownIndex(), 0);
}

QAccessible::State TEasyListAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.multiSelectable = List()->MultiSelect();
    return s;
}

QAccessibleInterface *TEasyListAccessible::cellAt(int row, int column) const
{
    // Cell would accept -1 as the header's row, but a table's row numbers start with the first
    // item. Header cells are reached by child index or columnHeaderCells.
    if (row < 0)
        return nullptr;
    return const_cast<TEasyListAccessible *>(this)->Cell(row, column);
}

int TEasyListAccessible::selectedCellCount() const
{
    return int(std::min<qint64>(qint64(List()->SelectedCount()) * columnCount(), INT_MAX));
}

QList<QAccessibleInterface *> TEasyListAccessible::selectedCells() const
{
    QList<QAccessibleInterface *> cells;
    const int columns = columnCount();
    for (int row : selectedRows()) {
        // The limit counts cells, so it can end inside a row: with 3 columns, 3333 rows give 9999
        // cells and the next row adds only its first.
        for (int position = 0; position < columns && cells.size() < kMaxListedCells; ++position)
            cells.append(const_cast<TEasyListAccessible *>(this)->Cell(row, position));
    }
    return cells;
}

QString TEasyListAccessible::columnDescription(int column) const
{
    const std::vector<int> columns = EasyListAccessibleColumns(List());
    if (column < 0 || column >= int(columns.size()) || !hasHeaderRow())
        return {};
    return List()->Header()->Definition(columns[size_t(column)]).caption;
}

int TEasyListAccessible::selectedRowCount() const
{
    return List()->SelectedCount();
}

int TEasyListAccessible::columnCount() const
{
    return int(EasyListAccessibleColumns(List()).size());
}

int TEasyListAccessible::rowCount() const
{
    return List()->ShownCount();
}

QList<int> TEasyListAccessible::selectedRows() const
{
    QList<int> rows;
    for (TEasyItem *item : List()->SelectedItems()) {
        // The limit applies before sorting, so a larger selection yields the first rows in the
        // order of SelectedItems, not the topmost ones.
        if (rows.size() >= kMaxListedCells)
            break;
        // Selected items that are not shown have no row and are left out.
        if (const int row = item->ShownIndex(); row >= 0)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool TEasyListAccessible::isRowSelected(int row) const
{
    const TEasyItem *item = List()->ShownItem(row);
    return item && item->Selected();
}

bool TEasyListAccessible::selectRow(int row)
{
    return List()->SetSelected(List()->ShownItem(row), true);
}

bool TEasyListAccessible::unselectRow(int row)
{
    return List()->SetSelected(List()->ShownItem(row), false);
}

// --- A cell ---

TEasyListAccessibleCell::TEasyListAccessibleCell(TEasyListview *list, int row, int position)
    : fList(list)
    , fRow(row)
    , fPosition(position)
{}

TEasyItem *TEasyListAccessibleCell::Item() const
{
    // The cell follows its place, not an item: after a sort the same cell reads whatever item is
    // now shown in that row.
    return fList && fRow >= 0 ? fList->ShownItem(fRow) : nullptr;
}

int TEasyListAccessibleCell::Column() const
{
    if (!fList)
        return -1;
    const std::vector<int> columns = EasyListAccessibleColumns(fList);
    return fPosition < int(columns.size()) ? columns[size_t(fPosition)] : -1;
}

bool TEasyListAccessibleCell::isValid() const
{
    if (!fList || Column() < 0)
        return false;
    // A header cell needs only a header with columns; an item cell needs a shown item in its row.
    return fRow < 0 ? fList->Header()->ColumnCount() > 0 : Item() != nullptr;
}

QWindow *TEasyListAccessibleCell::window() const
{
    return fList ? fList->window()->windowHandle() : nullptr;
}

QAccessibleInterface *TEasyListAccessibleCell::parent() const
{
    return fList ? QAccessible::queryAccessibleInterface(fList.data()) : nullptr;
}

QString TEasyListAccessibleCell::text(QAccessible::Text t) const
{
    if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value))
        return {};
    if (fRow < 0)
        return fList->Header()->Definition(Column()).caption;
    return Item()->Caption(Column());
}

QRect TEasyListAccessibleCell::rect() const
{
    if (!isValid())
        return {};
    const TEasyHeader *header = fList->Header();
    const int column = Column();
    if (fRow < 0) {
        if (!header->isVisible() || header->isSectionHidden(column))
            return {};
        // The section's viewport position already takes in the header's scroll offset, so nothing
        // is subtracted here, unlike for the items below.
        const QPoint left(header->sectionViewportPosition(column), 0);
        return QRect(header->mapToGlobal(left),
                     QSize(header->sectionSize(column), header->height()));
    }
    QRect r = fList->ItemRect(Item());
    if (r.isEmpty())
        return {};
    // In the report views the item's rectangle is narrowed to the column: a column at 120 in a
    // list scrolled by 50 starts at 70. In other views each cell has the rectangle of the whole
    // item.
    if (TEasyListview::IsReportView(fList->View()) && header->ColumnCount() > 0) {
        r.setLeft(header->ColumnLeft(column) - fList->horizontalScrollBar()->value());
        r.setWidth(header->ColumnWidth(column));
    }
    return QRect(fList->viewport()->mapToGlobal(r.topLeft()), r.size());
}

QAccessible::Role TEasyListAccessibleCell::role() const
{
    return fRow < 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
}

QAccessible::State TEasyListAccessibleCell::state() const
{
    QAccessible::State s;
    // Has to come first: the lines below use the item without asking whether there is one.
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    s.offscreen = rect().isEmpty();
    if (fRow < 0)
        return s;
    const TEasyItem *item = Item();
    s.focusable = true;
    s.selectable = true;
    s.focused = fList->hasFocus() && fList->FocusedItem() == item;
    s.selected = item->Selected();
    // The marked files read as checked too: the mark is what a selection means in a file list.
    s.checkable = true;
    s.checked = item->Selected();
    s.disabled = !item->Enabled();
    return s;
}

void *TEasyListAccessibleCell::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableCellInterface)
        return static_cast<QAccessibleTableCellInterface *>(this);
    return nullptr;
}

bool TEasyListAccessibleCell::isSelected() const
{
    const TEasyItem *item = isValid() ? Item() : nullptr;
    return item && item->Selected();
}

QList<QAccessibleInterface *> TEasyListAccessibleCell::columnHeaderCells() const
{
    // Header cells have no header of their own. The table is taken from the map and not made here,
    // so without one the answer is empty.
    auto *view = isValid() && fRow >= 0 ? listViews().value(fList) : nullptr;
    if (!view || fList->Header()->ColumnCount() == 0)
        return {};
    return {view->Cell(-1, fPosition)};
}

// --- Notifications ---

void EasyListAccessibleFocusChanged(TEasyListview *list)
{
    TEasyListAccessible *view = viewFor(list);
    TEasyItem *item = list->FocusedItem();
    if (!view || !item || !list->hasFocus())
        return;
    // A focused item that is not shown has no cell to name, so no event is sent for it.
    const int row = item->ShownIndex();
    if (row < 0)
        return;
    QAccessibleEvent focus(list, QAccessible::Focus);
    focus.setChild(view->ChildIndex(row, 0));
    QAccessible::updateAccessibility(&focus);
}

void EasyListAccessibleFocusEntered(TEasyListview *list)
{
    // Qt tells the widget's focus after its focus-in event: the row follows in the next turn.
    if (viewFor(list))
        QMetaObject::invokeMethod(
            list, [list] { EasyListAccessibleFocusChanged(list); }, Qt::QueuedConnection);
}

void EasyListAccessibleSelectionChanged(TEasyListview *list, TEasyItem *item, int count)
{
    if (TEasyListAccessible *view = viewFor(list))
        view->NoteSelectionChange(item, count);
}
