#pragma once

#include "controls/icons/tcolor.h"
#include "grid/gridtypes.h"
#include "grid/tgridcore.h"
#include "grid/tgridpainter.h"

#include <QAbstractScrollArea>
#include <QRegion>

#include <memory>

class QPainter;
class QTimer;
class QPointF;
class QScrollPrepareEvent;
class TInplaceEdit;

// The beep of a refused key; tests put a counter in its place.
using TGridBeepHook = void (*)();
void SetGridBeep(TGridBeepHook hook);
void GridBeep();

// The self-painted table under every grid: a scroll area over a TGridCore that owns counts,
// extents, selection and geometry, painted by TGridPainter. Cell-level operations are virtual;
// TCustomDrawGridEx turns them into events. Refusals of the API throw EInvalidGridOperation; no
// exception leaves an event handler (it is logged and the grid beeps).
class TCustomGridEx : public QAbstractScrollArea,
                      protected TGridCoreHost,
                      protected TGridCellPainter
{
    Q_OBJECT

public:
    explicit TCustomGridEx(QWidget *parent = nullptr);
    ~TCustomGridEx() override;

    // The model behind the widget.
    TGridCore &Core() { return *fCore; }
    const TGridCore &Core() const { return *fCore; }

    int ColCount() const { return fCore->ColCount(); }
    void SetColCount(int value) { fCore->SetColCount(value); }
    int RowCount() const { return fCore->RowCount(); }
    void SetRowCount(int value) { fCore->SetRowCount(value); }
    void ChangeSize(int newColCount, int newRowCount)
    {
        fCore->ChangeSize(newColCount, newRowCount);
    }
    int FixedCols() const { return fCore->FixedCols(); }
    void SetFixedCols(int value) { fCore->SetFixedCols(value); }
    int FixedRows() const { return fCore->FixedRows(); }
    void SetFixedRows(int value) { fCore->SetFixedRows(value); }
    int DefaultColWidth() const { return fCore->DefaultColWidth(); }
    void SetDefaultColWidth(int value) { fCore->SetDefaultColWidth(value); }
    int DefaultRowHeight() const { return fCore->DefaultRowHeight(); }
    void SetDefaultRowHeight(int value) { fCore->SetDefaultRowHeight(value); }
    int ColWidths(int index) const { return fCore->ColWidths(index); }
    void SetColWidths(int index, int value) { fCore->SetColWidths(index, value); }
    int RowHeights(int index) const { return fCore->RowHeights(index); }
    void SetRowHeights(int index, int value) { fCore->SetRowHeights(index, value); }
    bool TabStops(int index) const { return fCore->TabStops(index); }
    void SetTabStops(int index, bool value) { fCore->SetTabStops(index, value); }
    int GridLineWidth() const { return fCore->GridLineWidth(); }
    void SetGridLineWidth(int value) { fCore->SetGridLineWidth(value); }
    TGridOptions Options() const { return fCore->Options(); }
    void SetOptions(TGridOptions value);
    bool DefaultDrawing() const { return fDefaultDrawing; }
    void SetDefaultDrawing(bool value);
    TGridDrawingStyle DrawingStyle() const { return fDrawingStyle; }
    void SetDrawingStyle(TGridDrawingStyle value);
    TGridDrawingStyle InternalDrawingStyle() const { return fDrawingStyle; }
    TColor Color() const { return fColor; }
    void SetColor(TColor value);
    TColor FixedColor() const { return fFixedColor; }
    void SetFixedColor(TColor value);
    TColor GradientStartColor() const { return fGradientStartColor; }
    void SetGradientStartColor(TColor value);
    TColor GradientEndColor() const { return fGradientEndColor; }
    void SetGradientEndColor(TColor value);
    static TColor DefaultGradientEndColor();
    bool Ctl3D() const { return fCtl3D; }
    void SetCtl3D(bool value);
    // Single: a sunken frame; none: no frame.
    bool BorderStyle() const { return fBorderSingle; }
    void SetBorderStyle(bool single);
    TGridScrollBars ScrollBars() const { return fScrollBars; }
    void SetScrollBars(TGridScrollBars value);
    bool DisableInactiveScrollbars() const { return fDisableInactiveScrollbars; }
    void SetDisableInactiveScrollbars(bool value);
    bool VirtualView() const { return fCore->VirtualView(); }
    void SetVirtualView(bool value) { fCore->SetVirtualView(value); }
    int VisibleColCount() const { return fCore->VisibleColCount(); }
    int VisibleRowCount() const { return fCore->VisibleRowCount(); }

    int Col() const { return fCore->Col(); }
    void SetCol(int value);
    int Row() const { return fCore->Row(); }
    void SetRow(int value);
    int LeftCol() const { return fCore->LeftCol(); }
    void SetLeftCol(int value) { fCore->SetLeftCol(value); }
    int TopRow() const { return fCore->TopRow(); }
    void SetTopRow(int value) { fCore->SetTopRow(value); }
    TGridRect Selection() const { return fCore->Selection(); }
    void SetSelection(const TGridRect &value) { fCore->SetSelection(value); }
    bool EditorMode() const { return fEditorMode; }
    void SetEditorMode(bool value);
    int GridWidth() const { return fCore->GridWidth(); }
    int GridHeight() const { return fCore->GridHeight(); }
    // The painter of the paint in progress; null outside a paint.
    QPainter *Canvas() const { return fCanvas; }

    TGridCoord MouseCoord(int x, int y) const { return fCore->MouseCoord(x, y); }
    QRect CellRect(int ACol, int ARow) const { return fCore->CellRect(ACol, ARow); }
    void MouseToCell(int x, int y, int &ACol, int &ARow) const;

    void MoveColumn(int fromIndex, int toIndex) { fCore->MoveColumn(fromIndex, toIndex); }
    void MoveRow(int fromIndex, int toIndex) { fCore->MoveRow(fromIndex, toIndex); }
    // Every width and height, then both defaults, times m / d. Qt scales for the screen, so
    // nothing in the program calls it.
    void ChangeScale(int m, int d) { fCore->ChangeScale(m, d); }
    void MoveCurrent(int ACol, int ARow, bool moveAnchor, bool show)
    {
        fCore->MoveCurrent(ACol, ARow, moveAnchor, show);
    }
    void MoveAnchor(const TGridCoord &newAnchor) { fCore->MoveAnchor(newAnchor); }
    void FocusCell(int ACol, int ARow, bool moveAnchor)
    {
        fCore->FocusCell(ACol, ARow, moveAnchor);
    }
    void ClampInView(const TGridCoord &cell) { fCore->ClampInView(cell); }
    void MoveTopLeft(int ALeft, int ATop) { fCore->MoveTopLeft(ALeft, ATop); }
    void InvalidateCell(int ACol, int ARow) { fCore->InvalidateCell(ACol, ARow); }
    void InvalidateGridRect(const TGridRect &rect) { fCore->InvalidateGridRect(rect); }
    void InvalidateGrid() { viewport()->update(); }

    // Scroll bars.
    void UpdateScrollRange();
    void UpdateScrollPos();
    void ModifyScrollBar(TGridBar bar, TGridScrollCode code, int pos, bool useRightToLeft);

    // The text a screen reader reads for a cell; the string and data grids answer it.
    virtual QString GetAccessibleCellText(int ACol, int ARow) const;
    // Tells screen readers that a cell's text changed.
    void NotifyCellTextChanged(int ACol, int ARow);

    virtual void DeleteColumn(int ACol);
    virtual void DeleteRow(int ARow);

    // Editing. The editor is wanted (EditorMode) and shown when CanEditShow allows it.
    void ShowEditor();
    void HideEditor();
    // Opens the editor and hands it the character before returning.
    void ShowEditorChar(QChar ch);
    // The editor reloads its text.
    void InvalidateEditor();
    void UpdateEdit();
    // Writes the editor's text back, forgets its cell and hides it.
    void HideEdit();
    void UpdateText();
    TInplaceEdit *InplaceEditor() const { return fInplaceEdit; }
    int InplaceCol() const { return fInplaceCol; }
    int InplaceRow() const { return fInplaceRow; }

Q_SIGNALS:
    void OnColumnSized(int index);
    void OnFixedCellClick(int ACol, int ARow);
    void OnClick();
    void OnDblClick();

protected:
    friend class TInplaceEdit;

    // Paints the cells meeting the paint region; Canvas() is the painter.
    virtual void Paint();
    virtual TGridSizingHit CalcSizingState(int x, int y) const;
    virtual TInplaceEdit *CreateEditor();
    virtual void TimedScroll(unsigned directions) { fCore->TimedScroll(directions); }
    virtual void Click();
    virtual void DblClick();
    // The keyboard: a key, then unless consumed each character of it; the release.
    virtual void KeyDown(int &key, Qt::KeyboardModifiers shift);
    // The grid's character step; true when it consumed the character.
    virtual bool KeyPress(QChar &ch);
    virtual void KeyUp(int key, Qt::KeyboardModifiers shift) {}
    virtual void DoExit();
    virtual void MouseDown(QMouseEvent *event);
    virtual void MouseMove(QMouseEvent *event);
    virtual void MouseUp(QMouseEvent *event);
    // The active control: the grid or its editor has the focus in the active window.
    bool IsActiveControl() const;
    // Frees the editor first, without its focus loss reaching the grid.
    void DestroyEditor();
    virtual bool CanEditShow() const;
    virtual void SelectionMoved(const TGridRect &oldSel);
    virtual void DrawCell(int ACol, int ARow, const QRect &ARect, TGridDrawState AState) = 0;
    virtual void DrawCellBackground(
        const QRect &ARect, const QColor &AColor, TGridDrawState AState, int ACol, int ARow);
    virtual void DrawCellHighlight(const QRect &ARect, TGridDrawState AState, int ACol, int ARow);
    virtual bool SelectCell(int ACol, int ARow);
    virtual bool CanEditAcceptKey(QChar key) const { return true; }
    virtual bool CanGridAcceptKey(int key, Qt::KeyboardModifiers shift) const { return true; }
    virtual bool CanEditModify() const { return fCanEditModify; }
    virtual void FixedCellClick(int ACol, int ARow);
    virtual QString GetEditText(int ACol, int ARow) { return {}; }
    virtual void SetEditText(int ACol, int ARow, const QString &value) {}
    virtual int GetEditLimit() const { return 0; }
    virtual QString GetEditMask(int ACol, int ARow) { return {}; }
    virtual void ColumnMoved(int fromIndex, int toIndex) {}
    virtual void RowMoved(int fromIndex, int toIndex) {}
    virtual void SizeChanged(int oldColCount, int oldRowCount) {}
    virtual void TopLeftChanged();
    virtual void ColWidthsChanged();
    virtual void RowHeightsChanged();
    virtual bool BeginColumnDrag(int &origin, int &destination, const QPoint &mousePoint)
    {
        return true;
    }
    virtual bool BeginRowDrag(int &origin, int &destination, const QPoint &mousePoint)
    {
        return true;
    }
    virtual bool CheckColumnDrag(int &origin, int &destination, const QPoint &mousePoint)
    {
        return true;
    }
    virtual bool CheckRowDrag(int &origin, int &destination, const QPoint &mousePoint)
    {
        return true;
    }
    virtual bool EndColumnDrag(int &origin, int &destination, const QPoint &mousePoint)
    {
        return true;
    }
    virtual bool EndRowDrag(int &origin, int &destination, const QPoint &mousePoint)
    {
        return true;
    }

    // The colours and looks of the next paint.
    TGridPaintStyle PaintStyle() const;

    // Qt.
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    QSize sizeHint() const override;

    // The model's requests.
    void GridInvalidateRect(const QRect &rect) override;
    void GridInvalidateAll() override;
    void GridScrollPixels(int dx, int dy, const QRect &area) override;
    void GridUpdateScrollRange() override { UpdateScrollRange(); }
    void GridUpdateScrollPos() override { UpdateScrollPos(); }
    bool GridSelectCell(int col, int row) override { return SelectCell(col, row); }
    void GridSizeChanged(int oldColCount, int oldRowCount) override;
    void GridTopLeftChanged() override { TopLeftChanged(); }
    void GridColumnMoved(int fromIndex, int toIndex) override { ColumnMoved(fromIndex, toIndex); }
    void GridRowMoved(int fromIndex, int toIndex) override { RowMoved(fromIndex, toIndex); }
    void GridColWidthsChanged() override { ColWidthsChanged(); }
    void GridRowHeightsChanged() override { RowHeightsChanged(); }
    void GridSelectionMoved(const TGridRect &oldSel) override { SelectionMoved(oldSel); }
    void GridCurrentChanged() override;
    void GridHideEditor() override { HideEditor(); }
    void GridUpdateEditor() override { UpdateEdit(); }
    int GridEditorCol() const override { return fInplaceCol; }
    int GridEditorRow() const override { return fInplaceRow; }
    void GridMoveEditor(int col, int row) override
    {
        fInplaceCol = col;
        fInplaceRow = row;
    }
    void GridClick() override { Click(); }
    bool
    GridCheckDrag(bool columns, int &origin, int &destination, const QPoint &mousePoint) override
    {
        return columns ? CheckColumnDrag(origin, destination, mousePoint)
                       : CheckRowDrag(origin, destination, mousePoint);
    }
    void GridDragLineChanged() override { viewport()->update(); }

    // The painter's requests.
    void PaintCellBackground(QPainter &painter,
                             const QRect &rect,
                             const QColor &color,
                             TGridDrawState state,
                             int col,
                             int row) override;
    void PaintCellHighlight(
        QPainter &painter, const QRect &rect, TGridDrawState state, int col, int row) override;
    void PaintCell(
        QPainter &painter, int col, int row, const QRect &rect, TGridDrawState state) override;

private:
    void applyBar(TGridBar bar);
    void onScrollAction(TGridBar bar, int action);
    void onScrollValue(TGridBar bar, int value);
    void syncViewport();
    // Runs a step of an event handler: an error is logged and beeped, never passed on.
    template<typename F>
    void guarded(const char *where, F &&step);
    // Input from the editor.
    void EditorKeyDown(QKeyEvent *event);
    bool GridKeyPress(QChar &ch) { return KeyPress(ch); }
    void DblClickAt(quint64 timestamp);
    void WheelTurned(QWheelEvent *event);
    void EditorFocusOut(Qt::FocusReason reason);
    void loadEditor();
    bool charInput(QChar ch);
    void onTimer();
    void cancelMode();
    void paintDragLine(QPainter &painter);
    bool prepareTouchScroll(QScrollPrepareEvent *event);
    void touchScrollTo(const QPointF &content);
    bool claimsKey(const QKeyEvent *event) const;

    std::unique_ptr<TGridCore> fCore;
    TGridDrawingStyle fDrawingStyle = gdsThemed;
    TColor fColor;
    TColor fFixedColor;
    TColor fGradientStartColor;
    TColor fGradientEndColor;
    TGridScrollBars fScrollBars = TGridScrollBars::ssBoth;
    bool fBorderSingle = true;
    bool fCtl3D = true;
    bool fCanEditModify = true;
    bool fDefaultDrawing = true;
    bool fEditorMode = false;
    bool fDisableInactiveScrollbars = false;
    bool fUpdatingBars = false;
    QPainter *fCanvas = nullptr;
    const TGridPaintStyle *fPaintStyle = nullptr;
    QRegion fPaintRegion;    // what the paint in progress must cover
    int fAccessibleCols = 0; // the counts screen readers last heard of
    int fAccessibleRows = 0;
    TInplaceEdit *fInplaceEdit = nullptr;
    int fInplaceCol = -1;
    int fInplaceRow = -1;
    QTimer *fTimer = nullptr;
    int fSizingIndex = -1;
    int fSizingPos = 0;
    int fSizingOfs = 0;
    int fWheelDelta = 0;                 // angle not yet a whole notch
    quint64 fLastDblClick = ~quint64(0); // the press time of the last double click fired
    bool fFocusFromEditor = false;       // the editor hands the focus back as it hides
};
