// Draws the pictures of the tab styles into a folder (beside this file when none is given):
//
//     make_tabpictures [FOLDER]
//
// The PNG files it writes are kept in the repository and compiled into the program.

#include "tabpictures.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Drawing needs no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder
        = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(ZELVO_TABPICTURES_DIR);
    QDir().mkpath(folder);
    const QMap<QString, QImage> pictures = DrawTabPictures();
    for (auto it = pictures.cbegin(); it != pictures.cend(); ++it) {
        const QString path = QDir(folder).filePath(it.key() + ".png");
        if (!it.value().save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
