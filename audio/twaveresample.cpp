/*
 * Converts a PCM stream chunk by chunk and normalises it from measured levels. ConvertTo picks the
 * path that Process then follows: a plain copy, the integer converter Exact for formats that
 * exactFormat accepts, or Library, which drives libswresample. Both converters keep leftover bytes
 * and state between chunks, so chunks must arrive in stream order, and Finish drains Library at
 * the end. Normalising is separate: MeasureLevels gathers sum, peak and count, finishLevels turns
 * them into a mean and a factor when Normalize first needs them, and Normalize rewrites the
 * samples in place.
 */
#include "audio/twaveresample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

// The group factor of the exact converter: 11,025 Hz is one frame of four.
int rateFactor(uint32_t rate)
{
    // A group spans four frames at 44,100 Hz, two at 22,050 and one at 11,025, so the factor is
    // the number of frames a rate has in one group. 0 marks a rate the exact converter does not
    // take, and exactFormat relies on that.
    switch (rate) {
    case 11025:
        return 1;
    case 22050:
        return 2;
    case 44100:
        return 4;
    default:
        return 0;
    }
}

// Both sides must pass before ConvertTo takes the exact path. The limits also keep a frame within
// four bytes, the size of Exact::carry.
bool exactFormat(const TAudioFormat &format)
{
    return rateFactor(format.SampleRate()) != 0
           && (format.BitsPerSample() == 8 || format.BitsPerSample() == 16)
           && (format.Channels() == 1 || format.Channels() == 2);
}

bool knownFormat(const TAudioFormat &format)
{
    const uint16_t bits = format.BitsPerSample();
    return format.Channels() > 0 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

inline int32_t read16(const unsigned char *p)
{
    // The int16_t cast brings back the sign: bytes 00 80 join to 0x8000, which becomes -32768.
    return int16_t(uint16_t(p[0] | (p[1] << 8)));
}

inline void write16(unsigned char *p, int32_t value)
{
    p[0] = uint8_t(value & 0xFF);
    p[1] = uint8_t((value >> 8) & 0xFF);
}

inline int32_t read24(const unsigned char *p)
{
    // The three bytes go to the top of the 32-bit word so that the shift back by 8 carries the
    // sign down: FF FF FF becomes 0xFFFFFF00 and then -1.
    return int32_t(uint32_t(p[0] << 8) | uint32_t(p[1] << 16) | uint32_t(p[2]) << 24) >> 8;
}

inline int32_t read32(const unsigned char *p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16
                   | uint32_t(p[3]) << 24);
}

// One value of a sample of the given width, in that width's units (8-bit: (byte - 128) * 256).
inline int64_t readValue(const unsigned char *p, int bits)
{
    switch (bits) {
    case 8:
        // Byte 0 gives -32768, 128 gives 0 and 255 gives 32512. finishLevels counts on this 16-bit
        // scale when it uses 32768 as full scale for 8 bits.
        return (int64_t(p[0]) - 128) * 256;
    case 16:
        return read16(p);
    case 24:
        return read24(p);
    default:
        return read32(p);
    }
}

} // namespace

int SetMonoDuplication(SwrContext *context, int inChannels, int outChannels)
{
    if (inChannels != 1 || outChannels != 2)
        return 0;
    // One row per output channel, one column per input channel: with a single input column the
    // stride is 1, and both rows take the mono channel at weight 1.0.
    const double both[2] = {1.0, 1.0};
    return swr_set_matrix(context, both, 1);
}

// The exact converter's state between chunks: the frames of the group being collected and the
// bytes of a frame split between chunks.
struct TWaveResample::Exact
{
    int sourceBits = 16;
    int sourceChannels = 2;
    int destinationBits = 16;
    int destinationChannels = 2;
    int s = 4; // source frames in a group
    int t = 4; // destination frames made of it
    // Frames already placed in left and right. It stays below s between calls, so a group may
    // start in one chunk and end in another.
    int count = 0;
    int32_t left[4] = {};
    int32_t right[4] = {};
    unsigned char carry[4] = {};
    int carried = 0;

    int sourceFrame() const { return sourceBits / 8 * sourceChannels; }
    int destinationFrame() const { return destinationBits / 8 * destinationChannels; }

