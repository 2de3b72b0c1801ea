// The data grid as text: delimited and fixed-width export (to lines, to files read back by
// another program's CSV reader, through the save dialog), lines read into the cells, the grid's
// own tab-separated file across locales and from Windows, one row as text, and saves over links
// and saves that meet a full volume or another user's folder.
#include "foundation/settingsfolder.h"
#include "grid/tfloatgrid.h"
#include "platform/rawfiles.h"

#include "tests/common/linkednames.h"
#include "tests/common/otheruser.h"
#include "tests/common/scratchvolume.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The default locale is process-wide, so it reaches each grid used afterwards. Only "de_DE"
// selects German; any other name, misspelt ones included, gives US English.
void useLocale(const QString &name)
{
    QLocale::setDefault(name == QLatin1String("de_DE")
                            ? QLocale(QLocale::German, QLocale::Germany)
                            : QLocale(QLocale::English, QLocale::UnitedStates));
}

// A file that cannot be opened reads as empty bytes. A comparison with non-empty bytes therefore
// also fails on a missing file, but an expected empty result would not tell the two apart.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly empties an existing file first, and a short write counts as failure.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Rows of cells written "a|b|c"; the first row is the fixed header row, column 1 a secret.
void fillGrid(TFloatGrid &grid, const QStringList &rows)
{
    // The first row alone decides the column count, and split keeps empty fields: "pw2|" gives two
    // cells, the second one empty.
    const QStringList first = rows.value(0).split(u'|');
    grid.SetFixedCols(0);
    grid.SetFixedRows(1);
    grid.SetColCount(int(first.size()));
    grid.SetRowCount(int(rows.size()));
    // Three formats are set whatever the number of columns. The "*" in column 1 makes an export
    // write "***" for its cells, so tests that need the real text there replace the formats after
    // this call.
    grid.SetFormats({QStringLiteral("$"), QStringLiteral("*"), QStringLiteral("$")});
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList cells = rows.at(r).split(u'|');
        // The loop runs over the row's own fields, so a row with fewer of them leaves its
        // remaining cells untouched.
        for (int c = 0; c < cells.size(); ++c)
            grid.SetCells(c, r, cells.at(c));
    }
}

// Joins the text of the whole grid, fixed cells included, in the "a|b|c" form that fillGrid takes.
// The sizes come from the grid, so comparing the result also checks the row and column counts. A
// secret column appears here with its real text, unlike in an export.
QStringList cellRows(const TFloatGrid &grid)
{
    QStringList rows;
    for (int r = 0; r < grid.RowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < grid.ColCount(); ++c)
            row << grid.Cells(c, r);
        rows << row.join(u'|');
    }
    return rows;
}

// Accepts the next file dialog with a name and a filter.
void answerFileDialog(const QString &name, const QString &filter, QString *title)
{
    // Must be called before the code that opens the dialog, because that call blocks until the
    // dialog closes. The zero timer then fires inside the dialog's own event loop. If no file
    // dialog is active yet, the function arms itself again and keeps trying. The title pointer is
    // copied into the lambda, so what it points to must outlive the dialog.
    QTimer::singleShot(0, qApp, [=] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            answerFileDialog(name, filter, title);
            return;
        }
        *title = dialog->windowTitle();
        dialog->selectNameFilter(filter);
        dialog->selectFile(name);
        // QFileDialog::accept is protected, so it is called by name through the meta-object. The
        // title is read before this, while the dialog is still open.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

} // namespace

// The tests share one temporary folder, so each uses its own file names there. Tests that write
// the same name for several data rows either make a folder per row or overwrite the earlier file.
class TestFloatGridText : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

