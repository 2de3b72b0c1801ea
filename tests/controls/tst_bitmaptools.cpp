// Colour blending and the bilinear stretch in 15-bit fixed point.
#include "controls/icons/bitmaptools.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

namespace {

// A one-row image whose channels all hold the given values, in the format.
QImage row(const QList<int> &values, QImage::Format format)
{
    // Every byte of a pixel takes the value, alpha included, so a 0 in an ARGB32 row is fully
    // transparent as well as black. Sizes come from the format: four bytes a pixel for ARGB32,
    // three for BGR888.
    QImage image(int(values.size()), 1, format);
    uchar *line = image.scanLine(0);
    const int bytes = image.depth() / 8;
    for (int x = 0; x < values.size(); ++x)
        for (int k = 0; k < bytes; ++k)
            line[x * bytes + k] = uchar(values[x]);
    return image;
}

// Reads only byte 0 of each pixel, which is enough because row() writes the same value to all
// channels. The step follows the image's own depth, so one helper serves 24 and 32 bits.
QList<int> firstChannel(const QImage &image, int y = 0)
{
    QList<int> values;
    const uchar *line = image.constScanLine(y);
    for (int x = 0; x < image.width(); ++x)
        values << line[x * (image.depth() / 8)];
    return values;
}

} // namespace

class tst_BitmapTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blendColors_data();
    void blendColors();
    void stretchInterpolates_data();
    void stretchInterpolates();
    void stretchRepeatsSingleRowOrColumn();
    void stretchClipsToDestination();
    void stretchPixelFormats();
    void emptyRectangleOrSourceChangesNothing();
    void stretchGraphic();
    void stretchDraw();
    void graphicFileExtensions();
};

void tst_BitmapTools::blendColors_data()
{
    QTest::addColumn<TColor>("color1");
    QTest::addColumn<TColor>("color2");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<TColor>("expected");
    // TColor keeps red in the low byte. Red gives 255 * 128 / 255 = 128 (0x80) and blue keeps the
    // remaining 127 parts (0x7F), hence 0x7F0080.
    QTest::newRow("red over blue at 128")
        << TColor(0x0000FF) << TColor(0xFF0000) << 128 << TColor(0x7F0080);
    QTest::newRow("alpha 255 gives color1")
        << TColor(0x123456) << TColor(0xABCDEF) << 255 << TColor(0x123456);
    QTest::newRow("alpha 0 gives color2")
        << TColor(0x123456) << TColor(0xABCDEF) << 0 << TColor(0xABCDEF);
    QTest::newRow("top byte cleared")
        << TColor(0xFF0000FF) << TColor(0x1F00FF00) << 255 << TColor(0x0000FF);
    // 0x1FF masked to its low byte is 0xFF, so color1 wins completely.
    QTest::newRow("only the low byte of alpha")
        << TColor(0xFFFFFF) << TColor(0) << 0x1FF << TColor(0xFFFFFF);
    // 1 * 128 / 255 is just over a half and must become 1; plain truncation would give 0.
    QTest::newRow("rounding halves up") << TColor(0x000001) << TColor(0) << 128 << TColor(0x000001);
}

void tst_BitmapTools::blendColors()
{
    QFETCH(TColor, color1);
    QFETCH(TColor, color2);
    QFETCH(int, alpha);
    QFETCH(TColor, expected);
    QCOMPARE(BlendColors(color1, color2, alpha), expected);
}

void tst_BitmapTools::stretchInterpolates_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("32 bits") << int(QImage::Format_ARGB32);
    QTest::newRow("24 bits") << int(QImage::Format_BGR888);
}

void tst_BitmapTools::stretchInterpolates()
{
    QFETCH(int, format);
    QImage source = row({0, 255}, QImage::Format(format));
    QImage dest(4, 1, QImage::Format(format));
    dest.fill(Qt::black);
    SmoothStretchBitmap(QRect(0, 0, 4, 1), source, dest);
    // The step is (source width - 1) / destination width, here 1/4. The positions 0, 0.25, 0.5 and
    // 0.75 give 0, 63.75, 127.5 and 191.25, and the fraction is cut off. The last source pixel is
    // approached but not reached, so 255 does not appear.
    QCOMPARE(firstChannel(dest), (QList<int>{0, 63, 127, 191}));
    // Every channel, alpha too in the 32-bit path, takes the same value.
    const uchar *pixel = dest.constScanLine(0) + (dest.depth() / 8);
    for (int k = 0; k < dest.depth() / 8; ++k)
        QCOMPARE(int(pixel[k]), 63);
}

