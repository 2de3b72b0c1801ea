// The file list's additions to the list control, offscreen: quick-search marks, hiding and their
// colours per view, zebra rows, the first column shortened in the middle, the focus colours,
// hot-track columns, remembered scroll positions, and the colours and header painter of a file
// list's colour set.
#include "panel/teasylistview.h"
#include "panel/teasyposlist.h"
#include "panel/tzelvolistviewcolors.h"
#include "panel/tzelvoviewcolumn.h"

#include "controls/aeropaint.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace {

// An item with a lasting key: its caption.
class TKeyedItem : public TEasyItemStored
{
public:
    using TEasyItemStored::TEasyItemStored;
    QString GetHash() const override { return Caption(0); }
};

// A list that records the texts each item is drawn with.
class TList : public TEasyListview
{
public:
    QHash<const TEasyItem *, QVector<TEasyPaintText>> painted;
    bool tracked = false;

    bool SearchKeysTracked() const override { return tracked; }

    void DoItemPaintPrepare(const TEasyItem *item, TEasyItemPaint &paint) override
    {
        painted[item] = QVector<TEasyPaintText>(paint.texts.begin(), paint.texts.end());
    }
};

struct TFixture
{
    TList list;
    std::vector<TEasyItem *> items;

    explicit TFixture(const QStringList &names, QSize size = QSize(400, 300))
    {
        TEasyColumn name;
        name.caption = QStringLiteral("Name");
        name.width = 200;
        list.AddColumn(name);
        TEasyColumn other;
        other.caption = QStringLiteral("Size");
        other.width = 100;
        list.AddColumn(other);
        list.SetShowGroups(false);
        list.BeginUpdate();
        for (const QString &text : names) {
            auto item = std::make_unique<TKeyedItem>(text);
            item->SetCaption(1, QStringLiteral("size of ") + text);
            items.push_back(list.AddItem(std::move(item)));
        }
        list.EndUpdate();
        list.resize(size);
        list.show();
    }

    QImage picture() { return list.viewport()->grab().toImage(); }
    QString marks() const
    {
        QString text;
        for (TEasyItem *item : items)
            text += QStringLiteral("-FR").at(item->QuickSearchMatch());
        return text;
    }
    QString shown() const
    {
        QString text;
        for (TEasyItem *item : items)
            text += item->Visible() ? QLatin1Char('v') : QLatin1Char('.');
        return text;
    }
};

TColor pixelAt(const QImage &image, const QPoint &point)
{
    const QRgb p = image.pixel(point);
    return RGBColor(qRed(p), qGreen(p), qBlue(p));
}

bool holdsColour(const QImage &image, const QRect &area, TColor colour)
{
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (pixelAt(image, QPoint(x, y)) == colour)
                return true;
        }
    }
    return false;
}

const QStringList Names = {QStringLiteral("report.docx"),
                           QStringLiteral("docs"),
                           QStringLiteral("notes.txt"),
                           QStringLiteral("DOC-index"),
                           QStringLiteral("zeta")};

} // namespace

class TstListExtensions : public QObject
{
    Q_OBJECT

private slots:
    // A list whose items drop their folded captions when the captions change: a search reads
    // a changed caption anew, and the keys of a cleared list are gone with its items.
    void trackedSearchKeysFollowCaptions()
    {
        TFixture f(Names);
        f.list.tracked = true;
        QVERIFY(f.list.QuickSearch(QStringLiteral("doc"), qmFree, false));
        QCOMPARE(f.marks().at(1), QLatin1Char('F'));
        QCOMPARE(f.marks().at(2), QLatin1Char('-'));
        static_cast<TKeyedItem *>(f.items[1])->SetCaption(0, QStringLiteral("zeta 2"));
        static_cast<TKeyedItem *>(f.items[2])->SetCaption(0, QStringLiteral("doc notes"));
        QVERIFY(f.list.QuickSearch(QStringLiteral("doc"), qmFree, false));
        QCOMPARE(f.marks().at(1), QLatin1Char('-'));
        QCOMPARE(f.marks().at(2), QLatin1Char('F'));

        f.list.Clear();
        f.items = {f.list.AddItem(std::make_unique<TKeyedItem>(QStringLiteral("a docket")))};
        QVERIFY(f.list.QuickSearch(QStringLiteral("doc"), qmFree, false));
        QCOMPARE(f.marks(), QStringLiteral("R"));
    }

