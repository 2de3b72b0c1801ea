// The selection bar and the drive chooser as a user meets them in the real window: the filter's
// pop-ups keep the bar open, a click in the list applies and closes it, Select group from the
// menu and from its action button, the offered mask replaced by what is typed and a mask that
// matches nothing told; the chooser on the active side's key or the other, its
// selection under a resting pointer, a click in the list and the list menu's "Drives" item.
// With ZELVO_SHOTS_DIR set, a picture of the chooser over the list is saved there.
#include "tests/app/handuse.h"

#include "controls/taerobutton.h"
#include "filesystem/tzelvofile.h"
#include "foundation/languages.h"
#include "foundation/ui/twidemessageform.h"
#include "mainwindow/tzelvomainform.h"
#include "operations/ui/tfilterframe.h"
#include "panel/teasyheader.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "tools/tzelvodriveselecttool.h"
#include "tools/tzelvodriveselecttoolframe.h"
#include "tools/tzelvoselecttool.h"
#include "tools/tzelvoselecttoolframe.h"

#include "tests/common/temptree.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

using namespace HandUse;

namespace {

// "Select group...", as the menu shows it.
constexpr int kSelectGroupText = 40636;
// The main menu's "Select".
constexpr int kSelectMenuText = 40817;

QPoint centerOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// The menu open now; null when none.
QMenu *openMenu()
{
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

// Clicks the action of the open menu, once it is open.
bool clickMenuAction(const std::function<bool(const QAction *)> &which)
{
    if (!WaitFor([] { return openMenu() != nullptr; }))
        return false;
    QMenu *menu = openMenu();
    for (QAction *action : menu->actions()) {
        if (which(action))
            return Click(menu->mapToGlobal(menu->actionGeometry(action).center()));
    }
    return false;
}

class TSelectToolsUseTests : public QObject
{
    Q_OBJECT

    TempTree fTree;
    std::unique_ptr<TZelvoMainForm> fForm;

    TZelvoSelectTool *selectTool(int side) const
    {
        return fForm->Panel(side)->Tools().LocateToolFrame<TZelvoSelectTool>();
    }
    TZelvoDriveSelectTool *chooser(int side) const
    {
        return fForm->Panel(side)->Tools().LocateToolFrame<TZelvoDriveSelectTool>();
    }
    // The side active and its list focused, nothing marked.
    bool focusSide(int side)
    {
        TZelvoListView *list = fForm->List(side);
        // Beside the items: a click on the focused item would start renaming it.
        if (!Click(emptyListPoint(side))
            || !WaitFor([&] { return fForm->ActivePanel() == fForm->Panel(side); }))
            return false;
        fForm->Panel(side)->SelectAction(2);
        return Settle() && SelectedNames(list).isEmpty() && HasFocusWithin(list);
    }
    // Below the last row: a click there lands in the list, beside any item and the chooser.
    QPoint emptyListPoint(int side) const
    {
        const QWidget *viewport = fForm->List(side)->viewport();
        return viewport->mapToGlobal(QPoint(viewport->width() / 2, viewport->height() - 8));
    }

private slots:
    void initTestCase()
    {
        for (const char *name : {"a.txt", "b.txt", "c.md", "d.TXT"})
            fTree.file(QStringLiteral("left/") + QLatin1String(name), "x");
        fTree.file(QStringLiteral("right/r.txt"), "r");
        fForm = OpenForm(fTree.path(QStringLiteral("left")), fTree.path(QStringLiteral("right")));
        QVERIFY(fForm);
    }
    void cleanupTestCase() { CloseForm(fForm); }
    void cleanup()
    {
        for (int side = 0; side < 2; ++side) {
            if (TZelvoSelectTool *tool = selectTool(side))
                tool->CloseFrame(true);
            if (TZelvoDriveSelectTool *tool = chooser(side))
                tool->CloseFrame(true);
        }
    }

    // The filter's date picker and a combo's list are pop-ups of the bar: the bar stays open,
    // the focus comes back into it. A click in the list is leaving the bar: it applies (the
    // click itself with Ctrl only adds its item) and closes.
    void selectBarLeaving_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("date picker") << "date";
        QTest::newRow("combo list") << "combo";
        QTest::newRow("click in the list") << "list";
    }
    void selectBarLeaving()
    {
        QFETCH(QString, how);
        QVERIFY(focusSide(0));
        QVERIFY(Keys({QStringLiteral("KP_Add")}));
        QVERIFY(WaitFor([this] { return selectTool(0) != nullptr; }));
        TZelvoSelectToolFrame *frame = selectTool(0)->Frame();
        QVERIFY(WaitFor([&] { return HasFocusWithin(frame); }));
        QVERIFY(Keys({QStringLiteral("ctrl+a")}));
        QVERIFY(Type(QStringLiteral("*.txt"), 30));
        QVERIFY(Settle());
        QCOMPARE(frame->edtLocate()->text(), QStringLiteral("*.txt"));

        if (how == u"list") {
            QVERIFY(Click(ItemPoint(fForm->List(0), QStringLiteral("c.md")), 1, {"ctrl"}));
            QVERIFY(WaitFor([this] { return selectTool(0) == nullptr; }));
            QVERIFY(Settle());
            QCOMPARE(SelectedNames(fForm->List(0)),
                     (QStringList{"a.txt", "b.txt", "c.md", "d.TXT"}));
            return;
        }
        QVERIFY(Keys({QStringLiteral("ctrl+KP_Add")}));
        QVERIFY(WaitFor([&] { return frame->FilterOpen(); }));
        TFilterFrame *filter = frame->FilterFrame1();
        QWidget *popupOwner = filter->AboveCombo();
        if (how == u"date") {
            QVERIFY(Click(centerOf(filter->AfterBox())));
            QVERIFY(WaitFor([&] { return filter->AfterDate()->isEnabled(); }));
            popupOwner = filter->AfterDate();
            // The drop-down arrow at the right end of the date field.
            QVERIFY(Click(popupOwner->mapToGlobal(
                QPoint(popupOwner->width() - 6, popupOwner->height() / 2))));
        } else {
            // The arrow: the size combo's field takes typed sizes.
            QVERIFY(Click(popupOwner->mapToGlobal(
                QPoint(popupOwner->width() - 6, popupOwner->height() / 2))));
        }
        QVERIFY(WaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
        QVERIFY(selectTool(0));
        QVERIFY(Xdo({QStringLiteral("key"), QStringLiteral("Escape")}));
        QVERIFY(WaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
        QVERIFY(Settle());
        QVERIFY(selectTool(0));
        QVERIFY(HasFocusWithin(frame));
        QVERIFY(SelectedNames(fForm->List(0)).isEmpty());
        // Back in the mask field (still inside the bar), Esc closes it without selecting.
        QVERIFY(Click(centerOf(frame->edtLocate())));
        QVERIFY(selectTool(0));
        QVERIFY(Keys({QStringLiteral("Escape")}));
        QVERIFY(WaitFor([this] { return selectTool(0) == nullptr; }));
        QVERIFY(SelectedNames(fForm->List(0)).isEmpty());
    }

    // Select group from the main menu and from the panel's action button opens the bar in select
    // mode with the focus in its field; Return selects.
    void selectGroupCommand_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("menu") << "menu";
        QTest::newRow("action button") << "button";
    }
    void selectGroupCommand()
    {
        QFETCH(QString, from);
        QVERIFY(focusSide(0));
        if (from == u"menu") {
            QMenuBar *bar = fForm->menuBar();
            const QString title = GetLangText(kSelectMenuText).section(u'|', 0, 0);
            QAction *selectMenu = nullptr;
            for (QAction *action : bar->actions()) {
                if (action->menu() && action->text().remove(u'&') == title)
                    selectMenu = action;
            }
            QVERIFY(selectMenu);
            QVERIFY(Click(bar->mapToGlobal(bar->actionGeometry(selectMenu).center())));
            const QString caption = GetLangText(kSelectGroupText).section(u'|', 0, 0);
            QVERIFY(clickMenuAction(
                [&](const QAction *action) { return action->text().remove(u'&') == caption; }));
        } else {
            TAeroButton *button = fForm->Panel(0)->ActionButton(3);
            QVERIFY(button->isEnabled());
            QVERIFY(Click(centerOf(button)));
        }
        QVERIFY(WaitFor([this] { return selectTool(0) != nullptr; }));
        TZelvoSelectTool *tool = selectTool(0);
        QCOMPARE(tool->CharCode(), int(TZelvoPanel::KeySelect));
        QVERIFY(WaitFor([&] { return HasFocusWithin(tool->Frame()); }));
        QVERIFY(Keys({QStringLiteral("ctrl+a")}));
        QVERIFY(Type(QStringLiteral("*.md"), 30));
        QVERIFY(Keys({QStringLiteral("Return")}));
        QVERIFY(WaitFor([this] { return selectTool(0) == nullptr; }));
        QCOMPARE(SelectedNames(fForm->List(0)), QStringList{"c.md"});
        QVERIFY(HasFocusWithin(fForm->List(0)));
    }

    // Plus and minus open the bar with the last mask selected whole: what is typed replaces it.
    // The button says what Return does; a mask that matches nothing is told in a message and
    // changes no selection.
    void selectGroupTypedMask()
    {
        QVERIFY(focusSide(0));
        TZelvoListView *list = fForm->List(0);
        const auto applyMask = [&](const QString &key, const QString &mask, const QString &button) {
            if (!Keys({key}) || !WaitFor([this] { return selectTool(0) != nullptr; }))
                return false;
            TZelvoSelectToolFrame *frame = selectTool(0)->Frame();
            return WaitFor([&] { return HasFocusWithin(frame); })
                   && frame->AeroButton1()->Caption() == button && Type(mask, 30) && Settle()
                   && frame->edtLocate()->text() == mask;
        };
        QVERIFY(
            applyMask(QStringLiteral("KP_Add"), QStringLiteral("a*"), QStringLiteral("Select")));
        QVERIFY(Keys({QStringLiteral("Return")}));
        QVERIFY(WaitFor([this] { return selectTool(0) == nullptr; }));
        QCOMPARE(SelectedNames(list), QStringList{"a.txt"});

        // Offered again, "a*" goes at the first key.
        QVERIFY(
            applyMask(QStringLiteral("KP_Add"), QStringLiteral("b*"), QStringLiteral("Select")));
        QVERIFY(Keys({QStringLiteral("Return")}));
        QVERIFY(WaitFor([this] { return selectTool(0) == nullptr; }));
        QCOMPARE(SelectedNames(list), (QStringList{"a.txt", "b.txt"}));

        QVERIFY(applyMask(
            QStringLiteral("KP_Subtract"), QStringLiteral("*.zip"), QStringLiteral("Deselect")));
        QString told;
        TSteps answer({{[] { return ActiveMessage() != nullptr; },
                        [&told] {
                            for (const QLabel *label : ActiveMessage()->findChildren<QLabel *>())
                                told += label->text();
                            XdoWithoutMarker({QStringLiteral("key"), QStringLiteral("Return")});
                        }}});
        // The message comes up as the bar closes: no marker key can come through meanwhile.
        QVERIFY(XdoWithoutMarker({QStringLiteral("key"), QStringLiteral("Return")}));
        QVERIFY(WaitFor([&] { return answer.Done == 1 && !ActiveMessage(); }));
        QVERIFY2(told.contains(QStringLiteral("No files match *.zip")), qPrintable(told));
        QVERIFY(!selectTool(0));
        QCOMPARE(SelectedNames(list), (QStringList{"a.txt", "b.txt"}));
        // The test's window manager gives the keyboard to no window when the message goes (a
        // desktop's gives it to the window below): once the window has it again, the list does.
        fForm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fForm.get(), 20000));
        QVERIFY(WaitFor([&] { return HasFocusWithin(list); }));
    }

