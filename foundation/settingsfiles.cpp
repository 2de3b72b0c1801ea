#include "foundation/settingsfiles.h"

#include "foundation/languages.h"
#include "foundation/saverecovery.h"
#include "foundation/settingsfolder.h"
#include "foundation/treefilerxml.h"
#include "platform/entrypaths.h"
#include "platform/filewriter.h"
#include "platform/rawfiles.h"
#include "platform/userinfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace SettingsFiles {

// The letters of a temporary's last part: those mkstemp uses, so that temporaries an older save
// left behind are recognised as well.
constexpr char kTempLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kTempLength = 6;
// A writer locks its temporary right after creating it; an unlocked one older than this is left
// from a save that was killed.
constexpr time_t kStaleSeconds = 2;

std::mutex gHandlerLock;
std::function<void(const QString &)> gHandler; // guarded by gHandlerLock

std::mutex gFaultLock;
std::shared_ptr<const TUserSaveFaultHook> gFault; // guarded by gFaultLock
std::atomic<bool> gFaultSet{false};

// Whether the six letters after the name are random ones. A name a person gives a copy ("backup",
// "BACKUP", "Backup", "202412") is not: about one random name in sixty looks like that too, and
// temporaryName never makes one.
bool isRandomPart(QByteArrayView part)
{
    if (part.size() != kTempLength)
        return false;
    int lower = 0, upper = 0, digits = 0;
    for (const char c : part) {
        if (c >= 'a' && c <= 'z')
            ++lower;
        else if (c >= 'A' && c <= 'Z')
            ++upper;
        else if (c >= '0' && c <= '9')
            ++digits;
        else
            return false;
    }
    const bool word = digits == 0
                      && (upper == 0 || lower == 0
                          || (upper == 1 && part.front() >= 'A' && part.front() <= 'Z'));
    return !word && digits != kTempLength;
}

// Whether the entry is a temporary of one of names: the name, '.', six random letters.
bool isTemporaryOf(const char *entry, size_t length, const QSet<QByteArray> &names)
{
    if (length <= size_t(kTempLength) + 1 || entry[length - kTempLength - 1] != '.')
        return false;
    return isRandomPart(QByteArrayView(entry + length - kTempLength, kTempLength))
           && names.contains(QByteArray(entry, qsizetype(length) - kTempLength - 1));
}

