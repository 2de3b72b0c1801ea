// Icon library files: 16-bit and 32-bit libraries built from bytes, read into named icons.
#include "controls/icons/eiconlibraryerror.h"
#include "controls/icons/icontools.h"
#include "controls/icons/t16bitreader.h"
#include "controls/icons/t32bitreader.h"
#include "controls/icons/tadvancedicon.h"
#include "controls/icons/thiresicon.h"
#include "controls/icons/ticonimage.h"
#include "controls/icons/ticonlibrary.h"
#include "tests/common/temptree.h"
#include "tests/controls/iconfixtures.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

using namespace IconFixtures;

namespace {

// Sizes and bit counts of an icon's images, in order, as "16/32 32/8".
QString imageSummary(const TAdvancedIcon *icon)
{
    // Joins one "size/bits" part per image, in stored order, so one string compare checks count,
    // order, size and depth. A 256-pixel image shows as "0/32", because its size is kept as 0.
    QStringList parts;
    for (int i = 0; i < icon->Images().Count(); ++i) {
        const TIconImage *image = icon->Images().Items(i);
        parts << QStringLiteral("%1/%2").arg(image->Size()).arg(image->Info().BitCount);
    }
    return parts.join(u' ');
}

// The other tests build on these exact groups: the third has three images of size 32 at 8, 32 and
// 24 bits, so its order matches no sort by size or depth. Adding a group would shift the record
// offsets that sixteenBitErrors_data works out with 12 * 3.
QList<Group> threeGroups()
{
    return {
        {QString(), 0, {{16, 32, {}, Qt::red}, {32, 32, {}, Qt::green}}},
        {QString(), 0, {{16, 8, {}, Qt::blue}}},
        {QString(),
         0,
         {{16, 32, {}, Qt::red},
          {32, 8, {}, Qt::yellow},
          {32, 32, {}, Qt::cyan},
          {32, 24, {}, Qt::magenta}}},
    };
}

// Takes a pixel away from the top-left corner, which the mask may make transparent. For a 16-pixel
// image it is pixel 8, 8.
QColor centre(const QImage &image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

// QTest runs the slots in the order they are declared, on one object, so the files written into
// fTree by one test are still there for the next.
class tst_IconLibrary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The broken files below are refused on purpose, hundreds of times. The filter holds for
        // the whole process and hides just the warnings of this one category.
        QLoggingCategory::setFilterRules(QStringLiteral("zelvo.icons.warning=false"));
    }
    void kindOfFile();
    // A slot ending in _data is no test of its own: QTest calls it first to fill the table, then
    // runs the slot of the same name once per row.
    void sixteenBitNames_data();
    void sixteenBitNames();
    void sixteenBitImagesInOrder();
    void sixteenBitErrors_data();
    void sixteenBitErrors();
    void thirtyTwoBitLibrary();
    void thirtyTwoBitMissingImageRaises();
    void loadKeepsLibraryOnFailure();
    void truncatedFilesNeverReadPastTheEnd();
    void corruptedFilesNeverReadPastTheEnd();
    void decodeImageFormats_data();
    void decodeImageFormats();
    void decodeRejectsBrokenData();
    void hiResIconDrawsAtItsOwnSize();

private:
    // file() writes the bytes under a name and gives the path back; path() gives the path alone,
    // which is how the tests name a file that does not exist.
    TempTree fTree;
};

