#include "controls/aerobuttonpaint.h"

#include "controls/icons/timagelist.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPolygon>

#include <cmath>

namespace {

// Width of the sub-folder arrow zone and of the drop-down marker's room.
constexpr int ArrowZone = 16;

// The image half mixed with the blend colour, alpha kept.
QImage blended(const QImage &image, TColor blend)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    const TColor rgb = ColorToRGB(blend);
    const int br = ColorRed(rgb), bg = ColorGreen(rgb), bb = ColorBlue(rgb);
    for (int y = 0; y < result.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgb p = line[x];
            line[x]
                = qRgba((qRed(p) + br) / 2, (qGreen(p) + bg) / 2, (qBlue(p) + bb) / 2, qAlpha(p));
        }
    }
    return result;
}

void fillTriangle(QPainter &canvas, const QPolygon &points, TColor color)
{
    canvas.save();
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(QColor::fromRgb(ColorToQRgb(color)));
    canvas.drawPolygon(points);
    canvas.restore();
}

// The twelve pixels of one chevron, as offsets from its origin.
struct ChevronPixels
{
    int dx[12];
    int dy[12];
};

const ChevronPixels &chevronPixels(TDrawEdge direction)
{
    static const ChevronPixels left
        = {{0, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}, {2, 1, 2, 3, 0, 1, 3, 4, -1, 0, 4, 5}};
    static const ChevronPixels right
        = {{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 3}, {-1, 0, 4, 5, 0, 1, 3, 4, 1, 2, 3, 2}};
    static const ChevronPixels top
        = {{-1, 0, 4, 5, 0, 1, 3, 4, 1, 2, 3, 2}, {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 3}};
    static const ChevronPixels bottom
        = {{2, 1, 2, 3, 0, 1, 3, 4, -1, 0, 4, 5}, {0, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}};
    switch (direction) {
    case deLeft:
        return left;
    case deRight:
        return right;
    case deTop:
        return top;
    case deBottom:
        break;
    }
    return bottom;
}

void drawChevrons(QPainter &canvas, const QSize &size, TDrawEdge direction, TColor color)
{
    const QColor k = QColor::fromRgb(ColorToQRgb(color));
    const int x0 = (size.width() - 6) / 2, y0 = (size.height() - 6) / 2;
    const bool vertical = direction == deTop || direction == deBottom;
    const ChevronPixels &pixels = chevronPixels(direction);
    for (int chevron = 0; chevron < 2; ++chevron) {
        const int ox = x0 + (vertical ? 0 : 4 * chevron);
        const int oy = y0 + (vertical ? 4 * chevron : 0);
        for (int i = 0; i < 12; ++i)
            canvas.fillRect(QRect(ox + pixels.dx[i], oy + pixels.dy[i], 1, 1), k);
    }
}

void drawButtonContent(QPainter &canvas,
                       const QSize &size,
                       const TAeroButtonLook &look,
                       TAeroButtonState state,
                       TColor background,
                       TColor textColor)
{
    const int width = size.width(), height = size.height();
    int imageX = 4;
    int textX = 0;
    if (look.images) {
        const int iw = look.images->Width();
        if (look.caption.isEmpty())
            imageX = (width - iw - (look.hasSubFolderArrow ? ArrowZone : 0)) / 2;
        DrawAeroButtonImage(canvas, size, look, state, imageX, -1);
        textX += iw;
    } else if (!look.icon.isNull()) {
        canvas.drawImage(4, (height - look.icon.height()) / 2, look.icon);
        textX += look.icon.width();
    }

    const QFontMetrics metrics(look.font);
    const int textTop = (height - metrics.height()) / 2;
    canvas.setFont(look.font);
    if (look.textShadow) {
        canvas.setPen(QColor::fromRgb(ColorToQRgb(AdjustLightness(background, -50))));
        canvas.drawText(textX + 9, textTop + 1 + metrics.ascent(), look.caption);
    }
    TColor captionColor = textColor;
    if (state == bsDisabled)
        captionColor = look.disabledGray ? AdjustLightness(textColor, -25) : clSilver;
    canvas.setPen(QColor::fromRgb(ColorToQRgb(captionColor)));
    canvas.drawText(textX + 8, textTop + metrics.ascent(), look.caption);

    if (look.hasSubFolderArrow) {
        const int y = (height - 8) / 2;
        fillTriangle(
            canvas,
            QPolygon({QPoint(width - 10, y), QPoint(width - 6, y + 4), QPoint(width - 10, y + 8)}),
            textColor);
    }
    if (look.hasDropDownMenu) {
        const int y = (height - 4) / 2;
        fillTriangle(
            canvas,
            QPolygon({QPoint(width - 14, y), QPoint(width - 6, y), QPoint(width - 10, y + 4)}),
            textColor);
    }
}

} // namespace

TAeroButtonState AeroButtonDrawState(TAeroButtonState state, bool enabled, bool down)
{
    if (!enabled)
        return bsDisabled;
    if (down)
        return bsPressed;
    return state == bsDisabled ? bsNormal : state;
}

void DrawAeroButtonImage(QPainter &canvas,
                         const QSize &size,
                         const TAeroButtonLook &look,
                         TAeroButtonState state,
                         int x,
                         int y)
{
    QImage image;
    if (look.images)
        image = look.images->Image(look.imageIndex);
    else
        image = look.icon;
    if (image.isNull())
        return;
    if (x == -1)
        x = 4;
    if (y == -1)
        y = (size.height() - (look.images ? look.images->Height() : image.height())) / 2;
    canvas.drawImage(x, y, state == bsDisabled ? blended(image, clHighlight) : image);
}

