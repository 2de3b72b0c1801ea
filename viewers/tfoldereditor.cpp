/*
 * Offers external editing for folders and virtual shell items and carries it out by having the
 * item execute itself.
 */
#include "viewers/tfoldereditor.h"

#include "filesystem/tzelvofile.h"
#include "foundation/tzelvooperationtype.h"
#include "viewers/tzelvoviewers.h"

TFolderEditor::TFolderEditor(TZelvoFolder *folder, TZelvoFile *item)
    : TZelvoViewer(folder, item, NeedsDownload())
{}

TZelvoViewerCapabilities TFolderEditor::CanView(const TZelvoFile *item, TZelvoViewerCapabilities)
{
    // The filter is not consulted, and a missing item gets no capability.
    if (item && (item->IsFolder() || item->IsVirtualShellItem()))
        return {vcEditExternal};
    return {};
}

bool TFolderEditor::OpenExternal()
{
    return Item() && Item()->Execute(nullptr, nullptr, otCopy);
}

void RegisterFolderEditor()
{
    GlobalViewers().RegisterViewers({&ZelvoViewerClass<TFolderEditor>()});
}
