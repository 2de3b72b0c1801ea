#pragma once

#include <cstdint>
#include <functional>

class TAudio;

enum TAudioConversionPass { acDecoding, acResampling, acNormalizing, acEncoding };

class TAudioConversion;
// Progress of a conversion: the pass running and one percentage that never decreases.
using TAudioConversionProgress
    = std::function<void(TAudioConversion *sender, TAudioConversionPass pass, double progress)>;

// Turns one open decoder into one open encoder. The PCM streams through in chunks: decoded,
// converted to the encoder's rate, channels and width, optionally normalised, encoded. Memory
// stays bounded whatever the length; normalising keeps the PCM in a nameless file of the
// program's temporary folder between its two passes. Runs on the calling thread; conversions on
// different threads share nothing.
class TAudioConversion
{
public:
    // The most bytes a codec's chunk may hold.
    static constexpr uint32_t TransferBufferSize = 176401;

    TAudio *InputAudio() const { return fInputAudio; }
    void SetInputAudio(TAudio *audio) { fInputAudio = audio; }
    TAudio *OutputAudio() const { return fOutputAudio; }
    void SetOutputAudio(TAudio *audio) { fOutputAudio = audio; }
    bool Normalize() const { return fNormalize; }
    void SetNormalize(bool normalize) { fNormalize = normalize; }
    void SetOnProgress(TAudioConversionProgress handler) { FOnProgress = std::move(handler); }

    // Raises "Input audio read stream is not open" or "Output audio write stream is not open"
    // first. True when everything was encoded and the encoder closed; false when the encoder
    // refused a chunk or its close (its LastErrorText says why). Both streams are closed on every
    // way out; the exceptions of the codecs, the converter and the temporary file pass on.
    bool Convert();

private:
    class Run;

    TAudioConversionProgress FOnProgress;
    TAudio *fInputAudio = nullptr;
    TAudio *fOutputAudio = nullptr;
    bool fNormalize = false;
};
