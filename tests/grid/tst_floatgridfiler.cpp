// The data grid's cells in real settings files: the position layout with its counts, sizes and
// headers, the named-column layout and the value-name layout, written, saved, loaded in another
// locale and read back; readers that meet unset items and valueless nodes and never change the
// tree they read.
#include "foundation/ttreefilernode.h"
#include "grid/tfloatgrid.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Only "de_DE" is recognised; any other name selects US English. German matters here for its
// decimal comma, which must not get into the stored numbers.
void useLocale(const QString &name)
{
    QLocale::setDefault(name == QLatin1String("de_DE")
                            ? QLocale(QLocale::German, QLocale::Germany)
                            : QLocale(QLocale::English, QLocale::UnitedStates));
}

// A file that can't be opened gives an empty array, so a comparison with bytes that were really
// written fails.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A tree as the settings file gives it back; stores defaults, as the program's settings do, so
// that any read through a default would show in the file.
std::unique_ptr<TTreeFilerNode> loadSettings(const QString &path)
{
    auto tree = std::make_unique<TTreeFilerNode>();
    // A null result means that the file couldn't be loaded, so callers check the pointer or rely
    // on the file they have just saved.
    if (!tree->LoadFromXML(path))
        return nullptr;
    tree->SetStoreDefaults(true);
    return tree;
}

// Headers in row 0 and column 0; column 1 numbers, column 2 texts, column 3 integers.
void setUpGrid(TFloatGrid &grid, int dataCols, int dataRows)
{
    // The sizes passed in count data cells only; the grid's own counts include the header row and
    // column. Three data columns give a ColCount of 4.
    grid.SetFixedCols(1);
    grid.SetFixedRows(1);
    grid.SetColCount(dataCols + 1);
    grid.SetRowCount(dataRows + 1);
    // Entry 0 belongs to the header column. The list may be longer than the grid is wide, so one
    // list serves all the sizes used below.
    grid.SetFormats({QStringLiteral("$"),
                     QStringLiteral("0.00"),
                     QStringLiteral("$"),
                     QStringLiteral("i"),
                     QStringLiteral("0.00"),
                     QStringLiteral("0.00")});
}

// One string per row, headers included. Comparing two such lists also shows a changed number of
// rows or columns.
QStringList allCells(const TFloatGrid &grid)
{
    QStringList cells;
    for (int r = 0; r < grid.RowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < grid.ColCount(); ++c)
            row << grid.Cells(c, r);
        cells << row.join(u'|');
    }
    return cells;
}

// Umlauts, Japanese characters and the euro sign test the encoding; the quotes, comma and
// semicolon test characters that XML or a list format could treat as special.
const QString kText = QStringLiteral("Grüße, 東京; \"quoted\" €");

} // namespace

// The round-trip tests follow one path: fill a grid, write it into a tree, save the tree, load it
// as a second tree and read that into another grid. Saving the loaded tree again must give the
// same bytes as before, which proves that reading added and changed nothing.
class TestFloatGridFiler : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    // The same path in each test and data row; whoever uses the file saves it before loading,
    // overwriting what an earlier test left.
    QString settings;

