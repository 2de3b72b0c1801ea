// The data grid's named values and typed cells: lookups by value name, typed access by name on
// both format types, defaults at set-up, disabled values; Boolean, integer, shown and date-time
// readings of cells and date texts by format word; and the change reports: the pending edit and
// changed ranges corrected and reported cell by cell, with their state reset when a handler
// throws, and the pending edit reported when the user moves to another cell.
#include "grid/floatgriddates.h"
#include "grid/tfloatgrid.h"
#include "grid/tinplaceedit.h"

#include <QDate>
#include <QLocale>
#include <QTest>

#include <map>
#include <stdexcept>

namespace {

// Opens the change reports to the tests.
class TReportingGrid : public TFloatGrid
{
public:
    using TFloatGrid::CommitEditedCell;
    using TFloatGrid::DoChanged;
    using TFloatGrid::GetSafeValueHint;
    using TFloatGrid::ValidateRange;
};

// One OnChanged call as the handler saw it. The values have to be copied while the handler runs,
// because the grid sets its changed column and row back to -1 once the report is over.
struct TReport
{
    int col;
    int row;
    TFloatGridChangedState state;
    // The cell's text read inside the handler, so it shows the value after any correction.
    // Handlers that check only position and state leave it empty.
    QString text;
    // Compares member by member, which lets QCOMPARE check a whole QList of reports, and with it
    // their order and number, in one step.
    friend bool operator==(const TReport &, const TReport &) = default;
};

// Days since 30 December 1899.
double dayNumber(int year, int month, int day)
{
    // Whole days only; callers add the time of day as a fraction. 5 October 2021 gives 44474, so
    // 18:00 on that day is 44474.75.
    return double(QDate(1899, 12, 30).daysTo(QDate(year, month, day)));
}

// Takes a snapshot of every cell's text, headers included, keyed by column and then row. Comparing
// two snapshots shows that a run of failing calls wrote nothing anywhere in the grid.
std::map<std::pair<int, int>, QString> allCells(const TFloatGrid &grid)
{
    std::map<std::pair<int, int>, QString> cells;
    for (int c = 0; c < grid.ColCount(); ++c) {
        for (int r = 0; r < grid.RowCount(); ++r)
            cells[{c, r}] = grid.Cells(c, r);
    }
    return cells;
}

} // namespace

// Lets the enum travel through a test's data table: addColumn and QFETCH store values by metatype.
// The macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(TFormatType)

