// The quick-locate drop-downs and the roll-down window, offscreen: keys and presses on the result
// list, the delayed remove, the relevance text, the star frame, placement and the reopen guard.
#include "panel/tfavlocatedropdownframe.h"
#include "panel/tfavstardropdownframe.h"
#include "panel/tzelvodropdownwindow.h"
#include "panel/tzelvofavs.h"

#include "foundation/settingsfolder.h"
#include "tests/common/temptree.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// One recorded call of the action handler. The item is null when the action concerns no entry; in
// the rows of keys_data, kind 0 opens an entry, 1 leaves the list upwards and 2 cancels.
struct TAction
{
    TZelvoFavItem *item;
    int kind;
};

} // namespace

class TstFavDropDowns : public QObject
{
    Q_OBJECT

private:
    // Declared before fFavs and so destroyed after it, which keeps the settings directory in place
    // for as long as the index lives.
    TempTree fSettings;
    std::unique_ptr<TZelvoFavs> fFavs;
    // The result of the one search in initTestCase. Tests name entries by their position here, so
    // they do not depend on which path ranks where. pressAndRemove leaves entry 2 marked as
    // removed, so a test that needs all four belongs before it.
    TZelvoFavItemList fFour;
    QWidget fWindow;

    // A frame showing four ranked results and recording each action.
    std::unique_ptr<TFavLocateDropDownFrame> frame(QList<TAction> &actions)
    {
        auto result = std::make_unique<TFavLocateDropDownFrame>(&fWindow);
        // The handler keeps a reference to the caller's list, so callers declare the list before
        // the frame and it outlives the frame.
        result->SetOnAction([&actions](QObject *, TZelvoFavItem *item, int kind) {
            actions << TAction{item, kind};
        });
        result->resize(400, 300);
        result->SetItems(fFour);
        result->show();
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fSettings.isValid());
        // Set before ResetProgramPaths and before the first index is created, so that neither
        // works with the user's own settings.
        qputenv("ZELVO_SETTINGS_DIR", fSettings.path().toUtf8());
        ResetProgramPaths();
        fFavs = std::make_unique<TZelvoFavs>(false);
        // All four paths contain "proj", which lets the single search below return every one of
        // them.
        for (const char *path : {"/w/proj", "/w/proj_a", "/w/x/proj", "/w/project"})
            fFavs->Append(QString::fromLatin1(path));
        QVERIFY(fFavs->Find(QStringLiteral("proj"), fFour));
        // Later tests index up to fFour[3]. A failure in initTestCase keeps Qt Test from running
        // them at all.
        QCOMPARE(fFour.size(), size_t(4));
        fWindow.resize(800, 600);
    }

    void frameHeightFollowsTheWindow()
    {
        TFavLocateDropDownFrame result(&fWindow);
        // Goes with the window height of 600 set in initTestCase: 420 is seven tenths of it.
        // Changing that size changes this number.
        QCOMPARE(result.height(), 420);
        result.SetItems(fFour);
        // Nobody selected a row here: SetItems itself has to leave the first one current, so that
        // Enter works at once.
        QCOMPARE(result.lbItems()->currentRow(), 0);
        QCOMPARE(result.lbItems()->sizeHintForRow(3), TFavLocateDropDownFrame::RowHeight);
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("startRow");
        QTest::addColumn<int>("expectedRow"); // -1: no entry, -2: no action
        QTest::addColumn<int>("expectedKind");
        QTest::newRow("Enter opens the selected row") << int(Qt::Key_Return) << 0 << 2 << 2 << 0;
        // Qt reports the keypad's Enter with KeypadModifier set, so a handler that asks for no
        // modifiers at all would miss it.
        QTest::newRow("keypad Enter")
            << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1 << 1 << 0;
        // Starts on row 2 and expects row 0: the digit picks the row, not the selection.
        QTest::newRow("Ctrl+1") << int(Qt::Key_1) << int(Qt::ControlModifier) << 2 << 0 << 0;
        QTest::newRow("Ctrl+4") << int(Qt::Key_4) << int(Qt::ControlModifier) << 0 << 3 << 0;
        // The digit 5 means row index 4, one past the last row, and must be ignored rather than
        // clamped.
        QTest::newRow("Ctrl+5 with four rows")
            << int(Qt::Key_5) << int(Qt::ControlModifier) << 0 << -2 << 0;
        QTest::newRow("2 without Ctrl") << int(Qt::Key_2) << 0 << 0 << -2 << 0;
        QTest::newRow("Ctrl+Shift+2")
            << int(Qt::Key_2) << int(Qt::ControlModifier | Qt::ShiftModifier) << 0 << -2 << 0;
        QTest::newRow("Up on the first row leaves") << int(Qt::Key_Up) << 0 << 0 << -1 << 1;
        // Only the absence of an action is checked here; the row that Up moves to is not compared.
        QTest::newRow("Up lower down moves") << int(Qt::Key_Up) << 0 << 2 << -2 << 0;
        QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << 0 << 3 << -1 << 2;
    }

    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, startRow);
        QFETCH(int, expectedRow);
        QFETCH(int, expectedKind);
        QList<TAction> actions;
        auto result = frame(actions);
        // Moves away from row 0, which SetItems selected, so that the start row is the one in the
        // data.
        result->lbItems()->setCurrentRow(startRow);
        QTest::keyClick(result->lbItems(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // The key event is delivered before keyClick returns, so an empty list is already final.
        // The expectedKind of these rows is never compared.
        if (expectedRow == -2) {
            QVERIFY(actions.isEmpty());
            return;
        }
        // Returns on a mismatch, so the lines below never index an empty list.
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions[0].item, expectedRow < 0 ? nullptr : fFour[size_t(expectedRow)]);
        QCOMPARE(actions[0].kind, expectedKind);
    }

    // No handler is set on this frame: keys and presses that would report an action must cope with
    // that and leave the rows alone.
    void withoutOnActionKeysDoNothing()
    {
        TFavLocateDropDownFrame result(&fWindow);
        result.SetItems(fFour);
        QTest::keyClick(result.lbItems(), Qt::Key_Return);
        QTest::keyClick(result.lbItems(), Qt::Key_Escape);
        QTest::mouseClick(result.lbItems()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(result.lbItems()->count(), 4);
    }

    // A press opens its row at once; a press on the remove button opens nothing, shows the row
    // pressed and drops that entry 100 ms later, even when the rows were refilled meanwhile.
    void pressAndRemove()
    {
        QList<TAction> actions;
        auto result = frame(actions);
        QListWidget *list = result->lbItems();
        const QRect second = list->visualItemRect(list->item(1));
        // A press without a release, so an action that waited for the full click would be missed
        // here.
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions[0].item, fFour[1]);
        QCOMPARE(actions[0].kind, 0);
        actions.clear();

        const QRect third = list->visualItemRect(list->item(2));
        // The corner is the remove button; above y + 10 the press still opens.
        QTest::mousePress(
            list->viewport(), Qt::LeftButton, {}, QPoint(third.right() - 8, third.top() + 5));
        QCOMPARE(actions.size(), 1);
        actions.clear();
        QTest::mousePress(
            list->viewport(), Qt::LeftButton, {}, QPoint(third.right() - 8, third.top() + 20));
        QVERIFY(actions.isEmpty());
        // Grabbed straight after the press, since the pressed colour has to show before the entry
        // goes. The sampled point lies near the left edge, away from the remove button.
        const QImage pressed = list->viewport()->grab().toImage();
        QCOMPARE(pressed.pixelColor(third.left() + 30, third.top() + 30), QColor(255, 170, 170));
        // Held by pointer because the row number is about to change.
        TZelvoFavItem *gone = fFour[2];
        QVERIFY(!gone->Removed());
        // Refilled before the delay ends: the entry moves to row 0.
        result->SetItems({gone, fFour[0], fFour[1]});
        // Runs the event loop until the delayed remove has fired, watching the entry itself and
        // not a row.
        QTRY_VERIFY(gone->Removed());
        // At the press the entry was in row 2, where fFour[1] is now. Removing by the remembered
        // row would drop fFour[1]; the two rows left show that the entry was followed instead.
        QCOMPARE(list->count(), 2);
        QCOMPARE(TFavLocateDropDownListBox::ItemOf(list->item(0)), fFour[0]);
        QCOMPARE(TFavLocateDropDownListBox::ItemOf(list->item(1)), fFour[1]);
        QVERIFY(actions.isEmpty());
    }

    // The percentages agree with a ratio of logarithms, not of ratings: ln 120 / ln 1200 = 4.787 /
    // 7.090 = 0.675, where the plain ratio would give 10%. Likewise ln 98 / ln 100 = 0.996.
    void relevanceText_data()
    {
        QTest::addColumn<int>("rating");
        QTest::addColumn<int>("top");
        QTest::addColumn<QString>("text");
        QTest::newRow("the top row") << 1200 << 1200 << "100.0%";
        QTest::newRow("120 under 1200") << 120 << 1200 << "67.5%";
        QTest::newRow("recent list row 0") << 100 << 100 << "100.0%";
        QTest::newRow("recent list row 2") << 98 << 100 << "99.6%";
        // ln 1 is 0, so the ratio would be 0 / 0 here; the text still has to be 100.0%.
        QTest::newRow("top rating 1") << 1 << 1 << "100.0%";
    }

    void relevanceText()
    {
        QFETCH(int, rating);
        QFETCH(int, top);
        QFETCH(QString, text);
        QCOMPARE(TFavLocateDropDownFrame::RelevanceText(rating, top), text);
    }

    // The stars and the tag edit: a click stores both at once, UpdateItem stores them again.
    void starFrame()
    {
        // An index of its own, so the shared entries stay untouched; it is declared before the
        // frame and outlives it.
        TZelvoFavs favs(false);
        TZelvoFavItem *item = favs.Append(QStringLiteral("/w/box"));
        item->SetStarred(5);
        item->SetTags(QStringLiteral("old"));
        TFavStarDropDownFrame stars;
        QCOMPARE(stars.size(), QSize(155, 60));
        QCOMPARE(stars.btnStar(4)->pos(), QPoint(91, 3));
        QCOMPARE(stars.edTag()->placeholderText(), QStringLiteral("Enter tag"));
        stars.SetItem(item);
        stars.Init();
        QCOMPARE(stars.Stars(), 5);
        QCOMPARE(stars.edTag()->text(), QStringLiteral("old"));

        // Changed before the click, so that one click has two values to store: 3 over 5 stars and
        // the new tags over "old".
        stars.edTag()->setText(QStringLiteral("Work home"));
        QTest::mouseClick(stars.btnStar(3), Qt::LeftButton);
        QCOMPARE(stars.Stars(), 3);
        QCOMPARE(item->Starred(), 3);
        QCOMPARE(item->Tags(), QStringLiteral("Work home"));
        // Stars are counted from 1, so with three stars number 3 is the last filled one and number
        // 4 the first empty one.
        QCOMPARE(stars.btnStar(3)->property("Filled").toBool(), true);
        QCOMPARE(stars.btnStar(4)->property("Filled").toBool(), false);

        stars.edTag()->clear();
        // No star is clicked this time, so UpdateItem alone has to carry the emptied text over,
        // and the three stars must survive it.
        stars.UpdateItem();
        QCOMPARE(item->Tags(), QString());
        QCOMPARE(item->Starred(), 3);
        TZelvoFavItemList found;
        // The path /w/box does not contain "work", so only the old tag could still match.
        QVERIFY(!favs.Find(QStringLiteral("work"), found));
    }

    // Offscreen there is no X server: the key cannot be registered and the index stays usable.
    void hotKeyWithoutX11()
    {
        TZelvoFavs favs(false);
        QVERIFY(!favs.RegHotKey(QStringLiteral("Ctrl+Alt+Space"), [] {}));
        QVERIFY(!favs.HotKeyRegistered());
        favs.Append(QStringLiteral("/w/still"));
        QVERIFY(favs.IsFav(QStringLiteral("/w/still")));
    }

    void placement_data()
    {
        QTest::addColumn<QPoint>("bottomLeft");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("expected");
        // A 768-pixel screen and a button 24 high.
        QTest::newRow("fits below")
            << QPoint(10, 100) << QSize(200, 250) << QRect(10, 100, 200, 250);
        // The lower edge is 518 + 250 = 768, exactly the screen height, which still counts as
        // fitting.
        QTest::newRow("just fits below")
            << QPoint(10, 518) << QSize(200, 250) << QRect(10, 518, 200, 250);
        // 700 + 250 passes 768. The button's top is at 700 - 24 = 676, and 676 - 250 = 426 puts
        // the window's lower edge there.
        QTest::newRow("near the bottom: above")
            << QPoint(10, 700) << QSize(200, 250) << QRect(10, 426, 200, 250);
        // Below there are 768 - 500 = 268 pixels, above 500 - 24 = 476. Neither holds 600, so the
        // larger side wins and the height is cut to it.
        QTest::newRow("neither, more room above")
            << QPoint(10, 500) << QSize(200, 600) << QRect(10, 0, 200, 476);
        // Here 468 pixels below beat 276 above, so the window stays below and is cut to 468.
        QTest::newRow("neither, more room below")
            << QPoint(10, 300) << QSize(200, 600) << QRect(10, 300, 200, 468);
    }

    void placement()
    {
        QFETCH(QPoint, bottomLeft);
        QFETCH(QSize, size);
        QFETCH(QRect, expected);
        QCOMPARE(TZelvoDropDownWindow::Placement(bottomLeft, 24, size, 768), expected);
    }

    // Rolled down under its button, opaque once shown; the deactivation rolls it up with the
    // focus back on the button, and for 100 ms a bar would not reopen it.
    void rollDownAndUp()
    {
        qint64 now = 5000;
        // Time stands still unless the test moves it, so the 100 ms guard can be checked to the
        // millisecond without waiting.
        TZelvoDropDownWindow::SetClock([&now] { return now; });
        QWidget bar;
        bar.setGeometry(50, 60, 300, 30);
        auto *button = new QToolButton(&bar);
        button->setGeometry(20, 3, 40, 24);
        button->setFocusPolicy(Qt::StrongFocus);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        TZelvoDropDownWindow window(&bar);
        // Only an address to recognise again: the test stores and compares it but never reads
        // through it.
        TZelvoFile *chosen = reinterpret_cast<TZelvoFile *>(&window);
        QList<TZelvoFile *> selected;
        window.SetOnItemSelected([&selected](TZelvoFile *item) { selected << item; });

        // Without a bar there is nothing to roll down from, and the call must leave the window
        // hidden.
        window.RollDown(nullptr, button, QPoint());
        QVERIFY(!window.isVisible());
        window.RollDown(&bar, button, QPoint(0, 120));
        QVERIFY(window.isVisible());
        // The width of 0 in the request is replaced by the button's 40, while the height of 120 is
        // taken as given.
        QCOMPARE(window.geometry(), QRect(button->mapToGlobal(QPoint(0, 24)), QSize(40, 120)));
        QCOMPARE(window.LastBlendValue(), quint8(0));
        QTRY_COMPARE(window.LastBlendValue(), quint8(255));

        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(&window, &deactivate);
        QVERIFY(!window.isVisible());
        QCOMPARE(window.HideTick(), 5000);
        QCOMPARE(window.LastBlendValue(), quint8(0));
        // A widget has the focus only while its window is active, which the platform may not
        // grant, so the check counts only for an active bar.
        QVERIFY(button->hasFocus() || !bar.isActiveWindow());
        QVERIFY(window.JustRolledUp());
        // The window was hidden at 5000: at 5099 the guard still holds, at 5100 it has ended.
        now += 99;
        QVERIFY(window.JustRolledUp());
        now += 1;
        QVERIFY(!window.JustRolledUp());

        // With no button the window takes the bar's width of 300, and an empty size gives the
        // default height.
        window.RollDown(&bar, nullptr, QPoint());
        QCOMPARE(window.size(), QSize(300, TZelvoDropDownWindow::DefaultHeight));
        window.ItemSelected(chosen);
        QVERIFY(!window.isVisible());
        // Exactly one entry, which also shows that the earlier roll-up by deactivation selected
        // nothing.
        QCOMPARE(selected, QList<TZelvoFile *>{chosen});
        // The clock is shared by the class and refers to the local variable now, so it is taken
        // out before that variable goes.
        TZelvoDropDownWindow::SetClock({});
    }
};

QTEST_MAIN(TstFavDropDowns)
#include "tst_favdropdowns.moc"
