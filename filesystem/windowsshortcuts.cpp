/*
 * Reads a Windows .lnk file and looks for its target on this machine. WindowsShortcutTarget drives
 * the work: ReadWindowsShortcut loads a plain file of limited size, ParseWindowsShortcut takes the
 * paths and the volume serial from it, and MapWindowsShortcut tries them against the link's
 * folder, the mounted volumes and gio's share folder. Offsets and lengths stored in the file are
 * checked through Block, so a damaged shortcut ends as nullopt. A path is returned only if
 * something exists there.
 */
#include "filesystem/windowsshortcuts.h"

#include "platform/ansicodepage.h"
#include "platform/mountinfo.h"
#include "platform/rawfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Shortcuts are a few KiB; the ID list may make one larger, never this large.
constexpr qsizetype kShortcutMaxBytes = 1024 * 1024;

// The header's length, 76 bytes, and also the value that its first four bytes must hold.
constexpr quint32 kHeaderSize = 0x4C;
// The class identifier 00021401-0000-0000-C000-000000000046 as stored.
constexpr unsigned char kLinkClassId[16] = {
    0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Bits of the flag word at byte 20 of the header; they tell which parts follow it and how strings
// are stored.
enum LinkFlag : quint32 {
    HasLinkTargetIDList = 0x1,
    HasLinkInfo = 0x2,
    HasName = 0x4,
    HasRelativePath = 0x8,
    IsUnicode = 0x80,
    ForceNoLinkInfo = 0x100,
};
// Bits of the link info's own flag word. Both may be set, and then both paths are filled.
enum LinkInfoFlag : quint32 {
    VolumeIDAndLocalBasePath = 0x1,
    CommonNetworkRelativeLinkAndPathSuffix = 0x2,
};

// A bounded window on the file's bytes: every read past its end fails instead of reading on.
class Block
{
public:
    explicit Block(QByteArrayView bytes)
        : fBytes(bytes)
    {}

    qsizetype size() const { return fBytes.size(); }

    std::optional<quint32> u32(qsizetype at) const
    {
        // The size is signed: a block of 3 bytes gives the limit -1, so even at 0 fails.
        if (at < 0 || at > fBytes.size() - 4)
            return std::nullopt;
        const auto *p = reinterpret_cast<const unsigned char *>(fBytes.data() + at);
        // Little-endian, built byte by byte, so the host's byte order and the alignment of at do
        // not matter.
        return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    }
    std::optional<quint16> u16(qsizetype at) const
    {
        if (at < 0 || at > fBytes.size() - 2)
            return std::nullopt;
        const auto *p = reinterpret_cast<const unsigned char *>(fBytes.data() + at);
        return quint16(p[0] | p[1] << 8);
    }
    // The part [at, at + length), or nullopt when it does not lie inside.
    std::optional<Block> sub(qsizetype at, qsizetype length) const
    {
        // Compares by subtraction, as at + length might overflow. In 100 bytes, at 90 takes a
        // length of 10 but not 11.
        if (at < 0 || length < 0 || at > fBytes.size() || length > fBytes.size() - at)
            return std::nullopt;
        return Block(fBytes.sliced(at, length));
    }
    // A NUL-terminated string of code-page bytes from at; nullopt without its NUL inside.
    std::optional<QString> ansiString(qsizetype at) const
    {
        if (at < 0 || at >= fBytes.size())
            return std::nullopt;
        const qsizetype end = fBytes.indexOf('\0', at);
        if (end < 0)
            return std::nullopt;
        return Platform::fromAnsi(fBytes.sliced(at, end - at));
    }
    // A NUL-terminated UTF-16LE string from at.
    std::optional<QString> unicodeString(qsizetype at) const
    {
        QString text;
        for (qsizetype i = at;; i += 2) {
            // Without a zero unit u16 fails at the block's end, which is what stops the loop.
            const std::optional<quint16> unit = u16(i);
            if (!unit)
                return std::nullopt;
            if (*unit == 0)
                return text;
            text.append(QChar(char16_t(*unit)));
        }
    }
    bool startsWith(const unsigned char *bytes, qsizetype length, qsizetype at) const
    {
        // The cast matters where char is signed: 0xC0 in the identifier would otherwise be
        // compared with -64.
        return at >= 0 && at <= fBytes.size() - length
               && std::equal(bytes,
                             bytes + length,
                             fBytes.data() + at,
                             [](unsigned char a, char b) { return a == (unsigned char)b; });
    }

private:
    // Not owned: the bytes must outlive the block and the parts cut from it.
    QByteArrayView fBytes;
};

// "C:\" and "a.txt" give "C:\a.txt"; "C:\d" and "a.txt" give "C:\d\a.txt".
QString joinWindowsPath(const QString &base, const QString &suffix)
{
    if (suffix.isEmpty())
        return base;
    if (base.endsWith(u'\\'))
        return base + suffix;
    return base + u'\\' + suffix;
}

// The volume ID's serial number; nullopt when the block leaves the link info.
std::optional<quint32> volumeSerial(const Block &info, quint32 offset)
{
    // The block states its own size, which must be at least 16 bytes and so covers the serial at
    // bytes 8 to 11.
    const std::optional<quint32> size = info.u32(offset);
    if (!size || *size < 0x10)
        return std::nullopt;
    const std::optional<Block> volume = info.sub(offset, *size);
    if (!volume)
        return std::nullopt;
    return volume->u32(8);
}

// The link-info block into shortcut; false when it breaks its bounds.
bool readLinkInfo(const Block &info, TWindowsShortcut &shortcut)
{
    // Offsets count from the start of the link info. Its header takes at least 0x1C bytes; from
    // 0x24 on it also has Unicode offsets at 28 and 32, which are preferred to the code-page ones
    // unless 0.
    const std::optional<quint32> headerSize = info.u32(4);
    const std::optional<quint32> flags = info.u32(8);
    if (!headerSize || !flags || *headerSize < 0x1C || *headerSize > quint32(info.size()))
        return false;
    const bool unicodeOffsets = *headerSize >= 0x24;
    const std::optional<quint32> suffixOffset = info.u32(24);
    const std::optional<quint32> suffixOffsetUnicode = unicodeOffsets ? info.u32(32) : std::nullopt;
    // An offset of 0 means no string; any other must lead to a whole one.
    std::optional<QString> suffix = QString();
    if (suffixOffsetUnicode && *suffixOffsetUnicode)
        suffix = info.unicodeString(*suffixOffsetUnicode);
    else if (suffixOffset && *suffixOffset)
        suffix = info.ansiString(*suffixOffset);
    if (!suffix)
        return false;

    if (*flags & VolumeIDAndLocalBasePath) {
        const std::optional<quint32> volumeOffset = info.u32(12);
        const std::optional<quint32> baseOffset = info.u32(16);
        const std::optional<quint32> baseOffsetUnicode
            = unicodeOffsets ? info.u32(28) : std::nullopt;
        if (!volumeOffset || !baseOffset)
            return false;
        std::optional<QString> base = baseOffsetUnicode && *baseOffsetUnicode
                                          ? info.unicodeString(*baseOffsetUnicode)
                                          : info.ansiString(*baseOffset);
        if (!base)
            return false;
        // MapWindowsShortcut can place a drive-letter path only by its serial, so a local path
        // without one fails the block.
        shortcut.VolumeSerial = volumeSerial(info, *volumeOffset);
        if (!shortcut.VolumeSerial)
            return false;
        shortcut.LocalPath = joinWindowsPath(*base, *suffix);
    }
    if (*flags & CommonNetworkRelativeLinkAndPathSuffix) {
        const std::optional<quint32> netOffset = info.u32(20);
        const std::optional<quint32> netSize = netOffset ? info.u32(*netOffset) : std::nullopt;
        if (!netSize || *netSize < 0x14)
            return false;
        // Offsets inside this part count from its own start, so it is cut out first: with
        // netOffset 0x50, a name offset of 0x14 means byte 0x64 of the link info.
        const std::optional<Block> net = info.sub(*netOffset, *netSize);
        if (!net)
            return false;
        const std::optional<quint32> nameOffset = net->u32(8);
        if (!nameOffset)
            return false;
        // Unicode offsets follow only in a block whose names start past them.
        const std::optional<quint32> nameOffsetUnicode
            = *nameOffset > 0x14 ? net->u32(20) : std::nullopt;
        const std::optional<QString> name = nameOffsetUnicode
                                                ? net->unicodeString(*nameOffsetUnicode)
                                                : net->ansiString(*nameOffset);
        if (!name)
            return false;
        shortcut.NetworkPath = joinWindowsPath(*name, *suffix);
    }
    return true;
}

QString toSlashes(QString path)
{
    path.replace(u'\\', u'/');
    return path;
}

bool existsHere(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

} // namespace

QString TWindowsShortcut::WindowsName() const
{
    // The order of preference for naming the target. Parsed shortcuts have at least one of the
    // three, as ParseWindowsShortcut rejects the rest.
    if (!LocalPath.isEmpty())
        return LocalPath;
    if (!NetworkPath.isEmpty())
        return NetworkPath;
    return RelativePath;
}

std::optional<TWindowsShortcut> ParseWindowsShortcut(QByteArrayView bytes)
{
    const Block file(bytes);
    if (file.size() < kHeaderSize || file.u32(0) != kHeaderSize
        || !file.startsWith(kLinkClassId, 16, 4))
        return std::nullopt;
    // The size check above covers these bytes, so the value is there.
    const quint32 flags = *file.u32(20);
    // Walks the parts in file order: ID list, link info, strings. A part that is present must be
    // stepped over by its exact length, as nothing else tells where the next one starts.
    qsizetype at = kHeaderSize;
    if (flags & HasLinkTargetIDList) {
        // The shell's item IDs are skipped: the link info and the strings name the target.
        const std::optional<quint16> listSize = file.u16(at);
        if (!listSize || !file.sub(at + 2, *listSize))
            return std::nullopt;
        // The two-byte count is not included in the list's size: a list of 100 bytes puts the next
        // part at 76 + 2 + 100 = 178.
        at += 2 + *listSize;
    }
    TWindowsShortcut shortcut;
    if ((flags & HasLinkInfo) && !(flags & ForceNoLinkInfo)) {
        const std::optional<quint32> infoSize = file.u32(at);
        const std::optional<Block> info = infoSize ? file.sub(at, *infoSize) : std::nullopt;
        if (!info || !readLinkInfo(*info, shortcut))
            return std::nullopt;
        at += *infoSize;
    } else if (flags & HasLinkInfo) {
        // The block is there but not to be used: its paths stay empty, while its size still leads
        // on to the strings.
        const std::optional<quint32> infoSize = file.u32(at);
        if (!infoSize || !file.sub(at, *infoSize))
            return std::nullopt;
        at += *infoSize;
    }
    // The string data: a count of characters, then the characters, for each one present.
    const qsizetype unitSize = (flags & IsUnicode) ? 2 : 1;
    // The name is not kept, but it precedes the relative path and has to be measured to get past
    // it.
    for (const quint32 flag : {quint32(HasName), quint32(HasRelativePath)}) {
        if (!(flags & flag))
            continue;
        const std::optional<quint16> count = file.u16(at);
        // A count of 5 takes 10 bytes as UTF-16 and 5 as code-page text.
        const std::optional<Block> text
            = count ? file.sub(at + 2, *count * unitSize) : std::nullopt;
        if (!text)
            return std::nullopt;
        if (flag == HasRelativePath) {
            QString value;
            if (unitSize == 2) {
                for (qsizetype i = 0; i < *count; ++i)
                    value.append(QChar(char16_t(*text->u16(2 * i))));
            } else {
                // The range was checked when text was cut, so slicing the whole file here stays
                // inside it.
                value = Platform::fromAnsi(bytes.sliced(at + 2, *count));
            }
            shortcut.RelativePath = value;
        }
        at += 2 + *count * unitSize;
    }
    // A shortcut that names its target only in the skipped ID list ends here.
    if (shortcut.WindowsName().isEmpty())
        return std::nullopt;
    return shortcut;
}

QList<TSerialVolume> MountedSerialVolumes()
{
    // The device of each serial number: FAT and exFAT name it "ABCD-EF01", NTFS by 16 hex
    // digits whose low 8 are the serial Windows shows.
    QHash<dev_t, quint32> serials;
    const QDir byUuid(QStringLiteral("/dev/disk/by-uuid"));
    // The entries are links to device nodes, which QDir lists only with the System filter.
    for (const QString &name :
         byUuid.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        QString digits = name;
        digits.remove(u'-');
        // Longer identifiers, such as the 32 digits of a full UUID, are passed over.
        if (digits.size() != 8 && digits.size() != 16)
            continue;
        bool ok = false;
        // The 16 digits "0123456789ABCDEF" give 0x89ABCDEF.
        const quint32 serial = digits.right(8).toUInt(&ok, 16);
        struct stat device
        {
        };
        // stat follows the link to the node; st_rdev is the number of that device, which the
        // mount's major and minor are matched against below.
        if (ok && ::stat(QFile::encodeName(byUuid.filePath(name)).constData(), &device) == 0
            && S_ISBLK(device.st_mode))
            serials.insert(device.st_rdev, serial);
    }
    QList<TSerialVolume> volumes;
    if (serials.isEmpty())
        return volumes;
    for (const Platform::MountEntry &mount : Platform::ReadMountInfo()) {
        const auto found = serials.constFind(makedev(mount.major, mount.minor));
        // A bind mount of a subfolder has another root, and paths from the volume's root would not
        // fit it. A volume mounted twice is listed twice.
        if (found != serials.cend() && mount.root == u"/")
            volumes.append({*found, mount.mountPoint});
    }
    return volumes;
}

QString MapWindowsShortcut(const TWindowsShortcut &shortcut,
                           const QString &linkFolder,
                           const QList<TSerialVolume> &volumes,
                           const QString &gioMountFolder)
{
    // Tried first, as it needs no volume and still holds when link and target moved together.
    // "..\d\a.txt" in "/m/links" gives "/m/d/a.txt".
    if (!shortcut.RelativePath.isEmpty()) {
        const QString path = QDir::cleanPath(linkFolder + u'/' + toSlashes(shortcut.RelativePath));
        if (existsHere(path))
            return path;
    }
    // "X:\rest" on the volume of the serial number; the letter itself means nothing here.
    const QString &local = shortcut.LocalPath;
    if (shortcut.VolumeSerial && local.size() >= 2 && local.at(1) == u':'
        && local.at(0).isLetter()) {
        // Several entries may share a serial, so the search goes on until a path exists.
        for (const TSerialVolume &volume : volumes) {
            if (volume.Serial != *shortcut.VolumeSerial)
                continue;
            // mid(2) drops "D:"; "D:\docs\a.txt" on a volume at "/media/u" becomes
            // "/media/u/docs/a.txt".
            const QString path
                = QDir::cleanPath(volume.MountPoint + u'/' + toSlashes(local.mid(2)));
            if (existsHere(path))
                return path;
        }
    }
    // "\\server\share\rest" under gio's folder of the share, as gio names it when mounted.
    const QString &network = shortcut.NetworkPath;
    if (network.startsWith(QLatin1String("\\\\")) && !gioMountFolder.isEmpty()) {
        // "\\srv\pub\d\a.txt" splits into "srv", "pub", "d" and "a.txt". The first two name the
        // share; without more parts the share's own folder is the target.
        const QStringList parts = network.mid(2).split(u'\\');
        if (parts.size() >= 2 && !parts.at(0).isEmpty() && !parts.at(1).isEmpty()) {
            const QString rest = parts.mid(2).join(u'/');
            // Tried as written, then in lower case: Windows ignores case in these names, but a
            // folder lookup here may not.
            for (const QString &share :
                 {QStringLiteral("smb-share:server=%1,share=%2").arg(parts.at(0), parts.at(1)),
                  QStringLiteral("smb-share:server=%1,share=%2")
                      .arg(parts.at(0).toLower(), parts.at(1).toLower())}) {
                const QString path = QDir::cleanPath(gioMountFolder + u'/' + share + u'/' + rest);
                if (existsHere(path))
                    return path;
            }
        }
    }
    return {};
}

bool IsWindowsShortcutFileName(const QString &name)
{
    // The length test rejects a bare ".lnk".
    return name.size() > 4 && name.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive);
}

