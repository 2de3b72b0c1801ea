/*
 * Holds the state of a grid (counts, extents, current cell, anchor, first scrolling cell) and
 * works out its geometry, leaving painting, pixel scrolling and the editor to a host object that
 * it calls. Geometry runs from the extents through calcFixedAxis and calcDrawAxis into a draw
 * info, computed afresh on request, which rectangles, hit tests and scroll ranges then read. Input
 * methods turn keys, wheel steps, pans and drags into moves of the current cell, the anchor or the
 * view. Changes to counts or extents must be followed by ClampTopLeftToRange, because every layout
 * of the scrolling cells starts from fTopLeft. Layout is computed left to right, and right-to-left
 * grids mirror x where points come in and rectangles go out.
 */
#include "grid/tgridcore.h"

#include <algorithm>
#include <cmath>

namespace {

// value × m ÷ d to the nearest integer, halves away from zero.
int mulDivRound(int value, int m, int d)
{
    // The product is formed in long double so that it cannot overflow int, and the result is
    // clamped back into int's range. With 5 × 3 ÷ 2 the exact 7.5 becomes 8, and -7.5 becomes -8.
    // The caller must rule out d == 0.
    const long double exact = static_cast<long double>(value) * m / d;
    const long long rounded = std::llround(exact);
    return static_cast<int>(std::clamp<long long>(rounded, INT_MIN, INT_MAX));
}

// The room a cell takes on its axis: none for an extent of 0 or less, not even its line.
int advance(int extent, int lineWidth)
{
    // With a line of 1 a cell of 20 takes 21 pixels and a hidden one takes 0, so hidden cells
    // leave no doubled line behind.
    return extent > 0 ? extent + lineWidth : 0;
}

// Keeps an index on the same cell while one entry moves. For a move from 1 to 3, index 1 becomes
// 3, 2 becomes 1, 3 becomes 2, and 0 and 4 stay.
void shiftIndex(int &value, int fromIndex, int toIndex)
{
    if (value == fromIndex)
        value = toIndex;
    else if (fromIndex < toIndex && value > fromIndex && value <= toIndex)
        --value;
    else if (fromIndex > toIndex && value >= toIndex && value < fromIndex)
        ++value;
}

// Does to the stored entries what shiftIndex does to an index, so the two must agree. Moving 0 to
// 2 turns {a, b, c, d} into {b, c, a, d}. Both indices must have been range-checked by the caller.
// An unset array means that all entries are equal, so there is nothing to move.
void moveEntry(std::optional<std::vector<int>> &array, int fromIndex, int toIndex)
{
    if (!array)
        return;
    std::vector<int> &v = *array;
    if (fromIndex < toIndex)
        std::rotate(v.begin() + fromIndex, v.begin() + fromIndex + 1, v.begin() + toIndex + 1);
    else
        std::rotate(v.begin() + toIndex, v.begin() + fromIndex, v.begin() + fromIndex + 1);
}

// order[i] is the old index of the entry that ends up at first + i. With first = 2 and order {4,
// 2, 3}, slot 2 receives old entry 4, slot 3 old entry 2 and slot 4 old entry 3.
void permuteEntries(std::optional<std::vector<int>> &array,
                    int first,
                    const std::vector<int> &order)
{
    if (!array || array->size() < size_t(first) + order.size())
        return;
    std::vector<int> &v = *array;
    // A copy is needed because slots are overwritten while later ones still have to read their old
    // values.
    const std::vector<int> old(v.begin() + first, v.begin() + first + int(order.size()));
    for (size_t i = 0; i < order.size(); ++i)
        v[size_t(first) + i] = old[size_t(order[i] - first)];
}

// Where the entry at index went, given the inverse of the permutation.
void followIndex(int &value, int first, const std::vector<int> &inverse)
{
    // Indices outside the permuted stretch stay as they are. The inverse is read at the old place
    // and gives the new one as a full index, with first already added.
    if (value >= first && size_t(value - first) < inverse.size())
        value = inverse[size_t(value - first)];
}

} // namespace

// A null host is replaced by fNoHost, so every later call through fHost can do without a null
// test.
TGridCore::TGridCore(TGridCoreHost *host)
    : fHost(host ? host : &fNoHost)
{}

// --- Dimensions ---

void TGridCore::SetColCount(int value)
{
    // A grid has at least one column, so that fColCount - 1 is a valid index throughout.
    value = std::max(value, 1);
    if (value == fColCount)
        return;
    ChangeSize(value, fRowCount);
    // In row selection the anchor marks the row's far end, so it has to move to the new last
    // column, and the selected row changes its width on screen.
    if (fOptions & goRowSelect) {
        fAnchor.X = fColCount - 1;
        InvalidateGrid();
    }
}

void TGridCore::SetRowCount(int value)
{
    value = std::max(value, 1);
    if (value == fRowCount)
        return;
    ChangeSize(fColCount, value);
}

// Changes both counts in one step and undoes the change if anything inside throws, be it an extent
// array over its limit or a host callback.
void TGridCore::ChangeSize(int newColCount, int newRowCount)
{
    newColCount = std::max(newColCount, 1);
    newRowCount = std::max(newRowCount, 1);
    const int oldColCount = fColCount;
    const int oldRowCount = fRowCount;
    const int oldFixedCols = fFixedCols;
    const int oldFixedRows = fFixedRows;
    try {
        doChangeSize(newColCount, newRowCount, oldColCount, oldRowCount);
    } catch (...) {
        // The old dimensions come back whole, fixed counts included, before the error goes on.
        try {
            // Running the change backwards brings the extent arrays back to the old length as
            // well, so that they match the counts again.
            doChangeSize(oldColCount, oldRowCount, newColCount, newRowCount);
        } catch (...) {
            // The first error is the one to report; the grid holds the old counts either way.
        }
        // Written out because the undo may itself have stopped half-way, and because doChangeSize
        // lowers fixed counts but does not raise them. Going from 5 columns with 2 fixed to 1
        // column leaves 1 fixed, and going back to 5 would keep that 1.
        fColCount = oldColCount;
        fRowCount = oldRowCount;
        fFixedCols = oldFixedCols;
        fFixedRows = oldFixedRows;
        ClampTopLeftToRange();
        InvalidateGrid();
        throw;
    }
}

void TGridCore::doChangeSize(int newColCount, int newRowCount, int oldColCount, int oldRowCount)
{
    // Taken before the counts change, since the repaint at the end compares the old view with the
    // new one.
    const TGridCoord oldTopLeft = fTopLeft;
    const TGridDrawInfo oldInfo = CalcDrawInfo();
    fColCount = newColCount;
    fRowCount = newRowCount;
    // Here the fixed count may equal the whole count, which leaves no scrolling cells.
    // SetFixedCols and SetFixedRows do not accept that value.
    fFixedCols = std::min(fFixedCols, fColCount);
    fFixedRows = std::min(fFixedRows, fRowCount);
    resizeExtents(fColWidths, fColCount, fDefaultColWidth);
    resizeExtents(fTabStops, fColCount, 1);
    resizeExtents(fRowHeights, fRowCount, fDefaultRowHeight);

    // The target for the current cell is computed now but applied later through MoveCurrent, so
    // that the host is asked about it. The view is brought into range first, because MoveCurrent
    // scrolls starting from fTopLeft.
    TGridCoord clamped{std::min(fCurrent.X, fColCount - 1), std::min(fCurrent.Y, fRowCount - 1)};
    fAnchor.X = std::min(fAnchor.X, fColCount - 1);
    fAnchor.Y = std::min(fAnchor.Y, fRowCount - 1);
    ClampTopLeftToRange();
    if (!(clamped == fCurrent)) {
        MoveCurrent(clamped.X, clamped.Y, true, true);
        // A refused cell must not leave the current cell outside the grid.
        fCurrent.X = std::min(fCurrent.X, fColCount - 1);
        fCurrent.Y = std::min(fCurrent.Y, fRowCount - 1);
    }
    // Collapses the selection onto the current cell. Without range selection, or while editing is
    // on, this goes through MoveCurrent, so the host can be asked about the cell even when it did
    // not change.
    MoveAnchor(fCurrent);

    if (fVirtualView || !(oldTopLeft == fTopLeft)) {
        InvalidateGrid();
    } else {
        // The view did not move, so cells before the smaller of the two last visible indices look
        // the same. Shrinking from 10 columns with 7 last in view to 5 columns makes that index 4,
        // and the repaint starts at the left edge of column 4.
        const TGridDrawInfo info = CalcDrawInfo();
        const int col = std::min(oldInfo.Horz.LastFullVisibleCell, info.Horz.LastFullVisibleCell);
        const int row = std::min(oldInfo.Vert.LastFullVisibleCell, info.Vert.LastFullVisibleCell);
        const QRect colRect = CellRect(std::max(col, 0), 0);
        const QRect rowRect = CellRect(0, std::max(row, 0));
        // A hidden column or row has an empty rectangle and gives no position, so the repaint then
        // starts at the end of the fixed part.
        const int x = colRect.isEmpty() ? info.Horz.FixedBoundary : colRect.left();
        const int y = rowRect.isEmpty() ? info.Vert.FixedBoundary : rowRect.top();
        if (fRightToLeft)
            fHost->GridInvalidateRect(QRect(0, 0, fViewport.width() - x, fViewport.height()));
        else
            fHost->GridInvalidateRect(QRect(x, 0, fViewport.width() - x, fViewport.height()));
        fHost->GridInvalidateRect(QRect(0, y, fViewport.width(), fViewport.height() - y));
    }
    // The host hears of the change last, when counts, current cell and view agree again.
    fHost->GridUpdateScrollRange();
    fHost->GridSizeChanged(oldColCount, oldRowCount);
}

