/*
 * Carries out the rows of a folder comparison: it makes folders, copies files and deletes on
 * either side. Prepare takes the engine filled by the options frame, or runs the comparison
 * itself, then trims and expands the rows and announces the totals. Execute walks those rows,
 * files and new folders first and folder deletions last. Files meant for the fast copy are only
 * queued during that walk and are written afterwards in one job, which reports back through
 * onProgress and onConfirmation. Prepare must come before Execute, because createFolder reads the
 * set of needed folders that Prepare builds.
 */
#include "specialops/sync/tzelvosyncoperation2.h"

#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvosettings.h"
#include "operations/tzelvobaseprocess.h"
#include "operations/tzelvoexchangeoperation.h"
#include "operations/tzelvooperationconfig.h"
#include "operations/tzelvooperationhandler.h"
#include "platform/entrypaths.h"
#include "platform/rawfiles.h"
#include "specialops/fastcopy/tzelvofastcopyoperation.h"

#include <QCoreApplication>
#include <QThread>

#include <sys/stat.h>

namespace syncoperation {

constexpr int kTextCannotOpen = 41175;
constexpr int kTextCannotCreate = 41176;
constexpr int kTextCannotDelete = 40325;
constexpr int kTextChangedKept = 42875;    // "%s changed since the comparison: kept"
constexpr int kTextFolderNotEmpty = 42876; // "%s is not empty: kept"
constexpr int kTextNotDeleted = 42877;     // "%s could not be listed whole: nothing deleted"
// Settings node whose choices take precedence over the remembered dialog values in StartValues.
const QString kNode = QStringLiteral("Synchronize");

// The static is built on the first call, so a hook may be set from another unit's start-up code
// without depending on the order of initialisation. Setter and getter both reach this one object
// by reference, and assigning to it takes no lock.
TSyncFrameHooks &frameHooks()
{
    static TSyncFrameHooks hooks;
    return hooks;
}

TSyncCompareHook &compareHook()
{
    static TSyncCompareHook hook;
    return hook;
}

// Decides the route of a folder row: a linked folder is copied by copyFile instead of being made
// as a folder, and is deleted without looking at what it points to. Disk items answer for
// themselves, others through their attributes.
bool isLink(const TZelvoFile &item)
{
    if (const auto *disk = dynamic_cast<const TZelvoDiskFile *>(&item))
        return disk->IsSymLink();
    return item.GetAttributes().contains(waLink);
}

// The worst of two results: an abort or a fatal end over an error over success.
TZelvoOperationResult worst(TZelvoOperationResult a, TZelvoOperationResult b)
{
    // Whatever is neither success nor error ranks 2, so an unfamiliar result counts as an end of
    // the run and not as a success.
    const auto rank = [](TZelvoOperationResult r) {
        return r == orSuccess ? 0 : r == orError ? 1 : 2;
    };
    // A tie keeps the first argument: an abort followed by a fatal end stays an abort, as both
    // rank 2.
    return rank(b) > rank(a) ? b : a;
}

// An empty folder stays empty, so that joining "" and "a.txt" gives the relative "a.txt" and not
// "/a.txt". "x/y" becomes "x/y/", and "x/" is left as it is.
QString withSlash(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

// The unified path of a row's target on one side.
QString targetPath(const TZelvoFolder *folder, const QString &expandFolder, const QString &name)
{
    // Without a folder or its item the base is empty and only the relative part remains. A base of
    // "/d" with "x" and "a.txt" gives "/d/x/a.txt"; with both other parts empty it gives "/d/".
    const QString base = folder && folder->Folder() ? folder->Folder()->GetZelvoPath() : QString();
    return withSlash(base) + withSlash(expandFolder) + name;
}

// The folder-to-folder copy working for this run's process without becoming its operation (an
// operation made with a process replaces the process's own).
class TSyncExchange : public TZelvoExchangeCopyOperation
{
public:
    explicit TSyncExchange(TZelvoBaseProcess *process)
        : TZelvoExchangeCopyOperation(nullptr)
    {
        fProcess = process;
    }
};

} // namespace syncoperation

// Replaces the whole set of hooks. With an empty MakeFrame there is no options frame, and with an
// empty ReadFrame ReadOptionsFrame leaves the engine and the flags as they were.
void SetSyncFrameHooks(TSyncFrameHooks hooks)
{
    syncoperation::frameHooks() = std::move(hooks);
}

// The reference is to the live set, so a later SetSyncFrameHooks also changes what its holder
// sees.
const TSyncFrameHooks &SyncFrameHooks()
{
    return syncoperation::frameHooks();
}

void SetSyncCompareHook(TSyncCompareHook hook)
{
    syncoperation::compareHook() = std::move(hook);
}

const TSyncCompareHook &SyncCompareHook()
{
    return syncoperation::compareHook();
}

TZelvoSyncOperation2::TZelvoSyncOperation2(TZelvoBaseProcess *process)
    : TZelvoFileOperation(process)
    , fFastCopy(std::make_unique<TFastCopy>())
{
    // A start without the dialog follows the settings, which live on the main thread.
    if (process && QCoreApplication::instance()
        && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        // No remembered values are passed, so a choice the settings leave open becomes false and
        // an open mode becomes 0.
        fDirectValues = StartValues(nullptr);
        fSkipEmptyFolders = fDirectValues.SkipEmptyFolders;
        fUseFastCopy = fDirectValues.UseFastCopy;
    }
    // Both callbacks capture this, which holds because the operation owns the job they are set on.
    fFastCopy->OnProgress = [this](TFastCopy *, int files, qint64 bytes, int index) {
        onProgress(files, bytes, index);
    };
    fFastCopy->OnConfirmation = [this](TFastCopy *,
                                       TFastCopyConfirmationType type,
                                       int index,
                                       QByteArray &info,
                                       TFastCopyConfirmationResult &result) {
        onConfirmation(type, index, info, result);
    };
}

TZelvoSyncOperation2::~TZelvoSyncOperation2() = default;

// Both sides have to qualify, since a row can write to or delete from either one. A desktop folder
// fails the first test but can still pass by one of the other two.
TZelvoOperationCanHandleResult TZelvoSyncOperation2::CanHandle(TZelvoOperationType operation,
                                                               bool,
                                                               TZelvoFolder *sourceFolder,
                                                               TZelvoFolder *destinationFolder,
                                                               const QString &) const
{
    const auto qualifies = [](TZelvoFolder *folder) {
        if (!folder || !folder->Folder())
            return false;
        if (folder->IsFileSystem() && !folder->IsDesktop())
            return true;
        if (folder->ContainsFileSystem())
            return true;
        const TZelvoFolderOperationCapabilities capabilities
            = folder->OperationCapabilities(nullptr);
        // All four are needed: a side may be read from, written to, given new folders and deleted
        // from in the same run.
        return capabilities.contains(ocCanDelete) && capabilities.contains(ocCanCreateFolder)
               && capabilities.contains(ocCanGet) && capabilities.contains(ocCanPut);
    };
    if (operation != otSynchronize || !qualifies(sourceFolder) || !qualifies(destinationFolder))
        return chrNo;
    return chrFastest;
}

TZelvoOperationOptions TZelvoSyncOperation2::GetAvailableOperationOptions() const
{
    return {ooIncludeSubfolders, ooUseFilters, ooAllowUndo, ooLinked};
}

TZelvoOperationOptions TZelvoSyncOperation2::GetDefaultOperationOptions() const
{
    // Filters and undo are offered above but start switched off.
    return {ooIncludeSubfolders, ooLinked};
}

TZelvoOperationExOptions TZelvoSyncOperation2::GetOperationExOptions() const
{
    return {ooNoSourceSelection};
}

// Gives the starting values of the frame, or of a run without it when remembered is null. Each
// value comes from the settings if they fix it, else from the remembered configuration, else from
// a default.
TSyncFrameValues TZelvoSyncOperation2::StartValues(TTreeFilerNode *remembered)
{
    using namespace syncoperation;
    TZelvoSettings &settings = ZelvoSettings();
    // A null node is allowed: the reads below then use their defaults, which means that nothing is
    // fixed by the settings.
    TTreeFilerNode *node = settings.GetNodeExists(kNode) ? settings.GetNodeByName(kNode) : nullptr;
    const auto choice = [&](const QString &key, const QString &rememberedKey) {
        // 1 means on, 2 or a missing value means use the remembered one, and other numbers mean
        // off. With UseFastCopy at 2 and a remembered true the result is true; with 0 it is false
        // whatever was remembered.
        const int setting = node ? node->ReadInteger(key, 2) : 2;
        if (setting == 2)
            return remembered ? remembered->ReadBool(rememberedKey, false) : false;
        return setting == 1;
    };
    TSyncFrameValues values;
    // The remembered key differs from the settings key here and must stay the name that
    // ReadOptionsFrame writes.
    values.UseFastCopy = choice(QStringLiteral("UseFastCopy"), QStringLiteral("SyncUseFastCopy"));
    values.SkipEmptyFolders
        = choice(QStringLiteral("SkipEmptyFolders"), QStringLiteral("SkipEmptyFolders"));
    values.Matching = choice(QStringLiteral("Matching"), QStringLiteral("Matching"));
    // -1 stands for no fixed mode; a number outside 0 to 4 is treated the same way and falls back
    // to the remembered mode.
    const int mode = node ? node->ReadInteger(QStringLiteral("DefaultOption"), -1) : -1;
    values.Mode = mode >= 0 && mode < ZelvoSyncModeCount
                      ? mode
                      : (remembered ? remembered->ReadInteger(QStringLiteral("SyncMode"), 0) : 0);
    // The remembered mode has not been checked yet: a stored 9 becomes 4 and a stored -3 becomes
    // 0.
    values.Mode = std::clamp(values.Mode, 0, ZelvoSyncModeCount - 1);
    return values;
}

QObject *TZelvoSyncOperation2::GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                                               TTreeFilerNode *configuration) const
{
    const TSyncFrameHooks &hooks = SyncFrameHooks();
    if (!hooks.MakeFrame)
        return nullptr;
    return hooks.MakeFrame(config, StartValues(configuration));
}

