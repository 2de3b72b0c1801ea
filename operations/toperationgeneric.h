#pragma once

#include "filesystem/zelvofiletypes.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class TZelvoDiskFile;
class TZelvoFile;
class TZelvoFileCollection;
class TZelvoFolder;
class TZelvoProgress;

// The usual answers of a confirmation, and the same with rename.
inline const TConfirmationResults kConfirmationsDefault{
    crOneYes, crOneNo, crAllYes, crAllNo, crAbort};
inline const TConfirmationResults kConfirmationsWithRename{
    crOneYes, crOneNo, crAllYes, crAllNo, crAbort, crRename};
// What is left to choose when an item would be written onto itself.
inline const TConfirmationResults kConfirmationsOntoItself{crOneNo, crAllNo, crAbort, crRename};
// What is left when a file meets a folder of its name or a folder a file: no overwrite, and
// nothing that a remembered answer could stand for.
inline const TConfirmationResults kConfirmationsOtherKind{crOneNo, crAbort, crRename};
// Whether to delete for good what no trash can take: one answer for the whole run.
inline const TConfirmationResults kConfirmationsNoTrash{crAllYes, crAllNo, crAbort};

// The rules every copying or moving operation applies before it writes: destination names from
// masks, whether the destination takes an item, what happens to an existing destination (ask, or
// follow the non-stop policy), items written onto themselves, folders moved into themselves, and
// deleting with protected-item confirmation, trash and undo. Stateless; every rule is a class
// operation.
//
// Every rule takes the process as a TZelvoProgress; it may be null, and then questions are asked
// directly on the calling thread, which must be the main thread, and nothing is logged. The rules
// never raise for file-system errors: they answer results, leave their decision in the item's
// Confirmation mark and write log lines. A crAbort answer aborts the process besides what the rule
// answers.
//
// Overwriting never puts a file in the place of a folder or a folder in the place of a file: such
// an item fails ("A folder of that name exists") unless it is renamed; the question offers only
// kConfirmationsOtherKind, so no remembered answer applies to it, and a policy other than rename
// or abort fails it in non-stop mode.
//
// Masks: a specification is an optional folder part ("sub/"), a name part and an extension part
// (split at the last "."); in each of the two, the first "*" stands for the source's part. A name
// that begins with "." (a hidden file) has no extension unless it holds a second ".".
class TOperationGeneric
{
public:
    // The mask applied to one file name (no folder part in either).
    static QString ApplyNameMask(const QString &mask, const QString &fileName);
    // The same on the bytes of names (the mask as UTF-8), so that names that are not UTF-8 pass.
    static QByteArray ApplyNameMaskBytes(const QByteArray &mask, const QByteArray &fileName);
    static QByteArray CombineRelativeFileSpecificationsBytes(const QByteArray &specification,
                                                             const QByteArray &relativeFileName);
    static QByteArray CombinePathSpecificationsBytes(const QByteArray &filePath,
                                                     const QByteArray &specification);
    // The bytes of the item's path relative to the collection's folder ("sub/deep/a.txt"): taken
    // from the item's own path when it lies below the folder (as many of its last parts as its
    // relative folder has, and its name), else its relative folder and name.
    static QByteArray RelativeSourcePathBytes(const TZelvoFileCollection &files, int index);

    // The destination relative path: the mask's folder part, the relative name's folder part and
    // the masked name. An empty specification returns relativeFileName. Raises EZelvoFileException
    // "Invalid filename, only use relative files" for an absolute relativeFileName.
    static QString CombineRelativeFileSpecifications(const QString &specification,
                                                     const QString &relativeFileName);
    // The destination path of filePath under the mask: an absolute mask folder replaces the
    // folder, a relative one is taken inside filePath's folder.
    static QString CombinePathSpecifications(const QString &filePath, const QString &specification);
    // CombinePathSpecifications, unless the specification is empty or "*.*".
    static QString GenerateFilePath(const QString &destinationPath,
                                    const QString &destinationSpecification);

