/*
 * Turns a file into a small opaque picture for a list. CreateThumbnail picks a route from the
 * lower-cased extension: decodeImage for formats Qt reads, renderSvg for SVG, an external
 * thumbnailer for the rest. The cache, where it applies, is asked before any of them, and a new
 * picture is made at the cache's bucket size rather than the caller's box, so that one stored copy
 * serves several boxes. Whatever the source, present does the last scaling and lays the picture on
 * its backdrop, so neither the box nor the background colour reaches the cache.
 */
#include "panel/teasythumbnail.h"

#include "panel/exifthumbnail.h"
#include "panel/tzelvothreadrequest.h"
#include "platform/rawfiles.h"

#include <QFile>
#include <QImageReader>
#include <QMimeType>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An SVG file larger than this is not a picture anybody means to see as a thumbnail.
constexpr qint64 kMaxSvgBytes = 32 * 1024 * 1024;

enum TSourceKind { skOwnImage, skSvg, skOther };

// Extensions that never go to a thumbnailer, whatever the caller asked.
bool isOwnExtension(const QString &extension)
{
    // Built once, on the first call: the language makes other threads wait for that, and
    // afterwards the set is only read.
    static const QSet<QString> own = [] {
        QSet<QString> names{QStringLiteral("jpg"),
                            QStringLiteral("jpeg"),
                            QStringLiteral("jif"),
                            QStringLiteral("jpe"),
                            QStringLiteral("bmp"),
                            QStringLiteral("ico")};
        for (const QByteArray &format : QImageReader::supportedImageFormats())
            names.insert(QString::fromLatin1(format).toLower());
        return names;
    }();
    return own.contains(extension);
}

TSourceKind sourceKind(const QString &extension)
{
    // Tested before the set of Qt's formats, which holds svg too where Qt's SVG image plugin is
    // installed: the order keeps drawings on the vector route.
    if (extension == u"svg" || extension == u"svgz")
        return skSvg;
    return isOwnExtension(extension) ? skOwnImage : skOther;
}

