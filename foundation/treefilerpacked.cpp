#include "foundation/treefilerpacked.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Block layout:
//   quint32 name units, quint16 slot count, quint8 name is UTF-16, one pad byte
//   the name (1 or 2 bytes per unit)
//   per slot: quint8 kind (0 no value, 1 Latin-1, 2 UTF-16), quint32 units, the text
// Slot fields may be unaligned: they are read with memcpy.

namespace {

constexpr std::size_t kHeader = 8;
enum : quint8 { kNoValue = 0, kLatin1 = 1, kWide = 2 };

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

std::size_t packedBlockSize(const char *block)
{
    if (!block)
        return 0;
    const std::size_t nameBytes = packedRead<quint32>(block) * (block[6] ? 2 : 1);
    const char *p = block + kHeader + nameBytes;
    for (int i = packedRead<quint16>(block + 4); i > 0; --i)
        p += 5 + packedRead<quint32>(p + 1) * (packedRead<quint8>(p) == kWide ? 2 : 1);
    return std::size_t(p - block);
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
        char *copy = packedCopy(other.fBlock);
        std::free(fBlock);
        fBlock = copy;
    }
    return *this;
}

TTreeFilerPacked::TTreeFilerPacked(TTreeFilerPacked &&other) noexcept
    : fBlock(other.fBlock)
{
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

void TTreeFilerPacked::assign(QStringView name, const QStringList &slotTexts)
{
    if (name.isEmpty() && slotTexts.isEmpty()) {
        std::free(fBlock);
        fBlock = nullptr;
        return;
    }
    const bool nameWide = !packedFitsLatin1(name);
    std::size_t size = kHeader + std::size_t(name.size()) * (nameWide ? 2 : 1);
    for (const QString &text : slotTexts)
        size += 5 + std::size_t(text.size()) * (packedFitsLatin1(text) ? 1 : 2);
    char *block = static_cast<char *>(std::malloc(size));
    if (!block)
        throw std::bad_alloc();
    char *p = packedWrite<quint32>(block, quint32(name.size()));
    p = packedWrite<quint16>(p, quint16(slotTexts.size()));
    p = packedWrite<quint8>(p, nameWide ? 1 : 0);
    p = packedWrite<quint8>(p, 0);
    p = packedPutText(p, name, nameWide);
    for (const QString &text : slotTexts) {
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

TTreeFilerPacked::Text TTreeFilerPacked::nameText() const
{
    if (!fBlock)
        return {"", 0, false};
    return {fBlock + kHeader, int(packedRead<quint32>(fBlock)), fBlock[6] != 0};
}

int TTreeFilerPacked::slotCount() const
{
    return fBlock ? packedRead<quint16>(fBlock + 4) : 0;
}

TTreeFilerPacked::Text TTreeFilerPacked::slotText(int index) const
{
    if (index < 0 || index >= slotCount())
        return {};
    const Text nameAt = nameText();
    const char *p = nameAt.data + nameAt.units * (nameAt.wide ? 2 : 1);
    for (int i = 0;; ++i) {
        const quint8 kind = packedRead<quint8>(p);
        const int units = int(packedRead<quint32>(p + 1));
        const char *data = p + 5;
        if (i == index)
            return {kind == kNoValue ? nullptr : data, units, kind == kWide};
        p = data + units * (kind == kWide ? 2 : 1);
    }
}

QString TTreeFilerPacked::toString(const Text &text)
{
    if (!text.data)
        return QString();
    if (text.units == 0)
        return QStringLiteral("");
    if (!text.wide)
        return QString::fromLatin1(text.data, text.units);
    QString result(text.units, Qt::Uninitialized);
    std::memcpy(result.data(), text.data, std::size_t(text.units) * 2);
    return result;
}

bool TTreeFilerPacked::equals(const Text &text, QStringView other, bool asciiCaseless)
{
    if (text.units != other.size())
        return false;
    for (int i = 0; i < text.units; ++i) {
        char16_t a = text.wide ? packedRead<char16_t>(text.data + 2 * i)
                               : char16_t(static_cast<unsigned char>(text.data[i]));
        char16_t b = other[i].unicode();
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
    result.reserve(n);
    for (int i = 0; i < n; ++i)
        result.append(slot(i));
    return result;
}
