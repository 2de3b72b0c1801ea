/*
 * Decides what happens to the items of a copy, move or delete: the path each one gets, whether it
 * fits, what to do when its destination exists, and whether and how it may be deleted.
 * CheckAndQueryDestinations goes through a collection beforehand: it builds each path as bytes,
 * has CheckSupport look at the room, looks the destination up and lets PreCheckDestination choose;
 * CheckDestination settles the same conflict for one item. A decision travels in two places, the
 * confirmation on the source item and operationResult. Several paths leave operationResult
 * untouched, so callers set it to orSuccess first. Questions go to the process when there is one,
 * else to hooks.
 */
#include "operations/toperationgeneric.h"

#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofilecollection.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvoprogress.h"
#include "foundation/languages.h"
#include "foundation/pathhelpers.h"
#include "operations/filecopyfaults.h"
#include "operations/tcheckeddestinationfolder.h"
#include "operations/tzelvobaseprocess.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/zelvooperationhooks.h"
#include "platform/mountinfo.h"
#include "platform/rawfiles.h"
#include "platform/trash.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace opgeneric {

// Text ids of the log lines and messages of the rules.
constexpr int kTextDeleteDestinationFailed = 40325;
constexpr int kTextDeleteFailed = 40474;
constexpr int kTextOverwritten = 40927;
constexpr int kTextSkipped = 40929;
constexpr int kTextSkippedNotNewer = 40930;
constexpr int kTextRenamed = 40931;
constexpr int kTextAbortedByPolicy = 40998;
constexpr int kTextFolderExists = 41261;
constexpr int kTextFileExists = 41262;
constexpr int kTextNoTrash = 41263;
constexpr int kTextKeptNoTrash = 41264;
constexpr int kTextNotEnoughSpace = 40825;
constexpr int kTextSizeNotSupported = 40826;
constexpr int kTextSizeSupportUnknown = 40827;

// The longest path the system opens in one call (PATH_MAX counts the closing NUL).
constexpr qsizetype kMaximumPathBytes = PATH_MAX - 1;

// Without a process the line is dropped, so callers need no null check of their own.
void logText(TZelvoProgress *process, int textId, const QString &argument)
{
    if (process)
        process->SafeLog(FormatLangArg(GetLangText(textId), argument));
}

// Puts a question through the process if there is one, else through the hook. The set in
// confirmations limits the answers offered, and callers count on that: kConfirmationsOntoItself,
// for example, is passed when an item meets itself.
TConfirmationResult ask(TZelvoProgress *process,
                        TConfirmationType type,
                        TZelvoFile *destination,
                        TZelvoFile *source,
                        TZelvoOperationType operationType,
                        TConfirmationResults confirmations)
{
    if (process)
        return process->SafeGetConfirmation(type, destination, source, confirmations);
    return ShowConfirmationViaHook(
        type, destination, source, nullptr, operationType, confirmations);
}

// An error message with OK and Abort whose answer the user may remember under checkKey.
int errorOkAbort(TZelvoProgress *process, const QString &message, const QString &checkKey)
{
    if (process)
        return process->SafeMessageDlgMem(
            message, TMsgDlgType::mtError, {mbOK, mbAbort}, 0, checkKey);
    // The hook is not given checkKey, so an answer here cannot be remembered under it.
    return MessageDlgViaHook(message, TMsgDlgType::mtError, {mbOK, mbAbort}, 0);
}

bool isIgnored(const QString &fileName)
{
    return GlobalOperationHandler()->IsIgnoredFile(fileName);
}

// One of the three marks is enough. The system mark counts here although the delete paths take
// away only read-only and hidden.
bool isProtected(const TZelvoFile &item)
{
    const TZelvoFileAttributes attributes = item.GetAttributes();
    return attributes.contains(waReadOnly) || attributes.contains(waHidden)
           || attributes.contains(waSystem);
}

// The entry itself is read, not the target of a link. The contents of st mean something only when
// this returns true, which needs an item of the file system.
bool statEntry(const TZelvoFile &item, struct stat &st)
{
    return item.IsFileSystem() && Platform::StatBytes(DiskPathBytes(item), st, false) == 0;
}

// Resolves links and ".." through the system. An empty result means that the path could not be
// resolved, for example because nothing is there.
QByteArray canonicalBytes(const QByteArray &path)
{
    // Given a null buffer, realpath allocates the result itself; it has to be copied and then
    // released with free.
    char *resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return {};
    QByteArray result(resolved);
    std::free(resolved);
    return result;
}

// Prefix tests between paths need the closing slash: "/a/b" is a prefix of "/a/bc", but "/a/b/" is
// not a prefix of "/a/bc/". The root "/" stays as it is.
QByteArray withSlash(const QByteArray &path)
{
    return path.endsWith('/') ? path : path + '/';
}

// The number of parts of a relative folder ("" 0, "sub/deep" 2).
qsizetype partCount(const QString &relativeFolder)
{
    return relativeFolder.split(u'/', Qt::SkipEmptyParts).size();
}

// The last count parts of a relative path: an item lying deeper below the folder than its
// relative folder says (files pasted from several folders, held by their common folder) goes
// where its relative folder puts it, beside the others.
QByteArray lastParts(const QByteArray &relative, qsizetype count)
{
    // Walks back one "/" per round. For "x/sub/a.txt" and count 2, start goes from 11 to 5 and
    // then to 1, and the result is "sub/a.txt".
    qsizetype start = relative.size();
    for (qsizetype found = 0; found < count; ++found) {
        // The test for start > 0 matters: at 0 the search position would be -1, which Qt takes as
        // the last character, and the search would begin again from the end.
        start = start > 0 ? relative.lastIndexOf('/', start - 1) : -1;
        // There are fewer slashes than parts asked for, so the whole path is already the answer.
        if (start < 0)
            return relative;
    }
    return relative.mid(start + 1);
}

// Splits a name at its last "." into name and extension (without the dot); a leading "." does not
// start an extension. hasDot tells whether an extension (possibly empty) was split off.
void splitSourceName(const QByteArray &name, QByteArray &base, QByteArray &extension, bool &hasDot)
{
    // "a.tar.gz" gives "a.tar" and "gz"; ".profile" has its dot at 0 and stays whole; "name."
    // gives "name" with an empty extension and hasDot true, which ApplyNameMaskBytes needs to tell
    // it from "name".
    const qsizetype dot = name.lastIndexOf('.');
    hasDot = dot > 0;
    base = hasDot ? name.left(dot) : name;
    extension = hasDot ? name.mid(dot + 1) : QByteArray();
}

