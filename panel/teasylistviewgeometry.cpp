// The list's geometry and painting: where an item's parts lie in each view, hit tests, making
// items visible, and the paint of the visible cells.
#include "panel/teasylistview.h"

#include "panel/teasydragselectmanager.h"
#include "panel/teasylistaccessible.h"

#include "controls/icons/timagelist.h"

#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

// ---- geometry

int TEasyListview::captionWidth(const TEasyItem *item, int column) const
{
    // Measures the full caption, before any shortening, so callers must cap the result by the room
    // they have.
    return QFontMetrics(fLook.font).horizontalAdvance(item->Caption(column));
}

// Works out the parts of one item from its cell, in the cell's own coordinates. HitTest,
// ItemGeometry and paintItem all come through here, so a change to a rectangle moves the drawing
// and the mouse response together.
TEasyItemGeometry TEasyListview::geometryIn(const TEasyItem *item, const QRect &cell) const
{
    TEasyItemGeometry g;
    g.cell = cell;
    const QFontMetrics metrics(fLook.font);
    const int line = metrics.height();
    auto square = [](const QPoint &centre, int size) {
        // The size is halved by integer division: a square of 48 around 100 runs from 76 to 123.
        return QRect(centre.x() - size / 2, centre.y() - size / 2, size, size);
    };
    auto imageSize = [this](TEasyImageSize size, int fallback) {
        const TImageList *list = ImageList(size);
        // A view without an image list still reserves a picture of the fallback size, so captions
        // keep their place.
        return list ? list->Height() : fallback;
    };
    switch (fView) {
    case elsReport:
    case elsReportThumb:
    case elsReportDetail: {
        int left = cell.left();
        int width = cell.width();
        // Without columns the whole cell serves as the first column. A hidden first column gets
        // width 0, which leaves no room for the label further down.
        if (fHeader->ColumnCount() > 0) {
            left = cell.left() + fHeader->ColumnLeft(0);
            width = fHeader->isSectionHidden(0) ? 0 : fHeader->ColumnWidth(0);
        }
        int size = 0;
        if (fView == elsReportThumb)
            size = cell.height() - 2 * Gap;
        else if (fView == elsReportDetail)
            size = fLargeImages ? fLargeImages->Height() : 0;
        else
            size = fSmallImages ? fSmallImages->Height() : 0;
        int textLeft = left + TextGap;
        if (size > 0) {
            g.icon = QRect(left + Gap, cell.top() + (cell.height() - size) / 2, size, size);
            // QRect::right is the last pixel inside, so + 1 gives the first one after the icon: an
            // icon 16 wide at 4 ends at 19, and the text gap starts at 20.
            textLeft = g.icon.right() + 1 + TextGap;
        }
        // Clamped at zero, as a narrow column can end before the text would even start.
        const int room = std::max(0, left + width - Gap - textLeft);
        int textWidth = metrics.horizontalAdvance(item->Caption(0));
        int lines = 1;
        if (fView == elsReportDetail) {
            const int details = DoItemGetTileDetailCount(item);
            for (int k = 0; k < details; ++k) {
                const int column = DoItemGetTileDetail(item, k);
                // The label must cover the widest of the caption and its detail lines, because all
                // of them share one rectangle.
                textWidth = std::max(textWidth, metrics.horizontalAdvance(item->Caption(column)));
            }
            lines += details;
        }
        const int height = fView == elsReportDetail ? lines * line : cell.height();
        // The label is only as wide as the text, so the empty rest of the column does not count as
        // a hit on it. The block of lines is centred in the cell.
        g.label = QRect(
            textLeft, cell.top() + (cell.height() - height) / 2, std::min(textWidth, room), height);
        // Without full row select the area is icon plus label, cut to the first column so its
        // padding cannot reach into a neighbour.
        g.clickSelect = fFullRowSelect
                            ? cell
                            : (g.icon | g.label.adjusted(-Gap, 0, Gap, 0))
                                  .intersected(QRect(left, cell.top(), width, cell.height()));
        // The edit area spans all the room, not just the text. paintItem takes 2 * Gap off its
        // width to get the room back, so the two must change together.
        g.edit = QRect(textLeft - Gap, g.label.top(), room + 2 * Gap, g.label.height());
        break;
    }
    case elsList: {
        const int size = fSmallImages ? fSmallImages->Height() : 0;
        int textLeft = cell.left() + TextGap;
        if (size > 0) {
            g.icon = QRect(cell.left() + Gap, cell.top() + (cell.height() - size) / 2, size, size);
            textLeft = g.icon.right() + 1 + TextGap;
        }
        const int room = std::max(0, cell.right() - Gap - textLeft);
        g.label = QRect(textLeft,
                        cell.top(),
                        std::min(metrics.horizontalAdvance(item->Caption(0)), room),
                        cell.height());
        // With no icon g.icon is a null rectangle, and uniting with it leaves just the padded
        // label.
        g.clickSelect = g.icon | g.label.adjusted(-Gap, 0, Gap, 0);
        g.edit = QRect(textLeft - Gap, cell.top(), room + 2 * Gap, cell.height());
        break;
    }
    case elsIcon: {
        const int size = imageSize(TEasyImageSize::Large, 32);
        // QRect::center rounds down for even widths, hence the + 1: in a cell from 0 to 99 the
        // centre is 49, and an icon of 32 then starts at 34 with 34 pixels free on either side.
        g.icon = QRect(cell.center().x() + 1 - size / 2, cell.top() + Gap, size, size);
        // The height is chosen so that the area ends exactly on the last row of the cell, with
        // three rows free below the icon.
        const QRect area(cell.left() + Gap,
                         g.icon.bottom() + 1 + 3,
                         cell.width() - 2 * Gap,
                         cell.bottom() - g.icon.bottom() - 3);
        const QRect bounds = metrics.boundingRect(
            area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, item->Caption(0));
        // A long caption can wrap to more lines than fit, so the bounds are cut to the area and
        // hits stay inside the cell.
        g.label = bounds.intersected(area);
        g.clickSelect = g.icon.adjusted(-Gap, -Gap, Gap, Gap) | g.label.adjusted(-Gap, 0, Gap, 0);
        g.edit = area;
        break;
    }
    case elsThumbnail: {
        g.icon = QRect(cell.center().x() + 1 - fThumbnailSize / 2,
                       cell.top() + 4,
                       fThumbnailSize,
                       fThumbnailSize);
        const QRect area(cell.left() + Gap, g.icon.bottom() + 1 + 4, cell.width() - 2 * Gap, line);
        // The thumbnail caption has a single line, so its width is capped by the area instead of
        // wrapping.
        const int width = std::min(metrics.horizontalAdvance(item->Caption(0)), area.width());
        g.label = QRect(area.center().x() + 1 - width / 2, area.top(), width, line);
        g.clickSelect = g.icon.adjusted(-Gap, -Gap, Gap, Gap) | g.label.adjusted(-Gap, 0, Gap, 0);
        g.edit = QRect(area.left(), area.top(), area.width(), cell.bottom() - area.top());
        break;
    }
    case elsTile: {
        const int size = imageSize(TEasyImageSize::ExtraLarge, 48);
        // The centre is placed so that the icon's left edge falls four pixels into the cell,
        // whatever its size.
        g.icon = square(QPoint(cell.left() + 4 + size / 2, cell.center().y()), size);
        const int textLeft = g.icon.right() + 1 + 6;
        const int room = std::max(0, cell.right() - Gap - textLeft);
        const int details = DoItemGetTileDetailCount(item);
        int width = metrics.horizontalAdvance(item->Caption(0));
        for (int k = 0; k < details; ++k)
            width = std::max(
                width, metrics.horizontalAdvance(item->Caption(DoItemGetTileDetail(item, k))));
        // More detail lines than the tile can hold do not push the label out of the cell;
        // paintItem likewise stops at the last line that fits.
        const int height = std::min((1 + details) * line, cell.height());
        g.label = QRect(
            textLeft, cell.top() + (cell.height() - height) / 2, std::min(width, room), height);
        g.clickSelect = g.icon.adjusted(-Gap, -Gap, Gap, Gap) | g.label.adjusted(-Gap, 0, Gap, 0);
        g.edit = QRect(textLeft - Gap, g.label.top(), room + 2 * Gap, g.label.height());
        break;
    }
    }
    return g;
}

