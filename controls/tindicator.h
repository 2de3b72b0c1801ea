#pragma once

#include <QImage>
#include <QList>
#include <QWidget>

class QPainter;
class QTimer;

// The small spinning busy sign: a 16 x 16 control that steps through twelve pictures ("INDICATOR0"
// .. "INDICATORB") on a timer, drawn over a copy of what its parent shows behind it so that it
// looks transparent. The copy is taken once, at the first paint or the first activation, and
// kept: moving the control or a change behind it is not followed unless FillBackGround sets a
// plain colour instead. Other controls draw the same pictures with PaintIndicator, keeping their
// own frame index. Main thread only.
class TIndicator : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kFrameCount = 12;
    static constexpr int kSize = 16;

    explicit TIndicator(QWidget *parent = nullptr);

    // Spinning; false at creation. Switching on takes the background first.
    bool Active() const { return fActive; }
    void SetActive(bool value);
    // Frames per second, 10 at creation; below 1 counts as 1. A frame lasts 1000 div Speed ms.
    int Speed() const { return fSpeed; }
    void SetSpeed(int value);
    // Milliseconds between two frames.
    int Interval() const;
    // The frame shown, 0 to 11.
    int Index() const { return fIndex; }

    // Takes the part of the parent under the control, when not taken yet.
    void GrabBackGround();
    // A plain background instead of the parent's picture; nothing is taken from the parent any
    // more.
    void FillBackGround(const QColor &colour);
    const QImage &BackGround() const { return fBackGround; }

    // One timer tick: the next frame, the first after the last, shown at once.
    void Step();

    // The twelve pictures, loaded on first use and kept for the rest of the run.
    static const QList<QImage> &Frames();
    // Draws frame index mod 12 with its alpha at (x, y) and leaves the wrapped index in index.
    static void PaintIndicator(QPainter &canvas, int x, int y, int &index);
    // The picture the control shows: the background with, when active, frame index over it.
    static QImage Compose(const QImage &background, bool active, int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool fActive = false;
    QTimer *fTimer;
    int fSpeed = 10;
    int fIndex = 0;
    QImage fBackGround;
    bool fNeedsGrabbing = true;
};
