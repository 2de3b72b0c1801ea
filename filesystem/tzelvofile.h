#pragma once

#include "filesystem/zelvodropeffects.h"
#include "filesystem/zelvofiletypes.h"

#include <QDateTime>
#include <QString>

#include <memory>

class IZelvoDropTarget;
class IZelvoFileContainer;
class QMimeData;
class QPoint;
class TTreeFilerNode;
class TZelvoFile;
class TZelvoFolder;
class TZelvoFolderSizeItem;
class TZelvoNameSpace;

// A kind of item as the registries know it: its class name, its virtual constructor and its class
// operations. One object per class, made by ZelvoFileClass<T>().
class TZelvoFileClass
{
public:
    virtual ~TZelvoFileClass() = default;
    virtual QString ClassName() const = 0;
    // A new, empty item of the class; the caller owns it.
    virtual TZelvoFile *Create() const = 0;
    // An item for a unified path, or null when the class makes none (exists: the path probe's
    // answer for the path).
    virtual TZelvoFile *CreateFromZelvoPath(const QString &zelvoPath,
                                            TPathExistsResult exists) const = 0;
    // Restoring an item of the class from a settings node may be slow (it may touch a network):
    // it then runs on a thread of its own.
    virtual bool PossibleSlowFiler() const = 0;
};

// The class object of T. T names itself in a static member StaticClassName and may hide the
// static CreateFromZelvoPath and PossibleSlowFiler of TZelvoFile with its own.
template<typename T>
const TZelvoFileClass &ZelvoFileClass()
{
    struct Class final : TZelvoFileClass
    {
        QString ClassName() const override { return QString::fromLatin1(T::StaticClassName); }
        TZelvoFile *Create() const override { return new T(); }
        TZelvoFile *CreateFromZelvoPath(const QString &zelvoPath,
                                        TPathExistsResult exists) const override
        {
            return T::CreateFromZelvoPath(zelvoPath, exists);
        }
        bool PossibleSlowFiler() const override { return T::PossibleSlowFiler(); }
    };
    static const Class instance;
    return instance;
}

// Inside a subclass: names it and answers its class object.
#define ZELVO_FILE_CLASS(Class)                                                                    \
public:                                                                                            \
    static constexpr const char *StaticClassName = #Class;                                         \
    const TZelvoFileClass &FileClass() const override                                              \
    {                                                                                              \
        return ZelvoFileClass<Class>();                                                            \
    }                                                                                              \
                                                                                                   \
private:

// The abstract file item: one file, folder, drive, shell object, archive member, FTP entry or
// virtual entry, whatever its source. Every panel, tool and operation works on items through the
// virtual operations below; each source supplies a subclass. Items are identified by their
// unified path (ZelvoPath: a disk item's absolute path, other sources their prefixed path such as
// "FTP:/site/dir/f"), which is computed once and cached until something it is made of changes.
// Items store themselves in a settings node under their class name.
//
// Not locked: an item may be made on a listing thread and handed over; afterwards one thread at a
// time uses it. GetDate and GetAttributes must be supplied by every subclass.
class TZelvoFile
{
public:
    static constexpr const char *StaticClassName = "TZelvoFile";

    TZelvoFile();
    virtual ~TZelvoFile();

    TZelvoFile(const TZelvoFile &) = delete;
    TZelvoFile &operator=(const TZelvoFile &) = delete;

    // The items that exist now, of every class, on every thread (the status bar shows it).
    static int LiveCount();

    virtual const TZelvoFileClass &FileClass() const { return ZelvoFileClass<TZelvoFile>(); }
    QString ClassName() const { return FileClass().ClassName(); }

    // A new item of the same class holding the same state (Create, then Assign).
    std::unique_ptr<TZelvoFile> Clone() const;

    // Class operations: this class makes no items from paths; restoring may be slow.
    static TZelvoFile *CreateFromZelvoPath(const QString &zelvoPath, TPathExistsResult exists);
    static bool PossibleSlowFiler() { return true; }

