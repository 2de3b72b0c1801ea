#pragma once

// Builders of icon library files from bytes, for the tests: 16-bit (NE) and 32-bit (PE)
// libraries with any number of groups and images, and the images themselves.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtEndian>

namespace IconFixtures {

inline void putWord(QByteArray &b, qsizetype at, quint16 v)
{
    if (b.size() < at + 2)
        b.resize(at + 2, '\0');
    qToLittleEndian<quint16>(v, b.data() + at);
}

inline void putDWord(QByteArray &b, qsizetype at, quint32 v)
{
    if (b.size() < at + 4)
        b.resize(at + 4, '\0');
    qToLittleEndian<quint32>(v, b.data() + at);
}

inline void appendWord(QByteArray &b, quint16 v)
{
    putWord(b, b.size(), v);
}
inline void appendDWord(QByteArray &b, quint32 v)
{
    putDWord(b, b.size(), v);
}

inline void padTo(QByteArray &b, qsizetype alignment)
{
    while (b.size() % alignment != 0)
        b.append('\0');
}

// An icon image as icon resources store it: a bitmap-information header, the colour bitmap of
// bitCount bits (32 with alpha, 24, 8 or 4 with a palette) in one colour, and the mask with the
// top-left pixel transparent.
inline QByteArray dibImage(int size, int bitCount, QColor color)
{
    QByteArray b;
    appendDWord(b, 40);
    appendDWord(b, quint32(size));
    appendDWord(b, quint32(size * 2));
    appendWord(b, 1);
    appendWord(b, quint16(bitCount));
    for (int i = 0; i < 6; ++i)
        appendDWord(b, 0);
    const int paletteCount = bitCount <= 8 ? (1 << bitCount) : 0;
    for (int i = 0; i < paletteCount; ++i) {
        // Entry 1 holds the colour; the rest are black.
        b.append(char(i == 1 ? color.blue() : 0));
        b.append(char(i == 1 ? color.green() : 0));
        b.append(char(i == 1 ? color.red() : 0));
        b.append('\0');
    }
    const int stride = ((size * bitCount + 31) / 32) * 4;
    for (int y = 0; y < size; ++y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < size; ++x) {
            switch (bitCount) {
            case 32:
                row[x * 4] = char(color.blue());
                row[x * 4 + 1] = char(color.green());
                row[x * 4 + 2] = char(color.red());
                row[x * 4 + 3] = char(color.alpha());
                break;
            case 24:
                row[x * 3] = char(color.blue());
                row[x * 3 + 1] = char(color.green());
                row[x * 3 + 2] = char(color.red());
                break;
            case 8:
                row[x] = 1;
                break;
            case 4:
                row[x / 2] = char(row[x / 2] | (x % 2 == 0 ? 0x10 : 0x01));
                break;
            }
        }
        b.append(row);
    }
    const int maskStride = ((size + 31) / 32) * 4;
    for (int y = 0; y < size; ++y) {
        QByteArray row(maskStride, '\0');
        // Rows are bottom-up: the last row is the top of the picture.
        if (y == size - 1)
            row[0] = char(0x80);
        b.append(row);
    }
    return b;
}

inline QByteArray pngImage(int size, QColor color)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct Image
{
    int size = 16; // the group entry's width and height (256 is stored as 0)
    int bitCount = 32;
    QByteArray data; // empty: dibImage(size, bitCount, color)
    QColor color = Qt::red;
    int id = 0; // 0: numbered automatically from 1
};

struct Group
{
    QString name; // PE: a named group; empty for an integer id
    int id = 0;   // PE: the integer id of an unnamed group
    QList<Image> images;
};

inline QByteArray imageData(const Image &image)
{
    return image.data.isEmpty() ? dibImage(image.size, image.bitCount, image.color) : image.data;
}

