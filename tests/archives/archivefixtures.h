#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>

// Archives made at test time: by the 7z and xorriso command lines, or written here byte by byte
// where a tool would refuse the content (names with "..", links out, names that are not UTF-8).
namespace ArchiveFixtures {

// Runs a program in a folder; true on exit code 0 (output kept in output when given).
inline bool Run(const QString &program,
                const QStringList &arguments,
                const QString &folder,
                QByteArray *output = nullptr)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(600000))
        return false;
    const QByteArray text = process.readAll();
    if (output)
        *output = text;
    if (process.exitCode() != 0)
        qWarning("%s failed: %s", qPrintable(program), text.constData());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

struct TarEntry
{
    QByteArray name;
    QByteArray data; // for a link: nothing (the target is in link)
    char type = '0'; // '0' file, '5' folder, '2' symbolic link
    QByteArray link;
    std::uint32_t mode = 0644;
    std::int64_t mtime = 1700000000;
    std::int64_t sparseSize = -1; // a file of this size whose data is a hole
};

// A ustar archive (names up to 100 bytes). Sparse entries leave holes, so a large entry costs
// no disk space.
QByteArray TarHeader(const TarEntry &entry, std::int64_t size);
bool WriteTar(const QString &path, const QList<TarEntry> &entries);

// A zip archive with stored entries and no UTF-8 flag (names as raw bytes).
bool WriteStoredZip(const QString &path, const QList<QPair<QByteArray, QByteArray>> &entries);

// A set of two cabinets with stored data: first holds the file "a.txt" (a) and the start of
// "b.bin" (b), second the rest of b. a and b together must be over 32 KiB: a block that continues
// in the next cabinet is a whole 32 KiB block. No tool here writes a cabinet set.
bool WriteCabinetSet(const QString &folder,
                     const QByteArray &first,
                     const QByteArray &second,
                     const QByteArray &a,
                     const QByteArray &b);

} // namespace ArchiveFixtures
