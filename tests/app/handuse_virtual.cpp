// The virtual libraries and folder icons as a user meets them: a folder's item menu, its icon
// grid and a pick that changes the folder's icon; the "Virtual" command showing the root with
// three libraries; the new-library item asking for a name and listing the new library.
// ZELVO_SHOT_DIR names where the pictures of the root and the icon grid go (else the temporary
// folder).
#include "tests/app/handuse.h"

#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/languages.h"
#include "mainwindow/tzelvomaincommands.h"
#include "mainwindow/tzelvomainform.h"
#include "mainwindow/virtual/tzelvofoldericons.h"
#include "mainwindow/virtual/tzelvovirtualfolder.h"
#include "mainwindow/virtual/tzelvovirtuallibraries.h"
#include "panel/ticonnamecache.h"
#include "panel/tzelvolistview.h"
#include "platform/directoryicon.h"
#include "tools/tzelvobarcontrol.h"
#include "tools/tzelvobarmanager.h"

#include "tests/common/temptree.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QToolButton>

using HandUse::Click;
using HandUse::CloseForm;
using HandUse::Keys;
using HandUse::OpenForm;
using HandUse::WaitFor;

namespace {

// An unset or empty variable falls back to the temporary folder. The folder is not created here,
// so it has to exist, or the save in shoot() fails and the test with it.
QString shotPath(const QString &name)
{
    const QString folder = qEnvironmentVariable("ZELVO_SHOT_DIR");
    return QDir(folder.isEmpty() ? QDir::tempPath() : folder).filePath(name);
}

// The screen as another client reads it, around a widget and anything shown over it.
bool shoot(QWidget *widget, const QRect &extra, const QString &name)
{
    // What was painted has reached the server before the grab.
    widget->window()->repaint();
    // An open popup is a top-level window of its own, which the repaint of the widget's window
    // does not reach.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->repaint();
    QGuiApplication::sync();
    HandUse::Settle();
    QScreen *screen = widget->screen();
    // The whole window frame, widened by what hangs over its edge and cut to the screen: a frame
    // of 800x600 at 0,0 with a popup of 300x200 at 700,500 gives 1000x700. An empty extra changes
    // nothing.
    QRect area(widget->window()->frameGeometry());
    area = area.united(extra).intersected(screen->geometry());
    const QImage picture
        = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    return picture.save(shotPath(name));
}

// The entry that leads up is left out, so that the number of names is the number of entries the
// folder itself offers.
QStringList listNames(TZelvoListView *list)
{
    QStringList names;
    for (int i = 0; i < list->ItemCount(); ++i)
        if (!list->GetFiles(i)->IsUpFolder())
            names << list->GetFiles(i)->GetName();
    return names;
}

// Where a user clicks on a row beside its name, to focus it without opening it.
QPoint rowPoint(TZelvoListView *list, const QString &name)
{
    const QPoint onName = HandUse::ItemPoint(list, name);
    if (onName.isNull())
        return {};
    // ItemPoint answers in screen coordinates, while the hit test and the item geometry count from
    // the viewport; the result is mapped back at the end.
    const TEasyHitInfo hit = list->HitTest(list->viewport()->mapFromGlobal(onName));
    const TEasyItemGeometry geometry = list->ItemGeometry(hit.item);
    // A cell can reach past the visible part of the list. With the name ending at 120, the cell at
    // 400 and a viewport 300 wide, right becomes 299 and the click lands at 209, halfway between
    // the name and the visible edge.
    const int right = std::min(geometry.cell.right(), list->viewport()->width() - 1);
    const QPoint local((geometry.clickSelect.right() + right) / 2, geometry.cell.center().y());
    return list->viewport()->mapToGlobal(local);
}

// Gives nullptr while the name is not listed, so it can be polled in WaitFor. The item belongs to
// the list; look it up again rather than keep the pointer.
const TZelvoFile *listed(TZelvoListView *list, const QString &name)
{
    for (int i = 0; i < list->ItemCount(); ++i)
        if (list->GetFiles(i)->GetName() == name)
            return list->GetFiles(i);
    return nullptr;
}

// Both tests drive a real window with pointer and keys. What happens in menus and dialogs is
// prepared as steps, each a condition to wait for and an action to run once it holds; the test
// then waits for the count of steps done.
class TVirtualUseTests : public QObject
{
    Q_OBJECT

