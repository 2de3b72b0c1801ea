// The text compare window over real files: aligned panes with their line codes and colours,
// placeholders that saving drops, typed lines that it keeps, the edit timer, navigation, block
// copies and deletes, the questions on closing, a read-only window, files saved byte for byte in
// their encoding, an archive's file put back, and a long comparison cancelled from its box.
#include "viewers/diff/ttextdiffform.h"

#include "archives/storage/tzelvo7ziparchive.h"
#include "controls/taerobutton.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/ui/twidemessageform.h"
#include "viewers/diff/tdiff.h"
#include "viewers/diff/textcompare.h"
#include "viewers/itemfetch.h"

#include "tests/common/temptree.h"
#include "tests/common/testgate.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

using Form = TTextDiffForm;

// A file that can't be opened gives a text of its own, so it can't pass for an empty file where a
// test expects no bytes at all, as emptyFileAgainstThreeLines() does.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Answers the program's message boxes with a scripted list of results (the last one repeats),
// keeping their texts and the window that was active when each was asked.
class TAnswerer : public QObject
{
public:
    // A modal box runs its own event loop inside the call under test, so the answer has to come
    // from a timer that ticks in that loop. The timer polls every 10 ms from construction until
    // the answerer is destroyed, which is why the tests give each answerer a scope of its own.
    explicit TAnswerer(QList<int> answers)
        : fAnswers(std::move(answers))
    {
        connect(&fTimer, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<TWideMessageForm *>(QApplication::activeModalWidget());
            // Nothing to answer yet: no modal window, one of another class, or a box still being
            // shown. The answers stay untouched until a later tick.
            if (!dialog || !dialog->isVisible())
                return;
            const auto *label = dialog->findChild<QLabel *>(QStringLiteral("Message"));
            texts << (label ? label->text() : dialog->windowTitle());
            // The box's parent may be a child widget; window() leads up to its top-level window,
            // which the tests compare with the form. A box without a parent is noted as null.
            owners << (dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr);
            // Answers are taken off while more than one is left, so {mrNo} serves two questions in
            // a row. An empty list gives 0.
            const int answer = fAnswers.size() > 1 ? fAnswers.takeFirst() : fAnswers.value(0);
            dialog->done(answer);
        });
        fTimer.start(10);
    }
    QStringList texts;
    QList<QWidget *> owners;

private:
    QList<int> fAnswers;
    QTimer fTimer;
};

// One kind per pane line, placeholders included. A final break in the file adds no entry:
// "a\nb\nc\n" gives three kinds.
QList<quint32> kinds(const Form &form, int side)
{
    QList<quint32> result;
    for (int line = 0; line < form.Pane(side)->lines(); ++line)
        result << Form::CodeKind(form.LineCodeOf(side, line));
    return result;
}

// The pane's lines without their line feed. A placeholder comes out as an empty string, just as an
// empty line of the file does; line codes are needed to tell the two apart.
QStringList paneTexts(const Form &form, int side)
{
    QStringList result;
    for (int line = 0; line < form.Pane(side)->lines(); ++line) {
        QString text = form.Pane(side)->text(line);
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        result << text;
    }
    return result;
}

// Selects whole lines, counted from 0. The focus matters as much as the selection, since the block
// buttons work on the pane that has it. text() includes the line's break, so the selection takes
// that in as well.
void selectLines(QsciScintilla *pane, int first, int last)
{
    pane->setFocus();
    pane->setSelection(first, 0, last, pane->text(last).size());
}

} // namespace

// Qt Test runs the slots in the order declared, calling a function once for each row of its _data
// slot, with cleanup() after every run. The runs share the temporary tree and the folder counter,
// so each works in folders of its own.
class TestTextDiffForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        // Set before the paths are reset and the modules start, so that what they derive from it
        // lies in the temporary tree.
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fTree.folder(QStringLiteral("config"))));
        ResetProgramPaths();
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
        RegisterStorageFolderClasses();
        RegisterArchiveStorages();
    }
    void cleanupTestCase()
    {
        // Storages are deleted while the classes behind them are still registered; the rest is
        // undone in the reverse order of initTestCase().
        GlobalFolders().Storages().DeleteAllStorages();
        UnregisterArchiveStorages();
        UnregisterStorageFolderClasses();
        FinalizeDiskFiles();
    }
    void cleanup()
    {
        // The hooks capture locals of the test function by reference, and those are gone once it
        // returns, also when a failed check ended it early. The hook is therefore dropped before
        // anything else here.
        Form::SetWorkerHook({});
        for (Form *form : Form::Forms()) {
            form->SetReadOnly(true); // closes without a question
            delete form;
        }
        // Workers can outlast the window that started them. Waiting for both counts to reach zero
        // keeps one test's background work out of the next.
        QTRY_COMPARE(Form::PendingComparisons(), 0);
        QTRY_COMPARE(PendingItemTransfers(), 0);
    }

    void alignment_data();
    void alignment();
    void placeholdersAndTypedLines();
    void paneFillOfChanges();
    void editsCompareAtTheThirdTick();
    void recompareBuildsLinesOnWorker();
    void navigation_data();
    void navigation();
    void blockCopies();
    void deleteMarksSidesThatLostLines();
    void closingAsksPerModifiedSide();
    void readOnlyWindow();
    void savedBytes_data();
    void savedBytes();
    void emptyFileAgainstThreeLines();
    void archiveFileSavedBack();
    void longComparisonCancelled();
    void panesFillBetweenEvents();
    void readingShowsProgressAndCancels();
    void comparedByteByByte_data();
    void comparedByteByByte();
    void coloursInPanesAndOverview();
    void leftPaneTrimsEditedLines();
    void commentsAreNavy();
    void programEndClosesWindows();

