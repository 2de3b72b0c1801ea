// The data grid in an activated dialog on an X server of the test's own, typed at by xdotool as a
// user would: Enter, stepping keys, typing into each kind of cell, cut, copy and paste read and
// set by xclip as another program would, the question before a paste grows the grid, and Escape
// and Tab with the editor open.
#include "grid/tfloatgrid.h"
#include "grid/tinplaceedit.h"
#include "tests/common/xclip.h"
#include "tests/common/xdo.h"
#include "tests/common/xvfb.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

using Xdo::Keys;

// A dialog without buttons holding a data grid of one fixed row and column, formats by column;
// shown and active, the grid focused.
struct TWindow
{
    QDialog window;
    TFloatGrid *grid;
    int changed = 0;

    TWindow(const QStringList &formats, int cols, int rows)
    {
        auto *layout = new QHBoxLayout(&window);
        grid = new TFloatGrid(&window);
        layout->addWidget(grid);
        grid->SetFormatType(ftColumn);
        grid->SetFormats(formats);
        grid->SetColCount(cols);
        grid->SetRowCount(rows);
        grid->SetOnChanged([this](TFloatGrid *) { ++changed; });
        window.setGeometry(30, 30, 560, 220);
    }
    void fill(const QList<QStringList> &rows)
    {
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                grid->SetCells(c + 1, r + 1, rows[r][c]);
    }
    bool ready()
    {
        window.show();
        window.activateWindow();
        grid->setFocus();
        return QTest::qWaitForWindowActive(&window, 20000) && Xdo::Send({});
    }
    TInplaceEdit *edit() const { return grid->InplaceEditor(); }
    bool editing() const { return edit() && edit()->isVisible(); }
    QString editText() const { return editing() ? edit()->text() : QStringLiteral("<closed>"); }
    bool focusInGrid() const { return QApplication::focusWidget() == grid; }
    QStringList row(int r) const
    {
        QStringList cells;
        for (int c = 1; c < grid->ColCount(); ++c)
            cells << grid->Cells(c, r);
        return cells;
    }
};

// Answers the next question with a key once it is the active window, and keeps its text. The
// key goes without a marker: once the question closes, no window of ours need have the focus.
struct TAnswer
{
    QString key;
    QString asked;
    bool answered = false;
    QTimer timer;
    explicit TAnswer(const QString &answerKey)
        : key(answerKey)
    {
        timer.setInterval(50);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            // Without a desktop's window manager the question may come up inactive: the user
            // would click it.
            if (QApplication::activeWindow() != modal) {
                modal->activateWindow();
                return;
            }
            timer.stop();
            if (auto *label = modal->findChild<QLabel *>(QStringLiteral("Message")))
                asked = label->text();
            answered = Xdo::Run({QStringLiteral("key"), key});
        });
        timer.start();
    }
};

} // namespace