// Kept entries retain their values and added ones get the given default. The limit applies to
// stored arrays alone, so a grid with uniform extents may have larger counts. The exception is
// what makes ChangeSize roll back.
void TGridCore::resizeExtents(std::optional<std::vector<int>> &array, int count, int value)
{
    if (!array)
        return;
    if (count > kMaxExtentCount)
        throw EInvalidGridOperation(SGridTooLarge());
    array->resize(count, value);
}

void TGridCore::SetFixedCols(int value)
{
    if (value < 0)
        throw EInvalidGridOperation(SGridIndexOutOfRange());
    // At least one scrolling column has to remain, so with 5 columns the greatest fixed count is
    // 4.
    if (value >= fColCount)
        throw EInvalidGridOperation(SFixedColTooBig());
    fFixedCols = value;
    // The view returns to the first scrolling column and the current cell to the top-left
    // scrolling cell, so that neither is left among the fixed columns. The host's GridSelectCell
    // is not asked here.
    fTopLeft.X = value;
    fCurrent = fTopLeft;
    fAnchor = fCurrent;
    if (fOptions & goRowSelect)
        fAnchor.X = fColCount - 1;
    fHost->GridUpdateScrollRange();
    fHost->GridCurrentChanged();
    InvalidateGrid();
}

void TGridCore::SetFixedRows(int value)
{
    if (value < 0)
        throw EInvalidGridOperation(SGridIndexOutOfRange());
    if (value >= fRowCount)
        throw EInvalidGridOperation(SFixedRowTooBig());
    fFixedRows = value;
    // The column of the current cell changes too, since it takes both coordinates from fTopLeft.
    fTopLeft.Y = value;
    fCurrent = fTopLeft;
    fAnchor = fCurrent;
    if (fOptions & goRowSelect)
        fAnchor.X = fColCount - 1;
    fHost->GridUpdateScrollRange();
    fHost->GridCurrentChanged();
    InvalidateGrid();
}

// --- Extents ---

int TGridCore::ColWidths(int index) const
{
    // An unset array or an index outside it yields the default instead of an error, so geometry
    // code may ask without checking first.
    if (fColWidths && index >= 0 && index < int(fColWidths->size()))
        return (*fColWidths)[index];
    return fDefaultColWidth;
}

int TGridCore::RowHeights(int index) const
{
    if (fRowHeights && index >= 0 && index < int(fRowHeights->size()))
        return (*fRowHeights)[index];
    return fDefaultRowHeight;
}

bool TGridCore::TabStops(int index) const
{
    // Columns count as tab stops until told otherwise.
    if (fTabStops && index >= 0 && index < int(fTabStops->size()))
        return (*fTabStops)[index] != 0;
    return true;
}

// The array is created on the first write to any entry. Until then the default alone answers for
// all cells, which costs no memory per cell.
void TGridCore::setExtent(std::optional<std::vector<int>> &array, int count, int index, int value)
{
    if (index < 0 || index >= count)
        throw EInvalidGridOperation(SGridIndexOutOfRange());
    if (!array) {
        if (count > kMaxExtentCount)
            throw EInvalidGridOperation(SGridTooLarge());
        // The array is recognised by its address. It is filled with the value the cells had until
        // now, so that writing one entry leaves the others unchanged; the remaining case is the
        // tab stops, where 1 means a stop.
        const int initial = &array == &fColWidths    ? fDefaultColWidth
                            : &array == &fRowHeights ? fDefaultRowHeight
                                                     : 1;
        array.emplace(count, initial);
    }
    (*array)[index] = value;
}

void TGridCore::SetColWidths(int index, int value)
{
    // Nothing is skipped while the array is unset, so writing a width equal to the default still
    // creates it. An index out of range falls through to setExtent, which throws.
    if (index >= 0 && index < fColCount && ColWidths(index) == value && fColWidths)
        return;
    setExtent(fColWidths, fColCount, index, value);
    InvalidateGrid();
    // Narrower columns let more of them fit before the last one, so the greatest allowed left
    // column may now lie before the present one.
    ClampTopLeftToRange();
    fHost->GridColWidthsChanged();
}

void TGridCore::SetRowHeights(int index, int value)
{
    if (index >= 0 && index < fRowCount && RowHeights(index) == value && fRowHeights)
        return;
    setExtent(fRowHeights, fRowCount, index, value);
    InvalidateGrid();
    ClampTopLeftToRange();
    fHost->GridRowHeightsChanged();
}

void TGridCore::SetTabStops(int index, bool value)
{
    // Tab stops have no part in the geometry, so neither a repaint nor a host call follows.
    if (index >= 0 && index < fColCount && TabStops(index) == value && fTabStops)
        return;
    setExtent(fTabStops, fColCount, index, value ? 1 : 0);
}

void TGridCore::SetDefaultColWidth(int value)
{
    // Dropping the array gives every column the new default, and widths set one by one are lost.
    // ChangeScale writes the default field directly to avoid this.
    fColWidths.reset();
    fDefaultColWidth = value;
    ClampTopLeftToRange();
    fHost->GridColWidthsChanged();
    InvalidateGrid();
}

void TGridCore::SetDefaultRowHeight(int value)
{
    fRowHeights.reset();
    fDefaultRowHeight = value;
    ClampTopLeftToRange();
    fHost->GridRowHeightsChanged();
    InvalidateGrid();
}

void TGridCore::SetGridLineWidth(int value)
{
    if (value == fGridLineWidth)
        return;
    // A negative width is stored as 0. The line is part of the room each cell takes, so the view
    // and the scroll range have to be worked out again.
    fGridLineWidth = std::max(value, 0);
    ClampTopLeftToRange();
    fHost->GridUpdateScrollRange();
    InvalidateGrid();
}

void TGridCore::StoreOptions(TGridOptions value)
{
    // Row selection rules out an editor that is constantly shown, so that bit is dropped before
    // storing.
    if (value & goRowSelect)
        value &= ~TGridOptions(goAlwaysShowEditor);
    fOptions = value;
}

int TGridCore::extent(bool horz, int index) const
{
    return horz ? ColWidths(index) : RowHeights(index);
}

// --- Current cell, selection and top-left ---

TGridRect TGridCore::Selection() const
{
    // The current cell and the anchor may lie in any order. Current (5, 2) with anchor (3, 4)
    // gives left 3, top 2, right 5, bottom 4.
    return {std::min(fCurrent.X, fAnchor.X),
            std::min(fCurrent.Y, fAnchor.Y),
            std::max(fCurrent.X, fAnchor.X),
            std::max(fCurrent.Y, fAnchor.Y)};
}

void TGridCore::SetSelection(const TGridRect &value)
{
    auto inside = [this](int col, int row) {
        return col >= 0 && row >= 0 && col < fColCount && row < fRowCount;
    };
    if (!inside(value.Left, value.Top) || !inside(value.Right, value.Bottom))
        throw EInvalidGridOperation(SGridIndexOutOfRange());
    // The old selection is kept so that the host can compare it with the new one. The anchor goes
    // to the top-left corner and the current cell to the bottom-right, without asking
    // GridSelectCell and without scrolling.
    const TGridRect oldSel = Selection();
    fAnchor = value.TopLeft();
    fCurrent = value.BottomRight();
    fHost->GridSelectionMoved(oldSel);
    fHost->GridCurrentChanged();
}

