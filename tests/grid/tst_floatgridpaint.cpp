// The data grid's cells painted into images and read back by pixels: the paint lock, the fixed
// look, two-line headers, the selection shade, percentage bars, push buttons, check boxes and
// the rendering onto another canvas; and the cells as a screen reader names them.
#include "controls/aeropaint.h"
#include "foundation/formatsettings.h"
#include "foundation/numbertexts.h"
#include "grid/gridmodule.h"
#include "grid/gridpictures.h"
#include "grid/tfloatgrid.h"
#include "grid/tgridaccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QTest>

namespace {

// The ground the images are filled with before painting: a pixel that is still magenta was never
// painted. Its grey value is 127, so it does not count as ink either.
const QColor kMagenta(255, 0, 255);

// Grey runs from 0 to 255. Pure blue text has 39 and is ink; the pale percentage bar has 240 and
// is not.
bool isInk(QRgb pixel)
{
    return qGray(pixel) < 110;
}

// The dark pixels inside area.
int inkIn(const QImage &image, const QRect &area)
{
    // QRect's right and bottom are the last pixels inside, hence the <= in both loops. The area
    // has to lie within the image, and an empty one gives 0.
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ink += isInk(image.pixel(x, y));
    return ink;
}

// The runs of rows holding ink: one per line of text.
int lineCount(const QImage &image)
{
    // Ink in rows 3 to 11 and again in 21 to 29 gives 2. A gap inside one letter splits a line
    // only if no other letter has ink in that row of pixels.
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y) {
        const bool inked = inkIn(image, QRect(0, y, image.width(), 1)) > 0;
        // Adds 1 only on the first inked row after a blank one.
        lines += inked && !inLine;
        inLine = inked;
    }
    return lines;
}

// One cell painted on a canvas of its own size, as the grid would paint it on screen.
QImage paintCell(TFloatGrid &grid,
                 int col,
                 int row,
                 TGridDrawState state = {},
                 double scale = 0,
                 bool withButtons = false)
{
    // The size is read at each call, so a case that changes a row height must do so before it
    // paints. Two images can be equal only if their cells have the same size.
    QImage image(grid.ColWidths(col), grid.RowHeights(row), QImage::Format_RGB32);
    image.fill(kMagenta);
    QPainter painter(&image);
    // A painter on an image does not start with the grid's font, and the text would come out in
    // another one.
    painter.setFont(grid.font());
    grid.PaintCell(painter, col, row, image.rect(), state, true, scale, withButtons);
    return image;
}

// A system colour such as clBtnShadow is only a name for a colour, so ColorToRGB has to resolve it
// before it can be compared with a pixel.
QColor qcolorOf(TColor color)
{
    return QColor(ColorToQRgb(ColorToRGB(color)));
}

// A grid with a fixed row and column and one data column of format.
void setUp(TFloatGrid &grid, const QString &format)
{
    grid.SetColCount(2);
    grid.SetRowCount(4);
    grid.SetDefaultColWidth(80);
    grid.SetFormats({QStringLiteral("$"), format});
    grid.SetFormatType(ftColumn);
    // Many checks take Qt::white for the untouched ground of a data cell, so the colour must not
    // come from the desktop's palette.
    grid.SetColor(clWhite);
}

} // namespace

