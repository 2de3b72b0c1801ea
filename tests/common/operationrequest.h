#pragma once

#include "filesystem/operationstarter.h"

#include <memory>

// A start request in one expression, as the tests make them.
inline TOperationRequest MakeRequest(TZelvoOperationType type,
                                     TZelvoFolderPtr source,
                                     TZelvoFolderPtr destination = nullptr,
                                     IZelvoFileContainer *container = nullptr,
                                     std::unique_ptr<TZelvoOperationExtraOptions> options = nullptr)
{
    TOperationRequest request(type, std::move(source), std::move(destination));
    request.SetContainer(container);
    request.options = std::move(options);
    return request;
}

// The engine's own copy of a folder the caller keeps (empty for a destination); null stays null.
inline TZelvoFolderPtr CloneOf(const TZelvoFolder *folder, bool empty)
{
    return folder ? folder->Clone(empty) : nullptr;
}
