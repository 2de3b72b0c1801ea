#pragma once

#include "foundation/tzelvooperationtype.h"

#include <QString>

#include <cstdint>
#include <functional>

class IZelvoFileContainer;
class TZelvoFolder;

// How a request to start an operation ended (the operations engine's answer, also the answer the
// panels hand back to the command that asked).
enum TStartOperationResult : uint8_t {
    sorNotSupported,
    sorCancelled,
    sorOKWithError,
    sorOK,
    sorElevationRequired
};

// The file model's way into the operations engine, which lies above it: items that take a drop
// (DropFiles) start a copy or move through StartOperations. The engine fills the hook when its
// handler is made and empties it when the handler goes.
//
// Arguments as the engine's StartOperations: the source folder holds the items to work on;
// the destination may be null; the view reports to container (may be null). With a transferOwner
// flag the callee takes that folder (and releases it); otherwise it works on a clone. Main thread.
using TStartOperationsHook
    = std::function<TStartOperationResult(TZelvoOperationType operationType,
                                          TZelvoFolder *sourceFolder,
                                          TZelvoFolder *destinationFolder,
                                          const QString &sourceFolderText,
                                          IZelvoFileContainer *container,
                                          bool transferOwnerSourceFolder,
                                          bool transferOwnerDestinationFolder)>;

void SetStartOperationsHook(TStartOperationsHook hook);
bool StartOperationsHookAssigned();

// Calls the hook. Without one the answer is sorNotSupported, and folders handed over are released.
TStartOperationResult StartOperations(TZelvoOperationType operationType,
                                      TZelvoFolder *sourceFolder,
                                      TZelvoFolder *destinationFolder,
                                      const QString &sourceFolderText,
                                      IZelvoFileContainer *container,
                                      bool transferOwnerSourceFolder,
                                      bool transferOwnerDestinationFolder);
