#include "filesystem/filemodelmodule.h"

#include "filesystem/filemodelhelpers.h"
#include "filesystem/izelvoshellinfo.h"
#include "filesystem/tzelvocaptureditem.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvofoldersubsize.h"
#include "foundation/settingsfolder.h"

#include <exception>

namespace {

// The folder sizes kept between runs; empty when the settings folder cannot be used (the start
// has told the user: the sizes then last this run).
QString folderSizesFile()
{
    try {
        return GetSettingsFile(QStringLiteral("FolderSizes"), QStringLiteral(".dat"));
    } catch (const std::exception &e) {
        qWarning("The folder sizes will not be kept: %s", e.what());
        return QString();
    }
}

} // namespace

void InitializeFileModel()
{
    // Collections read with cached items save them in this class's form and read them back.
    GlobalFolders().AddFile(ZelvoFileClass<TZelvoCapturedItem>());
    if (const QString file = folderSizesFile(); !file.isEmpty())
        GlobalFolderSubSize().LoadFromFile(file);
    RebuildDateTimeDisplayFormat(false);
}

void FinalizeFileModel()
{
    FreeGlobalFolders();
    ClearFolderIconOverrides();
    FreeGlobalContainers();
    SetZelvoShellInfo(nullptr);
    // Nothing counted or dropped this run: the file stays as it is, and none is made.
    if (GlobalFolderSubSize().Changed()) {
        if (const QString file = folderSizesFile(); !file.isEmpty())
            GlobalFolderSubSize().SaveToFile(file);
    }
    GlobalFolderSubSize().Clear();
}
