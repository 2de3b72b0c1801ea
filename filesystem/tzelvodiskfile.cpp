#include "filesystem/tzelvodiskfile.h"

#include "platform/rawfiles.h"

#include "filesystem/desktoplinkfiles.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/windowsshortcuts.h"
#include "foundation/contenthelpers.h"
#include "foundation/linktargets.h"
#include "foundation/pathhelpers.h"
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"
#include "platform/fatattributes.h"

#include <algorithm>
#include <fcntl.h>
#include <mutex>
#include <sys/sysmacros.h>
#include <typeinfo>

namespace diskfile {

constexpr qint64 kNsPerMs = 1000000;

std::mutex &makersLock()
{
    static std::mutex lock;
    return lock;
}

TDiskShellItemMaker &computerItemMaker()
{
    static TDiskShellItemMaker maker;
    return maker;
}

TDiskShellItemMaker &desktopItemMaker()
{
    static TDiskShellItemMaker maker;
    return maker;
}

std::unique_ptr<TZelvoFile> makeShellItem(TDiskShellItemMaker &maker)
{
    TDiskShellItemMaker copy;
    {
        std::lock_guard lock(makersLock());
        copy = maker;
    }
    return copy ? copy() : nullptr;
}

std::mutex &desktopLock()
{
    static std::mutex lock;
    return lock;
}

QString &desktopPath()
{
    static QString path;
    return path;
}

bool &desktopPathRead()
{
    static bool read = false;
    return read;
}

qint64 nsOf(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1000000000 + qint64(time.tv_nsec);
}

// Name text and, when the text cannot give the bytes back, the bytes.
void setNameBytes(TDiskFindRecord &record, QByteArrayView bytes)
{
    record.Name = Platform::PathText(bytes);
    if (Platform::IsTextRoundTrip(bytes))
        record.RawName.clear();
    else
        record.RawName = bytes.toByteArray();
}

// Where the name begins in a path joined from folder: after the "/" put between them, which a
// folder ending with one (the root) brings itself.
qsizetype nameStartIn(const QString &folder)
{
    return folder.size() + (folder.endsWith(u'/') ? 0 : 1);
}

// The folder joined with a name of nameLength characters that writeName puts in place, in a
// block of exactly that size.
template<typename WriteName>
QString joinedPath(const QString &folder, qsizetype nameLength, WriteName writeName)
{
    const qsizetype start = nameStartIn(folder);
    QString path(start + nameLength, Qt::Uninitialized);
    QChar *out = path.data();
    std::copy_n(folder.constData(), folder.size(), out);
    if (start > folder.size())
        out[folder.size()] = u'/';
    writeName(out + start);
    return path;
}

// A disk item's path: the folder, and the name after it; an empty name gives the folder.
QString joinPath(const QString &folder, QStringView name)
{
    if (name.isEmpty())
        return folder;
    return joinedPath(
        folder, name.size(), [name](QChar *out) { std::copy_n(name.data(), name.size(), out); });
}

// The tail of text from index from, as a string sharing text's block: no copy and no block of
// its own, and ending where text ends, it is terminated as text is.
QString sharedTail(const QString &text, qsizetype from)
{
    if (from >= text.size())
        return QString();
    QString tail = text;
    QString::DataPointer &data = tail.data_ptr();
    data.setBegin(data.data() + from);
    data.size -= from;
    return tail;
}

bool isAscii(QByteArrayView bytes)
{
    uchar all = 0;
    for (const char c : bytes)
        all |= uchar(c);
    return all < 0x80;
}

// Name text, bytes as setNameBytes gives them, and the path in the folder; the name shares the
// path's block. Most names are ASCII: those are widened straight into the path.
void setPathAndName(TDiskFindRecord &record, const QString &folder, QByteArrayView bytes)
{
    if (isAscii(bytes)) {
        record.RawName.clear();
        record.Path = joinedPath(folder, bytes.size(), [bytes](QChar *out) {
            for (const char c : bytes)
                *out++ = QChar(uchar(c));
        });
    } else {
        setNameBytes(record, bytes);
        record.Path = joinPath(folder, record.Name);
    }
    record.Name = sharedTail(record.Path, nameStartIn(folder));
}

void fillFromStat(TDiskFindRecord &record,
                  const struct stat &entry,
                  const struct stat &target,
                  bool targetFound,
                  bool hidden)
{
    quint32 attr = 0;
    const bool link = S_ISLNK(entry.st_mode);
    // A link is described by what it leads to, as opening it would see it; a dangling one by
    // itself.
    const struct stat &seen = link && targetFound ? target : entry;
    if (link)
        attr |= faSymLink;
    if (S_ISDIR(seen.st_mode))
        attr |= faDirectory;
    else if (!link && !S_ISREG(entry.st_mode))
        attr |= faSysFile;
    if (!link || targetFound) {
        if (!(seen.st_mode & S_IWUSR))
            attr |= faReadOnly;
    }
    if (hidden)
        attr |= faHidden;
    record.Attr = attr;
    record.Size = S_ISREG(seen.st_mode) ? qint64(seen.st_size) : 0;
    record.WriteTime = nsOf(seen.st_mtim);
    record.AccessTime = nsOf(seen.st_atim);
}

// An entry known by name and type only (its folder may be read but not searched): nothing is
// claimed that was not seen, so no read-only mark, no size and no times.
void fillFromType(TDiskFindRecord &record, mode_t type, bool hidden)
{
    quint32 attr = 0;
    if (S_ISLNK(type))
        attr |= faSymLink;
    else if (S_ISDIR(type))
        attr |= faDirectory;
    else if (type != 0 && !S_ISREG(type))
        attr |= faSysFile;
    if (hidden)
        attr |= faHidden;
    record.Attr = attr;
    record.Size = 0;
    record.WriteTime = 0;
    record.AccessTime = 0;
}

bool isHiddenName(QByteArrayView name)
{
    return !name.isEmpty() && name.at(0) == '.' && name != "." && name != "..";
}

// The parts of a path: its folder text and bytes, and its name bytes. A trailing "/" is dropped;
// the root gives the folder "/" and an empty name.
struct TDiskPathParts
{
    QByteArray folder;
    QByteArray name;
    bool root = false;
};

TDiskPathParts splitPath(const QByteArray &path)
{
    TDiskPathParts parts;
    QByteArray trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    if (trimmed == "/") {
        parts.folder = trimmed;
        parts.root = true;
        return parts;
    }
    Platform::SplitPathBytes(trimmed, parts.folder, parts.name);
    return parts;
}

TZelvoDiskFile *
makeItem(TZelvoDiskFileClass itemClass, TDiskFindRecord &&record, const QByteArray &folderBytes)
{
    const QString folder = Platform::PathText(folderBytes);
    const QByteArray rawFolder
        = Platform::IsTextRoundTrip(folderBytes) ? QByteArray() : folderBytes;
    TZelvoDiskFileClass maker = itemClass ? itemClass : &TZelvoDiskFile::CreateAs;
    return maker(std::move(record), folder, rawFolder);
}

} // namespace diskfile