    // Collects source frames until s are held, spreads them over four slots, averages the slots
    // down to t output frames and returns the position after the last byte written. From 44,100 to
    // 11,025 Hz s is 4 and t is 1, so left values 10, 20, 30 and 41 give 101 / 4 = 25. Widths and
    // channel counts are template parameters, so those choices are made at compile time and not
    // per sample. The caller must provide enough room at out.
    template<int SB, int SC, int DB, int DC>
    unsigned char *run(const unsigned char *in, std::size_t frames, unsigned char *out)
    {
        for (std::size_t i = 0; i < frames; ++i, in += SB / 8 * SC) {
            int32_t l;
            int32_t r;
            if constexpr (SB == 16) {
                l = read16(in);
                r = SC == 2 ? read16(in + 2) : l;
            } else {
                l = (int32_t(in[0]) - 128) * 256;
                r = SC == 2 ? (int32_t(in[1]) - 128) * 256 : l;
            }
            left[count] = l;
            right[count] = r;
            if (++count < s)
                continue;
            count = 0;
            int32_t fl[4];
            int32_t fr[4];
            // The slots stand for the group's four moments at 44,100 Hz: one source frame fills
            // all four, two fill a pair each, four fill one each. With s of 1 and t of 4 a frame
            // is simply repeated four times, without interpolation.
            if (s == 1) {
                std::fill(fl, fl + 4, left[0]);
                std::fill(fr, fr + 4, right[0]);
            } else if (s == 2) {
                fl[0] = fl[1] = left[0];
                fl[2] = fl[3] = left[1];
                fr[0] = fr[1] = right[0];
                fr[2] = fr[3] = right[1];
            } else {
                std::copy(left, left + 4, fl);
                std::copy(right, right + 4, fr);
            }
            int32_t kl[4];
            int32_t kr[4];
            // Four 16-bit values cannot overflow the 32-bit sum, and the division truncates
            // towards zero: a sum of -7 gives -1, not -2.
            if (t == 1) {
                kl[0] = (fl[0] + fl[1] + fl[2] + fl[3]) / 4;
                kr[0] = (fr[0] + fr[1] + fr[2] + fr[3]) / 4;
            } else if (t == 2) {
                kl[0] = (fl[0] + fl[1]) / 2;
                kl[1] = (fl[2] + fl[3]) / 2;
                kr[0] = (fr[0] + fr[1]) / 2;
                kr[1] = (fr[2] + fr[3]) / 2;
            } else {
                std::copy(fl, fl + 4, kl);
                std::copy(fr, fr + 4, kr);
            }
            for (int k = 0; k < t; ++k) {
                if constexpr (DB == 16 && DC == 2) {
                    write16(out, kl[k]);
                    write16(out + 2, kr[k]);
                    out += 4;
                } else if constexpr (DB == 16) {
                    write16(out, (kl[k] + kr[k]) / 2);
                    out += 2;
                } else if constexpr (DC == 2) {
                    // The quotient lies between -128 and 127, and adding 128 moves it to the
                    // unsigned range: -32768 gives 0 and 32767 gives 255.
                    out[0] = uint8_t(kl[k] / 256 + 128);
                    out[1] = uint8_t(kr[k] / 256 + 128);
                    out += 2;
                } else {
                    out[0] = uint8_t((kl[k] + kr[k]) / 512 + 128);
                    out += 1;
                }
            }
        }
        return out;
    }

    template<int SB, int SC>
    unsigned char *runTo(const unsigned char *in, std::size_t frames, unsigned char *out)
    {
        if (destinationBits == 16)
            return destinationChannels == 2 ? run<SB, SC, 16, 2>(in, frames, out)
                                            : run<SB, SC, 16, 1>(in, frames, out);
        return destinationChannels == 2 ? run<SB, SC, 8, 2>(in, frames, out)
                                        : run<SB, SC, 8, 1>(in, frames, out);
    }

    unsigned char *frames(const unsigned char *in, std::size_t frames, unsigned char *out)
    {
        if (sourceBits == 16)
            return sourceChannels == 2 ? runTo<16, 2>(in, frames, out)
                                       : runTo<16, 1>(in, frames, out);
        return sourceChannels == 2 ? runTo<8, 2>(in, frames, out) : runTo<8, 1>(in, frames, out);
    }