void tst_IconLibrary::kindOfFile()
{
    QCOMPARE(TIconLibrary::IsIconLibraryFile(fTree.file("a.icl", neLibrary(threeGroups(), {}))),
             TIconLibrary::ilk16Bit);
    QCOMPARE(TIconLibrary::IsIconLibraryFile(fTree.file("a.dll", peLibrary(threeGroups()))),
             TIconLibrary::ilk32Bit);
    QCOMPARE(TIconLibrary::IsIconLibraryFile(fTree.file("a.txt", "hello")), TIconLibrary::ilkNone);
    // The signature alone is not enough: two bytes end long before the new-header offset at byte
    // 60.
    QCOMPARE(TIconLibrary::IsIconLibraryFile(fTree.file("mz.bin", "MZ")), TIconLibrary::ilkNone);

    // Only the low 16 bits of the new-header offset are read: a header at 65,536 + 64 is looked
    // for at 64, where there is none.
    QByteArray far = peLibrary(threeGroups());
    QByteArray moved(far.left(64));
    // 0x10000 + 64 is 0x10040, whose low 16 bits are 0x0040, that is 64.
    putDWord(moved, 60, 0x10000 + 64);
    // Exactly 0x10000 zero bytes put the real header at 65,600, where the full offset points, and
    // leave zeros at 64. A reader that used all 32 bits would find the header and fail this test.
    moved.append(QByteArray(0x10000, '\0'));
    moved.append(far.mid(64));
    QCOMPARE(TIconLibrary::IsIconLibraryFile(fTree.file("far.dll", moved)), TIconLibrary::ilkNone);

    // A file that cannot be opened raises; it is not reported as ilkNone.
    QVERIFY_THROWS_EXCEPTION(EIconLibraryError,
                             TIconLibrary::IsIconLibraryFile(fTree.path("missing.icl")));
}

// Names are given in the order of the groups and expected in the library's order, which is
// alphabetical without regard to case: "copy" stands between "Alert" and "Folder", while a plain
// compare would put it last.
void tst_IconLibrary::sixteenBitNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one name per group")
        << QStringList{"Folder", "copy", "Alert"} << QStringList{"Alert", "copy", "Folder"};
    QTest::newRow("leading ICL skipped")
        << QStringList{"ICL", "Folder", "copy", "Alert"} << QStringList{"Alert", "copy", "Folder"};
    // With two names for three groups none is used. Each icon then gets the file's base name and a
    // three-digit number from 001, here from Tools.icl.
    QTest::newRow("too few names")
        << QStringList{"Folder", "copy"} << QStringList{"Tools 001", "Tools 002", "Tools 003"};
    QTest::newRow("no names") << QStringList{}
                              << QStringList{"Tools 001", "Tools 002", "Tools 003"};
    // Once the leading ICL is skipped no name is left, so this ends like the row without names.
    QTest::newRow("ICL alone is no name")
        << QStringList{"ICL"} << QStringList{"Tools 001", "Tools 002", "Tools 003"};
}

void tst_IconLibrary::sixteenBitNames()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    TIconLibrary library;
    const QString file = fTree.file("Tools.icl", neLibrary(threeGroups(), names));
    QVERIFY(library.LoadFromFile(file));
    QCOMPARE(library.Filename(), file);
    QStringList got;
    for (int i = 0; i < library.Icons().Count(); ++i)
        got << library.Icons().Names(i);
    QCOMPARE(got, expected);
    // Names are found in any letter case.
    QCOMPARE(library.Icons().IndexOf(expected.first().toUpper()), 0);
    // An unknown name gives -1, not an error.
    QCOMPARE(library.Icons().IndexOf(QStringLiteral("nothing")), -1);
}

