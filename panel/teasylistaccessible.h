#pragma once

#include <QAccessibleTableInterface>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

#include <vector>

class TEasyItem;
class TEasyListview;

// A list as screen readers see it: a table whose rows are the shown items and whose columns are
// the header's visible columns in display order (one column without a header), with the header
// captions as a row of header cells above. The focused item's cells are the focused ones; a
// selected item's cells read selected and checked. Cells are made on demand, cached by position
// and answer invalid once their row or column is gone. The list is only read through its public
// methods. Main thread only.
class TEasyListAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit TEasyListAccessible(TEasyListview *list);
    ~TEasyListAccessible() override;

    TEasyListview *List() const;
    // The interface of a cell by shown row (-1: the header) and column position; null outside.
    QAccessibleInterface *Cell(int row, int position);
    int ChildIndex(int row, int position) const;
    // Gathers count selection changes, the first of them the item's; FlushSelection tells them.
    void NoteSelectionChange(TEasyItem *item, int count = 1);
    void FlushSelection();

    // QAccessibleInterface
    void *interface_cast(QAccessible::InterfaceType type) override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    QAccessible::State state() const override;

    // QAccessibleTableInterface
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface *> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *) override {}

private:
    bool hasHeaderRow() const;

    QHash<qint64, QAccessible::Id> fCells;
    int fPendingSelections = 0;
    int fPendingRow = -1;
    quint64 fPendingGeneration = 0;
};

// One cell of the list's table, by position; row -1 is the header's.
class TEasyListAccessibleCell : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    TEasyListAccessibleCell(TEasyListview *list, int row, int position);

    TEasyListview *List() const { return fList; }
    int Row() const { return fRow; }
    int Position() const { return fPosition; }
    // The shown item of the row; null for the header or a row that is gone.
    TEasyItem *Item() const;
    // The header column the position shows; -1 when it is gone.
    int Column() const;

    // QAccessibleInterface
    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTableCellInterface
    bool isSelected() const override;
    QList<QAccessibleInterface *> columnHeaderCells() const override;
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return isValid() ? fPosition : -1; }
    int rowIndex() const override { return isValid() ? fRow : -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

private:
    QPointer<TEasyListview> fList;
    int fRow;
    int fPosition;
};

// The header columns a list's table shows, in display order: the visible ones, or column 0 alone
// for a list without columns.
std::vector<int> EasyListAccessibleColumns(const TEasyListview *list);

// What the list tells screen readers: the focused item moved (a focus event on its first cell
// while the list has the keyboard), an item was selected or deselected. Selection changes are
// gathered until the event loop runs again: one change is told for its row; several as one
// change of the table and of the focused row, so that selecting a million rows costs two events.
void EasyListAccessibleFocusChanged(TEasyListview *list);
// The list got the keyboard: its focused item is told once the widget's own focus was.
void EasyListAccessibleFocusEntered(TEasyListview *list);
void EasyListAccessibleSelectionChanged(TEasyListview *list, TEasyItem *item, int count = 1);
