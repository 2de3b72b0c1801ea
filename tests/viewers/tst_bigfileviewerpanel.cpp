// The big-file view: the rows a screen shows in each mode, the scroll rules with their limits, the
// search across block borders with its progress box, a 5 GiB sparse file, a file another process
// changes underneath, the wheel, a finger's swipe and the keys. The picture of a hex screen with a
// highlighted match is kept where ZELVO_SHOT_PNG names (else in the temporary folder).
#include "viewers/tbigfileviewerpanel.h"

#include "tests/common/temptree.h"
#include "tests/common/testgate.h"
#include "tests/common/touchswipe.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPointingDevice>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QScroller>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <sys/stat.h>

// Lets the enum travel in a QVariant, which the test tables need for their "mode" column.
Q_DECLARE_METATYPE(TQuickViewMode)

namespace {

// Builds the text expected of a hex row: the offset in at least eight digits, the byte pairs, then
// the characters. Offset 32 with "ef", LF and "abcde" gives "00000020 | 65 66 0A 61 62 63 64 65 |
// ef.abcde". The text is added after toUpper, so it keeps its case.
QString hexRow(qint64 offset, const QByteArray &bytes, const QString &text)
{
    QString pairs;
    for (const char c : bytes)
        pairs += QStringLiteral("%1 ").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0'));
    return QStringLiteral("%1 | ").arg(offset, 8, 16, QLatin1Char('0')).toUpper() + pairs.toUpper()
           + QStringLiteral("| ") + text;
}

QStringList texts(const std::vector<TBigFileRow> &rows)
{
    QStringList out;
    for (const TBigFileRow &row : rows)
        out << row.text;
    return out;
}

// Lines of seven bytes: no offset that is a multiple of ten is a line start.
QByteArray sevenByteLines(qint64 size)
{
    QByteArray bytes;
    bytes.reserve(size);
    // Whole lines are added until the size is reached, then the surplus is cut, so the last line
    // may lack its end: 40 bytes are five lines and "abcde".
    while (bytes.size() < size)
        bytes += "abcdef\n";
    bytes.truncate(size);
    return bytes;
}

// Counts the pixels of pure blue, the colour of the match's highlight; blended pixels at the edge
// of a letter do not count.
int countBlue(const QImage &image)
{
    int blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            blue += image.pixel(x, y) == QColor(Qt::blue).rgb();
    return blue;
}

} // namespace

// The rows, the scroll rules and the byte search are tested on TBigFileViewerCore, with the grid
// given in numbers and thus free of fonts and window sizes. The other tests drive
// TBigFileViewerPanel, whose grid depends on the font, so they take NumberOfRows and
// NumberOfColumns from it.
class TestBigFileViewerPanel : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void rows_data();
    void rows();
    void scroll_data();
    void scroll();
    void openTakesOnlyRegularFiles_data();
    void openTakesOnlyRegularFiles();
    void findBytesAcrossBlockBorders_data();
    void findBytesAcrossBlockBorders();
    void findSteps();
    void findBoxCancelsAtOnce_data();
    void findBoxCancelsAtOnce();
    void panelDeletedWhileSearching();
    void fiveGiBSparseFile();
    void fileChangedByAnotherProcess();
    void wheelPagesPerNotch();
    void swipeGlidesOnAfterRelease();
    void keysAndBarActAlike_data();
    void keysAndBarActAlike();
    void hexMatchPicture();

private:
    // One tree serves the whole run, so each test has file names of its own; the rows of one table
    // reuse theirs.
    TempTree fTree;
};

void TestBigFileViewerPanel::cleanup()
{
    // The hook belongs to the class, not to one core, and the tests set it to a lambda that refers
    // to their local gate. It is cleared after each test, failed ones included, or the next search
    // would call it with the gate gone.
    TBigFileViewerCore::FindBlockHook() = {};
    // A worker still in the pool ends here and does not run on into the next test.
    QThreadPool::globalInstance()->waitForDone();
}

