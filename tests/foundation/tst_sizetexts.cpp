// Size, duration and file time texts.
#include "foundation/languages.h"
#include "foundation/sizetexts.h"
#include "tests/common/temptree.h"

#include <QTest>

#include <limits>

// Checks the texts shown for sizes, durations and file times, and the way back from a typed size
// to bytes. Nearly all the tests are tables: a data function lists inputs with the exact result,
// and the function of the same name makes one call per row. Two process-wide settings affect the
// results, the default locale and the flag for sizes in bytes, and cleanup() resets both after
// each row. The unit words for durations come from a language file that initTestCase() writes and
// loads first.
class tst_SizeTexts : public QObject
{
    Q_OBJECT

private:
    TempTree fTree;

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // A language table of our own, so that the unit words are known here.
        qputenv("ZELVO_SETTINGS_DIR",
                QFile::encodeName(fTree.folder(QStringLiteral("settings")) + u'/'));
        // The three numbers are the text IDs of the duration units. Reading one of them back at
        // the end of this function proves that this table is in use; otherwise the
        // formatDuration() rows would fail for a reason that is hard to see.
        fTree.file(QStringLiteral("languages/lang_en.ini"),
                   "Language=English\n40536=sec\n40537=min\n40538=h\n");
        SetLanguageFolder(fTree.path(QStringLiteral("languages")));
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
        QCOMPARE(GetLangText(40537), QStringLiteral("min"));
    }
    void cleanup()
    {
        SetDisplaySizeInBytes(false);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void formatSizeKB_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("inBytes");
        QTest::addColumn<QString>("text");
        // Only zero gives "0 kB"; smaller sizes than 1 kB, negative ones included, show as 1 kB.
        // Above that the value is rounded, with exact halves going to the even number: 1536 / 1024
        // = 1.5 gives 2 and 2560 / 1024 = 2.5 also gives 2, while 2561 is just over the half and
        // gives 3.
        QTest::newRow("0") << qint64(0) << false << "0 kB";
        QTest::newRow("1") << qint64(1) << false << "1 kB";
        QTest::newRow("1023") << qint64(1023) << false << "1 kB";
        QTest::newRow("negative") << qint64(-5000) << false << "1 kB";
        QTest::newRow("1024") << qint64(1024) << false << "1 kB";
        QTest::newRow("1535 rounds down") << qint64(1535) << false << "1 kB";
        QTest::newRow("1.5 kB to even 2") << qint64(1536) << false << "2 kB";
        QTest::newRow("2.5 kB to even 2") << qint64(2560) << false << "2 kB";
        QTest::newRow("just above 2.5 kB") << qint64(2561) << false << "3 kB";
        QTest::newRow("3.5 kB to even 4") << qint64(3584) << false << "4 kB";
        QTest::newRow("1 MB") << qint64(1048576) << false << "1,024 kB";
        // 2^63 - 1 divided by 1024 is a hair below 2^53 and rounds up to it. Adding half a unit
        // before the division would overflow here.
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << false
                                 << "9,007,199,254,740,992 kB";
        QTest::newRow("bytes 1536") << qint64(1536) << true << "1,536";
        QTest::newRow("bytes 0") << qint64(0) << true << "0";
        QTest::newRow("bytes 1 GB") << qint64(1073741824) << true << "1,073,741,824";
    }
    void formatSizeKB()
    {
        QFETCH(qint64, size);
        QFETCH(bool, inBytes);
        QFETCH(QString, text);
        SetDisplaySizeInBytes(inBytes);
        QCOMPARE(FormatSizeKB(size), text);
    }

    void formatSizeWithBytes_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0 bytes";
        QTest::newRow("negative") << qint64(-1) << "-1 bytes";
        QTest::newRow("1023") << qint64(1023) << "1,023 bytes";
        QTest::newRow("1024") << qint64(1024) << "1.0 kB (1,024 bytes)";
        // 1280 / 1024 is exactly 1.25 and is shown as 1.3, so this function rounds halves up,
        // unlike the rounding to even in FormatSizeKB.
        QTest::newRow("1.25 kB") << qint64(1280) << "1.3 kB (1,280 bytes)";
        // The unit is chosen from the byte count before rounding. 1,048,575 is still below 1 MB,
        // so it stays in kB, although 1023.999 then rounds to 1,024.0.
        QTest::newRow("just below 1 MB") << qint64(1048575) << "1,024.0 kB (1,048,575 bytes)";
        QTest::newRow("1 MB") << qint64(1048576) << "1.0 MB (1,048,576 bytes)";
        QTest::newRow("1 GB") << qint64(1073741824) << "1.0 GB (1,073,741,824 bytes)";
        QTest::newRow("2 TB stays in GB")
            << qint64(2199023255552) << "2,048.0 GB (2,199,023,255,552 bytes)";
        // The display flag is for FormatSizeKB only.
    }
    void formatSizeWithBytes()
    {
        QFETCH(qint64, size);
        QFETCH(QString, text);
        // Switched on for every row on purpose: the expected texts keep their units, which shows
        // that this function ignores the flag.
        SetDisplaySizeInBytes(true);
        QCOMPARE(FormatSizeWithBytes(size), text);
    }

    void formatSizeMBGB_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("reference");
        QTest::addColumn<QString>("text");
        // The second number picks the unit and the first is only printed in it. From 10 GB (10 ×
        // 1,073,741,824 = 10,737,418,240) the text is in GB, one byte less gives MB. Free and
        // total space of a volume thus share a unit when both are formatted against the same
        // reference, even where a small value shrinks to "0.0 GB".
        QTest::newRow("0 below 10 GB") << qint64(0) << qint64(10737418239) << "0.0 MB";
        QTest::newRow("0 at 10 GB") << qint64(0) << qint64(10737418240) << "0.0 GB";
        QTest::newRow("1.5 MB on a stick") << qint64(1572864) << qint64(8589934592) << "1.5 MB";
        QTest::newRow("1.5 MB on a disk") << qint64(1572864) << qint64(536870912000) << "0.0 GB";
        QTest::newRow("7 GB on a stick")
            << qint64(7516192768) << qint64(8589934592) << "7,168.0 MB";
        QTest::newRow("500 GB disk") << qint64(536870912000) << qint64(536870912000) << "500.0 GB";
        QTest::newRow("10 GB boundary, 1 GB free")
            << qint64(1073741824) << qint64(10737418240) << "1.0 GB";
    }
    void formatSizeMBGB()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, reference);
        QFETCH(QString, text);
        QCOMPARE(FormatSizeMBGB(size, reference), text);
    }

    // Separators are the user's.
    void numbersFollowLocale()
    {
        // German swaps the two separators, so 1,024 becomes 1.024 and 1.5 becomes 1,5, while the
        // unit words stay the same. The reference 0 further down is below the 10 GB limit and so
        // selects MB.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(FormatSizeKB(1048576), QStringLiteral("1.024 kB"));
        QCOMPARE(FormatSizeWithBytes(1536), QStringLiteral("1,5 kB (1.536 bytes)"));
        QCOMPARE(FormatSizeMBGB(1572864, 0), QStringLiteral("1,5 MB"));
        SetDisplaySizeInBytes(true);
        QCOMPARE(FormatSizeKB(1536), QStringLiteral("1.536"));
    }

    void formatDuration_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "0 sec";
        QTest::newRow("59") << 59 << "59 sec";
        QTest::newRow("60") << 60 << "1 min";
        // Only the largest unit that fits is shown, and the remainder is dropped without rounding:
        // 119 / 60 gives 1 min and 7199 / 3600 gives 1 h. Hours are the last step, so a day reads
        // 24 h. Negative values fall below the first limit and stay in seconds.
        QTest::newRow("119 drops the rest") << 119 << "1 min";
        QTest::newRow("3599") << 3599 << "59 min";
        QTest::newRow("3600") << 3600 << "1 h";
        QTest::newRow("7199") << 7199 << "1 h";
        QTest::newRow("a day") << 86400 << "24 h";
        QTest::newRow("negative") << -5 << "-5 sec";
    }
    void formatDuration()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(FormatDuration(seconds), text);
    }

    void sizeTextToBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("12.5 MB") << "12.5 MB" << qint64(13107200);
        QTest::newRow("comma decimal") << "1,5 GB" << qint64(1610612736);
        QTest::newRow("plain") << "100" << qint64(100);
        // Just the first comma is read as a decimal point. The text becomes "1.000,000", the
        // number ends at the second comma, and the result is 1 byte, not a million.
        QTest::newRow("only the first comma") << "1,000,000" << qint64(1);
        QTest::newRow("fraction dropped") << "10.9" << qint64(10);
        QTest::newRow("no number") << "abc" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("unit alone") << "kb" << qint64(0);
        QTest::newRow("blanks and sign") << "  -2 kb" << qint64(-2048);
        QTest::newRow("plus sign") << "+7" << qint64(7);
        QTest::newRow("upper case, no blank") << "1.5KB" << qint64(1536);
        QTest::newRow("leading point") << ".5 kb" << qint64(512);
        QTest::newRow("terabytes") << "2 tb" << qint64(2199023255552);
        // Both units are found and the later one counts: 0.5 × 1,048,576 = 524,288.
        QTest::newRow("later unit wins") << "0.5 kbmb" << qint64(524288);
        QTest::newRow("text after the unit") << "12 MB or so" << qint64(12582912);
        QTest::newRow("no exponent") << "1e3" << qint64(1);
        // 99,999,999 × 2^40 is about 1.1 × 10^20, well past the 9.2 × 10^18 a qint64 holds. The
        // result stops at the limit instead of wrapping round to the other sign.
        QTest::newRow("too large") << "99999999 tb" << std::numeric_limits<qint64>::max();
        QTest::newRow("too small") << "-99999999 tb" << std::numeric_limits<qint64>::min();
    }
    void sizeTextToBytes()
    {
        QFETCH(QString, text);
        QFETCH(qint64, bytes);
        QCOMPARE(SizeTextToBytes(text), bytes);
    }

    void safeFileDateToDateTime_data()
    {
        QTest::addColumn<quint32>("packed");
        QTest::addColumn<QDateTime>("expected");
        const auto local = [](int y, int mo, int d, int h, int mi, int s) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
        };
        QTest::newRow("0") << quint32(0) << QDateTime();
        QTest::newRow("earliest") << quint32(0x00210000) << local(1980, 1, 1, 0, 0, 0);
        // The upper 16 bits are the date, the lower 16 the time. 0x585d splits into 44, 2 and 29:
        // years since 1980, month and day. 0x6dbd splits into 13, 45 and 29, the last counted in
        // steps of two seconds, hence 58. The rows below each put one field out of range, and 29
        // February 2023 is a day that doesn't exist.
        QTest::newRow("leap day") << quint32(0x585d6dbd) << local(2024, 2, 29, 13, 45, 58);
        QTest::newRow("month 13") << quint32(0x57a10000) << QDateTime();
        QTest::newRow("day 0") << quint32(0x56200000) << QDateTime();
        QTest::newRow("no leap day") << quint32(0x565d0000) << QDateTime();
        QTest::newRow("60 seconds") << quint32(0x5621501e) << QDateTime();
        QTest::newRow("hour 24") << quint32(0x5621c000) << QDateTime();
    }
    void safeFileDateToDateTime()
    {
        QFETCH(quint32, packed);
        QFETCH(QDateTime, expected);
        const QDateTime result = SafeFileDateToDateTime(packed);
        // Validity is compared first, because a row that expects a bad date has no value or time
        // zone to compare.
        QCOMPARE(result.isValid(), expected.isValid());
        if (expected.isValid()) {
            QCOMPARE(result, expected);
            QCOMPARE(result.timeSpec(), Qt::LocalTime);
        }
    }

    void fileTimeToDateTime_data()
    {
        QTest::addColumn<quint64>("fileTime");
        QTest::addColumn<QDateTime>("expected");
        const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
        };
        QTest::newRow("0") << quint64(0) << utc(1601, 1, 1, 0, 0, 0, 0);
        QTest::newRow("1970") << quint64(116444736000000000) << utc(1970, 1, 1, 0, 0, 0, 0);
        // The input counts steps of 100 ns from the start of 1601 in UTC. 12,345,678 steps are
        // 1.2345678 s, which is cut to 1.234 and not rounded to 1.235. The next row shows why:
        // rounding would move the last moment of 2020 into 2021.
        QTest::newRow("milliseconds kept, rest dropped")
            << quint64(116444736000000000 + 12345678) << utc(1970, 1, 1, 0, 0, 1, 234);
        QTest::newRow("2021 last moment of a day")
            << quint64(132539328000000000 - 1) << utc(2020, 12, 31, 23, 59, 59, 999);
        // Read as a signed number this input would be -1 and land just before 1601, so the row
        // guards the unsigned division down to milliseconds.
        QTest::newRow("largest") << std::numeric_limits<quint64>::max()
                                 << utc(60056, 5, 28, 5, 36, 10, 955);
    }
    void fileTimeToDateTime()
    {
        QFETCH(quint64, fileTime);
        QFETCH(QDateTime, expected);
        const QDateTime result = FileTimeToDateTime(fileTime);
        QCOMPARE(result, expected);
        QCOMPARE(result.timeSpec(), Qt::UTC);
    }
};

// No window is involved, so this variant of the macro creates a QCoreApplication and the tests run
// without a display.
QTEST_GUILESS_MAIN(tst_SizeTexts)
#include "tst_sizetexts.moc"
