// The list without a widget. Its geometry: groups placed by prefix sums of their extents in both
// flows, cells and hits, the cells under a rectangle, and the key moves across groups. Its model:
// the listing's items waiting in report order while batches sort on their threads, what a
// dropped listing hands back, the selection kept by item through sorts and merges with its
// count and sizes, the selection writers and the quick-search filter with what they report to
// the view, the orders its sorter works out off the main thread, the path index of a million
// items, what vouches for the shown folder, and its loader stepping listings into the items,
// merging and ending them.
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofilter.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvoupdiritem.h"
#include "filesystem/zelvochangenotify.h"
#include "foundation/contenthelpers.h"
#include "panel/teasylayout.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistloader.h"
#include "panel/tzelvolistmodel.h"
#include "panel/tzelvolistsorter.h"
#include "tests/common/changereports.h"
#include "tests/filesystem/testfilesystem.h"

#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <map>
#include <numeric>
#include <set>

namespace {

// Shown items per group; the second group is empty and takes no room.
const std::vector<int> Counts{3, 0, 7, 4};
constexpr int CellWidth = 50;
constexpr int CellHeight = 20;
constexpr int Header = 24;
constexpr int Footer = 6;

TEasyLayoutInput input(TEasyFlow flow)
{
    TEasyLayoutInput in;
    in.flow = flow;
    in.cell = QSize(CellWidth, CellHeight);
    in.viewport = QSize(170, 100);
    in.groupHeader = Header;
    in.groupFooter = Footer;
    in.counts = Counts;
    return in;
}

int ceilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

std::vector<std::unique_ptr<TZelvoFile>> filesNamed(const QStringList &names)
{
    std::vector<std::unique_ptr<TZelvoFile>> files;
    for (const QString &name : names)
        files.push_back(TTestFile::Make(QStringLiteral("/l/") + name, 1));
    return files;
}

// Takes what waits, in its order.
QStringList takeWaiting(TZelvoListModel &model)
{
    QStringList names;
    while (model.NextWaiting() < model.WaitingEnd()) {
        const std::unique_ptr<TZelvoFile> file = model.TakeNextWaiting();
        names.append(file ? file->GetName() : QString());
    }
    return names;
}

QStringList namesOf(const std::vector<std::unique_ptr<TZelvoFile>> &files)
{
    QStringList names;
    for (const std::unique_ptr<TZelvoFile> &file : files)
        names.append(file->GetName());
    return names;
}

// What the path index holds: only a path.
struct TIndexedItem
{
    QString path;
    const QString &ZelvoPath() const { return path; }
};

// The captions of the collection's items in display order, "-" before a hidden one; each item's
// index and shown index checked on the way.
QString orderOf(const TEasyItemCollection &items)
{
    QStringList names;
    int shown = 0;
    for (int i = 0; i < items.Count(); ++i) {
        const TEasyItem *item = items.Item(i);
        if (item->Index() != i || item->ShownIndex() != (item->Visible() ? shown : -1))
            return QStringLiteral("bad index at %1").arg(i);
        if (item->Visible() && items.ShownItem(shown++) != item)
            return QStringLiteral("bad shown item at %1").arg(i);
        names.append((item->Visible() ? QString() : QStringLiteral("-")) + item->Caption(0));
    }
    if (items.ShownCount() != shown)
        return QStringLiteral("bad shown count");
    return names.join(QLatin1Char(' '));
}

// The items of a model's collection holding test files of the given sizes, in that order, with
// the sizes given to the collection as a file list gives them.
struct TSelectionModel
{
    TZelvoListModel model;
    TEasyItemCollection &items = model.Items();
    TEasyGroup *group = items.AppendGroup(std::make_unique<TEasyGroup>());

    TEasyItem *add(const QString &name, qint64 size)
    {
        TEasyItem *item = items.Append(
            std::make_unique<TZelvoListItem>(TTestFile::Make(QStringLiteral("/l/") + name, size)),
            group);
        items.SetSizes(item, {size, size});
        return item;
    }
    static QString nameOf(const TEasyItem *item)
    {
        return static_cast<const TZelvoListItem *>(item)->File()->GetName();
    }
    // The selected items' names in display order.
    QString selected() const
    {
        QStringList names;
        for (int i = 0; i < items.Count(); ++i) {
            if (items.Item(i)->Selected())
                names.append(nameOf(items.Item(i)));
        }
        return names.join(QLatin1Char(' '));
    }
    // The books as kept, and as a count over the items gives them.
    std::pair<int, qint64> kept() const
    {
        const TEasyItemCollection::TSizes sizes = items.SelectedSizes();
        return {items.SelectedCount(), sizes.file == sizes.folder ? sizes.file : -1};
    }
    std::pair<int, qint64> counted() const
    {
        int count = 0;
        qint64 size = 0;
        for (int i = 0; i < items.Count(); ++i) {
            const auto *item = static_cast<const TZelvoListItem *>(items.Item(i));
            if (item->Selected()) {
                ++count;
                size += item->File()->GetSize();
            }
        }
        return {count, size};
    }
    void reorder(const QStringList &names)
    {
        std::vector<TEasyItem *> order;
        for (const QString &name : names) {
            for (int i = 0; i < items.Count(); ++i) {
                if (nameOf(items.Item(i)) == name)
                    order.push_back(items.Item(i));
            }
        }
        QCOMPARE(order.size(), size_t(items.Count()));
        items.Reorder(order);
        items.Changed();
    }
};

// What a model tells its view, as text; it lets items be selected while enabled.
struct TModelReports : IZelvoListModelObserver
{
    bool enabled = true;
    QStringList log;

    bool ModelSelectionEnabled() const override { return enabled; }
    void ModelSelectionChanged(TEasyItem *first, int changed) override
    {
        log << (first ? QStringLiteral("selection %1").arg(changed) : QStringLiteral("no item"));
    }
    void ModelSearchChanged(bool shownChanged) override
    {
        log << (shownChanged ? QStringLiteral("search shown") : QStringLiteral("search"));
    }
    void ModelTextsChanged() override { log << QStringLiteral("texts"); }
    void ModelFilterChanged() override { log << QStringLiteral("filter"); }
    void ModelOrderChanged() override { log << QStringLiteral("order"); }
    void ModelSortNow() override { log << QStringLiteral("sort now"); }
    void ModelOrderReady(const std::function<void()> &apply) override
    {
        log << QStringLiteral("order ready");
        apply();
    }
    QStringList take() { return std::exchange(log, {}); }
};

// From this many items on, a new order goes off the main thread until the guard goes.
auto sortOffTheMainThreadFrom(int items)
{
    TZelvoListSorter::SetBackgroundSortMinimum(items);
    return qScopeGuard(
        [] { TZelvoListSorter::SetBackgroundSortMinimum(TZelvoListSorter::BackgroundSortItems); });
}

// A view of a model's items without a widget: it sorts them as the list control does, taking
// the order the sorter hands over or asking the sorter to sort them, and counts the orders
// handed to it. The items are disk files listed in /s (a few of another class), in a memory
// folder that sorts them.
struct TSortingView : TModelReports
{
    TZelvoListModel model;
    const TZelvoFolderPtr folder{
        new TTestMemoryFolder(TTestFile::Folder(QStringLiteral("MEM:/s"), false))};
    TEasyGroup *group = model.Items().AppendGroup(std::make_unique<TEasyGroup>());
    int ready = 0;

    TSortingView()
    {
        model.FolderSlot() = folder.get();
        model.SetObserver(this);
    }
    ~TSortingView() override
    {
        model.Sorter().CancelJob();
        model.Sorter().CancelAsyncMerge();
        model.SetObserver(nullptr);
        model.Items().Clear();
        model.FolderSlot() = nullptr;
    }
    void ModelSortNow() override
    {
        TEasyItemCollection &items = model.Items();
        std::vector<TEasyItem *> order;
        if (!model.Sorter().TakeOrder(order, false)) {
            for (int i = 0; i < items.Count(); ++i)
                order.push_back(items.Item(i));
            if (!model.Sorter().SortItems(order, false))
                return;
        }
        items.Reorder(order);
        items.Changed();
    }
    void ModelOrderReady(const std::function<void()> &apply) override
    {
        ++ready;
        apply();
    }
    // count items named "<prefix>NNNN" in a shuffled order, sizes and times drawn from a few
    // (many ties); every tenth a folder, every fiftieth a file of another class.
    void add(const QString &prefix, int count, quint32 seed)
    {
        QRandomGenerator random(seed);
        std::vector<int> numbers(size_t(count), 0);
        std::iota(numbers.begin(), numbers.end(), 0);
        std::shuffle(numbers.begin(), numbers.end(), random);
        for (const int number : numbers) {
            const QString name = prefix + QString::number(number).rightJustified(4, u'0')
                                 + (number % 3 ? QStringLiteral(".txt") : QStringLiteral(".c"));
            const qint64 size = random.bounded(20);
            std::unique_ptr<TZelvoFile> file;
            if (number % 50 == 7) {
                file = TTestFile::Make(QStringLiteral("/s/") + name, size);
            } else {
                TDiskFindRecord record;
                record.Name = name;
                record.Size = number % 10 == 3 ? 0 : size;
                record.WriteTime = random.bounded(5) * 1000000000LL;
                record.Attr = number % 10 == 3 ? faDirectory : 0;
                file.reset(TZelvoDiskFile::CreateAs(std::move(record), "/s", QByteArray()));
            }
            model.Items().Append(std::make_unique<TZelvoListItem>(std::move(file)), group);
        }
        model.Items().Changed();
    }
    TZelvoListItem *item(int index) const
    {
        return static_cast<TZelvoListItem *>(model.Item(index));
    }
    QStringList names() const
    {
        QStringList result;
        for (int i = 0; i < model.ItemCount(); ++i)
            result.append(item(i)->File()->GetName());
        return result;
    }
    // The names in the order a plain sort of the items' values as they are now gives.
    QStringList sortedNames() const
    {
        std::vector<TEasyItem *> items;
        for (int i = 0; i < model.ItemCount(); ++i)
            items.push_back(model.Item(i));
        std::vector<const TZelvoFile *> files;
        std::vector<QStringView> paths;
        if (!TZelvoListModel::ReadSortValues(items, 0, files, paths))
            return {QStringLiteral("no values")};
        QStringList result;
        for (const quint32 position : folder->SortOrder(files, model.SortType(), &paths))
            result.append(files[position]->GetName());
        return result;
    }
    // The first item whose index is not its place, empty when all stand right.
    QString misplaced() const
    {
        for (int i = 0; i < model.ItemCount(); ++i) {
            if (model.Item(i)->Index() != i)
                return item(i)->File()->GetName();
        }
        return QString();
    }
    // Runs the events until done holds (each step of the sorter is one).
    bool stepUntil(const std::function<bool()> &done)
    {
        return QTest::qWaitFor(
            [&] {
                if (done())
                    return true;
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                return done();
            },
            60000);
    }
    // Asks for a new order by sortType; true once it is worked out.
    bool sortBy(TZelvoFileSortType sortType)
    {
        model.SetSortType(sortType);
        ModelSortNow();
        return stepUntil([this] { return !model.Sorter().Pending(); });
    }
};

// The quick search reads the files' names.
struct TNameCaptions : IEasySearchCaptions
{
    QString SearchCaption(const TEasyItem *item) const override
    {
        return TSelectionModel::nameOf(item);
    }
    bool SearchCaptionsKept() const override { return false; }
};

// A file that also answers to another path, as a shell item named otherwise does.
class TAliasFile : public TTestFile
{
    ZELVO_FILE_CLASS(TAliasFile)

public:
    QString alias;
    bool EqualItemAbsolute(const TZelvoFile *other, bool classStrict) const override
    {
        return (other && other->ZelvoPath() == alias)
               || TTestFile::EqualItemAbsolute(other, classStrict);
    }
};

// A memory folder holding files as a listing leaves them: "name", "name/2" (size 2 instead of 1)
// or "name/h" (hidden).
TZelvoFolder *listedFolder(const QStringList &entries)
{
    auto *folder = new TTestMemoryFolder(TTestFile::Folder(QStringLiteral("MEM:/l"), false));
    for (const QString &entry : entries) {
        const QString detail = entry.section(u'/', 1);
        TZelvoFileAttributes attributes;
        if (detail == QLatin1String("h"))
            attributes.include(waHidden);
        std::unique_ptr<TTestFile> file
            = TTestFile::Make(QStringLiteral("MEM:/l/") + entry.section(u'/', 0, 0),
                              detail == QLatin1String("2") ? 2 : 1,
                              {},
                              attributes,
                              false);
        if (folder->TZelvoFileCollection::AddFile(file.get(), QString()))
            (void)file.release();
    }
    return folder;
}

// A view without a window for a model's loader: the files join the model's items and index in
// the order they come, and what the loader asks of it is written down.
struct TLoaderView : IZelvoListModelObserver
{
    TZelvoListModel model;
    TEasyGroup *group = model.Items().AppendGroup(std::make_unique<TEasyGroup>());
    TZelvoFolder *const folder
        = new TTestMemoryFolder(TTestFile::Folder(QStringLiteral("MEM:/l"), false));
    int updates = 0; // steps begun and not ended
    bool sortHeld = false;
    int sorts = 0;
    int ended = 0;
    int refreshes = 0;
    // Each time the waiting items joined: the name to focus, whether a ".." is offered, and
    // whether the listing ended.
    QStringList joined;
    // What a refresh did beyond the items: the names it removed (left in the collection here,
    // which has no single removal), the items it asked to redraw, its start and end.
    QStringList removed;
    QStringList redrawn;
    int refreshStarted = 0;
    int refreshEnded = 0;

