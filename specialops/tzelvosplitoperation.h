#pragma once

#include "operations/tzelvofileoperation.h"

#include <QByteArray>

#include <sys/stat.h>

// Cuts each selected file into numbered parts of SplitSize bytes beside a shell script that joins
// them again ("Merge '<name>'.sh"). The parts of a file are written under hidden names and take
// their names, and the script is written, only once the last part is whole and the source proved
// unchanged since it was opened: a file that fails, or an abort, leaves nothing of that file. An
// existing part is settled by the conflict rule, a renamed part named in the script.
class TZelvoSplitOperation : public TZelvoFileOperation
{
    ZELVO_OPERATION_CLASS(TZelvoSplitOperation)

public:
    explicit TZelvoSplitOperation(TZelvoBaseProcess *process);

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

    QObject *GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                             TTreeFilerNode *configuration) const override;
    void ReadOptionsFrame(QObject *frame, TTreeFilerNode *configuration) override;
    void WriteOptionsToFiler(QObject *frame, TTreeFilerNode &filer) const override;
    void ReadOptionsFromFiler(TTreeFilerNode &filer) override;

    TZelvoOperationResult Prepare() override;
    TZelvoOperationResult Execute() override;

    qint64 SplitSize() const { return fSplitSize; }
    void SetSplitSize(qint64 value) { fSplitSize = value; }

    // The five sizes the frame offers (its list), the first taken as it is, the others at 99 %.
    static QStringList PresetTexts();
    // The six units of the frame's unit list.
    static QStringList UnitTexts();

private:
    TZelvoOperationResult splitFile(TZelvoFile *source, const QByteArray &base);

    QByteArray fBuffer;
    qint64 fSplitSize = 0;
};

// Registers the split, then the merge, with the operation handler in one call.
void RegisterSplitOperations();
