/*
 * Tells a key's first delivery from its repeats by the receiver alone, remembering no earlier
 * events.
 */
#include "viewers/windowkeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

QKeyEvent *FirstKeyDelivery(QWidget *window, QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return nullptr;
    // Drops deliveries to non-widgets too, such as a QWindow.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != window)
        return nullptr;
    QWidget *first = QApplication::focusWidget();
    if (!first || first->window() != window)
        first = window;
    // The type check above makes this cast valid.
    return widget == first ? static_cast<QKeyEvent *>(event) : nullptr;
}
