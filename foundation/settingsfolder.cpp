#include "foundation/settingsfolder.h"

#include "foundation/languages.h"
#include "foundation/pathhelpers.h"
#include "foundation/settingsfiles.h"
#include "platform/fileprobe.h"
#include "platform/mountinfo.h"
#include "platform/rawfiles.h"
#include "platform/registrystore.h"
#include "platform/userinfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex gProgramPathsLock;
QString gSettingsFolder;         // guarded by gProgramPathsLock
QString gProgramTempFolder;      // guarded by gProgramPathsLock
QString gTempFolder;             // guarded by gProgramPathsLock
std::atomic<int> gUserAdmin{-1}; // -1 not yet asked, 0 no, 1 yes

std::mutex gElevationLock;
std::function<void()> gElevationHandler; // guarded by gElevationLock

// The install prefixes stand for the Program Files folder: a program below them is installed.
bool settingsFolderIsInstalled(const QString &exeFileName)
{
    return exeFileName.startsWith(QStringLiteral("/usr/"))
           || exeFileName.startsWith(QStringLiteral("/opt/"));
}

QString settingsFolderExeBaseName()
{
    return QFileInfo(GetExeFileName()).completeBaseName();
}

// Takes the folder as the program's temporary folder: made 0700 when missing, or a real folder of
// ours, which becomes 0700. A link or another user's folder is left alone; the folder is opened
// without following links, so nothing swapped in between counts.
bool settingsFolderClaimTemp(const QByteArray &path)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    const bool ours = ::fstat(fd, &st) == 0 && st.st_uid == Platform::EffectiveUserId()
                      && ((st.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return ours;
}

QString settingsFolderComputeProgramTemp()
{
    const QString base = GetTempFolder() + settingsFolderExeBaseName();
    const QString uid = QString::number(Platform::EffectiveUserId());
    QString candidate = base;
    for (int n = 0; n < 100; ++n) {
        if (n == 1)
            candidate = base + u'-' + uid;
        else if (n > 1)
            candidate = base + u'-' + uid + u'-' + QString::number(n - 1);
        if (settingsFolderClaimTemp(Platform::PathBytes(candidate)))
            return candidate;
    }
    // Every name taken by others: a fresh folder of ours (mkdtemp makes it 0700). Failures are
    // not reported; writes into the answer fail at their own point.
    QByteArray fresh = Platform::PathBytes(base + u'-' + uid + QStringLiteral("-XXXXXX"));
    ::mkdtemp(fresh.data());
    return Platform::PathText(fresh);
}

// A folder the user owns loses what group and others may do in it (made by an older version, or
// by hand); another user's folder is only read: the user is told that nothing is saved.
void tightenSettingsFolder(const QString &folder)
{
    const QByteArray path = Platform::PathBytes(folder);
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return;
    if (st.st_uid != Platform::EffectiveUserId()) {
        ReportSettingsProblem(GetLangText(41966) + QStringLiteral("\n\n") + folder);
        return;
    }
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), st.st_mode & 07700) != 0)
        qWarning("Cannot make the settings folder private: %s", std::strerror(errno));
}

} // namespace

EInOutError::EInOutError(const QString &message, int errorCode)
    : std::runtime_error(message.toStdString())
    , fErrorCode(errorCode)
{}

QString SettingsFolderForProgram(const QString &exeFileName)
{
    if (!settingsFolderIsInstalled(exeFileName)) {
        // Outside the install prefixes a copy is portable only when its "Config" folder is
        // there already: a build tree or a home-made install never writes beside the program
        // unless the user asked for it by making that folder.
        const QString config = QFileInfo(exeFileName).path() + QStringLiteral("/Config");
        if (FolderExists(config))
            return config;
    }
    const QString dataFolder = RemoveTrailingBackslash(Platform::ReadRegistryString(
        QStringLiteral("\\Software\\Zelvo"), QStringLiteral("DataFolder")));
    if (!dataFolder.isEmpty() && FolderExists(dataFolder))
        return dataFolder;
    return AddTrailingBackslash(GetSpecialFolder(CSIDL_APPDATA)) + QStringLiteral("Zelvo");
}

