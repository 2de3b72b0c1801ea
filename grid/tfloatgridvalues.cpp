// The data grid's change reports: the pending edit and changed ranges are checked against their
// formats and limits, corrected, and told to the owner cell by cell.
#include "grid/tfloatgrid.h"

#include "grid/tdatetimeinplaceedit.h"
#include "grid/tgriddatetimepicker.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

void TFloatGrid::SetValueEnabled(const QString &Name, bool Value)
{
    fModel.SetValueEnabled(Name, Value);
    // Disabled cells look different.
    InvalidateGrid();
}

void TFloatGrid::CommitEditedCell()
{
    const auto clear = qScopeGuard([this] { fModel.SetEditingCoords({-1, -1}); });
    const TGridCoord cell = fModel.EditingCoords();
    // A cell whose row or column went away meanwhile is no longer the owner's to hear of.
    if (cell.X < 0 || cell.Y < 0 || cell.X >= ColCount() || cell.Y >= RowCount())
        return;
    QString text = Cells(cell.X, cell.Y);
    if (!fModel.ValidateCellText(cell.X, cell.Y, text, true, true))
        SetCells(cell.X, cell.Y, text);
    DoChanged(csUser);
}

void TFloatGrid::ValidateRange(const TGridRect &Range, TFloatGridChangedState State)
{
    if (Range.Top < FixedRows() || Range.Left < FixedCols())
        return;
    const auto reset = qScopeGuard([this] {
        fModel.SetChangedState(csUser);
        fModel.SetEditingCoords({-1, -1});
    });
    fModel.SetChangedState(State);
    bool handled = false;
    if (fOnChangedRange)
        fOnChangedRange(this, Range, State, handled);
    if (handled)
        return;
    // Cells past the grid (the hidden placeholder row too) hold nothing to check, and storing
    // into them would grow its rows. The ends are read again at each cell because a handler may
    // shrink the grid.
    for (int r = Range.Top; r <= std::min(Range.Bottom, RowCount() - 1); ++r) {
        for (int c = Range.Left; c <= std::min(Range.Right, ColCount() - 1); ++c) {
            fModel.SetEditingCoords({c, r});
            const QString raw = Cells(c, r);
            QString text = raw;
            if (!fModel.ValidateCellText(c, r, text, true, true) && text != raw)
                SetCells(c, r, text);
            DoChanged(State);
        }
    }
}

void TFloatGrid::DoChanged(TFloatGridChangedState State)
{
    // The report ends here even when the handler throws.
    const auto clear = qScopeGuard([this] { fModel.SetEditingCoords({-1, -1}); });
    const TGridCoord cell = fModel.EditingCoords();
    if (cell.X < 0 || cell.Y < 0)
        return;
    const auto restore = qScopeGuard([this] { fModel.SetChangedState(csUser); });
    fModel.SetChangedState(State);
    if (fOnChanged)
        fOnChanged(this);
}

void TFloatGrid::Click()
{
    if (fModel.EditingCoords().X >= 0 && fModel.EditingCoords().Y >= 0)
        CommitEditedCell();
    TStringGridEx::Click();
}

void TFloatGrid::createDateTimeEditors()
{
    fGridDateTimePicker = new TGridDateTimePicker(viewport());
    fGridDateTimePicker->setObjectName(QStringLiteral("GridDateTimePicker"));
    fDateTimeEdit = new TDateTimeInplaceEdit(viewport());
    fDateTimeEdit->setObjectName(QStringLiteral("DateTimeEdit"));
    const auto keyDown = [this](QWidget *Sender, int &Key, Qt::KeyboardModifiers Shift) {
        DateTimeEditorKeyDown(Sender, Key, Shift);
    };
    const auto exit = [this](QWidget *Sender) {
        DateTimeEditorExit(Sender);
    };
    fGridDateTimePicker->SetOnKeyDown(keyDown);
    fGridDateTimePicker->SetOnExit(exit);
    fDateTimeEdit->SetOnKeyDown(keyDown);
    fDateTimeEdit->SetOnExit(exit);
    fGridDateTimePicker->hide();
    fDateTimeEdit->hide();
}

void TFloatGrid::CommitDateTimeEditor(QWidget *)
{
    // Storing hides the editors, and the one that had the focus comes back here on leaving.
    if (fCommittingDateTime)
        return;
    fCommittingDateTime = true;
    const auto done = qScopeGuard([this] { fCommittingDateTime = false; });
    const auto commit = [this](int ACol, int ARow, double Value) {
        if (ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount())
            return;
        // What the cell's number text gives back counts as the same value.
        if (GetCellIsValid(ACol, ARow) && std::fabs(GetCell(ACol, ARow) - Value) < 1e-9)
            return;
        SetCell(ACol, ARow, Value);
        fModel.SetEditingCoords({ACol, ARow});
        DoChanged(csUser);
    };
    if (fGridDateTimePicker && fGridDateTimePicker->Col() >= 0 && fGridDateTimePicker->Row() >= 0)
        commit(fGridDateTimePicker->Col(),
               fGridDateTimePicker->Row(),
               fGridDateTimePicker->DateTime());
    if (fDateTimeEdit && fDateTimeEdit->Col() >= 0 && fDateTimeEdit->Row() >= 0)
        commit(fDateTimeEdit->Col(), fDateTimeEdit->Row(), fDateTimeEdit->DateTime());
}

void TFloatGrid::DateTimeEditorExit(QWidget *Sender)
{
    CommitDateTimeEditor(Sender);
    if (Sender == fGridDateTimePicker) {
        fGridDateTimePicker->SetCell(-1, -1);
        fGridDateTimePicker->hide();
    } else if (Sender == fDateTimeEdit) {
        fDateTimeEdit->SetCell(-1, -1);
        fDateTimeEdit->hide();
    }
}

void TFloatGrid::DateTimeEditorKeyDown(QWidget *Sender, int &Key, Qt::KeyboardModifiers Shift)
{
    const bool tab = Key == Qt::Key_Tab || Key == Qt::Key_Backtab;
    if (!tab && Key != Qt::Key_Return && Key != Qt::Key_Enter)
        return;
    // The focus first, so that hiding the editor leaves it nowhere else; leaving it stores the
    // value, and is run here too in case the focus could not move.
    setFocus(Qt::OtherFocusReason);
    DateTimeEditorExit(Sender);
    if (tab) {
        const int key
            = Key == Qt::Key_Backtab || (Shift & Qt::ShiftModifier) ? Qt::Key_Backtab : Qt::Key_Tab;
        QApplication::postEvent(this,
                                new QKeyEvent(QEvent::KeyPress, key, Shift, QStringLiteral("\t")));
        QApplication::postEvent(
            this, new QKeyEvent(QEvent::KeyRelease, key, Shift, QStringLiteral("\t")));
    }
    Key = 0;
}

void TFloatGrid::hideDateTimeEditors()
{
    for (QWidget *editor :
         {static_cast<QWidget *>(fGridDateTimePicker), static_cast<QWidget *>(fDateTimeEdit)}) {
        if (!editor || !editor->isVisible())
            continue;
        // The one in use is left as the user would leave it, which stores its value.
        if (editor->hasFocus())
            setFocus(Qt::OtherFocusReason);
        editor->hide();
    }
    // Hidden, they belong to no cell: a later store must not reach back to an old one.
    if (fGridDateTimePicker && fGridDateTimePicker->isHidden())
        fGridDateTimePicker->SetCell(-1, -1);
    if (fDateTimeEdit && fDateTimeEdit->isHidden())
        fDateTimeEdit->SetCell(-1, -1);
}
