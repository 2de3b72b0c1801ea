// The colour arithmetic in the HLS model (0..240) and the shaded fills, pixel by pixel. Expected
// colours of chromatic cases were worked out by hand in the model's integer arithmetic; greys
// and every gradient, sine profile and glow are computed here from their formulas.
#include "controls/aeropaint.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QTest>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

// Canvases from canvasImage() start out filled with this value, so a pixel that still holds it
// counts as not drawn. A TColor keeps red in its lowest byte: here red is 0x56 and blue 0x12.
constexpr TColor Sentinel = 0x123456;

// Steel blue (70, 130, 180): hue 138, lightness 118, saturation 106, and its shades.
constexpr TColor SteelBlue = 0xB48246;
// The number in each name is the shift in lightness from 118: this one has 128, SteelBlueDarker25
// has 93 and SteelBlueDarker50 has 68.
constexpr TColor SteelBlueLighter10 = 0xBC8D54; // (84, 141, 188)
constexpr TColor SteelBlueDarker10 = 0xA67840;  // (64, 120, 166)
constexpr TColor SteelBlueDarker20 = 0x966C3A;  // (58, 108, 150)
constexpr TColor SteelBlueLighter32 = 0xCAA475; // (117, 164, 202)
constexpr TColor SteelBlueDarker25 = 0x8E6737;  // (55, 103, 142)
constexpr TColor SteelBlueDarker50 = 0x684B28;  // (40, 75, 104)
// A shift of 0 is not an identity, because both conversions round to whole numbers. Tests that
// send steel blue through the model must expect this value, not SteelBlue.
constexpr TColor SteelBlueUnchanged = 0xB58346; // the round trip gives (70, 131, 181)

// A grey in the model: lightness ((2v)·240 + 255) div 510; back (l·255 + 120) div 240, limited.
int greyLightness(int v)
{
    // Twice v stands for the largest plus the smallest channel, which are equal in a grey. Grey
    // 128 gives (61440 + 255) div 510 = 120, and grey 200 gives 188.
    return (2 * v * 240 + 255) / 510;
}
TColor grey(int v)
{
    return RGBColor(v, v, v);
}
TColor greyAdjusted(int v, int delta)
{
    // The limit is 255 although the model's lightness ends at 240, so the way back can overshoot
    // and needs its own limit. Grey 200 shifted by 60 has lightness 248, which gives 264 and is
    // cut to 255. Grey 128 shifted by 10 has lightness 130 and gives 138.
    const int l = std::clamp(greyLightness(v) + delta, 0, 255);
    const int out = std::min(255, (l * 255 + 120) / 240);
    return grey(out);
}

TColor pixel(const QImage &image, int x, int y)
{
    // A QRgb holds red above green above blue, the reverse of a TColor, so the channels are packed
    // again before any comparison.
    const QRgb p = image.pixel(x, y);
    return RGBColor(qRed(p), qGreen(p), qBlue(p));
}

QImage canvasImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(ColorRed(Sentinel), ColorGreen(Sentinel), ColorBlue(Sentinel)));
    return image;
}

QImage paint(int width, int height, const std::function<void(QPainter &)> &draw)
{
    QImage image = canvasImage(width, height);
    QPainter canvas(&image);
    // The painter is ended before the image is returned, so it is no longer active on an image
    // that is being handed over.
    draw(canvas);
    canvas.end();
    return image;
}

// Channel by channel: (from × (n − k) + to × k) div n.
TColor gradientLine(TColor from, TColor to, int k, int n)
{
    auto mix = [k, n](int a, int b) {
        return (a * (n - k) + b * k) / n;
    };
    return RGBColor(mix(ColorRed(from), ColorRed(to)),
                    mix(ColorGreen(from), ColorGreen(to)),
                    mix(ColorBlue(from), ColorBlue(to)));
}

