#pragma once

#include <QString>

#include <functional>

// A key combination that reaches the program wherever the keyboard focus is: an X11 key grab on
// the root window, read back by a native event filter. Wayland offers no global keys, so there
// (and on any platform other than xcb) registration fails. Main thread only.
namespace Platform {

// An X11 key symbol and the X11 modifier mask (Shift 1, Control 4, Mod1/Alt 8, Mod4/Super 64).
struct THotKeyCode
{
    quint32 KeySym = 0;
    quint16 Modifiers = 0;
};

// Reads a shortcut text in Qt's portable form ("Ctrl+Alt+Space", "Shift+F5", "Meta+Q"): false
// for an empty text, more than one combination, or a key without an X11 key symbol here.
bool ParseHotKey(const QString &text, THotKeyCode &code);

// Grabs the key for handler, which runs on the main thread at each press. Returns a handle, or 0
// when the key cannot be grabbed (not X11, no key code for the symbol, another client holds it).
quintptr RegisterGlobalHotKey(const QString &text, std::function<void()> handler);
// Releases a grab; nothing for 0 or an unknown handle.
void UnregisterGlobalHotKey(quintptr handle);

} // namespace Platform
