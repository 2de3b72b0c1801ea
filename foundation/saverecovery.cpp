#include "foundation/saverecovery.h"

#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "platform/filewriter.h"
#include "platform/rawfiles.h"
#include "platform/userinfo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SaveRecoveries {

constexpr char kSuffix[] = ".zelvo-recovery";
// The record of a copy in the program's folder: the copy's name and this, holding the file's path.
constexpr char kRecordSuffix[] = ".target";
// A note in the program's folder that a copy lies beside its file, holding the file's path, so
// that the start finds those copies too.
constexpr char kNoteSuffix[] = ".zelvo-recovery-beside";
constexpr char kFolderName[] = "Recovery";
// Of the file's name in a copy's name in the program's folder: room for the random letters and
// the suffixes within the 255 bytes of a name.
constexpr qsizetype kNamePart = 180;
// A record or note left without its copy (a save killed before it had one, a copy the user
// deleted) goes once it is this old: a save writing its copy right now keeps its own.
constexpr time_t kOrphanSeconds = 24 * 3600;
// A record names a path: never larger than this.
constexpr qint64 kMaxRecord = PATH_MAX;

QByteArray besideName(const QByteArray &name)
{
    return '.' + name + kSuffix;
}

QByteArray absolutePath(const QByteArray &path)
{
    if (path.startsWith('/'))
        return path;
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer))
        return path;
    return Platform::JoinPathBytes(QByteArray(buffer), path);
}

// The file a path leads to, absolute: the entry the last of its links names.
QByteArray targetOf(const QByteArray &path)
{
    QByteArray target;
    if (Platform::FollowLinksBytes(absolutePath(path), target) != 0)
        return {};
    return target;
}

// The program's recovery folder; made (0700) when create says so. 0 or the errno.
int programFolder(QByteArray &folder, bool create)
{
    QString settings;
    try {
        settings = GetSettingsFolder();
    } catch (const EInOutError &error) {
        return error.ErrorCode() ? error.ErrorCode() : EACCES;
    }
    if (settings.isEmpty())
        return ENOENT;
    folder = Platform::JoinPathBytes(Platform::PathBytes(settings), kFolderName);
    if (!create)
        return 0;
    // Root on a user's settings folder writes nothing there.
    if (IsInForeignSettingsFolder(Platform::PathText(folder)))
        return EACCES;
    return Platform::MakeFolders(folder, nullptr, 0700);
}

// A regular file of the user's own: another user's file planted at a copy's name is never
// offered, nor put in place.
bool isOwnFile(int dirFd, const QByteArray &name)
{
    struct stat st;
    return ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
           && st.st_uid == Platform::EffectiveUserId();
}

