// The named icon set: size choice, the "Alert" fallback, the paired image lists, the two designs
// and the built-in artwork.
#include "controls/icons/thiresicon.h"
#include "controls/icons/ticoncache.h"
#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "tests/common/temptree.h"
#include "tests/controls/iconfixtures.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPainter>
#include <QTest>

using namespace IconFixtures;

namespace {

QColor centre(const QImage &image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The names of resources/icons/names.txt: every icon name the program asks for.
QStringList programIconNames()
{
    QFile file(qEnvironmentVariable("ZELVO_SOURCE_DIR")
               + QStringLiteral("/resources/icons/names.txt"));
    QStringList names;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return names;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.isEmpty() && !line.startsWith(u'#'))
            names << line;
    }
    return names;
}

// A library of the set's own kind: the three fixed names first, then the icons the tests ask for.
QByteArray fixtureLibrary()
{
    return neLibrary(
        {
            {QString(), 0, {{16, 32, {}, Qt::darkGray}, {32, 32, {}, Qt::darkGray}}},
            {QString(), 0, {{16, 32, {}, Qt::gray}, {32, 32, {}, Qt::gray}}},
            {QString(), 0, {{16, 32, {}, Qt::black}, {32, 32, {}, Qt::black}}},
            // Alert: every size but 48.
            {QString(),
             0,
             {{16, 32, {}, Qt::red},
              {24, 32, {}, Qt::red},
              {32, 32, {}, Qt::red},
              {64, 32, {}, Qt::red}}},
            // Several 32-pixel images: the highest bit count wins, the first of equals.
            {QString(),
             0,
             {{16, 8, {}, Qt::blue},
              {32, 8, {}, Qt::yellow},
              {32, 32, {}, Qt::green},
              {32, 32, {}, Qt::cyan},
              {32, 24, {}, Qt::magenta}}},
            // Only 16 and 32 pixels.
            {QString(), 0, {{16, 32, {}, Qt::blue}, {32, 32, {}, Qt::blue}}},
            // A small image only.
            {QString(), 0, {{16, 32, {}, Qt::darkGreen}}},
            // A large image only.
            {QString(), 0, {{48, 32, {}, Qt::darkBlue}}},
        },
        {"GrayArrowRight",
         "GrayArrowDown",
         "GrayClose",
         "Alert",
         "Multi",
         "Folder",
         "SmallOnly",
         "LargeOnly"});
}

} // namespace

class tst_ZelvoIconLibrary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sizeCodes_data();
    void sizeCodes();
    void exactSizeHighestBitCount();
    void alertFallback();
    void unknownNameAddsNothing();
    void imageListsStayPaired();
    void fixedIndexes();
    void glyph();
    void flatDesignChosenByFile();
    void unreadableLibraryFallsBackToBuiltIn();
    void pictureFolders();
    void builtInPicturesResolveEveryName_data();
    void builtInPicturesResolveEveryName();
    void styledIconNames();
    void pictureFilesListedAsTheFolderHoldsThem_data();
    void pictureFilesListedAsTheFolderHoldsThem();
    void diskFoldersListedAfresh();
    void standardBuiltInSetShared();
    void listImagesDrawnWhenShown();

private:
    TempTree fTree;
    QString fFolder;
};

void tst_ZelvoIconLibrary::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("zelvo.icons.warning=false"));
    // These tests are about drawing: no drawing kept by an earlier run may stand in.
    SetGlobalIconCacheFolder(QString());
    fFolder = fTree.folder(QStringLiteral("program"));
    fTree.file(QStringLiteral("program/ZelvoIcons.icl"), fixtureLibrary());
}

