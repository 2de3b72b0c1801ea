// The data grid's keyboard: how an edit starts and ends for each kind of cell, the stepping of
// values with keys, and the keys of the clipboard.
#include "grid/tfloatgrid.h"

#include "grid/tfloateditinplaceedit.h"
#include "grid/tfloatgridpopup.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPushButton>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcFloatGridKeys, "zelvo.grid.keys")

bool isNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

// The keys that stand for no character: the control keys before the space and the modifier and
// lock keys, which a keyboard reports as keys of their own.
bool isControlKey(int key)
{
    if (key >= 0 && key < Qt::Key_Space)
        return true;
    switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Pause:
    case Qt::Key_Clear:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

// A dialog's default button takes Enter from a grid that is not editing.
bool defaultButtonTakesEnter(const QWidget *grid)
{
    const auto *dialog = qobject_cast<const QDialog *>(grid->window());
    if (!dialog)
        return false;
    for (const QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->isDefault() && button->isVisible() && button->isEnabled())
            return true;
    }
    return false;
}

// The format as the keys read it: lower case, a cell button's leading "#" removed.
QString keyFormat(const QString &format)
{
    QString f = format.toLower();
    if (f.startsWith(u'#'))
        f.remove(0, 1);
    return f;
}

} // namespace

TInplaceEdit *TFloatGrid::CreateEditor()
{
    return new TFloatEditInplaceEdit(viewport());
}

void TFloatGrid::hideInCellControls()
{
    for (QWidget *control : findChildren<QWidget *>(QStringLiteral("GridButton")))
        control->hide();
    hideDateTimeEditors();
}

bool TFloatGrid::refusesInput(int ACol, int ARow) const
{
    const QString lower = GetFormat(ACol, ARow).toLower();
    const QChar first = lower.isEmpty() ? QChar() : lower.at(0);
    return lower == QLatin1String("x") || lower == QLatin1String("f") || first == u'r'
           || first == u'd' || !GetCellEnabled(ACol, ARow);
}

void TFloatGrid::postKeyAgain(int key, Qt::KeyboardModifiers shift)
{
    // Only a control that the cell's action opened gets it; sent back to the grid itself it
    // would start the same action again.
    QWidget *target = QApplication::focusWidget();
    if (!target || target == this || target == InplaceEditor())
        return;
    const Qt::KeyboardModifiers mods = fKeypad ? shift | Qt::KeypadModifier : shift;
    QApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, mods, fKeyText));
    QApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, mods, fKeyText));
}

void TFloatGrid::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers shift = event->modifiers() & ~Qt::KeypadModifier;
    if (key != Qt::Key_Return && key != Qt::Key_Enter) {
        fKeypad = event->modifiers() & Qt::KeypadModifier;
        fKeyText = event->text();
        TStringGridEx::keyPressEvent(event);
        fKeypad = false;
        fKeyText.clear();
        return;
    }
    // Enter is the grid's even while it is not editing: it ends an edit and moves on. Only a
    // dialog's default button, which it would otherwise press, comes first.
    if (!(Options() & goEditing) && defaultButtonTakesEnter(this)) {
        event->ignore();
        return;
    }
    event->accept();
    try {
        int down = key;
        KeyDown(down, shift);
        if (fEnterPressed) {
            QChar ch(u'\r');
            KeyPress(ch);
        }
    } catch (const std::exception &error) {
        qCWarning(lcFloatGridKeys) << "key" << error.what();
        GridBeep();
    }
}