bool TGridCore::HasScrollingCells() const
{
    // Both axes must have a cell beyond the fixed part; one alone is not enough.
    return fFixedCols < fColCount && fFixedRows < fRowCount;
}

// The central way to change the current cell. A cell outside the grid throws, and a cell the host
// refuses leaves everything unchanged, so callers cannot assume that fCurrent equals the requested
// cell afterwards.
void TGridCore::MoveCurrent(int col, int row, bool moveAnchor, bool show)
{
    if (col < 0 || row < 0 || col >= fColCount || row >= fRowCount)
        throw EInvalidGridOperation(SGridIndexOutOfRange());
    if (!fHost->GridSelectCell(col, row))
        return;
    const TGridRect oldSel = Selection();
    const TGridCoord oldCurrent = fCurrent;
    fCurrent = {col, row};
    if (!(fOptions & goAlwaysShowEditor))
        fHost->GridHideEditor();
    // Without range selection the anchor follows regardless of moveAnchor, which keeps the
    // selection to one cell, or to one row in row selection.
    if (moveAnchor || !(fOptions & goRangeSelect)) {
        fAnchor = fCurrent;
        if (fOptions & goRowSelect)
            fAnchor.X = fColCount - 1;
    }
    // In row selection the current cell sits in the first scrolling column and the anchor in the
    // last, so that Selection spans the row. This comes after the anchor is set and after the host
    // was asked about the requested column.
    if (fOptions & goRowSelect)
        fCurrent.X = std::min(fFixedCols, fColCount - 1);
    // Scrolling comes before the repaint requests below, because these turn cells into pixels
    // using the view in force at that moment.
    if (show)
        ClampInView(fCurrent);
    fHost->GridSelectionMoved(oldSel);
    InvalidateCell(oldCurrent.X, oldCurrent.Y);
    InvalidateCell(fCurrent.X, fCurrent.Y);
    fHost->GridCurrentChanged();
}

void TGridCore::MoveAnchor(const TGridCoord &newAnchor)
{
    // A free anchor needs range selection without editing. In the other modes anchor and current
    // cell move together through MoveCurrent, which can be refused.
    if ((fOptions & goRangeSelect) && !(fOptions & goEditing)) {
        const TGridRect oldSel = Selection();
        fAnchor = newAnchor;
        if (fOptions & goRowSelect)
            fAnchor.X = fColCount - 1;
        // The view follows the requested column, not the last column that row selection has just
        // put into fAnchor.
        ClampInView(newAnchor);
        fHost->GridSelectionMoved(oldSel);
        fHost->GridCurrentChanged();
    } else {
        MoveCurrent(newAnchor.X, newAnchor.Y, true, true);
    }
}

void TGridCore::FocusCell(int col, int row, bool moveAnchor)
{
    // MoveCurrent would throw for a cell outside the grid, so it is skipped here, while the editor
    // update and the click still take place.
    if (col >= 0 && row >= 0 && col < fColCount && row < fRowCount)
        MoveCurrent(col, row, moveAnchor, true);
    fHost->GridUpdateEditor();
    fHost->GridClick();
}

// Scrolls no further than needed. A cell before the view becomes the first one, a cell past it the
// last one. With rows of 20, no lines, no fixed rows and a window of 100, going to row 7 from top
// row 0 makes row 3 the top, and rows 3 to 7 fill the window.
void TGridCore::ClampInView(const TGridCoord &cell)
{
    if (!HasScrollingCells())
        return;
    const TGridDrawInfo info = CalcDrawInfo();
    TGridCoord target = fTopLeft;
    // Fixed cells are in view without scrolling, so an axis on which the cell is fixed keeps its
    // position.
    if (cell.X >= fFixedCols) {
        if (cell.X < fTopLeft.X)
            target.X = cell.X;
        else if (cell.X > info.Horz.LastFullVisibleCell)
            target.X = CalcMaxTopLeft(cell, info).X;
    }
    if (cell.Y >= fFixedRows) {
        if (cell.Y < fTopLeft.Y)
            target.Y = cell.Y;
        else if (cell.Y > info.Vert.LastFullVisibleCell)
            target.Y = CalcMaxTopLeft(cell, info).Y;
    }
    MoveTopLeft(target.X, target.Y);
}

// Does not check the range, so callers pass values already clamped.
void TGridCore::MoveTopLeft(int left, int top)
{
    if (left == fTopLeft.X && top == fTopLeft.Y)
        return;
    // Pending repaints were computed for the old position, so they are to be finished before
    // fTopLeft changes and pixels are shifted.
    fHost->GridFlushPaint();
    const TGridCoord oldTopLeft = fTopLeft;
    fTopLeft = {left, top};
    topLeftMoved(oldTopLeft);
}

void TGridCore::SetLeftCol(int value)
{
    // With every column fixed the lower bound below would exceed the upper one, which std::clamp
    // does not allow.
    if (fFixedCols >= fColCount)
        return;
    MoveTopLeft(std::clamp(value, fFixedCols, fColCount - 1), fTopLeft.Y);
}

void TGridCore::SetTopRow(int value)
{
    if (fFixedRows >= fRowCount)
        return;
    MoveTopLeft(fTopLeft.X, std::clamp(value, fFixedRows, fRowCount - 1));
}

// Shifts what is already on screen where it can and repaints the grid where nothing of the old
// picture could be reused. fTopLeft must already hold the new position.
void TGridCore::topLeftMoved(const TGridCoord &oldTopLeft)
{
    fHost->GridUpdateScrollPos();
    const TGridDrawInfo info = CalcDrawInfo();
    // The pixel distance per axis, given up once it reaches the scrolling area's size.
    auto distance = [this](bool horz, int from, int to, int limit) {
        const int lineWidth = horz ? CalcFixedInfo().Horz.EffectiveLineWidth
                                   : CalcFixedInfo().Vert.EffectiveLineWidth;
        int sum = 0;
        // Stopping at the limit keeps a jump over very many rows from summing all of them. Moving
        // from column 0 to 3 with widths of 50 and lines of 1 gives 153, and moving back gives
        // -153.
        for (int i = std::min(from, to); i < std::max(from, to) && sum < limit; ++i)
            sum += advance(extent(horz, i), lineWidth);
        return from < to ? sum : -sum;
    };
    const int areaWidth = std::max(0, info.Horz.GridExtent - info.Horz.FixedBoundary);
    const int areaHeight = std::max(0, info.Vert.GridExtent - info.Vert.FixedBoundary);
    const int dx = distance(true, oldTopLeft.X, fTopLeft.X, areaWidth);
    const int dy = distance(false, oldTopLeft.Y, fTopLeft.Y, areaHeight);
    // The test for 0 keeps an axis that did not move from forcing a full repaint when its
    // scrolling area has no size.
    if (std::abs(dx) >= areaWidth && dx != 0) {
        InvalidateGrid();
    } else if (std::abs(dy) >= areaHeight && dy != 0) {
        InvalidateGrid();
    } else {
        if (dx != 0) {
            // Columns scroll together with their part of the fixed rows.
            QRect area(info.Horz.FixedBoundary, 0, areaWidth, fViewport.height());
            // Moving forward in the grid shifts the picture backward. In a right-to-left grid the
            // fixed columns are on the right, so the area starts at the left edge and the shift
            // has the opposite sign.
            int move = -dx;
            if (fRightToLeft) {
                area.moveLeft(fViewport.width() - info.Horz.GridExtent);
                move = dx;
            }
            fHost->GridScrollPixels(move, 0, area);
        }
        if (dy != 0)
            fHost->GridScrollPixels(
                0, -dy, QRect(0, info.Vert.FixedBoundary, fViewport.width(), areaHeight));
    }
    if (fOptions & goRowSelect)
        InvalidateGridRect(Selection());
    fHost->GridTopLeftChanged();
}

// --- Moves and rescaling ---

