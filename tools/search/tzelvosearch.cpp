/*
 * Holds the searches and what they found, from the start of a search to its files on the disk. The
 * store keeps a list of shared results; a search thread appends to a result while listings wait
 * for an index and copy items out. Thread and result know each other through a shared link, so
 * either may go first once DetachThread has cut it. An index file lists the searches, and each
 * finished one gets a result file, whose contents come back through ReadResults. The list lock is
 * released before a result's own lock is taken.
 */
#include "tools/search/tzelvosearch.h"

#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvofilecollection.h"
#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/treefilerxml.h"
#include "foundation/ttreefilernode.h"
#include "tools/search/tzelvosearchfolder.h"
#include "tools/search/tzelvosearchthread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kSearchResultsNode = QStringLiteral("SearchResults");

// A suffix the store accepts: digits and "_", as it makes them.
bool validSearchSuffix(const QString &suffix)
{
    static const QRegularExpression rule(QStringLiteral("^[0-9_]+$"));
    return rule.match(suffix).hasMatch();
}

// Such a name has no folder separator: "Search_12_2.xsr" passes, "Search_a.xsr" and
// "x/Search_12.xsr" do not.
bool validSearchFileName(const QString &name)
{
    static const QRegularExpression rule(QStringLiteral("^Search_[0-9_]+\\.xsr$"));
    return rule.match(name).hasMatch();
}

// Null until GlobalSearch is first called, and again once FreeGlobalSearch has begun.
TZelvoSearch *gSearchStore = nullptr;

} // namespace

// toStdString gives UTF-8, which is how the handlers in this code turn what() back into a QString.
EZelvoSearchError::EZelvoSearchError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

// ---- TZelvoSearchSettings

TZelvoSearchSettings::TZelvoSearchSettings() = default;
TZelvoSearchSettings::~TZelvoSearchSettings() = default;

void TZelvoSearchSettings::Assign(const TZelvoSearchSettings &source)
{
    if (&source == this)
        return;
    fSearchFilter.Assign(source.fSearchFilter);
    fContaintsText = source.fContaintsText;
    // Goes through the setter, so the prepared parts are not copied: the target needs its own
    // Prepare before they are used.
    SetSearchText(source.fSearchText);
    fNotContainsText = source.fNotContainsText;
    fIncludeFolders = source.fIncludeFolders;
    fIncludeArchives = source.fIncludeArchives;
    fUseFilter = source.fUseFilter;
    fMatchCase = source.fMatchCase;
}

// Prepared parts belong to one text. Type 0 marks them as not made, until Prepare runs again.
void TZelvoSearchSettings::SetSearchText(const QString &value)
{
    fSearchText = value;
    fSearchTextType = 0;
    fPreparedSearchText.clear();
}

// Picks the type and the separator from the text, and the first match wins. "red car" has no ';'
// and becomes type 3 with "red" and "car"; "red car;bus" becomes type 2 with "red car" and "bus".
// A '*' anywhere, or quotes at both ends, gives type 1 split at ';', so "a*;b c" is type 1 with
// "a*" and "b c". For a quoted text the quote marks inside go too.
void TZelvoSearchSettings::Prepare()
{
    QString text = fSearchText.toLower();
    const auto isQuote = [](QChar c) {
        return c == u'"' || c == u'\'';
    };
    if (!text.isEmpty() && isQuote(text.front()) && isQuote(text.back())) {
        text.remove(u'"');
        text.remove(u'\'');
        fSearchTextType = 1;
        fPreparedSearchText = SplitSearchText(text, u';');
    } else if (text.contains(u'*')) {
        fSearchTextType = 1;
        fPreparedSearchText = SplitSearchText(text, u';');
    } else if (!text.contains(u';')) {
        fSearchTextType = 3;
        fPreparedSearchText = SplitSearchText(text, u' ');
    } else {
        fSearchTextType = 2;
        fPreparedSearchText = SplitSearchText(text, u';');
    }
}

// The list has at least one part: an empty text gives one empty part, and "a;;b" gives "a", an
// empty part and "b". With a blank as separator, the trimming at each round swallows runs of
// blanks, so "red  car" gives two parts and no empty one between them.
QStringList TZelvoSearchSettings::SplitSearchText(const QString &text, QChar separator)
{
    QStringList parts;
    QString rest = text;
    for (;;) {
        rest = rest.trimmed();
        const qsizetype at = rest.indexOf(separator);
        if (at < 0) {
            parts << rest;
            return parts;
        }
        parts << rest.left(at);
        rest = rest.mid(at + 1);
    }
}

