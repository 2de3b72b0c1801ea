// The data grid's list popup without a user at the keys: what each kind of list cell offers when
// it opens, what a choice writes back and reports, that Escape writes nothing, and the word
// completion of the cell editor (where the word is cut, when the popup opens and what it types).
#include "controls/tfloatgridedit.h"
#include "controls/tlistbox2.h"
#include "grid/tfloateditinplaceedit.h"
#include "grid/tfloatgrid.h"
#include "grid/tfloatgridpopup.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTimer>

namespace {

TComboItems tanks()
{
    TComboItems items;
    items.Add(QStringLiteral("Tank1.Level"), 10);
    items.Add(QStringLiteral("Tank1.Temp"), 20);
    items.Add(QStringLiteral("Tank2.Level"), 30);
    return items;
}

// A shown window with a data grid of one fixed row and column, formats by column; lookup
// columns and "$" columns carry the tank list. Counts OnChange and OnChanged.
struct TFixture
{
    QWidget window;
    TFloatGrid *grid;
    TComboItems items = tanks();
    int changes = 0;
    int reports = 0;

    explicit TFixture(const QStringList &formats)
    {
        grid = new TFloatGrid(&window);
        grid->setGeometry(0, 0, 600, 160);
        grid->SetFormatType(ftColumn);
        grid->SetFormats(formats);
        grid->SetColCount(int(formats.size()));
        grid->SetRowCount(3);
        grid->SetDefaultColWidth(90);
        for (int i = 0; i < formats.size(); ++i) {
            if (formats[i].contains(QLatin1String("lookup")) || formats[i] == QLatin1String("$"))
                grid->Formats().SetObject(i, &items);
        }
        grid->SetOnChange([this](TFloatGrid *) { ++changes; });
        grid->SetOnChanged([this](TFloatGrid *) { ++reports; });
        window.resize(620, 180);
        window.show();
    }
    bool ready() { return QTest::qWaitForWindowExposed(&window, 20000); }
    TFloatGridPopup *popup() { return grid->GridPopup(); }
    TFloatGridPopup *open(int col)
    {
        grid->SetCol(col);
        grid->SetRow(1);
        grid->ActivateCell();
        return popup();
    }
    bool marked(int col, int row) const
    {
        return grid->GetBoolList(row, 1) && grid->GetBoolList(col, 2);
    }
    // The cell editor of a text cell, open with text and the caret at caret.
    TFloatEditInplaceEdit *editor(int col, const QString &text, int caret)
    {
        grid->SetCol(col);
        grid->SetRow(1);
        grid->SetOptions(grid->Options() | goEditing);
        grid->ShowEditor();
        auto *edit = qobject_cast<TFloatEditInplaceEdit *>(grid->InplaceEditor());
        if (!edit)
            return nullptr;
        edit->setText(text);
        edit->setCursorPosition(caret);
        return edit;
    }
};

} // namespace

