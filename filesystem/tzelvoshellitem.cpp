/*
 * Presents places, trash entries and disk paths as file items by answering each question from a
 * namespace object that the item holds. Without an object, or with one that is no longer valid,
 * most answers are empty, which is why so many methods ask exists() first. Parents are made on
 * request and lead from a disk path up to the root, then to Computer and the desktop. WriteToFiler
 * and ReadFromFiler form a pair and have to agree on keys, numbers and encoding.
 */
#include "filesystem/tzelvoshellitem.h"

#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvoshellnamespace.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "foundation/pathhelpers.h"
#include "foundation/tmirelthread.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvodriveinfo.h"
#include "foundation/tzelvodrives.h"
#include "platform/rawfiles.h"

#include <QDir>

#include <typeinfo>

namespace zelvoshellitem {

// The text for a folder whose name cannot be told.
constexpr int UnknownFolderTextId = 30119;

// These numbers are stored by WriteToFiler, so their order must not change: desktop is 1, Computer
// 3 and Network 4. The control panel is never written here but holds the number 2, which keeps the
// later ones in place.
enum TShellFolderType { sftNone, sftDesktop, sftControlPanel, sftMyComputer, sftNetwork };

QString FolderOfPath(const QString &path)
{
    return TZelvoFile::FolderPartOf(path);
}

} // namespace zelvoshellitem

TZelvoShellItem::TZelvoShellItem() = default;

// Takes over the object. A null pointer is allowed and gives an empty item that does not exist.
TZelvoShellItem::TZelvoShellItem(std::unique_ptr<TZelvoShellNameSpace> nameSpace)
{
    setNameSpace(std::move(nameSpace));
}

TZelvoShellItem::~TZelvoShellItem() = default;

// Always returns an item, even when the text cannot be decoded; the caller has to ask whether it
// exists. CreateFromZelvoPath returns null in that case.
std::unique_ptr<TZelvoShellItem> TZelvoShellItem::CreateAs(const QString &absolutePIDL)
{
    return std::make_unique<TZelvoShellItem>(TZelvoShellNameSpace::CreateFromPIDL(absolutePIDL));
}

// Null means that this class has no item for the path, either because it is empty, ends in a drive
// specification or gives no valid namespace object. Otherwise the caller owns the new item.
TZelvoFile *TZelvoShellItem::CreateFromZelvoPath(const QString &zelvoPath, TPathExistsResult)
{
    if (zelvoPath.isEmpty() || EndsWithDriveSpec(zelvoPath))
        return nullptr;
    std::unique_ptr<TZelvoShellNameSpace> nameSpace
        = TZelvoShellNameSpace::CreateFromPIDL(zelvoPath);
    if (!nameSpace || !nameSpace->Valid())
        return nullptr;
    return new TZelvoShellItem(std::move(nameSpace));
}

TZelvoShellNameSpace *TZelvoShellItem::ShellNameSpace() const
{
    // Only this class sets the object, and only to a shell object.
    return static_cast<TZelvoShellNameSpace *>(nameSpace());
}

bool TZelvoShellItem::exists() const
{
    return GetFileExists();
}

