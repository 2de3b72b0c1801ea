/*
 * Gives an operation its default behaviour, and lets an operation class answer questions about its
 * kind without a working operation. A run works on a source folder whose items ExpandSources
 * either expands with their subfolders or just counts; the destination checks then settle or
 * remove items before anything is written. The options, the filter, the two folders and the
 * non-stop answers are kept in the operation and handed to the general routines of
 * TOperationGeneric, so single checks and checks of the whole list follow the same rules.
 * Progress, questions and the abort state go through the process; where there is none, progress is
 * dropped and an error is returned without a question. The operation releases the folders it
 * holds, so they must be taken out of it to outlive it.
 */
#include "operations/tzelvooperation.h"

#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofilecollection.h"
#include "filesystem/tzelvofilter.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/languages.h"
#include "foundation/toperationtypesmodule.h"
#include "operations/toperationgeneric.h"
#include "operations/tzelvobaseprocess.h"
#include "operations/tzelvooperationconfig.h"
#include "operations/tzelvoprogressinfo.h"
#include "platform/rawfiles.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHash>
#include <QScopeGuard>

#include <vector>

namespace zelvooperation {

// For names put beside a placeholder that is formatted later: "50% off" becomes "50%% off", so the
// name's own "%" is not read as the start of a placeholder.
QString doublePercent(const QString &text)
{
    // replace changes the string it is called on, and text is const, so a copy is worked on.
    QString result = text;
    return result.replace(u'%', QStringLiteral("%%"));
}

// The first "%d" (either case) of text replaced by "%s".
QString firstCountToString(const QString &text)
{
    // Only the first match counts: "%d of %d" gives "%s of %d". A text without a count comes back
    // unchanged.
    const qsizetype at = text.indexOf(QStringLiteral("%d"), 0, Qt::CaseInsensitive);
    if (at < 0)
        return text;
    // Two characters are replaced, the length of "%d" and "%D" alike.
    QString result = text;
    return result.replace(at, 2, QStringLiteral("%s"));
}

// Passing either limit is enough for a report: more than 1 MiB counted, or more than 250 ms gone
// by since the last one.
constexpr qint64 kExpandReportBytes = 1048576;
constexpr qint64 kExpandReportMs = 250;
// "Cannot read from %s": also said of a folder whose listing failed.
constexpr int kTextReadFailed = 40379;

// What a listing shows of its items, in its order.
QByteArray listingSignature(const std::vector<std::unique_ptr<TZelvoFile>> &items)
{
    // The order of the items counts: the same items listed in another order give another digest.
    // An empty folder has a digest of 20 bytes too, never an empty array.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const std::unique_ptr<TZelvoFile> &item : items) {
        hash.addData(item->GetName().toUtf8());
        hash.addData(QByteArray::number(item->GetSize()));
        hash.addData(QByteArray::number(item->GetDate().toMSecsSinceEpoch()));
        hash.addData(QByteArray::number(item->GetAttributes().bits()));
    }
    return hash.result();
}

// Listings equal to this one in a row just above it before it counts as a loop: a chain of
// like folders made in one second ("mkdir -p a/x/x") shows one listing twice or so, a loop
// without end.
constexpr int kLoopRepeats = 3;

// Whether the folder at relative path repeats the listings of the folders above it.
bool repeatsAbove(const QHash<QString, QByteArray> &listings,
                  const QString &relative,
                  const QByteArray &listing)
{
    // An empty signature would equal the empty value that listings.value gives for a folder it
    // does not know, so it must not count as a repeat.
    if (listing.isEmpty())
        return false;
    // For "x/x/x/x" the loop compares with "x/x/x", "x/x" and "x". All three must match, so it
    // takes four equal listings in a row, this one included, to be called a loop.
    QString above = relative;
    for (int repeats = 0; repeats < kLoopRepeats; ++repeats) {
        const qsizetype slash = above.lastIndexOf(u'/');
        // Fewer than three folders lie above: "a/x/x" runs out of slashes at the third step and is
        // no loop yet.
        if (slash < 0)
            return false;
        above.truncate(slash);
        // One differing folder in between ends the comparison, as does a folder that was not
        // listed in this walk, whose value is empty.
        if (listings.value(above) != listing)
            return false;
    }
    return true;
}

} // namespace zelvooperation

// --- TZelvoOperationClass ---

