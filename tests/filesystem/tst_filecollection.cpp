// The file collection: every sort order with its tie chains and the natural order, the index by
// unified path, ownership, expansion of folders through a filter with progress and abort, and
// the settings form.
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvofilecollection.h"
#include "filesystem/tzelvofilter.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvoupdiritem.h"
#include "foundation/ttreefilernode.h"
#include "tests/common/temptree.h"
#include "tests/filesystem/testfilesystem.h"

#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <sched.h>
#include <thread>

namespace {

// Names whose comparison takes each turn of NaturalCompare: starts shared up to, into and past
// digit runs, at the shorter name's end and across eight units, numbers that need more than 64
// bits or ride on leading zeros, case, non-ASCII units, and the units either side of the digits.
QStringList trickyNames()
{
    static const char16_t *const names[] = {
        u"file9",
        u"file19",
        u"file100",
        u"file010",
        u"File10",
        u"file10.txt",
        u"FILE10.TXT",
        u"file1",
        u"file1a",
        u"file1b",
        u"file12a",
        u"1z",
        u"1abcd",
        u"12",
        u"12a",
        u"a",
        u"A",
        u"abc",
        u"abcd",
        u"abcdefg9",
        u"abcdefgh1",
        u"abcdefgh10",
        u"abcdefgh01",
        u"abcdefghij",
        u"abcdefghiJ",
        u"abcdefghijk",
        u"x18446744073709551615",
        u"x18446744073709551616",
        u"x000000000000000000000007",
        u"x7",
        u"\u00e4bc",
        u"\u00c4bc",
        u"\u00e9",
        u"\u65e5\u672c9",
        u"\u65e5\u672c10",
        u"photo (12).jpg",
        u"photo (9).jpg",
        u"photo (12).png",
        u"IMG_0012.jpg",
        u"IMG_12.JPG",
        u"2024-01-05",
        u"2024-1-5",
        u"_a",
        u"-a",
        u"a1",
        u"a1b",
        u"1a",
        u"1b",
        u"report 12345",
        u"report 123456.txt",
        u"Report 12345.txt",
        u"abz",
        u"ab\u00e4",
        u"a-1",
        u"a 1",
        u"a:1",
        u"a_1",
        u"a\u0130",
    };
    QStringList list;
    for (const char16_t *name : names)
        list.append(QString::fromUtf16(name));
    return list;
}

// A link: the kind between folders and files.
class TLinkTestFile : public TTestFile
{
    ZELVO_FILE_CLASS(TLinkTestFile)

public:
    TZelvoFileType GetFileType() const override { return ftLink; }
};

// An item whose unified path cannot be computed.
class TBrokenPathFile : public TTestFile
{
    ZELVO_FILE_CLASS(TBrokenPathFile)

public:
    QString GetZelvoPath() const override { throw EZelvoFileException(QStringLiteral("no path")); }
};

// Counts how often its unified path is computed.
class TPathCountingFile : public TTestFile
{
    ZELVO_FILE_CLASS(TPathCountingFile)

public:
    mutable int computed = 0;
    QString GetZelvoPath() const override
    {
        ++computed;
        return TTestFile::GetZelvoPath();
    }
};

// Its sort name a tail of its path's characters, as a disk file's is.
class TTailNameFile : public TTestFile
{
    ZELVO_FILE_CLASS(TTailNameFile)

public:
    QString GetSortName() const override
    {
        QString name = Path();
        const qsizetype start = name.lastIndexOf(u'/') + 1;
        QString::DataPointer &data = name.data_ptr();
        data.setBegin(data.data() + start);
        data.size -= start;
        return name;
    }
};

// An item whose restoring takes longer than a caller waits for it.
// Held by the test until the collection has given up on it.
std::atomic<bool> gSlowHeld{false};

class TSlowFile : public TTestFile
{
    ZELVO_FILE_CLASS(TSlowFile)

public:
    static bool PossibleSlowFiler() { return true; }
    bool ReadFromFiler(TTreeFilerNode &filer) override
    {
        while (gSlowHeld.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return TTestFile::ReadFromFiler(filer);
    }
};

// "F /a/x 10 5 RA T=Text": kind (U up, D folder, L link, F file), path, size, minutes after
// 12:00, attribute letters (R read-only, H hidden, S system, A archive) and a type text.
std::unique_ptr<TZelvoFile> itemFrom(const QString &recipe)
{
    const QStringList parts = recipe.split(u' ', Qt::SkipEmptyParts);
    const QString kind = parts.value(0);
    const QString path = parts.value(1);
    if (kind == u"U")
        return TZelvoUpdirItem::CreateAs(QString(), path);
    std::unique_ptr<TTestFile> item;
    if (kind == u"L")
        item = std::make_unique<TLinkTestFile>();
    else
        item = std::make_unique<TTestFile>();
    item->SetPath(path);
    item->SetSize(parts.value(2, QStringLiteral("0")).toLongLong());
    item->SetItemDate(QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC)
                          .addSecs(60 * parts.value(3, QStringLiteral("0")).toLongLong()));
    TZelvoFileAttributes attributes;
    if (kind == u"D")
        attributes.include(waFolder);
    for (int i = 4; i < parts.size(); ++i) {
        if (parts[i].startsWith(QStringLiteral("T="))) {
            item->SetDescriptionText(parts[i].mid(2));
            continue;
        }
        for (const QChar c : parts[i]) {
            if (c == u'R')
                attributes.include(waReadOnly);
            else if (c == u'H')
                attributes.include(waHidden);
            else if (c == u'S')
                attributes.include(waSystem);
            else if (c == u'A')
                attributes.include(waArchive);
        }
    }
    item->SetAttributes(attributes);
    // Folder sizes come from the item, not from the cache.
    if (kind == u"D")
        item->SetFolderSize(item->GetSize());
    return item;
}

// count varied items: every kind, names from a few stems so that they tie across folders,
// folders "A" and "a" so that whole paths tie but for case, few dates, sizes and types. With
// tailNames every other file or folder names itself by a tail of its path.
std::vector<std::unique_ptr<TZelvoFile>> variedItems(size_t count, bool tailNames)
{
    std::vector<std::unique_ptr<TZelvoFile>> owned;
    const char *stems[] = {"a", "B", "file", "File", "x.y", "img", "IMG_"};
    const char *extensions[] = {".txt", ".TXT", "", ".jpg", ".c"};
    const char *types[] = {"", "Text", "text", "Zip"};
    unsigned seed = 7;
    const auto next = [&seed](unsigned range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    owned.push_back(itemFrom(QStringLiteral("U /up")));
    const QDateTime noon(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC);
    while (owned.size() < count) {
        const unsigned kind = next(20);
        std::unique_ptr<TTestFile> item;
        if (kind == 0)
            item = std::make_unique<TLinkTestFile>();
        else if (tailNames && owned.size() % 2 == 0)
            item = std::make_unique<TTailNameFile>();
        else
            item = std::make_unique<TTestFile>();
        const int folder = int(next(40));
        item->SetPath(QStringLiteral("/%1%2/%3%4%5")
                          .arg(folder % 2 == 0 ? u'A' : u'a')
                          .arg(folder / 2)
                          .arg(QString::fromLatin1(stems[next(7)]))
                          .arg(next(3) == 0 ? QString() : QString::number(next(3000)))
                          .arg(QString::fromLatin1(extensions[next(5)])));
        item->SetSize(qint64(next(4)) * 1000);
        if (next(10) != 0)
            item->SetItemDate(noon.addSecs(60 * qint64(next(5))));
        item->SetDescriptionText(QString::fromLatin1(types[next(4)]));
        TZelvoFileAttributes attributes;
        if (kind == 1 || kind == 2)
            attributes.include(waFolder);
        if (next(3) == 0)
            attributes.include(waReadOnly);
        if (next(4) == 0)
            attributes.include(waArchive);
        item->SetAttributes(attributes);
        if (attributes.contains(waFolder))
            item->SetFolderSize(item->GetSize());
        owned.push_back(std::move(item));
    }
    return owned;
}

// 25,000 varied items, made once.
std::vector<const TZelvoFile *> manyItems()
{
    static const std::vector<std::unique_ptr<TZelvoFile>> owned = variedItems(25000, false);
    std::vector<const TZelvoFile *> items;
    for (const std::unique_ptr<TZelvoFile> &item : owned)
        items.push_back(item.get());
    return items;
}

QStringList pathsOf(const TZelvoFileCollection &collection)
{
    QStringList paths;
    for (int i = 0; i < collection.Count(); ++i)
        paths.append(collection.GetFiles(i)->ZelvoPath());
    return paths;
}

// Rows of sortType and natural: each order plainly, and the name order natural.
void addOrderRows(std::initializer_list<int> sortTypes)
{
    QTest::addColumn<int>("sortType");
    QTest::addColumn<bool>("natural");
    for (const int sortType : sortTypes)
        QTest::addRow("order %d", sortType) << sortType << false;
    QTest::addRow("name natural") << int(stNameAsc) << true;
}

} // namespace

class tst_FileCollection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { SetNaturalSortOrder(false); }