void TGridCore::MoveColumn(int fromIndex, int toIndex)
{
    if (fromIndex == toIndex)
        return;
    if (fromIndex < 0 || toIndex < 0 || fromIndex >= fColCount || toIndex >= fColCount)
        throw EInvalidGridOperation(SGridIndexOutOfRange());
    // Widths and tab stops travel with their column, and the current cell and the anchor follow it
    // too. They stay on the same content, so the host is not asked to approve a new cell.
    moveEntry(fColWidths, fromIndex, toIndex);
    moveEntry(fTabStops, fromIndex, toIndex);
    shiftIndex(fCurrent.X, fromIndex, toIndex);
    shiftIndex(fAnchor.X, fromIndex, toIndex);
    int editorCol = fHost->GridEditorCol();
    if (editorCol >= 0) {
        shiftIndex(editorCol, fromIndex, toIndex);
        fHost->GridMoveEditor(editorCol, fHost->GridEditorRow());
    }
    // The moved columns over every row on screen, scrolled or not.
    InvalidateGridRect(
        {std::min(fromIndex, toIndex), 0, std::max(fromIndex, toIndex), fRowCount - 1});
    fHost->GridColumnMoved(fromIndex, toIndex);
    // With no stored widths all columns are equally wide, so the move changes no width.
    if (fColWidths)
        fHost->GridColWidthsChanged();
    fHost->GridUpdateEditor();
    fHost->GridCurrentChanged();
}

void TGridCore::MoveRow(int fromIndex, int toIndex)
{
    if (fromIndex == toIndex)
        return;
    if (fromIndex < 0 || toIndex < 0 || fromIndex >= fRowCount || toIndex >= fRowCount)
        throw EInvalidGridOperation(SGridIndexOutOfRange());
    // The same steps as for columns; rows have no tab stops to carry along.
    moveEntry(fRowHeights, fromIndex, toIndex);
    shiftIndex(fCurrent.Y, fromIndex, toIndex);
    shiftIndex(fAnchor.Y, fromIndex, toIndex);
    int editorRow = fHost->GridEditorRow();
    if (editorRow >= 0) {
        shiftIndex(editorRow, fromIndex, toIndex);
        fHost->GridMoveEditor(fHost->GridEditorCol(), editorRow);
    }
    fHost->GridRowMoved(fromIndex, toIndex);
    if (fRowHeights)
        fHost->GridRowHeightsChanged();
    fHost->GridUpdateEditor();
    fHost->GridCurrentChanged();
}

// Checks that order holds each index of the stretch exactly once and returns where each old index
// goes. With first = 2, order {4, 2, 3} gives {3, 4, 2}: old 2 goes to 3, old 3 to 4 and old 4 to
// 2.
std::vector<int> TGridCore::CheckPermutation(int first, const std::vector<int> &order, int count)
{
    // The sign is tested first because a negative value turned into size_t would wrap round to a
    // huge one.
    if (first < 0 || size_t(first) + order.size() > size_t(count))
        throw EInvalidGridOperation(SGridIndexOutOfRange());
    std::vector<int> inverse(order.size(), -1);
    for (size_t i = 0; i < order.size(); ++i) {
        const int from = order[i] - first;
        // The result doubles as the record of what was seen: an entry is -1 until its index turns
        // up, so a value of 0 or more here means a duplicate.
        if (from < 0 || size_t(from) >= order.size() || inverse[size_t(from)] >= 0)
            throw EInvalidGridOperation(SGridIndexOutOfRange());
        inverse[size_t(from)] = first + int(i);
    }
    return inverse;
}

void TGridCore::PermuteRows(int first, const std::vector<int> &order)
{
    // This runs before anything is changed, so a bad order throws and leaves the grid as it was.
    const std::vector<int> inverse = CheckPermutation(first, order, fRowCount);
    permuteEntries(fRowHeights, first, order);
    followIndex(fCurrent.Y, first, inverse);
    followIndex(fAnchor.Y, first, inverse);
    int editorRow = fHost->GridEditorRow();
    if (editorRow >= 0) {
        followIndex(editorRow, first, inverse);
        fHost->GridMoveEditor(fHost->GridEditorCol(), editorRow);
    }
    InvalidateGrid();
    // With differing heights other rows may now be at the end, which changes how many of them fit
    // and so the greatest allowed top row.
    if (fRowHeights) {
        ClampTopLeftToRange();
        fHost->GridRowHeightsChanged();
    }
    fHost->GridUpdateEditor();
    fHost->GridCurrentChanged();
}

void TGridCore::PermuteColumns(int first, const std::vector<int> &order)
{
    // Follows PermuteRows, with the tab stops permuted alongside the widths.
    const std::vector<int> inverse = CheckPermutation(first, order, fColCount);
    permuteEntries(fColWidths, first, order);
    permuteEntries(fTabStops, first, order);
    followIndex(fCurrent.X, first, inverse);
    followIndex(fAnchor.X, first, inverse);
    int editorCol = fHost->GridEditorCol();
    if (editorCol >= 0) {
        followIndex(editorCol, first, inverse);
        fHost->GridMoveEditor(editorCol, fHost->GridEditorRow());
    }
    InvalidateGrid();
    if (fColWidths) {
        ClampTopLeftToRange();
        fHost->GridColWidthsChanged();
    }
    fHost->GridUpdateEditor();
    fHost->GridCurrentChanged();
}

void TGridCore::ChangeScale(int m, int d)
{
    if (m == d || d == 0)
        return;
    // The first write creates the array filled with the unscaled default, and each entry is then
    // read and scaled once. The defaults must therefore be scaled after both loops. With m = 3 and
    // d = 2 a width of 100 becomes 150.
    for (int i = 0; i < fColCount; ++i)
        SetColWidths(i, mulDivRound(ColWidths(i), m, d));
    for (int i = 0; i < fRowCount; ++i)
        SetRowHeights(i, mulDivRound(RowHeights(i), m, d));
    // Stored directly: the arrays just written stay.
    fDefaultRowHeight = mulDivRound(fDefaultRowHeight, m, d);
    fDefaultColWidth = mulDivRound(fDefaultColWidth, m, d);
}

// --- Geometry ---

TGridAxisDrawInfo TGridCore::calcFixedAxis(bool horz) const
{
    TGridAxisDrawInfo axis;
    const TGridOptions lineOptions
        = horz ? (goFixedVertLine | goVertLine) : (goFixedHorzLine | goHorzLine);
    // Either line option gives the width to the whole axis, fixed and scrolling cells alike, so
    // both parts are measured by the same rule.
    axis.EffectiveLineWidth = (fOptions & lineOptions) ? fGridLineWidth : 0;
    axis.FixedCellCount = horz ? fFixedCols : fFixedRows;
    for (int i = 0; i < axis.FixedCellCount; ++i)
        axis.FixedBoundary += advance(extent(horz, i), axis.EffectiveLineWidth);
    // The first scrolling cell is not taken from among the fixed ones, even if fTopLeft still
    // holds a smaller index.
    axis.FirstGridCell = std::max(horz ? fTopLeft.X : fTopLeft.Y, axis.FixedCellCount);
    axis.GridCellCount = horz ? fColCount : fRowCount;
    axis.GridExtent = horz ? fViewport.width() : fViewport.height();
    return axis;
}

TGridDrawInfo TGridCore::CalcFixedInfo() const
{
    return {calcFixedAxis(true), calcFixedAxis(false)};
}

// Adds the scrolling cells to the fixed part. GridBoundary ends the drawn cells, cut at the
// window, and FullVisBoundary ends the last whole one. With no fixed cells, extents of 40, lines
// of 1 and a window of 100, the sums are 41, 82 and 123, so GridBoundary is 100, FullVisBoundary
// 82 and the last full cell 1.
void TGridCore::calcDrawAxis(TGridAxisDrawInfo &axis, bool horz) const
{
    axis.GridBoundary = axis.FixedBoundary;
    axis.FullVisBoundary = axis.FixedBoundary;
    // With no scrolling cells the last visible index falls just before the first scrolling one,
    // which makes the visible counts 0.
    if (axis.FirstGridCell >= axis.GridCellCount) {
        axis.LastFullVisibleCell = axis.FirstGridCell - 1;
        return;
    }
    if (horz && PixelMode()) {
        // The only column, shifted by the pixel offset.
        axis.LastFullVisibleCell = 0;
        axis.GridBoundary
            = std::min(axis.GridExtent,
                       std::max(0, advance(extent(true, 0), axis.EffectiveLineWidth) - fColOffset));
        axis.FullVisBoundary = axis.GridBoundary;
        return;
    }
    // The first scrolling cell counts as fully visible even when it is larger than the window, so
    // that paging and scrolling have a cell to work from.
    axis.LastFullVisibleCell = axis.FirstGridCell;
    for (int i = axis.FirstGridCell; i < axis.GridCellCount; ++i) {
        const int room = advance(extent(horz, i), axis.EffectiveLineWidth);
        // A hidden cell joins the run of visible cells directly before it. Hidden columns at the
        // very end thus count as in view, and going to them does not scroll.
        if (room == 0) {
            if (axis.LastFullVisibleCell == i - 1)
                axis.LastFullVisibleCell = i;
            continue;
        }
        axis.GridBoundary += room;
        // The closing line of the last cell may fall outside the window. Five cells of 20 with
        // lines of 1 make 105 and still fit into 104.
        if (axis.GridBoundary > axis.GridExtent + axis.EffectiveLineWidth) {
            axis.GridBoundary = axis.GridExtent;
            break;
        }
        axis.LastFullVisibleCell = i;
        axis.FullVisBoundary = axis.GridBoundary;
    }
}

