// Tools docked to a panel: one per class, toggling, lookups that take derived classes, closing once
// with deferred freeing (also from the frame's own button), refusing to open, per-panel class
// state, Esc, placements around the list and tab stops.
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/ttreefilernode.h"
#include "panel/tzelvotool.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

namespace {

int gDestroyed = 0;

// A tool with a frame of a given size holding an edit and a button, a remembered text as state
// and switches for its answers.
class TTestTool : public TZelvoTool
{
    ZELVO_TOOL_CLASS(TTestTool, TZelvoTool)

public:
    explicit TTestTool(TZelvoToolHost *host)
        : TZelvoTool(host)
    {
        auto *frame = new QWidget;
        frame->resize(80, 50);
        edit = new QLineEdit(frame);
        button = new QPushButton(frame);
        auto *layout = new QVBoxLayout(frame);
        layout->addWidget(edit);
        layout->addWidget(button);
        SetFrame(frame);
    }
    ~TTestTool() override { ++gDestroyed; }

    bool OpenFrame() override
    {
        TZelvoTool::OpenFrame();
        return openAnswer;
    }
    bool ReadFromFiler(TTreeFilerNode &filer) override
    {
        state = filer.ReadString(QStringLiteral("Text"), QStringLiteral("none"));
        return true;
    }
    bool WriteToFiler(TTreeFilerNode &filer) override
    {
        filer.WriteString(QStringLiteral("Text"), state);
        return true;
    }
    bool BeforeCloseFrame(bool) override
    {
        ++beforeClose;
        return true;
    }
    bool QueryCloseFrame(bool, bool) override { return mayClose; }
    TToolFramePlacement GetPlacement() const override { return placement; }

    static inline bool openAnswer = true;
    static inline bool mayClose = true;
    static inline TToolFramePlacement placement = tfpBottom;
    QString state;
    int beforeClose = 0;
    QLineEdit *edit;
    QPushButton *button;
};

class TDerivedTool : public TTestTool
{
    ZELVO_TOOL_CLASS(TDerivedTool, TTestTool)

public:
    using TTestTool::TTestTool;
};

class TEscapeTool : public TTestTool
{
    ZELVO_TOOL_CLASS(TEscapeTool, TTestTool)

public:
    using TTestTool::TTestTool;
    static TZelvoToolOptions GetZelvoToolOptions() { return {wtoCloseOnEscape}; }
    static bool IsFolderFrame(TZelvoFolder *folder) { return folder && folder == claimed; }
    static inline TZelvoFolder *claimed = nullptr;
};

class TFocusTool : public TTestTool
{
    ZELVO_TOOL_CLASS(TFocusTool, TTestTool)

public:
    using TTestTool::TTestTool;
    static TZelvoToolOptions GetZelvoToolOptions() { return {wtoFocusToolOnActivate}; }
};

// A panel's client area with its list view.
struct TPanelArea
{
    TPanelArea()
    {
        client.resize(400, 300);
        list = new QLineEdit(&client); // any focusable widget stands for the list
        host = std::make_unique<TZelvoToolHost>(nullptr, &client, list);
        client.show();
    }
    QWidget client;
    QLineEdit *list;
    std::unique_ptr<TZelvoToolHost> host;
};

} // namespace

