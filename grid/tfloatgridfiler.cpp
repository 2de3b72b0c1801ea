// The data grid's cells in a settings tree: by position, by named columns and by value names.
#include "grid/tfloatgrid.h"

#include "foundation/ttreefilernode.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace {

// Moves cells between the grid and a tree of nodes in three layouts: a node per row with items by
// column, a node per row with a child per column name, and a node per value name that holds the
// value's whole row or column. Each writer has a reader that builds the same names, so the two
// have to change together. Data indexes count from the first cell after the fixed ones. All three
// choose between text and number by the cell's format, and the readers leave a cell alone when its
// node or item is missing.
QString indexedName(const QString &name, int index)
{
    return name + u'[' + QString::number(index) + u']';
}

// The children of a node by their exact names, the last one of a name winning as in the tree's
// own lookup. Looking up through it never adds a child.
class TChildIndex
{
public:
    // The index is taken once: a child added to the node later is found only if Get added it.
    explicit TChildIndex(const TTreeFilerNode &node)
    {
        for (int i = 0; i < node.NodeCount(); ++i) {
            TTreeFilerNode *child = node.GetNodeByIndex(i);
            fChildren.insert(child->Name(), child);
        }
    }
    TTreeFilerNode *Find(const QString &name) const { return fChildren.value(name, nullptr); }
    // The child, appended when there is none.
    TTreeFilerNode *Get(TTreeFilerNode &node, const QString &name)
    {
        // The reference points into the hash, where a missing name has just got a null entry, so
        // the assignment below also records the new child.
        TTreeFilerNode *&child = fChildren[name];
        if (!child)
            child = node.AddChild(name);
        return child;
    }

private:
    QHash<QString, TTreeFilerNode *> fChildren;
};

// The text of a set item; false for a missing node, a missing item or an item without value.
bool itemText(const TTreeFilerNode *node, int index, QString &text)
{
    if (!node || index < 0 || index >= node->ValueCount())
        return false;
    const QString stored = node->StoredSlot(index);
    // Null means no value here, while an item stored as an empty string still counts. On every
    // false return the caller's text is untouched.
    if (stored.isNull())
        return false;
    text = TTreeFilerNode::FromStored(stored);
    return true;
}

// Leaves value as it is when no count is stored, so the caller sets its default beforehand.
bool readCount(const TChildIndex &children, const QString &name, int &value)
{
    QString text;
    if (!itemText(children.Find(name), 0, text))
        return false;
    value = int(TTreeFilerNode::TextToInt64(text, -1, std::numeric_limits<int>::max()));
    return true;
}

} // namespace

// A text cell keeps its text; any other cell its number, which reads the same in every locale.
void TFloatGrid::storeCellItem(TTreeFilerNode &node, int index, int ACol, int ARow) const
{
    if (IsTextFormat(GetFormat(ACol, ARow)))
        node.SetAsStringItem(index, Cells(ACol, ARow));
    else
        node.SetAsDoubleItem(index, GetCell(ACol, ARow));
}

void TFloatGrid::loadCellText(int ACol, int ARow, const QString &text)
{
    // The grid's present format decides, not the one the item was written under, so formats have
    // to be in place before cells are loaded.
    if (IsTextFormat(GetFormat(ACol, ARow)))
        SetCells(ACol, ARow, text);
    else
        SetCell(ACol, ARow, TTreeFilerNode::TextToDouble(text));
}

// Replaces all that the node held. With one fixed row and column and the NodeName "Row", the cell
// in column 2, row 3 becomes item 1 of "Row[2]".
bool TFloatGrid::WriteToFiler(TTreeFilerNode *Filer, const QString &NodeName, bool IncludeHeaders)
{
    Filer->RemoveChilds();
    const int cols = ColCount();
    const int rows = RowCount();
    const int fixedCols = FixedCols();
    const int fixedRows = FixedRows();
    Filer->WriteInteger(QStringLiteral("RowCount"), rows - fixedRows);
    Filer->WriteInteger(QStringLiteral("ColCount"), cols - fixedCols);
    // Filer is empty, so a row's node is new when first needed.
    std::vector<TTreeFilerNode *> rowNodes(size_t(std::max(0, rows - fixedRows)), nullptr);
    // Going by columns meets each row many times, which is why rowNodes keeps the nodes. They are
    // added in the order of first need, so "Row[1]" may stand before "Row[0]"; ReadFromFiler finds
    // them by name.
    for (int c = fixedCols; c < cols; ++c) {
        for (int r = fixedRows; r < rows; ++r) {
            // Empty cells are not stored, and a row of empty cells gets no node.
            if (Cells(c, r).isEmpty())
                continue;
            TTreeFilerNode *&node = rowNodes[size_t(r - fixedRows)];
            if (!node)
                node = Filer->AddChild(indexedName(NodeName, r - fixedRows));
            storeCellItem(*node, c - fixedCols, c, r);
        }
    }
    if (IncludeHeaders) {
        for (int i = 0; i < fixedCols; ++i) {
            TTreeFilerNode *node = nullptr;
            // Header items count from grid row 0, fixed rows included. A cell in a fixed row and a
            // fixed column is therefore stored under both RowHeader and ColHeader.
            for (int r = 0; r < rows; ++r) {
                const QString text = Cells(i, r);
                if (text.isEmpty())
                    continue;
                if (!node)
                    node = Filer->AddChild(indexedName(QStringLiteral("RowHeader"), i));
                node->SetAsStringItem(r, text);
            }
        }
        for (int r = 0; r < fixedRows; ++r) {
            TTreeFilerNode *node = nullptr;
            for (int c = 0; c < cols; ++c) {
                const QString text = Cells(c, r);
                if (text.isEmpty())
                    continue;
                if (!node)
                    node = Filer->AddChild(indexedName(QStringLiteral("ColHeader"), r));
                node->SetAsStringItem(c, text);
            }
        }
    }
    return true;
}