void TestBigFileViewerPanel::rows_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<TQuickViewMode>("mode");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("nextLineLength");

    QTest::newRow("hex, 10 bytes: one row of 10 pairs")
        << QByteArray("0123456789") << qvmHex << 16 << 5
        << QStringList{hexRow(0, "0123456789", "0123456789")} << 10;
    // 25 bytes: the first row holds 16 of them, with CR and LF shown as dots, and the second the
    // other nine.
    const QByteArray lineEnds("ab\r\ncd\n0123456789ABCDEFGH");
    QTest::newRow("hex, CR and LF take a column as '.'")
        << lineEnds << qvmHex << 16 << 5
        << QStringList{hexRow(0, lineEnds.left(16), "ab..cd.012345678"),
                       hexRow(16, lineEnds.mid(16), "9ABCDEFGH")}
        << 16;
    // The last column is the length of the first row, 4 bytes, and not the 11 bytes of the whole
    // line with its end.
    QTest::newRow("text, a long line wraps and line down takes the first row")
        << QByteArray("abcdefghij\nxy") << qvmText << 4 << 9
        << QStringList{"abcd", "efgh", "ij", "xy"} << 4;
    // The 4 bytes to the next line are "ab" with CR and LF. The two LF after "g" give the empty
    // row.
    QTest::newRow("text, CR LF, CR and LF each end one row; the last line has no end")
        << QByteArray("ab\r\ncd\ref\ng\n\nh") << qvmText << 20 << 9
        << QStringList{"ab", "cd", "ef", "g", "", "h"} << 4;
    QTest::newRow("text, NumberOfRows + 1 rows")
        << QByteArray("1\n2\n3\n4\n5\n") << qvmText << 20 << 2 << QStringList{"1", "2", "3"} << 2;
    // A valid UTF-8 sequence is one character in one column; other high bytes are Windows-1252.
    QTest::newRow("text, UTF-8 and Windows-1252")
        << QByteArray("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80|\xE9t\x80\xC0\xAF\x01\t\xC3") << qvmText
        << 40 << 3
        << QStringList{QString::fromUtf8(
               "\u00e9\u20ac\U0001F600|\u00e9t\u20ac\u00c0\u00af..\u00c3")}
        << 18;
    // Three characters of 2, 3 and 4 bytes fill the three columns, so the next row starts at byte
    // 9.
    QTest::newRow("text, a four-byte character takes one column")
        << QByteArray("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80x") << qvmText << 3 << 3
        << QStringList{QString::fromUtf8("\u00e9\u20ac\U0001F600"), "x"} << 9;
    QTest::newRow("binary, one byte a column")
        << QByteArray("\xC3\xA9\r\nz") << qvmBinary << 4 << 3
        << QStringList{QString::fromUtf8("\u00c3\u00a9.."), "z"} << 4;
    // No bytes give no rows at all, not one empty row, and there is nothing to step over.
    QTest::newRow("empty file") << QByteArray() << qvmText << 10 << 3 << QStringList{} << 0;
}

void TestBigFileViewerPanel::rows()
{
    QFETCH(QByteArray, content);
    QFETCH(TQuickViewMode, mode);
    QFETCH(int, columns);
    QFETCH(int, rows);
    TBigFileViewerCore core;
    QVERIFY(core.OpenFile(fTree.file("rows", content)));
    core.SetQuickViewMode(mode);
    core.SetGrid(columns, rows);
    QTEST(texts(core.Layout()), "expected");
    QTEST(core.NextLineLength(), "nextLineLength");
}