    TLoaderView()
    {
        model.SetObserver(this);
        model.FolderSlot() = folder;
        model.SetBusy(lvbUpdateThreaded, true);
    }
    ~TLoaderView() override
    {
        model.Loader().StopRefresh();
        model.Loader().DropWaiting(nullptr);
        clear();
        model.SetObserver(nullptr);
        TZelvoListLoader::AbortAndRelease(std::exchange(model.FolderSlot(), nullptr));
        TZelvoListLoader::AbortAndRelease(std::exchange(model.NewFolderSlot(), nullptr));
    }
    // The items and the index go, as a list emptied for another listing has it.
    void clear()
    {
        (void)model.Index().take();
        model.Items().Clear();
        group = model.Items().AppendGroup(std::make_unique<TEasyGroup>());
        model.ReleaseHold();
    }
    bool ModelSelectionEnabled() const override { return true; }
    void ModelSelectionChanged(TEasyItem *, int) override {}
    void ModelSearchChanged(bool) override {}
    void ModelTextsChanged() override {}
    void ModelFilterChanged() override {}
    void ModelOrderChanged() override {}
    void ModelStepBegins() override { ++updates; }
    void ModelStepEnds() override { --updates; }
    void ModelSortHeld(bool held) override { sortHeld = held; }
    TZelvoListItem *ModelJoinItem(std::unique_ptr<TZelvoFile> file) override
    {
        const TZelvoPathKey key(file->ZelvoPath());
        if (model.Index().value(key))
            return nullptr;
        auto *item = static_cast<TZelvoListItem *>(
            model.Items().Append(std::make_unique<TZelvoListItem>(std::move(file)), group));
        model.Index().insert(key, item);
        return item;
    }
    void ModelSortJoined() override { ++sorts; }
    // No sort of a million runs here: the sorter's reports do not come.
    void ModelSortNow() override {}
    void ModelOrderReady(const std::function<void()> &apply) override { apply(); }
    bool ModelItemsJoined(TZelvoFolder &shown,
                          TItemAvailableFlags flags,
                          const QString &focusPath,
                          const QString &upPath) override
    {
        if (&shown != model.Folder())
            joined << QStringLiteral("another folder");
        joined << QStringLiteral("%1 %2 %3")
                      .arg(focusPath.isEmpty() ? QStringLiteral("-") : focusPath.section(u'/', -1),
                           upPath.isEmpty() ? QStringLiteral("-") : QStringLiteral("up"),
                           flags.contains(afFinished) ? QStringLiteral("end")
                                                      : QStringLiteral("more"));
        return true;
    }
    // A folder listed in the background becomes the shown one as it opens, the list emptied.
    void ModelFolderFailed(TZelvoFolder &failed) override
    {
        joined << QStringLiteral("failed");
        model.NewFolderSlot() = nullptr;
        model.SetBusy(lvbUpdateThreaded, false);
        TZelvoListLoader::AbortAndRelease(&failed);
    }
    bool ModelFolderOpened(TZelvoFolder &opened) override
    {
        model.NewFolderSlot() = nullptr;
        clear();
        TZelvoListLoader::AbortAndRelease(std::exchange(model.FolderSlot(), &opened));
        return true;
    }
    void ModelListingEnded() override { ++ended; }
    void ModelRefreshWanted() override { ++refreshes; }
    int ModelRemoveItemsIf(const std::function<bool(const TEasyItem &)> &pick) override
    {
        int picked = 0;
        for (int i = 0; i < model.ItemCount(); ++i) {
            if (pick(*model.Item(i))) {
                removed << nameOf(i);
                ++picked;
            }
        }
        return picked;
    }
    void ModelItemChanged(TZelvoListItem &changed) override
    {
        redrawn << changed.File()->GetName();
    }
    void ModelRefreshStarted() override { ++refreshStarted; }
    void ModelRefreshEnded() override { ++refreshEnded; }

    TZelvoListItem *item(int index) const
    {
        return static_cast<TZelvoListItem *>(model.Item(index));
    }
    QString nameOf(int index) const { return item(index)->File()->GetName(); }

    // The names of the items in their order.
    QStringList names() const
    {
        QStringList result;
        for (int i = 0; i < model.ItemCount(); ++i)
            result.append(nameOf(i));
        return result;
    }
    static std::vector<std::unique_ptr<TZelvoFile>> files(const QStringList &names)
    {
        std::vector<std::unique_ptr<TZelvoFile>> result;
        for (const QString &name : names) {
            if (name == QLatin1String(".."))
                result.push_back(TZelvoUpdirItem::CreateAs(QString(), QStringLiteral("MEM:/")));
            else
                result.push_back(
                    TTestFile::Make(QStringLiteral("MEM:/l/") + name, 1, {}, {}, false));
        }
        return result;
    }
    static QStringList numbered(int count)
    {
        QStringList result;
        for (int i = 0; i < count; ++i)
            result.append(QStringLiteral("f%1").arg(i, 6, 10, QLatin1Char('0')));
        return result;
    }
    // Returns once the events posted before it ran.
    void settle()
    {
        bool ran = false;
        QMetaObject::invokeMethod(
            &model.Loader(), [&ran] { ran = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(ran);
    }
};

} // namespace

class TestEasyLayout : public QObject
{
    Q_OBJECT

private slots:
    void groupsByPrefixSums_data()
    {
        QTest::addColumn<int>("flow");
        QTest::newRow("vertical") << int(TEasyFlow::Vertical);
        QTest::newRow("horizontal") << int(TEasyFlow::Horizontal);
    }

    void groupsByPrefixSums()
    {
        QFETCH(int, flow);
        const bool vertical = TEasyFlow(flow) == TEasyFlow::Vertical;
        TEasyLayout layout;
        layout.Build(input(TEasyFlow(flow)));

        // Vertical: as many cells a row as the width holds; horizontal: as many a column as
        // the height under the header band holds.
        const int perLine = vertical ? 170 / CellWidth : (100 - Header) / CellHeight;
        QCOMPARE(layout.PerLine(), perLine);
        int start = 0;
        for (int g = 0; g < int(Counts.size()); ++g) {
            QCOMPARE(layout.Start(g), start);
            const int n = Counts[size_t(g)];
            const int lines = ceilDiv(n, perLine);
            const int extent = n == 0     ? 0
                               : vertical ? Header + lines * CellHeight + Footer
                                          : lines * CellWidth + Footer;
            QCOMPARE(layout.Extent(g), extent);
            for (int k = 0; k < n; ++k) {
                const QRect cell = vertical ? QRect((k % perLine) * CellWidth,
                                                    start + Header + (k / perLine) * CellHeight,
                                                    CellWidth,
                                                    CellHeight)
                                            : QRect(start + (k / perLine) * CellWidth,
                                                    Header + (k % perLine) * CellHeight,
                                                    CellWidth,
                                                    CellHeight);
                QCOMPARE(layout.CellRect(g, k), cell);
                const TEasyCellHit hit = layout.CellAt(cell.center());
                QCOMPARE(hit.group, g);
                QCOMPARE(hit.index, k);
                QVERIFY(!hit.onHeader);
            }
            if (n > 0) {
                const QPoint onHeader = vertical ? QPoint(5, start + 3) : QPoint(start + 3, 3);
                const TEasyCellHit header = layout.CellAt(onHeader);
                QCOMPARE(header.group, g);
                QVERIFY(header.onHeader);
                // The margin after the group's last line belongs to no cell.
                const QPoint inFooter = vertical ? QPoint(5, start + extent - 2)
                                                 : QPoint(start + extent - 2, Header + 5);
                QCOMPARE(layout.CellAt(inFooter).group, g);
                QCOMPARE(layout.CellAt(inFooter).index, -1);
            }
            start += extent;
        }
        QCOMPARE(layout.Start(int(Counts.size())), start);
        if (vertical)
            QCOMPARE(layout.ContentSize(), QSize(std::max(170, perLine * CellWidth), start));
        else
            QCOMPARE(layout.ContentSize().width(), start);
        // Beyond the last group and past the short last line of a group: nothing.
        QCOMPARE(layout.CellAt(vertical ? QPoint(5, start + 1) : QPoint(start + 1, 30)).group, -1);
        const QRect lastOfThird = layout.CellRect(2, 6);
        const QPoint pastShortLine = vertical ? lastOfThird.center() + QPoint(CellWidth, 0)
                                              : lastOfThird.center() + QPoint(0, CellHeight);
        QCOMPARE(layout.CellAt(pastShortLine).index, -1);
    }

