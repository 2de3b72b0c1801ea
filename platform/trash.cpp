#include "platform/trash.h"

#include "platform/filesystemtypes.h"
#include "platform/mountinfo.h"
#include "platform/rawfiles.h"
#include "platform/userinfo.h"

#include <QSet>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace trash {

constexpr char kInfoSuffix[] = ".trashinfo";
constexpr qsizetype kInfoSuffixLength = sizeof(kInfoSuffix) - 1;
constexpr qsizetype kMaxInfoFileSize = 64 * 1024;
constexpr int kMaxNameAttempts = 100000;
// A folder of a trash is opened as itself: a link in its place fails the open.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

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

bool isEntryName(const QByteArray &name)
{
    return !name.isEmpty() && !name.contains('/') && name != "." && name != "..";
}

// A refused folder stays as it is until someone mends it and listings run often: one line per
// folder and process.
void reportRefused(const QByteArray &path, const char *why)
{
    static std::mutex lock;
    static QSet<QByteArray> reported;
    {
        std::lock_guard guard(lock);
        if (reported.contains(path))
            return;
        reported.insert(path);
    }
    qWarning("Trash folder %s is not used: %s", qUtf8Printable(PathText(path)), why);
}

// What a folder of a trash must be besides a folder that is not a link.
enum class FolderRule {
    Own,     // owned by the user
    Private, // owned by the user, no access for anyone else
    Sticky,  // "$topdir/.Trash": the sticky bit, so that no user can replace another's folder
};

