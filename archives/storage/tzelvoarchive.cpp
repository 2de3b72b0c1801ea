/*
 * Gives archive storages their shared display colour and group, and a default operation bound to
 * the storage.
 */
#include "archives/storage/tzelvoarchive.h"

#include "foundation/toperationtypesmodule.h"
#include "foundation/tzelvocolors.h"
#include "foundation/tzelvooperationtype.h"

TColor TZelvoArchive::GetColor() const
{
    // The colour is looked up by the operation type's name.
    return ZelvoColors()->GetColor(QString::fromLatin1(OperationTypeNames[otArchive]));
}

QString TZelvoArchive::GetGroup() const
{
    return QStringLiteral("Arc");
}

std::unique_ptr<TZelvoStorageOperation>
TZelvoArchive::CreateStorageOperation(TZelvoProgress *progress)
{
    Touch();
    return std::make_unique<TZelvoStorageOperation>(this, progress);
}