// Line i of n of the glass and round profiles, rounded half to even.
TColor profileLine(TAeroStyle style, TColor c, TColor light, TColor dark, int i, int n)
{
    const double x = std::numbers::pi * i / n;
    const bool firstHalf = i <= n / 2;
    double p;
    if (style == asGlass)
        p = firstHalf ? std::sin(x) / 2 + 0.25 : std::sin(x) / 4 + 0.75;
    else
        p = std::pow(std::sin(x), 3);
    const TColor other = firstHalf ? light : dark;
    auto mix = [p](int a, int b) {
        return int(std::nearbyint(p * a + (1 - p) * b));
    };
    return RGBColor(mix(ColorRed(c), ColorRed(other)),
                    mix(ColorGreen(c), ColorGreen(other)),
                    mix(ColorBlue(c), ColorBlue(other)));
}

// Every pixel of the image outside rect still holds the sentinel.
bool untouchedOutside(const QImage &image, const QRect &rect)
{
    // A default QRect() contains no point, so passing one checks the whole image.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!rect.contains(x, y) && pixel(image, x, y) != Sentinel)
                return false;
    return true;
}

// The colour of line i (along the direction) is the same on every pixel of that line.
QList<TColor> lineColors(const QImage &image, const QRect &rect, TAeroDirection direction)
{
    QList<TColor> lines;
    const bool vertical = direction == adTopBottom || direction == adBottomTop;
    const int n = vertical ? rect.height() : rect.width();
    for (int i = 0; i < n; ++i) {
        int x = rect.x(), y = rect.y();
        switch (direction) {
        case adTopBottom:
            y += i;
            break;
        case adBottomTop:
            y += rect.height() - 1 - i;
            break;
        case adLeftRight:
            x += i;
            break;
        case adRightLeft:
            x += rect.width() - 1 - i;
            break;
        }
        const TColor color = pixel(image, x, y);
        // Walks across the direction and compares each pixel of the line with its first one.
        for (int j = 0; j < (vertical ? rect.width() : rect.height()); ++j) {
            const TColor other
                = vertical ? pixel(image, rect.x() + j, y) : pixel(image, x, rect.y() + j);
            if (other != color)
                return {};
        }
        lines << color;
    }
    return lines;
}

} // namespace

// Most drawing tests follow one path: paint() fills an image with the sentinel and runs the
// drawing call, lineColors() or pixel() reads the result, and a formula from the helpers above
// gives the expected colour. The colour tests call the functions directly with rows from their
// _data slots. The theme set by SetAeroTheme() outlives a single call and changes what the
// gradients and boxes draw, so it is put back around every test.
class tst_AeroPaint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init() before and cleanup() after each test, and for each data row. A failed
    // check leaves its test function at once, so a test could not be relied on to restore the
    // theme itself.
    void init() { SetAeroTheme(0); }
    void cleanup() { SetAeroTheme(0); }

    void rgbToHls_data();
    void rgbToHls();
    void adjustLightness_data();
    void adjustLightness();
    void adjustHls_data();
    void adjustHls();
    void contrastColors_data();
    void contrastColors();
    void adjustLightnessOrFlip_data();
    void adjustLightnessOrFlip();
    void systemColors();
    void themeValueIsOneByteOfThree();

    void gradientFillRect();
    void equalColorsGiveSolidFill();
    void fades_data();
    void fades();
    void profiles_data();
    void profiles();
    void emptyRectangleDrawsNothing();
    void themeOneTurnsOnlyGlassLinear();
    void themeTwoFillsPlainly();
    void boxOutline_data();
    void boxOutline();
    void separatorGlow();
    void separatorOfZeroHeightDrawsNothing();
};

