// The data grid's change reports: the pending edit and changed ranges are checked against their
// formats and limits, corrected, and told to the owner cell by cell.
#include "grid/tfloatgrid.h"

#include <QScopeGuard>

#include <algorithm>

void TFloatGrid::SetValueEnabled(const QString &Name, bool Value)
{
    fModel.SetValueEnabled(Name, Value);
    // Disabled cells look different.
    InvalidateGrid();
}

void TFloatGrid::CommitEditedCell()
{
    const auto clear = qScopeGuard([this] { fModel.SetEditingCoords({-1, -1}); });
    const TGridCoord cell = fModel.EditingCoords();
    // A cell whose row or column went away meanwhile is no longer the owner's to hear of.
    if (cell.X < 0 || cell.Y < 0 || cell.X >= ColCount() || cell.Y >= RowCount())
        return;
    QString text = Cells(cell.X, cell.Y);
    if (!fModel.ValidateCellText(cell.X, cell.Y, text, true, true))
        SetCells(cell.X, cell.Y, text);
    DoChanged(csUser);
}

void TFloatGrid::ValidateRange(const TGridRect &Range, TFloatGridChangedState State)
{
    if (Range.Top < FixedRows() || Range.Left < FixedCols())
        return;
    const auto reset = qScopeGuard([this] {
        fModel.SetChangedState(csUser);
        fModel.SetEditingCoords({-1, -1});
    });
    fModel.SetChangedState(State);
    bool handled = false;
    if (fOnChangedRange)
        fOnChangedRange(this, Range, State, handled);
    if (handled)
        return;
    // Cells past the grid (the hidden placeholder row too) hold nothing to check, and storing
    // into them would grow its rows. The ends are read again at each cell because a handler may
    // shrink the grid.
    for (int r = Range.Top; r <= std::min(Range.Bottom, RowCount() - 1); ++r) {
        for (int c = Range.Left; c <= std::min(Range.Right, ColCount() - 1); ++c) {
            fModel.SetEditingCoords({c, r});
            const QString raw = Cells(c, r);
            QString text = raw;
            if (!fModel.ValidateCellText(c, r, text, true, true) && text != raw)
                SetCells(c, r, text);
            DoChanged(State);
        }
    }
}

void TFloatGrid::DoChanged(TFloatGridChangedState State)
{
    // The report ends here even when the handler throws.
    const auto clear = qScopeGuard([this] { fModel.SetEditingCoords({-1, -1}); });
    const TGridCoord cell = fModel.EditingCoords();
    if (cell.X < 0 || cell.Y < 0)
        return;
    const auto restore = qScopeGuard([this] { fModel.SetChangedState(csUser); });
    fModel.SetChangedState(State);
    if (fOnChanged)
        fOnChanged(this);
}

void TFloatGrid::Click()
{
    if (fModel.EditingCoords().X >= 0 && fModel.EditingCoords().Y >= 0)
        CommitEditedCell();
    TStringGridEx::Click();
}
