// The grid and its in-place editor in an activated window on an X server of the test's own, typed
// at and clicked by xdotool as a user would: editing, read-only cells, dialog keys, focus,
// composed letters, double clicks, sizing and moving with the mouse, drag selection and panning.
#include "grid/tinplaceedit.h"
#include "grid/tstringgridex.h"
#include "tests/common/xdo.h"
#include "tests/common/xvfb.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointingDevice>
#include <QProcess>
#include <QPushButton>
#include <QScroller>
#include <QTest>

#include <memory>

namespace {

using Xdo::Keys;
using Xdo::Type;

// Builds the xdotool words for one pointer move, in screen coordinates. Lists join with +, so a
// test can string moves, presses and clicks into a single Xdo::Send.
QStringList at(const QPoint &global)
{
    return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())};
}

// Shared by the whole run and not reset between tests, so a test that counts beeps has to zero it
// just before the input it measures.
int gBeeps = 0;
void countBeep()
{
    ++gBeeps;
}

// Opens the grid's protected hooks to the tests. With the defaults it edits as the base class
// allows; a test sets modify or refused to switch one rule on.
class TTestGrid : public TStringGridEx
{
public:
    using TStringGridEx::TStringGridEx;
    bool modify = true;
    QChar refused;
    int dblClicks = 0;

protected:
    bool CanEditModify() const override { return modify && TStringGridEx::CanEditModify(); }
    // Does not ask the base class: the answer depends on refused alone. A default QChar is the
    // null character, so until a test sets refused, typed letters and digits pass.
    bool CanEditAcceptKey(QChar key) const override { return key != refused; }
    void DblClick() override
    {
        ++dblClicks;
        TStringGridEx::DblClick();
    }
};

// A window with a grid and a line edit beside it, shown and active, the grid focused.
struct TWindow
{
    // Parent of grid and other, which it deletes along with itself; the two raw pointers are valid
    // only as long as this member lives.
    QWidget window;
    TTestGrid *grid;
    QLineEdit *other;
    // Each value the grid hands to its set-edit-text handler, in order. Tests clear it before the
    // step they measure.
    QStringList written;

    // Adds extra to the grid's default options instead of replacing them. The 4 x 4 scrolling
    // cells get texts that name their place, column first: column 2, row 1 holds "t21", so a check
    // on text also shows which cell it came from.
    explicit TWindow(TGridOptions extra = {})
    {
        auto *layout = new QHBoxLayout(&window);
        grid = new TTestGrid(&window);
        other = new QLineEdit(&window);
        layout->addWidget(grid);
        layout->addWidget(other);
        grid->SetOptions(grid->Options() | extra);
        grid->SetOnSetEditText(
            [this](TCustomDrawGridEx *, int, int, const QString &value) { written.append(value); });
        for (int row = 1; row < 5; ++row)
            for (int col = 1; col < 5; ++col)
                grid->SetCells(col, row, QStringLiteral("t%1%2").arg(col).arg(row));
        window.setGeometry(30, 30, 520, 200);
        window.show();
        window.activateWindow();
        grid->setFocus();
    }
    // Call this before any typing or clicking: xdotool's keys go to whichever window is active,
    // and cell() gives usable screen positions only once the window is up.
    bool ready() { return QTest::qWaitForWindowActive(&window, 20000) && Xdo::Send({}); }
    // CellRect works in viewport pixels, hence the mapping through the viewport and not the grid.
    // The result holds for the current scroll position and column sizes only, so take it afresh
    // after either changes.
    QPoint cell(int col, int row) const
    {
        return grid->viewport()->mapToGlobal(grid->CellRect(col, row).center());
    }
    TInplaceEdit *edit() const { return grid->InplaceEditor(); }
    // Both checks are needed: there may be no editor object yet, and one that exists may be
    // hidden.
    bool editing() const { return edit() && edit()->isVisible(); }
};

} // namespace

class TGridEditTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SetGridBeep(countBeep); }

    // Covers two ways in: the character passed by a direct call, then the same through real key
    // presses. In both, the first character replaces the old cell text instead of being added to
    // it.
    void typedLettersReachTheEditorAtOnce()
    {
        TWindow w(goEditing);
        QVERIFY(w.ready());
        w.grid->ShowEditorChar(QLatin1Char('a'));
        QVERIFY(w.editing());
        QCOMPARE(w.edit()->text(), QStringLiteral("a"));
        // The editor is still open here, so the cell got its text from the keystroke and not from
        // closing.
        QCOMPARE(w.grid->Cells(1, 1), QStringLiteral("a"));
        w.grid->HideEditor();
        // Typed by hand on the next cell: each keystroke is written back, the opening nothing.
        w.grid->SetCol(2);
        // Drops what the first half of the test wrote, so that the check after F2 sees only what
        // opening the editor causes.
        w.written.clear();
        QVERIFY(Keys({QStringLiteral("F2")}));
        QVERIFY(w.editing());
        QVERIFY(w.written.isEmpty());
        w.grid->HideEditor();
        w.written.clear();
        QVERIFY(Type(QStringLiteral("abc")));
        // The first letter both opens the editor and counts as an edit. The list starts with "a"
        // and not "t21a" because the old text is replaced, and three letters give exactly three
        // calls.
        QCOMPARE(w.written, (QStringList{"a", "ab", "abc"}));
        QCOMPARE(w.grid->Cells(2, 1), QStringLiteral("abc"));
    }

    void enterOpensAndClosesAndF2PutsTheCaretAtTheEnd()
    {
        TWindow w(goEditing);
        // A window action on the same keys does not take them from the grid.
        int triggered = 0;
        // Qt offers a key to the focus widget as a shortcut override before it fires a shortcut.
        // The grid has to claim F2 and Return at that point, or the action would run and the
        // editor would never see them.
        auto *action = new QAction(&w.window);
        action->setShortcuts({QKeySequence(Qt::Key_F2), QKeySequence(Qt::Key_Return)});
        QObject::connect(action, &QAction::triggered, &w.window, [&] { ++triggered; });
        w.window.addAction(action);
        QVERIFY(w.ready());
        QVERIFY(Keys({QStringLiteral("Return")}));
        QVERIFY(w.editing());
        QCOMPARE(w.edit()->selectedText(), QStringLiteral("t11"));
        // Return opened the editor with everything selected, so End must come first: it drops the
        // selection, and the x is appended instead of replacing "t11".
        QVERIFY(Keys({QStringLiteral("End"), QStringLiteral("x"), QStringLiteral("Return")}));
        QVERIFY(!w.editing());
        QCOMPARE(w.grid->Cells(1, 1), QStringLiteral("t11x"));
        QVERIFY(Keys({QStringLiteral("F2")}));
        QVERIFY(w.editing());
        // Four is the length of "t11x", the text just committed.
        QCOMPARE(w.edit()->cursorPosition(), 4);
        QVERIFY(!w.edit()->hasSelectedText());
        // F2 in the editor does the same after a select-all.
        w.edit()->selectAll();
        QVERIFY(Keys({QStringLiteral("F2")}));
        QVERIFY(!w.edit()->hasSelectedText());
        QCOMPARE(w.edit()->cursorPosition(), 4);
        QCOMPARE(triggered, 0);
    }

    void hotFixedCellClicks()
    {
        TWindow w(goFixedColClick | goFixedHotTrack);
        QVERIFY(w.ready());
        QList<QPoint> clicked;
        QObject::connect(w.grid, &TCustomGridEx::OnFixedCellClick, w.grid, [&](int c, int r) {
            clicked.append(QPoint(c, r));
        });
        // Column 0 is the fixed column, so this is a row's header cell, which is what
        // goFixedColClick makes clickable.
        const QPoint header = w.cell(0, 2);
        // Comes in from 3 pixels to the left, so there is a real movement inside the cell even if
        // the pointer already rested on its centre.
        QVERIFY(Xdo::Send(at(header - QPoint(3, 0)) + at(header)));
        QCOMPARE(w.grid->Core().HotTrackCell().Coord, (TGridCoord{0, 2}));
        QVERIFY(Xdo::Send({QStringLiteral("click"), QStringLiteral("1")}));
        QCOMPARE(clicked, QList<QPoint>{QPoint(0, 2)});
        // Pressed belongs to the time the button is down and must be cleared by the release,
        // although the pointer has not left the cell.
        QVERIFY(!w.grid->Core().HotTrackCell().Pressed);
        // A scrolling cell is never hot.
        QVERIFY(Xdo::Send(at(w.cell(2, 2))));
        // (-1, -1) stands for no hot cell.
        QCOMPARE(w.grid->Core().HotTrackCell().Coord, (TGridCoord{-1, -1}));
    }

    // A cell that may not be modified still opens its editor, so the text can be selected and
    // walked through; only the changes are turned away.
    void readOnlyCellRefusesChangesButNavigates()
    {
        TWindow w(goEditing);
        w.grid->modify = false;
        QVERIFY(w.ready());
        // Without text on the clipboard the two paste keys would change nothing anyway and would
        // prove nothing.
        QGuiApplication::clipboard()->setText(QStringLiteral("zz"));
        QVERIFY(Keys({QStringLiteral("F2")}));
        QVERIFY(w.editing());
        // The caret is placed before each editing key so that the key would have an effect if it
        // were let through: End before BackSpace, Home before Delete, select-all before cut.
        QVERIFY(Keys({QStringLiteral("Home"),
                      QStringLiteral("q"),
                      QStringLiteral("End"),
                      QStringLiteral("BackSpace"),
                      QStringLiteral("ctrl+v"),
                      QStringLiteral("shift+Insert"),
                      QStringLiteral("Home"),
                      QStringLiteral("Delete"),
                      QStringLiteral("ctrl+a"),
                      QStringLiteral("ctrl+x")}));
        QCOMPARE(w.edit()->text(), QStringLiteral("t11"));
        QCOMPARE(w.grid->Cells(1, 1), QStringLiteral("t11"));
        QVERIFY(Keys({QStringLiteral("Down")}));
        QCOMPARE(w.grid->Row(), 2);
    }

    void refusedCharacterBeepsOnce()
    {
        TWindow w(goEditing);
        w.grid->refused = QLatin1Char('5');
        QVERIFY(w.ready());
        QVERIFY(Keys({QStringLiteral("F2")}));
        // Zeroed after the editor is open, so only the refused character is counted. The result
        // must be exactly one: grid and editor may not both beep for the same key.
        gBeeps = 0;
        QVERIFY(Type(QStringLiteral("5")));
        QCOMPARE(gBeeps, 1);
        QCOMPARE(w.edit()->text(), QStringLiteral("t11"));
    }

    // F2 leaves the caret behind the last character, so Right has no text left to cross. With the
    // editor always shown the key goes on to the next cell, otherwise the grid stays on column 1.
    void rightAtTheEndMovesOnlyWhenTheEditorAlwaysShows()
    {
        for (bool always : {true, false}) {
            TWindow w(always ? (goEditing | goAlwaysShowEditor) : TGridOptions(goEditing));
            QVERIFY(w.ready());
            QVERIFY(Keys({QStringLiteral("F2"), QStringLiteral("Right")}));
            QCOMPARE(w.grid->Col(), always ? 2 : 1);
            // The editor has to follow to the new cell and load its text: column 2, row 1 is
            // "t21".
            if (always) {
                QVERIFY(w.editing());
                QCOMPARE(w.edit()->text(), QStringLiteral("t21"));
            }
        }
    }

    void dialogKeepsOpenForTheGridsKeys()
    {
        QDialog dialog;
        auto *layout = new QHBoxLayout(&dialog);
        auto *grid = new TTestGrid(&dialog);
        grid->SetOptions(grid->Options() | goEditing);
        auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
        // A default button is pressed by a Return that the focus widget leaves unhandled, which
        // would accept and close the dialog; Escape would likewise reject it.
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        layout->addWidget(grid);
        layout->addWidget(ok);
        dialog.setGeometry(40, 40, 420, 180);
        dialog.show();
        dialog.activateWindow();
        grid->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&dialog, 20000));
        QVERIFY(Keys({QStringLiteral("Return")}));
        QVERIFY(dialog.isVisible());
        QVERIFY(grid->InplaceEditor() && grid->InplaceEditor()->isVisible());
        QVERIFY(Keys({QStringLiteral("Escape")}));
        QVERIFY(dialog.isVisible());
        // Zero is also QDialog::Rejected, so this rules out only an accept. That Escape did not
        // close the dialog is shown by the visibility check above.
        QCOMPARE(dialog.result(), 0);
    }

    void tabMovesOrLeaves()
    {
        {
            // The block ends this window's life before the second one is shown, so the two never
            // compete for activation at the same place on the screen.
            TWindow w(goEditing | goTabs);
            QVERIFY(w.ready());
            QVERIFY(Keys({QStringLiteral("Tab")}));
            QCOMPARE(w.grid->Col(), 2);
            QVERIFY(w.grid->hasFocus());
        }
        TWindow w(goEditing);
        QVERIFY(w.ready());
        // F2 puts the caret at the end, so y gives "t11y". Tab is pressed inside the editor, yet
        // the focus must go to the line edit and not fall back to the grid.
        QVERIFY(Keys({QStringLiteral("F2"), QStringLiteral("y"), QStringLiteral("Tab")}));
        QVERIFY(w.other->hasFocus());
        QVERIFY(!w.editing());
        QCOMPARE(w.grid->Cells(1, 1), QStringLiteral("t11y"));
    }

    // Losing the focus to another window leaves the editor open with its text; losing it to a
    // widget in the same window closes it.
    void focusElsewhereWritesBackAnotherWindowDoesNot()
    {
        TWindow w(goEditing);
        QVERIFY(w.ready());
        QVERIFY(Keys({QStringLiteral("F2"), QStringLiteral("k")}));
        QWidget second;
        second.setGeometry(300, 300, 200, 100);
        second.show();
        second.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&second, 20000));
        QVERIFY(w.editing());
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window, 20000));
        // Activation and focus arrive as separate events, so the editor's focus is waited for
        // after the window is active again.
        QVERIFY(QTest::qWaitFor([&] { return w.edit()->hasFocus(); }, 20000));
        QCOMPARE(w.edit()->text(), QStringLiteral("t11k"));
        // A click on the line edit beside is leaving the grid.
        const QPoint beside = w.other->mapToGlobal(w.other->rect().center());
        QVERIFY(Xdo::Send(at(beside) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
        QVERIFY(w.other->hasFocus());
        QVERIFY(!w.editing());
        QCOMPARE(w.grid->Cells(1, 1), QStringLiteral("t11k"));
    }

    void composedLettersAndInputMethodCommits()
    {
        TWindow w(goEditing);
        QVERIFY(w.ready());
        const Xdo::TLayout french(QStringLiteral("fr"));
        QVERIFY(french.ok());
        // The letter has to open the editor and also end up in it, replacing "t11".
        QVERIFY(Keys({QStringLiteral("eacute")}));
        QVERIFY(w.editing());
        QCOMPARE(w.edit()->text(), QStringLiteral("é"));
        w.grid->HideEditor();
        w.grid->SetCol(2);
        // A commit without any preedit text, sent to the grid itself while the editor is hidden.
        // The grid must open the editor and pass the string on, or the letter would be lost.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("ß"));
        QApplication::sendEvent(w.grid, &commit);
        QVERIFY(w.editing());
        QCOMPARE(w.edit()->text(), QStringLiteral("ß"));
        QCOMPARE(w.grid->Cells(2, 1), QStringLiteral("ß"));
    }

    void doubleClicksFireOnce()
    {
        {
            // Without goEditing no editor gets in the way, so both clicks reach the grid; this is
            // the plain case to compare with the one below.
            TWindow w;
            QVERIFY(w.ready());
            QVERIFY(Xdo::Send(at(w.cell(2, 2))
                              + QStringList{QStringLiteral("click"),
                                            QStringLiteral("--repeat"),
                                            QStringLiteral("2"),
                                            QStringLiteral("1")}));
            QCOMPARE(w.grid->dblClicks, 1);
        }
        // The first click opens the editor on the current cell, the second lands in it.
        TWindow w(goEditing);
        QVERIFY(w.ready());
        QVERIFY(Xdo::Send(at(w.cell(1, 1))
                          + QStringList{QStringLiteral("click"),
                                        QStringLiteral("--repeat"),
                                        QStringLiteral("2"),
                                        QStringLiteral("1")}));
        QVERIFY(w.editing());
        // The two clicks land on different widgets, so the editor's share has to be brought back
        // to the grid, and counted once, not twice.
        QCOMPARE(w.grid->dblClicks, 1);
    }

    void sizingWithTheMouse()
    {
        TWindow w(goColSizing | goRowSizing);
        QVERIFY(w.ready());
        QList<int> sized;
        QObject::connect(
            w.grid, &TCustomGridEx::OnColumnSized, w.grid, [&](int index) { sized.append(index); });
        // Takes viewport pixels. The short step after the press starts the drag with a small
        // movement before the jump to the target, and everything goes out in one Send.
        auto drag = [&](QPoint from, QPoint to) {
            const QPoint a = w.grid->viewport()->mapToGlobal(from);
            const QPoint b = w.grid->viewport()->mapToGlobal(to);
            return Xdo::Send(at(a) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")}
                             + at(a + QPoint(2, 0)) + at(b)
                             + QStringList{QStringLiteral("mouseup"), QStringLiteral("1")});
        };
        // Column 1 starts at 65 and ends at 129.
        QVERIFY(drag({129, 10}, {145, 10}));
        // The dragged line becomes the new end of the column: 145 - 65 = 80.
        QCOMPARE(w.grid->ColWidths(1), 80);
        QCOMPARE(sized, QList<int>{1});
        // Dropping the line on the column's own start would make it 0 wide. Such a size is
        // ignored: the width stays 80 and no second signal is sent.
        QVERIFY(drag({145, 10}, {65, 10}));
        QCOMPARE(w.grid->ColWidths(1), 80);
        QCOMPARE(sized, QList<int>{1});
        // Row 1 ends at 49.
        QVERIFY(drag({10, 49}, {10, 70}));
        // Row 1 starts at 25, below the 24-pixel header and its line, so 70 - 25 = 45. The column
        // signal must stay silent for a row.
        QCOMPARE(w.grid->RowHeights(1), 45);
        QCOMPARE(sized, QList<int>{1});
        QCOMPARE(w.grid->Core().GridState(), gsNormal);
    }

    void movingAColumnByItsHeader()
    {
        TWindow w(goColMoving);
        QVERIFY(w.ready());
        // A value attached to a cell of the column, to show that objects travel with the texts.
        w.grid->SetObjects(1, 3, 77);
        QList<std::pair<int, int>> moved;
        QObject::connect(w.grid, &TCustomDrawGridEx::OnColumnMoved, w.grid, [&](int f, int t) {
            moved.append({f, t});
        });
        const QPoint from = w.cell(1, 0);
        const QPoint to = w.cell(3, 0);
        QVERIFY(Xdo::Send(at(from) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")}
                          + at(from + QPoint(20, 0)) + at(to)));
        // Releases only after the grid has taken column 3 as the target; an earlier release could
        // drop the column somewhere else.
        QVERIFY(QTest::qWaitFor([&] { return w.grid->Core().MovePos() == 3; }, 20000));
        QVERIFY(Xdo::Send({QStringLiteral("mouseup"), QStringLiteral("1")}));
        QCOMPARE(moved, (QList<std::pair<int, int>>{{1, 3}}));
        for (int row = 1; row < 5; ++row)
            QCOMPARE(w.grid->Cells(3, row), QStringLiteral("t1%1").arg(row));
        QCOMPARE(w.grid->Objects(3, 3), qintptr(77));
        // Column 2 moved up into the freed place, so its text "t22" is now found in column 1.
        QCOMPARE(w.grid->Cells(1, 2), QStringLiteral("t22"));
    }

    void dragSelectBelowTheGridScrollsUntilRelease()
    {
        TWindow w;
        w.grid->SetRowCount(60);
        QVERIFY(w.ready());
        const QPoint start = w.cell(1, 1);
        // 40 pixels below the grid, outside it. The pointer then rests there, so the rows that
        // follow must come from the grid's own timer and not from further mouse moves.
        const QPoint below = w.grid->mapToGlobal(QPoint(60, w.grid->height() + 40));
        QVERIFY(Xdo::Send(at(start) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")}
                          + at(start + QPoint(0, 5)) + at(below)));
        QVERIFY(QTest::qWaitFor([&] { return w.grid->TopRow() >= 4; }, 20000));
        QVERIFY(Xdo::Send({QStringLiteral("mouseup"), QStringLiteral("1")}));
        QCOMPARE(w.grid->Core().GridState(), gsNormal);
        // With the button up the timer must have stopped: the top row read now has to be the same
        // after another round through Xdo::Send.
        const int top = w.grid->TopRow();
        QVERIFY(Xdo::Send({}));
        QCOMPARE(w.grid->TopRow(), top);
        QVERIFY(w.grid->Selection().Bottom > 4);
    }

    void wheelStepsWholeNotches()
    {
        TWindow w;
        QVERIFY(w.ready());
        QWidget *viewport = w.grid->viewport();
        // Sends angle deltas only, in Qt's unit of 120 to a notch, with no pixel delta and no
        // scroll phase.
        auto turn = [&](int delta) {
            const QPointF pos = w.grid->CellRect(2, 2).center();
            QWheelEvent wheel(pos,
                              viewport->mapToGlobal(pos),
                              QPoint(),
                              QPoint(0, delta),
                              Qt::NoButton,
                              Qt::NoModifier,
                              Qt::NoScrollPhase,
                              false);
            QApplication::sendEvent(viewport, &wheel);
        };
        // Half a notch down twice, as a touchpad sends it: one row.
        turn(-60);
        // Half a notch moves nothing but has to be remembered: -60 and -60 make the -120 that
        // moves one row.
        QCOMPARE(w.grid->Row(), 1);
        turn(-60);
        QCOMPARE(w.grid->Row(), 2);
        // Two notches up from row 2 would lead to the fixed row 0; the move stops at row 1.
        turn(240);
        QCOMPARE(w.grid->Row(), 1);
    }

    void panningScrollsAgainstTheFinger()
    {
        TWindow w;
        w.grid->SetRowCount(60);
        QVERIFY(w.ready());
        // createTouchDevice hands over ownership, so the unique_ptr deletes the device at the end
        // of the test.
        std::unique_ptr<QPointingDevice> owned(QTest::createTouchDevice());
        QPointingDevice *device = owned.get();
        QWidget *viewport = w.grid->viewport();
        const QPoint start(100, 120);
        QPoint finger = start;
        // A finger's pace: the scroller measures it by the clock.
        const auto slide = [&](int dy) {
            for (int step = 1; step <= 5; ++step) {
                QTest::qWait(10);
                QTest::touchEvent(viewport, device)
                    .move(0, finger + QPoint(0, dy * step / 5), viewport);
            }
            finger += QPoint(0, dy);
        };
        QTest::touchEvent(viewport, device).press(0, start, viewport);
        // The rows follow the finger up once it moved far enough to be no tap.
        // The scroller moves the rows on its own timer: its ticks may come after the last move.
        slide(-100);
        QTRY_VERIFY_WITH_TIMEOUT(w.grid->TopRow() >= 3, 30000);
        const int top = w.grid->TopRow();
        // Panning moves only the view: the current cell stays in row 1 though that row has
        // scrolled off the top.
        QCOMPARE(w.grid->Row(), 1);
        // And back down with it, whole rows at a time.
        slide(60);
        QTRY_VERIFY2_WITH_TIMEOUT(
            w.grid->TopRow() < top, qPrintable(QString::number(w.grid->TopRow())), 30000);
        QVERIFY(w.grid->TopRow() >= 1);
        QTest::touchEvent(viewport, device).release(0, finger, viewport);
        QScroller *scroller = QScroller::scroller(viewport);
        // After the release the scroller may coast on, so the test waits for it to come to rest
        // before the window is torn down.
        QTRY_COMPARE_WITH_TIMEOUT(scroller->state(), QScroller::Inactive, 30000);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc output
// has to be included after it.
ZELVO_TEST_MAIN_ON_OWN_DISPLAY(TGridEditTest)
#include "tst_gridedit.moc"
