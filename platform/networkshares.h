#pragma once

#include <QString>
#include <QStringList>

// Network shares through the desktop's virtual file system: "gio mount" connects and
// disconnects, "gio mount -l" lists what is connected; shares mounted by the system are found in
// the mount table. gio is run by its full path with separate arguments, never through a shell;
// a password goes to its standard input when it asks, never into its arguments (which other
// users can read). Blocking; any thread.
namespace Platform {

// The address gio takes for a share: "\\server\share" and "//server/share" become
// "smb://server/share", "host:/export" becomes "nfs://host/export"; an address with a scheme
// stays as it is.
QString ShareURI(const QString &share);

// The full path of gio on PATH; empty when it is not installed.
QString GioProgram();

// The addresses gio lists as mounted, each without a trailing "/".
QStringList GioMountedURIs();

// The local folder where gio makes a mounted address reachable; empty when it has none.
QString GioLocalPath(const QString &uri);

// Connects the address, user as given ("-": anonymous; empty: none), answering gio's "User",
// "Domain" and "Password" questions ("DOMAIN\user" gives the domain). False with gio's own
// message (or why it could not run) in error.
bool GioMount(const QString &uri, const QString &user, const QString &password, QString &error);

// Disconnects a mounted address.
bool GioUnmount(const QString &uri, QString &error);

// The folder where the system mounted a share whose source is exactly share (also with its
// backslashes as slashes); empty when none. mountInfo: the mount table to read.
QString KernelMountOfShare(const QString &share,
                           const QString &mountInfo = QStringLiteral("/proc/self/mountinfo"));

} // namespace Platform