    // Alt+F1 opens the chooser over the left list, Alt+F2 over the right one, whichever panel is
    // active; it takes the focus and Esc closes it.
    void chooserKeys_data()
    {
        QTest::addColumn<int>("active");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("side");
        QTest::newRow("left active, Alt+F1") << 0 << "alt+F1" << 0;
        QTest::newRow("right active, Alt+F1") << 1 << "alt+F1" << 0;
        QTest::newRow("left active, Alt+F2") << 0 << "alt+F2" << 1;
        QTest::newRow("right active, Alt+F2") << 1 << "alt+F2" << 1;
    }
    void chooserKeys()
    {
        QFETCH(int, active);
        QFETCH(QString, key);
        QFETCH(int, side);
        QVERIFY(focusSide(active));
        QVERIFY(Keys({key}));
        QVERIFY(WaitFor([&] { return chooser(side) != nullptr; }));
        QVERIFY(!chooser(1 - side));
        TZelvoDriveSelectToolFrame *frame = chooser(side)->Frame();
        QCOMPARE(frame->parentWidget(), fForm->List(side));
        QVERIFY(WaitFor([&] { return HasFocusWithin(frame); }));
        // Moved off the chooser: a resting pointer there would take the focus back.
        QVERIFY(Xdo({"mousemove",
                     QString::number(emptyListPoint(side).x()),
                     QString::number(emptyListPoint(side).y())}));
        QVERIFY(Keys({QStringLiteral("Escape")}));
        QVERIFY(WaitFor([&] { return chooser(side) == nullptr; }));
        QVERIFY(WaitFor([&] { return HasFocusWithin(fForm->List(side)); }));
    }

