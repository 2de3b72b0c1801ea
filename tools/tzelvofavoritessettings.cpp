/*
 * Builds the five favourites roots away from the main thread and keeps the flags that say which
 * roots and system folders show. loadInto fills the shared TState under its lock and sets Loaded
 * last; the thread then has the main thread refresh the registered frames. RootFolder takes no
 * lock itself, so a reader puts its calls between a successful TryLockRoots and UnlockRoots. The
 * system root is listed through the virtual folder at the end, whose path list also gives each
 * child its ToolsVisible index.
 */
#include "tools/tzelvofavoritessettings.h"

#include "filesystem/desktoplinkfiles.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/izelvoshellinfo.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvoshellitem.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/ttreefilernode.h"
#include "platform/filewriter.h"
#include "tools/tzelvofavoritesframe.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUrl>

#include <sys/stat.h>

#include <atomic>
#include <thread>

namespace {

const QString kLinksFolder = QStringLiteral("Links");
const QString kLinksNoteFile = QStringLiteral("Copy folder shortcuts here.txt");
const QByteArray kLinksNote
    = "Create or copy folder links in this folder to be used in Zelvo Favorites\n";

// Kept inside a function so that it is built on first use, whatever the order in which other
// statics are set up.
TFavoritesLibrariesRootMaker &librariesRootMaker()
{
    static TFavoritesLibrariesRootMaker maker;
    return maker;
}

std::unique_ptr<TZelvoFavoritesSettings> &globalSettings()
{
    static std::unique_ptr<TZelvoFavoritesSettings> settings;
    return settings;
}

// Gives paths one spelling so that they can be compared as strings: "/usr//" becomes "/usr", while
// "/" stays as it is because the last character is not removed.
QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// A variable that is set but empty counts as unset, so the fallback is used for it too.
QString envOr(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

// Whether the folder at the path's bytes exists, asked within the probe's bound: the longest
// leading part that reads as UTF-8 goes through the bounded probe, so a dead mount cannot hold
// the loader; only once that answered is the whole name looked at directly.
bool folderExistsBounded(const QByteArray &path)
{
    // For "/mnt/a/b?/c", where ? is a byte that is not UTF-8, the loop drops "/c", then "/b?", and
    // probes "/mnt/a". The whole path is then checked by stat.
    QByteArray prefix = path;
    for (;;) {
        // A new decoder each round, so that an error from the longer prefix does not carry over to
        // the shorter one.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(prefix);
        if (!decoder.hasError()) {
            if (ProbePathQuick(text, eftFolder) != perExists)
                return false;
            break;
        }
        const qsizetype slash = prefix.lastIndexOf('/');
        // No slash, or just the leading one: nothing readable is left to probe, so the folder
        // counts as missing.
        if (slash <= 0)
            return false;
        prefix.truncate(slash);
    }
    // The probe has already answered for the complete path, so stat is needed just for a shortened
    // one.
    if (prefix == path)
        return true;
    struct stat info
    {
    };
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Makes "Links" with its note when it is missing; an existing folder is left alone.
void ensureLinksFolder(const QString &links)
{
    if (QFileInfo(links).isDir())
        return;
    // mkdir makes one level, so the settings folder must already exist.
    if (!QDir().mkdir(links)) {
        qWarning() << "favourites: cannot create" << links;
        return;
    }
    Platform::FileWriter writer;
    const int error = writer.PinFolder(QFile::encodeName(links));
    // The steps depend on each other, and the first non-zero result skips the rest and leads to
    // the warning. The note is written just after the folder was made, so one that the user
    // deletes later does not come back.
    if (error == 0 && writer.Create(0644) == 0 && writer.Write(kLinksNote) == 0
        && writer.CommitNoReplace(QFile::encodeName(kLinksNoteFile)) == 0)
        return;
    qWarning() << "favourites: cannot write the note in" << links;
}

// The items of a folder listed at once; empty when no folder class takes the item.
std::vector<std::unique_ptr<TZelvoFile>> listItems(std::unique_ptr<TZelvoFile> item,
                                                   TZelvoEnumerationOption options)
{
    std::vector<std::unique_ptr<TZelvoFile>> items;
    TZelvoFile *raw = item.release();
    // The folder is built around the raw item. Without a folder the item is still ours and is
    // deleted below; otherwise it must not be touched here again.
    TZelvoFolderPtr folder(GlobalFolders().CreateFolder(raw, true, false));
    if (!folder) {
        delete raw;
        return items;
    }
    try {
        options += TZelvoEnumerationOption{eoSilent};
        folder->OpenFolder(options);
    } catch (const std::exception &error) {
        // A listing that fails part way gives an empty list, not the items found so far.
        qWarning() << "favourites: listing failed:" << error.what();
        return items;
    }
    return folder->TakeFiles();
}

// Returns null when the file cannot be opened or holds no usable bookmark. If there are bookmarks
// but their folders are all missing, the root still comes back, without children.
std::unique_ptr<TZelvoFavoritesRootFolder> loadBookmarks()
{
    QFile file(FavoritesBookmarksFile());
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // Reads at most 1 MiB (1048576 bytes), which bounds the work on an oversized file.
    const QList<TZelvoBookmark> bookmarks = ParseBookmarks(file.read(1 << 20));
    if (bookmarks.isEmpty())
        return nullptr;
    auto root = std::make_unique<TZelvoFavoritesRootFolder>();
    root->Item = CreateUserFolderItem();
    for (const TZelvoBookmark &bookmark : bookmarks) {
        if (!folderExistsBounded(bookmark.Path))
            continue;
        // Built from the raw bytes, since a bookmark's path need not be valid UTF-8.
        std::unique_ptr<TZelvoFile> item = DiskFileFromRawPath(bookmark.Path);
        if (!bookmark.Label.isEmpty())
            item->SetDisplayNameFormat(bookmark.Label);
        root->Children.push_back(std::move(item));
    }
    return root;
}

std::unique_ptr<TZelvoFavoritesRootFolder> loadListedRoot(std::unique_ptr<TZelvoFile> item)
{
    if (!item)
        return nullptr;
    auto root = std::make_unique<TZelvoFavoritesRootFolder>();
    // The root keeps a clone because listItems uses up the item it is given.
    root->Item = item->Clone();
    root->Children = listItems(std::move(item), {eoFoldersOnly});
    return root;
}

std::unique_ptr<TZelvoFavoritesRootFolder> loadSystemRoot()
{
    auto root = loadListedRoot(std::make_unique<TZelvoFavouritesFolderRootItem>());
    const QStringList paths = FavouritesSystemFolderPaths();
    // ToolIndexes runs parallel to Children. Missing folders are not listed, so the position among
    // the children is not enough: without the documents folder, the home folder and "/opt" get 0
    // and 2, not 0 and 1. A path not in the list gets -1.
    for (const std::unique_ptr<TZelvoFile> &child : root->Children)
        root->ToolIndexes.push_back(
            int(paths.indexOf(withoutTrailingSlash(child->GetFileSystemPath()))));
    return root;
}

// The folders in "Links": real folders as they are, links to folders as their targets under the
// link's name; files and dangling links are left out.
std::unique_ptr<TZelvoFavoritesRootFolder> loadZelvoLinks()
{
    const QString links = GetSettingsFolder() + u'/' + kLinksFolder;
    ensureLinksFolder(links);
    auto root = std::make_unique<TZelvoFavoritesRootFolder>();
    root->Item = DiskFileFromPath(links);
    // Lists with no options, not folders only, because a link file is not itself a folder and has
    // to reach ResolveLinkItem.
    for (std::unique_ptr<TZelvoFile> &item : listItems(root->Item->Clone(), {})) {
        if (std::unique_ptr<TZelvoFile> target = ResolveLinkItem(item.get())) {
            if (!target->IsFolder())
                continue;
            // The link's own name is shown, not the target's: "Work.desktop" appears as "Work",
            // with the 8 characters of the suffix cut off.
            QString name = item->GetName();
            if (IsDesktopLinkFileName(name))
                name.chop(int(qstrlen(".desktop")));
            target->SetDisplayNameFormat(name);
            root->Children.push_back(std::move(target));
            continue;
        }
        const auto *disk = dynamic_cast<const TZelvoDiskFile *>(item.get());
        // Reached when the item did not resolve to a target. A symbolic link is refused here even
        // if it reports itself as a folder.
        if (item->IsFolder() && !(disk && disk->IsSymLink()))
            root->Children.push_back(std::move(item));
    }
    return root;
}

} // namespace

// The roots and the lock the load thread holds while it builds them.
struct TZelvoFavoritesSettings::TState
{
    // Held by the loader for the whole build, the gate included.
    std::mutex Lock;
    // A slot is null when its root has nothing to offer or its loading failed, so readers must
    // check.
    std::array<std::unique_ptr<TZelvoFavoritesRootFolder>, FavoritesRootCount> Roots;
    // Atomic because it is read without the lock.
    std::atomic<bool> Loaded{false};
    std::atomic<bool> Started{false};
    std::function<void()> Gate;
    // Main thread: cleared when the settings go, so that a late loader refreshes nothing.
    TZelvoFavoritesSettings *Owner = nullptr;
};

// The order is part of the contract: a path's position is its ToolsVisible index, which is also
// how the flags are stored. Moving or inserting an entry would attach saved flags to other
// folders.
QStringList FavouritesSystemFolderPaths()
{
    const QString home = QDir::homePath();
    const auto location = [](QStandardPaths::StandardLocation kind) {
        return QStandardPaths::writableLocation(kind);
    };
    // Stays empty if the settings folder cannot be had. The empty entry holds its place in the
    // list so that the indexes after it do not shift; listing skips it.
    QString settings;
    try {
        settings = GetSettingsFolder();
    } catch (const std::exception &error) {
        qWarning() << "favourites: no settings folder:" << error.what();
    }
    QStringList paths = {
        home,
        location(QStandardPaths::DocumentsLocation),
        QStringLiteral("/opt"),
        location(QStandardPaths::ApplicationsLocation),
        QStringLiteral("/usr/share/applications"),
        QStringLiteral("/usr"),
        QStringLiteral("/usr/bin"),
        envOr("TMPDIR", QStringLiteral("/tmp")),
        settings,
        QStringLiteral("/usr/sbin"),
        envOr("XDG_CONFIG_HOME", home + QStringLiteral("/.config")),
        envOr("XDG_DATA_HOME", home + QStringLiteral("/.local/share")),
        envOr("XDG_CACHE_HOME", home + QStringLiteral("/.cache")),
    };
    for (QString &path : paths)
        path = withoutTrailingSlash(path);
    return paths;
}

QString FavoritesBookmarksFile()
{
    return envOr("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"))
           + QStringLiteral("/gtk-3.0/bookmarks");
}

QList<TZelvoBookmark> ParseBookmarks(const QByteArray &text)
{
    QList<TZelvoBookmark> bookmarks;
    for (const QByteArray &rawLine : text.split('\n')) {
        const QByteArray line = rawLine.endsWith('\r') ? rawLine.chopped(1) : rawLine;
        if (!line.startsWith("file://"))
            continue;
        // The split comes before percent-decoding, so an encoded blank (%20) in the path does not
        // end it.
        const qsizetype blank = line.indexOf(' ');
        const QByteArray url = blank < 0 ? line : line.left(blank);
        // "file://host/path": only the local form (no host) names a path here.
        QByteArray path = QByteArray::fromPercentEncoding(url.mid(qstrlen("file://")));
        if (!path.startsWith('/'))
            continue;
        if (path.size() > 1 && path.endsWith('/'))
            path.chop(1);
        TZelvoBookmark bookmark;
        bookmark.Path = path;
        if (blank >= 0)
            bookmark.Label = QString::fromUtf8(line.mid(blank + 1)).trimmed();
        bookmarks.append(bookmark);
    }
    return bookmarks;
}

// The loader reads the maker on its own thread and no lock covers it, so set it before loading
// starts.
void SetFavoritesLibrariesRootMaker(TFavoritesLibrariesRootMaker maker)
{
    librariesRootMaker() = std::move(maker);
}

// ---- TZelvoFavoritesSettings

TZelvoFavoritesSettings::TZelvoFavoritesSettings(bool startLoading)
    : fState(std::make_shared<TState>())
{
    fRootVisible.fill(true);
    fToolsVisible.fill(true);
    fState->Owner = this;
    if (startLoading)
        StartLoading();
}

// Runs on the main thread, like the refresh that checks Owner, so the two cannot overlap. A
// running loader keeps the state alive through its own share.
TZelvoFavoritesSettings::~TZelvoFavoritesSettings()
{
    fState->Owner = nullptr;
}

void TZelvoFavoritesSettings::SetRootVisible(int index, bool value)
{
    if (index < 0 || index >= FavoritesRootCount)
        throw EZelvoFavoritesError("out of bounds");
    fRootVisible[size_t(index)] = value;
}

void TZelvoFavoritesSettings::SetToolsVisible(int index, bool value)
{
    if (index < 0 || index >= FavoritesToolCount)
        throw EZelvoFavoritesError("out of bounds");
    fToolsVisible[size_t(index)] = value;
}

// The current value serves as the default, so an entry missing from the node leaves its flag
// unchanged. Frames are not told; that takes NotifyConfigChanged.
void TZelvoFavoritesSettings::ReadSettingsFromFiler(TTreeFilerNode &node)
{
    for (int i = 0; i < FavoritesRootCount; ++i)
        SetRootVisible(i, node.ReadBool(QStringLiteral("RootVisible"), RootVisible(i), i));
    for (int i = 0; i < FavoritesToolCount; ++i)
        SetToolsVisible(i, node.ReadBool(QStringLiteral("ToolsVisible"), ToolsVisible(i), i));
}

void TZelvoFavoritesSettings::WriteSettingsToFiler(TTreeFilerNode &node) const
{
    for (int i = 0; i < FavoritesRootCount; ++i)
        node.WriteBool(QStringLiteral("RootVisible"), RootVisible(i), {}, i);
    for (int i = 0; i < FavoritesToolCount; ++i)
        node.WriteBool(QStringLiteral("ToolsVisible"), ToolsVisible(i), {}, i);
}

void TZelvoFavoritesSettings::AddFrame(TZelvoFavoritesFrame *frame)
{
    // A frame added twice is still listed once, so each refresh reaches it once.
    if (!fTreeList.contains(frame))
        fTreeList.append(frame);
}

void TZelvoFavoritesSettings::RemoveFrame(TZelvoFavoritesFrame *frame)
{
    fTreeList.removeAll(frame);
}

// Does not wait: it gives false while loading runs or the lock is taken. Call UnlockRoots after
// true, and not after false.
bool TZelvoFavoritesSettings::TryLockRoots()
{
    return fState->Loaded && fState->Lock.try_lock();
}

void TZelvoFavoritesSettings::UnlockRoots()
{
    fState->Lock.unlock();
}

// Null for an index out of range as well as for an empty slot. Use the pointer only while holding
// the lock, as another load replaces the roots.
const TZelvoFavoritesRootFolder *TZelvoFavoritesSettings::RootFolder(int index) const
{
    if (index < 0 || index >= FavoritesRootCount)
        return nullptr;
    return fState->Roots[size_t(index)].get();
}

bool TZelvoFavoritesSettings::Loaded() const
{
    return fState->Loaded;
}

// The gate runs on the loading thread with the lock held. Set it before loading starts, which
// means constructing the settings with startLoading false.
void TZelvoFavoritesSettings::SetLoadGate(std::function<void()> gate)
{
    fState->Gate = std::move(gate);
}

// Loads on the calling thread and returns when done. It does not refresh the frames.
void TZelvoFavoritesSettings::LoadRootFolders()
{
    loadInto(*fState);
}

void TZelvoFavoritesSettings::StartLoading()
{
    // The exchange lets just one caller start the thread, even before Loaded is set.
    if (fState->Loaded || fState->Started.exchange(true))
        return;
    // The thread owns a share of the state: one still running when the settings go is left to
    // finish on its own, and its refresh then finds no owner.
    std::thread([state = fState] {
        loadInto(*state);
        // Comes after loadInto has returned and released the lock, so the loader itself no longer
        // stands in the way of TryLockRoots.
        RunInMainThread([&] {
            if (state->Owner)
                state->Owner->RefreshTrees();
        });
    }).detach();
}

void TZelvoFavoritesSettings::loadInto(TState &state)
{
    std::lock_guard lock(state.Lock);
    if (state.Gate)
        state.Gate();
    auto &roots = state.Roots;
    // Each root is guarded by itself, so an exception in one leaves that slot null and the others
    // still load.
    const auto guarded = [](const char *what, auto load) {
        try {
            return load();
        } catch (const std::exception &error) {
            qWarning() << "favourites:" << what << "failed:" << error.what();
        }
        return std::unique_ptr<TZelvoFavoritesRootFolder>();
    };
    roots[frBookmarks] = guarded("bookmarks", loadBookmarks);
    roots[frLibraries] = guarded("libraries", [] {
        const TFavoritesLibrariesRootMaker &maker = librariesRootMaker();
        // Without a maker the item is null, and loadListedRoot turns that into a null root.
        return loadListedRoot(maker ? maker() : nullptr);
    });
    roots[frComputer] = guarded("volumes", [] { return loadListedRoot(CreateMyComputerItem()); });
    roots[frSystem] = guarded("system folders", loadSystemRoot);
    roots[frZelvoLinks] = guarded("links", loadZelvoLinks);
    // Set last, so that a reader who sees it finds every slot already decided.
    state.Loaded = true;
}

void TZelvoFavoritesSettings::NotifyConfigChanged()
{
    // Configuration trees are left out: their check boxes are what sets these flags. RefreshTrees,
    // in contrast, reaches them too.
    for (TZelvoFavoritesFrame *frame : std::as_const(fTreeList))
        if (!frame->IsConfigTree())
            frame->ConfigChanged();
}

void TZelvoFavoritesSettings::RefreshTrees()
{
    for (TZelvoFavoritesFrame *frame : std::as_const(fTreeList))
        frame->RefreshTree();
}

TZelvoFavoritesSettings &GlobalFavoritesSettings()
{
    std::unique_ptr<TZelvoFavoritesSettings> &settings = globalSettings();
    if (!settings)
        settings = std::make_unique<TZelvoFavoritesSettings>();
    return *settings;
}

// Lets a caller ask without creating the settings, which GlobalFavoritesSettings would do.
bool GlobalFavoritesSettingsExists()
{
    return globalSettings() != nullptr;
}

void FreeGlobalFavoritesSettings()
{
    globalSettings().reset();
}

// The previous settings are destroyed here, which detaches them from a loader still running.
// Passing null has the same effect as FreeGlobalFavoritesSettings.
void ReplaceGlobalFavoritesSettings(std::unique_ptr<TZelvoFavoritesSettings> settings)
{
    globalSettings() = std::move(settings);
}

// ---- TZelvoFavouritesFolderRootItem

TZelvoFile *TZelvoFavouritesFolderRootItem::CreateFromZelvoPath(const QString &zelvoPath,
                                                                TPathExistsResult)
{
    return zelvoPath.compare(QStringLiteral("Favorites"), Qt::CaseInsensitive) == 0
               ? new TZelvoFavouritesFolderRootItem()
               : nullptr;
}

TZelvoFileAttributes TZelvoFavouritesFolderRootItem::GetAttributes() const
{
    return {waFolder};
}

bool TZelvoFavouritesFolderRootItem::ExtractIcon(bool, bool)
{
    fIcon = ZelvoShellInfo().VirtualFolderIcon();
    fIconState = icIconLoaded;
    return true;
}

// ---- TZelvoFavouritesFolder

TZelvoFavouritesFolder::TZelvoFavouritesFolder(std::unique_ptr<TZelvoFile> folderItem)
    : TZelvoFolder(std::move(folderItem))
{}

TZelvoFavouritesFolder::~TZelvoFavouritesFolder() = default;

// Claims just the favourites root item, which is how loadSystemRoot's listing ends up in this
// class.
const TZelvoFolderClass *TZelvoFavouritesFolder::GetFolderClass(const TZelvoFile *item, bool)
{
    return dynamic_cast<const TZelvoFavouritesFolderRootItem *>(item)
               ? &ZelvoFolderClass<TZelvoFavouritesFolder>()
               : nullptr;
}

bool TZelvoFavouritesFolder::InternalOpen()
{
    // Taken afresh on each opening, so changed environment variables are picked up, and the index
    // goes back to the start.
    fPaths = FavouritesSystemFolderPaths();
    fIndex = 0;
    return true;
}

// Hands out one folder per call, owned by the caller. At the end it returns false with a null
// item.
bool TZelvoFavouritesFolder::IterateItem(TZelvoFile *&zelvoFile)
{
    zelvoFile = nullptr;
    // A folder that is missing (XDG folders often are) is skipped, not the end of the list.
    while (fIndex < fPaths.size()) {
        const QString path = fPaths.at(fIndex++);
        if (path.isEmpty() || !FolderExistsQuick(path))
            continue;
        zelvoFile = DiskFileFromPath(path).release();
        return true;
    }
    return false;
}

int TZelvoFavouritesFolder::CompareItems(const TZelvoFile *,
                                         const TZelvoFile *,
                                         TZelvoFileSortType) const
{
    // Equal throughout: the stable sort keeps the fixed order.
    return 0;
}
