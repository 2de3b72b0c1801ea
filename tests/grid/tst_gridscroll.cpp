// The grid's scroll bars and scrolling, driven through the bars as a user drags and clicks them
// and by a finger's swipe.
#include "grid/tdrawgridex.h"

#include "tests/common/touchswipe.h"

#include <QApplication>
#include <QImage>
#include <QPointingDevice>
#include <QScrollBar>
#include <QScroller>
#include <QSet>
#include <QTest>

#include <memory>

namespace {

// Records the model's requests to move pixels or repaint everything.
class TSeamGrid : public TDrawGridEx
{
public:
    using TDrawGridEx::TDrawGridEx;
    QList<QPoint> scrolls;
    int fullRepaints = 0;

protected:
    // Records the distance and then lets the grid scroll as usual; the area is not kept. Positive
    // dx moves the pixels to the right, negative dy moves them up.
    void GridScrollPixels(int dx, int dy, const QRect &area) override
    {
        scrolls.append(QPoint(dx, dy));
        TDrawGridEx::GridScrollPixels(dx, dy, area);
    }
    void GridInvalidateAll() override
    {
        ++fullRepaints;
        TDrawGridEx::GridInvalidateAll();
    }
};

// Waits for the window to be exposed, so that geometry and scroll bars are settled before a test
// reads them. A QVERIFY failing in here returns from this helper and not from the test that called
// it.
void showGrid(QWidget &grid, const QSize &size)
{
    grid.resize(size);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
}

} // namespace

