#include "viewers/hex/thexcellgrid.h"

#include "foundation/ui/windowhelpers.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QScrollEvent>
#include <QScrollPrepareEvent>

#include <algorithm>
#include <climits>

THexCellGrid::THexCellGrid(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // Painted whole each time: no background erase in between.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    GrabTouchScrolling(this);
}

void THexCellGrid::SetLayout(const QList<int> &colWidths,
                             int fixedCols,
                             qint64 rowCount,
                             int rowHeight)
{
    fColWidths = colWidths;
    fFixedCols = fixedCols;
    fRowCount = std::max<qint64>(1, rowCount);
    fRowHeight = std::max(1, rowHeight);
    fRow = std::min(fRow, fRowCount - 1);
    fCol = std::min(fCol, int(fColWidths.size()) - 1);
    fLeftCol = std::max(fLeftCol, fFixedCols);
    fTopRow = std::clamp<qint64>(fTopRow, 0, std::max<qint64>(0, fRowCount - VisibleRowCount()));
    updateBars();
    viewport()->update();
}

qint64 THexCellGrid::VisibleRowCount() const
{
    return std::max(1, viewport()->height() / fRowHeight);
}

int THexCellGrid::colLeft(int col) const
{
    int x = 0;
    for (int c = 0; c < fFixedCols && c < col; ++c)
        x += fColWidths[c];
    if (col < fFixedCols)
        return x;
    if (col < fLeftCol)
        return -1;
    for (int c = fLeftCol; c < col; ++c)
        x += fColWidths[c];
    return x;
}

QRect THexCellGrid::CellRect(int col, qint64 row) const
{
    if (col < 0 || col >= fColWidths.size() || row < fTopRow || row > fTopRow + VisibleRowCount())
        return {};
    const int x = colLeft(col);
    if (x < 0)
        return {};
    return QRect(x, int(row - fTopRow) * fRowHeight, fColWidths[col], fRowHeight);
}

bool THexCellGrid::MouseToCell(const QPoint &point, int &col, qint64 &row) const
{
    if (point.y() < 0 || point.x() < 0)
        return false;
    row = fTopRow + point.y() / fRowHeight;
    if (row >= fRowCount)
        row = fRowCount - 1;
    int x = 0;
    for (int c = 0; c < fColWidths.size(); ++c) {
        if (c >= fFixedCols && c < fLeftCol)
            continue;
        if (point.x() < x + fColWidths[c]) {
            col = c;
            return true;
        }
        x += fColWidths[c];
    }
    return false;
}

bool THexCellGrid::MoveCurrent(int col, qint64 row)
{
    col = std::clamp(col, fFixedCols, int(fColWidths.size()) - 1);
    row = std::clamp<qint64>(row, 0, fRowCount - 1);
    if (!SelectCell(col, row))
        return false;
    SetCurrent(col, row);
    return true;
}

void THexCellGrid::SetCurrent(int col, qint64 row)
{
    fCol = col;
    fRow = row;
    ScrollIntoView(col, row);
    viewport()->update();
}

void THexCellGrid::ScrollIntoView(int col, qint64 row)
{
    if (row < fTopRow)
        SetTopRow(row);
    else if (row >= fTopRow + VisibleRowCount())
        SetTopRow(row - VisibleRowCount() + 1);
    if (col >= fFixedCols) {
        if (col < fLeftCol) {
            SetLeftCol(col);
        } else {
            int width = 0;
            for (int c = 0; c < fFixedCols; ++c)
                width += fColWidths[c];
            for (int c = fLeftCol; c <= col; ++c)
                width += fColWidths[c];
            int left = fLeftCol;
            while (width > viewport()->width() && left < col)
                width -= fColWidths[left++];
            SetLeftCol(left);
        }
    }
}

void THexCellGrid::SetTopRow(qint64 row)
{
    row = std::clamp<qint64>(row, 0, std::max<qint64>(0, fRowCount - VisibleRowCount()));
    if (row == fTopRow)
        return;
    fTopRow = row;
    updateBars();
    viewport()->update();
    Scrolled();
}

void THexCellGrid::SetLeftCol(int col)
{
    col = std::clamp(col, fFixedCols, std::max(fFixedCols, int(fColWidths.size()) - 1));
    if (col == fLeftCol)
        return;
    fLeftCol = col;
    updateBars();
    viewport()->update();
    Scrolled();
}

void THexCellGrid::updateBars()
{
    fUpdatingBars = true;
    const qint64 maxTop = std::max<qint64>(0, fRowCount - VisibleRowCount());
    fRowScale = maxTop > INT_MAX / 2 ? double(INT_MAX / 2) / double(maxTop) : 1.0;
    verticalScrollBar()->setRange(0, int(double(maxTop) * fRowScale));
    verticalScrollBar()->setPageStep(int(std::max<qint64>(1, VisibleRowCount())));
    verticalScrollBar()->setValue(int(double(fTopRow) * fRowScale));
    int total = 0;
    for (const int w : fColWidths)
        total += w;
    horizontalScrollBar()->setRange(
        fFixedCols, total > viewport()->width() ? int(fColWidths.size()) - 1 : fFixedCols);
    horizontalScrollBar()->setValue(fLeftCol);
    fUpdatingBars = false;
}

bool THexCellGrid::viewportEvent(QEvent *event)
{
    // The finger's scroller counts pixels, the bar scaled rows: the rows go to it at their one
    // height, in a double that holds any 64-bit count of them.
    switch (event->type()) {
    case QEvent::ScrollPrepare: {
        auto *prepare = static_cast<QScrollPrepareEvent *>(event);
        const qint64 maxTop = std::max<qint64>(0, fRowCount - VisibleRowCount());
        prepare->setViewportSize(QSizeF(viewport()->size()));
        prepare->setContentPosRange(QRectF(0, 0, 0, double(maxTop) * fRowHeight));
        prepare->setContentPos(QPointF(0, double(fTopRow) * fRowHeight));
        prepare->accept();
        return true;
    }
    case QEvent::Scroll: {
        const double y = static_cast<QScrollEvent *>(event)->contentPos().y();
        SetTopRow(qint64(y / std::max(1, fRowHeight)));
        return true;
    }
    default:
        return QAbstractScrollArea::viewportEvent(event);
    }
}

void THexCellGrid::scrollContentsBy(int, int)
{
    if (fUpdatingBars)
        return;
    const qint64 top = fRowScale == 1.0 ? verticalScrollBar()->value()
                                        : qint64(verticalScrollBar()->value() / fRowScale);
    fTopRow = std::clamp<qint64>(top, 0, std::max<qint64>(0, fRowCount - VisibleRowCount()));
    fLeftCol = std::max(fFixedCols, horizontalScrollBar()->value());
    viewport()->update();
    Scrolled();
}

void THexCellGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateBars();
}

void THexCellGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), viewport()->palette().base());
    const qint64 last = std::min(fRowCount - 1, fTopRow + VisibleRowCount());
    for (qint64 row = fTopRow; row <= last; ++row) {
        for (int col = 0; col < fColWidths.size(); ++col) {
            const QRect rect = CellRect(col, row);
            if (rect.isEmpty() || rect.left() > viewport()->width())
                continue;
            painter.save();
            painter.setClipRect(rect);
            DrawCell(painter, col, row, rect);
            painter.restore();
        }
    }
}
