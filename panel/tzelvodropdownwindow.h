#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class TZelvoFile;

// The base of the borderless pop-up windows that roll down under a button of a path bar or drive
// toolbar (the favourites popup derives from it): placed below the button, or above it, or on the
// side with more room and cut to it; shown transparent and made opaque once painted; rolled up
// again when it loses the activation, with the focus back on the control that opened it. The
// bars refuse to reopen it within 100 ms of a roll-up (JustRolledUp), so the click on the button
// that closed it does not open it again. Made once by a bar and kept hidden. Main thread only.
class TZelvoDropDownWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int DefaultHeight = 250;
    static constexpr int ReopenGuardMs = 100;
    static constexpr int FadeDelayMs = 10;

    explicit TZelvoDropDownWindow(QWidget *owner = nullptr);

    // Rolls the window down under alignmentControl (the owner when null); extents with a width or
    // height above 0 override the default (the control's width, 250 high). Nothing without owner.
    void RollDown(QWidget *ownerControl, QWidget *alignmentControl, const QPoint &extents);
    void RollUp();
    // Rolls up, then hands the item to the bar that opened the window.
    void ItemSelected(TZelvoFile *item);
    void SetBlend(quint8 value);

    // The bar's receiver of a chosen item.
    void SetOnItemSelected(std::function<void(TZelvoFile *)> handler)
    {
        fOnItemSelected = std::move(handler);
    }
    QWidget *OwnerControl() const { return fOwnerControl; }
    // The tick (ms) of the last roll-up, and whether it lies within ReopenGuardMs of now.
    qint64 HideTick() const { return fHideTick; }
    bool JustRolledUp() const;
    quint8 LastBlendValue() const { return fLastBlendValue; }

    // Where the window goes for a control whose bottom-left corner is at bottomLeft (screen
    // coordinates) and that is controlHeight high, on a screen screenHeight high: below when it
    // fits, else above when it fits, else on the side with more room, cut to it.
    static QRect
    Placement(const QPoint &bottomLeft, int controlHeight, const QSize &size, int screenHeight);

    // The monotonic clock of HideTick, in ms; an empty function restores the real one. For tests.
    static void SetClock(std::function<qint64()> clock);

protected:
    // What a subclass gives the window: the focus for its content, its size, and the width and
    // height it wants ((0, 0): the control's width, 250 high).
    virtual void SetControlFocus() {}
    virtual void UpdateWindowSize() {}
    virtual QPoint GetExtents() const { return QPoint(0, 0); }

    bool event(QEvent *event) override;

private:
    void place(QWidget *control, const QPoint &extents);

    QPointer<QWidget> fOwnerControl;
    std::function<void(TZelvoFile *)> fOnItemSelected;
    qint64 fHideTick = -1000000;
    quint8 fLastBlendValue = 255;
    int fShowGeneration = 0; // a fade step from an earlier roll-down does nothing
};
