/*
 * Plugs disk folders and disk items into the global folder registry and the path hook, and unplugs
 * them again.
 */
#include "filesystem/diskfilesmodule.h"

#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofilefolder.h"
#include "filesystem/tzelvofolders.h"

void InitializeDiskFiles()
{
    GlobalFolders().Add(ZelvoFolderClass<TZelvoFileFolder>());
    GlobalFolders().AddFile(ZelvoFileClass<TZelvoDiskFile>());
    SetDiskFileFromPathHook([](const QString &path, bool browsable, bool checked) -> TZelvoFile * {
        // The caller owns the released item; browsable is ignored here.
        if (checked)
            return DiskFileFromPathEx(path).release();
        return DiskFileFromPathUnchecked(path, browsable).release();
    });
}

void FinalizeDiskFiles()
{
    // From here DiskFileFromPath with a browsable flag answers null, though a call that already
    // copied the hook still finishes.
    SetDiskFileFromPathHook(nullptr);
    GlobalFolders().Remove(ZelvoFolderClass<TZelvoFileFolder>());
    GlobalFolders().RemoveFile(ZelvoFileClass<TZelvoDiskFile>());
    ClearDesktopFolderPath();
}