    // Completes a frame split by the last chunk, converts the whole frames and keeps the tail. The
    // result is grown to an upper bound, written through a raw pointer and then cut to what was
    // written, so bytes already in it stay in place.
    void process(const unsigned char *data, std::size_t size, QByteArray &result)
    {
        const int frame = sourceFrame();
        const std::size_t total = (std::size_t(carried) + size) / std::size_t(frame);
        // Every s frames give t, plus one group that the frames held may complete.
        const std::size_t most
            = (total / std::size_t(s) + 1) * std::size_t(t) * std::size_t(destinationFrame());
        const qsizetype start = result.size();
        result.resize(start + qsizetype(most));
        unsigned char *out = reinterpret_cast<unsigned char *>(result.data()) + start;
        if (carried > 0) {
            // Takes just enough bytes to complete the frame, or fewer if the chunk is shorter.
            // With 3 of 4 bytes held and a chunk of 10, one byte completes the frame, and the
            // other 9 make two whole frames and one carried byte.
            const std::size_t take = std::min<std::size_t>(std::size_t(frame - carried), size);
            std::memcpy(carry + carried, data, take);
            carried += int(take);
            data += take;
            size -= take;
            if (carried < frame) {
                result.resize(start);
                return;
            }
            out = frames(carry, 1, out);
            carried = 0;
        }
        const std::size_t whole = size / std::size_t(frame);
        out = frames(data, whole, out);
        carried = int(size - whole * std::size_t(frame));
        std::memcpy(carry, data + whole * std::size_t(frame), std::size_t(carried));
        result.resize(out - reinterpret_cast<unsigned char *>(result.data()));
    }
};

// libswresample for what the exact converter does not know. 24-bit samples travel as 32-bit ones.
struct TWaveResample::Library
{
    SwrContext *context = nullptr;
    int sourceBits = 16;
    int sourceChannels = 2;
    int destinationBits = 16;
    int destinationChannels = 2;
    // Input not yet converted; once process returns, this is less than one frame.
    QByteArray carry;
    std::vector<unsigned char> unpacked;
    std::vector<unsigned char> converted;

    ~Library() { swr_free(&context); }

    static AVSampleFormat sampleFormat(int bits)
    {
        switch (bits) {
        case 8:
            return AV_SAMPLE_FMT_U8;
        case 16:
            return AV_SAMPLE_FMT_S16;
        default:
            return AV_SAMPLE_FMT_S32;
        }
    }
    static int carriedWidth(int bits) { return bits == 24 ? 4 : bits / 8; }

    void open(const TAudioFormat &source, const TAudioFormat &destination)
    {
        sourceBits = source.BitsPerSample();
        sourceChannels = source.Channels();
        destinationBits = destination.BitsPerSample();
        destinationChannels = destination.Channels();
        AVChannelLayout in = {};
        AVChannelLayout out = {};
        av_channel_layout_default(&in, sourceChannels);
        av_channel_layout_default(&out, destinationChannels);
        int error = swr_alloc_set_opts2(&context,
                                        &out,
                                        sampleFormat(destinationBits),
                                        int(destination.SampleRate()),
                                        &in,
                                        sampleFormat(sourceBits),
                                        int(source.SampleRate()),
                                        0,
                                        nullptr);
        // swr_alloc_set_opts2 makes its own copies of the layouts, so these can be released
        // whether it succeeded or not.
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        // Each step runs just when the one before it succeeded, so error holds the first failure
        // for the message.
        if (error >= 0)
            error = SetMonoDuplication(context, sourceChannels, destinationChannels);
        if (error >= 0)
            error = swr_init(context);
        if (error < 0)
            throw EAudioError(QStringLiteral("Cannot convert %1 to %2: %3")
                                  .arg(source.AsString(), destination.AsString(), avError(error)));
    }

