/*
 * Joins a TGridCore, which keeps the geometry, selection and gesture state, to a Qt scroll area:
 * events become core calls, and invalidation, pixel scrolling and change notices come back.
 * Painting goes through TGridPainter with a canvas and a style that live for one paint event. A
 * single in-place editor is made on first need, follows the current cell and writes its text back
 * before it is hidden or reloaded. A mouse gesture is a state in the core from press to release,
 * helped by a timer. Much of the event work runs in a guard that turns exceptions into a log line
 * and a beep.
 */
#include "grid/tcustomgridex.h"

#include "controls/aeropaint.h"
#include "foundation/ui/windowhelpers.h"
#include "grid/tgridaccessible.h"
#include "grid/tinplaceedit.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QScrollEvent>
#include <QScrollPrepareEvent>
#include <QStyleHints>
#include <QTimer>

namespace {

Q_LOGGING_CATEGORY(lcGrid, "zelvo.grid")

QColor toQColor(TColor color)
{
    return QColor(ColorToQRgb(ColorToRGB(color)));
}

// One hook for the whole program, not one for each grid; while it is null, GridBeep uses the
// application's beep.
TGridBeepHook gBeepHook = nullptr;

} // namespace

void SetGridBeep(TGridBeepHook hook)
{
    gBeepHook = hook;
}

void GridBeep()
{
    if (gBeepHook)
        gBeepHook();
    else
        QApplication::beep();
}

