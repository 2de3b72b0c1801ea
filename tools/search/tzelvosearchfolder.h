#pragma once

#include "filesystem/tzelvocaptureditem.h"
#include "filesystem/tzelvofolder.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <memory>

class TZelvoSearchResult;

// The item of one search in the panels: "Search/<suffix>". It captures the folder searched;
// name, size and information come from its search in the store.
class TZelvoSearchFolderItem : public TZelvoCapturedItem
{
    ZELVO_FILE_CLASS(TZelvoSearchFolderItem)

public:
    TZelvoSearchFolderItem() = default;
    // "Search/<suffix>" gives a copy of that search's item, or a bare item for a search that is
    // gone; anything else null.
    static TZelvoFile *CreateFromZelvoPath(const QString &zelvoPath, TPathExistsResult exists);
    static bool PossibleSlowFiler() { return false; }

    QString Suffix() const { return fSuffix; }
    void SetSuffix(const QString &value);
    QDateTime SearchDate() const { return fSearchDate; }
    void SetSearchDate(const QDateTime &value) { fSearchDate = value; }
    // The search of this item in the global store; null when it is gone.
    std::shared_ptr<TZelvoSearchResult> GetSearchResult() const;

    QString GetZelvoPath() const override;
    QString GetName() const override;
    QString GetFileName() const override;
    QString GetInformationText() const override;
    qint64 GetSize() const override;
    QDateTime GetDate() const override;
    TZelvoFileType GetFileType() const override { return ftFolder; }
    TZelvoFileAttributes GetAttributes() const override;
    bool ExtractIcon(bool openIcon, bool largeIcon) override;
    bool HasParent() const override;
    std::unique_ptr<TZelvoFile> GetParent() const override;
    bool IsChild(const TZelvoFile *childItem, bool directChild) const override;
    bool IsFolder() const override { return true; }
    bool IsBrowsable(bool) const override { return true; }
    bool IsDrive() const override { return false; }
    // No place on the disk: operations on found items then take each item by its own path, and a
    // copy puts them side by side instead of below the folders they were found under.
    bool IsFileSystem() const override { return false; }
    QString GetFileSystemPath() const override { return QString(); }
    bool CanSetName() const override { return false; }
    bool SetName(const QString &) override { return false; }
    bool CanFiler() const override { return true; }
    void Assign(const TZelvoFile &source) override;
    void WriteToFiler(TTreeFilerNode &filer) const override;
    bool ReadFromFiler(TTreeFilerNode &filer) override;

private:
    QString fSuffix;
    QDateTime fSearchDate;
};

// Lists the items a search found, on its listing thread, while the search fills them in; its
// listing starts a search that has not run and reads a stored one. Operations on the items go to
// the folders they really live in.
class TZelvoSearchFolder : public TZelvoFolder
{
    ZELVO_FOLDER_CLASS(TZelvoSearchFolder)

public:
    explicit TZelvoSearchFolder(std::unique_ptr<TZelvoFile> folderItem);

    // This class for a TZelvoSearchFolderItem.
    static const TZelvoFolderClass *GetFolderClass(const TZelvoFile *item, bool byContent);

    TZelvoSearchFolderItem *SearchFolder() const;

    // Found items lie in many folders and keep no relative folder: an operation takes each as
    // it is (a copy puts them side by side in its target).
    TZelvoFile *AddFile(TZelvoFile *zelvoFile, bool autoRelativeFolder) override;
    using TZelvoFolder::AddFile;

    bool InternalOpen() override;
    // Waits for the next found item; answers nothing on the main thread.
    bool IterateItem(TZelvoFile *&zelvoFile) override;
    bool InternalClose() override { return true; }
    void AbortEnumeration() override;
    bool CanQuickRefresh() const override { return false; }
    bool CanSearch() const override { return false; }
    bool IsFileSystem() const override { return false; }
    TZelvoPanelVisibleOptions VisibleOptions() const override { return {voShowPath}; }
    bool HasDisplayGroupInfo() const override { return true; }
    // Items found directly in the folder searched form the group of its path (sort index -1);
    // the others are grouped by the first-level subfolder they were found under.
    QString GetDisplayGroupInfo(const TZelvoFile *item, int &sortIndex) const override;
    TColor GetColor() const override;
    QString GetGroup() const override { return QStringLiteral("Search"); }
    QString GetRootFolder() const override;
    QString GetUpFolderName() const override;

