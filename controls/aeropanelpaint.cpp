/*
 * Paints a panel into an image, back to front from outline and gradient to images and caption, and
 * separately works out where child rectangles go in a wrapping flow. What is drawn comes from the
 * look and background passed in, and no state is kept between calls. The drawing hands back the
 * image rectangles and the caption's end. A second function works out that end from the look and a
 * width alone, so its sums must change in step with the drawing code.
 */
#include "controls/aeropanelpaint.h"

#include "controls/icons/timagelist.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

// Total width of the images that are shown; the gaps between them are not counted.
int imagesWidth(const TAeroPanelLook &look)
{
    int width = 0;
    for (const TAeroPanelImage &slot : look.images) {
        if (slot.shown())
            width += slot.images->Width();
    }
    return width;
}

int imagesStart(const TAeroPanelLook &look, int width, int imagesW)
{
    // For width 100, border 2 and 16 pixels of images, the row starts at 42 when centred, at 82
    // for -2 and at 7 for an imageLeft of 5.
    if (imagesW > 0) {
        if (look.imageLeft == -1)
            return (width - imagesW) / 2;
        if (look.imageLeft == -2)
            return width - imagesW - look.borderWidth;
        return look.borderWidth + look.imageLeft;
    }
    // Without images a positive imageLeft still indents the caption; 0 and the special negative
    // values leave it at the border.
    return look.imageLeft > 0 ? look.borderWidth + look.imageLeft : look.borderWidth;
}

// Qt's flags for the platform's single-line, vertically centred text.
int textFlags(TAlignment alignment)
{
    const int horizontal = alignment == taLeftJustify    ? Qt::AlignLeft
                           : alignment == taRightJustify ? Qt::AlignRight
                                                         : Qt::AlignHCenter;
    return horizontal | Qt::AlignVCenter | Qt::TextSingleLine;
}

} // namespace

QFont WithDefaultFace(const QFont &font)
{
    // Only the family is replaced; size, weight and style stay those of the given font. Drawing
    // and measuring both come through here, since a caption measured in another face would end
    // elsewhere.
    QFont result = font;
    result.setFamily(QGuiApplication::font().family());
    return result;
}

int AeroPanelTextWidth(const QFont &font, const QString &text)
{
    return QFontMetrics(WithDefaultFace(font)).horizontalAdvance(text);
}

TAeroPanelDrawing
DrawAeroPanel(QImage &picture, const QSize &size, const TAeroPanelLook &look, TColor background)
{
    TAeroPanelDrawing drawing;
    if (picture.size() != size || picture.format() != QImage::Format_RGB32)
        picture = QImage(size, QImage::Format_RGB32);
    const int width = size.width(), height = size.height();
    // An empty size gives a null image, which cannot be painted on. The caller then gets empty
    // image rectangles and a captionRight of 0.
    if (picture.isNull())
        return drawing;
    QPainter canvas(&picture);
    const int bw = look.borderWidth;
    int textLeft = bw;
    const int textTop = bw, textRight = width - bw, textBottom = height - bw;

    // The contrast is taken against look.color, not against the background colour that the
    // gradient is painted with.
    const TColor textColor = look.fontColor == clWindowText ? ContrastTextColor(look.color)
                                                            : ColorToRGB(look.fontColor);

    // An edge left out is drawn one pixel outside the picture.
    int left = 0, top = 0, right = width, bottom = height;
    if (!look.drawEdges.contains(deLeft))
        --left;
    if (!look.drawEdges.contains(deTop))
        --top;
    if (!look.drawEdges.contains(deRight))
        ++right;
    if (!look.drawEdges.contains(deBottom))
        ++bottom;
    DrawRectangleOutline(canvas,
                         RectFromEdges(left, top, right, bottom),
                         AdjustLightness(look.color, look.borderColorOffset));
    // One pixel inwards lies the area inside the outline. A drawn left edge takes left from 0 to
    // 1; an omitted one takes it from -1 to 0, so the gradient also fills the column the edge
    // would have used.
    ++left, ++top, --right, --bottom;
    PaintAeroGradient(canvas,
                      RectFromEdges(left, top, right, bottom),
                      look.aeroStyle,
                      look.aeroDirection,
                      background);
    if (look.progress > 0) {
        // A progress of 500 at width 202 gives 0.5 * 200, so barRight is 100. The bar has to
        // follow the main gradient, which would otherwise cover it.
        const int barRight = int(std::nearbyint(look.progress / 1000.0 * (width - 2)));
        PaintAeroGradient(canvas,
                          RectFromEdges(left, top, barRight, bottom),
                          look.aeroStyle,
                          look.aeroDirection,
                          AdjustLightness(background, look.progressColorOffset));
    }

    // x runs along the row of images and afterwards becomes the caption's start. Hidden slots take
    // no space, and their rectangles in the result stay empty.
    int x = imagesStart(look, width, imagesWidth(look));
    for (int slot = 0; slot < 4; ++slot) {
        const TAeroPanelImage &image = look.images[size_t(slot)];
        if (!image.shown())
            continue;
        const int w = image.images->Width(), h = image.images->Height();
        // The close button sits in its corner outside the row: at width 200 with border 1, a 16
        // pixel wide image lands at x 183, y 4, and x does not advance.
        const bool close = slot == 3 && look.closeButton;
        const int ix = close ? width - bw - w : x;
        const int iy = close ? bw + 3 : look.imageTop == -1 ? (height - h) / 2 : bw + look.imageTop;
        drawing.imageRects[size_t(slot)] = QRect(ix, iy, w, h);
        image.images->Draw(canvas, ix, iy, image.imageIndex);
        if (!close)
            x += w + 4;
    }
    if (look.imageLeft == -2)
        x = bw;
    textLeft = x;
    drawing.captionRight = x;

    if (!look.caption.isEmpty()) {
        const QFont font = WithDefaultFace(look.font);
        const QFontMetrics metrics(font);
        const QRect textRect = RectFromEdges(textLeft, textTop, textRight, textBottom);
        canvas.setFont(font);
        canvas.setPen(QColor::fromRgb(ColorToQRgb(textColor)));
        canvas.drawText(textRect,
                        textFlags(look.alignment),
                        metrics.elidedText(look.caption, Qt::ElideRight, textRect.width()));
        // The whole caption counts even when the drawn text was elided, so this can lie beyond the
        // panel's right edge.
        drawing.captionRight = x + metrics.horizontalAdvance(look.caption);
    }
    return drawing;
}

