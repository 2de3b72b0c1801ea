// The selection bar in a real panel on real files: masks select and deselect regardless of case
// (folders too) and keep other items as they were, the mask and filter offered again, the ways
// the bar closes, the Delete key's reset and the filter's roll-up.
#include "controls/taerobutton.h"
#include "controls/tzelvorollup.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofilter.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/ui/tfilterframe.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/zelvopanelthreads.h"
#include "tests/common/temptree.h"
#include "tools/tzelvoselecttool.h"
#include "tools/tzelvoselecttoolframe.h"

#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

namespace {

// A click of a painted button, as the mouse gives it.
void press(TAeroButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

QStringList selectedNames(TZelvoListView *list)
{
    QStringList names;
    for (int i = 0; i < list->ItemCount(); ++i) {
        if (list->Item(i)->Selected())
            names << list->GetFiles(i)->GetName();
    }
    names.sort();
    return names;
}

void selectNames(TZelvoListView *list, const QStringList &names)
{
    for (int i = 0; i < list->ItemCount(); ++i)
        list->SetSelected(list->Item(i), names.contains(list->GetFiles(i)->GetName()));
}

} // namespace

class tst_SelectTool : public QObject
{
    Q_OBJECT

    TempTree fTree;
    std::unique_ptr<TZelvoPanel> fPanel;

    TZelvoListView *list() const { return fPanel->ListView(); }
    TZelvoSelectTool *tool() const { return fPanel->Tools().LocateToolFrame<TZelvoSelectTool>(); }

    // The bar as the panel's select-group (4) or deselect-group (5) command opens it.
    TZelvoSelectToolFrame *open(int action)
    {
        fPanel->SelectAction(action);
        return tool() ? tool()->Frame() : nullptr;
    }
    void typeMask(TZelvoSelectToolFrame *frame, const QString &text)
    {
        frame->edtLocate()->selectAll();
        QTest::keyClicks(frame->edtLocate(), text);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        qputenv("ZELVO_SETTINGS_DIR", fTree.folder(QStringLiteral("settings")).toUtf8());
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
        InitializeShellFiles();
        RegisterSelectTool();
        for (const char *name : {"a.txt", "B.TXT", "c.md", "readme"})
            fTree.file(QStringLiteral("files/") + QLatin1String(name), "x");
        fTree.folder(QStringLiteral("files/notes.txt"));
        fTree.folder(QStringLiteral("files/sub"));
    }
    void cleanupTestCase()
    {
        UnregisterSelectTool();
        FreeGlobalOperationHandler();
        FreeZelvoListWorkers();
        FinalizeShellFiles();
        FinalizeDiskFiles();
    }
    void init()
    {
        TZelvoSelectTool::ForgetLastUse();
        fPanel = std::make_unique<TZelvoPanel>();
        fPanel->resize(760, 560);
        fPanel->Initialize(true, false);
        fPanel->show();
        list()->SetActivated(true);
        const std::unique_ptr<TZelvoFile> folder = DiskFileFromPath(fTree.path("files"));
        fPanel->SetFolderItem(folder.get());
        QTRY_VERIFY(list()->Activated() && !list()->DelayUpdatePending() && list()->Busy().isEmpty()
                    && list()->ItemCount() == 7);
    }
    void cleanup() { fPanel.reset(); }

