/*
 * Tells whether the shown folder still matches its last whole listing, first by comparing change
 * marks and then by reading the noted folders and links from the disk again. A listing starts with
 * ListingBegins, passes its files to NoteFoldersAndLinks and closes with ListingEndedWhole, which
 * takes the listing's mark over into fListedMark if the listed path is the watched one, so
 * WatchShown has to come before it. A mark of 0 means that nothing is known, and both questions
 * then answer false.
 */
#include "panel/tzelvolistwatch.h"

#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/zelvochangenotify.h"
#include "platform/inotifywatcher.h"

#include <QList>

#include <utility>

namespace {

bool folderOrLink(const TZelvoDiskFile &file)
{
    return (file.RecordAttr() & (faDirectory | faSymLink)) != 0;
}

} // namespace

TZelvoListWatch::TZelvoListWatch(TListedFile listed)
    : fListed(std::move(listed))
{}

TZelvoListWatch::~TZelvoListWatch()
{
    Unwatch();
}

void TZelvoListWatch::WatchShown(const TZelvoFile *folderItem)
{
    const QByteArray shown
        = folderItem ? TZelvoChangeNotify::WatchPathOf(*folderItem) : QByteArray();
    if (shown.isEmpty() && fWatchedFolder.isEmpty())
        return;
    TZelvoChangeNotify &notify = GlobalChangeNotify();
    // The new watch before the old one goes: a folder listed again is never unwatched between.
    if (!shown.isEmpty())
        notify.WatchFolderPath(shown);
    if (!fWatchedFolder.isEmpty())
        notify.UnwatchFolderPath(fWatchedFolder);
    fWatchedFolder = shown;
}

void TZelvoListWatch::Unwatch()
{
    ReleaseListingWatch();
    // After the module's clean-up there is nothing left to let go of.
    if (!fWatchedFolder.isEmpty() && GlobalChangeNotifyAssigned())
        GlobalChangeNotify().UnwatchFolderPath(fWatchedFolder);
    fWatchedFolder.clear();
}

void TZelvoListWatch::ListingBegins(const QByteArray &path, bool holdWatch)
{
    ReleaseListingWatch();
    fListedMark = 0;
    fListingPath = path;
    fListingMark = 0;
    fFoldersAndLinks.clear();
    fTooManyFoldersAndLinks = false;
    if (path.isEmpty())
        return;
    TZelvoChangeNotify &notify = GlobalChangeNotify();
    if (holdWatch) {
        fListingPlacement = notify.WatchFolderPathPlaced(path);
        fListingWatch = path;
    }
    // Read after the watch was asked for, so a change between the two steps is not missed. If this
    // gives 0 while a placement is under way, ListingMark asks the placement later.
    fListingMark = notify.FolderMark(path);
}

quint64 TZelvoListWatch::ListingMark()
{
    if (fListingMark == 0 && fListingPlacement && fListingPlacement->registered())
        fListingMark = fListingPlacement->mark();
    return fListingMark;
}

void TZelvoListWatch::ListingEndedWhole()
{
    if (!fListingPath.isEmpty() && fListingPath == fWatchedFolder)
        fListedMark = ListingMark();
    ReleaseListingWatch();
}

void TZelvoListWatch::ReleaseListingWatch()
{
    // The shown folder's watch takes over from here: the mark its placement gave is kept.
    ListingMark();
    // Taken out of the member first; this local keeps the placement alive until DropPlacement has
    // had it.
    const std::shared_ptr<Platform::InotifyPlacement> placement
        = std::exchange(fListingPlacement, nullptr);
    if (!fListingWatch.isEmpty() && GlobalChangeNotifyAssigned()) {
        GlobalChangeNotify().UnwatchFolderPath(fListingWatch);
        GlobalChangeNotify().DropPlacement(placement);
    }
    fListingWatch.clear();
}

bool TZelvoListWatch::ShownFolderUnchanged() const
{
    return fListedMark != 0 && !fWatchedFolder.isEmpty() && GlobalChangeNotifyAssigned()
           && GlobalChangeNotify().FolderMark(fWatchedFolder) == fListedMark
           && foldersAndLinksUnchanged();
}

bool TZelvoListWatch::RefreshWhatChanged(const TChangedEntry &changed)
{
    if (fListedMark == 0 || fWatchedFolder.isEmpty() || !GlobalChangeNotifyAssigned())
        return false;
    const TZelvoChangeNotify &notify = GlobalChangeNotify();
    const quint64 now = notify.FolderMark(fWatchedFolder);
    QList<QByteArray> names;
    if (now == 0 || !notify.FolderChangesSince(fWatchedFolder, fListedMark, names)
        || names.size() > kMostRefreshedNames || names.contains(QByteArrayLiteral(".hidden")))
        return false;
    // For the root the prefix is empty, so "etc" becomes "/etc" and not "//etc".
    const QByteArray folder = fWatchedFolder == "/" ? QByteArray() : fWatchedFolder;
    for (const QByteArray &name : std::as_const(names)) {
        const std::unique_ptr<TZelvoDiskFile> entry = DiskFileFromRawPath(folder + '/' + name);
        changed(*entry);
        if (entry->FileExistsFlag() && folderOrLink(*entry))
            fFoldersAndLinks.push_back(entry->ZelvoPath());
    }
    // By now the entries have been handed over; a false here leaves fListedMark at its old value.
    if (!foldersAndLinksUnchanged())
        return false;
    // This mark was read before the names were fetched, so a change that came in while the entries
    // were handled still differs from it.
    fListedMark = now;
    return true;
}

bool TZelvoListWatch::foldersAndLinksUnchanged() const
{
    // The size is tested besides the flag because RefreshWhatChanged appends without a limit: 2000
    // noted paths and one new folder make 2001, and the answer is false.
    if (fTooManyFoldersAndLinks || fFoldersAndLinks.size() > kMostFoldersAndLinks)
        return false;
    for (const QString &path : fFoldersAndLinks) {
        const TZelvoFile *listed = fListed(path);
        if (!listed) {
            // Gone from the list as from the disk: nothing to look at.
            if (!DiskFileFromPath(path)->FileExistsFlag())
                continue;
            return false;
        }
        // A copy is read anew and compared, which leaves the file held by the list untouched.
        const std::unique_ptr<TZelvoFile> now = listed->Clone();
        if (!now->Update() || !listed->SameEntry(*now))
            return false;
    }
    return true;
}

void TZelvoListWatch::NoteFoldersAndLinks(const std::vector<std::unique_ptr<TZelvoFile>> &files)
{
    // A placement on its way may still give the listing a mark.
    if (fTooManyFoldersAndLinks || (ListingMark() == 0 && !fListingPlacement))
        return;
    for (const std::unique_ptr<TZelvoFile> &file : files) {
        const auto *disk = dynamic_cast<const TZelvoDiskFile *>(file.get());
        if (!disk || !folderOrLink(*disk))
            continue;
        // Giving up also drops the paths gathered so far; the flag makes later checks fail until
        // ListingBegins resets it.
        if (fFoldersAndLinks.size() >= kMostFoldersAndLinks) {
            fTooManyFoldersAndLinks = true;
            fFoldersAndLinks.clear();
            return;
        }
        fFoldersAndLinks.push_back(disk->ZelvoPath());
    }
}
