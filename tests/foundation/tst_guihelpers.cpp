// The drawing, input and clipboard helpers that need no widgets.
#include "controls/icons/timagelist.h"
#include "foundation/guihelpers.h"

#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <stdexcept>

namespace {

// Records the shift states as a key handler sees them.
class TKeyWindow : public QWindow
{
public:
    TShiftState fMessageState;
    TShiftState fCurrentState;
    int fKeys = 0;

protected:
    // Qt Test sends presses of the modifier keys themselves before the A, so anything but A is
    // passed over; otherwise fKeys would count them and the states would be overwritten.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() != Qt::Key_A)
            return;
        fMessageState = KeyMessageShiftState(*event);
        fCurrentState = CurrentShiftState();
        ++fKeys;
    }
};

QImage solid(int side, const QColor &color)
{
    // The format has an alpha channel, so a fill with Qt::transparent gives a picture that lets
    // the canvas through.
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// 75 % of the picture over 25 % of what was under it, per channel.
QRgb blend25(QRgb picture, QRgb under)
{
    // Red 255 over 40 gives 191.25 + 10 = 201.25, so 201; blue 0 over 90 gives 22.5, which lround
    // takes away from zero to 23.
    const auto mix = [](int p, int u) {
        return int(std::lround(0.75 * p + 0.25 * u));
    };
    return qRgb(mix(qRed(picture), qRed(under)),
                mix(qGreen(picture), qGreen(under)),
                mix(qBlue(picture), qBlue(under)));
}

// One step of difference per channel is allowed, because the painter may round a blend differently
// from blend25. Alpha is not compared.
bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= 1 && qAbs(qGreen(a) - qGreen(b)) <= 1
           && qAbs(qBlue(a) - qBlue(b)) <= 1;
}

} // namespace