// Takes the engine with the user's choices out of the frame. If the frame cannot be read, only the
// base class part has been done and nothing is written back; with no engine set, Prepare then
// makes the comparison itself.
void TZelvoSyncOperation2::ReadOptionsFrame(QObject *frame, TTreeFilerNode *configuration)
{
    TZelvoFileOperation::ReadOptionsFrame(frame, configuration);
    const TSyncFrameHooks &hooks = SyncFrameHooks();
    TSyncFrameValues values;
    std::unique_ptr<TZelvoSyncEngine> engine;
    if (!frame || !hooks.ReadFrame || !hooks.ReadFrame(frame, values, engine))
        return;
    // Ownership moves here, replacing an engine from an earlier call.
    fEngine = std::move(engine);
    fSkipEmptyFolders = values.SkipEmptyFolders;
    fUseFastCopy = values.UseFastCopy;
    if (configuration) {
        // These are the keys StartValues reads as remembered values; a choice fixed in the
        // settings still wins over them there.
        configuration->WriteBool(QStringLiteral("SyncUseFastCopy"), values.UseFastCopy);
        configuration->WriteBool(QStringLiteral("SkipEmptyFolders"), values.SkipEmptyFolders);
        configuration->WriteBool(QStringLiteral("Matching"), values.Matching);
        configuration->WriteInteger(QStringLiteral("SyncMode"), values.Mode);
    }
}

