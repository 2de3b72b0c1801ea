#pragma once

#include "panel/teasyeditmanager.h"

class TEasyItem;

// How much of an item's edit text is its name without the extension: the text before the last
// full stop, for a file (not a folder) with an extension whose text holds a full stop after its
// first character; the whole text otherwise. So "report.final.txt" gives "report.final", while
// ".profile" and folders give the whole text. Items that are no file list items count as files.
int ExplorerNamePartLength(const TEasyItem *item, const QString &text);

// The single-line rename editor of the file list: it opens with the name part selected, and F2
// switches between the name part and the whole text. Every other key is the editor's own.
class TEasyExplorerStringEditor : public TEasyStringEditor
{
public:
    bool SetEditorFocus() override;
    bool EditorKeyPress(QKeyEvent *event) override;

    // The whole text is selected rather than the name part.
    bool FullSelToggleState() const { return FFullSelToggleState; }

private:
    void selectPart();

    bool FFullSelToggleState = false;
};
