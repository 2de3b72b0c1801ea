/*
 * Builds a fixed source tree on disk and turns trees and archives into values a test can compare.
 * MakeSource writes the tree with set contents, modes and times; Describe and RawTree read a
 * folder back into sorted maps keyed by relative path, so trees under different roots can be
 * compared directly. Listing, Test and Extract run the outside 7z program through
 * ArchiveFixtures::Run, which gives a view of the archive independent of the code under test. The
 * functions share no state beyond the files on disk.
 */
#pragma once

// What the writer and updater tests share: a source tree with modes, times and a link, and
// checks of an archive by 7z's own listing and extraction.
#include "archivefixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace WriterTree {

// Lower-case hex digest, read from the file by the hash itself. An unopenable file gives an empty
// array, whereas an empty file still gives 64 digits, so the two stay distinguishable.
inline QByteArray Sha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// The same size and seed give the same bytes on every run. Indexes 0, 3, 6 and so on stay within 0
// to 15; the others span the full byte range.
inline QByteArray RandomBytes(int size, quint32 seed)
{
    QByteArray data(size, '\0');
    QRandomGenerator generator(seed);
    for (int i = 0; i < size; ++i)
        data[i] = char(generator.bounded(i % 3 ? 256 : 16)); // partly compressible
    return data;
}

// Sets access and modification time alike. lutimes changes a link itself, where utimes would
// follow it and alter the target.
inline void SetMtime(const QString &path, time_t seconds)
{
    const struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ::lutimes(QFile::encodeName(path).constData(), times);
}

// a.txt 0644, run.sh 0755, docs/b.bin, docs/deep/c.txt, link -> a.txt, an empty folder.
inline void MakeSource(const QString &root)
{
    // The folders come first because the lambda below creates only files; mkpath also makes root
    // and docs on the way.
    QDir().mkpath(root + QStringLiteral("/docs/deep"));
    QDir().mkpath(root + QStringLiteral("/empty"));
    auto write = [&](const QString &name, const QByteArray &data, mode_t mode) {
        QFile file(root + u'/' + name);
        file.open(QIODevice::WriteOnly);
        file.write(data);
        // Closing flushes the buffered data before the time is set; a later flush would move the
        // time to now. The explicit chmod makes the mode independent of the umask.
        file.close();
        ::chmod(QFile::encodeName(file.fileName()).constData(), mode);
        SetMtime(file.fileName(), 1600000000);
    };
    write(QStringLiteral("a.txt"), QByteArray("hello, archive\n").repeated(50), 0644);
    write(QStringLiteral("run.sh"), QByteArray("#!/bin/sh\necho hi\n"), 0755);
    write(QStringLiteral("docs/b.bin"), RandomBytes(120000, 3), 0600);
    write(QStringLiteral("docs/deep/c.txt"), QByteArray("deep\n"), 0644);
    ::symlink("a.txt", QFile::encodeName(root + QStringLiteral("/link")).constData());
    SetMtime(root + QStringLiteral("/link"), 1600000000);
}

struct Entry
{
    QByteArray sha; // files: content hash; links: the target
    // The whole st_mode, type bits included: a regular 0644 file holds 0100644, so a file and a
    // folder with equal permissions still differ.
    mode_t mode = 0;
    time_t mtime = 0;
    bool operator==(const Entry &other) const
    {
        return sha == other.sha && mode == other.mode && mtime == other.mtime;
    }
};

// Every entry below root by relative path (folders without times: extraction order sets them).
inline QMap<QString, Entry> Describe(const QString &root)
{
    QMap<QString, Entry> result;
    // Without FollowSymlinks a link to a folder is listed but not entered. System is what makes
    // dangling links appear.
    QDirIterator it(root,
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        Entry entry;
        entry.mode = st.st_mode;
        if (S_ISLNK(st.st_mode)) {
            entry.sha = QByteArray(4096, '\0');
            const ssize_t n
                = ::readlink(QFile::encodeName(path).constData(), entry.sha.data(), 4096);
            // readlink writes no terminator, so its count is the length: for a target of a.txt, n
            // is 5 and the zero padding is cut off. A failure leaves an empty target.
            entry.sha.truncate(n < 0 ? 0 : int(n));
            entry.mtime = st.st_mtim.tv_sec;
        } else if (S_ISREG(st.st_mode)) {
            entry.sha = Sha256(path);
            entry.mtime = st.st_mtim.tv_sec;
        }
        result.insert(QDir(root).relativeFilePath(path), entry);
    }
    return result;
}

