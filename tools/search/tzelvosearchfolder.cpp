#include "tools/search/tzelvosearchfolder.h"

#include "controls/icons/tzelvoiconlibrary.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/izelvoshellinfo.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/languages.h"
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvocolors.h"
#include "panel/tzelvopanels.h"
#include "tools/search/tzelvosearch.h"
#include "tools/search/tzelvosearchtool.h"

#include <chrono>

namespace {

const QString kSearchPrefix = QStringLiteral("Search/");

// How long a listing waits for the next found item before it lets the listing thread hand on
// what it has: the list then grows while a search finds items only now and then.
constexpr auto kSearchBatchWait = std::chrono::milliseconds(250);

} // namespace

// ---- TZelvoSearchFolderItem

TZelvoFile *TZelvoSearchFolderItem::CreateFromZelvoPath(const QString &zelvoPath, TPathExistsResult)
{
    if (!zelvoPath.startsWith(kSearchPrefix, Qt::CaseInsensitive))
        return nullptr;
    if (GlobalSearchAssigned()) {
        if (const auto result = GlobalSearch()->GetResultByPath(zelvoPath))
            return result->CloneFolder().release();
    }
    // A search that is gone still opens: its folder lists nothing and says so.
    const QString suffix = zelvoPath.mid(kSearchPrefix.size());
    if (TZelvoSearch::ResultFileNameFor(suffix).isEmpty())
        return nullptr;
    auto *item = new TZelvoSearchFolderItem();
    item->SetSuffix(suffix);
    return item;
}

void TZelvoSearchFolderItem::SetSuffix(const QString &value)
{
    fSuffix = value;
    ResetZelvoPathCache();
}

std::shared_ptr<TZelvoSearchResult> TZelvoSearchFolderItem::GetSearchResult() const
{
    return GlobalSearchAssigned() ? GlobalSearch()->GetResultByPath(ZelvoPath()) : nullptr;
}

QString TZelvoSearchFolderItem::GetZelvoPath() const
{
    return kSearchPrefix + fSuffix;
}

QString TZelvoSearchFolderItem::GetName() const
{
    const std::shared_ptr<TZelvoSearchResult> result = GetSearchResult();
    if (!result)
        return GetLangText(40048);
    const TZelvoFile *searched = GetCapturedItem();
    const QString folderName = searched ? searched->GetName() : QString();
    const TZelvoSearchSettings &settings = result->Settings();
    QString name = FormatLangText(GetLangText(result->State() == sfsSearching ? 40668 : 40669),
                                  {settings.SearchText(), folderName});
    if (!settings.ContaintsText().isEmpty())
        name += u' ' + FormatLangArg(GetLangText(40670), settings.ContaintsText());
    else if (!settings.NotContainsText().isEmpty())
        name += u' ' + FormatLangArg(GetLangText(40671), settings.NotContainsText());
    return name;
}

QString TZelvoSearchFolderItem::GetFileName() const
{
    return GetName();
}

QString TZelvoSearchFolderItem::GetInformationText() const
{
    const std::shared_ptr<TZelvoSearchResult> result = GetSearchResult();
    return result ? FormatLangArg(GetLangText(40667), QString::number(result->GetResultCount()))
                  : QString();
}

qint64 TZelvoSearchFolderItem::GetSize() const
{
    const std::shared_ptr<TZelvoSearchResult> result = GetSearchResult();
    return result ? result->GetResultCount() : 0;
}

QDateTime TZelvoSearchFolderItem::GetDate() const
{
    return fSearchDate;
}

TZelvoFileAttributes TZelvoSearchFolderItem::GetAttributes() const
{
    return {waFolder};
}

bool TZelvoSearchFolderItem::ExtractIcon(bool, bool)
{
    fIcon = GetFindIconIndex();
    fIconState = icIconLoaded;
    return true;
}

bool TZelvoSearchFolderItem::HasParent() const
{
    return GetCapturedItem() != nullptr;
}

std::unique_ptr<TZelvoFile> TZelvoSearchFolderItem::GetParent() const
{
    const TZelvoFile *searched = GetCapturedItem();
    return searched ? searched->Clone() : nullptr;
}

bool TZelvoSearchFolderItem::IsChild(const TZelvoFile *childItem, bool) const
{
    const std::shared_ptr<TZelvoSearchResult> result = GetSearchResult();
    return result && result->IndexOf(childItem) >= 0;
}

void TZelvoSearchFolderItem::Assign(const TZelvoFile &source)
{
    TZelvoCapturedItem::Assign(source);
    if (const auto *other = dynamic_cast<const TZelvoSearchFolderItem *>(&source)) {
        fSuffix = other->fSuffix;
        fSearchDate = other->fSearchDate;
    }
    ResetZelvoPathCache();
}

