/*
 * Turns a file into the rows of one screen, moves the top of that screen through it and searches
 * its bytes. The shared state is the open descriptor and fTop, the byte offset of the first row:
 * scrolling and finding move fTop, and Layout reads forward from it in blocks. The size is asked
 * from the descriptor each time, so a file that grows or shrinks while shown is followed. SetGrid
 * sets the columns and rows by which Layout and Scroll measure. A search goes through BeginFind,
 * FindBytes and FindFound in that order; FindBytes works only on the descriptor and arguments it
 * is given.
 */
#include "viewers/tbigfileviewercore.h"

#include "platform/ansicodepage.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned char kCR = 13;
constexpr unsigned char kLF = 10;

// Reads up to size bytes at offset, going on after short reads; the count read, -1 on an error.
qint64 readAt(int fd, char *data, qint64 size, qint64 offset)
{
    // An error after some bytes were read still gives the count so far; -1 means that nothing was
    // read.
    qint64 done = 0;
    while (done < size) {
        const ssize_t r = ::pread(fd, data + done, size_t(size - done), off_t(offset + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return done > 0 ? done : -1;
        if (r == 0)
            break;
        done += r;
    }
    return done;
}

// The bytes of a screen from its top, read in blocks as the rows need them and never past the
// size taken at the start of the paint.
class TScreenBytes
{
public:
    TScreenBytes(int fd, qint64 top, qint64 size)
        : fFd(fd)
        , fTop(top)
        , fEnd(std::max(top, size))
    {}

    // The byte at index i from the top, or -1 past the end.
    int At(qsizetype i)
    {
        while (i >= fBytes.size() && fTop + fBytes.size() < fEnd) {
            const qint64 want
                = std::min<qint64>(TBigFileViewerCore::kPaintBlock, fEnd - fTop - fBytes.size());
            const qsizetype old = fBytes.size();
            fBytes.resize(old + want);
            const qint64 r = readAt(fFd, fBytes.data() + old, want, fTop + old);
            // Cuts off what the read did not fill, so that At never answers with bytes that are
            // not from the file.
            fBytes.resize(old + std::max<qint64>(r, 0));
            if (r < want)
                fEnd = fTop + fBytes.size(); // shrunk underneath, or unreadable: stop here
        }
        return i < fBytes.size() ? static_cast<unsigned char>(fBytes[i]) : -1;
    }

private:
    int fFd;
    qint64 fTop;
    qint64 fEnd;
    QByteArray fBytes;
};

// The length of the valid UTF-8 sequence led by the byte at i, or 0 when it is not one.
int utf8Length(TScreenBytes &bytes, qsizetype i, char32_t &code)
{
    // At answers -1 past the end, which fails the range check below, so a sequence cut off by the
    // end of the file counts as invalid. E2 82 AC gives 0x02, then 0x82, then 0x20AC.
    const int b0 = bytes.At(i);
    int length = 0;
    int low = 0x80;
    int high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        code = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        code = b0 & 0x0F;
        if (b0 == 0xE0)
            low = 0xA0; // overlong
        else if (b0 == 0xED)
            high = 0x9F; // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        code = b0 & 0x07;
        if (b0 == 0xF0)
            low = 0x90; // overlong
        else if (b0 == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        const int b = bytes.At(i + k);
        if (b < low || b > high)
            return 0;
        // The narrower range holds for the second byte only; later ones may be anything from 0x80
        // to 0xBF.
        low = 0x80;
        high = 0xBF;
        code = (code << 6) | char32_t(b & 0x3F);
    }
    return length;
}

int hexDigits(qint64 value)
{
    // Zero has one digit and 255 has two. The value must not be negative: shifting it right would
    // never reach zero.
    int digits = 1;
    while (value >>= 4)
        ++digits;
    return digits;
}

const char kHex[] = "0123456789ABCDEF";

} // namespace

TBigFileViewerCore::~TBigFileViewerCore()
{
    CloseFile();
}

bool TBigFileViewerCore::OpenFile(const QString &fileName)
{
    // The old file goes first, so a failed open leaves no file open rather than the previous one.
    CloseFile();
    // O_NONBLOCK: opening a FIFO waits for a writer otherwise; only regular files are kept.
    const int fd = ::open(QFile::encodeName(fileName).constData(),
                          O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fFd = fd;
    fTop = 0;
    fNextLineLength = 0;
    fPreviousFindPosition = -1;
    return true;
}

void TBigFileViewerCore::CloseFile()
{
    if (fFd >= 0)
        ::close(fFd);
    fFd = -1;
    fTop = 0;
}

qint64 TBigFileViewerCore::FileSize() const
{
    struct stat st;
    if (fFd < 0 || ::fstat(fFd, &st) != 0)
        return 0;
    return qint64(st.st_size);
}

void TBigFileViewerCore::SetGrid(int columns, int rows)
{
    // A row of no column would never end.
    fColumns = std::max(1, columns);
    fRows = std::max(0, rows);
}

qint64 TBigFileViewerCore::ClampTop(qint64 top, qint64 size) const
{
    // A file no longer than kEndMargin always has its top at 0.
    return std::clamp<qint64>(top, 0, std::max<qint64>(0, size - kEndMargin));
}

void TBigFileViewerCore::SetTop(qint64 top)
{
    fTop = top;
}

std::vector<TBigFileRow> TBigFileViewerCore::Layout()
{
    std::vector<TBigFileRow> rows;
    fNextLineLength = 0;
    if (fFd < 0)
        return rows;
    const qint64 size = FileSize();
    // Pulls the top back when the file has shrunk below it.
    fTop = std::min(fTop, ClampTop(fTop, size));
    const qint64 top = fTop;
    TScreenBytes bytes(fFd, top, size);
    const bool text = fMode == qvmText;
    const bool hex = fMode == qvmHex;
    // Wide enough for the last offset, so the column keeps one width on the whole screen: eight
    // digits up to 4 GiB, nine just above.
    const int offsetDigits = std::max(8, hexDigits(std::max<qint64>(0, size - 1)));

    QString line;
    QString hexRow;
    qsizetype rowStart = 0;
    qsizetype i = 0;
    int characters = 0;
    // Call it with i already past the row's bytes, line break included: the next row starts at i,
    // and fNextLineLength is measured up to it.
    const auto endRow = [&] {
        TBigFileRow row;
        row.offset = top + rowStart;
        if (hex) {
            QString digits = QString::number(row.offset, 16).toUpper();
            row.text = digits.rightJustified(offsetDigits, QLatin1Char('0')) + QLatin1String(" | ")
                       + hexRow + QLatin1String("| ") + line;
        } else {
            row.text = line;
        }
        if (rows.empty())
            fNextLineLength = int(i - rowStart);
        rows.push_back(std::move(row));
        rowStart = i;
        line.clear();
        hexRow.clear();
        characters = 0;
    };

    // Lays out one row more than fRows, so a grid of no rows still yields one; Scroll relies on
    // that.
    while (rows.size() <= size_t(fRows)) {
        const int b = bytes.At(i);
        if (b < 0) {
            // The last row need not end with a line break or be full.
            if (i > rowStart)
                endRow();
            break;
        }
        if (text && (b == kCR || b == kLF)) {
            // CR LF ends one row; a lone CR or LF ends one too.
            i += (b == kCR && bytes.At(i + 1) == kLF) ? 2 : 1;
            endRow();
            continue;
        }
        int length = 1;
        if (b < 32) {
            line += QLatin1Char('.');
        } else if (b < 0x80) {
            line += QLatin1Char(char(b));
        } else {
            char32_t code = 0;
            // Binary and hex rows take one byte per character, which lets Scroll step through them
            // by plain multiples of fColumns.
            const int utf8 = text ? utf8Length(bytes, i, code) : 0;
            if (utf8 > 0) {
                length = utf8;
                const char32_t one[1] = {code};
                line += QString::fromUcs4(one, 1);
            } else {
                line += QChar(Platform::ansiToUnicode(static_cast<unsigned char>(b)));
            }
        }
        if (hex) {
            hexRow += QLatin1Char(kHex[b >> 4]);
            hexRow += QLatin1Char(kHex[b & 15]);
            hexRow += QLatin1Char(' ');
        }
        i += length;
        if (++characters >= fColumns)
            endRow();
    }
    return rows;
}

// Looks back from x for the nearest line break, but no further than one row of bytes. With 80
// columns and x at 200, a LF at 150 gives 151; with no break from 120 to 199 the answer is 120.
qint64 TBigFileViewerCore::LineStart(qint64 x) const
{
    if (x <= 0 || fFd < 0)
        return 0;
    const qint64 low = std::max<qint64>(0, x - fColumns);
    // One byte beyond x tells whether a CR just before x belongs to a CR LF pair.
    QByteArray bytes(x - low + 1, Qt::Uninitialized);
    const qint64 got = std::max<qint64>(0, readAt(fFd, bytes.data(), bytes.size(), low));
    for (qint64 i = std::min(x, low + got) - 1; i >= low; --i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i - low]);
        if (b == kLF)
            return i + 1;
        if (b == kCR
            && !(i + 1 < low + got && static_cast<unsigned char>(bytes[i + 1 - low]) == kLF))
            return i + 1;
    }
    return low;
}

