/*
 * Keeps drawn icons as files named after a hash of their source, so that they can be loaded
 * instead of drawn again. Key makes the hash, Store writes the file and Find reads it back. An
 * entry is a header, packed 32-bit pixel rows and a checksum; Find answers a null image unless
 * length, header and checksum all fit, so a damaged entry counts as none. An empty folder turns
 * both Find and Store off.
 */
#include "controls/icons/ticoncache.h"

#include "platform/filewriter.h"
#include "platform/rawfiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcIconLibrary)

namespace {

// Written in the machine's byte order: a cache folder shared with a machine of the other order
// reads as foreign and is drawn afresh.
constexpr quint32 kMagic = 0x5A49434E; // "ZICN"
constexpr quint32 kFormat = 1;
constexpr int kHashSize = 20; // SHA-1

struct THeader
{
    quint32 Magic;
    quint32 Format;
    quint32 Width;
    quint32 Height;
    char Key[kHashSize];
};
// The struct goes to disk as raw bytes, so padding would add undefined bytes and change the length
// of an entry.
static_assert(sizeof(THeader) == 16 + kHashSize);

// For size 32 this is 36 + 4096 + 20 = 4152 bytes.
qint64 fileSize(int size)
{
    return qint64(sizeof(THeader)) + qint64(size) * size * 4 + kHashSize;
}

QByteArray checksum(const char *data, qint64 length)
{
    return QCryptographicHash::hash(QByteArrayView(data, length), QCryptographicHash::Sha1);
}

} // namespace

TIconCache::TIconCache(const QString &folder)
    : fFolder(folder)
{}

QString TIconCache::DefaultFolder()
{
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return root.isEmpty() ? QString() : root + QStringLiteral("/zelvo/icons");
}

// The Qt version is part of the key, so entries made under another version are not found. The
// newline after the size keeps it apart from the picture: size 1 with a picture that starts with
// "6" does not hash like size 16.
QByteArray TIconCache::Key(const QByteArray &picture, int size)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData("zelvo-icon-cache\n");
    hash.addData(qVersion());
    hash.addData(QByteArray("\n") + QByteArray::number(size) + '\n');
    hash.addData(picture);
    return hash.result();
}

QString TIconCache::FileName(const QByteArray &key) const
{
    return fFolder + u'/' + QString::fromLatin1(key.toHex()) + QStringLiteral(".icon");
}

QImage TIconCache::Find(const QByteArray &key, int size) const
{
    // The size limit also bounds how much is read into memory below.
    if (fFolder.isEmpty() || key.size() != kHashSize || size < 1 || size > MaxSize)
        return {};
    QFile file(FileName(key));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 expected = fileSize(size);
    // One byte more than an entry holds tells a longer file apart.
    const QByteArray data = file.read(expected + 1);
    if (data.size() != expected)
        return {};
    THeader header;
    std::memcpy(&header, data.constData(), sizeof header);
    if (header.Magic != kMagic || header.Format != kFormat || header.Width != quint32(size)
        || header.Height != quint32(size)
        || std::memcmp(header.Key, key.constData(), kHashSize) != 0)
        return {};
    const qint64 body = expected - kHashSize;
    // The checksum covers header and pixels, which is everything before its own 20 bytes.
    if (checksum(data.constData(), body) != data.sliced(body))
        return {};
    QImage image(size, size, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    const char *pixels = data.constData() + sizeof header;
    for (int y = 0; y < size; ++y)
        std::memcpy(image.scanLine(y), pixels + qint64(y) * size * 4, size_t(size) * 4);
    return image;
}

bool TIconCache::Store(const QByteArray &key, const QImage &image) const
{
    const int size = image.width();
    if (fFolder.isEmpty() || key.size() != kHashSize || image.isNull() || image.height() != size
        || size > MaxSize)
        return false;
    // Find takes the stored bytes as ARGB32, so other formats must be converted before their rows
    // are written.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    QByteArray data;
    data.reserve(fileSize(size));
    THeader header{kMagic, kFormat, quint32(size), quint32(size), {}};
    std::memcpy(header.Key, key.constData(), kHashSize);
    data.append(reinterpret_cast<const char *>(&header), sizeof header);
    for (int y = 0; y < size; ++y)
        data.append(reinterpret_cast<const char *>(pixels.constScanLine(y)), qsizetype(size) * 4);
    data.append(checksum(data.constData(), data.size()));

    // Written under a name of its own, then renamed over the entry: readers see the old file or
    // the new one. Not synced to the disk: an entry a crash leaves damaged fails its checksum
    // and is drawn again, and a sync per icon would cost the start what keeping saves.
    const auto failed = [&](const QString &reason) {
        // exchange returns the earlier value, so the first failure is logged and not one for each
        // icon.
        if (!fStoreFailed.exchange(true))
            qCInfo(lcIconLibrary) << "Drawn icons are not kept in" << fFolder << ":" << reason;
        return false;
    };
    if (!QDir().mkpath(fFolder))
        return failed(QStringLiteral("the folder cannot be made"));
    QByteArray folder;
    QByteArray name;
    Platform::SplitPathBytes(QFile::encodeName(FileName(key)), folder, name);
    Platform::FileWriter file;
    file.SetDurable(false);
    // Each step runs only if those before it gave 0, so a failed write never gets as far as
    // replacing the entry.
    int error = file.PinFolder(folder);
    if (error == 0)
        error = file.Create(0666);
    if (error == 0)
        error = file.Write(data);
    if (error == 0)
        error = file.CommitReplacing(name);
    if (error != 0)
        return failed(Platform::ErrorText(error));
    return true;
}

namespace {

std::unique_ptr<TIconCache> &globalIconCache()
{
    static std::unique_ptr<TIconCache> cache;
    return cache;
}

} // namespace

TIconCache *GlobalIconCache()
{
    if (!globalIconCache())
        globalIconCache() = std::make_unique<TIconCache>(TIconCache::DefaultFolder());
    return globalIconCache().get();
}

// Destroys the cache in use, so a pointer taken from GlobalIconCache earlier must not be used
// after this call.
void SetGlobalIconCacheFolder(const QString &folder)
{
    globalIconCache() = std::make_unique<TIconCache>(folder);
}
