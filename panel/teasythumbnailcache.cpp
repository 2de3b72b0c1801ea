/*
 * Keeps thumbnails and failure marks as PNG files that carry their own proof of validity. Store
 * and StoreFailure stamp the file's URI and last-write time into the image's text and hand it to
 * writePng; Lookup and HasFailed read it back through readValid, which rejects a picture whose
 * stamps differ. Nothing is deleted when a file changes: its old entry just stops matching and is
 * replaced by the next write under the same name. Callers build the URI with FileUri first, since
 * both the file name and the check depend on its exact bytes.
 */
#include "panel/teasythumbnailcache.h"

#include "platform/rawfiles.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QImageWriter>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kUriKey[] = "Thumb::URI";
const char kMTimeKey[] = "Thumb::MTime";
// Written by Store for other readers; readValid does not compare it.
const char kSizeKey[] = "Thumb::Size";
// The folder of our own failure records under fail/.
const char kFailFolder[] = "fail/zelvo";

// Makes the folder and its missing parents, private to the user as the cache requires.
bool makeFolders(const QByteArray &path)
{
    struct stat st = {};
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // A slash in first place ends the recursion, as the root needs no making.
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0 && !makeFolders(path.left(slash)))
        return false;
    // EEXIST counts as success because another thread or program may have made the folder since
    // the stat above.
    return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

bool mtimeMatches(const QString &text, qint64 mtime)
{
    bool ok = false;
    const qint64 whole = text.toLongLong(&ok);
    if (ok)
        return whole == mtime;
    // Some writers keep fractions of a second.
    const double seconds = text.toDouble(&ok);
    // The fraction is cut off: "1700000000.75" matches 1700000000. A missing stamp is an empty
    // text, which fails both conversions and so never matches.
    return ok && qint64(seconds) == mtime;
}

QImage readValid(const QString &path, const QByteArray &uri, qint64 mtime)
{
    QImageReader reader(path, "png");
    const QImage image = reader.read();
    // The name is only a hash, so the URI inside decides whether the picture belongs to this file.
    if (image.isNull() || image.text(QLatin1String(kUriKey)).toUtf8() != uri
        || !mtimeMatches(image.text(QLatin1String(kMTimeKey)), mtime)) {
        return QImage();
    }
    return image;
}

QString md5Name(const QByteArray &uri)
{
    return QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex())
           + QStringLiteral(".png");
}

} // namespace

TEasyThumbnailCache::TEasyThumbnailCache(const QString &root)
    : fRoot(root.isEmpty() ? DefaultRoot() : root)
{}

QString TEasyThumbnailCache::DefaultRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
           + QStringLiteral("/thumbnails");
}

QByteArray TEasyThumbnailCache::FileUri(const QByteArray &path)
{
    // Other programs hash the same URI to find the same thumbnail, so one byte escaped differently
    // would give another file name.
    static const char kKept[] = "!$&'()*+,;=:@/-._~";
    QByteArray uri("file://");
    uri.reserve(uri.size() + path.size());
    for (const char c : path) {
        // Unsigned, so that the shift below yields 0 to 15 for bytes above 127 too: 0xC3 becomes
        // "%C3".
        const auto byte = static_cast<unsigned char>(c);
        // strchr also finds the terminating zero, hence the separate test for a zero byte.
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')
            || (byte >= '0' && byte <= '9') || (byte != 0 && std::strchr(kKept, c))) {
            uri += c;
        } else {
            uri += '%';
            uri += "0123456789ABCDEF"[byte >> 4];
            uri += "0123456789ABCDEF"[byte & 15];
        }
    }
    return uri;
}

int TEasyThumbnailCache::BucketSize(TBucket bucket)
{
    return bucket == tbNormal ? 128 : 256;
}

TEasyThumbnailCache::TBucket TEasyThumbnailCache::BucketFor(int width, int height)
{
    // The longer side decides: 96 x 200 needs tbLarge.
    return qMax(width, height) <= BucketSize(tbNormal) ? tbNormal : tbLarge;
}

