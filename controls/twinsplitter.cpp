/*
 * Lets the user resize a sibling widget by dragging a thin bar beside it. A press finds the
 * sibling and records its size and limits, each move turns the mouse distance into a clamped size,
 * and the release applies the last accepted one; in the rsUpdate style moves apply it at once.
 * fControl marks a drag in progress: while it is null, moves and releases do nothing. The line and
 * pattern styles show the future position with a separate widget laid over the siblings. Alignment
 * is stored as a dynamic property, so that plain widgets can carry it and be counted when the room
 * is measured.
 */
#include "controls/twinsplitter.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>

namespace {

const char *const AlignProperty = "zelvoAlign";

// The drag line: drawn over the siblings until the button is released.
class TSplitLine : public QWidget
{
public:
    explicit TSplitLine(QWidget *parent)
        : QWidget(parent)
    {
        // The line lies on top of the siblings, so mouse events have to pass through it to the
        // widgets below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bool pattern = true;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The dense pattern sets only part of the pixels; the white below it fills the rest, so
        // the line does not depend on what is behind it.
        painter.fillRect(rect(), Qt::white);
        painter.fillRect(rect(), QBrush(Qt::black, pattern ? Qt::Dense4Pattern : Qt::SolidPattern));
    }
};

// Tells whether the drag runs along x. alCustom counts as such, so custom splitters work with
// widths.
bool horizontal(TAlign align)
{
    return align == alLeft || align == alRight || align == alCustom;
}

} // namespace

TAlign TWinSplitter::WidgetAlign(const QWidget *widget)
{
    const QVariant value = widget ? widget->property(AlignProperty) : QVariant();
    return value.isValid() ? TAlign(value.toInt()) : alNone;
}

void TWinSplitter::SetWidgetAlign(QWidget *widget, TAlign align)
{
    widget->setProperty(AlignProperty, int(align));
}

TWinSplitter::TWinSplitter(QWidget *parent)
    : QFrame(parent)
{
    resize(3, 100);
    setCursor(Qt::SplitHCursor);
    // The split cursor has to be set before this call, because SetAlign leaves any other cursor
    // shape alone.
    SetAlign(alLeft);
}

TWinSplitter::~TWinSplitter()
{
    // The line is a child of the resized widget's parent, not of the splitter, so it would outlive
    // the splitter if not deleted here.
    delete fLine.data();
}

void TWinSplitter::SetAlign(TAlign value)
{
    fAlign = value;
    SetWidgetAlign(this, value);
    // A cursor the owner has set to some other shape is kept; only the two split shapes follow the
    // alignment.
    const Qt::CursorShape shape = cursor().shape();
    if (shape == Qt::SplitHCursor || shape == Qt::SplitVCursor)
        setCursor(value == alTop || value == alBottom ? Qt::SplitVCursor : Qt::SplitHCursor);
}

void TWinSplitter::SetBeveled(bool value)
{
    fBeveled = value;
    update();
}

void TWinSplitter::SetColor(const QColor &value)
{
    fColor = value;
    update();
}

// Only records the share: no widget is resized and OnMoved is not emitted.
void TWinSplitter::SetRelativePosition(double value)
{
    fRelativePosition = value;
    // The last applied size no longer says where the splitter is: a drag back to it must apply.
    fOldSize = -1;
}

// Breaks off a drag without applying the pending size. Clearing fControl makes the remaining moves
// and the release do nothing, and the guard makes the next press within ReleaseGuardMs be ignored.
// Sizes already applied by rsUpdate stay.
void TWinSplitter::ReleaseSizeCapture()
{
    if (fLineVisible)
        DrawLine();
    fControl = nullptr;
    fReleaseTime = TickCount();
    fGuardArmed = true;
}

quint32 TWinSplitter::TickCount() const
{
    // One clock serves all splitters and starts at the first call, so the values are useful only
    // as differences.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return quint32(clock.elapsed());
}

int TWinSplitter::ClampSize(int size) const
{
    if (size < fMinSize)
        return fMinSize;
    if (size > fMaxSize)
        return fMaxSize;
    return size;
}