void TBigFileViewerCore::Scroll(TBigFileScroll action, int thumb)
{
    if (fFd < 0)
        return;
    const qint64 size = FileSize();
    const qint64 p = fTop;
    const bool text = fMode == qvmText;
    // With 80 columns and 24 rows a text page is 640 bytes and the other modes' page is 960.
    const qint64 third = std::llround(double(fColumns) * fRows / 3.0);
    const qint64 half = qint64(fRows / 2) * fColumns;
    qint64 next = p;
    switch (action) {
    case TBigFileScroll::LineUp:
        // Starting at p - 1 leaves out the break that ends the previous line; otherwise the search
        // would stop at once and the top would stay at p.
        next = text ? LineStart(p - 1) : p - fColumns;
        break;
    case TBigFileScroll::LineDown:
        if (text) {
            // The first row as it reads now: two steps between paints each take their own row.
            const int keepRows = fRows;
            fRows = 0;
            Layout();
            fRows = keepRows;
            next = p + fNextLineLength;
        } else {
            next = p + fColumns;
        }
        break;
    case TBigFileScroll::PageUp:
        next = text ? LineStart(p - third) : p - half;
        break;
    case TBigFileScroll::PageDown:
        next = text ? LineStart(p + third) : p + half;
        break;
    case TBigFileScroll::Thumb: {
        // 128 bits, because the position times the size of a huge file can overflow 64. Half the
        // divisor is added to round to the nearest offset.
        const __int128 s = std::clamp(thumb, 0, kScrollRange);
        next = qint64((s * size + kScrollRange / 2) / kScrollRange);
        break;
    }
    case TBigFileScroll::Top:
        next = 0;
        break;
    case TBigFileScroll::Bottom:
        next = size - (text ? third : half);
        break;
    }
    SetTop(ClampTop(next, size));
    // After a scroll the next search starts from the new top, not after the last match.
    fPreviousFindPosition = -1;
}

