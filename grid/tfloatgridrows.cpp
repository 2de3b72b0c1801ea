// The data grid's rows and columns: adding, inserting, removing, sorting, row groups, hidden
// rows and the control's size from its cells.
#include "grid/tfloatgrid.h"

#include "foundation/formatsettings.h"
#include "foundation/numbertexts.h"

#include <QCollator>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// The flags that travel with their row: changed and bold.
constexpr int kTravellingFlags[] = {1, 5};

EFloatGridError fixedRowError()
{
    return EFloatGridError(QStringLiteral("cannot delete a fixed row"));
}

EFloatGridError fixedColError()
{
    return EFloatGridError(QStringLiteral("cannot delete a fixed col"));
}

// Rows first .. first + count - 1 as the loop of single removals from the bottom leaves them:
// the rows below the block move up and the block goes past them, in its order.
std::vector<int> blockToEnd(int first, int blockFirst, int blockLast, int count)
{
    std::vector<int> order;
    order.reserve(size_t(count - first));
    for (int i = first; i < blockFirst; ++i)
        order.push_back(i);
    for (int i = blockLast + 1; i < count; ++i)
        order.push_back(i);
    for (int i = blockFirst; i <= blockLast; ++i)
        order.push_back(i);
    return order;
}

bool isIdentity(const std::vector<int> &order, int first)
{
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] != first + int(i))
            return false;
    return true;
}

} // namespace

void TFloatGrid::SetLockCount(int value)
{
    fLockCount = value;
    // Paint requests while locked drew nothing.
    if (value <= 0)
        InvalidateGrid();
}

void TFloatGrid::Paint()
{
    if (fLockCount > 0)
        return;
    TStringGridEx::Paint();
}

void TFloatGrid::RowMoved(int fromIndex, int toIndex)
{
    TStringGridEx::RowMoved(fromIndex, toIndex);
    for (const int list : kTravellingFlags) {
        if (std::min(fromIndex, toIndex) >= fModel.BoolList(list).size())
            continue;
        const bool moved = GetBoolList(fromIndex, list);
        if (fromIndex < toIndex) {
            for (int i = fromIndex; i < toIndex; ++i)
                SetBoolList(i, list, GetBoolList(i + 1, list));
        } else {
            for (int i = fromIndex; i > toIndex; --i)
                SetBoolList(i, list, GetBoolList(i - 1, list));
        }
        SetBoolList(toIndex, list, moved);
    }
}

void TFloatGrid::permuteRowFlags(int first, const std::vector<int> &order)
{
    for (const int list : kTravellingFlags) {
        if (first >= fModel.BoolList(list).size())
            continue;
        std::vector<bool> old(order.size());
        for (size_t i = 0; i < order.size(); ++i)
            old[i] = GetBoolList(first + int(i), list);
        for (size_t i = 0; i < order.size(); ++i)
            SetBoolList(first + int(i), list, old[size_t(order[i] - first)]);
    }
}

void TFloatGrid::permuteRows(int first, const std::vector<int> &order)
{
    PermuteRows(first, order);
    permuteRowFlags(first, order);
}

int TFloatGrid::InsertRow(int beforeRow)
{
    if (beforeRow == -1)
        beforeRow = Row();
    if (beforeRow < 0 || beforeRow > RowCount())
        throw EInvalidGridOperation(SGridIndexOutOfRange());
    SetRowCount(RowCount() + 1);
    const int last = RowCount() - 1;
    // Cells past the count stay stored: the new row must not show what a removed row held.
    for (int c = 0; c < ColCount(); ++c) {
        SetObjects(c, last, 0);
        SetCells(c, last, QString());
    }
    MoveRow(last, beforeRow);
    SetRow(beforeRow);
    return beforeRow;
}

int TFloatGrid::InsertCol(int beforeCol)
{
    if (beforeCol == -1)
        beforeCol = Col();
    if (beforeCol < 0 || beforeCol > ColCount())
        throw EInvalidGridOperation(SGridIndexOutOfRange());
    SetColCount(ColCount() + 1);
    const int last = ColCount() - 1;
    for (int r = 0; r < TStringGridEx::RowCount(); ++r) {
        SetObjects(last, r, 0);
        SetCells(last, r, QString());
    }
    MoveColumn(last, beforeCol);
    SetCol(beforeCol);
    return beforeCol;
}

void TFloatGrid::RemoveRow(int ARow)
{
    const int noted = Row();
    if (ARow == -1)
        ARow = noted;
    if (ARow >= 0 && ARow < FixedRows())
        throw fixedRowError();
    if (ARow < 0 || ARow >= RowCount())
        throw EInvalidGridOperation(SGridIndexOutOfRange());
    if (RowCount() > FixedRows() + 1)
        DeleteRow(ARow);
    else
        SetRowCount(RowCount() - 1);
    const int current = std::min(noted, RowCount() - 1);
    if (current >= FixedRows())
        SetRow(current);
}