void tst_ZelvoIconLibrary::sizeCodes_data()
{
    QTest::addColumn<int>("smallWidth");
    QTest::addColumn<int>("largeWidth");
    QTest::addColumn<int>("smallCode");
    QTest::addColumn<int>("largeCode");
    QTest::newRow("96 dpi") << 16 << 32 << int(ic16) << int(ic32);
    QTest::newRow("exact sizes") << 24 << 48 << int(ic24) << int(ic48);
    QTest::newRow("between sizes") << 20 << 40 << int(ic16) << int(ic32);
    QTest::newRow("28 and 56") << 28 << 56 << int(ic24) << int(ic48);
    QTest::newRow("held in range") << 64 << 96 << int(ic32) << int(ic64);
    QTest::newRow("nothing") << 0 << 0 << int(ic16) << int(ic32);
}

void tst_ZelvoIconLibrary::sizeCodes()
{
    QFETCH(int, smallWidth);
    QFETCH(int, largeWidth);
    QFETCH(int, smallCode);
    QFETCH(int, largeCode);
    TZelvoIconLibrary set(smallWidth, largeWidth);
    QCOMPARE(int(set.SmallIconSize()), smallCode);
    QCOMPARE(int(set.LargeIconSize()), largeCode);
    QCOMPARE(set.SmallImageList()->Width(), ZelvoIconSizes[smallCode]);
    QCOMPARE(set.LargeImageList()->Height(), ZelvoIconSizes[largeCode]);
}

void tst_ZelvoIconLibrary::exactSizeHighestBitCount()
{
    TZelvoIconLibrary set;
    set.LoadIconSet(fFolder);
    QVERIFY(!set.Flat());
    THiResIcon *large = set.GetIcon(QStringLiteral("multi"), ic32);
    QVERIFY(large);
    QCOMPARE(large->GetWidth(), 32);
    QCOMPARE(centre(large->Handle()), QColor(Qt::green));
    QCOMPARE(centre(set.GetIcon(QStringLiteral("Multi"), ic16)->Handle()), QColor(Qt::blue));
    // icUser takes the caller's size; any other code the large list's size.
    QCOMPARE(set.GetIcon(QStringLiteral("Multi"), icUser, 32), large);
    QCOMPARE(set.GetIcon(QStringLiteral("Multi"), TZelvoIconSize(17)), large);
}

void tst_ZelvoIconLibrary::alertFallback()
{
    TZelvoIconLibrary set;
    set.LoadIconSet(fFolder);
    // Folder has 16 and 32 pixels only: 24 pixels give the Alert icon of 24 pixels.
    THiResIcon *icon = set.GetIcon(QStringLiteral("Folder"), ic24);
    QVERIFY(icon);
    QCOMPARE(icon->GetWidth(), 24);
    QCOMPARE(centre(icon->Handle()), QColor(Qt::red));
    QCOMPARE(icon, set.GetIcon(QStringLiteral("Alert"), ic24));
    // Neither has 48 pixels, and Alert does not fall back on itself.
    QVERIFY(!set.GetIcon(QStringLiteral("Folder"), ic48));
    QVERIFY(!set.GetIcon(QStringLiteral("Alert"), ic48));
    QVERIFY(!set.GetIcon(QStringLiteral("alert"), ic48));
    QVERIFY(!set.GetIcon(QStringLiteral("Folder"), icUser, 20));
}

void tst_ZelvoIconLibrary::unknownNameAddsNothing()
{
    TZelvoIconLibrary set;
    set.LoadIconSet(fFolder);
    const int count = set.SmallImageList()->Count();
    for (int i = 0; i < 2; ++i) {
        QVERIFY(!set.GetIcon(QStringLiteral("NoSuchIcon"), ic16));
        QCOMPARE(set.GetImageListIndex(QStringLiteral("NoSuchIcon")), -1);
    }
    QCOMPARE(set.SmallImageList()->Count(), count);
    QCOMPARE(set.LargeImageList()->Count(), count);
}

