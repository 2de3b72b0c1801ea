#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// Windows shortcut files ("name.lnk", the shell link format) as they come on shared drives and USB
// sticks: read, never written. The disk source shows one as a link to its target when the target
// maps onto a path here, as it shows a symbolic link. Any thread.

// What a shortcut says of its target. A target the link-info block names by a drive letter
// ("C:\Users\x\report.doc") comes with that volume's serial number; one on a share names the
// share ("\\server\share\dir\report.doc").
struct TWindowsShortcut
{
    QString LocalPath;    // the local base path joined with the common path suffix
    QString NetworkPath;  // the share's name joined with the common path suffix
    QString RelativePath; // relative to the shortcut's own folder
    std::optional<quint32> VolumeSerial;

    // The target as Windows names it, for the user: the local path, else the share's, else the
    // relative one.
    QString WindowsName() const;
};

// Parses the bytes of a shortcut file. Every size and offset is checked against the block that
// holds it; nullopt for anything that is no shortcut or breaks the format (truncated, sizes past
// their block) and for a shortcut that names no target at all.
std::optional<TWindowsShortcut> ParseWindowsShortcut(QByteArrayView bytes);

// A mounted volume that carries a Windows volume serial number (FAT, exFAT, NTFS).
struct TSerialVolume
{
    quint32 Serial = 0;
    QString MountPoint;
};

// The mounted volumes with a serial number, from the by-uuid names of their devices.
QList<TSerialVolume> MountedSerialVolumes();

// The local path a shortcut at linkFolder leads to among volumes: the relative path when it names
// something that exists, else the drive-letter path on the mounted volume of its serial number,
// else the share's path under a gio mount of that share. Empty when none of them exists here.
QString MapWindowsShortcut(const TWindowsShortcut &shortcut,
                           const QString &linkFolder,
                           const QList<TSerialVolume> &volumes,
                           const QString &gioMountFolder);

// Whether a file name has the shortcut's extension (".lnk", any letter case).
bool IsWindowsShortcutFileName(const QString &name);

// Reads the shortcut at path (a plain file of at most 1 MiB, never a FIFO or device).
std::optional<TWindowsShortcut> ReadWindowsShortcut(const QByteArray &path);

// The local path of the shortcut at path on this system (see MapWindowsShortcut); empty when it
// cannot be read or its target cannot be reached, with the target's Windows name in
// unreachable (when given) in the second case.
QString WindowsShortcutTarget(const QByteArray &path, QString *unreachable = nullptr);
