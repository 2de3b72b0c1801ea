#pragma once

#include "panel/teasyitems.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvotool.h"

#include <QPointer>

class TZelvoListView;
class TZelvoPanelSearchToolFrame;

// The type-ahead search: a one-line bar under a panel's list, opened by the first character typed
// into the list. It marks the items whose caption begins with (qmFirst) or contains (qmFree) the
// typed text, focuses a match, counts the matches and steps through, selects, deselects or hides
// them; the list does the matching and keeps the marks. Closing clears the marks. The defaults
// come from the settings node "PanelSearch" each time a search starts. Main thread only.
class TZelvoPanelSearchTool : public TZelvoTool, public IZelvoPanelSearchTool
{
    Q_OBJECT
    ZELVO_TOOL_CLASS(TZelvoPanelSearchTool, TZelvoTool)

public:
    explicit TZelvoPanelSearchTool(TZelvoToolHost *host);
    ~TZelvoPanelSearchTool() override;

    static TZelvoToolOptions GetZelvoToolOptions();

    TZelvoPanelSearchToolFrame *Frame() const;
    TEasyItemMatch DefaultMode() const { return fDefaultMode; }
    bool RequireEnter() const { return fRequireEnter; }

    // Reads the settings, searches firstChar in the default mode (the other one with shift) and,
    // when something matches, gives the field the character (lower case) and the focus at once,
    // so that keys typed right after it land in the field in order.
    void Initialize(const QString &firstChar, bool shift) override;
    // Searches text in mode (qmNone: the list's mode). False, and nothing changed, when no item
    // would match; else the marks, the hiding, the focus (with highlight) and the counter follow.
    bool Locate(const QString &searchText, bool highlight, TEasyItemMatch mode);
    bool ShowMatchingOnly() const override;
    void SetShowMatchingOnly(bool value) override;
    // The counter and the panel's status line after the marks or the focus moved.
    void UpdateCounter();

    QWidget *GetFrame() const override;
    TToolFramePlacement GetPlacement() const override;
    bool OpenFrame() override;
    void FolderChanged(TZelvoFolder *folder) override;
    // A listing on a thread brings its items after the folder change: they are searched too.
    void EnumerationFinished() override;
    bool BeforeCloseFrame(bool cancel) override;
    void SetColor(TColor value) override;

    TZelvoListView *List() const;

private:
    QPointer<TZelvoPanelSearchToolFrame> fFrame; // owned through SetFrame
    TEasyItemMatch fDefaultMode = qmFirst;
    bool fRequireEnter = true;
};

// Registers the type-ahead search with the panels' tool classes, and withdraws it.
void RegisterPanelSearchTool();
void UnregisterPanelSearchTool();