bool ReadDiskFindRecord(const QByteArray &path, TDiskFindRecord &record)
{
    struct stat entry;
    if (Platform::StatBytes(path, entry, false) != 0)
        return false;
    struct stat target = entry;
    bool targetFound = true;
    if (S_ISLNK(entry.st_mode))
        targetFound = Platform::StatBytes(path, target, true) == 0;
    QByteArray folder;
    QByteArray name;
    Platform::SplitPathBytes(path, folder, name);
    bool hidden = diskfile::isHiddenName(name);
    if (!hidden && !name.isEmpty())
        hidden
            = Platform::ReadHiddenList(folder.isEmpty() ? QByteArray(".") : folder).contains(name);
    diskfile::fillFromStat(record, entry, target, targetFound, hidden);
    // FAT lives on a block device; the file systems of device 0:n (network, FUSE, tmpfs) are
    // never asked, as a statfs there may go to a server.
    if (!S_ISLNK(entry.st_mode) && major(entry.st_dev) != 0 && Platform::IsFatVolumePath(path))
        AddFatAttributes(record.Attr, AT_FDCWD, path.constData());
    diskfile::setNameBytes(record, name);
    return true;
}

void AddFatAttributes(quint32 &attr, int dirFd, const char *name)
{
    if (attr & faSymLink)
        return;
    attr |= faFatVolume;
    quint32 bits = 0;
    // Unreadable marks show as none: the entry itself was read.
    if (Platform::ReadFatAttributes(dirFd, name, bits) != 0)
        return;
    if (bits & Platform::FatSystemBit)
        attr |= faFatSystem;
    if (bits & Platform::FatArchiveBit)
        attr |= faFatArchive;
}

