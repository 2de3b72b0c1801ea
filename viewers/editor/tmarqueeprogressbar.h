#pragma once

#include <QProgressBar>
#include <QWidget>

class QLabel;

// A progress bar with an endless moving band, for work whose length cannot be measured. The
// style animates the band at its own pace; AnimationSpeed is kept for callers that set it.
class TMarqueeProgressBar : public QProgressBar
{
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(int AnimationSpeed READ AnimationSpeed WRITE SetAnimationSpeed)

public:
    explicit TMarqueeProgressBar(QWidget *owner = nullptr);

    bool Active() const { return fActive; }
    void SetActive(bool value);
    // Milliseconds between animation steps.
    int AnimationSpeed() const { return fAnimationSpeed; }
    void SetAnimationSpeed(int value);

private:
    void apply();

    bool fActive = false;
    int fAnimationSpeed = 60;
};

// A small frameless window with a caption line and a moving band, shown while a slow conversion
// runs. It stays above the window it is made for (transient for it, not above every window) and
// is not modal. Execute and Caption process no events: the work they stand for never blocks the
// main thread. Main thread only.
class TMarqueeProgressBarDialog : public QWidget
{
    Q_OBJECT

public:
    explicit TMarqueeProgressBarDialog(QWidget *owner = nullptr);

    // Shows the dialog centred on the primary screen with the band moving.
    void Execute();
    QString Caption() const;
    void SetCaption(const QString &value);

    QLabel *Lb = nullptr;
    TMarqueeProgressBar *pb = nullptr;

signals:
    void CaptionChanged(const QString &caption);
};
