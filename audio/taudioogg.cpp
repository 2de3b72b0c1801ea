/*
 * Reads and writes Ogg Vorbis audio through the Vorbis libraries, called through a TVorbisApi
 * table. Reading decodes a file into 16-bit PCM with the state in a TDecoder; writing turns
 * integer PCM into float planes, packets and then Ogg pages, which a TEncoder gathers and writes
 * in blocks. Each open builds its state in a local object and hands it to the member only on
 * success, so a failed open cleans up after itself. Reads, seeks and writes use that member
 * unchecked and need a successful open first. Closing a write stream drains the encoder and
 * commits the file.
 */
#include "audio/taudioogg.h"

#include "audio/taudiolibraries.h"
#include "audio/toggvorbis.h"
#include "platform/filewriter.h"
#include "platform/rawfiles.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcAudio)

using AudioLibraries::TVorbisApi;

namespace {

// The comment fields written are cut here, as the tag editors of other players show no more.
constexpr qsizetype kOggCommentLimit = 128;
// The bit rate asked when the format names none.
constexpr uint32_t kOggDefaultBitRate = 128;
// Encoded pages are held in memory until they reach this many bytes, or until the stream closes.
constexpr qsizetype kOggWriteBlock = 65536;

class TAudioOGGClass : public TAudioClass
{
public:
    QString ClassName() const override { return QStringLiteral("TAudioOGG"); }
    bool CanHandle(const QString &fileName) const override
    {
        // The extension is tested first, so other files do not cause the libraries to be looked
        // up.
        return HasExtension(fileName, u".ogg") && AudioLibraries::Vorbis();
    }
    QString ClassDescription() const override { return QStringLiteral("OGG Vorbis audio"); }
    TAudioCapabilities Capabilities() const override { return {acDecode, acEncode}; }
    bool Available() const override { return AudioLibraries::Vorbis() != nullptr; }
    QString DefaultExtension(int index) const override
    {
        return index == 0 ? QStringLiteral("OGG") : QString();
    }
    std::unique_ptr<TAudioFormat> CreateAudioFormat() const override
    {
        return std::make_unique<TAudioOGGFormat>();
    }

protected:
    TAudio *NewObject() const override { return new TAudioOGG(*this); }
};

// Follows the fread convention the library expects: the result counts whole items of size bytes,
// and 0 stands for both the end and an error. The source pointer is not an address but the
// descriptor number itself, cast by DoOpenReadStream.
size_t oggReadCallback(void *buffer, size_t size, size_t count, void *source)
{
    const int fd = int(reinterpret_cast<intptr_t>(source));
    const size_t want = size * count;
    if (want == 0)
        return 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, want);
        // A signal can interrupt the read before any byte arrives; without the retry the library
        // would take that for a read error.
        if (got < 0 && errno == EINTR)
            continue;
        // errno tells the library an error from the end of the file.
        if (got < 0)
            return 0;
        return size_t(got) / size;
    }
}

// Keeps the fseek convention, 0 or -1, where lseek returns the new offset; passing that offset on
// would look like a failure.
int oggSeekCallback(void *source, ogg_int64_t offset, int whence)
{
    const int fd = int(reinterpret_cast<intptr_t>(source));
    return ::lseek(fd, off_t(offset), whence) < 0 ? -1 : 0;
}

long oggTellCallback(void *source)
{
    const int fd = int(reinterpret_cast<intptr_t>(source));
    return long(::lseek(fd, 0, SEEK_CUR));
}

// The value of the last comment named name (any letter case); empty when there is none.
QString oggCommentValue(const vorbis_comment *comments, const QByteArray &name)
{
    QString value;
    if (!comments)
        return value;
    for (int i = 0; i < comments->comments; ++i) {
        const QByteArray text(comments->user_comments[i], comments->comment_lengths[i]);
        const qsizetype equals = text.indexOf('=');
        // Comments have the form NAME=value, split at the first "=": "title=a=b" matches TITLE and
        // gives "a=b". An entry with no "=" or with nothing before it is passed over. The loop
        // does not stop at a match, so a later one replaces it.
        if (equals > 0 && text.left(equals).compare(name, Qt::CaseInsensitive) == 0)
            value = QString::fromUtf8(text.mid(equals + 1));
    }
    return value;
}

