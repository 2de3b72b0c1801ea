/*
 * Lists one folder on disk and carries out delete, rename, create, attribute and date changes on
 * its items, mostly with raw path bytes. InternalOpen sets up what a listing shares (the open
 * directory, the folder's path as text and bytes, the hidden names, the FAT flag), and IterateItem
 * then yields one item per call from that state. The operations work from an item's own path
 * instead, and most failures go through failWith. Between OperationPrepare and OperationFinalize
 * for otDelete, deletes with undo are only collected; OperationFinalize runs them.
 */
#include "filesystem/tzelvofilefolder.h"

#include "platform/fatattributes.h"

#include "filesystem/tzelvoprogress.h"
#include "filesystem/zelvoleftovers.h"
#include "foundation/contenthelpers.h"
#include "foundation/languages.h"
#include "foundation/pathhelpers.h"
#include "foundation/settingsfolder.h"
#include "foundation/tpathprobe.h"
#include "platform/entrypaths.h"
#include "platform/fatattributes.h"
#include "platform/rawfiles.h"
#include "platform/trash.h"

#include <cerrno>
#include <cstring>
#include <typeinfo>

namespace filefolder {

constexpr int kFolderExistsTextId = 40818;
constexpr qint64 kNsPerMs = 1000000;

// Const items are changed only where the contract says so (cleared, or their record updated after
// the disk changed); nothing is ever made const from the start.
TZelvoFile *mutableItem(const TZelvoFile *item)
{
    return const_cast<TZelvoFile *>(item);
}

} // namespace filefolder

// The directory reader is made once and reused: each InternalOpen closes it and opens it again.
TZelvoFileFolder::TZelvoFileFolder(std::unique_ptr<TZelvoFile> folderItem)
    : TZelvoFolder(std::move(folderItem))
    , fDirectory(std::make_unique<Platform::RawDirectory>())
{}

TZelvoFileFolder::~TZelvoFileFolder() = default;

// The null test has to come first, because typeid of a dereferenced null pointer throws. Null,
// plain files and subclasses are all left to the base class, the only one here to look at
// byContent.
const TZelvoFolderClass *TZelvoFileFolder::GetFolderClass(const TZelvoFile *item, bool byContent)
{
    // Exactly the disk item class: subclasses (shell items) have folder classes of their own.
    if (item && typeid(*item) == typeid(TZelvoDiskFile)
        && (static_cast<const TZelvoDiskFile *>(item)->FindRecord().Attr & faDirectory))
        return &ZelvoFolderClass<TZelvoFileFolder>();
    return TZelvoFolder::GetFolderClass(item, byContent);
}

// Has three outcomes: the path for a folder, an empty string for a file, and an exception for a
// missing item or any other kind, links included. InternalOpen does not catch it, so its callers
// see the exception.
QString TZelvoFileFolder::GetTargetFolder()
{
    const TZelvoFile *item = Folder();
    if (!item)
        throw EZelvoFileException(QStringLiteral("error"));
    switch (item->GetFileType()) {
    case ftFolder:
        return item->GetFileSystemPath();
    case ftFile:
        // A shortcut to a folder is a symbolic link here, which lists as a folder already.
        return QString();
    default:
        throw EZelvoFileException(QStringLiteral("error"));
    }
}

QByteArray TZelvoFileFolder::TargetFolderBytes()
{
    const QString target = GetTargetFolder();
    // The item's raw bytes are used only when the target is the item's own path; otherwise they
    // would name a different folder than the target.
    if (const auto *disk = dynamic_cast<const TZelvoDiskFile *>(Folder())) {
        if (disk->GetFileSystemPath() == target)
            return disk->RawFileSystemPath();
    }
    return Platform::PathBytes(target);
}

bool TZelvoFileFolder::InternalOpen()
{
    // State of an earlier listing goes before the first early return, so a failed open leaves no
    // hidden or leftover names behind.
    fDirectory->Close();
    fHiddenNames.clear();
    fLeftoverNames.clear();
    const QByteArray base = TargetFolderBytes();
    fBaseFolder = Platform::PathText(base);
    // Empty means that the text alone gives back the same bytes. Otherwise the bytes are kept, and
    // IterateItem hands them to each item along with the text.
    fItemsRawFolder = Platform::IsTextRoundTrip(base) ? QByteArray() : base;
    if (base.isEmpty())
        return false;
    // The bounded probe first: a dead network volume must not hang the listing. A path it cannot
    // carry as text is looked at directly.
    if (fItemsRawFolder.isEmpty()) {
        if (PathExists(fBaseFolder, eftFolder, false) != perExists)
            return false;
    } else if (!Platform::IsFolderBytes(base)) {
        return false;
    }
    if (FolderStates().contains(fsIgnoreLinks)) {
        // The false asks about the entry itself, not what it points to; S_ISLNK could never hold
        // for a followed link. An entry that cannot be examined is refused as well.
        struct stat st;
        if (Platform::StatBytes(base, st, false) != 0 || S_ISLNK(st.st_mode))
            return false;
    }
    const int error = fDirectory->Open(base);
    if (error != 0) {
        SetErrorMessage(Platform::ErrorText(error));
        return false;
    }
    // Both need the open descriptor, so they follow Open. They are read once per listing, which
    // leaves IterateItem a lookup in memory for each name.
    fHiddenNames = Platform::ReadHiddenList(base, fDirectory->Descriptor());
    fFatFolder = Platform::IsFatVolume(fDirectory->Descriptor());
    return true;
}

