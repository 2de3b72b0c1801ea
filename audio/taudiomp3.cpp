/*
 * Encodes 16-bit PCM into an MP3 file through libmp3lame, called through the function table that
 * AudioLibraries::Lame() returns. Opening a write stream checks the format, configures lame and
 * creates the file; each write encodes pieces into one reused output buffer, which writeOutput
 * passes to the file writer. Closing drains lame, appends the ID3v1 tag and only then gives the
 * file its name. The lame handle, the writer and the output buffer belong to the open stream, and
 * release() ends all three.
 */
#include "audio/taudiomp3.h"

#include "audio/taudiolibraries.h"
#include "platform/filewriter.h"
#include "platform/rawfiles.h"

#include <taglib/id3v1genres.h>

#include <algorithm>
#include <cstring>

using AudioLibraries::TLameApi;

namespace {

class TAudioMP3Class : public TAudioClass
{
public:
    QString ClassName() const override { return QStringLiteral("TAudioMP3"); }
    bool CanHandle(const QString &fileName) const override
    {
        // The extension is tested first, so a name with another ending does not cause the library
        // to be looked up.
        return HasExtension(fileName, u".mp3") && AudioLibraries::Lame();
    }
    QString ClassDescription() const override { return QStringLiteral("MP3 Audio format"); }
    TAudioCapabilities Capabilities() const override { return {acEncode}; }
    bool Available() const override { return AudioLibraries::Lame() != nullptr; }
    QString DefaultExtension(int index) const override
    {
        return index == 0 ? QStringLiteral("MP3") : QString();
    }
    std::unique_ptr<TAudioFormat> CreateAudioFormat() const override
    {
        return std::make_unique<TAudioMP3Format>();
    }

protected:
    TAudio *NewObject() const override { return new TAudioMP3(*this); }
};

// Latin-1 bytes of text, "?" for what Latin-1 has not, at most size of them, zero-filled.
void putId3Latin1(char *field, int size, const QString &text)
{
    std::memset(field, 0, std::size_t(size));
    int at = 0;
    // Walking code points, not UTF-16 units, makes a character outside the 16-bit range one "?"
    // instead of two.
    for (const char32_t code : text.toUcs4()) {
        if (at == size)
            break;
        field[at++] = code <= 0xFF ? char(code) : '?';
    }
}

// The ID3v1 genre number of a genre name in any letter case; 255 for none.
unsigned char id3GenreIndex(const QString &genre)
{
    if (genre.isEmpty())
        return 255;
    const TagLib::StringList names = TagLib::ID3v1::genreList();
    int index = 0;
    // A name's position in TagLib's list is its ID3v1 number, so index must advance for each name
    // passed over: "Blues" gives 0, "rock" matches "Rock" and gives 17.
    for (const TagLib::String &name : names) {
        if (QString::fromStdWString(name.toWString()).compare(genre, Qt::CaseInsensitive) == 0)
            return index < 255 ? (unsigned char)(index) : 255;
        ++index;
    }
    return 255;
}

} // namespace

std::unique_ptr<TAudioFormat> TAudioMP3Format::Create() const
{
    return std::make_unique<TAudioMP3Format>();
}

const TAudioClass &AudioMP3Class()
{
    static const TAudioMP3Class audioClass;
    return audioClass;
}

TAudioMP3::TAudioMP3(const TAudioClass &audioClass)
    : TAudio(audioClass)
{}

TAudioMP3::~TAudioMP3()
{
    // Done here and not left to the base destructor, where this class's overrides and members
    // would already be gone.
    CloseOpenStreams();
    release();
}