private:
    // A window comparing two new files with these bytes; null when a step failed.
    Form *compare(const QByteArray &left, const QByteArray &right, bool show = false)
    {
        // The counter goes up once per call and the second path reuses it, so both files share a
        // folder. After a second call in the same test, leftPath() and rightPath() name the newer
        // pair.
        const QString one = fTree.file(QStringLiteral("c%1/left.txt").arg(++fCount), left);
        const QString two = fTree.file(QStringLiteral("c%1/right.txt").arg(fCount), right);
        auto *form = new Form;
        const auto first = DiskFileFromPathEx(one);
        const auto second = DiskFileFromPathEx(two);
        // Both sides must be loaded before Compare1Click(). On failure the form is deleted here,
        // so the caller's null check is enough.
        if (!form->DoOpenFile(1, first.get()) || !form->DoOpenFile(2, second.get())) {
            delete form;
            return nullptr;
        }
        // Needed by tests that click buttons, depend on the focus or look at pixels; the others
        // work on a form that is never shown.
        if (show) {
            form->resize(800, 500);
            form->show();
            form->activateWindow();
            if (!QTest::qWaitForWindowActive(form)) {
                delete form;
                return nullptr;
            }
        }
        if (!form->Compare1Click()) {
            delete form;
            return nullptr;
        }
        return form;
    }
    QString leftPath() const { return fTree.path(QStringLiteral("c%1/left.txt").arg(fCount)); }
    QString rightPath() const { return fTree.path(QStringLiteral("c%1/right.txt").arg(fCount)); }

    TempTree fTree;
    // Also counted up by comparedByteByByte(), which puts the number into folder names of its own.
    int fCount = 0;
};

// The kinds are 0 for same, 1 for added, 2 for modified and 3 for deleted. Both panes carry the
// same kind on a line, whichever side holds the placeholder. The status text counts blocks of
// changes, not lines.
void TestTextDiffForm::alignment_data()
{
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QByteArray>("right");
    QTest::addColumn<QList<quint32>>("leftKinds");
    QTest::addColumn<QList<quint32>>("rightKinds");
    QTest::addColumn<QString>("status");
    QTest::newRow("identical") << QByteArray("a\nb\nc\n") << QByteArray("a\nb\nc\n")
                               << QList<quint32>{0, 0, 0} << QList<quint32>{0, 0, 0} << "  0 ";
    // The first two lines differ in blanks alone and count as the same; "Begin" against "begin" is
    // the single change.
    QTest::newRow("blanks equal, case modified")
        << QByteArray("\tif (x)\n  y = 1 \nBegin\n") << QByteArray("    if (x)\ny=1\nbegin\n")
        << QList<quint32>{0, 0, 2} << QList<quint32>{0, 0, 2} << "  1 ";
    // The panes become a, b, c, empty and a, empty, c, d: "b" is deleted and "d" added, which
    // makes two changes on four lines.
    QTest::newRow("added, deleted")
        << QByteArray("a\nb\nc\n") << QByteArray("a\nc\nd\n") << QList<quint32>{0, 3, 0, 1}
        << QList<quint32>{0, 3, 0, 1} << "  2 ";
}

void TestTextDiffForm::alignment()
{
    QFETCH(QByteArray, left);
    QFETCH(QByteArray, right);
    QFETCH(QList<quint32>, leftKinds);
    QFETCH(QList<quint32>, rightKinds);
    QFETCH(QString, status);
    Form *form = compare(left, right);
    QVERIFY(form);
    QCOMPARE(kinds(*form, 1), leftKinds);
    QCOMPARE(kinds(*form, 2), rightKinds);
    QCOMPARE(form->StatusText(3), status);
    // The form isn't shown here, so isVisible() would be false whatever the comparison did;
    // isHidden() tells whether the panel itself was hidden.
    QVERIFY(!form->pnlDisplay->isHidden());
    // Marker colours stand exactly on the coloured lines.
    for (int side : {1, 2}) {
        for (int line = 0; line < form->Pane(side)->lines(); ++line) {
            const unsigned markers = form->Pane(side)->markersAtLine(line);
            const quint32 kind = Form::CodeKind(form->LineCodeOf(side, line));
            // markersAtLine() returns a bit mask and the marker's number is the kind: a modified
            // line, kind 2, gives 1 << 2 = 4. A line that is the same must have no marker, hence 0
            // rather than 1 << 0.
            QCOMPARE(markers, kind ? 1u << kind : 0u);
        }
    }
}

void TestTextDiffForm::placeholdersAndTypedLines()
{
    Form *form = compare("a\nc\n", "a\nb\nc\n");
    QVERIFY(form);
    QCOMPARE(paneTexts(*form, 1), QStringList({"a", "", "c"}));
    QCOMPARE(form->LineCodeOf(1, 1), Form::LineCode(Form::lkAdded, 0));
    QCOMPARE(form->LineCodeOf(2, 1), Form::LineCode(Form::lkAdded, 2));
    // Saved as it is, the placeholder goes again.
    QVERIFY(form->SaveSide(1));
    QCOMPARE(readAll(leftPath()), QByteArray("a\nc\n"));

    // Typed into, the placeholder is a line of the file.
    form->SynEdit1->setCursorPosition(1, 0);
    QTest::keyClicks(form->SynEdit1, QStringLiteral("typed"));
    QVERIFY(form->IsModified(1));
    // Typing clears the whole code. That sets the line apart from a placeholder, which has a
    // change kind beside its number 0, and the save below writes it out.
    QCOMPARE(form->LineCodeOf(1, 1), 0u);
    QVERIFY(form->SaveSide(1));
    QCOMPARE(readAll(leftPath()), QByteArray("a\ntyped\nc\n"));
    QVERIFY(!form->IsModified(1));

    // A new line typed at a line's end gets a code of its own; the lines below keep theirs.
    form->SynEdit2->setCursorPosition(0, 1);
    QTest::keyClick(form->SynEdit2, Qt::Key_Return);
    QCOMPARE(form->SynEdit2->lines(), 4);
    QCOMPARE(form->LineCodeOf(2, 1), 0u);
    QCOMPARE(form->LineCodeOf(2, 2), Form::LineCode(Form::lkAdded, 2));
    // "c" now stands one pane line lower but keeps number 3: the number is that of the file as it
    // was compared, not the position in the pane.
    QCOMPARE(form->LineCodeOf(2, 3), Form::LineCode(Form::lkSame, 3));
    // Joined again, the line below goes with its code.
    QTest::keyClick(form->SynEdit2, Qt::Key_Backspace);
    QCOMPARE(form->SynEdit2->lines(), 3);
    QCOMPARE(form->LineCodeOf(2, 1), Form::LineCode(Form::lkAdded, 2));
}

