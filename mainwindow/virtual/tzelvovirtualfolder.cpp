/*
 * Puts a "Virtual:" tree over the library files in the settings folder: a root that lists them
 * together with an entry for making a new one, and a folder for each library. The items wrap disk
 * records but answer with virtual names, paths and parents. A path string becomes an item in
 * CreateFromZelvoPath, and the GetFolderClass methods match that item's dynamic type to a folder
 * class. A listing runs InternalOpen first and then IterateItem until it answers false. The
 * library list is shared, so the code here holds TVirtualLibrariesLock while using it; creating or
 * deleting a library ends by having the root's views relist.
 */
#include "mainwindow/virtual/tzelvovirtualfolder.h"

#include "filesystem/filemodelhelpers.h"
#include "filesystem/izelvoshellinfo.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/languages.h"
#include "foundation/tzelvocolors.h"
#include "foundation/ui/wideinputquery.h"
#include "foundation/ui/widemessagedlg.h"
#include "mainwindow/virtual/tzelvofoldericons.h"
#include "mainwindow/virtual/tzelvovirtuallibraries.h"
#include "panel/tzelvopanel.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Ends before the slash, so that "Virtual:" alone can still be read as the root; the paths given
// out add the slash themselves.
const QString kPrefix = QStringLiteral("Virtual:");
// Told when a new library's name is taken.
constexpr int kNameTakenText = 42741;

TVirtualFolderDialogs &dialogs()
{
    // Built on first use, so a caller does not depend on the order in which static objects are
    // initialised.
    static TVirtualFolderDialogs instance;
    return instance;
}

// Asks VirtualFolderDialogs() rather than dialogs(), because only the former fills in the default
// message box.
void tell(const QString &text)
{
    if (const auto &message = VirtualFolderDialogs().Message)
        message(text);
    else
        qWarning("%s", qUtf8Printable(text));
}

// Has every view of the virtual root list it again.
void refreshRootViews(TZelvoHighLight highLight)
{
    if (!GlobalContainersAssigned())
        return;
    // The item is released into the call, so this function no longer frees it.
    GlobalContainers()->Update(
        CreateVirtualRootItem(true, true).release(), utRefresh, highLight, -1, true);
}

} // namespace

// Replaces all three functions at once. Members left empty get the program's dialogs on the next
// VirtualFolderDialogs() call, so passing an empty struct restores the defaults.
void SetVirtualFolderDialogs(TVirtualFolderDialogs value)
{
    dialogs() = std::move(value);
}

// Fills each empty member on its own, so a test may set just one of them and keep the defaults for
// the others. The defaults are stored in the shared instance and stay there until the next Set
// call.
const TVirtualFolderDialogs &VirtualFolderDialogs()
{
    TVirtualFolderDialogs &current = dialogs();
    if (!current.InputQuery)
        current.InputQuery = [](const QString &caption, const QString &prompt, QString &value) {
            return WideInputQuery(caption, prompt, value);
        };
    if (!current.Message)
        current.Message = [](const QString &text) {
            WideMessageDlgOK(text, TMsgDlgType::mtInformation);
        };
    if (!current.Confirm)
        current.Confirm = [](const QString &text) {
            // Only an explicit Yes counts; closing the dialog in another way is a no.
            return WideMessageDlg(text, TMsgDlgType::mtConfirmation, {mbYes, mbNo}, 0) == mrYes;
        };
    return current;
}

int VirtualFolderIconIndex()
{
    // A negative index means that the icon set has no such icon.
    const int index = ZelvoShellInfo().VirtualFolderIcon();
    return index >= 0 ? index : ZelvoShellInfo().DefaultFolderIcon();
}

void OpenVirtualRoot(TZelvoPanel *panel)
{
    if (!panel)
        return;
    // This function keeps ownership and frees the item on return; the panel is handed a borrowed
    // pointer.
    const std::unique_ptr<TZelvoVirtualRootFolderItem> root = CreateVirtualRootItem(true, true);
    panel->SetFolderItem(root.get());
}