    // Data of the item
    virtual qint64 GetSize() const;
    virtual QString GetName() const;
    virtual QString GetFileName() const;
    // An invalid date-time is no date.
    virtual QDateTime GetDate() const;
    virtual TZelvoFileType GetFileType() const;
    virtual QString GetFileSystemPath() const;
    // The path inside a storage.
    virtual QString GetVirtualPath() const;
    virtual TZelvoFileAttributes GetAttributes() const;
    // The four-character attribute text ("R__A").
    virtual QString GetSpecAttributes() const;
    // The extension of the name with its dot, lower-cased; empty when there is none.
    virtual QString GetExtension() const;
    virtual QString GetSortName() const;
    virtual TZelvoNameSpace *GetNameSpace() const;
    // Computes the unified path (ZelvoPath gives the cached one).
    virtual QString GetZelvoPath() const;
    // The folder part of ZelvoPath.
    virtual QString GetDirectory() const;
    virtual bool GetFileExists() const;
    virtual QString GetInformationText() const;
    virtual QString GetDisplayName() const;
    // Bytes below a folder from the folder-size cache; -1 when not counted.
    virtual qint64 GetFolderSize() const;
    virtual void SetFolderSize(qint64 value);
    virtual QString GetNiceFolderName() const;
    // Whether the change hub marks the unified path busy.
    virtual bool GetBusy() const;
    virtual void SetBusy(bool value);
    // Forgets icon, overlay and folder size; marks the item as existing.
    virtual void ResetCachedInfo();

    // Copies the state of another item (subclasses extend it with their own fields).
    virtual void Assign(const TZelvoFile &source);
    // Drops the shell object.
    virtual void Clear();
    virtual void WriteToFiler(TTreeFilerNode &filer) const;
    virtual bool ReadFromFiler(TTreeFilerNode &filer);
    virtual bool CanFiler() const;
    virtual TZelvoFilesContent GetFilesContent() const;
    virtual bool HasParent() const;
    // The parent item, or null.
    virtual std::unique_ptr<TZelvoFile> GetParent() const;

    // Kind tests
    virtual bool IsFolder() const;
    // A folder, or an item that a registered folder class lists (an archive). Quick lets
    // subclasses skip slow tests.
    virtual bool IsBrowsable(bool quick) const;
    virtual bool IsFileSystem() const;
    virtual bool IsVirtual() const;
    virtual bool IsVisible() const;
    virtual bool IsVirtualShellItem() const;
    virtual bool IsNameSpace() const;
    virtual bool IsTextFile() const;
    // A file-system item standing for the root (mount point) of a volume of the drive list.
    virtual bool IsDrive() const;
    virtual bool IsSlowFolder() const;
    // Lists the folder of the item until its first sub-folder (false for items that do not
    // browse).
    virtual bool HasSubFolders() const;

    // Fills item from the folder-size cache; on success keeps its size.
    virtual bool GetFolderSizeData(TZelvoFolderSizeItem &item);
    // Fetches icon and overlay (main thread); false when nothing was found.
    virtual bool ExtractIcon(bool openIcon, bool largeIcon);
    // Fetches the type text and the information text.
    virtual bool ExtractDescription();
    virtual int GetOverlayIndex() const;
    virtual bool SetDate(const QDateTime &date);
    // Renames the item through its parent folder (OperationRename) when that folder allows it;
    // file-system items and items with a shell object rename themselves in their classes and
    // answer false here. Resets the path cache.
    virtual bool SetName(const QString &newName);
    // Why the last SetName here failed, as the parent folder told it (an archive on a full
    // volume); empty when it did not say.
    QString SetNameError() const { return fExtra ? fExtra->fSetNameError : QString(); }
    // True for file-system items and items with a shell object; otherwise whether the parent
    // folder allows renaming the item.
    virtual bool CanSetName() const;

