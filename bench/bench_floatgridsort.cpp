// The data grid sorting 100,000 rows to the next paint of its viewport, against a QTableView of
// the same viewport size: numbers ("0.00" column) against sortByColumn over a QStandardItemModel
// holding the values as doubles, and texts against a QSortFilterProxyModel sorting locale-aware
// and case-insensitive over the same texts. Every round starts both sides from the same unsorted
// rows (filled untimed); the sides alternate which goes first.
#include "alternate.h"

#include "grid/tfloatgrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Rows = 100000;
constexpr int Cols = 3; // text, number, integer
constexpr int Rounds = 7;
constexpr int RowHeight = 18;
constexpr int ColWidth = 120;
// Comes to 363 by 600, with one pixel added per column as in the reference's header sections.
const QSize Viewport(Cols *(ColWidth + 1), 600);

// The common source of both sides. The number stays a double here, and its text is made by
// numberText where a side needs one.
struct TRow
{
    QString text;
    double number;
    int integer;
};

// Words of mixed case and accents, many repeated, as names in a list are.
std::vector<TRow> makeRows()
{
    static const char16_t *const syllables[]
        = {u"ka", u"Lo", u"mé", u"ri", u"Sa", u"tö", u"vu", u"ne", u"Be", u"ça", u"do", u"fi"};
    // The fixed seed gives the same rows in each run, so that figures of different runs sort the
    // same data.
    QRandomGenerator random(4711);
    std::vector<TRow> rows(Rows);
    for (TRow &row : rows) {
        // Two to four syllables out of twelve make at most 144 + 1728 + 20736 = 22608 different
        // words for the 100,000 rows, so equal keys are certain to occur.
        const int length = 2 + int(random.bounded(3));
        for (int i = 0; i < length; ++i)
            row.text += QString::fromUtf16(syllables[random.bounded(int(std::size(syllables)))]);
        // Whole hundredths from -10000.00 to 9999.99, so the two decimals of numberText lose
        // nothing.
        row.number = double(int(random.bounded(2000000)) - 1000000) / 100;
        row.integer = int(random.bounded(100000));
    }
    return rows;
}

// Works back from the wanted viewport to the outer size by adding the frame on both sides and the
// vertical scroll bar. Both bar policies are fixed so that the number of rows cannot change the
// space left for the viewport.
void sizeViewport(QAbstractScrollArea &area)
{
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int frame = 2 * area.frameWidth();
    area.resize(Viewport.width() + frame + area.verticalScrollBar()->sizeHint().width(),
                Viewport.height() + frame);
}

// A number as the grid stores it: the locale's decimal separator, no grouping.
QString numberText(double value)
{
    // Takes the default locale, so main has to set that before the first call. With it -1234.5
    // becomes "-1234.50", where grouping would give "-1,234.50".
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', 2);
}

// Needs a grid that already has Rows rows and Cols columns. Overwriting each cell is what undoes
// the previous round's sort.
void fillGrid(TFloatGrid &grid, const std::vector<TRow> &rows)
{
    for (int r = 0; r < Rows; ++r) {
        const TRow &row = rows[size_t(r)];
        grid.SetCells(0, r, row.text);
        grid.SetCells(1, r, numberText(row.number));
        grid.SetCells(2, r, QString::number(row.integer));
    }
}

// With numbers set, column 1 holds doubles and sorts by value; as texts, "10.00" would come before
// "9.00". The model owns its items, and the caller owns the model and has to keep it alive while a
// view or proxy uses it.
std::unique_ptr<QStandardItemModel> makeModel(const std::vector<TRow> &rows, bool numbers)
{
    auto model = std::make_unique<QStandardItemModel>(Rows, Cols);
    for (int r = 0; r < Rows; ++r) {
        const TRow &row = rows[size_t(r)];
        model->setItem(r, 0, new QStandardItem(row.text));
        auto *value = new QStandardItem;
        if (numbers)
            value->setData(row.number, Qt::DisplayRole);
        else
            value->setText(numberText(row.number));
        model->setItem(r, 1, value);
        model->setItem(r, 2, new QStandardItem(QString::number(row.integer)));
    }
    return model;
}

