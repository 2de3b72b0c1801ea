// The picture viewer: which items it offers itself for, its commands, decoding (SVG sizes, the
// content deciding the format, broken and oversized files, EXIF orientation), the embedded small
// pictures of JPEGs and the slide show's pure rules (fitting, the loader's choice).
#include "viewers/tzelvoimageviewer.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "foundation/languages.h"
#include "panel/exifthumbnail.h"
#include "viewers/timageviewerframe.h"
#include "viewers/tpicturelist.h"
#include "viewers/tzelvoviewers.h"

#include "tests/common/exifjpeg.h"
#include "tests/common/temptree.h"

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

namespace {

// The caller owns the item. Viewers are built from its raw pointer, so each test keeps the result
// in a local declared before the viewer that uses it.
std::unique_ptr<TZelvoFile> diskItem(const QString &path)
{
    return std::unique_ptr<TZelvoFile>(TZelvoDiskFile::CreateFromZelvoPath(path, perExists));
}

// A QImage made from a size and a format has uninitialised pixels, so the fill is needed before
// anything reads or encodes it.
QImage solid(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Compares channel by channel and ignores alpha. The tolerance is inclusive and leaves room for
// lossy JPEG colours: against pure red, (215, 40, 40) passes and (214, 0, 0) does not.
bool near(QRgb pixel, const QColor &colour, int tolerance = 40)
{
    return qAbs(qRed(pixel) - colour.red()) <= tolerance
           && qAbs(qGreen(pixel) - colour.green()) <= tolerance
           && qAbs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Each marker stands twice in the text, and arg() replaces all occurrences of the lowest marker at
// once. The first call therefore sets both widths and the second both heights, so the rectangle
// covers the whole drawing.
QByteArray svgOf(int width, int height)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\">"
                          "<rect width=\"%1\" height=\"%2\" fill=\"#0000ff\"/></svg>")
        .arg(width)
        .arg(height)
        .toUtf8();
}

// Builds one PNG chunk: big-endian data length, four-letter type, data, CRC. The type must have at
// least four characters, as exactly four are copied. Empty data is valid and gives 12 bytes, as
// for IEND.
QByteArray chunk(const char *type, const QByteArray &data)
{
    // Type and data are joined first because the CRC covers both, while the length field counts
    // the data alone and stays outside the CRC.
    QByteArray body = QByteArray(type, 4) + data;
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    out += body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(
        quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))),
        crc.data());
    return out + crc;
}

// A PNG that claims 60,000 x 60,000 pixels in a few bytes: decoding it would need 14 GB.
QByteArray hugePngHeader()
{
    // Width and height fill bytes 0 to 7, then come bit depth and colour type. The last three
    // bytes, for compression, filter and interlace, keep the zeros set here.
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(60000, ihdr.data());
    qToBigEndian<quint32>(60000, ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 6; // RGBA
    // qCompress puts a four-byte length before the zlib stream. IDAT must hold the bare stream, so
    // those bytes are cut off. The 4096 zeros are less than one row, which would take 240,001
    // bytes with its filter byte.
    QByteArray idat = qCompress(QByteArray(4096, '\0')).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat)
           + chunk("IEND", {});
}

// Returns an empty array when the image cannot be written, for example without a TIFF plugin;
// decode() turns that into a failure that names the missing package.
QByteArray tiff16()
{
    QImage image(40, 30, QImage::Format_RGBA64);
    image.fill(QColor(255, 0, 0));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    return writer.write(image) ? data : QByteArray();
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the slot of the same name. The viewer is registered once for the whole run, so the
// tests share that registration.
class TestImageViewer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void canView_data();
    void canView();
    void getCommand();
    void decode_data();
    void decode();
    void reducedDecode_data();
    void reducedDecode();
    void thumbnails_data();
    void thumbnails();
    void thumbnailOffsetPastTheEnd();
    void correctedThumbnail();
    void fitRect_data();
    void fitRect();
    void loaderChoice_data();
    void loaderChoice();

private:
    // Shared by all tests. thumb.jpg and past.jpg are written again for each row or offset, so
    // those tests depend on file() replacing the earlier content.
    TempTree fTree;
};

