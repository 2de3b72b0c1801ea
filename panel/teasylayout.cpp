/*
 * Places equal-sized cells, gathered in groups, in content coordinates and answers questions about
 * that placement: rectangles, hits, the cells under an area, key moves. Build comes first: it
 * settles how many cells share a line and where each group starts, and the other methods work from
 * these and the stored input. A binary search over the starts finds a group, then division finds
 * the line and the place on it. In the vertical flow a group's header adds to its extent; in the
 * horizontal flow the headers form a strip above the columns and add nothing along the flow.
 */
#include "panel/teasylayout.h"

#include <algorithm>

namespace {

// Needs a of at least 0 and b above 0. No items give 0 lines; 7 items at 3 a line give 3.
int ceilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

// Floor division, so that points left of or above the content give negative lines.
int floorDiv(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

void TEasyLayout::Build(const TEasyLayoutInput &input)
{
    fInput = input;
    // At least one pixel each way, since the sides are divisors here and in the lookups.
    fInput.cell = QSize(std::max(1, input.cell.width()), std::max(1, input.cell.height()));
    const QSize cell = fInput.cell;
    const bool vertical = fInput.flow == TEasyFlow::Vertical;
    // A cell larger than the viewport still gets a line of one, which keeps fPerLine usable as a
    // divisor.
    if (vertical)
        fPerLine = std::max(1, fInput.viewport.width() / cell.width());
    else
        fPerLine = std::max(1, (fInput.viewport.height() - fInput.groupHeader) / cell.height());
    if (fInput.maxPerLine > 0)
        fPerLine = std::min(fPerLine, fInput.maxPerLine);

    // One entry more than there are groups: the last is the whole extent, and without groups the
    // single 0 keeps back() valid.
    fStart.assign(fInput.counts.size() + 1, 0);
    const int along = vertical ? cell.height() : cell.width();
    for (size_t g = 0; g < fInput.counts.size(); ++g) {
        const int n = fInput.counts[g];
        // In the vertical flow with 3 cells a line, cell height 18, header 20 and footer 8, counts
        // of 7, 0 and 2 give extents 82, 0 and 46, so the starts are 0, 82, 82, 128.
        const int extent = n > 0 ? (vertical ? fInput.groupHeader : 0)
                                       + ceilDiv(n, fPerLine) * along + fInput.groupFooter
                                 : 0;
        fStart[g + 1] = fStart[g] + extent;
    }
    if (vertical) {
        const int width
            = std::max({fInput.viewport.width(), fInput.minContentWidth, fPerLine * cell.width()});
        fContent = QSize(width, fStart.back());
    } else {
        const int height
            = std::max(fInput.viewport.height(), fInput.groupHeader + fPerLine * cell.height());
        fContent = QSize(std::max(fStart.back(), fInput.minContentWidth), height);
    }
}

int TEasyLayout::lines(int group) const
{
    return ceilDiv(Count(group), fPerLine);
}

QRect TEasyLayout::GroupRect(int group) const
{
    if (fInput.flow == TEasyFlow::Vertical)
        return QRect(0, Start(group), fContent.width(), Extent(group));
    return QRect(Start(group), 0, Extent(group), fContent.height());
}

QRect TEasyLayout::GroupHeaderRect(int group) const
{
    if (Extent(group) == 0 || fInput.groupHeader <= 0)
        return {};
    if (fInput.flow == TEasyFlow::Vertical)
        return QRect(0, Start(group), fContent.width(), fInput.groupHeader);
    // The footer is the gap before the next group's columns, so the header stops short of it;
    // CellAt applies the same limit.
    return QRect(Start(group), 0, Extent(group) - fInput.groupFooter, fInput.groupHeader);
}

QRect TEasyLayout::CellRect(int group, int index) const
{
    // The index is not checked against the count. At 3 a line, index 5 is column 2 of row 1 in the
    // vertical flow, and row 2 of column 1 in the horizontal one.
    const QSize cell = fInput.cell;
    if (fInput.flow == TEasyFlow::Vertical) {
        return QRect((index % fPerLine) * cell.width(),
                     Start(group) + fInput.groupHeader + (index / fPerLine) * cell.height(),
                     cell.width(),
                     cell.height());
    }
    return QRect(Start(group) + (index / fPerLine) * cell.width(),
                 fInput.groupHeader + (index % fPerLine) * cell.height(),
                 cell.width(),
                 cell.height());
}

int TEasyLayout::groupAt(int position) const
{
    // The end itself is refused too: the search below would answer GroupCount() for it, which is
    // no group.
    if (position < 0 || position >= fStart.back())
        return -1;
    // The last group starting at or before the position; empty groups start where the next
    // one does, so they are never the answer.
    const auto it = std::upper_bound(fStart.begin(), fStart.end(), position);
    // With starts 0, 82, 82, 128, position 82 finds 128 at entry 3 and so answers group 2, passing
    // over the empty group 1.
    return int(it - fStart.begin()) - 1;
}

TEasyCellHit TEasyLayout::CellAt(const QPoint &point) const
{
    TEasyCellHit hit;
    const QSize cell = fInput.cell;
    const bool vertical = fInput.flow == TEasyFlow::Vertical;
    hit.group = groupAt(vertical ? point.y() : point.x());
    if (hit.group < 0)
        return hit;
    const int start = Start(hit.group);
    int line = 0;
    int across = 0;
    if (vertical) {
        if (point.y() - start < fInput.groupHeader) {
            hit.onHeader = true;
            return hit;
        }
        line = (point.y() - start - fInput.groupHeader) / cell.height();
        across = floorDiv(point.x(), cell.width());
    } else {
        if (point.y() < fInput.groupHeader) {
            hit.onHeader = point.x() - start < Extent(hit.group) - fInput.groupFooter;
            return hit;
        }
        line = (point.x() - start) / cell.width();
        across = (point.y() - fInput.groupHeader) / cell.height();
    }
    // A point in the footer works out to a line past the last, and one in the strip left over
    // beside the cells to a place past fPerLine. Both keep the group but no index.
    if (line >= lines(hit.group) || across < 0 || across >= fPerLine)
        return hit;
    const int index = line * fPerLine + across;
    if (index < Count(hit.group))
        hit.index = index;
    return hit;
}

void TEasyLayout::ForEachGroup(const QRect &rect, const std::function<void(int)> &visit) const
{
    if (rect.isEmpty() || GroupCount() == 0)
        return;
    const bool vertical = fInput.flow == TEasyFlow::Vertical;
    const int from = std::max(0, vertical ? rect.top() : rect.left());
    // QRect's bottom and right are the last pixels inside it, hence the <= in the loop below.
    const int to = vertical ? rect.bottom() : rect.right();
    int first = groupAt(from);
    if (first < 0) {
        if (from >= fStart.back())
            return;
        first = 0;
    }
    // Starts never decrease, so the first group beyond the rectangle ends the walk.
    for (int g = first; g < GroupCount() && Start(g) <= to; ++g) {
        if (Extent(g) > 0 && GroupRect(g).intersects(rect))
            visit(g);
    }
}

void TEasyLayout::ForEachCell(const QRect &rect,
                              const std::function<void(int, int, const QRect &)> &visit) const
{
    const QSize cell = fInput.cell;
    const bool vertical = fInput.flow == TEasyFlow::Vertical;
    ForEachGroup(rect, [&](int g) {
        const int n = Count(g);
        const int start = Start(g);
        // Lines along the flow and positions across it that meet the rectangle.
        int lineFrom = 0;
        int lineTo = 0;
        int acrossFrom = 0;
        int acrossTo = 0;
        if (vertical) {
            const int top = start + fInput.groupHeader;
            // Rounding down matters when the rectangle ends inside the header: 10 pixels above the
            // first row gives line -1 and an empty loop, where plain division would give 0 and
            // visit a row outside the rectangle.
            lineFrom = floorDiv(rect.top() - top, cell.height());
            lineTo = floorDiv(rect.bottom() - top, cell.height());
            acrossFrom = floorDiv(rect.left(), cell.width());
            acrossTo = floorDiv(rect.right(), cell.width());
        } else {
            lineFrom = floorDiv(rect.left() - start, cell.width());
            lineTo = floorDiv(rect.right() - start, cell.width());
            acrossFrom = floorDiv(rect.top() - fInput.groupHeader, cell.height());
            acrossTo = floorDiv(rect.bottom() - fInput.groupHeader, cell.height());
        }
        lineFrom = std::max(lineFrom, 0);
        lineTo = std::min(lineTo, lines(g) - 1);
        acrossFrom = std::max(acrossFrom, 0);
        acrossTo = std::min(acrossTo, fPerLine - 1);
        for (int line = lineFrom; line <= lineTo; ++line) {
            for (int across = acrossFrom; across <= acrossTo; ++across) {
                const int index = line * fPerLine + across;
                if (index >= n)
                    break;
                visit(g, index, CellRect(g, index));
            }
        }
    });
}

int TEasyLayout::firstFilled() const
{
    for (int g = 0; g < GroupCount(); ++g) {
        if (Count(g) > 0)
            return g;
    }
    return -1;
}

int TEasyLayout::lastFilled() const
{
    for (int g = GroupCount() - 1; g >= 0; --g) {
        if (Count(g) > 0)
            return g;
    }
    return -1;
}

std::pair<int, int> TEasyLayout::Move(int group, int index, TEasyMove move) const
{
    const std::pair<int, int> stay{group, index};
    if (move == TEasyMove::Home) {
        const int g = firstFilled();
        return g < 0 ? stay : std::pair{g, 0};
    }
    if (move == TEasyMove::End) {
        const int g = lastFilled();
        return g < 0 ? stay : std::pair{g, Count(g) - 1};
    }
    const bool vertical = fInput.flow == TEasyFlow::Vertical;
    const bool forward = move == TEasyMove::Down || move == TEasyMove::Right;
    // Crossing lines: Up/Down in the vertical flow, Left/Right in the horizontal one.
    const bool cross = vertical == (move == TEasyMove::Up || move == TEasyMove::Down);
    // Home and End have returned without reading the passed group; the other moves need a valid
    // one, as Count does not check it.
    const int n = Count(group);
    auto nextFilled = [&](int g, int step) {
        for (g += step; g >= 0 && g < GroupCount(); g += step) {
            if (Count(g) > 0)
                return g;
        }
        return -1;
    };
    if (!cross) {
        if (forward) {
            if (index + 1 < n)
                return {group, index + 1};
            const int g = nextFilled(group, 1);
            return g < 0 ? stay : std::pair{g, 0};
        }
        if (index > 0)
            return {group, index - 1};
        const int g = nextFilled(group, -1);
        return g < 0 ? stay : std::pair{g, Count(g) - 1};
    }
    const int across = index % fPerLine;
    if (forward) {
        // With 7 items at 3 a line, index 1 goes to 4. Index 5 has nothing at 8 but is not on the
        // last line, so it goes to 6; from 6 the move leaves the group.
        if (index + fPerLine < n)
            return {group, index + fPerLine};
        // A shorter last line: its last cell.
        if (index / fPerLine < lines(group) - 1)
            return {group, n - 1};
        const int g = nextFilled(group, 1);
        return g < 0 ? stay : std::pair{g, std::min(across, Count(g) - 1)};
    }
    if (index - fPerLine >= 0)
        return {group, index - fPerLine};
    const int g = nextFilled(group, -1);
    if (g < 0)
        return stay;
    // Aims at the same place on the last line of the group before, or its last item if that line
    // is shorter: for 7 items at 3 a line, place 2 aims at 8 and lands on 6.
    return {g, std::min((lines(g) - 1) * fPerLine + across, Count(g) - 1)};
}

int TEasyLayout::LinesPerPage() const
{
    // Counts cells against the full viewport; room taken by group headers and footers is not
    // subtracted.
    if (fInput.flow == TEasyFlow::Vertical)
        return std::max(1, fInput.viewport.height() / fInput.cell.height());
    return std::max(1, fInput.viewport.width() / fInput.cell.width());
}