void TFloatGrid::KeyDown(int &key, Qt::KeyboardModifiers shift)
{
    const int col = Col();
    const int row = Row();
    const bool exactlyCtrl = shift == Qt::ControlModifier;
    const bool padPlus = fKeypad && key == Qt::Key_Plus;
    const bool padMinus = fKeypad && key == Qt::Key_Minus;

    CanshowEdit = QChar();

    if (fOnModify) {
        bool asked = true;
        TGridModifyOption option = gmoDelete;
        if (key == Qt::Key_Delete)
            option = gmoDelete;
        else if (key == Qt::Key_Insert && shift == Qt::AltModifier)
            option = gmoInsert;
        else if (padPlus && exactlyCtrl)
            option = gmoInsertRow;
        else if (padMinus && exactlyCtrl)
            option = gmoDeleteRow;
        else
            asked = false;
        if (asked) {
            bool defaultAction = true;
            fOnModify(this, row, col, option, defaultAction);
            if (!defaultAction) {
                key = 0;
                return;
            }
        }
    }

    QString f = GetFormat(col, row).toLower();

    if (key == Qt::Key_F2 && fMayEdit) {
        if (IsStringFormat(f) || f == QLatin1String("*")) {
            // Emptied before editing starts: storing ends editing while no editor is shown.
            if (f == QLatin1String("*"))
                StoreCellText(col, row, QString(), false);
            SetOptions(Options() | goEditing);
            ShowEditorChar(CanshowEdit);
        } else {
            DblClick();
        }
        key = 0;
        return;
    }

    fEnterPressed = false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        key = 0;
        fEnterPressed = true;
        return;
    }

    TStringGridEx::KeyDown(key, shift);
    if (key == 0)
        return;

    if (HostEditorShown() && key != Qt::Key_F2) {
        CanshowEdit = QChar();
        return;
    }

    f = keyFormat(GetFormat(col, row));
    const QChar c = f.isEmpty() ? QChar() : f.at(0);

    if (key == Qt::Key_Space && f != QLatin1String("b")) {
        // Space starts the cell's action; it is not typed into an editor that action opens.
        DblClick();
        key = 0;
        return;
    }

    if (exactlyCtrl && (key == Qt::Key_C || key == Qt::Key_Insert))
        CopyToClipboard(false);
    if (exactlyCtrl && key == Qt::Key_A && ColCount() > FixedCols() && RowCount() > FixedRows())
        SetSelection({FixedCols(), FixedRows(), ColCount() - 1, RowCount() - 1});

    if (c == u'r' || c == u'd' || c == u'p' || c == u'c' || f == QLatin1String("f")
        || !GetCellEnabled(col, row))
        return;

    if (c == u'[' || f.contains(QLatin1String("lookup")) || f == QLatin1String("b")
        || (shift & Qt::ControlModifier)) {
        int step = 0;
        if (GetCellEnabled(col, row) && fMayEdit) {
            if (padPlus)
                step = 1;
            else if (padMinus && !f.endsWith(u'#'))
                step = -1;
            else if (key == Qt::Key_Space && f == QLatin1String("b"))
                step = GetCellBool(col, row) ? -1 : 1;
        }
        if (step != 0) {
            const TGridRect sel = Selection();
            TGridRect range;
            if (FormatType() == ftColumn) {
                for (int r = sel.Top; r <= sel.Bottom; ++r)
                    StepCell(col, r, step);
                range = {col, sel.Top, col, sel.Bottom};
            } else {
                for (int cc = sel.Left; cc <= sel.Right; ++cc)
                    StepCell(cc, row, step);
                range = {sel.Left, row, sel.Right, row};
            }
            NotifyChange();
            fModel.SetEditingCoords({col, row});
            ValidateRange(range, csUser);
            key = 0;
            return;
        }
    }

    if ((key == Qt::Key_Insert && shift == Qt::ShiftModifier)
        || (exactlyCtrl && key == Qt::Key_V)) {
        PasteFromClipboard();
        return;
    }

    if (key == Qt::Key_Delete) {
        if (shift & Qt::ShiftModifier)
            CopyToClipboard(false);
        if (fMayEdit)
            ClearSelection(false);
        return;
    }

    if (exactlyCtrl && key == Qt::Key_X) {
        CopyToClipboard(false);
        if (fMayEdit)
            ClearSelection(false);
        return;
    }

    // AltGr types characters of its own: it is no shift state here.
    const Qt::KeyboardModifiers held = shift & ~Qt::GroupSwitchModifier;
    if (isNavigationKey(key) || isControlKey(key)
        || (held != Qt::NoModifier && held != Qt::ShiftModifier))
        return;

    const bool digit = key >= Qt::Key_0 && key <= Qt::Key_9;
    const bool typing
        = digit || (key == Qt::Key_Period && !fKeypad) || key == Qt::Key_Minus || IsStringFormat(f);
    if (typing) {
        if (f == QLatin1String("x") || f == QLatin1String("r"))
            return;
        if ((c == u'[' || f.startsWith(QLatin1String("$[")) || f.contains(QLatin1String("lookup")))
            && !f.endsWith(u'#'))
            return;
        if (!fMayEdit || HostEditorShown())
            return;
        if (f == QLatin1String("&date") || f == QLatin1String("&time")
            || f == QLatin1String("&datetime") || f.startsWith(QLatin1String("&duration"))) {
            // The masked editor the action opens takes the key as its first.
            ActivateCell();
            postKeyAgain(key, shift);
            key = 0;
        } else {
            // The typed character follows through the base's character handling, now that
            // editing is on.
            SetOptions(Options() | goEditing);
            ShowEditorChar(CanshowEdit);
        }
        CanshowEdit = QChar();
        return;
    }

    // A key that types nothing (a function key, Insert) leaves the text alone.
    const bool typesCharacter = !fKeyText.isEmpty() && fKeyText.at(0).unicode() >= 0x20
                                && fKeyText.at(0).unicode() != 0x7f;
    if (f == QLatin1String("lookupedit") && fMayEdit && (key == Qt::Key_F2 || typesCharacter)) {
        if (key == Qt::Key_F2)
            HideEditor();
        const bool editorShown = HostEditorShown();
        DblClick();
        // The typed key starts the cell and the list's edit line afresh; where no list opens
        // the cell keeps its text.
        if (key != Qt::Key_F2 && !editorShown && fGridPopup && fGridPopup->isVisible()) {
            StoreCellText(col, row, QString(), false);
            fGridPopup->UpdateList(QString());
        }
        if (key != Qt::Key_F2) {
            postKeyAgain(key, shift);
            key = 0;
        }
    }

    CanshowEdit = QChar();
}

