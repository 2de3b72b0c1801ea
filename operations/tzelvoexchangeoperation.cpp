/*
 * Copies or moves items between folders through the folders' own get and put calls. Prepare
 * expands or totals the list; Execute walks it, works out each item's relative target, makes
 * folders and sends files through ExchangeItem. That picks one of three routes: put a disk file
 * directly, fetch into a disk folder by way of a part file, or pass through a temporary file. The
 * move also deletes each source file after its transfer and removes the emptied folders at the
 * end. Item errors are remembered while the run goes on; orFatal and orAborted stop it.
 */
#include "operations/tzelvoexchangeoperation.h"

#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofilter.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/languages.h"
#include "foundation/pathhelpers.h"
#include "foundation/settingsfolder.h"
#include "operations/toperationgeneric.h"
#include "operations/tzelvobaseprocess.h"
#include "operations/zelvoitemoperations.h"
#include "platform/entrypaths.h"
#include "platform/leftovers.h"
#include "platform/rawfiles.h"

#include <QScopeGuard>

namespace exchangeops {

constexpr int kTextPreparing = 40258;
constexpr int kTextExtracting = 40296;
constexpr int kTextAdding = 40297;
constexpr int kTextPutFailed = 42165;
constexpr int kTextGetFailed = 42166;
constexpr int kTextFolderNotEmpty = 42169;
constexpr int kTextDeleteFailed = 40474;
// From this many items on, a run reports its changes with refresh reports at its end.
constexpr int kReportEachItemBelow = 100;

// The folder part of a relative target ("sub/deep" of "sub/deep/a.txt"); empty at the top.
QString folderPart(const QString &target)
{
    const qsizetype slash = target.lastIndexOf(u'/');
    return slash < 0 ? QString() : target.left(slash);
}

QString namePart(const QString &target)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole target.
    return target.mid(target.lastIndexOf(u'/') + 1);
}

// Keeps the first result that is not orSuccess: once orError is held, neither a later orSuccess
// nor another failure replaces it.
TZelvoOperationResult worse(TZelvoOperationResult result, TZelvoOperationResult step)
{
    return step != orSuccess && result == orSuccess ? step : result;
}

} // namespace exchangeops

using namespace itemoperations;

// --- TZelvoExchangeCopyOperation ---

TZelvoExchangeCopyOperation::TZelvoExchangeCopyOperation(TZelvoBaseProcess *process)
    : TZelvoItemOperation(process)
{}

TZelvoOperationCanHandleResult
TZelvoExchangeCopyOperation::CanHandle(TZelvoOperationType operation,
                                       bool,
                                       TZelvoFolder *sourceFolder,
                                       TZelvoFolder *destinationFolder,
                                       const QString &) const
{
    if (operation != otCopy || !sourceFolder || !destinationFolder)
        return chrNo;
    // Getting on one side and putting on the other is all that is needed; such a pair is rated
    // chrSlow.
    return sourceFolder->OperationCapabilities(nullptr).contains(ocCanGet)
                   && destinationFolder->OperationCapabilities(nullptr).contains(ocCanPut)
               ? chrSlow
               : chrNo;
}

TZelvoOperationOptions TZelvoExchangeCopyOperation::GetAvailableOperationOptions() const
{
    return {ooIncludeSubfolders, ooLinked};
}

TZelvoOperationExOptions TZelvoExchangeCopyOperation::GetOperationExOptions() const
{
    return {ooDestinationSpecification};
}

TZelvoOperationOptions TZelvoExchangeCopyOperation::GetDefaultOperationOptions() const
{
    return {ooIncludeSubfolders};
}

TZelvoOperationResult TZelvoExchangeCopyOperation::Prepare()
{
    // The base class's result is what this method returns in the end; only an abort during the
    // expansion overrides it.
    TZelvoOperationResult result = TZelvoItemOperation::Prepare();
    if (fProcess) {
        const QString verb = GetLangText(exchangeops::kTextPreparing);
        fProcess->SafeUpdateProgressItem(
            verb + QStringLiteral("..."), verb, QString(), QString(), QString());
    }
    if (fDoExpandFiles) {
        const TZelvoOperationResult expanded = ExpandFiles(nullptr, true);
        if (expanded == orAborted)
            return orAborted;
        // What could not be listed was reported; the rest still goes.
    } else {
        // The list is taken as it stands here, so its totals are updated directly.
        UpdateFileTotals(nullptr);
    }
    return result;
}