void TZelvoSearchFolderItem::WriteToFiler(TTreeFilerNode &filer) const
{
    TZelvoCapturedItem::WriteToFiler(filer);
    filer.WriteString(QStringLiteral("Suffix"), fSuffix);
    filer.WriteDouble(QStringLiteral("SearchDate"),
                      fSearchDate.isValid() ? DateTimeToZelvoDate(fSearchDate) : 0.0);
}

bool TZelvoSearchFolderItem::ReadFromFiler(TTreeFilerNode &filer)
{
    if (!TZelvoCapturedItem::ReadFromFiler(filer))
        return false;
    fSuffix = filer.ReadString(QStringLiteral("Suffix"), QStringLiteral("0"));
    const double now = DateTimeToZelvoDate(QDateTime::currentDateTime());
    fSearchDate = ZelvoDateToDateTime(filer.ReadDouble(QStringLiteral("SearchDate"), now));
    ResetZelvoPathCache();
    return true;
}

// ---- TZelvoSearchFolder

TZelvoSearchFolder::TZelvoSearchFolder(std::unique_ptr<TZelvoFile> folderItem)
    : TZelvoFolder(std::move(folderItem))
{
    RemoveFolderStates(FolderStates());
    AddFolderStates({fsThreadedEnumeration, fsUpdateDuringThread});
    if (TZelvoSearchFolderItem *item = SearchFolder()) {
        if (const TZelvoFile *searched = item->GetCapturedItem()) {
            fParentFolder.reset(
                GlobalFolders().CreateFolder(const_cast<TZelvoFile *>(searched), false, false));
            const QString path = searched->ZelvoPath();
            fGroupBase = path.endsWith(u'/') ? path : path + u'/';
        }
    }
}

TZelvoSearchFolder::~TZelvoSearchFolder() = default;

const TZelvoFolderClass *TZelvoSearchFolder::GetFolderClass(const TZelvoFile *item, bool)
{
    return dynamic_cast<const TZelvoSearchFolderItem *>(item)
               ? &ZelvoFolderClass<TZelvoSearchFolder>()
               : nullptr;
}

TZelvoSearchFolderItem *TZelvoSearchFolder::SearchFolder() const
{
    return dynamic_cast<TZelvoSearchFolderItem *>(Folder());
}

TZelvoFile *TZelvoSearchFolder::AddFile(TZelvoFile *zelvoFile, bool)
{
    return InsertItem(zelvoFile, QString());
}

bool TZelvoSearchFolder::InternalOpen()
{
    fAbort.store(false);
    fSearchResultIndex = 0;
    fSearchResult.reset();
    TZelvoSearch *store = GlobalSearch();
    store->LoadHistoricResults();
    if (Folder())
        fSearchResult = store->GetResultByPath(Folder()->ZelvoPath());
    if (fSearchResult) {
        if (fSearchResult->State() == sfsNotRead)
            fSearchResult->ReadResults();
        if (fSearchResult->State() == sfsNone)
            fSearchResult->StartSearch();
    }
    return true;
}

bool TZelvoSearchFolder::IterateItem(TZelvoFile *&zelvoFile)
{
    zelvoFile = nullptr;
    // Meant for the listing thread: a listing at once would wait for the whole search.
    if (!fSearchResult || TMainThreadCallQueue::IsMainThread())
        return false;
    const auto aborted = [this] {
        return fAbort.load() || FolderStates().contains(fsEnumerationAborted);
    };
    const int wait = fSearchResult->WaitForFound(
        fSearchResultIndex, aborted, std::chrono::steady_clock::now() + kSearchBatchWait);
    if (wait < 0)
        return true; // nothing yet: the listing thread hands on what it holds
    if (wait == 0 || aborted())
        return false;
    std::unique_ptr<TZelvoFile> item = fSearchResult->CloneFound(fSearchResultIndex);
    ++fSearchResultIndex;
    if (item)
        item->SetFileExistsFlag(item->GetFileExists());
    zelvoFile = item.release();
    return true;
}

void TZelvoSearchFolder::AbortEnumeration()
{
    TZelvoFolder::AbortEnumeration();
    fAbort.store(true);
    if (fSearchResult)
        fSearchResult->WakeReaders();
}

QString TZelvoSearchFolder::groupBase() const
{
    return fGroupBase;
}

