/*
 * Gives a file-list item its shared behaviour: default answers that item classes can replace, and
 * the path, size, icon, rename and compare logic built on them. GetZelvoPath joins the file system
 * and virtual parts and ZelvoPath caches the result; equality, child tests, folder sizes and the
 * busy state work on that path. The path cache, folder size, texts and shell object share one
 * block, fExtra, which is made at the first write that needs it, so readers must test it for null.
 * GetIconIndex runs ExtractIcon and then reads Icon, which has fallbacks. Code that changes what a
 * path is built from must call ResetZelvoPathCache afterwards.
 */
#include "filesystem/tzelvofile.h"

#include "filesystem/filemodelhelpers.h"
#include "filesystem/izelvoshellinfo.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvofoldersizeitem.h"
#include "filesystem/tzelvofoldersubsize.h"
#include "filesystem/tzelvonamespace.h"
#include "foundation/languages.h"
#include "foundation/pathhelpers.h"
#include "foundation/sizetexts.h"
#include "foundation/tmirelthread.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvodriveinfo.h"
#include "foundation/tzelvodrives.h"

#include <QLocale>
#include <QTimeZone>

#include <atomic>
#include <cmath>
#include <typeinfo>

namespace {

// The not-computed marker of the path cache: no path can equal it. Copies share its static data,
// so testing for it is a pointer comparison and marking costs no allocation.
const QString &zelvoFilePathMarker()
{
    static const QString marker = QStringLiteral(u"\u00FF\u0000");
    return marker;
}

bool zelvoFileIsMarker(const QString &text)
{
    return text.constData() == zelvoFilePathMarker().constData();
}

// Entries have the form GetExtension returns: lower case, with the leading dot.
const QString &zelvoFileTextExtensions()
{
    static const QString list
        = QStringLiteral(".txt;.php;.ini;.xml;.csv;.html;.bat;.pas;.cpp;.cs;.srt;.url;.rc;");
    return list;
}

constexpr int kUpFolderTypeTextId = 40295;
constexpr double kZelvoFileMsPerDay = 86400000.0;
// 2.1 seconds in days: closer dates count as equal (file systems keep two-second times).
constexpr double kZelvoFileDateTolerance = 0.000024305555555555554;

// An invalid date counts as 30 December 1899 UTC, so two invalid dates compare as equal and an
// invalid one comes before a present-day one.
qint64 zelvoFileMsOf(const QDateTime &date)
{
    static const qint64 zeroDay
        = QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return date.isValid() ? date.toMSecsSinceEpoch() : zeroDay;
}

} // namespace

namespace {
// Relaxed: a count to show, not to order anything by.
std::atomic<int> gLiveCount{0};
} // namespace

// A new block must start with the marker. An empty text would pass for a computed path, and
// ZelvoPath would return it without calling GetZelvoPath.
TZelvoFile::TCachedValues::TCachedValues()
    : fZelvoPath(zelvoFilePathMarker())
{}

// Makes the block on demand, even from const getters, since they store cached values in it. Call
// it only to write; a reader that finds no fExtra takes the default instead and saves the
// allocation.
TZelvoFile::TExtraValues &TZelvoFile::extraValues() const
{
    if (!fExtra)
        fExtra = std::make_unique<TExtraValues>();
    return *fExtra;
}

TZelvoFile::TCachedValues &TZelvoFile::cachedValues() const
{
    return extraValues();
}

TZelvoFile::TZelvoFile()
{
    gLiveCount.fetch_add(1, std::memory_order_relaxed);
}

TZelvoFile::~TZelvoFile()
{
    gLiveCount.fetch_sub(1, std::memory_order_relaxed);
}

int TZelvoFile::LiveCount()
{
    return gLiveCount.load(std::memory_order_relaxed);
}

// The new object comes from FileClass and gets its state from Assign alone, so a field that Assign
// does not copy is missing in the clone.
std::unique_ptr<TZelvoFile> TZelvoFile::Clone() const
{
    std::unique_ptr<TZelvoFile> copy(FileClass().Create());
    copy->Assign(*this);
    return copy;
}

