#pragma once

#include "audio/burner/tburner.h"
#include "filesystem/tzelvooperationextraoptions.h"
#include "operations/tzelvoitemoperation.h"
#include "operations/tzelvooperationconfig.h"

#include <QString>

#include <functional>
#include <memory>

class TZelvoCDProject;

// What the disc project's bar passes to a burn or image run: the project's size and erase mode.
class TZelvoCDBurnerExtraOptions : public TZelvoOperationExtraOptions
{
public:
    bool EraseCD() const { return fEraseCD; }
    void SetEraseCD(bool value) { fEraseCD = value; }
    qint64 ProjectSize() const { return fProjectSize; }
    void SetProjectSize(qint64 value) { fProjectSize = value; }

protected:
    bool fEraseCD = false;
    qint64 fProjectSize = 0;
};

// The choices of the burn frame, as the run reads them.
struct TCDBurnFrameValues
{
    int DeviceID = -1;
    QString DriveAddress; // the chosen recorder's address (the frame's list is its own scan)
    QString ISOFileName;  // not empty in image mode
    bool UnderrunProtection = true;
    bool CloseDisc = false;
    bool Joliet = true;
    bool ImportSession = true;
    bool TestRecording = false;
    QString VolLabel;
    int Speed = -1;
    bool ClearClick = false;
};

// What the burn frame is given when the dialog makes it.
struct TCDBurnFrameRequest
{
    TZelvoDialogNotifyEvent DialogNotifyEvent;
    TZelvoFolder *SourceFolder = nullptr; // counted on a worker when ProjectSize is -1
    qint64 ProjectSize = -1;
    bool EraseCD = false;
    QString ISOFileName;
};

// The burn frame lives with the windows: its library fills these when it registers.
struct TCDBurnFrameHooks
{
    std::function<QObject *(const TCDBurnFrameRequest &request)> MakeFrame;
    std::function<bool(QObject *frame, TCDBurnFrameValues &values)> ReadFrame;
};
TCDBurnFrameHooks &CDBurnFrameHooks();

// Writes a data disc from the selection or from a whole disc project, or a single selected ".iso"
// file to a disc as an image, or blanks the disc (erase mode).
class TZelvoCDBurnIMAPIOperation : public TZelvoItemOperation
{
    ZELVO_OPERATION_CLASS(TZelvoCDBurnIMAPIOperation)

public:
    explicit TZelvoCDBurnIMAPIOperation(TZelvoBaseProcess *process);
    ~TZelvoCDBurnIMAPIOperation() override;

    TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType operation,
                                             bool quick,
                                             TZelvoFolder *sourceFolder,
                                             TZelvoFolder *destinationFolder,
                                             const QString &destinationText) const override;
    TZelvoOperationOptions GetDefaultOperationOptions() const override;
    using TZelvoOperation::GetDefaultOperationOptions;
    QString GetOperationText(const TZelvoOperationConfig &config,
                             TZelvoOperationTextType textType) const override;
    using TZelvoOperation::GetOperationText;
    QObject *GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                             TTreeFilerNode *configuration) const override;
    void ReadOptionsFrame(QObject *frame, TTreeFilerNode *configuration) override;
    void InitialiseProgress(TZelvoProgressInfo &progressItem) override;

    TZelvoOperationResult Prepare() override;
    TZelvoOperationResult Execute() override;

    // The frame's choices without a frame (a direct start).
    void SetValues(const TCDBurnFrameValues &values) { fValues = values; }
    const TCDBurnFrameValues &Values() const { return fValues; }
    TBurner &Burner() { return *fBurner; }

    // The burner's progress report turned into the process's (worker thread).
    void BurnProgress(TBurnerProgress &progress);

private:
    TZelvoOperationResult writeEntries();
    TZelvoOperationResult writeImage();
    TZelvoOperationResult erase();
    bool selectDrive();

    TCDBurnFrameValues fValues;
    qint64 fPrevBytesWritten = 0;
    std::unique_ptr<TBurner> fBurner;
};

// Builds an ISO image file in the destination folder from the selection or a whole disc project.
class TZelvoCDBurnISOCreateIMAPIOperation : public TZelvoItemOperation
{
    ZELVO_OPERATION_CLASS(TZelvoCDBurnISOCreateIMAPIOperation)

public:
    explicit TZelvoCDBurnISOCreateIMAPIOperation(TZelvoBaseProcess *process);
    ~TZelvoCDBurnISOCreateIMAPIOperation() override;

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
    QString GetDefaultSpecification() const override;
    using TZelvoOperation::GetDefaultSpecification;

    TZelvoOperationResult Prepare() override;
    TZelvoOperationResult Execute() override;

    // "<folder>/<specification with its extension replaced by .iso>".
    static QString ImageFileName(const QString &folder, const QString &specification);

private:
    std::unique_ptr<TBurner> fBurner;
    qint64 fPrevBytesWritten = 0;
};

// The entries a run writes: a whole disc project (its source folder is the project's own item),
// else the selection's plain files with their relative paths. missingAbort: the user chose Abort
// at the question about missing project files.
struct TCDBurnEntries
{
    std::vector<std::pair<QString, QString>> Files; // disk path, image path
    qint64 TotalSize = 0;
    bool Aborted = false;
};
TCDBurnEntries CollectBurnEntries(TZelvoOperation &operation, TZelvoBaseProcess *process);

// Registers the burn class, then the image class, with the operation handler.
void RegisterDiscBurnOperations();
