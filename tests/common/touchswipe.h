#pragma once

#include <QPointingDevice>
#include <QScroller>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <memory>

// A finger's swipe over viewport from `from` by `finger`, in four moves at a finger's pace, then
// let go; true when, with the scroller at rest, scrolled() has grown by more than the finger's way
// (the content glided on). The scroller takes the speed from the clock, so a loaded machine that
// handles the moves late makes a slow swipe that stops with the finger: such a swipe is made again,
// a few times. gained, when given, is what the last swipe scrolled.
inline bool SwipeGlidesOn(QWidget *viewport,
                          QPoint from,
                          QPoint finger,
                          const std::function<qint64()> &scrolled,
                          qint64 *gained = nullptr)
{
    std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
    QScroller *scroller = QScroller::scroller(viewport);
    for (int attempt = 0; attempt < 5; ++attempt) {
        const qint64 before = scrolled();
        QTest::touchEvent(viewport, device.get()).press(0, from, viewport);
        for (int step = 1; step <= 4; ++step) {
            QTest::qWait(10);
            QTest::touchEvent(viewport, device.get()).move(0, from + finger * step / 4, viewport);
        }
        QTest::touchEvent(viewport, device.get()).release(0, from + finger, viewport);
        if (!QTest::qWaitFor([&] { return scroller->state() == QScroller::Inactive; }, 30000))
            return false;
        const qint64 gain = scrolled() - before;
        if (gained)
            *gained = gain;
        if (gain > std::abs(finger.x() + finger.y()))
            return true;
    }
    return false;
}