QString GetSettingsFolder(bool tempFolder)
{
    if (tempFolder)
        return GetProgramTempFolder();
    std::lock_guard lock(gProgramPathsLock);
    if (!gSettingsFolder.isEmpty())
        return gSettingsFolder;
    const QString overridden = qEnvironmentVariable("ZELVO_SETTINGS_DIR");
    QString folder = overridden.isEmpty()
                         ? SettingsFolderForProgram(GetExeFileName())
                         : QDir::cleanPath(QDir::current().absoluteFilePath(overridden));
    folder = RemoveTrailingBackslash(folder);
    gSettingsFolder = folder;
    if (!FolderExists(folder)) {
        // The user's alone: the names in the logs and the site files are nobody else's business.
        const int error = Platform::MakeFolders(Platform::PathBytes(folder), nullptr, 0700);
        if (error != 0) {
            throw EInOutError(QStringLiteral("Cannot create the folder %1: %2")
                                  .arg(folder, QString::fromLocal8Bit(std::strerror(error))),
                              error);
        }
    }
    return folder;
}

bool CheckSettingsFolder()
{
    QString folder;
    int error = 0;
    try {
        folder = GetSettingsFolder();
        struct stat st;
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
            error = errno;
        else if (!S_ISDIR(st.st_mode))
            error = ENOTDIR;
        else if (::faccessat(AT_FDCWD,
                             QFile::encodeName(folder).constData(),
                             R_OK | W_OK | X_OK,
                             AT_EACCESS)
                 != 0)
            error = errno;
    } catch (const EInOutError &e) {
        folder = GetSettingsFolder(); // cached by the failed call, without trying again
        error = e.ErrorCode();
    }
    if (error == 0) {
        tightenSettingsFolder(folder);
        return true;
    }
    ReportSettingsProblem(GetLangText(41964) + QStringLiteral("\n\n") + folder + u'\n'
                          + QString::fromLocal8Bit(std::strerror(error)));
    return false;
}

QString GetSettingsFile(const QString &name, const QString &ext, bool tempFolder)
{
    return AddTrailingBackslash(GetSettingsFolder(tempFolder)) + name + ext;
}

QString GetTempFolder()
{
    {
        std::lock_guard lock(gProgramPathsLock);
        if (!gTempFolder.isEmpty())
            return gTempFolder;
    }
    const QString folder = AddTrailingBackslash(QDir::tempPath());
    std::lock_guard lock(gProgramPathsLock);
    if (gTempFolder.isEmpty())
        gTempFolder = folder;
    return gTempFolder;
}

QString GetProgramTempFolder()
{
    {
        std::lock_guard lock(gProgramPathsLock);
        if (!gProgramTempFolder.isEmpty())
            return gProgramTempFolder;
    }
    // Computed outside the lock (it calls GetTempFolder); two threads racing both end with the
    // first answer stored.
    const QString folder = settingsFolderComputeProgramTemp();
    std::lock_guard lock(gProgramPathsLock);
    if (gProgramTempFolder.isEmpty())
        gProgramTempFolder = folder;
    return gProgramTempFolder;
}

QString GetUniqueTempFile(const QString &ext, const QString &prefix)
{
    const QString start = prefix.isEmpty() ? settingsFolderExeBaseName().left(3) : prefix;
    const QString folder = AddTrailingBackslash(GetProgramTempFolder());
    for (qint64 n = 1;; ++n) {
        const QString candidate = folder + start + QString::number(n) + ext;
        const QFileInfo info(candidate);
        if (!info.exists() && !info.isSymLink())
            return candidate;
    }
}

QString GetTempFileFor(const QString &fileName)
{
    const QString file = QFileInfo(fileName).fileName();
    // A leading dot names a hidden file; it does not start an extension.
    const qsizetype dot = file.lastIndexOf(u'.');
    const QString name = dot > 0 ? file.left(dot) : file;
    const QString ext = dot > 0 ? file.mid(dot) : QString();
    const QString folder = AddTrailingBackslash(GetProgramTempFolder());
    QString candidate = folder + name + ext;
    for (qint64 n = 1; QFileInfo(candidate).exists() || QFileInfo(candidate).isSymLink(); ++n)
        candidate = folder + name + QStringLiteral(" (%1)").arg(n) + ext;
    return candidate;
}

QString GetExeFileName()
{
    QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    // A program file replaced while it runs (a rebuild) is reported with this mark.
    const QString deleted = QStringLiteral(" (deleted)");
    if (exe.endsWith(deleted) && !QFileInfo::exists(exe))
        exe.chop(deleted.size());
    if (exe.isEmpty() && QCoreApplication::instance())
        exe = QCoreApplication::applicationFilePath();
    return exe;
}

QString GetProgramFolderPath(const QString &name)
{
    return AddTrailingBackslash(QFileInfo(GetExeFileName()).path()) + name;
}

QString GetWindowsFolder()
{
    return QStringLiteral("/usr");
}

QString GetSystemFolder()
{
    return QStringLiteral("/usr/bin");
}

