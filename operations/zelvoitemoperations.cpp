/*
 * Carries out work on listed folder items: making a folder, deleting, changing attributes and
 * making links, and registers these operations with the global handler along with others.
 * CanHandle says whether an operation fits the folders; the option methods and frames collect the
 * choices; Prepare may expand folders into their content and sets the totals; Execute then walks
 * the source list and reports step by step. A failed item is usually recorded as orError and the
 * walk goes on, while orAborted and orFatal end it. The option frames come from one shared set of
 * callbacks, which may be empty.
 */
#include "operations/zelvoitemoperations.h"

#include "filesystem/desktoplinkfiles.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofilter.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/languages.h"
#include "foundation/pathhelpers.h"
#include "foundation/settingsfolder.h"
#include "operations/toperationgeneric.h"
#include "operations/tzelvobaseprocess.h"
#include "operations/tzelvoexchangeoperation.h"
#include "operations/tzelvofileoperation.h"
#include "operations/tzelvooperationconfig.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/zelvostorageoperations.h"
#include "platform/entrypaths.h"
#include "platform/rawfiles.h"

#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace itemoperations {

namespace itemops {

// These are numbers for GetLangText, and the arguments have to fit the text behind each one.
// kTextPreparing, kTextDeleting and kTextFolderNotCreated are used as they are,
// kTextAttributeUnsupported is given an item name and an attribute name, and the others get a
// single name.
constexpr int kTextPreparing = 40258;
constexpr int kTextDeleting = 40098;
constexpr int kTextFolderNotCreated = 40473;
constexpr int kTextDeleteFailed = 40474;
constexpr int kTextAttributeUnsupported = 42160;
constexpr int kTextCreationTimeUnsupported = 42161;
constexpr int kTextAttributesFailed = 42162;
constexpr int kTextDateFailed = 42163;
constexpr int kTextLinkFailed = 42164;
constexpr int kTextFolderNotEmpty = 42169;

// The attributes a file-system item can change on Linux: read-only (the write bits) and hidden.
const TZelvoFileAttributes kLinuxAttributes{waReadOnly, waHidden};
// And on a FAT volume, whose driver keeps system and archive marks.
const TZelvoFileAttributes kFatAttributes{waReadOnly, waHidden, waSystem, waArchive};

// The one set of frame callbacks, built on the first call. SetItemOperationFrames writes it and
// ItemOperationFrames reads it, so both have to go through this function.
TItemOperationFrames &frames()
{
    static TItemOperationFrames instance;
    return instance;
}

// The text for an attribute in messages. The link mark has a fixed text instead of a language
// number, and a value outside the switch gives an empty string.
QString attributeName(TZelvoFileAttribute attribute)
{
    switch (attribute) {
    case waReadOnly:
        return GetLangText(40228);
    case waHidden:
        return GetLangText(40227);
    case waSystem:
        return GetLangText(40226);
    case waFolder:
        return GetLangText(40230);
    case waArchive:
        return GetLangText(40229);
    case waLink:
        return QStringLiteral("Link");
    }
    return QString();
}

// A null folder counts as holding nothing, so the CanHandle methods can call this before they
// touch the source folder.
bool holdsItems(const TZelvoFolder *folder)
{
    return folder && folder->Count() > 0;
}

// Shows the preparing text with no item, source or destination, since none is being worked on yet.
// Without a process there is no progress display, and the call does nothing.
void preparingLine(TZelvoBaseProcess *process)
{
    if (!process)
        return;
    const QString verb = GetLangText(kTextPreparing);
    process->SafeUpdateProgressItem(verb + QStringLiteral("..."), verb, QString(), QString(), {});
}

} // namespace itemops

// Cuts the name after its last '/' or ':', whichever comes later: "docs/a.txt" gives "a.txt", and
// a name with neither comes back whole. A null item gives an empty string.
QString ShortName(const TZelvoFile *item)
{
    if (!item)
        return QString();
    const QString name = item->GetName();
    const qsizetype at = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u':'));
    return at < 0 ? name : name.mid(at + 1);
}

// Prefers the file-system path and falls back to ZelvoPath for a folder that has none. A null
// folder, or one without an item of its own, gives an empty string.
QString FolderText(const TZelvoFolder *folder)
{
    if (!folder || !folder->Folder())
        return QString();
    const QString path = folder->Folder()->GetFileSystemPath();
    return path.isEmpty() ? folder->Folder()->ZelvoPath() : path;
}

// Answers true only when the folder is known to be empty. Null, an item that is no folder, an
// unreadable folder and a failed listing all give false, so DeleteItems keeps a folder in doubt
// instead of removing it.
bool FolderIsEmpty(TZelvoFile *item)
{
    if (!item || !item->IsFolder())
        return false;
    switch (item->GetFilesContent()) {
    case wfcEmpty:
        return true;
    case wfcFiles:
        return false;
    case wfcUnknown:
        break;
    }
    // A disk folder that could not be probed is not looked at again: it was unreadable.
    if (item->IsFileSystem())
        return false;
    // The content is unknown and the item is not on the disk, so the folder has to be opened and
    // counted.
    TZelvoFolderPtr folder(GlobalFolders().CreateFolder(item, false, false));
    if (!folder)
        return false;
    try {
        // A listing that failed can also show a count of 0, so the count is believed only after
        // OpenFolder succeeded and ListingFailed is false.
        const bool opened = folder->OpenFolder({eoIgnoreLinks});
        return opened && !folder->ListingFailed() && folder->Count() == 0;
    } catch (const std::exception &error) {
        // The exception stops here, because callers ask a yes or no question in the middle of a
        // walk. The folder then counts as not empty.
        qWarning("A folder could not be listed: %s", error.what());
        return false;
    }
}

