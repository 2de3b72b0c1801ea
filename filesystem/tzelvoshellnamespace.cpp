/*
 * Turns namespace paths into shell objects and back, and answers questions by switching on the
 * object's kind, which is fixed when it is made. CreateFromPIDL takes a path in, and AbsolutePIDL
 * gives out one that it accepts again. Existence, type, size and mode come from readStatus, which
 * fills the cached fields together, so a change on the disk shows only after InvalidateCache.
 * Names come from the stored path, the trash record or the language table and need no status.
 */
#include "filesystem/tzelvoshellnamespace.h"

#include "controls/icons/tzelvoiconlibrary.h"
#include "filesystem/izelvoshellinfo.h"
#include "filesystem/tzelvodiskfile.h"
#include "foundation/languages.h"
#include "platform/rawfiles.h"

#include <sys/stat.h>

namespace zelvoshellnamespace {

// Names of the places in the language table.
constexpr int DesktopTextId = 41901;
constexpr int ComputerTextId = 41903;
constexpr int TrashTextId = 41904;
constexpr int NetworkTextId = 40848;

// The slash at the end keeps the Trash place itself from passing as one of its entries:
// "Shell:/Trash" does not start with "Shell:/Trash/".
const QString &TrashEntryPrefix()
{
    static const QString prefix = ZelvoShellPaths::Trash() + u'/';
    return prefix;
}

QByteArray NamePartOf(const QByteArray &path)
{
    QByteArray folder;
    QByteArray name;
    Platform::SplitPathBytes(path, folder, name);
    return name;
}

QDateTime DateOfTimespec(const struct timespec &time)
{
    // Whole milliseconds are kept: 1 s and 500000000 ns give 1000 + 500 = 1500. The cast comes
    // before the multiplication so that a narrow time type cannot overflow.
    return QDateTime::fromMSecsSinceEpoch(qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000,
                                          Qt::UTC);
}

} // namespace zelvoshellnamespace

// The slashes are encoded too, so the whole disk path becomes one ASCII segment, which Latin-1
// carries without loss: "/t/files/a b" ends as "%2Ft%2Ffiles%2Fa%20b".
QString ZelvoShellPaths::TrashEntry(const QByteArray &filesPath)
{
    return zelvoshellnamespace::TrashEntryPrefix()
           + QString::fromLatin1(filesPath.toPercentEncoding());
}

TZelvoShellNameSpace::TZelvoShellNameSpace(TKind kind)
    : fKind(kind)
{}

// The constructor is private, so std::make_unique cannot reach it. Disk and trash objects start
// here too; their makers must then fill in the path or the trash record.
std::unique_ptr<TZelvoShellNameSpace> TZelvoShellNameSpace::CreatePlace(TKind kind)
{
    return std::unique_ptr<TZelvoShellNameSpace>(new TZelvoShellNameSpace(kind));
}

std::unique_ptr<TZelvoShellNameSpace> TZelvoShellNameSpace::CreateFromFileName(const QString &path)
{
    return CreateFromRawPath(Platform::PathBytes(path));
}

std::unique_ptr<TZelvoShellNameSpace>
TZelvoShellNameSpace::CreateFromRawPath(const QByteArray &path)
{
    if (!path.startsWith('/'))
        return nullptr;
    auto nameSpace = CreatePlace(skFileSystem);
    nameSpace->fPath = path;
    // Trailing slashes go so that the later split into folder and name finds a name: "/a/b//"
    // becomes "/a/b". The size test keeps the root, where "//" ends as "/", the form the root
    // checks compare with.
    while (nameSpace->fPath.size() > 1 && nameSpace->fPath.endsWith('/'))
        nameSpace->fPath.chop(1);
    return nameSpace;
}

// The record must come from a lookup that succeeded, because the flag set here makes readStatus
// skip its own. CreateFromPIDL takes the flag back for a record it only built from the path.
std::unique_ptr<TZelvoShellNameSpace>
TZelvoShellNameSpace::CreateFromTrashEntry(const Platform::TrashEntry &entry)
{
    auto nameSpace = CreatePlace(skTrashEntry);
    nameSpace->fTrashEntry = entry;
    nameSpace->fTrashEntryFound = true;
    return nameSpace;
}

