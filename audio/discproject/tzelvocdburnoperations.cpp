/*
 * Burns data discs, writes an ISO image to a disc or to a file, and blanks discs, each as an
 * operation that drives a TBurner. The burn choices reach the run in fValues, filled by
 * ReadOptionsFrame through the frame hooks or by SetValues; Prepare expands a plain selection, and
 * Execute then picks erasing, image or entries. The entries for a disc or a new image come from
 * CollectBurnEntries, which reads a locked disc project or else the source folder. While the
 * burner works it calls back, and the handlers turn its sector position into byte deltas for the
 * process. fPrevBytesWritten holds the last position reported, so it has to be zeroed before each
 * write.
 */
#include "audio/discproject/tzelvocdburnoperations.h"

#include "audio/discproject/tzelvocdproject.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofilecollection.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "foundation/pathhelpers.h"
#include "operations/toperationgeneric.h"
#include "operations/tzelvobaseprocess.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoprogressinfo.h"
#include "operations/zelvooperationhooks.h"

#include <QFileInfo>

namespace cdburn {

// Ids for GetLangText. The text behind kTextMissingFile is filled with two values, the path in the
// project and then the path on the disk; kTextMissingQuestion takes one, the number of missing
// files.
constexpr int kTextEraseTitle = 40368;
constexpr int kTextEraseAction = 40249;
constexpr int kTextEraseProgress = 40369;
constexpr int kTextEraseDialog = 40370;
constexpr int kTextFinalizing = 40354;
constexpr int kTextPreparing = 40355;
constexpr int kTextDrive = 40356;
constexpr int kTextStart = 40357;
constexpr int kTextDestination = 40360;
constexpr int kTextListing = 40363;
constexpr int kTextWriting = 40364;
constexpr int kTextWritingVerb = 40365;
constexpr int kTextPrepare = 40258;
constexpr int kTextMissingFile = 40850;
constexpr int kTextMissingQuestion = 40851;
constexpr int kTextOverwritten = 40927;
constexpr int kTextSkipped = 40929;
constexpr int kTextRenamed = 40931;
constexpr int kTextAbortedByPolicy = 40998;

// The disc project whose own item is the source folder's folder, locked; null otherwise.
TZelvoStorageLock lockProject(TZelvoFolder *sourceFolder)
{
    if (!sourceFolder || !sourceFolder->Folder())
        return nullptr;
    // The item's class is tested before the storage is opened, so an ordinary folder costs one
    // cast and no storage is locked for it.
    if (!dynamic_cast<const TZelvoCDProjectFile *>(sourceFolder->Folder()))
        return nullptr;
    TZelvoStorageLock storage(GlobalFolders().Storages().GetAndLockStorage(
        sourceFolder->Folder()->ZelvoPath(), true, false));
    // Callers static_cast the result to TZelvoCDProject without asking again, and this test is
    // what makes that valid. On a mismatch the local lock goes out of scope and the storage is let
    // go.
    if (!dynamic_cast<TZelvoCDProject *>(storage.get()))
        return nullptr;
    return storage;
}

void progressAction(TZelvoBaseProcess *process, const QString &action)
{
    // A null process is accepted, so callers need no test of their own. The four empty strings
    // leave only the action text in the update.
    if (process)
        process->SafeUpdateProgressItem(action, QString(), QString(), QString(), QString());
}

} // namespace cdburn

TCDBurnFrameHooks &CDBurnFrameHooks()
{
    // Built on the first call, so a library that registers its hooks during start-up finds the
    // object ready whatever the order of static initialisation.
    static TCDBurnFrameHooks hooks;
    return hooks;
}

