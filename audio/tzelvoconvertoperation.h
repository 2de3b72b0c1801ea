#pragma once

#include "audio/taudioconversion.h"
#include "audio/taudioformat.h"
#include "operations/tzelvoitemoperation.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class TAudio;
class TZelvoFile;
class TZelvoFolder;

// The frame of the conversion comes from the ui library: made for the dialog, read back when the
// dialog confirms (false for an object that is no such frame). Main thread.
struct TAudioConvertFrameHooks
{
    std::function<QObject *()> MakeFrame;
    std::function<bool(QObject *frame,
                       TAudioFormat &format,
                       QString &audioType,
                       QString &subFormat,
                       bool &normalize)>
        ReadFrame;
};
void SetAudioConvertFrameHooks(TAudioConvertFrameHooks hooks);
const TAudioConvertFrameHooks &AudioConvertFrameHooks();

// The conversion of one file into the chosen format: the decoder the codec registry picks for the
// source, the encoder of the chosen class writing a hidden ".zelvo-*.part" file beside the target,
// which gets the target's name only once the encoder closed it. A failed or aborted file leaves
// nothing behind and an old target stays whole until the new one is complete.
class TZelvoConvertBaseOperation : public TZelvoItemOperation
{
public:
    explicit TZelvoConvertBaseOperation(TZelvoBaseProcess *process);
    ~TZelvoConvertBaseOperation() override;

    // Sets the target as the frame would (copies format).
    void SetChoice(const TAudioFormat &format, const QString &audioType, const QString &subFormat);
    void SetNormalize(bool value) { fNormalize = value; }
    bool NormalizeChosen() const { return fNormalize; }

    TZelvoOperationResult
    ConvertFile(TZelvoFolder *SourceFolder, TZelvoFile *Item, const QByteArray &DestinationPath);
    TZelvoOperationResult ConvertAudio(TAudio *Decoder, const QByteArray &DestinationPath);
    TZelvoOperationResult RunConversion(TAudio *Decoder, TAudio *Encoder);
    void ConversionProgress(TAudioConversion *Sender, TAudioConversionPass Pass, double Percentage);

    // The target path of a destination path: its extension (from the last "." of the name)
    // replaced by "." and the sub format in small letters, or that appended to a name without one.
    static QByteArray TargetPathOf(const QByteArray &destinationPath, const QString &subFormat);

    std::unique_ptr<TAudioFormat> Format;
    QString AudioType;
    QString SubFormat;
    qint64 _PrevStreamBytesTransferred = 0;
    qint64 SourceFileSize = 0;

protected:
    // The file being written: set while a file runs.
    struct TTarget
    {
        QByteArray Path;     // the name the file gets
        QByteArray TempPath; // the hidden file the encoder writes
        bool Replace = false;
    };
    TTarget fTarget;
    bool fNormalize = false;
    TZelvoOperationResult fPrepareResult = orSuccess;
    // The compressed-WAVE format answered once for the run: -2 until asked.
    int fAcmChoice = -2;
    QStringList fAcmLines;
    // Given to each compressed-WAVE encoder of the run; empty: the program's chooser.
    std::function<int(const QStringList &lines)> fAcmChooser;
};

// otConvert: audio files from a file-system folder into a file-system folder, in the format of
// its options frame. Each file fails on its own (no decoder, a damaged file, a full disk) and the
// run goes on.
class TZelvoConvertOperation : public TZelvoConvertBaseOperation
{
    ZELVO_OPERATION_CLASS(TZelvoConvertOperation)

public:
    explicit TZelvoConvertOperation(TZelvoBaseProcess *process);

    // Asks the codec classes by name only: no file is opened here.
    TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType Operation,
                                             bool Quick,
                                             TZelvoFolder *SourceFolder,
                                             TZelvoFolder *DestinationFolder,
                                             const QString &DestinationText) const override;
    TZelvoOperationOptions GetAvailableOperationOptions() const override;
    using TZelvoOperation::GetAvailableOperationOptions;
    TZelvoOperationOptions GetDefaultOperationOptions() const override;
    using TZelvoOperation::GetDefaultOperationOptions;
    QString GetDefaultSpecification() const override;
    using TZelvoOperation::GetDefaultSpecification;
    QObject *GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                             TTreeFilerNode *configuration) const override;
    void ReadOptionsFrame(QObject *frame, TTreeFilerNode *configuration) override;

    TZelvoOperationResult Prepare() override;
    TZelvoOperationResult Execute() override;
};

// Adds the class to the operation handler (module start-up).
void RegisterConvertOperation();
