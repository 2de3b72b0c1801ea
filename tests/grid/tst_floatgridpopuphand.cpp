// The data grid's list popup in an activated dialog on an X server of the test's own, typed at
// and clicked by xdotool as a user would: choosing in list cells by mouse and keys, Escape and a
// click outside writing nothing, Enter and Tab, and the word completion of the cell editor
// (opening after an activation character, Ctrl+Space, Backspace handed back, a list running
// empty) with where the keyboard focus goes after each close.
#include "controls/tfloatgridedit.h"
#include "controls/tlistbox2.h"
#include "grid/tfloateditinplaceedit.h"
#include "grid/tfloatgrid.h"
#include "grid/tfloatgridpopup.h"
#include "tests/common/xdo.h"
#include "tests/common/xvfb.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLocale>
#include <QScopeGuard>
#include <QTest>

namespace {

using Xdo::Click;
using Xdo::Keys;
using Xdo::Type;

TComboItems tanks()
{
    TComboItems items;
    items.Add(QStringLiteral("Tank1.Level"), 10);
    items.Add(QStringLiteral("Tank1.Temp"), 20);
    items.Add(QStringLiteral("Tank2.Level"), 30);
    return items;
}

// A dialog without buttons holding a data grid of one fixed row and column, formats by column,
// tab stops on; lookup and "$" columns carry the tank list. Shown and active, the grid focused.
struct TWindow
{
    QDialog window;
    TFloatGrid *grid;
    TComboItems items = tanks();
    int changes = 0;
    int reports = 0;

    explicit TWindow(const QStringList &formats)
    {
        auto *layout = new QHBoxLayout(&window);
        grid = new TFloatGrid(&window);
        layout->addWidget(grid);
        grid->SetFormatType(ftColumn);
        grid->SetFormats(formats);
        grid->SetColCount(int(formats.size()));
        grid->SetRowCount(3);
        grid->SetDefaultColWidth(110);
        grid->SetOptions(grid->Options() | goTabs);
        for (int i = 0; i < formats.size(); ++i) {
            if (formats[i].contains(QLatin1String("lookup")) || formats[i] == QLatin1String("$"))
                grid->Formats().SetObject(i, &items);
        }
        grid->SetOnChange([this](TFloatGrid *) { ++changes; });
        grid->SetOnChanged([this](TFloatGrid *) { ++reports; });
        window.setGeometry(30, 30, 620, 200);
    }
    bool ready()
    {
        window.show();
        window.activateWindow();
        grid->setFocus();
        return QTest::qWaitForWindowActive(&window, 20000) && Xdo::Send({});
    }
    TFloatGridPopup *popup() { return grid->GridPopup(); }
    bool popupOpen() { return popup()->isVisible(); }
    bool focusInGrid() const { return QApplication::focusWidget() == grid; }
    TFloatEditInplaceEdit *edit() const
    {
        auto *editor = qobject_cast<TFloatEditInplaceEdit *>(grid->InplaceEditor());
        return editor && editor->isVisible() ? editor : nullptr;
    }
    QString editText() const { return edit() ? edit()->text() : QStringLiteral("<closed>"); }
    bool marked(int col, int row) const
    {
        return grid->GetBoolList(row, 1) && grid->GetBoolList(col, 2);
    }
    // Where a user clicks on the list entry of that text; a null point when there is none.
    QPoint entryPoint(const QString &text)
    {
        const QList<QListWidgetItem *> found = popup()->ListBox->findItems(text, Qt::MatchExactly);
        if (found.isEmpty())
            return QPoint();
        return popup()->ListBox->viewport()->mapToGlobal(
            popup()->ListBox->visualItemRect(found.first()).center());
    }
    // Space on the current cell opens its list.
    bool openList(int col)
    {
        grid->SetCol(col);
        grid->SetRow(1);
        return Keys({QStringLiteral("space")}) && QTest::qWaitFor([this] { return popupOpen(); });
    }
};

} // namespace

