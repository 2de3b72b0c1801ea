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
#include <QCursor>
#include <QDeadlineTimer>
#include <QDragMoveEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <memory>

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

// A window as the X server has it, which is where a drag looks for its target: its rectangle on
// the screen, null while it is not shown there.
QRect onServer(QWidget *window)
{
    static xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const auto id = xcb_window_t(window->winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
        xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, id), nullptr),
        &free);
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr), &free);
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> corner(
        xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, id, root, 0, 0), nullptr),
        &free);
    if (!attributes || !geometry || !corner || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return {};
    return QRect(corner->dst_x, corner->dst_y, geometry->width, geometry->height);
}

// The input the program has handled: where the mouse was last seen, whether the button went down
// and up, and the widget a drag is over. Put in front of the filters again before every step, so
// that it sees the mouse moves before a running drag takes them.
class TInputWatch : public QObject
{
public:
    QPoint lastSeen;
    bool pressed = false;
    bool released = false;
    QPointer<QWidget> dragTarget;

    ~TInputWatch() override { qApp->removeEventFilter(this); }
    void putFirst()
    {
        qApp->removeEventFilter(this);
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove:
            lastSeen = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            break;
        case QEvent::MouseButtonPress:
            pressed = true;
            break;
        case QEvent::MouseButtonRelease:
            released = true;
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove:
            if (auto *widget = qobject_cast<QWidget *>(receiver)) {
                dragTarget = widget;
                lastSeen = widget->mapToGlobal(
                    static_cast<QDragMoveEvent *>(event)->position().toPoint());
            }
            break;
        default:
            break;
        }
        return false;
    }
};

// One piece of input sent by xdotool, then the state of the program to wait for before the next.
struct TStep
{
    QString what;
    QStringList xdotool;
    std::function<bool()> ready; // empty: the input handled is enough
};

// Plays the steps one after another, each once the program has handled the one before and come
// to the state that step waits for; it goes on inside a drag's own event loop. A step that never
// comes there (safety net: 30 s) stops the play, ending a drag that was left running.
class TStepPlayer : public QObject
{
public:
    TStepPlayer(TInputWatch &watch, QList<TStep> steps)
        : fWatch(watch)
        , fSteps(std::move(steps))
    {
        fTimer.setInterval(5);
        connect(&fTimer, &QTimer::timeout, this, [this] { tick(); });
    }
    void play()
    {
        begin();
        fTimer.start();
    }
    bool done() const { return fDone; }
    QString failure() const { return fFailure; }

private:
    void begin()
    {
        const TStep &step = fSteps.at(fAt);
        fWatch.putFirst();
        fWatch.pressed = false;
        fWatch.released = false;
        fHandled = false;
        // A move to where the pointer stands already sends nothing.
        fAlreadyThere = step.xdotool.first() == u"mousemove" && QCursor::pos() == target(step);
        fDeadline.setRemainingTime(30000);
        fXdotool.start(QStringLiteral("xdotool"), step.xdotool);
    }
    // Whether the program has handled the step's input.
    bool handled() const
    {
        const TStep &step = fSteps.at(fAt);
        const QString &input = step.xdotool.first();
        if (input == u"mousemove")
            return fAlreadyThere || fWatch.lastSeen == target(step);
        if (input == u"mousedown")
            return fWatch.pressed;
        return fWatch.released;
    }
    static QPoint target(const TStep &step)
    {
        return QPoint(step.xdotool.at(1).toInt(), step.xdotool.at(2).toInt());
    }
    void tick()
    {
        if (fDone)
            return;
        const TStep &step = fSteps.at(fAt);
        if (fXdotool.state() == QProcess::NotRunning
            && (fXdotool.exitStatus() != QProcess::NormalExit || fXdotool.exitCode() != 0)) {
            finish(step.what + QStringLiteral(": xdotool failed"));
            return;
        }
        if (!fHandled)
            fHandled = fXdotool.state() == QProcess::NotRunning && handled();
        if (fHandled && (!step.ready || step.ready())) {
            if (++fAt == fSteps.size()) {
                finish(QString());
                return;
            }
            begin();
            return;
        }
        if (fDeadline.hasExpired()) {
            finish(step.what
                   + (fHandled ? QStringLiteral(": never came to its state")
                               : QStringLiteral(": input not handled")));
        }
    }
    void finish(const QString &failure)
    {
        fFailure = failure;
        fDone = true;
        fTimer.stop();
        // A drag left running would hold the test in its loop.
        if (!failure.isEmpty())
            QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("mouseup"), QStringLiteral("1")});
    }

    TInputWatch &fWatch;
    QList<TStep> fSteps;
    qsizetype fAt = 0;
    bool fHandled = false;
    bool fAlreadyThere = false;
    bool fDone = false;
    QString fFailure;
    QDeadlineTimer fDeadline;
    QProcess fXdotool;
    QTimer fTimer;
};

TStep moveTo(const QString &what, const QPoint &point, std::function<bool()> ready = {})
{
    return {what,
            {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())},
            std::move(ready)};
}

TStep button(const QString &what, bool down)
{
    return {what,
            {down ? QStringLiteral("mousedown") : QStringLiteral("mouseup"), QStringLiteral("1")},
            {}};
}

// The steps that press on the item at from and drag it to just before the area at onArea.
QList<TStep> dragToArea(const TInputWatch &watch, const QPoint &from, const QPoint &onArea)
{
    return {moveTo(QStringLiteral("onto the item"), from),
            button(QStringLiteral("press"), true),
            moveTo(QStringLiteral("drag away"), from + QPoint(20, 5)),
            moveTo(QStringLiteral("drag started"),
                   from + QPoint(60, 10),
                   [&watch] { return !watch.dragTarget.isNull(); }),
            moveTo(QStringLiteral("before the area"), onArea - QPoint(8, 0))};
}

