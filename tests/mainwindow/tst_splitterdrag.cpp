// The drop areas under a real drag on an X server of the test's own, the mouse driven by xdotool:
// a file dragged from the left list over the move area slides out its popup, and carried through
// the popup into the right list it is moved there instead of copied; the popup closes when the
// drag ends. In the main window, a file dropped on the splitter's move area is moved to the other
// panel; the screen with the popup open is kept as a picture when ZELVO_SHOTS_DIR is set.
#include "mainwindow/tdragsplitter.h"
#include "mainwindow/tmysplitter.h"
#include "mainwindow/toperationpopupform.h"
#include "mainwindow/tzelvodragarea.h"
#include "mainwindow/tzelvomainform.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmainthreadcallqueue.h"
#include "operations/tzelvofileoperation.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoundo.h"
#include "operations/ui/toperationdialog.h"
#include "operations/ui/tprogressitems.h"
#include "operations/ui/zelvooperationdialogs.h"
#include "operations/zelvoitemoperations.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"

#include "tests/common/temptree.h"
#include "tests/common/xvfb.h"
#include "tests/mainwindow/operationmodules.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

QPoint centreOf(TZelvoListView *list, const QString &name)
{
    for (int i = 0; i < list->ItemCount(); ++i) {
        auto *item = static_cast<TZelvoListItem *>(list->Item(i));
        if (item->File()->GetName() == name)
            return list->viewport()->mapToGlobal(list->ItemGeometry(item).label.center());
    }
    return {};
}

QStringList at(const QPoint &point)
{
    return {QStringLiteral("mousemove"),
            QString::number(point.x()),
            QString::number(point.y()),
            QStringLiteral("sleep"),
            QStringLiteral("0.2")};
}

class TwoPanelHost : public IZelvoPanelHost
{
public:
    QList<TZelvoPanel *> panels;
    int NoDelayUpdate() const override { return 0; }
    QList<TZelvoPanel *> Panels() const override { return panels; }
    TZelvoPanel *Neighbour(const TZelvoPanel *panel) const override
    {
        return panels.value(panels.indexOf(const_cast<TZelvoPanel *>(panel)) == 0 ? 1 : 0);
    }
};

} // namespace

class TstSplitterDrag : public QObject
{
    Q_OBJECT

    TempTree fTree;

private slots:
    void initTestCase() { StartOperationModules(fTree.folder(QStringLiteral("settings"))); }
    void cleanupTestCase() { StopOperationModules(); }

    void dragThroughThePopup()
    {
        const QString file = fTree.file(QStringLiteral("left/m.txt"), "moved");
        fTree.file(QStringLiteral("left/other.txt"), "stays");
        fTree.file(QStringLiteral("right/r.txt"), "there");

        QWidget window;
        TwoPanelHost host;
        auto *left = new TZelvoPanel(&window);
        auto *right = new TZelvoPanel(&window);
        auto *splitter = new TDragSplitter(&window);
        host.panels = {left, right};
        for (TZelvoPanel *panel : host.panels) {
            panel->SetHost(&host);
            panel->Initialize(false, false);
        }
        left->SetLeftPanel(true);
        window.setGeometry(20, 20, 812, 494);
        left->setGeometry(0, 0, 400, 494);
        splitter->setGeometry(400, 0, TDragSplitter::WidthShown, 494);
        right->setGeometry(412, 0, 400, 494);
        for (auto [panel, name] : {std::pair{left, "left"}, std::pair{right, "right"}}) {
            const auto folder = DiskFileFromPath(fTree.path(QString::fromLatin1(name)));
            QVERIFY(panel->ListView()->OpenFolderItem(folder.get(), nullptr));
            panel->ListView()->SetActivated(true);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(
            left->ListView()->ItemCount() == 3 && right->ListView()->ItemCount() == 2, 20000);
        left->SetActive(true);
        right->SetActive(false);

        int dialogs = 0;
        QTimer answer;
        answer.setInterval(5);
        connect(&answer, &QTimer::timeout, this, [&] {
            TOperationDialog *dialog = GlobalOperationDialog();
            if (dialog->isVisible() && dialog->OkButton()->isEnabled()) {
                ++dialogs;
                dialog->OkButton()->click();
            }
        });
        answer.start();
        // What the drag saw on its way, sampled while xdotool runs.
        bool popupSeen = false;
        bool armedSeen = false;
        TZelvoDragArea *area = splitter->Area(otMove);
        QTimer watch;
        watch.setInterval(5);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (area->PopupForm() && area->PopupForm()->isVisible())
                popupSeen = true;
            if (GlobalFolders().UseSelectedDragOperation()
                && GlobalFolders().SelectedDragOperation() == otMove)
                armedSeen = true;
        });
        watch.start();

        const QPoint from = centreOf(left->ListView(), QStringLiteral("m.txt"));
        const QPoint onArea = area->mapToGlobal(area->rect().center());
        // Into the popup (it slides out to the right of the area), then out of it to the right.
        const QPoint inPopup = onArea + QPoint(TZelvoDragArea::PopupWidth / 2 + 6, 0);
        const QPoint onRight = right->ListView()->viewport()->mapToGlobal(
            QPoint(right->ListView()->viewport()->width() / 2,
                   right->ListView()->viewport()->height() - 10));
        QVERIFY(!from.isNull());

