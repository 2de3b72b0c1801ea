#pragma once

#include <cstdint>
#include <initializer_list>

// A set of the values of an enumeration whose values count from 0: bit n stands for value n, as
// the stored and exchanged set words of the file model expect. Up to 32 values.
template<typename E>
class TZelvoSet
{
public:
    constexpr TZelvoSet() = default;
    constexpr TZelvoSet(std::initializer_list<E> values)
    {
        for (const E value : values)
            fBits |= bit(value);
    }
    static constexpr TZelvoSet FromBits(uint32_t bits)
    {
        TZelvoSet result;
        result.fBits = bits;
        return result;
    }

    constexpr bool contains(E value) const { return (fBits & bit(value)) != 0; }
    constexpr bool isEmpty() const { return fBits == 0; }
    constexpr uint32_t bits() const { return fBits; }
    // Whether the two sets share a value.
    constexpr bool intersects(TZelvoSet other) const { return (fBits & other.fBits) != 0; }

    constexpr TZelvoSet &include(E value)
    {
        fBits |= bit(value);
        return *this;
    }
    constexpr TZelvoSet &exclude(E value)
    {
        fBits &= ~bit(value);
        return *this;
    }
    constexpr TZelvoSet &set(E value, bool on) { return on ? include(value) : exclude(value); }

    constexpr TZelvoSet operator+(TZelvoSet other) const { return FromBits(fBits | other.fBits); }
    constexpr TZelvoSet operator-(TZelvoSet other) const { return FromBits(fBits & ~other.fBits); }
    constexpr TZelvoSet operator*(TZelvoSet other) const { return FromBits(fBits & other.fBits); }
    constexpr TZelvoSet &operator+=(TZelvoSet other)
    {
        fBits |= other.fBits;
        return *this;
    }
    constexpr TZelvoSet &operator-=(TZelvoSet other)
    {
        fBits &= ~other.fBits;
        return *this;
    }
    constexpr bool operator==(const TZelvoSet &) const = default;

private:
    static constexpr uint32_t bit(E value) { return uint32_t(1) << unsigned(value); }
    uint32_t fBits = 0;
};
