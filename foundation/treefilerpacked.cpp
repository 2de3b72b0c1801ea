/*
 * Keeps a node's name and value slots in one malloc block that assign builds in full and the other
 * methods only read. Readers locate a name or slot record, describe it as a Text pointing into the
 * block, and then compare it in place or turn it into a QString. Such a Text holds no copy, so it
 * is valid only until the block is replaced, moved away or freed. A null block stands for an empty
 * name without slots, and every path that reads the block has to allow for it.
 */
#include "foundation/treefilerpacked.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

// Block layout:
//   quint32 name units, the top bit set for a UTF-16 name; quint32 slot count
//   past 16 slots: the quint64 offset from the block start of every 16th slot record (slots 16,
//   32, ...), so that any slot is found within 16 steps: a node holding a long list is read
//   slot by slot in linear time, and a node of a few slots pays nothing for it
//   the name (1 or 2 bytes per unit)
//   per slot: quint8 kind (0 no value, 1 Latin-1, 2 UTF-16), quint32 units, the text
// Fields may be unaligned: they are read with memcpy.

namespace {

constexpr std::size_t kHeader = 8;
// Free for use as a flag because packedCheckSize keeps lengths below 2^31.
constexpr quint32 kWideName = 0x80000000u;
constexpr int kGroup = 16;
// One kind byte and a four-byte length, which is why the fields after it may be unaligned.
constexpr std::size_t kRecordHeader = 5;
enum : quint8 { kNoValue = 0, kLatin1 = 1, kWide = 2 };

// A single character above U+00FF makes the whole text wide; an empty text counts as Latin-1.
bool packedFitsLatin1(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

template<typename T>
T packedRead(const char *p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

template<typename T>
char *packedWrite(char *p, T value)
{
    std::memcpy(p, &value, sizeof value);
    return p + sizeof value;
}

// Returns the position after the text. With wide false the text must have passed packedFitsLatin1,
// since the cast keeps only the low byte.
char *packedPutText(char *p, QStringView text, bool wide)
{
    if (wide) {
        std::memcpy(p, text.utf16(), std::size_t(text.size()) * 2);
        return p + text.size() * 2;
    }
    for (QChar c : text)
        *p++ = char(c.unicode());
    return p;
}

// Slot 0 has no entry because it follows the name directly: 16 slots need none, 17 need one (slot
// 16), and 33 need two (slots 16 and 32).
int packedIndexEntries(qsizetype slotCount)
{
    return slotCount > kGroup ? int((slotCount - 1) / kGroup) : 0;
}

int packedSlotCount(const char *block)
{
    return int(packedRead<quint32>(block + 4));
}

const char *packedFirstSlot(const char *block)
{
    const quint32 name = packedRead<quint32>(block);
    // The length is at most 2^31 - 1, so doubling it still fits in 32 bits. The same holds for the
    // slot lengths below.
    const std::size_t nameBytes = (name & ~kWideName) * ((name & kWideName) ? 2 : 1);
    return block + kHeader + std::size_t(packedIndexEntries(packedSlotCount(block))) * 8
           + nameBytes;
}

// The record of slot index (which must exist).
const char *packedRecord(const char *block, int index)
{
    const char *p;
    int at;
    if (index >= kGroup) {
        // Slot 37 is in group 2: the second index entry leads to slot 32, and five steps from
        // there reach it.
        const int group = index / kGroup;
        p = block + packedRead<quint64>(block + kHeader + std::size_t(group - 1) * 8);
        at = group * kGroup;
    } else {
        p = packedFirstSlot(block);
        at = 0;
    }
    for (; at < index; ++at)
        p += kRecordHeader + packedRead<quint32>(p + 1) * (packedRead<quint8>(p) == kWide ? 2 : 1);
    return p;
}

// The size is not stored; it follows from where the last record ends, or the name when there are
// no slots. This must stay in step with what assign writes, as packedCopy relies on it.
std::size_t packedBlockSize(const char *block)
{
    if (!block)
        return 0;
    const int count = packedSlotCount(block);
    if (count == 0)
        return std::size_t(packedFirstSlot(block) - block);
    const char *last = packedRecord(block, count - 1);
    return std::size_t(last - block) + kRecordHeader
           + packedRead<quint32>(last + 1) * (packedRead<quint8>(last) == kWide ? 2 : 1);
}

char *packedCopy(const char *block)
{
    if (!block)
        return nullptr;
    const std::size_t size = packedBlockSize(block);
    char *copy = static_cast<char *>(std::malloc(size));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy, block, size);
    return copy;
}

// Counts and lengths are held in 31 bits; a longer text or list is refused, never cut.
void packedCheckSize(qsizetype size)
{
    if (size > qsizetype(std::numeric_limits<qint32>::max()))
        throw std::length_error("settings text or list too long");
}

} // namespace

TTreeFilerPacked::~TTreeFilerPacked()
{
    std::free(fBlock);
}

TTreeFilerPacked::TTreeFilerPacked(const TTreeFilerPacked &other)
    : fBlock(packedCopy(other.fBlock))
{}

TTreeFilerPacked &TTreeFilerPacked::operator=(const TTreeFilerPacked &other)
{
    if (this != &other) {
        // Copied before the old block is freed, so a std::bad_alloc leaves this object unchanged.
        char *copy = packedCopy(other.fBlock);
        std::free(fBlock);
        fBlock = copy;
    }
    return *this;
}

TTreeFilerPacked::TTreeFilerPacked(TTreeFilerPacked &&other) noexcept
    : fBlock(other.fBlock)
{
    // The source is left as a valid empty object, and the block has one owner again.
    other.fBlock = nullptr;
}

TTreeFilerPacked &TTreeFilerPacked::operator=(TTreeFilerPacked &&other) noexcept
{
    if (this != &other) {
        std::free(fBlock);
        fBlock = other.fBlock;
        other.fBlock = nullptr;
    }
    return *this;
}

// Measures everything, allocates once, then writes in the order of the layout. The old block is
// freed last, so an exception on the way leaves the previous content in place.
void TTreeFilerPacked::assign(QStringView name, const QStringList &slotTexts)
{
    if (name.isEmpty() && slotTexts.isEmpty()) {
        std::free(fBlock);
        fBlock = nullptr;
        return;
    }
    packedCheckSize(name.size());
    packedCheckSize(slotTexts.size());
    const bool nameWide = !packedFitsLatin1(name);
    const std::size_t indexBytes = std::size_t(packedIndexEntries(slotTexts.size())) * 8;
    std::size_t size = kHeader + indexBytes + std::size_t(name.size()) * (nameWide ? 2 : 1);
    for (const QString &text : slotTexts) {
        packedCheckSize(text.size());
        // The sum must match the bytes written below exactly. The name "ab" with the slots "x" and
        // null takes 8 + 2 + (5 + 1) + 5 = 21 bytes.
        size += kRecordHeader + std::size_t(text.size()) * (packedFitsLatin1(text) ? 1 : 2);
    }
    char *block = static_cast<char *>(std::malloc(size));
    if (!block)
        throw std::bad_alloc();
    char *p = packedWrite<quint32>(block, quint32(name.size()) | (nameWide ? kWideName : 0));
    p = packedWrite<quint32>(p, quint32(slotTexts.size()));
    // The index is left open here and filled while the records are written, since their offsets
    // are not known before.
    char *index = p;
    p = packedPutText(p + indexBytes, name, nameWide);
    for (qsizetype i = 0; i < slotTexts.size(); ++i) {
        // Has to come before the record is written, while p still points at its start. It runs
        // exactly as often as packedIndexEntries counts.
        if (i >= kGroup && i % kGroup == 0)
            index = packedWrite<quint64>(index, quint64(p - block));
        const QString &text = slotTexts[i];
        // Null and empty are different slots: an empty text is stored as Latin-1 with length 0 and
        // reads back as present.
        if (text.isNull()) {
            p = packedWrite<quint8>(p, kNoValue);
            p = packedWrite<quint32>(p, 0);
            continue;
        }
        const bool wide = !packedFitsLatin1(text);
        p = packedWrite<quint8>(p, wide ? kWide : kLatin1);
        p = packedWrite<quint32>(p, quint32(text.size()));
        p = packedPutText(p, text, wide);
    }
    std::free(fBlock);
    fBlock = block;
}

// Without a block the data is an empty literal rather than null, so that comparisons see an
// ordinary empty name.
TTreeFilerPacked::Text TTreeFilerPacked::nameText() const
{
    if (!fBlock)
        return {"", 0, false};
    const quint32 name = packedRead<quint32>(fBlock);
    return {fBlock + kHeader + std::size_t(packedIndexEntries(slotCount())) * 8,
            int(name & ~kWideName),
            (name & kWideName) != 0};
}

int TTreeFilerPacked::slotCount() const
{
    return fBlock ? packedSlotCount(fBlock) : 0;
}

// A record without value has length 0, so a caller can step over it like any other.
TTreeFilerPacked::Text TTreeFilerPacked::recordText(const char *record)
{
    const quint8 kind = packedRead<quint8>(record);
    return {kind == kNoValue ? nullptr : record + kRecordHeader,
            int(packedRead<quint32>(record + 1)),
            kind == kWide};
}

TTreeFilerPacked::Text TTreeFilerPacked::slotText(int index) const
{
    // This check upholds packedRecord's precondition and also covers the null block, whose slot
    // count is 0.
    if (index < 0 || index >= slotCount())
        return {};
    return recordText(packedRecord(fBlock, index));
}

QString TTreeFilerPacked::toString(const Text &text)
{
    if (!text.data)
        return QString();
    // Must be a non-null string, or an empty slot would look like one without value to the caller.
    if (text.units == 0)
        return QStringLiteral("");
    if (!text.wide)
        return QString::fromLatin1(text.data, text.units);
    QString result(text.units, Qt::Uninitialized);
    std::memcpy(result.data(), text.data, std::size_t(text.units) * 2);
    return result;
}

// Compares unit by unit without building a QString. Lengths count UTF-16 units in both forms, so a
// difference there settles it at once.
bool TTreeFilerPacked::equals(const Text &text, QStringView other, bool asciiCaseless)
{
    if (text.units != other.size())
        return false;
    for (int i = 0; i < text.units; ++i) {
        char16_t a = text.wide ? packedRead<char16_t>(text.data + 2 * i)
                               : char16_t(static_cast<unsigned char>(text.data[i]));
        // The cast through unsigned char in the line above keeps U+0080 to U+00FF from turning
        // negative where char is signed.
        char16_t b = other[i].unicode();
        // Only a to z are folded: "Key" equals "KEY", but é and É remain different.
        if (asciiCaseless) {
            if (a >= 'a' && a <= 'z')
                a -= 32;
            if (b >= 'a' && b <= 'z')
                b -= 32;
        }
        if (a != b)
            return false;
    }
    return true;
}

QString TTreeFilerPacked::name() const
{
    return fBlock ? toString(nameText()) : QString();
}

bool TTreeFilerPacked::nameEquals(QStringView name) const
{
    return equals(nameText(), name, false);
}

bool TTreeFilerPacked::nameEqualsAsciiCaseless(QStringView name) const
{
    return equals(nameText(), name, true);
}

bool TTreeFilerPacked::slotPresent(int index) const
{
    return slotText(index).data != nullptr;
}

QString TTreeFilerPacked::slot(int index) const
{
    return toString(slotText(index));
}

QStringList TTreeFilerPacked::allSlots() const
{
    QStringList result;
    const int n = slotCount();
    if (n == 0)
        return result;
    result.reserve(n);
    // Walks the records in order instead of calling slot for each index, which would look up the
    // group and step through it every time.
    const char *p = packedFirstSlot(fBlock);
    for (int i = 0; i < n; ++i) {
        const Text text = recordText(p);
        result.append(toString(text));
        p += kRecordHeader + std::size_t(text.units) * (text.wide ? 2 : 1);
    }
    return result;
}
