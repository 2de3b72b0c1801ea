#include "controls/icons/tpictureiconimage.h"

#include <QImageReader>
#include <QLoggingCategory>
#include <QPainter>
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

} // namespace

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