int TBigFileViewerCore::ScrollBarPosition() const
{
    const qint64 size = FileSize();
    // An empty file would otherwise divide by zero.
    if (size <= 0)
        return 0;
    const __int128 top = fTop;
    return int((top * kScrollRange + size / 2) / size);
}

qint64 TBigFileViewerCore::BeginFind(const QString &text)
{
    if (fFd < 0 || text.isEmpty())
        return -1;
    if (text != fSearchString) {
        fSearchString = text;
        // The search compares UTF-8 bytes, so case matters.
        fSearchBytes = text.toUtf8();
        fPreviousFindPosition = -1;
    }
    if (fPreviousFindPosition == -1) {
        fPreviousFindPosition = fTop;
        return fTop;
    }
    // One byte on, not a whole match, so overlapping matches are found too: "aa" in "aaaa" is met
    // at 0, 1 and 2.
    return fPreviousFindPosition + 1;
}

void TBigFileViewerCore::FindFound(qint64 found)
{
    fPreviousFindPosition = found;
    // Text keeps some lines above the match: with 80 columns and a match at 1000, the top falls
    // between 840 and 920. SetTop is used, as Scroll would forget the match.
    const qint64 top = fMode == qvmText ? LineStart(std::max<qint64>(found - fColumns, 0)) : found;
    SetTop(ClampTop(top, FileSize()));
}

std::function<void(qint64)> &TBigFileViewerCore::FindBlockHook()
{
    // One hook for the whole process, empty until set; FindBytes calls it with the offset of each
    // block before reading it.
    static std::function<void(qint64)> hook;
    return hook;
}

qint64 TBigFileViewerCore::FindBytes(int fd,
                                     const QByteArray &needle,
                                     qint64 start,
                                     const std::atomic<bool> &cancel,
                                     const std::function<void(qint64)> &progress)
{
    const qint64 m = needle.size();
    if (m == 0 || start < 0 || fd < 0)
        return -1;
    // Blocks overlap by m - 1 bytes so that a match across a border is seen whole.
    QByteArray block(kFindBlock + m - 1, Qt::Uninitialized);
    // A hole of a sparse file holds zeros only: a needle with another byte skips it.
    const bool skipHoles = needle.count('\0') < m;
    qint64 offset = start;
    for (;;) {
        if (cancel.load(std::memory_order_relaxed))
            return -1;
        if (skipHoles) {
            // This moves the descriptor's file position, which does not matter here because reads
            // use pread with their own offset.
            const off_t data = ::lseek(fd, off_t(offset), SEEK_DATA);
            if (data < 0 && errno == ENXIO)
                return -1; // only a hole up to the end
            // A match may begin with zeros at the end of the hole, so m - 1 bytes of it are kept:
            // for three bytes and data at 4096 the search goes on at 4094. The maximum keeps it
            // from going backwards.
            if (data > 0)
                offset = std::max<qint64>(offset, data - (m - 1));
        }
        if (const auto &hook = FindBlockHook())
            hook(offset);
        const qint64 got = readAt(fd, block.data(), block.size(), offset);
        // Covers a read error and the end of the file alike, since m is at least 1.
        if (got < m)
            return -1;
        const void *hit = ::memmem(block.constData(), size_t(got), needle.constData(), size_t(m));
        if (hit)
            return offset + (static_cast<const char *>(hit) - block.constData());
        if (got < block.size())
            return -1;
        // A full block moves on by exactly kFindBlock; its last m - 1 bytes are read again.
        offset += got - (m - 1);
        if (progress)
            progress(offset);
    }
}
