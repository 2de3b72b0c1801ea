#pragma once

#include "operations/tzelvostoragecustomoperation.h"

#include <QString>

#include <memory>

class TZelvoFileCollection;
class TZelvoStorage;

// The operations inside storages (archives, remote sites, disc projects): each locks its storage
// for the run and lets the storage's own operation object work on the whole selection at once;
// around it they keep the progress line, delete the sources of a move, record the undo step of a
// new archive and report the changes. They answer chrFast, so they win over the exchange copy and
// move where both apply.

// Copies or moves items out of a storage into a disk folder. A link storage never moves its items
// out.
class TZelvoStorageGetOperation : public TZelvoStorageCustomOperation
{
    ZELVO_OPERATION_CLASS(TZelvoStorageGetOperation)

public:
    explicit TZelvoStorageGetOperation(TZelvoBaseProcess *process);

    using TZelvoOperation::GetOperationExOptions;
    TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType operation,
                                             bool quick,
                                             TZelvoFolder *sourceFolder,
                                             TZelvoFolder *destinationFolder,
                                             const QString &destinationText) const override;
    TZelvoOperationOptions GetAvailableOperationOptions() const override;
    TZelvoOperationExOptions
    GetOperationExOptions(const TZelvoOperationConfig &config) const override;
    TZelvoOperationOptions GetDefaultOperationOptions() const override;
    TZelvoStorageOperationType GetStorageOperationType() const override;
    TZelvoStorage *LockStorage() override;
    TZelvoOperationResult Execute() override;
};

// Copies or moves disk items into a storage. A move deletes only the items that went in (not the
// ones the user skipped), and only after the whole put succeeded.
class TZelvoStoragePutOperation : public TZelvoStorageCustomOperation
{
    ZELVO_OPERATION_CLASS(TZelvoStoragePutOperation)

public:
    explicit TZelvoStoragePutOperation(TZelvoBaseProcess *process);

    TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType operation,
                                             bool quick,
                                             TZelvoFolder *sourceFolder,
                                             TZelvoFolder *destinationFolder,
                                             const QString &destinationText) const override;
    TZelvoOperationOptions GetAvailableOperationOptions() const override;
    TZelvoOperationExOptions GetOperationExOptions() const override;
    TZelvoOperationOptions GetDefaultOperationOptions() const override;
    TZelvoStorageOperationType GetStorageOperationType() const override;
    TZelvoStorage *LockStorage() override;
    TZelvoOperationResult Execute() override;
};

// A new text file "New File.txt" inside a storage: no dialog, on its own thread with a bar. The
// storage finds a free name when that one is taken.
class TZelvoStorageNewTextOperation : public TZelvoStorageCustomOperation
{
    ZELVO_OPERATION_CLASS(TZelvoStorageNewTextOperation)

public:
    explicit TZelvoStorageNewTextOperation(TZelvoBaseProcess *process);

    TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType operation,
                                             bool quick,
                                             TZelvoFolder *sourceFolder,
                                             TZelvoFolder *destinationFolder,
                                             const QString &destinationText) const override;
    TZelvoOperationOptions GetAvailableOperationOptions() const override;
    TZelvoOperationExOptions GetOperationExOptions() const override;
    TZelvoOperationOptions GetDefaultOperationOptions() const override;
    TZelvoStorageOperationType GetStorageOperationType() const override;
    TZelvoStorage *LockStorage() override;
    TZelvoOperationResult Execute() override;
};

// Deletes items inside a storage.
class TZelvoStorageDeleteOperation : public TZelvoStorageCustomOperation
{
    ZELVO_OPERATION_CLASS(TZelvoStorageDeleteOperation)

public:
    explicit TZelvoStorageDeleteOperation(TZelvoBaseProcess *process);

    using TZelvoOperation::GetOperationExOptions;
    TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType operation,
                                             bool quick,
                                             TZelvoFolder *sourceFolder,
                                             TZelvoFolder *destinationFolder,
                                             const QString &destinationText) const override;
    TZelvoOperationOptions GetAvailableOperationOptions() const override;
    TZelvoOperationExOptions
    GetOperationExOptions(const TZelvoOperationConfig &config) const override;
    TZelvoOperationOptions GetDefaultOperationOptions() const override;
    TZelvoStorageOperationType GetStorageOperationType() const override;
    TZelvoStorage *LockStorage() override;
    TZelvoOperationResult Execute() override;
};

// Packs disk items into an archive in a disk folder: a new storage object of the chosen format for
// the run (the archive options; without any, the first format of the first class that makes
// archives), named by the destination specification with the format's extension added when
// missing. A new archive is recorded as created for undo (unless it goes to a mail); packing into
// an existing archive records nothing, so undoing never takes the user's archive. With
// move-to-archive the sources are deleted only after the archive was written and every packed
// file was found in it.
class TZelvoStorageArchiveOperation : public TZelvoStorageCustomOperation
{
    ZELVO_OPERATION_CLASS(TZelvoStorageArchiveOperation)

public:
    explicit TZelvoStorageArchiveOperation(TZelvoBaseProcess *process);
    ~TZelvoStorageArchiveOperation() override;

    TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType operation,
                                             bool quick,
                                             TZelvoFolder *sourceFolder,
                                             TZelvoFolder *destinationFolder,
                                             const QString &destinationText) const override;
    TZelvoOperationOptions GetAvailableOperationOptions() const override;
    TZelvoOperationExOptions GetOperationExOptions() const override;
    TZelvoOperationOptions GetDefaultOperationOptions() const override;
    // "<StorageName>", expanded by the operation dialog.
    QString GetDefaultSpecification() const override;
    // The compression frame (itemoperations::ItemOperationFrames), when the program has one.
    QObject *GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                             TTreeFilerNode *configuration) const override;
    // The frame's chosen format becomes the run's archive options; the format's name and level
    // are remembered in configuration.
    void ReadOptionsFrame(QObject *frame, TTreeFilerNode *configuration) override;
    // The frame's choice as "CompressionMethod", "Compressionlevel" and "MoveToArchive" (a
    // password is never written out).
    void WriteOptionsToFiler(QObject *frame, TTreeFilerNode &filer) const override;
    // And back: the registered format of that name (the first one when none has it).
    void ReadOptionsFromFiler(TTreeFilerNode &filer) override;
    TZelvoStorageOperationType GetStorageOperationType() const override;
    TZelvoStorage *LockStorage() override;
    TZelvoOperationResult Prepare() override;
    TZelvoOperationResult Execute() override;
    TZelvoOperationResult Finalize() override;

    // The archive's path for the destination folder and specification (valid once locked).
    QString ArchivePath() const { return fArchivePath; }

private:
    // Whether every packed file of the source list is found in the archive now.
    bool archiveHoldsSources();

    std::unique_ptr<TZelvoFileCollection> fFolders;
    // The run's own storage object, never entered in the storage registry.
    std::unique_ptr<TZelvoStorage> fNewStorage;
    QString fArchivePath;
    bool fArchiveExisted = false; // before this run made its storage object
};

// Unpacks each selected archive whole into a disk folder, one after the other. A damaged archive
// is reported and the next one still unpacks; the run then ends in error.
class TZelvoStorageUnarchiveOperation : public TZelvoStorageBaseOperation
{
    ZELVO_OPERATION_CLASS(TZelvoStorageUnarchiveOperation)

public:
    explicit TZelvoStorageUnarchiveOperation(TZelvoBaseProcess *process);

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
    TZelvoOperationResult Finalize() override;
};
