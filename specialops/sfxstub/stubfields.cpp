#include "specialops/sfxstub/stubfields.h"

#include "specialops/sfxstub/sfxlayout.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

using namespace sfxlayout;

// A 4-bit icon image as an icon file holds it: the bitmap header, 16 colours, the colour bits
// bottom-up and the transparency mask. A parcel with a band across it.
template<int Size>
constexpr auto iconImage()
{
    constexpr int rowBytes = Size / 2;
    constexpr int maskRowBytes = ((Size + 31) / 32) * 4;
    std::array<unsigned char, 40 + 64 + Size * rowBytes + Size * maskRowBytes> image{};
    const auto put32 = [&image](int at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            image[size_t(at + i)] = static_cast<unsigned char>(value >> (8 * i));
    };
    put32(0, 40);
    put32(4, Size);
    put32(8, Size * 2); // colour bits and mask
    image[12] = 1;      // planes
    image[14] = 4;      // bits per pixel
    put32(20, uint32_t(Size * rowBytes + Size * maskRowBytes));
    // The 16 colours of the standard palette (blue, green, red, 0).
    constexpr uint32_t palette[16] = {0x000000,
                                      0x000080,
                                      0x008000,
                                      0x008080,
                                      0x800000,
                                      0x800080,
                                      0x808000,
                                      0xc0c0c0,
                                      0x808080,
                                      0x0000ff,
                                      0x00ff00,
                                      0x00ffff,
                                      0xff0000,
                                      0xff00ff,
                                      0xffff00,
                                      0xffffff};
    for (int i = 0; i < 16; ++i)
        put32(40 + 4 * i, palette[i]);
    const int bits = 40 + 64;
    const int edge = Size / 8;
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            const bool inside = x >= edge && x < Size - edge && y >= edge && y < Size - edge;
            const bool border
                = inside
                  && (x == edge || x == Size - edge - 1 || y == edge || y == Size - edge - 1);
            const bool band = inside && (x >= Size / 2 - edge / 2 && x < Size / 2 + edge / 2);
            const int colour = !inside ? 0 : border ? 4 : band ? 12 : 14;
            unsigned char &cell = image[size_t(bits + y * rowBytes + x / 2)];
            cell = static_cast<unsigned char>(x % 2 ? (cell | colour) : (colour << 4));
            if (!inside) {
                unsigned char &mask
                    = image[size_t(bits + Size * rowBytes + y * maskRowBytes + x / 8)];
                mask = static_cast<unsigned char>(mask | (0x80 >> (x % 8)));
            }
        }
    }
    return image;
}

template<size_t Width, size_t N>
constexpr std::array<char, Width> padded(const char (&text)[N])
{
    std::array<char, Width> field{};
    for (size_t i = 0; i < Width; ++i)
        field[i] = i + 1 < N ? text[i] : ' ';
    return field;
}

constexpr auto kLargeIcon = iconImage<32>();
constexpr auto kSmallIcon = iconImage<16>();
static_assert(kLargeIcon.size() == 744 && kSmallIcon.size() == 296);

constexpr std::array<unsigned char, kIconSlotSize> defaultIcon()
{
    std::array<unsigned char, kIconSlotSize> slot{};
    for (size_t i = 0; i < kLargeIcon.size(); ++i)
        slot[i] = kLargeIcon[i];
    for (size_t i = 0; i < kSmallIcon.size(); ++i)
        slot[kLargeIcon.size() + i] = kSmallIcon[i];
    return slot;
}

// The fields live in an ELF note of their own: the linker puts notes right after the program
// headers, so each marker occurs here before anything of the program or the C library (which
// holds "XXXXXX" of its temporary-name templates) could match it.
struct TStubNote
{
    uint32_t NameSize;
    uint32_t DescriptionSize;
    uint32_t Type;
    char Name[8];
    std::array<char, kSignatureWidth> Signature;
    std::array<char, kActionWidth> Action;
    char ActionEnd[2];
    std::array<char, kAboutWidth> About;
    char16_t IconName[8];
    uint16_t IconGap;
    std::array<unsigned char, kIconSlotSize> Icon;
    char Padding[2];
};
static_assert(sizeof(TStubNote) % 4 == 0);
static_assert(offsetof(TStubNote, Icon) - offsetof(TStubNote, IconName) == kIconDataAfterName);

__attribute__((section(".note.zelvo.sfx"), used, aligned(4))) const TStubNote kNote
    = {6,
       uint32_t(sizeof(TStubNote) - 20),
       1,
       {'Z', 'e', 'l', 'v', 'o', 0, 0, 0},
       padded<kSignatureWidth>(kSignatureMarker),
       padded<kActionWidth>(kActionMarker),
       {0, 0},
       padded<kAboutWidth>(kAboutMarker),
       {u'M', u'A', u'I', u'N', u'I', u'C', u'O', u'N'},
       0,
       defaultIcon(),
       {0, 0}};

// The note's bytes as they are in the file: read through a volatile pointer, so that the compiler
// cannot take the initial texts for what the operation wrote over them.
template<size_t Width>
std::string fieldText(const std::array<char, Width> &field)
{
    const volatile char *bytes = field.data();
    std::string text(Width, ' ');
    for (size_t i = 0; i < Width; ++i)
        text[i] = bytes[i];
    const size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

} // namespace

namespace stubfields {

bool Patched()
{
    return fieldText(kNote.Signature) == kSignature;
}

std::string Action()
{
    const std::string action = fieldText(kNote.Action);
    return action == kActionMarker ? std::string() : action;
}

std::string About()
{
    const std::string about = fieldText(kNote.About);
    return about == kAboutMarker ? std::string() : about;
}

} // namespace stubfields