// Looks up the sibling that contains the point one pixel beyond the splitter on its aligned side.
// The first match in child order wins; hidden, disabled and top-level widgets and the drag line
// are passed over.
QWidget *TWinSplitter::FindControl()
{
    QWidget *parent = parentWidget();
    if (!parent)
        return nullptr;
    // alCustom: the owner's class knows its panels (TDragSplitter).
    QPoint probe;
    switch (fAlign) {
    case alLeft:
        probe = QPoint(x() - 1, y());
        break;
    case alRight:
        probe = QPoint(x() + width(), y());
        break;
    case alTop:
        probe = QPoint(x(), y() - 1);
        break;
    case alBottom:
        probe = QPoint(x(), y() + height());
        break;
    default:
        return nullptr;
    }
    const bool towardsOrigin = fAlign == alLeft || fAlign == alTop;
    for (QObject *child : parent->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget || widget == this || widget == fLine || widget->isHidden()
            || !widget->isEnabled() || widget->isWindow())
            continue;
        // An empty rectangle contains no point, so a collapsed one is widened by a pixel towards
        // the probe. With neighbour and splitter both at x 0 and alLeft, the probe is at -1, and
        // the widened bounds cover just column -1.
        QRect bounds = widget->geometry();
        // A collapsed neighbour still has to be found, so it can be dragged open again.
        if (bounds.width() == 0) {
            if (towardsOrigin)
                bounds.setLeft(bounds.left() - 1);
            else
                bounds.setRight(bounds.right() + 1);
        }
        if (bounds.height() == 0) {
            if (towardsOrigin)
                bounds.setTop(bounds.top() - 1);
            else
                bounds.setBottom(bounds.bottom() + 1);
        }
        if (bounds.contains(probe))
            return widget;
    }
    return nullptr;
}

void TWinSplitter::CalcMaxSize()
{
    QWidget *parent = parentWidget();
    if (!parent || !fControl)
        return;
    if (fAlign == alCustom) {
        fMaxSize = parent->width() - fMinSize;
        return;
    }
    // The room the parent leaves after every other edge-aligned child (the splitter included).
    const bool across = fAlign == alLeft || fAlign == alRight;
    // Only siblings tagged through SetWidgetAlign take room away, and fMinSize is kept free for
    // the rest. With a parent 400 wide, minimum 30, this splitter 3 and another left panel of 100,
    // the limit is 400 - 30 - 3 - 100 = 267.
    int room = (across ? parent->width() : parent->height()) - fMinSize;
    for (QObject *child : parent->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget || widget == fControl || widget->isWindow())
            continue;
        const TAlign align = WidgetAlign(widget);
        if (across && (align == alLeft || align == alRight) && !widget->isHidden())
            room -= widget->width();
        else if (!across && (align == alTop || align == alBottom))
            room -= widget->height();
    }
    fMaxSize = room;
}

// Turns a mouse position into a size and a line offset. The results go to the caller's variables
// and no member changes, so mouseMoveEvent can still drop them when the resize is refused.
void TWinSplitter::CalcSplitSize(int x, int y, int &newSize, int &split)
{
    split = horizontal(fAlign) ? x - fDownPos.x() : y - fDownPos.y();
    int size = 0;
    switch (fAlign) {
    case alTop:
        size = fDownSize.height() + split;
        break;
    case alBottom:
        size = fDownSize.height() - split;
        break;
    case alLeft:
    case alCustom:
        size = fDownSize.width() + split;
        break;
    case alRight:
        size = fDownSize.width() - split;
        break;
    default:
        break;
    }
    newSize = ClampSize(size);
    // Keep the line where the clamped size puts it.
    if (newSize != size) {
        // On the right and bottom the size shrinks as the mouse advances, so the correction has
        // the opposite sign. With size 100 and minimum 30, a move of -90 at alLeft gives 10,
        // clamped to 30, and split becomes -70; at alRight a move of 90 ends at 70.
        if (fAlign == alBottom || fAlign == alRight)
            split += size - newSize;
        else
            split += newSize - size;
    }
}

bool TWinSplitter::DoCanResize(int &newSize)
{
    // Without a handler each size is accepted.
    bool accept = true;
    if (OnCanResize)
        OnCanResize(this, newSize, accept);
    return accept;
}

bool TWinSplitter::CanResize(int &newSize)
{
    const bool accept = DoCanResize(newSize);
    // The size was clamped before, so dragging to the minimum or past it arrives here as fMinSize
    // and collapses the control to 0. This comes after the handler, which therefore sees the size
    // before snapping.
    if (accept && fAutoSnap && newSize <= fMinSize)
        newSize = 0;
    return accept;
}

QRect TWinSplitter::LineRect() const
{
    const QPoint offset = horizontal(fAlign) ? QPoint(fSplit, 0) : QPoint(0, fSplit);
    return geometry().translated(offset);
}

void TWinSplitter::AllocateLine()
{
    QWidget *host = fControl ? fControl->parentWidget() : nullptr;
    if (!host)
        return;
    // The line is reused between drags and rebuilt only when the control has another parent, since
    // LineRect is in that parent's coordinates.
    if (!fLine || fLine->parentWidget() != host) {
        delete fLine.data();
        fLine = new TSplitLine(host);
        fLine->hide();
    }
    static_cast<TSplitLine *>(fLine.data())->pattern = fResizeStyle == rsPattern;
}

// Each call flips the visibility. Callers that want to hide the line must check fLineVisible
// first, and the flag flips even without a line widget, so that the calls stay in pairs.
void TWinSplitter::DrawLine()
{
    fLineVisible = !fLineVisible;
    if (!fLine)
        return;
    if (fLineVisible) {
        fLine->setGeometry(LineRect());
        fLine->raise();
        fLine->show();
    } else {
        fLine->hide();
    }
}

