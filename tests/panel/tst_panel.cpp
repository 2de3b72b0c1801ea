// The panel frame: its delayed-event queue, its tools' notifications, and its saved state with
// the choice of the start folder.

#include "panel/tzelvopanel.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "panel/tzelvobrowse.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvotool.h"
#include "tests/common/temptree.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// A host standing in for the panel collection.
class TestHost : public IZelvoPanelHost
{
public:
    int noDelay = 0;
    QList<TZelvoPanel *> panels;
    QList<QByteArray> params;
    QString fixedLeft;
    bool keepOriginal = false;
    int folderChanged = 0;
    std::function<void(TZelvoPanel *)> onFolderChanged;

    int NoDelayUpdate() const override { return noDelay; }
    QList<TZelvoPanel *> Panels() const override { return panels; }
    TZelvoPanel *Neighbour(const TZelvoPanel *panel) const override
    {
        for (TZelvoPanel *each : panels) {
            if (each != panel)
                return each;
        }
        return nullptr;
    }
    void PanelFolderChanged(TZelvoPanel *panel) override
    {
        ++folderChanged;
        if (onFolderChanged)
            onFolderChanged(panel);
    }
    bool FixState() const override { return keepOriginal; }
    QString FixedStartFolder(bool left) const override { return left ? fixedLeft : QString(); }
    QList<QByteArray> Parameters() const override { return params; }
};

// A tool that records the items it is told about.
class FocusTool : public TZelvoTool
{
    ZELVO_TOOL_CLASS(FocusTool, TZelvoTool)

public:
    explicit FocusTool(TZelvoToolHost *host)
        : TZelvoTool(host)
    {
        SetFrame(new QWidget);
    }
    static TZelvoToolOptions GetZelvoToolOptions() { return {wtoCanOpenAtStartup}; }
    bool OpenFrame() override
    {
        TZelvoTool::OpenFrame();
        return true;
    }
    void ItemFocused(TZelvoFile *item) override { focused.append(item ? item->GetName() : "-"); }
    QStringList focused;
};

std::unique_ptr<TZelvoFile> item(const QString &path)
{
    return DiskFileFromPath(path);
}

QString shownPath(const TZelvoPanel &panel)
{
    return panel.FolderItem() ? panel.FolderItem()->GetFileSystemPath() : QString();
}

} // namespace

class TestPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
        InitializeShellFiles();
        QVERIFY(fTree.isValid());
        fTree.file(QStringLiteral("one/a.txt"), "a");
        fTree.file(QStringLiteral("one/b.txt"), "bb");
        fTree.folder(QStringLiteral("two"));
        fTree.folder(QStringLiteral("three"));
    }
    void cleanupTestCase()
    {
        FreeZelvoListWorkers();
        FinalizeShellFiles();
        FinalizeDiskFiles();
    }

    // Events queued within one timer period: the newest of each type survives, a focus older
    // than the newest folder change goes, and the rest is dispatched oldest first.
    void delayedEventsCoalesce_data()
    {
        QTest::addColumn<QList<int>>("queued");
        QTest::addColumn<QList<int>>("dispatched");
        QTest::addColumn<QStringList>("focused");
        QTest::newRow("folder, then two focus changes")
            << QList<int>{deFolderChange, deFileFocus, deFileFocus}
            << QList<int>{deFolderChange, deFileFocus} << QStringList{"b.txt"};
        QTest::newRow("focus, then folder change")
            << QList<int>{deFileFocus, deFolderChange} << QList<int>{deFolderChange}
            << QStringList{"shown"};
        QTest::newRow("repeated selections and a none")
            << QList<int>{deSelectionChanged,
                          deNone,
                          deSelectionChanged,
                          dePanelPostActive,
                          deSelectionChanged}
            << QList<int>{dePanelPostActive, deSelectionChanged} << QStringList{};
        QTest::newRow("selection between folder changes")
            << QList<int>{deFolderChange, deSelectionChanged, deFolderChange}
            << QList<int>{deSelectionChanged, deFolderChange} << QStringList{"shown"};
    }
    void delayedEventsCoalesce()
    {
        QFETCH(QList<int>, queued);
        QFETCH(QList<int>, dispatched);
        QFETCH(QStringList, focused);
        TestHost host;
        TZelvoPanel panel;
        panel.SetHost(&host);
        const auto folder = item(fTree.path(QStringLiteral("one")));
        const auto a = item(fTree.path(QStringLiteral("one/a.txt")));
        const auto b = item(fTree.path(QStringLiteral("one/b.txt")));
        QVERIFY(panel.ListView()->OpenFolderItem(folder.get(), nullptr));
        auto *tool = panel.Tools().OpenToolFrame<FocusTool>(false);
        QVERIFY(tool);
        tool->focused.clear();
        panel.HandleDelayEvents();

        QSignalSpy spy(&panel, &TZelvoPanel::DelayedEventDispatched);
        int focusCount = 0;
        for (int type : queued) {
            const TZelvoFile *file = nullptr;
            if (type == deFileFocus)
                file = focusCount++ == 0 ? a.get() : b.get();
            panel.StartDelayedEvent(&panel, TPanelDelayedEventType(type), file);
        }
        QVERIFY(panel.DelayedEventTimer()->isActive());
        panel.HandleDelayEvents();
        QList<int> got;
        for (const QList<QVariant> &args : spy)
            got.append(int(args.at(0).value<TPanelDelayedEventType>()));
        QCOMPARE(got, dispatched);
        // The folder change tells the tools the list's focused item (none yet: "-").
        QStringList expected = focused;
        expected.replaceInStrings(QStringLiteral("shown"), QStringLiteral("-"));
        QCOMPARE(tool->focused, expected);
        QVERIFY(panel.PendingDelayedEvents().isEmpty());
    }

    // While panels are being loaded a folder change is handled at once and everything else is
    // lost; events raised while a batch is dispatched are dropped with it.
    void delayedEventsBypassedAndReentrant()
    {
        TestHost host;
        TZelvoPanel panel;
        panel.SetHost(&host);
        QSignalSpy spy(&panel, &TZelvoPanel::DelayedEventDispatched);
        host.noDelay = 1;
        panel.StartDelayedEvent(&panel, deSelectionChanged, nullptr);
        panel.StartDelayedEvent(&panel, deFolderChange, nullptr);
        panel.StartDelayedEvent(&panel, deFileFocus, nullptr);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(host.folderChanged, 1);
        QVERIFY(panel.PendingDelayedEvents().isEmpty());

        host.noDelay = 0;
        host.onFolderChanged = [](TZelvoPanel *p) {
            p->StartDelayedEvent(p, deSelectionChanged, nullptr);
        };
        panel.StartDelayedEvent(&panel, deFolderChange, nullptr);
        panel.HandleDelayEvents();
        QCOMPARE(host.folderChanged, 2);
        QVERIFY(panel.PendingDelayedEvents().isEmpty());
    }

    // A selection of thousands of items queues one event, and the selection text follows every
    // change, also one that keeps the count.
    void selectionTextFollowsSelection()
    {
        TZelvoPanel panel;
        const auto folder = item(fTree.path(QStringLiteral("one")));
        QVERIFY(panel.ListView()->OpenFolderItem(folder.get(), nullptr));
        panel.ListView()->SetActivated(true);
        QTRY_VERIFY(panel.ListView()->ItemCount() >= 2);
        TZelvoListView *list = panel.ListView();
        list->SelectAll();
        QCOMPARE(panel.PendingDelayedEvents(), QList<TPanelDelayedEventType>{deSelectionChanged});
        panel.HandleDelayEvents();
        const QString both = panel.SelectionLabel()->text();
        QVERIFY2(both.contains(QStringLiteral("3")) && both.contains(QStringLiteral("2")),
                 qPrintable(both));
        // Swap a.txt (1 byte) for nothing and b.txt stays: one item, 2 bytes.
        for (int i = 0; i < list->ItemCount(); ++i) {
            if (list->GetFiles(i)->GetName() == QStringLiteral("a.txt"))
                list->SetSelected(list->Item(i), false);
        }
        panel.HandleDelayEvents();
        QVERIFY(panel.SelectionLabel()->text() != both);
    }

    // What a panel saves comes back in a new panel: folder, focus, side, set, path bar mode and
    // the tool that was open (it may reopen).
    void stateRoundTrip()
    {
        TestHost host;
        TTreeFilerNode node;
        {
            TZelvoPanel panel;
            panel.SetHost(&host);
            panel.SetLeftPanel(false);
            panel.SetPanelSet(QStringLiteral("Work"));
            const auto folder = item(fTree.path(QStringLiteral("two")));
            QVERIFY(panel.ListView()->OpenFolderItem(folder.get(), nullptr));
            panel.Browse()->SetMode(TZelvoBrowseMode::bmEditor);
            QVERIFY(panel.Tools().OpenToolFrame<FocusTool>(false));
            panel.WriteToFiler(node);
        }
        RegisterToolClass(ZelvoToolClass<FocusTool>());
        TZelvoPanel restored;
        restored.SetHost(&host);
        restored.ReadFromFiler(node);
        UnregisterToolClass(ZelvoToolClass<FocusTool>());
        QCOMPARE(shownPath(restored), fTree.path(QStringLiteral("two")));
        QCOMPARE(restored.LeftPanel(), false);
        QCOMPARE(restored.PanelSet(), QStringLiteral("Work"));
        QCOMPARE(restored.Browse()->Mode(), TZelvoBrowseMode::bmEditor);
        QVERIFY(restored.Tools().LocateToolFrame<FocusTool>());
    }

    // The start folder: command line (elevated restart by side, a normal one only for the
    // panel saved active), a fixed start folder, "KeepOriginalPath", then the saved folder.
    void startFolderRules_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("savedActive");
        QTest::addColumn<QString>("fixedLeft");
        QTest::addColumn<bool>("keepOriginal");
        QTest::addColumn<bool>("startupGone");
        QTest::addColumn<QString>("expected");
        const QString one = QStringLiteral("one");
        const QString two = QStringLiteral("two");
        const QString three = QStringLiteral("three");
        QTest::newRow("elevated left") << QStringList{"/ELEVATE", one, three} << true << false
                                       << QString() << false << false << one;
        QTest::newRow("elevated right") << QStringList{"/ELEVATE", one, three} << false << false
                                        << QString() << false << false << three;
        QTest::newRow("command line, active panel")
            << QStringList{three} << true << true << QString() << false << false << three;
        QTest::newRow("command line, other panel")
            << QStringList{three} << true << false << QString() << false << false << two;
        QTest::newRow("missing command-line path")
            << QStringList{"gone"} << true << true << QString() << false << false << two;
        QTest::newRow("fixed left")
            << QStringList{} << true << false << three << false << false << three;
        QTest::newRow("fixed left, right panel")
            << QStringList{} << false << false << three << false << false << two;
        QTest::newRow("keep original")
            << QStringList{} << true << false << QString() << true << false << one;
        QTest::newRow("keep original, start folder gone")
            << QStringList{} << true << false << QString() << true << true << two;
    }
    void startFolderRules()
    {
        QFETCH(QStringList, params);
        QFETCH(bool, left);
        QFETCH(bool, savedActive);
        QFETCH(QString, fixedLeft);
        QFETCH(bool, keepOriginal);
        QFETCH(bool, startupGone);
        QFETCH(QString, expected);
        TempTree tree;
        for (const char *name : {"one", "two", "three"})
            tree.folder(QString::fromLatin1(name));
        TestHost host;
        for (const QString &param : params)
            host.params.append(param.startsWith(u'/') ? param.toUtf8() : tree.path(param).toUtf8());
        host.fixedLeft = fixedLeft.isEmpty() ? QString() : tree.path(fixedLeft);
        host.keepOriginal = keepOriginal;

        TTreeFilerNode node;
        {
            TZelvoPanel panel;
            panel.SetLeftPanel(left);
            const auto startup = item(tree.path(QStringLiteral("one")));
            panel.SetStartupFolder(startup.get());
            const auto last = item(tree.path(QStringLiteral("two")));
            QVERIFY(panel.ListView()->OpenFolderItem(last.get(), nullptr));
            panel.WriteToFiler(node);
            node.WriteBool(QStringLiteral("Active"), savedActive);
        }
        if (startupGone)
            QVERIFY(QDir(tree.path(QStringLiteral("one"))).removeRecursively());
        TZelvoPanel panel;
        panel.SetHost(&host);
        panel.ReadFromFiler(node);
        QCOMPARE(shownPath(panel), tree.path(expected));
    }

private:
    TempTree fTree;
};

QTEST_MAIN(TestPanel)
#include "tst_panel.moc"
