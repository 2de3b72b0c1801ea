#pragma once

#include "audio/taudiowav.h"
#include "audio/tffmpegstream.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class TAudioACMFormat : public TAudioWAVFormat
{
public:
    std::unique_ptr<TAudioFormat> Create() const override;
};

// One format a compressed WAVE file can be written in, as the chooser lists it.
struct TAcmFormatChoice
{
    QString text;     // "IMA ADPCM, 22,050 Hz, 4 Bit, Mono"
    QByteArray codec; // FFmpeg's encoder; empty for the PCM input itself
    // What the encoder is opened with: the input's rate and channels for a format that takes
    // them, else the ones the format is defined for (G.726 is 8,000 Hz mono).
    int sampleRate = 0;
    int channels = 0;
    int bits = 0;        // bits per coded sample; 0 for a format without (GSM)
    int64_t bitRate = 0; // 0: the encoder's own
};

// Asks the user for one of the lines; the index chosen, or -1 for Cancel. Called on the main
// thread (the codec brings the call there and its thread waits).
using TAcmFormatChooser = std::function<int(const QStringList &lines)>;
void SetAcmFormatChooser(TAcmFormatChooser chooser);
// The program's chooser asked on the main thread while the calling thread waits; -1 without one.
int AskAcmFormatChooser(const QStringList &lines);

// Compressed WAVE files (IMA and Microsoft ADPCM, A-law, mu-law, GSM 6.10, G.726, float,
// WAVE_FORMAT_EXTENSIBLE, ...) through FFmpeg. Reading walks the chunks itself and lets FFmpeg
// decode the data with the decoder of the format tag. Writing asks the user for the format (each
// one of fixed-size blocks that FFmpeg's libraries encode) and writes "RIFF"/"WAVE" with a "fmt "
// and a "data" chunk and nothing else.
class TAudioACM : public TAudio
{
public:
    explicit TAudioACM(const TAudioClass &audioClass);
    ~TAudioACM() override;

    // What a PCM input can be written as: the input itself first, then the encoders FFmpeg has.
    static QList<TAcmFormatChoice> FormatChoices(const TAudioFormat &input);
    // Asked in place of the program's chooser, on the writing thread (a run that answers once for
    // all its files); empty: the program's.
    void SetFormatChooser(TAcmFormatChooser chooser) { fFormatChooser = std::move(chooser); }

protected:
    bool DoOpenReadStream(uint32_t &bufferSize) override;
    bool DoReadFromStream(void *buffer, uint32_t &size) override;
    bool DoCloseReadStream() override;
    bool DoOpenWriteStream(uint32_t &bufferSize) override;
    bool DoWriteToStream(const void *buffer, uint32_t size) override;
    bool DoCloseWriteStream() override;
    uint32_t GetDuration() const override { return fDuration; }

private:
    void writeData(const char *data, std::size_t size);
    void freeWriter();

    std::unique_ptr<TFFmpegDecoder> fDecoder;
    std::unique_ptr<TFFmpegEncoder> fEncoder;
    int fFd = -1; // the file being written
    TAcmFormatChooser fFormatChooser;
    int64_t fDataBytes = 0;
    int64_t fDataOffset = 0; // file offset of the data chunk's first byte
    uint32_t fDuration = 0;
};

// The class object of TAudioACM: "ACM Wav audio format", decode and encode, ".wav" while FFmpeg
// can be loaded.
const TAudioClass &AudioACMClass();
