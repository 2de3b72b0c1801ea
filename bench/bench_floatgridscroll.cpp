// The data grid: 100,000 rows of six typed columns (a text, a number with a mask, an integer, a
// check box, an indexed list and a date-time held as a number), stepped a page at a time to the
// end with its viewport rendered into an image after each step, against a QTableView over a
// QStandardItemModel holding the texts the grid shows, in a viewport of the same size, row height
// and column widths, stepped by the same rows; alternating in one run.
#include "alternate.h"

#include "grid/tfloatgrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include <cstdio>

namespace {

constexpr int Rows = 100000;
constexpr int Cols = 6;
constexpr int Rounds = 7;
constexpr int RowHeight = 24; // plus the line below it
constexpr int ColWidth = 100; // plus the line beside it
const QSize Viewport(6 * (ColWidth + 1), 600);

QString storedText(int row, int col)
{
    switch (col) {
    case 0:
        return QStringLiteral("Item %1").arg(row);
    case 1:
        return QString::number(row * 1.25);
    case 2:
        return QString::number(row * 17);
    case 3:
        return QString::number(row % 2);
    case 4:
        return QString::number(row % 3);
    default:
        return QString::number(40000 + row / 24.0, 'f', 6);
    }
}

void sizeViewport(QAbstractScrollArea &area)
{
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int frame = 2 * area.frameWidth();
    area.resize(Viewport.width() + frame + area.verticalScrollBar()->sizeHint().width(),
                Viewport.height() + frame);
}

// Steps a page of rows at a time from the top to the bottom, rendering the viewport after each
// step; answers the milliseconds.
double scrollThrough(QAbstractScrollArea &area,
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

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());

    TFloatGrid ours;
    ours.SetFixedCols(0);
    ours.SetFixedRows(0);
    ours.SetColCount(Cols);
    ours.SetRowCount(Rows);
    ours.SetDefaultColWidth(ColWidth);
    ours.SetDefaultRowHeight(RowHeight);
    ours.SetDrawingStyle(gdsClassic);
    ours.SetFormats({QStringLiteral("$"),
                     QStringLiteral("0.00"),
                     QStringLiteral("i"),
                     QStringLiteral("b"),
                     QStringLiteral("[a,b,c]"),
                     QStringLiteral("&dd-mm-yyyy hh:nn")});
    ours.SetFormatType(ftColumn);
    for (int row = 0; row < Rows; ++row)
        for (int col = 0; col < Cols; ++col)
            ours.SetCells(col, row, storedText(row, col));
    sizeViewport(ours);
    ours.show();

    QStandardItemModel model(Rows, Cols);
    for (int row = 0; row < Rows; ++row)
        for (int col = 0; col < Cols; ++col)
            model.setItem(row, col, new QStandardItem(ours.GetDisplayText(col, row, true)));
    QTableView reference;
    reference.setModel(&model);
    reference.horizontalHeader()->hide();
    reference.verticalHeader()->hide();
    reference.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    reference.verticalHeader()->setDefaultSectionSize(RowHeight + 1);
    reference.horizontalHeader()->setDefaultSectionSize(ColWidth + 1);
    reference.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    sizeViewport(reference);
    reference.show();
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
    if (ours.GetDisplayText(5, 100, true).isEmpty() || ours.GetDisplayText(4, 1, true) != "b") {
        std::fprintf(stderr, "the grid does not show its typed cells\n");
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
    std::printf("BENCH floatgrid-scroll-100k ratio=%.2f best=%.2f (%d pages of %d rows in a %dx%d "
                "viewport, columns $ 0.00 i b [a,b,c] &dd-mm-yyyy hh:nn, against QTableView over "
                "QStandardItemModel of the shown texts; %d pages there)\n",
                scroll.median,
                scroll.best,
                ourPages,
                pageRows,
                ours.viewport()->width(),
                ours.viewport()->height(),
                referencePages);
    return 0;
}
