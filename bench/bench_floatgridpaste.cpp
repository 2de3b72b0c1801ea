// The data grid pasting 100,000 rows of six tab-separated fields from the clipboard into 100,000
// empty data rows (so that no question is asked), to the next paint of its viewport. Beside it,
// as a reference, the same text split and set into a QStandardItemModel under a QTableView of
// the same viewport, to the next paint. Every round starts both sides from empty rows (made
// untimed); the sides alternate which goes first.
#include "alternate.h"
#include "tabtable.h"

#include "grid/tfloatgrid.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include <cstdio>
#include <memory>

namespace {

constexpr int Rows = 100000;
constexpr int Cols = 6;
constexpr int Rounds = 5;
constexpr int RowHeight = 18;
constexpr int ColWidth = 100;
// Comes to 606 by 600. The extra pixel per column matches the ColWidth + 1 sections set on the
// reference's header, so six columns fill the width exactly.
const QSize Viewport(Cols *(ColWidth + 1), 600);

// Three number columns and three text columns, as a sheet copied from a spreadsheet is.
QString makeText()
{
    QString text;
    // The longest row takes 44 characters with its line end, so 48 a row holds the whole text
    // without growing the string.
    text.reserve(Rows * 48);
    for (int r = 0; r < Rows; ++r) {
        text += QString::number(r);
        text += u'\t';
        // Eighths are exact in three decimals: row 8 gives 8 / 8 = "1.000", which main looks for
        // after the first paste, and row 9973 starts again at "0.000".
        text += QString::number(double(r % 9973) / 8, 'f', 3);
        text += u'\t';
        text += QString::number(-(r % 571));
        text += QStringLiteral("\tname ") + QString::number(r % 313);
        text += QStringLiteral("\tplace ") + QString::number(r % 97);
        // The last row ends in a line break too, so splitting the text yields one empty piece more
        // than Rows.
        text += QStringLiteral("\tnote\r\n");
    }
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must come before the QApplication, which picks its platform plugin while being constructed.
    // A platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // This locale's decimal separator is the point that makeText writes.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString text = makeText();
    QApplication::clipboard()->setText(text);
    // Without this, a clipboard that refused the text would have both sides timed on pasting
    // something else.
    if (QApplication::clipboard()->text() != text) {
        std::fprintf(stderr, "the clipboard does not hold the text\n");
        return 1;
    }

    QWidget holder;
    // Declared after holder so that the grid is destroyed first; a parent widget deletes the
    // children it still has, and the pointer would then delete the grid again.
    std::unique_ptr<TFloatGrid> ours;
    QImage canvas(Viewport, QImage::Format_ARGB32_Premultiplied);
    auto ourPaste = [&] {
        // The new grid is built before the assignment deletes the last round's one; both happen
        // before the clock starts.
        ours = std::make_unique<TFloatGrid>(&holder);
        ours->SetFormatType(ftColumn);
        // One format per field of makeText, in its order: integer, three decimals, integer, then
        // three texts.
        ours->SetFormats({"i", "0.000", "0", "$", "$", "$"});
        ours->SetFixedCols(0);
        ours->SetFixedRows(0);
        ours->SetColCount(Cols);
        ours->SetRowCount(Rows);
        ours->SetDefaultColWidth(ColWidth);
        ours->SetDefaultRowHeight(RowHeight);
        ours->SetDrawingStyle(gdsClassic);
        SizeViewport(*ours, Viewport);
        holder.show();
        ours->show();
        // Works off the events of showing and resizing, which would otherwise fall into the timed
        // part.
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        ours->PasteFromClipboard();
        // Rendering paints at once, so the clock stops after the paint without waiting for the
        // event loop.
        ours->viewport()->render(&canvas);
        return double(timer.nsecsElapsed()) / 1e6;
    };

    QTableView reference;
    reference.horizontalHeader()->hide();
    reference.verticalHeader()->hide();
    reference.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    reference.verticalHeader()->setDefaultSectionSize(RowHeight + 1);
    reference.horizontalHeader()->setDefaultSectionSize(ColWidth + 1);
    reference.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    SizeViewport(reference, Viewport);
    reference.show();
    std::unique_ptr<QStandardItemModel> model;
    auto referencePaste = [&] {
        // Detaches the view before the assignment below destroys the model it was showing.
        reference.setModel(nullptr);
        model = std::make_unique<QStandardItemModel>(Rows, Cols);
        reference.setModel(model.get());
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        // Reading the clipboard is timed here as well, since PasteFromClipboard has to do it too.
        const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
        for (int r = 0; r < Rows && r < lines.size(); ++r) {
            const QStringList fields = lines.at(r).split(u'\t');
            // The model starts without items; setData creates each one as its text arrives, within
            // the timed part.
            for (int c = 0; c < Cols && c < fields.size(); ++c)
                model->setData(model->index(r, c), fields.at(c));
        }
        reference.viewport()->render(&canvas);
        return double(timer.nsecsElapsed()) / 1e6;
    };

    // Both sides really hold the text.
    ourPaste();
    referencePaste();
    // Cells takes column then row, index row then column. Both name the fourth field of the last
    // row, "name 152" since 99999 % 313 is 152.
    const QString ourLast = ours->Cells(3, Rows - 1);
    const QString referenceLast = model->index(Rows - 1, 3).data().toString();
    // Two empty cells would also agree, hence the test for emptiness. The value in row 8 is
    // compared as a number, so its decimals do not matter.
    if (ourLast != referenceLast || ourLast.isEmpty() || ours->RowCount() != Rows
        || ours->Cells(1, 8).toDouble() != 1.0) {
        std::fprintf(stderr,
                     "the sides disagree: \"%s\" and \"%s\"\n",
                     qPrintable(ourLast),
                     qPrintable(referenceLast));
        return 1;
    }

    std::vector<double> ourTimes;
    std::vector<double> referenceTimes;
    for (int round = 0; round < Rounds; ++round) {
        // Even rounds start with the grid, so of five rounds it goes first in three.
        if (round % 2 == 0) {
            ourTimes.push_back(ourPaste());
            referenceTimes.push_back(referencePaste());
        } else {
            referenceTimes.push_back(referencePaste());
            ourTimes.push_back(ourPaste());
        }
    }
    // Each side gets its own figure in milliseconds, as the printed value is a time and not a
    // ratio.
    const TFigure figure = figureOf(ourTimes);
    const TFigure referenceFigure = figureOf(referenceTimes);
    std::printf("BENCH floatgrid-paste-100k value=%.0f ms best=%.0f (PasteFromClipboard of %d x %d "
                "tab-separated fields into as many empty rows, to the next paint; reference: the "
                "same text split into a QStandardItemModel under a QTableView, %.0f ms)\n",
                figure.median,
                figure.best,
                Rows,
                Cols,
                referenceFigure.median);
    return 0;
}