// Further stars stay as they are: "*-*" with the value "a" becomes "a-*". A part without a star
// comes back unchanged, which is how a fixed name in a mask replaces the source's.
QByteArray replaceFirstStar(const QByteArray &part, const QByteArray &value)
{
    const qsizetype star = part.indexOf('*');
    if (star < 0)
        return part;
    QByteArray result = part;
    result.replace(star, 1, value);
    return result;
}

// The mask's folder part (up to and with its last "/") and its name part.
void splitMask(const QByteArray &mask, QByteArray &folder, QByteArray &name)
{
    const qsizetype slash = mask.lastIndexOf('/');
    folder = mask.left(slash + 1);
    name = mask.mid(slash + 1);
}

// Deletes the item for good through its folder (or its parent's), with no question and no message;
// read-only and hidden are taken away first, as for every delete.
bool deleteQuietly(TZelvoFolder *folder, TZelvoFile *item)
{
    // Owns a parent folder created here and must outlive the delete at the end; a folder passed in
    // stays with the caller.
    TZelvoFolderPtr parentFolder;
    if (!folder) {
        parentFolder.reset(GlobalFolders().CreateParentFolder(item));
        folder = parentFolder.get();
    }
    if (!folder)
        return false;
    if (isProtected(*item)) {
        folder->OperationSetAttributes(
            item, item->GetAttributes() - TZelvoFileAttributes{waReadOnly, waHidden});
    }
    return folder->OperationDelete(item);
}

// A folder itself; a link to a folder is an entry like a file.
bool isRealFolder(const TZelvoFile &item)
{
    // On disk the entry is read afresh, and one that cannot be read counts as no folder. Elsewhere
    // the item's own type and link mark have to answer.
    struct stat st = {};
    if (item.IsFileSystem())
        return Platform::StatBytes(DiskPathBytes(item), st, false) == 0 && S_ISDIR(st.st_mode);
    return item.GetFileType() == ftFolder && !item.GetAttributes().contains(waLink);
}

// Since a link to a folder counts as a file here, such a link meeting a folder is a clash of
// kinds, while a link meeting a file is an ordinary conflict.
bool otherKind(const TZelvoFile &source, const TZelvoFile &destination)
{
    return isRealFolder(source) != isRealFolder(destination);
}

// A file meets a folder of its name, or a folder a file: never an overwrite. Rename, abort, or
// the item fails with the reason in the log. The question offers neither yes nor an answer for
// all, so that nothing remembered from ordinary conflicts stands for it.
TConfirmationAction decideOtherKind(TZelvoProgress *process,
                                    TZelvoFile *source,
                                    TZelvoFile *destination,
                                    TZelvoOperationType operationType,
                                    bool nonStop,
                                    TZelvoNonStopConflict nonStopConflict,
                                    TZelvoOperationResult &operationResult)
{
    const QString destinationPath = destination->ZelvoPath();
    // Of the conflict policies only rename and abort have a meaning here. Skip and both forms of
    // overwrite fall through to the failure at the end.
    if (nonStop && nonStopConflict == nscRename) {
        logText(process, kTextRenamed, destinationPath);
        return caRename;
    }
    if (nonStop && nonStopConflict == nscAbort) {
        logText(process, kTextAbortedByPolicy, destinationPath);
        operationResult = orAborted;
        // The item is marked as skipped, but the abort itself is told by operationResult, so a
        // caller has to look at that first.
        return caSkip;
    }
    // A rename or an abort returns from the switch; all other answers leave it and end as a failed
    // item, like the remaining policies.
    if (!nonStop) {
        switch (ask(
            process, ctOverwrite, destination, source, operationType, kConfirmationsOtherKind)) {
        case crRename:
            return caRename;
        case crAbort:
            operationResult = orAborted;
            return caNoAction;
        default:
            break;
        }
    }
    // The text names what stands in the way, the destination's kind, not the source's.
    logText(
        process, isRealFolder(*destination) ? kTextFolderExists : kTextFileExists, destinationPath);
    operationResult = orError;
    return caSkip;
}

// Where path lies on its volume: the volume's device and the mount root joined with the rest of
// the canonical path. A bind mount shows the same place under another path.
bool placeOnVolume(const QList<Platform::MountEntry> &mounts,
                   const QByteArray &canonicalPath,
                   QByteArray &device,
                   QByteArray &place)
{
    // The caller passes a canonical path, because the mount is found by its text. The result is
    // comparable between two paths only when both devices are equal.
    const Platform::MountEntry mount
        = Platform::FindMountOfPath(mounts, Platform::PathText(canonicalPath));
    if (mount.mountPoint.isEmpty() || mount.root.isEmpty())
        return false;
    const QByteArray mountPoint = Platform::PathBytes(mount.mountPoint);
    // With mount point "/mnt/b", root "/data" and path "/mnt/b/x/y", the rest is "x/y" and the
    // place "/data/x/y". For the mount point "/" its own slash is the separator, so cutting one
    // more byte would eat the first letter.
    const QByteArray rest
        = mountPoint == "/" ? canonicalPath.mid(1) : canonicalPath.mid(mountPoint.size() + 1);
    device = QByteArray::number(mount.major) + ':' + QByteArray::number(mount.minor);
    const QByteArray root = Platform::PathBytes(mount.root);
    // The rest is empty when the path is the mount point itself; its place is then the mount root.
    place = rest.isEmpty() ? root : Platform::JoinPathBytes(root, rest);
    return true;
}

// Records a deletion with the path's bytes, so that a name text cannot hold comes back as it was.
void recordDelete(TZelvoProgress *process, const QByteArray &path, const QByteArray &trashPath)
{
    // Only a TZelvoBaseProcess takes the bytes; another process gets the path as text, and without
    // a process nothing is recorded. DeleteFile passes an empty trashPath after the folder's own
    // trash call, DeleteLongFile the real place in the trash.
    if (auto *base = dynamic_cast<TZelvoBaseProcess *>(process))
        base->AddUndoDeleteBytes(path, trashPath);
    else if (process)
        process->AddUndoDelete(Platform::PathText(path), Platform::PathText(trashPath));
}

} // namespace opgeneric