TGridDrawInfo TGridCore::CalcDrawInfo() const
{
    TGridDrawInfo info = CalcFixedInfo();
    calcDrawAxis(info.Horz, true);
    calcDrawAxis(info.Vert, false);
    return info;
}

TGridCoord TGridCore::CalcMaxTopLeft(const TGridCoord &coord, const TGridDrawInfo &info) const
{
    // Walks back from the cell while the cells still fit beside the fixed part.
    auto maxCell = [this](const TGridAxisDrawInfo &axis, bool horz, int start) {
        int result = start;
        // A fixed cell needs no scrolling, so the answer is the first scrolling cell.
        if (start < axis.FixedCellCount)
            return axis.FixedCellCount;
        // Grants the same one line beyond the window as calcDrawAxis, so that both agree on which
        // cells fit. The start cell is the result even if it does not fit by itself.
        int line = axis.GridExtent + axis.EffectiveLineWidth;
        for (int i = start; i >= axis.FixedCellCount; --i) {
            const int room = advance(extent(horz, i), axis.EffectiveLineWidth);
            // Hidden cells take no room and are passed over, so the walk does not pick one as the
            // first cell in view.
            if (room == 0)
                continue;
            line -= room;
            if (line < axis.FixedBoundary)
                break;
            result = i;
        }
        return result;
    };
    return {maxCell(info.Horz, true, coord.X), maxCell(info.Vert, false, coord.Y)};
}

// Gives the leading edge of a cell in left-to-right pixels. The result 0 has two meanings, the
// very start of the axis or a cell that is not on screen, and calcAxis has to tell them apart.
int TGridCore::linePos(const TGridAxisDrawInfo &axis, bool horz, int line) const
{
    int result = 0;
    int start = 0;
    if (line >= axis.FixedCellCount) {
        if (line >= axis.FirstGridCell)
            result = axis.FixedBoundary;
        start = axis.FirstGridCell;
    }
    for (int i = start; i < line; ++i) {
        result += advance(extent(horz, i), axis.EffectiveLineWidth);
        if (result > axis.GridExtent)
            return 0;
    }
    return result;
}

// Turns a range of indices into a range of pixels cut to the window, and returns false when none
// of it shows.
bool TGridCore::calcAxis(const TGridAxisDrawInfo &axis,
                         bool horz,
                         int min,
                         int max,
                         int &screenMin,
                         int &screenMax,
                         bool includeLine) const
{
    // Cells between the fixed part and the first scrolling cell are scrolled away. With 1 fixed
    // cell and 5 as the first scrolling one, the range 2 to 3 is not visible and 2 to 7 becomes 5
    // to 7.
    if (min >= axis.FixedCellCount && min < axis.FirstGridCell) {
        if (max < axis.FirstGridCell)
            return false;
        min = axis.FirstGridCell;
    }
    // One cell past the last full one may be partly visible, so it is included, unless linePos
    // reports that it starts outside the window.
    if (max > axis.LastFullVisibleCell) {
        max = axis.LastFullVisibleCell;
        if (max < axis.GridCellCount - 1)
            ++max;
        if (max > min && linePos(axis, horz, max) == 0)
            --max;
    }
    if (max < min)
        return false;
    // The start may be negative: an offset of 30 in a column of 500 and a window of 200 gives -30
    // to 200.
    if (horz && PixelMode()) {
        screenMin = -fColOffset;
        screenMax = std::min(std::max(extent(true, 0), 0) - fColOffset, axis.GridExtent);
    } else {
        screenMin = linePos(axis, horz, min);
        screenMax = linePos(axis, horz, max);
        // Here 0 means that the last cell starts the axis or lies outside the window, so the end
        // is measured from the first cell's own extent.
        if (screenMax == 0)
            screenMax = screenMin + std::max(extent(horz, min), 0);
        else
            screenMax += std::max(extent(horz, max), 0);
        screenMax = std::min(screenMax, axis.GridExtent);
    }
    // Added after the cut at the window, so the result may reach one line beyond it.
    if (includeLine)
        screenMax += axis.EffectiveLineWidth;
    return true;
}

// Returns an empty rectangle for anything that is not on screen, including reversed ranges, and
// callers test for that.
QRect TGridCore::GridRectToScreenRect(const TGridRect &rect, bool includeLine) const
{
    if (rect.Left > rect.Right || rect.Top > rect.Bottom)
        return {};
    const TGridDrawInfo info = CalcDrawInfo();
    // At most one cell after the last full one can be partly in view, so a range starting later
    // cannot show.
    if (rect.Left > info.Horz.LastFullVisibleCell + 1
        || rect.Top > info.Vert.LastFullVisibleCell + 1)
        return {};
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    if (!calcAxis(info.Horz, true, rect.Left, rect.Right, left, right, includeLine)
        || !calcAxis(info.Vert, false, rect.Top, rect.Bottom, top, bottom, includeLine))
        return {};
    if (right <= left || bottom <= top)
        return {};
    // Mirroring swaps the roles of the edges. In a window of 200, the stretch 30 to 80 becomes 120
    // to 170.
    if (fRightToLeft) {
        const int hold = left;
        left = fViewport.width() - right;
        right = fViewport.width() - hold;
    }
    return QRect(left, top, right - left, bottom - top);
}

QRect TGridCore::BoxRect(int left, int top, int right, int bottom) const
{
    return GridRectToScreenRect({std::min(left, right),
                                 std::min(top, bottom),
                                 std::max(left, right),
                                 std::max(top, bottom)},
                                false);
}

QRect TGridCore::CellRect(int col, int row) const
{
    return BoxRect(col, row, col, row);
}

// Finds the cell under a left-to-right pixel, or -1 outside the window and past the last cell. A
// grid line belongs to the cell before it: with a width of 50 and a line of 1, pixel 50 is still
// in the first cell and 51 in the second. Hidden cells add nothing to line and cannot be hit.
int TGridCore::coordFromPoint(const TGridAxisDrawInfo &axis, bool horz, int n) const
{
    if (n < 0 || n >= axis.GridExtent)
        return -1;
    int start = 0;
    int stop = axis.FixedCellCount - 1;
    int line = 0;
    if (n >= axis.FixedBoundary) {
        start = axis.FirstGridCell;
        stop = axis.GridCellCount - 1;
        line = axis.FixedBoundary;
        if (horz && PixelMode())
            line -= fColOffset;
    }
    for (int i = start; i <= stop; ++i) {
        line += advance(extent(horz, i), axis.EffectiveLineWidth);
        if (n < line)
            return i;
        if (line > axis.GridExtent)
            break;
    }
    return -1;
}

TGridCoord TGridCore::MouseCoord(int x, int y) const
{
    const TGridDrawInfo info = CalcDrawInfo();
    // Pixels are mirrored with width - 1, so that the rightmost pixel becomes 0. Edges, as in
    // GridRectToScreenRect, are mirrored with the plain width.
    if (fRightToLeft)
        x = fViewport.width() - 1 - x;
    TGridCoord result{coordFromPoint(info.Horz, true, x), coordFromPoint(info.Vert, false, y)};
    if (result.X < 0 || result.Y < 0)
        return {-1, -1};
    return result;
}

int TGridCore::VisibleColCount() const
{
    const TGridDrawInfo info = CalcDrawInfo();
    // Hidden cells within the run are counted too. The result is at least 1 as long as there is a
    // scrolling column.
    return std::max(0, info.Horz.LastFullVisibleCell - info.Horz.FirstGridCell + 1);
}

int TGridCore::VisibleRowCount() const
{
    const TGridDrawInfo info = CalcDrawInfo();
    return std::max(0, info.Vert.LastFullVisibleCell - info.Vert.FirstGridCell + 1);
}

int TGridCore::GridWidth() const
{
    return CalcDrawInfo().Horz.GridBoundary;
}

int TGridCore::GridHeight() const
{
    return CalcDrawInfo().Vert.GridBoundary;
}