class TestFloatGridPopupHand : public QObject
{
    Q_OBJECT

private slots:
    // "Tank1." typed in a lookup cell's list, a click on "Temp": the cell holds "Tank1.Temp",
    // marked, reported once, the focus back in the grid. Enter in the edit field keeps what was
    // typed; Tab in the list closes it unchanged and moves on to the next cell.
    void clickEnterAndTabOnALookupCell()
    {
        TWindow w({QString(), QStringLiteral("lookupedit"), QStringLiteral("$")});
        QVERIFY(w.ready());
        QVERIFY(w.openList(1));
        QTRY_VERIFY(w.popup()->Editor->hasFocus());
        QVERIFY(Type(QStringLiteral("Tank1.")));
        QCOMPARE(w.popup()->ListTexts(), (QStringList{"Level", "Temp"}));
        QVERIFY(Click(w.entryPoint(QStringLiteral("Temp"))));
        QTRY_VERIFY(!w.popupOpen());
        QCOMPARE(w.grid->Cells(1, 1), QStringLiteral("Tank1.Temp"));
        QVERIFY(w.marked(1, 1));
        QCOMPARE(w.reports, 1);
        QTRY_VERIFY(w.focusInGrid());

        QVERIFY(w.openList(1));
        QCOMPARE(w.popup()->Editor->text(), QStringLiteral("Tank1.Temp"));
        QVERIFY(Keys({QStringLiteral("ctrl+a")}));
        QVERIFY(Type(QStringLiteral("Tank1.")));
        QVERIFY(Keys({QStringLiteral("Return")}));
        QTRY_VERIFY(!w.popupOpen());
        QCOMPARE(w.grid->Cells(1, 1), QStringLiteral("Tank1."));
        QCOMPARE(w.reports, 2);
        QTRY_VERIFY(w.focusInGrid());
        QCOMPARE(w.grid->Row(), 1);

        QVERIFY(w.openList(1));
        QVERIFY(Keys({QStringLiteral("End")}));
        QTRY_VERIFY(w.popup()->ListBox->hasFocus());
        QVERIFY(Keys({QStringLiteral("Tab")}));
        QTRY_VERIFY(!w.popupOpen());
        QTRY_COMPARE(w.grid->Col(), 2);
        QVERIFY(w.focusInGrid());
        QCOMPARE(w.grid->Cells(1, 1), QStringLiteral("Tank1."));
        QCOMPARE(w.reports, 2);
        QVERIFY(w.window.isVisible());
    }