void tst_IconLibrary::sixteenBitImagesInOrder()
{
    // Shift 9 makes the image lengths run past their data up to the next 512-byte boundary.
    for (int shift : {4, 9}) {
        TIconLibrary library;
        QVERIFY(library.LoadFromFile(
            fTree.file("order.icl", neLibrary(threeGroups(), {"A", "B", "C"}, shift))));
        // The names A, B and C sort into the order of the groups, so the indexes 0 to 2 are the
        // groups of threeGroups().
        QCOMPARE(imageSummary(library.Icons().GetIcon(0)), QStringLiteral("16/32 32/32"));
        QCOMPARE(imageSummary(library.Icons().GetIcon(1)), QStringLiteral("16/8"));
        TAdvancedIcon *c = library.Icons().GetIcon(2);
        QCOMPARE(imageSummary(c), QStringLiteral("16/32 32/8 32/32 32/24"));
        // The colours tell the three images of size 32 apart, so an image joined to the wrong data
        // fails even when the summary is right.
        const QList<QColor> colours{Qt::red, Qt::yellow, Qt::cyan, Qt::magenta};
        for (int i = 0; i < 4; ++i) {
            const QImage image = c->Images().Items(i)->GetHandle();
            QCOMPARE(image.width(), c->Images().Items(i)->Size());
            QCOMPARE(centre(image), colours[i]);
            // The mask makes the top-left pixel transparent where no alpha channel decides.
            const bool alpha = c->Images().Items(i)->Info().BitCount == 32;
            QCOMPARE(image.pixelColor(0, 0).alpha(), alpha ? 255 : 0);
        }
    }
}

// Each row damages one place in a copy of a good library and names the message expected for it.
// Assigning good to b again undoes the damage before, since changing b never touches good.
void tst_IconLibrary::sixteenBitErrors_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");
    const QByteArray good = neLibrary(threeGroups(), {"A", "B", "C"});
    // The new header starts at 64 and is 64 bytes long, so the resource table follows at 128. It
    // starts with a word for the shift, then an 8-byte record for the group type, then 12 bytes
    // per group.
    const qsizetype tableAt = 128;

    QByteArray b = good;
    b[0] = 'X';
    QTest::newRow("no MZ") << b << "Not a valid ICL File";
    b = good;
    // The offset 40 would place the new header inside the old one, whose offset field itself
    // stands at 60.
    putWord(b, 60, 40);
    QTest::newRow("offset below 60") << b << "Invalid Windows 16 Offset";
    // The offset is a word at bytes 60 and 61; 61 bytes hold just its first half.
    QTest::newRow("stub cut before its offset") << good.left(61) << "Invalid Windows 16 Offset";
    b = good;
    putWord(b, 60, 0xFFF0);
    QTest::newRow("offset past the end") << b << "Invalid Windows 16 Header";
    b = good;
    // This turns "NE" into "PE", the signature of a 32-bit file, which the 16-bit reader must
    // refuse as well.
    b[64] = 'P';
    QTest::newRow("not NE") << b << "Invalid Windows 16 Header";
    // 90 bytes leave 26 of the header's 64.
    QTest::newRow("header cut short") << good.left(90) << "Invalid Windows 16 Header";
    b = good;
    // The word 36 bytes into the header is the resource table's offset, and the one at 38 the
    // names table's. Zero in either means there is no such table.
    putWord(b, 64 + 36, 0);
    QTest::newRow("no resource table") << b << "No Resources in file";
    b = good;
    putWord(b, 64 + 38, 0);
    QTest::newRow("no names table") << b << "Names Table not found";
    b = good;
    putWord(b, 64 + 36, 0xF000);
    QTest::newRow("resource table past the end") << b << "ResourceTable has an Error";
    // The first group's record runs from 138 to 149, so a cut at 148 leaves 10 of its 12 bytes.
    QTest::newRow("resource table cut short")
        << good.left(tableAt + 20) << "ResourceTable has an Error";
    b = good;
    putWord(b, tableAt + 2, 0x8005); // the group type becomes another type
    QTest::newRow("no icon groups") << b << "ResourceTable has an Error";
    b = good;
    // Past the shift, the group type's record and three group records: 128 + 2 + 8 + 36 = 174,
    // where the image type's record starts.
    putWord(b, tableAt + 2 + 8 + 12 * 3, 0x8002); // the image type becomes another type
    QTest::newRow("no icon images") << b << "ResourceTable has an Error";
    b = good;
    putWord(b, tableAt + 2 + 8, 0xFFFF); // first group's data offset
    QTest::newRow("group data past the end") << b << "ResourceTable has an Error";
    b = good;
    // The first image record, at 128 + 2 + 8 + 36 + 8 = 182. In each 12-byte record the data
    // offset comes first and the id 6 bytes in.
    const qsizetype iconRecords = tableAt + 2 + 8 + 12 * 3 + 8;
    putWord(b, iconRecords, 0xFFFF); // first image's data offset
    QTest::newRow("image data past the end") << b << "Icon Resource Not Found";
    b = good;
    // The high bit marks an integer id. The image's bytes are still intact, but the group that
    // wants it can no longer find it by its id.
    putWord(b, iconRecords + 6, 0x8000 | 99); // first image's id no group asks for
    QTest::newRow("image id missing") << b << "Icon Resource Not Found";
}

