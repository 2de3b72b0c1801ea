#pragma once

#include <QAccessibleTableInterface>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

class TCustomGridEx;

// A grid as screen readers and magnifiers see it: a table of its scrolling rows and columns,
// whose fixed rows and columns are header cells. Cells are made on demand and cached; those
// beyond the counts are deleted when the grid shrinks, so no reader keeps a cell that is gone.
class TGridAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit TGridAccessible(TCustomGridEx *grid);
    ~TGridAccessible() override;

    TCustomGridEx *Grid() const;
    // The interface of a cell by grid indexes (fixed cells included); null outside the grid.
    QAccessibleInterface *Cell(int col, int row);
    int ChildIndex(int col, int row) const;
    // Deletes the cached cells outside the current counts.
    void DropCellsBeyondCounts();

    // QAccessibleInterface
    void *interface_cast(QAccessible::InterfaceType type) override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessible::State state() const override;

    // QAccessibleTableInterface
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface *> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override;
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int column) override;
    bool unselectRow(int row) override;
    bool unselectColumn(int column) override;
    void modelChange(QAccessibleTableModelChangeEvent *event) override;

private:
    QHash<qint64, QAccessible::Id> fCells;
};

// One cell; it answers invalid once its grid is gone or no longer holds it.
class TGridAccessibleCell : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    TGridAccessibleCell(TCustomGridEx *grid, int col, int row);

    int Col() const { return fCol; }
    int Row() const { return fRow; }
    TCustomGridEx *Grid() const { return fGrid; }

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
    QList<QAccessibleInterface *> rowHeaderCells() const override;
    int columnIndex() const override;
    int rowIndex() const override;
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override;

private:
    bool fixed() const;

    QPointer<TCustomGridEx> fGrid;
    int fCol;
    int fRow;
};

// Installs the factory that gives every grid its accessible view; safe to call again.
void InstallGridAccessibility();
void RemoveGridAccessibility();

// What the grid tells screen readers.
void GridAccessibleCurrentChanged(TCustomGridEx *grid);
void GridAccessibleCountsChanged(TCustomGridEx *grid, int oldColCount, int oldRowCount);
void GridAccessibleTextChanged(TCustomGridEx *grid, int col, int row);
