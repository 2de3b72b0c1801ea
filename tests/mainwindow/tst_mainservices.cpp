// The main window's services: the status bar's text and graphs, balloons and the launcher's mark
// for system messages, the hand-over from a later copy (a real second process) and the
// quick-locate hot key.
#include "mainwindow/tzelvomainform.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvofile.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/tzelvosettings.h"
#include "foundation/zelvootherinstance.h"
#include "mainwindow/tzelvostatusbar.h"
#include "operations/tzelvooperationhandler.h"
#include "panel/tzelvobrowse.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvopanels.h"

#include "tests/common/temptree.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QRgb kBar = qRgb(255, 0, 0);

// The height of the bar in each column of the picture, from left to right, columns without bar
// left out.
QList<int> barColumns(const QImage &image)
{
    QList<int> heights;
    for (int x = 0; x < image.width(); ++x) {
        int height = 0;
        for (int y = 0; y < image.height(); ++y)
            height += image.pixel(x, y) == kBar;
        if (height > 0)
            heights << height;
    }
    return heights;
}

TCPUUsage::TRing ringOf(double value)
{
    TCPUUsage::TRing ring;
    ring.fill(value);
    return ring;
}

// The one-second timer's ticks, run by the test alone.
void tick(TZelvoMainForm &form, int times)
{
    auto *timer = form.findChild<QTimer *>(QStringLiteral("tmOneSecondUpdate"));
    QVERIFY(timer);
    timer->stop();
    for (int i = 0; i < times; ++i)
        QMetaObject::invokeMethod(timer, "timeout");
}

QByteArray folderOf(TZelvoPanel *panel)
{
    TZelvoFile *folder = panel ? panel->FolderItem() : nullptr;
    return folder ? QFile::encodeName(folder->GetFileSystemPath()) : QByteArray();
}

} // namespace

class tst_MainServices : public QObject
{
    Q_OBJECT

    TempTree fTree;