// A validity test that throws counts as "does not exist", so the methods that ask exists() first
// need no handler of their own for it.
bool TZelvoShellItem::GetFileExists() const
{
    try {
        return ShellNameSpace() && ShellNameSpace()->Valid();
    } catch (...) {
        qWarning("Shell item existence test failed: %s",
                 qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
        return false;
    }
}

qint64 TZelvoShellItem::GetSize() const
{
    return exists() ? ShellNameSpace()->SizeOfFileInt64() : 0;
}

QString TZelvoShellItem::GetName() const
{
    if (!ShellNameSpace())
        return QString();
    // Asked before exists(), so that a volume keeps its name even when it cannot be reached at the
    // moment.
    if (IsDrive())
        return ShellNameSpace()->NameNormal();
    if (!exists())
        return QString();
    if (IsFileSystem())
        return ShellNameSpace()->NameParseAddressInFolder();
    return ShellNameSpace()->NameNormal();
}

QString TZelvoShellItem::GetFileName() const
{
    if (ShellNameSpace() && (IsDrive() || exists()))
        return ShellNameSpace()->NameParseAddressInFolder();
    return QString();
}

// An item that does not exist reports the current time, not an invalid date, so the date cannot be
// used to test for existence.
QDateTime TZelvoShellItem::GetDate() const
{
    if (!exists())
        return QDateTime::currentDateTime();
    return ShellNameSpace()->LastWriteDateTime();
}

TZelvoFileType TZelvoShellItem::GetFileType() const
{
    // A volume counts as a folder without an existence test, as in GetName.
    if (ShellNameSpace() && IsDrive())
        return ftFolder;
    if (!exists())
        return ftNone;
    return ShellNameSpace()->Folder() ? ftFolder : ftFile;
}

// A text that is not empty does not prove that the item is on the disk: a place returns its
// parsing name here. Ask IsFileSystem first where a real path is needed, as EqualItemAbsolute and
// IsChild do.
QString TZelvoShellItem::GetFileSystemPath() const
{
    const TZelvoShellNameSpace *nameSpace = ShellNameSpace();
    if (!nameSpace)
        return QString();
    if (nameSpace->FileSystem())
        return Platform::PathText(nameSpace->FileSystemBytes());
    return nameSpace->NameForParsing();
}

TZelvoFileAttributes TZelvoShellItem::GetAttributes() const
{
    TZelvoFileAttributes attributes;
    if (!exists())
        return attributes;
    const TZelvoShellNameSpace *nameSpace = ShellNameSpace();
    attributes.set(waFolder, nameSpace->Folder());
    attributes.set(waReadOnly, nameSpace->ReadOnly());
    attributes.set(waSystem, nameSpace->SystemFile());
    attributes.set(waHidden, nameSpace->Hidden());
    attributes.set(waArchive, nameSpace->Archive());
    return attributes;
}

QString TZelvoShellItem::GetSortName() const
{
    return exists() ? ShellNameSpace()->NameForParsing() : QString();
}

// The result follows from the namespace object, so SetName and ReadFromFiler reset the cached path
// when they change that object or its name.
QString TZelvoShellItem::GetZelvoPath() const
{
    if (!exists())
        return QString();
    if (IsFileSystem())
        return GetFileSystemPath();
    return ShellNameSpace()->NameParseAddress();
}

// Empty for everything but a trash entry, because OriginalPath is.
QString TZelvoShellItem::GetInformationText() const
{
    return OriginalPath();
}

QString TZelvoShellItem::GetNiceFolderName() const
{
    if (exists()) {
        const std::unique_ptr<TZelvoFile> parent = GetParent();
        // The desktop has no parent; the cast of that null pointer gives null, and the text for an
        // unknown folder is returned.
        if (auto *shellParent = dynamic_cast<TZelvoShellItem *>(parent.get());
            shellParent && shellParent->exists())
            return shellParent->ShellNameSpace()->NameAddressbar();
    }
    return GetLangText(zelvoshellitem::UnknownFolderTextId);
}

// Writes one of three forms: a path for a disk item, a number for the desktop, Computer or
// Network, and the absolute PIDL text as bytes for the rest, such as Trash and its entries.
void TZelvoShellItem::WriteToFiler(TTreeFilerNode &filer) const
{
    TZelvoFile::WriteToFiler(filer);
    const TZelvoShellNameSpace *nameSpace = ShellNameSpace();
    const bool present = exists();
    // The desktop can count as a file system folder as well. It is kept out here so that it is
    // read back as the desktop and not as a plain directory.
    if (present && IsFileSystem() && !IsDesktop()) {
        filer.WriteWideString(QStringLiteral("Path"), GetFileSystemPath());
        return;
    }
    if (present) {
        int folderType = zelvoshellitem::sftNone;
        if (nameSpace->IsDesktop())
            folderType = zelvoshellitem::sftDesktop;
        else if (nameSpace->IsMyComputer())
            folderType = zelvoshellitem::sftMyComputer;
        else if (nameSpace->IsNetworkNeighborhood())
            folderType = zelvoshellitem::sftNetwork;
        if (folderType != zelvoshellitem::sftNone) {
            filer.WriteInteger(QStringLiteral("SHFolderType"), folderType);
            return;
        }
    }
    // The size counts UTF-8 bytes and not characters, so an é adds 2. An item that does not exist
    // writes 0, which ReadFromFiler takes as nothing to restore.
    const QByteArray pidl = present ? nameSpace->AbsolutePIDL().toUtf8() : QByteArray();
    filer.WriteInteger(QStringLiteral("Size"), int(pidl.size()));
    if (!pidl.isEmpty())
        filer.GetNodeByName(QStringLiteral("PIDL"))
            ->SetBinary(pidl.constData(), int(pidl.size()), 0);
}

// Looks for the three forms in the order WriteToFiler chooses them. False means that nothing was
// restored.
bool TZelvoShellItem::ReadFromFiler(TTreeFilerNode &filer)
{
    TZelvoFile::ReadFromFiler(filer);
    // The old content and the path cached from it go first, so that an early return does not leave
    // the item standing for what it was before.
    Clear();
    ResetZelvoPathCache();
    try {
        if (filer.GetNodeExists(QStringLiteral("Path"))) {
            const QString path = filer.ReadWideString(QStringLiteral("Path"), QString());
            // A stored path that is gone by now is refused before any namespace object is made for
            // it.
            if (!PathExistsQuick(path, eftBoth))
                return false;
            setNameSpace(TZelvoShellNameSpace::CreateFromFileName(path));
            return nameSpace() != nullptr;
        }
        if (filer.GetNodeExists(QStringLiteral("SHFolderType"))) {
            const int folderType = filer.ReadInteger(QStringLiteral("SHFolderType"), 0);
            switch (folderType) {
            case zelvoshellitem::sftDesktop:
                setNameSpace(TZelvoShellNameSpace::CreatePlace(TZelvoShellNameSpace::skDesktop));
                return true;
            case zelvoshellitem::sftMyComputer:
                setNameSpace(TZelvoShellNameSpace::CreatePlace(TZelvoShellNameSpace::skComputer));
                return true;
            case zelvoshellitem::sftNetwork:
                setNameSpace(TZelvoShellNameSpace::CreatePlace(TZelvoShellNameSpace::skNetwork));
                return true;
            case zelvoshellitem::sftControlPanel:
                return false; // no such place here
            // A stored 7 gives true although no namespace object is set, while 0 or a negative
            // number gives false. True alone therefore does not mean that the item exists.
            default:
                // Types this version does not know leave the item empty, as ever.
                return folderType > zelvoshellitem::sftNetwork;
            }
        }
        const int size = filer.ReadInteger(QStringLiteral("Size"), 0);
        if (size <= 0 || !filer.GetNodeExists(QStringLiteral("PIDL")))
            return false;
        TTreeFilerNode *node = filer.GetNodeByName(QStringLiteral("PIDL"));
        // The first call only asks for the length, so that the buffer is large enough when the
        // second one fills it.
        QByteArray pidl(node->GetBinary(nullptr, 0), '\0');
        node->GetBinary(pidl.data(), 0);
        // Cuts off whatever the node holds beyond the stored size: 24 bytes with a size of 20
        // leave 20. A size larger than the data changes nothing.
        pidl.truncate(size);
        setNameSpace(TZelvoShellNameSpace::CreateFromPIDL(QString::fromUtf8(pidl)));
        return nameSpace() != nullptr;
    } catch (...) {
        qWarning("Shell item not restored: %s",
                 qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
        // The failure may have come at any step, so the item is emptied to match the false it
        // returns.
        setNameSpace(nullptr);
        return false;
    }
}

bool TZelvoShellItem::HasParent() const
{
    return exists() && !IsDesktop();
}

// Makes a new item at each call, which the caller owns. From /usr/lib the chain is /usr, then /,
// Computer, the desktop and at last null, which ends a loop that walks upwards.
std::unique_ptr<TZelvoFile> TZelvoShellItem::GetParent() const
{
    if (!exists() || IsDesktop())
        return nullptr;
    const TZelvoShellNameSpace *nameSpace = ShellNameSpace();
    switch (nameSpace->Kind()) {
    case TZelvoShellNameSpace::skComputer:
    case TZelvoShellNameSpace::skNetwork:
    case TZelvoShellNameSpace::skTrash:
        return CreateDesktopItem();
    case TZelvoShellNameSpace::skTrashEntry:
        return ShellItemFromCSIDL(CSIDL_BITBUCKET);
    case TZelvoShellNameSpace::skFileSystem: {
        // The path is split as raw bytes, since a Linux file name need not be valid text and could
        // be changed by a conversion there and back.
        const QByteArray path = nameSpace->FileSystemBytes();
        // The root has no folder above it to split off, so this test must come before the split.
        if (path == "/")
            return CreateMyComputerItem();
        QByteArray folder;
        QByteArray name;
        Platform::SplitPathBytes(path, folder, name);
        // What lies in the desktop folder lies on the desktop.
        if (folder == Platform::PathBytes(GetDesktopFolderPath()))
            return CreateDesktopItem();
        return std::make_unique<TZelvoShellItem>(TZelvoShellNameSpace::CreateFromRawPath(folder));
    }
    case TZelvoShellNameSpace::skDesktop:
        break;
    }
    return nullptr;
}

bool TZelvoShellItem::IsBrowsable(bool quick) const
{
    if (exists()) {
        const TZelvoShellNameSpace *nameSpace = ShellNameSpace();
        // The places are browsable by their kind alone, without asking the base class. Disk items
        // and items that do not exist fall through to it.
        if (nameSpace->IsDesktop() || nameSpace->IsMyComputer()
            || nameSpace->IsNetworkNeighborhood() || nameSpace->IsRecycleBin())
            return true;
        if (nameSpace->IsTrashEntry())
            return false; // restored, not browsed
    }
    return TZelvoFile::IsBrowsable(quick);
}

// Does not ask exists(): an item for a disk path that has since been removed still counts as a
// disk item.
bool TZelvoShellItem::IsFileSystem() const
{
    return ShellNameSpace() && ShellNameSpace()->FileSystem();
}

bool TZelvoShellItem::IsSlowFolder() const
{
    return exists() && ShellNameSpace()->IsNetworkNeighborhood();
}

bool TZelvoShellItem::HasSubFolders() const
{
    if (!exists())
        return false;
    const TZelvoShellNameSpace *nameSpace = ShellNameSpace();
    // The three places answer yes without being listed. Trash and directories depend on what their
    // namespace object finds.
    return nameSpace->IsDesktop() || nameSpace->IsMyComputer() || nameSpace->IsNetworkNeighborhood()
           || nameSpace->HasSubFolder();
}

bool TZelvoShellItem::SetName(const QString &newName)
{
    // SetNameOf returns 0 on success, so any other value means that the name was not changed.
    if (!ShellNameSpace() || ShellNameSpace()->SetNameOf(newName) != 0)
        return false;
    // Reset before the hub is told, so that whoever handles the notice reads the path under the
    // new name.
    ResetZelvoPathCache();
    GlobalContainers()->Update(this, utAdded, hlNone, -1, false);
    return true;
}

bool TZelvoShellItem::CanSetName() const
{
    return ShellNameSpace() && ShellNameSpace()->CanRename();
}

// Compares disk items by path and other items by absolute PIDL. Without classStrict a shell item
// thus equals a plain disk item of the same path; with it both must also be of the same class. An
// exception counts as unequal.
bool TZelvoShellItem::EqualItemAbsolute(const TZelvoFile *item, bool classStrict) const
{
    if (!item)
        return false;
    try {
        bool equal;
        if (item->IsFileSystem()) {
            equal = IsFileSystem() && GetFileSystemPath() == item->GetFileSystemPath();
        } else {
            const auto *other = dynamic_cast<const TZelvoShellItem *>(item);
            equal = ShellNameSpace() && other && other->ShellNameSpace()
                    && ShellNameSpace()->AbsolutePIDL() == other->ShellNameSpace()->AbsolutePIDL();
        }
        return equal && (!classStrict || typeid(*this) == typeid(*item));
    } catch (...) {
        qWarning("Shell items not compared: %s",
                 qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
        return false;
    }
}

bool TZelvoShellItem::IsChild(const TZelvoFile *childItem, bool directChild) const
{
    if (!childItem || !exists())
        return false;
    // A yes from the base class is final, but a no is not: places contain items whose paths do not
    // lie below any path of theirs.
    if (IsFileSystem() && childItem->IsFileSystem() && TZelvoFile::IsChild(childItem, directChild))
        return true;
    const auto *shellChild = dynamic_cast<const TZelvoShellItem *>(childItem);
    const TZelvoShellNameSpace *childSpace = shellChild ? shellChild->ShellNameSpace() : nullptr;
    const bool onDisk = childItem->IsFileSystem();
    const QString childPath = onDisk ? childItem->GetFileSystemPath() : QString();

    switch (ShellNameSpace()->Kind()) {
    case TZelvoShellNameSpace::skDesktop:
        // Computer, Network and Trash lie directly on the desktop. A trash entry is one level
        // further down, in Trash, so it counts only when indirect children are wanted.
        if (childSpace && childSpace->Kind() != TZelvoShellNameSpace::skFileSystem
            && childSpace->Kind() != TZelvoShellNameSpace::skDesktop)
            return !directChild || childSpace->Kind() != TZelvoShellNameSpace::skTrashEntry;
        if (!onDisk)
            return false;
        if (!directChild)
            return true; // the whole disk lies below the desktop
        // Matches what the desktop lists: Home, and the entries of the desktop folder. A file such
        // as /etc/hosts is below the desktop but not directly on it.
        return childPath == QDir::homePath()
               || zelvoshellitem::FolderOfPath(childPath) == GetDesktopFolderPath();
    case TZelvoShellNameSpace::skComputer:
        if (!onDisk)
            return false;
        // Only a volume is a direct child; a file on it is below Computer just the same. Network
        // uses the same rule but first requires a remote volume.
        return !directChild || childItem->IsDrive();
    case TZelvoShellNameSpace::skNetwork:
        if (!onDisk || childItem->DriveType() != dtRemote)
            return false;
        return !directChild || childItem->IsDrive();
    case TZelvoShellNameSpace::skTrash:
        // Trash is a flat list, so each entry is a direct child and directChild makes no
        // difference.
        return childSpace && childSpace->IsTrashEntry();
    case TZelvoShellNameSpace::skTrashEntry:
    case TZelvoShellNameSpace::skFileSystem:
        break;
    }
    return false;
}

// Returns the base class's answer. The namespace object's cache is dropped whatever that answer
// is, so that later questions do not get the old values.
bool TZelvoShellItem::Update()
{
    const bool result = TZelvoFile::Update();
    if (ShellNameSpace())
        ShellNameSpace()->InvalidateCache();
    return result;
}

bool TZelvoShellItem::IsTrashEntry() const
{
    return ShellNameSpace() && ShellNameSpace()->IsTrashEntry();
}

QString TZelvoShellItem::OriginalPath() const
{
    return IsTrashEntry() ? ShellNameSpace()->TrashEntryRecord().OriginalPathText() : QString();
}

// An invalid QDateTime for anything but a trash entry, so callers can test isValid().
QDateTime TZelvoShellItem::DeletionDate() const
{
    return IsTrashEntry() ? ShellNameSpace()->TrashEntryRecord().deletionDate : QDateTime();
}