    // The cells a rectangle meets are exactly those whose rectangles intersect it.
    void cellsUnderRectangles()
    {
        QRandomGenerator random(15);
        for (const TEasyFlow flow : {TEasyFlow::Vertical, TEasyFlow::Horizontal}) {
            TEasyLayout layout;
            layout.Build(input(flow));
            const QSize content = layout.ContentSize();
            for (int round = 0; round < 300; ++round) {
                const int x = random.bounded(-20, content.width() + 20);
                const int y = random.bounded(-20, content.height() + 20);
                const QRect rect(x, y, random.bounded(1, 120), random.bounded(1, 120));
                std::set<std::pair<int, int>> expected;
                for (int g = 0; g < int(Counts.size()); ++g) {
                    for (int k = 0; k < Counts[size_t(g)]; ++k) {
                        if (layout.CellRect(g, k).intersects(rect))
                            expected.insert({g, k});
                    }
                }
                std::set<std::pair<int, int>> visited;
                layout.ForEachCell(rect, [&](int g, int k, const QRect &cell) {
                    QCOMPARE(cell, layout.CellRect(g, k));
                    QVERIFY(visited.insert({g, k}).second);
                });
                QCOMPARE(visited, expected);
            }
        }
    }

    // With three cells a line: the third group holds lines [0 1 2] [3 4 5] [6], the last
    // [0 1 2] [3]; the second group is empty and is stepped over.
    void moves_data()
    {
        QTest::addColumn<int>("flow");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("move");
        QTest::addColumn<int>("toGroup");
        QTest::addColumn<int>("toIndex");
        const int v = int(TEasyFlow::Vertical);
        const int h = int(TEasyFlow::Horizontal);
        auto row = [](const char *name, int flow, int g, int k, TEasyMove move, int tg, int tk) {
            QTest::newRow(name) << flow << g << k << int(move) << tg << tk;
        };
        row("down in a group", v, 2, 1, TEasyMove::Down, 2, 4);
        row("down into a short last line", v, 2, 4, TEasyMove::Down, 2, 6);
        row("down into the next group, same column", v, 2, 6, TEasyMove::Down, 3, 0);
        row("down from the last line of a full group", v, 0, 2, TEasyMove::Down, 2, 2);
        row("up over the empty group", v, 2, 1, TEasyMove::Up, 0, 1);
        row("up into a short last line", v, 3, 1, TEasyMove::Up, 2, 6);
        row("up at the top stays", v, 0, 1, TEasyMove::Up, 0, 1);
        row("right across groups", v, 0, 2, TEasyMove::Right, 2, 0);
        row("left across groups", v, 2, 0, TEasyMove::Left, 0, 2);
        row("right at the end stays", v, 3, 3, TEasyMove::Right, 3, 3);
        row("home", v, 3, 2, TEasyMove::Home, 0, 0);
        row("end", v, 0, 0, TEasyMove::End, 3, 3);
        row("list: right by a column", h, 2, 1, TEasyMove::Right, 2, 4);
        row("list: right into a short column", h, 2, 4, TEasyMove::Right, 2, 6);
        row("list: right into the next group", h, 2, 6, TEasyMove::Right, 3, 0);
        row("list: down steps", h, 2, 2, TEasyMove::Down, 2, 3);
        row("list: left into the previous group", h, 3, 2, TEasyMove::Left, 2, 6);
        row("list: up across groups", h, 2, 0, TEasyMove::Up, 0, 2);
    }

    void moves()
    {
        QFETCH(int, flow);
        QFETCH(int, group);
        QFETCH(int, index);
        QFETCH(int, move);
        QFETCH(int, toGroup);
        QFETCH(int, toIndex);
        TEasyLayout layout;
        layout.Build(input(TEasyFlow(flow)));
        QCOMPARE(layout.PerLine(), 3);
        const auto to = layout.Move(group, index, TEasyMove(move));
        QCOMPARE(to.first, toGroup);
        QCOMPARE(to.second, toIndex);
    }

    // One item a row, never wider than the report's columns ask, at least the viewport.
    void reportRows()
    {
        TEasyLayoutInput in = input(TEasyFlow::Vertical);
        in.maxPerLine = 1;
        in.cell = QSize(400, CellHeight);
        in.minContentWidth = 400;
        TEasyLayout layout;
        layout.Build(in);
        QCOMPARE(layout.PerLine(), 1);
        QCOMPARE(layout.ContentSize().width(), 400);
        QCOMPARE(layout.Start(3), 2 * Header + 2 * Footer + (3 + 7) * CellHeight);
        QCOMPARE(layout.CellRect(3, 2),
                 QRect(0, layout.Start(3) + Header + 2 * CellHeight, 400, 20));
    }

    // The model's items stay group by group in display order, whichever group they joined, and
    // items appended to the last group after an indexing are indexed without the others going
    // wrong; a hidden item keeps its place but not a shown one.
    void modelItemsIndexGroupByGroup()
    {
        TEasyItemCollection items;
        TEasyGroup *first = items.AppendGroup(std::make_unique<TEasyGroup>());
        TEasyGroup *second = items.AppendGroup(std::make_unique<TEasyGroup>());
        auto add = [&](const char *caption, TEasyGroup *group) {
            return items.Append(std::make_unique<TEasyItemStored>(QString::fromLatin1(caption)),
                                group);
        };
        add("b0", second);
        add("a0", first);
        TEasyItem *hidden = add("b1", second);
        add("a1", first);
        hidden->SetVisible(false);
        items.Changed();
        QCOMPARE(orderOf(items), QStringLiteral("a0 a1 b0 -b1"));
        QCOMPARE(second->FirstItem(), 2);
        QCOMPARE(second->ShownCount(), 1);

        const quint64 generation = items.Generation();
        add("b2", second);
        add("b3", second);
        QVERIFY(items.Generation() > generation);
        QCOMPARE(orderOf(items), QStringLiteral("a0 a1 b0 -b1 b2 b3"));
        QCOMPARE(second->ShownCount(), 3);
        add("a2", first);
        QCOMPARE(orderOf(items), QStringLiteral("a0 a1 a2 b0 -b1 b2 b3"));
        QCOMPARE(first->ItemCount(), 3);
        QCOMPARE(second->FirstShown(), 3);

        items.Clear();
        QCOMPARE(items.Count(), 0);
        QCOMPARE(items.ShownCount(), 0);
    }

    // Reports join in the order they came: a plain one behind a batch still sorting waits for
    // it, and the sorted batch's items come as listed, marked as a range whose values are sorted.
    void modelKeepsReportOrderAcrossSortingBatches()
    {
        TZelvoListModel model;
        TZelvoFileCollection collection;
        QVERIFY(model.NothingWaits());
        model.Queue(filesNamed({"a2", "a0", "a1"}), {afFirstItem, afNewAvailable}, nullptr);
        std::vector<std::unique_ptr<TZelvoFile>> sorting = filesNamed({"b3", "b1", "b2", "b0"});
        std::unique_ptr<TZelvoSortBatch> sort = collection.PrepareBatch(sorting, stNameAsc, {});
        QVERIFY(sort);
        model.Queue({}, {afNewAvailable}, std::move(sort));
        model.Queue(filesNamed({"c1", "c0"}), {afFinished}, nullptr);
        QVERIFY(model.BatchesSorting());
        QCOMPARE(model.WaitingEnd(), size_t(3));
        QCOMPARE(model.WaitingFlags(), (TItemAvailableFlags{afFirstItem, afNewAvailable}));

        // The first step takes what is there; the rest joins once sorted.
        QVERIFY(model.HoldForItems());
        QVERIFY(!model.HoldForItems());
        QCOMPARE(model.State(), TZelvoListingState::Pending);
        QCOMPARE(takeWaiting(model), (QStringList{"a2", "a0", "a1"}));
        model.TakeSortedBatches(true);
        QVERIFY(!model.BatchesSorting());
        QCOMPARE(model.ReadyBatches().size(), size_t(1));
        QCOMPARE(model.ReadyBatches()[0].begin, size_t(3));
        QCOMPARE(model.ReadyBatches()[0].end, size_t(7));
        QCOMPARE(takeWaiting(model), (QStringList{"b3", "b1", "b2", "b0", "c1", "c0"}));
        QCOMPARE(model.TakeWaitingFlags(),
                 (TItemAvailableFlags{afFirstItem, afNewAvailable, afFinished}));

        model.WaitingDone();
        QVERIFY(model.NothingWaits());
        QVERIFY(model.ReadyBatches().empty());
        QVERIFY(model.ReleaseHold());
        QVERIFY(!model.ReleaseHold());
        model.BeginMerge();
        QVERIFY(model.Merging() && !model.SortHeld());
        model.EndMerge();
        QCOMPARE(model.State(), TZelvoListingState::Idle);

        // A new listing starts at its first item.
        model.Queue(filesNamed({"d0"}), {afFirstItem}, nullptr);
        QCOMPARE(takeWaiting(model), QStringList{"d0"});
    }

    // A step's values join the sorted run whether a sorted batch brought them or they are read
    // from the items; an item that did not join the list (its path shown already) leaves none.
    void modelAppendsStepValuesToTheRun()
    {
        TZelvoListModel model;
        TZelvoFileCollection folder;
        std::vector<std::unique_ptr<TZelvoFile>> sorting = filesNamed({"b3", "b1", "b2", "b0"});
        model.Queue({}, {afFirstItem}, folder.PrepareBatch(sorting, stNameAsc, {}));
        model.Queue(filesNamed({"a1", "c0", "a0"}), {afFinished}, nullptr);
        model.TakeSortedBatches(true);
        QCOMPARE(model.ReadyBatches().size(), size_t(1));
        QVERIFY(folder.CanAppendBatch(TZelvoSortRun(), *model.ReadyBatches()[0].sort));
        model.SortRun() = std::make_unique<TZelvoSortRun>();

        std::vector<std::unique_ptr<TZelvoListItem>> items;
        std::vector<bool> added;
        std::vector<TZelvoListItem *> stepItems;
        QStringList joined;
        while (model.NextWaiting() < model.WaitingEnd()) {
            auto item = std::make_unique<TZelvoListItem>(model.TakeNextWaiting());
            const QString name = item->File()->GetName();
            const bool joins = name != QLatin1String("b2") && name != QLatin1String("a1");
            added.push_back(joins);
            stepItems.push_back(joins ? item.get() : nullptr);
            if (joins)
                joined.append(name);
            items.push_back(std::move(item));
        }
        model.AppendStepValues(folder, stNameAsc, 0, added, stepItems);
        QCOMPARE(model.SortRun()->Count(), size_t(joined.size()));
        QStringList sorted;
        for (const quint32 position : TZelvoFileCollection::MergeRun(*model.SortRun()))
            sorted.append(joined.value(int(position)));
        QCOMPARE(sorted, (QStringList{"a0", "b0", "b1", "b3", "c0"}));
    }

