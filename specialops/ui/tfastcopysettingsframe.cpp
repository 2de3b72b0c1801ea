/*
 * Shows the fast copy settings as controls and reads them back as one TFastCopyFrameValues.
 * SetValues puts a set of values in and Values collects it again; in between the controls are the
 * store, apart from fDisksText, which keeps the number of the disks text so that Translate can
 * show it in another language. Two handlers keep the page consistent: one enables the other
 * controls by the first box, the other repeats the slider's value as text. The combo boxes get
 * their entries in Translate, so a choice can be set only after it has run.
 */
#include "specialops/ui/tfastcopysettingsframe.h"

#include "foundation/languages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

namespace fastcopyframe {

constexpr int kTextHint = 40990;
constexpr int kTextModeCaption = 40964;
// The first of three consecutive text numbers, 40965 to 40967, which Translate reaches by adding
// the index; their order is the order of TransferMode.
constexpr int kTextFirstMode = 40965;
constexpr int kTextPriorityCaption = 40968;
// Likewise the first of six, 40969 to 40974, in the order of Priority.
constexpr int kTextFirstPriority = 40969;
constexpr int kTextBufferCaption = 40976;
constexpr int kTextReadCache = 40977;
constexpr int kTextWriteCache = 40978;
constexpr int kTextUseFastCopy = 40988;
constexpr int kTextOneDisk = 40991;
constexpr int kTextTwoDisks = 40992;
constexpr int kTextThrottle = 41306;
// An index counted from 0, so the fifth of the six priorities.
constexpr int kDefaultPriority = 4;

} // namespace fastcopyframe

TFastCopySettingsFrame::TFastCopySettingsFrame(QWidget *parent)
    : TOperationOptionsFrame(parent)
{
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    cbUseFastCopy = new QCheckBox(this);
    cbUseFastCopy->setObjectName(QStringLiteral("cbUseFastCopy"));
    fModeCaption = new QLabel(this);
    cbTransferMode = new QComboBox(this);
    cbTransferMode->setObjectName(QStringLiteral("cbTransferMode"));
    lbTransferMode = new QLabel(this);
    lbTransferMode->setObjectName(QStringLiteral("lbTransferMode"));
    fPriorityCaption = new QLabel(this);
    cbPriority = new QComboBox(this);
    cbPriority->setObjectName(QStringLiteral("cbPriority"));
    fBufferCaption = new QLabel(this);
    edBufferSize = new QLineEdit(QStringLiteral("64"), this);
    edBufferSize->setObjectName(QStringLiteral("edBufferSize"));
    cbDisableWindowsReadBuffer = new QCheckBox(this);
    cbDisableWindowsReadBuffer->setObjectName(QStringLiteral("cbDisableWindowsReadBuffer"));
    cbDisableWindowsReadBuffer->setChecked(true);
    cbDisableWindowsWriteBuffer = new QCheckBox(this);
    cbDisableWindowsWriteBuffer->setObjectName(QStringLiteral("cbDisableWindowsWriteBuffer"));
    cbDisableWindowsWriteBuffer->setChecked(true);
    tbThrottle = new QSlider(Qt::Horizontal, this);
    tbThrottle->setObjectName(QStringLiteral("tbThrottle"));
    tbThrottle->setRange(0, 100);
    tbThrottle->setPageStep(10);
    tbThrottle->setTickInterval(5);
    tbThrottle->setTickPosition(QSlider::TicksBelow);
    tbThrottle->setValue(100);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));

    // row++ stands on the last widget of each row: the mode's caption, list and disks text all get
    // row 1, then row becomes 2.
    int row = 0;
    layout->addWidget(cbUseFastCopy, row++, 0, 1, 3);
    layout->addWidget(fModeCaption, row, 0);
    layout->addWidget(cbTransferMode, row, 1);
    layout->addWidget(lbTransferMode, row++, 2);
    layout->addWidget(fPriorityCaption, row, 0);
    layout->addWidget(cbPriority, row++, 1);
    layout->addWidget(fBufferCaption, row, 0);
    layout->addWidget(edBufferSize, row++, 1);
    layout->addWidget(cbDisableWindowsReadBuffer, row++, 0, 1, 3);
    layout->addWidget(cbDisableWindowsWriteBuffer, row++, 0, 1, 3);
    layout->addWidget(Label1, row, 0);
    layout->addWidget(tbThrottle, row++, 1, 1, 2);

    connect(cbUseFastCopy, &QCheckBox::toggled, this, [this] { cbUseFastCopyClick(); });
    connect(tbThrottle, &QSlider::valueChanged, this, [this] { tbThrottleChange(); });
    RegisterTranslatable(this, true);
    // Connecting emits nothing, and the slider got its 100 before its connection, so both handlers
    // are called directly. The box starts unchecked, which disables the other controls.
    cbUseFastCopyClick();
    tbThrottleChange();
}

