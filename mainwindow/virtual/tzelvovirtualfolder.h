#pragma once

#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TZelvoPanel;

// The questions and messages of the virtual folders; the program's dialogs unless a test sets
// its own. Main thread.
struct TVirtualFolderDialogs
{
    std::function<bool(const QString &caption, const QString &prompt, QString &value)> InputQuery;
    std::function<void(const QString &text)> Message;
    // A yes/no question; true for yes.
    std::function<bool(const QString &text)> Confirm;
};
void SetVirtualFolderDialogs(TVirtualFolderDialogs dialogs);
const TVirtualFolderDialogs &VirtualFolderDialogs();

// The item of the virtual root "Virtual:/": the settings folder on the disk, shown by text 41004,
// without parent. AddVirtual lists the program's libraries and the new-library item; AddLibraries
// asks for the system's libraries, of which Linux keeps none.
class TZelvoVirtualRootFolderItem : public TZelvoDiskFile
{
    ZELVO_FILE_CLASS(TZelvoVirtualRootFolderItem)

public:
    TZelvoVirtualRootFolderItem() = default;
    TZelvoVirtualRootFolderItem(TDiskFindRecord &&record,
                                const QString &folder,
                                const QByteArray &rawFolder);
    static TZelvoDiskFile *
    CreateAs(TDiskFindRecord &&record, const QString &folder, const QByteArray &rawFolder);
    // The root's path is read by the library item's class.
    static TZelvoFile *CreateFromZelvoPath(const QString &, TPathExistsResult) { return nullptr; }
    static bool PossibleSlowFiler() { return false; }

    bool AddVirtual() const { return fAddVirtual; }
    void SetAddVirtual(bool value) { fAddVirtual = value; }
    bool AddLibraries() const { return fAddLibraries; }
    void SetAddLibraries(bool value) { fAddLibraries = value; }

    qint64 GetSize() const override { return 0; }
    QString GetName() const override;
    QDateTime GetDate() const override { return {}; }
    TZelvoFileType GetFileType() const override { return ftFolder; }
    TZelvoFileAttributes GetAttributes() const override { return {waFolder}; }
    QString GetZelvoPath() const override;
    void Assign(const TZelvoFile &source) override;
    bool HasParent() const override { return false; }
    std::unique_ptr<TZelvoFile> GetParent() const override { return nullptr; }
    bool IsBrowsable(bool) const override { return true; }
    bool ExtractIcon(bool openIcon, bool largeIcon) override;
    bool IsChild(const TZelvoFile *childItem, bool directChild) const override;
    bool CanSetName() const override { return false; }
    bool SetName(const QString &) override { return false; }
    bool SetDate(const QDateTime &) override { return false; }
    // The root takes no drops: the files would land in the settings folder.
    bool IsDropTarget() const override { return false; }
    int DragEnter(const QMimeData *, int, const QPoint &, int &dwEffect) override;
    int DragOver(int, const QPoint &, int &dwEffect) override;
    int Drop(const QMimeData *, int, const QPoint &, int &dwEffect, IZelvoFileContainer *) override;
    bool DropFiles(TZelvoFolder *, TCommonDropEffect, IZelvoFileContainer *) override
    {
        return false;
    }
    bool Paste(TZelvoFolder *, bool, IZelvoFileContainer *) override { return false; }

private:
    bool fAddVirtual = true;
    bool fAddLibraries = true;
};

// One library in the root: its ".xvf" file in the settings folder, shown as a folder named by the
// file name without extension, "Virtual:/<name>".
class TZelvoVirtualFolderItem : public TZelvoDiskFile
{
    ZELVO_FILE_CLASS(TZelvoVirtualFolderItem)

public:
    TZelvoVirtualFolderItem() = default;
    TZelvoVirtualFolderItem(TDiskFindRecord &&record,
                            const QString &folder,
                            const QByteArray &rawFolder);
    static TZelvoDiskFile *
    CreateAs(TDiskFindRecord &&record, const QString &folder, const QByteArray &rawFolder);
    // "Virtual:/" (or "Virtual:") gives a root item; "Virtual:/<name>" the library item when
    // "<name>.xvf" exists in the settings folder; anything else null.
    static TZelvoFile *CreateFromZelvoPath(const QString &zelvoPath, TPathExistsResult exists);
    static bool PossibleSlowFiler() { return false; }

    bool IsZelvoLibrary() const;
    bool IsShellLibrary() const { return !IsZelvoLibrary(); }

    qint64 GetSize() const override { return 10; }
    QString GetName() const override;
    TZelvoFileType GetFileType() const override { return ftFolder; }
    TZelvoFileAttributes GetAttributes() const override { return {waFolder}; }
    QString GetZelvoPath() const override;
    bool HasParent() const override { return true; }
    std::unique_ptr<TZelvoFile> GetParent() const override;
    bool IsBrowsable(bool) const override { return true; }
    // The virtual folder icon, or the library's own icon file when it has one that exists.
    bool ExtractIcon(bool openIcon, bool largeIcon) override;
    bool SetName(const QString &) override { return false; }
    bool SetDate(const QDateTime &) override { return false; }
    bool CanSetName() const override { return false; }
};

// The root's item that creates a program library when opened.
class TZelvoVFNew : public TZelvoDiskFile
{
    ZELVO_FILE_CLASS(TZelvoVFNew)

public:
    TZelvoVFNew() = default;
    TZelvoVFNew(TDiskFindRecord &&record, const QString &folder, const QByteArray &rawFolder);
    static TZelvoDiskFile *
    CreateAs(TDiskFindRecord &&record, const QString &folder, const QByteArray &rawFolder);
    static TZelvoFile *CreateFromZelvoPath(const QString &, TPathExistsResult) { return nullptr; }
    static bool PossibleSlowFiler() { return false; }
    // The item, made without touching the disk.
    static std::unique_ptr<TZelvoVFNew> Make();

