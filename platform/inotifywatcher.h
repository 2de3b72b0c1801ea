#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <atomic>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace Platform {

class InotifyWatcher;

// A folder's watch placed by another thread than the watcher's: the kernel's first watch of a
// folder walks every entry of it that it keeps in memory, some 80 ms for a million. Made by
// InotifyWatcher::startPlacement, placed once by any thread, registered on the watcher's thread
// in an event posted there. A watcher that went meanwhile leaves nothing behind: its inotify
// instance closes with the last placement.
class InotifyPlacement : public std::enable_shared_from_this<InotifyPlacement>
{
public:
    // Any thread: adds the kernel's watch and posts its registration; does nothing when cancelled
    // or placed before.
    void place();

    const QByteArray folder;
    // Watcher's thread, once registered: whether it is watched, and its mark then (0 when the
    // watch cannot vouch for its folder; see InotifyWatcher::changeMark). Changes after the kernel
    // placed the watch have later marks, also those that came before the registration.
    bool registered() const { return fRegistered; }
    quint64 mark() const { return fMark; }
    int error() const { return fError; }

private:
    friend class InotifyWatcher;
    struct Shared;
    enum State { Waiting, Placing, Placed, Cancelled };

    InotifyPlacement(std::shared_ptr<Shared> shared, QByteArray folder);

    const std::shared_ptr<Shared> fShared;
    std::atomic<int> fState{Waiting};
    int fWd = -1;   // written by the placing thread before the registration is posted
    int fError = 0; // likewise; 0 once registered
    bool fRegistered = false;
    bool fEnded = false; // watcher's thread: registered, refused or cancelled
    quint64 fMark = 0;
};

// One change in a watched folder, decoded from the kernel's events.
struct InotifyEvent
{
    enum Kind {
        Created,    // an entry appeared (made here, or moved in from an unwatched folder)
        Deleted,    // an entry went (removed, or moved out to an unwatched folder)
        Renamed,    // moved from path to newPath, both in watched folders
        Changed,    // a file written by someone was closed
        Attributes, // mode, owner, times or links of an entry changed
        FolderGone, // the watched folder itself was removed, moved away or unmounted
        Overflow    // the kernel dropped events: every watched folder may have changed
    };

    Kind kind = Created;
    QByteArray path;    // the entry (FolderGone: the watched folder); empty for Overflow
    QByteArray newPath; // Renamed only
    bool directory = false;
};

// Watches folders (not recursively) through inotify and reports their changes on the thread
// that owns it, in the kernel's order. Paths are bytes, so names that are not UTF-8 work too. A
// rename is reported once, with both paths, when both folders are watched: the two halves the
// kernel reports are paired by their cookie, also across two reads (a half left over at the end of
// a read waits up to PairWaitMs for its partner, and counts as moved away when none comes). One
// folder reached through two paths is reported under each of them. A watched folder that goes
// (FolderGone) is no longer watched: addPath watches a folder made anew under its path.
class InotifyWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int PairWaitMs = 20;
    // A read that found writes alone is followed by a pause this long: a file written on and on
    // would otherwise wake the thread for every write. The kernel folds the repeats meanwhile.
    static constexpr int WriteQuietMs = 100;

    explicit InotifyWatcher(QObject *parent = nullptr);
    ~InotifyWatcher() override;

    // Whether the kernel gave an inotify instance (it may refuse: a limit of instances reached).
    bool isValid() const { return fFd >= 0; }
    // Starts watching a folder; true when it is watched (also when it already was). False for a
    // path that is no folder or that the kernel refuses (errno in lastError).
    bool addPath(const QByteArray &folder);
    void removePath(const QByteArray &folder);
    // A watch of folder that another thread places (see InotifyPlacement). Until it is
    // registered the events of descriptors not known here are held back, and those of the new
    // watch are reported after its registration. keep, when set, says at the registration
    // whether the folder is still wanted; a watch nobody wants is given up again.
    std::shared_ptr<InotifyPlacement> startPlacement(const QByteArray &folder);
    void setPlacementKeep(std::function<bool(const QByteArray &folder)> keep)
    {
        fPlacementKeep = std::move(keep);
    }
    // A placement that has not begun never will (true); false when under way or over.
    bool cancelPlacement(const std::shared_ptr<InotifyPlacement> &placement);
    int pendingPlacements() const { return fPendingPlacements; }
    QList<QByteArray> paths() const;
    bool watches(const QByteArray &folder) const;
    int lastError() const { return fLastError; }
    // A mark that moves on whatever may have changed a watched folder: any event about it (a
    // write to a file still open too), lost events, a new watch. 0 when it cannot vouch: not
    // watched, events not yet read, or a file system whose changes do not all reach the kernel
    // here (network, FUSE, overlay). Two equal non-zero marks mean nothing in the folder changed
    // in between, but for what no file system reports: writes through a memory mapping, or
    // through a hard link in another folder.
    quint64 changeMark(const QByteArray &folder) const;
    // The names of the entries of a watched folder that may have changed after mark (one of its
    // marks) up to its mark now: false when that is not known (no mark now, too many changes
    // since, or a change of the folder as a whole).
    bool changedSince(const QByteArray &folder, quint64 mark, QList<QByteArray> &names) const;
    // Names kept per watch for changedSince; older ones are forgotten.
    static constexpr int KeptChanges = 1024;

