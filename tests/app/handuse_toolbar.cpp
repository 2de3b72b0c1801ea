// The bars' customisation and the command help as a user meets them in the real window: a right
// click on a bar offers "Customize...", a command is dragged from the dialog onto a bar, a link is
// dragged off its bar, a click on a bar button while customising runs nothing, the layout is as
// left after a restart, and a bar of the user's own is made, renamed and deleted. F1 opens the
// help browser with the focus in its search field; typing filters the entries; an entry's button
// runs its command; the wheel scrolls; Escape closes. With ZELVO_SHOTS_DIR set, pictures of the
// All commands page and of the browser are saved there.
#include "tests/app/handuse.h"

#include "controls/taerobutton.h"
#include "mainwindow/tzelvomaincommands.h"
#include "mainwindow/tzelvomainform.h"
#include "panel/tzelvolistview.h"
#include "tools/toolbar/tzelvobarcustomizationform.h"
#include "tools/toolbar/tzelvotoolswiki.h"
#include "tools/tzelvobarcontrol.h"
#include "tools/tzelvobarmanager.h"

#include "tests/common/temptree.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using namespace HandUse;

namespace {

// Names in the order of the links, so that an index in the result is also the index for LinkWidget
// and SelectedLink.
QStringList namesOf(const TZelvoBar *bar)
{
    QStringList names;
    for (const TZelvoItemLink &link : bar->ItemLinks().List())
        names << link.Item->Name();
    return names;
}

QPoint centre(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// Qt Test runs the slots in the order they are declared, and they share one tree and one form.
// customiseByHand replaces that form by a restarted one, so the tests after it work on the
// restored layout.
class TToolbarUseTests : public QObject
{
    Q_OBJECT

    TempTree fTree;
    std::unique_ptr<TZelvoMainForm> fForm;

    // Asked for through the form each time; a pointer kept over the restart would belong to the
    // form that was closed.
    TZelvoBarManager *manager() const { return fForm->Commands()->Manager(); }
    TZelvoBar *bar(const char *name) const { return manager()->BarByName(QLatin1String(name)); }

    // Both starts use the same two folders. The kind of start is what differs: First for the
    // opening one, Restored to see what the closed form left behind.
    void open(TStart start)
    {
        fForm = OpenForm(
            fTree.path(QStringLiteral("left")), fTree.path(QStringLiteral("right")), start);
    }

    // Right click on the bar, then "Customize..." in the pop-up: the dialog, active.
    TZelvoBarCustomizationForm *customise(TZelvoBar *onBar)
    {
        TZelvoBarControl *control = onBar->Control();
        // Button 3 is the right one. The point is six pixels in from the bar's right end, at mid
        // height.
        if (!Click(control->mapToGlobal(QPoint(control->width() - 6, control->height() / 2)), 3))
            return nullptr;
        QMenu *menu = nullptr;
        if (!WaitFor([&menu] {
                menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                return menu && menu->isVisible();
            }))
            return nullptr;
        // Found by object name, then held to its text as well, so a renamed entry fails here and
        // not further on.
        QAction *customize = menu->findChild<QAction *>(QStringLiteral("Customize"));
        if (!customize || customize->text() != QStringLiteral("&Customize..."))
            return nullptr;
        if (!Click(menu->mapToGlobal(menu->actionGeometry(customize).center())))
            return nullptr;
        TZelvoBarCustomizationForm *dialog = nullptr;
        // Asks for the form anew on each try. The pointer stays null if the dialog never opens,
        // and the callers check for that.
        WaitFor([&dialog] {
            dialog = TZelvoBarCustomizationForm::OpenForm();
            return dialog && QApplication::activeWindow() == dialog;
        });
        return dialog;
    }

    // The place of the tab follows from the page's index, so the order of the pages may change.
    // Waiting for the page to be current keeps the next click from landing on the old one.
    bool clickTab(QTabWidget *pages, QWidget *page)
    {
        QTabBar *tabs = pages->tabBar();
        const QRect rect = tabs->tabRect(pages->indexOf(page));
        return Click(tabs->mapToGlobal(rect.center()))
               && WaitFor([pages, page] { return pages->currentWidget() == page; });
    }

    // Types into the program's line input dialog and confirms.
    static bool answerInput(const QString &text, const std::function<bool()> &act)
    {
        // The helper is set up before act is called, because the click in act opens a modal dialog
        // that has to be answered from inside its own loop.
        bool typed = false;
        TInDialog steps([&](QDialog *dialog) {
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("Edit"));
            // The edit must have the focus already, as a user would start typing at once. Failing
            // that, the dialog is rejected so that its loop ends and the test can report the
            // failure.
            if (!edit || !HasFocusWithin(edit)) {
                dialog->reject();
                return;
            }
            typed = Keys({QStringLiteral("ctrl+a")}) && Type(text, 10)
                    && Keys({QStringLiteral("Return")});
            if (!typed)
                dialog->reject();
        });
        // The order counts: act brings the dialog up, and only after it can Ran() and typed say
        // anything.
        return act() && steps.Ran() && typed;
    }

private slots:
    void initTestCase()
    {
        fTree.file(QStringLiteral("left/a.txt"), "a");
        fTree.folder(QStringLiteral("right"));
        open(TStart::First);
        QVERIFY(fForm);
    }
    void cleanupTestCase() { CloseForm(fForm); }

    void customiseByHand()
    {
        TZelvoBar *standard = bar("BarStandard");
        QVERIFY(standard && standard->Control() && standard->Control()->isVisible());
        // The layout to start from. The three checks below make sure that the later changes can be
        // seen: btnClipBox holds the third place, Copy is not on the bar and Synchronize is.
        const QStringList design = namesOf(standard);
        // Places count from 0, so 2 is the third. On a shorter list value() gives an empty string,
        // which fails the comparison where an index access would assert.
        QCOMPARE(design.value(2), QStringLiteral("btnClipBox"));
        QVERIFY(!design.contains(QStringLiteral("btnCopyFiles")));
        QVERIFY(design.contains(QStringLiteral("btnSync")));

        TZelvoBarCustomizationForm *dialog = customise(standard);
        QVERIFY(dialog);
        QVERIFY(manager()->Customizing());

        // A click on a bar button selects it and runs nothing.
        QStringList clicked;
        const auto record = connect(manager(),
                                    &TZelvoBarManager::itemClicked,
                                    this,
                                    [&clicked](TZelvoBarItem *item) { clicked << item->Name(); });
        // The manager and this object both live on after the test, so without the guard a later
        // click would write to a list that is gone.
        const auto unrecord = qScopeGuard([record] { disconnect(record); });
        // As a hand would: once the menu has gone and the dialog is up.
        QVERIFY(WaitFor([] { return !QApplication::activePopupWidget(); }));
        QVERIFY(Settle());
        // On the button where it is shown now, with nothing of ours over it: customising builds
        // the bars anew (empty ones show), so where the button was may hold something else.
        QPoint onButton;
        // The widget is fetched again on every try because a rebuild replaces it. A child of the
        // button counts as the button, as widgetAt gives the innermost widget.
        QVERIFY(WaitFor([&] {
            QWidget *button = standard->LinkWidget(1);
            onButton = centre(button);
            QWidget *there = QApplication::widgetAt(onButton);
            return there && (there == button || button->isAncestorOf(there));
        }));
        QVERIFY(Click(onButton));
        QVERIFY(Settle());
        QVERIFY(clicked.isEmpty());
        QCOMPARE(manager()->SelectedBar(), standard);
        // The same place as in LinkWidget(1) above, so the click selected the button it was aimed
        // at.
        QCOMPARE(manager()->SelectedLink(), 1);

        // Copy, dragged from the Commands page to the third place of the standard bar.
        QVERIFY(clickTab(dialog->PageControl, dialog->tsItems));
        QListWidget *categories = dialog->lbCategories;
        QVERIFY(Click(categories->viewport()->mapToGlobal(
            categories->visualItemRect(categories->item(1)).center())));
        QListWidget *items = dialog->lbItems;
        QListWidgetItem *copy = nullptr;
        // The items are filled in after the category is clicked, hence the wait. The exact match
        // keeps out other commands whose captions merely contain Copy.
        QVERIFY(WaitFor([&] {
            const QList<QListWidgetItem *> found
                = items->findItems(QStringLiteral("Copy"), Qt::MatchExactly);
            copy = found.isEmpty() ? nullptr : found.first();
            return copy != nullptr;
        }));
        // The caption is only what the user reads; the item's data names the command, so this
        // proves that the right one will be dragged.
        QCOMPARE(copy->data(Qt::UserRole).toString(), QStringLiteral("btnCopyFiles"));
        // An item outside the view has no usable place on the screen, so it is scrolled in and
        // settled before its rectangle is read.
        items->scrollToItem(copy);
        QVERIFY(Settle());
        const QPoint from = items->viewport()->mapToGlobal(items->visualItemRect(copy).center());
        QWidget *third = standard->LinkWidget(2);
        // Three pixels into the third button, near its left edge, so the drop goes in front of it:
        // Copy takes place 2 and btnClipBox moves on to 3.
        const QPoint to = third->mapToGlobal(QPoint(3, third->height() / 2));
        QVERIFY(Drag(from, to));
        QVERIFY(WaitFor([&] { return namesOf(standard).value(2) == u"btnCopyFiles"; }));
        // One more than before shows that Copy was put in between and took no other button's
        // place.
        QCOMPARE(namesOf(standard).size(), design.size() + 1);

        // Synchronize, dragged off every bar onto the dialog, leaves the bar.
        const int sync = namesOf(standard).indexOf(QStringLiteral("btnSync"));
        QVERIFY(sync >= 0);
        // The index was looked up after Copy came in, which may have moved Synchronize along by
        // one.
        QWidget *syncButton = standard->LinkWidget(sync);
        QVERIFY(syncButton && syncButton->isVisible());
        const QPoint off = centre(dialog->LabelCategories);
        // The label is a place that belongs to no bar. The check makes sure nothing lies over it,
        // since a bar there would take the drop and the command would not leave.
        QVERIFY2(QApplication::widgetAt(off) == dialog->LabelCategories,
                 qPrintable(QApplication::widgetAt(off)
                                ? QApplication::widgetAt(off)->metaObject()->className()
                                : QString("nothing")));
        QVERIFY(Drag(centre(syncButton), off));
        QVERIFY2(WaitFor([&] { return !namesOf(standard).contains(QStringLiteral("btnSync")); }),
                 qPrintable(namesOf(standard).join(u' ')));
        // Still empty after two drags, so neither the press nor the release on a button ran its
        // command.
        QVERIFY(clicked.isEmpty());

        QVERIFY(clickTab(dialog->PageControl, dialog->tsCommands));
        const QString shots = qEnvironmentVariable("ZELVO_SHOTS_DIR");
        if (!shots.isEmpty()) {
            dialog->LAllCommands->setCurrentRow(
                dialog->AllCommandsRow(QStringLiteral("btnCopyFiles")));
            QVERIFY(Settle());
            QVERIFY(dialog->grab().save(QDir(shots).filePath(QStringLiteral("allcommands.png"))));
        }

        // Escape closes the dialog and ends the mode; the state is saved.
        QVERIFY(Keys({QStringLiteral("Escape")}));
        QVERIFY(WaitFor([] { return TZelvoBarCustomizationForm::OpenForm() == nullptr; }));
        QVERIFY(!manager()->Customizing());
        // Read after the dialog has closed, so it is the layout that the restarted program has to
        // show.
        const QStringList left = namesOf(standard);

        CloseForm(fForm);
        open(TStart::Restored);
        QVERIFY(fForm);
        // The bar is looked up again by name because the pointer in standard belonged to the
        // closed form.
        QCOMPARE(namesOf(bar("BarStandard")), left);
    }

    void userBarMadeRenamedDeleted()
    {
        TZelvoBarCustomizationForm *dialog = customise(bar("BarStandard"));
        QVERIFY(dialog);
        QVERIFY(clickTab(dialog->PageControl, dialog->tsToolbars));
        // A new bar goes to the end, so the old count is also its index: with five bars before,
        // the new one is Bar(5).
        const int bars = manager()->BarCount();
        QVERIFY(answerInput(QStringLiteral("My tools"),
                            [&] { return Click(centre(dialog->BBarNew)); }));
        QVERIFY(WaitFor([&] { return manager()->BarCount() == bars + 1; }));
        TZelvoBar *mine = manager()->Bar(bars);
        QCOMPARE(mine->Caption(), QStringLiteral("My tools"));
        // Rename and Delete are clicked without picking a row first, so the new bar has to be the
        // current one in the list by then.
        QVERIFY(WaitFor([&] {
            return dialog->lbBarsList->currentItem()
                   && dialog->lbBarsList->currentItem()->text() == u"My tools";
        }));
        QVERIFY(answerInput(QStringLiteral("Renamed"),
                            [&] { return Click(centre(dialog->BBarRename)); }));
        QVERIFY(WaitFor([&] { return mine->Caption() == u"Renamed"; }));
        QVERIFY(Click(centre(dialog->BBarDelete)));
        // Back to the old count; the pointer in mine is not used from here on.
        QVERIFY(WaitFor([&] { return manager()->BarCount() == bars; }));
        QVERIFY(Click(centre(dialog->BClose)));
        QVERIFY(WaitFor([] { return TZelvoBarCustomizationForm::OpenForm() == nullptr; }));
    }

    void helpBrowser()
    {
        TZelvoListView *list = fForm->List(0);
        // A click near the bottom of the list, eight pixels above its edge, puts the focus in the
        // panel before F1 is pressed.
        QVERIFY(Click(list->viewport()->mapToGlobal(
            QPoint(list->viewport()->width() / 2, list->viewport()->height() - 8))));
        QVERIFY(Keys({QStringLiteral("F1")}));
        TZelvoToolsWiki *browser = nullptr;
        // The browser is recognised as the active window, so the wait covers both its opening and
        // its getting the keyboard.
        QVERIFY(WaitFor([&browser] {
            browser = qobject_cast<TZelvoToolsWiki *>(QApplication::activeWindow());
            return browser != nullptr;
        }));
        QVERIFY(WaitFor([browser] { return HasFocusWithin(browser->EdSearch); }));
        const int all = browser->Count();
        // A lower bound and not an exact number, so adding a command does not break the test while
        // a list left mostly empty still does.
        QVERIFY(all > 70);
        QVERIFY(WaitFor([browser, all] { return browser->VisibleCount() == all; }));

        // The wheel scrolls the list.
        QScrollBar *scroll = browser->ScrollBox1->verticalScrollBar();
        // The list must start at the top, otherwise a value above 0 would not show that the wheel
        // moved it.
        QCOMPARE(scroll->value(), 0);
        // Button 5 is one notch of the wheel downwards in X.
        QVERIFY(Xdo({QStringLiteral("mousemove"),
                     QString::number(centre(browser->ScrollBox1).x()),
                     QString::number(centre(browser->ScrollBox1).y()),
                     QStringLiteral("click"),
                     QStringLiteral("5")}));
        QVERIFY(WaitFor([scroll] { return scroll->value() > 0; }));
        // Back to the top, so the filtering below starts from the same position as a fresh
        // browser.
        scroll->setValue(0);

        QVERIFY(Click(centre(browser->EdSearch)));
        QVERIFY(Type(QStringLiteral("copy"), 30));
        // Less than all but more than none: the first shows that the filter has acted, the second
        // that it did not hide everything.
        QVERIFY(WaitFor([browser, all] {
            return browser->VisibleCount() > 0 && browser->VisibleCount() < all;
        }));
        // Checks both directions: an entry is shown exactly when its tags contain the typed text,
        // whatever the case.
        for (int i = 0; i < browser->Count(); ++i) {
            const TZelvoToolWiki *entry = browser->GetItem(i);
            QCOMPARE(!entry->isHidden(), entry->Tags().contains(u"copy", Qt::CaseInsensitive));
        }
        const QString shots = qEnvironmentVariable("ZELVO_SHOTS_DIR");
        if (!shots.isEmpty())
            QVERIFY(browser->grab().save(QDir(shots).filePath(QStringLiteral("helpbrowser.png"))));

        // Refresh's button runs Refresh.
        QVERIFY(Keys({QStringLiteral("ctrl+a")}));
        // The name of the command itself works as a search text and narrows the list to a single
        // entry, which the loop below then picks out.
        QVERIFY(Type(QStringLiteral("btnRefresh"), 20));
        QVERIFY(WaitFor([browser] { return browser->VisibleCount() == 1; }));
        TZelvoToolWiki *refresh = nullptr;
        for (int i = 0; i < browser->Count(); ++i) {
            if (!browser->GetItem(i)->isHidden())
                refresh = browser->GetItem(i);
        }
        QVERIFY(refresh && refresh->WikiName == u"Refresh");
        QStringList clicked;
        const auto record = connect(manager(),
                                    &TZelvoBarManager::itemClicked,
                                    this,
                                    [&clicked](TZelvoBarItem *item) { clicked << item->Name(); });
        QVERIFY(Click(centre(refresh->Button())));
        // The whole list is compared, so a command run twice or another one run along with it
        // would fail.
        QVERIFY(WaitFor([&clicked] { return clicked == QStringList{"btnRefresh"}; }));
        disconnect(record);

        // Turns null when the browser is destroyed, which is how the closing is noticed at the end
        // without touching the old pointer.
        QPointer<TZelvoToolsWiki> guard(browser);
        // Running a command may move the activation, and Escape goes to the active window, so the
        // browser has to be in front again first.
        QVERIFY(WaitFor([guard] { return guard && QApplication::activeWindow() == guard; }));
        QVERIFY(Keys({QStringLiteral("Escape")}));
        QVERIFY(WaitFor([guard] { return guard.isNull(); }));
    }
};

} // namespace

// The class is in the unnamed namespace, so this function is the one way for other code to get an
// instance.
std::unique_ptr<QObject> NewToolbarUseTests()
{
    return std::make_unique<TToolbarUseTests>();
}

#include "handuse_toolbar.moc"