QRect TGridCore::ScrollingArea() const
{
    const TGridDrawInfo info = CalcFixedInfo();
    QRect area(info.Horz.FixedBoundary,
               info.Vert.FixedBoundary,
               std::max(0, fViewport.width() - info.Horz.FixedBoundary),
               std::max(0, fViewport.height() - info.Vert.FixedBoundary));
    // The fixed columns are on the right then, so the area keeps its size but starts at the left
    // edge.
    if (fRightToLeft)
        area.moveLeft(0);
    return area;
}

// --- Scrolling ---

int TGridCore::greatestTopLeft(TGridBar bar) const
{
    const bool horz = bar == TGridBar::sbHorizontal;
    const TGridDrawInfo info = CalcDrawInfo();
    const TGridAxisDrawInfo &axis = horz ? info.Horz : info.Vert;
    if (axis.FixedCellCount >= axis.GridCellCount)
        return axis.FixedCellCount;
    const TGridCoord last{fColCount - 1, fRowCount - 1};
    const TGridCoord greatest = CalcMaxTopLeft(last, info);
    return horz ? greatest.X : greatest.Y;
}

TGridCore::TScrollRange TGridCore::ScrollRange(TGridBar bar) const
{
    TScrollRange range;
    const bool horz = bar == TGridBar::sbHorizontal;
    if (horz && PixelMode()) {
        // In pixel mode the range is in pixels: a column of 500 in a window of 200 can be scrolled
        // by 300.
        const int width = std::max(extent(true, 0), 0);
        range.Max = std::max(0, width - fViewport.width());
        range.Page = std::max(1, fViewport.width());
        range.Enabled = range.Max > 0;
        return range;
    }
    const int fixed = horz ? fFixedCols : fFixedRows;
    const int greatest = greatestTopLeft(bar);
    if (greatest > fixed) {
        range.Enabled = true;
        // Positions are counted from the first scrolling cell, so 0 stands for the fixed count.
        // ScrollPos and the scPosition case use the same base.
        range.Max = greatest - fixed;
        range.Page = std::max(1, horz ? VisibleColCount() : VisibleRowCount());
    }
    return range;
}

int TGridCore::ScrollPos(TGridBar bar) const
{
    if (bar == TGridBar::sbHorizontal) {
        if (PixelMode())
            return fColOffset;
        return std::max(0, fTopLeft.X - fFixedCols);
    }
    return std::max(0, fTopLeft.Y - fFixedRows);
}

void TGridCore::SetColOffset(int value)
{
    const int greatest = ScrollRange(TGridBar::sbHorizontal).Max;
    value = std::clamp(value, 0, std::max(0, greatest));
    if (value == fColOffset)
        return;
    const int old = fColOffset;
    fColOffset = value;
    fHost->GridUpdateScrollPos();
    const QRect area(0, 0, fViewport.width(), fViewport.height());
    // A greater offset moves the picture left, so going from 10 to 30 shifts by -20, or by 20 in a
    // right-to-left grid. A shift of a whole window or more leaves nothing to reuse.
    const int dx = fRightToLeft ? value - old : old - value;
    if (std::abs(dx) >= fViewport.width())
        InvalidateGrid();
    else
        fHost->GridScrollPixels(dx, 0, area);
    fHost->GridTopLeftChanged();
}

void TGridCore::ClampTopLeftToRange()
{
    // A column that got narrower or a window that got wider may leave the offset too large. It is
    // written directly, so no pixels are scrolled here. Outside pixel mode the offset must be 0.
    if (PixelMode() && fColOffset > 0) {
        const int greatest = ScrollRange(TGridBar::sbHorizontal).Max;
        if (fColOffset > greatest)
            fColOffset = greatest;
    } else if (!PixelMode()) {
        fColOffset = 0;
    }
    // Both axes are corrected together and reported as one move, with fTopLeft set before
    // topLeftMoved measures the distance.
    TGridCoord target = fTopLeft;
    target.X = std::clamp(target.X, fFixedCols, greatestTopLeft(TGridBar::sbHorizontal));
    target.Y = std::clamp(target.Y, fFixedRows, greatestTopLeft(TGridBar::sbVertical));
    if (!(target == fTopLeft)) {
        const TGridCoord old = fTopLeft;
        fTopLeft = target;
        topLeftMoved(old);
    }
}

// Goes on in the same direction past hidden cells: from 3 with a delta of 1, and 4 and 5 hidden,
// it gives 6. The result may lie outside the range, and the caller clamps it.
int TGridCore::stepOver(bool horz, int from, int delta, int greatest) const
{
    const int direction = delta < 0 ? -1 : 1;
    int value = from + delta;
    const int fixed = horz ? fFixedCols : fFixedRows;
    while (value >= fixed && value <= greatest && extent(horz, value) <= 0)
        value += direction;
    return value;
}

// Carries out one scroll command, in pixels in pixel mode and otherwise in cells. useRightToLeft
// says that the command is meant as seen on screen and is to be mirrored; MoveAndScroll passes
// false because it has already mirrored the pointer.
void TGridCore::ModifyScrollBar(
    TGridBar bar, TGridScrollCode code, int pos, bool useRightToLeft, int lineStep)
{
    const bool horz = bar == TGridBar::sbHorizontal;
    const bool mirror = horz && useRightToLeft && fRightToLeft;
    if (horz && PixelMode()) {
        const TScrollRange range = ScrollRange(bar);
        const int page = std::max(1, fViewport.width() - CalcFixedInfo().Horz.FixedBoundary);
        int offset = fColOffset;
        switch (code) {
        case TGridScrollCode::scLineUp:
            offset += mirror ? lineStep : -lineStep;
            break;
        case TGridScrollCode::scLineDown:
            offset += mirror ? -lineStep : lineStep;
            break;
        case TGridScrollCode::scPageUp:
            offset += mirror ? page : -page;
            break;
        case TGridScrollCode::scPageDown:
            offset += mirror ? -page : page;
            break;
        case TGridScrollCode::scTrack:
            // Without thumb tracking the view waits for scPosition, which arrives with its own
            // position.
            if (!(fOptions & goThumbTracking))
                return;
            [[fallthrough]];
        case TGridScrollCode::scPosition:
            // A mirrored bar counts from the other end: position 50 of 300 means offset 250.
            offset = mirror ? range.Max - pos : pos;
            break;
        case TGridScrollCode::scTop:
            offset = 0;
            break;
        case TGridScrollCode::scBottom:
            offset = range.Max;
            break;
        case TGridScrollCode::scEndScroll:
            return;
        }
        // The steps above may overshoot either end, since SetColOffset clamps the value.
        SetColOffset(offset);
        return;
    }
    if (!HasScrollingCells())
        return;
    const int fixed = horz ? fFixedCols : fFixedRows;
    const int greatest = greatestTopLeft(bar);
    const int current = horz ? fTopLeft.X : fTopLeft.Y;
    const TGridDrawInfo info = CalcDrawInfo();
    const TGridAxisDrawInfo &axis = horz ? info.Horz : info.Vert;
    int value = current;
    int delta = 0;
    // One screen back from the current first scrolling cell.
    auto pageUpCount = [&] {
        const int room = axis.GridExtent - axis.FixedBoundary;
        int used = 0;
        int count = 0;
        for (int i = current - 1; i >= fixed; --i) {
            used += advance(extent(horz, i), axis.EffectiveLineWidth);
            if (used > room)
                break;
            ++count;
        }
        return std::max(1, count - 1);
    };
    switch (code) {
    case TGridScrollCode::scLineUp:
        delta = mirror ? 1 : -1;
        break;
    case TGridScrollCode::scLineDown:
        delta = mirror ? -1 : 1;
        break;
    case TGridScrollCode::scPageUp:
        // Paging forward makes the last full cell the first one: with 10 to 14 in view the delta
        // is 4. In a mirrored grid the two directions change places.
        delta
            = mirror ? std::max(1, axis.LastFullVisibleCell - axis.FirstGridCell) : -pageUpCount();
        break;
    case TGridScrollCode::scPageDown:
        delta
            = mirror ? -pageUpCount() : std::max(1, axis.LastFullVisibleCell - axis.FirstGridCell);
        break;
    case TGridScrollCode::scTrack:
        if (!(fOptions & goThumbTracking))
            return;
        [[fallthrough]];
    case TGridScrollCode::scPosition:
        value = fixed + (mirror ? (greatest - fixed) - pos : pos);
        break;
    case TGridScrollCode::scTop:
        value = fixed;
        break;
    case TGridScrollCode::scBottom:
        value = greatest;
        break;
    case TGridScrollCode::scEndScroll:
        return;
    }
    // Single steps and pages pass over hidden cells, while positions and the two ends are taken as
    // given.
    if (delta != 0)
        value = stepOver(horz, current, delta, greatest);
    value = std::clamp(value, fixed, std::max(fixed, greatest));
    if (value == current)
        return;
    if (horz)
        MoveTopLeft(value, fTopLeft.Y);
    else
        MoveTopLeft(fTopLeft.X, value);
}