// Each present value is passed as the default, so a key that is absent leaves its setting alone.
// The keys, "ContaintsText" with its spelling included, have to match those in WriteToFiler, or
// stored searches lose the value.
void TZelvoSearchSettings::ReadFromFiler(TTreeFilerNode &filer)
{
    if (filer.GetNodeExists(QStringLiteral("Filter")))
        fSearchFilter.ReadFromFiler(*filer.GetNodeByName(QStringLiteral("Filter")));
    fContaintsText = filer.ReadString(QStringLiteral("ContaintsText"), fContaintsText);
    SetSearchText(filer.ReadString(QStringLiteral("SearchText"), fSearchText));
    fNotContainsText = filer.ReadString(QStringLiteral("NotContainsText"), fNotContainsText);
    fIncludeArchives = filer.ReadBool(QStringLiteral("IncludeArchives"), fIncludeArchives);
    fIncludeFolders = filer.ReadBool(QStringLiteral("IncludeFolders"), fIncludeFolders);
    fUseFilter = filer.ReadBool(QStringLiteral("UseFilter"), fUseFilter);
    fMatchCase = filer.ReadBool(QStringLiteral("MatchCase"), fMatchCase);
}

// The prepared parts and their type are not written, since Prepare derives them from the search
// text.
void TZelvoSearchSettings::WriteToFiler(TTreeFilerNode &filer) const
{
    fSearchFilter.WriteToFiler(*filer.GetNodeByName(QStringLiteral("Filter")));
    filer.WriteString(QStringLiteral("ContaintsText"), fContaintsText);
    filer.WriteString(QStringLiteral("SearchText"), fSearchText);
    filer.WriteString(QStringLiteral("NotContainsText"), fNotContainsText);
    filer.WriteBool(QStringLiteral("IncludeArchives"), fIncludeArchives);
    filer.WriteBool(QStringLiteral("IncludeFolders"), fIncludeFolders);
    filer.WriteBool(QStringLiteral("UseFilter"), fUseFilter);
    filer.WriteBool(QStringLiteral("MatchCase"), fMatchCase);
}

// ---- TZelvoSearchResult

TZelvoSearchResult::TZelvoSearchResult()
    : fResults(std::make_unique<TZelvoFileCollection>())
    , fFolder(std::make_unique<TZelvoSearchFolderItem>())
{}

// The thread is cut off first, so that it cannot reach members that are about to go. A result that
// dies while searching then takes back its busy mark, unless the containers have already gone.
TZelvoSearchResult::~TZelvoSearchResult()
{
    DetachThread();
    std::lock_guard lock(fLock);
    if (!fBusyPath.isEmpty() && GlobalContainersAssigned())
        GlobalContainers()->SetBusy(fBusyPath, false);
}

// The path is kept in fBusyPath so that the mark comes off the same path it was put on, even if
// TakeFolder has changed the folder since. The state is stored under the lock that WaitForFound
// holds while checking, so a reader cannot miss the change between its check and its wait.
void TZelvoSearchResult::SetState(TZelvoSearchFolderState value)
{
    {
        std::lock_guard lock(fLock);
        fState.store(value);
        // One mark while searching, whatever the way there.
        if (value == sfsSearching && fBusyPath.isEmpty()) {
            fBusyPath = zelvoPathLocked();
            GlobalContainers()->SetBusy(fBusyPath, true);
        } else if (value != sfsSearching && !fBusyPath.isEmpty()) {
            if (GlobalContainersAssigned())
                GlobalContainers()->SetBusy(fBusyPath, false);
            fBusyPath.clear();
        }
    }
    fFoundChanged.notify_all();
}

std::unique_ptr<TZelvoSearchFolderItem> TZelvoSearchResult::CloneFolder() const
{
    std::lock_guard lock(fLock);
    if (!fFolder)
        return nullptr;
    std::unique_ptr<TZelvoFile> copy = fFolder->Clone();
    // The cast relies on Clone giving back an object of the same type as the folder item.
    return std::unique_ptr<TZelvoSearchFolderItem>(
        static_cast<TZelvoSearchFolderItem *>(copy.release()));
}