void TestImageViewer::initTestCase()
{
    InitializeDiskFiles();
    RegisterImageViewer();
}

// Undoes initTestCase() in reverse: the viewer leaves the registry before the disk file module is
// finalized. The viewer is identified by the address of its class object.
void TestImageViewer::cleanupTestCase()
{
    GlobalViewers().UnregisterViewer(&ZelvoViewerClass<TZelvoBitmapViewer>());
    FinalizeDiskFiles();
}

// The mixed-case extensions check that case does not matter. Only the two JPEG names are expected
// to offer a thumbnail; the other picture formats offer just the frame and the graphic.
void TestImageViewer::canView_data()
{
    QTest::addColumn<QString>("name"); // empty: no item
    QTest::addColumn<bool>("offered");
    QTest::addColumn<bool>("thumb");
    QTest::newRow("JPG") << "a.JPG" << true << true;
    QTest::newRow("Jif") << "a.Jif" << true << true;
    QTest::newRow("png") << "a.png" << true << false;
    QTest::newRow("svg") << "a.svg" << true << false;
    QTest::newRow("tif") << "a.tif" << true << false;
    QTest::newRow("gif") << "a.gif" << true << false;
    QTest::newRow("wmf") << "a.wmf" << false << false;
    QTest::newRow("txt") << "a.txt" << false << false;
    QTest::newRow("no item") << QString() << false << false;
}

void TestImageViewer::canView()
{
    QFETCH(QString, name);
    QFETCH(bool, offered);
    QFETCH(bool, thumb);
    // The file holds only the letter x, so a picture name has to be enough for the offer and the
    // content must not count. For the empty name the item is null, which CanView must accept and
    // answer with nothing.
    const std::unique_ptr<TZelvoFile> item
        = name.isEmpty() ? nullptr : diskItem(fTree.file(name, "x"));
    const TZelvoViewerClass &viewerClass = ZelvoViewerClass<TZelvoBitmapViewer>();
    // The filter asks for vcFrame alone, yet the answer must also name vcGraphic and, for JPEGs,
    // vcThumb. The filter thus decides whether there is an answer, not which capabilities it
    // lists.
    const TZelvoViewerCapabilities answer = viewerClass.CanView(item.get(), {vcFrame});
    QCOMPARE(answer.Contains(vcFrame), offered);
    QCOMPARE(answer.Contains(vcGraphic), offered);
    QCOMPARE(answer.Contains(vcThumb), thumb);
    // Nothing for a filter of none of the picture capabilities, nor for editing.
    QVERIFY(viewerClass.CanView(item.get(), kEditFilter).Empty());
    QCOMPARE(viewerClass.Priority(), vpHigh);
}

void TestImageViewer::getCommand()
{
    const std::unique_ptr<TZelvoFile> item
        = diskItem(fTree.file("command.png", TExifJpeg::Encoded(solid({8, 8}, Qt::red), "png")));
    TZelvoBitmapViewer viewer(nullptr, item.get());
    TImageViewerFrame frame;
    // The order is the command index, so moving an entry here means moving the command in the
    // viewer as well.
    const QStringList captions = {GetLangText(40240),
                                  GetLangText(40239),
                                  GetLangText(40578),
                                  GetLangText(40579),
                                  QStringLiteral("Delete"),
                                  GetLangText(30130)};
    // Only the caption and the presence of a handler are checked; the handlers are not run, so
    // Delete leaves the file alone.
    for (int index = 0; index < 6; ++index) {
        QString caption;
        int image = -7;
        std::function<void()> event;
        QVERIFY(viewer.GetCommand(index, &frame, caption, image, event));
        QCOMPARE(caption, captions[index]);
        QVERIFY(event);
    }
    // Index 6 is one past the last command. The preset values show that a refused call writes to
    // neither the caption nor the image number and leaves the handler empty.
    QString caption = QStringLiteral("kept");
    int image = -7;
    std::function<void()> event;
    QVERIFY(!viewer.GetCommand(6, &frame, caption, image, event));
    QCOMPARE(caption, QStringLiteral("kept"));
    QCOMPARE(image, -7);
    QVERIFY(!event);
}

