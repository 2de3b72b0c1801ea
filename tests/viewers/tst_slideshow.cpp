// The slide show: the loader's order around the current picture, items that give no picture,
// stepping over files that are no pictures, the small picture standing in while the picture
// decodes, the fade and the keys, and a window closed while a decode runs.
#include "viewers/tslideshowform.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/tmirelworkerthreads.h"
#include "viewers/tpicturelist.h"
#include "viewers/tzelvoimageviewer.h"
#include "viewers/tzelvoviewers.h"

#include "tests/common/exifjpeg.h"
#include "tests/common/temptree.h"
#include "tests/common/testgate.h"

#include <QApplication>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <mutex>

namespace {

// What the gated viewer class does, shared with the loader thread.
struct TGatedConfig
{
    std::mutex Lock;
    QStringList Decoded;         // base names, in decode order
    std::shared_ptr<TGate> Gate; // null: decode at once
    QStringList Failing;         // base names that decode to nothing

    void Reset()
    {
        std::lock_guard lock(Lock);
        Decoded.clear();
        Gate.reset();
        Failing.clear();
    }
    QStringList decoded()
    {
        std::lock_guard lock(Lock);
        return Decoded;
    }
};

TGatedConfig &gated()
{
    static TGatedConfig config;
    return config;
}

// Pictures ".pic" and ".jpg" of one colour each (red, or what the name's first letter says),
// decoded on the loader thread, held at the gate when there is one.
class TGatedViewer : public TZelvoViewer
{
    ZELVO_VIEWER_CLASS(TGatedViewer)

public:
    TGatedViewer(TZelvoFolder *folder, TZelvoFile *item)
        : TZelvoViewer(folder, item, NeedsDownload())
    {}
    static TZelvoViewerCapabilities CanView(const TZelvoFile *item, TZelvoViewerCapabilities)
    {
        if (!item || item->IsFolder())
            return {};
        const QString ext = item->GetExtension();
        return ext == u".pic" || ext == u".jpg" ? TZelvoViewerCapabilities{vcGraphic}
                                                : TZelvoViewerCapabilities{};
    }
    static TZelvoViewerPriority Priority() { return vpHighest; }

    QImage CreateViewGraphic() override
    {
        const QString name = QFileInfo(FileName()).completeBaseName();
        std::shared_ptr<TGate> gate;
        {
            std::lock_guard lock(gated().Lock);
            gated().Decoded << name;
            gate = gated().Gate;
        }
        if (gate)
            gate->Wait();
        {
            std::lock_guard lock(gated().Lock);
            if (gated().Failing.contains(name))
                return {};
        }
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(name.startsWith(u'b') ? Qt::blue : Qt::red);
        return image;
    }
};

QImage solid(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

bool near(QRgb pixel, const QColor &colour, int tolerance = 40)
{
    return qAbs(qRed(pixel) - colour.red()) <= tolerance
           && qAbs(qGreen(pixel) - colour.green()) <= tolerance
           && qAbs(qBlue(pixel) - colour.blue()) <= tolerance;
}

QRgb centre(const QImage &image)
{
    return image.pixel(image.width() / 2, image.height() / 2);
}

// Keeps a picture for a person to look at when ZELVO_TEST_SHOTS names a folder.
void keepShot(const QImage &image, const QString &name)
{
    const QString folder = qEnvironmentVariable("ZELVO_TEST_SHOTS");
    if (!folder.isEmpty())
        image.save(folder + u'/' + name);
}

} // namespace

class TestSlideShow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void loaderOrder_data();
    void loaderOrder();
    void failingItemTriedOnce();
    void stepsOverOtherFiles();
    void noPictureFromTheStart();
    void thumbnailWhileDecoding();
    void portraitBetweenBands();
    void keyEndsFade();
    void enterSwitchesAdvance();
    void escapeAnswersLastIndex();
    void closedWhileDecoding();

private:
    // A folder of the given files (made in a fresh tree), in this order.
    TZelvoFolderPtr folderOf(const QStringList &names, const QByteArray &content = "x");

    std::unique_ptr<TempTree> fTree;
};

void TestSlideShow::initTestCase()
{
    InitializeDiskFiles();
    RegisterImageViewer();
    GlobalViewers().RegisterViewers({&ZelvoViewerClass<TGatedViewer>()});
}

void TestSlideShow::cleanupTestCase()
{
    GlobalViewers().UnregisterViewer(&ZelvoViewerClass<TGatedViewer>());
    GlobalViewers().UnregisterViewer(&ZelvoViewerClass<TZelvoBitmapViewer>());
    FinalizeDiskFiles();
}

void TestSlideShow::init()
{
    gated().Reset();
    fTree = std::make_unique<TempTree>();
}

void TestSlideShow::cleanup()
{
    if (auto gate = gated().Gate)
        gate->Open();
    // Every loader has ended before the next test counts decodes.
    QTRY_COMPARE(WorkerThreads().ThreadCount(), 0);
    fTree.reset();
}