void TWinSplitter::UpdateSize(const QPoint &pos)
{
    CalcSplitSize(pos.x(), pos.y(), fNewSize, fSplit);
}

void TWinSplitter::UpdateControlSize()
{
    // After an rsUpdate drag the release arrives with a size already applied; returning here
    // avoids a second OnMoved.
    if (fNewSize == fOldSize)
        return;
    QWidget *parent = parentWidget();
    const int room = parent ? parent->width() - width() - fExtraBorderWidth : 0;
    // A parent with no room has no meaningful share; keep the last one.
    if (room > 0)
        fRelativePosition = double(fNewSize) / double(room);
    if (fControl) {
        QRect bounds = fControl->geometry();
        switch (fAlign) {
        case alTop:
            bounds.setHeight(fNewSize);
            break;
        case alBottom:
            // The far edge has to stay in place, so the near edge moves first and the size is set
            // afterwards. The right-hand case works alike: left 300 and width 100 with new size 60
            // give left 340, and the right edge stays at 400.
            bounds.setTop(bounds.top() + bounds.height() - fNewSize);
            bounds.setHeight(fNewSize);
            break;
        case alLeft:
            bounds.setWidth(fNewSize);
            break;
        case alRight:
            bounds.setLeft(bounds.left() + bounds.width() - fNewSize);
            bounds.setWidth(fNewSize);
            break;
        default:
            // alCustom: the owner lays its children out in OnMoved.
            break;
        }
        if (fAlign != alCustom)
            fControl->setGeometry(bounds);
    }
    update();
    emit OnMoved(this);
    fOldSize = fNewSize;
}

// Ends a drag without arming the guard, so a new one can begin at once.
void TWinSplitter::StopSizing()
{
    if (fLineVisible)
        DrawLine();
    fControl = nullptr;
}

void TWinSplitter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QRect area = rect();
    painter.fillRect(area, fColor.isValid() ? fColor : palette().color(QPalette::Window));
    if (fBeveled) {
        // The rectangles are stretched past the ends of the bar so that only their long sides
        // show. For a bar 3 by 100 each shrinks to a single column: the light one lands on column
        // 2, the dark one on column 0, and the fill stays visible between them.
        if (horizontal(fAlign))
            area.adjust(1, -2, -1, 2);
        else
            area.adjust(-2, 1, 2, -1);
        area.translate(1, 1);
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(area.adjusted(0, 0, -1, -1));
        area.translate(-2, -2);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }
    // Emitted last, so handlers draw over the finished bar.
    emit OnPaint(this, painter);
}

void TWinSplitter::mousePressEvent(QMouseEvent *event)
{
    QFrame::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // Unsigned difference: the tick count wraps after 49 days.
    if (fGuardArmed && quint32(TickCount() - fReleaseTime) < quint32(ReleaseGuardMs))
        return;
    fGuardArmed = false;
    fControl = FindControl();
    fDownPos = event->position().toPoint();
    fDownGlobal = event->globalPosition().toPoint();
    if (!fControl)
        return;
    fDownSize = fControl->size();
    // The order matters: the limit needs fControl, UpdateSize needs the recorded size and the
    // limit, and the line is placed by the split that UpdateSize stores.
    CalcMaxSize();
    UpdateSize(fDownPos);
    AllocateLine();
    if (fResizeStyle == rsLine || fResizeStyle == rsPattern)
        DrawLine();
}

void TWinSplitter::mouseMoveEvent(QMouseEvent *event)
{
    QFrame::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton) || !fControl)
        return;
    // Measured from the press on the screen: with rsUpdate the control (and, through the owner,
    // the splitter) moves during the drag, which must not count twice.
    const QPoint pos = fDownPos + (event->globalPosition().toPoint() - fDownGlobal);
    int newSize = 0;
    int split = 0;
    CalcSplitSize(pos.x(), pos.y(), newSize, split);
    // A refused size leaves the last accepted one and the line where they were, and the release
    // will apply that one.
    if (!CanResize(newSize))
        return;
    const bool line = fResizeStyle == rsLine || fResizeStyle == rsPattern;
    // The line is hidden at its old place before fSplit changes and shown again below, where
    // DrawLine takes the new position.
    if (line && fLineVisible)
        DrawLine();
    fNewSize = newSize;
    fSplit = split;
    if (fResizeStyle == rsUpdate)
        UpdateControlSize();
    if (line)
        DrawLine();
}

void TWinSplitter::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (!fControl)
        return;
    if (fLineVisible)
        DrawLine();
    // Must run before StopSizing, which clears the control to be resized.
    UpdateControlSize();
    StopSizing();
}

void TWinSplitter::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt delivers the second press of a double-click as this event instead of a press, so it is
    // passed on by hand. The signal has to come first, so that a handler calling
    // ReleaseSizeCapture has armed the guard by then.
    emit OnDblClick(this);
    // The press of the double-click: a handler that released the capture keeps it from dragging.
    mousePressEvent(event);
}
