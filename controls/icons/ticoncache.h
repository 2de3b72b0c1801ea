#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <atomic>

// Pictures of the built-in artwork as drawn at one pixel size, kept in the user's cache folder
// between runs, so that a start reads a few kilobytes per icon instead of drawing vector pictures.
//
// An entry is found by a key made of the picture's own bytes, the pixel size and the Qt version
// that drew it: an edited picture or another renderer never meets an old drawing. Each entry is one
// file, written whole under a temporary name and then renamed, so two programs storing at once
// leave one whole file. A file that is short or long, of another size, byte order or format, or
// that fails its checksum is not used, and the fresh drawing replaces it. Nothing in a file decides
// how much is read. Any thread.
class TIconCache
{
public:
    // Entries in folder; an empty folder keeps nothing (Find finds nothing, Store stores nothing).
    explicit TIconCache(const QString &folder);

    QString Folder() const { return fFolder; }
    // "zelvo/icons" in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache).
    static QString DefaultFolder();

    // Drawings are kept for sizes from 1 to this many pixels.
    static constexpr int MaxSize = 256;

    // The key of the picture whose file holds these bytes, drawn at size pixels.
    static QByteArray Key(const QByteArray &picture, int size);
    // The file of the entry for key.
    QString FileName(const QByteArray &key) const;
    // The drawing kept for key, size by size pixels in ARGB32; a null image when there is no
    // usable one.
    QImage Find(const QByteArray &key, int size) const;
    // Keeps a square image of 1 to MaxSize pixels for key; false, said once per cache in the
    // log, when it cannot be written (a read-only folder, a full disk).
    bool Store(const QByteArray &key, const QImage &image) const;

private:
    QString fFolder;
    mutable std::atomic<bool> fStoreFailed{false};
};

// The cache the built-in artwork draws through, in DefaultFolder until SetGlobalIconCacheFolder
// names another (an empty one turns keeping off). Main thread only.
TIconCache *GlobalIconCache();
void SetGlobalIconCacheFolder(const QString &folder);
