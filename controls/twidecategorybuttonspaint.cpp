// How the category buttons paint themselves: the background, each category as a coloured frame
// with corners cut by two pixels, its expand glyph and caption, each button cell in its state;
// and the stand-alone frame painter. Frame edges are pixels: a frame (L, T, R, B) is filled up to
// R - 1 and B - 1, its outline runs on column R and row B.
#include "controls/twidecategorybuttons.h"

#include "controls/aeropaint.h"
#include "controls/icons/timagelist.h"

#include <QLoggingCategory>
#include <QPaintEvent>
#include <QPainter>

#include <exception>

Q_LOGGING_CATEGORY(lcCategoryButtons, "zelvo.categorybuttons")

namespace {

// QRect::right() is the last column inside the rectangle, one less than the edge the frame
// arithmetic here works with: for x 0 and width 10 it gives 9, while this gives 10.
int rightOf(const QRect &rect)
{
    return rect.x() + rect.width();
}

int bottomOf(const QRect &rect)
{
    return rect.y() + rect.height();
}

QColor qcolor(TColor color)
{
    return QColor::fromRgb(ColorToQRgb(ColorToRGB(color)));
}

// A filled 1 by 1 rectangle needs no pen, so the pen and brush set on the canvas stay as they
// were.
void setPixel(QPainter &canvas, int x, int y, TColor color)
{
    canvas.fillRect(x, y, 1, 1, qcolor(color));
}

// A line from (x1, y1) to (x2, y2) with the end point left out, as the platform draws it.
void lineTo(QPainter &canvas, int x1, int y1, int x2, int y2, TColor color)
{
    canvas.setPen(qcolor(color));
    // Only upright and level lines are handled: when the x values differ, y2 alone decides nothing
    // but the end row, so callers pass the same y twice. From x 4 to x 9 the pixels 4 to 8 are
    // set.
    if (x1 == x2)
        canvas.drawLine(x1, y1, x2, y2 > y1 ? y2 - 1 : y2 + 1);
    else
        canvas.drawLine(x1, y1, x2 > x1 ? x2 - 1 : x2 + 1, y2);
}

void fillFrame(QPainter &canvas,
               const QRect &frame,
               bool gradient,
               bool horizontal,
               TColor base,
               TColor gradientColor)
{
    // With gradient off, gradientColor and horizontal are ignored, so callers can pass them
    // unconditionally.
    if (gradient)
        GradientFillRect(canvas, frame, base, gradientColor, horizontal);
    else
        FillSolidRect(canvas, frame, base);
}

// Paints three pixels at each corner, the corner itself and its neighbour on either side, back in
// the surrounding colour. Left and right take separate colours because a background gradient
// running sideways does not look the same at both ends. The right and bottom pixels lie on column
// r and row b, which the fill does not reach but the outline uses.
void cutCorners(QPainter &canvas, const QRect &frame, TColor leftColor, TColor rightColor)
{
    const int l = frame.left(), t = frame.top(), r = rightOf(frame), b = bottomOf(frame);
    for (const QPoint &p : {QPoint(l, t),
                            QPoint(l + 1, t),
                            QPoint(l, t + 1),
                            QPoint(l, b),
                            QPoint(l + 1, b),
                            QPoint(l, b - 1)})
        setPixel(canvas, p.x(), p.y(), leftColor);
    for (const QPoint &p : {QPoint(r, t),
                            QPoint(r - 1, t),
                            QPoint(r, t + 1),
                            QPoint(r, b),
                            QPoint(r - 1, b),
                            QPoint(r, b - 1)})
        setPixel(canvas, p.x(), p.y(), rightColor);
}

void outline(QPainter &canvas, const QRect &frame, TColor color)
{
    const int l = frame.left(), t = frame.top(), r = rightOf(frame), b = bottomOf(frame);
    // The first point is repeated at the end to close the loop. Each corner is cut by a diagonal:
    // from (r - 2, t) to (r, t + 2) the line passes (r - 1, t + 1), which leaves the three pixels
    // set by cutCorners outside the outline. Changing the 2 here means changing the pixel lists
    // there as well.
    const QPoint points[] = {{l + 2, t},
                             {r - 2, t},
                             {r, t + 2},
                             {r, b - 2},
                             {r - 2, b},
                             {l + 2, b},
                             {l, b - 2},
                             {l, t + 2},
                             {l + 2, t}};
    canvas.setPen(qcolor(color));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPolyline(points, int(std::size(points)));
}

// The plus/minus box, or two chevrons pointing down (collapsed) or up, from the origin.
void drawExpandGlyph(QPainter &canvas, int ox, int oy, bool plusMinus, bool collapsed)
{
    if (plusMinus) {
        // The box is 9 pixels wide, so its middle is offset 4. The bar covers offsets 2 to 6
        // because lineTo leaves out the end point, which leaves two pixels free on both sides; the
        // upright stroke that turns minus into plus is placed the same way.
        const int x = ox + 2, y = oy + 2;
        FillSolidRect(canvas, QRect(x, y, 9, 9), clWindow);
        DrawRectangleOutline(canvas, QRect(x, y, 9, 9), clBtnShadow);
        lineTo(canvas, x + 2, y + 4, x + 7, y + 4, clWindowText);
        if (collapsed)
            lineTo(canvas, x + 4, y + 2, x + 4, y + 7, clWindowText);
        return;
    }
    // Rows of a chevron pointing down, as offsets from its corner (c, d).
    static const std::vector<std::vector<int>> down = {{-1, 0, 4, 5}, {0, 1, 3, 4}, {1, 2, 3}, {2}};
    // Each chevron is four rows high and the second starts five rows below the first, so one empty
    // row separates them: rows 2 to 5 and 7 to 10 from oy.
    for (int d : {oy + 2, oy + 7}) {
        const int c = ox + 4;
        for (int row = 0; row < 4; ++row) {
            // An expanded category reads the table from its last row, so the single tip pixel
            // comes first and the chevron points up.
            const auto &xs = down[size_t(collapsed ? row : 3 - row)];
            for (int dx : xs)
                setPixel(canvas, c + dx, d + row, clBtnShadow);
        }
    }
}

// The two flows treat a collapsed category in opposite ways: in horizontal flow collapsing always
// turns the caption, in vertical flow it always keeps it level. The vertical caption option
// decides only while the category is open. DrawCategory also passes true for an empty category,
// DrawCategoryPanel passes the collapsed flag alone.
bool captionTurned(TWideCatButtonFlow flow, TWideCatButtonOptions options, bool collapsedOrEmpty)
{
    const bool vcc = options & boVerticalCategoryCaptions;
    if (flow == cbfHorizontal)
        return vcc || collapsedOrEmpty;
    return vcc && !collapsedOrEmpty;
}

// The caption in the measure of bounds, turned to run upwards or not; only when more than 20
// pixels are free for it.
void drawCaption(QPainter &canvas,
                 const QRect &bounds,
                 bool turned,
                 bool bold,
                 TColor textColor,
                 const QString &caption,
                 int leftInset,
                 int topInset)
{
    // The bold font, the pen and above all the translation and rotation below must not reach the
    // glyphs and button cells painted afterwards, so the painter state is saved here and restored
    // on the way out.
    canvas.save();
    QFont font = canvas.font();
    font.setBold(bold);
    canvas.setFont(font);
    // Measured after the bold setting is applied, since bold text is usually wider and the eliding
    // and centring below depend on these widths.
    const QFontMetrics metrics(font);
    const int tw = metrics.horizontalAdvance(caption);
    // The free length runs along the text, so a turned caption uses the height. A level caption in
    // bounds 35 wide has 20 pixels and is dropped; at 36 it has 21 and is drawn.
    const int avail = turned ? bounds.height() - 16 : bounds.width() - 15;
    if (avail > 20) {
        canvas.setPen(qcolor(textColor));
        const QString text = metrics.elidedText(caption, Qt::ElideRight, avail);
        const QRect textRect(0, 0, avail, metrics.height());
        if (turned) {
            // The origin moves to the lower end of the bounds, and after the quarter turn x runs
            // upwards from there. The offset centres the caption: height 116 gives avail 100, and
            // a text 60 wide starts 20 pixels above the bottom. A caption longer than avail would
            // give a negative offset, so at least 2 is kept.
            canvas.translate(bounds.left() + 1, bottomOf(bounds) - std::max(2, (avail - tw) / 2));
            canvas.rotate(-90);
        } else {
            canvas.translate(bounds.left() + leftInset, bounds.top() + topInset);
        }
        canvas.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    }
    canvas.restore();
}

// Empty unless set. DrawCategoryPanel calls it between the fill and the corners, inside its try
// block, so an exception thrown by the hook takes the same path as a real painting failure.
std::function<void()> gPanelFaultHook;

} // namespace

