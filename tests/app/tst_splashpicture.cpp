// The splash picture the program carries, rendered at its build, is the one the splash would paint.
#include "foundation/ui/tzelvosplashform.h"

#include <QImage>
#include <QTest>

class tst_SplashPicture : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void carriedPictureIsThePaintedOne()
    {
        const QImage carried(QString::fromLatin1(TZelvoSplashForm::kSplashPictureResource), "png");
        QVERIFY(!carried.isNull());
        const QImage painted
            = TZelvoSplashForm::MakeSplashPicture().convertToFormat(QImage::Format_RGB32);
        QVERIFY(!painted.allGray());
        QCOMPARE(carried.convertToFormat(QImage::Format_RGB32), painted);
        // The window takes the carried one (read as opaque RGB; painting gives premultiplied ARGB).
        const QImage shown = TZelvoSplashForm::SplashPicture();
        QCOMPARE(shown.format(), QImage::Format_RGB32);
        QCOMPARE(shown, painted);
        // Read ahead on a thread, it is the same picture; once taken, the next splash (the About
        // box) reads its own.
        StartSplashPictureWarmUp();
        for (int splash = 0; splash < 2; ++splash)
            QCOMPARE(TZelvoSplashForm::SplashPicture(), shown);
    }
};

QTEST_MAIN(tst_SplashPicture)
#include "tst_splashpicture.moc"