bool TFloatGrid::ReadFromFiler(TTreeFilerNode *Filer,
                               const QString &NodeName,
                               TFloatGridImportOptions Options)
{
    // Has to come before the loading: empty cells were not written, so old contents would show
    // through in their place.
    if (Options & ioClearGrid)
        Clear();
    const TChildIndex children(*Filer);
    const int fixedCols = FixedCols();
    const int fixedRows = FixedRows();
    int storedCols = ColCount() - fixedCols;
    int storedRows = RowCount() - fixedRows;
    readCount(children, QStringLiteral("ColCount"), storedCols);
    readCount(children, QStringLiteral("RowCount"), storedRows);
    int cols = storedCols + fixedCols;
    int rows = storedRows + fixedRows;
    if (Options & ioAdaptSize) {
        // At least one data column stays, while the rows may go down to the fixed ones: a stored
        // ColCount of 0 with one fixed column gives two columns.
        if (fMayAddDelCols)
            SetColCount(std::max(cols, fixedCols + 1));
        if (fMayAddDelRows)
            SetRowCount(std::max(rows, fixedRows));
    }
    // Where the grid could not grow, the stored cells beyond its edge are dropped.
    cols = std::min(cols, ColCount());
    rows = std::min(rows, RowCount());
    QString text;
    for (int r = fixedRows; r < rows; ++r) {
        const TTreeFilerNode *node = children.Find(indexedName(NodeName, r - fixedRows));
        if (!node)
            continue;
        for (int c = fixedCols; c < cols; ++c) {
            if (itemText(node, c - fixedCols, text))
                loadCellText(c, r, text);
        }
    }
    if (Options & ioOverwriteHeaders) {
        const int allRows = RowCount();
        const int allCols = ColCount();
        for (int i = 0; i < fixedCols; ++i) {
            const TTreeFilerNode *node = children.Find(indexedName(QStringLiteral("RowHeader"), i));
            for (int r = 0; node && r < allRows; ++r) {
                // Only a header that already has text is replaced; an empty one stays empty.
                if (!Cells(i, r).isEmpty() && itemText(node, r, text))
                    SetCells(i, r, text);
            }
        }
        // Comes after the row headers, so a corner cell stored under both ends up with the
        // ColHeader text.
        for (int r = 0; r < fixedRows; ++r) {
            const TTreeFilerNode *node = children.Find(indexedName(QStringLiteral("ColHeader"), r));
            for (int c = 0; node && c < allCols; ++c) {
                if (!Cells(c, r).isEmpty() && itemText(node, c, text))
                    SetCells(c, r, text);
            }
        }
    }
    return true;
}

// ColumnNames counts from the first data column, and columns past its end go by their text in row
// 0. With one fixed column and two names, column 2 takes the second name and column 3 its header.
// Names have to differ, or two columns would share one child.
QString TFloatGrid::filerColumnName(int ACol, const QStringList &ColumnNames) const
{
    const int j = ACol - FixedCols();
    if (j < ColumnNames.size())
        return ColumnNames.at(j);
    return Cells(ACol, 0);
}

// Existing children are kept and reused. Rows left from a longer earlier write stay in the tree,
// but the row count, held in the node itself, keeps ReadFromFilerRows from reaching them.
bool TFloatGrid::WriteToFilerRows(TTreeFilerNode *Filer,
                                  const QString &NodeName,
                                  const QStringList &ColumnNames)
{
    const int cols = ColCount();
    const int rows = RowCount();
    const int fixedCols = FixedCols();
    const int fixedRows = FixedRows();
    Filer->SetAsInteger(rows - fixedRows);
    TChildIndex children(*Filer);
    for (int r = fixedRows; r < rows; ++r) {
        TTreeFilerNode *rowNode = children.Get(*Filer, indexedName(NodeName, r - fixedRows));
        TChildIndex cells(*rowNode);
        // Unlike in WriteToFiler, empty cells get a child as well.
        for (int c = fixedCols; c < cols; ++c)
            storeCellItem(*cells.Get(*rowNode, filerColumnName(c, ColumnNames)), 0, c, r);
    }
    return true;
}