class TestFloatGridPopup : public QObject
{
    Q_OBJECT

private slots:
    // Each kind of list cell opens on what it holds and takes "Tank1." + "Temp" chosen with
    // Enter in the list as its own kind of value: marked, OnChange and OnChanged once each.
    void choiceWritesBack_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<TAutoCompleteListType>("listType");
        QTest::addColumn<int>("initialRow");
        QTest::addColumn<QString>("initialText");
        QTest::addColumn<QString>("written");
        QTest::newRow("0 item text") << "lookuplist string"
                                     << "Tank2.Level" << ltFixed << 2 << "Tank2.Level"
                                     << "Tank1.Temp";
        QTest::newRow("1 item position") << "lookuplist index"
                                         << "2" << ltFixed << 2 << "Tank2.Level"
                                         << "1";
        QTest::newRow("1 inline list") << "[Tank1.Level,Tank1.Temp,Tank2.Level]"
                                       << "0" << ltFixed << 0 << "Tank1.Level"
                                       << "1";
        QTest::newRow("2 object number") << "lookuplist object"
                                         << "30" << ltFixed << 2 << "Tank2.Level"
                                         << "20";
        QTest::newRow("3 editable lookup") << "lookupedit"
                                           << "free" << ltEditor << -1 << "free"
                                           << "Tank1.Temp";
        QTest::newRow("3 suggestions") << "$[Tank1.Level,Tank1.Temp,Tank2.Level]"
                                       << "Tank2.Level" << ltEditor << 2 << "Tank2.Level"
                                       << "Tank1.Temp";
        // An unknown object and a position past the list select nothing and show the cell as
        // the grid does.
        QTest::newRow("2 unknown object") << "lookuplist object"
                                          << "99" << ltFixed << -1 << "(none)"
                                          << "20";
        QTest::newRow("1 past the list") << "lookuplist index"
                                         << "7" << ltFixed << -1 << "(none)"
                                         << "1";
    }
    void choiceWritesBack()
    {
        QFETCH(QString, format);
        QFETCH(QString, cell);
        QFETCH(TAutoCompleteListType, listType);
        QFETCH(int, initialRow);
        QFETCH(QString, initialText);
        QFETCH(QString, written);
        TFixture f({QString(), format});
        f.grid->SetCells(1, 1, cell);
        QVERIFY(f.ready());
        TFloatGridPopup *popup = f.open(1);
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->GetListType(), listType);
        QCOMPARE(popup->GetInitialItemIndex(), initialRow);
        QCOMPARE(popup->GetInitialText(), initialText);
        QCOMPARE(popup->Col, 1);
        QCOMPARE(popup->Row, 1);
        // Over the cell, grown by a pixel on every side.
        const QRect rect = f.grid->CellRect(1, 1);
        QCOMPARE(popup->AutoCompleteRect.topLeft(),
                 f.grid->viewport()->mapToGlobal(rect.topLeft()) - QPoint(1, 1));
        QCOMPARE(popup->AutoCompleteRect.size(), rect.size() + QSize(2, 2));

        popup->UpdateList(QStringLiteral("Tank1."));
        QCOMPARE(popup->ListTexts(), (QStringList{"Level", "Temp"}));
        popup->ListBox->setFocus();
        QTest::keyClick(popup->ListBox, Qt::Key_Down);
        QCOMPARE(popup->ListBox->currentItem()->text(), QStringLiteral("Temp"));
        QTest::keyClick(popup->ListBox, Qt::Key_Return);
        QVERIFY(!popup->isVisible());
        QCOMPARE(f.grid->Cells(1, 1), written);
        QVERIFY(f.marked(1, 1));
        QCOMPARE(f.changes, 1);
        QCOMPARE(f.reports, 1);
    }

    // Escape in the list after moving in it, or in the edit field after typing, writes nothing,
    // marks nothing and reports nothing, whatever the cell holds.
    void escapeWritesNothing_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("cell");
        QTest::newRow("0") << "lookuplist string"
                           << "Tank2.Level";
        QTest::newRow("1") << "lookuplist index"
                           << "2";
        QTest::newRow("2") << "lookuplist object"
                           << "10";
        QTest::newRow("3") << "lookupedit"
                           << "Tank";
    }
    void escapeWritesNothing()
    {
        QFETCH(QString, format);
        QFETCH(QString, cell);
        TFixture f({QString(), format});
        f.grid->SetCells(1, 1, cell);
        QVERIFY(f.ready());
        for (const bool inList : {true, false}) {
            TFloatGridPopup *popup = f.open(1);
            QVERIFY(popup->isVisible());
            if (inList) {
                popup->ListBox->setFocus();
                QTest::keyClick(popup->ListBox, Qt::Key_Down);
                QTest::keyClick(popup->ListBox, Qt::Key_Up);
                QVERIFY(popup->ListNavigated());
                QTest::keyClick(popup->ListBox, Qt::Key_Escape);
            } else {
                popup->Editor->show();
                popup->Editor->setFocus();
                popup->Editor->clear();
                QTest::keyClicks(popup->Editor, QStringLiteral("Tank1."));
                QTest::keyClick(popup->Editor, Qt::Key_Escape);
            }
            QVERIFY(!popup->isVisible());
            QCOMPARE(f.grid->Cells(1, 1), cell);
            QVERIFY(!f.marked(1, 1));
            QCOMPARE(f.changes, 0);
            QCOMPARE(f.reports, 0);
        }
    }

    // An inline list offers its pieces up to the first empty one; a lookup cell without a list
    // refuses to open and keeps its text; cells that may not change open nothing.
    void listsOfTheFormat()
    {
        TFixture f({QString(),
                    QStringLiteral("[a,b,,c]#"),
                    QStringLiteral("$[x,y]"),
                    QStringLiteral("lookuplist string"),
                    QStringLiteral("r[a,b]")});
        f.grid->Formats().SetObject(3, nullptr);
        f.grid->SetCells(3, 1, QStringLiteral("kept"));
        QVERIFY(f.ready());
        TFloatGridPopup *popup = f.open(1);
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->ListTexts(), (QStringList{"a", "b"}));
        QCOMPARE(popup->DataType, 1);
        popup->hide();
        f.open(2);
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->ListTexts(), (QStringList{"x", "y"}));
        QCOMPARE(popup->DataType, 3);
        popup->hide();
        f.grid->SetCol(3);
        QVERIFY_THROWS_EXCEPTION(EFloatGridError, f.grid->ActivateCell());
        QVERIFY(!popup->isVisible());
        QCOMPARE(f.grid->Cells(3, 1), QStringLiteral("kept"));
        f.open(4);
        QVERIFY(!popup->isVisible());
    }

    // The grid's drawing hook hears of every entry with the cell and, for object lists, the
    // item's object; clearing DefaultDraw keeps the popup from drawing over it. The supplier is
    // asked with the grid as sender when no item matches.
    void gridHooks()
    {
        TFixture f({QString(), QStringLiteral("lookuplist object")});
        QVERIFY(f.ready());
        QList<qint64> data;
        f.grid->SetOnGridComboDrawItem([&](TFloatGrid *sender,
                                           QPainter &,
                                           int row,
                                           int col,
                                           qint64 item,
                                           const QString &,
                                           const QRect &,
                                           TListItemState,
                                           bool &defaultDraw) {
            QCOMPARE(sender, f.grid);
            QCOMPARE(row, 1);
            QCOMPARE(col, 1);
            data.append(item);
            defaultDraw = false;
        });
        TFloatGridPopup *popup = f.open(1);
        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter canvas(&image);
            canvas.setBrush(Qt::black);
            popup->DrawItem(canvas, 1, QStringLiteral("Tank1.Temp"), image.rect(), 0);
        }
        QCOMPARE(data, QList<qint64>{20});
        QCOMPARE(image.pixelColor(5, 10), QColor(Qt::white));

        QList<QObject *> askedBy;
        f.grid->SetOnAutoCompleteGetItems(
            [&](QObject *sender, const QString &line, TComboItems &items, QString &) {
                askedBy.append(sender);
                QCOMPARE(line, QStringLiteral("Pu"));
                items.Add(QStringLiteral("Pump"), 7);
            });
        popup->UpdateList(QStringLiteral("Pu"));
        QCOMPARE(askedBy, QList<QObject *>{f.grid});
        QCOMPARE(popup->ListTexts(), QStringList{"Pump"});
        popup->hide();
    }

    // The word at the caret is cut at the characters that are no letters, digits or ".", and
    // the chosen text replaces the whole word, also its part after the caret.
    void applyReplacesTheWord_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("caretAfter");
        QTest::newRow("whole text") << "Tank1." << 6 << "Tank1."
                                    << "Tank1.Temp" << 10;
        QTest::newRow("after an operator") << "a+Tank1." << 8 << "Tank1."
                                           << "a+Tank1.Temp" << 12;
        QTest::newRow("inside a word") << "x*Tank1.Le+1" << 5 << "Tank1.Le"
                                       << "x*Tank1.Temp+1" << 12;
        QTest::newRow("empty word") << "a+" << 2 << ""
                                    << "a+Tank1.Temp" << 12;
    }
    void applyReplacesTheWord()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QString, word);
        QFETCH(QString, result);
        QFETCH(int, caretAfter);
        TFixture f({QString(), QStringLiteral("$")});
        QVERIFY(f.ready());
        TFloatEditInplaceEdit *edit = f.editor(1, text, caret);
        QVERIFY(edit);
        edit->ShowAutoComplete();
        QCOMPARE(edit->AutoCompleteTxt(), word);
        QVERIFY(f.popup()->isVisible());
        QCOMPARE(f.popup()->Editor->text(), word);
        f.popup()->hide();
        edit->ApplyAutoComplete(QStringLiteral("Tank1.Temp"));
        QCOMPARE(edit->text(), result);
        QCOMPARE(edit->cursorPosition(), caretAfter);
        QVERIFY(!edit->hasSelectedText());
    }

    // InAutoComplete is set only while the popup is open: a word no item contains opens nothing
    // and the next character is typed; closing the popup, however, clears it.
    void inAutoCompleteOnlyWhileOpen()
    {
        TFixture f({QString(), QStringLiteral("$")});
        QVERIFY(f.ready());
        TFloatEditInplaceEdit *edit = f.editor(1, QStringLiteral("zz"), 2);
        QVERIFY(edit);
        edit->ShowAutoComplete();
        QVERIFY(!f.popup()->isVisible());
        QVERIFY(!edit->InAutoComplete);
        QTest::keyClick(edit, Qt::Key_X);
        QCOMPARE(edit->text(), QStringLiteral("zzx"));
        const int typed = f.changes;

        edit->setText(QStringLiteral("lev"));
        edit->setCursorPosition(3);
        // Contained but begun by no item: the in-place list comes out empty and closes before
        // it is shown, taking nothing over.
        edit->ShowAutoComplete();
        QVERIFY(!f.popup()->isVisible());
        QVERIFY(!edit->InAutoComplete);
        QCOMPARE(edit->text(), QStringLiteral("lev"));

        // A word the list completes: the popup opens, and its closing clears the flag.
        edit->setText(QStringLiteral("Tank"));
        edit->setCursorPosition(4);
        edit->ShowAutoComplete();
        QVERIFY(f.popup()->isVisible());
        QVERIFY(edit->InAutoComplete);
        QTest::keyClick(f.popup()->Editor, Qt::Key_Escape);
        QVERIFY(!f.popup()->isVisible());
        QVERIFY(!edit->InAutoComplete);
        QCOMPARE(edit->text(), QStringLiteral("Tank"));
        QCOMPARE(f.changes, typed);
        QCOMPARE(f.reports, 0);
    }

    // Ctrl+Space opens the whole list at once and types no blank; an activation character
    // starts the timer, a plain letter does not. A choice replaces the word in the editor, goes
    // into the cell, is reported once, and leaves the caret after it.
    void completionInTheEditor()
    {
        TFixture f({QString(), QStringLiteral("$")});
        QVERIFY(f.ready());
        TFloatEditInplaceEdit *edit = f.editor(1, QStringLiteral("a+"), 2);
        QVERIFY(edit);
        QTest::keyClick(edit, Qt::Key_Space, Qt::ControlModifier);
        QVERIFY(f.popup()->isVisible());
        QCOMPARE(f.popup()->ListTexts(), (QStringList{"Tank1.Level", "Tank1.Temp", "Tank2.Level"}));
        QCOMPARE(edit->text(), QStringLiteral("a+"));
        f.popup()->hide();

        edit->setText(QString());
        QTest::keyClicks(edit, QStringLiteral("Tank1"));
        QVERIFY(!edit->AutoCompleteTimer()->isActive());
        QTest::keyClicks(edit, QStringLiteral("."));
        QVERIFY(edit->AutoCompleteTimer()->isActive());
        QCOMPARE(edit->text(), QStringLiteral("Tank1."));
        edit->ShowAutoComplete();
        QVERIFY(!edit->AutoCompleteTimer()->isActive());
        QCOMPARE(f.popup()->ListTexts(), (QStringList{"Level", "Temp"}));
        QCOMPARE(f.popup()->DataType, 4);
        f.popup()->ListBox->setFocus();
        QTest::keyClick(f.popup()->ListBox, Qt::Key_Down);
        QTest::keyClick(f.popup()->ListBox, Qt::Key_Return);
        QVERIFY(!f.popup()->isVisible());
        QCOMPARE(edit->text(), QStringLiteral("Tank1.Temp"));
        QCOMPARE(edit->cursorPosition(), 10);
        QVERIFY(edit->isVisible());
        QCOMPARE(f.grid->Cells(1, 1), QStringLiteral("Tank1.Temp"));
        QVERIFY(f.marked(1, 1));
        QCOMPARE(f.reports, 1);
        // Completion needs a list: a cell without one and without a supplier opens nothing.
        f.grid->Formats().SetObject(1, nullptr);
        edit->setText(QString());
        QTest::keyClick(edit, Qt::Key_Space, Qt::ControlModifier);
        QVERIFY(!f.popup()->isVisible());
        QCOMPARE(edit->text(), QString());
    }
};

QTEST_MAIN(TestFloatGridPopup)
#include "tst_floatgridpopup.moc"