// Turns a layout position into an item. The group number must be valid, as it is used unchecked;
// an index outside the shown items of the group gives null.
TEasyItem *TEasyListview::itemAt(int group, int index) const
{
    // The shown counts and first positions read below are only right once the indexes are rebuilt.
    ensureIndexes();
    const TEasyGroup *g = groups()[size_t(group)].get();
    if (index < 0 || index >= g->fShownCount)
        return nullptr;
    // Shown items of all groups lie in one run: index 3 of a group whose first shown item is at 10
    // is entry 13.
    return shown()[size_t(g->fFirstShown + index)];
}

// Narrows the point down from group to item to column to part, and returns early with whatever is
// known by then. Callers must therefore check hit.item before using the column or the parts.
TEasyHitInfo TEasyListview::HitTest(const QPoint &viewportPoint) const
{
    TEasyHitInfo hit;
    ensureLayout();
    // The layout works in content coordinates, so the scroll offset is added once here and content
    // is used for the tests against rectangles.
    const QPoint content = viewportPoint + scrollOffset();
    const TEasyCellHit cell = fLayout.CellAt(content);
    if (cell.group < 0 || cell.group >= GroupCount())
        return hit;
    hit.group = groups()[size_t(cell.group)].get();
    if (cell.onHeader) {
        hit.parts = fShowGroups ? TEasyHitInfo::OnGroupHeader : 0;
        return hit;
    }
    if (cell.index < 0)
        return hit;
    hit.item = itemAt(cell.group, cell.index);
    if (!hit.item)
        return hit;
    const TEasyItemGeometry g = geometryIn(hit.item, fLayout.CellRect(cell.group, cell.index));
    const bool report = IsReportView(fView);
    // The header is asked with the viewport x, not the content x, because scrollContentsBy already
    // gives it the horizontal scroll offset. Other views have just column 0.
    if (report && fHeader->ColumnCount() > 0)
        hit.column = fHeader->logicalIndexAt(viewportPoint.x());
    else
        hit.column = 0;
    if (hit.column == 0 || !report) {
        if (g.icon.contains(content))
            hit.parts |= TEasyHitInfo::OnIcon;
        if (g.label.contains(content))
            hit.parts |= TEasyHitInfo::OnLabel;
    } else if (hit.column > 0) {
        // The text of another column, where it is drawn.
        const int left = fHeader->ColumnLeft(hit.column);
        // These steps must match the text rectangle in paintItem, which keeps TextGap on both
        // sides. With a room of 90 and a text of 40, right alignment shifts the text by 50 and
        // centring by 25.
        const int room = std::max(0, fHeader->ColumnWidth(hit.column) - 2 * TextGap);
        const int width = std::min(captionWidth(hit.item, hit.column), room);
        const Qt::Alignment align = fHeader->Column(hit.column).alignment;
        int textLeft = left + TextGap;
        if (align & Qt::AlignRight)
            textLeft = left + TextGap + room - width;
        else if (align & Qt::AlignHCenter)
            textLeft = left + TextGap + (room - width) / 2;
        const QRect cellRect = g.cell;
        if (QRect(textLeft, cellRect.top(), width, cellRect.height()).contains(content))
            hit.parts |= TEasyHitInfo::OnLabel;
    }
    // Tested for any column, since with full row select the area is the whole cell and not just
    // the first column.
    if (g.clickSelect.contains(content))
        hit.parts |= TEasyHitInfo::OnClickSelect;
    return hit;
}