// The hook is shared by the whole process and stays until it is replaced; passing an empty
// function switches it off.
void SetDrawCategoryPanelFaultHook(std::function<void()> hook)
{
    gPanelFaultHook = std::move(hook);
}

void TWideCategoryButtons::paintEvent(QPaintEvent *event)
{
    // The exposed region is not consulted: Paint goes over the whole client area each time.
    Q_UNUSED(event);
    QPainter canvas(viewport());
    Paint(canvas);
}

void TWideCategoryButtons::Paint(QPainter &canvas)
{
    const QRect client(0, 0, clientWidth(), clientHeight());
    // drawCaption derives its font from the one on the canvas and DrawButton measures with it, so
    // it has to be set before any category is drawn.
    canvas.setFont(font());
    if (fBackgroundGradientColor == clNone)
        FillSolidRect(canvas, client, fColor);
    else
        GradientFillRect(canvas,
                         client,
                         fColor,
                         fBackgroundGradientColor,
                         fBackgroundGradientDirection == TGradientDirection::gdHorizontal);
    // Start() and End() are positions along the flow before scrolling. The search finds the first
    // category that still reaches the offset: with offset 100, one that runs from 80 to 190 is the
    // first drawn, and it begins at position -20, partly scrolled out.
    const int offset = scrollOffset();
    int first = -1;
    for (int i = 0; i < fButtonCategories->Count() && first < 0; ++i) {
        if (fButtonCategories->Items(i)->End() >= offset)
            first = i;
    }
    // Either there are no categories or all of them end before the offset; the background is then
    // the whole picture.
    if (first < 0)
        return;
    const int extent = flowExtent();
    int p = fButtonCategories->Items(first)->Start() - offset;
    // Later positions are summed up from categorySize rather than read from Start(), and the walk
    // ends at the first category that would begin beyond the visible extent.
    for (int i = first; i < fButtonCategories->Count() && p <= extent; ++i) {
        TWideButtonCategory *category = fButtonCategories->Items(i);
        DrawCategory(category, canvas, p);
        p += categorySize(category);
    }
}