// What the panes are filled with, from the engine's changes: each side's lines in order with
// empty placeholders where the other side has lines, in UTF-8 whatever the characters; a side
// without placeholders gets no text (its pane holds its lines already).
void TestTextDiffForm::paneFillOfChanges()
{
    // The accented letters take two bytes in UTF-8, and the character beyond the basic plane takes
    // two QChars but four bytes. Sizes or offsets counted in characters would therefore give a
    // wrong text.
    const QStringList left{"same", "gone \u00e9", "\U0001F600 kept", "old"};
    const QStringList right{"same", "\U0001F600 kept", "new \u00fc", "added"};
    // Indexes count from 0: the delete takes left[1], the modify pairs left[3] with right[2], and
    // the add takes right[3]. Lines that no record covers pair up as the same, here left[2] with
    // right[1].
    const std::vector<TChangeRec> changes{
        {ckDelete, 1, 0, 1}, {ckModify, 3, 2, 1}, {ckAdd, 4, 3, 1}};
    const Form::TPaneFill fill = Form::BuildPaneFill(left, right, changes);
    QCOMPARE(fill.ChangeCount, 3);
    const QStringList leftPane{"same", "gone \u00e9", "\U0001F600 kept", "old", ""};
    const QStringList rightPane{"same", "", "\U0001F600 kept", "new \u00fc", "added"};
    // The lines are joined by line feeds with no break after the last. The left pane's closing
    // placeholder thus shows as a text that ends in a line feed.
    QCOMPARE(fill.Text[0], leftPane.join(u'\n').toUtf8());
    QCOMPARE(fill.Text[1], rightPane.join(u'\n').toUtf8());
    using C = std::vector<quint32>;
    // The numbers follow each file and placeholders don't use one up: the kept line is 3 on the
    // left and 2 on the right, the modified pair 4 and 3.
    QCOMPARE(fill.Codes[0],
             (C{Form::LineCode(Form::lkSame, 1),
                Form::LineCode(Form::lkDeleted, 2),
                Form::LineCode(Form::lkSame, 3),
                Form::LineCode(Form::lkModified, 4),
                Form::LineCode(Form::lkAdded, 0)}));
    QCOMPARE(fill.Codes[1],
             (C{Form::LineCode(Form::lkSame, 1),
                Form::LineCode(Form::lkDeleted, 0),
                Form::LineCode(Form::lkSame, 2),
                Form::LineCode(Form::lkModified, 3),
                Form::LineCode(Form::lkAdded, 4)}));

    const Form::TPaneFill added
        = Form::BuildPaneFill({"a", "c"}, {"a", "b \u00e9", "c"}, {{ckAdd, 1, 1, 1}});
    QVERIFY(!added.Placeholders[1]);
    QVERIFY(added.Text[1].isEmpty());
    QCOMPARE(added.Text[0], QByteArray("a\n\nc"));
}

void TestTextDiffForm::editsCompareAtTheThirdTick()
{
    Form *form = compare("one\ntwo\n", "one\n2\n");
    QVERIFY(form);
    QCOMPARE(kinds(*form, 1), QList<quint32>({0, 2}));
    // Connected after the first comparison, so the count starts at zero and covers just those that
    // follow the edits.
    QSignalSpy compared(form, &Form::Compared);
    form->SynEdit2->setCursorPosition(1, 0);
    QTest::keyClicks(form->SynEdit2, QStringLiteral("two"));
    // The line reads "two2" after the typing. Position 4 is its start, behind "one" and the break,
    // and 3 more skip "two"; the one byte deleted is the old "2".
    form->SynEdit2->SendScintilla(QsciScintillaBase::SCI_DELETERANGE, 4 + 3, 1);
    QCOMPARE(paneTexts(*form, 2), QStringList({"one", "two"}));
    QVERIFY(form->Timer1->isActive());
    // The timer's interval is the pause; its ticks are driven here.
    form->UpdateSynEdit();
    form->UpdateSynEdit();
    QCOMPARE(compared.count(), 0);
    // Another keystroke starts the count again.
    QTest::keyClick(form->SynEdit2, Qt::Key_End);
    // The blank is the edit that sets the count back; the End key merely moves the caret. Without
    // the reset, the first of the next two ticks would be the third and would compare.
    QTest::keyClicks(form->SynEdit2, QStringLiteral(" "));
    form->UpdateSynEdit();
    form->UpdateSynEdit();
    QCOMPARE(compared.count(), 0);
    form->UpdateSynEdit();
    QCOMPARE(compared.count(), 1);
    QVERIFY(!form->Timer1->isActive());
    // The right line is now "two " with a blank at its end, which the comparison ignores, so no
    // difference is left.
    QCOMPARE(kinds(*form, 1), QList<quint32>({0, 0}));
    // Comparing saves nothing: the side stays modified until it is written.
    QVERIFY(form->IsModified(2));

    // A block copy changes a pane but starts no comparison.
    Form *other = compare("x\ny\n", "x\nz\n", true);
    QVERIFY(other);
    selectLines(other->SynEdit2, 1, 1);
    QTest::mouseClick(other->btnMoveBlockLeft, Qt::LeftButton);
    QCOMPARE(paneTexts(*other, 1), QStringList({"x", "z"}));
    QVERIFY(!other->Timer1->isActive());
}