    bool Virtual() const { return fVirtual; }

    qint64 GetSize() const override { return 0; }
    QString GetName() const override;
    TZelvoFileAttributes GetAttributes() const override { return {}; }
    QString GetZelvoPath() const override;
    void Assign(const TZelvoFile &source) override;
    bool HasParent() const override { return true; }
    std::unique_ptr<TZelvoFile> GetParent() const override;
    bool IsBrowsable(bool) const override { return false; }
    bool ExtractIcon(bool openIcon, bool largeIcon) override;
    bool CanSetName() const override { return false; }
    bool SetName(const QString &) override { return false; }
    // Asks for a name and creates the library (see CreateLibrary); true.
    bool Execute(TZelvoFolder *files,
                 IZelvoFileContainer *container,
                 TZelvoOperationType operationType) override;

    // Creates the library of that name: an empty or invalid name, a name taken or a failed write
    // is told and answers false. Views of the root relist.
    static bool CreateLibrary(const QString &name);

private:
    bool fVirtual = true;
};

// The virtual root's folder: the program's libraries, then the new-library item (which sorts
// first in any order).
class TZelvoVirtualRootFolder : public TZelvoFolder
{
    ZELVO_FOLDER_CLASS(TZelvoVirtualRootFolder)

public:
    explicit TZelvoVirtualRootFolder(std::unique_ptr<TZelvoFile> folderItem);
    static const TZelvoFolderClass *GetFolderClass(const TZelvoFile *item, bool byContent);

    int CompareItems(const TZelvoFile *file1,
                     const TZelvoFile *file2,
                     TZelvoFileSortType sortType) const override;
    bool InternalOpen() override;
    bool IterateItem(TZelvoFile *&zelvoFile) override;
    TColor GetColor() const override;
    QString GetGroup() const override { return QStringLiteral("Virtual"); }
    TZelvoPanelVisibleOptions VisibleOptions() const override { return {}; }
    bool IsFileSystem() const override { return false; }
    bool HasDisplayGroupInfo() const override { return true; }
    QString GetDisplayGroupInfo(const TZelvoFile *item, int &sortIndex) const override;
    TZelvoFolderOperationCapabilities OperationCapabilities(const TZelvoFile *item) override;
    // Deletes a library's file for good and has the root's views relist.
    bool OperationDeleteItem(const TZelvoFile *item) override;
    bool CanSearch() const override { return false; }

protected:
    ~TZelvoVirtualRootFolder() override;
    bool hasOwnItemOrder() const override { return true; }

private:
    // Listing thread only.
    int fNewAdded = 0;
    int fZelvoLibraryIndex = -1;
};

// The folder of one library: its entries, or, shown as a library, the contents of its folder
// entries followed by its other entries. Always listed on a listing thread.
class TZelvoVirtualFolder : public TZelvoFolder
{
    ZELVO_FOLDER_CLASS(TZelvoVirtualFolder)

public:
    explicit TZelvoVirtualFolder(std::unique_ptr<TZelvoFile> folderItem);
    static const TZelvoFolderClass *GetFolderClass(const TZelvoFile *item, bool byContent);

    TZelvoVirtualFolderItem *VirtualFolder() const;

    // Entries lie in many folders and keep no relative folder.
    TZelvoFile *AddFile(TZelvoFile *zelvoFile, bool autoRelativeFolder) override;
    using TZelvoFolder::AddFile;

    bool InternalOpen() override;
    bool InternalClose() override;
    bool IterateItem(TZelvoFile *&zelvoFile) override;
    void AbortEnumeration() override;
    TColor GetColor() const override;
    QString GetUpFolderName() const override;
    QString GetGroup() const override { return QStringLiteral("Virtual"); }
    TZelvoPanelVisibleOptions VisibleOptions() const override { return {voShowPath}; }
    bool CanQuickRefresh() const override { return true; }
    bool IsFileSystem() const override { return false; }
    bool HasDisplayGroupInfo() const override { return true; }
    // The folder part of a file-system item's path, so that grouping gathers them by folder.
    QString GetDisplayGroupInfo(const TZelvoFile *item, int &sortIndex) const override;
    TZelvoFolderOperationCapabilities OperationCapabilities(const TZelvoFile *) override
    {
        return {};
    }
    bool CanSearch() const override { return true; }

protected:
    ~TZelvoVirtualFolder() override;

private:
    // Listing thread only.
    std::vector<std::unique_ptr<TZelvoFile>> fListed;
    size_t fNext = 0;
    std::atomic<bool> fAbort{false};
};

// The image-list index of the "VirtualFolder" icon; the folder icon when the set has none.
int VirtualFolderIconIndex();
// Shows the virtual root in the panel.
void OpenVirtualRoot(TZelvoPanel *panel);
// A root item (the settings folder is made when missing) with the two flags.
std::unique_ptr<TZelvoVirtualRootFolderItem> CreateVirtualRootItem(bool addVirtual,
                                                                   bool addLibraries);
// The library item of a library file path.
std::unique_ptr<TZelvoVirtualFolderItem> VirtualFolderItemFromPath(const QString &path);

// The item and folder classes, in their order.
void RegisterVirtualFolderClasses();
void UnregisterVirtualFolderClasses();