    // Runs swr_convert once and appends its output. A null in with 0 frames asks libswresample to
    // flush what its filter still holds, which is how finish uses it.
    void convert(const unsigned char *in, int frames, QByteArray &result)
    {
        int capacity = swr_get_out_samples(context, frames);
        if (capacity < 0)
            throw EAudioError(avError(capacity));
        // At the end the bound may say 0 while the filter still holds its delay.
        capacity = std::max(capacity, 1024);
        const int outFrame = carriedWidth(destinationBits) * destinationChannels;
        converted.resize(std::size_t(capacity) * std::size_t(outFrame));
        uint8_t *outPlanes[1] = {converted.data()};
        const uint8_t *inPlanes[1] = {in};
        const int made = swr_convert(context, outPlanes, capacity, in ? inPlanes : nullptr, frames);
        if (made < 0)
            throw EAudioError(avError(made));
        const std::size_t samples = std::size_t(made) * std::size_t(destinationChannels);
        if (destinationBits != 24) {
            result.append(reinterpret_cast<const char *>(converted.data()),
                          qsizetype(samples) * (destinationBits / 8));
            return;
        }
        // For 24 bits the lowest byte of each 32-bit sample is dropped. It comes first in
        // little-endian memory, so the copy begins at offset 1. This truncates without rounding.
        const qsizetype start = result.size();
        result.resize(start + qsizetype(samples) * 3);
        unsigned char *out = reinterpret_cast<unsigned char *>(result.data()) + start;
        for (std::size_t i = 0; i < samples; ++i, out += 3)
            std::memcpy(out, converted.data() + i * 4 + 1, 3);
    }

    void process(const char *data, std::size_t size, QByteArray &result)
    {
        carry.append(data, qsizetype(size));
        const int frame = sourceBits / 8 * sourceChannels;
        const int frames = int(carry.size() / frame);
        if (frames == 0)
            return;
        const unsigned char *in = reinterpret_cast<const unsigned char *>(carry.constData());
        if (sourceBits == 24) {
            const std::size_t samples = std::size_t(frames) * std::size_t(sourceChannels);
            unpacked.resize(samples * 4);
            for (std::size_t i = 0; i < samples; ++i) {
                // The zero low byte puts the 24-bit value on the full 32-bit scale, 256 times as
                // large.
                unpacked[i * 4] = 0;
                std::memcpy(unpacked.data() + i * 4 + 1, in + i * 3, 3);
            }
            in = unpacked.data();
        }
        convert(in, frames, result);
        // Unless the samples were unpacked, in points into carry, so the bytes may be removed only
        // after convert has read them.
        carry.remove(0, qsizetype(frames) * frame);
    }

    // Flushes until a call adds nothing, as one call may not empty the filter. An incomplete frame
    // left in carry is not converted.
    void finish(QByteArray &result)
    {
        for (;;) {
            const qsizetype before = result.size();
            convert(nullptr, 0, result);
            if (result.size() == before)
                break;
        }
    }
};

TWaveResample::TWaveResample(const TAudioFormat &format)
    : fFormat(std::make_unique<TAudioFormat>())
{
    fFormat->Assign(format);
}

// Defined here because deleting through unique_ptr needs the complete Exact and Library, which the
// header merely declares.
TWaveResample::~TWaveResample() = default;

void TWaveResample::ConvertTo(const TAudioFormat &destination)
{
    if (fFormat->SamePcm(destination)) {
        fMode = Mode::Copy;
        return;
    }
    if (fFormat->SampleRate() == 0 || destination.SampleRate() == 0)
        throw EAudioError(QStringLiteral("Invalid sample rate"));
    if (!knownFormat(*fFormat) || !knownFormat(destination))
        throw EAudioError(QStringLiteral("Cannot convert %1 to %2")
                              .arg(fFormat->AsString(), destination.AsString()));
    if (exactFormat(*fFormat) && exactFormat(destination)) {
        fExact = std::make_unique<Exact>();
        fExact->sourceBits = fFormat->BitsPerSample();
        fExact->sourceChannels = fFormat->Channels();
        fExact->destinationBits = destination.BitsPerSample();
        fExact->destinationChannels = destination.Channels();
        fExact->s = rateFactor(fFormat->SampleRate());
        fExact->t = rateFactor(destination.SampleRate());
        fMode = Mode::Exact;
    } else {
        fLibrary = std::make_unique<Library>();
        // open may throw. fMode and fFormat are changed after it, so a failure leaves both as they
        // were.
        fLibrary->open(*fFormat, destination);
        fMode = Mode::Library;
    }
    // Up to here the held format was the input side; from now on it is the output one, whose width
    // MeasureLevels and Normalize go by.
    fFormat->Assign(destination);
}

void TWaveResample::Process(const char *data, std::size_t size, QByteArray &out)
{
    switch (fMode) {
    case Mode::Copy:
        out.append(data, qsizetype(size));
        break;
    case Mode::Exact:
        fExact->process(reinterpret_cast<const unsigned char *>(data), size, out);
        break;
    case Mode::Library:
        fLibrary->process(data, size, out);
        break;
    }
}

