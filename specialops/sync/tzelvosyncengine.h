#pragma once

#include "filesystem/tzelvofolder.h"
#include "foundation/tmirelworkerthread.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class TZelvoFile;
class TZelvoFilter;

// What a row of a folder comparison would do to bring the two sides together.
enum TZelvoSyncOperation : uint8_t {
    soNone,
    soUpdateDestination, // copy the source item to the destination side
    soUpdateSource,      // copy the destination item to the source side
    soDeleteDestination,
    soDeleteSource
};

class TZelvoSyncItem;

// Rows, owned.
class TZelvoSyncItems
{
public:
    int Count() const { return int(fItems.size()); }
    TZelvoSyncItem *GetItem(int index) const { return fItems[size_t(index)].get(); }
    void Add(std::unique_ptr<TZelvoSyncItem> item) { fItems.push_back(std::move(item)); }
    void Clear() { fItems.clear(); }
    std::vector<std::unique_ptr<TZelvoSyncItem>> &Items() { return fItems; }
    const std::vector<std::unique_ptr<TZelvoSyncItem>> &Items() const { return fItems; }

protected:
    std::vector<std::unique_ptr<TZelvoSyncItem>> fItems;
};

// One row of a comparison: a file that differs or lives on one side only, a folder on one side
// only, or a notice (a folder that could not be listed, a link matched by a folder, a name listed
// twice) that carries no action and can never be chosen.
class TZelvoSyncItem
{
public:
    TZelvoSyncItem() = default;
    ~TZelvoSyncItem();
    TZelvoSyncItem(const TZelvoSyncItem &) = delete;
    TZelvoSyncItem &operator=(const TZelvoSyncItem &) = delete;

    TZelvoFile *Source() const { return fSource.get(); }
    TZelvoFile *Destination() const { return fDestination.get(); }
    TZelvoFolder *SourceFolder() const { return fSourceFolder; }
    TZelvoFolder *DestinationFolder() const { return fDestinationFolder; }
    void SetSourceFolder(TZelvoFolder *folder) { fSourceFolder = folder; }
    void SetDestinationFolder(TZelvoFolder *folder) { fDestinationFolder = folder; }
    TZelvoSyncOperation MergeOperation() const { return fMergeOperation; }
    TZelvoSyncOperation SelectedOperation() const { return fSelectedOperation; }
    // Sets the row's action and that of each of its sub items (one level).
    void SetSelectedOperation(TZelvoSyncOperation value);
    bool Selected() const { return fSelected; }
    void SetSelected(bool value) { fSelected = value; }
    QString SubFolder() const { return fSubFolder; }
    QString ExpandFolder() const { return fExpandFolder; }
    bool IsFolder() const { return fIsFolder; }
    TZelvoSyncItems *SubItems() const { return fSubItems.get(); }
    TZelvoSyncItem *Original() const { return fOriginal; }
    bool Expanded() const { return fSubItems != nullptr; }
    // Non-empty for a notice row: its text.
    QString Notice() const { return fNotice; }
    // The expansion could not list everything below the folder (ExpandError says why): the row
    // may be copied, never deleted.
    bool ExpandFailed() const { return fExpandFailed; }
    QString ExpandError() const { return fExpandError; }

    qint64 Size() const;
    int Count() const;
    int FolderCount() const;
    // The item a filter is applied to.
    TZelvoFile *SyncFile() const;

    // Lists everything below a folder row (abort: stop flag or null); a file row stays as it is.
    void Expand(const std::atomic<bool> *abort);
    std::unique_ptr<TZelvoSyncItem> Clone() const;
    // Takes over an expanded copy's sub items and counts; raises "Already integrated" when the
    // row has sub items.
    void Integrate(TZelvoSyncItem &copy);
    void MatchSubItems(const TZelvoFilter *filter);
    // Forgets the items and folders without freeing them.
    void ReleaseItems();
    // The tooltip of one side, lines separated by CR LF.
    QString GetHintText(bool source) const;
    // Sums the sub items (the engine's UpdateSize).
    void Recount();

private:
    friend class TZelvoSyncEngine;

    TZelvoSyncItem *fOriginal = nullptr;
    std::unique_ptr<TZelvoFile> fSource;
    std::unique_ptr<TZelvoFile> fDestination;
    TZelvoFolder *fSourceFolder = nullptr;
    TZelvoFolder *fDestinationFolder = nullptr;
    TZelvoSyncOperation fMergeOperation = soNone;
    TZelvoSyncOperation fSelectedOperation = soNone;
    bool fSelected = true;
    QString fSubFolder;
    QString fExpandFolder;
    bool fIsFolder = false;
    std::unique_ptr<TZelvoSyncItems> fSubItems;
    qint64 FSize = 0;
    int fCount = 0;
    int fFolderCount = 0;
    QString fNotice;
    bool fExpandFailed = false;
    QString fExpandError;
};

