// The data grid's date and time editors in an activated dialog on an X server of the test's own,
// used through xdotool as a user would: a digit opens the masked editor and Tab stores and moves
// on; the picker's calendar opens from the keyboard, and a day picked in it is stored once when
// Enter gives the focus back;
// Enter in the masked editor stores its value and keeps the cell; a click on another cell ends
// the edit with the value stored in the cell that was edited.
#include "grid/tdatetimeinplaceedit.h"
#include "grid/tfloatgrid.h"
#include "grid/tgriddatetimepicker.h"
#include "tests/common/xdo.h"
#include "tests/common/xvfb.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QDate>
#include <QDialog>
#include <QHBoxLayout>
#include <QLocale>
#include <QTest>

#include <cmath>

namespace {

using Xdo::Keys;

double dayNumber(int year, int month, int day, int hour = 0, int minute = 0)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(year, month, day)))
           + (hour * 60 + minute) / 1440.0;
}

// A cell's number text in the locale.
QString numberText(double value)
{
    return QString::number(value, 'g', 15).replace(u'.', QLocale().decimalPoint());
}

bool near(double a, double b)
{
    return std::fabs(a - b) < 1e-9;
}

// A dialog without buttons holding a data grid of one fixed row and column, formats by column,
// with tab stops; shown and active, the grid focused.
struct TWindow
{
    QDialog window;
    TFloatGrid *grid;
    int changed = 0;

    TWindow(const QStringList &formats, int rows)
    {
        auto *layout = new QHBoxLayout(&window);
        grid = new TFloatGrid(&window);
        layout->addWidget(grid);
        grid->SetFormatType(ftColumn);
        grid->SetFormats(QStringList{QString()} + formats);
        grid->SetColCount(int(formats.size()) + 1);
        grid->SetRowCount(rows);
        grid->SetOptions(grid->Options() | goTabs);
        for (int c = 1; c < grid->ColCount(); ++c)
            grid->SetColWidths(c, 150);
        grid->SetOnChanged([this](TFloatGrid *) { ++changed; });
        window.setGeometry(30, 30, 560, 220);
    }
    bool ready()
    {
        window.show();
        window.activateWindow();
        grid->setFocus();
        return QTest::qWaitForWindowActive(&window, 20000) && Xdo::Send({});
    }
    bool focusIn(const QWidget *widget) const { return QApplication::focusWidget() == widget; }
    QPoint cellCentre(int col, int row) const
    {
        return grid->viewport()->mapToGlobal(grid->CellRect(col, row).center());
    }
};

} // namespace