QByteArray TAudioMP3::ID3v1Tag(const TAudioTag &tag)
{
    // Starting from zeros leaves unused bytes valid. The fields follow each other without gaps:
    // title 3 to 32, artist 33 to 62, album 63 to 92, comment 97 to 124.
    QByteArray bytes(128, '\0');
    char *data = bytes.data();
    std::memcpy(data, "TAG", 3);
    putId3Latin1(data + 3, 30, tag.Title());
    putId3Latin1(data + 33, 30, tag.Artist());
    putId3Latin1(data + 63, 30, tag.Album());
    // The year (93 to 96) stays empty: the tag knows none.
    putId3Latin1(data + 97, 28, tag.Comment());
    // Byte 125 stays zero, which makes byte 126 the track number.
    bool ok = false;
    // "7/12" is cut to "7" and stored as 7. Text that is no number, 0 or 300 all end as byte 0,
    // which means no track.
    const int track = tag.Track().section(u'/', 0, 0).trimmed().toInt(&ok);
    data[126] = char(ok && track >= 1 && track <= 255 ? track : 0);
    data[127] = char(id3GenreIndex(tag.Genre()));
    return bytes;
}

void TAudioMP3::release()
{
    // May run with nothing open, or twice: the handle is tested, then nulled, so lame never gets
    // it a second time.
    if (fLame)
        AudioLibraries::Lame()->lame_close(fLame);
    fLame = nullptr;
    fWriter.reset();
    FOutputBuf.clear();
    FOutputBuf.shrink_to_fit();
}

bool TAudioMP3::DoOpenWriteStream(uint32_t &bufferSize)
{
    const TLameApi *api = AudioLibraries::Lame();
    if (!api) {
        SetLastError(QStringLiteral("The MP3 encoder library cannot be loaded"));
        return false;
    }
    const TAudioFormat &format = AudioFormat();
    // lame takes 16-bit values of one or two channels.
    if (format.BitsPerSample() != 16 || format.Channels() < 1 || format.Channels() > 2
        || format.SampleRate() == 0) {
        SetLastError(QStringLiteral("Cannot write %1 as MP3").arg(format.AsString()));
        return false;
    }
    // Ends whatever an earlier write stream left, since the next line overwrites the handle and
    // would leak its encoder.
    release();
    fLame = api->lame_init();
    if (!fLame) {
        SetLastError(QStringLiteral("The MP3 encoder cannot start"));
        return false;
    }
    api->lame_set_in_samplerate(fLame, int(format.SampleRate()));
    api->lame_set_num_channels(fLame, format.Channels());
    api->lame_set_mode(fLame, format.Channels() == 1 ? MONO : STEREO);
    api->lame_set_brate(fLame, int(format.BitRate()));
    if (format.VBR()) {
        api->lame_set_VBR(fLame, vbr_default);
        api->lame_set_VBR_q(fLame, 0);
        api->lame_set_VBR_min_bitrate_kbps(fLame, int(format.BitRate()));
        api->lame_set_VBR_max_bitrate_kbps(fLame, int(format.MaxBitRate()));
    }
    // lame's VBR tag is a frame at the head of the file that must be filled in after encoding,
    // while the output here is only appended.
    api->lame_set_bWriteVbrTag(fLame, 0);
    // lame checks and applies the settings in this call, so every setter has to come before it.
    const int result = api->lame_init_params(fLame);
    if (result < 0) {
        SetLastError(QStringLiteral("The MP3 encoder refuses %1, code:%2")
                         .arg(format.AsString())
                         .arg(result));
        release();
        return false;
    }
    // lame's bound for the output of num samples: 1.25 x num + 7,200 bytes.
    FOutputBuf.resize(kChunkFrames * 5 / 4 + 7200);
    // With 4,608 frames to a chunk, the output buffer has 5,760 + 7,200 = 12,960 bytes, and this
    // one holds 9,216 values for stereo.
    fSamples.resize(kChunkFrames * format.Channels());

    QByteArray folder;
    Platform::SplitPathBytes(Platform::PathBytes(StreamName()), folder, fWriteName);
    fWriter = std::make_unique<Platform::FileWriter>();
    // The output of a conversion can be made again: no sync, as for the WAV codec.
    fWriter->SetDurable(false);
    int error = fWriter->PinFolder(folder);
    if (error == 0)
        error = fWriter->Create(0666);
    if (error != 0) {
        SetLastError(Platform::ErrorText(error));
        release();
        return false;
    }
    // One full chunk in bytes: 4,608 x 2 x 2 = 18,432 for stereo, 9,216 for mono.
    bufferSize = kChunkFrames * format.Channels() * 2;
    return true;
}

