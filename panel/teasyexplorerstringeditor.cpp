#include "panel/teasyexplorerstringeditor.h"

#include "filesystem/tzelvofile.h"
#include "panel/tzelvolistitem.h"

#include <QKeyEvent>

int ExplorerNamePartLength(const TEasyItem *item, const QString &text)
{
    const auto *listItem = dynamic_cast<const TZelvoListItem *>(item);
    const TZelvoFile *file = listItem ? listItem->File() : nullptr;
    bool hasExtension = true;
    if (file)
        hasExtension = !file->IsFolder() && !file->GetExtension().isEmpty();
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    if (hasExtension && dot > 0)
        return int(dot);
    return int(text.size());
}

bool TEasyExplorerStringEditor::SetEditorFocus()
{
    if (!TEasyStringEditor::SetEditorFocus())
        return false;
    FFullSelToggleState = false;
    selectPart();
    return true;
}

bool TEasyExplorerStringEditor::EditorKeyPress(QKeyEvent *event)
{
    if (event->key() != Qt::Key_F2 || event->modifiers() != Qt::NoModifier)
        return TEasyStringEditor::EditorKeyPress(event);
    FFullSelToggleState = !FFullSelToggleState;
    selectPart();
    return true;
}

void TEasyExplorerStringEditor::selectPart()
{
    QLineEdit *edit = Edit();
    if (!edit)
        return;
    const QString text = edit->text();
    const int length
        = FFullSelToggleState ? int(text.size()) : ExplorerNamePartLength(Item(), text);
    edit->setSelection(0, length);
}