void TestBigFileViewerPanel::scroll_data()
{
    // Each step is an action, "thumb=S" a thumb released at S; tops lists the top after each.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<TQuickViewMode>("mode");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<qint64>>("tops");

    // These 200 bytes keep the rows under test away from the end of the file, where the limit on
    // the top would stop line down: the last 100 bytes have to stay below the top.
    const QByteArray tail = QByteArray("z\n").repeated(100);
    // The wrapped line takes two steps of 4 bytes and one of 3, "ij" with its LF, to byte 11; "xy"
    // and its LF lead to 14.
    QTest::newRow("text, line down by the first row of a wrapped line")
        << QByteArray("abcdefghij\nxy\n") + tail << qvmText << 4 << 3
        << QStringList{"down", "down", "down", "down"} << QList<qint64>{4, 8, 11, 14};
    // The third step up finds the top at 0 already and leaves it there.
    QTest::newRow("text, line up in an LF file goes one line back")
        << QByteArray("first line\nsecond\nthird line\n") + tail << qvmText << 40 << 3
        << QStringList{"down", "down", "up", "up", "up"} << QList<qint64>{11, 18, 11, 0, 0};
    QTest::newRow("text, line up in a CR LF file goes one line back")
        << QByteArray("first\r\nsecond\r\n\r\nthird\r\n") + tail << qvmText << 40 << 3
        << QStringList{"down", "down", "down", "up", "up", "up"}
        << QList<qint64>{7, 15, 17, 15, 7, 0};
    // A third of 20 x 6 is 40 bytes; the line before 40 starts at 35, the one before 30 at 28.
    QTest::newRow("text, pages end at line starts")
        << sevenByteLines(1000) << qvmText << 20 << 6 << QStringList{"pgdn", "pgdn", "pgup", "pgup"}
        << QList<qint64>{35, 70, 28, 0};
    // Half a screen is 10 * 16 / 2 = 80 bytes, so page down goes from 16 to 96. At the bottom half
    // a screen would give 920, but the limit of 100 bytes is stricter and gives 900.
    QTest::newRow("hex, rows and half screens; bottom keeps 100 bytes")
        << sevenByteLines(1000) << qvmHex << 16 << 10
        << QStringList{"down", "pgdn", "up", "pgup", "pgup", "bottom", "top"}
        << QList<qint64>{16, 96, 80, 0, 0, 900, 0};
    // A screen is 80 * 30 = 2400 bytes; a third of it is 800.
    QTest::newRow("text, bottom of 1 MiB is a third of a screen before the end")
        << sevenByteLines(1 << 20) << qvmText << 80 << 30 << QStringList{"bottom"}
        << QList<qint64>{(1 << 20) - 800};
    QTest::newRow("binary, bottom of 1 MiB is half a screen before the end")
        << sevenByteLines(1 << 20) << qvmBinary << 80 << 30 << QStringList{"bottom"}
        << QList<qint64>{(1 << 20) - 1200};
    // Half a screen is only 20 bytes here, so the 100-byte limit decides: 300 - 100 = 200. Line
    // down and the thumb at its end cannot get past it either.
    QTest::newRow("binary, bottom never closer than 100 bytes")
        << sevenByteLines(300) << qvmBinary << 10 << 4
        << QStringList{"bottom", "down", "thumb=30000"} << QList<qint64>{200, 200, 200};
    // The thumb runs from 0 to 30,000. Step 1 of a million bytes is 33.3, rounded to 33; step
    // 15,000 is byte 500,000, which lies inside a line of seven bytes.
    QTest::newRow("text, thumb in the middle is the proportional byte, not a line start")
        << sevenByteLines(1000000) << qvmText << 80 << 30 << QStringList{"thumb=15000", "thumb=1"}
        << QList<qint64>{500000, 33};
    // With fewer than 100 bytes the limit would fall below zero, so the top is held at 0.
    QTest::newRow("text, a 50-byte file stays at its top")
        << sevenByteLines(50) << qvmText << 10 << 4
        << QStringList{"down", "pgdn", "bottom", "thumb=30000"} << QList<qint64>{0, 0, 0, 0};
    QTest::newRow("hex, an empty file stays at its top")
        << QByteArray() << qvmHex << 16 << 4 << QStringList{"down", "bottom", "thumb=15000", "up"}
        << QList<qint64>{0, 0, 0, 0};
}