    // Whether the destination folder takes the item (space, file size); projectedFileSize -1 is the
    // source's size. A refusal skips the item (caSkip), aborts or is overridden by the user. In
    // non-stop mode a refusal is an error of the item: the log names the reason, and
    // operationResult is orError (skip on error) or orAborted.
    static bool CheckSupport(TZelvoProgress *process,
                             TZelvoFolder *sourceFolder,
                             TZelvoFolder *destinationFolder,
                             TZelvoFile *source,
                             qint64 expectedExtraSize,
                             bool nonStop,
                             TZelvoNonStopError nonStopError,
                             TZelvoOperationResult &operationResult,
                             qint64 projectedFileSize = -1);
    // The non-stop answer to a file the destination cannot take (type ctNotEnoughSpace,
    // ctSizeNotSupported or ctSizeSupportUnknown): the log says the file was skipped and why;
    // operationResult is orError (skip on error, the item marked caSkip) or orAborted.
    static void SkipForLackOfRoom(TZelvoProgress *process,
                                  TZelvoFile *source,
                                  TConfirmationType type,
                                  TZelvoNonStopError nonStopError,
                                  TZelvoOperationResult &operationResult);
    // orSuccess, unless source is a folder that the destination folder is, or lies in, also when
    // reached through links or bind mounts: then the user is told, and the item must not move or
    // be copied (orFatal: skip it; orAborted: stop).
    static TZelvoOperationResult CheckMoveDestination(TZelvoProgress *process,
                                                      TZelvoFolder *sourceFolder,
                                                      TZelvoFolder *destinationFolder,
                                                      TZelvoFile *source);
    // The decision for a source whose destination exists, without touching files. Without
    // logOverwrite a decided overwrite is not logged: the caller logs it once it has written.
    static TConfirmationAction PreCheckDestination(TZelvoProgress *process,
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
                                                   bool logOverwrite = true);
    // The same at copy time, for an existing destination: true when the copy may go ahead now
    // (into a new numbered name when mustRename). The destination may be deleted here only for an
    // ignored name; an answered overwrite leaves the old file for the copy to replace.
    // After CheckDestination refused a destination: without questions (nonStop) the source's mark
    // decides, as the log says: caRename writes under a new name (mustRename), caOverwrite over
    // the old file; anything else, or a failed check, leaves the item out.
    static bool DecideByMark(const TZelvoFile *source,
                             TZelvoOperationResult checkResult,
                             bool nonStop,
                             bool &mustRename);
    static bool CheckDestination(TZelvoProgress *process,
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
                                 bool logOverwrite = true);
    // Decides once for every undecided item of sourceFolder against the file-system folder
    // destination; with updateDestination the skipped items leave sourceFolder (in one pass), and
    // so do the items below a folder that failed. orError: some items failed (they are skipped,
    // the rest may go on); orAborted; orFatal: the destination cannot be identified.
    // Each item's destination is looked at once (LookUpDestination), and the destination's volume
    // is asked for its free space once for the whole check (TCheckedDestinationFolder); an item
    // left undecided had nothing at its destination.
    static TZelvoOperationResult CheckAndQueryDestinations(TZelvoProgress *process,
                                                           TZelvoFolder *sourceFolder,
                                                           const QString &destination,
                                                           const QString &specification,
                                                           TZelvoOperationType operationType,
                                                           bool onlyNewerFiles,
                                                           bool updateDestination,
                                                           bool nonStop,
                                                           TZelvoNonStopError nonStopError,
                                                           TZelvoNonStopConflict nonStopConflict,
                                                           bool logOverwrite = true);
    // orSuccess: the item may be deleted; orError: leave it (a protected item the user kept).
    static TZelvoOperationResult
    PreDeleteFile(TZelvoProgress *process, TZelvoFile *source, bool yesToAll);
    // Deletes the item through its folder (sourceFolder, or its parent's folder when null): to the
    // trash with an undo step when recycle, else for good. panelUpdate reports the deletion. Where
    // no trash can take the item, AllowDeleteWithoutTrash decides (nonStop: asking nothing).
    static TZelvoOperationResult DeleteFile(TZelvoProgress *process,
                                            TZelvoFolder *sourceFolder,
                                            TZelvoFile *source,
                                            bool silent,
                                            bool recycle,
                                            bool panelUpdate,
                                            bool nonStop = false);
    // The undo history's own way to the trash, tried when the folder could not trash the item.
    static TZelvoOperationResult DeleteLongFile(TZelvoProgress *process, TZelvoFile *source);
    // For an entry at path that is to go to the trash: orSuccess with forGood false when its volume
    // has a trash this user can use; otherwise the user is asked once per run (the answers of
    // kConfirmationsNoTrash; the log says why): orSuccess with forGood true for yes, orError for
    // no (the entry stays; logged), orAborted. Non-stop mode asks nothing and keeps the entry.
    static TZelvoOperationResult AllowDeleteWithoutTrash(TZelvoProgress *process,
                                                         const QByteArray &path,
                                                         TZelvoOperationType operationType,
                                                         bool nonStop,
                                                         bool &forGood);

    // What is at a destination path: its item, or null when there is nothing (one look, links not
    // followed; FileCopyFault step LookUpDestination).
    static std::unique_ptr<TZelvoDiskFile> LookUpDestination(const QByteArray &path);

    // Removes from files, in one pass, every item for which drop answers true (called once per
    // index, in order), freeing it; the others keep their order and relative folders.
    static void RemoveFiles(TZelvoFileCollection &files, const std::function<bool(int)> &drop);

    // Whether two items are the same entry on the disk: equal unified paths, or for file-system
    // items the same device and inode of the entries themselves (links not followed at the end),
    // which finds hard links, bind mounts and folders reached through links.
    static bool IsSameItem(const TZelvoFile *source, const TZelvoFile *destination);
    // Whether the file-system folder destinationPath is folderPath itself or lies below it,
    // comparing canonical paths, the device and inode of every folder above destinationPath, and
    // the places both have on their volume (a bind mount shows a folder of its volume elsewhere:
    // the mount's root in mountinfo says which).
    static bool IsFolderInside(const QByteArray &folderPath, const QByteArray &destinationPath);
};