TEasyItemGeometry TEasyListview::ItemGeometry(TEasyItem *item) const
{
    // An item of another list has no place in this layout, so it gets empty rectangles, as does an
    // item that is not shown.
    if (!item || item->ListView() != this)
        return {};
    const QRect cell = contentCell(item);
    if (cell.isNull())
        return {};
    TEasyItemGeometry g = geometryIn(item, cell);
    // All five rectangles move by the same offset; a rectangle added to the geometry must be
    // translated here too.
    const QPoint offset = scrollOffset();
    g.cell.translate(-offset);
    g.icon.translate(-offset);
    g.label.translate(-offset);
    g.clickSelect.translate(-offset);
    g.edit.translate(-offset);
    return g;
}

QRect TEasyListview::ItemRect(TEasyItem *item) const
{
    if (!item || item->ListView() != this)
        return {};
    const QRect cell = contentCell(item);
    return cell.isNull() ? QRect() : contentToViewport(cell);
}

// Gives the cell in content coordinates, or a null rectangle for an item that is not shown, which
// callers use as the sign to stop.
QRect TEasyListview::contentCell(const TEasyItem *item) const
{
    ensureIndexes();
    // The index is read only after ensureIndexes, and a negative one means the item is left out of
    // the shown run.
    if (item->fShownIndex < 0)
        return {};
    ensureLayout();
    const TEasyGroup *group = item->fGroup;
    // The reverse of itemAt: the layout counts within a group, so the group's first shown position
    // is taken off.
    return fLayout.CellRect(group->fIndex, item->fShownIndex - group->fFirstShown);
}

