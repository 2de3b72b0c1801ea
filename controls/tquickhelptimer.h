#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Milliseconds on the clock that the context-help timers run by: monotonic, or the one a test set.
qint64 QuickHelpNow();
// Sets the clock; an empty function restores the monotonic clock. For tests, which then move
// their clock and call CheckQuickHelpTimers.
void SetQuickHelpClock(std::function<qint64()> clock);
// Fires every context-help timer that is due on the clock, in the order the timers were made.
void CheckQuickHelpTimers();

// A timer of the context-help service and its balloon, measured on QuickHelpNow rather than on
// the system's timers, so that the waits (250 ms polls, the 500 ms pending balloon, the 10 s
// balloon life, 10 ms fade steps) can be checked with a test's clock. A Qt timer wakes it when the
// deadline comes. A repeating timer fires at most once per check and then counts its interval
// anew. Main thread only.
class TQuickHelpTimer : public QObject
{
    Q_OBJECT

public:
    explicit TQuickHelpTimer(int intervalMs, bool singleShot, QObject *parent = nullptr);
    ~TQuickHelpTimer() override;

    int Interval() const { return fInterval; }
    void SetInterval(int intervalMs);
    bool IsActive() const { return fActive; }
    // Starts the countdown anew.
    void Start();
    void Stop();
    // Fires when the deadline has passed on the clock.
    void Check();

Q_SIGNALS:
    void timeout();

private:
    void arm();

    QTimer fWake;
    int fInterval;
    bool fSingleShot;
    bool fActive = false;
    qint64 fDeadline = 0;
};
