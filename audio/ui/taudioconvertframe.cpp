/*
 * Builds the options page of the audio conversion and reads the user's choice back into a
 * TAudioFormat. The chosen encoder decides which extensions are offered, and together with the
 * quality preset it decides which detail fields are enabled. Texts come from Translate, which can
 * refill the translated lists without losing the selection. The conversion operation reaches the
 * page only through the two hooks registered at the end, one making the frame and one reading it.
 */
#include "audio/ui/taudioconvertframe.h"

#include "audio/taudio.h"
#include "audio/taudiocollection.h"
#include "audio/tzelvoconvertoperation.h"
#include "foundation/languages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

namespace audioconvertframe {

constexpr int kConvertTextHint = 40096;
constexpr int kConvertTextDestinationType = 40310;
constexpr int kConvertTextFormat = 40311;
constexpr int kConvertTextQuality = 40312;
constexpr int kConvertTextSampleRate = 40313;
constexpr int kConvertTextBitRate = 40314;
constexpr int kConvertTextMaxBitRate = 40315;
constexpr int kConvertTextSubFormat = 40316;
constexpr int kConvertTextVBR = 40317;
constexpr int kConvertTextNormalize = 40318;
constexpr int kConvertTextFormats = 40329;
constexpr int kConvertTextQualities = 40330;
// Used as a list position as well as an enum value, so the lines of the quality text must stand in
// the order of TAudioQuality.
constexpr int kDefaultQuality = aqCD;
constexpr int kLastExtension = 100;

// GetFormat maps this list by position, so its order must match the rates table there. The two
// bit-rate lists are read back by their text and may be reordered freely.
const QStringList kSampleRates = {"44100", "22050", "11025"};
const QStringList kBitRates = {"256", "192", "160", "128", "96", "64", "32", "16"};
const QStringList kMaxBitRates = {"320", "256", "192", "160", "128", "96"};

QComboBox *dropDown(QWidget *parent, const char *name)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(false);
    return box;
}

QLabel *label(QWidget *parent, const char *name, QWidget *buddy)
{
    auto *text = new QLabel(parent);
    text->setObjectName(QString::fromLatin1(name));
    text->setBuddy(buddy);
    return text;
}

// Refills a list from a language text of several lines (\r\n between them), keeping the position
// (or fallback).
void fillLines(QComboBox *box, int textId, int fallback)
{
    // Clearing and refilling change the current index; unblocked, the quality box would run its
    // change handler on these passing states.
    const QSignalBlocker block(box);
    const int position = box->currentIndex();
    box->clear();
    box->addItems(GetLangText(textId).split(QStringLiteral("\r\n")));
    // A box that was still empty reports position -1 and takes the fallback, as does a position
    // past the end of a shorter new list.
    box->setCurrentIndex(position >= 0 && position < box->count() ? position : fallback);
}

} // namespace audioconvertframe

