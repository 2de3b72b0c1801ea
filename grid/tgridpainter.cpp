/*
 * Paints a grid model in layers: lines first, then the four cell blocks, then the row focus frame
 * and the empty room past the last cell. Paint turns each axis into a list of pixel spans, builds
 * the cell rectangles from them and hands each cell with its state to the caller's cell painter.
 * DrawCellBackground and DrawCellHighlight supply the default looks that such a cell painter can
 * use, and they leave the painter's pen ready for the text that follows. Style choices go through
 * EffectiveStyle, so that the themed branches run only when there is a QStyle to call. Nothing is
 * kept between paints.
 */
#include "grid/tgridpainter.h"

#include "controls/aeropaint.h"
#include "grid/tgridcore.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>

#include <vector>

namespace {

// A cell's stretch on one axis, end exclusive and without its line.
struct TSpan
{
    int Index;
    int Start;
    // The line after the cell begins at End, so with a line width of 1 a 64 pixel cell at 0 has
    // End 64 and the next one starts at 65.
    int End;
};

// Shifts only the lightness, up or down. Just red, green and blue go in, so an alpha value of the
// colour is lost.
QColor stepped(const QColor &color, int lightness)
{
    const TColor c = RGBColor(color.red(), color.green(), color.blue());
    return QColor(ColorToQRgb(AdjustHLS(c, 0, lightness, 0)));
}

// The fixed cells, then the scrolling cells on screen (the last one perhaps cut).
void axisSpans(const TGridCore &core,
               const TGridAxisDrawInfo &axis,
               bool horz,
               std::vector<TSpan> &fixed,
               std::vector<TSpan> &scrolling)
{
    // The fixed cells are laid out from the edge of the viewport and are listed even where they
    // run past its extent.
    int pos = 0;
    for (int i = 0; i < axis.FixedCellCount; ++i) {
        const int extent = horz ? core.ColWidths(i) : core.RowHeights(i);
        // A hidden cell takes neither room nor a line: extents 20, 0 and 30 with a line width of 1
        // give the spans 0 to 20 and 21 to 51.
        if (extent <= 0)
            continue;
        fixed.push_back({i, pos, pos + extent});
        pos += extent + axis.EffectiveLineWidth;
    }
    // The scrolling cells start from the model's boundary, not from where the loop above stopped.
    pos = axis.FixedBoundary;
    // In pixel mode the columns move by pixels, so the first one may start left of the boundary:
    // boundary 30 and offset 12 give 18. Rows have no such offset.
    if (horz && core.PixelMode())
        pos -= core.ColOffset();
    // Only the start is tested against the extent, so the last cell keeps its full size: with
    // extent 100, a 64 pixel cell at 90 gives the span 90 to 154.
    for (int i = axis.FirstGridCell; i < axis.GridCellCount && pos < axis.GridExtent; ++i) {
        const int extent = horz ? core.ColWidths(i) : core.RowHeights(i);
        if (extent <= 0)
            continue;
        scrolling.push_back({i, pos, pos + extent});
        pos += extent + axis.EffectiveLineWidth;
    }
}

// Layout is always computed left to right and flipped here at the end. In a viewport 200 wide, a
// rectangle at x 10 with width 30 moves to x 160 and keeps its width.
QRect mirrored(const QRect &rect, bool rightToLeft, int width)
{
    if (!rightToLeft)
        return rect;
    return QRect(width - rect.x() - rect.width(), rect.y(), rect.width(), rect.height());
}

} // namespace

TGridDrawingStyle TGridPainter::EffectiveStyle(const TGridPaintStyle &style)
{
    if (style.DrawingStyle == gdsThemed && !style.Style)
        return gdsClassic;
    return style.DrawingStyle;
}

QColor TGridPainter::GridColor(const TGridPaintStyle &style)
{
    if (EffectiveStyle(style) == gdsThemed)
        return style.Palette.color(QPalette::Base);
    return style.Color;
}

