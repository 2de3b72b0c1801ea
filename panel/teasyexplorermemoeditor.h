#pragma once

#include "panel/teasyeditmanager.h"

// The multi-line rename editor of the file list (the icon, thumbnail, tile and report-detail
// views): it opens with the name part selected (ExplorerNamePartLength), and F2 switches
// between the name part and the whole text. Every other key is the editor's own.
class TEasyExplorerMemoEditor : public TEasyMemoEditor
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
