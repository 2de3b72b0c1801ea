#pragma once

#include "operations/tzelvoitemoperation.h"

// Copies items between any two folders that hand items out (get) and take them in (put), such as
// from a remote site into an archive: each file is fetched into a local file and put into the
// destination. A file on the disk is put from where it is; a destination on the disk receives the
// fetched file directly; between two other folders the file passes through the program's
// temporary folder and is removed from there afterwards. The fallback between unlike folders
// (chrSlow): any direct class wins where it applies.
class TZelvoExchangeCopyOperation : public TZelvoItemOperation
{
    ZELVO_OPERATION_CLASS(TZelvoExchangeCopyOperation)

public:
    explicit TZelvoExchangeCopyOperation(TZelvoBaseProcess *process);

    TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType operation,
                                             bool quick,
                                             TZelvoFolder *sourceFolder,
                                             TZelvoFolder *destinationFolder,
                                             const QString &destinationText) const override;
    TZelvoOperationOptions GetAvailableOperationOptions() const override;
    TZelvoOperationExOptions GetOperationExOptions() const override;
    TZelvoOperationOptions GetDefaultOperationOptions() const override;
    TZelvoOperationResult Prepare() override;
    TZelvoOperationResult Execute() override;

    // The transfer of one file item to target (its path relative to the destination folder).
    // A destination on the disk gets the file under a temporary name first, renamed into place
    // once complete, after the conflict rules decided about an existing entry; nothing partial is
    // left. orSuccess also for an item the user chose to skip.
    TZelvoOperationResult ExchangeItem(TZelvoFolder *sourceFolder,
                                       TZelvoFile *item,
                                       TZelvoFolder *destinationFolder,
                                       const QString &target);

protected:
    // The item's path relative to the destination folder, with the destination specification.
    QString targetOf(int index) const;
    // The progress line for the item at index.
    void itemLine(int index, const QString &target);
    // The folder target in the destination; orSuccess also when it is there already. A new item
    // is reported to the views when each item is (fReportEachItem).
    TZelvoOperationResult createFolder(const QString &target);
    // One refresh report for each folder whose changes were not told item by item.
    void refreshFolders(bool sourceChanged);

    // Whether each new (and, for a move, each removed) item is reported to the views: only below
    // 100 items, so that views do not drown in updates; a larger run sends refresh reports at
    // its end instead.
    bool fReportEachItem = true;

private:
    TZelvoOperationResult getToDisk(TZelvoFolder *sourceFolder,
                                    TZelvoFile *item,
                                    TZelvoFolder *destinationFolder,
                                    const QString &target);
    TZelvoOperationResult putLocal(TZelvoFolder *destinationFolder,
                                   const QString &localPath,
                                   const QString &target,
                                   bool fetched);
};

// Moves items between such folders: each source file is deleted only after its own transfer
// succeeded; afterwards the source folders that are empty now are removed, deepest first, and a
// folder that still holds something (a file that failed, one a filter kept) stays and counts as an
// error.
class TZelvoExchangeMoveOperation : public TZelvoExchangeCopyOperation
{
    ZELVO_OPERATION_CLASS(TZelvoExchangeMoveOperation)

public:
    explicit TZelvoExchangeMoveOperation(TZelvoBaseProcess *process);

    TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType operation,
                                             bool quick,
                                             TZelvoFolder *sourceFolder,
                                             TZelvoFolder *destinationFolder,
                                             const QString &destinationText) const override;
    TZelvoOperationResult Execute() override;
};
