// The file list's selection as a user makes it in the real window: clicks on rows with and
// without Shift and Ctrl, Shift with the movement keys, the context menus (the menu key, the
// right button on a name and dragged over rows), Shift pressed twice, and the status line.
#include "tests/app/handuse.h"

#include "controls/tquickhelp.h"
#include "controls/tquickhelpform.h"
#include "filesystem/tzelvodiskfile.h"
#include "foundation/languages.h"
#include "mainwindow/tzelvomainform.h"
#include "panel/tzelvobrowse.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"

#include "tests/common/temptree.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QTest>

using namespace HandUse;

namespace {

// "PanelContextMenu": the hint and title of the balloon a right click on a name shows.
constexpr int kMenuHintText = 41313;
constexpr int kMenuHintTitle = 41314;

// Notes the popup menu that opens while it watches (the names of its actions, read from the
// application's active popup) and closes it with Escape, as a user would. A menu runs its own
// event loop: the note and the Escape happen from inside it.
class TPopupWatch : public QObject
{
public:
    TPopupWatch() { qApp->installEventFilter(this); }
    ~TPopupWatch() override { qApp->removeEventFilter(this); }

    int shown = 0;
    QStringList actions;
    bool closed = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *menu = qobject_cast<QMenu *>(watched);
        if (event->type() != QEvent::Show || !menu || !menu->isWindow())
            return false;
        if (++shown == 1) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                        for (const QAction *action : popup->actions()) {
                            if (!action->isSeparator())
                                actions << (action->menu() ? action->menu()->objectName()
                                                           : action->objectName());
                        }
                    }
                    closed = Xdo({QStringLiteral("key"), QStringLiteral("Escape")});
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

// Where a user clicks on a row beside its name: halfway between the end of the name's
// clickable part and the right edge of the visible row.
QPoint rowPoint(TZelvoListView *list, const QString &name)
{
    const QPoint onName = ItemPoint(list, name);
    if (onName.isNull())
        return {};
    const TEasyHitInfo hit = list->HitTest(list->viewport()->mapFromGlobal(onName));
    const TEasyItemGeometry geometry = list->ItemGeometry(hit.item);
    const int right = std::min(geometry.cell.right(), list->viewport()->width() - 1);
    const QPoint local((geometry.clickSelect.right() + right) / 2, geometry.cell.center().y());
    return list->viewport()->mapToGlobal(local);
}

QStringList args(std::initializer_list<QString> parts, const QPoint &at = {})
{
    QStringList result;
    if (!at.isNull())
        result << QStringLiteral("mousemove") << QString::number(at.x()) << QString::number(at.y());
    for (const QString &part : parts)
        result << part;
    return result;
}

QStringList names(const QString &from, int first, int last)
{
    QStringList result;
    for (int i = first; i <= last; ++i)
        result << from + QString::number(i);
    return result;
}

class TSelectionUseTests : public QObject
{
    Q_OBJECT

    TempTree fTree;
    std::unique_ptr<TZelvoMainForm> fForm;

    TZelvoListView *list() const { return fForm->List(0); }
    TZelvoPanel *panel() const { return fForm->Panel(0); }

    // Runs one step of a row's script: "row:a3" clicks a3's row beside its name, "shift-row:"
    // and "ctrl-row:" with the key held; "keys:shift+Down shift+Down" presses keys in one go;
    // "deselect" runs "Deselect all".
    bool step(const QString &command)
    {
        const QString verb = command.section(u':', 0, 0);
        const QString what = command.section(u':', 1);
        if (verb == u"row")
            return Click(rowPoint(list(), what));
        if (verb == u"shift-row")
            return Click(rowPoint(list(), what), 1, {QStringLiteral("shift")});
        if (verb == u"ctrl-row")
            return Click(rowPoint(list(), what), 1, {QStringLiteral("ctrl")});
        if (verb == u"keys")
            return Keys(what.split(u' '));
        if (verb == u"deselect") {
            fForm->ActivePanel()->SelectAction(2);
            return Settle();
        }
        qWarning("unknown step %s", qPrintable(command));
        return false;
    }

private slots:
    void initTestCase()
    {
        for (int i = 1; i <= 9; ++i)
            fTree.file(QStringLiteral("left/a%1").arg(i), QByteArray(i * 10, 'x'));
        fTree.file(QStringLiteral("right/b1"));
        fForm = OpenForm(fTree.path(QStringLiteral("left")), fTree.path(QStringLiteral("right")));
        QVERIFY(fForm);
    }