    // Plus selects every match, folders included, whatever the case, and keeps what was
    // selected; minus deselects only matches. The button says which; the mask comes back
    // selected whole, so that what is typed replaces it.
    void masksSelectAndDeselect()
    {
        selectNames(list(), {"c.md"});
        TZelvoSelectToolFrame *frame = open(4);
        QVERIFY(frame);
        QVERIFY(frame->edtLocate()->text().isEmpty());
        QCOMPARE(frame->ZelvoRollUp1()->Caption(), GetLangText(40497));
        QCOMPARE(frame->AeroButton1()->Caption(), QStringLiteral("Select"));
        QCOMPARE(fPanel->Tools().ActiveFrameCount(), 1);
        typeMask(frame, QStringLiteral("*.txt"));
        QTest::keyClick(frame->edtLocate(), Qt::Key_Return);
        QVERIFY(!tool());
        QCOMPARE(selectedNames(list()), (QStringList{"B.TXT", "a.txt", "c.md", "notes.txt"}));

        list()->SelectAll();
        frame = open(5);
        QVERIFY(frame);
        QCOMPARE(frame->ZelvoRollUp1()->Caption(), GetLangText(40498));
        QCOMPARE(frame->AeroButton1()->Caption(), QStringLiteral("Deselect"));
        QCOMPARE(frame->edtLocate()->text(), QStringLiteral("*.txt"));
        QCOMPARE(frame->edtLocate()->selectedText(), QStringLiteral("*.txt"));
        QTest::keyClicks(frame->edtLocate(), QStringLiteral("*.MD"));
        QCOMPARE(frame->edtLocate()->text(), QStringLiteral("*.MD"));
        QTest::keyClick(frame->edtLocate(), Qt::Key_Return);
        QCOMPARE(selectedNames(list()),
                 (QStringList{"B.TXT", "a.txt", "notes.txt", "readme", "sub"}));
    }

    // How the bar closes: whether the selection changes, and whether the mask is offered next
    // time.
    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<bool>("remembered");
        QTest::newRow("Return") << "Return" << true << true;
        QTest::newRow("Select button") << "select" << true << true;
        QTest::newRow("Esc") << "Escape" << false << true;
        QTest::newRow("close button") << "close" << false << false;
        QTest::newRow("Esc in the list") << "listEscape" << false << false;
    }
    void closing()
    {
        QFETCH(QString, how);
        QFETCH(bool, applied);
        QFETCH(bool, remembered);
        TZelvoSelectToolFrame *frame = open(4);
        QVERIFY(frame);
        QPointer<TZelvoSelectToolFrame> guard(frame);
        typeMask(frame, QStringLiteral("*.md"));
        if (how == u"select")
            press(frame->AeroButton1());
        else if (how == u"close")
            press(frame->CloseButton());
        else if (how == u"listEscape")
            QTest::keyClick(list(), Qt::Key_Escape);
        else
            QTest::keyClick(frame->edtLocate(), how == u"Return" ? Qt::Key_Return : Qt::Key_Escape);
        QVERIFY(!tool());
        QTRY_VERIFY(!guard);
        QCOMPARE(selectedNames(list()), applied ? QStringList{"c.md"} : QStringList());
        QCOMPARE(TZelvoSelectTool::LastMask(), remembered ? QStringLiteral("*.md") : QString());
        frame = open(4);
        QCOMPARE(frame->edtLocate()->text(), TZelvoSelectTool::LastMask());
    }

