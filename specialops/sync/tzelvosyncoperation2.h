#pragma once

#include "operations/tzelvofileoperation.h"
#include "specialops/fastcopy/tfastcopy.h"
#include "specialops/sync/tzelvosyncengine.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class TZelvoOperationDialogConfig;

// The choices of the synchronisation frame.
struct TSyncFrameValues
{
    int Mode = smMerge;
    bool Matching = false;
    bool SkipEmptyFolders = false;
    bool UseFastCopy = false;
};

// What the ui library gives the operation: its frame, which compares the dialog's two folders as
// soon as it is made, and on confirmation the choices and the engine with its rows (taken from the
// frame). Main thread.
struct TSyncFrameHooks
{
    std::function<QObject *(const TZelvoOperationDialogConfig &config,
                            const TSyncFrameValues &values)>
        MakeFrame;
    std::function<bool(
        QObject *frame, TSyncFrameValues &values, std::unique_ptr<TZelvoSyncEngine> &engine)>
        ReadFrame;
};
void SetSyncFrameHooks(TSyncFrameHooks hooks);
const TSyncFrameHooks &SyncFrameHooks();

// Compares two files read-only in a modal window (the text compare); set by the viewers. owner is
// the widget to centre on. Main thread.
using TSyncCompareHook
    = std::function<void(QObject *owner, const TZelvoFile *first, const TZelvoFile *second)>;
void SetSyncCompareHook(TSyncCompareHook hook);
const TSyncCompareHook &SyncCompareHook();

// The synchronisation of two folder trees: the rows of a comparison (from the frame, or made here
// when started without the dialog, by the "Synchronize" settings) carried out on the operation
// thread: folders made, files copied either way (through the fast copy engine when chosen),
// files and then folders deleted. A delete touches only what was compared: a file whose size or
// time changed since is kept, and so is a folder that is not empty once its compared contents
// went. The result is the worst of the rows'.
class TZelvoSyncOperation2 : public TZelvoFileOperation
{
    ZELVO_OPERATION_CLASS(TZelvoSyncOperation2)

public:
    explicit TZelvoSyncOperation2(TZelvoBaseProcess *process);
    ~TZelvoSyncOperation2() override;

    TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType operation,
                                             bool quick,
                                             TZelvoFolder *sourceFolder,
                                             TZelvoFolder *destinationFolder,
                                             const QString &destinationText) const override;
    TZelvoOperationOptions GetAvailableOperationOptions() const override;
    using TZelvoOperation::GetAvailableOperationOptions;
    TZelvoOperationOptions GetDefaultOperationOptions() const override;
    using TZelvoOperation::GetDefaultOperationOptions;
    TZelvoOperationExOptions GetOperationExOptions() const override;
    using TZelvoOperation::GetOperationExOptions;
    QObject *GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                             TTreeFilerNode *configuration) const override;
    void ReadOptionsFrame(QObject *frame, TTreeFilerNode *configuration) override;

    TZelvoOperationResult Prepare() override;
    TZelvoOperationResult Execute() override;
    void OperationSuspend() override;
    void OperationResume() override;

    TZelvoSyncEngine *Engine() const { return fEngine.get(); }
    void SetEngine(std::unique_ptr<TZelvoSyncEngine> engine) { fEngine = std::move(engine); }
    bool SkipEmptyFolders() const { return fSkipEmptyFolders; }
    void SetSkipEmptyFolders(bool value) { fSkipEmptyFolders = value; }
    bool UseFastCopy() const { return fUseFastCopy; }
    void SetUseFastCopy(bool value) { fUseFastCopy = value; }
    TFastCopy &FastCopy() { return *fFastCopy; }

    // The frame's starting choices from the "Synchronize" settings and the remembered node.
    static TSyncFrameValues StartValues(TTreeFilerNode *remembered);

private:
    TZelvoOperationResult executeRows();
    TZelvoOperationResult createFolder(const TZelvoSyncItem &row, bool toDestination);
    TZelvoOperationResult copyFile(const TZelvoSyncItem &row, bool toDestination);
    TZelvoOperationResult deleteFile(const TZelvoSyncItem &row);
    TZelvoOperationResult deleteFolder(const TZelvoSyncItem &row);
    TZelvoOperationResult runFastCopy();
    void writeStatistics();
    void onProgress(int filesWritten, qint64 bytesWritten, int fileIndex);
    void onConfirmation(TFastCopyConfirmationType type,
                        int fileIndex,
                        QByteArray &info,
                        TFastCopyConfirmationResult &result);
    bool aborted() const;

    std::unique_ptr<TZelvoSyncEngine> fEngine;
    bool fSkipEmptyFolders = false;
    std::unique_ptr<TFastCopy> fFastCopy;
    int fLastIndex = -1;
    bool fUseFastCopy = false;
    // Started without the dialog: the mode and matching of the settings.
    TSyncFrameValues fDirectValues;
    // The target folders (folder object and path) below which a file is copied.
    QSet<QString> fFoldersWithFiles;
};

// Registers the synchronisation with the operation handler.
void RegisterSyncOperation();