    TZelvoFolderOperationCapabilities OperationCapabilities(const TZelvoFile *item) override;
    bool OperationDelete(const TZelvoFile *item) override;
    bool OperationDeleteWithUndo(const TZelvoFile *item) override;
    bool OperationRename(const TZelvoFile *item, const QString &newName) override;
    bool OperationRenameWithUndo(const TZelvoFile *item, const QString &newName) override;
    bool OperationSetAttributes(const TZelvoFile *item, TZelvoFileAttributes attributes) override;
    bool OperationSetDate(const TZelvoFile *item, const QDateTime &date) override;
    bool OperationGet(const TZelvoFile *item,
                      const QString &localFolder,
                      const QString &localSpecification,
                      TZelvoProgress *progress) override;
    bool OperationPut(const TZelvoFile *item,
                      const QString &destinationFolder,
                      const QString &destinationSpecification,
                      TZelvoProgress *progress,
                      bool newerOnly,
                      bool silent) override;

protected:
    ~TZelvoSearchFolder() override;

private:
    // The group base: the searched folder's path with a trailing "/".
    QString groupBase() const;

    TZelvoFolderPtr fParentFolder; // the folder searched; made once, null when none takes it
    std::shared_ptr<TZelvoSearchResult> fSearchResult; // the listing thread's while it lists
    int fSearchResultIndex = 0;
    std::atomic<bool> fAbort{false};
    QString fGroupBase; // worked out once
};

// The root of the stored searches: "Search".
class TZelvoSearchRootItem : public TZelvoFile
{
    ZELVO_FILE_CLASS(TZelvoSearchRootItem)

public:
    TZelvoSearchRootItem() = default;
    // "Search" gives the root.
    static TZelvoFile *CreateFromZelvoPath(const QString &zelvoPath, TPathExistsResult exists);
    static bool PossibleSlowFiler() { return false; }

    QString GetZelvoPath() const override { return QStringLiteral("Search"); }
    QString GetName() const override { return QStringLiteral("Search"); }
    QDateTime GetDate() const override { return {}; }
    qint64 GetSize() const override { return 0; }
    TZelvoFileType GetFileType() const override { return ftFolder; }
    TZelvoFileAttributes GetAttributes() const override;
    bool IsFolder() const override { return true; }
    bool IsBrowsable(bool) const override { return true; }
    bool HasParent() const override { return false; }
    std::unique_ptr<TZelvoFile> GetParent() const override { return nullptr; }
    bool IsChild(const TZelvoFile *childItem, bool directChild) const override;
    bool ExtractIcon(bool openIcon, bool largeIcon) override;
    bool CanFiler() const override { return true; }
};

// The stored searches: one item per search of the store, newest first whatever the sort order.
class TZelvoSearchResultsFolder : public TZelvoFolder
{
    ZELVO_FOLDER_CLASS(TZelvoSearchResultsFolder)

public:
    explicit TZelvoSearchResultsFolder(std::unique_ptr<TZelvoFile> folderItem);
    static const TZelvoFolderClass *GetFolderClass(const TZelvoFile *item, bool byContent);

    bool InternalOpen() override;
    bool IterateItem(TZelvoFile *&zelvoFile) override;
    bool InternalClose() override;
    int CompareItems(const TZelvoFile *file1,
                     const TZelvoFile *file2,
                     TZelvoFileSortType sortType) const override;
    TZelvoFolderOperationCapabilities OperationCapabilities(const TZelvoFile *item) override;
    // Removes a search of the store (on the main thread) and reports a refresh.
    bool OperationDeleteItem(const TZelvoFile *item) override;
    TColor GetColor() const override;
    QString GetGroup() const override { return QStringLiteral("Search"); }
    bool CanSearch() const override { return false; }
    bool IsFileSystem() const override { return false; }
    TZelvoPanelVisibleOptions VisibleOptions() const override { return {voShowPath}; }

protected:
    ~TZelvoSearchResultsFolder() override;
    bool hasOwnItemOrder() const override { return true; }

private:
    std::vector<std::unique_ptr<TZelvoFile>> fPending; // listing thread only
    size_t fSearchResultIdx = 0;
};

// A new root item of the stored searches.
std::unique_ptr<TZelvoFile> CreateSearchRootItem();
// The icon set's "Search" image, looked up once (main thread); the default icon without one.
int GetFindIconIndex();

// The module: the file and folder classes in their order and the search tool class; clean-up
// ends running searches and frees the store.
void RegisterSearchFolders();
void UnregisterSearchFolders();