TFastCopySettingsFrame::~TFastCopySettingsFrame()
{
    UnregisterTranslatable(this);
}

void TFastCopySettingsFrame::SetValues(const TFastCopyFrameValues &values, bool sameDisk)
{
    using namespace fastcopyframe;
    fDisksText = sameDisk ? kTextOneDisk : kTextTwoDisks;
    lbTransferMode->setText(GetLangText(fDisksText));
    cbUseFastCopy->setChecked(values.UseFastCopy);
    // Numbers out of range are pulled to the nearest entry: mode 7 becomes 2, and a priority of -1
    // becomes 0.
    cbTransferMode->setCurrentIndex(std::clamp(values.TransferMode, 0, 2));
    cbPriority->setCurrentIndex(std::clamp(values.Priority, 0, 5));
    edBufferSize->setText(values.BufferSize);
    cbDisableWindowsReadBuffer->setChecked(values.DisableReadBuffer);
    cbDisableWindowsWriteBuffer->setChecked(values.DisableWriteBuffer);
    tbThrottle->setValue(std::clamp(values.Throttle, 0, 100));
    // The setters emit only on a change, so a box that was already unchecked stays silent. Calling
    // both handlers brings the enabled state and the label in line whatever was shown before.
    cbUseFastCopyClick();
    tbThrottleChange();
}

TFastCopyFrameValues TFastCopySettingsFrame::Values() const
{
    TFastCopyFrameValues values;
    values.UseFastCopy = cbUseFastCopy->isChecked();
    // A combo box without a current entry reports -1, which becomes 0 here. The buffer size leaves
    // as the text typed, without parsing.
    values.TransferMode = std::max(cbTransferMode->currentIndex(), 0);
    values.Priority = std::max(cbPriority->currentIndex(), 0);
    values.BufferSize = edBufferSize->text();
    values.DisableReadBuffer = cbDisableWindowsReadBuffer->isChecked();
    values.DisableWriteBuffer = cbDisableWindowsWriteBuffer->isChecked();
    values.Throttle = tbThrottle->value();
    return values;
}

void TFastCopySettingsFrame::cbUseFastCopyClick()
{
    const bool on = cbUseFastCopy->isChecked();
    // cbUseFastCopy is not in the list, since once disabled it could not be checked again. A new
    // control has to be added here to follow the box.
    for (QWidget *control : std::initializer_list<QWidget *>{fModeCaption,
                                                             cbTransferMode,
                                                             lbTransferMode,
                                                             fPriorityCaption,
                                                             cbPriority,
                                                             fBufferCaption,
                                                             edBufferSize,
                                                             cbDisableWindowsReadBuffer,
                                                             cbDisableWindowsWriteBuffer,
                                                             tbThrottle,
                                                             Label1})
        control->setEnabled(on);
}

void TFastCopySettingsFrame::tbThrottleChange()
{
    // Translate comes here too, since the label joins a translated text with the slider's number.
    Label1->setText(FormatLangText(GetLangText(fastcopyframe::kTextThrottle),
                                   {QString::number(tbThrottle->value())}));
    tbThrottle->setToolTip(QString::number(tbThrottle->value()));
}

void TFastCopySettingsFrame::Translate()
{
    using namespace fastcopyframe;
    setToolTip(GetLangText(kTextHint));
    cbUseFastCopy->setText(GetLangText(kTextUseFastCopy));
    fModeCaption->setText(GetLangText(kTextModeCaption));
    // clear() drops the current entry along with the old texts, so each list is given an index
    // again after refilling: 0 for the mode, 4 for the priority.
    cbTransferMode->clear();
    for (int i = 0; i < 3; ++i)
        cbTransferMode->addItem(GetLangText(kTextFirstMode + i));
    cbTransferMode->setCurrentIndex(0);
    fPriorityCaption->setText(GetLangText(kTextPriorityCaption));
    cbPriority->clear();
    for (int i = 0; i < 6; ++i)
        cbPriority->addItem(GetLangText(kTextFirstPriority + i));
    cbPriority->setCurrentIndex(kDefaultPriority);
    fBufferCaption->setText(GetLangText(kTextBufferCaption));
    cbDisableWindowsReadBuffer->setText(GetLangText(kTextReadCache));
    cbDisableWindowsWriteBuffer->setText(GetLangText(kTextWriteCache));
    lbTransferMode->setText(GetLangText(fDisksText));
    tbThrottleChange();
}
