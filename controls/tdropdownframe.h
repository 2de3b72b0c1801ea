#pragma once

#include <QFlags>
#include <QPointer>
#include <QWidget>

#include <functional>

class QWindow;

enum TDropDownFrameOption {
    ddFreeOnClose = 0x1,
    ddAdjustLeft = 0x2,
    ddFocusFrame = 0x4,
    ddNoCloseOnHostFocus = 0x8,
    ddCloseOnReturnPressed = 0x10,
    // Opened by typing (a search whose results show), not by a click: no reopen guard.
    ddOpenByTyping = 0x20,
};
Q_DECLARE_FLAGS(TDropDownFrameOptions, TDropDownFrameOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDropDownFrameOptions)

// Raised once when a drop-down closes: the frame it showed, and whether the user left it without
// confirming with Enter.
using TDropDownFrameOnClose = std::function<void(QWidget *frame, bool cancelled)>;

// Shows any frame (a widget with its controls) as a borderless pop-up window under a host control,
// like the list of a combo box. The pop-up is placed on the host's screen, below the host or above
// it when there is more room there, and closes by itself when the user clicks elsewhere; Enter
// confirms and Esc cancels, closing only with ddCloseOnReturnPressed.
//
// Frame ownership: with ddFreeOnClose the frame goes with the pop-up (deleteLater once closed);
// without it the caller keeps the frame, which returns hidden to the parent it had before opening.
// Should the host die while its drop-down is open, the frame dies with the pop-up, so a caller
// that keeps a frame holds it by QPointer.
//
// A frame that shows a dialog of its own while open brackets that with StartUpdate/StopUpdate:
// meanwhile the drop-down does not close, and StopUpdate carries out a close or a lost click that
// came in between. A pop-up would keep the dialog from every click and key, so when another
// window takes over meanwhile the drop-down steps aside (hidden, frame kept) and StopUpdate shows
// it again with the focus back in the frame. The marker lives in the frame's "Tag" property (the
// bits below).
//
// Reopening is refused for 1000 ms after any drop-down closed, so that the click on the host that
// closed a drop-down does not open it again. Main thread only.
class TDropDownFrame : public QWidget
{
    Q_OBJECT

public:
    // Bits of the frame's tag while it is in a drop-down.
    static constexpr int kUpdating = 0x8000;
    static constexpr int kCloseAsked = 0x4000;
    static constexpr int kDeactivated = 0x10000;

    // Opens the frame under the host. Always answers true; nothing opens within 1000 ms of the
    // last close (unless opened by typing), or without a host or frame.
    static bool ExecuteEx(QWidget *host,
                          TDropDownFrameOnClose onCloseUp,
                          QWidget *frame,
                          TDropDownFrameOptions options);
    // The same for a host known only as a window; the pop-up then has no owner.
    static bool ExecuteEx2(QWindow *host,
                           TDropDownFrameOnClose onCloseUp,
                           QWidget *frame,
                           TDropDownFrameOptions options);
    static bool Execute(QWidget *host,
                        TDropDownFrameOnClose onCloseUp,
                        QWidget *frame,
                        bool freeOnClose,
                        bool adjustLeft,
                        bool focusFrame);

    // Asks the drop-down holding the frame to close, once the caller has returned; nothing when
    // the frame is in none.
    static void CloseFrame(QWidget *frame);
    static void StartUpdate(QWidget *frame);
    static void StopUpdate(QWidget *frame);
    // True when more than 250 ms passed since the last close of a drop-down.
    static bool CanClick();

    static int FrameTag(const QWidget *frame);
    static void SetFrameTag(QWidget *frame, int tag);
    // The drop-down showing the frame, or null.
    static TDropDownFrame *DropDownOf(const QWidget *frame);

    // Where a pop-up of the size form goes under a host rectangle, inside the monitor rectangle
    // (both in screen coordinates): below the host overlapping it by 3 pixels, above it when it
    // does not fit below and there is more room above, cut to the monitor. With adjustLeft the
    // right edges line up (2 pixels past the host's); else the left edges (2 pixels before).
    static QRect
    Placement(const QRect &host, const QSize &form, const QRect &monitor, bool adjustLeft);

    // The clock of the reopen guard, in milliseconds; an empty function restores the monotonic
    // clock. For tests.
    static void SetClock(std::function<qint64()> clock);

    ~TDropDownFrame() override;

    QWidget *HostControl() const { return fHostControl; }
    QWidget *Frame() const { return fFrame; }
    bool Cancelled() const { return fCancelled; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    explicit TDropDownFrame(QWidget *owner);

    static bool open(QWidget *hostControl,
                     QWindow *hostWindow,
                     TDropDownFrameOnClose onCloseUp,
                     QWidget *frame,
                     TDropDownFrameOptions options);
    void place(const QRect &hostRect);
    QRect hostRect() const;
    bool hostHasFocus() const;
    // What Enter and Esc do after setting Cancelled.
    void keyRule();
    void closeNow();
    // A close asked by the program (CloseFrame): refused while the frame updates.
    void closeQuery();
    // Lost to another window while the frame updates: hidden, not closed, until StopUpdate.
    void suspend();
    void finishClose();
    bool forwardToHost(QEvent *event);
    void forwardMouseToHost(QMouseEvent *event);
    bool pressOnHost(const QPoint &globalPos) const;

    TDropDownFrameOnClose fOnCloseUp;
    QPointer<QWidget> fHostControl;
    QPointer<QWindow> fHostControlHandle;
    QPointer<QWidget> fFrame;
    QPointer<QWidget> fFrameHome; // the frame's parent before it opened
    bool fFreeOnClose = false;
    bool fNoCloseOnHostFocus = false;
    bool fCloseOnReturnPressed = false;
    bool fCancelled = true;
    bool fClosing = false;     // the close is decided: closeEvent asks nothing more
    bool fClosed = false;      // the frame was handed back and OnCloseUp raised
    bool fMouseOnHost = false; // a press went to the host: its moves and release follow it
    bool fSuspended = false;   // hidden for the frame's own dialog, see suspend()
};

// For modules that use a drop-down's frame without naming the class.
void CloseDropDownFrame(QWidget *frame);
void StartDropDownFrameUpdate(QWidget *frame);
void StopDropDownFrameUpdate(QWidget *frame);
