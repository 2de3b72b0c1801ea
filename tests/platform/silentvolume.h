#pragma once

// A FUSE volume whose server never answers: the test opens /dev/fuse, mounts it and never reads
// the requests, so every look at a path on it (stat, statvfs, open) waits as a look at a dead
// network server does. Let go (Release, or the destructor) aborts the connection: the waiting
// calls then fail with ENOTCONN and the volume is unmounted.
//
// The mount is made in the test process's own mount namespace (ScratchVolume::PrepareNamespace,
// called first thing while the process has one thread). Mounting needs root and the kernel's FUSE
// support; elsewhere mount() answers false with the reason, for a QSKIP.

#include "tests/common/scratchvolume.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class SilentVolume
{
public:
    SilentVolume() = default;
    SilentVolume(const SilentVolume &) = delete;
    SilentVolume &operator=(const SilentVolume &) = delete;
    ~SilentVolume() { Release(); }

    bool mount(const QString &mountPoint, QString &why)
    {
        fDevice = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fDevice < 0) {
            why = QStringLiteral("no FUSE device: ") + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        const QByteArray options
            = "fd=" + QByteArray::number(fDevice) + ",rootmode=40000,user_id=0,group_id=0";
        if (!fVolume.mount(
                mountPoint, why, options.constData(), "fuse.zelvosilent", MS_NOSUID | MS_NODEV)) {
            ::close(fDevice);
            fDevice = -1;
            return false;
        }
        return true;
    }

    // Ends the wait of every call stuck on the volume, then takes it away.
    void Release()
    {
        if (fDevice >= 0) {
            ::close(fDevice);
            fDevice = -1;
        }
        fVolume.unmount();
    }

private:
    int fDevice = -1;
    ScratchVolume fVolume;
};