void tst_ZelvoIconLibrary::imageListsStayPaired()
{
    // Large images of 48 pixels, which the fixture's Alert lacks.
    TZelvoIconLibrary set(16, 48);
    set.LoadIconSet(fFolder);
    const int folder = set.GetImageListIndex(QStringLiteral("Folder"));
    QCOMPARE(folder, 3);
    QCOMPARE(set.GetImageListIndex(QStringLiteral("FOLDER")), folder);
    QCOMPARE(set.GetImageName(folder), QStringLiteral("Folder"));

    // A small image but no large one (nor an Alert of that size): the large list gets the
    // blank placeholder.
    const int smallOnly = set.GetImageListIndex(QStringLiteral("SmallOnly"));
    QCOMPARE(smallOnly, 4);
    QCOMPARE(centre(set.SmallImageList()->Image(smallOnly)), QColor(Qt::darkGreen));
    QCOMPARE(set.LargeImageList()->Image(smallOnly).pixelColor(5, 5).alpha(), 0);
    // No small image: the small size falls back on Alert, so the name is recorded with the
    // Alert picture; its large image is its own.
    const int largeOnly = set.GetImageListIndex(QStringLiteral("LargeOnly"));
    QCOMPARE(largeOnly, 5);
    QCOMPARE(centre(set.SmallImageList()->Image(largeOnly)), QColor(Qt::red));
    QCOMPARE(centre(set.LargeImageList()->Image(largeOnly)), QColor(Qt::darkBlue));

    QCOMPARE(set.SmallImageList()->Count(), set.LargeImageList()->Count());
    QCOMPARE(set.SmallImageList()->Count(), 6);
    QCOMPARE(set.GetImageName(6), QString());
    QCOMPARE(set.GetImageName(-1), QString());

    // Where Alert has the large size, a name without it shows Alert in the large list.
    TZelvoIconLibrary withAlert;
    withAlert.LoadIconSet(fFolder);
    const int index = withAlert.GetImageListIndex(QStringLiteral("SmallOnly"));
    QCOMPARE(centre(withAlert.LargeImageList()->Image(index)), QColor(Qt::red));
}

void tst_ZelvoIconLibrary::fixedIndexes()
{
    TZelvoIconLibrary set;
    set.LoadIconSet(fFolder);
    QCOMPARE(set.OpenImageIndex(), 0);
    QCOMPARE(set.CloseImageIndex(), 1);
    QCOMPARE(set.CloseWindowImageIndex(), 2);
    QCOMPARE(set.GetImageName(0), QStringLiteral("GrayArrowRight"));
    QCOMPARE(centre(set.SmallImageList()->Image(set.CloseImageIndex())), QColor(Qt::gray));

    // The built-in artwork has them too.
    TZelvoIconLibrary builtIn;
    builtIn.LoadIconSet(fTree.folder(QStringLiteral("empty")));
    QCOMPARE(builtIn.OpenImageIndex(), 0);
    QCOMPARE(builtIn.CloseImageIndex(), 1);
    QCOMPARE(builtIn.CloseWindowImageIndex(), 2);
}

void tst_ZelvoIconLibrary::glyph()
{
    TZelvoIconLibrary set;
    set.LoadIconSet(fFolder);
    const QImage glyph = set.CreateGlyph(QStringLiteral("Multi"), ic16, 0, QColor(Qt::magenta));
    QCOMPARE(glyph.size(), QSize(16, 16));
    // The mask's transparent corner shows the given colour.
    QCOMPARE(glyph.pixelColor(0, 0), QColor(Qt::magenta));
    QCOMPARE(centre(glyph), QColor(Qt::blue));
    QVERIFY(set.CreateGlyph(QStringLiteral("Nothing"), ic16, 0, Qt::white).isNull());
}

void tst_ZelvoIconLibrary::flatDesignChosenByFile()
{
    const QString folder = fTree.folder(QStringLiteral("flat"));
    fTree.file(QStringLiteral("flat/ZelvoIcons.icl"), fixtureLibrary());
    fTree.file(
        QStringLiteral("flat/ZelvoIconsFlat.icl"),
        neLibrary({{QString(), 0, {{16, 32, {}, Qt::cyan}, {32, 32, {}, Qt::cyan}}}}, {"Folder"}));
    TZelvoIconLibrary set;
    set.LoadIconSet(folder);
    QVERIFY(set.Flat());
    QCOMPARE(set.Filename(), fTree.path(QStringLiteral("flat/ZelvoIconsFlat.icl")));
    QCOMPARE(centre(set.GetIcon(QStringLiteral("Folder"), ic32)->Handle()), QColor(Qt::cyan));
    // The flat library lacks the fixed names.
    QCOMPARE(set.OpenImageIndex(), -1);
}

