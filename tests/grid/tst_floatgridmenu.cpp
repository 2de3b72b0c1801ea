// The data grid's context menu: the commands each set of edit permissions offers, rebuilt at
// once when a permission changes; the row and column commands; the menu's place.
#include "grid/tfloatgrid.h"
#include "tests/common/answermodal.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

QStringList itemNames(const QMenu *menu)
{
    QStringList names;
    for (const QAction *action : menu->actions())
        names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    return names;
}

QAction *item(TFloatGrid &grid, const QString &name)
{
    for (QAction *action : grid.PopupMenu()->actions())
        if (action->objectName() == name)
            return action;
    return nullptr;
}

// Answers the next modal dialog by typing text into its edit and pressing Enter, or Escape for a
// null text.
void answerInput(const QString &text)
{
    AnswerNextModal([text](QWidget *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("Edit"));
        if (text.isNull()) {
            QTest::keyClick(edit, Qt::Key_Escape);
            return;
        }
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

// A grid with one fixed row and column and 3 x 3 data cells holding their coordinates.
std::unique_ptr<TFloatGrid> makeGrid()
{
    auto grid = std::make_unique<TFloatGrid>();
    grid->Initialize();
    grid->SetColCount(4);
    grid->SetRowCount(4);
    for (int row = 1; row < 4; ++row)
        for (int col = 1; col < 4; ++col)
            grid->SetCells(col, row, QStringLiteral("%1%2").arg(col).arg(row));
    grid->SetMayAddDelRows(true);
    grid->SetMayAddDelCols(true);
    return grid;
}

} // namespace

class TFloatGridMenuTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void itemsFollowThePermissions_data()
    {
        QTest::addColumn<bool>("mayEdit");
        QTest::addColumn<bool>("rows");
        QTest::addColumn<bool>("cols");
        QTest::addColumn<bool>("cellsEnabled");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("items");
        const QString copies = QStringLiteral(
            "export - copytoclipboard copyalltoclipboard copytoclipboardaspicture");
        const QString edits = QStringLiteral("import ") + copies
                              + QStringLiteral(" cuttoclipboard PasteFromClipboard");
        const QString rowItems = QStringLiteral(" - addrow addmultiplerow deleterow");
        const QString colItems = QStringLiteral(" - addcol deletecol");
        QTest::newRow("read only") << false << true << true << true << true << copies;
        QTest::newRow("editable") << true << false << false << true << true << edits;
        QTest::newRow("rows and columns")
            << true << true << true << true << true << edits + rowItems + colItems;
        QTest::newRow("columns only") << true << false << true << true << true << edits + colItems;
        QTest::newRow("cells disabled") << true << true << true << false << true << edits;
        QTest::newRow("control disabled") << true << true << true << true << false << edits;
    }
    void itemsFollowThePermissions()
    {
        QFETCH(bool, mayEdit);
        QFETCH(bool, rows);
        QFETCH(bool, cols);
        QFETCH(bool, cellsEnabled);
        QFETCH(bool, enabled);
        QFETCH(QString, items);
        // Every setter rebuilds the menu at once, from a grid that offered everything.
        const std::unique_ptr<TFloatGrid> grid = makeGrid();
        QVERIFY(grid->PopupMenu());
        grid->SetMayAddDelRows(rows);
        grid->SetMayAddDelCols(cols);
        grid->SetCellsEnabled(cellsEnabled);
        grid->setEnabled(enabled);
        grid->SetMayEdit(mayEdit);
        QCOMPARE(itemNames(grid->PopupMenu()).join(u' '), items);
        // Captions are the grid's own fixed texts.
        if (QAction *copy = item(*grid, QStringLiteral("copytoclipboard")))
            QCOMPARE(copy->text(), QStringLiteral("Copy"));
        // And back.
        grid->SetMayEdit(true);
        grid->SetMayAddDelRows(true);
        grid->SetMayAddDelCols(true);
        grid->SetCellsEnabled(true);
        grid->setEnabled(true);
        QCOMPARE(itemNames(grid->PopupMenu()).join(u' '), edits() + rowItemsAll());
    }

    // Rows: added at the end and made current; the count set by a question that counts data
    // rows; the current row deleted, never the last data row.
    void rowCommands()
    {
        const std::unique_ptr<TFloatGrid> grid = makeGrid();
        grid->SetRow(2);
        item(*grid, QStringLiteral("addrow"))->trigger();
        QCOMPARE(grid->RowCount(), 5);
        QCOMPARE(grid->Row(), 4);

        grid->SetRow(2);
        item(*grid, QStringLiteral("deleterow"))->trigger();
        QCOMPARE(grid->RowCount(), 4);
        QCOMPARE(grid->Row(), 2);
        QCOMPARE(grid->Cells(1, 2), QStringLiteral("13"));

        // The answer counts data rows; the proposal does too, so OK alone changes nothing.
        const struct
        {
            QString answer;
            int rows;
        } answers[] = {
            {QStringLiteral("5"), 6},
            {QString(), 6}, // cancelled
            {QStringLiteral("abc"), 6},
            {QStringLiteral("-2"), 6},
            {QStringLiteral("5"), 6},
            {QStringLiteral(" 2 "), 3},
        };
        for (const auto &step : answers) {
            answerInput(step.answer);
            item(*grid, QStringLiteral("addmultiplerow"))->trigger();
            QCOMPARE(grid->RowCount(), step.rows);
            QCOMPARE(grid->Row(), step.rows - 1);
        }

        // More rows than a grid can hold: told, and the grid stays as it was.
        QString told;
        AnswerNextModal([&told](QWidget *dialog) {
            AnswerNextModal([&told](QWidget *box) {
                for (const QLabel *label : box->findChildren<QLabel *>())
                    told += label->text();
                QTest::keyClick(box, Qt::Key_Return);
            });
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("Edit"));
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("2147483647"));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        item(*grid, QStringLiteral("addmultiplerow"))->trigger();
        QVERIFY(!told.isEmpty());
        QCOMPARE(grid->RowCount(), 3);

        // Down to one data row, which stays.
        item(*grid, QStringLiteral("deleterow"))->trigger();
        QCOMPARE(grid->RowCount(), 2);
        item(*grid, QStringLiteral("deleterow"))->trigger();
        QCOMPARE(grid->RowCount(), 2);
        QCOMPARE(grid->Row(), 1);
    }

    // Columns: added at the end and made current; the last one deleted, not the current one,
    // and the last data column stays.
    void columnCommands()
    {
        const std::unique_ptr<TFloatGrid> grid = makeGrid();
        grid->SetCol(1);
        item(*grid, QStringLiteral("addcol"))->trigger();
        QCOMPARE(grid->ColCount(), 5);
        QCOMPARE(grid->Col(), 4);
        grid->SetCol(1);
        item(*grid, QStringLiteral("deletecol"))->trigger();
        QCOMPARE(grid->ColCount(), 4);
        QCOMPARE(grid->Col(), 3);
        QCOMPARE(grid->Cells(1, 1), QStringLiteral("11"));
        item(*grid, QStringLiteral("deletecol"))->trigger();
        item(*grid, QStringLiteral("deletecol"))->trigger();
        QCOMPARE(grid->ColCount(), 2);
        item(*grid, QStringLiteral("deletecol"))->trigger();
        QCOMPARE(grid->ColCount(), 2);
        QCOMPARE(grid->Col(), 1);
    }

    // The clipboard commands copy the selection with stored values, the whole grid with what the
    // cells show, cut, and paste.
    void clipboardCommands()
    {
        const std::unique_ptr<TFloatGrid> grid = makeGrid();
        grid->SetFormats(QStringList{QStringLiteral("0.0")});
        grid->SetCells(1, 1, QStringLiteral("1"));
        grid->SetSelection(TGridRect{1, 1, 2, 1});
        item(*grid, QStringLiteral("copytoclipboard"))->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("1\t21\r\n"));
        item(*grid, QStringLiteral("copyalltoclipboard"))->trigger();
        QVERIFY2(QApplication::clipboard()->text().startsWith(
                     QStringLiteral("\t\t\t\r\n\t1.00\t21.00\t31.00\r\n")),
                 qPrintable(QApplication::clipboard()->text()));

        item(*grid, QStringLiteral("cuttoclipboard"))->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("1\t21\r\n"));
        QCOMPARE(grid->Cells(1, 1), QString());
        QCOMPARE(grid->Cells(2, 1), QString());

        grid->SetSelection(TGridRect{1, 3, 1, 3});
        item(*grid, QStringLiteral("PasteFromClipboard"))->trigger();
        QCOMPARE(grid->Cells(1, 3), QStringLiteral("1"));
        QCOMPARE(grid->Cells(2, 3), QStringLiteral("21"));
    }

    // "Export Data" writes the selection to the file the user picks; a file that cannot be
    // written is reported with its reason.
    void exportCommand()
    {
        const std::unique_ptr<TFloatGrid> grid = makeGrid();
        grid->SetSelection(TGridRect{1, 1, 2, 2});
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("out.txt"));
        QString title;
        AnswerNextModal([&](QWidget *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            QVERIFY(files);
            title = files->windowTitle();
            files->selectFile(target);
            QMetaObject::invokeMethod(files, "accept");
        });
        item(*grid, QStringLiteral("export"))->trigger();
        QCOMPARE(title, QStringLiteral("Export to"));
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        QVERIFY2(text.contains("11") && text.contains("22") && !text.contains("33"),
                 text.constData());

        QString message;
        AnswerNextModal([&](QWidget *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            QVERIFY(files);
            files->selectFile(folder.filePath(QStringLiteral("missing/out.txt")));
            AnswerNextModal([&](QWidget *box) {
                for (const QLabel *label : box->findChildren<QLabel *>())
                    message += label->text();
                QTest::keyClick(box, Qt::Key_Return);
            });
            QMetaObject::invokeMethod(files, "accept");
        });
        item(*grid, QStringLiteral("export"))->trigger();
        QVERIFY2(message.contains(QStringLiteral("missing")), qPrintable(message));
    }

    // Asked for by the keyboard, the menu opens at the current cell; a read-only grid still
    // offers copying.
    void opensAtTheCurrentCell()
    {
        const std::unique_ptr<TFloatGrid> grid = makeGrid();
        grid->resize(300, 200);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
        grid->SetMayEdit(false);
        grid->SetCol(2);
        grid->SetRow(3);
        QContextMenuEvent event(
            QContextMenuEvent::Keyboard, QPoint(0, 0), grid->mapToGlobal(QPoint(0, 0)));
        QApplication::sendEvent(grid.get(), &event);
        QTRY_VERIFY(grid->PopupMenu()->isVisible());
        const QRect cell = grid->CellRect(2, 3);
        QCOMPARE(grid->PopupMenu()->pos(), grid->viewport()->mapToGlobal(cell.bottomLeft()));
        grid->PopupMenu()->hide();
    }

private:
    static QString edits()
    {
        return QStringLiteral(
            "import export - copytoclipboard copyalltoclipboard copytoclipboardaspicture "
            "cuttoclipboard PasteFromClipboard");
    }
    static QString rowItemsAll()
    {
        return QStringLiteral(" - addrow addmultiplerow deleterow - addcol deletecol");
    }
};

QTEST_MAIN(TFloatGridMenuTest)

#include "tst_floatgridmenu.moc"
