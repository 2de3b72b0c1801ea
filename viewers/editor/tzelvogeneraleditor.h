#pragma once

#include "viewers/editor/ieditor.h"
#include "viewers/tzelvoviewer.h"

class TEditorHandlerForm;

// The registry's way into the editor window: files to edit (the edit command) and, read-only,
// files small enough to load whole (the view command, ahead of the text and big-file viewers).
// It shows nothing itself and needs no local copy: the window fetches an item that is not on the
// disk. Only regular files are offered (links followed); while no hex page is registered, a local
// file whose content is not text is left to the other viewers. Main thread, except CanView.
class TZelvoGeneralEditor : public TZelvoViewer
{
    ZELVO_VIEWER_CLASS(TZelvoGeneralEditor)

public:
    // Loaded whole into a page: at most 10 MB, 1 MB for an item that must be fetched first.
    static constexpr qint64 kMaxSize = 10485760;
    static constexpr qint64 kMaxRemoteSize = 1048576;

    TZelvoGeneralEditor(TZelvoFolder *folder, TZelvoFile *item);

    static TZelvoViewerCapabilities CanView(const TZelvoFile *item,
                                            TZelvoViewerCapabilities filter);
    static bool NeedsDownload() { return false; }
    static TZelvoViewerPriority Priority() { return vpLow; }

    // Opens the item in the editor window (made on first use), read-only when the viewer was made
    // for viewing; the window, with the focus in the page, or null when it failed (the window has
    // told why). The registry shows the window; it never takes the viewer over.
    QWidget *OpenForm(bool &viewerOwnerTransferred) override;
};

// Opens item (null: an empty window, with a new page when it has none) in the editor window,
// made on first use, and shows it raised and active with the focus in its page. Nothing more
// happens when the item cannot be opened (the window has told why).
void EditFileInEditor(const TZelvoFile *item, bool readOnly, TEditorOpenOption openOption);

// The editor window made on first use. Once it is minimised or closed the main window of the
// registry is activated again, so the keys go back to the panel.
TEditorHandlerForm *EditorWindow();

// Adds the general editor to the registry.
void RegisterGeneralEditor();
