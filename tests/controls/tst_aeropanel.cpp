// The painted panel: its picture (outline, progress, images, caption), image clicks, the flow
// layout, the marking of the picture and the redrawing of the buttons inside it.
#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "controls/tfontcheckbox.h"

#include "controls/icons/timagelist.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <bit>
#include <stdexcept>

namespace {

// A grey in the HLS model: lightness ((2v)·240 + 255) div 510; back (l·255 + 120) div 240.
TColor greyAdjusted(int v, int delta)
{
    // Worked case: v = 200, delta = -40 gives 96255 div 510 = 188, then 148, then 37860 div 240 =
    // 157. Both divisions truncate, so the order of the steps decides the last digit. The clamp
    // reaches 255 although 240 already maps back to full white.
    const int l = std::clamp((2 * v * 240 + 255) / 510 + delta, 0, 255);
    // A lightness above 240 would overshoot a colour byte: 255 gives 65145 div 240 = 271, which
    // the cap brings back to 255.
    const int out = std::min(255, (l * 255 + 120) / 240);
    return RGBColor(out, out, out);
}

TColor grey(int v)
{
    return RGBColor(v, v, v);
}

TColor pixel(const QImage &image, int x, int y)
{
    // Alpha is dropped here, so two pixels that differ only in transparency compare as equal.
    const QRgb p = image.pixel(x, y);
    return RGBColor(qRed(p), qGreen(p), qBlue(p));
}

// A list of 16-pixel squares, each in one solid colour.
std::unique_ptr<TImageList> solidList(std::initializer_list<QRgb> colors, int size = 16)
{
    // The caller owns the list and hands the panel a raw pointer through list.get(). An image's
    // index is the position of its colour in the braces.
    auto list = std::make_unique<TImageList>(size, size);
    for (QRgb color : colors) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(color);
        list->Add(image);
    }
    return list;
}

int textWidth(const QWidget &widget, const QString &text)
{
    // Size and weight come from the widget but the family from the application, so a family set on
    // the widget alone does not change the expected width.
    QFont font = widget.font();
    font.setFamily(QApplication::font().family());
    return QFontMetrics(font).horizontalAdvance(text);
}

// A plain panel whose picture is easy to predict: one grey, no shading.
void makePlain(TAeroPanel &panel, int v, int width, int height)
{
    // The widget need not be shown: DoDraw paints into the double buffer at the size set here, and
    // the tests read their pixels from there.
    panel.SetAeroStyle(asNone);
    panel.SetColor(grey(v));
    panel.resize(width, height);
}

// A button that fails while it draws.
class TFailingButton : public TAeroButton
{
public:
    using TAeroButton::TAeroButton;
    int draws = 0;

protected:
    bool BeforeDrawContent(QPainter &) override
    {
        // Counts before throwing, so a failed attempt is counted too; failingButtonEndsTheWalk
        // relies on that.
        ++draws;
        throw std::runtime_error("no picture");
    }
};

} // namespace

// Each test builds its own panel, draws it with DoDraw or a grab, and compares single pixels of
// DoubleBuffer() with colours computed by the helpers above. A failed QCOMPARE or QVERIFY returns
// from the test function at once, so later lines may rely on earlier checks.
class tst_AeroPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so a theme set
    // earlier cannot shift the expected colours.
    void init() { SetAeroTheme(0); }

    // A slot named with _data fills the table for the test of the same name, which then runs once
    // per row and reads the columns with QFETCH.
    void outlineOnChosenEdges_data();
    void outlineOnChosenEdges();
    void progressBar_data();
    void progressBar();
    void centredImagesAndCaption();
    void imagePlacements_data();
    void imagePlacements();
    void captionColourContrasts();
    void imageClicks();
    void settersMarkThePicture();
    void onPaintDrawsOnThePicture();
    void flowLayoutWrapsAndGrows();
    void flowPlacement_data();
    void flowPlacement();
    void markedPanelRedrawsNestedButtons();
    void movedButtonShowsThePanelAtItsNewPlace();
    void failingButtonEndsTheWalk();
    void fontCheckBoxDrawsItsCaption();
};