// Gives the item's path below the collection, in bytes. It prefers to cut the real disk path, so
// that names keep their exact bytes; the relative folder decides how many parts are kept.
// CheckAndQueryDestinations appends the result to the destination.
QByteArray TOperationGeneric::RelativeSourcePathBytes(const TZelvoFileCollection &files, int index)
{
    const TZelvoFile *item = files.GetFiles(index);
    const auto *folder = dynamic_cast<const TZelvoFolder *>(&files);
    if (item->IsFileSystem() && folder && folder->Folder() && folder->Folder()->IsFileSystem()) {
        // With the closing slash, an item under "/srcs" is not mistaken for one below "/src".
        const QByteArray base = opgeneric::withSlash(DiskPathBytes(*folder->Folder()));
        const QByteArray path = DiskPathBytes(*item);
        // The path must be longer than the base, so that at least a name is left. One part more
        // than the relative folder is kept, for the name: the folder "sub" keeps 2 parts, so
        // "x/sub/a.txt" becomes "sub/a.txt".
        if (path.size() > base.size() && path.startsWith(base))
            return opgeneric::lastParts(path.mid(base.size()),
                                        opgeneric::partCount(files.GetRelativeFolder(index)) + 1);
    }
    // Items of other folders (search results, virtual folders): the relative folder and the name.
    const auto *disk = dynamic_cast<const TZelvoDiskFile *>(item);
    // A disk item gives its name as raw bytes; for other items the text has to be converted.
    const QByteArray name = disk ? disk->RawName() : Platform::PathBytes(item->GetFileName());
    const QString relativeFolder = files.GetRelativeFolder(index);
    return relativeFolder.isEmpty()
               ? name
               : Platform::JoinPathBytes(Platform::PathBytes(relativeFolder), name);
}

// Splits both mask and name at their last dot and fills the first star of each half. "*.bak" on
// "report.txt" gives "report.bak", and "*.*" on "a.tar.gz" gives "a.tar" plus ".gz".
QByteArray TOperationGeneric::ApplyNameMaskBytes(const QByteArray &mask, const QByteArray &fileName)
{
    QByteArray base;
    QByteArray extension;
    bool hasDot = false;
    opgeneric::splitSourceName(fileName, base, extension, hasDot);
    // A mask without a dot describes the whole new name and drops the source's extension: "*" on
    // "a.txt" gives "a".
    const qsizetype maskDot = mask.lastIndexOf('.');
    const QByteArray maskName = maskDot < 0 ? mask : mask.left(maskDot);
    QByteArray result = opgeneric::replaceFirstStar(maskName, base);
    if (maskDot < 0)
        return result;
    // The extension half keeps its dot, so an empty extension shows up below as exactly ".".
    const QByteArray maskExtension = mask.mid(maskDot);
    // "README" under "*.*" comes to "." here and stays "README"; "name." under "*.*" keeps its
    // dot, and under "*." it becomes "name".
    const QByteArray maskedExtension = opgeneric::replaceFirstStar(maskExtension, extension);
    // A lone dot is dropped: "*." takes extensions away, and a source without extension gets no
    // trailing dot. Only a name that itself ends in a dot keeps it where the mask takes its
    // extension over.
    if (maskedExtension == "." && !(hasDot && maskExtension.contains('*')))
        return result;
    return result + maskedExtension;
}

QByteArray
TOperationGeneric::CombineRelativeFileSpecificationsBytes(const QByteArray &specification,
                                                          const QByteArray &relativeFileName)
{
    if (specification.isEmpty())
        return relativeFileName;
    // The relative folder is placed behind the mask's folder, which makes no sense for a path that
    // starts at the root.
    if (relativeFileName.startsWith('/'))
        throw EZelvoFileException(QStringLiteral("Invalid filename, only use relative files"));
    QByteArray maskFolder;
    QByteArray maskName;
    opgeneric::splitMask(specification, maskFolder, maskName);
    QByteArray relativeFolder;
    QByteArray name;
    opgeneric::splitMask(relativeFileName, relativeFolder, name);
    QByteArray result = maskFolder;
    if (!result.isEmpty() && !result.endsWith('/'))
        result += '/';
    result += relativeFolder;
    // A specification ending in "/" names only a folder, and the item keeps its name: "out/" with
    // "sub/a.txt" gives "out/sub/a.txt". ApplyNameMaskBytes would turn an empty mask into an empty
    // name.
    result += maskName.isEmpty() ? name : ApplyNameMaskBytes(maskName, name);
    return result;
}

QByteArray TOperationGeneric::CombinePathSpecificationsBytes(const QByteArray &filePath,
                                                             const QByteArray &specification)
{
    if (specification.isEmpty())
        return filePath;
    QByteArray maskFolder;
    QByteArray maskName;
    opgeneric::splitMask(specification, maskFolder, maskName);
    QByteArray folder;
    QByteArray name;
    opgeneric::splitMask(filePath, folder, name);
    QByteArray result;
    // An absolute mask folder takes the place of the path's folder; a relative one goes below it.
    if (maskFolder.startsWith('/')) {
        result = maskFolder;
    } else {
        result = folder;
        if (!result.isEmpty() && !result.endsWith('/'))
            result += '/';
        result += maskFolder;
    }
    if (!result.isEmpty() && !result.endsWith('/'))
        result += '/';
    return result + ApplyNameMaskBytes(maskName, name);
}

// The three text forms convert to UTF-8, call the byte form and convert back. For names read from
// the disk the byte forms are the ones to use, since text cannot hold every file name exactly.
QString TOperationGeneric::ApplyNameMask(const QString &mask, const QString &fileName)
{
    return QString::fromUtf8(ApplyNameMaskBytes(mask.toUtf8(), fileName.toUtf8()));
}

QString TOperationGeneric::CombineRelativeFileSpecifications(const QString &specification,
                                                             const QString &relativeFileName)
{
    if (specification.isEmpty())
        return relativeFileName;
    return QString::fromUtf8(
        CombineRelativeFileSpecificationsBytes(specification.toUtf8(), relativeFileName.toUtf8()));
}

QString TOperationGeneric::CombinePathSpecifications(const QString &filePath,
                                                     const QString &specification)
{
    if (specification.isEmpty())
        return filePath;
    return QString::fromUtf8(
        CombinePathSpecificationsBytes(filePath.toUtf8(), specification.toUtf8()));
}

QString TOperationGeneric::GenerateFilePath(const QString &destinationPath,
                                            const QString &destinationSpecification)
{
    // "*.*" maps a name onto itself, so the path can be returned without applying it.
    if (destinationSpecification.isEmpty() || destinationSpecification == u"*.*")
        return destinationPath;
    return CombinePathSpecifications(destinationPath, destinationSpecification);
}

// Two items are the same if their paths are equal or if both entries share device and inode. Hard
// links of one file are therefore the same item, while a link and its target are not, because
// links are not followed. If either entry cannot be read, only the path comparison counts.
bool TOperationGeneric::IsSameItem(const TZelvoFile *source, const TZelvoFile *destination)
{
    if (!source || !destination)
        return false;
    if (source->EqualItemAbsolute(destination, false))
        return true;
    struct stat sourceStat = {};
    struct stat destinationStat = {};
    return opgeneric::statEntry(*source, sourceStat)
           && opgeneric::statEntry(*destination, destinationStat)
           && sourceStat.st_dev == destinationStat.st_dev
           && sourceStat.st_ino == destinationStat.st_ino;
}