QString GetSpecialFolder(int csidl)
{
    auto location = [](QStandardPaths::StandardLocation which) {
        return RemoveTrailingBackslash(QStandardPaths::writableLocation(which));
    };
    switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        return location(QStandardPaths::DesktopLocation);
    case CSIDL_PERSONAL:
        return location(QStandardPaths::DocumentsLocation);
    case CSIDL_MYMUSIC:
        return location(QStandardPaths::MusicLocation);
    case CSIDL_MYVIDEO:
        return location(QStandardPaths::MoviesLocation);
    case CSIDL_MYPICTURES:
        return location(QStandardPaths::PicturesLocation);
    case CSIDL_PROFILE:
        return location(QStandardPaths::HomeLocation);
    case CSIDL_APPDATA:
        return location(QStandardPaths::GenericConfigLocation);
    case CSIDL_LOCAL_APPDATA:
        return location(QStandardPaths::GenericDataLocation);
    case CSIDL_STARTMENU:
    case CSIDL_PROGRAMS:
        return location(QStandardPaths::ApplicationsLocation);
    case CSIDL_FONTS:
        return location(QStandardPaths::FontsLocation);
    case CSIDL_PROGRAM_FILES:
        return QStringLiteral("/opt");
    case CSIDL_WINDOWS:
        return GetWindowsFolder();
    case CSIDL_SYSTEM:
        return GetSystemFolder();
    default:
        return QString();
    }
}

quint8 GetWindowsVersion()
{
    return 7;
}

bool IsVistaOrLater()
{
    return GetWindowsVersion() > 2;
}

bool IsWin7OrLater()
{
    return GetWindowsVersion() > 3;
}

bool IsWin10OrLater()
{
    return GetWindowsVersion() > 5;
}

bool IsUserAdmin()
{
    int answer = gUserAdmin.load();
    if (answer < 0) {
        answer = Platform::IsEffectiveUserRoot() ? 1 : 0;
        gUserAdmin.store(answer);
    }
    return answer == 1;
}

TDirectoryTestResult TestFolderWritable(const QString &path)
{
    if (path.isEmpty())
        return TDirectoryTestResult::dtsUnknown; // would test the working folder instead
    const int error = Platform::CreateAndRemoveNewFile(AddTrailingBackslash(path)
                                                       + QLatin1StringView(FolderWriteTestName));
    if (error == 0)
        return TDirectoryTestResult::dtsNoError;
    if (error != EACCES && error != EPERM)
        return TDirectoryTestResult::dtsUnknown;
    // A folder of the user's own refuses only by its mode, which the user may change: elevation
    // is for what another user (root among them) owns.
    struct stat folder = {};
    if (::stat(QFile::encodeName(path).constData(), &folder) == 0 && folder.st_uid == ::geteuid())
        return TDirectoryTestResult::dtsAccessDenied;
    // Root may write anywhere on a local volume; on a network volume, or for a process that is
    // root already, asking for elevation cannot help.
    if (!IsUserAdmin()
        && Platform::ClassifyMount(Platform::MountOfPath(path)) == Platform::VolumeKind::Fixed)
        return TDirectoryTestResult::dtsRequiresElevation;
    return TDirectoryTestResult::dtsAccessDenied;
}

QString GetCommandLineParams()
{
    QStringList arguments;
    if (QCoreApplication::instance()) {
        arguments = QCoreApplication::arguments();
    } else {
        QFile cmdline(QStringLiteral("/proc/self/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly)) {
            for (const QByteArray &argument : cmdline.readAll().split('\0'))
                arguments.append(QString::fromLocal8Bit(argument));
            if (!arguments.isEmpty() && arguments.last().isEmpty())
                arguments.removeLast(); // the list ends with a NUL
        }
    }
    QString text;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        text += arguments[i] + u' ';
    return text.trimmed();
}

void SetElevationHandler(std::function<void()> handler)
{
    std::lock_guard lock(gElevationLock);
    gElevationHandler = std::move(handler);
}

void RequestElevation()
{
    std::function<void()> handler;
    {
        std::lock_guard lock(gElevationLock);
        handler = gElevationHandler;
    }
    if (handler)
        handler();
}

bool CanRestartElevated()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pkexec")).isEmpty();
}

void MarkStartupStep(const QString &text)
{
    Q_UNUSED(text)
}

void ResetProgramPaths()
{
    std::lock_guard lock(gProgramPathsLock);
    gSettingsFolder.clear();
    gProgramTempFolder.clear();
    gTempFolder.clear();
    gUserAdmin.store(-1);
}
