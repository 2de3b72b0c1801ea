#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

// Helpers shared by the icon library readers: little-endian reads that never pass the end of the
// bytes they are given, and the decoding of one icon image as Windows icon resources store it.

namespace IconTools {

// Each read answers false, leaving value alone, when the value would not lie wholly inside data.
bool ReadByte(QByteArrayView data, qint64 offset, quint8 &value);
bool ReadWord(QByteArrayView data, qint64 offset, quint16 &value);
bool ReadDWord(QByteArrayView data, qint64 offset, quint32 &value);
// The part [offset, offset + length) of data, or false when it does not lie wholly inside data.
bool Slice(QByteArrayView data, qint64 offset, qint64 length, QByteArrayView &part);

bool IsPngData(QByteArrayView data);

// The width and height that PNG data declares in its header; false when it is not PNG or too short.
bool PngSize(QByteArrayView data, quint32 &width, quint32 &height);

// Decodes icon image data: a bitmap-information header followed by the colour bitmap (1, 4, 8, 16,
// 24 or 32 bits per pixel, uncompressed) and the 1-bit mask, or PNG data. A desired width and
// height above 0 scale the picture to that size when it has another, as the system does when it
// makes an icon from a resource. Answers a null image for data that is not such an image, is cut
// short, or is larger than 1024 pixels on a side; nothing is read past the end of data.
QImage DecodeIconImage(QByteArrayView data, int desiredWidth, int desiredHeight);

} // namespace IconTools