QString TZelvoSearchFolder::GetDisplayGroupInfo(const TZelvoFile *item, int &sortIndex) const
{
    const QString base = groupBase();
    const QString path = item->ZelvoPath();
    const QString relative = path.startsWith(base) ? path.mid(base.size()) : path;
    const qsizetype slash = relative.indexOf(u'/');
    if (slash >= 0)
        return base + relative.left(slash);
    sortIndex = -1;
    return base;
}

TColor TZelvoSearchFolder::GetColor() const
{
    return ZelvoColors()->GetColor(QStringLiteral("Search"));
}

QString TZelvoSearchFolder::GetRootFolder() const
{
    const TZelvoSearchFolderItem *item = SearchFolder();
    const TZelvoFile *searched = item ? item->GetCapturedItem() : nullptr;
    return searched ? searched->ZelvoPath() : QString();
}

QString TZelvoSearchFolder::GetUpFolderName() const
{
    const TZelvoSearchFolderItem *item = SearchFolder();
    if (item && item->GetSearchResult())
        return item->GetName();
    return QStringLiteral("Search results not available");
}

TZelvoFolderOperationCapabilities TZelvoSearchFolder::OperationCapabilities(const TZelvoFile *item)
{
    if (!fParentFolder)
        return {ocCanGet};
    TZelvoFolderOperationCapabilities capabilities = fParentFolder->OperationCapabilities(item);
    capabilities.exclude(ocCanCreateFolder);
    capabilities += {ocCanGet};
    return capabilities;
}

namespace {

// Runs call on the folder that really holds item; false when none can be made.
template<typename Call>
bool onSearchedItemFolder(const TZelvoFile *item, Call call)
{
    if (!item)
        return false;
    const TZelvoFolderPtr folder(GlobalFolders().CreateParentFolder(item));
    return folder && call(*folder);
}

} // namespace

bool TZelvoSearchFolder::OperationDelete(const TZelvoFile *item)
{
    return onSearchedItemFolder(item, [&](TZelvoFolder &f) { return f.OperationDelete(item); });
}

bool TZelvoSearchFolder::OperationDeleteWithUndo(const TZelvoFile *item)
{
    return onSearchedItemFolder(item,
                                [&](TZelvoFolder &f) { return f.OperationDeleteWithUndo(item); });
}

bool TZelvoSearchFolder::OperationRename(const TZelvoFile *item, const QString &newName)
{
    return onSearchedItemFolder(item,
                                [&](TZelvoFolder &f) { return f.OperationRename(item, newName); });
}

bool TZelvoSearchFolder::OperationRenameWithUndo(const TZelvoFile *item, const QString &newName)
{
    return onSearchedItemFolder(
        item, [&](TZelvoFolder &f) { return f.OperationRenameWithUndo(item, newName); });
}

bool TZelvoSearchFolder::OperationSetAttributes(const TZelvoFile *item,
                                                TZelvoFileAttributes attributes)
{
    return onSearchedItemFolder(
        item, [&](TZelvoFolder &f) { return f.OperationSetAttributes(item, attributes); });
}

bool TZelvoSearchFolder::OperationSetDate(const TZelvoFile *item, const QDateTime &date)
{
    return onSearchedItemFolder(item,
                                [&](TZelvoFolder &f) { return f.OperationSetDate(item, date); });
}

bool TZelvoSearchFolder::OperationGet(const TZelvoFile *item,
                                      const QString &localFolder,
                                      const QString &localSpecification,
                                      TZelvoProgress *progress)
{
    return onSearchedItemFolder(item, [&](TZelvoFolder &f) {
        return f.OperationGet(item, localFolder, localSpecification, progress);
    });
}

bool TZelvoSearchFolder::OperationPut(const TZelvoFile *item,
                                      const QString &destinationFolder,
                                      const QString &destinationSpecification,
                                      TZelvoProgress *progress,
                                      bool newerOnly,
                                      bool silent)
{
    return onSearchedItemFolder(item, [&](TZelvoFolder &f) {
        return f.OperationPut(
            item, destinationFolder, destinationSpecification, progress, newerOnly, silent);
    });
}

// ---- TZelvoSearchRootItem

TZelvoFile *TZelvoSearchRootItem::CreateFromZelvoPath(const QString &zelvoPath, TPathExistsResult)
{
    return zelvoPath.compare(QStringLiteral("Search"), Qt::CaseInsensitive) == 0
               ? new TZelvoSearchRootItem()
               : nullptr;
}

TZelvoFileAttributes TZelvoSearchRootItem::GetAttributes() const
{
    return {waFolder};
}

bool TZelvoSearchRootItem::IsChild(const TZelvoFile *childItem, bool) const
{
    return dynamic_cast<const TZelvoSearchFolderItem *>(childItem) != nullptr;
}

