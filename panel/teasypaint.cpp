/*
 * Draws the parts of the list control from plain values: items, zebra rows, group headers and the
 * rubber band. PaintEasyItem does the most, in layers: the state fill, then the image, then each
 * text, and last the quick-search match over its text. Colours may be system colours, so they are
 * resolved before their channels are mixed or compared. Nothing is kept between calls, but fonts
 * and pens set on the painter partly remain after them.
 */
#include "panel/teasypaint.h"

#include "controls/aeropaint.h"

#include "controls/icons/timagelist.h"

#include <QPainter>
#include <QTextLayout>

namespace {

// Channel by channel: over × alpha + under × (255 − alpha), over 255.
TColor mix(TColor over, TColor under, int alpha)
{
    over = ColorToRGB(over);
    under = ColorToRGB(under);
    // Callers add to the alpha, as the selection border does with 60, so the sum may pass 255.
    alpha = std::clamp(alpha, 0, 255);
    auto channel = [&](int a, int b) {
        // Adding 127 rounds to the nearest value: 100 over 200 at alpha 90 gives 42000 / 255 =
        // 164.7, which becomes 165 instead of 164.
        return (a * alpha + b * (255 - alpha) + 127) / 255;
    };
    return RGBColor(channel(ColorRed(over), ColorRed(under)),
                    channel(ColorGreen(over), ColorGreen(under)),
                    channel(ColorBlue(over), ColorBlue(under)));
}

// Draws the matching part of a text again, in black on back, where the text put it.
void paintMatch(QPainter &canvas, const TEasyPaintText &text, const QFont &font, TColor back)
{
    // One past the last matching character. A range that does not lie wholly inside the text draws
    // nothing.
    const int matchEnd = text.matchStart + text.matchLength;
    if (text.matchStart < 0 || text.matchLength <= 0 || matchEnd > text.text.size())
        return;
    QTextOption option;
    // The text is laid out again with the same alignment and wrapping as the first drawing, since
    // drawText does not tell where each character went. The layout handles the horizontal part
    // only; the vertical one is worked out below.
    option.setAlignment(Qt::Alignment(text.flags) & Qt::AlignHorizontal_Mask);
    option.setWrapMode((text.flags & Qt::TextWrapAnywhere) ? QTextOption::WrapAnywhere
                                                           : QTextOption::NoWrap);
    QTextLayout layout(text.text, font);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(text.rect.width());
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    // Lines are placed from zero, so the whole block is shifted here: 16 high in a rectangle of 40
    // moves down by 12 when centred and by 24 at the bottom.
    qreal top = text.rect.top();
    if (text.flags & Qt::AlignVCenter)
        top += (text.rect.height() - height) / 2;
    else if (text.flags & Qt::AlignBottom)
        top += text.rect.height() - height;
    canvas.save();
    canvas.setClipRect(text.rect, Qt::IntersectClip);
    canvas.setFont(font);
    canvas.setPen(Qt::black);
    for (int k = 0; k < layout.lineCount(); ++k) {
        const QTextLine line = layout.lineAt(k);
        // A match may run over a line break. For characters 8 to 14 with a break at 10, the first
        // line paints 8 to 10 and the second 10 to 14; lines without a share are skipped.
        const int start = std::max(text.matchStart, line.textStart());
        const int end = std::min(matchEnd, line.textStart() + line.textLength());
        if (start >= end)
            continue;
        const qreal x1 = line.cursorToX(start);
        const qreal x2 = line.cursorToX(end);
        const QRectF part(text.rect.left() + x1, top + line.y(), x2 - x1, line.height());
        canvas.fillRect(part, EasyColor(back));
        canvas.drawText(part,
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        text.text.mid(start, end - start));
    }
    canvas.restore();
}

// Tells whether two colours are too close in lightness for one to be read on the other. Hue plays
// no part.
bool lightnessNear(TColor a, TColor b)
{
    return std::abs(ColorLightness(ColorToRGB(a)) - ColorLightness(ColorToRGB(b))) <= 48;
}

} // namespace

TColor EasyMatchColor(TEasyItemMatch match, bool focused)
{
    switch (match) {
    case qmFirst:
        return focused ? RGBColor(51, 153, 102) : RGBColor(255, 224, 102);
    case qmFree:
        return focused ? RGBColor(255, 150, 50) : RGBColor(255, 255, 150);
    case qmNone:
        break;
    }
    return clNone;
}

TColor EasyFocusTextColor(const TEasyPaintLook &look, bool selected, bool ghosted)
{
    // Selection is tested first, so a ghosted item that is selected does not turn grey.
    if (selected) {
        const TColor text = ColorToRGB(look.selectionTextColor);
        return lightnessNear(text, look.focusColor) ? AdjustLightness(text, -50) : text;
    }
    if (ghosted && !lightnessNear(look.focusColor, clGrayText))
        return ColorToRGB(clGrayText);
    return ColorToRGB(look.focusTextColor);
}

