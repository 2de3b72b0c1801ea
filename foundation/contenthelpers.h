#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>

class QFileDevice;

// Free functions that look at files on the disk: single-entry find records, folder lists by
// mask, whether a file opens, whether it is text, whether it contains a text, whether two files
// are equal, the first bytes of a file, and file times that survive two-second file systems.
// Also the reversible scrambling of stored passwords and a few small conversions.
// All re-entrant; none raises for a missing or locked file.
//
// Only regular files (links followed) are opened for reading: a FIFO or device would block the
// reading thread, so they count as not openable.

// Attribute bits of a find record, as Linux maps them: read-only = the owner may not write,
// hidden = the name begins with "." or is listed in the folder's ".hidden" file, system = neither
// a regular file, a folder nor a link (device, socket, FIFO), directory = a folder (links
// followed), symbolic link = a link; archive is never set.
constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faVolumeID = 0x08;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faSymLink = 0x400;
// "Any attributes": every entry is found.
constexpr int faAnyFile = 0x1FF;

// One entry found on the disk.
struct TSearchRec
{
    QDateTime Time;  // last-write time; invalid when nothing was found
    qint64 Size = 0; // of the file a link leads to; 0 for folders and dangling links
    int Attr = 0;
    QString Name;
};

// Finds path (its last part may hold the wildcards "*" and "?") for any attributes; true when
// found, and record describes the first entry found.
bool GetSearchRec(const QString &path, TSearchRec &record);
// Clears record and sets its name to the file-name part of path; no disk access.
void InitSearchRec(const QString &path, TSearchRec &record);
// The size from GetSearchRec, 0 when not found.
qint64 GetFileSizeOf(const QString &path);
// The last-write time from GetSearchRec, an invalid date-time when not found.
QDateTime GetFileTimeStamp(const QString &path);

// The entries of folder that match mask (MatchWildcards: "*" and "?", compared exactly, "*.*"
// taken as "*") and
// the attributes, added to list as names or, with fullPaths, as folder + "/" + name; "." and ".."
// are entries too. An entry whose hidden, system or directory bit is not in attributes is left
// out. With clear, the list is emptied first. True when any entry was found.
bool ListFolderFiles(const QString &folder,
                     const QString &mask,
                     int attributes,
                     QStringList &list,
                     bool clear,
                     bool fullPaths);
// Whether folder holds any entry besides "." and ".."; false when it cannot be read.
bool FolderHasEntries(const QString &folder);
// Deletes every entry that matches mask (a path whose last part holds wildcards) as a file;
// folders and failures are skipped.
void DeleteFilesByMask(const QString &mask);
// Whether the existing regular file opens for reading (and writing with forWriting).
bool CanOpenFile(const QString &fileName, bool forWriting);
// Sets the access and write times of the open file (an invalid date-time leaves that time
// alone; Linux cannot set a creation time, so creation is not used), then reads the write time
// back: a file system that stored it more than a second off (FAT keeps two-second steps) gets
// it set again two seconds the other way. False when the first setting fails.
bool SetFileTimeAdjusted(QFileDevice &file,
                         const QDateTime &creation,
                         const QDateTime &lastAccess,
                         const QDateTime &lastWrite);

// Whether the file holds text: no zero byte in its first 128 KB (no zero 16-bit unit after a
// UTF-16 byte-order mark). An empty file is text; a file that does not open is not.
bool IsTextFileContent(const QString &fileName);
// Whether the file contains text, encoded as UTF-16 (asUnicode) or as UTF-8 (the Linux system
// code page), compared byte by byte, "a".."z" folded to "A".."Z" unless caseSensitive. abort,
// when given, is read before every block; a set flag answers false. A text longer than 1,000
// bytes in its encoded form is refused (false), as are an empty text and any read error.
bool FileContainsText(const QString &fileName,
                      const QString &text,
                      bool caseSensitive,
                      const std::atomic<bool> *abort,
                      bool asUnicode);
// 0 equal; the 1-based position of the first differing byte; -2 the names are equal; -3 either
// file is missing (or no regular file); -4 the first, -5 the second does not open; -6 the sizes
// differ; -1 a read failed or the files changed while being compared.
qint64 CompareFileContents(const QString &fileName1, const QString &fileName2);
// The first count bytes (1 to 1,024) of the file, cut at the first zero byte; empty when fewer
// can be read, the file does not open, or count is out of range.
QByteArray ReadFileHead(const QString &fileName, int count);

// Obfuscation, not encryption: anyone with the program can read a scrambled password back. Two
// characters per UTF-8 byte of the password.
QString EncodePassword(const QString &password);
// The password that EncodePassword turned into text; empty for text it cannot have made.
QString DecodePassword(const QString &text);

// The ELF hash (System V object file format) over the UTF-16 bytes of text, low byte first.
quint32 ElfHashString(const QString &text);
// The first count (0 to 4, clamped) bytes of buffer as a little-endian number.
quint32 BufferToInt(const void *buffer, int count);
// Writes the low count (0 to 4, clamped) bytes of value, little-endian, into buffer.
void IntToBuffer(quint32 value, void *buffer, int count);
// When list holds more than max lines, its first max / 2 lines are dropped.
void TrimOldLines(QStringList &list, int max);
// Frees the object at once.
template<class T>
void DelayFree(T *object)
{
    delete object;
}
