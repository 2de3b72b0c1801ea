#pragma once

#include "operations/tzelvoitemoperation.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class TTreeFilerNode;
class TZelvoArchiveOptions;
class TZelvoFile;
class TZelvoFilter;

// The item operations: they work through the folder model's operations (create folder, delete,
// attributes, dates, get and put) and so serve every kind of folder alike. Together with the
// exchange copy and move (operations/tzelvoexchangeoperation.h) and the operations inside
// storages (operations/zelvostorageoperations.h) they are registered by RegisterItemOperations.
//
// Every step runs on the process's thread, except the new folder (ooExecuteInMainThread).

namespace itemoperations {

// The part of the item's name after its last "/" or ":".
QString ShortName(const TZelvoFile *item);
// The folder's path for progress texts: its file-system path, or its unified path when it has
// none.
QString FolderText(const TZelvoFolder *folder);
// Whether the folder item holds nothing now: asked of the item, and where it cannot tell, its
// folder is listed. Unknown counts as not empty, so that nothing unseen goes with it.
bool FolderIsEmpty(TZelvoFile *item);

// Options frames live in the user-interface library; it fills these when the program registers
// its modules. Empty: the classes offer no frame and keep their own settings.
struct TItemOperationFrames
{
    // An attributes frame showing the one item (null: several items; boxes grayed, date now);
    // fat: every item is on a FAT volume, so system and archive can be set.
    std::function<QObject *(const TZelvoFile *singleItem, bool fat)> MakeAttributesFrame;
    // Reads an attributes frame: the attributes to set and to clear, the new date (invalid: keep)
    // and whether folders get them too. False when frame is not one.
    std::function<bool(QObject *frame,
                       TZelvoFileAttributes &toSet,
                       TZelvoFileAttributes &toClear,
                       QDateTime &date,
                       bool &folders)>
        ReadAttributesFrame;
    // A link frame; its symbolic-link box is enabled only when both folders are on the disk.
    std::function<QObject *(bool sourceIsFileSystem, bool destinationIsFileSystem)> MakeLinkFrame;
    // Whether the frame asks for symbolic links; false when frame is not a link frame.
    std::function<bool(QObject *frame, bool &symbolicLink)> ReadLinkFrame;
    // A frame choosing a folder icon (null: none offered); its chosen icon path.
    std::function<QObject *()> MakeFolderIconFrame;
    std::function<bool(QObject *frame, QString &iconPath)> ReadFolderIconFrame;
    // Gives a new folder its icon.
    std::function<void(const QString &folderPath, const QString &iconPath)> SetFolderIcon;
    // A frame choosing the format of a new archive, its level, password and whether the sources
    // go into it; the remembered choice of configuration (may be null) preselected.
    std::function<QObject *(TTreeFilerNode *configuration)> MakeCompressionFrame;
    // A copy of the format the frame shows chosen, with its level, password and move choice; the
    // choice written to configuration when given. Null when frame is not one or offers none.
    std::function<std::unique_ptr<TZelvoArchiveOptions>(QObject *frame,
                                                        TTreeFilerNode *configuration)>
        ReadCompressionFrame;
};
// Main thread: set at registration.
void SetItemOperationFrames(TItemOperationFrames frames);
const TItemOperationFrames &ItemOperationFrames();

} // namespace itemoperations

// A new folder named by the destination specification in the destination folder. Runs on the
// main thread after its dialog. A folder that cannot be made (an existing one among them) is
// shown with its reason, the existing folder highlighted, and the run ends in error.
class TZelvoCreateFolderOperation : public TZelvoOperation
{
    ZELVO_OPERATION_CLASS(TZelvoCreateFolderOperation)

public:
    explicit TZelvoCreateFolderOperation(TZelvoBaseProcess *process);

