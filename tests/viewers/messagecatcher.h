/*
 * Looks every 10 ms for a visible modal message box, notes its text and rejects it; the timer also
 * fires in the box's own event loop, so a test that opens one goes on.
 */
#pragma once

#include "foundation/ui/twidemessageform.h"

#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QTimer>

// Answers the program's message boxes while it lives, keeping their texts.
class TMessageCatcher : public QObject
{
public:
    TMessageCatcher()
    {
        connect(&fTimer, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<TWideMessageForm *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            const auto *label = dialog->findChild<QLabel *>(QStringLiteral("Message"));
            // A box without that label is noted by its title.
            texts << (label ? label->text() : dialog->windowTitle());
            dialog->reject();
        });
        fTimer.start(10);
    }
    QStringList texts;

private:
    QTimer fTimer;
};