void tst_AeroPaint::rgbToHls_data()
{
    QTest::addColumn<TColor>("color");
    QTest::addColumn<int>("hue");
    QTest::addColumn<int>("lightness");
    QTest::addColumn<int>("saturation");
    // Hue runs round a circle of 240, so the three primaries lie 80 apart. A pure colour has
    // lightness 120, half of the scale, and full saturation 240.
    QTest::newRow("red") << RGBColor(255, 0, 0) << 0 << 120 << 240;
    QTest::newRow("green") << RGBColor(0, 255, 0) << 80 << 120 << 240;
    QTest::newRow("blue") << RGBColor(0, 0, 255) << 160 << 120 << 240;
    // A grey has no hue of its own. The conversion must still report a fixed one, 160, the same
    // number as blue, so only the saturation of 0 tells the two apart.
    QTest::newRow("white: grey hue 160") << clWhite << 160 << 240 << 0;
    QTest::newRow("black") << clBlack << 160 << 0 << 0;
    QTest::newRow("grey 128") << grey(128) << 160 << 120 << 0;
    // Lightness comes from the largest and the smallest channel: ((70 + 180) · 240 + 255) div 510
    // = 118.
    QTest::newRow("steel blue") << SteelBlue << 138 << 118 << 106;
    // At low lightness the saturation is the channel spread divided by the channel sum, rounded:
    // (20 · 240 + 20) div 40 = 120.
    QTest::newRow("dark, saturation from the low branch")
        << RGBColor(10, 20, 30) << 140 << 19 << 120;
    QTest::newRow("orange") << RGBColor(200, 100, 50) << 13 << 118 << 144;
}

void tst_AeroPaint::rgbToHls()
{
    QFETCH(TColor, color);
    const THLSColor hls = ColorRGBToHLS(color);
    QTEST(hls.hue, "hue");
    QTEST(hls.lightness, "lightness");
    QTEST(hls.saturation, "saturation");
    // ColorLightness() has to agree with the lightness of the full conversion, so both are held
    // against the same column.
    QTEST(ColorLightness(color), "lightness");
}

void tst_AeroPaint::adjustLightness_data()
{
    QTest::addColumn<TColor>("color");
    QTest::addColumn<int>("delta");
    QTest::addColumn<TColor>("expected");
    QTest::newRow("white +32 stays white") << clWhite << 32 << clWhite;
    QTest::newRow("black -20 stays black") << clBlack << -20 << clBlack;
    QTest::newRow("grey +10") << grey(128) << 10 << greyAdjusted(128, 10);
    QTest::newRow("grey -40") << grey(200) << -40 << greyAdjusted(200, -40);
    // Lightness 188 + 60 = 248 is past 240 but below the clamp at 255, so only the limit on the
    // channels keeps this at white. The next row goes past the clamp as well.
    QTest::newRow("grey past 240 is limited to 255") << grey(200) << 60 << clWhite;
    QTest::newRow("grey past 255 stops there") << grey(100) << 400 << clWhite;
    QTest::newRow("grey below 0 stops there") << grey(100) << -400 << clBlack;
    // At full saturation, a higher lightness leaves red at 255 and raises the other two channels
    // equally.
    QTest::newRow("red +20") << RGBColor(255, 0, 0) << 20 << RGBColor(255, 43, 43);
    QTest::newRow("red -200") << RGBColor(255, 0, 0) << -200 << clBlack;
    QTest::newRow("steel blue +10") << SteelBlue << 10 << SteelBlueLighter10;
    QTest::newRow("steel blue -20") << SteelBlue << -20 << SteelBlueDarker20;
    QTest::newRow("steel blue 0: the round trip") << SteelBlue << 0 << SteelBlueUnchanged;
    QTest::newRow("orange +100, lightness 218")
        << RGBColor(200, 100, 50) << 100 << RGBColor(245, 226, 218);
    // The text colour depends on the palette of the machine, so -1 marks a row whose expected
    // colour is worked out in the test itself.
    QTest::newRow("system colour resolved first") << clWindowText << 0 << TColor(-1);
}

void tst_AeroPaint::adjustLightness()
{
    QFETCH(TColor, color);
    QFETCH(int, delta);
    QFETCH(TColor, expected);
    if (expected == -1) {
        const QColor text = QGuiApplication::palette().color(QPalette::Text);
        const int v = text.red();
        // greyAdjusted() is only valid for greys, so a tinted text colour leaves nothing to
        // compare with and the row is skipped.
        if (text.green() != v || text.blue() != v)
            QSKIP("the palette's text colour is not a grey");
        expected = greyAdjusted(v, 0);
    }
    QCOMPARE(AdjustLightness(color, delta), expected);
}

