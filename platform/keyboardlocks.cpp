#include "platform/keyboardlocks.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace Platform {

TKeyboardLocks ReadKeyboardLocks()
{
    TKeyboardLocks locks;
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return locks;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return locks;
    xcb_get_keyboard_control_reply_t *reply
        = xcb_get_keyboard_control_reply(connection, xcb_get_keyboard_control(connection), nullptr);
    if (!reply)
        return locks;
    // The X keyboard extension lights its first three indicators for Caps, Num and Scroll Lock.
    locks.CapsLock = reply->led_mask & 1u;
    locks.NumLock = reply->led_mask & 2u;
    locks.ScrollLock = reply->led_mask & 4u;
    std::free(reply);
    return locks;
}

} // namespace Platform
