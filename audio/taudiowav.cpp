/*
 * Reads and writes uncompressed PCM in RIFF WAVE files. Opening for reading walks the chunks once
 * to find the samples; from then on reads, seeks and position queries are plain arithmetic on file
 * offsets between the first and the last PCM byte. Writing puts down a header without sizes,
 * appends the data, and on closing fills in the sizes from the real file length before the file
 * takes its name. Both directions share one header member, so the frame size used while reading is
 * the one the file states.
 */
#include "audio/taudiowav.h"

#include "platform/filewriter.h"
#include "platform/rawfiles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Offered to the caller as buffer size on opening, and the upper limit of one read.
// DoReadFromStream does not look at the size passed in, so the caller's buffer must hold this many
// bytes.
constexpr uint32_t kBufferSize = 8192;
constexpr int64_t kReadAhead = 128 * 1024;

uint16_t le16(const unsigned char *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t le32(const unsigned char *p)
{
    // Each byte is widened before the shift: as a plain int, a top byte of 0x80 or more shifted by
    // 24 would run into the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void put16(unsigned char *p, uint16_t value)
{
    p[0] = value & 0xFF;
    p[1] = value >> 8;
}

void put32(unsigned char *p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (value >> (8 * i)) & 0xFF;
}

// Reads exactly size bytes at offset; false at the end of the file. Read errors raise.
bool readAt(int fd, void *buffer, std::size_t size, int64_t offset)
{
    std::size_t done = 0;
    // pread may return less than asked for, so the loop goes on from where it stopped. The offset
    // is passed explicitly, so the descriptor's own position neither matters nor moves.
    while (done < size) {
        const ssize_t got
            = ::pread(fd, static_cast<char *>(buffer) + done, size - done, offset + int64_t(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw EAudioError(Platform::ErrorText(errno));
        }
        if (got == 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

// Opens a file for reading without waiting: a pipe named ".wav" must not hang the caller (the
// chunk walk then refuses anything but a regular file).
int openAudioFile(const QString &fileName)
{
    return ::open(Platform::PathBytes(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

class TAudioWAVClass : public TAudioClass
{
public:
    QString ClassName() const override { return QStringLiteral("TAudioWAV"); }
    bool CanHandleName(const QString &fileName) const override
    {
        return HasExtension(fileName, u".wav");
    }
    // The extension alone is not enough: the file is opened and its chunks are walked, and only
    // format tag 1 is accepted. This costs disk reads, which CanHandleName avoids.
    bool CanHandle(const QString &fileName) const override
    {
        if (TAudioClass::CanHandle(fileName) || !HasExtension(fileName, u".wav"))
            return false;
        const int fd = openAudioFile(fileName);
        if (fd < 0)
            return false;
        Platform::ScopedFd guard(fd);
        TWaveLayout layout;
        QString error;
        try {
            return TAudioWAV::ReadLayout(fd, layout, error, false) && layout.header.FormatTag == 1;
        } catch (const EAudioError &) {
            // ReadLayout raises on a read error. The question here only takes yes or no, so an
            // unreadable file is a no.
            return false;
        }
    }
    QString ClassDescription() const override { return QStringLiteral("Uncompressed Wav audio"); }
    TAudioCapabilities Capabilities() const override { return {acDecode, acEncode}; }
    QString DefaultExtension(int index) const override
    {
        return index == 0 ? QStringLiteral("WAV") : QString();
    }
    std::unique_ptr<TAudioFormat> CreateAudioFormat() const override
    {
        return std::make_unique<TAudioWAVFormat>();
    }

protected:
    TAudio *NewObject() const override { return new TAudioWAV(*this); }
};

} // namespace

// Writes field by field, so the result does not depend on the byte order of the machine. The
// layout is fixed at a 16-byte format chunk, which puts the audio at byte 44; a header filled by
// reading may carry a larger Fixed1 and would not match it.
void TWaveHeader::ToBytes(unsigned char (&bytes)[Size]) const
{
    std::memcpy(bytes, Marker1, 4);
    put32(bytes + 4, BytesFollowing);
    std::memcpy(bytes + 8, Marker2, 4);
    std::memcpy(bytes + 12, Marker3, 4);
    put32(bytes + 16, Fixed1);
    put16(bytes + 20, FormatTag);
    put16(bytes + 22, Channels);
    put32(bytes + 24, SampleRate);
    put32(bytes + 28, BytesPerSecond);
    put16(bytes + 32, BytesPerSample);
    put16(bytes + 34, BitsPerSample);
    std::memcpy(bytes + 36, Marker4, 4);
    put32(bytes + 40, DataBytes);
}

std::unique_ptr<TAudioFormat> TAudioWAVFormat::Create() const
{
    return std::make_unique<TAudioWAVFormat>();
}

const TAudioClass &AudioWAVClass()
{
    static const TAudioWAVClass audioClass;
    return audioClass;
}

TAudioWAV::TAudioWAV(const TAudioClass &audioClass)
    : TAudio(audioClass)
{}

TAudioWAV::~TAudioWAV()
{
    // Must happen here and not be left to the base destructor: by then virtual calls no longer
    // reach the overrides of this class.
    CloseOpenStreams();
    closeFile();
}

// Fails in two ways: a file of the wrong kind returns false with the reason in error, a failing
// system call raises. On false the layout may be partly filled, so callers use it only after true.
bool TAudioWAV::ReadLayout(int fd, TWaveLayout &layout, QString &error, bool pcmOnly)
{
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        throw EAudioError(Platform::ErrorText(errno));
    if (!S_ISREG(st.st_mode)) {
        error = QStringLiteral("Not a regular file");
        return false;
    }
    const int64_t fileSize = st.st_size;
    unsigned char riff[12];
    if (!readAt(fd, riff, sizeof riff, 0) || std::memcmp(riff, "RIFF", 4) != 0
        || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        error = QStringLiteral("Not a RIFF WAVE file");
        return false;
    }
    TWaveHeader &header = layout.header;
    header.BytesFollowing = le32(riff + 4);
    bool haveFormat = false;
    int64_t offset = 12;
    // A file of countless tiny chunks would keep CanHandle busy for minutes.
    for (int chunks = 0;; ++chunks) {
        if (chunks == 10000) {
            error = QStringLiteral("Too many chunks before the audio");
            return false;
        }
        unsigned char chunk[8];
        // Running out of file while looking for the next chunk ends the walk; the message tells
        // whether the format had been found by then.
        if (!readAt(fd, chunk, sizeof chunk, offset)) {
            error = haveFormat ? QStringLiteral("The file has no \"data\" chunk")
                               : QStringLiteral("The file has no \"fmt \" chunk");
            return false;
        }
        const uint32_t size = le32(chunk + 4);
        const int64_t body = offset + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char format[16];
            // The format chunk may be longer than 16 bytes, but only the first 16 are needed. The
            // rest is passed over below, because the next offset comes from the stated size.
            if (size < 16 || !readAt(fd, format, sizeof format, body)) {
                error = QStringLiteral("The \"fmt \" chunk is too short");
                return false;
            }
            header.Fixed1 = size;
            header.FormatTag = le16(format);
            header.Channels = le16(format + 2);
            header.SampleRate = le32(format + 4);
            header.BytesPerSecond = le32(format + 8);
            header.BytesPerSample = le16(format + 12);
            header.BitsPerSample = le16(format + 14);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                error = QStringLiteral("The \"data\" chunk comes before the \"fmt \" chunk");
                return false;
            }
            header.DataBytes = size;
            layout.dataOffset = body;
            // Clamped at 0 because the file may have grown since fstat, which puts body past the
            // old size. In a file of 1000 bytes with the audio at 44, rest is 956: a stated size
            // of 500 is kept, while 0 or 2000 becomes 956.
            const int64_t rest = std::max<int64_t>(0, fileSize - body);
            // Programs that stream write 0 or 0xFFFFFFFF before they know the size; a file cut
            // short names more than it holds.
            layout.dataLength = size == 0 || size == 0xFFFFFFFFu || size > rest ? rest : size;
            break;
        }
        // Chunks are padded to an even size.
        offset = body + int64_t(size) + (size & 1);
    }
    if (pcmOnly && header.FormatTag != 1) {
        error = QStringLiteral("Not PCM audio (format tag %1)").arg(header.FormatTag);
        return false;
    }
    const uint16_t bits = header.BitsPerSample;
    // Reading relies on these checks: DoSetReadStreamPosition divides by BytesPerSample, so a zero
    // must not get past this point.
    if (header.Channels == 0 || header.SampleRate == 0 || header.BytesPerSample == 0
        || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        error = QStringLiteral(
                    "Unsupported PCM format: %1 channels, %2 Hz, %3 bits, %4 bytes a frame")
                    .arg(header.Channels)
                    .arg(header.SampleRate)
                    .arg(bits)
                    .arg(header.BytesPerSample);
        return false;
    }
    return true;
}

// Can be called at any time, also twice. Emptying the read-ahead matters as much as closing: bytes
// of the old file would otherwise be served for the same offsets of the next one.
void TAudioWAV::closeFile()
{
    if (fFd >= 0)
        ::close(fFd);
    fFd = -1;
    fAhead = QByteArray();
    fAheadStart = 0;
}

bool TAudioWAV::DoOpenReadStream(uint32_t &bufferSize)
{
    closeFile();
    fFd = openAudioFile(StreamName());
    if (fFd < 0) {
        SetLastError(Platform::ErrorText(errno));
        return false;
    }
    TWaveLayout layout;
    QString error;
    bool ok = false;
    try {
        ok = ReadLayout(fFd, layout, error);
    } catch (...) {
        // The descriptor is a plain int that nothing closes by itself, so it is released on the
        // exception path as well as after a refusal.
        closeFile();
        throw;
    }
    if (!ok) {
        closeFile();
        SetLastError(error);
        return false;
    }
    WaveHeader = layout.header;
    waveHeaderSize = layout.dataOffset;
    fDataEnd = layout.dataOffset + layout.dataLength;
    fFilePosition = waveHeaderSize;
    TAudioFormat &format = AudioFormat();
    format.SetChannels(WaveHeader.Channels);
    format.SetSampleRate(WaveHeader.SampleRate);
    format.SetBitsPerSample(WaveHeader.BitsPerSample);
    // Taken from the format object, not from the BytesPerSecond the file states, so a wrong value
    // there does not spoil the duration. At 176400 bytes a second, 1764000 bytes of audio give
    // 10000 ms.
    const uint32_t perSecond = format.BytesPerSecond();
    fDuration = perSecond == 0 ? 0 : uint32_t(std::llround(layout.dataLength * 1000.0 / perSecond));
    bufferSize = kBufferSize;
    return true;
}

bool TAudioWAV::DoReadFromStream(void *buffer, uint32_t &size)
{
    // Whole frames only, so that every chunk starts on a frame.
    const uint32_t frame = std::max<uint32_t>(WaveHeader.BytesPerSample, 1);
    // With 24-bit stereo a frame is 6 bytes, so 8192 is cut to 8190. Near the end the remaining
    // bytes set the limit, and at the end want is 0, which is reported as false with size 0.
    const int64_t want
        = std::min<int64_t>(kBufferSize - kBufferSize % frame, fDataEnd - fFilePosition);
    size = 0;
    if (want <= 0)
        return false;
    // The whole wanted range must lie in the buffer, otherwise it is filled again from the current
    // position. A seek needs no special care for that reason: a target outside the buffer simply
    // misses. With 4-byte frames one fill serves 16 reads.
    if (fFilePosition < fAheadStart || fFilePosition + want > fAheadStart + fAhead.size()) {
        // The file is read ahead in larger steps: a read of its own for every chunk cost more
        // than the chunk when playing.
        const int64_t step
            = std::min<int64_t>(kReadAhead - kReadAhead % frame, fDataEnd - fFilePosition);
        fAhead.resize(qsizetype(step));
        fAheadStart = fFilePosition;
        for (;;) {
            const ssize_t got = ::pread(fFd, fAhead.data(), std::size_t(step), fFilePosition);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                // The buffer was already resized but holds nothing valid; left that way, the next
                // call would take its contents for audio.
                fAhead.clear();
                throw EAudioError(Platform::ErrorText(errno));
            }
            fAhead.truncate(qsizetype(got));
            break;
        }
        // A file cut short after the open simply ends sooner.
        if (fAhead.isEmpty()) {
            // Moving the end back makes later reads stop at once and keeps seeks from going past
            // the real end.
            fDataEnd = fFilePosition;
            return false;
        }
    }
    const int64_t offset = fFilePosition - fAheadStart;
    // A short pread can leave less than wanted; the caller learns the real count from size.
    const int64_t got = std::min<int64_t>(want, fAhead.size() - offset);
    std::memcpy(buffer, fAhead.constData() + offset, std::size_t(got));
    size = uint32_t(got);
    fFilePosition += got;
    return true;
}

bool TAudioWAV::DoSetReadStreamPosition(uint32_t milliseconds)
{
    int64_t bytes = std::llround(milliseconds / 1000.0 * AudioFormat().BytesPerSecond());
    // Rounds down to a whole frame, as starting inside one would mix up channels and sample bytes.
    // At 176400 bytes a second with 4-byte frames, 3 ms is 529 bytes and becomes 528.
    bytes = bytes / WaveHeader.BytesPerSample * WaveHeader.BytesPerSample;
    // A time past the end is no error: the position stops at the end and the next read returns
    // false. The file itself is not touched here.
    fFilePosition = std::min(waveHeaderSize + bytes, fDataEnd);
    return true;
}

bool TAudioWAV::DoCloseReadStream()
{
    closeFile();
    return true;
}

bool TAudioWAV::DoOpenWriteStream(uint32_t &bufferSize)
{
    const TAudioFormat &format = AudioFormat();
    if (format.Channels() == 0 || format.SampleRate() == 0 || format.BytesPerSample() == 0) {
        SetLastError(QStringLiteral("Cannot write %1").arg(format.AsString()));
        return false;
    }
    QByteArray folder;
    Platform::SplitPathBytes(Platform::PathBytes(StreamName()), folder, fWriteName);
    auto writer = std::make_unique<Platform::FileWriter>();
    // The output of a conversion can be made again: no sync, as for extracted files.
    writer->SetDurable(false);
    // Each step runs only while error is 0, and one check further down reports the first failure.
    // Until then the writer is a local, so an early return disposes of it.
    int error = writer->PinFolder(folder);
    if (error == 0)
        error = writer->Create(0666);
    // Starts from a fresh header, because an earlier read may have left another format chunk size
    // in it.
    WaveHeader = TWaveHeader();
    WaveHeader.Channels = format.Channels();
    WaveHeader.SampleRate = format.SampleRate();
    WaveHeader.BytesPerSecond = format.BytesPerSecond();
    WaveHeader.BytesPerSample = uint16_t(format.BytesPerSample());
    WaveHeader.BitsPerSample = format.BitsPerSample();
    unsigned char bytes[TWaveHeader::Size];
    WaveHeader.ToBytes(bytes);
    // DataBytes and BytesFollowing are still 0 here. The header is written now to take up its 44
    // bytes, so that the audio lands behind it.
    if (error == 0)
        error = writer->Write(reinterpret_cast<const char *>(bytes), sizeof bytes);
    if (error != 0) {
        SetLastError(Platform::ErrorText(error));
        return false;
    }
    fWriter = std::move(writer);
    waveHeaderSize = TWaveHeader::Size;
    fWritten = 0;
    fDuration = 0;
    bufferSize = kBufferSize;
    return true;
}

bool TAudioWAV::DoWriteToStream(const void *buffer, uint32_t size)
{
    // The limit leaves room for the 36 header bytes that BytesFollowing counts besides the audio.
    // A block that would cross it is refused whole.
    if (fWritten + size > MaxDataBytes) {
        SetLastError(QStringLiteral("A WAVE file cannot hold more than %1 bytes of audio")
                         .arg(MaxDataBytes));
        return false;
    }
    const char *data = static_cast<const char *>(buffer);
    const int error
        = fWriteHook ? fWriteHook(fWriter->Descriptor(), data, size) : fWriter->Write(data, size);
    if (error != 0) {
        SetLastError(Platform::ErrorText(error));
        return false;
    }
    // Counts only blocks that were written completely, which is why closing asks the file for its
    // size instead of using this sum.
    fWritten += size;
    return true;
}

bool TAudioWAV::DoCloseWriteStream()
{
    if (!fWriter)
        return false;
    const int fd = fWriter->Descriptor();
    struct stat st = {};
    if (::fstat(fd, &st) != 0) {
        SetLastError(Platform::ErrorText(errno));
        fWriter.reset();
        return false;
    }
    // The sizes of the file as it is: a write that failed halfway left its part in it.
    const uint64_t size = uint64_t(st.st_size);
    // A file of 1044 bytes gets 1000 here and 1036 below. The subtraction cannot wrap: a writer
    // exists only after the 44 header bytes were written.
    WaveHeader.DataBytes = uint32_t(std::min<uint64_t>(size - TWaveHeader::Size, MaxDataBytes));
    WaveHeader.BytesFollowing = uint32_t(std::min<uint64_t>(size - 8, 0xFFFFFFFFull));
    unsigned char bytes[TWaveHeader::Size];
    WaveHeader.ToBytes(bytes);
    int error = 0;
    // Overwrites the header in place. A short write need not set errno, so ENOSPC is reported when
    // it is 0. After a failure the commit is skipped and the file does not take its name.
    if (::pwrite(fd, bytes, sizeof bytes, 0) != ssize_t(sizeof bytes))
        error = errno ? errno : ENOSPC;
    if (error == 0)
        error = fWriter->CommitReplacing(fWriteName);
    // A file that could not be finished goes with its writer; there is nothing left to close.
    fWriter.reset();
    if (error != 0) {
        SetLastError(Platform::ErrorText(error));
        return false;
    }
    return true;
}

uint32_t TAudioWAV::GetPosition() const
{
    const uint32_t perSecond = AudioFormat().BytesPerSecond();
    if (perSecond == 0)
        return 0;
    // Reading measures how far the position has moved from the first PCM byte, writing how much
    // was accepted. Both multiply in 64 bits before dividing, so long files do not overflow.
    if (ReadStreamIsOpen())
        return uint32_t((fFilePosition - waveHeaderSize) * 1000 / perSecond);
    return uint32_t(int64_t(fWritten) * 1000 / perSecond);
}