TZelvoOperation *TZelvoOperationClass::Create(TZelvoBaseProcess *process) const
{
    // The defaults replace whatever options the constructors set, so options for a run must be set
    // after Create has returned.
    TZelvoOperation *operation = NewObject(process);
    // Virtual, so done here rather than in the base constructor.
    operation->fOperationOptions = operation->GetDefaultOperationOptions();
    return operation;
}

// This and the queries below are answered by the object Prototype() gives, not by an operation
// made with Create. Folders and options set on a running operation have no part in the answer;
// what matters to it must come in the arguments.
TZelvoOperationCanHandleResult TZelvoOperationClass::CanHandle(TZelvoOperationType operation,
                                                               bool quick,
                                                               TZelvoFolder *sourceFolder,
                                                               TZelvoFolder *destinationFolder,
                                                               const QString &destinationText) const
{
    return Prototype().CanHandle(
        operation, quick, sourceFolder, destinationFolder, destinationText);
}

TZelvoOperationOptions TZelvoOperationClass::GetAvailableOperationOptions() const
{
    return Prototype().GetAvailableOperationOptions();
}

TZelvoOperationOptions
TZelvoOperationClass::GetAvailableOperationOptions(const TZelvoOperationConfig &config) const
{
    return Prototype().GetAvailableOperationOptions(config);
}

TZelvoOperationExOptions TZelvoOperationClass::GetOperationExOptions() const
{
    return Prototype().GetOperationExOptions();
}

TZelvoOperationExOptions
TZelvoOperationClass::GetOperationExOptions(const TZelvoOperationConfig &config) const
{
    return Prototype().GetOperationExOptions(config);
}

TZelvoOperationOptions TZelvoOperationClass::GetDefaultOperationOptions() const
{
    return Prototype().GetDefaultOperationOptions();
}

TZelvoOperationOptions
TZelvoOperationClass::GetDefaultOperationOptions(const TZelvoOperationConfig &config) const
{
    return Prototype().GetDefaultOperationOptions(config);
}

QString TZelvoOperationClass::GetDefaultSpecification() const
{
    return Prototype().GetDefaultSpecification();
}

QString TZelvoOperationClass::GetDefaultSpecification(const TZelvoOperationConfig &config) const
{
    return Prototype().GetDefaultSpecification(config);
}

QString TZelvoOperationClass::GetOperationText(const TZelvoOperationConfig &config,
                                               TZelvoOperationTextType textType) const
{
    return Prototype().GetOperationText(config, textType);
}

QString TZelvoOperationClass::GetOperationInfo(const TZelvoOperationConfig &config,
                                               TZelvoInformationOption option) const
{
    return Prototype().GetOperationInfo(config, option);
}

QObject *TZelvoOperationClass::GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                                               TTreeFilerNode *configuration) const
{
    return Prototype().GetOptionsFrame(config, configuration);
}

void TZelvoOperationClass::WriteOptionsToFiler(QObject *frame, TTreeFilerNode &filer) const
{
    Prototype().WriteOptionsToFiler(frame, filer);
}

bool TZelvoOperationClass::CanUseThreadSuspend() const
{
    return Prototype().CanUseThreadSuspend();
}

// --- TZelvoOperation ---

TZelvoOperation::TZelvoOperation(TZelvoBaseProcess *process)
    : fProcess(process)
    , fDestinationSpecification(QStringLiteral("*.*"))
{
    // Only the base part of the object exists at this point: a virtual method called on it during
    // AdoptOperation would run the version of this class, not that of the subclass.
    if (fProcess)
        fProcess->AdoptOperation(this);
}

// The folders held at the end are released here; TakeSourceFolder and TakeDestinationFolder keep
// one from that.
TZelvoOperation::~TZelvoOperation()
{
    if (fSourceFolder)
        fSourceFolder->Release();
    // One folder may be both source and destination and must then be released once only.
    if (fDestinationFolder && fDestinationFolder != fSourceFolder)
        fDestinationFolder->Release();
    // The counterpart of AdoptOperation in the constructor, so that the process does not keep a
    // pointer to a destroyed operation.
    if (fProcess)
        fProcess->ForgetOperation(this);
}

TZelvoOperationOptions TZelvoOperation::GetAvailableOperationOptions() const
{
    return {ooLinked};
}

