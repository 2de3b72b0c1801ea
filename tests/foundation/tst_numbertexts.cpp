// Number texts and locale format settings: the general format at several precisions, the reader
// under a locale's settings, the lenient integer reader, the masks of FormatFloat, the settings
// made from QLocale and the date-time writer with the program's letters.
#include "foundation/formatsettings.h"
#include "foundation/numbertexts.h"

#include <QLocale>
#include <QTest>

// Checks the number and date text functions against tables of inputs and exact expected texts. Qt
// Test runs each test once per row of the slot that carries its name plus "_data", and the test
// fetches the columns by name. Settings mostly go in as arguments, either the defaults or comma(),
// so those results do not hang on the machine's locale. Only settingsFromLocale() changes the
// process-wide default QLocale, and cleanup() sets it back to the C locale after it.
class TestNumberTexts : public QObject
{
    Q_OBJECT

private:
    // Swaps the two number separators and leaves every other field at its default, so a differing
    // result can only come from the separators.
    static TFormatSettings comma()
    {
        TFormatSettings s;
        s.DecimalSeparator = u',';
        s.ThousandSeparator = u'.';
        return s;
    }

private slots:
    // Qt Test calls this after each test and row, even a failed one. A failing QCOMPARE leaves its
    // test at once, so a reset at the end of the test itself would be skipped.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void generalFormat_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("precision");
        QTest::addColumn<QString>("text");
        // Precision counts significant digits: a third gives 7, 15 or 16 threes after the point.
        QTest::newRow("third 7") << 1.0 / 3 << 7 << "0.3333333";
        QTest::newRow("third 15") << 1.0 / 3 << 15 << "0.333333333333333";
        QTest::newRow("third 16") << 1.0 / 3 << 16 << "0.3333333333333333";
        // Sixteen digits of 0.1 are a 1 and fifteen zeros; the trailing zeros must go.
        QTest::newRow("tenth 16") << 0.1 << 16 << "0.1";
        // Seven digits round 2.99999999 to 3.000000, and then both the zeros and the point are
        // dropped.
        QTest::newRow("rounds up 7") << 2.99999999 << 7 << "3";
        QTest::newRow("whole") << 1234567.0 << 7 << "1234567";
        // Eight integer digits do not fit a precision of 7, so the text turns to an exponent:
        // 1.2345678 rounds to 1.234568, and the exponent has a sign but no padding.
        QTest::newRow("too long for 7") << 12345678.0 << 7 << "1.234568E+7";
        // Small values switch form too: 1.234E-6 needs the exponent, while 0.0001234 in the next
        // row is still written out.
        QTest::newRow("small") << 0.000001234 << 15 << "1.234E-6";
        QTest::newRow("just fixed") << 0.0001234 << 15 << "0.0001234";
        QTest::newRow("negative") << -2.5 << 15 << "-2.5";
        QTest::newRow("zero") << 0.0 << 15 << "0";
    }
    void generalFormat()
    {
        QFETCH(double, value);
        QFETCH(int, precision);
        QFETCH(QString, text);
        QCOMPARE(FloatToTextGeneral(value, precision, 0, u'.'), text);
        // The expected text for the settings overload is the row's text with the point replaced.
        // This also shows that the general format never groups: 1234567 stays unbroken although
        // comma() has a thousand separator.
        QString withComma = text;
        withComma.replace(u'.', u',');
        QCOMPARE(FloatToTextGeneral(value, precision, comma()), withComma);
    }

    void readsUnderSettings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dot");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "1.5" << true << true << 1.5;
        QTest::newRow("blanks and sign") << "  -1.5 " << true << true << -1.5;
        QTest::newRow("exponent") << "2.5E+3" << true << true << 2500.0;
        // Reading accepts no thousand separators, so this fails instead of giving 1234.
        QTest::newRow("no thousands") << "1,234" << true << false << 0.0;
        QTest::newRow("comma decimal") << "1,5" << false << true << 1.5;
        // The point is the thousand separator here. The text is refused, not read as 15.
        QTest::newRow("dot in comma locale") << "1.5" << false << false << 0.0;
        QTest::newRow("leading point") << ".5" << true << true << 0.5;
        QTest::newRow("empty") << "" << true << false << 0.0;
        QTest::newRow("sign only") << "-" << true << false << 0.0;
        QTest::newRow("exponent without digits") << "1E" << true << false << 0.0;
        QTest::newRow("trailing text") << "12abc" << true << false << 0.0;
        // 1E999 is beyond the range of a double, and the reader must report failure, not infinity.
        QTest::newRow("overflow") << "1E999" << true << false << 0.0;
    }
    void readsUnderSettings()
    {
        QFETCH(QString, text);
        QFETCH(bool, dot);
        QFETCH(bool, ok);
        QFETCH(double, value);
        // A marker that no row expects as a value. After a failed read it must still be there,
        // which proves that the output argument is left untouched.
        double read = -99;
        QCOMPARE(TryTextToFloat(text, read, dot ? TFormatSettings() : comma()), ok);
        if (ok)
            QCOMPARE(read, value);
        else
            QCOMPARE(read, -99.0);
    }

    void lenientIntegers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("complete");
        // The value column is what the lenient reader returns; complete tells whether the strict
        // reader accepts the same text.
        QTest::newRow("empty") << "" << 0 << false;
        QTest::newRow("plain") << "42" << 42 << true;
        QTest::newRow("negative") << "-1" << -1 << true;
        QTest::newRow("blanks") << "  7" << 7 << true;
        QTest::newRow("stops at point") << "12.7" << 12 << false;
        // The sign counts only when the whole text is a number: "-1" gives -1, but "-12x" stops at
        // the x and gives 12.
        QTest::newRow("cut short drops sign") << "-12x" << 12 << false;
        // Hexadecimal after a dollar sign: 1 * 16 + 15 = 31.
        QTest::newRow("dollar hex") << "$1F" << 31 << true;
        QTest::newRow("0x hex") << "0x10" << 16 << true;
        QTest::newRow("letters") << "abc" << 0 << false;
    }
    void lenientIntegers()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QFETCH(bool, complete);
        QCOMPARE(TextToIntLenient(text), value);
        int strict = -5;
        QCOMPARE(TryTextToInt(text, strict), complete);
        QCOMPARE(strict, complete ? value : -5);
    }

    void masks_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("two places") << "0.00" << 3.14159 << "3.14";
        // 0.125 is exact in binary, so this is a true tie; rounding half to even would give 0.12.
        QTest::newRow("half away from zero") << "0.00" << 0.125 << "0.13";
        QTest::newRow("negative half") << "0" << -2.5 << "-3";
        QTest::newRow("grouping") << "#,##0.00" << 1234567.891 << "1,234,567.89";
        QTest::newRow("grouping small") << "#,##0.00" << 12.5 << "12.50";
        // The percent sign is plain text in a mask: the value is not multiplied by 100.
        QTest::newRow("percent literal") << "0.0%" << 12.34 << "12.3%";
        QTest::newRow("leading text") << "Total 0.0" << 12.5 << "Total 12.5";
        QTest::newRow("scientific") << "0.00E+00" << 12345.0 << "1.23E+04";
        QTest::newRow("scientific small") << "0.00E+00" << 0.000123 << "1.23E-04";
        // E- writes a sign for negative exponents only, so 1500 ends in E3, where E+ would give
        // E+3.
        QTest::newRow("scientific minus only") << "0.0E-0" << 1500.0 << "1.5E3";
        QTest::newRow("optional places") << "0.##" << 2.5 << "2.5";
        // With no optional digit left to write, the decimal point goes as well.
        QTest::newRow("optional none") << "#.##" << 2.0 << "2";
        QTest::newRow("min integer digits") << "000" << 7.0 << "007";
        QTest::newRow("quoted") << "0.0 \"kg\"" << 2.0 << "2.0 kg";
        // A negative value uses the second section without a minus of its own; the brackets are
        // its only sign. A third section, as in the next row, serves zero.
        QTest::newRow("negative section") << "0.0;(0.0)" << -2.0 << "(2.0)";
        QTest::newRow("zero section") << "0.0;-0.0;nil" << 0.0 << "nil";
        QTest::newRow("positive with sections") << "0.0;(0.0);nil" << 2.0 << "2.0";
        // The minus is dropped when rounding leaves zero, so the text is never "-0".
        QTest::newRow("rounds to zero") << "0" << -0.2 << "0";
        // Rounding 9.96 to one place carries into a second integer digit, which the mask does not
        // ask for but must not cut off.
        QTest::newRow("carry") << "0.0" << 9.96 << "10.0";
        QTest::newRow("empty mask") << "" << 1.0 / 3 << "0.333333333333333";
    }
    void masks()
    {
        QFETCH(QString, mask);
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(FormatFloat(mask, value, TFormatSettings()), text);
    }

    void maskUsesSeparatorsOfSettings()
    {
        // Masks are written with comma and point under any settings; only the output takes the
        // separators of the settings.
        QCOMPARE(FormatFloat(QStringLiteral("#,##0.00"), 1234.5, comma()),
                 QStringLiteral("1.234,50"));
    }

    void settingsFromLocale()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        TFormatSettings us = LocaleFormatSettings();
        QCOMPARE(us.DecimalSeparator, QChar(u'.'));
        QCOMPARE(us.ListSeparator, QChar(u','));
        QCOMPARE(us.DateSeparator, QChar(u'/'));
        QCOMPARE(us.TimeSeparator, QChar(u':'));
        QCOMPARE(us.ShortDateFormat, QStringLiteral("m/d/yy"));
        // Only the start is compared, which leaves the form of the day-half marker open.
        QVERIFY(us.ShortTimeFormat.startsWith(QLatin1String("h:nn")));
        // The name lists count from 0: index 2 is March, and the week starts with Sunday, unlike
        // QDate, where Monday is 1.
        QCOMPARE(us.LongMonthNames.value(2), QStringLiteral("March"));
        QCOMPARE(us.ShortDayNames.value(0), QStringLiteral("Sun"));

        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const TFormatSettings de = LocaleFormatSettings();
        QCOMPARE(de.DecimalSeparator, QChar(u','));
        QCOMPARE(de.ThousandSeparator, QChar(u'.'));
        QCOMPARE(de.ListSeparator, QChar(u';'));
        QCOMPARE(de.DateSeparator, QChar(u'.'));
        QCOMPARE(de.ShortDateFormat, QStringLiteral("dd.mm.yy"));
        QCOMPARE(de.ShortTimeFormat, QStringLiteral("hh:nn"));
        // The German default is still in force here, so the point cannot come from the locale.
        QCOMPARE(DotFormatSettings().DecimalSeparator, QChar(u'.'));
    }

    void qtLettersBecomeOurs_data()
    {
        QTest::addColumn<QString>("qt");
        QTest::addColumn<QString>("ours");
        // Qt tells month from minute by case, MM and mm. The program's letters are m for the month
        // and n for minutes.
        QTest::newRow("month and minutes") << "MM/dd/yyyy HH:mm"
                                           << "mm/dd/yyyy hh:nn";
        QTest::newRow("12 hours") << "h:mm AP"
                                  << "h:nn AMPM";
        QTest::newRow("quoted") << "d 'de' MMMM"
                                << "d \"de\" mmmm";
        // The zone letter has no counterpart and goes together with the blank before it.
        QTest::newRow("zone dropped") << "HH:mm:ss t"
                                      << "hh:nn:ss";
    }
    void qtLettersBecomeOurs()
    {
        QFETCH(QString, qt);
        QFETCH(QString, ours);
        QCOMPARE(QtFormatToFormatLetters(qt), ours);
    }

    void dateValues()
    {
        double v = 0;
        // Day 0 is 30 December 1899. The whole part of a value counts days from there, and the
        // fraction is the time of day, so noon is 0.5.
        QVERIFY(TryEncodeDate(1899, 12, 30, v));
        QCOMPARE(v, 0.0);
        QVERIFY(TryEncodeDate(2021, 11, 5, v));
        QCOMPARE(v, 44505.0);
        QVERIFY(!TryEncodeDate(2021, 2, 29, v));
        QVERIFY(!TryEncodeTime(24, 0, 0, 0, v));
        QVERIFY(TryEncodeTime(12, 0, 0, 0, v));
        QCOMPARE(v, 0.5);
        const QDateTime back = QDateTimeFromDateTime(44505.75);
        QCOMPARE(back, QDateTime(QDate(2021, 11, 5), QTime(18, 0)));
        QCOMPARE(DateTimeFromQDateTime(back), 44505.75);
        // Before day 0 the fraction still counts forward from midnight.
        QCOMPARE(QDateTimeFromDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
        // A finite number can still lie outside the range of dates; the answer is then an invalid
        // QDateTime.
        QVERIFY(!QDateTimeFromDateTime(1e10).isValid());
    }

    void writesDatesWithLetters_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        // All rows write 5 November 2021, 14:30:07.250. The slash stands for the date separator,
        // set to a hyphen in the test.
        QTest::newRow("numbers") << "dd/mm/yyyy hh:nn:ss"
                                 << "05-11-2021 14:30:07";
        // Right after an hour, m means minutes: 30 here, not the month 11.
        QTest::newRow("m after hour is minutes") << "h:mm"
                                                 << "14:30";
        QTest::newRow("short") << "d/m/yy"
                               << "5-11-21";
        QTest::newRow("names") << "ddd d mmm"
                               << "Fri 5 Nov";
        // The marker at the end turns the hour before it to the 12-hour clock: 14 becomes 2.
        QTest::newRow("am/pm") << "h:nn am/pm"
                               << "2:30 pm";
        QTest::newRow("a/p") << "hh a/p"
                             << "02 p";
        QTest::newRow("locale am pm") << "h AMPM"
                                      << "2 PM";
        QTest::newRow("milliseconds") << "ss.zzz"
                                      << "07.250";
        QTest::newRow("quoted") << "\"day\" d 'x'"
                                << "day 5 x";
        // Five d's write the whole short date. The test leaves ShortDateFormat at its default,
        // which puts the month first.
        QTest::newRow("short date letters") << "ddddd"
                                            << "11-5-2021";
    }
    void writesDatesWithLetters()
    {
        QFETCH(QString, format);
        QFETCH(QString, text);
        TFormatSettings s;
        s.DateSeparator = u'-';
        s.ShortMonthNames
            = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        s.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        double date = 0, time = 0;
        QVERIFY(TryEncodeDate(2021, 11, 5, date));
        QVERIFY(TryEncodeTime(14, 30, 7, 250, time));
        // Date and time add up to one value because the first is whole days and the second a
        // fraction below 1.
        QCOMPARE(FormatDateTimeFS(format, date + time, s), text);
    }

    void unwritableValues()
    {
        QString text = QStringLiteral("kept");
        // Both a number too large for a date and a NaN must be reported by the return value.
        QVERIFY(!TryFormatDateTimeFS(QStringLiteral("dd"), 1e9, TFormatSettings(), text));
        QVERIFY(!TryFormatDateTimeFS(QStringLiteral("dd"), qQNaN(), TFormatSettings(), text));
    }
};

QTEST_GUILESS_MAIN(TestNumberTexts)
#include "tst_numbertexts.moc"
