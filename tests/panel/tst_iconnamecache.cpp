// Icon names to image-list entries through the freedesktop icon theme, one image list per size.
#include "panel/ticonnamecache.h"

#include "tests/common/temptree.h"

#include <QIcon>
#include <QScopeGuard>
#include <QTest>

namespace {

// Names every Adwaita (the package list installs it) holds as pictures of its own.
const char *const kFolder = "folder";
const char *const kTextFile = "text-x-generic";
const char *const kUnknown = "zelvo-no-such-icon-4711";

bool isBlank(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

} // namespace

class tst_IconNameCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The offscreen platform names no icon theme and searches no freedesktop folder: the
        // situation of a bare machine, which must still find the installed theme's pictures.
        const bool desktopNamesTheme = !QIcon::themeName().isEmpty();
        TIconNameCache::PrepareIconTheme();
        if (!desktopNamesTheme)
            QCOMPARE(QIcon::fallbackThemeName(), QStringLiteral("Adwaita"));
        QVERIFY2(QIcon::hasThemeIcon(QString::fromLatin1(kFolder)),
                 "the Adwaita icon theme is missing (scripts/setup installs it)");
    }

    void cleanup() { FreeZelvoIconNames(); }

    // A bare X server names the base theme "hicolor", which holds no folder or file type
    // pictures: like no theme at all, it gets the full theme to fall back on where that is
    // installed (also after Qt has read the base theme), and no missing theme where it is not.
    void baseThemeCountsAsNoTheme()
    {
        const QStringList paths = QIcon::themeSearchPaths();
        const QString theme = QIcon::themeName();
        const QString fallback = QIcon::fallbackThemeName();
        const char *const variables[] = {"XDG_DATA_DIRS", "XDG_DATA_HOME", "HOME"};
        QHash<QByteArray, QByteArray> environment;
        for (const char *name : variables)
            environment.insert(name, qgetenv(name));
        const auto restore = qScopeGuard([&] {
            for (const char *name : variables)
                qputenv(name, environment.value(name));
            QIcon::setFallbackThemeName(fallback);
            QIcon::setThemeName(theme);
            QIcon::setThemeSearchPaths(paths);
        });
        const QString base = QStringLiteral("hicolor");
        auto bareServer = [&](const QStringList &searchPaths) {
            QIcon::setThemeSearchPaths(searchPaths);
            QIcon::setFallbackThemeName(base);
            QIcon::setThemeName(base);
        };

        bareServer(paths);
        QVERIFY(!QIcon::hasThemeIcon(QString::fromLatin1(kFolder)));
        TIconNameCache::PrepareIconTheme();
        QCOMPARE(QIcon::themeName(), base);
        QCOMPARE(QIcon::fallbackThemeName(), QStringLiteral("Adwaita"));
        QVERIFY(QIcon::hasThemeIcon(QString::fromLatin1(kFolder)));

        // A machine without it: only a base theme in the freedesktop folders.
        TempTree tree;
        tree.file(QStringLiteral("share/icons/hicolor/index.theme"),
                  "[Icon Theme]\nName=Hicolor\nDirectories=\n");
        for (const char *name : variables)
            qputenv(name, tree.path(QStringLiteral("share")).toUtf8());
        bareServer({tree.path(QStringLiteral("share/icons"))});
        TIconNameCache::PrepareIconTheme();
        QCOMPARE(QIcon::themeName(), base);
        QCOMPARE(QIcon::fallbackThemeName(), base);
        QVERIFY(!QIcon::hasThemeIcon(QString::fromLatin1(kFolder)));
    }

    void knownNameGetsItsPictureOnce()
    {
        TIconNameCache cache;
        QCOMPARE(cache.Count(), 1);
        const int folder = cache.IndexOf(QString::fromLatin1(kFolder));
        QVERIFY(folder > TIconNameCache::GenericIndex);
        TImageList &small = cache.ImageList(16);
        QCOMPARE(small.Count(), 2);
        QCOMPARE(small.Width(), 16);
        QCOMPARE(small.Height(), 16);

        // The same name again: the same entry, nothing added.
        QCOMPARE(cache.IndexOf(QString::fromLatin1(kFolder)), folder);
        QCOMPARE(&cache.ImageList(16), &small);
        QCOMPARE(small.Count(), 2);

        const QImage picture = small.Image(folder);
        QCOMPARE(picture.size(), QSize(16, 16));
        QVERIFY(!isBlank(picture));
        QVERIFY(picture != small.Image(TIconNameCache::GenericIndex));

        // Another name is another entry.
        const int text = cache.IndexOf(QString::fromLatin1(kTextFile));
        QCOMPARE(text, folder + 1);
        QCOMPARE(cache.ImageList(16).Count(), 3);
        QVERIFY(small.Image(text) != picture);
    }

    void unknownNamesGetTheGenericIcon_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("not in the theme") << QString::fromLatin1(kUnknown);
        QTest::newRow("empty") << QString();
    }
    void unknownNamesGetTheGenericIcon()
    {
        QFETCH(QString, name);
        TIconNameCache cache;
        QCOMPARE(cache.IndexOf(name), TIconNameCache::GenericIndex);
        QCOMPARE(cache.IndexOf(name), TIconNameCache::GenericIndex);
        QCOMPARE(cache.Count(), 1);
        const QImage generic = cache.ImageList(32).Image(TIconNameCache::GenericIndex);
        QCOMPARE(generic.size(), QSize(32, 32));
        QVERIFY(!isBlank(generic));
    }

    void namesNeverLeaveTheThemeFolders()
    {
        // A theme without an index cache, as a user's own themes are: Qt then joins the name to
        // each folder of the theme, so "../" would reach pictures the theme does not list.
        TempTree tree;
        tree.file(QStringLiteral("Escape/index.theme"),
                  "[Icon Theme]\nName=Escape\nDirectories=16x16/places\n\n"
                  "[16x16/places]\nSize=16\nType=Fixed\n");
        QImage red(16, 16, QImage::Format_ARGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(tree.folder(QStringLiteral("Escape/16x16/places")) + "/inside.png"));
        QVERIFY(red.save(tree.folder(QStringLiteral("Escape/16x16/apps")) + "/outside.png"));
        const QStringList paths = QIcon::themeSearchPaths();
        const QString theme = QIcon::themeName();
        const auto restore = qScopeGuard([&] {
            QIcon::setThemeSearchPaths(paths);
            QIcon::setThemeName(theme);
        });
        QIcon::setThemeSearchPaths(paths + QStringList{tree.path()});
        QIcon::setThemeName(QStringLiteral("Escape"));
        QVERIFY(QIcon::hasThemeIcon(QStringLiteral("../apps/outside")));

        TIconNameCache cache;
        QVERIFY(cache.IndexOf(QStringLiteral("inside")) > TIconNameCache::GenericIndex);
        QCOMPARE(cache.IndexOf(QStringLiteral("../apps/outside")), TIconNameCache::GenericIndex);
        QCOMPARE(cache.IndexOf(tree.path(QStringLiteral("Escape/16x16/apps/outside"))),
                 TIconNameCache::GenericIndex);
        QCOMPARE(cache.IndexOf(QStringLiteral(".hidden")), TIconNameCache::GenericIndex);
        QCOMPARE(cache.Count(), 2);
    }

    void typeFallsBackToItsBroaderIcon()
    {
        TIconNameCache cache;
        // A Python file's own icon is not in Adwaita; its broader one is.
        const int broader
            = cache.IndexOf(QStringLiteral("text-x-python"), QString::fromLatin1(kTextFile));
        QVERIFY(broader > TIconNameCache::GenericIndex);
        QCOMPARE(cache.IndexOf(QString::fromLatin1(kTextFile)), broader);
        QCOMPARE(cache.IndexOf(QString::fromLatin1(kUnknown), QString::fromLatin1(kUnknown)),
                 TIconNameCache::GenericIndex);
        // A name the theme has wins over its broader one.
        const int folder
            = cache.IndexOf(QString::fromLatin1(kFolder), QString::fromLatin1(kTextFile));
        QVERIFY(folder != broader);
        QCOMPARE(cache.Count(), 3);
    }

    void eachSizeHasItsListWithTheSameNumbering()
    {
        TIconNameCache cache;
        const int folder = cache.IndexOf(QString::fromLatin1(kFolder));
        TImageList &small = cache.ImageList(16);
        TImageList &large = cache.ImageList(32);
        TImageList &extraLarge = cache.ImageList(48);
        QVERIFY(&small != &large && &large != &extraLarge);
        for (TImageList *list : {&small, &large, &extraLarge}) {
            QCOMPARE(list->Count(), 2);
            QCOMPARE(list->Image(folder).size(), QSize(list->Width(), list->Width()));
            QVERIFY(!isBlank(list->Image(folder)));
        }
        QCOMPARE(large.Width(), 32);
        QCOMPARE(extraLarge.Width(), 48);

        // A name added through one size is drawn by every size when that size is next asked.
        const int text = cache.IndexOf(QString::fromLatin1(kTextFile));
        QCOMPARE(cache.ImageList(48).Count(), 3);
        QCOMPARE(extraLarge.Image(text).size(), QSize(48, 48));
        QCOMPARE(small.Count(), 2);
        QCOMPARE(cache.ImageList(16).Count(), 3);

        // Sizes out of reason are taken into range, never a list of no pixels.
        QCOMPARE(cache.ImageList(0).Width(), 8);
        QCOMPARE(cache.ImageList(-5).Count(), 3);
        QCOMPARE(cache.ImageList(100000).Width(), 512);
    }

    // A list's pictures are drawn when first shown, not when the list is made; an icon taken
    // from it before then still draws once the cache is gone.
    void picturesAreDrawnWhenFirstShown()
    {
        TIconNameCache &cache = ZelvoIconNames();
        const int folder = cache.IndexOf(QString::fromLatin1(kFolder));
        TImageList &small = cache.ImageList(16);
        QVERIFY(!small.IsMade(TIconNameCache::GenericIndex));
        QVERIFY(!small.IsMade(folder));
        const QIcon generic = small.Icon(TIconNameCache::GenericIndex);
        const QIcon folderIcon = small.Icon(folder);
        FreeZelvoIconNames();
        const QImage genericPicture = generic.pixmap(QSize(16, 16), 1.0).toImage();
        const QImage folderPicture = folderIcon.pixmap(QSize(16, 16), 1.0).toImage();
        QVERIFY(!isBlank(genericPicture));
        QVERIFY(!isBlank(folderPicture));
        QVERIFY(genericPicture != folderPicture);
    }

    void globalCacheStartsOverWhenFreed()
    {
        TIconNameCache *first = &ZelvoIconNames();
        QCOMPARE(&ZelvoIconNames(), first);
        QVERIFY(first->IndexOf(QString::fromLatin1(kFolder)) > 0);
        QCOMPARE(first->Count(), 2);
        FreeZelvoIconNames();
        QCOMPARE(ZelvoIconNames().Count(), 1);
    }
};

QTEST_MAIN(tst_IconNameCache)
#include "tst_iconnamecache.moc"