void TestBigFileViewerPanel::scroll()
{
    QFETCH(QByteArray, content);
    QFETCH(TQuickViewMode, mode);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(QStringList, steps);
    QFETCH(QList<qint64>, tops);
    TBigFileViewerCore core;
    QVERIFY(core.OpenFile(fTree.file("scroll", content)));
    core.SetQuickViewMode(mode);
    core.SetGrid(columns, rows);
    static const QHash<QString, TBigFileScroll> actions{
        {"down", TBigFileScroll::LineDown},
        {"up", TBigFileScroll::LineUp},
        {"pgdn", TBigFileScroll::PageDown},
        {"pgup", TBigFileScroll::PageUp},
        {"top", TBigFileScroll::Top},
        {"bottom", TBigFileScroll::Bottom},
    };
    for (int i = 0; i < steps.size(); ++i) {
        core.Layout(); // a paint between steps, as on screen
        if (steps[i].startsWith("thumb="))
            core.Scroll(TBigFileScroll::Thumb, steps[i].mid(6).toInt());
        else
            core.Scroll(actions.value(steps[i]));
        QVERIFY2(core.Position() == tops[i],
                 qPrintable(QStringLiteral("step %1 (%2): top %3, expected %4")
                                .arg(i)
                                .arg(steps[i])
                                .arg(core.Position())
                                .arg(tops[i])));
        const qint64 size = content.size();
        // The scroll bar shows the top as its share of 30,000, rounded to the nearest step: the
        // top 33 in a million bytes gives (990,000 + 500,000) / 1,000,000 = 1, the thumb it came
        // from. An empty file gives 0, without a division by its size.
        QCOMPARE(core.ScrollBarPosition(), size ? int((tops[i] * 30000 + size / 2) / size) : 0);
    }
}

void TestBigFileViewerPanel::openTakesOnlyRegularFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("opens");
    const QString fifo = fTree.path("fifo");
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QTest::newRow("regular") << fTree.file("regular", "abc") << true;
    // The row holds only the path; the link itself is made in the next line, before the test runs
    // on any row.
    QTest::newRow("link to a regular file") << fTree.path("link") << true;
    QFile::link(fTree.path("regular"), fTree.path("link"));
    QTest::newRow("missing") << fTree.path("missing") << false;
    QTest::newRow("folder") << fTree.folder("folder") << false;
    // A plain blocking open for reading would wait here until somebody opened the other end, and
    // the test would hang.
    QTest::newRow("FIFO without a writer") << fifo << false;
    QTest::newRow("device") << QStringLiteral("/dev/zero") << false;
}

void TestBigFileViewerPanel::openTakesOnlyRegularFiles()
{
    QFETCH(QString, path);
    QFETCH(bool, opens);
    TBigFileViewerPanel panel;
    panel.resize(300, 200);
    QCOMPARE(panel.OpenFile(path), opens);
    // A position of -1 means that no file is open; 0 is the top of an open one.
    QCOMPARE(panel.Position(), opens ? 0 : -1);
    QCOMPARE(panel.VisibleRows().size(), size_t(opens ? 1 : 0));
    QVERIFY(!panel.grab().isNull()); // paints with and without a file
    // A screen reader reads the rows.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&panel);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Value), opens ? QStringLiteral("abc") : QString());
}

void TestBigFileViewerPanel::findBytesAcrossBlockBorders_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("at");
    // The needle has 6 bytes. A delta of -6 puts it just before the border, 0 just after it, and
    // those from -5 to -1 across it: with -3, "NEE" ends one block and "DLE" begins the next. The
    // start of 1000 shifts the borders, as blocks are counted from where the search begins.
    const qint64 block = TBigFileViewerCore::kFindBlock;
    // Around the end of the first block (start + block) and of the second.
    for (const qint64 start : {qint64(0), qint64(1000)})
        for (const qint64 delta : {-6, -5, -3, -1, 0, 1})
            for (const qint64 n : {1, 2})
                QTest::addRow("start %lld, block %lld %+lld", start, n, delta)
                    << start << start + n * block + delta;
    QTest::newRow("at the start") << qint64(77) << qint64(77);
    QTest::newRow("last bytes of the file") << qint64(0) << 3 * block - 6;
}

void TestBigFileViewerPanel::findBytesAcrossBlockBorders()
{
    QFETCH(qint64, start);
    QFETCH(qint64, at);
    const QByteArray needle("NEEDLE");
    // The filler is the needle's first letter, so each byte before the match is a false start that
    // the search has to give up without skipping the real one.
    QByteArray content(3 * TBigFileViewerCore::kFindBlock, 'N');
    content.replace(at, needle.size(), needle);
    QFile file(fTree.file("blocks", content));
    QVERIFY(file.open(QIODevice::ReadOnly));
    std::atomic<bool> cancel{false};
    // A match exactly at the start counts. Begun one byte later, the search must run to the end of
    // the file and answer -1.
    QCOMPARE(TBigFileViewerCore::FindBytes(file.handle(), needle, start, cancel), at);
    QCOMPARE(TBigFileViewerCore::FindBytes(file.handle(), needle, at + 1, cancel), qint64(-1));
}

