// The data grid's rows and columns: removing and inserting with the flags that travel, a removed
// block against single removals, sorts against std::stable_sort on 100,000 rows, the rules of
// equal keys, fixed rows and several keys, row groups, hidden rows and the size from the cells.
#include "grid/tfloatgrid.h"

#include <QCollator>
#include <QLocale>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <numeric>

namespace {

// A grid of cols x rows (one fixed row and column) whose cells read "c,r".
void fill(TFloatGrid &grid, int cols, int rows)
{
    grid.SetColCount(cols);
    grid.SetRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            grid.SetCells(c, r, QStringLiteral("%1,%2").arg(c).arg(r));
}

QStringList column(const TFloatGrid &grid, int col)
{
    QStringList texts;
    for (int r = 0; r < grid.RowCount(); ++r)
        texts << grid.Cells(col, r);
    return texts;
}

// Everything a removal may move, stored rows past the count included.
struct TRowState
{
    int rowCount;
    int baseRowCount;
    int row;
    QStringList cells;
    QList<qintptr> objects;
    QList<int> heights;
    QString flags;

    bool operator==(const TRowState &) const = default;
};

TRowState rowState(const TFloatGrid &grid, int storedRows)
{
    TRowState state{grid.RowCount(), grid.TStringGridEx::RowCount(), grid.Row(), {}, {}, {}, {}};
    for (int r = 0; r < storedRows; ++r) {
        for (int c = 0; c < grid.ColCount(); ++c) {
            state.cells << grid.Cells(c, r);
            state.objects << grid.Objects(c, r);
        }
        if (r < grid.TStringGridEx::RowCount())
            state.heights << grid.RowHeights(r);
        for (int list = 1; list <= 7; ++list)
            state.flags += grid.GetBoolList(r, list) ? u'1' : u'.';
    }
    return state;
}

} // namespace