    static QString iconFile(int number)
    {
        // Numbers start at 1, as in the grid: 7 is files[6]. A number past the end gives an empty
        // string, which the caller checks; 0 is not allowed.
        const QStringList files = FolderIconFiles();
        return number <= files.size() ? files[number - 1] : QString();
    }

private Q_SLOTS:
    // Runs before the tests; if the icons are not found, QtTest does not go on to run them against
    // an empty grid.
    void initTestCase()
    {
        // The icons built beside the language files.
        SetFolderIconsRoot(qEnvironmentVariable("ZELVO_LANGUAGE_DIR")
                           + QStringLiteral("/FolderIcons"));
        QVERIFY2(FolderIconFiles().size() >= 20, qPrintable(FolderIconsFolder()));
    }
    void cleanupTestCase() { SetFolderIconsRoot(QString()); }

    // Right click on a folder, "Folder icon", a pick in the grid: the folder shows that icon.
    void pickFolderIcon()
    {
        // Declared before the form, so that when a failed check leaves the test early the window
        // is destroyed first and its folders after it.
        TempTree tree;
        const QString pics = tree.folder(QStringLiteral("left/pics"));
        tree.folder(QStringLiteral("left/other"));
        tree.folder(QStringLiteral("right"));
        std::unique_ptr<TZelvoMainForm> form
            = OpenForm(tree.path(QStringLiteral("left")), tree.path(QStringLiteral("right")));
        QVERIFY(form);
        TZelvoListView *list = form->List(0);
        const QString icon = iconFile(7);
        QVERIFY(!icon.isEmpty());
        // A failed QVERIFY inside a step would leave only that lambda, so the steps note their
        // problems here and the test itself judges them after the wait.
        QStringList problems;
        bool shot = false;
        HandUse::TSteps steps({
            {[] {
                 auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                 // The icon grid is an active popup too and belongs to the second step, so it must
                 // not count as the item menu.
                 return menu && !qobject_cast<TZelvoFolderColorPopup *>(menu);
             },
             [&] {
                 auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                 QAction *entry = nullptr;
                 for (QAction *action : menu->actions())
                     if (action->objectName() == u"FolderIcon")
                         entry = action;
                 // The menu is closed so that no popup stays open; the noted problem fails the
                 // test afterwards.
                 if (!entry) {
                     problems << QStringLiteral("no folder icon entry");
                     menu->close();
                     return;
                 }
                 if (!Click(menu->mapToGlobal(menu->actionGeometry(entry).center())))
                     problems << QStringLiteral("click on the entry");
             }},
            {[] {
                 return qobject_cast<TZelvoFolderColorPopup *>(QApplication::activePopupWidget());
             },
             [&] {
                 auto *popup
                     = qobject_cast<TZelvoFolderColorPopup *>(QApplication::activePopupWidget());
                 // The picture has to be taken before the click on an entry, while the grid is
                 // still open. Its geometry is passed along because it may reach beyond the
                 // window.
                 shot = shoot(list, popup->geometry(), QStringLiteral("folder-icon-grid.png"));
                 QToolButton *target = nullptr;
                 // The button is found by the text of its default action, not by its place in the
                 // grid. Entry 7 has to stand for the same file as iconFile(7), which is compared
                 // below.
                 for (QToolButton *button : popup->findChildren<QToolButton *>())
                     if (button->defaultAction() && button->defaultAction()->text() == u"7")
                         target = button;
                 if (!target) {
                     problems << QStringLiteral("no entry 7");
                     popup->close();
                     return;
                 }
                 if (!Click(target->mapToGlobal(target->rect().center())))
                     problems << QStringLiteral("click on entry 7");
             }},
        });
        // The menu key on the focused folder opens its item menu.
        QVERIFY(Click(rowPoint(list, QStringLiteral("pics"))));
        // The menu key acts on the focused item, so a click that missed the row is caught here and
        // not as a wrong menu later.
        QCOMPARE(HandUse::FocusedName(list), QStringLiteral("pics"));
        QVERIFY(Keys({QStringLiteral("Menu")}));
        // Two steps done are not enough: the pick is over only when the grid has closed as well.
        const bool done
            = WaitFor([&] { return steps.Done == 2 && !QApplication::activePopupWidget(); });
        QVERIFY2(done && problems.isEmpty(),
                 qPrintable(QStringLiteral("%1 steps; ").arg(steps.Done) + problems.join(u", ")));
        QVERIFY(shot);
        // Read from the folder on disk, independently of what the list shows.
        QCOMPARE(Platform::ReadDirectoryIcon(QFile::encodeName(pics)), icon);
        // The list shows it at once.
        QVERIFY(WaitFor([&] {
            // The item is looked up afresh at each poll, and its icon index is compared only once
            // its state says that the icon is loaded.
            const TZelvoFile *item = listed(list, QStringLiteral("pics"));
            return item && item->IconState() == icIconLoaded
                   && item->Icon() == ZelvoIconNames().IndexOf(icon);
        }));
        CloseForm(form);
    }