void TAudioMP3::writeOutput(int bytes)
{
    // lame keeps samples back until it has enough for an MP3 frame, so 0 bytes from a call is
    // normal.
    if (bytes <= 0)
        return;
    const int error
        = fWriter->Write(reinterpret_cast<const char *>(FOutputBuf.data()), std::size_t(bytes));
    if (error != 0)
        throw EAudioError(
            QStringLiteral("Error writing stream: %1").arg(Platform::ErrorText(error)));
}

bool TAudioMP3::DoWriteToStream(const void *buffer, uint32_t size)
{
    const TLameApi &api = *AudioLibraries::Lame();
    const uint32_t frame = uint32_t(AudioFormat().Channels()) * 2;
    const auto *data = static_cast<const char *>(buffer);
    // A chunk larger than ours is taken in pieces: the output buffer is sized for one.
    while (size >= frame) {
        // A stereo buffer of 40,000 bytes is 10,000 frames, taken as 4,608, 4,608 and 784.
        const uint32_t frames = std::min(size / frame, kChunkFrames);
        std::memcpy(fSamples.data(), data, frames * frame);
        // The interleaved call always reads two channels: mono goes through the plain one.
        const int result = frame == 2 ? api.lame_encode_buffer(fLame,
                                                               fSamples.data(),
                                                               fSamples.data(),
                                                               int(frames),
                                                               FOutputBuf.data(),
                                                               int(FOutputBuf.size()))
                                      : api.lame_encode_buffer_interleaved(fLame,
                                                                           fSamples.data(),
                                                                           int(frames),
                                                                           FOutputBuf.data(),
                                                                           int(FOutputBuf.size()));
        if (result < 0)
            throw EAudioError(QStringLiteral("Error reading stream, code:%1").arg(result));
        // The next piece overwrites the output buffer, so its bytes go to the file first.
        writeOutput(result);
        data += frames * frame;
        size -= frames * frame;
    }
    return true;
}

bool TAudioMP3::DoCloseWriteStream()
{
    if (!fLame || !fWriter)
        return false;
    const TLameApi &api = *AudioLibraries::Lame();
    // The encoder and an unfinished file go on every way out.
    struct TRelease
    {
        TAudioMP3 *owner;
        ~TRelease() { owner->release(); }
    } guard{this};
    // Brings out the samples lame still holds; without it the end of the sound would be missing.
    const int flushed = api.lame_encode_flush(fLame, FOutputBuf.data(), int(FOutputBuf.size()));
    if (flushed < 0)
        throw EAudioError(QStringLiteral("Error deinitializing stream, code:%1").arg(flushed));
    writeOutput(flushed);
    const int closed = api.lame_close(fLame);
    // Nulled before the result is tested, so that the guard does not close the handle again when
    // the throw unwinds.
    fLame = nullptr;
    if (closed != 0)
        throw EAudioError(QStringLiteral("Error closing stream, code:%1").arg(closed));
    // Readers look for an ID3v1 tag in the last 128 bytes of a file, so it follows the flushed
    // audio and nothing may be written after it.
    const QByteArray tag = ID3v1Tag(AudioTag());
    int error = fWriter->Write(tag);
    if (error == 0)
        error = fWriter->CommitReplacing(fWriteName);
    if (error != 0)
        throw EAudioError(
            QStringLiteral("Error writing stream: %1").arg(Platform::ErrorText(error)));
    return true;
}