void tst_IconLibrary::sixteenBitErrors()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    // The reader is used directly because LoadFromFile answers a broken library with a bare false,
    // without the message.
    T16BitReader reader(fTree.file("broken.icl", file));
    QVERIFY(!reader.Execute());
    QCOMPARE(reader.LastError(), error);
    // A failed read hands out no icons, also when the groups were read and just one image was
    // missing.
    QVERIFY(reader.TakeIcons().empty());
}

void tst_IconLibrary::thirtyTwoBitLibrary()
{
    // The second field is the integer id, used where the name is empty. The groups are given as 2,
    // FOLDER, 1, so the order expected below cannot come from the order given here.
    QList<Group> groups{
        {QString(), 2, {{16, 32, {}, Qt::red}}},
        {QStringLiteral("FOLDER"),
         0,
         {{16, 8, {}, Qt::blue},
          {32, 32, {}, Qt::green},
          {48, 32, pngImage(48, Qt::cyan)},
          {256, 32, pngImage(256, Qt::cyan)}}},
        {QString(), 1, {{24, 32, {}, Qt::yellow}}},
    };
    T32BitReader reader(fTree.file("lib.dll", peLibrary(groups)));
    QVERIFY2(reader.Execute(), qPrintable(reader.LastError()));
    const auto icons = reader.TakeIcons();
    // Checked before the indexing below, which would otherwise reach past the end of a shorter
    // list.
    QCOMPARE(icons.size(), size_t(3));
    // Named groups first, then integer ids as decimal names, in the directory's order.
    QCOMPARE(icons[0].first, QStringLiteral("FOLDER"));
    QCOMPARE(icons[1].first, QStringLiteral("1"));
    QCOMPARE(icons[2].first, QStringLiteral("2"));
    // Sizes come from the image data; a PNG image gives its own size (256 as 0).
    QCOMPARE(imageSummary(icons[0].second.get()), QStringLiteral("16/8 32/32 48/32 0/32"));
    QCOMPARE(centre(icons[0].second->Images().Items(2)->GetHandle()), QColor(Qt::cyan));
    // The entry's size is 0, yet the decoded picture has its true width.
    QCOMPARE(icons[0].second->Images().Items(3)->GetHandle().width(), 256);
    QCOMPARE(centre(icons[1].second->Images().Items(0)->GetHandle()), QColor(Qt::yellow));

    TIconLibrary library;
    QVERIFY(library.LoadFromFile(fTree.path("lib.dll")));
    // The reader keeps the directory's order, but the library sorts by name: "1", "2", "FOLDER".
    // So the folder moves from first place to index 2.
    QCOMPARE(library.Icons().IndexOf(QStringLiteral("folder")), 2);
    QCOMPARE(library.Icons().IndexOf(QStringLiteral("2")), 1);
}

void tst_IconLibrary::thirtyTwoBitMissingImageRaises()
{
    TIconLibrary library;
    QVERIFY(
        library.LoadFromFile(fTree.file("keep.icl", neLibrary(threeGroups(), {"A", "B", "C"}))));
    const QString broken = fTree.file("broken.dll", peLibrary(threeGroups(), 2));
    // A 32-bit library with a missing image raises, while the 16-bit reader answers the same fault
    // with false. Callers of LoadFromFile must be ready for both.
    QVERIFY_THROWS_EXCEPTION(EIconLibraryError, library.LoadFromFile(broken));
    QCOMPARE(library.Icons().Count(), 3);
    QCOMPARE(library.Filename(), fTree.path("keep.icl"));
}