bool TFloatGrid::ReadFromFilerRows(TTreeFilerNode *Filer,
                                   const QString &NodeName,
                                   const QStringList &ColumnNames,
                                   TFloatGridImportOptions Options)
{
    // A node that holds no row count holds no grid: the grid stays as it is.
    QString countText;
    // This test has to stay ahead of Clear, or a node without a grid would empty the cells.
    if (!itemText(Filer, 0, countText))
        return true;
    if (Options & ioClearGrid)
        Clear();
    const int fixedCols = FixedCols();
    const int fixedRows = FixedRows();
    int rows = int(TTreeFilerNode::TextToInt64(countText, 0, std::numeric_limits<int>::max()))
               + fixedRows;
    // Only the rows adapt: columns are matched by name, and one without a stored child keeps its
    // contents.
    if ((Options & ioAdaptSize) && fMayAddDelRows)
        SetRowCount(rows);
    rows = std::min(rows, RowCount());
    const int cols = ColCount();
    const TChildIndex children(*Filer);
    QString text;
    for (int r = fixedRows; r < rows; ++r) {
        const TTreeFilerNode *rowNode = children.Find(indexedName(NodeName, r - fixedRows));
        if (!rowNode)
            continue;
        const TChildIndex cells(*rowNode);
        for (int c = fixedCols; c < cols; ++c) {
            if (itemText(cells.Find(filerColumnName(c, ColumnNames)), 0, text))
                loadCellText(c, r, text);
        }
    }
    return true;
}

// A value is a row when FormatType() is ftRows and a column otherwise. With one fixed row, a value
// in a column has its rows 1 to 3 stored as items 0 to 2. Values without a name are passed over
// here and in ReadValuesFromFiler.
bool TFloatGrid::WriteValuesToFiler(TTreeFilerNode *Filer)
{
    const bool byRows = FormatType() == ftRows;
    const int cols = ColCount();
    const int rows = RowCount();
    const int fixedCols = FixedCols();
    const int fixedRows = FixedRows();
    TChildIndex children(*Filer);
    const int first = byRows ? fixedRows : fixedCols;
    const int last = byRows ? rows : cols;
    for (int v = first; v < last; ++v) {
        const QString name = GetSafeValueName(v);
        if (name.isEmpty())
            continue;
        TTreeFilerNode *node = children.Get(*Filer, name);
        // The value's own header names it.
        QString comment = TFloatGridModel::TrimBlanks(byRows ? Cells(0, v) : Cells(v, 0));
        // A header "Width:" gives the comment "Width". ReadValuesFromFiler does not use the
        // comment.
        if (comment.endsWith(u':'))
            comment.chop(1);
        node->SetComment(comment);
        if (byRows) {
            for (int c = fixedCols; c < cols; ++c)
                storeCellItem(*node, c - fixedCols, c, v);
        } else {
            for (int r = fixedRows; r < rows; ++r)
                storeCellItem(*node, r - fixedRows, v, r);
        }
    }
    return true;
}

// With AdaptCount the grid takes the length of the longest stored value. As size starts at 0, the
// first value may shrink the grid and later ones only make it grow: with one fixed cell, values of
// 3, 5 and 2 items set it to 4, then 6, and leave it there. The resizing runs across the values,
// so it does not change how many the loop visits.
bool TFloatGrid::ReadValuesFromFiler(TTreeFilerNode *Filer, bool AdaptCount)
{
    const bool byRows = FormatType() == ftRows;
    const int fixedCols = FixedCols();
    const int fixedRows = FixedRows();
    const TChildIndex children(*Filer);
    int size = 0;
    QString text;
    for (int v = byRows ? fixedRows : fixedCols; v < (byRows ? RowCount() : ColCount()); ++v) {
        const QString name = GetSafeValueName(v);
        if (name.isEmpty())
            continue;
        const TTreeFilerNode *node = children.Find(name);
        if (!node)
            continue;
        const int count = node->ValueCount();
        const int fixed = byRows ? fixedCols : fixedRows;
        // An empty value never takes the last data row or column away.
        if (AdaptCount && count > 0 && count + fixed > size) {
            size = count + fixed;
            if (byRows)
                SetColCount(size);
            else
                SetRowCount(size);
        }
        for (int i = 0; i < count; ++i) {
            const int other = i + fixed;
            // Without AdaptCount a value longer than the grid is cut off at its edge.
            if (other >= (byRows ? ColCount() : RowCount()))
                break;
            if (itemText(node, i, text)) {
                if (byRows)
                    loadCellText(other, v, text);
                else
                    loadCellText(v, other, text);
            }
        }
    }
    return true;
}
