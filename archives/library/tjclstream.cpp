/*
 * Implements byte streams over a file, over memory and over a row of volumes, plus the naming of
 * numbered volumes. Each stream keeps its own position, and all seeks pass through one helper that
 * rejects positions before the start but permits ones past the end. The split stream measures its
 * volumes on first use and afterwards turns a position in the whole into a volume and an offset
 * inside it.
 */
#include "archives/library/tjclstream.h"

#include "platform/rawfiles.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Archives {

// Finds the size by seeking to the end and back. A class whose Seek calls Size for origin 2 must
// override this, or the two would call each other without end.
std::int64_t TJclStream::Size()
{
    const std::int64_t here = Position();
    const std::int64_t end = Seek(0, 2);
    Seek(here, 0);
    return end;
}

namespace {

// With a position of 40 and a size of 100, an offset of -10 gives 30 from origin 1 and 90 from
// origin 2.
std::int64_t NewPosition(std::int64_t current, std::int64_t size, std::int64_t offset, int origin)
{
    std::int64_t base = 0;
    switch (origin) {
    case 0:
        base = 0;
        break;
    case 1:
        base = current;
        break;
    case 2:
        base = size;
        break;
    default:
        throw EJclStreamError(QStringLiteral("Invalid seek origin %1").arg(origin));
    }
    const std::int64_t result = base + offset;
    if (result < 0)
        throw EJclStreamError(QStringLiteral("Seek before the start of the stream"));
    return result;
}

} // namespace

TJclFileStream::TJclFileStream(int fd, const QString &fileName, bool owned)
    : fFd(fd)
    , fOwned(owned)
    , fFileName(fileName)
{}

TJclFileStream::~TJclFileStream()
{
    Close();
}

// May be called repeatedly: the descriptor becomes -1, so the destructor does not close a number
// that may meanwhile belong to another file. A descriptor that is not owned is only forgotten.
void TJclFileStream::Close()
{
    if (fFd >= 0 && fOwned)
        ::close(fFd);
    fFd = -1;
}

void TJclFileStream::raise(const char *what, int error) const
{
    throw EJclStreamError(
        QStringLiteral("%1 %2: %3")
            .arg(QString::fromLatin1(what), fFileName, Platform::ErrorText(error)));
}

// Loops because pread may deliver less than asked. A result below count therefore means the end of
// the file, while errors raise.
std::int64_t TJclFileStream::Read(void *data, std::int64_t count)
{
    std::int64_t done = 0;
    while (done < count) {
        // The offset is passed explicitly, so the descriptor's own file position is neither used
        // nor moved.
        const ssize_t n
            = ::pread(fFd, static_cast<char *>(data) + done, size_t(count - done), fPosition);
        if (n < 0) {
            // A signal interrupted the call before any byte was moved; simply try again.
            if (errno == EINTR)
                continue;
            raise("Cannot read", errno);
        }
        if (n == 0)
            break;
        done += n;
        fPosition += n;
    }
    return done;
}

std::int64_t TJclFileStream::Write(const void *data, std::int64_t count)
{
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(
            fFd, static_cast<const char *>(data) + done, size_t(count - done), fPosition);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            raise("Cannot write", errno);
        }
        done += n;
        fPosition += n;
    }
    return done;
}

std::int64_t TJclFileStream::Seek(std::int64_t offset, int origin)
{
    // The size is looked up only for origin 2, which spares the other seeks a system call.
    fPosition = NewPosition(fPosition, origin == 2 ? Size() : 0, offset, origin);
    return fPosition;
}

std::int64_t TJclFileStream::Size()
{
    struct stat st;
    if (::fstat(fFd, &st) != 0)
        raise("Cannot read the size of", errno);
    return st.st_size;
}

void TJclFileStream::SetSize(std::int64_t size)
{
    if (::ftruncate(fFd, size) != 0)
        raise("Cannot set the size of", errno);
}

std::int64_t TJclMemoryStream::Read(void *data, std::int64_t count)
{
    // A position past the end makes the difference negative; the outer max turns that into a read
    // of 0 bytes.
    const std::int64_t n
        = std::max<std::int64_t>(0, std::min<std::int64_t>(count, fData.size() - fPosition));
    if (n > 0)
        std::memcpy(data, fData.constData() + fPosition, size_t(n));
    fPosition += n;
    return n;
}

