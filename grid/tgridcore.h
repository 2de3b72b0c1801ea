#pragma once

#include "grid/gridtypes.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

// What the grid model asks of the view that shows it. Every call has a do-nothing default, so
// that the model runs alone in tests. Rectangles are client pixels.
class TGridCoreHost
{
public:
    virtual ~TGridCoreHost() = default;
    virtual void GridInvalidateRect(const QRect &rect) {}
    virtual void GridInvalidateAll() {}
    // Moves the pixels of area by (dx, dy) and repaints what scrolled in.
    virtual void GridScrollPixels(int dx, int dy, const QRect &area) {}
    // Pending repaints are drawn before the pixels move.
    virtual void GridFlushPaint() {}
    virtual void GridUpdateScrollRange() {}
    virtual void GridUpdateScrollPos() {}
    virtual bool GridSelectCell(int col, int row) { return true; }
    virtual void GridSizeChanged(int oldColCount, int oldRowCount) {}
    virtual void GridTopLeftChanged() {}
    virtual void GridColumnMoved(int fromIndex, int toIndex) {}
    virtual void GridRowMoved(int fromIndex, int toIndex) {}
    virtual void GridColWidthsChanged() {}
    virtual void GridRowHeightsChanged() {}
    virtual void GridSelectionMoved(const TGridRect &oldSel) {}
    // The current cell or the selection changed (accessibility follows it).
    virtual void GridCurrentChanged() {}
    virtual void GridHideEditor() {}
    virtual void GridUpdateEditor() {}
    virtual int GridEditorCol() const { return -1; }
    virtual int GridEditorRow() const { return -1; }
    virtual void GridMoveEditor(int col, int row) {}
    // The current cell was set through FocusCell (the platform's Click follows).
    virtual void GridClick() {}
    // May the moved row or column take the destination; both may be changed.
    virtual bool
    GridCheckDrag(bool columns, int &origin, int &destination, const QPoint &mousePoint)
    {
        return true;
    }
    // Erase and draw again the sizing or move line (the view paints it while the state lasts).
    virtual void GridDragLineChanged() {}
};

// The outcome of a sizing hit test.
struct TGridSizingHit
{
    TGridState State = gsNormal;
    int Index = -1;
    int SizingPos = 0;
    int SizingOfs = 0;
};

// The directions of a timed scroll while selecting with the mouse.
enum TGridScrollDirection : unsigned { sdLeft = 1, sdRight = 2, sdUp = 4, sdDown = 8 };

// The grid without widgets: counts, fixed counts, extents, options, current cell, anchor,
// top-left, hot cell and mouse state; the geometry for a viewport size, changes of the
// dimensions, moves, rescaling and every scroll position. Refusals throw EInvalidGridOperation.
// Main thread only.
class TGridCore
{
public:
    // The greatest count an extent array may grow to.
    static constexpr int kMaxExtentCount = 134217725;

    explicit TGridCore(TGridCoreHost *host = nullptr);

    void SetHost(TGridCoreHost *host) { fHost = host ? host : &fNoHost; }

    // The viewport (client area without the bars) and the layout direction.
    QSize ViewportSize() const { return fViewport; }
    void SetViewportSize(const QSize &size) { fViewport = size; }
    bool RightToLeft() const { return fRightToLeft; }
    void SetRightToLeft(bool on) { fRightToLeft = on; }

    int ColCount() const { return fColCount; }
    int RowCount() const { return fRowCount; }
    void SetColCount(int value);
    void SetRowCount(int value);
    void ChangeSize(int newColCount, int newRowCount);
    int FixedCols() const { return fFixedCols; }
    int FixedRows() const { return fFixedRows; }
    void SetFixedCols(int value);
    void SetFixedRows(int value);

    int DefaultColWidth() const { return fDefaultColWidth; }
    int DefaultRowHeight() const { return fDefaultRowHeight; }
    void SetDefaultColWidth(int value);
    void SetDefaultRowHeight(int value);
    int ColWidths(int index) const;
    int RowHeights(int index) const;
    bool TabStops(int index) const;
    void SetColWidths(int index, int value);
    void SetRowHeights(int index, int value);
    void SetTabStops(int index, bool value);
    bool HasColWidths() const { return fColWidths.has_value(); }
    bool HasRowHeights() const { return fRowHeights.has_value(); }
    bool HasTabStops() const { return fTabStops.has_value(); }

