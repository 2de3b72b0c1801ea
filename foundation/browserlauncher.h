#pragma once

#include <QString>

// Opens a web address in the user's default browser, optionally in a new browser window; a
// "mailto:" address (any letter case) goes to the desktop's mail handler (xdg-email) instead.
// The default browser is the desktop entry the freedesktop association files (mimeapps.list)
// name for "x-scheme-handler/http"; without one the address goes to xdg-open. The address always
// travels as one argument of a program started detached, never through a shell, and an address
// that starts with "-" is refused so that it cannot pass for an option of the program.
// True when a program took the address; false when nothing could be started. Whether the browser
// then shows the page is not known here. Any thread; nothing waits for the started program.
bool OpenURL(const QString &url, bool newWindow);

// The full path of the program of the default browser's desktop entry, or an empty text when no
// association names an installed entry whose program is found.
QString FindDefaultBrowser();
