#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace Platform {
struct HelperOutcome;
}

// Opens a web address in the user's default browser, optionally in a new browser window; a
// "mailto:" address (any letter case) goes to the desktop's mail handler (xdg-email) instead.
// The default browser is the desktop entry the freedesktop association files (mimeapps.list)
// name for "x-scheme-handler/http"; without one the address goes to xdg-open. The address always
// travels as one argument of a program started detached, never through a shell, and an address
// that starts with "-" is refused so that it cannot pass for an option of the program.
// True when a program took the address; false when nothing could be started, which is reported
// (ReportHelperFailure). A helper that then ends with a failure (xdg-open or xdg-email without a
// program for the address) is reported when it ends. Main thread for that report; on another
// thread nothing watches the started program.
bool OpenURL(const QString &url, bool newWindow);

// Where a failing helper program is told to the user: the main window shows the text in its
// message box. Without a reporter the text goes to the warnings. Main thread.
void SetHelperFailureReporter(std::function<void(const QString &text)> reporter);
void ReportHelperFailure(const QString &text);
// The words for a helper that could not start or ended with a failure.
QString HelperFailureText(const QString &program, const Platform::HelperOutcome &outcome);

// The full path of the program of the default browser's desktop entry, or an empty text when no
// association names an installed entry whose program is found.
QString FindDefaultBrowser();

// An application that opens files, as its desktop entry describes it.
struct TDesktopApplication
{
    QString Id;              // the desktop file id ("org.example.Viewer.desktop")
    QString Name;            // the entry's name
    QString Icon;            // a theme icon name or a path; may be empty
    QString Program;         // full path
    QStringList Arguments;   // the entry's own, field codes still in them
    QStringList Environment; // NAME=VALUE set by a leading "env"
};

// The installed applications for files of the given MIME types (the file's own type first, then
// the types it derives from): the default that mimeapps.list names comes first, then those it
// adds, then every entry whose MimeType lists one of the types, by name; each once, without the
// ones mimeapps.list removes. Entries lie in the applications folders of XDG_DATA_HOME and
// XDG_DATA_DIRS (the first file of an id decides, so a user's hidden entry hides the system's).
QList<TDesktopApplication> ApplicationsForMimeTypes(const QStringList &mimeTypes);

// Starts application detached with filePath as exactly one argument, in the place of the entry's
// first file or link code (or last), never through a shell. A path starting with "-" is refused
// (it would pass for an option). False when nothing could be started.
bool StartDesktopApplication(const TDesktopApplication &application, const QString &filePath);

// The application that a desktop entry file (a launcher) describes, when it is a valid, visible
// application whose program is there; nothing otherwise.
std::optional<TDesktopApplication> DesktopApplicationOfFile(const QString &path);

// Starts a launcher's application detached in workingFolder, never through a shell, with files
// in the place of its field codes: "%f" and "%u" take the first, "%F" and "%U" (a word of their
// own) all of them; without such a code no file is passed. False when nothing could be started.
bool StartDesktopLauncher(const TDesktopApplication &application,
                          const QStringList &files,
                          const QString &workingFolder);

// A mimeapps.list of the freedesktop association rules.
struct TMimeAppsFile
{
    QString Path;
    bool UserLevel = false;       // in XDG_CONFIG_HOME or XDG_DATA_HOME/applications
    bool DesktopSpecific = false; // "$desktop-mimeapps.list"
};

// The mimeapps.list files that are there, in the order the association rules search them.
QList<TMimeAppsFile> MimeAppsFiles();
// The ids the "Default Applications" group of a mimeapps.list names for the type, in order.
QStringList DefaultApplicationsOfFile(const QString &path, const QString &mimeType);
// The effective default for the type: the first installed application that a "Default
// Applications" group names, searching the files in order; empty when none.
QString DefaultApplicationId(const QString &mimeType);
// Whether the desktop file id names an installed application whose program is there.
bool IsDesktopApplicationInstalled(const QString &id);
// The full path of the program an entry file's Exec names; empty when it names none that is there.
QString DesktopEntryProgram(const QString &path);
// $XDG_CONFIG_HOME and $XDG_DATA_HOME/applications, with their defaults.
QString UserConfigFolder();
QString UserApplicationsFolder();
