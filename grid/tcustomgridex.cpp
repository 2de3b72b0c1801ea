#include "grid/tcustomgridex.h"

#include "controls/aeropaint.h"
#include "grid/tgridaccessible.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

Q_LOGGING_CATEGORY(lcGrid, "zelvo.grid")

QColor toQColor(TColor color)
{
    return QColor(ColorToQRgb(ColorToRGB(color)));
}

} // namespace

template<typename F>
void TCustomGridEx::guarded(const char *where, F &&step)
{
    try {
        step();
    } catch (const EInvalidGridOperation &error) {
        qCWarning(lcGrid) << where << error.Message();
        QApplication::beep();
    } catch (const std::exception &error) {
        qCWarning(lcGrid) << where << error.what();
        QApplication::beep();
    }
}

TCustomGridEx::TCustomGridEx(QWidget *parent)
    : QAbstractScrollArea(parent)
    , fCore(std::make_unique<TGridCore>())
    , fColor(clWindow)
    , fFixedColor(clBtnFace)
    , fGradientStartColor(clWhite)
    , fGradientEndColor(DefaultGradientEndColor())
{
    fCore->SetHost(this);
    fCore->SetRightToLeft(layoutDirection() == Qt::RightToLeft);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    // The grid paints every pixel of its viewport.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalScrollBar()->setTracking(false);
    verticalScrollBar()->setTracking(false);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        onScrollAction(TGridBar::sbHorizontal, action);
    });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        onScrollAction(TGridBar::sbVertical, action);
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        onScrollValue(TGridBar::sbHorizontal, value);
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        onScrollValue(TGridBar::sbVertical, value);
    });
    resize(ColCount() * DefaultColWidth(), RowCount() * DefaultRowHeight());
    fAccessibleCols = ColCount();
    fAccessibleRows = RowCount();
}

TCustomGridEx::~TCustomGridEx()
{
    fCore->SetHost(nullptr);
}

TColor TCustomGridEx::DefaultGradientEndColor()
{
    return AdjustHLS(RGBColor(240, 240, 240), 0, -25, 0);
}

// --- Properties ---

void TCustomGridEx::SetOptions(TGridOptions value)
{
    fCore->StoreOptions(value);
    value = fCore->Options();
    const bool tracking = value & goThumbTracking;
    horizontalScrollBar()->setTracking(tracking);
    verticalScrollBar()->setTracking(tracking);
    if (value & goRowSelect)
        fCore->MoveCurrent(Col(), Row(), true, false);
    UpdateScrollRange();
    InvalidateGrid();
}

void TCustomGridEx::SetDefaultDrawing(bool value)
{
    fDefaultDrawing = value;
    InvalidateGrid();
}

void TCustomGridEx::SetDrawingStyle(TGridDrawingStyle value)
{
    if (value == fDrawingStyle)
        return;
    fDrawingStyle = value;
    InvalidateGrid();
}

void TCustomGridEx::SetColor(TColor value)
{
    fColor = value;
    InvalidateGrid();
}

void TCustomGridEx::SetFixedColor(TColor value)
{
    fFixedColor = value;
    InvalidateGrid();
}

void TCustomGridEx::SetGradientStartColor(TColor value)
{
    fGradientStartColor = value;
    InvalidateGrid();
}

void TCustomGridEx::SetGradientEndColor(TColor value)
{
    fGradientEndColor = value;
    InvalidateGrid();
}

void TCustomGridEx::SetCtl3D(bool value)
{
    fCtl3D = value;
    SetBorderStyle(fBorderSingle);
    InvalidateGrid();
}

void TCustomGridEx::SetBorderStyle(bool single)
{
    fBorderSingle = single;
    setFrameShape(single ? (fCtl3D ? QFrame::StyledPanel : QFrame::Box) : QFrame::NoFrame);
    syncViewport();
    UpdateScrollRange();
}

void TCustomGridEx::SetScrollBars(TGridScrollBars value)
{
    fScrollBars = value;
    UpdateScrollRange();
}

void TCustomGridEx::SetDisableInactiveScrollbars(bool value)
{
    fDisableInactiveScrollbars = value;
    UpdateScrollRange();
}