// Works in two ways. A project is read from its own listing, with missing sources logged and asked
// about; anything else is taken item by item from the source folder, which Prepare has to have
// expanded first if the contents of selected folders are wanted.
TCDBurnEntries CollectBurnEntries(TZelvoOperation &operation, TZelvoBaseProcess *process)
{
    using namespace cdburn;
    TCDBurnEntries entries;
    TZelvoFolder *source = operation.SourceFolder();
    // The lock lives to the end of this block, so the project stays held while its entries are
    // probed and the user is asked.
    if (TZelvoStorageLock storage = lockProject(source)) {
        auto *project = static_cast<TZelvoCDProject *>(storage.get());
        if (process) {
            const std::unique_ptr<TZelvoFile> item = ProjectFileItem(project->Path());
            process->SetFinishInfo(item.get(), nullptr);
        }
        // One snapshot serves both loops, so the list that is checked for missing files is the
        // same list that is collected.
        const auto all = project->Entries();
        int missing = 0;
        for (const auto &entry : all) {
            if (entry->GetFileExists())
                continue;
            // Each missing file is logged before the single question below, so the log already
            // names them when the user has to decide.
            ++missing;
            if (process)
                process->SafeLog(
                    FormatLangText(GetLangText(kTextMissingFile),
                                   {entry->GetVirtualPath(), entry->GetFileSystemPath()}));
        }
        // Without a process nobody can be asked, and missing files are simply left out. With one,
        // any answer but Ignore aborts. For example, 2 missing files among 10 lead to one question
        // showing "2", and Ignore goes on with the other 8.
        if (missing > 0 && process
            && process->SafeMessageDlg(
                   FormatLangArg(GetLangText(kTextMissingQuestion), QString::number(missing)),
                   TMsgDlgType::mtError,
                   {mbAbort, mbIgnore},
                   0,
                   true)
                   != mrIgnore) {
            // Files is still empty and TotalSize still 0 here. Callers must test Aborted first,
            // since an empty list on its own is also what an empty project gives.
            entries.Aborted = true;
            return entries;
        }
        // The disk is asked again for each entry, so the list holds what was found at this moment,
        // and TotalSize covers exactly the files in it.
        for (const auto &entry : all) {
            if (!entry->GetFileExists())
                continue;
            entries.Files.emplace_back(entry->GetFileSystemPath(), entry->GetVirtualPath());
            entries.TotalSize += entry->GetSize();
        }
        return entries;
    }
    // No source folder gives an empty list that is not marked as aborted.
    if (!source)
        return entries;
    for (int i = 0; i < source->Count(); ++i) {
        TZelvoFile *item = source->GetFiles(i);
        // The burner is fed with disk paths, so items that do not live on the file system are
        // passed over.
        if (!item->IsFileSystem())
            continue;
        const QString path = item->GetFileSystemPath();
        // The ".." row stands for the parent folder; taking it would pull in a folder the user did
        // not select.
        if (path.isEmpty() || item->GetVirtualPath() == u"..")
            continue;
        // A folder is an entry of its own: an empty one is kept too.
        const bool folder = item->IsFolder() || item->GetFileType() == ftFolder;
        // The relative path becomes the place on the disc, so the folder structure below the
        // source folder is kept.
        entries.Files.emplace_back(path, source->GetRelativePath(i));
        // Folders count as entries but add no bytes; after expansion the files in them are items
        // of their own and bring their own sizes.
        if (!folder)
            entries.TotalSize += item->GetSize();
    }
    return entries;
}

// ---- TZelvoCDBurnIMAPIOperation

TZelvoCDBurnIMAPIOperation::TZelvoCDBurnIMAPIOperation(TZelvoBaseProcess *process)
    : TZelvoItemOperation(process)
{
    // The prototype answers class questions only: no drives are scanned for it.
    if (!process)
        return;
    // Both handlers capture this, which works because the burner belongs to this object and calls
    // them only for its own work. They test fProcess themselves before using it.
    fBurner = std::make_unique<TBurner>();
    fBurner->SetOnLog([this](TBurner *, const QString &line) {
        if (fProcess)
            fProcess->SafeLog(line);
    });
    fBurner->SetOnProgress(
        [this](TBurner *, TBurnerProgress &progress) { BurnProgress(progress); });
}

TZelvoCDBurnIMAPIOperation::~TZelvoCDBurnIMAPIOperation() = default;

