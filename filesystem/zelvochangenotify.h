#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QTimer;
class TZelvoFile;
namespace Platform {
class InotifyPlacement;
class InotifyWatcher;
class MountWatcher;
struct InotifyEvent;
} // namespace Platform

// What a change notification says happened. The values are the classic shell event codes, so a
// notification's key (see TZelvoContainers::ShellNotify) reads the same as ever.
enum TZelvoShellEvent : quint32 {
    sceRenameItem = 0x1,
    sceCreate = 0x2,
    sceDelete = 0x4,
    sceMkDir = 0x8,
    sceRmDir = 0x10,
    sceMediaInserted = 0x20,
    sceMediaRemoved = 0x40,
    sceDriveRemoved = 0x80,
    sceDriveAdd = 0x100,
    sceNetShare = 0x200,
    sceNetUnshare = 0x400,
    sceAttributes = 0x800,
    sceUpdateDir = 0x1000,
    sceUpdateItem = 0x2000,
    sceServerDisconnect = 0x4000,
    sceUpdateImage = 0x8000,
    sceRenameFolder = 0x20000,
    // Set on notifications that come from the file system itself rather than from a program.
    sceInterrupt = 0x80000000u
};

// One change notification: the event and the one or two items it names, each given by its path in
// the namespace (a disk path, or a place such as "Shell:/Trash"; see zelvoshellfiles.h).
struct TZelvoShellNotification
{
    quint32 Event = 0; // a TZelvoShellEvent, possibly with sceInterrupt
    QString Item1;
    QString Item2; // the new path of a rename; empty for events about one item
    // The bytes of a disk path whose text cannot give them back (a name that is not UTF-8);
    // empty otherwise.
    QByteArray RawItem1;
    QByteArray RawItem2;
};

// Change notification of the program: what other programs do to files, and volumes that come and
// go, reach whoever registered, as TZelvoShellNotification values that the change hub decodes
// into change reports (TZelvoContainers::ShellNotify).
//
// - The main window registers once (RegisterShellChangeNotify) and hands every notification it
//   receives to the hub; it unregisters when it closes.
// - The views say which folders they show: WatchFolder when a view starts showing a folder,
//   UnwatchFolder when it stops (counted per path, so two views on one folder share one watch).
//   WatchFolder of a counted path watches it again when its watch ended (the folder was deleted
//   and made anew), so a view re-asserts its watch with WatchFolder before UnwatchFolder.
//   Places that are not on the disk ("Shell:/Computer") may be named too and cost nothing.
// - While a registration stands, the desktop folder and every folder named by a view are watched
//   (inotify, not recursive), and the mount table is watched: a mount or unmount refreshes the
//   drive list (again after its 250 ms pause when it was refreshed too recently) and becomes
//   sceDriveAdd / sceDriveRemoved (network volumes: sceNetShare / sceNetUnshare) for each volume
//   of the drive list that came or went.
//
// Events from the file system: a new entry sceCreate / sceMkDir, a removed one sceDelete /
// sceRmDir (moving in from or out to a folder not watched counts as the same), a rename within or
// between watched folders sceRenameItem / sceRenameFolder with both paths, a file written and
// closed sceUpdateItem, changed attributes sceAttributes; a watched folder that goes sceRmDir of
// itself, followed by sceUpdateDir of it when a folder was made anew there (it is watched again);
// events the kernel had to drop sceUpdateDir without a path (everything may have changed).
//
// Main thread only.
class TZelvoChangeNotify : public QObject
{
    Q_OBJECT

public:
    using TShellNotifyReceiver = std::function<void(const TZelvoShellNotification &notification)>;

    explicit TZelvoChangeNotify(QObject *parent = nullptr);
    ~TZelvoChangeNotify() override;

    // A registration id (never 0), or 0 when nothing can be watched (the kernel refused an
    // inotify instance) or receiver is empty.
    quint32 Register(TShellNotifyReceiver receiver);
    // Ends a registration; an unknown id does nothing. The watches end with the last one.
    void Unregister(quint32 registrationId);
    bool Registered() const { return !fReceivers.empty(); }

