#pragma once

#include <QChar>
#include <QString>

#include <functional>

// Asks for one line of text in a small modal dialog with the prompt above the edit and OK and
// Cancel under it, centred on the screen. The edit starts with value, all of it selected, and
// takes at most 255 typed characters; a password character (any non-null one) hides what is
// typed. True, with the edited text in value, when closed with OK; false, value untouched,
// otherwise. Closes the start-up splash screen first, so it cannot cover the dialog. Main thread
// only.
bool WideInputQuery(const QString &caption,
                    const QString &prompt,
                    QString &value,
                    QChar passwordChar = QChar());

// How WideInputQuery closes the splash screen; set by the splash screen's module.
void SetInputQuerySplashCloser(std::function<void()> closer);
