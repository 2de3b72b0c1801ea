#pragma once

#include <QString>

#include <functional>
#include <stdexcept>

// Where the program keeps its files: the settings folder (every settings, state, history and log
// file), the program's temporary folder and free names inside it, the program file and its
// folder, and the special folders of the desktop. Beside them: the Windows version class (Linux
// reports the newest class), whether the user is an administrator (effective user id 0), the
// folder write test, and the slot through which any part of the program asks the main window for
// an elevated restart.
//
// The computed folders and the administrator answer are worked out on first use and kept for the
// life of the process. Every function is safe on any thread.

// Raised when the settings folder cannot be created; carries the system's error number.
class EInOutError : public std::runtime_error
{
public:
    EInOutError(const QString &message, int errorCode);
    QString message() const { return QString::fromUtf8(what()); }
    int ErrorCode() const { return fErrorCode; }

private:
    int fErrorCode;
};

// Result of TestFolderWritable.
enum class TDirectoryTestResult { dtsNoError, dtsAccessDenied, dtsRequiresElevation, dtsUnknown };

// The Windows special-folder numbers; GetSpecialFolder answers the Linux folder that stands for
// each (see there).
constexpr int CSIDL_DESKTOP = 0;
constexpr int CSIDL_PROGRAMS = 2;
constexpr int CSIDL_CONTROLS = 3;
constexpr int CSIDL_PERSONAL = 5;
constexpr int CSIDL_STARTMENU = 11;
constexpr int CSIDL_MYMUSIC = 13;
constexpr int CSIDL_MYVIDEO = 14;
constexpr int CSIDL_DESKTOPDIRECTORY = 16;
constexpr int CSIDL_DRIVES = 17;
constexpr int CSIDL_NETWORK = 18;
constexpr int CSIDL_FONTS = 20;
constexpr int CSIDL_APPDATA = 26;
constexpr int CSIDL_LOCAL_APPDATA = 28;
constexpr int CSIDL_WINDOWS = 36;
constexpr int CSIDL_SYSTEM = 37;
constexpr int CSIDL_PROGRAM_FILES = 38;
constexpr int CSIDL_MYPICTURES = 39;
constexpr int CSIDL_PROFILE = 40;
constexpr int CSIDL_COMMON_ADMINTOOLS = 47;

// The settings folder, without trailing "/"; with tempFolder true, GetProgramTempFolder instead.
// Chosen once:
//   - the environment variable ZELVO_SETTINGS_DIR, when set (tests, a second profile);
//   - a program file outside the install prefixes (/usr, /usr/local, /opt) with a folder "Config"
//     beside it is a portable copy: that folder;
//   - otherwise the registry store's "DataFolder" under "\Software\Zelvo" when it names an
//     existing folder, else "Zelvo" in the user's XDG config folder.
// A missing folder is created (with its parents) 0700; EInOutError when that fails, after which
// the text stays cached and later calls return it without trying again.
QString GetSettingsFolder(bool tempFolder = false);
// Whether the settings folder can be used: made when missing, a folder that this process may
// read, write and enter. When not, the user is told which folder and why (ReportSettingsProblem
// of settingsfiles.h) and false is answered; the program goes on, its settings files then fail
// one by one. A usable folder the user owns is made private (0700); one that belongs to another
// user (root started on a user's folder) is told, and nothing is saved there. Never raises.
// Called once at start-up before any settings file is read.
bool CheckSettingsFolder();
// GetSettingsFolder(tempFolder) + "/" + name + ext, e.g. ("Startup", ".xml").
QString GetSettingsFile(const QString &name, const QString &ext, bool tempFolder = false);
// The program's own folder in the user's temporary folder, named after the program file, without
// trailing "/"; created (mode 0700) when missing, a failure to create it is not reported. The
// temporary folder is shared by every user, so a folder of that name that another user owns, or
// a link, is never used: the name then gets "-<uid>" (and a number) appended.
QString GetProgramTempFolder();
// The user's temporary folder (QDir::tempPath, so TMPDIR) with a trailing "/".
QString GetTempFolder();
// A name in the program temporary folder that nothing has yet: prefix + n + ext for n = 1, 2, ...
// An empty prefix becomes the first three characters of the program file's name. Not created.
QString GetUniqueTempFile(const QString &ext, const QString &prefix = QString());
// A name in the program temporary folder for a copy of fileName: "name.ext", else "name (n).ext"
// for n = 1, 2, ... until one is free. Not created.
QString GetTempFileFor(const QString &fileName);
// The full file name of the running program.
QString GetExeFileName();
// The program's folder with a trailing "/", followed by name.
QString GetProgramFolderPath(const QString &name);
// The folders that stand for the Windows folder ("/usr") and its system folder ("/usr/bin").
QString GetWindowsFolder();
QString GetSystemFolder();
// The file-system folder for a special-folder number: the XDG user folders (desktop, documents,
// music, videos, pictures), home for the profile, the XDG config folder for the application data,
// the XDG data folder for the local application data, the applications folder for the start menu
// and its programs, "/opt" for the program files, the fonts folder. Empty for a number without a
// folder (the drives, the network, the control panel, administrative tools, unknown numbers).
QString GetSpecialFolder(int csidl);

// The Windows version class (0 to 7); Linux reports 7, the newest, so that the newest theme file
// and painting style are chosen.
quint8 GetWindowsVersion();
bool IsVistaOrLater();
bool IsWin7OrLater();
bool IsWin10OrLater();

// Whether the process runs as root (effective user id 0), asked once and remembered.
bool IsUserAdmin();

// The file of the folder write test; never listed nor reported as a change.
inline constexpr char FolderWriteTestName[] = "zelvo.chk.tmp";

// Creates and removes FolderWriteTestName in path. Access refused in a folder that another user
// owns, on a fixed local volume, answers dtsRequiresElevation (unless the process is root
// already); in the user's own folder or elsewhere dtsAccessDenied; any other failure (no such
// folder, the file already there, read-only volume, ...) dtsUnknown.
TDirectoryTestResult TestFolderWritable(const QString &path);

// The command-line parameters (without the program) joined by blanks and trimmed.
QString GetCommandLineParams();

// The handler the main window installs to restart the program elevated (pkexec on Linux).
void SetElevationHandler(std::function<void()> handler);
// Calls the elevation handler when one is installed, else does nothing.
void RequestElevation();
// Whether a restart as administrator can be offered at all (pkexec is installed).
bool CanRestartElevated();

// Receives the name of a start-up step; kept so that start-up can be traced, does nothing.
void MarkStartupStep(const QString &text);

// The rule of GetSettingsFolder for a given program file, without the environment override,
// the cache or creating anything.
QString SettingsFolderForProgram(const QString &exeFileName);

// Forgets every cached folder and answer so that the next call computes it again (tests).
void ResetProgramPaths();