void tst_AeroPaint::adjustHls_data()
{
    QTest::addColumn<TColor>("color");
    QTest::addColumn<int>("hueDelta");
    QTest::addColumn<int>("lightnessDelta");
    QTest::addColumn<int>("saturationDelta");
    QTest::addColumn<TColor>("expected");
    const TColor orange = RGBColor(200, 100, 50); // (13, 118, 144)
    // The shifts lead to hue 43, lightness 98 and saturation 184.
    QTest::newRow("all three") << orange << 30 << -20 << 40 << RGBColor(172, 184, 24);
    // The clamp comes before the wrap: 263 becomes 255 and then 255 - 240 = 15. Wrapping 263
    // directly would give 23 and a greener result.
    QTest::newRow("hue 263 clamped to 255, wrapped")
        << orange << 250 << 0 << 0 << RGBColor(201, 106, 50);
    QTest::newRow("everything below 0") << orange << -250 << -250 << -250 << clBlack;
    // 144 + 250 = 394 stops at 255, which is still more than the full saturation of 240, so the
    // channels have to be limited to 0..255 on the way back.
    QTest::newRow("saturation clamped to 255") << orange << 0 << 0 << 250 << RGBColor(255, 79, 0);
    QTest::newRow("lightness past 240") << orange << 0 << 130 << 0 << clWhite;
    // With saturation 0 the hue shift has no effect, and the result is the same as for a lightness
    // shift alone: grey 138.
    QTest::newRow("grey keeps no hue") << grey(128) << 40 << 10 << 0 << greyAdjusted(128, 10);
}

void tst_AeroPaint::adjustHls()
{
    QFETCH(TColor, color);
    QFETCH(int, hueDelta);
    QFETCH(int, lightnessDelta);
    QFETCH(int, saturationDelta);
    QTEST(AdjustHLS(color, hueDelta, lightnessDelta, saturationDelta), "expected");
}

void tst_AeroPaint::contrastColors_data()
{
    QTest::addColumn<TColor>("color");
    QTest::addColumn<TColor>("text");
    QTest::addColumn<TColor>("gray");
    // Greys 135 and 136 have the lightness 127 and 128.
    QVERIFY(greyLightness(135) == 127 && greyLightness(136) == 128);
    // The switch depends on the model's lightness and not on the channel value. Grey 135 is above
    // 128 as a channel but has lightness 127, so it still gets white text.
    QTest::newRow("lightness 127") << grey(135) << clWhite << clSilver;
    QTest::newRow("lightness 128") << grey(136) << clBlack << clGray;
    QTest::newRow("black") << clBlack << clWhite << clSilver;
    QTest::newRow("white") << clWhite << clBlack << clGray;
}

void tst_AeroPaint::contrastColors()
{
    QFETCH(TColor, color);
    QTEST(ContrastTextColor(color), "text");
    QTEST(ContrastGrayColor(color), "gray");
}

void tst_AeroPaint::adjustLightnessOrFlip_data()
{
    QTest::addColumn<int>("v");
    QTest::addColumn<int>("delta");
    QTest::addColumn<bool>("flip");
    // The shift that should really take effect. The test feeds it to greyAdjusted(), so a flipped
    // row expects the same result as a plain shift with the opposite sign.
    QTest::addColumn<int>("appliedDelta");
    // Grey 210 has lightness 198, grey 66 lightness 62, grey 70 lightness 66.
    QTest::newRow("bright, lighter: flipped") << 210 << 20 << true << -20;
    QTest::newRow("bright, darker: kept") << 210 << -20 << true << -20;
    // Without the flag the sign is kept even for a bright colour: lightness 198 goes up to 218.
    QTest::newRow("bright, lighter, no flag") << 210 << 20 << false << 20;
    QTest::newRow("dark, darker: flipped") << 66 << -20 << true << 20;
    QTest::newRow("dark, lighter: kept") << 66 << 20 << true << 20;
    // Together with the two rows above, this places the dark limit: lightness 62 flips and
    // lightness 66 does not.
    QTest::newRow("middle, darker: kept") << 70 << -20 << true << -20;
}

void tst_AeroPaint::adjustLightnessOrFlip()
{
    QFETCH(int, v);
    QFETCH(int, delta);
    QFETCH(bool, flip);
    QFETCH(int, appliedDelta);
    QCOMPARE(AdjustLightnessOrFlip(grey(v), delta, flip), greyAdjusted(v, appliedDelta));
}

