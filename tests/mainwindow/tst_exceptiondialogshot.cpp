// The crash report with its details open, as a user sees it on a real X server; the picture is
// kept where ZELVO_SHOT_PNG names (else in the temporary folder).
#include "mainwindow/texceptiondialog.h"
#include "mainwindow/tzelvoapplication.h"
#include "tests/common/xvfb.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

// The attribute keeps this a real call, so the exception starts in a stack frame of its own below
// throwingSlot().
[[gnu::noinline]] void failToCopyTheFolder()
{
    throw std::runtime_error("Cannot read the folder /home/user/Projects: Input/output error");
}

} // namespace

ZELVO_OWN_DISPLAY_LEAKS

class tst_ExceptionDialogShot : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void throwingSlot() { failToCopyTheFolder(); }

private Q_SLOTS:
    void detailsOpen()
    {
        // The handlers have to stand before the event loop runs the throwing slot; they are taken
        // down as the last step.
        RegisterExceptionHandlers(QString());
        bool shot = false;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            TExceptionDialog *dialog = TExceptionDialog::Current();
            if (!dialog || !dialog->DetailsReady())
                return;
            // Stopping comes first because the two waits below run the event loop, and another
            // tick would enter this lambda again while it is still at work.
            poll.stop();
            dialog->SetDetailsVisible(true);
            dialog->resize(760, 560);
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            QTest::qWait(300);
            const QImage picture = dialog->screen()
                                       ->grabWindow(0,
                                                    dialog->frameGeometry().x(),
                                                    dialog->frameGeometry().y(),
                                                    dialog->frameGeometry().width(),
                                                    dialog->frameGeometry().height())
                                       .toImage();
            // What the user sees is the dialog: its white top, and the details' text in dark.
            const QPoint inTop = dialog->mapTo(dialog, QPoint(dialog->width() / 2, 8));
            // The picture starts at the window frame's corner, not the dialog's, so points inside
            // the dialog are moved by the frame's thickness. With a 1 pixel border and a 24 pixel
            // title bar, (380, 8) is read at (381, 32).
            QCOMPARE(
                picture.pixelColor(
                    inTop + (dialog->geometry().topLeft() - dialog->frameGeometry().topLeft())),
                QColor(Qt::white));
            int dark = 0;
            const QRect memo(
                dialog->DetailsMemo()->mapTo(dialog, QPoint(0, 0))
                    + (dialog->geometry().topLeft() - dialog->frameGeometry().topLeft()),
                dialog->DetailsMemo()->size());
            // Every second pixel in both directions is sampled, a quarter of the area, and a
            // comparison adds 0 or 1; more than 500 hits thus stand for roughly 2000 dark pixels.
            for (int y = memo.top(); y < memo.bottom(); y += 2)
                for (int x = memo.left(); x < memo.right(); x += 2)
                    dark += qGray(picture.pixel(x, y)) < 100;
            QVERIFY2(dark > 500, qPrintable(QString::number(dark)));
            QString path = qEnvironmentVariable("ZELVO_SHOT_PNG");
            if (path.isEmpty())
                path = QDir::temp().filePath(QStringLiteral("crash-dialog.png"));
            QVERIFY(picture.save(path));
            shot = true;
            dialog->accept();
        });
        poll.start();
        // The slot runs from the event loop that the wait below spins, so the exception leaves an
        // event delivery and not this function's body.
        QTimer::singleShot(0, this, &tst_ExceptionDialogShot::throwingSlot);
        QVERIFY(QTest::qWaitFor([&shot] { return shot && !TExceptionDialog::Current(); }, 60000));
        UnregisterExceptionHandlers();
    }
};

int main(int argc, char *argv[])
{
    // The display has to exist before the application object, which connects to it on
    // construction. Destruction runs in reverse, so the application goes before the window manager
    // and the server.
    TXvfb xvfb;
    TMiniWindowManager windowManager;
    if (!UseOwnDisplay(xvfb, windowManager))
        return 1;
    TZelvoApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    tst_ExceptionDialogShot test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exceptiondialogshot.moc"