    void cleanupTestCase() { CloseForm(fForm); }

    // Each case starts as a freshly listed folder: nothing marked, "..", focused and the anchor,
    // the left list holding the keyboard.
    void init()
    {
        QVERIFY(fForm);
        TZelvoListView *view = list();
        QuickHelp().CancelHint();
        if (TQuickHelpForm *balloon = QuickHelp().HelpWindow())
            balloon->CloseNow();
        if (!fForm->isActiveWindow()) {
            fForm->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(fForm.get(), 20000));
        }
        view->ClearSelection();
        view->SetFocusedItem(view->Item(0));
        view->SetAnchorItem(view->Item(0));
        view->setFocus(Qt::OtherFocusReason);
        QVERIFY(Settle());
        QVERIFY(HasFocusWithin(view));
    }

    // A click on a row focuses it and makes it the anchor, wherever on the row it lands; Shift
    // with the movement keys and with a click extends from the anchor, Ctrl+click toggles one
    // row and moves the anchor. With click selection on (the default) a click marks nothing.
    void anchor_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("marked");
        QTest::addColumn<QString>("focused");
        QTest::newRow("click, Shift+Down twice")
            << QStringList{"row:a3", "keys:shift+Down shift+Down"} << names("a", 3, 5) << "a5";
        // A following delete would take a1, a2 and a7 with them.
        QTest::newRow("deselect all, click, Shift+Down")
            << QStringList{"row:a3",
                           "keys:shift+Down shift+Down",
                           "deselect",
                           "row:a7",
                           "keys:shift+Down"}
            << names("a", 7, 8) << "a8";
        QTest::newRow("click, Shift+End")
            << QStringList{"row:a6", "keys:shift+End"} << names("a", 6, 9) << "a9";
        QTest::newRow("click, Shift+Home")
            << QStringList{"row:a8", "keys:shift+Home"} << names("a", 1, 8) << "..";
        QTest::newRow("click, Shift+Page Up")
            << QStringList{"row:a4", "keys:shift+Prior"} << names("a", 1, 4) << "..";
        QTest::newRow("click, Shift+click")
            << QStringList{"row:a2", "shift-row:a5"} << names("a", 2, 5) << "a5";
        QTest::newRow("click, Shift+click upwards")
            << QStringList{"row:a7", "shift-row:a4"} << names("a", 4, 7) << "a4";
        QTest::newRow("Ctrl+click twice, Shift+Down from the last")
            << QStringList{"row:a2", "ctrl-row:a4", "ctrl-row:a6", "keys:shift+Down"}
            << QStringList{"a4", "a6", "a7"} << "a7";
        QTest::newRow("Ctrl+click toggles off")
            << QStringList{"ctrl-row:a3", "ctrl-row:a5", "ctrl-row:a3"} << QStringList{"a5"}
            << "a3";
    }
    void anchor()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, marked);
        QFETCH(QString, focused);
        for (const QString &command : steps)
            QVERIFY2(step(command), qPrintable(command));
        QCOMPARE(SelectedNames(list()), marked);
        QCOMPARE(FocusedName(list()).isEmpty() ? QStringLiteral("..") : FocusedName(list()),
                 focused);
        QVERIFY(HasFocusWithin(list()));
    }

    // The menu key opens the focused item's menu; in click selection a right click on a name
    // marks it and shows the balloon that tells where the menu is, and the right button held
    // over rows marks every row it passes, however fast the pointer moves. No menu opens for
    // either.
    void contextMenus_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("menu");
        QTest::addColumn<QStringList>("marked");
        QTest::addColumn<bool>("balloon");
        QTest::newRow("menu key on a row")
            << "menu key"
            << QStringList{"Open", "OpenWith", "Cut", "Copy", "Paste", "Rename", "Trash", "Delete"}
            << QStringList() << false;
        QTest::newRow("right click on a name")
            << "right click" << QStringList() << QStringList{"a5"} << true;
        QTest::newRow("right button dragged over rows")
            << "right drag" << QStringList() << names("a", 2, 6) << false;
    }
    void contextMenus()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, menu);
        QFETCH(QStringList, marked);
        QFETCH(bool, balloon);
        TZelvoListView *view = list();
        TPopupWatch watch;
        if (how == u"menu key") {
            QVERIFY(Click(rowPoint(view, QStringLiteral("a4"))));
            QVERIFY(Keys({QStringLiteral("Menu")}));
            QCOMPARE(FocusedName(view), QStringLiteral("a4"));
        } else if (how == u"right click") {
            QVERIFY(Click(ItemPoint(view, QStringLiteral("a5")), 3));
        } else {
            const QPoint from = ItemPoint(view, QStringLiteral("a2"));
            const QPoint to = ItemPoint(view, QStringLiteral("a6"));
            QVERIFY(Xdo(args({QStringLiteral("mousedown"), QStringLiteral("3")}, from)
                        + args({}, to) + args({QStringLiteral("mouseup"), QStringLiteral("3")})));
            QCOMPARE(FocusedName(view), QStringLiteral("a6"));
        }
        QCOMPARE(watch.actions, menu);
        QCOMPARE(watch.shown, menu.isEmpty() ? 0 : 1);
        QVERIFY(watch.closed || menu.isEmpty());
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(SelectedNames(view), marked);
        // The balloon is a one-time hint: once per settings, whichever right click came first.
        if (balloon) {
            QVERIFY(WaitFor([] { return QuickHelp().HelpWindow() != nullptr; }));
            QCOMPARE(QuickHelp().HelpWindow()->Hint(), GetLangText(kMenuHintText));
            QCOMPARE(QuickHelp().HelpWindow()->Title(), GetLangText(kMenuHintTitle));
        }
    }

    // Shift pressed twice, with a movement key or alone, is no switch to the path bar: only the
    // key left of 1 is. The list keeps the keyboard and takes the next key.
    void doubleShift_data()
    {
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<bool>("switched");
        QTest::newRow("Shift+Down twice in one go")
            << QStringList{"shift+Down shift+Down"} << false;
        QTest::newRow("Shift+Down twice, one by one")
            << QStringList{"shift+Down", "shift+Down"} << false;
        QTest::newRow("Shift tapped twice") << QStringList{"shift shift"} << false;
        QTest::newRow("the key left of 1") << QStringList{"grave"} << true;
    }
    void doubleShift()
    {
        QFETCH(QStringList, presses);
        QFETCH(bool, switched);
        TZelvoListView *view = list();
        TZelvoBrowse *bar = panel()->Browse();
        const TZelvoBrowseMode mode = bar->Mode();
        QVERIFY(Click(rowPoint(view, QStringLiteral("a3"))));
        for (const QString &press : presses)
            QVERIFY(Keys(press.split(u' ')));
        if (switched) {
            QCOMPARE(bar->Mode(), TZelvoBrowseMode::bmEditor);
            QVERIFY(HasFocusWithin(bar));
            // Back to the list for the next case.
            bar->SetMode(mode);
            return;
        }
        QCOMPARE(bar->Mode(), mode);
        QVERIFY(HasFocusWithin(view));
        const QString before = FocusedName(view);
        QVERIFY(Keys({QStringLiteral("Down")}));
        QVERIFY(FocusedName(view) != before);
    }

    // The status line: with nothing marked it speaks of the focused item, which ".." is not;
    // with a marked range of the range.
    void statusLine_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing marked, \"..\" focused")
            << QStringList() << "0 bytes in 0 selected items";
        QTest::newRow("a range marked up to \"..\"")
            << QStringList{"row:a8", "keys:shift+Home"} << "360 bytes in 8 selected items";
    }
    void statusLine()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, text);
        for (const QString &command : steps)
            QVERIFY2(step(command), qPrintable(command));
        QLabel *label = panel()->SelectionLabel();
        // The panel writes the line from its queue of delayed events.
        QVERIFY2(WaitFor([&] { return label->text() == text; }, 5000), qPrintable(label->text()));
        QVERIFY(label->isVisible());
        // A picture of the window for a person to look at, when asked for.
        const QString picture = QString::fromLocal8Bit(qgetenv("ZELVO_HANDUSE_PICTURE"));
        if (!picture.isEmpty() && list()->SelectedCount() > 1)
            QVERIFY(fForm->grab().save(picture));
    }

    // Files leaving the list under the focus, by a delete, a move or another program: the next
    // row takes the focus (the one before at the end), so that Shift+F8, Enter twice deletes two
    // files in a row and Down goes on from there, never from "..".
    void focusAfterRemoval()
    {
        for (int i = 1; i <= 7; ++i)
            fTree.file(QStringLiteral("gone/f%1").arg(i), "x");
        TZelvoListView *view = list();
        const auto show = [&](const QString &folder) {
            const std::unique_ptr<TZelvoDiskFile> item = DiskFileFromPath(fTree.path(folder));
            panel()->SetFolderItem(item.get());
            return WaitFor([&] {
                return Listed(view)
                       && view->FolderItem()->GetFileSystemPath() == fTree.path(folder);
            });
        };
        QVERIFY(show(QStringLiteral("gone")));
        const auto back = qScopeGuard([&] { show(QStringLiteral("left")); });
        QVERIFY(Click(rowPoint(view, QStringLiteral("f2"))));
        QCOMPARE(FocusedName(view), QStringLiteral("f2"));

        // Each command's dialog answered with Enter; then the file is gone from the list.
        const auto command = [&](const QString &key, const QString &name, const QString &next) {
            TSteps confirm({{[] { return ActiveDialog("OperationDialog") != nullptr; },
                             [] {
                                 Keys({QStringLiteral("Return")});
                             }}});
            if (!XdoWithoutMarker({QStringLiteral("key"), key}))
                return false;
            if (!WaitFor([&] {
                    return confirm.Done == 1 && !fTree.exists(QStringLiteral("gone/") + name)
                           && FocusedName(view) == next;
                }))
                return false;
            // The test's window manager gives the window back no activation once a dialog went.
            fForm->activateWindow();
            return QTest::qWaitForWindowActive(fForm.get(), 20000) && HasFocusWithin(view);
        };
        QVERIFY(command(QStringLiteral("shift+F8"), QStringLiteral("f2"), QStringLiteral("f3")));
        QVERIFY(command(QStringLiteral("shift+F8"), QStringLiteral("f3"), QStringLiteral("f4")));
        QCOMPARE(SelectedNames(view), QStringList());
        QVERIFY(Keys({QStringLiteral("Down")}));
        QCOMPARE(FocusedName(view), QStringLiteral("f5"));
        QVERIFY(command(QStringLiteral("F6"), QStringLiteral("f5"), QStringLiteral("f6")));
        QVERIFY(fTree.exists(QStringLiteral("right/f5")));

        // Removed by another program: the next row, and at the end the one before.
        QVERIFY(QFile::remove(fTree.path(QStringLiteral("gone/f6"))));
        QVERIFY(WaitFor([&] { return FocusedName(view) == QStringLiteral("f7"); }));
        QVERIFY(QFile::remove(fTree.path(QStringLiteral("gone/f7"))));
        QVERIFY(WaitFor([&] { return FocusedName(view) == QStringLiteral("f4"); }));
        QVERIFY(Keys({QStringLiteral("Up")}));
        QCOMPARE(FocusedName(view), QStringLiteral("f1"));
    }
};

} // namespace

std::unique_ptr<QObject> NewSelectionUseTests()
{
    return std::make_unique<TSelectionUseTests>();
}

#include "handuse_selection.moc"