// Replaces the whole set, so a callback left empty in value is empty afterwards even if it was set
// before.
void SetItemOperationFrames(TItemOperationFrames value)
{
    itemops::frames() = std::move(value);
}

// Every member has to be tested before it is called, as the operations below do: until
// SetItemOperationFrames has run, all the callbacks are empty.
const TItemOperationFrames &ItemOperationFrames()
{
    return itemops::frames();
}

} // namespace itemoperations

using namespace itemoperations;

// --- TZelvoCreateFolderOperation ---

TZelvoCreateFolderOperation::TZelvoCreateFolderOperation(TZelvoBaseProcess *process)
    : TZelvoOperation(process)
{}

// The source folder is the place where the new folder is made, so its capability decides. No
// destination folder is needed.
TZelvoOperationCanHandleResult TZelvoCreateFolderOperation::CanHandle(TZelvoOperationType operation,
                                                                      bool,
                                                                      TZelvoFolder *sourceFolder,
                                                                      TZelvoFolder *,
                                                                      const QString &) const
{
    if (operation != otNewFolder || !sourceFolder)
        return chrNo;
    return sourceFolder->OperationCapabilities(nullptr).contains(ocCanCreateFolder) ? chrFast
                                                                                    : chrNo;
}

TZelvoOperationOptions TZelvoCreateFolderOperation::GetAvailableOperationOptions() const
{
    return {};
}

TZelvoOperationExOptions
TZelvoCreateFolderOperation::GetOperationExOptions(const TZelvoOperationConfig &config) const
{
    // A new folder is made in the folder, whatever item has the focus there: its sentences name
    // the folder alone, never an item or a count.
    TZelvoOperationExOptions options{
        ooDestinationSpecification, ooExecuteInMainThread, ooNoSourceSelection};
    // Undo is offered only where the new folder lands on the disk.
    if (config.SourceFolder && config.SourceFolder->IsFileSystem())
        options.include(ooSupportsUndo);
    return options;
}

// Builds the sentence around the folder's name, or around a general text when there is no name.
// For every option but ioAutomatic a name such as "50%" goes in as "50%%", because the sentence is
// formatted a second time.
QString TZelvoCreateFolderOperation::GetOperationInfo(const TZelvoOperationConfig &config,
                                                      TZelvoInformationOption option) const
{
    QString folder;
    if (config.SourceFolder && config.SourceFolder->Folder())
        folder = config.SourceFolder->Folder()->GetName();
    if (folder.isEmpty())
        folder = GetLangText(40391);
    // The single and multiple forms are formatted once more later (with an item name or a
    // count that they no longer ask for), which shows a "%" of the name once.
    else if (option != ioAutomatic)
        folder.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return FormatLangArg(GetOperationText(config, ottDialogSingle), folder);
}

// A null result means that there is no frame. The icon choice needs a folder on the disk and a
// registered callback to build the frame.
QObject *TZelvoCreateFolderOperation::GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                                                      TTreeFilerNode *) const
{
    if (!config.SourceFolder || !config.SourceFolder->IsFileSystem()
        || !ItemOperationFrames().MakeFolderIconFrame)
        return nullptr;
    return ItemOperationFrames().MakeFolderIconFrame();
}

void TZelvoCreateFolderOperation::ReadOptionsFrame(QObject *frame, TTreeFilerNode *configuration)
{
    TZelvoOperation::ReadOptionsFrame(frame, configuration);
    // The path is read into a local first, so a frame that is missing or gives no answer leaves
    // fFolderIconPath as it was.
    QString iconPath;
    if (frame && ItemOperationFrames().ReadFolderIconFrame
        && ItemOperationFrames().ReadFolderIconFrame(frame, iconPath))
        fFolderIconPath = iconPath;
}

// Makes the folder in the destination folder, or in the source folder when there is no
// destination. On success the containers are told of the new item; on failure the item in the way,
// if one came back, is highlighted and the error is shown and logged.
TZelvoOperationResult TZelvoCreateFolderOperation::Execute()
{
    if (fProcess && fProcess->GetAborted())
        return orAborted;
    TZelvoFolder *folder = fDestinationFolder ? fDestinationFolder : fSourceFolder;
    if (!folder)
        return orFatal;
    UpdateProgressItem(fDestinationSpecification,
                       QString(),
                       folder->Folder() ? folder->Folder()->GetName() : QString());
    // OperationCreateFolder can fill created even when it fails, namely with the existing folder
    // in the way. The unique_ptr therefore takes the item at once, and each way out below either
    // frees it or hands it on.
    TZelvoFile *created = nullptr;
    const bool made = folder->OperationCreateFolder(fDestinationSpecification, created, fProcess);
    std::unique_ptr<TZelvoFile> item(created);
    if (made && item) {
        if (!fFolderIconPath.isEmpty() && ItemOperationFrames().SetFolderIcon) {
            // The icon is set before item->Update(), and both come before the containers are told,
            // so that the item is read again with its icon in place.
            ItemOperationFrames().SetFolderIcon(item->GetFileSystemPath(), fFolderIconPath);
            item->Update();
        }
        // The item stays with the unique_ptr here, so the call gets a plain pointer and false as
        // its last argument. The failure branch below releases the item and passes true instead.
        GlobalContainers()->Update(item.get(), utAdded, hlHighlight, -1, false);
        return orSuccess;
    }
    // The folder that stands in the way (an existing one) is shown to the user.
    if (item)
        GlobalContainers()->Update(item.release(), utChanged, hlHighlight, -1, true);
    const QString message
        = GetLangText(itemops::kTextFolderNotCreated) + u'\r' + folder->ErrorMessage();
    // Without a process there is nowhere to show or log the message, and the caller learns of the
    // failure from orError alone.
    if (fProcess) {
        fProcess->SafeShowMessage(message, TMsgDlgType::mtError);
        fProcess->SafeLog(message);
    }
    return orError;
}