QColor TGridPainter::FixedLineColor(const TGridPaintStyle &style)
{
    switch (EffectiveStyle(style)) {
    case gdsClassic:
        return Qt::black;
    case gdsGradient:
        return stepped(QColor(240, 240, 240), -45);
    case gdsThemed:
        return style.ThemedFixedLine;
    }
    // Reached only by a value outside the three cases, which then gets the classic colour.
    return Qt::black;
}

QColor TGridPainter::LineColor(const TGridPaintStyle &style)
{
    switch (EffectiveStyle(style)) {
    case gdsClassic:
        // Grey 192 lines would vanish on a grid of the same grey, so that one colour gets the
        // darker 128. The match is exact: a grid of 193 still gets 192 lines.
        return style.Color == QColor(192, 192, 192) ? QColor(128, 128, 128) : QColor(192, 192, 192);
    case gdsGradient:
        return QColor(240, 240, 240);
    case gdsThemed:
        return style.ThemedLine;
    }
    return QColor(192, 192, 192);
}

// The lines must go down before the cells. The gradient background and the themed highlight reach
// past their cell on purpose and have to cover the lines there; drawn the other way round, the
// lines would cut through them.
void TGridPainter::Paint(QPainter &painter,
                         const TGridCore &core,
                         const TGridPaintStyle &style,
                         const QRegion &clip,
                         TGridCellPainter &cells)
{
    const TGridDrawInfo info = core.CalcDrawInfo();
    const int width = core.ViewportSize().width();
    const bool rtl = core.RightToLeft();
    const TGridOptions options = core.Options();
    const TGridDrawingStyle drawing = EffectiveStyle(style);
    const QColor gridColor = GridColor(style);

    std::vector<TSpan> fixedCols, scrollCols, fixedRows, scrollRows;
    // Just a reservation to save reallocations; the vectors still grow if an axis yields more
    // spans.
    const int scratch = std::max(core.VisibleColCount(), core.VisibleRowCount()) + 3;
    fixedCols.reserve(scratch);
    scrollCols.reserve(scratch);
    fixedRows.reserve(scratch);
    scrollRows.reserve(scratch);
    axisSpans(core, info.Horz, true, fixedCols, scrollCols);
    axisSpans(core, info.Vert, false, fixedRows, scrollRows);

    // Lines: one call per block. A line lies after its cell, as wide as the axis's line width;
    // with the block's option off it keeps its width in the block's background.
    auto drawLines = [&](bool fixedBlock) {
        const int vw = info.Horz.EffectiveLineWidth;
        const int hw = info.Vert.EffectiveLineWidth;
        std::vector<QLineF> vertical;
        std::vector<QLineF> horizontal;
        // Collects the line behind each span from top to bottom, or none when the axis has no line
        // width or the stretch is empty.
        auto addVertical = [&](const std::vector<TSpan> &spans, int top, int bottom) {
            if (vw <= 0 || bottom <= top)
                return;
            for (const TSpan &s : spans) {
                // The middle of the line, since a pen spreads evenly to both sides: End 64 and
                // width 1 give 64.5, which is pixel column 64. Mirrored in a width of 200 it
                // becomes 135.5, just left of the cell that then starts at 136.
                const qreal x = s.End + vw / 2.0;
                const qreal mx = rtl ? width - x : x;
                vertical.emplace_back(mx, top, mx, bottom);
            }
        };
        auto addHorizontal = [&](const std::vector<TSpan> &spans, int left, int right) {
            if (hw <= 0 || right <= left)
                return;
            for (const TSpan &s : spans) {
                const qreal y = s.End + hw / 2.0;
                // Mirroring swaps the ends, so they are exchanged to keep the smaller x first: 0
                // to 130 in a width of 200 becomes 70 to 200.
                if (rtl)
                    horizontal.emplace_back(width - right, y, width - left, y);
                else
                    horizontal.emplace_back(left, y, right, y);
            }
        };
        // The fixed block is L-shaped. Lines of fixed columns run down the whole grid and lines of
        // fixed rows across it, while those of the scrolling cells cover only the stretch inside
        // the fixed rows or columns.
        if (fixedBlock) {
            addVertical(fixedCols, 0, info.Vert.GridBoundary);
            addVertical(scrollCols, 0, info.Vert.FixedBoundary);
            addHorizontal(fixedRows, 0, info.Horz.GridBoundary);
            addHorizontal(scrollRows, 0, info.Horz.FixedBoundary);
        } else {
            addVertical(scrollCols, info.Vert.FixedBoundary, info.Vert.GridBoundary);
            addHorizontal(scrollRows, info.Horz.FixedBoundary, info.Horz.GridBoundary);
        }
        const QColor lineColor = fixedBlock ? FixedLineColor(style) : LineColor(style);
        // Colour of the gap when a line option is off. Only the classic look gives its fixed cells
        // a colour of their own here; the gradient and themed looks use the grid colour.
        const QColor background
            = fixedBlock && drawing == gdsClassic ? style.FixedColor : gridColor;
        const bool vOn = options & (fixedBlock ? goFixedVertLine : goVertLine);
        const bool hOn = options & (fixedBlock ? goFixedHorzLine : goHorzLine);
        // Strokes even with the option off, as no cell rectangle includes the gap and it would
        // otherwise keep whatever was there before.
        auto stroke = [&](const std::vector<QLineF> &lines, int lineWidth, bool on) {
            if (lines.empty())
                return;
            QPen pen(on ? lineColor : background);
            pen.setWidth(lineWidth);
            // Flat caps end exactly at the given points; square ones would add half a line width
            // at both ends and run into the neighbouring block.
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::MiterJoin);
            painter.setPen(pen);
            painter.drawLines(lines.data(), int(lines.size()));
        };
        // Horizontal lines come second and so win where the two cross, which shows when just one
        // of the two options is on.
        stroke(vertical, info.Horz.EffectiveLineWidth, vOn);
        stroke(horizontal, info.Vert.EffectiveLineWidth, hOn);
    };

    // Paired with the restore at the very end, so the caller gets its painter back unchanged. The
    // hint also holds for the cell painter's calls, as their saves nest inside this one.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    drawLines(true);
    drawLines(false);

    const TGridRect selection = core.Selection();
    const TGridCoord current = core.Current();
    const THotTrackCellInfo hot = core.HotTrackCell();
    // The current cell may be left out only when editing is allowed and an editor is really there
    // to cover it.
    const bool editorCovers = (options & goEditing) && style.EditorShown;

    // Draws the cells where the given rows and columns meet. Within a row the cells go by rising
    // index, so a later cell covers what an earlier one painted beyond its edge.
    auto drawBlock
        = [&](const std::vector<TSpan> &cols, const std::vector<TSpan> &rows, bool fixed) {
              for (const TSpan &r : rows) {
                  for (const TSpan &c : cols) {
                      const QRect cell = mirrored(
                          QRect(c.Start, r.Start, c.End - c.Start, r.End - r.Start), rtl, width);
                      // Only a filter: the painter is not clipped to this region, and a cell that
                      // touches it is painted in full.
                      if (!clip.intersects(cell))
                          continue;
                      TGridDrawState state;
                      if (fixed) {
                          state |= gdFixed;
                          // The pressed look does not depend on the hot-track option, so a cell
                          // can be pressed without being hot.
                          if (hot.Coord.X == c.Index && hot.Coord.Y == r.Index) {
                              if (options & goFixedHotTrack)
                                  state |= gdHotTrack;
                              if (hot.Pressed)
                                  state |= gdPressed;
                          }
                      }
                      const bool isCurrent = c.Index == current.X && r.Index == current.Y;
                      // Without the focus the current cell has no gdFocused, and the highlight
                      // test below then treats it like any other selected cell.
                      if (isCurrent && style.Focused)
                          state |= gdFocused;
                      // Fixed cells never count as selected, even if the selection's coordinates
                      // include them.
                      if (!fixed && selection.Contains(c.Index, r.Index)) {
                          state |= gdSelected;
                          if (options & goRowSelect)
                              state |= gdRowSelected;
                      }
                      // Background, contents and focus frame are all skipped under the editor.
                      if (isCurrent && editorCovers)
                          continue;
                      // Clip, font and pen are set per cell and undone by the restore, so nothing
                      // a cell painter changes reaches the next cell. The clip intersects, keeping
                      // any limit the caller has set.
                      painter.save();
                      painter.setClipRect(cell, Qt::IntersectClip);
                      // With default drawing off the cell painter gets only PaintCell, with no
                      // font set and no background laid.
                      if (style.DefaultDrawing) {
                          painter.setFont(style.Font);
                          // The focused cell is highlighted only if one of the two options asks
                          // for it. With three cells selected and neither option on, two get the
                          // highlight and the focused one a plain background with a focus frame.
                          if ((state & gdSelected)
                              && (!(state & gdFocused)
                                  || (options & (goDrawFocusSelected | goRowSelect))))
                              cells.PaintCellHighlight(painter, cell, state, c.Index, r.Index);
                          else
                              cells.PaintCellBackground(painter,
                                                        cell,
                                                        fixed ? style.FixedColor : gridColor,
                                                        state,
                                                        c.Index,
                                                        r.Index);
                      }
                      // Must follow the background inside the same save, because the pen chosen
                      // there is still set. A pressed cell's contents move one pixel right and
                      // down, but the clip rectangle set above does not move with them.
                      cells.PaintCell(painter,
                                      c.Index,
                                      r.Index,
                                      (state & gdPressed) ? cell.translated(1, 1) : cell,
                                      state);
                      painter.restore();
                      // Drawn after the contents so that they cannot hide the edge. A pressed cell
                      // is left out, since DrawCellBackground gives it the opposite, sunken edge.
                      if (fixed && !(state & gdPressed) && style.DefaultDrawing && style.Ctl3D
                          && drawing == gdsClassic) {
                          // A raised inner edge on the sides that carry fixed lines.
                          painter.save();
                          const QRect e = cell;
                          if (options & goFixedHorzLine) {
                              painter.setPen(style.Light);
                              painter.drawLine(e.left(), e.top(), e.right(), e.top());
                              painter.setPen(style.Shadow);
                              painter.drawLine(e.left(), e.bottom(), e.right(), e.bottom());
                          }
                          // These come after the horizontal edges and take the corners: with both
                          // options on, the top right pixel is Shadow and the bottom left one
                          // Light.
                          if (options & goFixedVertLine) {
                              painter.setPen(style.Light);
                              painter.drawLine(e.left(), e.top(), e.left(), e.bottom());
                              painter.setPen(style.Shadow);
                              painter.drawLine(e.right(), e.top(), e.right(), e.bottom());
                          }
                          painter.restore();
                      }
                      // With row selection a single frame round the row replaces this one, and an
                      // editor that is always shown needs none.
                      if ((state & gdFocused) && style.DefaultDrawing && !(options & goRowSelect)
                          && !((options & goEditing) && (options & goAlwaysShowEditor))) {
                          QRect focus = cell;
                          if (drawing == gdsThemed && style.ThemedFocusInset)
                              focus.adjust(1, 1, -1, -1);
                          // Tests the pointer and not the drawing style, since a classic or
                          // gradient grid may have a QStyle too.
                          if (style.Style) {
                              QStyleOptionFocusRect option;
                              option.rect = focus;
                              option.palette = style.Palette;
                              option.backgroundColor = gridColor;
                              option.state
                                  = QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
                              style.Style->drawPrimitive(
                                  QStyle::PE_FrameFocusRect, &option, &painter, style.Widget);
                          } else {
                              painter.save();
                              painter.setPen(QPen(style.Text, 1, Qt::DotLine));
                              painter.setBrush(Qt::NoBrush);
                              // A one pixel pen draws a rectangle one pixel wider and higher than
                              // its size, hence the shrinking; without it the frame would spill
                              // onto the lines.
                              painter.drawRect(focus.adjusted(0, 0, -1, -1));
                              painter.restore();
                          }
                      }
                  }
              }
          };
    // Corner, fixed rows, fixed columns, then the scrolling cells. Only the last call passes
    // false, so only its cells can become selected.
    drawBlock(fixedCols, fixedRows, true);
    drawBlock(scrollCols, fixedRows, true);
    drawBlock(fixedCols, scrollRows, true);
    drawBlock(scrollCols, scrollRows, false);

    // Comes after all blocks, otherwise the cells of the row would paint over the frame.
    if ((options & goRowSelect) && style.DefaultDrawing && style.Focused) {
        const QRect row = core.GridRectToScreenRect(selection, false);
        if (!row.isEmpty()) {
            painter.save();
            if (style.Style) {
                QStyleOptionFocusRect option;
                option.rect = row;
                option.palette = style.Palette;
                option.state = QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
                style.Style->drawPrimitive(
                    QStyle::PE_FrameFocusRect, &option, &painter, style.Widget);
            } else {
                painter.setPen(QPen(style.Text, 1, Qt::DotLine));
                painter.drawRect(row.adjusted(0, 0, -1, -1));
            }
            painter.restore();
        }
    }

    // The room right of and below the last cell.
    const int height = core.ViewportSize().height();
    // This part ends at the last row and the one below takes the full width, so they do not
    // overlap. In a 400 by 300 viewport with boundaries 250 and 180, they are 150 by 180 and 400
    // by 120.
    const QRect right = mirrored(
        QRect(info.Horz.GridBoundary, 0, width - info.Horz.GridBoundary, info.Vert.GridBoundary),
        rtl,
        width);
    const QRect below(0, info.Vert.GridBoundary, width, height - info.Vert.GridBoundary);
    // Cells that reach or pass the viewport's edge leave a width of zero or less; the rectangle is
    // then invalid and nothing is filled.
    if (right.isValid() && clip.intersects(right))
        painter.fillRect(right, gridColor);
    if (below.isValid() && clip.intersects(below))
        painter.fillRect(below, gridColor);
    painter.restore();
}

