#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// Writes RAR archives with stored (uncompressed) entries, RAR 4 and RAR 5, whole or as volume
// sets, from the published block layouts. No RAR writer is at hand, and a test needs archives a
// writer would refuse to make: names that are not UTF-8, "../" and absolute names, an entry
// flagged encrypted, encrypted headers, broken checksums.
namespace RarFixtures {

enum class TFormat { Rar4, Rar5 };

// How the volumes of a set are named: "x.part1.rar", "x.part2.rar" (width from the count) or
// "x.rar", "x.r00", "x.r01".
enum class TNaming { Parts, OldStyle };

struct TEntry
{
    QByteArray Name; // "/" between parts; bytes as they go into the archive
    QByteArray Data;
    bool Directory = false;
    bool Encrypted = false;   // flagged only: the data stays plain
    std::uint32_t Time = 0;   // seconds since 1970 (UTC); 0 for 2020-01-02 03:04:06
    bool UnicodeName = false; // RAR 4: the name in the UTF-16 form as well
    QByteArray HardLink;      // RAR 5: a hard link to the entry of this name (Data stays empty)
};

struct TOptions
{
    TFormat Format = TFormat::Rar5;
    // RAR 5: an encryption block follows the main block and the rest is noise; RAR 4: the
    // main block says its headers are encrypted.
    bool HeaderEncrypted = false;
};

// One archive; false when the file cannot be written.
bool Write(const QString &path, const QList<TEntry> &entries, const TOptions &options = {});

// A volume set: each volume carries at most volumeData bytes of entry data, entries split where
// the limit falls; a limit met exactly at an entry's end puts the next entry whole in a new
// volume. base is the path without extension ("/tmp/x" gives "/tmp/x.part1.rar" or
// "/tmp/x.rar"). The volume paths in order; empty on failure.
QStringList WriteVolumes(const QString &base,
                         const QList<TEntry> &entries,
                         qint64 volumeData,
                         TNaming naming,
                         const TOptions &options = {});

// The name of volume index (0 first) of a set of count volumes.
QString VolumeName(const QString &base, int index, int count, TNaming naming);

std::uint32_t Crc32(const QByteArray &data, std::uint32_t crc = 0);

} // namespace RarFixtures