void tst_ZelvoIconLibrary::unreadableLibraryFallsBackToBuiltIn()
{
    // A library file that cannot be read must not leave the program without pictures: it is
    // logged and the built-in artwork of its design serves.
    const QString folder = fTree.folder(QStringLiteral("broken"));
    fTree.file(QStringLiteral("broken/ZelvoIconsFlat.icl"), "not a library");
    TZelvoIconLibrary set;
    set.LoadIconSet(folder);
    QVERIFY(set.Flat());
    QCOMPARE(set.Filename(), TZelvoIconLibrary::BuiltInFolder(true));
    QVERIFY(set.GetIcon(QStringLiteral("Folder"), ic32));

    fTree.file(QStringLiteral("cut/ZelvoIcons.icl"), fixtureLibrary().left(300));
    TZelvoIconLibrary cut;
    cut.LoadIconSet(fTree.path(QStringLiteral("cut")));
    QVERIFY(!cut.Flat());
    QCOMPARE(cut.Filename(), TZelvoIconLibrary::BuiltInFolder(false));
}

void tst_ZelvoIconLibrary::pictureFolders()
{
    fTree.file(QStringLiteral("own/Star.svg"),
               "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>"
               "<rect width='10' height='10' fill='#0000ff'/></svg>");
    fTree.file(QStringLiteral("own/Broken.svg"), "<svg");
    fTree.file(QStringLiteral("own/Photo.png"), pngImage(40, Qt::green));
    fTree.file(QStringLiteral("more/star.svg"),
               "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>"
               "<rect width='10' height='10' fill='#ff0000'/></svg>");
    fTree.file(QStringLiteral("more/Drive.ico.svg"),
               "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 20 10'>"
               "<rect width='20' height='10' fill='#ff0000'/></svg>");
    TZelvoIconLibrary set;
    QVERIFY(!set.LoadPictureFolders({fTree.folder(QStringLiteral("none"))}));
    QVERIFY(set.LoadPictureFolders(
        {fTree.path(QStringLiteral("own")), fTree.path(QStringLiteral("more"))}));
    // Every picture serves all five sizes; a name of an earlier folder wins.
    for (int code = ic16; code <= ic64; ++code) {
        THiResIcon *star = set.GetIcon(QStringLiteral("STAR"), TZelvoIconSize(code));
        QCOMPARE(star->GetWidth(), ZelvoIconSizes[code]);
        QCOMPARE(centre(star->Handle()), QColor(Qt::blue));
    }
    QCOMPARE(centre(set.GetIcon(QStringLiteral("Photo"), ic48)->Handle()), QColor(Qt::green));
    // A wide picture keeps its proportions, centred.
    const QImage drive = set.GetIcon(QStringLiteral("Drive.ico"), ic32)->Handle();
    QCOMPARE(drive.pixelColor(16, 4).alpha(), 0);
    QCOMPARE(drive.pixelColor(16, 16), QColor(Qt::red));
    // A picture that cannot be drawn gives an empty icon and the lists a placeholder.
    THiResIcon *broken = set.GetIcon(QStringLiteral("Broken"), ic16);
    QVERIFY(broken && broken->Empty());
    const int index = set.GetImageListIndex(QStringLiteral("Broken"));
    QCOMPARE(index, 0);
    QCOMPARE(set.SmallImageList()->Image(index).pixelColor(8, 8).alpha(), 0);
}

void tst_ZelvoIconLibrary::builtInPicturesResolveEveryName_data()
{
    QTest::addColumn<bool>("flat");
    QTest::newRow("standard") << false;
    QTest::newRow("flat") << true;
}