Q_SIGNALS:
    // Everything read at one wake-up, oldest first.
    void eventsReady(const QList<Platform::InotifyEvent> &events);
    // A placement came back: watched (error 0), refused by the kernel (its errno), or not wanted
    // any more (ECANCELED).
    void placementEnded(const QByteArray &folder, int error);

private:
    friend class InotifyPlacement;

    struct RawEvent
    {
        int wd = -1;
        quint32 mask = 0;
        quint32 cookie = 0;
        QByteArray name;
    };

    void readEvents();
    void flushHeldMoves();
    // Decodes raw events; unpaired move halves at the tail stay in fHeld when holdTail.
    QList<InotifyEvent> decode(QList<RawEvent> raw, bool holdTail);
    void forgetWatch(int wd);
    // Moves a watch's mark for a change of the entry name, or of anything when name is empty.
    void markWatch(int wd, const QByteArray &name = QByteArray());
    QList<QByteArray> pathsOf(int wd) const;
    void endPlacement(const std::shared_ptr<InotifyPlacement> &placement);
    void registerPlaced(InotifyPlacement &placement);
    // A new watch's first mark, the mark it began with and whether it sees every change.
    void beginWatch(int wd);
    void placementDone();
    // The events of a watch that came before it was registered, as if read now.
    void replayHeld(int wd);

    std::shared_ptr<InotifyPlacement::Shared> fShared; // the inotify instance, with placements
    std::function<bool(const QByteArray &)> fPlacementKeep;
    int fPendingPlacements = 0;
    QList<RawEvent> fUnknownHeld;     // of descriptors not known, while placements are pending
    bool fUnknownLost = false;        // more came than are held, or the kernel dropped some
    QSet<int> fRemovedWhilePending;   // watches given up while a placement may have got one
    QHash<int, quint64> fBornByWatch; // the mark each watch began with

    int fFd = -1;
    QSocketNotifier *fNotifier = nullptr;
    QTimer *fPairTimer = nullptr;
    QTimer *fWriteQuiet = nullptr;
    QHash<int, QList<QByteArray>> fPathsByWatch; // watch descriptor -> the folders it stands for
    QHash<QByteArray, int> fWatchByPath;
    QList<RawEvent> fHeld; // move halves waiting for their partner
    QHash<int, quint64> fMarkByWatch;
    struct TChangeLog
    {
        quint64 floor = 0; // what changed up to this mark is not known by name
        QList<std::pair<quint64, QByteArray>> names; // oldest first
    };
    QHash<int, TChangeLog> fChangesByWatch;
    QHash<int, bool> fExactByWatch; // whether its file system reports every change
    quint64 fLastMark = 0;
    int fLastError = 0;
};

} // namespace Platform

Q_DECLARE_METATYPE(Platform::InotifyEvent)
