/*
 * Converts single bytes and whole blocks between the hex control's character sets, using
 * Windows-1252 as the common middle form for Mac and EBCDIC. Two constant tables feed a set of
 * 256-entry lookup tables, built once on first use and only read afterwards. DisplayChar and
 * StoredByte handle one character at a time and can report that there is none, by maskChar or by
 * 0. FromAnsi and ToAnsi rewrite a buffer in place, byte for byte, so its length never changes.
 */
#include "viewers/hex/hextranslations.h"

#include "platform/ansicodepage.h"

#include <array>

namespace {

// Mac Roman 0x80..0xFF as Windows-1252 bytes; a permutation of 0x80..0xFF.
constexpr std::array<unsigned char, 128> kMacToAnsi = {
    0xC4, 0xC5, 0xC7, 0xC9, 0xD1, 0xD6, 0xDC, 0xE1, 0xE0, 0xE2, 0xE4, 0xE3, 0xE5, 0xE7, 0xE9, 0xE8,
    0xEA, 0xEB, 0xED, 0xEC, 0xEE, 0xEF, 0xF1, 0xF3, 0xF2, 0xF4, 0xF6, 0xF5, 0xFA, 0xF9, 0xFB, 0xFC,
    0xDD, 0xB0, 0xA2, 0xA3, 0xA7, 0x80, 0xB6, 0xDF, 0xAE, 0xA9, 0x81, 0xB4, 0xA8, 0x82, 0xC6, 0xD8,
    0x83, 0xB1, 0xBE, 0x84, 0xA5, 0xB5, 0x8F, 0x85, 0xBD, 0xBC, 0x86, 0xAA, 0xBA, 0x87, 0xE6, 0xF8,
    0xBF, 0xA1, 0xAC, 0x88, 0x9F, 0x89, 0x90, 0xAB, 0xBB, 0x8A, 0xA0, 0xC0, 0xC3, 0xD5, 0x91, 0xA6,
    0xAD, 0x8B, 0xB3, 0xB2, 0x8C, 0xB9, 0xF7, 0xD7, 0xFF, 0x8D, 0x8E, 0xA4, 0xD0, 0xF0, 0xDE, 0xFE,
    0xFD, 0xB7, 0x92, 0x93, 0x94, 0xC2, 0xCA, 0xC1, 0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0xD3, 0xD4,
    0x95, 0xD2, 0xDA, 0xDB, 0xD9, 0x9E, 0x96, 0x97, 0xAF, 0x98, 0x99, 0x9A, 0xB8, 0x9B, 0x9C, 0x9D};

// EBCDIC (code page 037, with 4F, 51 and 6A as the control has always shown them) to
// Windows-1252; 0 where a code has no entry.
struct TEbcdicEntry
{
    unsigned char Code;
    unsigned char Ansi;
};
// Order matters where two codes share a character: 0x50 and 0x51 both give 0x26, and the one
// listed first becomes the code written back.
constexpr TEbcdicEntry kEbcdic[]
    = {{0x40, 0x20}, {0x4B, 0x2E}, {0x4C, 0x3C}, {0x4D, 0x28}, {0x4E, 0x2B}, {0x4F, 0xFE},
       {0x50, 0x26}, {0x51, 0x26}, {0x5A, 0x21}, {0x5B, 0x24}, {0x5C, 0x2A}, {0x5D, 0x29},
       {0x5E, 0x3B}, {0x60, 0x2D}, {0x61, 0x2F}, {0x6A, 0x7C}, {0x6B, 0x2C}, {0x6C, 0x25},
       {0x6D, 0x5F}, {0x6E, 0x3E}, {0x6F, 0x3F}, {0x79, 0x60}, {0x7A, 0x3A}, {0x7B, 0x23},
       {0x7C, 0x40}, {0x7D, 0x27}, {0x7E, 0x3D}, {0x7F, 0x22}, {0x81, 0x61}, {0x82, 0x62},
       {0x83, 0x63}, {0x84, 0x64}, {0x85, 0x65}, {0x86, 0x66}, {0x87, 0x67}, {0x88, 0x68},
       {0x89, 0x69}, {0x91, 0x6A}, {0x92, 0x6B}, {0x93, 0x6C}, {0x94, 0x6D}, {0x95, 0x6E},
       {0x96, 0x6F}, {0x97, 0x70}, {0x98, 0x71}, {0x99, 0x72}, {0xA1, 0x7E}, {0xA2, 0x73},
       {0xA3, 0x74}, {0xA4, 0x75}, {0xA5, 0x76}, {0xA6, 0x77}, {0xA7, 0x78}, {0xA8, 0x79},
       {0xA9, 0x7A}, {0xC1, 0x41}, {0xC2, 0x42}, {0xC3, 0x43}, {0xC4, 0x44}, {0xC5, 0x45},
       {0xC6, 0x46}, {0xC7, 0x47}, {0xC8, 0x48}, {0xC9, 0x49}, {0xD1, 0x4A}, {0xD2, 0x4B},
       {0xD3, 0x4C}, {0xD4, 0x4D}, {0xD5, 0x4E}, {0xD6, 0x4F}, {0xD7, 0x50}, {0xD8, 0x51},
       {0xD9, 0x52}, {0xE0, 0x5C}, {0xE2, 0x53}, {0xE3, 0x54}, {0xE4, 0x55}, {0xE5, 0x56},
       {0xE6, 0x57}, {0xE7, 0x58}, {0xE8, 0x59}, {0xE9, 0x5A}, {0xF0, 0x30}, {0xF1, 0x31},
       {0xF2, 0x32}, {0xF3, 0x33}, {0xF4, 0x34}, {0xF5, 0x35}, {0xF6, 0x36}, {0xF7, 0x37},
       {0xF8, 0x38}, {0xF9, 0x39}};

// All arrays start zeroed, and the constructor relies on that: 0 marks an EBCDIC code or character
// without a counterpart.
struct TTables
{
    std::array<unsigned char, 256> EbcdicToAnsi{};
    std::array<unsigned char, 256> AnsiToEbcdic{};
    std::array<unsigned char, 256> AnsiToMac{};
    std::array<unsigned char, 256> AnsiToOem{};
    std::array<unsigned char, 256> OemToAnsi{};
    std::array<unsigned char, 256> Lower{};

