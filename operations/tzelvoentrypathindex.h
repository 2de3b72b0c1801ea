#pragma once

#include <QHashFunctions>
#include <QStringView>

#include <cstdint>
#include <vector>

// Exact entry paths to positions in a listing that keeps the paths itself: a slot holds only a
// position and the path's hash, so adding a path copies nothing, a lookup by a part of a longer
// path (a folder of an entry) allocates nothing, and a probe compares a path only when the hashes
// agree. Open addressing with linear probing, at most half full. The hash is Qt's seeded one, so
// names chosen to collide cannot slow a listing down.
//
// same(position, path) tells whether the path kept at a position is path; positions are below
// 2^31 (a listing's entries).
class TZelvoEntryPathIndex
{
public:
    qsizetype size() const { return fCount; }
    void reserve(qsizetype count);

    // The position of path; -1 when it is not indexed.
    template<typename Same>
    qsizetype find(QStringView path, const Same &same) const
    {
        if (fSlots.empty())
            return -1;
        const std::uint32_t hash = hashOf(path);
        for (size_t i = hash & mask();; i = (i + 1) & mask()) {
            const TSlot &slot = fSlots[i];
            if (slot.Position < 0)
                return -1;
            if (slot.Hash == hash && same(qsizetype(slot.Position), path))
                return slot.Position;
        }
    }

    // The position indexed for path already; else -1, after indexing position for it.
    template<typename Same>
    qsizetype claim(QStringView path, qsizetype position, const Same &same)
    {
        if (size_t(fCount + 1) * 2 > fSlots.size())
            grow(fCount + 1);
        const std::uint32_t hash = hashOf(path);
        for (size_t i = hash & mask();; i = (i + 1) & mask()) {
            TSlot &slot = fSlots[i];
            if (slot.Position < 0) {
                slot = {hash, std::int32_t(position)};
                ++fCount;
                return -1;
            }
            if (slot.Hash == hash && same(qsizetype(slot.Position), path))
                return slot.Position;
        }
    }

private:
    struct TSlot
    {
        std::uint32_t Hash = 0;
        std::int32_t Position = -1; // -1 for an empty slot
    };

    static std::uint32_t hashOf(QStringView path);
    size_t mask() const { return fSlots.size() - 1; }
    void grow(qsizetype count);

    std::vector<TSlot> fSlots; // a power of two in size, or empty
    qsizetype fCount = 0;
};
