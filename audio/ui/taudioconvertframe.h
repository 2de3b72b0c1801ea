#pragma once

#include "foundation/itranslatable.h"
#include "operations/ui/toperationoptionsframe.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class TAudioFormat;

// The conversion's page in the operation dialog: the encoder (only those whose libraries are
// there), the extension it writes, a quality preset, and with the custom preset the channels and
// width, the sample rate and the bit-rate settings the encoder uses. Main thread only.
class TAudioConvertFrame : public TOperationOptionsFrame, public ITranslatable
{
    Q_OBJECT

public:
    explicit TAudioConvertFrame(QWidget *aOwner = nullptr);
    ~TAudioConvertFrame() override;

    void Translate() override;
    void DestinationTypeComboBoxChange();
    void QualityComboboxChange();
    // The choice: with a preset only its quality, with custom quality every field.
    void GetFormat(TAudioFormat &Format, QString &AudioType, QString &SubFormat) const;
    bool NormalizeChecked() const;

    QComboBox *DestinationTypeComboBox = nullptr;
    QComboBox *FormatComboBox = nullptr;
    QComboBox *QualityCombobox = nullptr;
    QComboBox *SampleRateCombobox = nullptr;
    QComboBox *BitRateComboBox = nullptr;
    QComboBox *MaxBitRateComboBox = nullptr;
    QCheckBox *VBRCheckBox = nullptr;
    QComboBox *cbSubFormat = nullptr;
    QCheckBox *Normalize = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *Label9 = nullptr;
    QLabel *Label10 = nullptr;
};

// Gives the conversion operation its frame (the audio module's start-up) and takes it back.
void RegisterAudioConvertFrame();
void UnregisterAudioConvertFrame();