    int GridLineWidth() const { return fGridLineWidth; }
    void SetGridLineWidth(int value);
    TGridOptions Options() const { return fOptions; }
    // Stores the set (without goAlwaysShowEditor beside goRowSelect); the view does the rest.
    void StoreOptions(TGridOptions value);
    bool VirtualView() const { return fVirtualView; }
    void SetVirtualView(bool on) { fVirtualView = on; }

    TGridCoord Current() const { return fCurrent; }
    TGridCoord Anchor() const { return fAnchor; }
    TGridCoord TopLeft() const { return fTopLeft; }
    int Col() const { return fCurrent.X; }
    int Row() const { return fCurrent.Y; }
    int LeftCol() const { return fTopLeft.X; }
    int TopRow() const { return fTopLeft.Y; }
    void SetLeftCol(int value);
    void SetTopRow(int value);
    TGridRect Selection() const;
    void SetSelection(const TGridRect &value);
    THotTrackCellInfo HotTrackCell() const { return fHotTrackCell; }
    void SetHotTrackCell(const THotTrackCellInfo &info) { fHotTrackCell = info; }
    TGridState GridState() const { return fGridState; }
    void SetGridState(TGridState state) { fGridState = state; }
    int ColOffset() const { return fColOffset; }

    // True when at least one column and one row scroll.
    bool HasScrollingCells() const;
    // The single column scrolls by pixels.
    bool PixelMode() const { return fColCount == 1 && fFixedCols == 0; }

    // Current cell and selection.
    void MoveCurrent(int col, int row, bool moveAnchor, bool show);
    void MoveAnchor(const TGridCoord &newAnchor);
    void FocusCell(int col, int row, bool moveAnchor);
    void ClampInView(const TGridCoord &cell);
    void MoveTopLeft(int left, int top);

    void MoveColumn(int fromIndex, int toIndex);
    void MoveRow(int fromIndex, int toIndex);
    // Many moves in one: index first + i takes the row (column) that was at order[i], a
    // permutation of that range; extents, the current cell, the anchor and the editor follow.
    // One repaint, no GridRowMoved.
    void PermuteRows(int first, const std::vector<int> &order);
    void PermuteColumns(int first, const std::vector<int> &order);
    // Throws unless order permutes first .. first + order.size() - 1 below count; answers the
    // inverse (the new index of each old one, from first on).
    static std::vector<int> CheckPermutation(int first, const std::vector<int> &order, int count);

    // Input, as functions of the state. KeyDown moves the current cell and the top-left for a
    // navigation key and answers whether the key was one (F2 and characters are the view's).
    bool KeyDown(int key, Qt::KeyboardModifiers shift);
    // The sizing zone under a client point (sizing options given, design time included).
    TGridSizingHit CalcSizingState(int x, int y, TGridOptions sizingOptions) const;
    // The extent a finished sizing line gives its row or column; 1 or less is not applied.
    int SizingExtent(TGridState state, int index, int sizingPos) const;
    // The directions a selecting drag scrolls with the pointer at this client point.
    unsigned ScrollDirections(const QPoint &point) const;
    // Moves the anchor one cell per direction inside the scrolling cells.
    void TimedScroll(unsigned directions);
    // The selecting drag over a point: extends the selection to the cell under it.
    void SelectAt(const QPoint &point);
    // One wheel step: down > 0, up < 0.
    void WheelStep(bool down);
    // Touch panning: the start point, then each position of the finger.
    void PanBegin(const QPoint &point) { fPanPoint = point; }
    void PanTo(const QPoint &point);
    QPoint PanPoint() const { return fPanPoint; }
    // Moving a row or column with the mouse.
    void BeginMove(TGridState state, int index);
    int MoveIndex() const { return fMoveIndex; }
    int MovePos() const { return fMovePos; }
    // Moves the target after the pointer, scrolling a line at the ends.
    void MoveAndScroll(const QPoint &point);
    // The move line's pixel position on its axis (mirrored under right-to-left).
    int MoveLinePos() const;
    void ChangeScale(int m, int d);

