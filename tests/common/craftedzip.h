#pragma once

// ZIP archives as they may come from elsewhere, for the tests of the configuration backup: any
// entry names, links, entries far larger than the archive and headers that lie about them.
// Header only: the including test links libarchive.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtEndian>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>

// One entry of a hand-made archive.
struct CraftedEntry
{
    QByteArray name;
    QByteArray content;
    QByteArray linkTarget; // a symbolic link when not empty
    qint64 zeros = 0;      // when not 0, the content is this many zero bytes, written in blocks
};

// Writes the entries, deflated; a huge entry never sits in memory. False when libarchive fails.
inline bool writeZip(const QString &fileName, const QList<CraftedEntry> &entries)
{
    const std::unique_ptr<archive, int (*)(archive *)> a(archive_write_new(), &archive_write_free);
    if (archive_write_set_format_zip(a.get()) != ARCHIVE_OK
        || archive_write_zip_set_compression_deflate(a.get()) != ARCHIVE_OK
        || archive_write_open_filename(a.get(), QFile::encodeName(fileName).constData())
               != ARCHIVE_OK)
        return false;
    const QByteArray block(1 << 20, '\0');
    for (const CraftedEntry &item : entries) {
        const std::unique_ptr<archive_entry, void (*)(archive_entry *)> entry(archive_entry_new(),
                                                                              &archive_entry_free);
        archive_entry_set_pathname(entry.get(), item.name.constData());
        archive_entry_set_perm(entry.get(), 0644);
        if (!item.linkTarget.isEmpty()) {
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), item.linkTarget.constData());
            archive_entry_set_size(entry.get(), 0);
        } else {
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_size(entry.get(), item.zeros ? item.zeros : item.content.size());
        }
        if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK)
            return false;
        if (item.zeros) {
            for (qint64 left = item.zeros; left > 0;) {
                const qint64 n = std::min<qint64>(left, block.size());
                if (archive_write_data(a.get(), block.constData(), size_t(n)) != n)
                    return false;
                left -= n;
            }
        } else if (item.linkTarget.isEmpty() && !item.content.isEmpty()
                   && archive_write_data(
                          a.get(), item.content.constData(), size_t(item.content.size()))
                          != item.content.size()) {
            return false;
        }
    }
    return archive_write_close(a.get()) == ARCHIVE_OK;
}

// Makes the local header and the central directory record of the entry called name claim an
// uncompressed size of size bytes; what the entry inflates to stays. False when the entry is not
// found in both.
inline bool claimSize(const QString &fileName, const QByteArray &name, quint32 size)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    // Signature, the offset of the name length, of the name and of the uncompressed size.
    struct Record
    {
        const char *signature;
        int nameLength, name, size;
    };
    int patched = 0;
    for (const Record &record :
         {Record{"PK\x03\x04", 26, 30, 22}, Record{"PK\x01\x02", 28, 46, 24}}) {
        for (qsizetype at = bytes.indexOf(record.signature); at >= 0;
             at = bytes.indexOf(record.signature, at + 4)) {
            if (at + record.name > bytes.size())
                break;
            const auto length
                = qFromLittleEndian<quint16>(bytes.constData() + at + record.nameLength);
            if (bytes.mid(at + record.name, length) != name)
                continue;
            qToLittleEndian<quint32>(size, bytes.data() + at + record.size);
            ++patched;
            break;
        }
    }
    return patched == 2 && file.seek(0) && file.write(bytes) == bytes.size();
}
