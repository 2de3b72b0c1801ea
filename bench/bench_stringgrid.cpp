// The string grid filled with 100,000 rows of 6 texts, against a QStandardItemModel filled with
// the same texts through setItem, the sides alternating: time to fill, and the heap each holds.
#include "grid/tstringgridex.h"

#include "alternate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>

#include <cstdio>
#include <malloc.h>
#include <memory>

namespace {

// With kCols this makes 100,000 x 6 = 600,000 texts on each side; kRows also divides the heap of
// the filled grid into bytes per row.
constexpr int kRows = 100000;
constexpr int kCols = 6;

// Both sides build their texts here, so the cost of making a string is the same in either time.
// Row 7, column 2 gives "cell 7.2", so no two cells hold the same text.
QString text(int row, int col)
{
    return QStringLiteral("cell %1.%2").arg(row).arg(col);
}

std::unique_ptr<TStringGridEx> fillGrid()
{
    auto grid = std::make_unique<TStringGridEx>();
    // The grid gets its full size before the first text, as the model does in its constructor.
    // SetCells takes the column first, while setItem below takes the row first.
    grid->SetColCount(kCols);
    grid->SetRowCount(kRows);
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kCols; ++col)
            grid->SetCells(col, row, text(row, col));
    return grid;
}

std::unique_ptr<QStandardItemModel> fillModel()
{
    auto model = std::make_unique<QStandardItemModel>(kRows, kCols);
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kCols; ++col)
            model->setItem(row, col, new QStandardItem(text(row, col)));
    return model;
}

size_t heapInUse()
{
    // Free memory goes back to the system first. The sum below needs both fields: uordblks counts
    // the blocks in use inside the arenas, hblkhd the large ones that malloc maps on their own.
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TFigure fill = alternate(
        5,
        [] {
            QElapsedTimer timer;
            timer.start();
            auto grid = fillGrid();
            // The time is read while the grid still lives, so freeing its cells is not counted.
            return double(timer.nsecsElapsed());
        },
        [] {
            QElapsedTimer timer;
            timer.start();
            auto model = fillModel();
            return double(timer.nsecsElapsed());
        });
    std::printf("BENCH stringgrid-fill-100k ratio=%.2f best=%.2f (Cells of %d x %d texts against "
                "QStandardItemModel::setItem)\n",
                fill.median,
                fill.best,
                kRows,
                kCols);

    const TFigure memory = alternate(
        3,
        [] {
            const size_t before = heapInUse();
            auto grid = fillGrid();
            // The second reading comes before the grid is destroyed at the end of the lambda;
            // otherwise the difference would miss what it holds.
            return double(heapInUse() - before);
        },
        [] {
            const size_t before = heapInUse();
            auto model = fillModel();
            return double(heapInUse() - before);
        });
    // The alternating runs give only a ratio, so one more grid is filled for an absolute figure:
    // 60,000,000 bytes more in use would print as 600 B per row.
    const size_t gridBefore = heapInUse();
    auto grid = fillGrid();
    const double perRow = double(heapInUse() - gridBefore) / kRows;
    std::printf(
        "BENCH stringgrid-memory-100k ratio=%.2f best=%.2f (heap of the filled grid against "
        "the filled model; %.0f B per row of the grid)\n",
        memory.median,
        memory.best,
        perRow);
    return 0;
}