// Scrolls along the layout's flow only, except for emvRemembered, which may move both bars. Items
// that are null, foreign or not shown leave the position alone.
void TEasyListview::MakeVisible(TEasyItem *item, TEasyMakeVisiblePos position)
{
    if (!item || item->ListView() != this)
        return;
    ensureIndexes();
    if (item->fShownIndex < 0)
        return;
    if (Updating()) {
        // Scroll ranges are stale until the update ends; the scroll bars would clamp.
        ensureLayout();
        updateScrollBars();
    }
    ensureLayout();
    const TEasyGroup *group = item->fGroup;
    const int index = item->fShownIndex - group->fFirstShown;
    const QRect cell = fLayout.CellRect(group->fIndex, index);
    // This position has its own rules and leaves here, so in the switch below only emvAuto arrives
    // at the shared branch.
    if (position == emvRemembered) {
        makeRemembered(item, cell);
        return;
    }
    const bool vertical = fLayout.Flow() == TEasyFlow::Vertical;
    QScrollBar *bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    const int view = vertical ? viewport()->height() : viewport()->width();
    int start = vertical ? cell.top() : cell.left();
    // The end lies one past the last pixel, which makes end - start the true size and end - view a
    // scroll value that just shows the cell.
    const int end = vertical ? cell.bottom() + 1 : cell.right() + 1;
    const int size = end - start;
    // The first line of a group brings its header along.
    if (vertical && index < fLayout.PerLine())
        start = fLayout.Start(group->fIndex);
    int value = bar->value();
    switch (position) {
    case emvTop:
        value = start;
        break;
    case emvMiddle:
        // With a start of 1000, a size of 20 and a view of 300 the value is 860, leaving 140
        // pixels before the cell and 140 after it.
        value = start - (view - size) / 2;
        break;
    case emvBottom:
        value = end - view;
        break;
    case emvRemembered:
    case emvAuto:
        // Moves as little as possible: a cell already in view keeps the value. For a cell from 400
        // to 420, a value of 0 and a view of 300, the new value is 120.
        if (start < value)
            value = start;
        else if (end > value + view)
            value = std::max(end - view, std::min(start, value));
        // When the group header and the cell do not fit together, the cell wins and the header
        // stays out of view.
        if (end - start > view)
            value = vertical ? cell.top() : cell.left();
        break;
    }
    // The bar clamps to its range, so values below zero or past the end, as emvMiddle can give
    // near either end, need no check here.
    bar->setValue(value);
}

void TEasyListview::InvalidateItem(TEasyItem *item)
{
    // ItemRect would force the indexes and the layout to be rebuilt, so a pending update or a
    // dirty state ends the call before that cost.
    if (!item || Updating() || fLayoutDirty || fCollection->fIndexDirty || !isVisible())
        return;
    const QRect rect = ItemRect(item);
    // An item that is not shown has an empty rectangle and asks for no repaint.
    if (!rect.isEmpty())
        viewport()->update(rect);
}