void TestImageViewer::decode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("size"); // invalid: no picture
    QTest::addColumn<QColor>("colour");

    // The drawing is halved, 2048 to 1024 and 512 to 256, keeping its proportions. The next row
    // shows that a smaller drawing is not enlarged.
    QTest::newRow("SVG 2048 x 512")
        << "wide.svg" << svgOf(2048, 512) << QSize(1024, 256) << QColor(Qt::blue);
    QTest::newRow("SVG 300 x 200")
        << "small.svg" << svgOf(300, 200) << QSize(300, 200) << QColor(Qt::blue);
    QTest::newRow("PNG named .jpg")
        << "png.jpg" << TExifJpeg::Encoded(solid({20, 10}, Qt::green), "png") << QSize(20, 10)
        << QColor(Qt::green);
    QTest::newRow("16-bit TIFF") << "deep.tif" << tiff16() << QSize(40, 30) << QColor(Qt::red);
    const QByteArray jpeg = TExifJpeg::Encoded(solid({64, 64}, Qt::red), "jpeg");
    // An incomplete JPEG must give no picture at all, rather than the part that could be decoded.
    QTest::newRow("truncated JPEG")
        << "cut.jpg" << jpeg.left(jpeg.size() / 3) << QSize() << QColor();
    QTest::newRow("empty file") << "empty.png" << QByteArray() << QSize() << QColor();
    QTest::newRow("60000 x 60000 PNG") << "huge.png" << hugePngHeader() << QSize() << QColor();

    // Left half red, right half blue; orientation 6 turns it a quarter clockwise: red on top.
    QImage sideways = solid({64, 32}, Qt::blue);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            sideways.setPixel(x, y, qRgb(255, 0, 0));
    // The size shows that the sides were swapped, but not which way the picture was turned. The
    // pixel at (2, 2) does: a clockwise turn puts the red left half on top, the opposite turn
    // would put blue there.
    QTest::newRow("EXIF orientation 6")
        << "turned.jpg" << jpegWithExif(sideways, 6) << QSize(32, 64) << QColor(Qt::red);
}

void TestImageViewer::decode()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QSize, size);
    QFETCH(QColor, colour);
    // Without this check an empty TIFF would fail later as a missing picture and look like a
    // decoding error.
    if (name == u"deep.tif" && content.isEmpty())
        QFAIL("no TIFF writer: the package qt6-image-formats-plugins is missing");
    const std::unique_ptr<TZelvoFile> item = diskItem(fTree.file(name, content));
    TZelvoBitmapViewer viewer(nullptr, item.get());
    const QImage picture = viewer.CreateViewGraphic();
    if (!size.isValid()) {
        QVERIFY(picture.isNull());
        return;
    }
    QCOMPARE(picture.size(), size);
    // Holds for the 16-bit TIFF too, whose source has 64 bits per pixel: the viewer must convert
    // to 32.
    QCOMPARE(picture.depth(), 32);
    QVERIFY(near(picture.pixel(2, 2), colour));
    if (name.endsWith(u".svg")) {
        // The drawing ends one pixel short: the last column and row stay white.
        QCOMPARE(picture.pixel(size.width() - 1, size.height() / 2), qRgb(255, 255, 255));
        QCOMPARE(picture.pixel(size.width() / 2, size.height() - 1), qRgb(255, 255, 255));
        // For the 300 x 200 drawing this is (297, 197), two pixels inside the white last column
        // and row, so the drawing must reach almost to the corner.
        QVERIFY(near(picture.pixel(size.width() - 3, size.height() - 3), colour));
    }
}

