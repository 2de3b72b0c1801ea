/*
 * Judges items against name, size, date and attribute criteria, and describes, stores, reloads,
 * copies and compares those criteria. Match is a chain of early refusals running from the name to
 * the attributes; size, date and attributes are fetched from the item only when a criterion needs
 * them. ReadFromFiler and WriteToFiler share the same keys and have to stay in step: sizes travel
 * as text, dates as floating-point numbers and attribute choices as integers. The fields are
 * copied, compared and stored one by one, so a new criterion has to be added in each of those
 * methods as well as in Match.
 */
#include "filesystem/tzelvofilter.h"

#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvofile.h"
#include "foundation/pathhelpers.h"
#include "foundation/sizetexts.h"
#include "foundation/ttreefilernode.h"

#include <QLocale>

namespace {

// Indexed with the same number that Match casts to TZelvoFileAttribute, so the order has to follow
// that enum. The strings are also the stored keys.
const char *const kFilterAttributeKeys[ZelvoFileAttributeCount]
    = {"ReadOnly", "Hidden", "System", "Folder", "Archive", "Link"};

// Both sides are lowered, so "*.TXT" accepts "Notes.txt" even if the mask matcher itself minds
// case.
bool filterMasksMatch(const QString &masks, const QString &name)
{
    return MatchFileMaskList(masks.toLower(), name.toLower());
}

// Sizes are stored as text and read back through an unsigned conversion, so "-1" comes back as
// -1 (the two's complement of the same 64 bits).
qint64 filterReadSize(TTreeFilerNode &filer, const QString &key, qint64 current)
{
    // The current value, as text, is the default, so a missing key parses back to what the filter
    // already holds.
    const QString text = filer.ReadString(key, QString::number(current)).trimmed();
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (ok)
        return value;
    // Reached for text beyond the signed range: "18446744073709551615" fails above, is 2^64-1 here
    // and turns into -1, no bound. Text that is no number at all keeps the current value.
    const quint64 unsignedValue = text.toULongLong(&ok);
    return ok ? qint64(unsignedValue) : current;
}

// Drops the time of day and depends on the time zone and locale, so the text is fit for display
// but not for storing.
QString filterDateText(const QDateTime &date)
{
    return QLocale().toString(date.toLocalTime().date(), QLocale::ShortFormat);
}

} // namespace

TZelvoFilter::TZelvoFilter()
{
    // The array has no initializer of its own; without this fill the choices would be
    // indeterminate and a new filter could refuse items.
    fAttributes.fill(afoNone);
}

void TZelvoFilter::Assign(const TZelvoFilter &source)
{
    fIncludeFiles = source.fIncludeFiles;
    fExcludeFiles = source.fExcludeFiles;
    fIncludeFolders = source.fIncludeFolders;
    fExcludeFolders = source.fExcludeFolders;
    fMinSize = source.fMinSize;
    fMaxSize = source.fMaxSize;
    fMinDate = source.fMinDate;
    fMaxDate = source.fMaxDate;
    fAttributes = source.fAttributes;
}

bool TZelvoFilter::Match(const TZelvoFile &item) const
{
    const bool folder = item.IsFolder();
    if (!folder) {
        const QString name = item.GetName();
        // An empty list is no criterion. With include "*.txt" and exclude "a*", "b.txt" passes and
        // "a.txt" is refused, because a name has to pass both tests.
        if (!fIncludeFiles.isEmpty() && !filterMasksMatch(fIncludeFiles, name))
            return false;
        if (!fExcludeFiles.isEmpty() && filterMasksMatch(fExcludeFiles, name))
            return false;
    } else {
        const QString name = item.GetName();
        if (!fIncludeFolders.isEmpty() && !filterMasksMatch(fIncludeFolders, name))
            return false;
        if (!fExcludeFolders.isEmpty() && filterMasksMatch(fExcludeFolders, name))
            return false;
    }
    if (!folder) {
        // Both bounds are inclusive: with 1024 and 2048, files of exactly those sizes pass and
        // 1023 or 2049 bytes are refused. 0 is a real bound, so a maximum of 0 refuses every file
        // that has content.
        if (fMinSize != -1 || fMaxSize != -1) {
            const qint64 size = item.GetSize();
            if (fMinSize != -1 && size < fMinSize)
                return false;
            if (fMaxSize != -1 && size > fMaxSize)
                return false;
        }
        // A bound on or before the zero day is no bound here.
        const bool minSet = fMinDate.isValid() && DateTimeToZelvoDate(fMinDate) > 0;
        const bool maxSet = fMaxDate.isValid() && DateTimeToZelvoDate(fMaxDate) > 0;
        if (minSet || maxSet) {
            // A file without a valid date fails a lower bound but passes an upper one.
            const QDateTime date = item.GetDate();
            if (minSet && (!date.isValid() || date < fMinDate))
                return false;
            if (maxSet && date.isValid() && date > fMaxDate)
                return false;
        }
    }
    bool attributesAsked = false;
    TZelvoFileAttributes attributes;
    for (int a = 0; a < ZelvoFileAttributeCount; ++a) {
        const TZelvoAtributeFilterOption option = fAttributes[size_t(a)];
        if (option == afoNone)
            continue;
        // Asked for at the first choice that matters and then reused for the remaining attributes.
        if (!attributesAsked) {
            attributes = item.GetAttributes();
            attributesAsked = true;
        }
        const bool has = attributes.contains(TZelvoFileAttribute(a));
        // The choices add up: with read-only on afoInclude and hidden on afoExclude, a read-only
        // item passes unless it is hidden too.
        if ((option == afoInclude && !has) || (option == afoExclude && has))
            return false;
    }
    return true;
}

