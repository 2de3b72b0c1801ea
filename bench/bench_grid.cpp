// The grid base: a draw grid of 100,000 rows by 6 columns whose cells draw texts from a vector,
// stepped a page at a time to the end with its viewport rendered into an image after each step,
// against a QTableView over a QStandardItemModel of the same texts in a viewport of the same
// size, row height and column widths, stepped by the same rows; alternating in one run.
#include "alternate.h"

#include "grid/tdrawgridex.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include <cstdio>
#include <vector>

namespace {

constexpr int Rows = 100000;
constexpr int Cols = 6;
constexpr int Rounds = 7;
constexpr int RowHeight = 24; // plus the line below it
constexpr int ColWidth = 100; // plus the line beside it
const QSize Viewport(6 * (ColWidth + 1), 600);

QString cellText(int row, int col)
{
    switch (col) {
    case 0:
        return QStringLiteral("Item %1").arg(row);
    case 1:
        return QString::number(row * 17);
    case 2:
        return QStringLiteral("%1.%2 kB").arg(row % 977).arg(row % 10);
    case 3:
        return row % 3 == 0 ? QStringLiteral("Picture") : QStringLiteral("Document");
    case 4:
        return QStringLiteral("2024-%1-%2")
            .arg(row % 12 + 1, 2, 10, QLatin1Char('0'))
            .arg(row % 28 + 1, 2, 10, QLatin1Char('0'));
    default:
        return QStringLiteral("note %1").arg(row % 101);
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

    std::vector<QString> texts(size_t(Rows) * Cols);
    for (int row = 0; row < Rows; ++row)
        for (int col = 0; col < Cols; ++col)
            texts[size_t(row) * Cols + col] = cellText(row, col);

    TDrawGridEx ours;
    ours.SetFixedCols(0);
    ours.SetFixedRows(0);
    ours.SetColCount(Cols);
    ours.SetRowCount(Rows);
    ours.SetDefaultColWidth(ColWidth);
    ours.SetDefaultRowHeight(RowHeight);
    ours.SetDrawingStyle(gdsClassic);
    ours.SetOnDrawCell(
        [&texts](TCustomDrawGridEx *sender, int col, int row, const QRect &rect, TGridDrawState) {
            sender->Canvas()->drawText(rect.adjusted(2, 0, -2, 0),
                                       Qt::AlignVCenter | Qt::AlignLeft,
                                       texts[size_t(row) * Cols + col]);
        });
    sizeViewport(ours);
    ours.show();

    QStandardItemModel model(Rows, Cols);
    for (int row = 0; row < Rows; ++row)
        for (int col = 0; col < Cols; ++col)
            model.setItem(row, col, new QStandardItem(texts[size_t(row) * Cols + col]));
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
    std::printf("BENCH grid-scroll-100k ratio=%.2f best=%.2f (%d pages of %d rows in a %dx%d "
                "viewport, against QTableView over QStandardItemModel; %d pages there)\n",
                scroll.median,
                scroll.best,
                ourPages,
                pageRows,
                ours.viewport()->width(),
                ours.viewport()->height(),
                referencePages);
    return 0;
}
