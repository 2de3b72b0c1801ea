// The data grid's clipboard and clearing: the selection or the whole grid as tab-separated text,
// pasting such text (or a list-separated one) into the cells, and emptying cells with the change
// marks and reports that go with it.
#include "grid/tfloatgrid.h"

#include "foundation/formatsettings.h"
#include "foundation/ui/widemessagedlg.h"

#include <QApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>

// Turns a rectangle of cells into text, a tab between fields and a line break after each row, and
// brings such text back into the cells. Both copy methods pass through clipboardText. A paste runs
// through pasteText, which has SplitPasteText cut the text into fields, may grow the grid and
// stores what fits. Pasting and ClearSelection skip the cells that refusesInput names, while Clear
// empties those too. After the cells come the row and column marks, then NotifyChange, then
// ValidateRange, which thus runs on finished contents.
QString TFloatGrid::clipboardText(
    int Left, int Top, int Right, int Bottom, bool DisplayText, bool All) const
{
    QString text;
    for (int r = Top; r <= Bottom; ++r) {
        for (int c = Left; c <= Right; ++c) {
            if (c > Left)
                text += u'\t';
            // In a whole-grid copy a fixed cell keeps its blanks and takes no notice of
            // DisplayText. This test stands first, so a "*" format does not mask such a cell
            // either.
            if (All && fModel.IsFixedCell(c, r))
                text += GetCellsConverted(c, r);
            else if (GetFormat(c, r) == QLatin1String("*"))
                text += QLatin1String("***");
            else
                text += (DisplayText ? GetCellDisplay(c, r) : GetCellsConverted(c, r)).trimmed();
        }
        text += QLatin1String("\r\n");
    }
    return text;
}

void TFloatGrid::CopyToClipboard(bool DisplayText)
{
    // A grid without data rows selects its hidden placeholder row: nothing to copy.
    const TGridRect sel = Selection();
    QApplication::clipboard()->setText(clipboardText(
        sel.Left, sel.Top, sel.Right, std::min(sel.Bottom, RowCount() - 1), DisplayText, false));
}

void TFloatGrid::CopyAlltoClipboard(bool DisplayText)
{
    QApplication::clipboard()->setText(
        clipboardText(0, 0, ColCount() - 1, RowCount() - 1, DisplayText, true));
}

void TFloatGrid::PasteFromClipboard()
{
    // Permission to edit is asked here and not again in pasteText, so another caller of pasteText
    // has to ask first.
    if (!fMayEdit)
        return;
    pasteText(QApplication::clipboard()->text());
}

// One separator serves the whole text, and a tab wins: with a comma as ListSeparator, "1,5\t2"
// gives the fields "1,5" and "2". The result holds at least one line with at least one field, even
// for empty text, and pasteText relies on that.
QList<QStringList> TFloatGrid::SplitPasteText(QString Text, QChar ListSeparator)
{
    QChar separator;
    if (Text.contains(u'\t'))
        separator = u'\t';
    else if (Text.contains(ListSeparator))
        separator = ListSeparator;
    // Runs of blanks count as one separator. One pass only halves a run, so it repeats: four
    // blanks become two, then one.
    if (separator == u' ') {
        while (Text.contains(QLatin1String("  ")))
            Text.replace(QLatin1String("  "), QLatin1String(" "));
    }
    // The pair has to come first, or a "\r\n" would match as two breaks with an empty line between
    // them.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = Text.split(lineBreak);
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    QList<QStringList> result;
    result.reserve(lines.size());
    for (QString &line : lines) {
        if (separator == u' ')
            line = line.trimmed();
        result.append(separator.isNull() ? QStringList{line} : line.split(separator));
    }
    return result;
}

