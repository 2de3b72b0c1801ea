// The grid's paint, rendered into images and read back by pixels.
#include "grid/tgridcore.h"
#include "grid/tgridpainter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QStyleFactory>
#include <QTest>

#include <map>

namespace {

// None stands first so that it is the zero value: indexing drawn with a cell that was not painted
// inserts and returns None, which matches neither Background nor Highlight.
enum class TDrawn { None, Background, Highlight };

// Draws through the painter's defaults and records what each cell got.
class TRecordingCells : public TGridCellPainter
{
public:
    TRecordingCells(const TGridCore &core, const TGridPaintStyle &style)
        : fCore(core)
        , fStyle(style)
    {}
    std::map<std::pair<int, int>, TDrawn> drawn;
    // Indexing a cell that was not painted inserts a null QRect, so a test for absence has to use
    // count() instead.
    std::map<std::pair<int, int>, QRect> cellRects;
    // A colour of its own for every cell, or none to keep the background.
    bool fillCells = false;

    // Both overrides write the same entry, so the later call for a cell decides what is recorded.
    // Each then hands its arguments on to the painter's static default, so the pixels are those of
    // the real drawing.
    void PaintCellBackground(QPainter &p,
                             const QRect &rect,
                             const QColor &color,
                             TGridDrawState state,
                             int col,
                             int row) override
    {
        drawn[{col, row}] = TDrawn::Background;
        TGridPainter::DrawCellBackground(p, fCore, fStyle, rect, color, state, col, row);
    }
    void PaintCellHighlight(
        QPainter &p, const QRect &rect, TGridDrawState state, int col, int row) override
    {
        drawn[{col, row}] = TDrawn::Highlight;
        TGridPainter::DrawCellHighlight(p, fCore, fStyle, rect, state, col, row);
    }
    void PaintCell(QPainter &p, int col, int row, const QRect &rect, TGridDrawState) override
    {
        // The rect is stored as the painter passed it, so a shifted header shows up here. The fill
        // covers just this rect, which leaves the lines between the cells visible in the image.
        cellRects[{col, row}] = rect;
        if (fillCells)
            p.fillRect(rect, cellColor(col, row));
    }
    // Red encodes the column and green the row: cell (2, 1) gives (50, 30, 77). Both channels stay
    // within 255 up to index 12, and the blue of 77 sets a cell apart from the white, grey and
    // black of the grid and its lines.
    static QColor cellColor(int col, int row) { return QColor(10 + col * 20, 10 + row * 20, 77); }

private:
    // Both are references: the core and the style must outlive the recorder, and changes made to
    // them before the paint are seen by it.
    const TGridCore &fCore;
    const TGridPaintStyle &fStyle;
};

const QColor kGrid(255, 255, 255);
// At 200 per channel this differs from the 192 of the grey lines, so a fixed cell's background
// cannot be mistaken for a line.
const QColor kFixed(200, 200, 200);

TGridPaintStyle classicStyle()
{
    TGridPaintStyle style;
    style.DrawingStyle = gdsClassic;
    style.Color = kGrid;
    style.FixedColor = kFixed;
    style.Highlight = QColor(0, 0, 255);
    style.Ctl3D = false;
    return style;
}

// The core needs its viewport size before this call, as the image takes its dimensions from it.
// The recorder must be built on the same core and style, because its defaults draw from those and
// not from the arguments here.
QImage render(const TGridCore &core, const TGridPaintStyle &style, TRecordingCells &cells)
{
    QImage image(core.ViewportSize(), QImage::Format_RGB32);
    image.fill(Qt::magenta); // whatever the paint leaves shows
    QPainter painter(&image);
    // The region is the whole image, so no cell in view is left out as needing no paint.
    TGridPainter::Paint(painter, core, style, QRegion(image.rect()), cells);
    return image;
}

} // namespace

