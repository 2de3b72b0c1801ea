#include "app/programicon.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

void SetProgramIcon()
{
    // PNGs rendered from resources/desktop/zelvo.svg at build time: reading them needs no SVG
    // engine while the program starts. Only the sizes of window decorations and task switchers:
    // each is decoded at once, and the two large ones alone cost the start ten million
    // instructions; menus and docks take the installed hicolor icons.
    // Read as PNG without asking: a reader that may detect the format loads every image plugin
    // (and Qt Svg with them) to ask it, three million instructions.
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64}) {
        QImageReader reader(QStringLiteral(":/zelvo/appicon/%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage picture = reader.read();
        if (picture.isNull())
            qWarning("The program's icon of %d pixels is missing", size);
        else
            icon.addPixmap(QPixmap::fromImage(picture));
    }
    QApplication::setWindowIcon(icon);
}