bool TZelvoFileFolder::InternalClose()
{
    fDirectory->Close();
    fHiddenNames.clear();
    return true;
}

// True comes with an item, false with null, both at the end and after a read error. The loop goes
// round again only for the skipped test name.
bool TZelvoFileFolder::IterateItem(TZelvoFile *&zelvoFile)
{
    zelvoFile = nullptr;
    Platform::RawDirectory::Entry entry;
    while (fDirectory->Next(entry)) {
        // The length is compared first, so memcmp never reads past a shorter name and a longer
        // name that merely starts the same is still listed. The sizeof counts the closing zero,
        // hence the - 1.
        if (entry.nameLength == sizeof(FolderWriteTestName) - 1
            && std::memcmp(entry.name, FolderWriteTestName, entry.nameLength) == 0)
            continue;
        // What a killed run of the program left is told once the listing ends.
        if (Platform::MayBeLeftover(entry.name, entry.nameLength))
            fLeftoverNames.append(QByteArray(entry.name, qsizetype(entry.nameLength)));
        // The key borrows the entry's bytes without copying, which is enough for a lookup that
        // ends here. The leftover name above is copied because it must last until the listing
        // ends; such an entry is still listed.
        const bool listedHidden = !fHiddenNames.isEmpty()
                                  && fHiddenNames.contains(QByteArray::fromRawData(
                                      entry.name, qsizetype(entry.nameLength)));
        TDiskFindRecord record;
        FillDiskFindRecord(record, entry, listedHidden, fBaseFolder);
        if (fFatFolder)
            AddFatAttributes(record.Attr, fDirectory->Descriptor(), entry.name);
        // The record is moved away here, so the FAT marks have to be added before.
        zelvoFile = fItemClass(std::move(record), fBaseFolder, fItemsRawFolder);
        return true;
    }
    // Next answers false both at the end and on an error; LastError tells them apart. Items handed
    // out before the error stay with the caller.
    if (fDirectory->LastError() != 0)
        SetListingFailed(Platform::ErrorText(fDirectory->LastError()));
    if (!fLeftoverNames.isEmpty()) {
        ReportLeftovers(fItemsRawFolder.isEmpty() ? Platform::PathBytes(fBaseFolder)
                                                  : fItemsRawFolder,
                        fLeftoverNames);
        // Emptied so that another call after the end does not report the same names twice.
        fLeftoverNames.clear();
    }
    return false;
}

TDirectoryTestResult TZelvoFileFolder::TestWritable()
{
    return Folder() ? TestFolderWritable(Folder()->ZelvoPath()) : TDirectoryTestResult::dtsUnknown;
}

TZelvoFolderOperationCapabilities TZelvoFileFolder::OperationCapabilities(const TZelvoFile *)
{
    // The set is the same for every item. A single request can still fail, as
    // OperationSetAttributes does with ENOTSUP.
    return {ocCanDelete,
            ocCanSetAttributes,
            ocCanSetDate,
            ocCanRenamePath,
            ocCanRename,
            ocCanCreateFolder,
            ocCanDeleteWithUndo,
            ocCanRenameWithUndo};
}

bool TZelvoFileFolder::OperationPrepare(TZelvoOperationType operationType, bool allowUndo)
{
    TZelvoFolder::OperationPrepare(operationType, allowUndo);
    if (operationType == otDelete) {
        // Paths of a batch that was never finalized must not be deleted with this one. The flag
        // set next is what makes OperationDeleteWithUndo collect instead of act.
        fDeleteList.clear();
        SetOperationPrepared(otDelete, true);
    }
    return true;
}

