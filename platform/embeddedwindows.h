#pragma once

#include <QtGlobal>

namespace Platform {

// Windows of other code (a plugin's) placed inside one of the program's own windows. Only X11
// lets a window of any client be a child of ours: on Wayland or offscreen there is none.
// Main thread.

// Whether the program's windows are X11 windows, so that another window can live in them.
bool CanEmbedWindows();
// Moves the window to x, y of its parent and gives it the size (at least 1 x 1), then waits for
// the server's answer. False when the window is gone (its owner destroyed it: the error is
// ignored) or there is no X11.
bool PlaceEmbeddedWindow(quintptr window, int x, int y, int width, int height);
// Sends what the program asked of the X server and waits until the server has done it, so that
// another client can use the windows just made.
void SyncWindows();

} // namespace Platform
