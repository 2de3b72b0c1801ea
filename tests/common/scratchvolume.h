#pragma once

// A volume made for a test: a small memory volume (tmpfs, or another type such as a ramfs that
// keeps no extended attributes), a bind mount, or whatever a test mounts itself (a FUSE volume).
// The mount is made in a mount namespace of the test process's own where the system allows it (so
// no other program sees it, and it goes with the process); otherwise in the shared one, taken
// away again by the destructor. Mounting needs root (tests run as root here); elsewhere it answers
// false with the reason, for a QSKIP, except OtherVolume, which then takes a folder in /dev/shm
// when that is a volume of its own.
//
// Call PrepareNamespace() first thing (initTestCase): a namespace of its own is possible only
// while the process has one thread.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class ScratchVolume
{
public:
    ScratchVolume() = default;
    ScratchVolume(const ScratchVolume &) = delete;
    ScratchVolume &operator=(const ScratchVolume &) = delete;
    ~ScratchVolume();

    static void PrepareNamespace();

    // Mounts a volume of the type (its source named "zelvotest") on mountPoint, made when missing;
    // false with why set when not allowed. A full disk needs a volume of a few pages: options
    // "size=16k,mode=0755".
    bool mount(const QString &mountPoint,
               QString &why,
               const char *options = "size=8m,mode=0755",
               const char *type = "tmpfs",
               unsigned long flags = 0);
    // The same on a temporary folder of its own (path() tells it).
    bool mountTemporary(QString &why,
                        const char *options = "size=8m,mode=0755",
                        const char *type = "tmpfs");
    // A folder on another volume than the one holding near: a tmpfs on a temporary folder of its
    // own, or where mounting is refused, a temporary folder in /dev/shm when that lies on another
    // volume (removed with everything in it, whatever its names). False with why when neither.
    bool otherVolume(const QString &near, QString &why, const char *options = "size=64m,mode=0755");
    // Mounts the folder source on mountPoint as well (a bind mount: the same volume, so the device
    // number does not tell the mount point).
    bool bind(const QString &source, const QString &mountPoint, QString &why);
    // Makes the mounted volume read-only; false with why set when that fails.
    bool remountReadOnly(QString &why);
    // Takes the mount away (lazily, as a busy volume would refuse); true when it went.
    bool unmount();

    bool isMounted() const { return !fMountPoint.isEmpty(); }
    // The folder of mountTemporary or otherVolume (or a path below it); empty before.
    QString path(const QString &relative = QString()) const;

private:
    QByteArray fMountPoint;
    std::unique_ptr<QTemporaryDir> fFolder; // of mountTemporary and otherVolume
    bool fSharedMemoryFolder = false;       // fFolder lies in /dev/shm, not mounted
};