    // Actions: the item as a drop and paste target, opening it, and local copies of items that
    // are not on the disk. Copies and moves are never made here: they are handed to the
    // operations engine (operationstarter.h). Main thread.
    //
    // The desktop's own handling of a drop on the item (a folder on the disk, a program), or
    // null when it has none. The caller owns it.
    virtual std::unique_ptr<IZelvoDropTarget> GetDropTargetInterface() const;
    // Whether the item's shell object takes drops.
    virtual bool IsDropTarget() const;
    // The effect word of a key state by its Shift and Control bits alone: neither or Control
    // copy, Shift move, both link.
    virtual int DragEffect(int grfKeyState) const;
    // The drag calls, with the key state adjusted (see AdjustDragKeyState); dwEffect receives
    // the effect for the keys. Answer 0, or the desktop target's answer when it was asked.
    virtual int
    DragEnter(const QMimeData *dataObj, int grfKeyState, const QPoint &pt, int &dwEffect);
    virtual int DragLeave();
    virtual int DragOver(int grfKeyState, const QPoint &pt, int &dwEffect);
    // A copy or move drop (or any drop while the splitter's drag choice is pending) starts an
    // operation with the decoded items into the item's folder; a link drop goes to the desktop
    // target. dwEffect becomes the effect done (unchanged when nothing started).
    virtual int Drop(const QMimeData *dataObj,
                     int grfKeyState,
                     const QPoint &pt,
                     int &dwEffect,
                     IZelvoFileContainer *container);
    // Starts a copy (cdeCopy) or move (cdeMove) of files (kept by the caller) into the item's
    // folder; true when it started.
    virtual bool
    DropFiles(TZelvoFolder *files, TCommonDropEffect effect, IZelvoFileContainer *container);
    // Starts a copy or move of sourceFolder (kept by the caller) into the item's folder.
    virtual bool Paste(TZelvoFolder *sourceFolder, bool move, IZelvoFileContainer *container);
    // Opens the item: browses into it (or, with files, starts operationType with them into it),
    // opens the local copy of a remote item, decrypts an ".encrypted" file, or has the desktop
    // run it (a program gets the files' paths as arguments; any other file opens with its
    // registered program) on a thread of its own. True when it was done or started; for the
    // desktop, when the path probe found the item within its bound and the open was handed over.
    virtual bool
    Execute(TZelvoFolder *files, IZelvoFileContainer *container, TZelvoOperationType operationType);
    // The path of a local copy: a file-system item's own path; else the kept copy, else a new
    // copy fetched through the parent folder into the program's temporary folder. Empty when
    // none can be had.
    virtual QString DownloadFile();
    // Puts the local copy back in the place of the item (silently replacing it); true on success.
    virtual bool UploadFile();

    // Comparisons
    // Same unified path (exact text); with classStrict also the same class.
    virtual bool EqualItemAbsolute(const TZelvoFile *item, bool classStrict) const;
    // Same kind and same name (ignoring case without matchCase).
    virtual bool EqualItemRelative(const TZelvoFile *item, bool matchCase) const;
    // childItem lies in this folder (directChild) or anywhere below it.
    virtual bool IsChild(const TZelvoFile *childItem, bool directChild) const;
    // Forgets the cached path and icon so that they are fetched again; false.
    virtual bool Update();
    // Other is the same entry as a listing gives it: same class, name, size, date and
    // attributes (a re-list keeps such an item as it is). False when one cannot be read.
    virtual bool SameEntry(const TZelvoFile &other) const;

    // Non-virtual operations
    // Takes over the shell object (and its failure flag) of sourceZelvo, which loses it.
    void SetNameSpace(TZelvoFile &sourceZelvo);
    bool NameSpaceLoaded() const { return nameSpace() != nullptr; }
    bool IsUpFolder() const { return GetFileType() == ftUpFolder; }
    bool IsDesktop() const;
    bool IsMyComputer() const;
    bool IsRecycleBin() const;
    bool IsNetworkNeighborhood() const;
    bool IsNetworkServer() const;
    // A file-system item on a network volume.
    bool IsNetworkPath() const;
    // Extension occurs in the ";"-separated list of dotted extensions, ignoring case.
    bool IsExtension(const QString &extensions) const;
    // 1 when this item is newer, -1 when older, 0 when equal within 2.1 seconds (and, unless
    // StrictTimeCompare, when a whole number of hours apart with equal sizes).
    int CompareDate(const TZelvoFile &item) const;
    // Fetches the icon once; answers Icon.
    int GetIconIndex(bool openIcon, bool largeIcon);
    // Makes the drive of a disk item usable before it is browsed (ConnectDrive: an automount point
    // is entered, a network volume that went away reconnected); true for any other item. Main
    // thread.
    bool TryConnect();

