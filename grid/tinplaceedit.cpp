/*
 * Lays a line editor over one cell of a grid and routes events between the two. SetGrid comes
 * first: it makes the editor a child of the grid's viewport, so its geometry is in viewport
 * coordinates. UpdateContents loads the current cell, Move and UpdateLoc place and show the
 * editor, and Hide takes it away and gives the focus back. A key press meets the navigation keys
 * first, then the permission test for edits, then KeyPress for its characters; what passes reaches
 * QLineEdit, whose textEdited signal writes the text back.
 */
#include "grid/tinplaceedit.h"

#include "grid/tcustomgridex.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QStyleHints>

TInplaceEdit::TInplaceEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setFrame(false);
    // Click focus keeps the editor out of the window's Tab chain.
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // A child hidden explicitly stays hidden when its parent is shown; internalMove shows it once
    // there is a place for it.
    QWidget::hide();
    // Only what the user types is written back; loading a text is not an edit.
    connect(this, &QLineEdit::textEdited, this, [this] {
        // UpdateContents holds fLoading up while it fills the editor, so a cell's own text is not
        // written back to it.
        if (fGrid && !fLoading)
            fGrid->UpdateText();
    });
}

void TInplaceEdit::SetGrid(TCustomGridEx *grid)
{
    fGrid = grid;
    if (grid) {
        setParent(grid->viewport());
        setFont(grid->font());
        QWidget::hide();
    }
}

void TInplaceEdit::Deselect()
{
    setCursorPosition(text().length());
    deselect();
}

void TInplaceEdit::Hide()
{
    if (!isVisible())
        return;
    // The area is marked while the editor still has its old place, so the grid paints the cell
    // that was covered.
    if (fGrid)
        fGrid->viewport()->update(geometry());
    // Qt would hand the focus of a hidden widget to the next in the chain.
    if (hasFocus() && fGrid) {
        // setFocus delivers the focus events before it returns, so the flag is up exactly while
        // the grid receives the focus from its editor.
        fGrid->fFocusFromEditor = true;
        fGrid->setFocus(Qt::OtherFocusReason);
        fGrid->fFocusFromEditor = false;
    }
    QWidget::hide();
}

void TInplaceEdit::Invalidate()
{
    update();
    if (fGrid)
        fGrid->viewport()->update(geometry());
}

void TInplaceEdit::Move(const QRect &loc)
{
    internalMove(loc, true);
}

void TInplaceEdit::UpdateLoc(const QRect &loc)
{
    internalMove(loc, false);
}

// An empty rectangle means there is no place to show the editor. Move asks for a repaint in any
// case, UpdateLoc only gets one when the editor was hidden.
void TInplaceEdit::internalMove(const QRect &loc, bool redraw)
{
    if (loc.isEmpty()) {
        Hide();
        return;
    }
    // Visibility has to be read before show() below, which would make it true in every case.
    redraw = redraw || !isVisible();
    // The place being left is repainted before setGeometry replaces it.
    if (fGrid && isVisible())
        fGrid->viewport()->update(geometry());
    setGeometry(loc);
    QWidget::show();
    BoundsChanged();
    if (redraw)
        Invalidate();
    // The grid may hold the focus when the editor appears; typing has to go to the editor from
    // then on.
    if (fGrid && fGrid->hasFocus())
        SetFocus();
}

bool TInplaceEdit::PosEqual(const QRect &rect) const
{
    return geometry() == rect;
}

void TInplaceEdit::SetFocus()
{
    if (isVisible())
        setFocus(Qt::OtherFocusReason);
}

void TInplaceEdit::BoundsChanged()
{
    // Qt keeps the caret in view itself.
    setTextMargins(2, 2, 2, 0);
}

void TInplaceEdit::UpdateContents()
{
    if (!fGrid)
        return;
    fLoading = true;
    clear();
    setInputMask(fGrid->GetEditMask(fGrid->Col(), fGrid->Row()));
    setText(fGrid->GetEditText(fGrid->Col(), fGrid->Row()));
    fEditLimit = fGrid->GetEditLimit();
    // A limit of zero or less stands for no limit of the grid's own, and QLineEdit's default
    // maximum applies.
    setMaxLength(fEditLimit > 0 ? fEditLimit : 32767);
    fLoading = false;
}