    using TZelvoOperation::GetOperationExOptions;
    using TZelvoOperation::GetOperationInfo;
    TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType operation,
                                             bool quick,
                                             TZelvoFolder *sourceFolder,
                                             TZelvoFolder *destinationFolder,
                                             const QString &destinationText) const override;
    TZelvoOperationOptions GetAvailableOperationOptions() const override;
    TZelvoOperationExOptions
    GetOperationExOptions(const TZelvoOperationConfig &config) const override;
    // "Create a new folder in docs" in every form: the sentence names the folder, never the
    // item that had the focus or a count.
    QString GetOperationInfo(const TZelvoOperationConfig &config,
                             TZelvoInformationOption option) const override;
    QObject *GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                             TTreeFilerNode *configuration) const override;
    void ReadOptionsFrame(QObject *frame, TTreeFilerNode *configuration) override;
    TZelvoOperationResult Execute() override;

    QString FolderIconPath() const { return fFolderIconPath; }
    void SetFolderIconPath(const QString &value) { fFolderIconPath = value; }

private:
    QString fFolderIconPath;
};

// Deletes the selection item by item (folders that delete single items), to the trash (prepared
// and finalised around a complete walk) or for good. See DeleteItems.
class TZelvoItemDeleteOperation : public TZelvoItemOperation
{
    ZELVO_OPERATION_CLASS(TZelvoItemDeleteOperation)

public:
    explicit TZelvoItemDeleteOperation(TZelvoBaseProcess *process);

    using TZelvoOperation::GetAvailableOperationOptions;
    using TZelvoOperation::GetOperationExOptions;
    TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType operation,
                                             bool quick,
                                             TZelvoFolder *sourceFolder,
                                             TZelvoFolder *destinationFolder,
                                             const QString &destinationText) const override;
    TZelvoOperationOptions GetAvailableOperationOptions() const override;
    TZelvoOperationOptions
    GetAvailableOperationOptions(const TZelvoOperationConfig &config) const override;
    TZelvoOperationExOptions
    GetOperationExOptions(const TZelvoOperationConfig &config) const override;
    TZelvoOperationOptions GetDefaultOperationOptions() const override;
    // A delete to the trash works on the items as selected; any other may take the expanded list.
    bool AllowExpandedSource() const override;
    TZelvoOperationResult Prepare() override;
    TZelvoOperationResult Execute() override;

    // The deletion walk over folder's items, for operation's process and options, in the first way
    // that applies:
    //   - canDeleteItem: item by item through OperationDeleteItem, last first; an item the folder
    //     refuses is reported and makes the result orError;
    //   - allowUndo: to the trash, last first, between OperationPrepare and OperationFinalize (only
    //     a complete walk finalises); orError once any item failed;
    //   - otherwise for good: files first (a filter takes the items it refuses out of the list,
    //     untouched), then the folders, last first. When expanded (the list holds the folders'
    //     content) a folder is removed only when it is empty, so that nothing the walk kept goes
    //     with it. orError once any item failed; an empty walk is a success.
    // orFatal and orAborted end a walk at once.
    static TZelvoOperationResult DeleteItems(TZelvoOperation &operation,
                                             TZelvoFolder *folder,
                                             const TZelvoFilter *filter,
                                             bool canDeleteItem,
                                             bool allowUndo,
                                             bool expanded);

private:
    // Whether the list holds the folders' content (expanded here or by the dialog).
    bool fExpanded = false;
};

// Sets attributes and the last-write time of the selection. Attributes without a meaning on Linux
// (system, archive) and a creation time are reported per item as not supported and change nothing.
class TZelvoAttributesOperation : public TZelvoItemOperation
{
    ZELVO_OPERATION_CLASS(TZelvoAttributesOperation)

public:
    explicit TZelvoAttributesOperation(TZelvoBaseProcess *process);

