/*
 * Keeps one process-wide hook that carries requests to start an operation to the installed
 * handler, and implements the request's link to its view. StartOperations moves the whole request
 * into the hook, so its folders and options then belong to the handler.
 */
#include "filesystem/operationstarter.h"

#include "filesystem/izelvofilecontainer.h"

namespace {

TStartOperationsHook &startOperationsHook()
{
    static TStartOperationsHook hook;
    return hook;
}

} // namespace

TOperationRequest::TOperationRequest(TZelvoOperationType type,
                                     TZelvoFolderPtr sourceFolder,
                                     TZelvoFolderPtr destinationFolder)
    : operationType(type)
    , source(std::move(sourceFolder))
    , destination(std::move(destinationFolder))
{}

TOperationRequest::TOperationRequest(TOperationRequest &&) noexcept = default;
TOperationRequest &TOperationRequest::operator=(TOperationRequest &&) noexcept = default;
TOperationRequest::~TOperationRequest() = default;

void TOperationRequest::SetContainer(IZelvoFileContainer *value)
{
    fContainer = value;
    fContainerControl = value ? value->GetControl() : nullptr;
    // Remembers that a control existed, because a QPointer whose object is gone looks the same as
    // one that never held any.
    fContainerWatched = !fContainerControl.isNull();
}

IZelvoFileContainer *TOperationRequest::Container() const
{
    // Once a watched control is gone the stored view pointer must not be used; a view that gave no
    // control is returned unchecked.
    if (fContainerWatched && !fContainerControl)
        return nullptr;
    return fContainer;
}

void SetStartOperationsHook(TStartOperationsHook hook)
{
    startOperationsHook() = std::move(hook);
}

bool StartOperationsHookAssigned()
{
    return bool(startOperationsHook());
}

TStartOperationResult StartOperations(TOperationRequest request)
{
    // A copy: the hook may replace itself while it runs (the handler going away).
    const TStartOperationsHook hook = startOperationsHook();
    if (hook)
        return hook(std::move(request));
    return sorNotSupported;
}