void TestBigFileViewerPanel::findSteps()
{
    // Matches across the 1 KiB and the 1 MiB border, and one more; hex mode puts the top on them.
    QByteArray content(3 << 20, '\0');
    // The first begins 3 bytes before 1 KiB and the second 3 bytes before 1 MiB, so each border
    // cuts the needle in half.
    const QList<qint64> matches{1021, (1 << 20) - 3, (2 << 20) + 5};
    for (const qint64 at : matches)
        content.replace(at, 6, "NEEDLE");
    TBigFileViewerPanel panel;
    panel.resize(400, 300);
    QVERIFY(panel.OpenFile(fTree.file("find", content)));
    panel.SetQuickViewMode(qvmHex);
    for (const qint64 at : matches) {
        // The same text again goes on behind the last match. After the third one the search does
        // not wrap round to the first, so the next call answers false.
        QVERIFY(panel.FindText("NEEDLE"));
        QCOMPARE(panel.Position(), at);
    }
    QVERIFY(!panel.FindText("NEEDLE"));
    QCOMPARE(panel.Position(), matches.last()); // not found: the top stays
    QVERIFY(panel.FindText("EEDL"));            // a new text starts at the top of the screen
    // The top stands on the N of the last match, so "EEDL" is found one byte further on.
    QCOMPARE(panel.Position(), matches.last() + 1);
    panel.Scroll(TBigFileScroll::Top); // so does a scroll
    QVERIFY(panel.FindText("EEDL"));
    QCOMPARE(panel.Position(), matches.first() + 1);
    QVERIFY(!panel.FindText("needle")); // bytes, case and all
    QVERIFY(!panel.FindText(QString()));

    // Text mode shows the match a row below the top, at a line start.
    QByteArray lines = sevenByteLines(4000);
    // 3500 is 500 * 7, so the match stands at a line start and its line keeps its LF.
    lines.replace(3500, 6, "NEEDLE");
    QVERIFY(panel.OpenFile(fTree.file("findtext", lines)));
    panel.SetQuickViewMode(qvmText);
    QVERIFY(panel.FindText("NEEDLE"));
    const std::vector<TBigFileRow> rows = panel.VisibleRows();
    QCOMPARE(panel.Position() % 7, 0);
    // At least one row's worth of bytes lies above the match. With 50 columns the top may be 3450
    // at most, and the highest line start up to there is 3444.
    QVERIFY(panel.Position() <= 3500 - panel.NumberOfColumns());
    QVERIFY(std::any_of(rows.begin(), rows.end(), [](const TBigFileRow &row) {
        return row.text.contains("NEEDLE");
    }));
}

void TestBigFileViewerPanel::findBoxCancelsAtOnce_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Escape") << true;
}

void TestBigFileViewerPanel::findBoxCancelsAtOnce()
{
    QFETCH(bool, escape);
    // Declared before the panel and so destroyed after it: the gate is still there while the panel
    // goes.
    TGate gate;
    // Holds the search's worker at a block, while this thread goes on and can use the box.
    TBigFileViewerCore::FindBlockHook() = [&](qint64) {
        gate.Wait();
    };
    QByteArray content = sevenByteLines(5000);
    content.replace(4000, 6, "NEEDLE");
    TBigFileViewerPanel panel;
    panel.resize(400, 300);
    panel.show();
    QVERIFY(panel.OpenFile(fTree.file("held", content)));
    QSignalSpy done(&panel, &TBigFileViewerPanel::FindDone);
    // StartFind returns while the search still runs; its end is told by FindDone.
    QVERIFY(panel.StartFind("NEEDLE"));
    QVERIFY(!panel.StartFind("NEEDLE")); // one search at a time
    QTRY_VERIFY_WITH_TIMEOUT(panel.FindProgressBox() && panel.FindProgressBox()->isVisible(),
                             60000);
    QVERIFY(gate.Reached());
    QCOMPARE(done.count(), 0);
    // A guarded pointer, as the panel deletes the box itself; it turns null once that has
    // happened, which may be later than the signal.
    QPointer<QDialog> box = panel.FindProgressBox();
    if (escape)
        QTest::keyClick(box, Qt::Key_Escape);
    else
        QTest::mouseClick(box->findChild<QPushButton *>(), Qt::LeftButton);
    // Ended while the worker is still held: the box is gone and nothing moved.
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).toBool(), false);
    QVERIFY(!panel.FindRunning());
    QCOMPARE(panel.Position(), 0);
    QTRY_VERIFY(!box);
    // The order matters: the worker is let go, then it ends, and only then are its queued events
    // delivered. Without all three steps the checks below would pass before a late answer could
    // arrive.
    gate.Open();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(done.count(), 1); // the held worker's late answer is dropped
    QCOMPARE(panel.Position(), 0);
}

