#pragma once

#include "controls/icons/tcolor.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofilecollection.h"
#include "foundation/settingsfolder.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class TZelvoFile;
class TZelvoFolder;
class TZelvoFolderEnumerationThread;
class TZelvoNameSpace;
class TZelvoProgress;

// A kind of folder as the folder registry knows it: its class name, the class operation that
// tells whether (and by which class) an item is listed, and the virtual constructor. One object
// per class, made by ZelvoFolderClass<T>().
class TZelvoFolderClass
{
public:
    virtual ~TZelvoFolderClass() = default;
    virtual QString ClassName() const = 0;
    // The class that lists the item (this one or another), or null when this class does not
    // take it.
    virtual const TZelvoFolderClass *GetFolderClass(const TZelvoFile *folder,
                                                    bool byContent) const = 0;
    // A new folder that lists folderItem (which it takes; on an exception it is freed too).
    virtual TZelvoFolder *Create(std::unique_ptr<TZelvoFile> folderItem) const = 0;
};

// The class object of T. T names itself in StaticClassName, has a constructor
// (std::unique_ptr<TZelvoFile> folderItem) and may hide the static GetFolderClass of
// TZelvoFolder with its own.
template<typename T>
const TZelvoFolderClass &ZelvoFolderClass()
{
    struct Class final : TZelvoFolderClass
    {
        QString ClassName() const override { return QString::fromLatin1(T::StaticClassName); }
        const TZelvoFolderClass *GetFolderClass(const TZelvoFile *folder,
                                                bool byContent) const override
        {
            return T::GetFolderClass(folder, byContent);
        }
        TZelvoFolder *Create(std::unique_ptr<TZelvoFile> folderItem) const override
        {
            return new T(std::move(folderItem));
        }
    };
    static const Class instance;
    return instance;
}

// Inside a folder subclass: names it and answers its class object.
#define ZELVO_FOLDER_CLASS(Class)                                                                  \
public:                                                                                            \
    static constexpr const char *StaticClassName = #Class;                                         \
    const TZelvoFolderClass &FolderClass() const override                                          \
    {                                                                                              \
        return ZelvoFolderClass<Class>();                                                          \
    }                                                                                              \
                                                                                                   \
private:

// Receives the reports of a listing thread on the main thread: the folder, a bookmark index the
// receiver may keep in the folder between reports, and what the report says.
using TFolderItemAvailableEvent
    = std::function<void(TZelvoFolder *folder, int &zelvoItemIndex, TItemAvailableFlags flags)>;

// How one threaded listing runs: its options, and how its batches reach the view.
struct TZelvoListingParameters
{
    static constexpr int DefaultBatchIntervalMs = 250;

    TZelvoEnumerationOption options;
    // Items after which the first batch goes without waiting for the interval (a view asks for a
    // screenful, so that a slow folder shows rows at once); 0 waits for the interval.
    int firstBatchSize = 0;
    // The least time between two batch reports (a view that takes batches in while the listing
    // goes on asks for a shorter one).
    int batchIntervalMs = DefaultBatchIntervalMs;
    // A batch of this many items also goes once the interval has passed, however many were sent
    // before, as long as the main thread keeps up (has handed over the reports before); 0: batches
    // grow with the listing, so that a large folder is not sent in many small ones (each costs
    // the view work that grows with its items). A view that takes batches in cheaply asks for
    // this: the last batch, the one waited for once the listing is over, then stays small.
    int batchLimit = 0;
    // Run by the listing thread first, before it opens the folder (a view places its watch of
    // the folder there).
    std::function<void()> beforeListing;
};

// Releases a folder instead of deleting it.
struct TZelvoFolderReleaser
{
    void operator()(TZelvoFolder *folder) const;
};
using TZelvoFolderPtr = std::unique_ptr<TZelvoFolder, TZelvoFolderReleaser>;

// A listable folder: a file collection together with the item it lists (its folder item) and the
// listing machinery. A source supplies a subclass that opens a listing (InternalOpen), hands out
// one item at a time (IterateItem) and closes it (InternalClose); OpenFolder lists at once on the
// calling thread, OpenFolderThreaded on a thread of its own that reports to the view on the main
// thread. The operations on the items (delete, rename, create a folder, attributes, dates, get
// and put) are virtual operations that refuse here, so the operations engine works on every
// source alike.
//
// Lifetime: made by the folder registry or Clone; never deleted directly: Release frees it, or
// leaves that to its listing thread's end when one still runs.
//
// Threads: while a listing thread runs, it opens the listing and keeps the items it lists apart
// until a report hands them to the main thread, which adds them to the folder; the main thread
// reads the folder inside a report or after the listing. The states word is atomic; fxThread is
// guarded by the process-wide folder-thread lock.
//
// A folder of many items frees them on a thread of its own when it is freed or listed anew, and
// the memory they took then goes back to the system.
class TZelvoFolder : public TZelvoFileCollection
{
public:
    static constexpr const char *StaticClassName = "TZelvoFolder";