bool HasFatAttributes(const TZelvoFile &item)
{
    const auto *disk = dynamic_cast<const TZelvoDiskFile *>(&item);
    return disk && (disk->RecordAttr() & faFatVolume);
}

void FillDiskFindRecord(TDiskFindRecord &record,
                        const Platform::RawDirectory::Entry &entry,
                        bool hiddenListed,
                        const QString &folder)
{
    const QByteArrayView name(entry.name, qsizetype(entry.nameLength));
    const bool hidden = hiddenListed || diskfile::isHiddenName(name);
    if (entry.statError != 0)
        diskfile::fillFromType(record, entry.entry.st_mode, hidden);
    else
        diskfile::fillFromStat(record, entry.entry, entry.target, entry.targetFound, hidden);
    if (folder.isEmpty()) {
        diskfile::setNameBytes(record, name);
        record.Path.clear();
    } else {
        diskfile::setPathAndName(record, folder, name);
    }
}

TZelvoDiskFile::TZelvoDiskFile(TDiskFindRecord &&record,
                               const QString &folder,
                               const QByteArray &rawFolder)
{
    setFolder(folder, rawFolder);
    setRecord(std::move(record));
}

void TZelvoDiskFile::setRecord(TDiskFindRecord &&record)
{
    fSize = record.Size;
    fWriteTime = record.WriteTime;
    fAccessTime = record.AccessTime;
    fAttr = record.Attr;
    fDesktopLink = 0;
    fWindowsShortcut = 0;
    // The record's path is taken when it is this folder's path with the record's name as its
    // tail, in one block.
    static const QString noFolder;
    const QString &folder = fFolder ? fFolder->fText : noFolder;
    const qsizetype start = diskfile::nameStartIn(folder);
    const bool pathFits = !record.Name.isEmpty() && record.Path.size() == start + record.Name.size()
                          && record.Path.constData() + start == record.Name.constData()
                          && QStringView(record.Path).first(folder.size()) == folder;
    fPath = pathFits ? std::move(record.Path) : diskfile::joinPath(folder, record.Name);
    if (record.RawName.isEmpty())
        fRawName.reset();
    else
        fRawName = std::make_unique<QByteArray>(std::move(record.RawName));
}

QStringView TZelvoDiskFile::nameView() const
{
    if (!fFolder)
        return {};
    const qsizetype start = diskfile::nameStartIn(fFolder->fText);
    return start < fPath.size() ? QStringView(fPath).sliced(start) : QStringView();
}

QString TZelvoDiskFile::storedName() const
{
    return fFolder ? diskfile::sharedTail(fPath, diskfile::nameStartIn(fFolder->fText)) : QString();
}

void TZelvoDiskFile::setFolder(const QString &folder, const QByteArray &rawFolder)
{
    // The items of a listing come one after the other with the same folder: the last folder made
    // on this thread is shared when it is the same.
    thread_local QExplicitlySharedDataPointer<TFolderText> last;
    if (!last || last->fText != folder || last->fRaw != rawFolder) {
        last = new TFolderText;
        last->fText = folder;
        last->fRaw = rawFolder;
    }
    fFolder = last;
}

TDiskFindRecord TZelvoDiskFile::FindRecord() const
{
    TDiskFindRecord record;
    record.Size = fSize;
    record.WriteTime = fWriteTime;
    record.AccessTime = fAccessTime;
    record.Attr = fAttr;
    record.Name = storedName();
    if (fRawName)
        record.RawName = *fRawName;
    return record;
}

TZelvoDiskFile *TZelvoDiskFile::CreateAs(TDiskFindRecord &&record,
                                         const QString &folder,
                                         const QByteArray &rawFolder)
{
    return new TZelvoDiskFile(std::move(record), folder, rawFolder);
}

