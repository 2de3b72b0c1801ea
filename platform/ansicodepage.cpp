/*
 * Converts between UTF-16 text and single bytes through one table for 0x80 to 0x9F; outside that
 * range byte and character share their number. Decoding indexes the table, encoding searches it
 * for the character, and the text functions apply this per code unit.
 */
#include "platform/ansicodepage.h"

#include <array>

namespace Platform {

namespace {

// 0x80..0x9F; the rest of the page is Latin-1.
constexpr std::array<char16_t, 32> kHighControls
    = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
       0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
       0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

char16_t ansiToUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHighControls[byte - 0x80];
    return byte;
}

int unicodeToAnsi(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    // C1 codes end up here too: 0x81 is found at index 1 and returns 0x81, while 0x80 is in no
    // slot and gives -1.
    for (int i = 0; i < int(kHighControls.size()); ++i) {
        if (kHighControls[i] == c)
            return 0x80 + i;
    }
    return -1;
}

QString fromAnsi(QByteArrayView bytes)
{
    QString result(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = ansiToUnicode(static_cast<unsigned char>(bytes[i]));
    return result;
}

bool appendAnsi(QStringView text, QByteArray &out)
{
    bool lossless = true;
    const qsizetype start = out.size();
    // One resize is enough, since each UTF-16 unit becomes exactly one byte; a surrogate pair
    // therefore comes out as two '?'.
    out.resize(start + text.size());
    char *dst = out.data() + start;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int b = (c < 0x80) ? c : unicodeToAnsi(c);
        if (b < 0) {
            b = '?';
            lossless = false;
        }
        dst[i] = static_cast<char>(b);
    }
    return lossless;
}

bool isAnsiRepresentable(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80 && unicodeToAnsi(c.unicode()) < 0)
            return false;
    }
    return true;
}

} // namespace Platform