// Paints one category at startingPos along the flow. GetCategoryBounds supplies bounds for the
// frame and caption and area for the grid of cells. The fill has to come first, because the corner
// pixels and the outline lie partly on top of it, and the buttons come last.
void TWideCategoryButtons::DrawCategory(TWideButtonCategory *category,
                                        QPainter &canvas,
                                        int startingPos)
{
    QRect bounds, area;
    GetCategoryBounds(category, startingPos, bounds, area);
    const TColor base = category->Color() == clNone ? fColor : category->Color();
    const int count = category->Items()->Count();
    // An empty category is framed and captioned like a collapsed one, although its Collapsed flag
    // may be off.
    const bool collapsedOrEmpty = category->Collapsed() || count == 0;
    // The frame may shrink to a strip around the caption, but the caption is still laid out in the
    // full bounds, so the option does not change how much text fits.
    QRect frame = bounds;
    if ((fButtonOptions & boCaptionOnlyBorder) && vertical() && !collapsedOrEmpty) {
        if (fButtonOptions & boVerticalCategoryCaptions)
            frame.setWidth(fCollapsedHeight + 5);
        else
            frame.setHeight(fCollapsedHeight + 5);
    }
    const TColor gradient
        = category->GradientColor() == clNone ? fColor : category->GradientColor();
    fillFrame(canvas,
              frame,
              fButtonOptions & boGradientFill,
              fGradientDirection == TGradientDirection::gdHorizontal,
              base,
              gradient);
    cutCorners(canvas,
               frame,
               fColor,
               fBackgroundGradientColor == clNone ? fColor : fBackgroundGradientColor);
    outline(canvas, frame, Darker(base, 10));
    // The buttons of a collapsed category are not painted, so the category itself shows that the
    // selection is inside it, by a darker rectangle starting one pixel inside the outline.
    if (category->Collapsed() && fSelectedItem && fSelectedItem->Category() == category)
        DrawRectangleOutline(
            canvas,
            RectFromEdges(frame.left() + 1, frame.top() + 1, rightOf(frame), bottomOf(frame)),
            Darker(base, 75));
    // An empty category gets no glyph, as it has nothing to expand.
    if (count > 0)
        drawExpandGlyph(canvas,
                        frame.left() + 2,
                        frame.top() + 2,
                        fButtonOptions & boUsePlusMinus,
                        category->Collapsed());
    drawCaption(canvas,
                bounds,
                captionTurned(fButtonFlow, fButtonOptions, collapsedOrEmpty),
                fButtonOptions & boBoldCaptions,
                category->TextColor(),
                category->Caption(),
                17,
                2);
    if (category->Collapsed())
        return;

    // With full-size buttons in vertical flow a cell takes the client width less the side buffer,
    // whatever fButtonWidth says.
    const int cellWidth = vertical() && (fButtonOptions & boFullSize)
                              ? clientWidth() - fSideBufferSize
                              : fButtonWidth;
    const int areaRight = rightOf(area);
    int x = area.left();
    int y = area.top();
    for (int i = 0; i < count; ++i) {
        // y never decreases in this loop, so once a row starts below the client area the remaining
        // buttons do too.
        if (vertical() && y > clientHeight())
            break;
        TWideButtonItem *button = category->Items()->Items(i);
        // Cells that lie wholly above or to the left are not painted, but x and y still advance
        // below, so the positions of the later buttons stay right.
        if (y + fButtonHeight >= 0 && x + cellWidth >= 0) {
            TWideButtonDrawState state = 0;
            // The pressed look needs the button to be hot as well, so a pressed button stops
            // looking pressed when it is no longer the hot one.
            if (button == fHotButton) {
                state |= bdsHot;
                if (button == fDownButton)
                    state |= bdsDown;
            }
            // Selection hides the focus mark, and no focus mark is set while a button is held down
            // or the control lacks the focus.
            if (button == fSelectedItem)
                state |= bdsSelected;
            else if (button == fFocusedItem && hasFocus() && !fDownButton)
                state |= bdsFocused;
            // At most one insertion flag is set for a button, so DrawButton has a single bar to
            // place.
            if (button == fInsertTop)
                state |= bdsInsertTop;
            else if (button == fInsertBottom)
                state |= bdsInsertBottom;
            else if (button == fInsertRight)
                state |= bdsInsertRight;
            else if (button == fInsertLeft)
                state |= bdsInsertLeft;
            DrawButton(button, canvas, QRect(x, y, cellWidth, fButtonHeight), state);
        }
        x += cellWidth;
        // Wraps when the next cell would not fit whole: in an area from 0 to 100 with cells 40
        // wide, the third would end at 120, so it starts the next row. As the test comes after
        // drawing, a cell wider than the area still gets a row of its own.
        if (x + cellWidth > areaRight) {
            x = area.left();
            y += fButtonHeight;
        }
    }
}

