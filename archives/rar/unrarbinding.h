#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// RAR archives read through libarchive (its RAR 4 and RAR 5 readers), offered in the shape of
// the RAR maker's published unrar interface: open a handle, read header after header, skip or
// extract each entry, close. What libarchive leaves out is done here: volumes are followed by
// RAR's own naming and asked for through the callback; the CRC-32 of every entry is checked
// against the archive's own headers (libarchive reads stored entries unchecked); entries flagged
// encrypted are refused, never written as if they were plain.
//
// Extraction goes through the archive library's guard: ".." refused, a leading "/" dropped, no
// write through a symbolic link, link entries only pointing inside, and an entry written to a
// temporary file that replaces the target only once it is complete and checked.
//
// A handle serves one thread at a time; the callback runs on that thread.
namespace Unrar {

using HANDLE = struct TRarHandle *;

enum : int {
    ERAR_SUCCESS = 0,
    ERAR_END_ARCHIVE = 10,
    ERAR_NO_MEMORY = 11,
    ERAR_BAD_DATA = 12,
    ERAR_BAD_ARCHIVE = 13,
    ERAR_UNKNOWN_FORMAT = 14,
    ERAR_EOPEN = 15,
    ERAR_ECREATE = 16,
    ERAR_ECLOSE = 17,
    ERAR_EREAD = 18,
    ERAR_EWRITE = 19,
    ERAR_SMALL_BUF = 20,
    ERAR_UNKNOWN = 21,
    ERAR_MISSING_PASSWORD = 22,
};

enum : int { RAR_OM_LIST = 0, RAR_OM_EXTRACT = 1 };
enum : int { RAR_SKIP = 0, RAR_TEST = 1, RAR_EXTRACT = 2 };
enum : unsigned { UCM_CHANGEVOLUME = 0, UCM_PROCESSDATA = 1, UCM_NEEDPASSWORD = 2 };
enum : int { RAR_VOL_ASK = 0, RAR_VOL_NOTIFY = 1 };

// Header flags.
enum : unsigned {
    RHDF_SPLITBEFORE = 0x01,
    RHDF_SPLITAFTER = 0x02,
    RHDF_ENCRYPTED = 0x04,
    RHDF_DIRECTORY = 0x20,
};

// Room for the volume name the callback receives at P1 (bytes, ended by a zero) and may replace.
constexpr int kVolumeNameSize = 4096;

// Answers -1 to stop, 0 to go on. UCM_CHANGEVOLUME: p1 points to the next volume's name (a
// kVolumeNameSize buffer), p2 is RAR_VOL_ASK when that file is missing (the callback may write
// another name) or RAR_VOL_NOTIFY. UCM_PROCESSDATA: p2 bytes were processed.
using UNRARCALLBACK
    = int (*)(unsigned msg, std::intptr_t userData, std::intptr_t p1, std::intptr_t p2);

struct RAROpenArchiveData
{
    const char *ArcName = nullptr; // the path's bytes
    int OpenMode = RAR_OM_LIST;
    int OpenResult = ERAR_SUCCESS;
};

struct RAROpenArchiveDataEx
{
    const char *ArcName = nullptr;      // the path's bytes; taken before ArcNameW when set
    const char16_t *ArcNameW = nullptr; // the path as UTF-16, zero-ended
    unsigned OpenMode = RAR_OM_LIST;
    unsigned OpenResult = ERAR_SUCCESS;
    char *CmtBuf = nullptr; // comments are not read: CmtSize and CmtState answer 0
    unsigned CmtBufSize = 0;
    unsigned CmtSize = 0;
    unsigned CmtState = 0;
    unsigned Flags = 0; // 0x0001 the archive is a volume, 0x0100 its first
    UNRARCALLBACK Callback = nullptr;
    std::intptr_t UserData = 0;
};

struct RARHeaderData
{
    QByteArray FileName; // bytes, whole
    unsigned Flags = 0;
    unsigned UnpSize = 0;
    unsigned FileCRC = 0;
    unsigned FileTime = 0;
    unsigned FileAttr = 0;
};

struct RARHeaderDataEx
{
    QByteArray FileName;   // the entry's name as stored, "/" between parts, whole
    QString FileNameW;     // the same as text: bytes that are not UTF-8 as U+EF80 + byte
    QByteArray LinkTarget; // a symbolic link's target; empty for other entries
    QByteArray HardLink;   // the entry a hard link links to ("/" between parts); empty for others
    unsigned Flags = 0;
    unsigned UnpSize = 0;
    unsigned UnpSizeHigh = 0;
    unsigned HostOS = 0;
    unsigned FileCRC = 0;  // of the whole file; 0 when the archive keeps none
    unsigned FileTime = 0; // DOS date and time
    unsigned Method = 0;
    unsigned FileAttr = 0; // Windows attribute bits
    // The modification time as a FILETIME (100 ns since 1601, UTC); both 0 when unknown.
    unsigned MtimeLow = 0;
    unsigned MtimeHigh = 0;
};

// Whether libarchive's RAR and RAR 5 readers can be enabled (asked once).
bool RarLibraryAvailable();
int RARGetDllVersion();

HANDLE RAROpenArchive(RAROpenArchiveData *data);
HANDLE RAROpenArchiveEx(RAROpenArchiveDataEx *data);
int RARCloseArchive(HANDLE handle);
int RARReadHeader(HANDLE handle, RARHeaderData *header);
int RARReadHeaderEx(HANDLE handle, RARHeaderDataEx *header);
// Extract: destPath is the folder written below (the guard's root); destName, when given, is
// the output's path relative to destPath, else the entry's own name is used.
int RARProcessFile(HANDLE handle, int operation, const char *destPath, const char *destName);
int RARProcessFileW(HANDLE handle,
                    int operation,
                    const char16_t *destPath,
                    const char16_t *destName);
void RARSetCallback(HANDLE handle, UNRARCALLBACK callback, std::intptr_t userData);
// Accepted and kept, never used: libarchive cannot decrypt RAR.
void RARSetPassword(HANDLE handle, const char *password);

// Our additions: why the last call on the handle failed (empty when it did not), and whether the
// failure was an entry or archive that needs decryption.
QString RARGetLastError(HANDLE handle);
// Makes linkName (relative to destPath, its folders made) a hard link to targetName (relative to
// destPath, written before), through the same guard as an extraction; error says why not.
bool RARMakeHardLink(const QByteArray &destPath,
                     const QString &targetName,
                     const QString &linkName,
                     QString &error);
bool RARLastErrorIsEncryption(HANDLE handle);

// The text of a refused encrypted entry or archive.
QString DecryptionUnsupportedText();

// RAR's own rule for the name of the volume after path: ".partN.rar" counts up keeping N's width
// (newNumbering); otherwise ".rar" is followed by ".r00", ".r01", ... ".r99", ".s00".
QByteArray NextVolumeName(const QByteArray &path, bool newNumbering);

} // namespace Unrar
