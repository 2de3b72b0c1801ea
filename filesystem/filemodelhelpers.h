#pragma once

#include "filesystem/zelvofiletypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

class TTreeFilerNode;
class TZelvoDriveInfo;
class TZelvoFile;
class TZelvoFolder;

// Free operations of the file model shared by items, collections, folders and the subsystems
// above them: the quick path probes, the attribute text and the natural comparison of the sort
// orders, stored date numbers, the text of a comparison of two files, the archive-name template,
// the resolution of a typed destination, the reconnection of a network drive, opening a file on a
// thread of its own, the folder icons set by the user and the debug switches of icon extraction.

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

// The start of a text's place in the order of NaturalCompare (natural) or CompareTextLowered,
// packed highest bit first: where two differ, their unsigned order is the order of the texts;
// where they are equal, only the texts tell. Sorting keeps and compares these first, so that
// most comparisons never read the texts themselves.
quint64 TextOrderPrefix(QStringView text, bool natural);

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

// The outcome of comparing the contents of two items as a text for the user: the local copy of
// each (DownloadFile) is compared byte by byte. May read both files whole.
QString CompareFileItemsText(TZelvoFile &item1, TZelvoFile &item2);

// Remembers a failure: result goes into kept unless it is orSuccess. Answers result, so that a
// loop can keep going and still end with the last failure it met.
TZelvoOperationResult KeepFailureResult(TZelvoOperationResult result, TZelvoOperationResult &kept);

// The template with its first "<StorageName>" replaced by a name for the items of folder: their
// longest common leading part (compared ignoring case, in the letter case of the first item;
// files without their extension, characters that names cannot hold removed); the folder's own
// name without extension when that part is shorter than 3 characters; "" for a folder without
// items; "New Storage" without a folder. With underscores every blank and dot of the name becomes
// "_" ("New_Storage"). A template without the placeholder is returned unchanged.
QString ExpandStorageNameTemplate(const QString &templ, TZelvoFolder *folder, bool underscores);

// The destination typed in an operation's dialog: the template expanded, then resolved against
// folder's path when a folder is given (a relative text, ".." included). The folder of the text
// itself, or else of the text without its last part, becomes destFolder (the caller releases
// it); the part left over ("new.zip", a mask) becomes specification, empty when the text names
// the folder. False, destFolder null, when neither is a folder; without a folder also for a text
// that is no disk path (specification is then the text).
bool ResolveDestinationFolder(TZelvoFolder *folder,
                              const QString &text,
                              bool underscores,
                              TZelvoFolder *&destFolder,
                              QString &specification);

// Makes a drive usable before it is browsed: true for a volume that is mounted. An automount
// point is entered (which mounts it) through the path probe, so a dead server costs at most the
// probe's wait. A network volume that went away is mounted again with "gio mount" of its network
// address when gio is installed; without gio, or for a volume gio cannot name, a message says
// that reconnecting is not available, and the answer is false. A drive without a medium shows
// the "no disk" message; any other drive (none, gone) answers false. Messages go to the storage
// dialogs' ShowMessage (an OK button only). Main thread.
bool ConnectDrive(TZelvoDriveInfo *drive);
// The address gio mounts for a network volume's source ("//srv/share" of cifs gives
// "smb://srv/share", "srv:/export" of nfs "nfs://srv/export", "u@h:dir" of sshfs
// "sftp://u@h/dir", "https://h/dav" of davfs "davs://h/dav"); empty for a volume it cannot name.
QString GioLocationOfVolume(const QString &fileSystem, const QString &source);

// Opens a file as the desktop does (a program with the arguments, each an argument of its own;
// anything else with its registered program) on a thread of its own (TShellExecuter) and returns
// at once; nothing is reported back.
void ShellOpenAsync(const QByteArray &fileName,
                    const QString &workingDir,
                    const QStringList &arguments);
