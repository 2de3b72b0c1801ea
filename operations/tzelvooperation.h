#pragma once

#include "operations/zelvooperationtypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QThread>

#include <memory>

class QObject;
class TTreeFilerNode;
class TZelvoBaseProcess;
class TZelvoFile;
class TZelvoFileCollection;
class TZelvoFilter;
class TZelvoFolder;
class TZelvoOperation;
class TZelvoOperationConfig;
class TZelvoOperationDialogConfig;
class TZelvoProgress;
struct TZelvoProgressInfo;

// A folder that an expansion could not list in full: its unified path and the system's text (empty
// when the source gave none).
struct TZelvoUnreadFolder
{
    QString Path;
    QString Reason;
};

// An operation class as the handler and the dialog hold it (the class reference): its name, its
// virtual constructor, and its class-level queries, which it answers through a prototype object of
// the class (made with no process, never run). One object per class, made by
// ZelvoOperationClass<T>(); classes compare by the address of this object.
class TZelvoOperationClass
{
public:
    virtual ~TZelvoOperationClass() = default;

    virtual QString ClassName() const = 0;
    // A new object of the class for process (the process then owns it), with the creation
    // defaults applied: specification "*.*", DoExpandFiles, the class's default options.
    TZelvoOperation *Create(TZelvoBaseProcess *process) const;

    // The class-level queries (see TZelvoOperation).
    TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType operation,
                                             bool quick,
                                             TZelvoFolder *sourceFolder,
                                             TZelvoFolder *destinationFolder,
                                             const QString &destinationText) const;
    TZelvoOperationOptions GetAvailableOperationOptions() const;
    TZelvoOperationOptions GetAvailableOperationOptions(const TZelvoOperationConfig &config) const;
    TZelvoOperationExOptions GetOperationExOptions() const;
    TZelvoOperationExOptions GetOperationExOptions(const TZelvoOperationConfig &config) const;
    TZelvoOperationOptions GetDefaultOperationOptions() const;
    TZelvoOperationOptions GetDefaultOperationOptions(const TZelvoOperationConfig &config) const;
    QString GetDefaultSpecification() const;
    QString GetDefaultSpecification(const TZelvoOperationConfig &config) const;
    QString GetOperationText(const TZelvoOperationConfig &config,
                             TZelvoOperationTextType textType) const;
    QString GetOperationInfo(const TZelvoOperationConfig &config,
                             TZelvoInformationOption option) const;
    QObject *GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                             TTreeFilerNode *configuration) const;
    void WriteOptionsToFiler(QObject *frame, TTreeFilerNode &filer) const;
    bool CanUseThreadSuspend() const;

    // The object that answers the class-level queries.
    virtual const TZelvoOperation &Prototype() const = 0;

protected:
    virtual TZelvoOperation *NewObject(TZelvoBaseProcess *process) const = 0;
};

// The class object of T. T has a constructor (TZelvoBaseProcess *process) and names itself with
// ZELVO_OPERATION_CLASS(T) in its body.
template<typename T>
const TZelvoOperationClass &ZelvoOperationClass()
{
    struct Class final : TZelvoOperationClass
    {
        QString ClassName() const override { return QString::fromLatin1(T::StaticClassName); }
        const TZelvoOperation &Prototype() const override
        {
            static const T prototype(nullptr);
            return prototype;
        }

    protected:
        TZelvoOperation *NewObject(TZelvoBaseProcess *process) const override
        {
            return new T(process);
        }
    };
    static const Class instance;
    return instance;
}

// Inside an operation class: names it and answers its class object.
#define ZELVO_OPERATION_CLASS(Class)                                                               \
public:                                                                                            \
    static constexpr const char *StaticClassName = #Class;                                         \
    const TZelvoOperationClass &OperationClass() const override                                    \
    {                                                                                              \
        return ZelvoOperationClass<Class>();                                                       \
    }                                                                                              \
                                                                                                   \
private:

