// The grid as a screen reader sees it in-process: a table of its scrolling cells with header
// cells, focus events that follow the current cell, and cells that go when the grid shrinks.
#include "grid/tdrawgridex.h"
#include "grid/tgridaccessible.h"
#include "tests/common/xvfb.h"
#include "tests/grid/accessibilitybus.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Checks what the grid tells assistive tools, inside the test process itself. TTextGrid names each
// cell by its column and row, so a check can tell which cell it was given. The tests query the
// grid's accessible interface directly, while recordEvent gathers the events the grid sends into
// one shared list. A test clears that list just before the step it looks at, then searches it.
// main has to start a display and an accessibility bus before the application object.
class TTextGrid : public TDrawGridEx
{
public:
    using TDrawGridEx::TDrawGridEx;
    QString GetAccessibleCellText(int ACol, int ARow) const override
    {
        return QStringLiteral("%1:%2").arg(ACol).arg(ARow);
    }
};

struct TSeenEvent
{
    QAccessible::Event type;
    QObject *object;
    int child;
};
// Global because Qt's update handler is a plain function with no place for a pointer to the test.
QList<TSeenEvent> gEvents;

// Copies the fields, since the event itself may be gone after the call. The object pointer may
// outlive its widget and is only compared, never followed.
void recordEvent(QAccessibleEvent *event)
{
    gEvents.append({event->type(), event->object(), event->child()});
}

// The child number counts cells row by row with the header cells included: row * 6 + column in the
// grid built by init.
int focusEventsFor(QObject *object, int child)
{
    int count = 0;
    for (const TSeenEvent &e : std::as_const(gEvents))
        count += e.type == QAccessible::Focus && e.object == object && e.child == child;
    return count;
}

} // namespace

class tst_Accessible : public QObject
{
    Q_OBJECT