bool TZelvoFileFolder::OperationFinalize(TZelvoOperationType operationType, bool allowUndo)
{
    bool result = true;
    if (operationType == otDelete && OperationPrepared().contains(otDelete)) {
        int firstError = 0;
        for (const QByteArray &path : std::as_const(fDeleteList)) {
            // The allowUndo given here, not the one given to OperationPrepare, decides between
            // trash and removal. A failure does not stop the rest: if B and C of A, B, C fail, all
            // three are tried and the message is B's.
            const int error = allowUndo ? Platform::MoveToTrash(path) : deleteForGood(path);
            if (error != 0 && firstError == 0)
                firstError = error;
        }
        fDeleteList.clear();
        if (firstError != 0)
            result = failWith(firstError);
        SetOperationPrepared(otDelete, false);
    }
    // Called before the results are combined, so the base class finishes its part even when a
    // delete failed.
    const bool inherited = TZelvoFolder::OperationFinalize(operationType, allowUndo);
    return result && inherited;
}

bool TZelvoFileFolder::OperationDelete(const TZelvoFile *item)
{
    if (!item)
        return false;
    // Acts at once, even while a batch is prepared. The item is cleared only after success, so a
    // failed delete leaves it usable.
    const int error = deleteForGood(itemPathBytes(item));
    if (error != 0)
        return failWith(error);
    SetErrorMessage(QString());
    filefolder::mutableItem(item)->Clear();
    return true;
}

bool TZelvoFileFolder::OperationDeleteWithUndo(const TZelvoFile *item)
{
    if (!item)
        return false;
    const QByteArray path = itemPathBytes(item);
    // In a batch, true means only that the path was queued: the item is not cleared, and errors
    // show up in OperationFinalize. The list holds the path itself, not the item.
    if (OperationPrepared().contains(otDelete)) {
        fDeleteList.append(path);
        return true;
    }
    const int error = Platform::MoveToTrash(path);
    if (error != 0)
        return failWith(error);
    filefolder::mutableItem(item)->Clear();
    return true;
}

bool TZelvoFileFolder::OperationRename(const TZelvoFile *item, const QString &newName)
{
    if (!item || newName.isEmpty())
        return false;
    // For the item "/a/b.txt", the new name "c.txt" gives "/a/c.txt", while "/x/c.txt" is taken as
    // it stands.
    const QByteArray from = itemPathBytes(item);
    const QByteArray newBytes = Platform::PathBytes(newName);
    // A name is taken in the item's own folder, never in the process's working folder.
    const QByteArray to
        = newBytes.startsWith('/')
              ? newBytes
              : Platform::JoinPathBytes(Platform::FolderOfPathBytes(from), newBytes);
    const int error = Platform::RenameNoReplace(from, to);
    if (error != 0)
        return failWith(error);
    filefolder::mutableItem(item)->Clear();
    return true;
}

bool TZelvoFileFolder::OperationRenameWithUndo(const TZelvoFile *item, const QString &newName)
{
    return OperationRename(item, newName);
}

// A returned item does not mean success: a folder that exists already is handed back with the
// answer false. The caller owns the item in both cases.
bool TZelvoFileFolder::OperationCreateFolder(const QString &name,
                                             TZelvoFile *&item,
                                             TZelvoProgress *progress)
{
    item = nullptr;
    if (name.isEmpty() || !IsValidRelativePath(name) || !Folder())
        return false;
    const QByteArray path
        = Platform::JoinPathBytes(DiskPathBytes(*Folder()), Platform::PathBytes(name));
    if (Platform::IsFolderBytes(path)) {
        item = DiskFileFromRawPath(path).release();
        SetErrorMessage(GetLangText(filefolder::kFolderExistsTextId));
        return false;
    }
    QList<QByteArray> created;
    // The name may have several levels: for "a/b/c" where "a" exists, "a/b" and "a/b/c" become two
    // undo steps. They are recorded before the error is looked at, so levels made ahead of a
    // failure can be undone too.
    const int error = Platform::MakeFolders(path, &created);
    // Every level made is a step of its own, so undoing takes away exactly what was made.
    if (progress) {
        for (const QByteArray &level : std::as_const(created))
            progress->AddUndoCreate(Platform::PathText(level), true);
    }
    if (error != 0)
        return failWith(error);
    item = DiskFileFromRawPath(path).release();
    return true;
}