// Accepts nothing but otBurn with a source folder. A project is tested before the general file
// system question, because its folder has to be accepted even with no items in it.
TZelvoOperationCanHandleResult TZelvoCDBurnIMAPIOperation::CanHandle(TZelvoOperationType operation,
                                                                     bool,
                                                                     TZelvoFolder *sourceFolder,
                                                                     TZelvoFolder *,
                                                                     const QString &) const
{
    if (operation != otBurn || !sourceFolder)
        return chrNo;
    // A project's own folder holds files on the disk, even while it is empty (erase).
    if (cdburn::lockProject(sourceFolder))
        return chrFast;
    return sourceFolder->IsFileSystem() || sourceFolder->ContainsFileSystem() ? chrFast : chrNo;
}

// An empty set: no general file option is switched on by default for a burn.
TZelvoOperationOptions TZelvoCDBurnIMAPIOperation::GetDefaultOperationOptions() const
{
    return {};
}

QString TZelvoCDBurnIMAPIOperation::GetOperationText(const TZelvoOperationConfig &config,
                                                     TZelvoOperationTextType textType) const
{
    using namespace cdburn;
    const auto *extra = dynamic_cast<const TZelvoCDBurnerExtraOptions *>(config.ExtraOptions);
    // Only erase mode has texts of its own. Without the extra options, or with the erase flag off,
    // the base class answers.
    if (!extra || !extra->EraseCD())
        return TZelvoItemOperation::GetOperationText(config, textType);
    switch (textType) {
    case ottName:
        return QStringLiteral("EraseCD");
    case ottTitle:
        return GetLangText(kTextEraseTitle);
    case ottAction:
        return GetLangText(kTextEraseAction);
    case ottProgress:
        return GetLangText(kTextEraseProgress);
    case ottDialogSingle:
    case ottDialogMultiple:
        return GetLangText(kTextEraseDialog);
    case ottIconName:
        return QStringLiteral("Alert");
    case ottOperationInfo:
        return QString();
    }
    // Reached only for a text type that the switch does not list.
    return QString();
}

QObject *TZelvoCDBurnIMAPIOperation::GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                                                     TTreeFilerNode *) const
{
    const TCDBurnFrameHooks &hooks = CDBurnFrameHooks();
    // With no frame library registered the dialog gets no frame, and fValues keeps its defaults
    // unless SetValues is called.
    if (!hooks.MakeFrame)
        return nullptr;
    TCDBurnFrameRequest request;
    request.DialogNotifyEvent = config.DialogNotifyEvent;
    request.SourceFolder = config.SourceFolder;
    TZelvoFolder *source = config.SourceFolder;
    // The extra options take precedence: when they are present, size and mode come from them and
    // the selection is not examined. Otherwise exactly one selected ".iso" file, in any letter
    // case, switches the frame to image mode. Count() is tested before GetFiles(0), so an empty
    // folder is not indexed. In other cases ProjectSize stays -1, which leaves the counting to the
    // frame.
    if (const auto *extra = dynamic_cast<const TZelvoCDBurnerExtraOptions *>(config.ExtraOptions)) {
        request.ProjectSize = extra->ProjectSize();
        request.EraseCD = extra->EraseCD();
    } else if (source && !dynamic_cast<const TZelvoStorageFolder *>(source) && source->Count() == 1
               && source->GetFiles(0)->IsFileSystem() && !source->GetFiles(0)->IsFolder()
               && source->GetFiles(0)->GetFileSystemPath().endsWith(QLatin1String(".iso"),
                                                                    Qt::CaseInsensitive)) {
        request.ISOFileName = source->GetFiles(0)->GetFileSystemPath();
        request.ProjectSize = source->GetFiles(0)->GetSize();
    }
    return hooks.MakeFrame(request);
}