void tst_AeroPanel::outlineOnChosenEdges_data()
{
    // A bit mask: 1 is left, 2 top, 4 right and 8 bottom, the same bits the pixel loop of the test
    // takes apart.
    QTest::addColumn<int>("edges");
    QTest::newRow("all four") << 0xF;
    QTest::newRow("none") << 0;
    QTest::newRow("left and bottom") << (1 | 8);
    QTest::newRow("top") << 2;
}

void tst_AeroPanel::outlineOnChosenEdges()
{
    QFETCH(int, edges);
    TAeroPanel panel;
    makePlain(panel, 200, 30, 20);
    panel.SetDrawEdges(TDrawEdges::FromBits(edges));
    panel.SetBorderColorOffset(-40);
    panel.DoDraw();
    const QImage &image = panel.DoubleBuffer();
    QCOMPARE(image.size(), QSize(30, 20));
    const TColor outline = greyAdjusted(200, -40);
    const TColor fill = grey(200);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x) {
            // A corner belongs to both of its edges, and one of them is enough to colour it. With
            // left and bottom chosen, (29, 19) is outline through the bottom edge while (29, 0)
            // stays fill.
            const bool edge = (x == 0 && (edges & 1)) || (y == 0 && (edges & 2))
                              || (x == 29 && (edges & 4)) || (y == 19 && (edges & 8));
            QCOMPARE(pixel(image, x, y), edge ? outline : fill);
        }
    }
}

void tst_AeroPanel::progressBar_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("progress");
    QTest::addColumn<bool>("edges");
    // round(progress / 1000 × (width − 2)), halves to even.
    QTest::newRow("500 of 202") << 202 << 500 << true;
    // The bar ends before x = 100 with or without edges. Without them it covers columns 0 to 99;
    // with them column 0 is outline, leaving 99 pixels of bar.
    QTest::newRow("500 of 202, no edges: 100 pixels") << 202 << 500 << false;
    QTest::newRow("125 of 22: 2.5 rounds to 2") << 22 << 125 << true;
    QTest::newRow("175 of 22: 3.5 rounds to 4") << 22 << 175 << false;
    QTest::newRow("0: no bar") << 50 << 0 << false;
}

void tst_AeroPanel::progressBar()
{
    QFETCH(int, width);
    QFETCH(int, progress);
    QFETCH(bool, edges);
    TAeroPanel panel;
    makePlain(panel, 160, width, 10);
    panel.SetDrawEdges(edges ? TDrawEdges::All() : TDrawEdges());
    panel.SetProgressColorOffset(30);
    panel.SetProgress(progress); // draws at once
    // No DoDraw follows, so the pixels below are the ones SetProgress itself painted; the cleared
    // mark confirms it.
    QVERIFY(!panel.RequiresUpdate());
    // Two pixels are taken off the width even when no edges are drawn: 500 of 202 is 0.5 × 200 =
    // 100.
    const double exact = progress / 1000.0 * (width - 2);
    // nearbyint follows the default rounding mode, halves to even. std::round would turn 2.5 into
    // 3 and fail the row with 125 of 22.
    const int barRight = progress > 0 ? int(std::nearbyint(exact)) : 0;
    // With edges on, the first and last columns hold the outline colour and are left out. Row y =
    // 5 of the 10 lies clear of the top and bottom outline.
    const int first = edges ? 1 : 0;
    for (int x = first; x < width - first; ++x) {
        const TColor expected = x < barRight ? greyAdjusted(160, 30) : grey(160);
        QCOMPARE(pixel(panel.DoubleBuffer(), x, 5), expected);
    }
}