// --- TZelvoItemDeleteOperation ---

TZelvoItemDeleteOperation::TZelvoItemDeleteOperation(TZelvoBaseProcess *process)
    : TZelvoItemOperation(process)
{}

// One of the three delete capabilities is enough. Which of them the folder has matters again
// later: Execute and the option methods read them to choose the route and to offer undo.
TZelvoOperationCanHandleResult TZelvoItemDeleteOperation::CanHandle(TZelvoOperationType operation,
                                                                    bool,
                                                                    TZelvoFolder *sourceFolder,
                                                                    TZelvoFolder *,
                                                                    const QString &) const
{
    if (operation != otDelete || !itemops::holdsItems(sourceFolder))
        return chrNo;
    const TZelvoFolderOperationCapabilities capabilities
        = sourceFolder->OperationCapabilities(nullptr);
    return capabilities.contains(ocCanDelete) || capabilities.contains(ocCanDeleteWithUndo)
                   || capabilities.contains(ocCanDeleteItem)
               ? chrSlow
               : chrNo;
}

TZelvoOperationOptions TZelvoItemDeleteOperation::GetAvailableOperationOptions() const
{
    return {ooIncludeSubfolders, ooUseFilters, ooLinked, ooNonStop};
}

// Adds ooAllowUndo to the fixed set only when this source folder can delete with undo, so the
// choice is not offered where it could not be kept.
TZelvoOperationOptions
TZelvoItemDeleteOperation::GetAvailableOperationOptions(const TZelvoOperationConfig &config) const
{
    TZelvoOperationOptions options = GetAvailableOperationOptions();
    if (config.SourceFolder
        && config.SourceFolder->OperationCapabilities(nullptr).contains(ocCanDeleteWithUndo))
        options.include(ooAllowUndo);
    return options;
}

TZelvoOperationExOptions
TZelvoItemDeleteOperation::GetOperationExOptions(const TZelvoOperationConfig &config) const
{
    TZelvoOperationExOptions options{ooDestinationSpecification};
    if (config.SourceFolder
        && config.SourceFolder->OperationCapabilities(nullptr).contains(ocCanDeleteWithUndo))
        options.include(ooSupportsUndo);
    return options;
}

TZelvoOperationOptions TZelvoItemDeleteOperation::GetDefaultOperationOptions() const
{
    return {ooIncludeSubfolders};
}

// A delete with undo hands over each listed item as a whole, so it does not want a list in which
// the folders' content is spelled out.
bool TZelvoItemDeleteOperation::AllowExpandedSource() const
{
    return !fOperationOptions.contains(ooAllowUndo);
}

// Decides whether folders are deleted whole or emptied item by item, and leaves the answer in
// fExpanded for Execute. With fDoExpandFiles set and no filter, fExpanded stays false and a folder
// goes together with its content.
TZelvoOperationResult TZelvoItemDeleteOperation::Prepare()
{
    TZelvoOperationResult result = TZelvoItemOperation::Prepare();
    itemops::preparingLine(fProcess);
    // The option alone is not enough: fFilter may be null, and then nothing is filtered.
    const bool filtered = fOperationOptions.contains(ooUseFilters) && fFilter;
    // A list the dialog expanded holds the folders' content already.
    fExpanded = !fDoExpandFiles && fOperationOptions.contains(ooIncludeSubfolders);
    // A filter must see what lies inside the folders: a folder deleted as a whole would take the
    // files the filter keeps along.
    if (filtered && fDoExpandFiles && !fOperationOptions.contains(ooAllowUndo)) {
        // An abort ends the preparation at once. An orError from the expansion is only remembered,
        // so the items that could be listed are still there for Execute.
        const TZelvoOperationResult expanded = ExpandFiles(nullptr, true);
        if (expanded == orAborted)
            return orAborted;
        // After the expansion the content is in the list only if subfolders were included, so the
        // flag is set again from that option.
        fExpanded = fOperationOptions.contains(ooIncludeSubfolders);
        if (expanded == orError)
            result = orError;
    } else {
        UpdateFileTotals(nullptr);
    }
    return result;
}

// Passes the choices on to DeleteItems. The filter goes along only when its option is on, and
// fExpanded is the value that Prepare left, so Prepare has to run first.
TZelvoOperationResult TZelvoItemDeleteOperation::Execute()
{
    if (!fSourceFolder)
        return orFatal;
    return DeleteItems(*this,
                       fSourceFolder,
                       fOperationOptions.contains(ooUseFilters) ? fFilter.get() : nullptr,
                       fSourceFolder->OperationCapabilities(nullptr).contains(ocCanDeleteItem),
                       fOperationOptions.contains(ooAllowUndo),
                       fExpanded);
}