QString TZelvoFilter::GetDescription() const
{
    QString result;
    bool more = false;
    // The first criterion set supplies the text and later ones merely raise the flag, so the order
    // of the calls below is the order of preference. Masks "*.txt" with a minimum size give "inc.
    // *.txt...".
    const auto visit = [&result, &more](bool set, const QString &text) {
        if (!set)
            return;
        if (result.isEmpty())
            result = text;
        else
            more = true;
    };
    // The flag is needed because the prefix makes the text non-empty even when the mask is empty.
    visit(!fIncludeFiles.isEmpty(), QStringLiteral("inc. ") + fIncludeFiles);
    visit(!fExcludeFiles.isEmpty(), QStringLiteral("exc. ") + fExcludeFiles);
    visit(!fIncludeFolders.isEmpty(), QStringLiteral("inc. folder ") + fIncludeFolders);
    visit(!fExcludeFolders.isEmpty(), QStringLiteral("exc. folder ") + fExcludeFolders);
    if (fMinSize >= 0)
        visit(true, QStringLiteral("min. ") + FormatSizeKB(fMinSize));
    if (fMaxSize >= 0)
        visit(true, QStringLiteral("max. ") + FormatSizeKB(fMaxSize));
    if (fMinDate.isValid())
        visit(true, QStringLiteral("from. ") + filterDateText(fMinDate));
    if (fMaxDate.isValid())
        visit(true, QStringLiteral("to. ") + filterDateText(fMaxDate));
    if (more)
        result += QStringLiteral("...");
    return result;
}

bool TZelvoFilter::ReadFromFiler(TTreeFilerNode &filer)
{
    fIncludeFiles = filer.ReadString(QStringLiteral("IncludeFiles"), fIncludeFiles);
    fExcludeFiles = filer.ReadString(QStringLiteral("ExcludeFiles"), fExcludeFiles);
    fIncludeFolders = filer.ReadString(QStringLiteral("IncludeFolders"), fIncludeFolders);
    fExcludeFolders = filer.ReadString(QStringLiteral("ExcludeFolders"), fExcludeFolders);
    fMinSize = filterReadSize(filer, QStringLiteral("MinSize"), fMinSize);
    fMaxSize = filterReadSize(filer, QStringLiteral("MaxSize"), fMaxSize);
    fMinDate = ZelvoDateToDateTime(
        filer.ReadDouble(QStringLiteral("MinDate"), DateTimeToZelvoDate(fMinDate)));
    fMaxDate = ZelvoDateToDateTime(
        filer.ReadDouble(QStringLiteral("MaxDate"), DateTimeToZelvoDate(fMaxDate)));
    for (int a = 0; a < ZelvoFileAttributeCount; ++a) {
        const int option = filer.ReadInteger(QString::fromLatin1(kFilterAttributeKeys[a]), 0);
        // The range is checked before the cast, so a stored 7 or -1 becomes afoNone instead of a
        // value the enum does not name.
        fAttributes[size_t(a)] = (option >= afoNone && option <= afoExclude)
                                     ? TZelvoAtributeFilterOption(option)
                                     : afoNone;
    }
    return true;
}

bool TZelvoFilter::WriteToFiler(TTreeFilerNode &filer) const
{
    filer.WriteString(QStringLiteral("IncludeFiles"), fIncludeFiles);
    filer.WriteString(QStringLiteral("ExcludeFiles"), fExcludeFiles);
    filer.WriteString(QStringLiteral("IncludeFolders"), fIncludeFolders);
    filer.WriteString(QStringLiteral("ExcludeFolders"), fExcludeFolders);
    // Text keeps all 64 bits of a size. Unset bounds are written too, as "-1", so reading into a
    // filter that already has bounds replaces them.
    filer.WriteString(QStringLiteral("MinSize"), QString::number(fMinSize));
    filer.WriteString(QStringLiteral("MaxSize"), QString::number(fMaxSize));
    filer.WriteDouble(QStringLiteral("MinDate"), DateTimeToZelvoDate(fMinDate));
    filer.WriteDouble(QStringLiteral("MaxDate"), DateTimeToZelvoDate(fMaxDate));
    for (int a = 0; a < ZelvoFileAttributeCount; ++a)
        filer.WriteInteger(QString::fromLatin1(kFilterAttributeKeys[a]),
                           int(fAttributes[size_t(a)]));
    return true;
}

TZelvoAtributeFilterOption TZelvoFilter::GetAttributes(TZelvoFileAttribute attribute) const
{
    // The index is not checked: attribute has to be below ZelvoFileAttributeCount.
    return fAttributes[size_t(attribute)];
}

void TZelvoFilter::SetAttributes(TZelvoFileAttribute attribute, TZelvoAtributeFilterOption option)
{
    fAttributes[size_t(attribute)] = option;
}

// Masks are compared as typed: "*.TXT" and "*.txt" make two filters unequal although Match treats
// them alike.
bool TZelvoFilter::operator==(const TZelvoFilter &other) const
{
    return fIncludeFiles == other.fIncludeFiles && fExcludeFiles == other.fExcludeFiles
           && fIncludeFolders == other.fIncludeFolders && fExcludeFolders == other.fExcludeFolders
           && fMinSize == other.fMinSize && fMaxSize == other.fMaxSize && fMinDate == other.fMinDate
           && fMaxDate == other.fMaxDate && fAttributes == other.fAttributes;
}
