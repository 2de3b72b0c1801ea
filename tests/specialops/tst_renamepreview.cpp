// The batch rename's preview as a pure function over names: patterns, tokens, the replacement
// syntax and the rules that keep a name.
#include "specialops/advancedrename.h"
#include "specialops/tsearchreplacepair.h"
#include "specialops/tzelvofiledata.h"

#include <QTest>

namespace {

using TPairs = std::vector<std::unique_ptr<TSearchReplacePair>>;

// "d:" before a name makes a folder.
TPairs pairsOf(const QStringList &names)
{
    // The pairs stand for no real file: just a name, a folder mark and one fixed date, on which
    // the date cases rely. "d:folder" gives a folder named "folder", the two characters of the
    // mark being cut off.
    TPairs pairs;
    for (const QString &name : names) {
        auto pair = std::make_unique<TSearchReplacePair>();
        pair->IsFolder = name.startsWith(QLatin1String("d:"));
        pair->Name = pair->IsFolder ? name.mid(2) : name;
        pair->Date = QDateTime(QDate(2024, 2, 29), QTime(13, 45, 10));
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

// Flags: R regular expression, C case counts, F only the first match (the box checked), E match
// the extension too, N not the name, D folders take part, X files do not.
TAdvancedRenameOptions optionsOf(const QString &search,
                                 const QString &replace,
                                 const QString &prefix,
                                 const QString &suffix,
                                 const QString &flags)
{
    // Empty flags mean plain search, case ignored, every match replaced, the name searched without
    // its extension, and files only. C, N and X switch something off, so "NE" searches the
    // extension alone and "DX" takes folders alone.
    TAdvancedRenameOptions options;
    options.Search = search;
    options.Replace = replace;
    options.Prefix = prefix;
    options.Suffix = suffix;
    options.RegularExpression = flags.contains(u'R');
    options.IgnoreCase = !flags.contains(u'C');
    options.FirstMatchOnly = flags.contains(u'F');
    options.MatchExtension = flags.contains(u'E');
    options.MatchFileName = !flags.contains(u'N');
    options.IncludeFolders = flags.contains(u'D');
    options.IncludeFiles = !flags.contains(u'X');
    return options;
}

// What the preview's right half says of each row.
QStringList outcome(const TPairs &pairs)
{
    QStringList out;
    for (const std::unique_ptr<TSearchReplacePair> &pair : pairs) {
        // The order of the tests matters: a row left out reads "<excluded>" whatever else it
        // holds, and a block is reported only when there is no rename. The number in "<kept 1>" is
        // the enum's own value, so reordering TRenameBlock would upset the expected texts.
        if (!pair->TakesPart)
            out << QStringLiteral("<excluded>");
        else if (pair->WillRename)
            out << pair->TargetName;
        else if (pair->Blocked != TRenameBlock::None)
            out << QStringLiteral("<kept %1>").arg(int(pair->Blocked));
        else
            out << QStringLiteral("<no match>");
    }
    return out;
}

} // namespace

// Most tests are tables: a function ending in _data fills the rows, and its namesake runs once for
// each of them. The analysis works on pairs built in memory, so a new rule can usually be covered
// by adding a row.
class tst_RenamePreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The short date format comes from the default locale. Fixing it to US English makes "[DATE]"
    // give the same text on every machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void preview_data()
    {
        // The column names and types must agree with the QFETCH calls in preview, and each row
        // must stream its values in this order.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("replace");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<bool>("compiles");
        QTest::addColumn<QStringList>("expected");
        const QStringList photo{QStringLiteral("IMG_0001.jpg")};
        // Only "IMG_0001" is searched; ".jpg" is set aside and put back after the replacement.
        QTest::newRow("name") << photo << "IMG_"
                              << "Photo_"
                              << ""
                              << ""
                              << "" << true << QStringList{"Photo_0001.jpg"};
        QTest::newRow("whole name") << photo << "IMG_"
                                    << "Photo_"
                                    << ""
                                    << ""
                                    << "E" << true << QStringList{"Photo_0001.jpg"};
        QTest::newRow("extension alone") << photo << "jpg"
                                         << "jpeg"
                                         << ""
                                         << ""
                                         << "NE" << true << QStringList{"IMG_0001.jpeg"};
        QTest::newRow("extension alone misses the name")
            << photo << "IMG_"
            << "Photo_"
            << ""
            << ""
            << "NE" << true << QStringList{"<no match>"};
        // Without N's counterpart E no part of the name is searched, and the prefix "x" is not
        // added either. The search itself is valid, so the call still returns true.
        QTest::newRow("neither part") << photo << "IMG_"
                                      << "Photo_"
                                      << "x"
                                      << ""
                                      << "N" << true << QStringList{"<no match>"};
        QTest::newRow("case counts") << photo << "img_"
                                     << "Photo_"
                                     << ""
                                     << ""
                                     << "C" << true << QStringList{"<no match>"};
        // [000] is the row's number padded to three digits. The folder in row 2 is left out but
        // uses up its number, so a.jpg gets 003. A name without an extension gets none.
        QTest::newRow("numbered rows, excluded rows count")
            << QStringList{"b.txt", "d:folder", "a.jpg", "noext"} << "*"
            << "Holiday [000]"
            << ""
            << ""
            << "" << true
            << QStringList{"Holiday 001.txt", "<excluded>", "Holiday 003.jpg", "Holiday 004"};
        QTest::newRow("folders take part") << QStringList{"d:folder", "x.txt"} << "*"
                                           << "[0]"
                                           << ""
                                           << ""
                                           << "DX" << true << QStringList{"1", "<excluded>"};
        const QStringList tracks{QStringLiteral("track7.mp3"), QStringLiteral("track7b12.mp3")};
        // With a regular expression, [####] takes the number found in the match instead of the row
        // number: 7 becomes 0007 and, in the same name, 12 becomes 0012.
        QTest::newRow("match numbers, every match")
            << tracks << "\\d+"
            << "[####]"
            << ""
            << ""
            << "R" << true << QStringList{"track0007.mp3", "track0007b0012.mp3"};
        // The first match in each name is the 7, so the 12 in the second name stays as it is.
        QTest::newRow("match numbers, first only")
            << tracks << "\\d+"
            << "[####]"
            << ""
            << ""
            << "RF" << true << QStringList{"track0007.mp3", "track0007b12.mp3"};
        // 4294967296 is 2 to the 32nd and would wrap to 0 in 32 bits. The new names equal the old
        // ones, yet the rows still count as renames, or outcome would say "<no match>".
        QTest::newRow("match numbers past 32 bits")
            << QStringList{"n4294967296", "n99999999999"} << "\\d+"
            << "[#]"
            << ""
            << ""
            << "R" << true << QStringList{"n4294967296", "n99999999999"};
        // An empty search makes the call return false and the replacement goes unused, so the row
        // stays without a new name.
        QTest::newRow("empty search") << photo << ""
                                      << "x"
                                      << ""
                                      << ""
                                      << "" << false << QStringList{"<no match>"};
        // A prefix does not need a valid search: the call returns false and a.txt is still
        // renamed. False therefore does not mean that nothing will be renamed.
        QTest::newRow("empty search, prefix alone")
            << QStringList{"a.txt", "d:dir"} << ""
            << ""
            << "new_"
            << ""
            << "" << false << QStringList{"new_a.txt", "<excluded>"};
        // The lone "(" does not compile, but the suffix is applied, in front of the extension.
        // Tokens work there too: [0] gives row number 1.
        QTest::newRow("bad pattern, suffix alone") << QStringList{"a.txt"} << "("
                                                   << ""
                                                   << ""
                                                   << "_v[0]"
                                                   << "R" << false << QStringList{"a_v1.txt"};
        // Even without R, "?" makes the character before it optional, so "a?b" matches both "ab"
        // and "b". Both rows end up as X.txt: two equal new names are not blocked at this stage.
        QTest::newRow("question mark keeps its pattern meaning")
            << QStringList{"ab.txt", "b.txt"} << "a?b"
            << "X"
            << ""
            << ""
            << "" << true << QStringList{"X.txt", "X.txt"};
        QTest::newRow("dot is literal without patterns")
            << QStringList{"a.b.txt", "axb.txt"} << "a.b"
            << "Y"
            << ""
            << ""
            << "" << true << QStringList{"Y.txt", "<no match>"};
        // A closed bracket holding no known token is dropped together with its content, so
        // "b[abc]c" leaves "bc".
        QTest::newRow("no token") << QStringList{"a.txt"} << "a"
                                  << "b[abc]c"
                                  << ""
                                  << ""
                                  << "" << true << QStringList{"bc.txt"};
        QTest::newRow("open bracket kept") << QStringList{"a.txt"} << "a"
                                           << "[x"
                                           << ""
                                           << ""
                                           << "" << true << QStringList{"[x.txt"};
        // With 99 characters inside, the closing bracket is out of reach and the text stays as
        // typed. The next row has 98, which is still read as a token, found unknown and dropped,
        // leaving "z".
        QTest::newRow("bracket too far")
            << QStringList{"a.txt"} << "a"
            << "[" + QString(99, u'x') + "]"
            << ""
            << ""
            << "" << true << QStringList{"[" + QString(99, u'x') + "].txt"};
        QTest::newRow("bracket just in reach") << QStringList{"a.txt"} << "a"
                                               << "[" + QString(98, u'x') + "]z"
                                               << ""
                                               << ""
                                               << "" << true << QStringList{"z.txt"};
        // In this format mm is the month and nn the minutes, so 13:45 on 29 February gives "02"
        // for mm and "45" for nn.
        QTest::newRow("file date") << QStringList{"a.txt"} << "a"
                                   << "[date:yyyy-mm-dd hh.nn]"
                                   << ""
                                   << ""
                                   << "" << true << QStringList{"2024-02-29 13.45.txt"};
        // Token names ignore case. Without a format the locale's short date is used, 2/29/24, and
        // its slashes become "_" so that they do not read as folders.
        QTest::newRow("short date") << QStringList{"a.txt"} << "a"
                                    << "[DATE]"
                                    << ""
                                    << ""
                                    << "" << true << QStringList{"2_29_24.txt"};
        QTest::newRow("new name dot-dot") << QStringList{"a"} << "a"
                                          << ".."
                                          << ""
                                          << ""
                                          << "" << true << QStringList{"<kept 2>"};
        // E lets "*" take the extension as well, so the empty replacement leaves no name at all
        // and the old one is kept.
        QTest::newRow("new name empty") << QStringList{"abc.txt"} << "*"
                                        << ""
                                        << ""
                                        << ""
                                        << "E" << true << QStringList{"<kept 1>"};
        // The new name has 252 + 4 = 256 characters, or 508 bytes in UTF-8, where each é takes
        // two.
        QTest::newRow("new name too long")
            << QStringList{"a.txt"} << "a" << QString(252, u'\u00e9') << ""
            << ""
            << "" << true << QStringList{"<kept 3>"};
        // U+FFFD is what decoding puts in place of bytes it cannot read, so the real name on disk
        // cannot be rebuilt from this string. The row is kept although "caf" matches.
        QTest::newRow("old name not UTF-8") << QStringList{QStringLiteral("caf\uFFFD.txt")} << "caf"
                                            << "tea"
                                            << ""
                                            << ""
                                            << "" << true << QStringList{"<kept 4>"};
        // Exponential backtracking gives up on the name that almost matches; the others rename.
        QTest::newRow("pattern too complex")
            << QStringList{QString(28, u'a') + u'b', QStringLiteral("aaa")} << "(a+)+$"
            << "x"
            << ""
            << ""
            << "RE" << true << QStringList{"<kept 5>", "x"};
        // A slash typed into the replacement is kept and names a folder, unlike one that comes
        // from a metadata value, which metadataTokens expects as "_".
        QTest::newRow("typed folder stays") << QStringList{"name.txt"} << "name"
                                            << "sub/name"
                                            << ""
                                            << ""
                                            << "" << true << QStringList{"sub/name.txt"};
    }
    // Checks two separate results: the return value, which says whether the search compiled, and
    // the rows, which the call changes in place.
    void preview()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, search);
        QFETCH(QString, replace);
        QFETCH(QString, prefix);
        QFETCH(QString, suffix);
        QFETCH(QString, flags);
        QFETCH(bool, compiles);
        QFETCH(QStringList, expected);
        TPairs pairs = pairsOf(names);
        QCOMPARE(AnalyseRenamePairs(optionsOf(search, replace, prefix, suffix, flags), pairs),
                 compiles);
        QCOMPARE(outcome(pairs), expected);
    }

    // The backslashes are doubled for C++: "\\$" here is the two characters \$ in the replacement
    // field.
    void replacementSyntax_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("result");
        // One match of the pattern, replaced; the rest of the subject stays.
        QTest::newRow("literal dollar") << "ab"
                                        << "a"
                                        << "$$"
                                        << "$b";
        QTest::newRow("escaped dollar") << "ab"
                                        << "a"
                                        << "\\$"
                                        << "$b";
        // The replacement is two backslashes, which stand for a single one in the result.
        QTest::newRow("escaped backslash") << "ab"
                                           << "a"
                                           << "\\\\"
                                           << "\\b";
        QTest::newRow("group one") << "xay"
                                   << "(a)"
                                   << "<$1>"
                                   << "x<a>y";
        QTest::newRow("backslash group") << "xay"
                                         << "(a)"
                                         << "<\\1>"
                                         << "x<a>y";
        // The pattern has only two groups, so "$12" is read as group 1 followed by a plain 2. In
        // the next row group 12 exists, and the same text gives its "l".
        QTest::newRow("$12 without group 12") << "ab"
                                              << "(a)(b)"
                                              << "$12"
                                              << "a2";
        QTest::newRow("$12 with group 12") << "abcdefghijkl"
                                           << "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)"
                                           << "$12$1"
                                           << "la";
        // A group number the pattern does not have gives empty text; the reference itself does not
        // stay in the name.
        QTest::newRow("group beyond the pattern") << "ab"
                                                  << "a"
                                                  << "<$5>"
                                                  << "<>b";
        // The braces end the group number, so the 1 behind them is ordinary text.
        QTest::newRow("braced number") << "ab"
                                       << "(a)"
                                       << "${1}1"
                                       << "a1b";
        QTest::newRow("braced name") << "ab"
                                     << "(?<first>a)"
                                     << "${first}!"
                                     << "a!b";
        QTest::newRow("g name") << "ab"
                                << "(?<first>a)"
                                << "\\g<first>?"
                                << "a?b";
        // An unknown group name is treated like an unknown number: it gives nothing, and only "="
        // is left of the replacement.
        QTest::newRow("g unknown name removed") << "ab"
                                                << "(?<first>a)"
                                                << "\\g<other>="
                                                << "=b";
        QTest::newRow("whole match") << "xaby"
                                     << "ab"
                                     << "<$&|\\&>"
                                     << "x<ab|ab>y";
        // "$+" and "\\+" both give the group with the highest number, here "b". The unmatched "c"
        // follows.
        QTest::newRow("highest group") << "abc"
                                       << "(a)(b)"
                                       << "$+\\+"
                                       << "bbc";
        // The signs give the text before the match, "x", and after it, "y", each in a dollar and a
        // backslash form.
        QTest::newRow("before and after") << "xaby"
                                          << "ab"
                                          << "($`|$'|\\`|\\')"
                                          << "x(x|y|x|y)y";
        // "$_" puts the whole subject in place of the match: x, then xaby, then y.
        QTest::newRow("whole subject") << "xaby"
                                       << "ab"
                                       << "$_"
                                       << "xxabyy";
        QTest::newRow("upper") << "x hello"
                               << "(hello)"
                               << "\\U1"
                               << "x HELLO";
        QTest::newRow("lower") << "HeLLo"
                               << "(HeLLo)"
                               << "\\l1"
                               << "hello";
        // \F raises the first letter of the group and lowers all the rest, so the capitals of the
        // second word go too.
        QTest::newRow("first capital") << "hELLO wORLD"
                                       << "(.*)"
                                       << "\\F1"
                                       << "Hello world";
        QTest::newRow("word capitals")
            << "o'neil a-b c.d e(f g!h i#j k$l m%n o&p q*r s+t u,v w<x y?z a[b c{d e\u00b7f g\th"
            << "(.*)"
            << "\\I1"
            << "O'neil A-B C.D E(F G!H I#J K$L M%N O&P Q*R S+T U,V W<X Y?Z A[B C{D E\u00b7F G\tH";
        QTest::newRow("word after quote mark") << "say \"hi\""
                                               << "(.*)"
                                               << "\\i1"
                                               << "Say \"Hi\"";
        // A dollar or backslash followed by a character without a meaning of its own stays as
        // typed, together with that character.
        QTest::newRow("other dollar and backslash") << "ab"
                                                    << "a"
                                                    << "$x\\q"
                                                    << "$x\\qb";
        QTest::newRow("trailing dollar") << "ab"
                                         << "a"
                                         << "z$"
                                         << "z$b";
        // The optional group exists but took no part in the match. It gives empty text, like a
        // group the pattern lacks.
        QTest::newRow("unset group") << "b"
                                     << "(a)?b"
                                     << "<$1>"
                                     << "<>";
    }
    void replacementSyntax()
    {
        QFETCH(QString, subject);
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(QString, result);
        TPairs pairs = pairsOf({subject});
        // E keeps a dot in the subject from splitting off an extension, as in the "word capitals"
        // row. F stops after the first match; otherwise "(.*)" could match a second time, empty,
        // at the end of the subject.
        TAdvancedRenameOptions options
            = optionsOf(pattern, replacement, QString(), QString(), QStringLiteral("RCFE"));
        QVERIFY(AnalyseRenamePairs(options, pairs));
        QCOMPARE(pairs[0]->TargetName, result);
    }

    // These are the readings behind [#] with a regular expression: the matched text may be
    // anything, so every text must give some number.
    void matchNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("number");
        // Leading zeros are only padding and do not make the number octal.
        QTest::newRow("digits") << "0042" << qint64(42);
        QTest::newRow("blanks first") << "  7" << qint64(7);
        QTest::newRow("digits then letters") << "12ab" << qint64(12);
        QTest::newRow("negative whole") << "-5" << qint64(-5);
        // The sign counts only when the whole text is a number. With the x behind it the digits
        // alone are read, so -5x gives 5 while -5 gives -5.
        QTest::newRow("sign not whole") << "-5x" << qint64(5);
        // Both "$" and "0x" start a hexadecimal number: 1F is 16 + 15 = 31.
        QTest::newRow("hex dollar") << "$1F" << qint64(31);
        QTest::newRow("hex 0x") << "0x10" << qint64(16);
        QTest::newRow("letters") << "abc" << qint64(0);
        QTest::newRow("past 32 bits") << "99999999999999" << qint64(99999999999999);
        QTest::newRow("negative past 32 bits") << "-4294967296" << qint64(-4294967296);
        QTest::newRow("hex past 32 bits") << "0x1ffffffff" << qint64(0x1ffffffff);
        // A run of digits too long for qint64 stops at the largest value and does not wrap round.
        QTest::newRow("past 64 bits")
            << "99999999999999999999x" << std::numeric_limits<qint64>::max();
    }
    void matchNumbers()
    {
        QFETCH(QString, text);
        QFETCH(qint64, number);
        QCOMPARE(MatchNumberOf(text), number);
    }

    // Metadata values: inserted once (a value holding its own token is not expanded again), with
    // "/" made "_" so that no folder comes of it; the EXIF date, or day 0 without one.
    void metadataTokens()
    {
        // The song has no EXIF date and the photo no music values, so each row also shows what a
        // missing value gives.
        TPairs pairs = pairsOf({QStringLiteral("song.mp3"), QStringLiteral("photo.jpg")});
        pairs[0]->ItemMetadata = std::make_unique<TZelvoFileData>();
        pairs[0]->ItemMetadata->Append(QStringLiteral("music.title"),
                                       QStringLiteral("Loop [music.title]"));
        pairs[0]->ItemMetadata->Append(QStringLiteral("music.artist"), QStringLiteral("AC/DC"));
        // The values are attached by hand and marked as fetched, since these pairs have no file to
        // read them from.
        pairs[0]->MetadataFetched = true;
        pairs[1]->ItemMetadata = std::make_unique<TZelvoFileData>();
        // The number is a day count from 1899-12-30, and 43660 days later is 2019-07-14. A date
        // token with a format works from this number; the text "7/14/19" does not show up in the
        // result.
        pairs[1]->ItemMetadata->Append(
            QStringLiteral("exif.date"), QStringLiteral("7/14/19"), 43660);
        pairs[1]->MetadataFetched = true;
        // Tokens are expanded in the prefix as well as in the replacement, and "[MUSIC.TITLE]"
        // finds "music.title" whatever the case.
        TAdvancedRenameOptions options = optionsOf(QStringLiteral("*"),
                                                   QStringLiteral("[music.artist] - [MUSIC.TITLE]"),
                                                   QStringLiteral("[exif.date:yyyy-mm-dd] "),
                                                   QString(),
                                                   QString());
        QVERIFY(AnalyseRenamePairs(options, pairs));
        QCOMPARE(pairs[0]->TargetName, QStringLiteral("1899-12-30 AC_DC - Loop [music.title].mp3"));
        // Missing music values become empty text. The prefix's own blank and the one before the
        // dash then stand side by side, hence the two blanks.
        QCOMPARE(pairs[1]->TargetName, QStringLiteral("2019-07-14  - .jpg"));
    }

    void takesPartFollowsTheBoxes()
    {
        TPairs pairs = pairsOf({QStringLiteral("d:dir"), QStringLiteral("file")});
        // No analysis has run on these pairs and the search is empty: who takes part follows from
        // the boxes and the folder mark alone. This is what lets the frame react to a box without
        // analysing again.
        UpdateRenameTakesPart(optionsOf(QString(), QString(), QString(), QString(), "DX"), pairs);
        QVERIFY(pairs[0]->TakesPart);
        QVERIFY(!pairs[1]->TakesPart);
    }
};

// The analysis uses no widgets, so a core application without a GUI is enough and the test runs
// without a display.
QTEST_GUILESS_MAIN(tst_RenamePreview)
#include "tst_renamepreview.moc"
