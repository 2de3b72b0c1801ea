// The data grid as a component: defaults, the one-time set-up, header texts, the row count with
// its hidden placeholder row, growth that resets new cells, column widths from format lines, the
// default date-time picture of the locale, and a text refused while the editor is open.
#include "grid/tfloatgrid.h"
#include "grid/tinplaceedit.h"

#include <QApplication>
#include <QLocale>
#include <QTest>

// Drives the data grid through its public setters and reads back cell texts, sizes, flags and
// reports. Each test builds its own grids, so no grid state passes from one to the next; the
// default locale is the one thing they share. Set-up runs once a grid gets a parent or is shown,
// which is why most tests construct it on a plain parent widget. Order matters inside a test:
// sizes come before headers, and texts placed beyond the row count come before the growth that
// must reset them.
class TestFloatGrid : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test, also when a failed check has returned early, so a locale set in one
    // test cannot leak into the next.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void defaultsAndSetUp()
    {
        // Declared before the grid so that it is destroyed after it; the other way round the
        // parent would delete a grid that lives on the stack.
        QWidget parent;
        TFloatGrid grid;
        QCOMPARE(grid.DefaultRowHeight(), 18);
        QVERIFY(!grid.Ctl3D());
        QVERIFY(grid.ClearDataOnSizeChange());
        QVERIFY(grid.MayEdit());
        QVERIFY(!grid.MayAddDelRows());
        QVERIFY(grid.CellsEnabled());
        QVERIFY(grid.NextCellOnEnter());
        QCOMPARE(grid.AutoCompleteActivationChars(), QStringLiteral(".+-*/"));
        QCOMPARE(grid.SelectionLumaOffset(), -50);
        QCOMPARE(grid.StringColor(), RGBColor(125, 0, 0));
        QCOMPARE(grid.FormatType(), ftColumn);
        QCOMPARE(grid.ChangedCol(), -1);

        // Without a parent and never shown, nothing is set up.
        grid.SetOptions(grid.Options() | goEditing);
        grid.SetFormats({QStringLiteral("s")});
        // Given before set-up and kept until then: once the parent is set, the goEditing option is
        // gone again and InitialMayEdit is false.
        grid.SetMayEdit(false);
        QVERIFY(!grid.Initialized());
        grid.setParent(&parent);
        QVERIFY(grid.Initialized());
        QVERIFY(!(grid.Options() & goEditing));
        QVERIFY(!grid.InitialMayEdit());
        // Formats wait for their type.
        QCOMPARE(grid.ColWidths(0), grid.DefaultColWidth());
        // The type is ftColumn already, yet setting it again is what applies the waiting formats.
        // A setter that returned early on an equal value would leave column 0 at its default width
        // instead of 2.
        grid.SetFormatType(ftColumn);
        QCOMPARE(grid.ColWidths(0), 2);

        TFloatGrid shown;
        shown.show();
        QVERIFY(shown.Initialized());
    }

    void headers()
    {
        QWidget parent;
        TFloatGrid grid(&parent);
        grid.SetColCount(3);
        grid.SetRowCount(4);
        grid.SetCells(2, 0, QStringLiteral("kept"));
        grid.SetColumnHeaders({QStringLiteral("A"), QStringLiteral("B")});
        QCOMPARE(grid.Cells(0, 0), QStringLiteral("A"));
        QCOMPARE(grid.Cells(1, 0), QStringLiteral("B"));
        QCOMPARE(grid.Cells(2, 0), QStringLiteral("kept"));
        // Five headers for three columns: the first three are used and nothing is written past the
        // last column.
        grid.SetColumnHeaders({"1", "2", "3", "4", "5"});
        QCOMPARE(grid.Cells(2, 0), QStringLiteral("3"));
        QCOMPARE(grid.Cells(3, 0), QString());
        // The one fixed row holds the column headers, so the first row header goes to row 1; row 3
        // has no header left and stays empty.
        grid.SetRowHeaders({QStringLiteral("r1"), QStringLiteral("r2")});
        QCOMPARE(grid.Cells(0, 1), QStringLiteral("r1"));
        QCOMPARE(grid.Cells(0, 2), QStringLiteral("r2"));
        QCOMPARE(grid.Cells(0, 3), QString());
        // Without fixed rows the row headers start at row 0.
        grid.SetFixedRows(0);
        grid.SetRowHeaders({QStringLiteral("x")});
        QCOMPARE(grid.Cells(0, 0), QStringLiteral("x"));
    }

    void placeholderRow()
    {
        QWidget parent;
        TFloatGrid grid(&parent);
        grid.SetRowCount(5);
        std::vector<std::pair<int, int>> reports;
        grid.SetOnSizeChanged([&](TFloatGrid *, int oldCols, int oldRows) {
            reports.emplace_back(oldCols, oldRows);
        });
        // One fixed row with no data rows: the grid answers 1 while the core keeps a second row,
        // hidden by height -1.
        for (int rows : {1, 0}) {
            grid.SetRowCount(rows);
            QCOMPARE(grid.RowCount(), 1);
            QCOMPARE(grid.Core().RowCount(), 2);
            QCOMPARE(grid.RowHeights(1), -1);
        }
        // The shrink reports once (5 rows before); 0 after 1 reports the one row it had.
        QCOMPARE(reports.size(), size_t(2));
        QCOMPARE(reports.at(0).second, 5);
        QCOMPARE(reports.at(1).second, 1);
        // The core has two rows before and after this call. The placeholder becomes a real row, so
        // its height returns to 18 and the size change is still reported, with 1 as the old count.
        grid.SetRowCount(2);
        QCOMPARE(grid.RowCount(), 2);
        QCOMPARE(grid.Core().RowCount(), 2);
        QCOMPARE(grid.RowHeights(1), 18);
        QCOMPARE(reports.size(), size_t(3));
        QCOMPARE(reports.back().second, 1);
        grid.SetRowCount(4);
        QCOMPARE(grid.RowCount(), 4);
        QCOMPARE(reports.back().second, 2);
    }

    void growthResetsNewRows()
    {
        QWidget parent;
        TFloatGrid grid(&parent);
        grid.SetColCount(3);
        grid.SetRowCount(3);
        // Only a and b fit in three rows; c and d wait in the list until the grid grows to five.
        grid.SetRowHeaders({"a", "b", "c", "d"});
        // The part after the equals sign is what a new cell in column 2 starts with.
        grid.SetValueNames({QString(), QString(), QStringLiteral("Level=2")});
        // Cells and flags beyond the count stay stored in the sparse grid until it grows.
        grid.SetCells(1, 3, QStringLiteral("stale"));
        grid.SetCells(2, 4, QStringLiteral("stale"));
        grid.SetBoolList(3, 1, true);
        grid.SetBoolList(4, 5, true);
        grid.SetCells(1, 1, QStringLiteral("kept"));
        grid.SetRowCount(5);
        QCOMPARE(grid.Cells(1, 3), QString());
        QCOMPARE(grid.Cells(2, 4), QStringLiteral("2"));
        QVERIFY(!grid.GetBoolList(3, 1));
        QVERIFY(!grid.GetBoolList(4, 5));
        QVERIFY(!grid.IsChanged());
        QCOMPARE(grid.Cells(1, 1), QStringLiteral("kept"));
        QCOMPARE(grid.Cells(0, 4), QStringLiteral("d")); // headers written again

        // With clearing off, growing back from 3 to 5 rows brings the stored text into view
        // unchanged.
        grid.SetClearDataOnSizeChange(false);
        grid.SetRowCount(3);
        grid.SetCells(1, 3, QStringLiteral("stale"));
        grid.SetRowCount(5);
        QCOMPARE(grid.Cells(1, 3), QStringLiteral("stale"));
    }

    void fixedSizes()
    {
        QWidget parent;
        TFloatGrid grid(&parent);
        grid.SetFixedRows(2);
        grid.SetFixedCols(2);
        grid.SetFixedHeight(30);
        grid.SetFixedWidth(40);
        // Index 1 is the second fixed row, so the height reaches beyond the first one; row 2, the
        // first data row, keeps 18.
        QCOMPARE(grid.RowHeights(1), 30);
        QCOMPARE(grid.ColWidths(1), 40);
        QCOMPARE(grid.FixedHeight(), 30);
        QCOMPARE(grid.FixedWidth(), 40);
        QCOMPARE(grid.RowHeights(2), 18);
    }

    void localeDateTimeFormat()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        TFloatGrid german;
        QCOMPARE(german.DefaultDateTimeFormat(), QStringLiteral("dd.mm.yy hh:nn:ss"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        TFloatGrid american;
        QCOMPARE(american.DefaultDateTimeFormat(), QStringLiteral("mm/dd/yy hh:nn:ss"));
        // Two days read as 48 hours, where a time of day would have started again at 00:00.
        QCOMPARE(american.DateTimeToStr(QStringLiteral("duration"), 2.0, false),
                 QStringLiteral("48:00"));
    }

    void screenReadersHearTheShownText()
    {
        TFloatGrid grid;
        // One format per column: the stored 1 is read as True, and the stored 2 picks c because
        // the list counts from 0. The header row passes its text through unformatted.
        grid.SetFormats({QStringLiteral("$"), QStringLiteral("b"), QStringLiteral("[a,b,c]")});
        grid.SetCells(1, 1, QStringLiteral("1"));
        grid.SetCells(2, 1, QStringLiteral("2"));
        grid.SetCells(1, 0, QStringLiteral("Flag"));
        QCOMPARE(grid.GetAccessibleCellText(1, 1), QStringLiteral("True"));
        QCOMPARE(grid.GetAccessibleCellText(2, 1), QStringLiteral("c"));
        QCOMPARE(grid.GetAccessibleCellText(1, 0), QStringLiteral("Flag"));
    }

    void refusedTextKeptWhileEditing()
    {
        TFloatGrid grid;
        grid.SetFormats({QStringLiteral("$"), QStringLiteral("0.00")});
        // Column 1 accepts 0 to 10, so 50 is refused below and 5 is taken.
        grid.SetLimits({QString(), QStringLiteral("0,10")});
        grid.resize(300, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.SetCol(1);
        grid.SetRow(1);
        grid.SetOptions(grid.Options() | goEditing);
        grid.ShowEditor();
        QVERIFY(grid.InplaceEditor() && grid.InplaceEditor()->isVisible());
        // The refused text stays in the cell and edit mode stays on, so it can still be corrected,
        // but it does not count as a change.
        grid.StoreCellText(1, 1, QStringLiteral("50"), true);
        QCOMPARE(grid.Cells(1, 1), QStringLiteral("50"));
        QVERIFY(!grid.IsChanged());
        QVERIFY(grid.Options() & goEditing);
        grid.StoreCellText(1, 1, QStringLiteral("5"), true);
        QVERIFY(grid.IsChanged());
        QCOMPARE(grid.ChangedCol(), 1);
        QCOMPARE(grid.ChangedRow(), 1);
        grid.HideEditor();
        // Without the editor a store ends the edit mode.
        grid.StoreCellText(1, 1, QStringLiteral("6"), true);
        QVERIFY(!(grid.Options() & goEditing));
        QCOMPARE(grid.Cells(1, 1), QStringLiteral("6"));
    }
};

// Creates the application object that widgets need before any test runs. The moc include after it
// is required because the test class is declared in a source file.
QTEST_MAIN(TestFloatGrid)
#include "tst_floatgrid.moc"
