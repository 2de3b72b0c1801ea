// Path forms, path building, names, masks, shortening and the existence tests.
#include "foundation/pathhelpers.h"

#include "tests/common/temptree.h"

#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QTest>

// Checks path helpers against the results expected on Linux, mostly as Qt data-driven tests. A
// slot ending in _data fills a table, and Qt runs the slot of the same name without that ending
// once per row, where QFETCH reads the columns by name and type. The remaining slots check a few
// values directly. The class has no fields, so no slot depends on another having run. Only
// existence() creates files, and the two shortening tests measure text and so need a running GUI
// application.
class tst_PathHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The disk column stands for four expectations in forms(): drive path, file system path, root
    // "/" and existing root. A form for which these differ would need columns of its own.
    void forms_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("disk");
        QTest::addColumn<bool>("root");
        QTest::newRow("root") << "/" << true << true;
        QTest::newRow("file") << "/home/u/a.txt" << true << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("relative") << "docs/a.txt" << false << false;
        // The slash comes after a source name and not at the start, so this is no disk path and
        // its root is empty.
        QTest::newRow("ftp") << "FTP:/site/dir" << false << false;
        QTest::newRow("windows form") << "C:\\Data" << false << false;
        // Two leading slashes still make an ordinary disk path with the root "/". The same row
        // must also fail IsUNCPath, although the text looks like a server and a share.
        QTest::newRow("double slash") << "//server/share" << true << false;
    }
    void forms()
    {
        QFETCH(QString, path);
        QFETCH(bool, disk);
        QFETCH(bool, root);
        QCOMPARE(IsDrivePath(path), disk);
        QCOMPARE(IsFileSystemPath(path), disk);
        QCOMPARE(IsDriveRoot(path), root);
        QCOMPARE(GetPathRoot(path), disk ? QStringLiteral("/") : QString());
        QCOMPARE(PathRootExists(path), disk);
        // No drive letters, drive specifications or UNC names on Linux.
        QChar letter = u'x';
        // The letter starts as x so that the next check can prove that a failed call leaves the
        // output argument untouched.
        QVERIFY(!GetDriveLetter(path, letter));
        QCOMPARE(letter, QChar(u'x'));
        QVERIFY(!IsUNCPath(path) && !IsServerRoot(path) && !IsShareRoot(path));
        QVERIFY(!EndsWithDriveSpec(path));
        // The last three helpers must hand back every row unchanged, the empty path and the
        // windows form included.
        QCOMPARE(UpperDriveLetter(path), path);
        QCOMPARE(GetShortPath(path), path);
        QCOMPARE(AddLongPathPrefix(path), path);
    }

    void longPathPrefixKeepsLongPaths()
    {
        // The path has 301 characters, beyond the 260 at which Windows needs a prefix. The rows of
        // forms() are all short and would not show a rule that depends on length.
        const QString longPath = u'/' + QString(300, u'a');
        QCOMPARE(AddLongPathPrefix(longPath), longPath);
    }

    void loCaseChar()
    {
        // A and Z are the two ends of the range that is lowered. 0xC9 is an accented capital E
        // that full Unicode lowering would turn into 0xE9, so QChar::toLower() could not replace
        // this helper.
        QCOMPARE(LoCaseChar(u'A'), QChar(u'a'));
        QCOMPARE(LoCaseChar(u'Z'), QChar(u'z'));
        QCOMPARE(LoCaseChar(u'a'), QChar(u'a'));
        QCOMPARE(LoCaseChar(u'1'), QChar(u'1'));
        QCOMPARE(LoCaseChar(QChar(0xC9)), QChar(0xC9)); // accented letters stay
    }

    void building_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("withSlash");
        QTest::addColumn<QString>("withoutSlash");
        // An empty path must not gain a slash, since that would turn "no path" into the root
        // folder.
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        // The root keeps its slash even when removal is asked for, because nothing would be left
        // of the path.
        QTest::newRow("root") << "/"
                              << "/"
                              << "/";
        QTest::newRow("folder") << "/data"
                                << "/data/"
                                << "/data";
        QTest::newRow("folder/") << "/data/"
                                 << "/data/"
                                 << "/data";
        // Removal takes away a single trailing slash or nothing: with two at the end both stay,
        // and adding does not append a third.
        QTest::newRow("double slash kept") << "/data//"
                                           << "/data//"
                                           << "/data//";
        QTest::newRow("relative") << "a"
                                  << "a/"
                                  << "a";
    }
    void building()
    {
        QFETCH(QString, path);
        QFETCH(QString, withSlash);
        QFETCH(QString, withoutSlash);
        QCOMPARE(AddTrailingBackslash(path), withSlash);
        QCOMPARE(RemoveTrailingBackslash(path), withoutSlash);
    }

    // Joining puts exactly one slash between two parts, whether or not the first already ends with
    // one. When either part is empty the other comes back alone, so "/a" joined with nothing gains
    // no trailing slash.
    void joinPath()
    {
        QCOMPARE(JoinPath(QStringLiteral("/a"), QStringLiteral("b")), QStringLiteral("/a/b"));
        QCOMPARE(JoinPath(QStringLiteral("/a/"), QStringLiteral("b")), QStringLiteral("/a/b"));
        QCOMPARE(JoinPath(QString(), QStringLiteral("b")), QStringLiteral("b"));
        QCOMPARE(JoinPath(QStringLiteral("/a"), QString()), QStringLiteral("/a"));
        QCOMPARE(JoinPath(QStringLiteral("/"), QStringLiteral("b")), QStringLiteral("/b"));
    }

    void expandRelativePath_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // Each ".." removes the last folder of what has been built so far: "/a/b" loses b, then a,
        // and y lands directly below the root.
        QTest::newRow("up twice") << "/a/b"
                                  << "../../y"
                                  << "/y";
        // Four steps up meet only two folders. The surplus steps are dropped and are neither an
        // error nor kept in the result.
        QTest::newRow("never above the root") << "/a/b"
                                              << "../../../../y"
                                              << "/y";
        QTest::newRow("up once") << "/a/b"
                                 << ".."
                                 << "/a";
        QTest::newRow("dot and sub") << "/a/b"
                                     << "sub/./file"
                                     << "/a/b/sub/file";
        // Empty parts are skipped, so the doubled slash collapses and the trailing one disappears:
        // "x//y/" adds just x and y.
        QTest::newRow("empty parts") << "/a/b"
                                     << "x//y/"
                                     << "/a/b/x/y";
        QTest::newRow("absolute stays") << "/a/b"
                                        << "/x"
                                        << "/x";
        QTest::newRow("empty path") << "/a/b"
                                    << ""
                                    << "/a/b";
        QTest::newRow("base with slash") << "/a/b/"
                                         << "c"
                                         << "/a/b/c";
        // The slash at the end of the base must not count as an empty last folder. If it did, ".."
        // would remove only that and give "/a/b/c".
        QTest::newRow("base with slash, up") << "/a/b/"
                                             << "../c"
                                             << "/a/c";
        QTest::newRow("root base") << "/"
                                   << "../x"
                                   << "/x";
        QTest::newRow("ftp up") << "FTP:/site/dir"
                                << "../x"
                                << "FTP:/site/x";
        // The first ".." removes site and the second finds nothing more to remove. The source name
        // with its slash acts as the root and survives, giving "FTP:/x".
        QTest::newRow("ftp root stays") << "FTP:/site"
                                        << "../../x"
                                        << "FTP:/x";
        // A name followed by ":/" makes the path absolute, so the base is ignored even though it
        // belongs to the disk.
        QTest::newRow("another source is absolute") << "/home/u"
                                                    << "FTP:/site/x"
                                                    << "FTP:/site/x";
        QTest::newRow("a source's root is absolute") << "FTP:/site"
                                                     << "Shell:/Trash"
                                                     << "Shell:/Trash";
        // The colon is followed by d and not by a slash, so "notes:draft" is an ordinary folder
        // name and the path stays relative.
        QTest::newRow("a colon inside a name") << "/home/u"
                                               << "notes:draft/x"
                                               << "/home/u/notes:draft/x";
        // Here ":/" is present but no name stands before it. The colon alone is then taken as a
        // folder name below the base.
        QTest::newRow("a name ending in a colon is no source") << "/home/u"
                                                               << ":/x"
                                                               << "/home/u/:/x";
    }
    void expandRelativePath()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(ExpandRelativePath(base, path), expected);
    }

    void commonPrefix_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("expected");
        // The comparison runs character by character: both paths agree up to the slash behind data
        // and differ at A and B.
        QTest::newRow("shared folder") << "/data/A1"
                                       << "/data/B2/y"
                                       << "/data/";
        QTest::newRow("nothing shared") << "abc"
                                        << "xbc"
                                        << "";
        QTest::newRow("case counts") << "/Data/a"
                                     << "/data/a"
                                     << "/";
        // The result is not cut back to a whole folder. "/abc" comes back although "/abcdef" is no
        // path below it, so a caller must not take the prefix for a common parent folder.
        QTest::newRow("one begins the other") << "/abc"
                                              << "/abcdef"
                                              << "/abc";
        QTest::newRow("empty") << ""
                               << "/x"
                               << "";
    }
    void commonPrefix()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, expected);
        QCOMPARE(GetCommonPrefix(a, b), expected);
    }

    // A number in brackets right before the extension, or at the end of a name without one, is
    // raised by one. Otherwise "(1)" is put in that place.
    void nextNumberedName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first") << "report.txt"
                               << "report(1).txt";
        QTest::newRow("raised") << "report(1).txt"
                                << "report(2).txt";
        QTest::newRow("blank stays") << "report (3).txt"
                                     << "report (4).txt";
        // Bracketed text that is no number is replaced, not kept: the x is lost and "(1)" takes
        // its place. Numbers too large to raise are treated differently, as the rows further down
        // show.
        QTest::newRow("not a number") << "report(x).txt"
                                      << "report(1).txt";
        // A signed integer conversion would accept -3 and raise it to -2. Only plain digits may
        // count as a number, so this is handled like the x above.
        QTest::newRow("sign is no number") << "report(-3).txt"
                                           << "report(1).txt";
        // A number that cannot be raised is kept and counting starts again behind it.
        QTest::newRow("largest number") << "report(9223372036854775807).txt"
                                        << "report(9223372036854775807)(1).txt";
        // Only the last pair of brackets is looked at. The large number in front is by now part of
        // the name, and counting goes on behind it.
        QTest::newRow("after the largest number") << "report(9223372036854775807)(1).txt"
                                                  << "report(9223372036854775807)(2).txt";
        // 9223372036854775807 is the largest signed 64-bit value. One below it can still be raised
        // without overflow, which fixes the exact limit.
        QTest::newRow("one below the largest") << "report(9223372036854775806).txt"
                                               << "report(9223372036854775807).txt";
        // Twenty digits do not fit into 64 bits, so converting them fails just as it does for x.
        // Being all digits, they must still be kept, with "(1)" added behind.
        QTest::newRow("too big") << "a(99999999999999999999).txt"
                                 << "a(99999999999999999999)(1).txt";
        QTest::newRow("no extension") << "report"
                                      << "report(1)";
        QTest::newRow("no extension, raised") << "report(9)"
                                              << "report(10)";
        QTest::newRow("last dot only") << "archive.tar.gz"
                                       << "archive.tar(1).gz";
        QTest::newRow("full path") << "/home/u/report(2).txt"
                                   << "/home/u/report(3).txt";
        // The search for the extension has to stop at the last slash, or the number would land
        // inside the folder name "u.v".
        QTest::newRow("dot in a folder") << "/home/u.v/readme"
                                         << "/home/u.v/readme(1)";
        // A dot that opens the name starts no extension, so the number goes to the very end. In
        // the next row the second dot does start one.
        QTest::newRow("hidden file") << "/home/u/.bashrc"
                                     << "/home/u/.bashrc(1)";
        QTest::newRow("hidden file with extension") << ".config.old"
                                                    << ".config(1).old";
        // The name ends in a closing bracket whose only possible partner is in the folder name.
        // Pairing the two across the slash would damage the folder part, so "(1)" is appended.
        QTest::newRow("bracket of a folder") << "/d(2)/x)"
                                             << "/d(2)/x)(1)";
        QTest::newRow("only brackets") << "()"
                                       << "(1)";
    }
    void nextNumberedName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(NextNumberedName(name), expected);
    }

    // Only the slash and the NUL character are refused in a name, so characters that Windows
    // forbids pass. An empty name counts as valid too: a caller that needs a name must check for
    // that itself.
    void names()
    {
        QVERIFY(IsValidFileName(QStringLiteral("Q&A: what?*<>|\".txt")));
        QVERIFY(IsValidFileName(QString()));
        QVERIFY(!IsValidFileName(QStringLiteral("a/b")));
        // A NUL would end the name early as soon as it is handed to the system as a C string.
        QVERIFY(!IsValidFileName(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
        QVERIFY(IsValidRelativePath(QStringLiteral("a/b/c.txt")));
        QVERIFY(!IsValidRelativePath(QStringLiteral("a/") + QChar(0)));
        // Invalid characters are dropped without a substitute, so "a/b" closes up to "ab". Two
        // different names can therefore become equal.
        QCOMPARE(
            RemoveInvalidFileNameChars(QStringLiteral("a/b") + QChar(0) + QStringLiteral("c:d")),
            QStringLiteral("abc:d"));
        // Doubling each percent sign lets the text pass through printf-style formatting unchanged.
        QCOMPARE(EscapePercentSigns(QStringLiteral("50% of %s")), QStringLiteral("50%% of %%s"));
    }

    // The list holds extensions with their dots, separated by semicolons. The extension looked for
    // may come with or without its dot and in any case, but must equal a whole entry.
    void extInList_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("expected");
        QTest::newRow("without dot, other case") << "JPG"
                                                 << ".gif;.jpg" << true;
        QTest::newRow("with dot") << ".jpg"
                                  << ".gif;.jpg" << true;
        QTest::newRow("first entry") << "gif"
                                     << ".GIF;.jpg" << true;
        QTest::newRow("part of an entry") << "jp"
                                          << ".gif;.jpg" << false;
        QTest::newRow("empty") << ""
                               << ".gif;.jpg" << false;
        // The closing semicolon leaves an empty piece at the end, which must not stop the entry
        // before it from being found.
        QTest::newRow("trailing separator") << "wma"
                                            << ".mp3;.wma;" << true;
    }
    void extInList()
    {
        QFETCH(QString, ext);
        QFETCH(QString, list);
        QFETCH(bool, expected);
        QCOMPARE(IsExtInList(ext, list), expected);
    }

    // The text searched for comes first. Positions count from 1 and 0 means not found: the last
    // "bc" in "abcbc" starts at index 3 and gives 4.
    void lastPos()
    {
        QCOMPARE(LastPos(QStringLiteral("b"), QStringLiteral("abcb")), 4);
        QCOMPARE(LastPos(QStringLiteral("bc"), QStringLiteral("abcbc")), 4);
        QCOMPARE(LastPos(QStringLiteral("x"), QStringLiteral("abc")), 0);
        // An empty search text is found behind the last character: three characters, so position
        // 4.
        QCOMPARE(LastPos(QString(), QStringLiteral("abc")), 4);
    }

    // A mask is matched in two parts, name and extension, divided at the last dot. A mask without
    // a dot leaves the extension open, and one ending in a dot asks for none. This is where masks
    // differ from the plain patterns in wildcards_data().
    void masks_data()
    {
        QTest::addColumn<QString>("masks");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("expected");
        QTest::newRow("extension") << "*.txt"
                                   << "notes.txt" << true;
        QTest::newRow("last extension counts") << "*.txt"
                                               << "notes.txt.bak" << false;
        QTest::newRow("mask without dot") << "abc*"
                                          << "abcdef.doc" << true;
        QTest::newRow("? is one character") << "a?c.txt"
                                            << "abc.txt" << true;
        QTest::newRow("? is not several") << "a?c.txt"
                                          << "axyzc.txt" << false;
        QTest::newRow("? is not none") << "a?c.txt"
                                       << "ac.txt" << false;
        QTest::newRow("star alone") << "*"
                                    << "README" << true;
        QTest::newRow("star, hidden file") << "*"
                                           << ".bashrc" << true;
        // Read as a plain pattern this would demand a dot. As a mask it also takes names without
        // an extension.
        QTest::newRow("star dot star, no dot") << "*.*"
                                               << "README" << true;
        QTest::newRow("no extension wanted") << "*."
                                             << "README" << true;
        QTest::newRow("no extension wanted, has one") << "*."
                                                      << "a.txt" << false;
        QTest::newRow("backtracking") << "ab*b"
                                      << "abxb" << true;
        // The star first takes nothing and b matches at once, but "ab" is left over. The matcher
        // has to go back and let the star take "ba", so that b meets the last character.
        QTest::newRow("backtracking repeated") << "a*b"
                                               << "abab" << true;
        QTest::newRow("must end") << "a*b"
                                  << "aba" << false;
        QTest::newRow("stars between") << "*x*y*"
                                       << "axbyc" << true;
        QTest::newRow("stars out of order") << "*y*x"
                                            << "axby" << false;
        QTest::newRow("double star") << "**.txt"
                                     << "a.txt" << true;
        QTest::newRow("star then ?") << "*?"
                                     << "" << false;
        QTest::newRow("exact case") << "*.DOC"
                                    << "a.doc" << false;
        QTest::newRow("hidden files") << ".*"
                                      << ".profile" << true;
        // The mask has an empty name part, which fits ".profile" but not the a of "a.b".
        QTest::newRow("hidden files only") << ".*"
                                           << "a.b" << false;
        QTest::newRow("list, second") << "*.doc;*.txt"
                                      << "a.txt" << true;
        QTest::newRow("list, none") << "*.doc"
                                    << "a.docx" << false;
        // The part behind the semicolon is empty. Treated as a mask without a dot it would fit an
        // empty name with any extension, which is just what ".profile" is, so empty parts must be
        // skipped.
        QTest::newRow("empty part matches nothing") << "*.doc;"
                                                    << ".profile" << false;
        QTest::newRow("empty list") << ""
                                    << "a" << false;
        QTest::newRow("literal") << "Makefile"
                                 << "Makefile" << true;
        QTest::newRow("mask without dot takes any extension") << "Makefile"
                                                              << "Makefile.am" << true;
        // Names that hold the wildcard characters themselves, at every place.
        QTest::newRow("star in name, first") << "*.txt"
                                             << "*star.txt" << true;
        QTest::newRow("star in name, alone") << "*"
                                             << "*x" << true;
        QTest::newRow("star in name, middle") << "a*"
                                              << "a*b.txt" << true;
        QTest::newRow("star in name, last") << "*b"
                                            << "a*b" << true;
        QTest::newRow("star in name and extension") << "*.*"
                                                    << "*.*" << true;
        QTest::newRow("star in extension") << "*.t*"
                                           << "a.t*t" << true;
        QTest::newRow("star in name, literal part differs") << "x*"
                                                            << "*x" << false;
        QTest::newRow("question mark in name") << "*.txt"
                                               << "why?.txt" << true;
        QTest::newRow("question mark in name, first") << "?b.txt"
                                                      << "?b.txt" << true;
        QTest::newRow("question mark in mask takes a star") << "a?b"
                                                            << "a*b" << true;
        QTest::newRow("bracket is plain") << "[a]*"
                                          << "[a]1.txt" << true;
        // In a shell pattern "[ab]" would match the a. Here brackets stand for themselves, so
        // handing masks to a glob function would change the result.
        QTest::newRow("bracket is not a class") << "[ab].txt"
                                                << "a.txt" << false;
        QTest::newRow("dot first") << "*.txt"
                                   << ".txt" << true;
        QTest::newRow("dot last") << "*."
                                  << "a." << true;
        // Dividing at the last dot compares "a.*" with "a.b" and c with c, so a wildcard may stand
        // between earlier dots.
        QTest::newRow("dots inside") << "a.*.c"
                                     << "a.b.c" << true;
    }
    void masks()
    {
        QFETCH(QString, masks);
        QFETCH(QString, name);
        QFETCH(bool, expected);
        QCOMPARE(MatchFileMasks(masks, name), expected);
        QCOMPARE(MatchFileMaskList(masks, name), expected);
        // MatchFileMask takes one mask only, so rows with a list or with no mask at all are left
        // to the two list functions.
        if (!masks.contains(u';') && !masks.isEmpty())
            QCOMPARE(MatchFileMask(masks, name), expected);
    }

    void wildcards_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("literal") << "Makefile"
                                 << "Makefile" << true;
        // The pattern has to cover the whole text. The same pair is a match in masks_data(), where
        // a missing dot leaves the extension open.
        QTest::newRow("literal is whole") << "Makefile"
                                          << "Makefile.am" << false;
        QTest::newRow("dots are plain") << "*.xml"
                                        << "a.b.xml" << true;
        QTest::newRow("no dot needed") << "*"
                                       << "README" << true;
        QTest::newRow("one character") << "a?c"
                                       << "abc" << true;
        QTest::newRow("not two") << "a?c"
                                 << "abbc" << false;
        // With an empty star, a matches but b then meets the second a. The star must take the
        // first a before "ab" fits the rest.
        QTest::newRow("backtracking") << "*ab"
                                      << "aab" << true;
        QTest::newRow("empty pattern") << ""
                                       << "x" << false;
        // A matcher that compares characters before it looks for a wildcard would pair the two
        // stars as equal, find x left over and fail. The star of the pattern has to be recognised
        // first.
        QTest::newRow("star in text") << "*"
                                      << "*x" << true;
        QTest::newRow("star in text, middle") << "a*"
                                              << "a*b.txt" << true;
        QTest::newRow("star and question mark in text") << "*.txt"
                                                        << "*?[.txt" << true;
    }
    void wildcards()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(MatchWildcards(pattern, text), expected);
    }

    void masksScaleLinearly()
    {
        // A naive recursive matcher takes exponential time here: it would not end within the
        // test's time limit.
        const QString name = QString(2000, u'a');
        // The name holds no b, so the mask can never match and the matcher cannot stop early on a
        // success. Every attempt to place the stars ends in failure, which is the costliest case.
        QVERIFY(!MatchFileMasks(QStringLiteral("*a*a*a*a*a*a*a*a*b"), name));
    }

    void shortenPath()
    {
        const QFontMetrics metrics(QGuiApplication::font());
        // The forms run from the full path to the bare file name, each narrower than the one
        // before. Folders go from the left, then the leading slash, then the ellipsis.
        const QStringList forms = {
            QStringLiteral("/homefolder/someuser/documents/projects/file.txt"),
            QStringLiteral("/.../someuser/documents/projects/file.txt"),
            QStringLiteral("/.../documents/projects/file.txt"),
            QStringLiteral("/.../projects/file.txt"),
            QStringLiteral("/.../file.txt"),
            QStringLiteral(".../file.txt"),
            QStringLiteral("file.txt"),
        };
        // Each form is requested at exactly its own measured width, so it must be the widest that
        // fits. Measuring with the current font keeps the test independent of the font installed.
        // The first round also shows that a path that just fits is left alone.
        for (const QString &form : forms) {
            QCOMPARE(ShortenPathToWidth(forms.first(), metrics, metrics.horizontalAdvance(form)),
                     form);
        }
        // One pixel less than the file name needs: the name is not cut, the ellipsis replaces it
        // entirely.
        QCOMPARE(
            ShortenPathToWidth(forms.first(), metrics, metrics.horizontalAdvance(forms.last()) - 1),
            QStringLiteral("..."));
        // A dot folder is an ordinary folder name, not a mark of shortening.
        const QString hidden = QStringLiteral("/home/.config/appname/file.txt");
        QCOMPARE(ShortenPathToWidth(
                     hidden,
                     metrics,
                     metrics.horizontalAdvance(QStringLiteral("/.../.config/appname/file.txt"))),
                 QStringLiteral("/.../.config/appname/file.txt"));
        // One step narrower, ".config" disappears like any other folder. Code that took its
        // leading dot for the ellipsis would go wrong at this step or the one before.
        QCOMPARE(
            ShortenPathToWidth(hidden,
                               metrics,
                               metrics.horizontalAdvance(QStringLiteral("/.../appname/file.txt"))),
            QStringLiteral("/.../appname/file.txt"));
        // The ellipsis is returned even though it is wider than the one pixel allowed, so the
        // result may exceed the width asked for.
        QCOMPARE(ShortenPathToWidth(QStringLiteral("file.txt"), metrics, 1), QStringLiteral("..."));
    }

    void shortenText()
    {
        const QFontMetrics metrics(QGuiApplication::font());
        const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog");
        QCOMPARE(ShortenTextToWidth(text, metrics, metrics.horizontalAdvance(text)), text);
        // Where the cut falls at half the width depends on the font, so the checks below describe
        // only the shape: a beginning of the text, at least one character long, followed by three
        // dots.
        const QString shortened
            = ShortenTextToWidth(text, metrics, metrics.horizontalAdvance(text) / 2);
        QVERIFY(shortened.endsWith(QStringLiteral("...")));
        QVERIFY(text.startsWith(shortened.chopped(3)));
        QVERIFY(shortened.size() < text.size());
        QVERIFY(shortened.size() > 3);
        // Nothing left to keep: the ellipsis alone.
        QCOMPARE(ShortenTextToWidth(text, metrics, 0), QStringLiteral("..."));
        // Narrower per character than one pixel: no sensible cut, the text stays.
        const QString thin = QStringLiteral("i") + QString(100, QChar(0x200B));
        // The text is 101 characters long but hardly wider than its single i, as 0x200B is a
        // zero-width space. The average width per character is thus below one pixel, and the text
        // comes back whole even for width 0.
        QCOMPARE(ShortenTextToWidth(thin, metrics, 0), thin);
    }

    void existence()
    {
        TempTree tree;
        const QString folder = tree.folder(QStringLiteral("dir"));
        const QString file = tree.file(QStringLiteral("file.txt"), "x");
        // QFile::link takes the target first and the new link second. This link leads to a real
        // folder, the next one to a name that is never created; a symbolic link may be made
        // without its target.
        QVERIFY(QFile::link(folder, tree.path(QStringLiteral("dirlink"))));
        QVERIFY(
            QFile::link(tree.path(QStringLiteral("gone")), tree.path(QStringLiteral("dangling"))));

        QVERIFY(FolderExists(folder));
        QVERIFY(FolderExists(folder + u'/'));
        // Folder links are followed, so a link to a folder counts as a folder.
        QVERIFY(FolderExists(tree.path(QStringLiteral("dirlink"))));
        QVERIFY(!FolderExists(file));
        QVERIFY(!FolderExists(tree.path(QStringLiteral("missing"))));
        QVERIFY(!FolderExists(QString()));

        QVERIFY(LongFileExists(file));
        // A link without a target still occupies its name and must count as existing.
        // QFile::exists() follows links and would report false here.
        QVERIFY(LongFileExists(tree.path(QStringLiteral("dangling"))));
        QVERIFY(!LongFileExists(folder));
        QVERIFY(!LongFileExists(tree.path(QStringLiteral("missing"))));
        QVERIFY(!LongFileExists(QString()));
    }

    void volumeFileSystem()
    {
        // FAT and NTFS volumes cannot be mounted here; a Linux file system is "other".
        QCOMPARE(GetVolumeFileSystem(QString()), quint8(2));
        // The class is derived from the type name alone, so FAT and NTFS can be checked without
        // such a volume. Note that ext4 and btrfs share class 1 with ntfs3, while squashfs gets 2,
        // the value also returned for an empty path above.
        QCOMPARE(VolumeFileSystemClass(QStringLiteral("vfat")), quint8(0));
        QCOMPARE(VolumeFileSystemClass(QStringLiteral("ntfs3")), quint8(1));
        QCOMPARE(VolumeFileSystemClass(QStringLiteral("ext4")), quint8(1));
        QCOMPARE(VolumeFileSystemClass(QStringLiteral("btrfs")), quint8(1));
        QCOMPARE(VolumeFileSystemClass(QStringLiteral("squashfs")), quint8(2));
    }
};

// With Qt GUI in use this macro creates the application object that QGuiApplication::font() and
// QFontMetrics rely on; QTEST_GUILESS_MAIN would not do. The .moc file is included below because
// the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(tst_PathHelpers)
#include "tst_pathhelpers.moc"
