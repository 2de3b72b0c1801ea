#include "app/programicon.h"

#include "platform/startupthread.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QPixmap>

#include <utility>

namespace {

// PNGs rendered from resources/desktop/zelvo.svg at build time: reading them needs no SVG
// engine while the program starts. Only the sizes of window decorations and task switchers:
// each is decoded at once, and the two large ones alone cost the start ten million
// instructions; menus and docks take the installed hicolor icons.
constexpr int kSizes[] = {16, 24, 32, 48, 64};

QList<QImage> readPictures()
{
    QList<QImage> pictures;
    for (const int size : kSizes) {
        // Read as PNG without asking: a reader that may detect the format loads every image
        // plugin (and Qt Svg with them) to ask it, three million instructions.
        QImageReader reader(QStringLiteral(":/zelvo/appicon/%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        pictures.append(reader.read());
    }
    return pictures;
}

QList<QImage> gWarmPictures;         // the warm-up's, read once it is joined
Platform::StartUpThread gIconWarmUp; // after the pictures: joined before they go

} // namespace

void StartProgramIconWarmUp()
{
    // The pictures are the thread's while it runs.
    if (!gIconWarmUp.Running() && gWarmPictures.isEmpty())
        gIconWarmUp.Start([] { gWarmPictures = readPictures(); });
}

void FinishProgramIconWarmUp()
{
    gIconWarmUp.Join();
}

void SetProgramIcon()
{
    FinishProgramIconWarmUp();
    QList<QImage> pictures = std::exchange(gWarmPictures, {});
    if (pictures.isEmpty())
        pictures = readPictures();
    QIcon icon;
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        if (pictures[i].isNull())
            qWarning("The program's icon of %d pixels is missing", kSizes[i]);
        else
            icon.addPixmap(QPixmap::fromImage(pictures[i]));
    }
    QApplication::setWindowIcon(icon);
}