namespace itemwalk {

// One deletion for good, counted on the bar when it went.
TZelvoOperationResult deleteOne(TZelvoOperation &operation, TZelvoFolder *folder, TZelvoFile *item)
{
    // The fourth argument, false here, is what sets this apart from the undo route in DeleteItems,
    // which passes true.
    const TZelvoOperationResult result = operation.DeleteFile(folder, item, false, false, false);
    if (result == orSuccess && operation.Process())
        operation.Process()->SafeProgress(
            item->GetName(), item->GetSize(), 1, {poDeltaProgress, poStartFile2});
    return result;
}

// The destination text stays empty, since a deleted item goes nowhere that could be named. The
// item's name is cut by ShortName to keep the line short.
void deletingLine(TZelvoOperation &operation, TZelvoFolder *folder, const TZelvoFile *item)
{
    if (!operation.Process())
        return;
    const QString verb = GetLangText(itemops::kTextDeleting);
    operation.Process()->SafeUpdateProgressItem(
        verb, verb, ShortName(item), FolderText(folder), QString());
}

// Asks the containers to refresh the folder's own item, which makes them show what is left after
// the walk. A folder without an item is passed over.
void refreshFolder(TZelvoFolder *folder)
{
    if (folder && folder->Folder())
        GlobalContainers()->Update(folder->Folder(), utRefresh, hlNone, -1, false);
}

// Worse results win: orError over orSuccess; orFatal and orAborted end walks before this.
void combine(TZelvoOperationResult &result, TZelvoOperationResult step)
{
    // The first result that is not orSuccess stays: orSuccess, orError, orSuccess in a row add up
    // to orError.
    if (step != orSuccess && result == orSuccess)
        result = step;
}

} // namespace itemwalk

// Deletes what folder lists, by one of three routes tried in this order: the folder's own item
// delete, the delete with undo, and the delete for good. The process and error reporting come from
// operation, not from fields, so another operation can call it with its own list.
TZelvoOperationResult TZelvoItemDeleteOperation::DeleteItems(TZelvoOperation &operation,
                                                             TZelvoFolder *folder,
                                                             const TZelvoFilter *filter,
                                                             bool canDeleteItem,
                                                             bool allowUndo,
                                                             bool expanded)
{
    TZelvoBaseProcess *process = operation.Process();
    // Without a process nobody can abort, so the answer is then false.
    const auto aborted = [process] {
        return process && process->GetAborted();
    };
    if (!folder)
        return orFatal;

    if (canDeleteItem) {
        TZelvoOperationResult result = orSuccess;
        // Counts down, so that an entry leaving the list at i does not shift the ones still to be
        // visited.
        for (int i = folder->Count() - 1; i >= 0; --i) {
            if (aborted())
                return orAborted;
            TZelvoFile *item = folder->GetFiles(i);
            itemwalk::deletingLine(operation, folder, item);
            if (!folder->OperationDeleteItem(item)) {
                QString message
                    = FormatLangArg(GetLangText(itemops::kTextDeleteFailed), item->GetName());
                if (!folder->ErrorMessage().isEmpty())
                    message += u'\n' + folder->ErrorMessage();
                // ReportError decides how to go on: orAborted ends the walk, and any other answer
                // marks the result as orError and moves to the next item.
                const TZelvoOperationResult reported
                    = operation.ReportError(message, QStringLiteral("DELETE_ERROR"));
                if (reported == orAborted)
                    return orAborted;
                result = orError;
            }
        }
        return result;
    }

    if (allowUndo) {
        TZelvoOperationResult result = orSuccess;
        // Opens the collecting that OperationFinalize closes after the loop. Both calls get the
        // same operation and the same undo flag.
        folder->OperationPrepare(otDelete, true);
        for (int i = folder->Count() - 1; i >= 0; --i) {
            if (aborted())
                return orAborted;
            TZelvoFile *item = folder->GetFiles(i);
            itemwalk::deletingLine(operation, folder, item);
            const TZelvoOperationResult step
                = operation.DeleteFile(folder, item, false, true, false);
            // Returns without OperationFinalize, which leaves the items collected so far where
            // they are.
            if (step == orFatal || step == orAborted)
                return step;
            if (step == orSuccess && process)
                process->SafeProgress(QString(), item->GetSize(), 1, {poDeltaProgress});
            itemwalk::combine(result, step);
        }
        // The trash takes the collected items only now; a walk that stopped early left them all.
        if (!folder->OperationFinalize(otDelete, true)) {
            if (process && !folder->ErrorMessage().isEmpty())
                process->SafeLog(folder->ErrorMessage());
            // The steps may all have succeeded, because they only collected the items. A finalize
            // that fails therefore turns the whole delete into an error.
            result = orError;
        }
        itemwalk::refreshFolder(folder);
        return result;
    }

    TZelvoOperationResult result = orSuccess;
    folder->OperationPrepare(otDelete, false);
    // Runs before both returns below, so that OperationPrepare is matched by OperationFinalize
    // even after an abort. A failed finalize changes only orSuccess, since a worse result must not
    // be overwritten, and the refresh then shows what is left.
    const auto finish = [&] {
        if (!folder->OperationFinalize(otDelete, false) && result == orSuccess)
            result = orError;
        itemwalk::refreshFolder(folder);
    };
    // Files first, the count read afresh: deleted and refused items leave the list.
    for (int i = 0; i < folder->Count();) {
        // The index moves on only past folders; other entries are removed and the next one slides
        // into place. From a.txt, dir, b.txt: a.txt goes at 0, dir is then at 0 and is passed,
        // b.txt goes at 1, and the list ends as dir alone.
        TZelvoFile *item = folder->GetFiles(i);
        if (filter && !filter->Match(*item)) {
            // This takes the entry out of the list, not the item out of its place. A folder the
            // filter turns down leaves too, so the second loop never sees it.
            folder->DeleteFile(i, true);
            continue;
        }
        if (item->IsFolder()) {
            ++i;
            continue;
        }
        // Tested right before a real deletion, after the entries that need no work were passed
        // over.
        if (aborted()) {
            result = orAborted;
            break;
        }
        itemwalk::deletingLine(operation, folder, item);
        const TZelvoOperationResult step = itemwalk::deleteOne(operation, folder, item);
        if (step == orFatal || step == orAborted) {
            result = step;
            break;
        }
        itemwalk::combine(result, step);
        // A file that could not be deleted leaves the list as well; otherwise the loop would try
        // it again without end. Its failure is already kept in result.
        folder->DeleteFile(i, true);
    }
    // After an abort or a fatal error no folder is touched, but the prepared operation is still
    // closed.
    if (result == orFatal || result == orAborted) {
        finish();
        return result;
    }
    // The folders, deepest (last listed) first.
    for (int i = folder->Count() - 1; i >= 0; --i) {
        if (aborted()) {
            result = orAborted;
            break;
        }
        // Only folders are left in the list now. With A listed before A/B, the walk takes A/B
        // first, so A can be empty by the time its turn comes.
        TZelvoFile *item = folder->GetFiles(i);
        itemwalk::deletingLine(operation, folder, item);
        // A folder whose content the walk saw goes only when that content went: what a filter or
        // a refusal kept stays, and so does the folder that holds it.
        if (expanded && !FolderIsEmpty(item)) {
            // The folder is reported with two sentences, the failed delete and the reason, and
            // stays. Its parents then are not empty either and are reported in turn.
            const TZelvoOperationResult step = operation.ReportError(
                FormatLangArg(GetLangText(itemops::kTextDeleteFailed), item->GetName()) + u'\n'
                    + FormatLangArg(GetLangText(itemops::kTextFolderNotEmpty), item->GetName()),
                QStringLiteral("DELETE_ERROR"));
            if (step == orAborted) {
                result = orAborted;
                break;
            }
            itemwalk::combine(result, step);
            continue;
        }
        // Reached with an empty folder, or with expanded false, when the folder is deleted
        // together with whatever it holds.
        const TZelvoOperationResult step = itemwalk::deleteOne(operation, folder, item);
        if (step == orFatal || step == orAborted) {
            result = step;
            break;
        }
        itemwalk::combine(result, step);
    }
    // Has to come before the return, because it can still turn result from orSuccess into orError.
    finish();
    return result;
}