// Runs one step of an event handler and keeps standard exceptions from leaving it, because Qt does
// not support exceptions passing through its event loop. The step is abandoned at the throw, so it
// has to leave usable state behind by itself, as MouseUp and HideEdit do with their own catch
// blocks.
template<typename F>
void TCustomGridEx::guarded(const char *where, F &&step)
{
    try {
        step();
    } catch (const EInvalidGridOperation &error) {
        // This handler stands before the general one because its type derives from std::exception;
        // placed after it, it would not be reached.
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
    // Off until applyBar decides. With the as-needed policy Qt would show and hide the bars by its
    // own rule, and a disabled bar could not be kept in sight.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, a dragged slider reports its value when it is released; SetOptions
    // switches this with goThumbTracking.
    horizontalScrollBar()->setTracking(false);
    verticalScrollBar()->setTracking(false);
    // Arrow and page steps are taken from the action signal and drags from the value signal, so
    // both are connected for each bar.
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
    fTimer = new QTimer(this);
    // A tick every 60 milliseconds, about 16 a second. A press that starts a selection or a move
    // starts the timer; MouseUp, cancelMode or a tick that finds no such state stops it.
    fTimer->setInterval(60);
    connect(fTimer, &QTimer::timeout, this, [this] { guarded("timer", [this] { onTimer(); }); });
    // Moves without a button held are needed for the sizing cursor and the hot fixed cell.
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    GrabTouchScrolling(this);
    // The counts last reported to accessibility, which GridSizeChanged passes on as the old ones.
    fAccessibleCols = ColCount();
    fAccessibleRows = RowCount();
}

TCustomGridEx::~TCustomGridEx()
{
    // The editor is a child widget, which Qt would delete in a base destructor, when the members
    // of this class are already gone. It therefore goes first.
    DestroyEditor();
    fCore->SetHost(nullptr);
}

void TCustomGridEx::DestroyEditor()
{
    // Its focus loss must not reach a grid half destroyed.
    if (fInplaceEdit) {
        fInplaceEdit->SetGrid(nullptr);
        delete fInplaceEdit;
        // UpdateEdit takes null as the sign to create a new editor.
        fInplaceEdit = nullptr;
    }
}

TColor TCustomGridEx::DefaultGradientEndColor()
{
    return AdjustHLS(RGBColor(240, 240, 240), 0, -25, 0);
}

// --- Properties ---

void TCustomGridEx::SetOptions(TGridOptions value)
{
    // The options are read back after storing, so the rest of the method follows what the core
    // holds and not what was asked for.
    fCore->StoreOptions(value);
    value = fCore->Options();
    const bool tracking = value & goThumbTracking;
    horizontalScrollBar()->setTracking(tracking);
    verticalScrollBar()->setTracking(tracking);
    // Qt sends input method events to widgets with this attribute, so composed text can start an
    // edit when goEditing is set.
    setAttribute(Qt::WA_InputMethodEnabled, bool(value & goEditing));
    // An editor mode that is already on is kept whatever the new options say. When it is off,
    // goAlwaysShowEditor turns it on.
    if (!fEditorMode) {
        if (value & goAlwaysShowEditor)
            ShowEditor();
        else
            HideEditor();
    }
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
    // The frame's shape depends on both flags, so the border is set again with its present value.
    SetBorderStyle(fBorderSingle);
    InvalidateGrid();
}

void TCustomGridEx::SetBorderStyle(bool single)
{
    fBorderSingle = single;
    setFrameShape(single ? (fCtl3D ? QFrame::StyledPanel : QFrame::Box) : QFrame::NoFrame);
    // The frame takes room from the viewport, so the core needs the new size before the scroll
    // ranges are worked out.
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
    if (!value) {
        HideEditor();
        return;
    }
    ShowEditor();
    // ShowEditor may leave no editor in sight when CanEditShow refuses, hence the test. A newly
    // loaded editor has its whole text selected; dropping that selection lets typing after F2 add
    // to the text instead of replacing it.
    if (fInplaceEdit && fInplaceEdit->Visible())
        fInplaceEdit->Deselect();
}

void TCustomGridEx::MouseToCell(int x, int y, int &ACol, int &ARow) const
{
    const TGridCoord coord = MouseCoord(x, y);
    ACol = coord.X;
    ARow = coord.Y;
}

void TCustomGridEx::DeleteColumn(int ACol)
{
    // The column goes to the last place and is then cut off by the smaller count. With 4 columns,
    // deleting column 1 moves it to index 3 and sets the count to 3.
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
    // Editing must be on, without row selection, and the editor mode set. Focus counts only
    // without goAlwaysShowEditor: then the grid or one of its children must hold it in the active
    // window.
    return (Options() & goEditing) && !(Options() & goRowSelect) && fEditorMode
           && ((Options() & goAlwaysShowEditor) || IsActiveControl());
}

bool TCustomGridEx::IsActiveControl() const
{
    const QWidget *focus = QApplication::focusWidget();
    // A focused child, such as the editor, counts as the grid itself.
    return focus && (focus == this || isAncestorOf(focus)) && isActiveWindow();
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
    // Scrolling keeps the current cell but changes its place on the viewport, so the editor is
    // moved and not loaded again.
    if (fEditorMode && fInplaceEdit)
        fInplaceEdit->UpdateLoc(CellRect(Col(), Row()));
}

void TCustomGridEx::ColWidthsChanged()
{
    UpdateScrollRange();
    // Comes after the scroll range, because that step can move the top-left cell and resize the
    // viewport, and with them the current cell's rectangle.
    UpdateEdit();
}

void TCustomGridEx::RowHeightsChanged()
{
    UpdateScrollRange();
    UpdateEdit();
}

void TCustomGridEx::DrawCellBackground(
    const QRect &ARect, const QColor &AColor, TGridDrawState AState, int ACol, int ARow)
{
    // The canvas and the style are set only while paintEvent runs, so this may be called only from
    // drawing code inside it.
    TGridPainter::DrawCellBackground(
        *fCanvas, *fCore, *fPaintStyle, ARect, AColor, AState, ACol, ARow);
}

void TCustomGridEx::DrawCellHighlight(const QRect &ARect, TGridDrawState AState, int ACol, int ARow)
{
    TGridPainter::DrawCellHighlight(*fCanvas, *fCore, *fPaintStyle, ARect, AState, ACol, ARow);
}

// This and the next two methods lead from the painter's interface to the Draw methods. Those have
// no painter parameter and draw on fCanvas, which paintEvent has set.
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
    // A snapshot taken once for each paint event, so the cells of one pass share the same colors,
    // font and flags.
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
    // Two parts of the base color and one of the mid color in each channel. A base of 255 and a
    // mid of 160 give (510 + 160) / 3 = 223, nearer to the background than the mid color.
    style.ThemedLine = QColor((base.red() * 2 + mid.red()) / 3,
                              (base.green() * 2 + mid.green()) / 3,
                              (base.blue() * 2 + mid.blue()) / 3);
    style.Font = font();
    style.Ctl3D = fCtl3D;
    style.Focused = hasFocus();
    style.DefaultDrawing = fDefaultDrawing;
    style.EditorShown = fInplaceEdit && fInplaceEdit->isVisible();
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
    // Both pointers refer to locals of this call. Since guarded stops standard exceptions, the
    // lines that clear them are also reached when a cell's drawing throws one.
    fCanvas = &painter;
    fPaintStyle = &style;
    fPaintRegion = event->region();
    guarded("paint", [&] {
        Paint();
        // Drawn after the cells, which would otherwise cover it.
        paintDragLine(painter);
    });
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
    // With default drawing the shifted pixels are kept and just the strip laid open is painted.
    // Otherwise the whole area is painted again.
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
    // The other bar may have just appeared or gone, so the size is refreshed before the range is
    // computed from it.
    syncViewport();
    const TGridCore::TScrollRange range = fCore->ScrollRange(bar);
    Qt::ScrollBarPolicy policy = Qt::ScrollBarAlwaysOff;
    // A wanted bar with nothing to scroll is hidden, or shown disabled when
    // fDisableInactiveScrollbars is set.
    if (wanted && (range.Enabled || fDisableInactiveScrollbars))
        policy = Qt::ScrollBarAlwaysOn;
    if (range.Enabled) {
        scrollBar->setRange(0, range.Max);
        scrollBar->setPageStep(range.Page);
        // In pixel mode a horizontal step is as wide as the digit 0 in the grid's font; otherwise
        // a step is one unit.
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
    // The policy may have added or removed this bar, which changes the room left for the other
    // one.
    syncViewport();
}

void TCustomGridEx::UpdateScrollRange()
{
    // A bar that comes or goes resizes the viewport, and resizeEvent calls this method again; the
    // flag ends that nested call. It also makes onScrollValue ignore the values Qt adjusts to a
    // new range.
    if (fUpdatingBars)
        return;
    fUpdatingBars = true;
    // Horizontal, vertical, horizontal again: each bar takes room the other may need.
    applyBar(TGridBar::sbHorizontal);
    applyBar(TGridBar::sbVertical);
    applyBar(TGridBar::sbHorizontal);
    fUpdatingBars = false;
    // A shorter range can leave the top-left cell beyond its end, so it is pulled back before the
    // bars show its position.
    fCore->ClampTopLeftToRange();
    UpdateScrollPos();
}

void TCustomGridEx::UpdateScrollPos()
{
    // The flag is put back as it was found, so a call made during a bar update does not lift the
    // guard too early.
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
    // Using a scroll bar brings the focus to the grid, as a click on a cell does, unless the grid
    // is hidden, disabled or takes no focus.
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
        // Qt emits the action after moving the slider position but before the value follows.
        // Writing the core's position here makes the bar settle on the cell the grid really
        // reached, not on Qt's own step.
        scrollBar->setSliderPosition(fCore->ScrollPos(bar));
    });
}