TZelvoFile *TZelvoFile::CreateFromZelvoPath(const QString &, TPathExistsResult)
{
    return nullptr;
}

qint64 TZelvoFile::GetSize() const
{
    return 0;
}

QString TZelvoFile::GetName() const
{
    return QString();
}

QString TZelvoFile::GetFileName() const
{
    return GetName();
}

QDateTime TZelvoFile::GetDate() const
{
    // No value is returned after this call, so it must not come back. A class whose items are
    // asked for a date needs its own GetDate.
    RaiseAbstractError("GetDate");
}

TZelvoFileType TZelvoFile::GetFileType() const
{
    // The name ".." counts only together with the folder attribute; a plain file of that name is
    // still ftFile.
    if (GetAttributes().contains(waFolder))
        return GetName() == QLatin1String("..") ? ftUpFolder : ftFolder;
    return ftFile;
}

QString TZelvoFile::GetFileSystemPath() const
{
    return QString();
}

QString TZelvoFile::GetVirtualPath() const
{
    return QString();
}

TZelvoFileAttributes TZelvoFile::GetAttributes() const
{
    RaiseAbstractError("GetAttributes");
}

QString TZelvoFile::GetSpecAttributes() const
{
    return AttributesText(GetAttributes());
}

QString TZelvoFile::GetExtension() const
{
    // The last dot decides: "Photo.JPG" gives ".jpg", "a.tar.gz" gives ".gz" and ".profile" gives
    // the whole name. The dot stays in the result, and a name without one gives an empty text.
    const QString name = GetName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return QString();
    return name.mid(dot).toLower();
}

QString TZelvoFile::GetSortName() const
{
    return GetName();
}

TZelvoNameSpace *TZelvoFile::GetNameSpace() const
{
    return nameSpace();
}

// Computes the path afresh on each call. "/home/a.zip" and "docs/b.txt" give
// "/home/a.zip/docs/b.txt"; no slash is added when the first part is empty or already ends with
// one, so "/" and "b.txt" give "/b.txt".
QString TZelvoFile::GetZelvoPath() const
{
    const QString virtualPath = GetVirtualPath();
    const QString fileSystemPath = GetFileSystemPath();
    if (virtualPath.isEmpty())
        return fileSystemPath;
    if (fileSystemPath.isEmpty() || fileSystemPath.endsWith(u'/'))
        return fileSystemPath + virtualPath;
    return fileSystemPath + u'/' + virtualPath;
}

QString TZelvoFile::GetDirectory() const
{
    return FolderPartOf(ZelvoPath());
}

bool TZelvoFile::GetFileExists() const
{
    // Drives go first because a drive is a file system item too and would otherwise be judged by
    // its path instead of its mode. Items outside the file system cannot be checked here and count
    // as existing.
    if (IsDrive()) {
        const TZelvoDriveMode mode = DriveList().GetDriveByPath(GetFileSystemPath())->DriveMode();
        return mode == dmOnline || mode == dmGhosted;
    }
    if (IsFileSystem())
        return PathExistsQuick(GetFileSystemPath(), eftBoth);
    return true;
}

QString TZelvoFile::GetInformationText() const
{
    return QString();
}

// A format without "%" replaces the name completely; with "%" the name is put into it. No format
// means the plain name.
QString TZelvoFile::GetDisplayName() const
{
    if (!fExtra || fExtra->fDisplayNameFormat.isEmpty())
        return GetName();
    if (!fExtra->fDisplayNameFormat.contains(u'%'))
        return fExtra->fDisplayNameFormat;
    return FormatLangArg(fExtra->fDisplayNameFormat, GetName());
}

// -1 stands for not known. A stored size, 0 included, is returned without asking again until
// SetFolderSize or ResetCachedInfo changes it.
qint64 TZelvoFile::GetFolderSize() const
{
    if (fExtra && fExtra->fFolderSize != -1)
        return fExtra->fFolderSize;
    const qint64 size = GlobalFolderSubSize().GetFolderSize(ZelvoPath());
    // Not counted: nothing to keep, it is asked again next time.
    if (size != -1)
        cachedValues().fFolderSize = size;
    return size;
}

