// The data grid's date and time editors without a display: the masked editor's masks by kind
// and locale, the hours a duration takes, stepping a digit with Up and Down, Space to the time
// part, a value kept whole while its text is left alone; and the grid's side: which editor a
// cell opens with which value, storing only a changed value with one report, leaving unbinding
// and hiding, and a change elsewhere hiding them.
#include "grid/tdatetimeinplaceedit.h"
#include "grid/tfloatgrid.h"
#include "grid/tgriddatetimepicker.h"
#include "grid/tinplaceedit.h"

#include <QDate>
#include <QKeyEvent>
#include <QLocale>
#include <QTest>

#include <cmath>

namespace {

// Opens the date editors' handlers to the tests.
class TDateGrid : public TFloatGrid
{
public:
    using TFloatGrid::CommitDateTimeEditor;
    using TFloatGrid::DateTimeEditorExit;
};

// Days since 30 December 1899, with the time of day as the fraction.
double dayNumber(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(year, month, day)))
           + ((hour * 60 + minute) * 60 + second) / 86400.0;
}

// Equal as far as a cell's number text holds a value.
bool near(double a, double b)
{
    return std::fabs(a - b) < 1e-9;
}

// A cell's number text in the locale.
QString numberText(double value)
{
    return QString::number(value, 'g', 15).replace(u'.', QLocale().decimalPoint());
}

// Counts the keys that get past the editor to what lies under it.
class TKeyCatcher : public QWidget
{
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++keys; }
};

// A row of "&" cells, one column per format, the first data cell current.
struct TGridFixture
{
    TDateGrid grid;
    QList<QPair<int, int>> reports; // ChangedCol, ChangedRow as the handler saw them

    explicit TGridFixture(const QStringList &formats)
    {
        grid.SetFormatType(ftColumn);
        grid.SetFormats(QStringList{QString()} + formats);
        grid.SetColCount(int(formats.size()) + 1);
        grid.SetRowCount(3);
        grid.resize(600, 200);
        grid.show();
        grid.SetOnChanged([this](TFloatGrid *g) {
            reports.append({g->ChangedCol(), g->ChangedRow()});
        });
    }
    TDateTimeInplaceEdit *edit() const { return grid.DateTimeEdit(); }
    TGridDateTimePicker *picker() const { return grid.GridDateTimePicker(); }
    void activate(int col, int row)
    {
        grid.SetCol(col);
        grid.SetRow(row);
        grid.ActivateCell();
    }
};

const QLocale kDutch(QLocale::Dutch, QLocale::Netherlands);
const QLocale kGerman(QLocale::German, QLocale::Germany);
const QLocale kAmerican(QLocale::English, QLocale::UnitedStates);

} // namespace

