#pragma once

// The central directory of a zip archive that may have something in front of it (an extractor
// program): read by the self-extracting archive's operation before it writes anything, and by the
// extractor before it unpacks. Plain C++ and POSIX only, since the extractor carries no Qt.
//
// Offsets stored in the archive count from its own first byte; the bytes in front of it (the
// prefix) are found from where the end record really lies, as zip tools read prefixed archives.
// Every size and offset read from the file is checked against the file before it is used.

#include <cstdint>
#include <string>
#include <vector>

namespace sfxzip {

// One entry of the central directory.
struct TEntry
{
    std::string Name; // the stored bytes
    uint16_t MadeBy = 0;
    uint16_t Flags = 0;
    uint16_t Method = 0;
    uint16_t DosTime = 0;
    uint16_t DosDate = 0;
    uint32_t Crc = 0;
    uint64_t CompressedSize = 0;
    uint64_t Size = 0;
    uint32_t ExternalAttributes = 0;
    uint64_t HeaderOffset = 0; // of the local header, in the file
    int64_t ModifiedUtc = -1;  // from the extended timestamp field; -1 without one

    bool IsDirectory() const { return !Name.empty() && Name.back() == '/'; }
    // The file type and permission bits (st_mode) an archive made on Unix records; 0 otherwise.
    uint32_t UnixMode() const;
};

struct TArchive
{
    uint64_t Prefix = 0;          // bytes in front of the archive
    uint64_t DirectoryOffset = 0; // of the central directory, in the file
    std::vector<TEntry> Entries;
};

// Reads the end record (Zip64 too) and the whole central directory of the archive that ends the
// file fd of fileSize bytes. Answers an empty text, or why the archive cannot be read.
std::string ReadDirectory(int fd, uint64_t fileSize, TArchive &archive);

// What makes an entry one that the extractor refuses.
enum class TProblem {
    None,
    Method,     // neither stored nor deflated
    Encrypted,  // any kind of encryption
    UnsafeName, // empty, absolute, a ".." part, or a NUL byte
    Link,       // a symbolic link
    Special     // a device, FIFO or socket
};
TProblem CheckEntry(const TEntry &entry);
// English, for the extractor's messages: "is encrypted", ...
const char *ProblemText(TProblem problem);

// Where the entry's data begins in the file, from its local header; an empty text, or why not.
// The data is checked to end before the central directory.
std::string DataOffset(int fd, const TArchive &archive, const TEntry &entry, uint64_t &offset);

// Reads exactly length bytes at offset; false on a short read or an error (errno set).
bool ReadAt(int fd, uint64_t offset, void *buffer, size_t length);

} // namespace sfxzip