QString TEasyThumbnailCache::ThumbnailPath(TBucket bucket, const QByteArray &uri) const
{
    return fRoot + (bucket == tbNormal ? QStringLiteral("/normal/") : QStringLiteral("/large/"))
           + md5Name(uri);
}

QString TEasyThumbnailCache::FailurePath(const QByteArray &uri) const
{
    return fRoot + u'/' + QLatin1String(kFailFolder) + u'/' + md5Name(uri);
}

bool TEasyThumbnailCache::Contains(const QByteArray &path) const
{
    // The added slash keeps a sibling such as "thumbnails-old" from counting as inside.
    return path.startsWith(Platform::PathBytes(fRoot) + '/');
}

QImage TEasyThumbnailCache::Lookup(const QByteArray &uri, qint64 mtime, TBucket bucket) const
{
    // Relies on the buckets being declared from small to large.
    for (int b = bucket; b <= tbLarge; ++b) {
        const QImage image = readValid(ThumbnailPath(TBucket(b), uri), uri, mtime);
        if (!image.isNull())
            return image;
    }
    return QImage();
}

bool TEasyThumbnailCache::Store(
    const QByteArray &uri, qint64 mtime, qint64 size, TBucket bucket, const QImage &image) const
{
    if (image.isNull())
        return false;
    // The copy shares its pixels until setText detaches it, so the caller's image gets no stamps.
    QImage stamped = image;
    stamped.setText(QLatin1String(kUriKey), QString::fromUtf8(uri));
    stamped.setText(QLatin1String(kMTimeKey), QString::number(mtime));
    stamped.setText(QLatin1String(kSizeKey), QString::number(size));
    stamped.setText(QStringLiteral("Software"), QStringLiteral("Zelvo"));
    const QString path = ThumbnailPath(bucket, uri);
    return writePng(path.left(path.lastIndexOf(u'/')), path, stamped);
}

bool TEasyThumbnailCache::HasFailed(const QByteArray &uri, qint64 mtime) const
{
    return !readValid(FailurePath(uri), uri, mtime).isNull();
}

void TEasyThumbnailCache::StoreFailure(const QByteArray &uri, qint64 mtime) const
{
    // One pixel is enough, but it must be there: readValid takes a null image for no record.
    QImage mark(1, 1, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    mark.setText(QLatin1String(kUriKey), QString::fromUtf8(uri));
    mark.setText(QLatin1String(kMTimeKey), QString::number(mtime));
    const QString path = FailurePath(uri);
    // Without the record the file is simply tried again at the next request.
    if (!writePng(path.left(path.lastIndexOf(u'/')), path, mark))
        qWarning("Cannot record the failed thumbnail in %s", qUtf8Printable(path));
}

bool TEasyThumbnailCache::writePng(const QString &folder,
                                   const QString &path,
                                   const QImage &image) const
{
    if (!makeFolders(Platform::PathBytes(folder)))
        return false;
    // Encoded in memory first, so a picture that cannot be encoded leaves no temporary file.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(image))
            return false;
    }
    const QByteArray target = Platform::PathBytes(path);
    // mkstemp makes the file 0600, beside the target so that the rename stays in one folder.
    QByteArray temporary = target + ".XXXXXX";
    // Replaces the X's in temporary with the name it made, which rename and unlink need below.
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile from other threads.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    // write may take only part of the bytes or be interrupted by a signal; any other error ends
    // the loop and shows as a short count below.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    // Some file systems report a failed write only on close, so its result counts too.
    const bool closed = ::close(fd) == 0;
    // The order matters: rename runs only once all bytes are written and the file is closed, and
    // it replaces an older thumbnail in one step. On any failure the temporary file is removed and
    // the old target stays.
    if (written != bytes.size() || !closed
        || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}
