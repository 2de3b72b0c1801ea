#pragma once

#include "controls/taeropanel.h"

#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

// How a control's height follows its container. A control placed by a layout is alClient when
// the layout decides its height (it expands, has a stretch, or sits in a row), otherwise alTop:
// its height is its own. A control placed by geometry is alNone. The other values are accepted
// when set: alLeft and alRight like alClient, alBottom and alCustom like alTop.
enum TAlign : quint8 { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

TAlign ControlAlign(const QWidget *control);

// The header bar of a collapsible section: the section is the roll-up's parent widget, and a
// click on the header's image closes the section down to the header's height plus CollapseMargin
// or opens it again to fit the children. The open state is never stored; it is read from the
// heights each time. The section's children keep their places while it is closed, so they are
// placed by geometry, not by a layout of the section's own.
//
// Two roll-ups coupled as exchange partners share a container: opening one closes the other,
// and the open one's section takes the free space (it becomes alClient in its container's
// layout).
//
// With Animate the section grows or shrinks 10 pixels per 5 ms from a timer: IsOpen returns at
// once, OnOpenChanged comes after the last step, and requests made meanwhile are taken one by one
// after it. Main thread only.
class TZelvoRollUp : public TAeroPanel
{
    Q_OBJECT

public:
    explicit TZelvoRollUp(QWidget *parent = nullptr);
    ~TZelvoRollUp() override;

    // Slot 0 shows CloseImageIndex while open and OpenImageIndex while closed, from the next
    // drawing on.
    int CloseImageIndex() const { return fCloseImageIndex; }
    void SetCloseImageIndex(int value) { fCloseImageIndex = value; }
    int OpenImageIndex() const { return fOpenImageIndex; }
    void SetOpenImageIndex(int value) { fOpenImageIndex = value; }
    bool Animate() const { return fAnimate; }
    void SetAnimate(bool value) { fAnimate = value; }
    // The state Loaded applies, and IsOpen without a parent.
    bool DefaultIsOpen() const { return fIsOpen; }
    void SetDefaultIsOpen(bool value) { fIsOpen = value; }
    // Clicks on an image open and close the section.
    bool RollUpEnabled() const { return fRollUpEnabled; }
    void SetRollUpEnabled(bool value) { fRollUpEnabled = value; }
    // Pixels of the section left visible under the header while closed.
    int CollapseMargin() const { return fCollapseMargin; }
    void SetCollapseMargin(int value) { fCollapseMargin = value; }
    // The partner, not owned. Coupling works both ways: the partner points back, and a former
    // partner of either side is let go.
    TZelvoRollUp *ExchangePanel() const { return fExchangePanel; }
    void SetExchangePanel(TZelvoRollUp *value);

    // True while the header plus CollapseMargin is less than the section's height.
    bool IsOpen() const;
    // Opens or closes the section, then raises OnOpenChanged. Without a parent there is nothing
    // to size and the call is ignored.
    void SetIsOpen(bool value);

    // Call once the window around the roll-up is built: the section's alignment (and an exchange
    // partner's, when its own Loaded has not come yet) is kept for closing it as a partner, and
    // DefaultIsOpen is applied.
    void Loaded();
    // Draws and repaints at once.
    void FullRepaint() { FullRefresh(); }

    // Sets slot 0's image by the open state, then draws the panel.
    void DoDraw(TColor color) override;
    using TAeroPanel::DoDraw;

    // The animation's time in milliseconds on any steady scale; tests set a clock of their own.
    void SetAnimationClock(std::function<qint64()> clock) { fClock = std::move(clock); }

Q_SIGNALS:
    // After every change of the state; a partner's event also comes with the roll-up that was
    // opened or closed as sender.
    void OnOpenChanged(TZelvoRollUp *sender);

protected:
    void ImageClick(int image) override;

private:
    enum class TRequest : quint8 { Close, Open, Toggle };

    // A running open or close: the heights still to set, one per step.
    struct TAnimation
    {
        QPointer<QWidget> section;
        std::vector<int> heights;
        size_t done = 0;
        qint64 start = 0;
        int target = 0;
    };

    void keepAlign();
    void applyIsOpen(bool value);
    void exchange(bool value);
    void collapse();
    void finishSizing(QWidget *section, int target);
    void step();
    void takePending();

    int fCloseImageIndex = 0;
    int fOpenImageIndex = 0;
    bool fAnimate = false;
    bool fIsOpen = false;
    bool fRollUpEnabled = true;
    int fCollapseMargin = 5;
    QPointer<TZelvoRollUp> fExchangePanel;
    TAlign fOldAlign = alNone;
    bool fAlignKept = false;

    std::function<qint64()> fClock;
    QTimer fStepTimer;
    std::optional<TAnimation> fAnimation;
    std::deque<TRequest> fPending;
};
