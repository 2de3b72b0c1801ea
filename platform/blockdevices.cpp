#include "platform/blockdevices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace Platform {

namespace blockdevices {

// One read: sysfs attributes are a short line each.
QString readFirstLine(const QString &fileName)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QString();
    char buffer[512];
    ssize_t length;
    do
        length = ::read(fd, buffer, sizeof buffer);
    while (length < 0 && errno == EINTR);
    ::close(fd);
    if (length <= 0)
        return QString();
    const auto *end = static_cast<const char *>(std::memchr(buffer, '\n', std::size_t(length)));
    return QString::fromLatin1(buffer, end ? end - buffer : length).trimmed();
}

QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

bool isFolder(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The canonical folder of the entry name of blockFolder, a real folder whose canonical path is
// canonicalBlock (empty when unknown). The kernel links each entry relatively into its device
// tree ("../devices/pci0000:00/.../block/sda"), which holds no links of its own: resolved by
// text, one readlink instead of realpath's one for every folder of the path. Empty when the
// entry leads to no folder.
QString
blockEntryFolder(const QString &blockFolder, const QString &canonicalBlock, const QString &name)
{
    const QString entry = blockFolder + u'/' + name;
    char target[PATH_MAX];
    const ssize_t length
        = canonicalBlock.isEmpty()
              ? -1
              : ::readlink(QFile::encodeName(entry).constData(), target, sizeof target);
    const QString folder = length <= 0 || length == ssize_t(sizeof target) || target[0] == '/'
                               ? canonical(entry)
                               : QDir::cleanPath(canonicalBlock + u'/'
                                                 + QFile::decodeName(QByteArray(target, length)));
    return !folder.isEmpty() && isFolder(folder) ? folder : QString();
}

// Whether part is word followed by one digit or more ("ata3", "host0"). Written out rather than
// as regular expressions: compiling those cost the start more than reading sysfs.
bool isWordAndNumber(QStringView part, QLatin1String word)
{
    if (part.size() <= word.size() || !part.startsWith(word))
        return false;
    const QStringView number = part.mid(word.size());
    return std::all_of(
        number.begin(), number.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The sysfs folder of a device named as in /dev ("sda2", "dm-0").
QString folderOfDeviceName(const QString &sysRoot, const QString &name)
{
    if (name.isEmpty() || name.contains(u'/'))
        return QString();
    return canonical(sysRoot + QStringLiteral("/class/block/") + name);
}

// The sysfs folder of the device a mount names by its source.
QString folderOfSource(const QString &sysRoot, const QString &source)
{
    if (!source.startsWith(QStringLiteral("/dev/")))
        return QString();
    const QString name = source.mid(5);
    if (name.startsWith(QStringLiteral("mapper/"))) {
        // Mapped devices carry their /dev/mapper name in dm/name.
        const QString mapped = name.mid(7);
        const QDir block(sysRoot + QStringLiteral("/block"));
        const QStringList entries = block.entryList(
            QStringList{QStringLiteral("dm-*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &dm : entries) {
            if (readFirstLine(block.filePath(dm) + QStringLiteral("/dm/name")) == mapped)
                return canonical(block.filePath(dm));
        }
        return QString();
    }
    QString folder = folderOfDeviceName(sysRoot, name);
    if (folder.isEmpty()) {
        // "/dev/disk/by-uuid/..." and other links name the device only through /dev itself.
        const QString target = canonical(source);
        if (target.startsWith(QStringLiteral("/dev/")))
            folder = folderOfDeviceName(sysRoot, target.mid(5));
    }
    return folder;
}

} // namespace blockdevices

QByteArray BlockDeviceNames(const QString &sysRoot)
{
    std::vector<QByteArray> names;
    if (DIR *folder
        = ::opendir(QFile::encodeName(sysRoot + QStringLiteral("/block")).constData())) {
        while (const dirent *entry = ::readdir(folder)) {
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        }
        ::closedir(folder);
    }
    std::sort(names.begin(), names.end());
    QByteArray joined;
    for (const QByteArray &name : names)
        joined += name + '\0';
    return joined;
}

QList<BlockDisk> ReadBlockDisks(const QString &sysRoot)
{
    QList<BlockDisk> disks;
    // The bus is read from the part of the path below the root only.
    const QString root = blockdevices::canonical(sysRoot);
    const QString block = sysRoot + QStringLiteral("/block");
    // Text resolution needs the links' own folder to be a real one.
    struct stat status;
    const QString canonicalBlock = ::lstat(QFile::encodeName(block).constData(), &status) == 0
                                           && S_ISDIR(status.st_mode) && !root.isEmpty()
                                       ? root + QStringLiteral("/block")
                                       : QString();
    // In name order (BlockDeviceNames sorts them): a disk's place numbers its drives.
    QStringList names;
    for (const QByteArray &name : BlockDeviceNames(sysRoot).split('\0')) {
        if (!name.isEmpty())
            names.append(QFile::decodeName(name));
    }
    for (const QString &name : std::as_const(names)) {
        BlockDisk disk;
        disk.name = name;
        disk.sysPath = blockdevices::blockEntryFolder(block, canonicalBlock, name);
        if (disk.sysPath.isEmpty())
            continue;
        disk.removable
            = blockdevices::readFirstLine(disk.sysPath + QStringLiteral("/removable")) == u"1";
        // SCSI peripheral type 5 is a CD/DVD device; the kernel names such disks sr<n>.
        disk.optical
            = name.startsWith(QStringLiteral("sr"))
              || blockdevices::readFirstLine(disk.sysPath + QStringLiteral("/device/type")) == u"5";
        disk.bus = BusOfDevicePath(
            disk.sysPath.startsWith(root + u'/') ? disk.sysPath.mid(root.size()) : disk.sysPath);
        disks.append(disk);
    }
    return disks;
}

int FindDiskOfVolume(const QList<BlockDisk> &disks,
                     const QString &sysRoot,
                     int major,
                     int minor,
                     const QString &source)
{
    QString folder;
    if (major > 0)
        folder = blockdevices::canonical(
            QStringLiteral("%1/dev/block/%2:%3").arg(sysRoot).arg(major).arg(minor));
    // btrfs and some others report anonymous numbers (0:n): the source names the device then.
    if (folder.isEmpty())
        folder = blockdevices::folderOfSource(sysRoot, source);
    if (folder.isEmpty())
        return -1;
    // A partition lies in its disk's folder; a mapped device lists what it is built on in
    // "slaves". Stacks are shallow (LVM on encryption on a partition); the bound stops loops.
    for (int depth = 0; depth < 16; ++depth) {
        if (QFileInfo::exists(folder + QStringLiteral("/partition"))) {
            folder = QFileInfo(folder).path();
            continue;
        }
        const QStringList slaves
            = QDir(folder + QStringLiteral("/slaves"))
                  .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
        if (slaves.isEmpty())
            break;
        const QString next
            = blockdevices::canonical(folder + QStringLiteral("/slaves/") + slaves.first());
        if (next.isEmpty())
            break;
        folder = next;
    }
    const QString name = QFileInfo(folder).fileName();
    for (int i = 0; i < disks.size(); ++i) {
        if (disks[i].name == name)
            return i;
    }
    return -1;
}

BlockBus BusOfDevicePath(const QString &sysPath)
{
    const QStringList parts = sysPath.split(u'/', Qt::SkipEmptyParts);
    const auto any = [&parts](const auto &test) {
        return std::any_of(parts.cbegin(), parts.cend(), test);
    };
    using blockdevices::isWordAndNumber;
    if (any([](const QString &p) { return p.startsWith(QLatin1String("usb")); }))
        return BlockBus::USB;
    if (any([](const QString &p) {
            return isWordAndNumber(p, QLatin1String("fw"))
                   || p.startsWith(QLatin1String("firewire"))
                   || p.contains(QLatin1String("ieee1394"));
        }))
        return BlockBus::Firewire;
    if (any([](const QString &p) { return isWordAndNumber(p, QLatin1String("ata")); }))
        return BlockBus::IDE;
    if (any([](const QString &p) {
            return p.startsWith(QLatin1String("nvme")) || p.contains(QLatin1String("scsi"))
                   || isWordAndNumber(p, QLatin1String("host"));
        }))
        return BlockBus::SCSI;
    return BlockBus::Unknown;
}

} // namespace Platform