// The pixel positions rest on cells of 64 by 24 with a line of 1 between them: column n starts at
// x = 65 * n and row n at y = 25 * n, which puts lines at x = 64, 129, 194 and y = 24, 49, 74.
// Without lines the steps are 64 and 24.
class tst_GridPaint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One named style keeps the themed drawing independent of the desktop the tests run on.
    // QApplication takes ownership of the style object.
    void initTestCase() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }

    void everyPixelPainted()
    {
        TGridCore core;
        core.SetViewportSize({400, 200});
        const TGridPaintStyle style = classicStyle();
        TRecordingCells cells(core, style);
        const QImage image = render(core, style, cells);
        // A step of 3 keeps the scan short yet still lands on lines, for example at x = 129 and y
        // = 24.
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                QVERIFY2(image.pixelColor(x, y) != QColor(Qt::magenta),
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        // Past the last cell: the grid colour.
        QCOMPARE(image.pixelColor(390, 190), kGrid);
        // The lines: black between fixed cells, grey between scrolling ones.
        QCOMPARE(image.pixelColor(64, 10), QColor(Qt::black));
        // x = 129 is the line after column 1, and y = 40 lies inside row 1, which covers 25 to 48.
        QCOMPARE(image.pixelColor(129, 40), QColor(192, 192, 192));
    }

    void lineWidthZero()
    {
        TGridCore core;
        core.SetViewportSize({400, 200});
        core.SetGridLineWidth(0);
        const TGridPaintStyle style = classicStyle();
        TRecordingCells cells(core, style);
        cells.fillCells = true;
        const QImage image = render(core, style, cells);
        // Cells touch: column 1 begins where column 0 ends.
        QCOMPARE(cells.cellRects[std::make_pair(1, 1)], QRect(64, 24, 64, 24));
        QCOMPARE(image.pixelColor(63, 30), TRecordingCells::cellColor(0, 1));
        QCOMPARE(image.pixelColor(64, 30), TRecordingCells::cellColor(1, 1));
        // Row 1 covers y = 24 to 47, so 47 and 48 are neighbouring pixels on the two sides of the
        // border with row 2; x = 130 is inside column 2, which covers 128 to 191.
        QCOMPARE(image.pixelColor(130, 47), TRecordingCells::cellColor(2, 1));
        QCOMPARE(image.pixelColor(130, 48), TRecordingCells::cellColor(2, 2));
    }

    void vertLineOffLeavesGridColour()
    {
        TGridCore core;
        core.SetViewportSize({400, 200});
        // This replaces the whole option set; goVertLine is the line option left out.
        core.StoreOptions(goFixedVertLine | goFixedHorzLine | goHorzLine);
        const TGridPaintStyle style = classicStyle();
        TRecordingCells cells(core, style);
        cells.fillCells = true;
        const QImage image = render(core, style, cells);
        // The gap keeps its width, painted in the grid colour.
        QCOMPARE(cells.cellRects[std::make_pair(2, 1)], QRect(130, 25, 64, 24));
        // The same gap is read in row 1 (y = 30) and in row 2 (y = 60). The filled cells have a
        // blue of 77, so white can only come from the gap.
        QCOMPARE(image.pixelColor(129, 30), kGrid);
        QCOMPARE(image.pixelColor(129, 60), kGrid);
        // The horizontal lines and the fixed lines stay.
        QCOMPARE(image.pixelColor(100, 49), QColor(192, 192, 192));
        // x = 64 borders the fixed column, so goFixedVertLine governs it and not the missing
        // goVertLine.
        QCOMPARE(image.pixelColor(64, 60), QColor(Qt::black));
    }

    void focusedSelected_data()
    {
        QTest::addColumn<int>("options");
        QTest::addColumn<bool>("focusedHighlighted");
        // 0 adds nothing to the default options; the focused cell then stays out of the highlight
        // although it is part of the selection.
        QTest::newRow("plain") << 0 << false;
        QTest::newRow("draw focus selected") << int(goDrawFocusSelected) << true;
        QTest::newRow("row select") << int(goRowSelect) << true;
    }
    void focusedSelected()
    {
        QFETCH(int, options);
        QFETCH(bool, focusedHighlighted);
        TGridCore core;
        core.SetViewportSize({400, 200});
        core.StoreOptions(core.Options() | TGridOptions::fromInt(options));
        // The order matters: the anchor is set to (2, 2) in between, and the last call passes
        // false where the first passes true, so the current cell returns to (1, 1) while the
        // anchor stays behind.
        core.MoveCurrent(1, 1, true, false);
        core.MoveAnchor({2, 2});
        core.MoveCurrent(1, 1, false, false); // current (1, 1), anchor (2, 2)
        TGridPaintStyle style = classicStyle();
        style.Focused = true;
        TRecordingCells cells(core, style);
        const QImage image = render(core, style, cells);
        // Read back from the core, so the check follows the current cell wherever the options let
        // the moves put it.
        const std::pair<int, int> current{core.Col(), core.Row()};
        QCOMPARE(cells.drawn[current] == TDrawn::Highlight, focusedHighlighted);
        QCOMPARE(cells.drawn[std::make_pair(2, 2)], TDrawn::Highlight);
        // Row 3 is outside the selection even when whole rows are selected, so this holds for each
        // data row.
        QCOMPARE(cells.drawn[std::make_pair(3, 3)], TDrawn::Background);
        // (150, 60) is inside cell (2, 2), which starts at (130, 50).
        QCOMPARE(image.pixelColor(150, 60), style.Highlight);
    }

    void editorCellNotPainted()
    {
        TGridCore core;
        core.SetViewportSize({400, 200});
        core.StoreOptions(core.Options() | goEditing);
        TGridPaintStyle style = classicStyle();
        style.EditorShown = true;
        TRecordingCells cells(core, style);
        render(core, style, cells);
        // count() does not insert an entry. The current cell starts at (1, 1), where the editor
        // stands; its neighbour shows that the rest of the row is still painted.
        QVERIFY(!cells.cellRects.count({1, 1}));
        QVERIFY(cells.cellRects.count({2, 1}));
    }

    void pressedGradientHeader()
    {
        TGridCore core;
        core.SetViewportSize({400, 200});
        // Marks the header of column 2 as held down by the left button.
        core.SetHotTrackCell({{2, 0}, true, Qt::LeftButton});
        TGridPaintStyle style = classicStyle();
        style.DrawingStyle = gdsGradient;
        style.GradientStartColor = QColor(255, 255, 255);
        style.GradientEndColor = QColor(100, 100, 100);
        TRecordingCells cells(core, style);
        const QImage image = render(core, style, cells);
        const QRect pressed = core.CellRect(2, 0);
        // The contents of the pressed header move by one pixel each way, while the header beside
        // it keeps its plain rect.
        QCOMPARE(cells.cellRects[std::make_pair(2, 0)], pressed.translated(1, 1));
        QCOMPARE(cells.cellRects[std::make_pair(1, 0)], core.CellRect(1, 0));
        // Dark at the top, light at the bottom: reversed.
        const QColor top = image.pixelColor(pressed.center().x(), pressed.top());
        const QColor bottom = image.pixelColor(pressed.center().x(), pressed.bottom());
        // The gradient runs from 255 to 100, so the limits 245 and 110 leave room for rounding at
        // the two ends. With fillCells off, nothing covers it.
        QVERIFY2(top.red() < 110 && bottom.red() > 245, qPrintable(top.name() + bottom.name()));
        const QRect normal = core.CellRect(1, 0);
        QVERIFY(image.pixelColor(normal.center().x(), normal.top()).red() > 245);
    }

    void rowSelectBarWithoutGaps()
    {
        TGridCore core;
        core.SetViewportSize({400, 200});
        core.StoreOptions(core.Options() | goRowSelect);
        core.MoveCurrent(2, 2, true, false);
        TGridPaintStyle style = classicStyle();
        style.DrawingStyle = gdsThemed;
        style.Style = QApplication::style();
        style.Palette = QApplication::palette();
        style.Highlight = style.Palette.color(QPalette::Highlight);
        TRecordingCells cells(core, style);
        const QImage image = render(core, style, cells);
        const QRect row = core.BoxRect(1, 2, 4, 2);
        // The lines between the selected cells are under the bar.
        const int y = row.center().y();
        // The scan crosses the lines at x = 129, 194 and 259; the 4 pixels left out at each end
        // keep the bar's own edges out of the check.
        for (int x = row.left() + 4; x < row.right() - 4; ++x)
            QVERIFY2(image.pixelColor(x, y) != style.ThemedLine, qPrintable(QString::number(x)));
        // left + 64 is the line at x = 129. The same place 25 pixels lower is in row 3, which is
        // not selected, so there the line shows.
        QVERIFY(image.pixelColor(row.left() + 64, y) != image.pixelColor(row.left() + 64, y + 25));
    }

    void rightToLeftMirrors()
    {
        TGridCore core;
        core.SetViewportSize({400, 200});
        core.SetRightToLeft(true);
        const TGridPaintStyle style = classicStyle();
        TRecordingCells cells(core, style);
        cells.fillCells = true;
        const QImage image = render(core, style, cells);
        QCOMPARE(image.pixelColor(399, 0), TRecordingCells::cellColor(0, 0));
        // x mirrors to 399 - x: column 1 starts at 65 when read from the left, so its first pixel
        // from the right is 334.
        QCOMPARE(image.pixelColor(400 - 66, 30), TRecordingCells::cellColor(1, 1));
        QCOMPARE(image.pixelColor(5, 30), kGrid); // past the last column, on the left
    }
};

QTEST_MAIN(tst_GridPaint)
#include "tst_gridpaint.moc"
