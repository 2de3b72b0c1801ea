#include "filesystem/filemodelmodule.h"

#include "filesystem/filemodelhelpers.h"
#include "filesystem/izelvoshellinfo.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvofoldersubsize.h"

void InitializeFileModel()
{
    GlobalFolders();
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
