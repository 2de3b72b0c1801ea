#include "foundation/tpathprobe.h"

#include "foundation/tmainthreadcallqueue.h"
#include "foundation/tservershares.h"
#include "foundation/tzelvodriveinfo.h"
#include "foundation/tzelvodrives.h"
#include "platform/filesystemtypes.h"
#include "platform/mountinfo.h"
#include "platform/pathstat.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <sys/statvfs.h>

namespace tpathprobe {

// As the kernel: a path that passes more links than this leads nowhere.
constexpr int MaxLinks = 40;

// The hourglass while the main thread of a program with windows waits.
class TBusyCursor
{
public:
    TBusyCursor()
        : fActive(TMainThreadCallQueue::IsMainThread()
                  && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    {
        if (fActive)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~TBusyCursor()
    {
        if (fActive)
            QGuiApplication::restoreOverrideCursor();
    }
    TBusyCursor(const TBusyCursor &) = delete;
    TBusyCursor &operator=(const TBusyCursor &) = delete;

private:
    const bool fActive;
};

QString joinPath(const QString &folder, const QString &name)
{
    return folder == u"/" ? folder + name : folder + u'/' + name;
}

QString parentPath(const QString &folder)
{
    const qsizetype slash = folder.lastIndexOf(u'/');
    return slash > 0 ? folder.left(slash) : QStringLiteral("/");
}

} // namespace tpathprobe

TVolumeSpace ReadVolumeSpace(const QString &path)
{
    // statvfs alone: the status line asks every half second, and a QStorageInfo reads the whole
    // mount table and the device labels for each answer.
    struct statvfs volume = {};
    TVolumeSpace space;
    if (::statvfs(QFile::encodeName(path).constData(), &volume) != 0)
        return space;
    space.Free = qint64(volume.f_bavail) * qint64(volume.f_frsize);
    space.Size = qint64(volume.f_blocks) * qint64(volume.f_frsize);
    space.Known = space.Free >= 0 && space.Size >= 0;
    return space;
}

TPathProbe::TPathProbe(TZelvoDrives &drives,
                       std::shared_ptr<TServerShares> shares,
                       TTickCountFunction tickCount,
                       TPathProbeFunction probe,
                       TVolumeSpaceFunction space)
    : fDrives(drives)
    , fShares(std::move(shares))
    , fTickCount(std::move(tickCount))
    , fProbe(std::move(probe))
    , fSpace(std::move(space))
{}

void TPathProbe::SetWaitLimits(int quickMs, int normalMs)
{
    fQuickWaitMs = quickMs;
    fNormalWaitMs = normalMs;
}

quint32 TPathProbe::tick() const
{
    return fTickCount ? fTickCount() : ZelvoTickCount();
}

TPathProbe::TProbeTarget TPathProbe::resolve(const QString &path) const
{
    const QList<Platform::MountEntry> mounts = fDrives.Mounts();
    // The mount point of the volume holding p when a look there may block, else empty.
    const auto blockingRoot = [&mounts](const QString &p) {
        const Platform::MountEntry mount = Platform::FindMountOfPath(mounts, p);
        return !mount.mountPoint.isEmpty() && Platform::MayBlockIndefinitely(mount.fsType)
                   ? mount.mountPoint
                   : QString();
    };
    const auto boundedTarget = [](const QString &root, const QString &at, const QStringList &rest) {
        QString resolved = at;
        for (const QString &part : rest)
            resolved = tpathprobe::joinPath(resolved, part);
        return TProbeTarget{true, root, resolved};
    };

    QString current = QStringLiteral("/");
    if (const QString root = blockingRoot(current); !root.isEmpty())
        return boundedTarget(root, path, {});
    // Walk the path as the kernel would, one entry at a time, so that a link is followed before
    // anything beyond it is looked at, and stop in front of a volume that may block.
    QStringList pending = path.split(u'/', Qt::SkipEmptyParts);
    int links = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == u".")
            continue;
        if (part == u"..") {
            // current holds no links, so its parent is the textual one.
            current = tpathprobe::parentPath(current);
            continue;
        }
        const QString next = tpathprobe::joinPath(current, part);
        if (const QString root = blockingRoot(next); !root.isEmpty())
            return boundedTarget(root, next, pending);
        const Platform::PathStatus entry = Platform::LStatPath(next);
        if (!entry.exists)
            break; // nothing beyond can be reached: the direct test answers
        if (!entry.symLink) {
            current = next;
            continue;
        }
        const QString target = Platform::ReadSymLink(next);
        if (target.isEmpty() || ++links > tpathprobe::MaxLinks)
            break;
        pending = target.split(u'/', Qt::SkipEmptyParts) + pending;
        if (target.startsWith(u'/')) {
            current = QStringLiteral("/");
            if (const QString root = blockingRoot(current); !root.isEmpty())
                return boundedTarget(root, current, pending);
        }
    }
    return TProbeTarget{false, QString(), path};
}