void TCustomGridEx::SetCol(int value)
{
    if (value != Col())
        fCore->FocusCell(value, Row(), true);
}

void TCustomGridEx::SetRow(int value)
{
    if (value != Row())
        fCore->FocusCell(Col(), value, true);
}

void TCustomGridEx::SetEditorMode(bool value)
{
    // The in-place editor comes with the input layer; until then the wish is only kept.
    fEditorMode = value && CanEditShow();
    InvalidateCell(Col(), Row());
}

void TCustomGridEx::MouseToCell(int x, int y, int &ACol, int &ARow) const
{
    const TGridCoord coord = MouseCoord(x, y);
    ACol = coord.X;
    ARow = coord.Y;
}

void TCustomGridEx::DeleteColumn(int ACol)
{
    MoveColumn(ACol, ColCount() - 1);
    SetColCount(ColCount() - 1);
}

void TCustomGridEx::DeleteRow(int ARow)
{
    MoveRow(ARow, RowCount() - 1);
    SetRowCount(RowCount() - 1);
}

QString TCustomGridEx::GetAccessibleCellText(int ACol, int ARow) const
{
    return {};
}

void TCustomGridEx::NotifyCellTextChanged(int ACol, int ARow)
{
    GridAccessibleTextChanged(this, ACol, ARow);
}

// --- Overridable steps ---

bool TCustomGridEx::CanEditShow() const
{
    return (Options() & goEditing) && !(Options() & goRowSelect) && hasFocus();
}

void TCustomGridEx::SelectionMoved(const TGridRect &oldSel)
{
    // The two rectangles cover the symmetric difference.
    InvalidateGridRect(oldSel);
    InvalidateGridRect(Selection());
}

bool TCustomGridEx::SelectCell(int ACol, int ARow)
{
    return true;
}

void TCustomGridEx::FixedCellClick(int ACol, int ARow)
{
    Q_EMIT OnFixedCellClick(ACol, ARow);
}

void TCustomGridEx::TopLeftChanged()
{
    // The editor follows the current cell's new place once the input layer shows one.
}

void TCustomGridEx::ColWidthsChanged()
{
    UpdateScrollRange();
}

void TCustomGridEx::RowHeightsChanged()
{
    UpdateScrollRange();
}

void TCustomGridEx::DrawCellBackground(
    const QRect &ARect, const QColor &AColor, TGridDrawState AState, int ACol, int ARow)
{
    TGridPainter::DrawCellBackground(
        *fCanvas, *fCore, *fPaintStyle, ARect, AColor, AState, ACol, ARow);
}

void TCustomGridEx::DrawCellHighlight(const QRect &ARect, TGridDrawState AState, int ACol, int ARow)
{
    TGridPainter::DrawCellHighlight(*fCanvas, *fCore, *fPaintStyle, ARect, AState, ACol, ARow);
}

void TCustomGridEx::PaintCellBackground(QPainter &painter,
                                        const QRect &rect,
                                        const QColor &color,
                                        TGridDrawState state,
                                        int col,
                                        int row)
{
    DrawCellBackground(rect, color, state, col, row);
}

void TCustomGridEx::PaintCellHighlight(
    QPainter &painter, const QRect &rect, TGridDrawState state, int col, int row)
{
    DrawCellHighlight(rect, state, col, row);
}

void TCustomGridEx::PaintCell(
    QPainter &painter, int col, int row, const QRect &rect, TGridDrawState state)
{
    DrawCell(col, row, rect, state);
}

// --- Painting ---