std::unique_ptr<TZelvoFile> TZelvoSearchResult::CloneSearchedFolder() const
{
    std::lock_guard lock(fLock);
    if (!fFolder)
        return nullptr;
    const TZelvoFile *captured = fFolder->GetCapturedItem();
    return captured ? captured->Clone() : nullptr;
}

QString TZelvoSearchResult::ZelvoPath() const
{
    std::lock_guard lock(fLock);
    return zelvoPathLocked();
}

// Expects fLock to be held: SetState calls it inside its own lock, where ZelvoPath would take that
// lock a second time.
QString TZelvoSearchResult::zelvoPathLocked() const
{
    return fFolder ? fFolder->ZelvoPath() : QString();
}

QString TZelvoSearchResult::Suffix() const
{
    std::lock_guard lock(fLock);
    return fFolder ? fFolder->Suffix() : QString();
}

QDateTime TZelvoSearchResult::SearchDate() const
{
    std::lock_guard lock(fLock);
    return fFolder ? fFolder->SearchDate() : QDateTime();
}

// With transferOwner the item becomes this object's; without it the caller keeps the item and a
// copy is made, before the lock is taken. A null item leaves the result with no folder, which the
// getters answer with null or empty values.
void TZelvoSearchResult::TakeFolder(TZelvoSearchFolderItem *item, bool transferOwner)
{
    std::unique_ptr<TZelvoSearchFolderItem> next;
    if (transferOwner) {
        next.reset(item);
    } else if (item) {
        next = std::make_unique<TZelvoSearchFolderItem>();
        next->Assign(*item);
    }
    std::lock_guard lock(fLock);
    fFolder = std::move(next);
}

int TZelvoSearchResult::GetResultCount() const
{
    std::lock_guard lock(fLock);
    // Before the result file is read the collection does not hold its items, so the count stored
    // in the index file stands in for it.
    return fState.load() == sfsNotRead ? fResultsCount : fResults->Count();
}

int TZelvoSearchResult::FoundCount() const
{
    std::lock_guard lock(fLock);
    return fResults->Count();
}

// Gives a copy, so the caller can use it without the lock while the thread goes on adding. An
// index out of range gives null.
std::unique_ptr<TZelvoFile> TZelvoSearchResult::CloneFound(int index) const
{
    std::lock_guard lock(fLock);
    if (index < 0 || index >= fResults->Count())
        return nullptr;
    return fResults->GetFiles(index)->Clone();
}

int TZelvoSearchResult::IndexOf(const TZelvoFile *item) const
{
    if (!item)
        return -1;
    std::lock_guard lock(fLock);
    return fResults->IndexOf(item);
}

void TZelvoSearchResult::AppendFound(std::unique_ptr<TZelvoFile> item)
{
    {
        std::lock_guard lock(fLock);
        // True means that the collection has kept the pointer, so ownership is let go; otherwise
        // the item is freed at the end of the method.
        if (fResults->InsertItem(item.get(), QString()))
            item.release();
    }
    fFoundChanged.notify_all();
}

// Returns 1 when the item is there, 0 when it will not come or the reader gave up, and -1 when the
// time ran out with the search still going. The count is tested before the state, so items found
// before the end are still delivered: with 6 found and the search over, index 5 gives 1 and index
// 6 gives 0.
int TZelvoSearchResult::WaitForFound(int index,
                                     const std::function<bool()> &aborted,
                                     std::chrono::steady_clock::time_point until) const
{
    std::unique_lock lock(fLock);
    for (;;) {
        // Called with fLock held, so the callback must not use methods of this result that take
        // the lock.
        if (aborted && aborted())
            return 0;
        if (index < fResults->Count())
            return 1;
        if (fState.load() != sfsSearching)
            return 0;
        // A wake-up proves nothing by itself, so the loop checks everything again. After a timeout
        // the count is looked at once more, as an item may have arrived just then.
        if (fFoundChanged.wait_until(lock, until) == std::cv_status::timeout) {
            if (index < fResults->Count())
                return 1;
            return fState.load() == sfsSearching && !(aborted && aborted()) ? -1 : 0;
        }
    }
}

void TZelvoSearchResult::WakeReaders() const
{
    // Taking the lock orders the wake-up after a reader's check.
    {
        std::lock_guard lock(fLock);
    }
    fFoundChanged.notify_all();
}

QString TZelvoSearchResult::CurrentFolder() const
{
    std::lock_guard lock(fCS);
    return fCurrentFolder;
}