// Tells whether the destination is the folder itself or lies below it. Four tests follow each
// other, each for cases the ones before cannot see: the paths as given, the canonical paths, the
// inodes of the folders above the destination, and the places on the volume.
bool TOperationGeneric::IsFolderInside(const QByteArray &folderPath,
                                       const QByteArray &destinationPath)
{
    if (folderPath.isEmpty() || destinationPath.isEmpty())
        return false;
    // Equal paths count as inside too, because both sides get the same closing slash.
    const QByteArray folder = opgeneric::withSlash(folderPath);
    if (opgeneric::withSlash(destinationPath).startsWith(folder))
        return true;
    // The folder entry itself is not resolved: moving a link moves the link, not its target.
    QByteArray parent;
    QByteArray name;
    Platform::SplitPathBytes(folderPath, parent, name);
    // Only the parent is resolved and the name joined on again, so the folder's own entry keeps
    // its place even if it is a link.
    const QByteArray canonicalParent = opgeneric::canonicalBytes(parent);
    const QByteArray canonicalDestination = opgeneric::canonicalBytes(destinationPath);
    // A destination that cannot be resolved, such as one not there yet, is judged by the text
    // comparison alone.
    if (canonicalDestination.isEmpty())
        return false;
    // Catches a destination reached through a link: if "/l" points to "/a/dir", the destination
    // "/l/sub" resolves to "/a/dir/sub", which lies below "/a/dir".
    if (!canonicalParent.isEmpty()
        && opgeneric::withSlash(canonicalDestination)
               .startsWith(opgeneric::withSlash(Platform::JoinPathBytes(canonicalParent, name))))
        return true;
    // A bind mount shows the same folder under another path: look for its device and inode among
    // the folders that hold the destination.
    struct stat folderStat = {};
    // What follows compares folders, so a source that is a link, a file or unreadable ends here.
    if (Platform::StatBytes(folderPath, folderStat, false) != 0 || !S_ISDIR(folderStat.st_mode))
        return false;
    // Starts at the destination itself, not at its parent, so that a bind mount of the very source
    // folder is found as well.
    QByteArray path = canonicalDestination;
    for (;;) {
        struct stat st = {};
        if (Platform::StatBytes(path, st, true) == 0 && st.st_dev == folderStat.st_dev
            && st.st_ino == folderStat.st_ino)
            return true;
        if (path == "/" || path.isEmpty())
            break;
        QByteArray up;
        QByteArray ignored;
        Platform::SplitPathBytes(path, up, ignored);
        // Splitting that yields no shorter path would loop forever; this ends the walk.
        if (up == path)
            break;
        path = up;
    }
    // The destination may be a bind mount of a folder below the source: the folders above the
    // mount point are not the ones it really lies in, but its mount root tells them.
    if (canonicalParent.isEmpty())
        return false;
    // Example: "/a/dir/sub" is bound to "/mnt/s", and "/a/dir" is to go there. The walk up meets
    // "/mnt/s", "/mnt" and "/", none of which is "/a/dir". With "/" as the volume's root, the
    // mount root is "/a/dir/sub", which begins with "/a/dir/".
    const QList<Platform::MountEntry> mounts = Platform::ReadMountInfo();
    QByteArray folderDevice;
    QByteArray folderPlace;
    QByteArray destinationDevice;
    QByteArray destinationPlace;
    // Both places must be known and lie on the same device, since equal places on two volumes are
    // different folders.
    return opgeneric::placeOnVolume(
               mounts, Platform::JoinPathBytes(canonicalParent, name), folderDevice, folderPlace)
           && opgeneric::placeOnVolume(
               mounts, canonicalDestination, destinationDevice, destinationPlace)
           && folderDevice == destinationDevice
           && opgeneric::withSlash(destinationPlace).startsWith(opgeneric::withSlash(folderPlace));
}

// Asks the destination folder whether the item fits. True means go on, and leaves operationResult
// alone unless the user was asked. False means that the item is dropped or the run ends;
// operationResult tells which.
bool TOperationGeneric::CheckSupport(TZelvoProgress *process,
                                     TZelvoFolder *sourceFolder,
                                     TZelvoFolder *destinationFolder,
                                     TZelvoFile *source,
                                     qint64 expectedExtraSize,
                                     bool nonStop,
                                     TZelvoNonStopError nonStopError,
                                     TZelvoOperationResult &operationResult,
                                     qint64 projectedFileSize)
{
    Q_UNUSED(sourceFolder);
    if (!destinationFolder || !source)
        return true;
    // -1 stands for the source's own size; a caller that expects another size in the destination
    // passes that.
    if (projectedFileSize == -1)
        projectedFileSize = source->GetSize();
    TConfirmationType type;
    // expectedExtraSize is room already promised to others: CheckAndQueryDestinations passes the
    // sum of the items accepted so far.
    switch (destinationFolder->OperationSupportsFile(projectedFileSize, expectedExtraSize)) {
    case frNotEnoughSpace:
        type = ctNotEnoughSpace;
        break;
    case frFileSizeNotSupported:
        type = ctSizeNotSupported;
        break;
    case frUnknown:
        type = ctSizeSupportUnknown;
        break;
    default:
        return true;
    }
    if (nonStop) {
        SkipForLackOfRoom(process, source, type, nonStopError, operationResult);
        return false;
    }
    switch (opgeneric::ask(
        process, type, destinationFolder->Folder(), source, otCopy, kConfirmationsDefault)) {
    // A yes takes the risk: the item goes on as if it had been found to fit.
    case crOneYes:
    case crAllYes:
        operationResult = orSuccess;
        return true;
    // A no given by the user is a choice, so the result is orSuccess; the same skip under nonStop
    // reports orError.
    case crOneNo:
    case crAllNo:
        source->SetConfirmation(caSkip);
        operationResult = orSuccess;
        return false;
    default:
        operationResult = orAborted;
        return false;
    }
}