void TestBigFileViewerPanel::panelDeletedWhileSearching()
{
    // The window closes while its search is held: the worker's late answer finds no panel, and a
    // caller waiting in FindText gets false.
    TGate gate;
    TBigFileViewerCore::FindBlockHook() = [&](qint64) {
        gate.Wait();
    };
    auto *panel = new TBigFileViewerPanel;
    QVERIFY(panel->OpenFile(fTree.file("deleted", sevenByteLines(5000))));
    // Runs inside the event loop in which FindText waits, and waits there itself until the worker
    // is held.
    QTimer::singleShot(0, panel, [&] {
        QVERIFY(QTest::qWaitFor([&] { return gate.Reached(); }, 60000));
        // FindText of this very panel is still on the stack, so after its wait it has to notice
        // the deletion before it touches a member.
        delete panel;
    });
    QVERIFY(!panel->FindText("abc"));
    gate.Open();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

void TestBigFileViewerPanel::fiveGiBSparseFile()
{
    const qint64 size = 5LL << 30;
    // 4,831,838,208, more than 32 bits can hold, so an offset cut to 32 bits anywhere on the way
    // would show.
    const qint64 marker = size / 10 * 9; // 4.5 GiB
    const QString path = fTree.file("sparse");
    {
        // Resizing leaves a hole that reads as zeros and takes hardly any disk space. The end of
        // the block closes the file, so both texts are written out before the panel opens it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(size));
        QVERIFY(file.seek(marker));
        QCOMPARE(file.write("MARKER-AT-4.5"), 13);
        QVERIFY(file.seek(size - 7));
        QCOMPARE(file.write("THE-END"), 7);
    }
    TBigFileViewerPanel panel;
    panel.resize(500, 300);
    panel.show();
    QVERIFY(panel.OpenFile(path));
    panel.SetQuickViewMode(qvmHex);
    QScrollBar *bar = panel.ScrollBar();

    panel.Scroll(TBigFileScroll::Bottom);
    // Half the rows, rounded down, of 16 bytes each: with 15 rows the top is 112 bytes before the
    // end. The file's size is a multiple of 16, so the last row is full and ends with the file's
    // last byte.
    QCOMPARE(panel.Position(), size - panel.NumberOfRows() / 2 * 16);
    QVERIFY(panel.VisibleRows().back().text.endsWith("THE-END"));
    QCOMPARE(bar->value(), 30000);

    // The thumb dragged to 29,999 and let go.
    bar->setSliderDown(true);
    bar->setSliderPosition(29999);
    bar->setSliderDown(false);
    // Rounded to the nearest byte, 5,368,530,163. In hex that is 13FFD44F3, nine digits, so the
    // offset grows beyond its usual eight.
    const qint64 thumbTop = (29999 * size + 15000) / 30000;
    QCOMPARE(panel.Position(), thumbTop);
    QCOMPARE(bar->value(), 29999);
    QVERIFY(panel.VisibleRows().front().text.startsWith(
        QString::number(thumbTop, 16).toUpper().rightJustified(9, '0') + " | "));

    panel.Scroll(TBigFileScroll::Top);
    QVERIFY(panel.FindText("MARKER-AT-4.5"));
    QCOMPARE(panel.Position(), marker);
    // The marker lies at nine tenths of the file, and so does the thumb.
    QCOMPARE(bar->value(), 27000);
    // The marker has 13 bytes; the three zero bytes that fill its row appear as dots.
    QVERIFY(panel.VisibleRows().front().text.endsWith("MARKER-AT-4.5..."));
}

void TestBigFileViewerPanel::fileChangedByAnotherProcess()
{
    const QString path = fTree.file("growing", sevenByteLines(1000));
    TBigFileViewerPanel panel;
    panel.resize(400, 300);
    panel.show();
    QVERIFY(panel.OpenFile(path));
    panel.SetQuickViewMode(qvmHex);
    // True only when the program ended in time and with exit code 0.
    const auto run = [](const QString &program, const QStringList &arguments) {
        QProcess process;
        process.start(program, arguments);
        return process.waitForFinished(60000) && process.exitCode() == 0;
    };

    // The path is handed over as $0 and not pasted into the script, so the shell does not
    // interpret its characters.
    QVERIFY(run("sh", {"-c", "printf 'APPENDED-END' >> \"$0\"", path}));
    panel.Scroll(TBigFileScroll::Bottom);
    // 1000 bytes and the 12 appended make 1012: the scroll goes by the file's present size and not
    // by the one it had when opened.
    QCOMPARE(panel.Position(), 1012 - panel.NumberOfRows() / 2 * 16);
    QVERIFY(panel.VisibleRows().back().text.endsWith("APPENDED-END"));

    // Shrunk under the top: the next paint shows the new end and reads nothing past it.
    QVERIFY(run("truncate", {"-s", "40", path}));
    QVERIFY(!panel.grab().isNull());
    QCOMPARE(panel.Position(), 0);
    QCOMPARE(panel.ScrollBar()->value(), 0);
    const std::vector<TBigFileRow> rows = panel.VisibleRows();
    // The 40 bytes left make rows of 16, 16 and 8. The last begins at 32, inside the fifth line,
    // and so reads "ef", LF, "abcde".
    QCOMPARE(rows.size(), size_t(3));
    QCOMPARE(rows.back().text, hexRow(32, sevenByteLines(40).mid(32), "ef.abcde"));
    panel.Scroll(TBigFileScroll::Bottom);
    QCOMPARE(panel.Position(), 0);
}

void TestBigFileViewerPanel::wheelPagesPerNotch()
{
    TBigFileViewerPanel panel;
    panel.resize(400, 300);
    panel.show();
    QVERIFY(panel.OpenFile(fTree.file("wheel", sevenByteLines(100000))));
    panel.Scroll(TBigFileScroll::PageDown);
    const qint64 onePage = panel.Position();
    panel.Scroll(TBigFileScroll::Top);
    // If a page did not move the top, the comparisons below would hold without the wheel doing
    // anything.
    QVERIFY(onePage > 0);

    const auto wheel = [&](int delta) {
        const QPointF at(10, 10);
        QWheelEvent event(at,
                          panel.viewport()->mapToGlobal(at),
                          QPoint(),
                          QPoint(0, delta),
                          Qt::NoButton,
                          Qt::NoModifier,
                          Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(panel.viewport(), &event);
    };
    // Ten touchpad steps of 12 units, towards the user, make one page down.
    for (int i = 0; i < 9; ++i)
        wheel(-12);
    // Nine steps add up to 108, short of the 120 units of a notch; the tenth completes it. The
    // parts must be summed, not dropped or each taken for a page.
    QCOMPARE(panel.Position(), 0);
    wheel(-12);
    QCOMPARE(panel.Position(), onePage);
    // A notch away from the user pages up.
    wheel(120);
    QCOMPARE(panel.Position(), 0);
}

void TestBigFileViewerPanel::swipeGlidesOnAfterRelease()
{
    TBigFileViewerPanel panel;
    panel.resize(400, 300);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // 100,000 lines, far more than the swipe covers, so the end of the file does not stop the
    // glide.
    QVERIFY(panel.OpenFile(fTree.file("swipe", sevenByteLines(700000))));
    QWidget *viewport = panel.viewport();
    const QPoint finger(0, -200); // upwards
    // Starts 100 pixels below the centre and ends 100 above it, so the finger's way lies evenly
    // about the middle of the view.
    const QPoint from = viewport->rect().center() - finger / 2;
    // More lines than the finger's way covers.
    qint64 pixels = 0;
    QVERIFY2(SwipeGlidesOn(
                 viewport,
                 from,
                 finger,
                 [&] { return panel.Position() / 7 * QFontMetrics(viewport->font()).height(); },
                 &pixels),
             qPrintable(QString::number(pixels)));
    // Whole lines of seven bytes.
    QCOMPARE(panel.Position() % 7, 0);
}

void TestBigFileViewerPanel::keysAndBarActAlike_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("barAction");
    QTest::addColumn<TBigFileScroll>("action");
    QTest::newRow("Down") << int(Qt::Key_Down) << 0 << int(QAbstractSlider::SliderSingleStepAdd)
                          << TBigFileScroll::LineDown;
    QTest::newRow("Up") << int(Qt::Key_Up) << 0 << int(QAbstractSlider::SliderSingleStepSub)
                        << TBigFileScroll::LineUp;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 0
                               << int(QAbstractSlider::SliderPageStepAdd)
                               << TBigFileScroll::PageDown;
    QTest::newRow("Page Up") << int(Qt::Key_PageUp) << 0 << int(QAbstractSlider::SliderPageStepSub)
                             << TBigFileScroll::PageUp;
    QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << int(Qt::ControlModifier)
                               << int(QAbstractSlider::SliderToMinimum) << TBigFileScroll::Top;
    QTest::newRow("Ctrl+End") << int(Qt::Key_End) << int(Qt::ControlModifier)
                              << int(QAbstractSlider::SliderToMaximum) << TBigFileScroll::Bottom;
}

void TestBigFileViewerPanel::keysAndBarActAlike()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, barAction);
    QFETCH(TBigFileScroll, action);
    TBigFileViewerPanel panel;
    panel.resize(400, 300);
    panel.show();
    QVERIFY(panel.OpenFile(fTree.file("keys", sevenByteLines(100000))));
    const auto middle = [&] {
        // Half the thumb's way is byte 50,000 of 100,000. Each of the three runs starts there,
        // with the rows read anew, so only the way the action is given differs.
        panel.Scroll(TBigFileScroll::Thumb, 15000);
        panel.VisibleRows();
    };
    middle();
    panel.Scroll(action);
    const qint64 expected = panel.Position();
    // Guards the comparisons below: if the action left the top alone, a dead key would pass as
    // well.
    QVERIFY(expected != 50000);

    middle();
    QTest::keyClick(&panel, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(panel.Position(), expected);

    middle();
    panel.ScrollBar()->triggerAction(QAbstractSlider::SliderAction(barAction));
    QCOMPARE(panel.Position(), expected);
    // The bar must show the panel's new top and not a step of its own. Adding half the size rounds
    // to the nearest step: a top of 99,000 gives 29,700.
    QCOMPARE(panel.ScrollBar()->value(), int((expected * 30000 + 50000) / 100000));
}

