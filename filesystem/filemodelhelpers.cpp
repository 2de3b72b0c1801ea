#include "filesystem/filemodelhelpers.h"

#include "foundation/tpathprobe.h"
#include "foundation/ttreefilernode.h"

#include <QDate>
#include <QHash>
#include <QTime>

#include <atomic>
#include <cmath>
#include <mutex>

namespace {

std::atomic<bool> helpersExtractIcons{true};
std::atomic<bool> helpersExtractOverlays{true};
std::atomic<bool> helpersExtractInfo{true};

std::mutex &helpersHookLock()
{
    static std::mutex lock;
    return lock;
}

TDiskFileFromPathHook &helpersDiskFileHook()
{
    static TDiskFileFromPathHook hook;
    return hook;
}

QHash<QString, int> &helpersFolderIcons()
{
    static QHash<QString, int> icons;
    return icons;
}

const QDate &helpersZeroDate()
{
    static const QDate zero(1899, 12, 30);
    return zero;
}

constexpr qint64 kHelpersMsPerDay = 86400000;

// The code unit lower-cased as QString::toLower does for a lone code unit.
inline char16_t helpersLower(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    return QChar(c).toLower().unicode();
}

inline bool helpersIsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

inline int helpersSign(qint64 value)
{
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

} // namespace

void ReadFileDebugSwitches(TTreeFilerNode &settings)
{
    TTreeFilerNode *debug = settings.GetNodeByName(QStringLiteral("Debug"));
    helpersExtractIcons = debug->ReadBool(QStringLiteral("ExtractIcons"), true);
    helpersExtractOverlays = debug->ReadBool(QStringLiteral("ExtractOverlays"), true);
    debug->ReadBool(QStringLiteral("ExtractIconThreaded"), true);
    helpersExtractInfo = debug->ReadBool(QStringLiteral("ExtractInfo"), true);
    debug->ReadBool(QStringLiteral("ShowDragOverlays"), true);
    debug->ReadBool(QStringLiteral("SimplePathExists"), false);
}

bool DebugExtractIcons()
{
    return helpersExtractIcons;
}

bool DebugExtractOverlays()
{
    return helpersExtractOverlays;
}

bool DebugExtractInfo()
{
    return helpersExtractInfo;
}

void SetDebugExtractIcons(bool value)
{
    helpersExtractIcons = value;
}

void SetDebugExtractOverlays(bool value)
{
    helpersExtractOverlays = value;
}

void SetDebugExtractInfo(bool value)
{
    helpersExtractInfo = value;
}

TPathExistsResult ProbePathQuick(const QString &path, TPathExistsFileType fileType)
{
    // No other source is found on the disk; its own prefix is no missing root.
    if (!path.isEmpty() && !path.startsWith(u'/') && path != u"." && path != u".." && path != u"\\")
        return perPathNotExist;
    return PathExists(path, fileType, true);
}

bool PathExistsQuick(const QString &path, TPathExistsFileType fileType)
{
    return ProbePathQuick(path, fileType) == perExists;
}

bool FolderExistsQuick(const QString &path)
{
    return PathExistsQuick(path, eftFolder);
}

bool FileExistsQuick(const QString &path)
{
    return PathExistsQuick(path, eftFile);
}

void AttributesText(QString &text, TZelvoFileAttributes attributes)
{
    text += attributes.contains(waReadOnly) ? u'R' : u'_';
    text += attributes.contains(waHidden) ? u'H' : u'_';
    text += attributes.contains(waSystem) ? u'S' : u'_';
    if (attributes.contains(waFolder))
        text += u'D';
    else
        text += attributes.contains(waArchive) ? u'A' : u'_';
}

QString AttributesText(TZelvoFileAttributes attributes)
{
    QString text;
    text.reserve(4);
    AttributesText(text, attributes);
    return text;
}

namespace {

struct TWindowsAttributeBit
{
    TZelvoFileAttribute attribute;
    quint32 bit;
};

constexpr TWindowsAttributeBit kWindowsAttributeBits[] = {
    {waReadOnly, 0x1}, {waHidden, 0x2}, {waSystem, 0x4}, {waFolder, 0x10}, {waArchive, 0x20}};

} // namespace

quint32 FileAttributesToWindows(TZelvoFileAttributes attributes)
{
    quint32 bits = 0;
    for (const TWindowsAttributeBit &entry : kWindowsAttributeBits) {
        if (attributes.contains(entry.attribute))
            bits |= entry.bit;
    }
    return bits;
}

TZelvoFileAttributes FileAttributesFromWindows(quint32 bits)
{
    TZelvoFileAttributes attributes;
    for (const TWindowsAttributeBit &entry : kWindowsAttributeBits) {
        if (bits & entry.bit)
            attributes.include(entry.attribute);
    }
    return attributes;
}

int NaturalCompare(QStringView s1, QStringView s2)
{
    // Walks both texts by position instead of cutting them, so nothing is allocated: sorting
    // calls this a million times for a large folder.
    const char16_t *a = s1.utf16();
    const char16_t *b = s2.utf16();
    qsizetype lenA = s1.size();
    qsizetype lenB = s2.size();
    int r = 0;
    if (lenA > 0 && lenB > 0) {
        for (;;) {
            // Equal letters need no lowering: names share long prefixes.
            if (*a == *b && !helpersIsDigit(*a)) {
                if (lenA < 2 || lenB < 2)
                    break;
                ++a;
                ++b;
                --lenA;
                --lenB;
                continue;
            }
            const char16_t ca = helpersLower(*a);
            const char16_t cb = helpersLower(*b);
            if (helpersIsDigit(ca) && helpersIsDigit(cb)) {
                const auto readNumber = [](const char16_t *&p, qsizetype &len) {
                    quint64 value = 0;
                    bool overflow = false;
                    while (len > 0 && helpersIsDigit(*p)) {
                        const quint64 digit = quint64(*p - u'0');
                        if (!overflow && value > (~quint64(0) - digit) / 10)
                            overflow = true;
                        if (!overflow)
                            value = value * 10 + digit;
                        ++p;
                        --len;
                    }
                    return overflow ? quint64(0) : value;
                };
                const quint64 na = readNumber(a, lenA);
                const quint64 nb = readNumber(b, lenB);
                r = na > nb ? 1 : (na < nb ? -1 : 0);
                if (r != 0 || lenA < 2 || lenB < 2)
                    break;
            } else {
                r = ca > cb ? 1 : (ca < cb ? -1 : 0);
                if (r != 0 || lenA < 2 || lenB < 2)
                    break;
                ++a;
                ++b;
                --lenA;
                --lenB;
            }
        }
    }
    if (r == 0) {
        if (lenA == 1 && lenB == 1) {
            const char16_t ca = helpersLower(*a);
            const char16_t cb = helpersLower(*b);
            r = ca > cb ? 1 : (ca < cb ? -1 : 0);
        } else {
            r = helpersSign(lenA - lenB);
        }
    }
    return r;
}

int CompareTextLowered(QStringView s1, QStringView s2)
{
    const char16_t *a = s1.utf16();
    const char16_t *b = s2.utf16();
    const qsizetype common = std::min(s1.size(), s2.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (a[i] == b[i])
            continue;
        const char16_t ca = helpersLower(a[i]);
        const char16_t cb = helpersLower(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return helpersSign(s1.size() - s2.size());
}

double DateTimeToZelvoDate(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return -1.0;
    const QDateTime local = dateTime.toLocalTime();
    const double days = double(helpersZeroDate().daysTo(local.date()));
    const double fraction = double(local.time().msecsSinceStartOfDay()) / double(kHelpersMsPerDay);
    // Before the zero day the time of day counts away from it, as the stored form has it.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime ZelvoDateToDateTime(double zelvoDate)
{
    if (!(zelvoDate > -1.0) || !std::isfinite(zelvoDate))
        return QDateTime();
    const double whole = std::trunc(zelvoDate);
    qint64 ms = qint64(std::llround(std::fabs(zelvoDate - whole) * double(kHelpersMsPerDay)));
    qint64 days = qint64(whole);
    if (ms >= kHelpersMsPerDay) {
        ms -= kHelpersMsPerDay;
        days += zelvoDate < 0 ? -1 : 1;
    }
    return QDateTime(helpersZeroDate().addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

void SetDiskFileFromPathHook(TDiskFileFromPathHook hook)
{
    std::lock_guard lock(helpersHookLock());
    helpersDiskFileHook() = std::move(hook);
}

TZelvoFile *DiskFileFromPath(const QString &path, bool browsable, bool checked)
{
    TDiskFileFromPathHook hook;
    {
        std::lock_guard lock(helpersHookLock());
        hook = helpersDiskFileHook();
    }
    return hook ? hook(path, browsable, checked) : nullptr;
}

void SetFolderIconOverride(const QString &path, int iconIndex)
{
    helpersFolderIcons().insert(path, iconIndex);
}

int GetFolderIconOverride(const QString &path)
{
    return helpersFolderIcons().value(path, -1);
}

void ClearFolderIconOverrides()
{
    helpersFolderIcons().clear();
}

QString FormatLangArg(const QString &format, const QString &arg)
{
    QString result;
    result.reserve(format.size() + arg.size());
    bool filled = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'%' && i + 1 < format.size()) {
            const QChar next = format.at(i + 1);
            if (next == u'%') {
                result += u'%';
                ++i;
                continue;
            }
            if (!filled && (next == u's' || next == u'd')) {
                result += arg;
                filled = true;
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}