TZelvoFolderPtr TestSlideShow::folderOf(const QStringList &names, const QByteArray &content)
{
    TZelvoFolderPtr folder(
        GlobalFolders().CreateFolder(DiskFileFromPath(fTree->path(), true, true), true, true));
    for (const QString &name : names) {
        TZelvoFile *item = DiskFileFromPath(fTree->file(name, content), false, true);
        folder->AddFile(item);
    }
    return folder;
}

void TestSlideShow::loaderOrder_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("start");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("middle of nine") << 9 << 4 << QStringList{"p4", "p3", "p5", "p2", "p6"};
    QTest::newRow("last of five") << 5 << 4 << QStringList{"p4", "p3"};
}

void TestSlideShow::loaderOrder()
{
    QFETCH(int, count);
    QFETCH(int, start);
    QFETCH(QStringList, order);
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("p%1.pic").arg(i);
    const TZelvoFolderPtr folder = folderOf(names);
    TSlideShowForm form;
    form.PictureList()->SetFolder(folder.get(), start);
    form.SetPictureIndex(start);
    QVERIFY(form.ValidIndex());
    QTRY_VERIFY(form.PictureList()->LoaderResting() && gated().decoded().size() >= order.size());
    QCOMPARE(gated().decoded(), order);
    for (int i = 0; i < count; ++i)
        QCOMPARE(form.PictureList()->GetPicture(i).isNull(), !order.contains(names[i].chopped(4)));
    // The pictures are drawn to the screen's size.
    QCOMPARE(form.PictureList()->GetPicture(start).size(), form.Buffer().size());
}

void TestSlideShow::failingItemTriedOnce()
{
    gated().Failing << QStringLiteral("p1");
    const TZelvoFolderPtr folder = folderOf({"p0.pic", "p1.pic", "p2.pic"});
    TSlideShowForm form;
    form.PictureList()->SetFolder(folder.get(), 1);
    form.SetPictureIndex(1);
    QTRY_VERIFY(form.PictureList()->LoaderResting() && gated().decoded().size() >= 3);
    QCOMPARE(gated().decoded(), (QStringList{"p1", "p2", "p0"}));
    QVERIFY(form.PictureList()->GetPicture(1).isNull());
    // A move wakes the loader: it still does not try the failed one again.
    form.SetPictureIndex(2);
    form.SetPictureIndex(1);
    QTRY_VERIFY(form.PictureList()->LoaderResting());
    QCOMPARE(gated().decoded().count(QStringLiteral("p1")), 1);
}

void TestSlideShow::stepsOverOtherFiles()
{
    const TZelvoFolderPtr folder = folderOf({"a.pic", "b.pic", "note.txt", "c.pic"});
    TSlideShowForm form;
    form.PictureList()->SetFolder(folder.get(), 0);
    form.SetPictureIndex(0);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::keyClick(&form, Qt::Key_Right);
    QCOMPARE(form.PictureIndex(), 1);
    QVERIFY(!form.Timer1()->isActive());
    QTest::keyClick(&form, Qt::Key_Right);
    QCOMPARE(form.PictureIndex(), 3);
    QTest::keyClick(&form, Qt::Key_Left);
    QCOMPARE(form.PictureIndex(), 1);
    // No wrap at the end: the last picture stays.
    QTest::keyClick(&form, Qt::Key_Right);
    QTest::keyClick(&form, Qt::Key_Right);
    QCOMPARE(form.PictureIndex(), 3);
    QVERIFY(!form.Next(true));
}

void TestSlideShow::noPictureFromTheStart()
{
    const TZelvoFolderPtr folder = folderOf({"a.pic", "b.pic", "note.txt", "z.txt"});
    for (int start : {2, 3, -1}) {
        int index = start;
        QVERIFY(!ShowSlideShow(folder.get(), index));
        QCOMPARE(index, start);
    }
    QVERIFY(QApplication::topLevelWidgets().size() < 2
            || !qobject_cast<TSlideShowForm *>(QApplication::activeModalWidget()));
}

void TestSlideShow::thumbnailWhileDecoding()
{
    gated().Gate = std::make_shared<TGate>();
    TExifJpeg exif;
    exif.Small = solid({160, 120}, Qt::green);
    exif.PixelWidth = 400;
    exif.PixelHeight = 300;
    const TZelvoFolderPtr folder = folderOf({"photo.jpg"}, exif.Build(solid({400, 300}, Qt::red)));
    TSlideShowForm form;
    QSignalSpy shown(&form, &TSlideShowForm::PictureShown);
    form.PictureList()->SetFolder(folder.get(), 0);
    form.SetPictureIndex(0);
    // The small picture stands in, fitted to the screen, while the decode is held.
    QTRY_VERIFY(gated().Gate->Reached());
    QVERIFY(near(centre(form.Buffer()), Qt::green));
    QCOMPARE(form.PictureList()->SignalIndex(), 0);
    gated().Gate->Open();
    // The picture fades in when it arrives.
    QTRY_VERIFY(near(centre(form.Buffer()), Qt::red) && !form.Fading());
    QVERIFY(shown.size() >= 2);
}