void TZelvoCDBurnIMAPIOperation::ReadOptionsFrame(QObject *frame, TTreeFilerNode *)
{
    const TCDBurnFrameHooks &hooks = CDBurnFrameHooks();
    // The hook fills a local copy, so a frame that cannot be read leaves the earlier fValues
    // untouched, even if some fields were already written.
    TCDBurnFrameValues values;
    if (frame && hooks.ReadFrame && hooks.ReadFrame(frame, values))
        fValues = values;
}

void TZelvoCDBurnIMAPIOperation::InitialiseProgress(TZelvoProgressInfo &progressItem)
{
    // The base class goes first, so that the settings below override what it sets.
    TZelvoItemOperation::InitialiseProgress(progressItem);
    progressItem.DefaultDetailMode = dmExtra;
    progressItem.ClickDetailMode = dmExtra;
    progressItem.DetailMode = dmExtra;
    progressItem.RequireAbortConfirmation = true;
    // Blanking has no files or bytes to add up, so the bar is put on a fixed scale of 100.
    if (fValues.ClearClick) {
        progressItem.ProgressType = ptPercentage;
        progressItem.SizeTotal = 100;
        progressItem.CountTotal = 100;
    }
}

// Erasing and image mode need no file list, and a project supplies its entries from its own
// listing, so these return at once. A missing source folder also passes here and is left to
// Execute.
TZelvoOperationResult TZelvoCDBurnIMAPIOperation::Prepare()
{
    // Selected folders go with their contents, as the frame counted them.
    if (fValues.ClearClick || !fValues.ISOFileName.isEmpty() || !fSourceFolder
        || cdburn::lockProject(fSourceFolder))
        return orSuccess;
    // ExpandFiles needs somewhere to put its total, but the value is dropped: CollectBurnEntries
    // adds up the sizes again for the progress.
    qint64 total = 0;
    return ExpandFiles(*fSourceFolder, total, nullptr, nullptr, true, &fUnreadFolders);
}

// Picks the recorder by address if one was chosen, otherwise by index. With an empty DriveAddress
// and a DeviceID of 1, the burner gets index 1.
bool TZelvoCDBurnIMAPIOperation::selectDrive()
{
    using namespace cdburn;
    if (fProcess)
        fProcess->SafeLog(GetLangText(kTextDrive) + QString::number(fValues.DeviceID));
    // A refused address ends the run. There is no fallback to the index, because that could send
    // the data to a drive the user did not choose.
    if (!fValues.DriveAddress.isEmpty()
        && !fBurner->SetSelectedDriveAddress(fValues.DriveAddress)) {
        if (fProcess)
            fProcess->SafeLog(QStringLiteral("Selected CD drive \"%1\" is not a recorder...")
                                  .arg(fValues.DriveAddress));
        return false;
    }
    // The index counts only without an address, since the frame's list comes from a scan of its
    // own and its numbering need not match the burner's.
    if (fValues.DriveAddress.isEmpty())
        fBurner->SetSelectedDriveIndex(fValues.DeviceID);
    if (fProcess)
        fProcess->SafeLog(GetLangText(kTextStart));
    return true;
}

TZelvoOperationResult TZelvoCDBurnIMAPIOperation::erase()
{
    if (!fBurner || !selectDrive())
        return orError;
    // The test recording choice applies to blanking as well, so it must be set before Erase.
    fBurner->SetSimulate(fValues.TestRecording);
    return fBurner->Erase(true) ? orSuccess : orError;
}

