#include "specialops/exifreader.h"

#include "foundation/datetimetexts.h"
#include "specialops/tzelvofiledata.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringDecoder>

namespace {

// An APP1 segment is at most 65,535 bytes and starts within the first 22: nothing the reader may
// reach lies further.
constexpr qint64 kHeadBytes = 65536 + 64;
constexpr int kMaxEntries = 128;
constexpr quint16 kExifPointer = 0x8769;

// Windows-1252 at 0x80 to 0x9F (the rest is Latin-1); 0 marks the five unassigned bytes.
constexpr char16_t kWindows1252High[32]
    = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
       0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
       0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

QString decodeAscii(const QByteArray &raw)
{
    QByteArray kept;
    kept.reserve(raw.size());
    for (char c : raw) {
        if (static_cast<uchar>(c) >= 32)
            kept.append(c);
    }
    // Stateless: a cut sequence at the end is an error, not a wait for more bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(kept);
    if (!utf8.hasError())
        return text;
    text.clear();
    for (char c : kept) {
        const uchar b = static_cast<uchar>(c);
        const char16_t high = b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : 0;
        text.append(QChar(high ? high : char16_t(b)));
    }
    return text;
}

// Reads within the bytes only; any read outside marks the file as bad.
class TExifParser
{
public:
    explicit TExifParser(const QByteArray &bytes)
        : fData(reinterpret_cast<const uchar *>(bytes.constData()))
        , fSize(bytes.size())
    {}

    bool parse(TZelvoFileData &data);

private:
    bool has(qint64 at, qint64 length) const
    {
        return at >= 0 && length >= 0 && at <= fSize && length <= fSize - at;
    }
    quint32 u16(qint64 at)
    {
        if (!has(at, 2)) {
            fBad = true;
            return 0;
        }
        return fBig ? (fData[at] << 8) | fData[at + 1] : fData[at] | (fData[at + 1] << 8);
    }
    quint32 u32(qint64 at)
    {
        if (!has(at, 4)) {
            fBad = true;
            return 0;
        }
        const quint32 b0 = fData[at], b1 = fData[at + 1], b2 = fData[at + 2], b3 = fData[at + 3];
        return fBig ? (b0 << 24) | (b1 << 16) | (b2 << 8) | b3
                    : b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
    }
    // Where count items of itemSize lie: in the value field when they fit in 4 bytes, else at
    // the offset it holds; -1 when they run past the end.
    qint64 valuesAt(qint64 entry, quint32 count, int itemSize)
    {
        const qint64 length = qint64(count) * itemSize;
        const qint64 at = length <= 4 ? entry + 8 : fTiff + u32(entry + 8);
        if (!has(at, length)) {
            fBad = true;
            return -1;
        }
        return at;
    }
    QString valueText(qint64 entry, quint32 type, quint32 count);
    // Reads the IFD at offset into fTags; the link to the next IFD, 0 when there is none.
    quint32 readIfd(quint32 offset, bool followExif);