    // An empty folder that lists folderItem (may be null).
    explicit TZelvoFolder(std::unique_ptr<TZelvoFile> folderItem);

    virtual const TZelvoFolderClass &FolderClass() const
    {
        return ZelvoFolderClass<TZelvoFolder>();
    }
    QString ClassName() const { return FolderClass().ClassName(); }
    // Class operation: this class lists nothing.
    static const TZelvoFolderClass *GetFolderClass(const TZelvoFile *folder, bool byContent);

    // The collection's Assign; a source folder's folder item replaces the own by a clone.
    void Assign(const TZelvoFileCollection &source, bool empty) override;
    // With autoRelativeFolder, an item below the folder item's path gets the rest of its folder
    // part as relative folder ("sub/deep"); otherwise an empty one.
    TZelvoFile *AddFile(TZelvoFile *zelvoFile, bool autoRelativeFolder) override;
    using TZelvoFileCollection::AddFile;
    // The collection's form, then the folder item under the child "Folder".
    void WriteToFiler(TTreeFilerNode &filer) const override;

    // The listing slots of a source.
    virtual bool InternalOpen();
    virtual bool InternalClose();
    // The next item (the caller takes it) and true; false at the end, with zelvoFile null.
    virtual bool IterateItem(TZelvoFile *&zelvoFile);

    virtual TColor GetColor() const;
    // The caption given to the ".." item.
    virtual QString GetUpFolderName() const;
    virtual void UpdateStatusText();
    virtual QString GetGroup() const;
    virtual QString GetGroupDisplayName() const;
    virtual QString GetRootFolder() const;
    virtual TZelvoPanelVisibleOptions VisibleOptions() const;
    virtual bool CanQuickRefresh() const;
    // Space free for the user and the size of the volume of a file-system folder.
    virtual bool GetFreeSpace(qint64 &totalFree, qint64 &totalSize) const;
    // Stops the reports at once and the listing thread after the item it is fetching.
    virtual void AbortEnumeration();
    // IterateItem on the listing thread, filtered by the listing's options; a kept item goes
    // with the thread's next report (which adds it to the folder on the main thread) and is
    // also left in zelvoFile.
    virtual bool ThreadedIterateItem(TZelvoFile *&zelvoFile);

    virtual TZelvoNameSpace *NameSpace() const;
    virtual bool IsNameSpace() const;
    virtual bool IsFileSystem() const;
    virtual bool IsDesktop() const;
    virtual bool IsNetworkPath() const;
    virtual bool IsRecycleBin() const;
    virtual bool IsNetworkServer() const;
    // Whether each of the first 51 items is a file-system item (true when empty).
    virtual bool ContainsFileSystem() const;
    virtual bool HasDisplayGroupInfo() const;
    virtual QString GetDisplayGroupInfo(const TZelvoFile *item, int &sortIndex) const;
    // A disk item for an existing path; null otherwise. The caller owns it.
    virtual TZelvoFile *CreateZelvoFile(const QString &zelvoPath);
    virtual TDirectoryTestResult TestWritable();

    // Operations on items of this folder (not owned by the call). An item given back through a
    // reference is new and owned by the caller.
    virtual TZelvoFolderOperationCapabilities OperationCapabilities(const TZelvoFile *item);
    virtual bool OperationPrepare(TZelvoOperationType operationType, bool allowUndo);
    virtual bool OperationFinalize(TZelvoOperationType operationType, bool allowUndo);
    virtual bool OperationDelete(const TZelvoFile *item);
    virtual bool OperationDeleteWithUndo(const TZelvoFile *item);
    virtual bool OperationDeleteItem(const TZelvoFile *item);
    virtual bool OperationRename(const TZelvoFile *item, const QString &newName);
    virtual bool OperationRenameWithUndo(const TZelvoFile *item, const QString &newName);
    virtual bool
    OperationCreateFolder(const QString &name, TZelvoFile *&item, TZelvoProgress *progress);
    // Creates name together with every missing folder above it.
    virtual bool
    OperationForceFolder(const QString &name, TZelvoFile *&item, TZelvoProgress *progress);
    virtual bool OperationSetAttributes(const TZelvoFile *item, TZelvoFileAttributes attributes);
    virtual bool OperationSetSpecAttributes(const TZelvoFile *item, const QString &attributes);
    virtual bool OperationSetDate(const TZelvoFile *item, const QDateTime &date);
    // Whether a file of fileSize bytes (and expectedExtraSize more) fits into this folder.
    virtual TZelvoSupportFileResult OperationSupportsFile(qint64 fileSize,
                                                          qint64 expectedExtraSize);
    // True when the folder could tell whether name exists (then in exists).
    virtual bool OperationItemExists(const QString &name, bool &exists);
    virtual bool OperationGet(const TZelvoFile *item,
                              const QString &localFolder,
                              const QString &localSpecification,
                              TZelvoProgress *progress);
    virtual bool OperationPut(const TZelvoFile *item,
                              const QString &destinationFolder,
                              const QString &destinationSpecification,
                              TZelvoProgress *progress,
                              bool newerOnly,
                              bool silent);
    virtual bool CanSearch() const;