// The nonStop answer to a lack of room. The log gets the skipped path and, on a second line, the
// reason taken from type.
void TOperationGeneric::SkipForLackOfRoom(TZelvoProgress *process,
                                          TZelvoFile *source,
                                          TConfirmationType type,
                                          TZelvoNonStopError nonStopError,
                                          TZelvoOperationResult &operationResult)
{
    if (process)
        process->SafeLog(
            FormatLangArg(GetLangText(opgeneric::kTextSkipped), source->ZelvoPath()) + u'\n'
            + GetLangText(type == ctNotEnoughSpace     ? opgeneric::kTextNotEnoughSpace
                          : type == ctSizeNotSupported ? opgeneric::kTextSizeNotSupported
                                                       : opgeneric::kTextSizeSupportUnknown));
    // Only nseSkipOnError lets the run go on, and then the item still counts as failed. Under any
    // other policy the run is aborted, and the item's mark is left as it was.
    if (nonStopError == nseSkipOnError) {
        source->SetConfirmation(caSkip);
        operationResult = orError;
    } else {
        operationResult = orAborted;
    }
}

// Keeps a folder from being moved into itself. orSuccess means that the destination lies outside;
// when it lies inside, no answer of the user leads to orSuccess.
TZelvoOperationResult TOperationGeneric::CheckMoveDestination(TZelvoProgress *process,
                                                              TZelvoFolder *sourceFolder,
                                                              TZelvoFolder *destinationFolder,
                                                              TZelvoFile *source)
{
    Q_UNUSED(sourceFolder);
    // A link moves or is copied as a link: it never carries its target into itself.
    if (!source || !destinationFolder || !destinationFolder->Folder()
        || source->GetFileType() != ftFolder || !opgeneric::isRealFolder(*source))
        return orSuccess;
    TZelvoFile *destinationItem = destinationFolder->Folder();
    // The comparison by text also works for items outside the file system. Equal paths count as
    // inside.
    bool inside = AddTrailingBackslash(destinationItem->ZelvoPath())
                      .startsWith(AddTrailingBackslash(source->ZelvoPath()));
    // The costly look at links, inodes and mounts is needed only when the text did not settle it,
    // and only disk items have the paths for it.
    if (!inside && source->IsFileSystem() && destinationItem->IsFileSystem())
        inside = IsFolderInside(DiskPathBytes(*source), DiskPathBytes(*destinationItem));
    if (!inside)
        return orSuccess;
    // The answer only chooses how the move ends: crOneYes gives orFatal, every other answer
    // orAborted.
    return opgeneric::ask(process,
                          ctMoveSourceIsDestination,
                          destinationItem,
                          source,
                          otMove,
                          kConfirmationsWithRename)
                   == crOneYes
               ? orFatal
               : orAborted;
}

// Chooses the action for an existing destination and returns it without marking the source or
// touching the destination; the caller stores it. operationResult is written only for a policy
// abort or when a file and a folder meet. CheckDestination has the same rules in another order and
// sets the marks itself.
TConfirmationAction TOperationGeneric::PreCheckDestination(TZelvoProgress *process,
                                                           TZelvoFolder *sourceFolder,
                                                           TZelvoFolder *destinationFolder,
                                                           TZelvoFile *source,
                                                           TZelvoFile *destination,
                                                           TZelvoOperationType operationType,
                                                           bool onlyNewerFiles,
                                                           bool nonStop,
                                                           TZelvoNonStopError nonStopError,
                                                           TZelvoNonStopConflict nonStopConflict,
                                                           TZelvoOperationResult &operationResult,
                                                           bool logOverwrite)
{
    Q_UNUSED(sourceFolder);
    Q_UNUSED(destinationFolder);
    Q_UNUSED(nonStopError);
    // An ignored source is skipped without a log line. CheckDestination treats the name
    // differently: there the existing destination is deleted to make room.
    if (opgeneric::isIgnored(source->GetFileName()))
        return caSkip;
    const QString destinationPath = destination->ZelvoPath();
    // Equal dates count as not newer. Because this comes before the test of kinds, an item that is
    // not newer is skipped quietly even if it meets an entry of the other kind.
    if (onlyNewerFiles && source->CompareDate(*destination) <= 0) {
        opgeneric::logText(process, opgeneric::kTextSkippedNotNewer, destinationPath);
        return caSkip;
    }
    if (opgeneric::otherKind(*source, *destination))
        return opgeneric::decideOtherKind(
            process, source, destination, operationType, nonStop, nonStopConflict, operationResult);
    const bool sameItem = IsSameItem(source, destination);
    if (sameItem && onlyNewerFiles)
        return caSkip;
    // An item that meets itself is kept from the conflict policy, where an overwrite would be
    // aimed at the source. It goes on to the question below, under nonStop as well.
    if (!sameItem && nonStop) {
        switch (nonStopConflict) {
        case nscSkip:
            opgeneric::logText(process, opgeneric::kTextSkipped, destinationPath);
            return caSkip;
        case nscOverwrite:
            if (logOverwrite)
                opgeneric::logText(process, opgeneric::kTextOverwritten, destinationPath);
            return caOverwrite;
        case nscOverwriteOlder:
            // Only a strictly newer source replaces the destination; with equal dates the item is
            // skipped and logged.
            if (source->CompareDate(*destination) > 0) {
                if (logOverwrite)
                    opgeneric::logText(process, opgeneric::kTextOverwritten, destinationPath);
                return caOverwrite;
            }
            opgeneric::logText(process, opgeneric::kTextSkippedNotNewer, destinationPath);
            return caSkip;
        case nscRename:
            opgeneric::logText(process, opgeneric::kTextRenamed, destinationPath);
            return caRename;
        case nscAbort:
            opgeneric::logText(process, opgeneric::kTextAbortedByPolicy, destinationPath);
            // The returned action is a plain skip, so this result is what tells the caller to stop
            // the run.
            operationResult = orAborted;
            return caSkip;
        }
    }
    const TConfirmationResult answer
        = opgeneric::ask(process,
                         ctOverwrite,
                         destination,
                         source,
                         operationType,
                         sameItem ? kConfirmationsOntoItself : kConfirmationsWithRename);
    switch (answer) {
    case crOneYes:
    case crAllYes:
        // A remembered yes never writes an item onto itself.
        if (sameItem)
            return caSkip;
        // A yes is not enough for a protected destination: PreDeleteFile asks once more, and a
        // refusal turns the overwrite into a skip. A yes to all covers the protected ones and
        // brings no second question.
        return PreDeleteFile(process, destination, answer == crAllYes) == orSuccess ? caOverwrite
                                                                                    : caSkip;
    case crRename:
        return caRename;
    case crAbort:
        // operationResult is not set here. CheckAndQueryDestinations notices the abort by asking
        // the process, before the next item or after the last.
        return caNoAction;
    default:
        return caSkip;
    }
}