    // What tools and commands read from the model without a window: the shown folder's files
    // from a start row round to it, ".." left out, and the selection in display order, else the
    // focused row.
    void modelHandsOutFolderCopies()
    {
        TZelvoListModel model;
        QCOMPARE(model.GetFolderFiles(0), nullptr);
        QCOMPARE(model.GetSelectionFolder(nullptr), nullptr);
        QCOMPARE(model.FolderItem(), nullptr);

        const TZelvoFolderPtr shown(
            new TTestMemoryFolder(TTestFile::Folder(QStringLiteral("MEM:/f"), false)));
        model.FolderSlot() = shown.get();
        QCOMPARE(model.FolderItem()->ZelvoPath(), QStringLiteral("MEM:/f"));
        TEasyGroup *group = model.Items().AppendGroup(std::make_unique<TEasyGroup>());
        std::vector<std::unique_ptr<TZelvoFile>> files;
        files.push_back(TTestFile::Folder(QStringLiteral("MEM:/f/.."), false));
        files.push_back(TTestFile::Folder(QStringLiteral("MEM:/f/a"), false));
        files.push_back(TTestFile::Make(QStringLiteral("MEM:/f/b"), 1, {}, {}, false));
        files.push_back(TTestFile::Make(QStringLiteral("MEM:/f/c"), 1, {}, {}, false));
        for (std::unique_ptr<TZelvoFile> &file : files)
            model.Items().Append(std::make_unique<TZelvoListItem>(std::move(file)), group);
        QCOMPARE(model.ItemCount(), 4);
        QCOMPARE(model.GetFiles(2)->GetName(), QStringLiteral("b"));
        QCOMPARE(model.GetFiles(4), nullptr);

        const auto names = [](TZelvoFolder *copy) {
            const TZelvoFolderPtr owned(copy);
            QStringList result;
            for (int i = 0; i < copy->Count(); ++i)
                result.append(copy->GetFiles(i)->GetName());
            return result;
        };
        const struct
        {
            int start;
            QStringList expected;
        } starts[] = {{0, {"a", "b", "c"}}, {-1, {"a", "b", "c"}}, {2, {"b", "c", "a"}}};
        for (const auto &row : starts)
            QCOMPARE(names(model.GetFolderFiles(row.start)), row.expected);

        QCOMPARE(names(model.GetSelectionFolder(nullptr)), QStringList());
        QCOMPARE(names(model.GetSelectionFolder(model.Item(2))), QStringList{"b"});
        model.Item(3)->SetSelected(true);
        model.Item(1)->SetSelected(true);
        QCOMPARE(names(model.GetSelectionFolder(model.Item(2))), (QStringList{"a", "c"}));

        model.Items().Clear();
        model.FolderSlot() = nullptr;
    }

    // A listing dropped half-way hands back exactly the items not taken, sorted batches
    // included, and forgets its reports.
    void modelDropHandsBackWhatWasNotTaken()
    {
        TZelvoListModel model;
        TZelvoFileCollection collection;
        model.Queue(filesNamed({"a0", "a1", "a2", "a3", "a4"}), {afFirstItem}, nullptr);
        (void)model.TakeNextWaiting();
        (void)model.TakeNextWaiting();
        model.SetFocusPath(QStringLiteral("/l/a0"));
        std::atomic<bool> sorted{false};
        std::vector<std::unique_ptr<TZelvoFile>> sorting = filesNamed({"b1", "b0"});
        model.Queue({}, {afNewAvailable}, collection.PrepareBatch(sorting, stNameAsc, [&sorted] {
            sorted = true;
        }));
        model.Queue(filesNamed({"c0"}), {afFinished}, nullptr);
        QTRY_VERIFY(sorted.load());

        const std::vector<std::unique_ptr<TZelvoFile>> left = model.DropWaiting();
        QCOMPARE(namesOf(left), (QStringList{"a2", "a3", "a4", "b1", "b0", "c0"}));
        QVERIFY(model.NothingWaits());
        QVERIFY(!model.BatchesSorting());
        QCOMPARE(model.NextWaiting(), size_t(0));
        QVERIFY(model.TakeFocusPath().isEmpty());

        // Everything taken: nothing is handed back.
        model.Queue(filesNamed({"e0"}), {}, nullptr);
        (void)model.TakeNextWaiting();
        QVERIFY(model.DropWaiting().empty());
    }

    // The selection belongs to the items, not to their places: a sort and a merge of new rows
    // keep it item for item, with its count and sizes.
    void modelSelectionFollowsItemsThroughSortAndMerge()
    {
        TSelectionModel m;
        for (int n = 0; n < 6; ++n)
            m.add(QStringLiteral("a%1").arg(n), 1 << n);
        // By a test, as selecting by a mask does.
        const auto odd = [](const TEasyItem *item) {
            return TSelectionModel::nameOf(item).back().digitValue() % 2 == 1;
        };
        const auto pass = m.items.ChangeSelection(TEasySelectChange::Select, false, true, odd);
        QCOMPARE(pass.matched, 3);
        QCOMPARE(pass.changed, 3);
        QCOMPARE(m.selected(), QStringLiteral("a1 a3 a5"));
        QCOMPARE(m.kept(), std::pair(3, qint64(2 + 8 + 32)));

        m.reorder({"a5", "a4", "a3", "a2", "a1", "a0"});
        QCOMPARE(m.selected(), QStringLiteral("a5 a3 a1"));
        QCOMPARE(m.kept(), m.counted());

        // New rows come at the end and are merged into their places.
        m.add(QStringLiteral("b1"), 100);
        m.add(QStringLiteral("b0"), 200)->SetSelected(true);
        QCOMPARE(m.selected(), QStringLiteral("a5 a3 a1 b0"));
        m.reorder({"a0", "a1", "b0", "a2", "b1", "a3", "a4", "a5"});
        QCOMPARE(m.selected(), QStringLiteral("a1 b0 a3 a5"));
        QCOMPARE(m.kept(), m.counted());
        QCOMPARE(m.kept(), std::pair(4, qint64(2 + 200 + 8 + 32)));

        // Sizes that change under a selected item move the sums; under another, not yet.
        m.items.SetSizes(m.items.Item(2), {50, 50});
        m.items.SetSizes(m.items.Item(0), {70, 70});
        QCOMPARE(m.kept(), std::pair(4, qint64(2 + 50 + 8 + 32)));
    }

    // Select all takes the shown items that may be selected; invert and a deselection by a test
    // take hidden ones too. After each pass the count and the sizes are what a count over the
    // items gives, and a row never selectable (a parent folder) or disabled stays out.
    void modelSelectionPassesCountWhatTheyChange()
    {
        TSelectionModel m;
        TEasyItem *up = m.add(QStringLiteral("up"), 1);
        m.items.SetSelectable(up, false);
        m.add(QStringLiteral("a"), 2);
        m.add(QStringLiteral("hidden"), 4)->SetVisible(false);
        m.add(QStringLiteral("off"), 16)->SetEnabled(false);
        m.add(QStringLiteral("b"), 32);
        m.add(QStringLiteral("c"), 64);
        m.items.Changed();
        const auto none = std::function<bool(const TEasyItem *)>();

        struct TStep
        {
            TEasySelectChange change;
            bool shownOnly;
            const char *selected;
        };
        const TStep steps[] = {
            {TEasySelectChange::Select, true, "a b c"},
            {TEasySelectChange::Toggle, false, "hidden"},
            {TEasySelectChange::Select, true, "a hidden b c"},
            {TEasySelectChange::Toggle, false, ""},
            {TEasySelectChange::Toggle, true, "a b c"},
            {TEasySelectChange::Deselect, false, ""},
        };
        for (const TStep &step : steps) {
            m.items.ChangeSelection(step.change, step.shownOnly, true, none);
            QCOMPARE(m.selected(), QString::fromLatin1(step.selected));
            QCOMPARE(m.kept(), m.counted());
        }

        // A list whose selection is off selects nothing but still deselects.
        m.items.ChangeSelection(TEasySelectChange::Toggle, false, true, none);
        m.items.ChangeSelection(TEasySelectChange::Toggle, false, false, none);
        QCOMPARE(m.selected(), QString());
        QCOMPARE(m.kept(), std::pair(0, qint64(0)));

        // A selected row marked unselectable leaves the selection.
        m.items.ChangeSelection(TEasySelectChange::Select, true, true, none);
        m.items.SetSelectable(m.items.Item(1), false);
        QCOMPARE(m.selected(), QStringLiteral("b c"));
        QCOMPARE(m.kept(), m.counted());
    }

    // The states and sizes lie in blocks: a pass, its sums and its first changed item hold on
    // both sides of a block's edge, for items that came before a pass and after it.
    void modelSelectionSpansStateBlocks()
    {
        constexpr int kBlock = int(TEasyBlockArray<quint16>::kBlock);
        TEasyItemCollection items;
        TEasyGroup *group = items.AppendGroup(std::make_unique<TEasyGroup>());
        const auto fillTo = [&](int count) {
            for (int i = items.Count(); i < count; ++i) {
                TEasyItem *item
                    = items.Append(std::make_unique<TEasyItemStored>(QString::number(i)), group);
                items.SetSizes(item, {i, 2 * qint64(i)});
            }
        };
        const auto numberOf = [](const TEasyItem *item) {
            return item->Caption(0).toInt();
        };
        const auto counted = [&] {
            std::pair<int, TEasyItemCollection::TSizes> books;
            for (int i = 0; i < items.Count(); ++i) {
                if (items.Item(i)->Selected()) {
                    ++books.first;
                    books.second.file += numberOf(items.Item(i));
                    books.second.folder += 2 * numberOf(items.Item(i));
                }
            }
            return books;
        };
        const auto kept = [&] {
            return std::pair(items.SelectedCount(), items.SelectedSizes());
        };
        const auto none = std::function<bool(const TEasyItem *)>();

        fillTo(kBlock + 10);
        const auto nearEdge = [&](const TEasyItem *item) {
            return std::abs(numberOf(item) - kBlock) <= 2;
        };
        const auto pass = items.ChangeSelection(TEasySelectChange::Select, false, true, nearEdge);
        QCOMPARE(pass.changed, 5);
        QCOMPARE(numberOf(pass.firstChanged), kBlock - 2);
        QCOMPARE(kept(), counted());
        QCOMPARE(kept().second.file, qint64(5) * kBlock);

        fillTo(2 * kBlock + 10);
        QVERIFY(items.SetSelected(items.Item(2 * kBlock + 3), true));
        QCOMPARE(kept(), counted());
        const auto toggled = items.ChangeSelection(TEasySelectChange::Toggle, false, true, none);
        QCOMPARE(toggled.changed, items.Count());
        QCOMPARE(numberOf(toggled.firstChanged), 0);
        QCOMPARE(kept().first, items.Count() - 6);
        QCOMPARE(kept(), counted());
        const auto again = items.ChangeSelection(
            TEasySelectChange::Select, false, true, [&](const TEasyItem *item) {
                return numberOf(item) == 2 * kBlock + 3;
            });
        QCOMPARE(numberOf(again.firstChanged), 2 * kBlock + 3);
        QCOMPARE(kept(), counted());
    }

