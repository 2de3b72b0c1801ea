#include "grid/tgridbutton.h"

#include "grid/tfloatgrid.h"

#include <QPainter>
#include <qdrawutil.h>

TGridButton::TGridButton(TFloatGrid *grid, QWidget *parent)
    : QToolButton(parent)
    , fGrid(grid)
{
    setObjectName(QStringLiteral("GridButton"));
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    hide();
}

void TGridButton::SetCell(int ACol, int ARow)
{
    fCol = ACol;
    fRow = ARow;
}

void TGridButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, palette().button());
    if (text().isEmpty() && fCol >= 0 && fRow >= 0 && fCol < fGrid->ColCount()
        && fRow < fGrid->RowCount()) {
        // The cell's face, where it lies under the button.
        const QRect cell = fGrid->CellRect(fCol, fRow).translated(-geometry().topLeft());
        painter.save();
        painter.setFont(fGrid->font());
        fGrid->PaintCell(painter, fCol, fRow, cell, {}, false, 0, false);
        painter.restore();
    } else {
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(area, int(Qt::AlignCenter | Qt::TextSingleLine), text());
    }
    qDrawShadePanel(&painter, area, palette(), isDown(), 1);
}