void removeStaleTemporaries(const QByteArray &folder, const QSet<QByteArray> &names)
{
    // Read by name alone: a settings folder of many files is looked at on every save, and only
    // the few entries that look like temporaries are worth a look of their own.
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return; // the save itself reports what is wrong with the folder
    const int dirFd = ::dirfd(dir);
    const time_t staleBefore = ::time(nullptr) - kStaleSeconds;
    while (const dirent *found = ::readdir(dir)) {
        struct stat st;
        if (!isTemporaryOf(found->d_name, std::strlen(found->d_name), names)
            || ::fstatat(dirFd, found->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(st.st_mode) || st.st_uid != Platform::EffectiveUserId()
            || st.st_mtime >= staleBefore)
            continue;
        const int fd = ::openat(dirFd, found->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Held by a copy of the program that is writing it: not ours to take.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, found->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

QByteArray temporaryName(const QByteArray &name)
{
    QByteArray part(kTempLength, '\0');
    do {
        for (char &c : part)
            c = kTempLetters[Platform::RandomNameBits() % (sizeof kTempLetters - 1)];
    } while (!isRandomPart(part));
    return name + '.' + part;
}

void setError(QString *error, int code)
{
    if (error)
        *error = Platform::ErrorText(code);
}

constexpr qint64 kSaveBlock = 1 << 20;

bool allZero(const char *data, qint64 size)
{
    for (qint64 i = 0; i < size; ++i) {
        if (data[i] != 0)
            return false;
    }
    return true;
}

// Writes size bytes of source to fd from where it stands; all-zero blocks are skipped (left as
// holes, the length set at the end) when holes is true.
int writeFromSource(int fd,
                    qint64 size,
                    const TSaveSource &source,
                    bool holes,
                    const std::atomic_bool *cancel,
                    const std::function<int(const char *, qint64)> &write)
{
    QByteArray block(int(std::min(size, kSaveBlock)), Qt::Uninitialized);
    bool skipped = false;
    for (qint64 pos = 0; pos < size;) {
        if (cancel && cancel->load())
            return ECANCELED;
        const qint64 n = std::min(kSaveBlock, size - pos);
        if (const int error = source(pos, block.data(), n))
            return error;
        if (holes && allZero(block.constData(), n)) {
            if (::lseek(fd, off_t(n), SEEK_CUR) < 0)
                return errno;
            skipped = true;
        } else if (const int error = write(block.constData(), n)) {
            return error;
        }
        pos += n;
    }
    if (skipped && ::ftruncate(fd, off_t(size)) != 0)
        return errno;
    return 0;
}

// What a new file takes over from the one it replaces: nothing (a new copy), what the system
// lets it (the program's own files), or everything, else the save goes another way (the user's
// files).
enum class TKeep { Nothing, AsFarAsPossible, Everything };

// Gives the writer's new temporary what the file name in its folder has besides its bytes: its
// owner and group, its "user." extended attributes, its access control lists and its
// permissions. 0 when there is no such file or all of it was given, else the errno of the first
// that could not be.
int keepAttributes(Platform::FileWriter &writer, const QByteArray &name)
{
    struct stat old;
    if (::fstatat(writer.Folder(), name.constData(), &old, AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISREG(old.st_mode))
        return 0;
    const int fd = writer.Descriptor();
    struct stat made;
    if (::fstat(fd, &made) != 0)
        return errno;
    int failure = 0;
    const auto note = [&failure](int error) {
        if (failure == 0)
            failure = error;
    };
    // The owner first: giving one clears the set-id bits, which the mode then gives back.
    note(Platform::KeepOwnerAt(fd, QByteArray(), made, old.st_uid, old.st_gid));
    const Platform::ScopedFd oldFd(::openat(
        writer.Folder(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (oldFd.get() < 0) {
        note(errno); // its attributes cannot be read, so cannot be known to be kept
    } else {
        const Platform::KeptAttributes kept = Platform::CopyExtendedAttributes(oldFd.get(), fd);
        note(kept.userError);
        note(kept.aclError);
    }
    // Only where it differs: some volumes (FAT) refuse every change of mode.
    struct stat now;
    if (::fstat(fd, &now) != 0 || (now.st_mode & 07777) != (old.st_mode & 07777)) {
        if (::fchmod(fd, old.st_mode & 07777) != 0)
            note(errno);
    }
    return failure;
}

// How startSave writes a file of a batch (TReplacingSaves): into the folder the writer was given,
// leaving the temporaries of killed saves to the batch.
struct BatchSave
{
    bool ownMode = false; // the mode given, whatever the old file had
};

// Clears what killed saves of path left behind (a batch does so itself) and writes the content
// to a new temporary beside it with mode, having given it first what keep asks of the file it is
// to replace; name receives the file's name in the writer's folder. 0 or the errno; with
// TKeep::Everything, refused tells that an attribute could not be given (the content was not
// written then).
int startSave(const QByteArray &path,
              qint64 size,
              const TSaveSource &source,
              unsigned mode,
              TKeep keep,
              Platform::FileWriter &writer,
              QByteArray &name,
              const std::atomic_bool *cancel = nullptr,
              bool *refused = nullptr,
              const BatchSave *batch = nullptr)
{
    // Root started on a user's settings folder writes nothing there: whatever it wrote would be
    // root's, or go where the user's links lead.
    if (IsInForeignSettingsFolder(Platform::PathText(path)))
        return EACCES;
    QByteArray folder;
    Platform::SplitPathBytes(path, folder, name);
    if (folder.isEmpty())
        folder = ".";
    if (!batch) {
        if (const int error = writer.PinFolder(folder))
            return error;
        removeStaleTemporaries(folder, {name});
    }
    // A named temporary, locked while it is written: what a killed save left stays visible, and
    // the next save tells it from one that another copy is writing.
    writer.SetNamelessAllowed(false);
    writer.SetTemporaryNamer([name] { return temporaryName(name); });
    if (const int error = writer.Create(mode))
        return error;
    // Ours while we write it: a copy of the program clearing leftovers keeps its hands off.
    ::flock(writer.Descriptor(), LOCK_EX | LOCK_NB);
    if (keep != TKeep::Nothing) {
        const int error = keepAttributes(writer, name);
        if (error != 0 && keep == TKeep::Everything) {
            if (refused)
                *refused = true;
            return error;
        }
    }
    // After what the old file had: a file of passwords stays its owner's alone.
    if (batch && batch->ownMode && ::fchmod(writer.Descriptor(), mode & 07777) != 0)
        return errno;
    return writeFromSource(
        writer.Descriptor(), size, source, true, cancel, [&writer](const char *data, qint64 n) {
            return writer.Write(data, std::size_t(n));
        });
}

// Replaces the file path with a new one: 0 or the errno; refused as for startSave.
int replaceFile(const QByteArray &path,
                qint64 size,
                const TSaveSource &source,
                unsigned mode,
                TKeep keep,
                const std::atomic_bool *cancel,
                bool *refused = nullptr)
{
    Platform::FileWriter writer;
    QByteArray name;
    int code = startSave(path, size, source, mode, keep, writer, name, cancel, refused);
    if (code == 0)
        code = writer.CommitReplacing(name);
    return code;
}

// The file a settings file's link leads to, when that link, every link after it and the file all
// belong to the user: a folder of dotfiles. path itself for any other link, and for no link.
QByteArray ownLinkTarget(const QByteArray &path)
{
    QByteArray target;
    QList<uid_t> owners;
    if (Platform::FollowLinksBytes(path, target, &owners) != 0 || owners.isEmpty())
        return path;
    const uid_t user = Platform::EffectiveUserId();
    for (const uid_t owner : std::as_const(owners)) {
        if (owner != user)
            return path;
    }
    struct stat st;
    if (::lstat(target.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != user)
        return path;
    return target;
}

int writeAllAt(int fd, const char *data, qint64 size, qint64 at)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size_t(size - done), off_t(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        done += n;
    }
    return 0;
}

int readAllAt(int fd, char *data, qint64 size, qint64 at)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size_t(size - done), off_t(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO; // the copy is shorter than what was written to it
        done += n;
    }
    return 0;
}

// Writes the size bytes of the recovery copy from over the file fd.
int rewriteFrom(int fd, int from, qint64 size)
{
    QByteArray block(int(std::min(size, kSaveBlock)), Qt::Uninitialized);
    for (qint64 at = 0; at < size;) {
        const qint64 n = std::min(kSaveBlock, size - at);
        if (const int error = UserSaveFault(TUserSaveStep::Rewrite, at))
            return error;
        if (const int error = readAllAt(from, block.data(), n, at))
            return error;
        if (const int error = writeAllAt(fd, block.constData(), n, at))
            return error;
        at += n;
    }
    return 0;
}

// Rewrites the file path in place, so that it stays the file it is (its links, owner, mode and
// attributes), through a recovery copy of the new content. 0 or the errno; kept receives the
// copy's path when the file was partly rewritten and the copy stays.
int saveInPlace(const QByteArray &path,
                qint64 size,
                const TSaveSource &source,
                const std::atomic_bool *cancel,
                QString &kept)
{
    // Opened first: a file the user may not write fails before any copy is made.
    Platform::ScopedFd file(
        ::open(path.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    TSaveRecoveryCopy copy;
    const auto fill = [&](int fd) {
        return writeFromSource(fd, size, source, true, cancel, [fd](const char *data, qint64 n) {
            return Platform::WriteAllBytes(fd, data, std::size_t(n));
        });
    };
    if (const int error = copy.Write(path, fill))
        return error;
    // The space first, so that a full disk fails while the old bytes are whole. A reservation
    // that failed may have made the file longer: it is cut back to the old bytes.
    if (size > 0) {
        if (const int error = ::posix_fallocate(file.get(), 0, off_t(size))) {
            if (::ftruncate(file.get(), st.st_size) == 0)
                copy.Remove();
            else
                kept = copy.Path(); // the old bytes with zeros after them: the copy stays
            return error;
        }
    }
    // From here until the file is synced the copy holds what the file is to hold.
    int code = rewriteFrom(file.get(), copy.Descriptor(), size);
    if (code == 0 && ::ftruncate(file.get(), off_t(size)) != 0)
        code = errno;
    if (code == 0 && ::fsync(file.get()) != 0)
        code = errno;
    if (const int error = file.close(); code == 0)
        code = error;
    if (code != 0) {
        kept = copy.Path();
        return code;
    }
    copy.Remove();
    return 0;
}

// Saves the user's file path (links already followed). 0 or the errno; kept as for saveInPlace.
int saveUserFile(const QByteArray &path,
                 qint64 size,
                 const TSaveSource &source,
                 const std::atomic_bool *cancel,
                 QString &kept)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return replaceFile(path, size, source, 0666, TKeep::Everything, cancel);
    QByteArray folder, name;
    Platform::SplitPathBytes(path, folder, name);
    if (folder.isEmpty())
        folder = ".";
    const bool inPlace = st.st_nlink > 1 || st.st_uid != Platform::EffectiveUserId()
                         || ::faccessat(AT_FDCWD, folder.constData(), W_OK, AT_EACCESS) != 0;
    if (!inPlace) {
        bool refused = false;
        const int code = replaceFile(path, size, source, 0666, TKeep::Everything, cancel, &refused);
        if (!refused)
            return code;
        // A new file would lose its group or an attribute: this one is written instead.
    }
    return saveInPlace(path, size, source, cancel, kept);
}

// A kept copy of the damaged file already holding these bytes, or an empty text.
QString findKeptCopy(const QString &fileName, const QByteArray &content)
{
    const QFileInfo info(fileName);
    const QStringList kept = QDir(info.path())
                                 .entryList({info.fileName() + QStringLiteral(".damaged-*")},
                                            QDir::Files | QDir::Hidden);
    for (const QString &name : kept) {
        QFile file(info.path() + u'/' + name);
        if (file.size() == content.size() && file.open(QIODevice::ReadOnly)
            && file.readAll() == content)
            return file.fileName();
    }
    return {};
}

// Keeps content (null: it could not be read) aside as the damaged copy of fileName and tells the
// user.
void keepDamaged(const QString &fileName,
                 const QByteArray *content,
                 unsigned mode,
                 const QString &reason)
{
    QString message = GetLangText(41961) + QStringLiteral("\n\n") + fileName + u'\n' + reason;
    if (content) {
        QString keptError;
        QString kept = findKeptCopy(fileName, *content);
        if (kept.isEmpty())
            kept = SaveFileAsNew(DamagedFileName(fileName, QDate::currentDate()),
                                 *content,
                                 QString(),
                                 &keptError,
                                 mode);
        if (!kept.isEmpty())
            message += QStringLiteral("\n\n") + GetLangText(41962) + u'\n' + kept;
        else
            message += QStringLiteral("\n\n") + GetLangText(41963) + u'\n' + keptError;
    }
    ReportSettingsProblem(message);
}

// A folder a batch of saves writes into, held open for the writers.
struct BatchFolder
{
    QByteArray path;
    int fd = -1; // O_PATH
};

// A file system a batch writes to, through a descriptor opened before anything was written to
// it: its sync then reports every write error met since.
struct BatchVolume
{
    dev_t device = 0;
    int fd = -1;
};

// A file of a batch whose temporary is written and closed.
struct BatchFile
{
    std::unique_ptr<Platform::FileWriter> writer;
    QByteArray name; // in the writer's folder
    QString fileName;
    std::size_t folder = 0;
};

} // namespace SettingsFiles

struct TReplacingSaves::Data
{
    std::vector<SettingsFiles::BatchFile> files;
    std::vector<SettingsFiles::BatchFolder> folders;
    std::vector<SettingsFiles::BatchVolume> volumes;
    qsizetype named = 0;

    ~Data()
    {
        files.clear(); // the writers remove their temporaries through the folders
        for (const SettingsFiles::BatchFolder &folder : folders)
            ::close(folder.fd);
        for (const SettingsFiles::BatchVolume &volume : volumes)
            ::close(volume.fd);
    }

    // The index of the folder, opened on first use; 0 or the errno.
    int folderOf(const QByteArray &path, std::size_t &index)
    {
        for (index = 0; index < folders.size(); ++index) {
            if (folders[index].path == path)
                return 0;
        }
        int fd = -1;
        if (const int error = Platform::OpenFolderPath(path, fd))
            return error;
        folders.push_back({path, fd});
        return 0;
    }

    // Keeps the file system of fd, the first temporary written to it, for the sync.
    int noteVolume(int fd)
    {
        struct stat st;
        if (::fstat(fd, &st) != 0)
            return errno;
        for (const SettingsFiles::BatchVolume &volume : volumes) {
            if (volume.device == st.st_dev)
                return 0;
        }
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            return errno;
        volumes.push_back({st.st_dev, copy});
        return 0;
    }
};

TReplacingSaves::TReplacingSaves()
    : d(std::make_unique<Data>())
{}

TReplacingSaves::~TReplacingSaves() = default;

bool TReplacingSaves::Add(const QString &fileName,
                          qint64 size,
                          const TSaveSource &source,
                          QString *error,
                          unsigned newMode,
                          bool ownMode)
{
    using namespace SettingsFiles;
    // As SaveFileReplacingFrom: the name as given is checked too.
    int code = IsInForeignSettingsFolder(fileName) ? EACCES : 0;
    BatchFile file;
    file.fileName = fileName;
    file.writer = std::make_unique<Platform::FileWriter>();
    // Synced all at once when the batch is committed.
    file.writer->SetDurable(false);
    const QByteArray path = ownLinkTarget(Platform::PathBytes(fileName));
    if (code == 0) {
        QByteArray folder;
        Platform::SplitPathBytes(path, folder, file.name);
        code = d->folderOf(folder.isEmpty() ? QByteArray(".") : folder, file.folder);
    }
    if (code == 0) {
        file.writer->UseFolder(d->folders[file.folder].fd);
        BatchSave batch;
        batch.ownMode = ownMode;
        code = startSave(path,
                         size,
                         source,
                         newMode,
                         TKeep::AsFarAsPossible,
                         *file.writer,
                         file.name,
                         nullptr,
                         nullptr,
                         &batch);
    }
    if (code == 0)
        code = d->noteVolume(file.writer->Descriptor());
    // Closed now: a restore may write more files than a process may hold open. Its lock goes
    // with it, so a copy of the program saving the same file meanwhile may take the temporary
    // for a killed save's; the naming then fails and says so.
    if (code == 0)
        code = file.writer->CloseNamed();
    if (code != 0) {
        setError(error, code);
        return false;
    }
    d->files.push_back(std::move(file));
    return true;
}

bool TReplacingSaves::Commit(QString *error, QString *failedFile)
{
    using namespace SettingsFiles;
    int code = 0;
    // One sync of each file system rather than one of each file: a restore writes hundreds,
    // and each sync of its own waits for the disk. The sync reports the write errors met since
    // the descriptor was opened, before the first of its temporaries was written.
    for (const BatchVolume &volume : d->volumes) {
        if (code == 0 && ::syncfs(volume.fd) != 0)
            code = errno;
    }
    if (code != 0) {
        d->files.clear();
        setError(error, code);
        return false;
    }
    // The names given in each folder.
    std::vector<QSet<QByteArray>> named(d->folders.size());
    for (BatchFile &file : d->files) {
        code = file.writer->CommitReplacing(file.name);
        if (code != 0) {
            if (failedFile)
                *failedFile = file.fileName;
            break;
        }
        named[file.folder].insert(file.name);
        ++d->named;
    }
    d->files.clear();
    for (std::size_t i = 0; i < named.size(); ++i) {
        if (named[i].isEmpty())
            continue;
        // The names are on the disk once their folder is; a failure here cannot be undone and
        // leaves at worst the old files after a crash.
        const int fd = ::openat(d->folders[i].fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        // What killed saves of these files left: one look at the folder for all of them.
        removeStaleTemporaries(d->folders[i].path, named[i]);
    }
    if (code != 0) {
        setError(error, code);
        return false;
    }
    return true;
}

qsizetype TReplacingSaves::Named() const
{
    return d->named;
}

TSaveSource SaveSourceOf(const QByteArray &content)
{
    return [&content](qint64 pos, char *data, qint64 size) {
        std::memcpy(data, content.constData() + pos, std::size_t(size));
        return 0;
    };
}

bool SaveFileReplacing(const QString &fileName,
                       const QByteArray &content,
                       QString *error,
                       unsigned newMode)
{
    return SaveFileReplacingFrom(fileName, content.size(), SaveSourceOf(content), error, newMode);
}

bool SaveFileReplacingFrom(const QString &fileName,
                           qint64 size,
                           const TSaveSource &source,
                           QString *error,
                           unsigned newMode,
                           const std::atomic_bool *cancel)
{
    using namespace SettingsFiles;
    // The name as given, too: a link in a foreign settings folder may lead out of it.
    int code = IsInForeignSettingsFolder(fileName) ? EACCES : 0;
    if (code == 0)
        code = replaceFile(ownLinkTarget(Platform::PathBytes(fileName)),
                           size,
                           source,
                           newMode,
                           TKeep::AsFarAsPossible,
                           cancel);
    if (code != 0) {
        setError(error, code);
        return false;
    }
    return true;
}

bool SaveUserPathFrom(const QByteArray &path,
                      qint64 size,
                      const TSaveSource &source,
                      QString &error,
                      const std::atomic_bool *cancel)
{
    using namespace SettingsFiles;
    // Absolute: a recovery copy's record names the file wherever the program runs next.
    QByteArray absolute = path;
    if (!absolute.startsWith('/')) {
        char buffer[PATH_MAX];
        if (::getcwd(buffer, sizeof buffer))
            absolute = Platform::JoinPathBytes(QByteArray(buffer), path);
    }
    // A link is saved to the file it leads to and stays a link.
    QByteArray target;
    int code = Platform::FollowLinksBytes(absolute, target);
    QString kept;
    if (code == 0)
        code = saveUserFile(target, size, source, cancel, kept);
    if (code == 0)
        return true;
    error = Platform::ErrorText(code);
    if (!kept.isEmpty())
        error += QStringLiteral("\n") + FormatLangArg(GetLangText(41985), kept);
    return false;
}

bool SaveUserFileFrom(const QString &fileName,
                      qint64 size,
                      const TSaveSource &source,
                      QString &error,
                      const std::atomic_bool *cancel)
{
    return SaveUserPathFrom(Platform::PathBytes(fileName), size, source, error, cancel);
}

bool SaveUserFile(const QString &fileName, const QByteArray &content, QString &error)
{
    return SaveUserFileFrom(fileName, content.size(), SaveSourceOf(content), error);
}

void SetUserSaveFaultHook(TUserSaveFaultHook hook)
{
    using namespace SettingsFiles;
    const bool set = bool(hook);
    std::lock_guard lock(gFaultLock);
    gFault = set ? std::make_shared<const TUserSaveFaultHook>(std::move(hook)) : nullptr;
    gFaultSet.store(set, std::memory_order_release);
}

int UserSaveFault(TUserSaveStep step, qint64 offset)
{
    using namespace SettingsFiles;
    if (!gFaultSet.load(std::memory_order_acquire))
        return 0;
    std::shared_ptr<const TUserSaveFaultHook> hook;
    {
        std::lock_guard lock(gFaultLock);
        hook = gFault;
    }
    return hook ? (*hook)(step, offset) : 0;
}

QString NumberedFileName(const QString &fileName, int n, const QString &suffix)
{
    if (n <= 1)
        return fileName;
    Q_ASSERT(fileName.endsWith(suffix));
    return fileName.chopped(suffix.size()) + QStringLiteral(" (%1)").arg(n) + suffix;
}

QString SaveFileAsNew(const QString &fileName,
                      const QByteArray &content,
                      const QString &suffix,
                      QString *error,
                      unsigned mode)
{
    using namespace SettingsFiles;
    Platform::FileWriter writer;
    QByteArray name;
    int code = startSave(Platform::PathBytes(fileName),
                         content.size(),
                         SaveSourceOf(content),
                         mode,
                         TKeep::Nothing,
                         writer,
                         name);
    for (int n = 1; code == 0; ++n) {
        const QString candidate = NumberedFileName(fileName, n, suffix);
        code = writer.CommitNoReplace(Platform::NameOfPathBytes(Platform::PathBytes(candidate)));
        if (code == 0)
            return candidate;
        if (code == EEXIST && writer.FailedStep() == Platform::FileWriter::Step::Name && n < 10000)
            code = 0;
    }
    setError(error, code);
    return {};
}

QString DamagedFileName(const QString &fileName, const QDate &date)
{
    return fileName + QStringLiteral(".damaged-") + date.toString(QStringLiteral("yyyy-MM-dd"));
}

TSettingsFileLoad LoadSettingsFile(TTreeFilerNode &tree, const QString &fileName)
{
    using namespace SettingsFiles;
    const QFileInfo info(fileName);
    if (!info.exists() && !info.isSymLink())
        return TSettingsFileLoad::sflMissing;
    QFile file(fileName);
    QString reason;
    QByteArray content;
    bool readable = false;
    // The kept copy is no more readable than the file: a link may have led to one of another
    // user's files.
    unsigned mode = 0600;
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
    } else {
        struct stat st;
        if (::fstat(file.handle(), &st) == 0)
            mode = st.st_mode & 0777;
        content = file.readAll();
        readable = file.error() == QFileDevice::NoError;
        if (!readable)
            reason = file.errorString();
        else if (TTreeFilerXML::Load(tree, content, false, reason))
            return TSettingsFileLoad::sflLoaded;
    }

    keepDamaged(fileName, readable ? &content : nullptr, mode, reason);
    return TSettingsFileLoad::sflDamaged;
}

void KeepDamagedSettingsFile(const QString &fileName, const QString &reason)
{
    QFile file(fileName);
    unsigned mode = 0600;
    QByteArray content;
    bool readable = false;
    if (file.open(QIODevice::ReadOnly)) {
        struct stat st;
        if (::fstat(file.handle(), &st) == 0)
            mode = st.st_mode & 0777;
        content = file.readAll();
        readable = file.error() == QFileDevice::NoError;
    }
    SettingsFiles::keepDamaged(fileName, readable ? &content : nullptr, mode, reason);
}

bool IsInForeignSettingsFolder(const QString &fileName)
{
    QString folder;
    try {
        folder = GetSettingsFolder();
    } catch (const EInOutError &) {
        return false;
    }
    if (folder.isEmpty() || !fileName.startsWith(folder + u'/'))
        return false;
    struct stat st;
    return ::stat(QFile::encodeName(folder).constData(), &st) == 0
           && st.st_uid != Platform::EffectiveUserId();
}

void SetSettingsProblemHandler(std::function<void(const QString &message)> handler)
{
    std::lock_guard lock(SettingsFiles::gHandlerLock);
    SettingsFiles::gHandler = std::move(handler);
}

void ReportSettingsProblem(const QString &message)
{
    qWarning("%s", qPrintable(message));
    std::function<void(const QString &)> handler;
    {
        std::lock_guard lock(SettingsFiles::gHandlerLock);
        handler = SettingsFiles::gHandler;
    }
    if (handler)
        handler(message);
}