// Without a process there is nobody to ask, so this reports false.
bool TZelvoSyncOperation2::aborted() const
{
    return fProcess && fProcess->GetAborted();
}

// Turns the comparison into the final list of rows for Execute. The steps depend on each other:
// rows are purged, then chosen folders are expanded, and only then are needed folders and totals
// worked out, so that the appended rows count too.
TZelvoOperationResult TZelvoSyncOperation2::Prepare()
{
    using namespace syncoperation;
    if (!fEngine) {
        // Started without the dialog: the comparison runs here, every offered row chosen.
        if (!fSourceFolder || !fDestinationFolder)
            return orFatal;
        fEngine = std::make_unique<TZelvoSyncEngine>();
        fEngine->SetSourceFolder(fSourceFolder);
        fEngine->SetDestinationFolder(fDestinationFolder);
        fEngine->Execute();
        // Offer sets the actions on the rows themselves, so its returned list is not needed. Rows
        // it leaves without an action are removed by PurgeSelected below. A null filter means that
        // none applies.
        fEngine->Offer(fDirectValues.Mode,
                       fDirectValues.Matching,
                       fOperationOptions.contains(ooIncludeSubfolders),
                       fOperationOptions.contains(ooUseFilters) ? fFilter.get() : nullptr);
    }
    fEngine->PurgeSelected();
    QStringList dropped;
    fEngine->MergeExpanded(&dropped);
    for (const QString &line : dropped)
        if (fProcess)
            fProcess->SafeLog(FormatLangArg(GetLangText(kTextNotDeleted), line));
    // The folders below which a file arrives are made even with SkipEmptyFolders.
    fFoldersWithFiles.clear();
    for (const auto &row : fEngine->Items()) {
        if (row->IsFolder() || !row->Selected())
            continue;
        const bool toDestination = row->SelectedOperation() == soUpdateDestination;
        if (!toDestination && row->SelectedOperation() != soUpdateSource)
            continue;
        // Keyed by the target side's folder object: rows of different pairs have their paths
        // relative to different folders.
        const TZelvoFolder *target = toDestination ? row->DestinationFolder() : row->SourceFolder();
        // The address is only an identity, valid while the engine keeps its folder objects.
        // createFolder builds the same key, so the two formats must change together.
        const QString side = QString::number(quintptr(target)) + u'>';
        QString folder = withSlash(row->ExpandFolder());
        // Enters the folder and each parent. "a/b/" is chopped to "a/b" and entered, cut to "a/",
        // chopped to "a" and entered, then cut to empty, which ends the loop. A file with an empty
        // expand folder enters nothing.
        while (!folder.isEmpty()) {
            folder.chop(1);
            fFoldersWithFiles.insert(side + folder);
            const qsizetype slash = folder.lastIndexOf(u'/');
            folder.truncate(slash < 0 ? 0 : slash + 1);
        }
    }
    if (fProcess)
        for (const auto &row : fEngine->Items()) {
            if (!row->Selected() || row->SelectedOperation() == soNone)
                continue;
            const TZelvoSyncOperation action = row->SelectedOperation();
            // The item whose size counts is the one copied from or the one deleted: the source for
            // soUpdateDestination and soDeleteSource, the destination for the other two actions.
            const TZelvoFile *read = action == soUpdateDestination || action == soDeleteSource
                                         ? row->Source()
                                         : row->Destination();
            // A folder row adds one item but no bytes.
            const qint64 size = read && !row->IsFolder() ? read->GetSize() : 0;
            fProcess->SafeProgress(QString(), size, 1, {poDeltaTotal});
        }
    return orSuccess;
}