// The form with a config falls back on the one without, so a subclass that overrides only the
// latter is answered through both. The extended options, default options and default specification
// below are paired the same way; GetOperationText and GetOperationInfo go the other way round and
// build a config.
TZelvoOperationOptions
TZelvoOperation::GetAvailableOperationOptions(const TZelvoOperationConfig &) const
{
    return GetAvailableOperationOptions();
}

TZelvoOperationExOptions TZelvoOperation::GetOperationExOptions() const
{
    return {};
}

TZelvoOperationExOptions TZelvoOperation::GetOperationExOptions(const TZelvoOperationConfig &) const
{
    return GetOperationExOptions();
}

// Create copies this set into the options of each new operation.
TZelvoOperationOptions TZelvoOperation::GetDefaultOperationOptions() const
{
    return {ooLinked};
}

TZelvoOperationOptions
TZelvoOperation::GetDefaultOperationOptions(const TZelvoOperationConfig &) const
{
    return GetDefaultOperationOptions();
}

QString TZelvoOperation::GetDefaultSpecification() const
{
    return QString();
}

QString TZelvoOperation::GetDefaultSpecification(const TZelvoOperationConfig &) const
{
    return GetDefaultSpecification();
}

// The operation type comes from the config, not from fOperationType, so that an object which has
// not been given a type can answer as well.
QString TZelvoOperation::GetOperationText(const TZelvoOperationConfig &config,
                                          TZelvoOperationTextType textType) const
{
    return OperationTypeText(config.Operation, textType);
}

// Builds the sentence that names an operation, its source and, where it has one, its destination.
// The automatic form picks the single or multiple text by the number of items and fills in
// everything; the other two leave the item name or the count open for the caller.
QString TZelvoOperation::GetOperationInfo(const TZelvoOperationConfig &config,
                                          TZelvoInformationOption option) const
{
    using namespace zelvooperation;
    // The single and multiple forms keep a placeholder that is formatted later, so what is put in
    // beside it has its "%" doubled; the automatic form is final and takes the names as they are.
    const bool keepsPlaceholder = option != ioAutomatic;
    const auto name = [keepsPlaceholder](const QString &text) {
        return keepsPlaceholder ? doublePercent(text) : text;
    };

    QString sourceName;
    if (config.SourceFolder && config.SourceFolder->Folder())
        sourceName = config.SourceFolder->Folder()->GetName();
    // A general text takes the place of a source that is missing or has no name. It is not passed
    // through the doubling above, unlike a real folder name.
    sourceName = sourceName.isEmpty() ? GetLangText(40391) : name(sourceName);

    QString destinationName;
    if (config.DestinationFolder && config.DestinationFolder->Folder())
        destinationName = config.DestinationFolder->Folder()->GetName();
    else
        destinationName = config.DestinationText;

    const QString single = GetOperationText(config, ottDialogSingle);
    const QString multiple = GetOperationText(config, ottDialogMultiple);
    // Without a source folder the count is 0, which leads to the multiple text where there is one.
    const int count = config.SourceFolder ? config.SourceFolder->Count() : 0;
    QString result;
    switch (option) {
    case ioAutomatic:
        // A count of 1 is possible only with a source folder, so GetFiles(0) has a folder and an
        // item to ask.
        if (count == 1)
            result
                = FormatLangText(single, {config.SourceFolder->GetFiles(0)->GetName(), sourceName});
        else if (multiple.isEmpty()) // an operation named by its folders alone (synchronisation)
            result = FormatLangText(single, {sourceName});
        else
            result = FormatLangText(multiple, {QString::number(count), sourceName});
        break;
    case ioSingle:
        // The "%s" is filled in with itself and stays open for the item's name: "Copy %s from %s"
        // with the source "Docs" becomes "Copy %s from Docs".
        result = FormatLangText(single, {QStringLiteral("%s"), sourceName});
        break;
    case ioMultiple:
        // The text "%d" is to stand where the count goes. That place is first turned into "%s",
        // since what is put in is a string: "Copy %d items from %s" becomes "Copy %s items from
        // %s", then "Copy %d items from Docs".
        result = FormatLangText(firstCountToString(multiple), {QStringLiteral("%d"), sourceName});
        break;
    }
    // Deleting, making a folder and changing attributes name no destination; the other types get
    // it after a space.
    if (config.Operation != otDelete && config.Operation != otNewFolder
        && config.Operation != otAttributes)
        result += u' ' + name(destinationName);
    return result;
}

