/*
 * Decodes WMA, MP3, FLAC, M4A and AAC through FFmpeg and encodes WMA into an ASF file. For
 * reading, a decoder object does the work. For writing, PCM goes into an encoder, which hands
 * finished packets to a callback that passes them to the muxer, and the muxer writes through a
 * file object of ours. These three depend on each other, so they are set up in a fixed order and
 * released together. Tags are read ahead of decoding, but written only once the encoded file is
 * closed.
 */
#include "audio/taudiowma.h"

#include "audio/tffmpeg.h"
#include "audio/tmusictags.h"
#include "platform/rawfiles.h"

#include <taglib/asffile.h>

#include <algorithm>
#include <iterator>

namespace {

constexpr uint32_t kReadBufferSize = 16384;
constexpr uint32_t kWriteBufferSize = 8192;
// The longest tag text the header attributes take.
constexpr int kMaxTagLength = 259;

// One encoder setting with its identifier. The row number is the TWMAProfile value, so rows must
// keep the order of that enumeration. The numbers stand as channels, bit rate, sample rate, while
// the encoder's Open takes sample rate, channels, bit rate.
struct TProfileRow
{
    const char *guid;
    TWMAProfileParameters parameters;
};

// FFmpeg's WMA encoders refuse less than 24 kbit/s: the 6 and 16 kbit/s profiles get that.
const TProfileRow kProfiles[kWMAProfileCount] = {
    {"D508978A-11A0-4D15-B0DA-ACDC99D4F890", {"wmav1", 1, 24000, 8000}},
    {"0F4BE81F-D57D-41E1-B2E3-2FAD986BFEC2", {"wmav1", 1, 24000, 16000}},
    {"7FA57FC8-6EA4-4645-8ABF-B6E5A8F814A1", {"wmav1", 1, 28800, 22050}},
    {"22FCF466-AA40-431F-A289-06D0EA1A1E40", {"wmav1", 2, 28800, 22050}},
    {"E8026F87-E905-4594-A3C7-00D00041D1D9", {"wmav1", 2, 56000, 44100}},
    {"4820B3F7-CBEC-41DC-9391-78598714C8E5", {"wmav1", 2, 64000, 44100}},
    {"0EFA0EE3-9E64-41E2-837F-3C0038F327BA", {"wmav1", 2, 96000, 44100}},
    {"93DDBE12-13DC-4E32-A35E-40378E34279A", {"wmav1", 2, 128000, 44100}},
    {"EABA9FBF-B64F-49B3-AA0C-73FBDD150AD0", {"wmav2", 1, 24000, 8000}},
    {"C012A833-A03B-44A5-96DC-ED95CC65582D", {"wmav2", 1, 28800, 22050}},
    {"E96D67C9-1A39-4DC4-B900-B1184DC83620", {"wmav2", 2, 28800, 22050}},
    {"674EE767-0949-4FAC-875E-F4C9C292013B", {"wmav2", 2, 56000, 44100}},
    {"91DEA458-9D60-4212-9C59-D40919C939E4", {"wmav2", 2, 64000, 44100}},
    {"B29CFFC6-F131-41DB-B5E8-99D8B0B945F4", {"wmav2", 2, 64000, 44100}},
    {"A9D4B819-16CC-4A59-9F37-693DBB0302D6", {"wmav2", 2, 96000, 44100}},
    {"C64CF5DA-DF45-40D3-8027-DE698D68DC66", {"wmav2", 2, 128000, 44100}},
    {"7EA3126D-E1BA-4716-89AF-F65CEE0C0C67", {"wmav2", 1, 28800, 22050}},
    {"7E4CAB5C-35DC-45BB-A7C0-19B28070D0CC", {"wmav2", 2, 28800, 22050}},
    {"60907F9F-B352-47E5-B210-0EF1F47E9F9D", {"wmav2", 2, 32000, 32000}},
    {"5EE06BE5-492B-480A-8A8F-12F373ECF9D4", {"wmav2", 2, 48000, 32000}},
    {"09BB5BC4-3176-457F-8DD6-3CD919123E2D", {"wmav2", 2, 64000, 44100}},
    {"1FC81930-61F2-436F-9D33-349F2A1C0F10", {"wmav2", 2, 96000, 44100}},
    {"407B9450-8BDC-4EE5-88B8-6F527BD941F2", {"wmav2", 2, 128000, 44100}},
};

// Profile index by quality (aqPhone .. aqStudio) and version.
const int kQualityProfiles[8][3] = {
    {wp_V40_6VoiceAudio, wp_V70_6VoiceAudio, wp_V70_6VoiceAudio},             // aqPhone
    {wp_V40_6VoiceAudio, wp_V70_6VoiceAudio, wp_V70_6VoiceAudio},             // aqVoice
    {wp_V40_16AMRadio, wp_V70_288FMRadioMono, wp_V80_32StereoAudio},          // aqAMRadio
    {wp_V40_288FMRadioStereo, wp_V70_288FMRadioStereo, wp_V80_48StereoAudio}, // aqFMRadio
    {wp_V40_64Audio, wp_V70_64AudioISDN, wp_V80_64StereoAudio},               // aqTape
    {wp_V40_96Audio, wp_V70_64Audio, wp_V80_96StereoAudio},                   // aqHifi
    {wp_V40_96Audio, wp_V70_96Audio, wp_V80_96StereoAudio},                   // aqCD
    {wp_V40_128Audio, wp_V70_128Audio, wp_V80_128StereoAudio},                // aqStudio
};

// What the codec reads: its own kind first (the one it writes), then what FFmpeg's decoders read
// through the same path.
const char16_t *const kExtensions[] = {u".wma", u".mp3", u".flac", u".m4a", u".aac"};

bool isOneOf(const QString &fileName)
{
    return std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](const char16_t *e) {
        return TAudioClass::HasExtension(fileName, QStringView(e));
    });
}