// At most kOggCommentLimit UTF-16 units, never half of a surrogate pair.
QString cutOggComment(const QString &text)
{
    if (text.size() <= kOggCommentLimit)
        return text;
    qsizetype size = kOggCommentLimit;
    // If unit 127 is the first half of a pair, its second half would fall beyond the cut, so 127
    // units are kept instead of 128.
    if (text.at(size - 1).isHighSurrogate())
        --size;
    return text.left(size);
}

} // namespace

// State of one open read stream. The library's structures hold pointers to each other, so the
// object stays at one heap address and only the pointer owning it is moved. The destructor's body
// runs before the members are destroyed, so ov_clear comes before the descriptor closes.
struct TAudioOGG::TDecoder
{
    const TVorbisApi *api = nullptr;
    OggVorbis_File file{};
    // Set only after ov_open_callbacks succeeds, as a failed open leaves nothing for ov_clear to
    // free.
    bool fileOpen = false;
    Platform::ScopedFd fd;
    int link = 0;  // the chained stream's link being read
    long rate = 0; // of the first link, which every link read must share
    int channels = 0;
    bool ended = false; // a link of another format was met

    ~TDecoder()
    {
        if (fileOpen)
            api->ov_clear(&file);
    }
};

// State of one open write stream, kept at a fixed heap address because the block points to the DSP
// state and that to the info. Each flag is set once its structure is ready, so an open that stops
// halfway frees just what it had set up. The destructor clears in reverse order, with the info
// last, since the others refer to it.
struct TAudioOGG::TEncoder
{
    const TVorbisApi *api = nullptr;
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    ogg_stream_state stream{};
    bool infoReady = false;
    bool commentReady = false;
    bool dspReady = false;
    bool blockReady = false;
    bool streamReady = false;
    std::unique_ptr<Platform::FileWriter> writer;
    QByteArray name;
    QByteArray pages; // encoded pages not yet written

    ~TEncoder()
    {
        if (streamReady)
            api->ogg_stream_clear(&stream);
        if (blockReady)
            api->vorbis_block_clear(&block);
        if (dspReady)
            api->vorbis_dsp_clear(&dsp);
        if (commentReady)
            api->vorbis_comment_clear(&comment);
        if (infoReady)
            api->vorbis_info_clear(&info);
    }
};

std::unique_ptr<TAudioFormat> TAudioOGGFormat::Create() const
{
    return std::make_unique<TAudioOGGFormat>();
}

const TAudioClass &AudioOGGClass()
{
    static const TAudioOGGClass audioClass;
    return audioClass;
}

TAudioOGG::TAudioOGG(const TAudioClass &audioClass)
    : TAudio(audioClass)
{}

TAudioOGG::~TAudioOGG()
{
    // Done here while this class's overrides and its decoder and encoder still exist; in the base
    // destructor they would be gone.
    CloseOpenStreams();
}