bool TFloatGrid::KeyPress(QChar &ch)
{
    bool consumed = TStringGridEx::KeyPress(ch);
    if (!fMayEdit)
        return consumed;
    const bool tabs = Options() & goTabs;
    if (ch == QChar(0x1b) && HostEditorShown()) {
        HideEditor();
        HostEndEditing();
        CommitEditedCell();
        return true;
    }
    if (ch == u'\t' && HostEditorShown() && tabs) {
        fModel.SetEditingCoords({Col(), Row()});
        HideEditor();
        HostEndEditing();
        CommitEditedCell();
        return true;
    }
    if (ch.isNull() && fEnterPressed) {
        fEnterPressed = false;
        if (fNextCellOnEnter)
            QApplication::postEvent(this,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
        CommitEditedCell();
    }
    if (!HostEditorShown() && ch.unicode() > 31)
        CanshowEdit = ch;
    return consumed;
}

void TFloatGrid::DblClick()
{
    TStringGridEx::DblClick();
    ActivateCell();
}

void TFloatGrid::DoExit()
{
    // The base hides the editor before it comes here: a pending edit is what is left of it.
    const TGridCoord pending = fModel.EditingCoords();
    if (HostEditorShown() || (pending.X >= 0 && pending.Y >= 0))
        Click();
    TStringGridEx::DoExit();
}

bool TFloatGrid::SelectCell(int ACol, int ARow)
{
    const bool answer = TStringGridEx::SelectCell(ACol, ARow);
    HostEndEditing();
    return answer;
}

void TFloatGrid::StepCell(int ACol, int ARow, int Step)
{
    const QString f = keyFormat(GetFormat(ACol, ARow));
    const QChar c = f.isEmpty() ? QChar() : f.at(0);
    if (f == QLatin1String("b")) {
        SetCellBool(ACol, ARow, Step > 0);
    } else if (f == QLatin1String("lookuplist string")) {
        const TComboItems *items = GetCellStrings(ACol, ARow);
        if (!items)
            return;
        const int index = items->IndexOf(GetCellString(ACol, ARow)) + Step;
        if (index >= 0 && index < items->Count())
            StoreCellText(ACol, ARow, items->Strings(index), false);
    } else if (c == u'[') {
        SetCell(ACol, ARow, std::max(0, GetCellInteger(ACol, ARow) + Step));
    } else if (f == QLatin1String("lookuplist index")) {
        const TComboItems *items = GetCellStrings(ACol, ARow);
        const int count = items ? items->Count() : 0;
        const int index = std::min(GetCellInteger(ACol, ARow) + Step, count - 1);
        SetCellInteger(ACol, ARow, std::max(0, index));
    } else if (f == QLatin1String("lookuplist object")) {
        const TComboItems *items = GetCellStrings(ACol, ARow);
        if (!items)
            return;
        const qint64 object = GetCellInteger(ACol, ARow);
        for (int i = 0; i < items->Count(); ++i) {
            if (items->Objects(i) != object)
                continue;
            const int index = i + Step;
            if (index >= 0 && index < items->Count())
                SetCellInteger(ACol, ARow, int(items->Objects(index)));
            return;
        }
    } else if (IsNumberFormat(f)) {
        SetCell(ACol, ARow, GetCell(ACol, ARow) + Step);
    }
}
