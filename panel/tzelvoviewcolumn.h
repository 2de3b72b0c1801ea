#pragma once

#include "panel/teasyheader.h"

#include <QRect>
#include <QString>

class QFont;
class QFontMetrics;
class QPainter;
class TZelvoListViewColors;

// What the list's header tells a column painter about one column.
struct TZelvoColumnPaintInfo
{
    int index = 0; // the column's fixed index; 0 is the name column
    QString caption;
    QRect displayRect; // the whole column
    QRect labelRect;   // the part that holds the caption
    bool pressed = false;
    bool hot = false;
};

// Paints the header columns of a file list in the list's header colours: a shaded background
// that darkens under the mouse and more while pressed, and on the name column a ".ext" at the
// right that announces the extensions shown there. A list's header takes it as its column
// painter (TEasyHeader::SetColumnPainter). Main thread only.
class TZelvoViewColumn : public TEasyColumnPainter
{
public:
    // The colour set is observed: the list owns both it and this painter.
    explicit TZelvoViewColumn(const TZelvoListViewColors &colors);

    // The header's painter calls: the header text colour, and PaintBkGnd on the column.
    void LoadTextFont(const TEasyColumnPaintInfo &info, QFont &font, QColor &color) override;
    void PaintBackground(QPainter &canvas, const TEasyColumnPaintInfo &info) override;

    // The canvas takes the header's font with the header text colour.
    void LoadTextFont(QPainter &canvas, const QFont &font) const;
    // The column's background and, on the name column, the ".ext" hint, measured in the
    // canvas's current font (LoadTextFont first).
    void PaintBkGnd(QPainter &canvas, const TZelvoColumnPaintInfo &column) const;

    // Where ".ext" goes in the label area: ending ExtHintGap pixels before its right edge,
    // centred and two pixels lower; an empty rectangle when the caption followed by ".ext" and
    // the gap do not fit.
    static QRect
    ExtHintRect(const QFontMetrics &metrics, const QString &caption, const QRect &labelRect);
    static constexpr int ExtHintGap = 18;
    // Shading offsets of a column under the mouse and of one being clicked.
    static constexpr int HotOffset = -25;
    static constexpr int PressedOffset = -50;

private:
    const TZelvoListViewColors &fColors;
};