    TTables()
    {
        for (const TEbcdicEntry &entry : kEbcdic) {
            EbcdicToAnsi[entry.Code] = entry.Ansi;
            // The printable ASCII from the blank to "z" goes back; the first code wins ("&").
            if (entry.Ansi >= 0x20 && entry.Ansi <= 0x7A && AnsiToEbcdic[entry.Ansi] == 0)
                AnsiToEbcdic[entry.Ansi] = entry.Code;
        }
        // Inverts the Mac table: index 0 holds 0xC4, so AnsiToMac[0xC4] becomes 0x80. As the table
        // is a permutation, the whole upper half gets filled; the lower half stays 0, so callers
        // must pass bytes below 0x80 through themselves.
        for (int i = 0; i < 128; ++i)
            AnsiToMac[kMacToAnsi[i]] = static_cast<unsigned char>(0x80 + i);
        for (int b = 0; b < 256; ++b) {
            const int oem = Platform::unicodeToOem(Platform::ansiToUnicode(b));
            // Block conversion has no way to report a failure, so a character missing from the
            // target set becomes a question mark.
            AnsiToOem[b] = static_cast<unsigned char>(oem < 0 ? '?' : oem);
            const int ansi = Platform::unicodeToAnsi(Platform::oemToUnicode(b));
            OemToAnsi[b] = static_cast<unsigned char>(ansi < 0 ? '?' : ansi);
            const QChar lower = QChar(Platform::ansiToUnicode(b)).toLower();
            const int lowered = Platform::unicodeToAnsi(lower.unicode());
            // A byte whose lower case does not fit in Windows-1252 keeps its own value.
            Lower[b] = static_cast<unsigned char>(lowered < 0 ? b : lowered);
        }
    }
};

const TTables &tables()
{
    // Initialisation of a function-local static is thread-safe, and the tables are constant from
    // then on.
    static const TTables t;
    return t;
}

// The five bytes Windows-1252 leaves undefined.
bool undefinedAnsi(unsigned char b)
{
    return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

} // namespace

namespace HexTranslation {

// Brings the byte to Unicode by way of the chosen set. Bytes without a character return maskChar
// even when maskWhiteSpaces is false; that flag governs only the control characters tested at the
// end.
QChar DisplayChar(unsigned char byte,
                  TTranslationType translation,
                  bool maskWhiteSpaces,
                  QChar maskChar)
{
    char16_t c = 0;
    switch (translation) {
    case ttAnsi:
        if (undefinedAnsi(byte))
            return maskChar;
        c = Platform::ansiToUnicode(byte);
        break;
    case ttDos8:
        c = Platform::oemToUnicode(byte);
        break;
    case ttASCII:
        if (byte >= 0x80)
            return maskChar;
        c = byte;
        break;
    case ttMac:
        // Mac shares ASCII below 0x80; above, the byte goes through Windows-1252, so 0x80 becomes
        // 0xC4 and is shown as "Ä".
        c = byte < 0x80 ? char16_t(byte) : Platform::ansiToUnicode(kMacToAnsi[byte - 0x80]);
        break;
    case ttEBCDIC: {
        const unsigned char ansi = tables().EbcdicToAnsi[byte];
        if (ansi == 0)
            return maskChar;
        c = Platform::ansiToUnicode(ansi);
        break;
    }
    }
    // Tests the translated character, not the stored byte, so it has to follow the switch.
    if (maskWhiteSpaces && c < 32)
        return maskChar;
    return QChar(c);
}

// The reverse of DisplayChar for typing. Since 0 means "no byte", a zero byte cannot be entered
// through here.
unsigned char StoredByte(QChar typed, TTranslationType translation)
{
    const char16_t c = typed.unicode();
    if (c < 32)
        return 0;
    if (translation == ttDos8 || translation == ttASCII) {
        const int oem = Platform::unicodeToOem(c);
        // ASCII borrows the OEM lookup and then refuses the upper half, matching DisplayChar,
        // which masks those bytes.
        if (oem < 0 || (translation == ttASCII && oem >= 0x80))
            return 0;
        return static_cast<unsigned char>(oem);
    }
    const int ansi = Platform::unicodeToAnsi(c);
    if (ansi < 0)
        return 0;
    switch (translation) {
    case ttMac:
        // AnsiToMac is filled only from 0x80 up, so lower values must bypass it or they would come
        // out as 0.
        return ansi < 0x80 ? static_cast<unsigned char>(ansi) : tables().AnsiToMac[ansi];
    case ttEBCDIC:
        // Only characters from the blank to "z" have an entry: "A" (0x41) gives 0xC1, while "|"
        // and "~" give 0 although DisplayChar can show them.
        return tables().AnsiToEbcdic[ansi];
    default:
        return static_cast<unsigned char>(ansi);
    }
}

// ASCII uses the full OEM table here, so bytes from 0x80 up are converted, not refused as in
// StoredByte.
void FromAnsi(QByteArray &bytes, TTranslationType translation)
{
    const TTables &t = tables();
    for (char &ch : bytes) {
        // char may be signed; without the cast a byte from 0x80 up could become a negative index.
        const auto b = static_cast<unsigned char>(ch);
        switch (translation) {
        case ttAnsi:
            break;
        case ttDos8:
        case ttASCII:
            ch = static_cast<char>(t.AnsiToOem[b]);
            break;
        case ttMac:
            if (b >= 0x80)
                ch = static_cast<char>(t.AnsiToMac[b]);
            break;
        case ttEBCDIC:
            ch = static_cast<char>(t.AnsiToEbcdic[b]);
            break;
        }
    }
}

// For Mac, ToAnsi followed by FromAnsi restores every byte, because the table is a permutation.
// EBCDIC loses information: codes without an entry become 0, and 0x51 comes back as 0x50.
void ToAnsi(QByteArray &bytes, TTranslationType translation)
{
    const TTables &t = tables();
    for (char &ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        switch (translation) {
        case ttAnsi:
            break;
        case ttDos8:
        case ttASCII:
            ch = static_cast<char>(t.OemToAnsi[b]);
            break;
        case ttMac:
            if (b >= 0x80)
                ch = static_cast<char>(kMacToAnsi[b - 0x80]);
            break;
        case ttEBCDIC:
            ch = static_cast<char>(t.EbcdicToAnsi[b]);
            break;
        }
    }
}

// Covers accented letters too: 0xC4 gives 0xE4, just as 0x41 gives 0x61.
unsigned char AnsiLower(unsigned char byte)
{
    return tables().Lower[byte];
}

} // namespace HexTranslation
