// The quick-locate tool on a panel with real folders: typing searches the index into the
// drop-down, Down moves into the results, choosing opens the folder and counts a use, a folder
// gone since it was recorded is reported and counts none, Esc and Enter without results close.

#include "panel/tzelvofavlocate.h"

#include "controls/taeropanel.h"
#include "controls/tdropdownframe.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"
#include "operations/tzelvooperationhandler.h"
#include "panel/tfavlocatedropdownframe.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "tests/common/temptree.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>

namespace {

QString shownPath(const TZelvoPanel &panel)
{
    return panel.FolderItem() ? panel.FolderItem()->GetFileSystemPath() : QString();
}

QStringList rowTexts(const TZelvoFavLocateFrame *frame)
{
    QStringList texts;
    if (const TFavLocateDropDownFrame *dropDown = frame->DropDownFrame()) {
        for (int i = 0; i < dropDown->lbItems()->count(); ++i)
            texts << dropDown->lbItems()->item(i)->text();
    }
    return texts;
}

} // namespace

class TestFavLocate : public QObject
{
    Q_OBJECT

private:
    TempTree fTree;
    std::unique_ptr<TZelvoPanel> fPanel;
    QStringList fMessages;
    qint64 fClock = 0;

    TZelvoFavLocate *openTool()
    {
        fPanel = std::make_unique<TZelvoPanel>();
        const auto start = DiskFileFromPath(fTree.path(QStringLiteral("start")));
        if (!fPanel->ListView()->OpenFolderItem(start.get(), nullptr))
            return nullptr;
        fPanel->ListView()->SetActivated(true);
        fPanel->resize(600, 400);
        fPanel->Initialize(true, false);
        fPanel->show();
        if (!QTest::qWaitForWindowExposed(fPanel.get()))
            return nullptr;
        auto *tool = dynamic_cast<TZelvoFavLocate *>(
            fPanel->OpenToolFrame(QStringLiteral("TZelvoFavLocate"), false));
        if (tool)
            tool->Initialize();
        return tool;
    }

    void type(TZelvoFavLocate *tool, const QString &text)
    {
        tool->Frame()->edSearch()->setText(text);
    }

private slots:
    void initTestCase()
    {
        qputenv("ZELVO_SETTINGS_DIR", fTree.folder(QStringLiteral("settings")).toUtf8());
        ResetProgramPaths();
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
        InitializeShellFiles();
        // The drop-down refuses to reopen within a second of a close: each call is later.
        TDropDownFrame::SetClock([this] { return fClock += 5000; });
        for (const char *name : {"start", "cxalpha", "cxabeta", "cxagone"})
            fTree.folder(QString::fromLatin1(name));
        for (const char *name : {"cxalpha", "cxabeta", "cxagone"})
            GlobalFavs().Append(fTree.path(QString::fromLatin1(name)));
        RegisterFavLocateTool();
        TZelvoPanel::SetMessageHook([this](const QString &message) { fMessages << message; });
    }
    void cleanupTestCase()
    {
        fPanel.reset();
        TZelvoPanel::SetMessageHook(nullptr);
        UnregisterFavLocateTool();
        TDropDownFrame::SetClock(nullptr);
        FreeGlobalOperationHandler();
        FreeZelvoListWorkers();
        FinalizeShellFiles();
        FinalizeDiskFiles();
    }
    void init() { fMessages.clear(); }
    void cleanup() { fPanel.reset(); }

    // Docked across the top, focused, storing nothing.
    void toolFrame()
    {
        TZelvoFavLocate *tool = openTool();
        QVERIFY(tool);
        QCOMPARE(tool->GetPlacement(), tfpTop);
        QVERIFY(TZelvoFavLocate::GetZelvoToolOptions().contains(wtoFocusToolOnActivate));
        QCOMPARE(tool->GetFrame(), tool->Frame());
        QCOMPARE(tool->Frame()->AeroPanel2()->Caption(), QStringLiteral("Quick access"));
        QVERIFY(tool->Frame()->isVisible());
        QCOMPARE(tool->Frame()->y(), 0);
        QVERIFY(tool->Frame()->edSearch()->text().isEmpty());
        TTreeFilerNode node;
        QVERIFY(tool->WriteToFiler(node));
        QCOMPARE(node.NodeCount(), 0);
    }

