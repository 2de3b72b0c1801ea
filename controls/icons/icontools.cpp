/*
 * Reads numbers from untrusted-length byte views and turns one icon image, stored as PNG or as a
 * bitmap with a mask, into a QImage. The reads and slices share one bounds check and report
 * failure by their result, which the decoder turns into a null image. For bitmaps the decoder
 * validates the header, locates palette, colour rows and mask one after another, converts the
 * pixels, and only then settles transparency. Scaling comes last and serves both kinds.
 */
#include "controls/icons/icontools.h"

#include <QtEndian>

#include <algorithm>

namespace IconTools {

namespace {

constexpr int kIconToolsMaxSide = 1024;
constexpr quint32 kIconToolsBiRgb = 0;

bool iconToolsFits(QByteArrayView data, qint64 offset, qint64 length)
{
    // Comparing length with what remains after offset avoids a sum that could overflow. In 16
    // bytes, offset 10 with length 8 fails because only 6 remain.
    return offset >= 0 && length >= 0 && offset <= data.size() && length <= data.size() - offset;
}

QRgb iconToolsPaletteColor(QByteArrayView palette, int index)
{
    // Entries are four bytes in the order blue, green, red and one that is ignored. The index is
    // not checked here, so callers must clamp it.
    const auto *p = reinterpret_cast<const uchar *>(palette.data()) + qsizetype(index) * 4;
    return qRgb(p[2], p[1], p[0]);
}

} // namespace

bool ReadByte(QByteArrayView data, qint64 offset, quint8 &value)
{
    if (!iconToolsFits(data, offset, 1))
        return false;
    value = quint8(data[offset]);
    return true;
}

bool ReadWord(QByteArrayView data, qint64 offset, quint16 &value)
{
    if (!iconToolsFits(data, offset, 2))
        return false;
    // The data may start at any address; this Qt function copes with unaligned bytes.
    value = qFromLittleEndian<quint16>(data.data() + offset);
    return true;
}

bool ReadDWord(QByteArrayView data, qint64 offset, quint32 &value)
{
    if (!iconToolsFits(data, offset, 4))
        return false;
    value = qFromLittleEndian<quint32>(data.data() + offset);
    return true;
}

bool Slice(QByteArrayView data, qint64 offset, qint64 length, QByteArrayView &part)
{
    if (!iconToolsFits(data, offset, length))
        return false;
    part = data.sliced(offset, length);
    return true;
}

bool IsPngData(QByteArrayView data)
{
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    // The length is given explicitly because the array also holds a terminating zero.
    return data.size() >= 8 && data.first(8) == QByteArrayView(signature, 8);
}

bool PngSize(QByteArrayView data, quint32 &width, quint32 &height)
{
    // Signature, then the IHDR chunk: length, type, width and height (big-endian).
    if (!IsPngData(data) || data.size() < 24)
        return false;
    // The 8 signature bytes, the chunk length and the chunk type put the width at 16 and the
    // height at 20.
    width = qFromBigEndian<quint32>(data.data() + 16);
    height = qFromBigEndian<quint32>(data.data() + 20);
    return true;
}

QImage DecodeIconImage(QByteArrayView data, int desiredWidth, int desiredHeight)
{
    QImage image;
    if (IsPngData(data)) {
        image.loadFromData(data, "PNG");
        if (image.isNull())
            return {};
        image = image.convertToFormat(QImage::Format_ARGB32);
    } else {
        quint32 headerSize = 0, compression = 0, colorsUsed = 0, rawWidth = 0, rawHeight = 0;
        quint16 bitCount = 0;
        if (!ReadDWord(data, 0, headerSize) || headerSize < 40 || !ReadDWord(data, 4, rawWidth)
            || !ReadDWord(data, 8, rawHeight) || !ReadWord(data, 14, bitCount)
            || !ReadDWord(data, 16, compression) || !ReadDWord(data, 32, colorsUsed)
            || !iconToolsFits(data, 0, headerSize))
            return {};
        const qint64 width = qint32(rawWidth);
        // The height counts the colour bitmap and the mask.
        const qint64 height = qint32(rawHeight) / 2;
        // Bounding both sides here also keeps the stride and offset products below small.
        if (width < 1 || height < 1 || width > kIconToolsMaxSide || height > kIconToolsMaxSide)
            return {};
        if (compression != kIconToolsBiRgb)
            return {};
        if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24
            && bitCount != 32)
            return {};
        qint64 paletteCount = 0;
        if (bitCount <= 8) {
            // A count of 0 stands for the full palette, 16 entries at 4 bits. A smaller palette is
            // accepted, and pixel indices past its end are later clamped to the last entry.
            paletteCount = colorsUsed != 0 ? qint64(colorsUsed) : (qint64(1) << bitCount);
            if (paletteCount > (qint64(1) << bitCount))
                return {};
        }
        QByteArrayView palette;
        if (!Slice(data, headerSize, paletteCount * 4, palette))
            return {};
        // Rows are padded to whole 4-byte units: 17 pixels at 4 bits need 68 bits and take 12
        // bytes, while their mask row takes 4.
        const qint64 colorStride = ((width * bitCount + 31) / 32) * 4;
        const qint64 maskStride = ((width + 31) / 32) * 4;
        const qint64 colorOffset = qint64(headerSize) + paletteCount * 4;
        const qint64 maskOffset = colorOffset + colorStride * height;
        QByteArrayView colorBits, maskBits;
        if (!Slice(data, colorOffset, colorStride * height, colorBits))
            return {};
        // A 32-bit image may do without its mask when its alpha channel is used.
        const bool hasMask = Slice(data, maskOffset, maskStride * height, maskBits);
        // Below 32 bits the mask is the only source of transparency, so it is required.
        if (!hasMask && bitCount != 32)
            return {};

        image = QImage(int(width), int(height), QImage::Format_ARGB32);
        if (image.isNull())
            return {};
        bool usesAlpha = false;
        for (qint64 y = 0; y < height; ++y) {
            // Bitmaps are stored bottom-up.
            const auto *row = reinterpret_cast<const uchar *>(colorBits.data())
                              + (height - 1 - y) * colorStride;
            auto *out = reinterpret_cast<QRgb *>(image.scanLine(int(y)));
            for (qint64 x = 0; x < width; ++x) {
                QRgb pixel = 0;
                switch (bitCount) {
                case 1:
                    // The leftmost pixel is the highest bit: x 9 reads bit 6 of byte 1.
                    pixel = iconToolsPaletteColor(
                        palette,
                        std::min<int>((row[x / 8] >> (7 - x % 8)) & 1, int(paletteCount) - 1));
                    break;
                case 4:
                    // Two pixels share a byte, the even x in the upper half.
                    pixel = iconToolsPaletteColor(
                        palette,
                        std::min<int>((row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F,
                                      int(paletteCount) - 1));
                    break;
                case 8:
                    pixel = iconToolsPaletteColor(palette,
                                                  std::min<int>(row[x], int(paletteCount) - 1));
                    break;
                case 16: {
                    const quint16 v = quint16(row[x * 2] | (row[x * 2 + 1] << 8));
                    const int r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, b = v & 0x1F;
                    // Repeating the top bits in the low ones spreads 0 to 31 over the full range:
                    // 31 becomes 255 and 16 becomes 132.
                    pixel = qRgb(r << 3 | r >> 2, g << 3 | g >> 2, b << 3 | b >> 2);
                    break;
                }
                case 24:
                    pixel = qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
                    break;
                case 32:
                    pixel = qRgba(row[x * 4 + 2], row[x * 4 + 1], row[x * 4], row[x * 4 + 3]);
                    // One non-zero alpha byte anywhere makes the whole image count as having an
                    // alpha channel.
                    usesAlpha = usesAlpha || row[x * 4 + 3] != 0;
                    break;
                }
                out[x] = pixel;
            }
        }
        // With every alpha byte 0 and no mask, nothing tells which pixels are visible.
        if (bitCount == 32 && !usesAlpha && !hasMask)
            return {};
        // A 32-bit image whose alpha is all 0 also comes here, and its unmasked pixels are made
        // opaque; they would otherwise be invisible. When alpha is in use, the mask is ignored.
        if (bitCount != 32 || !usesAlpha) {
            // The mask decides: a set bit is a transparent pixel.
            for (qint64 y = 0; y < height; ++y) {
                const auto *maskRow = reinterpret_cast<const uchar *>(maskBits.data())
                                      + (height - 1 - y) * maskStride;
                auto *out = reinterpret_cast<QRgb *>(image.scanLine(int(y)));
                for (qint64 x = 0; x < width; ++x) {
                    const bool transparent = (maskRow[x / 8] >> (7 - x % 8)) & 1;
                    out[x] = transparent ? qRgba(0, 0, 0, 0) : (out[x] | 0xFF000000u);
                }
            }
        }
    }
    // Both desired sides must be above 0; otherwise the picture keeps its own size. The aspect
    // ratio is not kept.
    if (desiredWidth > 0 && desiredHeight > 0
        && (image.width() != desiredWidth || image.height() != desiredHeight))
        image = image.scaled(
            desiredWidth, desiredHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace IconTools
