/*
 * Shows a top-level window beside a control and takes it away again when an item is picked or the
 * window loses activation. RollDown sizes, places and shows it fully transparent, then a timer
 * makes it opaque. RollUp is the common way out: it hides the window, hands focus back to the
 * owner control and stamps the time that JustRolledUp compares against. A generation counter
 * shared by both stops a stale timer from acting.
 */
#include "panel/tzelvodropdownwindow.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QScreen>
#include <QTimer>

#include <exception>

namespace {

std::function<qint64()> &rollClock()
{
    static std::function<qint64()> instance;
    return instance;
}

qint64 now()
{
    // A clock set through SetClock takes precedence; an empty function brings back the elapsed
    // timer.
    if (rollClock())
        return rollClock()();
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

} // namespace

TZelvoDropDownWindow::TZelvoDropDownWindow(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setWindowOpacity(0.0);
    fLastBlendValue = 0;
}

void TZelvoDropDownWindow::SetClock(std::function<qint64()> value)
{
    rollClock() = std::move(value);
}

bool TZelvoDropDownWindow::JustRolledUp() const
{
    return now() - fHideTick < ReopenGuardMs;
}

void TZelvoDropDownWindow::SetBlend(quint8 value)
{
    // Relies on fLastBlendValue matching the real opacity, which is why the constructor sets both
    // to zero.
    if (value == fLastBlendValue)
        return;
    fLastBlendValue = value;
    setWindowOpacity(value / 255.0);
}

QRect TZelvoDropDownWindow::Placement(const QPoint &p,
                                      int controlHeight,
                                      const QSize &size,
                                      int screenHeight)
{
    int height = size.height();
    int top = p.y();
    const int roomAbove = p.y() - controlHeight;
    const int roomBelow = screenHeight - p.y();
    // With a screen height of 1000, p.y() 900 and a control height of 20, a height of 300 does not
    // fit below, so top becomes 880 - 300 = 580. A height of 950 fits neither side and is cut to
    // the larger one: 880, from top 0.
    if (p.y() + height <= screenHeight) {
        top = p.y();
    } else if (roomAbove >= height) {
        top = roomAbove - height;
    } else if (roomAbove > roomBelow) {
        height = roomAbove;
        top = 0;
    } else {
        height = roomBelow;
    }
    return QRect(p.x(), top, size.width(), height);
}

void TZelvoDropDownWindow::place(QWidget *control, const QPoint &extents)
{
    const int width = extents.x() > 0 ? extents.x() : control->width();
    const int height = extents.y() > 0 ? extents.y() : DefaultHeight;
    const QPoint p = control->mapToGlobal(QPoint(0, control->height()));
    QScreen *screen = control->screen();
    // QRect::bottom() is one less than top plus height, hence the + 1.
    const int screenHeight = screen ? screen->geometry().bottom() + 1 : p.y() + height;
    setGeometry(Placement(p, control->height(), QSize(width, height), screenHeight));
}

void TZelvoDropDownWindow::RollDown(QWidget *ownerControl,
                                    QWidget *alignmentControl,
                                    const QPoint &extents)
{
    if (!ownerControl)
        return;
    fOwnerControl = ownerControl;
    SetBlend(0);
    try {
        UpdateWindowSize();
        place(alignmentControl ? alignmentControl : ownerControl,
              extents.isNull() ? GetExtents() : extents);
        show();
        raise();
        activateWindow();
        SetControlFocus();
        UpdateWindowSize();
    } catch (const std::exception &error) {
        qWarning("Roll-down window: %s", error.what());
        RollUp();
        return;
    }
    // Opaque once the event loop has painted it while still transparent; no events are processed
    // in here, so a caller never re-enters.
    const int generation = ++fShowGeneration;
    QTimer::singleShot(FadeDelayMs, this, [this, generation] {
        // A later RollDown or RollUp has raised the counter, so this shot then does nothing.
        if (generation == fShowGeneration && isVisible())
            SetBlend(255);
    });
}

void TZelvoDropDownWindow::RollUp()
{
    ++fShowGeneration;
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    // Hidden before the owner's window is activated, so the deactivation that follows finds
    // isVisible() false and event() does not roll up again.
    hide();
    SetBlend(0);
    if (fOwnerControl && fOwnerControl->focusPolicy() != Qt::NoFocus
        && fOwnerControl->isVisible()) {
        fOwnerControl->window()->activateWindow();
        fOwnerControl->setFocus(Qt::PopupFocusReason);
    }
    fHideTick = now();
}

void TZelvoDropDownWindow::ItemSelected(TZelvoFile *item)
{
    // Focus is already back with the owner when the handler runs, so the handler can move it
    // elsewhere.
    RollUp();
    if (fOnItemSelected)
        fOnItemSelected(item);
}

bool TZelvoDropDownWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate && isVisible())
        RollUp();
    return QWidget::event(event);
}
