// A list of file items joined to the list workers, on real files: icons mapped from the theme's
// names, thumbnails drawn in the thumbnail views, and results dropped for a cleared list or a
// deleted item.
#include "panel/tzelvolistrequests.h"

#include "filesystem/tzelvodiskfile.h"
#include "panel/teasylistview.h"
#include "panel/ticonnamecache.h"
#include "panel/tlistworkermanager.h"
#include "panel/tzelvolistitem.h"

#include "tests/common/temptree.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <memory>

namespace {

const QColor kPictureColour(200, 30, 40);
const QColor kDrawingColour(20, 60, 210);

// A list of files named by them, that notes every result it is handed.
class TFileList : public TEasyListview
{
public:
    QString DoItemGetCaption(const TEasyItem *item, int) const override
    {
        return static_cast<const TZelvoListItem *>(item)->File()->GetName();
    }
    void DoThreadCallback(TEasyItem &item, TEasyWorkerResult &result) override
    {
        delivered.append(&item);
        TEasyListview::DoThreadCallback(item, result);
    }
    QList<const TEasyItem *> delivered;
};

bool near(QRgb pixel, const QColor &colour, int tolerance = 40)
{
    return qAbs(qRed(pixel) - colour.red()) <= tolerance
           && qAbs(qGreen(pixel) - colour.green()) <= tolerance
           && qAbs(qBlue(pixel) - colour.blue()) <= tolerance;
}

} // namespace

class TstListRequests : public QObject
{
    Q_OBJECT

    TempTree fTree;

    TZelvoListItem *add(TEasyListview &list, const QString &name)
    {
        return static_cast<TZelvoListItem *>(
            list.AddItem(std::make_unique<TZelvoListItem>(DiskFileFromPath(fTree.path(name)))));
    }

    // Paints the list now, which queues what its shown items lack.
    static void paint(TEasyListview &list)
    {
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.viewport()->repaint();
    }

    static void waitIdle(TZelvoListRequests &requests)
    {
        QTRY_COMPARE_WITH_TIMEOUT(requests.PendingCount(), 0, 60000);
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        // Thumbnails made here go to a private cache.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(fTree.path(QStringLiteral("cache"))));
        TIconNameCache::PrepareIconTheme();
        QVERIFY2(QIcon::hasThemeIcon(QStringLiteral("image-x-generic")),
                 "the Adwaita icon theme is missing (scripts/setup installs it)");

        QImage picture(64, 32, QImage::Format_RGB32);
        picture.fill(kPictureColour);
        QVERIFY(picture.save(fTree.path(QStringLiteral("picture.png"))));
        fTree.file(QStringLiteral("drawing.svg"),
                   "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'>"
                   "<rect width='40' height='40' fill='#143cd2'/></svg>");
        fTree.file(QStringLiteral("notes.txt"), "plain words\n");
        fTree.file(QStringLiteral("blob.zq7x"), QByteArray("\x01\x02\x00\xff\xfe", 5));
        fTree.folder(QStringLiteral("sub"));
        for (int i = 0; i < 40; ++i)
            QVERIFY(picture.scaled(600, 400).save(fTree.path(QStringLiteral("many%1.png").arg(i))));
    }

    void itemsGetTheirThemeIcons()
    {
        TListWorkerManager pool(2);
        TFileList list;
        auto *requests = new TZelvoListRequests(&list, &pool);
        list.resize(400, 300);
        list.SetView(elsReport);
        TZelvoListItem *png = add(list, QStringLiteral("picture.png"));
        TZelvoListItem *text = add(list, QStringLiteral("notes.txt"));
        TZelvoListItem *blob = add(list, QStringLiteral("blob.zq7x"));
        TZelvoListItem *folder = add(list, QStringLiteral("sub"));
        fTree.file(QStringLiteral("gone.txt"), "soon gone");
        TZelvoListItem *gone = add(list, QStringLiteral("gone.txt"));
        QVERIFY(QFile::remove(fTree.path(QStringLiteral("gone.txt"))));
        paint(list);
        for (TZelvoListItem *item : {png, text, blob, folder, gone})
            QVERIFY(item->Handled());
        waitIdle(*requests);

        // A type's own picture, else its broader one; a folder by its kind.
        const QMimeDatabase types;
        const auto themeName = [&](const QString &name) {
            const QMimeType type = types.mimeTypeForFile(fTree.path(name));
            return QIcon::hasThemeIcon(type.iconName()) ? type.iconName() : type.genericIconName();
        };
        const struct
        {
            TZelvoListItem *item;
            QString name;
        } expected[] = {{png, themeName(QStringLiteral("picture.png"))},
                        {text, themeName(QStringLiteral("notes.txt"))},
                        {blob, themeName(QStringLiteral("blob.zq7x"))},
                        {folder, QStringLiteral("folder")}};
        for (const auto &entry : expected) {
            const int index = ZelvoIconNames().IndexOf(entry.name);
            QVERIFY(index != TIconNameCache::GenericIndex);
            QCOMPARE(entry.item->ImageIndex(), index);
            QCOMPARE(entry.item->File()->Icon(), index);
            QCOMPARE(entry.item->File()->IconState(), icIconLoaded);
        }
        // Bytes of no known type: the theme has no picture of their own, so the generic one.
        const QMimeType unknown = types.mimeTypeForFile(fTree.path(QStringLiteral("blob.zq7x")));
        QCOMPARE(unknown.name(), QStringLiteral("application/octet-stream"));
        QVERIFY(!QIcon::hasThemeIcon(unknown.iconName()));
        QVERIFY(!png->File()->Description().isEmpty());
        // A file gone before its look: the generic icon and no overlay.
        QCOMPARE(gone->ImageIndex(), int(TIconNameCache::GenericIndex));
        QCOMPARE(gone->OverlayIndex(), -1);
        QCOMPARE(gone->File()->IconState(), icIconLoaded);
        // Every index has a picture in the lists the list draws from.
        for (auto size : {TEasyImageSize::Small, TEasyImageSize::Large, TEasyImageSize::ExtraLarge})
            QCOMPARE(list.ImageList(size)->Count(), ZelvoIconNames().Count());

        // The report view asks for no thumbnails, and a painted item asks only once.
        QVERIFY(!png->ThumbRequested());
        const int results = list.delivered.size();
        paint(list);
        waitIdle(*requests);
        QCOMPARE(list.delivered.size(), results);
    }

