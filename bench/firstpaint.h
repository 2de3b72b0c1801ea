#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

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

// Nanoseconds from the call until the widget that make answers has painted once after its window
// (top, set by make) was shown at 900 x 600; the window is freed afterwards.
inline double untilPainted(const std::function<QWidget *(QWidget *&top)> &make)
{
    QEventLoop loop;
    TFirstPaint painted(loop);
    QElapsedTimer timer;
    timer.start();
    QWidget *top = nullptr;
    QWidget *watched = make(top);
    watched->installEventFilter(&painted);
    top->resize(900, 600);
    top->show();
    loop.exec();
    const double elapsed = double(timer.nsecsElapsed());
    delete top;
    QCoreApplication::processEvents();
    return elapsed;
}