TGridPaintStyle TCustomGridEx::PaintStyle() const
{
    TGridPaintStyle style;
    style.DrawingStyle = fDrawingStyle;
    style.Color = toQColor(fColor);
    style.FixedColor = toQColor(fFixedColor);
    style.GradientStartColor = toQColor(fGradientStartColor);
    style.GradientEndColor = toQColor(fGradientEndColor);
    const QPalette pal = palette();
    style.Palette = pal;
    style.Highlight = pal.color(QPalette::Highlight);
    style.HighlightedText = pal.color(QPalette::HighlightedText);
    style.Text = pal.color(QPalette::Text);
    style.Light = pal.color(QPalette::Light);
    style.Shadow = pal.color(QPalette::Mid);
    style.ThemedFixedLine = pal.color(QPalette::Mid);
    const QColor base = pal.color(QPalette::Base);
    const QColor mid = pal.color(QPalette::Mid);
    style.ThemedLine = QColor((base.red() * 2 + mid.red()) / 3,
                              (base.green() * 2 + mid.green()) / 3,
                              (base.blue() * 2 + mid.blue()) / 3);
    style.Font = font();
    style.Ctl3D = fCtl3D;
    style.Focused = hasFocus();
    style.DefaultDrawing = fDefaultDrawing;
    style.EditorShown = fEditorMode;
    style.Style = QWidget::style();
    style.Widget = this;
    return style;
}

void TCustomGridEx::Paint()
{
    TGridPainter::Paint(*fCanvas, *fCore, *fPaintStyle, fPaintRegion, *this);
}

void TCustomGridEx::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const TGridPaintStyle style = PaintStyle();
    fCanvas = &painter;
    fPaintStyle = &style;
    fPaintRegion = event->region();
    guarded("paint", [&] { Paint(); });
    fCanvas = nullptr;
    fPaintStyle = nullptr;
    fPaintRegion = QRegion();
}

void TCustomGridEx::GridInvalidateRect(const QRect &rect)
{
    viewport()->update(rect);
}

void TCustomGridEx::GridInvalidateAll()
{
    viewport()->update();
}

void TCustomGridEx::GridScrollPixels(int dx, int dy, const QRect &area)
{
    viewport()->scroll(dx, dy, area);
    if (!fDefaultDrawing)
        viewport()->update(area);
}

// --- Scroll bars ---

void TCustomGridEx::syncViewport()
{
    fCore->SetViewportSize(viewport()->size());
}

void TCustomGridEx::applyBar(TGridBar bar)
{
    const bool horz = bar == TGridBar::sbHorizontal;
    QScrollBar *scrollBar = horz ? horizontalScrollBar() : verticalScrollBar();
    const bool wanted
        = fScrollBars == TGridScrollBars::ssBoth
          || fScrollBars == (horz ? TGridScrollBars::ssHorizontal : TGridScrollBars::ssVertical);
    syncViewport();
    const TGridCore::TScrollRange range = fCore->ScrollRange(bar);
    Qt::ScrollBarPolicy policy = Qt::ScrollBarAlwaysOff;
    if (wanted && (range.Enabled || fDisableInactiveScrollbars))
        policy = Qt::ScrollBarAlwaysOn;
    if (range.Enabled) {
        scrollBar->setRange(0, range.Max);
        scrollBar->setPageStep(range.Page);
        scrollBar->setSingleStep(
            horz && fCore->PixelMode() ? fontMetrics().horizontalAdvance(QLatin1Char('0')) : 1);
    } else {
        scrollBar->setRange(0, 0);
    }
    scrollBar->setEnabled(range.Enabled);
    if (horz)
        setHorizontalScrollBarPolicy(policy);
    else
        setVerticalScrollBarPolicy(policy);
    syncViewport();
}

void TCustomGridEx::UpdateScrollRange()
{
    if (fUpdatingBars)
        return;
    fUpdatingBars = true;
    // Horizontal, vertical, horizontal again: each bar takes room the other may need.
    applyBar(TGridBar::sbHorizontal);
    applyBar(TGridBar::sbVertical);
    applyBar(TGridBar::sbHorizontal);
    fUpdatingBars = false;
    fCore->ClampTopLeftToRange();
    UpdateScrollPos();
}

void TCustomGridEx::UpdateScrollPos()
{
    const bool was = fUpdatingBars;
    fUpdatingBars = true;
    horizontalScrollBar()->setValue(fCore->ScrollPos(TGridBar::sbHorizontal));
    verticalScrollBar()->setValue(fCore->ScrollPos(TGridBar::sbVertical));
    fUpdatingBars = was;
}

void TCustomGridEx::ModifyScrollBar(TGridBar bar,
                                    TGridScrollCode code,
                                    int pos,
                                    bool useRightToLeft)
{
    if (isVisible() && focusPolicy() != Qt::NoFocus && isEnabled() && !hasFocus())
        setFocus(Qt::OtherFocusReason);
    fCore->ModifyScrollBar(
        bar, code, pos, useRightToLeft, fontMetrics().horizontalAdvance(QLatin1Char('0')));
}