void TWideCategoryButtons::DrawButton(TWideButtonItem *button,
                                      QPainter &canvas,
                                      const QRect &rect,
                                      TWideButtonDrawState state)
{
    // This handler replaces the whole painting, so the before, icon, text and after handlers are
    // not called either.
    if (OnDrawButton) {
        OnDrawButton(this, button, canvas, rect, state);
        return;
    }
    if (OnBeforeDrawButton)
        OnBeforeDrawButton(this, button, canvas, rect, state);
    // The painted face is one pixel smaller on each side than the cell, which leaves a gap of two
    // pixels between neighbours. The handlers for the button and its icon get the full cell
    // instead.
    const QRect r = rect.adjusted(1, 1, -1, -1);
    TColor fill;
    TColor frame;
    // Hot is tested before selected, so a button that is both gets the hot colour, darkened by 10
    // to stay distinguishable. Focus changes only the frame, which borrows the selected colour.
    if (state & bdsHot) {
        fill = (state & bdsSelected) ? Darker(fHotButtonColor, 10) : fHotButtonColor;
        frame = Darker(fill, 50);
    } else if (state & bdsSelected) {
        fill = fSelectedButtonColor;
        frame = Darker(fill, 50);
    } else {
        fill = fRegularButtonColor;
        frame = (state & bdsFocused) ? Darker(fSelectedButtonColor, 50)
                                     : Darker(fRegularButtonColor, 50);
    }
    // With clNone as the fill the background shows through, and the frame and the second focus
    // ring are left out too.
    if (fill != clNone) {
        FillSolidRect(canvas, r, fill);
        DrawRectangleOutline(canvas, r, frame);
        if (state & bdsFocused)
            DrawRectangleOutline(canvas, r.adjusted(1, 1, -1, -1), frame);
    }
    const bool down = state & bdsDown;
    const int textHeight = QFontMetrics(canvas.font()).height();
    int x = r.left() + ((fButtonOptions & boFullSize) ? 8 : 4);
    // Centres the line in the face: height 22 and text 16 give an offset of 3. A font taller than
    // the face starts at its top instead of above it.
    int textTop = std::max(r.top(), r.top() + (r.height() - textHeight) / 2);
    // A pressed button moves its contents one pixel right and down. The icon inherits the shift to
    // the right through x, but its top is computed separately and adds the pixel itself.
    if (down) {
        ++x;
        ++textTop;
    }
    int textOffset = 0;
    if (OnDrawIcon) {
        OnDrawIcon(this, button, canvas, rect, state, textOffset);
    } else if (fImages && button->ImageIndex() >= 0 && button->ImageIndex() < fImages->Count()) {
        const int top = std::max(r.top(), r.top() + (r.height() - fImages->Height()) / 2);
        fImages->Draw(canvas, x - 1, top + (down ? 1 : 0), button->ImageIndex());
        textOffset = fImages->Width() + 1;
    }
    if (state & (bdsInsertLeft | bdsInsertTop | bdsInsertRight | bdsInsertBottom)) {
        const TColor bar = Darker(frame, 50);
        QRect mark;
        // Every bar is two pixels thick. The side bars fill the gap between cells: for cells 40
        // wide starting at 0 and 40, the right bar of the first and the left bar of the second
        // both cover columns 39 and 40. The next cell's face begins at 41 and does not paint over
        // them. The top and bottom bars overlap the face by one row.
        if (state & bdsInsertLeft)
            mark = RectFromEdges(r.left() - 2, r.top(), r.left(), bottomOf(r));
        else if (state & bdsInsertTop)
            mark = RectFromEdges(r.left(), r.top() - 1, rightOf(r), r.top() + 1);
        else if (state & bdsInsertRight)
            mark = RectFromEdges(rightOf(r), r.top(), rightOf(r) + 2, bottomOf(r));
        else
            mark = RectFromEdges(r.left(), bottomOf(r) - 1, rightOf(r), bottomOf(r) + 1);
        FillSolidRect(canvas, mark, bar);
    }
    if (fButtonOptions & boShowCaptions) {
        const QRect textRect
            = RectFromEdges(x + textOffset, textTop, rightOf(r) - 2, bottomOf(r) - 1);
        // The handler is called even when no width is left for text; only the built-in drawing
        // checks for that.
        if (OnDrawText) {
            OnDrawText(this, button, canvas, textRect, state);
        } else if (textRect.width() > 0) {
            canvas.setPen(qcolor(clBtnText));
            const QString text = canvas.fontMetrics().elidedText(
                button->Caption(), Qt::ElideRight, textRect.width());
            canvas.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        }
    }
    if (OnAfterDrawButton)
        OnAfterDrawButton(this, button, canvas, rect, state);
}