void TZelvoFile::SetFolderSize(qint64 value)
{
    // Without a block the size already counts as not known, so storing -1 would only allocate one
    // for nothing.
    if (fExtra || value != -1)
        cachedValues().fFolderSize = value;
}

QString TZelvoFile::GetNiceFolderName() const
{
    return FolderPartOf(ZelvoPath());
}

// The busy state is looked up by path and not held in the item, so it is the path, not the object,
// that is busy. Without a container list the answer is no.
bool TZelvoFile::GetBusy() const
{
    if (!GlobalContainersAssigned())
        return false;
    return GlobalContainers()->GetBusy(ZelvoPath());
}

void TZelvoFile::SetBusy(bool value)
{
    GlobalContainers()->SetBusy(ZelvoPath(), value);
}

// After this, Icon uses its fallbacks until ExtractIcon finds an icon again. fIconState and the
// cached path are left as they are; Update is the method that resets those.
void TZelvoFile::ResetCachedInfo()
{
    fIcon = -1;
    fIconOverlay = -1;
    if (fExtra)
        fExtra->fFolderSize = -1;
    fFileExistsFlag = true;
}

void TZelvoFile::Assign(const TZelvoFile &source)
{
    if (&source == this)
        return;
    fIconState = source.fIconState;
    fIcon = source.fIcon;
    fIconOverlay = source.fIconOverlay;
    // The new block is built completely before it replaces the old one, so a shell object that
    // fails to clone leaves the present fExtra whole. A source without a block removes the block
    // here as well.
    std::unique_ptr<TExtraValues> extra;
    if (source.fExtra) {
        extra = std::make_unique<TExtraValues>();
        // The block owns its shell object and so cannot be copied in one go. Its two value parts
        // are copied through their base types and the shell object is cloned, so each item frees
        // its own.
        static_cast<TCachedValues &>(*extra) = *source.fExtra;
        static_cast<TRareTexts &>(*extra) = *source.fExtra;
        if (source.fExtra->fNameSpace)
            extra->fNameSpace = source.fExtra->fNameSpace->Clone();
    }
    fExtra = std::move(extra);
    fFileExistsFlag = source.fFileExistsFlag;
    fNameSpaceFail = source.fNameSpaceFail;
    fStorageByContent = source.fStorageByContent;
}

// Drops the shell object and its failure flag; cached path, texts and icons stay.
void TZelvoFile::Clear()
{
    fNameSpaceFail = false;
    setNameSpace(nullptr);
}

void TZelvoFile::WriteToFiler(TTreeFilerNode &filer) const
{
    filer.WriteString(QStringLiteral("ClassName"), ClassName());
}

bool TZelvoFile::ReadFromFiler(TTreeFilerNode &)
{
    // The path cached before reading may not fit the fields that a derived class reads, so it is
    // dropped.
    ResetZelvoPathCache();
    return true;
}

bool TZelvoFile::CanFiler() const
{
    return false;
}

TZelvoFilesContent TZelvoFile::GetFilesContent() const
{
    return wfcUnknown;
}

bool TZelvoFile::HasParent() const
{
    return false;
}

std::unique_ptr<TZelvoFile> TZelvoFile::GetParent() const
{
    return nullptr;
}

bool TZelvoFile::IsFolder() const
{
    return GetAttributes().contains(waFolder);
}

bool TZelvoFile::IsBrowsable(bool) const
{
    // An item without the folder attribute can still be opened if a folder class is found for it.
    return IsFolder() || GlobalFolders().GetFolderClass(this, false) != nullptr;
}

bool TZelvoFile::IsFileSystem() const
{
    return false;
}

bool TZelvoFile::IsVirtual() const
{
    return false;
}

bool TZelvoFile::IsVisible() const
{
    return !GetAttributes().contains(waHidden);
}

bool TZelvoFile::IsVirtualShellItem() const
{
    return IsNameSpace() && !IsFileSystem();
}

