// The quick-locate index: keys, scoring and ranking, the short texts, "fav.dat" on disk (shape,
// encodings, a save killed half way) and the clean-up, also against a mount that never answers.
#include "panel/tzelvofavs.h"

#include "foundation/settingsfolder.h"
#include "foundation/tpathexiststhread.h"
#include "foundation/tpathprobe.h"
#include "foundation/tservershares.h"
#include "foundation/tzelvodrives.h"
#include "platform/registrystore.h"
#include "tests/common/mountlines.h"
#include "tests/common/temptree.h"
#include "tests/common/testgate.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A "fav.dat" line: path, stars, re-recordings, keys, uses, days before today.
QString line(const QString &path, int stars, int tagged, const QString &keys, int used, int age)
{
    // The path goes in first and the later arg calls scan the whole text again, so a path
    // containing a marker such as "%2" would swallow the next value. The seventh field is fixed at
    // 0: "/a" with one star, key "|a|" and age 0 becomes "/a=1;0;|a|;0;<today>;0". A negative age
    // gives a date in the future.
    return QStringLiteral("%1=%2;%3;%4;%5;%6;0")
        .arg(path)
        .arg(stars)
        .arg(tagged)
        .arg(keys)
        .arg(used)
        .arg(TZelvoFavs::Today() - age);
}

// Joins the lines with CR LF and ends the last one too, behind the three-byte UTF-8 mark, so the
// bytes have the shape that SaveToBytes produces.
QByteArray fileOf(const QStringList &lines)
{
    return QByteArray("\xEF\xBB\xBF") + (lines.join(QStringLiteral("\r\n")) + "\r\n").toUtf8();
}

