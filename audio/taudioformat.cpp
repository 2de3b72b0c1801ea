/*
 * Holds a codec's PCM parameters and encoder options, fills them from quality presets, copies them
 * between format classes and renders them as text. Which bit-rate fields count is asked through
 * the virtual GetAvailableOptions, so the same code serves every derived class. The three PCM
 * setters reset the quality to aqCustom, which is why code that applies a preset has to store the
 * quality last.
 */
#include "audio/taudioformat.h"

#include <QLocale>

// toStdString gives UTF-8, which message() turns back into the same text.
EAudioError::EAudioError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

void TAudioFormat::SetSampleRate(uint32_t value)
{
    fSampleRate = value;
    fQuality = aqCustom;
}

void TAudioFormat::SetBitsPerSample(uint16_t value)
{
    fBitsPerSample = value;
    fQuality = aqCustom;
}

void TAudioFormat::SetChannels(uint16_t value)
{
    fChannels = value;
    fQuality = aqCustom;
}

void TAudioFormat::SetQuality(TAudioQuality value)
{
    struct Preset
    {
        uint32_t rate;
        uint16_t channels;
        uint32_t bitRate;
        bool vbr;
        uint32_t maxBitRate;
    };
    Preset preset{};
    switch (value) {
    // Only the label changes; rate, channels and bit rates keep their values.
    case aqCustom:
        fQuality = aqCustom;
        return;
    case aqPhone:
    case aqVoice:
        preset = {11025, 1, 24, false, 0};
        break;
    case aqAMRadio:
        preset = {22050, 2, 64, false, 0};
        break;
    case aqFMRadio:
    case aqTape:
        preset = {22050, 2, 96, false, 0};
        break;
    case aqHifi:
        preset = {44100, 2, 112, false, 0};
        break;
    case aqCD:
        preset = {44100, 2, 128, true, 160};
        break;
    case aqStudio:
        preset = {44100, 2, 160, true, 320};
        break;
    }
    // These setters may be used here because the quality they reset is stored again at the end.
    SetSampleRate(preset.rate);
    SetBitsPerSample(16);
    SetChannels(preset.channels);
    const TAudioFormatOptions options = GetAvailableOptions();
    if (options.contains(foBitrate))
        fBitRate = preset.bitRate;
    // Only the two top presets ask for a variable rate; the others leave VBR as it is.
    if (preset.vbr && options.contains(foVBR)) {
        fVBR = true;
        if (options.contains(foMaxBitRate))
            fMaxBitRate = preset.maxBitRate;
    }
    fQuality = value;
}

namespace {

// Padded to four characters: 44.1 gives "44.1" and 8 gives " 8.0". asprintf writes a point
// whatever the locale, so the replacement finds it.
QString number(double value)
{
    QString text = QString::asprintf("%4.1f", value);
    text.replace(u'.', QLocale().decimalPoint());
    return text;
}

} // namespace

QString TAudioFormat::GetAsString() const
{
    // Stays empty for any count other than 1 or 2.
    QString channels;
    if (fChannels == 1)
        channels = QStringLiteral("Mono");
    else if (fChannels == 2)
        channels = QStringLiteral("Stereo");
    QString text = QStringLiteral("%1 kHz - %2 bit - %3")
                       .arg(number(fSampleRate / 1000.0))
                       .arg(fBitsPerSample)
                       .arg(channels);
    const TAudioFormatOptions options = GetAvailableOptions();
    if (options.contains(foBitrate))
        text += QStringLiteral(" - %1 kb/s").arg(number(fBitRate / 1024.0));
    if (options.contains(foVBR) && fVBR) {
        text += QStringLiteral(" - VBR");
        if (options.contains(foMaxBitRate))
            text += QStringLiteral(" - max %1 kb/s").arg(number(fMaxBitRate / 1024.0));
    }
    return text;
}

std::unique_ptr<TAudioFormat> TAudioFormat::Create() const
{
    return std::make_unique<TAudioFormat>();
}

void TAudioFormat::Assign(const TAudioFormat &source)
{
    fSampleRate = source.fSampleRate;
    fBitsPerSample = source.fBitsPerSample;
    fChannels = source.fChannels;
    // A preset other than aqCustom overwrites the rate, bits and channels copied above. The
    // options must follow it: a source at aqCD whose bit rate was then set to 192 keeps that
    // quality, the preset puts 128 here, and the copy below restores 192.
    SetQuality(source.Quality());
    const TAudioFormatOptions options = source.GetAvailableOptions();
    if (options.contains(foVBR))
        fVBR = source.fVBR;
    if (options.contains(foBitrate))
        fBitRate = source.fBitRate;
    if (options.contains(foMaxBitRate))
        fMaxBitRate = source.fMaxBitRate;
}

// Quality, bit rates and VBR play no part, so formats with different encoder settings can still
// match.
bool TAudioFormat::SamePcm(const TAudioFormat &other) const
{
    return fSampleRate == other.fSampleRate && fBitsPerSample == other.fBitsPerSample
           && fChannels == other.fChannels;
}