void styleReference(QTableView &view)
{
    view.verticalHeader()->hide();
    // Fixed sections keep the rows at RowHeight + 1, whatever their contents.
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(RowHeight + 1);
    view.horizontalHeader()->hide();
    view.horizontalHeader()->setDefaultSectionSize(ColWidth + 1);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    sizeViewport(view);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Both sides compare texts under the same language's rules.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::vector<TRow> rows = makeRows();

    QWidget holder;
    // Declared after its parent, so it is destroyed first and takes itself off holder's list of
    // children.
    TFloatGrid ours(&holder);
    // In the column order of fillGrid; ourSort sorts column 0 as texts and column 1 as numbers.
    ours.SetFormats({"$", "0.00", "i"});
    ours.SetColCount(Cols);
    ours.SetRowCount(Rows);
    ours.SetFixedCols(0);
    ours.SetFixedRows(0);
    ours.SetDefaultColWidth(ColWidth);
    ours.SetDefaultRowHeight(RowHeight);
    ours.SetDrawingStyle(gdsClassic);
    sizeViewport(ours);
    holder.show();
    ours.show();

    QTableView reference;
    styleReference(reference);
    reference.show();
    QApplication::processEvents();
    // One image serves both sides; their viewports are compared below before anything is timed.
    QImage canvas(ours.viewport()->size(), QImage::Format_ARGB32_Premultiplied);

    // Our side: the rows unsorted, then the sort and the paint that shows it.
    auto ourSort = [&](bool asString) {
        fillGrid(ours, rows);
        // Starts each round from the same scroll position, so that the same part of the grid is
        // painted.
        ours.SetTopRow(0);
        // Handles what filling and scrolling have queued, keeping it out of the measured time.
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        ours.SortRows(asString ? 0 : 1, asString, false);
        ours.viewport()->render(&canvas);
        return double(timer.nsecsElapsed()) / 1e6;
    };

    std::unique_ptr<QStandardItemModel> model;
    QSortFilterProxyModel proxy;
    proxy.setSortLocaleAware(true);
    proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
    auto referenceNumbers = [&] {
        reference.setModel(nullptr);
        // sortByColumn reorders the items of the model itself, so an unsorted start takes a new
        // model.
        model = makeModel(rows, true);
        reference.setModel(model.get());
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        // Sorting by clicks on the header is not enabled on this view, but this call sorts the
        // model directly and returns when it is done.
        reference.sortByColumn(1, Qt::AscendingOrder);
        reference.viewport()->render(&canvas);
        return double(timer.nsecsElapsed()) / 1e6;
    };
    auto referenceTexts = [&] {
        reference.setModel(nullptr);
        // Puts the proxy back to the source's order. If it still had column 0 ascending from the
        // last round, the timed sort would find nothing to change and return at once.
        proxy.sort(-1);
        // Column 1 holds texts here, as the proxy sorts column 0 alone.
        model = makeModel(rows, false);
        proxy.setSourceModel(model.get());
        reference.setModel(&proxy);
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        proxy.sort(0, Qt::AscendingOrder);
        reference.viewport()->render(&canvas);
        return double(timer.nsecsElapsed()) / 1e6;
    };

    // With unequal viewports one side would paint more rows than the other and the ratio would
    // mean little.
    if (ours.viewport()->size() != reference.viewport()->size()) {
        std::fprintf(stderr,
                     "viewports differ: ours %dx%d, reference %dx%d\n",
                     ours.viewport()->width(),
                     ours.viewport()->height(),
                     reference.viewport()->width(),
                     reference.viewport()->height());
        return 1;
    }

    // Both sides really sorted: the first data row holds the smallest value.
    auto check = [&](bool asString) {
        ourSort(asString);
        if (asString)
            referenceTexts();
        else
            referenceNumbers();
        const QString ourFirst = ours.Cells(asString ? 0 : 1, 0);
        const QAbstractItemModel *shown = reference.model();
        const QString referenceFirst
            = shown->index(0, asString ? 0 : 1).data(Qt::DisplayRole).toString();
        // Found by a plain scan of the source rows, so that the grid's first number is checked
        // against something neither sort has produced.
        double smallest = rows.front().number;
        for (const TRow &row : rows)
            smallest = std::min(smallest, row.number);
        // Texts have no such independent check: for them the two sides are only compared with each
        // other.
        const bool numbersOk = asString || ourFirst == numberText(smallest);
        // The model's double goes through numberText first, since its plain text would be
        // "-9999.5" where the grid has "-9999.50".
        const QString shownFirst
            = asString ? referenceFirst : numberText(shown->index(0, 1).data().toDouble());
        if (!numbersOk || ourFirst.compare(shownFirst, Qt::CaseInsensitive) != 0) {
            std::fprintf(stderr,
                         "the sides disagree on the first row: \"%s\" and \"%s\"\n",
                         qPrintable(ourFirst),
                         qPrintable(referenceFirst));
            return false;
        }
        return true;
    };
    // The text check runs only if the numbers passed; the failing one has already printed the
    // reason. These runs also sort each side once before the timed rounds.
    if (!check(false) || !check(true))
        return 1;

    // The lambda fixes the column kind, as alternate is given functions without arguments.
    const TFigure numbers = alternate(
        Rounds, [&] { return ourSort(false); }, referenceNumbers);
    std::printf("BENCH floatgrid-sort-100k-number ratio=%.2f best=%.2f (SortRows on a \"0.00\" "
                "column to the next paint, against QTableView::sortByColumn over doubles in a "
                "QStandardItemModel; %d rows)\n",
                numbers.median,
                numbers.best,
                Rows);
    const TFigure texts = alternate(
        Rounds, [&] { return ourSort(true); }, referenceTexts);
    std::printf("BENCH floatgrid-sort-100k-text ratio=%.2f best=%.2f (SortRows as texts to the "
                "next paint, against a QSortFilterProxyModel sorting locale-aware and "
                "case-insensitive; %d rows)\n",
                texts.median,
                texts.best,
                Rows);
    return 0;
}
