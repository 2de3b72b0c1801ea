// The tab styles: their pictures and metrics at 96 and 144 dots per inch, the bilinear
// resampling, the large variant, the choice by name and the strips following a change.

#include "panel/tzelvotabstyle.h"

#include "foundation/dpiscaling.h"
#include "foundation/ttreefilernode.h"
#include "panel/tzelvotab.h"
#include "panel/tzelvotabs.h"
#include "resources/tabstyles/tabpictures.h"

#include <QApplication>
#include <QDir>
#include <QtTest>

#include <memory>

namespace {

// The pictures' own sizes at 96 dots per inch, and the metrics.
struct TStyleRow
{
    const char *name;
    int partWidth;
    int height;
    QSize plus;
    int plusOffset;
    int plusTop;
    int overlap;
    int textTop;
    int heightOffset;
    bool border;
};

const TStyleRow StyleRows[] = {
    {"Zelvo 5", 25, 21, {36, 16}, -18, 6, 0, 0, 0, true},
    {"Chrome", 20, 20, {16, 16}, 0, 2, 8, 1, -2, true},
    {"Square", 12, 20, {13, 20}, 5, 2, 17, 0, 0, true},
    {"Round corners", 20, 19, {16, 16}, 4, 2, 14, 0, 0, true},
    {"Round edges", 20, 19, {16, 16}, 4, 2, 14, 0, 0, true},
    {"Zelvo4", 20, 20, {16, 16}, 0, 2, 0, 0, 0, true},
    {"Chrome (no border)", 20, 20, {16, 16}, 0, 2, 8, 1, -2, false},
    {"Chrome (Shadow)", 20, 20, {16, 16}, 0, 2, 8, 1, -2, true},
    {"Wave", 20, 20, {16, 16}, 4, 2, 12, 0, 0, true},
    {"Wave (no border)", 20, 20, {16, 16}, 4, 2, 12, 0, 0, false},
    {"Old Style", 20, 20, {16, 16}, 0, 2, 0, 0, 0, true},
};

int scaled(int value, int dpi)
{
    return int(std::lround(double(value) * dpi / 96));
}

QImage fourPixels()
{
    QImage image(2, 2, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 255));
    image.setPixel(1, 0, qRgba(200, 100, 0, 255));
    image.setPixel(0, 1, qRgba(0, 0, 100, 255));
    image.setPixel(1, 1, qRgba(100, 100, 100, 0));
    return image;
}

} // namespace

