// CRC-32, DPI scaling and the program version.
#include "foundation/crc32.h"
#include "foundation/dpiscaling.h"
#include "foundation/programversion.h"
#include "foundation/ui/dpiwidgets.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

// Checks three small helpers: the CRC-32 update, the scaling of pixel values to a screen DPI, and
// the shape of the version string. The scaling functions take no DPI argument; they work from the
// state that InitDpiScaling sets, so a case first chooses a DPI and then compares. At 96 a value
// stays as it is, at 144 it grows by half.
class tst_Utilities : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function and after each data row, so a case that ends at
    // 144 does not leave that DPI to the next one.
    void cleanup() { InitDpiScaling(96); }

    void crc32()
    {
        const char abc[] = "abc";
        QCOMPARE(UpdateCrc32(0, abc, 3), 0xCA6598D0u);
        // The usual CRC-32 starts from all ones and inverts the result. The caller does both here;
        // the function itself does neither, as the plain start of 0 above shows.
        QCOMPARE(~UpdateCrc32(0xFFFFFFFFu, abc, 3), 0x352441C2u);
        // Chunked updates equal one update over the whole buffer.
        const QByteArray data
            = QByteArray("The quick brown fox jumps over the lazy dog").repeated(7);
        uint32_t chunked = 0xFFFFFFFFu;
        // The 301 bytes go in as 60 chunks of five and a last one of a single byte; qMin keeps
        // that last chunk inside the buffer.
        for (qsizetype i = 0; i < data.size(); i += 5)
            chunked
                = UpdateCrc32(chunked, data.constData() + i, qMin<qsizetype>(5, data.size() - i));
        QCOMPARE(chunked, UpdateCrc32(0xFFFFFFFFu, data.constData(), data.size()));
        QCOMPARE(~UpdateCrc32(0xFFFFFFFFu, "The quick brown fox jumps over the lazy dog", 43),
                 0x414FA339u);
        // No bytes, or a negative length, leave the value alone.
        QCOMPARE(UpdateCrc32(0x12345678u, abc, 0), 0x12345678u);
        QCOMPARE(UpdateCrc32(0x12345678u, abc, -4), 0x12345678u);
    }

    void scaling_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("scaled");
        QTest::newRow("96 keeps 10") << 96 << 10 << 10;
        QTest::newRow("96 keeps 32") << 96 << 32 << 32;
        QTest::newRow("144 scales 10") << 144 << 10 << 15;
        QTest::newRow("144 scales 32") << 144 << 32 << 48;
        QTest::newRow("120 rounds 3") << 120 << 3 << 4;       // 3.75
        QTest::newRow("120 rounds half up") << 120 << 2 << 3; // 2.5
    }
    void scaling()
    {
        QFETCH(int, dpi);
        QFETCH(int, pixels);
        QFETCH(int, scaled);
        InitDpiScaling(dpi);
        QCOMPARE(ScaleForDpi(pixels), scaled);
        QCOMPARE(ScaleSizeForDpi(pixels), scaled);
        // The table is read only at indexes up to 10, so the rows with 32 pixels skip it.
        if (pixels <= 10)
            QCOMPARE(ScaledPixels[pixels], scaled);
    }

    void scaledConstants()
    {
        InitDpiScaling(144);
        QCOMPARE(Scaled12, 18);
        QCOMPARE(Scaled16, 24);
        QCOMPARE(Scaled32, 48);
        // Without an argument the 144 set above is dropped and the DPI is 96 again, which brings
        // Scaled32 from 48 back to 32.
        InitDpiScaling();
        QCOMPARE(ScreenDpi, 96); // Qt works in device-independent pixels
        QCOMPARE(Scaled32, 32);
    }

    void controlBounds()
    {
        QWidget form;
        auto *label = new QLabel(QStringLiteral("text"), &form);
        auto *button = new QPushButton(&form);
        label->setGeometry(10, 20, 30, 40);
        button->setGeometry(10, 20, 30, 40);

        InitDpiScaling(96);
        ScaleFormForDpi(&form);
        QCOMPARE(button->geometry(), QRect(10, 20, 30, 40));

        InitDpiScaling(144);
        // The flag chooses whether the position is scaled too. A label keeps its 30 by 40 size in
        // both calls, while the button below grows in both.
        ScaleControlBoundsForDpi(label, false);
        QCOMPARE(label->geometry(), QRect(10, 20, 30, 40));
        ScaleControlBoundsForDpi(label, true);
        QCOMPARE(label->geometry(), QRect(15, 30, 30, 40));
        ScaleControlBoundsForDpi(button, false);
        QCOMPARE(button->geometry(), QRect(10, 20, 45, 60));
        // Scaling starts from the current bounds, so a second call adds to the first: the width 45
        // becomes 67.5, rounded to 68, and the height 60 becomes 90.
        ScaleControlBoundsForDpi(button, true);
        QCOMPARE(button->geometry(), QRect(15, 30, 68, 90));

        // Back to unscaled bounds, as repeated calls add up. The call on the form then reaches its
        // child button, position and size alike.
        button->setGeometry(10, 20, 30, 40);
        ScaleControlForDpi(&form);
        QCOMPARE(button->geometry(), QRect(15, 30, 45, 60));
    }

    void version()
    {
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                    .match(GetProgramVersion())
                    .hasMatch());
    }
};

QTEST_MAIN(tst_Utilities)
#include "tst_utilities.moc"