// The size within box, aspect kept, never larger than size itself.
QSize fitted(const QSize &size, const QSize &box)
{
    if (size.width() <= box.width() && size.height() <= box.height())
        return size;
    // The integer scaling can round a side down to 0: 4000 x 10 in a box of 128 x 128 gives 128 x
    // 0, which becomes 128 x 1 here.
    return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// Turns a picture as an EXIF orientation (1..8) says: mirror or flip first, then a quarter turn
// clockwise (the order the orientation values are defined in).
QImage oriented(const QImage &image, int orientation)
{
    // Both flags together make the half turn of orientation 3. Orientation 5 flips and then turns,
    // which swaps rows and columns. A value outside 2..8 leaves the image as it is.
    const bool mirror = orientation == 2 || orientation == 3 || orientation == 7;
    const bool flip = orientation == 3 || orientation == 4 || orientation == 5;
    const bool quarter = orientation == 5 || orientation == 6 || orientation == 7;
    QImage result = (mirror || flip) ? image.mirrored(mirror, flip) : image;
    if (quarter)
        result = result.transformed(QTransform().rotate(90));
    else if (orientation == 8)
        result = result.transformed(QTransform().rotate(270));
    return result;
}

// The small picture a camera keeps in a JPEG's EXIF block, cropped to the photo's own aspect
// (some cameras pad it with black bars), and the photo's orientation. Null when there is none.
QImage exifThumbnail(const QByteArray &path, const QSize &photoSize, int &orientation)
{
    // Set before anything can fail, so that the caller reads "upright" when there is no EXIF
    // block.
    orientation = 1;
    TExifThumbnail exif;
    if (!ReadExifThumbnail(path, exif))
        return QImage();
    orientation = exif.Orientation;
    QImage thumbnail;
    if (!exif.Jpeg.isEmpty())
        thumbnail.loadFromData(exif.Jpeg, "jpeg");
    // Without the photo's size there is no aspect to crop to, and a zero height would be divided
    // by below.
    if (thumbnail.isNull() || !photoSize.isValid() || photoSize.isEmpty())
        return thumbnail;
    const double photoAspect = double(photoSize.width()) / photoSize.height();
    const double thumbAspect = double(thumbnail.width()) / thumbnail.height();
    // The tolerance lets rounding of the small sides pass. A 160 x 120 picture of a 6000 x 4000
    // photo differs by 0.17 (1.33 against 1.5): inner becomes 160 x 106 and the copy starts at row
    // 7, which cuts the bars above and below.
    if (std::abs(photoAspect - thumbAspect) > 0.02) {
        QSize inner = photoSize.scaled(thumbnail.size(), Qt::KeepAspectRatio).expandedTo({1, 1});
        thumbnail = thumbnail.copy((thumbnail.width() - inner.width()) / 2,
                                   (thumbnail.height() - inner.height()) / 2,
                                   inner.width(),
                                   inner.height());
    }
    return thumbnail;
}

// A picture Qt reads, at most box, turned upright when orientation is asked for.
QImage decodeImage(const QByteArray &path, const QSize &box, const TThumbnailOptions &options)
{
    TZelvoRegularFile file;
    if (!file.Open(path))
        return QImage();
    QImageReader reader(&file.Device());
    reader.setAutoTransform(options.UseExifOrientation);
    // The size as stored, before any turn. It is invalid when the format handler cannot tell it
    // without decoding.
    const QSize stored = reader.size();
    // The Rotate90 bit is also part of Qt's 270 degree value and of both mirrored quarter turns,
    // so this one test finds each case where width and height change places.
    const bool turned = options.UseExifOrientation
                        && (reader.transformation() & QImageIOHandler::TransformationRotate90);
    const QSize shown = turned ? stored.transposed() : stored;
    const QSize target = shown.isValid() ? fitted(shown, box) : box;

    if (options.UseExifThumbnail && reader.format() == "jpeg") {
        int orientation = 1;
        // The crop compares against the stored size because the small picture lies the same way as
        // the stored photo; both are turned only afterwards.
        QImage small = exifThumbnail(path, stored, orientation);
        if (!small.isNull()) {
            if (options.UseExifOrientation)
                small = oriented(small, orientation);
            // Only the longer sides are compared. For a 4000 x 3000 photo a 160 x 120 picture
            // serves the 128 bucket, but not the 256 one, where the photo itself is decoded.
            if (qMax(small.width(), small.height()) >= qMax(target.width(), target.height()))
                return small.scaled(
                    fitted(small.size(), box), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
    }
    // Subsampling lets the decoder skip detail (a JPEG decodes at 1/2, 1/4 or 1/8 of its size);
    // without it the whole picture is decoded and scaled down smoothly.
    if (options.UseSubsampling && shown.isValid() && target != shown)
        reader.setScaledSize(turned ? target.transposed() : target);
    // Qt scales first and turns afterwards, hence the transposed size above: a photo stored as
    // 4000 x 3000 and shown upright has the target 96 x 128 in a box of 128, and the reader is
    // given 128 x 96.
    QImage image = reader.read();
    if (image.isNull())
        return image;
    // Reached with a larger image when subsampling is off or the size was not known beforehand.
    if (image.width() > box.width() || image.height() > box.height())
        image = image.scaled(
            fitted(image.size(), box), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// An SVG drawing fitted into box (scaled up or down: it is drawn, not resampled), transparent
// where the drawing leaves the canvas empty.
QImage renderSvg(const QByteArray &path, const QSize &box)
{
    TZelvoRegularFile file;
    if (!file.Open(path) || file.Device().size() > kMaxSvgBytes)
        return QImage();
    QSvgRenderer renderer;
    if (!renderer.load(file.Device().readAll()) || !renderer.isValid())
        return QImage();
    // The view box gives the aspect; the default size and then the box itself stand in when it is
    // empty, since an empty size cannot be scaled.
    QSizeF own = renderer.viewBoxF().size();
    if (own.isEmpty())
        own = renderer.defaultSize();
    if (own.isEmpty())
        own = box;
    const QSize size = own.scaled(box, Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before the drawing goes over it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image;
}

// The picture as the list shows it: scaled by min(box / size), never above 1, and laid on its
// backdrop: silver or white for SVG drawings, the background colour for other pictures with
// transparent parts.
QImage present(const QImage &raw,
               const QString &lowerName,
               bool svg,
               const QSize &box,
               const QColor &background)
{
    // raw must not be null, as its sides are divisors. A 256 x 192 picture in a box of 96 x 96
    // gives min(0.375, 0.5, 1) = 0.375, so 96 x 72.
    const double scale
        = std::min({double(box.width()) / raw.width(), double(box.height()) / raw.height(), 1.0});
    const QSize size(qMax(1, int(std::lround(raw.width() * scale))),
                     qMax(1, int(std::lround(raw.height() * scale))));
    const QImage scaled = size == raw.size()
                              ? raw
                              : raw.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!svg && !scaled.hasAlphaChannel())
        return scaled.convertToFormat(QImage::Format_RGB32);
    // RGB32 has no alpha, so filling the backdrop first makes the result opaque.
    QImage picture(size, QImage::Format_RGB32);
    if (svg)
        picture.fill(lowerName.contains(QStringLiteral("_wit.")) ? QColor(192, 192, 192)
                                                                 : QColor(Qt::white));
    else
        picture.fill(background);
    QPainter painter(&picture);
    painter.drawImage(0, 0, scaled);
    painter.end();
    return picture;
}

} // namespace

std::unique_ptr<TThumbInfo> CreateThumbnail(const QByteArray &path,
                                            bool folder,
                                            const TThumbnailOptions &options,
                                            const TThumbnailSources *sources,
                                            const std::atomic<bool> *cancel)
{
    if (folder || options.Width <= 0 || options.Height <= 0)
        return nullptr;
    struct stat st = {};
    if (Platform::StatBytes(path, st, true) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    const QString name = Platform::PathText(path.mid(path.lastIndexOf('/') + 1)).toLower();
    // A dot in first place marks a hidden file, not an extension: ".svg" has none and counts as
    // skOther.
    const qsizetype dot = name.lastIndexOf(u'.');
    const TSourceKind kind = sourceKind(dot > 0 ? name.mid(dot + 1) : QString());
    if (kind == skOther && (!options.UseShellExtraction || !sources))
        return nullptr;

    const QSize box(options.Width, options.Height);
    const TEasyThumbnailCache::TBucket bucket
        = TEasyThumbnailCache::BucketFor(box.width(), box.height());
    const int bucketSize = TEasyThumbnailCache::BucketSize(bucket);
    // Taken before the file is read. If the file is written again meanwhile, the entry carries the
    // older time and stops matching once the seconds differ.
    const qint64 mtime = st.st_mtim.tv_sec;
    // Guards each use of the cache below. A file inside the cache still gets a picture, but it is
    // neither looked up nor recorded.
    const bool cached = sources && !sources->Cache.Contains(path);
    const QByteArray uri = TEasyThumbnailCache::FileUri(path);
    const auto isCancelled = [cancel] {
        return cancel && cancel->load();
    };

    QImage raw;
    if (cached) {
        raw = sources->Cache.Lookup(uri, mtime, bucket);
        // Asked only after the lookup, so a valid thumbnail wins over an older failure record.
        if (raw.isNull() && sources->Cache.HasFailed(uri, mtime))
            return nullptr;
    }
    if (raw.isNull()) {
        bool failed = false;
        if (kind == skOther) {
            const TEasyThumbnailers::TEntry *entry
                = sources->Thumbnailers.Find(ZelvoMimeTypeOfFile(path));
            // No failure is recorded here, so a thumbnailer installed later gets its chance at the
            // file.
            if (!entry)
                return nullptr;
            const TEasyThumbnailers::TRunResult result = TEasyThumbnailers::Run(
                *entry, path, uri, bucketSize, sources->ThumbnailerTimeoutMs, cancel, raw);
            // Neither result says anything about the file, so no failure is recorded and a later
            // request may try again.
            if (result == TEasyThumbnailers::trCancelled || result == TEasyThumbnailers::trNoSlot)
                return nullptr;
            failed = result != TEasyThumbnailers::trMade;
            if (!failed)
                raw = raw.scaled(fitted(raw.size(), QSize(bucketSize, bucketSize)),
                                 Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
        } else {
            const QSize bucketBox(bucketSize, bucketSize);
            raw = kind == skSvg ? renderSvg(path, bucketBox)
                                : decodeImage(path, bucketBox, options);
            failed = raw.isNull();
        }
        // Decoding and drawing do not watch cancel, so it is checked once they are done, and
        // before the cache is written: a cancelled request leaves neither a thumbnail nor a
        // failure record.
        if (isCancelled())
            return nullptr;
        if (failed) {
            if (cached)
                sources->Cache.StoreFailure(uri, mtime);
            return nullptr;
        }
        // A failed write costs only the cached copy: it is logged and the picture is still
        // returned.
        if (cached && sources->StoreInCache
            && !sources->Cache.Store(uri, mtime, st.st_size, bucket, raw)) {
            qWarning("Cannot store the thumbnail of %s in %s",
                     path.constData(),
                     qUtf8Printable(sources->Cache.Root()));
        }
    }

    auto info = std::make_unique<TThumbInfo>();
    // Cached and new pictures both pass here. They are kept with their transparency, so a changed
    // background colour needs no new thumbnail.
    info->Image = present(raw, name, kind == skSvg, box, options.BackgroundColor);
    info->ParsingName = Platform::PathText(path);
    // Finer than the whole seconds the cache compares: 123456789 ns add 123 ms.
    info->LastWriteTime
        = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec).addMSecs(st.st_mtim.tv_nsec / 1000000);
    info->Width = info->Image.width();
    info->Height = info->Image.height();
    return info;
}