QObject *TZelvoOperation::GetOptionsFrame(const TZelvoOperationDialogConfig &,
                                          TTreeFilerNode *) const
{
    return nullptr;
}

void TZelvoOperation::WriteOptionsToFiler(QObject *, TTreeFilerNode &) const {}

bool TZelvoOperation::CanUseThreadSuspend() const
{
    return true;
}

QThread::Priority TZelvoOperation::QueryPriority() const
{
    return QThread::LowPriority;
}

bool TZelvoOperation::RequireElevation() const
{
    return false;
}

void TZelvoOperation::ReadOptionsFrame(QObject *, TTreeFilerNode *) {}

void TZelvoOperation::ReadOptionsFromFiler(TTreeFilerNode &) {}

TZelvoOperationResult TZelvoOperation::Prepare()
{
    return orSuccess;
}

bool TZelvoOperation::AllowExpandedSource() const
{
    return false;
}

// The text is a snapshot: the folders and their items must be in place before the call, and what
// changes in them later does not show in fInformation.
void TZelvoOperation::PrepareInfo()
{
    fInformation = GetOperationInfo(ioAutomatic);
}

// The base does no work and reports success, as Prepare and Finalize do, so a subclass overrides
// only the steps it needs.
TZelvoOperationResult TZelvoOperation::Execute()
{
    return orSuccess;
}

void TZelvoOperation::OperationSuspend() {}

void TZelvoOperation::OperationResume() {}

TZelvoOperationResult TZelvoOperation::Finalize()
{
    return orSuccess;
}

// Shows the two folders before the first item is in hand, hence the empty file name. A missing
// source gives an empty path; without a destination folder nothing is shown.
void TZelvoOperation::InitialiseProgress(TZelvoProgressInfo &)
{
    if (!fDestinationFolder)
        return;
    const QString source = fSourceFolder && fSourceFolder->Folder()
                               ? fSourceFolder->Folder()->ZelvoPath()
                               : QString();
    const QString destination
        = fDestinationFolder->Folder() ? fDestinationFolder->Folder()->ZelvoPath() : QString();
    UpdateProgressItem(QString(), source, destination);
}

// The texts depend on the type alone, so GetOperationText leaves the folders out; GetOperationInfo
// needs them for the names and the count.
void TZelvoOperation::FillConfig(TZelvoOperationConfig &config, bool withFolders) const
{
    config.Operation = fOperationType;
    if (withFolders) {
        config.SourceFolder = fSourceFolder;
        config.DestinationFolder = fDestinationFolder;
    }
}

QString TZelvoOperation::GetOperationText(TZelvoOperationTextType textType) const
{
    TZelvoOperationConfig config;
    FillConfig(config, false);
    return GetOperationText(config, textType);
}

QString TZelvoOperation::GetOperationInfo(TZelvoInformationOption option) const
{
    TZelvoOperationConfig config;
    FillConfig(config, true);
    return GetOperationInfo(config, option);
}

// The operation takes over the folder. The old one is released unless it is set again or still
// serves as the destination: with S as both, setting T as the source leaves S to the destination
// field. A null folder just empties the field.
void TZelvoOperation::SetSourceFolder(TZelvoFolder *folder)
{
    if (fSourceFolder && fSourceFolder != folder && fSourceFolder != fDestinationFolder)
        fSourceFolder->Release();
    fSourceFolder = folder;
}

// Releasing the folder passes to the caller: the cleared field has no part in the destructor or in
// the next SetSourceFolder. The destination field stays as it is, even when it holds the same
// folder.
TZelvoFolder *TZelvoOperation::TakeSourceFolder()
{
    TZelvoFolder *folder = fSourceFolder;
    fSourceFolder = nullptr;
    return folder;
}

// Mirrors SetSourceFolder: the old destination is released unless it is the new one or still the
// source.
void TZelvoOperation::SetDestinationFolder(TZelvoFolder *folder)
{
    if (fDestinationFolder && fDestinationFolder != folder && fDestinationFolder != fSourceFolder)
        fDestinationFolder->Release();
    fDestinationFolder = folder;
}

TZelvoFolder *TZelvoOperation::TakeDestinationFolder()
{
    TZelvoFolder *folder = fDestinationFolder;
    fDestinationFolder = nullptr;
    return folder;
}