    using TZelvoOperation::GetOperationExOptions;
    TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType operation,
                                             bool quick,
                                             TZelvoFolder *sourceFolder,
                                             TZelvoFolder *destinationFolder,
                                             const QString &destinationText) const override;
    TZelvoOperationOptions GetAvailableOperationOptions() const override;
    TZelvoOperationExOptions GetOperationExOptions() const override;
    TZelvoOperationOptions GetDefaultOperationOptions() const override;
    QObject *GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                             TTreeFilerNode *configuration) const override;
    void ReadOptionsFrame(QObject *frame, TTreeFilerNode *configuration) override;
    TZelvoOperationResult Prepare() override;
    TZelvoOperationResult Execute() override;

    // The item's attributes with fSetAttributes added and fClearAttributes taken away, and the
    // date; each change that fails is reported. orError when any did, orAborted when the user
    // stopped.
    TZelvoOperationResult ApplyAttributes(TZelvoFolder *folder, TZelvoFile *item);

    TZelvoFileAttributes SetAttributes() const { return fSetAttributes; }
    void SetSetAttributes(TZelvoFileAttributes value) { fSetAttributes = value; }
    TZelvoFileAttributes ClearAttributes() const { return fClearAttributes; }
    void SetClearAttributes(TZelvoFileAttributes value) { fClearAttributes = value; }
    bool SetFolderAttributes() const { return fSetFolderAttributes; }
    void SetSetFolderAttributes(bool value) { fSetFolderAttributes = value; }
    // Invalid: the date stays.
    QDateTime NewDateTime() const { return fNewDateTime; }
    void SetNewDateTime(const QDateTime &value) { fNewDateTime = value; }
    // A creation time cannot be set on Linux: asking for one is reported per item.
    QDateTime NewCreationTime() const { return fNewCreationTime; }
    void SetNewCreationTime(const QDateTime &value) { fNewCreationTime = value; }

private:
    TZelvoFileAttributes fSetAttributes;
    TZelvoFileAttributes fClearAttributes;
    bool fSetFolderAttributes = false;
    QDateTime fNewDateTime;
    QDateTime fNewCreationTime;
};

// Makes a link to each item in the destination folder: a symbolic link, or a link file
// ("name.desktop") that desktops open as the place it names. A new link never replaces an
// existing entry: it takes the next numbered name ("report(2).desktop").
class TZelvoShellLinkOperation : public TZelvoItemOperation
{
    ZELVO_OPERATION_CLASS(TZelvoShellLinkOperation)

public:
    explicit TZelvoShellLinkOperation(TZelvoBaseProcess *process);

    TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType operation,
                                             bool quick,
                                             TZelvoFolder *sourceFolder,
                                             TZelvoFolder *destinationFolder,
                                             const QString &destinationText) const override;
    TZelvoOperationOptions GetAvailableOperationOptions() const override;
    TZelvoOperationOptions GetDefaultOperationOptions() const override;
    QObject *GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                             TTreeFilerNode *configuration) const override;
    void ReadOptionsFrame(QObject *frame, TTreeFilerNode *configuration) override;
    TZelvoOperationResult Prepare() override;
    TZelvoOperationResult Execute() override;

    TZelvoOperationResult CreateShellLinkFor(TZelvoFile *item, TZelvoFolder *folder);
    TZelvoOperationResult CreateSymbolicLinkFor(TZelvoFile *item, TZelvoFolder *folder);
    // A symbolic link at linkName to target; false (errno in error) when either is empty or the
    // link cannot be made. Never replaces an entry.
    static bool CreateSymLink(const QString &linkName, const QString &target, int &error);

    bool CreateSymbolicLinks() const { return _CreateSymLink; }
    void SetCreateSymbolicLinks(bool value) { _CreateSymLink = value; }

private:
    // The free path for a new link: path, else its next numbered name.
    static QString freeLinkPath(const QString &path);

    bool _CreateSymLink = false;
};

// Registers the item, exchange and storage operation classes with the operation handler in their
// order: exchange copy, exchange move, create folder, item delete, attributes, storage get, put,
// new text file, delete, archive, unarchive, shell link. The program calls it before the file copy
// and move register (RegisterFileOperations), so that those win among equal answers.
void RegisterItemOperations();
