// The file panel's list control: scrolling 100,000 rows page by page in the report view against
// a QListView over a QStringListModel of the same names, in viewports of the same size, both
// painted the same way (the viewport rendered into an image after each page step), alternating
// in one run; and the heap its items take per row beyond the objects they show.
#include "alternate.h"

#include "panel/teasylistview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <malloc.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int Rows = 100000;
constexpr int Rounds = 7;
const QSize Viewport(400, 600);

// What the items show: the stand-in for the file objects a list owns.
struct TBenchFile
{
    QString name;
    qint64 size = 0;
};

// Items carry a pointer to their file and no text of their own, as the file list's items do.
class TBenchList : public TEasyListview
{
public:
    QString DoItemGetCaption(const TEasyItem *item, int column) const override
    {
        return column == 0 ? static_cast<const TBenchFile *>(item->Data())->name : QString();
    }
};

std::vector<TBenchFile> makeFiles()
{
    std::vector<TBenchFile> files(Rows);
    for (int n = 0; n < Rows; ++n) {
        // Names as a folder of photos and notes holds them.
        files[size_t(n)].name
            = QStringLiteral("%1 holiday %2.%3")
                  .arg(n % 7 == 0 ? QStringLiteral("IMG") : QStringLiteral("doc"))
                  .arg(n, 6, 10, QLatin1Char('0'))
                  .arg(n % 3 == 0 ? QStringLiteral("jpg") : QStringLiteral("txt"));
        files[size_t(n)].size = n * 17;
    }
    return files;
}

void fill(TBenchList &list, std::vector<TBenchFile> &files)
{
    list.BeginUpdate();
    for (TBenchFile &file : files) {
        auto item = std::make_unique<TEasyItem>();
        item->SetData(&file);
        list.AddItem(std::move(item));
    }
    list.EndUpdate();
}

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Steps the view a page at a time from the top to the bottom, rendering the viewport into the
// image after each step; answers the milliseconds it took.
double scrollThrough(QAbstractScrollArea &area, QImage &canvas, int &pages)
{
    QScrollBar *bar = area.verticalScrollBar();
    const int step = area.viewport()->height();
    bar->setValue(0);
    QApplication::processEvents();
    pages = 0;
    QElapsedTimer timer;
    timer.start();
    for (int value = 0;; value += step) {
        bar->setValue(value);
        area.viewport()->render(&canvas);
        ++pages;
        if (value >= bar->maximum())
            break;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

void sizeViewport(QAbstractScrollArea &area, int extraHeight)
{
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int frame = 2 * area.frameWidth();
    area.resize(Viewport.width() + frame + area.verticalScrollBar()->sizeHint().width(),
                Viewport.height() + frame + extraHeight);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<TBenchFile> files = makeFiles();

    // The reference: a list view over the same names, one uniform row each, scrolled by pixel.
    QStringList names;
    names.reserve(Rows);
    for (const TBenchFile &file : files)
        names.append(file.name);
    QStringListModel model(names);
    QListView reference;
    reference.setModel(&model);
    reference.setUniformItemSizes(true);
    reference.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    sizeViewport(reference, 0);
    reference.show();

    TBenchList ours;
    TEasyColumn name;
    name.caption = QStringLiteral("Name");
    name.autoSpring = true;
    ours.AddColumn(name);
    ours.SetShowGroups(false);
    fill(ours, files);
    sizeViewport(ours, ours.Header()->sizeHint().height());
    ours.show();
    QApplication::processEvents();
    // The same rows a page: our row as high as the reference's.
    ours.SetCellSize(elsReport, QSize(0, reference.sizeHintForRow(0)));
    QApplication::processEvents();
    if (ours.viewport()->size() != reference.viewport()->size()
        || ours.verticalScrollBar()->maximum() != reference.verticalScrollBar()->maximum()) {
        std::fprintf(stderr,
                     "viewports differ: ours %dx%d scrolling %d, reference %dx%d scrolling %d\n",
                     ours.viewport()->width(),
                     ours.viewport()->height(),
                     ours.verticalScrollBar()->maximum(),
                     reference.viewport()->width(),
                     reference.viewport()->height(),
                     reference.verticalScrollBar()->maximum());
        return 1;
    }

    QImage canvas(ours.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int ourPages = 0;
    int referencePages = 0;
    // A first pass each, so that font and glyph caches are warm before the clock runs.
    scrollThrough(ours, canvas, ourPages);
    scrollThrough(reference, canvas, referencePages);
    const TFigure scroll = alternate(
        Rounds,
        [&] { return scrollThrough(ours, canvas, ourPages); },
        [&] { return scrollThrough(reference, canvas, referencePages); });
    std::printf("BENCH listctl-scroll-100k ratio=%.2f best=%.2f (%d pages of %d rows in a %dx%d "
                "viewport, against QListView over QStringListModel; %d pages there)\n",
                scroll.median,
                scroll.best,
                ourPages,
                ours.viewport()->height() / reference.sizeHintForRow(0),
                ours.viewport()->width(),
                ours.viewport()->height(),
                referencePages);

    // Memory: a list of the same files filled, laid out and painted once, heap before and
    // after; the files are there before and are not counted.
    TBenchList measured;
    measured.AddColumn(name);
    sizeViewport(measured, measured.Header()->sizeHint().height());
    measured.show();
    QApplication::processEvents();
    malloc_trim(0);
    const size_t before = heapInUse();
    fill(measured, files);
    measured.viewport()->render(&canvas);
    const size_t after = heapInUse();
    std::printf("BENCH listctl-memory value=%.1f B (per row of %d items in one group, laid out "
                "and painted, beyond their file objects)\n",
                double(after - before) / Rows,
                Rows);
    return 0;
}