void tst_BitmapTools::stretchRepeatsSingleRowOrColumn()
{
    // With one source row there is no row below to blend with, so all five rows must be equal.
    // Across, the step is 2/3: 40 + 160 * 2/3 gives 146, and 200 - 110 * 1/3 gives 163.
    QImage source = row({40, 200, 90}, QImage::Format_ARGB32);
    QImage dest(3, 5, QImage::Format_ARGB32);
    dest.fill(Qt::black);
    SmoothStretchBitmap(QRect(0, 0, 3, 5), source, dest);
    for (int y = 0; y < 5; ++y)
        QCOMPARE(firstChannel(dest, y), (QList<int>{40, 146, 163}));
    QImage column(1, 2, QImage::Format_ARGB32);
    column.setPixel(0, 0, 0xFF646464);
    column.setPixel(0, 1, 0xFF646464);
    // The new image has undefined contents and is not filled first, so the check on its second row
    // also shows that all six pixels there are written.
    QImage wide(6, 2, QImage::Format_ARGB32);
    SmoothStretchBitmap(QRect(0, 0, 6, 2), column, wide);
    QCOMPARE(firstChannel(wide, 1), (QList<int>{100, 100, 100, 100, 100, 100}));
}

void tst_BitmapTools::stretchClipsToDestination()
{
    // A rectangle partly outside the destination draws its inside part with the same source
    // positions as the whole rectangle.
    QImage source = row({0, 255}, QImage::Format_ARGB32);
    QImage whole(4, 1, QImage::Format_ARGB32);
    SmoothStretchBitmap(QRect(0, 0, 4, 1), source, whole);
    // The rectangle starts at -2, so these two pixels are its columns 2 and 3 and must get 127 and
    // 191. Restarting the source at the visible edge would give 0 first. The rectangle's height of
    // 3 also runs past the single row.
    QImage clipped(2, 1, QImage::Format_ARGB32);
    clipped.fill(Qt::black);
    SmoothStretchBitmap(QRect(-2, 0, 4, 3), source, clipped);
    QCOMPARE(firstChannel(clipped), (QList<int>{127, 191}));
}

void tst_BitmapTools::stretchPixelFormats()
{
    QImage source = row({10, 20}, QImage::Format_ARGB32);
    QImage dest24(2, 1, QImage::Format_BGR888);
    SmoothStretchBitmap(QRect(0, 0, 2, 1), source, dest24);
    QCOMPARE(dest24.format(), QImage::Format_BGR888);
    // The source is passed by reference and is itself converted to the destination's 24-bit
    // format, so a caller that needs the 32-bit image afterwards must keep a copy.
    QCOMPARE(source.format(), QImage::Format_BGR888);

    // A destination that is neither 24 nor 32 bits deep is replaced by a BGR888 image. A fresh
    // source is built below because the first one has already been converted.
    QImage dest8(2, 1, QImage::Format_Indexed8);
    dest8.setColorTable({qRgb(0, 0, 0)});
    dest8.fill(0);
    QImage source32 = row({10, 20}, QImage::Format_ARGB32);
    SmoothStretchBitmap(QRect(0, 0, 2, 1), source32, dest8);
    QCOMPARE(dest8.format(), QImage::Format_BGR888);

    QImage dest32(2, 1, QImage::Format_ARGB32);
    QImage source24 = row({10, 20}, QImage::Format_BGR888);
    SmoothStretchBitmap(QRect(0, 0, 2, 1), source24, dest32);
    QCOMPARE(dest32.format(), QImage::Format_ARGB32);
    // A 24-bit source carries no alpha, so the 32-bit result has to come out opaque.
    QCOMPARE(qAlpha(dest32.pixel(0, 0)), 255);
}