// Builds the item's path below the source's top and applies the destination specification to it.
// An item a.txt in sub/deep gives "sub/deep/a.txt"; an empty specification, "*" or "*.*" leaves
// that unchanged, and any other is combined with it.
QString TZelvoExchangeCopyOperation::targetOf(int index) const
{
    const QString relative = fSourceFolder->GetRelativeFolder(index);
    const QString name = fSourceFolder->GetFiles(index)->GetName();
    const QString path = relative.isEmpty() ? name : AddTrailingBackslash(relative) + name;
    if (fDestinationSpecification.isEmpty() || fDestinationSpecification == u"*.*"
        || fDestinationSpecification == u"*")
        return path;
    return TOperationGeneric::CombineRelativeFileSpecifications(fDestinationSpecification, path);
}

void TZelvoExchangeCopyOperation::itemLine(int index, const QString &target)
{
    UpdateProgressItem(
        ShortName(fSourceFolder->GetFiles(index)), FolderText(fSourceFolder), target);
}

// Makes the target folder, or accepts one that exists already. An existing folder is recognised in
// two ways: the failed call handed back an item that is a folder, or the destination is on the
// disk and the path itself turns out to be a folder. Only when neither holds is the error
// reported.
TZelvoOperationResult TZelvoExchangeCopyOperation::createFolder(const QString &target)
{
    TZelvoFile *made = nullptr;
    const bool created = fDestinationFolder->OperationCreateFolder(target, made, fProcess);
    // Takes ownership of whatever the call handed back, on failure too, so that every return below
    // frees it. The added report releases it and passes it on instead.
    std::unique_ptr<TZelvoFile> item(made);
    if (created) {
        if (item && fReportEachItem)
            GlobalContainers()->UpdateEx(item.release(), utAdded, true);
        return orSuccess;
    }
    // A folder that is there already takes the items as well.
    if (item && item->IsFolder())
        return orSuccess;
    if (fDestinationFolder->IsFileSystem() && fDestinationFolder->Folder()
        && Platform::IsFolderBytes(Platform::PathBytes(
            JoinPath(fDestinationFolder->Folder()->GetFileSystemPath(), target))))
        return orSuccess;
    QString message = FormatLangArg(GetLangText(40381), target);
    if (!fDestinationFolder->ErrorMessage().isEmpty())
        message += u'\n' + fDestinationFolder->ErrorMessage();
    return ReportError(message, QStringLiteral("EXCHANGE_ERROR"));
}

// Makes up at the end of a run for changes that were not reported one by one. The destination is
// refreshed for long lists and whenever it is off the disk. The source is refreshed only after a
// move with a long list, since in a short one each delete was asked to report itself.
void TZelvoExchangeCopyOperation::refreshFolders(bool sourceChanged)
{
    const auto refresh = [](const TZelvoFolder *folder) {
        if (folder && folder->Folder())
            GlobalContainers()->Update(folder->Folder(), utRefresh, hlNone, -1, false);
    };
    // A put into a folder off the disk is not reported item by item here.
    if (!fReportEachItem || !fDestinationFolder->IsFileSystem())
        refresh(fDestinationFolder);
    if (sourceChanged && !fReportEachItem)
        refresh(fSourceFolder);
}