// Each path ends by setting the pen for the cell's text, which PaintCell relies on. The colour
// given is used only by the plain fill at the end; fixed cells in the themed and gradient looks
// ignore it.
void TGridPainter::DrawCellBackground(QPainter &painter,
                                      const TGridCore &core,
                                      const TGridPaintStyle &style,
                                      const QRect &rect,
                                      const QColor &color,
                                      TGridDrawState state,
                                      int col,
                                      int row)
{
    const TGridDrawingStyle drawing = EffectiveStyle(style);
    const TGridOptions options = core.Options();
    painter.setPen(style.Text);
    if ((state & gdFixed) && drawing == gdsThemed) {
        QStyleOptionHeader option;
        option.rect = rect;
        option.palette = style.Palette;
        option.state = QStyle::State_Enabled | QStyle::State_Raised | QStyle::State_Horizontal;
        if (state & gdHotTrack)
            option.state |= QStyle::State_MouseOver;
        if (state & gdPressed)
            option.state |= QStyle::State_Sunken;
        option.position = QStyleOptionHeader::Middle;
        option.orientation = Qt::Horizontal;
        style.Style->drawControl(QStyle::CE_HeaderSection, &option, &painter, style.Widget);
        // Headers take their text colour from the palette, to match what the QStyle has just
        // drawn.
        painter.setPen(style.Palette.color(QPalette::ButtonText));
        return;
    }
    if ((state & gdFixed) && drawing == gdsGradient) {
        QColor start = style.GradientStartColor;
        QColor end = style.GradientEndColor;
        // Pressing turns the gradient upside down: the default white to 213 becomes 213 to white.
        // The hot-track step lightens both ends and can add to it.
        if (state & gdPressed)
            std::swap(start, end);
        if (state & gdHotTrack) {
            start = stepped(start, 19);
            end = stepped(end, 19);
        }
        // Over the line gap when the fixed lines are off.
        QRect area = rect;
        if (!(options & goFixedVertLine))
            area.setRight(area.right() + 1);
        if (!(options & goFixedHorzLine))
            area.setBottom(area.bottom() + 1);
        // The clip Paint has set to the cell would cut off the extra pixel. It stays off until the
        // caller restores the painter, which Paint does after the contents are drawn.
        painter.setClipping(false);
        QLinearGradient gradient(area.topLeft(), area.bottomLeft());
        gradient.setColorAt(0, start);
        gradient.setColorAt(1, end);
        painter.fillRect(area, gradient);
        painter.setPen(style.Text);
        return;
    }
    // Serves the classic fixed cells and, in all three styles, the cells of the scrolling block.
    painter.fillRect(rect, color);
    if (state & gdPressed) {
        // A sunken inner edge.
        painter.setPen(style.Shadow);
        painter.drawLine(rect.left(), rect.top(), rect.right(), rect.top());
        painter.drawLine(rect.left(), rect.top(), rect.left(), rect.bottom());
        // Drawn after the Shadow lines, so Light takes the top right and bottom left corners.
        painter.setPen(style.Light);
        painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
        painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    }
    // Needed again because the pressed edge leaves the pen at Light.
    painter.setPen(style.Text);
}