    void quickSearchMarksAndHides()
    {
        TFixture f(Names);
        QVERIFY(f.list.QuickSearch(QStringLiteral("doc"), qmFree, false));
        QCOMPARE(f.marks(), QStringLiteral("RF-F-"));
        QCOMPARE(f.shown(), QStringLiteral("vvvvv"));
        QCOMPARE(f.list.QuickSearchText(), QStringLiteral("doc"));
        QCOMPARE(f.list.QuickSearchTextMode(), qmFree);

        QVERIFY(f.list.QuickSearch(QStringLiteral("DoC"), qmFirst, true));
        QCOMPARE(f.marks(), QStringLiteral("RF-F-"));
        QCOMPARE(f.shown(), QStringLiteral("vv.v."));
        QCOMPARE(f.list.ShownCount(), 3);
        QCOMPARE(f.list.QuickSearchText(), QStringLiteral("doc"));
        QVERIFY(!f.list.IsMatching(f.items[0])); // qmFirst wants the start of the caption
        QVERIFY(f.list.IsMatching(f.items[1]));
        f.list.SetQuickSearchTextMode(qmFree);
        QVERIFY(f.list.IsMatching(f.items[0]));
        QVERIFY(!f.list.IsMatching(f.items[2]));

        // Nothing matches: every mark goes, everything is hidden, the text stays.
        QVERIFY(!f.list.QuickSearch(QStringLiteral("zzz"), qmFirst, true));
        QCOMPARE(f.marks(), QStringLiteral("-----"));
        QCOMPARE(f.shown(), QStringLiteral("....."));
        QCOMPARE(f.list.QuickSearchText(), QStringLiteral("doc"));
        QCOMPARE(f.list.QuickSearchTextMode(), qmFree);

        // A search that ends shows everything again, but not what the owner hid.
        QVERIFY(f.list.QuickSearch(QStringLiteral("doc"), qmFree, true));
        f.items[1]->SetVisible(false);
        QVERIFY(f.list.QuickSearch(QString(), qmFirst, true));
        QCOMPARE(f.marks(), QStringLiteral("-----"));
        QCOMPARE(f.shown(), QStringLiteral("v.vvv"));
        QCOMPARE(f.list.QuickSearchText(), QString());
        QCOMPARE(f.list.QuickSearchTextMode(), qmFirst);

        // Writing the text searches in the kept mode without hiding.
        f.list.SetQuickSearchText(QStringLiteral("TES"));
        QCOMPARE(f.marks(), QStringLiteral("--R--"));
        QCOMPARE(f.shown(), QStringLiteral("v.vvv"));
    }