// Burns the first item of the source folder. ISOFileName only decides that this path is taken; the
// file itself comes from the selection.
TZelvoOperationResult TZelvoCDBurnIMAPIOperation::writeImage()
{
    using namespace cdburn;
    progressAction(fProcess, GetLangText(kTextPreparing));
    fBurner->SetSpeed(fValues.Speed);
    fBurner->SetCloseDisk(fValues.CloseDisc);
    fBurner->SetImportPreviousSession(fValues.ImportSession);
    fBurner->SetBufferUnderrunProtection(fValues.UnderrunProtection);
    fBurner->SetSimulate(fValues.TestRecording);
    if (fProcess)
        fProcess->SafeLog(GetLangText(kTextListing));
    // This must come before GetFiles(0), because Prepare lets an absent source folder through in
    // image mode.
    if (!fSourceFolder || fSourceFolder->Count() == 0)
        return orError;
    const TZelvoFile *image = fSourceFolder->GetFiles(0);
    if (!selectDrive())
        return orError;
    // Cleared before the burner starts. A mark left over from an earlier run would swallow
    // progress until the new position passed it.
    fPrevBytesWritten = 0;
    if (fProcess) {
        // An image is one file, so the totals grow by its size and a count of 1; BurnProgress
        // later fills them up with deltas.
        fProcess->SafeProgress(QString(), image->GetSize(), 1, {poDeltaTotal});
        fProcess->SafeUpdateProgressItem(GetLangText(kTextWriting),
                                         GetLangText(kTextWritingVerb),
                                         QString(),
                                         QString(),
                                         GetLangText(kTextDestination));
    }
    return fBurner->WriteISO(image->GetFileSystemPath()) ? orSuccess : orError;
}

// Sets up the burner, collects the entries, selects the drive and writes. Joliet and the volume
// label are passed on only here, as an image brings its own file system.
TZelvoOperationResult TZelvoCDBurnIMAPIOperation::writeEntries()
{
    using namespace cdburn;
    progressAction(fProcess, GetLangText(kTextPreparing));
    // AddFile adds to the burner's list, so the list has to be emptied before this run's entries
    // go in.
    fBurner->ClearFiles();
    fBurner->SetJoliet(fValues.Joliet);
    fBurner->SetSpeed(fValues.Speed);
    fBurner->SetCloseDisk(fValues.CloseDisc);
    fBurner->SetImportPreviousSession(fValues.ImportSession);
    fBurner->SetVolumeLabel(fValues.VolLabel);
    fBurner->SetBufferUnderrunProtection(fValues.UnderrunProtection);
    fBurner->SetSimulate(fValues.TestRecording);
    if (fProcess)
        fProcess->SafeLog(GetLangText(kTextListing));
    // This may put a question to the user. It runs before the drive is selected, so an abort
    // leaves without touching the recorder.
    const TCDBurnEntries entries = CollectBurnEntries(*this, fProcess);
    if (entries.Aborted)
        return orFatal;
    for (const auto &[disk, image] : entries.Files)
        fBurner->AddFile(disk, image);
    if (!selectDrive())
        return orError;
    fPrevBytesWritten = 0;
    if (fProcess) {
        // The totals are announced before Execute, as its callbacks report against them. The count
        // includes folder entries, while the size holds only the bytes of files.
        fProcess->SafeProgress(
            QString(), entries.TotalSize, qint32(entries.Files.size()), {poDeltaTotal});
        fProcess->SafeUpdateProgressItem(GetLangText(kTextWriting),
                                         GetLangText(kTextWritingVerb),
                                         QString(),
                                         QString(),
                                         GetLangText(kTextDestination));
    }
    if (!fBurner->Execute())
        return orError;
    // A disc that was written but for which the burner reports something left out still ends as an
    // error, so that it does not pass for complete.
    return fBurner->LeftOut() ? orError : orSuccess;
}

// The order of the tests matters: erasing wins even if an image name is set, and an image name
// wins over the entry list.
TZelvoOperationResult TZelvoCDBurnIMAPIOperation::Execute()
{
    // An instance built without a process has no burner. The methods below use fBurner freely
    // because of this test.
    if (!fBurner)
        return orFatal;
    if (fValues.ClearClick)
        return erase();
    if (!fValues.ISOFileName.isEmpty())
        return writeImage();
    return writeEntries();
}

