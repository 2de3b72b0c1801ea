// The viewers page offscreen: the grids come from the running viewer registry and plug-in list,
// saving writes "ExternalViewers" and "Plugins" afresh (rows without a program left out) and
// hands the viewers to the registry; an ended edit is checked (extensions new and not empty, a
// program one may run) and a refused one is put back with a message; the chooser's program and a
// plug-in's list report a change; deleting every row leaves an empty table; the plug-in folder
// is made for its owner alone.
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvosettings.h"
#include "grid/tfloatgrid.h"
#include "operations/zelvooperationhooks.h"
#include "options/optionsmodule.h"
#include "options/toptionpagesviewers.h"
#include "options/toptionspagesmain.h"
#include "viewers/tpluginlist.h"
#include "viewers/tzelvoviewers.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

namespace {

// The node's values by name, in order: "name=value".
QStringList valuesOf(TTreeFilerNode &tree, const QString &node)
{
    QStringList values;
    if (!tree.GetNodeExists(node))
        return values;
    TTreeFilerNode *parent = tree.GetNodeByName(node);
    for (int i = 0; i < parent->NodeCount(); ++i) {
        const TTreeFilerNode *child = parent->GetNodeByIndex(i);
        values << child->Name() + u'=' + child->AsString();
    }
    return values;
}

// Every zero timer posted so far has run.
bool flushed()
{
    bool done = false;
    QTimer::singleShot(0, [&done] { done = true; });
    return QTest::qWaitFor([&done] { return done; }, 20000);
}

} // namespace

class tst_ViewersPage : public QObject
{
    Q_OBJECT

    QTemporaryDir fSettings;
    QTemporaryDir fFiles;
    QString fProgram;
    QString fPlain;
    QStringList fMessages;
    std::unique_ptr<TOptionsPagesMain> fDialog;

    // A fresh dialog with the page built and loaded.
    TOptionPagesViewers *openPage()
    {
        fDialog = std::make_unique<TOptionsPagesMain>(nullptr);
        fDialog->SetOnApply([] { return true; });
        for (TOptionsPagesCustomItem *page : fDialog->Pages().Pages()) {
            if (page->objectName() != u"ViewersPage")
                continue;
            auto *viewers = qobject_cast<TOptionPagesViewers *>(page);
            viewers->BuildControls();
            TTreeFilerNode unused;
            viewers->LoadPage(unused, soNormal);
            return viewers;
        }
        return nullptr;
    }

