#include "controls/icons/timagelist.h"

#include <QPainter>

TImageList::TImageList(int width, int height, int capacity)
    : fWidth(width)
    , fHeight(height)
{
    fImages.reserve(size_t(std::max(capacity, 0)));
    fOverlays.fill(-1);
}

QImage TImageList::fitted(const QImage &image) const
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (result.isNull()) {
        result = QImage(fWidth, fHeight, QImage::Format_ARGB32_Premultiplied);
        result.fill(Qt::transparent);
    } else if (result.width() != fWidth || result.height() != fHeight) {
        result = result.scaled(fWidth, fHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return result;
}

int TImageList::Add(const QImage &image)
{
    fImages.push_back(fitted(image));
    return Count() - 1;
}

int TImageList::AddMasked(const QImage &image, const QColor &maskColor)
{
    QImage masked = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = maskColor.rgb() & 0x00FFFFFF;
    for (int y = 0; y < masked.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x) {
            if ((line[x] & 0x00FFFFFF) == key)
                line[x] = 0;
        }
    }
    return Add(masked);
}

QImage TImageList::Image(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return fImages[size_t(index)];
}

void TImageList::Draw(QPainter &painter, int x, int y, int index) const
{
    if (index < 0 || index >= Count())
        return;
    painter.drawImage(QPoint(x, y), fImages[size_t(index)]);
}

void TImageList::Clear()
{
    fImages.clear();
    fOverlays.fill(-1);
}

bool TImageList::Overlay(int imageIndex, int overlay)
{
    if (imageIndex < 0 || imageIndex >= Count() || overlay < 0 || overlay >= OverlayCount)
        return false;
    fOverlays[size_t(overlay)] = imageIndex;
    return true;
}

int TImageList::OverlayImage(int overlay) const
{
    if (overlay < 0 || overlay >= OverlayCount)
        return -1;
    return fOverlays[size_t(overlay)];
}