// The operation keeps a filter of its own, so the caller's may change or go afterwards. It takes
// effect in ExpandFiles only while ooUseFilters is set.
void TZelvoOperation::SetFilter(const TZelvoFilter *filter)
{
    if (!filter) {
        fFilter.reset();
        return;
    }
    auto copy = std::make_unique<TZelvoFilter>();
    copy->Assign(*filter);
    // The old filter goes only once the new one is filled, so an exception in Assign leaves it in
    // place.
    fFilter = std::move(copy);
}

// Either way the progress learns the number and size of the files: the walk reports them as it
// finds them, and UpdateFileTotals counts a list that is not to be expanded.
TZelvoOperationResult TZelvoOperation::ExpandSources()
{
    if (DoExpandFiles()) {
        // Only an abort ends the run here. An orError stands for folders that could not be read;
        // these were reported already, and the run goes on with what was found.
        if (ExpandFiles(nullptr, true) == orAborted)
            return orAborted;
    } else {
        UpdateFileTotals(nullptr);
    }
    // An abort during the walk comes back as orError, so the process itself has to be asked.
    return fProcess && fProcess->GetAborted() ? orAborted : orSuccess;
}

// Expands the given files or, with null, the operation's own source folder, and afterwards reports
// the folders that could not be read. Ends with orError if there were some and the user went on.
TZelvoOperationResult TZelvoOperation::ExpandFiles(TZelvoFileCollection *files, bool updateTotals)
{
    // The list describes the latest expansion only, so it is emptied even when there is nothing to
    // expand.
    fUnreadFolders.clear();
    TZelvoFileCollection *target = files ? files : fSourceFolder;
    if (!target)
        return orSuccess;
    // The walk adds to this sum, but it is not used here: the totals reach the user as progress.
    qint64 totalSize = 0;
    // With updateTotals false the walk gets no process. It then reports nothing and does not
    // notice an abort; that shows only in the test after it.
    TZelvoOperationResult result
        = ExpandFiles(*target,
                      totalSize,
                      fOperationOptions.contains(ooUseFilters) ? fFilter.get() : nullptr,
                      updateTotals ? fProcess : nullptr,
                      fOperationOptions.contains(ooIncludeSubfolders),
                      &fUnreadFolders);
    // After an abort the user is not asked about unread folders any more.
    if (fProcess && fProcess->GetAborted())
        return result;
    for (const TZelvoUnreadFolder &unread : std::as_const(fUnreadFolders)) {
        QString message = FormatLangArg(GetLangText(zelvooperation::kTextReadFailed), unread.Path);
        if (!unread.Reason.isEmpty())
            message += u'\n' + unread.Reason;
        // In non-stop mode ReportError writes the log line itself.
        if (fProcess && !fOperationOptions.contains(ooNonStop))
            fProcess->SafeLog(message);
        if (ReportError(message, QStringLiteral("READ_ERROR")) == orAborted)
            return orAborted;
        result = orError;
    }
    return result;
}