// After an edit, the lines compared are built from the panes by the worker, not before it starts:
// the window handles an event posted from the worker while the lines are still the old ones. The
// lines built are those the panes show, whatever their line ends, placeholders left out.
void TestTextDiffForm::recompareBuildsLinesOnWorker()
{
    // The left file mixes CR LF, a lone CR and LF, and has no final break; the right one has an
    // additional line, so the left pane holds a placeholder too. Both must stay out of the lines
    // compared.
    Form *form = compare("one\r\ntwo\rthree\n\nfour", "one\n2\nthree\nadded\n\nfour\n");
    QVERIFY(form);
    const QStringList before = form->SideLines(2);
    form->SynEdit2->setCursorPosition(1, 0);
    QTest::keyClicks(form->SynEdit2, QStringLiteral("x"));
    // Inserted at the very start and ended by a lone CR, this makes a new first line "cr" on the
    // left.
    form->SynEdit1->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 0UL, "cr\r");
    QVERIFY(form->Timer1->isActive());
    // Taken from the panes before the ticks, as the measure for what the worker builds from them.
    const QStringList expected[2] = {form->PaneLines(1), form->PaneLines(2)};
    QVERIFY(expected[1].contains(QStringLiteral("x2")));

    TGate gate;
    QObject probe;
    QStringList seen;
    bool handled = false;
    // The hook runs on the worker and holds it at the gate. The call it posts goes to probe, which
    // lives in the test's thread, and that call alone opens the gate. The comparison can go on
    // only if the window handles events while it waits; otherwise the test would hang here.
    Form::SetWorkerHook([&] {
        QMetaObject::invokeMethod(
            &probe,
            [&] {
                seen = form->SideLines(2);
                handled = true;
                gate.Open();
            },
            Qt::QueuedConnection);
        gate.Wait();
    });
    QSignalSpy compared(form, &Form::Compared);
    // The third tick starts the comparison and returns when it is done, so the signal can be
    // counted right after the loop.
    for (int tick = 0; tick < 3; ++tick)
        form->UpdateSynEdit();
    QCOMPARE(compared.count(), 1);
    QVERIFY(handled);
    QCOMPARE(seen, before);
    QCOMPARE(form->SideLines(1), expected[0]);
    QCOMPARE(form->SideLines(2), expected[1]);
    // The panes have been filled anew with aligned lines and placeholders, yet the lines read back
    // from them are the same as before.
    QCOMPARE(form->PaneLines(2), expected[1]);
}

// Carets and results count lines from 0. Going forward lands on the first line of the next run,
// going back on the last line of the run before: from 2, inside the run 2-3, next gives 6; from 6,
// previous gives 3. Where there is no such run the caret stays.
void TestTextDiffForm::navigation_data()
{
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("next");
    QTest::addColumn<int>("expected");
    // Left kinds: 0 0 2 2 0 0 2 (lines 2-3 and 6 differ).
    QTest::newRow("next from inside a run") << 2 << true << 6;
    QTest::newRow("next from just above a run") << 1 << true << 2;
    QTest::newRow("next from the last run stays in it") << 6 << true << 6;
    QTest::newRow("previous from inside a run") << 6 << false << 3;
    QTest::newRow("previous from just above a run") << 5 << false << 3;
    QTest::newRow("previous from the first run moves nothing") << 3 << false << 3;
    QTest::newRow("previous above every run moves nothing") << 1 << false << 1;
}

void TestTextDiffForm::navigation()
{
    QFETCH(int, caret);
    QFETCH(bool, next);
    QFETCH(int, expected);
    Form *form = compare("a\nb\nc\nd\ne\nf\ng\n", "a\nb\nC\nD\ne\nf\nG\n");
    QVERIFY(form);
    QCOMPARE(kinds(*form, 1), QList<quint32>({0, 0, 2, 2, 0, 0, 2}));
    // Both carets start on the same line, so the result doesn't depend on which pane the form
    // takes as the current one.
    form->SynEdit1->setCursorPosition(caret, 0);
    form->SynEdit2->setCursorPosition(caret, 0);
    if (next)
        form->btnNextDiffClick();
    else
        form->btnPrevDiffClick();
    // The start values match no expected line, so a position that was not filled in would fail the
    // check.
    int line = -1, index = -1;
    form->SynEdit1->getCursorPosition(&line, &index);
    QCOMPARE(line, expected);
    form->SynEdit2->getCursorPosition(&line, &index);
    QCOMPARE(line, expected);
}

void TestTextDiffForm::blockCopies()
{
    Form *form = compare("a\nb\nc\nd\n", "a\nB\nC\nd\ne\n", true);
    QVERIFY(form);
    selectLines(form->SynEdit2, 1, 2);
    QTest::mouseClick(form->btnMoveBlockLeft, Qt::LeftButton);
    // The button took no focus: the block is still the right pane's.
    QVERIFY(form->SynEdit2->hasFocus());
    QCOMPARE(paneTexts(*form, 1), QStringList({"a", "B", "C", "d", ""}));
    // The copied lines lose their codes on both sides, so their difference is no longer marked.
    // The source pane's text is untouched, and that side does not count as modified.
    QCOMPARE(form->LineCodeOf(1, 1), 0u);
    QCOMPARE(form->LineCodeOf(2, 2), 0u);
    QVERIFY(form->IsModified(1));
    QVERIFY(!form->IsModified(2));

    // Copied across, a placeholder stays one: saving the right side drops the added line.
    selectLines(form->SynEdit1, 4, 4);
    QTest::mouseClick(form->btnMoveBlockRight, Qt::LeftButton);
    QCOMPARE(paneTexts(*form, 2), QStringList({"a", "B", "C", "d", ""}));
    QVERIFY(form->SaveSide(2));
    QCOMPARE(readAll(rightPath()), QByteArray("a\nB\nC\nd\n"));
    QVERIFY(form->SaveSide(1));
    QCOMPARE(readAll(leftPath()), QByteArray("a\nB\nC\nd\n"));
}

void TestTextDiffForm::deleteMarksSidesThatLostLines()
{
    Form *form = compare("a\nc\n", "a\nb\nc\n", true);
    QVERIFY(form);
    // The selected line is a placeholder on the left and "b" on the right. Deleting takes the line
    // out of both panes, which keeps them aligned.
    selectLines(form->SynEdit1, 1, 1);
    QTest::mouseClick(form->btnDelete, Qt::LeftButton);
    QCOMPARE(paneTexts(*form, 1), QStringList({"a", "c"}));
    QCOMPARE(paneTexts(*form, 2), QStringList({"a", "c"}));
    // The left side lost a placeholder and no line of its file, so there is nothing to save; the
    // right side lost "b".
    QVERIFY(!form->IsModified(1));
    QVERIFY(form->IsModified(2));
    QCOMPARE(form->LineCodeOf(1, 1), Form::LineCode(Form::lkSame, 2));
    QVERIFY(form->SaveSide(2));
    QCOMPARE(readAll(rightPath()), QByteArray("a\nc\n"));
}

