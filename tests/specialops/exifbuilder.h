/*
 * Turns a description of tags and header fields into the bytes of a small JPEG: a start marker, an
 * optional APP0, one APP1 holding a TIFF block, and an end marker, with no image data between. A
 * test makes a builder for one byte order, encodes tag values with it, puts them into a layout and
 * hands that to the static Jpeg. The layout carries its own byte order flag, which has to agree
 * with the builder that made the values, because tag data is copied as it stands.
 */
#pragma once

// JPEG files with EXIF data laid out byte by byte, in either byte order, so that tests can break
// any field of the structure.

#include <QByteArray>
#include <QList>
#include <QtEndian>

struct TExifTag
{
    quint16 Tag = 0;
    quint16 Type = 0;
    // Counts values, not bytes, and is written without a check against Data, so a test can make
    // the two disagree.
    quint32 Count = 0;
    QByteArray Data;          // the values in the file's byte order
    // From 0 up it replaces the real offset, and Data is then not written anywhere.
    qint64 ForcedOffset = -1; // a value offset written as it stands
};

struct TExifLayout
{
    bool BigEndian = false;
    // The segment's length field, which counts its own two bytes: 16 gives 14 bytes of payload.
    int App0Length = -1; // -1: no APP0 segment before the APP1
    QByteArray FirstMarker = QByteArray("\xFF\xE1", 2);
    QByteArray ExifWord = "Exif";
    quint16 Magic = 42;
    QList<TExifTag> Ifd0;
    QList<TExifTag> ExifIfd;
    QList<TExifTag> Ifd1;
    bool LinkIfd1 = true;       // IFD0's link to IFD1 (0 when false or IFD1 is empty)
    bool ExifPointer = true;    // the 0x8769 entry in IFD0
    qint64 ExifOffset = -1;     // overrides where the pointer leads
    int Ifd0CountOverride = -1; // a count written instead of the real one
};

class TExifBuilder
{
public:
    explicit TExifBuilder(bool big)
        : fBig(big)
    {}

    QByteArray u16(quint32 v) const
    {
        QByteArray b(2, 0);
        if (fBig)
            qToBigEndian<quint16>(quint16(v), b.data());
        else
            qToLittleEndian<quint16>(quint16(v), b.data());
        return b;
    }
    QByteArray u32(quint32 v) const
    {
        QByteArray b(4, 0);
        if (fBig)
            qToBigEndian<quint32>(v, b.data());
        else
            qToLittleEndian<quint32>(v, b.data());
        return b;
    }
    // The count includes the closing NUL: "abc" has count 4 and still fits into the entry itself.
    TExifTag ascii(quint16 tag, const QByteArray &text) const
    {
        return {tag, 2, quint32(text.size() + 1), text + '\0'};
    }
    TExifTag shorts(quint16 tag, const QList<quint32> &values) const
    {
        QByteArray data;
        for (quint32 v : values)
            data += u16(v);
        return {tag, 3, quint32(values.size()), data};
    }
    TExifTag longs(quint16 tag, const QList<quint32> &values) const
    {
        QByteArray data;
        for (quint32 v : values)
            data += u32(v);
        return {tag, 4, quint32(values.size()), data};
    }
    TExifTag rational(quint16 tag, quint32 numerator, quint32 denominator) const
    {
        return {tag, 5, 1, u32(numerator) + u32(denominator)};
    }

    static QByteArray Jpeg(const TExifLayout &layout)
    {
        const TExifBuilder b(layout.BigEndian);
        QList<TExifTag> ifd0 = layout.Ifd0;
        if (layout.ExifPointer)
            ifd0.append({0x8769, 4, 1, b.u32(0)});
        const auto ifdSize = [](const QList<TExifTag> &tags) {
            // Two bytes of count, 12 for each entry and 4 for the link to the next directory: two
            // tags take 30.
            return tags.isEmpty() ? 0 : 2 + 12 * int(tags.size()) + 4;
        };
        // Offsets count from the byte order mark, not from the start of the file. With one tag and
        // the pointer in IFD0, the Exif directory starts at 8 + 30 = 38.
        const int ifd0At = 8;
        const int exifAt = ifd0At + ifdSize(ifd0);
        const int ifd1At = exifAt + ifdSize(layout.ExifIfd);
        int dataAt = ifd1At + ifdSize(layout.Ifd1);
        // Shared by the calls of ifd below: long values gather here and are appended after the
        // last directory, so dataAt stays fixed while this grows.
        QByteArray data;
        const auto ifd = [&](const QList<TExifTag> &tags, quint32 next, int countOverride) {
            QByteArray out = b.u16(countOverride >= 0 ? quint32(countOverride) : tags.size());
            for (const TExifTag &tag : tags) {
                out += b.u16(tag.Tag) + b.u16(tag.Type) + b.u32(tag.Count);
                // The pointer is known by its zero placeholder. Without Exif tags it leads to
                // whatever follows IFD0.
                if (tag.Tag == 0x8769 && tag.Type == 4 && tag.Data == b.u32(0)) {
                    out += b.u32(layout.ExifOffset >= 0 ? quint32(layout.ExifOffset)
                                                        : quint32(exifAt));
                } else if (tag.ForcedOffset >= 0) {
                    out += b.u32(quint32(tag.ForcedOffset));
                } else if (tag.Data.size() <= 4) {
                    // Values of up to four bytes stand left-aligned in the entry: the big-endian
                    // short 0x0112 becomes 01 12 00 00.
                    out += tag.Data + QByteArray(4 - tag.Data.size(), '\0');
                } else {
                    out += b.u32(quint32(dataAt + data.size()));
                    data += tag.Data;
                }
            }
            return out + b.u32(next);
        };
        QByteArray tiff = (layout.BigEndian ? QByteArray("MM") : QByteArray("II"))
                          + b.u16(layout.Magic) + b.u32(ifd0At);
        const bool linked = layout.LinkIfd1 && !layout.Ifd1.isEmpty();
        tiff += ifd(ifd0, linked ? quint32(ifd1At) : 0, layout.Ifd0CountOverride);
        if (!layout.ExifIfd.isEmpty())
            tiff += ifd(layout.ExifIfd, 0, -1);
        if (!layout.Ifd1.isEmpty())
            tiff += ifd(layout.Ifd1, 0, -1);
        tiff += data;
        QByteArray app1 = layout.ExifWord + QByteArray(2, '\0') + tiff;
        QByteArray bigLength(2, 0);
        // Segment lengths are big-endian whatever order the TIFF block has, and include these two
        // bytes: 62 bytes of content give 64.
        qToBigEndian<quint16>(quint16(app1.size() + 2), bigLength.data());
        QByteArray out("\xFF\xD8", 2);
        if (layout.App0Length >= 0) {
            QByteArray app0Length(2, 0);
            qToBigEndian<quint16>(quint16(layout.App0Length), app0Length.data());
            out += QByteArray("\xFF\xE0", 2) + app0Length
                   + QByteArray("JFIF\0\1\1\0\0\1\0\1\0\0\0\0\0\0\0\0", layout.App0Length - 2);
        }
        out += layout.FirstMarker + bigLength + app1;
        return out + QByteArray("\xFF\xD9", 2);
    }

private:
    bool fBig;
};