const QString kReadError = QStringLiteral("A problem occurred with a call within the method.");
const QString kEncoderError = QStringLiteral("The method failed for an unspecified reason.");

class TAudioWMAClass : public TAudioClass
{
public:
    QString ClassName() const override { return QStringLiteral("TAudioWMA"); }
    bool CanHandle(const QString &fileName) const override
    {
        if (TAudioClass::CanHandle(fileName))
            return false;
        if (!isOneOf(fileName))
            return false;
        // Only the name and the presence of FFmpeg count; the file is not opened. Whether it can
        // really be decoded shows when the stream is opened.
        return FFmpegApi() != nullptr;
    }
    QString ClassDescription() const override { return QStringLiteral("Windows Media Audio"); }
    TAudioCapabilities Capabilities() const override { return {acDecode, acEncode}; }
    bool Available() const override
    {
        // Both encoders are required because the profile table uses both: with only one of them
        // some profiles could not be written.
        return TFFmpegEncoder::Available("wmav2") && TFFmpegEncoder::Available("wmav1");
    }
    QString DefaultExtension(int index) const override
    {
        if (index < 0 || index >= int(std::size(kExtensions)))
            return QString();
        // Skips the dot, so index 3 gives "M4A". Index 0 is the one extension that is also
        // written.
        return QString::fromUtf16(kExtensions[index] + 1).toUpper();
    }
    // An ASF stream named ".mp3" or ".flac" plays nowhere: those names are for reading.
    bool WritesExtension(int index) const override { return index == 0; }
    std::unique_ptr<TAudioFormat> CreateAudioFormat() const override
    {
        return std::make_unique<TAudioWMAFormat>();
    }

protected:
    TAudio *NewObject() const override { return new TAudioWMA(*this); }
};

} // namespace

QUuid WMAProfileGuid(TWMAProfile profile)
{
    // The index is not checked here or in WMAProfileParameters: the profile must be below
    // kWMAProfileCount.
    return QUuid::fromString(QLatin1String(kProfiles[profile].guid));
}

TWMAProfileParameters WMAProfileParameters(TWMAProfile profile)
{
    return kProfiles[profile].parameters;
}

int WMAProfileForQuality(TAudioQuality quality, TWMAVersion version)
{
    // Custom has no row in the table, so it is sorted out before the lookup; -1 tells the caller
    // to keep its profile. Otherwise the row is counted from aqPhone and the version picks the
    // column: aqCD with version index 2 gives wp_V80_96StereoAudio.
    if (quality == aqCustom)
        return -1;
    return kQualityProfiles[quality - aqPhone][version];
}

