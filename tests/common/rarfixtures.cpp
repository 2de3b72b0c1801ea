/*
 * Every archive is built as one QByteArray in memory and written to disk in a single step. Write
 * and WriteVolumes first let layOut cut the entries into pieces per volume, then hand each
 * volume's pieces to volume4 or volume5, which frame them with block4 or block5 and put the raw
 * data behind each header. Blocks are made innermost first, because a header's size and checksum
 * can be worked out only once its fields are complete. No state is kept between calls apart from
 * the constant table inside Crc32, so the same input gives the same bytes, except that RAR 4 times
 * follow the machine's time zone.
 */
#include "tests/common/rarfixtures.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <array>
#include <limits>

namespace RarFixtures {

namespace {

constexpr std::uint32_t kDefaultTime = 1577934246; // 2020-01-02 03:04:06 UTC

// One stretch of an entry's data as one volume carries it.
struct TPiece
{
    // Index into the entry list that was given to layOut; the volume writers must get that same
    // list.
    int Entry = 0;
    qint64 Offset = 0;
    qint64 Length = 0;
    bool SplitBefore = false;
    bool SplitAfter = false;
};

// The shifts put the low byte first whatever the byte order of the host, and bits above the
// sixteenth are dropped: 0x1234 becomes 34 12.
void put16(QByteArray &out, std::uint32_t value)
{
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

void put32(QByteArray &out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// RAR 5's variable-length number: seven bits a byte, low first, high bit set while more follow.
void putVint(QByteArray &out, std::uint64_t value)
{
    // The test comes last so that zero still yields one byte, 00. For 300 the first round emits
    // 0x2C with the high bit set, AC, and the second emits the remaining 02.
    do {
        char byte = char(value & 0x7F);
        value >>= 7;
        if (value)
            byte = char(byte | 0x80);
        out += byte;
    } while (value);
}

QByteArray vint(std::uint64_t value)
{
    QByteArray out;
    putVint(out, value);
    return out;
}

// RAR 4 keeps the local time, as DOS did.
std::uint32_t dosTime(std::uint32_t unixTime)
{
    // The conversion uses the time zone of the machine, so a test comparing RAR 4 times has to
    // expect local time. Seconds are halved to fit five bits, which loses an odd second, and the
    // year counts from 1980. Where local time is UTC, the default time packs to 0x50221883.
    const QDateTime t = QDateTime::fromSecsSinceEpoch(unixTime ? unixTime : kDefaultTime);
    const QDate d = t.date();
    const QTime h = t.time();
    return std::uint32_t(((d.year() - 1980) << 25) | (d.month() << 21) | (d.day() << 16)
                         | (h.hour() << 11) | (h.minute() << 5) | (h.second() / 2));
}

// Deterministic filler for encrypted parts.
QByteArray noise(int size, std::uint32_t seed)
{
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        // The unsigned product wraps at 32 bits by design. The low bits of such a generator repeat
        // after a few steps, so the byte is taken from bits 16 to 23.
        seed = seed * 1103515245u + 12345u;
        out[i] = char(seed >> 16);
    }
    return out;
}

std::uint32_t pieceCrc(const TEntry &entry, const TPiece &piece)
{
    // A part that continues in the next volume carries the checksum of its own bytes; the last
    // part that of the whole file.
    if (piece.SplitAfter)
        return Crc32(entry.Data.mid(piece.Offset, piece.Length));
    return Crc32(entry.Data);
}

// Cuts the entries, in order, into volumes of at most volumeData bytes; used counts what the last
// volume holds. With entries of 10 and 5 bytes and a limit of 6, the volumes hold bytes 0-5 of the
// first entry, then its bytes 6-9 with bytes 0-1 of the second, then bytes 2-4 of the second.
// volumeData must be above zero, since otherwise no piece of a non-empty entry could take a byte
// and the loop would not end.
QList<QList<TPiece>> layOut(const QList<TEntry> &entries, qint64 volumeData)
{
    QList<QList<TPiece>> volumes(1);
    qint64 used = 0;
    for (int i = 0; i < entries.size(); ++i) {
        const qint64 size = entries[i].Directory ? 0 : entries[i].Data.size();
        qint64 offset = 0;
        // The body runs at least once, so a folder or an empty file still gets one piece of length
        // 0 and with it a header.
        do {
            // A new volume is opened only when another piece is waiting, so data that ends exactly
            // at the limit leaves no empty volume at the end of the set.
            if (used >= volumeData && !volumes.last().isEmpty()) {
                volumes.append(QList<TPiece>());
                used = 0;
            }
            const qint64 take = std::min(size - offset, volumeData - used);
            TPiece piece;
            piece.Entry = i;
            piece.Offset = offset;
            piece.Length = take;
            piece.SplitBefore = offset > 0;
            offset += take;
            used += take;
            piece.SplitAfter = offset < size;
            volumes.last().append(piece);
        } while (offset < size);
    }
    return volumes;
}

// RAR 4 block: the header's checksum is the low half of the CRC-32 of everything after it.
QByteArray block4(std::uint8_t type, std::uint32_t flags, const QByteArray &body)
{
    QByteArray header;
    header += char(type);
    put16(header, flags);
    // The size covers the whole header, including the 7 bytes each block starts with: checksum 2,
    // type 1, flags 2 and this field 2. An empty body therefore gives 7. Entry data behind the
    // block is not counted here. The field has 16 bits, which bounds the length of a name.
    put16(header, std::uint32_t(7 + body.size()));
    header += body;
    QByteArray out;
    put16(out, Crc32(header) & 0xFFFF);
    return out + header;
}

// RAR 5 block: CRC-32 of the size field and the header, the size, then type, flags, the extra
// area's size and the data size when present, the type's own fields and the extra area.
QByteArray block5(std::uint64_t type,
                  std::uint64_t flags,
                  const QByteArray &fields,
                  const QByteArray &extra = QByteArray(),
                  qint64 dataSize = -1)
{
    // The two presence flags are set here from the arguments, so callers pass only the other
    // flags. A dataSize of -1 leaves the field out, while 0 writes it with the value zero.
    QByteArray body = vint(type);
    if (!extra.isEmpty())
        flags |= 0x0001;
    if (dataSize >= 0)
        flags |= 0x0002;
    putVint(body, flags);
    if (!extra.isEmpty())
        putVint(body, std::uint64_t(extra.size()));
    if (dataSize >= 0)
        putVint(body, std::uint64_t(dataSize));
    body += fields + extra;
    // The size counts from the type to the end of the extra area, leaving out itself and the
    // checksum. The end block of a last volume has the body 05 00 00, so its size is 03 and the
    // block takes 4 + 1 + 3 = 8 bytes.
    const QByteArray size = vint(std::uint64_t(body.size()));
    QByteArray out;
    put32(out, Crc32(size + body));
    return out + size + body;
}

QByteArray volume4(const QList<TEntry> &entries,
                   const QList<TPiece> &pieces,
                   int index,
                   int count,
                   TNaming naming,
                   const TOptions &options)
{
    // The length is given because the signature ends in a zero byte, which would be lost if the
    // literal were measured as a C string.
    QByteArray out("Rar!\x1A\x07\x00", 7);
    std::uint32_t mainFlags = 0;
    if (count > 1) {
        mainFlags |= 0x0001; // a volume
        if (naming == TNaming::Parts)
            mainFlags |= 0x0010;
        if (index == 0)
            mainFlags |= 0x0100;
    }
    if (options.HeaderEncrypted)
        mainFlags |= 0x0080;
    out += block4(0x73, mainFlags, QByteArray(6, '\0'));
    // The main block above stays readable, since its flag is what announces the encryption.
    // Entries and the end block are left out in this case.
    if (options.HeaderEncrypted) {
        out += noise(8 + 64, 4); // a salt, then headers nobody here can read
        return out;
    }
    for (const TPiece &piece : pieces) {
        const TEntry &entry = entries[piece.Entry];
        QByteArray name = entry.Name;
        // Says that a data size follows the common header fields, which lets a reader step over
        // the entry's data to the next block.
        std::uint32_t flags = 0x8000;
        if (piece.SplitBefore)
            flags |= 0x0001;
        if (piece.SplitAfter)
            flags |= 0x0002;
        if (entry.Encrypted)
            flags |= 0x0004;
        if (entry.Directory)
            flags |= 0x00E0;
        if (entry.UnicodeName) {
            // The 8-bit name, a zero, then the UTF-16 form: a high byte of 0 and, for every
            // character, the two-byte mode (2) in a flag byte covering four characters.
            flags |= 0x0200;
            const QString text = QString::fromUtf8(entry.Name);
            QByteArray encoded(1, '\0');
            for (qsizetype i = 0; i < text.size(); i += 4) {
                const qsizetype n = std::min<qsizetype>(4, text.size() - i);
                std::uint8_t flagByte = 0;
                // Each character has two bits, the first in the highest pair. Four characters give
                // 0xAA, two give 0xA0. For "ab" the encoded part is thus 00 A0 61 00 62 00.
                for (qsizetype k = 0; k < n; ++k)
                    flagByte |= std::uint8_t(2 << (6 - 2 * k));
                encoded += char(flagByte);
                for (qsizetype k = 0; k < n; ++k)
                    put16(encoded, text.at(i + k).unicode());
            }
            // Characters outside Latin-1 cannot survive in the 8-bit form and are kept only by the
            // UTF-16 one. The name size written below covers both forms and the zero between them.
            name = text.toLatin1() + '\0' + encoded;
        }
        QByteArray body;
        // The first size is that of this volume's piece, the second that of the whole entry,
        // repeated in every piece. A 10-byte entry cut after 6 bytes writes 6 and 10, then 4 and
        // 10.
        put32(body, std::uint32_t(piece.Length));
        put32(body, std::uint32_t(entry.Directory ? 0 : entry.Data.size()));
        body += char(3); // Unix
        put32(body, entry.Directory ? 0 : pieceCrc(entry, piece));
        put32(body, dosTime(entry.Time));
        body += char(29);   // version needed
        body += char(0x30); // stored
        put16(body, std::uint32_t(name.size()));
        put32(body, entry.Directory ? 040755 : 0100644);
        body += name;
        out += block4(0x74, flags, body);
        out += entry.Data.mid(piece.Offset, piece.Length);
    }
    // A single archive ends with a block without flags or body. In a set the block also carries
    // the volume's number, counted from 0, and its flag and the two body bytes must be written
    // together.
    std::uint32_t endFlags = 0;
    QByteArray endBody;
    if (count > 1) {
        if (index + 1 < count)
            endFlags |= 0x0001; // more volumes follow
        endFlags |= 0x0008;
        put16(endBody, std::uint32_t(index));
    }
    out += block4(0x7B, endFlags, endBody);
    return out;
}

QByteArray volume5(const QList<TEntry> &entries,
                   const QList<TPiece> &pieces,
                   int index,
                   int count,
                   const TOptions &options)
{
    QByteArray out("Rar!\x1A\x07\x01\x00", 8);
    QByteArray mainFields;
    if (count > 1) {
        // Bit 0x0002 announces the number that follows, so the first volume writes just 01 and the
        // third writes 03 02.
        putVint(mainFields, index > 0 ? 0x0003 : 0x0001);
        if (index > 0)
            putVint(mainFields, std::uint64_t(index));
    } else {
        putVint(mainFields, 0);
    }
    // The encryption block stands directly after the signature, with no readable main block before
    // it, so nothing about the volume or its entries can be read.
    if (options.HeaderEncrypted) {
        QByteArray fields;
        putVint(fields, 0); // AES-256
        putVint(fields, 0); // no password check value
        fields += char(15); // key derivation rounds (log 2)
        fields += noise(16, 7);
        out += block5(4, 0, fields);
        out += noise(16 + 96, 8); // the IV, then headers nobody here can read
        return out;
    }
    out += block5(1, 0, mainFields);
    for (const TPiece &piece : pieces) {
        const TEntry &entry = entries[piece.Entry];
        std::uint64_t headerFlags = 0;
        if (piece.SplitBefore)
            headerFlags |= 0x0008;
        if (piece.SplitAfter)
            headerFlags |= 0x0010;
        QByteArray fields;
        // These flags tell the reader which optional fields follow: 0x2 the time, 0x4 the
        // checksum. A folder has no checksum, so the condition here and the one before pieceCrc
        // must stay in step, or every later field would be read from the wrong place.
        putVint(fields, entry.Directory ? 0x1 | 0x2 : 0x2 | 0x4);
        putVint(fields, std::uint64_t(entry.Directory ? 0 : entry.Data.size()));
        putVint(fields, entry.Directory ? 040755 : 0100644);
        put32(fields, entry.Time ? entry.Time : kDefaultTime);
        if (!entry.Directory)
            put32(fields, pieceCrc(entry, piece));
        putVint(fields, 0); // version 0, stored
        putVint(fields, 1); // Unix
        putVint(fields, std::uint64_t(entry.Name.size()));
        fields += entry.Name;
        QByteArray extra;
        if (entry.Encrypted) {
            QByteArray record = vint(0x01); // file encryption
            putVint(record, 0);
            putVint(record, 0);
            record += char(15);
            record += noise(32, 9); // salt and IV
            // Each extra record is preceded by its own size, counted from the record's type. This
            // one has 4 + 32 = 36 bytes and so starts with 0x24. The hard link record below is
            // appended, so an entry can carry both.
            extra = vint(std::uint64_t(record.size())) + record;
        }
        if (!entry.HardLink.isEmpty()) {
            QByteArray record = vint(0x05); // file system redirection
            putVint(record, 4);             // hard link
            putVint(record, 0);
            putVint(record, std::uint64_t(entry.HardLink.size()));
            record += entry.HardLink;
            extra += vint(std::uint64_t(record.size())) + record;
        }
        // The length is passed even when it is 0, so folders, empty files and hard links also
        // state a data size.
        out += block5(2, headerFlags, fields, extra, piece.Length);
        out += entry.Data.mid(piece.Offset, piece.Length);
    }
    out += block5(5, 0, vint(index + 1 < count ? 1 : 0));
    return out;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

} // namespace

// The crc passed in is a finished checksum of earlier bytes: it is inverted on entry and again on
// return, so Crc32(b, Crc32(a)) equals Crc32 of a followed by b. Empty data returns crc unchanged.
std::uint32_t Crc32(const QByteArray &data, std::uint32_t crc)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (const char byte : data)
        crc = table[(crc ^ std::uint8_t(byte)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

QString VolumeName(const QString &base, int index, int count, TNaming naming)
{
    if (naming == TNaming::Parts) {
        // The number is padded to the digits of count, so all names of one set must be asked for
        // with the same count: the first of 9 is ".part1.rar", the first of 12 ".part01.rar".
        const int width = std::max<int>(1, int(QString::number(count).size()));
        return base + QStringLiteral(".part%1.rar").arg(index + 1, width, 10, QLatin1Char('0'));
    }
    if (index == 0)
        return base + QStringLiteral(".rar");
    // The first file has the plain extension, so numbering starts at the second. Index 1 gives
    // ".r00", index 100 ".r99" and index 101 moves on to ".s00"; index 900, ".z99", is the last
    // with a letter.
    const int n = index - 1;
    return base + u'.' + QChar(u'r' + n / 100)
           + QStringLiteral("%1").arg(n % 100, 2, 10, QLatin1Char('0'));
}

bool Write(const QString &path, const QList<TEntry> &entries, const TOptions &options)
{
    // With the largest possible limit everything lands in volumes[0], which exists even for an
    // empty entry list. The count of 1 passed below keeps the volume flags out of the headers.
    const QList<QList<TPiece>> volumes = layOut(entries, std::numeric_limits<qint64>::max());
    const QByteArray bytes = options.Format == TFormat::Rar4
                                 ? volume4(entries, volumes[0], 0, 1, TNaming::Parts, options)
                                 : volume5(entries, volumes[0], 0, 1, options);
    return writeFile(path, bytes);
}

QStringList WriteVolumes(const QString &base,
                         const QList<TEntry> &entries,
                         qint64 volumeData,
                         TNaming naming,
                         const TOptions &options)
{
    // The whole set is laid out before the first file is written, because names and end blocks
    // depend on the final count. If everything fits one volume, its headers are those of a single
    // archive, though the name still follows naming.
    const QList<QList<TPiece>> volumes = layOut(entries, volumeData);
    const int count = int(volumes.size());
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = VolumeName(base, i, count, naming);
        const QByteArray bytes = options.Format == TFormat::Rar4
                                     ? volume4(entries, volumes[i], i, count, naming, options)
                                     : volume5(entries, volumes[i], i, count, options);
        // Volumes already written stay on disk when a later one fails; only the returned list is
        // empty.
        if (!writeFile(path, bytes))
            return {};
        paths << path;
    }
    return paths;
}

} // namespace RarFixtures
