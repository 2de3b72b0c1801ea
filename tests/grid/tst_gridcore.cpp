// The grid model without widgets: defaults, dimensions, extents, moves, rescaling and geometry.
#include "grid/tgridcore.h"

#include <QTest>

#include <functional>

namespace {

// Records what the model asks of its view; SizeChanged may be made to throw.
class TRecordingHost : public TGridCoreHost
{
public:
    int sizeChanged = 0;
    // Switched on after the set-up calls of a test, so that only the change under test is refused.
    bool throwOnSizeChanged = false;
    // Each entry is the column's old index followed by its new one.
    QList<QPair<int, int>> columnMoves;
    // Left empty, it lets the model select every cell.
    std::function<bool(int, int)> selectCell;

    void GridSizeChanged(int, int) override
    {
        ++sizeChanged;
        if (throwOnSizeChanged)
            throw EInvalidGridOperation(QStringLiteral("refused by the handler"));
    }
    void GridColumnMoved(int from, int to) override { columnMoves.append({from, to}); }
    bool GridSelectCell(int col, int row) override
    {
        return selectCell ? selectCell(col, row) : true;
    }
};

// Runs the call and returns the message of the EInvalidGridOperation it throws, or an empty text
// if nothing is thrown. Comparing with a message therefore also fails when the call succeeds.
// Other exceptions pass through.
QString refusal(const std::function<void()> &call)
{
    try {
        call();
    } catch (const EInvalidGridOperation &error) {
        return error.Message();
    }
    return {};
}

} // namespace