bool TZelvoSearchRootItem::ExtractIcon(bool, bool)
{
    fIcon = GetFindIconIndex();
    fIconState = icIconLoaded;
    return true;
}

// ---- TZelvoSearchResultsFolder

TZelvoSearchResultsFolder::TZelvoSearchResultsFolder(std::unique_ptr<TZelvoFile> folderItem)
    : TZelvoFolder(std::move(folderItem))
{}

TZelvoSearchResultsFolder::~TZelvoSearchResultsFolder() = default;

const TZelvoFolderClass *TZelvoSearchResultsFolder::GetFolderClass(const TZelvoFile *item, bool)
{
    return dynamic_cast<const TZelvoSearchRootItem *>(item)
               ? &ZelvoFolderClass<TZelvoSearchResultsFolder>()
               : nullptr;
}

bool TZelvoSearchResultsFolder::InternalOpen()
{
    TZelvoSearch *store = GlobalSearch();
    store->LoadHistoricResults();
    fPending = store->CloneFolderItems();
    fSearchResultIdx = 0;
    return true;
}

bool TZelvoSearchResultsFolder::IterateItem(TZelvoFile *&zelvoFile)
{
    zelvoFile = nullptr;
    if (fSearchResultIdx >= fPending.size())
        return false;
    zelvoFile = fPending[fSearchResultIdx++].release();
    return true;
}

bool TZelvoSearchResultsFolder::InternalClose()
{
    fPending.clear();
    fSearchResultIdx = 0;
    return true;
}

int TZelvoSearchResultsFolder::CompareItems(const TZelvoFile *file1,
                                            const TZelvoFile *file2,
                                            TZelvoFileSortType) const
{
    // Newest first, whatever the list asks for.
    const QDateTime date1 = file1->GetDate();
    const QDateTime date2 = file2->GetDate();
    if (date1 == date2)
        return QString::compare(file2->ZelvoPath(), file1->ZelvoPath());
    return date2 < date1 ? -1 : 1;
}

TZelvoFolderOperationCapabilities
TZelvoSearchResultsFolder::OperationCapabilities(const TZelvoFile *)
{
    return {ocCanDeleteItem};
}

bool TZelvoSearchResultsFolder::OperationDeleteItem(const TZelvoFile *item)
{
    if (!dynamic_cast<const TZelvoSearchFolderItem *>(item))
        return false;
    const QString path = item->ZelvoPath();
    // The store changes on the main thread only.
    RunInMainThread([path] { GlobalSearch()->Remove(path); });
    if (Folder())
        GlobalContainers()->UpdateEx(Folder(), utRefresh, false);
    return true;
}

TColor TZelvoSearchResultsFolder::GetColor() const
{
    return ZelvoColors()->GetColor(QStringLiteral("Search"));
}

// ---- module

std::unique_ptr<TZelvoFile> CreateSearchRootItem()
{
    return std::make_unique<TZelvoSearchRootItem>();
}

int GetFindIconIndex()
{
    static int index = -2;
    if (index == -2) {
        index = GlobalIconLibrary()->GetImageListIndex(QStringLiteral("Search"));
        if (index < 0)
            index = ZelvoShellInfo().DefaultFileIcon();
    }
    return index;
}

void RegisterSearchFolders()
{
    // The main window reads its defaults and history into it from the start.
    GlobalSearch();
    TZelvoFolders &folders = GlobalFolders();
    folders.AddFile(ZelvoFileClass<TZelvoSearchFolderItem>());
    folders.Add(ZelvoFolderClass<TZelvoSearchResultsFolder>());
    folders.AddFile(ZelvoFileClass<TZelvoSearchRootItem>());
    folders.Add(ZelvoFolderClass<TZelvoSearchFolder>());
    TZelvoPanels::RegisterToolClass(ZelvoToolClass<TZelvoSearchTool>());
    TZelvoPanels::RegisterToolClass(ZelvoToolClass<TZelvoSearchHelperTool>());
}

void UnregisterSearchFolders()
{
    TZelvoPanels::UnregisterToolClass(ZelvoToolClass<TZelvoSearchHelperTool>());
    TZelvoPanels::UnregisterToolClass(ZelvoToolClass<TZelvoSearchTool>());
    TZelvoFolders &folders = GlobalFolders();
    folders.Remove(ZelvoFolderClass<TZelvoSearchFolder>());
    folders.RemoveFile(ZelvoFileClass<TZelvoSearchRootItem>());
    folders.Remove(ZelvoFolderClass<TZelvoSearchResultsFolder>());
    folders.RemoveFile(ZelvoFileClass<TZelvoSearchFolderItem>());
    FreeGlobalSearch();
}