void TWaveResample::Finish(QByteArray &out)
{
    // The exact converter drops an incomplete last group.
    if (fMode == Mode::Library)
        fLibrary->finish(out);
}

// Adds to the running totals from chunks of any length. A sample split between chunks is completed
// in fLevelCarry first and counted like the others; bytes left at the end wait there for the next
// chunk.
void TWaveResample::MeasureLevels(const char *data, std::size_t size)
{
    const int bits = fFormat->BitsPerSample();
    const int width = std::max(1, bits / 8);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(data);
    if (!fLevelCarry.isEmpty()) {
        const std::size_t take
            = std::min<std::size_t>(std::size_t(width - fLevelCarry.size()), size);
        fLevelCarry.append(data, qsizetype(take));
        p += take;
        size -= take;
        if (fLevelCarry.size() < width)
            return;
        const int64_t v
            = readValue(reinterpret_cast<const unsigned char *>(fLevelCarry.constData()), bits);
        fSum += v;
        fPeak = std::max(fPeak, v < 0 ? -v : v);
        ++fCount;
        fLevelCarry.clear();
    }
    const std::size_t whole = size / std::size_t(width);
    int64_t sum = 0;
    int64_t peak = fPeak;
    for (std::size_t i = 0; i < whole; ++i, p += width) {
        const int64_t v = readValue(p, bits);
        sum += v;
        peak = std::max(peak, v < 0 ? -v : v);
    }
    fSum += sum;
    fPeak = peak;
    fCount += int64_t(whole);
    fLevelCarry.append(reinterpret_cast<const char *>(p),
                       qsizetype(size - whole * std::size_t(width)));
    // New data makes the derived mean and factor stale, so the next Normalize works them out
    // again.
    fLevelsDone = false;
}

// Called by Normalize, and does its work once per measurement. The results go to mutable fields,
// so even the const Normalize writes to the object and must not run on two threads at once.
void TWaveResample::finishLevels() const
{
    if (fLevelsDone)
        return;
    fLevelsDone = true;
    fUnchanged = fCount == 0;
    if (fUnchanged)
        return;
    fMean = int64_t(fSum / fCount);
    // A constant level has nothing to stretch: dividing by zero would end the conversion.
    fUnchanged = fPeak == fMean;
    // The factor stretches the distance from mean to peak to full scale, in the units of
    // readValue: a 16-bit peak of 20,000 with mean 0 gives 32768 / 20000 = 1.6384. When peak and
    // mean are equal the factor is infinite, but Normalize returns before using it.
    const int bits = fFormat->BitsPerSample();
    const double full = bits == 24 ? 8388608.0 : bits == 32 ? 2147483648.0 : 32768.0;
    fFactor = 1 / (double(fPeak - fMean) / full);
}

// Multiplies each sample by the factor, subtracts the mean and clamps. With a peak of 20,000 and
// mean 0, a 16-bit sample of 10,000 becomes 16384, while 20,000 reaches 32768 and is held at
// 32767.
void TWaveResample::Normalize(char *data, std::size_t size) const
{
    finishLevels();
    if (fUnchanged)
        return;
    const int bits = fFormat->BitsPerSample();
    unsigned char *p = reinterpret_cast<unsigned char *>(data);
    if (bits == 8) {
        // The mean is on the 16-bit scale and has to come down to byte units; the factor is a
        // ratio and needs no change.
        const int64_t shift = fMean / 256;
        for (std::size_t i = 0; i < size; ++i) {
            const double scaled = std::nearbyint((int64_t(p[i]) - 128) * fFactor);
            const double w = std::clamp(scaled - double(shift) + 128, 0.0, 255.0);
            p[i] = uint8_t(w);
        }
        return;
    }
    const int width = bits / 8;
    const double limit = bits == 16 ? 32767.0 : bits == 24 ? 8388607.0 : 2147483647.0;
    const std::size_t count = size / std::size_t(width);
    for (std::size_t i = 0; i < count; ++i, p += width) {
        const double v = double(readValue(p, bits));
        const double w = std::clamp(std::nearbyint(v * fFactor) - double(fMean), -limit, limit);
        // Passing through a signed 32-bit integer to an unsigned one gives the two's complement
        // bits, which the shifts below store lowest byte first.
        const auto value = uint32_t(int32_t(int64_t(w)));
        for (int b = 0; b < width; ++b)
            p[b] = uint8_t(value >> (8 * b));
    }
}
