/*
 * Paints a column header for a file list: a shaded background in the header colour, plus a ".ext"
 * hint on column 0 when there is room for it. The header's callbacks are thin adapters:
 * PaintBackground repacks the header's info and hands it to PaintBkGnd, which does the drawing.
 * Colours are read from the colour set at each paint, so the painter holds no copy that could go
 * stale.
 */
#include "panel/tzelvoviewcolumn.h"

#include "controls/aeropaint.h"
#include "panel/tzelvolistviewcolors.h"

#include <QFontMetrics>
#include <QPainter>

TZelvoViewColumn::TZelvoViewColumn(const TZelvoListViewColors &colors)
    : fColors(colors)
{}

void TZelvoViewColumn::LoadTextFont(QPainter &canvas, const QFont &font) const
{
    canvas.setFont(font);
    canvas.setPen(QColor::fromRgb(ColorToQRgb(ColorToRGB(fColors.HeaderTextColor()))));
}

void TZelvoViewColumn::LoadTextFont(const TEasyColumnPaintInfo &, QFont &, QColor &color)
{
    color = QColor::fromRgb(ColorToQRgb(ColorToRGB(fColors.HeaderTextColor())));
}

void TZelvoViewColumn::PaintBackground(QPainter &canvas, const TEasyColumnPaintInfo &info)
{
    TZelvoColumnPaintInfo column;
    column.index = info.index;
    column.caption = info.column.caption;
    column.displayRect = info.rect;
    column.labelRect = info.labelRect;
    column.pressed = info.pressed;
    column.hot = info.hot;
    // The header's painter holds the header's font, which the caption is drawn in too.
    PaintBkGnd(canvas, column);
}

QRect TZelvoViewColumn::ExtHintRect(const QFontMetrics &metrics,
                                    const QString &caption,
                                    const QRect &labelRect)
{
    const QString hint = QStringLiteral(".ext");
    // The comparison includes equality: with a label 100 wide, caption and hint may take 81 pixels
    // together (81 + 18 = 99), while 82 gives an empty rectangle.
    if (metrics.horizontalAdvance(caption + hint) + ExtHintGap >= labelRect.width())
        return {};
    const int width = metrics.horizontalAdvance(hint);
    const int height = metrics.height();
    const int right = labelRect.x() + labelRect.width() - ExtHintGap;
    // A label 20 high with a font 14 high puts the top 5 pixels below the label's top: 3 to centre
    // it, then 2 more.
    const int top = labelRect.y() + (labelRect.height() - height) / 2 + 2;
    return QRect(right - width, top, width, height);
}

void TZelvoViewColumn::PaintBkGnd(QPainter &canvas, const TZelvoColumnPaintInfo &column) const
{
    const TColor headerColor = fColors.HeaderColor();
    // Pressed is tested first, so a column that is both pressed and hot gets the darker shade.
    const int offset = column.pressed ? PressedOffset : column.hot ? HotOffset : 0;
    if (offset != 0)
        PaintAeroBox(canvas, column.displayRect, asGlass, adTopBottom, headerColor, offset, true);
    else
        PaintAeroGradient(canvas, column.displayRect, asGlass, adTopBottom, headerColor);

    if (column.index != 0)
        return;
    const QRect hint = ExtHintRect(canvas.fontMetrics(), column.caption, column.labelRect);
    if (hint.isEmpty())
        return;
    canvas.save();
    canvas.setPen(QColor::fromRgb(ColorToQRgb(ColorToRGB(fColors.HeaderTextColor()))));
    // Drawing at a point places the text's baseline there, so the ascent is added to the
    // rectangle's top.
    canvas.drawText(QPoint(hint.x(), hint.y() + canvas.fontMetrics().ascent()),
                    QStringLiteral(".ext"));
    canvas.restore();
}
