#pragma once

#include <QByteArray>
#include <QString>

// Freedesktop link files: a "name.desktop" file whose [Desktop Entry] group says Type=Link and
// whose URL is a file:// address. Desktops open such a file as the place it names; the disk source
// shows it as a link to that place (link overlay, opening the target), as it shows a symbolic
// link. Links to other addresses (http) stay ordinary files. Any thread.

// Whether a file name has the link file's extension (".desktop", letter case as written).
bool IsDesktopLinkFileName(const QString &name);

// The local path a link file leads to; empty when the file (read by its bytes, at most 64 KiB)
// is no link file, its URL is no file:// address, or it cannot be read.
QString DesktopLinkFileTarget(const QByteArray &path);

// Whether the file is a launcher: a "name.desktop" file whose [Desktop Entry] group says
// Type=Application (read as the link file is).
bool IsDesktopApplicationFile(const QByteArray &path);

// Writes a new link file at linkPath leading to targetPath, titled name; never replaces an
// existing entry. False, with the system's reason in error (when given), when it cannot be made.
bool WriteDesktopLinkFile(const QString &linkPath,
                          const QString &targetPath,
                          const QString &name,
                          QString *error = nullptr);