void TestTextDiffForm::closingAsksPerModifiedSide()
{
    // A QPointer, because the window deletes itself after it has closed; the test needs to see
    // both that it is still there and that it has gone.
    QPointer<Form> form = compare("a\n", "b\n", true);
    QVERIFY(form);
    form->SynEdit1->setCursorPosition(0, 1);
    QTest::keyClicks(form->SynEdit1, QStringLiteral("1"));
    form->SynEdit2->setCursorPosition(0, 1);
    QTest::keyClicks(form->SynEdit2, QStringLiteral("2"));
    {
        // Cancel at the first question ends the closing: the right side is not asked about and the
        // window stays.
        TAnswerer answerer({mrCancel});
        QVERIFY(!form->close());
        QCOMPARE(answerer.texts.size(), 1);
        QVERIFY(answerer.texts.at(0).contains(leftPath()));
        QCOMPARE(answerer.owners.value(0), form.data());
    }
    QVERIFY(form);
    {
        // The single answer repeats, so both sides are asked about, left before right, and neither
        // is saved.
        TAnswerer answerer({mrNo});
        QVERIFY(form->close());
        QCOMPARE(answerer.texts.size(), 2);
        QVERIFY(answerer.texts.at(1).contains(rightPath()));
    }
    // close() returns before the window has to be gone, so the deletion is awaited with events
    // running.
    QTRY_VERIFY(!form);
    QCOMPARE(readAll(leftPath()), QByteArray("a\n"));
}

void TestTextDiffForm::readOnlyWindow()
{
    QPointer<Form> form = compare("a\nb\n", "a\nc\n", true);
    QVERIFY(form);
    form->SetReadOnly(true);
    const QStringList left = paneTexts(*form, 1);
    const QStringList right = paneTexts(*form, 2);
    form->SynEdit1->setFocus();
    QTest::keyClicks(form->SynEdit1, QStringLiteral("typed"));
    selectLines(form->SynEdit2, 1, 1);
    QTest::mouseClick(form->btnMoveBlockLeft, Qt::LeftButton);
    // A disabled button ignores the mouse, so the click above can't reach the handler. Called
    // directly, with the delete button as its argument, the handler itself has to refuse the
    // change.
    form->btnMoveBlockLeftClick(form->btnDelete);
    QCOMPARE(paneTexts(*form, 1), left);
    QCOMPARE(paneTexts(*form, 2), right);
    for (TAeroButton *button : {form->btnSaveLeft,
                                form->btnSaveRight,
                                form->AeroButton1,
                                form->btnMoveBlockLeft,
                                form->btnMoveBlockRight,
                                form->btnDelete})
        QVERIFY(!button->isEnabled());
    QVERIFY(!form->SaveSide(1));
    QCOMPARE(readAll(leftPath()), QByteArray("a\nb\n"));
    // No question is expected. Should one come up, it is answered and its text kept, so the test
    // fails at the checks below instead of waiting in the box.
    TAnswerer answerer({mrCancel});
    QVERIFY(form->close());
    QVERIFY(answerer.texts.isEmpty());
}

void TestTextDiffForm::savedBytes_data()
{
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QByteArray>("expected");
    // The right side's second line ("X") is copied over the left's.
    QTest::newRow("LF") << QByteArray("a\nb\nc\n") << QByteArray("a\nX\nc\n");
    // The right file uses LF, but the copied "X" has to take the line end of the file it goes
    // into.
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\nc\r\n") << QByteArray("a\r\nX\r\nc\r\n");
    QTest::newRow("no final break") << QByteArray("a\nb\nc") << QByteArray("a\nX\nc");
    // The byte order mark at the front and the two-byte units must both come back; only the unit
    // of the replaced letter differs.
    QTest::newRow("UTF-16 LE with mark") << QByteArray::fromHex("fffe61000a0062000a0063000a00")
                                         << QByteArray::fromHex("fffe61000a0058000a0063000a00");
    // A lone byte e9 before a line feed is not valid UTF-8, so the file has to be read and written
    // in a single-byte encoding.
    QTest::newRow("Windows-1252") << QByteArray("caf\xe9\nb\nc\n") << QByteArray("caf\xe9\nX\nc\n");
}

void TestTextDiffForm::savedBytes()
{
    QFETCH(QByteArray, left);
    QFETCH(QByteArray, expected);
    Form *form = compare(left, "caf\xc3\xa9\nX\nc\n", true);
    QVERIFY(form);
    selectLines(form->SynEdit2, 1, 1);
    QTest::mouseClick(form->btnMoveBlockLeft, Qt::LeftButton);
    QVERIFY(form->IsModified(1));
    QVERIFY(form->SaveSide(1));
    QCOMPARE(readAll(leftPath()), expected);
}

void TestTextDiffForm::emptyFileAgainstThreeLines()
{
    Form *form = compare("", "a\nb\nc\n", true);
    QVERIFY(form);
    // Three added lines in a row are three marked lines on each side but one change in the status.
    QCOMPARE(kinds(*form, 2), QList<quint32>({1, 1, 1}));
    QCOMPARE(kinds(*form, 1), QList<quint32>({1, 1, 1}));
    QCOMPARE(form->StatusText(3), QStringLiteral("  1 "));
    // Saved untouched, the empty file stays empty.
    QVERIFY(form->SaveSide(1));
    // The left pane shows three placeholders, and none of them may turn into a line break in the
    // file.
    QCOMPARE(readAll(leftPath()), QByteArray());
    // Copied over, the placeholders become lines of the file. The empty file has no line ends of
    // its own to follow; the result has line feeds and a final break.
    selectLines(form->SynEdit2, 0, 2);
    QTest::mouseClick(form->btnMoveBlockLeft, Qt::LeftButton);
    QVERIFY(form->SaveSide(1));
    QCOMPARE(readAll(leftPath()), QByteArray("a\nb\nc\n"));
}