void tst_ZelvoIconLibrary::builtInPicturesResolveEveryName()
{
    QFETCH(bool, flat);
    const QStringList names = programIconNames();
    QVERIFY(names.size() > 200);
    QVERIFY(names.contains(QStringLiteral("Alert")));
    TZelvoIconLibrary set;
    QVERIFY(set.LoadBuiltInPictures(flat));
    for (const QString &name : names) {
        for (int code = ic16; code <= ic64; ++code) {
            THiResIcon *icon = set.GetIcon(name, TZelvoIconSize(code));
            QVERIFY2(icon && !icon->Empty(), qPrintable(name));
            const QImage image = icon->Handle();
            QCOMPARE(image.width(), ZelvoIconSizes[code]);
            // Something is drawn: not every pixel is transparent.
            bool drawn = false;
            for (int y = 0; y < image.height() && !drawn; ++y)
                for (int x = 0; x < image.width() && !drawn; ++x)
                    drawn = image.pixelColor(x, y).alpha() > 0;
            QVERIFY2(drawn, qPrintable(QStringLiteral("%1 at %2").arg(name).arg(image.width())));
        }
    }
}

void tst_ZelvoIconLibrary::styledIconNames()
{
    // The test program's folder holds no icon library: the global set is the built-in standard
    // design, and every pair of names of the design resolves in both designs.
    QVERIFY(!GlobalIconLibrary()->Flat());
    QCOMPARE(StyledIconName(QStringLiteral("Gauge"), QStringLiteral("Ruler2")),
             QStringLiteral("Gauge"));
    QCOMPARE(GlobalIconLibrary(), GlobalIconLibrary());
    TZelvoIconLibrary standard, flat;
    standard.LoadBuiltInPictures(false);
    flat.LoadBuiltInPictures(true);
    const QList<QPair<QString, QString>> pairs{
        {"Drive.ico", "Drive_.ico"},
        {"State.ico", "State_.ico"},
        {"VirtualFolder.ico", "VirtualFolder_.ico"},
        {"Find.ico", "Find_.ico"},
        {"ftp.ico", "ftp_.ico"},
        {"burn.ico", "burn_.ico"},
        {"Gauge", "Ruler2"},
        {"Trash-full", "Trash"},
        {"Gears_preferences", "Ok"},
        {"FastCopy", "Copy"},
    };
    for (const auto &[name, flatName] : pairs) {
        QVERIFY2(standard.GetIcon(name, ic32) && flat.GetIcon(flatName, ic32), qPrintable(name));
        QVERIFY2(flat.GetIcon(name, ic32) && standard.GetIcon(flatName, ic32), qPrintable(name));
    }
    // The icon files are the same pictures in both designs.
    QCOMPARE(standard.GetIcon(QStringLiteral("Drive_.ico"), ic32)->Handle(),
             flat.GetIcon(QStringLiteral("Drive_.ico"), ic32)->Handle());
    QVERIFY(standard.GetIcon(QStringLiteral("Folder"), ic32)->Handle()
            != flat.GetIcon(QStringLiteral("Folder"), ic32)->Handle());
}

void tst_ZelvoIconLibrary::pictureFilesListedAsTheFolderHoldsThem_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("standard") << TZelvoIconLibrary::BuiltInFolder(false);
    QTest::newRow("flat") << TZelvoIconLibrary::BuiltInFolder(true);
    QTest::newRow("files") << TZelvoIconLibrary::BuiltInFilesFolder();
    QTest::newRow("resource root") << QStringLiteral(":/zelvo/icons");
    QTest::newRow("missing resource") << QStringLiteral(":/zelvo/icons/none");
}

void tst_ZelvoIconLibrary::pictureFilesListedAsTheFolderHoldsThem()
{
    // The built-in folders are read from the resource tree: the same names in the same order as
    // a directory listing of them, subfolders left out.
    QFETCH(QString, folder);
    const QStringList listed = QDir(folder).entryList(
        {QStringLiteral("*.svg"), QStringLiteral("*.svgz"), QStringLiteral("*.png")},
        QDir::Files,
        QDir::Name);
    QCOMPARE(TZelvoIconLibrary::PictureFiles(folder), listed);
}

