// The reference of the start-up benchmark: what a user would otherwise start, a plain Qt main
// window that draws text (a menu bar and a label, so it loads the fonts as Zelvo does), ending as
// soon as it is shown, as Zelvo does under ZELVO_QUIT_AFTER_SHOW.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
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
    window.setWindowTitle(QStringLiteral("Bare window"));
    for (const char *title : {"&File", "&Edit", "&View", "&Help"})
        window.menuBar()->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Quit"));
    window.setCentralWidget(new QLabel(QStringLiteral("A file manager would list files here.")));
    window.resize(1100, 720);
    window.show();
    return app.exec();
}