bool TAudioOGG::DoOpenReadStream(uint32_t &bufferSize)
{
    const TVorbisApi *api = AudioLibraries::Vorbis();
    if (!api) {
        SetLastError(QStringLiteral("The Ogg Vorbis libraries cannot be loaded"));
        return false;
    }
    auto decoder = std::make_unique<TDecoder>();
    decoder->api = api;
    // Our own descriptor from the name's bytes: the library never sees the name. Non-blocking,
    // so that a pipe named ".ogg" cannot hang the caller; only a regular file is read.
    decoder->fd.reset(
        ::open(Platform::PathBytes(StreamName()).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (decoder->fd.get() < 0) {
        SetLastError(Platform::ErrorText(errno));
        return false;
    }
    struct stat st = {};
    if (::fstat(decoder->fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        SetLastError(QStringLiteral("Not a regular file"));
        return false;
    }
    // The empty close callback leaves the descriptor to ScopedFd, so it is closed once, by its
    // owner.
    const ov_callbacks callbacks = {oggReadCallback, oggSeekCallback, nullptr, oggTellCallback};
    void *source = reinterpret_cast<void *>(intptr_t(decoder->fd.get()));
    const int result = api->ov_open_callbacks(source, &decoder->file, nullptr, 0, callbacks);
    if (result != 0) {
        SetLastError(QStringLiteral("Not an Ogg Vorbis file (%1)").arg(result));
        return false;
    }
    decoder->fileOpen = true;
    // The first link sets the format for the whole stream; DoReadFromStream compares later links
    // with the rate and channels kept here.
    const vorbis_info *info = api->ov_info(&decoder->file, 0);
    if (!info || info->channels <= 0 || info->rate <= 0) {
        SetLastError(QStringLiteral("The Ogg Vorbis stream has no format"));
        return false;
    }
    decoder->rate = info->rate;
    decoder->channels = info->channels;
    TAudioFormat &format = AudioFormat();
    format.SetChannels(uint16_t(info->channels));
    format.SetSampleRate(uint32_t(info->rate));
    // Vorbis has no sample width of its own; 16 is what DoReadFromStream asks ov_read for.
    format.SetBitsPerSample(16);
    // Link -1 means the whole file, all links added up. The total is in seconds and is kept in
    // milliseconds, so 2.5 becomes 2500; the library's negative error codes become 0.
    const double total = api->ov_time_total(&decoder->file, -1);
    fDuration = total > 0 ? uint32_t(std::llround(total * 1000)) : 0;
    const long bitRate = api->ov_bitrate(&decoder->file, -1);
    format.SetBitRate(bitRate > 0 ? uint32_t(bitRate) : 0);
    format.SetMaxBitRate(format.BitRate());
    format.SetVBR(false);

    const vorbis_comment *comments = api->ov_comment(&decoder->file, 0);
    TAudioTag &tag = AudioTag();
    tag.SetTitle(oggCommentValue(comments, "TITLE"));
    tag.SetArtist(oggCommentValue(comments, "ARTIST"));
    tag.SetAlbum(oggCommentValue(comments, "ALBUM"));
    tag.SetComment(oggCommentValue(comments, "COMMENT"));
    TOggVorbis header;
    QString genre;
    // The genre of the TOggVorbis reader comes first, and the plain GENRE comment serves when that
    // has none.
    if (header.ReadFromFile(StreamName()) && header.Valid())
        genre = header.Genre();
    tag.SetGenre(genre.isEmpty() ? oggCommentValue(comments, "GENRE") : genre);

    fDecoder = std::move(decoder);
    bufferSize = kBufferSize;
    return true;
}

bool TAudioOGG::DoReadFromStream(void *buffer, uint32_t &size)
{
    size = 0;
    TDecoder &decoder = *fDecoder;
    if (decoder.ended)
        return false;
    const TVorbisApi &api = *decoder.api;
    char *out = static_cast<char *>(buffer);
    const int frame = decoder.channels * 2;
    uint32_t filled = 0;
    // ov_read often returns less than was asked, so the loop goes on until not even one more frame
    // fits. For stereo a frame is 4 bytes. Since size is set to 0 on entry, a throw leaves the
    // caller with no bytes to use.
    while (kBufferSize - filled >= uint32_t(frame)) {
        int link = decoder.link;
        // The arguments after the length ask for little-endian, 2-byte, signed samples. The call
        // also stores in link the number of the link the samples came from.
        const long got
            = api.ov_read(&decoder.file, out + filled, int(kBufferSize - filled), 0, 2, 1, &link);
        // A hole is a gap in the data and not the end: the library has already moved past it, so
        // the next call goes on with the sound that follows.
        if (got == OV_HOLE) {
            qCInfo(lcAudio).noquote() << "A damaged part of" << StreamName() << "is skipped";
            continue;
        }
        if (got == OV_EREAD)
            throw EAudioError(QStringLiteral("Cannot read %1").arg(StreamName()));
        if (got < 0) {
            qCWarning(lcAudio).noquote() << StreamName() << "ends at a damaged link:" << got;
            // What was decoded before the damage is still returned by this call; the flag makes
            // the next call return false.
            decoder.ended = true;
            break;
        }
        if (got == 0) {
            decoder.ended = true;
            break;
        }
        // A file may be several streams one after another. Samples of a link that does not fit are
        // already in the buffer, but filled has not grown yet, so leaving the loop here drops
        // them. A link of the same format is simply joined on.
        if (link != decoder.link) {
            const vorbis_info *info = api.ov_info(&decoder.file, link);
            if (!info || info->rate != decoder.rate || info->channels != decoder.channels) {
                // Its PCM would not match the format the caller was given.
                qCWarning(lcAudio).noquote() << StreamName() << "is read up to its link" << link
                                             << "of" << (info ? info->rate : 0) << "Hz,"
                                             << (info ? info->channels : 0) << "channels";
                decoder.ended = true;
                break;
            }
            decoder.link = link;
        }
        filled += uint32_t(got);
    }
    const long instant = api.ov_bitrate_instant(&decoder.file);
    // The library gives 0 when it has no new value since the last call, and the earlier bit rate
    // then stays.
    if (instant > 0 && uint32_t(instant) != AudioFormat().BitRate())
        AudioFormat().SetBitRate(uint32_t(instant));
    size = filled;
    // The last, partly filled buffer still counts as a success; false comes only when no byte was
    // read.
    return size > 0;
}

bool TAudioOGG::DoSetReadStreamPosition(uint32_t milliseconds)
{
    TDecoder &decoder = *fDecoder;
    // The frame in whole numbers: a time in floating point can land one frame early.
    const ogg_int64_t frame = ogg_int64_t(milliseconds) * decoder.rate / 1000;
    if (decoder.api->ov_pcm_seek(&decoder.file, frame) != 0)
        return false;
    // Lets reading go on after the end was reached. A failed seek leaves the flag as it was. The
    // link needs no reset, as the next ov_read reports the one it reads from.
    decoder.ended = false;
    return true;
}

bool TAudioOGG::DoCloseReadStream()
{
    fDecoder.reset();
    return true;
}

// Finds a bit rate the encoder accepts and leaves encoder.info set up with it and the rates in
// fRates. On false the info has been cleared again and infoReady stays unset, so the destructor
// does not touch it.
bool TAudioOGG::chooseRates(TEncoder &encoder)
{
    const TVorbisApi &api = *encoder.api;
    const TAudioFormat &format = AudioFormat();
    const long channels = format.Channels();
    const long rate = long(format.SampleRate());
    const bool vbr = format.VBR();
    const long asked = long(format.BitRate() > 0 ? format.BitRate() : kOggDefaultBitRate) * 1000;
    auto attempt = [&](long nominal) {
        TEncoderRates rates;
        rates.nominal = nominal;
        // With VBR the maximum is raised to the nominal rate if it lies below it, and -1 leaves
        // the minimum open. Otherwise all three are equal, which asks for a constant rate.
        rates.maximum = vbr ? std::max(long(format.MaxBitRate()) * 1000, nominal) : nominal;
        rates.minimum = vbr ? -1 : nominal;
        api.vorbis_info_init(&encoder.info);
        if (api.vorbis_encode_init(
                &encoder.info, channels, rate, rates.maximum, rates.nominal, rates.minimum)
            == 0) {
            fRates = rates;
            encoder.infoReady = true;
            return true;
        }
        // A refused setup may have left data in the info, so it is cleared before the next attempt
        // initialises it again.
        api.vorbis_info_clear(&encoder.info);
        return false;
    };
    if (attempt(asked))
        return true;
    // The library's modes cover each rate and channel count within bounds of its own: the
    // nearest bit rate it takes, the lower one first.
    for (long step = 1000; step <= 1000000; step += 1000) {
        // From 128,000 the order is 127,000, 129,000, 126,000, 130,000 and so on. The test above 0
        // stops the downward side while the upward one goes on.
        if ((asked - step > 0 && attempt(asked - step)) || attempt(asked + step)) {
            qCWarning(lcAudio).noquote()
                << QStringLiteral("Ogg Vorbis takes no %1 kbit/s at %2 Hz, %3 channels: %4 kbit/s "
                                  "used for %5")
                       .arg(asked / 1000)
                       .arg(rate)
                       .arg(channels)
                       .arg(fRates.nominal / 1000)
                       .arg(StreamName());
            return true;
        }
    }
    return false;
}

// Must run after vorbis_comment_init and before the headers are made, because the comments are
// part of the second header packet.
void TAudioOGG::addComments(TEncoder &encoder)
{
    const TAudioTag &tag = AudioTag();
    const std::pair<const char *, QString> fields[] = {
        {"ARTIST", tag.Artist()},
        {"ALBUM", tag.Album()},
        {"TITLE", tag.Title()},
        {"COMMENT", tag.Comment()},
        {"GENRE", tag.Genre()},
        {"TRACKNUMBER", tag.Track()},
    };
    for (const auto &[name, value] : fields) {
        if (value.isEmpty())
            continue;
        const QByteArray text = cutOggComment(value).toUtf8();
        // The library copies the text, so the temporary UTF-8 bytes may go at the end of each
        // turn.
        encoder.api->vorbis_comment_add_tag(&encoder.comment, name, text.constData());
    }
}

bool TAudioOGG::DoOpenWriteStream(uint32_t &bufferSize)
{
    const TVorbisApi *api = AudioLibraries::Vorbis();
    if (!api) {
        SetLastError(QStringLiteral("The Ogg Vorbis libraries cannot be loaded"));
        return false;
    }
    const TAudioFormat &format = AudioFormat();
    const uint16_t bits = format.BitsPerSample();
    // The Vorbis header keeps the channel count in one byte, hence 255. The four widths are the
    // ones DoWriteToStream can convert.
    if (format.Channels() == 0 || format.Channels() > 255 || format.SampleRate() == 0
        || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        SetLastError(QStringLiteral("Cannot write %1 as Ogg Vorbis").arg(format.AsString()));
        return false;
    }
    auto encoder = std::make_unique<TEncoder>();
    encoder->api = api;
    if (!chooseRates(*encoder)) {
        SetLastError(QStringLiteral("Ogg Vorbis takes no bit rate at %1").arg(format.AsString()));
        return false;
    }
    api->vorbis_comment_init(&encoder->comment);
    encoder->commentReady = true;
    addComments(*encoder);
    if (api->vorbis_analysis_init(&encoder->dsp, &encoder->info) != 0) {
        SetLastError(QStringLiteral("The Ogg Vorbis encoder cannot start"));
        return false;
    }
    encoder->dspReady = true;
    api->vorbis_block_init(&encoder->dsp, &encoder->block);
    encoder->blockReady = true;
    // The serial number tells logical streams apart, so a random one keeps files distinct when
    // they are joined into a chain. The mask keeps the value from being negative as an int.
    api->ogg_stream_init(&encoder->stream,
                         int(QRandomGenerator::global()->generate() & 0x7FFFFFFF));
    encoder->streamReady = true;

    ogg_packet identification;
    ogg_packet comments;
    ogg_packet codebooks;
    api->vorbis_analysis_headerout(
        &encoder->dsp, &encoder->comment, &identification, &comments, &codebooks);
    // A decoder needs these three in this order: identification, comments, codebooks.
    api->ogg_stream_packetin(&encoder->stream, &identification);
    api->ogg_stream_packetin(&encoder->stream, &comments);
    api->ogg_stream_packetin(&encoder->stream, &codebooks);
    // The audio starts on a page of its own, as decoders expect.
    ogg_page page;
    while (api->ogg_stream_flush(&encoder->stream, &page) != 0) {
        // The page points into the stream's own buffers, which later calls reuse, so its bytes are
        // copied at once.
        encoder->pages.append(reinterpret_cast<const char *>(page.header), page.header_len);
        encoder->pages.append(reinterpret_cast<const char *>(page.body), page.body_len);
    }

    QByteArray folder;
    Platform::SplitPathBytes(Platform::PathBytes(StreamName()), folder, encoder->name);
    encoder->writer = std::make_unique<Platform::FileWriter>();
    // The output of a conversion can be made again: no sync, as for the WAV codec.
    encoder->writer->SetDurable(false);
    int error = encoder->writer->PinFolder(folder);
    if (error == 0)
        error = encoder->writer->Create(0666);
    // The headers are written at open, so a folder or disk that refuses data is noticed before any
    // sound is encoded.
    if (error == 0)
        error = encoder->writer->Write(encoder->pages);
    if (error != 0) {
        SetLastError(Platform::ErrorText(error));
        return false;
    }
    encoder->pages.clear();
    fEncoder = std::move(encoder);
    fDuration = 0;
    bufferSize = kBufferSize;
    return true;
}

bool TAudioOGG::writePages(bool last)
{
    TEncoder &encoder = *fEncoder;
    const TVorbisApi &api = *encoder.api;
    ogg_packet packet;
    ogg_page page;
    auto takePage = [&] {
        encoder.pages.append(reinterpret_cast<const char *>(page.header), page.header_len);
        encoder.pages.append(reinterpret_cast<const char *>(page.body), page.body_len);
    };
    // Each finished block goes through analysis and the bitrate manager, which may hand out
    // packets later than their block went in. Packets collect in the Ogg stream, and pageout gives
    // a page only once enough data is there. All three loops must run dry, or data would wait for
    // the next call.
    while (api.vorbis_analysis_blockout(&encoder.dsp, &encoder.block) == 1) {
        api.vorbis_analysis(&encoder.block, nullptr);
        api.vorbis_bitrate_addblock(&encoder.block);
        while (api.vorbis_bitrate_flushpacket(&encoder.dsp, &packet) == 1) {
            api.ogg_stream_packetin(&encoder.stream, &packet);
            while (api.ogg_stream_pageout(&encoder.stream, &page) != 0)
                takePage();
        }
    }
    if (last) {
        // Flush forces out the remainder as a page even when it is small. During the stream this
        // would only add page headers.
        while (api.ogg_stream_flush(&encoder.stream, &page) != 0)
            takePage();
    }
    // Pages are a few KB: written in larger blocks, for fewer system calls.
    if (encoder.pages.isEmpty() || (!last && encoder.pages.size() < kOggWriteBlock))
        return true;
    const int error = encoder.writer->Write(encoder.pages);
    encoder.pages.clear();
    if (error != 0) {
        SetLastError(Platform::ErrorText(error));
        return false;
    }
    return true;
}

bool TAudioOGG::DoWriteToStream(const void *buffer, uint32_t size)
{
    if (size > kBufferSize)
        throw EAudioError(QStringLiteral("Fixed Buffer size for writing expected"));
    TEncoder &encoder = *fEncoder;
    const TAudioFormat &format = AudioFormat();
    const int channels = format.Channels();
    const int width = format.BitsPerSample() / 8;
    const int frames = int(size / uint32_t(channels * width));
    // Passing 0 frames to vorbis_analysis_wrote means the end of the stream, so a buffer with less
    // than one frame must not get that far.
    if (frames == 0)
        return true;
    // The library lends one float array per channel, so interleaved samples are spread out here:
    // sample i of channel c goes to planes[c][i]. The values run from -1 up to 1.
    float **planes = encoder.api->vorbis_analysis_buffer(&encoder.dsp, frames);
    const auto *in = static_cast<const unsigned char *>(buffer);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c, in += width) {
            float value = 0;
            // Bytes are joined by hand as little-endian, so neither the machine's byte order nor
            // the buffer's alignment matters. The 24-bit case puts its bytes at the top of 32 bits
            // and shifts back to carry the sign down: bytes 00 00 C0 become -4,194,304, which
            // gives -0.5. In 8 bits 192 gives 0.5. The default case is 32 bits, the one width left
            // after the check at open.
            switch (width) {
            case 1: // unsigned, 128 the middle
                value = float(int(in[0]) - 128) / 128.0f;
                break;
            case 2:
                value = float(int16_t(in[0] | (in[1] << 8))) / 32768.0f;
                break;
            case 3:
                value = float(int32_t(uint32_t(in[0]) << 8 | uint32_t(in[1]) << 16
                                      | uint32_t(in[2]) << 24)
                              >> 8)
                        / 8388608.0f;
                break;
            default:
                value = float(double(int32_t(uint32_t(in[0]) | uint32_t(in[1]) << 8
                                             | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24))
                              / 2147483648.0);
                break;
            }
            planes[c][i] = value;
        }
    }
    encoder.api->vorbis_analysis_wrote(&encoder.dsp, frames);
    return writePages(false);
}

bool TAudioOGG::DoCloseWriteStream()
{
    if (!fEncoder)
        return false;
    // The 0 tells the encoder that no more samples come, so that writePages(true) can drain its
    // last blocks. That call still works on fEncoder, which is why the move to a local comes after
    // it.
    fEncoder->api->vorbis_analysis_wrote(&fEncoder->dsp, 0);
    const bool written = writePages(true);
    // Whatever happens, the encoder goes, and with its writer an unfinished file.
    const std::unique_ptr<TEncoder> encoder = std::move(fEncoder);
    if (!written)
        return false;
    // The file takes its name only after all pages were written; an earlier failure returns before
    // this.
    const int error = encoder->writer->CommitReplacing(encoder->name);
    if (error != 0) {
        SetLastError(Platform::ErrorText(error));
        return false;
    }
    return true;
}

// Fills format, duration and tag from the header reader alone, without opening a decoder. The
// sample width is given as 16 to agree with what a read stream delivers.
bool TAudioOGG::DoReadFileInfo()
{
    TOggVorbis header;
    // A file without a Vorbis header has no information to give.
    if (!header.ReadFromFile(StreamName()) || !header.Valid())
        return false;
    TAudioFormat &format = AudioFormat();
    format.SetChannels(header.ChannelModeID());
    format.SetSampleRate(header.SampleRate());
    format.SetBitsPerSample(16);
    fDuration = uint32_t(std::llround(header.Duration() * 1000));
    format.SetBitRate(header.BitRate());
    format.SetMaxBitRate(header.BitRate());
    format.SetVBR(false);
    TAudioTag &tag = AudioTag();
    tag.SetTitle(header.Title());
    tag.SetArtist(header.Artist());
    tag.SetAlbum(header.Album());
    tag.SetComment(header.Comment());
    tag.SetGenre(header.Genre());
    // 0 means the file names no track.
    tag.SetTrack(header.Track() > 0 ? QString::number(header.Track()) : QString());
    return true;
}