// Little-endian UTF-16 with its byte-order mark.
QByteArray utf16File(const QString &text)
{
    // The length is passed explicitly because UTF-16 text holds zero bytes ("=" is 3D 00), where a
    // plain C string would end. The units are copied in memory order, so they agree with the mark
    // on a little-endian host.
    return QByteArray("\xFF\xFE")
           + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// Reduces a result list to its paths in list order, so one comparison checks both content and
// ranking. Entries are dereferenced unchecked: the list must hold no null pointer.
QStringList pathsOf(const TZelvoFavItemList &items)
{
    QStringList paths;
    for (const TZelvoFavItem *item : items)
        paths << item->ZelvoPath();
    return paths;
}

// Takes the saved form apart again: mid(3) drops the UTF-8 mark, and the lines are sorted so that
// no test depends on the order in which the index writes its entries. Expected lists compared with
// this must therefore be written in sorted order.
QStringList linesOf(const TZelvoFavs &favs)
{
    QStringList lines = QString::fromUtf8(favs.SaveToBytes().mid(3))
                            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

} // namespace

// Tests pass false to the TZelvoFavs constructor where they supply the entries themselves; an
// index built without an argument is expected to hold what "fav.dat" in the settings folder
// contains.
class TstFavs : public QObject
{
    Q_OBJECT

private:
    // Stands in for the settings folder during the whole run and also takes the registry file, so
    // what the tests save or delete stays inside it.
    TempTree fSettings;

    // Full path of a settings file given without its extension: what SaveToFile("fav") writes is
    // looked for at settingsFile("fav").
    QString settingsFile(const QString &name) const { return fSettings.path(name + ".dat"); }

private Q_SLOTS:
    // Must succeed before the tests run, since cleanup() deletes "fav.dat" and "favbackup.dat".
    // The variable is set before ResetProgramPaths so that the paths taken afterwards lead into
    // the temporary folder.
    void initTestCase()
    {
        QVERIFY(fSettings.isValid());
        qputenv("ZELVO_SETTINGS_DIR", fSettings.path().toUtf8());
        ResetProgramPaths();
        Platform::SetRegistryFile(fSettings.path("registry.ini"));
    }

    // Qt Test runs this after each test function and each data row. Without it an index built by
    // default in a later test would start with the entries of an earlier one. A file that does not
    // exist makes remove return false, which is ignored here.
    void cleanup()
    {
        QFile::remove(settingsFile("fav"));
        QFile::remove(settingsFile("favbackup"));
    }

    // Expected keys are in the order they are added, lower-cased, between bars; the name keeps its
    // case. "/home/Ann/projects/src" gives src, then projects, ann and home going upwards.
    void keyStrings_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("name");
        QTest::newRow("name, then ancestors upwards") << "/home/Ann/projects/src"
                                                      << "|src|projects|ann|home|"
                                                      << "src";
        QTest::newRow("root: one empty key") << "/"
                                             << "||"
                                             << "/";
        // The four characters include the slash: the ancestor "/usr" is left out, while "/data" in
        // the rows below has five and supplies a key.
        QTest::newRow("four-character ancestor adds nothing") << "/usr/share/doc"
                                                              << "|doc|share|"
                                                              << "doc";
        // The name gg is followed by ff, ee, dd and cc; bb and aa lie beyond the fourth ancestor
        // and give no key.
        QTest::newRow("at most four ancestors") << "/aa/bb/cc/dd/ee/ff/gg"
                                                << "|gg|ff|ee|dd|cc|"
                                                << "gg";
        // Only one kind of separator is used per segment. The blank is found first, so "My_Docs
        // 2024" splits into my_docs and 2024 and the underscore stays inside its key.
        QTest::newRow("split at blanks before underscores") << "/data/My_Docs 2024"
                                                            << "|my_docs|2024|data|"
                                                            << "My_Docs 2024";
        QTest::newRow("underscore when no blank") << "/data/my_docs"
                                                  << "|my|docs|data|"
                                                  << "my_docs";
        QTest::newRow("semicolon last") << "/data/x;y"
                                        << "|x|y|data|"
                                        << "x;y";
        // Ancestors are split like the name: the name gives a, then "a b" gives a and b, of which
        // only b is new.
        QTest::newRow("a key only once") << "/data/a b/a"
                                         << "|a|b|data|"
                                         << "a";
        // Two blanks in a row enclose an empty piece, which is kept as an empty key and shows as
        // "||" in the middle.
        QTest::newRow("empty piece between blanks") << "/data/a  b"
                                                    << "|a||b|data|"
                                                    << "a  b";
    }

    // Checks the entry that Append returns and the lookup by path. IsFav compares the path as
    // recorded: the same folder with a slash at the end is not found.
    void keyStrings()
    {
        QFETCH(QString, path);
        QFETCH(QString, keys);
        QFETCH(QString, name);
        TZelvoFavs favs(false);
        TZelvoFavItem *item = favs.Append(path);
        QCOMPARE(item->Keys(), keys);
        QCOMPARE(item->ItemName(), name);
        QCOMPARE(item->Date(), TZelvoFavs::Today());
        QVERIFY(favs.IsFav(path));
        QVERIFY(!favs.IsFav(path + "/"));
    }

    // Recording again only counts; extra keys are added lower-cased, to a known entry too.
    void rerecordingAndExtraKeys()
    {
        // Works on one entry throughout: Append with a known path must hand back the same object,
        // so stars given earlier survive and only the second number of the saved line rises.
        TZelvoFavs favs(false);
        TZelvoFavItem *item = favs.Append(QStringLiteral("/home/ann/src"));
        item->SetStarred(2);
        QString before = item->AsString();
        QCOMPARE(favs.Append(QStringLiteral("/home/ann/src")), item);
        QCOMPARE(item->Tagged(), 1);
        // Replacing "=2;0;" with "=2;1;" in the earlier text proves that nothing else in the line
        // changed, neither keys nor uses nor date.
        QCOMPARE(item->AsString(), before.replace("=2;0;", "=2;1;"));
        QCOMPARE(favs.Starred(QStringLiteral("/home/ann/src")), 2);
        // A path that is not recorded has 0 stars, even though its last segment is a key of the
        // entry below it.
        QCOMPARE(favs.Starred(QStringLiteral("/home/ann")), 0);

        // "Build Tree" is split at the blank and appended behind the existing keys as build and
        // tree. The search for "tre" then succeeds through a key that occurs nowhere in the path.
        favs.Append(QStringLiteral("/home/ann/src"), {QStringLiteral("Build Tree")});
        QCOMPARE(item->Tagged(), 2);
        QCOMPARE(item->Keys(), QStringLiteral("|src|ann|home|build|tree|"));
        TZelvoFavItemList items;
        QVERIFY(favs.Find(QStringLiteral("tre"), items));
        QCOMPARE(pathsOf(items), QStringList{"/home/ann/src"});
    }

    // Tags live in the key string, marked by a "+" at the end and with their case kept. SetTags
    // replaces the previous tags, splits at blanks or underscores, and leaves the ordinary keys
    // alone; Tags() joins the pieces with blanks, so "x_y" reads back as "x y".
    void tags()
    {
        TZelvoFavs favs(false);
        TZelvoFavItem *item = favs.Append(QStringLiteral("/srv/box"));
        item->SetTags(QStringLiteral("c"));
        QCOMPARE(item->Tags(), QStringLiteral("c"));
        item->SetTags(QStringLiteral("a Work"));
        QCOMPARE(item->Tags(), QStringLiteral("a Work"));
        QCOMPARE(item->Keys(), QStringLiteral("|box|a+|Work+|"));
        item->SetTags(QStringLiteral("x_y"));
        QCOMPARE(item->Tags(), QStringLiteral("x y"));
        item->SetTags(QString());
        QCOMPARE(item->Tags(), QString());
        QCOMPARE(item->Keys(), QStringLiteral("|box|"));
    }

    void scoring_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("breakdown");
        // 1200 + uses x 10 - days + segment kind - 5 x distance + 300 + 100 per key + stars.
        const QString keys = QStringLiteral("|proj|ann|home|");
        // Worked through: 1200 + 3 for an exact segment + 300 + 100 for the one matching key =
        // 1603. The breakdown lists days, uses, distance from the last segment, segment kind,
        // stars and tag match, in that order.
        QTest::newRow("exact last segment")
            << line("/home/ann/proj", 0, 0, keys, 0, 0) << "proj" << 1603 << "~0|#0|\\0|3|*0|+0";
        QTest::newRow("prefix of the segment") << line("/home/ann/proj_x", 0, 0, "|proj|x|", 0, 0)
                                               << "proj" << 1602 << "~0|#0|\\0|2|*0|+0";
        QTest::newRow("inside the segment") << line("/home/ann/a proj", 0, 0, "|a|proj|", 0, 0)
                                            << "proj" << 1601 << "~0|#0|\\0|1|*0|+0";
        // The match lies two segments above the last one, so 2 x 5 is taken off: 1603 - 10 = 1593.
        QTest::newRow("two segments higher")
            << line("/home/proj/ann/sub", 0, 0, "|sub|ann|proj|home|", 0, 0) << "proj" << 1593
            << "~0|#0|\\2|3|*0|+0";
        // proj is six segments above f, but only five count: 1603 - 25 = 1578.
        QTest::newRow("distance stops at five") << line("/proj/a/b/c/d/e/f", 0, 0, "|f|proj|", 0, 0)
                                                << "proj" << 1578 << "~0|#0|\\5|3|*0|+0";
        // Three uses add 30 and ten days take off 10: 1603 + 20 = 1623.
        QTest::newRow("uses and age")
            << line("/home/ann/proj", 0, 0, keys, 3, 10) << "proj" << 1623 << "~10|#3|\\0|3|*0|+0";
        // Of the 5000 days only 1095 are subtracted: 1603 - 1095 = 508, so an old entry keeps a
        // positive score here.
        QTest::newRow("age capped at 1095 days") << line("/home/ann/proj", 0, 0, keys, 0, 5000)
                                                 << "proj" << 508 << "~1095|#0|\\0|3|*0|+0";
        QTest::newRow("a date in the future gains")
            << line("/home/ann/proj", 0, 0, keys, 0, -5) << "proj" << 1608 << "~-5|#0|\\0|3|*0|+0";
        // Each star is worth 1000 when the last segment matches: 1603 + 2000 = 3603. In the next
        // row the word matches one segment higher, so the same two stars add nothing: 1603 - 5 =
        // 1598.
        QTest::newRow("stars when the name matches")
            << line("/home/ann/proj", 2, 0, keys, 0, 0) << "proj" << 3603 << "~0|#0|\\0|3|*2|+0";
        QTest::newRow("no stars through an ancestor")
            << line("/home/ann/proj", 2, 0, keys, 0, 0) << "ann" << 1598 << "~0|#0|\\1|3|*0|+0";
        // No path segment contains the word, hence distance -1 and kind 0, and the -1 does not
        // enter the sum: 1200 + 300 + 100 + 1000 for the tag + 1000 for its star = 3600. The
        // search is in lower case, so the first word matches a tag regardless of case.
        QTest::newRow("tag: +1000 and its stars")
            << line("/home/x/box", 1, 0, "|box|x|home|Work+|", 0, 0) << "work" << 3600
            << "~0|#0|\\-1|0|*1|+1";
        // Both anna and ann begin with the word and give 100 each. The segment counted is the last
        // one, as a prefix: 1200 + 2 + 300 + 200 = 1702.
        QTest::newRow("every key that begins with the word")
            << line("/home/ann/anna", 0, 0, "|anna|ann|home|", 0, 0) << "ann" << 1702
            << "~0|#0|\\0|2|*0|+0";
    }

    // The score and its breakdown; the third value is -1 or 0 to 5, the fifth 0 or the stars.
    void scoring()
    {
        // The entry is loaded from file bytes and not recorded with Append, so that stars, uses,
        // date and keys can be set freely; keys from a file are taken as they stand and not
        // derived from the path. The breakdown is compared before the total, so a failure shows
        // which part is off.
        QFETCH(QString, entry);
        QFETCH(QString, search);
        QFETCH(int, score);
        QFETCH(QString, breakdown);
        TZelvoFavs favs(false);
        favs.LoadFromBytes(fileOf({entry}));
        TZelvoFavItemList items;
        QVERIFY(favs.Find(search, items));
        QCOMPARE(items.size(), size_t(1));
        QCOMPARE(items[0]->SearchRelevanceStr(), breakdown);
        QCOMPARE(items[0]->SearchRelevance(), score);
        QCOMPARE(items[0]->Rating(), score);
    }

    void ranking_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        const QStringList projects = {
            line("/w/proj/a/b", 0, 0, "|b|a|proj|", 0, 0),
            line("/w/c/proj", 0, 0, "|proj|c|", 0, 0),
            line("/w/ann/proj_x", 0, 0, "|proj|x|ann|", 0, 0),
        };
        // The scores are 1603 for the exact last segment, 1602 for the prefix and 1593 for the
        // match two segments higher.
        QTest::newRow("score first")
            << projects << "proj" << QStringList{"/w/c/proj", "/w/ann/proj_x", "/w/proj/a/b"};
        // The first word finds and scores; a further word only keeps entries that have a matching
        // key. Just one of the three has the key ann.
        QTest::newRow("further words filter")
            << projects << "proj ann" << QStringList{"/w/ann/proj_x"};
        QTest::newRow("an empty further word filters nothing")
            << projects << "proj " << QStringList{"/w/c/proj", "/w/ann/proj_x", "/w/proj/a/b"};
        // With a blank in front the first word is empty, and there is nothing to search by. A
        // blank at the end merely adds an empty filter, as the row above shows.
        QTest::newRow("a leading blank finds nothing") << projects << " proj" << QStringList{};
        QTest::newRow("nothing matches") << projects << "zzz" << QStringList{};
        // All three carry the key one, but only "/t/one" has it as a path segment and leads by 3
        // points, 1643 to 1640. The other two score alike, and three re-recordings put "/t/two"
        // ahead.
        const QStringList tied = {
            line("/t/one", 0, 0, "|one|", 4, 0),
            line("/t/two", 0, 3, "|one|", 4, 0),
            line("/t/three", 0, 0, "|one|", 4, 0),
        };
        QTest::newRow("re-recordings break a tie")
            << tied << "one" << QStringList{"/t/one", "/t/two", "/t/three"};
        const QStringList tagged = {
            line("/t/box", 0, 0, "|box|Work+|", 0, 0),
            line("/t/work", 0, 0, "|work|box|", 0, 0),
        };
        // The tag lifts "/t/box" to 2600 (1200 + 1000 + 300 + 100), ahead of the 1603 for the
        // folder that is really named work.
        QTest::newRow("a tag matches the first word")
            << tagged << "work" << QStringList{"/t/box", "/t/work"};
        // Both entries have the key box, but the later word "work" is compared with "Work+" as
        // stored, so the tagged entry drops out.
        QTest::newRow("a tag keeps its case for later words")
            << tagged << "box work" << QStringList{"/t/work"};
    }

    void ranking()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        TZelvoFavs favs(false);
        favs.LoadFromBytes(fileOf(entries));
        // The null pointer makes a leftover visible: if Find appended instead of starting afresh,
        // pathsOf would dereference it.
        TZelvoFavItemList items{nullptr}; // what the list held before goes
        const bool found = favs.Find(search, items);
        QCOMPARE(pathsOf(items), expected);
        QCOMPARE(found, !expected.isEmpty());
    }

    // Ties: stars, then uses, then date; removed entries and an entry repeated in a row go.
    void sortItems()
    {
        // No search has run on these entries, so their scores do not decide and the tie-breakers
        // do: "/a" leads by its star, "/b" by its five uses, and "/c" is nine days newer than
        // "/d".
        TZelvoFavs favs(false);
        favs.LoadFromBytes(fileOf({line("/a", 1, 0, "|a|", 0, 0),
                                   line("/b", 0, 0, "|b|", 5, 0),
                                   line("/c", 0, 0, "|c|", 0, 0),
                                   line("/d", 0, 0, "|d|", 0, 9),
                                   line("/e", 0, 0, "|e|", 0, 0)}));
        TZelvoFavItemList items;
        // Item returns the entry held by the index, so "/b" goes in twice as the same pointer and
        // must come out once.
        for (const char *path : {"/d", "/c", "/e", "/b", "/b", "/a"})
            items.push_back(favs.Item(QString::fromLatin1(path)));
        favs.Item("/e")->SetRemoved(true);
        SortFavItems(items);
        QCOMPARE(pathsOf(items), (QStringList{"/a", "/b", "/c", "/d"}));
    }

    // Fewer than three characters: only a single blank answers, with the recent places.
    void shortTexts()
    {
        // "/cc/c" is recorded so that an entry with the key c exists: the empty answers come from
        // the search text and not from an empty index.
        TZelvoFavs favs(false);
        favs.Append(QStringLiteral("/cc/c"));
        favs.SetRecent({"/home/ann;Left panel", "/srv/data;Right panel", "/tmp/x"});
        TZelvoFavItemList items;
        for (const char *text : {"c", "c:", "c:/", "c:\\", "ab", "", "  "}) {
            QVERIFY(!favs.Find(QString::fromLatin1(text), items));
            QVERIFY2(items.empty(), text);
        }
        // Find returns false here although it fills the list, so a caller that wants the recent
        // places has to look at the list and not at the result.
        QVERIFY(!favs.Find(QStringLiteral(" "), items));
        QCOMPARE(pathsOf(items), (QStringList{"/home/ann", "/srv/data", "/tmp/x"}));
        QCOMPARE(items[0]->ItemName(), QStringLiteral("ann"));
        // A recent place is given as path and description separated by a semicolon; without one,
        // the path itself serves as description. The scores count down from 100, which keeps the
        // order in which the places were given.
        QCOMPARE(items[0]->Info(), QStringLiteral("Left panel"));
        QCOMPARE(items[2]->Info(), QStringLiteral("/tmp/x"));
        QCOMPARE(items[0]->SearchRelevance(), 100);
        QCOMPARE(items[1]->SearchRelevance(), 99);
        QCOMPARE(items[2]->SearchRelevance(), 98);
        // Recent places are only answers to this search; they do not become entries of the index.
        QVERIFY(!favs.IsFav(QStringLiteral("/home/ann")));
    }

    // A removed entry is no longer found or saved, and leaves the index at the next search; a
    // result list holding it stays valid.
    void removed()
    {
        TZelvoFavs favs(false);
        TZelvoFavItem *gone = favs.Append(QStringLiteral("/w/proj"));
        favs.Append(QStringLiteral("/w/projb"));
        TZelvoFavItemList items;
        QVERIFY(favs.Find(QStringLiteral("proj"), items));
        QCOMPARE(items.size(), size_t(2));
        gone->SetRemoved(true);
        // Removal cannot be taken back: setting the flag to false has no effect.
        gone->SetRemoved(false);
        QVERIFY(gone->Removed());
        // The "=" belongs to the search text, since "/w/proj" alone would also match the line of
        // "/w/projb".
        QVERIFY(!linesOf(favs).join("").contains("/w/proj="));
        // Copies the pointers, not the entries. The next Find drops the entry from the index, and
        // reading its path through this copy afterwards requires that the object still exists.
        TZelvoFavItemList held = items;
        QVERIFY(favs.Find(QStringLiteral("proj"), items));
        QCOMPARE(pathsOf(items), QStringList{"/w/projb"});
        QVERIFY(!favs.IsFav(QStringLiteral("/w/proj")));
        QCOMPARE(held[0], gone);
        QCOMPARE(gone->ZelvoPath(), QStringLiteral("/w/proj"));
        // Recorded again, it starts anew.
        QCOMPARE(favs.Append(QStringLiteral("/w/proj"))->Tagged(), 0);
    }

    void fileLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        const QString today = QString::number(TZelvoFavs::Today());
        // Read from the end: 2, 45000 and 4 are the last three numbers, before them stand the keys
        // "|x|y|a=1;2;|", then 0 and 3, and what is left of the "=" is the path "/a=1;2;/x;y".
        // Splitting at the first "=" would cut the path after "/a".
        QTest::newRow("\"=\" and \";\" in the path, \";\" in a key")
            << fileOf({"/a=1;2;/x;y=3;0;|x|y|a=1;2;|;4;45000;2"})
            << QStringList{"/a=1;2;/x;y=3;0;|x|y|a=1;2;|;4;45000;2"};
        QTest::newRow("first line of a path wins")
            << fileOf({"/p=1;0;|p|;0;45000;0", "/p=5;0;|p|;0;45000;0"})
            << QStringList{"/p=1;0;|p|;0;45000;0"};
        QTest::newRow("Windows-1252 without byte-order mark")
            << QByteArray("/home/caf\xE9=2;0;|caf\xE9|home|;1;45000;0\r\n")
            << QStringList{QStringLiteral("/home/caf\u00E9=2;0;|caf\u00E9|home|;1;45000;0")};
        QTest::newRow("UTF-16 with its mark") << utf16File(QStringLiteral("/\u0411=1;0;;0;9;0"))
                                              << QStringList{QStringLiteral("/\u0411=1;0;;0;9;0")};
        // The line without "=" and the one with an empty path are dropped. Elsewhere a missing or
        // unreadable number becomes 0, except the date, which becomes today. The replace leaves
        // one line break as a bare LF, which must separate lines as well as CR LF does.
        QTest::newRow("damaged lines: skipped or zeros")
            << fileOf({"no equals sign",
                       "=1;2;|x|;3;4;5",
                       "/bad=x;;|k|",
                       "/short=3",
                       "/lf=1;0;;0;7;0"})
                   .replace("\r\n/lf", "\n/lf")
            << QStringList{"/bad=0;0;|k|;0;" + today + ";0",
                           "/lf=1;0;;0;7;0",
                           "/short=3;0;;0;" + today + ";0"};
        // A minus sign survives, "-0" becomes 0, "007" becomes 7 and "+3" becomes 3. 2147483647,
        // the largest signed 32-bit number, is kept, while 12345678901 exceeds it and yields 0.
        QTest::newRow("signs, leading zeros and a number too large")
            << fileOf({"/n=-2;12345678901;|n|;-0;45000;0", "/m=007;+3;;2147483647;45000;0"})
            << QStringList{"/m=7;3;;2147483647;45000;0", "/n=-2;0;|n|;0;45000;0"};
    }

    // Lines are read from their end, so what a path may hold survives; other shapes are read by
    // position.
    void fileLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        TZelvoFavs favs(false);
        favs.LoadFromBytes(bytes);
        QCOMPARE(linesOf(favs), expected);
    }

    // Written as UTF-8 with a mark and CR LF; every entry comes back the same.
    void roundTrip()
    {
        // The paths contain the file's own separators, and "/x/v=1;2;b c" even looks like a path
        // followed by fields. The tag holds a semicolon too, so a reader that split carelessly
        // would fail here.
        TZelvoFavs favs(false);
        const QStringList paths = {QStringLiteral("/home/ann/a=b;c"),
                                   QStringLiteral("/data/Ünïcødé ж"),
                                   QStringLiteral("/x/v=1;2;b c"),
                                   QStringLiteral("/")};
        for (const QString &path : paths)
            favs.Append(path)->SetTags(QStringLiteral("Tag;One"));
        favs.Item(paths[1])->SetStarred(4);
        favs.Item(paths[1])->SetUsed();
        QVERIFY(favs.SaveToFile(QStringLiteral("fav")));
        QFile file(settingsFile("fav"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // Equal counts of CR LF and of LF mean that no bare LF occurs, and that each of the four
        // entries takes exactly one line.
        QCOMPARE(bytes.count("\r\n"), 4);
        QCOMPARE(bytes.count('\n'), 4);

        TZelvoFavs loaded;
        QCOMPARE(loaded.Count(), 4);
        QCOMPARE(linesOf(loaded), linesOf(favs));
        // The name is not a field of the file; it has to be worked out from the path again on
        // loading.
        for (const QString &path : paths)
            QCOMPARE(loaded.Item(path)->ItemName(), favs.Item(path)->ItemName());
        // The path spells it "Ünïcødé", so the lower-casing of keys must reach beyond ASCII
        // letters.
        TZelvoFavItemList items;
        QVERIFY(loaded.Find(QStringLiteral("ünï"), items));
        QCOMPARE(items[0]->Starred(), 4);
    }

    // A save killed at any moment leaves the old file or the new one, whole.
    void killedSaveLeavesLoadableFile()
    {
        // Later rounds start with a small index over the longer file of the round before, so a
        // save that wrote in place could leave old lines behind the new ones.
        for (int round = 0; round < 6; ++round) {
            // The child sends one byte after its first complete save. Only then does the parent
            // start its wait, so a file exists whenever the kill arrives.
            int saved[2];
            QCOMPARE(::pipe(saved), 0);
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(saved[0]);
                // The child never leaves this loop except through _exit or the signal, so it does
                // not return into the test run it was forked from.
                TZelvoFavs favs(false);
                for (int i = 0;; ++i) {
                    favs.Append(QStringLiteral("/data/folder %1/sub").arg(i));
                    favs.SaveToFullPath(settingsFile("fav"));
                    if (i == 0 && ::write(saved[1], "s", 1) != 1)
                        ::_exit(1);
                }
            }
            QVERIFY(child > 0);
            ::close(saved[1]);
            char first = 0;
            // Blocks until the first save is done. The parent has closed its own writing end
            // before, so if the child dies early the read returns 0 and the test fails instead of
            // hanging.
            QCOMPARE(::read(saved[0], &first, 1), ssize_t(1));
            ::close(saved[0]);
            // The waits run from 60 to 245 in steps of 37 milliseconds, so the kill falls at
            // different points of the save loop. The waitpid below makes sure the child is gone
            // before the file is read.
            QTest::qSleep(60 + round * 37);
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            QFile file(settingsFile("fav"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
            QVERIFY(bytes.endsWith("\r\n"));
            TZelvoFavs loaded(false);
            loaded.LoadFromBytes(bytes);
            // The mark and the final CR LF show that neither end is cut off; as many entries as
            // lines shows that none in between was damaged or doubled.
            QCOMPARE(loaded.Count(), int(bytes.count('\n')));
            // Each save held every folder recorded so far.
            for (int i = 0; i < loaded.Count(); ++i)
                QVERIFY(loaded.IsFav(QStringLiteral("/data/folder %1/sub").arg(i)));
        }
    }

    // The setting is off while the registry has no such value. It is deleted at the end because
    // cleanup() removes only the two index files.
    void rankingDebugFromRegistry()
    {
        QVERIFY(!TZelvoFavs(false).UseRankingDebug());
        QVERIFY(Platform::WriteRegistryValue("\\Software\\Zelvo", "QuickAccessDebug", true));
        QVERIFY(TZelvoFavs(false).UseRankingDebug());
        QVERIFY(Platform::DeleteRegistryValue("\\Software\\Zelvo", "QuickAccessDebug"));
    }

    // Gone folders go; "favbackup.dat" keeps the index as it was; FTP sites stay while no FTP
    // class can list them and then follow their site file.
    void cleanUp()
    {
        // Six entries are recorded for good: a folder, a link to it, a plain file, a missing path
        // and two FTP places. The first clean-up drops the file, which is no folder, and the
        // missing path, leaving four.
        TempTree tree;
        const QString live = tree.folder("live");
        const QString link = tree.path("link");
        QVERIFY(QFile::link(live, link));
        const QString file = tree.file("file.txt");
        TZelvoFavs favs(false);
        for (const QString &path : {live,
                                    link,
                                    file,
                                    tree.path("gone"),
                                    QStringLiteral("FTP:/kept/pub"),
                                    QStringLiteral("FTP:/nosite")})
            favs.Append(path);
        favs.Append(QStringLiteral("/marked/before"))->SetRemoved(true);
        // Taken after one entry was marked as removed, so that entry is absent from the expected
        // backup, which has six lines and not seven.
        const QStringList before = linesOf(favs);
        // Captured by reference: setting it to true further down changes the answer for the second
        // clean-up without installing a new function.
        bool ftp = false;
        favs.SetFtpAvailableFunction([&ftp] { return ftp; });

        favs.CleanUp();
        TZelvoFavs backup(false);
        backup.LoadFromFullPath(settingsFile("favbackup"));
        QCOMPARE(linesOf(backup), before);
        QCOMPARE(backup.Count(), 6);
        // Built by default, so it reads "fav.dat": CleanUp itself must have saved the shortened
        // index.
        TZelvoFavs saved;
        QCOMPARE(linesOf(saved), linesOf(favs));
        QCOMPARE(favs.Count(), 4);
        QVERIFY(favs.IsFav(live) && favs.IsFav(link));
        QVERIFY(favs.IsFav("FTP:/kept/pub") && favs.IsFav("FTP:/nosite"));

        ftp = true;
        // An empty file is enough, as its existence decides. The site name is the first segment
        // after "FTP:/", so "FTP:/kept/pub" goes with "kept.ftp", while "nosite" has no file and
        // is dropped.
        QFile site(fSettings.path("kept.ftp"));
        QVERIFY(site.open(QIODevice::WriteOnly));
        site.close();
        favs.CleanUp();
        QVERIFY(favs.IsFav("FTP:/kept/pub"));
        QVERIFY(!favs.IsFav("FTP:/nosite"));
        QCOMPARE(favs.Count(), 3);
        QFile::remove(fSettings.path("kept.ftp"));
    }

    // Entries on a mount that never answers cost one bound, not one each, and are kept: one
    // probe is left waiting on the silent volume, and the others are answered from its silence.
    void cleanUpWithDeadMount()
    {
        TempTree tree;
        // The folder is real but is listed as a network mount in a made-up mount table, so the
        // drive code treats paths below it as lying on a server.
        const QString dead = tree.folder("dead");
        tree.folder("sys");
        tree.file("mountinfo",
                  MountLine(1, "/", "ext4", "/dev/vda")
                      + MountLine(2, dead, "cifs", "//dead/share"));
        TZelvoDriveSources sources;
        sources.mountInfoFile = tree.path("mountinfo");
        sources.sysRoot = tree.path("sys");
        TZelvoDrives drives(sources);
        // Shared by pointer because a waiting probe thread can outlive the call that started it
        // and must still find the gate.
        auto gate = std::make_shared<TGate>();
        // A failed check returns from the test at once; this guard then still opens the gate, so
        // that no probe thread stays blocked.
        const auto opened = qScopeGuard([gate] { gate->Open(); });
        // A clock that stands still: the silence learnt stays fresh however slow the machine.
        TPathProbe probe(
            drives,
            std::make_shared<TServerShares>(),
            [] { return quint32(100000); },
            [gate](const QString &, const QString &, TPathExistsFileType) {
                gate->Wait();
                return TPathExistsOutcome{};
            });
        probe.SetWaitLimits(300, 300);

        TZelvoFavs favs(false);
        // None of these folders exists on disk. They must be kept all the same, because an
        // unanswered probe says nothing about whether a folder is there.
        for (int i = 0; i < 8; ++i)
            favs.Append(dead + QStringLiteral("/folder%1").arg(i));
        favs.Append(tree.path("gone"));
        favs.SetExistsFunction([&probe](const QString &path, bool quick) {
            return probe.PathExists(path, eftFolder, quick);
        });
        // The thread count is static and not tied to this probe, so the check below uses the
        // difference.
        const int probesBefore = TPathExistsThread::LiveCount();
        favs.CleanUp();
        // Every probe made is still held at the gate: one each would leave eight.
        QCOMPARE(TPathExistsThread::LiveCount(), probesBefore + 1);
        // Opened only after the count, since released threads would end and lower it.
        gate->Open();
        QCOMPARE(favs.Count(), 8);
        QVERIFY(!favs.IsFav(tree.path("gone")));
        // Waits until the released thread has finished, so it does not run on into the end of the
        // test.
        QTRY_COMPARE(TPathExistsThread::LiveCount(), 0);
    }
};

// Runs with a core application only: these tests show no widgets and need no display.
QTEST_GUILESS_MAIN(TstFavs)
#include "tst_favs.moc"
