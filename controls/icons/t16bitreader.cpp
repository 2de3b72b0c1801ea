/*
 * Turns a new-executable icon library into named icons, working on a bounds-checked view of the
 * file. Execute maps or loads the bytes and calls read, whose steps depend on each other:
 * readHeader finds the tables, readResourceTable yields the alignment shift and the two record
 * lists, and readNames starts where those records end. Each group is then fetched through
 * resourceData and its entries are matched by id with the icon records. A fault throws
 * EICLReadError, which Execute turns into false; fIcons is filled only once all groups have
 * succeeded.
 */
#include "controls/icons/t16bitreader.h"

#include "controls/icons/eiclreaderror.h"
#include "controls/icons/icontools.h"
#include "controls/icons/ticl16icon.h"
#include "controls/icons/ticl16iconimage.h"
#include "platform/ansicodepage.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

namespace {

constexpr quint16 kICL16Mz = 0x5A4D;
constexpr quint16 kICL16Ne = 0x454E;
constexpr quint16 kICL16IntegerFlag = 0x8000;
constexpr int kICL16RtIcon = 3;
constexpr int kICL16RtGroupIcon = 14;
constexpr int kICL16NameRecSize = 12;
constexpr int kICL16GroupEntrySize = 14;
// Real libraries use shifts of 4 to 9; anything this large cannot address a file of its own.
constexpr quint16 kICL16MaxAlignShift = 24;
// Far above any real library; groups may share data, so a small file could otherwise ask for
// millions of images.
constexpr int kICL16MaxImages = 100000;

[[noreturn]] void icl16Fail(const char *text)
{
    throw EICLReadError(QString::fromLatin1(text));
}

// Throws with the caller's text when the two bytes are not there, so the parsing code needs no
// bounds test and the message tells which structure was cut short.
quint16 icl16Word(QByteArrayView file, qint64 offset, const char *error)
{
    quint16 value = 0;
    if (!IconTools::ReadWord(file, offset, value))
        icl16Fail(error);
    return value;
}

} // namespace

T16BitReader::T16BitReader(const QString &fileName)
    : TICLReader(fileName)
{}

bool T16BitReader::Execute()
{
    fIcons.clear();
    fLastError.clear();
    try {
        // The mapping ends with this QFile, so whatever read keeps must be copied out of the view.
        QFile file(fFilename);
        if (!file.open(QIODevice::ReadOnly))
            icl16Fail("Not a valid ICL File");
        fICLName = QFileInfo(fFilename).completeBaseName();
        // Mapped when it can be, so that a large file is not copied.
        if (const uchar *mapped = file.map(0, file.size())) {
            read(QByteArrayView(mapped, file.size()));
        } else {
            const QByteArray content = file.readAll();
            read(content);
        }
        return true;
    } catch (const EICLReadError &e) {
        fIcons.clear();
        fLastError = e.message();
        return false;
    }
}

void T16BitReader::readHeader(QByteArrayView file)
{
    if (icl16Word(file, 0, "Not a valid ICL File") != kICL16Mz)
        icl16Fail("Not a valid ICL File");
    fWin16Offset = icl16Word(file, 60, "Invalid Windows 16 Offset");
    if (fWin16Offset < 60)
        icl16Fail("Invalid Windows 16 Offset");
    if (icl16Word(file, fWin16Offset, "Invalid Windows 16 Header") != kICL16Ne)
        icl16Fail("Invalid Windows 16 Header");
    const quint16 resourceTable = icl16Word(file, fWin16Offset + 36, "Invalid Windows 16 Header");
    const quint16 namesTable = icl16Word(file, fWin16Offset + 38, "Invalid Windows 16 Header");
    // Zero is tested before the base is added, since the sum would hide it: with the header at
    // 128, a missing table would seem to start at 128.
    if (resourceTable == 0)
        icl16Fail("No Resources in file");
    if (namesTable == 0)
        icl16Fail("Names Table not found");
    fResourceTableStart = quint32(resourceTable) + fWin16Offset;
    fNamestableStart = quint32(namesTable) + fWin16Offset;
}

