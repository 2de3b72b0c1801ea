/*
 * Hands the grid's cell-level steps to the widget's user. A step that needs an answer calls a
 * stored handler, and a plain notification is emitted as a signal. Where no handler is set the
 * neutral result stands: nothing drawn, the cell selectable, the text or mask empty.
 */
#include "grid/tcustomdrawgridex.h"

TCustomDrawGridEx::TCustomDrawGridEx(QWidget *parent)
    : TCustomGridEx(parent)
{}

void TCustomDrawGridEx::DrawCell(int ACol, int ARow, const QRect &ARect, TGridDrawState AState)
{
    if (fOnDrawCell)
        fOnDrawCell(this, ACol, ARow, ARect, AState);
}

bool TCustomDrawGridEx::SelectCell(int ACol, int ARow)
{
    // Allowed unless the handler clears the flag.
    bool canSelect = true;
    if (fOnSelectCell)
        fOnSelectCell(this, ACol, ARow, canSelect);
    return canSelect;
}

QString TCustomDrawGridEx::GetEditText(int ACol, int ARow)
{
    QString value;
    if (fOnGetEditText)
        fOnGetEditText(this, ACol, ARow, value);
    return value;
}

QString TCustomDrawGridEx::GetEditMask(int ACol, int ARow)
{
    QString value;
    if (fOnGetEditMask)
        fOnGetEditMask(this, ACol, ARow, value);
    return value;
}

void TCustomDrawGridEx::SetEditText(int ACol, int ARow, const QString &value)
{
    if (fOnSetEditText)
        fOnSetEditText(this, ACol, ARow, value);
}

void TCustomDrawGridEx::ColumnMoved(int fromIndex, int toIndex)
{
    Q_EMIT OnColumnMoved(fromIndex, toIndex);
}

void TCustomDrawGridEx::RowMoved(int fromIndex, int toIndex)
{
    Q_EMIT OnRowMoved(fromIndex, toIndex);
}

void TCustomDrawGridEx::TopLeftChanged()
{
    // The base step comes first, so an open editor is at its new place when the signal goes out.
    TCustomGridEx::TopLeftChanged();
    Q_EMIT OnTopLeftChanged();
}
