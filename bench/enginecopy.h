#pragma once

// What the archive benchmarks share: a whole storage folder copied to a disk folder through the
// operations engine as the program does it (direct execution, no undo), and the bytes of a tree.

#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/tmainthreadcallqueue.h"
#include "operations/tzelvofileoperation.h"
#include "operations/tzelvooperationextraoptions.h"
#include "operations/tzelvooperationhandler.h"

#include <QDir>
#include <QDirIterator>

#include <limits>

// Copies every item of source into destination and waits until the engine is done.
inline bool copyThroughEngine(TZelvoFolder *source, const QString &destination)
{
    if (!source || !QDir().mkpath(destination))
        return false;
    TZelvoFolderPtr target(DiskFolderFromPath(destination));
    if (!target || !source->OpenFolder({}))
        return false;
    auto *extra = new TZelvoOperationExtraOptions;
    extra->SetTransferOwner(true);
    extra->SetExecuteDirect(true);
    extra->SetExcludeOperationOptions({ooAllowUndo});
    const TStartOperationResult started = GlobalOperationHandler()->StartOperations(
        otCopy, source, target.get(), QString(), nullptr, false, false, extra);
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
