// The window's launcher entry and notification during a real copy, on an X server and a session
// bus of the test's own: the desktop's side (a second bus connection) sees the progress while the
// copy runs and the notification when it ends with the window in the background. The status bar
// with its graphs is kept as a picture where ZELVO_SHOT_PNG names (else in the temporary folder).
#include "mainwindow/tzelvomainform.h"

#include "controls/aeropaint.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvofile.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/tzelvocolors.h"
#include "mainwindow/tzelvoapplication.h"
#include "mainwindow/tzelvostatusbar.h"
#include "operations/filecopyfaults.h"
#include "operations/tzelvofileoperation.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoundo.h"
#include "operations/ui/toperationdialog.h"
#include "operations/ui/tprogressitems.h"
#include "operations/ui/zelvooperationdialogs.h"
#include "operations/zelvoitemoperations.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvopanels.h"

#include "tests/common/privatebus.h"
#include "tests/common/temptree.h"
#include "tests/common/xvfb.h"
#include "tests/mainwindow/operationmodules.h"

#include <QDBusConnection>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

// The desktop's side of the bus: the notification service and a listener of the launcher entry.
class TDesktopSide : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList Notices; // title, a tab, the text
    QList<int> Timeouts;
    QList<double> Progress; // -1 for "hidden"

public Q_SLOTS:
    uint Notify(const QString &,
                uint,
                const QString &,
                const QString &summary,
                const QString &body,
                const QStringList &,
                const QVariantMap &,
                int timeout)
    {
        Notices << summary + u'\t' + body;
        Timeouts << timeout;
        return uint(Notices.size());
    }
    void Update(const QString &appUri, const QVariantMap &properties)
    {
        if (appUri != QLatin1String("application://zelvo.desktop"))
            return;
        if (properties.value(QStringLiteral("progress-visible"), true).toBool() == false)
            Progress << -1;
        else if (properties.contains(QStringLiteral("progress")))
            Progress << properties.value(QStringLiteral("progress")).toDouble();
    }
};

ZELVO_OWN_DISPLAY_LEAKS

namespace {

QByteArray gBusAddress;

bool listed(TZelvoListView *list, int items)
{
    return QTest::qWaitFor(
        [list, items] {
            return list->Activated() && !list->DelayUpdatePending() && list->Busy().isEmpty()
                   && list->ItemCount() == items;
        },
        20000);
}

} // namespace

class tst_MainServicesBus : public QObject
{
    Q_OBJECT

    TempTree fTree;

private Q_SLOTS:
    void initTestCase()
    {
        StartOperationModules(fTree.folder(QStringLiteral("settings")));
        RegisterToolbarColors(*ZelvoColors());
    }
    void cleanupTestCase()
    {
        SetFileCopyFaultHook({});
        StopOperationModules();
    }

    void copyInTheBackground()
    {
        TDesktopSide desktop;
        QDBusConnection side = QDBusConnection::connectToBus(QString::fromUtf8(gBusAddress),
                                                             QStringLiteral("desktop"));
        QVERIFY(side.isConnected());
        QVERIFY(side.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                    &desktop,
                                    QDBusConnection::ExportAllSlots));
        QVERIFY(side.registerService(QStringLiteral("org.freedesktop.Notifications")));
        QVERIFY(side.connect(QString(),
                             QString(),
                             QStringLiteral("com.canonical.Unity.LauncherEntry"),
                             QStringLiteral("Update"),
                             &desktop,
                             SLOT(Update(QString, QVariantMap))));

        // 24 MB written slowly until the test has seen the copy running, however loaded the
        // machine is; then at full speed.
        fTree.file(QStringLiteral("left/big.bin"), QByteArray(24 << 20, 'z'));
        fTree.folder(QStringLiteral("right"));
        std::atomic<bool> slow{true};
        std::atomic<int> writes{0};
        SetFileCopyFaultHook([&slow, &writes](TFileCopyStep step, const QByteArray &, qint64) {
            if (step != TFileCopyStep::Write || !slow.load())
                return 0;
            QThread::msleep(300);
            // Held before the end until the test lets go, so the copy is still running then.
            if (++writes >= 12) {
                while (slow.load())
                    QThread::msleep(20);
            }
            return 0;
        });

