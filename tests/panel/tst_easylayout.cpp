// The list control's geometry without a widget: groups placed by prefix sums of their extents
// in both flows, cells and hits, the cells under a rectangle, and the key moves across groups.
#include "panel/teasylayout.h"

#include <QRandomGenerator>
#include <QTest>

#include <set>

namespace {

// Shown items per group; the second group is empty and takes no room.
const std::vector<int> Counts{3, 0, 7, 4};
constexpr int CellWidth = 50;
constexpr int CellHeight = 20;
constexpr int Header = 24;
constexpr int Footer = 6;

TEasyLayoutInput input(TEasyFlow flow)
{
    TEasyLayoutInput in;
    in.flow = flow;
    in.cell = QSize(CellWidth, CellHeight);
    in.viewport = QSize(170, 100);
    in.groupHeader = Header;
    in.groupFooter = Footer;
    in.counts = Counts;
    return in;
}

int ceilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

} // namespace

class TestEasyLayout : public QObject
{
    Q_OBJECT

private slots:
    void groupsByPrefixSums_data()
    {
        QTest::addColumn<int>("flow");
        QTest::newRow("vertical") << int(TEasyFlow::Vertical);
        QTest::newRow("horizontal") << int(TEasyFlow::Horizontal);
    }

    void groupsByPrefixSums()
    {
        QFETCH(int, flow);
        const bool vertical = TEasyFlow(flow) == TEasyFlow::Vertical;
        TEasyLayout layout;
        layout.Build(input(TEasyFlow(flow)));

        // Vertical: as many cells a row as the width holds; horizontal: as many a column as
        // the height under the header band holds.
        const int perLine = vertical ? 170 / CellWidth : (100 - Header) / CellHeight;
        QCOMPARE(layout.PerLine(), perLine);
        int start = 0;
        for (int g = 0; g < int(Counts.size()); ++g) {
            QCOMPARE(layout.Start(g), start);
            const int n = Counts[size_t(g)];
            const int lines = ceilDiv(n, perLine);
            const int extent = n == 0     ? 0
                               : vertical ? Header + lines * CellHeight + Footer
                                          : lines * CellWidth + Footer;
            QCOMPARE(layout.Extent(g), extent);
            for (int k = 0; k < n; ++k) {
                const QRect cell = vertical ? QRect((k % perLine) * CellWidth,
                                                    start + Header + (k / perLine) * CellHeight,
                                                    CellWidth,
                                                    CellHeight)
                                            : QRect(start + (k / perLine) * CellWidth,
                                                    Header + (k % perLine) * CellHeight,
                                                    CellWidth,
                                                    CellHeight);
                QCOMPARE(layout.CellRect(g, k), cell);
                const TEasyCellHit hit = layout.CellAt(cell.center());
                QCOMPARE(hit.group, g);
                QCOMPARE(hit.index, k);
                QVERIFY(!hit.onHeader);
            }
            if (n > 0) {
                const QPoint onHeader = vertical ? QPoint(5, start + 3) : QPoint(start + 3, 3);
                const TEasyCellHit header = layout.CellAt(onHeader);
                QCOMPARE(header.group, g);
                QVERIFY(header.onHeader);
                // The margin after the group's last line belongs to no cell.
                const QPoint inFooter = vertical ? QPoint(5, start + extent - 2)
                                                 : QPoint(start + extent - 2, Header + 5);
                QCOMPARE(layout.CellAt(inFooter).group, g);
                QCOMPARE(layout.CellAt(inFooter).index, -1);
            }
            start += extent;
        }
        QCOMPARE(layout.Start(int(Counts.size())), start);
        if (vertical)
            QCOMPARE(layout.ContentSize(), QSize(std::max(170, perLine * CellWidth), start));
        else
            QCOMPARE(layout.ContentSize().width(), start);
        // Beyond the last group and past the short last line of a group: nothing.
        QCOMPARE(layout.CellAt(vertical ? QPoint(5, start + 1) : QPoint(start + 1, 30)).group, -1);
        const QRect lastOfThird = layout.CellRect(2, 6);
        const QPoint pastShortLine = vertical ? lastOfThird.center() + QPoint(CellWidth, 0)
                                              : lastOfThird.center() + QPoint(0, CellHeight);
        QCOMPARE(layout.CellAt(pastShortLine).index, -1);
    }

