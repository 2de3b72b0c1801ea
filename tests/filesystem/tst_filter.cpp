// The file filter: which items pass, its one-line description, and its settings node.
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvofilter.h"
#include "foundation/sizetexts.h"
#include "foundation/ttreefilernode.h"
#include "tests/filesystem/testfilesystem.h"

#include <QLocale>
#include <QTest>

namespace {

// Local time, with midnight as the default, the same form that filterFrom() gives to its date
// bounds.
QDateTime localAt(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// Builds a filter from a short description: "inc=*.txt", "excf=tmp", "min=10", "max=20",
// "from=2024-01-02", "to=2024-01-02", "attr=<index>:<option>".
TZelvoFilter filterFrom(const QStringList &settings)
{
    // Settings are applied in list order, and an unknown key is skipped without a word, so a
    // misspelt key leaves the filter unchanged. The value is everything after the first '='. In
    // "attr=1:2" the 1 is the hidden attribute and the 2 is the option to exclude.
    TZelvoFilter filter;
    for (const QString &setting : settings) {
        const QString key = setting.section(u'=', 0, 0);
        const QString value = setting.section(u'=', 1);
        if (key == u"inc")
            filter.SetIncludeFiles(value);
        else if (key == u"exc")
            filter.SetExcludeFiles(value);
        else if (key == u"incf")
            filter.SetIncludeFolders(value);
        else if (key == u"excf")
            filter.SetExcludeFolders(value);
        else if (key == u"min")
            filter.SetMinSize(value.toLongLong());
        else if (key == u"max")
            filter.SetMaxSize(value.toLongLong());
        else if (key == u"from")
            filter.SetMinDate(QDateTime(QDate::fromString(value, Qt::ISODate), QTime(0, 0)));
        else if (key == u"to")
            filter.SetMaxDate(QDateTime(QDate::fromString(value, Qt::ISODate), QTime(0, 0)));
        else if (key == u"attr")
            filter.SetAttributes(TZelvoFileAttribute(value.section(u':', 0, 0).toInt()),
                                 TZelvoAtributeFilterOption(value.section(u':', 1).toInt()));
    }
    return filter;
}

} // namespace

// Every test builds its own filter and nodes, so there is no fixture. The one state that reaches
// beyond a test is the default locale in dateDescriptions().
class tst_Filter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void match_data()
    {
        QTest::addColumn<QStringList>("filter");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<int>("attributes");
        QTest::addColumn<bool>("matches");
        const QDateTime jan2 = localAt(2024, 1, 2, 12);
        // The column holds plain bits as an int; match() turns them back into a set.
        const int hidden = int(TZelvoFileAttributes{waHidden}.bits());
        QTest::newRow("empty filter, file")
            << QStringList() << "a.txt" << false << qint64(5) << jan2 << 0 << true;
        QTest::newRow("empty filter, folder")
            << QStringList() << "d" << true << qint64(0) << QDateTime() << 0 << true;
        QTest::newRow("include in capitals")
            << QStringList{"inc=*.TXT"} << "notes.txt" << false << qint64(1) << jan2 << 0 << true;
        QTest::newRow("include misses")
            << QStringList{"inc=*.txt"} << "a.png" << false << qint64(1) << jan2 << 0 << false;
        QTest::newRow("include list")
            << QStringList{"inc=*.png;*.txt"} << "a.txt" << false << qint64(1) << jan2 << 0 << true;
        // "photos" does not fit *.txt and still passes: masks for files are not applied to
        // folders, and masks for folders are not applied to files.
        QTest::newRow("file mask ignores folders") << QStringList{"inc=*.txt"} << "photos" << true
                                                   << qint64(0) << QDateTime() << 0 << true;
        QTest::newRow("exclude") << QStringList{"exc=*.tmp"} << "x.tmp" << false << qint64(1)
                                 << jan2 << 0 << false;
        QTest::newRow("exclude folder") << QStringList{"excf=cache"} << "Cache" << true << qint64(0)
                                        << QDateTime() << 0 << false;
        QTest::newRow("exclude folder spares files")
            << QStringList{"excf=cache"} << "cache" << false << qint64(1) << jan2 << 0 << true;
        QTest::newRow("include folder")
            << QStringList{"incf=src*"} << "docs" << true << qint64(0) << QDateTime() << 0 << false;
        // Size bounds are inclusive: with min=10 a file of 10 bytes passes and one of 9 fails.
        QTest::newRow("min size equal")
            << QStringList{"min=10"} << "a" << false << qint64(10) << jan2 << 0 << true;
        QTest::newRow("below min")
            << QStringList{"min=10"} << "a" << false << qint64(9) << jan2 << 0 << false;
        QTest::newRow("max size equal")
            << QStringList{"max=10"} << "a" << false << qint64(10) << jan2 << 0 << true;
        QTest::newRow("above max")
            << QStringList{"max=10"} << "a" << false << qint64(11) << jan2 << 0 << false;
        // The folder's size of 0 lies below the minimum of 10, yet it passes, because size bounds
        // apply to files only.
        QTest::newRow("size never rejects a folder")
            << QStringList{"min=10", "max=20"} << "d" << true << qint64(0) << QDateTime() << 0
            << true;
        QTest::newRow("on the first day")
            << QStringList{"from=2024-01-02"} << "a" << false << qint64(1) << jan2 << 0 << true;
        QTest::newRow("before the first day")
            << QStringList{"from=2024-01-03"} << "a" << false << qint64(1) << jan2 << 0 << false;
        // The bound is 2 January at 00:00 and the file is from 12:00 that day, so it is too late.
        // To take in a whole day, the upper bound needs a later time or the next day.
        QTest::newRow("midnight bound excludes the day")
            << QStringList{"to=2024-01-02"} << "a" << false << qint64(1) << jan2 << 0 << false;
        QTest::newRow("date never rejects a folder")
            << QStringList{"to=2024-01-01"} << "d" << true << qint64(0) << jan2 << 0 << true;
        // Attribute rules apply to files and folders alike, unlike the bounds on size and date.
        QTest::newRow("exclude hidden file")
            << QStringList{"attr=1:2"} << ".h" << false << qint64(1) << jan2 << hidden << false;
        QTest::newRow("exclude hidden folder")
            << QStringList{"attr=1:2"} << ".d" << true << qint64(0) << jan2 << hidden << false;
        // An included attribute is a demand: an item that lacks it is rejected.
        QTest::newRow("include hidden misses")
            << QStringList{"attr=1:1"} << "v" << false << qint64(1) << jan2 << 0 << false;
        QTest::newRow("include folder attribute")
            << QStringList{"attr=3:1"} << "d" << true << qint64(0) << jan2 << 0 << true;
    }
    void match()
    {
        QFETCH(QStringList, filter);
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(qint64, size);
        QFETCH(QDateTime, date);
        QFETCH(int, attributes);
        QFETCH(bool, matches);
        TZelvoFileAttributes set = TZelvoFileAttributes::FromBits(uint32_t(attributes));
        // The folder attribute comes from the folder column, which is why the row for the folder
        // attribute can give 0 as its bits.
        if (folder)
            set.include(waFolder);
        const auto item = TTestFile::Make(QStringLiteral("/d/") + name, size, date, set);
        QCOMPARE(filterFrom(filter).Match(*item), matches);
    }