void TestTextDiffForm::archiveFileSavedBack()
{
    const QString in = fTree.folder(QStringLiteral("zip"));
    fTree.file(QStringLiteral("zip/notes.txt"), "one\ntwo\n");
    const QString archive = fTree.path(QStringLiteral("items.7z"));
    QProcess zip;
    // Running 7z in the folder stores the file under its bare name, the one FindFile() and the
    // extraction below ask for. The test needs the 7z program on the search path;
    // waitForFinished() returns false when it can't be started.
    zip.setWorkingDirectory(in);
    zip.start(QStringLiteral("7z"), {QStringLiteral("a"), archive, QStringLiteral("notes.txt")});
    QVERIFY(zip.waitForFinished(120000));
    QCOMPARE(zip.exitCode(), 0);
    // Declared outside the block so that it outlives the lock: the storage is released again
    // before the window opens the file and writes it back.
    std::unique_ptr<TZelvoFile> item;
    {
        TZelvoStorageLock storage(
            GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
        QVERIFY(storage);
        item = storage->FindFile(QStringLiteral("notes.txt"));
    }
    QVERIFY(item);
    const QString other = fTree.file(QStringLiteral("other.txt"), "one\n2\n");
    const auto right = DiskFileFromPathEx(other);

    auto *form = new Form;
    QVERIFY(form->DoOpenFile(1, item.get()));
    QVERIFY(form->DoOpenFile(2, right.get()));
    form->resize(800, 500);
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
    QVERIFY(form->Compare1Click());
    selectLines(form->SynEdit2, 1, 1);
    QTest::mouseClick(form->btnMoveBlockLeft, Qt::LeftButton);
    QVERIFY(form->SaveSide(1));
    QVERIFY(!form->IsModified(1));

    QProcess extract;
    // Read back by a separate 7z process from the archive on disk, so the check doesn't rest on
    // what the program holds in memory. The -so switch sends the file's contents to standard
    // output.
    extract.start(
        QStringLiteral("7z"),
        {QStringLiteral("x"), QStringLiteral("-so"), archive, QStringLiteral("notes.txt")});
    QVERIFY(extract.waitForFinished(120000));
    QCOMPARE(extract.exitCode(), 0);
    QCOMPARE(extract.readAllStandardOutput(), QByteArray("one\n2\n"));
}

void TestTextDiffForm::longComparisonCancelled()
{
    QByteArray left;
    QByteArray right;
    // Every line whose number leaves 50 when divided by 100 differs: 50, 150 and so on, 2000 of
    // 200000. They stand apart from each other, so each is a change of its own.
    for (int i = 0; i < 200000; ++i) {
        const QByteArray line = "line " + QByteArray::number(i) + '\n';
        left += line;
        right += i % 100 == 50 ? "changed " + QByteArray::number(i) + '\n' : line;
    }
    const QString one = fTree.file(QStringLiteral("long/left.txt"), left);
    const QString two = fTree.file(QStringLiteral("long/right.txt"), right);
    auto *form = new Form;
    const auto first = DiskFileFromPathEx(one);
    const auto second = DiskFileFromPathEx(two);
    QVERIFY(form->DoOpenFile(1, first.get()));
    QVERIFY(form->DoOpenFile(2, second.get()));
    const QString before = form->SynEdit1->text();

    TGate gate;
    QObject probe;
    bool queuedHandled = false;
    // Holds the worker at the gate until the test opens it, so the comparison can't end before the
    // box is answered. The posted call shows whether events are handled in the meantime.
    Form::SetWorkerHook([&] {
        QMetaObject::invokeMethod(
            &probe, [&] { queuedHandled = true; }, Qt::QueuedConnection);
        gate.Wait();
    });
    // The box is answered from the event loop that waits for the worker.
    bool boxSeen = false;
    bool handledBeforeBox = false;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!box || box->objectName() != QLatin1String("CompareProgressBox"))
            return;
        boxSeen = true;
        // Copied at the moment the box is found. Checked after the call, queuedHandled could not
        // tell whether the event came before the box or later.
        handledBeforeBox = queuedHandled;
        box->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    });
    watcher.start(10);
    QSignalSpy compared(form, &Form::Compared);
    // The gate is still closed when this returns, so cancelling does not wait for the worker. The
    // window must look as before: no signal, the same text, no panel.
    QVERIFY(!form->Compare1Click());
    watcher.stop();
    QVERIFY(boxSeen);
    QVERIFY(handledBeforeBox);
    QCOMPARE(compared.count(), 0);
    QCOMPARE(form->SynEdit1->text(), before);
    QVERIFY(form->pnlDisplay->isHidden());
    // The worker left behind may now run to its end; the count falling to zero shows that it did.
    gate.Open();
    QTRY_COMPARE(Form::PendingComparisons(), 0);

    // Not held, the same files compare.
    Form::SetWorkerHook({});
    QVERIFY(form->Compare1Click());
    QCOMPARE(form->StatusText(3), QStringLiteral("  2000 "));
}

// A large file's text goes into its pane in pieces, and so do the aligned lines after a
// comparison: the window's events are handled between them, and a pane seen in between holds a
// part of its lines.
void TestTextDiffForm::panesFillBetweenEvents()
{
    QByteArray left;
    QByteArray right;
    for (int i = 0; i < 150000; ++i) {
        const QByteArray line = "    value" + QByteArray::number(i) + " = compute(i);\n";
        left += line;
        // Every 100th line only on the right: the left pane gets placeholders.
        right += i % 100 == 3 ? "    added" + QByteArray::number(i) + ";\n" + line : line;
    }
    const QString one = fTree.file(QStringLiteral("fill/left.txt"), left);
    const QString two = fTree.file(QStringLiteral("fill/right.txt"), right);
    auto *form = new Form;
    const auto first = DiskFileFromPathEx(one);
    const auto second = DiskFileFromPathEx(two);
    QList<int> seenLines;
    QTimer probe;
    // With interval 0 the timer fires on each pass of the event loop, so it sees the pane whenever
    // the filling lets events through.
    probe.setInterval(0);
    connect(&probe, &QTimer::timeout, this, [&] {
        // An empty pane still reports one line; it is noted as 0 so that it can't pass for a pane
        // partly filled.
        const int lines = form->SynEdit1->length() == 0 ? 0 : form->SynEdit1->lines();
        if (seenLines.isEmpty() || seenLines.last() != lines)
            seenLines << lines;
    });
    probe.start();
    QVERIFY(form->DoOpenFile(1, first.get()));
    QVERIFY(form->DoOpenFile(2, second.get()));
    const int opened = form->SynEdit1->lines();
    QCOMPARE(opened, 150000);
    const QList<int> duringOpen = seenLines;
    // Some count strictly between 0 and the full number proves that events ran while the text was
    // going in.
    QVERIFY2(std::any_of(duringOpen.begin(),
                         duringOpen.end(),
                         [&](int lines) { return lines > 0 && lines < opened; }),
             qPrintable(QStringLiteral("line counts seen: %1").arg(duringOpen.size())));

    // Starts afresh, so the counts from opening can't satisfy the check on the comparison.
    seenLines.clear();
    QVERIFY(form->Compare1Click());
    probe.stop();
    const int aligned = form->SynEdit1->lines();
    // 150000 lines of the file and 1500 placeholders, one for each line added on the right.
    QCOMPARE(aligned, 151500);
    QVERIFY(std::any_of(seenLines.begin(), seenLines.end(), [&](int lines) {
        return lines != opened && lines != aligned;
    }));
    QCOMPARE(form->StatusText(3), QStringLiteral("  1500 "));
    QCOMPARE(form->LineCodeOf(1, 3), Form::LineCode(Form::lkAdded, 0));
    QCOMPARE(form->LineCodeOf(2, 3), Form::LineCode(Form::lkAdded, 4));
    QCOMPARE(form->SynEdit1->markersAtLine(3), 1 << Form::lkAdded);
    QCOMPARE(form->SynEdit1->markersAtLine(4), 0);
    // Placeholders are left out again, which brings the count back to that of the file.
    QCOMPARE(form->PaneLines(1).size(), 150000);
    // Filling is no edit: nothing to save, nothing to undo.
    QVERIFY(!form->IsModified(1));
    QVERIFY(!form->SynEdit1->isUndoAvailable());
}

