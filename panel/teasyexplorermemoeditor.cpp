#include "panel/teasyexplorermemoeditor.h"

#include "panel/teasyexplorerstringeditor.h"

#include <QKeyEvent>
#include <QTextCursor>

bool TEasyExplorerMemoEditor::SetEditorFocus()
{
    if (!TEasyMemoEditor::SetEditorFocus())
        return false;
    FFullSelToggleState = false;
    selectPart();
    return true;
}

bool TEasyExplorerMemoEditor::EditorKeyPress(QKeyEvent *event)
{
    if (event->key() != Qt::Key_F2 || event->modifiers() != Qt::NoModifier)
        return TEasyMemoEditor::EditorKeyPress(event);
    FFullSelToggleState = !FFullSelToggleState;
    selectPart();
    return true;
}

void TEasyExplorerMemoEditor::selectPart()
{
    QPlainTextEdit *edit = Edit();
    if (!edit)
        return;
    const QString text = edit->toPlainText();
    const int length
        = FFullSelToggleState ? int(text.size()) : ExplorerNamePartLength(Item(), text);
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(length, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
}