    void dateBoundOfDayZeroIsIgnored()
    {
        TZelvoFilter filter;
        // Day 0 is 30 December 1899 and the file is a day older, so a bound in force would reject
        // it. It passes, although the description still names the bound.
        filter.SetMinDate(ZelvoDateToDateTime(0.0));
        const auto old = TTestFile::Make(QStringLiteral("/a"), 1, localAt(1899, 12, 29));
        QVERIFY(filter.Match(*old));
        QVERIFY(filter.GetDescription().startsWith(QStringLiteral("from. ")));
    }

    // The description shows one criterion, and three dots stand for the others that are set.
    void description_data()
    {
        QTest::addColumn<QStringList>("filter");
        QTest::addColumn<QString>("description");
        QTest::newRow("empty") << QStringList() << "";
        QTest::newRow("include") << QStringList{"inc=*.txt"} << "inc. *.txt";
        QTest::newRow("include and size")
            << QStringList{"inc=*.txt", "min=1024"} << "inc. *.txt...";
        QTest::newRow("min size") << QStringList{"min=1024"}
                                  << QStringLiteral("min. ") + FormatSizeKB(1024);
        // 0 is a real limit and gets a text. An unset maximum is -1, as settingsRoundTrip() shows.
        QTest::newRow("max size 0")
            << QStringList{"max=0"} << QStringLiteral("max. ") + FormatSizeKB(0);
        QTest::newRow("exclude folder") << QStringList{"excf=.git"} << "exc. folder .git";
        // The order is fixed by the description and not by the order of setting: the file mask
        // comes first although the folder mask was set before it.
        QTest::newRow("exclude files first")
            << QStringList{"excf=.git", "exc=*.o"} << "exc. *.o...";
        QTest::newRow("attributes alone") << QStringList{"attr=1:2"} << "";
    }
    void description()
    {
        QFETCH(QStringList, filter);
        QFETCH(QString, description);
        QCOMPARE(filterFrom(filter).GetDescription(), description);
    }