TZelvoOperationResult TZelvoExchangeCopyOperation::ExchangeItem(TZelvoFolder *sourceFolder,
                                                                TZelvoFile *item,
                                                                TZelvoFolder *destinationFolder,
                                                                const QString &target)
{
    // Starts as orError, so that a refusal which leaves it untouched still counts as a failure.
    TZelvoOperationResult result = orError;
    if (!CheckSupport(sourceFolder, destinationFolder, item, 0, result, -1))
        return result;
    // Tested before the destination: an item that has a path on the disk is put from there without
    // a fetch, even when the destination is on the disk as well.
    if (item->IsFileSystem())
        return putLocal(destinationFolder, item->GetFileSystemPath(), target, false);
    if (destinationFolder->IsFileSystem())
        return getToDisk(sourceFolder, item, destinationFolder, target);

    // Neither side on the disk: through a temporary file, removed whatever happens.
    const QString temporary = JoinPath(GetProgramTempFolder(), exchangeops::namePart(target));
    const QByteArray temporaryBytes = Platform::PathBytes(temporary);
    // A leftover of the same name has to go first, or the existence check after the get could pass
    // with old contents.
    Platform::RemoveEntry(temporaryBytes);
    const auto removeTemporary = qScopeGuard([&] { Platform::RemoveEntry(temporaryBytes); });
    if (fProcess) {
        const QString verb = GetLangText(exchangeops::kTextExtracting);
        fProcess->SafeUpdateProgressItem(verb,
                                         verb,
                                         item->GetName(),
                                         sourceFolder->Folder() ? sourceFolder->Folder()->GetName()
                                                                : QString(),
                                         QString());
    }
    // Success reported by the get is not enough; the file must also be there, since putLocal reads
    // it next.
    if (!sourceFolder->OperationGet(
            item, GetProgramTempFolder(), exchangeops::namePart(target), fProcess)
        || !Platform::EntryExists(temporaryBytes)) {
        QString message = FormatLangArg(GetLangText(exchangeops::kTextGetFailed), item->GetName());
        if (!sourceFolder->ErrorMessage().isEmpty())
            message += u'\n' + sourceFolder->ErrorMessage();
        return ReportError(message, QStringLiteral("EXCHANGE_ERROR"));
    }
    return putLocal(destinationFolder, temporary, target, true);
}

