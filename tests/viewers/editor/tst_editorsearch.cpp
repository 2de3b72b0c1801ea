// The text page's search and replace over the shared search settings, its copy with rich text,
// its popup menu and what it offers for an empty or read-only text.
#include "viewers/editor/teditorform.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "foundation/languages.h"
#include "foundation/ui/twidemessageform.h"
#include "viewers/editor/tcommandsdatamodule.h"
#include "viewers/editor/teditorrtf.h"
#include "viewers/editor/ttextsearchdialog.h"
#include "viewers/editor/ttextsearchsettings.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Answers the program's message boxes in turn with the given results (then Cancel), keeping
// their texts.
class TMessageAnswers : public QObject
{
public:
    // A message box runs its own event loop and blocks the calling test, so the answers come from
    // a timer that keeps ticking inside that loop. Create the object before the call that asks.
    explicit TMessageAnswers(QList<int> answers)
        : fAnswers(std::move(answers))
    {
        connect(&fTimer, &QTimer::timeout, this, [this] {
            // The cast gives null for any other modal window, so a search dialog that is open at
            // the same time is left alone.
            auto *dialog = qobject_cast<TWideMessageForm *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // Without a label of that name the window title is kept instead, so that each answered
            // box still adds one entry and the count of questions holds.
            const auto *label = dialog->findChild<QLabel *>(QStringLiteral("Message"));
            texts << (label ? label->text() : dialog->windowTitle());
            // Once the list is used up, each further box gets Cancel. An unexpected question
            // therefore cannot hang the test, but shows as an extra entry in texts.
            dialog->done(fAnswers.isEmpty() ? int(mrCancel) : fAnswers.takeFirst());
        });
        fTimer.start(10);
    }
    QStringList texts;

private:
    QList<int> fAnswers;
    QTimer fTimer;
};

// The selection as (start, end) in characters of the control's text; (-1, -1) for none.
QPair<int, int> selection(const TEditorForm &page)
{
    // A bare caret counts as no selection; find() expects this pair when nothing was found.
    if (!page.SynEditor->hasSelectedText())
        return {-1, -1};
    // Scintilla counts positions in UTF-8 bytes, the tests in characters. In "äöü äöü" the second
    // word is at bytes 7 to 13, which come back as characters 4 to 7.
    const QByteArray utf8 = page.SynEditor->text().toUtf8();
    const auto chars = [&utf8](long position) {
        return int(QString::fromUtf8(utf8.left(position)).size());
    };
    // The start is the smaller position whichever end the caret is at, so matches found forwards
    // and backwards compare alike.
    return {chars(page.SynEditor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART)),
            chars(page.SynEditor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND))};
}

// Selects characters [start, end) of the control's text.
void select(TEditorForm &page, int start, int end)
{
    const QString text = page.SynEditor->text();
    // The way back from characters to bytes: in "äöü" character 1 is byte 2. The first position is
    // the anchor and the second the caret, so the caret ends at the end; equal values only place
    // the caret.
    page.SynEditor->SendScintilla(QsciScintillaBase::SCI_SETSEL,
                                  (unsigned long)text.left(start).toUtf8().size(),
                                  long(text.left(end).toUtf8().size()));
}

// Returns a reference, so that an assignment through it changes the very object the pages search
// with.
TTextSearchSettings &settings()
{
    return SharedSearchSettings();
}

} // namespace

