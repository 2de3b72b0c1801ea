#include "controls/tdropdownframe.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

namespace {

// A click on the host that closes its drop-down must not open it again; 1000 ms covers the press
// and release of that click.
constexpr qint64 kReopenGuardMs = 1000;
constexpr qint64 kCanClickMs = 250;
// The drop-down overlaps its host by 3 pixels and stands out 2 pixels beside it.
constexpr int kOverlap = 3;
constexpr int kSideOffset = 2;

const char *const kTagProperty = "Tag";

// Main thread only, as every drop-down.
std::function<qint64()> sDropDownClock;
std::optional<qint64> sLastClose; // no close yet at start

qint64 dropDownNow()
{
    if (sDropDownClock)
        return sDropDownClock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool canTakeFocus(const QWidget *widget)
{
    return widget && widget->isVisible() && widget->isEnabled();
}

// The frame itself when it takes the focus, else its first control that does.
QWidget *dropDownFocusTarget(QWidget *frame)
{
    if (frame->focusPolicy() != Qt::NoFocus)
        return frame;
    const auto children = frame->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled()
            && child->isVisibleTo(frame))
            return child;
    }
    return frame;
}

} // namespace

TDropDownFrame::TDropDownFrame(QWidget *owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint)
{}

TDropDownFrame::~TDropDownFrame() = default;

bool TDropDownFrame::ExecuteEx(QWidget *host,
                               TDropDownFrameOnClose onCloseUp,
                               QWidget *frame,
                               TDropDownFrameOptions options)
{
    return open(host, nullptr, std::move(onCloseUp), frame, options);
}

bool TDropDownFrame::ExecuteEx2(QWindow *host,
                                TDropDownFrameOnClose onCloseUp,
                                QWidget *frame,
                                TDropDownFrameOptions options)
{
    return open(nullptr, host, std::move(onCloseUp), frame, options);
}

bool TDropDownFrame::Execute(QWidget *host,
                             TDropDownFrameOnClose onCloseUp,
                             QWidget *frame,
                             bool freeOnClose,
                             bool adjustLeft,
                             bool focusFrame)
{
    TDropDownFrameOptions options;
    options.setFlag(ddFreeOnClose, freeOnClose);
    options.setFlag(ddAdjustLeft, adjustLeft);
    options.setFlag(ddFocusFrame, focusFrame);
    return ExecuteEx(host, std::move(onCloseUp), frame, options);
}

bool TDropDownFrame::open(QWidget *hostControl,
                          QWindow *hostWindow,
                          TDropDownFrameOnClose onCloseUp,
                          QWidget *frame,
                          TDropDownFrameOptions options)
{
    if (!frame || (!hostControl && !hostWindow))
        return true;
    if (sLastClose && dropDownNow() - *sLastClose < kReopenGuardMs
        && !options.testFlag(ddOpenByTyping))
        return true;
    // A frame shows in one drop-down at a time.
    if (DropDownOf(frame))
        return true;

    auto *form = new TDropDownFrame(hostControl);
    form->fHostControl = hostControl;
    form->fHostControlHandle = hostWindow;
    form->fOnCloseUp = std::move(onCloseUp);
    form->fFrameHome = frame->parentWidget();
    form->fFreeOnClose = options.testFlag(ddFreeOnClose);
    form->fNoCloseOnHostFocus = options.testFlag(ddNoCloseOnHostFocus);
    form->fCloseOnReturnPressed = options.testFlag(ddCloseOnReturnPressed);
    form->fCancelled = true;
    form->fFrame = frame;

    form->resize(frame->size());
    frame->setParent(form);
    frame->move(0, 0);
    frame->show();
    if (hostWindow) {
        // Placed pop-ups need a parent window on some systems.
        form->winId();
        form->windowHandle()->setTransientParent(hostWindow);
    }

    const QRect host = form->hostRect();
    QScreen *screen = QGuiApplication::screenAt(host.topLeft());
    if (!screen)
        screen = hostControl ? hostControl->screen() : hostWindow->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        form->setGeometry(
            Placement(host, form->size(), screen->availableGeometry(), options & ddAdjustLeft));
    }

    qApp->installEventFilter(form);
    form->show();
    if (options.testFlag(ddFocusFrame))
        dropDownFocusTarget(frame)->setFocus(Qt::PopupFocusReason);
    return true;
}