std::unique_ptr<TZelvoVirtualRootFolderItem> CreateVirtualRootItem(bool addVirtual,
                                                                   bool addLibraries)
{
    // Folder() makes the settings folder when it is missing.
    const QString folder = TZelvoVirtualLibraries::Folder();
    // With no settings folder the item is built over "/" without a check, so there is still a root
    // to show. Its name and virtual path do not come from the disk path, so they stay the same.
    std::unique_ptr<TZelvoDiskFile> item
        = folder.isEmpty() ? DiskFileFromPathUnchecked(
              QStringLiteral("/"), true, &TZelvoVirtualRootFolderItem::CreateAs)
                           : DiskFileFromPath(folder, &TZelvoVirtualRootFolderItem::CreateAs);
    // The cast is valid because the CreateAs passed above creates exactly this type.
    std::unique_ptr<TZelvoVirtualRootFolderItem> root(
        static_cast<TZelvoVirtualRootFolderItem *>(item.release()));
    root->SetAddVirtual(addVirtual);
    root->SetAddLibraries(addLibraries);
    return root;
}

// When no disk item can be made, the null pointer passes through the cast and is returned as null.
std::unique_ptr<TZelvoVirtualFolderItem> VirtualFolderItemFromPath(const QString &path)
{
    std::unique_ptr<TZelvoDiskFile> item
        = DiskFileFromPath(path, &TZelvoVirtualFolderItem::CreateAs);
    return std::unique_ptr<TZelvoVirtualFolderItem>(
        static_cast<TZelvoVirtualFolderItem *>(item.release()));
}

// ---- TZelvoVirtualRootFolderItem

TZelvoVirtualRootFolderItem::TZelvoVirtualRootFolderItem(TDiskFindRecord &&record,
                                                         const QString &folder,
                                                         const QByteArray &rawFolder)
    : TZelvoDiskFile(std::move(record), folder, rawFolder)
{}

TZelvoDiskFile *TZelvoVirtualRootFolderItem::CreateAs(TDiskFindRecord &&record,
                                                      const QString &folder,
                                                      const QByteArray &rawFolder)
{
    return new TZelvoVirtualRootFolderItem(std::move(record), folder, rawFolder);
}

QString TZelvoVirtualRootFolderItem::GetName() const
{
    return GetLangText(41004);
}

QString TZelvoVirtualRootFolderItem::GetZelvoPath() const
{
    return kPrefix + u'/';
}

// The base class does not know the two flags. Without copying them here, a root made with
// AddVirtual off would list the libraries again once assigned to a new item, whose flags start as
// true.
void TZelvoVirtualRootFolderItem::Assign(const TZelvoFile &source)
{
    TZelvoDiskFile::Assign(source);
    if (const auto *other = dynamic_cast<const TZelvoVirtualRootFolderItem *>(&source)) {
        fAddVirtual = other->fAddVirtual;
        fAddLibraries = other->fAddLibraries;
    }
}

bool TZelvoVirtualRootFolderItem::ExtractIcon(bool, bool)
{
    fIcon = VirtualFolderIconIndex();
    return true;
}

bool TZelvoVirtualRootFolderItem::IsChild(const TZelvoFile *childItem, bool) const
{
    // Goes by type alone, so the new-library entry does not count as a child although the root
    // lists it.
    return dynamic_cast<const TZelvoVirtualFolderItem *>(childItem) != nullptr;
}

int TZelvoVirtualRootFolderItem::DragEnter(const QMimeData *, int, const QPoint &, int &dwEffect)
{
    // Clearing the effect is what refuses the drop; otherwise the value passed in by the caller
    // would stand.
    dwEffect = 0;
    return 0;
}

int TZelvoVirtualRootFolderItem::DragOver(int, const QPoint &, int &dwEffect)
{
    dwEffect = 0;
    return 0;
}

