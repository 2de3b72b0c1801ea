#include "foundation/settingsfiles.h"

#include "foundation/languages.h"
#include "foundation/treefilerxml.h"
#include "platform/rawfiles.h"
#include "platform/userinfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <cerrno>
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
// writeTemporary never makes one.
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

QByteArray temporaryName(const QByteArray &path)
{
    QByteArray part(kTempLength, '\0');
    do {
        for (char &c : part)
            c = kTempLetters[QRandomGenerator::global()->bounded(int(sizeof kTempLetters) - 1)];
    } while (!isRandomPart(part));
    return path + '.' + part;
}

// Writes content to a new temporary beside path and flushes it to the disk. 0 and the name in
// temp, or the errno (nothing left behind).
int writeTemporary(const QByteArray &path, const QByteArray &content, QByteArray &temp)
{
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = temporaryName(path);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 100))
            return errno;
    }
    ::flock(fd, LOCK_EX | LOCK_NB); // a file of our own making: nobody else holds it
    auto removeTemp = qScopeGuard([&temp] { ::unlink(temp.constData()); });
    struct stat old;
    if (::stat(path.constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777); // best effort: the content matters more than the mode
    int error = Platform::WriteAllBytes(fd, content);
    // A full disk may show only here: the data of a write can be accepted and fail later.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        return error;
    removeTemp.dismiss();
    return 0;
}

void syncFolder(const QByteArray &folder)
{
    // The rename is on the disk only once the folder is; a failure here cannot be undone and
    // leaves at worst the old file after a crash.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void setError(QString *error, int code)
{
    if (error)
        *error = Platform::ErrorText(code);
}

// The path a save writes to: a link is followed to the file it names, so that it stays a link.
QByteArray savePath(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        return Platform::PathBytes(target.isEmpty() ? info.symLinkTarget() : target);
    }
    return Platform::PathBytes(fileName);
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

// Clears what killed saves of path left behind and writes content to a new temporary beside it;
// folder receives path's folder, temp the temporary's name. 0 or the errno.
int startSave(const QByteArray &path,
              const QByteArray &content,
              QByteArray &folder,
              QByteArray &temp)
{
    QByteArray name;
    Platform::SplitPathBytes(path, folder, name);
    if (folder.isEmpty())
        folder = ".";
    removeStaleTemporaries(folder, name);
    return writeTemporary(path, content, temp);
}

} // namespace SettingsFiles

bool SaveFileReplacing(const QString &fileName, const QByteArray &content, QString *error)
{
    using namespace SettingsFiles;
    const QByteArray path = savePath(fileName);
    QByteArray folder;
    QByteArray temp;
    int code = startSave(path, content, folder, temp);
    if (code == 0 && ::rename(temp.constData(), path.constData()) != 0) {
        code = errno;
        ::unlink(temp.constData());
    }
    if (code != 0) {
        setError(error, code);
        return false;
    }
    syncFolder(folder);
    return true;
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
                      QString *error)
{
    using namespace SettingsFiles;
    const QByteArray path = Platform::PathBytes(fileName);
    QByteArray folder;
    QByteArray temp;
    int code = startSave(path, content, folder, temp);
    for (int n = 1; code == 0; ++n) {
        const QString candidate = NumberedFileName(fileName, n, suffix);
        code = Platform::RenameNoReplace(temp, Platform::PathBytes(candidate));
        if (code == 0) {
            syncFolder(folder);
            return candidate;
        }
        if (code == EEXIST && n < 10000)
            code = 0;
    }
    ::unlink(temp.constData());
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
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
    } else {
        content = file.readAll();
        readable = file.error() == QFileDevice::NoError;
        if (!readable)
            reason = file.errorString();
        else if (TTreeFilerXML::Load(tree, content, false, reason))
            return TSettingsFileLoad::sflLoaded;
    }

    QString message = GetLangText(41961) + QStringLiteral("\n\n") + fileName + u'\n' + reason;
    if (readable) {
        QString keptError;
        QString kept = findKeptCopy(fileName, content);
        if (kept.isEmpty())
            kept = SaveFileAsNew(
                DamagedFileName(fileName, QDate::currentDate()), content, QString(), &keptError);
        if (!kept.isEmpty())
            message += QStringLiteral("\n\n") + GetLangText(41962) + u'\n' + kept;
        else
            message += QStringLiteral("\n\n") + GetLangText(41963) + u'\n' + keptError;
    }
    ReportSettingsProblem(message);
    return TSettingsFileLoad::sflDamaged;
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