void tst_AeroPaint::systemColors()
{
    const QPalette palette = QGuiApplication::palette();
    const QRgb face = palette.color(QPalette::Button).rgb();
    QCOMPARE(ColorToRGB(clBtnFace), RGBColor(qRed(face), qGreen(face), qBlue(face)));
    const QRgb highlight = palette.color(QPalette::Highlight).rgb();
    QCOMPARE(ColorToRGB(clHighlight),
             RGBColor(qRed(highlight), qGreen(highlight), qBlue(highlight)));
    // Two fixed results that do not come from the palette: system index 25 resolves to black and
    // clNone to white. The plain colour after them has to come back unchanged.
    QCOMPARE(ColorToRGB(SystemColor(25)), clBlack);
    QCOMPARE(ColorToRGB(clNone), clWhite);
    QCOMPARE(ColorToRGB(0x00A0B0C0), TColor(0x00A0B0C0));
}

void tst_AeroPaint::themeValueIsOneByteOfThree()
{
    SetAeroTheme(1);
    QCOMPARE(AeroTheme(), 1);
    SetAeroTheme(7);
    // Values out of range stop at the nearer end: 7 gives 2, where a remainder by three would give
    // 1.
    QCOMPARE(AeroTheme(), 2);
    SetAeroTheme(-3);
    QCOMPARE(AeroTheme(), 0);
}

void tst_AeroPaint::gradientFillRect()
{
    // The rectangle is smaller than the image on all four sides, so drawing too far in any
    // direction would overwrite a sentinel pixel. Its sides differ, 3 and 7, so mixing up width
    // and height would show.
    const QRect rect(1, 2, 3, 7);
    for (bool horizontal : {false, true}) {
        const QImage image = paint(6, 11, [&](QPainter &canvas) {
            GradientFillRect(canvas, rect, SteelBlue, clWhite, horizontal);
        });
        const int n = horizontal ? rect.width() : rect.height();
        for (int k = 0; k < n; ++k) {
            const TColor expected = gradientLine(SteelBlue, clWhite, k, n);
            const int x = rect.x() + (horizontal ? k : 0), y = rect.y() + (horizontal ? 0 : k);
            // Each line is checked at both of its ends, against the same expected colour.
            QCOMPARE(pixel(image, x, y), expected);
            QCOMPARE(pixel(image, horizontal ? x : rect.right(), horizontal ? rect.bottom() : y),
                     expected);
        }
        QVERIFY(untouchedOutside(image, rect));
    }
}

void tst_AeroPaint::equalColorsGiveSolidFill()
{
    const QRect rect(0, 0, 5, 9);
    // Different values that resolve to the same colour count as equal.
    const QRgb face = QGuiApplication::palette().color(QPalette::Button).rgb();
    const TColor faceRgb = RGBColor(qRed(face), qGreen(face), qBlue(face));
    const QImage image = paint(5, 9, [&](QPainter &canvas) {
        // The start is a system colour and the end its resolved value with an extra top byte.
        // Neither difference may show in the result.
        GradientFillRect(canvas, rect, clBtnFace, faceRgb | TColor(0x01000000), false);
    });
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 5; ++x)
            QCOMPARE(pixel(image, x, y), faceRgb);
}

void tst_AeroPaint::fades_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("direction");
    // Lines 0..9 and 10..19 of a 20-line rectangle: gradient from, to (equal = plain).
    QTest::addColumn<TColor>("firstFrom");
    QTest::addColumn<TColor>("firstTo");
    QTest::addColumn<TColor>("secondFrom");
    QTest::addColumn<TColor>("secondTo");
    const TColor c = SteelBlue;
    QTest::newRow("to light, top to bottom")
        << int(asFadeToLight) << int(adTopBottom) << c << c << c << SteelBlueLighter10;
    QTest::newRow("to light, bottom to top")
        << int(asFadeToLight) << int(adBottomTop) << SteelBlueLighter10 << c << c << c;
    QTest::newRow("to dark, top to bottom")
        << int(asFadeToDark) << int(adTopBottom) << c << c << c << SteelBlueDarker10;
    QTest::newRow("to light, left to right")
        << int(asFadeToLight) << int(adLeftRight) << c << c << c << SteelBlueLighter10;
    QTest::newRow("to dark, right to left")
        << int(asFadeToDark) << int(adRightLeft) << SteelBlueDarker10 << c << c << c;
}

