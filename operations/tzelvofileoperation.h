#pragma once

#include "operations/filecopyfaults.h"
#include "operations/tzelvoitemoperation.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <sys/stat.h>

class TZelvoFile;
class TZelvoFolder;

// The common base of the file-system copy and move: the single-file copy routine, the single-item
// move routine, the copy-verify-delete move across volumes, and the elevation test.
//
// Copying a file: the data goes in 1 MiB blocks (copy_file_range, or read and write through a
// per-thread buffer where the kernel refuses it) into a new file without a name in the destination
// folder (O_TMPFILE; a hidden ".zelvo-*.part" name where the file system cannot do that), which
// gets the source's extended attributes ("user.*" and access control lists), mode and times, and
// only then its name; an existing destination is replaced only then, so the old file is never gone
// before the new one is complete, and a failed, aborted or killed copy leaves nothing under the
// name. Hidden names a killed copy left go at the next copy into that folder once a day old. Every
// step is relative to the destination folder opened once. Symbolic links are copied as links,
// their targets never followed; FIFOs and devices are made anew. Names are bytes throughout, so
// names that are not UTF-8 pass.
//
// Each destination is looked at once in a run: by the check of the whole run (which also asks the
// destination's volume for its free space once), or by the rename of a whole item. An undecided
// item is then copied or renamed without replacing anything; should something have taken its name
// since (another program, or an earlier item under the same mask), that is decided when the copy
// or rename meets it, as the check would have decided it.
//
// A copy belongs to whoever copies, without set-user or set-group bits unless owner and group are
// the source's; a move keeps owner and group where it may. What could not be kept goes to the
// log. Folders are made private (0700), filled, and given their source's attributes and times
// after their contents (FinishFolders). A move across volumes deletes the source only when it is
// still the version that was copied.
//
// The process's thread runs everything; questions go through the process.
class TZelvoFileOperation : public TZelvoItemOperation
{
public:
    explicit TZelvoFileOperation(TZelvoBaseProcess *process);
    ~TZelvoFileOperation() override;
    TZelvoFileOperation(const TZelvoFileOperation &) = delete;
    TZelvoFileOperation &operator=(const TZelvoFileOperation &) = delete;

    // {ooIncludeSubfolders}.
    TZelvoOperationOptions GetDefaultOperationOptions() const override;
    using TZelvoOperation::GetDefaultOperationOptions;
    // A move, delete or new folder whose source folder needs administrator rights, or any other
    // type but delete, file list and new text file whose destination folder needs them.
    bool RequireElevation() const override;

    // Copies one disk item to destPath under the decision marked in the source item.
    // options are the operation options; panelUpdate reports the new file to the change hub.
    TZelvoOperationResult CopyFileItem(TZelvoFolder *sourceFolder,
                                       TZelvoFile *source,
                                       QByteArray destPath,
                                       TZelvoOperationOptions options,
                                       bool panelUpdate);
    // Moves one item with the system's rename; needCopy is set when the item must be copied and
    // deleted instead (another volume, or a folder that merges into an existing one).
    TZelvoOperationResult MoveFileItem(TZelvoFolder *sourceFolder,
                                       TZelvoFile *source,
                                       QByteArray destPath,
                                       bool panelUpdate,
                                       bool &needCopy);
    // Copies, checks the copy against the source, then deletes the source.
    TZelvoOperationResult MoveOrCopyItem(TZelvoFolder *sourceFolder,
                                         TZelvoFile *source,
                                         const QByteArray &destPath,
                                         TZelvoOperationOptions options,
                                         bool panelUpdate);

    // The destination path of the source's item at index: the destination folder, the
    // specification applied to the item's path relative to the source folder.
    QByteArray DestinationPathOf(const TZelvoFileCollection &files, int index) const;