std::optional<TWindowsShortcut> ReadWindowsShortcut(const QByteArray &path)
{
    // O_NONBLOCK and the plain-file check: a FIFO or device named "x.lnk" must not hold the caller.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat status
    {
    };
    // Checks the open descriptor, not the path, so the file tested is the one read even if the
    // name is replaced meanwhile.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || status.st_size > kShortcutMaxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    const QByteArray data = Platform::ReadUpTo(fd, qsizetype(status.st_size));
    ::close(fd);
    return ParseWindowsShortcut(data);
}

QString WindowsShortcutTarget(const QByteArray &path, QString *unreachable)
{
    const std::optional<TWindowsShortcut> shortcut = ReadWindowsShortcut(path);
    if (!shortcut)
        return {};
    const QString folder = QFileInfo(QFile::decodeName(path)).absolutePath();
    // Without the variable gio stays empty, and MapWindowsShortcut skips network paths.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QString gio
        = runtime.isEmpty() ? QString() : QFile::decodeName(runtime) + QStringLiteral("/gvfs");
    // The volumes are only looked for when a drive-letter path needs them.
    QList<TSerialVolume> volumes;
    if (shortcut->VolumeSerial)
        volumes = MountedSerialVolumes();
    const QString target = MapWindowsShortcut(*shortcut, folder, volumes, gio);
    // Filled only for a shortcut that parsed but whose target was not found; for an unreadable or
    // invalid file the result is empty too, but unreachable is left alone.
    if (target.isEmpty() && unreachable)
        *unreachable = shortcut->WindowsName();
    return target;
}