class TestDateTimeEditorHand : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // A digit on a date cell opens the masked editor with the digit typed over the first
    // place; Tab stores the date, reports it once and makes the next cell current.
    void tabStoresAndMovesOn()
    {
        TWindow w({QStringLiteral("&date"), QStringLiteral("$")}, 3);
        w.grid->SetCells(1, 1, numberText(dayNumber(2024, 1, 31)));
        QVERIFY(w.ready());
        TDateTimeInplaceEdit *edit = w.grid->DateTimeEdit();
        QVERIFY(Keys({QStringLiteral("2")}));
        QTRY_VERIFY(w.focusIn(edit));
        QTRY_COMPARE(edit->displayText(), QStringLiteral("21.01.2024"));
        QCOMPARE(w.changed, 0);
        QVERIFY(Keys({QStringLiteral("Tab")}));
        QTRY_COMPARE(w.grid->Col(), 2);
        QCOMPARE(w.grid->Row(), 1);
        QVERIFY(w.focusIn(w.grid));
        QVERIFY(!edit->isVisible());
        QVERIFY(near(w.grid->GetCell(1, 1), dayNumber(2024, 1, 21)));
        QCOMPARE(w.changed, 1);
        QVERIFY(w.window.isVisible());
    }

    // F4 and Alt+Down open the picker's calendar, Escape closes it. A day clicked in the
    // calendar is the picker's, the focus back in it; Enter then
    // stores it once, the time of day kept, and gives the focus back to the grid on the same
    // cell.
    void dayPickedThenEnter()
    {
        TWindow w({QStringLiteral("&dd-mm-yyyy")}, 3);
        w.grid->SetCells(1, 1, numberText(dayNumber(2024, 1, 31, 12, 0)));
        QVERIFY(w.ready());
        TGridDateTimePicker *picker = w.grid->GridDateTimePicker();
        QVERIFY(Keys({QStringLiteral("space")}));
        QTRY_VERIFY(w.focusIn(picker));
        QCalendarWidget *calendar = picker->calendarWidget();
        // The keyboard opens the calendar too; Escape closes it with nothing chosen.
        for (const QString &open : {QStringLiteral("F4"), QStringLiteral("alt+Down")}) {
            QVERIFY(Keys({open}));
            QTRY_VERIFY(calendar->isVisible());
            QVERIFY(Keys({QStringLiteral("Escape")}));
            QTRY_VERIFY(!calendar->isVisible());
            QTRY_VERIFY(w.focusIn(picker));
        }
        QCOMPARE(picker->date(), QDate(2024, 1, 31));
        // The drop-down arrow lies at the picker's right end.
        QVERIFY(Xdo::Click(picker->mapToGlobal(QPoint(picker->width() - 6, picker->height() / 2))));
        QTRY_VERIFY(calendar->isVisible());
        auto *days = calendar->findChild<QAbstractItemView *>();
        QVERIFY(days);
        QModelIndex fifteenth;
        for (int r = 0; r < days->model()->rowCount() && !fifteenth.isValid(); ++r) {
            for (int c = 0; c < days->model()->columnCount(); ++c) {
                const QModelIndex index = days->model()->index(r, c);
                if (index.data().toString() == QLatin1String("15")) {
                    fifteenth = index;
                    break;
                }
            }
        }
        QVERIFY(fifteenth.isValid());
        QVERIFY(Xdo::Click(days->viewport()->mapToGlobal(days->visualRect(fifteenth).center())));
        QTRY_VERIFY(!calendar->isVisible());
        QTRY_VERIFY(w.focusIn(picker));
        QCOMPARE(picker->date(), QDate(2024, 1, 15));
        QCOMPARE(w.changed, 0);

        QVERIFY(Keys({QStringLiteral("Return")}));
        QTRY_VERIFY(w.focusIn(w.grid));
        QVERIFY(!picker->isVisible());
        QCOMPARE(picker->Col(), -1);
        QVERIFY(near(w.grid->GetCell(1, 1), dayNumber(2024, 1, 15, 12, 0)));
        QCOMPARE(w.changed, 1);
        QCOMPARE(w.grid->Row(), 1);
        QVERIFY(w.window.isVisible());
    }

    // Enter in the masked editor gives the focus back to the grid with the value stored, the
    // cell still current. A click on another cell ends the next edit the same way: the value
    // goes to the cell that was edited.
    void enterAndClickStore()
    {
        TWindow w({QStringLiteral("&datetime")}, 4);
        w.grid->SetCells(1, 1, numberText(dayNumber(2024, 1, 31, 12, 30)));
        w.grid->SetCells(1, 2, numberText(dayNumber(2024, 3, 1, 8, 0)));
        QVERIFY(w.ready());
        TDateTimeInplaceEdit *edit = w.grid->DateTimeEdit();
        QVERIFY(Keys({QStringLiteral("space")}));
        QTRY_VERIFY(w.focusIn(edit));
        QVERIFY(Keys({QStringLiteral("space"), QStringLiteral("0"), QStringLiteral("9")}));
        QCOMPARE(edit->displayText(), QStringLiteral("31.01.2024 09:30"));
        QVERIFY(Keys({QStringLiteral("Return")}));
        QTRY_VERIFY(w.focusIn(w.grid));
        QVERIFY(!edit->isVisible());
        QVERIFY(near(w.grid->GetCell(1, 1), dayNumber(2024, 1, 31, 9, 30)));
        QCOMPARE(w.changed, 1);
        QCOMPARE(w.grid->Row(), 1);

        w.grid->SetRow(2);
        QVERIFY(Keys({QStringLiteral("1")}));
        QTRY_VERIFY(w.focusIn(edit));
        QTRY_COMPARE(edit->displayText(), QStringLiteral("11.03.2024 08:00"));
        QVERIFY(Xdo::Click(w.cellCentre(1, 3)));
        QTRY_VERIFY(!edit->isVisible());
        QVERIFY(near(w.grid->GetCell(1, 2), dayNumber(2024, 3, 11, 8, 0)));
        QVERIFY(near(w.grid->GetCell(1, 1), dayNumber(2024, 1, 31, 9, 30)));
        QCOMPARE(w.changed, 2);
        QTRY_COMPARE(w.grid->Row(), 3);
        QVERIFY(w.focusIn(w.grid));
    }
};

ZELVO_TEST_MAIN_ON_OWN_DISPLAY(TestDateTimeEditorHand)
#include "tst_datetimeeditorhand.moc"