// A file is read on a worker while the window's events go on; the box shows its progress and
// Cancel there leaves the side out, the worker ending on its own.
void TestTextDiffForm::readingShowsProgressAndCancels()
{
    // One line of 300000 bytes without a break, so the pane's length at the end equals the file's
    // size.
    const QString path = fTree.file(QStringLiteral("slow/left.txt"), QByteArray(300000, 'x'));
    auto *form = new Form;
    form->resize(800, 500);
    form->show();
    const auto item = DiskFileFromPathEx(path);
    TGate gate;
    // The hook is called on the worker that reads a file as well as on one that compares. Holding
    // it there keeps the progress box open until Cancel is clicked.
    Form::SetWorkerHook([&] { gate.Wait(); });
    bool progressShown = false;
    bool painted = false;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!box || box->objectName() != QLatin1String("CompareProgressBox"))
            return;
        // qWaitFor() below handles events, so a watcher still running would enter this handler
        // again before the click.
        watcher.stop();
        progressShown = box->findChild<QProgressBar *>(QStringLiteral("Progress")) != nullptr;
        // The window below still takes its events: it paints as it is resized.
        form->resize(700, 400);
        painted = QTest::qWaitFor([&] { return form->size() == QSize(700, 400); });
        box->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    });
    watcher.start(10);
    // Returns while the worker is still held. The side must be left as if nothing had been opened:
    // no item and an empty pane.
    QVERIFY(!form->DoOpenFile(1, item.get()));
    QVERIFY(progressShown);
    QVERIFY(painted);
    QVERIFY(!form->SideItem(1));
    QCOMPARE(form->SynEdit1->length(), 0);
    gate.Open();
    QTRY_COMPARE(Form::PendingComparisons(), 0);
    Form::SetWorkerHook({});
    // The same item opens once the hook is gone; the cancelled attempt leaves nothing behind that
    // prevents it.
    QVERIFY(form->DoOpenFile(1, item.get()));
    QCOMPARE(form->SynEdit1->length(), 300000);
}

// Binary files, and files beyond the limit of a line comparison, are compared byte by byte: the
// window says where they first differ and why, shows no lines and offers nothing to save.
void TestTextDiffForm::comparedByteByByte_data()
{
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QByteArray>("right");
    QTest::addColumn<qint64>("size"); // the files' size when beyond the limit (sparse), else 0
    QTest::addColumn<QString>("message");
    const QString binary = QStringLiteral("They hold binary data");
    // The literal is split because a hex escape takes in all hex digits that follow, and "E" is
    // one. The length is given since the bytes contain zeros. Counted from 0, the last of the nine
    // bytes, c against d, is at offset 8.
    QTest::newRow("binary, one byte differs")
        << QByteArray("\x7f"
                      "ELF\0\0abc",
                      9)
        << QByteArray("\x7f"
                      "ELF\0\0abd",
                      9)
        << qint64(0) << QStringLiteral("The files differ at offset 8. ") + binary;
    QTest::newRow("binary, identical")
        << QByteArray("a\0b\n", 4) << QByteArray("a\0b\n", 4) << qint64(0)
        << QStringLiteral("The files are identical. ") + binary;
    // The five bytes of the shorter file match the start of the longer one, so the first
    // difference is at offset 5, where the shorter one ends.
    QTest::newRow("text against binary, shorter one ends first")
        << QByteArray("line\n") << QByteArray("line\n\0\0", 7) << qint64(0)
        << QStringLiteral("The files differ at offset 5. ") + binary;
    // The size is the limit plus 1, and the test sets a byte 8 before the end: limit + 1 - 8 gives
    // the offset limit - 7.
    QTest::newRow("text beyond the limit")
        << QByteArray("same\n") << QByteArray("same\n") << Form::LineCompareLimit + 1
        << QStringLiteral("The files differ at offset %1. A file larger than 16 MB")
               .arg(Form::LineCompareLimit - 7);
}

void TestTextDiffForm::comparedByteByByte()
{
    QFETCH(QByteArray, left);
    QFETCH(QByteArray, right);
    QFETCH(qint64, size);
    QFETCH(QString, message);
    const QString one = fTree.file(QStringLiteral("bytes%1/left").arg(++fCount), left);
    const QString two = fTree.file(QStringLiteral("bytes%1/right").arg(fCount), right);
    if (size > 0) {
        // Sparse: beyond the limit without the disk space, one byte set near the end.
        QVERIFY(QFile::resize(one, size));
        QVERIFY(QFile::resize(two, size));
        // Opened for reading and writing because WriteOnly alone would cut the file to nothing.
        // The "!" stands against a zero byte in the other file, as resizing fills up with zeros.
        QFile file(two);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(size - 8) && file.write("!", 1) == 1);
    }
    auto *form = new Form;
    const auto first = DiskFileFromPathEx(one);
    const auto second = DiskFileFromPathEx(two);
    QVERIFY(form->DoOpenFile(1, first.get()));
    QVERIFY(form->DoOpenFile(2, second.get()));
    QSignalSpy compared(form, &Form::Compared);
    QVERIFY(form->Compare1Click());
    // The signal comes for a byte comparison too, once, although no lines were aligned.
    QCOMPARE(compared.count(), 1);
    QVERIFY2(form->MessageText().startsWith(message), qPrintable(form->MessageText()));
    QCOMPARE(form->SynEdit1->length() + form->SynEdit2->length(), 0);
    QVERIFY(form->SynEdit1->isReadOnly() && form->SynEdit2->isReadOnly());
    QVERIFY(!form->btnSaveLeft->isEnabled() && !form->AeroButton1->isEnabled());
    // The panes are empty, so a save that went through would write an empty file over the real
    // one.
    QVERIFY(!form->SaveSide(1));
    // Just the bytes first written are compared, since the large case has grown the file beyond
    // them.
    QCOMPARE(readAll(one).left(left.size()), left);
}

