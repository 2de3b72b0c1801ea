#include "foundation/settingsfiles.h"

#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/treefilerxml.h"
#include "platform/entrypaths.h"
#include "platform/filewriter.h"
#include "platform/rawfiles.h"
#include "platform/userinfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool isTemporaryOf(const char *entry, size_t length, const QByteArray &name)
{
    if (length != size_t(name.size()) + 1 + kTempLength)
        return false;
    if (QByteArrayView(entry, name.size()) != name || entry[name.size()] != '.')
        return false;
    return isRandomPart(QByteArrayView(entry + name.size() + 1, kTempLength));
}

void removeStaleTemporaries(const QByteArray &folder, const QByteArray &name)
{
    Platform::RawDirectory dir;
    if (dir.Open(folder) != 0)
        return; // the save itself reports what is wrong with the folder
    const time_t staleBefore = ::time(nullptr) - kStaleSeconds;
    Platform::RawDirectory::Entry entry;
    while (dir.Next(entry)) {
        if (!isTemporaryOf(entry.name, entry.nameLength, name) || !S_ISREG(entry.entry.st_mode)
            || entry.entry.st_uid != Platform::EffectiveUserId()
            || entry.entry.st_mtime >= staleBefore)
            continue;
        const int fd = ::openat(dir.Descriptor(), entry.name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Held by a copy of the program that is writing it: not ours to take.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dir.Descriptor(), entry.name, 0);
        ::close(fd);
    }
}

QByteArray temporaryName(const QByteArray &name)
{
    QByteArray part(kTempLength, '\0');
    do {
        for (char &c : part)
            c = kTempLetters[QRandomGenerator::global()->bounded(int(sizeof kTempLetters) - 1)];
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

// Clears what killed saves of path left behind and writes the content to a new temporary beside
// it with mode, or with keepMode the permissions of the file it is to replace when there is one;
// name receives the file's name in the writer's folder. 0 or the errno.
int startSave(const QString &fileName,
              qint64 size,
              const TSaveSource &source,
              unsigned mode,
              bool keepMode,
              Platform::FileWriter &writer,
              QByteArray &name,
              const std::atomic_bool *cancel = nullptr)
{
    // Root started on a user's settings folder writes nothing there: whatever it wrote would be
    // root's, or go where the user's links lead.
    if (IsInForeignSettingsFolder(fileName))
        return EACCES;
    QByteArray folder;
    Platform::SplitPathBytes(Platform::PathBytes(fileName), folder, name);
    if (folder.isEmpty())
        folder = ".";
    if (const int error = writer.PinFolder(folder))
        return error;
    removeStaleTemporaries(folder, name);
    // A named temporary, locked while it is written: what a killed save left stays visible, and
    // the next save tells it from one that another copy is writing.
    writer.SetNamelessAllowed(false);
    writer.SetTemporaryNamer([name] { return temporaryName(name); });
    if (const int error = writer.Create(mode))
        return error;
    // Ours while we write it: a copy of the program clearing leftovers keeps its hands off.
    ::flock(writer.Descriptor(), LOCK_EX | LOCK_NB);
    struct stat old;
    if (keepMode && ::fstatat(writer.Folder(), name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(old.st_mode))
        ::fchmod(writer.Descriptor(), old.st_mode & 07777); // best effort: the content matters more
    return writeFromSource(
        writer.Descriptor(), size, source, true, cancel, [&writer](const char *data, qint64 n) {
            return writer.Write(data, std::size_t(n));
        });
}

TSaveSource sourceOf(const QByteArray &content)
{
    return [&content](qint64 pos, char *data, qint64 size) {
        std::memcpy(data, content.constData() + pos, std::size_t(size));
        return 0;
    };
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

// Rewrites the file in place: its identity (links, owner, mode) stays. Space for the new length
// is reserved first, so a full disk fails while the old bytes are still whole.
int rewriteInPlace(const QByteArray &path,
                   qint64 size,
                   const TSaveSource &source,
                   const std::atomic_bool *cancel)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int code = 0;
    if (size > 0)
        code = ::posix_fallocate(fd, 0, off_t(size));
    qint64 at = 0;
    if (code == 0)
        code = writeFromSource(fd, size, source, false, cancel, [&](const char *data, qint64 n) {
            const int error = writeAllAt(fd, data, n, at);
            at += n;
            return error;
        });
    if (code == 0 && ::ftruncate(fd, off_t(size)) != 0)
        code = errno;
    if (code == 0 && ::fsync(fd) != 0)
        code = errno;
    if (::close(fd) != 0 && code == 0 && errno != EINTR)
        code = errno;
    return code;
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

} // namespace SettingsFiles

bool SaveFileReplacing(const QString &fileName,
                       const QByteArray &content,
                       QString *error,
                       unsigned newMode)
{
    using namespace SettingsFiles;
    Platform::FileWriter writer;
    QByteArray name;
    return SaveFileReplacingFrom(fileName, content.size(), sourceOf(content), error, newMode);
}

bool SaveFileReplacingFrom(const QString &fileName,
                           qint64 size,
                           const TSaveSource &source,
                           QString *error,
                           unsigned newMode,
                           const std::atomic_bool *cancel)
{
    using namespace SettingsFiles;
    Platform::FileWriter writer;
    QByteArray name;
    int code = startSave(fileName, size, source, newMode, true, writer, name, cancel);
    if (code == 0)
        code = writer.CommitReplacing(name);
    if (code != 0) {
        setError(error, code);
        return false;
    }
    return true;
}

bool SaveUserFileFrom(const QString &fileName,
                      qint64 size,
                      const TSaveSource &source,
                      QString &error,
                      const std::atomic_bool *cancel)
{
    using namespace SettingsFiles;
    // A link is saved to the file it leads to and stays a link.
    QString target = fileName;
    const QFileInfo info(fileName);
    if (info.isSymLink()) {
        const QString resolved = info.canonicalFilePath();
        if (!resolved.isEmpty())
            target = resolved;
    }
    const QByteArray path = Platform::PathBytes(target);
    struct stat st;
    if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        QByteArray folder, name;
        Platform::SplitPathBytes(path, folder, name);
        if (folder.isEmpty())
            folder = ".";
        const bool keepInPlace = st.st_nlink > 1 || st.st_uid != ::geteuid()
                                 || ::access(folder.constData(), W_OK) != 0;
        if (keepInPlace) {
            const int code = rewriteInPlace(path, size, source, cancel);
            if (code != 0)
                setError(&error, code);
            return code == 0;
        }
    }
    return SaveFileReplacingFrom(target, size, source, &error, 0666, cancel);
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
    int code = startSave(fileName, content.size(), sourceOf(content), mode, false, writer, name);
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