bool sameFile(const QByteArray &a, const QByteArray &b)
{
    if (a == b)
        return true;
    struct stat first, second;
    return ::stat(a.constData(), &first) == 0 && ::stat(b.constData(), &second) == 0
           && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

QByteArray besidePath(const QByteArray &target)
{
    QByteArray folder, name;
    Platform::SplitPathBytes(target, folder, name);
    return Platform::JoinPathBytes(folder, besideName(name));
}

struct RecordedCopy
{
    QByteArray Target;
    QByteArray Recovery;
    QByteArray Record; // the record or note in the program's folder
};

QList<RecordedCopy> recordedCopies()
{
    QList<RecordedCopy> copies;
    QByteArray folder;
    if (programFolder(folder, false) != 0)
        return copies;
    Platform::RawDirectory dir;
    if (dir.Open(folder) != 0)
        return copies;
    Platform::RawDirectory::Entry entry;
    const time_t orphanBefore = ::time(nullptr) - kOrphanSeconds;
    const auto dropOrphan = [&](const QByteArray &name, const struct stat &st) {
        if (st.st_mtime < orphanBefore)
            ::unlinkat(dir.Descriptor(), name.constData(), 0);
    };
    while (dir.Next(entry)) {
        const QByteArray name(entry.name, qsizetype(entry.nameLength));
        if (!S_ISREG(entry.entry.st_mode) || entry.entry.st_uid != Platform::EffectiveUserId())
            continue;
        if (name.endsWith(kRecordSuffix)) {
            if (!isOwnFile(dir.Descriptor(), name.chopped(qsizetype(sizeof kRecordSuffix) - 1)))
                dropOrphan(name, entry.entry);
            continue;
        }
        const bool copy = name.endsWith(kSuffix);
        if (!copy && !name.endsWith(kNoteSuffix))
            continue;
        const QByteArray record = copy ? name + kRecordSuffix : name;
        QByteArray target;
        // A copy is offered with the file it is for, or not at all.
        if (Platform::ReadSmallFileAt(dir.Descriptor(), record, kMaxRecord, target) != 0
            || !target.startsWith('/'))
            continue;
        const QByteArray recovery
            = copy ? Platform::JoinPathBytes(folder, name) : besidePath(target);
        if (!copy && !isOwnFile(AT_FDCWD, recovery)) {
            dropOrphan(name, entry.entry);
            continue;
        }
        copies.append({target, recovery, Platform::JoinPathBytes(folder, record)});
    }
    std::sort(copies.begin(), copies.end(), [](const RecordedCopy &a, const RecordedCopy &b) {
        return a.Recovery < b.Recovery;
    });
    return copies;
}

int syncFolder(int dirFd)
{
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// Writes a new file name into dirFd with fill, synced with its folder, never in place of an entry.
int writeNew(int dirFd, const QByteArray &name, const std::function<int(int fd)> &fill)
{
    Platform::FileWriter writer;
    writer.UseFolder(dirFd);
    // Where no nameless file can be made, a temporary of a name the copy's own.
    writer.SetTemporaryAffixes(name + '.', QByteArrayLiteral(".part"));
    if (const int error = writer.Create(0600))
        return error;
    if (const int error = fill(writer.Descriptor()))
        return error;
    return writer.CommitNoReplace(name);
}

// Notes in the program's folder that path's copy lies beside it: the note's path, or an empty
// one when the program's folder cannot take it (the copy beside still serves; only the start
// will not offer it).
QByteArray writeNote(const QByteArray &path)
{
    QByteArray folder, name;
    int dirFd = -1;
    if (programFolder(folder, true) != 0 || Platform::OpenFolderPath(folder, dirFd) != 0)
        return {};
    const Platform::ScopedFd dir(dirFd);
    QByteArray fileFolder, fileName;
    Platform::SplitPathBytes(path, fileFolder, fileName);
    name = Platform::RandomEntryName(fileName.left(kNamePart) + '.', kNoteSuffix);
    const int error
        = writeNew(dirFd, name, [&path](int fd) { return Platform::WriteAllBytes(fd, path); });
    return error == 0 ? Platform::JoinPathBytes(folder, name) : QByteArray();
}

} // namespace SaveRecoveries

TSaveRecoveryCopy::~TSaveRecoveryCopy()
{
    close();
}

void TSaveRecoveryCopy::close()
{
    if (fReadFd >= 0)
        ::close(fReadFd);
    if (fDirFd >= 0)
        ::close(fDirFd);
    fReadFd = -1;
    fDirFd = -1;
}

QString TSaveRecoveryCopy::Path() const
{
    return Platform::PathText(Platform::JoinPathBytes(fFolder, fName));
}

int TSaveRecoveryCopy::writeIn(int dirFd,
                               const QByteArray &name,
                               const std::function<int(int)> &fill)
{
    using namespace SaveRecoveries;
    // The inode written, so that the copy read back is the one synced and no other file put at
    // its name meanwhile.
    struct stat written = {};
    const auto fillAndNote = [&](int fd) {
        if (const int error = fill(fd))
            return error;
        return ::fstat(fd, &written) == 0 ? 0 : errno;
    };
    if (const int error = writeNew(dirFd, name, fillAndNote))
        return error;
    const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened;
    if (fd < 0 || ::fstat(fd, &opened) != 0 || opened.st_dev != written.st_dev
        || opened.st_ino != written.st_ino) {
        const int error = fd < 0 ? errno : ESTALE;
        if (fd >= 0)
            ::close(fd);
        return error;
    }
    fReadFd = fd;
    return 0;
}

int TSaveRecoveryCopy::Write(const QByteArray &path, const std::function<int(int fd)> &fill)
{
    using namespace SaveRecoveries;
    close();
    QByteArray folder, name;
    Platform::SplitPathBytes(path, folder, name);
    if (folder.isEmpty())
        folder = ".";

    int besideError = UserSaveFault(TUserSaveStep::RecoveryBeside, 0);
    if (besideError == 0 && ::faccessat(AT_FDCWD, folder.constData(), W_OK, AT_EACCESS) != 0)
        besideError = errno;
    if (besideError == 0)
        besideError = Platform::OpenFolderPath(folder, fDirFd);
    if (besideError == 0) {
        const QByteArray beside = besideName(name);
        struct stat st;
        // A copy kept from an earlier save is the user's until they decide: never written over.
        if (::fstatat(fDirFd, beside.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            besideError = EEXIST;
        } else {
            const QByteArray note = writeNote(absolutePath(path));
            besideError = writeIn(fDirFd, beside, fill);
            if (besideError == 0) {
                fFolder = folder;
                fName = beside;
                fNote = note;
                return 0;
            }
            if (!note.isEmpty())
                ::unlink(note.constData());
        }
        close();
        if (besideError == ECANCELED)
            return besideError;
    }

    // Where the place beside was refused, what went wrong in the program's folder is the news;
    // where writing there failed (a full volume), that is.
    const bool besideRefused = besideError == EACCES || besideError == EPERM || besideError == EROFS
                               || besideError == EEXIST || besideError == ENAMETOOLONG;
    const auto failed = [&](int error) {
        close();
        return besideRefused ? error : besideError;
    };
    QByteArray programs;
    if (const int error = programFolder(programs, true))
        return failed(error);
    if (const int error = Platform::OpenFolderPath(programs, fDirFd))
        return failed(error);
    // The record first: a copy is offered only once the file it is for is known.
    const QByteArray base = Platform::RandomEntryName(name.left(kNamePart) + '.', kSuffix);
    const QByteArray record = base + kRecordSuffix;
    const QByteArray target = absolutePath(path);
    int error = writeNew(
        fDirFd, record, [&target](int fd) { return Platform::WriteAllBytes(fd, target); });
    if (error == 0) {
        error = writeIn(fDirFd, base, fill);
        if (error != 0)
            ::unlinkat(fDirFd, record.constData(), 0);
    }
    if (error != 0)
        return failed(error);
    fFolder = programs;
    fName = base;
    fRecord = record;
    return 0;
}

int TSaveRecoveryCopy::Remove()
{
    if (fDirFd < 0)
        return EBADF;
    int error = ::unlinkat(fDirFd, fName.constData(), 0) == 0 ? 0 : errno;
    if (!fRecord.isEmpty() && ::unlinkat(fDirFd, fRecord.constData(), 0) != 0 && error == 0)
        error = errno;
    if (!fNote.isEmpty())
        ::unlink(fNote.constData()); // left behind, it is passed over: its copy is gone
    // Until the folder is synced a crash could bring the copy back: offered again, harmless.
    SaveRecoveries::syncFolder(fDirFd);
    close();
    return error;
}

QString FindSaveRecovery(const QString &fileName)
{
    using namespace SaveRecoveries;
    const QByteArray target = targetOf(Platform::PathBytes(fileName));
    if (target.isEmpty())
        return {};
    QByteArray folder, name;
    Platform::SplitPathBytes(target, folder, name);
    const QByteArray beside = Platform::JoinPathBytes(folder, besideName(name));
    if (isOwnFile(AT_FDCWD, beside))
        return Platform::PathText(beside);
    for (const RecordedCopy &copy : recordedCopies()) {
        if (sameFile(copy.Target, target))
            return Platform::PathText(copy.Recovery);
    }
    return {};
}

QList<TSaveRecovery> ListSaveRecoveries()
{
    QList<TSaveRecovery> list;
    for (const SaveRecoveries::RecordedCopy &copy : SaveRecoveries::recordedCopies())
        list.append({Platform::PathText(copy.Target), Platform::PathText(copy.Recovery)});
    return list;
}

bool SaveRecoveryIsInPlace(const TSaveRecovery &recovery)
{
    const Platform::ScopedFd copy(::open(Platform::PathBytes(recovery.Recovery).constData(),
                                         O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    const Platform::ScopedFd file(
        ::open(Platform::PathBytes(recovery.Target).constData(), O_RDONLY | O_CLOEXEC));
    struct stat copyStat, fileStat;
    if (copy.get() < 0 || file.get() < 0 || ::fstat(copy.get(), &copyStat) != 0
        || ::fstat(file.get(), &fileStat) != 0 || copyStat.st_size != fileStat.st_size
        || !S_ISREG(fileStat.st_mode))
        return false;
    QByteArray a(64 * 1024, Qt::Uninitialized);
    QByteArray b(a.size(), Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(copy.get(), a.data(), size_t(a.size()));
        if (n < 0)
            return false;
        if (n == 0)
            return ::read(file.get(), b.data(), 1) == 0;
        ssize_t got = 0;
        while (got < n) {
            const ssize_t m = ::read(file.get(), b.data() + got, size_t(n - got));
            if (m <= 0)
                return false;
            got += m;
        }
        if (std::memcmp(a.constData(), b.constData(), size_t(n)) != 0)
            return false;
    }
}

bool RestoreSaveRecovery(const TSaveRecovery &recovery, QString &error)
{
    const QByteArray path = Platform::PathBytes(recovery.Recovery);
    const Platform::ScopedFd copy(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (copy.get() < 0 || ::fstat(copy.get(), &st) != 0) {
        error = Platform::ErrorText(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != Platform::EffectiveUserId()) {
        error = Platform::ErrorText(EPERM);
        return false;
    }
    const int fd = copy.get();
    const TSaveSource source = [fd](qint64 pos, char *data, qint64 size) {
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::pread(fd, data + done, size_t(size - done), off_t(pos + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno;
            if (n == 0)
                return EIO; // the copy shrank meanwhile: never put a cut content in place
            done += n;
        }
        return 0;
    };
    if (!SaveUserFileFrom(recovery.Target, st.st_size, source, error))
        return false;
    return DiscardSaveRecovery(recovery, error);
}

bool DiscardSaveRecovery(const TSaveRecovery &recovery, QString &error)
{
    const QByteArray path = Platform::PathBytes(recovery.Recovery);
    // Looked up first: a note is known by its copy.
    QByteArrayList records;
    for (const SaveRecoveries::RecordedCopy &copy : SaveRecoveries::recordedCopies()) {
        if (copy.Recovery == path)
            records.append(copy.Record);
    }
    if (::unlink(path.constData()) != 0) {
        error = Platform::ErrorText(errno);
        return false;
    }
    for (const QByteArray &record : std::as_const(records))
        ::unlink(record.constData());
    return true;
}