// Like DrawCellBackground, leaves the pen set to the text colour that suits the look just painted.
void TGridPainter::DrawCellHighlight(QPainter &painter,
                                     const TGridCore &core,
                                     const TGridPaintStyle &style,
                                     const QRect &rect,
                                     TGridDrawState state,
                                     int col,
                                     int row)
{
    const TGridDrawingStyle drawing = EffectiveStyle(style);
    if (drawing == gdsThemed) {
        QRect item = rect;
        if (state & gdRowSelected) {
            // Each cell's panel reaches into its neighbours, so the row reads as one bar.
            const TGridDrawInfo info = core.CalcDrawInfo();
            // The first scrolling column on screen is not widened to the left, which keeps the
            // panel off the fixed columns, and the last column has no neighbour to its right. A
            // cell between them covering 100 to 163 gets a panel from 96 to 167.
            if (col > info.Horz.FirstGridCell)
                item.setLeft(item.left() - 4);
            if (col < core.ColCount() - 1)
                item.setRight(item.right() + 4);
        }
        // The widened panel reaches over the lines beside the cell.
        painter.save();
        painter.setClipping(false);
        // Laid under the style's own panel, so the highlight colour still shows where that panel
        // is translucent or draws nothing.
        painter.fillRect(item, style.Highlight);
        QStyleOptionViewItem option;
        option.rect = item;
        option.palette = style.Palette;
        // Active is set whether or not the grid has the focus, so the selection looks the same in
        // both cases.
        option.state = QStyle::State_Enabled | QStyle::State_Selected | QStyle::State_Active;
        option.showDecorationSelected = true;
        option.viewItemPosition = QStyleOptionViewItem::OnlyOne;
        style.Style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, &painter, style.Widget);
        painter.restore();
        // Has to follow the restore, which would bring back the old pen.
        painter.setPen(style.HighlightedText);
        return;
    }
    if (drawing == gdsGradient) {
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        // Both ends are lighter than the highlight colour, which itself serves as the frame; the
        // text therefore keeps its normal colour.
        gradient.setColorAt(0, stepped(style.Highlight, 45));
        gradient.setColorAt(1, stepped(style.Highlight, 10));
        painter.fillRect(rect, gradient);
        painter.setPen(style.Highlight);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        painter.setPen(style.Text);
        return;
    }
    painter.fillRect(rect, style.Highlight);
    painter.setPen(style.HighlightedText);
}