// Called by the burner during its work. Each call updates the buffer display, adds the bytes
// written since the last call, shows the current phase and passes on an abort.
void TZelvoCDBurnIMAPIOperation::BurnProgress(TBurnerProgress &progress)
{
    using namespace cdburn;
    if (!fProcess)
        return;
    const int total = progress.TotalSystemBuffer();
    // Percentage of the system buffer in use: 32 of 64 gives 50. Multiplying in 64 bits keeps
    // large buffers from overflowing, and a total of 0 skips the division and gives -1, which
    // becomes 255 in the quint8 below, outside the range of 0 to 100.
    const int fill = total == 0 ? -1 : int(qint64(progress.UsedSystemBuffer()) * 100 / total);
    fProcess->SafeUpdateProgressItemExtra(0, quint8(fill));
    const TBurnerProgressType type = progress.ProgressType();
    // Only in these phases is the sector position counted as written data; other phases change the
    // text alone.
    if (type == bptValidatingMedia || type == bptWritingData || type == bptFinalization) {
        // A data sector holds 2048 bytes. The product is formed in 64 bits because sector
        // 1,048,576 already gives 2,147,483,648, one more than a signed 32-bit number can hold.
        const qint64 written = qint64(progress.CurrentSector()) * 2048;
        // Only forward movement is reported. With 4096 bytes on the mark, sector 5 gives 10240 and
        // a delta of 6144; a position that falls back, or is repeated, adds nothing and leaves the
        // mark where it is.
        if (written > fPrevBytesWritten) {
            fProcess->SafeProgress(QString(), written - fPrevBytesWritten, 0, {poDeltaProgress});
            fPrevBytesWritten = written;
        }
    }
    QString action;
    switch (type) {
    case bptValidatingMedia:
        action = QStringLiteral("Validating");
        break;
    case bptWritingData:
        action = GetLangText(kTextWriting);
        break;
    case bptFinalization:
        progressAction(fProcess, GetLangText(kTextFinalizing));
        action = QStringLiteral("Finalizing");
        break;
    default:
        action = BurnerProgressTypeName(type);
        break;
    }
    progressAction(fProcess, action);
    // The user's abort is passed on from here, so it takes effect at the burner's next progress
    // report and not at once.
    if (fProcess->GetAborted())
        progress.Abort();
}

// ---- TZelvoCDBurnISOCreateIMAPIOperation

TZelvoCDBurnISOCreateIMAPIOperation::TZelvoCDBurnISOCreateIMAPIOperation(TZelvoBaseProcess *process)
    : TZelvoItemOperation(process)
{
    // As in the burn class, no process means no burner, and Execute then answers orFatal.
    if (!process)
        return;
    fBurner = std::make_unique<TBurner>();
    fBurner->SetOnLog([this](TBurner *, const QString &line) {
        if (fProcess)
            fProcess->SafeLog(line);
    });
    fBurner->SetOnProgress([this](TBurner *, TBurnerProgress &progress) {
        if (!fProcess)
            return;
        // The same delta rule as in BurnProgress, but applied in each phase without looking at the
        // type.
        const qint64 written = qint64(progress.CurrentSector()) * 2048;
        if (written > fPrevBytesWritten) {
            fProcess->SafeProgress(QString(), written - fPrevBytesWritten, 0, {poDeltaProgress});
            fPrevBytesWritten = written;
        }
        cdburn::progressAction(fProcess, GetLangText(cdburn::kTextWriting));
        if (fProcess->GetAborted())
            progress.Abort();
    });
}

TZelvoCDBurnISOCreateIMAPIOperation::~TZelvoCDBurnISOCreateIMAPIOperation() = default;

// Accepts otCreateISO only when the destination is on the file system, because the image is
// written there as an ordinary disk file.
TZelvoOperationCanHandleResult
TZelvoCDBurnISOCreateIMAPIOperation::CanHandle(TZelvoOperationType operation,
                                               bool,
                                               TZelvoFolder *sourceFolder,
                                               TZelvoFolder *destinationFolder,
                                               const QString &) const
{
    if (operation != otCreateISO || !sourceFolder || !destinationFolder
        || !destinationFolder->IsFileSystem())
        return chrNo;
    // A project's own item stands for all its entries, listed or not, none at all included.
    if (cdburn::lockProject(sourceFolder))
        return chrFast;
    // An empty selection is refused only after the project test, since an empty project is a valid
    // source.
    if (sourceFolder->Count() == 0)
        return chrNo;
    return sourceFolder->IsFileSystem() || sourceFolder->ContainsFileSystem() ? chrFast : chrNo;
}

