#pragma once

#include <QApplication>

// The program's application object: an exception that escapes an event handler or slot ends at
// notify, which hands it to the crash report (ExceptionHandler) instead of letting it end the
// program.
class TZelvoApplication : public QApplication
{
    Q_OBJECT

public:
    TZelvoApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