    TZelvoStartFolders start()
    {
        fTree.file(QStringLiteral("left/a.txt"), "a");
        fTree.file(QStringLiteral("right/b.txt"), "b");
        TZelvoStartFolders folders;
        folders.Left = QFile::encodeName(fTree.path(QStringLiteral("left")));
        folders.Right = QFile::encodeName(fTree.path(QStringLiteral("right")));
        return folders;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("ZELVO_SETTINGS_DIR", fTree.folder(QStringLiteral("settings")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", fTree.folder(QStringLiteral("runtime")).toUtf8());
        ::chmod(QFile::encodeName(fTree.path(QStringLiteral("runtime"))).constData(), 0700);
        ResetProgramPaths();
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        MainThreadCalls();
        InitializeFileModel();
        InitializeDiskFiles();
        // This process is the running copy: later copies hand over to it.
        bool notFinished = false;
        QVERIFY(!CheckOtherInstance(notFinished, {}));
    }
    void cleanupTestCase()
    {
        FinalizeOtherInstance();
        FreeGlobalOperationHandler();
        FreeZelvoListWorkers();
        FinalizeDiskFiles();
        FinalizeFileModel();
    }

    void statusText_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("locks");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("text");
        QTest::newRow("user") << 1234 << 0 << 0.8 << false
                              << "Items: 1234, Monitor: 1, Locks: 0 - Start-up time: 0.80s";
        QTest::newRow("root") << 7 << 2 << 12.345 << true
                              << "Items: 7, Monitor: 1, Locks: 2 - Start-up time: 12.35s"
                                 " - Administrator";
        // The storage table busy; the window not revealed yet.
        QTest::newRow("busy, not revealed") << 0 << -1 << -1.0 << false
                                            << "Items: 0, Monitor: 1, Locks: -1 - Start-up time: "
                                               "0.00s";
    }
    void statusText()
    {
        QFETCH(int, items);
        QFETCH(int, locks);
        QFETCH(double, seconds);
        QFETCH(bool, admin);
        QFETCH(QString, text);
        QCOMPARE(TZelvoMainForm::StatusText(items, 1, locks, seconds, admin), text);
    }

    void graphs_data()
    {
        QTest::addColumn<int>("processors");
        QTest::addColumn<int>("samples");
        // Up to 8 processors: a graph each, of 31 samples below 8 and of 16 at 8; above 8 one
        // graph of their average.
        QTest::newRow("4 processors") << 4 << 31;
        QTest::newRow("8 processors") << 8 << 16;
        QTest::newRow("average of 12") << 1 << 31;
    }
    void graphs()
    {
        QFETCH(int, processors);
        QFETCH(int, samples);
        TStatusGraphs graphs;
        for (int i = 0; i < processors; ++i)
            graphs.CPU << ringOf(0.1 * (i + 1));
        graphs.CPUSamples = samples;
        graphs.Memory = ringOf(0.5);
        // The first round has no sample: nothing is drawn for it.
        graphs.Memory[0] = -1;
        graphs.Transfer = TStatusGraphs::emptyRing();
        graphs.Transfer[29] = graphs.TransferMax / 4;
        graphs.Transfer[30] = graphs.TransferMax * 2; // beyond the scale: full height
        graphs.MemoryStr = QStringLiteral("Memory");
        graphs.TransferStr = QStringLiteral("Transfer");
        TStatusGraphColors colors;
        colors.Frame = RGBColor(128, 128, 128);
        colors.Bar = RGBColor(255, 0, 0);
        colors.Text = RGBColor(0, 0, 0);
        colors.AeroTheme = 1;

        QImage image(1200, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        int width = 0;
        {
            QPainter canvas(&image);
            width = PaintStatusGraphs(canvas, image.rect(), graphs, colors);
        }
        // 18 pixels: the panel without its top and bottom pixel.
        QList<int> expected;
        for (int i = 0; i < processors; ++i)
            expected << QList<int>(samples, qRound(0.1 * (i + 1) * 18));
        expected << QList<int>(30, 9) << qRound(18 / 4.0) << 18;
        QCOMPARE(barColumns(image), expected);
        // Everything drawn lies inside the width answered.
        for (int x = width; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                QCOMPARE(image.pixel(x, y), qRgb(255, 255, 255));
        QVERIFY(width > (processors * (samples + 4)) + 2 * 35);
    }

    void statusBarOfTheWindow()
    {
        TZelvoMainForm form(start());
        tick(form, 0);
        form.resize(900, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_VERIFY(form.StartupDuration() >= 0);
        TZelvoStatusBar *bar = form.ZelvoStatusBar();
        QVERIFY(bar && bar == form.statusBar());
        // The start-up time shows from the reveal, before the first tick.
        QVERIFY2(bar->StatusText().contains(
                     QStringLiteral("Start-up time: %1s")
                         .arg(QString::number(form.StartupDuration() / 1000.0, 'f', 2))),
                 qPrintable(bar->StatusText()));
        QVERIFY(!bar->GraphsReady());
        // The first tick only marks that the next one has samples.
        tick(form, 1);
        QVERIFY(!bar->GraphsReady());
        tick(form, 1);
        QVERIFY(bar->GraphsReady());
        const QString admin = ::geteuid() == 0 ? QStringLiteral(" - Administrator") : QString();
        const QRegularExpression text(
            QStringLiteral("^Items: (\\d+), Monitor: 0, Locks: (-?\\d+) - "
                           "Start-up time: (\\d+\\.\\d\\d)s%1$")
                .arg(QRegularExpression::escape(admin)));
        const QRegularExpressionMatch match = text.match(bar->StatusText());
        QVERIFY2(match.hasMatch(), qPrintable(bar->StatusText()));
        QCOMPARE(match.captured(1).toInt(), TZelvoFile::LiveCount());
        QVERIFY(TZelvoFile::LiveCount() > 2); // at least the two panels' folders and their items
        QCOMPARE(match.captured(3), QString::number(form.StartupDuration() / 1000.0, 'f', 2));
        // Memory and a sample per processor ring at the newest place.
        QVERIFY(bar->Graphs().Memory[30] > 0 && bar->Graphs().Memory[30] <= 1);
        QCOMPARE(bar->Graphs().Memory[28], -1.0);
        QCOMPARE(bar->Graphs().Transfer[30], 0.0);
        QCOMPARE(bar->Graphs().TransferMax, TStatusGraphs::InitialTransferMax);
        // Nothing runs: no progress on the launcher.
        QCOMPARE(form.LauncherEntry()->ProgressPercent(), -1);
        QVERIFY(bar->Panel(1)->minimumWidth() >= 100);
        form.close();
    }

    // The shares marked to reconnect are mounted through gio once the window is up, and each
    // one that fails is named in the status bar.
    void sharesReconnectedAtStart()
    {
        const QString log = fTree.path(QStringLiteral("gio.log"));
        fTree.file(QStringLiteral("bin/gio"),
                   "#!/bin/sh\n"
                   "echo \"$*\" >> '"
                       + QFile::encodeName(log)
                       + "'\n"
                         "[ \"$1\" = mount ] || exit 1\n"
                         "[ \"$2\" = -l ] && exit 0\n"
                         "case \"$*\" in *broken*) echo 'gio: no such host' >&2; exit 2;; esac\n");
        ::chmod(QFile::encodeName(fTree.path(QStringLiteral("bin/gio"))).constData(), 0700);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(fTree.path(QStringLiteral("bin"))) + ':' + path);
        // The form reads the settings file as it is built; the shares join the tree it read.
        TZelvoMainForm form(start());
        TTreeFilerNode &netConnect = *ZelvoSettings().GetNodeByName(QStringLiteral("NetConnect"));
        const auto addShare = [&netConnect](int index, const char *name, bool reconnect) {
            TTreeFilerNode &share = *netConnect.GetNodes(QStringLiteral("Share"), index);
            share.WriteString(QStringLiteral("Description"), QString::fromLatin1(name));
            share.WriteString(QStringLiteral("Share"),
                              QStringLiteral("//srv/") + QLatin1String(name));
            share.WriteString(QStringLiteral("User"), QStringLiteral("-"));
            share.WriteBool(QStringLiteral("Reconnect"), reconnect);
        };
        addShare(0, "files", true);
        addShare(1, "broken", true);
        addShare(2, "unmarked", false);
        struct Restore
        {
            QByteArray path;
            ~Restore()
            {
                qputenv("PATH", path);
                ZelvoSettings().GetNodeByName(QStringLiteral("NetConnect"))->Remove();
            }
        } restore{path};

        form.resize(900, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TZelvoStatusBar *bar = form.ZelvoStatusBar();
        QTRY_VERIFY_WITH_TIMEOUT(!form.StatusNotices().isEmpty(), 60000);
        QVERIFY2(bar->StatusText().endsWith(
                     QStringLiteral(" - Cannot connect broken: gio: no such host")),
                 qPrintable(bar->StatusText()));
        QCOMPARE(form.StatusNotices().size(), 1);
        // The one-second timer keeps the notice.
        tick(form, 1);
        QVERIFY(bar->StatusText().endsWith(QStringLiteral("no such host")));
        QCOMPARE(fTree.read(QStringLiteral("gio.log")),
                 QByteArray("mount -l\nmount --anonymous smb://srv/files\n"
                            "mount --anonymous smb://srv/broken\n"));
        form.close();
    }

    void systemMessages()
    {
        TZelvoMainForm form(start());
        tick(form, 1); // the first tick only marks the start
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QSignalSpy balloons(&form, &TZelvoMainForm::BalloonShown);
        const auto message = [](const QString &text, TZelvoSystemMessageType type) {
            GlobalContainers()->OnSystemMessage(GlobalContainers(), text, type);
        };

        // In front: no balloon, but the launcher's five seconds start.
        message(QStringLiteral("Copy - Done"), smtOperationComplete);
        QCOMPARE(balloons.size(), 0);
        QCOMPARE(form.CompleteIconSecondCount(), 5);
        QVERIFY(!form.LauncherEntry()->Urgent());

        form.showMinimized();
        QTRY_VERIFY(form.isMinimized());
        message(QStringLiteral("Copy - Done"), smtOperationComplete);
        QCOMPARE(balloons.size(), 1);
        QCOMPARE(balloons[0][0].toString(), QStringLiteral("Zelvo"));
        QCOMPARE(balloons[0][1].toString(), QStringLiteral("Copy - Done"));

        // Completion notices switched off: nothing at all; a question still comes.
        GlobalOperationHandler()->SetNotifyCompletion(false);
        tick(form, 5);
        message(QStringLiteral("Copy - Done"), smtOperationComplete);
        QCOMPARE(balloons.size(), 1);
        QCOMPARE(form.CompleteIconSecondCount(), 0);
        message(QStringLiteral("Replace the file?"), smtQuery);
        GlobalOperationHandler()->SetNotifyCompletion(true);
        QCOMPARE(balloons.size(), 2);
        QVERIFY(form.LauncherEntry()->Urgent());
        // The mark goes after five ticks, not before.
        tick(form, 4);
        QVERIFY(form.LauncherEntry()->Urgent());
        tick(form, 1);
        QVERIFY(!form.LauncherEntry()->Urgent());
        QCOMPARE(form.CompleteIconSecondCount(), 0);
        // A completion takes a question's mark away.
        message(QStringLiteral("Replace the file?"), smtQuery);
        message(QStringLiteral("Copy - Done"), smtOperationComplete);
        QVERIFY(!form.LauncherEntry()->Urgent());
        form.close();
    }

    void handOver_data()
    {
        QTest::addColumn<QByteArray>("argument");
        QTest::addColumn<QString>("shown"); // relative to the tree; empty: the folder stays
        QTest::newRow("relative folder") << QByteArray("target") << "target";
        QTest::newRow("relative with dots") << QByteArray("./left/../target/") << "target";
        QTest::newRow("absolute folder") << QByteArray("@/target") << "target";
        QTest::newRow("missing path") << QByteArray("nothing-here") << QString();
        QTest::newRow("plain file") << QByteArray("target/file.txt") << QString();
    }
    void handOver()
    {
        QFETCH(QByteArray, argument);
        QFETCH(QString, shown);
        fTree.file(QStringLiteral("target/file.txt"), "x");
        if (argument.startsWith('@'))
            argument = QFile::encodeName(fTree.path()) + argument.mid(1);
        TZelvoMainForm form(start());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_VERIFY(form.StartupDuration() >= 0);
        const QByteArray before = folderOf(form.ActivePanel());
        QVERIFY(!before.isEmpty());
        form.showMinimized();
        QTRY_VERIFY(form.isMinimized());

        QProcess later;
        later.setWorkingDirectory(fTree.path());
        later.start(QStringLiteral(ZELVO_INSTANCE_HELPER), {QString::fromUtf8(argument)});
        QVERIFY(later.waitForFinished(20000));
        QVERIFY2(later.readAllStandardOutput().contains("RESULT handover"),
                 later.readAllStandardError().constData());
        // Always brought back and to the front.
        QTRY_VERIFY(!form.isMinimized());
        QTRY_VERIFY(form.isActiveWindow());
        const QByteArray expected = shown.isEmpty() ? before : QFile::encodeName(fTree.path(shown));
        QTRY_COMPARE(folderOf(form.ActivePanel()), expected);
        form.close();
    }

    void quickLocateHotKey()
    {
        TZelvoMainForm form(start());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.showMinimized();
        QTRY_VERIFY(form.isMinimized());
        // From another program: the window comes forward with quick access open.
        form.RunDialogHook();
        QTRY_VERIFY(!form.isMinimized());
        QCOMPARE(form.ActivePanel()->Browse()->Mode(), TZelvoBrowseMode::bmQuickAccess);
        form.close();
    }
};

QTEST_MAIN(tst_MainServices)
#include "tst_mainservices.moc"
