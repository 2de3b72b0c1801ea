#include "filesystem/filemodelhelpers.h"

#include "filesystem/tshellexecuter.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostorage.h"
#include "filesystem/tzelvostorageoperation.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/contenthelpers.h"
#include "foundation/languages.h"
#include "foundation/pathhelpers.h"
#include "foundation/tmirelthread.h"
#include "foundation/tpathprobe.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvodriveinfo.h"

#include <QDate>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTime>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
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

// How many code units at the start of a and b are identical, of the first count; eight bytes at
// a time, as names in one folder often share long starts.
inline qsizetype helpersCommonPrefix(const char16_t *a, const char16_t *b, qsizetype count)
{
    qsizetype i = 0;
    for (; i + 4 <= count; i += 4) {
        quint64 x;
        quint64 y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        if (x != y)
            break;
    }
    while (i < count && a[i] == b[i])
        ++i;
    return i;
}

// The value of the digit run at p, moving past it; a value beyond 64 bits counts as 0.
inline quint64 helpersReadNumber(const char16_t *&p, qsizetype &len)
{
    quint64 value = 0;
    bool overflow = false;
    while (len > 0 && helpersIsDigit(*p)) {
        if (!overflow) {
            overflow = __builtin_mul_overflow(value, quint64(10), &value)
                       || __builtin_add_overflow(value, quint64(*p - u'0'), &value);
        }
        ++p;
        --len;
    }
    return overflow ? quint64(0) : value;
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

constexpr TWindowsAttributeBit kWindowsAttributeBits[]
    = {{waReadOnly, 0x1}, {waHidden, 0x2}, {waSystem, 0x4}, {waFolder, 0x10}, {waArchive, 0x20}};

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
    // Identical code units weigh nothing, so the walk starts after them, at the start of the
    // digit run they end in, whose value counts whole. A text used up this way ends the walk as
    // its last unit would have: the shorter first.
    qsizetype skip = helpersCommonPrefix(a, b, std::min(lenA, lenB));
    while (skip > 0 && helpersIsDigit(a[skip - 1]))
        --skip;
    a += skip;
    b += skip;
    lenA -= skip;
    lenB -= skip;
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
                const quint64 na = helpersReadNumber(a, lenA);
                const quint64 nb = helpersReadNumber(b, lenB);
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

// Each unit lower-cased takes 8 bits below 0x80 and 17 above (a leading 1), so the packed bits
// compare as the units do. A digit run, for NaturalCompare, is the 8 bits of '0' (no other unit
// takes them: every unit compares with a digit run as with any digit), 7 bits of its value's
// width and the value's bits under its highest. The packing stops where NaturalCompare's end
// rules could apply, after a run that leaves fewer than two units; the zeros that follow order
// a text that ends or stops before one that goes on, as both comparisons do.
quint64 TextOrderPrefix(QStringView text, bool natural)
{
    quint64 prefix = 0;
    quint32 used = 0;
    const auto put = [&prefix, &used](quint64 value, quint32 width) {
        const quint32 room = 64 - used;
        if (width > room) {
            value >>= width - room;
            width = room;
        }
        if (width > 0)
            prefix |= value << (room - width);
        used += width;
    };
    const char16_t *p = text.utf16();
    qsizetype left = text.size();
    while (left > 0 && used < 64) {
        if (natural && helpersIsDigit(*p)) {
            const quint64 value = helpersReadNumber(p, left);
            const quint32 width = quint32(std::bit_width(value));
            put(u'0', 8);
            put(width, 7);
            if (width > 1)
                put(value & ((quint64(1) << (width - 1)) - 1), width - 1);
            if (left < 2)
                break;
            continue;
        }
        const char16_t unit = helpersLower(*p);
        if (unit < 0x80)
            put(unit, 8);
        else
            put(0x10000 | unit, 17);
        ++p;
        --left;
    }
    return prefix;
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

QString CompareFileItemsText(TZelvoFile &item1, TZelvoFile &item2)
{
    const QString local1 = item1.DownloadFile();
    const QString local2 = item2.DownloadFile();
    const qint64 outcome = CompareFileContents(local1, local2);
    switch (outcome) {
    case 0:
    case -2:
        return GetLangText(40077);
    case -3:
        return GetLangText(40078);
    case -4:
        return FormatLangArg(GetLangText(40079), local1);
    case -5:
        return FormatLangArg(GetLangText(40079), local2);
    case -6:
        return GetLangText(40080);
    default:
        break;
    }
    if (outcome > 0)
        return FormatLangArg(GetLangText(40081), QString::number(outcome));
    return GetLangText(40076);
}

TZelvoOperationResult KeepFailureResult(TZelvoOperationResult result, TZelvoOperationResult &kept)
{
    if (result != orSuccess)
        kept = result;
    return result;
}

namespace {

const QString &helpersStorageNamePlaceholder()
{
    static const QString placeholder = QStringLiteral("<StorageName>");
    return placeholder;
}

// The item's name for a storage name: a file without its extension, cleaned of characters that
// names cannot hold.
QString helpersStorageNamePart(const TZelvoFile &item, bool withoutExtension)
{
    QString name = item.GetName();
    if (withoutExtension)
        name.chop(item.GetExtension().size());
    return RemoveInvalidFileNameChars(name);
}

QString helpersStorageName(TZelvoFolder *folder, bool underscores)
{
    if (!folder)
        return underscores ? QStringLiteral("New_Storage") : QStringLiteral("New Storage");
    if (folder->Count() == 0)
        return QString();
    QString name = helpersStorageNamePart(*folder->GetFiles(0), !folder->GetFiles(0)->IsFolder());
    for (int i = 1; i < folder->Count() && !name.isEmpty(); ++i) {
        const TZelvoFile *item = folder->GetFiles(i);
        const QString other = helpersStorageNamePart(*item, !item->IsFolder());
        qsizetype common = 0;
        const qsizetype limit = std::min(name.size(), other.size());
        while (common < limit && name.at(common).toLower() == other.at(common).toLower())
            ++common;
        name.truncate(common);
    }
    if (name.size() < 3 && folder->Folder())
        name = helpersStorageNamePart(*folder->Folder(), true);
    if (underscores) {
        name.replace(u' ', u'_');
        name.replace(u'.', u'_');
    }
    return name;
}

} // namespace

QString ExpandStorageNameTemplate(const QString &templ, TZelvoFolder *folder, bool underscores)
{
    const qsizetype at = templ.indexOf(helpersStorageNamePlaceholder());
    if (at < 0)
        return templ;
    QString result = templ;
    result.replace(
        at, helpersStorageNamePlaceholder().size(), helpersStorageName(folder, underscores));
    return result;
}

namespace {

// Whether an item made from a path stands for something that is there. The registry also makes
// items for missing disk paths, and a storage's folder class takes any path inside the storage:
// such a path counts only when the storage holds a folder there.
bool helpersItemIsThere(const TZelvoFile &item)
{
    if (item.GetFileExists())
        return true;
    const QString path = item.ZelvoPath();
    const TZelvoStorageLock storage(
        GlobalFolders().Storages().GetAndLockStorage(path, true, false));
    if (!storage)
        return false;
    const std::unique_ptr<TZelvoFile> entry = storage->FindFileByZelvoPath(path);
    return entry && entry->IsFolder();
}

// The folder the registry makes for a unified path; null when the path names no folder.
TZelvoFolder *helpersFolderForPath(const QString &path)
{
    std::unique_ptr<TZelvoFile> item(GlobalFolders().CreateFileFromZelvoPath(path, nullptr, true));
    if (!item || !helpersItemIsThere(*item))
        return nullptr;
    TZelvoFolder *folder = GlobalFolders().CreateFolder(item.get(), true, false);
    if (folder)
        item.release(); // the folder holds it now
    return folder;
}

// The text up to and including its last "/" (the folder part a name is typed after).
QString helpersFolderPartWithSlash(const QString &text)
{
    const qsizetype slash = text.lastIndexOf(u'/');
    return slash < 0 ? QString() : text.left(slash + 1);
}

} // namespace

bool ResolveDestinationFolder(TZelvoFolder *folder,
                              const QString &text,
                              bool underscores,
                              TZelvoFolder *&destFolder,
                              QString &specification)
{
    destFolder = nullptr;
    specification.clear();
    QString expanded = ExpandStorageNameTemplate(text, folder, underscores);
    if (folder && folder->Folder()) {
        expanded = ExpandRelativePath(folder->Folder()->ZelvoPath(), expanded);
    } else if (!IsFileSystemPath(expanded)) {
        specification = expanded;
        return false;
    }

    QString candidate = expanded;
    for (;;) {
        // The item of "/a/b/" is that of "/a/b"; the root keeps its "/".
        const QString itemPath = candidate.size() > 1 && candidate.endsWith(u'/')
                                         && !candidate.endsWith(QStringLiteral(":/"))
                                     ? candidate.chopped(1)
                                     : candidate;
        destFolder = helpersFolderForPath(itemPath);
        if (destFolder)
            break;
        const QString folderPart = helpersFolderPartWithSlash(candidate);
        if (folderPart.isEmpty() || folderPart == candidate)
            return false;
        candidate = folderPart;
    }
    if (candidate.size() < expanded.size())
        specification = expanded.mid(AddTrailingBackslash(candidate).size());
    return true;
}

namespace {

constexpr int helpersNoDiskTextId = 40477;
constexpr int helpersNoGioTextId = 41911;
constexpr int helpersNoLocationTextId = 41912;

void helpersShowWarning(const QString &text)
{
    if (const auto &show = StorageDialogs().ShowMessage)
        show(text, TMsgDlgType::mtWarning);
    else
        qWarning("%s", qUtf8Printable(text));
}

// Runs "gio mount" for one address; the caller waits for it within a bound and may give it up,
// after which it frees itself when gio ends.
class TGioMountThread final : public TMirelThread
{
public:
    TGioMountThread(const QString &gio, const QString &location)
        : TMirelThread(QStringLiteral("GioMount"))
        , fGio(gio)
        , fLocation(location)
    {}

    // Read after the thread finished.
    bool Mounted() const { return fMounted; }

protected:
    void Execute() override
    {
        QProcess process;
        // gio asks for a password on its input: with none there it fails instead of waiting.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(fGio, {QStringLiteral("mount"), fLocation});
        if (!process.waitForStarted() || !process.waitForFinished(-1)) {
            qWarning("gio mount %s did not run: %s",
                     qUtf8Printable(fLocation),
                     qUtf8Printable(process.errorString()));
            return;
        }
        fMounted = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        if (!fMounted)
            qWarning("gio mount %s failed: %s",
                     qUtf8Printable(fLocation),
                     process.readAllStandardError().trimmed().constData());
    }
    // Nothing goes back to the main thread: the waiter reads the answer after the end.
    void DoTerminate() override {}

private:
    ~TGioMountThread() override = default;

    const QString fGio;
    const QString fLocation;
    std::atomic<bool> fMounted{false};
};

bool helpersReconnectNetworkVolume(const TZelvoDriveInfo &drive)
{
    const QString location = GioLocationOfVolume(drive.FileSystem(), drive.RemotePath());
    if (location.isEmpty()) {
        helpersShowWarning(FormatLangArg(GetLangText(helpersNoLocationTextId), drive.MountPoint()));
        return false;
    }
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty()) {
        helpersShowWarning(FormatLangArg(GetLangText(helpersNoGioTextId), drive.MountPoint()));
        return false;
    }
    auto *thread = new TGioMountThread(gio, location);
    try {
        thread->Start();
    } catch (const std::exception &e) {
        qWarning("gio mount thread not started: %s", e.what());
        thread->Release();
        return false;
    }
    // A server that does not answer costs the probe's normal wait, no more.
    const bool ended = thread->WaitOrKill(TPathProbe::NormalWaitMs, false);
    const bool mounted = ended && thread->Mounted();
    thread->Release();
    return mounted;
}

} // namespace

QString GioLocationOfVolume(const QString &fileSystem, const QString &source)
{
    if (fileSystem == u"cifs" || fileSystem == u"smb3" || fileSystem == u"smbfs") {
        if (!source.startsWith(QStringLiteral("//")) || source.size() < 3)
            return QString();
        return QStringLiteral("smb:") + source;
    }
    if (fileSystem == u"davfs" || fileSystem == u"fuse.davfs2") {
        for (const auto &[web, dav] :
             {std::pair{u"http://", u"dav://"}, std::pair{u"https://", u"davs://"}}) {
            const QString webPrefix = QString::fromUtf16(web);
            if (source.startsWith(webPrefix) && source.size() > webPrefix.size())
                return QString::fromUtf16(dav) + source.mid(webPrefix.size());
        }
        return QString();
    }
    const qsizetype colon = source.indexOf(u':');
    if (colon <= 0)
        return QString();
    const QString host = source.left(colon);
    QString folder = source.mid(colon + 1);
    if (fileSystem == u"nfs" || fileSystem == u"nfs4") {
        if (!folder.startsWith(u'/'))
            return QString();
        return QStringLiteral("nfs://") + host + folder;
    }
    if (fileSystem == u"fuse.sshfs") {
        // "host:" is the home folder, "host:dir" a folder inside it, as sftp takes them.
        if (!folder.isEmpty() && !folder.startsWith(u'/'))
            folder.prepend(u'/');
        return QStringLiteral("sftp://") + host + folder;
    }
    return QString();
}

bool ConnectDrive(TZelvoDriveInfo *drive)
{
    if (!drive)
        return false;
    const TZelvoDriveMode mode = drive->DriveMode();
    if (mode == dmOnline)
        return true;
    if (mode == dmGhosted) {
        // Entering an automount point mounts it; the probe bounds the wait for its server.
        const QString mountPoint = drive->MountPoint();
        return !mountPoint.isEmpty() && PathExists(mountPoint, eftFolder, false) == perExists;
    }
    // A network volume that went away still knows where it came from.
    if (!drive->RemotePath().isEmpty())
        return helpersReconnectNetworkVolume(*drive);
    if (mode == dmNoDisk)
        helpersShowWarning(GetLangText(helpersNoDiskTextId));
    return false;
}

void ShellOpenAsync(const QByteArray &fileName,
                    const QString &workingDir,
                    const QStringList &arguments)
{
    auto *thread = new TShellExecuter(fileName, workingDir, arguments);
    try {
        thread->Start();
    } catch (const std::exception &e) {
        qWarning("Not opened, no thread: %s: %s", fileName.constData(), e.what());
        thread->Release();
    }
}