// --- TZelvoAttributesOperation ---

TZelvoAttributesOperation::TZelvoAttributesOperation(TZelvoBaseProcess *process)
    : TZelvoItemOperation(process)
{}

// Needs at least one item and a folder that can set attributes. Folders that contain file-system
// items answer chrFast, others chrSlow.
TZelvoOperationCanHandleResult TZelvoAttributesOperation::CanHandle(TZelvoOperationType operation,
                                                                    bool,
                                                                    TZelvoFolder *sourceFolder,
                                                                    TZelvoFolder *,
                                                                    const QString &) const
{
    if (operation != otAttributes || !itemops::holdsItems(sourceFolder)
        || !sourceFolder->OperationCapabilities(nullptr).contains(ocCanSetAttributes))
        return chrNo;
    return sourceFolder->ContainsFileSystem() ? chrFast : chrSlow;
}

TZelvoOperationOptions TZelvoAttributesOperation::GetAvailableOperationOptions() const
{
    return {ooIncludeSubfolders, ooUseFilters, ooLinked};
}

// ooSupportsUndo is not among them: ApplyAttributes records no undo step for its changes.
TZelvoOperationExOptions TZelvoAttributesOperation::GetOperationExOptions() const
{
    return {ooDestinationSpecification};
}

// Nothing is on at the start, so subfolders are included only when the user asks for it.
TZelvoOperationOptions TZelvoAttributesOperation::GetDefaultOperationOptions() const
{
    return {};
}

QObject *TZelvoAttributesOperation::GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                                                    TTreeFilerNode *) const
{
    if (!ItemOperationFrames().MakeAttributesFrame)
        return nullptr;
    // The frame gets an item only when exactly one is listed and it is not a folder; for several
    // items there is no single set of values to pass.
    const TZelvoFile *single = nullptr;
    if (config.SourceFolder && config.SourceFolder->Count() == 1
        && !config.SourceFolder->GetFiles(0)->IsFolder())
        single = config.SourceFolder->GetFiles(0);
    // True only when the list is not empty and every item has FAT attributes. One item on another
    // kind of volume ends the loop with false.
    bool fat = config.SourceFolder && config.SourceFolder->Count() > 0;
    for (int i = 0; fat && i < config.SourceFolder->Count(); ++i)
        fat = HasFatAttributes(*config.SourceFolder->GetFiles(i));
    return ItemOperationFrames().MakeAttributesFrame(single, fat);
}

void TZelvoAttributesOperation::ReadOptionsFrame(QObject *frame, TTreeFilerNode *configuration)
{
    TZelvoItemOperation::ReadOptionsFrame(frame, configuration);
    if (!frame || !ItemOperationFrames().ReadAttributesFrame)
        return;
    // The answers go into locals first, so a frame that cannot be read leaves the earlier choices
    // in the fields untouched.
    TZelvoFileAttributes toSet;
    TZelvoFileAttributes toClear;
    QDateTime date;
    bool folders = false;
    if (!ItemOperationFrames().ReadAttributesFrame(frame, toSet, toClear, date, folders))
        return;
    // The folder mark is what an item is, not a choice.
    fSetAttributes = toSet - TZelvoFileAttributes{waFolder};
    fClearAttributes = toClear - TZelvoFileAttributes{waFolder};
    fNewDateTime = date;
    fSetFolderAttributes = folders;
}

