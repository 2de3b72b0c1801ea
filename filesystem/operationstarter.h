#pragma once

#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvooperationextraoptions.h"
#include "foundation/tzelvooperationtype.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class IZelvoFileContainer;

// How a request to start an operation ended (the operations engine's answer, also the answer the
// panels hand back to the command that asked).
enum TStartOperationResult : uint8_t {
    sorNotSupported,
    sorCancelled,
    sorOKWithError,
    sorOK,
    sorElevationRequired
};

// One request to start an operation: what to do, on which items, where to, and which view hears
// of it. The request owns its folders and options; the engine takes it whole and frees what it
// holds on every way out.
struct TOperationRequest
{
    TOperationRequest() = default;
    TOperationRequest(TZelvoOperationType type,
                      TZelvoFolderPtr sourceFolder,
                      TZelvoFolderPtr destinationFolder);
    TOperationRequest(TOperationRequest &&) noexcept;
    TOperationRequest &operator=(TOperationRequest &&) noexcept;
    ~TOperationRequest();

    // The view to report to (null: none). Held through its control where it has one: a view that
    // goes while the request waits (the confirmation dialog runs events) is no longer reported to.
    void SetContainer(IZelvoFileContainer *value);
    IZelvoFileContainer *Container() const;

    TZelvoOperationType operationType = otCopy;
    // The items to work on.
    TZelvoFolderPtr source;
    // May be null: the engine then works in the source folder, or a temporary one when the options
    // ask for it.
    TZelvoFolderPtr destination;
    // How the view names the source (the engine does not consult it).
    QString sourceFolderText;
    // May be null.
    std::unique_ptr<TZelvoOperationExtraOptions> options;

private:
    IZelvoFileContainer *fContainer = nullptr;
    QPointer<QObject> fContainerControl;
    bool fContainerWatched = false;
};

// The file model's way into the operations engine, which lies above it: items that take a drop
// (DropFiles) start a copy or move through StartOperations. The engine fills the hook when its
// handler is made and empties it when the handler goes. Main thread.
using TStartOperationsHook = std::function<TStartOperationResult(TOperationRequest request)>;

void SetStartOperationsHook(TStartOperationsHook hook);
bool StartOperationsHookAssigned();

// Calls the hook. Without one the answer is sorNotSupported.
TStartOperationResult StartOperations(TOperationRequest request);
