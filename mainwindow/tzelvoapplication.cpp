/*
 * Wraps the delivery of each event in a try, so an escaping exception reaches ExceptionHandler and
 * the event counts as unhandled.
 */
#include "mainwindow/tzelvoapplication.h"

#include "mainwindow/texceptiondialog.h"

TZelvoApplication::TZelvoApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{}

bool TZelvoApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ExceptionHandler(receiver, std::current_exception());
        return false;
    }
}