int TZelvoVirtualRootFolderItem::Drop(
    const QMimeData *, int, const QPoint &, int &dwEffect, IZelvoFileContainer *)
{
    dwEffect = 0;
    return 0;
}

// ---- TZelvoVirtualFolderItem

TZelvoVirtualFolderItem::TZelvoVirtualFolderItem(TDiskFindRecord &&record,
                                                 const QString &folder,
                                                 const QByteArray &rawFolder)
    : TZelvoDiskFile(std::move(record), folder, rawFolder)
{}

TZelvoDiskFile *TZelvoVirtualFolderItem::CreateAs(TDiskFindRecord &&record,
                                                  const QString &folder,
                                                  const QByteArray &rawFolder)
{
    return new TZelvoVirtualFolderItem(std::move(record), folder, rawFolder);
}

// Turns a path into a new item that the caller owns. For "virtual:/Music/" the prefix matches in
// any case and leaves "/Music/", the slashes are cut to "Music", and the item is made if that
// library's file exists. "Virtual:Music" gives null, as the slash after the prefix is missing.
TZelvoFile *TZelvoVirtualFolderItem::CreateFromZelvoPath(const QString &zelvoPath,
                                                         TPathExistsResult)
{
    if (!zelvoPath.startsWith(kPrefix, Qt::CaseInsensitive))
        return nullptr;
    QString rest = zelvoPath.mid(kPrefix.size());
    if (rest.isEmpty() || rest == u"/")
        return CreateVirtualRootItem(true, true).release();
    if (!rest.startsWith(u'/'))
        return nullptr;
    rest.remove(0, 1);
    // Takes off one closing slash only; "Music//" keeps a slash and is refused as a name below.
    if (rest.endsWith(u'/'))
        rest.chop(1);
    // A remainder after the name is a '/' inside it: never a library.
    if (!TZelvoVirtualLibraries::ValidName(rest))
        return nullptr;
    const QString path = TZelvoVirtualLibraries::PathOf(rest);
    if (!PathExistsQuick(path, eftFile))
        return nullptr;
    return VirtualFolderItemFromPath(path).release();
}

// Decided by the file's extension, in upper or lower case, without opening the file.
bool TZelvoVirtualFolderItem::IsZelvoLibrary() const
{
    return GetFileSystemPath().endsWith(QLatin1String(TZelvoVirtualLibraries::Extension),
                                        Qt::CaseInsensitive);
}

QString TZelvoVirtualFolderItem::GetName() const
{
    const QString name = TZelvoDiskFile::GetName();
    const int dot = name.lastIndexOf(u'.');
    // Cuts at the last dot only, so "My.Music.xvf" shows as "My.Music". A dot in first place is
    // kept, or ".xvf" would have an empty name.
    return dot > 0 ? name.left(dot) : name;
}

QString TZelvoVirtualFolderItem::GetZelvoPath() const
{
    // Uses the name without extension, which is the form CreateFromZelvoPath turns back into a
    // file path.
    return kPrefix + u'/' + GetName();
}

std::unique_ptr<TZelvoFile> TZelvoVirtualFolderItem::GetParent() const
{
    // A new root with both flags set, whatever the flags of the root that listed this item.
    return CreateVirtualRootItem(true, true);
}

bool TZelvoVirtualFolderItem::ExtractIcon(bool openIcon, bool largeIcon)
{
    // Set first as the fallback: a library with no icon path, a missing icon file or one that
    // cannot be read keeps this icon and still answers true.
    fIcon = VirtualFolderIconIndex();
    if (!IsZelvoLibrary())
        return TZelvoDiskFile::ExtractIcon(openIcon, largeIcon);
    const QString iconPath = TZelvoVirtualLibrary::ReadIconPath(GetFileSystemPath());
    if (!iconPath.isEmpty() && PathExistsQuick(iconPath, eftFile)) {
        const int index = FolderIconImageIndex(iconPath);
        if (index >= 0)
            fIcon = index;
    }
    return true;
}