    static QStringList cells(TFloatGrid *grid)
    {
        QStringList rows;
        for (int r = grid->FixedRows(); r < grid->RowCount(); ++r)
            rows << grid->Cells(0, r) + u'|' + grid->Cells(1, r);
        return rows;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fSettings.isValid() && fFiles.isValid());
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fSettings.path()));
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        RegisterOptionsPages();
        fProgram = fFiles.filePath(QStringLiteral("viewer.sh"));
        fPlain = fFiles.filePath(QStringLiteral("notes.txt"));
        for (const QString &name : {fProgram, fPlain}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
        }
        QVERIFY(QFile::setPermissions(fProgram,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        SetMessageDlgHook([this](const QString &text, TMsgDlgType, TMsgDlgButtons, int) {
            fMessages << text;
            return int(mrOk);
        });
    }

    void cleanupTestCase()
    {
        fDialog.reset();
        SetMessageDlgHook({});
        GlobalViewers().SetChooseProgram({});
        GlobalViewers().SetExternalViewers({});
        FreeGlobalOptionsPages();
    }

    void init()
    {
        fDialog.reset();
        ZelvoSettings().RemoveChilds();
        GlobalViewers().SetExternalViewers({});
        GlobalPluginList().Clear();
        fMessages.clear();
    }

    // On the Tools tab with the Options button alone: no Reset that could wipe the table.
    void pageButtons()
    {
        TOptionPagesViewers *page = openPage();
        QVERIFY(page);
        QCOMPARE(page->Tab(), QStringLiteral("Tools"));
        QCOMPARE(page->Order(), 40);
        QVERIFY(page->OptionsButton());
        QVERIFY(!page->ResetButton());
        QVERIFY(page->Frame()->isHidden());
        page->OptionsButton()->click();
        QVERIFY(!page->Frame()->isHidden());
    }

    // The grids show the registry's lines and an empty plug-in list; saving replaces both nodes
    // (stale entries gone), leaves out a row without a program and gives the registry the rows;
    // themes and layouts carry nothing.
    void loadAndSave()
    {
        GlobalViewers().SetExternalViewers(
            {QStringLiteral(".md;.markdown=") + fProgram, QStringLiteral(".log=/usr/bin/less")});
        TOptionPagesViewers *page = openPage();
        QVERIFY(page);
        TOptionPagesViewersFrame *frame = page->Frame();
        QCOMPARE(cells(frame->ValueListEditor1),
                 QStringList({QStringLiteral(".md;.markdown|") + fProgram,
                              QStringLiteral(".log|/usr/bin/less")}));
        QCOMPARE(frame->ValueListEditor2->RowCount(), frame->ValueListEditor2->FixedRows());

        TFloatGrid *grid = frame->ValueListEditor1;
        grid->SetRowCount(grid->RowCount() + 1);
        grid->SetCells(0, grid->RowCount() - 1, QStringLiteral(".txt"));
        TTreeFilerNode tree;
        tree.GetNodeByName(QStringLiteral("ExternalViewers"))
            ->WriteString(QStringLiteral(".old"), QStringLiteral("/bin/old"));
        tree.GetNodeByName(QStringLiteral("Plugins"))
            ->WriteString(QStringLiteral("gone"), QStringLiteral(".x"));
        page->SaveToFiler(tree, soNormal);
        const QStringList expected{QStringLiteral(".md;.markdown=") + fProgram,
                                   QStringLiteral(".log=/usr/bin/less")};
        QCOMPARE(valuesOf(tree, QStringLiteral("ExternalViewers")), expected);
        QCOMPARE(valuesOf(tree, QStringLiteral("Plugins")), QStringList());
        QCOMPARE(GlobalViewers().ExternalViewers(), expected);
        // What the program reads back at its next start.
        GlobalViewers().SetExternalViewers({});
        GlobalViewers().LoadSettings(tree);
        QCOMPARE(GlobalViewers().ExternalViewer(QStringLiteral(".markdown")), fProgram);

        for (TOptionsPagesStoreOption option : {soTheme, soLayout}) {
            TTreeFilerNode other;
            page->SaveToFiler(other, option);
            QCOMPARE(other.NodeCount(), 0);
        }
    }

    // An empty registry still gives a row to type into, which alone saves nothing.
    void emptyTable()
    {
        TOptionPagesViewers *page = openPage();
        QVERIFY(page);
        QCOMPARE(cells(page->Frame()->ValueListEditor1), QStringList{QStringLiteral("|")});
        TTreeFilerNode tree;
        page->SaveToFiler(tree, soNormal);
        QCOMPARE(valuesOf(tree, QStringLiteral("ExternalViewers")), QStringList());
        QVERIFY(!fDialog->ApplyOnClose());
    }

    // An ended edit (here a paste, which stores without an editor) of row 2 or of the ".md" row:
    // the cell afterwards, and the message naming what was refused (empty: accepted, and
    // reported as the page's change).
    void checkedEdits_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("told");
        const QString sh = QStandardPaths::findExecutable(QStringLiteral("sh"));
        QTest::newRow("new extension") << 2 << 0 << " txt ; *.log"
                                       << ".txt;.log"
                                       << "";
        QTest::newRow("taken, other case") << 2 << 0 << ".MD"
                                           << ""
                                           << ".MD";
        QTest::newRow("twice in the list") << 2 << 0 << ".txt;TXT"
                                           << ""
                                           << ".TXT";
        QTest::newRow("not an extension") << 2 << 0 << "a=b"
                                          << ""
                                          << ".a=b";
        QTest::newRow("emptied beside a program") << 1 << 0 << ""
                                                  << ".md"
                                                  << "viewer.sh";
        QTest::newRow("not runnable") << 1 << 1 << fPlain << fProgram << fPlain;
        QTest::newRow("relative path") << 1 << 1 << "bin/viewer" << fProgram << "bin/viewer";
        QTest::newRow("not on PATH")
            << 1 << 1 << "no-such-viewer-x" << fProgram << "no-such-viewer-x";
        QTest::newRow("name on PATH") << 1 << 1 << "sh" << sh << "";
        QTest::newRow("program removed") << 1 << 1 << ""
                                         << ""
                                         << "";
    }
    void checkedEdits()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(QString, text);
        QFETCH(QString, cell);
        QFETCH(QString, told);
        TOptionPagesViewers *page = openPage();
        QVERIFY(page);
        // The ".md" row and a blank one, as loading fills them: no change of the user's.
        page->Frame()->SetViewerLines({QStringLiteral(".md=") + fProgram, QString()});
        TFloatGrid *grid = page->Frame()->ValueListEditor1;
        QVERIFY(!fDialog->ApplyOnClose());
        grid->StoreCellText(col, row, text, true);
        QCOMPARE(grid->Cells(col, row), cell);
        QVERIFY(flushed());
        if (told.isEmpty()) {
            QCOMPARE(fMessages, QStringList());
            QVERIFY(fDialog->ApplyOnClose());
        } else {
            QCOMPARE(fMessages.size(), 1);
            QVERIFY2(fMessages.first().contains(told), qPrintable(fMessages.first()));
            QVERIFY(!fDialog->ApplyOnClose());
        }
    }

    // The chooser starts at the row's program; a file one may not run is refused, a program
    // becomes the row's and is reported as a change.
    void chooser()
    {
        GlobalViewers().SetExternalViewers({QStringLiteral(".md=/usr/bin/less")});
        QString answer;
        QStringList starts;
        GlobalViewers().SetChooseProgram(
            [&](QWidget *, const QString &, const QString &, const QString &start) {
                starts << start;
                return answer;
            });
        const auto restore = qScopeGuard([] { GlobalViewers().SetChooseProgram({}); });
        TOptionPagesViewers *page = openPage();
        QVERIFY(page);
        TOptionPagesViewersFrame *frame = page->Frame();
        answer = fPlain;
        frame->ValueListEditor1EditButtonClick(1, 1);
        QCOMPARE(frame->ValueListEditor1->Cells(1, 1), QStringLiteral("/usr/bin/less"));
        QVERIFY(!fDialog->ApplyOnClose());
        answer = fProgram;
        frame->ValueListEditor1EditButtonClick(1, 1);
        QCOMPARE(frame->ValueListEditor1->Cells(1, 1), fProgram);
        QVERIFY(fDialog->ApplyOnClose());
        QCOMPARE(starts,
                 QStringList({QStringLiteral("/usr/bin/less"), QStringLiteral("/usr/bin/less")}));
    }

    // Ctrl with the keypad's minus deletes rows down to none, which saves an empty node and an
    // empty registry; the keypad's plus brings back a blank row, not the deleted texts.
    void deleteEveryRow()
    {
        GlobalViewers().SetExternalViewers(
            {QStringLiteral(".md=") + fProgram, QStringLiteral(".log=") + fProgram});
        TOptionPagesViewers *page = openPage();
        QVERIFY(page);
        TFloatGrid *grid = page->Frame()->ValueListEditor1;
        grid->SetRow(1);
        const Qt::KeyboardModifiers keypad = Qt::ControlModifier | Qt::KeypadModifier;
        QTest::keyClick(grid, Qt::Key_Minus, keypad);
        QCOMPARE(cells(grid), QStringList{QStringLiteral(".log|") + fProgram});
        QTest::keyClick(grid, Qt::Key_Minus, keypad);
        QCOMPARE(grid->RowCount(), grid->FixedRows());
        QVERIFY(fDialog->ApplyOnClose());
        TTreeFilerNode tree;
        page->SaveToFiler(tree, soNormal);
        QVERIFY(tree.GetNodeExists(QStringLiteral("ExternalViewers")));
        QCOMPARE(valuesOf(tree, QStringLiteral("ExternalViewers")), QStringList());
        QCOMPARE(GlobalViewers().ExternalViewers(), QStringList());
        QTest::keyClick(grid, Qt::Key_Plus, keypad);
        QCOMPARE(cells(grid), QStringList{QStringLiteral("|")});
    }

    // A plug-in's list: normalised when the edit ends, reported, saved under its name.
    void pluginList()
    {
        TOptionPagesViewers *page = openPage();
        QVERIFY(page);
        TFloatGrid *grid = page->Frame()->ValueListEditor2;
        // A row as a loaded plug-in gives it.
        grid->SetRowCount(2);
        grid->SetCells(0, 1, QStringLiteral("testlister"));
        grid->SetCells(1, 1, QStringLiteral(".TXT"));
        QVERIFY(!fDialog->ApplyOnClose());
        grid->StoreCellText(1, 1, QStringLiteral(".TXT; md"), true);
        QCOMPARE(grid->Cells(1, 1), QStringLiteral(".TXT;.md"));
        QVERIFY(fDialog->ApplyOnClose());
        TTreeFilerNode tree;
        page->SaveToFiler(tree, soNormal);
        QCOMPARE(valuesOf(tree, QStringLiteral("Plugins")),
                 QStringList{QStringLiteral("testlister=.TXT;.md")});
    }

    // The folder button makes the missing plug-in folder, readable by its owner alone.
    void pluginFolder()
    {
        const QString folder = TPluginList::PluginFolder();
        QDir(folder).removeRecursively();
        TOptionPagesViewers *page = openPage();
        QVERIFY(page);
        page->Frame()->Button1->click();
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        QCOMPARE(fMessages, QStringList());
    }
};

QTEST_MAIN(tst_ViewersPage)

#include "tst_viewerspage.moc"