TAudioConvertFrame::TAudioConvertFrame(QWidget *aOwner)
    : TOperationOptionsFrame(aOwner)
{
    using namespace audioconvertframe;
    setObjectName(QStringLiteral("TAudioConvertFrame"));
    DestinationTypeComboBox = dropDown(this, "DestinationTypeComboBox");
    cbSubFormat = dropDown(this, "cbSubFormat");
    QualityCombobox = dropDown(this, "QualityCombobox");
    FormatComboBox = dropDown(this, "FormatComboBox");
    SampleRateCombobox = dropDown(this, "SampleRateCombobox");
    BitRateComboBox = dropDown(this, "BitRateComboBox");
    MaxBitRateComboBox = dropDown(this, "MaxBitRateComboBox");
    VBRCheckBox = new QCheckBox(this);
    VBRCheckBox->setObjectName(QStringLiteral("VBRCheckBox"));
    Normalize = new QCheckBox(this);
    Normalize->setObjectName(QStringLiteral("Normalize"));
    Label2 = label(this, "Label2", DestinationTypeComboBox);
    Label8 = label(this, "Label8", cbSubFormat);
    Label4 = label(this, "Label4", QualityCombobox);
    Label5 = label(this, "Label5", FormatComboBox);
    Label6 = label(this, "Label6", SampleRateCombobox);
    Label9 = label(this, "Label9", BitRateComboBox);
    Label10 = label(this, "Label10", MaxBitRateComboBox);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(Label2, 0, 0);
    layout->addWidget(DestinationTypeComboBox, 1, 0);
    layout->addWidget(Label8, 0, 1);
    layout->addWidget(cbSubFormat, 1, 1);
    layout->addWidget(Label4, 2, 0);
    layout->addWidget(QualityCombobox, 3, 0);
    layout->addWidget(Label5, 2, 1);
    layout->addWidget(FormatComboBox, 3, 1);
    layout->addWidget(Label6, 4, 0);
    layout->addWidget(SampleRateCombobox, 5, 0);
    layout->addWidget(Label9, 4, 1);
    layout->addWidget(BitRateComboBox, 5, 1);
    layout->addWidget(Label10, 6, 1);
    layout->addWidget(MaxBitRateComboBox, 7, 1);
    layout->addWidget(VBRCheckBox, 6, 0);
    layout->addWidget(Normalize, 7, 0);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    // Row 8 holds no widget and takes the spare height, which keeps the fields together at the
    // top.
    layout->setRowStretch(8, 1);

    // Translate writes to the labels, check boxes and two of the lists, so the widgets are created
    // before the frame registers.
    RegisterTranslatable(this, true);
    SampleRateCombobox->addItems(kSampleRates);
    SampleRateCombobox->setCurrentIndex(0);
    BitRateComboBox->addItems(kBitRates);
    // Looked up by text, so the default stays 160 (now index 2) if entries are added or moved.
    BitRateComboBox->setCurrentIndex(int(kBitRates.indexOf(QStringLiteral("160"))));
    MaxBitRateComboBox->addItems(kMaxBitRates);
    MaxBitRateComboBox->setCurrentIndex(int(kMaxBitRates.indexOf(QStringLiteral("256"))));
    const TAudioCollection &collection = GlobalAudioCollection();
    for (int i = 0; i < collection.Count(); ++i) {
        const TAudioClass *audioClass = collection.GetAudioClass(i);
        // The description shown here is also the key by which the class is found again, in the
        // change handlers and through the audio type that GetFormat returns.
        if (audioClass->Capabilities().contains(acEncode) && audioClass->Available())
            DestinationTypeComboBox->addItem(audioClass->ClassDescription());
    }
    DestinationTypeComboBox->setCurrentIndex(DestinationTypeComboBox->count() > 0 ? 0 : -1);
    // Connected after the lists are filled, so filling runs no handler; the two direct calls below
    // set the first state instead.
    connect(DestinationTypeComboBox, &QComboBox::currentIndexChanged, this, [this] {
        DestinationTypeComboBoxChange();
    });
    connect(QualityCombobox, &QComboBox::currentIndexChanged, this, [this] {
        QualityComboboxChange();
    });
    DestinationTypeComboBoxChange();
    // Needed on its own when no encoder is listed: the call above then finds no class and never
    // reaches the quality handler.
    QualityComboboxChange();
}

TAudioConvertFrame::~TAudioConvertFrame()
{
    // The registration holds a pointer to this frame, so it must end before the frame is gone.
    UnregisterTranslatable(this);
}

void TAudioConvertFrame::Translate()
{
    using namespace audioconvertframe;
    setToolTip(GetLangText(kConvertTextHint));
    Label2->setText(GetLangText(kConvertTextDestinationType));
    Label5->setText(GetLangText(kConvertTextFormat));
    Label4->setText(GetLangText(kConvertTextQuality));
    Label6->setText(GetLangText(kConvertTextSampleRate));
    Label9->setText(GetLangText(kConvertTextBitRate));
    Label10->setText(GetLangText(kConvertTextMaxBitRate));
    Label8->setText(GetLangText(kConvertTextSubFormat));
    VBRCheckBox->setText(GetLangText(kConvertTextVBR));
    Normalize->setText(GetLangText(kConvertTextNormalize));
    // The signals are blocked during the refill, but the kept positions mean the enabled fields
    // still fit the selection after a language change.
    fillLines(FormatComboBox, kConvertTextFormats, 0);
    fillLines(QualityCombobox, kConvertTextQualities, kDefaultQuality);
}