TZelvoFile *TZelvoDiskFile::CreateFromZelvoPath(const QString &zelvoPath, TPathExistsResult exists)
{
    // Other sources' paths ("FTP:/...") are theirs; a volume that did not answer gives nothing.
    if (zelvoPath.isEmpty() || !IsFileSystemPath(zelvoPath) || IsServerRoot(zelvoPath)
        || exists == perNoPath || exists == perRootNotExists)
        return nullptr;
    return DiskFileFromPath(zelvoPath).release();
}

qint64 TZelvoDiskFile::GetSize() const
{
    if (fAttr & faDirectory)
        return TZelvoFile::GetSize();
    return fSize;
}

QString TZelvoDiskFile::GetName() const
{
    if (QString name = storedName(); !name.isEmpty())
        return name;
    if (IsRoot())
        return QString();
    const QString folder = FolderText();
    return folder.mid(folder.lastIndexOf(u'/') + 1);
}

QDateTime TZelvoDiskFile::GetDate() const
{
    if (fWriteTime == 0)
        return QDateTime();
    // Whole milliseconds, rounded down also before 1970.
    qint64 ms = fWriteTime / diskfile::kNsPerMs;
    if (fWriteTime % diskfile::kNsPerMs < 0)
        --ms;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

TZelvoFileType TZelvoDiskFile::GetFileType() const
{
    if (!(fAttr & faDirectory))
        return ftFile;
    return nameView() == u".." ? ftUpFolder : ftFolder;
}

QString TZelvoDiskFile::GetFileSystemPath() const
{
    return fPath;
}

const QString *TZelvoDiskFile::StoredZelvoPath() const
{
    // A subclass may make its unified path of something else.
    return typeid(*this) == typeid(TZelvoDiskFile) ? &fPath : nullptr;
}

TZelvoFileAttributes TZelvoDiskFile::GetAttributes() const
{
    TZelvoFileAttributes attributes = FileAttributesFromWindows(fAttr);
    if (fAttr & faFatSystem)
        attributes.include(waSystem);
    if (fAttr & faFatArchive)
        attributes.include(waArchive);
    if ((fAttr & faSymLink) || IsDesktopLink() || IsWindowsShortcut())
        attributes.include(waLink);
    return attributes;
}

bool TZelvoDiskFile::IsFolder() const
{
    // A class of its own may make its attributes of something else.
    if (typeid(*this) != typeid(TZelvoDiskFile))
        return TZelvoFile::IsFolder();
    return fAttr & faDirectory;
}

QString TZelvoDiskFile::GetSortName() const
{
    return storedName();
}

void TZelvoDiskFile::Assign(const TZelvoFile &source)
{
    TZelvoFile::Assign(source);
    if (const auto *disk = dynamic_cast<const TZelvoDiskFile *>(&source); disk && disk != this) {
        fSize = disk->fSize;
        fWriteTime = disk->fWriteTime;
        fAccessTime = disk->fAccessTime;
        fAttr = disk->fAttr;
        fDesktopLink = disk->fDesktopLink;
        fWindowsShortcut = disk->fWindowsShortcut;
        fPath = disk->fPath;
        fRawName = disk->fRawName ? std::make_unique<QByteArray>(*disk->fRawName) : nullptr;
        fFolder = disk->fFolder;
    }
}

namespace diskfilefiler {

// Beside the text path: the bytes of a path that text cannot give back (a name that is not
// UTF-8, or one with a line break, which the settings tree stores as its own line break and
// reads back bent), so that the item read back names the same entry.
const QString kRawPathKey = QStringLiteral("RawPath");

bool needsRawPath(const QByteArray &bytes, const QString &text)
{
    return bytes.contains('\n') || bytes.contains('\r') || bytes != text.toUtf8();
}

QByteArray readRawPath(TTreeFilerNode &filer)
{
    if (!filer.GetNodeExists(kRawPathKey))
        return {};
    const TTreeFilerNode *raw = filer.GetNodeByName(kRawPathKey);
    if (!raw->GetItemExists(0))
        return {};
    QByteArray bytes(raw->GetBinary(nullptr, 0), '\0');
    raw->GetBinary(bytes.data(), 0);
    if (!bytes.startsWith('/') || bytes.contains('\0'))
        return {};
    return bytes;
}

} // namespace diskfilefiler

void TZelvoDiskFile::WriteToFiler(TTreeFilerNode &filer) const
{
    TZelvoFile::WriteToFiler(filer);
    filer.WriteWideString(QStringLiteral("Path"), GetFileSystemPath());
    filer.WriteBool(QStringLiteral("Browsable"), IsBrowsable(true));
    const QByteArray bytes = RawFileSystemPath();
    if (diskfilefiler::needsRawPath(bytes, GetFileSystemPath()))
        filer.GetNodeByName(diskfilefiler::kRawPathKey)
            ->SetBinary(bytes.constData(), int(bytes.size()), 0);
}

bool TZelvoDiskFile::ReadFromFiler(TTreeFilerNode &filer)
{
    TZelvoFile::ReadFromFiler(filer);
    Clear();
    const QString path = filer.ReadWideString(QStringLiteral("Path"), QString());
    const QByteArray rawPath = diskfilefiler::readRawPath(filer);
    std::unique_ptr<TZelvoDiskFile> item;
    if (!rawPath.isEmpty()) {
        // The text path is the bent form, which may name another entry that exists.
        item = DiskFileFromRawPath(rawPath);
    } else if (PathExistsQuick(path, eftBoth)) {
        item = DiskFileFromPath(path);
    } else {
        SetFileExistsFlag(false);
        item = DiskFileFromPathUnchecked(path, filer.ReadBool(QStringLiteral("Browsable"), false));
    }
    Assign(*item);
    ResetZelvoPathCache();
    return true;
}

TZelvoFilesContent TZelvoDiskFile::GetFilesContent() const
{
    if (!(fAttr & faDirectory))
        return wfcUnknown;
    // A folder that cannot be read is not known to be empty: whoever deletes "empty" folders
    // would take its unseen content along.
    bool hasEntries = false;
    if (Platform::ProbeFolderEntries(RawFileSystemPath(), hasEntries) != 0)
        return wfcUnknown;
    return hasEntries ? wfcFiles : wfcEmpty;
}

std::unique_ptr<TZelvoFile> TZelvoDiskFile::GetParent() const
{
    if (IsRoot())
        return diskfile::makeShellItem(diskfile::computerItemMaker());
    if (nameView().isEmpty() || FolderText().isEmpty())
        return nullptr;
    return DiskFileFromRawPath(RawFolder());
}

bool TZelvoDiskFile::IsBrowsable(bool quick) const
{
    // A link to a folder carries the folder bit too.
    if (fAttr & faDirectory)
        return true;
    return TZelvoFile::IsBrowsable(quick);
}

bool TZelvoDiskFile::IsTextFile() const
{
    if (TZelvoFile::IsTextFile())
        return true;
    return !IsFolder() && IsTextFileContent(ZelvoPath());
}

bool TZelvoDiskFile::IsSlowFolder() const
{
    return IsFolder() && IsNetworkPath() && FolderExistsQuick(GetFileSystemPath());
}

bool TZelvoDiskFile::SetName(const QString &newName)
{
    if (IsRoot() || newName.isEmpty() || !IsValidFileName(newName) || newName == u"."
        || newName == u"..")
        return false;
    const QByteArray folder = RawFolder();
    // The new name is the old one edited as text: what the edit left of a name that is not UTF-8
    // keeps its bytes.
    const QByteArray newBytes = Platform::EditedNameBytes(RawName(), newName);
    if (Platform::RenameNoReplace(RawFileSystemPath(), Platform::JoinPathBytes(folder, newBytes))
        != 0)
        return false;
    Clear();
    GlobalContainers()->Update(this, utDeleted, hlNone, -1, false);
    TDiskFindRecord named;
    diskfile::setNameBytes(named, newBytes);
    fPath = diskfile::joinPath(FolderText(), named.Name);
    if (named.RawName.isEmpty())
        fRawName.reset();
    else
        fRawName = std::make_unique<QByteArray>(std::move(named.RawName));
    ResetZelvoPathCache();
    GlobalContainers()->Update(this, utAdded, hlHighlight, -1, false);
    return true;
}

bool TZelvoDiskFile::SetDate(const QDateTime &date)
{
    if (!date.isValid() || IsRoot())
        return false;
    const qint64 writeNs = date.toMSecsSinceEpoch() * diskfile::kNsPerMs;
    if (Platform::SetTimesBytes(RawFileSystemPath(), Platform::KeepTime, writeNs, true) != 0)
        return false;
    fWriteTime = writeNs;
    return true;
}

bool TZelvoDiskFile::CanSetName() const
{
    return !IsRoot() && !FolderText().isEmpty() && Platform::CanChangeFolder(RawFolder());
}

bool TZelvoDiskFile::SameEntry(const TZelvoFile &other) const
{
    // Read from the records: a million of them are compared on a re-list.
    if (typeid(*this) != typeid(other))
        return false;
    const auto &disk = static_cast<const TZelvoDiskFile &>(other);
    return fSize == disk.fSize && fWriteTime == disk.fWriteTime && fAttr == disk.fAttr
           && fPath == disk.fPath && bool(fRawName) == bool(disk.fRawName)
           && (!fRawName || *fRawName == *disk.fRawName);
}

bool TZelvoDiskFile::Update()
{
    TZelvoFile::Update();
    if (IsRoot())
        return false;
    TDiskFindRecord record;
    if (!ReadDiskFindRecord(RawFileSystemPath(), record))
        return false;
    setRecord(std::move(record));
    SetFileExistsFlag(true);
    return true;
}

QByteArray TZelvoDiskFile::RawFileSystemPath() const
{
    if (nameView().isEmpty())
        return RawFolder();
    return Platform::JoinPathBytes(RawFolder(), RawName());
}

QByteArray TZelvoDiskFile::RawName() const
{
    return !fRawName ? Platform::PathBytes(storedName()) : *fRawName;
}

QByteArray TZelvoDiskFile::RawFolder() const
{
    if (!fFolder)
        return QByteArray();
    return fFolder->fRaw.isEmpty() ? Platform::PathBytes(fFolder->fText) : fFolder->fRaw;
}

bool TZelvoDiskFile::IsRoot() const
{
    return nameView().isEmpty() && fFolder && fFolder->fText == u"/";
}

bool TZelvoDiskFile::IsSymLink() const
{
    return fAttr & faSymLink;
}

bool TZelvoDiskFile::IsDesktopLink() const
{
    if (fDesktopLink == 0) {
        const bool plainFile = !(fAttr & (faSymLink | faDirectory | faSysFile));
        fDesktopLink = plainFile && IsDesktopLinkFileName(storedName())
                               && !DesktopLinkFileTarget(RawFileSystemPath()).isEmpty()
                           ? 2
                           : 1;
    }
    return fDesktopLink == 2;
}

bool TZelvoDiskFile::IsWindowsShortcut() const
{
    if (fWindowsShortcut == 0) {
        const bool plainFile = !(fAttr & (faSymLink | faDirectory | faSysFile));
        fWindowsShortcut = plainFile && IsWindowsShortcutFileName(storedName())
                                   && ReadWindowsShortcut(RawFileSystemPath())
                               ? 2
                               : 1;
    }
    return fWindowsShortcut == 2;
}

std::unique_ptr<TZelvoDiskFile> DiskFileFromPath(const QString &path, TZelvoDiskFileClass itemClass)
{
    return DiskFileFromPathEx(path, itemClass);
}

std::unique_ptr<TZelvoDiskFile> DiskFileFromPathEx(const QString &path,
                                                   TZelvoDiskFileClass itemClass)
{
    return DiskFileFromRawPath(Platform::PathBytes(path), itemClass);
}

std::unique_ptr<TZelvoDiskFile> DiskFileFromRawPath(const QByteArray &path,
                                                    TZelvoDiskFileClass itemClass)
{
    const diskfile::TDiskPathParts parts = diskfile::splitPath(path);
    TDiskFindRecord record;
    if (parts.root) {
        record.Attr = faDirectory;
        return std::unique_ptr<TZelvoDiskFile>(
            diskfile::makeItem(itemClass, std::move(record), parts.folder));
    }
    const bool found
        = ReadDiskFindRecord(Platform::JoinPathBytes(parts.folder, parts.name), record);
    if (!found)
        diskfile::setNameBytes(record, parts.name);
    std::unique_ptr<TZelvoDiskFile> item(
        diskfile::makeItem(itemClass, std::move(record), parts.folder));
    if (!found)
        item->SetFileExistsFlag(false);
    return item;
}

std::unique_ptr<TZelvoDiskFile>
DiskFileFromPathUnchecked(const QString &path, bool asFolder, TZelvoDiskFileClass itemClass)
{
    const diskfile::TDiskPathParts parts = diskfile::splitPath(Platform::PathBytes(path));
    TDiskFindRecord record;
    if (asFolder || parts.root)
        record.Attr = faDirectory;
    diskfile::setNameBytes(record, parts.name);
    std::unique_ptr<TZelvoDiskFile> item(
        diskfile::makeItem(itemClass, std::move(record), parts.folder));
    item->SetFileExistsFlag(false);
    return item;
}

TZelvoFolder *DiskFolderFromPath(const QString &path)
{
    TZelvoFile *item = DiskFileFromPath(path).release();
    // CreateFolder frees the item itself when a constructor raises.
    TZelvoFolder *folder = GlobalFolders().CreateFolder(item, true, false);
    if (!folder)
        delete item;
    return folder;
}

std::unique_ptr<TZelvoDiskFile> SystemDriveRootItem()
{
    return DiskFileFromPath(QStringLiteral("/"));
}

TZelvoFolder *SystemDriveRootFolder()
{
    return DiskFolderFromPath(QStringLiteral("/"));
}

std::unique_ptr<TZelvoFile> ResolveLinkItem(const TZelvoFile *item)
{
    const auto *disk = dynamic_cast<const TZelvoDiskFile *>(item);
    if (!item || !item->IsFileSystem() || !disk)
        return nullptr;
    if (disk->IsDesktopLink()) {
        const QString linked = DesktopLinkFileTarget(disk->RawFileSystemPath());
        if (linked.isEmpty() || ProbePathQuick(linked, eftBoth) != perExists)
            return nullptr;
        return DiskFileFromPath(linked);
    }
    if (disk->IsWindowsShortcut()) {
        const QString linked = WindowsShortcutTarget(disk->RawFileSystemPath());
        if (linked.isEmpty() || ProbePathQuick(linked, eftBoth) != perExists)
            return nullptr;
        return DiskFileFromPath(linked);
    }
    if (!disk->IsSymLink())
        return nullptr;
    QString target;
    quint8 kind = LinkKindNone;
    if (!GetLinkTarget(disk->GetFileSystemPath(), target, kind) || kind != LinkKindFinalPath)
        return nullptr;
    const QString desktop = GetDesktopFolderPath();
    if (!desktop.isEmpty() && target == RemoveTrailingBackslash(desktop)) {
        if (std::unique_ptr<TZelvoFile> desktopItem
            = diskfile::makeShellItem(diskfile::desktopItemMaker()))
            return desktopItem;
    }
    if (ProbePathQuick(target, eftBoth) != perExists)
        return nullptr;
    return DiskFileFromPath(target);
}

QString GetDesktopFolderPath()
{
    std::lock_guard lock(diskfile::desktopLock());
    if (!diskfile::desktopPathRead()) {
        diskfile::desktopPath() = GetSpecialFolder(CSIDL_DESKTOP);
        diskfile::desktopPathRead() = true;
    }
    return diskfile::desktopPath();
}

void ClearDesktopFolderPath()
{
    std::lock_guard lock(diskfile::desktopLock());
    diskfile::desktopPath().clear();
    diskfile::desktopPathRead() = false;
}

QByteArray DiskPathBytes(const TZelvoFile &item)
{
    if (const auto *disk = dynamic_cast<const TZelvoDiskFile *>(&item))
        return disk->RawFileSystemPath();
    return Platform::PathBytes(item.GetFileSystemPath());
}

void SetDiskComputerItemMaker(TDiskShellItemMaker maker)
{
    std::lock_guard lock(diskfile::makersLock());
    diskfile::computerItemMaker() = std::move(maker);
}

void SetDiskDesktopItemMaker(TDiskShellItemMaker maker)
{
    std::lock_guard lock(diskfile::makersLock());
    diskfile::desktopItemMaker() = std::move(maker);
}

bool TZelvoDiskFile::GetFileExists() const
{
    if (!RawName().isEmpty())
        return Platform::EntryExists(RawFileSystemPath());
    return TZelvoFile::GetFileExists();
}

// A listing holds a million of them: the allocator gives 128-byte blocks to items of up to 120.
static_assert(sizeof(void *) != 8 || sizeof(TZelvoDiskFile) <= 104);
