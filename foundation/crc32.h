#pragma once

#include <cstddef>
#include <cstdint>

// The reflected CRC-32 of IEEE 802.3 (polynomial 0xEDB88320), one table step per byte. No initial
// or final inversion: the caller chooses the start value and any final step, so the standard
// CRC-32 of a buffer is ~UpdateCrc32(0xFFFFFFFF, data, size). Safe on any thread.
uint32_t UpdateCrc32(uint32_t crc, const void *data, std::ptrdiff_t length);