// Each block is a type word, a count word, four skipped bytes and 12 bytes per record; a type word
// of 0 ends the list. A block moves pos on by at least 8 bytes and a read past the end throws, so
// the loop ends on damaged data too.
qint64 T16BitReader::readResourceTable(QByteArrayView file)
{
    static const char error[] = "ResourceTable has an Error";
    qint64 pos = fResourceTableStart;
    fAlignShift = icl16Word(file, pos, error);
    if (fAlignShift > kICL16MaxAlignShift)
        icl16Fail(error);
    pos += 2;
    bool haveIcons = false;
    bool haveGroups = false;
    for (;;) {
        const quint16 typeId = icl16Word(file, pos, error);
        pos += 2;
        if (typeId == 0)
            break;
        const quint16 count = icl16Word(file, pos, error);
        pos += 2 + 4; // count, reserved
        QByteArrayView records;
        // All records are cut out at once, so a count the file cannot hold fails before memory is
        // reserved for it.
        if (!IconTools::Slice(file, pos, qint64(count) * kICL16NameRecSize, records))
            icl16Fail(error);
        pos += qint64(count) * kICL16NameRecSize;
        const bool integerType = (typeId & kICL16IntegerFlag) != 0;
        const int kind = typeId & 0xFF;
        // Named types lack the high bit and are passed over: 0x8003 is taken as icons and 0x800E
        // as groups, but 0x0003 is not. pos already stands behind the records, so the next block
        // is found either way.
        if (!integerType || (kind != kICL16RtIcon && kind != kICL16RtGroupIcon))
            continue;
        std::vector<TNameRec> list;
        list.reserve(count);
        for (int i = 0; i < count; ++i) {
            const qint64 at = qint64(i) * kICL16NameRecSize;
            TNameRec rec;
            rec.rnOffset = icl16Word(records, at, error);
            rec.rnLength = icl16Word(records, at + 2, error);
            rec.rnFlags = icl16Word(records, at + 4, error);
            rec.rnID = icl16Word(records, at + 6, error);
            rec.rnHandle = icl16Word(records, at + 8, error);
            rec.rnUsage = icl16Word(records, at + 10, error);
            list.push_back(rec);
        }
        // When a kind occurs twice, its last record counts.
        if (kind == kICL16RtIcon) {
            fIconsRes = std::move(list);
            fIconCount = count;
            haveIcons = true;
        } else {
            fGroupIconsRes = std::move(list);
            fGroupIconCount = count;
            haveGroups = true;
        }
    }
    if (!haveIcons || !haveGroups)
        icl16Fail(error);
    return pos;
}

QStringList T16BitReader::readNames(QByteArrayView file, qint64 offset) const
{
    QStringList names;
    qint64 pos = offset;
    for (;;) {
        quint8 length = 0;
        if (!IconTools::ReadByte(file, pos, length))
            icl16Fail("Names Table not found");
        ++pos;
        if (length == 0)
            break;
        QByteArrayView text;
        if (!IconTools::Slice(file, pos, length, text))
            icl16Fail("Names Table not found");
        pos += length;
        const QString name = Platform::fromAnsi(text);
        // A leading "ICL" is left out of the group names, but only as the very first string: after
        // its length byte and three characters pos is offset + 4, and taking off 3 and 1 gives
        // offset again. A second "ICL" fails that test and is kept, though names is still empty.
        if (names.isEmpty() && name == QLatin1String("ICL") && pos - length - 1 == offset)
            continue;
        names.append(name);
    }
    return names;
}

QByteArrayView
T16BitReader::resourceData(QByteArrayView file, const TNameRec &record, const char *error) const
{
    // Widened before the shift, as a word shifted by up to 24 needs 40 bits.
    const qint64 offset = qint64(record.rnOffset) << fAlignShift;
    qint64 length = qint64(record.rnLength) << fAlignShift;
    // The length runs to the next alignment boundary; a file may end before that padding.
    const qint64 unit = qint64(1) << fAlignShift;
    // With a shift of 4, offset 60 and length 3 mean bytes 960 to 1008. In a file of 1000 bytes
    // the 8 missing ones are less than a unit of 16, so the length becomes 40. A larger shortfall
    // is left alone and fails in Slice.
    if (offset <= file.size() && offset + length > file.size()
        && offset + length - file.size() < unit)
        length = file.size() - offset;
    QByteArrayView data;
    if (!IconTools::Slice(file, offset, length, data))
        icl16Fail(error);
    return data;
}

