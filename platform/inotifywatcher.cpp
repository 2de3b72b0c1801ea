#include "platform/inotifywatcher.h"

#include "platform/mountinfo.h"

#include <QFile>
#include <QSet>

#include <QSocketNotifier>
#include <QTimer>

#include <poll.h>
#include <sys/inotify.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace Platform {

namespace {

constexpr quint32 kInotifyWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO
                                      | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF
                                      | IN_ONLYDIR
                                      | IN_EXCL_UNLINK
                                      // Reported by nobody; it only moves the folder's mark.
                                      | IN_MODIFY;

// File systems whose every change passes through this kernel's inotify (not network ones, FUSE,
// or overlays, whose lower layers change unseen).
bool reportsEveryChange(const QString &fsType)
{
    static const QStringList kExact = {QStringLiteral("ext2"),
                                       QStringLiteral("ext3"),
                                       QStringLiteral("ext4"),
                                       QStringLiteral("xfs"),
                                       QStringLiteral("btrfs"),
                                       QStringLiteral("tmpfs"),
                                       QStringLiteral("ramfs"),
                                       QStringLiteral("f2fs"),
                                       QStringLiteral("vfat"),
                                       QStringLiteral("exfat"),
                                       QStringLiteral("ntfs3"),
                                       QStringLiteral("jfs"),
                                       QStringLiteral("reiserfs"),
                                       QStringLiteral("zfs"),
                                       QStringLiteral("bcachefs")};
    return kExact.contains(fsType);
}

// The device of a watch's folder as the kernel lists the inotify descriptor's watches: nothing
// here may wait for a server, as a statfs on a dead network mount would.
bool watchDevice(int fd, int wd, int &major, int &minor)
{
    QFile info(QStringLiteral("/proc/self/fdinfo/%1").arg(fd));
    if (!info.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wanted = "inotify wd:" + QByteArray::number(wd, 16) + ' ';
    for (const QByteArray &line : info.readAll().split('\n')) {
        if (!line.startsWith(wanted))
            continue;
        const qsizetype at = line.indexOf(" sdev:");
        if (at < 0)
            return false;
        bool ok = false;
        const quint32 device = line.mid(at + 6, line.indexOf(' ', at + 6) - at - 6).toUInt(&ok, 16);
        // The kernel's own encoding: 12 bits of major above 20 bits of minor.
        major = int(device >> 20);
        minor = int(device & 0xFFFFF);
        return ok;
    }
    return false;
}

bool watchSeesEveryChange(int fd, int wd)
{
    int major = 0;
    int minor = 0;
    if (!watchDevice(fd, wd, major, minor))
        return false;
    for (const MountEntry &mount : ReadMountInfo()) {
        if (mount.major == major && mount.minor == minor)
            return reportsEveryChange(mount.fsType);
    }
    return false;
}

QByteArray inotifyCleanFolder(const QByteArray &folder)
{
    QByteArray path = folder;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

QByteArray inotifyJoin(const QByteArray &folder, const QByteArray &name)
{
    return folder == "/" ? folder + name : folder + '/' + name;
}

// Events of watches not registered yet kept while placements are under way; beyond this many the
// rest counts as lost, as with the kernel's own overflow.
constexpr qsizetype kMostUnknownHeld = 65536;

} // namespace

// The inotify instance, shared by the watcher and its placements: a placement under way when the
// watcher goes keeps the descriptor, so that its number is never another file's.
struct InotifyPlacement::Shared
{
    explicit Shared(int descriptor)
        : fd(descriptor)
    {}
    ~Shared() { ::close(fd); }
    Q_DISABLE_COPY_MOVE(Shared)

    const int fd;
    std::mutex lock;
    InotifyWatcher *watcher = nullptr; // guarded by lock; null once it went
};

InotifyPlacement::InotifyPlacement(std::shared_ptr<Shared> shared, QByteArray folder)
    : folder(std::move(folder))
    , fShared(std::move(shared))
{}

void InotifyPlacement::place()
{
    int expected = Waiting;
    if (!fState.compare_exchange_strong(expected, Placing))
        return;
    const QByteArray path = inotifyCleanFolder(folder);
    fWd = inotify_add_watch(fShared->fd, path.constData(), kInotifyWatchMask);
    fError = fWd < 0 ? errno : 0;
    fState.store(Placed);
    std::lock_guard lock(fShared->lock);
    if (InotifyWatcher *watcher = fShared->watcher) {
        QMetaObject::invokeMethod(
            watcher,
            [watcher, self = shared_from_this()] { watcher->endPlacement(self); },
            Qt::QueuedConnection);
    }
}

InotifyWatcher::InotifyWatcher(QObject *parent)
    : QObject(parent)
    , fPairTimer(new QTimer(this))
    , fWriteQuiet(new QTimer(this))
{
    qRegisterMetaType<Platform::InotifyEvent>();
    qRegisterMetaType<QList<Platform::InotifyEvent>>();
    fPairTimer->setSingleShot(true);
    fPairTimer->setInterval(PairWaitMs);
    connect(fPairTimer, &QTimer::timeout, this, &InotifyWatcher::flushHeldMoves);
    fWriteQuiet->setSingleShot(true);
    fWriteQuiet->setInterval(WriteQuietMs);
    connect(fWriteQuiet, &QTimer::timeout, this, [this] {
        if (fNotifier)
            fNotifier->setEnabled(true);
    });

    fFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fFd < 0) {
        fLastError = errno;
        return;
    }
    fShared = std::make_shared<InotifyPlacement::Shared>(fFd);
    fShared->watcher = this;
    fNotifier = new QSocketNotifier(fFd, QSocketNotifier::Read, this);
    connect(fNotifier, &QSocketNotifier::activated, this, &InotifyWatcher::readEvents);
}

InotifyWatcher::~InotifyWatcher()
{
    if (fNotifier)
        fNotifier->setEnabled(false);
    if (fShared) {
        std::lock_guard lock(fShared->lock);
        fShared->watcher = nullptr;
    }
}

bool InotifyWatcher::addPath(const QByteArray &folder)
{
    if (fFd < 0 || folder.isEmpty())
        return false;
    const QByteArray path = inotifyCleanFolder(folder);
    if (fWatchByPath.contains(path))
        return true;
    const int wd = inotify_add_watch(fFd, path.constData(), kInotifyWatchMask);
    if (wd < 0) {
        fLastError = errno;
        return false;
    }
    // What happened before the watch is unknown to it.
    if (!fPathsByWatch.contains(wd)) {
        beginWatch(wd);
    }
    QList<QByteArray> &aliases = fPathsByWatch[wd];
    if (!aliases.contains(path))
        aliases.append(path);
    fWatchByPath.insert(path, wd);
    return true;
}

void InotifyWatcher::removePath(const QByteArray &folder)
{
    const QByteArray path = inotifyCleanFolder(folder);
    const auto found = fWatchByPath.constFind(path);
    if (found == fWatchByPath.constEnd())
        return;
    const int wd = *found;
    fWatchByPath.erase(found);
    QList<QByteArray> &aliases = fPathsByWatch[wd];
    aliases.removeAll(path);
    if (aliases.isEmpty()) {
        fPathsByWatch.remove(wd);
        fMarkByWatch.remove(wd);
        fChangesByWatch.remove(wd);
        fExactByWatch.remove(wd);
        fBornByWatch.remove(wd);
        inotify_rm_watch(fFd, wd);
        // A placement under way may have been given this very watch.
        if (fPendingPlacements > 0)
            fRemovedWhilePending.insert(wd);
    }
}

std::shared_ptr<InotifyPlacement> InotifyWatcher::startPlacement(const QByteArray &folder)
{
    if (!fShared || folder.isEmpty())
        return nullptr;
    ++fPendingPlacements;
    return std::shared_ptr<InotifyPlacement>(new InotifyPlacement(fShared, folder));
}

bool InotifyWatcher::cancelPlacement(const std::shared_ptr<InotifyPlacement> &placement)
{
    if (!placement || placement->fShared != fShared || placement->fEnded)
        return false;
    int expected = InotifyPlacement::Waiting;
    if (!placement->fState.compare_exchange_strong(expected, InotifyPlacement::Cancelled))
        return false;
    placement->fEnded = true;
    placementDone();
    return true;
}

void InotifyWatcher::endPlacement(const std::shared_ptr<InotifyPlacement> &placement)
{
    if (placement->fEnded || placement->fState.load() != InotifyPlacement::Placed)
        return;
    placement->fEnded = true;
    const QByteArray path = inotifyCleanFolder(placement->folder);
    int error = placement->fError;
    if (placement->fWd < 0) {
        fLastError = error;
    } else if (!fPlacementKeep || fPlacementKeep(path)) {
        registerPlaced(*placement);
        error = placement->fError;
    } else {
        if (!fPathsByWatch.contains(placement->fWd)) {
            inotify_rm_watch(fFd, placement->fWd);
            fRemovedWhilePending.insert(placement->fWd);
        }
        error = ECANCELED;
    }
    placementDone();
    Q_EMIT placementEnded(path, error);
}

void InotifyWatcher::beginWatch(int wd)
{
    markWatch(wd);
    fBornByWatch.insert(wd, fMarkByWatch.value(wd));
    fExactByWatch.insert(wd, watchSeesEveryChange(fFd, wd));
}

void InotifyWatcher::placementDone()
{
    // With none under way, nothing held can be claimed any more.
    if (--fPendingPlacements == 0) {
        fUnknownHeld.clear();
        fUnknownLost = false;
        fRemovedWhilePending.clear();
    }
}

void InotifyWatcher::registerPlaced(InotifyPlacement &placement)
{
    const QByteArray path = inotifyCleanFolder(placement.folder);
    int wd = placement.fWd;
    bool fresh = false;
    if (fRemovedWhilePending.contains(wd) && !fPathsByWatch.contains(wd)) {
        // Given up here after the kernel handed it out: that watch is dead. Placed again here.
        if (!addPath(path)) {
            placement.fError = fLastError;
            return;
        }
        wd = fWatchByPath.value(path);
    } else if (const auto known = fWatchByPath.constFind(path); known != fWatchByPath.constEnd()) {
        if (*known != wd && !fPathsByWatch.contains(wd)) {
            inotify_rm_watch(fFd, wd);
            fRemovedWhilePending.insert(wd);
        }
        wd = *known;
    } else {
        fresh = !fPathsByWatch.contains(wd);
        if (fresh) {
            beginWatch(wd);
        }
        fPathsByWatch[wd].append(path);
        fWatchByPath.insert(path, wd);
    }
    placement.fRegistered = true;
    placement.fError = 0;
    // Whatever changed after the kernel placed the watch is held, and marked after this.
    placement.fMark = fExactByWatch.value(wd) ? fBornByWatch.value(wd) : 0;
    if (fresh)
        replayHeld(wd);
}

void InotifyWatcher::replayHeld(int wd)
{
    QList<RawEvent> raw;
    if (fUnknownLost) {
        // Some may have been this watch's.
        markWatch(wd);
        RawEvent lost;
        lost.mask = IN_Q_OVERFLOW;
        raw.append(lost);
    }
    for (qsizetype i = 0; i < fUnknownHeld.size();) {
        if (fUnknownHeld[i].wd != wd) {
            ++i;
            continue;
        }
        RawEvent item = fUnknownHeld.takeAt(i);
        markWatch(wd, item.name);
        if (item.mask != IN_MODIFY)
            raw.append(std::move(item));
    }
    const QList<InotifyEvent> events = decode(std::move(raw), false);
    if (!events.isEmpty())
        Q_EMIT eventsReady(events);
}

void InotifyWatcher::markWatch(int wd, const QByteArray &name)
{
    const quint64 mark = ++fLastMark;
    fMarkByWatch.insert(wd, mark);
    TChangeLog &log = fChangesByWatch[wd];
    if (name.isEmpty()) {
        log.floor = mark;
        log.names.clear();
        return;
    }
    // A file written on and on is one name, its newest mark.
    if (!log.names.isEmpty() && log.names.constLast().second == name) {
        log.names.last().first = mark;
        return;
    }
    if (log.names.size() >= KeptChanges)
        log.floor = log.names.takeFirst().first;
    log.names.append({mark, name});
}

bool InotifyWatcher::changedSince(const QByteArray &folder,
                                  quint64 mark,
                                  QList<QByteArray> &names) const
{
    names.clear();
    const int wd = fWatchByPath.value(inotifyCleanFolder(folder), -1);
    if (mark == 0 || changeMark(folder) == 0)
        return false;
    const auto found = fChangesByWatch.constFind(wd);
    if (found == fChangesByWatch.constEnd() || mark < found->floor)
        return false;
    const TChangeLog &log = *found;
    QSet<QByteArray> seen;
    for (const auto &[at, name] : log.names) {
        if (at > mark && !seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    }
    return true;
}

quint64 InotifyWatcher::changeMark(const QByteArray &folder) const
{
    const int wd = fWatchByPath.value(inotifyCleanFolder(folder), -1);
    if (wd < 0)
        return 0;
    pollfd pending{fFd, POLLIN, 0};
    if (!fExactByWatch.value(wd) || ::poll(&pending, 1, 0) != 0)
        return 0;
    return fMarkByWatch.value(wd);
}

QList<QByteArray> InotifyWatcher::paths() const
{
    return fWatchByPath.keys();
}

bool InotifyWatcher::watches(const QByteArray &folder) const
{
    return fWatchByPath.contains(inotifyCleanFolder(folder));
}

QList<QByteArray> InotifyWatcher::pathsOf(int wd) const
{
    return fPathsByWatch.value(wd);
}

void InotifyWatcher::forgetWatch(int wd)
{
    const QList<QByteArray> aliases = fPathsByWatch.take(wd);
    fMarkByWatch.remove(wd);
    fChangesByWatch.remove(wd);
    fExactByWatch.remove(wd);
    fBornByWatch.remove(wd);
    for (const QByteArray &path : aliases)
        fWatchByPath.remove(path);
    if (fPendingPlacements > 0)
        fRemovedWhilePending.insert(wd);
}

void InotifyWatcher::readEvents()
{
    QList<RawEvent> raw = std::exchange(fHeld, {});
    fPairTimer->stop();

    // A few buffers per wake-up at most: a folder that never stops changing must not keep the
    // thread here; the notifier wakes it again for the rest.
    alignas(struct inotify_event) char buffer[64 * 1024];
    bool writesAlone = true;
    bool anything = false;
    for (int reads = 0; reads < 16; ++reads) {
        const ssize_t length = ::read(fFd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break; // EAGAIN: drained
        for (ssize_t offset = 0; offset + ssize_t(sizeof(inotify_event)) <= length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            RawEvent item;
            item.wd = event->wd;
            item.mask = event->mask;
            item.cookie = event->cookie;
            if (event->len > 0)
                item.name = QByteArray(event->name, int(strnlen(event->name, event->len)));
            offset += ssize_t(sizeof(inotify_event)) + ssize_t(event->len);
            anything = true;
            if (item.mask & IN_Q_OVERFLOW) {
                for (auto watch = fPathsByWatch.cbegin(); watch != fPathsByWatch.cend(); ++watch)
                    markWatch(watch.key());
                if (fPendingPlacements > 0)
                    fUnknownLost = true;
            } else if (fPathsByWatch.contains(item.wd)) {
                markWatch(item.wd, item.name);
            } else if (fPendingPlacements > 0) {
                // Perhaps a watch placed on another thread and not registered yet: held for it.
                if (item.mask != IN_MODIFY)
                    writesAlone = false;
                if (fUnknownHeld.size() < kMostUnknownHeld)
                    fUnknownHeld.append(std::move(item));
                else
                    fUnknownLost = true;
                continue;
            }
            // A write alone only moves the mark: reported is the file's close.
            if (item.mask != IN_MODIFY) {
                writesAlone = false;
                raw.append(std::move(item));
            }
        }
    }
    if (anything && writesAlone) {
        fNotifier->setEnabled(false);
        fWriteQuiet->start();
    }
    const QList<InotifyEvent> events = decode(std::move(raw), true);
    if (!fHeld.isEmpty())
        fPairTimer->start();
    if (!events.isEmpty())
        Q_EMIT eventsReady(events);
}

void InotifyWatcher::flushHeldMoves()
{
    const QList<InotifyEvent> events = decode(std::exchange(fHeld, {}), false);
    if (!events.isEmpty())
        Q_EMIT eventsReady(events);
}

QList<InotifyEvent> InotifyWatcher::decode(QList<RawEvent> raw, bool holdTail)
{
    // Pair the halves of each move by cookie, wherever the partner lies in the list.
    // A cookie is used once per move, so the first free second half after the first half is its.
    QList<int> partner(raw.size(), -1);
    QHash<quint32, QList<int>> secondHalves; // cookie -> "moved to" positions, in order
    for (int j = 0; j < raw.size(); ++j) {
        if ((raw[j].mask & IN_MOVED_TO) && raw[j].cookie != 0)
            secondHalves[raw[j].cookie].append(j);
    }
    for (int i = 0; i < raw.size(); ++i) {
        if (!(raw[i].mask & IN_MOVED_FROM) || raw[i].cookie == 0)
            continue;
        const auto found = secondHalves.find(raw[i].cookie);
        if (found == secondHalves.end())
            continue;
        QList<int> &candidates = found.value();
        while (!candidates.isEmpty() && candidates.first() < i)
            candidates.removeFirst();
        if (candidates.isEmpty())
            continue;
        const int j = candidates.takeFirst();
        partner[i] = j;
        partner[j] = i;
    }
    // Unpaired "moved from" halves at the very end may still get their partner with the next read:
    // keep them back, so that what follows them keeps its order.
    qsizetype end = raw.size();
    if (holdTail) {
        while (end > 0 && (raw[end - 1].mask & IN_MOVED_FROM) && partner[end - 1] < 0)
            --end;
        fHeld = raw.mid(end);
    }

    QList<InotifyEvent> events;
    auto add = [&events](InotifyEvent::Kind kind,
                         const QByteArray &path,
                         const QByteArray &newPath,
                         bool directory) {
        InotifyEvent event;
        event.kind = kind;
        event.path = path;
        event.newPath = newPath;
        event.directory = directory;
        events.append(event);
    };

    QList<int> ignored;
    for (qsizetype i = 0; i < end; ++i) {
        const RawEvent &e = raw[i];
        if (e.mask & IN_Q_OVERFLOW) {
            add(InotifyEvent::Overflow, QByteArray(), QByteArray(), false);
            continue;
        }
        if (e.mask & IN_IGNORED) {
            ignored.append(e.wd);
            continue;
        }
        const QList<QByteArray> folders = pathsOf(e.wd);
        if (folders.isEmpty())
            continue; // a watch given up meanwhile
        const bool directory = e.mask & IN_ISDIR;
        if (e.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
            for (const QByteArray &folder : folders)
                add(InotifyEvent::FolderGone, folder, QByteArray(), true);
            // A moved folder keeps its watch under its new name, which is unknown here.
            if (e.mask & IN_MOVE_SELF) {
                for (const QByteArray &folder : folders)
                    removePath(folder);
            } else {
                // The kernel ends this watch (its "ignored" may come with a later read): the
                // path is free at once for a folder made anew there.
                forgetWatch(e.wd);
            }
            continue;
        }
        if (e.name.isEmpty())
            continue; // about the watched folder itself
        const QByteArray &name = e.name;
        InotifyEvent::Kind kind;
        if (e.mask & IN_CREATE) {
            kind = InotifyEvent::Created;
        } else if (e.mask & IN_DELETE) {
            kind = InotifyEvent::Deleted;
        } else if (e.mask & IN_MOVED_FROM) {
            const int j = partner[i];
            if (j < 0) {
                kind = InotifyEvent::Deleted; // moved to a folder not watched
            } else {
                const QList<QByteArray> targets = pathsOf(raw[j].wd);
                const QByteArray &newName = raw[j].name;
                if (targets.isEmpty()) {
                    kind = InotifyEvent::Deleted;
                } else {
                    for (const QByteArray &folder : folders) {
                        // Aliases of one folder rename within themselves.
                        const QByteArray target = raw[j].wd == e.wd ? folder : targets.first();
                        add(InotifyEvent::Renamed,
                            inotifyJoin(folder, name),
                            inotifyJoin(target, newName),
                            directory);
                    }
                    continue;
                }
            }
        } else if (e.mask & IN_MOVED_TO) {
            if (partner[i] >= 0 && !pathsOf(raw[partner[i]].wd).isEmpty())
                continue;                 // reported with its first half
            kind = InotifyEvent::Created; // moved in from a folder not watched
        } else if (e.mask & IN_CLOSE_WRITE) {
            kind = InotifyEvent::Changed;
        } else if (e.mask & IN_ATTRIB) {
            kind = InotifyEvent::Attributes;
        } else {
            continue;
        }
        for (const QByteArray &folder : folders)
            add(kind, inotifyJoin(folder, name), QByteArray(), directory);
    }
    for (const int wd : std::as_const(ignored))
        forgetWatch(wd);
    return events;
}

} // namespace Platform