// Every entry below root by its relative path as bytes, read without decoding any name: a file's
// content, "<dir>" for a folder, "-> target" for a link.
inline QMap<QByteArray, QByteArray> RawTree(const QByteArray &root, const QByteArray &prefix = {})
{
    QMap<QByteArray, QByteArray> result;
    DIR *dir = ::opendir(root.constData());
    if (!dir)
        return result;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = root + '/' + name;
        const QByteArray relative = prefix.isEmpty() ? name : prefix + '/' + name;
        struct stat st;
        // lstat reports a link as a link, so the recursion below can't follow one out of the tree
        // or round a loop.
        if (::lstat(path.constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            result.insert(relative, "<dir>");
            // Merges the subfolder's map. Its keys already carry the prefix: deep found under docs
            // recurses with docs/deep and yields docs/deep/c.txt.
            result.insert(RawTree(path, relative));
        } else if (S_ISLNK(st.st_mode)) {
            QByteArray target(4096, '\0');
            const ssize_t n = ::readlink(path.constData(), target.data(), 4096);
            result.insert(relative, "-> " + target.left(n < 0 ? 0 : int(n)));
        } else {
            QFile file;
            // The name goes to open as raw bytes, since giving it to QFile would need a QString
            // and so a decoding.
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            QByteArray data;
            // Once this open succeeds, QFile owns the descriptor and closes it; otherwise the
            // branch below must. An unreadable file appears with empty content.
            if (fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
                data = file.readAll();
            else if (fd >= 0)
                ::close(fd);
            result.insert(relative, data);
        }
    }
    ::closedir(dir);
    return result;
}

// "7z l -slt": one map of fields per entry, by path.
inline QMap<QString, QMap<QString, QString>> Listing(const QString &archive,
                                                     const QString &password = QString())
{
    QByteArray output;
    QStringList arguments{QStringLiteral("l"), QStringLiteral("-slt")};
    arguments << QStringLiteral("-p") + password << archive;
    ArchiveFixtures::Run(QStringLiteral("7z"), arguments, QDir::tempPath(), &output);
    QMap<QString, QMap<QString, QString>> result;
    // The dashed line separates the archive's own properties, which include a Path too, from the
    // entries. The marker is ten dashes and a newline, hence the 11 skipped. Without it the result
    // is empty.
    const int start = output.indexOf("----------\n");
    if (start < 0)
        return result;
    const QList<QByteArray> blocks = output.mid(start + 11).split('\n');
    QMap<QString, QString> current;
    auto flush = [&] {
        if (current.contains(QStringLiteral("Path")))
            result.insert(current.value(QStringLiteral("Path")), current);
        current.clear();
    };
    for (const QByteArray &line : blocks) {
        if (line.isEmpty()) {
            flush();
            continue;
        }
        // Splits at the first separator only, so "Path = a = b" gives the key Path and the value
        // "a = b".
        const int eq = line.indexOf(" = ");
        if (eq > 0)
            current.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 3)));
    }
    // Stores the last entry when no blank line follows it; after a blank line current is empty and
    // this does nothing.
    flush();
    return result;
}

inline bool Test(const QString &archive, const QString &password = QString())
{
    return ArchiveFixtures::Run(QStringLiteral("7z"),
                                {QStringLiteral("t"), QStringLiteral("-p") + password, archive},
                                QDir::tempPath());
}

inline bool
Extract(const QString &archive, const QString &destination, const QString &password = QString())
{
    // x keeps the stored folder structure, and -y answers every question with yes, so existing
    // files are overwritten without a prompt.
    return ArchiveFixtures::Run(QStringLiteral("7z"),
                                {QStringLiteral("x"),
                                 QStringLiteral("-y"),
                                 QStringLiteral("-p") + password,
                                 QStringLiteral("-o") + destination,
                                 archive},
                                QDir::tempPath());
}

// Files in a folder whose name ends in .tmp (left-overs of a write).
inline QStringList TmpFiles(const QString &folder)
{
    // Hidden is needed for names that begin with a dot. Subfolders aren't searched.
    return QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
}

} // namespace WriterTree
