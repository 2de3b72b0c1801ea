#pragma once

#include "foundation/tpathexiststhread.h"
#include "foundation/zelvodrivetypes.h"

#include <QString>

#include <functional>
#include <memory>

class TServerShares;
class TZelvoDrives;

// What the volume holding a path has: Known false when it could not be learnt (no disk path, a
// failed look, or a volume that did not answer in time).
struct TVolumeSpace
{
    bool Known = false;
    qint64 Free = 0; // bytes the caller may still write
    qint64 Size = 0;
};

// Reads the space of the volume holding a path (ReadVolumeSpace unless a test supplies another).
// Runs on a probe thread for a volume that may block, and may outlive whoever made it.
using TVolumeSpaceFunction = std::function<TVolumeSpace(const QString &path)>;

// The direct look: the volume's free and total bytes (statvfs). May wait as long as the file
// system does.
TVolumeSpace ReadVolumeSpace(const QString &path);

// The path probe: whether a path exists, answered within a bounded time. A path that lies on a
// volume where a look may wait without limit (a network volume, an automount point, a FUSE
// volume) is tested on a thread of its own, and the caller waits at most 250 ms (quick mode) or
// 3000 ms; a root that did not answer is then taken as missing. Every other path is tested
// directly. Links are followed on the way, without touching such a volume, so a link into a
// dead network mount is bounded too.
//
// Answers:
//   perNoPath         "", "\", "." or ".."
//   perExists         found, as fileType asks; the mount point of a drive in mode dmOnline (in
//                     quick mode a network drive's mount point is probed instead)
//   perPathNotExist   not found, or a drive's mount point that is not online
//   perRootNotExists  the network volume did not answer within the bound, or failed within
//                     the last second (quick mode)
//
// The probe reads the drive list (refreshing it, at most every 250 ms, so that new mounts are
// known) and shares the cache of network roots with its threads. Any thread may call it; on the
// main thread the wait shows the busy cursor and serves the main-thread call queue.
//
// VolumeSpace reads a volume's space under the same rules, in quick mode: a volume that may
// block is read on a probe thread and waited for at most 250 ms; a root that did not answer, or
// failed within the last second, leaves the space unknown at once.
class TPathProbe
{
public:
    static constexpr int QuickWaitMs = 250;
    static constexpr int NormalWaitMs = 3000;
    // How long a root's answer stands for quick probes, renewed by every quick probe that uses it.
    static constexpr quint32 RootCacheMs = 1000;

    // Empty functions stand for ZelvoTickCount, ProbeRootAndPath and ReadVolumeSpace.
    TPathProbe(TZelvoDrives &drives,
               std::shared_ptr<TServerShares> shares,
               TTickCountFunction tickCount = {},
               TPathProbeFunction probe = {},
               TVolumeSpaceFunction space = {});

    TPathExistsResult PathExists(const QString &path, TPathExistsFileType fileType, bool quick);
    // The space of the volume holding a disk path; unknown for any other path.
    TVolumeSpace VolumeSpace(const QString &path);

    void SetWaitLimits(int quickMs, int normalMs);
    int WaitLimit(bool quick) const { return quick ? fQuickWaitMs : fNormalWaitMs; }

private:
    struct TProbeTarget
    {
        bool bounded = false; // on a volume that may block: probe on a thread
        QString root;         // that volume's mount point
        QString path;         // the path with the links before that volume resolved
    };
    TProbeTarget resolve(const QString &path) const;
    // Runs probe (fProbe when empty) for the target on a probe thread, waiting within the bound.
    TPathExistsResult probeOnThread(const TProbeTarget &target,
                                    TPathExistsFileType fileType,
                                    bool quick,
                                    const TPathProbeFunction &probe);
    quint32 tick() const;

    TZelvoDrives &fDrives;
    const std::shared_ptr<TServerShares> fShares;
    const TTickCountFunction fTickCount;
    const TPathProbeFunction fProbe;
    const TVolumeSpaceFunction fSpace;
    int fQuickWaitMs = QuickWaitMs;
    int fNormalWaitMs = NormalWaitMs;
};

// The program's probe, over DriveList() and ServerShares().
TPathExistsResult PathExists(const QString &path, TPathExistsFileType fileType, bool quick);
TVolumeSpace VolumeSpace(const QString &path);