std::unique_ptr<TZelvoShellNameSpace> TZelvoShellNameSpace::CreateFromPIDL(const QString &pidl)
{
    if (pidl.startsWith(u'/'))
        return CreateFromFileName(pidl);
    if (pidl == ZelvoShellPaths::Desktop())
        return CreatePlace(skDesktop);
    if (pidl == ZelvoShellPaths::Computer())
        return CreatePlace(skComputer);
    if (pidl == ZelvoShellPaths::Network())
        return CreatePlace(skNetwork);
    if (pidl == ZelvoShellPaths::Trash())
        return CreatePlace(skTrash);
    if (!pidl.startsWith(zelvoshellnamespace::TrashEntryPrefix()))
        return nullptr;

    const QByteArray filesPath = QByteArray::fromPercentEncoding(
        pidl.mid(zelvoshellnamespace::TrashEntryPrefix().size()).toLatin1());
    // The last "/files/" is the cut, so a trash folder that itself lies below a folder called
    // files still splits rightly. For "/t/files/a.txt" the cut is 2: the trash folder is "/t" and
    // the name, 7 bytes further on, is "a.txt".
    const qsizetype cut = filesPath.lastIndexOf("/files/");
    if (cut <= 0)
        return nullptr;
    Platform::TrashEntry wanted;
    wanted.trashDir = filesPath.left(cut);
    wanted.name = filesPath.mid(cut + 7);
    // An entry lies directly in the files folder; a path to something inside a trashed folder is
    // refused.
    if (wanted.name.isEmpty() || wanted.name.contains('/'))
        return nullptr;
    Platform::TrashEntry found;
    if (Platform::FindTrashEntry(wanted.trashDir, wanted.name, found) == 0)
        return CreateFromTrashEntry(found);
    // Gone from the trash, or a trash folder that is not the user's own: an object that is not
    // valid, but still names the entry.
    auto missing = CreateFromTrashEntry(wanted);
    missing->fTrashEntryFound = false;
    return missing;
}

QString TZelvoShellNameSpace::AbsolutePIDL() const
{
    switch (fKind) {
    case skDesktop:
        return ZelvoShellPaths::Desktop();
    case skComputer:
        return ZelvoShellPaths::Computer();
    case skNetwork:
        return ZelvoShellPaths::Network();
    case skTrash:
        return ZelvoShellPaths::Trash();
    case skTrashEntry:
        return ZelvoShellPaths::TrashEntry(fTrashEntry.FilesPath());
    case skFileSystem:
        return Platform::PathText(fPath);
    }
    return QString();
}

// The copy takes what names the object but not the cached status, so it reads the disk itself when
// first asked.
std::unique_ptr<TZelvoNameSpace> TZelvoShellNameSpace::Clone() const
{
    auto copy = CreatePlace(fKind);
    copy->fPath = fPath;
    copy->fTrashEntry = fTrashEntry;
    copy->fTrashEntryFound = fTrashEntryFound;
    return copy;
}

void TZelvoShellNameSpace::readStatus() const
{
    if (fStatusRead)
        return;
    // Set before the disk is asked, so a failed read is remembered too. The fields are reset first
    // because several branches below return early and must not leave old values behind.
    fStatusRead = true;
    fExists = false;
    fDirectory = false;
    fMode = 0;
    fSize = 0;
    fWriteTime = QDateTime();
    struct stat entry = {};
    switch (fKind) {
    case skDesktop:
        fExists = true;
        fDirectory = Platform::IsFolderBytes(FileSystemBytes());
        return;
    case skComputer:
    case skNetwork:
    case skTrash:
        fExists = true;
        fDirectory = true;
        return;
    case skTrashEntry: {
        // Only an entry found in a sound trash folder of the user's is looked at through its
        // path; whatever deletes or restores it checks the folder again.
        if (!fTrashEntryFound) {
            Platform::TrashEntry found;
            if (Platform::FindTrashEntry(fTrashEntry.trashDir, fTrashEntry.name, found) != 0)
                return;
            fTrashEntry = found;
            fTrashEntryFound = true;
        }
        // The item in the trash is the entry itself: a link there is never followed.
        if (Platform::StatBytes(fTrashEntry.FilesPath(), entry, false) != 0
            || !Platform::EntryExists(fTrashEntry.InfoPath()))
            return;
        fExists = true;
        fMode = entry.st_mode;
        fDirectory = S_ISDIR(entry.st_mode);
        fSize = S_ISREG(entry.st_mode) ? qint64(entry.st_size) : 0;
        fWriteTime = zelvoshellnamespace::DateOfTimespec(entry.st_mtim);
        return;
    }
    case skFileSystem: {
        if (Platform::StatBytes(fPath, entry, false) != 0)
            return;
        fExists = true;
        fMode = entry.st_mode;
        // A link answers for what it leads to, when that exists.
        struct stat target = {};
        // The link itself has settled existence, so a broken link still exists; it then keeps its
        // own date and, being no regular file, has size 0.
        if (S_ISLNK(entry.st_mode) && Platform::StatBytes(fPath, target, true) == 0)
            entry = target;
        fDirectory = S_ISDIR(entry.st_mode);
        fSize = S_ISREG(entry.st_mode) ? qint64(entry.st_size) : 0;
        fWriteTime = zelvoshellnamespace::DateOfTimespec(entry.st_mtim);
        // For a link fMode stays its own, although type, size and date may come from the target:
        // ReadOnly and SystemFile tell links by it.
        if (!S_ISLNK(fMode))
            fMode = entry.st_mode;
        return;
    }
    }
}

