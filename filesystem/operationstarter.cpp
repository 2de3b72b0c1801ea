#include "filesystem/operationstarter.h"

#include "filesystem/tzelvofolder.h"

namespace {

TStartOperationsHook &startOperationsHook()
{
    static TStartOperationsHook hook;
    return hook;
}

} // namespace

void SetStartOperationsHook(TStartOperationsHook hook)
{
    startOperationsHook() = std::move(hook);
}

bool StartOperationsHookAssigned()
{
    return bool(startOperationsHook());
}

TStartOperationResult StartOperations(TZelvoOperationType operationType,
                                      TZelvoFolder *sourceFolder,
                                      TZelvoFolder *destinationFolder,
                                      const QString &sourceFolderText,
                                      IZelvoFileContainer *container,
                                      bool transferOwnerSourceFolder,
                                      bool transferOwnerDestinationFolder)
{
    // A copy: the hook may replace itself while it runs (the handler going away).
    const TStartOperationsHook hook = startOperationsHook();
    if (hook) {
        return hook(operationType,
                    sourceFolder,
                    destinationFolder,
                    sourceFolderText,
                    container,
                    transferOwnerSourceFolder,
                    transferOwnerDestinationFolder);
    }
    if (transferOwnerSourceFolder && sourceFolder)
        sourceFolder->Release();
    if (transferOwnerDestinationFolder && destinationFolder && destinationFolder != sourceFolder)
        destinationFolder->Release();
    return sorNotSupported;
}
