// The list control driven like a user drives it, offscreen: selection, focus and anchor under
// clicks and keys in both selection modes, hits in every view with groups and a hidden item, the
// rubber band across groups with auto-scroll, sorting with groups and the sort lock, the update
// lock, the header's glyph and drop-down button, editing, drag and drop, background results, the
// picture and a finger's swipe.
#include "panel/teasydragselectmanager.h"
#include "panel/teasyeditmanager.h"
#include "panel/teasylistview.h"

#include "controls/icons/timagelist.h"

#include "tests/common/touchswipe.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPointingDevice>
#include <QScrollBar>
#include <QScroller>
#include <QTest>

#include <memory>
#include <set>

namespace {

// A list that records what its operations were asked.
class TTestList : public TEasyListview
{
public:
    int dropDowns = 0;
    int dropDownColumn = -1;
    int callbacks = 0;
    bool refuseEditOfFirst = false;
    QString dragged;
    TEasyItem *overTarget = nullptr;
    TEasyItem *droppedOn = nullptr;
    QString dropped;
    int afterPaints = 0;
    std::vector<TEasyItem *> doubleClicked;
    std::vector<TEasyHitInfo> menuHits;
    QPoint menuAt;

    TTestList()
    {
        OnAfterPaint = [this](TEasyListview *, QPainter &, const QRect &) {
            ++afterPaints;
        };
    }

    void DoItemContextMenu(const TEasyHitInfo &hit, const QPoint &globalPos, bool &handled) override
    {
        menuHits.push_back(hit);
        menuAt = globalPos;
        handled = true;
    }
    void DoColumnDropDown(int column, const QPoint &) override
    {
        ++dropDowns;
        dropDownColumn = column;
    }
    void DoThreadCallback(TEasyItem &item, TEasyWorkerResult &result) override
    {
        ++callbacks;
        item.SetImageIndex(result.kind);
    }
    // The editor's taking the focus makes a focus handler end the edit at once.
    bool endEditWhileFocusing = false;
    std::unique_ptr<TEasyEditor> DoItemCreateEditor(TEasyItem *item, int column) override
    {
        if (!endEditWhileFocusing)
            return TEasyListview::DoItemCreateEditor(item, column);
        class TEndingEditor : public TEasyStringEditor
        {
        public:
            explicit TEndingEditor(TEasyEditManager *manager)
                : fManager(manager)
            {}
            bool SetEditorFocus() override
            {
                fManager->EndEdit(false);
                return TEasyStringEditor::SetEditorFocus();
            }

        private:
            TEasyEditManager *fManager;
        };
        return std::make_unique<TEndingEditor>(EditManager());
    }
    bool DoItemEditBegin(TEasyItem *item, int column) override
    {
        return !(refuseEditOfFirst && item == Item(0))
               && TEasyListview::DoItemEditBegin(item, column);
    }
    Qt::DropAction DoDragLoop(QDrag &drag, Qt::DropActions) override
    {
        dragged = drag.mimeData()->text();
        return Qt::IgnoreAction;
    }
    void DoDragEnter(const QMimeData *data,
                     Qt::KeyboardModifiers,
                     const QPoint &,
                     Qt::DropAction &effect) override
    {
        effect = data->hasText() ? Qt::CopyAction : Qt::IgnoreAction;
    }
    void DoDragOver(TEasyItem *target,
                    const QMimeData *,
                    Qt::KeyboardModifiers,
                    const QPoint &,
                    Qt::DropAction &effect) override
    {
        overTarget = target;
        effect = Qt::MoveAction;
    }
    void DoDragDrop(TEasyItem *target,
                    const QMimeData *data,
                    Qt::KeyboardModifiers,
                    const QPoint &,
                    Qt::DropAction &effect) override
    {
        droppedOn = target;
        dropped = data->text();
        effect = Qt::MoveAction;
    }
    void DoItemDblClick(TEasyItem *item, Qt::MouseButton, const TEasyHitInfo &) override
    {
        doubleClicked.push_back(item);
    }
};

// The small, large and extra large image lists, one solid picture each.
struct TImages
{
    TImageList small{16, 16};
    TImageList large{32, 32};
    TImageList extra{48, 48};

    TImages()
    {
        for (TImageList *list : {&small, &large, &extra}) {
            QImage image(list->Width(), list->Height(), QImage::Format_ARGB32);
            image.fill(QColor(40, 120, 40));
            list->Add(image);
        }
    }
};

// A shown list of groups holding "item 000", "item 001"... in that order, with a name and a
// size column; the size text of item n is its number, so both columns sort the same way.
struct TFixture
{
    TImages images;
    TTestList list;
    std::vector<TEasyItem *> items;

    explicit TFixture(const std::vector<int> &counts, QSize size = QSize(420, 440))
    {
        list.SetImageLists(&images.small, &images.large, &images.extra);
        TEasyColumn name;
        name.caption = QStringLiteral("Name");
        name.width = 200;
        list.AddColumn(name);
        TEasyColumn sizeColumn;
        sizeColumn.caption = QStringLiteral("Size");
        sizeColumn.width = 100;
        sizeColumn.alignment = Qt::AlignRight;
        list.AddColumn(sizeColumn);
        int n = 0;
        for (size_t g = 0; g < counts.size(); ++g) {
            TEasyGroup *group = list.AddGroup(QStringLiteral("Group %1").arg(g));
            for (int k = 0; k < counts[g]; ++k, ++n) {
                TEasyItemStored *item = list.AddItem(
                    QStringLiteral("item %1").arg(n, 3, 10, QLatin1Char('0')), group);
                item->SetCaption(1, QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0')));
                item->SetImageIndex(0);
                items.push_back(item);
            }
        }
        list.resize(size);
        list.show();
        QApplication::setActiveWindow(&list);
        list.setFocus();
    }

    QWidget *viewport() { return list.viewport(); }
    QPoint label(int index) { return list.ItemGeometry(items[size_t(index)]).label.center(); }
    int indexOf(TEasyItem *item) const
    {
        const auto it = std::find(items.begin(), items.end(), item);
        return it == items.end() ? -1 : int(it - items.begin());
    }
    QString selection() const
    {
        QStringList picked;
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i]->Selected())
                picked.append(QString::number(i));
        }
        return picked.join(QLatin1Char(','));
    }
};

Qt::Key keyNamed(const QString &name)
{
    static const QHash<QString, Qt::Key> keys{{QStringLiteral("Down"), Qt::Key_Down},
                                              {QStringLiteral("Up"), Qt::Key_Up},
                                              {QStringLiteral("End"), Qt::Key_End},
                                              {QStringLiteral("Home"), Qt::Key_Home},
                                              {QStringLiteral("Space"), Qt::Key_Space},
                                              {QStringLiteral("Insert"), Qt::Key_Insert}};
    return keys.value(name, Qt::Key_unknown);
}