    // The places a sorting thread worked out index the rows they cover, and the rows after them
    // (which came meanwhile) are indexed in turn, hidden ones too; a hidden placed row leaves
    // the indexes to a reindex.
    void modelIndexesPlacesWithATail_data()
    {
        QTest::addColumn<int>("placed");
        QTest::addColumn<QString>("hidden");
        QTest::addColumn<bool>("inPlaces");
        QTest::addColumn<QString>("order");
        QTest::newRow("all placed") << 6 << QString() << true << "f e d c b a";
        QTest::newRow("a tail") << 4 << QString() << true << "f e d c a b";
        QTest::newRow("a hidden row in the tail") << 3 << "a" << true << "f e d -a c b";
        QTest::newRow("nothing placed") << 0 << "c" << true << "f e d -c b a";
        QTest::newRow("a hidden placed row") << 4 << "e" << false << "f -e d c a b";
    }
    void modelIndexesPlacesWithATail()
    {
        QFETCH(int, placed);
        QFETCH(QString, hidden);
        QFETCH(bool, inPlaces);
        QFETCH(QString, order);
        TEasyItemCollection items;
        TEasyGroup *group = items.AppendGroup(std::make_unique<TEasyGroup>());
        std::map<QString, TEasyItem *> byName;
        for (const char *name : {"a", "b", "c", "d", "e", "f"}) {
            const QString caption = QString::fromLatin1(name);
            byName[caption] = items.Append(std::make_unique<TEasyItemStored>(caption), group);
        }
        QCOMPARE(orderOf(items), QStringLiteral("a b c d e f"));
        if (!hidden.isEmpty())
            byName[hidden]->SetVisible(false);
        // The sorted rows first, the rest after them as they came.
        std::vector<TEasyItem *> arranged;
        std::vector<std::pair<TEasyItem *, quint32>> places;
        for (const QString &name : order.split(QLatin1Char(' '))) {
            TEasyItem *item = byName[name.startsWith(QLatin1Char('-')) ? name.mid(1) : name];
            if (int(places.size()) < placed)
                places.emplace_back(item, quint32(arranged.size()));
            arranged.push_back(item);
        }
        std::sort(places.begin(), places.end());
        items.Reorder(arranged);
        items.Changed();
        QCOMPARE(items.IndexInPlaces(places), inPlaces);
        QCOMPARE(items.IndexesDirty(), !inPlaces);
        items.EnsureIndexes();
        QCOMPARE(orderOf(items), order);
    }

    // The model's selection writers: by a filter, one item, all and none. Each change that did
    // something reaches the view as one report, one that changed nothing as none; rows that may
    // not be selected stay out, and a list that lets nothing be selected still deselects.
    void modelSelectionWritersReportTheirChanges()
    {
        TSelectionModel m;
        TModelReports reports;
        m.model.SetObserver(&reports);
        TEasyItem *up = m.items.Append(
            std::make_unique<TZelvoListItem>(TTestFile::Folder(QStringLiteral("/l/.."))), m.group);
        m.items.SetSelectable(up, false);
        m.add(QStringLiteral("a.txt"), 1);
        m.add(QStringLiteral("b.txt"), 2);
        TEasyItem *c = m.add(QStringLiteral("c.dat"), 4);
        m.add(QStringLiteral("hidden.txt"), 8)->SetVisible(false);
        TEasyItem *off = m.add(QStringLiteral("off.txt"), 16);
        off->SetEnabled(false);
        m.items.Changed();

        TZelvoFilter text;
        text.SetIncludeFiles(QStringLiteral("*.txt"));
        text.SetExcludeFolders(QStringLiteral("*"));
        const struct
        {
            quint8 state;
            int matched;
            const char *selected;
            QStringList reported;
        } steps[] = {
            {1, 4, "a.txt b.txt hidden.txt", {"selection 3"}},
            {2, 4, "", {"selection 3"}},
            {2, 4, "a.txt b.txt hidden.txt", {"selection 3"}},
            {0, 4, "", {"selection 3"}},
            {0, 4, "", {}},
            {3, 0, "", {}},
        };
        for (const auto &step : steps) {
            QCOMPARE(m.model.SelectFiles(text, step.state), step.matched);
            QCOMPARE(m.selected(), QString::fromLatin1(step.selected));
            QCOMPARE(reports.take(), step.reported);
            QCOMPARE(m.kept(), m.counted());
        }

        QVERIFY(m.model.SetSelected(c, true));
        QVERIFY(m.model.SetSelected(c, true));
        QVERIFY(!m.model.SetSelected(up, true));
        QVERIFY(!m.model.SetSelected(off, true));
        TSelectionModel other;
        QVERIFY(!m.model.SetSelected(other.add(QStringLiteral("elsewhere"), 1), true));
        QCOMPARE(m.selected(), QStringLiteral("c.dat"));
        QCOMPARE(reports.take(), QStringList{"selection 1"});

        // Select all takes the shown rows only.
        m.model.SelectAll();
        QCOMPARE(m.selected(), QStringLiteral("a.txt b.txt c.dat"));
        QCOMPARE(reports.take(), QStringList{"selection 2"});
        QCOMPARE(m.model.SelectedCount(), 3);
        QCOMPARE(m.kept(), m.counted());

        reports.enabled = false;
        m.model.SelectAll();
        QVERIFY(!m.model.SetSelected(m.items.Item(4), true));
        QCOMPARE(m.model.ChangeSelection(TEasySelectChange::Toggle), 6);
        QCOMPARE(m.selected(), QString());
        QCOMPARE(reports.take(), QStringList{"selection 3"});
        m.model.ChangeSelection(TEasySelectChange::Select);
        m.model.ClearSelection();
        QCOMPARE(m.selected(), QString());
        QCOMPARE(m.kept(), std::pair(0, qint64(0)));
        QCOMPARE(reports.take(), QStringList());
    }

    // The model's quick search: show-matching-only hides the rows without a mark but never a
    // leading "..", and never shows a row its owner hid; the matching count runs up to the
    // focused row; a text found nowhere keeps the search before it; each change is reported.
    void modelQuickSearchFiltersRows()
    {
        TSelectionModel m;
        TModelReports reports;
        TNameCaptions captions;
        m.model.SetObserver(&reports);
        m.model.Search().SetCaptions(&captions);
        m.items.Append(std::make_unique<TZelvoListItem>(TTestFile::Folder(QStringLiteral("/l/.."))),
                       m.group);
        for (const char *name : {"beta", "delta", "Gamma", "zeta"})
            m.add(QLatin1String(name), 1);
        m.add(QStringLiteral("theta"), 1)->SetVisible(false);
        m.items.Changed();
        const auto shown = [&m] {
            QStringList names;
            for (int i = 0; i < m.items.ShownCount(); ++i)
                names.append(TSelectionModel::nameOf(m.items.ShownItem(i)));
            return names.join(QLatin1Char(' '));
        };
        const auto matching = [&m](int focused) {
            int index = -1;
            int count = -1;
            m.model.GetMatchingCount(focused, index, count);
            return std::pair(index, count);
        };

        QVERIFY(m.model.SearchPanel(QStringLiteral("TA"), qmFree, true));
        QCOMPARE(shown(), QStringLiteral(".. beta delta zeta"));
        QCOMPARE(reports.take(), QStringList{"search shown"});
        QCOMPARE(m.model.QuickSearchText(), QStringLiteral("ta"));
        // beta, delta, zeta and the hidden theta; the focus on delta.
        QCOMPARE(matching(2), std::pair(2, 4));
        QCOMPARE(matching(-1), std::pair(0, 4));

        m.model.SetShowMatchingOnly(false);
        QCOMPARE(shown(), QStringLiteral(".. beta delta Gamma zeta"));
        m.model.SetShowMatchingOnly(false);
        m.model.SetShowMatchingOnly(true);
        QCOMPARE(shown(), QStringLiteral(".. beta delta zeta"));
        QCOMPARE(reports.take(), (QStringList{"search shown", "search shown"}));

        QVERIFY(!m.model.SearchPanel(QStringLiteral("xyz"), qmFree, true));
        QCOMPARE(shown(), QStringLiteral(".."));
        QCOMPARE(m.model.QuickSearchText(), QStringLiteral("ta"));
        QCOMPARE(matching(2), std::pair(0, 0));

        QVERIFY(m.model.QuickSearchCheck(QStringLiteral("gam"), qmFirst));
        QVERIFY(!m.model.QuickSearchCheck(QStringLiteral("am"), qmFirst));
        QVERIFY(m.model.QuickSearchCheck(QStringLiteral("am"), qmFree));

        // An empty text ends the search: what it hid shows again.
        reports.take();
        QVERIFY(m.model.SearchPanel(QString(), qmFirst, true));
        QCOMPARE(shown(), QStringLiteral(".. beta delta Gamma zeta"));
        QCOMPARE(m.model.QuickSearchTextMode(), qmFirst);
        QCOMPARE(reports.take(), QStringList{"search shown"});
        m.model.Search().SetCaptions(nullptr);
    }

    // Hidden files: each change of the choice is reported once (the view lists anew), a choice
    // made already is not; the listing's options and what a report outside a listing leaves out
    // follow the choice.
    void modelHiddenFilesChoiceIsReported()
    {
        TZelvoListModel model;
        TModelReports reports;
        model.SetObserver(&reports);
        const std::unique_ptr<TZelvoFile> hidden
            = TTestFile::Make(QStringLiteral("/l/.h"), 1, QDateTime(), {waHidden});
        const std::unique_ptr<TZelvoFile> plain = TTestFile::Make(QStringLiteral("/l/p"), 1);
        QVERIFY(model.HiddenFilesShown());
        QVERIFY(!model.LeavesOut(*hidden));

        model.ToggleHiddenFiles();
        QCOMPARE(reports.take(), QStringList{"filter"});
        QCOMPARE(model.EnumerationOptions(),
                 (TZelvoEnumerationOption{eoAddUpFolder, eoVisibleOnly}));
        QVERIFY(model.LeavesOut(*hidden));
        QVERIFY(!model.LeavesOut(*plain));
        QVERIFY(!model.SetHiddenFilesShown(false));
        QVERIFY(reports.take().isEmpty());

        QVERIFY(model.SetHiddenFilesShown(true));
        QCOMPARE(reports.take(), QStringList{"filter"});
        QCOMPARE(model.EnumerationOptions(), TZelvoEnumerationOption{eoAddUpFolder});
        QVERIFY(!model.LeavesOut(*hidden));
    }

