#pragma once

#include "panel/teasythumbnailcache.h"
#include "panel/teasythumbnailers.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <atomic>
#include <memory>

// A file's thumbnail as a list keeps it: the file's path, its last-write time when the picture
// was made, and the picture (Width x Height, opaque).
struct TThumbInfo
{
    QString ParsingName;
    QDateTime LastWriteTime;
    int Width = 0;
    int Height = 0;
    QImage Image;
};

// Where thumbnails are looked up and kept, and the thumbnailers that draw the types the program
// cannot draw itself. Made on the main thread, then shared unchanged by the requests of a list.
struct TThumbnailSources
{
    TEasyThumbnailCache Cache;
    TEasyThumbnailers Thumbnailers;
    // How long a thumbnailer may run before it is killed.
    int ThumbnailerTimeoutMs = 10000;
    // Thumbnails made are written into the cache.
    bool StoreInCache = true;
};

// What the list asks for: the thumbnail's box, how to decode, and the colour that shows through
// transparent pictures.
struct TThumbnailOptions
{
    int Width = 96;
    int Height = 96;
    bool UseSubsampling = true;
    // Types the program does not draw itself go to the cache and the thumbnailers.
    bool UseShellExtraction = true;
    // A JPEG's own small picture serves when it is at least as large as the thumbnail.
    bool UseExifThumbnail = true;
    bool UseExifOrientation = true;
    QColor BackgroundColor = Qt::white;
};

// The thumbnail of a file (path as bytes), or null. Folders get none: they show their icon.
//
// Pictures Qt reads (JPEG, PNG, BMP, ICO, GIF and the other formats it has plugins for) are
// decoded here at reduced size, turned as their EXIF orientation says; ".svg" files are drawn
// by the SVG renderer, on silver when the lower-cased file name contains "_wit." (white artwork)
// and on white otherwise. These, and ".jpg", ".jpeg", ".jif", ".jpe", ".bmp" and ".ico" in any
// case, never go to a thumbnailer. Other types, with UseShellExtraction, come from the cache or
// from the thumbnailer for their MIME type. Every picture is scaled to fit the box (never
// enlarged) and laid on the background colour where it is transparent.
//
// With sources, a valid cached thumbnail is used, a new one is stored (StoreInCache), and a
// failure is recorded so that an unchanged file is not tried again; without them neither the
// cache nor the thumbnailers are used. cancel, when it turns true, stops a running thumbnailer.
// Any thread.
std::unique_ptr<TThumbInfo> CreateThumbnail(const QByteArray &path,
                                            bool folder,
                                            const TThumbnailOptions &options,
                                            const TThumbnailSources *sources,
                                            const std::atomic<bool> *cancel = nullptr);