// --- Repaints ---

void TGridCore::InvalidateCell(int col, int row)
{
    InvalidateGridRect({col, row, col, row});
}

void TGridCore::InvalidateGridRect(const TGridRect &rect)
{
    // The trailing grid line is included so that it is repainted with the cells. Nothing is sent
    // for cells out of view.
    const QRect r = GridRectToScreenRect(rect, true);
    if (!r.isEmpty())
        fHost->GridInvalidateRect(r);
}

// --- Input ---

bool TGridCore::KeyDown(int key, Qt::KeyboardModifiers shift)
{
    const TGridDrawInfo info = CalcDrawInfo();
    const int factor = fRightToLeft ? -1 : 1;
    // One column or row less than is in view, so that a page keeps some overlap, and at least 1 so
    // that the key still moves.
    const int pageWidth = std::max(info.Horz.LastFullVisibleCell - fTopLeft.X, 1);
    const int pageHeight = std::max(info.Vert.LastFullVisibleCell - fTopLeft.Y, 1);
    const bool rowSelect = fOptions & goRowSelect;
    const bool ctrl = shift & Qt::ControlModifier;
    bool shiftHeld = shift & Qt::ShiftModifier;
    TGridCoord current = fCurrent;
    TGridCoord topLeft = fTopLeft;
    bool repaintAll = false;
    // Tab is kept out of this branch, so Ctrl+Tab steps through the cells as Tab does.
    if (ctrl && key != Qt::Key_Tab && key != Qt::Key_Backtab) {
        switch (key) {
        case Qt::Key_Up:
            // Ctrl with Up or Down scrolls the view alone and may leave the current cell out of
            // sight.
            --topLeft.Y;
            break;
        case Qt::Key_Down:
            ++topLeft.Y;
            break;
        case Qt::Key_Left:
            if (!rowSelect) {
                // Cell and view move by the same amount, so the cell keeps its place on screen
                // where the bounds allow it.
                current.X -= pageWidth * factor;
                topLeft.X -= pageWidth * factor;
            }
            break;
        case Qt::Key_Right:
            if (!rowSelect) {
                current.X += pageWidth * factor;
                topLeft.X += pageWidth * factor;
            }
            break;
        case Qt::Key_PageUp:
            current.Y = fTopLeft.Y;
            break;
        case Qt::Key_PageDown:
            current.Y = info.Vert.LastFullVisibleCell;
            break;
        case Qt::Key_Home:
            current = {fFixedCols, fFixedRows};
            repaintAll = fRightToLeft;
            break;
        case Qt::Key_End:
            current = {fColCount - 1, fRowCount - 1};
            repaintAll = fRightToLeft;
            break;
        default:
            return false;
        }
    } else {
        switch (key) {
        case Qt::Key_Up:
            --current.Y;
            break;
        case Qt::Key_Down:
            ++current.Y;
            break;
        case Qt::Key_Left:
            // Row selection pins the current column, so Left and Right step through the rows
            // instead.
            if (rowSelect)
                current.Y -= factor;
            else
                current.X -= factor;
            break;
        case Qt::Key_Right:
            if (rowSelect)
                current.Y += factor;
            else
                current.X += factor;
            break;
        case Qt::Key_PageDown:
            current.Y += pageHeight;
            topLeft.Y += pageHeight;
            break;
        case Qt::Key_PageUp:
            current.Y -= pageHeight;
            topLeft.Y -= pageHeight;
            break;
        case Qt::Key_Home:
            if (rowSelect)
                current.Y = fFixedRows;
            else
                current.X = fFixedCols;
            break;
        case Qt::Key_End:
            if (rowSelect)
                current.Y = fRowCount - 1;
            else
                current.X = fColCount - 1;
            break;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
            if (shift & Qt::AltModifier)
                return false;
            const bool back = key == Qt::Key_Backtab || shiftHeld;
            // With no scrolling cells the loop below would have no cell to land on. The key still
            // counts as used.
            if (fFixedCols >= fColCount || fFixedRows >= fRowCount)
                return true;
            // Backwards the anchor goes along, as without Shift.
            shiftHeld = false;
            // Steps at least once and wraps at the row ends and the grid ends. With 5 columns, 1
            // of them fixed, Tab in column 4 goes to column 1 of the next row. Getting back to the
            // starting column ends the search when no column is a tab stop.
            do {
                if (back) {
                    if (--current.X < fFixedCols) {
                        current.X = fColCount - 1;
                        if (--current.Y < fFixedRows)
                            current.Y = fRowCount - 1;
                    }
                } else {
                    if (++current.X >= fColCount) {
                        current.X = fFixedCols;
                        if (++current.Y >= fRowCount)
                            current.Y = fFixedRows;
                    }
                }
            } while (!TabStops(current.X) && current.X != fCurrent.X);
            break;
        }
        default:
            return false;
        }
    }
    if (!HasScrollingCells())
        return true;
    const TGridCoord maxTopLeft = CalcMaxTopLeft({fColCount - 1, fRowCount - 1}, info);
    topLeft.X = std::clamp(topLeft.X, fFixedCols, std::max(fFixedCols, maxTopLeft.X));
    topLeft.Y = std::clamp(topLeft.Y, fFixedRows, std::max(fFixedRows, maxTopLeft.Y));
    // The view moves first, so that FocusCell finds the cell already in place after a page and
    // does not scroll a second time to reach it.
    if (!(topLeft == fTopLeft))
        MoveTopLeft(topLeft.X, topLeft.Y);
    current.X = std::clamp(current.X, fFixedCols, fColCount - 1);
    current.Y = std::clamp(current.Y, fFixedRows, fRowCount - 1);
    if (!(current == fCurrent)) {
        // While editing, Shift moves the cell: the selection cannot be a range then.
        const bool extend = shiftHeld && !(fOptions & goEditing);
        FocusCell(current.X, current.Y, !extend);
    }
    if (repaintAll)
        InvalidateGrid();
    return true;
}

// Tells whether the pointer is near a line that can be dragged to size a column or row. Fixed
// cells are not examined, so they cannot be sized this way.
TGridSizingHit TGridCore::CalcSizingState(int x, int y, TGridOptions sizingOptions) const
{
    TGridSizingHit hit;
    if (!(sizingOptions & (goRowSizing | goColSizing)))
        return hit;
    const TGridDrawInfo info = CalcDrawInfo();
    auto axisState = [&](const TGridAxisDrawInfo &axis, bool horz, int raw, TGridState state) {
        const bool mirror = horz && fRightToLeft;
        const int pos = mirror ? fViewport.width() - raw : raw;
        // The line's position is handed out in client pixels, as the pointer moves.
        auto found = [&](int index, int line) {
            const int screen = mirror ? fViewport.width() - line : line;
            // The last value is the distance from the pointer to the line, which lets a drag start
            // without the line jumping to the pointer.
            hit = {state, index, screen, screen - raw};
        };
        int line = axis.FixedBoundary;
        int range = axis.EffectiveLineWidth;
        int back = 0;
        // A thin line would be hard to grab, so the zone is widened to 7 pixels. With a line of 1,
        // back is 3 and the zone runs from 3 pixels before the cell's end to 4 after it.
        if (range < 7) {
            range = 7;
            back = (range - axis.EffectiveLineWidth) / 2;
        }
        for (int i = axis.FirstGridCell; i < axis.GridCellCount; ++i) {
            const int cellExtent = extent(horz, i);
            if (cellExtent <= 0)
                continue;
            line += cellExtent;
            if (line > axis.GridBoundary)
                break;
            if (pos >= line - back && pos <= line - back + range) {
                found(i, line);
                return;
            }
            line += axis.EffectiveLineWidth;
        }
        // Cells reaching past the window's edge: the edge sizes the partly visible cell.
        if (axis.GridBoundary == axis.GridExtent && pos >= axis.GridExtent - back
            && pos <= axis.GridExtent)
            found(axis.LastFullVisibleCell + 1, axis.GridExtent);
    };
    const int mx = fRightToLeft ? fViewport.width() - x : x;
    // Columns are sized within the fixed rows and rows within the fixed columns. A grid without
    // fixed rows therefore offers no place to size a column.
    if (mx > info.Horz.FixedBoundary && (sizingOptions & goColSizing)) {
        if (y >= info.Vert.FixedBoundary)
            return hit;
        axisState(info.Horz, true, x, gsColSizing);
    } else if (y > info.Vert.FixedBoundary && (sizingOptions & goRowSizing)) {
        if (mx >= info.Horz.FixedBoundary)
            return hit;
        axisState(info.Vert, false, y, gsRowSizing);
    }
    return hit;
}

