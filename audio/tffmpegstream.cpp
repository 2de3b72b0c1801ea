/*
 * Reads and writes compressed audio with FFmpeg on top of a plain file descriptor. TFFmpegFile
 * lends FFmpeg an I/O context whose callbacks work on that descriptor and remember the system
 * error. In the decoder, Read empties fPending, which decodeFrame refills through deliver as
 * interleaved 16-bit samples; Seek uses the same path to land on an exact sample. In the encoder,
 * Write converts PCM into fPlanes, encodeFrames cuts frames from them and sendFrame hands the
 * packets to fSink. Finish has to come before Close, or the samples still held are lost.
 */
#include "audio/tffmpegstream.h"

#include "audio/tffmpeg.h"
#include "audio/twaveresample.h"
#include "platform/rawfiles.h"

extern "C" {
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kIoBufferSize = 65536;

// Turns a time stamp into units of perSecond, cut toward zero: 1500 ticks of 1/1000 s at 44100 per
// second give 66150.
int64_t rescale(int64_t value, AVRational from, int64_t perSecond)
{
    // value * from * perSecond without the overflow of the plain product.
    return int64_t((__int128(value) * from.num * perSecond) / from.den);
}

// Releases what the layout holds first, because av_channel_layout_default overwrites it without
// freeing.
void defaultLayout(const TFFmpegApi *api, AVChannelLayout &layout, int channels)
{
    api->av_channel_layout_uninit(&layout);
    api->av_channel_layout_default(&layout, channels);
}

} // namespace

// --- TFFmpegFile ---------------------------------------------------------------------------------

TFFmpegFile::~TFFmpegFile()
{
    Close();
}

bool TFFmpegFile::Open(const QByteArray &path, bool write)
{
    fApi = FFmpegApi();
    if (!fApi)
        return false;
    // Non-blocking open: a fifo named like an audio file must not hang the caller.
    fFd = write ? ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
                : ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fFd < 0) {
        fError = errno;
        return false;
    }
    // Only a regular file passes; a directory, fifo or device is refused with EINVAL.
    struct stat info;
    if (::fstat(fFd, &info) != 0 || !S_ISREG(info.st_mode)) {
        fError = EINVAL;
        Close();
        return false;
    }
    // The flag was needed for the open alone; reading goes on in blocking mode.
    if (!write)
        ::fcntl(fFd, F_SETFL, ::fcntl(fFd, F_GETFL) & ~O_NONBLOCK);
    // The buffer has to come from av_malloc, since the I/O context may free or replace it by
    // itself.
    auto *buffer = static_cast<unsigned char *>(fApi->av_malloc(kIoBufferSize));
    if (buffer)
        fContext = fApi->avio_alloc_context(buffer,
                                            kIoBufferSize,
                                            write ? 1 : 0,
                                            this,
                                            write ? nullptr : &TFFmpegFile::readPacket,
                                            write ? &TFFmpegFile::writePacket : nullptr,
                                            &TFFmpegFile::seek);
    // Without a context the buffer still belongs to this function. av_free accepts null, so this
    // also covers a failed av_malloc.
    if (!fContext) {
        fApi->av_free(buffer);
        fError = ENOMEM;
        Close();
        return false;
    }
    return true;
}

// FFmpeg's read callback. A short read is a valid answer, but the end has to be AVERROR_EOF and
// not 0. A real failure also goes into fError, by which the decoder later tells a read error from
// the end of the file.
int TFFmpegFile::readPacket(void *opaque, uint8_t *buffer, int size)
{
    auto *self = static_cast<TFFmpegFile *>(opaque);
    for (;;) {
        const ssize_t got = ::read(self->fFd, buffer, std::size_t(size));
        if (got > 0)
            return int(got);
        if (got == 0)
            return AVERROR_EOF;
        if (errno == EINTR)
            continue;
        self->fError = errno;
        return AVERROR(errno);
    }
}

