#pragma once

#include <cstdint>
#include <vector>

// Our own pass over the block headers of RAR volumes, RAR 4 and RAR 5, from the published block
// layouts: what libarchive does not hand out. For every entry (a file split over volumes is one)
// its CRC-32 as its last part gives it and whether it is flagged encrypted; for the archive
// whether its headers are encrypted, whether it is a volume, its naming, and whether the volume
// just walked says in its end block that more follow. Data is jumped over, never read.
class TRarWalk
{
public:
    struct TEntry
    {
        std::uint32_t Crc = 0;
        bool HasCrc = false;
        bool Encrypted = false;
        bool Complete = false; // its last part was seen
        unsigned Method = 0;
    };

    // Walks the volume open at fd from its start (fd's position is left at 0); volumes in order.
    void WalkVolume(int fd);

    // The entry libarchive hands out as its index-th (from 0); null when not walked.
    const TEntry *Entry(int index) const;

    bool IsRar() const { return fIsRar; }
    bool IsVolume() const { return fIsVolume; }
    bool FirstVolume() const { return fFirstVolume; }
    bool NewNumbering() const { return fNewNumbering; }
    bool HeadersEncrypted() const { return fHeadersEncrypted; }
    // The last volume walked ended with an end block that says more volumes follow.
    bool MoreVolumes() const { return fMoreVolumes; }
    // The last volume walked ends inside an entry: its last part continues in the next volume.
    bool EndsInsideEntry() const { return fEndsInsideEntry; }
    // RAR 5: the bytes of the last volume walked after its end block's flags, where libarchive
    // stops reading that block; -1 without such a block.
    std::int64_t EndTail() const { return fEndTail; }

private:
    void walk4(int fd, std::int64_t size);
    void walk5(int fd, std::int64_t size);
    void addPart(bool splitBefore, bool splitAfter, const TEntry &part);

    std::vector<TEntry> fEntries;
    bool fWalked = false;
    bool fIsRar = false;
    bool fIsVolume = false;
    bool fFirstVolume = false;
    bool fNewNumbering = false;
    bool fHeadersEncrypted = false;
    bool fMoreVolumes = false;
    bool fEndsInsideEntry = false;
    std::int64_t fEndTail = -1;
};
