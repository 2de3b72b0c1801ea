#pragma once

#include "operations/tzelvopersistentstorage.h"

class TZelvoCDProject;

// Adds, deletes and renames the entries of a disc project. Every change is written to the list
// file at once; the views hear of each entry.
class TZelvoCDProjectOperation : public TZelvoPersistentStorageOperation
{
public:
    TZelvoCDProjectOperation(TZelvoCDProject *project, TZelvoProgress *progress);

    TZelvoCDProject *CDProject() const;

    // Adds the plain files of the source (folders come expanded) under destination, their paths
    // made by the specification. A path taken is settled by the conflict rule; a source off the
    // disk, or a path holding "|", CR or LF (it could not be read back), is refused.
    TZelvoOperationResult OperationPut(TZelvoFolder *sourceFolder,
                                       const QString &destination,
                                       const QString &specification,
                                       bool silent) override;
    // orError while the project is being read or changed.
    TZelvoOperationResult OperationDelete(TZelvoFolder *sourceFolder) override;
    TZelvoOperationResult OperationRename(TZelvoFolder *sourceFolder,
                                          const QString &newName) override;
    // A put takes the files inside selected folders.
    bool DoExpandSourceFiles(TZelvoStorageOperationType operation,
                             bool &doRemoveFileFolders) override;

private:
    void log(const QString &line);
};
