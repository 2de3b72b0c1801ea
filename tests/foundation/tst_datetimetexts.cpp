// Dates written with the users' format letters.
#include "foundation/datetimetexts.h"

#include <QTest>

// Runs each row of letters, date and expected text through FormatDateTimeText, then checks day
// numbers and the short date against fixed values.
class tst_DateTimeTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The names and 7/14/19 expected below are English (US) forms, so the default locale is fixed
    // before the first row runs.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void format_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("text");
        const QDateTime morning(QDate(2019, 7, 4), QTime(9, 5, 3));
        const QDateTime evening(QDate(2019, 12, 24), QTime(21, 45, 7));
        const QDateTime midnight(QDate(2001, 1, 1), QTime(0, 30, 0));
        QTest::newRow("iso day") << "yyyy-mm-dd" << morning << "2019-07-04";
        QTest::newRow("short numbers") << "d.m.yy" << morning << "4.7.19";
        QTest::newRow("names") << "ddd dddd mmm mmmm" << morning << "Thu Thursday Jul July";
        // The mm directly after the hour gives the minutes, 05; as a month it would be 07.
        QTest::newRow("minutes after hour") << "hh:mm:ss" << morning << "09:05:03";
        QTest::newRow("minutes after hour, short") << "h:m" << morning << "9:5";
        // The day between the hour and mm breaks that link, so mm is the month, 07.
        QTest::newRow("m after a day is a month") << "hh dd mm" << morning << "09 04 07";
        QTest::newRow("n for minutes") << "hhnn" << evening << "2145";
        QTest::newRow("pm") << "h:nn am/pm" << evening << "9:45 pm";
        QTest::newRow("AM in its case") << "hh AM/PM" << morning << "09 AM";
        // 0:30 falls in hour 0, which a 12-hour clock writes as 12.
        QTest::newRow("midnight is twelve") << "h am/pm" << midnight << "12 am";
        QTest::newRow("24-hour without am/pm") << "hh" << evening << "21";
        QTest::newRow("quoted text") << "\"day\" d 'of' mmmm" << morning << "day 4 of July";
        QTest::newRow("unquoted others") << "yyyy_mm_dd [x]" << morning << "2019_07_04 [x]";
        QTest::newRow("upper-case letters") << "YYYY-MM-DD" << morning << "2019-07-04";
        QTest::newRow("open quote runs to the end") << "yy 'rest" << morning << "19 rest";
        // QDateTime turns the invalid QTime() into midnight, so the value stays valid.
        QTest::newRow("day zero") << "yyyy-mm-dd" << QDateTime(QDate(1899, 12, 30), QTime())
                                  << "1899-12-30";
    }
    void format()
    {
        QFETCH(QString, format);
        QFETCH(QDateTime, value);
        QFETCH(QString, text);
        QCOMPARE(FormatDateTimeText(format, value), text);
    }

    void dayNumbers()
    {
        QCOMPARE(DayNumberOfDate(QDate(1899, 12, 30)), 0);
        // Counting starts at 0 on 30 December 1899; 31 December is 1, so 1 January 1900 is 2.
        QCOMPARE(DayNumberOfDate(QDate(1900, 1, 1)), 2);
        QCOMPARE(DayNumberOfDate(QDate(2019, 7, 14)), 43660);
        QCOMPARE(DateOfDayNumber(43660), QDate(2019, 7, 14));
        QCOMPARE(FormatShortDate(QDate(2019, 7, 14)), QStringLiteral("7/14/19"));
    }
};

QTEST_GUILESS_MAIN(tst_DateTimeTexts)
#include "tst_datetimetexts.moc"
