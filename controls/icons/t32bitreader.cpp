/*
 * Walks a portable-executable file from its headers down to its icons. Execute supplies the bytes,
 * and read takes them in a fixed order: headers, section table, then the resource tree of type,
 * entry and language. slice needs fFile and fSections, and directory and firstLanguageData need
 * fResources, so none of them works before read has set these. Offsets in the tree count from its
 * own start, but the data it leads to is given by relative virtual address, which slice turns into
 * a file position. A file without icon groups succeeds with no icons.
 */
#include "controls/icons/t32bitreader.h"

#include "controls/icons/eiclreaderror.h"
#include "controls/icons/eiconlibraryerror.h"
#include "controls/icons/icontools.h"
#include "controls/icons/tadvancedicon.h"
#include "controls/icons/tresourceiconimage.h"

#include <QFile>
#include <QHash>

namespace {

constexpr quint16 kPE32Magic = 0x10B;
constexpr quint16 kPE32PlusMagic = 0x20B;
constexpr quint32 kPE32HighBit = 0x80000000u;
constexpr quint32 kPE32RtIcon = 3;
constexpr quint32 kPE32RtGroupIcon = 14;
// The system's loader refuses more sections than this.
constexpr quint16 kPE32MaxSections = 96;
// Far above any real library; groups may share data, so a small file could otherwise ask for
// millions of images.
constexpr int kPE32MaxImages = 100000;

[[noreturn]] void pe32Fail(const char *text)
{
    throw EICLReadError(QString::fromLatin1(text));
}

quint32 pe32DWord(QByteArrayView data, qint64 offset)
{
    quint32 value = 0;
    if (!IconTools::ReadDWord(data, offset, value))
        pe32Fail("Not a valid library");
    return value;
}

quint16 pe32Word(QByteArrayView data, qint64 offset)
{
    quint16 value = 0;
    if (!IconTools::ReadWord(data, offset, value))
        pe32Fail("Not a valid library");
    return value;
}

} // namespace

T32BitReader::T32BitReader(const QString &fileName)
    : TICLReader(fileName)
{}

// EICLReadError becomes false, while other exceptions, such as the one for a missing icon image,
// pass on to the caller. However read ends, fFile and fResources are emptied, because they point
// into the mapping or into content, and both end with this call.
bool T32BitReader::Execute()
{
    fIcons.clear();
    fLastError.clear();
    QFile file(fFilename);
    if (!file.open(QIODevice::ReadOnly)) {
        fLastError = file.errorString();
        return false;
    }
    QByteArray content;
    const uchar *mapped = file.map(0, file.size());
    if (!mapped)
        content = file.readAll();
    const QByteArrayView bytes
        = mapped ? QByteArrayView(mapped, file.size()) : QByteArrayView(content);
    try {
        read(bytes);
    } catch (const EICLReadError &e) {
        fIcons.clear();
        fLastError = e.message();
        fFile = {};
        fResources = {};
        return false;
    } catch (...) {
        fIcons.clear();
        fFile = {};
        fResources = {};
        throw;
    }
    fFile = {};
    fResources = {};
    return true;
}

// The first section that covers the whole part decides. For a section at address 0x2000 stored at
// file offset 0x600, address 0x2100 lies 0x100 inside it and so at 0x700 in the file. The sums are
// taken in 64 bits, since a high address plus a large size would wrap in 32 bits and could pass
// the test.
bool T32BitReader::slice(quint32 rva, quint32 size, QByteArrayView &part) const
{
    for (const Section &s : fSections) {
        // Either size can be the larger one: stored data may be padded, and memory may go on past
        // what is stored.
        const quint64 extent = std::max(s.virtualSize, s.rawSize);
        if (rva < s.virtualAddress || quint64(rva) + size > quint64(s.virtualAddress) + extent)
            continue;
        const quint64 inSection = rva - s.virtualAddress;
        // Only bytes the section really stores in the file can be read.
        if (inSection + size > s.rawSize)
            return false;
        return IconTools::Slice(fFile, qint64(s.rawOffset) + qint64(inSection), size, part);
    }
    return false;
}

