// The panel frame: its delayed-event queue, its tools' notifications, its saved state with the
// choice of the start folder, operations started on its selection, its status line and the hot
// click that opens an item's folder in the other panel. With ZELVO_SHOTS_DIR set, a picture of a
// panel with a running bar is saved there (run under a display server: QT_QPA_PLATFORM=xcb).

#include "panel/tzelvopanel.h"

#include "controls/taeropanel.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofilter.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvohistory.h"
#include "filesystem/tzelvoshellitem.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/sizetexts.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvodriveinfo.h"
#include "foundation/tzelvodrives.h"
#include "operations/izelvooperationdialog.h"
#include "operations/tzelvofileoperation.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/ui/tprogressitems.h"
#include "panel/tzelvobrowse.h"
#include "panel/tzelvofavs.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvotool.h"
#include "panel/zelvopanelthreads.h"
#include "tests/common/temptree.h"
#include "tests/operations/enginefakes.h"

#include <QDir>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <sys/statvfs.h>
#include <vector>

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

// A tool whose frame is a line of text docked under the list.
class BottomTool : public TZelvoTool
{
    ZELVO_TOOL_CLASS(BottomTool, TZelvoTool)

public:
    explicit BottomTool(TZelvoToolHost *host)
        : TZelvoTool(host)
    {
        auto *frame = new QLabel(QStringLiteral(" A tool docked at the bottom"));
        frame->setFixedHeight(26);
        frame->setAutoFillBackground(true);
        SetFrame(frame);
    }
    bool OpenFrame() override
    {
        TZelvoTool::OpenFrame();
        return true;
    }
    TToolFramePlacement GetPlacement() const override { return tfpBottom; }
};

std::unique_ptr<TZelvoFile> item(const QString &path)
{
    return DiskFileFromPath(path);
}

QString shownPath(const TZelvoPanel &panel)
{
    return panel.FolderItem() ? panel.FolderItem()->GetFileSystemPath() : QString();
}

bool listed(const TZelvoListView *list)
{
    return list->Activated() && !list->DelayUpdatePending() && list->Busy().isEmpty()
           && list->FolderItem() && list->ItemCount() > 0;
}

TEasyItem *itemNamed(TZelvoListView *list, const QString &name)
{
    for (int i = 0; i < list->ItemCount(); ++i) {
        if (list->GetFiles(i)->GetName() == name)
            return list->Item(i);
    }
    return nullptr;
}

QString focusedName(const TZelvoListView *list)
{
    const auto *focused = static_cast<const TZelvoListItem *>(list->FocusedItem());
    return focused ? focused->File()->GetName() : QString();
}

// A disk file that counts the reads of its sizes: which items a step visits.
class TCountedFile : public TZelvoDiskFile
{
    ZELVO_FILE_CLASS(TCountedFile)

public:
    static inline int reads = 0;

    TCountedFile() = default;
    using TZelvoDiskFile::TZelvoDiskFile;
    qint64 GetSize() const override
    {
        ++reads;
        return TZelvoDiskFile::GetSize();
    }
    qint64 GetFolderSize() const override
    {
        ++reads;
        return TZelvoDiskFile::GetFolderSize();
    }
    static TZelvoDiskFile *
    Make(TDiskFindRecord &&record, const QString &folder, const QByteArray &rawFolder)
    {
        return new TCountedFile(std::move(record), folder, rawFolder);
    }
};

// Stands in for the operation dialog: records the request and answers as told. Without a class
// chosen it makes no operation, which the handler reports as started with an error.
class ScriptedDialog : public IZelvoOperationDialog
{
public:
    bool confirm = true;
    QStringList sources;
    QString destination;
    int requests = 0;

