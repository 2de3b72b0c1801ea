#pragma once

#include "filesystem/tzelvoset.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>

// What the audio classes raise: a codec's stream error, a conversion's precondition.
class EAudioError : public std::runtime_error
{
public:
    explicit EAudioError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

enum TAudioQuality {
    aqCustom,
    aqPhone,
    aqVoice,
    aqAMRadio,
    aqFMRadio,
    aqTape,
    aqHifi,
    aqCD,
    aqStudio
};
enum TAudioFormatOption { foVBR, foBitrate, foMaxBitRate };
using TAudioFormatOptions = TZelvoSet<TAudioFormatOption>;
enum TAudioCapability { acDecode, acEncode };
using TAudioCapabilities = TZelvoSet<TAudioCapability>;

// The PCM format of a codec (interleaved, little-endian) and the encoder's options. Each codec
// has its own format class that says which options its encoder uses. One thread at a time.
class TAudioFormat
{
public:
    TAudioFormat() = default;
    virtual ~TAudioFormat() = default;

    uint32_t SampleRate() const { return fSampleRate; }
    uint16_t BitsPerSample() const { return fBitsPerSample; }
    uint16_t Channels() const { return fChannels; }
    // Each of the three stores the value and makes the quality aqCustom.
    void SetSampleRate(uint32_t value);
    void SetBitsPerSample(uint16_t value);
    void SetChannels(uint16_t value);

    TAudioQuality Quality() const { return fQuality; }
    // Applies the preset: rate, bits and channels, then the bit-rate fields the options allow.
    virtual void SetQuality(TAudioQuality value);

    uint32_t BitRate() const { return fBitRate; }
    void SetBitRate(uint32_t value) { fBitRate = value; }
    uint32_t MaxBitRate() const { return fMaxBitRate; }
    void SetMaxBitRate(uint32_t value) { fMaxBitRate = value; }
    bool VBR() const { return fVBR; }
    void SetVBR(bool value) { fVBR = value; }

    // The size of one interleaved frame, and of one second.
    uint32_t BytesPerSample() const { return uint32_t(fBitsPerSample / 8) * fChannels; }
    uint32_t BytesPerSecond() const { return BytesPerSample() * fSampleRate; }

    // "44.1 kHz - 16 bit - Stereo", then the bit rate and VBR where the options have them; the
    // user's decimal separator.
    QString AsString() const { return GetAsString(); }
    virtual QString GetAsString() const;
    // Which of BitRate, VBR and MaxBitRate the codec's encoder uses: the same for every object of
    // a class.
    TAudioFormatOptions AvailableOptions() const { return GetAvailableOptions(); }
    virtual TAudioFormatOptions GetAvailableOptions() const { return {}; }

    // A new object of the same class, as constructed.
    virtual std::unique_ptr<TAudioFormat> Create() const;
    // Rate, bits and channels as they are, the source's quality applied again on this class, then
    // each option the source's class has.
    virtual void Assign(const TAudioFormat &source);
    // Whether rate, bits and channels are the same.
    bool SamePcm(const TAudioFormat &other) const;

private:
    uint32_t fSampleRate = 44100;
    uint16_t fBitsPerSample = 16;
    uint16_t fChannels = 2;
    uint32_t fBitRate = 0;
    uint32_t fMaxBitRate = 0;
    bool fVBR = false;
    TAudioQuality fQuality = aqCustom;
};