// Guarded by fCS and not by fLock, so the name can be set and read while another thread holds the
// result's main lock.
void TZelvoSearchResult::SetCurrentFolder(const QString &value)
{
    std::lock_guard lock(fCS);
    fCurrentFolder = value;
}

// With a thread this just asks: the flag is raised and the state stays as it is until the thread
// acts on it. Without one nobody else would end a searching state, so it is ended here.
void TZelvoSearchResult::Stop()
{
    if (const std::shared_ptr<TZelvoSearchLink> link = Link()) {
        link->fAbort.store(true);
        return;
    }
    if (State() == sfsSearching)
        SetState(sfsSearched);
}

// The link stays until ThreadEnded or DetachThread, so a Reset straight after Stop may still
// throw.
void TZelvoSearchResult::Reset()
{
    if (HasThread())
        throw EZelvoSearchError(QStringLiteral("Cannot reset when searching"));
    SetState(sfsNone);
    std::lock_guard lock(fLock);
    fResults->Clear();
}

// The start folder is copied first because CloneSearchedFolder takes fLock itself. The link is in
// place before the state changes and the thread starts, so a second caller finds it and returns,
// and its own link and copy are simply freed.
void TZelvoSearchResult::StartSearch()
{
    auto link = std::make_shared<TZelvoSearchLink>();
    link->fResult = this;
    std::unique_ptr<TZelvoFile> start = CloneSearchedFolder();
    {
        // Two lists of one search may open at once: one thread.
        std::lock_guard lock(fLock);
        if (fThread)
            return;
        fThread = link;
    }
    SetState(sfsSearching);
    TZelvoSearchThread::StartFor(link, fSettings, std::move(start));
}

bool TZelvoSearchResult::HasThread() const
{
    std::lock_guard lock(fLock);
    return fThread != nullptr;
}

// The caller shares the link, which therefore stays valid after the result has dropped its own
// reference.
std::shared_ptr<TZelvoSearchLink> TZelvoSearchResult::Link() const
{
    std::lock_guard lock(fLock);
    return fThread;
}

// Does not wait for the thread to end. The link is taken out under fLock, and that lock is
// released before the link's own is taken; this second lock waits out a use of the result made
// under it. From then on the thread finds a null result.
void TZelvoSearchResult::DetachThread()
{
    std::shared_ptr<TZelvoSearchLink> link;
    {
        std::lock_guard lock(fLock);
        link.swap(fThread);
    }
    if (!link)
        return;
    // The thread takes its lock before its result's: never the other way round.
    link->fAbort.store(true);
    std::lock_guard lock(link->fCS);
    link->fResult = nullptr;
}

void TZelvoSearchResult::ThreadEnded(const TZelvoSearchLink *link)
{
    std::lock_guard lock(fLock);
    // Compared first, so the late end of a detached thread cannot drop the link of a newer search.
    if (fThread.get() == link)
        fThread.reset();
}

bool TZelvoSearchResult::ReadResults()
{
    const QString fileName = ResultsFileName();
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return false;
    TTreeFilerNode tree;
    if (!tree.LoadFromXML(fileName))
        return false;
    // Read into a new collection outside the lock and then exchanged, so readers are not held up
    // by the work. When the file is missing or cannot be loaded, the method has returned before
    // this with the old items and state untouched.
    auto read = std::make_unique<TZelvoFileCollection>();
    read->ReadFromFiler(tree, false);
    {
        std::lock_guard lock(fLock);
        fResults = std::move(read);
    }
    // Set after the new items are in place, so GetResultCount does not turn from the stored count
    // to a collection that is still empty.
    fState.store(sfsSearched);
    fFoundChanged.notify_all();
    return true;
}

QString TZelvoSearchResult::ResultsFileName() const
{
    std::lock_guard lock(fLock);
    return fResultsFileName;
}

void TZelvoSearchResult::SetResultsFileName(const QString &value)
{
    std::lock_guard lock(fLock);
    fResultsFileName = value;
}

