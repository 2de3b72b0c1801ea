// The auto-complete popup without a user: what the list shows for a typed line (hierarchical
// items, the prefix, the supplier asked when nothing matches), how the window is sized and placed
// against the screen, and the combo box's own rules (item index, text, button width).
#include "controls/tautocompletecombo.h"
#include "controls/tautocompletecombopopup.h"
#include "controls/tautocompletepopup.h"
#include "controls/tfloatgridedit.h"
#include "controls/tlistbox2.h"

#include <QAccessible>
#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

TComboItems tanks()
{
    TComboItems items;
    for (const char *text : {"Tank2.Level", "Tank1.Temp", "Tank1.Level", "pump"})
        items.Add(QString::fromLatin1(text));
    return items;
}

} // namespace

class tst_AutoCompletePopup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filter_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<qint64>>("numbers");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("partial");
        const QStringList all{"pump", "Tank1.Level", "Tank1.Temp", "Tank2.Level"};
        QTest::newRow("nothing typed") << "" << all << QList<qint64>{3, 2, 1, 0} << "" << false;
        // The first item giving an entry lends it its number.
        QTest::newRow("first level")
            << "Ta" << QStringList{"Tank1", "Tank2"} << QList<qint64>{1, 0} << "" << true;
        QTest::newRow("other case")
            << "tANK" << QStringList{"Tank1", "Tank2"} << QList<qint64>{1, 0} << "" << true;
        QTest::newRow("below a separator")
            << "Tank1." << QStringList{"Level", "Temp"} << QList<qint64>{2, 1} << "Tank1." << true;
        QTest::newRow("inside a segment")
            << "Tank1.Te" << QStringList{"Temp"} << QList<qint64>{1} << "Tank1." << true;
        QTest::newRow("an exact item")
            << "Tank1.Temp" << all << QList<qint64>{3, 2, 1, 0} << "" << false;
        QTest::newRow("no match") << "x" << QStringList() << QList<qint64>() << "" << true;
    }

    void filter()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, texts);
        QFETCH(QList<qint64>, numbers);
        QFETCH(QString, prefix);
        QFETCH(bool, partial);
        const TAutoCompleteFilter result = FilterAutoCompleteItems(tanks(), line, ".");
        QCOMPARE(result.texts, texts);
        QCOMPARE(QList<qint64>(result.objects.begin(), result.objects.end()), numbers);
        QCOMPARE(result.prefix, prefix);
        QCOMPARE(result.partial, partial);
    }

    // Entries differing only in case appear once, sorted without regard to case; more than
    // one separator character may be given.
    void filterUniqueAndSeparators()
    {
        TComboItems items;
        for (const char *text : {"b/x", "B/y", "a:z", "A:w", "c"})
            items.Add(QString::fromLatin1(text));
        const TAutoCompleteFilter top = FilterAutoCompleteItems(items, "", "/:");
        QCOMPARE(top.texts.size(), 5);
        const TAutoCompleteFilter first = FilterAutoCompleteItems(items, "a", "/:");
        QCOMPARE(first.texts, QStringList{"a"});
        QCOMPARE(first.objects.front(), qint64(2));
        const TAutoCompleteFilter second = FilterAutoCompleteItems(items, "B/", "/:");
        QCOMPARE(second.texts, (QStringList{"x", "y"}));
        QCOMPARE(second.prefix, QStringLiteral("B/"));
    }

    // When nothing matches the supplier is asked with the line; it may move the prefix, and
    // what it supplies is narrowed to the rest of the line after that prefix.
    void supplierWhenNothingMatches()
    {
        QWidget owner;
        TAutoCompletePopup popup(&owner);
        popup.Items() = tanks();
        QStringList asked;
        popup.SetOnGetItems(
            [&](QObject *sender, const QString &line, TComboItems &items, QString &prefix) {
                QCOMPARE(sender, &popup);
                asked.append(line);
                prefix = QStringLiteral("Valve.");
                for (const char *text : {"open", "Opening", "closed"})
                    items.Add(QString::fromLatin1(text), 70);
            });
        popup.FilterItems(QStringLiteral("Valve. op"));
        QCOMPARE(asked, QStringList{"Valve. op"});
        QCOMPARE(popup.Prefix(), QStringLiteral("Valve."));
        QCOMPARE(popup.ListTexts(), (QStringList{"open", "Opening"}));
        QCOMPARE(popup.ListBox->Objects(1), qint64(70));
        // A match among the items asks nobody.
        popup.FilterItems(QStringLiteral("Ta"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(popup.ListTexts(), (QStringList{"Tank1", "Tank2"}));
        QVERIFY(popup.AnyItemContains(QStringLiteral("1.tE")));
        QVERIFY(popup.AnyItemContains(QString()));
        QVERIFY(!popup.AnyItemContains(QStringLiteral("valve")));
    }

    // Thirty items: twenty rows and a scroll bar; never wider than 200 unless the owner is, never
    // narrower than the owner; below the owner with the header over it.
    void boundsDownwards()
    {
        QWidget owner;
        TAutoCompletePopup popup(&owner);
        for (int i = 0; i < 30; ++i)
            popup.Items().Add(QStringLiteral("A rather long entry name number %1").arg(i));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        popup.AutoCompleteRect = QRect(area.left() + 20, area.top() + 20, 90, 21);
        popup.Open();
        QVERIFY(popup.isVisible());
        QVERIFY(!popup.OpensUpwards());
        const int row = popup.ItemHeight();
        QCOMPARE(row, 20);
        QCOMPARE(popup.height(), 20 * row + 20 + 4);
        QCOMPARE(popup.geometry().topLeft(), popup.AutoCompleteRect.topLeft());
        QCOMPARE(popup.width(), 200);
        QCOMPARE(popup.Header->geometry().top(), 0);
        QVERIFY(popup.ListBox->verticalScrollBar()->isVisible());
        QCOMPARE(popup.ListBox->count(), 30);
        popup.hide();
        // A wide owner: the popup is as wide as the owner.
        popup.AutoCompleteRect = QRect(area.left() + 20, area.top() + 20, 260, 21);
        popup.Open();
        QCOMPARE(popup.width(), 260);
        popup.hide();
        // Few short items: the list shrinks to them, the width to the owner's.
        popup.Items().Clear();
        popup.Items().Add(QStringLiteral("a"));
        popup.Items().Add(QStringLiteral("b"));
        popup.AutoCompleteRect = QRect(area.left() + 20, area.top() + 20, 90, 21);
        popup.Open();
        QCOMPARE(popup.height(), 2 * row + 20 + 4);
        QCOMPARE(popup.width(), 90);
        QVERIFY(!popup.ListBox->verticalScrollBar()->isVisible());
    }

    // Near the bottom of the work area it opens upwards, the header at the bottom over the
    // owner; the window never grows past the height it opened with.
    void boundsUpwards()
    {
        QWidget owner;
        TAutoCompletePopup popup(&owner);
        for (int i = 0; i < 10; ++i)
            popup.Items().Add(QStringLiteral("Tank%1.Level").arg(i));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect ownerArea(area.left() + 30, area.bottom() - 40, 120, 21);
        popup.AutoCompleteRect = ownerArea;
        popup.Open();
        QVERIFY(popup.OpensUpwards());
        const int bottom = popup.geometry().top() + popup.height();
        QCOMPARE(bottom, ownerArea.top() + ownerArea.height());
        QCOMPARE(popup.Header->geometry().bottom(), popup.height() - 1);
        QCOMPARE(popup.height(), 10 * 20 + 20 + 4);
        // Narrowing keeps the header over the owner.
        popup.UpdateList(QStringLiteral("Tank3"));
        QCOMPARE(popup.ListTexts(), QStringList{"Tank3"});
        QCOMPARE(popup.geometry().top() + popup.height(), ownerArea.top() + ownerArea.height());
        QCOMPARE(popup.height(), 20 + 20 + 4);
        popup.UpdateList(QString());
        QCOMPARE(popup.height(), 10 * 20 + 20 + 4);
    }

    // UpdateList selects the first entry that starts with what follows the prefix, and shows
    // the text in the edit field.
    void updateListSelects()
    {
        QWidget owner;
        TAutoCompletePopup popup(&owner);
        popup.Items() = tanks();
        popup.UpdateList(QStringLiteral("Tank1.Te"));
        QCOMPARE(popup.ListTexts(), QStringList{"Temp"});
        QCOMPARE(popup.GetSelectedObject(), 1);
        popup.UpdateList(QStringLiteral("Tank1."));
        QCOMPARE(popup.GetSelectedObject(), 2); // "Level", the first entry
        popup.UpdateList(QStringLiteral("zzz"));
        QCOMPARE(popup.ListBox->count(), 0);
        QCOMPARE(popup.GetSelectedObject(), -1);
    }

    void comboDefaults()
    {
        TAutoCompleteCombo combo;
        QCOMPARE(combo.ItemIndex(), -1);
        QCOMPARE(combo.Text(), QString());
        QCOMPARE(combo.ListType(), ltEditor);
        QCOMPARE(combo.AutoCompleteChars(), QStringLiteral("."));
        QVERIFY(combo.AutoAdjustWidth());
        QCOMPARE(combo.AutoComplete()->Combo, &combo);
        combo.show();
        combo.setGeometry(0, 0, 120, 22);
        QCOMPARE(combo.BtnPaintBox->width(), 21);
        combo.setGeometry(0, 0, 120, 30);
        QCOMPARE(combo.BtnPaintBox->width(), 29);
        QCOMPARE(combo.EdtPaintBox->width(), 120 - 29);
        combo.SetItemHeigth(17);
        QCOMPARE(combo.ItemHeigth(), 17);
        // A new combo's text area shows nothing: only the background is drawn.
        combo.Items().Add(QStringLiteral("WWWWWW"));
        combo.SetText(QStringLiteral("WWWWWW"));
        const QImage picture = combo.EdtPaintBox->grab().toImage();
        const QRgb base = picture.pixel(picture.width() / 2, 2);
        for (int x = 3; x < picture.width() - 1; ++x)
            QCOMPARE(picture.pixel(x, picture.height() / 2), base);
    }

    void comboItemIndexOnFixedList()
    {
        TAutoCompleteCombo combo;
        combo.SetListType(ltFixed);
        for (int i = 0; i < 5; ++i)
            combo.Items().Add(QStringLiteral("Entry %1").arg(i));
        QSignalSpy spy(&combo, &TAutoCompleteCombo::OnChange);
        combo.SetItemIndex(3);
        QCOMPARE(combo.Text(), QStringLiteral("Entry 3"));
        combo.SetItemIndex(7);
        QCOMPARE(combo.ItemIndex(), 7);
        QCOMPARE(combo.Text(), QString());
        QCOMPARE(spy.count(), 0);
        // An editor combo keeps its text.
        combo.SetListType(ltEditor);
        combo.SetText(QStringLiteral("typed"));
        combo.SetItemIndex(2);
        QCOMPARE(combo.Text(), QStringLiteral("typed"));
        QCOMPARE(spy.count(), 0);
    }

    // Choosing in the popup: ItemIndex and Text are set when OnChange comes, once.
    void comboChoiceReportedOnce()
    {
        TAutoCompleteCombo combo;
        combo.Items() = tanks();
        combo.show();
        QList<QPair<int, QString>> seen;
        connect(&combo, &TAutoCompleteCombo::OnChange, this, [&] {
            seen.append({combo.ItemIndex(), combo.Text()});
        });
        combo.DropDown();
        TAutoCompleteComboPopup *popup = combo.AutoComplete();
        QVERIFY(popup->isVisible());
        QTest::keyClicks(popup->Editor, QStringLiteral("Tank1."));
        QCOMPARE(popup->ListTexts(), (QStringList{"Level", "Temp"}));
        QTest::keyClick(popup->Editor, Qt::Key_Down);
        QTest::keyClick(popup->Editor, Qt::Key_Right);
        QCOMPARE(popup->Editor->text(), QStringLiteral("Tank1.Temp"));
        QTest::keyClick(popup->Editor, Qt::Key_Return);
        QVERIFY(!popup->isVisible());
        QCOMPARE(seen, (QList<QPair<int, QString>>{{1, QStringLiteral("Tank1.Temp")}}));
    }

    // The combo as a screen reader sees it.
    void comboAccessible()
    {
        TAutoCompleteCombo combo;
        combo.Items() = tanks();
        combo.SetText(QStringLiteral("pump"));
        combo.show();
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&combo);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::ComboBox);
        QCOMPARE(face->text(QAccessible::Value), QStringLiteral("pump"));
        QAccessibleActionInterface *actions = face->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(combo.DroppedDown());
        combo.AutoComplete()->hide();
    }
};

QTEST_MAIN(tst_AutoCompletePopup)
#include "tst_autocompletepopup.moc"