// Expects sizingPos in left-to-right pixels, as nothing is mirrored here. With a fixed part of 30,
// first column 1, widths of 50 and lines of 1, column 3 starts at 132, so position 200 gives 68. A
// position before the cell's start gives a negative extent.
int TGridCore::SizingExtent(TGridState state, int index, int sizingPos) const
{
    const bool horz = state == gsColSizing;
    const TGridDrawInfo info = CalcDrawInfo();
    const TGridAxisDrawInfo &axis = horz ? info.Horz : info.Vert;
    int edge = axis.FixedBoundary;
    for (int i = axis.FirstGridCell; i < index; ++i)
        edge += advance(extent(horz, i), axis.EffectiveLineWidth);
    return sizingPos - edge;
}

// Horizontal and vertical bits can be set together. The far edge is the end of the last full cell,
// so a pointer over a partly visible cell already asks to scroll.
unsigned TGridCore::ScrollDirections(const QPoint &point) const
{
    const TGridDrawInfo info = CalcDrawInfo();
    const int x = fRightToLeft ? fViewport.width() - point.x() : point.x();
    unsigned directions = 0;
    if (x < info.Horz.FixedBoundary)
        directions |= sdLeft;
    else if (x > info.Horz.FullVisBoundary)
        directions |= sdRight;
    if (point.y() < info.Vert.FixedBoundary)
        directions |= sdUp;
    else if (point.y() > info.Vert.FullVisBoundary)
        directions |= sdDown;
    return directions;
}

// Moves the anchor by at most one cell per axis and keeps it from stepping out of the scrolling
// cells. MoveAnchor then brings the new cell into view, which is what scrolls the grid.
void TGridCore::TimedScroll(unsigned directions)
{
    TGridCoord anchor = fAnchor;
    if ((directions & sdLeft) && fAnchor.X > fFixedCols)
        --anchor.X;
    if ((directions & sdRight) && fAnchor.X < fColCount - 1)
        ++anchor.X;
    if ((directions & sdUp) && fAnchor.Y > fFixedRows)
        --anchor.Y;
    if ((directions & sdDown) && fAnchor.Y < fRowCount - 1)
        ++anchor.Y;
    if (!(anchor == fAnchor))
        MoveAnchor(anchor);
}

void TGridCore::SelectAt(const QPoint &point)
{
    const TGridDrawInfo info = CalcDrawInfo();
    const TGridCoord cell = MouseCoord(point.x(), point.y());
    // Points outside the cells come back as -1 and fail the first two tests, as fixed cells do.
    // Staying over the anchor cell does nothing, so small pointer moves cause no repeated notices.
    if (cell.X >= fFixedCols && cell.Y >= fFixedRows && cell.X <= info.Horz.LastFullVisibleCell + 1
        && cell.Y <= info.Vert.LastFullVisibleCell + 1 && !(cell == fAnchor))
        MoveAnchor(cell);
}

// Moves the current cell and not just the view. At the first scrolling row or the last row nothing
// happens, not even a click.
void TGridCore::WheelStep(bool down)
{
    if (down) {
        if (fCurrent.Y < fRowCount - 1)
            FocusCell(fCurrent.X, fCurrent.Y + 1, true);
    } else if (fCurrent.Y > fFixedRows) {
        FocusCell(fCurrent.X, fCurrent.Y - 1, true);
    }
}

// Scrolls by whole cells as the pointer is dragged, one axis per call, with the vertical one
// taking precedence once it has moved by 2 pixels.
void TGridCore::PanTo(const QPoint &point)
{
    if (!HasScrollingCells())
        return;
    const bool vertical = std::abs(fPanPoint.y() - point.y()) >= 2;
    if (!vertical && std::abs(fPanPoint.x() - point.x()) < 2)
        return;
    const int cell = vertical ? RowHeights(fTopLeft.Y) : ColWidths(fTopLeft.X);
    // A hidden first cell has no size to divide by.
    if (cell <= 0)
        return;
    const int delta = vertical ? fPanPoint.y() - point.y() : fPanPoint.x() - point.x();
    const int lines = delta / cell;
    if (lines == 0)
        return;
    const TGridBar bar = vertical ? TGridBar::sbVertical : TGridBar::sbHorizontal;
    const TGridScrollCode code
        = lines > 0 ? TGridScrollCode::scLineDown : TGridScrollCode::scLineUp;
    for (int i = 0; i < std::abs(lines); ++i)
        ModifyScrollBar(bar, code, 0, true);
    // Carries the unused part over to the next call. With rows of 20 and a drag up by 50, two
    // lines are scrolled and the start point is set 10 pixels below the pointer. The remainder
    // keeps the sign of delta, so the other direction works alike.
    if (vertical)
        fPanPoint.setY(point.y() + delta % cell);
    else
        fPanPoint.setX(point.x() + delta % cell);
}

// The target starts out equal to the origin, so a drag that goes nowhere asks for no move.
void TGridCore::BeginMove(TGridState state, int index)
{
    fGridState = state;
    fMoveIndex = index;
    fMovePos = index;
}

void TGridCore::MoveAndScroll(const QPoint &point)
{
    const bool horz = fGridState == gsColMoving;
    if (!horz && fGridState != gsRowMoving)
        return;
    TGridDrawInfo info = CalcDrawInfo();
    int mouse = horz ? point.x() : point.y();
    if (horz && fRightToLeft)
        mouse = fViewport.width() - 1 - mouse;
    const TGridAxisDrawInfo *axis = horz ? &info.Horz : &info.Vert;
    int cellHit = coordFromPoint(*axis, horz, mouse);
    if (cellHit == fMovePos)
        return;
    // The target is already at this end, so pulling further past it has no effect.
    if (fMovePos == axis->FixedCellCount && mouse < axis->FixedBoundary)
        return;
    if (fMovePos == axis->GridCellCount - 1 && mouse > axis->GridBoundary)
        return;
    const TGridBar bar = horz ? TGridBar::sbHorizontal : TGridBar::sbVertical;
    if (mouse < axis->FixedBoundary) {
        if (fMovePos > axis->FixedCellCount) {
            ModifyScrollBar(bar, TGridScrollCode::scLineUp, 0, false);
            // axis points into info, so assigning to info also refreshes what axis shows after the
            // scroll.
            info = CalcDrawInfo();
        }
        cellHit = axis->FirstGridCell;
    } else if (mouse >= axis->FullVisBoundary) {
        // Scrolls only when the target is already the last full cell; otherwise the target first
        // goes to that cell.
        if (fMovePos == axis->LastFullVisibleCell && fMovePos < axis->GridCellCount - 1) {
            ModifyScrollBar(bar, TGridScrollCode::scLineDown, 0, false);
            info = CalcDrawInfo();
        }
        cellHit = axis->LastFullVisibleCell;
    } else if (cellHit < 0) {
        cellHit = fMovePos;
    }
    int origin = fMoveIndex;
    // The host gets local copies, so a refused drag leaves both stored indices as they were.
    if (fHost->GridCheckDrag(horz, origin, cellHit, point)) {
        fMoveIndex = origin;
        fMovePos = cellHit;
    }
    fHost->GridDragLineChanged();
}

// Moving forward places the cell after the target, so the line is drawn at its far edge; moving
// back, at its near edge. QRect's right and bottom are the last pixels inside, hence the + 1: a
// rectangle at 100 with a width of 50 has right 149 and its edge at 150.
int TGridCore::MoveLinePos() const
{
    if (fGridState == gsRowMoving) {
        const QRect rect = CellRect(0, fMovePos);
        return fMovePos > fMoveIndex ? rect.bottom() + 1 : rect.top();
    }
    const QRect rect = CellRect(fMovePos, 0);
    if (fMovePos > fMoveIndex)
        return fRightToLeft ? rect.left() : rect.right() + 1;
    return fRightToLeft ? rect.right() + 1 : rect.left();
}