// The data of an icon group: header and one 14-byte entry per image.
inline QByteArray groupData(const QList<Image> &images, const QList<int> &ids)
{
    QByteArray b;
    appendWord(b, 0);
    appendWord(b, 1);
    appendWord(b, quint16(images.size()));
    for (int i = 0; i < images.size(); ++i) {
        const Image &img = images[i];
        b.append(char(img.size >= 256 ? 0 : img.size));
        b.append(char(img.size >= 256 ? 0 : img.size));
        b.append(char(img.bitCount <= 8 ? (1 << img.bitCount) & 0xFF : 0));
        b.append('\0');
        appendWord(b, 1);
        appendWord(b, quint16(img.bitCount));
        appendDWord(b, quint32(imageData(img).size()));
        appendWord(b, quint16(ids[i]));
    }
    return b;
}

// A 16-bit library. names are written after the resource table as they are (put "ICL" first to
// have it skipped). Images are numbered 1, 2, ... across all groups unless they carry an id.
inline QByteArray
neLibrary(const QList<Group> &groups, const QStringList &names, int alignShift = 4)
{
    const qsizetype unit = qsizetype(1) << alignShift;
    QByteArray file(64, '\0');
    file[0] = 'M';
    file[1] = 'Z';
    putWord(file, 60, 64);
    // NE header: 64 bytes, resource table right behind it.
    QByteArray ne(64, '\0');
    ne[0] = 'N';
    ne[1] = 'E';
    putWord(ne, 36, 64);
    putWord(ne, 38, 60); // resident names: anywhere but 0

    QList<QByteArray> groupBlobs;
    QList<QByteArray> imageBlobs;
    QList<int> imageIds;
    int next = 1;
    for (const Group &g : groups) {
        QList<int> ids;
        for (const Image &img : g.images) {
            const int id = img.id != 0 ? img.id : next++;
            ids.append(id);
            imageIds.append(id);
            imageBlobs.append(imageData(img));
        }
        groupBlobs.append(groupData(g.images, ids));
    }

    QByteArray table;
    appendWord(table, quint16(alignShift));
    const qsizetype groupType = table.size();
    appendWord(table, 0x800E);
    appendWord(table, quint16(groupBlobs.size()));
    appendDWord(table, 0);
    table.append(QByteArray(groupBlobs.size() * 12, '\0'));
    const qsizetype iconType = table.size();
    appendWord(table, 0x8003);
    appendWord(table, quint16(imageBlobs.size()));
    appendDWord(table, 0);
    table.append(QByteArray(imageBlobs.size() * 12, '\0'));
    appendWord(table, 0);
    for (const QString &name : names) {
        const QByteArray latin = name.toLatin1();
        table.append(char(latin.size()));
        table.append(latin);
    }
    table.append('\0');

    QByteArray head = file + ne + table;
    padTo(head, unit);
    QByteArray data;
    auto place = [&](const QByteArray &blob, qsizetype recordAt, quint16 id) {
        const qsizetype offset = head.size() + data.size();
        data.append(blob);
        padTo(data, unit);
        const qsizetype at = 128 + recordAt;
        putWord(head, at, quint16(offset >> alignShift));
        putWord(head, at + 2, quint16((blob.size() + unit - 1) >> alignShift));
        putWord(head, at + 6, quint16(0x8000 | id));
    };
    for (int i = 0; i < groupBlobs.size(); ++i)
        place(groupBlobs[i], groupType + 8 + i * 12, quint16(i + 1));
    for (int i = 0; i < imageBlobs.size(); ++i)
        place(imageBlobs[i], iconType + 8 + i * 12, quint16(imageIds[i]));
    return head + data;
}

