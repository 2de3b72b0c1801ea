#pragma once

#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

class TTreeFilerNode;
class TZelvoFavoritesFrame;

// Raised by the visibility setters for an index beyond the roots or the system folders.
class EZelvoFavoritesError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The roots of the favourites, by index.
enum TZelvoFavoritesRoot : int {
    frBookmarks = 0,  // the desktop's bookmarks
    frLibraries = 1,  // the virtual libraries (through SetFavoritesLibrariesRootMaker)
    frComputer = 2,   // the volumes of "Shell:/Computer"
    frSystem = 3,     // the thirteen system folders
    frZelvoLinks = 4, // "Links" in the settings folder
};

inline constexpr int FavoritesRootCount = 5;
inline constexpr int FavoritesToolCount = 13;

// One loaded root: its own item and the folders under it, in their order. ToolIndexes holds,
// for the system root, the ToolsVisible index of each child (a missing folder leaves a gap).
struct TZelvoFavoritesRootFolder
{
    std::unique_ptr<TZelvoFile> Item;
    std::vector<std::unique_ptr<TZelvoFile>> Children;
    std::vector<int> ToolIndexes;
};

// The thirteen system folders in their fixed order (the ToolsVisible indexes): home, documents,
// /opt, the user's and the system's application entries, /usr, /usr/bin, the temporary folder,
// the settings folder, /usr/sbin and the XDG config, data and cache folders.
QStringList FavouritesSystemFolderPaths();

// The desktop's bookmarks file ($XDG_CONFIG_HOME/gtk-3.0/bookmarks).
QString FavoritesBookmarksFile();

// One "file://" line of a bookmarks file: the path's bytes (percent-decoded) and its label.
struct TZelvoBookmark
{
    QByteArray Path;
    QString Label;
};
// The "file://" lines of a bookmarks file's text, in order; other schemes are left out.
QList<TZelvoBookmark> ParseBookmarks(const QByteArray &text);

// Makes the libraries root's item; the root stays hidden while none is installed.
using TFavoritesLibrariesRootMaker = std::function<std::unique_ptr<TZelvoFile>()>;
void SetFavoritesLibrariesRootMaker(TFavoritesLibrariesRootMaker maker);

// The favourites' global state: which roots and system folders show, the frames that show them,
// and the five root folders, built once per run by a load thread.
//
// Threads: the visibility flags and the frame list are main-thread only. The roots live in a
// state shared with the load thread under its lock; frames only try the lock (TryLockRoots) and
// show a waiting state while the loader holds it. A loader still running when the settings go is
// abandoned: it finishes on the shared state and its refresh call is dropped.
class TZelvoFavoritesSettings
{
public:
    // Starts loading unless startLoading is false (tests load with LoadRootFolders).
    explicit TZelvoFavoritesSettings(bool startLoading = true);
    ~TZelvoFavoritesSettings();

    TZelvoFavoritesSettings(const TZelvoFavoritesSettings &) = delete;
    TZelvoFavoritesSettings &operator=(const TZelvoFavoritesSettings &) = delete;

    bool RootVisible(int index) const { return fRootVisible.at(size_t(index)); }
    // Raises EZelvoFavoritesError "out of bounds" beyond index 4.
    void SetRootVisible(int index, bool value);
    bool ToolsVisible(int index) const { return fToolsVisible.at(size_t(index)); }
    // Raises EZelvoFavoritesError "out of bounds" beyond index 12.
    void SetToolsVisible(int index, bool value);

    // "RootVisible" 0-4 and "ToolsVisible" 0-12 of the node "Favorites"; indexes without a value
    // keep their visibility.
    void ReadSettingsFromFiler(TTreeFilerNode &node);
    void WriteSettingsToFiler(TTreeFilerNode &node) const;

    void AddFrame(TZelvoFavoritesFrame *frame);
    void RemoveFrame(TZelvoFavoritesFrame *frame);
    int TreeListCount() const { return int(fTreeList.size()); }
    TZelvoFavoritesFrame *GetTreeList(int index) const { return fTreeList.at(index); }

    // ConfigChanged on every frame that is no configuration tree (a hidden popup too, so that it
    // rolls down current).
    void NotifyConfigChanged();
    // RefreshTree on every frame.
    void RefreshTrees();