void tst_AeroPaint::fades()
{
    QFETCH(int, style);
    QFETCH(int, direction);
    QFETCH(TColor, firstFrom);
    QFETCH(TColor, firstTo);
    QFETCH(TColor, secondFrom);
    QFETCH(TColor, secondTo);
    const bool horizontal = direction == adLeftRight || direction == adRightLeft;
    const QRect rect = horizontal ? QRect(2, 1, 20, 3) : QRect(1, 2, 3, 20);
    const QImage image = paint(24, 24, [&](QPainter &canvas) {
        PaintAeroGradient(canvas, rect, TAeroStyle(style), TAeroDirection(direction), SteelBlue);
    });
    // Lines counted from the top or left, whatever the direction.
    const QList<TColor> lines = lineColors(image, rect, horizontal ? adLeftRight : adTopBottom);
    // This has to come before the loop: the list is empty if any line was uneven, and indexing it
    // would then go out of range.
    QCOMPARE(lines.size(), 20);
    for (int k = 0; k < 10; ++k) {
        QCOMPARE(lines[k], gradientLine(firstFrom, firstTo, k, 10));
        QCOMPARE(lines[10 + k], gradientLine(secondFrom, secondTo, k, 10));
    }
    QVERIFY(untouchedOutside(image, rect));
}

void tst_AeroPaint::profiles_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("length");
    QTest::addColumn<TColor>("light");
    QTest::addColumn<TColor>("dark");
    for (int direction : {adTopBottom, adBottomTop, adLeftRight, adRightLeft}) {
        const QByteArray name = QByteArray::number(direction);
        QTest::newRow("glass 10, direction " + name)
            << int(asGlass) << direction << 10 << clWhite << SteelBlueDarker20;
        QTest::newRow("round 13, direction " + name)
            << int(asRound) << direction << 13 << SteelBlueLighter32 << SteelBlueDarker20;
    }
    // The smallest case: the single line has i = 0, so the base colour has a share of 0.25 and the
    // result is (209, 224, 236).
    QTest::newRow("glass 1") << int(asGlass) << int(adTopBottom) << 1 << clWhite
                             << SteelBlueDarker20;
}

void tst_AeroPaint::profiles()
{
    QFETCH(int, style);
    QFETCH(int, direction);
    QFETCH(int, length);
    QFETCH(TColor, light);
    QFETCH(TColor, dark);
    const bool vertical = direction == adTopBottom || direction == adBottomTop;
    const QRect rect = vertical ? QRect(1, 2, 4, length) : QRect(2, 1, length, 4);
    const QImage image = paint(18, 18, [&](QPainter &canvas) {
        PaintAeroGradient(canvas, rect, TAeroStyle(style), TAeroDirection(direction), SteelBlue);
    });
    // Unlike in fades(), the lines are read in the direction of painting, so one formula without
    // mirroring serves all four directions.
    const QList<TColor> lines = lineColors(image, rect, TAeroDirection(direction));
    QCOMPARE(lines.size(), length);
    for (int i = 0; i < length; ++i)
        QCOMPARE(lines[i], profileLine(TAeroStyle(style), SteelBlue, light, dark, i, length));
    QVERIFY(untouchedOutside(image, rect));
}

void tst_AeroPaint::emptyRectangleDrawsNothing()
{
    // Counting from asGlass to asNone relies on the styles having consecutive values in that
    // order. The rectangles cover zero width, zero height and a negative width.
    for (int style = asGlass; style <= asNone; ++style) {
        for (const QRect &rect : {QRect(2, 2, 0, 5), QRect(2, 2, 5, 0), QRect(4, 4, -2, 3)}) {
            const QImage image = paint(8, 8, [&](QPainter &canvas) {
                PaintAeroGradient(canvas, rect, TAeroStyle(style), adTopBottom, SteelBlue);
                PaintAeroGradient(canvas, rect, TAeroStyle(style), adLeftRight, SteelBlue);
            });
            QVERIFY(untouchedOutside(image, QRect()));
        }
    }
}

