#pragma once

#include "filesystem/zelvofiletypes.h"

class QObject;
class TZelvoFile;

// A view that shows files and takes change reports (list views, panels, drive toolbars, the
// folder tree). It registers with the change hub when it is made and unregisters before it is
// destroyed; the hub keeps plain references. Every method is called on the main thread.
class IZelvoFileContainer
{
public:
    virtual ~IZelvoFileContainer() = default;

    // The control in which the view sits.
    virtual QObject *GetParentControl() = 0;
    // Browses to folder and focuses item (null: nothing to focus); false when the view cannot
    // browse. Neither item is owned by the call.
    virtual bool LocateItem(TZelvoFile *folder, TZelvoFile *item) = 0;
    // Applies one report. The item (null for a refresh of the shown folder) stays the hub's and
    // is valid only during the call: a view that keeps it keeps a clone.
    virtual void UpdateItem(TZelvoFile *item,
                            TZelvoUpdateType updateType,
                            TZelvoHighLight highLight,
                            qint32 progress)
        = 0;
    // A folder got a new name or moved; a view that shows oldFolder switches to newFolder.
    virtual void BaseFolderChanged(TZelvoFile *oldFolder, TZelvoFile *newFolder) = 0;
    // The folder item shown, or null; not owned by the caller.
    virtual TZelvoFile *GetFolderItem() = 0;
    // The target folder of a copy or move from this view, or null; not owned by the caller.
    virtual TZelvoFile *GetDestination() = 0;
    // The view object itself: the object the hub registers.
    virtual QObject *GetControl() = 0;
    virtual bool IsActive() = 0;
};