// Blanks typed at a line's end go from the left pane when the caret leaves the line; the right
// pane and lines the user did not edit keep theirs.
void TestTextDiffForm::leftPaneTrimsEditedLines()
{
    Form *form = compare("a\nb  \nc\n", "a\nb  \nc\n", true);
    QVERIFY(form);
    for (QsciScintilla *pane : {form->SynEdit1, form->SynEdit2}) {
        pane->setFocus();
        pane->setCursorPosition(0, 1);
        QTest::keyClicks(pane, QStringLiteral("x  "));
        // With the caret still in the line, the blanks stay in both panes; the Down key then
        // leaves the line.
        QCOMPARE(pane->text(0), QStringLiteral("ax  \n"));
        QTest::keyClick(pane, Qt::Key_Down);
    }
    // The trimming may come after the key event, so it is awaited. The right pane is checked after
    // that, when a trim there would have had its chance as well.
    QTRY_COMPARE(form->SynEdit1->text(0), QStringLiteral("ax\n"));
    QCOMPARE(form->SynEdit1->text(1), QStringLiteral("b  \n"));
    QCOMPARE(form->SynEdit2->text(0), QStringLiteral("ax  \n"));
    QVERIFY(form->SaveSide(1));
    QCOMPARE(readAll(leftPath()), QByteArray("ax\nb  \nc\n"));
}

void TestTextDiffForm::commentsAreNavy()
{
    // The .cpp names matter: the panes get a lexer for them, and the comment styles come from it.
    const QString one = fTree.file(QStringLiteral("code/left.cpp"), "// one\nint a;\n");
    const QString two = fTree.file(QStringLiteral("code/right.cpp"), "// two\nint a;\n");
    auto *form = new Form;
    const auto first = DiskFileFromPathEx(one);
    const auto second = DiskFileFromPathEx(two);
    QVERIFY(form->DoOpenFile(1, first.get()) && form->DoOpenFile(2, second.get()));
    for (QsciScintilla *pane : {form->SynEdit1, form->SynEdit2}) {
        QsciLexer *lexer = pane->lexer();
        QVERIFY(lexer);
        int comments = 0;
        // The styles are found by their descriptions, so the test needs no list of style numbers
        // and covers each style that mentions comments.
        for (int style = 0; style < 128; ++style) {
            if (!lexer->description(style).contains(QLatin1String("comment"), Qt::CaseInsensitive))
                continue;
            ++comments;
            QCOMPARE(lexer->color(style), QColor(0, 0, 128));
        }
        // Without a count, a lexer with no such style would pass the loop unnoticed.
        QVERIFY(comments > 0);
    }
    delete form;
}

void TestTextDiffForm::coloursInPanesAndOverview()
{
    // Chosen so that each kind of change occurs: "old" against "new" is modified, "gone" deleted
    // and "added" added.
    Form *form = compare("same\nold\ngone\nsame\n", "same\nnew\nsame\nadded\n", true);
    QVERIFY(form);
    QCOMPARE(kinds(*form, 1), QList<quint32>({0, 2, 3, 0, 1}));
    QCoreApplication::processEvents();
    const QImage picture = form->grab().toImage();
    // The picture is kept for a look by eye when the variable names a folder; the checks don't
    // depend on it.
    if (const QByteArray dir = qgetenv("ZELVO_TEST_PICTURES"); !dir.isEmpty())
        picture.save(QString::fromLocal8Bit(dir) + QStringLiteral("/textcompare.png"));
    // Looks for one pixel of exactly this colour within the widget's rectangle, moved into the
    // form's coordinates because the picture shows the whole form.
    auto has = [&](QWidget *area, const QColor &color) {
        const QRect rect(area->mapTo(form, QPoint(0, 0)), area->size());
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (picture.pixelColor(x, y) == color)
                    return true;
        return false;
    };
    // Each pane and the overview must show all three colours, the panes also on their placeholder
    // lines: the left has one for "added", the right one for "gone".
    for (const QColor &color :
         {QColor(232, 232, 0), QColor(128, 128, 255), QColor(255, 128, 192)}) {
        QVERIFY2(has(form->SynEdit1, color), qPrintable(color.name()));
        QVERIFY2(has(form->SynEdit2, color), qPrintable(color.name()));
        QVERIFY2(has(form->PaintBox1, color), qPrintable(color.name()));
    }
    QVERIFY(has(form->PaintBox2, Qt::black));
}

void TestTextDiffForm::programEndClosesWindows()
{
    QPointer<Form> form = compare("a\n", "b\n", true);
    QVERIFY(form);
    QTest::keyClicks(form->SynEdit1, QStringLiteral("x"));
    {
        // One side is modified, so there is one question. Cancel makes the whole call fail and
        // keeps the window open.
        TAnswerer answerer({mrCancel});
        QVERIFY(!Form::CloseAllForms());
        QCOMPARE(answerer.texts.size(), 1);
    }
    QVERIFY(form);
    TAnswerer answerer({mrNo});
    QVERIFY(Form::CloseAllForms());
    QTRY_VERIFY(!form);
}

// Supplies main() with a QApplication, which the widgets need. The .moc include has to follow the
// class, as it holds the generated code for the Q_OBJECT class defined in this source file.
QTEST_MAIN(TestTextDiffForm)
#include "tst_textdiffform.moc"
