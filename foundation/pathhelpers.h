#pragma once

#include <QChar>
#include <QString>

class QFontMetrics;

// Free functions that take paths apart, build them, test their form, check names, match wildcard
// masks and fit a path into a pixel width.
//
// Linux paths: "/" separates, "/" is the one root, and paths compare exactly (file systems are
// case-sensitive). Linux has no drive letters and no UNC names (network shares are mounted
// volumes under "/"), so the tests for those forms answer false and the long-path prefix is not
// needed. A disk path always begins with "/"; other sources keep their own prefix ("FTP:/site").
// Positions are counted from 1. All functions are re-entrant; only the existence tests touch the
// disk, and only the shortening functions (which measure text) belong to the main thread.

// Path forms
bool IsDrivePath(const QString &path);       // a disk path: begins with "/"
bool IsUNCPath(const QString &path);         // always false on Linux
bool IsFileSystemPath(const QString &path);  // a disk path: begins with "/"
bool IsDriveRoot(const QString &path);       // the root "/"
bool EndsWithDriveSpec(const QString &path); // always false: no drive specifications
bool IsServerRoot(const QString &path);      // always false on Linux
bool IsShareRoot(const QString &path);       // always false on Linux
// False: a Linux path has no drive letter; letter is left unchanged.
bool GetDriveLetter(const QString &path, QChar &letter);
// "A".."Z" become "a".."z"; every other character is returned unchanged.
QChar LoCaseChar(QChar c);
// The path unchanged: there is no drive letter to raise.
QString UpperDriveLetter(const QString &path);
// "/" for a disk path, empty for any other text.
QString GetPathRoot(const QString &path);

// Path building
// The path unchanged: Linux needs no long-path prefix.
QString AddLongPathPrefix(const QString &path);
// A non-empty path that does not end in "/" gets one; an empty path stays empty.
QString AddTrailingBackslash(const QString &path);
// Drops one trailing "/" unless the path is the root "/" or ends in "//".
QString RemoveTrailingBackslash(const QString &path);
// folder + "/" + name; either part alone when the other is empty.
QString JoinPath(const QString &folder, const QString &name);
// Resolves path against the folder base: a disk path, and a path of another source
// ("FTP:/site/x"), is returned as it is; otherwise the parts of path are applied to base left to
// right ("." and empty parts skipped, ".." goes up, never above a root such as "/" or "FTP:/").
QString ExpandRelativePath(const QString &base, const QString &path);
// The leading part that a and b have in common, compared exactly (the shorter text when one
// begins with the other).
QString GetCommonPrefix(const QString &a, const QString &b);
// The path unchanged: Linux has no short (8.3) names.
QString GetShortPath(const QString &path);

// Names
// The next numbered variant of a name or path, without looking at the disk: "report.txt" gives
// "report(1).txt", "report(1).txt" gives "report(2).txt", "report" gives "report(1)". The
// extension starts at the last "." of the last path part; a leading "." (a hidden file) does not
// start an extension, so ".bashrc" gives ".bashrc(1)". A number too large to be raised stays in
// the name and a new one is added: "report(9223372036854775807).txt" gives
// "report(9223372036854775807)(1).txt".
QString NextNumberedName(const QString &fileName);
// Linux file names hold any character except "/" and the NUL character.
bool IsValidFileName(const QString &name);
// As IsValidFileName, but "/" is allowed so that nested folder names pass.
bool IsValidRelativePath(const QString &path);
// The name with every "/" and NUL character removed.
QString RemoveInvalidFileNameChars(const QString &name);
// Every "%" doubled, so that the text can serve as a format string.
QString EscapePercentSigns(const QString &text);
// Whether ext (with or without its dot) is one of the ";"-separated dotted extensions of list,
// ignoring case; false for an empty ext.
bool IsExtInList(const QString &ext, const QString &list);
// The 1-based position of the last occurrence of sub in text, 0 when absent (an empty sub gives
// the length of text plus 1).
int LastPos(const QString &sub, const QString &text);

// Masks: ";"-separated wildcard masks, each tried in turn. A mask and the name are each split at
// their last "." into a name part and an extension part (a mask without a dot has the extension
// "*", a name without one an empty extension); both parts must match. "*" stands for any run of
// characters, "?" for exactly one. Comparison is exact: callers that want to ignore case lower
// both sides first.
bool MatchFileMasks(const QString &masks, const QString &name);
// One mask (no ";" list) against a name, by the rule above.
bool MatchFileMask(const QString &mask, const QString &name);
// The whole text against one pattern, "*" any run and "?" exactly one character, dots not
// special (the find functions use it: "Makefile" finds only Makefile).
bool MatchWildcards(const QString &pattern, const QString &text);
// The same answer as MatchFileMasks (the file filter calls this one).
bool MatchFileMaskList(const QString &masks, const QString &name);

// Display shortening (main thread: they measure with the given font metrics)
// The path, with leading folders replaced by ".../" until it fits maxWidth pixels; "..." when
// even the file name alone does not fit.
QString ShortenPathToWidth(const QString &path, const QFontMetrics &metrics, int maxWidth);
// The text when it fits; otherwise its beginning followed by "...".
QString ShortenTextToWidth(const QString &text, const QFontMetrics &metrics, int maxWidth);

// Existence and volume tests
// Whether path is a folder (links followed), through the quick path probe: a network volume is
// waited for at most 250 ms.
bool FolderExists(const QString &path);
// Whether an entry that is not a folder has that name (a dangling link counts: the name is taken).
bool LongFileExists(const QString &path);
// Whether the root of path exists: true for every disk path, false for a path without a root.
bool PathRootExists(const QString &path);
// The file-system class of the volume that holds root: 0 FAT (FAT12/16/32), 1 a file system that
// takes files above 4 GB (NTFS, ext4, xfs, btrfs, ...), 2 any other or unknown. The listing uses
// it to decide whether files above 4 GB fit.
quint8 GetVolumeFileSystem(const QString &root);
// The same class for a file-system type name as the mount table gives it.
quint8 VolumeFileSystemClass(const QString &fsType);
