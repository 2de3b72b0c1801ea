#pragma once

#include "controls/icons/tcolor.h"

#include <QString>

class QImage;
class QPainter;
class QRect;
class QSvgRenderer;

// Small graphics routines that several windows share: colour blending and bilinear stretching.
// They keep no state apart from the cached extension list and run on the calling thread; the
// stretch routines may run on worker threads (images, not widgets).

// Mixes two colours channel by channel: Alpha 255 gives color1, 0 gives color2 (the top byte of
// the result is 0). Only the low byte of Alpha and the three low bytes of the colours count.
TColor BlendColors(TColor color1, TColor color2, int alpha);

// The ";"-separated dotted extensions (".bmp;.gif;...") of every image format the graphics
// library reads, built once.
QString GraphicFileExtensions();

// Scales source into destRect of dest by bilinear filtering in 15-bit fixed point. A 32-bit dest
// (every channel, alpha too, is filtered) keeps its format; any other dest becomes 24-bit (blue,
// green, red). Source is converted to dest's format first. Pixels of destRect outside dest are
// skipped with the same source positions as if they were drawn. An empty rectangle or source, or
// a source larger than 65,536 pixels on a side, changes nothing.
void SmoothStretchBitmap(const QRect &destRect, QImage &source, QImage &dest);

// The same for any graphic: it is first drawn at (0, 0) into a temporary image of dest's format
// and its own size.
void SmoothStretchGraphic(const QRect &destRect, const QImage &graphic, QImage &dest);
void SmoothStretchGraphic(const QRect &destRect, QSvgRenderer &graphic, QImage &dest);

// Draws the graphic into rect of the canvas: unscaled at the rectangle's top-left corner when the
// sizes are equal, else stretched by the graphics library, smoothly or fast. The canvas's state is
// restored afterwards.
void StretchDrawGraphic(const QImage &graphic, QPainter &canvas, const QRect &rect, bool smooth);
void StretchDrawGraphic(QSvgRenderer &graphic, QPainter &canvas, const QRect &rect, bool smooth);
