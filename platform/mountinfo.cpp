/*
 * Turns the text of a mountinfo file into entries, finds the entry that covers a path, and sorts
 * an entry into a kind of volume. MountOfPath chains the first two: it resolves links in the path,
 * reads the table anew and picks the longest matching mount point. ClassifyMount works from a
 * single entry, first by file system type and source, then by what sysfs tells about the disk. No
 * state is kept between calls.
 */
#include "platform/mountinfo.h"

#include "platform/filesystemtypes.h"

#include "platform/fileprobe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Platform {

namespace {

// mountinfo writes blank, tab, line feed and backslash as three octal digits after a backslash.
QString mountInfoUnescape(const QByteArray &field)
{
    // Works on bytes and decodes once at the end, so that a multibyte character is never split:
    // "/mnt/my\040disk" becomes "/mnt/my disk".
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return QFile::decodeName(out);
}

// Expects clean absolute paths. The equality test goes first, so a path that passes startsWith is
// longer than the mount point and at() stays in range. The slash test keeps /mnt/data2 from
// counting as under /mnt/data.
bool mountInfoIsUnder(const QString &path, const QString &mountPoint)
{
    if (mountPoint == u"/")
        return path.startsWith(u'/');
    return path == mountPoint
           || (path.startsWith(mountPoint) && path.at(mountPoint.size()) == u'/');
}

QString mountInfoReadLine(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readLine()).trimmed();
}

// The sysfs folder of the whole disk that holds the block device major:minor.
QString mountInfoDiskFolder(int major, int minor)
{
    // Follows the sysfs link to the device's real folder, which both the parent step below and the
    // "/usb" test in ClassifyMount depend on. Empty when there is no such device.
    const QString device = QFileInfo(QStringLiteral("/sys/dev/block/%1:%2").arg(major).arg(minor))
                               .canonicalFilePath();
    if (device.isEmpty())
        return QString();
    // A partition's folder lies inside its disk's folder.
    if (QFileInfo::exists(device + QStringLiteral("/partition")))
        return QFileInfo(device).path();
    return device;
}

} // namespace

QList<MountEntry> ReadMountInfo(const QString &fileName)
{
    QList<MountEntry> mounts;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return mounts;
    // /proc files report size 0: read until the end rather than by size.
    const QByteArray all = f.readAll();
    for (const QByteArray &line : all.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const qsizetype dash = fields.indexOf(QByteArray("-"), 6);
        // The number of optional fields varies, so type and source are counted from the dash, and
        // dash + 2 must exist.
        if (fields.size() < 7 || dash < 0 || dash + 2 >= fields.size())
            continue;
        const QList<QByteArray> numbers = fields[2].split(':');
        if (numbers.size() != 2)
            continue;
        MountEntry entry;
        entry.major = numbers[0].toInt();
        entry.minor = numbers[1].toInt();
        entry.root = mountInfoUnescape(fields[3]);
        entry.mountPoint = mountInfoUnescape(fields[4]);
        entry.fsType = mountInfoUnescape(fields[dash + 1]);
        entry.source = mountInfoUnescape(fields[dash + 2]);
        if (!entry.mountPoint.startsWith(u'/'))
            continue;
        mounts.append(entry);
    }
    return mounts;
}

MountEntry FindMountOfPath(const QList<MountEntry> &mounts, const QString &path)
{
    MountEntry best;
    qsizetype bestLength = -1;
    for (const MountEntry &m : mounts) {
        if (mountInfoIsUnder(path, m.mountPoint) && m.mountPoint.size() >= bestLength) {
            best = m;
            bestLength = m.mountPoint.size();
        }
    }
    return best;
}

MountEntry MountOfPath(const QString &path)
{
    // Resolve the longest existing leading part; the rest cannot hold a link.
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    // With only /a present, /a/b/c ends as existing "/a" and rest "/b/c". If the walk reaches the
    // root, the joined text starts with two slashes, which cleanPath reduces to one.
    while (!QFileInfo::exists(existing) && existing != u"/") {
        const qsizetype slash = existing.lastIndexOf(u'/');
        rest.prepend(existing.mid(slash));
        existing = slash > 0 ? existing.left(slash) : QStringLiteral("/");
    }
    const QString canonical = RealPath(existing);
    const QString resolved = QDir::cleanPath((canonical.isEmpty() ? existing : canonical) + rest);
    return FindMountOfPath(ReadMountInfo(), resolved);
}

VolumeKind ClassifyMount(const MountEntry &mount)
{
    if (IsNetworkFileSystem(mount.fsType))
        return VolumeKind::Remote;
    if (IsRamFileSystem(mount.fsType))
        return VolumeKind::Ram;
    if (mount.source.startsWith(QStringLiteral("/dev/sr")) || mount.fsType == u"iso9660")
        return VolumeKind::CD;
    // Major 0 has no block device folder to ask, so such a volume counts as fixed. A removable
    // file that cannot be read gives an empty line, which is not "1".
    if (mount.major > 0) {
        const QString disk = mountInfoDiskFolder(mount.major, mount.minor);
        if (!disk.isEmpty()
            && (mountInfoReadLine(disk + QStringLiteral("/removable")) == u"1"
                || disk.contains(QStringLiteral("/usb"))))
            return VolumeKind::Removable;
    }
    return VolumeKind::Fixed;
}

} // namespace Platform