// Runs a script of user actions, separated by spaces; ^ holds Ctrl, + holds Shift:
// cN clicks item N's caption, oN clicks inside item N's row beside its caption, e clicks empty
// space below the items, k:Name presses a key.
void play(TFixture &f, const QString &script)
{
    for (const QString &token : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        Qt::KeyboardModifiers mods;
        int at = 0;
        for (; token[at] == QLatin1Char('^') || token[at] == QLatin1Char('+'); ++at)
            mods |= token[at] == QLatin1Char('^') ? Qt::ControlModifier : Qt::ShiftModifier;
        const QChar op = token[at];
        const QString arg = token.mid(at + 1);
        if (op == QLatin1Char('c')) {
            QTest::mouseClick(f.viewport(), Qt::LeftButton, mods, f.label(arg.toInt()));
        } else if (op == QLatin1Char('o')) {
            const QRect cell = f.list.ItemGeometry(f.items[size_t(arg.toInt())]).cell;
            const QPoint beside(f.list.Header()->ColumnWidth(0) - 10, cell.center().y());
            const TEasyHitInfo hit = f.list.HitTest(beside);
            QVERIFY(hit.item == f.items[size_t(arg.toInt())] && !hit.OnItem());
            QTest::mouseClick(f.viewport(), Qt::LeftButton, mods, beside);
        } else if (op == QLatin1Char('e')) {
            const QPoint empty(50, f.viewport()->height() - 5);
            QVERIFY(!f.list.HitTest(empty).item);
            QTest::mouseClick(f.viewport(), Qt::LeftButton, mods, empty);
        } else if (op == QLatin1Char('k')) {
            QTest::keyClick(&f.list, keyNamed(arg.mid(1)), mods);
        } else {
            QFAIL(qPrintable(QStringLiteral("bad token ") + token));
        }
    }
}

// The colour of a pixel as a TColor.
TColor pixelAt(const QImage &image, const QPoint &point)
{
    const QRgb p = image.pixel(point);
    return RGBColor(qRed(p), qGreen(p), qBlue(p));
}

class TResult : public TEasyWorkerResult
{
};

} // namespace

class TestEasyListview : public QObject
{
    Q_OBJECT

private slots:
    // Two groups of five: items 0..4 and 5..9, in the report view.
    void selectionFocusAnchor_data()
    {
        QTest::addColumn<bool>("zelvo");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("focused");
        QTest::addColumn<int>("anchor");
        auto ordinary = [](const char *name, const char *script, const char *sel, int f, int a) {
            QTest::newRow(name) << false << QString::fromLatin1(script) << QString::fromLatin1(sel)
                                << f << a;
        };
        auto zelvo = [](const char *name, const char *script, const char *sel, int f, int a) {
            QTest::newRow(name) << true << QString::fromLatin1(script) << QString::fromLatin1(sel)
                                << f << a;
        };
        ordinary("click selects the item alone", "c1 c3", "3", 3, 3);
        ordinary("ctrl+click toggles", "c1 ^c3 ^c1", "3", 1, 1);
        ordinary("shift+click selects from the anchor across groups", "c2 +c6", "2,3,4,5,6", 6, 2);
        ordinary("shift+click replaces the selection", "c1 ^c7 +c5", "5,6,7", 5, 7);
        ordinary("ctrl+shift+click adds the range", "c1 ^c3 ^+c5", "1,3,4,5", 5, 3);
        ordinary("plain click on a selected item keeps it alone", "c1 +c3 c2", "2", 2, 2);
        ordinary("down moves the selection", "c2 k:Down", "3", 3, 3);
        ordinary("shift+down extends from the anchor", "c3 +k:Down +k:Down", "3,4,5", 5, 3);
        ordinary("ctrl+down moves only the focus", "c2 ^k:Down ^k:Down", "2", 4, 2);
        ordinary("ctrl+space toggles the focused item", "c2 ^k:Down ^k:Space", "2,3", 3, 2);
        ordinary("end and shift+home", "c7 k:End +k:Home", "0,1,2,3,4,5,6,7,8,9", 0, 9);
        ordinary("a key without focus takes the first item", "k:Down", "0", 0, 0);
        ordinary("release on empty space clears", "c2 ^c4 e", "", 4, 4);
        ordinary("release beside a caption clears and focuses", "c2 ^c4 o6", "", 6, 6);
        ordinary("shift+click beside a caption selects from the anchor", "c1 +o3", "1,2,3", 3, 1);
        ordinary("insert does nothing", "c2 k:Insert", "2", 2, 2);
        zelvo("three clicks select nothing and focus the third", "c0 c1 c2", "", 2, 2);
        zelvo("insert selects and moves down", "c0 k:Insert k:Insert", "0,1", 2, 2);
        zelvo("insert on the last item only toggles", "c9 k:Insert", "9", 9, 9);
        zelvo("insert twice on one item toggles back", "c4 k:Insert k:Up k:Insert", "", 5, 5);
        zelvo("ctrl+click toggles and focuses", "^c3 ^c5 ^c3", "5", 3, 3);
        zelvo("shift+down keeps an unrelated selection", "c0 k:Insert c4 +k:Down", "0,4,5", 5, 4);
        zelvo("shift+click adds from the anchor", "^c1 c3 +c6", "1,3,4,5,6", 6, 3);
        zelvo("plain keys move focus and anchor only", "^c1 k:Down k:Down", "1", 3, 3);
        zelvo("release beside a caption keeps and focuses", "^c1 o4", "1", 4, 4);
        zelvo("a click beside a caption anchors shift+down", "^c1 o4 +k:Down", "1,4,5", 5, 4);
        zelvo("shift+click beside a caption adds from the anchor", "o2 +o5", "2,3,4,5", 5, 2);
        zelvo("ctrl+click beside a caption toggles and anchors", "o2 ^o4 ^o6 ^o4", "6", 4, 4);
        zelvo("release on empty space clears", "^c1 ^c2 e", "", 2, 2);
        zelvo("a key without focus takes the first item", "k:Down", "0", 0, 0);
    }

    void selectionFocusAnchor()
    {
        QFETCH(bool, zelvo);
        QFETCH(QString, script);
        QFETCH(QString, selected);
        QFETCH(int, focused);
        QFETCH(int, anchor);
        TFixture f({5, 5});
        f.list.SetZelvoSelection(zelvo);
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        play(f, script);
        QCOMPARE(f.selection(), selected);
        QCOMPARE(f.list.SelectedCount(), int(selected.isEmpty() ? 0 : selected.count(',') + 1));
        QCOMPARE(f.indexOf(f.list.FocusedItem()), focused);
        QCOMPARE(f.indexOf(f.list.AnchorItem()), anchor);
    }