void TFloatGrid::pasteText(const QString &text)
{
    // An empty clipboard holds nothing to paste: it does not empty the selection.
    if (text.isEmpty())
        return;
    const TGridRect sel = Selection();
    // A selection that begins in the header rows pastes from the first data cell, whatever its
    // column: with one fixed row and column, Top 0 and Left 3 start at column 1, row 1.
    const int startCol = sel.Top < FixedRows() ? FixedCols() : std::max(sel.Left, FixedCols());
    const int startRow = sel.Top < FixedRows() ? FixedRows() : std::max(sel.Top, FixedRows());
    const QList<QStringList> lines = SplitPasteText(text, LocaleFormatSettings().ListSeparator);
    const int lineCount = int(lines.size());
    const int lastFields = int(lines.last().size());
    const int endCol = startCol + lastFields;
    const int endRow = startRow + lineCount;

    const bool wider = endCol > ColCount() && fMayAddDelCols;
    const bool longer = endRow > RowCount() && fMayAddDelRows;
    if (wider || longer) {
        const int answer = WideMessageDlg(
            QStringLiteral("The data on the clipboard exceeds the dimensions of the grid, "
                           "resize grid to fit?"),
            TMsgDlgType::mtConfirmation,
            {mbYes, mbNo, mbCancel},
            0,
            this);
        // No goes on and cuts the text to the present size; any other answer leaves before a cell
        // has changed.
        if (answer != mrYes && answer != mrNo)
            return;
        if (answer == mrYes) {
            if (fMayAddDelCols && endCol >= ColCount())
                SetColCount(endCol);
            if (fMayAddDelRows && endRow >= RowCount())
                SetRowCount(endRow);
        }
    } else if (endRow > RowCount() && fOnModify) {
        // The owner adds the rows itself; its answer changes nothing here.
        const int missing = endRow - RowCount();
        for (int i = 0; i < missing; ++i) {
            bool defaultAction = true;
            fOnModify(this, RowCount() - 1, 0, gmoInsertRow, defaultAction);
        }
    }

    // The cells are stored without a repaint each; the grid repaints once at the end.
    const bool wasUpdating = FUpdating;
    FUpdating = true;
    fPasting = true;
    // Runs on the early returns too. Inside an outer update it puts FUpdating back to true and
    // leaves FNeedsUpdating set, so the repaint is left to that outer update.
    const auto repaint = qScopeGuard([this, wasUpdating] {
        fPasting = false;
        FUpdating = wasUpdating;
        if (!wasUpdating && FNeedsUpdating) {
            FNeedsUpdating = false;
            InvalidateGrid();
        }
    });

    TGridRect range = Selection();
    // A single value fills the whole selection: "7" over two rows and three columns goes to six
    // cells.
    if (lineCount == 1 && lastFields == 1) {
        range.Left = std::max(range.Left, FixedCols());
        range.Top = std::max(range.Top, FixedRows());
        range.Bottom = std::min(range.Bottom, RowCount() - 1);
        if (range.Top > range.Bottom)
            return;
        const QString value = lines.first().first();
        for (int r = range.Top; r <= range.Bottom; ++r) {
            for (int c = range.Left; c <= range.Right; ++c) {
                if (!refusesInput(c, r))
                    StoreCellText(c, r, value, true);
            }
        }
    } else {
        const int cols = ColCount();
        const int rows = RowCount();
        int lastCol = -1;
        int lastRow = -1;
        for (int i = 0; i < lineCount && startRow + i < rows; ++i) {
            const int r = startRow + i;
            const QStringList &fields = lines.at(i);
            for (int j = 0; j < fields.size() && startCol + j < cols; ++j) {
                const int c = startCol + j;
                // A refused cell still uses up its field, so the fields after it stay in their own
                // columns.
                if (!refusesInput(c, r))
                    StoreCellText(c, r, fields.at(j), true);
                lastCol = std::max(lastCol, c);
                lastRow = r;
            }
        }
        if (lastCol < 0)
            return;
        range = {startCol, startRow, lastCol, lastRow};
        SetSelection(range);
    }

    fPasting = false;
    for (int r = range.Top; r <= range.Bottom; ++r)
        SetBoolList(r, 1, true);
    for (int c = range.Left; c <= range.Right; ++c)
        SetBoolList(c, 2, true);
    NotifyChange();
    fModel.SetEditingCoords(range.TopLeft());
    ValidateRange(range, csPaste);
}

// Does not ask fMayEdit; the Delete and Ctrl+X keys do so before they call it.
void TFloatGrid::ClearSelection(bool WithIDs)
{
    TGridRect sel = Selection();
    sel.Bottom = std::min(sel.Bottom, RowCount() - 1);
    for (int r = sel.Top; r <= sel.Bottom; ++r) {
        for (int c = sel.Left; c <= sel.Right; ++c) {
            if (refusesInput(c, r))
                continue;
            SetCells(c, r, QString());
            if (WithIDs)
                SetCellID(c, r, -1);
        }
    }
    for (int r = sel.Top; r <= sel.Bottom; ++r)
        SetBoolList(r, 1, true);
    for (int c = sel.Left; c <= sel.Right; ++c)
        SetBoolList(c, 2, true);
    NotifyChange();
    ValidateRange(sel, csClear);
}

void TFloatGrid::Clear()
{
    const int cols = ColCount();
    const int rows = RowCount();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            // Header cells lose their ID as well, but keep their text.
            SetCellID(c, r, -1);
            if (!fModel.IsFixedCell(c, r))
                SetCells(c, r, QString());
        }
    }
    for (int r = FixedRows(); r < rows; ++r)
        SetBoolList(r, 1, true);
    for (int c = FixedCols(); c < cols; ++c)
        SetBoolList(c, 2, true);
    NotifyChange();
    // Without data cells the rectangle would be turned round: a single row that is fixed gives Top
    // 1 and Bottom 0.
    if (cols > FixedCols() && rows > FixedRows())
        ValidateRange({FixedCols(), FixedRows(), cols - 1, rows - 1}, csClear);
}