        QStringList steps = at(from);
        steps << QStringLiteral("mousedown") << QStringLiteral("1");
        steps << at(from + QPoint(20, 5)) << at(from + QPoint(60, 10)) << at(onArea - QPoint(8, 0));
        steps << at(onArea) << at(onArea + QPoint(0, 2)) << QStringLiteral("sleep")
              << QStringLiteral("0.3");
        steps << at(inPopup) << at(inPopup + QPoint(5, 0)) << at(onArea + QPoint(150, 0));
        steps << at(onRight) << at(onRight + QPoint(4, 0));
        steps << QStringLiteral("mouseup") << QStringLiteral("1");
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), steps);
        QVERIFY(xdotool.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(xdotool.exitCode(), 0);

        QVERIFY(popupSeen);
        QVERIFY(armedSeen);
        QTRY_COMPARE_WITH_TIMEOUT(
            fTree.read(QStringLiteral("right/m.txt")), QByteArray("moved"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(file), 20000);
        QTRY_VERIFY(!area->PopupForm());
        QVERIFY(!GlobalFolders().UseSelectedDragOperation());
        QCOMPARE(dialogs, 1);
        QCOMPARE(fTree.read(QStringLiteral("left/other.txt")), QByteArray("stays"));
        QTRY_COMPARE_WITH_TIMEOUT(GlobalOperationHandler()->GetProcessesRunning(), 0, 20000);
    }

    // The window as a user meets it: the splitter between the two panels shows its drop areas;
    // a file dragged from the left list onto the move area slides out the popup beside the area,
    // and dropped there it is moved into the right panel's folder after the operation dialog.
    void dropOnTheWindowsSplitter()
    {
        const QString file = fTree.file(QStringLiteral("wleft/w.txt"), "window");
        fTree.file(QStringLiteral("wleft/stays.txt"), "stays");
        fTree.file(QStringLiteral("wright/r.txt"), "there");
        TZelvoStartFolders start;
        start.Left = QFile::encodeName(fTree.path(QStringLiteral("wleft")));
        start.Right = QFile::encodeName(fTree.path(QStringLiteral("wright")));
        TZelvoMainForm form(start);
        form.setWindowState(Qt::WindowNoState);
        form.setGeometry(20, 20, 900, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TZelvoListView *left = form.List(0);
        TZelvoListView *right = form.List(1);
        QTRY_VERIFY_WITH_TIMEOUT(left->ItemCount() == 3 && right->ItemCount() == 2, 20000);
        TMySplitter *splitter = form.Splitter();
        QVERIFY(splitter->DragVisible());
        TZelvoDragArea *area = splitter->Area(otMove);
        QVERIFY(area->isVisible());
        const QRect areaOnScreen(area->mapToGlobal(QPoint(0, 0)), area->size());

        int dialogs = 0;
        QTimer answer;
        answer.setInterval(5);
        connect(&answer, &QTimer::timeout, this, [&] {
            TOperationDialog *dialog = GlobalOperationDialog();
            if (dialog->isVisible() && dialog->OkButton()->isEnabled()) {
                ++dialogs;
                dialog->OkButton()->click();
            }
        });
        answer.start();
        // The popup once fully out and on the screen: where it stood, and a moment later (its
        // first paint) the screen as a picture.
        QRect popupOnScreen;
        const QString shots = qEnvironmentVariable("ZELVO_SHOTS_DIR");
        bool shotSaved = false;
        QTimer watch;
        watch.setInterval(5);
        connect(&watch, &QTimer::timeout, this, [&] {
            TOperationPopupForm *popup = area->PopupForm();
            if (!popupOnScreen.isNull() || !popup || !popup->isVisible()
                || popup->width() != TZelvoDragArea::PopupWidth || !popup->windowHandle()
                || !popup->windowHandle()->isExposed())
                return;
            popupOnScreen = popup->geometry();
            if (!shots.isEmpty())
                QTimer::singleShot(150, this, [&] {
                    shotSaved = area->PopupForm() && area->PopupForm()->isVisible()
                                && QGuiApplication::primaryScreen()->grabWindow(0).save(
                                    shots + QStringLiteral("/splitter-drag.png"));
                });
        });
        watch.start();

        const QPoint from = centreOf(left, QStringLiteral("w.txt"));
        const QPoint onArea = areaOnScreen.center();
        QVERIFY(!from.isNull());
        QStringList steps = at(from);
        steps << QStringLiteral("mousedown") << QStringLiteral("1");
        steps << at(from + QPoint(20, 5)) << at(from + QPoint(60, 10)) << at(onArea - QPoint(8, 0));
        steps << at(onArea) << at(onArea + QPoint(0, 2)) << QStringLiteral("sleep")
              << QStringLiteral("0.6");
        steps << QStringLiteral("mouseup") << QStringLiteral("1");
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), steps);
        QVERIFY(xdotool.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(xdotool.exitCode(), 0);

        // Slid out to the right of the area, as tall as it, level with it.
        QCOMPARE(popupOnScreen,
                 QRect(areaOnScreen.right() + 1,
                       areaOnScreen.top(),
                       TZelvoDragArea::PopupWidth,
                       areaOnScreen.height()));
        QCOMPARE(shotSaved, !shots.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(
            fTree.read(QStringLiteral("wright/w.txt")), QByteArray("window"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(file), 20000);
        QCOMPARE(dialogs, 1);
        QCOMPARE(fTree.read(QStringLiteral("wleft/stays.txt")), QByteArray("stays"));
        QTRY_VERIFY(!area->PopupForm());
        QTRY_COMPARE_WITH_TIMEOUT(GlobalOperationHandler()->GetProcessesRunning(), 0, 20000);
        form.close();
    }
};

ZELVO_TEST_MAIN_ON_OWN_DISPLAY(TstSplitterDrag)

#include "tst_splitterdrag.moc"