// Works in three stages: settles a conflict with what is already at the target, fetches into a
// part file, and renames that to its final name. The undo step and the added report come only
// after the rename has succeeded, so neither can name a file that never arrived.
TZelvoOperationResult TZelvoExchangeCopyOperation::getToDisk(TZelvoFolder *sourceFolder,
                                                             TZelvoFile *item,
                                                             TZelvoFolder *destinationFolder,
                                                             const QString &target)
{
    // Without a folder item there is no path to write to. No other item of the run could be
    // written either, so this is orFatal and not an error of one item.
    if (!destinationFolder->Folder())
        return orFatal;
    QByteArray finalPath
        = Platform::PathBytes(JoinPath(destinationFolder->Folder()->GetFileSystemPath(), target));
    QByteArray folder;
    QByteArray name;
    Platform::SplitPathBytes(finalPath, folder, name);

    // What is there already is decided by the conflict rules before anything is fetched.
    bool replace = false;
    // With nothing at the target this whole block is passed over, and replace stays false.
    if (std::unique_ptr<TZelvoDiskFile> existing
        = TOperationGeneric::LookUpDestination(finalPath)) {
        TZelvoOperationResult decided = orSuccess;
        bool mustRename = false;
        if (!CheckDestination(
                sourceFolder, destinationFolder, item, existing.get(), decided, mustRename)) {
            // A refusal normally returns its verdict at once. With orSuccess in non-stop mode the
            // answer stored in the item decides instead: caRename looks for a free name,
            // caOverwrite goes on to replace, and anything else leaves the item out and still
            // counts as success.
            if (decided != orSuccess || !fOperationOptions.contains(ooNonStop))
                return decided;
            if (item->Confirmation() == caRename)
                mustRename = true;
            else if (item->Confirmation() != caOverwrite)
                return orSuccess;
        }
        // A renamed item gets a free name and so replaces nothing; an item that keeps its name
        // takes the place of the existing entry.
        if (mustRename)
            finalPath = Platform::NextFreeNameBytes(finalPath);
        else
            replace = item->Confirmation() == caOverwrite || !mustRename;
        // Needed only when an entry will be replaced. A refusal returns before the fetch, so the
        // existing entry is untouched and no data was carried for nothing.
        const TZelvoOperationResult allowed
            = replace ? AllowReplaceWithoutTrash(finalPath) : orSuccess;
        if (allowed != orSuccess)
            return allowed;
    }

    // Fetched under a name of its own and put in place only once complete: a fetch that fails
    // half-way (a full volume) leaves nothing behind.
    const QByteArray partName = Platform::TemporaryEntryName(".part");
    // The part file lies in the target's own folder, so putting it in place is a rename within one
    // folder and not a copy between volumes.
    const QByteArray partPath = Platform::JoinPathBytes(folder, partName);
    Platform::RemoveEntry(partPath);
    auto removePart = qScopeGuard([&] { Platform::RemoveEntry(partPath); });
    const bool fetched = sourceFolder->OperationGet(
        item, Platform::PathText(folder), Platform::PathText(partName), fProcess);
    if (!fetched || !Platform::EntryExists(partPath)) {
        QString message = FormatLangArg(GetLangText(exchangeops::kTextGetFailed), item->GetName());
        if (!sourceFolder->ErrorMessage().isEmpty())
            message += u'\n' + sourceFolder->ErrorMessage();
        return ReportError(message, QStringLiteral("EXCHANGE_ERROR"));
    }
    // Without a conflict the rename must not overwrite: an entry that appeared at the target
    // during the fetch makes it fail, and the failure is reported below.
    const int error = replace ? Platform::ReplaceEntry(partPath,
                                                       finalPath,
                                                       partName + ".old",
                                                       fOperationOptions.contains(ooAllowUndo),
                                                       nullptr)
                              : Platform::RenameNoReplace(partPath, finalPath);
    // The guard is still armed here, so a failed rename also removes the part file.
    if (error != 0)
        return ReportError(FormatLangArg(GetLangText(40378), Platform::PathText(finalPath)) + u'\n'
                               + Platform::ErrorText(error),
                           QStringLiteral("EXCHANGE_ERROR"));
    // The part file now bears its final name, so the guard has nothing left to remove.
    removePart.dismiss();
    // finalPath and not target is recorded, since a conflict may have given the file another name.
    if (fProcess)
        fProcess->AddUndoCopyBytes(finalPath);
    if (fReportEachItem)
        GlobalContainers()->UpdateEx(DiskFileFromRawPath(finalPath).release(), utAdded, true);
    return orSuccess;
}

// Puts one file from the disk into the destination folder. Only the folder part of target is
// passed to the put: "sub/deep/a.txt" gives "sub/deep". The flag fetched says that the file came
// from a get in this same step, which matters for the progress count.
TZelvoOperationResult TZelvoExchangeCopyOperation::putLocal(TZelvoFolder *destinationFolder,
                                                            const QString &localPath,
                                                            const QString &target,
                                                            bool fetched)
{
    // Checked at the moment of the transfer, because the file may have gone since the list was
    // made.
    if (!Platform::EntryExists(Platform::PathBytes(localPath)))
        return ReportError(FormatLangArg(GetLangText(40380), localPath),
                           QStringLiteral("EXCHANGE_ERROR"));
    const std::unique_ptr<TZelvoDiskFile> local = DiskFileFromPath(localPath);
    // For a fetched file of 500 bytes the count runs +500 for the get, -500 here and +500 for the
    // put, ending at 500 instead of 1000.
    if (fProcess) {
        const QString verb = GetLangText(exchangeops::kTextAdding);
        fProcess->SafeUpdateProgressItem(
            verb,
            verb,
            local->GetName(),
            QString(),
            destinationFolder->Folder() ? destinationFolder->Folder()->GetName() : QString());
        // The fetch counted the file's bytes once; the put counts them again.
        if (fetched)
            fProcess->SafeProgress(QString(), -local->GetSize(), 0, {poDeltaProgress});
    }
    // The newer-files rule is handed to the put, so it is applied by the destination folder and
    // not in this class.
    if (!destinationFolder->OperationPut(local.get(),
                                         exchangeops::folderPart(target),
                                         QString(),
                                         fProcess,
                                         fOperationOptions.contains(ooOnlyNewerFiles),
                                         false)) {
        QString message = FormatLangText(GetLangText(exchangeops::kTextPutFailed),
                                         {local->GetName(), FolderText(destinationFolder)});
        if (!destinationFolder->ErrorMessage().isEmpty())
            message += u'\n' + destinationFolder->ErrorMessage();
        return ReportError(message, QStringLiteral("EXCHANGE_ERROR"));
    }
    return orSuccess;
}