void tst_ZelvoIconLibrary::diskFoldersListedAfresh()
{
    // A folder on disk may change while the program runs: each load sees it as it is now.
    fTree.file(QStringLiteral("afresh/b.svg"), "<svg/>");
    fTree.file(QStringLiteral("afresh/A.PNG"), pngImage(16, Qt::red));
    fTree.file(QStringLiteral("afresh/notes.txt"), "x");
    fTree.folder(QStringLiteral("afresh/folder.svg"));
    const QString folder = fTree.path(QStringLiteral("afresh"));
    QCOMPARE(TZelvoIconLibrary::PictureFiles(folder), QStringList({"A.PNG", "b.svg"}));
    fTree.file(QStringLiteral("afresh/C.svgz"), "x");
    QCOMPARE(TZelvoIconLibrary::PictureFiles(folder), QStringList({"A.PNG", "C.svgz", "b.svg"}));
}

void tst_ZelvoIconLibrary::standardBuiltInSetShared()
{
    // The operation pictures come from the global set while it holds the standard artwork, so
    // that it is listed and drawn once; any other global set leaves them a standard set of their
    // own.
    TZelvoIconLibrary *global = GlobalIconLibrary();
    QVERIFY(global->HoldsBuiltInPictures(false));
    QCOMPARE(StandardBuiltInIconLibrary(), global);

    const QString copy = QStringLiteral("Copy");
    QVERIFY(global->LoadBuiltInPictures(true));
    QVERIFY(global->HoldsBuiltInPictures(true) && !global->HoldsBuiltInPictures(false));
    TZelvoIconLibrary *own = StandardBuiltInIconLibrary();
    QVERIFY(own != global);
    QVERIFY(own->HoldsBuiltInPictures(false));
    TZelvoIconLibrary standard;
    QVERIFY(standard.LoadBuiltInPictures(false));
    QCOMPARE(own->GetIcon(copy, ic16)->Handle(), standard.GetIcon(copy, ic16)->Handle());
    QVERIFY(own->GetIcon(copy, ic16)->Handle() != global->GetIcon(copy, ic16)->Handle());

    QVERIFY(global->LoadBuiltInPictures(false));
    QCOMPARE(StandardBuiltInIconLibrary(), global);
    // Pictures of other folders, though the standard folder comes first, are not the artwork.
    QVERIFY(global->LoadPictureFolders(
        {TZelvoIconLibrary::BuiltInFolder(false), fTree.folder(QStringLiteral("shared-extra"))}));
    QVERIFY(!global->HoldsBuiltInPictures(false));
    QCOMPARE(StandardBuiltInIconLibrary(), own);

    QVERIFY(global->LoadBuiltInPictures(false));
    QCOMPARE(StandardBuiltInIconLibrary(), global);
}

void tst_ZelvoIconLibrary::listImagesDrawnWhenShown()
{
    auto set = std::make_unique<TZelvoIconLibrary>();
    set->LoadIconSet(fFolder);
    const int folder = set->GetImageListIndex(QStringLiteral("Folder"));
    const int smallOnly = set->GetImageListIndex(QStringLiteral("SmallOnly"));
    QVERIFY(!set->SmallImageList()->IsMade(folder) && !set->LargeImageList()->IsMade(folder));
    const QIcon small = set->SmallImageList()->Icon(smallOnly);
    QCOMPARE(centre(set->LargeImageList()->Image(folder)), QColor(Qt::blue));
    QVERIFY(set->LargeImageList()->IsMade(folder) && !set->SmallImageList()->IsMade(folder));

    // An icon of the list painted after the set is gone shows the blank, not freed pictures.
    set.reset();
    QImage painted(16, 16, QImage::Format_ARGB32);
    painted.fill(Qt::transparent);
    {
        QPainter painter(&painted);
        small.paint(&painter, painted.rect());
    }
    QCOMPARE(painted.pixelColor(8, 8).alpha(), 0);
}

QTEST_MAIN(tst_ZelvoIconLibrary)
#include "tst_zelvoiconlibrary.moc"
