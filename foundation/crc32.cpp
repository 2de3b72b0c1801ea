/*
 * Advances a running CRC through a 256-entry table built at compile time, so a long buffer can be
 * fed in pieces by passing each result on as the next start value.
 */
#include "foundation/crc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> makeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = makeTable();

} // namespace

uint32_t UpdateCrc32(uint32_t crc, const void *data, std::ptrdiff_t length)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    // A zero or negative length returns crc unchanged.
    for (std::ptrdiff_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ kCrcTable[(crc ^ bytes[i]) & 0xFF];
    return crc;
}
