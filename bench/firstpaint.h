#pragma once

#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

// Quits loop once the watched widget has painted (the paint itself finished): the moment a user
// first sees what was opened.
class TFirstPaint : public QObject
{
public:
    explicit TFirstPaint(QEventLoop &loop)
        : fLoop(loop)
    {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !fPainted) {
            fPainted = true;
            QTimer::singleShot(0, &fLoop, &QEventLoop::quit);
        }
        return false;
    }

private:
    QEventLoop &fLoop;
    bool fPainted = false;
};
