/*
 * Turns inotify events and mount table changes into notifications and hands each one to the
 * registered receivers. The first registration starts an inotify watcher and a mount watcher, and
 * removal of the last one stops both. Views count the folders they show at any time, so the counts
 * outlive the watchers and are applied again at the next start. File events pass through
 * inotifyEvents to send, while mount changes go through refreshDrives, which compares the volumes
 * of the drive list with those it last saw. A small set of global functions at the end owns the
 * shared instance.
 */
#include "filesystem/zelvochangenotify.h"

#include "filesystem/tzelvodiskfile.h"
#include "foundation/tzelvodriveinfo.h"
#include "foundation/tzelvodrives.h"
#include "platform/inotifywatcher.h"
#include "platform/mountwatcher.h"
#include "platform/rawfiles.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace zelvochangenotify {

// The drive list reads the mount table at most every 250 ms; a refresh asked sooner is repeated
// after that pause, so that no change is missed.
constexpr int DriveRetryMs = 250;

// Brings a path to the one spelling used as key in the hashes and for the watcher: "/home/x//"
// becomes "/home/x". The size test keeps the root "/" as it is. An empty path stays empty.
QByteArray cleanWatchPath(const QByteArray &path)
{
    QByteArray clean = path;
    while (clean.size() > 1 && clean.endsWith('/'))
        clean.chop(1);
    return clean;
}

} // namespace zelvochangenotify

TZelvoChangeNotify::TZelvoChangeNotify(QObject *parent)
    : QObject(parent)
    , fMountInfoFile(QStringLiteral("/proc/self/mountinfo"))
    , fDriveRetry(new QTimer(this))
{
    // Single shot, because refreshDrives starts it again itself for as long as the drive list
    // refuses to refresh.
    fDriveRetry->setSingleShot(true);
    fDriveRetry->setInterval(zelvochangenotify::DriveRetryMs);
    connect(fDriveRetry, &QTimer::timeout, this, &TZelvoChangeNotify::refreshDrives);
}

TZelvoChangeNotify::~TZelvoChangeNotify()
{
    stopWatching();
}

// Starts the watchers for the first receiver. When inotify fails, the receiver is not stored, so
// the list stays empty and the next call tries again. A mount table that cannot be watched does
// not make registration fail.
quint32 TZelvoChangeNotify::Register(TShellNotifyReceiver receiver)
{
    if (!receiver)
        return 0;
    if (fReceivers.empty()) {
        startWatching();
        if (!fWatcher)
            return 0;
    }
    // The counter moves on even after an Unregister, so an id still held in send's copy does not
    // match a receiver added later.
    const quint32 id = fNextId++;
    fReceivers.push_back({id, std::move(receiver)});
    return id;
}

void TZelvoChangeNotify::Unregister(quint32 registrationId)
{
    const auto it = std::find_if(fReceivers.begin(), fReceivers.end(), [&](const TRegistration &r) {
        return r.fId == registrationId;
    });
    if (it == fReceivers.end())
        return;
    fReceivers.erase(it);
    if (fReceivers.empty())
        stopWatching();
}

void TZelvoChangeNotify::WatchFolder(const QString &path)
{
    watch(Platform::PathBytes(path));
}

void TZelvoChangeNotify::UnwatchFolder(const QString &path)
{
    unwatch(Platform::PathBytes(path));
}

QByteArray TZelvoChangeNotify::WatchPathOf(const TZelvoFile &folderItem)
{
    return folderItem.IsFileSystem() ? DiskPathBytes(folderItem)
                                     : Platform::PathBytes(folderItem.ZelvoPath());
}

void TZelvoChangeNotify::WatchFolder(const TZelvoFile &folderItem)
{
    watch(WatchPathOf(folderItem));
}

void TZelvoChangeNotify::UnwatchFolder(const TZelvoFile &folderItem)
{
    unwatch(WatchPathOf(folderItem));
}

