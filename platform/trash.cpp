#include "platform/trash.h"

#include "platform/filesystemtypes.h"
#include "platform/mountinfo.h"
#include "platform/rawfiles.h"
#include "platform/userinfo.h"

#include <QSet>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace trash {

constexpr char kInfoSuffix[] = ".trashinfo";
constexpr qsizetype kInfoSuffixLength = sizeof(kInfoSuffix) - 1;
constexpr qsizetype kMaxInfoFileSize = 64 * 1024;
constexpr int kMaxNameAttempts = 100000;

QByteArray uidText()
{
    return QByteArray::number(EffectiveUserId());
}

QByteArray homeFolder()
{
    const QByteArray home = qgetenv("HOME");
    if (home.startsWith('/'))
        return home;
    if (const passwd *entry = ::getpwuid(::geteuid()))
        return QByteArray(entry->pw_dir);
    return QByteArray("/");
}

QByteArray realPathOf(const QByteArray &path)
{
    char *resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return QByteArray();
    QByteArray result(resolved);
    std::free(resolved);
    return result;
}

// The canonical path of path, or of its nearest existing folder above it followed by the rest.
QByteArray realPathOfExisting(const QByteArray &path)
{
    QByteArray rest;
    QByteArray current = path;
    while (!current.isEmpty()) {
        const QByteArray resolved = realPathOf(current);
        if (!resolved.isEmpty())
            return rest.isEmpty() ? resolved : JoinPathBytes(resolved, rest);
        QByteArray folder;
        QByteArray name;
        SplitPathBytes(current, folder, name);
        rest = rest.isEmpty() ? name : JoinPathBytes(name, rest);
        if (folder == current)
            break;
        current = folder;
    }
    return path;
}

QByteArray mountPointOf(const QList<MountEntry> &mounts, const QByteArray &canonicalPath)
{
    return PathBytes(FindMountOfPath(mounts, PathText(canonicalPath)).mountPoint);
}

// A trash folder ready to take items: itself, "files" and "info" exist as folders.
int prepareTrashDir(const QByteArray &trashDir)
{
    for (const char *sub : {"/files", "/info"}) {
        const int error = MakeFolders(trashDir + sub, nullptr, 0700);
        if (error != 0)
            return error;
    }
    return 0;
}