class TestDateTimeInplaceEdit : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(kDutch); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void masks_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("mask");
        QTest::newRow("day-month-year with -") << kDutch << "&datetime"
                                               << "99-99-9999 99:99; ";
        QTest::newRow("date") << kDutch << "&Date"
                              << "99-99-9999; ";
        QTest::newRow("German date") << kGerman << "date"
                                     << "99.99.9999; ";
        QTest::newRow("American date and time") << kAmerican << "DateTime"
                                                << "99/99/9999 99:99; ";
        QTest::newRow("time") << kDutch << "&time"
                              << "99:99; ";
        QTest::newRow("duration") << kDutch << "&duration"
                                  << "99:99; ";
        QTest::newRow("long duration") << kDutch << "&durationlong"
                                       << "9999:99; ";
        QTest::newRow("duration in hours") << kGerman << "&DurationHours"
                                           << "9999:99; ";
        QTest::newRow("no word") << kDutch << "&"
                                 << "99:99; ";
    }
    // The mask follows the kind and the locale's order and separators.
    void masks()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, word);
        QFETCH(QString, mask);
        QLocale::setDefault(locale);
        TDateTimeInplaceEdit edit;
        QCOMPARE(edit.FormatStr(), QStringLiteral("DateTime"));
        edit.SetFormatStr(word);
        QCOMPARE(TDateTimeInplaceEdit::EditMaskFor(word), mask);
        // Qt leaves out the blank when it is its default.
        QCOMPARE(edit.inputMask(), mask.chopped(2));
    }

    void durations_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("long") << "&durationlong"
                              << "0006:00"
                              << "123405"
                              << "1234:05" << 1234 / 24.0 + 5 / 1440.0;
        QTest::newRow("hours") << "&durationhours"
                               << "0006:00"
                               << "123405"
                               << "1234:05" << 1234 / 24.0 + 5 / 1440.0;
        QTest::newRow("two hour digits") << "&duration"
                                         << "06:00"
                                         << "123405"
                                         << "12:34" << 12 / 24.0 + 34 / 1440.0;
    }
    // A duration is shown with every hour digit of its mask, and typed over from the start.
    void durations()
    {
        QFETCH(QString, word);
        QFETCH(QString, shown);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(double, value);
        TDateTimeInplaceEdit edit;
        edit.SetFormatStr(word);
        edit.SetDateTime(0.25);
        QCOMPARE(edit.displayText(), shown);
        edit.setCursorPosition(0);
        QTest::keyClicks(&edit, typed);
        QCOMPARE(edit.displayText(), text);
        QVERIFY(near(edit.DateTime(), value));
    }

    void steps_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("result");
        const double jan31 = dayNumber(2024, 1, 31);
        QTest::newRow("year up") << "&date" << jan31 << 9 << int(Qt::Key_Up) << "31-01-2025"
                                 << dayNumber(2025, 1, 31);
        QTest::newRow("0 down to 9") << "&date" << dayNumber(2020, 1, 31) << 9 << int(Qt::Key_Down)
                                     << "31-01-2029" << dayNumber(2029, 1, 31);
        QTest::newRow("day 32 refused")
            << "&date" << jan31 << 1 << int(Qt::Key_Up) << "31-01-2024" << jan31;
        QTest::newRow("separator")
            << "&date" << jan31 << 2 << int(Qt::Key_Up) << "31-01-2024" << jan31;
        QTest::newRow("hour up") << "&datetime" << dayNumber(2024, 1, 31, 12, 30) << 12
                                 << int(Qt::Key_Up) << "31-01-2024 13:30"
                                 << dayNumber(2024, 1, 31, 13, 30);
        QTest::newRow("minute 69 refused")
            << "&duration" << 119 / 1440.0 << 3 << int(Qt::Key_Up) << "01:59" << 119 / 1440.0;
    }
    // Up and Down step the one selected digit while the text stays a valid value, keeping it
    // selected; otherwise the key is left to the mask edit, and nothing under the editor
    // hears of it either way.
    void steps()
    {
        QFETCH(QString, word);
        QFETCH(double, value);
        QFETCH(int, position);
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(double, result);
        TKeyCatcher under;
        auto *edit = new TDateTimeInplaceEdit(&under);
        edit->SetFormatStr(word);
        edit->SetDateTime(value);
        edit->setSelection(position, 1);
        QTest::keyClick(edit, Qt::Key(key));
        QCOMPARE(edit->displayText(), text);
        QCOMPARE(edit->selectionStart(), position);
        QCOMPARE(edit->selectionLength(), 1);
        QVERIFY(near(edit->DateTime(), result));
        QCOMPARE(under.keys, 0);
    }

    // Space selects the digit after the first blank without typing itself; what is typed next
    // replaces that digit. Without a blank the first character is chosen.
    void spaceGoesToTheTime()
    {
        TDateTimeInplaceEdit edit;
        edit.SetFormatStr(QStringLiteral("&datetime"));
        edit.SetDateTime(dayNumber(2024, 1, 31, 12, 30));
        edit.setCursorPosition(3);
        QTest::keyClick(&edit, Qt::Key_Space);
        QCOMPARE(edit.displayText(), QStringLiteral("31-01-2024 12:30"));
        QCOMPARE(edit.selectionStart(), 11);
        QCOMPARE(edit.selectedText(), QStringLiteral("1"));
        QCOMPARE(edit.Special(), 2);
        QTest::keyClick(&edit, Qt::Key_0, Qt::NoModifier);
        QCOMPARE(edit.displayText(), QStringLiteral("31-01-2024 02:30"));
        QCOMPARE(edit.Special(), 0);

        edit.SetFormatStr(QStringLiteral("&date"));
        edit.SetDateTime(dayNumber(2024, 1, 31));
        edit.setCursorPosition(5);
        QTest::keyClick(&edit, Qt::Key_Space);
        QCOMPARE(edit.selectionStart(), 0);
        QCOMPARE(edit.displayText(), QStringLiteral("31-01-2024"));
    }

    // A text left as it was set gives back the whole value, seconds and hours beyond the mask
    // included; a changed text gives what it reads as, a text that reads as nothing the last
    // value read, and Escape brings back the text and the value set.
    void valueKeptWhileUntouched()
    {
        TDateTimeInplaceEdit edit;
        edit.SetFormatStr(QStringLiteral("&datetime"));
        const double withSeconds = dayNumber(2024, 1, 31, 12, 30, 27);
        edit.SetDateTime(withSeconds);
        QCOMPARE(edit.DateTime(), withSeconds);

        edit.SetFormatStr(QStringLiteral("&duration"));
        edit.SetDateTime(150 / 24.0);
        QCOMPARE(edit.DateTime(), 150 / 24.0);
        edit.setCursorPosition(3);
        QTest::keyClicks(&edit, QStringLiteral("45"));
        QCOMPARE(edit.displayText(), QStringLiteral("15:45"));
        QVERIFY(near(edit.DateTime(), 15 / 24.0 + 45 / 1440.0));
        // Escape undoes the typing, the whole value back.
        QTest::keyClick(&edit, Qt::Key_Escape);
        QCOMPARE(edit.displayText(), QStringLiteral("15:00"));
        QCOMPARE(edit.DateTime(), 150 / 24.0);

        edit.SetFormatStr(QStringLiteral("&date"));
        edit.SetDateTime(dayNumber(2024, 1, 31));
        edit.setCursorPosition(0);
        QTest::keyClicks(&edit, QStringLiteral("2902"));
        QCOMPARE(edit.DateTime(), dayNumber(2024, 2, 29));
        edit.setCursorPosition(0);
        QTest::keyClick(&edit, Qt::Key_4);
        QCOMPARE(edit.displayText(), QStringLiteral("49-02-2024"));
        QCOMPARE(edit.DateTime(), dayNumber(2024, 2, 29));
    }

    // The masked editor opens on a date, time or duration word, the picker on any other "&"
    // picture, a time span cell in the grid's own editor; each with the cell's value and cell.
    void activationChoosesTheEditor()
    {
        TGridFixture f({QStringLiteral("&datetime"),
                        QStringLiteral("&dd-mm-yyyy"),
                        QStringLiteral("&h:duration")});
        const double value = dayNumber(2024, 1, 31, 12, 30, 27);
        for (int c = 1; c <= 3; ++c)
            f.grid.SetCells(c, 1, numberText(value));

        f.activate(1, 1);
        QVERIFY(f.edit()->isVisible());
        QVERIFY(!f.picker()->isVisible());
        QCOMPARE(f.edit()->FormatStr(), QStringLiteral("&datetime"));
        QCOMPARE(f.edit()->displayText(), QStringLiteral("31-01-2024 12:30"));
        QCOMPARE(f.edit()->cursorPosition(), 0);
        QVERIFY(!f.edit()->hasSelectedText());
        QCOMPARE(std::pair(f.edit()->Col(), f.edit()->Row()), std::pair(1, 1));
        QCOMPARE(f.edit()->geometry(), f.grid.CellRect(1, 1).adjusted(1, 1, -1, -1));
        f.grid.DateTimeEditorExit(f.edit());

        f.activate(2, 1);
        QVERIFY(f.picker()->isVisible());
        QVERIFY(near(f.picker()->DateTime(), value));
        QCOMPARE(std::pair(f.picker()->Col(), f.picker()->Row()), std::pair(2, 1));
        QCOMPARE(f.picker()->geometry(), f.grid.CellRect(2, 1).adjusted(-1, -1, 1, 1));
        f.grid.DateTimeEditorExit(f.picker());

        f.activate(3, 1);
        QVERIFY(!f.edit()->isVisible());
        QVERIFY(!f.picker()->isVisible());
        // The grid's own editor is asked for (it shows in an active window only).
        QVERIFY(f.grid.Options() & goEditing);
        QVERIFY(f.reports.isEmpty());
    }

    // Only a changed value is stored, reported once with its cell; leaving unbinds and hides
    // without a second report.
    void commitStoresOnlyAChange()
    {
        TGridFixture f({QStringLiteral("&datetime"), QStringLiteral("&dd-mm-yyyy")});
        const double value = dayNumber(2024, 1, 31, 12, 30, 27);
        const QString stored = numberText(value);
        f.grid.SetCells(1, 1, stored);
        f.grid.SetCells(2, 1, stored);

        f.activate(1, 1);
        f.grid.CommitDateTimeEditor(f.edit());
        QCOMPARE(f.grid.Cells(1, 1), stored);
        QVERIFY(f.reports.isEmpty());

        f.edit()->setCursorPosition(0);
        QTest::keyClick(f.edit(), Qt::Key_2);
        f.grid.CommitDateTimeEditor(f.edit());
        QVERIFY(near(f.grid.GetCell(1, 1), dayNumber(2024, 1, 21, 12, 30)));
        QCOMPARE(f.reports, (QList<QPair<int, int>>{{1, 1}}));
        QCOMPARE(f.grid.ChangedCol(), -1);
        QCOMPARE(f.grid.ChangedRow(), -1);

        f.grid.DateTimeEditorExit(f.edit());
        QCOMPARE(f.reports.size(), 1);
        QVERIFY(!f.edit()->isVisible());
        QCOMPARE(std::pair(f.edit()->Col(), f.edit()->Row()), std::pair(-1, -1));

        f.activate(2, 1);
        f.grid.DateTimeEditorExit(f.picker());
        QCOMPARE(f.grid.Cells(2, 1), stored);
        QCOMPARE(f.reports.size(), 1);
        f.activate(2, 1);
        f.picker()->setDate(QDate(2024, 2, 29));
        f.grid.DateTimeEditorExit(f.picker());
        QVERIFY(near(f.grid.GetCell(2, 1), dayNumber(2024, 2, 29, 12, 30, 27)));
        QCOMPARE(f.reports, (QList<QPair<int, int>>{{1, 1}, {2, 1}}));
        QVERIFY(!f.picker()->isVisible());
        QCOMPARE(std::pair(f.picker()->Col(), f.picker()->Row()), std::pair(-1, -1));
    }

    // An empty cell starts from now as far as its kind holds it; leaving stores that.
    void emptyCellsStartFromNow()
    {
        TGridFixture f({QStringLiteral("&date"),
                        QStringLiteral("&time"),
                        QStringLiteral("&duration"),
                        QStringLiteral("&dd-mm-yyyy hh:nn")});
        const double before = dayNumber(
            QDate::currentDate().year(), QDate::currentDate().month(), QDate::currentDate().day());
        for (int c = 1; c <= 3; ++c) {
            f.activate(c, 1);
            f.grid.DateTimeEditorExit(f.edit());
        }
        f.activate(4, 1);
        f.grid.DateTimeEditorExit(f.picker());
        QCOMPARE(f.reports.size(), 4);
        // Around midnight the day may have turned meanwhile.
        QVERIFY(f.grid.GetCell(1, 1) == before || f.grid.GetCell(1, 1) == before + 1);
        QVERIFY(f.grid.GetCell(2, 1) >= 0 && f.grid.GetCell(2, 1) < 1);
        QCOMPARE(f.grid.GetCell(3, 1), 0.0);
        QVERIFY(f.grid.GetCell(4, 1) >= before && f.grid.GetCell(4, 1) < before + 2);
    }

    // A change anywhere in the grid hides an open editor and unbinds it, so that nothing it
    // held reaches its old cell later.
    void notifyChangeHidesTheEditors()
    {
        TGridFixture f({QStringLiteral("&date"), QStringLiteral("0.00")});
        f.grid.SetCells(1, 1, numberText(dayNumber(2024, 1, 31)));
        f.activate(1, 1);
        QVERIFY(f.edit()->isVisible());
        f.grid.NotifyChange();
        QVERIFY(!f.edit()->isVisible());
        QCOMPARE(f.edit()->Col(), -1);
        f.grid.CommitDateTimeEditor(f.edit());
        QCOMPARE(f.grid.GetCell(1, 1), dayNumber(2024, 1, 31));
        QVERIFY(f.reports.isEmpty());
    }
};

QTEST_MAIN(TestDateTimeInplaceEdit)
#include "tst_datetimeinplaceedit.moc"