void tst_BitmapTools::emptyRectangleOrSourceChangesNothing()
{
    QImage source = row({0, 255}, QImage::Format_ARGB32);
    QImage dest(4, 1, QImage::Format_ARGB32);
    dest.fill(0xFF0A0A0A);
    // QImage shares its data until one side is written to, so this copy keeps the old pixels if a
    // call below changes dest.
    const QImage before = dest;
    SmoothStretchBitmap(QRect(0, 0, 0, 1), source, dest);
    // A negative width counts as empty, just like the zero width above.
    SmoothStretchBitmap(QRect(3, 0, -2, 1), source, dest);
    QImage empty;
    SmoothStretchBitmap(QRect(0, 0, 4, 1), empty, dest);
    QCOMPARE(dest, before);
}

void tst_BitmapTools::stretchGraphic()
{
    QImage graphic(2, 2, QImage::Format_ARGB32);
    graphic.fill(QColor(200, 100, 50));
    QImage dest(8, 8, QImage::Format_ARGB32);
    dest.fill(Qt::black);
    SmoothStretchGraphic(QRect(0, 0, 8, 8), graphic, dest);
    QCOMPARE(dest.pixelColor(7, 7), QColor(200, 100, 50));

    QByteArray svg("<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>"
                   "<rect width='4' height='4' fill='#00ff00'/></svg>");
    QSvgRenderer renderer(svg);
    // RGB888 has the same depth as BGR888 but the opposite channel order, and it too ends up as
    // BGR888. pixelColor() allows for the order, so the green check holds in either format.
    QImage dest24(6, 6, QImage::Format_RGB888);
    dest24.fill(Qt::black);
    SmoothStretchGraphic(QRect(0, 0, 6, 6), renderer, dest24);
    QCOMPARE(dest24.format(), QImage::Format_BGR888);
    QCOMPARE(dest24.pixelColor(3, 3), QColor(0, 255, 0));
}

void tst_BitmapTools::stretchDraw()
{
    QImage graphic(2, 2, QImage::Format_ARGB32);
    graphic.fill(Qt::red);
    graphic.setPixel(1, 1, qRgb(0, 0, 255));
    QImage canvas(10, 10, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // Same size: drawn unscaled at the corner, whatever smooth says.
    StretchDrawGraphic(graphic, painter, QRect(3, 3, 2, 2), true);
    // Drawn from (3, 3), the graphic's blue pixel (1, 1) lands on (4, 4), and (5, 5) lies just
    // outside.
    QCOMPARE(canvas.pixelColor(4, 4), QColor(Qt::blue));
    QCOMPARE(canvas.pixelColor(5, 5), QColor(Qt::white));
    // Another size: stretched over the whole rectangle.
    StretchDrawGraphic(graphic, painter, QRect(0, 6, 4, 4), false);
    // Going from 2x2 to 4x4, each source pixel covers a 2x2 block, so blue fills columns 2 to 3 of
    // rows 8 to 9.
    QCOMPARE(canvas.pixelColor(3, 9), QColor(Qt::blue));
    QCOMPARE(canvas.pixelColor(0, 6), QColor(Qt::red));
    // The painter belongs to the caller, so the smoothing hint must not stay set after the calls.
    QVERIFY(!painter.testRenderHint(QPainter::SmoothPixmapTransform));
    painter.end();
}

void tst_BitmapTools::graphicFileExtensions()
{
    const QString extensions = GraphicFileExtensions();
    const QStringList list = extensions.split(u';');
    QVERIFY(list.contains(QStringLiteral(".png")));
    QVERIFY(list.contains(QStringLiteral(".bmp")));
    // The entries are bare suffixes such as ".png", not file masks such as "*.png".
    for (const QString &e : list)
        QVERIFY2(e.startsWith(u'.') && !e.contains(u'*'), qPrintable(e));
    QCOMPARE(GraphicFileExtensions(), extensions);
}

QTEST_MAIN(tst_BitmapTools)
#include "tst_bitmaptools.moc"
