#include "grid/tfloatgridpopup.h"

#include "controls/tfloatgridedit.h"
#include "controls/tlistbox2.h"
#include "grid/tfloateditinplaceedit.h"
#include "grid/tfloatgrid.h"

#include <QScopeGuard>

#include <cmath>
#include <limits>

TFloatGridPopup::TFloatGridPopup(TFloatGrid *grid)
    : TAutoCompletePopup(grid)
    , FloatGrid(grid)
{
    setObjectName(QStringLiteral("GridPopup"));
}

QWidget *TFloatGridPopup::FocusOwner() const
{
    if (DataType == 4 && InplaceEdit && InplaceEdit->isVisible())
        return InplaceEdit;
    return FloatGrid;
}

void TFloatGridPopup::DrawItem(
    QPainter &canvas, int index, const QString &text, const QRect &rect, TListItemState state)
{
    if (const TGridComboDrawItemEvent &draw = FloatGrid->OnGridComboDrawItem()) {
        qint64 data = index;
        if (DataType == 2 && index >= 0 && index < Items().Count())
            data = Items().Objects(index);
        bool defaultDraw = true;
        draw(FloatGrid, canvas, Row, Col, data, text, rect, state, defaultDraw);
        if (!defaultDraw)
            return;
    }
    TAutoCompletePopup::DrawItem(canvas, index, text, rect, state);
}

TAutoCompleteListType TFloatGridPopup::GetListType() const
{
    switch (DataType) {
    case 3:
        return ltEditor;
    case 4:
        return ltInplace;
    default:
        return ltFixed;
    }
}

int TFloatGridPopup::cellInteger() const
{
    if (!FloatGrid->GetCellIsValid(Col, Row))
        return -1;
    const double value = std::nearbyint(FloatGrid->GetCell(Col, Row));
    if (!(value >= 0 && value <= double(std::numeric_limits<int>::max())))
        return -1;
    return int(value);
}

int TFloatGridPopup::itemPosition(const QString &text) const
{
    return text.isEmpty() ? -1 : Items().IndexOf(text);
}

int TFloatGridPopup::GetInitialItemIndex() const
{
    switch (DataType) {
    case 0:
    case 3:
        return itemPosition(FloatGrid->Cells(Col, Row));
    case 1: {
        const int index = cellInteger();
        return index < Items().Count() ? index : -1;
    }
    case 2: {
        if (!FloatGrid->GetCellIsValid(Col, Row))
            return -1;
        const double object = FloatGrid->GetCell(Col, Row);
        for (int i = 0; i < Items().Count(); ++i) {
            if (double(Items().Objects(i)) == object)
                return i;
        }
        return -1;
    }
    case 4:
        return InplaceEdit ? itemPosition(InplaceEdit->AutoCompleteTxt()) : -1;
    default:
        return -1;
    }
}

QString TFloatGridPopup::GetInitialText() const
{
    switch (DataType) {
    case 3:
        return FloatGrid->Cells(Col, Row);
    case 4:
        return InplaceEdit ? InplaceEdit->AutoCompleteTxt() : QString();
    default: {
        const int index = GetInitialItemIndex();
        if (index >= 0 && index < Items().Count())
            return Items().Strings(index);
        return FloatGrid->GetDisplayText(Col, Row, true);
    }
    }
}

void TFloatGridPopup::DoGetItems(const QString &line, TComboItems &items, QString &prefix)
{
    if (const TAutoCompleteGetItems &getItems = FloatGrid->OnAutoCompleteGetItems())
        getItems(FloatGrid, line, items, prefix);
}

void TFloatGridPopup::Open()
{
    setFont(FloatGrid->font());
    ListBox->setFont(FloatGrid->font());
    Editor->setFont(FloatGrid->font());
    SetAutoCompleteChars(FloatGrid->AutoCompleteChars());
    fShown = false;
    TAutoCompletePopup::Open();
}

void TFloatGridPopup::showEvent(QShowEvent *event)
{
    fShown = true;
    TAutoCompletePopup::showEvent(event);
}

void TFloatGridPopup::hideEvent(QHideEvent *event)
{
    // Whatever closed it, the cell editor types again.
    clearEditorFlag();
    TAutoCompletePopup::hideEvent(event);
}

void TFloatGridPopup::clearEditorFlag()
{
    if (InplaceEdit)
        InplaceEdit->InAutoComplete = false;
}

QString TFloatGridPopup::chosenText() const
{
    const QListWidgetItem *item = ListBox->currentItem();
    if (!item || ListBox->currentRow() < 0)
        return QString();
    return Prefix() + item->text();
}