class tst_GridCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults()
    {
        TGridCore core;
        QCOMPARE(core.ColCount(), 5);
        QCOMPARE(core.RowCount(), 5);
        QCOMPARE(core.FixedCols(), 1);
        QCOMPARE(core.FixedRows(), 1);
        // The first cell that is not fixed: one fixed column and one fixed row put it at (1, 1).
        QCOMPARE(core.Current(), (TGridCoord{1, 1}));
        QCOMPARE(core.Anchor(), (TGridCoord{1, 1}));
        QCOMPARE(core.TopLeft(), (TGridCoord{1, 1}));
        QCOMPARE(core.ColWidths(3), 64);
        QCOMPARE(core.RowHeights(3), 24);
        QVERIFY(core.TabStops(2));
        QCOMPARE(core.GridLineWidth(), 1);
        QCOMPARE(core.Options(),
                 goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect);
        // No memory per column or row until a width is written.
        QVERIFY(!core.HasColWidths());
        QVERIFY(!core.HasRowHeights());
    }

    // SetFixedCols and SetFixedRows demand at least one column or row that is not fixed, so with 5
    // columns the highest count accepted is 4. A refused call leaves the old count in place.
    void fixedCounts()
    {
        TGridCore core;
        QCOMPARE(refusal([&] { core.SetFixedCols(5); }),
                 QStringLiteral("Fixed column count must be less than column count"));
        QCOMPARE(refusal([&] { core.SetFixedRows(7); }),
                 QStringLiteral("Fixed row count must be less than row count"));
        QCOMPARE(refusal([&] { core.SetFixedCols(-1); }),
                 QStringLiteral("Grid index out of range"));
        QCOMPARE(core.FixedCols(), 1);
        core.SetFixedCols(2);
        // The scroll position and the current cell may not lie in fixed columns, so raising the
        // count to 2 pushes both from column 1 to 2.
        QCOMPARE(core.TopLeft(), (TGridCoord{2, 1}));
        QCOMPARE(core.Current(), (TGridCoord{2, 1}));
        // Lowering the count to the fixed count leaves every column fixed.
        core.SetColCount(2);
        QCOMPARE(core.ColCount(), 2);
        QCOMPARE(core.FixedCols(), 2);
        QVERIFY(!core.HasScrollingCells());
    }

    void countsAtLeastOne_data()
    {
        QTest::addColumn<int>("value");
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -3;
    }
    void countsAtLeastOne()
    {
        QFETCH(int, value);
        TGridCore core;
        core.SetColCount(value);
        core.SetRowCount(value);
        QCOMPARE(core.ColCount(), 1);
        QCOMPARE(core.RowCount(), 1);
        // The fixed count starts at 1 and may not exceed the single column that is left.
        QVERIFY(core.FixedCols() <= 1);
    }

    // Writing to an index outside the grid is refused, but reading a width there gives the
    // default: column 5 of a grid with columns 0 to 4 reads as 64.
    void extents()
    {
        TGridCore core;
        core.SetColWidths(2, 100);
        QVERIFY(core.HasColWidths());
        QCOMPARE(core.ColWidths(2), 100);
        QCOMPARE(refusal([&] { core.SetColWidths(5, 10); }),
                 QStringLiteral("Grid index out of range"));
        QCOMPARE(refusal([&] { core.SetRowHeights(-1, 10); }),
                 QStringLiteral("Grid index out of range"));
        QCOMPARE(refusal([&] { core.SetTabStops(5, false); }),
                 QStringLiteral("Grid index out of range"));
        QCOMPARE(core.ColWidths(5), 64);
        // A new default replaces even a width set before.
        core.SetDefaultColWidth(30);
        QVERIFY(!core.HasColWidths());
        QCOMPARE(core.ColWidths(2), 30);
        // New columns take the default, new tab stops are set.
        core.SetTabStops(1, false);
        core.SetColWidths(1, 7);
        core.SetColCount(8);
        QCOMPARE(core.ColWidths(7), 30);
        QVERIFY(core.TabStops(7));
        QVERIFY(!core.TabStops(1));
    }

    // Sizes are multiplied by 3/2 and halves round away from zero: 65 gives 97.5 and then 98, and
    // -3 gives -4.5 and then -5. Columns and rows that were never set scale from the defaults, 64
    // to 96 and 24 to 36.
    void rescale()
    {
        TGridCore core;
        core.SetColWidths(1, 65);
        core.SetColWidths(2, -3);
        core.ChangeScale(3, 2);
        QCOMPARE(core.ColWidths(1), 98);
        QCOMPARE(core.ColWidths(2), -5);
        QCOMPARE(core.ColWidths(0), 96);
        QCOMPARE(core.RowHeights(0), 36);
        QCOMPARE(core.DefaultRowHeight(), 36);
        QCOMPARE(core.DefaultColWidth(), 96);
        // The arrays written by the rescale stay.
        QVERIFY(core.HasRowHeights());
    }

    // The limit applies to the stored widths, not to the count. The refusal must come before
    // anything is changed, so the counts and the width of 80 are checked afterwards.
    void tooLarge()
    {
        TGridCore core;
        core.SetColWidths(1, 80);
        const QString text = refusal([&] { core.SetColCount(TGridCore::kMaxExtentCount + 1); });
        QCOMPARE(text, QStringLiteral("Grid too large for operation"));
        QCOMPARE(core.ColCount(), 5);
        QCOMPARE(core.RowCount(), 5);
        QCOMPARE(core.ColWidths(1), 80);
        // Without stored extents the count itself costs nothing.
        TGridCore plain;
        plain.SetRowCount(TGridCore::kMaxExtentCount + 1);
        QCOMPARE(plain.RowCount(), TGridCore::kMaxExtentCount + 1);
    }

    // Row 8 is gone after the shrink, so the current cell moves to the last row, 3. The selection
    // collapses onto it, even though its other corner (1, 2) still exists.
    void shrinkUnderCurrent()
    {
        TGridCore core;
        core.SetRowCount(10);
        core.MoveCurrent(3, 8, true, false);
        core.MoveAnchor({1, 2});
        QCOMPARE(core.Selection(), (TGridRect{1, 2, 3, 8}));
        core.SetRowCount(4);
        QCOMPARE(core.Current(), (TGridCoord{3, 3}));
        QCOMPARE(core.Selection(), (TGridRect{3, 3, 3, 3}));
    }

    void throwingSizeChangedRestores()
    {
        // Declared before the core, which is given its address, so that it outlives the core.
        TRecordingHost host;
        TGridCore core(&host);
        core.SetFixedCols(3);
        host.throwOnSizeChanged = true;
        // Two columns would also force the fixed count down from 3. When the host throws, both
        // numbers have to return to their old values together.
        QCOMPARE(refusal([&] { core.SetColCount(2); }), QStringLiteral("refused by the handler"));
        QCOMPARE(core.ColCount(), 5);
        QCOMPARE(core.FixedCols(), 3);
        QVERIFY(core.HasScrollingCells());
    }

    // Moving column 1 to 4 shifts columns 2 to 4 one place to the left. Widths, tab stops, the
    // current cell and the anchor all follow their columns, so the current column goes from 1 to 4
    // and the anchor from 4 to 3.
    void moves()
    {
        TRecordingHost host;
        TGridCore core(&host);
        core.SetColCount(6);
        core.SetColWidths(1, 11);
        core.SetColWidths(4, 44);
        core.SetTabStops(1, false);
        core.MoveCurrent(1, 2, true, false);
        core.MoveAnchor({4, 3});
        core.MoveColumn(1, 4);
        QCOMPARE(core.ColWidths(4), 11);
        QCOMPARE(core.ColWidths(3), 44);
        QVERIFY(!core.TabStops(4));
        QVERIFY(core.TabStops(1));
        QCOMPARE(core.Col(), 4);
        QCOMPARE(core.Anchor().X, 3);
        QCOMPARE(host.columnMoves, (QList<QPair<int, int>>{{1, 4}}));
        // A move onto itself is not reported to the host.
        core.MoveColumn(4, 4);
        QCOMPARE(host.columnMoves.size(), 1);
        core.SetRowHeights(2, 5);
        core.MoveRow(2, 1);
        QCOMPARE(core.RowHeights(1), 5);
        QCOMPARE(core.Row(), 1);
        // The anchor's row 3 lies outside the moved span of rows 1 to 2 and stays.
        QCOMPARE(core.Anchor().Y, 3);
    }

    void rowSelect()
    {
        TGridCore core;
        core.StoreOptions(core.Options() | goRowSelect | goAlwaysShowEditor);
        // Row selection rules out an editor that is always shown, so storing both options drops
        // the second.
        QVERIFY(!(core.Options() & goAlwaysShowEditor));
        core.MoveCurrent(3, 2, true, false);
        // The selection covers every scrolling column, 1 to 4, whichever column is current. It
        // widens to 6 when the count becomes 7.
        QCOMPARE(core.Selection(), (TGridRect{1, 2, 4, 2}));
        core.SetColCount(7);
        QCOMPARE(core.Selection(), (TGridRect{1, 2, 6, 2}));
        // A selection set whole must lie in the grid.
        QCOMPARE(refusal([&] {
                     core.SetSelection({1, 1, 7, 2});
                 }),
                 QStringLiteral("Grid index out of range"));
        // The anchor takes the upper left corner and the current cell the lower right one.
        core.SetSelection({2, 1, 3, 4});
        QCOMPARE(core.Current(), (TGridCoord{3, 4}));
        QCOMPARE(core.Anchor(), (TGridCoord{2, 1}));
    }

    // The three refusals differ: a cell the host rejects is skipped silently, a cell outside the
    // grid makes MoveCurrent throw, and FocusCell ignores it.
    void selectCellRefusal()
    {
        TRecordingHost host;
        host.selectCell = [](int col, int) {
            return col != 3;
        };
        TGridCore core(&host);
        core.MoveCurrent(3, 2, true, false);
        QCOMPARE(core.Current(), (TGridCoord{1, 1}));
        QCOMPARE(refusal([&] { core.MoveCurrent(5, 1, true, false); }),
                 QStringLiteral("Grid index out of range"));
        core.FocusCell(9, 9, true); // ignored
        QCOMPARE(core.Current(), (TGridCoord{1, 1}));
    }

    void cellRect()
    {
        TGridCore core;
        core.SetColCount(10);
        core.SetRowCount(10);
        core.SetViewportSize({180, 100}); // 64+1 per column, 24+1 per row
        QCOMPARE(core.CellRect(0, 0), QRect(0, 0, 64, 24));
        QCOMPARE(core.CellRect(1, 1), QRect(65, 25, 64, 24));
        // The third column is cut by the right edge; the one after it is not on screen.
        QCOMPARE(core.CellRect(2, 1), QRect(130, 25, 50, 24));
        QCOMPARE(core.CellRect(5, 1), QRect());
        // From x 65 to the edge at 180 is 115 wide; two rows and the line between them are 24 + 1
        // + 24 = 49 high.
        QCOMPARE(core.BoxRect(1, 1, 2, 2), QRect(65, 25, 115, 49));
        core.SetLeftCol(3);
        QCOMPARE(core.CellRect(2, 1), QRect()); // scrolled away
        QCOMPARE(core.CellRect(3, 1), QRect(65, 25, 64, 24));
        // Columns 1 and 2 are scrolled away, so the box shrinks to its visible part, column 3.
        QCOMPARE(core.BoxRect(1, 1, 3, 1), QRect(65, 25, 64, 24));
        // Rectangles are mirrored in the viewport: x becomes 180 - x - width, so 0 turns into 116
        // and 65 into 51. Mouse positions are mirrored the same way, and 114 falls in column 3.
        core.SetRightToLeft(true);
        QCOMPARE(core.CellRect(0, 0), QRect(116, 0, 64, 24));
        QCOMPARE(core.CellRect(3, 1), QRect(51, 25, 64, 24));
        QCOMPARE(core.MouseCoord(179, 0), (TGridCoord{0, 0}));
        QCOMPARE(core.MouseCoord(114, 30), (TGridCoord{3, 1}));
    }

    void mouseCoord()
    {
        TGridCore core;
        core.SetViewportSize({600, 300});
        QCOMPARE(core.MouseCoord(70, 30), (TGridCoord{1, 1}));
        // The line's pixel belongs to the cell before it: column 0 covers x 0 to 64, and column 1
        // begins at 65.
        QCOMPARE(core.MouseCoord(64, 24), (TGridCoord{0, 0})); // on the lines
        // Past the last column or row: both -1.
        QCOMPARE(core.MouseCoord(5 * 65 + 2, 30), (TGridCoord{-1, -1}));
        QCOMPARE(core.MouseCoord(70, 5 * 25 + 2), (TGridCoord{-1, -1}));
        // A column of width 0 takes no room.
        core.SetColWidths(1, 0);
        QCOMPARE(core.MouseCoord(70, 30), (TGridCoord{2, 1}));
        QCOMPARE(core.CellRect(2, 1), QRect(65, 25, 64, 24));
    }

    // With one column, fixed, no cell scrolls in either direction. The five rows need 125 pixels
    // and the viewport has 100, yet the scroll position must stay at (1, 1) through every call
    // below.
    void everyColumnFixed()
    {
        TGridCore core;
        core.SetViewportSize({200, 100});
        core.SetColCount(1);
        QCOMPARE(core.FixedCols(), 1);
        QVERIFY(!core.HasScrollingCells());
        QCOMPARE(core.VisibleColCount(), 0);
        // Nothing scrolls, nothing is clamped with crossed bounds.
        core.ModifyScrollBar(TGridBar::sbVertical, TGridScrollCode::scLineDown, 0, false);
        core.ModifyScrollBar(TGridBar::sbHorizontal, TGridScrollCode::scBottom, 0, false);
        core.ClampInView({0, 3});
        core.SetLeftCol(4);
        QCOMPARE(core.TopLeft(), (TGridCoord{1, 1}));
        QVERIFY(!core.ScrollRange(TGridBar::sbHorizontal).Enabled);
        QCOMPARE(core.CellRect(0, 2), QRect(0, 50, 64, 24));
        QCOMPARE(core.MouseCoord(10, 60), (TGridCoord{0, 2}));
        core.SetRowCount(1);
        QCOMPARE(core.CellRect(0, 0), QRect(0, 0, 64, 24));
    }
};

// Needs only a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(tst_GridCore)
#include "tst_gridcore.moc"