void TEasyListview::forEachItemIn(
    const QRect &contentRect, const std::function<void(TEasyItem *, const QRect &)> &visit) const
{
    // Cells are visited in content coordinates, so a caller with a viewport rectangle must add the
    // scroll offset first.
    ensureLayout();
    fLayout.ForEachCell(contentRect, [&](int group, int index, const QRect &cell) {
        if (TEasyItem *item = itemAt(group, index))
            visit(item, cell);
    });
}

// ---- painting

void TEasyListview::paintItem(QPainter &canvas,
                              TEasyItem *item,
                              const QRect &cell,
                              const QRect &clip)
{
    // Collects everything to draw in one paint record, lets DoItemPaintPrepare change it, then
    // draws it. The cell and the clip are both in content coordinates.
    const TEasyItemGeometry g = geometryIn(item, cell);
    const QFontMetrics metrics(fLook.font);
    const int line = metrics.height();
    TEasyItemPaint paint;
    paint.selectRect = g.clickSelect;
    paint.iconRect = g.icon;
    TEasyImageSize size = TEasyImageSize::Small;
    if (fView == elsIcon || fView == elsReportDetail)
        size = TEasyImageSize::Large;
    else if (fView == elsTile || fView == elsThumbnail || fView == elsReportThumb)
        size = TEasyImageSize::ExtraLarge;
    // The size chosen above only says which kind of list is asked for; the rectangle the image
    // goes into comes from geometryIn.
    paint.images = DoItemGetImageList(item, 0, size);
    paint.imageIndex = item->GetImageIndex(0, TEasyImageKind::Normal);
    paint.overlayIndex = item->GetOverlayIndex(0);
    paint.selected = item->Selected();
    paint.focused = item->Focused();
    // With hot tracking off no item is painted hot, even if fHot is still set.
    paint.hot = fHotTrack && item == fHot;
    paint.ghosted = item->Ghosted();
    paint.cut = item->Cut();
    paint.hilighted = item->Hilighted();
    paint.bold = item->Bold();
    paint.active = hasFocus();

    paint.hotTrackRect = fShowHotTrackRect && fHotTrack;
    paint.hotColumn = hotTrackColumn(0);
    // Match colouring is left out where the caption sits under a picture.
    const bool showMatch = !fSearch->Text().isEmpty() && fView != elsThumbnail && fView != elsTile;
    paint.match = showMatch ? item->QuickSearchMatch() : qmNone;
    // For texts other than the caption: first is false, so neither the file ellipsis nor the path
    // rule applies and the end is cut off.
    auto elided = [&](const QString &text, int width) {
        return shortened(metrics, text, width, false);
    };
    // The caption: shortened by the first column's rule, its match found where it is drawn.
    auto caption = [&](const QRect &rect, int flags, bool wrap) {
        // Wrapped captions go in unshortened, as they may take several lines. Outside the report
        // views the caption may always show hot tracking, as there is no column to forbid it.
        TEasyPaintText text{rect,
                            wrap ? item->Caption(0)
                                 : shortened(metrics, item->Caption(0), rect.width(), true),
                            flags,
                            IsReportView(fView) ? paint.hotColumn : true};
        int start = 0;
        int length = 0;
        // The search runs on the shortened text, because the positions must fit what is drawn; if
        // the ellipsis swallowed the match, nothing is marked.
        if (paint.match != qmNone && EasyFindFolded(text.text, fSearch->Text(), start, length)) {
            text.matchStart = start;
            text.matchLength = length;
        }
        paint.texts.append(text);
    };
    const int single = Qt::TextSingleLine | Qt::AlignVCenter;
    switch (fView) {
    case elsReport:
    case elsReportThumb:
    case elsReportDetail: {
        // Taking 2 * Gap off the edit width gives the full room for the text, whereas the label is
        // only as wide as the measured text.
        const QRect first(g.label.left(), g.label.top(), g.edit.width() - 2 * Gap, line);
        if (fView == elsReportDetail) {
            caption(first, single, false);
            const int details = DoItemGetTileDetailCount(item);
            for (int k = 0; k < details; ++k) {
                const QRect rect = first.translated(0, (k + 1) * line);
                paint.texts.append(
                    {rect,
                     elided(item->Caption(DoItemGetTileDetail(item, k)), rect.width()),
                     single,
                     false});
            }
        } else {
            caption(QRect(first.left(), cell.top(), first.width(), cell.height()), single, false);
        }
        if (fHeader->ColumnCount() > 0) {
            // Column 0 is skipped because the caption above has already covered it, wherever the
            // user has moved it.
            for (int column : fHeader->ColumnsInOrder()) {
                if (column == 0)
                    continue;
                const QRect rect(cell.left() + fHeader->ColumnLeft(column) + TextGap,
                                 cell.top(),
                                 fHeader->ColumnWidth(column) - 2 * TextGap,
                                 cell.height());
                // Columns without room for text or outside the repainted part are dropped before
                // the costly shortening.
                if (rect.width() <= 0 || rect.left() > clip.right() || rect.right() < clip.left())
                    continue;
                const TEasyColumn &definition = fHeader->Column(column);
                paint.texts.append(
                    {rect,
                     elided(item->Caption(column), rect.width()),
                     int(definition.alignment | Qt::AlignVCenter) | Qt::TextSingleLine,
                     definition.hotTrackItem});
            }
        }
        break;
    }
    case elsList:
        caption(QRect(g.label.left(), cell.top(), g.edit.width() - 2 * Gap, cell.height()),
                single,
                false);
        break;
    case elsIcon:
        // The edit area is the full caption area below the icon, so the text wraps at the width
        // geometryIn measured it with.
        caption(g.edit, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, true);
        break;
    case elsThumbnail:
        // Uses the full width of the edit area rather than the label; the centring flag puts the
        // text where the label lies.
        caption(QRect(g.edit.left(), g.label.top(), g.edit.width(), line),
                Qt::AlignHCenter | single,
                false);
        break;
    case elsTile: {
        QRect rect(g.label.left(), g.label.top(), g.edit.width() - 2 * Gap, line);
        caption(rect, single, false);
        const int details = DoItemGetTileDetailCount(item);
        // A detail is drawn only if it fits whole. With lines of 16 in a cell from 0 to 47 and the
        // caption ending at 15, details end at 31 and 47, and a third would end at 63 and is left
        // out.
        for (int k = 0; k < details && rect.bottom() + line <= cell.bottom(); ++k) {
            rect.translate(0, line);
            paint.texts.append({rect,
                                elided(item->Caption(DoItemGetTileDetail(item, k)), rect.width()),
                                single,
                                false});
        }
        break;
    }
    }
    // Must follow the filling of the record, so that the hook sees the final values and can change
    // them before anything is drawn.
    DoItemPaintPrepare(item, paint);
    // The hook's answer is kept aside because the flag is overwritten for PaintEasyItem. If the
    // hook left it false, DoItemPaintImage gets the first chance at the picture, after the rest of
    // the item, and PaintEasyItemImage steps in when that returns false.
    const bool wanted = paint.imageDrawn;
    paint.imageDrawn = true;
    PaintEasyItem(canvas, paint, fLook);
    if (!wanted && !DoItemPaintImage(canvas, item, paint.iconRect)) {
        paint.imageDrawn = false;
        PaintEasyItemImage(canvas, paint);
    }
}

