#pragma once

#include "filesystem/zelvofiletypes.h"

#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class TTreeFilerNode;
class TZelvoFile;
class TZelvoFileClass;
class TZelvoFolder;
class TZelvoFolderClass;
class TZelvoStorages;

// The one registry of folder classes and file classes. Sources register their classes when their
// module starts, in the program's fixed module order; from then on any part of the program turns
// an item into a folder (CreateFolder: the first registered class that takes the item makes it),
// tells whether an item browses (GetFolderClass), restores an item by class name (CreateFile) or
// makes one from a unified path (CreateFileFromZelvoPath) without knowing the sources. It also
// carries the drag operation chosen on the splitter's drop areas.
//
// Filled on the main thread at start-up and only read afterwards, from any thread; not locked
// (the storage registry it owns has a lock of its own).
class TZelvoFolders
{
public:
    TZelvoFolders();
    ~TZelvoFolders();

    TZelvoFolders(const TZelvoFolders &) = delete;
    TZelvoFolders &operator=(const TZelvoFolders &) = delete;

    // Appends a class; no duplicate check.
    void Add(const TZelvoFolderClass &folderClass);
    void AddFile(const TZelvoFileClass &fileClass);
    // Takes a class out again (module clean-up and tests).
    void Remove(const TZelvoFolderClass &folderClass);
    void RemoveFile(const TZelvoFileClass &fileClass);

    int Count() const { return int(FolderClasses.size()); }
    const TZelvoFolderClass *GetItem(int index) const { return FolderClasses[size_t(index)]; }

    // A folder for the item made by the class that the first registered class answers; null when
    // none takes it. Ownership of item: with transferOwner the folder takes it; when the
    // constructor raises it is freed and the exception passes on; when no class takes it, it
    // stays with the caller whatever transferOwner says. The folder item's StorageByContent
    // becomes byContent.
    TZelvoFolder *CreateFolder(TZelvoFile *item, bool transferOwner, bool byContent) const;
    // A folder for the item's parent (which the folder takes); null, the parent freed, when no
    // class takes it.
    TZelvoFolder *CreateParentFolder(const TZelvoFile *item) const;
    // The first non-null answer of the registered classes, in registration order.
    const TZelvoFolderClass *GetFolderClass(const TZelvoFile *item, bool byContent) const;
    // The first file class of that name, ignoring case; null when none.
    const TZelvoFileClass *GetFileClassByName(const QString &fileClassName) const;
    // A new item of the named class; null when no class has the name.
    TZelvoFile *CreateFile(const QString &fileClassName) const;
    // An item for a unified path: null when the path's root does not exist; else made by
    // fileClass, or by the first registered file class that makes one. fastCheck plays no part:
    // the path is always probed in quick mode.
    TZelvoFile *CreateFileFromZelvoPath(const QString &zelvoPath,
                                        const TZelvoFileClass *fileClass,
                                        bool fastCheck) const;

    // The storage registry, made and freed with this registry.
    TZelvoStorages &Storages() const { return *fStorages; }

    // For a disk path, the drive list's record of its volume remembers it as the volume's current
    // folder; other paths change nothing.
    void SetCurrentDirectory(const QString &directory) const;

    // Reads "LongTimeFormat", "DisplaySizeInBytes", "StrictTimeCompare" and "NaturalSortOrder"
    // (default false) from the node (the main window passes the whole options tree) and rebuilds
    // the date and time display format. Main thread.
    void LoadSettings(TTreeFilerNode &filer);

    TZelvoOperationType SelectedDragOperation() const { return fSelectedDragOperation; }
    // Also sets UseSelectedDragOperation.
    void SetSelectedDragOperation(TZelvoOperationType value);
    bool UseSelectedDragOperation() const { return fUseSelectedDragOperation; }
    void SetUseSelectedDragOperation(bool value) { fUseSelectedDragOperation = value; }

private:
    std::vector<const TZelvoFolderClass *> FolderClasses;
    std::vector<const TZelvoFileClass *> FileClasses;
    std::unique_ptr<TZelvoStorages> fStorages;
    TZelvoOperationType fSelectedDragOperation = otCopy;
    bool fUseSelectedDragOperation = false;
};

// The registry, created on first use.
TZelvoFolders &GlobalFolders();
// Frees the registry (module clean-up); the next GlobalFolders() starts empty.
void FreeGlobalFolders();

// Display settings of the file model, set by LoadSettings (false at start). Safe on any thread.
bool LongTimeFormat();
bool StrictTimeCompare();
bool NaturalSortOrder();
void SetLongTimeFormat(bool value);
void SetStrictTimeCompare(bool value);
void SetNaturalSortOrder(bool value);

// The date and time format of every item date (QDateTime format codes): two-digit days, months,
// hours and minutes and a four-digit year in the locale's order. Safe on any thread.
QString DateTimeDisplayFormat();
// Builds it from the locale's short date format and its long (withSeconds) or short time format.
void RebuildDateTimeDisplayFormat(bool longTime);
// The format rule itself: date format, a blank, time format, with days, months, hours and
// minutes widened to two digits (an "AP" marker left alone) and every year to four digits.
QString BuildDateTimeDisplayFormat(const QString &shortDateFormat, const QString &timeFormat);
