#pragma once

#include "foundation/itranslatable.h"
#include "operations/ui/toperationoptionsframe.h"
#include "specialops/fastcopy/tzelvofastcopyoperation.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;

// The fast copy's page in the operation dialog: whether the fast copy runs, its transfer mode,
// priority, buffer size, uncached reading and writing and its speed. Every control but the first
// is usable only while the first is checked. Main thread only.
class TFastCopySettingsFrame : public TOperationOptionsFrame, public ITranslatable
{
    Q_OBJECT

public:
    explicit TFastCopySettingsFrame(QWidget *parent = nullptr);
    ~TFastCopySettingsFrame() override;

    // Shows the values; sameDisk picks the text of the detected disks.
    void SetValues(const TFastCopyFrameValues &values, bool sameDisk);
    TFastCopyFrameValues Values() const;

    void Translate() override;

    QCheckBox *cbUseFastCopy = nullptr;
    QComboBox *cbTransferMode = nullptr;
    QLabel *lbTransferMode = nullptr;
    QComboBox *cbPriority = nullptr;
    QLineEdit *edBufferSize = nullptr;
    QCheckBox *cbDisableWindowsReadBuffer = nullptr;
    QCheckBox *cbDisableWindowsWriteBuffer = nullptr;
    QSlider *tbThrottle = nullptr;
    QLabel *Label1 = nullptr;

private:
    void cbUseFastCopyClick();
    void tbThrottleChange();

    QLabel *fModeCaption = nullptr;
    QLabel *fPriorityCaption = nullptr;
    QLabel *fBufferCaption = nullptr;
    int fDisksText = 41051; // the text lbTransferMode shows
};