void TFloatGrid::RemoveCol(int ACol)
{
    const int argument = ACol;
    if (ACol == -1)
        ACol = Col();
    if (ACol >= 0 && ACol < FixedCols())
        throw fixedColError();
    if (ACol < 0 || ACol >= ColCount())
        throw EInvalidGridOperation(SGridIndexOutOfRange());
    if (ColCount() > FixedCols() + 1)
        DeleteColumn(ACol);
    else
        SetColCount(ColCount() - 1);
    if (argument == -1)
        return;
    const int current = std::min(argument, ColCount() - 1);
    if (current >= FixedCols())
        SetCol(current);
}

void TFloatGrid::RemoveSelectedRows()
{
    const TGridRect selection = Selection();
    const int fixed = FixedRows();
    const int count = RowCount();
    // Without data rows the selection lies on the placeholder: nothing to remove.
    if (count == fixed)
        return;
    if (selection.Top < fixed)
        throw fixedRowError();
    if (selection.Bottom >= count || selection.Bottom < selection.Top)
        throw EInvalidGridOperation(SGridIndexOutOfRange());
    const int noted = Row();
    {
        ++fLockCount;
        const auto unlock = qScopeGuard([this] { --fLockCount; });
        const std::vector<int> order
            = blockToEnd(selection.Top, selection.Top, selection.Bottom, count);
        if (!isIdentity(order, selection.Top))
            permuteRows(selection.Top, order);
        SetRowCount(count - (selection.Bottom - selection.Top + 1));
        const int current = std::min(noted, RowCount() - 1);
        if (current >= fixed)
            MoveCurrent(Col(), current, true, true);
    }
    InvalidateGrid();
    SetBoundsToCells(fAutoSizeWidth, fAutoSizeHeight);
}

void TFloatGrid::RemoveSelectedColumns()
{
    const TGridRect selection = Selection();
    const int fixed = FixedCols();
    const int count = ColCount();
    if (count == fixed)
        return;
    if (selection.Left < fixed)
        throw fixedColError();
    if (selection.Right >= count || selection.Right < selection.Left)
        throw EInvalidGridOperation(SGridIndexOutOfRange());
    {
        ++fLockCount;
        const auto unlock = qScopeGuard([this] { --fLockCount; });
        const std::vector<int> order
            = blockToEnd(selection.Left, selection.Left, selection.Right, count);
        if (!isIdentity(order, selection.Left))
            PermuteColumns(selection.Left, order);
        SetColCount(count - (selection.Right - selection.Left + 1));
        const int current = std::min(selection.Left, ColCount() - 1);
        if (current >= FixedCols())
            MoveCurrent(current, Row(), true, true);
    }
    InvalidateGrid();
    SetBoundsToCells(fAutoSizeWidth, fAutoSizeHeight);
}

namespace {

// The numbers of a column's data rows; a text that is no number counts as 0.
std::vector<double> numberKeys(const TFloatGrid &grid, int col, int first, int count)
{
    const TFormatSettings settings = LocaleFormatSettings();
    std::vector<double> keys(size_t(count - first), 0.0);
    for (int r = first; r < count; ++r) {
        double value = 0;
        if (TryTextToFloat(grid.Cells(col, r), value, settings) && !std::isnan(value))
            keys[size_t(r - first)] = value;
    }
    return keys;
}

} // namespace

void TFloatGrid::SortRows(int SortOnCol, bool AsString, bool Descending)
{
    if (SortOnCol < 0)
        throw EListError(SortOnCol);
    const int first = FixedRows();
    const int count = RowCount();
    if (count - first < 2)
        return;
    std::vector<int> order(size_t(count - first));
    std::iota(order.begin(), order.end(), first);
    if (AsString) {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // One key per row: the comparisons then cost no locale work. The C locale's sort keys
        // keep case, so there the folded texts are the keys.
        auto sortBy = [&](const auto &keys) {
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                const int c = keys[size_t(a - first)].compare(keys[size_t(b - first)]);
                return Descending ? c > 0 : c < 0;
            });
        };
        if (collator.locale().language() == QLocale::C) {
            std::vector<QString> keys;
            keys.reserve(order.size());
            for (int r = first; r < count; ++r)
                keys.push_back(Cells(SortOnCol, r).toCaseFolded());
            sortBy(keys);
        } else {
            std::vector<QCollatorSortKey> keys;
            keys.reserve(order.size());
            for (int r = first; r < count; ++r)
                keys.push_back(collator.sortKey(Cells(SortOnCol, r)));
            sortBy(keys);
        }
    } else {
        const std::vector<double> keys = numberKeys(*this, SortOnCol, first, count);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const double x = keys[size_t(a - first)];
            const double y = keys[size_t(b - first)];
            return Descending ? x > y : x < y;
        });
    }
    if (!isIdentity(order, first))
        permuteRows(first, order);
}