class TestFloatGridValues : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test row. The date tests rely on the month coming first, as in 10/05/2021
    // for 5 October, so the locale is fixed here instead of being taken from the machine. It is
    // set before InitDateFormats is called.
    void init()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        InitDateFormats();
    }
    // The default locale is shared by the whole process, so the American one is not left in force
    // after a test.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // Covers the two kinds of lookup: the "Safe" methods answer an unknown name or index with -1
    // or an empty text, while GetValueIndex throws.
    void lookupsByName()
    {
        TReportingGrid grid;
        // The place in the list is the value's index, and entry 0 is left empty for the header.
        // "A=1" and the bare "A" are both present on purpose, to show which of them a search for
        // "a" finds.
        grid.SetValueNames({QString(),
                            QStringLiteral("Temperature=20"),
                            QStringLiteral("A=1"),
                            QStringLiteral("A"),
                            QStringLiteral("Flow=0,*1000")});
        // Shorter than the list of names, so index 2 has a name but no hint, and asking for that
        // hint must give an empty text.
        grid.SetValueHints({QString(), QStringLiteral("in kelvin")});

        QCOMPARE(grid.GetSafeValueIndex(QStringLiteral("temperature")), 1);
        QVERIFY(grid.GetValueExists(QStringLiteral("TEMPERATURE")));
        // A whole entry wins over an earlier entry's name part.
        QCOMPARE(grid.GetSafeValueIndex(QStringLiteral("a")), 3);
        // The full entry text, default and factor included, is accepted as a name as well, again
        // without regard to case.
        QCOMPARE(grid.GetSafeValueIndex(QStringLiteral("flow=0,*1000")), 4);
        QCOMPARE(grid.GetSafeValueIndex(QStringLiteral("Pressure")), -1);
        QVERIFY(!grid.GetValueExists(QStringLiteral("Pressure")));
        QCOMPARE(grid.GetValueIndex(QStringLiteral("Flow")), 4);
        try {
            grid.GetValueIndex(QStringLiteral("Pressure"));
            // Reached only if the call above did not throw; without it a lookup that wrongly
            // succeeded would pass unnoticed.
            QFAIL("an unknown name was found");
        } catch (const EFloatGridError &error) {
            QCOMPARE(error.Message(),
                     QStringLiteral("ValueName Pressure not found in ValueNames..."));
        }

        QCOMPARE(grid.GetSafeValueName(1), QStringLiteral("Temperature"));
        QCOMPARE(grid.GetSafeValueName(3), QStringLiteral("A"));
        // Index 5 is one past the last of the five entries.
        QCOMPARE(grid.GetSafeValueName(5), QString());
        QCOMPARE(grid.GetSafeValueName(-1), QString());
        QCOMPARE(grid.GetSafeValueHint(1), QStringLiteral("in kelvin"));
        QCOMPARE(grid.GetSafeValueHint(2), QString());
        QCOMPARE(grid.GetSafeValueHint(-1), QString());
    }

    // Both orientations run through the same test body, so each access by name has to find the
    // right cell whether values lie along rows or along columns.
    void typedAccessByName_data()
    {
        QTest::addColumn<TFormatType>("type");
        QTest::newRow("one value per row") << ftRows;
        QTest::newRow("one value per column") << ftColumn;
    }
    void typedAccessByName()
    {
        QFETCH(TFormatType, type);
        TFloatGrid grid;
        grid.SetColCount(4);
        grid.SetRowCount(4);
        grid.SetFormatType(type);
        // Formats are indexed like the names: entry 1 belongs to Flow, 2 to On and 3 to When,
        // whichever way the grid is laid out.
        grid.SetFormats({QStringLiteral("$"),
                         QStringLiteral("0.00"),
                         QStringLiteral("b"),
                         QStringLiteral("&datetime")});
        grid.SetValueNames({QString(),
                            QStringLiteral("Flow=0,*1000"),
                            QStringLiteral("On=1"),
                            QStringLiteral("When")});
        // Instance 2 of the value at index v.
        const auto cell = [type](int v, int instance) {
            // With ftRows the value picks the row and the instance picks the column; otherwise it
            // is the reverse. Value 1, instance 2 is cell (2, 1) in the first case and (1, 2) in
            // the second.
            return type == ftRows ? std::pair{instance, v} : std::pair{v, instance};
        };
        const auto text = [&grid](std::pair<int, int> at) {
            return grid.Cells(at.first, at.second);
        };

        // Written with a small "f" although the entry is "Flow". The stored text stays the raw
        // 1.5; only the display reading further down applies the factor, 1.5 * 1000 = 1500.00.
        grid.SetValueAsDouble(QStringLiteral("flow"), 2, 1.5);
        QCOMPARE(text(cell(1, 2)), QStringLiteral("1.5"));
        QCOMPARE(grid.GetValueAsDouble(QStringLiteral("Flow"), 2), 1.5);
        QCOMPARE(grid.GetValueAsString(QStringLiteral("Flow"), 2), QStringLiteral("1.5"));
        QCOMPARE(grid.GetValueAsDisplay(QStringLiteral("Flow"), 2), QStringLiteral("1500.00"));
        grid.SetValueAsString(QStringLiteral("Flow"), 3, QStringLiteral("2.5"));
        QCOMPARE(text(cell(1, 3)), QStringLiteral("2.5"));
        // A half goes to the even neighbour, so 2.5 reads as 2.
        QCOMPARE(grid.GetValueAsInteger(QStringLiteral("Flow"), 3), 2);
        grid.SetValueAsInteger(QStringLiteral("Flow"), 1, 7);
        QCOMPARE(text(cell(1, 1)), QStringLiteral("7"));

        // False is stored as the text "0" and shown as "False" by the "b" format, so the stored
        // and the shown text differ.
        grid.SetValueAsBool(QStringLiteral("On"), 2, false);
        QCOMPARE(text(cell(2, 2)), QStringLiteral("0"));
        QVERIFY(!grid.GetValueAsBool(QStringLiteral("On"), 2));
        QCOMPARE(grid.GetValueAsDisplay(QStringLiteral("On"), 2), QStringLiteral("False"));
        grid.SetValueAsBool(QStringLiteral("On"), 3, true);
        QVERIFY(grid.GetValueAsBool(QStringLiteral("On"), 3));

        // Noon on the day, 44474.5. Half a day is exact in binary, so the value survives being
        // written as text and read back.
        const double when = dayNumber(2021, 10, 5) + 0.5;
        grid.SetValueAsDateTime(QStringLiteral("When"), 2, when);
        QCOMPARE(grid.GetValueAsDateTime(QStringLiteral("When"), 2), when);
        // Reading the cell by its position must agree with reading it by name, which proves that
        // the name led to the expected cell.
        QCOMPARE(grid.GetCellDateTime(cell(3, 2).first, cell(3, 2).second), when);
        grid.SetValueID(QStringLiteral("When"), 3, 9);
        QCOMPARE(grid.GetValueID(QStringLiteral("When"), 3), 9);
        QCOMPARE(grid.GetCellID(cell(3, 3).first, cell(3, 3).second), 9);

        int changes = 0;
        // Installed only now, so the writes above are not counted, and ClearUpdate follows so that
        // the marks checked below can come only from SetValueChanged.
        grid.SetOnChange([&changes](TFloatGrid *) { ++changes; });
        grid.ClearUpdate();
        grid.SetValueChanged(QStringLiteral("On"), 3);
        QCOMPARE(changes, 1);
        // The second argument selects the list: 1 is asked with the cell's row and 2 with its
        // column. One changed value must be marked in both.
        QVERIFY(grid.GetBoolList(cell(2, 3).second, 1));
        QVERIFY(grid.GetBoolList(cell(2, 3).first, 2));

        // An unknown name throws before anything changes.
        const auto before = allCells(grid);
        const QString name = QStringLiteral("Missing");
        QVERIFY_THROWS_EXCEPTION(EFloatGridError, grid.SetValueAsDouble(name, 1, 3));
        QVERIFY_THROWS_EXCEPTION(EFloatGridError, grid.SetValueAsString(name, 1, name));
        QVERIFY_THROWS_EXCEPTION(EFloatGridError, grid.SetValueAsInteger(name, 1, 3));
        QVERIFY_THROWS_EXCEPTION(EFloatGridError, grid.SetValueAsBool(name, 1, true));
        QVERIFY_THROWS_EXCEPTION(EFloatGridError, grid.SetValueAsDateTime(name, 1, 3));
        QVERIFY_THROWS_EXCEPTION(EFloatGridError, grid.SetValueID(name, 1, 3));
        QVERIFY_THROWS_EXCEPTION(EFloatGridError, grid.SetValueChanged(name, 1));
        QVERIFY_THROWS_EXCEPTION(EFloatGridError, grid.SetValueEnabled(name, false));
        QVERIFY_THROWS_EXCEPTION(EFloatGridError, grid.GetValueAsDisplay(name, 1));
        // Every cell still has its earlier text, and the change count below is still 1, so the
        // refused calls neither wrote nor reported anything.
        QVERIFY(allCells(grid) == before);
        QCOMPARE(changes, 1);
    }

    // Defaults are written when the grid gets its parent, not when the names are set: cell (1, 1)
    // is still empty just before setParent and holds 20 afterwards.
    void defaultsAtSetUp()
    {
        // Declared before the grid so that it is destroyed after it. The grid then leaves its
        // parent by itself, and the parent never tries to delete an object that lives on the
        // stack.
        QWidget parent;
        TFloatGrid grid;
        grid.SetColCount(3);
        grid.SetRowCount(5);
        grid.SetFormatType(ftRows);
        // These two texts lie in the rows of "Mode", which has no default, and of "=5", which has
        // a default but no name. Neither row may be overwritten at set-up.
        grid.SetCells(1, 2, QStringLiteral("kept"));
        grid.SetCells(2, 3, QStringLiteral("kept too"));
        grid.SetValueNames({QString(),
                            QStringLiteral("Temperature=20"),
                            QStringLiteral("Mode"),
                            QStringLiteral("=5"),
                            QStringLiteral("Level=1.5,*1000")});
        QCOMPARE(grid.Cells(1, 1), QString());
        grid.setParent(&parent);
        QVERIFY(grid.Initialized());
        // Only data columns are filled, so the loop starts at 1 and the header cell (0, 1) stays
        // empty. For Level the default is the part before the comma, 1.5, stored without applying
        // the factor of 1000.
        for (int c = 1; c < 3; ++c) {
            QCOMPARE(grid.Cells(c, 1), QStringLiteral("20"));
            QCOMPARE(grid.Cells(c, 4), QStringLiteral("1.5"));
        }
        QCOMPARE(grid.Cells(0, 1), QString());
        QCOMPARE(grid.Cells(1, 2), QStringLiteral("kept"));
        QCOMPARE(grid.Cells(2, 3), QStringLiteral("kept too"));
    }

    // No format type is set here, and a value then owns a column: disabling B, index 2, disables
    // cells (2, 1) and (2, 2) and leaves the neighbouring columns alone.
    void disabledValues()
    {
        TFloatGrid grid;
        grid.SetColCount(4);
        grid.SetRowCount(3);
        grid.SetValueNames({QString(), QStringLiteral("A=1"), QStringLiteral("B=2")});
        QVERIFY(grid.GetValueEnabled(QStringLiteral("b")));
        grid.SetValueEnabled(QStringLiteral("b"), false);
        QVERIFY(!grid.GetValueEnabled(QStringLiteral("B")));
        for (int r = 1; r < 3; ++r) {
            QVERIFY(!grid.GetCellEnabled(2, r));
            QVERIFY(grid.GetCellEnabled(1, r));
            // Column 3 has no entry in the names at all and still counts as enabled.
            QVERIFY(grid.GetCellEnabled(3, r));
        }
        grid.SetValueEnabled(QStringLiteral("B"), true);
        QVERIFY(grid.GetCellEnabled(2, 1));
        QVERIFY_THROWS_EXCEPTION(EFloatGridError, grid.GetValueEnabled(QStringLiteral("C")));
    }

    // An empty text, "no", "false" and "0" read as false in any case shown here. Other texts, such
    // as "x" or "2", read as true.
    void booleans_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("value");
        for (const char *text : {"True", "TRUE", "yes", "1", "x", "2"})
            QTest::addRow("%s", text) << QString::fromLatin1(text) << true;
        // The row name is quoted so that the row for the empty text also has a visible name in the
        // test output.
        for (const char *text : {"", "no", "NO", "false", "False", "FALSE", "0"})
            QTest::addRow("'%s'", text) << QString::fromLatin1(text) << false;
    }
    void booleans()
    {
        QFETCH(QString, text);
        QFETCH(bool, value);
        TFloatGrid grid;
        grid.SetFormats({QStringLiteral("$"), QStringLiteral("$")});
        grid.SetCells(1, 1, text);
        QCOMPARE(grid.GetCellBool(1, 1), value);
        // The interpreted text decides, not the stored one.
        grid.SetOnInterpretCell(
            [&](TFloatGrid *, int, int, const QString &, QString &out, bool &interpreted) {
                out = value ? QStringLiteral("no") : QStringLiteral("yes");
                interpreted = true;
            });
        QCOMPARE(grid.GetCellBool(1, 1), !value);
    }

    // Halves round to the even neighbour (2.5 to 2, 3.5 to 4, -2.5 to -2) and other fractions to
    // the nearest integer (-3.7 to -4). A text that is no number reads as 0, while a number
    // outside the 32-bit range is an error.
    void integers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("outOfRange");
        QTest::newRow("2.5") << "2.5" << 2 << false;
        QTest::newRow("3.5") << "3.5" << 4 << false;
        QTest::newRow("-2.5") << "-2.5" << -2 << false;
        QTest::newRow("-3.7") << "-3.7" << -4 << false;
        QTest::newRow("no number") << "abc" << 0 << false;
        QTest::newRow("largest") << "2147483647" << 2147483647 << false;
        // The digits without the sign, 2147483648, do not fit an int, so the constant is formed as
        // long long and converted afterwards.
        QTest::newRow("smallest") << "-2147483648" << int(-2147483648LL) << false;
        QTest::newRow("past the largest") << "2147483648" << 0 << true;
        QTest::newRow("past the smallest") << "-2147483649" << 0 << true;
        QTest::newRow("huge") << "1e300" << 0 << true;
    }
    void integers()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QFETCH(bool, outOfRange);
        TFloatGrid grid;
        grid.SetCells(1, 1, text);
        if (outOfRange)
            QVERIFY_THROWS_EXCEPTION(ERangeError, grid.GetCellInteger(1, 1));
        else
            QCOMPARE(grid.GetCellInteger(1, 1), value);
        // Reading never rewrites the cell, even when the reading throws.
        QCOMPARE(grid.Cells(1, 1), text);
        // A separate cell checks that a written integer reads back unchanged, including both ends
        // of the range. The out-of-range rows use 0 here.
        grid.SetCellInteger(1, 2, value);
        QCOMPARE(grid.GetCellInteger(1, 2), value);
    }

    // Each row gives a column format, a stored text and the text to show. All rows share the value
    // entry "V=0,*1000", so they also show that the factor affects the number format and leaves
    // the others alone.
    void shownTexts_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("b 0") << "b"
                             << "0"
                             << "False";
        QTest::newRow("b 2") << "b"
                             << "2"
                             << "True";
        QTest::newRow("B 1") << "B"
                             << "1"
                             << "True";
        QTest::newRow("b empty") << "b"
                                 << ""
                                 << "False";
        // A colour cell stores the colour and a name separated by a comma, and only the name is
        // shown. Without a comma there is nothing to show, as the next row checks.
        QTest::newRow("colour") << "c"
                                << "red,Red colour"
                                << "Red colour";
        QTest::newRow("colour without a name") << "C"
                                               << "red"
                                               << "";
        // The caption comes from the format, after its leading "p", and not from the cell's 40.
        QTest::newRow("progress caption") << "pLoading"
                                          << "40"
                                          << "Loading";
        QTest::newRow("number converted") << "0.00"
                                          << "1.5"
                                          << "1500.00";
        // The stored text is an index into the list counted from 0, so 1 selects "b".
        QTest::newRow("inline list") << "[a,b,c]"
                                     << "1"
                                     << "b";
        QTest::newRow("text") << "$"
                              << "plain"
                              << "plain";
    }
    void shownTexts()
    {
        QFETCH(QString, format);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        TFloatGrid grid;
        grid.SetFormats({QStringLiteral("$"), format});
        grid.SetValueNames({QString(), QStringLiteral("V=0,*1000")});
        grid.SetCells(1, 1, text);
        QCOMPARE(grid.GetCellDisplay(1, 1), shown);
        // Headers show their own text, whatever the column's format.
        grid.SetCells(1, 0, QStringLiteral("0"));
        QCOMPARE(grid.GetCellDisplay(1, 0), QStringLiteral("0"));
    }

    // A date is stored in one of two ways, depending on the format's first letter: "&" keeps the
    // day number as text, "t" keeps the date written out by its picture. The same accessors must
    // read back what they wrote in both.
    void dateTimeCells()
    {
        TFloatGrid grid;
        grid.SetColCount(5);
        grid.SetFormats({QStringLiteral("$"),
                         QStringLiteral("&dd-mm-yyyy hh:nn"),
                         QStringLiteral("tdd-mm-yyyy"),
                         QStringLiteral("t"),
                         QStringLiteral("0.00")});
        grid.SetDefaultDateTimeFormat(QStringLiteral("yyyy/mm/dd"));
        const double day = dayNumber(2021, 10, 5);

        grid.SetCellDateTime(1, 1, day + 0.75);
        QCOMPARE(grid.Cells(1, 1), QStringLiteral("44474.75"));
        QCOMPARE(grid.GetCellDateTime(1, 1), day + 0.75);

        grid.SetCellDateTime(2, 1, day);
        QCOMPARE(grid.Cells(2, 1), QStringLiteral("05-10-2021"));
        QCOMPARE(grid.GetCellDateTime(2, 1), day);
        // Month names are also read in a language other than the default locale's: "okt" stands
        // for October here, while the locale is English.
        grid.SetCells(2, 2, QStringLiteral("05-okt-2021"));
        QCOMPARE(grid.GetCellDateTime(2, 2), day);
        // An unreadable text in a date column gives 0.0 and does not throw; only a column without
        // a date format throws.
        grid.SetCells(2, 2, QStringLiteral("not a date"));
        QCOMPARE(grid.GetCellDateTime(2, 2), 0.0);

        // A bare "t" takes the grid's picture.
        grid.SetCellDateTime(3, 1, day);
        QCOMPARE(grid.Cells(3, 1), QStringLiteral("2021/10/05"));
        QCOMPARE(grid.GetCellDateTime(3, 1), day);

        grid.SetCells(4, 1, QStringLiteral("1.5"));
        const QString message
            = QStringLiteral("Error getting datetime. No DateTime format for this cell");
        // Reading and writing must be refused with the same message, and the refused write must
        // leave the 1.5 in place.
        for (const bool write : {false, true}) {
            try {
                if (write)
                    grid.SetCellDateTime(4, 1, day);
                else
                    grid.GetCellDateTime(4, 1);
                QFAIL("a number cell gave a date");
            } catch (const EFloatGridError &error) {
                QCOMPARE(error.Message(), message);
            }
        }
        QCOMPARE(grid.Cells(4, 1), QStringLiteral("1.5"));
    }

    // The format is a word and not a picture, matched without regard to case. Results are in days:
    // 18:00 is 0.75, 12:30 adds 12.5 / 24, and 90m is 1.5 / 24. The failing rows expect -1, the
    // value the result holds before the call.
    void datesByFormatWord_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("read");
        QTest::addColumn<double>("value");
        const double day = dayNumber(2021, 10, 5);
        QTest::newRow("date") << "Date"
                              << "10/05/2021" << true << day;
        QTest::newRow("date and time") << "DateTime"
                                       << "10/05/2021 12:30" << true << day + 12.5 / 24;
        QTest::newRow("time") << "time"
                              << "18:00" << true << 0.75;
        QTest::newRow("duration") << "duration"
                                  << "90m" << true << 1.5 / 24;
        QTest::newRow("unreadable date") << "date"
                                         << "32/13/2021" << false << -1.0;
        QTest::newRow("no word") << "number"
                                 << "5" << false << -1.0;
    }
    void datesByFormatWord()
    {
        QFETCH(QString, format);
        QFETCH(QString, text);
        QFETCH(bool, read);
        QFETCH(double, value);
        // Allowing seconds must not change how these texts, which have none, are read.
        for (const bool seconds : {false, true}) {
            // A value that no row with a readable text gives, so a failed call can be seen to have
            // left the result untouched.
            double result = -1;
            QCOMPARE(TFloatGrid::StrToDateTime(format, text, result, seconds), read);
            // Fractions such as 12.5 / 24 are not exact in binary, so a difference below a
            // billionth of a day, under a tenth of a millisecond, is accepted.
            QVERIFY2(qAbs(result - value) < 1e-9, qPrintable(QString::number(result, 'g', 17)));
        }
    }

    void pendingEditCommitted()
    {
        TReportingGrid grid;
        grid.SetColCount(5);
        grid.SetFormats({QStringLiteral("$"),
                         QStringLiteral("0.00"),
                         QStringLiteral("lookupedit"),
                         QStringLiteral("$"),
                         QStringLiteral("&time")});
        grid.SetLimits(
            {QString(), QStringLiteral("0,100"), QString(), QString(), QStringLiteral("0,0.1")});
        QList<TReport> reports;
        // Asks the grid for the position during the call, which is the only time it is valid, and
        // reads the cell through it to record the corrected text.
        grid.SetOnChanged([&](TFloatGrid *sender) {
            reports.append({sender->ChangedCol(),
                            sender->ChangedRow(),
                            sender->ChangedState(),
                            sender->Cells(sender->ChangedCol(), sender->ChangedRow())});
        });
        int validations = 0;
        grid.SetOnValidateEditText([&](TFloatGrid *, int, int, QString &) { ++validations; });

        grid.SetCells(1, 1, QStringLiteral("150"));
        // Marks cell (1, 1) as the pending edit without opening an editor. CommitEditedCell then
        // corrects the 150 to the upper limit of 100 before it reports, so the handler sees 100.
        grid.Model().SetEditingCoords({1, 1});
        grid.CommitEditedCell();
        QCOMPARE(reports, (QList<TReport>{{1, 1, csUser, QStringLiteral("100")}}));
        QCOMPARE(grid.ChangedCol(), -1);
        QCOMPARE(grid.ChangedRow(), -1);
        QCOMPARE(validations, 1);

        // Nothing pending, or a pending cell whose row has gone: nothing reported.
        grid.CommitEditedCell();
        // Row 2 exists while the edit is made pending and is gone when the count drops to 2. The
        // commit must notice this, report nothing and still clear the pending position.
        grid.SetRowCount(3);
        grid.SetCells(1, 2, QStringLiteral("150"));
        grid.Model().SetEditingCoords({1, 2});
        grid.SetRowCount(2);
        grid.CommitEditedCell();
        QCOMPARE(reports.size(), 1);
        QCOMPARE(grid.ChangedRow(), -1);

        // A time skips the limits and the owner's check.
        grid.SetCells(4, 1, QStringLiteral("12:30"));
        grid.Model().SetEditingCoords({4, 1});
        grid.CommitEditedCell();
        QCOMPARE(reports.size(), 2);
        QCOMPARE(reports.last().col, 4);
        QVERIFY(reports.last().text != QStringLiteral("0.1"));
        QCOMPARE(validations, 1);
    }

    void changedRanges()
    {
        TReportingGrid grid;
        grid.SetColCount(5);
        grid.SetRowCount(3);
        // Only columns 1 and 4 hold numbers. Columns 2 and 3 show that texts in a lookup or plain
        // text column pass through a range check as they are.
        grid.SetFormats({QStringLiteral("$"),
                         QStringLiteral("0.00"),
                         QStringLiteral("lookupedit"),
                         QStringLiteral("$"),
                         QStringLiteral("0.00")});
        grid.SetLimits({QString(), QStringLiteral("0,100")});
        // Puts the uncorrected texts back before each part. SetCells sends no change report of its
        // own, which the header case relies on: it refills and still expects an empty list.
        const auto fill = [&grid] {
            for (int c = 1; c < 5; ++c)
                grid.SetCells(c, 1, QStringLiteral("abc"));
            grid.SetCells(1, 2, QStringLiteral("-5"));
            grid.SetCells(2, 2, QStringLiteral("x"));
            grid.SetCells(3, 2, QStringLiteral("y"));
        };
        fill();
        QList<TReport> reports;
        grid.SetOnChanged([&](TFloatGrid *sender) {
            reports.append({sender->ChangedCol(),
                            sender->ChangedRow(),
                            sender->ChangedState(),
                            sender->Cells(sender->ChangedCol(), sender->ChangedRow())});
        });
        QList<TGridRect> ranges;
        // Captured by reference below, so each part can choose whether the owner claims the range
        // without installing the handler again.
        bool handle = false;
        // The range handler is asked first, before any cell is corrected. A QCOMPARE that fails in
        // here leaves only the lambda; the test body goes on, although the failure is recorded.
        grid.SetOnChangedRange([&](TFloatGrid *sender,
                                   const TGridRect &range,
                                   TFloatGridChangedState state,
                                   bool &handled) {
            QCOMPARE(handled, false);
            QCOMPARE(sender->ChangedState(), state);
            ranges.append(range);
            handled = handle;
        });

        // Left, top, right, bottom, all inclusive: columns 1 to 3 of rows 1 and 2, six cells in
        // all.
        const TGridRect range{1, 1, 3, 2};
        grid.ValidateRange(range, csPaste);
        QCOMPARE(ranges, QList<TGridRect>{range});
        const QString abc = QStringLiteral("abc");
        // Cells are reported row by row. In column 1 "abc" is no number and becomes empty, and -5
        // is raised to the lower limit of 0; the other columns keep their texts.
        QCOMPARE(reports,
                 (QList<TReport>{{1, 1, csPaste, QString()},
                                 {2, 1, csPaste, abc},
                                 {3, 1, csPaste, abc},
                                 {1, 2, csPaste, QStringLiteral("0")},
                                 {2, 2, csPaste, QStringLiteral("x")},
                                 {3, 2, csPaste, QStringLiteral("y")}}));
        QCOMPARE(grid.Cells(4, 1), abc); // outside the range
        // The state goes back to csUser after the range, so a later edit is not taken for a paste.
        QCOMPARE(grid.ChangedState(), csUser);
        QCOMPARE(grid.ChangedCol(), -1);

        // The owner takes the range over: nothing is corrected or reported cell by cell.
        fill();
        reports.clear();
        handle = true;
        grid.ValidateRange(range, csPaste);
        QCOMPARE(ranges.size(), 2);
        QVERIFY(reports.isEmpty());
        QCOMPARE(grid.Cells(1, 1), abc);
        QCOMPARE(grid.ChangedState(), csUser);

        // A range reaching into the headers is left alone entirely.
        handle = false;
        fill();
        grid.ValidateRange({1, 0, 3, 1}, csPaste);
        grid.ValidateRange({0, 1, 3, 1}, csPaste);
        // Still 2 from the earlier calls: not even the range handler was asked, because the first
        // range touches header row 0 and the second header column 0.
        QCOMPARE(ranges.size(), 2);
        QVERIFY(reports.isEmpty());
        QCOMPARE(grid.Cells(1, 1), abc);

        // An owner that drops rows while it hears of them hears of no cell past the new end.
        grid.SetOnChanged([&](TFloatGrid *sender) {
            reports.append(
                {sender->ChangedCol(), sender->ChangedRow(), sender->ChangedState(), {}});
            sender->SetRowCount(2);
        });
        // The range ends at row 10 although the grid has 3 rows. The handler cuts it to 2 during
        // the first report, so row 1 is finished, four cells, and row 2 is never reached: the end
        // has to be checked against the current count.
        grid.ValidateRange({1, 1, 4, 10}, csClear);
        QCOMPARE(reports,
                 (QList<TReport>{{1, 1, csClear, {}},
                                 {2, 1, csClear, {}},
                                 {3, 1, csClear, {}},
                                 {4, 1, csClear, {}}}));
        QCOMPARE(grid.RowCount(), 2);

        // With no data row left only the hidden placeholder row remains: nothing to hear of.
        reports.clear();
        grid.SetRowCount(1);
        grid.ValidateRange({1, 1, 4, 1}, csClear);
        QVERIFY(reports.isEmpty());
    }

    // Each way of reporting is left by an exception in turn. Afterwards the state must be csUser
    // and the position -1 again, or the next report would start from leftovers.
    void throwingHandlersLeaveNoReportOpen()
    {
        TReportingGrid grid;
        grid.SetFormats({QStringLiteral("$"), QStringLiteral("0.00")});
        grid.SetOnChanged([](TFloatGrid *) { throw std::runtime_error("owner failed"); });
        // The second pass also shows that the grid is usable for another report after the first
        // exception.
        for (const TFloatGridChangedState state : {csPaste, csClear}) {
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, grid.ValidateRange({1, 1, 1, 1}, state));
            QCOMPARE(grid.ChangedState(), csUser);
            QCOMPARE(grid.ChangedCol(), -1);
            QCOMPARE(grid.ChangedRow(), -1);
        }
        // DoChanged reports the pending cell, so one has to be set first. The exception clears it,
        // which is why it is set again before CommitEditedCell.
        grid.Model().SetEditingCoords({1, 1});
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, grid.DoChanged(csClear));
        QCOMPARE(grid.ChangedState(), csUser);
        QCOMPARE(grid.ChangedRow(), -1);
        grid.Model().SetEditingCoords({1, 1});
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, grid.CommitEditedCell());
        QCOMPARE(grid.ChangedCol(), -1);

        // With the cell handler gone, only the range handler can throw, before any cell is
        // visited.
        grid.SetOnChanged({});
        grid.SetOnChangedRange([](TFloatGrid *, const TGridRect &, TFloatGridChangedState, bool &) {
            throw std::runtime_error("owner failed");
        });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, grid.ValidateRange({1, 1, 1, 1}, csPaste));
        QCOMPARE(grid.ChangedState(), csUser);
    }

    // The same path as in the tests above, but driven by real keys and a mouse click. Typing
    // stores the text at once and marks the edit as pending; the report waits until the current
    // cell changes.
    void movingOnReportsTheEdit()
    {
        TFloatGrid grid;
        grid.SetColCount(4);
        grid.SetRowCount(4);
        grid.SetFormats({QStringLiteral("$"), QStringLiteral("0.00")});
        grid.SetLimits({QString(), QStringLiteral("0,10")});
        grid.resize(400, 300);
        grid.show();
        // The editor counts as visible only while its window is shown, so typing has to wait for
        // the window.
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QList<TReport> reports;
        grid.SetOnChanged([&](TFloatGrid *sender) {
            reports.append(
                {sender->ChangedCol(), sender->ChangedRow(), sender->ChangedState(), {}});
        });
        grid.SetCol(1);
        grid.SetRow(1);
        grid.SetOptions(grid.Options() | goEditing);
        grid.ShowEditor();
        // Checks for a null editor before asking whether it is visible.
        QVERIFY(grid.InplaceEditor() && grid.InplaceEditor()->isVisible());
        QTest::keyClicks(grid.InplaceEditor(), QStringLiteral("5"));
        QCOMPARE(grid.Cells(1, 1), QStringLiteral("5"));
        // The edit is pending at this point: the position is already set, but the handler has not
        // been called.
        QCOMPARE(grid.ChangedRow(), 1);
        QVERIFY(reports.isEmpty());

        // The click goes to the viewport, so the cell's rectangle is used in viewport coordinates.
        const QPoint target = grid.CellRect(2, 2).center();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, target);
        QCOMPARE(grid.Col(), 2);
        QCOMPARE(reports, (QList<TReport>{{1, 1, csUser, {}}}));
        QCOMPARE(grid.ChangedRow(), -1);
    }
};

// Creates a QApplication, which the grid and its editor need as widgets. The moc file is included
// below because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestFloatGridValues)
#include "tst_floatgridvalues.moc"