QString EasyMiddleEllipsis(const QFontMetrics &metrics, const QString &text, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString dots = QStringLiteral("...");
    // With 10 pixels to a character and a width of 100, half is 50 - 15 = 35. Fifteen letters a to
    // o then keep "abc", and four from the end still fit, giving "abc...lmno".
    const int half = width / 2 - metrics.horizontalAdvance(dots) / 2;
    QString head = text;
    // The test for empty ends the loop when half is negative, which happens when the width is
    // smaller than the dots.
    while (!head.isEmpty() && metrics.horizontalAdvance(head) > half)
        head.chop(1);
    QString result = head + dots;
    // Characters from the end, as many as still fit.
    qsizetype tail = 0;
    // Keeps the tail from reaching back into the head and repeating characters.
    const qsizetype available = text.size() - head.size();
    while (tail < available && metrics.horizontalAdvance(result + text.right(tail + 1)) <= width)
        ++tail;
    return result + text.right(tail);
}

void PaintEasyZebra(QPainter &canvas, const QRect &cell, bool odd, TColor zebra, TColor background)
{
    if (zebra == clNone || zebra == TColor(-1) || cell.isEmpty())
        return;
    const TColor fill = ColorToRGB(zebra);
    // Compared after resolving, so a system colour and a plain colour of the same value count as
    // equal.
    if (fill == ColorToRGB(background))
        return;
    if (odd)
        FillSolidRect(canvas, cell, fill);
    const QColor line = EasyColor(AdjustLightness(fill, -30));
    canvas.fillRect(QRect(cell.left(), cell.top(), cell.width(), 1), line);
    // QRect's bottom() is the last pixel row inside the cell, so this line does not spill into the
    // next row.
    canvas.fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), line);
}

// At the default alpha of 90 the blend is about 35 percent selection colour and 65 percent
// background.
TColor EasySelectionFill(const TEasyPaintLook &look, bool active)
{
    if (!active)
        return ColorToRGB(look.inactiveColor);
    return look.blendSelection ? mix(look.selectionColor, look.color, look.blendAlpha)
                               : ColorToRGB(look.selectionColor);
}