    void thumbnailsArriveInTheThumbnailView()
    {
        TListWorkerManager pool(2);
        TFileList list;
        auto *requests = new TZelvoListRequests(&list, &pool);
        list.resize(500, 400);
        list.SetThumbnailSize(64);
        list.SetView(elsThumbnail);
        TZelvoListItem *png = add(list, QStringLiteral("picture.png"));
        TZelvoListItem *svg = add(list, QStringLiteral("drawing.svg"));
        TZelvoListItem *folder = add(list, QStringLiteral("sub"));
        paint(list);
        waitIdle(*requests);

        QVERIFY(png->ThumbInfo());
        QCOMPARE(png->ThumbInfo()->Image.size(), QSize(64, 32));
        QVERIFY(svg->ThumbInfo());
        QVERIFY(!folder->ThumbInfo());

        // Drawn in the item's picture square, in place of its icon.
        const QImage shot = list.viewport()->grab().toImage();
        for (const auto &[item, colour] : {std::pair{png, kPictureColour}, {svg, kDrawingColour}}) {
            const QPoint centre = list.ItemGeometry(item).icon.center();
            QVERIFY2(near(shot.pixel(centre), colour),
                     qPrintable(QStringLiteral("%1 at %2,%3")
                                    .arg(item->File()->GetName())
                                    .arg(centre.x())
                                    .arg(centre.y())));
        }
    }

    void clearingDropsQueuedAndLateResults()
    {
        TListWorkerManager pool(2);
        TFileList list;
        auto *requests = new TZelvoListRequests(&list, &pool);
        list.resize(900, 900);
        list.SetThumbnailSize(96);
        list.SetView(elsThumbnail);
        for (int i = 0; i < 40; ++i)
            add(list, QStringLiteral("many%1.png").arg(i));
        paint(list);
        QVERIFY(requests->PendingCount() > 0);
        // Some run, some wait, some may be finished and not yet applied.
        QTRY_VERIFY(!list.delivered.isEmpty());
        list.Clear();
        // Only the running ones are left, cancelled.
        QVERIFY(requests->PendingCount() <= pool.ThreadCount());
        const int before = list.delivered.size();
        waitIdle(*requests);
        QTest::qWait(50);
        QCOMPARE(list.delivered.size(), before);

        // The same files listed again get fresh results.
        TZelvoListItem *again = add(list, QStringLiteral("picture.png"));
        paint(list);
        waitIdle(*requests);
        QVERIFY(again->ThumbInfo());
        QCOMPARE(again->File()->IconState(), icIconLoaded);
    }

    void aDeletedItemGetsNothing()
    {
        TListWorkerManager pool(1);
        TFileList list;
        auto *requests = new TZelvoListRequests(&list, &pool);
        list.resize(500, 400);
        list.SetView(elsThumbnail);
        TZelvoListItem *first = add(list, QStringLiteral("many0.png"));
        TZelvoListItem *doomed = add(list, QStringLiteral("many1.png"));
        TZelvoListItem *kept = add(list, QStringLiteral("picture.png"));
        // The first item's request runs; the doomed one's waits or runs beside it.
        paint(list);
        list.DeleteItem(doomed);
        waitIdle(*requests);
        QVERIFY(!list.delivered.contains(doomed));
        QVERIFY(first->ThumbInfo());
        QVERIFY(kept->ThumbInfo());
        QCOMPARE(list.delivered.count(kept), 2); // icon and thumbnail
    }

    void onlyRowsOnScreenAsk()
    {
        TListWorkerManager pool(2);
        TFileList list;
        auto *requests = new TZelvoListRequests(&list, &pool);
        list.resize(300, 200);
        list.SetView(elsReport);
        list.BeginUpdate();
        std::vector<TZelvoListItem *> items;
        for (int i = 0; i < 200; ++i)
            items.push_back(add(list, QStringLiteral("many%1.png").arg(i % 40)));
        list.EndUpdate();
        paint(list);
        QVERIFY(items.front()->Handled());
        QVERIFY(!items.back()->Handled());
        list.MakeVisible(items.back(), emvBottom);
        list.viewport()->repaint();
        QVERIFY(items.back()->Handled());
        waitIdle(*requests);
        QCOMPARE(items.back()->File()->IconState(), icIconLoaded);
        QCOMPARE(items[100]->File()->IconState(), icIconNotLoaded);
    }

    void theListMayGoFirst()
    {
        TListWorkerManager pool(2);
        auto list = std::make_unique<TFileList>();
        QPointer<TZelvoListRequests> requests = new TZelvoListRequests(list.get(), &pool);
        list->resize(500, 400);
        list->SetView(elsThumbnail);
        for (int i = 0; i < 10; ++i)
            add(*list, QStringLiteral("many%1.png").arg(i));
        paint(*list);
        list.reset();
        QVERIFY(requests.isNull());
        // Results of the requests still running find no owner.
        QTest::qWait(200);
    }
};

QTEST_MAIN(TstListRequests)
#include "tst_listrequests.moc"