    // Bytes the single-file copy writes into each new file before the source's bytes (the
    // extractor in front of a self-extracting archive). A file that gets them becomes executable
    // where it is readable.
    QByteArray SFXBuffer;

protected:
    // Text of the progress bar while the items are checked.
    static constexpr int kTextChecking = 40258;
    // From this many items on the views get one refresh instead of a report per file.
    static constexpr int kReportEachFileBelow = 100;
    // A symbolic link (copied and moved as a link, never followed).
    static bool IsLinkItem(const TZelvoFile *item);
    // Shows "Checking..." on the progress bar while the items are checked.
    void ShowCheckingProgress();

private:
    // An existing destination: asks the conflict rule; a rename takes the next free name, a
    // "yes" marks the destination for replacing once the copy is complete. False: stop with result.
    bool resolveConflict(TZelvoFolder *sourceFolder,
                         TZelvoFile *source,
                         TZelvoFile *destination,
                         QByteArray &destPath,
                         bool &replace,
                         TZelvoOperationResult &result);

protected:
    // Creates a destination folder with every missing parent; each folder made is an undo step.
    // 0 or the errno.
    int ForceDestinationFolder(const QByteArray &path);
    // The folder of the folder item source at destPath: made private (0700) when missing, to get
    // its source's attributes from FinishFolders; a folder that exists stays as it is. moving keeps
    // the owner. 0 or the errno.
    int CopyFolderItem(TZelvoFile *source, const QByteArray &destPath, bool moving);
    // Gives the folders made by CopyFolderItem their sources' extended attributes, mode, owner (a
    // move) and times; called once their contents are copied, also after an abort.
    void FinishFolders();
    // Copies one file, link or special file from sourcePath to destPath (which must not exist
    // unless replace). sourceStat receives the source as opened. For a move (moving) the data
    // reaches the disk, the owner is kept, and the source must still be the version copied.
    // When something took the name of an undecided source since its destination was looked at,
    // the conflict is decided then, as it would have been before: the copy replaces it, takes a
    // new name (destPath receives it), or is dropped; named tells whether the copy has a name.
    TZelvoOperationResult CopyEntry(TZelvoFolder *sourceFolder,
                                    TZelvoFile *source,
                                    const QByteArray &sourcePath,
                                    QByteArray &destPath,
                                    bool replace,
                                    bool moving,
                                    struct stat &sourceStat,
                                    bool &named);
    // CopyFileItem's work: the decision marked in the source, the destination folder, the copy,
    // the change report and the undo step. destPath receives the path written; copied tells
    // whether a copy was made (not for a skipped item).
    TZelvoOperationResult copyDecided(TZelvoFolder *sourceFolder,
                                      TZelvoFile *source,
                                      QByteArray &destPath,
                                      bool panelUpdate,
                                      bool moving,
                                      struct stat &sourceStat,
                                      bool &copied);
    // ReportError, and the message in the log too when the user was asked.
    TZelvoOperationResult Fail(const QString &message, const QString &checkKey);
    bool NonStop() const;

private:
    struct TCopyJob;
    // The steps of CopyEntry; each reports its own failure.
    TZelvoOperationResult openSource(TCopyJob &job);
    TZelvoOperationResult pinDestinationFolder(TCopyJob &job);
    TZelvoOperationResult createOutput(TCopyJob &job);
    TZelvoOperationResult writeFileCopy(TCopyJob &job);
    TZelvoOperationResult makeEntryCopy(TCopyJob &job);
    TZelvoOperationResult checkSourceUnchanged(TCopyJob &job);
    // taken: the name is taken, nothing was replaced, and the copy is left unnamed (only asked
    // for by mayBeTaken; otherwise that is a failure).
    TZelvoOperationResult giveName(TCopyJob &job, bool mayBeTaken, bool &taken);
    // The destination of an undecided item is looked at and decided: false with result when the
    // item must not go on (skipped, failed, aborted); otherwise replace or a new destPath. A move
    // (rename) onto the source itself is refused with a message.
    bool decideDestination(TZelvoFolder *sourceFolder,
                           TZelvoFile *source,
                           QByteArray &destPath,
                           bool renaming,
                           bool &replace,
                           TZelvoOperationResult &result);
    // Whether the entry at sourcePath lies on another device than destPath's folder: a rename
    // cannot move it (the folder's device is kept for the next item).
    bool onOtherDevice(const QByteArray &sourcePath, const QByteArray &destPath);
    // Owner (moving), extended attributes (from sourceFd, when not -1), mode and times of the
    // source for the entry name in dirFd (an empty name: dirFd itself); what cannot be kept is
    // logged under shown.
    void keepAttributes(int sourceFd,
                        int dirFd,
                        const QByteArray &name,
                        const struct stat &sourceStat,
                        bool moving,
                        const QString &shown);

    struct TPendingFolder
    {
        QByteArray path;
        QByteArray sourcePath;
        struct stat sourceStat;
        bool moving;
    };

    QByteArray fVerifiedFolder;       // the destination folder known to exist (the last one used)
    QSet<QByteArray> fCleanedFolders; // destination folders freed of stale temporary files
    QByteArray fPinnedFolder;         // the destination folder of the last copy, open in
    int fPinnedFolderFd = -1;         // fPinnedFolderFd (O_PATH)
    QList<TPendingFolder> fPendingFolders; // made by CopyFolderItem, waiting for FinishFolders
    QByteArray fDeviceFolder;              // the destination folder whose device is fDevice
    dev_t fDevice = 0;
};

// Registers the copy class, then the move class, with the operation handler (module start-up).
void RegisterFileOperations();