    // "Virtual" shows the root with the libraries; the new-library item asks for a name, creates
    // the library and lists it.
    void virtualRootAndNewLibrary()
    {
        TempTree tree;
        tree.folder(QStringLiteral("left"));
        tree.folder(QStringLiteral("right"));
        {
            TZelvoVirtualLibraries &libraries = GlobalVirtualLibraries();
            for (const char *name : {"Photos", "Projects", "Reading"})
                QVERIFY(libraries.Add(QLatin1String(name)));
        }
        // Runs on every way out from here on, failed checks included, and after the form declared
        // below is gone. It removes by pattern, so the library made during the test goes too.
        const auto removeLibraries = qScopeGuard([] {
            const QDir settings(TZelvoVirtualLibraries::Folder());
            for (const QString &name : settings.entryList({QStringLiteral("*.xvf")}, QDir::Files))
                QFile::remove(settings.filePath(name));
        });
        std::unique_ptr<TZelvoMainForm> form
            = OpenForm(tree.path(QStringLiteral("left")), tree.path(QStringLiteral("right")));
        QVERIFY(form);
        TZelvoListView *list = form->ActiveList();
        TZelvoBarItem *command = form->Commands()->Item(QStringLiteral("btnVirtual"));
        QVERIFY(command && command->Enabled());
        command->Action()->trigger();
        // Four names are the three libraries added above and the new-library item.
        QVERIFY(WaitFor([&] {
            return HandUse::Listed(list) && dynamic_cast<TZelvoVirtualRootFolder *>(list->Folder())
                   && listNames(list).size() == 4;
        }));
        // Sorted, so the order in the list does not matter here. The expected names are written in
        // sorted order, which needs the text of the new-library item to sort before "Photos".
        QStringList names = listNames(list);
        names.sort();
        QCOMPARE(names, QStringList({GetLangText(41011), "Photos", "Projects", "Reading"}));
        QVERIFY(shoot(list, QRect(), QStringLiteral("virtual-root.png")));

        QStringList problems;
        HandUse::TSteps steps({
            {[] {
                 // Keys go to the active window, so it is not enough that the dialog exists: it
                 // must be active and have its edit field.
                 auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                 return dialog && dialog->isActiveWindow()
                        && dialog->findChild<QLineEdit *>(QStringLiteral("Edit"));
             },
             [&] {
                 // Return is pressed only if the typing succeeded, so a half-typed name is not
                 // confirmed.
                 if (!HandUse::Type(QStringLiteral("Fresh"), 20)
                     || !Keys({QStringLiteral("Return")}))
                     problems << QStringLiteral("typing");
             }},
        });
        // Move and both clicks go in one xdotool call, which keeps the clicks close enough
        // together to count as a double click. The step above has to be ready before, as this
        // opens the dialog.
        QVERIFY(HandUse::Xdo({QStringLiteral("mousemove"),
                              QString::number(HandUse::ItemPoint(list, GetLangText(41011)).x()),
                              QString::number(HandUse::ItemPoint(list, GetLangText(41011)).y()),
                              QStringLiteral("click"),
                              QStringLiteral("--repeat"),
                              QStringLiteral("2"),
                              QStringLiteral("1")}));
        QVERIFY(WaitFor([&] { return steps.Done == 1; }));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u", ")));
        QVERIFY(WaitFor([&] { return listed(list, QStringLiteral("Fresh")) != nullptr; }));
        // The list alone could show a name that was not saved, so the library's file is checked
        // too.
        QVERIFY(QFile::exists(TZelvoVirtualLibraries::PathOf(QStringLiteral("Fresh"))));
        CloseForm(form);
    }
};

} // namespace

// The class is local to this file, so this is how a runner elsewhere gets at it; the caller owns
// the object.
std::unique_ptr<QObject> NewVirtualUseTests()
{
    return std::make_unique<TVirtualUseTests>();
}

#include "handuse_virtual.moc"
