#pragma once

#include <QString>

#include <cstdint>

// Finds the ID3v2 tag at the start of a file: whether there is one, its major version and its
// whole size, so that what follows it can be found. Its text frames are not read.
class TID3v2
{
public:
    // Clears the fields and reads the first 10 bytes; false when the file cannot be read or is
    // shorter than that. A tag that claims more bytes than the file has gets the size 0.
    bool ReadFromFile(const QString &fileName);

    bool Exists() const { return FExists; }
    uint8_t VersionID() const { return FVersionID; }
    // Header, frames and footer in bytes; 0 when there is no tag.
    int64_t Size() const { return FSize; }

private:
    bool FExists = false;
    uint8_t FVersionID = 0;
    int64_t FSize = 0;
};