// Settles one conflict and marks the source with the decision. True lets the caller go on, with
// mustRename telling whether under a new name. Under nonStop an ordinary conflict returns false
// even for overwrite and rename, and DecideByMark reads the mark afterwards. source may be null,
// in which case only the ignore list is applied; destination must not be.
bool TOperationGeneric::CheckDestination(TZelvoProgress *process,
                                         TZelvoFolder *sourceFolder,
                                         TZelvoFolder *destinationFolder,
                                         TZelvoFile *source,
                                         TZelvoFile *destination,
                                         TZelvoOperationType operationType,
                                         bool onlyNewerFiles,
                                         bool allowUndo,
                                         bool nonStop,
                                         TZelvoNonStopError nonStopError,
                                         TZelvoNonStopConflict nonStopConflict,
                                         TZelvoOperationResult &operationResult,
                                         bool &mustRename,
                                         bool logOverwrite)
{
    Q_UNUSED(nonStopError);
    Q_UNUSED(allowUndo);
    // Cleared first, so that a value left from an earlier item cannot rename this one.
    mustRename = false;
    // Before the ignore list too: an ignored name never takes a folder's place either.
    if (source && opgeneric::otherKind(*source, *destination)) {
        const TConfirmationAction action = opgeneric::decideOtherKind(
            process, source, destination, operationType, nonStop, nonStopConflict, operationResult);
        source->SetConfirmation(action);
        mustRename = action == caRename;
        // With the kinds clashing, a new name is the one way on; everything else has been marked
        // on the source and reported in operationResult.
        return mustRename;
    }
    const QString name = source ? source->GetFileName() : destination->GetFileName();
    if (opgeneric::isIgnored(name)) {
        // An ignored destination is expendable: it goes without question and without the trash.
        if (opgeneric::deleteQuietly(destinationFolder, destination))
            return true;
        const QString message = FormatLangArg(GetLangText(opgeneric::kTextDeleteDestinationFailed),
                                              destination->GetFileName());
        // Under nonStop no box may hold up the run, so the message goes to the log. Without a
        // process it is shown through the hook, whatever nonStop says.
        if (process && nonStop)
            process->SafeLog(message);
        else if (process)
            process->SafeShowMessage(message, TMsgDlgType::mtError);
        else
            MessageDlgViaHook(message, TMsgDlgType::mtError, {mbOK}, 0);
        operationResult = orError;
        return false;
    }
    // Without a source there is nothing to compare or to ask about, so the destination is no
    // obstacle.
    if (!source)
        return true;
    const QString destinationPath = destination->ZelvoPath();
    // Equal dates are skipped as well. Unlike in PreCheckDestination, no log line is written.
    if (onlyNewerFiles && source->CompareDate(*destination) <= 0) {
        source->SetConfirmation(caSkip);
        operationResult = orSuccess;
        return false;
    }
    const bool sameItem = IsSameItem(source, destination);
    if (sameItem && onlyNewerFiles) {
        source->SetConfirmation(caSkip);
        operationResult = orSuccess;
        return false;
    }
    if (!sameItem && nonStop) {
        // DecideByMark goes by the mark only when the result is orSuccess, so it is set before the
        // policy is applied; nscAbort then replaces it.
        operationResult = orSuccess;
        switch (nonStopConflict) {
        case nscSkip:
            source->SetConfirmation(caSkip);
            opgeneric::logText(process, opgeneric::kTextSkipped, destinationPath);
            break;
        case nscOverwrite:
            if (logOverwrite)
                opgeneric::logText(process, opgeneric::kTextOverwritten, destinationPath);
            source->SetConfirmation(caOverwrite);
            break;
        case nscOverwriteOlder:
            if (source->CompareDate(*destination) > 0) {
                if (logOverwrite)
                    opgeneric::logText(process, opgeneric::kTextOverwritten, destinationPath);
                source->SetConfirmation(caOverwrite);
            } else {
                opgeneric::logText(process, opgeneric::kTextSkippedNotNewer, destinationPath);
                source->SetConfirmation(caSkip);
            }
            break;
        case nscRename:
            source->SetConfirmation(caRename);
            opgeneric::logText(process, opgeneric::kTextRenamed, destinationPath);
            break;
        case nscAbort:
            // No decision is marked for an aborted item; orAborted alone carries the message.
            source->SetConfirmation(caNoAction);
            operationResult = orAborted;
            opgeneric::logText(process, opgeneric::kTextAbortedByPolicy, destinationPath);
            break;
        }
        // False for every policy, overwrite and rename included. The caller has to consult the
        // mark before it takes this for a skip.
        return false;
    }
    const TConfirmationResult answer
        = opgeneric::ask(process,
                         ctOverwrite,
                         destination,
                         source,
                         operationType,
                         sameItem ? kConfirmationsOntoItself : kConfirmationsWithRename);
    if ((answer == crOneYes || answer == crAllYes) && !sameItem) {
        // The old file stays until the new one is complete: the copy replaces it at its end.
        if (PreDeleteFile(process, destination, answer == crAllYes) != orSuccess) {
            source->SetConfirmation(caSkip);
            operationResult = orSuccess;
            return false;
        }
        source->SetConfirmation(caOverwrite);
        return true;
    }
    if (answer == crRename) {
        mustRename = true;
        source->SetConfirmation(caRename);
        return true;
    }
    // A yes for an item that meets itself lands here too, so it is skipped and not written onto
    // itself.
    source->SetConfirmation(caSkip);
    operationResult = orSuccess;
    return false;
}