// A 32-bit resource library with one ".rsrc" section. Groups are written named first, then by id,
// as resource compilers sort them. With dropImageId, the image of that id is left out.
inline QByteArray peLibrary(const QList<Group> &groups, int dropImageId = -1)
{
    constexpr quint32 sectionRva = 0x1000;
    constexpr quint32 rawOffset = 0x200;
    struct Res
    {
        bool named = false;
        QString name;
        quint32 id = 0;
        QByteArray data;
    };
    QList<Res> icons, groupRes;
    int next = 1;
    for (const Group &g : groups) {
        QList<int> ids;
        for (const Image &img : g.images) {
            const int id = img.id != 0 ? img.id : next++;
            ids.append(id);
            if (id != dropImageId)
                icons.append(Res{false, {}, quint32(id), imageData(img)});
        }
        groupRes.append(Res{!g.name.isEmpty(), g.name, quint32(g.id), groupData(g.images, ids)});
    }
    std::stable_sort(groupRes.begin(), groupRes.end(), [](const Res &a, const Res &b) {
        if (a.named != b.named)
            return a.named;
        return !a.named && a.id < b.id;
    });

    // Layout of the resource section.
    const quint32 root = 0;
    const quint32 iconDir = root + 16 + 2 * 8;
    const quint32 groupDir = iconDir + 16 + quint32(icons.size()) * 8;
    const quint32 langDirs = groupDir + 16 + quint32(groupRes.size()) * 8;
    const quint32 dataEntries = langDirs + quint32(icons.size() + groupRes.size()) * 24;
    quint32 strings = dataEntries + quint32(icons.size() + groupRes.size()) * 16;
    QByteArray rsrc(strings, '\0');
    auto dirHeader = [&](quint32 at, int named, int ids) {
        putWord(rsrc, at + 12, quint16(named));
        putWord(rsrc, at + 14, quint16(ids));
    };
    dirHeader(root, 0, 2);
    putDWord(rsrc, root + 16, 3);
    putDWord(rsrc, root + 20, 0x80000000u | iconDir);
    putDWord(rsrc, root + 24, 14);
    putDWord(rsrc, root + 28, 0x80000000u | groupDir);
    int namedGroups = 0;
    for (const Res &r : groupRes)
        namedGroups += r.named ? 1 : 0;
    dirHeader(iconDir, 0, int(icons.size()));
    dirHeader(groupDir, namedGroups, int(groupRes.size()) - namedGroups);

    QList<QByteArray> blobs;
    int slot = 0;
    auto addEntry = [&](quint32 dirAt, int index, const Res &r) {
        const quint32 entryAt = dirAt + 16 + quint32(index) * 8;
        if (r.named) {
            putDWord(rsrc, entryAt, 0x80000000u | quint32(rsrc.size()));
            appendWord(rsrc, quint16(r.name.size()));
            for (QChar c : r.name)
                appendWord(rsrc, c.unicode());
        } else {
            putDWord(rsrc, entryAt, r.id);
        }
        const quint32 lang = langDirs + quint32(slot) * 24;
        putDWord(rsrc, entryAt + 4, 0x80000000u | lang);
        dirHeader(lang, 0, 1);
        putDWord(rsrc, lang + 16, 1033);
        const quint32 dataEntry = dataEntries + quint32(slot) * 16;
        putDWord(rsrc, lang + 20, dataEntry);
        blobs.append(r.data);
        ++slot;
    };
    for (int i = 0; i < icons.size(); ++i)
        addEntry(iconDir, i, icons[i]);
    for (int i = 0; i < groupRes.size(); ++i)
        addEntry(groupDir, i, groupRes[i]);
    for (int i = 0; i < blobs.size(); ++i) {
        padTo(rsrc, 4);
        putDWord(rsrc, dataEntries + quint32(i) * 16, sectionRva + quint32(rsrc.size()));
        putDWord(rsrc, dataEntries + quint32(i) * 16 + 4, quint32(blobs[i].size()));
        rsrc.append(blobs[i]);
    }
    padTo(rsrc, 0x200);

    QByteArray file(rawOffset, '\0');
    file[0] = 'M';
    file[1] = 'Z';
    putDWord(file, 60, 64);
    file[64] = 'P';
    file[65] = 'E';
    const qsizetype coff = 68;
    putWord(file, coff, 0x14C);
    putWord(file, coff + 2, 1);
    putWord(file, coff + 16, 224);
    const qsizetype opt = coff + 20;
    putWord(file, opt, 0x10B);
    putDWord(file, opt + 92, 16);
    putDWord(file, opt + 96 + 16, sectionRva);
    putDWord(file, opt + 96 + 20, quint32(rsrc.size()));
    const qsizetype section = opt + 224;
    file.replace(section, 5, ".rsrc");
    putDWord(file, section + 8, quint32(rsrc.size()));
    putDWord(file, section + 12, sectionRva);
    putDWord(file, section + 16, quint32(rsrc.size()));
    putDWord(file, section + 20, rawOffset);
    return file + rsrc;
}

} // namespace IconFixtures