bool TZelvoFile::IsNameSpace() const
{
    return GetNameSpace() != nullptr;
}

bool TZelvoFile::IsTextFile() const
{
    return !IsFolder() && IsExtInList(GetExtension(), zelvoFileTextExtensions());
}

bool TZelvoFile::IsDrive() const
{
    if (!IsFileSystem())
        return false;
    // A drive is a volume of the drive list; its root is the volume's mount point.
    const QString path = GetFileSystemPath();
    if (!IsFileSystemPath(path))
        return false;
    // The drive list also finds a drive for paths below its mount point, so the path itself must
    // be compared: "/media/usb/docs" belongs to the drive at "/media/usb" but is not that drive.
    // The second comparison accepts the mount point written with a closing separator. An empty
    // mount point must not match.
    const QString mountPoint = DriveList().GetDriveByPath(path)->MountPoint();
    return !mountPoint.isEmpty()
           && (path == mountPoint || RemoveTrailingBackslash(path) == mountPoint);
}

bool TZelvoFile::IsSlowFolder() const
{
    return false;
}

bool TZelvoFile::HasSubFolders() const
{
    if (!IsBrowsable(false))
        return false;
    // The answer comes from opening a temporary folder with folders only, so a count above 0 means
    // a subfolder. Nothing is kept, and each call pays for opening it again. CreateFolder takes a
    // non-const item, hence the cast.
    const TZelvoFolderPtr folder(
        GlobalFolders().CreateFolder(const_cast<TZelvoFile *>(this), false, false));
    if (!folder)
        return false;
    folder->OpenFolder({eoFoldersOnly, eoCheckAvailable, eoSilent});
    return folder->Count() > 0;
}

// On success the size is also stored in this item, so the next GetFolderSize needs no lookup. On
// failure the stored size stays.
bool TZelvoFile::GetFolderSizeData(TZelvoFolderSizeItem &item)
{
    if (!GlobalFolderSubSize().GetFolderSizeData(ZelvoPath(), item))
        return false;
    SetFolderSize(item.Size);
    return true;
}