// ---- TZelvoVFNew

TZelvoVFNew::TZelvoVFNew(TDiskFindRecord &&record,
                         const QString &folder,
                         const QByteArray &rawFolder)
    : TZelvoDiskFile(std::move(record), folder, rawFolder)
{}

TZelvoDiskFile *
TZelvoVFNew::CreateAs(TDiskFindRecord &&record, const QString &folder, const QByteArray &rawFolder)
{
    return new TZelvoVFNew(std::move(record), folder, rawFolder);
}

std::unique_ptr<TZelvoVFNew> TZelvoVFNew::Make()
{
    // "VIRT" is only a placeholder name; the unchecked call lets the item exist without a file of
    // that name.
    std::unique_ptr<TZelvoDiskFile> item = DiskFileFromPathUnchecked(
        TZelvoVirtualLibraries::Folder() + QStringLiteral("/VIRT"), false, &TZelvoVFNew::CreateAs);
    return std::unique_ptr<TZelvoVFNew>(static_cast<TZelvoVFNew *>(item.release()));
}

QString TZelvoVFNew::GetName() const
{
    return GetLangText(fVirtual ? 41011 : 41012);
}

QString TZelvoVFNew::GetZelvoPath() const
{
    // Not a "Virtual:/<name>" path, which a library named "VIRT" would own.
    return TZelvoDiskFile::GetZelvoPath();
}

void TZelvoVFNew::Assign(const TZelvoFile &source)
{
    TZelvoDiskFile::Assign(source);
    if (const auto *other = dynamic_cast<const TZelvoVFNew *>(&source))
        fVirtual = other->fVirtual;
}

std::unique_ptr<TZelvoFile> TZelvoVFNew::GetParent() const
{
    return CreateVirtualRootItem(true, true);
}

bool TZelvoVFNew::ExtractIcon(bool, bool)
{
    fIcon = ZelvoShellInfo().DefaultFolderIcon();
    return true;
}

// Answers true even when the question is cancelled or the creation fails, since opening this entry
// has no other meaning. CreateLibrary's result can be dropped because it tells the user about
// failures itself.
bool TZelvoVFNew::Execute(TZelvoFolder *, IZelvoFileContainer *, TZelvoOperationType)
{
    QString name;
    if (!VirtualFolderDialogs().InputQuery(GetLangText(41007), GetLangText(41008), name))
        return true;
    CreateLibrary(name);
    return true;
}

bool TZelvoVFNew::CreateLibrary(const QString &name)
{
    // Tested before ValidName so that an empty name gets its own message.
    if (name.isEmpty()) {
        tell(GetLangText(41010));
        return false;
    }
    if (!TZelvoVirtualLibraries::ValidName(name)) {
        tell(GetLangText(41341));
        return false;
    }
    bool existed = false;
    QString error;
    bool added = false;
    {
        // The lock covers only the work on the list. It must be gone before the message box, which
        // can stay open for long, and before the views relist, because InternalOpen and
        // IterateItem take the same lock.
        TZelvoVirtualLibraries &list = GlobalVirtualLibraries();
        TVirtualLibrariesLock lock(list);
        added = list.Add(name, &error, &existed);
        // Runs after a failed Add too, so the list is brought up to date in either case.
        list.Refresh();
    }
    if (!added) {
        tell(error);
        return false;
    }
    // Add can succeed and still report that the library was there before. To the user that is a
    // taken name, so it is told and answered with false, and no view relists.
    if (existed) {
        tell(FormatLangArg(GetLangText(kNameTakenText), name));
        return false;
    }
    refreshRootViews(hlHighlight);
    return true;
}

// ---- TZelvoVirtualRootFolder

