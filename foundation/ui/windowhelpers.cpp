/*
 * Helpers for windows and widgets: picking a colour from the screen, drawing a check box beside a
 * row, giving a window its own taskbar entry, keeping windows within a screen and touch scrolling.
 * Both colour pickers run the same pick over a still copy of the primary screen and differ in what
 * they return without a press. Both placing functions share FitOnScreen and differ in whether the
 * wanted position means the window's contents or its frame.
 */
#include "foundation/ui/windowhelpers.h"

#include "foundation/ui/screencursors.h"
#include "foundation/ui/tcaptureform.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScroller>
#include <QScrollerProperties>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <QWindow>
#include <QtMath>

#if defined(__SANITIZE_ADDRESS__)
#define ZELVO_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELVO_LEAK_CHECKER 1
#endif
#endif
#ifdef ZELVO_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The platform's check box, measured on first use (0 until then).
int gCheckWidth = 0;
int gCheckHeight = 0;

// The variable is tested as well because a program running through the X11 platform plugin inside
// a Wayland session reports another platform name.
bool waylandSession()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
           || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

} // namespace

bool ScreenColorPickAvailable()
{
    if (waylandSession())
        return false;
    QScreen *screen = QGuiApplication::primaryScreen();
    // Tries a grab of a single pixel, which shows whether the platform allows it without copying
    // the whole screen.
    return screen && !screen->grabWindow(0, 0, 0, 1, 1).isNull();
}

namespace {

// The screen copy the pick ran on and where the user pressed, if anywhere.
struct TScreenPick
{
    QImage image;
    // Image pixels per logical pixel; point is logical, image is not.
    qreal ratio = 1;
    std::optional<QPoint> point;
};

// Nothing means that the screen could not be copied; a result without a point means that the user
// left without pressing.
std::optional<TScreenPick> runScreenPick()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || waylandSession())
        return std::nullopt;
    const QPixmap shot = screen->grabWindow(0);
    if (shot.isNull())
        return std::nullopt;

    TCaptureForm form;
    form.setWindowFlags(form.windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    form.SetBitmap(shot);
    form.setCursor(ScreenCursor(crColorPick));
    // The form covers the screen in logical pixels, so a copy 2880 pixels wide at ratio 1.5 gets a
    // form 1920 wide.
    form.setGeometry(QRect(screen->geometry().topLeft(), shot.deviceIndependentSize().toSize()));
    TScreenPick pick;
    // Only a press accepts the form.
    if (form.exec() == QDialog::Accepted)
        pick.point = form.CapturePoint();
    pick.image = shot.toImage();
    pick.ratio = shot.devicePixelRatio();
    return pick;
}

TColor pixelColor(const TScreenPick &pick, QPoint point)
{
    // At ratio 1.5 the logical x 101 becomes 151.5 and so column 151. The bounds keep a press on
    // the very edge inside the image.
    const int x = qBound(0, qFloor(point.x() * pick.ratio), pick.image.width() - 1);
    const int y = qBound(0, qFloor(point.y() * pick.ratio), pick.image.height() - 1);
    const QRgb pixel = pick.image.pixel(x, y);
    return RGBColor(qRed(pixel), qGreen(pixel), qBlue(pixel));
}

} // namespace

// White when no copy could be made; after a cancelled pick, the colour of the screen's top left
// pixel.
TColor PickScreenColor()
{
    const std::optional<TScreenPick> pick = runScreenPick();
    if (!pick)
        return clWhite;
    return pixelColor(*pick, pick->point.value_or(QPoint(0, 0)));
}

std::optional<TColor> PickScreenColorOrNone()
{
    const std::optional<TScreenPick> pick = runScreenPick();
    if (!pick || !pick->point)
        return std::nullopt;
    return pixelColor(*pick, *pick->point);
}

void DrawCheckBox(QWidget *control, QPainter &canvas, const QRect &rect, int state, bool enabled)
{
    QStyle *style = control ? control->style() : QApplication::style();
    QStyleOptionButton option;
    if (control)
        option.initFrom(control);
    // Measured once and kept for later calls, whichever control they draw for.
    if (gCheckWidth == 0) {
        gCheckWidth = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, control);
        gCheckHeight = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, control);
    }
    // The box stands left of rect with a gap of 2 pixels: with rect at 40 and a box 13 wide, x is
    // 25. The fill clears the full row height with the canvas's current brush, which the caller
    // sets beforehand.
    const int x = rect.left() - gCheckWidth - 2;
    canvas.fillRect(QRect(x, rect.top(), gCheckWidth, rect.height()), canvas.brush());

    option.rect
        = QRect(x, rect.top() + (rect.height() - gCheckHeight) / 2, gCheckWidth, gCheckHeight);
    // The box belongs to a row, not to the control: it shows neither its focus nor its hover.
    option.state &= ~(QStyle::State_Enabled | QStyle::State_HasFocus | QStyle::State_MouseOver
                      | QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange);
    // 1 is checked, 2 is partly checked, any other value is unchecked.
    option.state |= state == 1   ? QStyle::State_On
                    : state == 2 ? QStyle::State_NoChange
                                 : QStyle::State_Off;
    if (enabled) {
        option.state |= QStyle::State_Enabled;
        // A disabled control hands its disabled colours to the option, which would dim a row that
        // is enabled.
        if (option.palette.currentColorGroup() == QPalette::Disabled)
            option.palette.setCurrentColorGroup(QPalette::Active);
    } else {
        // Styles dim by the palette's colour group as much as by the state.
        option.palette.setCurrentColorGroup(QPalette::Disabled);
    }
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &canvas, control);
}