// Counts one more view on the folder, with or without a watcher: startWatching later goes through
// the keys of fShownFolders. Each call needs its own unwatch.
void TZelvoChangeNotify::watch(const QByteArray &path)
{
    const QByteArray clean = zelvochangenotify::cleanWatchPath(path);
    if (clean.isEmpty())
        return;
    ++fShownFolders[clean];
    // Asked again also while counted: a folder deleted and made anew under its path lost its
    // watch with the old folder, and the view listing it again must get it back.
    if (fWatcher)
        watchBytes(clean);
}

void TZelvoChangeNotify::unwatch(const QByteArray &path)
{
    const QByteArray clean = zelvochangenotify::cleanWatchPath(path);
    const auto it = fShownFolders.find(clean);
    if (it == fShownFolders.end())
        return;
    // With two views on a folder the first call takes the count from 2 to 1 and stops here; the
    // second reaches 0 and drops the watch.
    if (--it.value() > 0)
        return;
    fShownFolders.erase(it);
    // The desktop is watched for its own sake, so it keeps its watch when the last view leaves it.
    if (fWatcher && clean != fWatchedDesktop)
        unwatchBytes(clean);
}

std::shared_ptr<Platform::InotifyPlacement>
TZelvoChangeNotify::WatchFolderPathPlaced(const QByteArray &path)
{
    const QByteArray clean = zelvochangenotify::cleanWatchPath(path);
    // Nothing to place here: watch still counts the view, so the caller's later UnwatchFolderPath
    // balances in this case too.
    if (!fWatcher || !clean.startsWith('/') || fWatcher->watches(clean)) {
        watch(clean);
        return nullptr;
    }
    ++fShownFolders[clean];
    // While this count stands, watchBytes leaves the path alone, so the main thread does not place
    // the same watch itself. It is taken back by placementEnded or DropPlacement.
    ++fPlacing[clean];
    return fWatcher->startPlacement(clean);
}

void TZelvoChangeNotify::DropPlacement(const std::shared_ptr<Platform::InotifyPlacement> &placement)
{
    // The count in fPlacing is lowered here only when the cancel succeeds; for a placement the
    // watcher reports as ended, placementEnded has that task.
    if (!placement || !fWatcher || !fWatcher->cancelPlacement(placement))
        return;
    const QByteArray clean = zelvochangenotify::cleanWatchPath(placement->folder);
    // Must come before the test below, since watchBytes returns early for a path still in
    // fPlacing.
    placementGone(clean);
    // Another view may show it, and nothing places its watch now.
    if (fShownFolders.contains(clean) && !fPlacing.contains(clean))
        watchBytes(clean);
}

// Lowers the count of pending placements and removes the key at zero, because other code tests
// only whether the key is there. A missing key is normal after stopWatching has cleared the hash.
void TZelvoChangeNotify::placementGone(const QByteArray &path)
{
    const auto it = fPlacing.find(path);
    if (it != fPlacing.end() && --it.value() <= 0)
        fPlacing.erase(it);
}

void TZelvoChangeNotify::placementEnded(const QByteArray &path, int error)
{
    placementGone(path);
    // A cancelled placement is an expected end and not a failure, so it gives no warning.
    if (error != 0 && error != ECANCELED)
        warnUnwatched(path, error);
}

QStringList TZelvoChangeNotify::WatchedFolders() const
{
    QStringList folders;
    if (fWatcher) {
        for (const QByteArray &path : fWatcher->paths())
            folders.append(Platform::PathText(path));
    }
    folders.sort();
    return folders;
}

void TZelvoChangeNotify::SetDesktopFolder(const QString &path)
{
    // Kept even without a watcher, for startWatching to use.
    fDesktopFolder = zelvochangenotify::cleanWatchPath(Platform::PathBytes(path));
    if (!fWatcher)
        return;
    // The old desktop loses its watch only if no view shows it.
    if (!fWatchedDesktop.isEmpty() && !fShownFolders.contains(fWatchedDesktop))
        unwatchBytes(fWatchedDesktop);
    fWatchedDesktop = fDesktopFolder;
    watchBytes(fWatchedDesktop);
}

void TZelvoChangeNotify::SetMountInfoFile(const QString &fileName)
{
    fMountInfoFile = fileName;
}