// Folders are expanded whenever fDoExpandFiles asks for it, filter or not, because ApplyAttributes
// changes one listed item at a time and does not go into folders itself.
TZelvoOperationResult TZelvoAttributesOperation::Prepare()
{
    TZelvoOperationResult result = TZelvoItemOperation::Prepare();
    itemops::preparingLine(fProcess);
    if (fDoExpandFiles) {
        const TZelvoOperationResult expanded = ExpandFiles(nullptr, true);
        if (expanded == orAborted)
            return orAborted;
        if (expanded == orError)
            result = orError;
    } else {
        UpdateFileTotals(nullptr);
    }
    return result;
}

// Applies the chosen changes to each listed item, last one first. An item that fails leaves
// orError behind and the walk goes on; only orAborted and orFatal stop it.
TZelvoOperationResult TZelvoAttributesOperation::Execute()
{
    if (!fSourceFolder)
        return orFatal;
    TZelvoOperationResult result = orSuccess;
    for (int i = fSourceFolder->Count() - 1; i >= 0; --i) {
        if (fProcess && fProcess->GetAborted())
            return orAborted;
        TZelvoFile *item = fSourceFolder->GetFiles(i);
        // Passes over the folder itself. Items from inside it are entries of their own and still
        // get their turn.
        if (item->IsFolder() && !fSetFolderAttributes)
            continue;
        UpdateProgressItem(ShortName(item), FolderText(fSourceFolder), QString());
        const TZelvoOperationResult step = ApplyAttributes(fSourceFolder, item);
        if (step == orAborted || step == orFatal)
            return step;
        itemwalk::combine(result, step);
    }
    return result;
}

// Changes one item in steps: it works out the wanted marks, drops those the volume cannot keep,
// then sets the marks and the date. The steps are independent, so a failed one is reported and the
// next is still tried unless the user aborts.
TZelvoOperationResult TZelvoAttributesOperation::ApplyAttributes(TZelvoFolder *folder,
                                                                 TZelvoFile *item)
{
    TZelvoOperationResult result = orSuccess;
    // Reports a message and keeps the worst outcome in result. It cannot leave the method by
    // itself, so the callers test for orAborted after it.
    const auto fail = [&](const QString &message) {
        if (ReportError(message, QStringLiteral("ATTRIBUTES_ERROR")) == orAborted)
            result = orAborted;
        else if (result == orSuccess)
            result = orError;
    };

    // Starts from the present marks, so those in neither set stay as they are. With hidden
    // present, read-only to set and hidden to clear, wanted ends as read-only alone. A mark in
    // both sets ends cleared, because the clearing comes second.
    const TZelvoFileAttributes present = item->GetAttributes();
    TZelvoFileAttributes wanted = present;
    for (int a = 0; a < ZelvoFileAttributeCount; ++a) {
        const auto attribute = TZelvoFileAttribute(a);
        if (fSetAttributes.contains(attribute))
            wanted.include(attribute);
        if (fClearAttributes.contains(attribute))
            wanted.exclude(attribute);
    }
    // On the disk only read-only and hidden have a meaning, and system and archive on a FAT
    // volume: a change of any other mark is told per item and left out, and the rest still
    // applies.
    if (item->IsFileSystem()) {
        const TZelvoFileAttributes settable
            = HasFatAttributes(*item) ? itemops::kFatAttributes : itemops::kLinuxAttributes;
        // Only a mark that would really change is reported; asking for an unsupported mark that
        // already has the wanted value passes silently.
        for (int a = 0; a < ZelvoFileAttributeCount; ++a) {
            const auto attribute = TZelvoFileAttribute(a);
            if (settable.contains(attribute)
                || wanted.contains(attribute) == present.contains(attribute))
                continue;
            fail(FormatLangText(GetLangText(itemops::kTextAttributeUnsupported),
                                {item->GetName(), itemops::attributeName(attribute)}));
            // Puts the mark back to its present value. Setting read-only and archive on an
            // unmarked item outside a FAT volume leaves only read-only in wanted, and that is then
            // applied.
            wanted.set(attribute, present.contains(attribute));
            if (result == orAborted)
                return result;
        }
    }

    bool changed = false;
    // Nothing is written when the marks are already right, or when each requested change was put
    // back above.
    if (wanted != present) {
        if (folder->OperationSetAttributes(item, wanted)) {
            changed = true;
        } else {
            QString message
                = FormatLangArg(GetLangText(itemops::kTextAttributesFailed), item->GetName());
            if (!folder->ErrorMessage().isEmpty())
                message += u'\n' + folder->ErrorMessage();
            fail(message);
            if (result == orAborted)
                return result;
        }
    }
    // An invalid date means that no date was chosen, and the item keeps its own.
    if (fNewDateTime.isValid()) {
        if (folder->OperationSetDate(item, fNewDateTime)) {
            changed = true;
        } else {
            QString message = FormatLangArg(GetLangText(itemops::kTextDateFailed), item->GetName());
            if (!folder->ErrorMessage().isEmpty())
                message += u'\n' + folder->ErrorMessage();
            fail(message);
            if (result == orAborted)
                return result;
        }
    }
    // A creation time is not set on file-system items, only reported. There is no early return
    // after it, so that changes already made still reach the containers below.
    if (fNewCreationTime.isValid() && item->IsFileSystem())
        fail(FormatLangArg(GetLangText(itemops::kTextCreationTimeUnsupported), item->GetName()));
    // One successful step is enough: the item is read again and announced even if another step
    // failed.
    if (changed) {
        item->Update();
        GlobalContainers()->Update(item, utChanged, hlNone, -1, false);
    }
    return result;
}