// Checks free helper functions and the overlay slots of TImageList. The tests share no state: each
// builds its own window, clipboard data, fonts or images. Drawing is judged by single canvas
// pixels, key handling by what a real window receives.
class tst_GuiHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ptInRectInclusive_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QPoint>("point");
        const QRect rect(10, 20, 30, 40);
        // One more than QRect::right(): 10 + 30 = 40, where QRect itself ends at 39. The bottom is
        // likewise 60 and not 59.
        const int right = rect.left() + rect.width();
        const int bottom = rect.top() + rect.height();
        QTest::newRow("top-left corner") << rect << QPoint(10, 20);
        QTest::newRow("right edge") << rect << QPoint(right, 30);
        QTest::newRow("bottom edge") << rect << QPoint(25, bottom);
        QTest::newRow("bottom-right corner") << rect << QPoint(right, bottom);
        QTest::newRow("past the right edge") << rect << QPoint(right + 1, 30);
        QTest::newRow("past the bottom edge") << rect << QPoint(25, bottom + 1);
        QTest::newRow("left of it") << rect << QPoint(9, 30);
        QTest::newRow("above it") << rect << QPoint(25, 19);
        // With no width and height the inclusive test still holds for the corner, as 5 <= 5 <= 5 +
        // 0.
        QTest::newRow("empty rect, its corner") << QRect(5, 5, 0, 0) << QPoint(5, 5);
    }
    void ptInRectInclusive()
    {
        QFETCH(QRect, rect);
        QFETCH(QPoint, point);
        const bool expected = rect.left() <= point.x() && point.x() <= rect.left() + rect.width()
                              && rect.top() <= point.y() && point.y() <= rect.top() + rect.height();
        QCOMPARE(PtInRectInclusive(rect, point), expected);
        // The edges are what sets it apart from QRect::contains.
        if (point.x() == rect.left() + rect.width() || point.y() == rect.top() + rect.height())
            QVERIFY(!rect.contains(point));
    }

    // Key events come through the window system, as a key the user types does.
    void shiftStates_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<TShiftState>("message");
        QTest::addColumn<TShiftState>("current");
        QTest::newRow("none") << Qt::KeyboardModifiers() << TShiftState() << TShiftState();
        // Alt shows in the state taken from the message and is left out of the current state; the
        // rows below keep to the same difference.
        QTest::newRow("Alt held") << Qt::KeyboardModifiers(Qt::AltModifier) << TShiftState(ssAlt)
                                  << TShiftState();
        QTest::newRow("Shift and Alt") << Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::AltModifier)
                                       << TShiftState(ssShift | ssAlt) << TShiftState(ssShift);
        QTest::newRow("Ctrl, Shift and Alt")
            << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)
            << TShiftState(ssCtrl | ssShift | ssAlt) << TShiftState(ssCtrl | ssShift);
        QTest::newRow("Meta is none of them")
            << Qt::KeyboardModifiers(Qt::MetaModifier) << TShiftState() << TShiftState();
    }
    void shiftStates()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(TShiftState, message);
        QFETCH(TShiftState, current);
        TKeyWindow window;
        window.resize(50, 50);
        window.show();
        // The key is sent through the window system, so the window has to be on screen first; a
        // timeout ends the test here.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::keyPress(&window, Qt::Key_A, modifiers);
        QCOMPARE(window.fKeys, 1);
        QCOMPARE(window.fMessageState, message);
        QCOMPARE(window.fCurrentState, current);
    }

    void putClipboardData()
    {
        QMimeData data;
        const QByteArray text("first");
        // Zero bytes at the start and in the middle would cut the data short if it were handled as
        // a C string; the size has to decide.
        const char binary[] = {'\0', '\xFF', 'Z', '\0', '\x7F'};
        PutClipboardData(data, QStringLiteral("text/plain"), text.constData(), text.size());
        PutClipboardData(data, QStringLiteral("application/x-test"), binary, sizeof binary);
        QCOMPARE(data.formats().size(), 2);
        QCOMPARE(data.data(QStringLiteral("text/plain")), text);
        QCOMPARE(data.data(QStringLiteral("application/x-test")),
                 QByteArray(binary, sizeof binary));

        // The same format again replaces only that one; no bytes is an empty entry.
        PutClipboardData(data, QStringLiteral("text/plain"), "second", 3);
        // A null pointer is accepted with size 0, while the same pointer with size 4 is refused
        // below.
        PutClipboardData(data, QStringLiteral("application/x-empty"), nullptr, 0);
        // The given size counts, not the string's end: 3 bytes of "second" are "sec".
        QCOMPARE(data.data(QStringLiteral("text/plain")), QByteArray("sec"));
        QCOMPARE(data.data(QStringLiteral("application/x-test")),
                 QByteArray(binary, sizeof binary));
        // data() returns an empty array for an unknown format too, so only hasFormat shows that
        // the entry exists.
        QVERIFY(data.hasFormat(QStringLiteral("application/x-empty")));
        QCOMPARE(data.formats().size(), 3);

        // Refused requests change nothing.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 PutClipboardData(data, QStringLiteral("text/plain"), "x", -1));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 PutClipboardData(data, QStringLiteral("text/plain"), nullptr, 4));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, PutClipboardData(data, QString(), "x", 1));
        QCOMPARE(data.data(QStringLiteral("text/plain")), QByteArray("sec"));
        QCOMPARE(data.formats().size(), 3);
    }

    void assignFontFace()
    {
        QFont source(QStringLiteral("DejaVu Serif"), 15);
        source.setFixedPitch(true);
        source.setHintingPreference(QFont::PreferNoHinting);
        // Weight, italic and underline are set on the target alone, so the checks can tell what is
        // kept from what comes over: family, size, fixed pitch and hinting.
        QFont font(QStringLiteral("DejaVu Sans"), 8, QFont::Bold, true);
        font.setUnderline(true);
        AssignFontFace(font, source);
        QCOMPARE(font.family(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(font.pointSize(), 15);
        QVERIFY(font.fixedPitch());
        QCOMPARE(font.hintingPreference(), QFont::PreferNoHinting);
        QCOMPARE(font.weight(), QFont::Bold);
        QVERIFY(font.italic());
        QVERIFY(font.underline());
        QVERIFY(!font.strikeOut());

        // A plain font stays plain under a styled source; a pixel size comes over as such.
        QFont styled(QStringLiteral("DejaVu Sans Mono"));
        styled.setPixelSize(21);
        styled.setWeight(QFont::Light);
        styled.setStrikeOut(true);
        QFont plain(QStringLiteral("DejaVu Sans"), 9);
        AssignFontFace(plain, styled);
        QCOMPARE(plain.family(), QStringLiteral("DejaVu Sans Mono"));
        // QFont holds either a point size or a pixel size, so the target's 9 points must give way
        // to the 21 pixels.
        QCOMPARE(plain.pixelSize(), 21);
        QCOMPARE(plain.weight(), QFont::Normal);
        QVERIFY(!plain.italic());
        QVERIFY(!plain.strikeOut());
    }

    void imageListOverlaySlots()
    {
        TImageList list(16, 16);
        list.Add(solid(16, Qt::red));
        list.Add(solid(16, Qt::blue));
        // The image index comes first, the slot second: slot 0 now shows image 1.
        QVERIFY(list.Overlay(1, 0));
        QVERIFY(list.Overlay(0, TImageList::OverlayCount - 1));
        // Slots run from 0 to OverlayCount - 1, and the image must exist: the list holds images 0
        // and 1, so 2 and -1 are refused. Slot 3 therefore still reads -1 below.
        QVERIFY(!list.Overlay(0, TImageList::OverlayCount));
        QVERIFY(!list.Overlay(2, 3));
        QVERIFY(!list.Overlay(-1, 3));
        QCOMPARE(list.OverlayImage(0), 1);
        QCOMPARE(list.OverlayImage(TImageList::OverlayCount - 1), 0);
        QCOMPARE(list.OverlayImage(3), -1);
        QCOMPARE(list.OverlayImage(-1), -1);
        list.Clear();
        // Clearing the images also empties the slots; a kept slot would point to an image that is
        // gone.
        QCOMPARE(list.OverlayImage(0), -1);
    }

    void drawImageOverlay_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("overlay");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("no overlay") << 0 << -1 << true;
        QTest::newRow("overlay 0") << 0 << 0 << true;
        // Slot 3 is never assigned, so the picture is drawn as if no overlay were asked for.
        QTest::newRow("empty overlay slot") << 0 << 3 << true;
        QTest::newRow("disabled") << 0 << -1 << false;
        QTest::newRow("disabled with overlay") << 0 << 0 << false;
        // The list has two images. With index 5 nothing is drawn, not even the valid overlay.
        QTest::newRow("index out of range") << 5 << 0 << true;
    }
    void drawImageOverlay()
    {
        QFETCH(int, index);
        QFETCH(int, overlay);
        QFETCH(bool, enabled);
        // Image 0: red with a transparent top row. Image 1 (overlay slot 0): blue in its
        // bottom-left quarter, transparent elsewhere.
        QImage red = solid(16, Qt::red);
        for (int x = 0; x < 16; ++x)
            red.setPixel(x, 0, qRgba(0, 0, 0, 0));
        QImage mark = solid(16, Qt::transparent);
        // The temporary painter ends with this statement, so the mark is finished before it is
        // added to the list.
        QPainter(&mark).fillRect(0, 8, 8, 8, Qt::blue);
        TImageList list(16, 16);
        list.Add(red);
        list.Add(mark);
        QVERIFY(list.Overlay(1, 0));

        const QRgb back = qRgb(40, 200, 90);
        QImage canvas(40, 40, QImage::Format_RGB32);
        canvas.fill(back);
        {
            // The inner block ends the painter before the canvas pixels are read.
            QPainter painter(&canvas);
            DrawImageOverlay(painter, 4, 6, list, index, overlay, enabled);
        }

        const bool drawn = index >= 0 && index < list.Count();
        const bool marked = drawn && overlay >= 0 && list.OverlayImage(overlay) >= 0;
        const auto shown = [&](QRgb picture) {
            return enabled ? picture : blend25(picture, back);
        };
        const QRgb plain = drawn ? shown(qRgb(255, 0, 0)) : back;
        // When disabled, the mark covers the red first and the result is then blended once with
        // the background: blue gives (10, 50, 214). Blending red and mark one after the other
        // would let red shine through.
        const QRgb markSpot = marked ? shown(qRgb(0, 0, 255)) : plain;
        // Offset (12, 3) lies in the red, outside the mark; offset (2, 13) lies inside its
        // quarter, x 0 to 7 and y 8 to 15.
        QVERIFY(near(canvas.pixel(4 + 12, 6 + 3), plain));
        QVERIFY(near(canvas.pixel(4 + 2, 6 + 13), markSpot));
        QCOMPARE(canvas.pixel(4 + 5, 6 + 0), back); // the transparent row
        QCOMPARE(canvas.pixel(2, 2), back);         // outside the image
        // Column 16 is the first one past the 16 pixel wide image.
        QCOMPARE(canvas.pixel(4 + 16, 6 + 8), back);
    }
};

// Windows and fonts need a GUI application object, so the guiless main would not do.
QTEST_MAIN(tst_GuiHelpers)
#include "tst_guihelpers.moc"
