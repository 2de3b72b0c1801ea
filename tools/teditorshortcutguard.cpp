#include "tools/teditorshortcutguard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <array>

namespace {

// What editors do with modified keys: select, move by word or line, the clipboard, undo.
constexpr std::array kEditingKeys{
    QKeySequence::SelectAll,
    QKeySequence::Copy,
    QKeySequence::Cut,
    QKeySequence::Paste,
    QKeySequence::Undo,
    QKeySequence::Redo,
    QKeySequence::Delete,
    QKeySequence::Backspace,
    QKeySequence::DeleteStartOfWord,
    QKeySequence::DeleteEndOfWord,
    QKeySequence::DeleteEndOfLine,
    QKeySequence::DeleteCompleteLine,
    QKeySequence::MoveToNextChar,
    QKeySequence::MoveToPreviousChar,
    QKeySequence::MoveToNextWord,
    QKeySequence::MoveToPreviousWord,
    QKeySequence::MoveToStartOfLine,
    QKeySequence::MoveToEndOfLine,
    QKeySequence::SelectNextChar,
    QKeySequence::SelectPreviousChar,
    QKeySequence::SelectNextWord,
    QKeySequence::SelectPreviousWord,
    QKeySequence::SelectStartOfLine,
    QKeySequence::SelectEndOfLine,
};

} // namespace

TEditorShortcutGuard::TEditorShortcutGuard(QWidget *window, QObject *parent)
    : QObject(parent)
    , fWindow(window)
{
    // The override asked before a shortcut runs goes to the focused widget first; the
    // application's filter sees it there, wherever the editor sits in the window.
    if (qApp)
        qApp->installEventFilter(this);
}

TEditorShortcutGuard::~TEditorShortcutGuard()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool TEditorShortcutGuard::IsTextEditor(const QWidget *widget)
{
    if (!widget)
        return false;
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable();
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
           || qobject_cast<const QPlainTextEdit *>(widget)
           || qobject_cast<const QAbstractSpinBox *>(widget);
}

bool TEditorShortcutGuard::IsEditorKey(const QKeyEvent &key)
{
    for (const QKeySequence::StandardKey standard : kEditingKeys) {
        if (key.matches(standard))
            return true;
    }
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) {
        switch (key.key()) {
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
        case Qt::Key_F2: // the rename editor's whole-name and name-part selection
            return true;
        default:
            break;
        }
    }
    // Typed text, keypad signs included (the list's group selection keys).
    if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier)
        return false;
    const QString text = key.text();
    return !text.isEmpty() && text.at(0).isPrint();
}

bool TEditorShortcutGuard::sharesWindowShortcuts(const QWidget *widget) const
{
    if (!fWindow)
        return false;
    const QWidget *window = widget->window();
    // A floating bar is a tool window of the main window and runs the main window's shortcuts.
    if (window->windowType() == Qt::Tool && window->parentWidget())
        window = window->parentWidget()->window();
    return window == fWindow;
}

bool TEditorShortcutGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType())
        return false;
    const auto *widget = static_cast<QWidget *>(watched);
    // Only the first delivery, to the focused widget, not its way up through the parents.
    if (widget != QApplication::focusWidget() || !IsTextEditor(widget)
        || !sharesWindowShortcuts(widget))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (!IsEditorKey(*key))
        return false;
    // Accepted, the key goes to the editor as a key press instead of running a shortcut.
    key->accept();
    return true;
}