// Makes the folder of a one-sided row on the other side. Leaving out an empty folder counts as
// success, so the run goes on without a message.
TZelvoOperationResult TZelvoSyncOperation2::createFolder(const TZelvoSyncItem &row,
                                                         bool toDestination)
{
    using namespace syncoperation;
    const TZelvoFile *item = toDestination ? row.Source() : row.Destination();
    TZelvoFolder *target = toDestination ? row.DestinationFolder() : row.SourceFolder();
    if (!item || !target)
        return orError;
    const QString relative = withSlash(row.ExpandFolder()) + item->GetName();
    // The set holds the folders that receive a file at any depth, so a folder with only empty
    // folders in it is left out as well.
    if (fSkipEmptyFolders
        && !fFoldersWithFiles.contains(QString::number(quintptr(target)) + u'>' + relative))
        return orSuccess;
    UpdateProgressItem(item->GetName(), item->GetDirectory(), targetPath(target, QString(), {}));
    // Filled in by the call below. On failure whatever was made is freed here; on success it goes
    // to the containers and must not be freed again.
    TZelvoFile *made = nullptr;
    if (!target->OperationForceFolder(relative, made, fProcess)) {
        delete made;
        return ReportError(FormatLangArg(GetLangText(kTextCannotCreate),
                                         targetPath(target, row.ExpandFolder(), item->GetName())),
                           QStringLiteral("SYNC_FOLDER_ERROR"));
    }
    // The folder records its own undo step.
    if (made)
        GlobalContainers()->UpdateEx(made, utAdded, true);
    return orSuccess;
}