    // When the focused item leaves the list, the next shown item that stays takes the focus and
    // the anchor, else the one before it; Down then goes on from there.
    void focusAfterDeletion_data()
    {
        QTest::addColumn<int>("focused");
        QTest::addColumn<QList<int>>("deleted");
        QTest::addColumn<QList<int>>("hidden");
        QTest::addColumn<int>("expected");
        QTest::newRow("the focused one") << 2 << QList<int>{2} << QList<int>{} << 3;
        QTest::newRow("it and the next, into the next group")
            << 2 << QList<int>{2, 3} << QList<int>{} << 4;
        QTest::newRow("the last one") << 7 << QList<int>{7} << QList<int>{} << 6;
        QTest::newRow("the last two") << 7 << QList<int>{6, 7} << QList<int>{} << 5;
        QTest::newRow("a hidden one passed over") << 2 << QList<int>{2} << QList<int>{3} << 4;
        QTest::newRow("another one") << 2 << QList<int>{5} << QList<int>{} << 2;
        QTest::newRow("all of them")
            << 2 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << QList<int>{} << -1;
    }
    void focusAfterDeletion()
    {
        QFETCH(int, focused);
        QFETCH(QList<int>, deleted);
        QFETCH(QList<int>, hidden);
        QFETCH(int, expected);
        TFixture f({4, 4});
        f.list.SetZelvoSelection(true);
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        for (int index : hidden)
            f.items[size_t(index)]->SetVisible(false);
        f.list.SetFocusedItem(f.items[size_t(focused)]);
        f.list.SetAnchorItem(f.items[size_t(focused)]);
        std::set<const TEasyItem *> gone;
        for (int index : deleted)
            gone.insert(f.items[size_t(index)]);
        QCOMPARE(f.list.DeleteItemsIf([&](const TEasyItem &item) { return gone.count(&item); }),
                 int(deleted.size()));
        QCOMPARE(f.indexOf(f.list.FocusedItem()), expected);
        QCOMPARE(f.indexOf(f.list.AnchorItem()), expected);
        if (expected < 0)
            return;
        QVERIFY(f.list.FocusedItem()->Focused());
        const int after = expected + 1;
        if (after < int(f.items.size()) && !gone.count(f.items[size_t(after)])
            && f.items[size_t(after)]->Visible()) {
            QTest::keyClick(&f.list, Qt::Key_Down);
            QCOMPARE(f.indexOf(f.list.FocusedItem()), after);
        }
    }

    // The menu key asks for the focused item's menu as a click on its icon, at its row's top
    // left, wherever the item is (scrolled into view first).
    void menuKeyOpensTheFocusedItemsMenu()
    {
        TFixture f({30}, QSize(420, 200));
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        const auto menuKey = [&f] {
            QContextMenuEvent event(
                QContextMenuEvent::Keyboard, QPoint(5, 5), f.viewport()->mapToGlobal(QPoint(5, 5)));
            QCoreApplication::sendEvent(f.viewport(), &event);
        };
        f.list.SetFocusedItem(f.items[25]);
        menuKey();
        QCOMPARE(f.list.menuHits.size(), size_t(1));
        const TEasyHitInfo &hit = f.list.menuHits.front();
        QCOMPARE(hit.item, f.items[25]);
        QCOMPARE(hit.column, 0);
        QVERIFY(hit.OnItem() && (hit.parts & TEasyHitInfo::OnIcon));
        const QRect row = f.list.ItemRect(f.items[25]);
        QVERIFY(f.viewport()->rect().contains(row));
        QCOMPARE(f.list.menuAt, f.viewport()->mapToGlobal(row.topLeft()));
    }

    // A refused selection change keeps the item out of every range, and Insert of 100,000 rows
    // one after the other keeps the count exact.
    void refusedSelectionAndLongRuns()
    {
        class TRefusing : public TTestList
        {
        public:
            bool DoItemSelectionChanging(TEasyItem *item, bool selected) override
            {
                return !(selected && item->Caption(0) == QStringLiteral("item 002"));
            }
        };
        TRefusing list;
        for (int n = 0; n < 6; ++n)
            list.AddItem(QStringLiteral("item %1").arg(n, 3, 10, QLatin1Char('0')));
        list.SelectRange(list.Item(0), list.Item(5), true);
        QCOMPARE(list.SelectedCount(), 5);
        QVERIFY(!list.Item(2)->Selected());
        list.SelectAll();
        QCOMPARE(list.SelectedCount(), 5);

        TEasyListview big;
        big.BeginUpdate();
        for (int n = 0; n < 100000; ++n)
            big.AddItem(QStringLiteral("f%1").arg(n));
        big.EndUpdate();
        big.SetZelvoSelection(true);
        big.SetFocusedItem(big.Item(0));
        for (int n = 0; n < 100000; n += 2) {
            QTest::keyClick(&big, Qt::Key_Insert);
            QTest::keyClick(&big, Qt::Key_Down);
        }
        QCOMPARE(big.SelectedCount(), 50000);
        QVERIFY(big.Item(99998)->Selected() && !big.Item(99999)->Selected());
    }

    // Three groups of 3, 7 and 4 items, the fifth of the second hidden, in every view: the
    // item under the centre of each cell, the group header, the icon, and the report's column.
    void hitTests_data()
    {
        QTest::addColumn<int>("view");
        QTest::newRow("report") << int(elsReport);
        QTest::newRow("report thumbnails") << int(elsReportThumb);
        QTest::newRow("report detail") << int(elsReportDetail);
        QTest::newRow("list") << int(elsList);
        QTest::newRow("icons") << int(elsIcon);
        QTest::newRow("thumbnails") << int(elsThumbnail);
        QTest::newRow("tile") << int(elsTile);
    }