// False means that the entry is not usable: no folder, an unreadable one, or a suffix the store
// would not make. The folder, file name, count and state are set together at the end, under one
// lock.
bool TZelvoSearchResult::ReadFromFiler(TTreeFilerNode &filer)
{
    if (!filer.GetNodeExists(QStringLiteral("Folder")))
        return false;
    auto folder = std::make_unique<TZelvoSearchFolderItem>();
    if (!folder->ReadFromFiler(*filer.GetNodeByName(QStringLiteral("Folder"))))
        return false;
    if (!validSearchSuffix(folder->Suffix()))
        return false;
    if (filer.GetNodeExists(QStringLiteral("Settings")))
        fSettings.ReadFromFiler(*filer.GetNodeByName(QStringLiteral("Settings")));
    // Only a name the store makes, in today's settings folder: the file is input like any other.
    const QString stored
        = QFileInfo(filer.ReadString(QStringLiteral("ResultFileName"), QString())).fileName();
    // A stored "/old/Search_12.xsr" becomes "Search_12.xsr" in the present settings folder. Any
    // other kind of name is replaced by the one made from the suffix.
    const QString fileName = validSearchFileName(stored)
                                 ? GetSettingsFolder() + u'/' + stored
                                 : TZelvoSearch::ResultFileNameFor(folder->Suffix());
    std::lock_guard lock(fLock);
    fResultsCount = filer.ReadInteger(QStringLiteral("ResultCount"), fResults->Count());
    fResultsFileName = fileName;
    fFolder = std::move(folder);
    // Without its file there is nothing to read later, so the search counts as finished with the
    // items it has.
    fState.store(QFileInfo(fileName).isFile() ? sfsNotRead : sfsSearched);
    return true;
}

// The result file is written once: when the name is set, later calls just record it in the index.
// After a failure the name stays empty, so the next call tries again, and the file and the reason
// go to error if the caller gave one.
void TZelvoSearchResult::WriteToFiler(TTreeFilerNode &filer, QString *error)
{
    const TZelvoSearchFolderState state = State();
    QString fileName = ResultsFileName();
    // A running search gets its file at a later write, never a half-filled one now.
    if (fileName.isEmpty() && state != sfsSearching && state != sfsNone) {
        const QString name = TZelvoSearch::ResultFileNameFor(Suffix());
        TTreeFilerNode tree;
        {
            // The items go to a tree in memory under the lock; the slower writing to the disk
            // happens after it is released.
            std::lock_guard lock(fLock);
            fResults->WriteToFiler(tree);
        }
        QString reason;
        bool written = false;
        // An exception while saving becomes a reason in the report, so the other searches are
        // still written.
        try {
            written
                = !name.isEmpty() && SaveFileReplacing(name, TTreeFilerXML::Save(tree), &reason);
        } catch (const std::exception &e) {
            reason = QString::fromUtf8(e.what());
        }
        if (written) {
            fileName = name;
            SetResultsFileName(name);
        } else if (error) {
            *error = name + u'\n' + reason;
        }
    }
    filer.WriteString(QStringLiteral("ResultFileName"), fileName);
    filer.WriteInteger(QStringLiteral("ResultCount"), GetResultCount());
    {
        std::lock_guard lock(fLock);
        if (fFolder)
            fFolder->WriteToFiler(*filer.GetNodeByName(QStringLiteral("Folder")));
    }
    fSettings.WriteToFiler(*filer.GetNodeByName(QStringLiteral("Settings")));
}

// ---- TZelvoSearch

TZelvoSearch::TZelvoSearch() = default;

// Gives running searches 100 ms to end. The list is then swapped out, so the detaching runs
// without the list lock, and a result still held by someone else lives on without its thread.
TZelvoSearch::~TZelvoSearch()
{
    StopAndWait(100);
    std::vector<Entry> entries;
    {
        std::lock_guard lock(fListLock);
        entries.swap(fSearchResults);
    }
    // Threads still running are abandoned: their links are cut with the results.
    for (Entry &entry : entries)
        entry.fResult->DetachThread();
}

// The first search in a second gets the bare time stamp, the next one the stamp with "_2", then
// "_3", all of which validSearchSuffix accepts. The name is not reserved here; it counts as taken
// once the entry is added or its file exists.
QString TZelvoSearch::newSuffix() const
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    const auto taken = [this](const QString &suffix) {
        const QString path = QStringLiteral("Search/") + suffix;
        {
            std::lock_guard lock(fListLock);
            for (const Entry &entry : fSearchResults) {
                if (entry.fPath.compare(path, Qt::CaseInsensitive) == 0)
                    return true;
            }
        }
        // A stored search not read yet may hold the name too.
        return QFileInfo::exists(ResultFileNameFor(suffix));
    };
    QString suffix = stamp;
    for (int n = 2; taken(suffix); ++n)
        suffix = stamp + u'_' + QString::number(n);
    return suffix;
}