private slots:
    void init() { settings = folder.filePath(QStringLiteral("Settings.xml")); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // Both locales are paired with themselves and with each other, since a number written with a
    // decimal comma would come back correctly as long as the locale stayed the same.
    void positionLayoutRoundTrip_data()
    {
        QTest::addColumn<QString>("writeLocale");
        QTest::addColumn<QString>("readLocale");
        QTest::newRow("en_US") << "en_US"
                               << "en_US";
        QTest::newRow("de_DE") << "de_DE"
                               << "de_DE";
        QTest::newRow("en_US to de_DE") << "en_US"
                                        << "de_DE";
        QTest::newRow("de_DE to en_US") << "de_DE"
                                        << "en_US";
    }
    void positionLayoutRoundTrip()
    {
        QFETCH(QString, writeLocale);
        QFETCH(QString, readLocale);
        useLocale(writeLocale);
        TFloatGrid source;
        setUpGrid(source, 3, 3);
        // Column headers start at column 0, so "Flow" stands over column 1. Row headers start at
        // the first data row instead: "first" goes to row 1.
        source.SetColumnHeaders({QStringLiteral("Name"),
                                 QStringLiteral("Flow"),
                                 QStringLiteral("Label"),
                                 QStringLiteral("Count")});
        source.SetRowHeaders({QStringLiteral("first"), QString(), QStringLiteral("third")});
        // Both numbers have 15 significant digits although the column shows two decimals, so
        // storing the displayed text would lose most of them.
        source.SetCell(1, 1, 123456789.012345);
        source.SetCell(1, 2, -0.000123456789012345);
        source.SetCells(2, 1, kText);
        source.SetCell(3, 1, 42);
        // Row 3 has only its last cell; row 2 only its first.
        source.SetCell(3, 3, 7);
        TTreeFilerNode root;
        QVERIFY(source.WriteToFiler(
            root.GetNodeByName(QStringLiteral("Grid")), QStringLiteral("Data"), true));
        QVERIFY(root.SaveToXML(settings));
        // Kept for two checks: the decimal point even after writing in German, and the byte
        // comparison at the end.
        const QByteArray written = fileBytes(settings);
        // Numbers read the same in every locale.
        QVERIFY2(written.contains("123456789.012345"), written.constData());

        useLocale(readLocale);
        auto tree = loadSettings(settings);
        QVERIFY(tree);
        TFloatGrid target;
        setUpGrid(target, 3, 3);
        // Only headers the grid shows are restored.
        target.SetColumnHeaders(
            {QStringLiteral("a"), QStringLiteral("b"), QString(), QString("d")});
        // Row 3 has an empty header here, so the stored "third" must not appear in it. Rows 1 and
        // 2 show headers and may take stored ones.
        target.SetRowHeaders({QStringLiteral("x"), QStringLiteral("y"), QString()});
        // This cell is empty in the source. Without ioClearGrid an empty stored cell must not
        // erase what the target already has.
        target.SetCells(2, 2, QStringLiteral("kept"));
        QVERIFY(target.ReadFromFiler(tree->GetNodeByName(QStringLiteral("Grid")),
                                     QStringLiteral("Data"),
                                     ioOverwriteHeaders));
        // QCOMPARE allows doubles a relative difference of about 1e-12, which is still far
        // stricter than the two decimals displayed.
        QCOMPARE(target.GetCell(1, 1), 123456789.012345);
        QCOMPARE(target.GetCell(1, 2), -0.000123456789012345);
        QCOMPARE(target.Cells(2, 1), kText);
        QCOMPARE(target.GetCell(3, 1), 42.0);
        QCOMPARE(target.GetCell(3, 3), 7.0);
        QCOMPARE(target.Cells(2, 2), QStringLiteral("kept"));
        QCOMPARE(target.Cells(1, 0), QStringLiteral("Flow"));
        QCOMPARE(target.Cells(2, 0), QString());
        QCOMPARE(target.Cells(0, 1), QStringLiteral("first"));
        // "y" stays: the stored header of that row is empty.
        QCOMPARE(target.Cells(0, 2), QStringLiteral("y"));
        QCOMPARE(target.Cells(0, 3), QString());

        // Saved over the same file: a node or default added while reading would make the bytes
        // differ.
        QVERIFY(tree->SaveToXML(settings));
        QCOMPARE(fileBytes(settings), written);
    }

    void positionLayoutFileShape()
    {
        TFloatGrid grid;
        setUpGrid(grid, 2, 2);
        grid.SetColumnHeaders({QString(), QStringLiteral("A")});
        TTreeFilerNode root;
        TTreeFilerNode *filer = root.GetNodeByName(QStringLiteral("Grid"));
        // Put in first to show that WriteToFiler empties the node it is given; the count of 2
        // below leaves no room for this entry.
        filer->WriteString(QStringLiteral("OtherGrid"), QStringLiteral("theirs"));

        // All data cells empty: only the counts, and with headers the one header.
        grid.WriteToFiler(filer, QStringLiteral("Data"), false);
        QCOMPARE(filer->NodeCount(), 2);
        // Counts are stored without the header row and column. The default of -1 would reveal a
        // node that is not there.
        QCOMPARE(filer->ReadInteger(QStringLiteral("RowCount"), -1), 2);
        QCOMPARE(filer->ReadInteger(QStringLiteral("ColCount"), -1), 2);
        grid.WriteToFiler(filer, QStringLiteral("Data"), true);
        // The third node is the header "A" of column 1, stored under index 0, the first data
        // column. The row headers are all empty and add nothing.
        QCOMPARE(filer->NodeCount(), 3);
        QVERIFY(filer->GetNodesExists(QStringLiteral("ColHeader"), 0));
        QVERIFY(!filer->GetNodesExists(QStringLiteral("RowHeader"), 0));

        // The other writers leave what they do not write.
        filer->WriteString(QStringLiteral("OtherGrid"), QStringLiteral("theirs"));
        // Names go with rows once the format type is ftRows: entry 0 is the header row, so "Speed"
        // names row 1.
        grid.SetValueNames({QString(), QStringLiteral("Speed")});
        grid.SetFormatType(ftRows);
        grid.WriteValuesToFiler(filer);
        grid.WriteToFilerRows(filer, QStringLiteral("Row"), {QStringLiteral("p")});
        QCOMPARE(filer->ReadString(QStringLiteral("OtherGrid"), {}), QStringLiteral("theirs"));
        // ColCount comes from the WriteToFiler call above. That it is still there shows that the
        // two other writers add to the node and don't empty it.
        QVERIFY(filer->GetNodeExists(QStringLiteral("ColCount")));
        QVERIFY(filer->GetNodeExists(QStringLiteral("Speed")));
        // Index 1 is the second data row; it gets a node although its cells are empty.
        QVERIFY(filer->GetNodesExists(QStringLiteral("Row"), 1));
    }

    // Expected counts include the header row and column. The source has 3 by 2 data cells, so a
    // full adaptation gives 4 rows and 3 columns, while the target starts with 2 and 2. The size
    // changes only if ioAdaptSize is passed and the grid permits it for that direction.
    void positionLayoutSizes_data()
    {
        QTest::addColumn<int>("options");
        QTest::addColumn<bool>("mayRows");
        QTest::addColumn<bool>("mayCols");
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<int>("colCount");
        // Permission alone is not enough: without ioAdaptSize the grid keeps its size.
        QTest::newRow("without adapting") << int(ioClearGrid) << true << true << 2 << 2;
        QTest::newRow("adapting, grid fixed in size")
            << int(ioAdaptSize) << false << false << 2 << 2;
        QTest::newRow("adapting rows") << int(ioAdaptSize) << true << false << 4 << 2;
        QTest::newRow("adapting both") << int(ioAdaptSize) << true << true << 4 << 3;
    }
    void positionLayoutSizes()
    {
        QFETCH(int, options);
        QFETCH(bool, mayRows);
        QFETCH(bool, mayCols);
        QFETCH(int, rowCount);
        QFETCH(int, colCount);
        // Three data rows of two data columns.
        TFloatGrid source;
        setUpGrid(source, 2, 3);
        for (int r = 1; r <= 3; ++r) {
            source.SetCell(1, r, r);
            source.SetCells(2, r, QStringLiteral("t%1").arg(r));
        }
        // The root itself serves as the grid's node here, without a named child in between.
        TTreeFilerNode root;
        source.WriteToFiler(&root, QStringLiteral("Data"), false);
        QVERIFY(root.SaveToXML(settings));
        auto tree = loadSettings(settings);

        TFloatGrid target;
        setUpGrid(target, 1, 1);
        target.SetMayAddDelRows(mayRows);
        target.SetMayAddDelCols(mayCols);
        // The read succeeds even if stored rows or columns don't fit; whatever lies outside the
        // grid is dropped. The option flags travel through the data table as an int and are
        // rebuilt here.
        QVERIFY(target.ReadFromFiler(
            tree.get(), QStringLiteral("Data"), TFloatGridImportOptions::fromInt(options)));
        QCOMPARE(target.RowCount(), rowCount);
        QCOMPARE(target.ColCount(), colCount);
        // Checks only the cells that exist after the read. With 2 rows this is just row 1, and
        // column 2 is there only if the columns were adapted.
        for (int r = 1; r < rowCount; ++r) {
            QCOMPARE(target.GetCell(1, r), double(r));
            if (colCount > 2)
                QCOMPARE(target.Cells(2, r), QStringLiteral("t%1").arg(r));
        }
    }

    // An item without value in the middle of a row: the rest of the row and the rows after it
    // are read, and the tree stays as it was.
    void unsetItemsAreSkipped()
    {
        TTreeFilerNode root;
        // Only the row count is stored, no ColCount. A reader that asked for it with a default
        // would add it to the tree, and the byte comparison below would fail.
        root.WriteInteger(QStringLiteral("RowCount"), 2);
        TTreeFilerNode *row = root.GetNodes(QStringLiteral("Data"), 0);
        // Items count data columns from 0: item 0 goes to column 1 and item 2 to column 3. Item 1
        // is never set and forms the gap at column 2. In the second row, only item 1 is set.
        row->SetAsDoubleItem(0, 1.5);
        row->SetAsDoubleItem(2, 6);
        root.GetNodes(QStringLiteral("Data"), 1)->SetAsStringItem(1, QStringLiteral("nine"));
        QVERIFY(root.SaveToXML(settings));
        const QByteArray written = fileBytes(settings);
        auto tree = loadSettings(settings);

        TFloatGrid grid;
        setUpGrid(grid, 3, 2);
        // Stands in the cell of the gap, so it shows whether the reader skips an unset item or
        // writes an empty text over it.
        grid.SetCells(2, 1, QStringLiteral("untouched"));
        QVERIFY(grid.ReadFromFiler(
            tree.get(), QStringLiteral("Data"), ioOverwriteHeaders | ioAdaptSize));
        QCOMPARE(grid.GetCell(1, 1), 1.5);
        QCOMPARE(grid.Cells(2, 1), QStringLiteral("untouched"));
        QCOMPARE(grid.GetCell(3, 1), 6.0);
        QCOMPARE(grid.Cells(2, 2), QStringLiteral("nine"));
        QCOMPARE(grid.Cells(1, 2), QString());
        QVERIFY(tree->SaveToXML(settings));
        QCOMPARE(fileBytes(settings), written);

        // Cleared first, the gap stays empty and every data cell counts as changed.
        grid.ClearUpdate();
        QVERIFY(grid.ReadFromFiler(tree.get(), QStringLiteral("Data"), ioClearGrid));
        QCOMPARE(grid.Cells(2, 1), QString());
        QCOMPARE(grid.GetCell(1, 1), 1.5);
        // Cell (2, 1) lost its text, while (3, 2) was empty before and after the read; both must
        // carry the mark. ClearUpdate removed the earlier marks, so these come from this read.
        QVERIFY(grid.GetBoolList(2, 1) && grid.GetBoolList(3, 2));

        // The same gap among a stored value's items.
        TTreeFilerNode values;
        TTreeFilerNode *speed = values.GetNodeByName(QStringLiteral("Speed"));
        speed->SetAsDoubleItem(0, 3);
        speed->SetAsDoubleItem(2, 5);
        grid.SetFormatType(ftRows);
        // Only the part before the equals sign is the name looked up in the tree, here "Speed".
        grid.SetValueNames({QString(), QStringLiteral("Speed=1")});
        grid.SetFormats({QStringLiteral("$"), QStringLiteral("0.00")});
        // Placed where the stored value has its unset item; it must survive between the 3 and the
        // 5.
        grid.SetCells(2, 1, QStringLiteral("4"));
        QVERIFY(grid.ReadValuesFromFiler(&values, false));
        // Cells returns the plain number text, "3" and not "3.00", although the row's format has
        // two decimals.
        QCOMPARE(QStringList({grid.Cells(1, 1), grid.Cells(2, 1), grid.Cells(3, 1)}),
                 QStringList({"3", "4", "5"}));
    }

    // Each row becomes a node with one child per column, named by the list passed in or, beyond
    // its end, by the column header. It is written in German and read in US English.
    void namedColumnLayout()
    {
        useLocale(QStringLiteral("de_DE"));
        TFloatGrid source;
        setUpGrid(source, 4, 2);
        // The headers of columns 1 and 2 must not be used, since the name list covers those
        // columns. Columns 3 and 4 both fall back to "same".
        source.SetColumnHeaders({QString(),
                                 QStringLiteral("fromHeader"),
                                 QStringLiteral("ignored"),
                                 QStringLiteral("same"),
                                 QStringLiteral("same")});
        source.SetCell(1, 1, 2.5);
        source.SetCells(2, 1, kText);
        source.SetCell(3, 1, 3);
        source.SetCell(4, 1, 4);
        // Fifteen digits, to show that large numbers are stored neither rounded nor with group
        // separators that another locale would misread.
        source.SetCell(1, 2, 123456789012345);
        TTreeFilerNode root;
        TTreeFilerNode *filer = root.GetNodeByName(QStringLiteral("Grid"));
        // Fewer names than columns: the rest are named by their headers.
        source.WriteToFilerRows(filer, QStringLiteral("Row"), {QString("x"), QString("text")});
        // The row count is the node's own value, not a child as in the position layout.
        QCOMPARE(filer->AsInteger(), 2);
        QVERIFY(root.SaveToXML(settings));
        const QByteArray written = fileBytes(settings);

        useLocale(QStringLiteral("en_US"));
        auto tree = loadSettings(settings);
        TFloatGrid target;
        setUpGrid(target, 4, 1);
        // The target starts with one data row and needs leave to grow; 2 stored rows plus the
        // header row make 3.
        target.SetMayAddDelRows(true);
        target.SetColumnHeaders(source.ColumnHeaders());
        // A longer name list is harmless.
        QVERIFY(target.ReadFromFilerRows(tree->GetNodeByName(QStringLiteral("Grid")),
                                         QStringLiteral("Row"),
                                         {"x", "text", "same", "same", "z"},
                                         ioAdaptSize));
        QCOMPARE(target.RowCount(), 3);
        QCOMPARE(target.GetCell(1, 1), 2.5);
        QCOMPARE(target.Cells(2, 1), kText);
        // Two columns of one name share its child: the last written wins for both.
        QCOMPARE(target.GetCell(3, 1), 4.0);
        QCOMPARE(target.GetCell(4, 1), 4.0);
        QCOMPARE(target.GetCell(1, 2), 123456789012345.0);
        QVERIFY(tree->SaveToXML(settings));
        QCOMPARE(fileBytes(settings), written);

        // A node that holds no row count: nothing changes, not even with clearing asked for.
        const QStringList before = allCells(target);
        TTreeFilerNode empty;
        // There is a row to be read, but its parent has no value of its own, so the row count is
        // missing. The reader still returns true, and the 99 must not reach the grid.
        empty.GetNodes(QStringLiteral("Row"), 0)->WriteDouble(QStringLiteral("x"), 99);
        QVERIFY(target.ReadFromFilerRows(
            &empty, QStringLiteral("Row"), {"x"}, ioClearGrid | ioAdaptSize));
        QCOMPARE(allCells(target), before);
        QCOMPARE(target.RowCount(), 3);
    }

    // Each row is stored as one node named by its value name, with one item per data column. Rows
    // are found again by name, so the target may order them differently.
    void valueNameLayout()
    {
        TFloatGrid source;
        source.SetFormatType(ftRows);
        setUpGrid(source, 3, 3);
        // With ftRows the formats belong to rows, so this list replaces the column formats from
        // setUpGrid: row 2 holds texts, rows 1 and 3 numbers.
        source.SetFormats({QStringLiteral("$"),
                           QStringLiteral("0.00"),
                           QStringLiteral("$"),
                           QStringLiteral("0.00")});
        // The part after the equals sign takes no part in storing: the 8 in the Pressure row reads
        // back as 8 in a grid whose name has no such part.
        source.SetValueNames({QString(),
                              QStringLiteral("Speed=1"),
                              QStringLiteral("Label"),
                              QStringLiteral("Pressure=0,*1000")});
        // The writer turns a row header into the node's comment, without the outer blanks, the
        // colon and the tab.
        source.SetRowHeaders({QStringLiteral("  Speed of flow:\t"), QStringLiteral("Label")});
        // Leaves two data columns, so the writer sets items 0 and 1 of each value.
        source.SetColCount(3);
        source.SetCell(1, 1, 1.25);
        source.SetCell(2, 1, 2);
        source.SetCells(1, 2, kText);
        source.SetCell(1, 3, 7);
        source.SetCell(2, 3, 8);
        TTreeFilerNode root;
        TTreeFilerNode *filer = root.GetNodeByName(QStringLiteral("Values"));
        // More items than the grid writes: they keep their contents.
        filer->GetNodeByName(QStringLiteral("Pressure"))->SetAsDoubleItem(4, 11);
        source.WriteValuesToFiler(filer);
        QCOMPARE(filer->GetNodeByName(QStringLiteral("Speed"))->Comment(),
                 QStringLiteral("Speed of flow"));
        // Items 0 and 1 were overwritten with 7 and 8, while item 4 keeps its 11. The writer does
        // not cut a longer list.
        QCOMPARE(filer->GetNodeByName(QStringLiteral("Pressure"))->ValueCount(), 5);
        QVERIFY(root.SaveToXML(settings));
        const QByteArray written = fileBytes(settings);
        auto tree = loadSettings(settings);
        TTreeFilerNode *stored = tree->GetNodeByName(QStringLiteral("Values"));

        // Ten data columns; the first stored value (two items) sets the count, a later one
        // with more items enlarges it.
        TFloatGrid target;
        target.SetFormatType(ftRows);
        setUpGrid(target, 10, 4);
        target.SetFormats(source.Formats().Lines());
        target.SetValueNames({QString(),
                              QStringLiteral("Speed"),
                              QStringLiteral("Label"),
                              QStringLiteral("Missing"),
                              QStringLiteral("Pressure")});
        // No stored node is called "Missing", so this text must stay as it is.
        target.SetCells(1, 3, QStringLiteral("5"));
        QVERIFY(target.ReadValuesFromFiler(stored, true));
        // Speed has two items and shrinks the grid to 1 + 2 = 3 columns; Pressure has five and
        // enlarges it to 1 + 5 = 6.
        QCOMPARE(target.ColCount(), 6);
        QCOMPARE(target.GetCell(1, 1), 1.25);
        QCOMPARE(target.Cells(1, 2), kText);
        QCOMPARE(target.Cells(1, 3), QStringLiteral("5"));
        // Pressure was row 3 in the source and is row 4 here, which shows that the name decides
        // and not the position.
        QCOMPARE(target.GetCell(2, 4), 8.0);
        QCOMPARE(target.GetCell(5, 4), 11.0);

        // Only the first value: the grid shrinks to it.
        target.SetValueNames({QString(), QStringLiteral("Speed")});
        // Back to ten data columns, so that the read has something to shrink: 1 + 2 = 3 remain.
        target.SetColCount(11);
        QVERIFY(target.ReadValuesFromFiler(stored, true));
        QCOMPARE(target.ColCount(), 3);
        // After two reads, one of them asking for a name that is not stored, the tree must still
        // save to the same bytes.
        QVERIFY(tree->SaveToXML(settings));
        QCOMPARE(fileBytes(settings), written);
    }
};

// QTEST_MAIN creates the application object, of the kind that fits the Qt modules linked, before a
// test function builds its first TFloatGrid. The moc include has to follow because the Q_OBJECT
// class is declared in this source file.
QTEST_MAIN(TestFloatGridFiler)
#include "tst_floatgridfiler.moc"