TZelvoVirtualRootFolder::TZelvoVirtualRootFolder(std::unique_ptr<TZelvoFile> folderItem)
    : TZelvoFolder(std::move(folderItem))
{}

TZelvoVirtualRootFolder::~TZelvoVirtualRootFolder() = default;

const TZelvoFolderClass *TZelvoVirtualRootFolder::GetFolderClass(const TZelvoFile *item, bool)
{
    return dynamic_cast<const TZelvoVirtualRootFolderItem *>(item)
               ? &ZelvoFolderClass<TZelvoVirtualRootFolder>()
               : nullptr;
}

// Exactly one new-library entry among the two puts it first, whatever the sort type. If both or
// neither are such entries, the base order decides.
int TZelvoVirtualRootFolder::CompareItems(const TZelvoFile *file1,
                                          const TZelvoFile *file2,
                                          TZelvoFileSortType sortType) const
{
    const bool new1 = dynamic_cast<const TZelvoVFNew *>(file1) != nullptr;
    const bool new2 = dynamic_cast<const TZelvoVFNew *>(file2) != nullptr;
    if (new1 != new2)
        return new1 ? -1 : 1;
    return TZelvoFolder::CompareItems(file1, file2, sortType);
}

bool TZelvoVirtualRootFolder::InternalOpen()
{
    // Both counters start over on each opening, so a refreshed root lists everything again.
    fNewAdded = 0;
    fZelvoLibraryIndex = 0;
    // With AddVirtual off the index becomes -1, which makes IterateItem stop at once, without even
    // the new-library entry.
    if (const auto *root = dynamic_cast<const TZelvoVirtualRootFolderItem *>(Folder()))
        fZelvoLibraryIndex = root->AddVirtual() ? 0 : -1;
    if (fZelvoLibraryIndex == 0) {
        TZelvoVirtualLibraries &list = GlobalVirtualLibraries();
        TVirtualLibrariesLock lock(list);
        // Refreshed once here and not in IterateItem, which walks the list by index over several
        // calls.
        list.Refresh();
    }
    return true;
}

// Gives one item per call, owned by the caller. With two libraries the calls yield index 0, index
// 1, then the new-library entry, then false.
bool TZelvoVirtualRootFolder::IterateItem(TZelvoFile *&zelvoFile)
{
    zelvoFile = nullptr;
    if (fZelvoLibraryIndex < 0)
        return false;
    QString path;
    {
        // The lock is held just long enough to copy one path, and the item is built after it is
        // released. Since the list may change between calls, the index is checked against the
        // current count each time.
        TZelvoVirtualLibraries &list = GlobalVirtualLibraries();
        TVirtualLibrariesLock lock(list);
        if (fZelvoLibraryIndex < list.Count())
            path = list.GetItem(fZelvoLibraryIndex++)->Path();
    }
    if (!path.isEmpty()) {
        zelvoFile = VirtualFolderItemFromPath(path).release();
    } else if (fNewAdded == 0) {
        // Marks the new-library entry as given, so that the next call ends the listing.
        fNewAdded = 1;
        zelvoFile = TZelvoVFNew::Make().release();
    } else {
        return false;
    }
    zelvoFile->SetFileExistsFlag(true);
    return true;
}

TColor TZelvoVirtualRootFolder::GetColor() const
{
    return ZelvoColors()->GetColor(QStringLiteral("Virtual"));
}

QString TZelvoVirtualRootFolder::GetDisplayGroupInfo(const TZelvoFile *item, int &sortIndex) const
{
    const bool library = dynamic_cast<const TZelvoVFNew *>(item)
                         || item->GetFileSystemPath().endsWith(
                             QLatin1String(TZelvoVirtualLibraries::Extension), Qt::CaseInsensitive);
    // The index puts the group of libraries and the new-library entry before the group of other
    // files.
    sortIndex = library ? 0 : 1;
    return GetLangText(library ? 41005 : 41006);
}