void TCustomGridEx::onScrollValue(TGridBar bar, int value)
{
    // Values the grid writes itself arrive here too and must not scroll it again.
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
    // Events handled here return at once and do not reach the scroll area's own handling. Leave
    // does its work and then goes on to the base.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        guarded("mouse", [&] { MouseDown(static_cast<QMouseEvent *>(event)); });
        return true;
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The second press of a double click comes as this event and does not run MouseDown; its
        // release still runs MouseUp.
        if (mouse->button() == Qt::LeftButton)
            guarded("mouse", [&] { DblClickAt(mouse->timestamp()); });
        return true;
    }
    case QEvent::MouseMove:
        guarded("mouse", [&] { MouseMove(static_cast<QMouseEvent *>(event)); });
        return true;
    case QEvent::MouseButtonRelease:
        guarded("mouse", [&] { MouseUp(static_cast<QMouseEvent *>(event)); });
        return true;
    case QEvent::Wheel:
        WheelTurned(static_cast<QWheelEvent *>(event));
        return true;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        // The scroller pans; taken here, a touch does not come back as a mouse press that
        // would select cells under the finger.
        event->accept();
        return true;
    case QEvent::ScrollPrepare:
        return prepareTouchScroll(static_cast<QScrollPrepareEvent *>(event));
    case QEvent::Scroll: {
        const QPointF content = static_cast<QScrollEvent *>(event)->contentPos();
        guarded("pan", [&] { touchScrollTo(content); });
        return true;
    }
    case QEvent::Leave: {
        const THotTrackCellInfo hot = fCore->HotTrackCell();
        // The highlight of a hot fixed cell ends when the pointer leaves. During a gesture it is
        // kept, and MouseUp takes away its pressed look.
        if (hot.Coord.X >= 0 && fCore->GridState() == gsNormal) {
            InvalidateCell(hot.Coord.X, hot.Coord.Y);
            fCore->SetHotTrackCell({});
        }
        break;
    }
    default:
        break;
    }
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
        // Right to left, the grid starts at the right edge, so a new width moves the place of what
        // is already painted.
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
    if (event->type() == QEvent::FontChange && fInplaceEdit)
        fInplaceEdit->setFont(font());
    // A window that loses activation may not receive the button's release, so a running gesture is
    // dropped here.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        cancelMode();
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
    GridAccessibleCurrentChanged(this);
    // Focus passing between the grid and its editor stays within one control, so there is nothing
    // to repaint or open.
    if (fFocusFromEditor || (fInplaceEdit && fInplaceEdit->hasFocus()))
        return;
    InvalidateGridRect(Selection());
    InvalidateCell(Col(), Row());
    // Gaining the focus can bring the editor up, since CanEditShow waits for it unless
    // goAlwaysShowEditor is set.
    guarded("focus", [this] { UpdateEdit(); });
}

void TCustomGridEx::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    InvalidateGridRect(Selection());
    InvalidateCell(Col(), Row());
    EditorFocusOut(event->reason());
}

void TCustomGridEx::EditorFocusOut(Qt::FocusReason reason)
{
    // A popup or another window taking over is not leaving: the editor keeps its text.
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
        return;
    QWidget *focus = QApplication::focusWidget();
    // Focus that went to the editor or another child has not left the grid.
    if (focus && (focus == this || isAncestorOf(focus)))
        return;
    // HideEdit writes the edited text back, which may throw. DoExit is then skipped and the editor
    // mode stays as it was, though the editor itself is hidden.
    guarded("exit", [this] {
        cancelMode();
        HideEdit();
        DoExit();
    });
}

void TCustomGridEx::DoExit()
{
    // With goAlwaysShowEditor the mode survives the exit, so the next UpdateEdit can show the
    // editor again.
    if (!(Options() & goAlwaysShowEditor))
        HideEditor();
}

