#pragma once

class QEvent;
class QKeyEvent;
class QObject;
class QWidget;

// A window's event filter on the application sees each key several times: at the focused control
// and again at each of its parents. Answers the key press or shortcut override on its first
// delivery in window (to the focused control, or to the window when none of its controls has the
// focus), null for every other event.
QKeyEvent *FirstKeyDelivery(QWidget *window, QObject *watched, QEvent *event);