// The base of every file operation: one object runs one request, owned by its process, whose
// thread runs PrepareInfo, Prepare, Execute and Finalize in that order (Finalize also after a
// Prepare that answered orError). Everything that reaches the user or the screen goes through
// Process() (the TZelvoProgress calls); steps poll Process()->GetAborted() between items and stop
// with orAborted. An exception from a step counts as a failure of the step.
//
// Class-level operations (marked "class" below) are const members that read no field: the handler
// and the dialog call them on the class's prototype (TZelvoOperationClass) before any object for
// the request exists. An override of one form of an overloaded name hides the other forms in the
// subclass's scope: add a using-declaration then (using TZelvoOperation::GetOperationText;).
//
// Threads: class-level queries on the main thread (or any thread: they are stateless); the steps
// and the support operations on the process's thread; OperationSuspend and OperationResume on the
// main thread while the step runs (under the process's current-operation lock).
class TZelvoOperation
{
public:
    static constexpr const char *StaticClassName = "TZelvoOperation";

    // Stores the process and becomes its Operation (process may be null: a prototype).
    explicit TZelvoOperation(TZelvoBaseProcess *process);
    // Releases both folders, frees the filter and leaves the process's Operation.
    virtual ~TZelvoOperation();

    TZelvoOperation(const TZelvoOperation &) = delete;
    TZelvoOperation &operator=(const TZelvoOperation &) = delete;

    virtual const TZelvoOperationClass &OperationClass() const = 0;

    // --- Class-level operations ---

