// The lister-plugin host as a user meets it: the real main window with every module, on an X
// server of the test's own, keys by xdotool. F3 on a text file a plugin claims shows the
// plugin's window in the viewer window, the keys stay with the window and Escape closes it and
// the plugin's window; the main window hands its settings ("Plugins") to the plugin list.
#include "tests/app/handuse.h"

#include "foundation/ttreefilernode.h"
#include "mainwindow/tzelvomaincommands.h"
#include "mainwindow/tzelvomainform.h"
#include "panel/tzelvolistview.h"
#include "viewers/tviewerform.h"
#include "viewers/tzelvotcpluginviewer.h"
#include "viewers/tzelvoviewers.h"

#include "tests/common/temptree.h"
#include "tests/common/xvfb.h"
#include "tests/viewers/listertestkit.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>

using namespace listertest;

class TestPluginHandUse : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        fLog = std::make_unique<TLog>(fTree.path(QStringLiteral("plugins.log")));
        qputenv("ZELVO_TESTLISTER_COLOR", "C04080");
        QVERIFY(install({QStringLiteral("testlister")}));
        // The modules loaded the (empty) folder at their start; a user restarts after adding.
        GlobalPluginList().Clear();
        GlobalPluginList().LoadPlugins();
        QCOMPARE(GlobalPluginList().Count(), 1);
        fTree.file(QStringLiteral("files/notes.txt"), "some text\n");
        fTree.folder(QStringLiteral("other"));
        fLog->clear();
    }
    void init()
    {
        fForm = HandUse::OpenForm(fTree.path(QStringLiteral("files")),
                                  fTree.path(QStringLiteral("other")));
        QVERIFY(fForm);
    }
    void cleanup()
    {
        GlobalViewers().CloseViewerForms();
        HandUse::CloseForm(fForm);
    }

    void viewWithThePlugin()
    {
        TZelvoListView *list = fForm->List(0);
        const QPoint point = HandUse::ItemPoint(list, QStringLiteral("notes.txt"));
        QVERIFY(!point.isNull() && HandUse::Click(point));
        QCOMPARE(HandUse::FocusedName(list), QStringLiteral("notes.txt"));
        QVERIFY(HandUse::Keys({QStringLiteral("F3")}));
        QVERIFY(HandUse::WaitFor([] { return GlobalViewers().ViewerForms().size() == 1; }));
        QPointer<TViewerForm> form = GlobalViewers().ViewerForms().front();
        QVERIFY(QTest::qWaitForWindowActive(form, 20000));
        auto *frame = qobject_cast<TZelvoTCPluginViewerFrame *>(form->Frame());
        QVERIFY(frame);
        const TListWindow window = frame->PluginWindow();
        QVERIFY(window != 0);
        const QPoint centre = frame->mapToGlobal(frame->rect().center());
        QVERIFY(HandUse::WaitFor([&] {
            const QImage grab = QGuiApplication::primaryScreen()
                                    ->grabWindow(0, centre.x(), centre.y(), 1, 1)
                                    .toImage();
            return !grab.isNull() && (grab.pixel(0, 0) & 0xFFFFFF) == 0xC04080;
        }));
        const QString shots = qEnvironmentVariable("ZELVO_TEST_SHOTS");
        if (!shots.isEmpty())
            QGuiApplication::primaryScreen()
                ->grabWindow(0, form->x(), form->y(), form->width(), form->height())
                .save(shots + QStringLiteral("/plugin-viewer.png"));
        QVERIFY(HandUse::WaitFor([&] { return frame->hasFocus(); }));
        QVERIFY(HandUse::Keys({QStringLiteral("Escape")}));
        QVERIFY(HandUse::WaitFor([&] { return form.isNull(); }));
        const QStringList closes = fLog->calls(QStringLiteral("ListCloseWindow"));
        QCOMPARE(closes.size(), 1);
        QCOMPARE(TLog::value(closes[0], QStringLiteral("window")).toULongLong(), quint64(window));
    }

    // Applying settings reaches the plugin list: a user's list replaces the detected one.
    void settingsReachThePlugins()
    {
        const auto &load = CommandServices().LoadViewerSettings;
        QVERIFY(load);
        TTreeFilerNode settings;
        settings.GetNodeByName(QStringLiteral("Plugins"))
            ->WriteString(QStringLiteral("testlister"), QStringLiteral(".md"));
        load(settings);
        QCOMPARE(GlobalPluginList().GetPlugin(0)->Extensions, QStringLiteral(".md"));
    }

private:
    TempTree fTree;
    std::unique_ptr<TLog> fLog;
    std::unique_ptr<TZelvoMainForm> fForm;
};

ZELVO_OWN_DISPLAY_LEAKS

int main(int argc, char **argv)
{
    return HandUse::RunOnOwnDisplay(argc, argv, [argc, argv] {
        TestPluginHandUse test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_pluginhanduse.moc"
