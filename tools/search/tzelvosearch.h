#pragma once

#include "filesystem/tzelvofilter.h"
#include "filesystem/tzelvoupdateitemcontainer.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TTreeFilerNode;
class TZelvoFile;
class TZelvoFileCollection;
class TZelvoSearchFolderItem;
class TZelvoSearchResult;

// The life of one search.
enum TZelvoSearchFolderState : quint8 {
    sfsNone,      // criteria set, not started
    sfsSearching, // a search thread runs for it
    sfsSearched,  // finished, stopped, new, or stored without a readable result file
    sfsNotRead    // stored, its result file exists and was not read in this run
};

// The criteria of a search and the prepared form of its name pattern. Not locked: the search
// thread works on a copy of its own.
class TZelvoSearchSettings
{
public:
    TZelvoSearchSettings();
    ~TZelvoSearchSettings();

    // The filter, the three texts and the four flags; not the prepared parts.
    void Assign(const TZelvoSearchSettings &source);

    TZelvoFilter &SearchFilter() { return fSearchFilter; }
    const TZelvoFilter &SearchFilter() const { return fSearchFilter; }
    QString ContaintsText() const { return fContaintsText; }
    void SetContaintsText(const QString &value) { fContaintsText = value; }
    QString SearchText() const { return fSearchText; }
    // Also forgets the prepared form.
    void SetSearchText(const QString &value);
    bool IncludeFolders() const { return fIncludeFolders; }
    void SetIncludeFolders(bool value) { fIncludeFolders = value; }
    QString NotContainsText() const { return fNotContainsText; }
    void SetNotContainsText(const QString &value) { fNotContainsText = value; }
    bool IncludeArchives() const { return fIncludeArchives; }
    void SetIncludeArchives(bool value) { fIncludeArchives = value; }
    bool UseFilter() const { return fUseFilter; }
    void SetUseFilter(bool value) { fUseFilter = value; }
    bool MatchCase() const { return fMatchCase; }
    void SetMatchCase(bool value) { fMatchCase = value; }

    // How the name test reads the prepared parts: 0 not prepared (everything matches); 1 the
    // parts are mask lists, one must match; 2 one part must occur in the name; 3 every part must.
    int SearchTextType() const { return fSearchTextType; }
    const QStringList &PreparedSearchText() const { return fPreparedSearchText; }
    // Fills the type and the lower-cased parts from the search text.
    void Prepare();
    // Splits text at separator into parts: each round trims the rest, then takes the text before
    // the first separator as it stands (a blank before it stays); the rest without a separator is
    // the last part. An empty text gives one empty part, two separators in a row an empty part.
    static QStringList SplitSearchText(const QString &text, QChar separator);

    // Node "Settings" of a stored search; a missing key keeps the current value.
    void ReadFromFiler(TTreeFilerNode &filer);
    void WriteToFiler(TTreeFilerNode &filer) const;

private:
    TZelvoFilter fSearchFilter;
    QString fContaintsText;
    QString fSearchText;
    bool fIncludeFolders = false;
    QString fNotContainsText;
    bool fIncludeArchives = false;
    bool fUseFilter = false;
    int fSearchTextType = 0;
    QStringList fPreparedSearchText;
    bool fMatchCase = false;
};

// What a running search and its result share. The result cuts fResult (under fCS) when it goes
// first; the thread then touches nothing of the store. Either side may outlive the other.
struct TZelvoSearchLink
{
    std::mutex fCS;
    TZelvoSearchResult *fResult = nullptr; // guarded by fCS
    // Set by Stop and by the result's end: the walk ends at its next check, a content test at
    // its next block.
    std::atomic<bool> fAbort{false};
    // The thread has run its end steps.
    std::atomic<bool> fEnded{false};
};

// One search: criteria, state, the items found, the item that stands for it in the panels and
// the link to its running thread.
//
// Threads: made, started, stopped and freed on the main thread. The search thread appends found
// items and sets the state; the lists of search folders read the found items on their listing
// threads. The found items and the folder item are guarded by fLock; readers take clones.
class TZelvoSearchResult
{
public:
    TZelvoSearchResult();
    // Cuts the link to a running thread (which then ends without touching this object).
    ~TZelvoSearchResult();