// The profile and its identifier are set together, so that they never name different settings.
void TAudioWMAFormat::SetProfile(TWMAProfile value)
{
    fProfile = value;
    fProfileID = WMAProfileGuid(value);
}

void TAudioWMAFormat::SetQuality(TAudioQuality value)
{
    TAudioFormat::SetQuality(value);
    // The version set at this moment decides which profile the quality stands for. With custom
    // quality the present profile stays.
    const int profile = WMAProfileForQuality(value, fWMAVersion);
    if (profile >= 0)
        SetProfile(TWMAProfile(profile));
}

std::unique_ptr<TAudioFormat> TAudioWMAFormat::Create() const
{
    return std::make_unique<TAudioWMAFormat>();
}

TAudioWMA::TAudioWMA(const TAudioClass &audioClass)
    : TAudio(audioClass)
{}

TAudioWMA::~TAudioWMA()
{
    // Closing comes first, while the overrides of this class can still be reached, and lets an
    // open write stream finish its file. freeWriter then releases what may be left.
    CloseOpenStreams();
    freeWriter();
}

bool TAudioWMA::DoOpenReadStream(uint32_t &bufferSize)
{
    // Cleared before reading, so that a file without tags does not show those of the file opened
    // before.
    TAudioTag &tag = AudioTag();
    tag.SetTitle(QString());
    tag.SetArtist(QString());
    tag.SetGenre(QString());
    tag.SetAlbum(QString());
    TMusicInfo info;
    // Finding no tags is no failure here: the decoder alone decides whether the file can be
    // played.
    const bool described = ReadMusicInfo(StreamPath(), info);
    if (described) {
        tag.SetTitle(info.title);
        tag.SetArtist(info.artist);
        tag.SetGenre(info.genre);
        tag.SetAlbum(info.album);
    }
    auto reader = std::make_unique<TFFmpegDecoder>();
    QString error;
    // The reader is still a local here, so raising releases it and leaves SyncReader as it was.
    if (reader->Open(StreamPath(), nullptr, error) != TFFmpegDecoder::TOpen::Ok)
        throw EAudioError(error);
    // An MP3's container length counts the encoder's delay and padding as well.
    fDuration = Time
        = described && info.exactDuration ? info.duration100ns : reader->Duration100ns();
    // Describes what the decoder delivers. The depth is set to 16 bits for every source, a 24-bit
    // FLAC included.
    AudioFormat().SetSampleRate(uint32_t(reader->SampleRate()));
    AudioFormat().SetChannels(uint16_t(reader->Channels()));
    AudioFormat().SetBitsPerSample(16);
    SyncReader = std::move(reader);
    bufferSize = kReadBufferSize;
    return true;
}

bool TAudioWMA::DoReadFromStream(void *buffer, uint32_t &size)
{
    if (!SyncReader)
        return false;
    uint32_t got = 0;
    // The amount comes from the stream's buffer size, or 16384 when none is set, and not from the
    // size passed in. The buffer must be at least that large.
    if (!SyncReader->Read(buffer, BufferSize() ? BufferSize() : kReadBufferSize, got, kReadError)) {
        size = 0;
        return false;
    }
    size = got;
    return true;
}

bool TAudioWMA::DoSetReadStreamPosition(uint32_t milliseconds)
{
    return SyncReader && SyncReader->Seek(milliseconds);
}

bool TAudioWMA::DoCloseReadStream()
{
    SyncReader.reset();
    return true;
}

// The order follows who uses whom: the encoder's callback uses the muxer and the file, and the
// muxer holds a pointer to the file's I/O context. The file therefore goes last. Parts that were
// never set up are skipped, so this also serves a half-finished open and repeated calls.
void TAudioWMA::freeWriter()
{
    if (Writer)
        Writer->Close();
    Writer.reset();
    if (fMuxer) {
        if (const TFFmpegApi *api = FFmpegApi())
            api->avformat_free_context(fMuxer);
        fMuxer = nullptr;
    }
    fOutput.reset();
}