// FFmpeg's write callback: it takes the whole block or fails. The first error is kept, as later
// ones tend to follow from it.
int TFFmpegFile::writePacket(void *opaque, uint8_t *buffer, int size)
{
    auto *self = static_cast<TFFmpegFile *>(opaque);
    const int error = Platform::WriteAllBytes(
        self->fFd, reinterpret_cast<const char *>(buffer), std::size_t(size));
    if (error != 0) {
        if (self->fError == 0)
            self->fError = error;
        return AVERROR(error);
    }
    return size;
}

int64_t TFFmpegFile::seek(void *opaque, int64_t offset, int whence)
{
    auto *self = static_cast<TFFmpegFile *>(opaque);
    // AVSEEK_SIZE asks for the file's size and must not move the position.
    if (whence & AVSEEK_SIZE) {
        struct stat info;
        return ::fstat(self->fFd, &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is FFmpeg's own flag and means nothing to lseek, so it is masked out.
    const off_t at = ::lseek(self->fFd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

// Returns the first error met since the file was opened, including one from the final flush or
// from close itself, so a writer should look at the result. A second call finds nothing left to
// release and returns the same value.
int TFFmpegFile::Close()
{
    if (fContext) {
        // Flushing calls writePacket, so it needs both the buffer and the descriptor still open.
        if (fContext->write_flag)
            fApi->avio_flush(fContext);
        // avio_context_free does not free the buffer. It is taken from the context because FFmpeg
        // may have replaced the one given at the start.
        fApi->av_free(fContext->buffer);
        fApi->avio_context_free(&fContext);
    }
    if (fFd >= 0) {
        if (::close(fFd) != 0 && fError == 0)
            fError = errno;
        fFd = -1;
    }
    return fError;
}

// --- TFFmpegDecoder ------------------------------------------------------------------------------

TFFmpegDecoder::TFFmpegDecoder() = default;

TFFmpegDecoder::~TFFmpegDecoder()
{
    Close();
}

// Opens the file, picks its first audio stream and prepares a decoder. The result tells the caller
// what failed: NoFile for the file itself, NoStream for content without usable audio, NoDecoder
// for a missing library or codec. A failure may leave objects half built; they are freed by Close,
// which the next Open and the destructor call.
TFFmpegDecoder::TOpen
TFFmpegDecoder::Open(const QByteArray &path, const char *forcedFormat, QString &error)
{
    Close();
    fApi = FFmpegApi();
    if (!fApi) {
        error = QStringLiteral("FFmpeg is not available");
        return TOpen::NoDecoder;
    }
    fFile = std::make_unique<TFFmpegFile>();
    if (!fFile->Open(path, false)) {
        error = Platform::ErrorText(fFile->Error());
        return TOpen::NoFile;
    }
    fFormat = fApi->avformat_alloc_context();
    if (!fFormat) {
        error = QStringLiteral("out of memory");
        return TOpen::NoFile;
    }
    // The context stays the property of fFile. With AVFMT_FLAG_CUSTOM_IO, closing the format does
    // not close it too.
    fFormat->pb = fFile->Context();
    fFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    const AVInputFormat *input = forcedFormat ? fApi->av_find_input_format(forcedFormat) : nullptr;
    int result = fApi->avformat_open_input(&fFormat, nullptr, input, nullptr);
    if (result < 0) {
        fFormat = nullptr; // freed by the failed open
        error = FFmpegErrorText(result);
        // A recorded system error means the reading failed; otherwise the content was not
        // understood.
        return fFile->Error() ? TOpen::NoFile : TOpen::NoStream;
    }
    // The WAVE demuxer knows all from the header; probing would decode the start for nothing.
    if (!forcedFormat && fApi->avformat_find_stream_info(fFormat, nullptr) < 0) {
        error = QStringLiteral("no stream information");
        return TOpen::NoStream;
    }
    for (unsigned i = 0; i < fFormat->nb_streams; ++i) {
        if (fFormat->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            fStream = int(i);
            break;
        }
    }
    if (fStream < 0) {
        error = QStringLiteral("no audio stream");
        return TOpen::NoStream;
    }
    AVStream *stream = fFormat->streams[fStream];
    const AVCodec *codec = fApi->avcodec_find_decoder(stream->codecpar->codec_id);
    // A missing decoder leaves fCodec null and so ends in the same branch as one that does not
    // open.
    fCodec = codec ? fApi->avcodec_alloc_context3(codec) : nullptr;
    if (!fCodec || fApi->avcodec_parameters_to_context(fCodec, stream->codecpar) < 0
        || fApi->avcodec_open2(fCodec, codec, nullptr) < 0) {
        error = QStringLiteral("no decoder for the stream");
        return TOpen::NoDecoder;
    }
    fPacket = fApi->av_packet_alloc();
    fFrame = fApi->av_frame_alloc();
    if (!fPacket || !fFrame) {
        error = QStringLiteral("out of memory");
        return TOpen::NoDecoder;
    }
    fRate = fCodec->sample_rate;
    const int channels = fCodec->ch_layout.nb_channels;
    if (fRate <= 0 || channels <= 0) {
        error = QStringLiteral("no sample rate or channels");
        return TOpen::NoDecoder;
    }
    // More than two channels are mixed down to stereo by the converter in deliver; mono stays
    // mono.
    fChannels = std::min(channels, 2);
    // fDuration counts 100-nanosecond units, so 3 seconds, 3000000 microseconds, become 30000000.
    // The stream's own duration serves only when the container gives none.
    if (fFormat->duration != AV_NOPTS_VALUE && fFormat->duration > 0)
        fDuration = fFormat->duration * 10; // microseconds
    else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        fDuration = rescale(stream->duration, stream->time_base, 10000000);
    return TOpen::Ok;
}

// Frees everything and returns the position state to "unknown", so the object can be opened again.
// fApi is null until the first Open, and then there is nothing of FFmpeg's to free.
void TFFmpegDecoder::Close()
{
    if (fApi) {
        if (fSwr)
            swr_free(&fSwr);
        if (fFrame)
            fApi->av_frame_free(&fFrame);
        if (fPacket)
            fApi->av_packet_free(&fPacket);
        if (fCodec)
            fApi->avcodec_free_context(&fCodec);
        if (fFormat)
            fApi->avformat_close_input(&fFormat);
    }
    // Comes after avformat_close_input, because the format still points to this file's I/O
    // context.
    fFile.reset();
    fStream = -1;
    fSwrFormat = -1;
    fDraining = fEnded = false;
    // -1 means that no samples are to be dropped; INT64_MIN below means that the place of sample 0
    // is not known yet.
    fDropUntil = -1;
    fBaseline = INT64_MIN;
    fPending.clear();
    fPendingAt = 0;
}

// Fills the buffer with whole sample frames from as many decoded frames as it takes. What does not
// fit stays in fPending for the next call. Less than the capacity is delivered only at the end of
// the stream, and false means that nothing was left at all.
bool TFFmpegDecoder::Read(void *buffer,
                          uint32_t capacity,
                          uint32_t &size,
                          const QString &readErrorText)
{
    const uint32_t frameBytes = uint32_t(fChannels) * 2;
    // Cut to whole sample frames: 1001 bytes of stereo, at 4 bytes a frame, become 1000.
    capacity -= capacity % frameBytes;
    uint32_t done = 0;
    while (done < capacity) {
        if (fPendingAt < fPending.size()) {
            const uint32_t take
                = uint32_t(std::min<qsizetype>(capacity - done, fPending.size() - fPendingAt));
            std::memcpy(
                static_cast<char *>(buffer) + done, fPending.constData() + fPendingAt, take);
            fPendingAt += take;
            done += take;
            continue;
        }
        fPending.clear();
        fPendingAt = 0;
        if (!decodeFrame(readErrorText))
            break;
    }
    size = done;
    return done > 0;
}

// Decodes until one frame is delivered into the pending bytes; false at the end.
bool TFFmpegDecoder::decodeFrame(const QString &readErrorText)
{
    // Asks the decoder for a frame before feeding it, because one packet may give several frames;
    // a new packet is read only when the decoder wants more input.
    while (!fEnded) {
        const int received = fApi->avcodec_receive_frame(fCodec, fFrame);
        if (received == 0) {
            const bool delivered = deliver(fFrame);
            fApi->av_frame_unref(fFrame);
            if (delivered)
                return true;
            // The frame was empty or lay wholly before the seek target, so the next one is tried.
            continue;
        }
        if (received == AVERROR_EOF) {
            fEnded = true;
            break;
        }
        // With an empty fDamageText, damaged frames are passed over and decoding goes on.
        if (received != AVERROR(EAGAIN)) {
            // A frame the decoder could not make out of what it was given. A cut last block is
            // no damage: what it holds is lost, as with every player.
            if (!fDamageText.isEmpty() && !fShortPacket)
                throw EAudioError(fDamageText);
            continue;
        }
        // The input is used up, so a decoder that still asks for more has nothing further to give.
        // Reading on would never end.
        if (fDraining) {
            fEnded = true;
            break;
        }
        const int read = fApi->av_read_frame(fFormat, fPacket);
        if (read < 0) {
            if (fFile->Error() != 0)
                throw EAudioError(readErrorText);
            // The end of the file, or nothing more the demuxer can make sense of.
            fDraining = true;
            // A null packet starts draining: the decoder then hands out the frames it has held
            // back, and after them AVERROR_EOF.
            fApi->avcodec_send_packet(fCodec, nullptr);
            continue;
        }
        if (fPacket->stream_index == fStream) {
            // Codecs with fixed blocks state their size. With blocks of 1024 bytes, a packet of
            // 700 is a cut one and its errors are forgiven; a size of 0 or 1 says nothing about
            // blocks.
            const int blockAlign = fFormat->streams[fStream]->codecpar->block_align;
            fShortPacket = blockAlign > 1 && fPacket->size < blockAlign;
            const int sent = fApi->avcodec_send_packet(fCodec, fPacket);
            if (sent < 0 && sent != AVERROR(EAGAIN) && !fDamageText.isEmpty() && !fShortPacket) {
                // The packet is used again for each read, so it is emptied before the throw as
                // well.
                fApi->av_packet_unref(fPacket);
                throw EAudioError(fDamageText);
            }
        }
        fApi->av_packet_unref(fPacket);
    }
    return false;
}

// Converts a frame into fPending as interleaved 16-bit samples, works out which sample of the
// stream it starts with, and skips what lies before fDropUntil. False means that nothing of the
// frame is left to play, which makes decodeFrame go on. Throws when no converter can be made.
bool TFFmpegDecoder::deliver(AVFrame *frame)
{
    const int channels = frame->ch_layout.nb_channels;
    if (frame->nb_samples <= 0 || channels <= 0)
        return false;
    // Format, rate or channels can change within a stream, and a converter is bound to those it
    // was made for.
    if (!fSwr || fSwrFormat != frame->format || fSwrRate != frame->sample_rate
        || fSwrChannels != channels) {
        if (fSwr)
            swr_free(&fSwr);
        AVChannelLayout in{};
        // Such a frame knows only its number of channels, so the default layout for that number
        // stands in.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            defaultLayout(fApi, in, channels);
        else
            fApi->av_channel_layout_copy(&in, &frame->ch_layout);
        AVChannelLayout out{};
        defaultLayout(fApi, out, fChannels);
        // Same rate in and out: only the sample format and the channel mix change, so nothing
        // is held back between calls.
        const int made = swr_alloc_set_opts2(&fSwr,
                                             &out,
                                             AV_SAMPLE_FMT_S16,
                                             frame->sample_rate,
                                             &in,
                                             AVSampleFormat(frame->format),
                                             frame->sample_rate,
                                             0,
                                             nullptr);
        fApi->av_channel_layout_uninit(&in);
        fApi->av_channel_layout_uninit(&out);
        if (made < 0 || swr_init(fSwr) < 0) {
            if (fSwr)
                swr_free(&fSwr);
            throw EAudioError(QStringLiteral("Cannot convert the decoded samples"));
        }
        fSwrFormat = frame->format;
        fSwrRate = frame->sample_rate;
        fSwrChannels = channels;
    }
    const int frameBytes = fChannels * 2;
    // With equal rates the output is never longer than the input; the size is cut to what was
    // really made afterwards.
    fPending.resize(qsizetype(frame->nb_samples) * frameBytes);
    uint8_t *out = reinterpret_cast<uint8_t *>(fPending.data());
    const int made = swr_convert(fSwr,
                                 &out,
                                 frame->nb_samples,
                                 const_cast<const uint8_t **>(frame->extended_data),
                                 frame->nb_samples);
    if (made <= 0) {
        fPending.clear();
        return false;
    }
    fPending.resize(qsizetype(made) * frameBytes);
    fPendingAt = 0;
    const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE
                            ? frame->best_effort_timestamp
                            : frame->pts;
    // The frame's start in samples, with INT64_MIN for a frame without a time stamp.
    const int64_t first = pts == AV_NOPTS_VALUE
                              ? INT64_MIN
                              : rescale(pts, fFormat->streams[fStream]->time_base, fSwrRate);
    // Where sample 0 stands. Fine time stamps (MP3) count from the stream's start, whose
    // decoder delay the decoder has dropped already. Coarse ones (milliseconds in ASF) count from
    // the first frame decoded, and a frame's place is rounded to whole frames.
    const AVStream *stream = fFormat->streams[fStream];
    // Coarse means that a tick is longer than a sample: 1/1000 s at 44100 Hz is (44100 > 1000),
    // 1/14112000 s is not.
    const bool coarse = int64_t(stream->time_base.num) * fSwrRate > stream->time_base.den;
    // Set once, by the first frame with a usable time, and kept over seeks: positions after a seek
    // are measured from it.
    if (fBaseline == INT64_MIN)
        fBaseline = coarse || first == INT64_MIN || stream->start_time == AV_NOPTS_VALUE
                        ? first
                        : rescale(stream->start_time, stream->time_base, fSwrRate);
    int64_t index = first == INT64_MIN || fBaseline == INT64_MIN ? INT64_MIN : first - fBaseline;
    // With frames of 2048 samples at 44100 Hz, the second may be stamped 46 ms, which is sample
    // 2028. 2028 / 2048 rounds to 1, so the index becomes 2048.
    if (coarse && index != INT64_MIN)
        index = std::llround(double(index) / frame->nb_samples) * frame->nb_samples;
    // Noted before any dropping, so Seek learns where the demuxer really landed.
    if (fSeekFirstIndex == INT64_MIN)
        fSeekFirstIndex = index;
    if (fDropUntil >= 0) {
        if (index == INT64_MIN) {
            // Without a position the target cannot be found, so playing starts with this frame.
            fDropUntil = -1;
        } else {
            // For target 5000, a frame of 2048 samples at 2048 is dropped whole, as 2952 samples
            // are still to go. The next, at 4096, loses its first 904. A negative value means the
            // frame starts after the target and is kept in full.
            const int64_t drop = fDropUntil - index;
            if (drop >= made) {
                fPending.clear();
                return false;
            }
            if (drop > 0)
                fPendingAt = qsizetype(drop) * frameBytes;
            fDropUntil = -1;
        }
    }
    return true;
}

// Moves to an exact sample: the demuxer jumps to somewhere near it, and deliver drops the samples
// up to the target. The first frame kept waits in fPending for the next Read. A target past the
// end still returns true, and Read then finds nothing. Damage met on the way gives false instead
// of an exception.
bool TFFmpegDecoder::Seek(uint32_t milliseconds)
{
    if (!fFormat)
        return false;
    // The first frame says where sample 0 stands.
    if (fBaseline == INT64_MIN && fPending.isEmpty()) {
        try {
            decodeFrame(QString());
        } catch (const EAudioError &) {
            return false;
        }
    }
    const AVStream *stream = fFormat->streams[fStream];
    const AVRational tb = stream->time_base;
    // 1500 ms at 44100 Hz is sample 66150.
    const int64_t targetSample = int64_t(milliseconds) * fRate / 1000;
    const int64_t baseline = fBaseline == INT64_MIN ? 0 : fBaseline;
    // A demuxer may land after the target (ASF seeks by packets): then again from earlier.
    for (const int64_t margin : {int64_t(0), int64_t(1), int64_t(5), int64_t(30), INT64_MAX}) {
        // The margins are seconds: a target at 40 s is tried from 40, 39, 35, 10 and at last 0.
        // INT64_MAX stands for the start and is handled apart, because multiplying it by the rate
        // would overflow.
        const int64_t from
            = margin == INT64_MAX ? 0 : std::max<int64_t>(0, targetSample - margin * fRate);
        // The way back from samples to the stream's ticks: sample 44100 at 44100 Hz with ticks of
        // 1/1000 s is tick 1000. The baseline is added because time stamps need not start at 0.
        const int64_t target
            = int64_t((__int128(baseline + from) * tb.den) / (int64_t(tb.num) * fRate));
        if (fApi->av_seek_frame(fFormat, fStream, target, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        // Drops what the decoder holds from the old place and ends its draining, so a seek also
        // works after the end was reached.
        fApi->avcodec_flush_buffers(fCodec);
        fPending.clear();
        fPendingAt = 0;
        fDraining = fEnded = false;
        // Set anew on each try, since the try before may have used it up.
        fDropUntil = targetSample;
        fSeekFirstIndex = INT64_MIN;
        bool decoded = false;
        try {
            decoded = decodeFrame(QString());
        } catch (const EAudioError &) {
            return false;
        }
        // Settled when the first frame starts at or before the target. Trying again is also
        // pointless when nothing was decoded, the position is unknown or the start was already
        // used.
        if (!decoded || fSeekFirstIndex == INT64_MIN || fSeekFirstIndex <= targetSample
            || from == 0)
            return true;
    }
    return true;
}

// --- TFFmpegEncoder ------------------------------------------------------------------------------

TFFmpegEncoder::TFFmpegEncoder() = default;

TFFmpegEncoder::~TFFmpegEncoder()
{
    Close();
}

bool TFFmpegEncoder::Available(const QByteArray &codec)
{
    const TFFmpegApi *api = FFmpegApi();
    return api && api->avcodec_find_encoder_by_name(codec.constData());
}

// Picks from the encoder's zero-terminated list. With 44100 and 48000 in it, 46050 is equally far
// from both and gives 48000. Without an encoder or a list the wanted rate comes back unchanged.
int TFFmpegEncoder::NearestRate(const QByteArray &codec, int wanted)
{
    const TFFmpegApi *api = FFmpegApi();
    const AVCodec *encoder = api ? api->avcodec_find_encoder_by_name(codec.constData()) : nullptr;
    if (!encoder || !encoder->supported_samplerates)
        return wanted;
    int nearest = 0;
    for (const int *rate = encoder->supported_samplerates; *rate; ++rate) {
        // A tie goes to the higher rate, which loses nothing of the input.
        if (nearest == 0 || std::abs(*rate - wanted) < std::abs(nearest - wanted)
            || (std::abs(*rate - wanted) == std::abs(nearest - wanted) && *rate > nearest))
            nearest = *rate;
    }
    return nearest ? nearest : wanted;
}

// Sets up the encoder and a converter from the input's PCM to the encoder's sample format, rate
// and channels. After a failure, Close or the next Open frees what was already made.
bool TFFmpegEncoder::Open(const TParameters &parameters, const TAudioFormat &input, QString &error)
{
    Close();
    fApi = FFmpegApi();
    if (!fApi) {
        error = QStringLiteral("FFmpeg is not available");
        return false;
    }
    if ((input.BitsPerSample() != 8 && input.BitsPerSample() != 16) || input.Channels() < 1
        || input.Channels() > 2 || input.SampleRate() == 0) {
        error = QStringLiteral("The encoder takes 8- or 16-bit mono or stereo PCM");
        return false;
    }
    const AVCodec *codec = fApi->avcodec_find_encoder_by_name(parameters.codec.constData());
    if (!codec) {
        error = QStringLiteral("No encoder %1").arg(QString::fromLatin1(parameters.codec));
        return false;
    }
    fCodec = fApi->avcodec_alloc_context3(codec);
    fPacket = fApi->av_packet_alloc();
    if (!fCodec || !fPacket) {
        error = QStringLiteral("out of memory");
        return false;
    }
    // The first format the encoder lists is taken; the converter bridges the difference to the
    // input.
    AVSampleFormat format = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    fCodec->sample_fmt = format;
    fCodec->sample_rate = parameters.sampleRate;
    defaultLayout(fApi, fCodec->ch_layout, parameters.channels);
    if (parameters.bitRate > 0)
        fCodec->bit_rate = parameters.bitRate;
    // One tick is one sample, so time stamps are plain sample counts.
    fCodec->time_base = AVRational{1, parameters.sampleRate};
    // Has to be set before the codec is opened: its header data then goes into the codec context
    // for the container's header, not into the packets.
    fCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = fApi->avcodec_open2(fCodec, codec, nullptr);
    if (opened < 0) {
        error = FFmpegErrorText(opened);
        return false;
    }
    // frame_size is known only after avcodec_open2. 0 stands for an encoder that takes frames of
    // any length.
    fFrameSize = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) ? 0 : fCodec->frame_size;
    fPlanar = format >= AV_SAMPLE_FMT_U8P && format <= AV_SAMPLE_FMT_DBLP;
    // The size of one sample of one channel; 32-bit integer and float fall under the default of 4.
    switch (format) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_U8P:
        fOutputSampleBytes = 1;
        break;
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
        fOutputSampleBytes = 2;
        break;
    case AV_SAMPLE_FMT_DBL:
    case AV_SAMPLE_FMT_DBLP:
    case AV_SAMPLE_FMT_S64:
    case AV_SAMPLE_FMT_S64P:
        fOutputSampleBytes = 8;
        break;
    default:
        fOutputSampleBytes = 4;
        break;
    }
    AVChannelLayout in{};
    defaultLayout(fApi, in, input.Channels());
    const int made
        = swr_alloc_set_opts2(&fSwr,
                              &fCodec->ch_layout,
                              format,
                              parameters.sampleRate,
                              &in,
                              input.BitsPerSample() == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16,
                              int(input.SampleRate()),
                              0,
                              nullptr);
    fApi->av_channel_layout_uninit(&in);
    // swr_init comes last, since the converter's options have to be set before it is initialised.
    if (made < 0 || SetMonoDuplication(fSwr, input.Channels(), parameters.channels) < 0
        || swr_init(fSwr) < 0) {
        error = QStringLiteral("Cannot convert the input to the encoder's format");
        return false;
    }
    fInputFrameBytes = input.BytesPerSample();
    // Planar formats keep one buffer per channel, interleaved ones a single buffer for all
    // channels.
    fPlanes.assign(fPlanar ? std::size_t(parameters.channels) : 1, QByteArray());
    fNextPts = 0;
    return true;
}

void TFFmpegEncoder::Close()
{
    if (fApi) {
        if (fSwr)
            swr_free(&fSwr);
        if (fPacket)
            fApi->av_packet_free(&fPacket);
        if (fCodec)
            fApi->avcodec_free_context(&fCodec);
    }
    fPlanes.clear();
}

// Converts the input, appends it to what the last call left in fPlanes, and encodes the full
// frames. Only whole input frames count: 10 bytes at 4 bytes a frame are 2. A null buffer fetches
// the converter's remainder, as Finish does.
void TFFmpegEncoder::Write(const void *buffer, uint32_t size, const QString &errorText)
{
    const int inSamples = int(size / uint32_t(fInputFrameBytes));
    // An upper bound that includes samples the converter holds from earlier calls; with different
    // rates the output length differs from the input's.
    const int room = swr_get_out_samples(fSwr, inSamples);
    if (room < 0)
        throw EAudioError(errorText);
    const int channels = fCodec->ch_layout.nb_channels;
    // For stereo, planar float takes 4 bytes per sample in each plane, and interleaved 16-bit
    // takes 2 * 2 = 4 in the only one.
    const int planeBytesPerSample = fPlanar ? fOutputSampleBytes : fOutputSampleBytes * channels;
    std::vector<uint8_t *> out(fPlanes.size());
    std::vector<qsizetype> before(fPlanes.size());
    for (std::size_t i = 0; i < fPlanes.size(); ++i) {
        before[i] = fPlanes[i].size();
        fPlanes[i].resize(before[i] + qsizetype(room) * planeBytesPerSample);
        // Taken after the resize, which may move the data.
        out[i] = reinterpret_cast<uint8_t *>(fPlanes[i].data()) + before[i];
    }
    const uint8_t *in = static_cast<const uint8_t *>(buffer);
    const int made = swr_convert(fSwr, out.data(), room, buffer ? &in : nullptr, inSamples);
    if (made < 0)
        throw EAudioError(errorText);
    for (std::size_t i = 0; i < fPlanes.size(); ++i)
        fPlanes[i].resize(before[i] + qsizetype(made) * planeBytesPerSample);
    encodeFrames(false, errorText);
}

// Ends the stream in a fixed order: the converter's remainder, then the last partial frame, then a
// null frame that makes the encoder release its delayed packets. After that the encoder accepts no
// more input until it is opened again.
void TFFmpegEncoder::Finish(const QString &errorText)
{
    Write(nullptr, 0, errorText); // what the converter still holds
    encodeFrames(true, errorText);
    sendFrame(nullptr, errorText);
}

// Cuts frames off the front of fPlanes. With a frame size of 2048 and 5000 samples held, two
// frames go out and 904 samples wait for the next Write; with all set, they go out too, followed
// by 1144 samples of filling.
void TFFmpegEncoder::encodeFrames(bool all, const QString &errorText)
{
    const int channels = fCodec->ch_layout.nb_channels;
    const int planeBytesPerSample = fPlanar ? fOutputSampleBytes : fOutputSampleBytes * channels;
    for (;;) {
        // The planes grow and shrink together, so the first one speaks for all.
        const int held = int(fPlanes[0].size() / planeBytesPerSample);
        if (held == 0)
            return;
        int count = fFrameSize > 0 ? fFrameSize : std::min(held, 4096);
        if (held < count && !all)
            return;
        const int take = std::min(held, count);
        AVFrame *frame = fApi->av_frame_alloc();
        if (!frame)
            throw EAudioError(QStringLiteral("Cannot allocate buffer..."));
        // Number of samples, format and layout must be set before av_frame_get_buffer, which works
        // out the buffer's size from them.
        frame->nb_samples = count;
        frame->format = fCodec->sample_fmt;
        frame->sample_rate = fCodec->sample_rate;
        fApi->av_channel_layout_copy(&frame->ch_layout, &fCodec->ch_layout);
        if (fApi->av_frame_get_buffer(frame, 0) < 0) {
            fApi->av_frame_free(&frame);
            throw EAudioError(QStringLiteral("Cannot allocate buffer..."));
        }
        for (std::size_t i = 0; i < fPlanes.size(); ++i) {
            const qsizetype bytes = qsizetype(take) * planeBytesPerSample;
            std::memcpy(frame->extended_data[i], fPlanes[i].constData(), std::size_t(bytes));
            // The last frame of a fixed-size encoder is filled with silence.
            std::memset(frame->extended_data[i] + bytes,
                        0,
                        std::size_t(qsizetype(count) * planeBytesPerSample - bytes));
            fPlanes[i].remove(0, bytes);
        }
        // The place of the frame's first sample; fixed frames of 2048 are stamped 0, 2048, 4096.
        frame->pts = fNextPts;
        fNextPts += count;
        try {
            sendFrame(frame, errorText);
        } catch (...) {
            // sendFrame reports failure by throwing, and the frame has no owner that would free
            // it.
            fApi->av_frame_free(&frame);
            throw;
        }
        fApi->av_frame_free(&frame);
    }
}

// Sends one frame, or null to start draining, and then takes every packet that is ready. Emptying
// the encoder each time keeps it able to accept the next frame.
void TFFmpegEncoder::sendFrame(AVFrame *frame, const QString &errorText)
{
    if (fApi->avcodec_send_frame(fCodec, frame) < 0)
        throw EAudioError(errorText);
    for (;;) {
        const int received = fApi->avcodec_receive_packet(fCodec, fPacket);
        // EAGAIN means the encoder wants another frame first, AVERROR_EOF that draining is
        // complete.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return;
        if (received < 0)
            throw EAudioError(errorText);
        // The packet is emptied right after the call, so a sink that keeps the data needs its own
        // reference. Its times are in the codec's time base, that is in samples.
        if (fSink)
            fSink(fPacket);
        fApi->av_packet_unref(fPacket);
    }
}