void TCustomGridEx::keyPressEvent(QKeyEvent *event)
{
    // Accepted at first and ignored again below when the grid has no use for the key, which lets
    // Qt pass it to the parent.
    event->accept();
    guarded("key", [&] {
        int key = event->key();
        const Qt::KeyboardModifiers shift = event->modifiers() & ~Qt::KeypadModifier;
        // Without editing, Enter belongs to the dialog's default button.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(Options() & goEditing)) {
            event->ignore();
            return;
        }
        KeyDown(key, shift);
        if (key == 0)
            return;
        const QString text = event->text();
        bool consumed = false;
        if (!(shift & (Qt::ControlModifier | Qt::AltModifier)) || !text.isEmpty()) {
            for (QChar ch : text) {
                if (ch == QChar(0x7f)) // Delete is a key, not a character
                    continue;
                // The call stands before the old flag so that each character is offered, even when
                // an earlier one was consumed.
                consumed = charInput(ch) || consumed;
            }
        }
        // A claimed key is kept even if it did nothing, such as an arrow pressed at the grid's
        // edge; otherwise a parent could act on it.
        if (!consumed && !claimsKey(event))
            event->ignore();
    });
}

// Sends the key through the same KeyDown as the grid's own events, but without the character step:
// typed text is not fed back into charInput.
void TCustomGridEx::EditorKeyDown(QKeyEvent *event)
{
    guarded("key", [&] {
        int key = event->key();
        KeyDown(key, event->modifiers() & ~Qt::KeypadModifier);
    });
}

// Sets the key to 0 when it was refused or used up, and keyPressEvent then stops. A key left as it
// is may still act as text or go on to the parent.
void TCustomGridEx::KeyDown(int &key, Qt::KeyboardModifiers shift)
{
    if (!CanGridAcceptKey(key, shift)) {
        key = 0;
        return;
    }
    if (key == Qt::Key_F2 && !(shift & Qt::ControlModifier)) {
        SetEditorMode(true);
        key = 0;
        return;
    }
    // Shift+Tab can arrive as Tab with the modifier or as Backtab; from here on both are Backtab.
    if (key == Qt::Key_Tab && (shift & Qt::ShiftModifier))
        key = Qt::Key_Backtab;
    // Without goTabs these keys move the focus, so the core does not see them.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(Options() & goTabs))
        return;
    if (fCore->KeyDown(key, shift))
        key = 0;
}

bool TCustomGridEx::KeyPress(QChar &ch)
{
    // Enter switches the editor mode on and off. With goAlwaysShowEditor there is nothing to
    // switch, and the character is left unconsumed.
    if (!(Options() & goAlwaysShowEditor) && (ch == QLatin1Char('\r') || ch == QLatin1Char('\n'))) {
        if (fEditorMode)
            HideEditor();
        else
            ShowEditor();
        ch = QChar();
        return true;
    }
    return false;
}

bool TCustomGridEx::charInput(QChar ch)
{
    const ushort code = ch.unicode();
    // Backspace and the characters from 0x20 up, except 0x7f, go into the editor. The letter A is
    // 0x41 and starts an edit; Enter is 0x0D and goes to KeyPress, which switches the mode.
    if ((Options() & goEditing) && (code == 0x08 || (code >= 0x20 && code != 0x7f))) {
        ShowEditorChar(ch);
        return true;
    }
    return KeyPress(ch);
}

void TCustomGridEx::keyReleaseEvent(QKeyEvent *event)
{
    QAbstractScrollArea::keyReleaseEvent(event);
    // A held key produces repeated release events on some platforms; KeyUp gets just the real one.
    if (!event->isAutoRepeat())
        KeyUp(event->key(), event->modifiers());
}

// Tells which keys the grid keeps. It is asked twice: by event, before a shortcut can take the
// key, and by keyPressEvent, when the key went unused.
bool TCustomGridEx::claimsKey(const QKeyEvent *event) const
{
    const TGridOptions options = Options();
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_F2:
        // F2 is given up under row selection, where no editor can open; the scrolling keys are
        // claimed either way.
        return !(options & goRowSelect) || event->key() != Qt::Key_F2;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return (options & goTabs) && !(options & goRowSelect);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return options & goEditing;
    case Qt::Key_Escape:
        // Without an open editor, Escape is left to the dialog around the grid.
        return fInplaceEdit && fInplaceEdit->Visible();
    default:
        break;
    }
    const QString text = event->text();
    return (options & goEditing) && !(options & goRowSelect) && !text.isEmpty()
           && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
           && text.at(0).unicode() >= 0x20;
}