void TEasyListview::paintEvent(QPaintEvent *event)
{
    QPainter canvas(viewport());
    const QRect clip = event->rect();
    // The background is filled even during an update, when the items may be half changed and are
    // not drawn.
    canvas.fillRect(clip, EasyColor(fLook.color));
    if (Updating())
        return;
    ensureLayout();
    const QPoint offset = scrollOffset();
    // The clip moves into content coordinates and the canvas is shifted the other way, so cells,
    // headers and the band are drawn where the layout puts them.
    const QRect content = clip.translated(offset);
    canvas.save();
    canvas.translate(-offset);
    if (fShowGroups) {
        fLayout.ForEachGroup(content, [&](int group) {
            const QRect header = fLayout.GroupHeaderRect(group);
            // A group can reach into the repainted part with its cells alone, so its header is
            // tested separately.
            if (!header.intersects(content))
                return;
            const TEasyGroup *g = groups()[size_t(group)].get();
            PaintEasyGroupHeader(
                canvas, header, g->fCaption, fSmallImages, g->fImageIndex, fGroupLook, fLook.font);
        });
    }
    fLayout.ForEachCell(content, [&](int group, int index, const QRect &cell) {
        if (TEasyItem *item = itemAt(group, index)) {
            // The stripe follows the index within the group, so each group starts again with an
            // unstriped first cell. It goes under the item and therefore comes first.
            PaintEasyZebra(canvas, cell, index % 2 == 1, fZebraColor, fLook.color);
            paintItem(canvas, item, cell, content);
        }
    });
    // Drawn after the cells so that it lies over them, and before restore because its rectangle
    // needs the shifted canvas.
    if (fDragSelect->Dragging())
        PaintEasyBand(canvas, fDragSelect->SelectionRect(), fLook);
    // Undoes the shift before OnAfterPaint, which gets the canvas and the clip in viewport
    // coordinates.
    canvas.restore();
    if (fWorkerManager) {
        // The whole viewport, not just the repainted part: what is on screen goes first.
        std::vector<TEasyItem *> shown;
        fLayout.ForEachCell(viewport()->rect().translated(offset),
                            [&](int group, int index, const QRect &) {
                                if (TEasyItem *item = itemAt(group, index))
                                    shown.push_back(item);
                            });
        fWorkerManager->ItemsShown(this, shown);
    }
    if (OnAfterPaint)
        OnAfterPaint(this, canvas, clip);
}