    // The rows that came wait at the end of a large list only while merging them now would cost
    // more than a share of the time since the last merge (a 10 ms merge ended at 10 ms here).
    void mergeWaitsWhileCostly_data()
    {
        QTest::addColumn<bool>("merged");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("nowMs");
        QTest::addColumn<bool>("sorting");
        QTest::addColumn<int>("flag"); // -1: new items only
        QTest::addColumn<bool>("waits");
        QTest::addRow("large list, soon after") << true << 40000 << 50 << false << -1 << true;
        QTest::addRow("large list, merge due") << true << 40000 << 120 << false << -1 << false;
        QTest::addRow("small list") << true << 19999 << 50 << false << -1 << false;
        QTest::addRow("no merge yet") << false << 40000 << 50 << false << -1 << false;
        QTest::addRow("many rows since") << true << 130000 << 50 << false << -1 << false;
        QTest::addRow("last report") << true << 40000 << 50 << false << int(afFinished) << false;
        QTest::addRow("first report") << true << 40000 << 50 << false << int(afFirstItem) << false;
        QTest::addRow("batch sorting") << true << 40000 << 250 << true << -1 << true;
        QTest::addRow("batch sorting, long since") << true << 40000 << 400 << true << -1 << false;
    }

    void mergeWaitsWhileCostly()
    {
        QFETCH(bool, merged);
        QFETCH(int, rows);
        QFETCH(int, nowMs);
        QFETCH(bool, sorting);
        QFETCH(int, flag);
        QFETCH(bool, waits);
        constexpr qint64 ms = 1000000;
        TZelvoListModel model;
        TZelvoFileCollection collection;
        if (merged)
            model.MergeDone(0, 10 * ms, 30000);
        TItemAvailableFlags flags{afNewAvailable};
        if (flag >= 0)
            flags.include(TItemAvailableFlag(flag));
        model.Queue(filesNamed({"a0"}), flags, nullptr);
        if (sorting) {
            std::vector<std::unique_ptr<TZelvoFile>> files = filesNamed({"b0"});
            model.Queue({}, {afNewAvailable}, collection.PrepareBatch(files, stNameAsc, {}));
        }
        QCOMPARE(model.MergeMayWait(rows, nowMs * ms), waits);
        if (merged)
            QCOMPARE(model.MergeDueNs(), 110 * ms);
        // Another folder starts without the last one's merges.
        model.ForgetMerges();
        QVERIFY(!model.MergeMayWait(rows, nowMs * ms));
        model.TakeSortedBatches(true);
    }

    // A new order of many items worked out off the main thread (disk files' values read on a
    // thread of their own, folders and files of another class apart on the main thread, an
    // attribute order's all there in steps) is the plain sort's: the items keep their order
    // until it is handed over, once, and then stand in it with their indexes right.
    void sorterOrdersOffTheMainThreadAsAtOnce_data()
    {
        QTest::addColumn<int>("sortType");
        QTest::newRow("name") << int(stNameAsc);
        QTest::newRow("name descending") << int(stNameDesc);
        QTest::newRow("extension") << int(stExtensionAsc);
        QTest::newRow("size, folders apart") << int(stSizeAsc);
        QTest::newRow("newest first") << int(stTimeDesc);
        QTest::newRow("attributes") << int(stAttrAsc);
        // Sizes and dates tie often here: the rest of the chain decides, both ways.
        QTest::newRow("size descending") << int(stSizeDesc);
        QTest::newRow("date ascending") << int(stTimeAsc);
    }

    void sorterOrdersOffTheMainThreadAsAtOnce()
    {
        QFETCH(int, sortType);
        const auto restore = sortOffTheMainThreadFrom(1000);
        TSortingView view;
        TZelvoListSorter &sorter = view.model.Sorter();
        view.add(QStringLiteral("f"), 3000, 11);
        view.model.SetSortType(TZelvoFileSortType(sortType));
        const QStringList listed = view.names();
        const QStringList expected = view.sortedNames();
        QVERIFY(expected != listed);

        view.ModelSortNow();
        QVERIFY(sorter.Pending());
        QCOMPARE(view.names(), listed);
        QVERIFY(view.stepUntil([&] { return !sorter.Pending(); }));
        QCOMPARE(view.ready, 1);
        QCOMPARE(view.names(), expected);
        QCOMPARE(view.misplaced(), QString());
        QVERIFY(view.model.InSortOrder());
    }

    // A file that changes while the order is worked out (while the values are read, or while
    // they are sorted) makes the work start over: the order handed over is the new values', and
    // none of the old ones is. A job dropped half-way hands nothing.
    void sorterStartsOverWhenAFileChanges_data()
    {
        QTest::addColumn<bool>("whileRead");
        QTest::newRow("while read") << true;
        QTest::newRow("while sorted") << false;
    }

    void sorterStartsOverWhenAFileChanges()
    {
        QFETCH(bool, whileRead);
        const auto restore = sortOffTheMainThreadFrom(1000);
        TSortingView view;
        TZelvoListSorter &sorter = view.model.Sorter();
        view.add(QStringLiteral("f"), 3000, 12);
        view.model.SetSortType(stSizeDesc);

        view.ModelSortNow();
        QVERIFY(view.stepUntil([&] { return sorter.Reading(); }));
        if (!whileRead)
            QVERIFY(view.stepUntil([&] { return !sorter.Reading(); }));
        QVERIFY(sorter.Pending());
        // As the list's change report does it: the sorter is told before the file changes.
        TZelvoListItem *item = view.item(1500);
        const QString name = item->File()->GetName();
        const QStringList stale = view.sortedNames();
        sorter.ForgetSortedRun();
        TDiskFindRecord grown;
        grown.Name = name;
        grown.Size = 1000;
        QVERIFY(item->ReplaceFile(
            std::unique_ptr<TZelvoFile>(TZelvoDiskFile::CreateAs(std::move(grown), "/s", {})),
            1,
            false));
        QVERIFY(view.sortedNames() != stale);
        QVERIFY(view.stepUntil([&] { return !sorter.Pending(); }));
        QCOMPARE(view.ready, 1);
        QCOMPARE(view.names(), view.sortedNames());

        view.model.SetSortType(stNameAsc);
        view.ModelSortNow();
        QVERIFY(view.stepUntil([&] { return sorter.Reading(); }));
        sorter.CancelJob();
        QVERIFY(!sorter.Pending());
        QVERIFY(view.sortBy(stNameDesc));
        QCOMPARE(view.ready, 2);
        QCOMPARE(view.names(), view.sortedNames());
    }

    // A listing's merge of many rows with the sorted run goes off the main thread: the rows keep
    // their places until it is done, rows that come meanwhile wait at the end and are merged
    // next, and the order is the plain sort's. A merge dropped half-way hands nothing.
    void sorterMergesAListingOffTheMainThread()
    {
        const auto restore = sortOffTheMainThreadFrom(1000);
        TSortingView view;
        TZelvoListSorter &sorter = view.model.Sorter();
        const auto merge = [&view] {
            view.model.BeginMerge();
            view.ModelSortNow();
            view.model.EndMerge();
        };
        view.model.SetSortType(stNameAsc);
        view.add(QStringLiteral("a"), 200, 3);
        merge();
        QVERIFY(!sorter.Pending());
        QVERIFY(view.model.SortRun());

        view.add(QStringLiteral("b"), 400, 4);
        const QStringList listed = view.names();
        merge();
        QVERIFY(sorter.AsyncMerge());
        QCOMPARE(view.names(), listed);
        view.add(QStringLiteral("c"), 100, 5);
        const QStringList meanwhile = view.names();
        merge();
        QCOMPARE(view.names(), meanwhile);
        QVERIFY(view.stepUntil([&] { return !sorter.Pending(); }));
        QCOMPARE(view.ready, 2);
        QCOMPARE(view.names(), view.sortedNames());
        QCOMPARE(view.misplaced(), QString());

        view.add(QStringLiteral("d"), 300, 6);
        merge();
        QVERIFY(sorter.AsyncMerge());
        sorter.CancelAsyncMerge();
        QVERIFY(!sorter.Pending());
        QVERIFY(!view.model.SortRun());
        QVERIFY(view.sortBy(stNameDesc));
        QCOMPARE(view.ready, 3);
        QCOMPARE(view.names(), view.sortedNames());
    }

    // Names that tie in the natural order ("f0012.c" and "f00012.c") leave a size order to the
    // dates and then the paths, which the job off the main thread keeps for its ties alone.
    void sorterBreaksNameTiesAsAtOnce_data()
    {
        QTest::addColumn<int>("sortType");
        QTest::newRow("size") << int(stSizeAsc);
        QTest::newRow("size descending") << int(stSizeDesc);
    }

    void sorterBreaksNameTiesAsAtOnce()
    {
        QFETCH(int, sortType);
        const auto restore = sortOffTheMainThreadFrom(1000);
        SetNaturalSortOrder(true);
        const auto plain = qScopeGuard([] { SetNaturalSortOrder(false); });
        TSortingView view;
        TZelvoListSorter &sorter = view.model.Sorter();
        view.add(QStringLiteral("f"), 1500, 11);
        view.add(QStringLiteral("f0"), 1500, 12);
        view.model.SetSortType(TZelvoFileSortType(sortType));
        const QStringList expected = view.sortedNames();
        view.ModelSortNow();
        QVERIFY(view.stepUntil([&] { return !sorter.Pending(); }));
        QCOMPARE(view.ready, 1);
        QCOMPARE(view.names(), expected);
    }

    // A million paths in the index, a third removed (the entries behind each in its probe move
    // up) and put back, checked against a plain hash after each stage.
    void pathIndexOfAMillion()
    {
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        constexpr int count = 1000000;
        std::vector<TIndexedItem> items(count);
        for (int i = 0; i < count; ++i)
            items[i].path = QStringLiteral("/d%1/f%2").arg(random.bounded(64)).arg(i);
        TZelvoPathIndexOf<TIndexedItem> index;
        for (TIndexedItem &item : items)
            index.insert(TZelvoPathKey(item.path), &item);
        QCOMPARE(index.size(), qsizetype(count));

        std::vector<bool> removed(count, false);
        const auto check = [&](const char *stage) {
            for (int i = 0; i < count; ++i) {
                const TIndexedItem *found = index.value(TZelvoPathKey(items[i].path));
                if (found != (removed[i] ? nullptr : &items[i]))
                    QFAIL(qPrintable(QStringLiteral("%1: item %2").arg(stage).arg(i)));
            }
            QVERIFY(!index.value(TZelvoPathKey(QStringLiteral("/d0/none"))));
        };
        check("inserted");
        if (QTest::currentTestFailed())
            return;

        TIndexedItem other{items[7].path};
        QVERIFY(!index.removeIf(TZelvoPathKey(other.path), &other));
        int gone = 0;
        for (int i = 0; i < count; ++i) {
            if (random.bounded(3) != 0)
                continue;
            QVERIFY(index.removeIf(TZelvoPathKey(items[i].path), &items[i]));
            removed[i] = true;
            ++gone;
        }
        QCOMPARE(index.size(), qsizetype(count - gone));
        check("a third removed");
        if (QTest::currentTestFailed())
            return;

        for (int i = 0; i < count; ++i) {
            if (removed[i])
                index.insert(TZelvoPathKey(items[i].path), &items[i]);
        }
        removed.assign(count, false);
        check("put back");
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(index.size(), qsizetype(count));
        QVERIFY(index.take());
        QCOMPARE(index.size(), 0);
        QVERIFY(!index.value(TZelvoPathKey(items[0].path)));
    }

