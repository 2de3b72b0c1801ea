#include "audio/toggvorbis.h"

#include "platform/rawfiles.h"

#include <QByteArrayView>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The most bytes of one comment that are looked at, and the window the comment header is
// looked for in.
constexpr int kOggTextLimit = 500;
constexpr int kOggHeaderWindow = 500;
// The windows the last page is looked for in: 50 of 500 bytes, 490 apart.
constexpr int kOggTailWindows = 50;
constexpr int kOggTailStep = 490;
constexpr int kOggTailWindow = 500;

// Reads up to size bytes at offset; the count read, -1 on an error.
ssize_t readOggBytes(int fd, void *buffer, std::size_t size, int64_t offset)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got
            = ::pread(fd, static_cast<char *>(buffer) + done, size - done, offset + int64_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += std::size_t(got);
    }
    return ssize_t(done);
}

uint32_t oggLe32(const unsigned char *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Reads the file forward from a position, in blocks, for the comment header's many small fields.
class TForwardReader
{
public:
    TForwardReader(int fd, int64_t position)
        : fFd(fd)
        , fPosition(position)
    {}

    // Exactly size bytes, false at the end or on an error.
    bool read(void *buffer, std::size_t size)
    {
        char *out = static_cast<char *>(buffer);
        while (size > 0) {
            if (fOffset == fBlock.size()) {
                fBlock.resize(kBlock);
                const ssize_t got = readOggBytes(fFd, fBlock.data(), kBlock, fPosition);
                if (got <= 0)
                    return false;
                fBlock.resize(got);
                fPosition += got;
                fOffset = 0;
            }
            const std::size_t take
                = std::min<std::size_t>(size, std::size_t(fBlock.size() - fOffset));
            std::memcpy(out, fBlock.constData() + fOffset, take);
            fOffset += qsizetype(take);
            out += take;
            size -= take;
        }
        return true;
    }

    bool readLe32(uint32_t &value)
    {
        unsigned char bytes[4];
        if (!read(bytes, 4))
            return false;
        value = oggLe32(bytes);
        return true;
    }

    // A text of length bytes of which the first limit are kept; false when the file ends first.
    bool readText(uint32_t length, QByteArray &text)
    {
        const uint32_t kept = std::min<uint32_t>(length, kOggTextLimit);
        text.resize(kept);
        if (!read(text.data(), kept))
            return false;
        return skip(int64_t(length) - kept);
    }

private:
    bool skip(int64_t size)
    {
        const int64_t buffered = fBlock.size() - fOffset;
        if (size <= buffered) {
            fOffset += qsizetype(size);
            return true;
        }
        fPosition += size - buffered;
        fBlock.clear();
        fOffset = 0;
        // Whatever lies past the end is a read error at the next read.
        return true;
    }

    static constexpr qsizetype kBlock = 65536;
    int fFd;
    int64_t fPosition;
    QByteArray fBlock;
    qsizetype fOffset = 0;
};

// Leading and trailing control characters and blanks removed.
QByteArray trimmedComment(const QByteArray &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && uchar(text[from]) <= ' ')
        ++from;
    while (to > from && uchar(text[to - 1]) <= ' ')
        --to;
    return text.mid(from, to - from);
}

} // namespace

QString TOggVorbis::DecodeUtf8(const QByteArray &bytes)
{
    std::u32string decoded;
    decoded.reserve(std::size_t(bytes.size()));
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const unsigned char lead = p[i];
        int extra = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
        } else {
            break;
        }
        if (i + extra >= size && extra > 0)
            break;
        bool wellFormed = true;
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                wellFormed = false;
                break;
            }
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        // A value no code point has (a surrogate, beyond U+10FFFF) ends the text like a bad byte.
        if (!wellFormed || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            break;
        decoded.push_back(code);
        i += 1 + extra;
    }
    return QString::fromUcs4(decoded.data(), qsizetype(decoded.size()));
}

void TOggVorbis::clear()
{
    *this = TOggVorbis();
}

