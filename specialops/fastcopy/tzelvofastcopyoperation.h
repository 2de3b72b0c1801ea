#pragma once

#include "operations/tzelvofilecopyoperation.h"
#include "specialops/fastcopy/tfastcopy.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The choices of the fast copy's options frame, as the frame shows them.
struct TFastCopyFrameValues
{
    bool UseFastCopy = false;
    int TransferMode = 0;                      // the TFastCopyTransferType values
    int Priority = 4;                          // tpIdle .. tpHighest
    QString BufferSize = QStringLiteral("64"); // MB
    bool DisableReadBuffer = true;
    bool DisableWriteBuffer = true;
    int Throttle = 100; // percent of full speed
};

// What the ui library gives the operation: its frame, made from values (sameDisk: the two folders
// lie on one physical disk), and the values read back from it. Main thread.
struct TFastCopyFrameHooks
{
    std::function<QObject *(const TFastCopyFrameValues &values, bool sameDisk)> MakeFrame;
    std::function<bool(QObject *frame, TFastCopyFrameValues &values)> ReadFrame;
};
void SetFastCopyFrameHooks(TFastCopyFrameHooks hooks);
const TFastCopyFrameHooks &FastCopyFrameHooks();

// The copy between file-system folders that the handler prefers (chrFastest): with "Use fast
// copy" on, the files go through the fast copy engine, while folders, links and special files are
// made by the plain copy's steps on the operation thread; off, it is the plain copy unchanged.
// The log gets the mode, times and speeds of the run and a line for every file that failed.
class TZelvoFastCopyOperation : public TZelvoFileCopyOperation
{
    ZELVO_OPERATION_CLASS(TZelvoFastCopyOperation)

public:
    explicit TZelvoFastCopyOperation(TZelvoBaseProcess *process);
    ~TZelvoFastCopyOperation() override;

    TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType operation,
                                             bool quick,
                                             TZelvoFolder *sourceFolder,
                                             TZelvoFolder *destinationFolder,
                                             const QString &destinationText) const override;
    QThread::Priority QueryPriority() const override;
    TZelvoOperationOptions GetAvailableOperationOptions() const override;
    using TZelvoOperation::GetAvailableOperationOptions;
    TZelvoOperationOptions GetDefaultOperationOptions() const override;
    using TZelvoOperation::GetDefaultOperationOptions;
    bool AllowExpandedSource() const override;

    QObject *GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                             TTreeFilerNode *configuration) const override;
    void ReadOptionsFrame(QObject *frame, TTreeFilerNode *configuration) override;
    void WriteOptionsToFiler(QObject *frame, TTreeFilerNode &filer) const override;
    void ReadOptionsFromFiler(TTreeFilerNode &filer) override;

    TZelvoOperationResult Prepare() override;
    TZelvoOperationResult Execute() override;
    void OperationSuspend() override;
    void OperationResume() override;

    TFastCopy &FastCopy() { return *fFastCopy; }
    bool UseFastCopy() const { return fUseFastCopy; }
    void SetUseFastCopy(bool value) { fUseFastCopy = value; }
    // The BufferSize of a frame's text in MB: 8 MB for a text that is not a number.
    static qint64 BufferSizeFromText(const QString &text);
    // The values stored under filer (child "FastCopy" of a dialog's configuration, or a stored
    // request's node), each with its default from defaults.
    static TFastCopyFrameValues ReadValues(TTreeFilerNode &filer,
                                           const TFastCopyFrameValues &defaults);
    static void WriteValues(const TFastCopyFrameValues &values, TTreeFilerNode &filer);
    // The engine's answer for a destination that exists, from what CheckDestination made of it.
    static TFastCopyConfirmationResult
    ExistsAnswer(const TZelvoFile &source, TZelvoOperationResult checked, bool mustRename);
    // The figures of a finished run, as the log shows them.
    static QStringList StatisticsLines(const TFastCopy &job);

private:
    void applyValues(const TFastCopyFrameValues &values);
    void onProgress(int filesWritten, qint64 bytesWritten, int fileIndex);
    void onConfirmation(TFastCopyConfirmationType type,
                        int fileIndex,
                        QByteArray &info,
                        TFastCopyConfirmationResult &result);
    void writeStatistics();

    std::unique_ptr<TFastCopy> fFastCopy;
    int fLastIndex = -1;
    bool fUseFastCopy = false;
};

// Registers the fast copy with the operation handler (module start-up).
void RegisterFastCopyOperation();