    // The watch vouches for the shown folder only from a whole listing of it on, as long as its
    // mark holds and the folders in it are as the list shows them; the entries named as changed
    // since are handed to the list, and the mark vouches anew.
    void watchVouchesAfterAWholeListing()
    {
        InitializeDiskFiles();
        const auto finalize = qScopeGuard([] { FinalizeDiskFiles(); });
        const TChangeReports reports;
        QVERIFY(reports.Registered());
        TempTree tree;
        tree.file(QStringLiteral("shown/a"), "x");
        tree.folder(QStringLiteral("shown/sub"));
        tree.folder(QStringLiteral("other"));
        const QByteArray shown = QFile::encodeName(tree.path(QStringLiteral("shown")));
        std::map<QString, std::unique_ptr<TZelvoFile>> listed;
        TZelvoListWatch watch([&](const QString &path) -> const TZelvoFile * {
            const auto found = listed.find(path);
            return found == listed.end() ? nullptr : found->second.get();
        });
        const std::unique_ptr<TZelvoDiskFile> folderItem = DiskFileFromRawPath(shown);
        watch.WatchShown(folderItem.get());
        QCOMPARE(watch.WatchedFolder(), shown);
        if (!QTest::qWaitFor([&] { return GlobalChangeNotify().FolderMark(shown) != 0; }, 20000))
            QSKIP("the test folder's file system does not report every change");

        // A listing under way vouches for nothing.
        watch.ListingBegins(shown, false);
        std::vector<std::unique_ptr<TZelvoFile>> files;
        files.push_back(DiskFileFromRawPath(shown + "/a"));
        files.push_back(DiskFileFromRawPath(shown + "/sub"));
        watch.NoteFoldersAndLinks(files);
        for (std::unique_ptr<TZelvoFile> &file : files)
            listed[file->ZelvoPath()] = std::move(file);
        QVERIFY(!watch.ShownFolderUnchanged());
        watch.ListingEndedWhole();
        QVERIFY(watch.ShownFolderUnchanged());

        // A folder in it the list lost while it is still there.
        const QString sub = tree.path(QStringLiteral("shown/sub"));
        std::unique_ptr<TZelvoFile> lost = std::exchange(listed[sub], nullptr);
        QVERIFY(!watch.ShownFolderUnchanged());
        listed[sub] = std::move(lost);
        QVERIFY(watch.ShownFolderUnchanged());

        // Changed entries, a new one and then one gone, are handed over once each.
        const std::vector<std::pair<std::function<bool()>, QString>> changes{
            {[&] { return !tree.file(QStringLiteral("shown/b"), "y").isEmpty(); }, "b+"},
            {[&] { return QFile::remove(tree.path(QStringLiteral("shown/a"))); }, "a-"}};
        for (const auto &[change, expected] : changes) {
            QVERIFY(change());
            // The mark is 0 until the watch read the change's events.
            QTRY_VERIFY_WITH_TIMEOUT(GlobalChangeNotify().FolderMark(shown) != 0, 20000);
            QVERIFY(!watch.ShownFolderUnchanged());
            QStringList handed;
            QVERIFY(watch.RefreshWhatChanged([&](const TZelvoDiskFile &entry) {
                handed.append(entry.GetName() + (entry.FileExistsFlag() ? "+" : "-"));
            }));
            QCOMPARE(handed, QStringList{expected});
            QVERIFY(watch.ShownFolderUnchanged());
        }

        // A whole listing of another folder: the shown one has nothing vouching for it.
        watch.ListingBegins(QFile::encodeName(tree.path(QStringLiteral("other"))), false);
        watch.ListingEndedWhole();
        QVERIFY(!watch.ShownFolderUnchanged());

        // Let go: the folder is no longer watched.
        watch.Unwatch();
        QVERIFY(watch.WatchedFolder().isEmpty());
        QVERIFY(!GlobalChangeNotify().WatchedFolders().contains(QFile::decodeName(shown)));
    }

    // Past so many folders and links in a listing, however its batches bring them, the list is
    // dropped and the listing no longer vouches (looking each up would cost more than listing).
    void watchGivesUpOnTooManyFoldersAndLinks_data()
    {
        QTest::addColumn<QList<int>>("batches");
        QTest::addColumn<bool>("vouches");
        const int most = int(TZelvoListWatch::kMostFoldersAndLinks);
        QTest::addRow("at the limit") << QList<int>{most} << true;
        QTest::addRow("one past") << QList<int>{most + 1} << false;
        QTest::addRow("past across batches") << QList<int>{most - 5, 3, 3} << false;
        QTest::addRow("past, then a new listing") << QList<int>{most + 1, -1, 2} << true;
    }

    void watchGivesUpOnTooManyFoldersAndLinks()
    {
        QFETCH(QList<int>, batches);
        QFETCH(bool, vouches);
        InitializeDiskFiles();
        const auto finalize = qScopeGuard([] { FinalizeDiskFiles(); });
        const TChangeReports reports;
        QVERIFY(reports.Registered());
        TempTree tree;
        tree.folder(QStringLiteral("shown"));
        const QByteArray shown = QFile::encodeName(tree.path(QStringLiteral("shown")));
        // The folders are not on the disk nor in the list: each one noted vouches as it is.
        TZelvoListWatch watch([](const QString &) -> const TZelvoFile * { return nullptr; });
        const std::unique_ptr<TZelvoDiskFile> folderItem = DiskFileFromRawPath(shown);
        watch.WatchShown(folderItem.get());
        if (!QTest::qWaitFor([&] { return GlobalChangeNotify().FolderMark(shown) != 0; }, 20000))
            QSKIP("the test folder's file system does not report every change");
        watch.ListingBegins(shown, false);
        int made = 0;
        for (const int count : std::as_const(batches)) {
            if (count < 0) {
                watch.ListingBegins(shown, false);
                continue;
            }
            std::vector<std::unique_ptr<TZelvoFile>> files;
            for (int i = 0; i < count; ++i) {
                const QString path = QFile::decodeName(shown) + "/gone" + QString::number(made++);
                files.push_back(DiskFileFromPathUnchecked(path, true));
            }
            // A file among them is neither.
            files.push_back(DiskFileFromPathUnchecked(QFile::decodeName(shown) + "/f", false));
            watch.NoteFoldersAndLinks(files);
        }
        watch.ListingEndedWhole();
        QCOMPARE(watch.ShownFolderUnchanged(), vouches);
    }

    // The reports' items join in the order they came, the sort held until all are in; the item
    // asked for is focused once it came (the ".." offered before), the first item when none was
    // asked for; the last report ends the listing once.
    void loaderStepsReportsInAndFocuses()
    {
        {
            TLoaderView view;
            view.model.ListingFocusSlot() = TTestFile::Make(QStringLiteral("MEM:/l/c"));
            TZelvoListLoader &loader = view.model.Loader();
            loader.Take(TLoaderView::files({"..", "b", "a"}), {afFolderOpen, afFirstItem}, false);
            QCOMPARE(view.joined, QStringList{"- up more"});
            loader.Take(TLoaderView::files({"c", "a", "d"}), {afFinished}, false);
            QCOMPARE(view.names(), (QStringList{"..", "b", "a", "c", "d"}));
            QCOMPARE(view.joined, (QStringList{"- up more", "c - end"}));
            QCOMPARE(view.sorts, 2);
            QCOMPARE(view.ended, 1);
            QVERIFY(!view.model.Busy().contains(lvbUpdateThreaded));
            QVERIFY(!view.model.ListingFocusSlot());
            QCOMPARE(view.model.State(), TZelvoListingState::Idle);
            QVERIFY(!view.sortHeld && view.updates == 0);
        }
        TLoaderView view;
        view.model.Loader().Take(TLoaderView::files({"b", "a"}), {afFirstItem}, false);
        view.model.Loader().Take(TLoaderView::files({"c"}), {afFinished}, false);
        QCOMPARE(view.joined, (QStringList{"b - more", "- - end"}));
        QCOMPARE(view.refreshes, 0);
    }

    // A listing larger than a step joins in steps posted to the event loop, in its order; one
    // dropped midway leaves nothing waiting, and the next listing starts afresh.
    void loaderStepsALargeListingAndDropsIt()
    {
        const QStringList names
            = TLoaderView::numbered(int(ZelvoListParts::kListItemsPerStep) + 5000);
        {
            TLoaderView view;
            view.model.Loader().Take(TLoaderView::files(names), {afFirstItem, afFinished}, false);
            QVERIFY(view.model.ItemCount() < names.size());
            QVERIFY(view.model.StepPosted() && view.sortHeld);
            QTRY_COMPARE(view.ended, 1);
            QCOMPARE(view.names(), names);
            QCOMPARE(view.joined, QStringList{"f000000 - end"});
            QCOMPARE(view.sorts, 1);
            QVERIFY(!view.sortHeld && view.updates == 0);
        }
        TLoaderView view;
        TZelvoListLoader &loader = view.model.Loader();
        loader.Take(TLoaderView::files(names), {afFirstItem}, false);
        const int first = view.model.ItemCount();
        QVERIFY(first < names.size());
        loader.DropWaiting(nullptr);
        QVERIFY(view.model.NothingWaits() && !view.model.StepPosted());
        view.settle();
        QCOMPARE(view.model.ItemCount(), first);
        QVERIFY(view.joined.isEmpty());

        view.clear();
        loader.Take(TLoaderView::files({"x", "y"}), {afFirstItem, afFinished}, false);
        QCOMPARE(view.names(), (QStringList{"x", "y"}));
        QCOMPARE(view.joined, QStringList{"x - end"});
    }

    // In a large list a merge that would cost too much now waits and comes by itself, without
    // another report; a change reported during the listing refreshes the folder once it ended.
    void loaderMergesWhenDueAndRefreshesAfterTheListing()
    {
        constexpr qint64 ms = 1000000;
        std::vector<std::unique_ptr<TZelvoFile>> files
            = TLoaderView::files(TLoaderView::numbered(20000));
        TLoaderView view;
        // The last merge took a tenth of a second: the next waits about a second after it.
        view.model.MergeDone(0, 100 * ms, 0);
        view.model.Loader().Take(std::move(files), {afNewAvailable}, false);
        QTRY_COMPARE_WITH_TIMEOUT(view.joined, QStringList{"f000000 - more"}, 20000);
        QCOMPARE(view.sorts, 1);
        QVERIFY(!view.sortHeld && view.updates == 0);

        view.model.SetReportsWhileListing(true);
        view.model.Loader().Take(TLoaderView::files({"z"}), {afFinished}, false);
        QCOMPARE(view.ended, 1);
        QTRY_COMPARE(view.refreshes, 1);
    }