class TestTool : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        gDestroyed = 0;
        TTestTool::openAnswer = true;
        TTestTool::mayClose = true;
        TTestTool::placement = tfpBottom;
    }

    // The same class opens once; a toggle closes it unless it refuses, and frees it a turn later.
    void opensOnceAndToggles()
    {
        TPanelArea area;
        TZelvoTool *tool = area.host->OpenToolFrame<TTestTool>(false);
        QVERIFY(tool);
        QCOMPARE(area.host->OpenToolFrame<TTestTool>(false), tool);
        QCOMPARE(area.host->OpenToolFrame<TTestTool>(true), nullptr);
        QCOMPARE(area.host->ActiveFrameCount(), 0);
        QCOMPARE(gDestroyed, 0);
        QTRY_COMPARE(gDestroyed, 1);

        TTestTool::mayClose = false;
        tool = area.host->OpenToolFrame<TTestTool>(true);
        QVERIFY(tool);
        QCOMPARE(area.host->OpenToolFrame<TTestTool>(true), tool);
        QCOMPARE(area.host->ActiveFrameCount(), 1);
    }

    // A base class finds an open tool of a derived class, the newest first; a derived class
    // does not find its base.
    void locatesDerivedClasses()
    {
        TPanelArea area;
        TZelvoTool *base = area.host->OpenToolFrame<TTestTool>(false);
        QCOMPARE(area.host->LocateToolFrame<TDerivedTool>(), nullptr);
        TZelvoTool *derived = area.host->OpenToolFrame<TDerivedTool>(false);
        QVERIFY(derived && derived != base);
        QCOMPARE(area.host->LocateToolFrame<TTestTool>(), derived);
        QCOMPARE(area.host->LocateToolFrame<TZelvoTool>(), derived);
        QCOMPARE(area.host->GetActiveFrame(0), base);
        QCOMPARE(area.host->OpenToolNames(),
                 QStringList({QStringLiteral("TTestTool"), QStringLiteral("TDerivedTool")}));
    }

    // Closing twice (the second from the frame's own button, the way a close button does) runs
    // the close steps and frees once; the host frees what is still open when it goes.
    void closesOnceAndFreesLater()
    {
        auto area = std::make_unique<TPanelArea>();
        auto *tool = area->host->OpenToolFrame<TTestTool>(false);
        QPointer<QWidget> frame = tool->GetFrame();
        QObject::connect(tool->button, &QPushButton::clicked, tool, [tool] {
            QVERIFY(tool->CloseFrame(false));
        });
        QVERIFY(tool->CloseFrame(true));
        QCOMPARE(area->host->ActiveFrameCount(), 0);
        QVERIFY(frame && !frame->parent());
        tool->button->click();
        QCOMPARE(tool->beforeClose, 1);
        QTRY_COMPARE(gDestroyed, 1);
        QVERIFY(!frame);

        area->host->OpenToolFrame<TTestTool>(false);
        area->host->OpenToolFrame<TDerivedTool>(false);
        area.reset();
        QCOMPARE(gDestroyed, 3);
    }

    // A tool that refuses to open is freed at once and leaves nothing behind.
    void refusedOpenLeavesNoTrace()
    {
        TPanelArea area;
        TTestTool::openAnswer = false;
        QCOMPARE(area.host->OpenToolFrame<TTestTool>(false), nullptr);
        QCOMPARE(area.host->ActiveFrameCount(), 0);
        QCOMPARE(gDestroyed, 1);
        QCOMPARE(area.client.findChildren<QPushButton *>().size(), 0);
    }

    // The state a tool writes when closed in one panel comes back there, under its class name,
    // and survives the panel's save; the other panel does not see it.
    void keepsStatePerPanelAndClass()
    {
        TPanelArea left;
        TPanelArea right;
        auto *tool = left.host->OpenToolFrame<TTestTool>(false);
        QCOMPARE(tool->state, QStringLiteral("none"));
        tool->state = QStringLiteral("left text");
        tool->CloseFrame(false);
        QCOMPARE(left.host->ToolConfig()
                     .GetNodeByName(QStringLiteral("TTestTool"))
                     ->ReadString(QStringLiteral("Text"), {}),
                 QStringLiteral("left text"));

        QCOMPARE(left.host->OpenToolFrame<TTestTool>(false)->state, QStringLiteral("left text"));
        QCOMPARE(right.host->OpenToolFrame<TTestTool>(false)->state, QStringLiteral("none"));
        QCOMPARE(left.host->OpenToolFrame<TDerivedTool>(false)->state, QStringLiteral("none"));

        // The panel's save writes open tools too; a restored node is read by the next opening.
        left.host->LocateToolFrame<TDerivedTool>()->state = QStringLiteral("saved open");
        left.host->WriteOpenTools();
        TTreeFilerNode saved;
        left.host->ToolConfig().AssignTo(saved);
        right.host->FreeAllTools();
        saved.AssignTo(right.host->ToolConfig());
        QCOMPARE(right.host->OpenToolFrame<TDerivedTool>(false)->state,
                 QStringLiteral("saved open"));
    }

    // Esc closes only tools that ask for it and agree.
    void escapeClosesOnlyEscapeTools()
    {
        TPanelArea area;
        area.host->OpenToolFrame<TTestTool>(false);
        area.host->OpenToolFrame<TEscapeTool>(false);
        QVERIFY(area.host->CloseOnEscape());
        QCOMPARE(area.host->OpenToolNames(), QStringList{QStringLiteral("TTestTool")});
        QVERIFY(!area.host->CloseOnEscape());

        TTestTool::mayClose = false;
        area.host->OpenToolFrame<TEscapeTool>(false);
        QVERIFY(!area.host->CloseOnEscape());
        QCOMPARE(area.host->ActiveFrameCount(), 2);
    }

    // Frames dock around the list inside the client area (400 x 300), or over the list.
    void placesAroundTheList_data()
    {
        QTest::addColumn<int>("placement");
        QTest::addColumn<bool>("inList");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("list");
        QTest::newRow("bottom") << int(tfpBottom) << false << QRect(0, 250, 400, 50)
                                << QRect(0, 0, 400, 250);
        QTest::newRow("bottom list")
            << int(tfpBottomList) << false << QRect(0, 250, 400, 50) << QRect(0, 0, 400, 250);
        QTest::newRow("top") << int(tfpTop) << false << QRect(0, 0, 400, 50)
                             << QRect(0, 50, 400, 250);
        QTest::newRow("left") << int(tfLeft) << false << QRect(0, 0, 80, 300)
                              << QRect(80, 0, 320, 300);
        QTest::newRow("top list") << int(tfpTopList) << true << QRect(0, 0, 400, 50)
                                  << QRect(0, 0, 400, 300);
    }
    void placesAroundTheList()
    {
        QFETCH(int, placement);
        QFETCH(bool, inList);
        QFETCH(QRect, frame);
        QFETCH(QRect, list);
        TPanelArea area;
        area.host->ActiveColor = [] {
            return TColor(0x123456);
        };
        area.host->BackgroundColor = [] {
            return TColor(0x654321);
        };
        TTestTool::placement = TToolFramePlacement(placement);
        auto *tool = area.host->OpenToolFrame<TTestTool>(false);
        QWidget *widget = tool->GetFrame();
        QCOMPARE(widget->parentWidget(), inList ? static_cast<QWidget *>(area.list) : &area.client);
        QCOMPARE(tool->Color(), TColor(inList ? 0x654321 : 0x123456));
        QTRY_COMPARE(widget->geometry(), frame);
        QCOMPARE(area.list->geometry(), list);

        // Moving it to the other side and closing it give the list its space back.
        tool->ReDock(placement == tfpTop ? tfpBottom : tfpTop);
        QCOMPARE(widget->parentWidget(), &area.client);
        tool->CloseFrame(false);
        QTRY_COMPARE(area.list->geometry(), QRect(0, 0, 400, 300));
    }

    // A floating frame is placed by the tool itself (Resize with the list).
    void floatingFrameResizedByTool()
    {
        TPanelArea area;
        TTestTool::placement = tfpFloating;
        auto *tool = area.host->OpenToolFrame<TTestTool>(false);
        QCOMPARE(tool->GetFrame()->parentWidget(), static_cast<QWidget *>(area.list));
        QVERIFY(tool->GetFrame()->isVisible());
        QCOMPARE(area.list->geometry(), QRect(0, 0, 400, 300));
    }

    // The list keeps Tab to itself: tool frames lose their tab stops unless their class keeps
    // them, and get them back when the frame is entered.
    void tabStopsFollowTheFocus()
    {
        TPanelArea area;
        auto *plain = area.host->OpenToolFrame<TTestTool>(false);
        auto *focus = area.host->OpenToolFrame<TFocusTool>(false);
        QVERIFY(!(plain->edit->focusPolicy() & Qt::TabFocus));
        QVERIFY(focus->edit->focusPolicy() & Qt::TabFocus);

        QApplication::setActiveWindow(&area.client);
        plain->GetFrame()->setFocus();
        QTRY_VERIFY(plain->edit->focusPolicy() & Qt::TabFocus);
        area.host->ListViewEntered();
        QVERIFY(!(plain->edit->focusPolicy() & Qt::TabFocus));
        QVERIFY(!(focus->button->focusPolicy() & Qt::TabFocus));
        QVERIFY(focus->button->focusPolicy() & Qt::ClickFocus);
    }

    // Listing a folder opens the registered classes that claim it, in order, once.
    void registryAndFolderFrames()
    {
        TPanelArea area;
        RegisterToolClass(ZelvoToolClass<TTestTool>());
        RegisterToolClass(ZelvoToolClass<TEscapeTool>());
        const auto unregister = qScopeGuard([] {
            UnregisterToolClass(ZelvoToolClass<TTestTool>());
            UnregisterToolClass(ZelvoToolClass<TEscapeTool>());
        });
        QCOMPARE(ToolClassCount(), 2);
        QCOMPARE(FindToolClass(QStringLiteral("TEscapeTool")), &ZelvoToolClass<TEscapeTool>());
        QCOMPARE(FindToolClass(QStringLiteral("TDerivedTool")), nullptr);
        const TZelvoFolderPtr other(new TZelvoFolder(std::make_unique<TZelvoFile>()));
        const TZelvoFolderPtr claimed(new TZelvoFolder(std::make_unique<TZelvoFile>()));
        TEscapeTool::claimed = claimed.get();
        area.host->OpenFolderFrames(other.get(), ToolClasses());
        QCOMPARE(area.host->ActiveFrameCount(), 0);
        area.host->OpenFolderFrames(claimed.get(), ToolClasses());
        area.host->OpenFolderFrames(claimed.get(), ToolClasses());
        QCOMPARE(area.host->OpenToolNames(), QStringList{QStringLiteral("TEscapeTool")});
    }
};

QTEST_MAIN(TestTool)
#include "tst_tool.moc"