    // The cells a rectangle meets are exactly those whose rectangles intersect it.
    void cellsUnderRectangles()
    {
        QRandomGenerator random(15);
        for (const TEasyFlow flow : {TEasyFlow::Vertical, TEasyFlow::Horizontal}) {
            TEasyLayout layout;
            layout.Build(input(flow));
            const QSize content = layout.ContentSize();
            for (int round = 0; round < 300; ++round) {
                const int x = random.bounded(-20, content.width() + 20);
                const int y = random.bounded(-20, content.height() + 20);
                const QRect rect(x, y, random.bounded(1, 120), random.bounded(1, 120));
                std::set<std::pair<int, int>> expected;
                for (int g = 0; g < int(Counts.size()); ++g) {
                    for (int k = 0; k < Counts[size_t(g)]; ++k) {
                        if (layout.CellRect(g, k).intersects(rect))
                            expected.insert({g, k});
                    }
                }
                std::set<std::pair<int, int>> visited;
                layout.ForEachCell(rect, [&](int g, int k, const QRect &cell) {
                    QCOMPARE(cell, layout.CellRect(g, k));
                    QVERIFY(visited.insert({g, k}).second);
                });
                QCOMPARE(visited, expected);
            }
        }
    }

    // With three cells a line: the third group holds lines [0 1 2] [3 4 5] [6], the last
    // [0 1 2] [3]; the second group is empty and is stepped over.
    void moves_data()
    {
        QTest::addColumn<int>("flow");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("move");
        QTest::addColumn<int>("toGroup");
        QTest::addColumn<int>("toIndex");
        const int v = int(TEasyFlow::Vertical);
        const int h = int(TEasyFlow::Horizontal);
        auto row = [](const char *name, int flow, int g, int k, TEasyMove move, int tg, int tk) {
            QTest::newRow(name) << flow << g << k << int(move) << tg << tk;
        };
        row("down in a group", v, 2, 1, TEasyMove::Down, 2, 4);
        row("down into a short last line", v, 2, 4, TEasyMove::Down, 2, 6);
        row("down into the next group, same column", v, 2, 6, TEasyMove::Down, 3, 0);
        row("down from the last line of a full group", v, 0, 2, TEasyMove::Down, 2, 2);
        row("up over the empty group", v, 2, 1, TEasyMove::Up, 0, 1);
        row("up into a short last line", v, 3, 1, TEasyMove::Up, 2, 6);
        row("up at the top stays", v, 0, 1, TEasyMove::Up, 0, 1);
        row("right across groups", v, 0, 2, TEasyMove::Right, 2, 0);
        row("left across groups", v, 2, 0, TEasyMove::Left, 0, 2);
        row("right at the end stays", v, 3, 3, TEasyMove::Right, 3, 3);
        row("home", v, 3, 2, TEasyMove::Home, 0, 0);
        row("end", v, 0, 0, TEasyMove::End, 3, 3);
        row("list: right by a column", h, 2, 1, TEasyMove::Right, 2, 4);
        row("list: right into a short column", h, 2, 4, TEasyMove::Right, 2, 6);
        row("list: right into the next group", h, 2, 6, TEasyMove::Right, 3, 0);
        row("list: down steps", h, 2, 2, TEasyMove::Down, 2, 3);
        row("list: left into the previous group", h, 3, 2, TEasyMove::Left, 2, 6);
        row("list: up across groups", h, 2, 0, TEasyMove::Up, 0, 2);
    }

    void moves()
    {
        QFETCH(int, flow);
        QFETCH(int, group);
        QFETCH(int, index);
        QFETCH(int, move);
        QFETCH(int, toGroup);
        QFETCH(int, toIndex);
        TEasyLayout layout;
        layout.Build(input(TEasyFlow(flow)));
        QCOMPARE(layout.PerLine(), 3);
        const auto to = layout.Move(group, index, TEasyMove(move));
        QCOMPARE(to.first, toGroup);
        QCOMPARE(to.second, toIndex);
    }

    // One item a row, never wider than the report's columns ask, at least the viewport.
    void reportRows()
    {
        TEasyLayoutInput in = input(TEasyFlow::Vertical);
        in.maxPerLine = 1;
        in.cell = QSize(400, CellHeight);
        in.minContentWidth = 400;
        TEasyLayout layout;
        layout.Build(in);
        QCOMPARE(layout.PerLine(), 1);
        QCOMPARE(layout.ContentSize().width(), 400);
        QCOMPARE(layout.Start(3), 2 * Header + 2 * Footer + (3 + 7) * CellHeight);
        QCOMPARE(layout.CellRect(3, 2),
                 QRect(0, layout.Start(3) + Header + 2 * CellHeight, 400, 20));
    }
};

QTEST_GUILESS_MAIN(TestEasyLayout)
#include "tst_easylayout.moc"