    const uchar *fData;
    qint64 fSize;
    qint64 fTiff = 0;
    bool fBig = false;
    bool fBad = false;
    quint32 fExifOffset = 0;
    QSet<quint32> fVisited;
    QHash<quint32, QString> fTags; // the first entry of each tag wins
};

QString TExifParser::valueText(qint64 entry, quint32 type, quint32 count)
{
    QStringList numbers;
    switch (type) {
    case 2: {
        const qint64 at = valuesAt(entry, count, 1);
        if (at < 0)
            return QString();
        return decodeAscii(QByteArray(reinterpret_cast<const char *>(fData + at), count));
    }
    case 3: {
        const qint64 at = valuesAt(entry, count, 2);
        for (quint32 i = 0; at >= 0 && i < count; ++i)
            numbers << QString::number(u16(at + 2 * qint64(i)));
        break;
    }
    case 4:
        if (count <= 1)
            return QString::number(u32(entry + 8));
        if (const qint64 at = valuesAt(entry, count, 4); at >= 0) {
            for (quint32 i = 0; i < count; ++i)
                numbers << QString::number(u32(at + 4 * qint64(i)));
        }
        break;
    default:
        break;
    }
    return numbers.join(u',');
}

quint32 TExifParser::readIfd(quint32 offset, bool followExif)
{
    if (offset == 0 || fBad)
        return 0;
    const qint64 at = fTiff + offset;
    if (at >= fSize)
        return 0;
    // A chain that leads back to an IFD already read is a broken file, not a loop to follow.
    if (fVisited.contains(offset)) {
        fBad = true;
        return 0;
    }
    fVisited.insert(offset);
    const quint32 count = u16(at);
    if (count > kMaxEntries)
        return 0;
    for (quint32 i = 0; i < count && !fBad; ++i) {
        const qint64 entry = at + 2 + 12 * qint64(i);
        const quint32 tag = u16(entry);
        const quint32 type = u16(entry + 2);
        const quint32 valueCount = u32(entry + 4);
        if (tag == kExifPointer) {
            if (followExif && fExifOffset == 0)
                fExifOffset = u32(entry + 8);
            continue;
        }
        const QString value = valueText(entry, type, valueCount);
        if (!fTags.contains(tag))
            fTags.insert(tag, value);
    }
    return u32(at + 2 + 12 * qint64(count));
}

bool TExifParser::parse(TZelvoFileData &data)
{
    if (!has(0, 4) || fData[0] != 0xFF || fData[1] != 0xD8 || fData[2] != 0xFF)
        return false;
    qint64 shift = 0;
    if (fData[3] == 0xE0) {
        // Only an APP0 segment of the standard 16 bytes is stepped over.
        if (!has(20, 2) || fData[20] != 0xFF || fData[21] != 0xE1)
            return false;
        shift = 18;
    } else if (fData[3] != 0xE1) {
        return false;
    }
    if (!has(6 + shift, 6))
        return false;
    QByteArray word;
    for (int i = 0; i < 4; ++i) {
        if (fData[6 + shift + i] >= 32)
            word.append(char(fData[6 + shift + i]));
    }
    if (word != "Exif" || u16(10 + shift) != 0)
        return false;
    fTiff = 12 + shift;
    if (!has(fTiff, 8))
        return false;
    fBig = fData[fTiff] == 'M' && fData[fTiff + 1] == 'M';
    if (u16(fTiff + 2) != 42)
        return false;
    const quint32 ifd1 = readIfd(u32(fTiff + 4), true);
    if (fBad || fExifOffset == 0)
        return false;
    readIfd(fExifOffset, false);
    readIfd(ifd1, false);
    if (fBad)
        return false;

    const auto tag = [this](quint32 number) {
        return fTags.value(number);
    };
    const QString dateText = tag(0x132);
    if (!dateText.isEmpty()) {
        const auto number = [&dateText](int from, int length) {
            bool ok = false;
            const int value = dateText.mid(from, length).toInt(&ok);
            return ok ? value : 0;
        };
        const QDate date(number(0, 4), number(5, 2), number(8, 2));
        // A camera without a set clock writes zeros: such a photo has no date.
        if (date.isValid() && date.year() > 0)
            data.Append(QStringLiteral("exif.date"), FormatShortDate(date), DayNumberOfDate(date));
    }
    const auto either = [&tag](quint32 first, quint32 second) {
        const QString value = tag(first);
        return value.isEmpty() ? tag(second) : value;
    };
    data.Append(QStringLiteral("exif.width"), either(0x100, 0x11A));
    data.Append(QStringLiteral("exif.height"), either(0x101, 0x11B));
    data.Append(QStringLiteral("exif.orientation"), tag(0x112));
    QString type = tag(0x10F) + u' ' + tag(0x110);
    qsizetype from = 0;
    qsizetype to = type.size();
    while (from < to && type.at(from).unicode() <= 32)
        ++from;
    while (to > from && type.at(to - 1).unicode() <= 32)
        --to;
    data.Append(QStringLiteral("exif.type"), type.mid(from, to - from));
    return true;
}

} // namespace

bool ReadExifBytes(const QByteArray &bytes, TZelvoFileData &data)
{
    return TExifParser(bytes).parse(data);
}

bool ReadExifFile(const QString &path, TZelvoFileData &data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return ReadExifBytes(file.read(kHeadBytes), data);
}