TZelvoFolderOperationCapabilities TZelvoVirtualRootFolder::OperationCapabilities(const TZelvoFile *)
{
    // Offered for any item; OperationDeleteItem itself turns away those that are not library
    // items.
    return {ocCanDeleteItem};
}

// Removes only the file and leaves the shared list alone. The relisting that follows opens the
// root again, and InternalOpen refreshes that list.
bool TZelvoVirtualRootFolder::OperationDeleteItem(const TZelvoFile *item)
{
    const auto *library = dynamic_cast<const TZelvoVirtualFolderItem *>(item);
    if (!library)
        return false;
    const QString path = library->GetFileSystemPath();
    if (!QFileInfo::exists(path) || !QFile::remove(path))
        return false;
    refreshRootViews(hlNone);
    return true;
}

// ---- TZelvoVirtualFolder

TZelvoVirtualFolder::TZelvoVirtualFolder(std::unique_ptr<TZelvoFile> folderItem)
    : TZelvoFolder(std::move(folderItem))
{
    // Clears every state the base constructor set, so this has to come before the next line, or
    // threaded enumeration would be removed as well.
    RemoveFolderStates(FolderStates());
    AddFolderStates({fsThreadedEnumeration});
}

TZelvoVirtualFolder::~TZelvoVirtualFolder() = default;

const TZelvoFolderClass *TZelvoVirtualFolder::GetFolderClass(const TZelvoFile *item, bool)
{
    return dynamic_cast<const TZelvoVirtualFolderItem *>(item)
               ? &ZelvoFolderClass<TZelvoVirtualFolder>()
               : nullptr;
}

// Null when the folder's item is of another type; InternalOpen then lists nothing.
TZelvoVirtualFolderItem *TZelvoVirtualFolder::VirtualFolder() const
{
    return dynamic_cast<TZelvoVirtualFolderItem *>(Folder());
}

TZelvoFile *TZelvoVirtualFolder::AddFile(TZelvoFile *zelvoFile, bool)
{
    return InsertItem(zelvoFile, QString());
}

// Collects the complete listing in fListed, from which IterateItem later hands out the items. An
// item that is not a library file opens successfully as an empty folder.
bool TZelvoVirtualFolder::InternalOpen()
{
    // Clears the mark of an earlier abort, which would otherwise end this listing at its first
    // entry.
    fAbort.store(false);
    fListed.clear();
    fNext = 0;
    const TZelvoVirtualFolderItem *item = VirtualFolder();
    if (!item || !item->IsZelvoLibrary())
        return true;
    bool asLibrary = false;
    std::vector<std::unique_ptr<TZelvoFile>> entries;
    {
        // The entries are cloned under the lock so that the slow part, opening their folders, can
        // run without it and is not affected by later changes to the library. A library that is
        // not found leaves the listing empty.
        TZelvoVirtualLibraries &list = GlobalVirtualLibraries();
        TVirtualLibrariesLock lock(list);
        if (TZelvoVirtualLibrary *library = list.GetLib(item->GetFileSystemPath())) {
            library->Refresh();
            asLibrary = library->DisplayAsLibrary();
            for (int i = 0; i < library->Files().Count(); ++i)
                entries.push_back(library->Files().GetFiles(i)->Clone());
        }
    }
    // Outside the library display the entries are shown as they are, folders included.
    if (!asLibrary) {
        fListed = std::move(entries);
        return true;
    }
    // Replaces each folder by its contents, one level deep, and keeps the order of the entries. A
    // folder holding a.txt and b.txt, followed by the file c.txt, lists as a.txt, b.txt, c.txt. An
    // abort is noticed between entries; a folder already being opened is finished first.
    for (std::unique_ptr<TZelvoFile> &entry : entries) {
        if (fAbort.load())
            break;
        if (!entry->IsFolder()) {
            fListed.push_back(std::move(entry));
            continue;
        }
        // A folder on a volume that does not answer lists empty rather than holding this thread.
        if (entry->IsFileSystem()
            && ProbePathQuick(entry->GetFileSystemPath(), eftFolder) != perExists)
            continue;
        TZelvoFolder *folder = GlobalFolders().CreateFolder(entry.get(), false, false);
        // With no folder class to open it, the entry itself is listed instead of vanishing.
        if (!folder) {
            fListed.push_back(std::move(entry));
            continue;
        }
        try {
            folder->OpenFolder({eoSilent});
            // The up entry of an opened folder is left out, because it would lead to that folder's
            // parent and not out of the library.
            for (std::unique_ptr<TZelvoFile> &listed : folder->TakeFiles())
                if (!listed->IsUpFolder())
                    fListed.push_back(std::move(listed));
        } catch (const std::exception &e) {
            // One folder that fails is logged and skipped, so the remaining entries still get
            // listed.
            qWarning(
                "Library folder %s not listed: %s", qUtf8Printable(entry->ZelvoPath()), e.what());
        }
        // Placed after the try block so that it runs both after success and after a caught
        // exception.
        folder->Release();
    }
    return true;
}