void tst_IconLibrary::loadKeepsLibraryOnFailure()
{
    TIconLibrary library;
    QVERIFY(
        library.LoadFromFile(fTree.file("keep.icl", neLibrary(threeGroups(), {"A", "B", "C"}))));
    // Not a library: ignored without an error.
    QVERIFY(!library.LoadFromFile(fTree.file("text.icl", "just text")));
    // A broken library: false.
    QVERIFY(!library.LoadFromFile(fTree.file("cut.icl", neLibrary(threeGroups(), {}).left(200))));
    // A file that cannot be opened: the error reaches the caller.
    QVERIFY_THROWS_EXCEPTION(EIconLibraryError, library.LoadFromFile(fTree.path("none.icl")));
    // Checked after three failures of different kinds: icons and file name are still those of the
    // last good load, so a load must not clear the library before it has succeeded.
    QCOMPARE(library.Icons().Count(), 3);
    QCOMPARE(library.Icons().Names(0), QStringLiteral("A"));
    QCOMPARE(library.Filename(), fTree.path("keep.icl"));
}

void tst_IconLibrary::truncatedFilesNeverReadPastTheEnd()
{
    // Every prefix of a valid file is read without touching bytes beyond it (the sanitizers
    // watch); a prefix that cuts into real data is refused.
    const QByteArray ne = neLibrary(threeGroups(), {"A", "B", "C"});
    const QByteArray pe = peLibrary(threeGroups());
    for (const QByteArray &whole : {ne, pe}) {
        int accepted = 0;
        // An odd step lets the cuts fall at every alignment within words and records. The full
        // length is never reached, so the whole file does not count as accepted. Three accepted
        // prefixes reach at most 21 bytes back from the end.
        for (qsizetype length = 0; length < whole.size(); length += 7) {
            const QString file = fTree.file("prefix.bin", whole.left(length));
            TIconLibrary library;
            // Refusal may come as false or as an EIconLibraryError; any other exception fails the
            // test.
            try {
                if (library.LoadFromFile(file))
                    ++accepted;
            } catch (const EIconLibraryError &) {
            }
        }
        // Only prefixes that cut no more than the last image's padding can be whole.
        QVERIFY(accepted <= 3);
    }
}

void tst_IconLibrary::corruptedFilesNeverReadPastTheEnd()
{
    // A fixed seed repeats the same damage on each run, so a failure can be reproduced.
    QRandomGenerator random(20240611);
    const QByteArray ne = neLibrary(threeGroups(), {"A", "B", "C"});
    const QByteArray pe = peLibrary(threeGroups());
    for (const QByteArray &whole : {ne, pe}) {
        for (int round = 0; round < 300; ++round) {
            QByteArray b = whole;
            // Corrupt the headers and tables more often than the pixel data.
            const qsizetype span = round % 2 == 0 ? std::min<qsizetype>(b.size(), 700) : b.size();
            // Up to four bytes change: a place may be hit twice or get the value it had. A round
            // may thus leave a valid file, which is why the result of the load is not checked.
            for (int k = 0; k < 4; ++k)
                b[random.bounded(int(span))] = char(random.bounded(256));
            TIconLibrary library;
            try {
                if (library.LoadFromFile(fTree.file("corrupt.bin", b))) {
                    // Goes through the icons of a damaged library that still loaded, so odd sizes
                    // and bit counts also reach the code behind GetIcon and not just the readers.
                    for (int i = 0; i < library.Icons().Count(); ++i) {
                        TAdvancedIcon *icon = library.Icons().GetIcon(i);
                        for (int j = 0; j < icon->Images().Count(); ++j)
                            icon->Images().Items(j)->GetIcon()->GetWidth();
                    }
                }
            } catch (const EIconLibraryError &) {
            }
        }
    }
}