void PaintEasyItem(QPainter &canvas, const TEasyItemPaint &item, const TEasyPaintLook &look)
{
    // A drop target is painted just like a selected item. The branches below go by rank, focus
    // first, then this fill, then the hot looks, and at most one of them paints.
    const bool filled = item.selected || item.hilighted;
    const bool hotRect = item.hot && item.hotTrackRect && item.active && !filled && !item.focused;
    if (item.focused && !item.selectRect.isEmpty()) {
        // The focus shows by its own colour, with or without the keyboard.
        PaintAeroGradient(canvas, item.selectRect, asFadeToDark, adTopBottom, look.focusColor);
    } else if (filled && !item.selectRect.isEmpty()) {
        const TColor border = item.active ? look.selectionBorderColor : look.inactiveBorderColor;
        PaintAeroGradient(canvas,
                          item.selectRect,
                          asFadeToDark,
                          adTopBottom,
                          EasySelectionFill(look, item.active));
        // The outline is mixed with 60 more alpha than the fill, 150 against 90 by default, so
        // that it stands out from it. Without the keyboard focus neither is blended.
        DrawRectangleOutline(canvas,
                             item.selectRect,
                             look.blendSelection && item.active
                                 ? mix(border, look.color, look.blendAlpha + 60)
                                 : ColorToRGB(border));
    } else if (hotRect && !item.selectRect.isEmpty()) {
        const TColor fill = AdjustLightness(ColorToRGB(look.hotColor), item.hotColumn ? 50 : 85);
        PaintAeroBox(canvas, item.selectRect, asFadeToDark, adTopBottom, fill, 0, false);
    } else if (item.hot && look.hotFill && !item.hotTrackRect && !item.selectRect.isEmpty()) {
        // Half the selection's alpha, so a hot item looks fainter than a selected one.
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
    // The order matters: ghosted or cut wins over selection. A blended selection in an active list
    // matches no branch and keeps the normal text colour, which stays readable on the pale fill.
    if (item.ghosted || item.cut)
        textColor = look.ghostedTextColor;
    else if (filled && !item.active)
        textColor = look.inactiveTextColor;
    else if (filled && !look.blendSelection)
        textColor = look.selectionTextColor;
    // The focus text colour is meant for the focus fill only: without full-row select the other
    // columns lie on the background and keep the colour they have without the focus.
    const QColor unfocused = EasyColor(textColor);
    const QColor onFocus
        = item.focused
              ? EasyColor(EasyFocusTextColor(look, item.selected, item.ghosted || item.cut))
              : unfocused;
    const TColor hotText = item.hotTrackRect ? AdjustLightness(ColorToRGB(look.hotColor), -50)
                                             : ColorToRGB(look.hotColor);
    QFont font = look.font;
    // Either the look or the item can ask for bold; an item cannot take away the look's bold.
    font.setBold(font.bold() || item.bold);
    canvas.setFont(font);
    for (const TEasyPaintText &text : item.texts) {
        if (text.text.isEmpty() || text.rect.isEmpty())
            continue;
        const QColor plain = text.rect.intersects(item.selectRect) ? onFocus : unfocused;
        canvas.setPen(plain);
        // Left out on a filled item, where the hot colour would lie on the selection colour.
        const bool hot = item.hot && text.hotTrack && look.hotUnderline && !filled;
        if (hot) {
            QFont underlined = font;
            underlined.setUnderline(true);
            canvas.setFont(underlined);
            canvas.setPen(EasyColor(hotText));
        }
        canvas.drawText(text.rect, text.flags, text.text);
        // The next text may not be a hot one, so the plain font and pen have to come back.
        if (hot) {
            canvas.setFont(font);
            canvas.setPen(plain);
        }
        // Drawn after the text because it covers the matching part with its own background.
        // Testing the mark first keeps clNone from being used as a fill colour.
        if (item.match != qmNone && text.matchStart >= 0) {
            paintMatch(canvas, text, font, EasyMatchColor(item.match, item.focused));
            canvas.setFont(font);
            canvas.setPen(plain);
        }
    }
}

// Expects a painter at full opacity, since after a dimmed image the opacity is set to 1.0. A
// missing image list or a negative index draws nothing.
void PaintEasyItemImage(QPainter &canvas, const TEasyItemPaint &item)
{
    if (!item.images || item.imageIndex < 0)
        return;
    const bool dimmed = item.ghosted || item.cut;
    if (dimmed)
        canvas.setOpacity(0.5);
    const QSize size(item.images->Width(), item.images->Height());
    // An image that fits is drawn at its own size and never enlarged: 16 pixels in a place of 20
    // start 2 pixels in.
    if (size.width() <= item.iconRect.width() && size.height() <= item.iconRect.height()) {
        const int x = item.iconRect.left() + (item.iconRect.width() - size.width()) / 2;
        const int y = item.iconRect.top() + (item.iconRect.height() - size.height()) / 2;
        item.images->Draw(canvas, x, y, item.imageIndex);
        if (item.overlayIndex >= 0) {
            // The overlay number is looked up in the list to get an image index; a negative answer
            // means there is nothing to lay on top. It shares the position of the image, so both
            // line up.
            const int overlay = item.images->OverlayImage(item.overlayIndex);
            if (overlay >= 0)
                item.images->Draw(canvas, x, y, overlay);
        }
    } else {
        // A picture larger than its place is shrunk into it, keeping its proportions.
        const QSize fitted = size.scaled(item.iconRect.size(), Qt::KeepAspectRatio);
        // A picture of 64 by 32 in a place of 16 by 16 becomes 16 by 8 and starts 4 pixels down.
        const QRect target(item.iconRect.left() + (item.iconRect.width() - fitted.width()) / 2,
                           item.iconRect.top() + (item.iconRect.height() - fitted.height()) / 2,
                           fitted.width(),
                           fitted.height());
        // Saved so that the smoothing hint does not stay on for whatever is drawn next.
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
    // The band takes its thickness plus 4 rows at the bottom, and the caption is centred in what
    // remains. With a thickness of 1 and a height of 25, the caption gets 20 rows and the band
    // lies at row 22.
    const int bandSpace = look.bandThickness + 4;
    const QRect textArea(rect.left(), rect.top(), rect.width(), rect.height() - bandSpace);
    int x = rect.left() + inset;
    if (images && imageIndex >= 0) {
        images->Draw(
            canvas, x, textArea.top() + (textArea.height() - images->Height()) / 2, imageIndex);
        // Moves the caption, and with it a band that starts after the caption, to the right of the
        // image.
        x += images->Width() + inset;
    }
    QFont bold = font;
    bold.setBold(true);
    canvas.setFont(bold);
    canvas.setPen(EasyColor(look.captionColor));
    const QFontMetrics metrics(bold);
    // Never negative, even when the header is narrower than the image and its margins.
    const int room = std::max(0, rect.right() - inset - x);
    const QString text = metrics.elidedText(caption, Qt::ElideRight, room);
    canvas.drawText(QRect(x, textArea.top(), room, textArea.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    text);

    if (look.bandThickness <= 0)
        return;
    // Measures the shortened text, the one really drawn, and leaves 8 pixels after it.
    const int bandLeft = look.bandFullWidth ? rect.left() + inset
                                            : x + metrics.horizontalAdvance(text) + 2 * inset;
    const QRect band = RectFromEdges(bandLeft,
                                     rect.bottom() + 1 - bandSpace + 2,
                                     rect.right() + 1 - inset,
                                     rect.bottom() + 1 - bandSpace + 2 + look.bandThickness);
    // A caption that fills its room pushes the left edge past the right one, and the band is then
    // left out.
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
    // 70 of 255 is about 27 percent, so the items under the band stay visible; the outline is
    // drawn without this transparency.
    fill.setAlpha(70);
    canvas.fillRect(rect, fill);
    DrawRectangleOutline(canvas, rect, ColorToRGB(look.selectionBorderColor));
}
