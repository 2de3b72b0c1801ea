// The grid base: a draw grid of 100,000 rows by 6 columns whose cells draw texts from a vector,
// stepped a page at a time to the end with its viewport rendered into an image after each step,
// against a QTableView over a QStandardItemModel of the same texts in a viewport of the same
// size, row height and column widths, stepped by the same rows; alternating in one run.
#include "gridscroll.h"

#include "grid/tdrawgridex.h"

#include <QPainter>
#include <QStandardItemModel>

#include <vector>

namespace {

using gridscroll::Cols;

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

} // namespace

using namespace gridscroll;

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
    setUpOurs(ours);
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
    setUpReference(reference, model);
    return measure(
        ours, reference, "grid-scroll-100k", "against QTableView over QStandardItemModel");
}