    void hitTests()
    {
        QFETCH(int, view);
        const auto style = TEasyListStyle(view);
        TFixture f({3, 7, 4}, QSize(400, 300));
        f.items[7]->SetVisible(false);
        f.list.SetThumbnailSize(40);
        f.list.SetView(style);
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        const bool report = TEasyListview::IsReportView(style);
        const bool across = style == elsList;
        const QSize cell = report ? QSize(0, 22) : QSize(90, 70);
        f.list.SetCellSize(style, cell);
        const int header = f.list.GroupHeaderHeight();
        const int footer = f.list.Layout().Input().groupFooter;
        const QSize area = f.viewport()->size();
        const int width = report ? std::max(area.width(), 300) : cell.width();
        const int perLine = report   ? 1
                            : across ? (area.height() - header) / cell.height()
                                     : area.width() / cell.width();
        const std::vector<std::vector<int>> shown{{0, 1, 2}, {3, 4, 5, 6, 8, 9}, {10, 11, 12, 13}};
        const QPoint offset(f.list.horizontalScrollBar()->value(),
                            f.list.verticalScrollBar()->value());
        int start = 0;
        for (size_t g = 0; g < shown.size(); ++g) {
            const int n = int(shown[g].size());
            const int lines = (n + perLine - 1) / perLine;
            const QPoint headerPoint = across ? QPoint(start + 3, 3) : QPoint(3, start + 3);
            const TEasyHitInfo onHeader = f.list.HitTest(headerPoint - offset);
            QCOMPARE(onHeader.group, f.list.Group(int(g)));
            QVERIFY(onHeader.parts & TEasyHitInfo::OnGroupHeader);
            QVERIFY(!onHeader.item);
            for (int k = 0; k < n; ++k) {
                const QRect rect = across ? QRect(start + (k / perLine) * width,
                                                  header + (k % perLine) * cell.height(),
                                                  width,
                                                  cell.height())
                                          : QRect((k % perLine) * width,
                                                  start + header + (k / perLine) * cell.height(),
                                                  width,
                                                  cell.height());
                const TEasyHitInfo hit = f.list.HitTest(rect.center() - offset);
                QCOMPARE(f.indexOf(hit.item), shown[g][size_t(k)]);
                QCOMPARE(hit.group, f.list.Group(int(g)));
                // The image: left in the rows, at the top in the icon views, beside the text in
                // the tile.
                QPoint icon;
                switch (style) {
                case elsReport:
                case elsList:
                    icon = QPoint(rect.left() + 2 + 8, rect.center().y());
                    break;
                case elsReportThumb:
                case elsReportDetail:
                    icon = QPoint(rect.left() + 2 + 4, rect.center().y());
                    break;
                case elsIcon:
                    icon = QPoint(rect.center().x(), rect.top() + 2 + 16);
                    break;
                case elsThumbnail:
                    icon = QPoint(rect.center().x(), rect.top() + 4 + f.list.ThumbnailSize() / 2);
                    break;
                case elsTile:
                    icon = QPoint(rect.left() + 4 + 24, rect.center().y());
                    break;
                }
                const TEasyHitInfo onIcon = f.list.HitTest(icon - offset);
                QCOMPARE(onIcon.item, hit.item);
                QVERIFY(onIcon.parts & TEasyHitInfo::OnIcon);
                QVERIFY(onIcon.OnItem());
                if (report) {
                    const TEasyHitInfo inSize
                        = f.list.HitTest(QPoint(200 + 50, rect.center().y()) - offset);
                    QCOMPARE(inSize.item, hit.item);
                    QCOMPARE(inSize.column, 1);
                    QVERIFY(!inSize.OnItem());
                }
            }
            start += (across ? lines * width : header + lines * cell.height()) + footer;
        }
        const QPoint beyond = across ? QPoint(start + 5, header + 5) : QPoint(5, start + 5);
        QVERIFY(!f.list.HitTest(beyond - offset).group);
    }

    // The keys move by the view's cells: in the icons by rows of cells, in the list view by
    // columns; Left and Right scroll the report sideways.
    void keysFollowTheView()
    {
        TFixture f({12, 5}, QSize(400, 300));
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        f.list.SetView(elsIcon);
        f.list.SetCellSize(elsIcon, QSize(90, 70));
        const int perRow = f.viewport()->width() / 90;
        f.list.SetFocusedItem(f.items[1]);
        QTest::keyClick(&f.list, Qt::Key_Down);
        QCOMPARE(f.indexOf(f.list.FocusedItem()), 1 + perRow);
        // Down from the last row of the first group: same column of the second.
        f.list.SetFocusedItem(f.items[11]);
        QTest::keyClick(&f.list, Qt::Key_Down);
        QCOMPARE(f.indexOf(f.list.FocusedItem()), 12 + 11 % perRow);

        f.list.SetView(elsList);
        f.list.SetCellSize(elsList, QSize(120, 30));
        const int perColumn = (f.viewport()->height() - f.list.GroupHeaderHeight()) / 30;
        QVERIFY(perColumn < 12);
        f.list.SetFocusedItem(f.items[0]);
        QTest::keyClick(&f.list, Qt::Key_Right);
        QCOMPARE(f.indexOf(f.list.FocusedItem()), perColumn);

        f.list.SetView(elsReport);
        f.list.Header()->SetColumnWidth(1, 900);
        f.list.SetFocusedItem(f.items[3]);
        QTest::keyClick(&f.list, Qt::Key_Right);
        QCOMPARE(f.indexOf(f.list.FocusedItem()), 3);
        QCOMPARE(f.list.horizontalScrollBar()->value(), f.list.horizontalScrollBar()->singleStep());
    }

    // A band dragged from beside the captions down past the bottom edge: the view scrolls on
    // by itself, and the band selects every item of every group whose row it reaches, and no
    // other.
    void rubberBandAcrossGroupsWithAutoScroll()
    {
        TFixture f({20, 20, 20}, QSize(400, 260));
        f.list.SetCellSize(elsReport, QSize(0, 20));
        f.list.DragSelect()->SetEnabled(true);
        f.list.DragSelect()->SetAutoScrollTime(5);
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        // An item selected before stays only when the band covers it (no modifier).
        f.list.SetSelected(f.items[59], true);
        const int header = f.list.GroupHeaderHeight();
        const int footer = f.list.Layout().Input().groupFooter;
        const int groupExtent = header + 20 * 20 + footer;
        QWidget *viewport = f.viewport();
        const QPoint press(180, header + 2 * 20 + 10);
        QVERIFY(!f.list.HitTest(press).OnItem());
        QTest::mousePress(viewport, Qt::LeftButton, {}, press);
        auto move = [&](const QPoint &to) {
            QMouseEvent event(QEvent::MouseMove,
                              to,
                              viewport->mapToGlobal(to),
                              Qt::NoButton,
                              Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
        };
        move(QPoint(120, press.y() + 20));
        QVERIFY(f.list.DragSelect()->Dragging());
        QVERIFY(!f.items[59]->Selected());
        // Into the bottom margin: the timer scrolls until the band reaches the third group.
        move(QPoint(10, viewport->height() - 5));
        QVERIFY(f.list.DragSelect()->AutoScrolling());
        QTRY_VERIFY_WITH_TIMEOUT(f.list.verticalScrollBar()->value() > 2 * groupExtent, 60000);
        const QPoint stop(10, viewport->height() - 60);
        move(stop);
        QVERIFY(!f.list.DragSelect()->AutoScrolling());
        const int scrolled = f.list.verticalScrollBar()->value();
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, stop);
        QVERIFY(!f.list.DragSelect()->Dragging());

        // Rows meeting the band's span from the press down to the pointer's place in the
        // content.
        const int top = press.y();
        const int bottom = stop.y() + scrolled;
        QVERIFY(bottom > 2 * groupExtent + header);
        std::set<int> expected;
        for (int g = 0; g < 3; ++g) {
            for (int k = 0; k < 20; ++k) {
                const int rowTop = g * groupExtent + header + k * 20;
                if (rowTop <= bottom && rowTop + 19 >= top)
                    expected.insert(g * 20 + k);
            }
        }
        std::set<int> selected;
        for (int n = 0; n < 60; ++n) {
            if (f.items[size_t(n)]->Selected())
                selected.insert(n);
        }
        QCOMPARE(selected, expected);
        QVERIFY(selected.count(2) && selected.count(25) && selected.count(41));
    }

