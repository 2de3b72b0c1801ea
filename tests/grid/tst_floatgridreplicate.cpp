// Copying a data grid onto another in portions, and going back to the edit mode it was set up
// with.
#include "grid/tfloatgrid.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QWidget>

namespace {

// Fills every cell, fixed ones included, with text made of its own coordinates, such as "2:3" for
// column 2, row 3, so a value that lands in the wrong place shows as a mismatch. The counts are
// read here, so they must be set before the call.
void fill(TFloatGrid &grid)
{
    for (int c = 0; c < grid.ColCount(); ++c) {
        for (int r = 0; r < grid.RowCount(); ++r)
            grid.SetCells(c, r, QStringLiteral("%1:%2").arg(c).arg(r));
    }
}

} // namespace

class TestFloatGridReplicate : public QObject
{
    Q_OBJECT

private slots:
    // The two grids differ in size, fixed lines and formats, so a property carried along with the
    // values would show.
    void valuesOnly()
    {
        TFloatGrid source;
        source.SetFixedCols(1);
        source.SetFixedRows(1);
        source.SetColCount(4);
        source.SetRowCount(5);
        source.SetFormats({QStringLiteral("$"), QStringLiteral("$")});
        fill(source);
        TFloatGrid destination;
        destination.SetFixedCols(0);
        destination.SetFixedRows(2);
        destination.SetColCount(2);
        destination.SetRowCount(3);
        // Both texts lie in column 0, which is fixed in the source, so a copy of the data cells
        // must pass them by.
        destination.SetCells(0, 0, QStringLiteral("own header"));
        destination.SetCells(0, 1, QStringLiteral("own"));
        destination.SetFormats({QStringLiteral("0.00")});

        // With roValues alone the destination grows from 2 x 3 to 4 x 5 but keeps its two fixed
        // rows and its own format.
        source.Replicate(&destination, roValues);
        QCOMPARE(destination.ColCount(), 4);
        QCOMPARE(destination.RowCount(), 5);
        QCOMPARE(destination.FixedRows(), 2);
        QCOMPARE(destination.Formats().Lines(), QStringList({"0.00"}));
        // The source's data cells at their coordinates, the rest as it was.
        for (int c = 1; c < 4; ++c) {
            // The source's fixed lines set where the copy starts: row 1 is fixed in the
            // destination, yet it receives "1:1" to "3:1".
            for (int r = 1; r < 5; ++r)
                QCOMPARE(destination.Cells(c, r), source.Cells(c, r));
        }
        QCOMPARE(destination.Cells(0, 0), QStringLiteral("own header"));
        QCOMPARE(destination.Cells(0, 1), QStringLiteral("own"));
        // The source holds "1:0" here, in its fixed row; the empty cell shows that header texts
        // stay behind.
        QCOMPARE(destination.Cells(1, 0), QString());
    }

