#pragma once

#include <QByteArray>
#include <QString>

// A folder's own icon as the desktop's file managers keep it: "Icon=" in the "[Desktop Entry]"
// group of the folder's ".directory" file (a theme icon name or an icon file's path).
namespace Platform {

inline constexpr char DirectoryFileName[] = ".directory";

// The Icon= value of the "[Desktop Entry]" group of a ".directory" text; empty when none.
QString DirectoryIconOf(const QByteArray &text);
// The icon of the folder at path (its bytes): its ".directory" read (at most 64 KiB); empty when
// it has none or the file cannot be read.
QString ReadDirectoryIcon(const QByteArray &folderPath);
// The text with Icon= in "[Desktop Entry]" set to icon (added, with the group when missing), or,
// for an empty icon, that one line removed. Every other line keeps its bytes.
QByteArray WithDirectoryIcon(const QByteArray &text, const QString &icon);
// Whether a ".directory" text holds nothing but blank lines and empty group headers.
bool DirectoryTextIsEmpty(const QByteArray &text);

} // namespace Platform
