#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QTimer>

#include <vector>

class TEasyItem;
class TEasyListview;

// The rubber band of a list: a rectangle dragged out from an empty spot selects every item whose
// clickable area it touches. The band lives in content coordinates, so it keeps its anchor while
// the view scrolls; near the edges of the view a timer scrolls it on (auto-scroll).
//
// Without modifiers the band replaces the selection; with Ctrl it toggles the items it covers,
// with Shift it adds them. An item leaves the band with the selection it had before the band
// reached it. Each step looks only at the cells between the band's last and new rectangle, so a
// band that grows over a long list costs what it covers anew.
//
// Reacts to the left and right buttons; disabled until the list's owner enables it. Main thread
// only.
class TEasyDragSelectManager : public QObject
{
    Q_OBJECT

public:
    explicit TEasyDragSelectManager(TEasyListview *listView);
    ~TEasyDragSelectManager() override;

    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool value) { fEnabled = value; }
    Qt::MouseButtons MouseButtons() const { return fMouseButtons; }
    void SetMouseButtons(Qt::MouseButtons value) { fMouseButtons = value; }
    // Auto-scroll: a tick every AutoScrollTime ms while the pointer is within AutoScrollMargin
    // pixels of an edge that the view can scroll past; each tick scrolls by the pointer's depth
    // into the margin (at least one pixel) times AutoScrollAccelerator.
    bool AutoScroll() const { return fAutoScroll; }
    void SetAutoScroll(bool value) { fAutoScroll = value; }
    int AutoScrollTime() const { return fAutoScrollTime; }
    void SetAutoScrollTime(int ms);
    int AutoScrollMargin() const { return fAutoScrollMargin; }
    void SetAutoScrollMargin(int pixels) { fAutoScrollMargin = pixels; }
    int AutoScrollAccelerator() const { return fAutoScrollAccelerator; }
    void SetAutoScrollAccelerator(int value) { fAutoScrollAccelerator = value; }

    // The auto-scroll tests for a pointer in viewport coordinates: down when it lies lower than
    // the viewport's height less the margin and the view is not at its bottom; up when it lies
    // higher than the margin and the view is scrolled down; left and right alike.
    bool ScrollDown(const QPoint &pointer) const;
    bool ScrollUp(const QPoint &pointer) const;
    bool ScrollLeft(const QPoint &pointer) const;
    bool ScrollRight(const QPoint &pointer) const;

    // A band in progress.
    bool Dragging() const { return fDragging; }
    // The band in content coordinates (normalised; empty when no band is dragged).
    QRect SelectionRect() const;
    // Starts a band at a point of the content with the keyboard's modifiers at the press.
    void Begin(const QPoint &contentPoint, Qt::KeyboardModifiers modifiers);
    // The pointer moved to a viewport point: the band follows, and auto-scroll starts or stops.
    void Update(const QPoint &viewportPoint);
    // Ends the band; the selection stays as the band left it.
    void End();
    // The timer is running.
    bool AutoScrolling() const { return fTimer.isActive(); }

private:
    void tick();
    void apply(const QRect &oldRect, const QRect &newRect);
    QPoint offset() const;

    TEasyListview *fListView;
    QTimer fTimer;
    Qt::MouseButtons fMouseButtons = Qt::LeftButton | Qt::RightButton;
    bool fEnabled = false;
    bool fAutoScroll = true;
    bool fDragging = false;
    int fAutoScrollTime = 50;
    int fAutoScrollMargin = 30;
    int fAutoScrollAccelerator = 2;
    Qt::KeyboardModifiers fModifiers;
    QPoint fAnchor;
    QPoint fCurrent;
    QPoint fPointer;
    // Items whose selection the band has decided, with their selection before it.
    std::vector<TEasyItem *> fTouched;
};
