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
// first sees what was opened. painted, when given, runs at that moment, before anything else
// of that round of events (a load going on behind the first screen must not count).
class TFirstPaint : public QObject
{
public:
    explicit TFirstPaint(QEventLoop &loop, std::function<void()> painted = {})
        : fLoop(loop)
        , fOnPainted(std::move(painted))
    {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !fPainted) {
            fPainted = true;
            QTimer::singleShot(0, &fLoop, [this] {
                if (fOnPainted)
                    fOnPainted();
                fLoop.quit();
            });
        }
        return false;
    }

private:
    QEventLoop &fLoop;
    std::function<void()> fOnPainted;
    bool fPainted = false;
};

// Nanoseconds from the call until the widget that make answers has painted once after its window
// (top, set by make) was shown at 900 x 600; the window is freed afterwards.
inline double untilPainted(const std::function<QWidget *(QWidget *&top)> &make)
{
    QEventLoop loop;
    QElapsedTimer timer;
    double elapsed = 0;
    TFirstPaint painted(loop, [&] { elapsed = double(timer.nsecsElapsed()); });
    timer.start();
    QWidget *top = nullptr;
    QWidget *watched = make(top);
    watched->installEventFilter(&painted);
    top->resize(900, 600);
    top->show();
    loop.exec();
    delete top;
    QCoreApplication::processEvents();
    return elapsed;
}