void tst_AeroPaint::themeOneTurnsOnlyGlassLinear()
{
    const QRect rect(0, 0, 3, 12);
    SetAeroTheme(1);
    const QImage glass = paint(3, 12, [&](QPainter &canvas) {
        PaintAeroGradient(canvas, rect, asGlass, adTopBottom, SteelBlue);
    });
    const QList<TColor> lines = lineColors(glass, rect, adTopBottom);
    QCOMPARE(lines.size(), 12);
    // In this theme glass runs straight from the lighter to the darker shade: red starts at 84 and
    // ends at (84 + 64 · 11) div 12 = 65.
    for (int k = 0; k < 12; ++k)
        QCOMPARE(lines[k], gradientLine(SteelBlueLighter10, SteelBlueDarker10, k, 12));

    for (TAeroStyle style : {asRound, asFadeToLight, asFadeToDark, asLinear}) {
        auto draw = [&](QPainter &canvas) {
            PaintAeroGradient(canvas, rect, style, adTopBottom, SteelBlue);
        };
        // Set again on each pass, because the previous one ended with theme 0. Both images are
        // drawn by the same lambda, so the theme is the only difference between them.
        SetAeroTheme(1);
        const QImage themed = paint(3, 12, draw);
        SetAeroTheme(0);
        QCOMPARE(themed, paint(3, 12, draw));
    }
}

void tst_AeroPaint::themeTwoFillsPlainly()
{
    SetAeroTheme(2);
    const QRect rect(1, 1, 6, 6);
    for (int style = asGlass; style <= asNone; ++style) {
        const QImage image = paint(8, 8, [&](QPainter &canvas) {
            PaintAeroGradient(canvas, rect, TAeroStyle(style), adLeftRight, SteelBlue);
        });
        // The fill must be the exact base colour. One trip through the colour model would already
        // turn it into SteelBlueUnchanged.
        for (int y = 1; y < 7; ++y)
            for (int x = 1; x < 7; ++x)
                QCOMPARE(pixel(image, x, y), SteelBlue);
        QVERIFY(untouchedOutside(image, rect));
    }
    // A box that allows it is the same plain fill, without outline or offset ...
    const QImage flat = paint(8, 8, [&](QPainter &canvas) {
        PaintAeroBox(canvas, rect, asGlass, adTopBottom, SteelBlue, -50, true);
    });
    // Corner and inside are the same colour, so there is no outline, and the offset of -50 has had
    // no effect.
    QCOMPARE(pixel(flat, 1, 1), SteelBlue);
    QCOMPARE(pixel(flat, 3, 3), SteelBlue);
    // ... while one that does not keeps its outline around a plain inside.
    const QImage framed = paint(8, 8, [&](QPainter &canvas) {
        PaintAeroBox(canvas, rect, asGlass, adTopBottom, SteelBlue, 0, false);
    });
    QCOMPARE(pixel(framed, 1, 1), SteelBlueDarker25);
    // The inside has gone through a shift of 0 and so differs from SteelBlue by the rounding of
    // the round trip.
    QCOMPARE(pixel(framed, 3, 3), SteelBlueUnchanged);
}

void tst_AeroPaint::boxOutline_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<TColor>("inside");
    QTest::addColumn<TColor>("outline");
    // The outline is shifted from the shifted colour once more, by offset - 25.
    QTest::newRow("offset 0") << 0 << SteelBlueUnchanged << SteelBlueDarker25;
    QTest::newRow("offset -50: lightness 68 - 75 stops at 0")
        << -50 << SteelBlueDarker50 << clBlack;
    // Both colours are filled in by the test: grey 150 shifted by 20 gives 171 inside, and
    // shifting that by 20 - 25 = -5 gives 166 for the outline.
    QTest::newRow("grey, offset +20") << 20 << TColor(-1) << TColor(-1);
}

