/*
 * Walks the headers of RAR 4 and RAR 5 volumes without unpacking anything, collecting each entry's
 * checksum, method and encryption along with facts about the volume set. WalkVolume recognises the
 * format by its signature and hands over to the walker for it, which jumps from header to header
 * across the packed data. Both walkers pass file headers to addPart, which joins the parts of an
 * entry split over volumes. Volumes must therefore be walked in order on the same object. A header
 * that is damaged or cut off ends the walk of that volume, and what was found before stays.
 */
#include "archives/rar/rarheaderwalk.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The two signatures agree in their first six bytes and part at the seventh.
constexpr unsigned char kSignature4[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
constexpr unsigned char kSignature5[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
// No header of either format is larger: a bigger size field is damage.
constexpr std::int64_t kMaxHeader = 2 * 1024 * 1024;

// Reads small pieces at any offset through one buffer: headers lie close together when entries
// are small, and one pread then serves many of them.
class TReader
{
public:
    TReader(int fd, std::int64_t size)
        : fFd(fd)
        , fSize(size)
    {}

    // count bytes at offset into out; false when the file ends before.
    bool Read(std::int64_t offset, std::int64_t count, std::vector<unsigned char> &out)
    {
        if (offset < 0 || count < 0 || offset + count > fSize)
            return false;
        out.resize(size_t(count));
        // Served from the buffer only if the whole range lies in it; a range that overlaps its end
        // is read afresh from its own offset.
        if (offset >= fStart && offset + count <= fStart + std::int64_t(fBuffer.size())) {
            std::memcpy(out.data(), fBuffer.data() + (offset - fStart), size_t(count));
            return true;
        }
        // Larger than the buffer, so it is read straight into the result and the buffer keeps its
        // old block.
        if (count > kBlock) {
            return ::pread(fFd, out.data(), size_t(count), offset) == ssize_t(count);
        }
        fBuffer.resize(size_t(kBlock));
        const ssize_t n = ::pread(fFd, fBuffer.data(), size_t(kBlock), offset);
        // Covers a failed read (-1) as well as a short one. The buffer was already overwritten, so
        // it is emptied lest its bytes be taken for those at fStart.
        if (n < count) {
            fBuffer.clear();
            return false;
        }
        fBuffer.resize(size_t(n));
        fStart = offset;
        std::memcpy(out.data(), fBuffer.data(), size_t(count));
        return true;
    }

private:
    static constexpr std::int64_t kBlock = 64 * 1024;
    int fFd;
    std::int64_t fSize;
    std::vector<unsigned char> fBuffer;
    std::int64_t fStart = 0;
};

std::uint32_t le16(const unsigned char *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}

// Lowest byte first: 78 56 34 12 gives 0x12345678.
std::uint32_t le32(const unsigned char *p)
{
    return le16(p) | le16(p + 2) << 16;
}

// RAR 5's variable-length number at p (below end); false when it runs past end.
bool vint(const unsigned char *&p, const unsigned char *end, std::uint64_t &value)
{
    value = 0;
    // Each byte adds seven bits, lowest first, and its top bit says that another follows: 0x96
    // 0x01 gives 22 + 128 = 150. After ten bytes without an end the number is refused.
    for (int shift = 0; p < end && shift < 64; shift += 7) {
        const unsigned char byte = *p++;
        value |= std::uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

} // namespace

// The pointer leads into the entry list, so it should not be kept across a further WalkVolume,
// which may add entries. An index out of range gives null.
const TRarWalk::TEntry *TRarWalk::Entry(int index) const
{
    if (index < 0 || size_t(index) >= fEntries.size())
        return nullptr;
    return &fEntries[size_t(index)];
}

// A file over three volumes arrives as (no, yes), (yes, yes), (yes, no): the first call appends an
// incomplete entry, the second leaves it open, the third completes it. A continuation with no open
// entry, as when walking begins at a later volume, is appended as an entry of its own.
void TRarWalk::addPart(bool splitBefore, bool splitAfter, const TEntry &part)
{
    fEndsInsideEntry = splitAfter;
    if (splitBefore && !fEntries.empty() && !fEntries.back().Complete) {
        TEntry &entry = fEntries.back();
        entry.Encrypted = entry.Encrypted || part.Encrypted;
        entry.Complete = !splitAfter;
        if (entry.Complete) {
            // The last part carries the checksum of the whole file, so only that one is taken.
            entry.Crc = part.Crc;
            entry.HasCrc = part.HasCrc;
        }
        return;
    }
    TEntry entry = part;
    entry.Complete = !splitAfter;
    if (!entry.Complete)
        entry.HasCrc = false; // a part's checksum, not the file's
    fEntries.push_back(entry);
}

void TRarWalk::WalkVolume(int fd)
{
    // These three describe the latest volume alone and start anew each time; entries and set flags
    // carry over.
    fMoreVolumes = false;
    fEndsInsideEntry = false;
    fEndTail = -1;
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        return;
    TReader reader(fd, info.st_size);
    std::vector<unsigned char> head;
    const bool first = !fWalked;
    fWalked = true;
    if (reader.Read(0, 8, head)
        && std::equal(std::begin(kSignature5), std::end(kSignature5), head.begin())) {
        // Only the first volume walked can make the set a RAR; a later one with a signature does
        // not.
        fIsRar = fIsRar || first;
        walk5(fd, info.st_size);
    } else if (reader.Read(0, 7, head)
               && std::equal(std::begin(kSignature4), std::end(kSignature4), head.begin())) {
        fIsRar = fIsRar || first;
        walk4(fd, info.st_size);
    }
}

void TRarWalk::walk4(int fd, std::int64_t size)
{
    TReader reader(fd, size);
    std::vector<unsigned char> h;
    // The first block follows the 7-byte signature. A block starts with a checksum (2 bytes), type
    // (1), flags (2) and header size (2).
    std::int64_t pos = 7;
    while (reader.Read(pos, 7, h)) {
        const unsigned type = h[2];
        const std::uint32_t flags = le16(&h[3]);
        const std::int64_t headerSize = le16(&h[5]);
        // A header is at least its own 7 fixed bytes; accepting 0 would keep the loop on the same
        // spot forever.
        if (headerSize < 7)
            return;
        std::int64_t add = 0;
        // File and service blocks always have packed data behind the header, others only when
        // flagged. Its size must be added to reach the next block.
        if ((flags & 0x8000) || type == 0x74 || type == 0x7A) {
            if (headerSize < 11 || !reader.Read(pos, 11, h))
                return;
            add = le32(&h[7]);
        }
        if (type == 0x73) {
            // Taken from the first block only, and no longer once a volume flag or an entry is
            // known, so later volumes do not change the answers.
            if (pos == 7 && !fIsVolume && fEntries.empty()) {
                fIsVolume = flags & 0x0001;
                fNewNumbering = flags & 0x0010;
                fFirstVolume = flags & 0x0100;
            }
            // Everything after this block is encrypted, so no further header can be read.
            if (flags & 0x0080) {
                fHeadersEncrypted = true;
                return;
            }
        } else if (type == 0x74) {
            if (headerSize < 32 || !reader.Read(pos, headerSize, h))
                return;
            // Packed sizes of 4 GiB and more keep their upper half here: a high part of 1 and a
            // low part of 5 give 4294967301.
            if ((flags & 0x0100) && headerSize >= 36)
                add |= std::int64_t(le32(&h[32])) << 32;
            TEntry part;
            part.Crc = le32(&h[16]);
            part.HasCrc = (flags & 0x00E0) != 0x00E0; // folders have no data
            // The raw byte, whose scale differs from walk5: RAR 4 counts from 0x30 for stored, RAR
            // 5 from 0.
            part.Method = h[25];
            part.Encrypted = flags & 0x0004;
            addPart(flags & 0x0001, flags & 0x0002, part);
        } else if (type == 0x7B) {
            fMoreVolumes = flags & 0x0001;
            return;
        }
        pos += headerSize + add;
    }
}

void TRarWalk::walk5(int fd, std::int64_t size)
{
    TReader reader(fd, size);
    std::vector<unsigned char> h;
    std::int64_t pos = 8;
    // Four checksum bytes come first, then the size in up to three bytes; the shorter read serves
    // a header close to the end of the file.
    while (reader.Read(pos, 4 + 3, h) || reader.Read(pos, 4 + 1, h)) {
        const unsigned char *p = h.data() + 4;
        std::uint64_t headerSize = 0;
        if (!vint(p, h.data() + h.size(), headerSize) || headerSize == 0
            || headerSize > std::uint64_t(kMaxHeader))
            return;
        // The size counts from the byte after the size field, so the header's start depends on how
        // many bytes that field took.
        const std::int64_t start = pos + (p - h.data());
        if (!reader.Read(start, std::int64_t(headerSize), h))
            return;
        p = h.data();
        const unsigned char *end = p + h.size();
        std::uint64_t type = 0, flags = 0, extraSize = 0, dataSize = 0;
        if (!vint(p, end, type) || !vint(p, end, flags))
            return;
        const std::int64_t afterFlags = start + (p - h.data());
        if ((flags & 0x0001) && !vint(p, end, extraSize))
            return;
        if ((flags & 0x0002) && !vint(p, end, dataSize))
            return;
        // Keeps the extra area, which is counted back from the header's end, from beginning before
        // the buffer.
        if (extraSize > headerSize)
            return;
        const unsigned char *extra = end - extraSize;
        if (type == 1) {
            std::uint64_t archiveFlags = 0;
            if (!vint(p, end, archiveFlags))
                return;
            if (fEntries.empty() && pos == 8 && !fIsVolume) {
                fIsVolume = archiveFlags & 0x0001;
                // In a volume set, every volume but the first carries its number, which this flag
                // announces.
                fFirstVolume = fIsVolume && !(archiveFlags & 0x0002);
                fNewNumbering = true;
            }
        } else if (type == 2) {
            std::uint64_t fileFlags = 0, unpacked = 0, attributes = 0, compression = 0;
            if (!vint(p, end, fileFlags) || !vint(p, end, unpacked) || !vint(p, end, attributes))
                return;
            // Skips the modification time. Should this pass the end, the checks that follow refuse
            // the header.
            if (fileFlags & 0x0002)
                p += 4;
            TEntry part;
            if (fileFlags & 0x0004) {
                if (p + 4 > end)
                    return;
                part.Crc = le32(p);
                part.HasCrc = true;
                p += 4;
            }
            if (!vint(p, end, compression))
                return;
            // The method sits in bits 7 to 9: 0x180 gives 3.
            part.Method = unsigned((compression >> 7) & 7);
            // The extra area's records: size, type, then the record's own fields.
            for (const unsigned char *r = extra; r < end;) {
                std::uint64_t recordSize = 0, recordType = 0;
                if (!vint(r, end, recordSize) || recordSize == 0
                    || recordSize > std::uint64_t(end - r))
                    break;
                const unsigned char *next = r + recordSize;
                // Type 1 is the encryption record; its presence alone marks the part as encrypted.
                if (vint(r, next, recordType) && recordType == 0x01)
                    part.Encrypted = true;
                r = next;
            }
            addPart(flags & 0x0008, flags & 0x0010, part);
        } else if (type == 4) {
            // The headers that follow are encrypted, so the walk ends here.
            fHeadersEncrypted = true;
            return;
        } else if (type == 5) {
            // Counts the bytes from behind the end header's flags to the end of the file; it stays
            // -1 when no end header is reached.
            fEndTail = size - afterFlags;
            std::uint64_t endFlags = 0;
            if (vint(p, end, endFlags))
                fMoreVolumes = endFlags & 0x0001;
            return;
        }
        // Service headers and unknown types land here too and are stepped over together with their
        // data.
        pos = start + std::int64_t(headerSize) + std::int64_t(dataSize);
    }
}