void tst_IconLibrary::decodeImageFormats_data()
{
    QTest::addColumn<int>("bitCount");
    QTest::newRow("4 bits") << 4;
    QTest::newRow("8 bits") << 8;
    QTest::newRow("24 bits") << 24;
    QTest::newRow("32 bits") << 32;
}

void tst_IconLibrary::decodeImageFormats()
{
    QFETCH(int, bitCount);
    const QColor colour(10, 120, 230);
    // Zero for the desired size keeps the image's own. At 20 pixels the row padding counts: a
    // 4-bit row is 10 bytes padded to 12, and a mask row is 20 bits padded to 4 bytes.
    const QImage image = IconTools::DecodeIconImage(dibImage(20, bitCount, colour), 0, 0);
    QCOMPARE(image.size(), QSize(20, 20));
    QCOMPARE(centre(image), colour);
    QCOMPARE(image.pixelColor(0, 0).alpha(), bitCount == 32 ? 255 : 0);
    // The opposite corner must stay opaque, so a mask that clears too much is noticed.
    QCOMPARE(image.pixelColor(19, 19).alpha(), 255);
    // A desired size other than the image's scales it, as the system does.
    QCOMPARE(IconTools::DecodeIconImage(dibImage(20, bitCount, colour), 40, 40).size(),
             QSize(40, 40));
}

void tst_IconLibrary::decodeRejectsBrokenData()
{
    const QByteArray good = dibImage(16, 8, Qt::red);
    // Covers each length from 0 to one byte short of the whole, so cuts fall in the header,
    // palette, pixels and mask alike.
    for (qsizetype length = 0; length < good.size(); ++length) {
        // Cut before the mask's end: no image, nothing read past the data.
        QVERIFY2(IconTools::DecodeIconImage(good.left(length), 0, 0).isNull(),
                 qPrintable(QString::number(length)));
    }
    QByteArray huge = good;
    // Byte 4 of the header is the width. The data is still that of 16 pixels, so a decoder that
    // believed 5000 would read far past it.
    putDWord(huge, 4, 5000);
    QVERIFY(IconTools::DecodeIconImage(huge, 0, 0).isNull());
    QByteArray compressed = good;
    // Byte 16 is the compression field, where 0 means plain pixels; 1 must be refused, not read as
    // if it were plain.
    putDWord(compressed, 16, 1);
    QVERIFY(IconTools::DecodeIconImage(compressed, 0, 0).isNull());
}

void tst_IconLibrary::hiResIconDrawsAtItsOwnSize()
{
    TIconImage image(TIconResInfo{48, 48, 0, 0, 1, 32, 0}, dibImage(48, 32, Qt::blue));
    THiResIcon *icon = image.GetIcon();
    // A second call gives the same object. The image keeps it, so the caller must not delete it.
    QCOMPARE(image.GetIcon(), icon);
    QCOMPARE(icon->GetWidth(), 48);
    QCOMPARE(icon->GetHeight(), 48);
    QImage canvas(100, 100, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        // The painter lives in a block of its own so that it has finished with the canvas before
        // the pixels are read.
        QPainter painter(&canvas);
        icon->Draw(painter, QRect(10, 10, 90, 90));
    }
    // Drawn from 10, 10, the icon's last pixel is 57, 57. The one at 58, 58 is still inside the
    // 90-pixel rectangle, so white there shows that the icon was not stretched to fill it.
    QCOMPARE(canvas.pixelColor(10 + 47, 10 + 47), QColor(Qt::blue));
    QCOMPARE(canvas.pixelColor(10 + 48, 10 + 48), QColor(Qt::white));
    // An empty icon keeps the system's icon size.
    THiResIcon empty;
    QCOMPARE(empty.GetWidth(), 32);
}

// The class is declared in a .cpp file, so the moc output has to be included here, after it.
QTEST_MAIN(tst_IconLibrary)
#include "tst_iconlibrary.moc"
