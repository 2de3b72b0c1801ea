// The viewer window as a user meets it: the real main window with every module registered, on an
// X server of the test's own with a window manager stand-in, keys and clicks sent by xdotool.
// Viewer classes of the test's own stand in for the viewers (a frame with a text pane and a find
// box of its own window).
#include "tests/app/handuse.h"
#include "tests/viewers/testviewers.h"

#include "app/zelvomodules.h"
#include "archives/ftp/tzelvoftpconfig.h"
#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "filesystem/filemodelhelpers.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"
#include "mainwindow/tzelvoapplication.h"
#include "mainwindow/tzelvomainform.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvopanels.h"
#include "viewers/itemfetch.h"
#include "viewers/tviewerform.h"
#include "viewers/tzelvoviewers.h"

#include "tests/common/fakedesktop.h"
#include "tests/common/ftptestserver.h"
#include "tests/common/temptree.h"
#include "tests/common/xvfb.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

namespace {

using TFrameViewer = TTestViewer<11>;
const TZelvoViewerClass &kFrameClass = ZelvoViewerClass<TFrameViewer>();

TTestViewerConfig &frameConfig()
{
    return TFrameViewer::Config();
}

QList<int> edges(const TZelvoFrameBounds &b)
{
    return {b.Left, b.Top, b.Right, b.Bottom};
}

TZelvoFrameBounds bounds(const QList<int> &e)
{
    return {e.value(0), e.value(1), e.value(2), e.value(3)};
}

TViewerForm *onlyForm()
{
    const std::vector<TViewerForm *> forms = GlobalViewers().ViewerForms();
    return forms.size() == 1 ? forms.front() : nullptr;
}

TTestViewerFrame *frameOf(TViewerForm *form)
{
    return form ? dynamic_cast<TTestViewerFrame *>(form->Frame()) : nullptr;
}

QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

} // namespace

class TestViewerWindow : public QObject
{
    Q_OBJECT