bool TCustomGridEx::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // A window action with the same key does not take the grid's keys.
        if (claimsKey(static_cast<QKeyEvent *>(event))) {
            // Accepting the override makes Qt deliver the key as an ordinary press instead of
            // matching it against shortcuts.
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool TCustomGridEx::focusNextPrevChild(bool next)
{
    // Tab walks the cells here. Returning false leaves the focus alone, and Qt then hands the key
    // to keyPressEvent.
    if ((Options() & goTabs) && !(Options() & goRowSelect))
        return false;
    if (!fInplaceEdit || !fInplaceEdit->hasFocus())
        return QAbstractScrollArea::focusNextPrevChild(next);
    // From the editor the walk starts at the grid: the editor is no stop of its own.
    QWidget *w = this;
    // Passes over widgets that do not take Tab, are hidden or disabled, lie inside the grid or
    // belong to another window. Coming round to the grid again means there is no other stop.
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    } while (w != this
             && (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(window()) || !w->isEnabled()
                 || isAncestorOf(w) || w->window() != window()));
    if (w == this)
        return false;
    w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void TCustomGridEx::inputMethodEvent(QInputMethodEvent *event)
{
    const QString commit = event->commitString();
    // Text still being composed goes to the base; committed text is what opens the editor.
    if (!(Options() & goEditing) || commit.isEmpty()) {
        QAbstractScrollArea::inputMethodEvent(event);
        return;
    }
    event->accept();
    guarded("input", [&] {
        ShowEditor();
        if (!fInplaceEdit || !fInplaceEdit->Visible())
            return;
        // The new event carries the committed text alone, without the original's composition
        // state. In a newly loaded editor the whole old text is selected, so the commit replaces
        // it.
        QInputMethodEvent forwarded(QString(), {});
        forwarded.setCommitString(commit);
        QApplication::sendEvent(fInplaceEdit, &forwarded);
        // Stores the text in the cell at once, without waiting for HideEdit.
        UpdateText();
    });
}

QVariant TCustomGridEx::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return bool(Options() & goEditing);
    case Qt::ImCursorRectangle:
        // The cell's rectangle counts from the viewport's corner and an input method asks in the
        // widget's coordinates, so the viewport's offset is added.
        return CellRect(Col(), Row()).translated(viewport()->pos());
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// --- Editing ---

TInplaceEdit *TCustomGridEx::CreateEditor()
{
    // As a child of the viewport the editor can be placed with cell rectangles directly.
    return new TInplaceEdit(viewport());
}

void TCustomGridEx::ShowEditor()
{
    // The mode has to be on before UpdateEdit, because CanEditShow tests it. The editor may still
    // stay away, so callers that need it check for a visible one afterwards.
    fEditorMode = true;
    UpdateEdit();
}

void TCustomGridEx::HideEditor()
{
    // Cleared first, so the mode is off even when storing the text throws.
    fEditorMode = false;
    HideEdit();
}

void TCustomGridEx::ShowEditorChar(QChar ch)
{
    ShowEditor();
    if (fInplaceEdit && fInplaceEdit->Visible())
        fInplaceEdit->KeyPressChar(ch);
}

void TCustomGridEx::InvalidateEditor()
{
    // With -1 no cell matches, so UpdateEdit loads the editor anew. UpdateText also skips its
    // write, so the text in the editor gives way to the grid's own.
    fInplaceCol = -1;
    fInplaceRow = -1;
    UpdateEdit();
}

void TCustomGridEx::loadEditor()
{
    fInplaceCol = Col();
    fInplaceRow = Row();
    fInplaceEdit->UpdateContents();
    // An edit limit of -1 marks a cell whose text must not be modified.
    fCanEditModify = fInplaceEdit->EditLimit() != -1;
    fInplaceEdit->setReadOnly(!CanEditModify());
    fInplaceEdit->selectAll();
}

void TCustomGridEx::UpdateEdit()
{
    // The editor is made on first need, loaded again when the current cell is not the one it
    // holds, and otherwise just moved. When showing is not allowed nothing happens; hiding is left
    // to HideEdit.
    if (!CanEditShow())
        return;
    if (!fInplaceEdit) {
        fInplaceEdit = CreateEditor();
        fInplaceEdit->SetGrid(this);
        loadEditor();
    } else if (fInplaceCol != Col() || fInplaceRow != Row()) {
        // Stores the text of the old cell, so it must run before loadEditor overwrites the
        // recorded column and row.
        HideEdit();
        loadEditor();
    }
    // Asked again because storing and loading can run handlers, which may have changed the mode,
    // the options or the focus.
    if (CanEditShow())
        fInplaceEdit->Move(CellRect(Col(), Row()));
}

void TCustomGridEx::HideEdit()
{
    if (!fInplaceEdit)
        return;
    // After this the editor stands for no cell: a later UpdateText writes nothing, and the next
    // UpdateEdit loads it again.
    auto forget = [this] {
        fInplaceCol = -1;
        fInplaceRow = -1;
        fInplaceEdit->Hide();
    };
    try {
        // If the store is refused, the editor is still hidden and its cell forgotten before the
        // exception goes on, so the refused text is not offered a second time.
        UpdateText();
    } catch (...) {
        forget();
        throw;
    }
    forget();
}

void TCustomGridEx::UpdateText()
{
    if (fInplaceEdit && fInplaceCol >= 0 && fInplaceRow >= 0)
        SetEditText(fInplaceCol, fInplaceRow, fInplaceEdit->text());
}

void TCustomGridEx::Click()
{
    Q_EMIT OnClick();
}

void TCustomGridEx::DblClick()
{
    Q_EMIT OnDblClick();
}

void TCustomGridEx::DblClickAt(quint64 timestamp)
{
    // The press and the double-click event of one click carry the same time.
    if (timestamp == fLastDblClick)
        return;
    fLastDblClick = timestamp;
    DblClick();
}

// --- Mouse ---

TGridSizingHit TCustomGridEx::CalcSizingState(int x, int y) const
{
    return fCore->CalcSizingState(x, y, Options());
}

void TCustomGridEx::MouseDown(QMouseEvent *event)
{
    // Stores the edited text while its cell is still current. If that throws, the press ends here
    // and nothing else moves.
    HideEdit();
    if (focusPolicy() != Qt::NoFocus && !hasFocus())
        setFocus(Qt::MouseFocusReason);
    // Other buttons store the text and take the focus, but start no gesture.
    if (event->button() != Qt::LeftButton)
        return;
    if (fInplaceEdit)
        fInplaceEdit->FClickTime = event->timestamp();
    const QPoint pos = event->position().toPoint();
    const TGridSizingHit hit = CalcSizingState(pos.x(), pos.y());
    if (hit.State != gsNormal) {
        fCore->SetGridState(hit.State);
        fSizingIndex = hit.Index;
        fSizingPos = hit.SizingPos;
        fSizingOfs = hit.SizingOfs;
        viewport()->update();
        return;
    }
    const TGridCoord cell = MouseCoord(pos.x(), pos.y());
    // A point beside the cells, with a negative column or row, also comes in here; the range tests
    // below keep it from starting a move.
    if (cell.X < FixedCols() || cell.Y < FixedRows()) {
        THotTrackCellInfo hot = fCore->HotTrackCell();
        if (hot.Coord.X >= 0) {
            hot.Pressed = true;
            hot.Button = Qt::LeftButton;
            fCore->SetHotTrackCell(hot);
            InvalidateCell(hot.Coord.X, hot.Coord.Y);
        }
        if ((Options() & goRowMoving) && cell.X >= 0 && cell.X < FixedCols()
            && cell.Y >= FixedRows()) {
            // The pressed row is the proposal for both ends; the hook can refuse the drag, and the
            // move starts from the origin as the hook leaves it.
            int origin = cell.Y;
            int destination = cell.Y;
            if (BeginRowDrag(origin, destination, pos)) {
                fCore->BeginMove(gsRowMoving, origin);
                viewport()->repaint();
                fTimer->start();
            }
        } else if ((Options() & goColMoving) && cell.Y >= 0 && cell.Y < FixedRows()
                   && cell.X >= FixedCols()) {
            int origin = cell.X;
            int destination = cell.X;
            if (BeginColumnDrag(origin, destination, pos)) {
                fCore->BeginMove(gsColMoving, origin);
                viewport()->repaint();
                fTimer->start();
            }
        }
        return;
    }
    if (Options() & goEditing) {
        // A press on the current cell opens the editor. On another cell it moves there, and
        // UpdateEdit shows an editor only if the mode is already on.
        if (cell.X == Col() && cell.Y == Row()) {
            ShowEditor();
        } else {
            MoveCurrent(cell.X, cell.Y, true, true);
            UpdateEdit();
        }
        Click();
        return;
    }
    fCore->SetGridState(gsSelecting);
    // Lets the selection go on scrolling while the pointer is held still beyond the cells and no
    // mouse moves arrive.
    fTimer->start();
    if (event->modifiers() & Qt::ShiftModifier)
        MoveAnchor(cell);
    else
        MoveCurrent(cell.X, cell.Y, true, true);
}

void TCustomGridEx::MouseMove(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    switch (fCore->GridState()) {
    case gsSelecting:
        fCore->SelectAt(pos);
        return;
    case gsRowSizing:
    case gsColSizing:
        // The offset taken at the press keeps the line at the same distance from the pointer: with
        // an offset of 2, a pointer at 120 puts the line at 122.
        fSizingPos = (fCore->GridState() == gsRowSizing ? pos.y() : pos.x()) + fSizingOfs;
        viewport()->update();
        return;
    case gsRowMoving:
    case gsColMoving:
        fCore->MoveAndScroll(pos);
        return;
    case gsNormal:
        break;
    }
    const TGridSizingHit hit = CalcSizingState(pos.x(), pos.y());
    if (hit.State == gsColSizing)
        viewport()->setCursor(Qt::SplitHCursor);
    else if (hit.State == gsRowSizing)
        viewport()->setCursor(Qt::SplitVCursor);
    else
        viewport()->unsetCursor();
    const TGridCoord cell = MouseCoord(pos.x(), pos.y());
    // Only fixed cells that can be clicked become hot: those in fixed rows with goFixedRowClick,
    // those in fixed columns with goFixedColClick.
    const bool qualifies = cell.X >= 0
                           && (((Options() & goFixedRowClick) && cell.Y < FixedRows())
                               || ((Options() & goFixedColClick) && cell.X < FixedCols()));
    const THotTrackCellInfo hot = fCore->HotTrackCell();
    const TGridCoord newHot = qualifies ? cell : TGridCoord{-1, -1};
    // Moving within one cell repaints nothing; on a change both the old and the new hot cell are
    // drawn again.
    if (!(newHot == hot.Coord)) {
        if (hot.Coord.X >= 0)
            InvalidateCell(hot.Coord.X, hot.Coord.Y);
        fCore->SetHotTrackCell({newHot, false, Qt::NoButton});
        if (newHot.X >= 0)
            InvalidateCell(newHot.X, newHot.Y);
    }
}

void TCustomGridEx::MouseUp(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // Runs on both ways out, at the normal end and before a rethrow, so neither the gesture nor
    // the timer outlives the release when a handler throws.
    auto reset = [this] {
        fTimer->stop();
        const TGridState was = fCore->GridState();
        fCore->SetGridState(gsNormal);
        THotTrackCellInfo hot = fCore->HotTrackCell();
        hot.Pressed = false;
        fCore->SetHotTrackCell(hot);
        if (hot.Coord.X >= 0)
            InvalidateCell(hot.Coord.X, hot.Coord.Y);
        // The sizing line crosses many cells, so the whole viewport is painted. A finished move
        // has set its state back and asked for its own repaint earlier.
        if (was != gsNormal && was != gsSelecting)
            viewport()->update();
    };
    try {
        switch (fCore->GridState()) {
        case gsSelecting:
            fCore->SelectAt(pos);
            // Stopped before the click handler runs, since a handler may open a dialog whose event
            // loop would let the timer go on scrolling.
            fTimer->stop();
            UpdateEdit();
            Click();
            break;
        case gsRowSizing:
        case gsColSizing: {
            const TGridState state = fCore->GridState();
            int linePos = fSizingPos;
            // Sizes are measured from the edge where the grid starts. In a viewport 400 wide, a
            // right-to-left line at 300 becomes 100.
            if (state == gsColSizing && fCore->RightToLeft())
                linePos = viewport()->width() - linePos;
            const int extent = fCore->SizingExtent(state, fSizingIndex, linePos);
            // A drag down to 1 pixel or less is dropped, so the mouse cannot make a column or row
            // vanish.
            if (extent > 1) {
                if (state == gsColSizing) {
                    SetColWidths(fSizingIndex, extent);
                    Q_EMIT OnColumnSized(fSizingIndex);
                } else {
                    SetRowHeights(fSizingIndex, extent);
                }
            }
            break;
        }
        case gsRowMoving:
        case gsColMoving: {
            fTimer->stop();
            const bool rows = fCore->GridState() == gsRowMoving;
            int origin = fCore->MoveIndex();
            int destination = fCore->MovePos();
            const bool agreed = rows ? EndRowDrag(origin, destination, pos)
                                     : EndColumnDrag(origin, destination, pos);
            // The state goes back first, so what the move repaints or calls no longer finds a drag
            // in progress.
            fCore->SetGridState(gsNormal);
            viewport()->update();
            if (agreed && origin != destination) {
                if (rows)
                    MoveRow(origin, destination);
                else
                    MoveColumn(origin, destination);
            }
            UpdateEdit();
            break;
        }
        case gsNormal: {
            // MouseDown hid the editor; after a press that started no gesture it comes back here
            // if it may be shown.
            UpdateEdit();
            const TGridCoord cell = MouseCoord(pos.x(), pos.y());
            if (event->button() == Qt::LeftButton && fCore->HotTrackCell().Coord.X >= 0
                && (((Options() & goFixedColClick) && cell.X >= 0 && cell.X < FixedCols())
                    || ((Options() & goFixedRowClick) && cell.Y >= 0 && cell.Y < FixedRows())))
                FixedCellClick(cell.X, cell.Y);
            break;
        }
        }
    } catch (...) {
        reset();
        throw;
    }
    reset();
}

void TCustomGridEx::onTimer()
{
    // Read from the cursor itself, because a resting pointer sends no events.
    const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
    switch (fCore->GridState()) {
    case gsSelecting: {
        const unsigned directions = fCore->ScrollDirections(pos);
        if (directions)
            TimedScroll(directions);
        break;
    }
    case gsRowMoving:
    case gsColMoving:
        fCore->MoveAndScroll(pos);
        break;
    default:
        fTimer->stop();
        break;
    }
}

void TCustomGridEx::cancelMode()
{
    // Unlike MouseUp this applies nothing: a sizing or a move is given up with the sizes and the
    // order as they were.
    if (fCore->GridState() == gsNormal)
        return;
    fTimer->stop();
    fCore->SetGridState(gsNormal);
    viewport()->update();
}

void TCustomGridEx::paintDragLine(QPainter &painter)
{
    const TGridState state = fCore->GridState();
    if (state == gsNormal || state == gsSelecting)
        return;
    const bool sizing = state == gsColSizing || state == gsRowSizing;
    const bool vertical = state == gsColSizing || state == gsColMoving;
    const int pos = sizing ? fSizingPos : fCore->MoveLinePos();
    QPen pen(palette().color(QPalette::Text), sizing ? 1 : 5, Qt::DotLine);
    painter.setPen(pen);
    const int width = viewport()->width();
    if (vertical) {
        painter.drawLine(pos, 0, pos, GridHeight());
    } else {
        // Right to left, the cells end at the right edge. With a viewport of 400 and a grid of 300
        // the line runs from 100 to 400.
        const int left = fCore->RightToLeft() ? width - GridWidth() : 0;
        painter.drawLine(left, pos, left + GridWidth(), pos);
    }
}

void TCustomGridEx::WheelTurned(QWheelEvent *event)
{
    event->accept();
    // Whole notches only, so a touchpad's small steps do not race through the rows.
    fWheelDelta += event->angleDelta().y();
    guarded("wheel", [this] {
        // Qt counts 120 for one notch, and the rest waits for the next event. Three turns of 50
        // make 150: one step, with 30 left over.
        while (fWheelDelta >= 120) {
            // Taken off before the step, so a step that throws is not repeated by the next event.
            fWheelDelta -= 120;
            fCore->WheelStep(false);
        }
        while (fWheelDelta <= -120) {
            fWheelDelta += 120;
            fCore->WheelStep(true);
        }
    });
}

// The scroller counts pixels, the grid whole rows and columns: the content position is the span of
// the scrolling cells above and left of the top-left one, and the pan keeps what is not yet a
// whole cell.
bool TCustomGridEx::prepareTouchScroll(QScrollPrepareEvent *event)
{
    // With nothing to scroll or a mouse gesture running, ignoring the event keeps the scroller
    // from starting.
    if (!fCore->HasScrollingCells() || fCore->GridState() != gsNormal) {
        event->ignore();
        return false;
    }
    // Returns the length of the scrolling cells and adds those ahead of the first shown one to
    // before. With one fixed column, widths of 50, 60, 70 and 80 and a first column of 2, the
    // total is 210 and before is 60.
    const auto span = [](int fixed, int count, int first, const auto &size, int &before) {
        int total = 0;
        for (int index = 0; index < count; ++index) {
            const int pixels = std::max(0, size(index));
            if (index < fixed)
                continue;
            if (index < first)
                before += pixels;
            total += pixels;
        }
        return total;
    };
    int left = 0;
    int top = 0;
    int fixedWidth = 0;
    int fixedHeight = 0;
    for (int col = 0; col < fCore->FixedCols(); ++col)
        fixedWidth += std::max(0, fCore->ColWidths(col));
    for (int row = 0; row < fCore->FixedRows(); ++row)
        fixedHeight += std::max(0, fCore->RowHeights(row));
    const int width = span(
        fCore->FixedCols(),
        ColCount(),
        LeftCol(),
        [this](int col) { return fCore->ColWidths(col); },
        left);
    const int height = span(
        fCore->FixedRows(),
        RowCount(),
        TopRow(),
        [this](int row) { return fCore->RowHeights(row); },
        top);
    const QSize view = viewport()->size();
    // The range ends where the last cell meets the edge: a length of 210 with 150 pixels of room
    // gives 60. If the grid already stands further on, say at 130, the range grows to that, so the
    // content position lies within it.
    const int right = std::max(left, width - std::max(0, view.width() - fixedWidth));
    const int bottom = std::max(top, height - std::max(0, view.height() - fixedHeight));
    // The pan is in screen directions: right to left, the columns still to come lie left.
    const int x = fCore->RightToLeft() ? right - left : left;
    event->setViewportSize(QSizeF(view));
    event->setContentPosRange(QRectF(0, 0, right, bottom));
    event->setContentPos(QPointF(x, top));
    // The pan point runs against the content position, hence the minus signs; touchScrollTo turns
    // its target in the same way.
    fCore->PanBegin(QPoint(-x, -top));
    event->accept();
    return true;
}

void TCustomGridEx::touchScrollTo(const QPointF &content)
{
    const QPoint target = -content.toPoint();
    // Each direction on its own: the pan moves one of them a call.
    fCore->PanTo(QPoint(fCore->PanPoint().x(), target.y()));
    // The pan point is read again here, because the first call may have changed it.
    fCore->PanTo(QPoint(target.x(), fCore->PanPoint().y()));
}

void TCustomGridEx::GridSizeChanged(int oldColCount, int oldRowCount)
{
    // The old counts are passed on before the fields take the new ones; SizeChanged comes last and
    // finds accessibility already up to date.
    GridAccessibleCountsChanged(this, fAccessibleCols, fAccessibleRows);
    fAccessibleCols = ColCount();
    fAccessibleRows = RowCount();
    SizeChanged(oldColCount, oldRowCount);
}

void TCustomGridEx::GridCurrentChanged()
{
    GridAccessibleCurrentChanged(this);
}
