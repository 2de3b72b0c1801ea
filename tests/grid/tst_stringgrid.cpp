// The string grid and its sparse storage: cells and objects beyond the counts, entries released
// by empty texts, row and column views, moves, refused indexes, the editor's reloads, and a
// seeded random run of writes, moves, inserts and deletes against a map.
#include "grid/tinplaceedit.h"
#include "grid/tstringgridex.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QTest>

#include <map>

namespace {

// Counts how often the editor loads its text.
class TCountingEdit : public TInplaceEdit
{
public:
    using TInplaceEdit::TInplaceEdit;
    int loads = 0;
    // The base call has to stay, since it does the loading itself and the editor's text is checked
    // as well as the count.
    void UpdateContents() override
    {
        ++loads;
        TInplaceEdit::UpdateContents();
    }
};

// Keeps a typed pointer to the editor the grid creates, so a test can read its text and load count
// and send keys to it.
class TEditGrid : public TStringGridEx
{
public:
    using TStringGridEx::TStringGridEx;
    // Null until the grid first asks for an editor; after that it points to the one created last.
    TCountingEdit *edit = nullptr;

protected:
    TInplaceEdit *CreateEditor() override { return edit = new TCountingEdit; }
};

// Runs the call and returns the message of the grid error it raised, or an empty string when it
// raised neither of the two types. Other exceptions pass through, so an empty result means the
// call was accepted.
template<typename F>
QString refusal(F &&call)
{
    try {
        call();
    } catch (const EListError &error) {
        return error.Message();
    } catch (const EInvalidGridOperation &error) {
        return error.Message();
    }
    return {};
}

// Gives the index that a row or column has after the one at from is moved to to. Moving 1 to 3
// sends 1 to 3, 2 to 1 and 3 to 2; moving 3 to 1 sends 3 to 1, 1 to 2 and 2 to 3. Indexes outside
// the span stay, and no two indexes end up on the same place, which the map remapping below relies
// on.
int shifted(int value, int from, int to)
{
    if (value == from)
        return to;
    if (from < to && value > from && value <= to)
        return value - 1;
    if (from > to && value >= to && value < from)
        return value + 1;
    return value;
}

} // namespace