// The cases run in the order they are written and share two things: the locale and accessibility
// set up in initTestCase, and the grid module's pictures, which picturesOfTheModule unloads and
// has to load again for the cases after it.
class TestFloatGridPaint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The expected texts, such as "1.50", are written with a decimal point, whatever the
        // locale of the machine.
        QLocale::setDefault(QLocale::c());
        // Has to happen before accessibleNames asks for the grid's interface, which it expects to
        // be a TGridAccessible.
        InstallGridAccessibility();
    }

    void lockStopsCellsButNotTheRendering()
    {
        QWidget parent;
        // Declared after its parent, the grid is destroyed first and takes itself out of the
        // parent's children. The other way round the parent would delete an object that lives on
        // the stack.
        TFloatGrid grid(&parent);
        setUp(grid, QStringLiteral("0.00"));
        grid.SetCells(1, 1, QStringLiteral("123"));
        grid.resize(300, 200);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // One pixel less on each side keeps the grid lines out of the count.
        const QRect cell = grid.CellRect(1, 1).adjusted(1, 1, -1, -1);
        QImage screen(grid.viewport()->size(), QImage::Format_RGB32);
        grid.viewport()->render(&screen);
        // Without the lock the text is there; otherwise finding no ink below would prove nothing.
        QVERIFY(inkIn(screen, cell) > 0);

        grid.SetLockCount(1);
        // The ink of the first rendering has to go, or it would be counted again.
        screen.fill(Qt::white);
        grid.viewport()->render(&screen);
        QCOMPARE(inkIn(screen, cell), 0);

        QImage copy(400, 200, QImage::Format_RGB32);
        copy.fill(Qt::white);
        QPainter painter(&copy);
        // The lock is still set here: it holds back the painting of the viewport, not this
        // rendering.
        grid.DrawGridToEx(painter, 0, 0, {0, 0, 1, 3}, 1);
        painter.end();
        // The first data cell starts after the fixed column and row and their lines, and one pixel
        // more is left out: with a width of 80 and a height of 18 that is (82, 20).
        const QRect copied(grid.ColWidths(0) + 2, grid.RowHeights(0) + 2, 70, 16);
        QVERIFY(inkIn(copy, copied) > 0);
    }

    void fixedLookShowsTheRowCaption()
    {
        QWidget parent;
        TFloatGrid grid(&parent);
        setUp(grid, QStringLiteral("f"));
        // A colour of its own, so that the pixel checked below cannot be the white of a data cell.
        grid.SetFixedColor(RGBColor(200, 220, 240));
        grid.SetCells(1, 1, QStringLiteral("own text"));
        // The cell holds a text but shows none: an "f" cell shows what stands in the fixed column
        // of its row, and that is still empty.
        QCOMPARE(inkIn(paintCell(grid, 1, 1), QRect(0, 0, 80, 18)), 0);
        grid.SetCells(0, 1, QStringLiteral("Alpha"));
        const QImage image = paintCell(grid, 1, 1);
        QVERIFY(inkIn(image, image.rect()) > 0);
        QCOMPARE(image.pixelColor(1, 1), QColor(200, 220, 240));
        // The same caption as the fixed cell beside it, in the same place.
        grid.SetCells(0, 2, QStringLiteral("Alpha"));
        QCOMPARE(paintCell(grid, 1, 2), image);
    }

    void twoLineHeader()
    {
        QWidget parent;
        TFloatGrid grid(&parent);
        setUp(grid, QStringLiteral("0.00"));
        grid.SetCells(1, 0, QStringLiteral("Flow [m3/h]"));
        // Twice the default height of 18, which is room enough for two lines.
        grid.SetRowHeights(0, 36);
        QImage image = paintCell(grid, 1, 0);
        QCOMPARE(lineCount(image), 2);
        QVERIFY(inkIn(image, QRect(0, 0, 80, 18)) > 0);
        // Rows 19 to 35. Each half is checked on its own, so that both lines could not have landed
        // in the same one.
        QVERIFY(inkIn(image, QRect(0, 19, 80, 17)) > 0);

        // Above the default height but not two lines high: the whole text in the upper half.
        grid.SetRowHeights(0, 25);
        image = paintCell(grid, 1, 0);
        QCOMPARE(lineCount(image), 1);
        // The halves are compared instead of asking for an empty lower one, because the brackets
        // may reach past the middle.
        QVERIFY(inkIn(image, QRect(0, 0, 80, 12)) > inkIn(image, QRect(0, 13, 80, 12)));
        // Wider than "Flow" alone.
        grid.SetCells(1, 0, QStringLiteral("Flow"));
        // image still holds the longer header, painted at the same height of 25, so the two
        // amounts of ink can be compared directly.
        QVERIFY(inkIn(image, image.rect()) > inkIn(paintCell(grid, 1, 0), image.rect()));
    }

    void selectionShadesTheCell()
    {
        QWidget parent;
        TFloatGrid grid(&parent);
        setUp(grid, QStringLiteral("0.00"));
        grid.SetCells(1, 1, QStringLiteral("8"));
        const QImage plain = paintCell(grid, 1, 1);
        // There is no draw handler yet, so the selection shades the cell although the grid has no
        // focus. With a handler set, further down, the same call leaves it unshaded.
        const QImage selected = paintCell(grid, 1, 1, gdSelected);
        QCOMPARE(plain.pixelColor(1, 1), QColor(Qt::white));
        const QColor shade(ColorToQRgb(AdjustHLS(clWhite, 0, -50, 0)));
        // Makes sure the expected shade differs from white, or the next check would pass for a
        // cell without any shade.
        QVERIFY(shade.lightness() < 255);
        QCOMPARE(selected.pixelColor(1, 1), shade);
        // The text keeps its colour: the darkest pixel is the same in both.
        auto darkest = [](const QImage &image) {
            int gray = 255;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    gray = std::min(gray, qGray(image.pixel(x, y)));
            return gray;
        };
        QCOMPARE(darkest(selected), darkest(plain));

        // Unfocused with a draw handler, the cell is painted and handed over unselected.
        std::vector<TGridDrawState> states;
        grid.SetOnDrawCell([&](TFloatGrid *,
                               QPainter *canvas,
                               int,
                               int,
                               const QRect &,
                               TGridDrawState state,
                               bool,
                               bool &) {
            // When the handler is called, the canvas already carries the cell's background as its
            // brush.
            QCOMPARE(canvas->brush().color(), QColor(Qt::white));
            states.push_back(state);
        });
        // What follows holds only without focus; the parent is never shown here, so the grid
        // cannot have it.
        QVERIFY(!grid.hasFocus());
        // The handler leaves its last argument alone, so the grid still draws the text itself and
        // the image can equal the plain one.
        QCOMPARE(paintCell(grid, 1, 1, gdSelected), plain);
        QCOMPARE(states.size(), size_t(1));
        QCOMPARE(states.front(), TGridDrawState());

        // A handler that draws the cell itself leaves the canvas as it was.
        grid.SetOnDrawCell([](TFloatGrid *,
                              QPainter *canvas,
                              int,
                              int,
                              const QRect &rect,
                              TGridDrawState,
                              bool,
                              bool &defaultDraw) {
            canvas->fillRect(rect, Qt::green);
            canvas->setPen(Qt::red);
            defaultDraw = false;
        });
        QImage image(80, 18, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setPen(Qt::blue);
        // Called directly and not through paintCell, because the painter's pen has to be looked at
        // afterwards.
        grid.PaintCell(painter, 1, 1, image.rect(), {}, true, 0, false);
        // The handler's red pen is gone: what it sets on the canvas does not reach the caller.
        QCOMPARE(painter.pen().color(), QColor(Qt::blue));
        painter.end();
        // Pure green in the middle of the cell: with defaultDraw false the grid paints nothing
        // over it.
        QCOMPARE(image.pixelColor(40, 9), QColor(Qt::green));
    }

    void cellColourEvents()
    {
        QWidget parent;
        TFloatGrid grid(&parent);
        setUp(grid, QStringLiteral("0.00"));
        grid.SetCells(1, 1, QStringLiteral("8"));
        // The colour comes in with the grid's own choice, and a handler that does not touch it
        // keeps that; here only row 1 is changed.
        grid.SetOnGetCellColor([](TFloatGrid *, int, int row, TColor &color) {
            if (row == 1)
                color = RGBColor(255, 255, 0);
        });
        grid.SetOnGetTextColor(
            [](TFloatGrid *, int, int, TColor &color) { color = RGBColor(0, 0, 255); });
        const QImage image = paintCell(grid, 1, 1);
        QCOMPARE(image.pixelColor(1, 1), QColor(255, 255, 0));
        // One pixel of pure blue is enough. The smoothed edges of letters are mixed with the
        // yellow ground and would not match.
        bool blue = false;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                blue |= image.pixelColor(x, y) == QColor(0, 0, 255);
        QVERIFY(blue);
        // A selection shades what the event chose.
        QCOMPARE(paintCell(grid, 1, 1, gdSelected).pixelColor(1, 1),
                 QColor(ColorToQRgb(AdjustHLS(RGBColor(255, 255, 0), 0, -50, 0))));
    }

    void percentageBar_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("barEnd"); // the first column past the bar, -1 for none
        QTest::addColumn<QString>("text");
        // The cell is 80 pixels wide. 150 would make a bar of 120, which has to stop at 80, while
        // the text still says 150.
        QTest::newRow("over 100 fills the cell") << "150" << 80 << "150%";
        // Half of 80 pixels: the bar covers columns 0 to 39, and column 40 is the first past it.
        // The stored number is already a percentage, so 50 shows as 50% and not as 5000%.
        QTest::newRow("half") << "50" << 40 << "50%";
        QTest::newRow("negative shows no bar") << "-20" << -1 << "-20%";
        QTest::newRow("zero is a dash") << "0" << -1 << "-";
        // Times the 80 pixels of the cell, 1e308 is past the largest double of about 1.8e308, yet
        // the bar has to fill the cell. The empty text makes the test work out the shortened
        // caption itself.
        QTest::newRow("beyond the doubles once scaled") << "1e308" << 80 << QString();
    }
    void percentageBar()
    {
        QFETCH(QString, value);
        QFETCH(int, barEnd);
        QFETCH(QString, text);
        QWidget parent;
        TFloatGrid grid(&parent);
        setUp(grid, QStringLiteral("0%"));
        grid.SetCells(1, 1, value);
        const QImage image = paintCell(grid, 1, 1);
        const QColor bar(238, 238, 255);
        // Compares two truths: the first column has the bar's colour exactly when a bar is
        // expected.
        QCOMPARE(image.pixelColor(0, 1) == bar, barEnd > 0);
        if (barEnd > 0) {
            QCOMPARE(image.pixelColor(barEnd - 1, 1), bar);
            // A bar that fills the cell has no column after it: 80 is already outside the image.
            if (barEnd < 80)
                QCOMPARE(image.pixelColor(barEnd, 1), QColor(Qt::white));
        }
        // The text, right-aligned over the bar.
        QImage expected(80, 18, QImage::Format_RGB32);
        // The expected cell is built in the order ground, bar, text. As the text is smoothed
        // against what lies under it, another order would give other pixels.
        expected.fill(Qt::white);
        QPainter painter(&expected);
        painter.setFont(grid.font());
        if (barEnd > 0)
            painter.fillRect(0, 0, barEnd, 18, bar);
        // 74 is the 80 pixels of the cell less a margin of 3 on each side, the same room the text
        // is drawn in below.
        if (text.isEmpty())
            text = painter.fontMetrics().elidedText(
                FormatFloat(QStringLiteral("0%"), value.toDouble(), LocaleFormatSettings()),
                Qt::ElideRight,
                74);
        painter.drawText(QRect(3, 0, 74, 18), Qt::AlignRight | Qt::AlignVCenter, text);
        painter.end();
        QCOMPARE(image, expected);
    }

    void pushButton()
    {
        QWidget parent;
        TFloatGrid grid(&parent);
        setUp(grid, QStringLiteral("pGo"));
        const QImage inactive = paintCell(grid, 1, 1);
        // The caption comes from the format; the cell's text only decides whether the button is
        // active, so any text will do.
        grid.SetCells(1, 1, QStringLiteral("x"));
        const QImage active = paintCell(grid, 1, 1);
        QCOMPARE(inkIn(inactive, inactive.rect()), 0);
        QVERIFY(inkIn(active, active.rect()) > 0);
        // The inactive caption is there, etched in light colours no darker than the shadow.
        int etched = 0;
        const int shadow = qGray(qcolorOf(clBtnShadow).rgb());
        for (int y = 0; y < inactive.height(); ++y)
            for (int x = 0; x < inactive.width(); ++x) {
                const int gray = qGray(inactive.pixel(x, y));
                // No pixel may be darker than the shadow colour, give or take two grey levels for
                // rounding.
                QVERIFY(gray >= shadow - 2);
                etched += gray < 250;
            }
        QVERIFY(etched > 10);
        // "p" alone shows the cell's text as its caption.
        grid.SetFormats({QStringLiteral("$"), QStringLiteral("p")});
        grid.SetCells(1, 1, QStringLiteral("Go"));
        // The same picture by another way: first the caption "Go" stood in the format and the cell
        // held "x", now the cell holds "Go".
        QCOMPARE(paintCell(grid, 1, 1), active);
    }

    void dropDownSquareAndSwatch()
    {
        QWidget parent;
        TFloatGrid grid(&parent);
        setUp(grid, QStringLiteral("[a,b,c]"));
        grid.SetCells(1, 1, QStringLiteral("1"));
        const QImage plain = paintCell(grid, 1, 1);
        const QImage withSquare = paintCell(grid, 1, 1, {}, 0, true);
        // The square is as wide as the row is high. With a height of 18 it takes columns 62 to 79.
        const int side = grid.RowHeights(1);
        const QRect square(80 - side, 0, side, side);
        QVERIFY(withSquare.copy(square) != plain.copy(square));
        // The text keeps its place left of the square.
        QCOMPARE(withSquare.copy(0, 0, 80 - side, side), plain.copy(0, 0, 80 - side, side));
        // No square where the grid may not be edited.
        grid.SetMayEdit(false);
        // Asked for with buttons, yet equal to the cell without them, down to the last pixel.
        QCOMPARE(paintCell(grid, 1, 1, {}, 0, true), plain);

        // A colour cell shows its colour across the cell, and its caption.
        grid.SetFormats({QStringLiteral("$"), QStringLiteral("c")});
        // A colour cell stores the colour as a number, then a comma and its caption.
        grid.SetCells(1, 1, QString::number(RGBColor(10, 120, 200)) + QStringLiteral(",Sea"));
        const QImage swatch = paintCell(grid, 1, 1);
        QCOMPARE(swatch.pixelColor(1, 1), QColor(10, 120, 200));
        // The corner opposite to (1, 1): the colour reaches across the whole cell and is not a
        // small patch at one end.
        QCOMPARE(swatch.pixelColor(78, 16), QColor(10, 120, 200));
        QVERIFY(inkIn(swatch, swatch.rect()) > 0);
    }

    void checkBoxCentred()
    {
        QWidget parent;
        TFloatGrid grid(&parent);
        setUp(grid, QStringLiteral("b"));
        // Taller than the default of 18, so that a box placed from the top by a fixed distance
        // would be found out.
        grid.SetRowHeights(1, 30);
        grid.SetCells(1, 1, QStringLiteral("1"));
        grid.SetCells(1, 2, QStringLiteral("0"));
        const QImage on = paintCell(grid, 1, 1);
        // Starts empty and grows with each pixel that is not white, so it ends as the smallest
        // rectangle around the box. Joining an empty rectangle with another gives the other one.
        QRect box;
        for (int y = 0; y < on.height(); ++y)
            for (int x = 0; x < on.width(); ++x)
                if (on.pixelColor(x, y) != QColor(Qt::white))
                    box |= QRect(x, y, 1, 1);
        QVERIFY(!box.isEmpty());
        QVERIFY(box.width() <= GridCheckSize && box.height() <= GridCheckSize);
        // Equal room on either side, give or take the odd pixel.
        QVERIFY(qAbs(box.left() - (on.width() - 1 - box.right())) <= 1);
        // The last row is height - 1, hence the - 1. A box 13 high in 30 rows, for instance,
        // leaves 8 above and 9 below.
        QVERIFY(qAbs(box.top() - (on.height() - 1 - box.bottom())) <= 1);
        // On, off and disabled each have their own picture.
        grid.SetRowHeights(2, 30);
        // Row 2 was made 30 high as well; otherwise the images would differ by their size alone.
        const QImage off = paintCell(grid, 1, 2);
        QVERIFY(off != on);
        grid.SetCellsEnabled(false);
        QVERIFY(paintCell(grid, 1, 1) != on);
        // The scaled box below is measured against the enabled one.
        grid.SetCellsEnabled(true);
        // Scaled for a larger canvas: twice the size.
        const QImage big = paintCell(grid, 1, 1, {}, 2);
        QRect bigBox;
        for (int y = 0; y < big.height(); ++y)
            for (int x = 0; x < big.width(); ++x)
                if (big.pixelColor(x, y) != QColor(Qt::white))
                    bigBox |= QRect(x, y, 1, 1);
        // The cell's image keeps its size and only the box grows. Asking for half a box more, not
        // for exactly double, leaves room for smoothed edges.
        QVERIFY(bigBox.width() > box.width() + GridCheckSize / 2);
    }

    void picturesOfTheModule()
    {
        // Unloaded first, so that the loading below is seen to be the work of
        // InitializeGridModule.
        FinalizeGridModule();
        QVERIFY(!GridPicturesLoaded());
        InitializeGridModule();
        QVERIFY(GridPicturesLoaded());
        const qreal ratio = qApp->devicePixelRatio();
        QList<QImage> seen;
        for (TGridPicture picture : {TGridPicture::CheckTrue,
                                     TGridPicture::CheckFalse,
                                     TGridPicture::CheckTrueDisabled,
                                     TGridPicture::CheckFalseDisabled,
                                     TGridPicture::Expand,
                                     TGridPicture::Collapse}) {
            const QPixmap &pixmap = GridPicture(picture);
            // The two group glyphs have a size of their own; the four check boxes share the other.
            const int side = picture == TGridPicture::Expand || picture == TGridPicture::Collapse
                                 ? GridGlyphSize
                                 : GridCheckSize;
            // The size is counted in logical pixels: on a screen with a ratio of 2 the pixmap
            // holds twice as many pixels each way and still passes.
            QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(side, side));
            QCOMPARE(pixmap.devicePixelRatio(), ratio);
            const QImage image = pixmap.toImage();
            // Each is drawn, and each differs from the others.
            QVERIFY(image.pixelColor(side / 2, side / 2).alpha() > 0
                    || image.pixelColor(side / 2 - 1, side / 2).alpha() > 0);
            // Looking each picture up among the earlier ones compares all pairs by the end of the
            // loop.
            QVERIFY(!seen.contains(image));
            seen.append(image);
        }
    }

    void groupHeaderGlyph()
    {
        QWidget parent;
        TFloatGrid grid(&parent);
        setUp(grid, QStringLiteral("0.00"));
        // Column 0 has to be a data column here, for the headers are drawn in it.
        grid.SetFixedCols(0);
        grid.SetRowCount(6);
        // The event overrides the column's format row by row: 1, 3 and 5 become headers, which
        // leaves rows 2 and 4 as groups of a single row.
        grid.SetOnGetCellFormat(
            [](TFloatGrid *, int, int row, QString &format, const TComboItems *&, bool &) {
                if (row == 1 || row == 3 || row == 5)
                    format = QStringLiteral("h");
            });
        // The glyph is centred in the height of the row and starts 4 pixels from the left edge.
        const int top = (grid.RowHeights(1) - GridGlyphSize) / 2;
        auto glyph = [&](int row) {
            return paintCell(grid, 0, row).copy(4, top, GridGlyphSize, GridGlyphSize);
        };
        auto picture = [&](TGridPicture which) {
            // Built in the same pixel format as paintCell's image, since images of different
            // formats do not compare as equal. The pixmap is drawn over the fixed colour because
            // that is the ground of a header.
            QImage image(GridGlyphSize, GridGlyphSize, QImage::Format_RGB32);
            image.fill(qcolorOf(grid.FixedColor()));
            QPainter painter(&image);
            painter.drawPixmap(image.rect(), GridPicture(which));
            return image;
        };
        // The picture names what a click would do: an open group shows Collapse, a closed one
        // Expand.
        QCOMPARE(glyph(1), picture(TGridPicture::Collapse));
        // Row 2 is the whole first group, so giving it the height -1 closes the group without a
        // click.
        grid.SetRowHeights(2, -1);
        QCOMPARE(glyph(1), picture(TGridPicture::Expand));
        // The next group starts at the next header; the last row has no glyph.
        QCOMPARE(glyph(3), picture(TGridPicture::Collapse));
        QImage plain(GridGlyphSize, GridGlyphSize, QImage::Format_RGB32);
        plain.fill(qcolorOf(grid.FixedColor()));
        // Header 5 has no rows under it, so there is nothing to open or close and only the ground
        // is left.
        QCOMPARE(glyph(5), plain);
        // The caption stands right of the glyph.
        grid.SetCells(0, 1, QStringLiteral("Pumps"));
        const QImage captioned = paintCell(grid, 0, 1);
        const QRect right(16, 0, 60, captioned.height());
        QVERIFY(inkIn(captioned, right) == 0);
        // Header 3 has no caption, so the difference is the caption of row 1. The check before it
        // found no ink there: the caption is drawn in a colour lighter than the ink limit.
        QVERIFY(captioned.copy(right) != paintCell(grid, 0, 3).copy(right));
    }

    void boldRows_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("makeChangedBold");
        QTest::addColumn<bool>("boldRow");
        QTest::addColumn<bool>("bold");
        QTest::newRow("plain") << false << true << false << false;
        // A changed cell alone is not enough; the grid must also be told to make changes bold.
        QTest::newRow("changed, not made bold") << true << false << false << false;
        QTest::newRow("changed and made bold") << true << true << false << true;
        // A row in the bold list is bold whether or not it changed and whatever the grid's setting
        // for changes.
        QTest::newRow("a bold row") << false << false << true << true;
    }
    void boldRows()
    {
        QFETCH(bool, changed);
        QFETCH(bool, makeChangedBold);
        QFETCH(bool, boldRow);
        QFETCH(bool, bold);
        QWidget parent;
        TFloatGrid grid(&parent);
        setUp(grid, QStringLiteral("$"));
        grid.SetCells(1, 1, QStringLiteral("Wide"));
        // The same text without any mark, as the measure for row 1: only the weight of the letters
        // can make the two differ.
        grid.SetCells(1, 2, QStringLiteral("Wide"));
        grid.SetMakeChangedBold(makeChangedBold);
        // The index comes first and the number of the list second: entry 1 of list 1 marks row 1
        // as changed, entry 1 of list 5 marks it as bold.
        grid.SetBoolList(1, 1, changed);
        grid.SetBoolList(1, 5, boldRow);
        const QImage row1 = paintCell(grid, 1, 1);
        const QImage row2 = paintCell(grid, 1, 2);
        QCOMPARE(inkIn(row1, row1.rect()) > inkIn(row2, row2.rect()), bold);
        // Without bold the rows must match pixel for pixel, not just hold a like amount of ink.
        QCOMPARE(row1 == row2, !bold);
    }

    void renderingOntoAnotherCanvas()
    {
        QWidget parent;
        TFloatGrid grid(&parent);
        setUp(grid, QStringLiteral("0.00"));
        grid.SetColCount(4);
        grid.SetRowCount(5);
        grid.SetFormats({QStringLiteral("$"), QStringLiteral("0.00"), QStringLiteral("i")});
        grid.SetCells(0, 1, QStringLiteral("Row"));
        grid.SetCells(1, 0, QStringLiteral("Head"));
        grid.SetCells(1, 1, QStringLiteral("5"));
        // Each column and row takes one pixel more for its line, so the fixed corner measures 81
        // by 19 at the default height.
        const int fixedW = grid.ColWidths(0) + 1;
        const int fixedH = grid.RowHeights(0) + 1;

        // A range inside the fixed area renders the fixed corner alone, framed in black.
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(kMagenta);
        QPainter painter(&image);
        // The range is left, top, right, bottom in cells, both ends included. The offset of 10 and
        // 20 puts the corner at columns 10 to 90 and rows 20 to 38.
        grid.DrawGridToEx(painter, 10, 20, {0, 0, 0, 0}, 1);
        painter.end();
        QCOMPARE(image.pixelColor(10, 20), QColor(Qt::black));
        QCOMPARE(image.pixelColor(10 + fixedW - 1, 20 + fixedH - 1), QColor(Qt::black));
        // The first pixel past the corner both ways; the two checks after it look right of the
        // corner and below it.
        QCOMPARE(image.pixelColor(10 + fixedW, 20 + fixedH), kMagenta);
        QCOMPARE(image.pixelColor(10 + fixedW + 5, 25), kMagenta);
        QCOMPARE(image.pixelColor(15, 20 + fixedH + 5), kMagenta);
        QCOMPARE(image.pixelColor(15, 25), qcolorOf(grid.FixedColor()));

        // Cells 1..2 of rows 1..2 beside and below the fixed ones.
        image.fill(kMagenta);
        painter.begin(&image);
        grid.DrawGridToEx(painter, 0, 0, {1, 1, 2, 2}, 1);
        painter.end();
        // The fixed column is rendered along with the range, so the picture is 81 + 81 + 81 = 243
        // pixels wide and 19 + 2 * 19 = 57 high, and its last black pixel is (242, 56).
        const int width = fixedW + grid.ColWidths(1) + 1 + grid.ColWidths(2) + 1;
        const int height = fixedH + 2 * (grid.RowHeights(1) + 1);
        QCOMPARE(image.pixelColor(width - 1, height - 1), QColor(Qt::black));
        QCOMPARE(image.pixelColor(width, height - 1), kMagenta);
        QCOMPARE(image.pixelColor(width - 1, height), kMagenta);
        QVERIFY(inkIn(image, QRect(fixedW + 2, fixedH + 2, grid.ColWidths(1) - 4, 14)) > 0);
        // The header "Head" comes along although row 0 is not in the range.
        QVERIFY(inkIn(image, QRect(fixedW + 2, 2, grid.ColWidths(1) - 4, 14)) > 0);
        // Twice the scale: each cell twice as high with its line.
        image = QImage(800, 400, QImage::Format_RGB32);
        image.fill(kMagenta);
        painter.begin(&image);
        grid.DrawGridToEx(painter, 0, 0, {1, 1, 1, 1}, 2);
        painter.end();
        // The lines are scaled too: 2 * 19 for the fixed row and 2 * 19 for the data row make 76,
        // so row 75 is the last one painted.
        const int high = 2 * fixedH + 2 * (grid.RowHeights(1) + 1);
        QCOMPARE(image.pixelColor(0, high - 1), QColor(Qt::black));
        QCOMPARE(image.pixelColor(0, high), kMagenta);
        image.fill(kMagenta);
        painter.begin(&image);
        grid.DrawGridToEx(painter, 0, 0, {1, 1, 2, 2}, 1);
        painter.end();
        // A non-fixed cell gets its row's colour off screen as well.
        QCOMPARE(image.pixelColor(fixedW + 2, fixedH + grid.RowHeights(1) + 3), QColor(Qt::white));
    }

    void accessibleNames()
    {
        QWidget window;
        // This grid belongs to the window, which deletes it.
        auto *grid = new TFloatGrid(&window);
        // formats, stored and names run side by side: entry n of each is about column n, so a new
        // kind of cell needs an entry in all three at the same place.
        const QStringList formats{QStringLiteral("$"),
                                  QStringLiteral("0.00"),
                                  QStringLiteral("i"),
                                  QStringLiteral("$"),
                                  QStringLiteral("b"),
                                  QStringLiteral("[a,b,c]"),
                                  QStringLiteral("&dd-mm-yyyy"),
                                  QStringLiteral("c"),
                                  QStringLiteral("pGo"),
                                  QStringLiteral("*"),
                                  QStringLiteral("r$"),
                                  QStringLiteral("0%"),
                                  QStringLiteral("tdd-mm-yyyy"),
                                  QStringLiteral("\"Fixed\""),
                                  QStringLiteral("f"),
                                  QStringLiteral("p"),
                                  QStringLiteral("x")};
        grid->SetColCount(int(formats.size()));
        grid->SetRowCount(3);
        grid->SetFormats(formats);
        grid->SetFormatType(ftColumn);
        // What the cells hold, not what they show: "2" is the third item of the list, counted from
        // 0, and 45000 is a day number that reads as 15-03-2023.
        const QStringList stored{QStringLiteral("Row 1"),
                                 QStringLiteral("1.5"),
                                 QStringLiteral("7"),
                                 QStringLiteral("text"),
                                 QStringLiteral("1"),
                                 QStringLiteral("2"),
                                 QStringLiteral("45000"),
                                 QStringLiteral("255,Red colour"),
                                 QStringLiteral("x"),
                                 QStringLiteral("secret"),
                                 QStringLiteral("fixed"),
                                 QStringLiteral("50"),
                                 QStringLiteral("15-03-2023"),
                                 QStringLiteral("unseen"),
                                 QStringLiteral("unseen"),
                                 QStringLiteral("Run"),
                                 QStringLiteral("unseen")};
        grid->SetRows(1, stored);
        // Hides row 2, so that one of its cells can be asked for its invisible state at the end.
        grid->SetRowHeights(2, -1);
        window.show();

        // Qt keeps the interface and cleans it up, so it must not be deleted here.
        QAccessibleInterface *view = QAccessible::queryAccessibleInterface(grid);
        auto *table = dynamic_cast<TGridAccessible *>(view);
        QVERIFY(table);
        // The texts "unseen" must not turn up: a quoted format gives its own words, "f" gives the
        // caption of the row and "x" gives nothing.
        const QStringList names{QStringLiteral("Row 1"),
                                QStringLiteral("1.50"),
                                QStringLiteral("7"),
                                QStringLiteral("text"),
                                QStringLiteral("True"),
                                QStringLiteral("c"),
                                QStringLiteral("15-03-2023"),
                                QStringLiteral("Red colour"),
                                QStringLiteral("Go"),
                                QStringLiteral("******"),
                                QStringLiteral("fixed"),
                                QStringLiteral("50%"),
                                QStringLiteral("15-03-2023"),
                                QStringLiteral("Fixed"),
                                QStringLiteral("Row 1"),
                                QStringLiteral("Run"),
                                QString()};
        for (int col = 0; col < names.size(); ++col)
            QCOMPARE(table->Cell(col, 1)->text(QAccessible::Name), names.at(col));

        const QAccessible::State check = table->Cell(4, 1)->state();
        QVERIFY(check.checkable);
        QVERIFY(check.checked);
        grid->SetCells(4, 1, QStringLiteral("0"));
        // The state taken above is a copy and does not follow the grid, so it is asked for anew
        // after the change.
        QVERIFY(!table->Cell(4, 1)->state().checked);
        QCOMPARE(table->Cell(4, 1)->text(QAccessible::Name), QStringLiteral("False"));
        QVERIFY(!table->Cell(3, 1)->state().checkable);
        // The r in front of the format makes the cell read-only; column 3 has the same format
        // without it.
        QVERIFY(table->Cell(10, 1)->state().readOnly);
        QVERIFY(!table->Cell(3, 1)->state().readOnly);
        // The secret is never read out.
        for (QAccessible::Text t :
             {QAccessible::Name, QAccessible::Value, QAccessible::Description})
            QVERIFY(!table->Cell(9, 1)->text(t).contains(QLatin1String("secret")));
        QVERIFY(table->Cell(1, 2)->state().invisible);
        QVERIFY(!table->Cell(1, 1)->state().invisible);
    }
};

// The class is declared in a .cpp file, so the moc output has to be included below for its slots
// to be found.
QTEST_MAIN(TestFloatGridPaint)
#include "tst_floatgridpaint.moc"