void DrawAeroButton(QImage &picture,
                    const QSize &size,
                    const TAeroButtonLook &look,
                    TAeroButtonState state,
                    const TAeroButtonParent &parent,
                    const TBeforeDrawContent &beforeContent)
{
    if (picture.size() != size || picture.format() != QImage::Format_RGB32)
        picture = QImage(size, QImage::Format_RGB32);
    if (picture.isNull())
        return;
    const int width = size.width(), height = size.height();
    const QRect whole(0, 0, width, height);

    TColor background = look.color;
    TColor textColor;
    if (state == bsDisabled && look.disabledGray) {
        background = 0xBBBBBB;
        textColor = look.fontColor == clWindowText ? ContrastTextColor(background)
                                                   : ColorToRGB(look.fontColor);
    } else if (state == bsDisabled) {
        textColor = clSilver;
    } else {
        textColor = look.fontColor == clWindowText ? ContrastTextColor(look.color)
                                                   : ColorToRGB(look.fontColor);
    }
    const int offset = state == bsHot       ? look.lumaOffsetHot
                       : state == bsPressed ? look.lumaOffsetPressed
                                            : 0;
    // The outline falls outside the picture on every edge that is not drawn.
    const QRect edges = RectFromEdges(look.drawEdgesType.contains(deLeft) ? 0 : -1,
                                      look.drawEdgesType.contains(deTop) ? 0 : -1,
                                      look.drawEdgesType.contains(deRight) ? width : width + 1,
                                      look.drawEdgesType.contains(deBottom) ? height : height + 1);

    QPainter canvas(&picture);
    const QRect arrowSeparator(width - ArrowZone, 0, ArrowZone, height);
    if (state == bsNormal || state == bsDisabled || look.style == bsSeparator) {
        if (parent.picture) {
            // Whatever the panel's picture does not cover keeps the plain colour.
            canvas.fillRect(whole, QColor::fromRgb(ColorToQRgb(ColorToRGB(background))));
            const QRect source = QRect(parent.offset, size) & parent.picture->rect();
            if (!source.isEmpty())
                canvas.drawImage(source.topLeft() - parent.offset, *parent.picture, source);
            if (look.hasSubFolderArrow)
                PaintAeroSeparator(canvas, arrowSeparator);
        } else if (look.flat) {
            FillSolidRect(canvas, whole, background);
        } else if (look.drawEdges) {
            PaintAeroBox(canvas, edges, look.aeroStyle, look.aeroDirection, background, 0, false);
        } else {
            PaintAeroGradient(canvas, whole, look.aeroStyle, look.aeroDirection, background);
        }
    } else if (look.hasSubFolderArrow) {
        PaintAeroBox(canvas, whole, look.aeroStyle, look.aeroDirection, background, offset, false);
        PaintAeroSeparator(canvas, arrowSeparator);
    } else {
        PaintAeroBox(canvas, edges, look.aeroStyle, look.aeroDirection, background, offset, false);
    }

    if (beforeContent && !beforeContent(canvas))
        return;

    switch (look.style) {
    case bsButton:
        drawButtonContent(canvas, size, look, state, background, textColor);
        break;
    case bsSeparator:
        PaintAeroSeparator(canvas, whole);
        break;
    case bsCheveron:
        drawChevrons(canvas, size, look.cheveronDirection, AdjustLightness(background, -50));
        break;
    }
}

int AeroTextWidth(const QFont &font, const QString &text)
{
    // Captions of buttons: a few dozen texts in a few fonts. The bound only keeps a program
    // that makes texts without end (a counter on a button) from growing it without end.
    constexpr qsizetype kMaxTexts = 4096;
    static QHash<QFont, QHash<QString, int>> widths;
    static qsizetype count = 0;
    QHash<QString, int> &ofFont = widths[font];
    if (const auto known = ofFont.constFind(text); known != ofFont.constEnd())
        return known.value();
    if (count >= kMaxTexts) {
        widths.clear();
        count = 0;
        return AeroTextWidth(font, text);
    }
    const int width = QFontMetrics(font).horizontalAdvance(text);
    ofFont.insert(text, width);
    ++count;
    return width;
}

QSize AeroButtonDesiredSize(const TAeroButtonLook &look)
{
    if (!look.caption.isEmpty()) {
        const QFont font = WithDefaultFace(look.font);
        const QFontMetrics metrics(font);
        int width = AeroTextWidth(font, look.caption) + 10;
        if (look.images)
            width += look.images->Width() + 4;
        if (look.hasSubFolderArrow || look.hasDropDownMenu)
            width += ArrowZone;
        return QSize(width, metrics.height() + 6);
    }
    if (look.images)
        return QSize(look.images->Width() + 4, look.images->Height() + 4);
    return QSize(-1, -1);
}

QSize AeroButtonAutoSize(const TAeroButtonLook &look)
{
    const QFont font = WithDefaultFace(look.font);
    const QFontMetrics metrics(font);
    const int text = AeroTextWidth(font, look.caption);
    int width = look.images ? text + look.images->Width() + 14 : text + 10;
    if (look.hasSubFolderArrow || look.hasDropDownMenu)
        width += ArrowZone;
    return QSize(width, metrics.height() + 6);
}

TDropDownPlacement DropDownMenuPlacement(const QRect &buttonOnScreen, const QRect &monitor)
{
    TDropDownPlacement placement;
    placement.point = QPoint(buttonOnScreen.x(), buttonOnScreen.y() + buttonOnScreen.height());
    // Measured from the monitor's own top, so that a monitor below another one is judged by
    // where the button sits on it.
    const int limit = int(std::nearbyint(monitor.height() * 3 / 4.0));
    if (placement.point.y() - monitor.y() > limit) {
        placement.point = buttonOnScreen.topLeft();
        placement.above = true;
    }
    return placement;
}