bool TOggVorbis::ReadFromFile(const QString &fileName)
{
    clear();
    const int64_t start = FID3v2.ReadFromFile(fileName) ? FID3v2.Size() : 0;
    const int fd
        = ::open(Platform::PathBytes(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    Platform::ScopedFd guard(fd);
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The identification packet follows the first page's 27 header bytes and its one lacing byte.
    unsigned char header[30];
    if (readOggBytes(fd, header, sizeof header, start + 28) != ssize_t(sizeof header))
        return false;
    if (header[0] != 1 || std::memcmp(header + 1, "vorbis", 6) != 0)
        return true;
    FValid = true;
    FFileSize = st.st_size;
    FChannelModeID = header[11] == 1 || header[11] == 2 ? header[11] : 0;
    const uint32_t rate = oggLe32(header + 12);
    FSampleRate = rate >= 8000 && rate <= 48000 ? uint16_t(rate) : 0;
    FBitRateNominal = uint16_t(oggLe32(header + 20) / 1000);
    readComments(fd, start);
    readSampleNumber(fd);
    return true;
}

void TOggVorbis::readComments(int fd, int64_t start)
{
    char window[kOggHeaderWindow];
    const ssize_t got = readOggBytes(fd, window, sizeof window, start);
    if (got <= 0)
        return;
    static const char marker[] = "\x03vorbis";
    const qsizetype at = QByteArrayView(window, got).indexOf(QByteArrayView(marker, 7));
    if (at < 0)
        return;
    TForwardReader reader(fd, start + at + 7);
    uint32_t length = 0;
    QByteArray text;
    if (!reader.readLe32(length) || !reader.readText(length, text))
        return;
    FVendor = DecodeUtf8(trimmedComment(text));
    uint32_t count = 0;
    if (!reader.readLe32(count))
        return;
    for (uint32_t i = 0; i < count; ++i) {
        if (!reader.readLe32(length) || !reader.readText(length, text))
            return;
        takeComment(trimmedComment(text));
    }
}

void TOggVorbis::takeComment(const QByteArray &text)
{
    const qsizetype equals = text.indexOf('=');
    if (equals < 0) {
        if (FVendor.isEmpty())
            FVendor = DecodeUtf8(text);
        return;
    }
    const QByteArray name = text.left(equals).toUpper();
    const QString value = DecodeUtf8(text.mid(equals + 1));
    if (name == "TITLE") {
        FTitle = value;
    } else if (name == "ARTIST") {
        FArtist = value;
    } else if (name == "ALBUM") {
        FAlbum = value;
    } else if (name == "TRACKNUMBER") {
        const QString number = value.section(u'/', 0, 0);
        bool ok = false;
        const int track = number.toInt(&ok);
        FTrack = ok ? uint8_t(track) : 0;
    } else if (name == "DATE") {
        FDate = value;
    } else if (name == "GENRE") {
        FGenre = value;
    } else if (name == "COMMENT") {
        FComment = value;
    }
}

void TOggVorbis::readSampleNumber(int fd)
{
    // Pages are at most 65,307 bytes but normally a few KB: the last one starts in the tail.
    for (int i = 1; i <= kOggTailWindows; ++i) {
        const int64_t offset = FFileSize - int64_t(i) * kOggTailStep - 10;
        if (offset + kOggTailWindow <= 0)
            return;
        const int64_t from = std::max<int64_t>(0, offset);
        char window[kOggTailWindow];
        const ssize_t got
            = readOggBytes(fd, window, std::size_t(offset + kOggTailWindow - from), from);
        if (got < 0)
            return;
        // The last page that starts in the window, not the first: a short final page would
        // otherwise leave the count of the page before it.
        const qsizetype at = QByteArrayView(window, got).lastIndexOf(QByteArrayView("OggS"));
        if (at < 0) {
            if (offset <= 0)
                return;
            continue;
        }
        unsigned char granule[8];
        if (readOggBytes(fd, granule, sizeof granule, from + at + 6) != ssize_t(sizeof granule))
            return;
        uint64_t value = 0;
        for (int k = 7; k >= 0; --k)
            value = (value << 8) | granule[k];
        // -1 marks a page on which no packet ends.
        FSampleNumber = value == ~uint64_t(0) ? 0 : int64_t(value);
        return;
    }
}

double TOggVorbis::Duration() const
{
    if (FSampleNumber > 0)
        return FSampleRate > 0 ? double(FSampleNumber) / FSampleRate : 0;
    if (FBitRateNominal > 0 && FChannelModeID > 0)
        return double(FFileSize - FID3v2.Size()) / FBitRateNominal / FChannelModeID / 125 * 2;
    return 0;
}

uint16_t TOggVorbis::BitRate() const
{
    const double duration = Duration();
    if (duration <= 0)
        return 0;
    return uint16_t(std::lround(double(FFileSize - FID3v2.Size()) / duration / 125));
}