void TFloatGridPopup::writeCell(const QString &text)
{
    TFloatGrid *grid = FloatGrid;
    if (Col < 0 || Row < 0 || Col >= grid->ColCount() || Row >= grid->RowCount())
        return;
    {
        // The cell editor already shows this text: reloading it would select it all.
        ++grid->FEditUpdate;
        const auto done = qScopeGuard([grid] { --grid->FEditUpdate; });
        grid->SetCells(Col, Row, text);
    }
    grid->Model().SetCellChanged(Col, Row);
    grid->Model().SetEditingCoords({Col, Row});
    grid->CommitEditedCell();
    grid->InvalidateCell(Col, Row);
}

void TFloatGridPopup::CloseUp(bool escaped)
{
    clearEditorFlag();
    // Escape leaves the cell as it was: browsing the list is no choice. An in-place list that
    // closed before it was shown offered nothing to take over.
    if (escaped || !fShown)
        return;
    const QString chosen = chosenText();
    switch (DataType) {
    case 0:
        if (!chosen.isEmpty())
            writeCell(chosen);
        break;
    case 1: {
        const int index = itemPosition(chosen);
        if (index >= 0)
            writeCell(QString::number(index));
        break;
    }
    case 2: {
        const int index = itemPosition(chosen);
        if (index >= 0)
            writeCell(QString::number(Items().Objects(index)));
        break;
    }
    case 3:
        writeCell(ListNavigated() && !chosen.isEmpty() ? chosen : Editor->text());
        break;
    case 4: {
        TFloatEditInplaceEdit *edit = InplaceEdit;
        if (!edit || !edit->isVisible())
            break;
        const QString before = edit->text();
        edit->ApplyAutoComplete(Editor->text());
        // The editor's typing is the cell's pending edit already; only a completion is news.
        if (edit->text() == before)
            break;
        const int caret = edit->cursorPosition();
        writeCell(edit->text());
        if (InplaceEdit) {
            InplaceEdit->setCursorPosition(caret);
            InplaceEdit->deselect();
        }
        break;
    }
    default:
        break;
    }
}

void TFloatGrid::OpenCellList(int ACol, int ARow)
{
    const QString format = GetFormat(ACol, ARow);
    const QString lower = format.toLower();
    if (lower == QLatin1String("x") || lower == QLatin1String("f") || lower.startsWith(u'r')
        || lower.startsWith(u'd'))
        return;
    TFloatGridPopup *popup = GridPopup();
    if (format.startsWith(u'[') || format.startsWith(QLatin1String("$["))) {
        QString list = format;
        if (list.endsWith(u'#'))
            list.chop(1);
        const bool suggestions = list.startsWith(u'$');
        const qsizetype head = suggestions ? 2 : 1;
        // Without its closing bracket the line still lists what follows the opening one.
        const qsizetype tail = list.endsWith(u']') && list.size() > head ? 1 : 0;
        list = list.mid(head, list.size() - head - tail);
        popup->Items().Clear();
        // Nothing after two commas in a row is offered.
        for (const QString &piece : list.split(u',')) {
            if (piece.isEmpty())
                break;
            popup->Items().Add(piece);
        }
        popup->DataType = suggestions ? 3 : 1;
    } else if (format.contains(QLatin1String("lookup"))) {
        const TComboItems *items = GetCellStrings(ACol, ARow);
        if (!items)
            throw EFloatGridError(QStringLiteral("Error, no list"));
        if (format == QLatin1String("lookupedit"))
            popup->DataType = 3;
        else if (format == QLatin1String("lookuplist index"))
            popup->DataType = 1;
        else if (format == QLatin1String("lookuplist object"))
            popup->DataType = 2;
        else if (format == QLatin1String("lookuplist string"))
            popup->DataType = 0;
        else if (popup->DataType == 4)
            popup->DataType = 3; // a cell's list never completes an editor's word
        popup->Items() = *items;
    } else {
        return;
    }
    const QRect cell = CellRect(ACol, ARow);
    popup->AutoCompleteRect
        = QRect(viewport()->mapToGlobal(cell.topLeft()), cell.size()).adjusted(-1, -1, 1, 1);
    popup->Col = ACol;
    popup->Row = ARow;
    popup->InplaceEdit = nullptr;
    popup->Open();
}

TFloatGridPopup *TFloatGrid::GridPopup()
{
    if (!fGridPopup)
        fGridPopup = new TFloatGridPopup(this);
    return fGridPopup;
}
