/*
 * Fills a TMusicInfo with the tags and stream figures of one music file, and decodes the first
 * MPEG audio frame itself where that tells more than TagLib does. ReadMusicInfo clears the result,
 * accepts regular files and hands the path to one of three readers picked by extension. Each
 * reader lets TagLib parse the file, copies the text fields and converts the units. The MP3 reader
 * also fetches the first frame's raw bytes and passes that one buffer to the three Mpeg functions,
 * which keep no state and check the frame header for themselves.
 */
#include "audio/tmusictags.h"

#include "platform/rawfiles.h"

#include <taglib/asffile.h>
#include <taglib/fileref.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

#include <QStringView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString fromTag(const TagLib::String &text)
{
    // Both ends must speak UTF-8: to8Bit(true) encodes to it and fromStdString decodes from it, so
    // text outside Latin-1 survives.
    return QString::fromStdString(text.to8Bit(true));
}

// The first non-empty value of the names, in order.
template<typename Lookup>
QString firstOf(std::initializer_list<const char *> names, Lookup lookup)
{
    // The lookup runs name by name and stops at the first hit; a name that is present but empty
    // counts as missing.
    for (const char *name : names) {
        const QString value = lookup(name);
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

// Turns the first value of an attribute into text, numbers in decimal. Types other than text and
// the three integer kinds give an empty string, the same as a missing attribute; asfHas tells
// those two apart.
QString asfText(const TagLib::ASF::Tag *tag, const char *name)
{
    const TagLib::ASF::AttributeListMap &map = tag->attributeListMap();
    const auto found = map.find(name);
    if (found == map.end() || found->second.isEmpty())
        return QString();
    const TagLib::ASF::Attribute &value = found->second.front();
    switch (value.type()) {
    case TagLib::ASF::Attribute::UnicodeType:
        return fromTag(value.toString());
    case TagLib::ASF::Attribute::DWordType:
        return QString::number(value.toUInt());
    case TagLib::ASF::Attribute::QWordType:
        return QString::number(value.toULongLong());
    case TagLib::ASF::Attribute::WordType:
        return QString::number(value.toUShort());
    default:
        return QString();
    }
}

bool asfHas(const TagLib::ASF::Tag *tag, const char *name)
{
    const TagLib::ASF::AttributeListMap &map = tag->attributeListMap();
    const auto found = map.find(name);
    return found != map.end() && !found->second.isEmpty();
}

bool readAsf(const QByteArray &path, TMusicInfo &info)
{
    TagLib::ASF::File file(path.constData());
    if (!file.isValid() || !file.audioProperties())
        return false;
    if (const TagLib::ASF::Tag *tag = file.tag()) {
        // Title and Author are taken from fields of TagLib's tag, the other names from its
        // attribute map; the lambda hides that difference so that firstOf can mix both kinds.
        const auto attribute = [tag](const char *name) -> QString {
            if (QByteArrayView(name) == "Title")
                return fromTag(tag->title());
            if (QByteArrayView(name) == "Author")
                return fromTag(tag->artist());
            return asfText(tag, name);
        };
        info.title = attribute("Title");
        info.artist = firstOf({"WM/AlbumArtist", "Author", "WM/OriginalArtist"}, attribute);
        info.genre = attribute("WM/Genre");
        info.album = firstOf({"WM/AlbumTitle", "WM/OriginalAlbumTitle"}, attribute);
        // Today's tools write only WM/TrackNumber.
        if (asfHas(tag, "WM/Track"))
            info.track = MusicTrackText(asfText(tag, "WM/Track"));
        else if (asfHas(tag, "WM/TrackNumber"))
            info.track = MusicTrackText(asfText(tag, "WM/TrackNumber"));
    }
    const TagLib::ASF::Properties *properties = file.audioProperties();
    info.sampleRate = uint32_t(properties->sampleRate());
    info.channels = uint16_t(properties->channels());
    // TagLib counts in kilobits per second and milliseconds; TMusicInfo holds bits per second and
    // 100-nanosecond units, so 1,500 ms becomes 15,000,000.
    info.bitRate = uint32_t(properties->bitrate()) * 1000;
    info.vbr = false;
    info.duration100ns = int64_t(properties->lengthInMilliseconds()) * 10000;
    return true;
}

QString id3v2Text(TagLib::ID3v2::Tag *tag, const char *frame)
{
    // A frame id the tag lacks gives an empty list, on which front() must not be called.
    const TagLib::ID3v2::FrameList &frames = tag->frameListMap()[frame];
    return frames.isEmpty() ? QString() : fromTag(frames.front()->toString());
}

// Returns fewer than size bytes when the file ends first and none on an error, so callers must
// check the length.
QByteArray readBytes(const QByteArray &path, long offset, int size)
{
    Platform::ScopedFd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return QByteArray();
    QByteArray bytes(size, '\0');
    const ssize_t got = ::pread(fd.get(), bytes.data(), std::size_t(size), offset);
    bytes.resize(got > 0 ? qsizetype(got) : 0);
    return bytes;
}

bool readMpeg(const QByteArray &path, TMusicInfo &info)
{
    TagLib::MPEG::File file(path.constData());
    if (!file.isValid() || !file.audioProperties())
        return false;
    // Audio has a first frame; a file without one is no MP3, whatever its name.
    const long frameAt = file.firstFrameOffset();
    if (frameAt < 0)
        return false;
    // 512 bytes cover every field read below: with a CRC, the longest side information and all
    // optional Xing fields, the delay and padding end at byte 182.
    const QByteArray frame = readBytes(path, frameAt, 512);
    // A frame starts with eleven set bits: all of byte 0 and the top three of byte 1.
    if (frame.size() < 4 || uchar(frame.at(0)) != 0xFF || (uchar(frame.at(1)) & 0xE0) != 0xE0)
        return false;
    // The two tag versions are not merged: with an ID3v2 tag present, a field it leaves empty
    // stays empty even if an ID3v1 tag has it.
    if (file.hasID3v2Tag()) {
        TagLib::ID3v2::Tag *tag = file.ID3v2Tag();
        const auto attribute = [tag](const char *name) -> QString {
            // The frames the Windows Media runtime answers these names from.
            const QByteArrayView key(name);
            if (key == "Title")
                return id3v2Text(tag, "TIT2");
            if (key == "WM/AlbumArtist")
                return id3v2Text(tag, "TPE2");
            if (key == "Author")
                return id3v2Text(tag, "TPE1");
            if (key == "WM/OriginalArtist")
                return id3v2Text(tag, "TOPE");
            if (key == "WM/AlbumTitle")
                return id3v2Text(tag, "TALB");
            if (key == "WM/OriginalAlbumTitle")
                return id3v2Text(tag, "TOAL");
            return QString();
        };
        info.title = attribute("Title");
        info.artist = firstOf({"WM/AlbumArtist", "Author", "WM/OriginalArtist"}, attribute);
        // TagLib's genre text: "(17)" reads "Rock".
        info.genre = fromTag(tag->genre());
        info.album = firstOf({"WM/AlbumTitle", "WM/OriginalAlbumTitle"}, attribute);
        // Presence of the frame decides here, so a track number 0 reads "00"; in the ID3v1 branch
        // below 0 means no track and the text stays empty.
        if (!tag->frameListMap()["TRCK"].isEmpty())
            info.track = QString::asprintf("%.2d", int(tag->track()));
    } else if (file.hasID3v1Tag()) {
        TagLib::ID3v1::Tag *tag = file.ID3v1Tag();
        info.title = fromTag(tag->title());
        info.artist = fromTag(tag->artist());
        info.genre = fromTag(tag->genre());
        info.album = fromTag(tag->album());
        if (tag->track() > 0)
            info.track = QString::asprintf("%.2d", int(tag->track()));
    }
    const TagLib::MPEG::Properties *properties = file.audioProperties();
    info.vbr = MpegFrameIsVariableRate(frame);
    // A constant rate is the one every frame header names; the library's figure is worked out
    // from the file's length and may be off by one.
    const int nominal = info.vbr ? 0 : MpegFrameBitrate(frame);
    // A variable rate, or a header that names no usable rate, leaves nominal at 0 and falls back
    // to TagLib's figure.
    info.bitRate = uint32_t(nominal > 0 ? nominal : properties->bitrate()) * 1000;
    info.sampleRate = uint32_t(properties->sampleRate());
    info.channels = uint16_t(properties->channels());
    // The sample-exact length wins; 0 means the frame could not supply it, and TagLib's
    // milliseconds are used instead.
    info.duration100ns = MpegExactDuration100ns(frame);
    info.exactDuration = info.duration100ns > 0;
    if (!info.exactDuration)
        info.duration100ns = int64_t(properties->lengthInMilliseconds()) * 10000;
    return true;
}

// FLAC's Vorbis comments and MP4's atoms through TagLib's common tag: their own field names have
// no Windows Media alternatives to choose between.
bool readCommon(const QByteArray &path, TMusicInfo &info)
{
    TagLib::FileRef file(path.constData());
    if (file.isNull() || !file.audioProperties())
        return false;
    if (const TagLib::Tag *tag = file.tag()) {
        info.title = fromTag(tag->title());
        info.artist = fromTag(tag->artist());
        info.genre = fromTag(tag->genre());
        info.album = fromTag(tag->album());
        if (tag->track() > 0)
            info.track = QString::asprintf("%.2d", int(tag->track()));
    }
    const TagLib::AudioProperties *properties = file.audioProperties();
    info.sampleRate = uint32_t(properties->sampleRate());
    info.channels = uint16_t(properties->channels());
    info.bitRate = uint32_t(properties->bitrate()) * 1000;
    info.duration100ns = int64_t(properties->lengthInMilliseconds()) * 10000;
    // On false, info may already hold tags, so the return value must be checked before using it.
    return info.sampleRate > 0 && info.channels > 0;
}

bool hasExtension(const QByteArray &path, const char *extension)
{
    // The extension must be given in lower case with its dot. "a.MP3" matches ".mp3"; a dot in a
    // directory, as in "x.mp3/song", leaves ".mp3/song" and does not match.
    const qsizetype dot = path.lastIndexOf('.');
    return dot >= 0 && path.mid(dot).toLower() == extension;
}

} // namespace

bool ReadMusicInfo(const QByteArray &path, TMusicInfo &info)
{
    // Fields a reader does not set must not keep values from an earlier call.
    info = TMusicInfo();
    // TagLib would wait on a pipe named like music.
    struct stat status;
    if (::stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    if (hasExtension(path, ".mp3"))
        return readMpeg(path, info);
    if (hasExtension(path, ".wma"))
        return readAsf(path, info);
    if (hasExtension(path, ".flac") || hasExtension(path, ".m4a"))
        return readCommon(path, info);
    return false;
}

// Examples: "7" gives "07", "$1F" gives "31", and "3/12" gives "00" because the whole rest must be
// a number.
QString MusicTrackText(const QString &text)
{
    QStringView rest(text);
    while (!rest.isEmpty() && rest.front().isSpace())
        rest = rest.mid(1);
    bool ok = false;
    long long value = 0;
    if (rest.startsWith(u'$'))
        value = rest.mid(1).toLongLong(&ok, 16);
    else if (rest.startsWith(u"0x", Qt::CaseInsensitive))
        value = rest.mid(2).toLongLong(&ok, 16);
    else
        value = rest.toLongLong(&ok, 10);
    // The range check comes before the narrowing to int: "$FFFFFFFF" is 4,294,967,295 and becomes
    // 0, not -1.
    if (!ok || value < INT32_MIN || value > INT32_MAX)
        value = 0;
    return QString::asprintf("%.2d", int(value));
}

bool MpegFrameIsVariableRate(const QByteArray &frame)
{
    if (frame.size() < 4)
        return false;
    const auto byte = [&frame](int i) {
        // Plain char may be signed, and then 0xFF would compare as -1.
        return static_cast<uchar>(frame.at(i));
    };
    if (byte(0) != 0xFF || (byte(1) & 0xE0) != 0xE0)
        return false;
    const int version = (byte(1) >> 3) & 3; // 3: MPEG-1
    const bool mono = ((byte(3) >> 6) & 3) == 3;
    const bool crc = (byte(1) & 1) == 0;
    // The marker follows the side information, whose size depends on version and channel mode:
    // MPEG-1 stereo without a CRC puts it at 4 + 32 = 36, mono at 4 + 17 = 21.
    const int sideInfo = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    // "Info" sits where "Xing" would and marks a constant rate.
    const int xingAt = 4 + (crc ? 2 : 0) + sideInfo;
    if (frame.mid(xingAt, 4) == "Xing")
        return true;
    // VBRI has a fixed place, 32 bytes after the header, whatever the channel mode. In a short
    // frame mid returns fewer bytes and the comparison fails.
    return frame.mid(4 + 32, 4) == "VBRI";
}

int64_t MpegExactDuration100ns(const QByteArray &frame)
{
    if (frame.size() < 4)
        return 0;
    const auto byte = [&frame](qsizetype i) {
        // Bytes past the end read as 0, so the offsets below may run beyond a short frame.
        return i < frame.size() ? static_cast<uchar>(frame.at(i)) : uchar(0);
    };
    if (byte(0) != 0xFF || (byte(1) & 0xE0) != 0xE0 || ((byte(1) >> 1) & 3) != 1)
        return 0;
    const int version = (byte(1) >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    static const int rates[3] = {44100, 48000, 32000};
    const int rateIndex = (byte(2) >> 2) & 3;
    // Index 3 is reserved and would also read past the three-entry table.
    if (version == 1 || rateIndex == 3)
        return 0;
    // MPEG-2 halves the table's rate and MPEG-2.5 quarters it: 44100, 22050, 11025.
    const int rate = rates[rateIndex] / (version == 3 ? 1 : version == 2 ? 2 : 4);
    const int samplesPerFrame = version == 3 ? 1152 : 576;
    const bool mono = ((byte(3) >> 6) & 3) == 3;
    const bool crc = (byte(1) & 1) == 0;
    const int sideInfo = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    qsizetype at = 4 + (crc ? 2 : 0) + sideInfo;
    const QByteArray marker = frame.mid(at, 4);
    if (marker != "Xing" && marker != "Info")
        return 0;
    const auto be32 = [&byte](qsizetype i) {
        return (uint32_t(byte(i)) << 24) | (uint32_t(byte(i + 1)) << 16)
               | (uint32_t(byte(i + 2)) << 8) | uint32_t(byte(i + 3));
    };
    // Each flag bit announces an optional field, stored in bit order: frame count, byte count,
    // 100-byte seek table, quality. Absent fields take no room, so at moves only past those
    // present.
    const uint32_t flags = be32(at + 4);
    at += 8;
    if (!(flags & 1))
        return 0; // no frame count
    const int64_t frames = be32(at);
    at += 4;
    if (flags & 2)
        at += 4;
    if (flags & 4)
        at += 100;
    if (flags & 8)
        at += 4;
    // The encoder's extension: its name, then the delay and padding in 12 bits each.
    if (frame.mid(at, 4) != "LAME" && frame.mid(at, 4) != "Lavc" && frame.mid(at, 4) != "Lavf")
        return 0;
    // Without this check, missing bytes would read as a delay and padding of 0 and pass for an
    // exact length.
    if (at + 24 > frame.size())
        return 0;
    // Bytes 24 03 E8 (hexadecimal) split into 0x240 = 576 samples of delay and 0x3E8 = 1000 of
    // padding.
    const int delay = (byte(at + 21) << 4) | (byte(at + 22) >> 4);
    const int padding = ((byte(at + 22) & 0x0F) << 8) | byte(at + 23);
    const int64_t samples = frames * samplesPerFrame - delay - padding;
    if (samples <= 0)
        return 0;
    // 100 MPEG-1 frames with that delay and padding leave 115,200 - 1,576 = 113,624 samples, at
    // 44100 Hz 25,765,079 units. Multiplying before dividing keeps the fraction of a second.
    return samples * 10000000 / rate;
}

int MpegFrameBitrate(const QByteArray &frame)
{
    if (frame.size() < 4)
        return 0;
    const auto byte = [&frame](int i) {
        return static_cast<uchar>(frame.at(i));
    };
    if (byte(0) != 0xFF || (byte(1) & 0xE0) != 0xE0 || ((byte(1) >> 1) & 3) != 1)
        return 0; // not layer III
    static const int mpeg1[16]
        = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int mpeg2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    const int version = (byte(1) >> 3) & 3;
    if (version == 1)
        return 0; // reserved
    // The upper four bits pick the rate: 9 means 128 in MPEG-1 and 80 in MPEG-2 and 2.5, which
    // share a table. Entries 0 (free) and 15 (bad) give 0, which readMpeg takes as no answer.
    const int index = byte(2) >> 4;
    return version == 3 ? mpeg1[index] : mpeg2[index];
}