// Asks all questions before the run starts and leaves the answer as a mark on each item. An item
// without a conflict keeps caNoAction, which here means that it may go. Returns orFatal without a
// usable destination, orAborted once the run is to stop, else the last failure or orSuccess.
TZelvoOperationResult
TOperationGeneric::CheckAndQueryDestinations(TZelvoProgress *process,
                                             TZelvoFolder *sourceFolder,
                                             const QString &destination,
                                             const QString &specification,
                                             TZelvoOperationType operationType,
                                             bool onlyNewerFiles,
                                             bool updateDestination,
                                             bool nonStop,
                                             TZelvoNonStopError nonStopError,
                                             TZelvoNonStopConflict nonStopConflict,
                                             bool logOverwrite)
{
    const TZelvoFolderPtr destinationFolder = TCheckedDestinationFolder::FromPath(destination);
    if (!destinationFolder) {
        if (process)
            process->SafeLog(QStringLiteral("CheckAndQueryDestinations: Destination \"%1\" cannot "
                                            "be identified.")
                                 .arg(destination));
        return orFatal;
    }
    // Paths are joined as bytes, so that source names reach the destination unchanged.
    const QByteArray destinationBytes = Platform::PathBytes(destination);
    const QByteArray specificationBytes = specification.toUtf8();
    // An item that failed fails the run; the others still go.
    TZelvoOperationResult failure = orSuccess;
    // Folders that failed (relative paths with "/"): what was expanded below them goes with them.
    QList<QByteArray> failedFolders;
    // Room promised to the items accepted so far. With three items of 4 GB, the third is checked
    // with its own 4 GB and 8 GB extra, so a volume that holds only two of them shows it before
    // the copying starts.
    qint64 acceptedSize = 0;
    for (int i = 0; i < sourceFolder->Count(); ++i) {
        TZelvoFile *item = sourceFolder->GetFiles(i);
        // A mark set earlier stands: such an item is not asked about again, and its size is not
        // added to the sum.
        if (item->Confirmation() != caNoAction)
            continue;
        // An abort answered for an earlier item ends the questions.
        if (process && process->GetAborted())
            return orAborted;
        const QByteArray relative = RelativeSourcePathBytes(*sourceFolder, i);
        // The stored folders end in "/", so a failed "sub/" takes "sub/a" with it but not
        // "subway/a".
        if (std::any_of(
                failedFolders.cbegin(),
                failedFolders.cend(),
                [&relative](const QByteArray &folder) { return relative.startsWith(folder); })) {
            item->SetConfirmation(caSkip);
            continue;
        }
        // With destination "/dst", specification "*.bak" and relative path "sub/a.txt" this is
        // "/dst/sub/a.bak".
        const QByteArray destinationPath = Platform::JoinPathBytes(
            destinationBytes, CombineRelativeFileSpecificationsBytes(specificationBytes, relative));
        // The limit counts bytes, not letters; a letter outside ASCII takes two or more bytes in
        // UTF-8.
        if (destinationPath.size() > opgeneric::kMaximumPathBytes) {
            const QString pathText = Platform::PathText(destinationPath);
            // Under nonStop a long path is only noted in the log, and the item goes on to the
            // other checks.
            if (nonStop) {
                if (process)
                    process->SafeLog(QStringLiteral("Path %1 too long, possibly lead to problems")
                                         .arg(pathText));
            } else {
                // The question shows the folder the item would go to, since the destination itself
                // may not exist yet.
                std::unique_ptr<TZelvoDiskFile> folderItem
                    = DiskFileFromPathUnchecked(TZelvoFile::FolderPartOf(pathText), true);
                const TConfirmationResult answer = opgeneric::ask(process,
                                                                  ctFileNameTooLong,
                                                                  item,
                                                                  folderItem.get(),
                                                                  operationType,
                                                                  kConfirmationsDefault);
                if (answer == crOneNo || answer == crAllNo) {
                    item->SetConfirmation(caSkip);
                    continue;
                }
                if (answer == crAbort)
                    return orAborted;
            }
        }
        // Fresh for every item, so that one failure does not stick to those after it.
        TZelvoOperationResult itemResult = orSuccess;
        if (!CheckSupport(process,
                          sourceFolder,
                          destinationFolder.get(),
                          item,
                          acceptedSize,
                          nonStop,
                          nonStopError,
                          itemResult)) {
            item->SetConfirmation(caSkip);
        } else if (const std::unique_ptr<TZelvoDiskFile> destinationItem
                   = LookUpDestination(destinationPath)) {
            // Reached only if the item fits and something is already at its destination. The
            // action returned replaces the open mark, and an abort or failure comes back in
            // itemResult.
            item->SetConfirmation(PreCheckDestination(process,
                                                      sourceFolder,
                                                      destinationFolder.get(),
                                                      item,
                                                      destinationItem.get(),
                                                      operationType,
                                                      onlyNewerFiles,
                                                      nonStop,
                                                      nonStopError,
                                                      nonStopConflict,
                                                      itemResult,
                                                      logOverwrite));
        }
        if (itemResult == orAborted)
            return orAborted;
        // The run goes on after a failure; the last one is what the caller gets.
        if (itemResult != orSuccess) {
            failure = itemResult;
            // This works for contents that come after their folder in the collection. A link has
            // nothing below it that would have to go with it.
            if (opgeneric::isRealFolder(*item))
                failedFolders.append(opgeneric::withSlash(relative));
        }
        // An item that will overwrite counts with its full size, because the old file stays until
        // the new one is complete and both need room for a while.
        if (item->Confirmation() != caSkip)
            acceptedSize += item->GetSize();
    }
    // The check at the top of the loop sees the answers to earlier items only; an abort at the
    // last one is caught here.
    if (process && process->GetAborted())
        return orAborted;
    // Takes the skipped items out of the source collection. This waits until the loop is over,
    // because the loop goes by index.
    if (updateDestination)
        RemoveFiles(*sourceFolder, [sourceFolder](int i) {
            return sourceFolder->GetFiles(i)->Confirmation() == caSkip;
        });
    return failure;
}

// Deletes nothing: it asks for consent before a protected item is deleted or replaced. orSuccess
// means go ahead; a no and an abort both come back as orError, so callers cannot tell them apart.
TZelvoOperationResult
TOperationGeneric::PreDeleteFile(TZelvoProgress *process, TZelvoFile *source, bool yesToAll)
{
    // A yes to all already covers protected items, and ignored names are expendable, so neither
    // needs the question.
    if (!source || yesToAll || !opgeneric::isProtected(*source)
        || opgeneric::isIgnored(source->GetFileName()))
        return orSuccess;
    switch (
        opgeneric::ask(process, ctDeleteSystem, source, nullptr, otDelete, kConfirmationsDefault)) {
    case crOneNo:
    case crAllNo:
    case crAbort:
        return orError;
    default:
        return orSuccess;
    }
}

