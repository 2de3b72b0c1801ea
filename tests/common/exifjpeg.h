#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

// JPEG files with an EXIF block made to measure: the orientation, an embedded small picture with
// its compression tag and offset, and the photo's pixel size tags.
struct TExifJpeg
{
    int Orientation = 1;
    QImage Small;
    // The EXIF pixel size tags; -1 leaves a tag out.
    int PixelWidth = -1;
    int PixelHeight = -1;
    // The small picture's compression tag; -1 leaves it out (6 is JPEG).
    int Compression = 6;
    // Where the small picture is said to start (from the TIFF header); -1: where it is.
    qint64 SmallOffset = -1;

    static QByteArray Encoded(const QImage &image, const char *format, int quality = 95)
    {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format, quality);
        return data;
    }

    QByteArray Build(const QImage &photo) const
    {
        const QByteArray small = Small.isNull() ? QByteArray() : Encoded(Small, "jpeg");
        const bool sizes = PixelWidth >= 0 || PixelHeight >= 0;
        const int ifd0Count = sizes ? 2 : 1;
        const int ifd0 = 8;
        const int exifIfd = ifd0 + 2 + 12 * ifd0Count + 4;
        const int exifCount = (PixelWidth >= 0 ? 1 : 0) + (PixelHeight >= 0 ? 1 : 0);
        const int ifd1 = exifIfd + (sizes ? 2 + 12 * exifCount + 4 : 0);
        const int ifd1Count = Compression >= 0 ? 3 : 2;
        const int smallAt = ifd1 + 2 + 12 * ifd1Count + 4;

        QByteArray tiff = QByteArray("II") + le16(42) + le32(ifd0);
        tiff += le16(quint16(ifd0Count));
        tiff += entry(0x0112, 3, quint32(Orientation));
        if (sizes)
            tiff += entry(0x8769, 4, quint32(exifIfd));
        tiff += le32(small.isEmpty() ? 0 : quint32(ifd1));
        if (sizes) {
            tiff += le16(quint16(exifCount));
            if (PixelWidth >= 0)
                tiff += entry(0xA002, 4, quint32(PixelWidth));
            if (PixelHeight >= 0)
                tiff += entry(0xA003, 4, quint32(PixelHeight));
            tiff += le32(0);
        }
        if (!small.isEmpty()) {
            tiff += le16(quint16(ifd1Count));
            if (Compression >= 0)
                tiff += entry(0x0103, 3, quint32(Compression));
            tiff += entry(0x0201, 4, quint32(SmallOffset >= 0 ? SmallOffset : smallAt));
            tiff += entry(0x0202, 4, quint32(small.size()));
            tiff += le32(0);
            tiff += small;
        }
        const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
        const int length = int(payload.size()) + 2;
        const QByteArray segment
            = QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xff) + payload;
        QByteArray jpeg = Encoded(photo, "jpeg");
        jpeg.insert(2, segment);
        return jpeg;
    }

private:
    static QByteArray le16(quint16 v)
    {
        return QByteArray(1, char(v & 0xff)) + QByteArray(1, char(v >> 8));
    }
    static QByteArray le32(quint32 v) { return le16(quint16(v & 0xffff)) + le16(quint16(v >> 16)); }
    // A tag of one SHORT (type 3) or LONG (type 4) value, kept in the entry itself.
    static QByteArray entry(quint16 tag, quint16 type, quint32 value)
    {
        return le16(tag) + le16(type) + le32(1)
               + (type == 3 ? le16(quint16(value)) + le16(0) : le32(value));
    }
};

// The panel's shape of it: orientation and, when given, a small picture.
inline QByteArray jpegWithExif(const QImage &photo, int orientation, const QImage &small = QImage())
{
    TExifJpeg exif;
    exif.Orientation = orientation;
    exif.Small = small;
    return exif.Build(photo);
}
