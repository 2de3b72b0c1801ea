/*
 * Blends colours and scales pictures, either by its own fixed-point bilinear filter between images
 * or through a painter. The filter works on raw bytes, so both images are first brought to one
 * common format of 3 or 4 bytes per pixel. Other graphics, vector ones included, are first
 * rendered at their own size into a temporary image and then take the same path.
 */
#include "controls/icons/bitmaptools.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRect>
#include <QSvgRenderer>

namespace {

// The Windows MulDiv: x * y / z to the nearest integer, halves away from zero.
int bitmapToolsMulDiv(int x, int y, int z)
{
    // The product is formed in 64 bits so that large factors cannot overflow before the division.
    const qint64 product = qint64(x) * y;
    const qint64 half = z / 2;
    return int(product >= 0 ? (product + half) / z : (product - half) / z);
}

bool bitmapToolsIs32Bit(const QImage &image)
{
    return image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32
           || image.format() == QImage::Format_ARGB32_Premultiplied;
}

// The temporary image for a graphic drawn at its own size in dest's pixel format.
QImage bitmapToolsCanvasFor(const QImage &dest, QSize size)
{
    QImage canvas(size, bitmapToolsIs32Bit(dest) ? dest.format() : QImage::Format_BGR888);
    // BGR888 has no alpha, so there the transparent fill comes out as black.
    canvas.fill(Qt::transparent);
    return canvas;
}

QImage bitmapToolsRender(QSvgRenderer &graphic)
{
    QImage image(graphic.defaultSize(), QImage::Format_ARGB32_Premultiplied);
    // A graphic without a default size yields a null image, which later draws nothing.
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    graphic.render(&painter);
    return image;
}

} // namespace

TColor BlendColors(TColor color1, TColor color2, int alpha)
{
    // Each product is rounded on its own: channels 200 and 100 at alpha 128 give 100 + 50 = 150.
    const int a = alpha & 0xFF;
    TColor result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int c1 = (color1 >> shift) & 0xFF;
        const int c2 = (color2 >> shift) & 0xFF;
        const int channel
            = (bitmapToolsMulDiv(c1, a, 255) + bitmapToolsMulDiv(c2, 255 - a, 255)) % 256;
        result |= TColor(channel) << shift;
    }
    return result;
}

QString GraphicFileExtensions()
{
    // The lambda runs once, on the first call; the language makes this initialisation safe between
    // threads.
    static const QString extensions = [] {
        QStringList list;
        for (const QByteArray &format : QImageReader::supportedImageFormats())
            list.append(u'.' + QString::fromLatin1(format).toLower());
        return list.join(u';');
    }();
    return extensions;
}

void SmoothStretchBitmap(const QRect &destRect, QImage &source, QImage &dest)
{
    if (!bitmapToolsIs32Bit(dest) && dest.format() != QImage::Format_BGR888)
        dest = dest.convertToFormat(QImage::Format_BGR888);
    const int bytes = bitmapToolsIs32Bit(dest) ? 4 : 3;
    if (source.format() != dest.format())
        source = source.convertToFormat(dest.format());

    const quint32 w = quint32(source.width());
    const quint32 h = quint32(source.height());
    const int n = destRect.right() + 1 - destRect.left();
    const int m = destRect.bottom() + 1 - destRect.top();
    // The limit of 65536 also keeps (w - 1) * 32768 below within 32 bits.
    if (n <= 0 || m <= 0 || w == 0 || h == 0 || w > 65536 || h > 65536 || dest.isNull())
        return;
    // Steps are source pixels per target pixel with 15 fraction bits. Stretching 3 pixels to 4
    // gives a step of 16384, so the source positions are 0, 0.5, 1 and 1.5. A source one pixel
    // wide has step 0 and repeats that pixel.
    const quint32 xstep = ((w - 1) * 32768u) / quint32(n);
    const quint32 ystep = ((h - 1) * 32768u) / quint32(m);

    quint32 sy = 0;
    for (int y = destRect.top(); y <= destRect.bottom(); ++y, sy += ystep) {
        // The loop header still advances sy on continue, which keeps clipped rows in step with the
        // source.
        if (y < 0 || y >= dest.height())
            continue;
        const quint32 iy = sy >> 15;
        const quint32 fy = sy & 32767u;
        const uchar *rowA = source.constScanLine(int(iy));
        const uchar *rowB = iy + 1 < h ? source.constScanLine(int(iy + 1)) : rowA;
        uchar *out = dest.scanLine(y);
        quint32 sx = 0;
        for (int x = destRect.left(); x <= destRect.right(); ++x, sx += xstep) {
            if (x < 0 || x >= dest.width())
                continue;
            const quint32 ix = sx >> 15;
            const quint32 fx = sx & 32767u;
            // The last column has no right neighbour and is paired with itself, as rowB does for
            // the last row; this keeps the reads inside the source.
            const quint32 ix2 = ix + 1 < w ? ix + 1 : ix;
            // Taking the left weights as remainders makes the four add up to exactly 32768, so a
            // filtered channel cannot exceed 255. With fx 16384 and fy 8192 they are 12288, 12288,
            // 4096 and 4096.
            const quint32 wTR = (fx * (32768u - fy)) >> 15;
            const quint32 wTL = (32768u - fy) - wTR;
            const quint32 wBR = (fx * fy) >> 15;
            const quint32 wBL = fy - wBR;
            const uchar *a1 = rowA + ix * quint32(bytes);
            const uchar *a2 = rowA + ix2 * quint32(bytes);
            const uchar *b1 = rowB + ix * quint32(bytes);
            const uchar *b2 = rowB + ix2 * quint32(bytes);
            uchar *pixel = out + qsizetype(x) * bytes;
            for (int k = 0; k < bytes; ++k)
                pixel[k] = uchar((a1[k] * wTL + a2[k] * wTR + b1[k] * wBL + b2[k] * wBR) >> 15);
        }
    }
}

void SmoothStretchGraphic(const QRect &destRect, const QImage &graphic, QImage &dest)
{
    QImage temporary = bitmapToolsCanvasFor(dest, graphic.size());
    {
        // The inner block ends the painter before the image is handed on, as the stretch may
        // convert and replace it.
        QPainter painter(&temporary);
        painter.drawImage(QPoint(0, 0), graphic);
    }
    SmoothStretchBitmap(destRect, temporary, dest);
}

void SmoothStretchGraphic(const QRect &destRect, QSvgRenderer &graphic, QImage &dest)
{
    QImage temporary = bitmapToolsCanvasFor(dest, graphic.defaultSize());
    // A null temporary is passed on all the same; its zero width makes the stretch return early.
    if (!temporary.isNull()) {
        QPainter painter(&temporary);
        graphic.render(&painter);
    }
    SmoothStretchBitmap(destRect, temporary, dest);
}

void StretchDrawGraphic(const QImage &graphic, QPainter &canvas, const QRect &rect, bool smooth)
{
    if (graphic.size() == rect.size()) {
        canvas.drawImage(rect.topLeft(), graphic);
        return;
    }
    // The render hint would otherwise stay changed for the caller's later drawing.
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    canvas.drawImage(rect, graphic, graphic.rect());
    canvas.restore();
}

void StretchDrawGraphic(QSvgRenderer &graphic, QPainter &canvas, const QRect &rect, bool smooth)
{
    StretchDrawGraphic(bitmapToolsRender(graphic), canvas, rect, smooth);
}