    // Delete in the untouched field (or with a modifier) puts in "*.*" with its last "*"
    // selected; in a field the user typed in, it deletes as usual.
    void deleteKey_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selected");
        QTest::newRow("first use") << ""
                                   << "" << 0 << "*.*"
                                   << "*";
        QTest::newRow("offered mask") << "a*.md"
                                      << "" << 0 << "*.*"
                                      << "*";
        QTest::newRow("typed in") << "a*.md"
                                  << "a*.x" << 0 << "*.x"
                                  << "";
        QTest::newRow("typed in, Shift") << "a*.md"
                                         << "a*.x" << int(Qt::ShiftModifier) << "*.*"
                                         << "*";
    }
    void deleteKey()
    {
        QFETCH(QString, last);
        QFETCH(QString, typed);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QString, selected);
        if (!last.isEmpty()) {
            TZelvoSelectToolFrame *first = open(4);
            typeMask(first, last);
            QTest::keyClick(first->edtLocate(), Qt::Key_Escape);
            QCOMPARE(TZelvoSelectTool::LastMask(), last);
        }
        TZelvoSelectToolFrame *frame = open(4);
        QVERIFY(frame);
        QTest::keyClicks(frame->edtLocate(), typed);
        frame->edtLocate()->setCursorPosition(0);
        QTest::keyClick(frame->edtLocate(), Qt::Key_Delete, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(frame->edtLocate()->text(), text);
        QCOMPARE(frame->edtLocate()->selectedText(), selected);
        QVERIFY(tool());
    }

    // The same key again rolls the filter open, the other key does nothing; a filter used once
    // comes back rolled open, and rolling it shut before applying forgets it.
    void filterRollUp()
    {
        TZelvoSelectToolFrame *frame = open(4);
        QVERIFY(frame && !frame->FilterOpen());
        const int closedHeight = frame->height();
        open(5);
        QVERIFY(!frame->FilterOpen());
        QCOMPARE(frame->ZelvoRollUp1()->Caption(), GetLangText(40497));
        open(4);
        QVERIFY(frame->FilterOpen());
        QVERIFY(frame->height() > closedHeight + frame->FilterFrame1()->ComputeHeight() / 2);
        // Narrowed by the filter: "a*" files left out.
        frame->FilterFrame1()->ExcludeFilesEdit()->setText(QStringLiteral("a*"));
        typeMask(frame, QStringLiteral("*.TXT"));
        QTest::keyClick(frame->edtLocate(), Qt::Key_Return);
        QCOMPARE(selectedNames(list()), (QStringList{"B.TXT", "notes.txt"}));
        QVERIFY(TZelvoSelectTool::LastFilter());
        QCOMPARE(TZelvoSelectTool::LastFilter()->ExcludeFiles(), QStringLiteral("a*"));

        frame = open(4);
        QVERIFY(frame->FilterOpen());
        QCOMPARE(frame->FilterFrame1()->ExcludeFilesEdit()->text(), QStringLiteral("a*"));
        QTest::keyClick(
            frame->edtLocate(), Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
        QVERIFY(!frame->FilterOpen());
        QCOMPARE(frame->height(), closedHeight);
        QTest::keyClick(frame->edtLocate(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
        QVERIFY(frame->FilterOpen());
        QTest::keyClick(
            frame->edtLocate(), Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
        list()->ClearSelection();
        QTest::keyClick(frame->edtLocate(), Qt::Key_Return);
        QVERIFY(!TZelvoSelectTool::LastFilter());
        QCOMPARE(selectedNames(list()), (QStringList{"B.TXT", "a.txt", "notes.txt"}));
        frame = open(4);
        QVERIFY(!frame->FilterOpen());
    }

    // A mask that matches no item says so once the bar has gone, in either mode; one that
    // matches, or Esc, says nothing.
    void noMatchIsTold_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("told");
        QTest::newRow("select, no match") << 4 << "*.zip" << int(Qt::Key_Return) << true;
        QTest::newRow("deselect, no match") << 5 << "x*" << int(Qt::Key_Return) << true;
        QTest::newRow("select, a match") << 4 << "*.md" << int(Qt::Key_Return) << false;
        QTest::newRow("deselect, nothing selected") << 5 << "*.md" << int(Qt::Key_Return) << false;
        QTest::newRow("Esc") << 4 << "*.zip" << int(Qt::Key_Escape) << false;
    }
    void noMatchIsTold()
    {
        QFETCH(int, action);
        QFETCH(QString, mask);
        QFETCH(int, key);
        QFETCH(bool, told);
        QStringList messages;
        TZelvoPanel::SetMessageHook([&messages](const QString &text) { messages << text; });
        const auto unhook = qScopeGuard([] { TZelvoPanel::SetMessageHook(nullptr); });
        TZelvoSelectToolFrame *frame = open(action);
        QVERIFY(frame);
        typeMask(frame, mask);
        QTest::keyClick(frame->edtLocate(), Qt::Key(key));
        QVERIFY(!tool());
        QVERIFY(messages.isEmpty());
        // Posted after whatever the closing posted: once it ran, the message would have come.
        bool passed = false;
        QMetaObject::invokeMethod(
            list(), [&passed] { passed = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(passed);
        QCOMPARE(messages,
                 told ? QStringList{QStringLiteral("No files match ") + mask} : QStringList());
    }

    // The numeric-pad keys in the list open the bar in their mode.
    void padKeysOpenTheBar()
    {
        QTest::keyClick(list(), Qt::Key_Minus, Qt::KeypadModifier);
        QVERIFY(tool());
        QCOMPARE(tool()->CharCode(), int(TZelvoPanel::KeyDeselect));
    }
};

QTEST_MAIN(tst_SelectTool)
#include "tst_selecttool.moc"
