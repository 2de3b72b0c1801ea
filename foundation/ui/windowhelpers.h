#pragma once

#include "controls/icons/tcolor.h"

#include <QRect>

#include <optional>

class QAbstractScrollArea;
class QPainter;
class QWidget;

// Window and drawing helpers that need widgets. Main thread only.

// Whether the screen can be copied, so that PickScreenColor lets the user pick: not under
// Wayland (nor an X server of a Wayland session, which sees only the X programs' windows), nor
// where the platform gives no screen copy. Callers hide their pick buttons when it cannot.
bool ScreenColorPickAvailable();

// Shows a copy of the whole screen over it with the colour-pick cursor and answers the colour
// of the pixel the user presses a mouse button on; closed without a press (Escape, the window
// manager), the colour of the top-left pixel. White where the screen cannot be copied. Runs a
// modal loop.
TColor PickScreenColor();
// The same pick, answering nothing when the window closes without a press (Escape, the window
// manager) or where the screen cannot be copied: the user chose no colour then.
std::optional<TColor> PickScreenColorOrNone();

// Draws a check box (state 0 unchecked, 1 checked, 2 mixed; dimmed when not enabled) in the
// style of control (the application's style for none), left of rect: the strip from
// rect.left() - box width - 2, one box wide and as high as rect, is filled with the canvas's brush
// and the box is drawn in it, centred vertically on rect. The box size is measured once.
void DrawCheckBox(QWidget *control, QPainter &canvas, const QRect &rect, int state, bool enabled);

// Makes window a top-level window without a parent window, so that it gets a task-bar entry of
// its own (a window with a parent is kept with it by the window manager). Ownership does not
// change: the window is still deleted with the widget that was its parent. A visible window is
// shown again afterwards.
void SetTaskbarWindowParams(QWidget *window);

// Lets the user scroll area with a finger on a touch screen: the content follows the finger and
// glides on after a swipe, without bouncing at the ends. Scroll bars that count pixels are moved
// as they are; an area whose bars count lines handles QScrollPrepareEvent and QScrollEvent itself.
void GrabTouchScrolling(QAbstractScrollArea *area);

// Whether control and every widget up to its window are visible (Qt's visibility is the whole
// chain already); false for none.
bool IsVisibleWithParents(const QWidget *control);

// Where a window whose client area would be wanted goes so that all of it, the window manager's
// frame included, lies on one screen's work area: the screen that holds wanted's centre (else the
// primary one). The size shrinks to that area, not below minimum; then the window moves in.
QRect FitOnScreen(const QRect &wanted, const QMargins &frame = {}, const QSize &minimum = {});
// Gives window the client area wanted, fitted by FitOnScreen with the window's own frame (where
// the window system knows it already) and minimum size. Every window that places itself or comes
// back to a remembered place goes through here: a remembered size of a larger screen, or a place
// worked out from another window, would otherwise leave part of it off the screen.
void SetGeometryOnScreen(QWidget *window, const QRect &wanted);
// The same for a place as pos() gives it and move() takes it (where the frame starts) with the
// size of the inside: a window that remembers pos() comes back where it was, not a frame's width
// away each time.
void PlaceOnScreen(QWidget *window, const QRect &wanted);