// Reads one level and follows no subdirectory, so a table that points back to itself cannot cause
// endless recursion; callers go deeper with an entry's target. A 16-byte head ends with the counts
// of named and numbered entries, and that many 8-byte entries follow.
std::vector<T32BitReader::DirectoryEntry> T32BitReader::directory(quint32 offset) const
{
    const quint16 named = pe32Word(fResources, qint64(offset) + 12);
    const quint16 ids = pe32Word(fResources, qint64(offset) + 14);
    QByteArrayView table;
    if (!IconTools::Slice(fResources, qint64(offset) + 16, (qint64(named) + ids) * 8, table))
        pe32Fail("Not a valid library");
    std::vector<DirectoryEntry> entries;
    entries.reserve(size_t(named) + ids);
    for (int i = 0; i < named + ids; ++i) {
        const quint32 nameField = pe32DWord(table, qint64(i) * 8);
        const quint32 dataField = pe32DWord(table, qint64(i) * 8 + 4);
        DirectoryEntry entry;
        entry.named = (nameField & kPE32HighBit) != 0;
        if (entry.named) {
            const quint32 at = nameField & ~kPE32HighBit;
            const quint16 length = pe32Word(fResources, at);
            QByteArrayView text;
            if (!IconTools::Slice(fResources, qint64(at) + 2, qint64(length) * 2, text))
                pe32Fail("Not a valid library");
            QString name(length, Qt::Uninitialized);
            // Names are counted strings of little-endian 16-bit units. The casts to quint8 stop a
            // byte of 0x80 or more from being sign-extended over the upper half.
            for (int c = 0; c < length; ++c)
                name[c] = QChar(char16_t(quint8(text[c * 2]) | (quint8(text[c * 2 + 1]) << 8)));
            entry.name = name;
        } else {
            entry.id = nameField & 0xFFFF;
        }
        // A field of 0x80000028 means a subdirectory at offset 0x28; without the high bit it is
        // the offset of a data entry.
        entry.subdirectory = (dataField & kPE32HighBit) != 0;
        entry.target = dataField & ~kPE32HighBit;
        entries.push_back(entry);
    }
    return entries;
}

// Goes one level down and reads the address and size from the first language's data entry. A tree
// of the wrong shape answers false, but a read past the resource part throws, so a caller meets
// both.
bool T32BitReader::firstLanguageData(const DirectoryEntry &entry, QByteArrayView &data) const
{
    if (!entry.subdirectory)
        return false;
    const std::vector<DirectoryEntry> languages = directory(entry.target);
    if (languages.empty() || languages.front().subdirectory)
        return false;
    const quint32 at = languages.front().target;
    const quint32 rva = pe32DWord(fResources, at);
    const quint32 size = pe32DWord(fResources, qint64(at) + 4);
    return slice(rva, size, data);
}