// Deletes one item, to the trash with recycle, else for good. If the folder's own trash call fails
// for a disk item, AllowDeleteWithoutTrash finds out whether a trash can be had, and depending on
// its answer the item is deleted for good, put into the trash by DeleteLongFile, or kept.
TZelvoOperationResult TOperationGeneric::DeleteFile(TZelvoProgress *process,
                                                    TZelvoFolder *sourceFolder,
                                                    TZelvoFile *source,
                                                    bool silent,
                                                    bool recycle,
                                                    bool panelUpdate,
                                                    bool nonStop)
{
    Q_UNUSED(silent);
    if (!source)
        return orError;
    TZelvoFolderPtr parentFolder;
    TZelvoFolder *folder = sourceFolder;
    if (!folder) {
        // Without a folder from the caller the item's parent is created for this call;
        // parentFolder keeps it alive until the return.
        parentFolder.reset(GlobalFolders().CreateParentFolder(source));
        folder = parentFolder.get();
        if (!folder)
            return orError;
    }
    // Copied before anything is changed, so that the report at the end describes the item as it
    // was.
    std::unique_ptr<TZelvoFile> reported = panelUpdate ? source->Clone() : nullptr;
    if (opgeneric::isProtected(*source)) {
        // yesToAll is false, so a protected item brings the question under nonStop too. A refusal
        // returns at once, without the error box further down.
        if (PreDeleteFile(process, source, false) != orSuccess)
            return orError;
        // The system mark cannot be taken away on Linux; only read-only and hidden go.
        folder->OperationSetAttributes(
            source, source->GetAttributes() - TZelvoFileAttributes{waReadOnly, waHidden});
    }
    bool deleted = false;
    if (recycle) {
        // Taken before the delete, while the item surely still has its path; the undo record needs
        // it afterwards.
        const QByteArray sourcePath
            = source->IsFileSystem() ? DiskPathBytes(*source) : QByteArray();
        deleted = folder->OperationDeleteWithUndo(source);
        if (deleted && source->IsFileSystem() && process) {
            // The folder does not say where in the trash the item went, so the record holds only
            // the original path.
            opgeneric::recordDelete(process, sourcePath, QByteArray());
        } else if (!deleted && source->IsFileSystem()) {
            bool forGood = false;
            const TZelvoOperationResult allowed = AllowDeleteWithoutTrash(
                process, DiskPathBytes(*source), otDelete, nonStop, forGood);
            // Kept (the log says why) or aborted: the user has answered, no error box follows.
            if (allowed != orSuccess)
                return allowed;
            // Consent without a trash leads to the final delete. If forGood is still false, the
            // trash is ready after all, and the item is put there by a second attempt.
            deleted = forGood ? folder->OperationDelete(source)
                              : DeleteLongFile(process, source) == orSuccess;
        }
    } else {
        deleted = folder->OperationDelete(source);
    }
    if (!deleted) {
        const int answer = opgeneric::errorOkAbort(
            process,
            FormatLangArg(GetLangText(opgeneric::kTextDeleteFailed), source->GetName()),
            QStringLiteral("DELETE_ERROR"));
        // OK lets the run go on with this item failed; Abort ends the run.
        return answer == mrAbort ? orAborted : orError;
    }
    // A folder that lists otDelete in OperationPrepared gets no report from here. release hands
    // the copy over, so it is no longer freed in this method.
    if (reported && !folder->OperationPrepared().contains(otDelete))
        GlobalContainers()->UpdateEx(reported.release(), utDeleted, true);
    return orSuccess;
}

TZelvoOperationResult TOperationGeneric::DeleteLongFile(TZelvoProgress *process, TZelvoFile *source)
{
    // Linux paths have no length limit of their own in the trash: this is the trash call again, one
    // that keeps the entry, so that undo finds the item.
    if (!source || !source->IsFileSystem())
        return orError;
    // Filled by the trash call with the original path and the place in the trash. The undo record
    // can thus name both, which the folder's own trash call does not allow.
    Platform::TrashEntry entry;
    if (Platform::MoveToTrash(DiskPathBytes(*source), &entry) != 0)
        return orError;
    if (process)
        opgeneric::recordDelete(process, entry.originalPath, entry.FilesPath());
    return orSuccess;
}

// Finds out whether the item can go to the trash and, if not, whether it may be deleted for good.
// orSuccess with forGood false means that the trash is ready, with forGood true that the user
// agreed to a final delete. orError means that the item is kept, orAborted that the run ends.
TZelvoOperationResult TOperationGeneric::AllowDeleteWithoutTrash(TZelvoProgress *process,
                                                                 const QByteArray &path,
                                                                 TZelvoOperationType operationType,
                                                                 bool nonStop,
                                                                 bool &forGood)
{
    forGood = false;
    const int error = Platform::PrepareTrashFor(path);
    if (error == 0)
        return orSuccess;
    const QString pathText = Platform::PathText(path);
    // The reason is logged before the question, so it is on record whatever the answer is.
    if (process)
        process->SafeLog(FormatLangArg(GetLangText(opgeneric::kTextNoTrash), pathText)
                         + QStringLiteral(": ") + Platform::ErrorText(error));
    // This answer stands under nonStop: with nobody to ask, the item is kept and not deleted for
    // good.
    TConfirmationResult answer = crAllNo;
    if (!nonStop) {
        std::unique_ptr<TZelvoDiskFile> item = DiskFileFromRawPath(path);
        answer = opgeneric::ask(
            process, ctDelete, item.get(), nullptr, operationType, kConfirmationsNoTrash);
    }
    switch (answer) {
    case crAllYes:
    case crOneYes:
        forGood = true;
        return orSuccess;
    case crAbort:
        return orAborted;
    default:
        opgeneric::logText(process, opgeneric::kTextKeptNoTrash, pathText);
        return orError;
    }
}

// Returns the entry at path, or null when nothing is there, which callers take as no conflict.
std::unique_ptr<TZelvoDiskFile> TOperationGeneric::LookUpDestination(const QByteArray &path)
{
    // The copy fault seam can make an existing entry look absent here, so the conflict then shows
    // up only in a later step.
    if (FileCopyFault(TFileCopyStep::LookUpDestination, path, 0) != 0)
        return nullptr;
    std::unique_ptr<TZelvoDiskFile> item = DiskFileFromRawPath(path);
    // An item is made even for a path with nothing behind it, so the flag has to decide.
    if (!item->FileExistsFlag())
        return nullptr;
    return item;
}

// Fits a test by index to the form DeleteFilesIf calls. The item it hands over is ignored, and
// drop has to find what it needs through the index.
void TOperationGeneric::RemoveFiles(TZelvoFileCollection &files,
                                    const std::function<bool(int)> &drop)
{
    files.DeleteFilesIf([&drop](int index, const TZelvoFile *) { return drop(index); }, true);
}

// Completes CheckDestination under nonStop, where false can also mean that the policy chose to
// overwrite or rename. True means that the item goes on after all.
bool TOperationGeneric::DecideByMark(const TZelvoFile *source,
                                     TZelvoOperationResult checkResult,
                                     bool nonStop,
                                     bool &mustRename)
{
    // After an abort or an error the mark does not count, and without nonStop the return value of
    // CheckDestination has already said everything.
    if (checkResult != orSuccess || !nonStop)
        return false;
    // mustRename is only ever raised here, so a true from the caller stays and also lets the item
    // go on.
    if (source->Confirmation() == caRename)
        mustRename = true;
    // Skipped items and those without a decision give false and stay behind.
    return mustRename || source->Confirmation() == caOverwrite;
}
