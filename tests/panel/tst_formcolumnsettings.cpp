// The column chooser offscreen: the first row, dragging rows, the width edit and its keys, Cancel
// and OK against a real list.
#include "panel/tformcolumnsettings.h"

#include "foundation/languages.h"
#include "panel/teasyheader.h"
#include "panel/teasylistview.h"

#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Reads the captions back through Columns() in row order, so a test can compare the whole order of
// rows with one list.
QStringList captions(const TFormColumnSettings &form)
{
    QStringList list;
    for (const TColumnData &column : form.Columns())
        list << column.caption;
    return list;
}

// Each row's columnIndex starts equal to its row number, so after a move it still tells where the
// row came from. Type is the one row that starts hidden.
std::unique_ptr<TFormColumnSettings> formWithRows()
{
    auto form = std::make_unique<TFormColumnSettings>();
    form->AddColumn({QStringLiteral("Name"), true, 200, 0});
    form->AddColumn({QStringLiteral("Size"), true, 80, 1});
    form->AddColumn({QStringLiteral("Type"), false, 120, 2});
    form->AddColumn({QStringLiteral("Date"), true, 90, 3});
    return form;
}

// A list with four captioned columns and one without a caption.
std::unique_ptr<TEasyListview> listWithColumns()
{
    auto list = std::make_unique<TEasyListview>();
    TEasyHeader *header = list->Header();
    const QStringList names{QStringLiteral("Name"),
                            QStringLiteral("Size"),
                            QStringLiteral("Type"),
                            QStringLiteral("Date"),
                            QString()};
    // Same widths as in formWithRows(), plus 50 for the column without a caption. Column 2 (Type)
    // is hidden here too, so expectations read the same with either helper.
    const int widths[] = {200, 80, 120, 90, 50};
    for (int i = 0; i < names.size(); ++i) {
        TEasyColumn column;
        column.caption = names[i];
        column.width = widths[i];
        column.visible = i != 2;
        header->AddColumn(column);
    }
    return list;
}

// setText() does not run the text through a validator as key presses do, so empty or overlong
// texts can be put in as well. The tests then make another row current, which is the step that
// stores the text in the row left behind.
void typeWidth(TFormColumnSettings &form, const QString &text)
{
    form.EditPixelWidth->setText(text);
}

} // namespace

class TestFormColumnSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. The language has to be loaded before a form is built, since the
    // form's English texts are compared below.
    void initTestCase() { LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false); }

    void textsFromLanguageTable()
    {
        TFormColumnSettings form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Column Settings"));
        QCOMPARE(form.Label3->text(), QStringLiteral("pixels wide"));
        QCOMPARE(form.ButtonOk->text(), QStringLiteral("&OK"));
        QCOMPARE(form.ButtonCancel->text(), QStringLiteral("&Cancel"));
        QVERIFY(form.Label1->text().startsWith(QStringLiteral("Check the columns")));
    }

    void firstRowMovesButCannotBeHidden()
    {
        auto form = formWithRows();
        QTreeWidgetItem *first = form->VSTColumnNames->topLevelItem(0);
        QVERIFY(!(first->flags() & Qt::ItemIsUserCheckable));
        QVERIFY(first->flags() & Qt::ItemIsDragEnabled);
        // Item views draw a check box whenever the check state role holds a value, whatever the
        // flags say, so the role must be empty as well as the flag missing.
        QVERIFY(!first->data(0, Qt::CheckStateRole).isValid());
        // A double click on it changes nothing; on another row it toggles the check.
        emit form->VSTColumnNames->itemDoubleClicked(first, 0);
        QVERIFY(form->Columns()[0].visible);
        // Type starts hidden, so one toggle must make it visible.
        emit form->VSTColumnNames->itemDoubleClicked(form->VSTColumnNames->topLevelItem(2), 0);
        QVERIFY(form->Columns()[2].visible);
        form->VSTColumnNames->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        QVERIFY(!form->Columns()[1].visible);

        form->DropRow(0, 3);
        // The list is in parentheses because the macro would otherwise split its arguments at the
        // commas inside the braces.
        QCOMPARE(captions(*form), (QStringList{"Size", "Type", "Date", "Name"}));
        QVERIFY(form->Columns()[3].visible);
    }

    // A row dragged up lands before its target, one dragged down lands after it. Either way it
    // ends at the index the target had: 0 onto 2 gives Size, Type, Name, Date, with Name now at
    // index 2.
    void dropPlacesRows_data()
    {
        QTest::addColumn<int>("dragged");
        QTest::addColumn<int>("target");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("third onto first: before it")
            << 2 << 0 << QStringList{"Type", "Name", "Size", "Date"};
        QTest::newRow("first onto third: after it")
            << 0 << 2 << QStringList{"Size", "Type", "Name", "Date"};
        QTest::newRow("last onto second: before it")
            << 3 << 1 << QStringList{"Name", "Date", "Size", "Type"};
        QTest::newRow("onto itself") << 1 << 1 << QStringList{"Name", "Size", "Type", "Date"};
    }

    void dropPlacesRows()
    {
        QFETCH(int, dragged);
        QFETCH(int, target);
        QFETCH(QStringList, order);
        auto form = formWithRows();
        form->DropRow(dragged, target);
        QCOMPARE(captions(*form), order);
        // Row data travels with the row.
        for (const TColumnData &column : form->Columns())
            QCOMPARE(column.caption,
                     (QStringList{"Name", "Size", "Type", "Date"})[column.columnIndex]);
    }

    void dropEventMovesRow()
    {
        auto form = formWithRows();
        form->show();
        // The rows need their final layout before visualItemRect() can give a usable drop point.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        TColumnSettingsTree *tree = form->VSTColumnNames;
        tree->setCurrentItem(tree->topLevelItem(2));
        // What startDrag records before QDrag::exec, which blocks offscreen.
        tree->FDragNode = tree->topLevelItem(2);
        const QPoint onFirst = tree->visualItemRect(tree->topLevelItem(0)).center();
        // The tree's own model makes the data, so its format is the one a real drag of row 2 would
        // carry. The caller owns the returned object, hence the unique_ptr.
        std::unique_ptr<QMimeData> mime(tree->model()->mimeData({tree->model()->index(2, 0)}));
        QDragEnterEvent enter(onFirst, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        // A scroll area gets its drag events on the viewport and passes them on to the view's
        // handlers. Enter, move and drop are sent in the order a real drag produces them.
        QCoreApplication::sendEvent(tree->viewport(), &enter);
        QDragMoveEvent move(onFirst, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &move);
        QVERIFY(move.isAccepted());
        QDropEvent drop(
            QPointF(onFirst), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &drop);
        QVERIFY(drop.isAccepted());
        // No move action goes back to the drag, so the view never deletes the source row.
        QCOMPARE(drop.dropAction(), Qt::IgnoreAction);
        QCOMPARE(captions(*form), (QStringList{"Type", "Name", "Size", "Date"}));
        // The moved row is still the current one, and the edit shows its width, 120, not that of
        // the row now at its old index.
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("Type"));
        QCOMPARE(form->EditPixelWidth->text(), QStringLiteral("120"));

        // Nothing from outside is taken.
        tree->FDragNode = nullptr;
        // Position, action and data are the same as in the accepted drag; only FDragNode differs,
        // so it alone decides the refusal.
        QDragEnterEvent foreign(
            onFirst, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &foreign);
        QVERIFY(!foreign.isAccepted());
    }

    void widthEditTakesDigitsOnly()
    {
        auto form = formWithRows();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->VSTColumnNames->setCurrentItem(form->VSTColumnNames->topLevelItem(1));
        QCOMPARE(form->EditPixelWidth->text(), QStringLiteral("80"));
        form->EditPixelWidth->setFocus();
        // Puts the cursor at the end with nothing selected, so Backspace takes one digit only:
        // "80" becomes "8", then "85".
        form->EditPixelWidth->end(false);
        QTest::keyClicks(form->EditPixelWidth, QStringLiteral("a-. "));
        QCOMPARE(form->EditPixelWidth->text(), QStringLiteral("80"));
        QTest::keyClick(form->EditPixelWidth, Qt::Key_Backspace);
        QTest::keyClicks(form->EditPixelWidth, QStringLiteral("5"));
        QCOMPARE(form->EditPixelWidth->text(), QStringLiteral("85"));

        // Enter stores the width and does not close the dialog.
        QTest::keyClick(form->EditPixelWidth, Qt::Key_Return);
        QVERIFY(form->isVisible());
        // The width is stored by Enter itself here; the current row has not changed.
        QCOMPARE(form->Columns()[1].width, 85);
    }

    void movingBetweenRowsStoresTheOldRowsWidth()
    {
        auto form = formWithRows();
        TColumnSettingsTree *tree = form->VSTColumnNames;
        tree->setCurrentItem(tree->topLevelItem(1));
        typeWidth(*form, QStringLiteral("150"));
        // The old row's width must be stored before the edit is loaded with the new row's. In the
        // wrong order row 1 would lose its 150, or row 3 would take it, which is why both rows are
        // checked.
        tree->setCurrentItem(tree->topLevelItem(3));
        QCOMPARE(form->Columns()[1].width, 150);
        QCOMPARE(form->EditPixelWidth->text(), QStringLiteral("90"));
        QCOMPARE(form->Columns()[3].width, 90);
    }

    void badWidthTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        // The row had 80; the minimum is the form's default.
        QTest::newRow("empty ignored") << QString() << 80;
        // Eleven nines do not fit a 32-bit int, so the text gives no usable number and the row
        // keeps its 80, as with an empty text. Zero is a valid number and is raised to the minimum
        // instead.
        QTest::newRow("overlong ignored") << QStringLiteral("99999999999") << 80;
        QTest::newRow("zero raised") << QStringLiteral("0") << ColumnSettingsMinimumWidth;
        QTest::newRow("below minimum raised")
            << QString::number(ColumnSettingsMinimumWidth - 1) << ColumnSettingsMinimumWidth;
        QTest::newRow("int32 max kept") << QStringLiteral("2147483647") << 2147483647;
    }

    void badWidthTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        auto form = formWithRows();
        TColumnSettingsTree *tree = form->VSTColumnNames;
        tree->setCurrentItem(tree->topLevelItem(1));
        typeWidth(*form, text);
        // Leaving row 1 makes the form read the text and store, raise or ignore it.
        tree->setCurrentItem(tree->topLevelItem(2));
        QCOMPARE(form->Columns()[1].width, width);
    }

    void formKeys()
    {
        {
            auto form = formWithRows();
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
            form->ButtonCancel->setFocus();
            // Enter accepts the dialog even with the focus on Cancel; it does not press the
            // focused button.
            QTest::keyClick(form->ButtonCancel, Qt::Key_Return);
            QCOMPARE(form->result(), int(QDialog::Accepted));
        }
        {
            auto form = formWithRows();
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
            form->VSTColumnNames->setFocus();
            QTest::keyClick(form->VSTColumnNames, Qt::Key_Escape);
            // Rejected is also the result of a dialog that was never closed, so only the
            // visibility shows that Escape closed it.
            QVERIFY(!form->isVisible());
            QCOMPARE(form->result(), int(QDialog::Rejected));
        }
    }

    void widthLineIsCentred()
    {
        auto form = formWithRows();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->resize(500, 400);
        // Makes sure no size limit changed the requested width, as the positions below are
        // computed from it.
        QCOMPARE(form->width(), 500);
        // With Label2 100, the edit 60 and Label3 40 wide, the line starts at (500 - 200) / 2 - 8
        // = 142. The edit then stands at 246 and Label3 at 310, with gaps of 4 pixels.
        const int expected = (form->width() - form->Label2->width() - form->Label3->width()
                              - form->EditPixelWidth->width())
                                 / 2
                             - 8;
        QCOMPARE(form->Label2->x(), expected);
        QCOMPARE(form->EditPixelWidth->x(), expected + form->Label2->width() + 4);
        QCOMPARE(form->Label3->x(), form->EditPixelWidth->x() + form->EditPixelWidth->width() + 4);
    }

    void fillsFromListInDisplayOrder()
    {
        auto list = listWithColumns();
        // Moves Date to second place, so display order and column index differ: row 1 of the form
        // must carry columnIndex 3.
        list->Header()->SetColumnPosition(3, 1);
        TFormColumnSettings form;
        FillColumnSettings(form, *list);
        // The fifth column has no caption and gets no row.
        QCOMPARE(captions(form), (QStringList{"Name", "Date", "Size", "Type"}));
        const std::vector<TColumnData> rows = form.Columns();
        QCOMPARE(rows[1].columnIndex, 3);
        QCOMPARE(rows[1].width, 90);
        QVERIFY(!rows[3].visible);
        QCOMPARE(rows[3].width, 120);
        // The header's minimum replaces the form's default, so widths are raised to what this list
        // can show.
        QCOMPARE(form.MinimumColumnWidth(), list->Header()->minimumSectionSize());
    }

    void cancelLeavesColumns()
    {
        auto list = listWithColumns();
        TEasyHeader *header = list->Header();
        TFormColumnSettings form;
        FillColumnSettings(form, *list);
        TColumnSettingsTree *tree = form.VSTColumnNames;
        tree->setCurrentItem(tree->topLevelItem(1));
        typeWidth(form, QStringLiteral("333"));
        tree->setCurrentItem(tree->topLevelItem(0));
        form.DropRow(3, 0);
        // The drop put Date first, so Size moved from row 1 to row 2 and took its new width along.
        // The form does hold edits that the list must not see.
        QCOMPARE(form.Columns()[2].width, 333);
        // exec() blocks until the dialog closes, so the click is queued beforehand and runs inside
        // its event loop.
        QTimer::singleShot(0, &form, [&form] { form.ButtonCancel->click(); });
        QCOMPARE(form.exec(), int(QDialog::Rejected));
        const int widths[] = {200, 80, 120, 90, 50};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(header->ColumnPosition(i), i);
            QCOMPARE(header->Column(i).width, widths[i]);
            QCOMPARE(header->Column(i).visible, i != 2);
        }
    }

    void okAppliesOrderWidthsVisibility()
    {
        auto list = listWithColumns();
        TEasyHeader *header = list->Header();
        TFormColumnSettings form;
        FillColumnSettings(form, *list);
        TColumnSettingsTree *tree = form.VSTColumnNames;
        // Name goes last, Type is shown, Date hidden, Size 140 wide, Name 0 -> the minimum.
        form.DropRow(0, 3);
        tree->topLevelItem(1)->setCheckState(0, Qt::Checked);
        tree->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
        tree->setCurrentItem(tree->topLevelItem(0));
        typeWidth(form, QStringLiteral("140"));
        tree->setCurrentItem(tree->topLevelItem(3));
        typeWidth(form, QStringLiteral("0"));
        // Leaving the last row stores its 0; without this step the edit's text would still be
        // pending when the settings are applied.
        tree->setCurrentItem(tree->topLevelItem(0));
        ApplyColumnSettings(form, *list);

        QCOMPARE(header->ColumnPosition(1), 0);
        QCOMPARE(header->ColumnPosition(2), 1);
        QCOMPARE(header->ColumnPosition(3), 2);
        QCOMPARE(header->ColumnPosition(0), 3);
        // The column without a caption has no row in the form and keeps its place at the end.
        QCOMPARE(header->ColumnPosition(4), 4);
        QCOMPARE(header->Column(1).width, 140);
        QCOMPARE(header->Column(0).width, header->minimumSectionSize());
        QVERIFY(header->Column(0).visible);
        QVERIFY(header->Column(1).visible);
        QVERIFY(header->Column(2).visible);
        QVERIFY(!header->Column(3).visible);
        // Hiding a column leaves its width alone, so it comes back as wide as it was.
        QCOMPARE(header->Column(3).width, 90);
        // ColumnsInOrder() leaves out the hidden Date (3) but includes the column without a
        // caption (4).
        QCOMPARE(header->ColumnsInOrder(), (std::vector<int>{1, 2, 0, 4}));
    }

    void firstColumnStaysVisibleOnApply()
    {
        auto list = listWithColumns();
        TFormColumnSettings form;
        form.AddColumn({QStringLiteral("Size"), true, 80, 1});
        form.AddColumn({QStringLiteral("Name"), false, 200, 0});
        // The row of column 0 is unchecked by force, although the user gets no box for it.
        // Applying must still leave that column visible, and must recognise it by columnIndex 0,
        // since it is in the second row here.
        form.VSTColumnNames->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        ApplyColumnSettings(form, *list);
        QVERIFY(list->Header()->Column(0).visible);
        QCOMPARE(list->Header()->ColumnPosition(0), 1);
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated meta-object code has to
// be included below, or the test does not link.
QTEST_MAIN(TestFormColumnSettings)
#include "tst_formcolumnsettings.moc"