    void ctrlBandToggles()
    {
        TFixture f({10});
        f.list.SetCellSize(elsReport, QSize(0, 20));
        f.list.DragSelect()->SetEnabled(true);
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        f.list.SetSelected(f.items[1], true);
        f.list.SetSelected(f.items[6], true);
        const int header = f.list.GroupHeaderHeight();
        // From the middle of row 0 to the middle of row 3: rows 0..3 toggle, 6 stays.
        QTest::mousePress(
            f.viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(180, header + 10));
        QMouseEvent event(QEvent::MouseMove,
                          QPoint(10, header + 3 * 20 + 10),
                          f.viewport()->mapToGlobal(QPoint(10, header + 3 * 20 + 10)),
                          Qt::NoButton,
                          Qt::LeftButton,
                          Qt::ControlModifier);
        QApplication::sendEvent(f.viewport(), &event);
        QTest::mouseRelease(
            f.viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(10, header + 70));
        QCOMPARE(f.selection(), QStringLiteral("0,2,3,6"));
    }

    // The default grouping by first letter, groups by caption and items within them; a
    // descending sort turns the items, not the groups; groups that compare by tag.
    void sortWithGroups()
    {
        TEasyListview list;
        for (const char *name :
             {"beta", "Alpha", "charlie", "apple", "Banana", "cherry", "avocado"})
            list.AddItem(QString::fromLatin1(name));
        list.SetAutoRegroup(true);
        list.SortAll();
        auto order = [&list] {
            QStringList captions;
            for (int i = 0; i < list.ItemCount(); ++i)
                captions.append(list.Item(i)->Group()->Caption() + QLatin1Char(':')
                                + list.Item(i)->Caption(0));
            return captions.join(QLatin1Char(' '));
        };
        QCOMPARE(order(),
                 QStringLiteral("A:Alpha A:apple A:avocado B:Banana B:beta C:charlie C:cherry"));
        QCOMPARE(list.GroupCount(), 3);
        QCOMPARE(list.Group(1)->FirstItem(), 3);
        QCOMPARE(list.Group(1)->ItemCount(), 2);
        list.SetSortDirection(esdDescending);
        list.SortAll();
        QCOMPARE(order(),
                 QStringLiteral("A:avocado A:apple A:Alpha B:beta B:Banana C:cherry C:charlie"));

        class TByTag : public TEasyListview
        {
        public:
            std::unique_ptr<TEasyGroup>
            DoAutoGroupCreate(const TEasyItem *item, int column, quint32 key) override
            {
                auto group = TEasyListview::DoAutoGroupCreate(item, column, key);
                group->SetTag(-qint64(key));
                return group;
            }
            int DoGroupCompare(const TEasyGroup *a, const TEasyGroup *b) const override
            {
                return a->Tag() < b->Tag() ? -1 : a->Tag() > b->Tag() ? 1 : 0;
            }
        };
        TByTag tagged;
        for (const char *name : {"beta", "alpha", "cherry", "apple"})
            tagged.AddItem(QString::fromLatin1(name));
        tagged.SetAutoRegroup(true);
        tagged.SortAll();
        QStringList captions;
        for (int i = 0; i < tagged.ItemCount(); ++i)
            captions.append(tagged.Item(i)->Caption(0));
        QCOMPARE(captions.join(QLatin1Char(' ')), QStringLiteral("cherry beta alpha apple"));

        // Automatic sorting waits for the sort lock.
        list.SetSortDirection(esdAscending);
        list.SetAutoSort(true);
        list.LockSort();
        list.AddItem(QStringLiteral("Aardvark"));
        QVERIFY(list.Item(0)->Caption(0) != QStringLiteral("Aardvark"));
        list.UnlockSort();
        QCOMPARE(list.Item(0)->Caption(0), QStringLiteral("Aardvark"));
        QCOMPARE(list.Item(0)->Group()->Caption(), QStringLiteral("A"));
    }

    // An owner may sort the items of a group itself: it is handed each group's items in their
    // present order, and a group it leaves gets the list's own stable sort.
    void ownerSortsGroups()
    {
        class TOwnSort : public TEasyListview
        {
        public:
            bool DoSortItems(std::vector<TEasyItem *> &items,
                             int column,
                             TEasySortDirection direction) override
            {
                QStringList given;
                for (TEasyItem *item : items)
                    given.append(item->Caption(column));
                handed.append(given.join(QLatin1Char(',')));
                if (items.front()->Group() != Group(0))
                    return false;
                // By the length of the caption, longest first.
                std::stable_sort(items.begin(), items.end(), [&](TEasyItem *a, TEasyItem *b) {
                    return a->Caption(column).size() > b->Caption(column).size();
                });
                Q_UNUSED(direction);
                return true;
            }
            QStringList handed;
        };
        TOwnSort list;
        TEasyGroup *first = list.AddGroup(QStringLiteral("first"));
        TEasyGroup *second = list.AddGroup(QStringLiteral("second"));
        for (const char *name : {"bb", "a", "ccc"})
            list.AddItem(QString::fromLatin1(name), first);
        for (const char *name : {"zz", "y", "xxx"})
            list.AddItem(QString::fromLatin1(name), second);
        list.SortAll();
        QCOMPARE(list.handed,
                 (QStringList{QStringLiteral("bb,a,ccc"), QStringLiteral("zz,y,xxx")}));
        QStringList order;
        for (int i = 0; i < list.ItemCount(); ++i)
            order.append(list.Item(i)->Caption(0));
        QCOMPARE(order.join(QLatin1Char(' ')), QStringLiteral("ccc bb a xxx y zz"));
        QCOMPARE(list.Item(0)->Index(), 0);
        QCOMPARE(list.Group(1)->FirstItem(), 3);
    }

    // Rows appended to the last group are indexed on their own (a list filling in batches);
    // whatever comes between (a hidden row, a row added to an earlier group, a move, a sort),
    // every index, shown index and group count stays what a whole reindex gives.
    void appendedRowsKeepTheIndexes()
    {
        TEasyListview list;
        TEasyGroup *first = list.AddGroup(QStringLiteral("first"));
        TEasyGroup *last = list.AddGroup(QStringLiteral("last"));
        const auto consistent = [&list] {
            int shown = 0;
            for (int g = 0, item = 0; g < list.GroupCount(); ++g) {
                const TEasyGroup *group = list.Group(g);
                if (group->FirstItem() != item || group->FirstShown() != shown)
                    return false;
                for (int k = 0; k < group->ItemCount(); ++k, ++item) {
                    const TEasyItem *row = list.Item(item);
                    if (row->Index() != item || row->Group() != group)
                        return false;
                    if (row->Visible()) {
                        if (row->ShownIndex() != shown || list.ShownItem(shown) != row)
                            return false;
                        ++shown;
                    } else if (row->ShownIndex() != -1) {
                        return false;
                    }
                }
                if (group->ShownCount() != shown - group->FirstShown())
                    return false;
            }
            return list.ShownCount() == shown;
        };
        list.AddItem(QStringLiteral("a"), first);
        list.AddItem(QStringLiteral("b"), last);
        QVERIFY(consistent());
        for (int n = 0; n < 5; ++n)
            list.AddItem(QStringLiteral("c%1").arg(n), last);
        QVERIFY(consistent());
        list.Item(3)->SetVisible(false);
        list.AddItem(QStringLiteral("d"), last);
        QVERIFY(consistent());
        list.AddItem(QStringLiteral("e"), last);
        list.AddItem(QStringLiteral("f"), first);
        list.AddItem(QStringLiteral("g"), last);
        QVERIFY(consistent());
        QCOMPARE(list.Item(1)->Caption(0), QStringLiteral("f"));
        list.MoveToGroup(list.Item(0), last);
        list.AddItem(QStringLiteral("h"), last);
        QVERIFY(consistent());
        list.SortAll();
        list.AddItem(QStringLiteral("0"), last);
        QVERIFY(consistent());
        list.DeleteItem(list.Item(2));
        list.AddItem(QStringLiteral("i"), last);
        QVERIFY(consistent());
        QCOMPARE(list.ItemCount(), 13);
        QCOMPARE(list.ShownCount(), 12);
    }