    // A refresh's report merges into the items by path: an entry as it was keeps its item and
    // file, a changed one has its file replaced in its item (redrawn when its look changed), a
    // new one joins, and at the end the items not listed again go from the list and the index.
    // Only a changed set of items is sorted; a listing cut short removes nothing.
    void loaderRefreshMergesAListing_data()
    {
        QTest::addColumn<QStringList>("listing");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("error");
        // Per item a, b, c: "=" kept, "~" its file replaced, "!" redrawn, "-" removed; then new
        // items ("+"), and whether the items were sorted and the refresh ended.
        QTest::addColumn<QString>("outcome");
        QTest::newRow("unchanged")
            << QStringList{"a", "b", "c"} << true << false << "a= b= c= ended";
        QTest::newRow("changed") << QStringList{"a/2", "b", "c"} << true << false
                                 << "a~ b= c= ended";
        QTest::newRow("now hidden")
            << QStringList{"a/h", "b", "c"} << true << false << "a~! b= c= ended";
        QTest::newRow("new") << QStringList{"c", "d", "a", "b"} << true << false
                             << "a= b= c= d+ sorted ended";
        QTest::newRow("vanished") << QStringList{"a", "b"} << true << false
                                  << "a= b= c- sorted ended";
        QTest::newRow("more to come")
            << QStringList{"a", "d"} << false << false << "a= b= c= d+ sorted";
        QTest::newRow("ended with an error")
            << QStringList{"a", "b"} << true << true << "a= b= c= ended";
        QTest::newRow("nothing came") << QStringList{} << true << true << "a= b= c=";
    }
    void loaderRefreshMergesAListing()
    {
        QFETCH(QStringList, listing);
        QFETCH(bool, finished);
        QFETCH(bool, error);
        QFETCH(QString, outcome);
        TLoaderView view;
        view.model.SetBusy(lvbUpdateThreaded, false);
        std::vector<TZelvoListItem *> items;
        std::vector<const TZelvoFile *> files;
        for (std::unique_ptr<TZelvoFile> &file : TLoaderView::files({"a", "b", "c"})) {
            items.push_back(view.ModelJoinItem(std::move(file)));
            files.push_back(items.back()->File());
            // As the refresh marks them when it starts.
            items.back()->SetItemExists(false);
        }
        QVERIFY(view.model.SetSelected(items[0], true));
        TZelvoFolder *copy = listedFolder(listing);
        view.model.RefreshFolderSlot() = copy;
        TItemAvailableFlags flags{afFolderOpen, afFirstItem};
        if (finished)
            flags.include(afFinished);
        if (error)
            flags.include(afError);
        int itemIndex = 3;
        view.model.Loader().RefreshBatch(copy, itemIndex, flags);

        QStringList seen;
        for (size_t i = 0; i < items.size(); ++i) {
            const QString name = view.nameOf(int(i));
            const bool gone = view.removed.contains(name);
            seen << name
                        + (gone                           ? QStringLiteral("-")
                           : items[i]->File() == files[i] ? QStringLiteral("=")
                                                          : QStringLiteral("~"))
                        + (view.redrawn.contains(name) ? QStringLiteral("!") : QString());
            // The index holds what stays, and nothing of what went.
            QCOMPARE(view.model.Index().value(TZelvoPathKey(items[i]->ZelvoPath())),
                     gone ? nullptr : items[i]);
        }
        for (int i = int(items.size()); i < view.model.ItemCount(); ++i)
            seen << view.nameOf(i) + QStringLiteral("+");
        if (view.sorts > 0)
            seen << QStringLiteral("sorted");
        if (view.refreshEnded > 0)
            seen << QStringLiteral("ended");
        QCOMPARE(seen.join(u' '), outcome);
        // The selected item stays selected whatever its file became.
        QVERIFY(items[0]->Selected());
        QCOMPARE(view.model.SelectedCount(), 1);
        QVERIFY(view.updates == 0 && !view.sortHeld);
        // Only the last report ends the refresh, whatever came.
        QCOMPARE(view.model.Refreshing(), !finished);
        QCOMPARE(view.model.Busy().contains(lvbUpdateThreaded), !finished);
        // A refresh that ended early keeps what it did not reach listed as there.
        if (finished) {
            for (TZelvoListItem *item : items)
                QVERIFY(item->ItemExists() != view.removed.contains(item->File()->GetName()));
        }
    }

    // A folder listed at once joins in its order, and the item to focus is the one asked for
    // by its path, else by the items' own comparison, else the first "..".
    void loaderListsAtOnceAndChoosesTheFocus_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("target");
        QTest::newRow("by path") << "MEM:/l/b"
                                 << "b";
        QTest::newRow("by its own comparison") << "MEM:/elsewhere/b"
                                               << "b";
        QTest::newRow("not there") << "MEM:/l/gone"
                                   << "..";
        QTest::newRow("none asked for") << QString() << "..";
    }
    void loaderListsAtOnceAndChoosesTheFocus()
    {
        QFETCH(QString, focus);
        QFETCH(QString, target);
        TLoaderView view;
        view.model.SetBusy(lvbUpdateThreaded, false);
        auto *folder = new TTestMemoryFolder(TTestFile::Folder(QStringLiteral("MEM:/l"), false));
        view.model.NewFolderSlot() = folder;
        std::vector<std::unique_ptr<TZelvoFile>> files = TLoaderView::files({"..", "a"});
        auto alias = std::make_unique<TAliasFile>();
        alias->SetPath(QStringLiteral("MEM:/l/b"));
        alias->alias = QStringLiteral("MEM:/elsewhere/b");
        files.push_back(std::move(alias));
        for (std::unique_ptr<TZelvoFile> &file : files) {
            if (folder->TZelvoFileCollection::AddFile(file.get(), QString()))
                (void)file.release();
        }
        const std::unique_ptr<TZelvoFile> asked
            = focus.isEmpty() ? nullptr : TTestFile::Make(focus, 1, {}, {}, false);
        TZelvoListItem *chosen = view.model.Loader().JoinAtOnce(*folder, asked.get());
        QVERIFY(chosen);
        QCOMPARE(chosen, view.model.Index().value(TZelvoPathKey(chosen->ZelvoPath())));
        QCOMPARE(chosen->File()->GetName(), target);
        QCOMPARE(view.names(), (QStringList{"..", "a", "b"}));
        QCOMPARE(folder->Count(), 0);

        // Opening counts as a listing; one that fails is counted too, and tells no reason
        // when none was thrown.
        const int listings = view.model.ListingCount();
        auto *failing
            = new TTestMemoryFolder(TTestFile::Folder(QStringLiteral("MEM:/fail"), false));
        QString failure;
        QVERIFY(!view.model.Loader().OpenAtOnce(*failing, failure));
        QVERIFY(failure.isEmpty());
        QCOMPARE(view.model.ListingCount(), listings + 1);
        TZelvoListLoader::AbortAndRelease(failing);
    }

    // A folder given before the list is active replaces the recorded one (which goes) with its
    // focus; one given while a listing at once runs is refused and goes, unless it is the shown
    // one; otherwise the refresh on its way stops and the folder is the caller's to open.
    void loaderDefersOrRefusesAFolderToOpen()
    {
        const auto memoryFolder = [](const QString &name) {
            return new TTestMemoryFolder(TTestFile::Folder("MEM:/" + name, false));
        };
        std::atomic<int> &freed = TTestMemoryFolder::Destroyed();
        TLoaderView view;
        view.model.SetBusy(lvbUpdateThreaded, false);
        TZelvoListLoader &loader = view.model.Loader();
        std::unique_ptr<TZelvoFile> focus = TTestFile::Make(QStringLiteral("MEM:/d/f"));
        TZelvoFolder *deferred = memoryFolder(QStringLiteral("d"));
        int before = freed;
        QCOMPARE(loader.BeginOpen(deferred, focus, true), TZelvoOpenStep::Deferred);
        QCOMPARE(view.model.Folder(), deferred);
        QCOMPARE(freed, before + 1);
        QVERIFY(!focus && view.model.DeferredFocusSlot());
        // The same folder again, without a focus: it stays, the focus goes.
        QCOMPARE(loader.BeginOpen(deferred, focus, true), TZelvoOpenStep::Deferred);
        QCOMPARE(freed, before + 1);
        QVERIFY(!view.model.DeferredFocusSlot());

        view.model.SetBusy(lvbUpdate, true);
        QCOMPARE(loader.BeginOpen(memoryFolder(QStringLiteral("x")), focus, false),
                 TZelvoOpenStep::Refused);
        QCOMPARE(freed, before + 2);
        QCOMPARE(loader.BeginOpen(deferred, focus, false), TZelvoOpenStep::Refused);
        QCOMPARE(freed, before + 2);
        QCOMPARE(view.model.Folder(), deferred);

        view.model.SetBusy(lvbUpdate, false);
        view.model.RefreshFolderSlot() = memoryFolder(QStringLiteral("d"));
        TZelvoFolder *next = memoryFolder(QStringLiteral("n"));
        QCOMPARE(loader.BeginOpen(next, focus, false), TZelvoOpenStep::Open);
        QVERIFY(!view.model.Refreshing());
        QCOMPARE(freed, before + 3);
        QCOMPARE(view.model.Folder(), deferred);
        TZelvoListLoader::AbortAndRelease(next);
    }

    // A folder listed on its thread replaces the shown one once it opens and comes in with the
    // item asked for focused, without a view; one that cannot be opened leaves the shown folder.
    void loaderListsAFolderOnItsThread()
    {
        TRegisteredClasses classes;
        classes.folder(ZelvoFolderClass<TTestMemoryFolder>());
        const auto listed = [](const QString &name) {
            auto *folder = new TTestMemoryFolder(TTestFile::Folder("MEM:/" + name, false));
            QList<std::shared_ptr<TZelvoFile>> content;
            for (const QString &file : {"c", "a", "b"})
                content.append(TTestFile::Make("MEM:/" + name + "/" + file, 1, {}, {}, false));
            folder->SetContent(content);
            folder->SetThreaded(true, false);
            return folder;
        };
        TLoaderView view;
        view.model.SetBusy(lvbUpdateThreaded, false);
        TZelvoListLoader &loader = view.model.Loader();
        QString failure;
        TZelvoFolder *next = listed(QStringLiteral("m"));
        const std::unique_ptr<TZelvoFile> focus = TTestFile::Make(QStringLiteral("MEM:/m/a"));
        QVERIFY(loader.ListInBackground(next, focus.get(), 1, failure));
        QVERIFY(view.model.Busy().contains(lvbUpdateThreaded));
        QCOMPARE(view.model.NewFolder(), next);
        QTRY_COMPARE(view.ended, 1);
        QCOMPARE(view.model.Folder(), next);
        QCOMPARE(view.names(), (QStringList{"..", "c", "a", "b"}));
        QVERIFY(view.joined.last().startsWith(QLatin1String("a ")));
        QVERIFY(view.joined.last().endsWith(QLatin1String(" end")));
        QVERIFY(!view.model.Busy().contains(lvbUpdateThreaded));

        view.joined.clear();
        TZelvoFolder *failing = listed(QStringLiteral("fail"));
        QVERIFY(loader.ListInBackground(failing, nullptr, 1, failure));
        QTRY_COMPARE(view.joined, QStringList{"failed"});
        QCOMPARE(view.model.Folder(), next);
        QCOMPARE(view.model.ItemCount(), 4);
        QCOMPARE(view.ended, 1);
    }
};

QTEST_GUILESS_MAIN(TestEasyLayout)
#include "tst_easylayout.moc"
