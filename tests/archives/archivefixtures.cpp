/*
 * Builds tar, zip and cabinet files from lists held in memory, laying out the header fields by
 * hand. Small helpers append little-endian integers or fixed-width octal text, and the writers
 * call them in the order in which the formats place their fields, so reordering two calls changes
 * the file. The tar writer streams each entry to disk as it goes, while the zip and cabinet
 * writers collect the whole image first because later records hold offsets and sizes of earlier
 * ones. The writers return false when the file can't be opened.
 */
#include "archivefixtures.h"

#include <QFile>

#include <zlib.h>

namespace ArchiveFixtures {

namespace {

// Fills width - 1 bytes with zero-padded octal digits and ends the field with a NUL: mode 0644 in
// a field of 8 becomes "0000644" and a NUL. The value must be non-negative and fit in those
// digits, since a longer number would lengthen the header and shift every later field.
void Octal(QByteArray &header, int offset, int width, std::int64_t value)
{
    const QByteArray digits
        = QByteArray::number(qlonglong(value), 8).rightJustified(width - 1, '0');
    header.replace(offset, width - 1, digits);
    header[offset + width - 1] = '\0';
}

void Put16(QByteArray &out, std::uint16_t v)
{
    out.append(char(v & 0xFF)).append(char(v >> 8));
}

void Put32(QByteArray &out, std::uint32_t v)
{
    Put16(out, std::uint16_t(v & 0xFFFF));
    Put16(out, std::uint16_t(v >> 16));
}

} // namespace

QByteArray TarHeader(const TarEntry &entry, std::int64_t size)
{
    QByteArray header(512, '\0');
    // The length replaced equals the length inserted, at most 100, so the header stays at 512
    // bytes and the rest of the name field stays zero.
    header.replace(0, qMin<int>(100, entry.name.size()), entry.name.left(100));
    Octal(header, 100, 8, entry.mode);
    Octal(header, 108, 8, 1000);
    Octal(header, 116, 8, 1000);
    Octal(header, 124, 12, size);
    Octal(header, 136, 12, entry.mtime);
    // The checksum is defined over the header with its own field read as eight spaces, so they
    // must be in place before the sum is taken.
    header.replace(148, 8, QByteArray(8, ' '));
    header[156] = entry.type;
    header.replace(157, qMin<int>(100, entry.link.size()), entry.link.left(100));
    header.replace(257, 6, QByteArray("ustar\0", 6));
    header.replace(263, 2, "00");
    unsigned sum = 0;
    for (char c : header)
        sum += static_cast<unsigned char>(c);
    // Overwrites seven of the eight spaces with six digits and a NUL. The last space stays, as the
    // format expects. The largest possible sum, 512 * 255, still fits in six octal digits.
    header.replace(148, 7, QByteArray::number(sum, 8).rightJustified(6, '0') + '\0');
    return header;
}

bool WriteTar(const QString &path, const QList<TarEntry> &entries)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const TarEntry &entry : entries) {
        const std::int64_t size = entry.sparseSize >= 0 ? entry.sparseSize : entry.data.size();
        // Links and folders declare size 0 because no data blocks follow their header.
        file.write(TarHeader(entry, entry.type == '0' ? size : 0));
        if (entry.type != '0')
            continue;
        if (entry.sparseSize >= 0) {
            // Rounds up to whole 512-byte blocks: 513 gives 1024, 512 stays 512 and 0 stays 0.
            const std::int64_t padded = (size + 511) / 512 * 512;
            // Growing the file creates the hole without writing zeros. The seek then puts the next
            // header after it.
            if (!file.resize(file.pos() + padded) || !file.seek(file.size()))
                return false;
        } else {
            file.write(entry.data);
            // The outer remainder turns a padding of 512 into 0, so data that already ends on a
            // block boundary gets no extra block.
            file.write(QByteArray((512 - entry.data.size() % 512) % 512, '\0'));
        }
    }
    // Two zero blocks mark the end of a tar archive.
    file.write(QByteArray(1024, '\0'));
    return file.error() == QFile::NoError;
}

