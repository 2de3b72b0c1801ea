/*
 * Holds a text and an object for each cell in nested sparse lists: FData leads from a row index to
 * that row's list, which leads from a column index to an entry. A view made by Rows or Cols keeps
 * only a signed position and passes its reads and writes to the grid. Cell writes go through
 * ensureRow, which makes a missing row list, and then cellChanged, which repaints the cell or,
 * during an update block, records that a repaint is due. Moves and permutations reorder the stored
 * lists before they call the base class or the core, so both meet data already in its new order.
 */
#include "grid/tstringgridex.h"

#include <QPainter>

// --- TStringGridStrings ---

TStringGridStrings::TStringGridStrings(TStringGridEx *grid, int index)
    : FGrid(grid)
    , FIndex(index)
{}

// A row view is as long as the grid has columns, and a column view as long as it has rows. A
// position of 0 names neither, so such a view has no entries and ignores writes.
int TStringGridStrings::Count() const
{
    if (FIndex > 0)
        return FGrid->ColCount();
    if (FIndex < 0)
        return FGrid->RowCount();
    return 0;
}

QString TStringGridStrings::Get(int index) const
{
    // Row positions are shifted by one so that row 0 does not collide with the neutral 0: position
    // 3 reads row 2. Column positions use the complement: -3 reads column ~(-3) = 2.
    if (FIndex > 0)
        return FGrid->Cells(index, FIndex - 1);
    if (FIndex < 0)
        return FGrid->Cells(~FIndex, index);
    return {};
}

void TStringGridStrings::Put(int index, const QString &s)
{
    if (FIndex > 0)
        FGrid->SetCells(index, FIndex - 1, s);
    else if (FIndex < 0)
        FGrid->SetCells(~FIndex, index, s);
}

qintptr TStringGridStrings::GetObject(int index) const
{
    if (FIndex > 0)
        return FGrid->Objects(index, FIndex - 1);
    if (FIndex < 0)
        return FGrid->Objects(~FIndex, index);
    return 0;
}

void TStringGridStrings::PutObject(int index, qintptr object)
{
    if (FIndex > 0)
        FGrid->SetObjects(index, FIndex - 1, object);
    else if (FIndex < 0)
        FGrid->SetObjects(~FIndex, index, object);
}

// Only the text decides whether an index is free, so a cell with an object but no text is taken
// and keeps its object.
int TStringGridStrings::Add(const QString &s)
{
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        if (Get(i).isEmpty()) {
            // An empty text would leave the index looking free, and the next Add would overwrite
            // it; the space marks it as used.
            Put(i, s.isEmpty() ? QStringLiteral(" ") : s);
            return i;
        }
    }
    return -1;
}