// Copies by one of three routes: a regular file between file systems is queued when fast copy is
// on, other items between file systems are copied at once, and the rest goes through an exchange.
// Links to folders arrive here too.
TZelvoOperationResult TZelvoSyncOperation2::copyFile(const TZelvoSyncItem &row, bool toDestination)
{
    using namespace syncoperation;
    TZelvoFile *item = toDestination ? row.Source() : row.Destination();
    TZelvoFolder *from = toDestination ? row.SourceFolder() : row.DestinationFolder();
    TZelvoFolder *target = toDestination ? row.DestinationFolder() : row.SourceFolder();
    if (!item || !from || !target || !target->Folder())
        return orError;
    const QString relative = withSlash(row.ExpandFolder()) + item->GetName();
    if (from->IsFileSystem() && target->IsFileSystem()) {
        const QByteArray destPath = Platform::JoinPathBytes(DiskPathBytes(*target->Folder()),
                                                            Platform::PathBytes(relative));
        const QByteArray sourcePath = DiskPathBytes(*item);
        struct stat st = {};
        // Links, devices, pipes and a source that can no longer be examined are not regular, and
        // go to CopyFileItem below instead of the queue.
        const bool regular = !isLink(*item) && Platform::StatBytes(sourcePath, st, false) == 0
                             && S_ISREG(st.st_mode);
        if (fUseFastCopy && regular) {
            // The engine makes no folders: the file's folder is there before the run.
            const QByteArray folder = Platform::FolderOfPathBytes(destPath);
            if (!Platform::IsFolderBytes(folder))
                if (const int error = ForceDestinationFolder(folder))
                    return ReportError(Platform::PathText(folder) + QStringLiteral(": ")
                                           + Platform::ErrorText(error),
                                       QStringLiteral("SYNC_FOLDER_ERROR"));
            // The size is the one just read from disk, not the one seen by the comparison, which
            // may be old by now.
            fFastCopy->Add(sourcePath, destPath, qint64(st.st_size), fccrUnknown);
            // Files().back() is the entry added by the line above, so nothing may be added in
            // between.
            fFastCopy->Files().back()->ReplaceToTrash = fOperationOptions.contains(ooAllowUndo);
            // Success here only means queued. The outcome and the progress of this file come
            // later, from runFastCopy and onProgress.
            return orSuccess;
        }
        UpdateProgressItem(item->GetName(),
                           item->GetDirectory(),
                           TZelvoFile::FolderPartOf(Platform::PathText(destPath)));
        const TZelvoOperationResult result
            = CopyFileItem(from, item, destPath, fOperationOptions, true);
        if (fProcess && result == orSuccess)
            fProcess->SafeProgress(QString(), 0, 1, {poDeltaProgress});
        return result;
    }
    // Between unlike folders (an archive, a site): fetched and put.
    syncoperation::TSyncExchange exchange(fProcess);
    // The exchange is an operation of its own, so the options and non-stop settings of this run
    // have to be handed over before ExchangeItem.
    exchange.SetOperationOptions(fOperationOptions);
    exchange.SetNonStopConflict(fNonStopConflict);
    exchange.SetNonStopError(fNonStopError);
    exchange.SetOperationType(otCopy);
    UpdateProgressItem(item->GetName(), item->GetDirectory(), targetPath(target, QString(), {}));
    const TZelvoOperationResult result = exchange.ExchangeItem(from, item, target, relative);
    if (fProcess && result == orSuccess)
        fProcess->SafeProgress(QString(), item->GetSize(), 1, {poDeltaProgress});
    return result;
}