    TZelvoSearchResult(const TZelvoSearchResult &) = delete;
    TZelvoSearchResult &operator=(const TZelvoSearchResult &) = delete;

    TZelvoSearchFolderState State() const { return fState.load(); }
    // Stores the state; a busy mark for the folder item's path while searching, gone otherwise.
    // Any thread.
    void SetState(TZelvoSearchFolderState value);

    // A clone of the search's folder item; null when there is none.
    std::unique_ptr<TZelvoSearchFolderItem> CloneFolder() const;
    // A clone of the folder searched (the item the folder item captures); null when none.
    std::unique_ptr<TZelvoFile> CloneSearchedFolder() const;
    // Unified path of the folder item; its suffix; its search date.
    QString ZelvoPath() const;
    QString Suffix() const;
    QDateTime SearchDate() const;
    // The folder item becomes a copy of item (or item itself with transferOwner).
    void TakeFolder(TZelvoSearchFolderItem *item, bool transferOwner);

    TZelvoSearchSettings &Settings() { return fSettings; }
    const TZelvoSearchSettings &Settings() const { return fSettings; }

    // The stored count while not read, else the number of found items.
    int GetResultCount() const;
    int FoundCount() const;
    // A clone of the found item at index, null out of range.
    std::unique_ptr<TZelvoFile> CloneFound(int index) const;
    // Position of item among the found items by unified path; -1 when absent.
    int IndexOf(const TZelvoFile *item) const;
    // Appends item (taken over) and wakes the readers.
    void AppendFound(std::unique_ptr<TZelvoFile> item);
    // Waits until a found item exists at index (1), the search is not running or aborted() holds
    // (0), or until passes (-1). aborted is checked after every wake-up; WakeReaders wakes.
    int WaitForFound(int index,
                     const std::function<bool()> &aborted,
                     std::chrono::steady_clock::time_point until) const;
    void WakeReaders() const;

    QString CurrentFolder() const;
    void SetCurrentFolder(const QString &value);

    // Stops the running thread (the state changes when it ends); without one a result still in
    // sfsSearching becomes sfsSearched.
    void Stop();
    // Raises EZelvoSearchError "Cannot reset when searching" while a thread is attached;
    // otherwise sfsNone and no found items.
    void Reset();
    // sfsSearching and a new search thread, which starts at once.
    void StartSearch();
    // Whether a thread is attached (cleared on the main thread when it ends).
    bool HasThread() const;
    // The link of the attached thread; null when none.
    std::shared_ptr<TZelvoSearchLink> Link() const;
    // Stops the thread and cuts the link: nothing of this result is touched by it any more.
    void DetachThread();
    // Main thread, from the thread's end: forgets the link when it is still that one.
    void ThreadEnded(const TZelvoSearchLink *link);

    // Reads the found items from the result file when it exists and sets sfsSearched directly.
    // False when there is no file or it cannot be read (the items then stay as they are).
    bool ReadResults();

    QString ResultsFileName() const;
    void SetResultsFileName(const QString &value);

    // One child of "Search.xml". Reading answers whether the folder item was read.
    bool ReadFromFiler(TTreeFilerNode &filer);
    // Writes the child; a finished result without a result file first writes its found items
    // into "Search_<suffix>.xsr" (a failure leaves the name empty and fills error).
    void WriteToFiler(TTreeFilerNode &filer, QString *error);

private:
    // The folder item's path without taking fLock; the caller holds it.
    QString zelvoPathLocked() const;

    TZelvoSearchSettings fSettings; // main thread; the thread copies it when it starts
    mutable std::mutex fLock;
    mutable std::condition_variable fFoundChanged;
    std::unique_ptr<TZelvoFileCollection> fResults;  // guarded by fLock
    std::unique_ptr<TZelvoSearchFolderItem> fFolder; // guarded by fLock
    std::shared_ptr<TZelvoSearchLink> fThread;       // guarded by fLock
    mutable std::mutex fCS;
    QString fCurrentFolder; // guarded by fCS
    std::atomic<TZelvoSearchFolderState> fState{sfsSearched};
    QString fBusyPath;        // guarded by fLock: the path that carries this result's busy mark
    QString fResultsFileName; // main thread
    int fResultsCount = 0;
};

// Raised for a search used against its contract.
class EZelvoSearchError : public std::runtime_error
{
public:
    explicit EZelvoSearchError(const QString &message);
};

