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
    // A full disk needs a volume of a few pages: options "size=16k,mode=0755".
    bool mount(const QString &mountPoint, QString &why, const char *options = "size=8m,mode=0755")
    {
        QDir().mkpath(mountPoint);
        const QByteArray point = QFile::encodeName(mountPoint);
        if (::mount("zelvotest", point.constData(), "tmpfs", 0, options) != 0) {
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

    // Makes the mounted volume read-only; false with why set when that fails.
    bool remountReadOnly(QString &why)
    {
        if (::mount(nullptr, fMountPoint.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr)
            != 0) {
            why = QStringLiteral("cannot remount read-only: ")
                  + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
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
