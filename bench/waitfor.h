#pragma once

// Runs the event loop (the window's timers and paints, the threads' calls) until done holds;
// false after two minutes.
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <functional>

inline bool waitFor(const std::function<bool()> &done)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.exit(1);
    });
    QTimer::singleShot(120000, &loop, [&loop] { loop.exit(0); });
    poll.start();
    return loop.exec() == 1;
}
