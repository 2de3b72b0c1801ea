#pragma once

#include "filesystem/zelvofiletypes.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <functional>

class TTreeFilerNode;
class TZelvoFile;

// Free operations of the file model shared by items, collections, folders and the subsystems
// above them: the quick path probes, the attribute text
// and the natural comparison of the sort orders, stored date numbers, the folder icons set by the
// user and the debug switches of icon extraction.

// Debug switches, read from the settings node "Debug" (keys "ExtractIcons", "ExtractOverlays",
// "ExtractIconThreaded", "ExtractInfo", "ShowDragOverlays", "SimplePathExists"). Keys without an
// effect are still read so that the settings file lists them. Safe to read on any thread.
void ReadFileDebugSwitches(TTreeFilerNode &settings);
bool DebugExtractIcons();
bool DebugExtractOverlays();
bool DebugExtractInfo();
void SetDebugExtractIcons(bool value);
void SetDebugExtractOverlays(bool value);
void SetDebugExtractInfo(bool value);

// The path probe in quick mode (foundation/tpathprobe.h: a network volume is waited for at most
// 250 ms): whether path exists as a file, a folder or either. Any other source's path
// ("FTP:/site/x") does not exist on the disk: perPathNotExist. An empty path, "." and ".." give
// perNoPath.
TPathExistsResult ProbePathQuick(const QString &path, TPathExistsFileType fileType);
bool PathExistsQuick(const QString &path, TPathExistsFileType fileType);
bool FolderExistsQuick(const QString &path);
bool FileExistsQuick(const QString &path);

// Appends the four-character attribute text: "R" or "_", "H" or "_", "S" or "_", then "D" for a
// folder, else "A" for archive, else "_" (a read-only archived file gives "R__A").
void AttributesText(QString &text, TZelvoFileAttributes attributes);
QString AttributesText(TZelvoFileAttributes attributes);

// Attribute sets as the Windows attribute bits that stored files keep: read-only 0x1, hidden 0x2,
// system 0x4, directory 0x10, archive 0x20. waLink has no bit; other bits are ignored.
quint32 FileAttributesToWindows(TZelvoFileAttributes attributes);
TZelvoFileAttributes FileAttributesFromWindows(quint32 bits);

// Compares two texts lower-cased, reading runs of ASCII digits as numbers: "file2" before
// "file10", "a1b2" before "a1c1"; -1, 0 or 1. Digit runs of equal value tie whatever their
// leading zeros; a run too long for 64 bits counts as 0.
int NaturalCompare(QStringView s1, QStringView s2);
// The ordinal comparison of the two texts lower-cased (code unit by code unit); -1, 0 or 1.
int CompareTextLowered(QStringView s1, QStringView s2);

// Dates as the settings files store them: days since 30 December 1899, local time, the fraction
// the time of day. An invalid date-time is stored as -1; a stored value of -1 or less reads back
// invalid.
double DateTimeToZelvoDate(const QDateTime &dateTime);
QDateTime ZelvoDateToDateTime(double zelvoDate);

// Makes the disk item for a path: checked, the path was found to exist (the item is read from the
// disk); otherwise an item made without touching the disk, a folder when browsable. Filled by the
// disk source when it registers; empty until then, and then no disk item is made.
using TDiskFileFromPathHook
    = std::function<TZelvoFile *(const QString &path, bool browsable, bool checked)>;
void SetDiskFileFromPathHook(TDiskFileFromPathHook hook);
// The disk item for a path, or null when no disk source is registered.
TZelvoFile *DiskFileFromPath(const QString &path, bool browsable, bool checked);

// The folder icons set by the user: a folder path to an image-list index (paths compared
// ignoring case; entering a path again replaces its index). GetFolderIconOverride answers -1 for
// a path without one. Main thread.
void SetFolderIconOverride(const QString &path, int iconIndex);
int GetFolderIconOverride(const QString &path);
void ClearFolderIconOverrides();

// A text of the language table with its one "%s" (or "%d") placeholder replaced by arg and "%%"
// read as "%".
QString FormatLangArg(const QString &format, const QString &arg);
