#pragma once

#include <QDateTime>
#include <QString>

// File-system calls that Qt does not give exactly: the error number of a failed creation, and
// the canonical path with realpath's own failures (Qt answers a link loop with the link itself).
// Safe on any thread.
namespace Platform {

// Creates fileName only when no entry of that name exists (not even a dangling link), then
// closes and removes it at once. Returns 0 on success, else the errno of the failed creation.
int CreateAndRemoveNewFile(const QString &fileName);

// The absolute path with every link, "." and ".." resolved (realpath); empty when the path or a
// link on the way leads nowhere (missing entry, dangling link, loop).
QString RealPath(const QString &path);

// The last-write time of the entry itself, not of what a link leads to (lstat); invalid when
// there is no entry of that name.
QDateTime EntryModificationTime(const QString &path);

} // namespace Platform
