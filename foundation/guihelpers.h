#pragma once

#include "foundation/shiftstate.h"

#include <QtGlobal>

class QFont;
class QKeyEvent;
class QMimeData;
class QPainter;
class QPoint;
class QRect;
class QString;
class TImageList;

// Small drawing, input and clipboard helpers that need no widgets. Main thread only.

// Shift and Ctrl as the keyboard stood when the event being handled was sent (Qt's state kept in
// step with the event queue, not the keys' state at this instant); never Alt.
TShiftState CurrentShiftState();
// CurrentShiftState plus Alt when the key event was sent with Alt held.
TShiftState KeyMessageShiftState(const QKeyEvent &event);

// Whether point lies in rect with its right and bottom edges included: rect.left() <= x <=
// rect.left() + rect.width(), and the same downwards. QRect::contains leaves those edges out.
bool PtInRectInclusive(const QRect &rect, const QPoint &point);

// Adds count bytes from buffer to the data being put on the clipboard, under the MIME type
// format; the formats already there stay (one of the same type is replaced). Throws
// std::invalid_argument, leaving data as it was, for an empty format, a negative count, or no
// buffer with a positive count.
void PutClipboardData(QMimeData &data, const QString &format, const void *buffer, qsizetype count);

// font takes everything from source (family, size, pitch, hinting) except its own style: weight,
// italic, underline and strike-out stay as they were. A font's colour is not part of QFont: it
// lives in the widget's palette, which this does not touch.
void AssignFontFace(QFont &font, const QFont &source);

// Draws image index of list at x, y with its transparency; with overlay 0 or more, the image of
// that overlay slot (TImageList::Overlay) is drawn over it. When not enabled, both are drawn
// blended 25 % with what lies under them. An index out of range draws nothing; an empty overlay
// slot draws the image alone.
void DrawImageOverlay(
    QPainter &canvas, int x, int y, const TImageList &list, int index, int overlay, bool enabled);