bool TAudioWMA::DoOpenWriteStream(uint32_t &bufferSize)
{
    const TFFmpegApi *api = FFmpegApi();
    if (!api)
        throw EAudioError(QStringLiteral("FFmpeg is not available"));
    // The cast is unchecked and relies on the format object being the one that TAudioWMAClass
    // creates.
    const auto &format = static_cast<const TAudioWMAFormat &>(AudioFormat());
    const TWMAProfileParameters parameters = WMAProfileParameters(format.Profile());
    auto encoder = std::make_unique<TFFmpegEncoder>();
    QString error;
    // Takes the format the profile asks for and the format of the PCM the caller will write. It
    // comes before the output is opened, so settings the encoder refuses leave the file untouched.
    if (!encoder->Open(
            {parameters.codec, parameters.sampleRate, parameters.channels, parameters.bitRate},
            AudioFormat(),
            error))
        throw EAudioError(error);
    auto output = std::make_unique<TFFmpegFile>();
    if (!output->Open(StreamPath(), true))
        throw EAudioError(Platform::ErrorText(output->Error()));
    AVFormatContext *muxer = nullptr;
    // The container is named outright because no file name is given from which FFmpeg could guess
    // it.
    if (api->avformat_alloc_output_context2(&muxer, nullptr, "asf", nullptr) < 0 || !muxer)
        throw EAudioError(QStringLiteral("Cannot allocate buffer..."));
    // From here on the members own everything, so each failure below has to call freeWriter before
    // raising. Up to this point the locals clean up after themselves.
    fMuxer = muxer;
    fOutput = std::move(output);
    Writer = std::move(encoder);
    muxer->pb = fOutput->Context();
    // Tells FFmpeg that the I/O context belongs to the caller. Both it and pb must be set before
    // the header is written, which is the first output.
    muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVStream *stream = api->avformat_new_stream(muxer, nullptr);
    if (!stream || api->avcodec_parameters_from_context(stream->codecpar, Writer->Context()) < 0) {
        freeWriter();
        throw EAudioError(QStringLiteral("Cannot allocate buffer..."));
    }
    // Only a wish: writing the header may replace it with a time base that suits the container.
    // The callback therefore reads the stream's value again for each packet.
    stream->time_base = Writer->Context()->time_base;
    const int header = api->avformat_write_header(muxer, nullptr);
    if (header < 0) {
        error = FFmpegErrorText(header);
        freeWriter();
        throw EAudioError(error);
    }
    const AVRational codecBase = Writer->Context()->time_base;
    // Runs inside Writer->Write and Writer->Finish, so what it raises comes out of those calls.
    // With a codec time base of 1/44100 and a stream time base of 1/1000, a time stamp of 44100
    // becomes 1000.
    Writer->SetSink([this, api, codecBase](AVPacket *packet) {
        AVStream *out = fMuxer->streams[0];
        api->av_packet_rescale_ts(packet, codecBase, out->time_base);
        packet->stream_index = 0;
        // The muxer takes over the packet's data, even when it fails, so the packet must not be
        // used after this call.
        const int written = api->av_interleaved_write_frame(fMuxer, packet);
        // A write error of the file (a full disk) shows at once, not only at the end.
        if (fOutput->Error() != 0)
            throw EAudioError(Platform::ErrorText(fOutput->Error()));
        if (written < 0)
            throw EAudioError(kEncoderError);
    });
    TimeBytes = 0;
    Time = 0;
    bufferSize = kWriteBufferSize;
    return true;
}

bool TAudioWMA::DoWriteToStream(const void *buffer, uint32_t size)
{
    if (!Writer)
        return false;
    Writer->Write(buffer, size, kEncoderError);
    TimeBytes += size;
    // The time of the next sample, in 100-nanosecond units.
    const uint32_t perSecond = AudioFormat().BytesPerSecond();
    // The wide type keeps the product from overflowing: 64 signed bits would be exceeded after
    // about 922 GB of PCM. At 176400 bytes a second, 176400 bytes give 10000000, which is one
    // second.
    Time = perSecond ? int64_t(__int128(TimeBytes) * 10000000 / perSecond) : 0;
    return true;
}

