#pragma once

// The lock keys' state as the keyboard's lights show it, on X11. Main thread (it uses the
// application's own X connection).
namespace Platform {

struct TKeyboardLocks
{
    bool CapsLock = false;
    bool NumLock = false;
    bool ScrollLock = false;
};

// The lights now (one round trip to the X server); all off without an X display.
TKeyboardLocks ReadKeyboardLocks();

} // namespace Platform