// Each test builds its own grid, so no cell, view or option carries over from one slot to the
// next.
class TStringGridTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cellsBeyondTheCountsStayStored()
    {
        TStringGridEx grid;
        QCOMPARE(grid.Cells(2, 2), QString());
        QCOMPARE(grid.Cells(700, 900), QString());
        // The reads above must not have created a list for row 2.
        QCOMPARE(grid.RowList(2), nullptr);
        grid.SetCells(1000, 3, QStringLiteral("x"));
        QCOMPARE(grid.Cells(1000, 3), QStringLiteral("x"));
        // The count of a row list is its highest stored column plus one, so a single text at
        // column 1000 gives 1001.
        QCOMPARE(grid.RowList(3)->Count(), 1001);
        grid.SetCells(3, 1, QStringLiteral("c3"));
        grid.SetCells(4, 1, QStringLiteral("c4"));
        grid.SetColCount(3);
        // Column 4 now lies outside the three columns, yet its text can still be read; changing
        // the count neither drops nor hides stored cells.
        QCOMPARE(grid.Cells(4, 1), QStringLiteral("c4"));
        grid.SetColCount(5);
        QCOMPARE(grid.Cells(3, 1), QStringLiteral("c3"));
        // Writes make no views: they come when asked for.
        QCOMPARE(grid.RowViewCount(), 0);
        QCOMPARE(grid.ColViewCount(), 0);
    }

    void emptyTextReleasesTheEntry()
    {
        TStringGridEx grid;
        grid.SetCells(1, 2, QStringLiteral("a"));
        grid.SetCells(3, 2, QStringLiteral("x"));
        QCOMPARE(grid.RowList(2)->Count(), 4);
        grid.SetCells(3, 2, QString());
        QVERIFY(!grid.RowList(2)->HasEntry(3));
        // With column 3 released, column 1 is the highest entry left, so the count falls from 4 to
        // 2 and not just to 3.
        QCOMPARE(grid.RowList(2)->Count(), 2);
        // An object keeps the entry, and its text may go empty.
        grid.SetObjects(4, 2, 42);
        grid.SetCells(4, 2, QStringLiteral("y"));
        grid.SetCells(4, 2, QString());
        QVERIFY(grid.RowList(2)->HasEntry(4));
        QCOMPARE(grid.Objects(4, 2), qintptr(42));
        // With both the object and the text gone nothing holds the entry at column 4, and the
        // count is back to what column 1 alone gives.
        grid.SetObjects(4, 2, 0);
        grid.SetCells(4, 2, QString());
        QCOMPARE(grid.RowList(2)->Count(), 2);
        // No object into a row never written makes no row list.
        grid.SetObjects(1, 4, 0);
        QCOMPARE(grid.RowList(4), nullptr);
    }

    void viewsCountAddAndRefuse()
    {
        TStringGridEx grid;
        grid.SetColCount(4);
        grid.SetRowCount(7);
        QCOMPARE(grid.Rows(2).Count(), 4);
        QCOMPARE(grid.Cols(2).Count(), 7);
        QCOMPARE(grid.Rows(3).Add(QString()), 0);
        // An empty text is added as a single space. The cell then counts as taken, which is why
        // the next Add lands on index 1 and not on 0 again.
        QCOMPARE(grid.Cells(0, 3), QStringLiteral(" "));
        QCOMPARE(grid.Rows(3).Add(QStringLiteral("b")), 1);
        QCOMPARE(grid.Rows(3).Add(QStringLiteral("c")), 2);
        QCOMPARE(grid.Rows(3).Add(QStringLiteral("d")), 3);
        // All four columns of the row are filled, so there is no free cell left and Add answers
        // -1.
        QCOMPARE(grid.Rows(3).Add(QStringLiteral("e")), -1);
        QCOMPARE(refusal([&] { grid.Rows(2).Insert(0, QStringLiteral("x")); }),
                 QStringLiteral("Cannot insert or delete rows from grid"));
        QCOMPARE(refusal([&] { grid.Rows(2).Delete(0); }),
                 QStringLiteral("Cannot insert or delete rows from grid"));
        // Assigning copies texts and objects up to the shorter count; Clear empties the cells.
        grid.SetObjects(1, 3, 9);
        // The row has 4 cells and the column 7, so four are copied: row 3 at index 1 goes to
        // column 2, row 1, and brings object 9 with it. The two views cross at column 2, row 3,
        // which is overwritten with "d"; its old "c" must have been read before that to arrive at
        // row 2.
        grid.Cols(2).Assign(grid.Rows(3));
        QCOMPARE(grid.Cols(2).ToStringList().mid(0, 4),
                 (QStringList{QStringLiteral(" "), "b", "c", "d"}));
        QCOMPARE(grid.Objects(2, 1), qintptr(9));
        grid.SetRows(5, {QStringLiteral("p"), QStringLiteral("q")});
        QCOMPARE(grid.Cells(1, 5), QStringLiteral("q"));
        grid.Rows(3).Clear();
        QCOMPARE(grid.Rows(3).ToStringList(), QStringList(4, QString()));
        QCOMPARE(grid.Objects(1, 3), qintptr(0));
        grid.Cols(2).Clear();
        QCOMPARE(grid.Cols(2).ToStringList(), QStringList(7, QString()));
        // Rows 2, 3 and 5 were asked for, and column 2 alone among the columns. Asking again for
        // the same index adds no further view.
        QCOMPARE(grid.RowViewCount(), 3);
        QCOMPARE(grid.ColViewCount(), 1);
    }

    void columnAndRowMovesCarryTextsAndObjects()
    {
        TStringGridEx grid;
        QList<std::pair<int, int>> moved;
        connect(&grid, &TCustomDrawGridEx::OnColumnMoved, this, [&](int from, int to) {
            moved.append({from, to});
        });
        // Row 1 is left unwritten between two filled rows, so the moves also meet a row that has
        // no list.
        for (int row : {0, 2}) {
            for (int col = 0; col < 5; ++col) {
                grid.SetCells(col, row, QStringLiteral("%1.%2").arg(row).arg(col));
                grid.SetObjects(col, row, row * 10 + col);
            }
        }
        grid.MoveColumn(1, 3);
        QCOMPARE(moved, (QList<std::pair<int, int>>{{1, 3}}));
        for (int row : {0, 2}) {
            // After moving 1 to 3 the old column 1 is at 3, while old columns 2 and 3 have each
            // slid one to the left.
            QCOMPARE(grid.Cells(3, row), QStringLiteral("%1.1").arg(row));
            QCOMPARE(grid.Objects(3, row), qintptr(row * 10 + 1));
            QCOMPARE(grid.Cells(1, row), QStringLiteral("%1.2").arg(row));
            QCOMPARE(grid.Cells(2, row), QStringLiteral("%1.3").arg(row));
        }
        // Moving columns passes over the unwritten row without making a list for it.
        QCOMPARE(grid.RowList(1), nullptr);
        grid.MoveRow(2, 1);
        // Row 2 takes the place of the empty row 1, which slides down to 2. The text is "2.1"
        // because the earlier column move had already put it in column 3.
        QCOMPARE(grid.Cells(3, 1), QStringLiteral("2.1"));
        QCOMPARE(grid.Cells(3, 2), QString());
    }

    void negativeIndexesAndTheirAsymmetry()
    {
        TStringGridEx grid;
        QCOMPARE(refusal([&] { grid.Cells(0, -1); }),
                 QStringLiteral("List index out of bounds (-1)"));
        // A column index is checked only by a row list that exists.
        QCOMPARE(refusal([&] { QCOMPARE(grid.Cells(-1, 0), QString()); }), QString());
        grid.SetCells(2, 0, QStringLiteral("z"));
        QCOMPARE(refusal([&] { grid.Cells(-1, 0); }),
                 QStringLiteral("List index out of bounds (-1)"));
        QCOMPARE(refusal([&] { grid.SetCells(-3, 1, QStringLiteral("a")); }),
                 QStringLiteral("List index out of bounds (-3)"));
        QCOMPARE(refusal([&] { grid.SetCells(1, -2, QStringLiteral("a")); }),
                 QStringLiteral("List index out of bounds (-2)"));
        // The refused write to column -3 of row 1 must not leave an empty row list behind.
        QCOMPARE(grid.RowList(1), nullptr);
    }

    void editorReloadsOnOutsideWritesOnly()
    {
        TEditGrid grid;
        QStringList written;
        grid.SetOnSetEditText(
            [&](TCustomDrawGridEx *, int, int, const QString &value) { written.append(value); });
        grid.SetCells(1, 1, QStringLiteral("start"));
        // Setting the options is enough to open the editor, with no key or click, so the text of
        // the cell has to be in place before this.
        grid.SetOptions(grid.Options() | goEditing | goAlwaysShowEditor);
        QVERIFY(grid.edit);
        QCOMPARE(grid.edit->text(), QStringLiteral("start"));
        QCOMPARE(grid.edit->loads, 1);
        // Opening wrote nothing back.
        QVERIFY(written.isEmpty());
        grid.SetCells(1, 1, QStringLiteral("outside"));
        QCOMPARE(grid.edit->text(), QStringLiteral("outside"));
        QCOMPARE(grid.edit->loads, 2);
        // A write elsewhere leaves the editor alone.
        grid.SetCells(2, 1, QStringLiteral("other"));
        QCOMPARE(grid.edit->loads, 2);
        // The user's keystrokes come back through the grid without reloading it.
        grid.edit->setCursorPosition(grid.edit->text().length());
        QTest::keyClicks(grid.edit, QStringLiteral("ab"));
        QCOMPARE(grid.Cells(1, 1), QStringLiteral("outsideab"));
        // One entry per keystroke, each holding the whole text so far. The write of "outside" is
        // absent, as SetCells does not report to this handler.
        QCOMPARE(written, (QStringList{QStringLiteral("outsidea"), QStringLiteral("outsideab")}));
        QCOMPARE(grid.edit->loads, 2);
    }

    void randomRunAgainstAMap()
    {
        const quint32 seed = qEnvironmentVariableIsSet("ZELVO_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("ZELVO_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        // Every later choice is drawn from this one generator, so equal seeds give equal sequences
        // of steps.
        QRandomGenerator random(seed);
        struct TCell
        {
            QString text;
            qintptr object = 0;
        };
        // The key order is the reverse of the grid's own calls, which take the column first.
        std::map<std::pair<int, int>, TCell> model; // (row, column)
        TStringGridEx grid;
        grid.SetColCount(24);
        grid.SetRowCount(40);
        // Mirrors a move in the model. A new map is built because renaming keys in place could
        // overwrite a neighbour that has not been moved yet.
        auto remap = [&](bool columns, int from, int to) {
            std::map<std::pair<int, int>, TCell> next;
            for (const auto &[key, cell] : model) {
                auto moved = key;
                if (columns)
                    moved.second = shifted(key.second, from, to);
                else
                    moved.first = shifted(key.first, from, to);
                next[moved] = cell;
            }
            model.swap(next);
        };
        // Returns a result and leaves the assertion to the caller, since a failing QVERIFY in here
        // would only leave the lambda. The 48 by 30 window covers every cell the run can fill:
        // writes stay below those limits and the counts never grow past them. Cells absent from
        // the model must read as empty text and object 0.
        auto check = [&] {
            for (int row = 0; row < 48; ++row) {
                for (int col = 0; col < 30; ++col) {
                    const auto found = model.find({row, col});
                    const TCell cell = found == model.end() ? TCell() : found->second;
                    if (grid.Cells(col, row) != cell.text || grid.Objects(col, row) != cell.object)
                        return false;
                }
            }
            return true;
        };
        for (int step = 0; step < 20000; ++step) {
            const int op = random.bounded(100);
            const int cols = grid.ColCount();
            const int rows = grid.RowCount();
            if (op < 55) {
                // The limits are the largest counts the run allows, not the current ones, so many
                // writes land beyond the visible rows and columns.
                const int col = random.bounded(30);
                const int row = random.bounded(48);
                const QString text
                    = random.bounded(3) == 0 ? QString() : QString::number(random.bounded(1000));
                grid.SetCells(col, row, text);
                // This makes a model entry even for an empty text; the sweep at the end of the
                // step removes it again.
                model[{row, col}].text = text;
            } else if (op < 70) {
                const int col = random.bounded(30);
                const int row = random.bounded(48);
                const qintptr object = random.bounded(2) ? random.bounded(1, 99) : 0;
                grid.SetObjects(col, row, object);
                // Clearing the object of a cell the model does not know would only add an empty
                // entry.
                if (object || model.count({row, col}))
                    model[{row, col}].object = object;
            } else if (op < 80) {
                const int from = random.bounded(cols);
                const int to = random.bounded(cols);
                grid.MoveColumn(from, to);
                remap(true, from, to);
            } else if (op < 90) {
                const int from = random.bounded(rows);
                const int to = random.bounded(rows);
                grid.MoveRow(from, to);
                remap(false, from, to);
            } else if (op < 95) {
                // Delete a row or column: moved to the end, then the count falls.
                if (random.bounded(2) && rows > 20) {
                    const int at = random.bounded(rows);
                    grid.DeleteRow(at);
                    // The deleted row's cells are not lost but stay stored just past the new
                    // count. With 40 rows and at 5, row 5 goes to 39, rows 6 to 39 move up by one,
                    // and the count becomes 39. Rows 40 and above stay where they are.
                    remap(false, at, rows - 1);
                } else if (cols > 12) {
                    const int at = random.bounded(cols);
                    grid.DeleteColumn(at);
                    remap(true, at, cols - 1);
                }
            } else {
                // Insert: the count grows, then the new last one moves in.
                if (random.bounded(2) && rows < 48) {
                    const int at = random.bounded(rows + 1);
                    // The count has to grow first so that index rows is a valid row to move from.
                    // That row may already hold cells written beyond the old count, and these move
                    // in with it. When at equals rows nothing shifts.
                    grid.SetRowCount(rows + 1);
                    grid.MoveRow(rows, at);
                    remap(false, rows, at);
                } else if (cols < 30) {
                    const int at = random.bounded(cols + 1);
                    grid.SetColCount(cols + 1);
                    grid.MoveColumn(cols, at);
                    remap(true, cols, at);
                }
            }
            // Empty texts without objects are no entries in either.
            for (auto it = model.begin(); it != model.end();) {
                if (it->second.text.isEmpty() && !it->second.object)
                    it = model.erase(it);
                else
                    ++it;
            }
            // Comparing the whole window reads 1440 cells, so it is done every thousandth step and
            // once more after the loop.
            if (step % 1000 == 0)
                QVERIFY2(check(),
                         qPrintable(QStringLiteral("step %1 seed %2").arg(step).arg(seed)));
        }
        QVERIFY2(check(), qPrintable(QStringLiteral("seed %1").arg(seed)));
    }
};

QTEST_MAIN(TStringGridTest)
#include "tst_stringgrid.moc"