    void propertiesAndValues()
    {
        QWidget window;
        auto *source = new TFloatGrid(&window);
        source->SetFixedCols(1);
        source->SetFixedRows(1);
        source->SetColCount(3);
        source->SetRowCount(4);
        source->SetFormatType(ftRows);
        // Formats go by row here, and three entries for four rows leave row 3, which gets the free
        // text, without one.
        source->SetFormats({QStringLiteral("$"), QStringLiteral("0.00"), QStringLiteral("b")});
        source->SetValueNames({QString(), QStringLiteral("Speed=1"), QStringLiteral("On=0")});
        source->SetValueHints({QString(), QStringLiteral("in m/s")});
        source->SetColumnHeaders({QStringLiteral("Name"), QStringLiteral("Value")});
        source->SetRowHeaders({QStringLiteral("Speed"), QStringLiteral("On")});
        source->SetLimits({QStringLiteral("0;10")});
        // Column 1 keeps its default width, so the comparison below covers set and untouched
        // widths.
        source->SetColWidths(0, 90);
        source->SetColWidths(2, 33);
        source->SetRowHeights(2, 27);
        source->SetCells(1, 1, QStringLiteral("2.5"));
        source->SetCells(2, 3, QStringLiteral("free text"));
        source->SetMayAddDelRows(true);
        source->SetMayEdit(false);
        source->move(12, 34);
        int sizeReports = 0;
        // The handler counts through a captured reference, so a copy of it in another grid raises
        // this same counter.
        source->SetOnSizeChanged([&sizeReports](TFloatGrid *, int, int) { ++sizeReports; });

        auto *destination = new TFloatGrid(&window);
        // Set against the source's value, so the copy has to switch it off again, not just switch
        // things on.
        destination->SetMayAddDelCols(true);
        source->Replicate(destination, roProperties | roValues);
        QCOMPARE(destination->FixedCols(), 1);
        QCOMPARE(destination->FormatType(), ftRows);
        QCOMPARE(destination->Formats().Lines(), source->Formats().Lines());
        QCOMPARE(destination->ValueNames(), source->ValueNames());
        QCOMPARE(destination->ValueHints(), source->ValueHints());
        QCOMPARE(destination->Limits(), source->Limits());
        QCOMPARE(destination->ColumnHeaders(), source->ColumnHeaders());
        QCOMPARE(destination->RowHeaders(), source->RowHeaders());
        for (int c = 0; c < source->ColCount(); ++c)
            QCOMPARE(destination->ColWidths(c), source->ColWidths(c));
        for (int r = 0; r < source->RowCount(); ++r)
            QCOMPARE(destination->RowHeights(r), source->RowHeights(r));
        for (int c = 0; c < source->ColCount(); ++c) {
            for (int r = 0; r < source->RowCount(); ++r)
                QCOMPARE(destination->Cells(c, r), source->Cells(c, r));
        }
        QVERIFY(destination->MayAddDelRows());
        QVERIFY(!destination->MayAddDelCols());
        QVERIFY(!destination->MayEdit());
        // Neither position nor handlers without asking.
        QVERIFY(destination->pos() != source->pos());
        // The count is compared with this baseline, because earlier steps may already have raised
        // it.
        const int before = sizeReports;
        destination->SetRowCount(6);
        QCOMPARE(sizeReports, before);

        source->Replicate(destination, roPosition | roEvents);
        QCOMPARE(destination->pos(), QPoint(12, 34));
        // Going from 6 to 7 rows is a real change, so the handler now copied reports exactly once.
        destination->SetRowCount(7);
        QCOMPARE(sizeReports, before + 1);
        QCOMPARE(destination->RowCount(), 7);
    }

    void restoreInitialEditMode()
    {
        QWidget window;
        // Created without a parent so that the setup calls come before setParent; the values held
        // at that point are the ones restored later.
        TFloatGrid *grid = new TFloatGrid;
        grid->SetMayAddDelRows(true);
        grid->SetReadOnlyColor(clPurple);
        grid->setParent(&window);
        QVERIFY(grid->Initialized());

        // Each switch now gets the opposite of its initial value, so a restore that missed one
        // would fail below.
        grid->SetMayEdit(false);
        grid->SetCellsEnabled(false);
        grid->SetMayAddDelRows(false);
        grid->SetMayAddDelCols(true);
        grid->SetReadOnlyColor(clWhite);
        QVERIFY(!grid->GetCellEnabled(1, 1));
        grid->RestoreInitialEditMode();
        QVERIFY(grid->MayEdit());
        QVERIFY(grid->CellsEnabled());
        QVERIFY(grid->GetCellEnabled(1, 1));
        QVERIFY(grid->MayAddDelRows());
        // This switch was not set before the parent was, so its default counts as initial too.
        QVERIFY(!grid->MayAddDelCols());
        QCOMPARE(grid->ReadOnlyColor(), clPurple);
        // The context menu offers what the restored switches allow.
        QStringList items;
        // Actions are matched by object name, which does not depend on the caption shown.
        for (const QAction *action : grid->PopupMenu()->actions())
            items << action->objectName();
        QVERIFY2(items.contains(QStringLiteral("PasteFromClipboard"))
                     && items.contains(QStringLiteral("addrow"))
                     && !items.contains(QStringLiteral("addcol")),
                 qPrintable(items.join(u' ')));
    }
};

QTEST_MAIN(TestFloatGridReplicate)
#include "tst_floatgridreplicate.moc"
