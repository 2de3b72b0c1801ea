// The reference of the start-up benchmark: a Qt program that shows an empty main window and ends
// as soon as it is shown, as Zelvo does under ZELVO_QUIT_AFTER_SHOW.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

class BareWindow : public QMainWindow
{
protected:
    void showEvent(QShowEvent *event) override
    {
        QMainWindow::showEvent(event);
        QTimer::singleShot(1, this, [this] {
            std::fputs("shown\n", stdout);
            std::fflush(stdout);
            close();
        });
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    BareWindow window;
    window.resize(1100, 720);
    window.show();
    return app.exec();
}