TZelvoOperationResult TZelvoExchangeCopyOperation::Execute()
{
    if (!fSourceFolder || !fDestinationFolder)
        return orFatal;
    // Settled once before the loop, so that one run does not mix the two ways of reporting: 99
    // items are reported singly, 100 are left to the refresh.
    fReportEachItem = fSourceFolder->Count() < exchangeops::kReportEachItemBelow;
    TZelvoOperationResult result = orSuccess;
    for (int i = 0; i < fSourceFolder->Count(); ++i) {
        if (fProcess && fProcess->GetAborted())
            return orAborted;
        TZelvoFile *item = fSourceFolder->GetFiles(i);
        const QString target = targetOf(i);
        itemLine(i, target);
        TZelvoOperationResult step = orError;
        switch (item->GetFileType()) {
        // The list has to name a folder before the items inside it, so that the target folder
        // exists when its files arrive.
        case ftFolder:
            step = createFolder(target);
            break;
        case ftFile:
            step = ExchangeItem(fSourceFolder, item, fDestinationFolder, target);
            break;
        // Anything that is neither a file nor a folder cannot be transferred. The answer to the
        // report decides whether the run goes on.
        default:
            step = ReportError(FormatLangArg(GetLangText(40380), item->GetName()),
                               QStringLiteral("EXCHANGE_ERROR"));
            break;
        }
        // Only these two results end the run; after orError the next item is tried and the error
        // stays in result.
        if (step == orFatal || step == orAborted) {
            refreshFolders(false);
            return step;
        }
        result = exchangeops::worse(result, step);
    }
    refreshFolders(false);
    // A folder that could not be listed (a link loop, a refusal) did not go whole.
    if (!UnreadFolders().isEmpty())
        result = exchangeops::worse(result, orError);
    return result;
}

// --- TZelvoExchangeMoveOperation ---

TZelvoExchangeMoveOperation::TZelvoExchangeMoveOperation(TZelvoBaseProcess *process)
    : TZelvoExchangeCopyOperation(process)
{}

TZelvoOperationCanHandleResult
TZelvoExchangeMoveOperation::CanHandle(TZelvoOperationType operation,
                                       bool,
                                       TZelvoFolder *sourceFolder,
                                       TZelvoFolder *destinationFolder,
                                       const QString &) const
{
    if (operation != otMove || !sourceFolder || !destinationFolder)
        return chrNo;
    // The source must also be able to delete, because each moved file is removed there. A source
    // that can only be read gets chrNo here, though it can still be copied from.
    const TZelvoFolderOperationCapabilities source = sourceFolder->OperationCapabilities(nullptr);
    return source.contains(ocCanGet) && source.contains(ocCanDelete)
                   && destinationFolder->OperationCapabilities(nullptr).contains(ocCanPut)
               ? chrSlow
               : chrNo;
}