void TZelvoShellNameSpace::InvalidateCache()
{
    // Dropping the flag is enough, since readStatus resets the fields itself. A trash record once
    // found is kept, so later reads check its files without a new lookup.
    fStatusRead = false;
}

bool TZelvoShellNameSpace::IsValid() const
{
    readStatus();
    return fExists;
}

bool TZelvoShellNameSpace::FileSystem() const
{
    if (fKind == skFileSystem)
        return true;
    if (fKind == skDesktop)
        return Folder();
    return false;
}

bool TZelvoShellNameSpace::Folder() const
{
    readStatus();
    return fDirectory || fKind == skDesktop;
}

bool TZelvoShellNameSpace::HasSubFolder() const
{
    switch (fKind) {
    case skDesktop:
    case skComputer:
    case skNetwork:
    case skTrash:
        return true;
    case skTrashEntry:
        return false; // what lies in the trash is restored, not browsed
    case skFileSystem:
        // The folder is not listed to find out: even one without folders inside answers true.
        return Folder();
    }
    return false;
}

bool TZelvoShellNameSpace::CanRename() const
{
    if (fKind != skFileSystem || fPath == "/" || !IsValid())
        return false;
    QByteArray folder;
    QByteArray name;
    Platform::SplitPathBytes(fPath, folder, name);
    // Renaming changes the folder that holds the entry, so the right to change that folder
    // decides, not the entry's own mode.
    return Platform::CanChangeFolder(folder);
}

bool TZelvoShellNameSpace::CanDelete() const
{
    if (fKind == skTrashEntry)
        return IsValid();
    return fKind == skFileSystem && fPath != "/" && IsValid();
}

bool TZelvoShellNameSpace::ReadOnly() const
{
    if (fKind != skFileSystem && fKind != skTrashEntry)
        return false;
    readStatus();
    // Looks at the owner's write bit alone: 0444 is read-only, 0644 is not. Links are left out
    // because their own mode bits do not guard the target.
    return fExists && !S_ISLNK(fMode) && !(fMode & S_IWUSR);
}

bool TZelvoShellNameSpace::Hidden() const
{
    if (fKind != skFileSystem && fKind != skTrashEntry)
        return false;
    return NameParseAddressInFolder().startsWith(u'.');
}

bool TZelvoShellNameSpace::SystemFile() const
{
    if (fKind != skFileSystem && fKind != skTrashEntry)
        return false;
    readStatus();
    return fExists && !S_ISREG(fMode) && !S_ISDIR(fMode) && !S_ISLNK(fMode);
}

QDateTime TZelvoShellNameSpace::LastWriteDateTime() const
{
    // The date is in the trash record, so no status is read; fWriteTime would be the last write of
    // the item itself.
    if (fKind == skTrashEntry)
        return fTrashEntry.deletionDate;
    if (fKind != skFileSystem)
        return QDateTime();
    readStatus();
    return fWriteTime;
}

qint64 TZelvoShellNameSpace::SizeOfFileInt64() const
{
    if (fKind != skFileSystem && fKind != skTrashEntry)
        return 0;
    readStatus();
    return fSize;
}

