// The splash as a user sees it: on a real X server (Xvfb) with a window manager in between (which
// maps a new window a moment after the program asked), read back by another client, while the
// program goes on building its main window without returning to the event loop.
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/ui/tzelvosplashform.h"
#include "platform/registrystore.h"
#include "tests/common/temptree.h"
#include "tests/common/xvfb.h"

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// The screen as another X client reads it: what the user sees, whatever this process buffered.
QImage grabScreenFromOutside()
{
    QProcess grab;
    grab.start(QStringLiteral("/bin/sh"),
               {QStringLiteral("-c"), QStringLiteral("xwd -root -silent | xwdtopnm 2>/dev/null")});
    if (!grab.waitForFinished(20000) || grab.exitCode() != 0)
        return {};
    return QImage::fromData(grab.readAllStandardOutput(), "PPM")
        .convertToFormat(QImage::Format_RGB32);
}

// The share of pixels that differ by more than a rounding step in any channel.
double differentShare(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 1.0;
    qint64 different = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) > 2 || qAbs(qGreen(p) - qGreen(q)) > 2
                || qAbs(qBlue(p) - qBlue(q)) > 2)
                ++different;
        }
    }
    return double(different) / (double(a.width()) * a.height());
}

int whitePixels(const QImage &image, int y)
{
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        count += image.pixel(x, y) == qRgb(255, 255, 255) ? 1 : 0;
    return count;
}

} // namespace

class tst_SplashScreen : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempTree> fTree;

private Q_SLOTS:
    void initTestCase()
    {
        fTree = std::make_unique<TempTree>();
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fTree->path(QStringLiteral("settings"))));
        ResetProgramPaths();
        Platform::SetRegistryFile(fTree->path(QStringLiteral("registry.ini")));
        SetLanguageFolder(qEnvironmentVariable("ZELVO_SOURCE_DIR") + QStringLiteral("/languages"));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    // The splash is on screen, fully drawn, before the main window is built; a start-up step
    // reaches the screen at once too.
    void paintedBeforeTheMainWindow()
    {
        ShowSplash();
        TZelvoSplashForm *form = SplashForm();
        QVERIFY(form);
        // From here the program builds its main window: no event is handled.
        QThread::msleep(300);
        const QImage screen = grabScreenFromOutside();
        QVERIFY(!screen.isNull());
        const QRect at = form->geometry();
        const QImage expected = form->PaintBuffer().convertToFormat(QImage::Format_RGB32);
        const QImage shown = screen.copy(at);
        QVERIFY2(differentShare(shown, expected) < 0.02,
                 qPrintable(QStringLiteral("%1 of the splash differs from its picture")
                                .arg(differentShare(shown, expected))));

        SplashProgress(QStringLiteral("Loading settings"));
        QThread::msleep(100);
        const QImage step = grabScreenFromOutside().copy(at);
        const int lineY = at.height() - 10;
        QCOMPARE(whitePixels(step, lineY), whitePixels(form->PaintBuffer(), lineY));
        QVERIFY(whitePixels(step, lineY) > 0);
        CloseSplash();
    }
};

ZELVO_TEST_MAIN_ON_OWN_DISPLAY(tst_SplashScreen)

#include "tst_splashscreen.moc"