bool TZelvoFile::ExtractIcon(bool openIcon, bool largeIcon)
{
    if (!DebugExtractIcons())
        return false;
    // The sources are tried in order: the fixed icon for drives the shell should not be asked
    // about, the override icon of a folder, then the shell object. The shell is asked only when
    // the first two gave nothing. If none has an icon, fIcon keeps its value and the result is
    // false.
    bool result = false;
    try {
        const bool drive = IsDrive();
        if (drive && driveWithoutShellIcon()) {
            // Asking the shell about an empty removable drive could wait for the medium.
            fIcon = ZelvoShellInfo().DriveIcon();
            result = true;
        } else if (IsFileSystem() && IsFolder() && !drive) {
            const int overrideIcon = GetFolderIconOverride(GetFileSystemPath());
            if (overrideIcon != -1) {
                fIcon = overrideIcon;
                result = true;
            }
        }
        TZelvoNameSpace *const shellObject = nameSpace();
        if (!result && shellObject && shellObject->IsValid()) {
            fIcon = shellObject->GetIconIndex(openIcon, largeIcon);
            if (DebugExtractOverlays())
                fIconOverlay = shellObject->GetOverlayIndex();
            result = true;
        }
    } catch (...) {
        qWarning("No icon for %s: %s",
                 qUtf8Printable(GetName()),
                 qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
        // The error may have come after fIcon was set but before the overlay was read, so both go
        // back to not known.
        fIcon = -1;
        fIconOverlay = -1;
        result = false;
    }
    // Has its own try block so that a link still gets its overlay when the icon failed, and a
    // failure here does not change the result. An overlay from the shell object is kept.
    try {
        if (fIconOverlay == -1 && GetAttributes().contains(waLink))
            fIconOverlay = 2; // the shortcut overlay
    } catch (...) {
        // An item that cannot tell its attributes gets no overlay.
        qWarning("No attributes for the overlay of %s: %s",
                 qUtf8Printable(GetName()),
                 qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
    }
    return result;
}

bool TZelvoFile::ExtractDescription()
{
    if (!DebugExtractInfo()) {
        cachedValues().fDescription = QStringLiteral("?");
        SetInformation(QStringLiteral("?"));
        return true;
    }
    // Returns before SetInformation, so the information text of such a drive stays as it was.
    if (IsDrive() && driveWithoutShellIcon()) {
        cachedValues().fDescription = ZelvoShellInfo().FolderTypeName();
        return true;
    }
    switch (GetFileType()) {
    case ftUpFolder:
        cachedValues().fDescription = GetLangText(kUpFolderTypeTextId);
        break;
    case ftFolder:
        cachedValues().fDescription = ZelvoShellInfo().FolderTypeName();
        break;
    default: {
        int icon = -1;
        QString description;
        LookupExtensionInfo(GetExtension(), true, description, icon);
        // An empty description is written only over an existing block, where it must replace an
        // older text. Without a block, Description returns an empty text anyway.
        if (fExtra || !description.isEmpty())
            cachedValues().fDescription = description;
        break;
    }
    }
    SetInformation(GetInformationText());
    return true;
}

int TZelvoFile::GetOverlayIndex() const
{
    return 0;
}

bool TZelvoFile::SetDate(const QDateTime &)
{
    return false;
}

bool TZelvoFile::SetName(const QString &newName)
{
    // File system items and shell objects that are not virtual are refused here; a class for them
    // needs its own way to rename. The others are renamed by their parent folder, if it offers
    // ocCanRename.
    if ((IsFileSystem() || GetNameSpace()) && !IsVirtual())
        return false;
    const TZelvoFolderPtr folder(GlobalFolders().CreateParentFolder(this));
    if (!folder || !folder->OperationCapabilities(this).contains(ocCanRename))
        return false;
    const bool result = folder->OperationRename(this, newName);
    // Success clears an error left by an earlier attempt, but makes no block just to hold an empty
    // text. The two refusals above leave the old error text in place.
    if (fExtra || !result)
        rareTexts().fSetNameError = result ? QString() : folder->ErrorMessage();
    ResetZelvoPathCache();
    return result;
}

bool TZelvoFile::CanSetName() const
{
    if (IsFileSystem() || GetNameSpace())
        return true;
    const TZelvoFolderPtr folder(GlobalFolders().CreateParentFolder(this));
    return folder && folder->OperationCapabilities(this).contains(ocCanRename);
}

// Compares full paths, case-sensitively. With classStrict both objects must also be of exactly the
// same class; a derived class does not count as equal. An item that raises while giving its path
// counts as different.
bool TZelvoFile::EqualItemAbsolute(const TZelvoFile *item, bool classStrict) const
{
    if (!item)
        return false;
    try {
        if (ZelvoPath() != item->ZelvoPath())
            return false;
        return !classStrict || typeid(*this) == typeid(*item);
    } catch (...) {
        qWarning("Items not compared: %s",
                 qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
        return false;
    }
}

// Only type and name count, not the place: "/a/x.txt" and "/b/x.txt" are equal here.
bool TZelvoFile::EqualItemRelative(const TZelvoFile *item, bool matchCase) const
{
    if (!item || GetFileType() != item->GetFileType())
        return false;
    return GetName().compare(item->GetName(), matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive)
           == 0;
}

bool TZelvoFile::IsChild(const TZelvoFile *childItem, bool directChild) const
{
    if (!childItem)
        return false;
    const QString path = ZelvoPath();
    const QString childPath = childItem->ZelvoPath();
    if (directChild)
        return FolderPartOf(childPath) == path;
    if (path.endsWith(u'/'))
        return childPath.size() > path.size() && childPath.startsWith(path);
    // The slash test keeps siblings with the same beginning apart: for "/data", the path
    // "/data2/x" starts alike but has "2" at position 5, while "/data/x" has the slash there. The
    // extra 1 in the length demands at least one character after the slash. A path that ends with
    // a slash, such as "/", is handled above because its separator is already included.
    return childPath.size() > path.size() + 1 && childPath.startsWith(path)
           && childPath.at(path.size()) == u'/';
}

// Reloads nothing itself: it only makes the next ZelvoPath and GetIconIndex work out their values
// again. The result false does not mean that the resets were skipped.
bool TZelvoFile::Update()
{
    ResetZelvoPathCache();
    fIconState = icIconNotLoaded;
    return false;
}

// Tells whether an item is unchanged between two listings rather than where it lies: the path is
// not compared. Dates must match exactly, without the tolerance of CompareDate, and an item that
// raises a standard exception counts as different.
bool TZelvoFile::SameEntry(const TZelvoFile &other) const
{
    if (typeid(*this) != typeid(other))
        return false;
    try {
        return GetName() == other.GetName() && GetSize() == other.GetSize()
               && GetDate() == other.GetDate() && GetAttributes() == other.GetAttributes();
    } catch (const std::exception &) {
        return false;
    }
}

void TZelvoFile::SetNameSpace(TZelvoFile &sourceZelvo)
{
    // Without this test the item's own shell object would move into previous, null would be put
    // back, and the object would be freed.
    if (&sourceZelvo == this)
        return;
    std::unique_ptr<TZelvoNameSpace> previous = takeNameSpace();
    // The object moves over and the source is left without one. Both cached paths are dropped
    // below, since a path may have come from the shell object.
    setNameSpace(sourceZelvo.takeNameSpace());
    fNameSpaceFail = sourceZelvo.fNameSpaceFail;
    ResetZelvoPathCache();
    sourceZelvo.ResetZelvoPathCache();
    try {
        previous.reset();
    } catch (...) {
        // A shell object that fails while it goes is gone all the same.
        qWarning("Freeing a shell object failed: %s",
                 qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
    }
}

bool TZelvoFile::IsDesktop() const
{
    return nameSpace() && nameSpace()->IsDesktop();
}

bool TZelvoFile::IsMyComputer() const
{
    return nameSpace() && nameSpace()->IsMyComputer();
}

// An error in the shell object counts as no here and in IsNetworkServer, whereas IsDesktop,
// IsMyComputer and IsNetworkNeighborhood let it through to the caller.
bool TZelvoFile::IsRecycleBin() const
{
    try {
        return nameSpace() && nameSpace()->IsRecycleBin();
    } catch (...) {
        qWarning("Trash test failed: %s",
                 qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
        return false;
    }
}

bool TZelvoFile::IsNetworkNeighborhood() const
{
    return nameSpace() && nameSpace()->IsNetworkNeighborhood();
}

bool TZelvoFile::IsNetworkServer() const
{
    try {
        return nameSpace() && nameSpace()->IsNetworkServer();
    } catch (...) {
        qWarning("Network server test failed: %s",
                 qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
        return false;
    }
}

bool TZelvoFile::IsNetworkPath() const
{
    if (!IsFileSystem())
        return false;
    const QString path = GetFileSystemPath();
    if (!IsFileSystemPath(path))
        return false;
    return DriveList().GetDriveByPath(path)->DriveType() == dtRemote;
}

bool TZelvoFile::IsExtension(const QString &extensions) const
{
    return IsExtInList(GetExtension(), extensions);
}

// Returns 1 when this item is later, -1 when it is earlier and 0 when the dates count as equal.
// Equality does not carry over: times of 0, 2 and 4 seconds are equal from one to the next, yet
// the first and the last differ.
int TZelvoFile::CompareDate(const TZelvoFile &item) const
{
    const double d
        = double(zelvoFileMsOf(GetDate()) - zelvoFileMsOf(item.GetDate())) / kZelvoFileMsPerDay;
    if (std::fabs(d) < kZelvoFileDateTolerance)
        return 0;
    const int result = d > 0 ? 1 : -1;
    if (!StrictTimeCompare() && std::fabs(d) < 1.0) {
        // Takes the distance to the nearest whole hour. A difference of 3 h 1 s leaves 0.00028
        // hours; 2 h 59 min 59 s leaves 0.99972, which is turned into 0.00028 as well. Divided by
        // 24 this is about 0.0000116 days, below the tolerance, so both count as equal if the
        // sizes match. Differences of a day or more never get here.
        const double hours = d * 24.0;
        double a = std::fabs(hours - std::trunc(hours));
        if (a > 0.9)
            a = 1.0 - a;
        // A whole number of hours apart: a time-zone or daylight-saving shift of one file.
        if (a / 24.0 < kZelvoFileDateTolerance && GetSize() == item.GetSize())
            return 0;
    }
    return result;
}

// Items that lie on no drive need no connection and count as connected.
bool TZelvoFile::TryConnect()
{
    if (!IsFileSystem() && !IsDrive())
        return true;
    const QString path = GetFileSystemPath();
    if (!IsFileSystemPath(path))
        return true;
    return ConnectDrive(DriveList().GetDriveByPath(path));
}

// The state becomes loaded even when ExtractIcon found nothing, so a failed icon is not tried
// again on every call; Update allows a new try. openIcon and largeIcon matter only for the call
// that extracts, and later calls get the stored icon whatever they pass.
int TZelvoFile::GetIconIndex(bool openIcon, bool largeIcon)
{
    if (fIconState == icIconNotLoaded || fIconState == icIconLoading) {
        ExtractIcon(openIcon, largeIcon);
        fIconState = icIconLoaded;
    }
    return Icon();
}

// A path stored by the item class wins over the cache. The marker, not emptiness, tells that
// nothing was computed, so an empty path is cached as well.
QString TZelvoFile::ZelvoPath() const
{
    if (const QString *stored = StoredZelvoPath())
        return *stored;
    TCachedValues &cached = cachedValues();
    if (zelvoFileIsMarker(cached.fZelvoPath))
        cached.fZelvoPath = GetZelvoPath();
    return cached.fZelvoPath;
}

// Gives the path as ZelvoPath does but writes nothing: no block is made and a computed path is not
// kept.
QString TZelvoFile::ZelvoPathUncached() const
{
    if (const QString *stored = StoredZelvoPath())
        return *stored;
    return !fExtra || zelvoFileIsMarker(fExtra->fZelvoPath) ? GetZelvoPath() : fExtra->fZelvoPath;
}

QString TZelvoFile::ZelvoFolder() const
{
    const QString path = GetZelvoPath();
    const QString folder = FolderPartOf(path);
    // FolderPartOf returns a root unchanged, so an equal result means there is no parent. "/"
    // gives an empty text here, while GetDirectory gives "/".
    return folder == path ? QString() : folder;
}

QString TZelvoFile::DateStr() const
{
    const QDateTime date = GetDate();
    // Day 100 (9 April 1900) or earlier is no date.
    if (!date.isValid() || DateTimeToZelvoDate(date) <= 100.0)
        return QString();
    return QLocale().toString(date.toLocalTime(), DateTimeDisplayFormat());
}

QString TZelvoFile::SizeStr() const
{
    return FormatSizeKB(GetSize());
}

QString TZelvoFile::FolderSizeStr() const
{
    return QLocale().toString(GetFolderSize());
}

// A folder whose size is not known yields -1 and so sorts below an empty one with 0.
qint64 TZelvoFile::SortSize() const
{
    return IsFolder() ? GetFolderSize() : GetSize();
}

QChar TZelvoFile::DriveChar() const
{
    if (!IsFileSystem() && !IsDrive())
        return QChar(0);
    const QString path = GetFileSystemPath();
    if (path.isEmpty())
        return QChar(0);
    return LoCaseChar(path.at(0));
}

TZelvoDriveType TZelvoFile::DriveType() const
{
    if (!IsFileSystem() && !IsDrive())
        return dtNoDrive;
    const QString path = GetFileSystemPath();
    if (!IsFileSystemPath(path))
        return dtNoDrive;
    return DriveList().GetDriveByPath(path)->DriveType();
}

// Ask IsDrive first, as both callers do: dtNoDrive is also the answer for items that are not on a
// drive at all.
bool TZelvoFile::driveWithoutShellIcon() const
{
    const TZelvoDriveType type = DriveType();
    return type == dtNoDrive || type == dtRemovable;
}

QString TZelvoFile::Root() const
{
    if (!IsFileSystem() && !IsDrive())
        return QString();
    return GetPathRoot(GetFileSystemPath());
}

// Folders get the general type name even if a description is stored. For other items the text is
// empty until ExtractDescription has run.
QString TZelvoFile::Description() const
{
    if (IsFolder())
        return ZelvoShellInfo().FolderTypeName();
    return fExtra ? fExtra->fDescription : QString();
}

// Does not extract anything, so it can be called before GetIconIndex. While fIcon is -1 it falls
// back to the drive, folder, extension or default file icon; the lookup can succeed without an
// icon, so both its result and the icon are tested.
int TZelvoFile::Icon() const
{
    if (fIcon != -1)
        return fIcon;
    if (IsDrive())
        return ZelvoShellInfo().DriveIcon();
    if (IsFolder())
        return ZelvoShellInfo().DefaultFolderIcon();
    QString typeName;
    int icon = -1;
    if (LookupExtensionInfo(GetExtension(), false, typeName, icon) && icon != -1)
        return icon;
    return ZelvoShellInfo().DefaultFileIcon();
}

// Examples: "/a/b" gives "/a", "/a" gives "/", "FTP:/x" gives "FTP:/", "abc:def" gives "abc" and
// "name" gives an empty text. In "/a:/b" an earlier slash shows that the colon is part of a name,
// so the result is "/a:". The roots "/" and "FTP:/" give themselves, so a loop that walks upwards
// must stop when the path no longer changes.
QString TZelvoFile::FolderPartOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) {
        const qsizetype colon = path.lastIndexOf(u':');
        return colon < 0 ? QString() : path.left(colon);
    }
    if (slash == 0)
        return QStringLiteral("/");
    // The "/" right after a prefix ("FTP:/") belongs to the root, as the root "/" does.
    if (path.at(slash - 1) == u':' && path.lastIndexOf(u'/', slash - 1) < 0)
        return path.left(slash + 1);
    return path.left(slash);
}

QString TZelvoFile::Information() const
{
    return fExtra ? fExtra->fInformation : QString();
}

void TZelvoFile::SetInformation(const QString &value)
{
    // An empty text needs no block, because Information returns an empty text without one; an
    // existing block is written so that the old text goes. The next two setters work the same way.
    if (fExtra || !value.isEmpty())
        rareTexts().fInformation = value;
}

QString TZelvoFile::DisplayNameFormat() const
{
    return fExtra ? fExtra->fDisplayNameFormat : QString();
}

void TZelvoFile::SetDisplayNameFormat(const QString &value)
{
    if (fExtra || !value.isEmpty())
        rareTexts().fDisplayNameFormat = value;
}

void TZelvoFile::SetLocalFileName(const QString &value)
{
    if (fExtra || !value.isEmpty())
        rareTexts().fLocalFileName = value;
}

TZelvoFile::TRareTexts &TZelvoFile::rareTexts()
{
    return extraValues();
}

void TZelvoFile::setNameSpace(std::unique_ptr<TZelvoNameSpace> value)
{
    // Null is written only into an existing block, where the assignment frees the object held
    // before.
    if (value || fExtra)
        extraValues().fNameSpace = std::move(value);
}

// Passes ownership to the caller and leaves null behind; the block and its cached values stay.
std::unique_ptr<TZelvoNameSpace> TZelvoFile::takeNameSpace()
{
    return fExtra ? std::move(fExtra->fNameSpace) : nullptr;
}

void TZelvoFile::ResetZelvoPathCache() const
{
    // Without a block nothing is cached, so there is nothing to reset.
    if (fExtra)
        fExtra->fZelvoPath = zelvoFilePathMarker();
}

// Clears only the variable passed in; other copies of the pointer must not be used afterwards.
// Returns whether there was an item to free.
bool FreeAndNilFile(TZelvoFile *&item)
{
    if (!item)
        return false;
    delete item;
    item = nullptr;
    return true;
}