// Copies only the length both views share; cells past the end of a shorter source keep their
// contents.
void TStringGridStrings::Assign(const TStringGridStrings &source)
{
    BeginUpdate();
    try {
        const int count = std::min(Count(), source.Count());
        for (int i = 0; i < count; ++i) {
            Put(i, source.Get(i));
            PutObject(i, source.GetObject(i));
        }
    } catch (...) {
        // The update block must be closed on failure too, or the grid would go on holding back its
        // cell repaints.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStringGridStrings::Assign(const QStringList &source)
{
    BeginUpdate();
    try {
        const int count = std::min<qsizetype>(Count(), source.size());
        for (int i = 0; i < count; ++i) {
            Put(i, source.at(i));
            // A plain string list carries no objects, so the old ones are removed rather than left
            // beside new texts.
            PutObject(i, 0);
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStringGridStrings::Clear()
{
    if (FIndex > 0) {
        const TStringSparseList *row = FGrid->RowList(FIndex - 1);
        if (!row)
            return;
        // The indexes are gathered first because the writes below release entries of the very list
        // that ForAll walks. Going by entries also reaches cells beyond ColCount and skips the
        // empty ones.
        QList<int> present;
        row->ForAll([&](int index, void *) {
            present.append(index);
            return 0;
        });
        for (int index : present) {
            // The entry is released only once it has neither object nor text, so both are written.
            PutObject(index, 0);
            Put(index, QString());
        }
    } else if (FIndex < 0) {
        for (int i = Count() - 1; i >= 0; --i) {
            PutObject(i, 0);
            Put(i, QString());
        }
    }
}

void TStringGridStrings::Insert(int, const QString &)
{
    throw EInvalidGridOperation(QStringLiteral("Cannot insert or delete rows from grid"));
}

void TStringGridStrings::Delete(int)
{
    throw EInvalidGridOperation(QStringLiteral("Cannot insert or delete rows from grid"));
}

// Blocks on one view nest: only the outermost BeginUpdate and its matching EndUpdate switch the
// grid's state.
void TStringGridStrings::BeginUpdate()
{
    if (fUpdateCount++ == 0)
        FGrid->setUpdateState(true);
}

void TStringGridStrings::EndUpdate()
{
    // A surplus EndUpdate is ignored, so the count never drops below zero.
    if (fUpdateCount > 0 && --fUpdateCount == 0)
        FGrid->setUpdateState(false);
}

QStringList TStringGridStrings::ToStringList() const
{
    QStringList list;
    const int count = Count();
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(Get(i));
    return list;
}

// --- TStringGridEx ---

TStringGridEx::TStringGridEx(QWidget *parent)
    : TCustomDrawGridEx(parent)
    , FData(RowCount() > 256 ? SPALarge : SPASmall)
    , FRows(RowCount() > 256 ? SPALarge : SPASmall)
    , FCols(ColCount() > 512 ? SPALarge : SPASmall)
{}

// The sparse lists do not own what they point to, so views and row lists are deleted here. The
// pointers left in the lists are not followed again, as the lists themselves go next.
TStringGridEx::~TStringGridEx()
{
    DestroyEditor();
    auto freeViews = [](int, void *item) {
        delete static_cast<TStringGridStrings *>(item);
        return 0;
    };
    FRows.ForAll(freeViews);
    FCols.ForAll(freeViews);
    FData.ForAll([](int, void *item) {
        delete static_cast<TStringSparseList *>(item);
        return 0;
    });
}

QString TStringGridEx::Cells(int ACol, int ARow) const
{
    const auto *row = static_cast<const TStringSparseList *>(FData.Get(ARow));
    return row ? row->Get(ACol) : QString();
}

qintptr TStringGridEx::Objects(int ACol, int ARow) const
{
    const auto *row = static_cast<const TStringSparseList *>(FData.Get(ARow));
    return row ? row->GetObject(ACol) : 0;
}

// The section size is chosen from the column count when the row is first written and stays for the
// life of that list: 512 columns still give small sections, 513 large ones.
TStringSparseList *TStringGridEx::ensureRow(int ARow)
{
    auto *row = static_cast<TStringSparseList *>(FData.Get(ARow));
    if (!row) {
        row = new TStringSparseList(ColCount() > 512 ? SPALarge : SPASmall);
        try {
            FData.Put(ARow, row);
        } catch (...) {
            // The list does not yet belong to FData when Put throws, so it must be freed here.
            delete row;
            throw;
        }
    }
    return row;
}

void TStringGridEx::SetCells(int ACol, int ARow, const QString &value)
{
    // Checked before ensureRow, so that a refused column does not leave an empty row list behind.
    if (ACol < 0)
        throw EListError(ACol);
    ensureRow(ARow)->Put(ACol, value);
    cellChanged(ACol, ARow);
}

void TStringGridEx::SetObjects(int ACol, int ARow, qintptr value)
{
    if (ACol < 0)
        throw EListError(ACol);
    if (ARow < 0)
        throw EListError(ARow);
    // An absent object into an absent row stores nothing, so it makes no row list either.
    if (!value && !FData.Get(ARow))
        return;
    ensureRow(ARow)->PutObject(ACol, value);
    cellChanged(ACol, ARow);
}

// The text notification goes out even during an update block; only the repaint waits. Cells beyond
// the counts are stored without a notification.
void TStringGridEx::cellChanged(int ACol, int ARow)
{
    if (FUpdating)
        FNeedsUpdating = true;
    else
        InvalidateCell(ACol, ARow);
    if (ACol < ColCount() && ARow < RowCount())
        NotifyCellTextChanged(ACol, ARow);
    // While SetEditText is storing, FEditUpdate is above zero and the editor is left alone, since
    // the new text came from there.
    if (ACol == Col() && ARow == Row() && FEditUpdate == 0)
        InvalidateEditor();
}

// Leaving the updating state repaints only when a cell was written meanwhile, so an empty block
// costs nothing.
void TStringGridEx::setUpdateState(bool updating)
{
    FUpdating = updating;
    if (!updating && FNeedsUpdating) {
        FNeedsUpdating = false;
        InvalidateGrid();
    }
}

// The view is tied to the position, not to the contents: after a row move it shows whichever row
// now stands at index. The reference stays valid until the grid is destroyed.
TStringGridStrings &TStringGridEx::Rows(int index)
{
    auto *view = static_cast<TStringGridStrings *>(FRows.Get(index));
    if (!view) {
        view = new TStringGridStrings(this, index + 1);
        FRows.Put(index, view);
    }
    return *view;
}

TStringGridStrings &TStringGridEx::Cols(int index)
{
    auto *view = static_cast<TStringGridStrings *>(FCols.Get(index));
    if (!view) {
        // Column 0 becomes -1 and column 2 becomes -3, which the view turns back with ~.
        view = new TStringGridStrings(this, -index - 1);
        FCols.Put(index, view);
    }
    return *view;
}

const TStringSparseList *TStringGridEx::RowList(int ARow) const
{
    return static_cast<const TStringSparseList *>(FData.Get(ARow));
}

int TStringGridEx::RowViewCount() const
{
    int count = 0;
    // The comma expression counts the view and answers 0, because any other answer would end the
    // walk.
    FRows.ForAll([&](int, void *) { return ++count, 0; });
    return count;
}

int TStringGridEx::ColViewCount() const
{
    int count = 0;
    FCols.ForAll([&](int, void *) { return ++count, 0; });
    return count;
}

QString TStringGridEx::GetAccessibleCellText(int ACol, int ARow) const
{
    return Cells(ACol, ARow);
}

void TStringGridEx::DrawCell(int ACol, int ARow, const QRect &ARect, TGridDrawState AState)
{
    QRect rect = ARect;
    if (DefaultDrawing()) {
        QPainter *canvas = Canvas();
        // The shifted rectangle is also what the base class receives below, so its drawing starts
        // 4 pixels further right as well.
        rect.setLeft(rect.left() + 4);
        const QString text = Cells(ACol, ARow);
        if (!text.isEmpty() && canvas) {
            // A selected cell that has the focus keeps the normal text colour unless
            // goDrawFocusSelected or goRowSelect is set.
            const bool highlighted
                = (AState & gdSelected)
                  && (!(AState & gdFocused) || (Options() & (goDrawFocusSelected | goRowSelect)));
            canvas->setPen(
                palette().color(highlighted ? QPalette::HighlightedText : QPalette::Text));
            const int textHeight = canvas->fontMetrics().height();
            canvas->save();
            // Intersecting keeps a clip already set on the canvas; restore() then brings that clip
            // back.
            canvas->setClipRect(rect, Qt::IntersectClip);
            // drawText takes the baseline, not the top, hence the ascent. In a cell 24 high, a
            // font of height 16 and ascent 13 gives (24 - 16) / 2 + 13 = 17 below the top.
            canvas->drawText(QPoint(rect.left() + 2,
                                    rect.top() + (rect.height() - textHeight) / 2
                                        + canvas->fontMetrics().ascent()),
                             text);
            canvas->restore();
        }
    }
    TCustomDrawGridEx::DrawCell(ACol, ARow, rect, AState);
}

QString TStringGridEx::GetEditText(int ACol, int ARow)
{
    QString value = Cells(ACol, ARow);
    FireGetEditText(ACol, ARow, value);
    return value;
}

void TStringGridEx::SetEditText(int ACol, int ARow, const QString &value)
{
    ++FEditUpdate;
    try {
        // Storing an unchanged empty text would create a row list for nothing, so equal texts are
        // skipped. The base class is told in either case.
        if (value != Cells(ACol, ARow))
            SetCells(ACol, ARow, value);
    } catch (...) {
        --FEditUpdate;
        throw;
    }
    --FEditUpdate;
    TCustomDrawGridEx::SetEditText(ACol, ARow, value);
}

// Each stored row shifts its own entries; rows without a list have nothing to move.
void TStringGridEx::ColumnMoved(int fromIndex, int toIndex)
{
    FData.ForAll([&](int, void *item) {
        static_cast<TStringSparseList *>(item)->Move(fromIndex, toIndex);
        return 0;
    });
    InvalidateGrid();
    TCustomDrawGridEx::ColumnMoved(fromIndex, toIndex);
}

void TStringGridEx::RowMoved(int fromIndex, int toIndex)
{
    // Only the pointers to row lists change places; no cell text is copied.
    FData.Move(fromIndex, toIndex);
    InvalidateGrid();
    TCustomDrawGridEx::RowMoved(fromIndex, toIndex);
}

// With first 2 and order {4, 2, 3}, row 2 takes the old row 4, row 3 the old row 2 and row 4 the
// old row 3. The core must get the same order as the data, or extents and current cell would part
// from their rows.
void TStringGridEx::PermuteRows(int first, const std::vector<int> &order)
{
    TGridCore::CheckPermutation(first, order, RowCount());
    FData.Permute(first, order);
    Core().PermuteRows(first, order);
}

void TStringGridEx::PermuteColumns(int first, const std::vector<int> &order)
{
    // The order is checked before any row changes, because the rows are permuted one after another
    // and a refusal midway would leave them out of step.
    TGridCore::CheckPermutation(first, order, ColCount());
    FData.ForAll([&](int, void *item) {
        static_cast<TStringSparseList *>(item)->Permute(first, order);
        return 0;
    });
    Core().PermuteColumns(first, order);
}