void TAudioConvertFrame::DestinationTypeComboBoxChange()
{
    using namespace audioconvertframe;
    {
        const QSignalBlocker block(cbSubFormat);
        cbSubFormat->clear();
        if (const TAudioClass *audioClass = GlobalAudioCollection().GetAudioByDescription(
                DestinationTypeComboBox->currentText())) {
            // Indexes 0 to 100 are all asked, because an empty extension is only skipped and does
            // not end the search. Extensions the class knows but does not write are left out too.
            for (int i = 0; i <= kLastExtension; ++i) {
                const QString extension = audioClass->DefaultExtension(i);
                if (!extension.isEmpty() && audioClass->WritesExtension(i))
                    cbSubFormat->addItem(extension);
            }
            // The bit-rate fields depend on the encoder as well as on the quality, so a new
            // encoder has to re-evaluate them.
            QualityComboboxChange();
        }
    }
    if (cbSubFormat->count() > 0)
        cbSubFormat->setCurrentIndex(0);
}

void TAudioConvertFrame::QualityComboboxChange()
{
    const bool custom = QualityCombobox->currentIndex() == aqCustom;
    FormatComboBox->setEnabled(custom);
    Label5->setEnabled(custom);
    Label6->setEnabled(custom);
    SampleRateCombobox->setEnabled(custom);
    // Stays empty with a preset or without a known encoder, which disables the bit-rate fields
    // below. With custom quality and an encoder offering only foBitrate, the bit-rate box is
    // enabled while VBR and maximum bit rate stay disabled.
    TAudioFormatOptions options;
    if (custom) {
        if (const TAudioClass *audioClass
            = GlobalAudioCollection().GetAudioByDescription(DestinationTypeComboBox->currentText()))
            options = audioClass->AvailableFormatOptions();
    }
    Label9->setEnabled(options.contains(foBitrate));
    BitRateComboBox->setEnabled(options.contains(foBitrate));
    VBRCheckBox->setEnabled(options.contains(foVBR));
    Label10->setEnabled(options.contains(foMaxBitRate));
    MaxBitRateComboBox->setEnabled(options.contains(foMaxBitRate));
}

void TAudioConvertFrame::GetFormat(TAudioFormat &Format,
                                   QString &AudioType,
                                   QString &SubFormat) const
{
    AudioType = DestinationTypeComboBox->currentText();
    SubFormat = cbSubFormat->currentText();
    // An empty selection (-1) counts as the first preset.
    const int quality = std::max(QualityCombobox->currentIndex(), 0);
    if (quality != aqCustom) {
        Format.SetQuality(TAudioQuality(quality));
        return;
    }
    const int format = std::max(FormatComboBox->currentIndex(), 0);
    // The position in the format list encodes two choices: 0 is stereo 16 bit, 1 mono 16 bit, 2
    // stereo 8 bit, 3 mono 8 bit. Position 2, for example, passes the channel test and fails the
    // width test. A translated list must keep this order.
    Format.SetChannels(format == 0 || format == 2 ? 2 : 1);
    Format.SetBitsPerSample(format <= 1 ? 16 : 8);
    static const uint32_t rates[] = {44100, 22050, 11025};
    // Position 1 gives 22050; no selection (-1) is clamped to 0 and gives 44100.
    Format.SetSampleRate(rates[std::clamp(SampleRateCombobox->currentIndex(), 0, 2)]);
    // The bit-rate settings are passed on even when their fields are disabled for the chosen
    // encoder.
    Format.SetBitRate(BitRateComboBox->currentText().toUInt());
    Format.SetMaxBitRate(MaxBitRateComboBox->currentText().toUInt());
    Format.SetVBR(VBRCheckBox->isChecked());
    // The three setters above mark the format custom already.
}

bool TAudioConvertFrame::NormalizeChecked() const
{
    return Normalize->isChecked();
}

void RegisterAudioConvertFrame()
{
    TAudioConvertFrameHooks hooks;
    // The frame is made without a parent, so whoever calls the hook has to give it one or delete
    // it.
    hooks.MakeFrame = []() -> QObject * {
        return new TAudioConvertFrame;
    };
    hooks.ReadFrame = [](QObject *object,
                         TAudioFormat &format,
                         QString &audioType,
                         QString &subFormat,
                         bool &normalize) {
        // The cast yields null for a null pointer or an object of another class; the hook then
        // returns false and leaves the output arguments untouched.
        const auto *frame = qobject_cast<TAudioConvertFrame *>(object);
        if (!frame)
            return false;
        frame->GetFormat(format, audioType, subFormat);
        normalize = frame->NormalizeChecked();
        return true;
    };
    SetAudioConvertFrameHooks(std::move(hooks));
}

void UnregisterAudioConvertFrame()
{
    // Empty hooks hold no callable, and calling an empty std::function throws, so users of the
    // hooks must test them first.
    SetAudioConvertFrameHooks({});
}