void TZelvoSearch::addEntry(std::shared_ptr<TZelvoSearchResult> result)
{
    // Read before the list lock and before the result is moved from. The path is kept in the
    // entry, so lookups compare it without taking each result's lock.
    const QString path = result->ZelvoPath();
    std::lock_guard lock(fListLock);
    fSearchResults.push_back({path, std::move(result)});
}

// Adds the search without starting it; StartSearch is a separate step. The entry is in the list
// before the addition is reported, so whoever gets the report can already find the result by its
// path.
std::shared_ptr<TZelvoSearchResult> TZelvoSearch::AddResult(const TZelvoFile &folderItem)
{
    auto result = std::make_shared<TZelvoSearchResult>();
    auto item = std::make_unique<TZelvoSearchFolderItem>();
    item->SetCapturedItem(folderItem.Clone().release());
    item->SetSearchDate(QDateTime::currentDateTime());
    item->SetSuffix(newSuffix());
    result->TakeFolder(item.release(), true);
    addEntry(result);
    fModified.store(true);
    if (std::unique_ptr<TZelvoSearchFolderItem> report = result->CloneFolder())
        GlobalContainers()->UpdateEx(report.release(), utAdded, true);
    return result;
}

int TZelvoSearch::Count() const
{
    std::lock_guard lock(fListLock);
    return int(fSearchResults.size());
}

// Null for an index out of range. The loops over Count() rely on this, since the list may shrink
// between the count and the access.
std::shared_ptr<TZelvoSearchResult> TZelvoSearch::GetResultByIndex(int index) const
{
    std::lock_guard lock(fListLock);
    if (index < 0 || size_t(index) >= fSearchResults.size())
        return nullptr;
    return fSearchResults[size_t(index)].fResult;
}

std::shared_ptr<TZelvoSearchResult> TZelvoSearch::GetResultByPath(const QString &zelvoPath) const
{
    std::lock_guard lock(fListLock);
    for (const Entry &entry : fSearchResults) {
        if (entry.fPath.compare(zelvoPath, Qt::CaseInsensitive) == 0)
            return entry.fResult;
    }
    return nullptr;
}

std::vector<std::unique_ptr<TZelvoFile>> TZelvoSearch::CloneFolderItems() const
{
    // The shared pointers are copied under the list lock and the folder items cloned after it, so
    // the two kinds of lock are not held together.
    std::vector<std::shared_ptr<TZelvoSearchResult>> results;
    {
        std::lock_guard lock(fListLock);
        for (const Entry &entry : fSearchResults)
            results.push_back(entry.fResult);
    }
    std::vector<std::unique_ptr<TZelvoFile>> items;
    for (const auto &result : results) {
        if (std::unique_ptr<TZelvoSearchFolderItem> item = result->CloneFolder())
            items.push_back(std::move(item));
    }
    return items;
}

void TZelvoSearch::Remove(const QString &zelvoPath)
{
    int index = -1;
    {
        std::lock_guard lock(fListLock);
        for (size_t i = 0; i < fSearchResults.size(); ++i) {
            if (fSearchResults[i].fPath.compare(zelvoPath, Qt::CaseInsensitive) == 0) {
                index = int(i);
                break;
            }
        }
    }
    if (index >= 0)
        Delete(index);
}

// The local pointer keeps the result alive after it leaves the list. The thread is detached before
// the state is set, so it can no longer reach the result; the new state takes off a busy mark and
// makes a waiting reader stop once it has had the items already there.
void TZelvoSearch::Delete(int index)
{
    std::shared_ptr<TZelvoSearchResult> result;
    {
        std::lock_guard lock(fListLock);
        if (index < 0 || size_t(index) >= fSearchResults.size())
            return;
        result = fSearchResults[size_t(index)].fResult;
        fSearchResults.erase(fSearchResults.begin() + index);
    }
    fModified.store(true);
    if (std::unique_ptr<TZelvoSearchFolderItem> report = result->CloneFolder())
        GlobalContainers()->UpdateEx(report.release(), utDeleted, true);
    // The name was checked when it was read or made: never another file.
    const QString fileName = result->ResultsFileName();
    if (!fileName.isEmpty() && validSearchFileName(QFileInfo(fileName).fileName()))
        QFile::remove(fileName);
    result->DetachThread();
    result->SetState(sfsSearched);
    // A listing that still holds the result wakes and ends.
    result->WakeReaders();
}