void tst_AeroPanel::centredImagesAndCaption()
{
    const auto list = solidList({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    TAeroPanel panel;
    makePlain(panel, 230, 100, 30);
    panel.SetAlignment(taLeftJustify);
    panel.SetImages(list.get(), 0);
    panel.SetImageIndex(0, 0);
    panel.SetImages(list.get(), 1);
    panel.SetImageIndex(1, 1);
    panel.SetCaption(QStringLiteral("Hi"));
    panel.DoDraw();
    // Start (100 − 32) div 2 = 34; the next after 16 + 4; the caption after 16 + 4 more.
    QCOMPARE(panel.ImageRect(0), QRect(34, 7, 16, 16));
    // Images are centred vertically as well: (30 − 16) div 2 = 7, so they cover rows 7 to 22.
    QCOMPARE(panel.ImageRect(1), QRect(54, 7, 16, 16));
    const QImage &image = panel.DoubleBuffer();
    // The four samples pin the image bounds: the column just left of the first image, its first
    // column, its top right pixel, and the bottom left pixel of the second.
    QCOMPARE(pixel(image, 33, 15), grey(230));
    QCOMPARE(pixel(image, 34, 15), RGBColor(255, 0, 0));
    QCOMPARE(pixel(image, 49, 7), RGBColor(255, 0, 0));
    QCOMPARE(pixel(image, 54, 22), RGBColor(0, 0, 255));
    QCOMPARE(panel.CaptionRight(), 74 + textWidth(panel, QStringLiteral("Hi")));
    // The caption (dark on the light panel) begins at 74, not before.
    bool textBefore = false, textAfter = false;
    for (int y = 1; y < 29; ++y) {
        // Columns 70 to 73 are the gap of 4 between the second image, which ends at 69, and the
        // caption. The rows and the right limit of 99 keep the outline out of the scan.
        for (int x = 70; x < 74; ++x)
            textBefore |= pixel(image, x, y) != grey(230);
        for (int x = 74; x < 99; ++x)
            textAfter |= pixel(image, x, y) != grey(230);
    }
    QVERIFY(!textBefore);
    QVERIFY(textAfter);
}

void tst_AeroPanel::imagePlacements_data()
{
    // -1 centres the images, -2 puts them at the right edge, and a positive value counts from the
    // border.
    QTest::addColumn<int>("imageLeft");
    // -1 centres vertically, (40 − 16) div 2 = 12; a positive value counts down from the border.
    QTest::addColumn<int>("imageTop");
    QTest::addColumn<bool>("closeButton");
    QTest::addColumn<int>("filled");   // bit i: slot i has an image
    QTest::addColumn<QRect>("first");  // the first slot's rectangle
    QTest::addColumn<int>("captionX"); // where the caption begins when drawn
    QTest::addColumn<int>("estimate"); // CaptionRight without caption before the first drawing
    // A 120 × 40 panel with border 5.
    QTest::newRow("right edge, caption at the border")
        << -2 << -1 << false << 0b11 << QRect(120 - 32 - 5, 12, 16, 16) << 5 << 5;
    // Left is 5 + 4 = 9, top is 5 + 2 = 7, and the caption follows at 9 + 16 + 4 = 29.
    QTest::newRow("4 right of the border, image top 2")
        << 4 << 2 << false << 0b1 << QRect(9, 7, 16, 16) << 29 << 29;
    // The one row where the two caption values differ: the estimate stays at the border, 5, while
    // the drawing adds the image offset and starts at 9.
    QTest::newRow("4 right of the border without images")
        << 4 << -1 << false << 0 << QRect() << 9 << 5;
    // Slot 3 is drawn in the corner yet still counts in the centring: (120 − 32) div 2 = 44, not
    // 52. The caption follows slot 0 at 44 + 16 + 4 = 64.
    QTest::newRow("close button in slot 3")
        << -1 << -1 << true << 0b1001 << QRect(44, 12, 16, 16) << 64 << 64;
}

void tst_AeroPanel::imagePlacements()
{
    QFETCH(int, imageLeft);
    QFETCH(int, imageTop);
    QFETCH(bool, closeButton);
    QFETCH(int, filled);
    QFETCH(QRect, first);
    QFETCH(int, captionX);
    QFETCH(int, estimate);
    const auto list = solidList({qRgb(0, 160, 0)});
    TAeroPanel panel;
    makePlain(panel, 220, 120, 40);
    panel.SetBorderWidth(5);
    panel.SetImageLeft(imageLeft);
    panel.SetImageTop(imageTop);
    panel.SetCloseButton(closeButton);
    for (int slot = 0; slot < 4; ++slot) {
        if (filled & (1 << slot)) {
            panel.SetImages(list.get(), slot);
            panel.SetImageIndex(0, slot);
        }
    }
    // An empty caption has no width, so CaptionRight equals the place where the caption would
    // begin.
    panel.SetCaption(QString()); // recomputes the estimate
    QCOMPARE(panel.CaptionRight(), estimate);
    panel.DoDraw();
    QCOMPARE(panel.CaptionRight(), captionX);
    // For zero, countr_zero returns the bit width, 32, which is no slot. With nothing filled, slot
    // 0 is looked at instead and must have an empty rectangle.
    const int firstSlot = filled ? std::countr_zero(unsigned(filled)) : 0;
    QCOMPARE(panel.ImageRect(firstSlot), first);
    if (closeButton) {
        // Upper right corner, 3 pixels below the border.
        QCOMPARE(panel.ImageRect(3), QRect(120 - 5 - 16, 5 + 3, 16, 16));
        QCOMPARE(pixel(panel.DoubleBuffer(), 120 - 5 - 16, 8), RGBColor(0, 160, 0));
    }
}

void tst_AeroPanel::captionColourContrasts()
{
    for (int v : {40, 220}) {
        TAeroPanel panel;
        makePlain(panel, v, 80, 24);
        panel.SetCaption(QStringLiteral("MMMM"));
        panel.DoDraw();
        // The strongest contrast in the caption is pure white on dark, pure black on light.
        int extreme = v < 128 ? 0 : 255;
        // Antialiased glyph rims are only mixtures of text and panel colour, so the most extreme
        // pixel is what tells the text colour. If no caption were drawn, the dark panel would
        // yield 40 instead of 255.
        for (int y = 1; y < 23; ++y) {
            for (int x = 1; x < 79; ++x) {
                const int r = ColorRed(pixel(panel.DoubleBuffer(), x, y));
                extreme = v < 128 ? std::max(extreme, r) : std::min(extreme, r);
            }
        }
        QCOMPARE(extreme, v < 128 ? 255 : 0);
    }
}

void tst_AeroPanel::imageClicks()
{
    const auto list = solidList({qRgb(0, 0, 0)});
    TAeroPanel panel;
    makePlain(panel, 200, 100, 30);
    panel.SetImageLeft(10);
    // The images lie at x = 10 and at 10 + 16 + 4 = 30. With the far edge counted, the first takes
    // clicks from 10 to 26 and the second from 30, so 27 falls in the gap.
    for (int slot : {0, 1}) {
        panel.SetImages(list.get(), slot);
        panel.SetImageIndex(0, slot);
    }
    panel.DoDraw();
    QCOMPARE(panel.ImageRect(0), QRect(10, 7, 16, 16));
    QSignalSpy clicks(&panel, &TAeroPanel::OnImageClick);
    struct Case
    {
        QPoint at;
        int slot; // -1: none
    };
    const Case cases[] = {
        {{10, 7}, 0},
        {{26, 23}, 0}, // right and bottom edges count
        {{27, 15}, -1},
        {{30, 15}, 1},
        {{9, 15}, -1},
        {{50, 15}, -1},
    };
    for (const Case &c : cases) {
        // Clearing makes the count below belong to this one press. No release is sent: the signal
        // has to come with the press.
        clicks.clear();
        QTest::mousePress(&panel, Qt::RightButton, {}, c.at);
        QCOMPARE(clicks.size(), c.slot < 0 ? 0 : 1);
        if (c.slot >= 0)
            QCOMPARE(clicks.first().at(1).toInt(), c.slot);
    }
}

void tst_AeroPanel::settersMarkThePicture()
{
    // Inside a shown window, so that a new size reaches the panel at once.
    QWidget window;
    window.resize(100, 50);
    // The window owns the panel and deletes it, hence the reference to a heap object instead of a
    // local one.
    TAeroPanel &panel = *new TAeroPanel(&window);
    panel.resize(40, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto list = solidList({qRgb(0, 0, 0)});
    const std::vector<std::pair<const char *, std::function<void()>>> marking = {
        {"style",
         [&] {
             panel.SetAeroStyle(asRound);
         }},
        {"direction",
         [&] {
             panel.SetAeroDirection(adLeftRight);
         }},
        {"colour",
         [&] {
             panel.SetColor(0x336699);
         }},
        {"edges",
         [&] {
             panel.SetDrawEdges(TDrawEdges{deTop});
         }},
        {"caption",
         [&] {
             panel.SetCaption(QStringLiteral("x"));
         }},
        {"size",
         [&] {
             panel.resize(41, 20);
         }},
    };
    for (const auto &[name, change] : marking) {
        // Every step starts from a drawn, unmarked picture; otherwise the mark left by the
        // previous change would hide a setter that sets none.
        panel.DoDraw();
        QVERIFY(!panel.RequiresUpdate());
        change();
        QVERIFY2(panel.RequiresUpdate(), name);
    }
    // Image slots are plain stores: owners follow them with FullRefresh.
    panel.DoDraw();
    panel.SetImages(list.get(), 2);
    panel.SetImageIndex(0, 2);
    QVERIFY(!panel.RequiresUpdate());
    // A paint draws a marked picture once.
    panel.SetColor(grey(90));
    // No events have run since SetColor, so the mark cannot have been cleared by a paint yet.
    QVERIFY(panel.RequiresUpdate());
    // grab() renders the widget through its paint event, so this goes the way of a real paint
    // instead of calling DoDraw directly.
    const QImage shown = panel.grab().toImage();
    QVERIFY(!panel.RequiresUpdate());
    QCOMPARE(pixel(shown, 20, 10), pixel(panel.DoubleBuffer(), 20, 10));
}

void tst_AeroPanel::onPaintDrawsOnThePicture()
{
    TAeroPanel panel;
    makePlain(panel, 200, 20, 20);
    // The handler gets the painter of the buffered picture during DoDraw, so what it paints stays
    // in DoubleBuffer().
    connect(&panel, &TAeroPanel::OnPaint, this, [](TAeroPanel *, QPainter &canvas) {
        canvas.fillRect(QRect(5, 5, 1, 1), QColor(1, 2, 3));
    });
    panel.DoDraw();
    QCOMPARE(pixel(panel.DoubleBuffer(), 5, 5), RGBColor(1, 2, 3));
}

void tst_AeroPanel::flowLayoutWrapsAndGrows()
{
    QWidget window;
    window.resize(200, 100);
    TAeroPanel &panel = *new TAeroPanel(&window);
    panel.resize(100, 10);
    panel.SetFlowStyle(fsLeftRightTopBottom);
    panel.SetAutoWrap(true);
    panel.SetAutoSizeHeight(true);
    QList<TAeroButton *> buttons;
    for (int i = 0; i < 3; ++i) {
        auto *button = new TAeroButton(&panel);
        button->resize(40, 25);
        buttons << button;
    }
    // Switched on last, with the children already in place, and it lays them out at once: the
    // checks below run without the event loop. The window is still unshown, so children that are
    // merely not visible yet do take a place.
    panel.SetUseFlowPanel(true);
    // Two fit a row (the third would touch the right edge at 120 ≥ 100) and the third wraps.
    QCOMPARE(buttons[0]->geometry(), QRect(0, 0, 40, 25));
    QCOMPARE(buttons[1]->geometry(), QRect(40, 0, 40, 25));
    QCOMPARE(buttons[2]->geometry(), QRect(0, 25, 40, 25));
    // Top of the last row plus its tallest child plus 2, which grows the panel from 10 to 52.
    QCOMPARE(panel.height(), 25 + 25 + 2);

    // A hidden child takes no place; the layout follows later changes by itself.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    buttons[1]->hide();
    // The layout follows from the event loop, so these checks poll. The third button now fits the
    // first row, 40 + 40 = 80 < 100.
    QTRY_COMPARE(buttons[2]->geometry(), QRect(40, 0, 40, 25));
    QTRY_COMPARE(panel.height(), 25 + 2);
    // 70 + 40 = 110 ≥ 100 pushes the other button to a second row, which starts at 30, the new
    // height of the first.
    buttons[0]->resize(70, 30);
    QTRY_COMPARE(buttons[2]->geometry(), QRect(0, 30, 40, 25));
    QTRY_COMPARE(panel.height(), 30 + 25 + 2);
}

void tst_AeroPanel::flowPlacement_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("autoWrap");
    QTest::addColumn<QList<QRect>>("places");
    QTest::addColumn<int>("autoHeight");
    // Three children 40 × 25, 30 × 10 and 40 × 20 in the area (5, 5, 100, 50).
    QTest::newRow("left to right, no wrap")
        << int(fsLeftRightTopBottom) << false
        << QList<QRect>{{5, 5, 40, 25}, {45, 5, 30, 10}, {75, 5, 40, 20}} << 5 + 25 + 2;
    // The new row starts at 5 + 25 = 30, and its height counts afresh: 20, not 25, goes into the
    // total.
    QTest::newRow("left to right, wrap at 75 + 40 ≥ 105")
        << int(fsLeftRightTopBottom) << true
        << QList<QRect>{{5, 5, 40, 25}, {45, 5, 30, 10}, {5, 30, 40, 20}} << 30 + 20 + 2;
    // From the right edge 105 the places are 65 and 35; the third would be at −5 and wraps. The
    // limit is 0, not the area's left edge at 5.
    QTest::newRow("right to left, wrap once x ≤ 0")
        << int(fsRightLeftTopBottom) << true
        << QList<QRect>{{65, 5, 40, 25}, {35, 5, 30, 10}, {65, 30, 40, 20}} << 30 + 20 + 2;
    // y runs 5, then 5 + 25 + 1 = 31, then 42. The next column starts at 5 + 40 = 45. The total
    // uses y already advanced past the last child, 5 + 20 + 1 = 26, and the 25 of the first
    // column.
    QTest::newRow("top to bottom, one pixel apart, wrap at 42 + 20 ≥ 55")
        << int(fsTopBottomLeftRight) << true
        << QList<QRect>{{5, 5, 40, 25}, {5, 31, 30, 10}, {45, 5, 40, 20}} << 26 + 25 + 2;
    // Children are aligned to the right edge of their column: 105 − 40 = 65 and 105 − 30 = 75. The
    // third would reach y = 20 − 20 = 0 and wraps to the column ending at 65, so x = 25 and y = 55
    // − 20 = 35.
    QTest::newRow("bottom to top, right to left, wrap once y ≤ 0")
        << int(fsBottomTopRightLeft) << true
        << QList<QRect>{{65, 30, 40, 25}, {75, 20, 30, 10}, {25, 35, 40, 20}} << 35 + 25 + 2;
    // Each child stands on the bottom edge: 55 − 25 = 30, 55 − 10 = 45, 55 − 20 = 35. y itself
    // stays at 55, so the total goes beyond the area.
    QTest::newRow("left to right from the bottom")
        << int(fsLeftRightBottomTop) << false
        << QList<QRect>{{5, 30, 40, 25}, {45, 45, 30, 10}, {75, 35, 40, 20}} << 55 + 25 + 2;
}

void tst_AeroPanel::flowPlacement()
{
    QFETCH(int, style);
    QFETCH(bool, autoWrap);
    QFETCH(QList<QRect>, places);
    QFETCH(int, autoHeight);
    // The placement is computed from sizes alone, so no widgets are needed here.
    const TFlowPlacement placement = FlowPlace(QRect(5, 5, 100, 50),
                                               TFlowStyle(style),
                                               autoWrap,
                                               {QSize(40, 25), QSize(30, 10), QSize(40, 20)});
    QCOMPARE(QList<QRect>(placement.places.begin(), placement.places.end()), places);
    // The same sum as the panel's automatic height in flowLayoutWrapsAndGrows, including the extra
    // 2.
    QCOMPARE(placement.y + placement.maxHeight + 2, autoHeight);
}

void tst_AeroPanel::movedButtonShowsThePanelAtItsNewPlace()
{
    QWidget window;
    window.resize(200, 60);
    TAeroPanel &panel = *new TAeroPanel(&window);
    panel.setGeometry(0, 0, 200, 40);
    // A picture that differs along the panel, so that a button's copy tells where it was made.
    connect(&panel, &TAeroPanel::OnPaint, this, [](TAeroPanel *, QPainter &canvas) {
        // Each column has its own colour, with x as the red value. A copy made at x = 50 starts
        // with red 50, one made at 0 with red 0.
        for (int x = 0; x < 200; ++x)
            canvas.fillRect(QRect(x, 0, 1, 40), QColor(x, 255 - x, 90));
    });
    QList<TAeroButton *> buttons;
    for (int i = 0; i < 2; ++i) {
        auto *button = new TAeroButton(&panel);
        button->resize(50, 24);
        // The button then shows the panel's picture beneath it. It has no caption, so its buffer
        // can be compared with the panel's pixels directly.
        button->SetUseParent(true);
        buttons << button;
    }
    panel.SetUseFlowPanel(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.grab();
    const auto showsPanel = [&](TAeroButton *button) {
        return button->DoubleBuffer() == panel.DoubleBuffer().copy(button->geometry());
    };
    QVERIFY(showsPanel(buttons[1]));
    // The panel keeps its picture; the moved button draws its own again at the next paint.
    buttons[0]->hide();
    // The flow moves the remaining button from x = 50 to 0; if it kept its old copy, the last
    // check would find reds 50 to 99 instead of 0 to 49.
    QTRY_COMPARE(buttons[1]->geometry(), QRect(0, 0, 50, 24));
    QVERIFY(!panel.RequiresUpdate());
    window.grab();
    QVERIFY(showsPanel(buttons[1]));
}

void tst_AeroPanel::markedPanelRedrawsNestedButtons()
{
    TAeroPanel panel;
    panel.resize(120, 40);
    panel.SetColor(0xB48246);
    auto *direct = new TAeroButton(&panel);
    direct->setGeometry(10, 5, 30, 20);
    direct->SetUseParent(true);
    // A plain widget between panel and button: the walk has to reach buttons at a deeper level,
    // not only direct children.
    auto *holder = new QWidget(&panel);
    holder->setGeometry(50, 4, 60, 30);
    auto *nested = new TAeroButton(holder);
    nested->setGeometry(7, 3, 30, 20);
    nested->SetUseParent(true);

    auto showsPanel = [&](TAeroButton *button) {
        // geometry() is relative to the direct parent, so the nested button needs its place mapped
        // to the panel: (50 + 7, 4 + 3) = (57, 7).
        const QPoint at = button->mapTo(&panel, QPoint(0, 0));
        return button->DoubleBuffer() == panel.DoubleBuffer().copy(QRect(at, button->size()));
    };
    panel.DoDraw();
    QVERIFY(showsPanel(direct));
    QVERIFY(showsPanel(nested));

    // A new colour only marks the picture; the next paint draws it and the buttons follow.
    panel.SetColor(0x2050A0);
    QVERIFY(panel.RequiresUpdate());
    // The QImage is held by value, so it keeps the old pixels when the button draws anew.
    const QImage before = direct->DoubleBuffer();
    panel.grab();
    QVERIFY(!panel.RequiresUpdate());
    QVERIFY(direct->DoubleBuffer() != before);
    QVERIFY(showsPanel(direct));
    QVERIFY(showsPanel(nested));
}

void tst_AeroPanel::failingButtonEndsTheWalk()
{
    TAeroPanel panel;
    panel.resize(80, 30);
    auto *first = new TFailingButton(&panel);
    first->resize(20, 20);
    auto *second = new TFailingButton(&panel);
    second->resize(20, 20);
    // Has to be registered before DoDraw, and the test fails if the warning does not come. The
    // exception thus ends as a logged message and does not leave DoDraw.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Redrawing a button .*no picture"));
    panel.DoDraw();
    // The panel's picture stays drawn; the walk stopped at the first failure.
    QVERIFY(!panel.RequiresUpdate());
    QCOMPARE(panel.DoubleBuffer().size(), QSize(80, 30));
    // Both buttons fail, so the sum is 1 whichever is visited first; 2 would mean the walk went on
    // after a failure.
    QCOMPARE(first->draws + second->draws, 1);
}

void tst_AeroPanel::fontCheckBoxDrawsItsCaption()
{
    TFontCheckBox box;
    box.SetCaption(QStringLiteral("MMMM"));
    // The caption is kept apart from the inherited text, which stays empty, so the base class has
    // no text of its own to draw.
    QVERIFY(box.text().isEmpty());
    QCOMPARE(box.Caption(), QStringLiteral("MMMM"));
    box.SetFontColor(RGBColor(255, 0, 0));
    box.resize(box.sizeHint());
    // 20 pixels are set aside for the check mark box, and the size hint must leave room for the
    // whole caption after them.
    QVERIFY(box.width() >= 20 + textWidth(box, QStringLiteral("MMMM")));
    const QImage image = box.grab().toImage();
    // Starting at the image width means that a picture without red would pass the position check
    // below, so the pixel count is needed as well.
    int redLeft = image.width(), redPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The limits leave room for slightly blended pixels while excluding greys and the
            // light background.
            if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60) {
                redLeft = std::min(redLeft, x);
                ++redPixels;
            }
        }
    }
    QVERIFY(redPixels > 10);
    QVERIFY(redLeft >= 20);
}

QTEST_MAIN(tst_AeroPanel)
#include "tst_aeropanel.moc"