void T32BitReader::read(QByteArrayView file)
{
    fFile = file;
    fSections.clear();
    if (pe32Word(file, 0) != 0x5A4D)
        pe32Fail("Not a valid library");
    const quint32 peOffset = pe32DWord(file, 60);
    if (pe32DWord(file, peOffset) != 0x00004550)
        pe32Fail("Not a valid library");
    const qint64 coff = qint64(peOffset) + 4;
    const quint16 sectionCount = pe32Word(file, coff + 2);
    const quint16 optionalSize = pe32Word(file, coff + 16);
    const qint64 optional = coff + 20;
    const quint16 magic = pe32Word(file, optional);
    qint64 rvaCountAt = 0;
    // The count of data directories sits 16 bytes further on in the 64-bit layout, where some
    // fields before it are wider.
    if (magic == kPE32Magic)
        rvaCountAt = optional + 92;
    else if (magic == kPE32PlusMagic)
        rvaCountAt = optional + 108;
    else
        pe32Fail("Not a valid library");
    if (sectionCount > kPE32MaxSections || rvaCountAt + 4 > optional + optionalSize)
        pe32Fail("Not a valid library");
    const quint32 rvaCount = pe32DWord(file, rvaCountAt);
    // Sections start after the declared size of the optional header, which may differ from file to
    // file.
    const qint64 sectionTable = optional + optionalSize;
    for (int i = 0; i < sectionCount; ++i) {
        const qint64 at = sectionTable + qint64(i) * 40;
        Section s;
        s.virtualSize = pe32DWord(file, at + 8);
        s.virtualAddress = pe32DWord(file, at + 12);
        s.rawSize = pe32DWord(file, at + 16);
        s.rawOffset = pe32DWord(file, at + 20);
        fSections.push_back(s);
    }
    // The resource directory is data directory 2; a library without one holds no icons.
    if (rvaCount < 3 || rvaCountAt + 4 + 3 * 8 > optional + optionalSize)
        return;
    // A data directory takes 8 bytes, so number 2 starts 16 bytes after the 4 of the count; its
    // address comes first, then its size.
    const quint32 resourceRva = pe32DWord(file, rvaCountAt + 4 + 16);
    const quint32 resourceSize = pe32DWord(file, rvaCountAt + 4 + 20);
    if (resourceRva == 0 || resourceSize == 0)
        return;
    if (!slice(resourceRva, resourceSize, fResources))
        pe32Fail("Not a valid library");

    const std::vector<DirectoryEntry> types = directory(0);
    const DirectoryEntry *groupType = nullptr;
    const DirectoryEntry *iconType = nullptr;
    // groupType and iconType point into types, which must stay unchanged while they are in use.
    for (const DirectoryEntry &t : types) {
        if (t.named || !t.subdirectory)
            continue;
        if (t.id == kPE32RtGroupIcon && !groupType)
            groupType = &t;
        else if (t.id == kPE32RtIcon && !iconType)
            iconType = &t;
    }
    if (!groupType)
        return;
    const std::vector<DirectoryEntry> groups = directory(groupType->target);
    QHash<quint32, DirectoryEntry> images;
    // Without an icon type images stays empty, and the first group entry then raises
    // EIconLibraryError.
    if (iconType) {
        for (const DirectoryEntry &entry : directory(iconType->target)) {
            if (!entry.named && !images.contains(entry.id))
                images.insert(entry.id, entry);
        }
    }
    // One copy of each image's data, shared by every group that uses it.
    QHash<quint32, QByteArray> imageData;
    int imageCount = 0;

    TNamedIcons icons;
    for (const DirectoryEntry &g : groups) {
        QByteArrayView group;
        if (!firstLanguageData(g, group))
            pe32Fail("Not a valid library");
        auto icon = std::make_unique<TAdvancedIcon>();
        quint16 reserved = 1, type = 0, count = 0;
        const bool header = IconTools::ReadWord(group, 0, reserved)
                            && IconTools::ReadWord(group, 2, type)
                            && IconTools::ReadWord(group, 4, count);
        if (header && reserved == 0 && type == 1) {
            // The header test ensures at least 6 bytes, and the smaller count keeps the entries
            // inside the group: 34 bytes that claim 5 entries yield (34 - 6) / 14 = 2.
            const int entries = int(std::min<qint64>(count, (group.size() - 6) / 14));
            for (int e = 0; e < entries; ++e) {
                const qint64 at = 6 + qint64(e) * 14;
                TIconResInfo info;
                info.Width = quint8(group[at]);
                info.Height = quint8(group[at + 1]);
                info.ColorCount = quint8(group[at + 2]);
                info.Reserved = quint8(group[at + 3]);
                info.Planes = pe32Word(group, at + 4);
                info.BitCount = pe32Word(group, at + 6);
                info.BytesInRes = pe32DWord(group, at + 8);
                const quint16 id = pe32Word(group, at + 12);
                const auto image = images.constFind(id);
                if (image == images.cend())
                    throw EIconLibraryError(
                        QStringLiteral("Resource %1 of type icon not found in %2")
                            .arg(id)
                            .arg(fFilename));
                // Image data is fetched only when a group asks for it, so a damaged image that no
                // group uses does not fail the file.
                auto cached = imageData.constFind(id);
                if (cached == imageData.cend()) {
                    QByteArrayView data;
                    if (!firstLanguageData(*image, data))
                        pe32Fail("Not a valid library");
                    cached = imageData.insert(id, data.toByteArray());
                }
                if (++imageCount > kPE32MaxImages)
                    pe32Fail("Not a valid library");
                icon->Images().Add(std::make_unique<TResourceIconImage>(info, *cached));
            }
        }
        icons.emplace_back(g.named ? g.name : QString::number(g.id), std::move(icon));
    }
    // Assigned last, so a fault in a later group leaves no partial list behind.
    fIcons = std::move(icons);
}
