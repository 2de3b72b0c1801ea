/*
 * Hashes paths and resizes the slot table, placing entries again by their stored hashes so that no
 * path has to be read.
 */
#include "operations/tzelvoentrypathindex.h"

#include <QHash>

#include <algorithm>
#include <bit>

std::uint32_t TZelvoEntryPathIndex::hashOf(QStringView path)
{
    const size_t hash = qHash(path, QHashSeed::globalSeed());
    // Both halves: the table picks slots by the low bits of what it keeps.
    return std::uint32_t(hash ^ (std::uint64_t(hash) >> 32));
}

void TZelvoEntryPathIndex::reserve(qsizetype count)
{
    if (size_t(count) * 2 > fSlots.size())
        grow(count);
}

void TZelvoEntryPathIndex::grow(qsizetype count)
{
    // Twice the count, at least 16, rounded up to a power of two as mask() needs: 9 paths ask for
    // 18 slots and get 32.
    const size_t capacity = std::bit_ceil(std::max<size_t>(size_t(count) * 2, 16));
    if (capacity <= fSlots.size())
        return;
    std::vector<TSlot> old(capacity);
    // Swapped before the loop, because mask() must already follow the new size.
    old.swap(fSlots);
    for (const TSlot &slot : old) {
        if (slot.Position < 0)
            continue;
        size_t i = slot.Hash & mask();
        while (fSlots[i].Position >= 0)
            i = (i + 1) & mask();
        fSlots[i] = slot;
    }
}
