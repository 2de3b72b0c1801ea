/*
 * Reads modifier keys, tests hits, fills clipboard data and combines fonts and images, keeping no
 * state between calls. The key-event variant starts from the application-wide modifiers with Alt
 * stripped and takes Alt from the event alone.
 */
#include "foundation/guihelpers.h"

#include "controls/icons/timagelist.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPoint>
#include <QRect>

#include <stdexcept>

TShiftState CurrentShiftState()
{
    return ShiftStateFromModifiers(QGuiApplication::keyboardModifiers()) & ~TShiftState(ssAlt);
}

TShiftState KeyMessageShiftState(const QKeyEvent &event)
{
    TShiftState state = CurrentShiftState();
    if (event.modifiers() & Qt::AltModifier)
        state |= ssAlt;
    return state;
}

bool PtInRectInclusive(const QRect &rect, const QPoint &point)
{
    // rect.right() would be one less: left 10 and width 5 give 14 there, while 15 still counts
    // here.
    return rect.left() <= point.x() && point.x() <= rect.left() + rect.width()
           && rect.top() <= point.y() && point.y() <= rect.top() + rect.height();
}

void PutClipboardData(QMimeData &data, const QString &format, const void *buffer, qsizetype count)
{
    if (format.isEmpty())
        throw std::invalid_argument("PutClipboardData: no format");
    // A negative length would make QByteArray read up to a zero byte, so it is refused; count 0
    // without a buffer passes and stores empty data.
    if (count < 0 || (count > 0 && !buffer))
        throw std::invalid_argument("PutClipboardData: no data of that size");
    data.setData(format, QByteArray(static_cast<const char *>(buffer), count));
}

void AssignFontFace(QFont &font, const QFont &source)
{
    QFont result = source;
    result.setWeight(font.weight());
    result.setStyle(font.style());
    result.setUnderline(font.underline());
    result.setStrikeOut(font.strikeOut());
    font = result;
}

void DrawImageOverlay(
    QPainter &canvas, int x, int y, const TImageList &list, int index, int overlay, bool enabled)
{
    if (index < 0 || index >= list.Count())
        return;
    // The overlay joins the image first, so that a disabled picture is blended as one.
    QImage picture = list.Image(index);
    const QImage overlayImage = overlay >= 0 ? list.Image(list.OverlayImage(overlay)) : QImage();
    if (!overlayImage.isNull()) {
        QPainter join(&picture);
        join.drawImage(0, 0, overlayImage);
    }
    // The caller's opacity scales the blend and is put back afterwards: 0.5 becomes 0.375 for a
    // disabled picture, then 0.5 again.
    const qreal opacity = canvas.opacity();
    if (!enabled)
        canvas.setOpacity(opacity * 0.75);
    canvas.drawImage(x, y, picture);
    canvas.setOpacity(opacity);
}