class tst_TabStyles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        InitDpiScaling(96);
        FreeGlobalTabStyleList();
    }

    // Every style's nine pictures and five metrics, unscaled at 96 dots per inch and scaled at
    // 144; the one-pixel centres keep width 1 and the palette picture "TABNEW" its 16 × 16.
    void picturesAndMetrics_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("dpi");
        for (int dpi : {96, 144}) {
            for (int i = 0; i < 11; ++i)
                QTest::addRow("%s@%d", StyleRows[i].name, dpi) << i << dpi;
        }
    }
    void picturesAndMetrics()
    {
        QFETCH(int, index);
        QFETCH(int, dpi);
        InitDpiScaling(dpi);
        TZelvoTabStyleList list;
        TZelvoTabStyle *style = list.Style(index);
        const TStyleRow &row = StyleRows[index];
        QCOMPARE(style->Name(), QString::fromUtf8(row.name));
        style->Load();
        QVERIFY(style->Loaded());

        const QSize part(scaled(row.partWidth, dpi), scaled(row.height, dpi));
        const QSize centre(1, scaled(row.height, dpi));
        for (const QImage *picture :
             {&style->TabLeft(), &style->TabRight(), &style->TabUpLeft(), &style->TabUpRight()})
            QCOMPARE(picture->size(), part);
        QCOMPARE(style->TabCenterPng().size(), centre);
        QCOMPARE(style->TabUpCenterPng().size(), centre);
        QCOMPARE(style->TabPin().size(), QSize(scaled(7, dpi), scaled(7, dpi)));
        QCOMPARE(style->TabUnpin().size(), style->TabPin().size());
        const bool palettePlus = row.plus == QSize(16, 16);
        QCOMPARE(style->TabUpPlus().size(),
                 palettePlus
                     ? row.plus
                     : QSize(scaled(row.plus.width(), dpi), scaled(row.plus.height(), dpi)));
        QCOMPARE(style->TabUpPlus().colorCount() > 0, palettePlus);

        QCOMPARE(style->PlusOffset(), scaled(row.plusOffset, dpi));
        QCOMPARE(style->PlusTop(), scaled(row.plusTop, dpi));
        QCOMPARE(style->Overlap(), scaled(row.overlap, dpi));
        QCOMPARE(style->TextTop(), scaled(row.textTop, dpi));
        QCOMPARE(style->TabHeightOffset(), scaled(row.heightOffset, dpi));
        QCOMPARE(style->Border(), row.border);
        QCOMPARE(style->Large() != nullptr, index == 2);
        QVERIFY(!style->IsLarge());
        // A second Load does not scale again.
        style->Load();
        QCOMPARE(style->TabLeft().size(), part);
    }

    // Target pixel (x, y) samples the source at x × (W - 1) / W', y × (H - 1) / H': on a 3 × 3
    // target of a 2 × 2 source the last row and column never reach the source's last pixel.
    void resamplingIsBilinear()
    {
        const QImage target = ResampleTabPicture(fourPixels(), 3, 3);
        QCOMPARE(target.size(), QSize(3, 3));
        QVERIFY(target.hasAlphaChannel());
        QCOMPARE(target.pixel(0, 0), qRgba(0, 0, 0, 255));
        // Weights 4/9, 2/9, 2/9, 1/9.
        QCOMPARE(target.pixel(1, 1), qRgba(56, 33, 33, 227));
        // Weights 1/9, 2/9, 2/9, 4/9.
        QCOMPARE(target.pixel(2, 2), qRgba(89, 67, 67, 142));
        // Along the top row only the first two sources count: x = 2 gives fx = 2/3.
        QCOMPARE(target.pixel(2, 0), qRgba(133, 67, 0, 255));

        // A picture without alpha stays without; a one-pixel-wide one samples its only column.
        QImage column(1, 2, QImage::Format_RGB32);
        column.setPixel(0, 0, qRgb(0, 0, 0));
        column.setPixel(0, 1, qRgb(90, 180, 30));
        const QImage tall = ResampleTabPicture(column, 1, 3);
        QVERIFY(!tall.hasAlphaChannel());
        QCOMPARE(tall.pixel(0, 1), qRgb(30, 60, 10));

        // Palette pictures keep their size and pixels.
        const QImage palette = fourPixels().convertToFormat(QImage::Format_Indexed8);
        QCOMPARE(ResampleTabPicture(palette, 6, 6), palette);
    }

    // Square's variant: the "SQUARE_LG" parts, marked large; at 144 dots per inch resampled to
    // the scaled size of Square's own parts with its scaled metrics. The list draws with it
    // when the small icons are larger than 16 pixels.
    void squareLargeVariant_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QSize>("part");
        QTest::addRow("96") << 96 << QSize(12, 36);
        QTest::addRow("144") << 144 << QSize(18, 30);
    }
    void squareLargeVariant()
    {
        QFETCH(int, dpi);
        QFETCH(QSize, part);
        InitDpiScaling(dpi);
        TZelvoTabStyleList list;
        int iconSize = 24;
        list.SmallIconSize = [&iconSize] {
            return iconSize;
        };
        list.SetActiveStyle(QStringLiteral("Square"));
        TZelvoTabStyle *square = list.ActiveBase();
        TZelvoTabStyle *large = square->Large();
        QCOMPARE(square->Name(), QStringLiteral("Square"));
        QCOMPARE(list.Active(), large);
        QVERIFY(large->IsLarge() && large->Loaded() && large->Border());
        QCOMPARE(large->TabUpLeft().size(), part);
        QCOMPARE(large->TabRight().size(), part);
        QCOMPARE(large->TabCenterPng().size(), QSize(1, part.height()));
        QCOMPARE(large->TabUpPlus().size(), square->TabUpPlus().size());
        QCOMPARE(large->TabPin().size(), square->TabPin().size());
        QCOMPARE(large->Overlap(), square->Overlap());
        QCOMPARE(large->PlusOffset(), square->PlusOffset());
        QCOMPARE(large->PlusTop(), square->PlusTop());
        // Its pixels are the large parts', not Square's own.
        QVERIFY(large->TabUpLeft() != square->TabUpLeft());

        // 16-pixel icons draw with Square itself (chosen anew through another style).
        iconSize = 16;
        list.SetActiveStyle(QStringLiteral("Chrome"));
        list.SetActiveStyle(QStringLiteral("Square"));
        QCOMPARE(list.Active(), square);
    }

    // Names match exactly: "chrome" and unknown names change nothing; a missing "TabStyle"
    // means "Chrome".
    void styleByName()
    {
        TZelvoTabStyleList list;
        QCOMPARE(list.ActiveStyle(), QStringLiteral("Chrome"));
        QCOMPARE(list.Names().size(), 11);
        list.SetActiveStyle(QStringLiteral("Wave"));
        TZelvoTabStyle *wave = list.Active();
        QCOMPARE(wave->Name(), QStringLiteral("Wave"));

        for (const QString &name : {QStringLiteral("chrome"), QStringLiteral("wave "), QString()}) {
            TTreeFilerNode settings;
            settings.WriteString(QStringLiteral("TabStyle"), name);
            list.LoadSettings(settings);
            QCOMPARE(list.Active(), wave);
        }
        TTreeFilerNode settings;
        list.LoadSettings(settings);
        QCOMPARE(list.ActiveStyle(), QStringLiteral("Chrome"));
        settings.WriteString(QStringLiteral("TabStyle"), QStringLiteral("Chrome (Shadow)"));
        list.LoadSettings(settings);
        QCOMPARE(list.ActiveStyle(), QStringLiteral("Chrome (Shadow)"));
        // Styles load once, when first chosen.
        QVERIFY(!list.Style(10)->Loaded());
    }

    // A change of style reloads the pictures of every tab of every registered strip and paints
    // the strips again; a strip that is gone is not touched, and choosing the same style again
    // does nothing.
    void styleChangeReloadsEveryStrip()
    {
        auto folderStrip = std::make_unique<TZelvoTabs>();
        folderStrip->ConfigureFolderStrip(false);
        auto projectStrip = std::make_unique<TZelvoTabs>();
        projectStrip->ConfigureProjectStrip();
        auto goneStrip = std::make_unique<TZelvoTabs>();
        for (TZelvoTabs *strip : {folderStrip.get(), projectStrip.get(), goneStrip.get()}) {
            strip->resize(400, 30);
            strip->show();
            strip->Add()->SetCaption(QStringLiteral("One"));
            strip->Add()->SetCaption(QStringLiteral("Two"));
            strip->Reorder(true);
        }
        QCOMPARE(GlobalTabStyleList()->RegisteredTabs().size(), 3);
        goneStrip.reset();
        QCOMPARE(GlobalTabStyleList()->RegisteredTabs().size(), 2);

        const QImage folderBefore = folderStrip->Bitmap();
        const QImage projectBefore = projectStrip->Bitmap();
        GlobalTabStyleList()->SetActiveStyle(QStringLiteral("Zelvo 5"));
        const TZelvoTabStyle *style = GlobalTabStyleList()->Active();
        for (TZelvoTabs *strip : {folderStrip.get(), projectStrip.get()}) {
            for (int i = 0; i < strip->Count(); ++i) {
                const TZelvoTab *tab = strip->GetZelvoTab(i);
                QCOMPARE(tab->TabLeftPicture().size(), QSize(25, 21));
                QCOMPARE(tab->height(), 21);
            }
        }
        QCOMPARE(folderStrip->GetZelvoTab(0)->TabCenterPicture().size(),
                 style->TabUpCenterPng().size());
        QVERIFY(folderStrip->Bitmap() != folderBefore);
        QVERIFY(projectStrip->Bitmap() != projectBefore);

        const QImage folderAfter = folderStrip->Bitmap();
        GlobalTabStyleList()->SetActiveStyle(QStringLiteral("Zelvo 5"));
        QCOMPARE(folderStrip->Bitmap(), folderAfter);
    }

    // The pictures in the repository are what their generator draws (within the rounding of
    // another Qt's antialiasing), and the resources hold every one of them, found in any case.
    void picturesMatchTheirGenerator()
    {
        const QDir folder(qEnvironmentVariable("ZELVO_SOURCE_DIR") + "/resources/tabstyles");
        const QMap<QString, QImage> drawn = DrawTabPictures();
        QCOMPARE(drawn.size(), 12 * 6 + 5);
        QCOMPARE(folder.entryList({"*.png"}, QDir::Files).size(), drawn.size());
        for (auto it = drawn.cbegin(); it != drawn.cend(); ++it) {
            const QImage stored(folder.filePath(it.key() + ".png"));
            QVERIFY2(!stored.isNull(), qPrintable(it.key()));
            QCOMPARE(stored.size(), it.value().size());
            QCOMPARE(stored.format() == QImage::Format_Indexed8, it.key() == "TABNEW");
            const QImage a = stored.convertToFormat(QImage::Format_ARGB32);
            const QImage b = it.value().convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < a.height(); ++y) {
                for (int x = 0; x < a.width(); ++x) {
                    const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                    const int diff = std::max({std::abs(qRed(p) - qRed(q)),
                                               std::abs(qGreen(p) - qGreen(q)),
                                               std::abs(qBlue(p) - qBlue(q)),
                                               std::abs(qAlpha(p) - qAlpha(q))});
                    QVERIFY2(diff <= 3,
                             qPrintable(QStringLiteral("%1 at %2,%3").arg(it.key()).arg(x).arg(y)));
                }
            }
            QCOMPARE(LoadTabPicture(it.key().toLower()).size(), stored.size());
        }
        QVERIFY(LoadTabPicture(QStringLiteral("TABPARTLEFT7")).isNull());
    }
};

QTEST_MAIN(tst_TabStyles)
#include "tst_tabstyles.moc"