TZelvoOperationResult TZelvoSyncOperation2::deleteFile(const TZelvoSyncItem &row)
{
    using namespace syncoperation;
    const bool destinationSide = row.SelectedOperation() == soDeleteDestination;
    TZelvoFile *item = destinationSide ? row.Destination() : row.Source();
    TZelvoFolder *folder = destinationSide ? row.DestinationFolder() : row.SourceFolder();
    if (!item || !folder)
        return orError;
    // Looked at again: what changed since the comparison is not what the user chose to delete.
    std::unique_ptr<TZelvoFile> now = item->Clone();
    // Update runs on the clone, so item keeps the values the comparison saw and the two can be
    // compared.
    const bool seen = now->Update();
    const bool disk = dynamic_cast<const TZelvoDiskFile *>(item) != nullptr;
    // A disk file that cannot be read again is left alone, as is an item whose size or date
    // differs: 100 bytes then and 120 now means it is kept. For items not on disk a failed update
    // proves nothing, and the deletion goes ahead.
    if ((disk && !seen)
        || (seen && (now->GetSize() != item->GetSize() || now->GetDate() != item->GetDate()))) {
        if (fProcess)
            fProcess->SafeLog(FormatLangArg(GetLangText(kTextChangedKept), item->GetZelvoPath()));
        // Keeping the file is not an error. It also makes deleteFolder keep the folder around it,
        // which is then not empty.
        return orSuccess;
    }
    UpdateProgressItem(item->GetName(), item->GetDirectory(), QString());
    const TZelvoOperationResult result
        = DeleteFile(folder, item, false, fOperationOptions.contains(ooAllowUndo), true);
    if (fProcess && result == orSuccess)
        fProcess->SafeProgress(QString(), item->GetSize(), 1, {poDeltaProgress});
    return result;
}

TZelvoOperationResult TZelvoSyncOperation2::deleteFolder(const TZelvoSyncItem &row)
{
    using namespace syncoperation;
    const bool destinationSide = row.SelectedOperation() == soDeleteDestination;
    TZelvoFile *item = destinationSide ? row.Destination() : row.Source();
    TZelvoFolder *folder = destinationSide ? row.DestinationFolder() : row.SourceFolder();
    if (!item || !folder)
        return orError;
    // Its compared contents went before it: anything still there (kept, or new) keeps it.
    if (!isLink(*item)) {
        TZelvoFolderPtr listed;
        // An exception leaves listed null, which the test below treats as not opened.
        try {
            listed.reset(GlobalFolders().CreateFolder(item, false, false));
        } catch (...) {
        }
        const bool opened = listed && listed->OpenFolder({eoIgnoreLinks, eoSilent});
        // Any doubt keeps the folder: it could not be opened, its listing failed, or something is
        // in it.
        if (!opened || listed->ListingFailed() || listed->Count() > 0) {
            if (fProcess)
                fProcess->SafeLog(
                    FormatLangArg(GetLangText(kTextFolderNotEmpty), item->GetZelvoPath()));
            // A kept folder also keeps its parent, whose turn comes later and whose listing then
            // shows it.
            return orSuccess;
        }
    }
    UpdateProgressItem(item->GetName(), item->GetDirectory(), QString());
    const TZelvoOperationResult result
        = DeleteFile(folder, item, false, fOperationOptions.contains(ooAllowUndo), true);
    if (fProcess && result == orSuccess)
        fProcess->SafeProgress(QString(), 0, 1, {poDeltaProgress});
    return result;
}

