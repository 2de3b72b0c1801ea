#pragma once

// What a main window test that copies, moves or deletes starts with: its own settings folder, the
// English texts, the disk files and the operations with their dialogs and progress bars; and their
// end, in the reverse order.

#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmainthreadcallqueue.h"
#include "operations/tzelvofileoperation.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoundo.h"
#include "operations/ui/toperationdialog.h"
#include "operations/ui/tprogressitems.h"
#include "operations/ui/zelvooperationdialogs.h"
#include "operations/zelvoitemoperations.h"
#include "panel/tzelvolistview.h"

#include <QString>

inline void StartOperationModules(const QString &settingsFolder)
{
    qputenv("ZELVO_SETTINGS_DIR", settingsFolder.toUtf8());
    ResetProgramPaths();
    LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
    MainThreadCalls();
    InitializeFileModel();
    InitializeDiskFiles();
    RegisterUndoHistory();
    RegisterItemOperations();
    RegisterFileOperations();
    RegisterOperationDialogs();
    RegisterProgressBars();
    RegisterOperationDialog();
}

inline void StopOperationModules()
{
    FreeGlobalOperationDialog();
    UnregisterProgressBars();
    UnregisterOperationDialogs();
    FreeGlobalOperationHandler();
    FreeUndoHistory();
    FreeZelvoListWorkers();
    FinalizeDiskFiles();
    FinalizeFileModel();
}
