// The data grid: 100,000 rows of six typed columns (a text, a number with a mask, an integer, a
// check box, an indexed list and a date-time held as a number), stepped a page at a time to the
// end with its viewport rendered into an image after each step, against a QTableView over a
// QStandardItemModel holding the texts the grid shows, in a viewport of the same size, row height
// and column widths, stepped by the same rows; alternating in one run.
#include "gridscroll.h"

#include "grid/tfloatgrid.h"

#include <QLocale>
#include <QStandardItemModel>

#include <cstdio>

namespace {

using gridscroll::Cols;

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

} // namespace

using namespace gridscroll;

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());

    TFloatGrid ours;
    setUpOurs(ours);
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
    setUpReference(reference, model);
    if (ours.GetDisplayText(5, 100, true).isEmpty() || ours.GetDisplayText(4, 1, true) != "b") {
        std::fprintf(stderr, "the grid does not show its typed cells\n");
        return 1;
    }
    return measure(ours,
                   reference,
                   "floatgrid-scroll-100k",
                   "columns $ 0.00 i b [a,b,c] &dd-mm-yyyy hh:nn, against QTableView over "
                   "QStandardItemModel of the shown texts");
}