void TestBigFileViewerPanel::hexMatchPicture()
{
    QByteArray content;
    for (int i = 0; content.size() < 4000; ++i)
        content += QStringLiteral("%1 INFO request served in %2 ms\r\n")
                       .arg(i, 5)
                       .arg(i * 7 % 300)
                       .toLatin1();
    content.replace(1500, 13, "FATAL: no disk");
    TBigFileViewerPanel panel;
    panel.resize(640, 360);
    panel.show();
    QVERIFY(panel.OpenFile(fTree.file("log", content)));
    panel.SetQuickViewMode(qvmHex);
    // 9,000 of 30,000 puts the top near byte 1,200. The match at 1,500 lies behind it, where a
    // search from the top of the screen finds it.
    panel.Scroll(TBigFileScroll::Thumb, 9000); // a screen above the match
    // No pure blue before the search, so what is counted afterwards comes from the highlight.
    QCOMPARE(countBlue(panel.grab().toImage()), 0);
    QVERIFY(panel.FindText("FATAL"));
    const QImage picture = panel.grab().toImage();
    QVERIFY(countBlue(picture) > 0);
    QString path = qEnvironmentVariable("ZELVO_SHOT_PNG");
    if (path.isEmpty())
        path = fTree.path("bigfile-hex-match.png");
    // The picture's format follows from the file name's suffix, so a path from the environment
    // needs one that Qt can write.
    QVERIFY(picture.save(path));
}

QTEST_MAIN(TestBigFileViewerPanel)
#include "tst_bigfileviewerpanel.moc"