bool TInplaceEdit::EditCanModify() const
{
    return fGrid && fGrid->CanEditModify();
}

// True when moving left has nothing left to do in the text: the caret is at 0 with no selection or
// with everything selected. In "abcde" a selection of 0 to 3 gives false, so the key first acts
// inside the text.
bool TInplaceEdit::leftSide() const
{
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const int end = hasSelectedText() ? selectionEnd() : cursorPosition();
    return cursorPosition() == 0 && start == 0 && (end == 0 || end == text().length());
}

// The mirror of leftSide. In "abcde" with the caret at 5, a selection of 0 to 5 or none gives
// true, and one of 2 to 5 gives false.
bool TInplaceEdit::rightSide() const
{
    const int length = text().length();
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const int end = hasSelectedText() ? selectionEnd() : cursorPosition();
    return cursorPosition() == length && (start == 0 || !hasSelectedText()) && end == length;
}

void TInplaceEdit::sendToGrid(QKeyEvent *event)
{
    if (fGrid)
        fGrid->EditorKeyDown(event);
    // Accepted whether or not the grid used the key, so it does not travel on to the parent
    // widgets.
    event->accept();
}

bool TInplaceEdit::event(QEvent *event)
{
    // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press instead of
    // triggering a shortcut bound to it.
    if (event->type() == QEvent::ShortcutOverride && fGrid) {
        // The keys the grid moves with belong to it, not to a window action.
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_F2:
            event->accept();
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (fGrid->Options() & goTabs) {
                event->accept();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QLineEdit::event(event);
}

void TInplaceEdit::keyPressEvent(QKeyEvent *event)
{
    if (!fGrid) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Keypad keys carry a modifier of their own; without it, a keypad Insert compares equal to
    // NoModifier below.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    // With the editor always open, Left and Right must be able to leave the cell at the ends of
    // the text. Otherwise they stay caret keys.
    const bool freeMove = fGrid->Options() & goAlwaysShowEditor;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
        sendToGrid(event);
        return;
    case Qt::Key_Insert:
        if (mods == Qt::NoModifier) {
            sendToGrid(event);
            return;
        }
        // Shift+Insert pastes, so it needs permission; Ctrl+Insert only copies and falls through.
        if (mods == Qt::ShiftModifier && !EditCanModify()) {
            event->accept();
            return;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Home:
        if (freeMove && (ctrl || leftSide())) {
            sendToGrid(event);
            return;
        }
        break;
    case Qt::Key_Right:
    case Qt::Key_End:
        if (freeMove && (ctrl || rightSide())) {
            sendToGrid(event);
            return;
        }
        break;
    case Qt::Key_F2:
        Deselect();
        event->accept();
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (!(mods & Qt::AltModifier)) {
            sendToGrid(event);
            return;
        }
        break;
    case Qt::Key_Delete:
        if (ctrl) {
            sendToGrid(event);
            return;
        }
        if (!EditCanModify()) {
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    // These actions follow the platform's key bindings, so they are matched by meaning, beyond the
    // keys the switch names.
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)
        || event->matches(QKeySequence::Delete) || event->matches(QKeySequence::DeleteEndOfWord)
        || event->matches(QKeySequence::DeleteStartOfWord)) {
        if (!EditCanModify()) {
            event->accept();
            return;
        }
    }
    // The characters of the event, each through the character step.
    const QString typed = event->text();
    // Ctrl+V and Ctrl+X carry the control characters 0x16 and 0x18 and go through KeyPress; other
    // Ctrl combinations go straight to QLineEdit.
    if (typed.isEmpty() || (ctrl && event->key() != Qt::Key_V && event->key() != Qt::Key_X)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    QString passed;
    for (QChar ch : typed) {
        if (KeyPress(ch))
            passed.append(ch);
    }
    event->accept();
    // Unchanged text keeps the original event with its key and modifiers, which paste and cut
    // depend on. If KeyPress dropped or altered a character, a new event carries just the
    // remaining text.
    if (passed == typed) {
        QLineEdit::keyPressEvent(event);
    } else if (!passed.isEmpty()) {
        QKeyEvent reduced(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, passed);
        QLineEdit::keyPressEvent(&reduced);
    }
}

// The grid sees the character first and may consume it. The code is read after that, since ch is
// passed by reference. A printable character must then satisfy both CanEditAcceptKey, which beeps
// on refusal, and EditCanModify.
bool TInplaceEdit::KeyPress(QChar &ch)
{
    if (fGrid->GridKeyPress(ch))
        return false;
    const ushort code = ch.unicode();
    if (code >= 0x20 && code != 0x7f && !fGrid->CanEditAcceptKey(ch)) {
        GridBeep();
        return false;
    }
    switch (code) {
    case '\t':
    case 0x1b:
        return false;
    case '\r':
    case '\n':
        // Enter toggles between the whole text selected and the caret at its end.
        if (hasSelectedText() && selectionStart() == 0 && selectionEnd() == text().length())
            Deselect();
        else
            selectAll();
        return false;
    case 0x08:
    case 0x16: // Ctrl+V
    case 0x18: // Ctrl+X
        return EditCanModify();
    default:
        if (code >= 0x20 && code != 0x7f)
            return EditCanModify();
        return true;
    }
}

void TInplaceEdit::KeyPressChar(QChar ch)
{
    int key = Qt::Key_unknown;
    if (ch == QChar(0x08))
        key = Qt::Key_Backspace;
    else if (ch == QLatin1Char('\r'))
        key = Qt::Key_Return;
    else if (ch.unicode() >= 0x20 && ch.unicode() < 0x7f)
        key = ch.toUpper().unicode();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
    QChar step = ch;
    if (!KeyPress(step))
        return;
    // insert() cannot delete, so Backspace is replayed as a key event. It goes to the base class
    // because this class's keyPressEvent would run KeyPress a second time.
    if (key == Qt::Key_Backspace)
        QLineEdit::keyPressEvent(&press);
    else
        insert(QString(step)); // reported as an edit, so it is written back
}

void TInplaceEdit::keyReleaseEvent(QKeyEvent *event)
{
    QLineEdit::keyReleaseEvent(event);
    // A held key produces repeated releases; the grid hears of the final one.
    if (fGrid && !event->isAutoRepeat())
        fGrid->KeyUp(event->key(), event->modifiers());
}

void TInplaceEdit::mousePressEvent(QMouseEvent *event)
{
    if (fGrid && event->button() == Qt::LeftButton && FClickTime != 0) {
        // Subtracting in 32 bits survives a wrap of the clock: from 4294967200 to 100 the gap is
        // 196. FClickTime is then cleared so that one grid click pairs with one press at most.
        const quint32 gap = quint32(event->timestamp()) - quint32(FClickTime);
        FClickTime = 0;
        if (gap < quint32(QGuiApplication::styleHints()->mouseDoubleClickInterval()))
            fGrid->DblClickAt(event->timestamp());
    }
    QLineEdit::mousePressEvent(event);
}

void TInplaceEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (fGrid && event->button() == Qt::LeftButton)
        fGrid->DblClickAt(event->timestamp());
    QLineEdit::mouseDoubleClickEvent(event);
}

void TInplaceEdit::wheelEvent(QWheelEvent *event)
{
    if (fGrid)
        fGrid->WheelTurned(event);
    else
        QLineEdit::wheelEvent(event);
}

void TInplaceEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (fGrid)
        fGrid->EditorFocusOut(event->reason());
}

void TInplaceEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    if (!EditCanModify()) {
        // Only the entries that read stay: copy and select all.
        for (QAction *action : menu->actions()) {
            // Entries are told apart by object name because their visible texts are translated.
            const QString name = action->objectName();
            if (name != QLatin1String("edit-copy") && name != QLatin1String("select-all")
                && !action->isSeparator())
                action->setEnabled(false);
        }
    }
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TInplaceEdit::inputMethodEvent(QInputMethodEvent *event)
{
    // An input method commits text without a key press, so permission is asked here too.
    // Composition that commits nothing yet passes through.
    if (!EditCanModify() && !event->commitString().isEmpty()) {
        event->accept();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}