    // Geometry for the viewport size.
    TGridDrawInfo CalcDrawInfo() const;
    TGridDrawInfo CalcFixedInfo() const;
    TGridCoord CalcMaxTopLeft(const TGridCoord &coord, const TGridDrawInfo &info) const;
    QRect CellRect(int col, int row) const;
    QRect BoxRect(int left, int top, int right, int bottom) const;
    QRect GridRectToScreenRect(const TGridRect &rect, bool includeLine) const;
    TGridCoord MouseCoord(int x, int y) const;
    int VisibleColCount() const;
    int VisibleRowCount() const;
    int GridWidth() const;
    int GridHeight() const;
    // The area beside and below the fixed part, where cells scroll.
    QRect ScrollingArea() const;

    // Scroll bars: range 0 .. Max, one step per cell; in pixel mode the horizontal bar counts
    // pixels. Enabled false: nothing to scroll.
    struct TScrollRange
    {
        int Max = 0;
        int Page = 1;
        int Line = 1;
        bool Enabled = false;
    };
    TScrollRange ScrollRange(TGridBar bar) const;
    int ScrollPos(TGridBar bar) const;
    // Carries out a scroll command; lineStep is the pixel step of the single-column mode.
    void ModifyScrollBar(
        TGridBar bar, TGridScrollCode code, int pos, bool useRightToLeft, int lineStep = 8);
    // After the viewport changed: pulls a top-left or pixel offset beyond the end back.
    void ClampTopLeftToRange();
    void SetColOffset(int value);

    // Repaints.
    void InvalidateCell(int col, int row);
    void InvalidateGridRect(const TGridRect &rect);
    void InvalidateGrid() { fHost->GridInvalidateAll(); }

private:
    int extent(bool horz, int index) const;
    TGridAxisDrawInfo calcFixedAxis(bool horz) const;
    void calcDrawAxis(TGridAxisDrawInfo &axis, bool horz) const;
    int linePos(const TGridAxisDrawInfo &axis, bool horz, int line) const;
    bool calcAxis(const TGridAxisDrawInfo &axis,
                  bool horz,
                  int min,
                  int max,
                  int &screenMin,
                  int &screenMax,
                  bool includeLine) const;
    int coordFromPoint(const TGridAxisDrawInfo &axis, bool horz, int n) const;
    void doChangeSize(int newColCount, int newRowCount, int oldColCount, int oldRowCount);
    void resizeExtents(std::optional<std::vector<int>> &array, int count, int value);
    void topLeftMoved(const TGridCoord &oldTopLeft);
    void setExtent(std::optional<std::vector<int>> &array, int count, int index, int value);
    int greatestTopLeft(TGridBar bar) const;
    int stepOver(bool horz, int from, int delta, int greatest) const;

    TGridCoreHost fNoHost;
    TGridCoreHost *fHost;
    QSize fViewport{320, 120};
    bool fRightToLeft = false;

    TGridCoord fAnchor{1, 1};
    int fColCount = 5;
    TGridCoord fCurrent{1, 1};
    int fDefaultColWidth = 64;
    int fDefaultRowHeight = 24;
    int fFixedCols = 1;
    int fFixedRows = 1;
    int fGridLineWidth = 1;
    TGridOptions fOptions
        = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
    int fRowCount = 5;
    TGridCoord fTopLeft{1, 1};
    int fColOffset = 0;
    bool fVirtualView = false;
    // Element i is column or row i; absent until the first write.
    std::optional<std::vector<int>> fColWidths;
    std::optional<std::vector<int>> fRowHeights;
    std::optional<std::vector<int>> fTabStops;
    TGridState fGridState = gsNormal;
    THotTrackCellInfo fHotTrackCell;
    QPoint fPanPoint;
    int fMoveIndex = -1;
    int fMovePos = -1;
};