    // One group filled in batches, sorted after each: a sort that moves nothing keeps the rows'
    // indexes and indexes only those appended; one that moves rows indexes them all anew.
    void sortsThatMoveNothingKeepTheIndexes()
    {
        TEasyListview list;
        list.AddGroup(QStringLiteral("only"));
        const auto consistent = [&list] {
            int shown = 0;
            for (int i = 0; i < list.ItemCount(); ++i) {
                const TEasyItem *row = list.Item(i);
                if (row->Index() != i)
                    return false;
                if (row->Visible()) {
                    if (row->ShownIndex() != shown || list.ShownItem(shown) != row)
                        return false;
                    ++shown;
                } else if (row->ShownIndex() != -1) {
                    return false;
                }
            }
            return list.ShownCount() == shown && list.Group(0)->ItemCount() == list.ItemCount()
                   && list.Group(0)->ShownCount() == shown;
        };
        const auto captions = [&list] {
            QStringList all;
            for (int i = 0; i < list.ItemCount(); ++i)
                all.append(list.Item(i)->Caption(0));
            return all.join(QLatin1Char(' '));
        };
        for (const char *caption : {"b", "d"})
            list.AddItem(QString::fromLatin1(caption));
        list.SortAll();
        QVERIFY(consistent());
        list.Item(1)->SetVisible(false);
        list.AddItem(QStringLiteral("e"));
        list.AddItem(QStringLiteral("f"));
        list.SortAll(); // nothing moves
        QVERIFY(consistent());
        QCOMPARE(captions(), QStringLiteral("b d e f"));
        list.AddItem(QStringLiteral("a"));
        list.AddItem(QStringLiteral("g"));
        list.SortAll(); // "a" moves to the front
        QVERIFY(consistent());
        QCOMPARE(captions(), QStringLiteral("a b d e f g"));
        QCOMPARE(list.ShownCount(), 5);
        list.SortAll();
        QVERIFY(consistent());
    }

    // Under the update lock nothing is laid out: the scroll range stays until the end, which
    // lays out once for the whole batch.
    void updateLockDefersLayout()
    {
        TFixture f({2}, QSize(300, 200));
        f.list.SetCellSize(elsReport, QSize(0, 20));
        // A scroll bar that comes and goes would resize the view, which lays out anew.
        f.list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        QCOMPARE(f.list.verticalScrollBar()->maximum(), 0);
        const int before = f.list.LayoutCount();
        f.list.BeginUpdate();
        f.list.BeginUpdate();
        TEasyGroup *second = f.list.AddGroup(QStringLiteral("Second"));
        for (int n = 0; n < 500; ++n)
            f.list.AddItem(QStringLiteral("new %1").arg(n), second);
        f.list.EndUpdate();
        QCOMPARE(f.list.LayoutCount(), before);
        QCOMPARE(f.list.verticalScrollBar()->maximum(), 0);
        f.list.EndUpdate();
        QCOMPARE(f.list.LayoutCount(), before + 1);
        const int header = f.list.GroupHeaderHeight();
        const int footer = f.list.Layout().Input().groupFooter;
        const int content = 2 * (header + footer) + (2 + 500) * 20;
        QCOMPARE(f.list.verticalScrollBar()->maximum(), content - f.viewport()->height());
        // Item indexes are right even while locked.
        f.list.BeginUpdate();
        f.list.InsertItem(0, std::make_unique<TEasyItemStored>(QStringLiteral("first")));
        QCOMPARE(f.list.Item(0)->Caption(0), QStringLiteral("first"));
        QCOMPARE(f.items[1]->Index(), 2);
        f.list.EndUpdate();
    }

    // A click on a column sorts on it and shows the glyph; a second click turns both; the
    // drop-down button of the first column reports itself and sorts nothing.
    void headerGlyphClicks()
    {
        TFixture f({4, 3});
        TEasyColumn name = f.list.Header()->Column(0);
        name.dropDownButton = true;
        name.dropDownAlwaysShow = true;
        name.sortGlyphAlign = esgaRightEnd;
        f.list.Header()->SetColumn(0, name);
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        TEasyHeader *header = f.list.Header();
        QVERIFY(header->isVisible());
        auto sizes = [&f] {
            QStringList texts;
            for (int i = 0; i < f.list.ItemCount(); ++i)
                texts.append(f.list.Item(i)->Caption(1));
            return texts.join(QLatin1Char(' '));
        };
        const QPoint sizeColumn(header->ColumnLeft(1) + 40, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeColumn);
        QCOMPARE(header->Column(1).sortDirection, esdAscending);
        QCOMPARE(header->Column(0).sortDirection, esdNone);
        QCOMPARE(f.list.SortColumn(), 1);
        QCOMPARE(sizes(), QStringLiteral("00000 00001 00002 00003 00004 00005 00006"));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeColumn);
        QCOMPARE(header->Column(1).sortDirection, esdDescending);
        // Within each group, larger first.
        QCOMPARE(sizes(), QStringLiteral("00003 00002 00001 00000 00006 00005 00004"));