bool TAudioWMA::DoCloseWriteStream()
{
    // Nothing was opened, or it was closed already, and that counts as success.
    if (!Writer)
        return true;
    const TFFmpegApi *api = FFmpegApi();
    try {
        // Brings out the packets the encoder still holds. They pass through the callback to the
        // muxer, so this must come before the trailer.
        Writer->Finish(kEncoderError);
    } catch (...) {
        freeWriter();
        throw;
    }
    // The result is only noted and judged after the cleanup, so encoder, muxer and file are
    // released whether or not the trailer succeeded.
    const bool ended = api->av_write_trailer(fMuxer) >= 0;
    Writer->Close();
    // Must follow the trailer, which still writes through this file. Its own error is checked too,
    // since a file can fail as late as on closing.
    const int closeError = fOutput->Close();
    freeWriter();
    if (!ended || closeError != 0)
        throw EAudioError(QStringLiteral("Cannot end writer"));
    // The tag library opens the file by itself and rewrites parts of it, so our own handle has to
    // be closed by now.
    writeTags();
    return true;
}

void TAudioWMA::writeTags()
{
    TagLib::ASF::File file(StreamPath().constData());
    // A file the tag library cannot open keeps no tags; the encoding itself is done.
    if (!file.isValid() || file.readOnly() || !file.tag())
        return;
    const auto text = [](const QString &value) {
        // The cut is made in UTF-16 units, before the conversion. The encoding must be named,
        // because TagLib takes a std::string for Latin-1 by default.
        return TagLib::String(value.left(kMaxTagLength).toStdString(), TagLib::String::UTF8);
    };
    TagLib::ASF::Tag *tag = file.tag();
    const TAudioTag &values = AudioTag();
    tag->setTitle(text(values.Title()));
    tag->setArtist(text(values.Artist())); // "Author"
    tag->setGenre(text(values.Genre()));   // "WM/Genre"
    tag->setAlbum(text(values.Album()));   // "WM/AlbumTitle"
    file.save();
}

// Fills tags, format and duration without opening a stream. FFmpeg is required even for MP3 and
// WMA, whose details come from the tag reader alone.
bool TAudioWMA::DoReadFileInfo()
{
    if (!FFmpegApi())
        return false;
    TMusicInfo info;
    AudioTag().SetTitle(QString());
    AudioTag().SetArtist(QString());
    AudioTag().SetGenre(QString());
    AudioTag().SetAlbum(QString());
    AudioTag().SetTrack(QString());
    // A file that is no music at all tells nothing: the caller must not show it as music.
    const bool described = ReadMusicInfo(StreamPath(), info);
    const QString name = StreamName();
    if (!TAudioClass::HasExtension(name, u".mp3") && !TAudioClass::HasExtension(name, u".wma")) {
        // TagLib gives the tags of FLAC and MP4 (raw AAC has none), the decoder the format: the
        // MP4 header names two channels for mono AAC.
        TFFmpegDecoder probe;
        QString error;
        if (probe.Open(StreamPath(), nullptr, error) != TFFmpegDecoder::TOpen::Ok)
            return false;
        // Replaces just these three values. Tags, bit rate and the VBR mark stay as the tag reader
        // left them; where it found nothing, as with raw AAC, the file still counts as music
        // because the decoder opened it.
        info.sampleRate = uint32_t(probe.SampleRate());
        info.channels = uint16_t(probe.Channels());
        info.duration100ns = probe.Duration100ns();
    } else if (!described) {
        return false;
    }
    AudioTag().SetTitle(info.title);
    AudioTag().SetTrack(info.track);
    AudioTag().SetArtist(info.artist);
    AudioTag().SetGenre(info.genre);
    AudioTag().SetAlbum(info.album);
    AudioFormat().SetSampleRate(info.sampleRate);
    AudioFormat().SetChannels(info.channels);
    AudioFormat().SetBitsPerSample(16);
    AudioFormat().SetBitRate(info.bitRate);
    AudioFormat().SetVBR(info.vbr);
    // In units of 100 nanoseconds, as when a stream is opened: 30 seconds are 300000000.
    fDuration = Time = info.duration100ns;
    return true;
}

const TAudioClass &AudioWMAClass()
{
    static const TAudioWMAClass instance;
    return instance;
}