void TZelvoChangeNotify::startWatching()
{
    // The unique_ptr deletes a watcher that failed to start; release below leaves a working one to
    // its parent, this object.
    auto watcher = std::make_unique<Platform::InotifyWatcher>(this);
    if (!watcher->isValid()) {
        qWarning("Change notification: no inotify instance (error %d)", watcher->lastError());
        return;
    }
    fWatcher = watcher.release();
    connect(
        fWatcher, &Platform::InotifyWatcher::eventsReady, this, &TZelvoChangeNotify::inotifyEvents);
    connect(fWatcher,
            &Platform::InotifyWatcher::placementEnded,
            this,
            &TZelvoChangeNotify::placementEnded);
    // Lets the watcher ask whether a placed watch is still wanted by the time it arrives, as the
    // view may have gone meanwhile. The lambda uses this object, so stopWatching replaces it.
    fWatcher->setPlacementKeep([this](const QByteArray &path) {
        return fShownFolders.contains(path) || path == fWatchedDesktop;
    });

    fWatchedDesktop
        = fDesktopFolder.isEmpty()
              ? zelvochangenotify::cleanWatchPath(Platform::PathBytes(GetDesktopFolderPath()))
              : fDesktopFolder;
    watchBytes(fWatchedDesktop);
    for (auto it = fShownFolders.constBegin(); it != fShownFolders.constEnd(); ++it)
        watchBytes(it.key());

    fMountWatcher = new Platform::MountWatcher(fMountInfoFile, this);
    if (!fMountWatcher->isValid())
        qWarning("Change notification: cannot watch the mount table %s",
                 qUtf8Printable(fMountInfoFile));
    connect(fMountWatcher,
            &Platform::MountWatcher::mountsChanged,
            this,
            &TZelvoChangeNotify::MountsChanged);
    // The starting point for refreshDrives: volumes already mounted now are not reported as
    // arrivals.
    fVolumes = listedVolumes();
}

void TZelvoChangeNotify::stopWatching()
{
    fDriveRetry->stop();
    // The watcher lives on until deleteLater takes effect, so from here it is told to keep no
    // placed watch and no longer looks into this object.
    if (fWatcher)
        fWatcher->setPlacementKeep([](const QByteArray &) { return false; });
    fPlacing.clear();
    // A receiver may unregister while a watcher is still inside its own report: the watchers go
    // once that is over, and say nothing more meanwhile.
    for (QObject *watcher :
         {static_cast<QObject *>(fWatcher), static_cast<QObject *>(fMountWatcher)}) {
        if (watcher) {
            watcher->disconnect(this);
            watcher->deleteLater();
        }
    }
    fWatcher = nullptr;
    fMountWatcher = nullptr;
    // fShownFolders is deliberately not cleared with the rest: the views still show their folders,
    // and the next registration watches them again.
    fWatchedDesktop.clear();
    fVolumes.clear();
}

quint64 TZelvoChangeNotify::FolderMark(const QByteArray &path) const
{
    const QByteArray clean = zelvochangenotify::cleanWatchPath(path);
    // A desktop watched without a view showing it also gives 0, as only counted folders have a
    // mark here.
    if (!fWatcher || !clean.startsWith('/') || !fShownFolders.contains(clean))
        return 0;
    return fWatcher->changeMark(clean);
}

bool TZelvoChangeNotify::FolderChangesSince(const QByteArray &path,
                                            quint64 mark,
                                            QList<QByteArray> &names) const
{
    // Cleared first, so that no old names remain when a test below fails before the watcher is
    // asked.
    names.clear();
    const QByteArray clean = zelvochangenotify::cleanWatchPath(path);
    return fWatcher && clean.startsWith('/') && fShownFolders.contains(clean)
           && fWatcher->changedSince(clean, mark, names);
}