bool TZelvoVirtualFolder::InternalClose()
{
    // Frees the items not yet handed out; the slots of those already given away are null.
    fListed.clear();
    fNext = 0;
    return true;
}

// Passes ownership of the next item to the caller and moves on, so no slot is used twice. After an
// abort it answers false even if items remain, and InternalClose or the next opening frees those.
bool TZelvoVirtualFolder::IterateItem(TZelvoFile *&zelvoFile)
{
    zelvoFile = nullptr;
    if (fAbort.load() || fNext >= fListed.size())
        return false;
    zelvoFile = fListed[fNext++].release();
    zelvoFile->SetFileExistsFlag(true);
    return true;
}

void TZelvoVirtualFolder::AbortEnumeration()
{
    // Atomic because the request can come from another thread while the listing thread is inside
    // InternalOpen or IterateItem.
    fAbort.store(true);
    TZelvoFolder::AbortEnumeration();
}

TColor TZelvoVirtualFolder::GetColor() const
{
    return ZelvoColors()->GetColor(QStringLiteral("Virtual"));
}

QString TZelvoVirtualFolder::GetUpFolderName() const
{
    return Folder() ? Folder()->GetName() : QString();
}

// Leaves the sort index as the caller set it. Items outside the file system get an empty group
// name.
QString TZelvoVirtualFolder::GetDisplayGroupInfo(const TZelvoFile *item, int &) const
{
    if (!item || !item->IsFileSystem())
        return QString();
    QString folder = TZelvoFile::FolderPartOf(item->GetFileSystemPath());
    // Takes the closing slash off, so "/music/" becomes "/music", but keeps "/" itself from
    // turning into an empty name.
    if (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

// ---- registration

void RegisterVirtualFolderClasses()
{
    TZelvoFolders &folders = GlobalFolders();
    folders.AddFile(ZelvoFileClass<TZelvoVirtualFolderItem>());
    folders.Add(ZelvoFolderClass<TZelvoVirtualRootFolder>());
    folders.Add(ZelvoFolderClass<TZelvoVirtualFolder>());
    folders.AddFile(ZelvoFileClass<TZelvoVirtualRootFolderItem>());
}

// Removes the classes in the exact reverse of the order in which they were registered; a class
// added above needs its counterpart at the mirrored place here.
void UnregisterVirtualFolderClasses()
{
    TZelvoFolders &folders = GlobalFolders();
    folders.RemoveFile(ZelvoFileClass<TZelvoVirtualRootFolderItem>());
    folders.Remove(ZelvoFolderClass<TZelvoVirtualFolder>());
    folders.Remove(ZelvoFolderClass<TZelvoVirtualRootFolder>());
    folders.RemoveFile(ZelvoFileClass<TZelvoVirtualFolderItem>());
}
