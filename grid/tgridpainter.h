#pragma once

#include "grid/gridtypes.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRect>

class QPainter;
class QRegion;
class QStyle;
class QWidget;
class TGridCore;

// The colours and looks a paint reads, resolved by the view (or a test) beforehand.
struct TGridPaintStyle
{
    TGridDrawingStyle DrawingStyle = gdsClassic; // the style in effect
    QColor Color{255, 255, 255};                 // the grid colour
    QColor FixedColor{240, 240, 240};
    QColor GradientStartColor{255, 255, 255};
    QColor GradientEndColor{213, 213, 213};
    QColor Highlight{0, 120, 215};
    QColor HighlightedText{255, 255, 255};
    QColor Text{0, 0, 0};
    QColor Light{255, 255, 255};
    QColor Shadow{160, 160, 160};
    QColor ThemedFixedLine{160, 160, 160};
    QColor ThemedLine{220, 220, 220};
    QFont Font;
    bool Ctl3D = true;
    bool Focused = false; // the grid is the active control
    bool DefaultDrawing = true;
    bool EditorShown = false;     // the in-place editor covers the current cell
    bool ThemedFocusInset = true; // the themed focus frame sits 1 pixel inside the cell
    // The desktop's style for the themed look; without one the themed look paints as classic.
    QStyle *Style = nullptr;
    const QWidget *Widget = nullptr;
    QPalette Palette;
};

// What a paint asks of the grid for each cell: the overridable steps of the grid.
class TGridCellPainter
{
public:
    virtual ~TGridCellPainter() = default;
    virtual void PaintCellBackground(QPainter &painter,
                                     const QRect &rect,
                                     const QColor &color,
                                     TGridDrawState state,
                                     int col,
                                     int row)
        = 0;
    virtual void
    PaintCellHighlight(QPainter &painter, const QRect &rect, TGridDrawState state, int col, int row)
        = 0;
    virtual void
    PaintCell(QPainter &painter, int col, int row, const QRect &rect, TGridDrawState state)
        = 0;
};

// Renders a grid from its model into any painter: lines per block, the four cell blocks, the
// row-select focus frame and the area past the last cell. Only cells meeting clip are drawn.
class TGridPainter
{
public:
    static void Paint(QPainter &painter,
                      const TGridCore &core,
                      const TGridPaintStyle &style,
                      const QRegion &clip,
                      TGridCellPainter &cells);

    // The default backgrounds and highlights of the three styles.
    static void DrawCellBackground(QPainter &painter,
                                   const TGridCore &core,
                                   const TGridPaintStyle &style,
                                   const QRect &rect,
                                   const QColor &color,
                                   TGridDrawState state,
                                   int col,
                                   int row);
    static void DrawCellHighlight(QPainter &painter,
                                  const TGridCore &core,
                                  const TGridPaintStyle &style,
                                  const QRect &rect,
                                  TGridDrawState state,
                                  int col,
                                  int row);
    // The grid colour in effect: the themed style takes the palette's base colour.
    static QColor GridColor(const TGridPaintStyle &style);
    // The line colours of the fixed and the scrolling block.
    static QColor FixedLineColor(const TGridPaintStyle &style);
    static QColor LineColor(const TGridPaintStyle &style);
    static TGridDrawingStyle EffectiveStyle(const TGridPaintStyle &style);
};
