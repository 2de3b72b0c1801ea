// The tab info panel and its picture loader: pictures decoded small and cropped to the centred
// square, the folder's own picture files in their order, the expanded height, the picture asked
// for last winning over a slower earlier load, and a huge JPEG never decoded whole.

#include "panel/tinfopanel.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvofile.h"
#include "foundation/dpiscaling.h"
#include "foundation/tmirelworkerthreads.h"
#include "panel/tzelvotab.h"
#include "panel/tzelvotabs.h"
#include "tests/common/temptree.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

std::unique_ptr<TZelvoFile> diskItem(const QString &path)
{
    return std::unique_ptr<TZelvoFile>(DiskFileFromPath(path, true, true));
}

QImage filled(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return bytes;
}

// Colours compared loosely: JPEG shifts them a little.
bool near(QRgb pixel, const QColor &colour)
{
    return std::abs(qRed(pixel) - colour.red()) < 40
           && std::abs(qGreen(pixel) - colour.green()) < 40
           && std::abs(qBlue(pixel) - colour.blue()) < 40;
}

// The peak resident memory in kB since the last reset.
qint64 peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

class tst_InfoPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        InitDpiScaling(96);
        InitializeDiskFiles();
    }
    void cleanupTestCase() { FinalizeDiskFiles(); }
    void cleanup()
    {
        TImageLoadThread::SetLoadHook({});
        QTRY_COMPARE(WorkerThreads().ThreadCount(), 0);
    }

    // A wide picture loses equal strips left and right, a tall one top and bottom: the outer
    // bands (narrower than what is cut) vanish and the centre line stays in the middle.
    void cropsToCentredSquare_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("4000 x 3000, decoded at 1/8") << QSize(4000, 3000) << QSize(500, 375);
        QTest::newRow("100 x 300, decoded whole") << QSize(100, 300) << QSize(100, 300);
    }
    void cropsToCentredSquare()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, decoded);
        const bool wide = size.width() > size.height();
        const int longer = std::max(size.width(), size.height());
        const int shorter = std::min(size.width(), size.height());
        const int band = (longer - shorter) / 2 * 8 / 10; // inside the part cut away

        QImage picture = filled(size, Qt::white);
        QPainter painter(&picture);
        const auto along = [&](int from, int length, const QColor &colour) {
            painter.fillRect(wide ? QRect(from, 0, length, size.height())
                                  : QRect(0, from, size.width(), length),
                             colour);
        };
        along(longer / 2, longer / 2, Qt::black);
        along(0, band, Qt::blue);
        along(longer - band, band, Qt::red);
        painter.end();
        TempTree tree;
        const QString file = tree.file(QStringLiteral("p.jpg"), encoded(picture, "JPEG"));

        QSize decodedSize;
        const QImage square = TImageLoadThread::LoadPictureFile(file, &decodedSize);
        QCOMPARE(decodedSize, decoded);
        QCOMPARE(square.size(), QSize(128, 128));
        const auto at = [&](int along, int across) {
            return wide ? square.pixel(along, across) : square.pixel(across, along);
        };
        for (int across : {2, 64, 125}) {
            QVERIFY(near(at(1, across), Qt::white));
            QVERIFY(near(at(60, across), Qt::white));
            QVERIFY(near(at(68, across), Qt::black));
            QVERIFY(near(at(126, across), Qt::black));
        }
    }

    // The chosen picture first, then Folder.png, Folder.bmp and Folder.jpg in the tab's folder.
    void folderPictureOrder_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QColor>("shown");
        const QStringList all{"Folder.png", "Folder.bmp", "Folder.jpg"};
        QTest::newRow("chosen file") << all << true << QColor(Qt::yellow);
        QTest::newRow("png first") << all << false << QColor(Qt::red);
        QTest::newRow("then bmp") << all.mid(1) << false << QColor(Qt::green);
        QTest::newRow("then jpg") << all.mid(2) << false << QColor(Qt::blue);
    }
    void folderPictureOrder()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, chosen);
        QFETCH(QColor, shown);
        TempTree tree;
        const QString folder = tree.folder(QStringLiteral("project"));
        const QMap<QString, std::pair<QColor, const char *>> pictures{
            {"Folder.png", {Qt::red, "PNG"}},
            {"Folder.bmp", {Qt::green, "BMP"}},
            {"Folder.jpg", {Qt::blue, "JPEG"}}};
        for (const QString &name : files) {
            const auto &[colour, format] = pictures.value(name);
            tree.file("project/" + name, encoded(filled(QSize(300, 300), colour), format));
        }
        TInfoPanel panel;
        if (chosen)
            panel.SetImageFileName(
                tree.file("mine.png", encoded(filled(QSize(40, 40), Qt::yellow), "PNG")));
        QSignalSpy delivered(&panel, &TInfoPanel::PictureChanged);
        panel.StartImageLoad(diskItem(folder).get());
        QVERIFY(delivered.wait(60000));
        QCOMPARE(panel.Picture().size(), QSize(128, 128));
        QVERIFY(near(panel.Picture().pixel(64, 64), shown));
        // A 128-pixel picture at 96 dpi: 128 + 2 x 17 + 54.
        QCOMPARE(panel.ExpandedPanelHeight(), 216);
    }

    // The load asked for first is slow and ends last; the second one is shown all the same.
    void lastAskedPictureWins()
    {
        TempTree tree;
        const QString slow = tree.file("slow.png", encoded(filled(QSize(64, 64), Qt::red), "PNG"));
        const QString fast = tree.file("fast.png", encoded(filled(QSize(64, 64), Qt::blue), "PNG"));
        std::atomic<bool> release{false};
        std::atomic<bool> slowDone{false};
        TImageLoadThread::SetLoadHook([&](const QString &fileName, const QString &) {
            if (fileName != slow)
                return;
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            slowDone = true;
        });
        TInfoPanel panel;
        panel.SetImageFileName(slow);
        panel.StartImageLoad(nullptr);
        panel.SetImageFileName(fast);
        panel.StartImageLoad(nullptr);
        QTRY_VERIFY(!panel.Picture().isNull());
        QVERIFY(near(panel.Picture().pixel(64, 64), Qt::blue));

        release = true;
        QTRY_VERIFY(slowDone.load());
        QTRY_COMPARE(WorkerThreads().ThreadCount(), 0);
        QCoreApplication::processEvents();
        QVERIFY(near(panel.Picture().pixel(64, 64), Qt::blue));
    }

    // A 20,000 x 20,000 JPEG (1.6 GB decoded whole) is read at 1/8 within a small peak.
    void hugeJpegDecodedReduced()
    {
        QByteArray jpeg = encoded(filled(QSize(16, 16), Qt::gray), "JPEG");
        // The frame header gives the picture's size: height and width after the precision byte.
        const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
        QVERIFY(sof > 0);
        for (int offset : {5, 7}) {
            jpeg[sof + offset] = char(20000 >> 8);
            jpeg[sof + offset + 1] = char(20000 & 0xFF);
        }
        TempTree tree;
        const QString file = tree.file(QStringLiteral("huge.jpg"), jpeg);

        if (!resetPeakResident())
            QSKIP("The peak memory of the process cannot be reset here");
        const qint64 before = peakResidentKb();
        QSize decodedSize;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
        const QImage square = TImageLoadThread::LoadPictureFile(file, &decodedSize);
        const qint64 growth = peakResidentKb() - before;
        QCOMPARE(decodedSize, QSize(2500, 2500));
        QCOMPARE(square.size(), QSize(128, 128));
        QVERIFY2(growth < 50 * 1024, qPrintable(QString::number(growth) + " kB"));
    }

    // The boxes and the caption reach the tab only when it is stored, and only the tab shown.
    void editsReachOnlyTheShownTab()
    {
        TZelvoTabs strip;
        strip.ConfigureProjectStrip();
        TZelvoTab *shown = strip.Add();
        TZelvoTab *other = strip.Add();
        shown->SetCaption(QStringLiteral("Work"));
        TInfoPanel panel;
        panel.SetTab(shown);
        QCOMPARE(panel.CaptionEdit()->text(), QStringLiteral("Work"));
        panel.CheckBox(1)->setChecked(true);
        panel.CaptionEdit()->setText(QStringLiteral("Project"));
        QVERIFY(!shown->VirtualTab());

        panel.StoreToTab(other);
        QVERIFY(!other->VirtualTab());
        panel.StoreToTab(shown);
        QVERIFY(shown->VirtualTab());
        QCOMPARE(shown->Caption(), QStringLiteral("Project"));
    }
};

QTEST_MAIN(tst_InfoPanel)
#include "tst_infopanel.moc"