class TestFloatGridRows : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void removingRowsAndColumns()
    {
        QWidget parent;
        TFloatGrid grid(&parent);
        QSignalSpy moved(&grid, &TCustomDrawGridEx::OnRowMoved);

        // The last data row goes through the count: the base keeps its hidden placeholder.
        fill(grid, 3, 2);
        grid.RemoveRow(1);
        QCOMPARE(grid.RowCount(), 1);
        QCOMPARE(grid.TStringGridEx::RowCount(), 2);
        QCOMPARE(grid.RowHeights(1), -1);
        QCOMPARE(moved.count(), 0);

        // -1 removes the current row and keeps its index, or takes the new last row.
        fill(grid, 4, 6);
        grid.SetRow(2);
        grid.RemoveRow(-1);
        QCOMPARE(grid.RowCount(), 5);
        QCOMPARE(grid.Row(), 2);
        QCOMPARE(grid.Cells(1, 2), QStringLiteral("1,3"));
        grid.SetRow(4);
        grid.RemoveRow(-1);
        QCOMPARE(grid.Row(), 3);
        QCOMPARE(column(grid, 1), QStringList({"1,0", "1,1", "1,3", "1,4"}));

        // The removed column's index becomes current, whichever was.
        grid.SetCol(1);
        grid.RemoveCol(2);
        QCOMPARE(grid.ColCount(), 3);
        QCOMPARE(grid.Col(), 2);
        QCOMPARE(grid.Cells(2, 1), QStringLiteral("3,1"));

        // Fixed rows and columns are refused before anything changes.
        const TRowState before = rowState(grid, 6);
        struct
        {
            std::function<void()> remove;
            QString message;
        } const refusals[] = {
            {[&] { grid.RemoveRow(0); }, QStringLiteral("cannot delete a fixed row")},
            {[&] { grid.RemoveCol(0); }, QStringLiteral("cannot delete a fixed col")},
        };
        for (const auto &refusal : refusals) {
            try {
                refusal.remove();
                QFAIL("a fixed line was removed");
            } catch (const EFloatGridError &error) {
                QCOMPARE(error.Message(), refusal.message);
            }
            QCOMPARE(grid.ColCount(), 3);
            QVERIFY(rowState(grid, 6) == before);
        }
        QVERIFY_THROWS_EXCEPTION(EInvalidGridOperation, grid.RemoveRow(grid.RowCount()));
        QVERIFY(rowState(grid, 6) == before);
    }

    void insertingMovesTheFlagsAlong()
    {
        QWidget parent;
        TFloatGrid grid(&parent);
        grid.SetClearDataOnSizeChange(false);
        fill(grid, 3, 6);
        grid.SetObjects(1, 5, 77);
        grid.SetBoolList(3, 1, true);
        grid.SetBoolList(3, 5, true);
        grid.SetBoolList(3, 4, true);
        // Row 5 leaves its cells and object stored past the end.
        grid.RemoveRow(5);

        QCOMPARE(grid.InsertRow(1), 1);
        QCOMPARE(grid.Row(), 1);
        QCOMPARE(grid.RowCount(), 6);
        QCOMPARE(column(grid, 1), QStringList({"1,0", "", "1,1", "1,2", "1,3", "1,4"}));
        QCOMPARE(grid.Objects(1, 1), 0);
        QCOMPARE(grid.Cells(0, 1), QString());
        // Changed and bold go with the row; the header-button flag stays with its index.
        QVERIFY(grid.GetBoolList(4, 1) && grid.GetBoolList(4, 5));
        QVERIFY(!grid.GetBoolList(3, 1) && !grid.GetBoolList(3, 5));
        QVERIFY(grid.GetBoolList(3, 4));

        QCOMPARE(grid.InsertCol(1), 1);
        QCOMPARE(grid.Col(), 1);
        QCOMPARE(grid.ColCount(), 4);
        QCOMPARE(grid.Cells(1, 2), QString());
        QCOMPARE(grid.Cells(2, 2), QStringLiteral("1,1"));
        QVERIFY_THROWS_EXCEPTION(EInvalidGridOperation, grid.InsertRow(grid.RowCount() + 1));
        QCOMPARE(grid.RowCount(), 6);
    }

    void removingABlockEqualsSingleRemovalsFromTheBottom()
    {
        QWidget parent;
        TFloatGrid block(&parent);
        TFloatGrid single(&parent);
        constexpr int Rows = 2000;
        QRandomGenerator random(81);
        for (TFloatGrid *grid : {&block, &single}) {
            fill(*grid, 3, Rows);
            grid->SetFixedCols(1);
        }
        for (int r = 1; r < Rows; ++r) {
            const int height = 10 + int(random.bounded(20));
            const qintptr object = random.bounded(5);
            const bool changed = random.bounded(3) == 0;
            const bool bold = random.bounded(4) == 0;
            const bool button = random.bounded(5) == 0;
            for (TFloatGrid *grid : {&block, &single}) {
                grid->SetRowHeights(r, height);
                grid->SetObjects(2, r, object);
                grid->SetBoolList(r, 1, changed);
                grid->SetBoolList(r, 5, bold);
                grid->SetBoolList(r, 4, button);
            }
        }

        struct
        {
            int top;
            int bottom;
            bool currentAtTop;
        } const blocks[] = {
            {300, 700, true},    // 1,599 rows left
            {1000, 1200, false}, // 1,398 left
            {1100, 1397, false}, // down to the last row
            {1, 1099, true},     // every data row
        };
        for (const auto &b : blocks) {
            for (TFloatGrid *grid : {&block, &single}) {
                // The selection's second corner is the current cell.
                grid->SetSelection(b.currentAtTop ? TGridRect{2, b.bottom, 1, b.top}
                                                  : TGridRect{1, b.top, 2, b.bottom});
                QCOMPARE(grid->Row(), b.currentAtTop ? b.top : b.bottom);
            }
            block.RemoveSelectedRows();
            for (int r = b.bottom; r >= b.top; --r)
                single.RemoveRow(r);
            QCOMPARE(block.RowCount(), single.RowCount());
            QCOMPARE(block.Row(), single.Row());
            QVERIFY2(rowState(block, Rows) == rowState(single, Rows),
                     qPrintable(QStringLiteral("block %1..%2").arg(b.top).arg(b.bottom)));
        }
        QCOMPARE(block.RowCount(), 1);
        block.RemoveSelectedRows();
        QCOMPARE(block.RowCount(), 1);

        // Columns the same way, from the right.
        for (TFloatGrid *grid : {&block, &single}) {
            fill(*grid, 12, 4);
            grid->SetColWidths(10, 33);
            grid->SetCol(3);
            grid->SetSelection({4, 1, 9, 2});
        }
        block.RemoveSelectedColumns();
        for (int c = 9; c >= 4; --c)
            single.RemoveCol(c);
        QCOMPARE(block.ColCount(), 6);
        QCOMPARE(block.Col(), single.Col());
        for (int c = 0; c < 12; ++c) {
            QCOMPARE(block.Cells(c, 1), single.Cells(c, 1));
            if (c < 6)
                QCOMPARE(block.ColWidths(c), single.ColWidths(c));
        }
    }

    // Against std::stable_sort of (key, source index) on 100,000 rows.
    void sortsAgainstAStableSort_data()
    {
        QTest::addColumn<bool>("asString");
        QTest::addColumn<bool>("descending");
        QTest::newRow("numbers ascending") << false << false;
        QTest::newRow("numbers descending") << false << true;
        QTest::newRow("texts ascending") << true << false;
        QTest::newRow("texts descending") << true << true;
    }

    void sortsAgainstAStableSort()
    {
        QFETCH(bool, asString);
        QFETCH(bool, descending);
        const quint32 seed = qEnvironmentVariableIsSet("ZELVO_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("ZELVO_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("seed %u (ZELVO_SEED repeats it)", seed);
        QRandomGenerator random(seed);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

        constexpr int Rows = 100000;
        QWidget parent;
        TFloatGrid grid(&parent);
        grid.SetColCount(3);
        grid.SetRowCount(Rows + 1);
        // Few distinct keys, so that equal keys are common; numbers in the German form, some
        // texts that are no numbers, and words that differ in case only.
        static const QString words[] = {"apfel",
                                        "Apfel",
                                        "APFEL",
                                        "Äpfel",
                                        "birne",
                                        "Birne",
                                        "zebra",
                                        "Öl",
                                        "oel",
                                        "",
                                        "10",
                                        "9"};
        std::vector<QString> keys(Rows);
        for (int i = 0; i < Rows; ++i) {
            QString key;
            if (asString)
                key = words[random.bounded(int(std::size(words)))];
            else if (random.bounded(10) == 0)
                key = random.bounded(2) ? QStringLiteral("abc") : QString();
            else
                key = QLocale().toString(double(int(random.bounded(2000)) - 1000) / 8, 'f', 3);
            keys[size_t(i)] = key;
            grid.SetCells(1, i + 1, key);
            grid.SetCells(2, i + 1, QString::number(i));
        }
        grid.SetRow(1 + Rows / 2);
        const QString currentSource = grid.Cells(2, grid.Row());

        std::vector<int> expected(Rows);
        std::iota(expected.begin(), expected.end(), 0);
        if (asString) {
            QCollator collator;
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                const int c = collator.compare(keys[size_t(a)], keys[size_t(b)]);
                return descending ? c > 0 : c < 0;
            });
        } else {
            std::vector<double> values(Rows);
            for (int i = 0; i < Rows; ++i) {
                bool ok = false;
                values[size_t(i)] = QLocale().toDouble(keys[size_t(i)], &ok);
                if (!ok)
                    values[size_t(i)] = 0;
            }
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                return descending ? values[size_t(a)] > values[size_t(b)]
                                  : values[size_t(a)] < values[size_t(b)];
            });
        }

        grid.SortRows(1, asString, descending);
        for (int i = 0; i < Rows; ++i) {
            if (grid.Cells(2, i + 1) != QString::number(expected[size_t(i)]))
                QFAIL(qPrintable(QStringLiteral("row %1 holds source %2, expected %3 (key %4)")
                                     .arg(i + 1)
                                     .arg(grid.Cells(2, i + 1))
                                     .arg(expected[size_t(i)])
                                     .arg(keys[size_t(expected[size_t(i)])])));
        }
        QCOMPARE(grid.Cells(2, grid.Row()), currentSource);
    }

    void sortRules()
    {
        QWidget parent;
        TFloatGrid grid(&parent);
        auto load = [&](int fixedRows, const QList<QStringList> &rows) {
            grid.SetRowCount(int(rows.size()));
            grid.SetColCount(3);
            grid.SetFixedRows(fixedRows);
            for (int r = 0; r < rows.size(); ++r)
                for (int c = 0; c < 3; ++c)
                    grid.SetCells(c, r, rows[r].value(c));
        };

        // The first of equal numbers stays first; texts that are no numbers count as 0.
        load(1, {{"h"}, {"a", "2"}, {"b", "2"}, {"c", "1"}});
        grid.SortRows(1, false, false);
        QCOMPARE(column(grid, 0), QStringList({"h", "c", "a", "b"}));
        load(1, {{"h"}, {"a", "x"}, {"b", "-1"}, {"c", ""}, {"d", "1"}, {"e", "0"}});
        grid.SortRows(1, false, false);
        QCOMPARE(column(grid, 0), QStringList({"h", "b", "a", "c", "e", "d"}));
        grid.SortRows(1, false, true);
        QCOMPARE(column(grid, 0), QStringList({"h", "d", "a", "c", "e", "b"}));

        // Two fixed rows stay where they are.
        // Texts by case-insensitive order, "a" before "B".
        load(2, {{"z"}, {"y"}, {"c"}, {"B"}, {"a"}});
        grid.SortRows(0, true, false);
        QCOMPARE(column(grid, 0), QStringList({"z", "y", "a", "B", "c"}));
        grid.SortRows(0, true, true);
        QCOMPARE(column(grid, 0), QStringList({"z", "y", "c", "B", "a"}));

        // Equal texts by descending numbers; texts by character code, "B" before "a".
        load(1,
             {{"h"},
              {"1", "a", "1"},
              {"2", "B", "5"},
              {"3", "a", "3"},
              {"4", "B", "7"},
              {"5", "a", "3"}});
        grid.SortRowsMultiple({1, 2}, {true, false}, {false, true});
        QCOMPARE(column(grid, 0), QStringList({"h", "4", "2", "3", "5", "1"}));

        // Short key lists are refused before anything moves.
        const QStringList before = column(grid, 0);
        QVERIFY_THROWS_EXCEPTION(ERangeError, grid.SortRowsMultiple({2, 1}, {false}, {true, true}));
        QVERIFY_THROWS_EXCEPTION(ERangeError, grid.SortRowsMultiple({2, 1}, {false, true}, {true}));
        QCOMPARE(column(grid, 0), before);
    }

    void sortingCarriesRowState()
    {
        QWidget parent;
        TFloatGrid grid(&parent);
        QSignalSpy moved(&grid, &TCustomDrawGridEx::OnRowMoved);
        grid.SetColCount(2);
        grid.SetRowCount(5);
        const QStringList keys{"h", "4", "1", "3", "2"};
        for (int r = 0; r < 5; ++r) {
            grid.SetCells(1, r, keys[r]);
            grid.SetRowHeights(r, 20 + r);
            grid.SetRowColor(r, RGBColor(r, 0, 0));
        }
        grid.SetObjects(0, 1, 44);
        grid.SetBoolList(1, 1, true); // changed: "4"
        grid.SetBoolList(3, 5, true); // bold: "3"
        grid.SetBoolList(2, 4, true); // header button: index 2
        grid.SetRow(1);

        grid.SortRows(1, false, false);
        QCOMPARE(column(grid, 1), QStringList({"h", "1", "2", "3", "4"}));
        QCOMPARE(grid.Objects(0, 4), 44);
        QVERIFY(grid.GetBoolList(4, 1) && !grid.GetBoolList(1, 1));
        QVERIFY(grid.GetBoolList(3, 5));
        QVERIFY(grid.GetBoolList(2, 4));
        const int heights[] = {20, 22, 24, 23, 21};
        for (int r = 0; r < 5; ++r) {
            QCOMPARE(grid.RowHeights(r), heights[r]);
            QCOMPARE(grid.GetRowColor(r), RGBColor(r, 0, 0));
        }
        QCOMPARE(grid.Row(), 4);
        QCOMPARE(moved.count(), 0);

        // A single move carries the same flags.
        grid.MoveRow(4, 1);
        QCOMPARE(column(grid, 1), QStringList({"h", "4", "1", "2", "3"}));
        QVERIFY(grid.GetBoolList(1, 1) && !grid.GetBoolList(4, 1));
        QVERIFY(grid.GetBoolList(4, 5));
        QVERIFY(grid.GetBoolList(2, 4));
    }

    // The one-step reorder under the sorts refuses what is no permutation before anything moves.
    void reorderingIsCheckedFirst()
    {
        QWidget parent;
        TFloatGrid grid(&parent);
        fill(grid, 4, 5);
        grid.SetRowHeights(2, 30);
        const TRowState before = rowState(grid, 5);
        const QList<std::vector<int>> refused{{1, 1, 3}, {1, 2, 5}, {0, 2, 3}, {2, 3, 4, 5}};
        for (const std::vector<int> &order : refused) {
            QVERIFY_THROWS_EXCEPTION(EInvalidGridOperation, grid.PermuteRows(1, order));
            QVERIFY_THROWS_EXCEPTION(EInvalidGridOperation, grid.PermuteColumns(1, order));
            QVERIFY(rowState(grid, 5) == before);
        }
        grid.SetSelection({1, 2, 1, 2});
        grid.PermuteColumns(1, {3, 1, 2});
        QCOMPARE(grid.Cells(1, 1), QStringLiteral("3,1"));
        QCOMPARE(grid.Cells(3, 4), QStringLiteral("2,4"));
        QCOMPARE(grid.Col(), 2);
        QCOMPARE(grid.RowHeights(2), 30);
    }

    void groupsAndHiddenRows()
    {
        QWidget parent;
        TFloatGrid grid(&parent);
        grid.SetFormatType(ftRows);
        grid.SetFormats({"h", "H", "s25", "s", "0.00", "h", "i"});
        grid.SetColCount(3);
        grid.SetRowCount(7);
        grid.SetFixedRows(1);

        // Collapsing the header of rows 2 to 4 hides them, not the next group.
        grid.SetRowVisible(1, false);
        for (int r = 2; r <= 4; ++r) {
            QCOMPARE(grid.RowHeights(r), -1);
            QVERIFY(!grid.GetRowVisible(r));
        }
        QVERIFY(grid.GetBoolList(1, 7));
        QVERIFY(!grid.GetNotBoolList(1, 7));
        QVERIFY(!grid.GetRowVisible(1));
        QCOMPARE(grid.RowHeights(1), grid.DefaultRowHeight());
        QVERIFY(grid.GetRowVisible(5) && grid.GetRowVisible(6));

        // One member shown again is not the whole group.
        grid.SetRowVisible(3, true);
        QVERIFY(!grid.GetRowVisible(1));
        grid.SetRowVisible(1, true);
        QVERIFY(grid.GetRowVisible(1));
        QVERIFY(!grid.GetBoolList(1, 7));
        QCOMPARE(grid.RowHeights(2), 25);
        QCOMPARE(grid.RowHeights(3), grid.DefaultRowHeight());
        // A visible row made visible keeps its height.
        grid.SetRowHeights(4, 40);
        grid.SetRowVisible(4, true);
        QCOMPARE(grid.RowHeights(4), 40);

        // With a header row to collapse, row 0 heads every row up to the next header.
        grid.SetFormats({"0.00", "0.00", "s25", "s", "0.00", "h", "i"});
        grid.SetHeaderCollapse(true);
        const int headerHeight = grid.RowHeights(0);
        grid.SetRowVisible(0, false);
        QCOMPARE(grid.RowHeights(0), headerHeight);
        for (int r = 1; r <= 4; ++r)
            QCOMPARE(grid.RowHeights(r), -1);
        QCOMPARE(grid.RowHeights(6), grid.DefaultRowHeight());

        // Adding a row leaves a hidden first data row hidden.
        grid.AddRow();
        QCOMPARE(grid.RowCount(), 8);
        QCOMPARE(grid.RowHeights(1), -1);
    }

    void sizeFromTheCells()
    {
        QWidget parent;
        TFloatGrid grid(&parent);
        grid.SetColCount(3);
        grid.SetRowCount(10);
        grid.SetDefaultColWidth(50);
        grid.SetDefaultRowHeight(29); // ten rows of 30 with their lines: 301 with the frame
        grid.setMaximumHeight(100);

        grid.SetBoundsToCells(true, true);
        QCOMPARE(grid.height(), 100);
        QCOMPARE(grid.width(), 1 + 3 * 51 + 20);
        QCOMPARE(grid.Bottom(), grid.y() + 100);

        // Within the limits the cells decide; a hidden row adds nothing; the frame of the 3-D
        // look is 3.
        grid.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        grid.SetCtl3D(true);
        grid.SetRowVisible(4, false);
        grid.SetBoundsToCells(false, true);
        QCOMPARE(grid.height(), 3 + 9 * 30);
        QCOMPARE(grid.width(), 1 + 3 * 51 + 20);

        // A wide grid under a maximum width keeps room for its horizontal bar.
        grid.setMaximumWidth(120);
        grid.SetBoundsToCells(true, true);
        QCOMPARE(grid.width(), 120);
        QCOMPARE(grid.height(), 3 + 9 * 30 + 20);

        // Locked, nothing follows; the automatic size follows the rows.
        grid.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        grid.SetAutoSizeHeight(true);
        grid.SetLockCount(1);
        grid.SetRowVisible(4, true);
        QCOMPARE(grid.height(), 3 + 9 * 30 + 20);
        grid.SetLockCount(0);
        grid.UpdateSize();
        QCOMPARE(grid.height(), 3 + 10 * 30);
        grid.AddRow();
        QCOMPARE(grid.height(), 3 + 11 * 30);
    }
};

QTEST_MAIN(TestFloatGridRows)
#include "tst_floatgridrows.moc"