void TZelvoSearch::ClearNonSearching()
{
    // The sweep below would take the files of stored searches not read yet.
    LoadHistoricResults();
    // Runs backwards, because Delete moves the later entries down by one.
    for (int i = Count() - 1; i >= 0; --i) {
        const std::shared_ptr<TZelvoSearchResult> result = GetResultByIndex(i);
        if (result && result->State() != sfsSearching)
            Delete(i);
    }
    // The sweep is for files that no entry names any more. Searches still in the list keep the
    // whole folder from being swept.
    if (Count() > 0)
        return;
    const QDir folder(GetSettingsFolder());
    const QStringList names = folder.entryList({QStringLiteral("Search_*.xsr")},
                                               QDir::Files | QDir::System | QDir::Hidden);
    for (const QString &name : names) {
        // The pattern above also lets through names such as "Search_a.xsr"; the stricter rule
        // leaves those alone.
        if (validSearchFileName(name))
            QFile::remove(folder.filePath(name));
    }
}

void TZelvoSearch::Stop()
{
    for (int i = Count() - 1; i >= 0; --i) {
        const std::shared_ptr<TZelvoSearchResult> result = GetResultByIndex(i);
        if (result && result->State() == sfsSearching)
            result->Stop();
    }
}

// True when the threads have ended, false when the time ran out. Stop just raises the flags, so
// the links are collected afterwards and watched through fEnded; holding them keeps them valid
// even if a result is deleted meanwhile. Away from the main thread there is no waiting, and the
// answer is false if a thread still runs.
bool TZelvoSearch::StopAndWait(int timeoutMs)
{
    Stop();
    std::vector<std::shared_ptr<TZelvoSearchLink>> links;
    for (int i = 0; i < Count(); ++i) {
        if (const std::shared_ptr<TZelvoSearchResult> result = GetResultByIndex(i)) {
            if (std::shared_ptr<TZelvoSearchLink> link = result->Link())
                links.push_back(std::move(link));
        }
    }
    const auto allEnded = [&links] {
        for (const auto &link : links) {
            if (!link->fEnded.load())
                return false;
        }
        return true;
    };
    if (links.empty() || allEnded())
        return true;
    if (!TMainThreadCallQueue::IsMainThread())
        return false;
    return WaitInMainThread(allEnded, timeoutMs);
}

void TZelvoSearch::LoadSettings(TTreeFilerNode &options)
{
    TTreeFilerNode *node = options.GetNodeByName(QStringLiteral("Search"));
    // When nothing is stored, a new search includes folders and leaves out archives.
    fDefaultIncludeFolders = node->ReadBool(QStringLiteral("DefaultIncludeFolders"), true);
    fDefaultIncludeArchives = node->ReadBool(QStringLiteral("DefaultIncludeArchives"), false);
}

void TZelvoSearch::LoadHistoricResults()
{
    if (fSearchResultsLoaded.load())
        return;
    // The load may tell the user of a damaged file: that is the main thread's.
    if (!TMainThreadCallQueue::IsMainThread()) {
        RunInMainThread([this] { LoadHistoricResults(); });
        return;
    }
    std::lock_guard load(fLoadLock);
    // The exchange lets one caller load, even if several passed the first test. As the flag is set
    // before the reading, a call made from within the load returns at that first test and does not
    // take fLoadLock again.
    if (fSearchResultsLoaded.exchange(true))
        return;
    const QString fileName = StoreFileName();
    if (!QFileInfo::exists(fileName))
        return;
    TTreeFilerNode tree;
    if (LoadSettingsFile(tree, fileName) != TSettingsFileLoad::sflLoaded)
        return;
    // Reading stored searches is no change that needs saving, so the flag is put back to its
    // earlier value.
    const bool modified = fModified.load();
    ReadFromFiler(tree);
    fModified.store(modified);
}

void TZelvoSearch::ReadFromFiler(TTreeFilerNode &filer)
{
    // The highest index is included, and gaps in the numbering are skipped. An entry that its own
    // ReadFromFiler refuses is left out of the list and the rest are still read.
    const int last = filer.GetNodesMax(kSearchResultsNode);
    for (int i = 0; i <= last; ++i) {
        if (!filer.GetNodesExists(kSearchResultsNode, i))
            continue;
        auto result = std::make_shared<TZelvoSearchResult>();
        if (result->ReadFromFiler(*filer.GetNodes(kSearchResultsNode, i)))
            addEntry(std::move(result));
    }
}

