#include "filesystem/filemodelmodule.h"

#include "filesystem/filemodelhelpers.h"
#include "filesystem/izelvoshellinfo.h"
#include "filesystem/tzelvocaptureditem.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvofoldersubsize.h"

void InitializeFileModel()
{
    // Collections read with cached items save them in this class's form and read them back.
    GlobalFolders().AddFile(ZelvoFileClass<TZelvoCapturedItem>());
    GlobalFolderSubSize();
    RebuildDateTimeDisplayFormat(false);
}

void FinalizeFileModel()
{
    FreeGlobalFolders();
    ClearFolderIconOverrides();
    FreeGlobalContainers();
    SetZelvoShellInfo(nullptr);
    GlobalFolderSubSize().Clear();
}
