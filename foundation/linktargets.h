#pragma once

#include <QString>

// Where a link leads. On Linux the links are symbolic links; a volume mount point is an ordinary
// folder to the path layer, and the Windows-only kinds (hierarchical storage, single-instance
// store, image mounts) do not occur.

// Kinds GetLinkTarget reports.
constexpr quint8 LinkKindNone = 0;         // nothing found
constexpr quint8 LinkKindFinalPath = 1;    // the canonical path of an entry that exists
constexpr quint8 LinkKindMountPoint = 2;   // not reported on Linux
constexpr quint8 LinkKindSymbolicLink = 3; // a link whose chain does not end in an entry

// When path exists (after following every link on the way), target is its canonical path
// (realpath: the final target of a chain of links, or the entry's own path) with kind 1.
// Otherwise, when path itself is a symbolic link (dangling, or part of a loop), target is what
// the link names, made absolute against the link's folder, with kind 3. False with an empty
// target and kind 0 when neither holds. Re-entrant.
bool GetLinkTarget(const QString &path, QString &target, quint8 &kind);