// Walks without recursion: what a folder holds is added to the end of files, and the loop comes to
// it later. From [a, f], where a holds b and g, comes [a, f, b, g], with the contents of b after
// g. Files add their size to totalSize, which the caller must have set; folders add none. The
// result is orError only for an abort, while folders that could not be read go into unread.
TZelvoOperationResult TZelvoOperation::ExpandFiles(TZelvoFileCollection &files,
                                                   qint64 &totalSize,
                                                   const TZelvoFilter *filter,
                                                   TZelvoProgress *process,
                                                   bool includeSubfolders,
                                                   QList<TZelvoUnreadFolder> *unread)
{
    using namespace zelvooperation;
    TZelvoOperationResult result = orSuccess;
    qint64 pendingBytes = 0;
    qint32 pendingCount = 0;
    QElapsedTimer sinceReport;
    sinceReport.start();
    // Asked before each folder and once at the end, so the files between two folders add up. Two
    // files of 600000 bytes make 1200000, more than 1048576, and the next folder sends that sum
    // with a count of 2. Smaller sums wait for the time limit or the last call.
    const auto report = [&](bool last) {
        if (!process)
            return;
        if (!last && pendingBytes <= kExpandReportBytes && sinceReport.elapsed() <= kExpandReportMs)
            return;
        // The files counted since the last report: their number, not 1, so that the count totals
        // add up to the files found.
        process->SafeProgress(QString(), pendingBytes, pendingCount, {poDeltaTotal});
        // The process adds up differences, so what was sent must not be sent again.
        pendingBytes = 0;
        pendingCount = 0;
        sinceReport.restart();
        if (process->GetAborted())
            result = orError;
    };

    // Refused items go in one pass once the walk is over: deleting each at once would move the
    // whole tail every time.
    std::vector<bool> refused;
    // Runs on every way out, an exception included; refused is declared before it and so still
    // exists then. The noted indexes hold because nothing leaves files during the walk.
    const auto dropRefused = qScopeGuard([&] {
        if (!refused.empty())
            files.DeleteFilesIf(
                [&](int index, const TZelvoFile *) {
                    // The vector ends at the last refused index, so items beyond its end are kept.
                    return size_t(index) < refused.size() && refused[size_t(index)];
                },
                true);
    });
    // The listing of each folder walked, by its relative path: a tree without end (a server that
    // shows a link back up as a folder) repeats one listing below itself.
    QHash<QString, QByteArray> listings;
    // The count is read at every step: appended items are visited too.
    for (int index = 0; index < files.Count(); ++index) {
        TZelvoFile *item = files.GetFiles(index);
        // A refused folder is not walked either, so its whole contents stay out.
        if (filter && !filter->Match(*item)) {
            // Grows just far enough: if item 5 is the first to be refused, the vector gets 6
            // entries and only the last is true.
            refused.resize(std::max(refused.size(), size_t(index) + 1), false);
            refused[size_t(index)] = true;
            continue;
        }
        if (item->IsFolder()) {
            // Sent before the listing, which may take long, so that the totals shown are fairly up
            // to date meanwhile.
            report(false);
            // Once cancelled no folder is listed any more; the rest is only counted.
            if (process && process->GetAborted())
                result = orError;
            // A link to a folder is an item of its own: its target is never walked (a link may
            // also point above itself).
            else if (includeSubfolders && !item->GetAttributes().contains(waLink)) {
                // Declared outside the try block so that it can be released after an exception
                // too.
                TZelvoFolder *folder = nullptr;
                const auto noteUnread = [&](const QString &reason) {
                    if (unread)
                        unread->append({item->ZelvoPath(), reason});
                };
                try {
                    folder = GlobalFolders().CreateFolder(item, false, false);
                    const bool opened = folder && folder->OpenFolder({eoIgnoreLinks});
                    // A listing may fail halfway: the folder is then noted as unread, but the
                    // items it did give are still taken below.
                    if (folder && (!opened || folder->ListingFailed()))
                        noteUnread(folder->ErrorMessage());
                    if (opened) {
                        // An item "c" with the relative folder "a/b" gives "a/b/c"; an item at the
                        // top gives just its name.
                        const QString parentRelative = files.GetRelativeFolder(index);
                        const QString relative = parentRelative.isEmpty()
                                                     ? item->GetName()
                                                     : parentRelative + u'/' + item->GetName();
                        // The items now belong to this vector, so clearing the folder further down
                        // does not free them.
                        std::vector<std::unique_ptr<TZelvoFile>> taken = folder->TakeFiles();
                        // Taken before the filter is applied: the loop test must compare what the
                        // folders really show, not what is wanted of them.
                        const QByteArray listing = listingSignature(taken);
                        if (repeatsAbove(listings, relative, listing)) {
                            noteUnread(QStringLiteral(
                                "The folder repeats a folder above it (a link loop)"));
                            // The folder itself stays in the list, but without children the walk
                            // has nothing to follow, and this ends the loop.
                            taken.clear();
                        }
                        // Stored under the relative path because repeatsAbove finds the folders
                        // above by cutting that path at its slashes.
                        listings.insert(relative, listing);
                        // Taken over all at once; what the filter refuses is freed here.
                        for (std::unique_ptr<TZelvoFile> &listed : taken) {
                            if (filter && !filter->Match(*listed))
                                continue;
                            // Ownership passes only when the item was accepted; otherwise the
                            // vector still holds it and frees it.
                            if (files.AddFile(listed.get(), relative))
                                listed.release();
                        }
                    }
                } catch (const std::exception &error) {
                    // A folder that cannot be listed stays as an item without children.
                    noteUnread(QString::fromUtf8(error.what()));
                }
                // Also reached after a caught exception, so a folder that was created is released
                // on each path.
                if (folder) {
                    folder->Clear(true);
                    folder->Release();
                }
            }
        } else {
            const qint64 size = item->GetSize();
            totalSize += size;
            pendingBytes += size;
            ++pendingCount;
        }
    }
    report(true);
    return result;
}

