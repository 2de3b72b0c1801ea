#pragma once

#include "audio/taudioformat.h"

#include <QByteArray>
#include <QString>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwrContext;
struct TFFmpegApi;

// A file as FFmpeg's I/O context over a descriptor of our own, so that a name that is not UTF-8
// reaches the file and a read or write error is told apart from damaged data.
class TFFmpegFile
{
public:
    ~TFFmpegFile();
    // Opens the file (the bytes of its path) for reading, or creates it for writing.
    bool Open(const QByteArray &path, bool write);
    AVIOContext *Context() const { return fContext; }
    int Descriptor() const { return fFd; }
    // The errno of the first read or write that failed; 0 when none did.
    int Error() const { return fError; }
    // Closes; the errno of the close or of an earlier write.
    int Close();

private:
    static int readPacket(void *opaque, uint8_t *buffer, int size);
    static int writePacket(void *opaque, uint8_t *buffer, int size);
    static int64_t seek(void *opaque, int64_t offset, int whence);

    const TFFmpegApi *fApi = nullptr;
    int fFd = -1;
    int fError = 0;
    AVIOContext *fContext = nullptr;
};

// Decodes the first audio stream of a file to signed 16-bit interleaved PCM at the stream's own
// rate: mono stays mono, more channels are mixed down to stereo. What one decoded frame holds
// beyond a read is kept for the next. One thread at a time.
class TFFmpegDecoder
{
public:
    enum class TOpen { Ok, NoFile, NoStream, NoDecoder };

    TFFmpegDecoder();
    ~TFFmpegDecoder();
    TFFmpegDecoder(const TFFmpegDecoder &) = delete;
    TFFmpegDecoder &operator=(const TFFmpegDecoder &) = delete;

    // forcedFormat names the demuxer ("wav") or is null to let FFmpeg probe. error tells why.
    TOpen Open(const QByteArray &path, const char *forcedFormat, QString &error);
    // What a damaged packet does: skipped (true, as players do) or raised with the text.
    void SetDamageRaises(const QString &text) { fDamageText = text; }

    int SampleRate() const { return fRate; }
    int Channels() const { return fChannels; }
    // The container's duration in 100-nanosecond units; 0 when it names none.
    int64_t Duration100ns() const { return fDuration; }

    // Fills at most capacity bytes (whole frames); false at the end. A read error of the file
    // raises readErrorText.
    bool Read(void *buffer, uint32_t capacity, uint32_t &size, const QString &readErrorText);
    // Goes to the sample at milliseconds exactly: the demuxer seeks back to a key point, the
    // samples before the target are dropped. False when the demuxer refuses.
    bool Seek(uint32_t milliseconds);
    void Close();

private:
    bool decodeFrame(const QString &readErrorText);
    bool deliver(AVFrame *frame);

    const TFFmpegApi *fApi = nullptr;
    std::unique_ptr<TFFmpegFile> fFile;
    AVFormatContext *fFormat = nullptr;
    AVCodecContext *fCodec = nullptr;
    AVPacket *fPacket = nullptr;
    AVFrame *fFrame = nullptr;
    SwrContext *fSwr = nullptr;
    int fSwrFormat = -1;
    int fSwrRate = 0;
    int fSwrChannels = 0;
    int fStream = -1;
    int fRate = 0;
    int fChannels = 0;
    int64_t fDuration = 0;
    bool fDraining = false;
    bool fEnded = false;
    bool fShortPacket = false;     // the last packet sent is shorter than a block
    int64_t fDropUntil = -1;       // sample index of the seek's target while samples before it come
    int64_t fBaseline = INT64_MIN; // the first decoded frame's time in samples
    int64_t fSeekFirstIndex = 0;   // the place of the first frame decoded after a seek
    QString fDamageText;
    QByteArray fPending; // decoded bytes not yet read
    qsizetype fPendingAt = 0;
};

// Encodes PCM (8- or 16-bit, mono or stereo, any rate) with an FFmpeg encoder: converted to what
// the encoder takes, cut into its frames; the last frame is filled with silence. Each packet
// goes to the sink. One thread at a time.
class TFFmpegEncoder
{
public:
    struct TParameters
    {
        QByteArray codec; // FFmpeg's encoder name
        int sampleRate = 0;
        int channels = 0;
        int64_t bitRate = 0; // bits per second; 0 leaves the encoder's own
    };
    using TSink = std::function<void(AVPacket *packet)>;

    TFFmpegEncoder();
    ~TFFmpegEncoder();
    TFFmpegEncoder(const TFFmpegEncoder &) = delete;
    TFFmpegEncoder &operator=(const TFFmpegEncoder &) = delete;

    // Whether FFmpeg is there and has the encoder.
    static bool Available(const QByteArray &codec);
    // wanted when the encoder takes it (or names no rates), else the nearest rate it names.
    static int NearestRate(const QByteArray &codec, int wanted);
    // False with the reason in error.
    bool Open(const TParameters &parameters, const TAudioFormat &input, QString &error);
    AVCodecContext *Context() const { return fCodec; }
    void SetSink(TSink sink) { fSink = std::move(sink); }
    // Raises errorText when the encoder fails.
    void Write(const void *buffer, uint32_t size, const QString &errorText);
    // Sends what is left (the last frame filled with silence) and drains the encoder.
    void Finish(const QString &errorText);
    void Close();

private:
    void encodeFrames(bool all, const QString &errorText);
    void sendFrame(AVFrame *frame, const QString &errorText);

    const TFFmpegApi *fApi = nullptr;
    AVCodecContext *fCodec = nullptr;
    AVPacket *fPacket = nullptr;
    SwrContext *fSwr = nullptr;
    int fInputFrameBytes = 0;
    int fFrameSize = 0;         // samples per encoder frame; 0 when any count goes
    int fOutputSampleBytes = 0; // one sample of one channel as the encoder takes it
    bool fPlanar = false;
    std::vector<QByteArray> fPlanes; // converted samples not yet sent, one buffer per plane
    int64_t fNextPts = 0;
    TSink fSink;
};