// The synchronisation modes, in the order the frame lists them.
enum TZelvoSyncMode : uint8_t {
    smMerge,
    smMergeToDestination,
    smMergeToSource,
    smForceToDestination,
    smForceToSource
};
constexpr int ZelvoSyncModeCount = 5;

// The comparison of two folder trees and its rows (breadth first over the folder pairs; within a
// pair one-sided folders of the source, of the destination, differing files, one-sided files of
// the source, of the destination, each group in name order). Names match exactly, as the file
// systems here tell "A.txt" from "a.txt". Links are never followed.
class TZelvoSyncEngine : public TZelvoSyncItems
{
public:
    TZelvoSyncEngine();
    ~TZelvoSyncEngine();
    TZelvoSyncEngine(const TZelvoSyncEngine &) = delete;
    TZelvoSyncEngine &operator=(const TZelvoSyncEngine &) = delete;

    TZelvoFolder *SourceFolder() const { return fSourceFolder.get(); }
    TZelvoFolder *DestinationFolder() const { return fDestinationFolder.get(); }
    // Store a copy of folder (empty); null only frees the previous one.
    void SetSourceFolder(const TZelvoFolder *folder);
    void SetDestinationFolder(const TZelvoFolder *folder);
    bool ThreadLocked() const { return fThreadLocked; }
    void SetThreadLocked(bool value) { fThreadLocked = value; }
    void SetAborted(const std::atomic<bool> *flag) { fAborted = flag; }

    // Compares the two roots and appends the rows; false when the abort flag stopped it.
    bool Execute();
    // Frees every row that is not selected or has no action.
    void PurgeSelected();
    // Appends the contents of every selected folder row with an action (expanding it first when
    // needed); a delete row whose expansion could not list everything is dropped (and returned in
    // dropped, for the log).
    void MergeExpanded(QStringList *dropped = nullptr);
    void UpdateSize();

    // The action of a row under mode.
    static TZelvoSyncOperation ModeAction(int mode, const TZelvoSyncItem &row);
    // The offering rules: every row's action is reset and set again; the rows offered, in order
    // (notice rows included, with no action).
    std::vector<TZelvoSyncItem *>
    Offer(int mode, bool matching, bool includeSubFolders, const TZelvoFilter *filter);

    // Tests only: called on the comparing thread before each folder pair.
    static void SetPairHook(std::function<void()> hook);

private:
    void comparePair(TZelvoFolder *source,
                     TZelvoFolder *destination,
                     const QString &relative,
                     std::vector<std::unique_ptr<TZelvoSyncItem>> &queue);
    void addNotice(const QString &relative, const QString &text);

    std::vector<TZelvoFolderPtr> fFolders;
    TZelvoFolderPtr fDestinationFolder;
    TZelvoFolderPtr fSourceFolder;
    bool fThreadLocked = false;
    const std::atomic<bool> *fAborted = nullptr;
    bool fContainerRoots = false;
};

// Runs the comparison of an engine for an owner; frees the engine with itself unless it was taken.
class TZelvoSyncEngineThread : public TMirelWorkerThread
{
public:
    TZelvoSyncEngineThread(void *owner, TZelvoSyncEngine *engine, TWorkDoneEvent onWorkDone);
    TZelvoSyncEngine *Engine() const { return fSyncEngine; }
    // Main thread, in OnWorkDone: the engine belongs to the caller again.
    TZelvoSyncEngine *TakeEngine();

protected:
    ~TZelvoSyncEngineThread() override;
    void Execute() override;

private:
    TZelvoSyncEngine *fSyncEngine;
};

// Expands copies of folder rows one by one, handing each finished copy (a TZelvoSyncItem *) to
// OnSubWorkDone; frees the copies with itself unless they were taken.
class TZelvoSyncEngineExpandThread : public TMirelWorkerThread
{
public:
    TZelvoSyncEngineExpandThread(void *owner, std::unique_ptr<TZelvoSyncItems> items);
    // Main thread, in OnWorkDone.
    std::unique_ptr<TZelvoSyncItems> TakeItems();

protected:
    ~TZelvoSyncEngineExpandThread() override;
    void Execute() override;

private:
    std::unique_ptr<TZelvoSyncItems> fItems;
};