void tst_AeroPaint::boxOutline()
{
    QFETCH(int, offset);
    QFETCH(TColor, inside);
    QFETCH(TColor, outline);
    TColor color = SteelBlue;
    if (inside == -1) {
        color = grey(150);
        inside = greyAdjusted(150, offset);
        // This starts from the shifted inside colour and not from the original one, so rounding
        // happens twice, as it does in the drawn box.
        outline = greyAdjusted(ColorRed(inside), offset - 25);
    }
    const QRect rect(1, 1, 7, 5);
    const QImage image = paint(9, 7, [&](QPainter &canvas) {
        // asNone keeps the inside to one colour, so a single value can be compared everywhere
        // behind the outline.
        PaintAeroBox(canvas, rect, asNone, adTopBottom, color, offset, true);
    });
    for (int y = 1; y <= 5; ++y) {
        for (int x = 1; x <= 7; ++x) {
            const bool edge = x == 1 || x == 7 || y == 1 || y == 5;
            QCOMPARE(pixel(image, x, y), edge ? outline : inside);
        }
    }
    QVERIFY(untouchedOutside(image, rect));
}

void tst_AeroPaint::separatorGlow()
{
    const int v = 180;
    // Only columns 2, 3 and 4 are expected to change: x is the bright centre line, with a darker
    // line on either side. The width of 4 has no influence on the result.
    const QRect rect(3, 2, 4, 9); // rows 2..11 (the row below the rectangle too)
    QImage image(10, 14, QImage::Format_RGB32);
    image.fill(qRgb(v, v, v));
    // Column 4 a different grey, to show where the darker value is read.
    for (int y = 0; y < image.height(); ++y)
        image.setPixel(4, y, qRgb(120, 120, 120));
    QPainter canvas(&image);
    PaintAeroSeparator(canvas, rect);
    canvas.end();
    for (int y = 0; y < image.height(); ++y) {
        const bool touched = y >= 2 && y <= 11;
        // The strength is the square of a sine over the height and is 0 on the first and last
        // rows, so the glow fades out at both ends. On row 6 it is about 0.97, which gives shifts
        // of 15 and -24: the centre goes from 180 to 196 and the sides from 120 to 95.
        const double s = touched ? std::sin(std::numbers::pi * (y - 2) / 9) : 0;
        const int light = int(std::nearbyint(15 * s * s));
        const int dark = int(std::nearbyint(-25 * s * s));
        const TColor centre = touched ? greyAdjusted(v, light) : grey(v);
        const TColor side = touched ? greyAdjusted(120, dark) : grey(120);
        QCOMPARE(pixel(image, 3, y), centre);
        QCOMPARE(pixel(image, 4, y), side);
        // Column 2 was grey 180 but must take the shade worked out from column 4, which shows that
        // the darker value is read on the right and written on both sides.
        QCOMPARE(pixel(image, 2, y), touched ? side : grey(v));
        QCOMPARE(pixel(image, 5, y), grey(v));
        QCOMPARE(pixel(image, 1, y), grey(v));
    }
    // The middle row is darkened and lightened in full.
    QVERIFY(greyAdjusted(120, -25) != grey(120));
}

void tst_AeroPaint::separatorOfZeroHeightDrawsNothing()
{
    QImage image = canvasImage(6, 6);
    const QImage before = image;
    QPainter canvas(&image);
    // The strength in separatorGlow() is divided by the height, so a height of 0 must end the call
    // before that. Pixel (3, 2), checked below, is where the right-hand line would have started.
    PaintAeroSeparator(canvas, QRect(2, 2, 3, 0));
    // At the image's edges nothing is written outside it, nor read from there.
    PaintAeroSeparator(canvas, QRect(0, 0, 1, 6));
    // The darker value for this centre would be read from column 6, outside the image, so column 4
    // has to keep its old colour.
    PaintAeroSeparator(canvas, QRect(5, 0, 1, 6));
    canvas.end();
    QCOMPARE(pixel(image, 3, 2), Sentinel);
    QCOMPARE(pixel(image, 4, 3), pixel(before, 4, 3));
    QVERIFY(image.size() == QSize(6, 6));
}

QTEST_MAIN(tst_AeroPaint)
#include "tst_aeropaint.moc"