void TZelvoSearch::WriteToFiler(TTreeFilerNode &filer, QStringList *failures)
{
    // The position in the list becomes the node's number. A result removed meanwhile leaves a gap,
    // which the reading skips.
    for (int i = 0; i < Count(); ++i) {
        const std::shared_ptr<TZelvoSearchResult> result = GetResultByIndex(i);
        if (!result)
            continue;
        QString error;
        result->WriteToFiler(*filer.GetNodes(kSearchResultsNode, i), &error);
        if (!error.isEmpty() && failures)
            *failures << error;
    }
}

bool TZelvoSearch::Save(QString *error)
{
    // Stored searches are loaded first; otherwise the new index would replace the old one with
    // just the searches of this session.
    LoadHistoricResults();
    const QString fileName = StoreFileName();
    // A result that could not get its file is tried again at every write.
    bool pending = false;
    for (int i = 0; i < Count(); ++i) {
        const std::shared_ptr<TZelvoSearchResult> result = GetResultByIndex(i);
        if (result && result->ResultsFileName().isEmpty() && result->State() == sfsSearched)
            pending = true;
    }
    // Nothing is written when the list is unchanged, no finished search lacks its file and the
    // index exists. One of these failing is enough for a full write of the index.
    if (!fModified.load() && !pending && QFileInfo::exists(fileName))
        return true;
    TTreeFilerNode tree;
    QStringList failures;
    WriteToFiler(tree, &failures);
    QString reason;
    bool saved = false;
    try {
        saved = SaveFileReplacing(fileName, TTreeFilerXML::Save(tree), &reason);
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
    }
    // The flag is cleared only when the index and all the result files went through, so a partial
    // failure is written again at the next Save. The error text joins all the failures and is
    // empty on success.
    if (!saved)
        failures << fileName + u'\n' + reason;
    else if (failures.isEmpty())
        fModified.store(false);
    if (error)
        *error = failures.join(QStringLiteral("\n\n"));
    return failures.isEmpty();
}

QString TZelvoSearch::StoreFileName() const
{
    return GetSettingsFile(QStringLiteral("Search"), QStringLiteral(".xml"));
}

// Empty for a suffix that is not accepted, which WriteToFiler takes as a reason not to write.
QString TZelvoSearch::ResultFileNameFor(const QString &suffix)
{
    if (!validSearchSuffix(suffix))
        return QString();
    return GetSettingsFolder() + QStringLiteral("/Search_") + suffix + QStringLiteral(".xsr");
}

// The store is registered as a container for updates, but does nothing with them.
void TZelvoSearch::UpdateItem(TZelvoFile *, TZelvoUpdateType, TZelvoHighLight, qint32) {}

void TZelvoSearch::NotifySearchEnded(const QString &zelvoPath)
{
    emit SearchEnded(zelvoPath);
    if (!GlobalContainersAssigned())
        return;
    // Built anew from the path, so this does not depend on the result still being in the list. The
    // item stays owned here and is freed on return.
    const std::unique_ptr<TZelvoFile> item(
        TZelvoSearchFolderItem::CreateFromZelvoPath(zelvoPath, perExists));
    if (item)
        GlobalContainers()->BaseFolderChanged(item.get(), item.get());
}

// Made at first use and registered with the containers in the same step, so creating it brings the
// global containers into use as well.
TZelvoSearch *GlobalSearch()
{
    if (!gSearchStore) {
        gSearchStore = new TZelvoSearch();
        GlobalContainers()->RegisterUpdateItemContainer(gSearchStore);
    }
    return gSearchStore;
}

bool GlobalSearchAssigned()
{
    return gSearchStore != nullptr;
}

void FreeGlobalSearch()
{
    TZelvoSearch *search = gSearchStore;
    if (!search)
        return;
    // Cleared first, so GlobalSearchAssigned says no while the store is going down. It is
    // withdrawn from the containers before the delete, so that they do not call an object that is
    // gone.
    gSearchStore = nullptr;
    if (GlobalContainersAssigned())
        GlobalContainers()->UnRegisterUpdateItemContainer(search);
    delete search;
}
