#pragma once

#include <QString>

// One look at a path's entry with the system's own error number, and the meaning of those
// numbers for an existence test. A call may wait as long as the file system does (a dead network
// mount); callers that must not wait run it on a thread of its own. Safe on any thread.
namespace Platform {

struct PathStatus
{
    bool exists = false;    // the entry could be read
    bool directory = false; // it is a folder (after links, for StatPath)
    bool symLink = false;   // LStatPath only: the entry itself is a symbolic link
    int error = 0;          // errno of a failed look; 0 when it exists
};

// stat: links followed.
PathStatus StatPath(const QString &path);
// lstat: the entry itself.
PathStatus LStatPath(const QString &path);
// The text a symbolic link holds; empty when path is no link or cannot be read.
QString ReadSymLink(const QString &path);

// The error says a network server or transport did not answer or went away (unreachable, timed
// out, refused, stale handle, FUSE transport gone), as opposed to a missing or refused entry.
bool IsNetworkFailure(int error);
// The error refuses access (EACCES, EPERM).
bool IsAccessDenied(int error);

} // namespace Platform