// A per-user folder in a volume's top folder: made (0700) when missing; then it must be a real
// folder of this user, since anyone can write the top folder.
int prepareOwnFolder(const QByteArray &folder)
{
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return errno;
    struct stat st;
    if (::lstat(folder.constData(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return EPERM;
    return 0;
}

// The trash folder of the volume whose top folder is topDir, made ready; empty when none works.
QByteArray volumeTrashDir(const QByteArray &topDir, int &error)
{
    const QByteArray shared = JoinPathBytes(topDir, ".Trash");
    struct stat st;
    // The shared folder counts only when it is a real folder with the sticky bit (so users cannot
    // remove each other's folders in it).
    if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QByteArray own = JoinPathBytes(shared, uidText());
        if (prepareOwnFolder(own) == 0 && prepareTrashDir(own) == 0)
            return own;
    }
    const QByteArray own = JoinPathBytes(topDir, ".Trash-" + uidText());
    error = prepareOwnFolder(own);
    if (error == 0)
        error = prepareTrashDir(own);
    return error == 0 ? own : QByteArray();
}

// The top folder an entry's relative "Path" counts from: the volume's for "$topdir/.Trash-$uid"
// and "$topdir/.Trash/$uid", the root for the home trash.
QByteArray topDirOf(const QByteArray &trashDir)
{
    QByteArray folder;
    QByteArray name;
    SplitPathBytes(trashDir, folder, name);
    if (name == ".Trash-" + uidText())
        return folder;
    QByteArray grandParent;
    QByteArray parentName;
    SplitPathBytes(folder, grandParent, parentName);
    if (parentName == ".Trash" && name == uidText())
        return grandParent;
    return QByteArray("/");
}

// Cuts text to at most maxBytes without splitting a UTF-8 sequence.
QByteArray cutBytes(const QByteArray &text, qsizetype maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    qsizetype cut = qMax<qsizetype>(maxBytes, 0);
    while (cut > 0 && (uchar(text.at(cut)) & 0xC0) == 0x80)
        --cut;
    return text.left(cut);
}

// The attempt-th name for an item called name (1: the name itself; then "stem.N.ext"), short enough
// that the info file's name still fits the file system.
QByteArray candidateName(const QByteArray &name, int attempt, qsizetype maxName)
{
    const qsizetype limit = maxName - kInfoSuffixLength;
    if (attempt == 1)
        return cutBytes(name, limit);
    // The extension starts at the last dot that is not the first character (".bashrc" has none).
    qsizetype dot = name.lastIndexOf('.');
    if (dot <= 0 || name.size() - dot > 16)
        dot = name.size();
    const QByteArray extension = name.mid(dot);
    const QByteArray number = '.' + QByteArray::number(attempt);
    const QByteArray stem = cutBytes(name.left(dot), limit - number.size() - extension.size());
    return stem + number + extension;
}

QByteArray infoContent(const QByteArray &storedPath, const QDateTime &deletionDate)
{
    QByteArray content("[Trash Info]\nPath=");
    content += storedPath.toPercentEncoding("/");
    content += "\nDeletionDate=";
    content += deletionDate.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1();
    content += '\n';
    return content;
}

// Reserves a name in the trash with its info file, then moves the item in. 0 or errno.
int moveInto(const QByteArray &trashDir,
             const QByteArray &path,
             const QByteArray &storedPath,
             const QByteArray &originalPath,
             TrashEntry *entry)
{
    QByteArray folder;
    QByteArray name;
    SplitPathBytes(originalPath, folder, name);
    const QByteArray infoDir = trashDir + "/info";
    const QByteArray filesDir = trashDir + "/files";
    long maxName = ::pathconf(infoDir.constData(), _PC_NAME_MAX);
    if (maxName <= kInfoSuffixLength + 8)
        maxName = 255;
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray content = infoContent(storedPath, now);
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const QByteArray candidate = candidateName(name, attempt, maxName);
        const QByteArray infoPath = infoDir + '/' + candidate + kInfoSuffix;
        const int fd = ::open(
            infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        int error = WriteAllBytes(fd, content);
        if (::close(fd) != 0 && error == 0)
            error = errno;
        if (error != 0) {
            ::unlink(infoPath.constData());
            return error;
        }
        const QByteArray target = filesDir + '/' + candidate;
        error = RenameNoReplace(path, target);
        if (error == 0) {
            if (entry) {
                entry->trashDir = trashDir;
                entry->name = candidate;
                entry->originalPath = originalPath;
                entry->deletionDate = QDateTime::fromString(
                    now.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")), Qt::ISODate);
            }
            return 0;
        }
        ::unlink(infoPath.constData());
        // An item without info file (left by some other program) holds the name: try the next.
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

bool parseInfo(const QByteArray &content, QByteArray &path, QDateTime &date)
{
    bool inGroup = false;
    bool sawGroup = false;
    bool sawPath = false;
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith('[')) {
            inGroup = line == "[Trash Info]";
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if (key == "Path" && !sawPath) {
            path = QByteArray::fromPercentEncoding(value);
            sawPath = true;
        } else if (key == "DeletionDate") {
            date = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODate);
        }
    }
    return sawGroup && sawPath && !path.isEmpty();
}

bool readInfoFile(int dirFd, const char *name, QByteArray &content)
{
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxInfoFileSize;
    char buffer[4096];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        content.append(buffer, n);
    }
    ::close(fd);
    return ok;
}

bool isRealFolder(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace trash

QByteArray TrashEntry::FilesPath() const
{
    return trashDir + "/files/" + name;
}

QByteArray TrashEntry::InfoPath() const
{
    return trashDir + "/info/" + name + trash::kInfoSuffix;
}

QString TrashEntry::OriginalPathText() const
{
    return PathText(originalPath);
}

QByteArray HomeTrashDir()
{
    QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    // The XDG rules ignore a relative value.
    if (!dataHome.startsWith('/'))
        dataHome = trash::homeFolder() + "/.local/share";
    while (dataHome.endsWith('/'))
        dataHome.chop(1);
    return dataHome + "/Trash";
}

int MoveToTrash(const QByteArray &path, TrashEntry *entry)
{
    QByteArray trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    QByteArray folder;
    QByteArray name;
    SplitPathBytes(trimmed, folder, name);
    if (name.isEmpty() || name == "." || name == "..")
        return EINVAL;
    struct stat st;
    if (::lstat(trimmed.constData(), &st) != 0)
        return errno;
    // The folder part resolved, the entry itself not: a link goes to the trash as a link.
    const QByteArray canonicalFolder = trash::realPathOf(folder.isEmpty() ? "." : folder);
    if (canonicalFolder.isEmpty())
        return errno != 0 ? errno : ENOENT;
    const QByteArray originalPath = JoinPathBytes(canonicalFolder, name);

    const QList<MountEntry> mounts = ReadMountInfo();
    const QByteArray itemMount = trash::mountPointOf(mounts, canonicalFolder);
    const QByteArray homeTrash = HomeTrashDir();
    const int homeError = trash::prepareTrashDir(homeTrash);
    const QByteArray homeMount = trash::mountPointOf(mounts, trash::realPathOfExisting(homeTrash));

    int error = EXDEV;
    if (homeError == 0 && itemMount == homeMount) {
        error = trash::moveInto(homeTrash, trimmed, originalPath, originalPath, entry);
        // EXDEV: a bind mount of the home volume; its own top folder is the place then.
        if (error != EXDEV)
            return error;
    }
    if (itemMount.isEmpty())
        return EXDEV;
    const QByteArray trashDir = trash::volumeTrashDir(itemMount, error);
    if (trashDir.isEmpty())
        return error;
    // Inside a volume's trash the path counts from the volume's top folder.
    QByteArray relative = originalPath.mid(itemMount.size());
    while (relative.startsWith('/'))
        relative.remove(0, 1);
    return trash::moveInto(trashDir, trimmed, relative, originalPath, entry);
}

int PrepareTrashFor(const QByteArray &path)
{
    QByteArray folder;
    QByteArray name;
    SplitPathBytes(path, folder, name);
    const QByteArray canonicalFolder = trash::realPathOf(folder.isEmpty() ? "." : folder);
    if (canonicalFolder.isEmpty())
        return errno != 0 ? errno : ENOENT;
    const QList<MountEntry> mounts = ReadMountInfo();
    const QByteArray itemMount = trash::mountPointOf(mounts, canonicalFolder);
    const QByteArray homeTrash = HomeTrashDir();
    if (trash::prepareTrashDir(homeTrash) == 0
        && itemMount == trash::mountPointOf(mounts, trash::realPathOfExisting(homeTrash)))
        return 0;
    if (itemMount.isEmpty())
        return EXDEV;
    int error = 0;
    trash::volumeTrashDir(itemMount, error);
    return error;
}

QList<QByteArray> TrashDirs()
{
    QList<QByteArray> dirs;
    QSet<QByteArray> seen;
    const QByteArray homeTrash = HomeTrashDir();
    if (IsFolderBytes(homeTrash)) {
        const QByteArray canonical = trash::realPathOf(homeTrash);
        if (!canonical.isEmpty()) {
            dirs.append(homeTrash);
            seen.insert(canonical);
        }
    }
    const QByteArray uid = trash::uidText();
    for (const MountEntry &mount : ReadMountInfo()) {
        // Never touch a volume that may hang (a dead server) or holds no user files.
        if (IsPseudoFileSystem(mount.fsType) || MayBlockIndefinitely(mount.fsType)
            || IsAutomountFileSystem(mount.fsType))
            continue;
        const QByteArray top = PathBytes(mount.mountPoint);
        for (const QByteArray &candidate : {JoinPathBytes(JoinPathBytes(top, ".Trash"), uid),
                                            JoinPathBytes(top, ".Trash-" + uid)}) {
            if (!trash::isRealFolder(candidate))
                continue;
            const QByteArray canonical = trash::realPathOf(candidate);
            if (canonical.isEmpty() || seen.contains(canonical))
                continue;
            seen.insert(canonical);
            dirs.append(candidate);
        }
    }
    return dirs;
}

QList<TrashEntry> ListTrashDir(const QByteArray &trashDir)
{
    QList<TrashEntry> entries;
    RawDirectory info;
    if (info.Open(trashDir + "/info") != 0)
        return entries;
    const QByteArray topDir = trash::topDirOf(trashDir);
    RawDirectory::Entry found;
    while (info.Next(found)) {
        const QByteArray fileName(found.name, qsizetype(found.nameLength));
        if (!fileName.endsWith(trash::kInfoSuffix) || fileName.size() == trash::kInfoSuffixLength
            || !S_ISREG(found.entry.st_mode))
            continue;
        QByteArray content;
        if (!trash::readInfoFile(info.Descriptor(), found.name, content))
            continue;
        TrashEntry entry;
        entry.trashDir = trashDir;
        entry.name = fileName.left(fileName.size() - trash::kInfoSuffixLength);
        QByteArray stored;
        if (!trash::parseInfo(content, stored, entry.deletionDate))
            continue;
        entry.originalPath = stored.startsWith('/') ? stored : JoinPathBytes(topDir, stored);
        if (!EntryExists(entry.FilesPath()))
            continue;
        entries.append(entry);
    }
    return entries;
}

QList<TrashEntry> ListTrash()
{
    QList<TrashEntry> entries;
    for (const QByteArray &dir : TrashDirs())
        entries += ListTrashDir(dir);
    return entries;
}

int RestoreFromTrash(const TrashEntry &entry)
{
    if (!entry.originalPath.startsWith('/') || entry.name.isEmpty())
        return EINVAL;
    if (EntryExists(entry.originalPath))
        return EEXIST;
    QByteArray folder;
    QByteArray name;
    SplitPathBytes(entry.originalPath, folder, name);
    if (!IsFolderBytes(folder)) {
        const int error = MakeFolders(folder);
        if (error != 0)
            return error;
    }
    const int error = RenameNoReplace(entry.FilesPath(), entry.originalPath);
    if (error != 0)
        return error;
    // The item is back; an info file that will not go only leaves an entry the listing skips
    // (its item is missing).
    ::unlink(entry.InfoPath().constData());
    return 0;
}

int RemoveFromTrash(const TrashEntry &entry)
{
    if (entry.name.isEmpty())
        return EINVAL;
    const int error = RemoveTree(entry.FilesPath());
    if (error != 0 && error != ENOENT)
        return error;
    if (::unlink(entry.InfoPath().constData()) != 0 && errno != ENOENT)
        return errno;
    return 0;
}

} // namespace Platform
