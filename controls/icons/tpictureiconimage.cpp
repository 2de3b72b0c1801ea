#include "controls/icons/tpictureiconimage.h"

#include "controls/icons/ticoncache.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMutex>
#include <QPainter>
#include <QResource>
#include <QSvgRenderer>

Q_DECLARE_LOGGING_CATEGORY(lcIconLibrary)

namespace {

TIconResInfo pictureIconImageInfo(int size)
{
    TIconResInfo info;
    info.Width = quint8(size);
    info.Height = quint8(size);
    info.Planes = 1;
    info.BitCount = 32;
    return info;
}

// What a picture's cache keys are made from; empty when the picture cannot be read. A picture of
// the program's resources is fixed when the program is built: its stored bytes, as the resource
// compiler packed them, are hashed once per run instead of unpacked and hashed whole for each of
// its five sizes (unpacking and hashing were a sixth of the pictures' share of the start). A file
// on disk may be edited while the program runs: its bytes are read every time.
QByteArray pictureKeySource(const QString &fileName)
{
    if (!fileName.startsWith(u':')) {
        QFile file(fileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QMutex lock;
    static QHash<QString, QByteArray> known; // guarded by lock
    QMutexLocker locker(&lock);
    const auto found = known.constFind(fileName);
    if (found != known.cend())
        return found.value();
    const QResource resource(fileName);
    QByteArray source;
    if (resource.isValid() && resource.data()) {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        hash.addData(QByteArray("resource ")
                     + QByteArray::number(int(resource.compressionAlgorithm())) + '\n');
        hash.addData(QByteArrayView(resource.data(), resource.size()));
        source = hash.result();
    }
    known.insert(fileName, source);
    return source;
}

} // namespace

QByteArray TPictureIconImage::CacheKey(const QString &fileName, int size)
{
    const QByteArray source = pictureKeySource(fileName);
    return source.isEmpty() ? QByteArray() : TIconCache::Key(source, size);
}

TPictureIconImage::TPictureIconImage(const QString &fileName, int size)
    : TIconImage(pictureIconImageInfo(size), QByteArray())
    , fFileName(fileName)
{}

std::unique_ptr<TIconImage> TPictureIconImage::CreateCopy() const
{
    return std::make_unique<TPictureIconImage>(fFileName, fInfo.Width);
}

QImage TPictureIconImage::MakeHandle() const
{
    const int size = fInfo.Width == 0 ? 256 : fInfo.Width;
    // A drawing kept from an earlier run of the same picture and size is used as it is.
    const TIconCache *cache = GlobalIconCache();
    QByteArray key;
    if (!cache->Folder().isEmpty()) {
        key = CacheKey(fFileName, size);
        if (!key.isEmpty()) {
            QImage kept = cache->Find(key, size);
            if (!kept.isNull())
                return kept;
        }
    }
    QImage image = draw(size);
    if (!key.isEmpty() && !image.isNull())
        cache->Store(key, image);
    return image;
}

QImage TPictureIconImage::draw(int size) const
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (fFileName.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)
        || fFileName.endsWith(QLatin1String(".svgz"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(fFileName);
        if (!renderer.isValid()) {
            qCWarning(lcIconLibrary) << "Cannot draw the picture" << fFileName;
            return {};
        }
        // Keep the picture's proportions, centred in the square.
        QSizeF picture = renderer.viewBoxF().size();
        if (picture.isEmpty())
            picture = renderer.defaultSize();
        QRectF target(0, 0, size, size);
        if (!picture.isEmpty()) {
            const QSizeF fitted = picture.scaled(size, size, Qt::KeepAspectRatio);
            target = QRectF(QPointF((size - fitted.width()) / 2, (size - fitted.height()) / 2),
                            fitted);
        }
        QPainter painter(&image);
        renderer.render(&painter, target);
    } else {
        QImageReader reader(fFileName);
        QImage picture = reader.read();
        if (picture.isNull()) {
            qCWarning(lcIconLibrary)
                << "Cannot read the picture" << fFileName << ":" << reader.errorString();
            return {};
        }
        picture = picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&image);
        painter.drawImage(QPoint((size - picture.width()) / 2, (size - picture.height()) / 2),
                          picture);
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}