int AeroPanelCaptionRight(const TAeroPanelLook &look, int width)
{
    // Follows the same steps as DrawAeroPanel without painting. With border 2, imageLeft 5 and one
    // 16 pixel image, x goes from 7 to 27 (the image and its 4 pixel gap), and the caption's width
    // is added to that.
    const int imagesW = imagesWidth(look);
    int x = imagesW > 0 ? imagesStart(look, width, imagesW) : look.borderWidth;
    for (int slot = 0; slot < 4; ++slot) {
        const TAeroPanelImage &image = look.images[size_t(slot)];
        if (image.shown() && !(slot == 3 && look.closeButton))
            x += image.images->Width() + 4;
    }
    if (look.imageLeft == -2)
        x = look.borderWidth;
    if (!look.caption.isEmpty())
        x += AeroPanelTextWidth(look.font, look.caption);
    return x;
}

TFlowPlacement
FlowPlace(const QRect &area, TFlowStyle style, bool autoWrap, const std::vector<QSize> &sizes)
{
    // The right and bottom edges are exclusive, unlike QRect::right() and bottom(), which are one
    // less.
    const int areaLeft = area.x(), areaTop = area.y();
    const int areaRight = area.x() + area.width(), areaBottom = area.y() + area.height();
    const bool rightToLeft = style == fsRightLeftTopBottom || style == fsRightLeftBottomTop
                             || style == fsTopBottomRightLeft || style == fsBottomTopRightLeft;
    const bool bottomToTop = style == fsLeftRightBottomTop || style == fsRightLeftBottomTop
                             || style == fsBottomTopLeftRight || style == fsBottomTopRightLeft;
    QPoint p(rightToLeft ? areaRight : areaLeft, bottomToTop ? areaBottom : areaTop);
    int maxH = 0, maxW = 0;
    TFlowPlacement result;
    for (const QSize &size : sizes) {
        const int w = size.width(), h = size.height();
        switch (style) {
        case fsLeftRightTopBottom:
        case fsLeftRightBottomTop:
            // The maxH test keeps the first child of a row from wrapping, however wide it is. In
            // an area 100 wide at (0, 0), children of 40x20, 40x30 and 40x10 go to x 0 and 40; the
            // third would reach 120, so it goes to (0, 30). A child that would exactly touch the
            // right edge wraps too.
            if (autoWrap && maxH > 0 && p.x() + w >= areaRight) {
                p.ry() += style == fsLeftRightTopBottom ? maxH : -maxH;
                maxH = 0;
                p.rx() = areaLeft;
            }
            break;
        case fsRightLeftTopBottom:
        case fsRightLeftBottomTop:
            // Going leftwards, p moves before the test so that p.x() is the child's own left edge.
            p.rx() -= w;
            if (autoWrap && maxH > 0 && p.x() <= 0) {
                p.ry() += style == fsRightLeftTopBottom ? maxH : -maxH;
                maxH = 0;
                p.rx() = areaRight - w;
            }
            break;
        case fsTopBottomLeftRight:
        case fsTopBottomRightLeft:
            if (autoWrap && maxW > 0 && p.y() + h >= areaBottom) {
                p.rx() += style == fsTopBottomLeftRight ? maxW : -maxW;
                p.ry() = areaTop;
                maxW = 0;
            }
            break;
        case fsBottomTopLeftRight:
        case fsBottomTopRightLeft:
            p.ry() -= h;
            if (autoWrap && maxW > 0 && p.y() <= 0) {
                p.rx() += style == fsBottomTopLeftRight ? maxW : -maxW;
                p.ry() = areaBottom - h;
                maxW = 0;
            }
            break;
        }
        maxH = std::max(maxH, h);
        maxW = std::max(maxW, w);
        // p may stand on the right side of a column or the bottom of a row, while a QRect needs
        // the top-left corner. Only the copy is shifted, so p keeps marking the shared edge for
        // the next child.
        QPoint at = p;
        if (style == fsTopBottomRightLeft || style == fsBottomTopRightLeft)
            at.rx() -= w;
        else if (style == fsLeftRightBottomTop || style == fsRightLeftBottomTop)
            at.ry() -= h;
        result.places.emplace_back(at, size);
        // Top-down columns leave one pixel between children: heights of 20 put the tops at 0, 21
        // and 42. Leftward rows and upward columns have already moved p.
        if (style == fsLeftRightTopBottom || style == fsLeftRightBottomTop)
            p.rx() += w;
        else if (style == fsTopBottomLeftRight || style == fsTopBottomRightLeft)
            p.ry() += h + 1;
    }
    result.y = p.y();
    result.maxHeight = maxH;
    return result;
}