TPathExistsResult
TPathProbe::PathExists(const QString &path, TPathExistsFileType fileType, bool quick)
{
    if (path.isEmpty() || path == u"\\" || path == u"." || path == u"..")
        return perNoPath;

    bool accessDenied = false;
    if (path.startsWith(u'/')) {
        // A mount made since the last refresh must not be taken for a local folder.
        fDrives.Refresh();

        const QString cleanPath = QDir::cleanPath(path);
        TZelvoDriveInfo *drive = fDrives.GetDriveByPath(cleanPath);
        if (drive != fDrives.NoDriveInfo() && drive->MountPoint() == cleanPath) {
            const TZelvoDriveMode mode = drive->DriveMode();
            // The mount table answers for a mount point, except that a quick probe tests a
            // network volume, and an automount point is entered (which mounts it).
            if (drive->DriveType() != dtRemote || (!quick && mode == dmOnline))
                return mode == dmOnline ? perExists : perPathNotExist;
        }

        const TProbeTarget target = resolve(path);
        if (target.bounded) {
            if (quick) {
                const std::optional<bool> recent
                    = fShares->TakeRecent(target.root, tick(), RootCacheMs);
                if (recent.has_value() && !*recent)
                    return perRootNotExists;
            }
            return probeOnThread(target, fileType, quick, fProbe);
        }
    }
    return CheckPathExists(path, fileType, accessDenied) ? perExists : perPathNotExist;
}

TVolumeSpace TPathProbe::VolumeSpace(const QString &path)
{
    if (!path.startsWith(u'/'))
        return TVolumeSpace();
    fDrives.Refresh();
    const TProbeTarget target = resolve(path);
    if (!target.bounded)
        return fSpace ? fSpace(path) : ReadVolumeSpace(path);

    const std::optional<bool> recent = fShares->TakeRecent(target.root, tick(), RootCacheMs);
    if (recent.has_value() && !*recent)
        return TVolumeSpace();
    // Written by the probe thread before it publishes its outcome, read here only after the
    // outcome came: the slot's lock orders the two.
    auto found = std::make_shared<TVolumeSpace>();
    const TPathProbeFunction measure
        = [found, space = fSpace](const QString &, const QString &probedPath, TPathExistsFileType) {
              *found = space ? space(probedPath) : ReadVolumeSpace(probedPath);
              // The volume answered, whatever it said.
              TPathExistsOutcome outcome;
              outcome.RootExists = true;
              outcome.PathExists = found->Known;
              return outcome;
          };
    if (probeOnThread(target, eftBoth, true, measure) != perExists)
        return TVolumeSpace();
    return *found;
}

TPathExistsResult TPathProbe::probeOnThread(const TProbeTarget &target,
                                            TPathExistsFileType fileType,
                                            bool quick,
                                            const TPathProbeFunction &probe)
{
    const tpathprobe::TBusyCursor busy;
    auto slot = std::make_shared<TPathExistsSlot>();
    auto *thread = new TPathExistsThread(
        target.root, target.path, fileType, probe, fShares, fTickCount, slot);
    thread->SetFreeOnTerminate(true);
    try {
        thread->Start();
    } catch (const std::exception &e) {
        qWarning("Path probe thread not started: %s", e.what());
        thread->Release();
        return perRootNotExists;
    }
    // From here on the thread is its own: only the slot is shared.
    TPathExistsOutcome outcome;
    if (!slot->WaitFor(WaitLimit(quick), outcome)) {
        // Remember the silence, so that quick probes within the next second do not wait again
        // (and start no further thread that would hang as well). The thread records the real
        // answer whenever it comes.
        fShares->Add(target.root, false, tick());
        return perRootNotExists;
    }
    if (outcome.PathExists)
        return perExists;
    return outcome.RootExists ? perPathNotExist : perRootNotExists;
}

TPathExistsResult PathExists(const QString &path, TPathExistsFileType fileType, bool quick)
{
    return TPathProbe(DriveList(), ServerShares()).PathExists(path, fileType, quick);
}

TVolumeSpace VolumeSpace(const QString &path)
{
    return TPathProbe(DriveList(), ServerShares()).VolumeSpace(path);
}