bool WriteStoredZip(const QString &path, const QList<QPair<QByteArray, QByteArray>> &entries)
{
    QByteArray out;
    QByteArray central;
    for (const auto &[name, data] : entries) {
        const std::uint32_t crc = std::uint32_t(
            crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
        // Taken before the local header is appended, because the central directory entry must
        // point at that header's first byte.
        const std::uint32_t offset = std::uint32_t(out.size());
        Put32(out, 0x04034b50);
        Put16(out, 10);     // version needed
        Put16(out, 0);      // flags: no UTF-8 flag
        Put16(out, 0);      // stored
        Put16(out, 0);      // time
        Put16(out, 0x5821); // date 2024-01-01
        Put32(out, crc);
        Put32(out, std::uint32_t(data.size()));
        Put32(out, std::uint32_t(data.size()));
        Put16(out, std::uint16_t(name.size()));
        Put16(out, 0);
        out += name;
        out += data;
        Put32(central, 0x02014b50);
        Put16(central, 0x031E); // made by Unix
        Put16(central, 10);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0x5821);
        Put32(central, crc);
        Put32(central, std::uint32_t(data.size()));
        Put32(central, std::uint32_t(data.size()));
        Put16(central, std::uint16_t(name.size()));
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        // The upper 16 bits carry the Unix mode, here a regular file with rw-r--r--.
        Put32(central, 0100644u << 16);
        Put32(central, offset);
        central += name;
    }
    const std::uint32_t centralOffset = std::uint32_t(out.size());
    out += central;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, std::uint16_t(entries.size()));
    Put16(out, std::uint16_t(entries.size()));
    Put32(out, std::uint32_t(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(out) == out.size();
}

namespace {

// The size is that of the whole file, even when only part of its data lies in this cabinet.
struct CabFile
{
    QByteArray name;
    std::uint32_t size;
    std::uint32_t offset; // in the folder's data
    std::uint16_t folder; // 0, or 0xFFFE continued in the next cabinet, 0xFFFD from the one before
};

// One cabinet of one stored folder whose data is blocks, each a CFDATA of its own.
QByteArray Cabinet(const QList<CabFile> &files,
                   const QList<QByteArray> &blocks,
                   std::uint16_t index,
                   const QByteArray &previous,
                   const QByteArray &next)
{
    QByteArray names;
    std::uint16_t flags = 0;
    if (!previous.isEmpty()) {
        flags |= 0x0001;
        names += previous + '\0' + "disk" + '\0';
    }
    if (!next.isEmpty()) {
        flags |= 0x0002;
        names += next + '\0' + "disk" + '\0';
    }
    QByteArray entries;
    for (const CabFile &file : files) {
        Put32(entries, file.size);
        Put32(entries, file.offset);
        Put16(entries, file.folder);
        Put16(entries, 0x5021); // 2020-01-01
        Put16(entries, 0);
        Put16(entries, 0x20);
        entries += file.name + '\0';
    }
    QByteArray data;
    for (const QByteArray &block : blocks) {
        Put32(data, 0); // no checksum
        Put16(data, std::uint16_t(block.size()));
        Put16(data, std::uint16_t(block.size()));
        data += block;
    }
    // The file table follows the 36-byte header, the neighbour names and one 8-byte folder record.
    // With only a next cabinet called "two.cab", names takes 7 + 1 + 4 + 1 = 13 bytes and the
    // table starts at 57.
    const std::uint32_t filesAt = std::uint32_t(36 + names.size() + 8);
    const std::uint32_t dataAt = filesAt + std::uint32_t(entries.size());
    QByteArray out("MSCF");
    Put32(out, 0);
    Put32(out, dataAt + std::uint32_t(data.size()));
    Put32(out, 0);
    Put32(out, filesAt);
    Put32(out, 0);
    out.append(char(3)).append(char(1));
    Put16(out, 1);
    Put16(out, std::uint16_t(files.size()));
    Put16(out, flags);
    // The set identifier, which has to be the same in both cabinets for them to belong together.
    Put16(out, 0x1234);
    Put16(out, index);
    out += names;
    Put32(out, dataAt);
    Put16(out, std::uint16_t(blocks.size()));
    Put16(out, 0); // stored
    return out + entries + data;
}

bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Splits a + b at 32768 bytes. With 100 bytes in a and 40000 in b, the first cabinet holds a and
// 32668 bytes of b, and the second the remaining 7332. Expects a to be shorter than one block, so
// that b.bin starts in the first cabinet, and the rest to fit in one block.
bool WriteCabinetSet(const QString &folder,
                     const QByteArray &first,
                     const QByteArray &second,
                     const QByteArray &a,
                     const QByteArray &b)
{
    constexpr int kBlock = 32768;
    const QByteArray data = a + b;
    if (data.size() <= kBlock)
        return false;
    const auto size = [](const QByteArray &bytes) {
        return std::uint32_t(bytes.size());
    };
    const QByteArray one = Cabinet({{"a.txt", size(a), 0, 0}, {"b.bin", size(b), size(a), 0xFFFE}},
                                   {data.left(kBlock)},
                                   0,
                                   {},
                                   second);
    // The offset is still size(a), as it counts from the start of the folder's data across the
    // set, not from this cabinet's block.
    const QByteArray two
        = Cabinet({{"b.bin", size(b), size(a), 0xFFFD}}, {data.mid(kBlock)}, 1, first, {});
    return WriteBytes(folder + u'/' + QString::fromLatin1(first), one)
           && WriteBytes(folder + u'/' + QString::fromLatin1(second), two);
}

} // namespace ArchiveFixtures