// Opens the folder name inside parentFd (made first, mode 0700, when make and missing) and checks
// it against rule. The descriptor, or -1 with error set: ENOENT when missing, EPERM when the
// folder is refused (reported once), else the errno of the failure.
int openFolderAt(int parentFd,
                 const QByteArray &parentPath,
                 const QByteArray &name,
                 FolderRule rule,
                 bool make,
                 int &error)
{
    const QByteArray path = JoinPathBytes(parentPath, name);
    if (make && ::mkdirat(parentFd, name.constData(), 0700) != 0 && errno != EEXIST) {
        error = errno;
        return -1;
    }
    const int fd = ::openat(parentFd, name.constData(), kFolderFlags);
    if (fd < 0) {
        error = errno;
        if (error == ELOOP || error == ENOTDIR) {
            reportRefused(path, "a link or not a folder");
            error = EPERM;
        }
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    const char *refusal = nullptr;
    if (rule == FolderRule::Sticky) {
        if (!(st.st_mode & S_ISVTX))
            refusal = "no sticky bit";
    } else if (st.st_uid != ::geteuid()) {
        refusal = "owned by another user";
    } else if (rule == FolderRule::Private && (st.st_mode & 077) != 0) {
        refusal = "open to other users (mode is not 0700)";
    }
    if (refusal) {
        reportRefused(path, refusal);
        ::close(fd);
        error = EPERM;
        return -1;
    }
    error = 0;
    return fd;
}

// A trash folder checked and held open: every call on its entries goes through these
// descriptors, so a link put into its path afterwards leads nowhere.
class OpenTrash
{
public:
    OpenTrash() = default;
    OpenTrash(const OpenTrash &) = delete;
    OpenTrash &operator=(const OpenTrash &) = delete;

    // The home trash; made when missing if make.
    int openHome(bool make);
    // "$topdir/.Trash-$uid": a private folder of the user.
    int openPerUser(const QByteArray &topDir, bool make);
    // "$topdir/.Trash/$uid": ".Trash" sticky and never made here, "$uid" a private folder.
    int openShared(const QByteArray &topDir, bool make);
    // The trash folder path names, as one of the three kinds above by its shape; never made.
    int openPath(const QByteArray &path);

    int filesFd() const { return fFilesFd.get(); }
    int infoFd() const { return fInfoFd.get(); }
    const QByteArray &path() const { return fPath; }
    // Where a relative "Path" of an info file counts from.
    const QByteArray &topDir() const { return fTopDir; }
    // The trash folder's identity, so that one reached by two paths is listed once.
    QPair<dev_t, ino_t> identity() const;

private:
    // Opens "files" and "info" inside the held trash folder.
    int openContents(bool make);

    ScopedFd fDirFd;
    ScopedFd fFilesFd;
    ScopedFd fInfoFd;
    QByteArray fPath;
    QByteArray fTopDir;
};

int OpenTrash::openContents(bool make)
{
    int error = 0;
    fFilesFd.reset(openFolderAt(fDirFd.get(), fPath, "files", FolderRule::Own, make, error));
    if (fFilesFd.get() < 0)
        return error;
    fInfoFd.reset(openFolderAt(fDirFd.get(), fPath, "info", FolderRule::Own, make, error));
    return error;
}

int OpenTrash::openHome(bool make)
{
    fPath = HomeTrashDir();
    fTopDir = "/";
    // The folders above are the user's own: links there are the user's choice.
    if (make) {
        const int error = MakeFolders(fPath, nullptr, 0700);
        if (error != 0)
            return error;
    }
    QByteArray parentPath;
    QByteArray name;
    SplitPathBytes(fPath, parentPath, name);
    const ScopedFd parent(::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int parentFd = parent.get();
    if (parentFd < 0)
        return errno;
    // The trash folder itself may be a link the user made to a folder of theirs.
    struct stat st;
    if (::fstatat(parentFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    int error = 0;
    if (S_ISLNK(st.st_mode)) {
        fDirFd.reset(::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fDirFd.get() < 0)
            return errno;
        if (::fstat(fDirFd.get(), &st) != 0)
            return errno;
        if (st.st_uid != ::geteuid()) {
            reportRefused(fPath, "owned by another user");
            return EPERM;
        }
    } else {
        fDirFd.reset(openFolderAt(parentFd, parentPath, name, FolderRule::Own, false, error));
        if (fDirFd.get() < 0)
            return error;
    }
    return openContents(make);
}

int OpenTrash::openPerUser(const QByteArray &topDir, bool make)
{
    const QByteArray name = ".Trash-" + uidText();
    fPath = JoinPathBytes(topDir, name);
    fTopDir = topDir;
    const ScopedFd top(::open(topDir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (top.get() < 0)
        return errno;
    int error = 0;
    fDirFd.reset(openFolderAt(top.get(), topDir, name, FolderRule::Private, make, error));
    return fDirFd.get() < 0 ? error : openContents(make);
}

int OpenTrash::openShared(const QByteArray &topDir, bool make)
{
    const QByteArray sharedPath = JoinPathBytes(topDir, ".Trash");
    fPath = JoinPathBytes(sharedPath, uidText());
    fTopDir = topDir;
    const ScopedFd top(::open(topDir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (top.get() < 0)
        return errno;
    int error = 0;
    const ScopedFd shared(
        openFolderAt(top.get(), topDir, ".Trash", FolderRule::Sticky, false, error));
    if (shared.get() < 0)
        return error;
    fDirFd.reset(
        openFolderAt(shared.get(), sharedPath, uidText(), FolderRule::Private, make, error));
    return fDirFd.get() < 0 ? error : openContents(make);
}

int OpenTrash::openPath(const QByteArray &path)
{
    if (path == HomeTrashDir())
        return openHome(false);
    QByteArray parent;
    QByteArray name;
    SplitPathBytes(path, parent, name);
    if (!parent.startsWith('/'))
        return EINVAL;
    if (name == ".Trash-" + uidText())
        return openPerUser(parent, false);
    QByteArray top;
    QByteArray parentName;
    SplitPathBytes(parent, top, parentName);
    if (name == uidText() && parentName == ".Trash")
        return openShared(top, false);
    return EINVAL; // not a place where a trash folder of this user can be
}

QPair<dev_t, ino_t> OpenTrash::identity() const
{
    struct stat st = {};
    ::fstat(fDirFd.get(), &st);
    return {st.st_dev, st.st_ino};
}

// The trash folder for an item on the volume whose top folder is topDir, made ready: the shared
// one when the volume offers it, else the user's own.
int openVolumeTrash(const QByteArray &topDir, std::unique_ptr<OpenTrash> &trash)
{
    trash = std::make_unique<OpenTrash>();
    if (trash->openShared(topDir, true) == 0)
        return 0;
    trash = std::make_unique<OpenTrash>();
    return trash->openPerUser(topDir, true);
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
int moveInto(const OpenTrash &trash,
             const QByteArray &path,
             const QByteArray &storedPath,
             const QByteArray &originalPath,
             TrashEntry *entry)
{
    QByteArray folder;
    QByteArray name;
    SplitPathBytes(originalPath, folder, name);
    long maxName = ::fpathconf(trash.infoFd(), _PC_NAME_MAX);
    if (maxName <= kInfoSuffixLength + 8)
        maxName = 255;
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray content = infoContent(storedPath, now);
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const QByteArray candidate = candidateName(name, attempt, maxName);
        const QByteArray infoName = candidate + kInfoSuffix;
        const int fd = ::openat(trash.infoFd(),
                                infoName.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                                0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        int error = WriteAllBytes(fd, content);
        if (::close(fd) != 0 && error == 0)
            error = errno;
        if (error != 0) {
            ::unlinkat(trash.infoFd(), infoName.constData(), 0);
            return error;
        }
        error = RenameNoReplaceAt(AT_FDCWD, path, trash.filesFd(), candidate);
        if (error == 0) {
            if (entry) {
                entry->trashDir = trash.path();
                entry->name = candidate;
                entry->originalPath = originalPath;
                entry->deletionDate = QDateTime::fromString(
                    now.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")), Qt::ISODate);
            }
            return 0;
        }
        ::unlinkat(trash.infoFd(), infoName.constData(), 0);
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

// The entry name of the open trash from its info file, when the info file is sound and the item
// is there; false otherwise (the freedesktop rules ignore an info file without its item).
bool readEntry(const OpenTrash &trash, const QByteArray &name, TrashEntry &entry)
{
    QByteArray content;
    if (ReadSmallFileAt(trash.infoFd(), name + kInfoSuffix, kMaxInfoFileSize, content) != 0)
        return false;
    QByteArray stored;
    QDateTime date;
    if (!parseInfo(content, stored, date))
        return false;
    struct stat st;
    if (::fstatat(trash.filesFd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    entry.trashDir = trash.path();
    entry.name = name;
    entry.originalPath = stored.startsWith('/') ? stored : JoinPathBytes(trash.topDir(), stored);
    entry.deletionDate = date;
    return true;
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
    trash::OpenTrash home;
    const int homeError = home.openHome(true);
    const QByteArray homeMount
        = trash::mountPointOf(mounts, trash::realPathOfExisting(home.path()));

    int error = EXDEV;
    if (homeError == 0 && itemMount == homeMount) {
        error = trash::moveInto(home, trimmed, originalPath, originalPath, entry);
        // EXDEV: a bind mount of the home volume; its own top folder is the place then.
        if (error != EXDEV)
            return error;
    }
    if (itemMount.isEmpty())
        return EXDEV;
    std::unique_ptr<trash::OpenTrash> volumeTrash;
    error = trash::openVolumeTrash(itemMount, volumeTrash);
    if (error != 0)
        return error;
    // Inside a volume's trash the path counts from the volume's top folder.
    QByteArray relative = originalPath.mid(itemMount.size());
    while (relative.startsWith('/'))
        relative.remove(0, 1);
    return trash::moveInto(*volumeTrash, trimmed, relative, originalPath, entry);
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
    // The same choice as MoveToTrash: the home trash on its own volume, else the volume's own.
    trash::OpenTrash home;
    if (home.openHome(true) == 0
        && itemMount == trash::mountPointOf(mounts, trash::realPathOfExisting(home.path())))
        return 0;
    if (itemMount.isEmpty())
        return EXDEV;
    std::unique_ptr<trash::OpenTrash> volumeTrash;
    return trash::openVolumeTrash(itemMount, volumeTrash);
}

QList<QByteArray> TrashDirs()
{
    QList<QByteArray> dirs;
    QSet<QPair<dev_t, ino_t>> seen;
    const auto take = [&](const trash::OpenTrash &opened) {
        const QPair<dev_t, ino_t> identity = opened.identity();
        if (seen.contains(identity))
            return;
        seen.insert(identity);
        dirs.append(opened.path());
    };
    {
        trash::OpenTrash home;
        if (home.openHome(false) == 0)
            take(home);
    }
    for (const MountEntry &mount : ReadMountInfo()) {
        // Never touch a volume that may hang (a dead server) or holds no user files.
        if (IsPseudoFileSystem(mount.fsType) || MayBlockIndefinitely(mount.fsType)
            || IsAutomountFileSystem(mount.fsType))
            continue;
        const QByteArray top = PathBytes(mount.mountPoint);
        trash::OpenTrash shared;
        if (shared.openShared(top, false) == 0)
            take(shared);
        trash::OpenTrash own;
        if (own.openPerUser(top, false) == 0)
            take(own);
    }
    return dirs;
}

QList<TrashEntry> ListTrashDir(const QByteArray &trashDir)
{
    QList<TrashEntry> entries;
    trash::OpenTrash opened;
    if (opened.openPath(trashDir) != 0)
        return entries;
    // A description of its own: the held descriptor's position stays untouched.
    const int listFd = ::openat(opened.infoFd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return entries;
    DIR *dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return entries;
    }
    while (const dirent *found = ::readdir(dir)) {
        const QByteArray fileName(found->d_name);
        if (!fileName.endsWith(trash::kInfoSuffix) || fileName.size() == trash::kInfoSuffixLength)
            continue;
        // Never open a device or a pipe that carries the name of an info file.
        if (found->d_type != DT_REG && found->d_type != DT_UNKNOWN)
            continue;
        TrashEntry entry;
        if (trash::readEntry(
                opened, fileName.left(fileName.size() - trash::kInfoSuffixLength), entry))
            entries.append(entry);
    }
    ::closedir(dir);
    return entries;
}

QList<TrashEntry> ListTrash()
{
    QList<TrashEntry> entries;
    for (const QByteArray &dir : TrashDirs())
        entries += ListTrashDir(dir);
    return entries;
}

int FindTrashEntry(const QByteArray &trashDir, const QByteArray &name, TrashEntry &entry)
{
    if (!trash::isEntryName(name))
        return EINVAL;
    trash::OpenTrash opened;
    if (const int error = opened.openPath(trashDir))
        return error;
    return trash::readEntry(opened, name, entry) ? 0 : ENOENT;
}

int RestoreFromTrash(const TrashEntry &entry)
{
    if (!entry.originalPath.startsWith('/') || !trash::isEntryName(entry.name))
        return EINVAL;
    trash::OpenTrash opened;
    if (const int error = opened.openPath(entry.trashDir))
        return error;
    struct stat st;
    if (::fstatat(opened.filesFd(), entry.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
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
    const int error = RenameNoReplaceAt(opened.filesFd(), entry.name, AT_FDCWD, entry.originalPath);
    if (error != 0)
        return error;
    // The item is back; an info file that will not go only leaves an entry the listing skips
    // (its item is missing).
    ::unlinkat(opened.infoFd(), (entry.name + trash::kInfoSuffix).constData(), 0);
    return 0;
}

int RemoveFromTrash(const TrashEntry &entry)
{
    if (!trash::isEntryName(entry.name))
        return EINVAL;
    trash::OpenTrash opened;
    if (const int error = opened.openPath(entry.trashDir))
        return error;
    const int error = RemoveTreeAt(opened.filesFd(), entry.name);
    if (error != 0 && error != ENOENT)
        return error;
    const QByteArray infoName = entry.name + trash::kInfoSuffix;
    if (::unlinkat(opened.infoFd(), infoName.constData(), 0) != 0 && errno != ENOENT)
        return errno;
    return 0;
}

} // namespace Platform