// Runs the rows in two passes and returns the worst result. An error lets the remaining rows go
// on; an abort or a fatal end stops at once, so later rows, including the folder deletions, are
// not reached.
TZelvoOperationResult TZelvoSyncOperation2::executeRows()
{
    TZelvoOperationResult result = orSuccess;
    const auto &rows = fEngine->Items();
    for (const auto &owned : rows) {
        if (aborted())
            return orAborted;
        const TZelvoSyncItem &row = *owned;
        if (!row.Selected() || row.SelectedOperation() == soNone)
            continue;
        TZelvoOperationResult rowResult = orSuccess;
        switch (row.SelectedOperation()) {
        case soUpdateDestination:
        case soUpdateSource: {
            const bool toDestination = row.SelectedOperation() == soUpdateDestination;
            const TZelvoFile *item = toDestination ? row.Source() : row.Destination();
            // A linked folder goes to copyFile, as making a real folder would lose the link. A row
            // without its item goes there as well and comes back as orError.
            rowResult = row.IsFolder() && item && !syncoperation::isLink(*item)
                            ? createFolder(row, toDestination)
                            : copyFile(row, toDestination);
            break;
        }
        default:
            // Folder deletions wait for the second pass, when the files inside them have had their
            // turn.
            if (!row.IsFolder())
                rowResult = deleteFile(row);
            break;
        }
        result = syncoperation::worst(result, rowResult);
        if (rowResult == orAborted || rowResult == orFatal)
            return result;
    }
    // Folders last and deepest first: the expansion put each folder before its contents.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const TZelvoSyncItem &row = **it;
        if (!row.Selected() || !row.IsFolder()
            || (row.SelectedOperation() != soDeleteDestination
                && row.SelectedOperation() != soDeleteSource))
            continue;
        if (aborted())
            return syncoperation::worst(result, orAborted);
        const TZelvoOperationResult rowResult = deleteFolder(row);
        result = syncoperation::worst(result, rowResult);
        if (rowResult == orAborted || rowResult == orFatal)
            return result;
    }
    return result;
}

TZelvoOperationResult TZelvoSyncOperation2::Execute()
{
    if (!fEngine)
        return orFatal;
    if (fUseFastCopy) {
        // Below the first index, so that file 0 already counts as new in onProgress.
        fLastIndex = -1;
        // Entries left from an earlier run would otherwise be copied again.
        fFastCopy->Clear();
        fFastCopy->SetAborted(false);
        TZelvoFolder *source = fEngine->SourceFolder();
        TZelvoFolder *destination = fEngine->DestinationFolder();
        // Only the two root folders are looked at. If either is missing or not on a file system,
        // the job is set up as for different disks.
        const bool same = source && destination && source->Folder() && destination->Folder()
                          && source->Folder()->IsFileSystem()
                          && destination->Folder()->IsFileSystem()
                          && TFastCopy::SameDisk(DiskPathBytes(*source->Folder()),
                                                 DiskPathBytes(*destination->Folder()));
        fFastCopy->SetTransferType(same ? fcttSameHDD : fcttDifferentHDD);
    }
    TZelvoOperationResult result = executeRows();
    // Comes after executeRows because that call fills the queue. The job therefore writes its
    // files after the deletions of the row passes.
    if (fUseFastCopy)
        result = syncoperation::worst(result, runFastCopy());
    return result;
}

// Writes the queued files, then does the bookkeeping: statistics, undo steps, errors and refresh.
// The bookkeeping also runs with an empty queue or after an abort, since files written before the
// stop still need their undo steps.
TZelvoOperationResult TZelvoSyncOperation2::runFastCopy()
{
    TFastCopy &job = *fFastCopy;
    TZelvoOperationResult result = orSuccess;
    if (!job.Files().empty() && !aborted()) {
        try {
            if (!job.Execute(true))
                result = orAborted;
        } catch (const EFastCopyError &error) {
            if (fProcess)
                fProcess->SafeLog(QString::fromUtf8(error.what()));
            result = orError;
        }
        // An abort replaces an error noted above, in line with the order used by worst.
        if (job.Aborted() || aborted())
            result = orAborted;
    }
    writeStatistics();
    for (const QString &line : job.NotKept())
        if (fProcess)
            fProcess->SafeLog(line);
    for (const auto &file : job.Files()) {
        if (!file->Written || !fProcess)
            continue;
        // A replaced file that went to the trash gets its own undo step, entered before the one
        // for the copy that took its place.
        if (!file->Trashed.name.isEmpty())
            fProcess->AddUndoDeleteBytes(file->Destination, file->Trashed.FilesPath());
        fProcess->AddUndoCopyBytes(file->Destination);
    }
    for (int i = 0; i < job.ErrorCount(); ++i) {
        // Raises a success to an error but leaves an abort in place.
        result = syncoperation::worst(result, orError);
        if (fProcess)
            fProcess->SafeLog(job.GetErrorLine(i));
    }
    // Both roots are refreshed because rows can write to either side. Each notice gets a released
    // clone, so the engine keeps its own folder items.
    for (TZelvoFolder *root : {fEngine->SourceFolder(), fEngine->DestinationFolder()})
        if (root && root->Folder())
            GlobalContainers()->UpdateEx(root->Folder()->Clone().release(), utRefresh, true);
    return result;
}