TZelvoOperationOptions TZelvoCDBurnISOCreateIMAPIOperation::GetAvailableOperationOptions() const
{
    return {ooIncludeSubfolders, ooUseFilters, ooClearAttributes, ooOnlyNewerFiles, ooLinked};
}

TZelvoOperationExOptions TZelvoCDBurnISOCreateIMAPIOperation::GetOperationExOptions() const
{
    return {ooDestinationSpecification, ooSupportsUndo};
}

TZelvoOperationOptions TZelvoCDBurnISOCreateIMAPIOperation::GetDefaultOperationOptions() const
{
    return {ooIncludeSubfolders};
}

QString TZelvoCDBurnISOCreateIMAPIOperation::GetDefaultSpecification() const
{
    // Execute replaces this placeholder with the project's or the selection's name.
    return QStringLiteral("<StorageName>");
}

// Builds the path of the image. "backup/disc.img" becomes "backup/disc.iso" below the folder, and
// an empty specification becomes "image.iso".
QString TZelvoCDBurnISOCreateIMAPIOperation::ImageFileName(const QString &folder,
                                                           const QString &specification)
{
    QString name = specification;
    const qsizetype slash = name.lastIndexOf(u'/');
    const qsizetype dot = name.lastIndexOf(u'.');
    // The dot counts as an extension only inside the last path part and not as its first
    // character. In "a.b/c" the dot is at 1 and the slash at 3, so the name stays whole; ".hidden"
    // has its dot at 0 and becomes ".hidden.iso".
    if (dot > slash + 1)
        name.truncate(dot);
    // A specification that ends in a slash names only a folder, so a file name has to be supplied.
    if (name.isEmpty() || name.endsWith(u'/'))
        name += QStringLiteral("image");
    return JoinPath(folder, name + QStringLiteral(".iso"));
}

TZelvoOperationResult TZelvoCDBurnISOCreateIMAPIOperation::Prepare()
{
    using namespace cdburn;
    if (fProcess) {
        const QString verb = GetLangText(kTextPrepare);
        fProcess->SafeUpdateProgressItem(verb + QStringLiteral("..."), verb, {}, {}, {});
    }
    // A project's entries come from its listing, so there is no selection to expand or total up.
    if (lockProject(fSourceFolder))
        return orSuccess;
    // Either the selected folders are expanded into the source folder, or only the totals are
    // updated and the items stay as selected.
    if (fDoExpandFiles)
        return ExpandFiles(nullptr, true);
    UpdateFileTotals(nullptr);
    return orSuccess;
}