void TZelvoChangeNotify::watchBytes(const QByteArray &path)
{
    // Only disk folders can be watched; places ("Shell:/...") change through their own events.
    // A listing thread places a watch on its way: it is registered when it comes.
    if (!fWatcher || !path.startsWith('/') || fPlacing.contains(path) || fWatcher->addPath(path))
        return;
    // Reached only when addPath itself was called and failed, so lastError belongs to this path.
    warnUnwatched(path, fWatcher->lastError());
}

void TZelvoChangeNotify::warnUnwatched(const QByteArray &path, int error)
{
    // A folder that is gone (or no folder) simply has nothing to watch; anything else, such as
    // the user's limit of watches, leaves a view without notifications and is worth a line.
    if (error != ENOENT && error != ENOTDIR)
        qWarning("Change notification: cannot watch %s: %s",
                 path.constData(),
                 qUtf8Printable(Platform::ErrorText(error)));
}

void TZelvoChangeNotify::unwatchBytes(const QByteArray &path)
{
    if (fWatcher)
        fWatcher->removePath(path);
}

void TZelvoChangeNotify::inotifyEvents(const QList<Platform::InotifyEvent> &events)
{
    for (const Platform::InotifyEvent &event : events) {
        if (!fWatcher)
            return; // the last receiver went meanwhile
        switch (event.kind) {
        case Platform::InotifyEvent::Created:
            send(event.directory ? sceMkDir : sceCreate, event.path);
            break;
        case Platform::InotifyEvent::Deleted:
            send(event.directory ? sceRmDir : sceDelete, event.path);
            break;
        case Platform::InotifyEvent::Renamed:
            send(event.directory ? sceRenameFolder : sceRenameItem, event.path, event.newPath);
            break;
        case Platform::InotifyEvent::Changed:
            send(sceUpdateItem, event.path);
            break;
        case Platform::InotifyEvent::Attributes:
            send(sceAttributes, event.path);
            break;
        case Platform::InotifyEvent::FolderGone:
            // Sent before folderGone, so that receivers see the removal first and the sceUpdateDir
            // of a remade folder after it.
            send(sceRmDir, event.path);
            folderGone(event.path);
            break;
        case Platform::InotifyEvent::Overflow:
            send(sceUpdateDir, QByteArray());
            break;
        }
    }
}

void TZelvoChangeNotify::folderGone(const QByteArray &path)
{
    // A folder deleted and made anew at once (rm -r and mkdir) is still shown, and its removal
    // was not reported (it exists): without a new watch every later change in it would be lost.
    // What was made there before the new watch came is found by listing it again.
    if (!fWatcher || (!fShownFolders.contains(path) && path != fWatchedDesktop))
        return;
    // Calls addPath directly because the result decides whether to report. Failure is the ordinary
    // case of a folder that stays deleted, and passes without a warning.
    if (fWatcher->addPath(path))
        send(sceUpdateDir, path);
}

// A burst of mount changes during the pause leads to one refresh when the timer fires.
void TZelvoChangeNotify::MountsChanged()
{
    if (!fWatcher || fDriveRetry->isActive())
        return; // a refresh is already due
    refreshDrives();
}

void TZelvoChangeNotify::refreshDrives()
{
    if (!fWatcher)
        return;
    // fVolumes stays untouched on refusal, so the repeated call still finds the whole difference.
    if (!DriveList().Refresh()) {
        fDriveRetry->start();
        return;
    }
    const QHash<QString, bool> volumes = listedVolumes();
    // Stored before anything is sent, and the loops use local copies, since a receiver may
    // unregister and so clear fVolumes. For example, from /media/a (local) and /mnt/n (network) to
    // /media/b (local), this sends sceDriveRemoved, sceNetUnshare and then sceDriveAdd.
    const QHash<QString, bool> previous = std::exchange(fVolumes, volumes);
    QStringList gone;
    for (auto it = previous.constBegin(); it != previous.constEnd(); ++it) {
        if (!volumes.contains(it.key()))
            gone.append(it.key());
    }
    // A QHash has no fixed order; sorting makes the order of the notifications repeatable.
    gone.sort();
    for (const QString &mountPoint : std::as_const(gone))
        send(previous.value(mountPoint) ? sceNetUnshare : sceDriveRemoved,
             Platform::PathBytes(mountPoint));
    QStringList arrived;
    for (auto it = volumes.constBegin(); it != volumes.constEnd(); ++it) {
        if (!previous.contains(it.key()))
            arrived.append(it.key());
    }
    arrived.sort();
    for (const QString &mountPoint : std::as_const(arrived))
        send(volumes.value(mountPoint) ? sceNetShare : sceDriveAdd,
             Platform::PathBytes(mountPoint));
}