void TZelvoSyncOperation2::writeStatistics()
{
    if (!fProcess)
        return;
    for (const QString &line : TZelvoFastCopyOperation::StatisticsLines(*fFastCopy))
        fProcess->SafeLog(line);
}

void TZelvoSyncOperation2::onProgress(int filesWritten, qint64 bytesWritten, int fileIndex)
{
    TFastCopy &job = *fFastCopy;
    // fLastIndex is at least -1, so passing the first test also makes the index non-negative
    // before the cast. The display only moves forward: after file 3, a report for file 2 adds its
    // bytes but does not change the names shown.
    if (fileIndex > fLastIndex && size_t(fileIndex) < job.Files().size()) {
        const TFastCopyFile &file = *job.Files()[size_t(fileIndex)];
        UpdateProgressItem(Platform::PathText(Platform::NameOfPathBytes(file.Source)),
                           TZelvoFile::FolderPartOf(Platform::PathText(file.Source)),
                           TZelvoFile::FolderPartOf(Platform::PathText(file.Destination)));
        fLastIndex = fileIndex;
    }
    if (fProcess && (bytesWritten > 0 || filesWritten > 0))
        fProcess->SafeProgress(QString(), bytesWritten, filesWritten, {poDeltaProgress});
    // Passes an abort of the process on to the job while it is running.
    if (aborted())
        job.SetAborted(true);
}

// Answers the job's questions. An existing target is judged by the same check the operation has
// for conflicts; the other cases show an error message and skip the file.
void TZelvoSyncOperation2::onConfirmation(TFastCopyConfirmationType type,
                                          int fileIndex,
                                          QByteArray &info,
                                          TFastCopyConfirmationResult &result)
{
    using namespace syncoperation;
    TFastCopy &job = *fFastCopy;
    if (type == fcctFileExists) {
        // An index outside the list leaves result as the job set it.
        if (fileIndex < 0 || size_t(fileIndex) >= job.Files().size())
            return;
        const TFastCopyFile &file = *job.Files()[size_t(fileIndex)];
        std::unique_ptr<TZelvoDiskFile> source = DiskFileFromRawPath(file.Source);
        std::unique_ptr<TZelvoDiskFile> destination = DiskFileFromRawPath(file.Destination);
        if (!source || !destination) {
            result = fccrContinue;
            return;
        }
        TZelvoOperationResult checked = orSuccess;
        bool mustRename = false;
        // Leaves its verdict in checked and mustRename, which ExistsAnswer turns into an answer
        // the job understands.
        CheckDestination(fEngine->SourceFolder(),
                         fEngine->DestinationFolder(),
                         source.get(),
                         destination.get(),
                         checked,
                         mustRename);
        result = TZelvoFastCopyOperation::ExistsAnswer(*source, checked, mustRename);
        return;
    }
    // Every type other than the two named here gets the text for a failed deletion.
    const int text = type == fcctCannotOpen     ? kTextCannotOpen
                     : type == fcctCannotCreate ? kTextCannotCreate
                                                : kTextCannotDelete;
    if (fProcess)
        fProcess->SafeShowMessage(FormatLangArg(GetLangText(text), Platform::PathText(info)),
                                  TMsgDlgType::mtError);
    result = fccrSkip;
}

// The job has its own pause flag, so it must be set along with the base class state;
// OperationResume clears it again.
void TZelvoSyncOperation2::OperationSuspend()
{
    TZelvoFileOperation::OperationSuspend();
    fFastCopy->SetPaused(true);
}

void TZelvoSyncOperation2::OperationResume()
{
    TZelvoFileOperation::OperationResume();
    fFastCopy->SetPaused(false);
}

void RegisterSyncOperation()
{
    GlobalOperationHandler()->AddOperation({&ZelvoOperationClass<TZelvoSyncOperation2>()});
}