// Paints a category frame without a control: what DrawCategory reads from its members comes in as
// arguments, and the helpers are the same. Instead of button cells, an open panel gets a plain
// inner field.
void DrawCategoryPanel(QPainter &canvas,
                       const QRect &rect,
                       TWideCatButtonOptions options,
                       TWideCatButtonFlow flow,
                       bool collapsed,
                       TGradientDirection gradientDirection,
                       TColor color,
                       TColor gradientColor,
                       TColor backColor,
                       TColor textColor,
                       const QString &caption)
{
    canvas.save();
    try {
        const int l = rect.left(), t = rect.top(), r = rightOf(rect), b = bottomOf(rect);
        // The outline runs on the right and bottom edges of this frame, so the insets keep it
        // inside rect, on column r - 3 and row b - 2.
        const QRect captionFrame = RectFromEdges(l + 2, t + 1, r - 3, b - 2);
        QRect frame = captionFrame;
        if ((options & boCaptionOnlyBorder) && flow == cbfVertical && !collapsed) {
            if (options & boVerticalCategoryCaptions)
                frame.setWidth(21);
            else
                frame.setHeight(21);
        }
        fillFrame(canvas,
                  frame,
                  options & boGradientFill,
                  gradientDirection == TGradientDirection::gdHorizontal,
                  color,
                  gradientColor);
        if (gPanelFaultHook)
            gPanelFaultHook();
        cutCorners(canvas, frame, backColor, backColor);
        outline(canvas, frame, Darker(color, 10));
        drawExpandGlyph(
            canvas, frame.left() + 2, frame.top() + 2, options & boUsePlusMinus, collapsed);
        // Laid out in captionFrame and not in the possibly shortened frame, so the caption keeps
        // its full measure.
        drawCaption(canvas,
                    captionFrame,
                    captionTurned(flow, options, collapsed),
                    options & boBoldCaptions,
                    textColor,
                    caption,
                    17,
                    2);
        // Painted last, because the field has to cover the category fill underneath.
        if (!collapsed) {
            const QRect inner = RectFromEdges(l + 5, t + 18, r - 5, b - 5);
            FillSolidRect(canvas, inner, backColor);
            DrawRectangleOutline(canvas, inner, Darker(backColor, 20));
        }
    } catch (const std::exception &error) {
        // The exception ends here, so the caller goes on painting; what was drawn before the
        // failure stays on the canvas.
        qCWarning(lcCategoryButtons) << "Painting a category panel failed:" << error.what();
    } catch (...) {
        qCWarning(lcCategoryButtons) << "Painting a category panel failed";
    }
    // Placed after the handlers so that both the normal and the failed path reach it.
    canvas.restore();
}