// Turns the window into a parentless top-level one. The window must be allocated with new, as it
// is deleted along with its former owner.
void SetTaskbarWindowParams(QWidget *window)
{
    QWidget *owner = window->parentWidget();
    const Qt::WindowFlags flags = (window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Window;
    // Nothing to change, and going on would hide and show the window for no reason.
    if (!owner && window->windowFlags() == flags)
        return;
    // Noted first because setParent hides the window.
    const bool wasVisible = window->isVisible();
    window->setParent(nullptr, flags);
    // Stands in for the parent's ownership, which ended with setParent. With window as the
    // context, the connection vanishes if the window is destroyed first.
    if (owner)
        QObject::connect(owner, &QObject::destroyed, window, [window] { delete window; });
    if (wasVisible)
        window->show();
}

bool IsVisibleWithParents(const QWidget *control)
{
    // Qt's isVisible already takes the ancestors into account.
    return control && control->isVisible();
}

// Shrinks and moves wanted to fit the available area less the frame. A centre outside all screens
// falls back to the primary one.
QRect FitOnScreen(const QRect &wanted, const QMargins &frame, const QSize &minimum)
{
    const QScreen *screen = QGuiApplication::screenAt(wanted.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return wanted;
    const QRect room = screen->availableGeometry().marginsRemoved(frame);
    QRect bounds = wanted;
    // The minimum is applied last, so it wins even where the screen is smaller.
    bounds.setSize(wanted.size().boundedTo(room.size()).expandedTo(minimum));
    // With room from 0 to 1919 and a width of 800, the left edge goes no further than 1120. The
    // inner max keeps the upper limit from falling below the lower one, which std::clamp requires,
    // and puts a window too wide for the room at its left edge.
    bounds.moveLeft(std::clamp(
        bounds.x(), room.left(), std::max(room.left(), room.right() + 1 - bounds.width())));
    bounds.moveTop(std::clamp(
        bounds.y(), room.top(), std::max(room.top(), room.bottom() + 1 - bounds.height())));
    return bounds;
}

// Here wanted is the area inside the frame, as setGeometry takes it. Before the native window
// exists the frame counts as zero.
void SetGeometryOnScreen(QWidget *window, const QRect &wanted)
{
    const QWindow *handle = window->windowHandle();
    const QMargins frame = handle ? handle->frameMargins() : QMargins();
    window->setGeometry(FitOnScreen(wanted, frame, window->minimumSize()));
}

void PlaceOnScreen(QWidget *window, const QRect &wanted)
{
    const QWindow *handle = window->windowHandle();
    const QMargins frame = handle ? handle->frameMargins() : QMargins();
    // move places the frame's corner while resize sets the inner size, so the fit is done on the
    // outer size and the frame taken off again: 800 wide with 8 on each side is fitted as 816 and
    // resized to 800.
    const QRect fitted = FitOnScreen(QRect(wanted.topLeft(), wanted.size().grownBy(frame)),
                                     QMargins(),
                                     window->minimumSize().grownBy(frame));
    window->move(fitted.topLeft());
    window->resize(fitted.size().shrunkBy(frame));
}

void GrabTouchScrolling(QAbstractScrollArea *area)
{
    QWidget *viewport = area->viewport();
    {
        // Qt keeps the gesture recognizer of each grab to itself and never frees it: a few bytes
        // a widget that are no leak of ours.
#ifdef ZELVO_LEAK_CHECKER
        __lsan::ScopedDisabler qtKeepsIt;
#endif
        // Touch only, so that dragging with the mouse still reaches the widget as usual.
        QScroller::grabGesture(viewport, QScroller::TouchGesture);
    }
    QScroller *scroller = QScroller::scroller(viewport);
    QScrollerProperties properties = scroller->scrollerProperties();
    // An overshoot would move the viewport widget off its place, and a grid that scrolls whole
    // rows cannot show it at all.
    const QVariant off = QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff);
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy, off);
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy, off);
    scroller->setScrollerProperties(properties);
}
