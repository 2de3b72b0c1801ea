#pragma once

#include <QImage>
#include <QList>
#include <QWidget>

#include <array>
#include <functional>

// Milliseconds before each of the 19 steps of a slide, 263 ms in all: slow off the mark, quick in
// the middle, settling at the end.
inline constexpr std::array<int, 19> kSmootSwitchDelays
    = {30, 25, 21, 17, 15, 13, 11, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 13, 18};

// An on/off switch drawn from twenty pictures of a sliding knob ("SWITCH00", on, to "SWITCH19",
// off, each 88 x 19) composed at the drawn size of 90 x 25 over the parent's colour and scaled
// smoothly to the control's size. A left click slides the knob to the other state in 19 timed
// steps and then raises OnChange once; the event loop runs on meanwhile, and a click that comes
// during a slide is taken when the slide ends, in order. Setting Checked from code shows the state
// at once and raises nothing. Main thread only.
class TSmootSwitch : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPictureCount = 20;
    static constexpr int kOnPicture = 0;
    static constexpr int kOffPicture = kPictureCount - 1;
    static constexpr QSize kDesignSize{90, 25};

    explicit TSmootSwitch(QWidget *parent = nullptr);

    // On; false at creation. Setting it drops a slide under way and the clicks waiting for it.
    bool Checked() const { return fChecked; }
    void SetChecked(bool value);
    // The picture shown, 0 (on) to 19 (off).
    int Index() const { return fIndex; }
    // A slide is under way.
    bool IsSliding() const { return fSliding; }

    // Calls step once after delay milliseconds on the main thread. A single-shot timer unless
    // replaced (tests step the slides by hand).
    using Scheduler = std::function<void(int delay, std::function<void()> step)>;
    void SetScheduler(Scheduler scheduler) { fScheduler = std::move(scheduler); }

    // The twenty pictures, loaded on first use and kept for the rest of the run.
    static const QList<QImage> &Pictures();
    // The switch as painted at size: picture index drawn with its alpha at the top left of a
    // 90 x 25 area of the background colour (the colour alone when disabled), smoothly scaled.
    static QImage Render(int index, bool enabled, const QColor &background, const QSize &size);

    QSize sizeHint() const override { return kDesignSize; }

Q_SIGNALS:
    // Once per completed slide, after Checked took its new value.
    void OnChange(QObject *sender);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void StartSlide();
    void ScheduleStep();
    void SlideStep(quint64 slide);
    void EndSlide();
    QColor ParentColour() const;

    int fIndex = kOffPicture;
    bool fChecked = false;
    bool fSliding = false;
    bool fTarget = false;   // the state the running slide ends in
    int fStep = 0;          // steps done in the running slide
    int fWaitingClicks = 0; // clicks that came during the running slide
    quint64 fSlide = 0;     // numbers the slides, so that a step of a dropped one does nothing
    Scheduler fScheduler;
};