    QWidget *fWindow = nullptr;
    TTextGrid *fGrid = nullptr;
    QLineEdit *fEdit = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        InstallGridAccessibility();
        // From here on Qt passes accessibility updates to recordEvent.
        QAccessible::installUpdateHandler(recordEvent);
    }

    void init()
    {
        fWindow = new QWidget;
        auto *layout = new QVBoxLayout(fWindow);
        fEdit = new QLineEdit(fWindow);
        fGrid = new TTextGrid(fWindow);
        fGrid->SetColCount(6);
        fGrid->SetRowCount(40);
        layout->addWidget(fEdit);
        layout->addWidget(fGrid);
        fWindow->resize(500, 300);
        fWindow->show();
        fWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fWindow));
        // Active once the platform has reached the accessibility bus.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 60000);
        // Drops the events that showing and activating the window brought.
        gEvents.clear();
    }

    void cleanup()
    {
        // Takes the grid and the edit with it as children. The pointer is already null after
        // cellsGoWhenTheGridShrinks, and deleting null does nothing.
        delete fWindow;
        fWindow = nullptr;
    }

    void readsTheTable()
    {
        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(fGrid);
        QVERIFY(table);
        QCOMPARE(table->role(), QAccessible::Table);
        QAccessibleTableInterface *t = table->tableInterface();
        QVERIFY(t);
        // The grid is 40 rows by 6 columns; the table leaves out the header row and the header
        // column, hence 39 and 5.
        QCOMPARE(t->rowCount(), 39);
        QCOMPARE(t->columnCount(), 5);
        // The row comes first here and counting starts after the headers, so grid column 2, row 3
        // is cellAt(2, 1).
        QAccessibleInterface *cell = t->cellAt(3 - 1, 2 - 1);
        QVERIFY(cell && cell->isValid());
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("2:3"));
        QCOMPARE(cell->role(), QAccessible::Cell);
        const QRect onScreen(fGrid->viewport()->mapToGlobal(fGrid->CellRect(2, 3).topLeft()),
                             fGrid->CellRect(2, 3).size());
        QCOMPARE(cell->rect(), onScreen);
        QCOMPARE(table->childAt(onScreen.center().x(), onScreen.center().y()), cell);
        // Child numbers do count the headers, unlike cellAt: row 3 of six columns plus column 2
        // makes 20.
        QCOMPARE(table->indexOfChild(cell), 3 * 6 + 2);
        QCOMPARE(table->child(3 * 6 + 2), cell);
        QAccessibleTableCellInterface *c = cell->tableCellInterface();
        QVERIFY(c);
        QCOMPARE(c->rowIndex(), 2);
        QCOMPARE(c->columnIndex(), 1);
        const QList<QAccessibleInterface *> columnHeaders = c->columnHeaderCells();
        QCOMPARE(columnHeaders.size(), 1);
        QCOMPARE(columnHeaders.first()->role(), QAccessible::ColumnHeader);
        QCOMPARE(columnHeaders.first()->text(QAccessible::Name), QStringLiteral("2:0"));
        QCOMPARE(c->rowHeaderCells().first()->role(), QAccessible::RowHeader);
        QCOMPARE(c->rowHeaderCells().first()->text(QAccessible::Name), QStringLiteral("0:3"));
        // Table column 1 is grid column 2, whose header text is "2:0".
        QCOMPARE(t->columnDescription(1), QStringLiteral("2:0"));
        // Hidden and scrolled-away cells say so.
        fGrid->SetRowHeights(4, 0);
        // Table row 3 is grid row 4, the one just given a height of 0. Row 38 below is the last
        // grid row, far outside the window of 300 pixels.
        QVERIFY(t->cellAt(3, 1)->state().invisible);
        QVERIFY(t->cellAt(38, 1)->state().offscreen);
        QVERIFY(!cell->state().offscreen);
    }

    void focusFollowsTheCurrentCell()
    {
        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(fGrid);
        fGrid->setFocus();
        QTRY_VERIFY(fGrid->hasFocus());
        // Taking the focus may itself send events; only those of the row change should count.
        gEvents.clear();
        fGrid->SetRow(3);
        // The current column is 1, so row 3 gives child 19, and it must be announced exactly once.
        QCOMPARE(focusEventsFor(fGrid, 3 * 6 + 1), 1);
        QVERIFY(table->child(3 * 6 + 1)->state().focused);
        QVERIFY(table->child(3 * 6 + 1)->state().selected);
        // Another widget has the focus: no focus event from the grid.
        fEdit->setFocus();
        QTRY_VERIFY(fEdit->hasFocus());
        gEvents.clear();
        fGrid->SetRow(5);
        QCOMPARE(focusEventsFor(fGrid, 5 * 6 + 1), 0);
        // The grid still reports the changed selection, even though it must not claim the focus.
        bool selection = false;
        for (const TSeenEvent &e : std::as_const(gEvents))
            selection |= e.type == QAccessible::SelectionWithin && e.object == fGrid;
        QVERIFY(selection);
        QVERIFY(!table->child(5 * 6 + 1)->state().focused);
    }

    void cellsGoWhenTheGridShrinks()
    {
        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(fGrid);
        QAccessibleInterface *kept = table->tableInterface()->cellAt(0, 0);
        QAccessibleInterface *gone = table->tableInterface()->cellAt(30, 4);
        // Ids are kept because a removed cell's interface must not be used through its old
        // pointer; looking up the id tells whether it still exists.
        const QAccessible::Id keptId = QAccessible::uniqueId(kept);
        const QAccessible::Id goneId = QAccessible::uniqueId(gone);
        QVERIFY(gone->isValid());
        gEvents.clear();
        // Grid rows 0 to 9 remain. The cell in grid row 31 goes, while the one in row 1 must keep
        // the very same interface object.
        fGrid->SetRowCount(10);
        QCOMPARE(QAccessible::accessibleInterface(goneId), nullptr);
        QCOMPARE(QAccessible::accessibleInterface(keptId), kept);
        QVERIFY(kept->isValid());
        QCOMPARE(table->tableInterface()->rowCount(), 9);
        QCOMPARE(table->tableInterface()->cellAt(30, 4), nullptr);
        bool modelChange = false;
        for (const TSeenEvent &e : std::as_const(gEvents))
            modelChange |= e.type == QAccessible::TableModelChanged && e.object == fGrid;
        QVERIFY(modelChange);
        // A text change is announced on its cell.
        gEvents.clear();
        // Takes the column first, then the row: child 3 * 6 + 2, and no other event may come with
        // it.
        fGrid->NotifyCellTextChanged(2, 3);
        QCOMPARE(gEvents.size(), 1);
        QCOMPARE(gEvents.first().type, QAccessible::NameChanged);
        QCOMPARE(gEvents.first().child, 3 * 6 + 2);
        // The grid goes: its cells go with it.
        delete fWindow;
        // Keeps cleanup from deleting the window a second time.
        fWindow = nullptr;
        QCOMPARE(QAccessible::accessibleInterface(keptId), nullptr);
    }
};

ZELVO_OWN_DISPLAY_LEAKS

int main(int argc, char **argv)
{
    // The order matters: the bus launcher needs the display, and Qt reads both from the
    // environment when the application is built. Destruction runs backwards, so the application
    // goes while bus and display are still there.
    TXvfb xvfb;
    TMiniWindowManager windowManager;
    if (!UseOwnDisplay(xvfb, windowManager))
        return 1;
    TAccessibilityBus bus;
    if (!bus.start())
        return 1;
    QApplication app(argc, argv);
    tst_Accessible test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_accessible.moc"