    // Where the text lies in a name, short names and long ones alike (a long one goes through
    // another scan), in a list that folds the names per search and one that keeps them.
    void quickSearchFindsTheTextAnywhere_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QChar>("mark");
        const QString longName = QString(70, u'x') + QStringLiteral("aab.txt");
        const QList<std::tuple<const char *, QString, QString, QChar>> cases = {
            {"whole name", QStringLiteral("doc"), QStringLiteral("doc"), u'F'},
            {"at the end", QStringLiteral("report.docx"), QStringLiteral("docx"), u'R'},
            {"longer than the name", QStringLiteral("doc"), QStringLiteral("docs"), u'-'},
            {"after a false start", QStringLiteral("aaab"), QStringLiteral("aab"), u'R'},
            {"folded", QStringLiteral("\u00dcber"), QStringLiteral("\u00fcb"), u'F'},
            {"nowhere", QStringLiteral("notes"), QStringLiteral("z"), u'-'},
            {"long, at the end", longName, QStringLiteral("aab.txt"), u'R'},
            {"long, at the start", longName, QStringLiteral("xxx"), u'F'},
            {"long, nowhere", longName, QStringLiteral("aac"), u'-'},
        };
        for (const auto &[row, name, text, mark] : cases) {
            for (const bool tracked : {false, true}) {
                QTest::addRow("%s%s", row, tracked ? ", keys kept" : "") << name << text << mark;
            }
        }
    }
    void quickSearchFindsTheTextAnywhere()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QChar, mark);
        TFixture f({QStringLiteral("alpha"), name});
        f.list.tracked = QByteArray(QTest::currentDataTag()).endsWith("keys kept");
        // Twice: the second search reads the keys the first one kept.
        for (int pass = 0; pass < 2; ++pass) {
            QCOMPARE(f.list.QuickSearchCheck(text, qmFree), mark != u'-');
            QCOMPARE(f.list.QuickSearch(text, qmFree, false), mark != u'-');
            QCOMPARE(f.marks(), QStringLiteral("-") + mark);
        }
    }

    // Items that come and go between the searches of a list that keeps its keys: a new item is
    // searched too, a deleted one is not looked at.
    void keptSearchKeysFollowTheItems()
    {
        TFixture f(Names);
        f.list.tracked = true;
        QVERIFY(f.list.QuickSearch(QStringLiteral("doc"), qmFree, true));
        QCOMPARE(f.marks(), QStringLiteral("RF-F-"));
        f.items.push_back(f.list.AddItem(std::make_unique<TKeyedItem>(QStringLiteral("my doc"))));
        QVERIFY(f.list.QuickSearch(QStringLiteral("doc"), qmFree, true));
        QCOMPARE(f.marks(), QStringLiteral("RF-F-R"));
        QCOMPARE(f.shown(), QStringLiteral("vv.v.v"));

        f.list.DeleteItem(f.items[1]);
        f.items.erase(f.items.begin() + 1);
        f.items.push_back(f.list.AddItem(std::make_unique<TKeyedItem>(QStringLiteral("docket"))));
        QVERIFY(f.list.QuickSearchCheck(QStringLiteral("dock"), qmFirst));
        QVERIFY(f.list.QuickSearch(QStringLiteral("doc"), qmFree, true));
        QCOMPARE(f.marks(), QStringLiteral("R-F-RF"));
        QVERIFY(!f.list.QuickSearch(QStringLiteral("docs"), qmFree, true));
        QCOMPARE(f.shown(), QStringLiteral("......"));

        // Renamed items are found under their new names only, however often they change, and
        // the others as before: the texts of the old names are dropped on the way and the rest
        // kept where their items find them.
        for (int round = 0; round < 12; ++round) {
            for (size_t i = 0; i < 4; ++i)
                static_cast<TEasyItemStored *>(f.items[i])
                    ->SetCaption(0, QStringLiteral("r%1 i%2").arg(round).arg(i));
            QVERIFY(f.list.QuickSearch(QStringLiteral("r%1 i2").arg(round), qmFirst, true));
            QCOMPARE(f.marks(), QStringLiteral("--F---"));
            QVERIFY(f.list.QuickSearch(QStringLiteral("doc"), qmFree, true));
            QCOMPARE(f.marks(), QStringLiteral("----RF"));
            QVERIFY(!f.list.QuickSearchCheck(QStringLiteral("r%1 i").arg(round - 1), qmFree));
        }
    }

    void quickSearchCheckChangesNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("answer");
        QTest::newRow("start") << QStringLiteral("DOC") << int(qmFirst) << true;
        QTest::newRow("inside, first wanted") << QStringLiteral("port") << int(qmFirst) << false;
        QTest::newRow("inside") << QStringLiteral("port") << int(qmFree) << true;
        QTest::newRow("nowhere") << QStringLiteral("zzz") << int(qmFree) << false;
        QTest::newRow("no mode") << QStringLiteral("doc") << int(qmNone) << false;
    }
    void quickSearchCheckChangesNothing()
    {
        QFETCH(QString, text);
        QFETCH(int, mode);
        QFETCH(bool, answer);
        TFixture f(Names);
        QCOMPARE(f.list.QuickSearchCheck(text, TEasyItemMatch(mode)), answer);
        QCOMPARE(f.marks(), QStringLiteral("-----"));
        QCOMPARE(f.list.QuickSearchText(), QString());
    }

    // The matching part is drawn on its colour in the views whose captions stand beside their
    // pictures, never under a thumbnail or in a tile.
    void matchColoursPerView_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<bool>("coloured");
        QTest::newRow("report") << int(elsReport) << true;
        QTest::newRow("report detail") << int(elsReportDetail) << true;
        QTest::newRow("report thumbnails") << int(elsReportThumb) << true;
        QTest::newRow("list") << int(elsList) << true;
        QTest::newRow("icons") << int(elsIcon) << true;
        QTest::newRow("thumbnails") << int(elsThumbnail) << false;
        QTest::newRow("tile") << int(elsTile) << false;
    }
    void matchColoursPerView()
    {
        QFETCH(int, view);
        QFETCH(bool, coloured);
        TFixture f(Names, QSize(600, 500));
        f.list.SetView(TEasyListStyle(view));
        f.list.SetFocusedItem(f.items[3]);
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        QVERIFY(f.list.QuickSearch(QStringLiteral("doc"), qmFree, false));
        const QImage image = f.picture();
        auto cellOf = [&](int index) {
            return f.list.ItemRect(f.items[size_t(index)]);
        };
        // report.docx: elsewhere, not focused; docs: at the start; DOC-index: focused.
        QCOMPARE(holdsColour(image, cellOf(0), RGBColor(255, 255, 150)), coloured);
        QCOMPARE(holdsColour(image, cellOf(1), RGBColor(255, 224, 102)), coloured);
        QCOMPARE(holdsColour(image, cellOf(3), RGBColor(51, 153, 102)), coloured);
        // Items without a mark show none of the colours.
        for (TColor colour : {RGBColor(255, 255, 150), RGBColor(255, 224, 102)})
            QVERIFY(!holdsColour(image, cellOf(2), colour));
        // The coloured part is the match: for report.docx it begins after "report.".
        if (view == elsReport) {
            const TEasyPaintText &text = f.list.painted.value(f.items[0]).at(0);
            QCOMPARE(text.matchStart, 7);
            QCOMPARE(text.matchLength, 3);
        }
    }

    void zebraRows()
    {
        TFixture f(Names);
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        const TColor background = ColorToRGB(clWindow);
        // Beyond the texts, inside the rows.
        auto inside = [&](int index) {
            const QRect cell = f.list.ItemRect(f.items[size_t(index)]);
            return QPoint(cell.right() - 2, cell.center().y());
        };
        auto topEdge = [&](int index) {
            const QRect cell = f.list.ItemRect(f.items[size_t(index)]);
            return QPoint(cell.right() - 2, cell.top());
        };

        // The list starts with the background as zebra colour: no stripes, no lines.
        QCOMPARE(ColorToRGB(f.list.ZebraColor()), background);
        for (TColor zebra : {f.list.ZebraColor(), background, clNone, TColor(-1)}) {
            f.list.SetZebraColor(zebra);
            const QImage image = f.picture();
            for (int index = 0; index < 4; ++index) {
                QCOMPARE(pixelAt(image, inside(index)), background);
                QCOMPARE(pixelAt(image, topEdge(index)), background);
            }
        }

        const TColor zebra = RGBColor(200, 230, 250);
        f.list.SetZebraColor(zebra);
        const QImage image = f.picture();
        QCOMPARE(pixelAt(image, inside(0)), background);
        QCOMPARE(pixelAt(image, inside(1)), zebra);
        QCOMPARE(pixelAt(image, inside(2)), background);
        QCOMPARE(pixelAt(image, inside(3)), zebra);
        const TColor line = AdjustLightness(zebra, -30);
        QCOMPARE(pixelAt(image, topEdge(0)), line);
        QCOMPARE(pixelAt(image, topEdge(1)), line);
    }

    void middleEllipsisKeepsTheExtension()
    {
        const QString name = QStringLiteral("the annual report of the department for 2023.txt");
        const QFontMetrics metrics(QApplication::font());
        for (int width : {60, 100, 160, 240}) {
            // Half the width less half of "...", then "...", then the end that still fits.
            const int half = width / 2 - metrics.horizontalAdvance(QStringLiteral("...")) / 2;
            int head = 0;
            while (metrics.horizontalAdvance(name.left(head + 1)) <= half)
                ++head;
            QString expected = name.left(head) + QStringLiteral("...");
            int tail = 0;
            while (metrics.horizontalAdvance(expected + name.right(tail + 1)) <= width)
                ++tail;
            expected += name.right(tail);
            QCOMPARE(EasyMiddleEllipsis(metrics, name, width), expected);
        }
        QCOMPARE(EasyMiddleEllipsis(metrics, QStringLiteral("a.txt"), 200),
                 QStringLiteral("a.txt"));

        // In the list: the first column keeps ".txt" with the option, loses it without; other
        // columns are cut at their end.
        TFixture f({name});
        f.list.Header()->SetColumnWidth(0, 150);
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        f.list.SetFirstColumnFileEllipsis(true);
        f.list.painted.clear();
        f.list.viewport()->repaint();
        QString caption = f.list.painted.value(f.items[0]).at(0).text;
        QVERIFY2(caption.endsWith(QStringLiteral(".txt")), qPrintable(caption));
        QVERIFY(caption.contains(QStringLiteral("...")));
        f.list.SetFirstColumnFileEllipsis(false);
        f.list.painted.clear();
        f.list.viewport()->repaint();
        caption = f.list.painted.value(f.items[0]).at(0).text;
        QVERIFY2(!caption.endsWith(QStringLiteral(".txt")), qPrintable(caption));
    }

    void focusTextColours_data()
    {
        QTest::addColumn<TColor>("focus");
        QTest::addColumn<TColor>("selectionText");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("ghosted");
        const TColor blue = RGBColor(0, 90, 200);
        const TColor pale = RGBColor(220, 230, 240);
        QTest::newRow("selected, far") << blue << RGBColor(255, 255, 255) << true << false;
        QTest::newRow("selected, near") << pale << RGBColor(230, 235, 240) << true << false;
        QTest::newRow("plain") << blue << RGBColor(0, 0, 0) << false << false;
        QTest::newRow("ghosted, far from grey")
            << RGBColor(250, 250, 250) << RGBColor(0, 0, 0) << false << true;
        QTest::newRow("ghosted, near grey")
            << ColorToRGB(clGrayText) << RGBColor(0, 0, 0) << false << true;
    }
    void focusTextColours()
    {
        QFETCH(TColor, focus);
        QFETCH(TColor, selectionText);
        QFETCH(bool, selected);
        QFETCH(bool, ghosted);
        TEasyPaintLook look;
        look.focusColor = focus;
        look.focusTextColor = RGBColor(255, 255, 0);
        look.selectionTextColor = selectionText;
        auto near = [](TColor a, TColor b) {
            return std::abs(ColorLightness(ColorToRGB(a)) - ColorLightness(ColorToRGB(b))) <= 48;
        };
        TColor expected = look.focusTextColor;
        if (selected)
            expected
                = near(selectionText, focus) ? AdjustLightness(selectionText, -50) : selectionText;
        else if (ghosted && !near(focus, clGrayText))
            expected = ColorToRGB(clGrayText);
        QCOMPARE(EasyFocusTextColor(look, selected, ghosted), expected);
    }

    // The focused item shows the focus colour also while the keyboard is elsewhere.
    void focusFillWithoutTheKeyboard()
    {
        TFixture f(Names);
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        QLineEdit elsewhere;
        elsewhere.show();
        QApplication::setActiveWindow(&elsewhere);
        elsewhere.setFocus();
        QTRY_VERIFY(!f.list.hasFocus());
        f.list.SetFocusedItem(f.items[2]);
        const QRect area = f.list.ItemGeometry(f.items[2]).clickSelect;
        const QPoint probe(area.right() - 1, area.center().y());
        f.list.SetFocusColor(RGBColor(200, 0, 0));
        const TColor red = pixelAt(f.picture(), probe);
        f.list.SetFocusColor(RGBColor(0, 160, 0));
        const TColor green = pixelAt(f.picture(), probe);
        QVERIFY(ColorRed(red) > ColorGreen(red) && ColorRed(red) > ColorBlue(red));
        QVERIFY(ColorGreen(green) > ColorRed(green) && ColorGreen(green) > ColorBlue(green));
    }

    // Without full-row select only the caption lies on the focus fill, so only it takes the
    // focus text colour; the other columns keep the plain colour, or the selection's on a
    // selected item (a white focus text would vanish on the white background there).
    void focusTextColourStaysOnTheFill_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::newRow("focused") << false;
        QTest::newRow("focused and selected") << true;
    }
    void focusTextColourStaysOnTheFill()
    {
        QFETCH(bool, selected);
        TFixture f(Names);
        const TColor white = RGBColor(255, 255, 255);
        const TColor black = RGBColor(0, 0, 0);
        const TColor blue = RGBColor(0, 0, 255);
        TEasyPaintLook look = f.list.Look();
        look.color = white;
        look.textColor = black;
        // Selected items show by their text colour alone, with or without the keyboard.
        look.blendSelection = false;
        look.selectionColor = look.selectionBorderColor = white;
        look.inactiveColor = look.inactiveBorderColor = white;
        look.selectionTextColor = look.inactiveTextColor = blue;
        f.list.SetLook(look);
        f.list.SetFocusColor(RGBColor(0, 0, 200));
        f.list.SetFocusTextColor(white);
        QVERIFY(!f.list.FullRowSelect());
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        TEasyItem *item = f.items[2];
        f.list.SetFocusedItem(item);
        if (selected)
            QVERIFY(f.list.SetSelected(item, true));

        const QImage image = f.picture();
        const QRect row = f.list.ItemRect(item);
        const QRect sizeCell(f.list.Header()->ColumnLeft(1),
                             row.top(),
                             f.list.Header()->ColumnWidth(1),
                             row.height());
        const TColor beside = selected ? blue : black;
        QVERIFY(holdsColour(image, sizeCell, beside));
        // On the fill: white, or on a selected item the selection's blue made darker, as the
        // focus colour is as light as it.
        const TColor onFill = EasyFocusTextColor(f.list.Look(), selected, false);
        QVERIFY(onFill != beside);
        const QRect label = f.list.ItemGeometry(item).label;
        QVERIFY(holdsColour(image, label, onFill));
        QVERIFY(!holdsColour(image, label, beside));

        // With full-row select the fill runs under every column, and so does the focus colour.
        f.list.SetFullRowSelect(true);
        const QImage full = f.picture();
        QVERIFY(holdsColour(full, sizeCell, onFill));
        QVERIFY(!holdsColour(full, sizeCell, beside));
    }

    void hotTrackColumns()
    {
        TFixture f(Names);
        f.list.SetHotTrack(true);
        TEasyColumn size = f.list.Header()->Column(1);
        size.hotTrackItem = true;
        f.list.Header()->SetColumn(1, size);
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        auto move = [&](const QPoint &at) {
            QMouseEvent event(QEvent::MouseMove,
                              at,
                              f.list.viewport()->mapToGlobal(at),
                              Qt::NoButton,
                              Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(f.list.viewport(), &event);
        };
        const QRect cell = f.list.ItemRect(f.items[1]);
        const QPoint onSizeText(f.list.Header()->ColumnLeft(1) + 10, cell.center().y());
        move(onSizeText);
        QCOMPARE(f.list.HotItem(), f.items[1]);
        // Beyond the end of the size text, in the same column: not a link.
        move(QPoint(f.list.Header()->ColumnLeft(1) + f.list.Header()->ColumnWidth(1) - 3,
                    cell.center().y()));
        QVERIFY(!f.list.HotItem());
        // The size column's texts are drawn in the hot look; the name column's are not.
        f.list.painted.clear();
        f.list.viewport()->repaint();
        const QVector<TEasyPaintText> texts = f.list.painted.value(f.items[1]);
        QVERIFY(!texts.at(0).hotTrack);
        QVERIFY(texts.at(1).hotTrack);

        size.hotTrackItem = false;
        f.list.Header()->SetColumn(1, size);
        move(onSizeText);
        QVERIFY(!f.list.HotItem());
    }

    // Stores of fresh keys and of keys written before, checked after each store against the
    // rule: a store that finds 20 entries or more first drops those written before the last ten
    // stores.
    void positionListPrunesAtTwenty()
    {
        TEasyPosList list;
        QHash<QString, int> expected; // key -> store number
        int counter = 0;
        auto store = [&](const QString &key, const QPoint &pos) {
            if (expected.size() >= 20) {
                for (auto it = expected.begin(); it != expected.end();)
                    it = it.value() < counter - 10 ? expected.erase(it) : std::next(it);
            }
            expected.insert(key, counter++);
            list.AddPosition(key, pos);
        };
        auto key = [](int n) {
            return QStringLiteral("key %1").arg(n);
        };
        for (int n = 0; n < 45; ++n) {
            // Every fifth store writes key 3 again, which keeps it among the latest.
            const QString written = n % 5 == 4 ? key(3) : key(n);
            store(written, QPoint(n, 10 * n));
            QCOMPARE(list.Count(), int(expected.size()));
            QCOMPARE(list.ItemCounter(), counter);
            for (int k = 0; k <= n; ++k)
                QCOMPARE(list.Contains(key(k)), expected.contains(key(k)));
            QCOMPARE(list.GetPosition(written), QPoint(n, 10 * n));
        }
        // The prune happened: at 20 entries down to the stores of the last ten.
        QVERIFY(list.Count() < 20);
        QCOMPARE(list.GetPosition(key(0)), QPoint(-1, -1));
        QVERIFY(list.Contains(key(3)));

        // Exactly at twenty: the twenty-first store leaves the ten before it and itself.
        TEasyPosList fresh;
        for (int n = 0; n < 20; ++n)
            fresh.AddPosition(key(n), QPoint(n, n));
        QCOMPARE(fresh.Count(), 20);
        fresh.AddPosition(key(20), QPoint(20, 20));
        QCOMPARE(fresh.Count(), 11);
        for (int n = 0; n <= 20; ++n)
            QCOMPARE(fresh.Contains(key(n)), n >= 10);
    }

    // The focused item's scroll position is remembered under its key and restored when it is
    // brought into view that way, as after every update with UseAutoItemVisible.
    void rememberedPositions()
    {
        QStringList names;
        for (int n = 0; n < 200; ++n)
            names.append(QStringLiteral("folder %1").arg(n, 3, 10, QLatin1Char('0')));
        TFixture f(names, QSize(300, 200));
        f.list.SetCellSize(elsReport, QSize(0, 20));
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        QScrollBar *bar = f.list.verticalScrollBar();
        const int view = f.list.viewport()->height();

        bar->setValue(1000);
        f.list.SetFocusedItem(f.items[55]);
        f.list.StoreFocusPosition();
        QCOMPARE(f.list.PosList().GetPosition(QStringLiteral("folder 055")), QPoint(0, 1000));

        // Far away, then back with the remembered mode: exactly where it was.
        bar->setValue(0);
        f.list.MakeVisible(f.items[55], emvRemembered);
        QCOMPARE(bar->value(), 1000);
        // Already wholly in view: no scrolling, remembered or not.
        bar->setValue(1000 - 40);
        f.list.MakeVisible(f.items[55], emvRemembered);
        QCOMPARE(bar->value(), 1000 - 40);
        // Without a remembered position: as little as needed, bottom-aligned from above.
        f.list.MakeVisible(f.items[120], emvRemembered);
        QCOMPARE(bar->value(), 121 * 20 - view);
        // Top-aligned from below.
        f.list.MakeVisible(f.items[10], emvRemembered);
        QCOMPARE(bar->value(), 10 * 20);

        // Each update's end brings the focused item back where it was left.
        f.list.SetUseAutoItemVisible(true);
        bar->setValue(0);
        f.list.BeginUpdate();
        f.list.EndUpdate();
        QCOMPARE(bar->value(), 1000);
        // An item without a key only scrolls into view.
        f.list.SetUseAutoItemVisible(false);
        f.list.SetFocusedItem(nullptr);
        f.list.StoreFocusPosition();
        QCOMPARE(f.list.PosList().Count(), 1);
    }

    // The file list's colour set reads and writes the list's own colours, and its header paints
    // through the file list's column painter.
    void colourSetAndHeaderPainter()
    {
        TFixture f(Names);
        TZelvoListViewColors colors(&f.list);
        colors.SetZebraColor(RGBColor(1, 2, 3));
        QCOMPARE(f.list.ZebraColor(), RGBColor(1, 2, 3));
        colors.SetSelectionColor(RGBColor(4, 5, 6));
        QCOMPARE(f.list.SelectionTextColor(), RGBColor(4, 5, 6));
        QCOMPARE(f.list.SelectionInactiveTextColor(), RGBColor(4, 5, 6));
        QCOMPARE(colors.SelectionColor(), RGBColor(4, 5, 6));
        colors.SetHeaderColor(RGBColor(240, 240, 200));
        QCOMPARE(f.list.Header()->HeaderColor(), RGBColor(240, 240, 200));

        const TColor red = RGBColor(255, 0, 0);
        colors.SetHeaderTextColor(red);
        f.list.Header()->SetColumnPainter(std::make_unique<TZelvoViewColumn>(colors));
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        const QImage header = f.list.Header()->grab().toImage();
        const QRect label = f.list.Header()->LabelRect(0);
        const QRect hint = TZelvoViewColumn::ExtHintRect(
            f.list.Header()->fontMetrics(), QStringLiteral("Name"), label);
        QVERIFY(!hint.isEmpty());
        QVERIFY(holdsColour(header, hint, red));
        QVERIFY(holdsColour(header, f.list.Header()->LabelRect(1), red)); // the caption
        // Without the file list's painter the hint is gone.
        f.list.Header()->SetColumnPainter(nullptr);
        QVERIFY(!holdsColour(f.list.Header()->grab().toImage(), hint, red));
    }
};

QTEST_MAIN(TstListExtensions)
#include "tst_listextensions.moc"
