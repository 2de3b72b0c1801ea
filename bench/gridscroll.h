#pragma once

// Paging a grid of ours and a QTableView through 100,000 rows: both viewports of one size, both
// stepped by the rows our page step moves, each page rendered into an image; alternating rounds.

#include "alternate.h"

#include "grid/tcustomgridex.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace gridscroll {

constexpr int Rows = 100000;
constexpr int Cols = 6;
constexpr int Rounds = 7;
constexpr int RowHeight = 24; // plus the line below it
constexpr int ColWidth = 100; // plus the line beside it
const QSize Viewport(Cols *(ColWidth + 1), 600);

inline void sizeViewport(QAbstractScrollArea &area)
{
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int frame = 2 * area.frameWidth();
    area.resize(Viewport.width() + frame + area.verticalScrollBar()->sizeHint().width(),
                Viewport.height() + frame);
}

// Our grid without fixed lines, at the shared sizes, shown.
inline void setUpOurs(TCustomGridEx &ours)
{
    ours.SetFixedCols(0);
    ours.SetFixedRows(0);
    ours.SetColCount(Cols);
    ours.SetRowCount(Rows);
    ours.SetDefaultColWidth(ColWidth);
    ours.SetDefaultRowHeight(RowHeight);
    ours.SetDrawingStyle(gdsClassic);
}

// The table view over model at the same sizes, shown.
inline void setUpReference(QTableView &reference, QAbstractItemModel &model)
{
    reference.setModel(&model);
    reference.horizontalHeader()->hide();
    reference.verticalHeader()->hide();
    reference.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    reference.verticalHeader()->setDefaultSectionSize(RowHeight + 1);
    reference.horizontalHeader()->setDefaultSectionSize(ColWidth + 1);
    reference.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    sizeViewport(reference);
    reference.show();
}

// Steps a page of rows at a time from the top to the bottom, rendering the viewport after each
// step; answers the milliseconds.
inline double scrollThrough(QAbstractScrollArea &area,
                            QImage &canvas,
                            const std::function<void()> &top,
                            const std::function<bool()> &step,
                            int &pages)
{
    top();
    QApplication::processEvents();
    pages = 0;
    QElapsedTimer timer;
    timer.start();
    do {
        area.viewport()->render(&canvas);
        ++pages;
    } while (step());
    return double(timer.nsecsElapsed()) / 1e6;
}

// Measures both and prints "BENCH name ratio=..." with what; answers the program's exit code.
inline int measure(TCustomGridEx &ours, QTableView &reference, const char *name, const char *what)
{
    QApplication::processEvents();
    if (ours.viewport()->size() != reference.viewport()->size()) {
        std::fprintf(stderr,
                     "viewports differ: ours %dx%d, reference %dx%d\n",
                     ours.viewport()->width(),
                     ours.viewport()->height(),
                     reference.viewport()->width(),
                     reference.viewport()->height());
        return 1;
    }
    // Both step by the rows our page step moves: the fully visible rows less one.
    const int pageRows = std::max(1, ours.VisibleRowCount() - 1);
    QScrollBar *ourBar = ours.verticalScrollBar();
    QScrollBar *referenceBar = reference.verticalScrollBar();
    auto ourTop = [&] {
        ourBar->triggerAction(QAbstractSlider::SliderToMinimum);
    };
    auto ourStep = [&] {
        const int before = ours.TopRow();
        ourBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return ours.TopRow() != before;
    };
    auto referenceTop = [&] {
        referenceBar->setValue(0);
    };
    auto referenceStep = [&] {
        const int before = referenceBar->value();
        referenceBar->setValue(before + pageRows);
        return referenceBar->value() != before;
    };

    QImage canvas(ours.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int ourPages = 0;
    int referencePages = 0;
    // A first pass each, so that font and glyph caches are warm before the clock runs.
    scrollThrough(ours, canvas, ourTop, ourStep, ourPages);
    scrollThrough(reference, canvas, referenceTop, referenceStep, referencePages);
    // Both really drew their texts: dark pixels in the last page of each.
    auto inked = [&](QAbstractScrollArea &area) {
        canvas.fill(Qt::white);
        area.viewport()->render(&canvas);
        int dark = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                dark += qGray(canvas.pixel(x, y)) < 100;
        return dark;
    };
    const int ourInk = inked(ours);
    const int referenceInk = inked(reference);
    if (ourInk < 1000 || referenceInk < 1000) {
        std::fprintf(stderr, "a side drew no texts: %d and %d dark pixels\n", ourInk, referenceInk);
        return 1;
    }
    const TFigure scroll = alternate(
        Rounds,
        [&] { return scrollThrough(ours, canvas, ourTop, ourStep, ourPages); },
        [&] {
            return scrollThrough(reference, canvas, referenceTop, referenceStep, referencePages);
        });
    std::printf("BENCH %s ratio=%.2f best=%.2f (%d pages of %d rows in a %dx%d viewport, %s; %d "
                "pages there)\n",
                name,
                scroll.median,
                scroll.best,
                ourPages,
                pageRows,
                ours.viewport()->width(),
                ours.viewport()->height(),
                what,
                referencePages);
    return 0;
}

} // namespace gridscroll