void TestSlideShow::portraitBetweenBands()
{
    QImage portrait(300, 3000, QImage::Format_RGB32);
    portrait.fill(Qt::red);
    const TZelvoFolderPtr folder = folderOf({"portrait.png"}, TExifJpeg::Encoded(portrait, "png"));
    TSlideShowForm form;
    form.PictureList()->SetFolder(folder.get(), 0);
    form.SetPictureIndex(0);
    QTRY_VERIFY(!form.Fading() && near(centre(form.Buffer()), Qt::red));
    const QImage &shown = form.Buffer();
    // Fitted to the screen's height, a tenth as wide, black on both sides.
    const QRect fitted = FitPictureRect({300, 3000}, shown.size());
    QCOMPARE(fitted.height(), shown.height());
    QVERIFY(near(shown.pixel(fitted.left() + 1, shown.height() / 2), Qt::red));
    QVERIFY(near(shown.pixel(fitted.right() - 1, shown.height() / 2), Qt::red));
    QCOMPARE(shown.pixel(fitted.left() - 2, shown.height() / 2), qRgb(0, 0, 0));
    QCOMPARE(shown.pixel(fitted.right() + 2, shown.height() / 2), qRgb(0, 0, 0));
    keepShot(shown, QStringLiteral("slideshow-portrait.png"));
}

void TestSlideShow::keyEndsFade()
{
    const TZelvoFolderPtr folder = folderOf({"a.pic", "b.pic"});
    TSlideShowForm form;
    form.PictureList()->SetFolder(folder.get(), 0);
    form.SetPictureIndex(0);
    QTRY_VERIFY(!form.PictureList()->GetPicture(1).isNull());
    QTRY_VERIFY(!form.Fading());
    form.Timer1()->stop();
    QVERIFY(form.Next(true));
    QVERIFY(form.Fading());
    QSignalSpy shown(&form, &TSlideShowForm::PictureShown);
    // Any key ends the fade on the new picture, then does its own work (here none).
    QTest::keyClick(&form, Qt::Key_A);
    QVERIFY(!form.Fading());
    QCOMPARE(shown.size(), 1);
    QVERIFY(near(centre(form.Buffer()), Qt::blue));
    QCOMPARE(form.PictureIndex(), 1);
}

void TestSlideShow::enterSwitchesAdvance()
{
    const TZelvoFolderPtr folder = folderOf({"a.pic", "b.pic", "c.pic"});
    TSlideShowForm form;
    form.PictureList()->SetFolder(folder.get(), 0);
    form.SetPictureIndex(0);
    QVERIFY(form.Timer1()->isActive());
    QCOMPARE(form.Timer1()->interval(), 3000);
    QTest::keyClick(&form, Qt::Key_Return);
    QVERIFY(!form.Timer1()->isActive());
    QTest::keyClick(&form, Qt::Key_Return);
    QVERIFY(form.Timer1()->isActive());
    // The advance itself: what the timer runs moves on with a fade.
    QTRY_VERIFY(!form.PictureList()->GetPicture(1).isNull());
    QSignalSpy shown(&form, &TSlideShowForm::PictureShown);
    QMetaObject::invokeMethod(form.Timer1(), "timeout", Qt::DirectConnection);
    QTRY_COMPARE(shown.size(), 1);
    QCOMPARE(form.PictureIndex(), 1);
}

void TestSlideShow::escapeAnswersLastIndex()
{
    const TZelvoFolderPtr folder = folderOf({"a.pic", "note.txt", "b.pic", "c.pic"});
    int index = 0;
    bool sawWindow = false;
    QTimer::singleShot(0, this, [&] {
        auto *form = qobject_cast<TSlideShowForm *>(QApplication::activeModalWidget());
        if (!form)
            return;
        sawWindow = true;
        QTest::keyClick(form, Qt::Key_Right);
        QTest::keyClick(form, Qt::Key_Right);
        QTest::keyClick(form, Qt::Key_Escape);
    });
    QVERIFY(ShowSlideShow(folder.get(), index));
    QVERIFY(sawWindow);
    QCOMPARE(index, 3);
}

void TestSlideShow::closedWhileDecoding()
{
    gated().Gate = std::make_shared<TGate>();
    const TZelvoFolderPtr folder = folderOf({"a.pic", "b.pic", "c.pic"});
    bool announced = false;
    {
        TSlideShowForm form;
        form.PictureList()->SetFolder(folder.get(), 0);
        form.SetPictureIndex(0);
        form.PictureList()->OnPictureLoaded = [&announced] {
            announced = true;
        };
        QTRY_VERIFY(gated().Gate->Reached());
    }
    // The loader finishes its decode on what it shares, and nothing reaches the main thread.
    gated().Gate->Open();
    QTRY_COMPARE(WorkerThreads().ThreadCount(), 0);
    QCoreApplication::processEvents();
    QVERIFY(!announced);
    QCOMPARE(gated().decoded(), QStringList{"a"});
}

QTEST_MAIN(TestSlideShow)
#include "tst_slideshow.moc"
