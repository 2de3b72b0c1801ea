#include "app/programicon.h"

#include <QApplication>
#include <QIcon>

void SetProgramIcon()
{
    // PNGs rendered from resources/desktop/zelvo.svg at build time: reading them needs no SVG
    // engine while the program starts.
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/zelvo/appicon/%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
}
