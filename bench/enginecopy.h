#pragma once

// What the archive benchmarks share: the modules a copy needs (every question answered yes,
// messages printed), a whole storage folder copied to a disk folder through the operations engine
// as the program does it (direct execution, no undo), and the bytes of a tree.

#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvooperationextraoptions.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "foundation/tmainthreadcallqueue.h"
#include "operations/tzelvofileoperation.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/zelvoitemoperations.h"
#include "operations/zelvooperationhooks.h"

#include <QDir>
#include <QDirIterator>

#include <cstdio>
#include <limits>

// The modules before the benchmark registers its storage class, with settingsFolder of its own.
inline void startEngineCopies(const QString &settingsFolder)
{
    qputenv("ZELVO_SETTINGS_DIR", settingsFolder.toUtf8());
    SetLanguageFolder(QStringLiteral(ZELVO_LANGUAGE_DIR));
    InitializeFileModel();
    InitializeDiskFiles();
    GlobalOperationHandler();
    RegisterFileOperations();
    RegisterItemOperations();
    GlobalContainers();
    RegisterStorageFolderClasses();
    SetShowConfirmationHook([](TConfirmationType,
                               TZelvoFile *,
                               TZelvoFile *,
                               bool *,
                               TZelvoOperationType,
                               TConfirmationResults) { return crOneYes; });
    SetMessageDlgHook([](const QString &msg, TMsgDlgType, TMsgDlgButtons, int) {
        std::printf("  message: %s\n", qPrintable(msg));
        return int(mrOk);
    });
}

// Their end, once the benchmark's storages are gone and its storage class unregistered.
inline void stopEngineCopies()
{
    ClearOperationHooks();
    UnregisterStorageFolderClasses();
    FreeGlobalOperationHandler();
    FinalizeDiskFiles();
    FinalizeFileModel();
}

// Copies every item of source into destination and waits until the engine is done.
inline bool copyThroughEngine(TZelvoFolder *source, const QString &destination)
{
    if (!source || !QDir().mkpath(destination))
        return false;
    TZelvoFolderPtr target(DiskFolderFromPath(destination));
    if (!target || !source->OpenFolder({}))
        return false;
    auto extra = std::make_unique<TZelvoOperationExtraOptions>();
    extra->SetExecuteDirect(true);
    extra->SetExcludeOperationOptions({ooAllowUndo});
    TOperationRequest request(otCopy, source->Clone(false), std::move(target));
    request.options = std::move(extra);
    const TStartOperationResult started
        = GlobalOperationHandler()->StartOperations(std::move(request));
    return started == sorOK
           && WaitInMainThread([] { return GlobalOperationHandler()->ProcessCount() == 0; },
                               std::numeric_limits<int>::max());
}

inline qint64 treeBytes(const QString &root)
{
    qint64 total = 0;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}