    // Opens a viewer window on a file of the test's (with frameConfig() as set) in front of the
    // main window; null unless it came up active.
    TViewerForm *openViewer(const QString &name)
    {
        const std::unique_ptr<TZelvoFile> item(
            DiskFileFromPath(fTree.file(QStringLiteral("files/") + name, "text"), false, true));
        if (!item || !GlobalViewers().OpenViewer(nullptr, item.get(), nullptr))
            return nullptr;
        TViewerForm *form = onlyForm();
        if (!form || !QTest::qWaitForWindowActive(form, 20000) || !HandUse::Settle())
            return nullptr;
        return form;
    }
    // Clicks on an item of the list, which then has the focus on it.
    bool focusItem(TZelvoListView *list, const QString &name)
    {
        const QPoint point = HandUse::ItemPoint(list, name);
        return !point.isNull() && HandUse::Click(point) && HandUse::FocusedName(list) == name;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        // The trash of the files' own volume is the one below the data folder.
        fSavedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(fTree.folder(QStringLiteral("data"))));
        fTree.folder(QStringLiteral("other"));
        fTree.file(QStringLiteral("files/a.txt"), "a");
        fTree.file(QStringLiteral("files/b.txt"), "b");
        fTree.file(QStringLiteral("files/x.log"), "log");
        GlobalViewers().RegisterViewers({&kFrameClass});
    }
    void cleanupTestCase()
    {
        GlobalViewers().UnregisterViewer(&kFrameClass);
        qputenv("XDG_DATA_HOME", fSavedDataHome);
    }
    void init()
    {
        frameConfig().Reset();
        frameConfig().canView
            = Offers({vcFrame}, std::numeric_limits<qint64>::max(), QStringLiteral(".txt"));
        GlobalViewers().SetFrameBounds({});
        fForm = HandUse::OpenForm(fTree.path(QStringLiteral("files")),
                                  fTree.path(QStringLiteral("other")));
        QVERIFY(fForm);
    }
    void cleanup()
    {
        GlobalViewers().CloseViewerForms();
        HandUse::CloseForm(fForm);
    }

    // At most 21 command buttons, 75 pixels apart from 2 on, on a strip of 25 pixels above the
    // frame; without commands the strip is hidden and the frame starts at the top.
    void commandButtons_data()
    {
        QTest::addColumn<int>("commands");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("highestAsked");
        QTest::newRow("22 commands") << 22 << 21 << 20;
        QTest::newRow("3 commands") << 3 << 3 << 3;
        QTest::newRow("none") << 0 << 0 << 0;
    }
    void commandButtons()
    {
        QFETCH(int, commands);
        QFETCH(int, buttons);
        QFETCH(int, highestAsked);
        frameConfig().commands = commands;
        TViewerForm *form = openViewer(QStringLiteral("commands.txt"));
        QVERIFY(form);
        QCOMPARE(frameConfig().highestCommandAsked, highestAsked);
        TAeroPanel *strip = form->AeroPanel1();
        const QList<TAeroButton *> made = strip->findChildren<TAeroButton *>();
        QCOMPARE(made.size(), buttons);
        QCOMPARE(strip->isVisible(), buttons > 0);
        for (TAeroButton *button : made) {
            const int index = button->objectName().mid(13).toInt();
            QVERIFY(button->isVisible());
            QCOMPARE(button->geometry(), QRect(index * 75 + 2, 2, 75, 21));
        }
        if (buttons == 21)
            QCOMPARE(strip->findChild<TAeroButton *>(QStringLiteral("ViewerCommand20"))->x(), 1502);
        const int stripHeight = buttons > 0 ? 25 : 0;
        QCOMPARE(strip->height(), stripHeight);
        QCOMPARE(form->Frame()->y(), stripHeight);
        QCOMPARE(form->Frame()->height(), form->height() - stripHeight);
    }

    // The window's client size by the frame's alignment, against the remembered rectangle
    // (100, 50)-(700, 450) and the main window's client of 900 x 600 less 80 each way.
    void sizingByAlignment_data()
    {
        QTest::addColumn<int>("align");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<int>("commands");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<bool>("fixedWidth");
        QTest::addColumn<bool>("fixedHeight");
        QTest::addColumn<int>("frameAlignAfter");
        QTest::addColumn<QPoint>("place"); // relative to the main window
        const QSize frame(300, 200);
        QTest::newRow("none") << int(alNone) << frame << 0 << QSize(300, 200) << true << true
                              << int(alNone) << QPoint(100, 50);
        QTest::newRow("none, buttons wider than the frame")
            << int(alNone) << QSize(100, 200) << 3 << QSize(225, 225) << true << true << int(alNone)
            << QPoint(100, 50);
        QTest::newRow("none, larger than the main window")
            << int(alNone) << QSize(1000, 700) << 0 << QSize(820, 520) << true << true
            << int(alNone) << QPoint(60, 50);
        QTest::newRow("top") << int(alTop) << frame << 0 << QSize(600, 200) << false << true
                             << int(alTop) << QPoint(100, 50);
        QTest::newRow("bottom") << int(alBottom) << frame << 0 << QSize(600, 200) << false << true
                                << int(alBottom) << QPoint(100, 50);
        QTest::newRow("left") << int(alLeft) << frame << 0 << QSize(300, 400) << true << false
                              << int(alLeft) << QPoint(100, 50);
        QTest::newRow("right") << int(alRight) << frame << 0 << QSize(300, 400) << true << false
                               << int(alRight) << QPoint(100, 50);
        QTest::newRow("client") << int(alClient) << frame << 0 << QSize(600, 400) << false << false
                                << int(alClient) << QPoint(100, 50);
        QTest::newRow("custom") << int(alCustom) << frame << 0 << QSize(300, 200) << false << false
                                << int(alClient) << QPoint(100, 50);
    }
    void sizingByAlignment()
    {
        QFETCH(int, align);
        QFETCH(QSize, frame);
        QFETCH(int, commands);
        QFETCH(QSize, client);
        QFETCH(bool, fixedWidth);
        QFETCH(bool, fixedHeight);
        QFETCH(int, frameAlignAfter);
        QFETCH(QPoint, place);
        frameConfig().align = TAlign(align);
        frameConfig().frameSize = frame;
        frameConfig().commands = commands;
        GlobalViewers().SetFrameBounds({100, 50, 700, 450});
        TViewerForm *form = openViewer(QStringLiteral("sizing.txt"));
        QVERIFY(form);
        QCOMPARE(form->size(), client);
        QCOMPARE(form->minimumWidth() == form->maximumWidth(), fixedWidth);
        QCOMPARE(form->minimumHeight() == form->maximumHeight(), fixedHeight);
        QCOMPARE(int(frameOf(form)->Align()), frameAlignAfter);
        QCOMPARE(form->OriginalAlign(), TAlign(align));
        // In its remembered place, unless that would reach past the main window.
        QCOMPARE(form->frameGeometry().topLeft(), fForm->frameGeometry().topLeft() + place);
        // The frame fills the window's breadth where its alignment says so.
        if (align == alTop || align == alBottom || align == alClient || align == alCustom)
            QCOMPARE(form->Frame()->width(), form->width());
        if (align == alLeft || align == alRight || align == alClient || align == alCustom)
            QCOMPARE(form->Frame()->height(), form->height() - (commands ? 25 : 0));
    }

    // Placement against the main window (900 x 600): a remembered place that would reach past
    // its far edges (less 20) is pulled in, not nearer than 10 to its top-left corner, and that
    // edge keeps its remembered value when the window closes; no rectangle at all gives the
    // designed size, centred.
    void placement_data()
    {
        QTest::addColumn<int>("align");
        QTest::addColumn<int>("commands");
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QPoint>("place"); // relative to the main window
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QList<int>>("after");
        QTest::newRow("pulled in from the far corner")
            << int(alClient) << 0 << QList<int>{700, 500, 1300, 900} << QPoint(280, 180)
            << QSize(600, 400) << QList<int>{700, 500, 880, 580};
        QTest::newRow("wider than the room: held at 10")
            << int(alNone) << 12 << QList<int>{300, 300, -1, -1} << QPoint(10, 300)
            << QSize(900, 225) << QList<int>{300, 300, -1, -1};
        QTest::newRow("no rectangle")
            << int(alClient) << 0 << QList<int>{-1, -1, -1, -1} << QPoint(10, 25) << QSize(879, 550)
            << QList<int>{10, 25, 889, 575};
        QTest::newRow("an empty rectangle, its place kept")
            << int(alClient) << 0 << QList<int>{40, 30, 40, 30} << QPoint(10, 30) << QSize(879, 550)
            << QList<int>{40, 30, 889, 580};
    }
    void placement()
    {
        QFETCH(int, align);
        QFETCH(int, commands);
        QFETCH(QList<int>, before);
        QFETCH(QPoint, place);
        QFETCH(QSize, client);
        QFETCH(QList<int>, after);
        frameConfig().align = TAlign(align);
        frameConfig().commands = commands;
        GlobalViewers().SetFrameBounds(bounds(before));
        QPointer<TViewerForm> form = openViewer(QStringLiteral("placed.txt"));
        QVERIFY(form);
        QCOMPARE(form->size(), client);
        QCOMPARE(form->frameGeometry().topLeft(), fForm->frameGeometry().topLeft() + place);
        QVERIFY(HandUse::Keys({QStringLiteral("Escape")}));
        QVERIFY(!form);
        QCOMPARE(edges(GlobalViewers().FrameBounds()), after);
    }

    // Escape closes the window wherever the focus is in it; in the frame's find box (a window of
    // its own) it closes only the box. The main window is active again, its list has the focus.
    void escapeCloses_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("a button") << "button";
        QTest::newRow("the text pane") << "pane";
        QTest::newRow("the find box") << "find box";
    }
    void escapeCloses()
    {
        QFETCH(QString, focus);
        frameConfig().commands = 2;
        QPointer<TViewerForm> form = openViewer(QStringLiteral("escape.txt"));
        QVERIFY(form);
        TTestViewerFrame *frame = frameOf(form);
        if (focus == u"button") {
            QWidget *button
                = form->AeroPanel1()->findChild<TAeroButton *>(QStringLiteral("ViewerCommand1"));
            QVERIFY(HandUse::Click(centreOf(button)));
            QCOMPARE(HandUse::FocusOwner(), button);
        } else if (focus == u"pane") {
            QVERIFY(HandUse::Click(centreOf(frame->Pane())));
            QVERIFY(HandUse::HasFocusWithin(frame->Pane()));
        } else {
            QPointer<QDialog> box = frame->OpenFindBox();
            QVERIFY(QTest::qWaitForWindowExposed(box, 20000));
            // The user clicks into its field, as into any window.
            QVERIFY(HandUse::Click(centreOf(box->findChild<QLineEdit *>())));
            QVERIFY(HandUse::WaitFor([&] { return HandUse::HasFocusWithin(box); }));
            // Not through Keys: once the box is gone no window may hold the X focus, so no
            // marker key could follow; the box's closing is the event to wait for.
            QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"key", "Escape"}), 0);
            QVERIFY(HandUse::WaitFor([&] { return !box || !box->isVisible(); }));
            QVERIFY(box);
            QVERIFY(form && form->isVisible());
            // Back in the viewer (a click into it where no window manager hands it back).
            QVERIFY(HandUse::Click(centreOf(frame->Pane())));
            QVERIFY(HandUse::WaitFor([&] { return form->isActiveWindow(); }));
        }
        QVERIFY(HandUse::Keys({QStringLiteral("Escape")}));
        QVERIFY(!form);
        QVERIFY(HandUse::WaitFor([this] { return fForm->isActiveWindow(); }));
        QVERIFY(HandUse::HasFocusWithin(fForm->ActiveList()));
    }

    // A key pressed while a button has the focus reaches the frame once; one pressed in the
    // frame's pane reaches the frame once too, and then the pane.
    void keysReachTheFrameOnce()
    {
        frameConfig().commands = 2;
        TViewerForm *form = openViewer(QStringLiteral("keys.txt"));
        QVERIFY(form);
        TTestViewerFrame *frame = frameOf(form);
        QWidget *button
            = form->AeroPanel1()->findChild<TAeroButton *>(QStringLiteral("ViewerCommand0"));
        QVERIFY(HandUse::Click(centreOf(button)));
        QCOMPARE(HandUse::FocusOwner(), button);
        QVERIFY(HandUse::Keys({QStringLiteral("x")}));
        QCOMPARE(frame->keys.count(Qt::Key_X), 1);
        QVERIFY(HandUse::Click(centreOf(frame->Pane())));
        const int before = frame->Pane()->verticalScrollBar()->value();
        QVERIFY(HandUse::Keys({QStringLiteral("x"), QStringLiteral("Next")}));
        QCOMPARE(frame->keys.count(Qt::Key_X), 2);
        QCOMPARE(frame->keys.count(Qt::Key_PageDown), 1);
        QVERIFY(frame->Pane()->verticalScrollBar()->value() > before);
    }

    // F3 in the panel opens the window in front with the focus in its frame, so that Page Down
    // scrolls at once; after Escape the panel's list takes the keys again.
    void f3FromThePanel()
    {
        TZelvoListView *list = fForm->List(0);
        QVERIFY(focusItem(list, QStringLiteral("a.txt")));
        QVERIFY(HandUse::Keys({QStringLiteral("F3")}));
        QPointer<TViewerForm> form = onlyForm();
        QVERIFY(form);
        QVERIFY(QTest::qWaitForWindowActive(form, 20000));
        QCOMPARE(form->windowTitle(), FormatLangText(GetLangText(40546), {"a.txt"}));
        TTestViewerFrame *frame = frameOf(form);
        QVERIFY(HandUse::HasFocusWithin(frame));
        QCOMPARE(frame->Pane()->verticalScrollBar()->value(), 0);
        QVERIFY(HandUse::Keys({QStringLiteral("Next")}));
        QVERIFY(frame->Pane()->verticalScrollBar()->value() > 0);
        QVERIFY(HandUse::Keys({QStringLiteral("Escape")}));
        QVERIFY(!form);
        QVERIFY(HandUse::WaitFor([this] { return fForm->isActiveWindow(); }));
        QVERIFY(HandUse::Keys({QStringLiteral("Down")}));
        QCOMPARE(HandUse::FocusedName(list), QStringLiteral("b.txt"));
    }

    // Stepping through the active panel: only what the class shows, never "..", false at either
    // end leaving the viewer where it is, the panel's focus following; deleting moves the file to
    // the trash, also after a step into the other panel's folder.
    void nextPrevAndDelete()
    {
        const QString walk = fTree.folder(QStringLiteral("walk"));
        fTree.file(QStringLiteral("walk/a.txt"), "a");
        fTree.file(QStringLiteral("walk/b.bin"), "b");
        fTree.file(QStringLiteral("walk/c.txt"), "c");
        fTree.folder(QStringLiteral("walk/sub.txt"));
        fTree.file(QStringLiteral("there/x.txt"), "x");
        fTree.file(QStringLiteral("there/y.txt"), "y");
        HandUse::CloseForm(fForm);
        fForm = HandUse::OpenForm(walk, fTree.path(QStringLiteral("there")));
        QVERIFY(fForm);
        TZelvoListView *left = fForm->List(0);
        TZelvoListView *right = fForm->List(1);
        // The viewer window over the lower part of the left list, clear of the right one.
        GlobalViewers().SetFrameBounds({10, 400, 300, 580});
        QVERIFY(focusItem(left, QStringLiteral("a.txt")));
        QVERIFY(HandUse::Keys({QStringLiteral("F3")}));
        TViewerForm *form = onlyForm();
        QVERIFY(form);
        TZelvoViewer *viewer = form->ClientViewer();
        const auto name = [viewer] {
            return viewer->Item() ? viewer->Item()->GetName() : QString();
        };

        QVERIFY(viewer->Next());
        QCOMPARE(name(), QStringLiteral("c.txt"));
        QCOMPARE(viewer->FileName(), walk + QStringLiteral("/c.txt"));
        QCOMPARE(HandUse::FocusedName(left), QStringLiteral("c.txt"));
        QVERIFY(!viewer->Next());
        QCOMPARE(name(), QStringLiteral("c.txt"));
        QVERIFY(viewer->Prev());
        QCOMPARE(name(), QStringLiteral("a.txt"));
        QCOMPARE(HandUse::FocusedName(left), QStringLiteral("a.txt"));
        QVERIFY(!viewer->Prev());
        QCOMPARE(name(), QStringLiteral("a.txt"));
        QCOMPARE(HandUse::FocusedName(left), QStringLiteral("a.txt"));

        const QString trash = fTree.path(QStringLiteral("data/Trash/files/"));
        QVERIFY(viewer->Next());
        QVERIFY(viewer->Delete());
        QVERIFY(viewer->Deleted());
        QVERIFY(!viewer->Item());
        QVERIFY(!QFile::exists(walk + QStringLiteral("/c.txt")));
        QVERIFY(QFile::exists(trash + QStringLiteral("c.txt")));

        // The other panel becomes the active one; the viewer steps into its folder and deletes
        // there.
        QVERIFY(focusItem(right, QStringLiteral("x.txt")));
        QVERIFY(viewer->Next());
        QCOMPARE(name(), QStringLiteral("y.txt"));
        QVERIFY(viewer->Delete());
        QVERIFY(!QFile::exists(fTree.path(QStringLiteral("there/y.txt"))));
        QVERIFY(QFile::exists(trash + QStringLiteral("y.txt")));
        QVERIFY(QFile::exists(fTree.path(QStringLiteral("there/x.txt"))));
    }

    // The rectangle is written into the state when the main window closes, after it has closed
    // the viewer windows (each writing its rectangle), and read back by the next start.
    void rectangleSurvivesARestart()
    {
        GlobalViewers().SetFrameBounds({100, 60, 700, 460});
        QPointer<TViewerForm> form = openViewer(QStringLiteral("rect.txt"));
        QVERIFY(form);
        form->resize(500, 300);
        QVERIFY(HandUse::WaitFor([&] { return form->size() == QSize(500, 300); }));
        HandUse::CloseForm(fForm);
        QVERIFY(!form);
        const QList<int> expected{100, 60, 600, 360};
        QCOMPARE(edges(GlobalViewers().FrameBounds()), expected);
        TTreeFilerNode state;
        QVERIFY(state.LoadFromXML(HandUse::SettingsFolder() + QStringLiteral("/Zelvo.xml")));
        TTreeFilerNode *node = state.GetNodeByName(QStringLiteral("Viewers"));
        QCOMPARE(node->ReadInteger(QStringLiteral("BoundRight"), 0), 600);

        GlobalViewers().SetFrameBounds({});
        fForm = HandUse::OpenForm(fTree.path(QStringLiteral("files")),
                                  fTree.path(QStringLiteral("other")),
                                  HandUse::TStart::Restored);
        QVERIFY(fForm);
        QCOMPARE(edges(GlobalViewers().FrameBounds()), expected);
    }

    // Shift+F3 chooses a program for the focused file's extension; the choice is there after a
    // restart, before any options page wrote it.
    void chosenProgramSurvivesARestart()
    {
        TFakeDesktop desktop;
        const QString program = desktop.addRecorder(QStringLiteral("logviewer"));
        TZelvoListView *list = fForm->List(0);
        GlobalViewers().SetExternalViewers(
            {QStringLiteral(".txt;.log=A"), QStringLiteral(".log=B")});
        GlobalViewers().SetChooseProgram(
            [program](QWidget *, const QString &, const QString &, const QString &) {
                return program;
            });
        const auto restore = qScopeGuard([] { GlobalViewers().SetChooseProgram({}); });
        QVERIFY(focusItem(list, QStringLiteral("x.log")));
        QVERIFY(HandUse::Keys({QStringLiteral("shift+F3")}));
        const QStringList expected{QStringLiteral(".txt=A"), QStringLiteral(".log=") + program};
        QCOMPARE(GlobalViewers().ExternalViewers(), expected);

        HandUse::CloseForm(fForm);
        GlobalViewers().SetExternalViewers({});
        fForm = HandUse::OpenForm(fTree.path(QStringLiteral("files")),
                                  fTree.path(QStringLiteral("other")),
                                  HandUse::TStart::Restored);
        QVERIFY(fForm);
        QCOMPARE(GlobalViewers().ExternalViewers(), expected);
        // And F3 now starts it with the file.
        list = fForm->List(0);
        QVERIFY(focusItem(list, QStringLiteral("x.log")));
        QVERIFY(HandUse::Keys({QStringLiteral("F3")}));
        QVERIFY(HandUse::WaitFor([&] { return desktop.started(QStringLiteral("logviewer")); }));
        QCOMPARE(desktop.arguments(QStringLiteral("logviewer")),
                 QStringList{fTree.path(QStringLiteral("files/x.log"))});
        QVERIFY(GlobalViewers().ViewerForms().empty());
    }

    // F3 on a file of an FTP site whose server does not answer the transfer: the program keeps
    // running (a timer of the main thread fires), the box's Cancel returns at once and no window
    // opens.
    void ftpStallCancels()
    {
        if (!TFtpTestServer::Available())
            QSKIP("python3-pyftpdlib is not installed");
        TFtpTestServer server;
        QFile file(server.Root() + QStringLiteral("/stalled.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("far") == 3);
        file.close();
        QVERIFY(server.Start(
            {QStringLiteral("--anonymous"), QStringLiteral("--stall"), QStringLiteral("RETR:1")}));
        auto config
            = TZelvoFTPConfig::CreateUnchecked(GetSettingsFolder() + QStringLiteral("/stall.ftp"));
        config->Host = QStringLiteral("127.0.0.1");
        config->Port = server.Port();
        config->Anonymous = true;
        QVERIFY(config->SaveConfig());
        const std::unique_ptr<TZelvoFile> site(
            TZelvoFTPConfig::CreateFromZelvoPath(QStringLiteral("FTP:/stall"), perExists));
        QVERIFY(site);
        TZelvoPanel *panel = fForm->Panels()->ActivePanel();
        panel->SetFolderItem(site.get());
        TZelvoListView *list = panel->ListView();
        QVERIFY(HandUse::WaitFor([&] {
            return HandUse::Listed(list) && !HandUse::ItemPoint(list, "stalled.txt").isNull();
        }));
        QVERIFY(focusItem(list, QStringLiteral("stalled.txt")));

        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(10);
        int ticksAtBox = -1;
        bool cancelled = false;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!box || box->objectName() != u"ItemTransferBox" || !box->isActiveWindow())
                return;
            watcher.stop();
            ticksAtBox = ticks;
            const int before = ticks;
            cancelled = HandUse::Click(centreOf(box->findChild<QPushButton *>()));
            // The clicks went through the box's own loop: the timer fired meanwhile too.
            cancelled = cancelled && ticks > before;
        });
        watcher.start(10);
        QVERIFY(HandUse::Keys({QStringLiteral("F3")}));
        QVERIFY(cancelled);
        QVERIFY2(ticksAtBox >= 2, qPrintable(QString::number(ticksAtBox)));
        QVERIFY(GlobalViewers().ViewerForms().empty());
        QCOMPARE(frameConfig().live, 0);
        QVERIFY(server.Log().contains("RETR"));
        // The dropped transfer ends with the server.
        server.Stop();
        QVERIFY(HandUse::WaitFor([] { return PendingItemTransfers() == 0; }, 60000));
    }

private:
    TempTree fTree;
    QByteArray fSavedDataHome;
    std::unique_ptr<TZelvoMainForm> fForm;
};

ZELVO_OWN_DISPLAY_LEAKS

int main(int argc, char **argv)
{
    return HandUse::RunOnOwnDisplay(argc, argv, [argc, argv] {
        TestViewerWindow test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_viewerwindow.moc"