bool TZelvoFileFolder::OperationSetAttributes(const TZelvoFile *item,
                                              TZelvoFileAttributes attributes)
{
    if (!item)
        return false;
    const QByteArray path = itemPathBytes(item);
    struct stat st;
    // This call supplies the precise error; ReadDiskFindRecord only answers yes or no, so ENOENT
    // stands in for its failure.
    if (const int error = Platform::StatBytes(path, st, false); error != 0)
        return failWith(error);
    TDiskFindRecord present;
    if (!ReadDiskFindRecord(path, present))
        return failWith(ENOENT);
    // The present state is read from the disk, not from the item, whose record may be out of date.
    // Only marks that differ from it are written.
    const bool readOnly = present.Attr & faReadOnly;
    const bool hidden = present.Attr & faHidden;
    const bool fat = present.Attr & faFatVolume;
    // faSysFile is the kind of entry; on FAT the driver keeps a system mark of its own.
    const bool system = present.Attr & (fat ? faFatSystem : faSysFile);
    const bool archive = present.Attr & faFatArchive;
    const bool link = present.Attr & faSymLink;
    const QByteArray name = Platform::NameOfPathBytes(path);
    const bool dotName = name.startsWith('.');
    // The request is the complete wanted state, not a list of changes: a mark left out is to be
    // taken away. So ".profile" without waHidden is refused, and off FAT waSystem must match the
    // present state.
    const bool wantReadOnly = attributes.contains(waReadOnly);
    const bool wantHidden = attributes.contains(waHidden);
    const bool wantSystem = attributes.contains(waSystem);
    const bool wantArchive = attributes.contains(waArchive);
    // What Linux cannot change: system and archive off FAT volumes (the kind of entry, and a bit
    // never kept), a link's own mode, and the hidden state of a dot name (that would be a rename).
    if ((!fat && (wantSystem != system || wantArchive)) || (link && wantReadOnly != readOnly)
        || (dotName && !wantHidden))
        return failWith(ENOTSUP);

    // The FAT marks first: nothing else has changed yet when the driver refuses them.
    if (fat && (wantSystem != system || wantArchive != archive)) {
        // Both marks are written together even when one changes, so the unchanged one has to be
        // included.
        const quint32 bits = (wantSystem ? Platform::FatSystemBit : 0)
                             | (wantArchive ? Platform::FatArchiveBit : 0);
        if (const int error = Platform::WriteFatAttributes(path, bits); error != 0)
            return failWith(error);
    }
    const QByteArray folder = Platform::FolderOfPathBytes(path);
    const bool changeHidden = wantHidden != hidden;
    if (changeHidden) {
        const int error = Platform::SetHiddenListed(folder, name, wantHidden);
        if (error != 0)
            return failWith(error);
    }
    if (wantReadOnly != readOnly) {
        const int error = Platform::SetWritableBytes(path, !wantReadOnly);
        if (error != 0) {
            // Puts the hidden state back when the mode cannot be changed. Its own result is
            // ignored, so the caller gets the error that caused it.
            if (changeHidden)
                Platform::SetHiddenListed(folder, name, hidden);
            return failWith(error);
        }
    }
    if (auto *disk = dynamic_cast<TZelvoDiskFile *>(filefolder::mutableItem(item))) {
        // Removes the four changeable marks and adds back the wanted ones; all other bits stay. A
        // read-only folder asked to be just hidden keeps its directory bit, loses faReadOnly and
        // gains faHidden.
        quint32 attr = present.Attr & ~quint32(faReadOnly | faHidden | faFatSystem | faFatArchive);
        if (wantReadOnly)
            attr |= faReadOnly;
        if (wantHidden)
            attr |= faHidden;
        if (fat && wantSystem)
            attr |= faFatSystem;
        if (fat && wantArchive)
            attr |= faFatArchive;
        disk->SetRecordAttr(attr);
    }
    return true;
}

bool TZelvoFileFolder::OperationSetDate(const TZelvoFile *item, const QDateTime &date)
{
    if (!item || !date.isValid())
        return false;
    // Qt counts milliseconds, the disk record nanoseconds: 1500 becomes 1500000000. The same value
    // goes into the item's record below, which spares reading it again.
    const qint64 writeNs = date.toMSecsSinceEpoch() * filefolder::kNsPerMs;
    const int error
        = Platform::SetTimesBytes(itemPathBytes(item), Platform::KeepTime, writeNs, true);
    if (error != 0)
        return failWith(error);
    if (auto *disk = dynamic_cast<TZelvoDiskFile *>(filefolder::mutableItem(item)))
        disk->SetRecordWriteTime(writeNs);
    return true;
}

// Answers false so that callers can set the message and leave in one statement.
bool TZelvoFileFolder::failWith(int error)
{
    SetErrorMessage(Platform::ErrorText(error));
    return false;
}

QByteArray TZelvoFileFolder::itemPathBytes(const TZelvoFile *item)
{
    // The item is dereferenced, so callers test for null first.
    return DiskPathBytes(*item);
}

int TZelvoFileFolder::deleteForGood(const QByteArray &path)
{
    // Files, links and empty folders are done after this one call. POSIX allows either ENOTEMPTY
    // or EEXIST for a folder with content, so both lead to the tree removal.
    const int error = Platform::RemoveEntry(path);
    // A folder with content goes as a whole tree; nothing below it is followed through a link.
    if (error == ENOTEMPTY || error == EEXIST)
        return Platform::RemoveTree(path);
    return error;
}
