// The splitters: a drag resizes the neighbour by alignment within its limits (AutoSnap, the
// refusal of OnCanResize, the 250 ms guard after a released capture, the tool splitter's reversed
// sizes); the panels' splitter lays its drop areas out from the mask, shows the panels' shares,
// and starts operations from drops: on an area directly, and on a panel after the drag passed
// through an area's popup. Drag events are sent as the platform would deliver them.
#include "controls/ttoolsplitter.h"
#include "mainwindow/tdragsplitter.h"
#include "mainwindow/toperationpopupform.h"
#include "mainwindow/tzelvodragarea.h"

#include "controls/taerobutton.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/toperationtypesmodule.h"
#include "foundation/ttreefilernode.h"
#include "operations/tzelvofileoperation.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoundo.h"
#include "operations/ui/toperationdialog.h"
#include "operations/ui/tprogressitems.h"
#include "operations/ui/zelvooperationdialogs.h"
#include "operations/zelvoitemoperations.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"

#include "tests/common/temptree.h"
#include "tests/mainwindow/operationmodules.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

void mouse(QWidget *widget,
           QEvent::Type type,
           const QPoint &pos,
           Qt::MouseButton button = Qt::LeftButton,
           Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent event(
        type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Press at from, move by delta with the left button held, release there.
void drag(QWidget *widget, const QPoint &from, const QPoint &delta)
{
    mouse(widget, QEvent::MouseButtonPress, from);
    mouse(widget, QEvent::MouseMove, from + delta, Qt::NoButton);
    mouse(widget, QEvent::MouseButtonRelease, from + delta, Qt::LeftButton, Qt::NoButton);
}

void dragEnter(QWidget *widget, const QMimeData *data)
{
    QDragEnterEvent event(QPoint(2, 2),
                          Qt::CopyAction | Qt::MoveAction | Qt::LinkAction,
                          data,
                          Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void dragLeave(QWidget *widget)
{
    QDragLeaveEvent event;
    QApplication::sendEvent(widget, &event);
}

bool dropOn(QWidget *widget, const QMimeData *data, const QPoint &pos = QPoint(2, 2))
{
    QDropEvent event(QPointF(pos),
                     Qt::CopyAction | Qt::MoveAction | Qt::LinkAction,
                     data,
                     Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

std::unique_ptr<QMimeData> filesData(const QStringList &paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

// A splitter whose clock the test sets.
template<class Base>
class TClockSplitter : public Base
{
public:
    using Base::Base;
    quint32 now = 1000;

protected:
    quint32 TickCount() const override { return now; }
};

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

// Two panels on their folders with the panels' splitter between them, as the main window places
// them (the layout itself is the window's).
struct TwoPanels
{
    QWidget window;
    TwoPanelHost host;
    TZelvoPanel *left;
    TZelvoPanel *right;
    TDragSplitter *splitter;

    TwoPanels()
        : left(new TZelvoPanel(&window))
        , right(new TZelvoPanel(&window))
        , splitter(new TDragSplitter(&window))
    {
        host.panels = {left, right};
        left->SetHost(&host);
        right->SetHost(&host);
        left->SetLeftPanel(true);
        right->SetLeftPanel(false);
        window.resize(812, 494);
        left->setGeometry(0, 0, 400, 494);
        splitter->setGeometry(400, 0, TDragSplitter::WidthShown, 494);
        right->setGeometry(412, 0, 400, 494);
        left->Initialize(false, false);
        right->Initialize(false, false);
    }
    // Shows the window, then makes active the panel given (none: neither), since showing it
    // focuses a list, which activates that list's panel.
    bool showWithActive(TZelvoPanel *active)
    {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        QApplication::processEvents();
        left->SetActive(active == left);
        right->SetActive(active == right);
        return left->Active() == (active == left) && right->Active() == (active == right);
    }
    bool open(TZelvoPanel *panel, const QString &path)
    {
        const auto folder = DiskFileFromPath(path);
        return folder && panel->ListView()->OpenFolderItem(folder.get(), nullptr)
               && panel->Folder();
    }
};

} // namespace

class TstSplitters : public QObject
{
    Q_OBJECT

    TempTree fTree;

private slots:
    void initTestCase() { StartOperationModules(fTree.folder(QStringLiteral("settings"))); }
    void cleanupTestCase() { StopOperationModules(); }

    // A neighbour 200 pixels deep beside a 3-pixel splitter in a 600 by 400 parent; the drag moves
    // by delta along the splitter's axis. The room is the parent less MinSize and the splitter.
    void dragResizesNeighbour_data()
    {
        QTest::addColumn<int>("align");
        QTest::addColumn<int>("delta");
        QTest::addColumn<bool>("autoSnap");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("lineOffset");
        QTest::newRow("left grows") << int(alLeft) << 100 << false << 300 << 100;
        QTest::newRow("left stops at MinSize") << int(alLeft) << -190 << false << 30 << -170;
        QTest::newRow("left stops at the room") << int(alLeft) << 1000 << false << 567 << 367;
        QTest::newRow("left snaps shut at MinSize") << int(alLeft) << -170 << true << 0 << -170;
        QTest::newRow("left above MinSize does not snap")
            << int(alLeft) << -169 << true << 31 << -169;
        QTest::newRow("right grows leftwards") << int(alRight) << -100 << false << 300 << -100;
        QTest::newRow("right stops at the room") << int(alRight) << -1000 << false << 567 << -367;
        QTest::newRow("top grows") << int(alTop) << 50 << false << 250 << 50;
        QTest::newRow("top stops at the room") << int(alTop) << 500 << false << 367 << 167;
        QTest::newRow("bottom snaps") << int(alBottom) << 300 << true << 0 << 170;
    }
    void dragResizesNeighbour()
    {
        QFETCH(int, align);
        QFETCH(int, delta);
        QFETCH(bool, autoSnap);
        QFETCH(int, expected);
        QFETCH(int, lineOffset);
        QWidget parent;
        parent.resize(600, 400);
        auto *control = new QWidget(&parent);
        auto *splitter = new TWinSplitter(&parent);
        splitter->SetAlign(TAlign(align));
        splitter->SetAutoSnap(autoSnap);
        TWinSplitter::SetWidgetAlign(control, TAlign(align));
        const bool across = align == alLeft || align == alRight;
        switch (align) {
        case alLeft:
            control->setGeometry(0, 0, 200, 400);
            splitter->setGeometry(200, 0, 3, 400);
            break;
        case alRight:
            control->setGeometry(400, 0, 200, 400);
            splitter->setGeometry(397, 0, 3, 400);
            break;
        case alTop:
            control->setGeometry(0, 0, 600, 200);
            splitter->setGeometry(0, 200, 600, 3);
            break;
        default:
            control->setGeometry(0, 200, 600, 200);
            splitter->setGeometry(0, 197, 600, 3);
            break;
        }
        const QRect before = control->geometry();
        const QPoint step = across ? QPoint(delta, 0) : QPoint(0, delta);
        QSignalSpy moved(splitter, &TWinSplitter::OnMoved);

        mouse(splitter, QEvent::MouseButtonPress, QPoint(1, 1));
        QCOMPARE(splitter->ResizedControl(), control);
        mouse(splitter, QEvent::MouseMove, QPoint(1, 1) + step, Qt::NoButton);
        // The line is drawn where the clamped size puts it; the control waits for the release.
        QVERIFY(splitter->DragLine() && splitter->DragLine()->isVisibleTo(&parent));
        QCOMPARE(splitter->DragLine()->geometry().topLeft() - splitter->pos(),
                 across ? QPoint(lineOffset, 0) : QPoint(0, lineOffset));
        QCOMPARE(control->geometry(), before);
        mouse(splitter,
              QEvent::MouseButtonRelease,
              QPoint(1, 1) + step,
              Qt::LeftButton,
              Qt::NoButton);

        QVERIFY(!splitter->DragLine()->isVisibleTo(&parent));
        QVERIFY(!splitter->ResizedControl());
        QCOMPARE(moved.count(), 1);
        QCOMPARE(across ? control->width() : control->height(), expected);
        // The far edge stays put for right and bottom, the near one for left and top.
        if (align == alRight)
            QCOMPARE(control->geometry().right(), before.right());
        else if (align == alBottom)
            QCOMPARE(control->geometry().bottom(), before.bottom());
        else
            QCOMPARE(control->geometry().topLeft(), before.topLeft());
        // The share is of the parent's width, so only splitters across it change it.
        QCOMPARE(splitter->RelativePosition(),
                 across ? double(expected) / (600 - splitter->width()) : 0.5);
    }

    // OnCanResize sees every proposed size: a refusal keeps the last accepted one, and a size it
    // changes is what applies. rsUpdate resizes while dragging.
    void canResizeAndUpdateStyle()
    {
        QWidget parent;
        parent.resize(600, 400);
        auto *control = new QWidget(&parent);
        control->setGeometry(0, 0, 200, 400);
        auto *splitter = new TWinSplitter(&parent);
        splitter->setGeometry(200, 0, 3, 400);
        splitter->SetResizeStyle(rsUpdate);
        QList<int> asked;
        splitter->OnCanResize = [&](TWinSplitter *, int &size, bool &accept) {
            asked << size;
            accept = size != 260;
            if (size == 280)
                size = 290;
        };
        mouse(splitter, QEvent::MouseButtonPress, QPoint(1, 1));
        mouse(splitter, QEvent::MouseMove, QPoint(41, 1), Qt::NoButton);
        QCOMPARE(control->width(), 240);
        mouse(splitter, QEvent::MouseMove, QPoint(61, 1), Qt::NoButton);
        QCOMPARE(control->width(), 240);
        mouse(splitter, QEvent::MouseMove, QPoint(81, 1), Qt::NoButton);
        QCOMPARE(control->width(), 290);
        mouse(splitter, QEvent::MouseButtonRelease, QPoint(81, 1), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(asked, (QList<int>{240, 260, 280}));
        QCOMPARE(control->width(), 290);
        QVERIFY(!splitter->DragLine() || splitter->DragLine()->isHidden());
    }

    // After ReleaseSizeCapture presses start no drag for 250 ms, across the clock's wrap too; the
    // right button never starts one; the double-click handler that resets the position keeps
    // its own press from dragging.
    void releaseGuard_data()
    {
        QTest::addColumn<quint32>("released");
        QTest::addColumn<quint32>("pressed");
        QTest::addColumn<bool>("drags");
        QTest::newRow("at once") << 1000u << 1000u << false;
        QTest::newRow("249 ms") << 1000u << 1249u << false;
        QTest::newRow("250 ms") << 1000u << 1250u << true;
        QTest::newRow("across the wrap, 96 ms") << 0xFFFFFFF0u << 0x50u << false;
        QTest::newRow("across the wrap, 256 ms") << 0xFFFFFFF0u << 0xF0u << true;
    }
    void releaseGuard()
    {
        QFETCH(quint32, released);
        QFETCH(quint32, pressed);
        QFETCH(bool, drags);
        QWidget parent;
        parent.resize(600, 400);
        auto *control = new QWidget(&parent);
        control->setGeometry(0, 0, 200, 400);
        auto *splitter = new TClockSplitter<TWinSplitter>(&parent);
        splitter->setGeometry(200, 0, 3, 400);

        splitter->now = released;
        splitter->ReleaseSizeCapture();
        splitter->now = pressed;
        mouse(splitter, QEvent::MouseButtonPress, QPoint(1, 1));
        QCOMPARE(splitter->ResizedControl() == control, drags);
        mouse(splitter, QEvent::MouseMove, QPoint(51, 1), Qt::NoButton);
        mouse(splitter, QEvent::MouseButtonRelease, QPoint(51, 1), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(control->width(), drags ? 250 : 200);
    }
    void rightButtonAndDoubleClick()
    {
        QWidget parent;
        parent.resize(600, 400);
        auto *control = new QWidget(&parent);
        control->setGeometry(0, 0, 200, 400);
        auto *splitter = new TClockSplitter<TWinSplitter>(&parent);
        splitter->setGeometry(200, 0, 3, 400);

        mouse(splitter, QEvent::MouseButtonPress, QPoint(1, 1), Qt::RightButton, Qt::RightButton);
        QVERIFY(!splitter->ResizedControl());

        // As the main window answers a double-click: back to the middle, capture released.
        int doubleClicks = 0;
        connect(splitter, &TWinSplitter::OnDblClick, this, [&](TWinSplitter *sender) {
            ++doubleClicks;
            sender->SetRelativePosition(0.5);
            sender->ReleaseSizeCapture();
        });
        mouse(splitter, QEvent::MouseButtonPress, QPoint(1, 1));
        mouse(splitter, QEvent::MouseButtonRelease, QPoint(1, 1), Qt::LeftButton, Qt::NoButton);
        mouse(splitter, QEvent::MouseButtonDblClick, QPoint(1, 1));
        QCOMPARE(doubleClicks, 1);
        QVERIFY(!splitter->ResizedControl());
        mouse(splitter, QEvent::MouseMove, QPoint(41, 1), Qt::NoButton);
        mouse(splitter, QEvent::MouseButtonRelease, QPoint(41, 1), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(control->width(), 200);
        QCOMPARE(splitter->RelativePosition(), 0.5);
    }

    // Custom alignment moves nothing itself: the owner lays out from RelativePosition in OnMoved.
    // A drag back to the size applied before a reset of the position still applies.
    void customAlignmentOnlyReports()
    {
        TwoPanels panels;
        TDragSplitter *splitter = panels.splitter;
        splitter->SetExtraBorderWidth(8);
        QSignalSpy moved(splitter, &TWinSplitter::OnMoved);
        drag(splitter, QPoint(5, 5), QPoint(-100, 0));
        QCOMPARE(moved.count(), 1);
        QCOMPARE(panels.left->width(), 400);
        QCOMPARE(splitter->RelativePosition(), 300.0 / (812 - 12 - 8));

        splitter->SetRelativePosition(0.5);
        drag(splitter, QPoint(5, 5), QPoint(-100, 0));
        QCOMPARE(moved.count(), 2);
        QCOMPARE(splitter->RelativePosition(), 300.0 / (812 - 12 - 8));
    }

    // A tool frame's splitter resizes the frame that holds it, its sizes the other way round.
    void toolSplitterResizesItsFrame_data()
    {
        QTest::addColumn<int>("align");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QRect>("expected");
        // A frame below a list, splitter on its top edge: dragging up makes it taller.
        QTest::newRow("top, dragged up") << int(alTop) << -50 << QRect(0, 250, 600, 150);
        QTest::newRow("top, dragged to MinSize") << int(alTop) << 200 << QRect(0, 370, 600, 30);
        QTest::newRow("top, dragged past the room") << int(alTop) << -500 << QRect(0, 30, 600, 370);
        // A frame left of a list, splitter on its right edge: dragging right makes it wider.
        QTest::newRow("right, dragged right") << int(alRight) << 40 << QRect(0, 0, 240, 400);
        QTest::newRow("right, dragged to MinSize") << int(alRight) << -300 << QRect(0, 0, 30, 400);
    }
    void toolSplitterResizesItsFrame()
    {
        QFETCH(int, align);
        QFETCH(int, delta);
        QFETCH(QRect, expected);
        QWidget host;
        host.resize(600, 400);
        auto *frame = new QWidget(&host);
        auto *splitter = new TToolSplitter(frame);
        splitter->SetAlign(TAlign(align));
        TWinSplitter::SetWidgetAlign(frame, TAlign(align == alTop ? alBottom : alLeft));
        QPoint step;
        if (align == alTop) {
            frame->setGeometry(0, 300, 600, 100);
            splitter->setGeometry(0, 0, 600, 3);
            step = QPoint(0, delta);
        } else {
            frame->setGeometry(0, 0, 200, 400);
            splitter->setGeometry(197, 0, 3, 400);
            step = QPoint(delta, 0);
        }
        QSignalSpy moved(splitter, &TWinSplitter::OnMoved);
        mouse(splitter, QEvent::MouseButtonPress, QPoint(1, 1));
        QCOMPARE(splitter->ResizedControl(), frame);
        mouse(splitter, QEvent::MouseMove, QPoint(1, 1) + step, Qt::NoButton);
        // The line is drawn on the frame's parent, at the splitter moved by the clamped offset.
        QCOMPARE(splitter->DragLine()->parentWidget(), &host);
        const QPoint origin = splitter->mapTo(&host, QPoint(0, 0));
        const int offset = align == alTop ? frame->height() - expected.height()
                                          : expected.width() - frame->width();
        QCOMPARE(splitter->DragLine()->pos(),
                 origin + (align == alTop ? QPoint(0, offset) : QPoint(offset, 0)));
        mouse(splitter,
              QEvent::MouseButtonRelease,
              QPoint(1, 1) + step,
              Qt::LeftButton,
              Qt::NoButton);
        QCOMPARE(frame->geometry(), expected);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(splitter->RelativePosition(), 0.5);
    }

    // Mask 183 on a splitter 494 high with BottomOffset 100: copy, delete, move, archive,
    // unarchive and link from top to bottom, 28 pixels apart; more types stack above.
    void areasFollowTheMask_data()
    {
        QTest::addColumn<quint32>("mask");
        QTest::addColumn<int>("bottomOffset");
        QTest::addColumn<QList<int>>("types");
        QTest::addColumn<QList<int>>("tops");
        QTest::newRow("default mask")
            << 183u << 100 << QList<int>{otCopy, otDelete, otMove, otArchive, otUnarchive, otLink}
            << QList<int>{226, 254, 282, 310, 338, 366};
        QTest::newRow("new text file added")
            << (183u | 1u << otNewTextFile) << 100
            << QList<int>{otCopy, otDelete, otMove, otArchive, otUnarchive, otLink, otNewTextFile}
            << QList<int>{198, 226, 254, 282, 310, 338, 366};
        QTest::newRow("one type, other offset")
            << (1u << otSplit) << 0 << QList<int>{otSplit} << QList<int>{466};
        QTest::newRow("empty mask") << 0u << 100 << QList<int>{} << QList<int>{};
    }
    void areasFollowTheMask()
    {
        QFETCH(quint32, mask);
        QFETCH(int, bottomOffset);
        QFETCH(QList<int>, types);
        QFETCH(QList<int>, tops);
        TwoPanels panels;
        TDragSplitter *splitter = panels.splitter;
        panels.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panels.window));
        splitter->SetDragOperationTypes(mask);
        splitter->SetBottomOffset(bottomOffset);

        QList<int> shownTypes;
        QList<int> shownTops;
        QMap<int, int> byTop;
        for (int i = 0; i < TDragSplitter::AreaCount; ++i) {
            TZelvoDragArea *area = splitter->Area(TZelvoOperationType(i));
            QCOMPARE(area->OperationType(), TZelvoOperationType(i));
            if (area->isVisible()) {
                byTop.insert(area->y(), i);
                QCOMPARE(area->geometry().size(), QSize(12, 24));
                QCOMPARE(area->x(), 0);
            }
        }
        for (auto it = byTop.cbegin(); it != byTop.cend(); ++it) {
            shownTops << it.key();
            shownTypes << it.value();
        }
        QCOMPARE(shownTypes, types);
        QCOMPARE(shownTops, tops);

        // The switch hides and shows the areas, the width following, whatever the mask.
        QSignalSpy widthChanged(splitter, &TDragSplitter::OnWidthChanged);
        emit splitter->SwitchButton()->OnClick(splitter->SwitchButton());
        QVERIFY(!splitter->DragVisible());
        QCOMPARE(splitter->width(), 3);
        for (int type : types)
            QVERIFY(!splitter->Area(TZelvoOperationType(type))->isVisible());
        emit splitter->SwitchButton()->OnClick(splitter->SwitchButton());
        QVERIFY(splitter->DragVisible());
        QCOMPARE(splitter->width(), 12);
        QCOMPARE(splitter->SwitchButton()->geometry(), QRect(0, 0, 12, 20));
        QCOMPARE(widthChanged.count(), 2);
        for (int type : types)
            QVERIFY(splitter->Area(TZelvoOperationType(type))->isVisible());
    }

    // The type menu names each type (the new text file has no name) and toggles its bit; the
    // state goes to and comes from "SplitDragIcons" and "DragOperationTypes".
    void menuAndSettings()
    {
        TwoPanels panels;
        TDragSplitter *splitter = panels.splitter;
        panels.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panels.window));
        const QList<QAction *> actions = splitter->OperationMenu()->actions();
        QCOMPARE(actions.size(), 20);
        QCOMPARE(actions[otCopy]->text(), QStringLiteral("Copy"));
        QCOMPARE(actions[otLink]->text(), QStringLiteral("Create link"));
        QCOMPARE(actions[otNewTextFile]->text(), QString());
        QVERIFY(actions[otMove]->isChecked() && !actions[otNewFolder]->isChecked());

        actions[otNewTextFile]->trigger();
        actions[otCopy]->trigger();
        QCOMPARE(splitter->DragOperationTypes(), (183u | 1u << otNewTextFile) & ~1u);
        QVERIFY(splitter->Area(otNewTextFile)->isVisible());
        QVERIFY(!splitter->Area(otCopy)->isVisible());
        QVERIFY(actions[otNewTextFile]->isChecked() && !actions[otCopy]->isChecked());

        TTreeFilerNode saved;
        splitter->SetDragVisible(false);
        splitter->WriteToFiler(saved);
        QCOMPARE(saved.ReadBool(QStringLiteral("SplitDragIcons"), true), false);
        QCOMPARE(saved.ReadInteger(QStringLiteral("DragOperationTypes"), 0),
                 qint32((183u | 1u << otNewTextFile) & ~1u));

        TwoPanels other;
        TTreeFilerNode empty;
        other.splitter->ReadFromFiler(empty);
        QVERIFY(other.splitter->DragVisible());
        QCOMPARE(other.splitter->DragOperationTypes(), 183u);
        other.splitter->ReadFromFiler(saved);
        QVERIFY(!other.splitter->DragVisible());
        QCOMPARE(other.splitter->width(), 3);
        QCOMPARE(other.splitter->DragOperationTypes(), splitter->DragOperationTypes());
        // Bits that name no type are dropped.
        TTreeFilerNode wide;
        wide.WriteInteger(QStringLiteral("DragOperationTypes"), qint32(0xFFF00001u));
        other.splitter->ReadFromFiler(wide);
        QCOMPARE(other.splitter->DragOperationTypes(), 1u);
    }

    // The hint gives both panels' shares of their common width, rounded; off without both.
    void hint_data()
    {
        QTest::addColumn<int>("leftWidth");
        QTest::addColumn<int>("rightWidth");
        QTest::addColumn<bool>("rightThere");
        QTest::addColumn<QString>("hint");
        QTest::newRow("halves rounded up") << 300 << 500 << true << "38% - 63%";
        QTest::newRow("equal") << 400 << 400 << true << "50% - 50%";
        QTest::newRow("one collapsed") << 0 << 700 << true << "0% - 100%";
        QTest::newRow("both empty") << 0 << 0 << true << "";
        QTest::newRow("right panel missing") << 400 << 400 << false << "";
    }
    void hint()
    {
        QFETCH(int, leftWidth);
        QFETCH(int, rightWidth);
        QFETCH(bool, rightThere);
        QFETCH(QString, hint);
        TwoPanels panels;
        panels.left->resize(leftWidth, 494);
        panels.right->resize(rightWidth, 494);
        panels.right->setVisible(rightThere);
        panels.splitter->setToolTip(QStringLiteral("stale"));
        mouse(panels.splitter, QEvent::MouseMove, QPoint(5, 5), Qt::NoButton, Qt::NoButton);
        QCOMPARE(panels.splitter->toolTip(), hint);
    }

    // A drop on an area starts its operation on the dropped files towards the inactive panel's
    // folder, whichever panel is active; the popup opens towards that panel and names the type.
    void dropOnAreaStartsItsOperation_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("leftActive");
        QTest::addColumn<QStringList>("expected"); // files afterwards
        QTest::newRow("copy to the right")
            << int(otCopy) << true << QStringList{"left/a.txt", "right/a.txt"};
        QTest::newRow("move to the right") << int(otMove) << true << QStringList{"right/a.txt"};
        QTest::newRow("copy to the left")
            << int(otCopy) << false << QStringList{"left/a.txt", "right/a.txt"};
    }
    void dropOnAreaStartsItsOperation()
    {
        QFETCH(int, type);
        QFETCH(bool, leftActive);
        QFETCH(QStringList, expected);
        QDir(fTree.path(QStringLiteral("left"))).removeRecursively();
        QDir(fTree.path(QStringLiteral("right"))).removeRecursively();
        const QString from = leftActive ? QStringLiteral("left") : QStringLiteral("right");
        const QString file = fTree.file(from + QStringLiteral("/a.txt"), "dropped");
        fTree.folder(QStringLiteral("left"));
        fTree.folder(QStringLiteral("right"));

        TwoPanels panels;
        QVERIFY(panels.open(panels.left, fTree.path(QStringLiteral("left"))));
        QVERIFY(panels.open(panels.right, fTree.path(QStringLiteral("right"))));
        QVERIFY(panels.showWithActive(leftActive ? panels.left : panels.right));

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

        TZelvoDragArea *area = panels.splitter->Area(TZelvoOperationType(type));
        const auto data = filesData({file});
        dragEnter(area, data.get());
        QVERIFY(area->PopupForm());
        TZelvoDragArea *popupArea = area->PopupForm()->DragArea();
        QCOMPARE(popupArea->DragAreaType(), leftActive ? daDragRight : daDragLeft);
        QCOMPARE(popupArea->OperationType(), TZelvoOperationType(type));
        QCOMPARE(popupArea->Caption(), OperationTypeTexts(TZelvoOperationType(type), ottTitle));
        QVERIFY(dropOn(area, data.get()));
        QVERIFY(area->CloseTimer()->isActive());
        QCOMPARE(area->CloseTimer()->interval(), 10);
        QTRY_VERIFY(!area->PopupForm());

        QTRY_COMPARE_WITH_TIMEOUT(GlobalOperationHandler()->GetProcessesRunning(), 0, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(fTree.read(expected.last()), QByteArray("dropped"), 60000);
        QCOMPARE(dialogs, 1);
        for (const QString &name : {QStringLiteral("left/a.txt"), QStringLiteral("right/a.txt")})
            QCOMPARE(QFile::exists(fTree.path(name)), expected.contains(name));
    }

    // A click on an area runs its operation on the active panel's selection towards the other.
    void clickRunsOnTheSelection()
    {
        QDir(fTree.path(QStringLiteral("left"))).removeRecursively();
        QDir(fTree.path(QStringLiteral("right"))).removeRecursively();
        fTree.file(QStringLiteral("right/c.txt"), "clicked");
        fTree.folder(QStringLiteral("left"));
        TwoPanels panels;
        QVERIFY(panels.open(panels.left, fTree.path(QStringLiteral("left"))));
        QVERIFY(panels.open(panels.right, fTree.path(QStringLiteral("right"))));
        QVERIFY(panels.showWithActive(panels.right));
        TZelvoListView *list = panels.right->ListView();
        list->SetActivated(true);
        // The file and the parent folder's item.
        QTRY_VERIFY_WITH_TIMEOUT(list->ItemCount() == 2 && list->Busy().isEmpty(), 60000);
        list->SelectAll();
        QTimer answer;
        answer.setInterval(5);
        connect(&answer, &QTimer::timeout, this, [&] {
            TOperationDialog *dialog = GlobalOperationDialog();
            if (dialog->isVisible() && dialog->OkButton()->isEnabled())
                dialog->OkButton()->click();
        });
        answer.start();

        TZelvoDragArea *area = panels.splitter->Area(otCopy);
        mouse(area, QEvent::MouseButtonPress, QPoint(5, 5));
        mouse(area, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
        QTRY_COMPARE_WITH_TIMEOUT(
            fTree.read(QStringLiteral("left/c.txt")), QByteArray("clicked"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(GlobalOperationHandler()->GetProcessesRunning(), 0, 60000);
        QCOMPARE(fTree.read(QStringLiteral("right/c.txt")), QByteArray("clicked"));
    }

    // With no active panel a drop starts nothing; data without files neither.
    void dropWithoutDestination()
    {
        TwoPanels panels;
        QVERIFY(panels.open(panels.left, fTree.path(QStringLiteral("settings"))));
        // Not shown: no list takes the focus, which would activate its panel.
        panels.left->SetActive(false);
        panels.right->SetActive(false);
        const auto data = filesData({fTree.file(QStringLiteral("lonely.txt"), "x")});
        TZelvoDragArea *area = panels.splitter->Area(otDelete);
        QVERIFY(!area->DoDrop(nullptr));
        // Qt hands a drop to the widget the drag last entered.
        dragEnter(area, data.get());
        QVERIFY(dropOn(area, data.get()));
        QMimeData nothing;
        dragEnter(area, &nothing);
        QVERIFY(!dropOn(area, &nothing));
        QTest::qWait(50);
        QCOMPARE(GlobalOperationHandler()->GetProcessesRunning(), 0);
        QVERIFY(QFile::exists(fTree.path(QStringLiteral("lonely.txt"))));
    }

    // Through the popup: leaving it arms its type for the next drop on a panel, which then moves
    // instead of copying; the popup closes once the drag ends. A drag that ends without a drop
    // leaves no choice behind.
    void popupChoosesTheNextDrop()
    {
        QDir(fTree.path(QStringLiteral("left"))).removeRecursively();
        QDir(fTree.path(QStringLiteral("right"))).removeRecursively();
        const QString file = fTree.file(QStringLiteral("left/m.txt"), "moved");
        fTree.folder(QStringLiteral("right"));
        TwoPanels panels;
        QVERIFY(panels.open(panels.left, fTree.path(QStringLiteral("left"))));
        QVERIFY(panels.open(panels.right, fTree.path(QStringLiteral("right"))));
        QVERIFY(panels.showWithActive(panels.left));
        QTimer answer;
        answer.setInterval(5);
        connect(&answer, &QTimer::timeout, this, [&] {
            TOperationDialog *dialog = GlobalOperationDialog();
            if (dialog->isVisible() && dialog->OkButton()->isEnabled())
                dialog->OkButton()->click();
        });
        answer.start();

        TZelvoDragArea *area = panels.splitter->Area(otMove);
        const auto data = filesData({file});
        dragEnter(area, data.get());
        QVERIFY(area->PopupForm());
        TZelvoDragArea *popupArea = area->PopupForm()->DragArea();
        // Leaving the area for the popup: the close timer runs until the popup is entered.
        dragLeave(area);
        QVERIFY(area->CloseTimer()->isActive());
        QCOMPARE(area->CloseTimer()->interval(), 1000);
        QVERIFY(!GlobalFolders().UseSelectedDragOperation());
        dragEnter(popupArea, data.get());
        QVERIFY(!area->CloseTimer()->isActive());
        dragLeave(popupArea);
        QVERIFY(GlobalFolders().UseSelectedDragOperation());
        QCOMPARE(GlobalFolders().SelectedDragOperation(), otMove);

        // The drop on the right list uses the armed type and spends it.
        QWidget *viewport = panels.right->ListView()->viewport();
        const QPoint beside(viewport->width() / 2, viewport->height() - 5);
        dragEnter(viewport, data.get());
        dropOn(viewport, data.get(), beside);
        // The list drops once the drag's event has returned.
        QTRY_VERIFY(!GlobalFolders().UseSelectedDragOperation());
        QTRY_VERIFY(!area->PopupForm());
        QTRY_COMPARE_WITH_TIMEOUT(
            fTree.read(QStringLiteral("right/m.txt")), QByteArray("moved"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(file), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(GlobalOperationHandler()->GetProcessesRunning(), 0, 60000);

        // Another pass through a popup, then the drag ends elsewhere (mouse events come back).
        TZelvoDragArea *deleteArea = panels.splitter->Area(otDelete);
        dragEnter(deleteArea, data.get());
        QVERIFY(deleteArea->PopupForm());
        TZelvoDragArea *deletePopup = deleteArea->PopupForm()->DragArea();
        dragLeave(deleteArea);
        dragEnter(deletePopup, data.get());
        dragLeave(deletePopup);
        QVERIFY(GlobalFolders().UseSelectedDragOperation());
        mouse(&panels.window, QEvent::MouseMove, QPoint(5, 5), Qt::NoButton, Qt::NoButton);
        QVERIFY(!GlobalFolders().UseSelectedDragOperation());
        QTRY_VERIFY(!deleteArea->PopupForm());
    }

    // Opening a popup closes the others within 100 ms; leaving without entering it, within 1 s.
    void onePopupAtATime()
    {
        TwoPanels panels;
        QVERIFY(panels.showWithActive(panels.left));
        const auto data = filesData({fTree.file(QStringLiteral("p.txt"), "p")});
        TZelvoDragArea *copy = panels.splitter->Area(otCopy);
        TZelvoDragArea *link = panels.splitter->Area(otLink);
        dragEnter(copy, data.get());
        QVERIFY(copy->PopupForm());
        dragLeave(copy);
        dragEnter(link, data.get());
        QVERIFY(link->PopupForm());
        QCOMPARE(copy->CloseTimer()->interval(), 100);
        QTRY_VERIFY_WITH_TIMEOUT(!copy->PopupForm(), 60000);
        dragLeave(link);
        QTest::qWait(500);
        QVERIFY(link->PopupForm());
        QTRY_VERIFY_WITH_TIMEOUT(!link->PopupForm(), 60000);
    }
};

QTEST_MAIN(TstSplitters)

#include "tst_splitters.moc"