// Each test makes a page of its own, but the search settings and the clipboard outlive the page.
// Whatever a test needs from them it must set itself or get from init().
class TestEditorSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // copy() writes its files into this directory.
        QVERIFY(fDir.isValid());
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
    }
    void cleanupTestCase()
    {
        FreeCommandsDataModule();
        FinalizeDiskFiles();
    }
    // Runs before each data row too. replace() sets neither case sensitivity nor whole words and
    // relies on the defaults restored here.
    void init() { settings() = TTextSearchSettings(); }

    // One search with the shared options: the match it selects, or none (the selection then
    // collapses towards the search's direction).
    void find_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<QString>("options"); // c: match case, w: whole words, r: expression,
                                              // b: backwards, f: from the caret, s: selection
        QTest::addColumn<int>("selStart");    // the selection before, in characters
        QTest::addColumn<int>("selEnd");
        QTest::addColumn<int>("foundStart"); // -1: nothing found
        QTest::addColumn<int>("foundEnd");
        // Read only for rows with foundStart -1; the 0 in the other rows is a filler.
        QTest::addColumn<int>("caret"); // where the caret ends when nothing is found

        // The caret at 8 must not matter without "f": a search from there would select 8 to 11
        // instead.
        QTest::newRow("whole text from the start") << "abc Abc abc"
                                                   << "abc"
                                                   << "" << 8 << 8 << 0 << 3 << 0;
        // The match at 0 lies before the caret at 1, and letter case is ignored, so "Abc" at 4 is
        // next.
        QTest::newRow("from the caret") << "abc Abc abc"
                                        << "abc"
                                        << "f" << 1 << 1 << 4 << 7 << 0;
        QTest::newRow("from the caret, match case") << "abc Abc abc"
                                                    << "abc"
                                                    << "cf" << 1 << 1 << 8 << 11 << 0;
        // The selection 0 to 2 stands for the match just found. The search goes on from its end,
        // so the same match does not come twice.
        QTest::newRow("past the previous match") << "abab"
                                                 << "ab"
                                                 << "f" << 0 << 2 << 2 << 4 << 0;
        // Without "f" a backward search starts at the end of the text, although the caret is at 0.
        QTest::newRow("backwards from the end") << "abc abc x"
                                                << "abc"
                                                << "b" << 0 << 0 << 4 << 7 << 0;
        // The caret at 5 is inside the second "abc" (4 to 7). A backward match has to end before
        // the caret, which leaves the first one.
        QTest::newRow("backwards from the caret") << "abc abc x"
                                                  << "abc"
                                                  << "bf" << 5 << 5 << 0 << 3 << 0;
        // The "cat" at 7 to 10 ends "concat" and has a letter before it, so the search passes on
        // to 11.
        QTest::newRow("whole words") << "cat concat cat"
                                     << "cat"
                                     << "wf" << 1 << 1 << 11 << 14 << 0;
        // "cat1" fits the expression at 1 to 5 but follows an "x"; the whole word rule holds for
        // expressions as well.
        QTest::newRow("expression, whole words") << "xcat1 cat2"
                                                 << "cat[0-9]"
                                                 << "rw" << 0 << 0 << 6 << 10 << 0;
        // The "ab" at 0 has a line break after it, not a digit. The break counts as one character,
        // which puts "ab12" at 6.
        QTest::newRow("expression within a line") << "ab\ncd ab12"
                                                  << "ab[0-9]+"
                                                  << "r" << 0 << 0 << 6 << 10 << 0;
        // Needs case folding for letters outside ASCII as well as the change from byte to
        // character positions.
        QTest::newRow("beyond ASCII") << "äöü äöü"
                                      << "ÄÖÜ"
                                      << "f" << 1 << 1 << 4 << 7 << 0;
        QTest::newRow("beyond ASCII, backwards, whole words") << "Grüße grüßen grüße x"
                                                              << "GRÜßE"
                                                              << "bw" << 0 << 0 << 13 << 18 << 0;
        // The first five letters of "grüßen" fit, but an "n" follows, so the word at 7 is the
        // match.
        QTest::newRow("beyond ASCII, whole words") << "grüßen Grüße"
                                                   << "grüße"
                                                   << "w" << 0 << 0 << 7 << 12 << 0;
        // The selection 2 to 9 cuts into the first and the last "abc"; only the middle one lies
        // wholly inside.
        QTest::newRow("selection only") << "abc abc abc"
                                        << "abc"
                                        << "s" << 2 << 9 << 4 << 7 << 0;
        // The old selection 1 to 5 collapses to its end, 5; the backward row below collapses it to
        // its start, 1.
        QTest::newRow("not found forwards") << "abc def"
                                            << "xyz"
                                            << "" << 1 << 5 << -1 << -1 << 5;
        QTest::newRow("not found backwards") << "abc def"
                                             << "xyz"
                                             << "b" << 1 << 5 << -1 << -1 << 1;
        // The only "abc" is behind the caret at 4. The search does not wrap round to it, and the
        // caret stays.
        QTest::newRow("not found after the caret") << "abc def"
                                                   << "abc"
                                                   << "f" << 4 << 4 << -1 << -1 << 4;
    }
    void find()
    {
        QFETCH(QString, text);
        QFETCH(QString, needle);
        QFETCH(QString, options);
        QFETCH(int, selStart);
        QFETCH(int, selEnd);
        QFETCH(int, foundStart);
        QFETCH(int, foundEnd);
        QFETCH(int, caret);
        // The settings are filled before the page is made, because the new page has to report
        // their SearchFromCursor as its own starting rule.
        settings().SearchText = needle;
        settings().SearchCaseSensitive = options.contains(u'c');
        settings().SearchWholeWords = options.contains(u'w');
        settings().SearchRegularExpression = options.contains(u'r');
        settings().SearchInSelectionOnly = options.contains(u's');
        settings().SearchFromCursor = options.contains(u'f');
        TEditorForm page;
        QCOMPARE(page.SearchFromCaret(), settings().SearchFromCursor);
        page.SynEditor->setText(text);
        // Starts from an unmodified document, so that the check at the end shows whether the
        // search itself changed it.
        page.SynEditor->setModified(false);
        select(page, selStart, selEnd);
        page.DoSearch(false, options.contains(u'b'));
        if (foundStart < 0)
            QCOMPARE(selection(page), qMakePair(-1, -1));
        else
            QCOMPARE(selection(page), qMakePair(foundStart, foundEnd));
        if (foundStart < 0) {
            const QPoint at = page.GetCaretPos();
            // The column counts from 1, the expected caret from 0. This works as a text offset
            // because the rows that find nothing have a single line.
            QCOMPARE(at.x() - 1, caret);
        }
        QCOMPARE(page.SynEditor->text(), text);
        QVERIFY(!page.GetModified());
    }

    // Find Next repeats the search from the last match; Find Previous goes back; without a search
    // text Find Previous changes nothing and asks nothing.
    void findNextAndPrevious()
    {
        TEditorForm page;
        page.SynEditor->setText(QStringLiteral("one two one two one"));
        select(page, 3, 3);
        {
            // The block ends the answering object, so that its timer cannot cancel a box opened
            // later in the test.
            TMessageAnswers none({});
            // The search text is still empty here, as init() left it.
            page.ExecFindPrev();
            QVERIFY(none.texts.isEmpty());
            QVERIFY(!QApplication::activeModalWidget());
        }
        QCOMPARE(page.GetCaretPos(), QPoint(4, 1));
        QVERIFY(!page.SynEditor->hasSelectedText());

        settings().SearchText = QStringLiteral("one");
        // The first Find Next covers the whole text; from then on it starts at the caret.
        page.ExecFindNext();
        // From the caret at 3 the match would have been 8 to 11; 0 to 3 shows that the whole text
        // was searched.
        QCOMPARE(selection(page), qMakePair(0, 3));
        QVERIFY(page.SearchFromCaret());
        page.ExecFindNext();
        QCOMPARE(selection(page), qMakePair(8, 11));
        page.ExecFindNext();
        QCOMPARE(selection(page), qMakePair(16, 19));
        // The match at 16 is selected. Going back has to start before it, or it would be found
        // again.
        page.ExecFindPrev();
        QCOMPARE(selection(page), qMakePair(8, 11));
    }

    // Replacing asks once per match (the question names the search text): Yes replaces, No
    // skips, No to all ends, Yes to all replaces the rest without asking. A match equal to its
    // replacement is passed over without a question. The run is one undo step.
    void replace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<QString>("with");
        QTest::addColumn<QString>("options");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("questions");

        // Cancel at the third question ends the run but keeps the replacement already made.
        QTest::newRow("yes, no, stop")
            << "a1 a2 a3"
            << "a"
            << "b"
            << "" << QList<int>{mrYes, mrNo, mrCancel} << "b1 a2 a3" << 3;
        QTest::newRow("no to all") << "a1 a2 a3"
                                   << "a"
                                   << "b"
                                   << "" << QList<int>{mrYes, mrNoToAll} << "b1 a2 a3" << 2;
        // Yes to all includes the match being asked about, so "a2" changes too, while "a1" keeps
        // its No.
        QTest::newRow("yes to all") << "a1 a2 a3 a4"
                                    << "a"
                                    << "bb"
                                    << "" << QList<int>{mrNo, mrYesToAll} << "a1 bb2 bb3 bb4" << 2;
        // The answers are used from the end of the text: Yes for "a3", No for "a2", Yes for "a1".
        QTest::newRow("backwards") << "a1 a2 a3"
                                   << "a"
                                   << "b"
                                   << "b" << QList<int>{mrYes, mrNo, mrYes} << "b1 a2 b3" << 3;
        QTest::newRow("backwards, yes to all")
            << "a1 a2 a3 a4"
            << "a"
            << "bb"
            << "b" << QList<int>{mrNo, mrYesToAll} << "bb1 bb2 bb3 a4" << 2;
        // The last line is asked about first and stays "a=b"; the two above it are swapped through
        // their groups.
        QTest::newRow("backwards, expression with groups")
            << "k=v\nx=y\na=b"
            << "(\\w)=(\\w)"
            << "\\2=\\1"
            << "rb" << QList<int>{mrNo, mrYesToAll} << "v=k\ny=x\na=b" << 2;
        // The replacement contains the search text. The search has to go on behind what it
        // inserted, or it would find its own "x" without end. The first "x" lies before the caret
        // at 1 and stays.
        QTest::newRow("growing text, from the caret")
            << "xx xx"
            << "x"
            << "xyx"
            << "f" << QList<int>{mrYesToAll} << "xxyx xyxxyx" << 1;
        // replace() selects characters 2 to 5, so three of the seven letters change.
        QTest::newRow("selection only") << "aaaaaaa"
                                        << "a"
                                        << "b"
                                        << "s" << QList<int>{mrYesToAll} << "aabbbaa" << 1;
        QTest::newRow("same text asks nothing") << "word word"
                                                << "word"
                                                << "word"
                                                << "" << QList<int>{} << "word word" << 0;
        // Case is ignored, so both words match. "Word" differs from the replacement and is asked
        // about; "word" is already equal to it.
        QTest::newRow("equal matches passed over") << "Word word"
                                                   << "word"
                                                   << "word"
                                                   << "" << QList<int>{mrYes} << "word word" << 1;
        QTest::newRow("expression with groups") << "k=v\nx=y"
                                                << "(\\w)=(\\w)"
                                                << "\\2=\\1"
                                                << "r" << QList<int>{mrYesToAll} << "v=k\ny=x" << 1;
        // The expression matches without covering a character. After each insertion the search has
        // to move on to the next line rather than match at the same place again.
        QTest::newRow("empty matches") << "ab\ncd"
                                       << "^"
                                       << "> "
                                       << "r" << QList<int>{mrYesToAll} << "> ab\n> cd" << 1;
        QTest::newRow("nothing found") << "abc"
                                       << "x"
                                       << "y"
                                       << "" << QList<int>{} << "abc" << 0;
    }
    void replace()
    {
        QFETCH(QString, text);
        QFETCH(QString, needle);
        QFETCH(QString, with);
        QFETCH(QString, options);
        QFETCH(QList<int>, answers);
        QFETCH(QString, result);
        QFETCH(int, questions);
        settings().SearchText = needle;
        settings().ReplaceText = with;
        settings().SearchRegularExpression = options.contains(u'r');
        settings().SearchInSelectionOnly = options.contains(u's');
        settings().SearchFromCursor = options.contains(u'f');
        TEditorForm page;
        page.SynEditor->setText(text);
        page.SynEditor->setModified(false);
        if (options.contains(u's'))
            select(page, 2, 5);
        else if (options.contains(u'f'))
            select(page, 1, 1);
        {
            TMessageAnswers answerer(answers);
            // Returns only when the last question is answered, so the list of texts is complete
            // for the checks below.
            page.DoSearch(true, options.contains(u'b'));
            QCOMPARE(answerer.texts.size(), questions);
            // The question shows the search text as typed, for an expression the expression itself
            // and not the text it matched.
            for (const QString &asked : answerer.texts)
                QCOMPARE(asked, FormatLangText(GetLangText(40279), {needle}));
        }
        QCOMPARE(page.SynEditor->text(), result);
        QCOMPARE(page.GetModified(), result != text);
        if (result != text) {
            // A single undo has to bring back the whole text, also after several replacements.
            page.ExecUndo();
            QCOMPARE(page.SynEditor->text(), text);
        }
    }

    // The replace dialog fills the shared settings; after OK the page replaces with them.
    void replaceThroughTheDialog()
    {
        TEditorForm page;
        page.SynEditor->setText(QStringLiteral("red green red"));
        page.show();
        bool filled = false;
        QTimer fill;
        // Set up before ExecReplace, which does not return while the dialog is open. The flag
        // keeps a later tick from filling in the dialog a second time.
        connect(&fill, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<TTextSearchDialog *>(QApplication::activeModalWidget());
            if (!dialog || filled)
                return;
            filled = true;
            dialog->cbSearchText->setEditText(QStringLiteral("red"));
            dialog->findChild<QComboBox *>(QStringLiteral("cbReplaceText"))
                ->setEditText(QStringLiteral("blue"));
            dialog->accept();
        });
        fill.start(10);
        // Runs beside the other timer but skips the search dialog, which is no message box; it
        // answers the question that follows.
        TMessageAnswers answers({mrYesToAll});
        QVERIFY(page.CanReplace());
        page.ExecReplace();
        QVERIFY(filled);
        QCOMPARE(page.SynEditor->text(), QStringLiteral("blue green blue"));
        QCOMPARE(settings().ReplaceText, QStringLiteral("blue"));
        QVERIFY(page.SearchFromCaret());
    }

    // Find is offered for any character, spaces too, not for an empty text; replace not in a
    // read-only page.
    void offered_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("find");
        QTest::addColumn<bool>("replace");
        QTest::newRow("empty") << "" << false << false << false;
        // Not one line has a character in it, so this counts as empty although the text has a
        // length.
        QTest::newRow("line breaks only") << "\n\n" << false << false << false;
        QTest::newRow("one line of spaces") << "   " << false << true << true;
        QTest::newRow("text") << "a" << false << true << true;
        QTest::newRow("read-only text") << "a" << true << true << false;
    }
    void offered()
    {
        QFETCH(QString, text);
        QFETCH(bool, readOnly);
        QFETCH(bool, find);
        QFETCH(bool, replace);
        TEditorForm page;
        page.SynEditor->setText(text);
        page.SynEditor->setReadOnly(readOnly);
        page.SynEditor->setCursorPosition(0, 0);
        QCOMPARE(page.CanFind(), find);
        QCOMPARE(page.CanFindNext(), find);
        QCOMPARE(page.CanFindPrev(), find);
        QCOMPARE(page.CanReplace(), replace);
    }

    // Copy puts the plain text on the clipboard and, with a highlighter, the same lines as rich
    // text in its colours.
    void copy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("rich");
        QTest::newRow("C++ file") << "code.cpp" << true;
        QTest::newRow("plain text") << "notes.txt" << false;
    }
    void copy()
    {
        QFETCH(QString, name);
        QFETCH(bool, rich);
        const QString path = fDir.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Holds what the checks below look for: letters beyond ASCII, braces, a tab and four line
        // ends.
        file.write(QStringLiteral("int main() // Grüße {x}\n{\n\treturn 0;\n}\n").toUtf8());
        file.close();
        TEditorForm page;
        QVERIFY(page.OpenFile(DiskFileFromPathEx(path), false, false, true));
        QCOMPARE(page.SynEditor->lexer() != nullptr, rich);
        // Removes the previous row's data, so that old rich text cannot pass for this row's.
        QApplication::clipboard()->clear();
        page.ExecSelectAll();
        page.ExecCopy();
        const QMimeData *data = QApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(data->text(), page.SynEditor->text());
        QCOMPARE(data->hasFormat(QStringLiteral("text/rtf")), rich);
        if (!rich)
            return;
        // The page shows every style in the desktop's fixed font at 13 pixels.
        const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
        for (int style = 0; style < 128; ++style) {
            // Style numbers the lexer does not use have an empty description and are skipped.
            if (page.SynEditor->lexer()->description(style).isEmpty())
                continue;
            const QFont font = page.SynEditor->lexer()->font(style);
            QCOMPARE(font.family(), fixed);
            // Scintilla sizes styles in points only: a font given in pixels showed as a speck.
            QVERIFY(qAbs(QFontInfo(font).pixelSize() - 13) <= 1);
            QVERIFY(
                page.SynEditor->SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZEFRACTIONAL, style)
                > 0);
        }
        const QByteArray rtf = data->data(QStringLiteral("text/rtf"));
        QVERIFY2(rtf.startsWith("{\\rtf1"), rtf.constData());
        // The semicolon before the first colour leaves entry 0 to the reader's default, so the
        // page's colours count from 1.
        QVERIFY(rtf.contains("{\\colortbl;\\red"));
        // The comment and the keyword in colours of their own.
        QVERIFY(rtf.contains("\\cf2"));
        // "ü" is 252 and "ß" is 223; the question mark after each is what a reader without Unicode
        // support shows.
        QVERIFY(rtf.contains("Gr\\u252?\\u223?e \\{x\\}"));
        QVERIFY(rtf.contains("\\par\n\\tab "));
        // One for each line end. The count goes by substring, so a "\pard" in the output would be
        // counted as well.
        QCOMPARE(rtf.count("\\par"), 4);
    }

    // The writer's escapes: braces and backslashes, control characters, characters beyond the
    // 16-bit range as two, the negative numbers RTF reads for the upper half.
    void rtfEscapes()
    {
        // Both runs are red, and the colour table checked below holds that colour once.
        const QByteArray rtf = WriteEditorRtf(
            {{QStringLiteral("a\\{b}\t\x01"), Qt::red}, {QStringLiteral("\uFFFD😀\n"), Qt::red}},
            QStringLiteral("Mono {x}"),
            13);
        QVERIFY2(rtf.contains("{\\fonttbl{\\f0\\fmodern Mono \\{x\\};}}"), rtf.constData());
        QVERIFY(rtf.contains("{\\colortbl;\\red255\\green0\\blue0;}"));
        // RTF gives font sizes in half points: 13 pixels at 96 dpi are 9.75 points, or 19.5 half
        // points, rounded to 20.
        QVERIFY(rtf.contains("\\fs20 "));
        QVERIFY(rtf.contains("a\\\\\\{b\\}\\tab ?"));
        // The numbers are signed 16-bit: U+FFFD is 65533 - 65536 = -3. The emoji is the pair D83D
        // and DE00, 55357 and 56832, which become -10179 and -8704.
        QVERIFY(rtf.contains("\\u-3?\\u-10179?\\u-8704?\\par"));
        QVERIFY(!rtf.contains('\x01'));
    }

    // A right click in the text opens the page's menu of the commands module's edit actions.
    void popupMenu()
    {
        TEditorForm page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        TCommandsDataModule *commands = CommandsDataModule();
        QList<QAction *> actions;
        for (QAction *action : page.pmnuEditor->actions()) {
            if (!action->isSeparator())
                actions << action;
        }
        // Compares pointers and order: the menu has to hold the module's own action objects, not
        // copies with the same captions.
        QCOMPARE(actions,
                 (QList<QAction *>{commands->actEditUndo,
                                   commands->actEditRedo,
                                   commands->actEditCut,
                                   commands->actEditCopy,
                                   commands->actEditPaste,
                                   commands->actEditDelete,
                                   commands->actEditSelectAll}));
        QWidget *viewport = page.SynEditor->viewport();
        // Sent to the viewport, the child widget that receives mouse input in a scroll area.
        QContextMenuEvent event(
            QContextMenuEvent::Mouse, QPoint(5, 5), viewport->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(viewport, &event);
        QTRY_VERIFY(page.pmnuEditor->isVisible());
        page.pmnuEditor->close();
    }

private:
    // Deletes the directory and the files in it when the test object goes.
    QTemporaryDir fDir;
};

QTEST_MAIN(TestEditorSearch)
#include "tst_editorsearch.moc"