// Collects the entries, works out the target name, settles a conflict with an existing file and
// then writes the image. Nothing is written before the conflict is settled.
TZelvoOperationResult TZelvoCDBurnISOCreateIMAPIOperation::Execute()
{
    using namespace cdburn;
    // The destination folder's own item is needed further down to build the target path, so all of
    // this is tested before any work starts.
    if (!fBurner || !fDestinationFolder || !fDestinationFolder->Folder()
        || !fDestinationFolder->IsFileSystem())
        return orFatal;
    const TCDBurnEntries entries = CollectBurnEntries(*this, fProcess);
    if (entries.Aborted)
        return orFatal;
    progressAction(fProcess, GetLangText(kTextPreparing));
    fBurner->ClearFiles();
    if (fProcess)
        fProcess->SafeLog(GetLangText(kTextListing));
    for (const auto &[disk, image] : entries.Files)
        fBurner->AddFile(disk, image);
    if (fProcess)
        fProcess->SafeLog(GetLangText(kTextStart));
    // Must be zero before CreateISO, whose callbacks compute their deltas from it.
    fPrevBytesWritten = 0;
    // The placeholder is replaced in a copy, so fDestinationSpecification keeps it for another
    // run.
    QString specification = fDestinationSpecification;
    // For a project stored as "/data/Mix.zcd" the placeholder becomes "Mix", and ImageFileName
    // then gives "Mix.iso".
    if (specification.contains(QLatin1String("<StorageName>"))) {
        // A project is named by its list file; a selection as the dialog names it.
        if (TZelvoStorageLock storage = lockProject(fSourceFolder))
            specification.replace(
                QLatin1String("<StorageName>"),
                QFileInfo(static_cast<TZelvoCDProject *>(storage.get())->FileSystemPath())
                    .completeBaseName());
        else
            specification = ExpandStorageNameTemplate(specification, fSourceFolder, false);
    }
    // Built after the placeholder is replaced, since the extension is cut from the final name.
    QString target
        = ImageFileName(fDestinationFolder->Folder()->GetFileSystemPath(), specification);
    if (const std::unique_ptr<TZelvoDiskFile> existing
        = TOperationGeneric::LookUpDestination(QFile::encodeName(target))) {
        // The new image has no file of its own yet: the question is whether the old one goes.
        TConfirmationResult answer = crOneYes;
        // In non-stop mode the preset policy answers and no dialog appears. A policy not listed
        // here keeps crOneYes, which means overwriting, and the choice is logged with the target
        // as it was before any renaming.
        if (fOperationOptions.contains(ooNonStop)) {
            switch (fNonStopConflict) {
            case nscSkip:
                answer = crOneNo;
                break;
            case nscRename:
                answer = crRename;
                break;
            case nscAbort:
                answer = crAbort;
                break;
            default:
                break;
            }
            const int said = answer == crOneNo    ? kTextSkipped
                             : answer == crRename ? kTextRenamed
                             : answer == crAbort  ? kTextAbortedByPolicy
                                                  : kTextOverwritten;
            if (fProcess)
                fProcess->SafeLog(FormatLangArg(GetLangText(said), target));
        } else {
            const TConfirmationResults offered{crOneYes, crOneNo, crAbort, crRename};
            // Without a process the question goes through the general confirmation hook, so a
            // conflict is put to the user in both cases.
            answer
                = fProcess
                      ? fProcess->SafeGetConfirmation(ctOverwrite, existing.get(), nullptr, offered)
                      : ShowConfirmationViaHook(
                          ctOverwrite, existing.get(), nullptr, nullptr, otCreateISO, offered);
        }
        switch (answer) {
        // Nothing is deleted here; CreateISO is given the path of the existing file.
        case crOneYes:
        case crAllYes:
            break;
        case crRename:
            // Repeated until a name is free, because numbered images from earlier runs may exist
            // as well.
            while (QFileInfo::exists(target))
                target = NextNumberedName(target);
            break;
        case crAbort:
            return orAborted;
        default:
            // Declining to overwrite is the user's choice and not a failure, so the run ends as a
            // success without an image.
            return orSuccess;
        }
    }
    if (fProcess)
        fProcess->SafeUpdateProgressItem(GetLangText(kTextWriting),
                                         GetLangText(kTextWritingVerb),
                                         QString(),
                                         QString(),
                                         GetLangText(kTextDestination));
    if (!fBurner->CreateISO(target))
        return orError;
    // Open views learn of the new file only after CreateISO has succeeded, and also when something
    // was left out, because the file exists then too. release() gives up ownership of the item, so
    // it must not be used here afterwards.
    GlobalContainers()->UpdateEx(DiskFileFromPath(target).release(), utAdded, true);
    return fBurner->LeftOut() ? orError : orSuccess;
}

void RegisterDiscBurnOperations()
{
    // The two classes do not compete for a job: one accepts only otBurn and the other only
    // otCreateISO.
    GlobalOperationHandler()->AddOperation(
        {&ZelvoOperationClass<TZelvoCDBurnIMAPIOperation>(),
         &ZelvoOperationClass<TZelvoCDBurnISOCreateIMAPIOperation>()});
}
