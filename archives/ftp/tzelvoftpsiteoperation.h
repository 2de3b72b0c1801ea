#pragma once

#include "filesystem/tzelvostorageoperation.h"

#include <QStringList>

#include <memory>

class TZelvoFTP;
class TZelvoFTPSite;

// The file operations on one FTP site. Each call opens a connection of its own with the settings
// of the site's browsing connection (no question is asked again), logs its FTP steps to the
// site's log and its failures to the process log, and closes the connection at the end.
// Replacing a remote file goes through a temporary name and a rename, so a failed upload leaves
// the old file whole; a download is written to a temporary file renamed when complete.
// A run's result is its worst item's: a later success never hides an earlier failure.
class TZelvoFTPSiteOperation : public TZelvoStorageOperation
{
public:
    TZelvoFTPSiteOperation(TZelvoFTPSite *site, TZelvoProgress *progress);
    ~TZelvoFTPSiteOperation() override;

    TZelvoFTPSite *Site() const;

    TZelvoOperationResult OperationGet(TZelvoFolder *sourceFolder,
                                       const QString &destination,
                                       const QString &specification) override;
    TZelvoOperationResult OperationPut(TZelvoFolder *sourceFolder,
                                       const QString &destination,
                                       const QString &specification,
                                       bool silent) override;
    TZelvoOperationResult OperationRename(TZelvoFolder *sourceFolder,
                                          const QString &newName) override;
    TZelvoOperationResult OperationDelete(TZelvoFolder *sourceFolder) override;
    TZelvoOperationResult OperationCreateFolder(TZelvoFolder *sourceFolder,
                                                const QString &newFolderName,
                                                TZelvoFile *&item) override;
    TZelvoOperationResult OperationNewFile(TZelvoFolder *sourceFolder,
                                           const QString &newName) override;
    TZelvoOperationResult OperationSetSpecAttr(TZelvoFolder *sourceFolder,
                                               const QString &attributes) override;
    bool DoExpandSourceFiles(TZelvoStorageOperationType operation,
                             bool &doRemoveFileFolders) override;

private:
    // Opens this operation's connection; null (logged) when it did not connect.
    std::unique_ptr<TZelvoFTP> open(bool transfers);
    void close(std::unique_ptr<TZelvoFTP> client);
    void logError(const QString &line);
    bool isRemoteFolder(TZelvoFTP &client, const QString &path);
    void setTransferType(TZelvoFTP &client, const QString &name);
    // The item's path relative to the source collection's folder.
    static QString relativePath(TZelvoFolder *sourceFolder, int index);

    qint64 fLastWorkCount = 0; // bytes of the current transfer reported so far
};