    void naturalCompare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");
        QTest::newRow("number value") << "file2"
                                      << "file10" << -1;
        QTest::newRow("leading zeros tie") << "file10"
                                           << "file010" << 0;
        QTest::newRow("letters after a number") << "a1b2"
                                                << "a1c1" << -1;
        QTest::newRow("case ignored") << "ABC"
                                      << "abc" << 0;
        QTest::newRow("shorter first") << "a"
                                       << "ab" << -1;
        QTest::newRow("after a number, one char each") << "1a"
                                                       << "1b" << -1;
        QTest::newRow("number then text") << "12"
                                          << "12a" << -1;
        QTest::newRow("digit against letter") << "1"
                                              << "a" << -1;
        QTest::newRow("empty") << ""
                               << "a" << -1;
        QTest::newRow("both empty") << ""
                                    << "" << 0;
        QTest::newRow("too long for 64 bits counts 0") << "x99999999999999999999"
                                                       << "x1" << -1;
        QTest::newRow("plain letters") << "abd"
                                       << "abc" << 1;
    }
    void naturalCompare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        QCOMPARE(NaturalCompare(a, b), result);
        QCOMPARE(NaturalCompare(b, a), -result);
    }

    // Identical starts are stepped over at once; "x" against "X" in front never starts identical,
    // so each pair is walked from its first unit as well, and the two walks must agree.
    void naturalCompareSkipsIdenticalStarts()
    {
        const QStringList names = trickyNames();
        for (const QString &a : names) {
            for (const QString &b : names) {
                const int walked = NaturalCompare(u'x' + a, u'X' + b);
                if (NaturalCompare(a, b) != walked || NaturalCompare(b, a) != -walked)
                    QFAIL(qPrintable(QStringLiteral("\"%1\" vs \"%2\": %3 walked from the start")
                                         .arg(a, b)
                                         .arg(walked)));
            }
        }
    }

    // The packed starts of names that sorting compares first: wherever they tell two names
    // apart, the names compare so, and they do tell most apart.
    void textOrderPrefixesAgreeWithTheTexts()
    {
        const QStringList names = trickyNames();
        for (const bool natural : {true, false}) {
            std::vector<quint64> prefixes;
            for (const QString &name : names)
                prefixes.push_back(TextOrderPrefix(name, natural));
            qsizetype told = 0;
            for (qsizetype i = 0; i < names.size(); ++i) {
                for (qsizetype j = 0; j < names.size(); ++j) {
                    const quint64 a = prefixes[size_t(i)];
                    const quint64 b = prefixes[size_t(j)];
                    const int byPrefix = a == b ? 0 : (a < b ? -1 : 1);
                    const int byText = natural ? NaturalCompare(names[i], names[j])
                                               : CompareTextLowered(names[i], names[j]);
                    if (byPrefix != 0 && byPrefix != byText)
                        QFAIL(qPrintable(QStringLiteral("\"%1\" vs \"%2\" (natural %3): "
                                                        "the prefixes say %4")
                                             .arg(names[i], names[j])
                                             .arg(natural)
                                             .arg(byPrefix)));
                    told += byPrefix != 0;
                }
            }
            QVERIFY(told > names.size() * names.size() / 2);
        }
    }

    void attributesText()
    {
        QCOMPARE(AttributesText({waReadOnly, waArchive}), QStringLiteral("R__A"));
        QCOMPARE(AttributesText({waFolder, waArchive}), QStringLiteral("___D"));
        QCOMPARE(AttributesText({waHidden, waSystem}), QStringLiteral("_HS_"));
        QString text = QStringLiteral("x");
        AttributesText(text, {});
        QCOMPARE(text, QStringLiteral("x____"));
    }

    void sort_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("sortType");
        QTest::addColumn<bool>("natural");
        QTest::addColumn<QStringList>("expected");

        const QStringList kinds = {"F /k/b", "D /k/z", "F /k/a", "U /", "L /k/l", "D /k/a"};
        QTest::newRow("name: kinds first")
            << kinds << int(stNameAsc) << false
            << QStringList{"/", "/k/a", "/k/z", "/k/l", "/k/a", "/k/b"};
        QTest::newRow("name desc: .. still first")
            << kinds << int(stNameDesc) << false
            << QStringList{"/", "/k/z", "/k/a", "/k/l", "/k/b", "/k/a"};
        QTest::newRow("size desc: .. still first")
            << kinds << int(stSizeDesc) << false
            << QStringList{"/", "/k/a", "/k/z", "/k/l", "/k/a", "/k/b"};

        const QStringList numbered = {"F /n/file10", "F /n/file2", "F /n/File1"};
        QTest::newRow("natural order") << numbered << int(stNameAsc) << true
                                       << QStringList{"/n/File1", "/n/file2", "/n/file10"};
        QTest::newRow("without natural order") << numbered << int(stNameAsc) << false
                                               << QStringList{"/n/File1", "/n/file10", "/n/file2"};
        QTest::newRow("natural tie: newer first")
            << QStringList{"F /n/file010 0 1", "F /n/file10 0 2"} << int(stNameAsc) << true
            << QStringList{"/n/file10", "/n/file010"};
        QTest::newRow("natural tie, same date: path")
            << QStringList{"F /n/file10 0 1", "F /n/file010 0 1"} << int(stNameAsc) << true
            << QStringList{"/n/file010", "/n/file10"};
        QTest::newRow("natural: letters after a number")
            << QStringList{"F /n/a1c1", "F /n/a1b2"} << int(stNameAsc) << true
            << QStringList{"/n/a1b2", "/n/a1c1"};

        const QStringList twins = {"F /x/same 0 1", "F /y/same 0 2", "F /z/same 0 2"};
        QTest::newRow("equal names asc: newer, then path")
            << twins << int(stNameAsc) << false << QStringList{"/y/same", "/z/same", "/x/same"};
        // The time tie-break orders equal dates by path itself, so the descending path order
        // behind it is never reached for different paths.
        QTest::newRow("equal names desc: still newer first")
            << twins << int(stNameDesc) << false << QStringList{"/y/same", "/z/same", "/x/same"};

        const QStringList dated = {"F /t/b 0 1", "F /t/c 0 3", "F /t/a 0 1", "F /t/d 0 2"};
        QTest::newRow("time asc: newest first")
            << dated << int(stTimeAsc) << false << QStringList{"/t/c", "/t/d", "/t/a", "/t/b"};
        QTest::newRow("time desc: oldest first, ties by path")
            << dated << int(stTimeDesc) << false << QStringList{"/t/a", "/t/b", "/t/d", "/t/c"};

        const QStringList sized
            = {"F /s/b 5", "F /s/c 9", "F /s/a 5", "D /s/big 100", "D /s/small 1"};
        QTest::newRow("size asc: largest first")
            << sized << int(stSizeAsc) << false
            << QStringList{"/s/big", "/s/small", "/s/c", "/s/a", "/s/b"};
        QTest::newRow("size desc: smallest first, ties by name")
            << sized << int(stSizeDesc) << false
            << QStringList{"/s/small", "/s/big", "/s/a", "/s/b", "/s/c"};

        const QStringList attributed = {"F /a/plain 0 0 A", "F /a/ro 0 0 RA", "F /a/hid 0 0 HA"};
        QTest::newRow("attr asc: R__A before ___A")
            << attributed << int(stAttrAsc) << false << QStringList{"/a/ro", "/a/hid", "/a/plain"};
        QTest::newRow("attr desc")
            << attributed << int(stAttrDesc) << false << QStringList{"/a/plain", "/a/hid", "/a/ro"};

        const QStringList extended
            = {"F /e/b.txt", "F /e/a.zip", "F /e/c.txt", "D /e/zz.dir", "D /e/aa"};
        QTest::newRow("extension asc")
            << extended << int(stExtensionAsc) << false
            << QStringList{"/e/aa", "/e/zz.dir", "/e/b.txt", "/e/c.txt", "/e/a.zip"};
        QTest::newRow("extension desc")
            << extended << int(StExtensionDesc) << false
            << QStringList{"/e/zz.dir", "/e/aa", "/e/a.zip", "/e/c.txt", "/e/b.txt"};

        const QStringList typed = {"F /y/a 0 0 T=zip", "F /y/b 0 0 T=Text", "F /y/c 0 0 T=text"};
        QTest::newRow("type asc, ties by name")
            << typed << int(stTypeAsc) << false << QStringList{"/y/b", "/y/c", "/y/a"};
        QTest::newRow("type desc")
            << typed << int(stTypeDesc) << false << QStringList{"/y/a", "/y/b", "/y/c"};

        const QStringList pathed = {"F /p/B", "F /p/a", "F /p/c"};
        QTest::newRow("path asc ignores case")
            << pathed << int(stPathAsc) << false << QStringList{"/p/a", "/p/B", "/p/c"};
        QTest::newRow("path desc")
            << pathed << int(stPathDesc) << false << QStringList{"/p/c", "/p/B", "/p/a"};
        QTest::newRow("none keeps the order")
            << pathed << int(stNone) << false << QStringList{"/p/B", "/p/a", "/p/c"};
    }
    void sort()
    {
        QFETCH(QStringList, items);
        QFETCH(int, sortType);
        QFETCH(bool, natural);
        QFETCH(QStringList, expected);
        SetNaturalSortOrder(natural);
        TZelvoFileCollection collection;
        for (const QString &recipe : items)
            QVERIFY(collection.AddFile(itemFrom(recipe).release()));
        collection.SortItems(TZelvoFileSortType(sortType));
        QCOMPARE(pathsOf(collection), expected);
        // The comparison is antisymmetric for every pair.
        for (int i = 0; i < collection.Count(); ++i) {
            for (int j = 0; j < collection.Count(); ++j) {
                const int ab = collection.CompareItems(
                    collection.GetFiles(i), collection.GetFiles(j), TZelvoFileSortType(sortType));
                const int ba = collection.CompareItems(
                    collection.GetFiles(j), collection.GetFiles(i), TZelvoFileSortType(sortType));
                QCOMPARE(ab<0, ba> 0);
            }
        }
    }

    void ordersAgreeWithCompareItems_data()
    {
        QTest::addColumn<int>("sortType");
        QTest::addColumn<bool>("natural");
        for (const bool natural : {false, true}) {
            for (int sortType = stNone; sortType <= stPathDesc; ++sortType)
                QTest::addRow("order %d%s", sortType, natural ? " natural" : "")
                    << sortType << natural;
        }
    }
    void ordersAgreeWithCompareItems()
    {
        // SortItems reads each item's values once; a class that asks for every pair to go
        // through CompareItems must get the same order, whatever the kinds, ties of names, dates,
        // sizes, attributes and types, and paths that differ only in case.
        class TPairwise : public TZelvoFileCollection
        {
        protected:
            bool hasOwnItemOrder() const override { return true; }
        };
        QFETCH(int, sortType);
        QFETCH(bool, natural);
        SetNaturalSortOrder(natural);
        const char *stems[] = {"a", "B", "file", "File", "x.y", "img"};
        const char *extensions[] = {".txt", ".TXT", "", ".jpg", ".c"};
        const char *folders[] = {"0", "1", "A", "a"};
        const char *attributes[] = {"", "R", "A", "RA", "H", "S"};
        const char *types[] = {"", " T=Text", " T=text", " T=Zip"};
        unsigned seed = 1;
        const auto next = [&seed](unsigned range) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % range;
        };
        for (int round = 0; round < 4; ++round) {
            TZelvoFileCollection fast;
            TPairwise pairwise;
            fast.AddFile(itemFrom(QStringLiteral("U /up")).release());
            pairwise.AddFile(itemFrom(QStringLiteral("U /up")).release());
            for (int i = 0; i < 300; ++i) {
                const QString kind
                    = next(5) == 0 ? QStringLiteral("D")
                                   : (next(9) == 0 ? QStringLiteral("L") : QStringLiteral("F"));
                const QString recipe
                    = QStringLiteral("%1 /%2/%3%4%5 %6 %7 %8%9")
                          .arg(kind)
                          .arg(QString::fromLatin1(folders[next(4)]))
                          .arg(QString::fromLatin1(stems[next(6)]))
                          .arg(next(4) == 0 ? QString() : QString::number(next(30)))
                          .arg(QString::fromLatin1(extensions[next(5)]))
                          .arg(next(3))
                          .arg(next(3))
                          .arg(QString::fromLatin1(attributes[next(6)]))
                          .arg(QString::fromLatin1(types[next(4)]));
                fast.AddFile(itemFrom(recipe).release());
                pairwise.AddFile(itemFrom(recipe).release());
            }
            fast.SortItems(TZelvoFileSortType(sortType));
            pairwise.SortItems(TZelvoFileSortType(sortType));
            QCOMPARE(pathsOf(fast), pathsOf(pairwise));
            for (int i = 1; i < fast.Count(); ++i)
                QVERIFY(fast.CompareItems(
                            fast.GetFiles(i - 1), fast.GetFiles(i), TZelvoFileSortType(sortType))
                        <= 0);
        }
        // Ties of names and dates compare paths, yet the sort leaves no path cached in the
        // items: the first ZelvoPath afterwards still computes it.
        TZelvoFileCollection tied;
        for (const char *path : {"/t/b/same", "/t/a/same", "/t/c/same"}) {
            auto item = std::make_unique<TPathCountingFile>();
            item->SetPath(QString::fromLatin1(path));
            tied.AddFile(item.release());
        }
        tied.SortItems(TZelvoFileSortType(sortType));
        for (int i = 0; i < tied.Count(); ++i) {
            const auto *item = static_cast<const TPathCountingFile *>(tied.GetFiles(i));
            const int computed = item->computed;
            item->ZelvoPath();
            QCOMPARE(item->computed, computed + 1);
        }
    }

    void overrideTakesPartInTies()
    {
        // A folder class that orders ties by its own rule: each tie-break goes through the
        // virtual comparison.
        class TReversedNames : public TZelvoFileCollection
        {
        public:
            int CompareItems(const TZelvoFile *a,
                             const TZelvoFile *b,
                             TZelvoFileSortType sortType) const override
            {
                if (sortType == stNameAsc)
                    return -TZelvoFileCollection::CompareItems(a, b, sortType);
                return TZelvoFileCollection::CompareItems(a, b, sortType);
            }

        protected:
            // An override of the comparison says so, or the sort compares read values.
            bool hasOwnItemOrder() const override { return true; }
        } collection;
        collection.AddFile(itemFrom(QStringLiteral("F /a/x 5")).release());
        collection.AddFile(itemFrom(QStringLiteral("F /b/y 5")).release());
        collection.AddFile(itemFrom(QStringLiteral("F /c/z 9")).release());
        collection.SortItems(stSizeAsc);
        QCOMPARE(pathsOf(collection), (QStringList{"/c/z", "/b/y", "/a/x"}));
    }

    // The size and date orders compare integer keys and read names, dates and paths only where
    // the keys tie: each tie must still fall as CompareItems has it, item by item, stably.
    void integerKeysBreakTiesAsCompareItems_data()
    {
        QTest::addColumn<int>("sortType");
        QTest::addColumn<bool>("natural");
        for (const int sortType : {stSizeAsc, stSizeDesc, stTimeAsc, stTimeDesc}) {
            QTest::addRow("order %d", sortType) << sortType << false;
            QTest::addRow("order %d natural", sortType) << sortType << true;
        }
    }
    void integerKeysBreakTiesAsCompareItems()
    {
        class TPairwise : public TZelvoFileCollection
        {
        protected:
            bool hasOwnItemOrder() const override { return true; }
        } pairwise;
        QFETCH(int, sortType);
        QFETCH(bool, natural);
        SetNaturalSortOrder(natural);
        const auto type = TZelvoFileSortType(sortType);
        TZelvoFileCollection collection;
        // Equal sizes and dates whose names, dates and paths decide (paths equal but for case,
        // one path twice), numbered names, folders of equal and of unknown (negative) size,
        // links, a date before 1970 and items without a date.
        for (const char *recipe : {"F /b/same 5 1",
                                   "F /a/same 5 1",
                                   "F /B/same 5 1",
                                   "F /c/Same 5 1",
                                   "F /c/same 5 2",
                                   "F /a/same 5 1",
                                   "F /c/file10 5 0",
                                   "F /c/file9 5 0",
                                   "F /d/big 7 -30000000",
                                   "F /d/small 3 -30000000",
                                   "D /f/b 0 1",
                                   "D /f/a 0 1",
                                   "D /f/c 4 2",
                                   "D /f/unknown -1 1",
                                   "L /l/z 5 1",
                                   "L /l/y 5 1",
                                   "U /up"})
            QVERIFY(collection.AddFile(itemFrom(QString::fromLatin1(recipe)).release()));
        for (const char *path : {"/n/same", "/n/undated"})
            QVERIFY(collection.AddFile(TTestFile::Make(QString::fromLatin1(path), 5).release()));
        std::vector<const TZelvoFile *> items;
        std::vector<QString> pathTexts;
        std::vector<QStringView> paths;
        pathTexts.reserve(size_t(collection.Count()));
        for (int i = 0; i < collection.Count(); ++i) {
            items.push_back(collection.GetFiles(i));
            paths.push_back(pathTexts.emplace_back(items.back()->ZelvoPath()));
        }
        const auto described = [&items](const std::vector<quint32> &order) {
            QStringList rows;
            for (const quint32 entry : order)
                rows.append(QStringLiteral("%1 %2").arg(entry).arg(items[entry]->ZelvoPath()));
            return rows;
        };
        const QStringList expected = described(pairwise.SortOrder(items, type));
        QCOMPARE(described(collection.SortOrder(items, type)), expected);
        QCOMPARE(described(collection.SortOrder(items, type, &paths)), expected);
        collection.SortItems(type);
        std::vector<quint32> sorted;
        for (int i = 0; i < collection.Count(); ++i)
            sorted.push_back(quint32(std::find(items.begin(), items.end(), collection.GetFiles(i))
                                     - items.begin()));
        QCOMPARE(described(sorted), expected);
    }

    // Many items, so that the sort and the merge run on threads: the order is the one stable
    // sort by CompareItems (each neighbour in order, equal ones by their positions), with or
    // without the paths given, and a sorted run merged with the rest gives the same order as
    // sorting them all. Names, dates, sizes and types tie often; paths differ in case only.
    void manyItemsOnThreads_data()
    {
        QTest::addColumn<int>("sortType");
        QTest::addColumn<bool>("natural");
        QTest::addColumn<bool>("twoProcessors");
        for (int sortType = stNone; sortType <= stPathDesc; ++sortType)
            QTest::addRow("order %d", sortType) << sortType << false << false;
        // The natural order only changes how names compare.
        for (const int sortType : {stNameAsc, stNameDesc, stExtensionAsc, StExtensionDesc})
            QTest::addRow("order %d natural", sortType) << sortType << true << false;
        // Two processors sort in two halves and merge them in place, whatever the machine has.
        for (const int sortType : {stNameAsc, stTimeDesc, stSizeAsc})
            QTest::addRow("order %d on two processors", sortType) << sortType << false << true;
    }
    void manyItemsOnThreads()
    {
        QFETCH(int, sortType);
        QFETCH(bool, natural);
        QFETCH(bool, twoProcessors);
        SetNaturalSortOrder(natural);
        cpu_set_t before;
        CPU_ZERO(&before);
        QCOMPARE(sched_getaffinity(0, sizeof before, &before), 0);
        const auto restore = qScopeGuard([&] { sched_setaffinity(0, sizeof before, &before); });
        if (twoProcessors) {
            if (CPU_COUNT(&before) < 2)
                QSKIP("this machine gives the test one processor");
            cpu_set_t two;
            CPU_ZERO(&two);
            for (int cpu = 0; CPU_COUNT(&two) < 2; ++cpu) {
                if (CPU_ISSET(cpu, &before))
                    CPU_SET(cpu, &two);
            }
            QCOMPARE(sched_setaffinity(0, sizeof two, &two), 0);
            QCOMPARE(QThread::idealThreadCount(), 2);
        }
        const auto type = TZelvoFileSortType(sortType);
        const std::vector<const TZelvoFile *> items = manyItems();
        TZelvoFileCollection collection;

        const std::vector<quint32> order = collection.SortOrder(items, type);
        QCOMPARE(order.size(), items.size());
        std::vector<bool> seen(items.size(), false);
        for (const quint32 entry : order) {
            QVERIFY(entry < items.size() && !seen[entry]);
            seen[entry] = true;
        }
        for (size_t k = 1; k < order.size(); ++k) {
            const int r = collection.CompareItems(items[order[k - 1]], items[order[k]], type);
            if (r > 0 || (r == 0 && order[k - 1] > order[k]))
                QFAIL(qPrintable(
                    QStringLiteral("%1 before %2")
                        .arg(items[order[k - 1]]->ZelvoPath(), items[order[k]]->ZelvoPath())));
        }

        std::vector<QString> pathTexts;
        std::vector<QStringView> paths;
        pathTexts.reserve(items.size());
        for (const TZelvoFile *item : items)
            paths.push_back(pathTexts.emplace_back(item->ZelvoPath()));
        QVERIFY(collection.SortOrder(items, type, &paths) == order);

        // A few items sorted, the many others (sorted on threads too) after them.
        const size_t sortedCount = 300;
        std::vector<const TZelvoFile *> front(items.begin(),
                                              items.begin() + qsizetype(sortedCount));
        std::vector<const TZelvoFile *> arranged;
        for (const quint32 entry : collection.SortOrder(front, type))
            arranged.push_back(front[entry]);
        arranged.insert(arranged.end(), items.begin() + qsizetype(sortedCount), items.end());
        QVERIFY(collection.MergeOrder(arranged, sortedCount, type)
                == collection.SortOrder(arranged, type));
    }

    // What a large list lets go of (the sort values of a million items) is freed on a thread of
    // its own, never on the thread that lets it go.
    void freedOffTheCallersThread()
    {
        std::atomic<bool> freed{false};
        std::thread::id freedOn;
        FreeOffTheMainThread(std::shared_ptr<int>(new int(5), [&](int *value) {
            freedOn = std::this_thread::get_id();
            delete value;
            freed.store(true);
        }));
        QTRY_VERIFY(freed.load());
        QVERIFY(freedOn != std::this_thread::get_id());
    }

    // Batches sorted on their own threads join a kept run in shares, some of their items left
    // out (an item of a path already shown): the run then merges into the order a sort of all
    // that joined gives. A batch dropped while it sorts frees its items on its own.
    // A job gives the order SortOrder gives for the same items, and lets their values go on its
    // thread before it hands the order on: a list that arranges its items there does not hold
    // both at once.
    void sortJobLetsItsValuesGoBeforeThen()
    {
        const std::vector<const TZelvoFile *> many = manyItems();
        std::vector<QString> paths;
        std::vector<QStringView> views;
        paths.reserve(many.size());
        for (const TZelvoFile *item : many)
            views.push_back(paths.emplace_back(item->ZelvoPath()));
        TZelvoFileCollection collection;
        const std::unique_ptr<TZelvoSortJob> job = collection.PrepareSort(stNameAsc);
        QVERIFY(job);
        job->Read(many, views);
        QCOMPARE(job->Count(), many.size());
        std::atomic<size_t> countInThen{many.size()};
        std::vector<quint32> handed;
        job->Start([&](const std::vector<quint32> &order) {
            countInThen = job->Count();
            handed = order;
        });
        QTRY_VERIFY(job->Done());
        QCOMPARE(countInThen.load(), size_t(0));
        const std::vector<quint32> expected = collection.SortOrder(many, stNameAsc, &views);
        QCOMPARE(handed, expected);
        QCOMPARE(job->TakeOrder(), expected);
    }

    void sortedBatchesJoinARun_data()
    {
        addOrderRows({stNameAsc,
                      stNameDesc,
                      StExtensionDesc,
                      stTimeAsc,
                      stSizeAsc,
                      stAttrDesc,
                      stTypeAsc,
                      stPathAsc});
    }
    void sortedBatchesJoinARun()
    {
        QFETCH(int, sortType);
        QFETCH(bool, natural);
        SetNaturalSortOrder(natural);
        const auto type = TZelvoFileSortType(sortType);
        const std::vector<const TZelvoFile *> many = manyItems();
        std::vector<std::unique_ptr<TZelvoFile>> owned;
        for (const TZelvoFile *item : many)
            owned.push_back(item->Clone());
        TZelvoFileCollection collection;

        // The run: the first items, sorted, their values kept.
        const size_t front = 3000;
        std::vector<const TZelvoFile *> frontItems;
        std::vector<QString> frontPaths;
        std::vector<QStringView> frontViews;
        for (size_t k = 0; k < front; ++k) {
            frontItems.push_back(owned[k].get());
            frontViews.push_back(frontPaths.emplace_back(owned[k]->ZelvoPath()));
        }
        TZelvoSortRun run;
        std::vector<const TZelvoFile *> joined;
        for (const quint32 entry : collection.SortOrder(frontItems, type, &frontViews, &run))
            joined.push_back(frontItems[entry]);
        QCOMPARE(run.Count(), front);

        std::atomic<int> doneCalls{0};
        const auto batchOf = [&](size_t from, size_t to) {
            std::vector<std::unique_ptr<TZelvoFile>> items;
            for (size_t k = from; k < to; ++k)
                items.push_back(std::move(owned[k]));
            return collection.PrepareBatch(items, type, [&doneCalls] { ++doneCalls; });
        };
        std::unique_ptr<TZelvoSortBatch> first = batchOf(front, 15000);
        std::unique_ptr<TZelvoSortBatch> second = batchOf(15000, many.size());
        QVERIFY(first && second);
        first->Wait();
        second->Wait();
        QVERIFY(first->Done() && second->Done());
        QCOMPARE(doneCalls.load(), 2);
        QVERIFY(collection.CanAppendBatch(run, *first));
        QCOMPARE(first->SortType(), type);
        std::vector<std::unique_ptr<TZelvoFile>> firstItems = first->TakeItems();
        std::vector<std::unique_ptr<TZelvoFile>> secondItems = second->TakeItems();
        QCOMPARE(firstItems.size(), 15000 - front);
        QCOMPARE(secondItems.size(), many.size() - 15000);
        QCOMPARE(firstItems.front()->ZelvoPath(), many[front]->ZelvoPath());

        // The first batch in two shares, every seventh item of the first left out; the second
        // in three, every fifth of two left out, its last share small: five shares of unequal
        // length wait unmerged for the merge, as do items read on the spot and appended there.
        const auto join = [&](TZelvoSortBatch &batch,
                              const std::vector<std::unique_ptr<TZelvoFile>> &items,
                              size_t from,
                              size_t to,
                              int leaveOut) {
            std::vector<bool> added;
            for (size_t k = from; k < to; ++k) {
                added.push_back(leaveOut == 0 || k % size_t(leaveOut) != 0);
                if (added.back())
                    joined.push_back(items[k].get());
            }
            collection.AppendToRun(run, batch, from, added);
        };
        join(*first, firstItems, 0, 5000, 7);
        join(*first, firstItems, 5000, firstItems.size(), 0);
        QVERIFY(collection.CanAppendBatch(run, *second));
        join(*second, secondItems, 0, secondItems.size() / 3, 5);
        join(*second, secondItems, secondItems.size() / 3, secondItems.size() - 40, 5);
        join(*second, secondItems, secondItems.size() - 40, secondItems.size(), 0);
        QCOMPARE(run.Count(), joined.size());
        // The waiting shares merged among themselves first, as a list does for many rows.
        QCOMPARE(run.AppendedCount(), joined.size() - front);
        QVERIFY(run.MergeAppended());
        QVERIFY(!run.MergeAppended());
        QCOMPARE(run.Count(), joined.size());
        std::vector<const TZelvoFile *> onTheSpot;
        std::vector<QStringView> onTheSpotPaths;
        for (size_t k = 0; k < 25; ++k) {
            onTheSpot.push_back(many[k * 7 + 1]);
            onTheSpotPaths.push_back(frontPaths[k * 7 + 1]);
        }
        joined.insert(joined.end(), onTheSpot.begin(), onTheSpot.end());
        QVERIFY(collection.MergeOrder(run, onTheSpot, onTheSpotPaths)
                == collection.SortOrder(joined, type));
        QCOMPARE(run.Count(), joined.size());

        // A run of another order cannot take the batch.
        std::vector<std::unique_ptr<TZelvoFile>> more;
        more.push_back(many[1]->Clone());
        std::unique_ptr<TZelvoSortBatch> other
            = collection.PrepareBatch(more, type == stSizeAsc ? stNameAsc : stSizeAsc, nullptr);
        QVERIFY(more.empty());
        other->Wait();
        QVERIFY(!collection.CanAppendBatch(run, *other));
        QVERIFY(collection.CanAppendBatch(TZelvoSortRun(), *other));

        // Dropped at once: its thread frees the items (a leak or a use after free shows under
        // the sanitizers).
        std::vector<std::unique_ptr<TZelvoFile>> dropped;
        for (const TZelvoFile *item : many)
            dropped.push_back(item->Clone());
        collection.PrepareBatch(dropped, type, nullptr).reset();
        QVERIFY(dropped.empty());
    }

    // While a run merges (on a thread of its own), the rows that come meanwhile gather in a run
    // of their own, from a sorted batch (some left out) and read on the spot; taken in after the
    // merge, the two merge into the order a sort of them all gives.
    void rowsThatCameDuringAMergeFollowIt_data()
    {
        QTest::addColumn<int>("sortType");
        for (const int sortType : {stNameAsc, stTimeAsc, stSizeAsc, StExtensionDesc, stTypeAsc})
            QTest::addRow("order %d", sortType) << sortType;
    }
    void rowsThatCameDuringAMergeFollowIt()
    {
        QFETCH(int, sortType);
        SetNaturalSortOrder(false);
        const auto type = TZelvoFileSortType(sortType);
        const std::vector<const TZelvoFile *> many = manyItems();
        QVERIFY(many.size() > 9100);
        std::vector<std::unique_ptr<TZelvoFile>> owned;
        for (const TZelvoFile *item : many)
            owned.push_back(item->Clone());
        TZelvoFileCollection collection;
        std::vector<QString> paths;
        for (const std::unique_ptr<TZelvoFile> &item : owned)
            paths.push_back(item->ZelvoPath());
        const auto range = [&](size_t from, size_t to, std::vector<const TZelvoFile *> &items) {
            std::vector<QStringView> views;
            for (size_t k = from; k < to; ++k) {
                items.push_back(owned[k].get());
                views.push_back(paths[k]);
            }
            return views;
        };

        // A sorted run with a share read on the spot waiting, merged as a list's merge thread does.
        TZelvoSortRun run;
        std::vector<const TZelvoFile *> front;
        const std::vector<QStringView> frontViews = range(0, 3000, front);
        std::vector<const TZelvoFile *> rows;
        for (const quint32 entry : collection.SortOrder(front, type, &frontViews, &run))
            rows.push_back(front[entry]);
        std::vector<const TZelvoFile *> spot;
        const std::vector<QStringView> spotViews = range(3000, 3500, spot);
        collection.AppendToRun(run, spot, spotViews);
        rows.insert(rows.end(), spot.begin(), spot.end());
        const std::unique_ptr<TZelvoSortRun> tail = run.EmptyLike();
        QVERIFY(tail && tail->Count() == 0);
        // The same merge given up by its list ends with no order.
        {
            TZelvoSortRun dropped;
            collection.SortOrder(front, type, &frontViews, &dropped);
            collection.AppendToRun(dropped, spot, spotViews);
            const std::atomic<bool> stop{true};
            QVERIFY(TZelvoFileCollection::MergeRun(dropped, &stop).empty());
        }
        std::vector<const TZelvoFile *> merged;
        for (const quint32 position : TZelvoFileCollection::MergeRun(run))
            merged.push_back(rows[position]);
        QCOMPARE(run.Count(), merged.size());

        // Meanwhile: a batch, every third item left out, then rows read on the spot.
        std::vector<std::unique_ptr<TZelvoFile>> batchItems;
        for (size_t k = 3500; k < 9000; ++k)
            batchItems.push_back(owned[k]->Clone());
        std::unique_ptr<TZelvoSortBatch> batch = collection.PrepareBatch(batchItems, type, nullptr);
        QVERIFY(batch);
        batch->Wait();
        batchItems = batch->TakeItems();
        std::vector<bool> added;
        for (size_t k = 0; k < batchItems.size(); ++k) {
            added.push_back(k % 3 != 0);
            if (added.back())
                merged.push_back(batchItems[k].get());
        }
        QVERIFY(collection.CanAppendBatch(*tail, *batch));
        collection.AppendToRun(*tail, *batch, 0, added);
        std::vector<const TZelvoFile *> late;
        const std::vector<QStringView> lateViews = range(9000, 9100, late);
        collection.AppendToRun(*tail, late, lateViews);
        merged.insert(merged.end(), late.begin(), late.end());
        QCOMPARE(tail->Count(), merged.size() - run.Count());

        // Taken in, and more rows after them before the next merge.
        TZelvoFileCollection::AppendRun(run, *tail);
        QCOMPARE(tail->Count(), size_t(0));
        QCOMPARE(run.Count(), merged.size());
        std::vector<const TZelvoFile *> after;
        const std::vector<QStringView> afterViews = range(9100, 9150, after);
        collection.AppendToRun(run, after, afterViews);
        merged.insert(merged.end(), after.begin(), after.end());
        QCOMPARE(run.Count(), merged.size());
        QVERIFY(TZelvoFileCollection::MergeRun(run) == collection.SortOrder(merged, type));
        QCOMPARE(run.AppendedCount(), size_t(0));
    }

    // A run's keys outlive the items they were read from: texts that are tails of their paths
    // (held by the kept paths) and texts of their own, from the first sort, from a batch some
    // of whose items are left out and from rows read on the spot, all items and their paths
    // freed before the merge (a text let go shows under the sanitizers).
    void runOutlivesItsItems_data()
    {
        addOrderRows({stNameAsc,
                      stNameDesc,
                      stExtensionAsc,
                      stTimeDesc,
                      stSizeDesc,
                      stAttrAsc,
                      stTypeDesc,
                      stPathDesc});
    }
    void runOutlivesItsItems()
    {
        QFETCH(int, sortType);
        QFETCH(bool, natural);
        SetNaturalSortOrder(natural);
        const auto type = TZelvoFileSortType(sortType);
        std::vector<std::unique_ptr<TZelvoFile>> items = variedItems(9000, true);
        TZelvoFileCollection collection;
        std::vector<QString> paths;
        for (const std::unique_ptr<TZelvoFile> &item : items)
            paths.push_back(item->ZelvoPath());
        const auto views = [&](size_t from, size_t to) {
            return std::vector<QStringView>(paths.begin() + qsizetype(from),
                                            paths.begin() + qsizetype(to));
        };
        const auto pointers = [&](size_t from, size_t to) {
            std::vector<const TZelvoFile *> range;
            for (size_t k = from; k < to; ++k)
                range.push_back(items[k].get());
            return range;
        };

        TZelvoSortRun run;
        const std::vector<const TZelvoFile *> front = pointers(0, 3000);
        const std::vector<QStringView> frontViews = views(0, 3000);
        std::vector<const TZelvoFile *> rows;
        for (const quint32 entry : collection.SortOrder(front, type, &frontViews, &run))
            rows.push_back(front[entry]);
        std::vector<std::unique_ptr<TZelvoFile>> batchItems;
        for (size_t k = 3000; k < 8500; ++k)
            batchItems.push_back(std::move(items[k]));
        std::unique_ptr<TZelvoSortBatch> batch = collection.PrepareBatch(batchItems, type, nullptr);
        QVERIFY(batch);
        batch->Wait();
        batchItems = batch->TakeItems();
        std::vector<bool> added;
        for (size_t k = 0; k < batchItems.size(); ++k) {
            added.push_back(k % 3 != 1);
            if (added.back())
                rows.push_back(batchItems[k].get());
        }
        collection.AppendToRun(run, *batch, 0, added);
        const std::vector<const TZelvoFile *> spot = pointers(8500, items.size());
        collection.AppendToRun(run, spot, views(8500, items.size()));
        rows.insert(rows.end(), spot.begin(), spot.end());
        const std::vector<quint32> expected = collection.SortOrder(rows, type);

        rows.clear();
        batch.reset();
        batchItems.clear();
        items.clear();
        paths.clear();
        QVERIFY(TZelvoFileCollection::MergeRun(run) == expected);
    }

    // A class with its own comparison merges by it, stably.
    void mergeByOwnOrder()
    {
        class TPairwise : public TZelvoFileCollection
        {
        protected:
            bool hasOwnItemOrder() const override { return true; }
        } collection;
        std::vector<std::unique_ptr<TZelvoFile>> owned;
        std::vector<const TZelvoFile *> items;
        // A sorted run (sizes 9, 5, 5), then the rest.
        for (const char *recipe :
             {"F /m/a 9", "F /m/b 5", "F /m/d 5", "F /m/c 5", "F /m/e 9", "F /m/f 1"}) {
            owned.push_back(itemFrom(QString::fromLatin1(recipe)));
            items.push_back(owned.back().get());
        }
        const std::vector<quint32> merged = collection.MergeOrder(items, 3, stSizeAsc);
        QCOMPARE(merged, (std::vector<quint32>{0, 4, 1, 3, 2, 5}));
        QVERIFY(collection.SortOrder(items, stSizeAsc) == merged);
    }

    void indexByPath()
    {
        TZelvoFileCollection collection;
        for (int i = 0; i < 5; ++i)
            collection.AddFile(TTestFile::Make(QStringLiteral("/i/f%1").arg(i)).release());
        QVERIFY(!collection.HasIndex());
        QCOMPARE(collection.FindFileIndexByZelvoPath(QStringLiteral("/i/f3")), 3);
        QVERIFY(collection.HasIndex());
        QCOMPARE(collection.FindFileIndexByZelvoPath(QStringLiteral("/i/F3")), -1); // exact
        // Insertion keeps the index up to date; deletion drops it.
        collection.AddFile(TTestFile::Make(QStringLiteral("/i/new")).release(),
                           QStringLiteral("sub"));
        QVERIFY(collection.HasIndex());
        QCOMPARE(collection.FindFileIndexByZelvoPath(QStringLiteral("/i/new")), 5);
        QCOMPARE(collection.GetRelativePath(5), QStringLiteral("sub/new"));
        collection.DeleteFile(0, true);
        QVERIFY(!collection.HasIndex());
        QCOMPARE(collection.FindFileIndexByZelvoPath(QStringLiteral("/i/new")), 4);
        const auto probe = TTestFile::Make(QStringLiteral("/i/f2"));
        QCOMPARE(collection.IndexOf(probe.get()), 1);
        QCOMPARE(collection.FindFileIndex(probe.get()), 1);
        const auto absent = TTestFile::Make(QStringLiteral("/i/none"));
        QCOMPARE(collection.FindFileIndex(absent.get()), -1);
    }

    void failedInsertionLeavesItemWithCaller()
    {
        TZelvoFileCollection collection;
        collection.AddFile(TTestFile::Make(QStringLiteral("/f/a")).release());
        collection.Reindex();
        auto broken = std::make_unique<TBrokenPathFile>();
        QCOMPARE(collection.AddFile(broken.get()), nullptr);
        QCOMPARE(collection.Count(), 1);
        QCOMPARE(collection.FindFileIndexByZelvoPath(QStringLiteral("/f/a")), 0);
        // Without an index the path is not needed.
        TZelvoFileCollection plain;
        QVERIFY(plain.AddFile(broken.release()));
        QCOMPARE(plain.Count(), 1);
    }

    void ownershipOperations()
    {
        TZelvoFileCollection collection;
        for (const char *recipe : {"F /o/a 1", "D /o/d 0", "L /o/l 2", "F /o/b 4"})
            collection.AddFile(itemFrom(QString::fromLatin1(recipe)).release());
        QCOMPARE(collection.FileCount(), 2);
        QCOMPARE(collection.FolderCount(), 2); // folders and links
        QCOMPARE(collection.TotalFileSize(), 7);
        QVERIFY_THROWS_EXCEPTION(
            EZelvoFileException,
            collection.AddFile(TTestFile::Make(QStringLiteral("/x")).get(), true));

        std::unique_ptr<TZelvoFile> extracted(collection.ExtractFile(0));
        QCOMPARE(extracted->ZelvoPath(), QStringLiteral("/o/a"));
        collection.ReplaceFile(0, TTestFile::Make(QStringLiteral("/o/r")).release());
        QCOMPARE(pathsOf(collection), (QStringList{"/o/r", "/o/l", "/o/b"}));
        collection.RemoveFile(collection.GetFiles(1), true);
        QCOMPARE(pathsOf(collection), (QStringList{"/o/r", "/o/b"}));

        const std::unique_ptr<TZelvoFileCollection> copy = collection.Clone(false);
        QCOMPARE(pathsOf(*copy), pathsOf(collection));
        QVERIFY(copy->GetFiles(0) != collection.GetFiles(0));
        QCOMPARE(collection.Clone(true)->Count(), 0);

        TZelvoFileCollection target;
        target.Append(collection);
        QCOMPARE(target.GetFiles(0), collection.GetFiles(0));
        collection.Clear(false); // the items now belong to target

        target.AddFile(itemFrom(QStringLiteral("D /o/folder")).release());
        target.RemoveFolders();
        QCOMPARE(pathsOf(target), (QStringList{"/o/r", "/o/b"}));
        QCOMPARE(target.FindFileByVirtualPath(QStringLiteral("x")), nullptr);
        target.AddFile(
            TTestFile::Make(QStringLiteral("MEM:/Site/Dir"), 0, {}, {}, false).release());
        QCOMPARE(target.FindFileIndexByVirtualPath(QStringLiteral("mem:/site/dir")), 2);
    }

    void removalInOnePass()
    {
        // Deleting by a test keeps the order and the relative folders of the rest, frees only
        // when asked, and drops the index (positions moved); taking every item empties the
        // collection and hands them over in order.
        TZelvoFileCollection collection;
        for (int i = 0; i < 6; ++i)
            collection.AddFile(TTestFile::Make(QStringLiteral("/d/f%1").arg(i)).release(),
                               QStringLiteral("r%1").arg(i));
        QCOMPARE(collection.FindFileIndexByZelvoPath(QStringLiteral("/d/f5")), 5);
        std::vector<std::unique_ptr<TZelvoFile>> given;
        QCOMPARE(collection.DeleteFilesIf(
                     [&given](int index, const TZelvoFile *item) {
                         if (index % 2 != 0)
                             return false;
                         given.emplace_back(const_cast<TZelvoFile *>(item)); // not freed
                         return true;
                     },
                     false),
                 3);
        QCOMPARE(pathsOf(collection), (QStringList{"/d/f1", "/d/f3", "/d/f5"}));
        QCOMPARE(collection.GetRelativeFolder(2), QStringLiteral("r5"));
        QVERIFY(!collection.HasIndex());
        QCOMPARE(collection.FindFileIndexByZelvoPath(QStringLiteral("/d/f5")), 2);
        QCOMPARE(given.back()->ZelvoPath(), QStringLiteral("/d/f4"));
        // Nothing deleted: the index stays.
        QCOMPARE(collection.DeleteFilesIf([](int, const TZelvoFile *) { return false; }, true), 0);
        QVERIFY(collection.HasIndex());
        collection.AddFile(TTestFile::Make(QStringLiteral("/d/last")).release());
        QCOMPARE(collection.DeleteFilesIf([](int index, const TZelvoFile *) { return index == 0; },
                                          true),
                 1);

        std::vector<std::unique_ptr<TZelvoFile>> taken = collection.TakeFiles();
        QCOMPARE(collection.Count(), 0);
        QCOMPARE(taken.size(), size_t(3));
        QCOMPARE(taken[0]->ZelvoPath(), QStringLiteral("/d/f3"));
        QCOMPARE(taken[2]->ZelvoPath(), QStringLiteral("/d/last"));
    }

    void settingsRoundTrip()
    {
        TRegisteredClasses classes;
        classes.file(ZelvoFileClass<TTestFile>());
        TZelvoFileCollection collection;
        collection.AddFile(TTestFile::Make(QStringLiteral("/r/a"), 3).release());
        collection.AddFile(TTestFile::Make(QStringLiteral("/r/sub/b"), 4).release(),
                           QStringLiteral("sub"));
        collection.AddFile(TZelvoUpdirItem::CreateAs(QString(), QStringLiteral("/")).release());
        TTreeFilerNode node;
        collection.WriteToFiler(node);
        QCOMPARE(node.GetNodesMax(QStringLiteral("Files")), 2);

        TZelvoFileCollection back;
        back.ReadFromFiler(node, false);
        // The up-folder class is not registered here, so its node gives no item.
        QCOMPARE(pathsOf(back), (QStringList{"/r/a", "/r/sub/b"}));
        QCOMPARE(back.GetRelativeFolder(1), QStringLiteral("sub"));
        QCOMPARE(back.GetFiles(1)->ClassName(), QStringLiteral("TTestFile"));
        QCOMPARE(back.GetFiles(1)->GetSize(), 4);

        classes.file(ZelvoFileClass<TZelvoUpdirItem>());
        TZelvoFileCollection all;
        all.ReadFromFiler(node, true);
        QCOMPARE(all.Count(), 3);
        // Cached reading keeps each item stored until it is used.
        QCOMPARE(all.GetFiles(2)->ClassName(), QStringLiteral("TZelvoCapturedItem"));
        QCOMPARE(all.GetFiles(2)->GetName(), QStringLiteral(".."));
    }

    void slowItemNotRestoredInTimeIsSkipped()
    {
        // An item class whose restoring takes longer than the wait: its node gives no item, the
        // rest of the list is read, and the late item is freed by its thread (the sanitizer
        // reports a leak otherwise).
        TRegisteredClasses classes;
        classes.file(ZelvoFileClass<TTestFile>()).file(ZelvoFileClass<TSlowFile>());
        TZelvoFileCollection collection;
        auto slow = std::make_unique<TSlowFile>();
        slow->SetPath(QStringLiteral("/slow"));
        collection.AddFile(slow.release());
        collection.AddFile(TTestFile::Make(QStringLiteral("/quick")).release());
        TTreeFilerNode node;
        collection.WriteToFiler(node);
        // Held until the list is read: a wait without bound would never come back.
        gSlowHeld = true;
        TZelvoFileCollection back;
        back.ReadFromFiler(node, false);
        gSlowHeld = false;
        QCOMPARE(pathsOf(back), QStringList{QStringLiteral("/quick")});
        QTest::qWait(800); // the late thread ends and frees its item
    }

    void expandWithFilter()
    {
        TempTree tree;
        tree.file(QStringLiteral("a.txt"), "12345");
        tree.file(QStringLiteral("b.tmp"), "1");
        tree.file(QStringLiteral("sub/c.txt"), "123");
        tree.file(QStringLiteral("sub/d.tmp"), "1");
        tree.file(QStringLiteral("sub/deep/e.txt"), "12");
        tree.folder(QStringLiteral("empty"));
        TRegisteredClasses classes;
        classes.folder(ZelvoFolderClass<TTestDiskFolder>());

        TZelvoFilter noTmp;
        noTmp.SetExcludeFiles(QStringLiteral("*.tmp"));

        TZelvoFileCollection collection;
        collection.AddFile(TZelvoUpdirItem::CreateAs(QString(), QStringLiteral("/")).release());
        for (const char *name : {"a.txt", "b.tmp", "empty", "sub"})
            collection.AddFile(TTestFile::FromDisk(tree.path(QString::fromLatin1(name))).release());
        const std::unique_ptr<TZelvoFileCollection> shallow = collection.Clone(false);

        qint64 totalSize = 0;
        int totalFiles = -1;
        int totalFolders = -1;
        QList<int> estimates;
        const bool answer = collection.Expand(
            totalSize,
            totalFiles,
            totalFolders,
            true,
            &noTmp,
            nullptr,
            [&estimates](TZelvoFileCollection *, TZelvoFile *, int estimate, bool &) {
                estimates.append(estimate);
            });
        QVERIFY(answer);
        QCOMPARE(RelativePathsOf(collection),
                 (QStringList{"a.txt", "empty", "sub", "sub/c.txt", "sub/deep", "sub/deep/e.txt"}));
        QCOMPARE(totalFiles, 3);
        QCOMPARE(totalFolders, 3);
        QCOMPARE(totalSize, 10);
        // sub is at position 2: of 3 entries when c.txt is taken (667), of 4 for deep (500);
        // deep is at position 4 of 5 when e.txt is taken (800).
        QCOMPARE(estimates, (QList<int>{667, 500, 800}));

        // Without sub-folders the folders stay as items and are not listed.
        totalSize = -1;
        QVERIFY(shallow->Expand(totalSize, totalFiles, totalFolders, false, &noTmp, nullptr, {}));
        QCOMPARE(RelativePathsOf(*shallow), (QStringList{"a.txt", "empty", "sub"}));
        QCOMPARE(totalFiles, 1);
        QCOMPARE(totalFolders, 0);
        QCOMPARE(totalSize, -1); // not summed
    }

    void expandStops()
    {
        TempTree tree;
        for (const char *name : {"one/1", "one/2", "one/3", "two/4", "two/5"})
            tree.file(QString::fromLatin1(name), "x");
        TRegisteredClasses classes;
        classes.folder(ZelvoFolderClass<TTestDiskFolder>());
        const auto filled = [&tree] {
            auto collection = std::make_unique<TZelvoFileCollection>();
            collection->AddFile(TTestFile::FromDisk(tree.path(QStringLiteral("one"))).release());
            collection->AddFile(TTestFile::FromDisk(tree.path(QStringLiteral("two"))).release());
            return collection;
        };

        // The callback's flag ends the expansion once the sub-folder is taken over: false.
        auto byProgress = filled();
        int calls = 0;
        QVERIFY(!byProgress->Expand(
            true, nullptr, [&calls](TZelvoFileCollection *, TZelvoFile *, int, bool &aborted) {
                ++calls;
                aborted = true;
            }));
        QCOMPARE(calls, 3);
        QCOMPARE(RelativePathsOf(*byProgress),
                 (QStringList{"one", "two", "one/1", "one/2", "one/3"}));

        // The abort flag ends it at once; what was taken stays, the answer stays true.
        auto byFlag = filled();
        std::atomic<bool> abort{false};
        qint64 size = 0;
        int files = 0;
        int folders = 0;
        QVERIFY(byFlag->Expand(
            size,
            files,
            folders,
            true,
            nullptr,
            &abort,
            [&abort](TZelvoFileCollection *, TZelvoFile *, int, bool &) { abort = true; }));
        QCOMPARE(RelativePathsOf(*byFlag), (QStringList{"one", "two", "one/1"}));
        QCOMPARE(folders, 1);

        // An abort set before the walk leaves everything as it was.
        auto untouched = filled();
        QVERIFY(untouched->Expand(size, files, folders, true, nullptr, &abort, {}));
        QCOMPARE(untouched->Count(), 2);
        QCOMPARE(files, 0);
    }

    void expandMovesPastFoldersNoClassTakes()
    {
        TZelvoFileCollection collection;
        collection.AddFile(TTestFile::Folder(QStringLiteral("MEM:/nobody"), false).release());
        collection.AddFile(TTestFile::Make(QStringLiteral("MEM:/f"), 3, {}, {}, false).release());
        qint64 size = 0;
        int files = 0;
        int folders = 0;
        QVERIFY(collection.Expand(size, files, folders, true, nullptr, nullptr, {}));
        QCOMPARE(collection.Count(), 2);
        QCOMPARE(files, 1);
        QCOMPARE(folders, 0);
        QCOMPARE(size, 3);
    }
};

QTEST_GUILESS_MAIN(tst_FileCollection)
#include "tst_filecollection.moc"
