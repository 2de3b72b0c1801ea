// The data grid's date and time texts: the picture parser, the plain date and time readers, the
// grid's date settings, durations, and cell date texts read and written back.
#include "grid/floatgriddates.h"
#include "grid/floatgriddatetime.h"

#include <QLocale>
#include <QTest>

namespace {

// Day number for a calendar date, used as the expected value. The unit is one day and day 0 is
// 30-12-1899, as the "before day 0" row of parser_data shows. Arguments that make no date end the
// whole run through qFatal, so a slip in the test data can't pass as the value 0.
double date(int y, int m, int d)
{
    double v = 0;
    if (!TryEncodeDate(y, m, d, v))
        qFatal("bad date");
    return v;
}

// Time of day as a fraction of a day: 07:30 is 450 / 1440 = 0.3125. It may be added to date() for
// days from 0 on; before day 0 the fraction counts away from zero, so such rows need a literal
// value.
double time(int h, int n, int s = 0)
{
    double v = 0;
    if (!TryEncodeTime(h, n, s, 0, v))
        qFatal("bad time");
    return v;
}

} // namespace

// QtTest calls init() before each test function and each data row, and cleanup() after it. Month
// names, separators and AM/PM texts depend on the default locale, so every case starts from US
// English, and a case that switches to German doesn't affect the next one.
class TestFloatGridDates : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // A row gives a picture, a text, the expected result and the expected value. The value counts
    // in failing rows too: parser() starts from -1 and compares even after false, so 0.0 there
    // means that the parser has reset the output.
    void parser_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("date") << "dd-mm-yyyy"
                              << "05-11-2021" << true << date(2021, 11, 5);
        // Two-digit years up to 49 belong to the 2000s and those from 50 on to the 1900s. This row
        // and the next one hold both sides of that border.
        QTest::newRow("49 is 2049") << "DD.MM.YY HH:NN"
                                    << "01.02.49 13:05" << true << date(2049, 2, 1) + time(13, 5);
        QTest::newRow("50 is 1950") << "DD.MM.YY HH:NN"
                                    << "01.02.50 13:05" << true << date(1950, 2, 1) + time(13, 5);
        QTest::newRow("month name") << "d mmmm yyyy"
                                    << "3 march 2020" << true << date(2020, 3, 3);
        QTest::newRow("short month name") << "dd-mmm-yyyy"
                                          << "05-Nov-2021" << true << date(2021, 11, 5);
        // Fields that the picture lacks come from day 0, hence December 1899. 5-12-1899 was a
        // Tuesday, so "Fri" only has to be a known day name; it isn't checked against the date.
        QTest::newRow("day name") << "ddd dd"
                                  << "Fri 05" << true << date(1899, 12, 5);
        QTest::newRow("unknown day name") << "ddd dd"
                                          << "Xyz 05" << false << 0.0;
        QTest::newRow("time only") << "hh:nn"
                                   << "07:30" << true << time(7, 30);
        // The text ends before the picture does. What has been read counts, and the year stays
        // 1899.
        QTest::newRow("short text keeps year") << "dd-mm-yyyy"
                                               << "05-11" << true << date(1899, 11, 5);
        QTest::newRow("separator mismatch") << "dd-mm-yyyy"
                                            << "05/11/2021" << false << 0.0;
        // The impossible date adds nothing, but the time, which has no fields here and so is
        // midnight, is valid. One valid half is enough for true, with the value 0.
        // parserExpandsLocaleFormats has the case where both halves fail.
        QTest::newRow("invalid date, valid time") << "dd-mm-yyyy"
                                                  << "31-02-2021" << true << 0.0;
        QTest::newRow("empty text") << "dd-mm-yyyy"
                                    << "" << true << 0.0;
        QTest::newRow("empty format") << ""
                                      << "05-11-2021" << false << 0.0;
        QTest::newRow("three y ends") << "yyy-mm-dd"
                                      << "2021-11-05" << false << 0.0;
        // Picture and text both go on after the year and don't agree there, yet the date read up
        // to that point is the result.
        QTest::newRow("rest dropped") << "dd-mm-yyyy x"
                                      << "05-11-2021 anything" << true << date(2021, 11, 5);
        QTest::newRow("pm") << "hh:nn am/pm"
                            << "11:15 PM" << true << time(23, 15);
        QTest::newRow("12 pm is noon") << "hh:nn am/pm"
                                       << "12:30 PM" << true << time(12, 30);
        QTest::newRow("12 am is midnight") << "hh:nn am/pm"
                                           << "12:05 AM" << true << time(0, 5);
        QTest::newRow("bad meridiem") << "hh:nn am/pm"
                                      << "11:15 XM" << false << 0.0;
        QTest::newRow("a/p") << "h:nn a/p"
                             << "9:15 p" << true << time(21, 15);
        // Quoted letters are literal text to be matched, not fields: 04 is the day and 07 the
        // month.
        QTest::newRow("single quotes") << "dd 'of' mm"
                                       << "04 of 07" << true << date(1899, 7, 4);
        // With the closing quote missing, the fields read before it still count: the day is 04,
        // and the 07 in the text isn't taken as a month.
        QTest::newRow("unclosed quote") << "dd \"of"
                                        << "04 of 07" << true << date(1899, 12, 4);
        QTest::newRow("date separator") << "mm/dd/yyyy"
                                        << "11/05/2021" << true << date(2021, 11, 5);
        // The digits after the point are a count of milliseconds, not a decimal fraction: "07.5"
        // is 7 s and 5 ms, thus 7005 / 86400000. The plain time reader takes ".5" as 500 ms
        // instead.
        QTest::newRow("milliseconds") << "ss.z"
                                      << "07.5" << true << (7 * 1000.0 + 5) / 86400000.0;
        // 29-12-1899 is day -1, and 06:00 is 0.25 further from zero: -1 - 0.25 = -1.25. Adding the
        // time would give -0.75.
        QTest::newRow("before day 0") << "dd-mm-yyyy hh:nn"
                                      << "29-12-1899 06:00" << true << -1.25;
    }
    void parser()
    {
        QFETCH(QString, format);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        // No row expects -1, so an output that was never written fails the comparison.
        double read = -1;
        QCOMPARE(TryParseDateTimeByFormat(format, text, read), ok);
        QCOMPARE(read, value);
    }

    void parserExpandsLocaleFormats()
    {
        double read = 0;
        // c is the short date, a blank and the long time (here "h:nn:ss AMPM").
        QVERIFY(TryParseDateTimeByFormat(
            QStringLiteral("c"), QStringLiteral("11/5/21 2:30:00 PM"), read));
        QCOMPARE(read, date(2021, 11, 5) + time(14, 30));
        // Neither a valid date nor a valid time: false, and the value is left alone.
        read = 7;
        QVERIFY(!TryParseDateTimeByFormat(QStringLiteral("dd hh"), QStringLiteral("00 25"), read));
        QCOMPARE(read, 7.0);
    }

    void plainReaders()
    {
        // A date text without a year gets the current one, unlike the picture parser, which keeps
        // 1899.
        const int year = QDate::currentDate().year();
        // A copy of the US settings. The readers take the record as an argument, and v is shared
        // by the calls below, so it is compared only after a call that must succeed.
        TFormatSettings us = LocaleFormatSettings();
        double v = -1;
        QVERIFY(TryStrToDateFS(QStringLiteral("11/5/2021"), v, us));
        QCOMPARE(v, date(2021, 11, 5));
        QVERIFY(TryStrToDateFS(QStringLiteral("11/5/49"), v, us));
        QCOMPARE(v, date(2049, 11, 5));
        QVERIFY(TryStrToDateFS(QStringLiteral("11/5"), v, us));
        QCOMPARE(v, date(year, 11, 5));
        // 13 can't be a month, and the reader doesn't try the day-first order instead.
        QVERIFY(!TryStrToDateFS(QStringLiteral("13/5/2021"), v, us));
        QVERIFY(!TryStrToDateFS(QStringLiteral("11.5.2021"), v, us));
        QVERIFY(TryStrToTimeFS(QStringLiteral("12:30"), v, us));
        QCOMPARE(v, time(12, 30));
        QVERIFY(TryStrToTimeFS(QStringLiteral("12:30 AM"), v, us));
        QCOMPARE(v, time(0, 30));
        // Here ".5" is a decimal fraction of a second, so 500 ms are expected.
        QVERIFY(TryStrToTimeFS(QStringLiteral("1:05:07.5 pm"), v, us));
        QCOMPARE(v, time(13, 5, 7) + 500 / 86400000.0);
        // With a PM mark the hour must fit the 12-hour clock; without one it ends at 23. A lone
        // hour without minutes is refused as well.
        QVERIFY(!TryStrToTimeFS(QStringLiteral("13:00 PM"), v, us));
        QVERIFY(!TryStrToTimeFS(QStringLiteral("24:00"), v, us));
        QVERIFY(!TryStrToTimeFS(QStringLiteral("12"), v, us));
        QVERIFY(TryStrToDateTimeFS(QStringLiteral("11/5/2021  14:30"), v, us));
        QCOMPARE(v, date(2021, 11, 5) + time(14, 30));

        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const TFormatSettings de = LocaleFormatSettings();
        QVERIFY(TryStrToDateFS(QStringLiteral("5.11.2021"), v, de));
        QCOMPARE(v, date(2021, 11, 5));
    }

    // InitDateFormats fills settings shared by the functions below: without an argument from the
    // default locale, otherwise from the given record. That is why it is called again after each
    // change of locale or record.
    void gridDateSettings()
    {
        InitDateFormats();
        QCOMPARE(GridShortDateSettings().ShortDateFormat, QStringLiteral("MM/dd/yyyy"));
        QCOMPARE(GridShortDateSettings().LongTimeFormat, QStringLiteral("hh:mm"));
        QCOMPARE(GridLongDateSettings().LongTimeFormat, QStringLiteral("hh:mm:ss"));

        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        InitDateFormats();
        QCOMPARE(GridShortDateSettings().ShortDateFormat, QStringLiteral("dd.MM.yyyy"));
        const double value = date(2021, 11, 5) + time(14, 30);
        // The format name is matched without regard to case, and the last argument adds the
        // seconds: 14:30 against 14:30:00. It has no effect on "date", and an unknown name gives
        // an empty text.
        QCOMPARE(GridDateTimeToStr(QStringLiteral("&DateTime"), value, false),
                 QStringLiteral("05.11.2021 14:30"));
        QCOMPARE(GridDateTimeToStr(QStringLiteral("&datetime"), value, true),
                 QStringLiteral("05.11.2021 14:30:00"));
        QCOMPARE(GridDateTimeToStr(QStringLiteral("time"), value, true),
                 QStringLiteral("14:30:00"));
        QCOMPARE(GridDateTimeToStr(QStringLiteral("date"), value, true),
                 QStringLiteral("05.11.2021"));
        QCOMPARE(GridDateTimeToStr(QStringLiteral("duration"), 2.0, false),
                 QStringLiteral("48:00"));
        QCOMPARE(GridDateTimeToStr(QStringLiteral("other"), 2.0, false), QString());

        // Hand-made records: one-letter fields grow to two, years to four.
        TFormatSettings made;
        // In a hand-made record a small m in the date format is the month. The grid's settings
        // write it as MM, because mm stands for the minutes there, as in "hh:mm".
        made.ShortDateFormat = QStringLiteral("m/d/yyyy");
        InitDateFormats(made);
        QCOMPARE(GridShortDateSettings().ShortDateFormat, QStringLiteral("MM/dd/yyyy"));
        made.ShortDateFormat = QStringLiteral("dd.mm.yy");
        made.DateSeparator = u'.';
        InitDateFormats(made);
        QCOMPARE(GridShortDateSettings().ShortDateFormat, QStringLiteral("dd.MM.yyyy"));
        QCOMPARE(GridShortDateSettings().DateSeparator, QChar(u'.'));

        // A record whose short date format lacks its separator takes the one today's date shows.
        TFormatSettings odd;
        odd.ShortDateFormat = QStringLiteral("d.m.yy");
        odd.DateSeparator = u'-';
        InitDateFormats(odd);
        QCOMPARE(GridShortDateSettings().DateSeparator, QChar(u'.'));
        QCOMPARE(GridShortDateSettings().ShortDateFormat, QStringLiteral("dd.MM.yyyy"));
        QCOMPARE(GridLongDateSettings().ShortDateFormat, QStringLiteral("dd.MM.yyyy"));
        // Replaces the settings of the last hand-made record with those of the default locale,
        // which is still German here.
        InitDateFormats();
    }

    // Expected values are in minutes, while the reader returns days.
    void durations_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("minutes");
        QTest::newRow("minutes") << "45m" << true << 45.0;
        QTest::newRow("hours") << "3h" << true << 180.0;
        QTest::newRow("seconds") << "01:05:07" << true << 65 + 7 / 60.0;
        // The point separates hours from minutes: "2.5" is 2 h 5 min = 125 minutes, not two and a
        // half hours.
        QTest::newRow("point is the separator") << "2.5" << true << 125.0;
        QTest::newRow("colon") << "1:30" << true << 90.0;
        QTest::newRow("no hours") << ":30" << false << 0.0;
        // 60 is the highest minute count accepted and carries into the hour: 60 + 60 = 120.
        QTest::newRow("60 minutes") << "1:60" << true << 120.0;
        QTest::newRow("61 minutes") << "1:61" << false << 0.0;
        QTest::newRow("plain hours") << "2" << true << 120.0;
        QTest::newRow("words") << "abc" << false << 0.0;
    }
    void durations()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, minutes);
        double value = -1;
        QCOMPARE(TryStrToDuration(text, value), ok);
        // A failing row has no defined value. The others are compared with a tolerance, since
        // fractions of a day such as 65 / 1440 are not exact in binary.
        if (ok)
            QVERIFY(qAbs(value * 1440 - minutes) < 1e-9);
    }

    void durationsInCommaLocale()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        double value = 0;
        // With the comma as decimal separator this is one and a half hours, 90 minutes, and not 1
        // h 5 min.
        QVERIFY(TryStrToDuration(QStringLiteral("1,5"), value));
        QCOMPARE(value, 1.5 / 24);
        QCOMPARE(DurationToStr(1.5, false), QStringLiteral("36:00"));
        // Hours run on past 24: 1.5 days are 36 hours, and the 61 seconds become 01:01.
        QCOMPARE(DurationToStr(1.5 + 61 / 86400.0, true), QStringLiteral("36:01:01"));
        QCOMPARE(DurationToStr(-1.5, false), QStringLiteral("-36:00"));
        // A tenth of a millisecond below zero rounds to nothing, and the text must then have no
        // minus sign.
        QCOMPARE(DurationToStr(-0.1 / 86400000, false), QStringLiteral("00:00"));
    }

    void cellTexts()
    {
        double value = 0;
        // The picture asks for a month in digits and "okt" is not an English abbreviation, yet the
        // cell reader takes it as October.
        QVERIFY(TryParseCellDateTime(
            QStringLiteral("dd-mm-yyyy"), QStringLiteral("05-okt-2021"), value));
        QCOMPARE(value, date(2021, 10, 5));
        // Capitalised abbreviations are left to the parsers, which here read the month name.
        QVERIFY(TryParseCellDateTime(
            QStringLiteral("dd-mmm-yyyy"), QStringLiteral("05-Oct-2021"), value));
        QCOMPARE(value, date(2021, 10, 5));

        const QString pattern = QStringLiteral("dd-mm-yy hh:nn");
        // A value within day 0 is shown as a bare time. Later low day numbers stand in brackets
        // before the time, so 2.25 becomes "(2) 06:00" and can be read back without loss.
        QCOMPARE(FormatCellDateTime(pattern, 0.5), QStringLiteral("12:00"));
        QCOMPARE(FormatCellDateTime(pattern, 2.25), QStringLiteral("(2) 06:00"));
        QVERIFY(TryParseCellDateTime(pattern, QStringLiteral("(2) 06:00"), value));
        QCOMPARE(value, 2.25);
        // The picture has no time field, but a value below one day is still shown as a time, here
        // with seconds.
        QCOMPARE(FormatCellDateTime(QStringLiteral("dd-mm-yy"), 0.75), QStringLiteral("18:00:00"));
        QCOMPARE(FormatCellDateTime(pattern, date(2021, 11, 5) + time(9, 5)),
                 QStringLiteral("05-11-21 09:05"));
        QVERIFY(!TryParseCellDateTime(pattern, QStringLiteral("(x) 06:00"), value));
        QString text;
        // 1e12 days lie billions of years ahead, and the failure is reported by the result, not by
        // a text.
        QVERIFY(!TryFormatCellDateTime(pattern, 1e12, text));
    }
};

// A core application is enough for these tests. The moc file has to be included below because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestFloatGridDates)
#include "tst_floatgriddates.moc"