// The tests act on the QScrollBar objects and read the result from the grid. With one fixed row,
// the bar's value is TopRow() - 1, and rows of zero or negative height count in it too.
class tst_GridScroll : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void allRowsFit()
    {
        TDrawGridEx grid;
        showGrid(grid, {500, 400});
        QVERIFY(!grid.verticalScrollBar()->isVisible());
        QVERIFY(!grid.horizontalScrollBar()->isVisible());
        // With this option a bar that has nothing to scroll stays visible but disabled instead of
        // being hidden.
        grid.SetDisableInactiveScrollbars(true);
        QVERIFY(grid.verticalScrollBar()->isVisible());
        QVERIFY(!grid.verticalScrollBar()->isEnabled());
        // More rows than fit: the bar counts the rows that can come to the top.
        grid.SetRowCount(100);
        QVERIFY(grid.verticalScrollBar()->isEnabled());
        const int visible = grid.VisibleRowCount();
        QCOMPARE(grid.verticalScrollBar()->pageStep(), visible);
        // The top row runs from 1 to 100 - visible and the bar from 0. With 14 visible rows the
        // maximum is 85, which puts row 86 on top and shows 86 to 99.
        QCOMPARE(grid.verticalScrollBar()->maximum(), 100 - visible - 1);
        grid.SetRowCount(3);
        QVERIFY(!grid.verticalScrollBar()->isEnabled());
        grid.SetDisableInactiveScrollbars(false);
        QVERIFY(!grid.verticalScrollBar()->isVisible());
    }

    void lineStepOverHiddenRows()
    {
        TDrawGridEx grid;
        grid.SetRowCount(100);
        showGrid(grid, {400, 300});
        // Heights of 0 and -1 both hide a row, so one step from row 1 has to land on row 4.
        grid.SetRowHeights(2, 0);
        grid.SetRowHeights(3, -1);
        grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(grid.TopRow(), 4);
        // The value is 3 although one step was made: hidden rows keep their places on the bar.
        QCOMPARE(grid.verticalScrollBar()->value(), 3);
        grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(grid.TopRow(), 1);
    }

    void pageSteps()
    {
        TDrawGridEx grid;
        grid.SetRowCount(200);
        showGrid(grid, {400, 300});
        const int visible = grid.VisibleRowCount();
        // A page must be clearly larger than a single line, or the steps below could not be told
        // apart from line steps.
        QVERIFY(visible > 3);
        QScrollBar *bar = grid.verticalScrollBar();
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        // A page moves by one row less than is visible, so the last row shown becomes the top one.
        // With 11 visible rows the tops are 1, 11, 21 and then 11 again.
        QCOMPARE(grid.TopRow(), 1 + visible - 1);
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(grid.TopRow(), 1 + 2 * (visible - 1));
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        QCOMPARE(grid.TopRow(), 1 + visible - 1);
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(grid.TopRow(), 200 - visible);
        QCOMPARE(grid.CellRect(199, 0).isEmpty(), true);
        // At the bar's end the last row, 199, must be in view.
        QVERIFY(!grid.CellRect(1, 199).isEmpty());
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        QCOMPARE(grid.TopRow(), 1);
    }

    void thumbOverManyRows()
    {
        TDrawGridEx grid;
        grid.SetRowCount(100001);
        showGrid(grid, {400, 300});
        QScrollBar *bar = grid.verticalScrollBar();
        const int page = grid.VisibleRowCount();
        // Without tracking, a drag scrolls when the thumb is let go.
        bar->setSliderDown(true);
        // While the slider is held down, this moves the thumb but not the bar's value; letting go
        // turns the position into the value.
        bar->setSliderPosition(bar->maximum() / 2);
        QCOMPARE(grid.TopRow(), 1);
        bar->setSliderDown(false);
        // With 11 visible rows the maximum is 99989, half of it 49994, and the top row 49995. The
        // distance from 50000 is about half a page, hence the tolerance of one page.
        QVERIFY2(qAbs(grid.TopRow() - 50000) <= page, qPrintable(QString::number(grid.TopRow())));
        // Every row can be reached: one thumb place per row.
        bar->setSliderDown(true);
        bar->setSliderPosition(bar->maximum() / 2 + 1);
        bar->setSliderDown(false);
        // One place further on the thumb is exactly one row further in the grid, even at this
        // count.
        QCOMPARE(grid.TopRow(), 1 + bar->maximum() / 2 + 1);
        // With tracking, the grid follows the thumb.
        grid.SetOptions(grid.Options() | goThumbTracking);
        bar->setSliderDown(true);
        bar->setSliderPosition(10);
        // Checked while the thumb is still held, as letting go would scroll in either mode.
        QCOMPARE(grid.TopRow(), 11);
        bar->setSliderDown(false);
    }

    void oneWideColumn()
    {
        TDrawGridEx grid;
        // Without a fixed column the single column is one that scrolls, and being wider than the
        // view it can only scroll by pixels.
        grid.SetFixedCols(0);
        grid.SetColCount(1);
        grid.SetColWidths(0, 2000);
        showGrid(grid, {400, 300});
        QScrollBar *bar = grid.horizontalScrollBar();
        QVERIFY(bar->isVisible());
        // Taken from the viewport and not from the window, because the vertical bar and the frame
        // narrow it. A viewport of 380 gives 1620.
        const int greatest = 2000 - grid.viewport()->width();
        QCOMPARE(bar->maximum(), greatest);
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(grid.Core().ColOffset(), greatest);
        QCOMPARE(grid.CellRect(0, 1).left(), -greatest);
        QCOMPARE(grid.CellRect(0, 1).right(), grid.viewport()->width() - 1);
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        QCOMPARE(grid.Core().ColOffset(), 0);
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        // With a single column a line step moves by the width of a "0" in the grid's font, not by
        // a column.
        QCOMPARE(grid.Core().ColOffset(), grid.fontMetrics().horizontalAdvance(QLatin1Char('0')));
        // The point must still map to column 0 while its left edge lies outside the view; y = 30
        // is in row 1.
        QCOMPARE(grid.MouseCoord(5, 30), (TGridCoord{0, 1}));
        // A wider window pulls the offset back.
        grid.resize(2500, 300);
        // At 2500 the column of 2000 fits, so no offset may remain. The macro keeps processing
        // events until the resize has taken effect.
        QTRY_COMPARE(grid.Core().ColOffset(), 0);
        QVERIFY(!bar->isVisible());
    }

    void screenDistanceRepaints()
    {
        TSeamGrid grid;
        grid.SetRowCount(1000);
        showGrid(grid, {400, 300});
        // Showing the grid makes requests of its own, so both records start afresh here.
        grid.scrolls.clear();
        grid.fullRepaints = 0;
        grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        // 25 is the row height of 24 plus the line of 1; the rows move up.
        QCOMPARE(grid.scrolls, (QList<QPoint>{QPoint(0, -25)}));
        QCOMPARE(grid.fullRepaints, 0);
        grid.scrolls.clear();
        grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        // A page step moves less than the height of the view, so part of the picture can be reused
        // and one pixel scroll is enough.
        QCOMPARE(grid.scrolls.size(), 1);
        QCOMPARE(grid.fullRepaints, 0);
        grid.scrolls.clear();
        // Row 500 is more than a screen away: no pixel on view can be reused, so one full repaint
        // takes the place of a scroll.
        grid.SetTopRow(500);
        QVERIFY(grid.scrolls.isEmpty());
        QCOMPARE(grid.fullRepaints, 1);
        // Columns too: the fixed rows move with them.
        grid.SetColCount(50);
        // Cleared after the change of the column count, so that only requests made by the step are
        // compared.
        grid.scrolls.clear();
        grid.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(grid.scrolls, (QList<QPoint>{QPoint(-65, 0)}));
    }

    void renderDrawsTheCells()
    {
        TDrawGridEx grid;
        // With no fixed cells all rows scroll, so row 0 can leave the view and the last row is
        // 999.
        grid.SetFixedCols(0);
        grid.SetFixedRows(0);
        grid.SetRowCount(1000);
        QSet<QPair<int, int>> drawn;
        grid.SetOnDrawCell(
            [&](TCustomDrawGridEx *sender, int col, int row, const QRect &, TGridDrawState) {
                // The canvas is expected to exist for the length of the callback. A failure here
                // returns from the lambda alone.
                QVERIFY(sender->Canvas());
                drawn.insert({col, row});
            });
        showGrid(grid, {400, 300});
        grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        QImage image(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        // Cells painted while the grid was shown and scrolled are dropped, so the set holds what
        // render() asks for.
        drawn.clear();
        grid.viewport()->render(&image);
        QVERIFY(drawn.contains({0, 999}));
        QVERIFY(drawn.contains({0, grid.TopRow()}));
        QVERIFY(!drawn.contains({0, grid.TopRow() - 1}));
    }

    void deleteRowAndColumn()
    {
        TDrawGridEx grid;
        QList<QPair<int, int>> moves;
        connect(&grid, &TDrawGridEx::OnRowMoved, &grid, [&](int from, int to) {
            moves.append({from, to});
        });
        grid.SetRowHeights(2, 40);
        grid.SetRowHeights(4, 44);
        grid.DeleteRow(2);
        // Deleting row 2 of 5 first moves it to the end, position 4, and then shortens the grid;
        // the signal reports that move.
        QCOMPARE(moves, (QList<QPair<int, int>>{{2, 4}}));
        QCOMPARE(grid.RowCount(), 4);
        // The height of 44 travels with its row from 4 to 3, while the 40 goes with the deleted
        // row.
        QCOMPARE(grid.RowHeights(3), 44);
        grid.SetColWidths(1, 11);
        grid.DeleteColumn(1);
        QCOMPARE(grid.ColCount(), 4);
        QCOMPARE(grid.ColWidths(1), 64);
    }

    void rightToLeftLineStep()
    {
        TSeamGrid grid;
        grid.setLayoutDirection(Qt::RightToLeft);
        grid.SetColCount(50);
        showGrid(grid, {400, 300});
        grid.scrolls.clear();
        grid.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(grid.LeftCol(), 2);
        // Going on to the next column moves the picture to the right here, by the same 65 pixels
        // as to the left in the usual layout.
        QCOMPARE(grid.scrolls, (QList<QPoint>{QPoint(65, 0)}));
        // The command's own mirroring, as keys and panning ask for it.
        grid.ModifyScrollBar(TGridBar::sbHorizontal, TGridScrollCode::scLineUp, 0, true);
        QCOMPARE(grid.LeftCol(), 3);
    }

    void swipe_data()
    {
        // The finger's whole way in pixels; the axis with a value other than 0 is the one that
        // must scroll.
        QTest::addColumn<QPoint>("finger");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("up") << QPoint(0, -240) << false;
        QTest::newRow("left") << QPoint(-240, 0) << false;
        QTest::newRow("right, right to left") << QPoint(240, 0) << true;
    }

    // The rows (or columns) go on past the finger after it lets go, and come to rest.
    void swipe()
    {
        QFETCH(QPoint, finger);
        QFETCH(bool, rightToLeft);
        TDrawGridEx grid;
        if (rightToLeft)
            grid.setLayoutDirection(Qt::RightToLeft);
        // About 10000 pixels of rows and 13000 of columns, against a swipe of 240, leave the glide
        // room before the end.
        grid.SetRowCount(400);
        grid.SetColCount(200);
        showGrid(grid, {400, 300});
        QWidget *viewport = grid.viewport();
        // Half the way lies on each side of the centre, so both ends fall inside the viewport; the
        // next line confirms it.
        const QPoint from = viewport->rect().center() - finger / 2;
        QVERIFY(viewport->rect().contains(from) && viewport->rect().contains(from + finger));
        // What the swipe's axis scrolled, in pixels.
        const auto scrolled = [&] {
            qint64 pixels = 0;
            if (finger.y() != 0) {
                for (int row = 1; row < grid.TopRow(); ++row)
                    pixels += grid.RowHeights(row);
            } else {
                for (int col = 1; col < grid.LeftCol(); ++col)
                    pixels += grid.ColWidths(col);
            }
            return pixels;
        };
        qint64 pixels = 0;
        QVERIFY2(SwipeGlidesOn(viewport, from, finger, scrolled, &pixels),
                 qPrintable(QString::number(pixels)));
        // Only along the swipe; a touch is no click: the current cell stays.
        QCOMPARE(finger.y() != 0 ? grid.LeftCol() : grid.TopRow(), 1);
        QCOMPARE(grid.Row(), 1);
        QCOMPARE(grid.Col(), 1);
    }
};

QTEST_MAIN(tst_GridScroll)
#include "tst_gridscroll.moc"
