// The data grid loading its tab-separated file of 100,000 rows of six columns (numbers and texts)
// to the next paint of its viewport, against a QStandardItemModel filled from the same file with
// QTextStream and a split at tabs, shown in a QTableView of the same viewport size to its next
// paint. The file is read once before (both warm); every round starts both sides empty (untimed)
// and the sides alternate which goes first.
#include "alternate.h"
#include "tabtable.h"

#include "grid/tfloatgrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

constexpr int Rows = 100000;
constexpr int Cols = 6;
constexpr int Rounds = 7;
constexpr int RowHeight = 18;
constexpr int ColWidth = 100;
const QSize Viewport(Cols *(ColWidth + 1), 600);

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("table.txt"));
    if (!WriteWarmTabTable(path, Rows)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }

    QWidget holder;
    holder.show();
    // A new grid for every load: an emptied one keeps its cells' storage.
    std::unique_ptr<TFloatGrid> ours;
    auto newGrid = [&] {
        ours.reset();
        ours = std::make_unique<TFloatGrid>(&holder);
        ours->SetFixedCols(0);
        ours->SetFixedRows(0);
        ours->SetFormats({"$", "0.00", "i", "$", "0.000", "$"});
        ours->SetMayAddDelRows(true);
        ours->SetMayAddDelCols(true);
        ours->SetDefaultColWidth(ColWidth);
        ours->SetDefaultRowHeight(RowHeight);
        ours->SetDrawingStyle(gdsClassic);
        SizeViewport(*ours, Viewport);
        ours->show();
        QApplication::processEvents();
    };
    newGrid();

    QTableView reference;
    reference.verticalHeader()->hide();
    reference.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    reference.verticalHeader()->setDefaultSectionSize(RowHeight + 1);
    reference.horizontalHeader()->hide();
    reference.horizontalHeader()->setDefaultSectionSize(ColWidth + 1);
    reference.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    SizeViewport(reference, Viewport);
    reference.show();
    QApplication::processEvents();
    QImage canvas(reference.viewport()->size(), QImage::Format_ARGB32_Premultiplied);

    auto ourLoad = [&] {
        newGrid();
        QElapsedTimer timer;
        timer.start();
        ours->LoadFromFile(path, false);
        ours->viewport()->render(&canvas);
        return double(timer.nsecsElapsed()) / 1e6;
    };

    std::unique_ptr<QStandardItemModel> model;
    auto referenceLoad = [&] {
        reference.setModel(nullptr);
        model.reset();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        model = std::make_unique<QStandardItemModel>(0, Cols);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return 0.0;
        QTextStream stream(&file);
        QString line;
        int row = 0;
        while (stream.readLineInto(&line)) {
            if (line.isEmpty())
                continue;
            const QStringList fields = line.split(u'\t');
            if (model->columnCount() < fields.size())
                model->setColumnCount(int(fields.size()));
            model->insertRow(row);
            for (int c = 0; c < fields.size(); ++c)
                model->setItem(row, c, new QStandardItem(fields.at(c)));
            ++row;
        }
        reference.setModel(model.get());
        reference.viewport()->render(&canvas);
        return double(timer.nsecsElapsed()) / 1e6;
    };

    // Both sides really loaded the whole file.
    ourLoad();
    referenceLoad();
    if (ours->RowCount() != Rows || ours->ColCount() != Cols || model->rowCount() != Rows
        || ours->Cells(3, Rows - 1) != model->item(Rows - 1, 3)->text()) {
        std::fprintf(stderr,
                     "the sides disagree: %d x %d rows, %d rows\n",
                     ours->RowCount(),
                     ours->ColCount(),
                     model->rowCount());
        return 1;
    }

    // The grid shows its scroll bar once it has rows: the viewports are compared then.
    SizeViewport(*ours, Viewport);
    QApplication::processEvents();
    if (ours->viewport()->size() != reference.viewport()->size()) {
        std::fprintf(stderr,
                     "viewports differ: ours %dx%d, reference %dx%d\n",
                     ours->viewport()->width(),
                     ours->viewport()->height(),
                     reference.viewport()->width(),
                     reference.viewport()->height());
        return 1;
    }
    const TFigure figure = alternate(Rounds, ourLoad, referenceLoad);
    std::printf("BENCH floatgrid-load-100k ratio=%.2f best=%.2f (LoadFromFile of a %d x %d tab "
                "file to the next paint, against QTextStream and a split at tabs into a "
                "QStandardItemModel shown in a QTableView)\n",
                figure.median,
                figure.best,
                Rows,
                Cols);
    return 0;
}