    // For every kind of list cell Escape in the list after moving in it, and in the edit field
    // after typing, writes, marks and reports nothing and gives the grid the focus back; a fixed
    // list refuses a letter no entry starts with. Down to the last entry and Enter then store
    // that entry as the cell's kind of value.
    void escapeAndChoiceByKeys()
    {
        const QStringList formats{QString(),
                                  QStringLiteral("lookuplist string"),
                                  QStringLiteral("lookuplist index"),
                                  QStringLiteral("lookuplist object"),
                                  QStringLiteral("lookupedit")};
        const QStringList cells{"Tank1.Level", "0", "10", "Tank1"};
        const QStringList chosen{"Tank2.Level", "2", "30", "Tank2.Level"};
        TWindow w(formats);
        for (int c = 1; c < formats.size(); ++c)
            w.grid->SetCells(c, 1, cells[c - 1]);
        QVERIFY(w.ready());
        const auto unchanged = [&] {
            for (int c = 1; c < formats.size(); ++c) {
                if (w.grid->Cells(c, 1) != cells[c - 1] || w.marked(c, 1))
                    return false;
            }
            return w.changes == 0 && w.reports == 0;
        };
        for (int c = 1; c < formats.size(); ++c) {
            const QString name = formats[c];
            QVERIFY2(w.openList(c), qPrintable(name));
            QVERIFY(Keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Up")}));
            QVERIFY2(w.popup()->ListNavigated(), qPrintable(name));
            QVERIFY(Keys({QStringLiteral("Escape")}));
            QTRY_VERIFY(!w.popupOpen());
            QVERIFY2(unchanged(), qPrintable(name));
            QTRY_VERIFY2(w.focusInGrid(), qPrintable(name));

            QVERIFY(w.openList(c));
            QVERIFY(Type(QStringLiteral("T")));
            QTRY_VERIFY2(w.popup()->Editor->hasFocus(), qPrintable(name));
            QVERIFY(w.popup()->Editor->text().endsWith(u'T'));
            QVERIFY(Keys({QStringLiteral("Escape")}));
            QTRY_VERIFY(!w.popupOpen());
            QVERIFY2(unchanged(), qPrintable(name));
            QTRY_VERIFY2(w.focusInGrid(), qPrintable(name));
        }
        QVERIFY(w.window.isVisible());

        // Refused: no entry starts with "x".
        QVERIFY(w.openList(1));
        const QStringList before = w.popup()->ListTexts();
        QVERIFY(Type(QStringLiteral("x")));
        QVERIFY(w.popupOpen());
        QVERIFY(!w.popup()->Editor->text().contains(u'x'));
        QCOMPARE(w.popup()->ListTexts(), before);
        QVERIFY(Keys({QStringLiteral("Escape")}));
        QTRY_VERIFY(!w.popupOpen());
        QVERIFY(unchanged());

        // An empty edit line lists every item.
        w.grid->SetCells(4, 1, QString());
        for (int c = 1; c < formats.size(); ++c) {
            QVERIFY(w.openList(c));
            QVERIFY(Keys({QStringLiteral("End")}));
            QTRY_VERIFY(w.popup()->ListBox->hasFocus());
            QVERIFY(Keys({QStringLiteral("Return")}));
            QTRY_VERIFY(!w.popupOpen());
            QCOMPARE(w.grid->Cells(c, 1), chosen[c - 1]);
            QVERIFY(w.marked(c, 1));
            QCOMPARE(w.reports, c);
            QTRY_VERIFY(w.focusInGrid());
        }
    }

    // A click outside the popup closes it: nothing written, the focus back in the grid.
    void clickOutside()
    {
        TWindow w({QString(), QStringLiteral("lookuplist string")});
        w.grid->SetCells(1, 1, QStringLiteral("Tank1.Temp"));
        QVERIFY(w.ready());
        QVERIFY(w.openList(1));
        QVERIFY(Keys({QStringLiteral("Down")}));
        QVERIFY(Click(w.window.mapToGlobal(QPoint(w.window.width() - 4, w.window.height() - 4))));
        QTRY_VERIFY(!w.popupOpen());
        QCOMPARE(w.grid->Cells(1, 1), QStringLiteral("Tank1.Temp"));
        QVERIFY(!w.marked(1, 1));
        QCOMPARE(w.changes, 0);
        QTRY_VERIFY(w.focusInGrid());
    }

    // A letter on an editable lookup cell empties the cell and opens its list with the letter
    // in the edit line.
    void letterOnAnEditableLookup()
    {
        TWindow w({QString(), QStringLiteral("lookupedit")});
        w.grid->SetCells(1, 1, QStringLiteral("Tank2.Level"));
        QVERIFY(w.ready());
        QVERIFY(Keys({QStringLiteral("t")}));
        QTRY_VERIFY(w.popupOpen());
        QTRY_COMPARE(w.popup()->Editor->text(), QStringLiteral("t"));
        QCOMPARE(w.popup()->ListTexts(), (QStringList{"Tank1", "Tank2"}));
        QCOMPARE(w.grid->Cells(1, 1), QString());
        QVERIFY(Keys({QStringLiteral("Escape")}));
        QTRY_VERIFY(!w.popupOpen());
    }

    // "a Tank1." typed in a cell editor: the popup opens right of "a " (waited for), lists the
    // next level; a click on "Level" completes the word with the caret after it. Enter in the
    // popup's edit field keeps the typed word; a list typed empty closes and keeps the text.
    void completionWhileTyping()
    {
        TWindow w({QString(), QStringLiteral("$")});
        QVERIFY(w.ready());
        QVERIFY(Type(QStringLiteral("a Tank1.")));
        QCOMPARE(w.editText(), QStringLiteral("a Tank1."));
        QTRY_VERIFY_WITH_TIMEOUT(w.popupOpen(), 30000);
        TFloatEditInplaceEdit *edit = w.edit();
        QVERIFY(edit);
        const QPoint origin = edit->mapToGlobal(QPoint(0, 0));
        const int word = origin.x() + edit->fontMetrics().horizontalAdvance(QStringLiteral("a "));
        QCOMPARE(w.popup()->AutoCompleteRect.left(), word + 2);
        QCOMPARE(w.popup()->geometry().left(), word + 2);
        QCOMPARE(w.popup()->ListTexts(), (QStringList{"Level", "Temp"}));
        QCOMPARE(w.popup()->Editor->text(), QStringLiteral("Tank1."));
        QVERIFY(Click(w.entryPoint(QStringLiteral("Level"))));
        QTRY_VERIFY(!w.popupOpen());
        QCOMPARE(w.editText(), QStringLiteral("a Tank1.Level"));
        QCOMPARE(edit->cursorPosition(), 13);
        QVERIFY(!edit->hasSelectedText());
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(w.grid->Cells(1, 1), QStringLiteral("a Tank1.Level"));

        QVERIFY(Type(QStringLiteral(" Tank1.")));
        QTRY_VERIFY_WITH_TIMEOUT(w.popupOpen(), 30000);
        QVERIFY(Keys({QStringLiteral("Return")}));
        QTRY_VERIFY(!w.popupOpen());
        QCOMPARE(w.editText(), QStringLiteral("a Tank1.Level Tank1."));
        QTRY_VERIFY(edit->hasFocus());

        QVERIFY(Type(QStringLiteral(" Tank2.")));
        QTRY_VERIFY_WITH_TIMEOUT(w.popupOpen(), 30000);
        QCOMPARE(w.popup()->ListTexts(), QStringList{"Level"});
        QVERIFY(Type(QStringLiteral("x")));
        QTRY_VERIFY(!w.popupOpen());
        QCOMPARE(w.editText(), QStringLiteral("a Tank1.Level Tank1. Tank2.x"));
        QCOMPARE(edit->cursorPosition(), int(w.editText().size()));
        QTRY_VERIFY(edit->hasFocus());
        // The editor types again: the next letter is not eaten.
        QVERIFY(Type(QStringLiteral("y")));
        QCOMPARE(w.editText(), QStringLiteral("a Tank1.Level Tank1. Tank2.xy"));
        QVERIFY(w.window.isVisible());
    }

    // Ctrl+Space on an empty word lists everything and types no blank; Backspace in the empty
    // edit field closes the popup and takes one character off the cell editor. On a word no item
    // contains nothing opens and the next letter is typed. A click outside changes nothing and
    // gives the editor the focus back.
    void ctrlSpaceBackspaceAndOutside()
    {
        TWindow w({QString(), QStringLiteral("$")});
        QVERIFY(w.ready());
        QVERIFY(Type(QStringLiteral("b ")));
        QCOMPARE(w.editText(), QStringLiteral("b "));
        QVERIFY(Keys({QStringLiteral("ctrl+space")}));
        QTRY_VERIFY(w.popupOpen());
        QCOMPARE(w.popup()->ListTexts(), (QStringList{"Tank1.Level", "Tank1.Temp", "Tank2.Level"}));
        QCOMPARE(w.editText(), QStringLiteral("b "));
        QTRY_VERIFY(w.popup()->Editor->hasFocus());
        QVERIFY(Keys({QStringLiteral("BackSpace")}));
        QTRY_VERIFY(!w.popupOpen());
        QTRY_COMPARE(w.editText(), QStringLiteral("b"));
        QTRY_VERIFY(w.edit()->hasFocus());

        QVERIFY(Type(QStringLiteral("zz")));
        QVERIFY(Keys({QStringLiteral("ctrl+space")}));
        QVERIFY(!w.popupOpen());
        QVERIFY(Type(QStringLiteral("x")));
        QCOMPARE(w.editText(), QStringLiteral("bzzx"));

        QVERIFY(Keys({QStringLiteral("space"), QStringLiteral("ctrl+space")}));
        QTRY_VERIFY(w.popupOpen());
        QVERIFY(Keys({QStringLiteral("Down")}));
        QVERIFY(Click(w.window.mapToGlobal(QPoint(w.window.width() - 4, w.window.height() - 4))));
        QTRY_VERIFY(!w.popupOpen());
        QCOMPARE(w.editText(), QStringLiteral("bzzx "));
        QTRY_VERIFY(w.edit() && w.edit()->hasFocus());
        QVERIFY(!w.edit()->InAutoComplete);
        QCOMPARE(w.reports, 0);
    }

    // Under a German locale the numeric pad's decimal key types a comma in the cell editor.
    void keypadDecimalUnderGerman()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        TWindow w({QString(), QStringLiteral("0.00")});
        QVERIFY(w.ready());
        QVERIFY(Keys({QStringLiteral("1"), QStringLiteral("KP_Decimal"), QStringLiteral("5")}));
        QCOMPARE(w.editText(), QStringLiteral("1,5"));
    }
};

ZELVO_TEST_MAIN_ON_OWN_DISPLAY(TestFloatGridPopupHand)
#include "tst_floatgridpopuphand.moc"