    // Lists at once on the calling thread; false when the listing could not be opened. A listing
    // that opened but could not read everything answers true with the items it got, and
    // ListingFailed tells. An exception while listing passes to the caller unless the listing is
    // silent.
    bool OpenFolder(TZelvoEnumerationOption options);
    // Starts a listing thread and returns at once; the event receives its reports on the main
    // thread: afFolderOpen once the listing is open, batches of new items (afNewAvailable,
    // afFirstItem on the first), afFinished at the end, with afError when ListingFailed;
    // [afError, afFinished] when the listing could not be opened. Raises EZelvoFileException
    // while another listing thread of the folder runs.
    void OpenFolderThreaded(const TFolderItemAvailableEvent &itemAddedEvent,
                            const TZelvoListingParameters &parameters);
    // Asks that OpenFolderThreaded list on its thread item by item with batches while listing
    // (as a folder of a slow source does), instead of all at once before its last report: for a
    // view that lists a folder of any class in the background. Before the listing starts.
    void ListInBackground();
    // Frees the folder now, or marks it to be freed by its listing thread's end (no report
    // reaches the view any more). Never raises. The caller must not use the folder afterwards.
    void Release();
    // A new folder of the same class for the same folder item, holding clones of the items unless
    // empty.
    TZelvoFolderPtr Clone(bool empty) const;
    void SetOperationPrepared(TZelvoOperationType operationType, bool include);

    TZelvoFile *Folder() const { return fFolder.get(); }
    TZelvoFolderStates FolderStates() const;
    QString ErrorMessage() const { return fErrorMessage; }
    // Whether the last listing opened but missed entries or the end of the folder (ErrorMessage
    // holds the system's text): its items are not all there is.
    bool ListingFailed() const { return fListingFailed; }
    TZelvoOperationTypes OperationPrepared() const { return fOperationPrepared; }
    TColor Color() const { return GetColor(); }
    QString Group() const { return GetGroup(); }
    QString GroupDisplayName() const { return GetGroupDisplayName(); }
    QString RootFolder() const { return GetRootFolder(); }
    // Whether a listing thread is registered with the folder.
    bool ThreadRunning() const;

protected:
    // Folders end through Release.
    ~TZelvoFolder() override;

    std::unique_ptr<TZelvoFileCollection> CreateSameClass() const override;

    void SetErrorMessage(const QString &value) { fErrorMessage = value; }
    // For a source whose open listing could not read everything: the message, and the mark.
    void SetListingFailed(const QString &message);
    void AddFolderStates(TZelvoFolderStates states);
    void RemoveFolderStates(TZelvoFolderStates states);

private:
    friend class TZelvoFolderEnumerationThread;

    // Whether the listing options in the states let an item through.
    bool keepListedItem(const TZelvoFile &item) const;
    // Ends the open listing: the busy mark goes, InternalClose runs while the listing is open.
    void endListing();
    // On the main thread when the listing thread ends: forgets it, frees a released folder.
    static void threadTerminated(TZelvoFolder *folder, TZelvoFolderEnumerationThread *thread);
    // The same on the listing thread when the main thread no longer takes calls.
    static void threadEndedUnhandled(TZelvoFolder *folder, TZelvoFolderEnumerationThread *thread);
    // Main thread, from a listing thread's report: appends the items it listed.
    void appendListed(std::vector<std::unique_ptr<TZelvoFile>> &&items);
    // Empties the folder; many items are freed on a thread of their own.
    void releaseItems();

    TZelvoFolderEnumerationThread *fxThread = nullptr; // guarded by the folder-thread lock
    TZelvoOperationTypes fOperationPrepared;
    std::unique_ptr<TZelvoFile> fFolder;
    std::atomic<uint32_t> fFolderStates{0};
    QString fErrorMessage;
    // Written by the listing's thread; the main thread reads it in a report or after the listing.
    bool fListingFailed = false;
    QString fBusyPath; // the path this listing marked busy; empty when it marked none
    // Listing thread only: the items listed since its last report.
    std::vector<std::unique_ptr<TZelvoFile>> fThreadBatch;
};