QRect TDropDownFrame::Placement(const QRect &host,
                                const QSize &form,
                                const QRect &monitor,
                                bool adjustLeft)
{
    // Right and bottom edges here are exclusive (left + width), as on screen.
    const int hostRight = host.x() + host.width();
    const int hostBottom = host.y() + host.height();
    const int monitorRight = monitor.x() + monitor.width();
    const int monitorBottom = monitor.y() + monitor.height();

    const int width = std::min(form.width(), monitor.width());
    int height = form.height();

    int left = adjustLeft ? hostRight - width + kSideOffset : host.x() - kSideOffset;
    left = std::max(std::min(left, monitorRight - width), monitor.x());

    int top = hostBottom - kOverlap;
    if (top + height > monitorBottom && host.y() - monitor.y() > monitorBottom - hostBottom)
        top = host.y() - height;
    if (top < monitor.y()) {
        height -= monitor.y() - top;
        top = monitor.y();
    }
    if (top + height > monitorBottom)
        height = monitorBottom - top;
    return QRect(left, top, width, height);
}

QRect TDropDownFrame::hostRect() const
{
    if (fHostControl)
        return QRect(fHostControl->mapToGlobal(QPoint(0, 0)), fHostControl->size());
    if (fHostControlHandle)
        return fHostControlHandle->frameGeometry();
    return {};
}

bool TDropDownFrame::hostHasFocus() const
{
    if (fHostControl) {
        const QWidget *focus = QApplication::focusWidget();
        return focus && (focus == fHostControl || focus == fHostControl->focusProxy());
    }
    return fHostControlHandle && QGuiApplication::focusWindow() == fHostControlHandle;
}

bool TDropDownFrame::pressOnHost(const QPoint &globalPos) const
{
    return hostRect().contains(globalPos);
}

void TDropDownFrame::keyRule()
{
    if (fFrame && (FrameTag(fFrame) & kUpdating)) {
        SetFrameTag(fFrame, FrameTag(fFrame) | kDeactivated);
        return;
    }
    if (fNoCloseOnHostFocus && hostHasFocus())
        return;
    // The key reached the drop-down, so the focus is inside it: only the option closes.
    if (fCloseOnReturnPressed)
        closeNow();
}

void TDropDownFrame::closeNow()
{
    fClosing = true;
    if (fSuspended)
        finishClose(); // hidden already
    else
        close();
}

void TDropDownFrame::closeQuery()
{
    if (fClosed)
        return;
    if (fFrame && (FrameTag(fFrame) & kUpdating)) {
        SetFrameTag(fFrame, FrameTag(fFrame) | kCloseAsked);
        return;
    }
    closeNow();
}

void TDropDownFrame::suspend()
{
    SetFrameTag(fFrame, FrameTag(fFrame) | kDeactivated);
    fSuspended = true;
}

bool TDropDownFrame::forwardToHost(QEvent *event)
{
    if (!fNoCloseOnHostFocus || !fHostControl || !hostHasFocus())
        return false;
    QCoreApplication::sendEvent(fHostControl, event);
    return true;
}

bool TDropDownFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (fClosed || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return false;
    // Keys go to the drop-down's focused control, or to the drop-down itself, and then,
    // unhandled, to the parents: only the first delivery counts.
    QWidget *first = focusWidget() && isAncestorOf(focusWidget()) ? focusWidget() : this;
    if (watched != first)
        return false;
    // Keys typed while the host keeps the focus are the host's (a search edit whose results
    // show here), not the drop-down's.
    if (forwardToHost(event))
        return true;
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        fCancelled = key == Qt::Key_Escape;
        keyRule();
    }
    return false;
}

void TDropDownFrame::keyPressEvent(QKeyEvent *event)
{
    // Esc only cancels; whether it closes is the options' matter (see eventFilter).
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TDropDownFrame::mousePressEvent(QMouseEvent *event)
{
    if (rect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press outside the pop-up: the user turns to another control.
    event->accept();
    const QPoint global = event->globalPosition().toPoint();
    if (fFrame && (FrameTag(fFrame) & kUpdating)) {
        // The frame's own dialog, most likely: it gets the press once the pop-up is gone.
        suspend();
        hide();
        return;
    }
    if (fNoCloseOnHostFocus && fHostControl && pressOnHost(global)) {
        fHostControl->setFocus(Qt::MouseFocusReason);
        fMouseOnHost = true;
        forwardMouseToHost(event);
        return;
    }
    if (fNoCloseOnHostFocus && fHostControlHandle && pressOnHost(global)) {
        fHostControlHandle->requestActivate();
        return;
    }
    // The focus goes where the press went, not to the host: closing is the only way.
    closeNow();
}

void TDropDownFrame::mouseMoveEvent(QMouseEvent *event)
{
    if (fMouseOnHost)
        forwardMouseToHost(event);
    else
        QWidget::mouseMoveEvent(event);
}

void TDropDownFrame::forwardMouseToHost(QMouseEvent *event)
{
    if (!fHostControl)
        return;
    QMouseEvent forwarded(event->type(),
                          fHostControl->mapFromGlobal(event->globalPosition()),
                          event->globalPosition(),
                          event->button(),
                          event->buttons(),
                          event->modifiers());
    QCoreApplication::sendEvent(fHostControl, &forwarded);
}

void TDropDownFrame::mouseReleaseEvent(QMouseEvent *event)
{
    if (!fMouseOnHost) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    forwardMouseToHost(event);
    fMouseOnHost = false;
}

void TDropDownFrame::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (!fClosing && !fClosed && fFrame && (FrameTag(fFrame) & kUpdating)) {
        // Qt takes pop-ups away for another window, such as the frame's own message box. A
        // pop-up that stayed would keep every click and key from it, so it steps aside until
        // StopUpdate brings it back.
        suspend();
        return;
    }
    finishClose();
}

void TDropDownFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (fFrame && fFrame->parentWidget() == this)
        fFrame->setGeometry(rect());
}

