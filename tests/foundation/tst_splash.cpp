// The splash screen: its life as start-up splash and About window, and what it draws.
#include "foundation/languages.h"
#include "foundation/programversion.h"
#include "foundation/settingsfolder.h"
#include "foundation/ui/startupdialogs.h"
#include "foundation/ui/tinternetlink.h"
#include "foundation/ui/tzelvosplashform.h"
#include "foundation/ui/wideinputquery.h"
#include "platform/registrystore.h"
#include "tests/common/temptree.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Destroys a splash left open by a test, so the next starts without one.
void dropSplash()
{
    if (TZelvoSplashForm *form = SplashForm())
        delete form;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int distinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

// White pixels of a row.
int whitePixels(const QImage &image, int y)
{
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        count += image.pixel(x, y) == qRgb(255, 255, 255) ? 1 : 0;
    return count;
}

} // namespace

class tst_Splash : public QObject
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
    }

    void cleanup() { dropSplash(); }

    // The picture carries the version: two versions draw two different pictures, and neither
    // is blank.
    void drawsTheVersion()
    {
        TZelvoSplashForm form(true);
        QCOMPARE(form.Version, GetProgramVersion());
        QCOMPARE(form.size(), form.Splash.size());
        const QImage own = form.PaintBuffer().copy();
        QVERIFY(distinctColours(own) > 50);
        form.Version = QStringLiteral("98.76.5.4");
        const QImage other = form.PaintBuffer().copy();
        QVERIFY(own != other);
        // Only the version lines change, not the rest of the picture.
        QCOMPARE(own.copy(0, 150, own.width(), 60), other.copy(0, 150, other.width(), 60));
        // The window paints what the buffer holds.
        QCOMPARE(form.grab().toImage().convertToFormat(QImage::Format_RGB32),
                 other.convertToFormat(QImage::Format_RGB32));
    }

    // Each step adds 15 percent; seven steps draw the whole line, capped at 100.
    void progressLine()
    {
        ShowSplash();
        TZelvoSplashForm *form = SplashForm();
        QVERIFY(form);
        const int lineY = form->height() - 10;
        const int before = whitePixels(form->PaintBuffer(), lineY);
        SplashProgress(QStringLiteral("Loading settings"));
        QCOMPARE(form->Progress, 15);
        QCOMPARE(form->Info, QStringLiteral("Loading settings"));
        const int oneStep = whitePixels(form->PaintBuffer(), lineY);
        QVERIFY(oneStep > before);
        for (int i = 0; i < 6; ++i)
            SplashProgress(QStringLiteral("step %1").arg(i));
        const int full = whitePixels(form->PaintBuffer(), lineY);
        QCOMPARE(form->Progress, 100);
        QVERIFY(full >= form->width() - 20);
        QCOMPARE(whitePixels(form->PaintBuffer(), lineY + 1), full);
        // A step repaints only what it changes: the window holds the whole picture with the last
        // step's text and line all the same.
        QCOMPARE(form->screen()
                     ->grabWindow(form->winId())
                     .toImage()
                     .convertToFormat(QImage::Format_RGB32),
                 form->PaintBuffer().convertToFormat(QImage::Format_RGB32));

        // A silent step changes nothing on the window.
        SplashProgress(QStringLiteral("quiet"), true);
        QCOMPARE(form->Info, QStringLiteral("step 5"));
        QCOMPARE(form->Progress, 100);
    }

    // One splash at a time; CloseSplash ends only the start-up splash.
    void lifecycle()
    {
        QVERIFY(!IsSplashShown());
        SplashProgress(QStringLiteral("no splash yet")); // nothing to advance
        ShowSplash();
        QPointer<TZelvoSplashForm> startup = SplashForm();
        QVERIFY(startup && startup->StartupPhase() && startup->isVisible());
        ShowSplash();
        ShowAboutSplash();
        QCOMPARE(SplashForm(), startup.data());
        CloseSplash();
        QVERIFY(!IsSplashShown());
        QTRY_VERIFY(!startup);

        ShowAboutSplash();
        QPointer<TZelvoSplashForm> about = SplashForm();
        QVERIFY(about && !about->StartupPhase());
        QVERIFY(about->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        CloseSplash();
        QCOMPARE(SplashForm(), about.data());
        // The user closes it with Esc.
        QTest::keyRelease(about, Qt::Key_Escape);
        QTRY_VERIFY(!about);
        QVERIFY(!IsSplashShown());

        // A click closes it too.
        ShowAboutSplash();
        about = SplashForm();
        QTest::mouseClick(about, Qt::LeftButton, {}, QPoint(100, 100));
        QTRY_VERIFY(!about);
    }

    // The two link areas and their hints.
    void linkAreas()
    {
        TZelvoSplashForm form(true);
        QCOMPARE(form.internetLink3->geometry(), QRect(445, 176, 49, 49));
        QCOMPARE(form.internetLink1->geometry(), QRect(392, 24, 94, 33));
        QCOMPARE(form.internetLink3->toolTip(), GetLangText(40222));
        QCOMPARE(form.internetLink1->toolTip(), GetLangText(40223));
        QVERIFY(form.internetLink1->Caption().isEmpty());
        QVERIFY(!form.Timer1->isActive());
    }

    // Once registered, an input dialog closes the start-up splash so it cannot cover it.
    void inputQueryClosesSplash()
    {
        RegisterStartupDialogs();
        ShowSplash();
        QVERIFY(IsSplashShown());
        QTimer::singleShot(50, [] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        QString value;
        WideInputQuery(QStringLiteral("Caption"), QStringLiteral("Prompt"), value);
        QVERIFY(!IsSplashShown());
        SetInputQuerySplashCloser(nullptr);
    }

    void buildDate()
    {
        const QString date = TZelvoSplashForm::BuildDateText();
        QVERIFY2(QDate::fromString(date, QStringLiteral("d-M-yyyy")).isValid(), qPrintable(date));
        QVERIFY(!date.startsWith(u'0'));
    }
};

QTEST_MAIN(tst_Splash)
#include "tst_splash.moc"
