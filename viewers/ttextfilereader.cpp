#include "viewers/ttextfilereader.h"

#include "platform/ansicodepage.h"

#include <QString>
#include <QtEndian>

#include <utility>

#include <cerrno>
#include <unistd.h>

namespace {

// Where a UTF-8 character cut by the end of bytes begins, else bytes' size.
qsizetype utf8Cut(const QByteArray &bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 4 && back <= size; ++back) {
        const auto c = static_cast<unsigned char>(bytes[size - back]);
        if ((c & 0xC0) == 0x80)
            continue;
        if (c >= 0xC0) {
            const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            if (back < length)
                return size - back;
        }
        break;
    }
    return size;
}

// Where UTF-16 LE bytes stop holding whole characters: an odd byte, or a high surrogate whose
// partner is still to come, are left for the next piece.
qsizetype utf16Cut(const QByteArray &bytes)
{
    qsizetype cut = bytes.size() & ~qsizetype(1);
    if (cut >= 2) {
        const char16_t unit = char16_t(static_cast<unsigned char>(bytes[cut - 2])
                                       | static_cast<unsigned char>(bytes[cut - 1]) << 8);
        if (QChar::isHighSurrogate(unit))
            cut -= 2;
    }
    return cut;
}

} // namespace

TTextFileReader::TTextFileReader(int fd, qint64 size)
    : fFd(fd)
    , fSize(size)
{}

TTextFileReader::~TTextFileReader()
{
    if (fFd >= 0)
        ::close(fFd);
}

int TTextFileReader::readPiece(qint64 chunk, QByteArray &bytes)
{
    const qint64 wanted = qMin(chunk, fSize - fOffset);
    bytes = std::exchange(fCarry, QByteArray());
    const qsizetype start = bytes.size();
    bytes.resize(start + qsizetype(wanted));
    qint64 done = 0;
    while (done < wanted) {
        const ssize_t n
            = ::pread(fFd, bytes.data() + start + done, size_t(wanted - done), fOffset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(start + qsizetype(done));
    fOffset += done;
    // The file shrank since it was measured: its end is here.
    if (done < wanted)
        fSize = fOffset;
    return 0;
}

int TTextFileReader::Next(qint64 chunk, TPiece &piece)
{
    piece = {};
    QByteArray bytes;
    // The first piece holds a byte-order mark whole.
    if (fEncoding == TEncoding::Unknown)
        chunk = qMax<qint64>(chunk, 3);
    if (const int error = readPiece(chunk, bytes); error != 0)
        return error;
    const bool last = fOffset >= fSize;
    if (fEncoding == TEncoding::Unknown) {
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            fEncoding = TEncoding::Utf8Mark;
            bytes.remove(0, 3);
        } else if (bytes.startsWith("\xFF\xFE")) {
            fEncoding = TEncoding::Utf16LeMark;
            bytes.remove(0, 2);
        } else {
            fEncoding = TEncoding::Utf8;
        }
    }
    switch (fEncoding) {
    case TEncoding::Unknown:
    case TEncoding::Utf8Mark:
        // Taken as it is: the control shows an invalid sequence without choking on it.
        piece.Utf8 = std::move(bytes);
        break;
    case TEncoding::Utf16LeMark: {
        if (!last) {
            const qsizetype cut = utf16Cut(bytes);
            fCarry = bytes.sliced(cut);
            bytes.truncate(cut);
        }
        // Decoded here: Qt's decoder drops the odd byte of a piece of one byte. An odd last
        // byte is half a character, shown as a replacement character.
        QString text(bytes.size() / 2, Qt::Uninitialized);
        qFromLittleEndian<char16_t>(bytes.constData(), text.size(), text.data());
        if (bytes.size() % 2 != 0)
            text += QChar::ReplacementCharacter;
        piece.Utf8 = text.toUtf8();
        break;
    }
    case TEncoding::Utf8: {
        if (!last) {
            const qsizetype cut = utf8Cut(bytes);
            fCarry = bytes.sliced(cut);
            bytes.truncate(cut);
        }
        if (QByteArrayView(bytes).isValidUtf8()) {
            piece.Utf8 = std::move(bytes);
            break;
        }
        fEncoding = TEncoding::Windows1252;
        if (fHandedOut) {
            fOffset = 0;
            fCarry.clear();
            const int error = Next(chunk, piece);
            piece.Restart = true;
            return error;
        }
        bytes += std::exchange(fCarry, QByteArray());
        piece.Utf8 = Platform::fromAnsi(bytes).toUtf8();
        break;
    }
    case TEncoding::Windows1252:
        piece.Utf8 = Platform::fromAnsi(bytes).toUtf8();
        break;
    }
    fHandedOut = true;
    return 0;
}