        TZelvoStartFolders start;
        start.Left = QFile::encodeName(fTree.path(QStringLiteral("left")));
        start.Right = QFile::encodeName(fTree.path(QStringLiteral("right")));
        TZelvoMainForm form(start);
        form.resize(1000, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TZelvoPanel *left = form.Panel(0);
        TZelvoPanel *right = form.Panel(1);
        QVERIFY(listed(left->ListView(), 2) && listed(right->ListView(), 1)); // with ".."
        TZelvoListView *list = left->ListView();
        for (int i = 0; i < list->ItemCount(); ++i)
            if (list->GetFiles(i)->GetName() == QLatin1String("big.bin"))
                list->SetSelected(list->Item(i), true);
        QCOMPARE(list->SelectedCount(), 1);

        QTimer answer;
        answer.setInterval(5);
        connect(&answer, &QTimer::timeout, this, [] {
            TOperationDialog *dialog = GlobalOperationDialog();
            if (dialog->isVisible() && dialog->OkButton()->isEnabled())
                dialog->OkButton()->click();
        });
        answer.start();
        QCOMPARE(left->StartOperation(otCopy, right->Folder(), right, nullptr), sorOK);

        // While it runs: the launcher shows its progress, the status bar its speed.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return std::any_of(desktop.Progress.begin(), desktop.Progress.end(), [](double p) {
                    return p > 0 && p < 1;
                });
            },
            10000));
        TZelvoStatusBar *bar = form.ZelvoStatusBar();
        // Three seconds of transfer, so the graph holds bars worth counting.
        QVERIFY(QTest::qWaitFor(
            [bar] { return bar->Graphs().Transfer[27] > 0 && bar->Graphs().Transfer[29] > 0; },
            15000));
        bar->repaint();
        QVERIFY(GlobalOperationHandler()->GetProcessesRunning() > 0);
        const QRect area(bar->mapToGlobal(QPoint(0, 0)), bar->size());
        const QImage picture = form.screen()
                                   ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                   .toImage();
        // The graphs' bars are on screen, in their colour.
        const QRgb barColor = ColorToQRgb(
            AdjustLightness(ZelvoColors()->GetColor(QStringLiteral("StatusBar")), -50));
        int bars = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                bars += (picture.pixel(x, y) & 0xFFFFFF) == (barColor & 0xFFFFFF);
        QVERIFY2(bars > 20, qPrintable(QString::number(bars)));
        QString path = qEnvironmentVariable("ZELVO_SHOT_PNG");
        if (path.isEmpty())
            path = QDir::temp().filePath(QStringLiteral("status-bar.png"));
        QVERIFY(picture.save(path));

        // The copy ends with the window in the background: a notification, and the progress goes.
        form.showMinimized();
        QTRY_VERIFY(form.isMinimized());
        slow = false;
        QTRY_COMPARE_WITH_TIMEOUT(GlobalOperationHandler()->GetProcessesRunning(), 0, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(desktop.Notices.size(), 1, 60000);
        QVERIFY2(desktop.Notices[0].startsWith(QStringLiteral("Zelvo\t")),
                 qPrintable(desktop.Notices[0]));
        QVERIFY2(desktop.Notices[0].contains(QStringLiteral("big.bin")),
                 qPrintable(desktop.Notices[0]));
        QCOMPARE(desktop.Timeouts[0], 5000);
        QTRY_COMPARE_WITH_TIMEOUT(desktop.Progress.last(), -1.0, 60000);
        QCOMPARE(fTree.read(QStringLiteral("right/big.bin")).size(), 24 << 20);
        SetFileCopyFaultHook({});
        answer.stop();
        form.close();
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    }
};

int main(int argc, char *argv[])
{
    TPrivateBus bus;
    if (!bus.start()) {
        std::fprintf(stderr, "Cannot start dbus-daemon\n");
        return 1;
    }
    gBusAddress = bus.address();
    // Before the application object: Qt opens the session bus once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", gBusAddress);
    TXvfb xvfb;
    TMiniWindowManager windowManager;
    if (!UseOwnDisplay(xvfb, windowManager))
        return 1;
    TZelvoApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    tst_MainServicesBus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainservicesbus.moc"