void TCustomGridEx::onScrollAction(TGridBar bar, int action)
{
    TGridScrollCode code;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        code = TGridScrollCode::scLineDown;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        code = TGridScrollCode::scLineUp;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = TGridScrollCode::scPageDown;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = TGridScrollCode::scPageUp;
        break;
    case QAbstractSlider::SliderToMinimum:
        code = TGridScrollCode::scTop;
        break;
    case QAbstractSlider::SliderToMaximum:
        code = TGridScrollCode::scBottom;
        break;
    default:
        return; // a drag arrives as a value
    }
    guarded("scroll", [&] {
        // The bar's values are not mirrored: Qt draws a right-to-left bar inverted itself.
        ModifyScrollBar(bar, code, 0, false);
        QScrollBar *scrollBar
            = bar == TGridBar::sbHorizontal ? horizontalScrollBar() : verticalScrollBar();
        scrollBar->setSliderPosition(fCore->ScrollPos(bar));
    });
}

void TCustomGridEx::onScrollValue(TGridBar bar, int value)
{
    if (fUpdatingBars)
        return;
    guarded("scroll", [&] { ModifyScrollBar(bar, TGridScrollCode::scPosition, value, false); });
}

void TCustomGridEx::scrollContentsBy(int dx, int dy)
{
    // The grid scrolls its own pixels when its top-left moves.
}

bool TCustomGridEx::viewportEvent(QEvent *event)
{
    return QAbstractScrollArea::viewportEvent(event);
}

QSize TCustomGridEx::sizeHint() const
{
    return QSize(ColCount() * DefaultColWidth(), RowCount() * DefaultRowHeight());
}

// --- Events ---

void TCustomGridEx::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    guarded("resize", [&] {
        syncViewport();
        UpdateScrollRange();
        if (fCore->RightToLeft())
            InvalidateGrid();
    });
}

void TCustomGridEx::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    guarded("show", [&] { UpdateScrollRange(); });
}

void TCustomGridEx::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        fCore->SetRightToLeft(layoutDirection() == Qt::RightToLeft);
        InvalidateGrid();
    } else if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange
               || event->type() == QEvent::StyleChange) {
        InvalidateGrid();
    }
}

void TCustomGridEx::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    InvalidateGridRect(Selection());
    InvalidateCell(Col(), Row());
    GridAccessibleCurrentChanged(this);
}

void TCustomGridEx::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    InvalidateGridRect(Selection());
    InvalidateCell(Col(), Row());
}

void TCustomGridEx::keyPressEvent(QKeyEvent *event)
{
    // The arrows move the current cell among the scrolling cells; Shift extends the selection.
    int dc = 0;
    int dr = 0;
    const bool rtl = fCore->RightToLeft();
    switch (event->key()) {
    case Qt::Key_Up:
        dr = -1;
        break;
    case Qt::Key_Down:
        dr = 1;
        break;
    case Qt::Key_Left:
        dc = rtl ? 1 : -1;
        break;
    case Qt::Key_Right:
        dc = rtl ? -1 : 1;
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!fCore->HasScrollingCells())
        return;
    guarded("key", [&] {
        const int col = (Options() & goRowSelect)
                            ? Col()
                            : std::clamp(Col() + dc, FixedCols(), ColCount() - 1);
        const int row = std::clamp(Row() + dr, FixedRows(), RowCount() - 1);
        if (col != Col() || row != Row())
            FocusCell(col, row, !(event->modifiers() & Qt::ShiftModifier));
    });
}

void TCustomGridEx::GridSizeChanged(int oldColCount, int oldRowCount)
{
    GridAccessibleCountsChanged(this, fAccessibleCols, fAccessibleRows);
    fAccessibleCols = ColCount();
    fAccessibleRows = RowCount();
    SizeChanged(oldColCount, oldRowCount);
}

void TCustomGridEx::GridCurrentChanged()
{
    GridAccessibleCurrentChanged(this);
}
