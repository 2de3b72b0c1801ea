/*
 * Runs timers against a replaceable millisecond clock. Start sets a deadline, arm sets a one-shot
 * Qt timer for the time left, and Check emits timeout once the clock has reached the deadline.
 * Living timers stand in sTimers, so CheckQuickHelpTimers can check them without waiting for Qt.
 */
#include "controls/tquickhelptimer.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// Main thread only.
std::function<qint64()> sQuickHelpClock;
std::vector<TQuickHelpTimer *> sTimers;

} // namespace

qint64 QuickHelpNow()
{
    if (sQuickHelpClock)
        return sQuickHelpClock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SetQuickHelpClock(std::function<qint64()> clock)
{
    sQuickHelpClock = std::move(clock);
}

void CheckQuickHelpTimers()
{
    // A timeout may free timers (a balloon closing) or make new ones.
    std::vector<QPointer<TQuickHelpTimer>> timers(sTimers.begin(), sTimers.end());
    for (const QPointer<TQuickHelpTimer> &timer : timers) {
        if (timer)
            timer->Check();
    }
}

TQuickHelpTimer::TQuickHelpTimer(int intervalMs, bool singleShot, QObject *parent)
    : QObject(parent)
    , fInterval(intervalMs)
    , fSingleShot(singleShot)
{
    fWake.setSingleShot(true);
    fWake.setTimerType(Qt::PreciseTimer);
    connect(&fWake, &QTimer::timeout, this, &TQuickHelpTimer::Check);
    sTimers.push_back(this);
}

TQuickHelpTimer::~TQuickHelpTimer()
{
    sTimers.erase(std::remove(sTimers.begin(), sTimers.end(), this), sTimers.end());
}

void TQuickHelpTimer::SetInterval(int intervalMs)
{
    fInterval = intervalMs;
}

void TQuickHelpTimer::Start()
{
    fActive = true;
    fDeadline = QuickHelpNow() + fInterval;
    arm();
}

void TQuickHelpTimer::Stop()
{
    fActive = false;
    fWake.stop();
}

void TQuickHelpTimer::Check()
{
    if (!fActive)
        return;
    const qint64 now = QuickHelpNow();
    if (now < fDeadline) {
        arm();
        return;
    }
    if (fSingleShot) {
        fActive = false;
        fWake.stop();
    } else {
        // Counted from now, not from the old deadline: with 250 ms due at 1000 and checked at
        // 1900, it fires once and is next due at 2150.
        fDeadline = now + fInterval;
        arm();
    }
    // Last, because a slot may free this timer.
    Q_EMIT timeout();
}

void TQuickHelpTimer::arm()
{
    const qint64 left = std::max<qint64>(0, fDeadline - QuickHelpNow());
    // A 90 s wait wakes after 60 s, and Check arms it again for the remaining 30.
    fWake.start(int(std::min<qint64>(left, 60000)));
}
