// Drawn pictures kept between runs: an entry is used only when it is whole and is the one asked
// for, a damaged one is replaced by a fresh drawing, an edited picture is drawn again, and a
// cache that cannot be written leaves drawing as it was.
#include "controls/icons/ticoncache.h"
#include "controls/icons/tpictureiconimage.h"
#include "tests/common/temptree.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTest>

namespace {

// A square picture with every pixel different, so that any moved or lost byte shows.
QImage pattern(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.setPixel(x, y, qRgba(x * 7, y * 5, (x + y) * 3, 255 - x - y));
    return image;
}

QByteArray squareSvg(const char *colour)
{
    return QByteArray("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>"
                      "<rect width='10' height='10' fill='")
           + colour + "'/></svg>";
}

QColor centre(const QImage &image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

QByteArray readAll(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &fileName, const QByteArray &data)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// The entry's checksum made right again after a change, so that only the checks behind it can
// refuse the entry.
QByteArray resealed(QByteArray entry)
{
    const qsizetype body = entry.size() - 20;
    entry.replace(body, 20, QCryptographicHash::hash(entry.first(body), QCryptographicHash::Sha1));
    return entry;
}

QImage drawnHandle(const QString &fileName, int size)
{
    TPictureIconImage image(fileName, size);
    return image.GetHandle();
}

} // namespace

class tst_IconCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        QLoggingCategory::setFilterRules(QStringLiteral("zelvo.icons.info=false"));
    }
    void cleanupTestCase() { SetGlobalIconCacheFolder(TIconCache::DefaultFolder()); }

    void keysTellPicturesAndSizesApart()
    {
        const QByteArray key = TIconCache::Key("picture", 16);
        QCOMPARE(key.size(), 20);
        QCOMPARE(TIconCache::Key("picture", 16), key);
        QVERIFY(TIconCache::Key("picture", 32) != key);
        QVERIFY(TIconCache::Key("picturf", 16) != key);
        QVERIFY(TIconCache::Key(QByteArray(), 16) != TIconCache::Key(QByteArray(), 1));
    }

    void keepsAndFindsDrawings_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("1") << 1;
        QTest::newRow("16") << 16;
        QTest::newRow("64") << 64;
        QTest::newRow("256") << TIconCache::MaxSize;
    }
    void keepsAndFindsDrawings()
    {
        QFETCH(int, size);
        const TIconCache cache(fTree.path(QStringLiteral("keep/deep")));
        const QByteArray key = TIconCache::Key("picture", size);
        QVERIFY(cache.Find(key, size).isNull());
        QVERIFY(cache.Store(key, pattern(size)));
        const QImage found = cache.Find(key, size);
        QCOMPARE(found.format(), QImage::Format_ARGB32);
        QCOMPARE(found, pattern(size));
        // The same key asked at another size is not that entry.
        QVERIFY(cache.Find(key, size + 1).isNull());
        // Premultiplied pictures are kept as they show.
        const QImage premultiplied
            = pattern(size).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY(cache.Store(key, premultiplied));
        QCOMPARE(cache.Find(key, size), premultiplied.convertToFormat(QImage::Format_ARGB32));
    }

    void refusesWhatItCannotKeep()
    {
        const TIconCache cache(fTree.path(QStringLiteral("refuse")));
        const QByteArray key = TIconCache::Key("picture", 16);
        QVERIFY(!cache.Store(key, QImage()));
        QVERIFY(!cache.Store(key, pattern(16).copy(0, 0, 16, 8))); // not square
        QVERIFY(!cache.Store(key, pattern(TIconCache::MaxSize + 1)));
        QVERIFY(!cache.Store("short key", pattern(16)));
        QVERIFY(cache.Find(key, 0).isNull());
        QVERIFY(cache.Find(key, TIconCache::MaxSize + 1).isNull());
        QVERIFY(!QDir(cache.Folder()).exists());
        // No folder: nothing kept, nothing found.
        const TIconCache none{QString()};
        QVERIFY(!none.Store(key, pattern(16)));
        QVERIFY(none.Find(key, 16).isNull());
    }

    // Whatever happened to the file, a damaged entry is never used.
    void damagedEntriesAreNotUsed_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("reseal");
        QTest::newRow("empty") << "empty" << false;
        QTest::newRow("cut short") << "cut" << false;
        QTest::newRow("a byte more") << "longer" << false;
        QTest::newRow("a pixel changed") << "pixel" << false;
        QTest::newRow("checksum changed") << "checksum" << false;
        QTest::newRow("other marker") << "magic" << true;
        QTest::newRow("other format") << "format" << true;
        QTest::newRow("other width") << "width" << true;
        QTest::newRow("other key inside") << "key" << true;
        QTest::newRow("another key's entry") << "swapped" << false;
    }
    void damagedEntriesAreNotUsed()
    {
        QFETCH(QString, damage);
        QFETCH(bool, reseal);
        const TIconCache cache(fTree.folder(QStringLiteral("damaged/") + damage));
        const QByteArray key = TIconCache::Key("picture", 16);
        QVERIFY(cache.Store(key, pattern(16)));
        QVERIFY(!cache.Find(key, 16).isNull());
        const QString fileName = cache.FileName(key);
        QByteArray entry = readAll(fileName);
        QCOMPARE(entry.size(), 16 + 20 + 16 * 16 * 4 + 20);
        if (damage == QLatin1String("empty"))
            entry.clear();
        else if (damage == QLatin1String("cut"))
            entry.chop(1);
        else if (damage == QLatin1String("longer"))
            entry.append('\0');
        else if (damage == QLatin1String("pixel"))
            entry[100] = char(entry[100] ^ 1);
        else if (damage == QLatin1String("checksum"))
            entry[entry.size() - 1] = char(entry[entry.size() - 1] ^ 1);
        else if (damage == QLatin1String("magic"))
            entry[0] = char(entry[0] ^ 1);
        else if (damage == QLatin1String("format"))
            entry[4] = char(entry[4] + 1);
        else if (damage == QLatin1String("width"))
            entry[8] = char(entry[8] + 1);
        else if (damage == QLatin1String("key"))
            entry[20] = char(entry[20] ^ 1);
        else if (damage == QLatin1String("swapped")) {
            const QByteArray other = TIconCache::Key("other picture", 16);
            QVERIFY(cache.Store(other, pattern(16)));
            entry = readAll(cache.FileName(other));
        }
        if (reseal)
            entry = resealed(entry);
        QVERIFY(writeAll(fileName, entry));
        QVERIFY(cache.Find(key, 16).isNull());
    }

    // The built-in artwork draws a picture once; later images of it come from the kept drawing,
    // a damaged one is drawn again and replaced, and an edited picture is never served old.
    void picturesDrawnOnceThenKept()
    {
        const QString folder = fTree.path(QStringLiteral("artwork-cache"));
        SetGlobalIconCacheFolder(folder);
        const QString picture = fTree.file(QStringLiteral("art/Square.svg"), squareSvg("#ff0000"));
        const QByteArray key = TIconCache::Key(readAll(picture), 24);
        const TIconCache cache(folder);

        QCOMPARE(centre(drawnHandle(picture, 24)), QColor(Qt::red));
        QCOMPARE(centre(cache.Find(key, 24)), QColor(Qt::red));
        QCOMPARE(cache.Find(key, 24), drawnHandle(picture, 24));

        // A kept drawing is used as it is: a blue one stands in for the red picture.
        QImage blue(24, 24, QImage::Format_ARGB32);
        blue.fill(Qt::blue);
        QVERIFY(cache.Store(key, blue));
        QCOMPARE(centre(drawnHandle(picture, 24)), QColor(Qt::blue));

        // Damaged: drawn afresh, and the entry is whole again.
        QByteArray entry = readAll(cache.FileName(key));
        entry.chop(7);
        QVERIFY(writeAll(cache.FileName(key), entry));
        QCOMPARE(centre(drawnHandle(picture, 24)), QColor(Qt::red));
        QCOMPARE(centre(cache.Find(key, 24)), QColor(Qt::red));

        // Edited: its own entry.
        QVERIFY(writeAll(picture, squareSvg("#00ff00")));
        QCOMPARE(centre(drawnHandle(picture, 24)), QColor(Qt::green));

        // A picture that cannot be drawn leaves nothing behind.
        const QString broken = fTree.file(QStringLiteral("art/Broken.svg"), "<svg");
        QLoggingCategory::setFilterRules(QStringLiteral("zelvo.icons.warning=false\n"
                                                        "zelvo.icons.info=false"));
        QVERIFY(drawnHandle(broken, 24).isNull());
        QVERIFY(!QFile::exists(cache.FileName(TIconCache::Key("<svg", 24))));

        // Keeping turned off: drawn, nothing stored.
        SetGlobalIconCacheFolder(QString());
        const int entries = int(QDir(folder).entryList(QDir::Files).size());
        QVERIFY(writeAll(picture, squareSvg("#ffff00")));
        QCOMPARE(centre(drawnHandle(picture, 24)), QColor(Qt::yellow));
        QCOMPARE(int(QDir(folder).entryList(QDir::Files).size()), entries);
    }

    // A picture of the program's resources is keyed by its stored bytes, once per run: a key
    // per picture and size, under which its drawing is kept and found.
    void resourcePicturesKeptUnderTheirKeys()
    {
        const QString folder = fTree.path(QStringLiteral("resource-cache"));
        SetGlobalIconCacheFolder(folder);
        const QString copy = QStringLiteral(":/zelvo/icons/standard/Copy.svg");
        const QString folderPicture = QStringLiteral(":/zelvo/icons/standard/Folder.svg");
        const QByteArray key = TPictureIconImage::CacheKey(copy, 16);
        QCOMPARE(key.size(), 20);
        QCOMPARE(TPictureIconImage::CacheKey(copy, 16), key);
        QVERIFY(TPictureIconImage::CacheKey(copy, 24) != key);
        QVERIFY(TPictureIconImage::CacheKey(folderPicture, 16) != key);
        QVERIFY(
            TPictureIconImage::CacheKey(QStringLiteral(":/zelvo/icons/none.svg"), 16).isEmpty());

        const QImage drawn = drawnHandle(copy, 16);
        QVERIFY(!drawn.isNull());
        const TIconCache cache(folder);
        QCOMPARE(cache.Find(key, 16), drawn);
        QImage blue(16, 16, QImage::Format_ARGB32);
        blue.fill(Qt::blue);
        QVERIFY(cache.Store(key, blue));
        QCOMPARE(drawnHandle(copy, 16), blue);
        QCOMPARE(drawnHandle(copy, 24), cache.Find(TPictureIconImage::CacheKey(copy, 24), 24));
    }

    // A folder that cannot be made: pictures are drawn all the same.
    void unwritableFolderOnlyCostsTheKeeping()
    {
        const QString blocker = fTree.file(QStringLiteral("not-a-folder"), "x");
        SetGlobalIconCacheFolder(blocker + QStringLiteral("/icons"));
        const QString picture = fTree.file(QStringLiteral("art/Plain.svg"), squareSvg("#0000ff"));
        QCOMPARE(centre(drawnHandle(picture, 16)), QColor(Qt::blue));
        QCOMPARE(centre(drawnHandle(picture, 16)), QColor(Qt::blue));
        QVERIFY(!GlobalIconCache()->Store(TIconCache::Key("x", 16), pattern(16)));
    }

private:
    TempTree fTree;
};

QTEST_MAIN(tst_IconCache)
#include "tst_iconcache.moc"