QString TZelvoShellNameSpace::NameNormal() const
{
    switch (fKind) {
    case skDesktop:
        return GetLangText(zelvoshellnamespace::DesktopTextId);
    case skComputer:
        return GetLangText(zelvoshellnamespace::ComputerTextId);
    case skNetwork:
        return GetLangText(zelvoshellnamespace::NetworkTextId);
    case skTrash:
        return GetLangText(zelvoshellnamespace::TrashTextId);
    case skTrashEntry:
        return Platform::PathText(zelvoshellnamespace::NamePartOf(fTrashEntry.originalPath));
    case skFileSystem:
        return fPath == "/" ? QStringLiteral("/")
                            : Platform::PathText(zelvoshellnamespace::NamePartOf(fPath));
    }
    return QString();
}

QString TZelvoShellNameSpace::NameForParsing() const
{
    switch (fKind) {
    case skDesktop:
        return GetDesktopFolderPath();
    case skTrashEntry:
        return Platform::PathText(fTrashEntry.FilesPath());
    case skFileSystem:
        return Platform::PathText(fPath);
    default:
        return AbsolutePIDL();
    }
}

QString TZelvoShellNameSpace::NameParseAddress() const
{
    return AbsolutePIDL();
}

QString TZelvoShellNameSpace::NameParseAddressInFolder() const
{
    // Names inside a folder are what the user sees; the places have no other.
    return NameNormal();
}

QString TZelvoShellNameSpace::NameAddressbar() const
{
    if (fKind == skFileSystem)
        return Platform::PathText(fPath);
    return NameNormal();
}

QByteArray TZelvoShellNameSpace::FileSystemBytes() const
{
    switch (fKind) {
    case skDesktop:
        return Platform::PathBytes(GetDesktopFolderPath());
    case skTrashEntry:
        return fTrashEntry.FilesPath();
    case skFileSystem:
        return fPath;
    default:
        return QByteArray();
    }
}

int TZelvoShellNameSpace::SetNameOf(const QString &newName)
{
    if (fKind != skFileSystem || fPath == "/")
        return EPERM;
    if (newName.isEmpty() || newName.contains(u'/') || newName == u"." || newName == u"..")
        return EINVAL;
    QByteArray folder;
    QByteArray name;
    Platform::SplitPathBytes(fPath, folder, name);
    const QByteArray target = Platform::JoinPathBytes(folder, Platform::PathBytes(newName));
    // A test for an existing target beforehand could be overtaken by another program, so the
    // refusal is left to the call that renames.
    const int error = Platform::RenameNoReplace(fPath, target);
    if (error == 0) {
        // The object follows its entry, from "/d/a" to "/d/b" for the new name "b", and drops the
        // status it had read. After an error both stay as they were.
        fPath = target;
        InvalidateCache();
    }
    return error;
}

int TZelvoShellNameSpace::GetIconIndex(bool, bool) const
{
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    switch (fKind) {
    case skDesktop:
        return icons->GetImageListIndex(QStringLiteral("display"));
    case skComputer:
        return ZelvoShellInfo().DriveIcon();
    case skNetwork:
        return icons->GetImageListIndex(QStringLiteral("web"));
    case skTrash: {
        bool full = false;
        for (const QByteArray &trashDir : Platform::TrashDirs())
            full = full || Platform::FolderHasEntriesBytes(trashDir + "/files");
        return icons->GetImageListIndex(full ? QStringLiteral("Trash-full")
                                             : QStringLiteral("Trash"));
    }
    case skTrashEntry:
    case skFileSystem: {
        if (Folder())
            return ZelvoShellInfo().DefaultFolderIcon();
        const QString name = NameNormal();
        const qsizetype dot = name.lastIndexOf(u'.');
        QString typeName;
        int icon = -1;
        // The dot must not be the first character: ".profile" has no extension, while "a.tar.GZ"
        // is looked up as ".gz". Where no icon is found, -1 remains and the default file icon is
        // used.
        if (dot > 0)
            LookupExtensionInfo(name.mid(dot).toLower(), true, typeName, icon);
        return icon != -1 ? icon : ZelvoShellInfo().DefaultFileIcon();
    }
    }
    return -1;
}
