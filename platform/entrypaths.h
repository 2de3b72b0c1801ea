#pragma once

#include <QByteArray>

// Work on entries named by byte paths that the copy, the move and the folder listing share: the
// parts of a path, a free numbered name beside an entry, and putting one entry in another's place.
// Answers are 0 or an errno where a call touches the disk; none raises. Safe on any thread.
namespace Platform {

struct TrashEntry;

// The folder part of path ("/" for an entry of the root; empty for a bare name).
QByteArray FolderOfPathBytes(const QByteArray &path);
// The last name of path.
QByteArray NameOfPathBytes(const QByteArray &path);

// The first numbered name beside path that no entry holds ("report(2).txt" when "report(1).txt"
// exists); the number goes before the extension, and a leading "." (a hidden file) starts none.
QByteArray NextFreeNameBytes(const QByteArray &path);

// Puts from in the place of to. An existing to goes to the trash first (toTrash; trashed receives
// it) or is replaced: a file at once by rename, a folder (or an entry of another kind) by renaming
// it to asideName in its folder, renaming from, then removing the old one. On failure to is as it
// was.
int ReplaceEntry(const QByteArray &from,
                 const QByteArray &to,
                 const QByteArray &asideName,
                 bool toTrash,
                 TrashEntry *trashed);

} // namespace Platform
