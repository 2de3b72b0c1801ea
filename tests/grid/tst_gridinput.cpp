// The grid's input rules without widgets: the key table, Tab walk, sizing zones, wheel, touch
// panning, timed scrolling and moving with the mouse, as functions of the model's state.
#include "grid/tgridcore.h"

#include <QTest>

#include <functional>

namespace {

class TInputHost : public TGridCoreHost
{
public:
    int clicks = 0;
    int checks = 0;
    std::function<bool(int, int)> selectCell;

    void GridClick() override { ++clicks; }
    bool GridSelectCell(int col, int row) override
    {
        return selectCell ? selectCell(col, row) : true;
    }
    bool GridCheckDrag(bool, int &, int &, const QPoint &) override
    {
        ++checks;
        return true;
    }
};

// 20 x 30 cells of 64 x 24 with 1-pixel lines on 320 x 120: three columns and three rows fully
// visible, a page of two.
struct TFixture
{
    TInputHost host;
    TGridCore core{&host};

    TFixture(int cols = 20, int rows = 30)
    {
        core.SetColCount(cols);
        core.SetRowCount(rows);
    }
    void place(TGridCoord topLeft, TGridCoord current)
    {
        core.MoveTopLeft(topLeft.X, topLeft.Y);
        core.MoveCurrent(current.X, current.Y, true, false);
    }
};

} // namespace

Q_DECLARE_METATYPE(TGridCoord)

class TGridInputTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyTable_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("rowSelect");
        QTest::addColumn<bool>("rightToLeft");
        QTest::addColumn<TGridCoord>("current");
        QTest::addColumn<TGridCoord>("topLeft"); // (-1, -1): not asserted
        const int none = Qt::NoModifier;
        const int ctrl = Qt::ControlModifier;
        const TGridCoord any{-1, -1};
        // From the current cell (5, 10) with the top-left (4, 9).
        QTest::newRow("Up") << int(Qt::Key_Up) << none << false << false << TGridCoord{5, 9} << any;
        QTest::newRow("Down") << int(Qt::Key_Down) << none << false << false << TGridCoord{5, 11}
                              << any;
        QTest::newRow("Left") << int(Qt::Key_Left) << none << false << false << TGridCoord{4, 10}
                              << any;
        QTest::newRow("Right") << int(Qt::Key_Right) << none << false << false << TGridCoord{6, 10}
                               << any;
        QTest::newRow("PageUp") << int(Qt::Key_PageUp) << none << false << false << TGridCoord{5, 8}
                                << TGridCoord{4, 7};
        QTest::newRow("PageDown") << int(Qt::Key_PageDown) << none << false << false
                                  << TGridCoord{5, 12} << TGridCoord{4, 11};
        QTest::newRow("Home") << int(Qt::Key_Home) << none << false << false << TGridCoord{1, 10}
                              << any;
        QTest::newRow("End") << int(Qt::Key_End) << none << false << false << TGridCoord{19, 10}
                             << any;
        QTest::newRow("Ctrl+Up") << int(Qt::Key_Up) << ctrl << false << false << TGridCoord{5, 10}
                                 << TGridCoord{4, 8};
        QTest::newRow("Ctrl+Down") << int(Qt::Key_Down) << ctrl << false << false
                                   << TGridCoord{5, 10} << TGridCoord{4, 10};
        QTest::newRow("Ctrl+Left")
            << int(Qt::Key_Left) << ctrl << false << false << TGridCoord{3, 10} << TGridCoord{2, 9};
        QTest::newRow("Ctrl+Right") << int(Qt::Key_Right) << ctrl << false << false
                                    << TGridCoord{7, 10} << TGridCoord{6, 9};
        QTest::newRow("Ctrl+PageUp") << int(Qt::Key_PageUp) << ctrl << false << false
                                     << TGridCoord{5, 9} << TGridCoord{4, 9};
        QTest::newRow("Ctrl+PageDown") << int(Qt::Key_PageDown) << ctrl << false << false
                                       << TGridCoord{5, 11} << TGridCoord{4, 9};
        QTest::newRow("Ctrl+Home")
            << int(Qt::Key_Home) << ctrl << false << false << TGridCoord{1, 1} << TGridCoord{1, 1};
        QTest::newRow("Ctrl+End") << int(Qt::Key_End) << ctrl << false << false
                                  << TGridCoord{19, 29} << any;
        // With row select the column stays at the first scrolling one.
        QTest::newRow("row Left") << int(Qt::Key_Left) << none << true << false << TGridCoord{1, 9}
                                  << any;
        QTest::newRow("row Right")
            << int(Qt::Key_Right) << none << true << false << TGridCoord{1, 11} << any;
        QTest::newRow("row Home") << int(Qt::Key_Home) << none << true << false << TGridCoord{1, 1}
                                  << any;
        QTest::newRow("row End") << int(Qt::Key_End) << none << true << false << TGridCoord{1, 29}
                                 << any;
        QTest::newRow("row Ctrl+Left")
            << int(Qt::Key_Left) << ctrl << true << false << TGridCoord{1, 10} << TGridCoord{4, 9};
        // Right to left: the arrows follow the screen.
        QTest::newRow("rtl Left") << int(Qt::Key_Left) << none << false << true << TGridCoord{6, 10}
                                  << any;
        QTest::newRow("rtl Right")
            << int(Qt::Key_Right) << none << false << true << TGridCoord{4, 10} << any;
        QTest::newRow("rtl Ctrl+Left")
            << int(Qt::Key_Left) << ctrl << false << true << TGridCoord{7, 10} << TGridCoord{6, 9};
        QTest::newRow("rtl row Left")
            << int(Qt::Key_Left) << none << true << true << TGridCoord{1, 11} << any;
    }

    void keyTable()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, rowSelect);
        QFETCH(bool, rightToLeft);
        QFETCH(TGridCoord, current);
        QFETCH(TGridCoord, topLeft);
        TFixture f;
        f.core.SetRightToLeft(rightToLeft);
        if (rowSelect)
            f.core.StoreOptions(f.core.Options() | goRowSelect);
        f.place({4, 9}, {5, 10});
        QVERIFY(f.core.KeyDown(key, Qt::KeyboardModifiers(modifiers)));
        QCOMPARE(f.core.Current(), current);
        if (topLeft.X >= 0)
            QCOMPARE(f.core.TopLeft(), topLeft);
        // Without Shift the selection is the one cell (the one row with row select).
        QCOMPARE(f.core.Selection().Top, f.core.Selection().Bottom);
        if (!rowSelect)
            QCOMPARE(f.core.Selection().Left, f.core.Selection().Right);
        QVERIFY(!f.core.KeyDown(Qt::Key_A, Qt::NoModifier));
    }

    void tabWalksOverTabStops()
    {
        TFixture f(6, 4);
        f.core.StoreOptions(f.core.Options() | goTabs);
        f.core.SetTabStops(2, false);
        f.place({1, 1}, {1, 1});
        f.core.KeyDown(Qt::Key_Tab, Qt::NoModifier);
        QCOMPARE(f.core.Current(), (TGridCoord{3, 1}));
        // Past the last column to the first scrolling column of the next row.
        f.core.MoveCurrent(5, 1, true, false);
        f.core.KeyDown(Qt::Key_Tab, Qt::NoModifier);
        QCOMPARE(f.core.Current(), (TGridCoord{1, 2}));
        // From the last cell back to the first scrolling row.
        f.core.MoveCurrent(5, 3, true, false);
        f.core.KeyDown(Qt::Key_Tab, Qt::NoModifier);
        QCOMPARE(f.core.Current(), (TGridCoord{1, 1}));
        // Backwards, skipping the stop that is off, and the anchor goes along in spite of Shift.
        f.core.MoveCurrent(3, 2, true, false);
        f.core.KeyDown(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(f.core.Current(), (TGridCoord{1, 2}));
        QCOMPARE(f.core.Anchor(), f.core.Current());
        f.core.KeyDown(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(f.core.Current(), (TGridCoord{5, 1}));
        QCOMPARE(f.core.Anchor(), f.core.Current());
        // Alt+Tab is not the grid's.
        QVERIFY(!f.core.KeyDown(Qt::Key_Tab, Qt::AltModifier));
    }

    void tabWithEveryStopOffComesBackToTheColumn()
    {
        TFixture f(5, 5);
        for (int c = 0; c < 5; ++c)
            f.core.SetTabStops(c, false);
        f.place({1, 1}, {2, 1});
        f.core.KeyDown(Qt::Key_Tab, Qt::NoModifier);
        QCOMPARE(f.core.Col(), 2);
    }

    void rowOutsideTheGridKeepsTheCellAndClicks()
    {
        TFixture f(5, 5);
        f.place({1, 1}, {2, 3});
        for (int row : {5, -1}) {
            const int before = f.host.clicks;
            f.core.FocusCell(2, row, true);
            QCOMPARE(f.core.Current(), (TGridCoord{2, 3}));
            QCOMPARE(f.host.clicks, before + 1);
        }
    }

    void selectCellVetoKeepsTheCell()
    {
        TFixture f(5, 5);
        f.place({1, 1}, {1, 1});
        f.host.selectCell = [](int col, int row) {
            return !(col == 2 && row == 1);
        };
        f.core.KeyDown(Qt::Key_Right, Qt::NoModifier);
        QCOMPARE(f.core.Current(), (TGridCoord{1, 1}));
        f.core.KeyDown(Qt::Key_Down, Qt::NoModifier);
        QCOMPARE(f.core.Current(), (TGridCoord{1, 2}));
    }

    void shiftDownExtendsUnlessEditing()
    {
        TFixture f(5, 5);
        f.place({1, 1}, {1, 1});
        f.core.KeyDown(Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(f.core.Selection(), (TGridRect{1, 1, 1, 2}));
        f.core.StoreOptions(f.core.Options() | goEditing);
        f.core.MoveCurrent(1, 1, true, false);
        f.core.KeyDown(Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(f.core.Current(), (TGridCoord{1, 2}));
        QCOMPARE(f.core.Selection(), (TGridRect{1, 2, 1, 2}));
    }

    void sizingZones_data()
    {
        QTest::addColumn<int>("lineWidth");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("line");
        // Column 1 ends at L = 64 + w + 64; a narrow line's zone is 7 wide from L - (7 - w) / 2.
        QTest::newRow("1 pixel") << 1 << 129 - 3 << 129 + 4 << 129;
        QTest::newRow("3 pixels") << 3 << 131 - 2 << 131 + 5 << 131;
        QTest::newRow("9 pixels") << 9 << 137 << 137 + 9 << 137;
    }

    void sizingZones()
    {
        QFETCH(int, lineWidth);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, line);
        TFixture f(5, 5);
        f.core.SetGridLineWidth(lineWidth);
        f.core.SetViewportSize({600, 200});
        const TGridOptions sizing = goColSizing | goRowSizing;
        for (int x : {first, last}) {
            const TGridSizingHit hit = f.core.CalcSizingState(x, 5, sizing);
            QCOMPARE(hit.State, gsColSizing);
            QCOMPARE(hit.Index, 1);
            QCOMPARE(hit.SizingPos, line);
            QCOMPARE(hit.SizingOfs, line - x);
        }
        QCOMPARE(f.core.CalcSizingState(first - 1, 5, sizing).Index, -1);
        QCOMPARE(f.core.CalcSizingState(last + 1, 5, sizing).Index, -1);
        // Not below the header, and not without the option.
        QCOMPARE(f.core.CalcSizingState(line, 40, sizing).State, gsNormal);
        QCOMPARE(f.core.CalcSizingState(line, 5, goRowSizing).State, gsNormal);
    }

    void rowZonesEdgeZoneAndMirroring()
    {
        TFixture f(5, 5);
        const TGridOptions sizing = goColSizing | goRowSizing;
        // Row 1 ends at 25 + 24 = 49.
        TGridSizingHit hit = f.core.CalcSizingState(10, 46, sizing);
        QCOMPARE(hit.State, gsRowSizing);
        QCOMPARE(hit.Index, 1);
        QCOMPARE(f.core.CalcSizingState(10, 54, sizing).State, gsNormal);
        // Five columns do not fit 320 pixels: the window's edge sizes the partly shown column 4.
        hit = f.core.CalcSizingState(318, 5, sizing);
        QCOMPARE(hit.State, gsColSizing);
        QCOMPARE(hit.Index, 4);
        QCOMPARE(hit.SizingPos, 320);
        // Right to left the zones are mirrored, handed out in client pixels.
        f.core.SetRightToLeft(true);
        hit = f.core.CalcSizingState(320 - 129, 5, sizing);
        QCOMPARE(hit.Index, 1);
        QCOMPARE(hit.SizingPos, 320 - 129);
        QCOMPARE(hit.SizingOfs, 0);
    }

    void sizingExtentFromTheLine()
    {
        TFixture f(5, 5);
        // Column 1 starts at 65: a line at 145 makes it 80 wide, one at 66 makes it 1 (ignored).
        QCOMPARE(f.core.SizingExtent(gsColSizing, 1, 145), 80);
        QCOMPARE(f.core.SizingExtent(gsColSizing, 1, 66), 1);
        QCOMPARE(f.core.SizingExtent(gsColSizing, 2, 200), 200 - 130);
        QCOMPARE(f.core.SizingExtent(gsRowSizing, 2, 100), 100 - 50);
        // A scrolled grid measures from the first column on screen.
        TFixture g;
        g.place({3, 1}, {3, 1});
        QCOMPARE(g.core.SizingExtent(gsColSizing, 4, 200), 200 - 130);
    }

    void wheelStaysInsideTheScrollingRows()
    {
        TFixture f(5, 5);
        f.place({1, 1}, {2, 1});
        f.core.WheelStep(false);
        QCOMPARE(f.core.Row(), 1);
        f.core.WheelStep(true);
        QCOMPARE(f.core.Row(), 2);
        f.core.MoveCurrent(2, 4, true, false);
        f.core.WheelStep(true);
        QCOMPARE(f.core.Row(), 4);
    }

    void panScrollsWholeCellsAgainstTheFinger()
    {
        TFixture f;
        f.place({1, 5}, {1, 5});
        f.core.PanBegin({100, 100});
        f.core.PanTo({101, 90}); // less than a row
        QCOMPARE(f.core.TopRow(), 5);
        f.core.PanTo({101, 50}); // 50 up: two rows of 24 forward, 2 pixels kept
        QCOMPARE(f.core.TopRow(), 7);
        QCOMPARE(f.core.PanPoint().y(), 52);
        f.core.PanTo({101, 100}); // 48 down: two back
        QCOMPARE(f.core.TopRow(), 5);
        // A horizontal move alone scrolls columns.
        f.core.PanBegin({200, 100});
        f.core.PanTo({60, 101});
        QCOMPARE(f.core.LeftCol(), 3);
        QCOMPARE(f.core.TopRow(), 5);
    }

    void timedScrollFollowsThePointer()
    {
        TFixture f;
        f.place({1, 1}, {1, 1});
        QCOMPARE(f.core.ScrollDirections({100, 500}), unsigned(sdDown));
        QCOMPARE(f.core.ScrollDirections({10, 10}), unsigned(sdLeft | sdUp));
        QCOMPARE(f.core.ScrollDirections({100, 60}), 0u);
        for (int i = 0; i < 5; ++i)
            f.core.TimedScroll(sdDown);
        QCOMPARE(f.core.Anchor(), (TGridCoord{1, 6}));
        QCOMPARE(f.core.Selection(), (TGridRect{1, 1, 1, 6}));
        QVERIFY(f.core.TopRow() > 1);
        f.core.TimedScroll(sdUp | sdLeft);
        QCOMPARE(f.core.Anchor(), (TGridCoord{1, 5}));
    }

    void moveAndScrollTakesTargetsAndScrollsAtTheEnds()
    {
        TFixture f;
        f.place({1, 1}, {1, 1});
        f.core.BeginMove(gsColMoving, 1);
        f.core.SetGridState(gsColMoving);
        f.core.MoveAndScroll({65 * 2 + 10, 5}); // over column 2
        QCOMPARE(f.core.MovePos(), 2);
        QCOMPARE(f.host.checks, 1);
        f.core.MoveAndScroll({65 * 3 + 10, 5});
        QCOMPARE(f.core.MovePos(), 3);
        // Past the last fully visible column with the target on it: one column forward.
        f.core.MoveAndScroll({318, 5});
        QCOMPARE(f.core.LeftCol(), 2);
        // Over the fixed column: one back.
        f.core.MoveAndScroll({10, 5});
        QCOMPARE(f.core.LeftCol(), 1);
        QCOMPARE(f.core.MovePos(), 1);
        // The line lies at the target's leading edge, or trailing edge going right.
        QCOMPARE(f.core.MoveLinePos(), 65);
    }
};

QTEST_GUILESS_MAIN(TGridInputTest)
#include "tst_gridinput.moc"
