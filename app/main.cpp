// Zelvo's entry point: registration of the modules in their fixed order, then the main window.
#include "foundation/dpiscaling.h"
#include "foundation/programversion.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelvo"));
    QApplication::setApplicationVersion(GetProgramVersion());
    InitDpiScaling();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Zelvo ") + GetProgramVersion());
    window.resize(1000, 700);
    window.show();
    return app.exec();
}
