#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The printer a document goes to, picked from the print service's printers with the default one
// chosen first. Empty when the user cancels. Main thread; modal over owner.
QString ChoosePrinterDialog(QWidget *owner,
                            const QString &document,
                            const QStringList &printers,
                            const QString &defaultPrinter);