    bool IsActive() const override { return false; }
    void Initialize(TZelvoFolderPtr &source, TZelvoFolderPtr &target) override
    {
        ++requests;
        sources.clear();
        for (int i = 0; source && i < source->Count(); ++i)
            sources << source->GetFiles(i)->GetName();
        destination
            = target && target->Folder() ? target->Folder()->GetFileSystemPath() : QString();
    }
    void SetRequest(TZelvoOperationType,
                    bool,
                    const QString &,
                    std::unique_ptr<TZelvoOperationExtraOptions>,
                    bool) override
    {}
    bool Execute() override { return confirm; }
    TZelvoOperation *CreateOperation(TZelvoBaseProcess *) override { return nullptr; }
    QString CreateOperationXML() override { return QStringLiteral("<Operation/>"); }
    TZelvoOperationExOptions OperationExOptions() const override { return {}; }
    void Finalize() override {}
};

} // namespace

class TestPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The quick-locate index reads and writes its file in a settings folder of the test's.
        qputenv("ZELVO_SETTINGS_DIR", fTree.folder(QStringLiteral("settings")).toUtf8());
        ResetProgramPaths();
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
        FreeGlobalOperationHandler();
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
        TZelvoListView *list = panel.ListView();
        // The listing's first batch may hold one file only: wait for its end, not for items.
        QTRY_VERIFY(listed(list));
        QCOMPARE(list->ItemCount(), 3);
        // What the listing queued (folder, focus) may still wait for the panel's timer.
        panel.HandleDelayEvents();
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

    // The status timer's ticks read no item's size, whatever the selection holds: the label
    // follows select all, deselect, invert and a range from the kept sums. Change reports move the
    // sums: a file written anew (with a report taken before the write), a file written over (an
    // "added" report for a listed name), a selected file removed, a new file added unselected.
    void selectionSumsWithoutReadsOnTicks()
    {
        fTree.file(QStringLiteral("sums/a.txt"), "a");
        fTree.file(QStringLiteral("sums/b.txt"), "bb");
        fTree.file(QStringLiteral("sums/c.txt"), "cccc");
        TZelvoPanel panel;
        panel.resize(600, 400);
        panel.show();
        TZelvoListView *list = panel.ListView();
        const auto folder = item(fTree.path(QStringLiteral("sums")));
        QVERIFY(list->OpenFolderItem(folder.get(), nullptr));
        list->SetActivated(true);
        QTRY_VERIFY(listed(list));
        QCOMPARE(list->ItemCount(), 4);
        for (int i = 0; i < list->ItemCount(); ++i) {
            if (!list->GetFiles(i)->IsUpFolder())
                list->SetFiles(i,
                               DiskFileFromPath(list->GetFiles(i)->ZelvoPath(), &TCountedFile::Make)
                                   .release());
        }
        const auto counted = [list] {
            qint64 total = 0;
            for (const TEasyItem *each : list->SelectedItems())
                total += static_cast<const TZelvoListItem *>(each)->File()->GetSize();
            return total;
        };
        QSignalSpy ticks(panel.SizeUpdateTimer(), &QTimer::timeout);
        // Two ticks of the panel's own timer after the step, and the label they leave.
        const auto afterTicks = [&] {
            panel.HandleDelayEvents();
            const qsizetype seen = ticks.count();
            TCountedFile::reads = 0;
            if (!QTest::qWaitFor([&] { return ticks.count() >= seen + 2; }, 30000))
                return std::pair(QStringLiteral("the timer did not tick"), -1);
            const int reads = TCountedFile::reads;
            return std::pair(panel.SelectionLabel()->text(), reads);
        };
        const auto shown = [](int bytes, int count) {
            return std::pair(QStringLiteral("%1 bytes in %2 selected items").arg(bytes).arg(count),
                             0);
        };

        panel.SelectAction(1);
        QCOMPARE(afterTicks(), shown(7, 3));
        list->SetSelected(itemNamed(list, QStringLiteral("c.txt")), false);
        QCOMPARE(afterTicks(), shown(3, 2));
        panel.SelectAction(3);
        QCOMPARE(afterTicks(), shown(4, 1));
        list->SelectRange(itemNamed(list, QStringLiteral("b.txt")),
                          itemNamed(list, QStringLiteral("c.txt")),
                          true);
        QCOMPARE(afterTicks(), shown(6, 2));
        panel.SelectAction(1);
        QCOMPARE(afterTicks(), shown(7, 3));

        const auto report = [&](const QString &name, TZelvoUpdateType type) {
            list->UpdateItem(
                item(fTree.path(QStringLiteral("sums/") + name)).get(), type, hlNone, -1);
        };
        const auto stale = item(fTree.path(QStringLiteral("sums/b.txt")));
        fTree.file(QStringLiteral("sums/b.txt"), QByteArray(10, 'b'));
        list->UpdateItem(stale.get(), utChanged, hlNone, -1);
        QTRY_COMPARE(list->GetFileSelectionSize(), 15);
        fTree.file(QStringLiteral("sums/a.txt"), "aaaaa");
        report(QStringLiteral("a.txt"), utAdded);
        QTRY_COMPARE(list->GetFileSelectionSize(), 19);
        QVERIFY(QFile::remove(fTree.path(QStringLiteral("sums/c.txt"))));
        report(QStringLiteral("c.txt"), utDeleted);
        QTRY_VERIFY(!itemNamed(list, QStringLiteral("c.txt")));
        fTree.file(QStringLiteral("sums/d.txt"), "ddd");
        report(QStringLiteral("d.txt"), utAdded);
        QTRY_VERIFY(itemNamed(list, QStringLiteral("d.txt")));
        QCOMPARE(list->SelectedCount(), 2);
        QCOMPARE(list->GetFileSelectionSize(), counted());
        QCOMPARE(afterTicks().first, shown(15, 2).first);
    }

    // Select all (the key and the command), invert, a group by the focused item's extension, a
    // mask and deselect all change thousands of items with one selection report each; count,
    // sums and the status line follow.
    void bulkSelectionReportsOnce()
    {
        constexpr int kFiles = 3000;
        for (int i = 0; i < kFiles; ++i)
            fTree.file(
                QStringLiteral("bulk/f%1.%2").arg(i, 4, 10, QChar(u'0')).arg(i % 3 ? "dat" : "txt"),
                QByteArray(i % 5 + 1, 'x'));
        TZelvoPanel panel;
        TZelvoListView *list = panel.ListView();
        const auto folder = item(fTree.path(QStringLiteral("bulk")));
        QVERIFY(list->OpenFolderItem(folder.get(), nullptr));
        list->SetActivated(true);
        QTRY_VERIFY(listed(list));
        QCOMPARE(list->ItemCount(), kFiles + 1);
        panel.HandleDelayEvents();
        int reports = 0;
        const TZelvoNotifyEvent panelReport = list->OnItemSelectionChanged;
        list->OnItemSelectionChanged = [&](QObject *sender) {
            ++reports;
            panelReport(sender);
        };
        const auto named = [](const QString &name, const char *suffix) {
            return name.endsWith(QLatin1String(suffix));
        };
        TZelvoFilter dataFiles;
        dataFiles.SetIncludeFiles(QStringLiteral("*.dat"));
        struct TCase
        {
            const char *what;
            std::function<void()> before;
            std::function<void()> act;
            std::function<bool(const QString &name)> selected;
        };
        const std::vector<TCase> cases = {
            {"ctrl+a",
             [&] { list->ClearSelection(); },
             [&] { QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier); },
             [](const QString &) {
                 return true;
             }},
            {"invert",
             [&] {
                 list->ClearSelection();
                 for (int i = 1; i <= 10; ++i)
                     list->SetSelected(list->Item(i), true);
             },
             [&] { panel.SelectAction(3); },
             [](const QString &name) {
                 return name.mid(1, 4).toInt() >= 10;
             }},
            {"same extension",
             [&] {
                 list->ClearSelection();
                 list->SetFocusedItem(itemNamed(list, QStringLiteral("f0003.txt")));
             },
             [&] { panel.SelectAction(100); },
             [&](const QString &name) {
                 return named(name, ".txt");
             }},
            {"mask",
             [&] { list->ClearSelection(); },
             [&] { list->SelectFiles(dataFiles, 1); },
             [&](const QString &name) {
                 return named(name, ".dat");
             }},
            {"select all",
             [&] { list->ClearSelection(); },
             [&] { panel.SelectAction(1); },
             [](const QString &) {
                 return true;
             }},
            {"range",
             [&] {
                 list->ClearSelection();
                 list->SetSelected(list->Item(3), true);
             },
             [&] { list->SelectRange(list->Item(10), list->Item(list->ItemCount() - 1), true); },
             [](const QString &name) {
                 return name.mid(1, 4).toInt() >= 9;
             }},
            {"deselect all",
             [&] { list->SelectAll(); },
             [&] { panel.SelectAction(2); },
             [](const QString &) {
                 return false;
             }},
        };
        for (const TCase &each : cases) {
            each.before();
            panel.HandleDelayEvents();
            reports = 0;
            each.act();
            int count = 0;
            qint64 bytes = 0;
            for (int i = 0; i < list->ItemCount(); ++i) {
                const TZelvoFile *file = list->GetFiles(i);
                if (!file->IsUpFolder() && each.selected(file->GetName())) {
                    ++count;
                    bytes += file->GetSize();
                }
            }
            QVERIFY2(reports == 1,
                     qPrintable(QStringLiteral("%1: %2 reports").arg(each.what).arg(reports)));
            QCOMPARE(list->SelectedCount(), count);
            if (count > 0)
                QCOMPARE(list->GetFileSelectionSize(), bytes);
            QCOMPARE(panel.PendingDelayedEvents(),
                     QList<TPanelDelayedEventType>{deSelectionChanged});
            panel.HandleDelayEvents();
            if (count > 0) {
                QString grouped = QString::number(bytes);
                for (qsizetype i = grouped.size() - 3; i > 0; i -= 3)
                    grouped.insert(i, u',');
                QCOMPARE(panel.SelectionLabel()->text(),
                         QStringLiteral("%1 bytes in %2 selected items").arg(grouped).arg(count));
            }
        }
        // Between the kept sums and a count over the items nothing drifted.
        list->SelectAll();
        qint64 total = 0;
        for (const TEasyItem *each : list->SelectedItems())
            total += static_cast<const TZelvoListItem *>(each)->File()->GetSize();
        QCOMPARE(list->GetFileSelectionSize(), total);
        QCOMPARE(total, qint64(3 * kFiles));
    }

    // With nothing marked the line speaks of the item the commands would act on, the focused
    // one, which ".." is not; while a quick search is set it counts the matches instead.
    void selectionTextWithoutSelection()
    {
        TZelvoPanel panel;
        const auto folder = item(fTree.path(QStringLiteral("one")));
        QVERIFY(panel.ListView()->OpenFolderItem(folder.get(), nullptr));
        panel.ListView()->SetActivated(true);
        TZelvoListView *list = panel.ListView();
        QTRY_COMPARE(list->ItemCount(), 3);
        const auto focus = [&](const QString &name) {
            for (int i = 0; i < list->ItemCount(); ++i) {
                if (list->GetFiles(i)->GetName() == name || (name.isEmpty() && i == 0))
                    list->SetFocusedItem(list->Item(i));
            }
            panel.HandleDelayEvents();
            return panel.SelectionLabel()->text();
        };
        QVERIFY(list->GetFiles(0)->IsUpFolder());
        // The focus alone moving changes the line.
        QCOMPARE(focus(QStringLiteral("b.txt")), QStringLiteral("2 bytes in 1 selected items"));
        QCOMPARE(focus(QStringLiteral("a.txt")), QStringLiteral("1 bytes in 1 selected items"));
        QCOMPARE(focus(QString()), QStringLiteral("0 bytes in 0 selected items"));

        // "b" begins one name and no other holds it; "t" is inside both.
        QVERIFY(list->SearchPanel(QStringLiteral("b"), false, qmFirst, false));
        panel.UpdateSelectionStatus();
        QCOMPARE(panel.SelectionLabel()->text(), QStringLiteral("1 matching files."));
        QVERIFY(list->SearchPanel(QStringLiteral("t"), false, qmFree, false));
        panel.UpdateSelectionStatus();
        QCOMPARE(panel.SelectionLabel()->text(), QStringLiteral("2 matching files."));
        // A selection speaks for itself, search or not.
        list->SetSelected(list->Item(1), true);
        panel.HandleDelayEvents();
        QVERIFY(!panel.SelectionLabel()->text().contains(QStringLiteral("matching")));
        list->ClearSelection();
        QVERIFY(list->SearchPanel(QString(), false, qmFree, false));
        QCOMPARE(focus(QStringLiteral("b.txt")), QStringLiteral("2 bytes in 1 selected items"));
    }

    // What a panel saves comes back in a new panel: folder, focus, side, set, path bar mode and
    // the tool that was open (it may reopen).
    // Back pressed while the panel's folder-change event still waits in its queue: that event
    // must not record the folder being left, which would cut the forward list and leave the
    // folder twice in the back list.
    void backBeforeTheDelayedFolderChange()
    {
        TestHost host;
        TZelvoPanel panel;
        panel.SetHost(&host);
        TZelvoListView *list = panel.ListView();
        const auto one = item(fTree.path(QStringLiteral("one")));
        const auto three = item(fTree.path(QStringLiteral("three")));
        QVERIFY(list->OpenFolderItem(one.get(), nullptr));
        list->SetActivated(true);
        QTRY_VERIFY(listed(list));
        QVERIFY(list->OpenFolderItem(three.get(), nullptr));
        QTRY_VERIFY(shownPath(panel) == fTree.path(QStringLiteral("three"))
                    && list->Busy().isEmpty());
        QCOMPARE(panel.History()->HistoryBackCount(), 1);

        QVERIFY(list->BrowseBack());
        // The late event of the folder being left, as a loaded machine delivers it.
        QVERIFY(list->Busy().contains(lvbUpdateThreaded));
        panel.StartDelayedEvent(list, deFolderChange, nullptr);
        panel.HandleDelayEvents();
        QTRY_VERIFY(listed(list) && shownPath(panel) == fTree.path(QStringLiteral("one")));
        // What the listing left for the panel's timer is handled before the history is read.
        panel.HandleDelayEvents();
        QCOMPARE(panel.History()->HistoryBackCount(), 0);
        QCOMPARE(panel.History()->HistoryForwardCount(), 1);
        QVERIFY(list->BrowseForward());
        QTRY_VERIFY(list->Busy().isEmpty()
                    && shownPath(panel) == fTree.path(QStringLiteral("three")));
        panel.HandleDelayEvents();
        QCOMPARE(panel.History()->HistoryBackCount(), 1);
        QCOMPARE(panel.History()->HistoryForwardCount(), 0);
    }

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

    // An operation starts on the selection, or on the focused item when nothing is selected,
    // with the destination given; both folders enter the quick-locate index whatever the answer.
    // The selection goes once the operation started (also with an error), never after a cancel.
    void startOperation_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<int>("answer"); // sorOK: taken over; sorOKWithError: no operation made
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<int>("selectedAfter");
        const QStringList two{QStringLiteral("a.txt"), QStringLiteral("c.txt")};
        QTest::newRow("started") << two << int(sorOK) << two << 0;
        QTest::newRow("started with an error") << two << int(sorOKWithError) << two << 0;
        QTest::newRow("cancelled") << two << int(sorCancelled) << two << 2;
        QTest::newRow("nothing selected: the focused item")
            << QStringList() << int(sorOK) << QStringList{QStringLiteral("b.txt")} << 0;
    }
    void startOperation()
    {
        QFETCH(QStringList, selected);
        QFETCH(int, answer);
        QFETCH(QStringList, sources);
        QFETCH(int, selectedAfter);
        TempTree tree;
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            tree.file(QStringLiteral("from/") + QLatin1String(name), "x");
        tree.folder(QStringLiteral("to"));
        TZelvoOperationHandler *handler = GlobalOperationHandler();
        if (handler->OperationCount() == 0)
            RegisterFileOperations();
        ScriptedDialog dialog;
        dialog.confirm = answer != sorCancelled;
        handler->SetOperationDialog(&dialog);
        if (answer == sorOK)
            handler->OnOperationExtern = [](const QString &, bool &status) {
                status = true;
            };
        const auto restore = qScopeGuard([handler] {
            handler->SetOperationDialog(nullptr);
            handler->OnOperationExtern = {};
        });

        TZelvoPanel panel;
        const auto from = item(tree.path(QStringLiteral("from")));
        QVERIFY(panel.ListView()->OpenFolderItem(from.get(), nullptr));
        TZelvoListView *list = panel.ListView();
        list->SetActivated(true);
        QTRY_VERIFY(listed(list) && itemNamed(list, QStringLiteral("c.txt")));
        list->SetFocusedItem(itemNamed(list, QStringLiteral("b.txt")));
        for (const QString &name : selected)
            list->SetSelected(itemNamed(list, name), true);
        const TZelvoFolderPtr to(new TZelvoFolder(item(tree.path(QStringLiteral("to")))));
        QVERIFY(!GlobalFavs().IsFav(from->ZelvoPath()));
        QVERIFY(!GlobalFavs().IsFav(to->Folder()->ZelvoPath()));

        QCOMPARE(int(panel.StartOperation(otCopy, to.get(), nullptr, nullptr)), answer);
        QCOMPARE(dialog.requests, 1);
        QCOMPARE(dialog.sources, sources);
        QCOMPARE(dialog.destination, tree.path(QStringLiteral("to")));
        QCOMPARE(list->SelectedCount(), selectedAfter);
        QVERIFY(GlobalFavs().IsFav(from->ZelvoPath()));
        QVERIFY(GlobalFavs().IsFav(to->Folder()->ZelvoPath()));
    }

    // A panel shown on its own, with a tool docked under its list, shows the bar of an operation
    // started on its selection under the tool, across the client area, while the operation runs;
    // the list and the tool give it room. The status line shows the volume meanwhile.
    void runningOperationShowsItsBar()
    {
        TempTree tree;
        for (const char *name : {"budget.ods", "holiday.jpg", "notes.txt", "report.pdf"})
            tree.file(QStringLiteral("from/") + QLatin1String(name), "x");
        tree.folder(QStringLiteral("from/archive"));
        tree.folder(QStringLiteral("to"));
        // A handler of the test's own whose only operation copies 40 % of 10 MB and waits there.
        FreeGlobalOperationHandler();
        ResetFakeScript();
        GlobalOperationHandler()->AddOperation({&ZelvoOperationClass<TFakeOperation>()});
        RegisterProgressBars();
        const auto restore = qScopeGuard([] {
            GlobalOperationHandler()->Clear();
            UnregisterProgressBars();
            FreeGlobalOperationHandler();
            ResetFakeScript();
        });
        FakeScript().execute = [&tree](TZelvoOperation &operation) {
            auto *process = operation.Process();
            process->SafeProgress(QString(), 10000000, 2, {poDeltaTotal});
            operation.UpdateProgressItem(QStringLiteral("report.pdf"),
                                         tree.path(QStringLiteral("from")),
                                         tree.path(QStringLiteral("to")));
            for (int step = 0; !process->GetAborted(); ++step) {
                if (step < 40)
                    process->SafeProgress(
                        QStringLiteral("report.pdf"), 100000, 0, {poDeltaProgress});
                QThread::msleep(10);
            }
            return orSuccess;
        };

        // Made as the main window makes its panels.
        TZelvoPanel panel;
        panel.Initialize(true, true);
        panel.AfterPanelCreation();
        const auto from = item(tree.path(QStringLiteral("from")));
        QVERIFY(panel.ListView()->OpenFolderItem(from.get(), nullptr));
        panel.resize(520, 420);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        TZelvoListView *list = panel.ListView();
        list->SetActivated(true);
        QTRY_VERIFY(listed(list) && itemNamed(list, QStringLiteral("report.pdf")));
        auto *tool = panel.Tools().OpenToolFrame<BottomTool>(false);
        QVERIFY(tool && tool->GetFrame());
        list->SetFocusedItem(itemNamed(list, QStringLiteral("notes.txt")));
        for (const char *name : {"holiday.jpg", "report.pdf"})
            list->SetSelected(itemNamed(list, QLatin1String(name)), true);
        panel.UpdateDriveStatus(true, true);
        QTRY_VERIFY(!panel.DriveStatusRunning());

        const TZelvoFolderPtr to(new TZelvoFolder(item(tree.path(QStringLiteral("to")))));
        QCOMPARE(panel.StartOperation(otCopy, to.get(), nullptr, nullptr), sorOK);
        const QList<TProgressItem *> bars = panel.findChildren<TProgressItem *>();
        QCOMPARE(bars.size(), 1);
        TProgressItem *bar = bars.first();
        QCOMPARE(bar->parentWidget(), panel.ClientPanel());
        QTRY_VERIFY(bar->Progress() > 0.39);
        QVERIFY(bar->Process() && !bar->Finished());
        QVERIFY(bar->isVisible());
        QVERIFY(tool->GetFrame()->isVisible());
        QVERIFY(list->isVisible());
        const QRect client = panel.ClientPanel()->rect();
        QTRY_VERIFY(list->geometry().bottom() < tool->GetFrame()->geometry().top());
        QVERIFY(tool->GetFrame()->geometry().bottom() < bar->geometry().top());
        QCOMPARE(bar->geometry().bottom(), client.bottom());
        QCOMPARE(bar->width(), client.width());
        QVERIFY(panel.SizeProgress()->isVisible());

        const QString shots = qEnvironmentVariable("ZELVO_SHOTS_DIR");
        if (!shots.isEmpty()) {
            QTest::qWait(600);
            QVERIFY(panel.grab().save(shots + QStringLiteral("/panel-frame.png")));
        }
    }

    // After a folder change the status line shows the volume: its icon, its free and total space
    // in the caption, the used part as a bar in per mille and the selection text. A folder that is
    // not on the file system hides the bar and shows its own name.
    void statusLineShowsTheVolume()
    {
        TZelvoPanel panel;
        const QString path = fTree.path(QStringLiteral("one"));
        const auto folder = item(path);
        QVERIFY(panel.ListView()->OpenFolderItem(folder.get(), nullptr));
        auto *caption = panel.StatusPanel()->findChild<QLabel *>(QStringLiteral("StatusCaption"));
        QVERIFY(caption);
        panel.resize(400, 300);
        panel.StatusPanel()->grab();
        panel.UpdateDriveStatus(true, true);
        QVERIFY(panel.DriveStatusRunning());
        QTRY_VERIFY(!panel.DriveStatusRunning());

        struct statvfs volume;
        QCOMPARE(::statvfs(QFile::encodeName(path).constData(), &volume), 0);
        const qint64 total = qint64(volume.f_blocks) * qint64(volume.f_frsize);
        const qint64 free = qint64(volume.f_bavail) * qint64(volume.f_frsize);
        const TZelvoDriveInfo *drive = DriveList().GetDriveByPath(path);
        QCOMPARE(panel.CurrentStatusDrive(), drive ? drive->MountPoint() : QString());
        QVERIFY2(caption->text().contains(FormatSizeMBGB(total, total)),
                 qPrintable(caption->text()));
        QVERIFY(caption->text().contains(panel.Folder()->GroupDisplayName()));
        QVERIFY(!panel.SizeProgress()->isHidden());
        // Other programs write meanwhile: the bar is compared within 2 % of the volume.
        QVERIFY2(qAbs(panel.SizeProgress()->Progress() - UsedPerMille(free, total)) <= 20,
                 qPrintable(QString::number(panel.SizeProgress()->Progress())));
        QVERIFY(panel.LastTotalFree() >= 0);
        QVERIFY(!panel.SelectionLabel()->text().isEmpty());
        // The volume's icon is drawn before the caption, also on a line drawn before.
        panel.StatusPanel()->grab();
        QVERIFY(panel.StatusPanel()->ImageIndex() >= 0);
        const QRect icon = panel.StatusPanel()->ImageRect(0);
        QVERIFY(!icon.isEmpty());
        QVERIFY2(icon.right() < caption->x(), qPrintable(QString::number(icon.x())));

        const std::unique_ptr<TZelvoShellItem> computer = CreateMyComputerItem();
        QVERIFY(computer && !computer->IsFileSystem());
        QVERIFY(panel.ListView()->OpenFolderItem(computer.get(), nullptr));
        panel.UpdateDriveStatus(true, true);
        QTRY_VERIFY(!panel.DriveStatusRunning());
        QCOMPARE(panel.CurrentStatusDrive(), TZelvoDriveInformationThread::DesktopDrive);
        QVERIFY(panel.SizeProgress()->isHidden());
        QCOMPARE(caption->text(), panel.Folder()->GroupDisplayName());
        QVERIFY(panel.SelectionLabel()->text().isEmpty());
    }

    // A hot click (the path column's link) opens the item's folder in the other panel with the
    // item focused; ".." opens the folder it stands for with the folder left focused. The clicked
    // panel stays where it is.
    void hotClickOpensInTheOtherPanel_data()
    {
        QTest::addColumn<QString>("shown");   // the clicked panel's folder in the tree
        QTest::addColumn<QString>("clicked"); // the item clicked there
        QTest::addColumn<QString>("opened");  // the other panel's folder afterwards
        QTest::addColumn<QString>("focused"); // its focused item
        QTest::newRow("file") << "one"
                              << "b.txt"
                              << "one"
                              << "b.txt";
        QTest::newRow("folder") << ""
                                << "three"
                                << ""
                                << "three";
        QTest::newRow("up folder") << "one"
                                   << ".."
                                   << ""
                                   << "one";
    }
    void hotClickOpensInTheOtherPanel()
    {
        QFETCH(QString, shown);
        QFETCH(QString, clicked);
        QFETCH(QString, opened);
        QFETCH(QString, focused);
        const auto at = [this](const QString &relative) {
            return relative.isEmpty() ? fTree.path() : fTree.path(relative);
        };
        TestHost host;
        TZelvoPanel clickedPanel;
        TZelvoPanel other;
        host.panels = {&clickedPanel, &other};
        for (TZelvoPanel *panel : host.panels)
            panel->SetHost(&host);
        const auto start = item(at(shown));
        const auto elsewhere = item(fTree.path(QStringLiteral("two")));
        QVERIFY(clickedPanel.ListView()->OpenFolderItem(start.get(), nullptr));
        QVERIFY(other.ListView()->OpenFolderItem(elsewhere.get(), nullptr));
        for (TZelvoPanel *panel : host.panels)
            panel->ListView()->SetActivated(true);
        TZelvoListView *list = clickedPanel.ListView();
        QTRY_VERIFY(listed(list) && itemNamed(list, clicked));

        QVERIFY(list->OnItemHotClick);
        const std::unique_ptr<TZelvoFile> file
            = list->GetFiles(itemNamed(list, clicked)->Index())->Clone();
        list->OnItemHotClick(list->Folder(), file.get());
        QTRY_COMPARE(shownPath(other), at(opened));
        QTRY_VERIFY(listed(other.ListView()));
        QCOMPARE(focusedName(other.ListView()), focused);
        QCOMPARE(shownPath(clickedPanel), at(shown));
    }

private:
    TempTree fTree;
};

QTEST_MAIN(TestPanel)
#include "tst_panel.moc"
