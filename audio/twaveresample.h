#pragma once

#include "audio/taudioformat.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>

struct SwrContext;

// Mono made stereo is the one channel on both sides at full level; libswresample's own matrix
// would lower it by 3 dB. Call between allocating the context and swr_init; other channel counts
// keep the library's matrix. A negative FFmpeg error code, else 0.
int SetMonoDuplication(SwrContext *context, int inChannels, int outChannels);

// Converts a stream of interleaved PCM, chunk by chunk, to another rate, channel count and width.
// Between 11,025, 22,050 and 44,100 Hz, 8 or 16 bits, mono or stereo on both sides the exact
// integer converter runs: groups of four 16-bit stereo frames, truncating averages, 8-bit offsets,
// an incomplete last group dropped. Anything else goes through libswresample. A chunk may end
// anywhere, even inside a frame: what does not complete a group waits for the next one, so the
// output never depends on how the input was cut.
//
// It also normalises PCM in its held format: every chunk through MeasureLevels first, then every
// chunk again through Normalize. One thread at a time.
class TWaveResample
{
public:
    // format: the PCM that will be given to Process.
    explicit TWaveResample(const TAudioFormat &format);
    ~TWaveResample();
    TWaveResample(const TWaveResample &) = delete;
    TWaveResample &operator=(const TWaveResample &) = delete;

    // The format Process gives.
    const TAudioFormat &Format() const { return *fFormat; }

    // Converts what Process is given from now on to the destination's rate, channels and width,
    // and takes over the destination format; nothing happens when they are the same. Raises
    // "Invalid sample rate" for a rate of 0 on either side, and for a format it cannot convert.
    void ConvertTo(const TAudioFormat &destination);
    // Appends the converted bytes of one chunk to out.
    void Process(const char *data, std::size_t size, QByteArray &out);
    // The end of the input: appends what the converter still holds.
    void Finish(QByteArray &out);

    // Adds a chunk of PCM (held format) to the mean and peak.
    void MeasureLevels(const char *data, std::size_t size);
    // Rescales a chunk in place from the levels measured; chunks must start on a sample. Data
    // whose peak equals its mean (silence, a constant level) stays as it is.
    void Normalize(char *data, std::size_t size) const;

private:
    struct Exact;
    struct Library;
    enum class Mode { Copy, Exact, Library };

    void finishLevels() const;

    std::unique_ptr<TAudioFormat> fFormat;
    Mode fMode = Mode::Copy;
    std::unique_ptr<Exact> fExact;
    std::unique_ptr<Library> fLibrary;

    // Levels: the sum and the largest magnitude of the values, in the width's own units.
    __int128 fSum = 0;
    int64_t fPeak = 0;
    int64_t fCount = 0;
    QByteArray fLevelCarry; // the bytes of a sample split between two chunks
    mutable bool fLevelsDone = false;
    mutable int64_t fMean = 0;
    mutable double fFactor = 1;
    mutable bool fUnchanged = true;
};