    // With the pointer resting on the chooser, a selection made with the keys stays (the
    // pointer's moves included); a click in the list outside the chooser closes it and opens
    // nothing.
    void chooserPointerAndClick()
    {
        QVERIFY(focusSide(0));
        const QString shown = fForm->Panel(0)->FolderItem()->GetFileSystemPath();
        QVERIFY(Keys({QStringLiteral("alt+F1")}));
        QVERIFY(WaitFor([this] { return chooser(0) != nullptr; }));
        TZelvoDriveSelectToolFrame *frame = chooser(0)->Frame();
        QVERIFY(frame->EntryCount() >= 2);
        const int target = frame->TargetIndex();
        QCOMPARE(frame->SelectedIndex(), target);
        const QPoint rest = frame->mapToGlobal(QPoint(frame->width() - 12, frame->height() / 2));
        QVERIFY(Xdo({"mousemove", QString::number(rest.x()), QString::number(rest.y())}));
        QVERIFY(Keys({QStringLiteral("End")}));
        QVERIFY(Settle());
        const int chosen = frame->EntryCount() - 1;
        QCOMPARE(frame->SelectedIndex(), chosen);
        for (int step = 1; step <= 3; ++step) {
            QVERIFY(Xdo({"mousemove",
                         QString::number(rest.x() - step),
                         QString::number(rest.y() + step % 2)}));
            QCOMPARE(frame->SelectedIndex(), chosen);
        }
        QVERIFY(HasFocusWithin(frame));

        const QString shots = qEnvironmentVariable("ZELVO_SHOTS_DIR");
        if (!shots.isEmpty())
            QVERIFY(fForm->grab().save(QDir(shots).filePath(QStringLiteral("drivechooser.png"))));

        QVERIFY(Click(emptyListPoint(0)));
        QVERIFY(WaitFor([this] { return chooser(0) == nullptr; }));
        QVERIFY(Settle());
        QCOMPARE(fForm->Panel(0)->FolderItem()->GetFileSystemPath(), shown);
    }

