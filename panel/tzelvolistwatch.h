#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class TZelvoDiskFile;
class TZelvoFile;
namespace Platform {
class InotifyPlacement;
}

// What vouches for the folder a file list shows, and so decides whether an activation must list
// it again: the change notification's watch of the shown folder, the change mark the folder had
// as its last whole listing began, and the folders and links that listing gave (what changes
// inside them raises no event in the shown folder, while their dates shown in the list change).
// A new folder's listing holds a watch of its own from before its first entry is read, placed
// by its listing thread; the shown folder's watch takes over once it is shown. Holds no widget;
// main thread only (the listing thread touches only the placement it is handed).
class TZelvoListWatch
{
public:
    // The file the list shows for a unified path; null when it shows none.
    using TListedFile = std::function<const TZelvoFile *(const QString &path)>;
    // An entry the watch names as changed since the last whole listing, read from the disk
    // again (FileExistsFlag false when it went): the list takes it in or lets its item go.
    using TChangedEntry = std::function<void(const TZelvoDiskFile &entry)>;

    // Past these many folders and links in a listing, looking each of them up again would cost
    // more than the listing; past these many changed names the folder is listed again.
    static constexpr std::size_t kMostFoldersAndLinks = 2000;
    static constexpr int kMostRefreshedNames = 256;

    explicit TZelvoListWatch(TListedFile listed);
    ~TZelvoListWatch();
    TZelvoListWatch(const TZelvoListWatch &) = delete;
    TZelvoListWatch &operator=(const TZelvoListWatch &) = delete;

    // The change notification watches the shown folder of folderItem (null: none), asked anew
    // at every listing, which also brings back a watch lost with a folder deleted and made anew;
    // the one watched before is let go after.
    void WatchShown(const TZelvoFile *folderItem);
    // Lets go of every watch (the list goes).
    void Unwatch();
    // The watch path of the shown folder; empty while none is watched.
    const QByteArray &WatchedFolder() const { return fWatchedFolder; }

    // A listing of the folder at path begins: with holdWatch a watch is held for it (for a new
    // folder, from before its first entry is read: its placement is the listing thread's to
    // place), and its change mark is taken. What vouched for the shown folder before is gone.
    void ListingBegins(const QByteArray &path, bool holdWatch);
    // The placement of the held watch a listing thread places; null for none.
    const std::shared_ptr<Platform::InotifyPlacement> &ListingPlacement() const
    {
        return fListingPlacement;
    }
    // The listing's change mark: taken as it began, or given by its placement once registered;
    // 0 while nothing vouches for it.
    quint64 ListingMark();
    // The listing under way read every entry: when it was the shown folder's, its mark vouches.
    void ListingEndedWhole();
    // Lets go of the listing's held watch; the mark its placement gave is kept.
    void ReleaseListingWatch();
    // Another folder is shown: nothing vouches for it until a listing of it ends whole.
    void ForgetListed() { fListedMark = 0; }

    // Nothing changed in the shown folder since its last whole listing: its mark still stands
    // and the folders and links in it are as listed.
    bool ShownFolderUnchanged() const;
    // The same once the few entries the watch names as changed since then were handed to
    // changed (what no report told: a file written and not closed yet); the mark then vouches
    // anew. False, nothing handed, when that is not known or too many changed, or when the
    // ".hidden" list (which may hide or show any entry) is among them.
    bool RefreshWhatChanged(const TChangedEntry &changed);
    // Notes the folders and links among files of the listing under way.
    void NoteFoldersAndLinks(const std::vector<std::unique_ptr<TZelvoFile>> &files);

private:
    bool foldersAndLinksUnchanged() const;

    TListedFile fListed;
    // The folder whose watch the list holds in the change notification (its watch path).
    QByteArray fWatchedFolder;
    // A watch held for a new folder while it is listed and not yet shown, and its placement.
    QByteArray fListingWatch;
    std::shared_ptr<Platform::InotifyPlacement> fListingPlacement;
    // The folder of the listing under way, its change mark as it began, and the shown folder's
    // mark as its last whole listing began (0: nothing vouches, an activation lists it again).
    QByteArray fListingPath;
    quint64 fListingMark = 0;
    quint64 fListedMark = 0;
    // The paths of the folders and links that listing gave; cleared past kMostFoldersAndLinks.
    std::vector<QString> fFoldersAndLinks;
    bool fTooManyFoldersAndLinks = false;
};
