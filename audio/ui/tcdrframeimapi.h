#pragma once

#include "audio/burner/tburner.h"
#include "audio/discproject/tzelvocdburnoperations.h"
#include "foundation/itranslatable.h"
#include "operations/ui/toperationoptionsframe.h"

#include <QFrame>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TIndicator;

// The burn operation's page in the operation dialog: the recorder, what its disc holds, the write
// speed, the volume label (or, for one image file, the image) and the write options, with a status
// line that keeps OK disabled while nothing can be written. The recorders come from the burner
// service on a worker (a scan and a disc inquiry take seconds); until they are there the sign
// turns and OK stays disabled. Main thread only.
class TCDRFrameIMAPI : public TOperationOptionsFrame, public ITranslatable
{
    Q_OBJECT

public:
    explicit TCDRFrameIMAPI(QWidget *parent = nullptr);
    ~TCDRFrameIMAPI() override;

    // Erase mode shows only the recorder and its disc. Starts the drive scan unless drives were
    // given already (SetDrives).
    void Initialize(bool eraseCD);
    // The recorders to offer; the first writer is chosen.
    void SetDrives(const TBurnerDriveList &drives);
    // The size counted by the worker; the status follows.
    void ProjectSizeCalcDone(qint64 size);
    void cbDrivesChange();
    void EraseCDRWClick();
    void Translate() override;
    // Starts the count of the source's size on a worker (-1 meanwhile).
    void CountSize(TZelvoFolder *source);

    TCDBurnFrameValues Values() const;
    bool Scanning() const { return fScanning; }

    QLabel *lDrive = nullptr;
    QComboBox *cbDrives = nullptr;
    TIndicator *Indicator = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *lbInfoCaption = nullptr;
    QLabel *lbInfo = nullptr;
    QFrame *LowerPanel = nullptr;
    QLabel *Label3 = nullptr;
    QComboBox *cbSpeed = nullptr;
    QLabel *Label5 = nullptr;
    QComboBox *NumberOfCopiesCombobox = nullptr;
    QPushButton *EraseCDRW = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *eVolLabel = nullptr;
    QLineEdit *feISOFileName = nullptr;
    QCheckBox *cImportSession = nullptr;
    QCheckBox *cTestRecording = nullptr;
    QCheckBox *cUnderrunProtection = nullptr;
    QCheckBox *cJoliet = nullptr;
    QCheckBox *cCloseDisc = nullptr;
    QLabel *Label4 = nullptr;

    bool ClearClick = false;
    qint64 ProjectSize = -1;
    TZelvoDialogNotifyEvent DialogNotifyEvent;

private:
    void notify(int code);

    TBurnerDriveList fDrives;
    bool fScanning = false;
};

// Makes the burn frame for the burn operation.
void RegisterCDBurnFrame();
void UnregisterCDBurnFrame();