// Runs in two passes over one list: forward to transfer files and delete their sources, then
// backward to remove the source folders. The list carries the state between them. Moved files
// leave it, and so do folders whose target could not be made, so the second pass finds the folders
// it may try to remove and the files that stayed behind.
TZelvoOperationResult TZelvoExchangeMoveOperation::Execute()
{
    if (!fSourceFolder || !fDestinationFolder)
        return orFatal;
    // What the filter refuses stays where it is; so do the folders that hold it (below).
    if (fOperationOptions.contains(ooUseFilters) && fFilter) {
        // The test answers true for what must leave the list, hence the negation. It runs before
        // the count below, so only the items that remain decide how changes are reported.
        TOperationGeneric::RemoveFiles(*fSourceFolder, [this](int index) {
            return !fFilter->Match(*fSourceFolder->GetFiles(index));
        });
    }
    fReportEachItem = fSourceFolder->Count() < exchangeops::kReportEachItemBelow;
    TZelvoOperationResult result = orSuccess;
    // Each return from here on goes through stop, so the views are brought up to date after an
    // abort or a fatal error as well.
    const auto stop = [this](TZelvoOperationResult step) {
        refreshFolders(true);
        return step;
    };
    // The index is not advanced here, because removing an entry moves the next one into its place.
    // With a, b and c listed and a moved, b is at 0 and i stays 0.
    for (int i = 0; i < fSourceFolder->Count();) {
        if (fProcess && fProcess->GetAborted())
            return stop(orAborted);
        TZelvoFile *item = fSourceFolder->GetFiles(i);
        const QString target = targetOf(i);
        itemLine(i, target);
        TZelvoOperationResult step = orError;
        switch (item->GetFileType()) {
        case ftFolder:
            // A folder that was made stays in the list for the second pass. After orFatal or
            // orAborted the list is left alone, as the run ends below anyway.
            step = createFolder(target);
            if (step == orSuccess) {
                ++i;
            } else if (step != orFatal && step != orAborted) {
                // Its source folder is not removed at the end.
                fSourceFolder->DeleteFile(i, true);
            }
            break;
        case ftFile:
            step = ExchangeItem(fSourceFolder, item, fDestinationFolder, target);
            // The source goes only after its own transfer succeeded, and not when skipped.
            if (step == orSuccess && item->Confirmation() != caSkip)
                step = DeleteFile(fSourceFolder,
                                  item,
                                  false,
                                  fOperationOptions.contains(ooAllowUndo),
                                  fReportEachItem);
            // By now step holds the outcome of the delete if there was one, so the entry leaves
            // the list only when both transfer and delete succeeded. A skipped or failed file is
            // stepped over. The item is read before the removal and must not be used after it.
            if (step == orSuccess && item->Confirmation() != caSkip)
                fSourceFolder->DeleteFile(i, true);
            else
                ++i;
            break;
        default:
            step = ReportError(FormatLangArg(GetLangText(40380), item->GetName()),
                               QStringLiteral("EXCHANGE_ERROR"));
            // The entry stays in the list and at its source, so the folder around it will not
            // count as empty later.
            ++i;
            break;
        }
        if (step == orFatal || step == orAborted)
            return stop(step);
        result = exchangeops::worse(result, step);
    }

    // The emptied source folders, deepest (last listed) first. A folder that still holds
    // something (a file that failed or was skipped, one the filter kept) stays.
    for (int i = fSourceFolder->Count() - 1; i >= 0; --i) {
        TZelvoFile *item = fSourceFolder->GetFiles(i);
        // Files still listed at this point failed or were skipped, and they are not touched again.
        if (!item->IsFolder())
            continue;
        // Tested right before each delete, since earlier rounds change the answer: of sub and
        // sub/deep, sub/deep goes first, and only then can sub be found empty.
        if (!FolderIsEmpty(item)) {
            const TZelvoOperationResult step = ReportError(
                FormatLangArg(GetLangText(exchangeops::kTextDeleteFailed), item->GetName()) + u'\n'
                    + FormatLangArg(GetLangText(exchangeops::kTextFolderNotEmpty), item->GetName()),
                QStringLiteral("DELETE_ERROR"));
            if (step == orAborted)
                return stop(orAborted);
            result = exchangeops::worse(result, step);
            continue;
        }
        // Unlike the files, an emptied folder is deleted without the undo option, whatever
        // fOperationOptions contains.
        const TZelvoOperationResult step
            = DeleteFile(fSourceFolder, item, false, false, fReportEachItem);
        if (step == orAborted || step == orFatal)
            return stop(step);
        result = exchangeops::worse(result, step);
    }
    return stop(result);
}
