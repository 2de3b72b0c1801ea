#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The freedesktop thumbnail cache, shared with the other programs of the desktop: thumbnails
// under <root>/normal (128 pixels) and <root>/large (256 pixels), each a PNG named after the MD5
// of the file's URI and valid while its "Thumb::URI" and "Thumb::MTime" match the file; failed
// attempts under <root>/fail/zelvo. It stands in for a per-folder album: the thumbnails the
// program makes are stored here, never beside the user's files.
//
// Folders are made 0700 and files 0600, each file written to a temporary name and renamed, so
// that a reader never sees half a thumbnail. Safe on any thread: it keeps no state but its root.
class TEasyThumbnailCache
{
public:
    enum TBucket { tbNormal, tbLarge };

    // root: the cache's folder; empty means DefaultRoot().
    explicit TEasyThumbnailCache(const QString &root = QString());

    // $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails.
    static QString DefaultRoot();
    QString Root() const { return fRoot; }

    // The file URI of a path, escaped as the desktop's other programs escape it (every byte but
    // the unreserved ones and "!$&'()*+,;=:@/" as %XX).
    static QByteArray FileUri(const QByteArray &path);
    static int BucketSize(TBucket bucket);
    // The smallest bucket whose size holds both sides, else the largest.
    static TBucket BucketFor(int width, int height);

    QString ThumbnailPath(TBucket bucket, const QByteArray &uri) const;
    QString FailurePath(const QByteArray &uri) const;
    // Whether path lies inside the cache: thumbnails of thumbnails are not kept.
    bool Contains(const QByteArray &path) const;

    // The valid thumbnail of the file in the bucket or, failing that, in a larger one; a null
    // image when there is none.
    QImage Lookup(const QByteArray &uri, qint64 mtime, TBucket bucket) const;
    // Stores a thumbnail made for the file (its URI, last-write time in seconds and size in
    // bytes); false when it could not be written.
    bool Store(const QByteArray &uri,
               qint64 mtime,
               qint64 size,
               TBucket bucket,
               const QImage &image) const;
    // Whether making a thumbnail of the file failed before, since it was last changed.
    bool HasFailed(const QByteArray &uri, qint64 mtime) const;
    void StoreFailure(const QByteArray &uri, qint64 mtime) const;

private:
    bool writePng(const QString &folder, const QString &path, const QImage &image) const;

    QString fRoot;
};
