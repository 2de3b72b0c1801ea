#pragma once

#include "audio/taudio.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Platform {
class FileWriter;
}

// The 44-byte header of a PCM WAVE file as this codec writes it; reading fills it from the chunks
// found wherever they stand.
struct TWaveHeader
{
    char Marker1[4] = {'R', 'I', 'F', 'F'};
    uint32_t BytesFollowing = 0;
    char Marker2[4] = {'W', 'A', 'V', 'E'};
    char Marker3[4] = {'f', 'm', 't', ' '};
    uint32_t Fixed1 = 16; // size of the format chunk
    uint16_t FormatTag = 1;
    uint16_t Channels = 0;
    uint32_t SampleRate = 0;
    uint32_t BytesPerSecond = 0;
    uint16_t BytesPerSample = 0; // block alignment: one frame
    uint16_t BitsPerSample = 0;
    char Marker4[4] = {'d', 'a', 't', 'a'};
    uint32_t DataBytes = 0;

    static constexpr int Size = 44;
    // The little-endian bytes as they stand at the start of the file.
    void ToBytes(unsigned char (&bytes)[Size]) const;
};

// Where the audio of a WAVE file lies, found by walking its chunks.
struct TWaveLayout
{
    TWaveHeader header;
    int64_t dataOffset = 0; // the first PCM byte
    int64_t dataLength = 0; // PCM bytes from there
};

class TAudioWAVFormat : public TAudioFormat
{
public:
    std::unique_ptr<TAudioFormat> Create() const override;
};

// Uncompressed PCM in a RIFF WAVE file. Reading walks the chunks: "fmt " before "data", the audio
// is the "data" chunk (to the end of the file where its size is unknown or too large), chunks
// around it are never played. Writing makes a 44-byte header; the file takes its name when the
// stream closes.
class TAudioWAV : public TAudio
{
public:
    explicit TAudioWAV(const TAudioClass &audioClass);
    ~TAudioWAV() override;

    // The largest data chunk the 32-bit sizes of the header can describe.
    static constexpr uint64_t MaxDataBytes = 0xFFFFFFFFull - 36;

    // Reads the chunks of the open file fd; false with the reason in error when it is no PCM
    // WAVE file this codec can play (the format tag is checked only when pcmOnly).
    static bool ReadLayout(int fd, TWaveLayout &layout, QString &error, bool pcmOnly = true);

    // Writes one block of the data instead of the file's own write: an errno or 0. For tests that
    // make a file too large to write for real.
    using TWriteHook = std::function<int(int fd, const char *data, uint32_t size)>;
    void SetWriteHook(TWriteHook hook) { fWriteHook = std::move(hook); }

protected:
    bool DoOpenReadStream(uint32_t &bufferSize) override;
    bool DoReadFromStream(void *buffer, uint32_t &size) override;
    bool DoSetReadStreamPosition(uint32_t milliseconds) override;
    bool DoCloseReadStream() override;
    bool DoOpenWriteStream(uint32_t &bufferSize) override;
    bool DoWriteToStream(const void *buffer, uint32_t size) override;
    bool DoCloseWriteStream() override;
    uint32_t GetPosition() const override;
    uint32_t GetDuration() const override { return fDuration; }

private:
    void closeFile();

    int fFd = -1; // the file being read
    std::unique_ptr<Platform::FileWriter> fWriter;
    QByteArray fWriteName;
    TWaveHeader WaveHeader;
    int64_t waveHeaderSize = 0; // file offset of the first PCM byte
    int64_t fDataEnd = 0;       // file offset after the last PCM byte
    int64_t fFilePosition = 0;
    QByteArray fAhead;       // the data read ahead, from fAheadStart
    int64_t fAheadStart = 0; // its file offset
    uint64_t fWritten = 0;   // data bytes written
    uint32_t fDuration = 0;
    TWriteHook fWriteHook;
};

// The class object of TAudioWAV: "Uncompressed Wav audio", decode and encode, ".wav" with a PCM
// format tag.
const TAudioClass &AudioWAVClass();
