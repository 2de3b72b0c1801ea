#include "audio/taudioacm.h"

#include "audio/tffmpeg.h"
#include "foundation/tmainthreadcallqueue.h"
#include "platform/rawfiles.h"

#include <QLocale>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kReadBufferSize = 16384;
// About what one conversion of the compressed stream handles at a time.
constexpr uint32_t kWriteChunk = 20000;

std::mutex gChooserMutex;
TAcmFormatChooser gChooser;

uint16_t le16(const unsigned char *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t le32(const unsigned char *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void put16(QByteArray &bytes, uint16_t value)
{
    bytes.append(char(value & 0xFF)).append(char(value >> 8));
}

void put32(QByteArray &bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

// Exactly size bytes at offset, or false.
bool readAt(int fd, void *buffer, std::size_t size, int64_t offset)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got
            = ::pread(fd, static_cast<char *>(buffer) + done, size - done, offset + int64_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

// What the chunk walk of a compressed WAVE file found.
struct TWaveFile
{
    uint16_t formatTag = 0;
    uint32_t averageBytesPerSecond = 0;
    int64_t dataOffset = 0;
    int64_t dataBytes = 0;
};

void walkChunks(const QByteArray &path, TWaveFile &wave)
{
    Platform::ScopedFd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info;
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw EAudioError(QStringLiteral("Can't open file stream."));
    const int64_t fileSize = info.st_size;
    unsigned char riff[12];
    if (!readAt(fd.get(), riff, sizeof riff, 0) || std::memcmp(riff, "RIFF", 4) != 0
        || std::memcmp(riff + 8, "WAVE", 4) != 0)
        throw EAudioError(QStringLiteral("Not a wave file!"));
    // A writer that never came back to fill in the RIFF size leaves 0: the file's end holds.
    const uint32_t riffSize = le32(riff + 4);
    const int64_t end
        = riffSize < 4 ? fileSize : std::min<int64_t>(fileSize, 8 + int64_t(riffSize));
    // Finds the chunk with the name among the RIFF chunk's sub-chunks: its data offset and size.
    const auto find = [&](const char *name, int64_t &offset, uint32_t &size) {
        int64_t at = 12;
        unsigned char header[8];
        while (at + 8 <= end && readAt(fd.get(), header, sizeof header, at)) {
            size = le32(header + 4);
            if (std::memcmp(header, name, 4) == 0) {
                offset = at + 8;
                return true;
            }
            at += 8 + int64_t(size) + (size & 1);
        }
        return false;
    };
    int64_t fmtOffset = 0;
    uint32_t fmtSize = 0;
    if (!find("fmt ", fmtOffset, fmtSize))
        throw EAudioError(QStringLiteral("Couldn't find 'fmt' chunk!"));
    if (fmtSize < 16)
        throw EAudioError(QStringLiteral("Abnormal 'fmt' size!"));
    unsigned char format[18] = {};
    if (!readAt(fd.get(), format, 16, fmtOffset))
        throw EAudioError(QStringLiteral("Error reading 'fmt' chunk!"));
    wave.formatTag = le16(format);
    wave.averageBytesPerSecond = le32(format + 8);
    if (wave.formatTag != 1 && fmtSize >= 18) {
        if (!readAt(fd.get(), format + 16, 2, fmtOffset + 16))
            throw EAudioError(QStringLiteral("Error reading 'waveformatex' length!"));
        const uint16_t extra = le16(format + 16);
        if (extra > fmtSize - 18 || fmtOffset + 18 + extra > fileSize)
            throw EAudioError(QStringLiteral("Error reading 'waveformatex'!"));
    }
    uint32_t dataSize = 0;
    if (!find("data", wave.dataOffset, dataSize))
        throw EAudioError(QStringLiteral("Error seeking data!"));
    // A cut file plays what it holds.
    wave.dataBytes = std::min<int64_t>(dataSize, std::max<int64_t>(0, fileSize - wave.dataOffset));
}

QString channelsText(int channels)
{
    if (channels == 1)
        return QStringLiteral("Mono");
    if (channels == 2)
        return QStringLiteral("Stereo");
    return QStringLiteral("%1 Channels").arg(channels);
}

class TAudioACMClass : public TAudioClass
{
public:
    QString ClassName() const override { return QStringLiteral("TAudioACM"); }
    bool CanHandle(const QString &fileName) const override
    {
        if (TAudioClass::CanHandle(fileName) || !HasExtension(fileName, u".wav"))
            return false;
        return FFmpegApi() != nullptr;
    }
    QString ClassDescription() const override { return QStringLiteral("ACM Wav audio format"); }
    TAudioCapabilities Capabilities() const override { return {acDecode, acEncode}; }
    bool Available() const override { return FFmpegApi() != nullptr; }
    QString DefaultExtension(int index) const override
    {
        return index == 0 ? QStringLiteral("WAV") : QString();
    }
    std::unique_ptr<TAudioFormat> CreateAudioFormat() const override
    {
        return std::make_unique<TAudioACMFormat>();
    }

protected:
    TAudio *NewObject() const override { return new TAudioACM(*this); }
};

} // namespace

void SetAcmFormatChooser(TAcmFormatChooser chooser)
{
    std::lock_guard lock(gChooserMutex);
    gChooser = std::move(chooser);
}

int AskAcmFormatChooser(const QStringList &lines)
{
    TAcmFormatChooser chooser;
    {
        std::lock_guard lock(gChooserMutex);
        chooser = gChooser;
    }
    int chosen = -1;
    // The chooser is a window: it runs on the main thread while this one waits.
    if (chooser && !MainThreadCalls().Run([&] { chosen = chooser(lines); }))
        chosen = -1;
    return chosen;
}

std::unique_ptr<TAudioFormat> TAudioACMFormat::Create() const
{
    return std::make_unique<TAudioACMFormat>();
}

TAudioACM::TAudioACM(const TAudioClass &audioClass)
    : TAudio(audioClass)
{}

TAudioACM::~TAudioACM()
{
    CloseOpenStreams();
    freeWriter();
}

QList<TAcmFormatChoice> TAudioACM::FormatChoices(const TAudioFormat &input)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const auto line = [&](const QString &name, int rate, int bits, int bitRate, int channels) {
        QString text = name + QStringLiteral(", ") + english.toString(rate) + QStringLiteral(" Hz");
        // A coder of frames has no bits per sample to name, but may have a bit rate.
        if (bits > 0)
            text += QStringLiteral(", %1 Bit").arg(bits);
        else if (bitRate > 0)
            text += QStringLiteral(", %1 kbit/s").arg(english.toString(bitRate / 1000.0));
        return text + QStringLiteral(", ") + channelsText(channels);
    };
    const int rate = int(input.SampleRate());
    const int channels = input.Channels();
    QList<TAcmFormatChoice> choices{
        {line(QStringLiteral("PCM"), rate, input.BitsPerSample(), 0, channels),
         {},
         rate,
         channels,
         input.BitsPerSample()}};
    // The WAVE formats FFmpeg's libraries encode; a rate or channel count of 0 is the input's (or
    // the encoder's rate nearest to it), a bit rate of -1 one that suits the rate and channels.
    // The speech codecs are defined for one rate and mono only. AAC, Vorbis and Speex are left
    // out: FFmpeg writes them into WAVE files but cannot read them back, the data chunk keeping
    // no frame boundaries for them. E-AC-3 and DTS have no WAVE format tag.
    const struct
    {
        const char *name;
        const char *codec;
        int bits;
        int rate;
        int channels;
        int bitRate;
    } encoders[] = {
        {"IMA ADPCM", "adpcm_ima_wav", 4, 0, 0, 0},
        {"Microsoft ADPCM", "adpcm_ms", 4, 0, 0, 0},
        {"A-law", "pcm_alaw", 8, 0, 0, 0},
        {"mu-law", "pcm_mulaw", 8, 0, 0, 0},
        {"Yamaha ADPCM", "adpcm_yamaha", 4, 0, 0, 0},
        {"Shockwave Flash ADPCM", "adpcm_swf", 4, 0, 0, 0},
        {"G.722 ADPCM", "g722", 4, 16000, 1, 0},
        {"G.726 ADPCM", "g726", 2, 8000, 1, 16000},
        {"G.726 ADPCM", "g726", 3, 8000, 1, 24000},
        {"G.726 ADPCM", "g726", 4, 8000, 1, 32000},
        {"G.726 ADPCM", "g726", 5, 8000, 1, 40000},
        {"GSM 6.10", "libgsm_ms", 0, 8000, 1, 0},
        {"G.723.1", "g723_1", 0, 8000, 1, 6300},
        {"MPEG Layer-2", "mp2", 0, 0, 0, -1},
        {"MPEG Layer-3", "libmp3lame", 0, 0, 0, -1},
        {"AC-3", "ac3", 0, 0, 0, -1},
        {"Windows Media Audio 1", "wmav1", 0, 0, 0, -1},
        {"Windows Media Audio 2", "wmav2", 0, 0, 0, -1},
        {"FLAC", "flac", 16, 0, 0, 0},
    };
    for (const auto &encoder : encoders) {
        if (!TFFmpegEncoder::Available(encoder.codec))
            continue;
        int encoderRate
            = encoder.rate ? encoder.rate : TFFmpegEncoder::NearestRate(encoder.codec, rate);
        // FFmpeg's Flash ADPCM encoder takes only Flash's rates, without naming them.
        if (qstrcmp(encoder.codec, "adpcm_swf") == 0)
            encoderRate = rate <= 16537 ? 11025 : rate <= 33075 ? 22050 : 44100;
        const int encoderChannels = encoder.channels ? encoder.channels : channels;
        // 64 kbit/s a channel from 32 kHz on, half that below: what the MPEG coders give at
        // about the input's quality, and what the Windows Media coders need at the least.
        const int bitRate = encoder.bitRate >= 0
                                ? encoder.bitRate
                                : encoderChannels * (encoderRate >= 32000 ? 64000 : 32000);
        choices.append(
            {line(QLatin1String(encoder.name), encoderRate, encoder.bits, bitRate, encoderChannels),
             encoder.codec,
             encoderRate,
             encoderChannels,
             encoder.bits,
             bitRate});
    }
    return choices;
}

bool TAudioACM::DoOpenReadStream(uint32_t &bufferSize)
{
    const QByteArray path = StreamPath();
    TWaveFile wave;
    walkChunks(path, wave);
    auto decoder = std::make_unique<TFFmpegDecoder>();
    decoder->SetDamageRaises(QStringLiteral("acmStreamConvert FAILED"));
    QString error;
    switch (decoder->Open(path, "wav", error)) {
    case TFFmpegDecoder::TOpen::Ok:
        break;
    case TFFmpegDecoder::TOpen::NoFile:
        throw EAudioError(QStringLiteral("Can't open file stream."));
    default:
        throw EAudioError(QStringLiteral("Can't open acm stream."));
    }
    AudioFormat().SetSampleRate(uint32_t(decoder->SampleRate()));
    AudioFormat().SetChannels(uint16_t(decoder->Channels()));
    AudioFormat().SetBitsPerSample(16);
    fDuration
        = wave.averageBytesPerSecond
              ? uint32_t(std::llround(double(wave.dataBytes) * 1000.0 / wave.averageBytesPerSecond))
              : 0;
    fDecoder = std::move(decoder);
    bufferSize = kReadBufferSize;
    return true;
}

bool TAudioACM::DoReadFromStream(void *buffer, uint32_t &size)
{
    if (!fDecoder)
        return false;
    uint32_t got = 0;
    const bool more = fDecoder->Read(buffer,
                                     BufferSize() ? BufferSize() : kReadBufferSize,
                                     got,
                                     QStringLiteral("Error reading from file."));
    size = got;
    return more;
}

bool TAudioACM::DoCloseReadStream()
{
    fDecoder.reset();
    return true;
}

void TAudioACM::freeWriter()
{
    fEncoder.reset();
    if (fFd >= 0) {
        ::close(fFd);
        fFd = -1;
    }
}

void TAudioACM::writeData(const char *data, std::size_t size)
{
    if (Platform::WriteAllBytes(fFd, data, size) != 0)
        throw EAudioError(QStringLiteral("Error writing to file."));
    fDataBytes += int64_t(size);
}

bool TAudioACM::DoOpenWriteStream(uint32_t &bufferSize)
{
    const TAudioFormat &input = AudioFormat();
    if ((input.BitsPerSample() != 8 && input.BitsPerSample() != 16) || input.Channels() < 1
        || input.Channels() > 2)
        throw EAudioError(QStringLiteral("Can't open acm stream."));
    const QList<TAcmFormatChoice> choices = FormatChoices(input);
    QStringList lines;
    for (const TAcmFormatChoice &choice : choices)
        lines.append(choice.text);
    const int chosen = fFormatChooser ? fFormatChooser(lines) : AskAcmFormatChooser(lines);
    // Cancel keeps the PCM input.
    const TAcmFormatChoice choice
        = chosen > 0 && chosen < choices.size() ? choices[chosen] : choices.first();
    const QByteArray &codec = choice.codec;

    QByteArray format;
    uint32_t blockBytes = input.BytesPerSample();
    if (codec.isEmpty()) {
        put16(format, 1);
        put16(format, input.Channels());
        put32(format, input.SampleRate());
        put32(format, input.BytesPerSecond());
        put16(format, uint16_t(input.BytesPerSample()));
        put16(format, input.BitsPerSample());
        put16(format, 0);
    } else {
        const TFFmpegApi *api = FFmpegApi();
        auto encoder = std::make_unique<TFFmpegEncoder>();
        QString error;
        if (!api
            || !encoder->Open(
                {codec, choice.sampleRate, choice.channels, choice.bitRate}, input, error))
            throw EAudioError(QStringLiteral("Some error opening ACM decoding stream!"));
        const AVCodecContext *context = encoder->Context();
        const AVCodecTag *tags[] = {api->avformat_get_riff_audio_tags(), nullptr};
        const unsigned tag = api->av_codec_get_tag(tags, context->codec_id);
        const int channels = context->ch_layout.nb_channels;
        // G.726 and G.722 leave their code size to the decoder's reckoning.
        const int codedBits
            = context->bits_per_coded_sample > 0 ? context->bits_per_coded_sample : choice.bits;
        const AVCodecID id = context->codec_id;
        // Coders of frames of their own size: their rate is what a second of them takes.
        const bool frames = id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3 || id == AV_CODEC_ID_AC3
                            || id == AV_CODEC_ID_WMAV1 || id == AV_CODEC_ID_WMAV2
                            || id == AV_CODEC_ID_G723_1;
        // Encoders of any frame size (G.726, G.722) name no block: it is the fewest whole bytes
        // that hold whole samples of every channel. The frame coders' blocks are what other
        // writers put there (the largest MPEG frame, AC-3's 3,840 bytes).
        int blockAlign = context->block_align;
        if (id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3)
            blockAlign = int((144 * context->bit_rate - 1) / context->sample_rate + 1);
        else if (id == AV_CODEC_ID_AC3)
            blockAlign = 3840;
        else if (id == AV_CODEC_ID_G723_1)
            blockAlign = 24;
        else if (blockAlign <= 0 && codedBits > 0)
            blockAlign = codedBits * channels / std::gcd(8, codedBits);
        else if (blockAlign <= 0 && frames)
            blockAlign = 1;
        if (tag == 0 || blockAlign <= 0)
            throw EAudioError(QStringLiteral("No ACM filter found capable of decoding the wav"));
        const int frameSize = context->frame_size > 0 ? context->frame_size : 1;
        // A frame of an encoder that names its block is one block; the others' frames are any
        // number of samples. Readers take G.726's code size from this figure.
        uint32_t bytesPerSecond = 0;
        if (id == AV_CODEC_ID_G723_1)
            bytesPerSecond = 800; // a frame of 24 bytes every 30 ms
        else if (frames)
            bytesPerSecond = uint32_t(context->bit_rate / 8);
        else if (context->block_align > 0)
            bytesPerSecond
                = uint32_t(std::llround(double(blockAlign) * context->sample_rate / frameSize));
        else
            bytesPerSecond = uint32_t(int64_t(codedBits) * channels * context->sample_rate / 8);
        put16(format, uint16_t(tag));
        put16(format, uint16_t(context->ch_layout.nb_channels));
        put32(format, uint32_t(context->sample_rate));
        put32(format, bytesPerSecond);
        put16(format, uint16_t(blockAlign));
        put16(format, uint16_t(codedBits));
        if (id == AV_CODEC_ID_ADPCM_IMA_WAV || id == AV_CODEC_ID_GSM_MS) {
            // The samples of one block, which IMA ADPCM and GSM readers need and FFmpeg's
            // encoder keeps to itself.
            put16(format, 2);
            put16(format, uint16_t(frameSize));
        } else if (id == AV_CODEC_ID_MP3) {
            // MPEGLAYER3WAVEFORMAT: an ID, padding flags, the block, one frame a block, and the
            // encoder's delay.
            put16(format, 12);
            put16(format, 1);
            put32(format, 2);
            put16(format, uint16_t(blockAlign));
            put16(format, 1);
            put16(format, 1393);
        } else if (id == AV_CODEC_ID_MP2) {
            // MPEG1WAVEFORMAT: layer, bit rate, mode (stereo 1, mono 8), mode extension,
            // emphasis, flags (MPEG-1), time stamps.
            put16(format, 22);
            put16(format, 2);
            put32(format, uint32_t(context->bit_rate));
            put16(format, channels == 2 ? 1 : 8);
            put16(format, 0);
            put16(format, 1);
            put16(format, 16);
            put32(format, 0);
            put32(format, 0);
        } else {
            put16(format, uint16_t(context->extradata_size));
            format.append(reinterpret_cast<const char *>(context->extradata),
                          context->extradata_size);
        }
        blockBytes = uint32_t(frameSize) * input.BytesPerSample();
        encoder->SetSink([this](AVPacket *packet) {
            writeData(reinterpret_cast<const char *>(packet->data), std::size_t(packet->size));
        });
        fEncoder = std::move(encoder);
    }

    fFd = ::open(StreamPath().constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fFd < 0) {
        freeWriter();
        throw EAudioError(QStringLiteral("Can't open file stream."));
    }
    QByteArray header("RIFF\0\0\0\0WAVEfmt ", 16);
    put32(header, uint32_t(format.size()));
    header.append(format);
    if (format.size() & 1)
        header.append('\0');
    header.append("data\0\0\0\0", 8);
    if (Platform::WriteAllBytes(fFd, header) != 0) {
        freeWriter();
        throw EAudioError(QStringLiteral("Error writing wave format."));
    }
    fDataOffset = header.size();
    fDataBytes = 0;
    bufferSize = std::max<uint32_t>(1, kWriteChunk / blockBytes) * blockBytes;
    return true;
}

bool TAudioACM::DoWriteToStream(const void *buffer, uint32_t size)
{
    if (fFd < 0)
        return false;
    if (size == 0)
        return false;
    if (fEncoder)
        fEncoder->Write(buffer, size, QStringLiteral("At least one parameter is invalid."));
    else
        writeData(static_cast<const char *>(buffer), size);
    return true;
}

bool TAudioACM::DoCloseWriteStream()
{
    if (fFd < 0)
        return true;
    try {
        // The last block is filled with silence.
        if (fEncoder)
            fEncoder->Finish(QStringLiteral("At least one parameter is invalid."));
        // A chunk of odd size is followed by one pad byte that its size does not count.
        if ((fDataBytes & 1) && Platform::WriteAllBytes(fFd, "", 1) != 0)
            throw EAudioError(QStringLiteral("Error writing to file."));
    } catch (...) {
        freeWriter();
        throw;
    }
    const int64_t data = fDataBytes;
    const int64_t padded = fDataBytes + (fDataBytes & 1);
    QByteArray riffSize;
    put32(riffSize, uint32_t(std::min<int64_t>(UINT32_MAX, fDataOffset - 8 + padded)));
    QByteArray dataSize;
    put32(dataSize, uint32_t(std::min<int64_t>(UINT32_MAX, data)));
    const bool patched = ::pwrite(fFd, riffSize.constData(), 4, 4) == 4
                         && ::pwrite(fFd, dataSize.constData(), 4, fDataOffset - 4) == 4;
    const int fd = fFd;
    fFd = -1;
    fEncoder.reset();
    const bool closed = ::close(fd) == 0;
    if (!patched)
        throw EAudioError(QStringLiteral("Cannot ascend chunk."));
    if (!closed)
        throw EAudioError(QStringLiteral("Cannot flush."));
    return true;
}

const TAudioClass &AudioACMClass()
{
    static const TAudioACMClass instance;
    return instance;
}
