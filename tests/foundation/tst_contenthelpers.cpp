// Find records, folder lists, content tests, file compare, file heads, password scrambling and
// the small conversions.
#include "foundation/contenthelpers.h"

#include "tests/common/temptree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes each UTF-16 unit low byte first, so "h" becomes 68 00. No byte order mark is added; a row
// that needs one puts FF FE in front itself.
QByteArray utf16le(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot ending in _data feeds its rows
// to the slot of the same name. Tests that touch the disk build their own TempTree, so no files
// pass from one test to the next and their order does not matter.
class tst_ContentHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void searchRecords()
    {
        TempTree tree;
        const QString file = tree.file(QStringLiteral("a.txt"), "12345");
        tree.folder(QStringLiteral("dir"));
        tree.file(QStringLiteral(".profile"));
        tree.file(QStringLiteral("secret.txt"));
        // The .hidden file lists names to hide, one per line. This is why secret.txt is expected
        // with faHidden below although its name has no leading dot.
        tree.file(QStringLiteral(".hidden"), "secret.txt\n");
        const QString readOnly = tree.file(QStringLiteral("ro.txt"));
        QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup));
        QVERIFY(QFile::link(file, tree.path(QStringLiteral("link"))));
        QVERIFY(
            QFile::link(tree.path(QStringLiteral("dir")), tree.path(QStringLiteral("dirlink"))));
        // The target is not created anywhere in this test, so the link stays dangling.
        QVERIFY(
            QFile::link(tree.path(QStringLiteral("gone")), tree.path(QStringLiteral("dangling"))));
        QCOMPARE(::mkfifo(QFile::encodeName(tree.path(QStringLiteral("fifo"))).constData(), 0600),
                 0);

        // The expected record for one entry. A link to a file reports the size of its target, so
        // "link" expects the 5 bytes of a.txt, while folders and the FIFO report 0.
        struct Case
        {
            const char *name;
            int attr;
            qint64 size;
        };
        const Case cases[] = {
            {"a.txt", 0, 5},
            {"dir", faDirectory, 0},
            {".profile", faHidden, 0},
            {"secret.txt", faHidden, 0},
            {"ro.txt", faReadOnly, 0},
            {"link", faSymLink, 5},
            {"dirlink", faSymLink | faDirectory, 0},
            {"fifo", faSysFile, 0},
        };
        for (const Case &c : cases) {
            TSearchRec record;
            // The name is passed as the failure message because a plain check inside the loop
            // would not tell which entry failed.
            QVERIFY2(GetSearchRec(tree.path(QLatin1String(c.name)), record), c.name);
            QCOMPARE(record.Name, QLatin1String(c.name));
            // The read-only bit is masked out here and compared alone on the next line, so a
            // failure shows whether that bit or another one is wrong.
            QCOMPARE(record.Attr & ~faReadOnly, c.attr & ~faReadOnly);
            QCOMPARE(bool(record.Attr & faReadOnly), bool(c.attr & faReadOnly));
            QCOMPARE(record.Size, c.size);
            QVERIFY(record.Time.isValid());
        }
        TSearchRec record;
        QVERIFY(GetSearchRec(tree.path(QStringLiteral("dangling")), record)); // the name is there
        QVERIFY(record.Attr & faSymLink);
        // A missing target has no time to give, so a stamp close to now can only belong to the
        // link. The window of 600 seconds leaves room for a slow run.
        QVERIFY(qAbs(record.Time.secsTo(QDateTime::currentDateTime())) < 600); // the link's own

        QCOMPARE(GetFileSizeOf(file), qint64(5));
        QCOMPARE(GetFileTimeStamp(file), QFileInfo(file).lastModified());
        QVERIFY(!GetSearchRec(tree.path(QStringLiteral("missing")), record));
        // The record still held "dangling" from the earlier call, so this shows that a failed
        // lookup also fills in the name.
        QCOMPARE(record.Name, QStringLiteral("missing"));
        // A missing file gives 0, the same as an empty one; a caller who must tell them apart
        // needs the result of GetSearchRec.
        QCOMPARE(GetFileSizeOf(tree.path(QStringLiteral("missing"))), qint64(0));
        QVERIFY(!GetFileTimeStamp(tree.path(QStringLiteral("missing"))).isValid());

        // Wildcards in the last part: the first match.
        QVERIFY(GetSearchRec(tree.path(QStringLiteral("a.*")), record));
        QCOMPARE(record.Name, QStringLiteral("a.txt"));
        QCOMPARE(record.Size, qint64(5));
        QVERIFY(!GetSearchRec(tree.path(QStringLiteral("*.none")), record));

        // This path need not exist: only the last part of the name is taken, and size and time are
        // reset whatever the reused record held before.
        InitSearchRec(QStringLiteral("/x/y/name.ext"), record);
        QCOMPARE(record.Name, QStringLiteral("name.ext"));
        QCOMPARE(record.Size, qint64(0));
        QVERIFY(!record.Time.isValid());
    }

    void listFolderFiles()
    {
        TempTree tree;
        tree.file(QStringLiteral("a.xml"));
        tree.file(QStringLiteral("b.xml"));
        tree.file(QStringLiteral("c.txt"));
        tree.file(QStringLiteral("README"));
        tree.file(QStringLiteral(".hidden.xml"));
        tree.folder(QStringLiteral("dir.xml"));
        const QString root = tree.path();

        // The old entry proves that the fifth argument, when true, empties the list first. The
        // sixth, when true, puts the folder path in front of each name.
        QStringList list{QStringLiteral("old")};
        // With attribute 0 only plain files come back, so .hidden.xml and the folder dir.xml are
        // left out although both fit the mask.
        QVERIFY(ListFolderFiles(root, QStringLiteral("*.xml"), 0, list, true, true));
        list.sort();
        QCOMPARE(list, QStringList({root + "/a.xml", root + "/b.xml"}));

        // Appending, hidden entries and folders when asked for.
        QVERIFY(ListFolderFiles(
            root, QStringLiteral("*.xml"), faHidden | faDirectory, list, false, false));
        list.sort();
        // The two full paths are left from the first call. The second call adds four bare names to
        // them, since it neither clears the list nor asks for paths.
        QStringList expected{
            ".hidden.xml", "a.xml", "b.xml", root + "/a.xml", root + "/b.xml", "dir.xml"};
        // Both sides are sorted because the test does not rely on the order in which a folder is
        // read.
        expected.sort();
        QCOMPARE(list, expected);

        // Every entry, "." and ".." too; "*.*" also takes names without a dot.
        QVERIFY(ListFolderFiles(root, QStringLiteral("*.*"), faAnyFile, list, true, false));
        list.sort();
        // The names stand in the order sort() gives, by character code: dots first, then the
        // capital R of README, then the small letters.
        QCOMPARE(list,
                 QStringList(
                     {".", "..", ".hidden.xml", "README", "a.xml", "b.xml", "c.txt", "dir.xml"}));

        // Without a match the result is false, and the eight names from the call before are still
        // cleared away.
        QVERIFY(!ListFolderFiles(root, QStringLiteral("*.none"), faAnyFile, list, true, false));
        QVERIFY(list.isEmpty());
        QVERIFY(!ListFolderFiles(tree.path(QStringLiteral("missing")),
                                 QStringLiteral("*"),
                                 faAnyFile,
                                 list,
                                 true,
                                 false));
    }

    void folderHasEntries()
    {
        TempTree tree;
        QVERIFY(!FolderHasEntries(tree.folder(QStringLiteral("empty"))));
        // A single dot file is enough to make the folder count as not empty.
        tree.file(QStringLiteral("one/.x"));
        QVERIFY(FolderHasEntries(tree.path(QStringLiteral("one"))));
        QVERIFY(!FolderHasEntries(tree.path(QStringLiteral("missing"))));
        // An empty path must give false and not be taken as the current folder.
        QVERIFY(!FolderHasEntries(QString()));
    }

    void deleteFilesByMask()
    {
        // Five names fit *.tmp: two files, one folder, one link to a file and one link to a
        // folder. Only the two files and the link to a file may go.
        TempTree tree;
        tree.file(QStringLiteral("a.tmp"));
        tree.file(QStringLiteral(".b.tmp"));
        tree.file(QStringLiteral("c.txt"));
        tree.file(QStringLiteral("d.tmp/inner"));
        const QString target = tree.file(QStringLiteral("target.txt"), "keep");
        QVERIFY(QFile::link(target, tree.path(QStringLiteral("e.tmp"))));
        QVERIFY(
            QFile::link(tree.path(QStringLiteral("d.tmp")), tree.path(QStringLiteral("f.tmp"))));
        DeleteFilesByMask(tree.path(QStringLiteral("*.tmp")));
        QVERIFY(!tree.exists(QStringLiteral("a.tmp")));
        QVERIFY(!tree.exists(QStringLiteral(".b.tmp")));
        // isSymLink() asks about the link itself. exists() follows the link, so it would also be
        // false if the target had been deleted and the link left behind.
        QVERIFY(
            !QFileInfo(tree.path(QStringLiteral("e.tmp"))).isSymLink()); // the link, not its file
        QCOMPARE(tree.read(QStringLiteral("target.txt")), QByteArray("keep"));
        QVERIFY(tree.exists(QStringLiteral("c.txt")));
        QVERIFY(tree.exists(QStringLiteral("d.tmp/inner"))); // folders are skipped
        // A link that leads to a folder is treated like a folder and stays.
        QVERIFY(QFileInfo(tree.path(QStringLiteral("f.tmp"))).isSymLink());
        DeleteFilesByMask(tree.path(QStringLiteral("missing/*"))); // nothing to do, no harm
    }

    void canOpenFile()
    {
        TempTree tree;
        const QString file = tree.file(QStringLiteral("a.txt"), "x");
        // The second argument asks for write access as well as read access.
        QVERIFY(CanOpenFile(file, false));
        QVERIFY(CanOpenFile(file, true));
        QVERIFY(!CanOpenFile(tree.folder(QStringLiteral("dir")), false));
        QVERIFY(!CanOpenFile(tree.path(QStringLiteral("missing")), true));
        // Opening a file for writing would normally create it, so the check above must not leave a
        // new file behind.
        QVERIFY(!tree.exists(QStringLiteral("missing"))); // never created
        // A FIFO without a writer would block the opening thread for good.
        QCOMPARE(::mkfifo(QFile::encodeName(tree.path(QStringLiteral("fifo"))).constData(), 0600),
                 0);
        QVERIFY(!CanOpenFile(tree.path(QStringLiteral("fifo")), false));
        // Root may write whatever the permission bits say, so the refusal can only be tested as
        // another user.
        if (geteuid() != 0) {
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
            QVERIFY(CanOpenFile(file, false));
            QVERIFY(!CanOpenFile(file, true));
        }
    }

    void setFileTimes()
    {
        TempTree tree;
        QFile file(tree.file(QStringLiteral("a.txt"), "x"));
        const QDateTime before = QFileInfo(file.fileName()).lastModified();
        // The times are set through the open file, so a QFile that only has a name is refused.
        QVERIFY(
            !SetFileTimeAdjusted(file, QDateTime(), QDateTime(), before.addDays(-1))); // not open
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QDateTime access = QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9), Qt::UTC);
        // The 678 milliseconds make the comparison fail if the time is cut to whole seconds on the
        // way.
        const QDateTime write = QDateTime(QDate(2021, 1, 2), QTime(3, 4, 5, 678), Qt::UTC);
        // A valid date with a null QTime means midnight, so the first of the three times is valid
        // too. It is not read back; the call only has to succeed with it.
        QVERIFY(SetFileTimeAdjusted(file, QDateTime(QDate(2000, 1, 1), QTime()), access, write));
        QCOMPARE(file.fileTime(QFileDevice::FileModificationTime), write);
        QCOMPARE(file.fileTime(QFileDevice::FileAccessTime), access);
        // An invalid time leaves that time alone.
        QVERIFY(SetFileTimeAdjusted(file, QDateTime(), QDateTime(), QDateTime()));
        QCOMPARE(file.fileTime(QFileDevice::FileModificationTime), write);
    }

    void textFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("text");
        // 131072 is 128 * 1024, the number of bytes that are tested. The two arrays place a zero
        // byte just after and just before that limit.
        QByteArray late(131072, 'a');
        late.append('\0'); // byte 131,073: beyond the test
        QByteArray last(131072, 'a');
        last[131071] = '\0'; // byte 131,072: inside
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("plain") << QByteArray("hello\nworld\n") << true;
        QTest::newRow("one byte") << QByteArray("x") << true;
        // The length is given because the literal holds a zero byte; without it QByteArray would
        // stop after "hel" and the row would test plain text.
        QTest::newRow("zero byte") << QByteArray("hel\0lo", 6) << false;
        // Every second byte of this text is zero, yet it counts as text because the byte order
        // mark makes the test look at 16-bit units.
        QTest::newRow("utf-16 le")
            << QByteArray("\xFF\xFE", 2) + utf16le(QStringLiteral("hi there")) << true;
        QTest::newRow("utf-16 be") << QByteArray("\xFE\xFF\0h\0i", 6) << true;
        // After the mark come the units 0068, 0000 and 0069. The zero unit in the middle plays the
        // part of the zero byte in 8-bit text.
        QTest::newRow("utf-16 with a zero unit") << QByteArray("\xFF\xFEh\0\0\0i\0", 8) << false;
        QTest::newRow("zero past 128 KB") << late << true;
        QTest::newRow("zero at the last tested byte") << last << false;
    }
    void textFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, text);
        TempTree tree;
        QCOMPARE(IsTextFileContent(tree.file(QStringLiteral("f"), content)), text);
    }

    // An empty file counts as text, so false here comes from the file not being usable. The FIFO
    // has no writer, and the call must return and not wait for one.
    void textFilesThatDoNotOpen()
    {
        TempTree tree;
        QVERIFY(!IsTextFileContent(tree.path(QStringLiteral("missing"))));
        QVERIFY(!IsTextFileContent(tree.folder(QStringLiteral("dir"))));
        QCOMPARE(::mkfifo(QFile::encodeName(tree.path(QStringLiteral("fifo"))).constData(), 0600),
                 0);
        QVERIFY(!IsTextFileContent(tree.path(QStringLiteral("fifo"))));
    }

    void containsText_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<bool>("asUnicode");
        QTest::addColumn<bool>("found");

        QByteArray straddle(40000, 'x');
        // The file is searched in blocks of 20,000 bytes. Three letters lie in the first block and
        // three after it, so a search that does not overlap its blocks would miss the word.
        straddle.replace(19997, 6, "NEEDLE"); // bytes 19,998 to 20,003: across the first border
        QByteArray tail(50000, 'x');
        tail.replace(49994, 6, "NEEDLE");
        // The file ends exactly where the block ends. The search must stop there when nothing is
        // found, and must still see a match that touches the end.
        QByteArray exact(20000, 'x'); // one full block and nothing more
        QByteArray exactTail = exact;
        exactTail.replace(19994, 6, "NEEDLE");
        QByteArray manyBlocks(100000, 'y');
        // The two letters have the indexes 59999 and 60000, on either side of three times 20,000.
        manyBlocks.replace(59999, 2, "ab"); // the border after a step back

        QTest::newRow("across the block border") << straddle << "NEEDLE" << true << false << true;
        QTest::newRow("in the last bytes") << tail << "NEEDLE" << true << false << true;
        QTest::newRow("one exact block, absent") << exact << "NEEDLE" << true << false << false;
        QTest::newRow("one exact block, at its end")
            << exactTail << "NEEDLE" << true << false << true;
        QTest::newRow("later block border") << manyBlocks << "ab" << true << false << true;
        // The file ends in NEEDLE, so six letters match and the seventh would lie past the end.
        // Bytes left over in a buffer must not complete it.
        QTest::newRow("absent") << tail << "NEEDLES" << true << false << false;
        QTest::newRow("shorter than the text")
            << QByteArray("NEED") << "NEEDLE" << true << false << false;
        QTest::newRow("folded case") << QByteArray("xabcx") << "ABC" << false << false << true;
        QTest::newRow("exact case") << QByteArray("xabcx") << "ABC" << true << false << false;
        QTest::newRow("utf-8") << QStringLiteral("café").toUtf8() << QStringLiteral("é") << true
                               << false << true;
        // In UTF-8 these letters are C3 A9 and C3 89. Ignoring case touches only the ASCII
        // letters, so the second bytes stay different.
        QTest::newRow("no folding beyond a-z")
            << QStringLiteral("café").toUtf8() << QStringLiteral("É") << false << false << false;
        // The content has no byte order mark; the asUnicode argument alone makes the search
        // compare 16-bit characters.
        QTest::newRow("utf-16") << utf16le(QStringLiteral("café au lait")) << QStringLiteral("AU")
                                << false << true << true;
        QTest::newRow("utf-16 text, 8-bit search")
            << utf16le(QStringLiteral("café")) << QStringLiteral("café") << true << false << false;
        // An empty text counts as not found, unlike QByteArray::contains(), which finds it
        // everywhere.
        QTest::newRow("empty text") << QByteArray("abc") << "" << true << false << false;
        // The content does hold 1001 letters in a row, so false comes from the length limit and
        // not from a missing match. The next row shows that 1000 bytes are still accepted.
        const QString tooLong(1001, u'a');
        QTest::newRow("text over 1000 bytes")
            << QByteArray(3000, 'a') << tooLong << true << false << false;
        QTest::newRow("1000 bytes")
            << QByteArray(3000, 'a') << QString(1000, u'a') << true << false << true;
    }
    void containsText()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        QFETCH(bool, caseSensitive);
        QFETCH(bool, asUnicode);
        QFETCH(bool, found);
        TempTree tree;
        QCOMPARE(
            FileContainsText(
                tree.file(QStringLiteral("f"), content), text, caseSensitive, nullptr, asUnicode),
            found);
    }

    // Checks the block search against QByteArray::contains() as the reference, on content that
    // spans more than two blocks.
    void containsTextAgreesWithPlainSearch()
    {
        // A two-letter alphabet makes repeated prefixes and suffixes, where shift tables go wrong.
        QRandomGenerator random(20240611);
        QByteArray content(45000, 'a');
        for (char &c : content)
            c = random.bounded(2) ? 'a' : 'b';
        TempTree tree;
        const QString file = tree.file(QStringLiteral("f"), content);
        // The lengths run from 1 to 14. Short patterns are nearly sure to occur; 14 letters allow
        // 16,384 patterns against about 45,000 places, so some may be absent and both answers can
        // be tested.
        for (int round = 0; round < 300; ++round) {
            const int length = 1 + random.bounded(14);
            QByteArray pattern(length, 'a');
            for (char &c : pattern)
                c = random.bounded(2) ? 'a' : 'b';
            QCOMPARE(FileContainsText(file, QString::fromLatin1(pattern), true, nullptr, false),
                     content.contains(pattern));
        }
    }

    // The flag is already set when the first search starts, and the text is there, so false means
    // stopped. A caller gets the same false for stopped, not found and not opened, and has to look
    // at the flag to tell.
    void containsTextStopsWhenAborted()
    {
        TempTree tree;
        const QString file = tree.file(QStringLiteral("f"), QByteArray("hello"));
        std::atomic<bool> abort{true};
        QVERIFY(!FileContainsText(file, QStringLiteral("hello"), true, &abort, false));
        abort = false;
        QVERIFY(FileContainsText(file, QStringLiteral("hello"), true, &abort, false));
        QVERIFY(!FileContainsText(
            tree.path(QStringLiteral("missing")), QStringLiteral("x"), true, nullptr, false));
    }

    // 0 means equal, a positive result is the position of the first difference counted from 1, and
    // a negative one tells why there was no comparison.
    void compareFiles_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<qint64>("result");
        // With blocks of 32,769 bytes, 70,000 bytes make two full blocks and a rest of 4,462, so
        // the last-byte row tests a partly filled block.
        const QByteArray base(70000, 'q');
        QByteArray at40000 = base;
        at40000[39999] = 'z'; // the 40,000th byte
        QByteArray atFirst = base;
        atFirst[0] = 'z';
        QByteArray atLast = base;
        atLast[69999] = 'z';
        QByteArray atBorder = base;
        // Index 32769 is position 32770 when counted from 1. A result counted from the start of
        // the block would be 1.
        atBorder[32769] = 'z'; // first byte of the second block
        QTest::newRow("equal") << base << base << qint64(0);
        QTest::newRow("empty") << QByteArray() << QByteArray() << qint64(0);
        QTest::newRow("byte 40000") << base << at40000 << qint64(40000);
        QTest::newRow("first byte") << base << atFirst << qint64(1);
        QTest::newRow("last byte") << base << atLast << qint64(70000);
        QTest::newRow("second block starts") << base << atBorder << qint64(32770);
        // The first 100 bytes are the same in both files, so the size alone decides and no
        // position is reported.
        QTest::newRow("sizes differ") << base << base.left(100) << qint64(-6);
    }
    void compareFiles()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(qint64, result);
        TempTree tree;
        QCOMPARE(CompareFileContents(tree.file(QStringLiteral("1"), first),
                                     tree.file(QStringLiteral("2"), second)),
                 result);
    }

    void compareFilesThatCannotBeCompared()
    {
        TempTree tree;
        const QString file = tree.file(QStringLiteral("a"), "x");
        // The same path twice is refused with its own code and not reported as equal.
        QCOMPARE(CompareFileContents(file, file), qint64(-2));
        QCOMPARE(CompareFileContents(file, tree.path(QStringLiteral("missing"))), qint64(-3));
        QCOMPARE(CompareFileContents(tree.path(QStringLiteral("missing")), file), qint64(-3));
        QCOMPARE(CompareFileContents(file, tree.folder(QStringLiteral("dir"))), qint64(-3));
        if (geteuid() != 0) {
            const QString locked = tree.file(QStringLiteral("locked"), "x");
            // With no permissions the file still exists, so it is not the -3 case; opening it is
            // what fails. Both files hold one byte, so a size difference cannot answer first. The
            // code then tells which side failed: -4 the first, -5 the second.
            QVERIFY(QFile::setPermissions(locked, QFile::Permissions()));
            QCOMPARE(CompareFileContents(locked, file), qint64(-4));
            QCOMPARE(CompareFileContents(file, locked), qint64(-5));
        }
    }

    void fileHead()
    {
        TempTree tree;
        const QString zip = tree.file(QStringLiteral("a.zip"), QByteArray("PK\x03\x04rest", 8));
        QCOMPARE(ReadFileHead(zip, 4), QByteArray("PK\x03\x04"));
        QCOMPARE(ReadFileHead(zip, 8), QByteArray("PK\x03\x04rest"));
        QVERIFY(ReadFileHead(zip, 9).isEmpty()); // fewer bytes than asked for
        // All five bytes can be read, but the result ends before the first zero byte, so a head
        // with zeros comes back shorter than asked for.
        QCOMPARE(ReadFileHead(tree.file(QStringLiteral("z"), QByteArray("AB\0CD", 5)), 5),
                 QByteArray("AB"));
        QVERIFY(ReadFileHead(zip, 0).isEmpty());
        // The file has 2,000 bytes, so the empty result comes from the limit of 1,024 and not from
        // a short file. The next check reads the file created here.
        QVERIFY(
            ReadFileHead(tree.file(QStringLiteral("big"), QByteArray(2000, 'b')), 1025).isEmpty());
        QCOMPARE(ReadFileHead(tree.path(QStringLiteral("big")), 1024), QByteArray(1024, 'b'));
        QVERIFY(ReadFileHead(tree.path(QStringLiteral("missing")), 4).isEmpty());
    }

    void passwords_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("empty") << QString();
        QTest::newRow("plain") << QStringLiteral("secret");
        // The length check counts UTF-8 bytes: these 10 characters take 14 bytes and give 28
        // encoded characters.
        QTest::newRow("accents") << QStringLiteral("pässwörd €");
        QTest::newRow("beyond 255 bytes") << QString(300, u'x');
        QString every;
        // Starts at 1 to leave out the null character. The 127 ASCII characters take one byte each
        // and the other 128 take two, 383 bytes in all.
        for (int i = 1; i < 256; ++i)
            every.append(QChar(i));
        QTest::newRow("every latin-1 character") << every;
    }
    void passwords()
    {
        QFETCH(QString, password);
        const QString encoded = EncodePassword(password);
        QCOMPARE(encoded.size(), password.toUtf8().size() * 2);
        QCOMPARE(DecodePassword(encoded), password);
        // Every string contains the empty one, so this check would fail for the empty password.
        if (!password.isEmpty())
            QVERIFY(!encoded.contains(password));
    }

    void passwordFormIsStable()
    {
        // Stored site files depend on the constants: a change here breaks them.
        const QString stored = QStringLiteral("v7p7pZtRhpXc7X9K");
        QCOMPARE(EncodePassword(QStringLiteral("ftp-pass")), stored);
        QCOMPARE(DecodePassword(stored), QStringLiteral("ftp-pass"));
        // Malformed input gives an empty string, which a caller cannot tell from a stored empty
        // password.
        QVERIFY(DecodePassword(QStringLiteral("K")).isEmpty());  // odd length
        QVERIFY(DecodePassword(QStringLiteral("K!")).isEmpty()); // not a digit of the table
    }

    void smallConversions()
    {
        QCOMPARE(ElfHashString(QString()), 0u);
        // The hash runs over the UTF-16 bytes, low byte first: 61 gives 0x61, then a shift by four
        // bits plus 00 gives 0x610.
        QCOMPARE(ElfHashString(QStringLiteral("a")), 0x610u); // bytes 61 00
        const quint32 hash = ElfHashString(QStringLiteral("a somewhat longer text to fold"));
        // The text is long enough to push bits into the top four, which the hash folds back and
        // clears after each byte.
        QCOMPARE(hash & 0xF0000000u, 0u);
        QVERIFY(hash != ElfHashString(QStringLiteral("a somewhat longer text to fole")));

        const uchar bytes[4] = {0x78, 0x56, 0x34, 0x12};
        // The lowest byte comes first. Counts above 4 are cut to 4, so asking for 9 below must not
        // read past the array.
        QCOMPARE(BufferToInt(bytes, 4), 0x12345678u);
        QCOMPARE(BufferToInt(bytes, 2), 0x5678u);
        QCOMPARE(BufferToInt(bytes, 0), 0u);
        QCOMPARE(BufferToInt(bytes, 9), 0x12345678u);
        // The two 0xEE bytes are guards: writing three bytes must leave out[3] alone, and a count
        // of 8 may change only the first four bytes.
        uchar out[5] = {0, 0, 0, 0xEE, 0xEE};
        IntToBuffer(0xAABBCCDDu, out, 3);
        QCOMPARE(out[0], uchar(0xDD));
        QCOMPARE(out[2], uchar(0xBB));
        QCOMPARE(out[3], uchar(0xEE));
        IntToBuffer(0xAABBCCDDu, out, 8);
        QCOMPARE(out[3], uchar(0xAA));
        QCOMPARE(out[4], uchar(0xEE));

        QStringList lines;
        for (int i = 0; i < 101; ++i)
            lines.append(QString::number(i));
        // Of the lines "0" to "100", the oldest 50 go at once, so 51 stay and "50" comes first.
        // The second call finds 51 lines, within the limit of 100, and removes nothing.
        TrimOldLines(lines, 100);
        QCOMPARE(lines.size(), 51);
        QCOMPARE(lines.first(), QStringLiteral("50"));
        TrimOldLines(lines, 100);
        QCOMPARE(lines.size(), 51);
    }
};

// Supplies a main() with a core application and no GUI, so no display is needed. The moc file is
// included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_ContentHelpers)
#include "tst_contenthelpers.moc"
