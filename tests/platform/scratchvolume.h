#pragma once

// A small memory volume (tmpfs) or a bind mount made for a test: a second volume for the trash, a
// mount point inside a tree that a delete must not empty. The mount is made in a mount namespace of
// the test process's own where the system allows it (so no other program sees it, and it goes with
// the process); otherwise in the shared one, taken away again by the destructor. Mounting needs
// root (tests run as root here); elsewhere mount() answers false and the test skips.
//
// Call PrepareNamespace() first thing (initTestCase): a namespace of its own is possible only while
// the process has one thread.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

class ScratchVolume
{
public:
    ScratchVolume() = default;
    ScratchVolume(const ScratchVolume &) = delete;
    ScratchVolume &operator=(const ScratchVolume &) = delete;
    ~ScratchVolume() { unmount(); }

    static void PrepareNamespace()
    {
        static bool done = false;
        if (done)
            return;
        done = true;
        if (::unshare(CLONE_NEWNS) == 0) {
            // Without this the new mounts would still reach the parent namespace.
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        }
    }

    // Mounts the volume on mountPoint (made when missing); false with why set when not allowed.
    bool mount(const QString &mountPoint, QString &why)
    {
        QDir().mkpath(mountPoint);
        const QByteArray point = QFile::encodeName(mountPoint);
        if (::mount("zelvotest", point.constData(), "tmpfs", 0, "size=8m,mode=0755") != 0) {
            why = QStringLiteral("cannot mount a tmpfs here: ")
                  + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        fMountPoint = point;
        return true;
    }

    // Mounts the folder source on mountPoint as well (a bind mount: the same volume, so the device
    // number does not tell the mount point).
    bool bind(const QString &source, const QString &mountPoint, QString &why)
    {
        QDir().mkpath(mountPoint);
        const QByteArray point = QFile::encodeName(mountPoint);
        if (::mount(
                QFile::encodeName(source).constData(), point.constData(), nullptr, MS_BIND, nullptr)
            != 0) {
            why = QStringLiteral("cannot bind-mount here: ")
                  + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        fMountPoint = point;
        return true;
    }

    void unmount()
    {
        if (!fMountPoint.isEmpty()) {
            ::umount2(fMountPoint.constData(), MNT_DETACH);
            fMountPoint.clear();
        }
    }

private:
    QByteArray fMountPoint;
};
