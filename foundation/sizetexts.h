#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The texts of sizes and durations that file lists, status lines, progress bars and dialogs show,
// the size a user typed, and the two file time formats that archive libraries hand over. Every
// size text of the program comes from here. Numbers follow the default QLocale (the user's
// thousands and decimal separators). 1 kB = 1024 bytes, 1 MB = 1024 kB, and so on. Safe on any
// thread.

// Show sizes in bytes instead of kilobytes in FormatSizeKB; false at start. The folder registry
// sets it from the option "DisplaySizeInBytes" whenever it loads its settings.
void SetDisplaySizeInBytes(bool value);
bool DisplaySizeInBytes();

// The short size of file lists and filters: "0 kB"; "1 kB" for 1 to 1023 bytes and for negative
// sizes; else whole kilobytes, halves to the even neighbour ("2,560" bytes give "2 kB"), with
// thousands separators, followed by " kB". With DisplaySizeInBytes just the byte count
// ("1,536").
QString FormatSizeKB(qint64 size);

// The long size with the exact byte count: "1,023 bytes", "1.0 kB (1,024 bytes)", "1.0 MB (...)",
// "1.0 GB (...)", the unit the largest one not above the size, with one decimal.
QString FormatSizeWithBytes(qint64 size);

// size in GB when reference is at least 10 GiB (10,737,418,240 bytes), else in MB, with one
// decimal: "0.0 GB", "3.5 MB". Free and total space read in the unit that suits the volume.
QString FormatSizeMBGB(qint64 size, qint64 reference);

// A duration in one unit: seconds under a minute, whole minutes under an hour, whole hours from
// then on; the number, a blank and the unit's word from the language table (texts 40536 to
// 40538).
QString FormatDuration(qint32 seconds);

// The bytes that a typed size names ("12.5 MB", "1,5 gb", "100"). The first comma counts as the
// decimal point; the number is read from the start (blanks and a sign allowed) up to the first
// character that cannot continue it; the text's "kb", "mb", "gb" or "tb" (any letter case; the
// last of these in that order wins) multiplies it by its unit. The fraction is dropped after
// multiplying. No number gives 0; a result beyond the 64-bit range gives the nearest limit.
qint64 SizeTextToBytes(const QString &text);

// The packed date and time of the FAT file systems (date in the high word, time in the low word;
// local time) as a local date-time; an invalid QDateTime for 0 and for a value that is no valid
// date or time.
QDateTime SafeFileDateToDateTime(quint32 fileDate);

// A count of 100-nanosecond units since 1601-01-01 as date and time of day (milliseconds kept,
// the rest dropped), without any time-zone conversion; the result is labelled UTC, as archive
// file times are.
QDateTime FileTimeToDateTime(quint64 fileTime);
