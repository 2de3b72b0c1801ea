// Build tool: renders the splash picture into an opaque PNG, which the program carries so that
// its start reads the picture instead of painting it.
// Usage: zelvo_rendersplash out.png
#include "foundation/ui/tzelvosplashform.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: zelvo_rendersplash out.png\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QImage picture
        = TZelvoSplashForm::MakeSplashPicture().convertToFormat(QImage::Format_RGB32);
    if (!picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "Cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
