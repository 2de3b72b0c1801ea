#include "panel/teasypaint.h"

#include "controls/aeropaint.h"

#include "controls/icons/timagelist.h"

#include <QPainter>

namespace {

// Channel by channel: over × alpha + under × (255 − alpha), over 255.
TColor mix(TColor over, TColor under, int alpha)
{
    over = ColorToRGB(over);
    under = ColorToRGB(under);
    alpha = std::clamp(alpha, 0, 255);
    auto channel = [&](int a, int b) {
        return (a * alpha + b * (255 - alpha) + 127) / 255;
    };
    return RGBColor(channel(ColorRed(over), ColorRed(under)),
                    channel(ColorGreen(over), ColorGreen(under)),
                    channel(ColorBlue(over), ColorBlue(under)));
}

} // namespace

TColor EasySelectionFill(const TEasyPaintLook &look, bool active)
{
    if (!active)
        return ColorToRGB(look.inactiveColor);
    return look.blendSelection ? mix(look.selectionColor, look.color, look.blendAlpha)
                               : ColorToRGB(look.selectionColor);
}

void PaintEasyItem(QPainter &canvas, const TEasyItemPaint &item, const TEasyPaintLook &look)
{
    const bool filled = item.selected || item.hilighted;
    if (filled && !item.selectRect.isEmpty()) {
        const TColor border = item.active ? look.selectionBorderColor : look.inactiveBorderColor;
        PaintAeroGradient(canvas,
                          item.selectRect,
                          asFadeToDark,
                          adTopBottom,
                          EasySelectionFill(look, item.active));
        DrawRectangleOutline(canvas,
                             item.selectRect,
                             look.blendSelection && item.active
                                 ? mix(border, look.color, look.blendAlpha + 60)
                                 : ColorToRGB(border));
    } else if (item.hot && look.hotFill && !item.selectRect.isEmpty()) {
        PaintAeroBox(canvas,
                     item.selectRect,
                     asFadeToDark,
                     adTopBottom,
                     mix(look.selectionColor, look.color, look.blendAlpha / 2),
                     0,
                     true);
    }

    if (!item.imageDrawn)
        PaintEasyItemImage(canvas, item);

    TColor textColor = look.textColor;
    if (item.ghosted || item.cut)
        textColor = look.ghostedTextColor;
    else if (filled && !item.active)
        textColor = look.inactiveTextColor;
    else if (filled && !look.blendSelection)
        textColor = look.selectionTextColor;
    const QColor plain = EasyColor(textColor);
    canvas.setFont(look.font);
    canvas.setPen(plain);
    for (const TEasyPaintText &text : item.texts) {
        if (text.text.isEmpty() || text.rect.isEmpty())
            continue;
        const bool hotText = item.hot && text.hotTrack && look.hotUnderline && !filled;
        if (hotText) {
            QFont underlined = look.font;
            underlined.setUnderline(true);
            canvas.setFont(underlined);
            canvas.setPen(EasyColor(look.hotColor));
        }
        canvas.drawText(text.rect, text.flags, text.text);
        if (hotText) {
            canvas.setFont(look.font);
            canvas.setPen(plain);
        }
    }

    if (item.focused && item.active && !item.selectRect.isEmpty()) {
        QPen pen(EasyColor(look.textColor), 1, Qt::DotLine);
        canvas.setPen(pen);
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRect(item.selectRect.adjusted(0, 0, -1, -1));
    }
}

void PaintEasyItemImage(QPainter &canvas, const TEasyItemPaint &item)
{
    if (!item.images || item.imageIndex < 0)
        return;
    const bool dimmed = item.ghosted || item.cut;
    if (dimmed)
        canvas.setOpacity(0.5);
    const QSize size(item.images->Width(), item.images->Height());
    if (size.width() <= item.iconRect.width() && size.height() <= item.iconRect.height()) {
        const int x = item.iconRect.left() + (item.iconRect.width() - size.width()) / 2;
        const int y = item.iconRect.top() + (item.iconRect.height() - size.height()) / 2;
        item.images->Draw(canvas, x, y, item.imageIndex);
        if (item.overlayIndex >= 0) {
            const int overlay = item.images->OverlayImage(item.overlayIndex);
            if (overlay >= 0)
                item.images->Draw(canvas, x, y, overlay);
        }
    } else {
        // A picture larger than its place is shrunk into it, keeping its proportions.
        const QSize fitted = size.scaled(item.iconRect.size(), Qt::KeepAspectRatio);
        const QRect target(item.iconRect.left() + (item.iconRect.width() - fitted.width()) / 2,
                           item.iconRect.top() + (item.iconRect.height() - fitted.height()) / 2,
                           fitted.width(),
                           fitted.height());
        canvas.save();
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        canvas.drawImage(target, item.images->Image(item.imageIndex));
        if (item.overlayIndex >= 0) {
            const int overlay = item.images->OverlayImage(item.overlayIndex);
            if (overlay >= 0)
                canvas.drawImage(target, item.images->Image(overlay));
        }
        canvas.restore();
    }
    if (dimmed)
        canvas.setOpacity(1.0);
}

void PaintEasyGroupHeader(QPainter &canvas,
                          const QRect &rect,
                          const QString &caption,
                          const TImageList *images,
                          int imageIndex,
                          const TEasyGroupLook &look,
                          const QFont &font)
{
    if (rect.isEmpty())
        return;
    constexpr int inset = 4;
    const int bandSpace = look.bandThickness + 4;
    const QRect textArea(rect.left(), rect.top(), rect.width(), rect.height() - bandSpace);
    int x = rect.left() + inset;
    if (images && imageIndex >= 0) {
        images->Draw(
            canvas, x, textArea.top() + (textArea.height() - images->Height()) / 2, imageIndex);
        x += images->Width() + inset;
    }
    QFont bold = font;
    bold.setBold(true);
    canvas.setFont(bold);
    canvas.setPen(EasyColor(look.captionColor));
    const QFontMetrics metrics(bold);
    const int room = std::max(0, rect.right() - inset - x);
    const QString text = metrics.elidedText(caption, Qt::ElideRight, room);
    canvas.drawText(QRect(x, textArea.top(), room, textArea.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    text);

    if (look.bandThickness <= 0)
        return;
    const int bandLeft = look.bandFullWidth ? rect.left() + inset
                                            : x + metrics.horizontalAdvance(text) + 2 * inset;
    const QRect band = RectFromEdges(bandLeft,
                                     rect.bottom() + 1 - bandSpace + 2,
                                     rect.right() + 1 - inset,
                                     rect.bottom() + 1 - bandSpace + 2 + look.bandThickness);
    if (band.width() <= 0)
        return;
    if (look.bandBlended)
        GradientFillRect(canvas, band, look.bandColor, look.bandColorFade, true);
    else
        FillSolidRect(canvas, band, look.bandColor);
}

void PaintEasyBand(QPainter &canvas, const QRect &rect, const TEasyPaintLook &look)
{
    if (rect.isEmpty())
        return;
    QColor fill = EasyColor(look.selectionColor);
    fill.setAlpha(70);
    canvas.fillRect(rect, fill);
    DrawRectangleOutline(canvas, rect, ColorToRGB(look.selectionBorderColor));
}