        const QRect dropDown = header->DropDownRect(0);
        QVERIFY(!dropDown.isEmpty());
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, dropDown.center());
        QCOMPARE(f.list.dropDowns, 1);
        QCOMPARE(f.list.dropDownColumn, 0);
        QCOMPARE(header->Column(1).sortDirection, esdDescending);
        QCOMPARE(header->Column(0).sortDirection, esdNone);

        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(20, header->height() / 2));
        QCOMPARE(header->Column(0).sortDirection, esdAscending);
        QCOMPARE(header->Column(1).sortDirection, esdNone);
        QCOMPARE(f.list.SortColumn(), 0);

        // The glyph is painted: the rendered column holds pixels of the text colour where the
        // glyph goes and not before the click.
        const QImage picture = header->grab().toImage();
        const QRect label = header->LabelRect(0);
        const QRect glyph(label.right() + 1, 0, 12, header->height());
        bool inked = false;
        for (int x = glyph.left(); x <= glyph.right(); ++x) {
            for (int y = glyph.top(); y <= glyph.bottom(); ++y)
                inked = inked || pixelAt(picture, QPoint(x, y)) == ColorToRGB(clBtnText);
        }
        QVERIFY(inked);

        // Right of the last column the header goes on in its colour, shaded like the columns.
        const int end = header->length() - header->offset();
        QVERIFY(end < header->width() - 10);
        QImage expected(header->width() - end, header->height(), QImage::Format_RGB32);
        QPainter painter(&expected);
        PaintAeroGradient(
            painter, expected.rect(), asGlass, adTopBottom, ColorToRGB(header->HeaderColor()));
        painter.end();
        for (int y = 0; y < header->height(); y += 3)
            QCOMPARE(pixelAt(picture, QPoint(header->width() - 5, y)),
                     pixelAt(expected, QPoint(expected.width() - 5, y)));
    }

    // The caption keeps clear of the sort glyph and the drop-down button whatever its alignment
    // and the glyph's place, also a caption too long for its column; the header paints both
    // where it says they are.
    void headerCaptionLeavesRoomForTheGlyph_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("glyphAlign");
        QTest::addColumn<bool>("longCaption");
        const struct
        {
            const char *name;
            Qt::Alignment alignment;
        } alignments[]
            = {{"left", Qt::AlignLeft}, {"right", Qt::AlignRight}, {"centre", Qt::AlignHCenter}};
        for (const auto &alignment : alignments) {
            for (TEasySortGlyphAlign glyph : {esgaRight, esgaRightEnd}) {
                for (bool longCaption : {false, true}) {
                    QTest::addRow("%s, %s, %s",
                                  alignment.name,
                                  glyph == esgaRight ? "after the caption" : "at the end",
                                  longCaption ? "long with drop-down" : "short")
                        << int(alignment.alignment) << int(glyph) << longCaption;
                }
            }
        }
    }
    void headerCaptionLeavesRoomForTheGlyph()
    {
        QFETCH(int, alignment);
        QFETCH(int, glyphAlign);
        QFETCH(bool, longCaption);
        TFixture f({2});
        TEasyHeader *header = f.list.Header();
        TEasyColumn size = header->Column(1);
        size.caption = longCaption ? QStringLiteral("Size of the file in bytes, long")
                                   : QStringLiteral("Size");
        size.alignment = Qt::Alignment(alignment);
        size.sortGlyphAlign = TEasySortGlyphAlign(glyphAlign);
        size.sortDirection = esdDescending;
        size.dropDownButton = longCaption;
        size.dropDownAlwaysShow = longCaption;
        header->SetColumn(1, size);
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));

        const QRect section(header->ColumnLeft(1), 0, header->ColumnWidth(1), header->height());
        const QRect caption = header->CaptionRect(1);
        const QRect glyph = header->SortGlyphRect(1);
        const QRect button = header->DropDownRect(1);
        QVERIFY(!caption.isEmpty() && !glyph.isEmpty());
        QVERIFY(section.contains(caption) && section.contains(glyph));
        QVERIFY2(!caption.intersects(glyph),
                 qPrintable(QStringLiteral("caption %1..%2, glyph %3..%4")
                                .arg(caption.left())
                                .arg(caption.right())
                                .arg(glyph.left())
                                .arg(glyph.right())));
        QCOMPARE(button.isEmpty(), !longCaption);
        QVERIFY(!button.intersects(glyph) && !button.intersects(caption));
        if (!longCaption)
            QVERIFY(caption.width() >= header->fontMetrics().horizontalAdvance(size.caption));

        // Ink of the text colour only in the caption (a pixel of overhang allowed) and the glyph.
        const QImage picture = header->grab().toImage();
        const TColor ink = ColorToRGB(clBtnText);
        const QRect inkedCaption = caption.adjusted(-1, 0, 1, 0);
        bool captionInked = false;
        bool glyphInked = false;
        for (int y = section.top(); y <= section.bottom(); ++y) {
            for (int x = section.left(); x <= section.right(); ++x) {
                if (button.contains(x, y) || pixelAt(picture, QPoint(x, y)) != ink)
                    continue;
                captionInked = captionInked || caption.contains(x, y);
                glyphInked = glyphInked || glyph.contains(x, y);
                QVERIFY2(inkedCaption.contains(x, y) || glyph.contains(x, y),
                         qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
            }
        }
        QVERIFY(captionInked && glyphInked);
    }

    // A result is applied while its item is shown; deleting the item or clearing the list
    // drops it, and so does a stale ticket for a live item.
    void backgroundResults()
    {
        class TManager : public IEasyWorkerManager
        {
        public:
            int discarded = 0;
            void DiscardResults(TEasyListview *) override { ++discarded; }
        };
        TManager manager;
        TTestList list;
        list.SetWorkerManager(&manager);
        TEasyItem *kept = list.AddItem(QStringLiteral("kept"));
        TEasyItem *gone = list.AddItem(QStringLiteral("gone"));
        const TEasyTicket keptTicket = list.TicketFor(kept);
        QCOMPARE(list.TicketFor(kept).serial, keptTicket.serial);
        const TEasyTicket goneTicket = list.TicketFor(gone);
        auto result = [](const TEasyTicket &ticket, int kind) {
            auto made = std::make_unique<TResult>();
            made->ticket = ticket;
            made->kind = kind;
            return made;
        };
        QVERIFY(list.DeliverResult(result(keptTicket, 7)));
        QCOMPARE(kept->ImageIndex(), 7);
        list.DeleteItem(gone);
        QVERIFY(!list.DeliverResult(result(goneTicket, 8)));
        QVERIFY(!list.DeliverResult(result({kept, keptTicket.serial + 100}, 9)));
        QCOMPARE(list.callbacks, 1);
        list.Clear();
        QCOMPARE(manager.discarded, 1);
        TEasyItem *again = list.AddItem(QStringLiteral("again"));
        QVERIFY(!list.DeliverResult(result({again, keptTicket.serial}, 10)));
        QCOMPARE(list.callbacks, 1);
        QVERIFY(list.DeliverResult(result(list.TicketFor(again), 11)));
        QCOMPARE(again->ImageIndex(), 11);
    }

    // F2 edits the focused caption, Enter keeps the new text, Escape the old one; a click on
    // the caption of the item already selected alone edits after the delay; a refused edit
    // shows no editor.
    void editing()
    {
        TFixture f({3});
        f.list.EditManager()->SetEnabled(true);
        f.list.EditManager()->SetClickDelay(50);
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, f.label(1));
        QVERIFY(!f.list.EditManager()->ClickArmed());
        QTest::keyClick(&f.list, Qt::Key_F2);
        TEasyEditor *editor = f.list.EditManager()->Editor();
        QVERIFY(editor);
        QCOMPARE(editor->Text(), QStringLiteral("item 001"));
        auto *edit = qobject_cast<QLineEdit *>(editor->Widget());
        QVERIFY(edit);
        edit->setText(QStringLiteral("renamed"));
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(!f.list.EditManager()->Editing());
        QCOMPARE(f.items[1]->Caption(0), QStringLiteral("renamed"));

        QTest::keyClick(&f.list, Qt::Key_F2);
        edit = qobject_cast<QLineEdit *>(f.list.EditManager()->Editor()->Widget());
        edit->setText(QStringLiteral("dropped"));
        QTest::keyClick(edit, Qt::Key_Escape);
        QCOMPARE(f.items[1]->Caption(0), QStringLiteral("renamed"));

        QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, f.label(1));
        QVERIFY(f.list.EditManager()->ClickArmed());
        QTRY_VERIFY(f.list.EditManager()->Editing());
        QCOMPARE(f.list.EditManager()->EditItem(), f.items[1]);
        f.list.EditManager()->EndEdit(false);
        // A second press before the delay (a double click) cancels the armed edit.
        QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, f.label(1));
        QVERIFY(f.list.EditManager()->ClickArmed());
        QTest::mouseDClick(f.viewport(), Qt::LeftButton, {}, f.label(1));
        QVERIFY(!f.list.EditManager()->ClickArmed());
        QTest::qWait(100);
        QVERIFY(!f.list.EditManager()->Editing());
        QCOMPARE(f.list.doubleClicked.back(), f.items[1]);

        f.list.refuseEditOfFirst = true;
        f.list.SetFocusedItem(f.items[0]);
        QTest::keyClick(&f.list, Qt::Key_F2);
        QVERIFY(!f.list.EditManager()->Editing());

        // An edit ended while its editor was taking the focus: no editor is left, none freed
        // under its own feet, and the next edit works.
        f.list.endEditWhileFocusing = true;
        QVERIFY(!f.list.EditManager()->BeginEdit(f.items[2]));
        QVERIFY(!f.list.EditManager()->Editing());
        f.list.endEditWhileFocusing = false;
        QVERIFY(f.list.EditManager()->BeginEdit(f.items[2]));
        QVERIFY(f.list.EditManager()->Editing());
        f.list.EditManager()->EndEdit(false);
    }

    // A drag of the selection offers the selected captions; a drag over the list names the
    // item under the pointer, highlights it and drops on it.
    void dragAndDrop()
    {
        TFixture f({4});
        f.list.SetDragEnabled(true);
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        f.list.SelectRange(f.items[1], f.items[2], true);
        QWidget *viewport = f.viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, f.label(2));
        QMouseEvent move(QEvent::MouseMove,
                         f.label(2) + QPoint(30, 0),
                         viewport->mapToGlobal(f.label(2) + QPoint(30, 0)),
                         Qt::NoButton,
                         Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QCOMPARE(f.list.dragged, QStringLiteral("item 001\nitem 002"));
        // The press on a selected item did not drop the rest of the selection.
        QCOMPARE(f.selection(), QStringLiteral("1,2"));

        QMimeData data;
        data.setText(QStringLiteral("payload"));
        QDragEnterEvent enter(
            f.label(0), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent over(
            f.label(3), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &over);
        QCOMPARE(f.list.overTarget, f.items[3]);
        QCOMPARE(f.list.DropTarget(), f.items[3]);
        QVERIFY(f.items[3]->Hilighted());
        QCOMPARE(over.dropAction(), Qt::MoveAction);
        QDropEvent drop(QPointF(f.label(3)),
                        Qt::CopyAction | Qt::MoveAction,
                        &data,
                        Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        QCOMPARE(f.list.droppedOn, f.items[3]);
        QCOMPARE(f.list.dropped, QStringLiteral("payload"));
        QVERIFY(!f.list.DropTarget());
        QVERIFY(!f.items[3]->Hilighted());
    }

    // The picture: a selected row is filled, a plain one shows the background, the hot item
    // has its own fill, the group header draws its band, and OnAfterPaint follows each paint.
    void picture()
    {
        TFixture f({3, 3});
        f.list.SetHotTrack(true);
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        f.list.SetSelected(f.items[1], true);
        QMouseEvent hover(QEvent::MouseMove,
                          f.label(4),
                          f.viewport()->mapToGlobal(f.label(4)),
                          Qt::NoButton,
                          Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(f.viewport(), &hover);
        QCOMPARE(f.list.HotItem(), f.items[4]);
        f.list.afterPaints = 0;
        const QImage image = f.viewport()->grab().toImage();
        QVERIFY(f.list.afterPaints > 0);
        const TColor background = ColorToRGB(clWindow);
        // Just inside the right end of each item's clickable area, clear of the text.
        auto probe = [&](int index) {
            const QRect area = f.list.ItemGeometry(f.items[size_t(index)]).clickSelect;
            return pixelAt(image, QPoint(area.right() - 1, area.center().y()));
        };
        QCOMPARE(probe(2), background);
        QVERIFY(probe(1) != background);
        QVERIFY(probe(4) != background);
        QVERIFY(probe(4) != probe(1));
        // The band under the second group's caption starts in the band colour.
        const QRect cell = f.list.ItemRect(f.items[3]);
        const int headerTop = cell.top() - f.list.GroupHeaderHeight();
        bool band = false;
        for (int y = headerTop; y < cell.top(); ++y)
            band = band || pixelAt(image, QPoint(4, y)) == ColorToRGB(clBtnShadow);
        QVERIFY(band);
        // Leaving the list ends the hot look.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(f.viewport(), &leave);
        QVERIFY(!f.list.HotItem());
    }

    // MakeVisible scrolls to put an item at the top, or as little as needed.
    void makeVisible()
    {
        TFixture f({200}, QSize(300, 200));
        f.list.SetCellSize(elsReport, QSize(0, 20));
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        const int header = f.list.GroupHeaderHeight();
        QScrollBar *bar = f.list.verticalScrollBar();
        f.list.MakeVisible(f.items[150], emvTop);
        QCOMPARE(bar->value(), header + 150 * 20);
        f.list.MakeVisible(f.items[160], emvAuto);
        QCOMPARE(bar->value(), header + 161 * 20 - f.viewport()->height());
        const int kept = bar->value();
        f.list.MakeVisible(f.items[158], emvAuto);
        QCOMPARE(bar->value(), kept);
        f.list.MakeVisible(f.items[0], emvAuto);
        QCOMPARE(bar->value(), 0);
    }

    void swipeGlidesOnAfterRelease()
    {
        TFixture f({300});
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        QScrollBar *bar = f.list.verticalScrollBar();
        QVERIFY(bar->maximum() > 2000);
        QWidget *viewport = f.viewport();
        const QPoint from(150, 380);
        const QPoint finger(0, -320); // upwards
        qint64 pixels = 0;
        QVERIFY2(SwipeGlidesOn(
                     viewport, from, finger, [&] { return qint64(bar->value()); }, &pixels),
                 qPrintable(QString::number(pixels)));
        // A touch is no click: nothing got selected on the way.
        QCOMPARE(f.selection(), QString());
    }
};

QTEST_MAIN(TestEasyListview)
#include "tst_easylistview.moc"