    // The list menu's "Drives" opens the chooser, and closes it again: the menu opened over the
    // chooser leaves it open.
    void drivesItemToggles()
    {
        QVERIFY(focusSide(0));
        TZelvoListView *list = fForm->List(0);
        TEasyHeader *header = list->Header();
        const QPoint dropDown
            = header->mapToGlobal(header->DropDownRect(TZelvoListView::colName).center());
        const auto isDrives = [&](const QAction *action) {
            return action == list->DrivesMenuItem();
        };
        QVERIFY(Click(dropDown));
        QVERIFY(clickMenuAction(isDrives));
        QVERIFY(WaitFor([this] { return chooser(0) != nullptr; }));
        const QPointer<TZelvoDriveSelectTool> opened = chooser(0);
        QVERIFY(WaitFor([&] { return HasFocusWithin(opened->Frame()); }));
        QVERIFY(Click(dropDown));
        QVERIFY(WaitFor([] { return openMenu() != nullptr; }));
        QCOMPARE(chooser(0), opened.data());
        QVERIFY(clickMenuAction(isDrives));
        QVERIFY(WaitFor([this] { return chooser(0) == nullptr; }));
        QVERIFY(Settle());
        QVERIFY(!chooser(0));
    }
};

} // namespace

std::unique_ptr<QObject> NewSelectToolsUseTests()
{
    return std::make_unique<TSelectToolsUseTests>();
}

#include "handuse_selecttools.moc"
