#pragma once

#include "audio/taudio.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

struct lame_global_struct;

namespace Platform {
class FileWriter;
}

class TAudioMP3Format : public TAudioFormat
{
public:
    TAudioFormatOptions GetAvailableOptions() const override
    {
        return {foVBR, foBitrate, foMaxBitRate};
    }
    std::unique_ptr<TAudioFormat> Create() const override;
};

// Encodes 16-bit PCM (one or two channels) to MP3 through libmp3lame, loaded at its first need:
// BitRate in kilobits per second, with VBR a variable rate between BitRate and MaxBitRate. The
// finished file ends in a 128-byte ID3v1 tag of the title, artist, album, comment, track and
// genre; it takes its name when the stream closes. Encoding and closing errors raise with
// lame's result code. It only encodes.
class TAudioMP3 : public TAudio
{
public:
    explicit TAudioMP3(const TAudioClass &audioClass);
    ~TAudioMP3() override;

    // Frames of PCM per chunk.
    static constexpr uint32_t kChunkFrames = 4 * 1152;

    // lame's settings while the write stream is open (null otherwise), for its getters.
    lame_global_struct *LameFlags() const { return fLame; }

    // The 128 bytes of the ID3v1 tag made of tag.
    static QByteArray ID3v1Tag(const TAudioTag &tag);

protected:
    bool DoOpenWriteStream(uint32_t &bufferSize) override;
    bool DoWriteToStream(const void *buffer, uint32_t size) override;
    bool DoCloseWriteStream() override;

private:
    void writeOutput(int bytes);
    void release();

    lame_global_struct *fLame = nullptr;
    std::unique_ptr<Platform::FileWriter> fWriter;
    QByteArray fWriteName;
    std::vector<unsigned char> FOutputBuf;
    std::vector<short> fSamples; // the chunk, aligned for lame
};

// The class object of TAudioMP3: "MP3 Audio format", encode only, ".mp3" while libmp3lame can be
// loaded.
const TAudioClass &AudioMP3Class();
