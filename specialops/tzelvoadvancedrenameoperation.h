#pragma once

#include "operations/tzelvofileoperation.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QObject;
class TSearchReplacePair;
class TZelvoOperationDialogConfig;

// The batch rename: gives the items of a selection the new names its options frame previewed.
// Not registered with the operation handler (its CanHandle ignores the operation type); the
// main commands name it as the target of a move request (AdvancedRenameOperationClass).
//
// Execute runs on the process's thread and orders the renames so that a name another pair
// vacates is freed first; names that swap go through a hidden temporary name. Existing entries
// are never deleted: a clash goes through the destination check and a Yes replaces the entry in
// one step. Each completed rename is recorded as an undo step and as a line of the script
// "UndoBatchRename.sh" written to the source folder.
class TZelvoAdvancedRenameOperation : public TZelvoFileOperation
{
    ZELVO_OPERATION_CLASS(TZelvoAdvancedRenameOperation)

public:
    explicit TZelvoAdvancedRenameOperation(TZelvoBaseProcess *process);
    ~TZelvoAdvancedRenameOperation() override;

    TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType operation,
                                             bool quick,
                                             TZelvoFolder *sourceFolder,
                                             TZelvoFolder *destinationFolder,
                                             const QString &destinationText) const override;
    TZelvoOperationOptions GetAvailableOperationOptions() const override;
    using TZelvoOperation::GetAvailableOperationOptions;
    TZelvoOperationExOptions GetOperationExOptions() const override;
    using TZelvoOperation::GetOperationExOptions;
    TZelvoOperationOptions GetDefaultOperationOptions() const override;
    using TZelvoOperation::GetDefaultOperationOptions;
    QString GetOperationText(const TZelvoOperationConfig &config,
                             TZelvoOperationTextType textType) const override;
    using TZelvoOperation::GetOperationText;
    QObject *GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                             TTreeFilerNode *configuration) const override;
    // Runs the frame's preview once more and takes the pairs that will be renamed.
    void ReadOptionsFrame(QObject *frame, TTreeFilerNode *configuration) override;
    TZelvoOperationResult Prepare() override;
    TZelvoOperationResult Execute() override;

    // The pairs to carry out (the frame hands them over; tests set them directly).
    std::vector<std::unique_ptr<TSearchReplacePair>> &RenamePairs() { return fRenamePairs; }

    static QString UndoScriptName() { return QStringLiteral("UndoBatchRename.sh"); }
    // A test's seam: called on the operation's thread just before each move, with the target.
    static void SetBeforeMoveHook(std::function<void(const QByteArray &target)> hook);

private:
    struct TStep;
    std::vector<TStep> plan();
    TZelvoOperationResult runStep(TStep &step, std::vector<TStep> &steps);
    TZelvoOperationResult renameOther(TSearchReplacePair &pair);
    void recordMove(const QByteArray &from, const QByteArray &to);
    void finish();

    std::vector<std::unique_ptr<TSearchReplacePair>> fRenamePairs;
    QList<QPair<QByteArray, QByteArray>> fDone; // (from, to) of each completed rename, in order
};

// The frame of the batch rename, made by specialops/ui when the program registers its modules.
struct TAdvancedRenameFrameHooks
{
    std::function<QObject *(const TZelvoOperationDialogConfig &config)> MakeFrame;
    // Analyses once more and moves the pairs that will be renamed out of the frame.
    std::function<std::vector<std::unique_ptr<TSearchReplacePair>>(QObject *frame)> TakePairs;
};
TAdvancedRenameFrameHooks &AdvancedRenameFrameHooks();

// The script that turns the renames (from, to) back: "#!/bin/sh", then "mv -n -- 'to' 'from'"
// for each, the last rename first; every path single-quoted.
QByteArray UndoRenameScript(const QList<QPair<QByteArray, QByteArray>> &renames);