    // One and two characters find nothing here ("c" names no drive); from three on the index
    // answers, the rows in its order with the first selected.
    void typingSearches()
    {
        TZelvoFavLocate *tool = openTool();
        QVERIFY(tool);
        TZelvoFavLocateFrame *frame = tool->Frame();
        type(tool, QStringLiteral("c"));
        QVERIFY(frame->DropDownFrameShown());
        QVERIFY(rowTexts(frame).isEmpty());
        type(tool, QStringLiteral("cx"));
        QVERIFY(rowTexts(frame).isEmpty());
        type(tool, QStringLiteral("CXA"));
        TZelvoFavItemList expected;
        GlobalFavs().Find(QStringLiteral("cxa"), expected);
        QCOMPARE(int(expected.size()), 3);
        QCOMPARE(frame->List(), expected);
        QCOMPARE(rowTexts(frame).size(), 3);
        QCOMPARE(frame->DropDownFrame()->lbItems()->currentRow(), 0);
        QCOMPARE(rowTexts(frame).first(), expected.front()->ZelvoPath());
    }

    // Down moves the selection into the list and the focus with it; at the last row only the
    // focus moves.
    void downMovesIntoTheList()
    {
        TZelvoFavLocate *tool = openTool();
        QVERIFY(tool);
        TZelvoFavLocateFrame *frame = tool->Frame();
        type(tool, QStringLiteral("cxa"));
        QListWidget *rows = frame->DropDownFrame()->lbItems();
        QTest::keyClick(frame->edSearch(), Qt::Key_Down);
        QCOMPARE(rows->currentRow(), 1);
        QTRY_VERIFY(rows->hasFocus());
        rows->setCurrentRow(2);
        QTest::keyClick(frame->edSearch(), Qt::Key_Down);
        QCOMPARE(rows->currentRow(), 2);
    }

    // Enter on a row opens its folder in the panel, counts a use and closes the tool.
    void choosingOpensTheFolder()
    {
        TZelvoFavLocate *tool = openTool();
        QVERIFY(tool);
        TZelvoFavLocateFrame *frame = tool->Frame();
        type(tool, QStringLiteral("cxalpha"));
        QCOMPARE(rowTexts(frame).value(0), fTree.path(QStringLiteral("cxalpha")));
        TZelvoFavItem *entry = GlobalFavs().Item(fTree.path(QStringLiteral("cxalpha")));
        const int used = entry->Used();
        QTest::keyClick(frame->edSearch(), Qt::Key_Return);
        QCOMPARE(entry->Used(), used + 1);
        QCOMPARE(entry->Date(), TZelvoFavs::Today());
        QTRY_COMPARE(shownPath(*fPanel), fTree.path(QStringLiteral("cxalpha")));
        QCOMPARE(fPanel->Tools().ActiveFrameCount(), 0);
        QVERIFY(fMessages.isEmpty());
    }

    // A folder removed since it was recorded: a message naming it, no use counted, the panel
    // stays, the tool closes.
    void vanishedFolderIsReported()
    {
        TZelvoFavLocate *tool = openTool();
        QVERIFY(tool);
        const QString gone = fTree.path(QStringLiteral("cxagone"));
        QVERIFY(QDir(gone).removeRecursively());
        TZelvoFavItem *entry = GlobalFavs().Item(gone);
        const int used = entry->Used();
        tool->Frame()->OnDropDownAction(nullptr, entry, 0);
        QCOMPARE(fMessages, QStringList{GetLangText(40487) + gone});
        QCOMPARE(entry->Used(), used);
        QCOMPARE(shownPath(*fPanel), fTree.path(QStringLiteral("start")));
        QCOMPARE(fPanel->Tools().ActiveFrameCount(), 0);
    }

    // Esc, and Enter with nothing found, close the tool; kind 1 returns to the edit.
    void keysThatClose_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key");
        QTest::newRow("esc") << "cxa" << int(Qt::Key_Escape);
        QTest::newRow("enter without results") << "zzzz" << int(Qt::Key_Return);
    }
    void keysThatClose()
    {
        QFETCH(QString, text);
        QFETCH(int, key);
        TZelvoFavLocate *tool = openTool();
        QVERIFY(tool);
        type(tool, text);
        QTest::keyClick(tool->Frame()->edSearch(), Qt::Key(key));
        QCOMPARE(fPanel->Tools().ActiveFrameCount(), 0);
        QCOMPARE(shownPath(*fPanel), fTree.path(QStringLiteral("start")));
    }
};

QTEST_MAIN(TestFavLocate)
#include "tst_favlocate.moc"