// Counts like the walk does, files only, but with one report for each file and without an abort
// test; ExpandSources makes that test afterwards.
void TZelvoOperation::UpdateFileTotals(TZelvoFileCollection *files)
{
    TZelvoFileCollection *target = files ? files : fSourceFolder;
    if (!target || !fProcess)
        return;
    for (int i = 0; i < target->Count(); ++i) {
        const TZelvoFile *item = target->GetFiles(i);
        if (!item->IsFolder())
            fProcess->SafeProgress(QString(), item->GetSize(), 1, {poDeltaTotal});
    }
}

void TZelvoOperation::RemoveFileFolders(TZelvoFileCollection *files, bool)
{
    TZelvoFileCollection *target = files ? files : fSourceFolder;
    if (!target)
        return;
    target->RemoveFolders();
}

// Moves the folder items, with their relative folders, from the source list to destination, for
// work that must treat folders apart from files. Ownership goes along with them.
void TZelvoOperation::MoveFileFolders(TZelvoFileCollection &destination,
                                      TZelvoFileCollection *source,
                                      bool)
{
    TZelvoFileCollection *from = source ? source : fSourceFolder;
    if (!from)
        return;
    // Taken out in one pass; handed on last first, the deepest folders of an expanded list lead.
    std::vector<std::pair<TZelvoFile *, QString>> folders;
    // The test also collects: it notes the item and its relative folder while the index still
    // fits, and the final false keeps the items from being freed. GetFiles is asked because the
    // item passed in is const.
    from->DeleteFilesIf(
        [from, &folders](int index, const TZelvoFile *item) {
            if (!item->IsFolder())
                return false;
            folders.emplace_back(from->GetFiles(index), from->GetRelativeFolder(index));
            return true;
        },
        false);
    // A list [a, a/b, a/b/c] arrives as a/b/c, a/b, a, so each folder comes before the one that
    // holds it.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        // An item that destination does not accept belongs to nobody by now and has to be freed
        // here.
        if (!destination.AddFile(folder->first, folder->second))
            delete folder->first;
    }
}

// Checks the whole source list against the destination in one go. The destination must be a real
// folder of the file system, as its path is handed on; calling this with another one is a
// programming error and throws.
TZelvoOperationResult TZelvoOperation::CheckAndQueryDestinations(bool updateDestination)
{
    if (!fDestinationFolder)
        throw EZelvoFileException(
            QStringLiteral("CheckAndQueryDestinations should have a destination folder"));
    if (!fDestinationFolder->IsFileSystem() || !fDestinationFolder->Folder())
        throw EZelvoFileException(QStringLiteral(
            "CheckAndQueryDestinations can only work on a file system destination folder"));
    const TZelvoOperationResult result = TOperationGeneric::CheckAndQueryDestinations(
        fProcess,
        fSourceFolder,
        fDestinationFolder->Folder()->GetFileSystemPath(),
        fDestinationSpecification,
        fOperationType,
        fOperationOptions.contains(ooOnlyNewerFiles),
        updateDestination,
        fOperationOptions.contains(ooNonStop),
        fNonStopError,
        fNonStopConflict,
        !fLogsOverwriteWhenWritten);
    // With orError the check still counts as done; after another result, such as an abort, the
    // flag is left as it was.
    if (result == orSuccess || result == orError)
        fDestinationsChecked = true;
    return result;
}

// Tests the folders of a move against the destination and takes those refused with orFatal off the
// source list; files are not tested. An abort returns before the removal, so the list is then
// unchanged.
TZelvoOperationResult TZelvoOperation::CheckMoveDestinations()
{
    if (!fSourceFolder || !fDestinationFolder)
        return orSuccess;
    // Removal waits until the loop is over, as taking items out during it would shift the indexes:
    // in [a, b, c] with b refused, only entry 1 is true, and a and c remain.
    std::vector<bool> refused(size_t(fSourceFolder->Count()), false);
    for (int i = 0; i < fSourceFolder->Count(); ++i) {
        TZelvoFile *item = fSourceFolder->GetFiles(i);
        if (!item->IsFolder())
            continue;
        const TZelvoOperationResult check = TOperationGeneric::CheckMoveDestination(
            fProcess, fSourceFolder, fDestinationFolder, item);
        if (check == orAborted)
            return orAborted;
        // Only orFatal refuses the folder; after an orError it stays in the list.
        refused[size_t(i)] = check == orFatal;
    }
    TOperationGeneric::RemoveFiles(*fSourceFolder,
                                   [&refused](int i) { return refused[size_t(i)]; });
    return orSuccess;
}