void TFloatGrid::SortRowsMultiple(const std::vector<int> &SortColumns,
                                  const std::vector<bool> &AsStrings,
                                  const std::vector<bool> &Descendings)
{
    if (AsStrings.size() < SortColumns.size() || Descendings.size() < SortColumns.size())
        throw ERangeError();
    for (const int col : SortColumns)
        if (col < 0)
            throw EListError(col);
    const int first = FixedRows();
    const int count = RowCount();
    if (SortColumns.empty() || count - first < 2)
        return;
    struct TKey
    {
        bool asString;
        bool descending;
        std::vector<QString> texts;
        std::vector<double> numbers;
    };
    std::vector<TKey> keys;
    for (size_t k = 0; k < SortColumns.size(); ++k) {
        TKey key{AsStrings[k], Descendings[k], {}, {}};
        if (key.asString) {
            key.texts.reserve(size_t(count - first));
            for (int r = first; r < count; ++r)
                key.texts.push_back(Cells(SortColumns[k], r));
        } else {
            key.numbers = numberKeys(*this, SortColumns[k], first, count);
        }
        keys.push_back(std::move(key));
    }
    std::vector<int> order(size_t(count - first));
    std::iota(order.begin(), order.end(), first);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const size_t i = size_t(a - first);
        const size_t j = size_t(b - first);
        for (const TKey &key : keys) {
            int c = 0;
            if (key.asString) {
                c = key.texts[i].compare(key.texts[j], Qt::CaseSensitive);
            } else if (key.numbers[i] != key.numbers[j]) {
                c = key.numbers[i] < key.numbers[j] ? -1 : 1;
            }
            if (c != 0)
                return key.descending ? c > 0 : c < 0;
        }
        return false;
    });
    if (!isIdentity(order, first))
        permuteRows(first, order);
}

bool TFloatGrid::IsGroupHeader(int ARow) const
{
    return GetFormat(0, ARow).compare(QLatin1String("h"), Qt::CaseInsensitive) == 0;
}

bool TFloatGrid::GetRowVisible(int index) const
{
    if (!IsGroupHeader(index))
        return !GetBoolList(index, 7);
    for (int r = index + 1; r < RowCount() && !IsGroupHeader(r); ++r)
        if (GetBoolList(r, 7))
            return false;
    return true;
}

void TFloatGrid::SetRowVisible(int index, bool Value)
{
    if (index < 0 || index >= TStringGridEx::RowCount())
        throw EInvalidGridOperation(SGridIndexOutOfRange());
    if (IsGroupHeader(index)) {
        ++fLockCount;
        const auto unlock = qScopeGuard([this] { --fLockCount; });
        for (int r = index + 1; r < RowCount() && !IsGroupHeader(r); ++r)
            SetRowVisible(r, Value);
    } else if (!Value) {
        SetRowHeights(index, -1);
    } else if (RowHeights(index) == -1) {
        // "s25" keeps its row 25 pixels high.
        const QString format = GetFormat(0, index);
        int height = DefaultRowHeight();
        if (format.startsWith(u's', Qt::CaseInsensitive)) {
            bool ok = false;
            const int given = format.mid(1, 10).toInt(&ok);
            if (ok && given >= 0)
                height = given;
        }
        SetRowHeights(index, height);
    }
    SetBoolList(index, 7, !Value);
    if (fLockCount == 0)
        SetBoundsToCells(fAutoSizeWidth, fAutoSizeHeight);
}

void TFloatGrid::SetBoundsToCells(bool SetBoundsWidth, bool SetBoundsHeight)
{
    if (fLockCount > 0 || (!SetBoundsWidth && !SetBoundsHeight))
        return;
    const int frame = Ctl3D() ? 3 : 1;
    int h = frame;
    int w = frame;
    if (SetBoundsHeight)
        for (int r = 0; r < TStringGridEx::RowCount(); ++r)
            h += RowHeights(r) + 1;
    if (SetBoundsWidth)
        for (int c = 0; c < ColCount(); ++c)
            w += ColWidths(c) + 1;
    // Room for the scroll bar that a limit brings.
    const int maxHeight = maximumHeight() < QWIDGETSIZE_MAX ? maximumHeight() : 0;
    const int maxWidth = maximumWidth() < QWIDGETSIZE_MAX ? maximumWidth() : 0;
    if (SetBoundsHeight && maxHeight != 0 && maxHeight < h) {
        h = maxHeight;
        if (SetBoundsWidth)
            w += 20;
    }
    if (SetBoundsWidth && maxWidth != 0 && maxWidth < w) {
        if (SetBoundsHeight)
            h += 20;
        w = maxWidth;
    }
    resize(SetBoundsWidth ? w : width(), SetBoundsHeight ? h : height());
}

void TFloatGrid::SetFixedRows(int value)
{
    TStringGridEx::SetFixedRows(value);
    SetRowCount(RowCount());
}

void TFloatGrid::SetFixedCols(int value)
{
    TStringGridEx::SetFixedCols(value);
    SetColCount(ColCount());
}
