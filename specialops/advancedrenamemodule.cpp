/*
 * Touches the shared metadata cache on registering, frees it on unregistering, and hands out the
 * rename operation's class.
 */
#include "specialops/advancedrenamemodule.h"

#include "specialops/tzelvoadvancedrenameoperation.h"
#include "specialops/tzelvofiledata.h"

void RegisterAdvancedRename()
{
    FileDataCache();
}

void UnregisterAdvancedRename()
{
    FreeFileDataCache();
}

const TZelvoOperationClass &AdvancedRenameOperationClass()
{
    return ZelvoOperationClass<TZelvoAdvancedRenameOperation>();
}