// The expected sizes follow one rule: take the smallest of the whole, a half, a quarter and an
// eighth that is still no smaller than the picture fitted into the bound. An invalid bound means
// no reduction.
void TestImageViewer::reducedDecode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("bound");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("fullSize");

    const QByteArray big = TExifJpeg::Encoded(solid({1600, 1200}, Qt::red), "jpeg");
    QTest::newRow("no bound") << "a.jpg" << big << QSize() << QSize(1600, 1200)
                              << QSize(1600, 1200);
    // Fitted into 400 x 400 the picture is 400 x 300, which is exactly a quarter of 1600 x 1200.
    QTest::newRow("a quarter reaches the bound")
        << "b.jpg" << big << QSize(400, 400) << QSize(400, 300) << QSize(1600, 1200);
    // One pixel more in the bound rules the quarter out, since 400 is less than 401, so the half
    // is taken.
    QTest::newRow("a half, a quarter would fall short")
        << "c.jpg" << big << QSize(401, 401) << QSize(800, 600) << QSize(1600, 1200);
    // Fitting would need only 10 pixels across, but the reduction stops at an eighth: 1600 / 8 =
    // 200 and 1200 / 8 = 150.
    QTest::newRow("at most an eighth")
        << "d.jpg" << big << QSize(10, 10) << QSize(200, 150) << QSize(1600, 1200);
    QTest::newRow("bound above the picture")
        << "e.jpg" << big << QSize(2000, 2000) << QSize(1600, 1200) << QSize(1600, 1200);
    QImage sideways = solid({800, 400}, Qt::blue);
    // The file stores 800 x 400, while both expected sizes are those after the turn: 400 x 800 in
    // full and a quarter of that decoded.
    QTest::newRow("EXIF orientation 6, reduced")
        << "f.jpg" << jpegWithExif(sideways, 6) << QSize(200, 200) << QSize(100, 200)
        << QSize(400, 800);
    QTest::newRow("PNG reduced too")
        << "g.png" << TExifJpeg::Encoded(solid({800, 600}, Qt::green), "png") << QSize(100, 100)
        << QSize(100, 75) << QSize(800, 600);
}

// A picture shown to fit is decoded no larger than the screen needs; its own size still comes
// along, so that it stands where the whole picture would.
void TestImageViewer::reducedDecode()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QSize, bound);
    QFETCH(QSize, size);
    QFETCH(QSize, fullSize);
    QSize full;
    const QImage picture
        = TZelvoBitmapViewer::DecodePicture(fTree.file(name, content), bound, &full);
    QCOMPARE(picture.size(), size);
    QCOMPARE(full, fullSize);
    QCOMPARE(picture.depth(), 32);

    TImageViewerImage image;
    image.resize(160, 160);
    image.SetPicture(picture, full);
    const QRect shown = image.PictureRect();
    TImageViewerImage whole;
    whole.resize(160, 160);
    // Only the size of this stand-alone picture matters for the rectangle, so its pixels are left
    // unset.
    whole.SetPicture(QImage(fullSize, QImage::Format_RGB32));
    QCOMPARE(shown, whole.PictureRect());
    // A picture counts as reduced only if fewer pixels were decoded than it really has; the rows
    // without reduction must answer false.
    QCOMPARE(image.Reduced(), size != fullSize);
}

void TestImageViewer::thumbnails_data()
{
    QTest::addColumn<int>("pixelWidth");
    QTest::addColumn<int>("pixelHeight");
    QTest::addColumn<int>("compression");
    QTest::addColumn<QSize>("thumb"); // invalid: none
    QTest::addColumn<QSize>("full");
    QTest::newRow("size tags") << 3000 << 2000 << 6 << QSize(160, 120) << QSize(3000, 2000);
    // With -1 for both sides the full size falls back to the small picture's own. The fallback
    // works per side, so a width of 3000 without a height gives 3000 x 120 in the next row.
    QTest::newRow("no size tags") << -1 << -1 << 6 << QSize(160, 120) << QSize(160, 120);
    QTest::newRow("width tag only") << 3000 << -1 << 6 << QSize(160, 120) << QSize(3000, 120);
    QTest::newRow("uncompressed") << 3000 << 2000 << 1 << QSize() << QSize();
}