    // How well the class serves the request; chrNo when it does not. Changes nothing. Quick is
    // set when the dialog only lists which types the selection allows.
    virtual TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType operation,
                                                     bool quick,
                                                     TZelvoFolder *sourceFolder,
                                                     TZelvoFolder *destinationFolder,
                                                     const QString &destinationText) const = 0;
    // {ooLinked}.
    virtual TZelvoOperationOptions GetAvailableOperationOptions() const;
    // The form without config.
    virtual TZelvoOperationOptions
    GetAvailableOperationOptions(const TZelvoOperationConfig &config) const;
    // Empty.
    virtual TZelvoOperationExOptions GetOperationExOptions() const;
    virtual TZelvoOperationExOptions
    GetOperationExOptions(const TZelvoOperationConfig &config) const;
    // {ooLinked}.
    virtual TZelvoOperationOptions GetDefaultOperationOptions() const;
    virtual TZelvoOperationOptions
    GetDefaultOperationOptions(const TZelvoOperationConfig &config) const;
    // Empty.
    virtual QString GetDefaultSpecification() const;
    virtual QString GetDefaultSpecification(const TZelvoOperationConfig &config) const;
    // The operation type's text from the text tables (foundation/toperationtypesmodule.h).
    virtual QString GetOperationText(const TZelvoOperationConfig &config,
                                     TZelvoOperationTextType textType) const;
    // The information sentence: "Copy 'a.txt' from docs to /home/u/dest" (see the .cpp).
    virtual QString GetOperationInfo(const TZelvoOperationConfig &config,
                                     TZelvoInformationOption option) const;
    // The class's own options frame (a widget made by its ui library), or null.
    virtual QObject *GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                                     TTreeFilerNode *configuration) const;
    virtual void WriteOptionsToFiler(QObject *frame, TTreeFilerNode &filer) const;
    // True; not consulted by the engine.
    virtual bool CanUseThreadSuspend() const;

    // --- Object operations ---

    // Not used by the engine: the process's thread always runs at the lowest priority.
    virtual QThread::Priority QueryPriority() const;
    virtual bool RequireElevation() const;
    // Takes the choices of the options frame into the object.
    virtual void ReadOptionsFrame(QObject *frame, TTreeFilerNode *configuration);
    virtual void ReadOptionsFromFiler(TTreeFilerNode &filer);
    virtual TZelvoOperationResult Prepare();
    // Whether the operation takes the source that the dialog expanded while counting.
    virtual bool AllowExpandedSource() const;
    // Sets Information from GetOperationInfo(ioAutomatic).
    virtual void PrepareInfo();
    virtual TZelvoOperationResult Execute();
    // Called on the main thread before the process's thread is held, and after it goes on.
    virtual void OperationSuspend();
    virtual void OperationResume();
    virtual TZelvoOperationResult Finalize();
    // Presets the process's progress record before the run: with a destination, the source and
    // destination paths.
    virtual void InitialiseProgress(TZelvoProgressInfo &progressItem);

    // The class-level text and sentence for this object's request.
    QString GetOperationText(TZelvoOperationTextType textType) const;
    QString GetOperationInfo(TZelvoInformationOption option) const;

    // --- Properties ---

    TZelvoBaseProcess *Process() const { return fProcess; }
    QString Information() const { return fInformation; }
    void SetInformation(const QString &value) { fInformation = value; }
    TZelvoFolder *SourceFolder() const { return fSourceFolder; }
    // Takes folder over; a different folder held before is released.
    void SetSourceFolder(TZelvoFolder *folder);
    // Hands the source folder to the caller, who then releases it.
    TZelvoFolder *TakeSourceFolder();
    TZelvoFolder *DestinationFolder() const { return fDestinationFolder; }
    void SetDestinationFolder(TZelvoFolder *folder);
    TZelvoFolder *TakeDestinationFolder();
    QString DestinationSpecification() const { return fDestinationSpecification; }
    void SetDestinationSpecification(const QString &value) { fDestinationSpecification = value; }
    TZelvoOperationOptions OperationOptions() const { return fOperationOptions; }
    void SetOperationOptions(TZelvoOperationOptions value) { fOperationOptions = value; }
    TZelvoOperationSpecialOptions SpecialOptions() const { return fSpecialOptions; }
    void SetSpecialOptions(TZelvoOperationSpecialOptions value) { fSpecialOptions = value; }
    TZelvoNonStopError NonStopError() const { return fNonStopError; }
    void SetNonStopError(TZelvoNonStopError value) { fNonStopError = value; }
    TZelvoNonStopConflict NonStopConflict() const { return fNonStopConflict; }
    void SetNonStopConflict(TZelvoNonStopConflict value) { fNonStopConflict = value; }
    bool DoExpandFiles() const { return fDoExpandFiles; }
    void SetDoExpandFiles(bool value) { fDoExpandFiles = value; }
    TZelvoFilter *Filter() const { return fFilter.get(); }
    // Keeps a copy of filter (none for null).
    void SetFilter(const TZelvoFilter *filter);
    TZelvoOperationType OperationType() const { return fOperationType; }
    void SetOperationType(TZelvoOperationType value) { fOperationType = value; }

    // --- Support operations for the steps of subclasses ---

    // Expands files (the source folder when null) in place: the filter when ooUseFilters is set,
    // recursion when ooIncludeSubfolders is set, totals to the process when updateTotals. Each
    // folder that could not be listed in full is reported as an error (text 40379 with the
    // system's text, through ReportError) and kept in UnreadFolders; the answer is then orError,
    // or orAborted when the user chose to abort.
    TZelvoOperationResult ExpandFiles(TZelvoFileCollection *files, bool updateTotals);
    // The sources' whole tree with its totals (only the totals when expansion is off); orAborted
    // when the user aborted on the way, else orSuccess (unread folders are in UnreadFolders).
    TZelvoOperationResult ExpandSources();
    // The walk itself: items the filter refuses are removed; each folder that opens is listed
    // (links inside not followed) and, with includeSubfolders, its items that match are appended
    // with their relative folder and visited in turn; folder items stay; file sizes are added to
    // totalSize. A folder that does not open, or whose listing missed entries, goes to unread
    // (what it did list is taken all the same). With a process the pending bytes go to it as
    // totals (poDeltaTotal) whenever more than 1 MiB is pending or more than 250 ms passed, and
    // once at the end. orError when such a report found the process aborted, else orSuccess.
    static TZelvoOperationResult ExpandFiles(TZelvoFileCollection &files,
                                             qint64 &totalSize,
                                             const TZelvoFilter *filter,
                                             TZelvoProgress *process,
                                             bool includeSubfolders,
                                             QList<TZelvoUnreadFolder> *unread = nullptr);
    // The folders the last ExpandFiles of this operation could not list in full: their content is
    // not all known, so they must never count as copied or emptied.
    const QList<TZelvoUnreadFolder> &UnreadFolders() const { return fUnreadFolders; }
    // For each item that is not a folder: its size and count 1 as totals.
    void UpdateFileTotals(TZelvoFileCollection *files);
    // Removes and frees every folder item, in one pass.
    void RemoveFileFolders(TZelvoFileCollection *files, bool updateTotals);
    // Moves every folder item from source (the source folder when null) to destination, from the
    // end, without freeing.
    void MoveFileFolders(TZelvoFileCollection &destination,
                         TZelvoFileCollection *source,
                         bool updateTotals);

    // The destination and conflict rules (operations/toperationgeneric.h) with this operation's
    // process, type, specification, options and non-stop policies.
    // Raises EZelvoFileException without a destination or for one that is not on the file system.
    // Once it went through (orSuccess or orError), DestinationsChecked holds.
    TZelvoOperationResult CheckAndQueryDestinations(bool updateDestination);
    // Whether the check of the whole run has looked at the destination of every item left: an
    // item still undecided had nothing there, so its copy need not look again (it never replaces
    // what came since, and decides then).
    bool DestinationsChecked() const { return fDestinationsChecked; }
    // TOperationGeneric::CheckMoveDestination for every folder item of the source folder: a folder
    // that would land in itself leaves the list (the user chose to skip it); orAborted when the
    // user stopped instead.
    TZelvoOperationResult CheckMoveDestinations();
    bool CheckDestination(TZelvoFolder *sourceFolder,
                          TZelvoFolder *destinationFolder,
                          TZelvoFile *source,
                          TZelvoFile *destination,
                          TZelvoOperationResult &operationResult,
                          bool &mustRename);
    bool CheckSupport(TZelvoFolder *sourceFolder,
                      TZelvoFolder *destinationFolder,
                      TZelvoFile *source,
                      qint64 expectedExtraSize,
                      TZelvoOperationResult &operationResult,
                      qint64 projectedFileSize = -1);
    TZelvoOperationResult
    DeleteFile(TZelvoFolder *folder, TZelvoFile *item, bool silent, bool recycle, bool panelUpdate);
    // Before an item replaces the entry at path with ooAllowUndo set: where no trash can take that
    // entry, TOperationGeneric::AllowDeleteWithoutTrash asks once per run. Yes takes ooAllowUndo
    // out of OperationOptions, so that the entry goes for good: the loop that works the items puts
    // the options back after each item. orError: the item must fail; orAborted.
    TZelvoOperationResult AllowReplaceWithoutTrash(const QByteArray &path);

    // Non-stop: msg to the log, orError. Otherwise an error box with OK and Abort that the user may
    // remember under checkKey: orAborted for Abort, else orError.
    TZelvoOperationResult ReportError(const QString &msg, const QString &checkKey);
    // The progress texts: the type's title as action, its progress text as verb, and the three.
    void UpdateProgressItem(const QString &fileName,
                            const QString &sourceFolder,
                            const QString &destinationFolder);

protected:
    // The config of this object's request, for the class-level queries.
    void FillConfig(TZelvoOperationConfig &config, bool withFolders) const;

    TZelvoFolder *fSourceFolder = nullptr; // owned; released
    TZelvoBaseProcess *fProcess = nullptr; // not owned
    std::unique_ptr<TZelvoFilter> fFilter;
    TZelvoOperationType fOperationType = otCopy;
    TZelvoFolder *fDestinationFolder = nullptr; // owned; released
    QString fDestinationSpecification;
    TZelvoOperationOptions fOperationOptions;
    bool fDoExpandFiles = true;
    QString fInformation;
    TZelvoNonStopConflict fNonStopConflict = nscSkip;
    TZelvoNonStopError fNonStopError = nseSkipOnError;
    TZelvoOperationSpecialOptions fSpecialOptions;
    QList<TZelvoUnreadFolder> fUnreadFolders;
    bool fDestinationsChecked = false;
    // Set by an operation that logs each overwrite itself once the new content is written: the
    // decision alone then logs none.
    bool fLogsOverwriteWhenWritten = false;

private:
    friend class TZelvoOperationClass;
};