    void dateDescriptions()
    {
        // The short date format depends on the default locale, so it is fixed here: month first
        // and two digits for the year. The setting holds for the whole process, hence the reset at
        // the end.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(filterFrom({"from=2024-01-02"}).GetDescription(), QStringLiteral("from. 1/2/24"));
        // The lower bound is shown first even though the upper one was set first.
        QCOMPARE(filterFrom({"to=2024-01-02", "from=2024-01-01"}).GetDescription(),
                 QStringLiteral("from. 1/1/24..."));
        QLocale::setDefault(QLocale::system());
    }

    void settingsRoundTrip()
    {
        TZelvoFilter filter = filterFrom(
            {"inc=*.txt;*.md", "exc=~*", "incf=src", "excf=.git", "min=10", "from=2024-01-02"});
        // filterFrom() can only make midnight bounds, so this one is set directly, to check that
        // hours and minutes survive storing.
        filter.SetMaxDate(localAt(2024, 5, 6, 7, 8));
        filter.SetAttributes(waHidden, afoExclude);
        filter.SetAttributes(waLink, afoInclude);
        TTreeFilerNode node;
        QVERIFY(filter.WriteToFiler(node));
        // The maximum size was not set, and it is written as "-1" and not left out. An attribute
        // is stored under its own name as the number of its option, 2 for exclude.
        QCOMPARE(node.ReadString(QStringLiteral("MaxSize"), QString()), QStringLiteral("-1"));
        QCOMPARE(node.ReadInteger(QStringLiteral("Hidden"), 0), 2);
        TZelvoFilter back;
        QVERIFY(back.ReadFromFiler(node));
        QVERIFY(back == filter);
        QCOMPARE(back.MaxSize(), -1);
        QVERIFY(!back.MaxDate().isNull());

        // Keys that are missing keep what the filter held; a copy is equal.
        TTreeFilerNode partial;
        partial.WriteString(QStringLiteral("IncludeFiles"), QStringLiteral("*.c"));
        TZelvoFilter kept;
        // Starting from a full filter shows what a partial node changes: the include mask becomes
        // *.c, the size of 10 and the folder mask stay, and the hidden attribute falls from
        // exclude to none.
        kept.Assign(filter);
        QVERIFY(kept == filter);
        kept.ReadFromFiler(partial);
        QCOMPARE(kept.IncludeFiles(), QStringLiteral("*.c"));
        QCOMPARE(kept.ExcludeFolders(), QStringLiteral(".git"));
        QCOMPARE(kept.MinSize(), 10);
        // The attributes read with default 0, as stored files without them expect.
        QCOMPARE(kept.GetAttributes(waHidden), afoNone);
    }

    void storedSizeReadsUnsigned()
    {
        TTreeFilerNode node;
        // This number is 2 to the power of 64 less 1, too large for a signed 64-bit value. Read as
        // unsigned and then stored as signed, it becomes -1, the same value that an unset maximum
        // size has.
        node.WriteString(QStringLiteral("MinSize"), QStringLiteral("18446744073709551615"));
        node.WriteString(QStringLiteral("MaxSize"), QStringLiteral("4096"));
        TZelvoFilter filter;
        filter.ReadFromFiler(node);
        QCOMPARE(filter.MinSize(), -1);
        QCOMPARE(filter.MaxSize(), 4096);
    }

    void storedDates()
    {
        // A stored date counts days from 30 December 1899, with the time of day as the fraction:
        // 45293.5 is 2 January 2024 at 12:00, and 18:00 gives 18/24 = 0.75. The value -1.0 is
        // reserved for no date in both directions.
        QCOMPARE(DateTimeToZelvoDate(QDateTime()), -1.0);
        QVERIFY(!ZelvoDateToDateTime(-1.0).isValid());
        QCOMPARE(ZelvoDateToDateTime(0.0), localAt(1899, 12, 30));
        QCOMPARE(ZelvoDateToDateTime(45293.5), localAt(2024, 1, 2, 12));
        QCOMPARE(DateTimeToZelvoDate(localAt(2024, 1, 2, 18)), 45293.75);
    }
};

QTEST_GUILESS_MAIN(tst_Filter)
#include "tst_filter.moc"
