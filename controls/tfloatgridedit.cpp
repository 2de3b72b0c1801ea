#include "controls/tfloatgridedit.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>

TFloatGridEdit::TFloatGridEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setFrame(false);
}

bool TFloatGridEdit::event(QEvent *event)
{
    // Tab goes to the key handlers (event filters and keyPressEvent), not to the focus chain.
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(static_cast<QKeyEvent *>(event));
            return true;
        }
    }
    return QLineEdit::event(event);
}

void TFloatGridEdit::wheelEvent(QWheelEvent *event)
{
    if (!fFocusControl) {
        QLineEdit::wheelEvent(event);
        return;
    }
    fFocusControl->setFocus(Qt::MouseFocusReason);
    QWidget *target = fFocusControl;
    if (auto *area = qobject_cast<QAbstractScrollArea *>(target))
        target = area->viewport();
    QWheelEvent copy(target->mapFromGlobal(event->globalPosition()),
                     event->globalPosition(),
                     event->pixelDelta(),
                     event->angleDelta(),
                     event->buttons(),
                     event->modifiers(),
                     event->phase(),
                     event->inverted());
    QApplication::sendEvent(target, &copy);
    event->accept();
}