// The popup of the area slid out fully, as the X server shows it.
bool popupOut(TZelvoDragArea *area)
{
    TOperationPopupForm *popup = area->PopupForm();
    return popup && popup->isVisible() && popup->width() == TZelvoDragArea::PopupWidth
           && onServer(popup).width() == TZelvoDragArea::PopupWidth;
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

        TZelvoDragArea *area = splitter->Area(otMove);
        const QPoint from = centreOf(left->ListView(), QStringLiteral("m.txt"));
        const QPoint onArea = area->mapToGlobal(area->rect().center());
        // Into the popup (it slides out to the right of the area), then out of it to the right.
        const QPoint inPopup = onArea + QPoint(TZelvoDragArea::PopupWidth / 2 + 6, 0);
        const QPoint onRight = right->ListView()->viewport()->mapToGlobal(
            QPoint(right->ListView()->viewport()->width() / 2,
                   right->ListView()->viewport()->height() - 10));
        QVERIFY(!from.isNull());

        // What the drag came to on its way.
        TInputWatch watch;
        bool popupSeen = false;
        bool armedSeen = false;
        QPointer<QWidget> popupArea;
        QList<TStep> steps = dragToArea(watch, from, onArea);
        steps << moveTo(QStringLiteral("onto the area"), onArea, [&] {
            popupSeen = popupOut(area);
            if (popupSeen)
                popupArea = area->PopupForm()->DragArea();
            return popupSeen;
        });
        steps << moveTo(QStringLiteral("into the popup"), inPopup, [&] {
            return popupArea && watch.dragTarget == popupArea;
        });
        steps << moveTo(QStringLiteral("out of the popup"), onArea + QPoint(150, 0), [&] {
            armedSeen = GlobalFolders().UseSelectedDragOperation()
                        && GlobalFolders().SelectedDragOperation() == otMove;
            return armedSeen;
        });
        const auto overRight = [&] {
            return watch.dragTarget && right->isAncestorOf(watch.dragTarget);
        };
        steps << moveTo(QStringLiteral("onto the right list"), onRight, overRight);
        steps << moveTo(QStringLiteral("over the right list"), onRight + QPoint(4, 0), overRight);
        steps << button(QStringLiteral("drop"), false);
        TStepPlayer player(watch, steps);
        player.play();
        QVERIFY(QTest::qWaitFor([&] { return player.done(); }, 300000));
        QVERIFY2(player.failure().isEmpty(), qPrintable(player.failure()));

        QVERIFY(popupSeen);
        QVERIFY(armedSeen);
        QTRY_COMPARE_WITH_TIMEOUT(
            fTree.read(QStringLiteral("right/m.txt")), QByteArray("moved"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(file), 60000);
        QTRY_VERIFY(!area->PopupForm());
        QVERIFY(!GlobalFolders().UseSelectedDragOperation());
        QCOMPARE(dialogs, 1);
        QCOMPARE(fTree.read(QStringLiteral("left/other.txt")), QByteArray("stays"));
        QTRY_COMPARE_WITH_TIMEOUT(GlobalOperationHandler()->GetProcessesRunning(), 0, 60000);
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
        QTRY_VERIFY_WITH_TIMEOUT(left->ItemCount() == 3 && right->ItemCount() == 2, 60000);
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
        // The popup once fully out and on the screen: where it stands, and the screen as a
        // picture once it has painted there.
        QRect popupOnScreen;
        const QString shots = qEnvironmentVariable("ZELVO_SHOTS_DIR");
        bool shotSaved = false;
        const QPoint from = centreOf(left, QStringLiteral("w.txt"));
        const QPoint onArea = areaOnScreen.center();
        QVERIFY(!from.isNull());
        TInputWatch watch;
        QList<TStep> steps = dragToArea(watch, from, onArea);
        steps << moveTo(QStringLiteral("onto the area"), onArea, [&] {
            if (!popupOut(area))
                return false;
            TOperationPopupForm *popup = area->PopupForm();
            popupOnScreen = onServer(popup);
            if (!shots.isEmpty()) {
                popup->repaint();
                shotSaved = QGuiApplication::primaryScreen()->grabWindow(0).save(
                    shots + QStringLiteral("/splitter-drag.png"));
            }
            return true;
        });
        steps << button(QStringLiteral("drop"), false);
        TStepPlayer player(watch, steps);
        player.play();
        QVERIFY(QTest::qWaitFor([&] { return player.done(); }, 300000));
        QVERIFY2(player.failure().isEmpty(), qPrintable(player.failure()));

        // Slid out to the right of the area, as tall as it, level with it.
        QCOMPARE(popupOnScreen,
                 QRect(areaOnScreen.right() + 1,
                       areaOnScreen.top(),
                       TZelvoDragArea::PopupWidth,
                       areaOnScreen.height()));
        QCOMPARE(shotSaved, !shots.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(
            fTree.read(QStringLiteral("wright/w.txt")), QByteArray("window"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(file), 60000);
        QCOMPARE(dialogs, 1);
        QCOMPARE(fTree.read(QStringLiteral("wleft/stays.txt")), QByteArray("stays"));
        QTRY_VERIFY(!area->PopupForm());
        QTRY_COMPARE_WITH_TIMEOUT(GlobalOperationHandler()->GetProcessesRunning(), 0, 60000);
        form.close();
    }
};

ZELVO_TEST_MAIN_ON_OWN_DISPLAY(TstSplitterDrag)

#include "tst_splitterdrag.moc"