    void WatchFolder(const QString &path);
    void UnwatchFolder(const QString &path);
    // The same for the folder item a view shows (a disk folder by the bytes of its path).
    void WatchFolder(const TZelvoFile &folderItem);
    void UnwatchFolder(const TZelvoFile &folderItem);
    // The same by the bytes WatchPathOf gives (a view keeps them, not the item).
    void WatchFolderPath(const QByteArray &path) { watch(path); }
    void UnwatchFolderPath(const QByteArray &path) { unwatch(path); }
    // WatchFolderPath for a view about to list the folder on a listing thread, which places the
    // watch (InotifyPlacement::place) before it reads the folder: the kernel's first watch of a
    // large folder takes long, and the window's thread does not wait for it. Until the placement
    // is registered the folder's mark is 0. Null when there is nothing to place (the folder is
    // watched already, or cannot be): then it is as after WatchFolderPath. Ended by
    // UnwatchFolderPath and then DropPlacement.
    std::shared_ptr<Platform::InotifyPlacement> WatchFolderPathPlaced(const QByteArray &path);
    // A view is done with its placement: one not begun never will be, and a folder still shown
    // is then watched here.
    void DropPlacement(const std::shared_ptr<Platform::InotifyPlacement> &placement);
    // What a folder item is watched by: a disk folder's path bytes, else its path as text.
    static QByteArray WatchPathOf(const TZelvoFile &folderItem);
    // Moves whenever something may have changed in a folder watched for a view (see
    // Platform::InotifyWatcher::changeMark); 0 when nothing vouches for it.
    quint64 FolderMark(const QByteArray &path) const;
    // The names in such a folder that may have changed after its mark was mark (see
    // Platform::InotifyWatcher::changedSince); false when that is not known.
    bool FolderChangesSince(const QByteArray &path, quint64 mark, QList<QByteArray> &names) const;
    // The folders watched through the file system now (the desktop among them), as text.
    QStringList WatchedFolders() const;

    // The desktop folder to watch; by default the user's desktop folder (GetDesktopFolderPath).
    // Tests point it elsewhere.
    void SetDesktopFolder(const QString &path);
    // The mount table to watch (tests); takes effect with the next first registration.
    void SetMountInfoFile(const QString &fileName);

    // The mount table changed: refresh the drive list and report the volumes that came and went.
    // Called by the mount watcher; public for tests that change the table without mounting.
    void MountsChanged();

private:
    void startWatching();
    void stopWatching();
    void watchBytes(const QByteArray &path);
    void unwatchBytes(const QByteArray &path);
    void watch(const QByteArray &path);
    void unwatch(const QByteArray &path);
    void inotifyEvents(const QList<Platform::InotifyEvent> &events);
    void placementEnded(const QByteArray &path, int error);
    void placementGone(const QByteArray &path);
    static void warnUnwatched(const QByteArray &path, int error);
    // A watched folder went: watched again when a folder is there anew and still shown.
    void folderGone(const QByteArray &path);
    void refreshDrives();
    void send(quint32 event, const QByteArray &item1, const QByteArray &item2 = QByteArray());
    // The listed volumes of the drive list: mount point -> whether on the network.
    static QHash<QString, bool> listedVolumes();

    struct TRegistration
    {
        quint32 fId = 0;
        TShellNotifyReceiver fReceiver;
    };

    std::vector<TRegistration> fReceivers;
    quint32 fNextId = 1;
    QHash<QByteArray, int> fShownFolders; // path bytes -> number of views showing it
    QHash<QByteArray, int> fPlacing;      // path bytes -> placements not registered yet
    QByteArray fDesktopFolder;            // empty: the user's desktop at registration
    QByteArray fWatchedDesktop;           // the desktop folder watched now
    QString fMountInfoFile;
    Platform::InotifyWatcher *fWatcher = nullptr;
    Platform::MountWatcher *fMountWatcher = nullptr;
    QTimer *fDriveRetry = nullptr;
    QHash<QString, bool> fVolumes; // the drive list's volumes at the last refresh
};

// The program's change notification, made on first use (main thread).
TZelvoChangeNotify &GlobalChangeNotify();
// Whether it was made (and not freed since): views that go late need not make it again.
bool GlobalChangeNotifyAssigned();
// Frees it (module shut-down).
void FreeGlobalChangeNotify();

// The registration of the main window: see TZelvoChangeNotify::Register and Unregister.
quint32 RegisterShellChangeNotify(TZelvoChangeNotify::TShellNotifyReceiver receiver);
void UnregisterShellChangeNotify(quint32 registrationId);
