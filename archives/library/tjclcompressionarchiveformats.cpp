/*
 * Keeps three lists of archive format descriptions, for compressing, decompressing and updating,
 * and picks formats by matching a file name against their extension masks. The shared registry
 * fills itself from the 7-Zip format tables on first use, and a format's Kind decides which list
 * it joins. Lookups walk one list in registration order and return either the first match or all
 * matches. The lists hold plain pointers, so a description has to outlive its registration.
 */
#include "archives/library/tjclcompressionarchiveformats.h"

#include "archives/library/tjclsevenzipcompressarchive.h"
#include "archives/library/tjclsevenzipdecompressarchive.h"
#include "archives/library/tjclsevenzipstreams.h"
#include "archives/library/tjclsevenzipupdatearchive.h"

#include "foundation/pathhelpers.h"

namespace Archives {

QByteArray TJclCompressionArchiveClass::ArchiveSignature() const
{
    if (ArchiveCLSID == Sevenzip::GUID{})
        return QByteArray();
    return ReadSevenzipFormatSignature(ArchiveCLSID);
}

namespace {

bool MatchesMask(const QString &mask, const QString &name)
{
    if (mask.isEmpty() || mask == u"*" || mask == u"*.*")
        return true;
    // Wildcards only, dots plain, case ignored.
    return MatchWildcards(mask.toLower(), name.toLower());
}

} // namespace

bool MatchesArchiveMasks(const QString &masks, const QString &fileName)
{
    // The dot is looked for after the last slash, so one in a folder name does not count:
    // "a.b/readme" becomes "a.b/readme.", while matching still runs on the full path. With no
    // slash, lastIndexOf gives -1 and the whole name is taken.
    const QString lastPart = fileName.mid(fileName.lastIndexOf(u'/') + 1);
    const QString name = lastPart.contains(u'.') ? fileName : fileName + u'.';
    // Splitting an empty string gives one empty mask, so a format with no extensions set matches
    // any file name.
    const QStringList list = masks.split(u';');
    for (const QString &mask : list) {
        if (MatchesMask(mask, name))
            return true;
    }
    return false;
}

TJclCompressionArchiveFormats::TJclCompressionArchiveFormats()
{
    // Order within a table matters, since the single-format lookups return the earliest registered
    // match.
    for (const TJclCompressionArchiveClass *writer : SevenzipCompressFormats())
        RegisterFormat(writer);
    for (const TJclCompressionArchiveClass *reader : SevenzipDecompressFormats())
        RegisterFormat(reader);
    for (const TJclCompressionArchiveClass *updater : SevenzipUpdateFormats())
        RegisterFormat(updater);
}

TJclCompressionArchiveClassArray *
TJclCompressionArchiveFormats::listOf(const TJclCompressionArchiveClass *c)
{
    // A null class is treated as Other, which has no list, so registering or unregistering it does
    // nothing.
    switch (c ? c->Kind : TJclArchiveKind::Other) {
    case TJclArchiveKind::Update:
        return &fUpdateFormats;
    case TJclArchiveKind::Decompress:
        return &fDecompressFormats;
    case TJclArchiveKind::Compress:
        return &fCompressFormats;
    case TJclArchiveKind::Other:
        break;
    }
    return nullptr;
}

void TJclCompressionArchiveFormats::RegisterFormat(const TJclCompressionArchiveClass *archiveClass)
{
    if (TJclCompressionArchiveClassArray *list = listOf(archiveClass)) {
        // Registering the same pointer again keeps its first place. The test compares addresses,
        // so two separate descriptions with equal contents both get in.
        if (!list->contains(archiveClass))
            list->append(archiveClass);
    }
}

void TJclCompressionArchiveFormats::UnregisterFormat(
    const TJclCompressionArchiveClass *archiveClass)
{
    // The list is chosen by the Kind the class has now, so it must be the same as when the class
    // was registered for the entry to be found.
    if (TJclCompressionArchiveClassArray *list = listOf(archiveClass))
        list->removeAll(archiveClass);
}

namespace {

TJclCompressionArchiveClassArray FindAll(const TJclCompressionArchiveClassArray &list,
                                         const QString &fileName)
{
    TJclCompressionArchiveClassArray result;
    for (const TJclCompressionArchiveClass *c : list) {
        if (MatchesArchiveMasks(c->ArchiveExtensions, fileName))
            result.append(c);
    }
    return result;
}

const TJclCompressionArchiveClass *FindFirst(const TJclCompressionArchiveClassArray &list,
                                             const QString &fileName)
{
    for (const TJclCompressionArchiveClass *c : list) {
        if (MatchesArchiveMasks(c->ArchiveExtensions, fileName))
            return c;
    }
    // No match gives null here, where FindAll gives an empty list.
    return nullptr;
}

} // namespace

const TJclCompressionArchiveClass *
TJclCompressionArchiveFormats::FindCompressFormat(const QString &fileName) const
{
    return FindFirst(fCompressFormats, fileName);
}
const TJclCompressionArchiveClass *
TJclCompressionArchiveFormats::FindDecompressFormat(const QString &fileName) const
{
    return FindFirst(fDecompressFormats, fileName);
}
const TJclCompressionArchiveClass *
TJclCompressionArchiveFormats::FindUpdateFormat(const QString &fileName) const
{
    return FindFirst(fUpdateFormats, fileName);
}
TJclCompressionArchiveClassArray
TJclCompressionArchiveFormats::FindCompressFormats(const QString &fileName) const
{
    return FindAll(fCompressFormats, fileName);
}
TJclCompressionArchiveClassArray
TJclCompressionArchiveFormats::FindDecompressFormats(const QString &fileName) const
{
    return FindAll(fDecompressFormats, fileName);
}
TJclCompressionArchiveClassArray
TJclCompressionArchiveFormats::FindUpdateFormats(const QString &fileName) const
{
    return FindAll(fUpdateFormats, fileName);
}

TJclCompressionArchiveFormats &GetArchiveFormats()
{
    static TJclCompressionArchiveFormats formats; // built once, thread-safe
    return formats;
}

} // namespace Archives
