#pragma once

#include "operations/tzelvopersistentstorage.h"

// The base of the archive storages: archives show in the archive operation's colour and group
// under "Arc". Each concrete archive class brings its own operation class.
class TZelvoArchive : public TZelvoPersistentStorage
{
    ZELVO_STORAGE_CLASS(TZelvoArchive)

public:
    using TZelvoPersistentStorage::TZelvoPersistentStorage;

    TColor GetColor() const override;
    QString GetGroup() const override;
    // A plain storage operation: the concrete classes replace it.
    std::unique_ptr<TZelvoStorageOperation>
    CreateStorageOperation(TZelvoProgress *progress) override;
};

// The common parent of the archive storages' operations.
class TZelvoArchiveOperation : public TZelvoPersistentStorageOperation
{
public:
    using TZelvoPersistentStorageOperation::TZelvoPersistentStorageOperation;
};