QHash<QString, bool> TZelvoChangeNotify::listedVolumes()
{
    QHash<QString, bool> volumes;
    TZelvoDrives &drives = DriveList();
    for (int i = 0; i < drives.Count(); ++i) {
        const TZelvoDriveInfo *drive = drives.GetDrive(i);
        const QString mountPoint = drive->MountPoint();
        // Entries without a mount point or with mode dmNoDrive are left out, so a drive that
        // changes to such a state counts as gone.
        if (!mountPoint.isEmpty() && drive->DriveMode() != dmNoDrive)
            volumes.insert(mountPoint, drive->DriveType() == dtRemote);
    }
    return volumes;
}

void TZelvoChangeNotify::send(quint32 event, const QByteArray &item1, const QByteArray &item2)
{
    TZelvoShellNotification notification;
    // For example, sceCreate (0x2) goes out as 0x80000002, so receivers must mask the flag before
    // comparing.
    notification.Event = event | sceInterrupt;
    notification.Item1 = Platform::PathText(item1);
    notification.Item2 = Platform::PathText(item2);
    if (!Platform::IsTextRoundTrip(item1))
        notification.RawItem1 = item1;
    if (!Platform::IsTextRoundTrip(item2))
        notification.RawItem2 = item2;
    // A receiver may unregister itself (or others) while it runs: go over a copy of the ids.
    std::vector<quint32> ids;
    for (const TRegistration &r : fReceivers)
        ids.push_back(r.fId);
    for (const quint32 id : ids) {
        const auto it = std::find_if(fReceivers.begin(),
                                     fReceivers.end(),
                                     [&](const TRegistration &r) { return r.fId == id; });
        if (it == fReceivers.end())
            continue;
        // A copy, because a receiver that unregisters itself destroys the stored function while it
        // is still running.
        const TShellNotifyReceiver receiver = it->fReceiver;
        try {
            receiver(notification);
        } catch (const std::exception &error) {
            // Caught for each receiver, so that one that throws does not keep the notification
            // from the others.
            qCritical("Change notification: a receiver raised: %s", error.what());
        } catch (...) {
            qCritical("Change notification: a receiver raised");
        }
    }
}

// The global object

namespace zelvochangenotify {
TZelvoChangeNotify *GlobalNotify = nullptr;
} // namespace zelvochangenotify

TZelvoChangeNotify &GlobalChangeNotify()
{
    if (!zelvochangenotify::GlobalNotify) {
        zelvochangenotify::GlobalNotify = new TZelvoChangeNotify;
        static bool cleanUpAdded = false;
        // The routine is added once, even if the object is freed and made again. Without an
        // application object the flag stays unset, and a later creation tries again.
        if (QCoreApplication::instance() && !std::exchange(cleanUpAdded, true))
            qAddPostRoutine(FreeGlobalChangeNotify);
    }
    return *zelvochangenotify::GlobalNotify;
}

bool GlobalChangeNotifyAssigned()
{
    return zelvochangenotify::GlobalNotify != nullptr;
}

void FreeGlobalChangeNotify()
{
    // The pointer is null before the destructor runs, so GlobalChangeNotifyAssigned already
    // answers false during it. A second call deletes null, which does nothing.
    delete std::exchange(zelvochangenotify::GlobalNotify, nullptr);
}

quint32 RegisterShellChangeNotify(TZelvoChangeNotify::TShellNotifyReceiver receiver)
{
    return GlobalChangeNotify().Register(std::move(receiver));
}

void UnregisterShellChangeNotify(quint32 registrationId)
{
    GlobalChangeNotify().Unregister(registrationId);
}