    // Properties
    // The unified path, computed on first use and cached.
    QString ZelvoPath() const;
    // The cached unified path, or one computed now and not kept: for passes over many items
    // (sorting) that would otherwise leave a path in every item.
    QString ZelvoPathUncached() const;
    // The folder part of a fresh GetZelvoPath; empty for a root.
    QString ZelvoFolder() const;
    QString DateStr() const;
    QString SizeStr() const;
    QString FolderSizeStr() const;
    // The folder size for a folder, else the size.
    qint64 SortSize() const;
    QChar DriveChar() const;
    // The type of the drive (volume) that holds a file-system item; dtNoDrive for other items.
    TZelvoDriveType DriveType() const;
    QString Root() const;
    QString Description() const;
    void SetDescription(const QString &value) { cachedValues().fDescription = value; }
    int Icon() const;
    void SetIcon(int value) { fIcon = value; }
    int IconOverlay() const { return fIconOverlay; }
    void SetIconOverlay(int value) { fIconOverlay = value; }
    QString Information() const;
    void SetInformation(const QString &value);
    bool FileExistsFlag() const { return fFileExistsFlag; }
    void SetFileExistsFlag(bool value) { fFileExistsFlag = value; }
    TZelvoIconState IconState() const { return fIconState; }
    void SetIconState(TZelvoIconState value) { fIconState = value; }
    QString DisplayNameFormat() const;
    void SetDisplayNameFormat(const QString &value);
    TConfirmationAction Confirmation() const { return fConfirmation; }
    void SetConfirmation(TConfirmationAction value) { fConfirmation = value; }
    bool StorageByContent() const { return fStorageByContent; }
    void SetStorageByContent(bool value) { fStorageByContent = value; }
    // A local copy of the item, fetched once and kept (see DownloadFile); empty when none.
    QString GetLocalFileName();
    QString LocalFileName() { return GetLocalFileName(); }
    // Not a file-system item, and a local copy was fetched.
    bool IsRemoteFile() const;
    // Adjusts a drag's key state before it is used: no Shift or Control gets Control, Control
    // alone loses it, Shift alone or with Control stays. So a plain drag copies, Control copies,
    // Shift moves and Control with Shift links.
    static int AdjustDragKeyState(int grfKeyState);

    // The folder part of a path: the text before its last "/", the root "/" (or the "/" right
    // after a prefix such as "FTP:") kept; a path without "/" is cut at its last ":".
    static QString FolderPartOf(const QString &path);

protected:
    // For subclasses whose path is made of something new.
    void ResetZelvoPathCache() const;
    // A drive whose icon and type are not asked of the shell (no drive, removable).
    bool driveWithoutShellIcon() const;
    void SetLocalFileName(const QString &value);
    QString keptLocalFileName() const { return fExtra ? fExtra->fLocalFileName : QString(); }
    // The shell object, null when none is loaded; setting null drops it.
    TZelvoNameSpace *nameSpace() const { return fExtra ? fExtra->fNameSpace.get() : nullptr; }
    void setNameSpace(std::unique_ptr<TZelvoNameSpace> value);
    std::unique_ptr<TZelvoNameSpace> takeNameSpace();

    // Texts that few items ever hold.
    struct TRareTexts
    {
        QString fDisplayNameFormat;
        QString fInformation;
        QString fLocalFileName;
        QString fSetNameError;
    };
    TRareTexts &rareTexts();

    // What the item works out and keeps, made when the first of them is kept: a disk item
    // keeps its path itself (StoredZelvoPath), and most items of a long listing never have a
    // type text or a folder size asked of them.
    struct TCachedValues
    {
        TCachedValues();
        QString fZelvoPath; // the not-computed marker until first use
        QString fDescription;
        qint64 fFolderSize = -1;
    };
    TCachedValues &cachedValues() const;
    // What few items hold, kept apart so that an item stays small (a listing holds a million):
    // the cached values, the rare texts and the shell object, made when the first of them is
    // kept. One block, not three: each pointer in every item of a million costs 8 MB, and the
    // disk item fits a smaller size of the allocator. Null while none of them is held.
    struct TExtraValues : TCachedValues, TRareTexts
    {
        std::unique_ptr<TZelvoNameSpace> fNameSpace;
    };
    TExtraValues &extraValues() const;
    // The unified path as the item itself keeps it, or null: then ZelvoPath computes it once
    // and caches it.
    virtual const QString *StoredZelvoPath() const { return nullptr; }

    mutable std::unique_ptr<TExtraValues> fExtra;
    int fIcon = -1;
    int fIconOverlay = -1;
    TZelvoIconState fIconState = icIconNotLoaded;
    bool fNameSpaceFail = false;
    bool fFileExistsFlag = true;
    TConfirmationAction fConfirmation = caNoAction;
    bool fStorageByContent = false;
};

// Frees the item and clears the pointer; false when it held nothing.
bool FreeAndNilFile(TZelvoFile *&item);

// Whether the file is a local copy that DownloadFile fetched in this run (the same file, not
// another one made later under its name): changing it never reaches the item it was taken from.
bool IsDownloadedCopy(const QString &path);