// The search store: every search of this run and the searches stored by earlier runs, the query
// history of the search form and the form's two defaults. Written to "Search.xml" in the
// settings folder, each search's found items to "Search_<suffix>.xsr" beside it.
//
// Threads: the list is changed on the main thread and guarded by fListLock, so the search
// folders' listing threads can look results up and read the stored searches. History and
// defaults are main-thread only.
class TZelvoSearch : public QObject, public TZelvoUpdateItemContainer
{
    Q_OBJECT

public:
    TZelvoSearch();
    // Ends running searches by the platform rule (asked, 100 ms, then abandoned).
    ~TZelvoSearch() override;

    QStringList &History() { return fHistory; }
    bool DefaultIncludeFolders() const { return fDefaultIncludeFolders; }
    bool DefaultIncludeArchives() const { return fDefaultIncludeArchives; }

    // A new search of folderItem (copied), in sfsSearched, with a unique suffix; reported to
    // the change hub as added. Main thread.
    std::shared_ptr<TZelvoSearchResult> AddResult(const TZelvoFile &folderItem);
    int Count() const;
    std::shared_ptr<TZelvoSearchResult> GetResultByIndex(int index) const;
    // The first search with that unified path (ignoring case); null when none.
    std::shared_ptr<TZelvoSearchResult> GetResultByPath(const QString &zelvoPath) const;
    // Clones of every search's folder item, in store order.
    std::vector<std::unique_ptr<TZelvoFile>> CloneFolderItems() const;

    // Delete of the entry with that path, if any. Main thread.
    void Remove(const QString &zelvoPath);
    // Reports the folder item as deleted, deletes its result file, stops and frees the search.
    void Delete(int index);
    // Reads the stored searches first; deletes every search that is not running, last first;
    // when none is left, every "Search_*.xsr" of the settings folder goes too.
    void ClearNonSearching();
    // Stops every running search, last first.
    void Stop();
    // Stop, then waits up to timeoutMs for the threads to end (serving the main-thread calls);
    // true when all ended.
    bool StopAndWait(int timeoutMs);

    // Node "Search" of the options: "DefaultIncludeFolders" (true), "DefaultIncludeArchives"
    // (false).
    void LoadSettings(TTreeFilerNode &options);
    // Once per run: reads "Search.xml" when it exists. Any thread.
    void LoadHistoricResults();
    bool ResultsLoaded() const { return fSearchResultsLoaded.load(); }

    void ReadFromFiler(TTreeFilerNode &filer);
    // Writes every search; the failures of result files are added to failures.
    void WriteToFiler(TTreeFilerNode &filer, QStringList *failures);
    // Reads the stored searches first, then replaces "Search.xml" when something changed since
    // it was read (or it is missing). False with the reasons in error when a file failed.
    bool Save(QString *error);

    QString StoreFileName() const;
    // The result file name of a suffix in the settings folder; empty for a suffix that holds
    // anything but digits and "_".
    static QString ResultFileNameFor(const QString &suffix);

    // Change reports are not needed by the store.
    void UpdateItem(TZelvoFile *item,
                    TZelvoUpdateType updateType,
                    TZelvoHighLight highLight,
                    qint32 progress) override;

    // Main thread: a search's thread ended (its state is final). Views that show the search
    // take its finished name.
    void NotifySearchEnded(const QString &zelvoPath);

signals:
    void SearchEnded(const QString &zelvoPath);

private:
    struct Entry
    {
        QString fPath;
        std::shared_ptr<TZelvoSearchResult> fResult;
    };
    // A unique suffix for a search made now.
    QString newSuffix() const;
    void addEntry(std::shared_ptr<TZelvoSearchResult> result);

    QStringList fHistory;
    mutable std::mutex fListLock;
    std::vector<Entry> fSearchResults; // guarded by fListLock
    std::mutex fLoadLock;              // held while the stored searches are read
    std::atomic<bool> fSearchResultsLoaded{false};
    std::atomic<bool> fModified{false};
    bool fDefaultIncludeFolders = true;
    bool fDefaultIncludeArchives = false;
};

// The store, made on first use and registered with the change hub.
TZelvoSearch *GlobalSearch();
bool GlobalSearchAssigned();
// Module clean-up.
void FreeGlobalSearch();