void TDropDownFrame::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hidden without a close (its host's window went away): a hide cannot be refused.
    if (!fSuspended)
        finishClose();
}

void TDropDownFrame::finishClose()
{
    if (fClosed)
        return;
    fClosed = true;
    fClosing = true;
    qApp->removeEventFilter(this);
    // Recorded before anything else runs, so that the click that closed the drop-down, replayed
    // onto the host, finds the guard set.
    sLastClose = dropDownNow();

    QWidget *frame = fFrame;
    if (frame && !fFreeOnClose) {
        frame->hide();
        frame->setParent(fFrameHome);
    }
    // The close-up handler runs once this event is over: it may reopen, or free the host and
    // with it this pop-up. The frame, freed with the pop-up, lives until then.
    QMetaObject::invokeMethod(
        this,
        [this, frame = QPointer<QWidget>(frame)] {
            TDropDownFrameOnClose onClose = std::exchange(fOnCloseUp, {});
            QPointer<TDropDownFrame> self(this);
            if (onClose)
                onClose(frame, fCancelled);
            if (self)
                deleteLater();
        },
        Qt::QueuedConnection);
}

void TDropDownFrame::CloseFrame(QWidget *frame)
{
    if (TDropDownFrame *form = DropDownOf(frame))
        QMetaObject::invokeMethod(
            form, [form] { form->closeQuery(); }, Qt::QueuedConnection);
}

void TDropDownFrame::StartUpdate(QWidget *frame)
{
    if (frame)
        SetFrameTag(frame, kUpdating);
}

void TDropDownFrame::StopUpdate(QWidget *frame)
{
    if (!frame)
        return;
    const int tag = FrameTag(frame);
    SetFrameTag(frame, 0);
    TDropDownFrame *form = DropDownOf(frame);
    if (tag & kCloseAsked) {
        CloseFrame(frame);
    } else if (tag & kDeactivated) {
        if (form && form->fSuspended) {
            form->fSuspended = false;
            form->show();
        }
        if (canTakeFocus(frame)) {
            dropDownFocusTarget(frame)->setFocus(Qt::PopupFocusReason);
        } else if (canTakeFocus(frame->parentWidget())) {
            frame->parentWidget()->setFocus(Qt::PopupFocusReason);
        } else if (form) {
            form->closeNow();
        }
    }
}

bool TDropDownFrame::CanClick()
{
    return !sLastClose || dropDownNow() - *sLastClose > kCanClickMs;
}

int TDropDownFrame::FrameTag(const QWidget *frame)
{
    return frame ? frame->property(kTagProperty).toInt() : 0;
}

void TDropDownFrame::SetFrameTag(QWidget *frame, int tag)
{
    if (frame)
        frame->setProperty(kTagProperty, tag);
}

TDropDownFrame *TDropDownFrame::DropDownOf(const QWidget *frame)
{
    if (!frame)
        return nullptr;
    auto *form = qobject_cast<TDropDownFrame *>(frame->parentWidget());
    return form && !form->fClosed ? form : nullptr;
}

void TDropDownFrame::SetClock(std::function<qint64()> clock)
{
    sDropDownClock = std::move(clock);
}

void CloseDropDownFrame(QWidget *frame)
{
    TDropDownFrame::CloseFrame(frame);
}

void StartDropDownFrameUpdate(QWidget *frame)
{
    TDropDownFrame::StartUpdate(frame);
}

void StopDropDownFrameUpdate(QWidget *frame)
{
    TDropDownFrame::StopUpdate(frame);
}