void TestImageViewer::thumbnails()
{
    QFETCH(int, pixelWidth);
    QFETCH(int, pixelHeight);
    QFETCH(int, compression);
    QFETCH(QSize, thumb);
    QFETCH(QSize, full);
    TExifJpeg exif;
    exif.Small = solid({160, 120}, Qt::green);
    exif.PixelWidth = pixelWidth;
    exif.PixelHeight = pixelHeight;
    exif.Compression = compression;
    const std::unique_ptr<TZelvoFile> item
        = diskItem(fTree.file(QStringLiteral("thumb.jpg"), exif.Build(solid({300, 200}, Qt::red))));
    TZelvoBitmapViewer viewer(nullptr, item.get());
    // The preset values show that a call that finds no small picture leaves both outputs
    // untouched.
    int width = -5;
    int height = -5;
    const QImage small = viewer.CreateViewThumb(width, height);
    if (!thumb.isValid()) {
        QVERIFY(small.isNull());
        QCOMPARE(width, -5);
        QCOMPARE(height, -5);
        return;
    }
    QCOMPARE(small.size(), thumb);
    // The small picture is green and the photo red, so a green pixel proves that the embedded
    // picture was returned and not a scaled photo.
    QVERIFY(near(small.pixel(80, 60), Qt::green));
    QCOMPARE(QSize(width, height), full);
    // A JPEG without EXIF, and a PNG, give none: the full picture is never decoded for it.
    const std::unique_ptr<TZelvoFile> plain
        = diskItem(fTree.file("plain.jpg", TExifJpeg::Encoded(solid({30, 20}, Qt::red), "jpeg")));
    QVERIFY(TZelvoBitmapViewer(nullptr, plain.get()).CreateViewThumb(width, height).isNull());
}

void TestImageViewer::thumbnailOffsetPastTheEnd()
{
    // The small picture is said to lie beyond the file: nothing is read out of range.
    for (const qint64 offset : {qint64(60000), qint64(0xFFFFFFF0)}) {
        // The second offset is 16 below 2^32: adding the picture's length in 32 bits would wrap
        // round to a small number and pass a simple range check.
        TExifJpeg exif;
        exif.Small = solid({160, 120}, Qt::green);
        exif.SmallOffset = offset;
        const QString path
            = fTree.file(QStringLiteral("past.jpg"), exif.Build(solid({300, 200}, Qt::red)));
        TExifThumbnail read;
        ReadExifThumbnail(QFile::encodeName(path), read);
        QVERIFY(read.Jpeg.isEmpty());
        int width = 0;
        int height = 0;
        QVERIFY(TZelvoBitmapViewer::DecodeThumb(path, width, height).isNull());
    }
}

void TestImageViewer::correctedThumbnail()
{
    // A 160 x 120 small picture of a 3000 x 2000 photo: 160 x 107, drawn 6 pixels up. Its top
    // 16 rows are blue (two whole JPEG blocks), so row 11 shows the small picture's row 17.
    QImage small = solid({160, 120}, Qt::green);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 160; ++x)
            small.setPixel(x, y, qRgb(0, 0, 255));
    TExifJpeg exif;
    exif.Small = small;
    exif.PixelWidth = 3000;
    exif.PixelHeight = 2000;
    const QString path
        = fTree.file(QStringLiteral("camera.jpg"), exif.Build(solid({300, 200}, Qt::red)));
    TPictureItem item(diskItem(path));
    const QImage corrected = item.LoadThumb();
    // The height follows the photo's proportions: 160 x 2000 / 3000 is 106.7, rounded to 107. Of
    // the 13 spare rows 6 are cut at the top, so row 3 shows row 9, still blue; without the shift
    // row 11 would be blue too.
    QCOMPARE(corrected.size(), QSize(160, 107));
    QVERIFY(near(corrected.pixel(80, 3), Qt::blue));
    QVERIFY(near(corrected.pixel(80, 11), Qt::green));
    QVERIFY(near(corrected.pixel(80, 106), Qt::green));
    // Taller than the small picture: black bands above and below.
    exif.PixelWidth = 2000;
    exif.PixelHeight = 3000;
    exif.Small = solid({160, 120}, Qt::green);
    const QString tall
        = fTree.file(QStringLiteral("tall.jpg"), exif.Build(solid({200, 300}, Qt::red)));
    const QImage banded = TPictureItem(diskItem(tall)).LoadThumb();
    // 160 x 3000 / 2000 gives 240 rows. The 120 rows of the small picture, centred, take rows 60
    // to 179, so rows 10 and 235 fall in the bands and row 120 in the picture.
    QCOMPARE(banded.size(), QSize(160, 240));
    QCOMPARE(banded.pixel(80, 10), qRgb(0, 0, 0));
    QVERIFY(near(banded.pixel(80, 120), Qt::green));
    QCOMPARE(banded.pixel(80, 235), qRgb(0, 0, 0));
}