void TEasyListview::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateGeometries();
}

void TEasyListview::scrollContentsBy(int dx, int dy)
{
    // The header is not moved by the viewport scroll, so it is given the new offset even during an
    // update; otherwise columns and cells would drift apart.
    if (IsReportView(fView))
        fHeader->setOffset(horizontalScrollBar()->value());
    if (Updating())
        return;
    // Shifts the pixels already drawn and repaints just the uncovered strip, so paintEvent often
    // sees a small clip.
    viewport()->scroll(dx, dy);
}

bool TEasyListview::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Leave:
        // The mouse is gone, so no item may stay hot; the event still goes on to the base class.
        setHot(nullptr);
        break;
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        const TEasyHitInfo hit = HitTest(help->pos());
        // Over a hot-track column the hint belongs to that column alone.
        const bool overColumn = hit.item && hit.column > 0 && hotTrackColumn(hit.column);
        // Empty space beside the text gives no hint, unless it belongs to a hot-track column other
        // than the first.
        const bool offered = hit.item && (hit.OnItem() || overColumn);
        const QString text = offered ? DoItemGetHint(hit.item, hit) : QString();
        // A hint of blanks counts as none, and hiding also removes one left from the item before.
        if (text.trimmed().isEmpty()) {
            QToolTip::hideText();
        } else {
            QRect area = ItemRect(hit.item);
            if (overColumn && !hit.OnItem()) {
                // The column's left is a content position, so the scroll value is taken off.
                // setLeft keeps the right edge and thereby changes the width, so setWidth has to
                // come second.
                area.setLeft(fHeader->ColumnLeft(hit.column) - horizontalScrollBar()->value());
                area.setWidth(fHeader->ColumnWidth(hit.column));
            }
            QToolTip::showText(help->globalPos(), text, viewport(), area);
        }
        // The tooltip is dealt with either way, so the base class does not handle it again.
        return true;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TEasyListview::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        // Geometry and painting measure with this copy, so it must be renewed before
        // updateGeometries; otherwise cells would be sized for the old font.
        fLook.font = font();
        fAutoSizeDirty = true;
        updateGeometries();
    }
    QAbstractScrollArea::changeEvent(event);
}

void TEasyListview::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Items are painted as active or not by hasFocus, so the whole viewport is repainted, not just
    // the focused item.
    viewport()->update();
    EasyListAccessibleFocusEntered(this);
}

void TEasyListview::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // The same applies on the way out, when the selection changes to its inactive look.
    viewport()->update();
}
