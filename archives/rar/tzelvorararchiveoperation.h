#pragma once

#include "archives/storage/tzelvoarchive.h"

class TZelvoRarArchive;

// Extraction from a RAR archive through the binding, entry by entry in the archive's order: the
// chosen entries (those of chosen folders too) or all of them, each through the archive library's
// guard. Headers stop being read once every chosen file is written, so volumes after them are
// never opened. An entry that needs decryption or that the guard refuses is left out with a
// message and the others go on; damage, a volume that cannot be had or a failed write ends the
// extraction with orError; an abort ends it with orAborted. No failed entry leaves a file.
//
// One object serves one operation on one thread.
class TZelvoRarArchiveOperation : public TZelvoArchiveOperation
{
public:
    TZelvoRarArchiveOperation(TZelvoRarArchive *storage, TZelvoProgress *progress);

    TZelvoRarArchive *Archive() const;

    TZelvoOperationResult OperationGet(TZelvoFolder *sourceFolder,
                                       const QString &destination,
                                       const QString &specification) override;

private:
    void log(const QString &line);
};