// --- TZelvoShellLinkOperation ---

TZelvoShellLinkOperation::TZelvoShellLinkOperation(TZelvoBaseProcess *process)
    : TZelvoItemOperation(process)
{}

// The items need file-system paths for a link to point at. The destination is either on the disk
// or able to take a put, matching the two ways in which CreateShellLinkFor delivers its file.
TZelvoOperationCanHandleResult TZelvoShellLinkOperation::CanHandle(TZelvoOperationType operation,
                                                                   bool,
                                                                   TZelvoFolder *sourceFolder,
                                                                   TZelvoFolder *destinationFolder,
                                                                   const QString &) const
{
    if (operation != otLink || !itemops::holdsItems(sourceFolder) || !destinationFolder)
        return chrNo;
    if (!sourceFolder->IsFileSystem() && !sourceFolder->ContainsFileSystem())
        return chrNo;
    return destinationFolder->IsFileSystem()
                   || destinationFolder->OperationCapabilities(nullptr).contains(ocCanPut)
               ? chrFast
               : chrNo;
}

TZelvoOperationOptions TZelvoShellLinkOperation::GetAvailableOperationOptions() const
{
    return {ooIncludeSubfolders, ooUseFilters, ooLinked};
}

TZelvoOperationOptions TZelvoShellLinkOperation::GetDefaultOperationOptions() const
{
    return {};
}

// Tells the frame whether the source and the destination are on the disk. The destination matters
// for symbolic links, which CreateSymbolicLinkFor makes only in a file-system folder.
QObject *TZelvoShellLinkOperation::GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                                                   TTreeFilerNode *) const
{
    if (!ItemOperationFrames().MakeLinkFrame)
        return nullptr;
    return ItemOperationFrames().MakeLinkFrame(
        config.SourceFolder && config.SourceFolder->IsFileSystem(),
        config.DestinationFolder && config.DestinationFolder->IsFileSystem());
}

// _CreateSymLink changes only when the frame was read, and it decides in Execute which kind of
// link is made.
void TZelvoShellLinkOperation::ReadOptionsFrame(QObject *frame, TTreeFilerNode *configuration)
{
    TZelvoItemOperation::ReadOptionsFrame(frame, configuration);
    bool symbolic = false;
    if (frame && ItemOperationFrames().ReadLinkFrame
        && ItemOperationFrames().ReadLinkFrame(frame, symbolic))
        _CreateSymLink = symbolic;
}

// Only the totals are worked out here; Execute makes one link for each entry of the list.
TZelvoOperationResult TZelvoShellLinkOperation::Prepare()
{
    const TZelvoOperationResult result = TZelvoItemOperation::Prepare();
    UpdateFileTotals(nullptr);
    return result;
}

// Makes a link for each listed item in list order. The list itself is not changed, so the walk can
// count up.
TZelvoOperationResult TZelvoShellLinkOperation::Execute()
{
    if (!fSourceFolder || !fDestinationFolder)
        return orFatal;
    TZelvoOperationResult result = orSuccess;
    const QString destinationText
        = fDestinationFolder->Folder() ? fDestinationFolder->Folder()->ZelvoPath() : QString();
    for (int i = 0; i < fSourceFolder->Count(); ++i) {
        if (fProcess && fProcess->GetAborted())
            return orAborted;
        TZelvoFile *item = fSourceFolder->GetFiles(i);
        UpdateProgressItem(ShortName(item), FolderText(fSourceFolder), destinationText);
        const TZelvoOperationResult step = _CreateSymLink
                                               ? CreateSymbolicLinkFor(item, fDestinationFolder)
                                               : CreateShellLinkFor(item, fDestinationFolder);
        if (step == orFatal || step == orAborted)
            return step;
        itemwalk::combine(result, step);
        // Only links that were made count on the bar; a failed item shows up in the result
        // instead.
        if (step == orSuccess && fProcess)
            fProcess->SafeProgress(QString(), item->GetSize(), 1, {poDeltaProgress});
    }
    return result;
}

// Returns path itself when nothing has that name, and otherwise the first free numbered name. The
// test and the numbering work on the path's bytes, the form that the entry functions take.
QString TZelvoShellLinkOperation::freeLinkPath(const QString &path)
{
    const QByteArray bytes = Platform::PathBytes(path);
    if (!Platform::EntryExists(bytes))
        return path;
    // "report.desktop" gives "report(2).desktop": the first numbered name counts the existing.
    QByteArray folder;
    QByteArray name;
    Platform::SplitPathBytes(bytes, folder, name);
    // Only a dot after the first character starts an extension: ".profile" becomes ".profile(2)",
    // and "a.tar.gz" becomes "a.tar(2).gz".
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray base = dot > 0 ? name.left(dot) : name;
    const QByteArray extension = dot > 0 ? name.mid(dot) : QByteArray();
    // There is no upper limit; the loop ends at the first name that no entry has. With (2) and (3)
    // taken, it returns the name with (4).
    for (int number = 2;; ++number) {
        const QByteArray candidate = Platform::JoinPathBytes(
            folder, base + '(' + QByteArray::number(number) + ')' + extension);
        if (!Platform::EntryExists(candidate))
            return Platform::PathText(candidate);
    }
}