void T16BitReader::read(QByteArrayView file)
{
    readHeader(file);
    const qint64 namesStart = readResourceTable(file);
    const QStringList names = readNames(file, namesStart);
    // Names are matched to groups by position alone, so they are used only when there is exactly
    // one for each group.
    const bool useNames = names.size() == int(fGroupIconsRes.size());

    // The first record of each id, and one copy of each image's data shared by every group.
    QHash<quint16, const TNameRec *> iconRecords;
    // The map points into fIconsRes, which must not change until the groups are done.
    for (const TNameRec &rec : fIconsRes) {
        if (!iconRecords.contains(rec.rnID))
            iconRecords.insert(rec.rnID, &rec);
    }
    QHash<quint16, QByteArray> imageData;
    int imageCount = 0;

    TNamedIcons icons;
    for (size_t g = 0; g < fGroupIconsRes.size(); ++g) {
        auto icon = std::make_unique<TICL16Icon>();
        // Made-up names count from 1 with three digits: the second group of tools.icl becomes
        // "tools 002".
        icon->SetResName(useNames ? names.at(int(g))
                                  : QStringLiteral("%1 %2").arg(fICLName).arg(
                                      int(g) + 1, 3, 10, QLatin1Char('0')));
        const QByteArrayView group
            = resourceData(file, fGroupIconsRes[g], "ResourceTable has an Error");
        quint16 reserved = 1, type = 0, count = 0;
        const bool header = IconTools::ReadWord(group, 0, reserved)
                            && IconTools::ReadWord(group, 2, type)
                            && IconTools::ReadWord(group, 4, count);
        if (header && reserved == 0 && type == 1) {
            // Entries that the group's data does not hold are not read.
            const int entries
                = int(std::min<qint64>(count, (group.size() - 6) / kICL16GroupEntrySize));
            // This limit keeps the reads below inside the group, so their results need no test.
            // The stored count matters as well, because the group's length is rounded up: with a
            // shift of 4, two entries take 34 bytes but the view may have 48, room for three.
            for (int e = 0; e < entries; ++e) {
                const qint64 at = 6 + qint64(e) * kICL16GroupEntrySize;
                TIconResInfo info;
                quint8 b = 0;
                quint16 w = 0, id = 0;
                quint32 d = 0;
                IconTools::ReadByte(group, at, b);
                info.Width = b;
                IconTools::ReadByte(group, at + 1, b);
                info.Height = b;
                IconTools::ReadByte(group, at + 2, b);
                info.ColorCount = b;
                IconTools::ReadByte(group, at + 3, b);
                info.Reserved = b;
                IconTools::ReadWord(group, at + 4, w);
                info.Planes = w;
                IconTools::ReadWord(group, at + 6, w);
                info.BitCount = w;
                IconTools::ReadDWord(group, at + 8, d);
                info.BytesInRes = d;
                IconTools::ReadWord(group, at + 12, id);
                // Entries give the bare number, while the records mark integer ids with the high
                // bit: id 5 is looked up as 0x8005.
                const quint16 wanted = id | kICL16IntegerFlag;
                const TNameRec *found = iconRecords.value(wanted, nullptr);
                if (!found)
                    icl16Fail("Icon Resource Not Found");
                auto cached = imageData.constFind(wanted);
                if (cached == imageData.cend())
                    cached = imageData.insert(
                        wanted,
                        resourceData(file, *found, "Icon Resource Not Found").toByteArray());
                // Counted per group entry and not per distinct image, since each entry allocates
                // an image object even when the data is shared.
                if (++imageCount > kICL16MaxImages)
                    icl16Fail("ResourceTable has an Error");
                icon->Images().Add(std::make_unique<TICL16IconImage>(info, *cached));
            }
        }
        const QString name = icon->ResName();
        icons.emplace_back(name, std::move(icon));
    }
    fIcons = std::move(icons);
}