std::int64_t TJclMemoryStream::Write(const void *data, std::int64_t count)
{
    // Grows only when the write passes the end; writing inside the data overwrites in place and
    // keeps the length.
    if (fPosition + count > fData.size())
        fData.resize(fPosition + count);
    std::memcpy(fData.data() + fPosition, data, size_t(count));
    fPosition += count;
    return count;
}

std::int64_t TJclMemoryStream::Seek(std::int64_t offset, int origin)
{
    fPosition = NewPosition(fPosition, fData.size(), offset, origin);
    return fPosition;
}

void TJclMemoryStream::SetSize(std::int64_t size)
{
    fData.resize(size);
}

TJclDynamicSplitStream::TJclDynamicSplitStream(VolumeEvent onVolume,
                                               VolumeMaxSizeEvent onVolumeMaxSize)
    : fOnVolume(std::move(onVolume))
    , fOnVolumeMaxSize(std::move(onVolumeMaxSize))
{}

void TJclDynamicSplitStream::scan()
{
    if (fScanned)
        return;
    fScanned = true;
    // Volumes of 100, 100 and 50 bytes give 0, 100, 200, 250: the last number is the total size,
    // and even an empty set has one element, so last() is valid.
    fStarts = {0};
    for (int index = 0;; ++index) {
        TJclStream *volume = fOnVolume(index);
        if (!volume)
            break;
        fStarts.append(fStarts.last() + volume->Size());
    }
}

std::int64_t TJclDynamicSplitStream::Read(void *data, std::int64_t count)
{
    scan();
    std::int64_t done = 0;
    while (done < count) {
        // The volume holding the position: the last start not above it.
        const auto it = std::upper_bound(fStarts.cbegin(), fStarts.cend(), fPosition);
        const int index = int(it - fStarts.cbegin()) - 1;
        if (index >= fStarts.size() - 1)
            break; // at or past the end
        TJclStream *volume = fOnVolume(index);
        if (!volume)
            break;
        // Volumes are positioned before each read, so it does not matter where an earlier user
        // left them.
        volume->Seek(fPosition - fStarts[index], 0);
        // Stops at the volume's end: 20 bytes from position 90 become 10 from the first volume and
        // 10 from the second in the next round.
        const std::int64_t want = std::min(count - done, fStarts[index + 1] - fPosition);
        const std::int64_t n = volume->Read(static_cast<char *>(data) + done, want);
        if (n <= 0)
            break;
        done += n;
        fPosition += n;
    }
    return done;
}

std::int64_t TJclDynamicSplitStream::Write(const void *, std::int64_t)
{
    throw EJclStreamError(QStringLiteral("The volumes are opened for reading only"));
}

std::int64_t TJclDynamicSplitStream::Seek(std::int64_t offset, int origin)
{
    scan();
    fPosition = NewPosition(fPosition, fStarts.last(), offset, origin);
    return fPosition;
}

std::int64_t TJclDynamicSplitStream::Size()
{
    scan();
    return fStarts.last();
}

void TJclDynamicSplitStream::SetSize(std::int64_t)
{
    throw EJclStreamError(QStringLiteral("The volumes are opened for reading only"));
}

// Only the first placeholder is replaced. Digits are never cut: 1000 in "%03d" stays "1000".
QString FormatVolumeName(const QString &mask, int number)
{
    static const QRegularExpression placeholder(QStringLiteral("%(0?)(\\d*)(?:\\.(\\d+))?d"));
    const QRegularExpressionMatch m = placeholder.match(mask);
    if (!m.hasMatch())
        return mask + QString::number(number);
    const int width = m.captured(2).toInt();
    const int precision = m.captured(3).toInt();
    // Precision pads with zeros first, then width pads the result: 7 in "%5.3d" becomes "007" and
    // then two spaces and "007".
    QString digits = QString::number(number).rightJustified(precision, u'0');
    digits = digits.rightJustified(width, m.captured(1).isEmpty() ? u' ' : u'0');
    QString result = mask;
    result.replace(m.capturedStart(), m.capturedLength(), digits);
    return result;
}

} // namespace Archives