    // Without waiting: true with the roots locked (UnlockRoots afterwards), false while loading.
    bool TryLockRoots();
    void UnlockRoots();
    // The root at index while locked; null for a root that does not exist or has not loaded.
    const TZelvoFavoritesRootFolder *RootFolder(int index) const;
    // Whether the load has finished.
    bool Loaded() const;

    // Builds the roots on the calling thread under the lock; the load thread's work.
    void LoadRootFolders();
    // Runs on the load thread while it holds the lock, before the roots are built: a seam for
    // tests that keep the loader busy. Set before the load starts.
    void SetLoadGate(std::function<void()> gate);
    // Starts the load thread (once; the constructor does unless told not to).
    void StartLoading();

    struct TState;

private:
    static void loadInto(TState &state);

    std::array<bool, FavoritesRootCount> fRootVisible;
    std::array<bool, FavoritesToolCount> fToolsVisible;
    QList<TZelvoFavoritesFrame *> fTreeList; // main thread only
    std::shared_ptr<TState> fState;
};

// The global object, made (and loading) on first use; main thread.
TZelvoFavoritesSettings &GlobalFavoritesSettings();
// Whether it was made; frees it (module end).
bool GlobalFavoritesSettingsExists();
void FreeGlobalFavoritesSettings();
// Puts settings in place of the global object (tests that hold the loader back).
void ReplaceGlobalFavoritesSettings(std::unique_ptr<TZelvoFavoritesSettings> settings);

// The item of the system favourites: "Favorites", no place on the disk.
class TZelvoFavouritesFolderRootItem : public TZelvoFile
{
    ZELVO_FILE_CLASS(TZelvoFavouritesFolderRootItem)

public:
    TZelvoFavouritesFolderRootItem() = default;
    // "Favorites" gives the root.
    static TZelvoFile *CreateFromZelvoPath(const QString &zelvoPath, TPathExistsResult exists);
    static bool PossibleSlowFiler() { return false; }

    QString GetZelvoPath() const override { return QStringLiteral("Favorites"); }
    QString GetName() const override { return QStringLiteral("Favorites"); }
    QDateTime GetDate() const override { return {}; }
    qint64 GetSize() const override { return 0; }
    TZelvoFileType GetFileType() const override { return ftFolder; }
    TZelvoFileAttributes GetAttributes() const override;
    bool IsFolder() const override { return true; }
    bool IsBrowsable(bool) const override { return true; }
    bool IsFileSystem() const override { return false; }
    bool HasParent() const override { return false; }
    std::unique_ptr<TZelvoFile> GetParent() const override { return nullptr; }
    bool IsChild(const TZelvoFile *, bool) const override { return false; }
    bool ExtractIcon(bool openIcon, bool largeIcon) override;
    bool CanFiler() const override { return true; }
};

// Lists the system folders that exist, in their fixed order whatever the panel's sort.
class TZelvoFavouritesFolder : public TZelvoFolder
{
    ZELVO_FOLDER_CLASS(TZelvoFavouritesFolder)

public:
    explicit TZelvoFavouritesFolder(std::unique_ptr<TZelvoFile> folderItem);
    // This class for a TZelvoFavouritesFolderRootItem.
    static const TZelvoFolderClass *GetFolderClass(const TZelvoFile *item, bool byContent);

    bool InternalOpen() override;
    bool IterateItem(TZelvoFile *&zelvoFile) override;
    bool InternalClose() override { return true; }
    int CompareItems(const TZelvoFile *file1,
                     const TZelvoFile *file2,
                     TZelvoFileSortType sortType) const override;
    QString GetGroup() const override { return QStringLiteral("Favorites"); }
    TZelvoPanelVisibleOptions VisibleOptions() const override { return {}; }
    bool IsFileSystem() const override { return false; }
    bool HasDisplayGroupInfo() const override { return false; }
    TZelvoFolderOperationCapabilities OperationCapabilities(const TZelvoFile *) override
    {
        return {};
    }
    bool OperationDeleteItem(const TZelvoFile *) override { return false; }
    bool CanSearch() const override { return false; }

protected:
    ~TZelvoFavouritesFolder() override;
    bool hasOwnItemOrder() const override { return true; }

private:
    QStringList fPaths; // listing thread only
    int fIndex = 0;
};

// The module: the popup class, the tool class, then the file and folder classes.
void RegisterFavorites();
void UnregisterFavorites();