// The picture is scaled until one side meets the screen and then centred along the other. 4000 x
// 1000 becomes 1000 x 250, which leaves 250 rows, 125 of them above.
void TestImageViewer::fitRect_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("rect");
    // The screen is 1000 x 500.
    QTest::newRow("wider") << QSize(4000, 1000) << QRect(0, 125, 1000, 250);
    // Here the height decides: 2000 shrinks to 500, the width to 250, and x is (1000 - 250) / 2 =
    // 375.
    QTest::newRow("taller") << QSize(1000, 2000) << QRect(375, 0, 250, 500);
    QTest::newRow("equal aspect") << QSize(2000, 1000) << QRect(0, 0, 1000, 500);
    QTest::newRow("rounding") << QSize(3000, 2000) << QRect(125, 0, 750, 500);
}

void TestImageViewer::fitRect()
{
    QFETCH(QSize, picture);
    QFETCH(QRect, rect);
    QCOMPARE(FitPictureRect(picture, QSize(1000, 500)), rect);
}

void TestImageViewer::loaderChoice_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("states"); // per item: '.' missing, 'L' loaded, 'x' settled
    QTest::addColumn<QList<int>>("order");
    // The current picture comes first, then its neighbours by distance, up to two away on either
    // side; the rest of the folder stays unloaded.
    QTest::newRow("middle of a long folder") << 5 << "..........." << QList<int>{5, 4, 6, 3, 7};
    // At the end of the list only the item just before is loaded as well, while at the start, in
    // the next row, both following items are.
    QTest::newRow("last current") << 4 << "....." << QList<int>{4, 3};
    QTest::newRow("first current") << 0 << "....." << QList<int>{0, 1, 2};
    // The current item is settled and is passed over. Item 4 comes before item 2 here, whereas the
    // first row takes the item before the current one first, so the side tried first is not fixed.
    QTest::newRow("settled items skipped") << 3 << ".x.x.x." << QList<int>{4, 2};
    QTest::newRow("one item") << 0 << "." << QList<int>{0};
    QTest::newRow("nothing left") << 2 << "LLLLL" << QList<int>{};
}

void TestImageViewer::loaderChoice()
{
    QFETCH(int, current);
    QFETCH(QString, states);
    QFETCH(QList<int>, order);
    // The loader's passes: each loads what the rule picks, until it picks nothing.
    QList<int> loaded;
    // The limit ends the test if the rule never stops picking; the longest row has 11 items, so 20
    // passes are enough.
    for (int pass = 0; pass < 20; ++pass) {
        const int index = ChoosePictureToLoad(current, int(states.size()), [&](int i) {
            const QChar c = states[i];
            return c == u'L'   ? TPictureSlot::Loaded
                   : c == u'x' ? TPictureSlot::Settled
                               : TPictureSlot::Missing;
        });
        if (index < 0)
            break;
        // A pick must be an item still missing. Marking it loaded afterwards is what the next pass
        // sees through the lambda, so picking the same item twice fails here.
        QCOMPARE(states[index], QChar(u'.'));
        states[index] = u'L';
        loaded << index;
    }
    QCOMPARE(loaded, order);
}

// The widgets made in these tests need a QApplication, which this macro's main() creates before
// running them.
QTEST_MAIN(TestImageViewer)
#include "tst_imageviewer.moc"