class TestFloatGridKeysHand : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // Enter on a number cell without an editor makes the next row current; typed into the
    // editor, it stores the text, reports it once and moves on as well.
    void enterMovesOn()
    {
        TWindow w({QString(), QStringLiteral("0.00")}, 2, 4);
        w.fill({{"1"}, {"2"}, {"3"}});
        QVERIFY(w.ready());
        QVERIFY(Keys({QStringLiteral("Return")}));
        QTRY_COMPARE(w.grid->Row(), 2);
        QVERIFY(w.focusInGrid());
        QVERIFY(!w.editing());

        QVERIFY(Keys({QStringLiteral("7")}));
        QCOMPARE(w.editText(), QStringLiteral("7"));
        QVERIFY(Keys({QStringLiteral("KP_Enter")}));
        QTRY_COMPARE(w.grid->Row(), 3);
        QVERIFY(!w.editing());
        QVERIFY(w.focusInGrid());
        QCOMPARE(w.grid->GetCell(1, 2), 7.0);
        QCOMPARE(w.changed, 1);
        QVERIFY(w.window.isVisible());
    }

    // Ctrl with the numeric pad's plus asks OnModify first: its refusal swallows the key.
    // Without a handler the number goes up by one.
    void ctrlPadPlus()
    {
        TWindow w({QString(), QStringLiteral("0.00")}, 2, 3);
        w.fill({{"1.5"}});
        QList<TGridModifyOption> asked;
        w.grid->SetOnModify(
            [&](TFloatGrid *, int row, int col, TGridModifyOption option, bool &defaultAction) {
                QCOMPARE(row, 1);
                QCOMPARE(col, 1);
                asked << option;
                defaultAction = false;
            });
        QVERIFY(w.ready());
        QVERIFY(Keys({QStringLiteral("ctrl+KP_Add")}));
        QCOMPARE(asked, QList<TGridModifyOption>{gmoInsertRow});
        QCOMPARE(w.grid->GetCell(1, 1), 1.5);
        QCOMPARE(w.changed, 0);

        w.grid->SetOnModify(nullptr);
        QVERIFY(Keys({QStringLiteral("ctrl+KP_Add")}));
        QCOMPARE(w.grid->GetCell(1, 1), 2.5);
        QCOMPARE(w.changed, 1);
        QVERIFY(Keys({QStringLiteral("ctrl+KP_Subtract"), QStringLiteral("ctrl+KP_Subtract")}));
        QCOMPARE(w.grid->GetCell(1, 1), 0.5);
        // The main row's plus is no step.
        QVERIFY(Keys({QStringLiteral("ctrl+plus")}));
        QCOMPARE(w.grid->GetCell(1, 1), 0.5);
    }

    // Space on a check box turns every selected cell of its column to the opposite of the
    // current cell's value.
    void spaceOnCheckBoxes()
    {
        TWindow w({QString(), QStringLiteral("b"), QStringLiteral("b")}, 3, 5);
        w.fill({{"1", "1"}, {"0", "1"}, {"0", "1"}, {"1", "1"}});
        QVERIFY(w.ready());
        w.grid->SetSelection({1, 1, 1, 3}); // current: the last, false
        QVERIFY(Keys({QStringLiteral("space")}));
        QCOMPARE(w.grid->Cols(1).ToStringList().mid(1), (QStringList{"1", "1", "1", "1"}));
        QCOMPARE(w.grid->Cols(2).ToStringList().mid(1), (QStringList{"1", "1", "1", "1"}));
        QVERIFY(!w.editing());
        QVERIFY(Keys({QStringLiteral("space")}));
        QCOMPARE(w.grid->Cols(1).ToStringList().mid(1), (QStringList{"0", "0", "0", "1"}));
    }

    // Space opens the editor on a number without typing a blank over it; F2 on a secret
    // empties it and opens the editor.
    void spaceAndF2OpenTheEditor()
    {
        TWindow w({QString(), QStringLiteral("0.00"), QStringLiteral("*")}, 3, 3);
        w.fill({{"4", "pw"}});
        QVERIFY(w.ready());
        QVERIFY(Keys({QStringLiteral("space")}));
        QCOMPARE(w.editText(), QStringLiteral("4"));
        QCOMPARE(w.grid->GetCell(1, 1), 4.0);
        QVERIFY(Keys({QStringLiteral("Escape")}));
        QVERIFY(!w.editing());
        w.grid->SetCol(2);
        QVERIFY(Keys({QStringLiteral("F2")}));
        QCOMPARE(w.editText(), QString());
        QCOMPARE(w.grid->Cells(2, 1), QString());
        QVERIFY(Keys({QStringLiteral("x")}));
        QCOMPARE(w.grid->Cells(2, 1), QStringLiteral("x"));
    }

    // A digit on a list opens nothing unless the list may be typed into; then the editor holds
    // the digit, once.
    void digitOnLists()
    {
        TWindow w({QString(),
                   QStringLiteral("[a,b,c]"),
                   QStringLiteral("[a,b,c]#"),
                   QStringLiteral("lookupedit")},
                  4,
                  3);
        w.fill({{"1", "1", "kept"}});
        QVERIFY(w.ready());
        QVERIFY(Keys({QStringLiteral("5")}));
        QVERIFY(!w.editing());
        QCOMPARE(w.grid->Cells(1, 1), QStringLiteral("1"));
        w.grid->SetCol(2);
        QVERIFY(Keys({QStringLiteral("5")}));
        QCOMPARE(w.editText(), QStringLiteral("5"));
        QCOMPARE(w.grid->Cells(2, 1), QStringLiteral("5"));
        // A letter on a list one may type into starts its edit line afresh; where no list
        // opens, the cell keeps its text.
        QVERIFY(Keys({QStringLiteral("Return")}));
        w.grid->SetCol(3);
        w.grid->SetRow(1);
        QVERIFY(Keys({QStringLiteral("q")}));
        QCOMPARE(w.grid->Cells(3, 1), QStringLiteral("kept"));
    }

    // A letter on a number cell does nothing; on a text cell the editor holds the letter.
    void letterOnNumberAndText()
    {
        TWindow w({QString(), QStringLiteral("0.00"), QStringLiteral("$")}, 3, 3);
        w.fill({{"4", "old"}});
        QVERIFY(w.ready());
        QVERIFY(Keys({QStringLiteral("a")}));
        QVERIFY(!w.editing());
        QCOMPARE(w.grid->Cells(1, 1), QStringLiteral("4"));
        w.grid->SetCol(2);
        QVERIFY(Keys({QStringLiteral("shift+a")}));
        QCOMPARE(w.editText(), QStringLiteral("A"));
        QVERIFY(Keys({QStringLiteral("b")}));
        QCOMPARE(w.grid->Cells(2, 1), QStringLiteral("Ab"));
    }

    // Shift+Delete cuts the selection: another program reads it and the cells are empty.
    // Delete alone only empties them.
    void cutAndDelete()
    {
        TWindow w({QString(), QStringLiteral("$"), QStringLiteral("$")}, 3, 4);
        w.fill({{"a", "b"}, {"c", "d"}, {"e", "f"}});
        QVERIFY(w.ready());
        w.grid->SetSelection({1, 1, 2, 2});
        QVERIFY(Keys({QStringLiteral("shift+Delete")}));
        QCOMPARE(xclipOut(), QByteArray("a\tb\r\nc\td\r\n"));
        QCOMPARE(w.row(1), (QStringList{"", ""}));
        QCOMPARE(w.row(2), (QStringList{"", ""}));
        QCOMPARE(w.row(3), (QStringList{"e", "f"}));

        w.grid->SetSelection({1, 3, 2, 3});
        QVERIFY(Keys({QStringLiteral("Delete")}));
        QCOMPARE(w.row(3), (QStringList{"", ""}));
        QCOMPARE(xclipOut(), QByteArray("a\tb\r\nc\td\r\n"));
    }

    // Ctrl+C on two by two cells gives another program the rows with CR LF; its text pasted
    // with Ctrl+V at the first data cell of three by three fills four cells, selects them and
    // marks both rows and columns, and the cell below keeps its text.
    void copyAndPaste()
    {
        TWindow w({QString(), QStringLiteral("$"), QStringLiteral("$"), QStringLiteral("$")}, 4, 4);
        w.fill({{"1", "2", "x"}, {"3", "4", "x"}, {"x", "x", "x"}});
        QVERIFY(w.ready());
        w.grid->SetSelection({1, 1, 2, 2});
        QVERIFY(Keys({QStringLiteral("ctrl+c")}));
        QCOMPARE(xclipOut(), QByteArray("1\t2\r\n3\t4\r\n"));

        w.grid->SetSelection({1, 1, 1, 1});
        w.grid->ClearUpdate();
        QVERIFY(xclipIn("5\t6\r\n7\t8\r\n"));
        QVERIFY(Keys({QStringLiteral("ctrl+v")}));
        QCOMPARE(w.row(1), (QStringList{"5", "6", "x"}));
        QCOMPARE(w.row(2), (QStringList{"7", "8", "x"}));
        QCOMPARE(w.row(3), (QStringList{"x", "x", "x"}));
        QCOMPARE(w.grid->Selection(), (TGridRect{1, 1, 2, 2}));
        for (int i = 1; i <= 2; ++i)
            QVERIFY(w.grid->GetBoolList(i, 1) && w.grid->GetBoolList(i, 2));
        QVERIFY(!w.grid->GetBoolList(3, 1) && !w.grid->GetBoolList(3, 2));
        QCOMPARE(w.changed, 4);
    }

    // A paste larger than a grid that may grow asks first: Yes grows the grid and fills it,
    // No fills what fits, Escape changes nothing.
    void pasteAsksToGrow_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("second");
        QTest::newRow("yes") << "y" << 4 << 4 << QStringList{"4", "5", "6"};
        QTest::newRow("no") << "n" << 3 << 3 << QStringList{"4", "5"};
        QTest::newRow("escape") << "Escape" << 3 << 3 << QStringList{"-", "-"};
    }
    void pasteAsksToGrow()
    {
        QFETCH(QString, answer);
        QFETCH(int, cols);
        QFETCH(int, rows);
        QFETCH(QStringList, second);
        TWindow w({QString(), QStringLiteral("$"), QStringLiteral("$"), QStringLiteral("$")}, 3, 3);
        w.grid->SetMayAddDelRows(true);
        w.grid->SetMayAddDelCols(true);
        w.fill({{"-", "-"}, {"-", "-"}});
        QVERIFY(w.ready());
        QApplication::clipboard()->setText(QStringLiteral("1\t2\t3\r\n4\t5\t6\r\n7\t8\t9\r\n"));
        TAnswer answerer(answer);
        QVERIFY(Xdo::Run({QStringLiteral("key"), QStringLiteral("ctrl+v")}));
        QTRY_VERIFY(answerer.answered);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(answerer.asked,
                 QStringLiteral("The data on the clipboard exceeds the dimensions of the grid, "
                                "resize grid to fit?"));
        QCOMPARE(w.grid->ColCount(), cols);
        QCOMPARE(w.grid->RowCount(), rows);
        QCOMPARE(w.row(2), second);
        QVERIFY(w.window.isVisible());
    }

    // With the editor open, Escape stores the text, reports it once and leaves the dialog
    // open; Tab with tab stops moves to the next cell after the same.
    void escapeAndTabWithTheEditor()
    {
        TWindow w({QString(), QStringLiteral("$"), QStringLiteral("$")}, 3, 3);
        w.grid->SetOptions(w.grid->Options() | goTabs);
        QVERIFY(w.ready());
        QVERIFY(Keys({QStringLiteral("a")}));
        QCOMPARE(w.editText(), QStringLiteral("a"));
        QVERIFY(Keys({QStringLiteral("Escape")}));
        QVERIFY(!w.editing());
        QVERIFY(w.window.isVisible());
        QCOMPARE(w.window.result(), 0);
        QCOMPARE(w.grid->Cells(1, 1), QStringLiteral("a"));
        QCOMPARE(w.changed, 1);
        // Editing is over: a letter on the cell starts a new edit, replacing the text.
        QVERIFY(Keys({QStringLiteral("b"), QStringLiteral("c")}));
        QCOMPARE(w.editText(), QStringLiteral("bc"));
        QVERIFY(Keys({QStringLiteral("Tab")}));
        QVERIFY(!w.editing());
        QCOMPARE(w.grid->Col(), 2);
        QCOMPARE(w.grid->Cells(1, 1), QStringLiteral("bc"));
        QCOMPARE(w.changed, 2);
        QVERIFY(w.window.isVisible());
    }
};

ZELVO_TEST_MAIN_ON_OWN_DISPLAY(TestFloatGridKeysHand)
#include "tst_floatgridkeyshand.moc"
