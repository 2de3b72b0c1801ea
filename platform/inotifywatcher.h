#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>

class QSocketNotifier;
class QTimer;

namespace Platform {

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
    QList<QByteArray> paths() const;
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

private:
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
