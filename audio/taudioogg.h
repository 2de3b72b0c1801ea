#pragma once

#include "audio/taudio.h"

#include <cstdint>
#include <memory>

class TAudioOGGFormat : public TAudioFormat
{
public:
    TAudioFormatOptions GetAvailableOptions() const override
    {
        return {foVBR, foBitrate, foMaxBitRate};
    }
    std::unique_ptr<TAudioFormat> Create() const override;
};

// Ogg Vorbis through libvorbisfile (reading) and libvorbisenc (writing), loaded at their first
// need. Reading gives signed 16-bit PCM in chunks of up to 8,192 bytes; a hole in the stream
// (a damaged page) is skipped, and a chained file ends at a link whose rate or channel count
// differs from the first. Writing takes 8 to 32-bit PCM in chunks of at most 8,192 bytes at the
// format's bit rate: with VBR a managed rate up to MaxBitRate, else a constant one; a pair of
// rate and channels the library refuses gets the nearest bit rate it accepts. The written file
// takes its name when the stream closes. The file information comes from the header reader.
class TAudioOGG : public TAudio
{
public:
    explicit TAudioOGG(const TAudioClass &audioClass);
    ~TAudioOGG() override;

    static constexpr uint32_t kBufferSize = 8192;

    // The bit rates in bits per second the encoder of the open write stream was given
    // (-1 for no limit).
    struct TEncoderRates
    {
        long nominal = 0;
        long maximum = 0;
        long minimum = 0;
    };
    TEncoderRates EncoderRates() const { return fRates; }

protected:
    bool DoOpenReadStream(uint32_t &bufferSize) override;
    bool DoReadFromStream(void *buffer, uint32_t &size) override;
    bool DoSetReadStreamPosition(uint32_t milliseconds) override;
    bool DoCloseReadStream() override;
    bool DoOpenWriteStream(uint32_t &bufferSize) override;
    bool DoWriteToStream(const void *buffer, uint32_t size) override;
    bool DoCloseWriteStream() override;
    bool DoReadFileInfo() override;
    uint32_t GetDuration() const override { return fDuration; }

private:
    struct TDecoder;
    struct TEncoder;

    bool chooseRates(TEncoder &encoder);
    void addComments(TEncoder &encoder);
    // Encodes what the library holds and writes the pages; false with the error set.
    bool writePages(bool last);

    std::unique_ptr<TDecoder> fDecoder;
    std::unique_ptr<TEncoder> fEncoder;
    TEncoderRates fRates;
    uint32_t fDuration = 0;
};

// The class object of TAudioOGG: "OGG Vorbis audio", decode and encode, ".ogg" while the
// libraries can be loaded.
const TAudioClass &AudioOGGClass();