private slots:
    // Runs once, ahead of the tests that mount a volume. QTemporaryDir creates its folder for the
    // owner only, so the mode is widened to let other users enter and list it.
    void initTestCase()
    {
        ScratchVolume::PrepareNamespace();
        ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
    }
    // Runs before each test and each data row, so a German row cannot affect the next one. Tests
    // that need another locale switch after this point.
    void init() { useLocale(QStringLiteral("en_US")); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // The selection is given as column, row, width and height, and a null rectangle means that
    // none is set. The lines are what the export must add to the list.
    void exportForms_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<bool>("headers");
        QTest::addColumn<QStringList>("lines");
        const QStringList cells{"A|B|C", "1,234|pw|x", "say \"hi\"|pw2|"};
        // The first field of row 1 contains the delimiter and is quoted; the quotes in row 2 are
        // doubled inside an outer pair. Both secrets come out as "***", so their length does not
        // show, and the empty last cell still leaves a closing comma.
        QTest::newRow("list separator quotes")
            << cells << "," << QRect() << true
            << QStringList{"A,B,C", "\"1,234\",***,x", "\"say \"\"hi\"\"\",***,"};
        // With a tab the same cells are written without quoting, even the one that contains
        // quotes. Headers are off, so the fixed row is missing from the result.
        QTest::newRow("tab leaves fields bare")
            << cells << "\t" << QRect() << false
            << QStringList{"1,234\t***\tx", "say \"hi\"\t***\t"};
        // Column 2, row 1 alone is selected, yet both data rows are expected in full: a selection
        // of a single cell does not narrow the export.
        QTest::newRow("one selected cell exports all")
            << cells << "\t" << QRect(2, 1, 1, 1) << false
            << QStringList{"1,234\t***\tx", "say \"hi\"\t***\t"};
        // Columns 1 to 2 of rows 1 to 2, so column 0 is left out and the secret comes first.
        QTest::newRow("selection")
            << cells << ";" << QRect(1, 1, 2, 2) << false << QStringList{"***;x", "***;"};
        const QStringList narrow{"Name|B", "ab|secret"};
        // Each column is as wide as its longest exported text: 4 for "Name" and 3 for "***", not 6
        // for "secret". Fields are aligned right with one space between them, so each line has 4 +
        // 1 + 3 = 8 characters.
        QTest::newRow("fixed width, whole grid")
            << narrow << "f" << QRect() << true << QStringList{"Name   B", "  ab ***"};
        // The widths are the same, but a selection aligns the fields left: "ab" gets two spaces of
        // padding, then the separating space, then "***".
        QTest::newRow("fixed width, selection")
            << narrow << "f" << QRect(0, 0, 2, 2) << true << QStringList{"Name B  ", "ab   ***"};
    }
    void exportForms()
    {
        QFETCH(QStringList, cells);
        QFETCH(QString, delimiter);
        QFETCH(QRect, selection);
        QFETCH(bool, headers);
        QFETCH(QStringList, lines);
        TFloatGrid grid;
        fillGrid(grid, cells);
        // QRect::right() is left + width - 1, and bottom() works alike, which gives the inclusive
        // bounds used here: QRect(1, 1, 2, 2) becomes columns 1 to 2 and rows 1 to 2. A null
        // rectangle leaves the grid's own selection alone.
        if (!selection.isNull())
            grid.SetSelection(TGridRect{
                selection.left(), selection.top(), selection.right(), selection.bottom()});
        // The entry already in the list shows that the export appends its lines and does not clear
        // the list.
        QStringList data{QStringLiteral("earlier")};
        QVERIFY(grid.ExportData(delimiter, QString(), &data, true, false, headers));
        QCOMPARE(data, QStringList{"earlier"} + lines);
    }

    // What our comma-separated file holds comes back whole through another program's reader.
    void csvReadByAnotherReader()
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        TFloatGrid grid;
        fillGrid(grid, {"Name|Note|Place", "x|y|z"});
        // Without this the Note column would be exported as "***" and could not be compared with
        // the row.
        grid.SetFormats({QStringLiteral("$"), QStringLiteral("$"), QStringLiteral("$")});
        // Each cell tests something different: quotes to double, a comma and a line feed that need
        // quoting, and characters outside ASCII that must be written as UTF-8.
        const QStringList row{"a \"quoted\" word", "two\nlines, one cell", "Zürich; 東京"};
        for (int c = 0; c < 3; ++c)
            grid.SetCells(c, 1, row.at(c));
        const QString path = folder.filePath(QStringLiteral("export.csv"));
        QVERIFY(grid.ExportData(QStringLiteral(","), path, nullptr, false, false, true));
        // Lines end in a bare line feed, and the one inside the cell must not gain a carriage
        // return either.
        QVERIFY(!readAll(path).contains('\r'));

        QProcess reader;
        // newline='' hands the line ends to the csv module unchanged, as it needs for line feeds
        // inside quoted fields. json.dumps escapes non-ASCII characters by default, so the answer
        // does not depend on the encoding of Python's output.
        reader.start(python,
                     {QStringLiteral("-c"),
                      QStringLiteral("import csv, json, sys\n"
                                     "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                     "    print(json.dumps(list(csv.reader(f))))"),
                      path});
        QVERIFY(reader.waitForFinished(60000));
        const QJsonArray rows = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
        // Two records, header and row: the line feed inside the quoted cell must not start a
        // third.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).toVariant().toStringList(), QStringList({"Name", "Note", "Place"}));
        QCOMPARE(rows.at(1).toVariant().toStringList(), row);
    }

    // Every column has its width, however many there are.
    void fixedWidthManyColumns()
    {
        TFloatGrid grid;
        grid.SetFixedRows(0);
        grid.SetFixedCols(0);
        grid.SetColCount(150);
        grid.SetRowCount(2);
        grid.SetFormats(QStringList(150, QStringLiteral("$")));
        // Only row 1 is filled, with the numbers 0 to 149; row 0 stays empty but is still exported
        // as a line.
        for (int c = 0; c < 150; ++c)
            grid.SetCells(c, 1, QString::number(c));
        const QString path = folder.filePath(QStringLiteral("wide.txt"));
        QVERIFY(grid.ExportData(QStringLiteral("f"), path, nullptr, false, false, false));
        const QList<QByteArray> lines = readAll(path).split('\n');
        // Two lines that each end in a line feed split into three parts, the last one empty.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(1).endsWith(" 148 149"));
        // simplified() reduces each run of padding to one space, so the count of pieces is the
        // count of columns that kept a gap between them.
        QCOMPARE(lines.at(1).simplified().split(' ').size(), 150);
    }

    void exportThroughDialog_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("bytes");
        // The name has no extension, so the filter's ".csv" is added. In US English the list
        // separator is a comma, which "1,5" contains, hence the quotes.
        QTest::newRow("comma separated") << "en_US"
                                         << "Comma separated file (*.csv)"
                                         << "out"
                                         << "out.csv" << QByteArray("\"1,5\",a\n");
        // The same filter follows the locale: German uses the semicolon as list separator, so
        // "1,5" needs no quotes.
        QTest::newRow("comma separated, de_DE") << "de_DE"
                                                << "Comma separated file (*.csv)"
                                                << "out"
                                                << "out.csv" << QByteArray("1,5;a\n");
        // A name that brings its own extension keeps it; ".txt" is not added.
        QTest::newRow("tab delimited, own extension") << "en_US"
                                                      << "Tab delimited file (*.txt)"
                                                      << "out.tab"
                                                      << "out.tab" << QByteArray("1,5\ta\n");
    }
    void exportThroughDialog()
    {
        QFETCH(QString, locale);
        QFETCH(QString, filter);
        QFETCH(QString, name);
        QFETCH(QString, written);
        QFETCH(QByteArray, bytes);
        useLocale(locale);
        TFloatGrid grid;
        fillGrid(grid, {"H|I", "1,5|a"});
        grid.SetFormats({QStringLiteral("$"), QStringLiteral("$")});
        // A new folder for each data row, because two rows write "out.csv" and an existing file
        // would make the dialog ask before replacing it.
        QTemporaryDir dir;
        QString title;
        // Armed first, since ExportData returns only after the dialog has closed.
        answerFileDialog(dir.filePath(name), filter, &title);
        QVERIFY(grid.ExportData(QString(), QString(), nullptr, true, true, false));
        QCOMPARE(title, QStringLiteral("Export to"));
        QCOMPARE(readAll(dir.filePath(written)), bytes);
    }

    void exportDialogCancelled()
    {
        TFloatGrid grid;
        fillGrid(grid, {"H", "1"});
        // The timer fires once the dialog's event loop runs and closes the dialog without choosing
        // a name. The export must then return false.
        QTimer::singleShot(0, qApp, [] {
            if (QWidget *dialog = QApplication::activeModalWidget())
                dialog->close();
        });
        QVERIFY(!grid.ExportData(QString(), QString(), nullptr, true, true, false));
    }

    void readFromStrings_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("data");
        QTest::addColumn<bool>("adapt");
        QTest::addColumn<QStringList>("cells");
        // The grid: a header row and two data rows of two columns, all "-".
        QTest::newRow("semicolon list separator")
            << "de_DE" << QStringList{"a;b", "c;d"} << false << QStringList{"H|H", "a|b", "c|d"};
        // A tab in the data takes precedence over the list separator, so the semicolon stays part
        // of the first cell. The line "d" has a single field and leaves the "-" beside it.
        QTest::newRow("a tab wins")
            << "de_DE" << QStringList{"a;b\tc", "d"} << false << QStringList{"H|H", "a;b|c", "d|-"};
        // Without adapting, the grid keeps two columns and two data rows: the third field of each
        // line and the whole third line are dropped.
        QTest::newRow("third field dropped") << "en_US" << QStringList{"a,b,c", "d,e,f", "g,h,i"}
                                             << false << QStringList{"H|H", "a|b", "d|e"};
        // The grid grows to three columns and one more row. "d" leaves the old "-" in place, while
        // its new third cell is empty. The empty line and the blank one at the end add no rows.
        QTest::newRow("grid grows") << "en_US" << QStringList{"a,b,c", "d", "e", "", " "} << true
                                    << QStringList{"H|H|", "a|b|c", "d|-|", "e||"};
        // A space does not separate fields, so "a b" stays in one cell.
        QTest::newRow("no separator: one cell a line")
            << "en_US" << QStringList{"a b", "c"} << false << QStringList{"H|H", "a b|-", "c|-"};
    }
    void readFromStrings()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, data);
        QFETCH(bool, adapt);
        QFETCH(QStringList, cells);
        useLocale(locale);
        TFloatGrid grid;
        fillGrid(grid, {"H|H", "-|-", "-|-"});
        int changes = 0;
        // Connected after the grid is filled, so only the read is counted. It must notify once,
        // however many cells it changes.
        grid.SetOnChange([&changes](TFloatGrid *) { ++changes; });
        QVERIFY(grid.ReadFromStrings(data, false, adapt));
        QCOMPARE(cellRows(grid), cells);
        QCOMPARE(changes, 1);
    }

    void saveAndLoadAcrossLocales_data()
    {
        QTest::addColumn<QString>("saveLocale");
        QTest::addColumn<QString>("loadLocale");
        QTest::newRow("en_US to de_DE") << "en_US"
                                        << "de_DE";
        QTest::newRow("de_DE to en_US") << "de_DE"
                                        << "en_US";
        QTest::newRow("de_DE") << "de_DE"
                               << "de_DE";
    }
    void saveAndLoadAcrossLocales()
    {
        QFETCH(QString, saveLocale);
        QFETCH(QString, loadLocale);
        useLocale(saveLocale);
        // Source and target need the same sizes and formats, because the formats decide which
        // column is read back as numbers.
        auto setUp = [](TFloatGrid &grid) {
            grid.SetFixedCols(1);
            grid.SetFixedRows(1);
            grid.SetColCount(3);
            grid.SetRowCount(3);
            grid.SetFormats({QStringLiteral("$"), QStringLiteral("0.00"), QStringLiteral("$")});
        };
        TFloatGrid source;
        setUp(source);
        source.SetColumnHeaders({QStringLiteral("Name"), QStringLiteral("Value")});
        source.SetRowHeaders({QStringLiteral("Grüße"), QStringLiteral("two")});
        source.SetCell(1, 1, 1234.5);
        source.SetCell(1, 2, -0.25);
        // Contains both a comma and a point, yet belongs to a text column, so neither the save nor
        // the load may treat it as a number.
        source.SetCells(2, 1, QStringLiteral("a,b.c"));
        const QString path = folder.filePath(QStringLiteral("grid.txt"));
        source.SaveToFile(path);
        // The bytes are the same for each saving locale: numbers have a decimal point, no
        // thousands separator and no padding to the format's two decimals. Column headers start at
        // column 0 and row headers at row 1. An empty last cell leaves a tab at the end of its
        // line.
        QCOMPARE(readAll(path),
                 QStringLiteral("Name\tValue\t\nGrüße\t1234.5\ta,b.c\ntwo\t-0.25\t\n").toUtf8());

        useLocale(loadLocale);
        TFloatGrid target;
        setUp(target);
        // The second argument asks for the fixed cells too; the row header checked below depends
        // on it.
        target.LoadFromFile(path, true);
        QCOMPARE(target.GetCell(1, 1), 1234.5);
        QCOMPARE(target.GetCell(1, 2), -0.25);
        QCOMPARE(target.Cells(2, 1), QStringLiteral("a,b.c"));
        QCOMPARE(target.Cells(0, 1), QStringLiteral("Grüße"));
    }

    // A number the file cannot hold stops the save before anything is written.
    void saveRefusesThousandsSeparator()
    {
        TFloatGrid grid;
        grid.SetFormats({QStringLiteral("0.00")});
        grid.SetFixedCols(0);
        grid.SetColCount(1);
        grid.SetRowCount(3);
        // A valid value comes before the refused one, so a save that wrote row by row would
        // already have replaced the old content.
        grid.SetCells(0, 1, QStringLiteral("1"));
        grid.SetCells(0, 2, QStringLiteral("1,234"));
        const QString path = folder.filePath(QStringLiteral("refused.txt"));
        QVERIFY(writeAll(path, "old\n"));
        try {
            grid.SaveToFile(path);
            QFAIL("saved");
        } catch (const EFloatGridError &error) {
            QCOMPARE(error.Message(), QStringLiteral("Should not be there"));
        }
        QCOMPARE(readAll(path), QByteArray("old\n"));
    }

    void loadFromFile()
    {
        TFloatGrid grid;
        grid.SetFixedCols(1);
        grid.SetFixedRows(1);
        grid.SetColCount(2);
        grid.SetRowCount(6);
        grid.SetFormats({QStringLiteral("$"), QStringLiteral("0.00"), QStringLiteral("$")});
        // The grid starts with 6 rows and 2 columns, while the file holds 3 non-empty lines of 3
        // fields. Both permissions are needed: one to remove rows, the other to add a column.
        grid.SetMayAddDelRows(true);
        grid.SetMayAddDelCols(true);
        grid.SetCells(0, 0, QStringLiteral("kept header"));
        // Windows-1252 with CR LF, empty lines between; a tab at the end adds no field.
        const QString path = folder.filePath(QStringLiteral("windows.txt"));
        // The bytes fc, df and 80 are "ü", "ß" and the euro sign in Windows-1252 and are not valid
        // UTF-8 here. The literal is split after \xdf because the following "e" would otherwise be
        // read as another hex digit.
        QVERIFY(writeAll(path,
                         "Head\tValue\tText\r\n\r\nGr\xfc\xdf"
                         "e\t1,234.5\t\x80 5\t\r\n"
                         "\r\nlast\t2\t\r\n"));
        grid.LoadFromFile(path, false);
        QCOMPARE(grid.RowCount(), 3);
        QCOMPARE(grid.ColCount(), 3);
        // Fixed cells were not requested, so the header row and column 0 keep what they had. The
        // number column drops the thousands separator, turning "1,234.5" into "1234.5".
        QCOMPARE(cellRows(grid), QStringList({"kept header||", "|1234.5|\u20ac 5", "|2|"}));
        for (int r = 0; r < 3; ++r)
            QVERIFY(grid.GetBoolList(r, 1));
        QVERIFY(!grid.GetBoolList(3, 1));
        QVERIFY(grid.GetBoolList(1, 2) && grid.GetBoolList(2, 2));

        // Fixed cells too when asked; a grid that may not grow keeps its size.
        grid.SetMayAddDelRows(false);
        grid.SetMayAddDelCols(false);
        // Back to two columns with growth switched off, so the file's third field has no place and
        // is dropped.
        grid.SetColCount(2);
        grid.LoadFromFile(path, true);
        QCOMPARE(grid.ColCount(), 2);
        QCOMPARE(cellRows(grid), QStringList({"Head|Value", "Grüße|1234.5", "last|2"}));

        // Formats by rows: only the number row reads the file's number form.
        TFloatGrid byRows;
        // The format list now goes by row: row 0 is text, row 1 a number, row 2 text. The same
        // "1,234.5" stands in each line, so only the middle one may lose its comma.
        byRows.SetFormatType(ftRows);
        byRows.SetFormats({QStringLiteral("$"), QStringLiteral("0.00"), QStringLiteral("$")});
        byRows.SetFixedRows(0);
        byRows.SetColCount(2);
        byRows.SetRowCount(3);
        const QString rowsPath = folder.filePath(QStringLiteral("rows.txt"));
        QVERIFY(writeAll(rowsPath, "a\t1,234.5\nb\t1,234.5\nc\t1,234.5\n"));
        byRows.LoadFromFile(rowsPath, false);
        QCOMPARE(QStringList({byRows.Cells(1, 0), byRows.Cells(1, 1), byRows.Cells(1, 2)}),
                 QStringList({"1,234.5", "1234.5", "1,234.5"}));

        try {
            grid.LoadFromFile(folder.filePath(QStringLiteral("missing.txt")), false);
            QFAIL("read a missing file");
        } catch (const EInOutError &error) {
            QVERIFY(!error.message().isEmpty());
        }
        // A pipe is refused at once instead of waiting for a writer.
        const QString pipe = folder.filePath(QStringLiteral("pipe"));
        // Opening a pipe for reading normally blocks until someone opens it for writing. Nobody
        // does here, so a load without the check would hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        try {
            grid.LoadFromFile(pipe, false);
            QFAIL("read a pipe");
        } catch (const EInOutError &error) {
            QVERIFY2(error.message().contains(QStringLiteral("Not a regular file")),
                     qPrintable(error.message()));
        }
    }

    void rowToText()
    {
        TFloatGrid grid;
        fillGrid(grid, {"Name|Pw|Note", "ab|secret|a long text"});
        grid.SetFormats(QStringList(3, QStringLiteral("$")));
        grid.SetFixedCols(1);
        // Each field is exactly 4 characters and is followed by a space. Shorter text is padded on
        // the left ("  ab"), and longer text keeps its end ("secret" gives "cret"). The second
        // argument includes the fixed column.
        QCOMPARE(grid.RowToText(1, true, 4), QStringLiteral("  ab cret text "));
        // Without the fixed column "ab" is gone, and width 2 leaves the last two characters of the
        // other cells.
        QCOMPARE(grid.RowToText(1, false, 2), QStringLiteral("et xt "));
    }

    // The export and the grid's own save over a symbolic link write the file the link leads to,
    // and the link stays; over one of two hard links, the names stay one file.
    void savesThroughLinks_data()
    {
        QTest::addColumn<bool>("symbolic");
        QTest::addColumn<bool>("exported"); // else the grid's own file
        QTest::newRow("export over a symbolic link") << true << true;
        QTest::newRow("export over a hard link") << false << true;
        QTest::newRow("save over a symbolic link") << true << false;
        QTest::newRow("save over a hard link") << false << false;
    }
    void savesThroughLinks()
    {
        QFETCH(bool, symbolic);
        QFETCH(bool, exported);
        QTemporaryDir here;
        const QString real = here.filePath(QStringLiteral("real.txt"));
        const QString name = here.filePath(QStringLiteral("name.txt"));
        QVERIFY(writeAll(real, "old\n"));
        // The real file must exist before the second name is made for it.
        QVERIFY(linkednames::Make(real, name, symbolic));
        TFloatGrid grid;
        fillGrid(grid, {"Name|Note|Place", "x|y|z"});
        grid.SetFormats({QStringLiteral("$"), QStringLiteral("$"), QStringLiteral("$")});
        // What the same write puts into a plain file is what the link's file must hold.
        const auto write = [&](const QString &path) {
            if (exported)
                return grid.ExportData(QStringLiteral(","), path, nullptr, false, false, true);
            grid.SaveToFile(path);
            return true;
        };
        const QString plain = here.filePath(QStringLiteral("plain.txt"));
        QVERIFY(write(plain));
        QVERIFY(write(name));
        // Since readAll gives empty bytes on failure, two unreadable files would compare equal;
        // this check rules that out.
        QVERIFY(readAll(plain).contains("x"));
        QCOMPARE(readAll(real), readAll(plain));
        QVERIFY(linkednames::StillLinked(real, name, symbolic));
    }

    // A full volume and another user's folder: the old file stays whole and the reason is told.
    void unwritablePlaces()
    {
        TFloatGrid grid;
        grid.SetFixedCols(0);
        grid.SetColCount(4);
        grid.SetRowCount(2000);
        grid.SetFormats(QStringList(4, QStringLiteral("$")));
        // 2000 rows of 20 characters make at least 40,000 bytes, well over the 16k volume mounted
        // below, so the write must run out of space.
        for (int r = 0; r < 2000; ++r)
            grid.SetCells(0, r, QString(20, u'x'));

        ScratchVolume volume;
        QString why;
        // When the volume cannot be mounted the whole test is skipped, including the part about
        // the other user's folder.
        if (!volume.mountTemporary(why, "size=16k,mode=0755"))
            QSKIP(qPrintable(why));
        const QString full = volume.path(QStringLiteral("grid.txt"));
        QVERIFY(writeAll(full, "old\n"));
        try {
            grid.SaveToFile(full);
            QFAIL("saved on a full volume");
        } catch (const EInOutError &error) {
            QVERIFY2(error.message().contains(Platform::ErrorText(ENOSPC)),
                     qPrintable(error.message()));
        }
        QCOMPARE(readAll(full), QByteArray("old\n"));
        QString error;
        // The export does not throw for this: it returns false and puts the reason into the string
        // passed last. The system's own text for a full volume must be part of it.
        QVERIFY(!grid.ExportData(QStringLiteral(","), full, nullptr, false, false, true, &error));
        QVERIFY2(error.contains(Platform::ErrorText(ENOSPC)), qPrintable(error));
        QCOMPARE(readAll(full), QByteArray("old\n"));

        // Root's folder, open to read only, with a file the other user may write.
        QTemporaryDir rootsFolder;
        ::chmod(QFile::encodeName(rootsFolder.path()).constData(), 0755);
        // The folder's mode 0755 lets the other user reach the file but not create or rename
        // anything beside it. The file itself is writable for everyone, so the refusal expected
        // below comes from the folder.
        const QString theirs = rootsFolder.filePath(QStringLiteral("grid.csv"));
        QVERIFY(writeAll(theirs, "old\n"));
        ::chmod(QFile::encodeName(theirs).constData(), 0666);
        bool ran = false;
        // Both attempts run as the other user, and their outcomes come back as one text: the
        // export's reason, a "|", then the save's message. An attempt that succeeds leaves
        // "exported" or "saved" there instead.
        const QByteArray answer = otheruser::Run(
            [&grid, theirs] {
                QString reason;
                QByteArray result
                    = grid.ExportData(
                          QStringLiteral(","), theirs, nullptr, false, false, true, &reason)
                          ? QByteArray("exported")
                          : reason.toUtf8();
                try {
                    grid.SaveToFile(theirs);
                    result += "|saved";
                } catch (const EInOutError &error) {
                    result += '|' + error.message().toUtf8();
                }
                return result;
            },
            ran);
        // Checked first, so that an answer from a call that never ran is not mistaken for a wrong
        // message.
        QVERIFY(ran);
        const QByteArray denied = Platform::ErrorText(EACCES).toUtf8();
        // The system's "permission denied" text must occur twice, once for the export and once for
        // the save.
        QVERIFY2(answer.count(denied) == 2, answer.constData());
        QCOMPARE(readAll(theirs), QByteArray("old\n"));
    }
};

// Supplies main() with a QApplication, which the grids and the file dialogs need. The .moc include
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestFloatGridText)
#include "tst_floatgridtext.moc"