// Writes a .desktop file that points at the item, directly into a disk folder or through a
// temporary file into another one. In a disk folder "notes.txt" and "notes.md" both ask for
// "notes.desktop", and the second gets "notes(2).desktop".
TZelvoOperationResult TZelvoShellLinkOperation::CreateShellLinkFor(TZelvoFile *item,
                                                                   TZelvoFolder *folder)
{
    const QString target = item->GetFileSystemPath();
    QString name = item->GetName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0)
        name.truncate(dot);
    name += QStringLiteral(".desktop");
    // Every failure below ends here, so that the message names the link and the result is
    // orAborted when the user chose to stop, orError otherwise. An empty reason adds no second
    // line.
    const auto failed = [&](const QString &reason) {
        QString message = FormatLangArg(GetLangText(itemops::kTextLinkFailed), name);
        if (!reason.isEmpty())
            message += u'\n' + reason;
        return ReportError(message, QStringLiteral("LINK_ERROR")) == orAborted ? orAborted
                                                                               : orError;
    };
    // An item without a file-system path gives the link nothing to point at.
    if (target.isEmpty())
        return failed(QString());

    if (folder->IsFileSystem() && folder->Folder()) {
        const QString linkPath
            = freeLinkPath(JoinPath(folder->Folder()->GetFileSystemPath(), name));
        QString error;
        if (!WriteDesktopLinkFile(linkPath, target, item->GetNiceFolderName(), &error))
            return failed(error);
        // Recorded only after the file was written, so undo never tries to remove a link that was
        // not made.
        if (fProcess)
            fProcess->AddUndoCreate(linkPath, false);
        GlobalContainers()->UpdateEx(DiskFileFromPath(linkPath).release(), utAdded, true);
        return orSuccess;
    }

    // Any other folder takes the link file through a put from the temporary folder.
    const QString temporary = JoinPath(GetProgramTempFolder(), name);
    // Clears away a file of the same name left in the temporary folder before the new one is
    // written. freeLinkPath is not used here, since it looks only at entries on the disk.
    QFile::remove(temporary);
    QString error;
    if (!WriteDesktopLinkFile(temporary, target, item->GetNiceFolderName(), &error))
        return failed(error);
    const std::unique_ptr<TZelvoDiskFile> local = DiskFileFromPath(temporary);
    const bool put = folder->OperationPut(local.get(), QString(), QString(), nullptr, false, false);
    // The temporary file goes whether the put succeeded or not, which is why the answer is kept in
    // put first.
    QFile::remove(temporary);
    return put ? orSuccess : failed(folder->ErrorMessage());
}

// Makes a symbolic link in a disk folder; any other destination is reported as a failure. The link
// keeps the item's full name, extension included, unless the destination specification changes it.
TZelvoOperationResult TZelvoShellLinkOperation::CreateSymbolicLinkFor(TZelvoFile *item,
                                                                      TZelvoFolder *folder)
{
    if (!folder->IsFileSystem() || !folder->Folder())
        return ReportError(FormatLangArg(GetLangText(itemops::kTextLinkFailed), item->GetName()),
                           QStringLiteral("LINK_ERROR"));
    const QString wanted = TOperationGeneric::CombinePathSpecifications(
        JoinPath(folder->Folder()->GetFileSystemPath(), item->GetName()),
        fDestinationSpecification);
    // The specification is applied before the search for a free name, so the number is added to
    // the final name.
    const QString linkPath = freeLinkPath(wanted);
    int error = 0;
    if (!CreateSymLink(linkPath, item->GetFileSystemPath(), error)) {
        QString message = FormatLangArg(GetLangText(itemops::kTextLinkFailed), linkPath);
        if (fProcess)
            fProcess->SafeLog(message + u'\n' + Platform::ErrorText(error));
        return orError;
    }
    if (fProcess)
        fProcess->AddUndoCreate(linkPath, false);
    GlobalContainers()->UpdateEx(DiskFileFromPath(linkPath).release(), utAdded, true);
    return orSuccess;
}

// Makes the link and hands the system's error number back through error, which is 0 on success.
// The target is not looked at, and a link to a missing target is made all the same.
bool TZelvoShellLinkOperation::CreateSymLink(const QString &linkName,
                                             const QString &target,
                                             int &error)
{
    error = 0;
    if (linkName.isEmpty() || target.isEmpty()) {
        // An empty name or target is answered here with the same kind of error number that the
        // system call would give.
        error = EINVAL;
        return false;
    }
    // symlink never replaces an entry: an existing name fails with EEXIST.
    if (::symlink(Platform::PathBytes(target).constData(),
                  Platform::PathBytes(linkName).constData())
        != 0) {
        // errno keeps the reason only until a later call overwrites it, so it is copied out for
        // the caller.
        error = errno;
        return false;
    }
    return true;
}

// Gives the handler the class objects of the twelve operations, not operations that are ready to
// run. A new operation class has to be added to this list to be registered here.
void RegisterItemOperations()
{
    GlobalOperationHandler()->AddOperation({
        &ZelvoOperationClass<TZelvoExchangeCopyOperation>(),
        &ZelvoOperationClass<TZelvoExchangeMoveOperation>(),
        &ZelvoOperationClass<TZelvoCreateFolderOperation>(),
        &ZelvoOperationClass<TZelvoItemDeleteOperation>(),
        &ZelvoOperationClass<TZelvoAttributesOperation>(),
        &ZelvoOperationClass<TZelvoStorageGetOperation>(),
        &ZelvoOperationClass<TZelvoStoragePutOperation>(),
        &ZelvoOperationClass<TZelvoStorageNewTextOperation>(),
        &ZelvoOperationClass<TZelvoStorageDeleteOperation>(),
        &ZelvoOperationClass<TZelvoStorageArchiveOperation>(),
        &ZelvoOperationClass<TZelvoStorageUnarchiveOperation>(),
        &ZelvoOperationClass<TZelvoShellLinkOperation>(),
    });
}
