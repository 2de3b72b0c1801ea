/*
 * Parses the tail of a zip file into a TArchive and answers questions about single entries.
 * ReadDirectory finds the end record, prefers the Zip64 record when a locator precedes it, derives
 * the prefix, then walks the central directory and lets readExtra fill in wide sizes and
 * timestamps. Header offsets leave it as positions in the file, which DataOffset relies on later
 * to find an entry's data. CheckEntry works on the parsed fields alone and reads nothing. File
 * access goes through ReadAt, and errors come back as texts, an empty one meaning success.
 */
#include "specialops/sfxstub/zipdirectory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace sfxzip {

namespace {

// Signatures as le32 yields them: the first byte in the file is the lowest, so 0x04034b50 stands
// there as 50 4b 03 04.
constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndRecord = 0x06054b50;
constexpr uint32_t kZip64EndRecord = 0x06064b50;
constexpr uint32_t kZip64Locator = 0x07064b50;
// The sizes here cover the fixed part of a record only; names, extra fields and comments follow
// it.
constexpr size_t kEndRecordSize = 22;
constexpr size_t kZip64EndRecordSize = 56;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;
// The end record's comment is at most 65,535 bytes long.
constexpr uint64_t kEndSearch = kEndRecordSize + 65535;
// Unix as the host that made an entry (the high byte of "version made by").
constexpr int kHostUnix = 3;

// Built byte by byte, so neither the host's byte order nor the alignment of p matters. The caller
// must have checked that the bytes are there.
uint16_t le16(const unsigned char *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t le32(const unsigned char *p)
{
    // Each byte is widened first: as an int, a top byte of 0x80 or more shifted by 24 would reach
    // the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint64_t le64(const unsigned char *p)
{
    return uint64_t(le32(p)) | (uint64_t(le32(p + 4)) << 32);
}

// The fields of the Zip64 extended information and the extended timestamp that the entry needs.
bool readExtra(const unsigned char *extra,
               size_t length,
               TEntry &entry,
               bool wideSize,
               bool wideCompressed,
               bool wideOffset)
{
    size_t at = 0;
    // The extra field is a row of blocks, each with a two-byte id, a two-byte size and its data.
    // Fewer than four bytes left over can't hold a block and are ignored.
    while (at + 4 <= length) {
        const uint16_t id = le16(extra + at);
        const uint16_t size = le16(extra + at + 2);
        const unsigned char *data = extra + at + 4;
        // A block that claims more than is left ends the walk without an error by itself; the
        // entry is still refused if a Zip64 value was needed and not found.
        if (at + 4 + size > length)
            break;
        if (id == 0x0001) {
            // Only the fields whose 32-bit value is all ones are present, in this order.
            size_t field = 0;
            // Reads the next eight bytes of the block, if it has them. With only the offset marked
            // as wide, the block's first eight bytes are the offset, not the size.
            const auto take = [&](uint64_t &value) {
                if (field + 8 > size)
                    return false;
                value = le64(data + field);
                field += 8;
                return true;
            };
            if (wideSize && !take(entry.Size))
                return false;
            if (wideCompressed && !take(entry.CompressedSize))
                return false;
            if (wideOffset && !take(entry.HeaderOffset))
                return false;
            // Marks the needs as met, so that a second such block changes nothing and the final
            // check passes.
            wideSize = wideCompressed = wideOffset = false;
        } else if (id == 0x5455 && size >= 5 && (data[0] & 1)) {
            // Bit 0 of the flags says that a modification time follows; five bytes are the flags
            // and that time. It is signed, so times before 1970 come out negative.
            entry.ModifiedUtc = int64_t(int32_t(le32(data + 1)));
        }
        at += 4 + size_t(size);
    }
    // A field that says "see the Zip64 field" without one leaves the entry unknown.
    return !wideSize && !wideCompressed && !wideOffset;
}

// The end record: searched from the end, one whose comment ends the file first, else the last.
std::string findEndRecord(int fd, uint64_t fileSize, uint64_t &at, unsigned char *record)
{
    // Keeps the subtraction of the record's size from span below from wrapping.
    if (fileSize < kEndRecordSize)
        return "no zip archive found (the file is too short)";
    const uint64_t span = std::min(fileSize, kEndSearch);
    std::vector<unsigned char> tail(span);
    if (!ReadAt(fd, fileSize - span, tail.data(), tail.size()))
        return std::string("cannot read the end of the file: ") + std::strerror(errno);
    int64_t fallback = -1;
    // Starts at the last place where a whole record fits. In a 1,000-byte file without a comment
    // that is 978, and 978 + 22 + 0 = 1,000 matches at once.
    for (int64_t i = int64_t(span - kEndRecordSize); i >= 0; --i) {
        const unsigned char *p = tail.data() + i;
        if (le32(p) != kEndRecord)
            continue;
        const uint64_t end = uint64_t(i) + kEndRecordSize + le16(p + 20);
        // The signature may also occur by chance inside a comment; a record whose comment ends
        // exactly with the file is the best evidence of a real one.
        if (end == span) {
            fallback = i;
            break;
        }
        // The first hit from the end is kept in case none fits exactly, as when other bytes follow
        // the archive.
        if (end <= span && fallback < 0)
            fallback = i;
    }
    if (fallback < 0)
        return "no zip archive found (no end record; the archive may be truncated)";
    // Turns the position in the tail into one in the file.
    at = fileSize - span + uint64_t(fallback);
    std::memcpy(record, tail.data() + fallback, kEndRecordSize);
    return {};
}

} // namespace

// Uses pread, so the descriptor's own position is neither used nor moved. A length of 0 succeeds
// without reading.
bool ReadAt(int fd, uint64_t offset, void *buffer, size_t length)
{
    auto *out = static_cast<unsigned char *>(buffer);
    while (length > 0) {
        const ssize_t n = ::pread(fd, out, length, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The end of the file sets no errno; ENODATA lets callers tell a truncated archive
            // from a read error.
            if (n == 0)
                errno = ENODATA;
            return false;
        }
        out += n;
        offset += uint64_t(n);
        length -= size_t(n);
    }
    return true;
}

uint32_t TEntry::UnixMode() const
{
    // The upper 16 bits hold st_mode when the host is Unix: 0x81a40000 gives 0100644, a regular
    // file with mode 0644. For other hosts these bits have no such meaning, so 0 says that nothing
    // is known.
    return (MadeBy >> 8) == kHostUnix ? ExternalAttributes >> 16 : 0;
}

std::string ReadDirectory(int fd, uint64_t fileSize, TArchive &archive)
{
    // Clears what an earlier call left. After a failure the archive may be partly filled, so
    // callers must go by the returned text.
    archive = TArchive();
    unsigned char end[kEndRecordSize];
    uint64_t endAt = 0;
    if (std::string why = findEndRecord(fd, fileSize, endAt, end); !why.empty())
        return why;
    uint64_t count = le16(end + 10);
    uint64_t directorySize = le32(end + 12);
    uint64_t directoryOffset = le32(end + 16);
    uint64_t directoryEnd = endAt; // where the central directory ends in the file
    // Only consulted without a Zip64 locator; with one, the wider fields of the Zip64 record
    // decide.
    const bool spanned = le16(end + 4) != 0 || le16(end + 6) != 0 || le16(end + 8) != count;

    // Zip64: the locator stands right before the end record, its record right before it.
    unsigned char locator[kZip64LocatorSize];
    // A failed read here counts as having no locator, and the plain end record is used.
    if (endAt >= kZip64LocatorSize && ReadAt(fd, endAt - kZip64LocatorSize, locator, sizeof locator)
        && le32(locator) == kZip64Locator) {
        const uint64_t locatorAt = endAt - kZip64LocatorSize;
        const uint64_t claimed = le64(locator + 8);
        unsigned char record[kZip64EndRecordSize];
        // Where the archive says it is (no prefix), else right before the locator (a prefix).
        uint64_t recordAt = claimed;
        // The stored position counts from the archive's first byte. With 1,000 bytes in front, a
        // record stored as 5,000 lies at 6,000, so the read at 5,000 doesn't find the signature
        // and the place before the locator is tried.
        if (recordAt + kZip64EndRecordSize > locatorAt
            || !ReadAt(fd, recordAt, record, sizeof record) || le32(record) != kZip64EndRecord) {
            if (locatorAt < kZip64EndRecordSize)
                return "the Zip64 end record is missing";
            recordAt = locatorAt - kZip64EndRecordSize;
            if (!ReadAt(fd, recordAt, record, sizeof record) || le32(record) != kZip64EndRecord)
                return "the Zip64 end record is missing";
        }
        if (le32(record + 16) != 0 || le32(record + 20) != 0
            || le64(record + 24) != le64(record + 32))
            return "archives split over several files are not supported";
        count = le64(record + 32);
        directorySize = le64(record + 40);
        directoryOffset = le64(record + 48);
        directoryEnd = recordAt;
        if (recordAt < claimed)
            return "the Zip64 end record points past itself";
    } else if (spanned) {
        return "archives split over several files are not supported";
    }
    if (directorySize > directoryEnd)
        return "the central directory is larger than the file";
    // The real start follows from where the directory ends, not from the stored offset. With an
    // end at 10,000, a size of 500 and a stored offset of 7,500, it starts at 9,500 and the prefix
    // is 2,000 bytes.
    const uint64_t directoryAt = directoryEnd - directorySize;
    if (directoryAt < directoryOffset)
        return "the central directory lies outside the file";
    archive.Prefix = directoryAt - directoryOffset;
    archive.DirectoryOffset = directoryAt;
    // Each entry takes 46 bytes at least: a count beyond that is a lie.
    if (count > directorySize / kCentralHeaderSize)
        return "the central directory is shorter than its entry count";

    // The size was checked against the directory's end, so a forged one can't ask for more memory
    // than the file is long.
    std::vector<unsigned char> directory(directorySize);
    if (!ReadAt(fd, directoryAt, directory.data(), directory.size()))
        return std::string("cannot read the central directory: ") + std::strerror(errno);
    archive.Entries.reserve(size_t(count));
    size_t at = 0;
    for (uint64_t i = 0; i < count; ++i) {
        // Both this test and the one on total must come before the fields they cover are read,
        // since the lengths come from the file.
        if (at + kCentralHeaderSize > directory.size() || le32(&directory[at]) != kCentralHeader)
            return "the central directory is damaged";
        const unsigned char *p = &directory[at];
        const size_t nameLength = le16(p + 28);
        const size_t extraLength = le16(p + 30);
        const size_t commentLength = le16(p + 32);
        const size_t total = kCentralHeaderSize + nameLength + extraLength + commentLength;
        if (at + total > directory.size())
            return "the central directory is damaged";
        TEntry entry;
        entry.MadeBy = le16(p + 4);
        entry.Flags = le16(p + 8);
        entry.Method = le16(p + 10);
        entry.DosTime = le16(p + 12);
        entry.DosDate = le16(p + 14);
        entry.Crc = le32(p + 16);
        entry.CompressedSize = le32(p + 20);
        entry.Size = le32(p + 24);
        entry.ExternalAttributes = le32(p + 38);
        entry.HeaderOffset = le32(p + 42);
        entry.Name.assign(reinterpret_cast<const char *>(p + kCentralHeaderSize), nameLength);
        // All ones in a 32-bit field means that the real value stands in the Zip64 block. The
        // three comparisons are made before the call, so readExtra may overwrite the fields.
        if (!readExtra(p + kCentralHeaderSize + nameLength,
                       extraLength,
                       entry,
                       entry.Size == 0xffffffffu,
                       entry.CompressedSize == 0xffffffffu,
                       entry.HeaderOffset == 0xffffffffu))
            return "the entry " + entry.Name + " lacks its Zip64 sizes";
        // The local header and the data must lie before the central directory.
        if (entry.HeaderOffset > directoryOffset
            || directoryOffset - entry.HeaderOffset < kLocalHeaderSize
            || entry.CompressedSize > directoryOffset - entry.HeaderOffset - kLocalHeaderSize)
            return "the entry " + entry.Name + " lies outside the archive";
        // Only now does the offset become a position in the file; the test above compares it with
        // directoryOffset, which also counts from the archive's first byte.
        entry.HeaderOffset += archive.Prefix;
        archive.Entries.push_back(std::move(entry));
        at += total;
    }
    return {};
}

// Reports the first problem found, in the order of the tests.
TProblem CheckEntry(const TEntry &entry)
{
    // Bit 0: encrypted; bit 6: strong encryption; bit 13: the central directory is encrypted.
    if (entry.Flags & (0x0001 | 0x0040 | 0x2000))
        return TProblem::Encrypted;
    // 0 is stored and 8 is deflate, the two that copyData can handle.
    if (entry.Method != 0 && entry.Method != 8)
        return TProblem::Method;
    const std::string &name = entry.Name;
    // A NUL byte would cut the name short in the system calls, which would then act on another
    // name than the one checked.
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos)
        return TProblem::UnsafeName;
    // Either separator: an archive made elsewhere may use backslashes.
    size_t start = 0;
    while (start <= name.size()) {
        size_t stop = name.find_first_of("/\\", start);
        if (stop == std::string::npos)
            stop = name.size();
        // Only a part that is exactly ".." counts: "a/../b" and "a\..\b" are refused, "a..b" and
        // "..." are not.
        if (stop - start == 2 && name.compare(start, 2, "..") == 0)
            return TProblem::UnsafeName;
        start = stop + 1;
    }
    // Zero when the archive records no Unix mode; such an entry passes as a plain file or folder.
    const uint32_t type = entry.UnixMode() & S_IFMT;
    if (type == S_IFLNK)
        return TProblem::Link;
    if (type != 0 && type != S_IFREG && type != S_IFDIR)
        return TProblem::Special;
    return TProblem::None;
}

// Answers string literals, which the caller must not free. The empty text after the switch is for
// a value outside the enumeration.
const char *ProblemText(TProblem problem)
{
    switch (problem) {
    case TProblem::None:
        return "can be unpacked";
    case TProblem::Method:
        return "is compressed with a method other than deflate";
    case TProblem::Encrypted:
        return "is encrypted";
    case TProblem::UnsafeName:
        return "has an absolute name or a name that leads out of the folder";
    case TProblem::Link:
        return "is a symbolic link";
    case TProblem::Special:
        return "is a device, FIFO or socket";
    }
    return "";
}

std::string DataOffset(int fd, const TArchive &archive, const TEntry &entry, uint64_t &offset)
{
    unsigned char header[kLocalHeaderSize];
    if (!ReadAt(fd, entry.HeaderOffset, header, sizeof header) || le32(header) != kLocalHeader)
        return "its local header is missing";
    // The name and extra field lengths are taken from the local header, as its extra field may
    // differ in length from the central one. A header at 1,000 with a name of 8 bytes and an extra
    // field of 28 puts the data at 1,066.
    const uint64_t data
        = entry.HeaderOffset + kLocalHeaderSize + le16(header + 26) + le16(header + 28);
    // The first comparison keeps the subtraction from wrapping. offset is set only when both hold,
    // so on failure it keeps the caller's value.
    if (data > archive.DirectoryOffset || entry.CompressedSize > archive.DirectoryOffset - data)
        return "its data runs into the central directory";
    offset = data;
    return {};
}

} // namespace sfxzip
