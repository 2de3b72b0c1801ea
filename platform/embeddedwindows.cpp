/*
 * Positions foreign X11 windows and synchronises with the X server over the toolkit's own
 * connection. Each function fetches that connection anew and does nothing without one, so callers
 * need no platform check first.
 */
#include "platform/embeddedwindows.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace Platform {

namespace {

xcb_connection_t *connection()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

bool CanEmbedWindows()
{
    return connection() != nullptr;
}

bool PlaceEmbeddedWindow(quintptr window, int x, int y, int width, int height)
{
    xcb_connection_t *x11 = connection();
    if (!x11 || window == 0)
        return false;
    // A negative x wraps when cast, but the server reads the low 16 bits as signed, so -5 arrives
    // as -5. A width or height of 0 would be refused as a bad value.
    const uint32_t values[]
        = {uint32_t(x), uint32_t(y), uint32_t(std::max(1, width)), uint32_t(std::max(1, height))};
    // Checked, so that a window its owner already destroyed answers here and never reaches the
    // toolkit's error report.
    const xcb_void_cookie_t cookie
        = xcb_configure_window_checked(x11,
                                       xcb_window_t(window),
                                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y
                                           | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                       values);
    xcb_generic_error_t *error = xcb_request_check(x11, cookie);
    const bool placed = error == nullptr;
    // The error is the caller's to free; on success it is null, which free ignores.
    std::free(error);
    return placed;
}

void SyncWindows()
{
    xcb_connection_t *x11 = connection();
    if (!x11)
        return;
    // The focus itself is of no interest: the server handles a connection's requests in order, so
    // this reply proves the earlier ones are done.
    std::free(xcb_get_input_focus_reply(x11, xcb_get_input_focus(x11), nullptr));
}

} // namespace Platform
