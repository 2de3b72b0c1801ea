#pragma once

#include "viewers/tzelvoviewer.h"

// The edit command on a folder or a shell item: the item is handed to the desktop, which runs its
// default action for it (a folder opens in the desktop's file manager). Offered whatever the
// filter asks, so only the edit command, which takes the external capability, reaches it.
class TFolderEditor : public TZelvoViewer
{
    ZELVO_VIEWER_CLASS(TFolderEditor)

public:
    TFolderEditor(TZelvoFolder *folder, TZelvoFile *item);

    static TZelvoViewerCapabilities CanView(const TZelvoFile *item,
                                            TZelvoViewerCapabilities filter);
    // The item opens itself (fetching what it needs): no local copy made beforehand, which for
    // a folder inside an archive could never be had.
    static bool NeedsDownload() { return false; }
    static TZelvoViewerPriority Priority() { return vpLow; }

    // The item opens itself, with no files and no view to report to; its answer.
    bool OpenExternal() override;
};

// Adds the folder editor to the registry.
void RegisterFolderEditor();