// Decides on one existing destination with the same options and remembered non-stop answers as the
// check of the whole list, so an item met later is treated alike. The outcome is in
// operationResult and mustRename as well as in the return value.
bool TZelvoOperation::CheckDestination(TZelvoFolder *sourceFolder,
                                       TZelvoFolder *destinationFolder,
                                       TZelvoFile *source,
                                       TZelvoFile *destination,
                                       TZelvoOperationResult &operationResult,
                                       bool &mustRename)
{
    return TOperationGeneric::CheckDestination(fProcess,
                                               sourceFolder,
                                               destinationFolder,
                                               source,
                                               destination,
                                               fOperationType,
                                               fOperationOptions.contains(ooOnlyNewerFiles),
                                               fOperationOptions.contains(ooAllowUndo),
                                               fOperationOptions.contains(ooNonStop),
                                               fNonStopError,
                                               fNonStopConflict,
                                               operationResult,
                                               mustRename,
                                               !fLogsOverwriteWhenWritten);
}

bool TZelvoOperation::CheckSupport(TZelvoFolder *sourceFolder,
                                   TZelvoFolder *destinationFolder,
                                   TZelvoFile *source,
                                   qint64 expectedExtraSize,
                                   TZelvoOperationResult &operationResult,
                                   qint64 projectedFileSize)
{
    return TOperationGeneric::CheckSupport(fProcess,
                                           sourceFolder,
                                           destinationFolder,
                                           source,
                                           expectedExtraSize,
                                           fOperationOptions.contains(ooNonStop),
                                           fNonStopError,
                                           operationResult,
                                           projectedFileSize);
}

// Whether to ask and whether to use the trash is the caller's choice; only the non-stop mode is
// taken from the options.
TZelvoOperationResult TZelvoOperation::DeleteFile(
    TZelvoFolder *folder, TZelvoFile *item, bool silent, bool recycle, bool panelUpdate)
{
    return TOperationGeneric::DeleteFile(fProcess,
                                         folder,
                                         item,
                                         silent,
                                         recycle,
                                         panelUpdate,
                                         fOperationOptions.contains(ooNonStop));
}

// To be asked before an entry is replaced that cannot go to the trash. There is nothing to ask
// when undo is not wanted or nothing exists at path.
TZelvoOperationResult TZelvoOperation::AllowReplaceWithoutTrash(const QByteArray &path)
{
    if (!fOperationOptions.contains(ooAllowUndo) || !Platform::EntryExists(path))
        return orSuccess;
    bool forGood = false;
    const TZelvoOperationResult allowed = TOperationGeneric::AllowDeleteWithoutTrash(
        fProcess, path, fOperationType, fOperationOptions.contains(ooNonStop), forGood);
    // An answer for good switches undo off for the rest of the operation. The first test above
    // then returns at once for later items, and CheckDestination passes on the changed option too.
    if (allowed == orSuccess && forGood)
        fOperationOptions.set(ooAllowUndo, false);
    return allowed;
}

// Never returns orSuccess: the caller gets orAborted when the user chose to abort, otherwise
// orError, and can go on with the next item.
TZelvoOperationResult TZelvoOperation::ReportError(const QString &msg, const QString &checkKey)
{
    if (!fProcess)
        return orError;
    if (fOperationOptions.contains(ooNonStop)) {
        fProcess->SafeLog(msg);
        return orError;
    }
    // Whatever the dialog returns other than mrAbort counts as going on.
    const int answer
        = fProcess->SafeMessageDlgMem(msg, TMsgDlgType::mtError, {mbOK, mbAbort}, 0, checkKey);
    return answer == mrAbort ? orAborted : orError;
}

// The title and the progress text are asked for anew at each call, so an override of
// GetOperationText shows here as well.
void TZelvoOperation::UpdateProgressItem(const QString &fileName,
                                         const QString &sourceFolder,
                                         const QString &destinationFolder)
{
    if (!fProcess)
        return;
    fProcess->SafeUpdateProgressItem(GetOperationText(ottTitle),
                                     GetOperationText(ottProgress),
                                     fileName,
                                     sourceFolder,
                                     destinationFolder);
}
