#pragma once

#include <QRect>
#include <QSize>

#include <functional>
#include <vector>

// How the cells of a view follow each other: row by row down the view (report and the icon
// views), or column by column across it (list).
enum class TEasyFlow : quint8 { Vertical, Horizontal };

// Focus moves the keys ask for, in cells of the view.
enum class TEasyMove : quint8 { Up, Down, Left, Right, Home, End };

// What a layout is made from. Every cell has the same size; each group is a header band of
// groupHeader pixels followed by its shown items and a margin of groupFooter pixels. A group
// without shown items takes no room.
struct TEasyLayoutInput
{
    TEasyFlow flow = TEasyFlow::Vertical;
    QSize cell{1, 1};
    QSize viewport{1, 1};
    // At most this many cells on a line (the report views show one item a row); 0: as many as
    // fit.
    int maxPerLine = 0;
    // The content is at least this wide (the report's header columns).
    int minContentWidth = 0;
    int groupHeader = 0;
    int groupFooter = 0;
    // Shown items per group, in group order.
    std::vector<int> counts;
};

// A cell found at a point: the group, the item's position among the group's shown items (-1
// outside every cell), and whether the point lies on the group's header band.
struct TEasyCellHit
{
    int group = -1;
    int index = -1;
    bool onHeader = false;
};

// The geometry of one view in content coordinates (the scroll offsets not applied): uniform
// cells, groups placed one after the other along the flow by prefix sums of their extents, so
// that finding the cells under a rectangle or a point costs a binary search over the groups and
// arithmetic within one, whatever the number of items. Pure geometry: no widget, no items.
class TEasyLayout
{
public:
    // O(number of groups).
    void Build(const TEasyLayoutInput &input);

    const TEasyLayoutInput &Input() const { return fInput; }
    TEasyFlow Flow() const { return fInput.flow; }
    QSize Cell() const { return fInput.cell; }
    QSize ContentSize() const { return fContent; }
    int GroupCount() const { return int(fInput.counts.size()); }
    int Count(int group) const { return fInput.counts[size_t(group)]; }
    // Cells on one line: per row in the vertical flow, per column in the horizontal one.
    int PerLine() const { return fPerLine; }
    // Where the group's band starts along the flow (y for vertical, x for horizontal) and how
    // far it reaches; Start(GroupCount()) is the whole extent.
    int Start(int group) const { return fStart[size_t(group)]; }
    int Extent(int group) const { return fStart[size_t(group) + 1] - fStart[size_t(group)]; }
    // The group's whole band, its header band (empty when groups show no header), and a cell.
    QRect GroupRect(int group) const;
    QRect GroupHeaderRect(int group) const;
    QRect CellRect(int group, int index) const;

    TEasyCellHit CellAt(const QPoint &point) const;
    // Calls visit(group, index, cellRect) for every cell that meets the rectangle, in order.
    void
    ForEachCell(const QRect &rect,
                const std::function<void(int group, int index, const QRect &cell)> &visit) const;
    // Calls visit(group) for every group whose band meets the rectangle, in order.
    void ForEachGroup(const QRect &rect, const std::function<void(int group)> &visit) const;

    // The cell a key moves to from (group, index); the same cell when there is none that way.
    // Up and Down cross lines in the vertical flow and step in the horizontal one; Left and
    // Right the other way round; a step across the end of a group lands on the nearest cell of
    // the next group that has any on the same column (row).
    std::pair<int, int> Move(int group, int index, TEasyMove move) const;
    // How many lines a page holds (at least 1): rows for the vertical flow, columns for the
    // horizontal one.
    int LinesPerPage() const;

private:
    int lines(int group) const;
    int groupAt(int position) const;
    int firstFilled() const;
    int lastFilled() const;

    TEasyLayoutInput fInput;
    std::vector<int> fStart{0};
    QSize fContent;
    int fPerLine = 1;
};
