#pragma once

#include <QAbstractScrollArea>
#include <QList>

// A small grid of painted cells on a scroll area: columns of their own widths (the first
// FixedCols stay put when scrolling sideways), rows of one height (64-bit counts: the vertical
// bar maps rows proportionally once they pass its range), a current cell that moves only where
// SelectCell allows, and DrawCell called for every visible cell. Main thread only.
class THexCellGrid : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit THexCellGrid(QWidget *parent = nullptr);

    int Col() const { return fCol; }
    qint64 Row() const { return fRow; }
    qint64 TopRow() const { return fTopRow; }
    int LeftCol() const { return fLeftCol; }
    int ColCount() const { return fColWidths.size(); }
    qint64 RowCount() const { return fRowCount; }
    int FixedCols() const { return fFixedCols; }
    int ColWidth(int col) const { return fColWidths.value(col); }
    int DefaultRowHeight() const { return fRowHeight; }
    // Rows that show whole.
    qint64 VisibleRowCount() const;
    qint64 BottomRow() const { return std::min(fRowCount - 1, fTopRow + VisibleRowCount() - 1); }

    void SetTopRow(qint64 row);
    void SetLeftCol(int col);
    // The cell's rectangle in the viewport; empty when it does not show.
    QRect CellRect(int col, qint64 row) const;
    // The cell under a viewport point; false outside the cells.
    bool MouseToCell(const QPoint &point, int &col, qint64 &row) const;
    // Moves the current cell when SelectCell allows, and scrolls it into view.
    bool MoveCurrent(int col, qint64 row);
    // Sets the current cell without asking (the owner keeps it in step with its own state).
    void SetCurrent(int col, qint64 row);

protected:
    void SetLayout(const QList<int> &colWidths, int fixedCols, qint64 rowCount, int rowHeight);
    void ScrollIntoView(int col, qint64 row);
    virtual bool SelectCell(int col, qint64 row) = 0;
    virtual void DrawCell(QPainter &painter, int col, qint64 row, const QRect &rect) = 0;
    virtual void Scrolled() {}

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    void updateBars();
    int colLeft(int col) const;

    QList<int> fColWidths;
    int fFixedCols = 0;
    qint64 fRowCount = 1;
    int fRowHeight = 16;
    int fCol = 0;
    qint64 fRow = 0;
    qint64 fTopRow = 0;
    int fLeftCol = 0;
    // The vertical bar's value is the top row scaled by this when rows pass its range.
    double fRowScale = 1.0;
    bool fUpdatingBars = false;
};
